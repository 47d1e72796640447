// Other desktops' saves, shown in the rows of those faxes without reading the whole list again.
#include "mainwindow/Form1.h"

#include "faxlist/FaxList.h"
#include "faxlist/SharedState.h"
#include "records/KeyString.h"
#include "records/RecordMerge.h"
#include "widgets/GridControl.h"

#include <QHash>

#include <array>

void Form1::applySaves(const QList<ChangeNotices::Update> &updates)
{
    if (updates.isEmpty())
        return;
    QHash<QString, qsizetype> updateOf;
    for (qsizetype u = 0; u < updates.size(); ++u)
        updateOf.insert(updates.at(u).name, u);
    // What the last load read for each fax; a fax the list does not hold is for the arrivals to find.
    QList<qsizetype> keyIndex(updates.size(), -1);
    QList<QStringList> loaded(updates.size());
    for (qsizetype i = 0; i < Module1::FileNames.size() && i < Module1::FileKeys.size(); ++i) {
        const auto found = updateOf.constFind(Module1::FileNames.at(i));
        if (found == updateOf.cend() || keyIndex[*found] >= 0)
            continue;
        keyIndex[*found] = i;
        loaded[*found] = RecordMerge::threeFields(KeyString::split(Module1::FileKeys.at(i)));
    }
    // Grid columns of the fields in key-string order: note, sender, recipient.
    constexpr int kColumnOf[3] = {3, 1, 2};
    const bool cursorOnTyping = m_typedRow >= 1 && m_typedRow == m_list->Row() && m_typedCol == m_list->Col();
    // Fields in which some row keeps what the user typed: what counts as read stays as it was there.
    QList<std::array<bool, 3>> kept(updates.size(), {false, false, false});
    for (int row = 1; row < m_list->Rows(); ++row) {
        const auto found = updateOf.constFind(m_list->TextMatrix(row, 0));
        if (found == updateOf.cend() || keyIndex[*found] < 0)
            continue;
        QStringList shown;
        for (const int col : kColumnOf)
            shown.append(m_list->TextMatrix(row, col));
        int typing = -1;
        for (int field = 0; field < 3; ++field) {
            if (cursorOnTyping && row == m_typedRow && kColumnOf[field] == m_typedCol)
                typing = field;
        }
        const FaxList::RowUpdate after
            = FaxList::rowAfterSave(shown, loaded.at(*found), updates.at(*found).fields, typing);
        const QStringList saved = RecordMerge::threeFields(updates.at(*found).fields);
        for (int field = 0; field < 3; ++field) {
            if (after.shown.at(field) != shown.at(field))
                m_list->setTextMatrix(row, kColumnOf[field], after.shown.at(field));
            if (after.loaded.at(field) != saved.at(field))
                kept[*found][std::size_t(field)] = true;
        }
    }
    for (qsizetype u = 0; u < updates.size(); ++u) {
        if (keyIndex.at(u) < 0)
            continue;
        QStringList read = RecordMerge::threeFields(updates.at(u).fields);
        for (int field = 0; field < 3; ++field) {
            if (kept.at(u)[std::size_t(field)])
                read[field] = loaded.at(u).at(field);
        }
        Module1::FileKeys[keyIndex.at(u)] = KeyString::normalised(read);
    }
}

void Form1::verifyAllRecords()
{
    startLoad();
}

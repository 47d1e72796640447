#include "dialogs/DetailsSave.h"

#include "dialogs/AutoCompleteComboBox.h"
#include "dialogs/ConflictDialog.h"
#include "dialogs/NoteText.h"
#include "faxlist/SharedState.h"
#include "files/FileName.h"
#include "records/KeyString.h"
#include "records/RecordFiles.h"

#include <QTextDocument>
#include <QTextEdit>

namespace DetailsSave {

namespace {

// The list in memory takes what was stored at once: the list is read again in the background, and an
// edit started before that is in must start from this save, not from what the record held before it.
void remember(const QString &name, const QStringList &stored)
{
    const qsizetype at = Module1::FileNames.indexOf(name);
    if (at >= 0 && at < Module1::FileKeys.size())
        Module1::FileKeys[at] = KeyString::normalised(stored);
}

} // namespace

Outcome save(QWidget *dialog, const Services &services, const QString &name, QStringList &base, QStringList &mine)
{
    // Saving would write over the other fax's details.
    if (const QString other = Module1::SharedRecordOf(name, Module1::FileNames); !other.isEmpty()) {
        services.messages->critical(dialog, QStringLiteral("Errore Grave!"),
            QStringLiteral("I fax \"%1\" e \"%2\" avrebbero la stessa scheda nel Db, che non distingue le "
                           "maiuscole dalle minuscole: rinominare uno dei due.")
                .arg(FileName::display(name), FileName::display(other)));
        return Outcome::Failed;
    }
    for (;;) {
        const Module1::MergedSave result = Module1::SaveRecordMerged(name, base, mine);
        switch (result.outcome) {
        case Module1::MergedSave::Saved:
            remember(name, result.merge.merged);
            return Outcome::Saved;
        case Module1::MergedSave::Failed:
            services.messages->critical(
                dialog, QStringLiteral("Errore Grave!"), QStringLiteral("Errore in scrittura sul Db!"));
            return Outcome::Failed;
        case Module1::MergedSave::Conflict:
            break;
        }
        ConflictDialog question(result.merge.merged, result.theirs, result.merge.conflicts, dialog);
        const bool saveNow = question.exec() == QDialog::Accepted;
        mine = question.chosen();
        base = result.theirs;
        if (!saveNow)
            return Outcome::BackToEditing;
    }
}

Fields::Fields(AutoCompleteComboBox *sender, AutoCompleteComboBox *recipient, QTextEdit *note)
    : m_sender(sender), m_recipient(recipient), m_note(note), m_originalShown(note->document()->toRawText())
{
}

void Fields::show(const QStringList &fields)
{
    if (fields.value(KeyString::Note) != current().value(KeyString::Note)) {
        m_originalNote = fields.value(KeyString::Note);
        m_note->setPlainText(m_originalNote);
        m_originalShown = m_note->document()->toRawText();
    }
    m_sender->setText(fields.value(KeyString::Sender));
    m_recipient->setText(fields.value(KeyString::Recipient));
}

QStringList Fields::current() const
{
    // The note changes only where it was edited.
    const QString note = NoteText::edited(m_originalNote, m_originalShown, m_note->document()->toRawText());
    return KeyString::split(KeyString::join(note, m_sender->Text(), m_recipient->Text()));
}

} // namespace DetailsSave

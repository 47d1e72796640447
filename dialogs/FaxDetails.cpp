/*
 * Turns the listed faxes' keys, whose fields are joined by '|', into suggestion lists for the
 * sender and recipient fields, and builds such a key. It also sets the new-fax dialog's twip
 * positions from its outer size.
 */
#include "dialogs/FaxDetails.h"

#include <algorithm>

namespace FaxDetails {

QStringList suggestions(const QStringList &fileKeys, Part part)
{
    const auto index = static_cast<qsizetype>(part);
    QStringList found;
    for (const QString &key : fileKeys) {
        // Only the wanted field is cut out, without splitting the whole key.
        qsizetype start = 0;
        // Skips `index` separators. For "note|Ann|Bob" and Recipient (2), start goes 0 → 5 → 9, so
        // the field is "Bob". A key with too few separators ends with start at -1 and is dropped.
        for (qsizetype i = 0; i < index && start >= 0; ++i) {
            start = key.indexOf(u'|', start);
            if (start >= 0)
                ++start;
        }
        if (start < 0)
            continue;
        const qsizetype end = key.indexOf(u'|', start);
        const QString field = key.mid(start, end < 0 ? -1 : end - start);
        if (!field.isEmpty())
            found.append(field);
    }
    return found;
}

void sortIgnoringCase(QStringList &items)
{
    std::stable_sort(items.begin(), items.end(),
        [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
}

void removeRepeats(QStringList &items)
{
    const qsizetype count = items.size();
    qsizetype write = 0;
    for (qsizetype read = 0; read < count; ++read) {
        // Compares with the last item kept, not the last one read, so a, a, a keeps one. write - 1
        // is in range because read > 0 means write ≥ 1.
        if (read > 0 && items.at(read) == items.at(write - 1))
            continue;
        if (write != read)
            items[write] = items.at(read);
        ++write;
    }
    items.resize(write);
}

QString keyString(QString note, QString sender, QString recipient)
{
    // Each field loses its own '|', so the key always holds exactly two separators.
    return note.remove(u'|') + u'|' + sender.remove(u'|') + u'|' + recipient.remove(u'|');
}

void applyNewFaxResizeRule(NewFaxLayout &l, double W, double H)
{
    l.viewerLeft = l.frameLeft + l.frameWidth + 100;
    // With the defaults the viewer starts at 135 + 5055 + 100 = 5290. An outer width of 12660
    // leaves 12660 − 300 − 5290 = 7070.
    const double width = W - 300 - (l.frameLeft + l.frameWidth + 100);
    if (width >= 0)
        l.viewerWidth = width;
    if (H - 760 >= 0)
        l.viewerHeight = H - 760;
    // Button tops follow the height without a check: H = 8835 gives 7185.
    l.saveTop = H - 1650;
    l.cancelTop = H - 1650;
}

} // namespace FaxDetails

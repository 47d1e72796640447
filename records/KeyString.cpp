/*
 * Packs a record's three text fields into one "|"-separated string and takes them apart again.
 */
#include "records/KeyString.h"

#include <QStringBuilder>

namespace KeyString {

namespace {
// Shared by every fax without details, rather than one copy each.
const QString kNoDetails = QStringLiteral("||");
} // namespace

QString join(QString note, QString sender, QString recipient)
{
    // The parameters are copies, so removing "|" leaves the caller's strings intact; join("a|b",
    // "x", "") gives "ab|x|".
    return note.remove(u'|') % u'|' % sender.remove(u'|') % u'|' % recipient.remove(u'|');
}

QStringList split(const QString &keys)
{
    if (keys.isEmpty())
        return {};
    return keys.split(u'|');
}

QString field(const QString &keys, int n)
{
    // field("a|b|c", 1) skips one "|" to start at 2, stops at the "|" at 3 and returns "b".
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        start = keys.indexOf(u'|', start);
        if (start < 0)
            return {};
        ++start;
    }
    const qsizetype end = keys.indexOf(u'|', start);
    return keys.mid(start, end < 0 ? -1 : end - start);
}

QString normalised(const QStringList &fields)
{
    if (fields.isEmpty())
        return kNoDetails;
    return fields.value(Note) % u'|' % fields.value(Sender) % u'|' % fields.value(Recipient);
}

} // namespace KeyString

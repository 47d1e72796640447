/*
 * Merges after padding each side to three fields: a field the user changed keeps the user's value,
 * any other takes the record's current one.
 */
#include "records/RecordMerge.h"

namespace RecordMerge {

Fields threeFields(const QStringList &fields)
{
    Fields three = fields.mid(0, 3);
    while (three.size() < 3)
        three.append(QString());
    return three;
}

Result merge(const Fields &base, const Fields &mine, const Fields &theirs)
{
    const Fields b = threeFields(base);
    const Fields m = threeFields(mine);
    const Fields t = threeFields(theirs);
    Result result;
    for (int i = 0; i < 3; ++i) {
        if (m.at(i) == b.at(i))
            result.merged.append(t.at(i));
        else
            result.merged.append(m.at(i));
        // All three must differ: base a, mine b, theirs b is no conflict.
        if (m.at(i) != b.at(i) && t.at(i) != b.at(i) && m.at(i) != t.at(i))
            result.conflicts.append(i);
    }
    return result;
}

} // namespace RecordMerge

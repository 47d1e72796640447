/*
 * Builds the dialogs' suggestions in three steps. removeRepeats drops only neighbours, so it takes
 * out every repeat only after sortIgnoringCase has put equal items side by side.
 */
#include "faxlist/Suggestions.h"

#include <algorithm>

namespace Suggestions {

QStringList fromKeys(const QStringList &fileKeys, KeyString::Field field)
{
    QStringList found;
    for (const QString &key : fileKeys) {
        QString value = KeyString::field(key, field);
        if (!value.isEmpty())
            found.append(std::move(value));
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
        // Each item is compared with the last kept one, letter case counting: after the sort,
        // ["Ann", "Ann", "ann"] becomes ["Ann", "ann"].
        if (read > 0 && items.at(read) == items.at(write - 1))
            continue;
        if (write != read)
            items[write] = items.at(read);
        ++write;
    }
    items.resize(write);
}

} // namespace Suggestions

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Which files of the repository folder are faxes, and how the folder compares with the last load.
namespace FaxFiles {

// Which names are faxes is Repository::isFaxName's to say.

// Calls `visit` with the name of each fax file of `folder`, in the folder's own enumeration order,
// until it returns false. Hidden files (names starting with ".") and subfolders are not listed. A
// folder that is missing or unreadable lists nothing.
// `linksSeen`, where given, tells whether a name was a symbolic link (listed when it leads to a file).
void forEachFaxFile(
    const QString &folder, const std::function<bool(const QString &)> &visit, bool *linksSeen = nullptr);

int countFaxFiles(const QString &folder);

// The first fax file, in enumeration order, that is not one of `known`; "" when there is none.
QString firstNewFaxFile(const QString &folder, const QStringList &known);

// What one walk of the folder tells a tick: the number of fax files and, when that is more than
// `listedCount`, the first of them in enumeration order that is not one of `listed`.
struct Scan
{
    int count = 0;
    QString firstNew;
    bool linksSeen = false;
};
Scan scan(const QString &folder, const QStringList &listed, int listedCount);

} // namespace FaxFiles

#include "faxlist/FaxFiles.h"

#include <QDirIterator>
#include <QSet>

namespace FaxFiles {

bool isFaxFile(const QString &name)
{
    return name.endsWith(QLatin1String("pdf"), Qt::CaseSensitive);
}

void forEachFaxFile(const QString &folder, const std::function<void(const QString &)> &visit)
{
    QDirIterator entries(folder, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (isFaxFile(name))
            visit(name);
    }
}

int countFaxFiles(const QString &folder)
{
    int count = 0;
    forEachFaxFile(folder, [&count](const QString &) { ++count; });
    return count;
}

QString firstNewFaxFile(const QString &folder, const QStringList &known)
{
    const QSet<QString> listed(known.cbegin(), known.cend());
    QDirIterator entries(folder, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (isFaxFile(name) && !listed.contains(name))
            return name;
    }
    return {};
}

} // namespace FaxFiles

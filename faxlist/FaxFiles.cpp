#include "faxlist/FaxFiles.h"

#include "files/FileName.h"
#include "files/NativePath.h"
#include "records/Repository.h"

#include <QSet>

#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace FaxFiles {

namespace {

// Enumerated with the directory's own file types, so a folder of 100,000 faxes costs no stat call per
// entry; only links are followed.
template<typename Visit> void enumerate(const QString &folder, Visit &&visit)
{
    std::error_code error;
    fs::directory_iterator it(NativePath::of(folder), error);
    if (error)
        return;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return;
        const std::string &path = it->path().native();
        const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
        if (name.empty() || name.front() == '.' || !Repository::isFaxName(name))
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        if (!visit(name))
            return;
    }
}

QString decode(std::string_view name)
{
    return FileName::decode(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace

bool isFaxFile(const QString &name)
{
    return name.endsWith(QLatin1String("pdf"), Qt::CaseSensitive);
}

void forEachFaxFile(const QString &folder, const std::function<bool(const QString &)> &visit)
{
    enumerate(folder, [&visit](std::string_view name) { return visit(decode(name)); });
}

int countFaxFiles(const QString &folder)
{
    int count = 0;
    enumerate(folder, [&count](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

QString firstNewFaxFile(const QString &folder, const QStringList &known)
{
    const QSet<QString> listed(known.cbegin(), known.cend());
    QString found;
    forEachFaxFile(folder, [&](const QString &name) {
        if (listed.contains(name))
            return true;
        found = name;
        return false;
    });
    return found;
}

} // namespace FaxFiles

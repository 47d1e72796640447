/*
 * Lists a folder's fax files with one directory walk. The walk drops names starting with '.' and
 * names that fail the repository's fax-name test, and it uses stat to keep only links that point
 * to regular files. The walk serves three uses: a visitor over decoded names, a count, and a
 * search for the first name not among the known ones. scan does the count and the search in a
 * single pass, keeping raw names until a decode is needed.
 */
#include "faxlist/FaxFiles.h"

#include "files/FileName.h"
#include "files/FolderListing.h"
#include "records/Repository.h"

#include <QSet>

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace FaxFiles {

namespace {

// Listed with the folder's own file types, so a folder of 100,000 faxes costs no call per entry;
// only links are looked up, to what they point to.
template<typename Visit> void enumerate(const QString &folder, Visit &&visit, bool *linksSeen = nullptr)
{
    const QByteArray base = FileName::encode(folder);
    FolderListing::list(
        folder, FolderListing::Links::Report, [&](std::string_view name, FolderListing::Type type) {
            // Returning true keeps the listing going. Dot entries, "." and ".." among them, are
            // dropped before the name test.
            if (name.front() == '.' || !Repository::isFaxName(name))
                return true;
            if (type == FolderListing::Type::Link) {
                if (linksSeen)
                    *linksSeen = true;
                struct stat info
                {
                };
                const QByteArray path = base + '/' + QByteArray(name.data(), qsizetype(name.size()));
                // A link that cannot be followed, or that leads to a folder or another non-regular
                // file, is skipped. The folder is encoded once, outside the callback.
                if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
                    return true;
            } else if (type != FolderListing::Type::Regular) {
                return true;
            }
            return visit(name);
        });
}

QString decode(std::string_view name)
{
    return FileName::decode(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace

void forEachFaxFile(const QString &folder, const std::function<bool(const QString &)> &visit, bool *linksSeen)
{
    enumerate(folder, [&visit](std::string_view name) { return visit(decode(name)); }, linksSeen);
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
    // The set makes each lookup constant time. Returning false ends the walk at the first unknown
    // name, so found stays empty when every fax is known.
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

Scan scan(const QString &folder, const QStringList &listed, int listedCount)
{
    // The names are kept as listed, one after another in one buffer, and compared only when there are
    // more than were listed: an idle tick decodes nothing.
    Scan result;
    std::string names;
    std::vector<std::size_t> ends;
    enumerate(
        folder,
        [&](std::string_view name) {
            names.append(name);
            ends.push_back(names.size());
            return true;
        },
        &result.linksSeen);
    result.count = static_cast<int>(ends.size());
    // With no more files than were listed, nothing is searched: 40 listed and 40 found leaves
    // firstNew empty, and no name is decoded.
    if (result.count <= listedCount)
        return result;
    const QSet<QString> known(listed.cbegin(), listed.cend());
    std::size_t begin = 0;
    // ends holds each name's end offset in the shared buffer: "ab" then "cde" give ends 2 and 5,
    // cut as [0,2) and [2,5).
    for (const std::size_t end : ends) {
        QString name = decode(std::string_view(names).substr(begin, end - begin));
        if (!known.contains(name)) {
            result.firstNew = std::move(name);
            break;
        }
        begin = end;
    }
    return result;
}

} // namespace FaxFiles

#include "faxlist/TickWalk.h"

#include "faxlist/OwnThread.h"
#include "files/FolderCheck.h"
#include "files/MountTable.h"

namespace TickWalk {

namespace {

QString noticesFolder(const QString &database)
{
    return database + QString::fromLatin1(ChangeNotices::kFolderName);
}

} // namespace

QFuture<Result> start(const QString &folder, const QStringList &listed, int listedCount,
    const QString &database, const std::optional<NoticesRequest> &notices)
{
    auto walk = [folder, listed, listedCount, database, notices] {
        Result result;
        result.walked = FolderStamp::beforeWalk(folder);
        result.folderError = FolderCheck::forReading(folder);
        if (result.folderError == 0)
            result.scan = FaxFiles::scan(folder, listed, listedCount);
        if (result.walked)
            result.walked->linksSeen = result.scan.linksSeen;
        if (!database.isEmpty())
            result.databaseError = FolderCheck::forWriting(database);
        if (notices && !database.isEmpty()) {
            result.noticesWalked = noticesStamp(database);
            // Looked up only when some notice names a fax: the list may hold 100,000 names.
            std::optional<QSet<QString>> names;
            result.notices = ChangeNotices::look(
                database, notices->desktop, notices->state, notices->nowNs, [&](const QString &name) {
                    if (!names)
                        names.emplace(listed.cbegin(), listed.cend());
                    return names->contains(name);
                });
        }
        return result;
    };
    return onOwnThread(walk);
}

NoticesStamp noticesStamp(const QString &database)
{
    if (std::optional<FolderStamp::Walk> own = FolderStamp::beforeWalk(noticesFolder(database)))
        return {own, false};
    return {FolderStamp::beforeWalk(database), true};
}

NoticesStamp noticesStampIfLocal(const QString &database)
{
    return MountTable::isRemote(database) ? NoticesStamp {} : noticesStamp(database);
}

bool noticesNeedLook(const NoticesStamp &last, const QString &database)
{
    return FolderStamp::needsWalk(last.walk, last.ofDatabase ? database : noticesFolder(database));
}

} // namespace TickWalk

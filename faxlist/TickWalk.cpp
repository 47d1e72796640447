/*
 * Packs one tick's checks into a single call run by onOwnThread: the stamp, the folder check, the
 * scan and the database check.
 */
#include "faxlist/TickWalk.h"

#include "faxlist/OwnThread.h"
#include "files/FolderCheck.h"

namespace TickWalk {

QFuture<Result> start(
    const QString &folder, const QStringList &listed, int listedCount, const QString &database)
{
    // Captures by value, so the detached thread holds its own copies.
    auto walk = [folder, listed, listedCount, database] {
        Result result;
        result.walked = FolderStamp::beforeWalk(folder);
        result.folderError = FolderCheck::forReading(folder);
        // An unreadable folder leaves scan at its defaults, a count of 0.
        if (result.folderError == 0)
            result.scan = FaxFiles::scan(folder, listed, listedCount);
        if (result.walked)
            result.walked->linksSeen = result.scan.linksSeen;
        if (!database.isEmpty())
            result.databaseError = FolderCheck::forWriting(database);
        return result;
    };
    return onOwnThread(walk);
}

} // namespace TickWalk

#include "faxlist/TickWalk.h"

#include "files/FolderCheck.h"

#include <QPromise>

#include <system_error>
#include <thread>

namespace TickWalk {

QFuture<Result> start(
    const QString &folder, const QStringList &listed, int listedCount, const QString &database)
{
    auto walk = [folder, listed, listedCount, database] {
        Result result;
        result.walked = FolderStamp::beforeWalk(folder);
        result.folderError = FolderCheck::forReading(folder);
        if (result.folderError == 0)
            result.scan = FaxFiles::scan(folder, listed, listedCount);
        if (result.walked)
            result.walked->linksSeen = result.scan.linksSeen;
        if (!database.isEmpty())
            result.databaseError = FolderCheck::forWriting(database);
        return result;
    };
    QPromise<Result> promise;
    QFuture<Result> future = promise.future();
    promise.start();
    try {
        std::thread([promise = std::move(promise), walk]() mutable {
            promise.addResult(walk());
            promise.finish();
        }).detach();
    } catch (const std::system_error &) {
        // Out of threads (a process limit): this once the walk is done here.
        return QtFuture::makeReadyFuture(walk());
    }
    return future;
}

} // namespace TickWalk

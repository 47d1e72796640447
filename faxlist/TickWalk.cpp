#include "faxlist/TickWalk.h"

#include <QPromise>

#include <system_error>
#include <thread>

namespace TickWalk {

QFuture<Result> start(const QString &folder, const QStringList &listed, int listedCount)
{
    auto walk = [folder, listed, listedCount] {
        Result result;
        result.walked = FolderStamp::beforeWalk(folder);
        result.scan = FaxFiles::scan(folder, listed, listedCount);
        if (result.walked)
            result.walked->linksSeen = result.scan.linksSeen;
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

#include "faxlist/TickWalk.h"

#include <QPromise>

#include <thread>

namespace TickWalk {

QFuture<Result> start(const QString &folder, const QStringList &listed, int listedCount)
{
    QPromise<Result> promise;
    QFuture<Result> future = promise.future();
    promise.start();
    std::thread([promise = std::move(promise), folder, listed, listedCount]() mutable {
        Result result;
        result.walked = FolderStamp::beforeWalk(folder);
        result.scan = FaxFiles::scan(folder, listed, listedCount);
        promise.addResult(std::move(result));
        promise.finish();
    }).detach();
    return future;
}

} // namespace TickWalk

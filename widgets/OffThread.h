#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>

// Waiting for work that runs on a thread of its own (faxlist/OwnThread.h) without stopping the window.
namespace OffThread {

// The result of `future`, waited for in a local event loop: the window keeps painting and its timers
// keep firing meanwhile. Whatever must not happen while it waits (a second "Salva", closing) is for the
// caller to lock.
template<typename Result> Result wait(const QFuture<Result> &future)
{
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<Result> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    return future.result();
}

} // namespace OffThread

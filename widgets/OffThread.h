#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

// Work that may wait on a share, kept off the window's thread: a call into a share whose server has
// stopped answering does not return until it answers again (sshfs: never).
namespace OffThread {

// Runs `work` on a thread of its own and hands back its result's future. The thread is never joined:
// a call stuck on a share holds only that thread, and the process may end while it waits. Without a
// thread to be had (a process limit) the work runs here and now, as the only way left to do it.
template<typename Work> auto run(Work work) -> QFuture<decltype(work())>
{
    using Result = decltype(work());
    struct Task
    {
        QPromise<Result> promise;
        Work work;
    };
    auto task = std::make_shared<Task>(Task {QPromise<Result>(), std::move(work)});
    QFuture<Result> future = task->promise.future();
    task->promise.start();
    auto body = [task] {
        task->promise.addResult(task->work());
        task->promise.finish();
    };
    try {
        std::thread(body).detach();
    } catch (const std::system_error &) {
        body();
    }
    return future;
}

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

#pragma once

#include <QFuture>
#include <QPromise>

#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

// Runs `work` on a thread of its own that nobody waits for: work stuck on a share that stopped
// answering ends with the process and never holds up the window. Out of threads (a process limit),
// the work is done on the calling thread, this once.
template<typename Work> QFuture<std::invoke_result_t<Work &>> onOwnThread(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    QPromise<Result> promise;
    QFuture<Result> future = promise.future();
    promise.start();
    try {
        std::thread([promise = std::move(promise), work]() mutable {
            promise.addResult(work());
            promise.finish();
        }).detach();
    } catch (const std::system_error &) {
        return QtFuture::makeReadyFuture(work());
    }
    return future;
}

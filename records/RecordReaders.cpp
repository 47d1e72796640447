#include "records/RecordReaders.h"

#include "files/FileSystem.h"
#include "records/Folders.h"
#include "records/RecordFiles.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace RecordReaders {

namespace {

// On a share, enough requests in flight to hide its round trip; on a local disk, one reader per core,
// as more only contend.
constexpr int kShareReaders = 16;
// Names a reader takes at a time, and how far the readers may get ahead of the visitor.
constexpr qsizetype kChunk = 32;
constexpr qsizetype kWindow = 4096;
// Below this, starting threads costs more than it saves.
constexpr qsizetype kParallelFrom = 256;

// A client that may answer with a record's old text for a moment after another desktop replaced it
// (SMB): a record modified lately, by either clock give or take a couple of minutes, is read again once
// that moment has passed since the load began, so the row ends as the record is.
class StaleText
{
public:
    StaleText()
        : m_windowMs(FileSystem::staleContentWindowMs(Module1::DatabasePath)), m_started(Clock::now())
    {
    }
    QStringList settled(const QString &name, QStringList fields, qint64 modifiedNs) const
    {
        if (m_windowMs <= 0 || modifiedNs < sinceEpochNs(m_started) - kRecentNs)
            return fields;
        std::this_thread::sleep_until(m_started + std::chrono::milliseconds(m_windowMs));
        return Module1::LoadRecord(name);
    }

private:
    using Clock = std::chrono::system_clock;
    static constexpr qint64 kRecentNs = 150'000'000'000;
    static qint64 sinceEpochNs(Clock::time_point time)
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    }
    int m_windowMs;
    Clock::time_point m_started;
};

void readInOrder(const QStringList &names, const Visitor &visit, const StaleText &stale)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        qint64 modified = 0;
        QStringList fields = Module1::LoadRecord(names.at(i), &modified);
        visit(i, stale.settled(names.at(i), std::move(fields), modified));
    }
}

} // namespace

void readAll(const QStringList &names, const Visitor &visit)
{
    const qsizetype count = names.size();
    const StaleText stale;
    if (count < kParallelFrom) {
        readInOrder(names, visit, stale);
        return;
    }

    std::vector<QStringList> fields(static_cast<std::size_t>(count));
    std::vector<qint64> modified(static_cast<std::size_t>(count));
    const std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[static_cast<std::size_t>(count)]);
    for (qsizetype i = 0; i < count; ++i)
        ready[i].store(false, std::memory_order_relaxed);
    std::atomic<qsizetype> next = 0;
    qsizetype visited = 0; // guarded by `lock`
    bool stop = false; // guarded by `lock`
    std::mutex lock;
    std::condition_variable readDone;
    std::condition_variable visitDone;

    auto reader = [&] {
        for (;;) {
            const qsizetype first = next.fetch_add(kChunk);
            if (first >= count)
                return;
            {
                std::unique_lock guard(lock);
                visitDone.wait(guard, [&] { return stop || first < visited + kWindow; });
                if (stop)
                    return;
            }
            const qsizetype end = std::min(first + kChunk, count);
            for (qsizetype i = first; i < end; ++i) {
                fields[static_cast<std::size_t>(i)]
                    = Module1::LoadRecord(names.at(i), &modified[static_cast<std::size_t>(i)]);
                ready[i].store(true, std::memory_order_release);
            }
            {
                const std::lock_guard guard(lock);
            }
            readDone.notify_one();
        }
    };
    const int wanted = FileSystem::isRemote(Module1::DatabasePath)
        ? kShareReaders
        : std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    const int readers = static_cast<int>(std::min<qsizetype>(wanted, count / kChunk));
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(readers));
    try {
        for (int i = 0; i < readers; ++i)
            threads.emplace_back(reader);
    } catch (const std::system_error &) {
        // Out of threads (a process limit): the readers that did start read everything.
    }
    if (threads.empty()) {
        readInOrder(names, visit, stale);
        return;
    }

    for (qsizetype i = 0; i < count; ++i) {
        if (!ready[i].load(std::memory_order_acquire)) {
            std::unique_lock guard(lock);
            readDone.wait(guard, [&] { return ready[i].load(std::memory_order_acquire); });
        }
        visit(i,
            stale.settled(names.at(i), std::move(fields[static_cast<std::size_t>(i)]),
                modified[static_cast<std::size_t>(i)]));
        fields[static_cast<std::size_t>(i)] = QStringList();
        if ((i + 1) % kChunk == 0) {
            {
                const std::lock_guard guard(lock);
                visited = i + 1;
            }
            visitDone.notify_all();
        }
    }
    {
        const std::lock_guard guard(lock);
        stop = true;
    }
    visitDone.notify_all();
}

} // namespace RecordReaders

/*
 * Stands in for a record server that hangs: while installed as the file fault injector, each open
 * of a path ending in ".rsx" blocks, on whatever thread asked, until release(), then returns 0.
 * waited() counts such opens. The destructor releases, uninstalls, then waits until no thread is
 * left inside fail().
 */
#pragma once

#include "files/FileFaults.h"

#include <QByteArray>

#include <condition_variable>
#include <mutex>

namespace TestSupport {

// A server that stops answering: every open of a record waits until the test lets it go on.
class StalledRecords final : public FileFaults::Injector
{
public:
    StalledRecords() { FileFaults::install(this); }
    ~StalledRecords() override
    {
        release();
        FileFaults::install(nullptr);
        std::unique_lock lock(m_mutex);
        // Waiting for m_inside to reach zero keeps a thread still leaving fail() from touching the
        // mutex after it is destroyed.
        m_changed.wait(lock, [this] { return m_inside == 0; });
    }
    int fail(FileFaults::Step step, const QByteArray &path) override
    {
        if (step != FileFaults::Step::Open || !path.endsWith(".rsx"))
            return 0;
        std::unique_lock lock(m_mutex);
        ++m_inside;
        ++m_waited;
        m_changed.wait(lock, [this] { return m_released; });
        --m_inside;
        m_changed.notify_all();
        return 0;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int waited()
    {
        const std::lock_guard lock(m_mutex);
        return m_waited;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_inside = 0;
    int m_waited = 0;
    bool m_released = false;
};

} // namespace TestSupport

#pragma once

#include "files/FileFaults.h"

#include <QByteArray>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace TestSupport {

// A share whose server stops answering: a step of the files layer on a path ending in `name` waits,
// on whatever thread asked, until the test releases it; then it runs as usual. Installed while it
// lives, and released before it goes, so no thread is left waiting on a test that has ended. A wait
// on the window's thread would leave no one to release it: after a minute the share answers by itself,
// so such a fault fails the test's checks instead of hanging it.
class StalledShare final : public FileFaults::Injector
{
public:
    StalledShare(FileFaults::Step step, QByteArray name) : m_step(step), m_name(std::move(name))
    {
        FileFaults::install(this);
    }
    ~StalledShare() override
    {
        FileFaults::install(nullptr);
        release();
        // Whoever is still inside fail() leaves it before the injector goes.
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_waiting == 0; });
    }
    StalledShare(const StalledShare &) = delete;
    StalledShare &operator=(const StalledShare &) = delete;

    int fail(FileFaults::Step step, const QByteArray &path) override
    {
        if (step != m_step || !path.endsWith(m_name))
            return 0;
        std::unique_lock guard(m_lock);
        ++m_waiting;
        ++m_stalled;
        m_changed.notify_all();
        m_changed.wait_for(guard, std::chrono::minutes(1), [this] { return m_released; });
        --m_waiting;
        m_changed.notify_all();
        return 0;
    }

    // How many calls have met the stall so far, and how many wait in it now.
    int stalled() const
    {
        const std::lock_guard guard(m_lock);
        return m_stalled;
    }
    int waiting() const
    {
        const std::lock_guard guard(m_lock);
        return m_waiting;
    }

    void release()
    {
        const std::lock_guard guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    FileFaults::Step m_step;
    QByteArray m_name;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;
    int m_stalled = 0;
    bool m_released = false;
};

// The thread that runs it goes on turning its event loop: a timer of its own keeps firing.
class EventLoopTurns
{
public:
    EventLoopTurns()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(10);
    }
    [[nodiscard]] bool keepTurning()
    {
        const int then = m_ticks;
        return QTest::qWaitFor([&] { return m_ticks > then + 3; });
    }

private:
    QTimer m_timer;
    int m_ticks = 0;
};

} // namespace TestSupport

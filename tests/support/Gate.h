#pragma once

// A one-shot gate for ordering threads in tests: threads that wait on it block until another
// thread opens it; once open it stays open. Built on the standard library only, so that tests of
// the task system do not depend on the code under test to order their threads.

#include <condition_variable>
#include <mutex>

class Gate {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

    /// Waits at most `limit` for the gate; whether it opened. The limit only bounds a test that
    /// fails: a sound run opens the gate.
    template <class Duration>
    bool WaitFor(Duration limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_open; });
    }

    bool IsOpen() {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

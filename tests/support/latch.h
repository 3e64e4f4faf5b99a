#pragma once
// A flag one thread sets and others wait for, for tests that hold a thread at a point.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ov::test {

/// Open() sets the flag; Wait() waits for it and gives up after a minute (only a broken
/// loop or count comes near it), telling whether the flag was set.
class CLatch {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_bOpen = true;
        }
        m_changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::minutes(1), [&] { return m_bOpen; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_bOpen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
};

}  // namespace ov::test

#pragma once
// Waiting with no main loop turning for what another thread or process does: a child's file,
// a thread's end, a worker's post.

#include <chrono>
#include <functional>
#include <thread>

/// How long a poll waits for what must come: far beyond what a load of 40 on 15 processors
/// delays (a wait that succeeds ends at once).
inline constexpr double PollPatience = 60;

/// Whether holds came true, asked every interval until seconds passed.
inline bool PollUntil(const std::function<bool()>& holds, double seconds = PollPatience,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(10))
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (holds())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

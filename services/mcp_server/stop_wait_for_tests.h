#pragma once

// A seam for tests only: the bound of a server stop's wait for the accept loop and the sessions'
// closes (1 second in the application), so that a test on a busy machine checks the order of a
// stop, not its speed. The application never includes this header.

#include <chrono>

namespace api::mcp_server::server {

/// Sets the bound of every later stop's wait; returns the bound it replaces.
std::chrono::milliseconds exchange_stop_wait_for_tests(std::chrono::milliseconds wait);

/// Sets the bound for its own life and puts back the one it found.
class ScopedStopWaitForTests {
public:
    explicit ScopedStopWaitForTests(std::chrono::milliseconds wait) : m_old(exchange_stop_wait_for_tests(wait)) {}
    ~ScopedStopWaitForTests() { exchange_stop_wait_for_tests(m_old); }
    ScopedStopWaitForTests(const ScopedStopWaitForTests&) = delete;
    ScopedStopWaitForTests& operator=(const ScopedStopWaitForTests&) = delete;

private:
    std::chrono::milliseconds m_old;
};

} // namespace api::mcp_server::server

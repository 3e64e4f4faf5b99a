#pragma once
// The relay's logger: whole "error: " lines to standard error, queued by any
// task without waiting and written in order by one task.

#include <chrono>
#include <memory>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

namespace relay {

/// Lines waiting to be written; more are dropped.
inline constexpr size_t LogQueueLines = 32;
/// How long stop waits for the queued lines to be written.
inline constexpr std::chrono::milliseconds LogStopGrace{200};

/// One logger: a queue of LogQueueLines lines taken by a task on `executor`
/// that writes each line and a line feed to `fd` on a thread of its own.
class CLogger {
public:
    CLogger(const asio::any_io_executor& executor, int fd);
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    /// Queues `line` without waiting; any thread. False when it was dropped
    /// (the queue is full, or the logger is stopping).
    bool Log(std::string line);

    /// Lets the task write what is queued and end, waiting at most `grace`.
    /// Lines logged afterwards are dropped. Call on the executor's thread.
    asio::awaitable<void> Stop(std::chrono::milliseconds grace = LogStopGrace);

    struct CState;

private:
    std::shared_ptr<CState> m_state;
};

/// Starts the process's logger on `executor`, writing to standard error.
/// A second call changes nothing.
void start_logger(const asio::any_io_executor& executor);

/// Before start_logger: writes the line at once. While the logger runs:
/// queues it, or drops it when the queue is full. After stop_logger: drops it.
/// Never waits for the line to be written; any thread.
void log_line(std::string line);

/// Stops the process's logger (CLogger::Stop); later lines are dropped.
asio::awaitable<void> stop_logger();

} // namespace relay

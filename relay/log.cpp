#include "relay/log.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <tuple>

#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>

#include "relay/blocking_lane.h"

namespace relay {

namespace {

using CLineQueue = asio::experimental::concurrent_channel<void(asio::error_code, std::string)>;

void WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return; // nothing else to report to
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
}

} // namespace

struct CLogger::CState {
    // One spare place for the end mark of Stop.
    CState(const asio::any_io_executor& executor, int fd) : queue(executor, LogQueueLines + 1), done(executor), fd(fd)
    {
    }

    CLineQueue queue;
    CBlockingLane lane;
    asio::steady_timer done; // cancelled when the task has ended
    int fd;
    std::atomic<bool> stopping{false};
    // Lines accepted and not yet taken by the task. A line handed straight to
    // the waiting task still counts until the task runs, so a burst from one
    // handler keeps exactly LogQueueLines lines.
    std::atomic<size_t> waiting{0};
    bool ended = false;
};

namespace {

// Takes lines on the executor, so that lines logged by one handler without a
// pause fill the queue before any is taken; the write itself runs on the lane.
asio::awaitable<void> LoggerTask(std::shared_ptr<CLogger::CState> state)
{
    for (;;) {
        auto got = co_await state->queue.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
        // Named references, not a structured binding: clang 14 cannot capture a binding.
        const asio::error_code& ec = std::get<0>(got);
        std::string& line = std::get<1>(got);
        if (ec || (line.empty() && state->stopping))
            break;
        --state->waiting;
        line += '\n';
        co_await state->lane.Run([fd = state->fd, &line] {
            WriteAll(fd, line);
            return 0;
        });
        if (state->stopping && !state->queue.ready())
            break;
    }
    state->ended = true;
    state->done.cancel();
}

} // namespace

CLogger::CLogger(const asio::any_io_executor& executor, int fd) : m_state(std::make_shared<CState>(executor, fd))
{
    asio::co_spawn(executor, LoggerTask(m_state), asio::detached);
}

CLogger::~CLogger() = default;

bool CLogger::Log(std::string line)
{
    if (m_state->stopping)
        return false;
    if (m_state->waiting.fetch_add(1) >= LogQueueLines) {
        --m_state->waiting;
        return false;
    }
    if (m_state->queue.try_send(asio::error_code(), std::move(line)))
        return true;
    --m_state->waiting;
    return false;
}

asio::awaitable<void> CLogger::Stop(std::chrono::milliseconds grace)
{
    const std::shared_ptr<CState> state = m_state;
    if (state->stopping.exchange(true))
        co_return;
    // Wakes an idle task; when the queue is full the task ends after the last line.
    state->queue.try_send(asio::error_code(), std::string());
    if (state->ended)
        co_return;
    state->done.expires_after(grace);
    co_await state->done.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

namespace {

struct CLoggerSlot {
    std::mutex mutex;
    bool initialised = false;
    std::shared_ptr<CLogger> logger;
};

// Never destroyed: a line may be logged from any thread up to the very end.
CLoggerSlot& Slot()
{
    static CLoggerSlot* slot = new CLoggerSlot;
    return *slot;
}

} // namespace

void start_logger(const asio::any_io_executor& executor)
{
    CLoggerSlot& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    if (slot.initialised)
        return;
    slot.initialised = true;
    slot.logger = std::make_shared<CLogger>(executor, STDERR_FILENO);
}

void log_line(std::string line)
{
    CLoggerSlot& slot = Slot();
    std::unique_lock lock(slot.mutex);
    if (!slot.initialised) {
        lock.unlock();
        line += '\n';
        WriteAll(STDERR_FILENO, line);
        return;
    }
    if (slot.logger)
        slot.logger->Log(std::move(line));
}

asio::awaitable<void> stop_logger()
{
    std::shared_ptr<CLogger> logger;
    {
        CLoggerSlot& slot = Slot();
        const std::lock_guard lock(slot.mutex);
        logger = std::move(slot.logger);
    }
    if (logger)
        co_await logger->Stop();
}

} // namespace relay

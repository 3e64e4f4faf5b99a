/*
 * Keeps one process-wide slot with the call state, the accept loop's future and the stop signal,
 * read and changed under one mutex. Starting opens the socket first and fills in the slot only on
 * success, then hands the matching promise to the accept loop. Stopping fires the signal and waits
 * a bounded time, either keeping the state for the next start or taking it out and dropping its
 * calls. The entry points at the end run these functions through GuardEntry.
 */
#include "services/mcp_server/server.h"
#include "services/mcp_server/stop_wait_for_tests.h"

#include "services/ffi/entry_guard.h"
#include "services/mcp_server/bridge.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>

namespace api::mcp_server::server {

namespace {

// Running: `done` is present. Stopped: a state and no `done`. Empty: no state.
struct ServerSlot {
    std::mutex mutex;
    std::shared_ptr<dispatch::McpState> state;
    std::optional<std::future<void>> done;
    std::shared_ptr<session::SessionStop> stop;
};

ServerSlot& Slot()
{
    // Never deleted, so no destructor runs at process exit while another thread may still use the
    // slot or its lock.
    static ServerSlot* slot = new ServerSlot;
    return *slot;
}

std::atomic<long long>& StopWaitMs()
{
    static std::atomic<long long> wait{1000};
    return wait;
}

// Cancels the stop and waits for the accept loop's clean-up and for every session's close (its
// closing line written), within the stop's bound (1 second) for both.
void StopListener(std::optional<std::future<void>>& done, const std::shared_ptr<session::SessionStop>& stop)
{
    if (!done)
        return;
    // One deadline covers both waits: at 1000 ms, a loop that ends after 300 ms leaves the
    // sessions' closes 700 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StopWaitMs().load());
    if (stop)
        stop->Fire();
    done->wait_until(deadline);
    // Reached after a timeout too; the future comes from a promise, so dropping it does not block.
    done.reset();
    if (stop)
        stop->Closes()->WaitUntil(deadline);
}

} // namespace

std::chrono::milliseconds exchange_stop_wait_for_tests(std::chrono::milliseconds wait)
{
    return std::chrono::milliseconds(StopWaitMs().exchange(wait.count()));
}

std::shared_ptr<dispatch::McpState> current_state()
{
    ServerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.state;
}

std::shared_ptr<dispatch::McpState> hold_state()
{
    ServerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state)
        slot.state = std::make_shared<dispatch::McpState>();
    return slot.state;
}

void release_state()
{
    server_stop();
}

bool start(std::string_view version, const socket::ListenOptions& options)
{
    ServerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (slot.done)
        return true;
    // Copied because the caller's text need not outlive this call, while the accept loop is given
    // it to keep.
    auto versionText = std::make_shared<const std::string>(version);
    socket::OpenResult opened = socket::OpenListener(options);
    if (!opened.listener) {
        std::string line = std::string(socket::CannotListenLine) + opened.error + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        return false;
    }
    if (!slot.state)
        slot.state = std::make_shared<dispatch::McpState>();
    auto stop = std::make_shared<session::SessionStop>();
    std::promise<void> done;
    // The future is taken, and a copy of the stop stored, before the spawn below moves the promise
    // and the stop away.
    slot.done = done.get_future();
    slot.stop = stop;
    socket::SpawnAcceptLoop(std::move(opened.listener), options.expected_program, slot.state,
                            std::move(versionText), std::move(stop), std::move(done));
    return true;
}

void pipe_stop()
{
    ServerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Waits with the slot's lock held, so a start or a state lookup on another thread blocks until
    // the stop ends.
    StopListener(slot.done, slot.stop);
    slot.stop.reset();
}

void server_stop()
{
    std::shared_ptr<dispatch::McpState> state;
    std::optional<std::future<void>> done;
    std::shared_ptr<session::SessionStop> stop;
    {
        ServerSlot& slot = Slot();
        std::lock_guard lock(slot.mutex);
        state = std::move(slot.state);
        done = std::move(slot.done);
        // A moved-from optional still has a value: without this reset the slot would count as
        // running and a later start would open nothing.
        slot.done.reset();
        stop = std::move(slot.stop);
    }
    // The slot's lock and the table's lock are never held together.
    StopListener(done, stop);
    if (state)
        state->drop_all();
}

bool running()
{
    ServerSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.done.has_value();
}

} // namespace api::mcp_server::server

namespace api {

bool mcp_pipe_start(std::string_view version)
{
    return GuardEntry("mcp_pipe_start",
                      [&] { return mcp_server::server::start(version, mcp_server::socket::DefaultOptions()); });
}

void mcp_pipe_stop()
{
    GuardEntry("mcp_pipe_stop", [] { mcp_server::server::pipe_stop(); });
}

void mcp_server_stop()
{
    GuardEntry("mcp_server_stop", [] { mcp_server::server::server_stop(); });
}

} // namespace api

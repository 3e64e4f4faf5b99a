#pragma once
// The shared asynchronous runtime of the service library (one pool of worker threads over
// one io_context) and the blocking frame that runs an asynchronous body on the caller's thread.
//
// Every network call is `BlockOn(body)`: the body runs on an io_context local to the call and
// driven by the calling thread, so it and everything it awaits run there; sockets and timers
// live on the shared runtime. A blocking call on a worker thread or inside another blocking
// call stops the process with one "Orvane services: " line. Every socket the services open or
// accept, libcurl's included, is close-on-exec from its creation: `OpenSocket` and
// `AcceptSocket` of `sockets.h`. Every unit that uses Asio (the runtime, the MCP server, the
// relay) is built with `ASIO_HAS_STD_ALIGNED_ALLOC=1`: Asio otherwise picks its frame allocator
// by include order, and units would disagree.

#include "services/ffi/result.h"

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <cstddef>
#include <exception>
#include <memory>
#include <utility>

namespace api::http::runtime {

/// The shared runtime: made on first use under a once-guard, one worker thread per
/// processor core, never destroyed. Sockets and timers of the library live here. At exit
/// the workers stop taking handlers before static objects are destroyed.
/// Stops the process with "the asynchronous runtime failed to start" when threads cannot be made.
asio::io_context& Runtime();

/// Number of worker threads of the shared runtime (makes the runtime when absent).
size_t WorkerCount();

/// True on a worker thread of the shared runtime or inside a blocking call.
bool InsideRuntime() noexcept;

namespace detail {
/// Marks the calling thread as blocking for the lifetime of the object; a thread that is
/// already marked stops the process with one line on standard error (never a deadlock).
class CBlockingMark {
public:
    CBlockingMark();
    ~CBlockingMark();
    CBlockingMark(const CBlockingMark&) = delete;
    CBlockingMark& operator=(const CBlockingMark&) = delete;
};
/// The io_context on which this thread runs its blocking calls: taken on the thread's first
/// call (from an ended thread, or new) and never destroyed, because a worker that completes
/// a body's wait may still be signalling it after the body, or even the thread, has ended.
asio::io_context& LocalContext();
/// A fault escaped an asynchronous body: one line on standard error, then abort.
[[noreturn]] void StopOnFault(std::exception_ptr fault) noexcept;
} // namespace detail

/// Runs `body` to its end and returns its outcome in a new result record. The body runs on
/// an io_context of the calling thread, driven by that thread, so the body and every
/// completion it awaits run on the caller's thread; sockets and timers live on Runtime().
/// Refused (process stops) on a worker thread or inside another blocking call.
template <class T>
std::unique_ptr<Result<T>> BlockOn(asio::awaitable<Result<T>> body)
{
    detail::CBlockingMark mark;
    Runtime();
    asio::io_context& local = detail::LocalContext();
    local.restart();
    auto guard = asio::make_work_guard(local);
    std::unique_ptr<Result<T>> out;
    asio::co_spawn(
        local,
        [&]() -> asio::awaitable<void> { out = MakeResult<Result<T>>(co_await std::move(body)); },
        [&](std::exception_ptr fault) {
            if (fault)
                detail::StopOnFault(fault);
            guard.reset();
        });
    local.run();
    return out;
}

/// Starts a detached task on the worker threads. A fault escaping the task stops the process.
void Spawn(asio::awaitable<void> task);

} // namespace api::http::runtime

#include "services/runtime/runtime.h"

#include <asio/error.hpp>
#include <asio/experimental/channel_error.hpp>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace api::http::runtime {

namespace {

thread_local bool t_bInsideRuntime = false;
thread_local bool t_bWorker = false;

// Longest wait at exit for the workers to finish the handlers they are running.
constexpr auto ExitWait = std::chrono::seconds(2);

struct CPool {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    size_t nWorkers = 0;
    pid_t owner = 0;
    std::mutex mutex;
    std::condition_variable workerLeft;
    size_t nRunning = 0;  // under mutex
    std::vector<std::thread> threads;
};

CPool* g_pPool = nullptr;
std::once_flag g_poolOnce;

[[noreturn]] void StopStartFailure(const char* reason) noexcept
{
    std::fprintf(stderr, "Orvane services: the asynchronous runtime failed to start: %s\n", reason);
    std::fflush(stderr);
    std::abort();
}

void WorkerMain(CPool* pool, size_t index)
{
    t_bInsideRuntime = true;
    t_bWorker = true;
    const std::string name = "ov-runtime-" + std::to_string(index);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    for (;;) {
        try {
            pool->context.run();
            break;
        } catch (...) {
            detail::StopOnFault(std::current_exception());
        }
    }
    std::lock_guard lock(pool->mutex);
    --pool->nRunning;
    pool->workerLeft.notify_all();
}

// At exit the workers stop taking handlers, and the exit waits (a bounded time) for the
// handlers they are in, before the static objects those handlers use are destroyed: Asio's
// error categories, which every completion compares, among them. Workers that all left in
// time are joined, so that their thread-local state (the TLS libraries' among it) is gone
// before the exit handlers registered before this one tear those libraries down; a worker
// still inside a handler after the wait is left running (detached), as is the caller when a
// handler called exit.
void StopAtExit()
{
    CPool* pool = g_pPool;
    if (!pool || ::getpid() != pool->owner)
        return;  // a forked child has none of the workers
    pool->context.stop();
    const size_t self = t_bWorker ? 1 : 0;  // exit called by a handler
    bool allLeft = false;
    {
        std::unique_lock lock(pool->mutex);
        allLeft = pool->workerLeft.wait_for(lock, ExitWait, [&] { return pool->nRunning <= self; });
    }
    const std::thread::id me = std::this_thread::get_id();
    for (std::thread& thread : pool->threads) {
        if (!thread.joinable())
            continue;
        if (allLeft && thread.get_id() != me)
            thread.join();
        else
            thread.detach();
    }
}

void MakePool()
{
    // Never destroyed: pending tasks end at exit.
    auto* pool = new CPool;
    size_t nWorkers = std::thread::hardware_concurrency();
    if (nWorkers == 0)
        nWorkers = 1;
    pool->owner = ::getpid();
    pool->nRunning = nWorkers;
    // Made before the exit handler is registered, so they are destroyed after it has run.
    (void)asio::error::get_misc_category();
    (void)asio::error::get_netdb_category();
    (void)asio::error::get_addrinfo_category();
    (void)asio::experimental::error::get_channel_category();
    g_pPool = pool;
    if (std::atexit(StopAtExit) != 0)
        StopStartFailure("the exit handler could not be registered");
    try {
        pool->threads.reserve(nWorkers);
        for (size_t i = 0; i < nWorkers; ++i)
            pool->threads.emplace_back(WorkerMain, pool, i);
    } catch (const std::system_error& e) {
        StopStartFailure(e.what());
    }
    pool->nWorkers = nWorkers;
}

} // namespace

asio::io_context& Runtime()
{
    std::call_once(g_poolOnce, MakePool);
    return g_pPool->context;
}

size_t WorkerCount()
{
    Runtime();
    return g_pPool->nWorkers;
}

bool InsideRuntime() noexcept
{
    return t_bInsideRuntime;
}

namespace detail {

namespace {
// Contexts of ended threads, handed to new ones and never destroyed: a worker that completed
// a thread's last wait may still be inside its signal to that context when the thread ends.
std::mutex g_spareMutex;
std::vector<asio::io_context*>* g_pSpareContexts = new std::vector<asio::io_context*>;

struct CLocalContextHolder {
    asio::io_context* pContext = nullptr;
    ~CLocalContextHolder()
    {
        if (!pContext)
            return;
        std::lock_guard lock(g_spareMutex);
        g_pSpareContexts->push_back(pContext);
    }
};
thread_local CLocalContextHolder t_localContext;
} // namespace

asio::io_context& LocalContext()
{
    if (!t_localContext.pContext) {
        {
            std::lock_guard lock(g_spareMutex);
            if (!g_pSpareContexts->empty()) {
                t_localContext.pContext = g_pSpareContexts->back();
                g_pSpareContexts->pop_back();
            }
        }
        if (!t_localContext.pContext)
            t_localContext.pContext = new asio::io_context(1);
    }
    return *t_localContext.pContext;
}

CBlockingMark::CBlockingMark()
{
    if (t_bInsideRuntime) {
        std::fputs("Orvane services: cannot start a runtime from within a runtime "
                   "(a blocking call was made on a runtime thread or inside another blocking call)\n",
                   stderr);
        std::fflush(stderr);
        std::abort();
    }
    t_bInsideRuntime = true;
}

CBlockingMark::~CBlockingMark()
{
    t_bInsideRuntime = false;
}

void StopOnFault(std::exception_ptr fault) noexcept
{
    std::string what = "unknown fault";
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Orvane services: fault inside an asynchronous body: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace detail

void Spawn(asio::awaitable<void> task)
{
    asio::co_spawn(Runtime(), std::move(task), [](std::exception_ptr fault) {
        if (fault)
            detail::StopOnFault(fault);
    });
}

} // namespace api::http::runtime

#include "services/runtime/runtime.h"

#include <pthread.h>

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

struct CPool {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    size_t nWorkers = 0;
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
    const std::string name = "ov-runtime-" + std::to_string(index);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    for (;;) {
        try {
            pool->context.run();
            return;
        } catch (...) {
            detail::StopOnFault(std::current_exception());
        }
    }
}

void MakePool()
{
    // Never destroyed: pending tasks end with the process.
    auto* pool = new CPool;
    size_t nWorkers = std::thread::hardware_concurrency();
    if (nWorkers == 0)
        nWorkers = 1;
    try {
        for (size_t i = 0; i < nWorkers; ++i)
            std::thread(WorkerMain, pool, i).detach();
    } catch (const std::system_error& e) {
        StopStartFailure(e.what());
    }
    pool->nWorkers = nWorkers;
    g_pPool = pool;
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

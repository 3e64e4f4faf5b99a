#pragma once
// CBlockingLane: a thread of its own for blocking system calls (standard
// streams, /proc reads), awaited from coroutines on the relay's io_context.

#include <memory>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace relay {

/// Runs jobs one after another, in submission order, on one thread and
/// resumes the awaiting coroutine on its own executor with the job's result.
/// The thread is detached: a job blocked for good (a read from a terminal
/// nobody types into) never holds up the end of the process. Dropping the lane
/// lets the thread end after the jobs already queued.
class CBlockingLane {
public:
    CBlockingLane();
    ~CBlockingLane();
    CBlockingLane(const CBlockingLane&) = delete;
    CBlockingLane& operator=(const CBlockingLane&) = delete;

    /// Runs `fn` on the lane and gives its (non-void) result.
    template <class TFn>
    asio::awaitable<std::invoke_result_t<TFn&>> Run(TFn fn)
    {
        using TResult = std::invoke_result_t<TFn&>;
        return asio::async_initiate<const asio::use_awaitable_t<>, void(TResult)>(
            [this](auto handler, TFn job) {
                Submit(std::make_unique<CJob<TFn, decltype(handler)>>(std::move(job), std::move(handler)));
            },
            asio::use_awaitable, std::move(fn));
    }

private:
    struct IJob {
        virtual ~IJob() = default;
        virtual void Run() = 0;
    };

    template <class TFn, class THandler>
    struct CJob final : IJob {
        CJob(TFn fn, THandler handler)
            : m_fn(std::move(fn)), m_handler(std::move(handler)),
              m_work(asio::make_work_guard(asio::get_associated_executor(m_handler)))
        {
        }
        void Run() override
        {
            auto result = m_fn();
            asio::post(m_work.get_executor(),
                       [handler = std::move(m_handler), result = std::move(result)]() mutable {
                           std::move(handler)(std::move(result));
                       });
            m_work.reset();
        }

        TFn m_fn;
        THandler m_handler;
        asio::executor_work_guard<asio::associated_executor_t<THandler>> m_work;
    };

    struct CQueue;

    void Submit(std::unique_ptr<IJob> job);

    std::shared_ptr<CQueue> m_queue;
};

} // namespace relay

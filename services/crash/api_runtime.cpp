#include "services/crash/api_runtime.h"

#include "services/ffi/strings.h"
#include "services/http/client.h"
#include "services/http/error_handler.h"
#include "services/http/url.h"
#include "services/runtime/blocking_entry.h"
#include "services/runtime/runtime.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <nlohmann/json.hpp>

#include <mutex>

namespace api {

namespace {

constexpr auto ConnectLimit = std::chrono::seconds(10);
constexpr auto TotalLimit = std::chrono::seconds(60);

Result<std::string> ReportBody(const CrashReportParams& params)
{
    nlohmann::ordered_json body;
    body["Email"] = params.email;
    body["Description"] = params.description;
    body["Details"] = params.details;
    body["DryRun"] = params.dry_run;
    try {
        // A crash record may hold bytes that are not UTF-8 (a path in a stack, say): they are
        // sent as U+FFFD rather than losing the whole report to a writer error.
        return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const nlohmann::json::exception& e) {
        return Error("failed to write the crash report", Error(e.what()));
    }
}

} // namespace

struct APIRuntime::CImpl {
    // Declared first so that it outlives the client's engine, whose sockets and timers live here.
    asio::io_context context{1};
    http::url::Url base;
    std::string secondText;
    std::shared_ptr<IProofOfWork> producer;
    std::optional<http::Client> client;
    std::mutex driving;
};

APIRuntime::APIRuntime(std::unique_ptr<CImpl> impl) : m_pImpl(std::move(impl)) {}
APIRuntime::APIRuntime(APIRuntime&&) noexcept = default;
APIRuntime& APIRuntime::operator=(APIRuntime&&) noexcept = default;
APIRuntime::~APIRuntime() = default;

Result<APIRuntime> APIRuntime::Make(std::string_view baseUrl, std::string_view secondText,
                                    std::shared_ptr<IProofOfWork> producer)
{
    Result<http::url::Url> base = http::url::Url::Parse(baseUrl);
    if (!base.has_value())
        return base.error();
    if (base.value().Scheme() != "https" && !http::url::IsLoopback(base.value()))
        return Error("the crash report service address must use https");
    auto impl = std::make_unique<CImpl>();
    Result<std::string> second = string_from_utf8(secondText);
    if (!second.has_value())
        return second.error();
    impl->base = std::move(base.value());
    impl->secondText = std::move(second.value());
    impl->producer = std::move(producer);
    http::ClientBuilder builder = http::WithUserAgent(http::ClientBuilder());
    builder.Redirects(http::RedirectPolicy::None).ConnectTimeout(ConnectLimit).Timeout(TotalLimit);
    builder.Context(impl->context);
    Result<http::Client> client = builder.Build();
    if (!client.has_value())
        return client.error();
    impl->client.emplace(std::move(client.value()));
    return APIRuntime(std::move(impl));
}

asio::awaitable<Result<void>> APIRuntime::CrashReportAsync(const CrashReportParams& params) const
{
    http::url::Url url = m_pImpl->base;
    url.SetPathname(CrashReportPath);
    Result<std::string> body = ReportBody(params);
    if (!body.has_value())
        co_return body.error();
    if (!m_pImpl->producer)
        co_return Error("crash report proof of work is not available");
    Result<ProofOfWork> proof = m_pImpl->producer->Make(url.Href(), body.value());
    if (!proof.has_value())
        co_return proof.error();

    http::Request request;
    request.method = "POST";
    request.url = url.Href();
    request.headers = {{"content-type", "application/json"},
                       {"x-proof-of-work", std::move(proof.value().proof)},
                       {"x-proof-of-work-time", std::move(proof.value().time)}};
    request.body = std::move(body.value());
    Result<http::Response> sent = co_await http::error_handler::SendAndCheck(*m_pImpl->client, std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    co_return Result<void>();
}

std::unique_ptr<ResultEmptyResponse> APIRuntime::crash_report(const CrashReportParams& params) const
{
    return GuardBlockingEntry("APIRuntime::crash_report", [&] {
        std::lock_guard lock(m_pImpl->driving);
        http::runtime::detail::CBlockingMark mark;
        asio::io_context& context = m_pImpl->context;
        std::unique_ptr<ResultEmptyResponse> out;
        asio::co_spawn(
            context, [&]() -> asio::awaitable<void> { out = MakeResult<ResultEmptyResponse>(co_await CrashReportAsync(params)); },
            [](std::exception_ptr fault) {
                if (fault)
                    http::runtime::detail::StopOnFault(fault);
            });
        // Handlers the transfer leaves behind (a closing socket, a cancelled timer) stay queued
        // for the next call; this one ends with its own result.
        context.restart();
        while (!out)
            if (context.run_one() == 0)
                context.restart();
        return out;
    });
}

} // namespace api

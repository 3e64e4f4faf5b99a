/*
 * Builds the HTTP client that provider code sends through and decides which failed sends are tried
 * again. BuildProviderHttp checks the key headers, resolves the proxy and returns two handles on
 * one built client; the retrying one loops in Send, judging each outcome by status or failure and
 * pausing between attempts. The other functions check names for paths, extend queries and shape
 * errors. The bridge options are the only state shared between calls, guarded by a mutex.
 */
#include "services/ai/provider_client.h"

#include "services/http/detail/engine.h"
#include "services/http/kinds.h"
#include "services/http/proxy.h"
#include "services/http/redact.h"
#include "services/runtime/runtime.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <mutex>

namespace api::providers {

namespace {
// Guards g_bridgeOptions; the getter copies while holding it, so a caller never gets a
// half-replaced set.
std::mutex g_bridgeOptionsLock;
ProviderClientOptions g_bridgeOptions;
} // namespace

ProviderClientOptions BridgeClientOptions()
{
    std::lock_guard lock(g_bridgeOptionsLock);
    return g_bridgeOptions;
}

void SetBridgeClientOptions(ProviderClientOptions options)
{
    std::lock_guard lock(g_bridgeOptionsLock);
    g_bridgeOptions = std::move(options);
}

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

Result<http::ProxySettings> ProxyOf(std::string_view proxyText)
{
    // Empty text passes unchanged, since it stands for the system's settings; "host:8080" gains
    // the http scheme first.
    if (proxyText.empty() || proxyText.find("://") != std::string_view::npos)
        return http::proxy::ClientProxy(proxyText);
    return http::proxy::ClientProxy("http://" + std::string(proxyText));
}

asio::awaitable<void> SleepFor(std::chrono::milliseconds wait)
{
    // The timer lives on the shared runtime; the waiting body is parked meanwhile.
    asio::steady_timer timer(http::runtime::Runtime());
    timer.expires_after(wait);
    // Taking the error code keeps a cancelled wait from throwing; the coroutine just resumes
    // early.
    std::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

Result<void> CheckHeaderValue(std::string_view value)
{
    for (const char c : value) {
        // With a signed char, bytes from 128 up would be negative and count as below 32; unsigned,
        // byte 195 passes.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 32 && b != '\t') || b == 127)
            return Error(std::string(HeaderValueText));
    }
    return {};
}

Result<void> CheckResourceName(std::string_view name)
{
    bool bBad = name.find_first_of("?#%\\") != std::string_view::npos;
    size_t start = 0;
    // `<=` gives an empty last segment its turn: "files/" has size 6 and start reaches 6 after the
    // slash, so the empty rest is refused. An empty name fails in the first round for the same
    // reason.
    while (!bBad && start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view segment = name.substr(start, end - start);
        bBad = segment.empty() || segment == "." || segment == "..";
        start = end + 1;
    }
    if (bBad)
        return Error(std::string(ResourceNameText), Error("\"" + std::string(name) + "\""));
    return {};
}

std::chrono::milliseconds RetryWait(std::chrono::milliseconds first, int n)
{
    std::chrono::milliseconds wait = first;
    // Stopping at the cap keeps a large n from overflowing. From 200 ms, n = 2 gives 800; n = 8
    // reaches 51200 and is cut to 30000.
    for (int i = 0; i < n && wait < RetryWaitCap; ++i)
        wait *= 2;
    return std::min(wait, RetryWaitCap);
}

bool IsRetryableStatus(uint16_t status)
{
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

bool IsRetryableFailure(const Error& error)
{
    const auto& links = error.links();
    // A failure with another outermost text is not retried, whatever its kind. The empty test must
    // come before front().
    if (links.empty() || !StartsWith(links.front().text, "error sending request"))
        return false;
    const std::string_view kind = links.front().kind;
    return kind == http::KindClientTimeout || kind == http::KindClientConnect ||
           error.has_kind(http::KindCauseConnectionLost);
}

RetryingClient::RetryingClient(http::Client client, std::chrono::milliseconds firstWait)
    : m_client(std::move(client)), m_firstWait(firstWait)
{
}

asio::awaitable<Result<http::Response>> RetryingClient::Send(http::Request request) const
{
    // Attempts run from 0 to 3, so four sends at most; with a 200 ms first wait the pauses are
    // 200, 400 and 800 ms. The request is not moved into the send, as the next attempt needs it
    // whole.
    for (int attempt = 0;; ++attempt) {
        Result<http::Response> sent = co_await m_client.Send(request);
        const bool bLast = attempt == MaxRetries;
        if (sent.has_value()) {
            // A retryable status on the last attempt is still returned as an answer, so the caller
            // must check the status.
            if (bLast || !IsRetryableStatus(sent.value().Status()))
                co_return std::move(sent);
        } else if (!IsRetryableFailure(sent.error())) {
            co_return std::move(sent);
        } else if (bLast) {
            co_return Error("Request failed after " + std::to_string(MaxRetries) + " retries", sent.error());
        }
        // Drop the answer (and its connection's transfer) before waiting.
        { Result<http::Response> dropped = std::move(sent); }
        co_await SleepFor(RetryWait(m_firstWait, attempt));
    }
}

Result<ProviderHttp> BuildProviderHttp(const ProviderRecipe& recipe, std::string_view proxyText,
                                       const ProviderClientOptions& options)
{
    for (const auto& header : recipe.authHeaders) {
        Result<void> checked = CheckHeaderValue(header.second);
        if (!checked.has_value())
            return checked.error();
    }
    http::ClientBuilder builder;
    builder.Decompress(true);
    builder = http::WithUserAgent(std::move(builder));
    if (recipe.connectTimeout)
        builder.ConnectTimeout(*recipe.connectTimeout);
    builder.HttpsOnly(true);
    for (const auto& header : recipe.authHeaders)
        builder.DefaultHeader(header.first, header.second);
    Result<http::ProxySettings> proxy = ProxyOf(proxyText);
    if (!proxy.has_value())
        return proxy.error();
    builder.Proxy(std::move(proxy.value()));
    builder.Settings().trustFile = options.trustFile;
    Result<http::Client> built = builder.Build();
    if (!built.has_value())
        return built.error();
    // Copied before `built` is moved from on the next line.
    http::Client plain = built.value();
    return ProviderHttp{RetryingClient(std::move(built.value()), options.retryFirstWait), std::move(plain)};
}

Result<http::url::Url> ParseBaseAddress(std::string_view text)
{
    return http::url::Url::Parse(text);
}

std::string WithQuery(const http::url::Url& url, const http::url::FormPairs& pairs)
{
    std::string href = url.Href();
    // The fragment goes first, as pairs appended after it would not belong to the query.
    const size_t hash = href.find('#');
    if (hash != std::string::npos)
        href.resize(hash);
    if (pairs.empty())
        return href;
    const bool bHasQuery = url.Query().has_value() && !url.Query()->empty();
    // A bare trailing '?' is removed so that the next step does not double it; an address ending
    // in "?x=1" gets '&' instead.
    if (!bHasQuery && !href.empty() && href.back() == '?')
        href.pop_back();
    href += bHasQuery ? '&' : '?';
    href += http::url::SerializeForm(pairs);
    return href;
}

Error DecodeError(std::string_view url, const Error& cause)
{
    http::detail::CFailure failure;
    failure.stage = http::detail::FailureStage::Decode;
    failure.url = http::RedactUrl(url);
    // Made only for its text and kind, which are then put on top of `cause` in a new error.
    Error error = http::detail::MakeClientError(failure);
    return Error(error.links().front().text, cause, error.links().front().kind);
}

Error BodyReadError(const Error& error)
{
    return http::result::RequestError::From(error);
}

} // namespace api::providers

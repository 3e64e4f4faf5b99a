#pragma once
// Helpers of the HTTP client tests: clients for the loopback mocks and a blocking send.

#include "services/http/client.h"
#include "services/http/detail/engine.h"
#include "services/http/error_handler.h"
#include "services/runtime/runtime.h"

#include <string>

namespace api::http::testing {

/// A client that trusts the test CA (when given) and follows `policy`.
inline Client MakeClient(const std::string& trustFile = {}, RedirectPolicy policy = RedirectPolicy::Follow,
                         bool bHttpsOnly = false, ProxySettings proxy = {ProxyMode::None, {}, {}, {}})
{
    ClientBuilder builder = WithUserAgent(ClientBuilder());
    builder.Redirects(policy).HttpsOnly(bHttpsOnly).Proxy(std::move(proxy));
    builder.Settings().trustFile = trustFile;
    return std::move(builder.Build().value());
}

/// What a blocking call saw: the status and body, or the error text.
struct CCallOutcome {
    bool bOk = false;
    uint16_t nStatus = 0;
    std::string body;
    std::string error;
};

inline asio::awaitable<Result<CCallOutcome>> SendAndRead(const Client& client, Request request)
{
    CCallOutcome outcome;
    auto sent = co_await client.Send(std::move(request));
    if (!sent.has_value()) {
        outcome.error = result::RequestError::From(sent.error()).to_string();
        co_return outcome;
    }
    outcome.nStatus = sent.value().Status();
    auto body = co_await sent.value().Bytes();
    if (!body.has_value()) {
        outcome.error = result::RequestError::From(body.error()).to_string();
        co_return outcome;
    }
    outcome.bOk = true;
    outcome.body = std::move(body.value());
    co_return outcome;
}

/// Sends and reads the whole answer as a blocking call.
inline CCallOutcome Call(const Client& client, Request request)
{
    return runtime::BlockOn(SendAndRead(client, std::move(request)))->value();
}

inline CCallOutcome Get(const Client& client, const std::string& url)
{
    Request request;
    request.url = url;
    return Call(client, std::move(request));
}

} // namespace api::http::testing

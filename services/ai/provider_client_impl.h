/*
 * Sends a request and reads its answer for either kind of client. SendChecked turns sending
 * failures and refused statuses into errors, and ReadBody decodes the body of the response it let
 * through; the HttpOf overloads let one template reach the underlying client, which the redaction
 * of status errors needs.
 */
#pragma once
// The templates of provider_client.h: sending with the status check, and reading bodies.

#include "services/http/error_handler.h"
#include "services/http/redact.h"
#include "services/http/result.h"

namespace api::providers {

inline const http::Client& HttpOf(const http::Client& client) noexcept
{
    return client;
}

inline const http::Client& HttpOf(const RetryingClient& client) noexcept
{
    return client.Inner();
}

// `client` is held by reference, so it must outlive the awaited call. Given a RetryingClient, the
// status check sees only the answer left after the retries.
template <class TClient>
asio::awaitable<Result<http::Response>> SendChecked(const TClient& client, http::Request request)
{
    Result<http::Response> sent = co_await client.Send(std::move(request));
    if (!sent.has_value())
        co_return http::result::RequestError::From(sent.error());
    Result<http::Response> checked = co_await http::error_handler::CheckResponse(std::move(sent.value()));
    if (!checked.has_value())
        co_return http::RedactCredentials(checked.error(), HttpOf(client));
    co_return std::move(checked);
}

// `response` is a reference too and must stay alive until the await ends.
template <class T>
asio::awaitable<Result<T>> ReadBody(http::Response& response)
{
    Result<std::string> body = co_await response.Bytes();
    if (!body.has_value())
        co_return BodyReadError(body.error());
    Result<T> read = ai::ReadJson<T>(body.value());
    if (!read.has_value())
        co_return DecodeError(response.Url(), read.error());
    co_return std::move(read.value());
}

} // namespace api::providers

#pragma once
// The status checks of HTTP answers: CheckResponse (whole error body) and SendAndCheck
// (send through a client or a layer over it, error body cut to 500 characters).

#include "services/ffi/result.h"
#include "services/http/client.h"
#include "services/http/redact.h"
#include "services/http/result.h"

#include <asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace api::http::error_handler {

/// Characters (Unicode scalar values) of an error body kept by SendAndCheck.
inline constexpr size_t TruncatedBodyChars = 500;

/// The first 500 characters of `text`; never splits a multi-byte character.
std::string TruncatedBody(std::string_view text);

/// A 2xx answer passes unchanged; any other becomes a ResponseStatusError with the whole
/// body (capped at MaxBodyBytes; a body that cannot be read is empty).
asio::awaitable<Result<Response>> CheckResponse(Response response);

/// Sends through `client` (anything with Send(Request) giving Result<Response>): a send
/// failure becomes a RequestError; a status below 400 or from 600 on passes; 400 to 599
/// becomes a ResponseStatusError with the body cut by TruncatedBody ("failed to read body"
/// when it cannot be read).
template <class TClient>
asio::awaitable<Result<Response>> SendAndCheck(const TClient& client, Request request)
{
    Result<Response> sent = co_await client.Send(std::move(request));
    if (!sent.has_value())
        co_return result::RequestError::From(sent.error());
    Response& response = sent.value();
    const uint16_t status = response.Status();
    if (status < 400 || status >= 600)
        co_return std::move(response);
    result::ResponseStatusError error;
    error.status = status;
    error.url = RedactUrl(response.Url());
    Result<std::string> body = co_await response.Text();
    error.body = body.has_value() ? TruncatedBody(body.value()) : std::string("failed to read body");
    co_return error.ToError();
}

} // namespace api::http::error_handler

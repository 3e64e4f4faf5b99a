#pragma once
// The two error types of the library's own HTTP code: RequestError (the request was not
// carried out) and ResponseStatusError (the server answered with an error status).

#include "services/ffi/error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace api::http::result {

/// The standard reason phrase of an HTTP status ("Not Found"), or empty for a code without one.
std::string_view ReasonPhrase(uint16_t status) noexcept;

/// "404 Not Found"; a code without a standard phrase gives "599 <unknown status code>".
std::string StatusText(uint16_t status);

/// Wraps an error of the HTTP client or of a layer above it (retries). A client error
/// (kind tags of services/http/kinds.h) reads "<description>: <client text>" with the
/// client's causes; any other error reads "request failed: <its text>" with its causes.
/// The outermost link carries KindRequestError.
struct RequestError {
    static Error From(const Error& inner);
};

/// "HTTP status error (<status>) for url (<url>)", a line break, "Response: <body>".
struct ResponseStatusError {
    uint16_t status = 0;
    std::string url;
    std::string body;

    std::string Text() const;
    /// The error value: one link tagged KindStatusError, no cause.
    Error ToError() const;
};

} // namespace api::http::result

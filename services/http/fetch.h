#pragma once
// The general HTTP request of the chat page: one request on a client made for it alone, no
// redirects followed, the answer's status, headers and body decoded to UTF-8 text.

#include "services/ffi/http_records.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string_view>

namespace api::http::fetch {

inline constexpr std::chrono::milliseconds ConnectLimit{5000};
inline constexpr std::chrono::milliseconds TotalLimit{30000};

/// The body of the blocking call. `totalLimit` covers connecting, sending, waiting and reading
/// the body (30 s; tests shorten it). Failures are the HTTP client's own errors, URLs redacted;
/// an error status is a response, not a failure.
asio::awaitable<Result<FetchResponse>> FetchAsync(FetchRequest request,
                                                  std::chrono::milliseconds totalLimit = TotalLimit);

/// FetchAsync as a blocking call on the shared runtime.
std::unique_ptr<ResultFetchResponse> Fetch(FetchRequest request);

/// True for a non-empty HTTP token ("GET", "M-SEARCH"); case matters to the caller only.
bool IsToken(std::string_view text) noexcept;

/// `bytes` as UTF-8, read by `charset` (a name ICU knows; empty or unknown: UTF-8), with
/// U+FFFD in place of invalid sequences.
std::string DecodeCharset(std::string bytes, std::string_view charset);

} // namespace api::http::fetch

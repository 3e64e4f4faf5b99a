#pragma once
// The streamable-HTTP transport: every message a POST to the endpoint, answers as JSON or
// as an event stream (resumed with GET and Last-Event-ID when it breaks after an event id),
// the server's session id kept and sent, the session deleted at close. An answer 401 with
// WWW-Authenticate becomes the authorization-required error.

#include "services/ffi/result.h"
#include "services/http/client.h"
#include "services/mcp/client.h"

#include <asio/awaitable.hpp>

#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace api::mcp::transport::http {

/// The wait before a broken event stream is resumed: the server's "retry" time, 1 second
/// without one, never more than 30 seconds (a server cannot park a request for years).
inline constexpr uint64_t DefaultResumeDelayMs = 1000;
inline constexpr uint64_t MaxResumeDelayMs = 30000;
uint64_t ResumeDelayMs(std::optional<uint64_t> retryMs) noexcept;

/// Waits `ms` milliseconds before a resumption, ending early when cancelled: closing the
/// transport cancels it. Empty: a timer on the runtime. Tests put a sleeper of their own here.
using ResumeSleeper = std::function<asio::awaitable<void>(uint64_t ms)>;

/// The wait before a resumption: `sleeper(ms)` raced against `closed`, the loser cancelled.
/// True when the transport's closing ended it, false when the time ran out.
asio::awaitable<bool> WaitToResume(const ResumeSleeper& sleeper, uint64_t ms, CSignal& closed);

/// What a server that requires sign-in said: its WWW-Authenticate value and its URL.
struct CAuthChallenge {
    std::string wwwAuthenticate;
    std::string serverUrl;
};

/// The authorization-required error (kind api::http::KindAuthRequired) carrying the challenge.
Error AuthRequiredError(const CAuthChallenge& challenge);
/// The challenge of the first authorization-required error in the chain.
std::optional<CAuthChallenge> FindAuthChallenge(const Error& error);

/// Opens the session and performs the handshake (10 seconds at most); gives the running
/// client and the peer information as JSON.
asio::awaitable<Result<std::pair<std::shared_ptr<CMcpClient>, std::string>>>
ConnectHttp(std::string url, api::http::HeaderList headers, ResumeSleeper sleeper = {});

} // namespace api::mcp::transport::http

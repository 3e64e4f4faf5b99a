#pragma once
// The loopback side of OAuth sign-in: the search for a free callback port, the listener that
// receives the browser's redirect, the reading of its request line and the page it answers with.

#include "services/ffi/oauth_records.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace api::auth::oauth {

inline constexpr uint16_t FirstCallbackPort = 63636;
inline constexpr uint16_t LastCallbackPort = 65535;
/// Longest request line read, its line feed included; a longer one gets a 414 page.
inline constexpr size_t MaxRequestLineBytes = 8192;
/// Connections served at once. A further one takes the place of the oldest that has sent
/// nothing for a while, else of the oldest that sent part of a line, else of the oldest that
/// has just come; one that has sent its whole request line (read or waiting in its socket)
/// keeps its slot. A new connection waits in the listen queue only while every slot holds a
/// whole line.
inline constexpr size_t MaxCallbackConnections = 16;

inline constexpr std::string_view ErrNoPort = "No available port for OAuth callback";
inline constexpr std::string_view ErrWaitTimeout = "Timed out waiting for OAuth callback";
inline constexpr std::string_view ErrInvalidLine = "Invalid HTTP request line: ";
inline constexpr std::string_view ErrAuthorization = "OAuth authorization error: ";
inline constexpr std::string_view ErrNoCode = "No authorization code in callback";
/// Shown on the page of a redirect whose state is missing or not the expected one.
inline constexpr std::string_view ErrStateMismatch = "OAuth state does not match the sign-in request";
/// Shown on the page of a request line longer than MaxRequestLineBytes.
inline constexpr std::string_view ErrLineTooLong = "Request line too long";
/// The listening call was given no state to wait for.
inline constexpr std::string_view ErrNoState = "OAuth callback listener needs the sign-in state";
/// The listening call was given port 0, which would listen on a port the system picks and no
/// redirect names.
inline constexpr std::string_view ErrPortZero = "OAuth callback listener needs the port of the redirect address, not 0";

/// The texts of the result page in one language.
struct OauthResponseLocalization {
    std::string_view title;
    std::string_view body;
    std::string_view error_title;
};

struct LanguageLocalization {
    OauthResponseLocalization oauth_response;
};

/// The built-in texts of a language: Traditional Chinese, Simplified Chinese, Japanese, and
/// English for every other value.
const LanguageLocalization& LocalizationFor(LangID lang) noexcept;

/// True when the error says the address is already in use (or is Windows' access-denied
/// code 10013, which a taken port gives there).
bool IsPortConflict(const std::error_code& error) noexcept;

/// Reads a request line (as read, line end included): the "code" and "state" of its query, or
/// the error "Invalid HTTP request line: <line>", "OAuth authorization error: <error> — <description>"
/// or "No authorization code in callback". A repeated field's last value wins.
Result<OauthCallbackResult> ParseCallback(std::string_view line);

/// The "state" query field of a request line; nothing when the line has fewer than two pieces
/// or its query no such field.
std::optional<std::string> CallbackState(std::string_view line);

/// The whole HTTP answer to a redirect: 200 with the language's title and body for a callback
/// record, 400 with its error title and the escaped error text (without causes) for an error.
std::string OauthResponseBody(const Result<OauthCallbackResult>& outcome, LangID lang);
/// An error answer with another status line ("HTTP/1.1 414 URI Too Long") and message.
std::string OauthErrorAnswer(std::string_view statusLine, std::string_view message, LangID lang);

/// The first port from 63636 to 65535 where 127.0.0.1 can be listened on; the trial listener
/// is closed at once. Fails with the system's text for an error other than a taken port.
Result<uint16_t> FindCallbackPort();

/// The limits of a listening call; tests shorten them.
struct CListenLimits {
    std::chrono::milliseconds wait{std::chrono::seconds(1800)};  ///< until a matching redirect
    std::chrono::milliseconds read{std::chrono::seconds(60)};    ///< per connection, from its accept
    std::chrono::milliseconds firstByte{std::chrono::seconds(3)}; ///< until a connection's first byte
    /// A connection silent for less than this since its accept is closed to make room only
    /// when every other open connection has sent its whole line.
    std::chrono::milliseconds silentGrace{std::chrono::seconds(1)};
};

/// Opens `acceptor` for IPv4 on a socket that no child process inherits.
void OpenListener(asio::ip::tcp::acceptor& acceptor, std::error_code& error);

/// Listens on 127.0.0.1:`port` until a request whose "state" equals `expectedState` arrives
/// (compared in constant time), answers it with its page and gives its outcome: the callback
/// record, or its "error" or missing code as an error. Every other request gets a 400 (or 414)
/// page and is ignored; up to 16 connections are served side by side and a connection without
/// a first byte within `limits.firstByte` or a complete line within `limits.read` is closed
/// unanswered. Fails with ErrNoState when `expectedState` is empty and ErrPortZero for port 0. Ends with "Timed out waiting for
/// OAuth callback" after `limits.wait`, or with the system's text when the port cannot be
/// opened, a connection cannot be accepted or the matching answer cannot be written.
asio::awaitable<Result<OauthCallbackResult>> OauthListenCallbackAsync(uint16_t port, LangID lang,
                                                                      std::string expectedState,
                                                                      CListenLimits limits = {});

/// FindCallbackPort as a blocking call on the shared runtime.
std::unique_ptr<ResultU16> OauthGetCallbackPort();
/// OauthListenCallbackAsync with the real limits as a blocking call on the shared runtime.
std::unique_ptr<ResultOauthCallbackResult> OauthListenCallback(uint16_t port, LangID lang,
                                                               std::string expectedState);

} // namespace api::auth::oauth

#pragma once
// The guard of every bridge entry: nothing the service library throws may unwind into the
// application, so an escaping exception stops the process with a line naming the entry.
//
// Every bridge entry forwards to one service call inside `GuardEntry`; an entry that blocks
// uses `GuardBlockingEntry`, which first refuses a thread inside the runtime (a runtime thread,
// or a callback of the library such as `chunk_callback_`) with the line "bridge function
// <entry> stopped: ...". `tests/services/ffi/bridge/surface_test.cpp` pins the type of every
// entry. Bridge constructors take their client settings from `providers::BridgeClientOptions`
// and `providers::openai::BridgeOptions`, which only tests change (their CA, shorter waits). A
// text built from a server's answer never shows the caller's credential: the OpenAI-compatible
// client redacts its key (`RedactSecret`), the provider clients and the MCP client's HTTP
// transport the values of their credential headers (`http::RedactCredentials`). Diagnostic
// prints of records never show secrets: keys, passwords, codes, verifiers, refresh tokens and
// the values of headers outside a short harmless list (`IsHarmlessHeaderName`) print as
// "<redacted>"; URLs print through `RedactUrl`.

#include <exception>
#include <utility>

namespace api {

namespace detail {
/// Writes "bridge function <entry> stopped: <what>" (what: the exception's text, or
/// "unknown exception") as one line to standard error, then aborts.
[[noreturn]] void StopEntry(const char* entry, const std::exception* error) noexcept;
} // namespace detail

/// Runs body() and returns its result. Any exception escaping the body, std::bad_alloc
/// included, stops the process through detail::StopEntry; the caller never sees one.
template <class TBody>
decltype(auto) GuardEntry(const char* entry, TBody&& body) noexcept
{
    try {
        return std::forward<TBody>(body)();
    } catch (const std::exception& e) {
        detail::StopEntry(entry, &e);
    } catch (...) {
        detail::StopEntry(entry, nullptr);
    }
}

} // namespace api

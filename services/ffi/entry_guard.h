#pragma once
// The guard of every bridge entry: nothing the service library throws may unwind into the
// application, so an escaping exception stops the process with a line naming the entry.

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

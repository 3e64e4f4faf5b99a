#pragma once
// GuardBlockingEntry: the guard of a bridge entry that waits on the shared runtime. Called where
// waiting could never end (a runtime thread, or inside a callback the library makes during a
// blocking call), it stops the process with a line naming the entry instead of waiting.

#include "services/ffi/entry_guard.h"
#include "services/runtime/runtime.h"

#include <utility>

namespace api {

namespace detail {
/// Writes "bridge function <entry> stopped: called on a thread of the service runtime or
/// inside one of its callbacks" as one line to standard error, then aborts.
[[noreturn]] void StopBlockingInsideRuntime(const char* entry) noexcept;
} // namespace detail

/// GuardEntry for an entry that blocks: refuses a calling thread that is inside the runtime
/// before anything of the call has run.
template <class TBody>
decltype(auto) GuardBlockingEntry(const char* entry, TBody&& body) noexcept
{
    if (http::runtime::InsideRuntime())
        detail::StopBlockingInsideRuntime(entry);
    return GuardEntry(entry, std::forward<TBody>(body));
}

} // namespace api

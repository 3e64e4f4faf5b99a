#include "services/runtime/blocking_entry.h"

#include <cstdio>
#include <cstdlib>

namespace api::detail {

void StopBlockingInsideRuntime(const char* entry) noexcept
{
    std::fputs("bridge function ", stderr);
    std::fputs(entry, stderr);
    std::fputs(" stopped: called on a thread of the service runtime or inside one of its callbacks\n", stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace api::detail

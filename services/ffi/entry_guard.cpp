#include "services/ffi/entry_guard.h"

#include <cstdio>
#include <cstdlib>

namespace api::detail {

void StopEntry(const char* entry, const std::exception* error) noexcept
{
    // Plain stdio only: the process may be out of memory here.
    std::fputs("bridge function ", stderr);
    std::fputs(entry, stderr);
    std::fputs(" stopped: ", stderr);
    std::fputs(error ? error->what() : "unknown exception", stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace api::detail

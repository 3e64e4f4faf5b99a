#include "services/ffi/result.h"

#include <cstdio>
#include <cstdlib>

namespace api::detail {
namespace {

[[noreturn]] void StopWithLine(const char* line) noexcept
{
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace

void StopValueOnError(const Error& error) noexcept
{
    // Building the diagnostic text may itself run out of memory; the fixed words go out
    // first so the line still says what happened.
    std::fputs("called value() on an error: ", stderr);
    try {
        StopWithLine(error.debug_string().c_str());
    } catch (...) {
        StopWithLine("(the error could not be printed)");
    }
}

void StopErrorOnValue() noexcept
{
    StopWithLine("called `Result::err_to_string()` on an `Ok` value");
}

} // namespace api::detail

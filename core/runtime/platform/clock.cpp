/*
 * Reads the monotonic clock and gives its seconds and nanoseconds as milliseconds.
 */
#include "core/runtime/platform/clock.h"

#include <time.h>

int64_t ov::SteadyMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

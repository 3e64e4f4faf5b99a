#pragma once
// The steady clock of the core in milliseconds: for progress intervals and estimates,
// never for the time of day.

#include <cstdint>

namespace ov {

/// Milliseconds of the monotonic clock (an arbitrary start, never goes back).
int64_t SteadyMilliseconds();

}  // namespace ov

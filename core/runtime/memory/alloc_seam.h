#pragma once
// A seam for tests of out-of-memory answers: aligned allocations that do not raise
// (`ov::AlignedAllocNoThrow`, the growth of scratch buffers that getters make without
// raising) of a size in [from, below) fail as if memory ran out. From zero, in use, fails
// none.

#include <atomic>
#include <cstdint>

namespace ov {

extern std::atomic<std::uint64_t> g_nAlignedAllocFailFromForTest;
extern std::atomic<std::uint64_t> g_nAlignedAllocFailBelowForTest;

}  // namespace ov

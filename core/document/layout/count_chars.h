#pragma once
// Counting the characters of line ranges: the shared and per-slot records of a count, and
// the measures of one line record without loading it. The loops are one template family
// (count_chars_impl.h) instantiated per storage in count_chars_mem.cpp, count_chars_wide.cpp
// and count_chars_byte.cpp, each of which holds the dispatcher that picks its instance.

#include "core/document/doc_parallel.h"

#include <atomic>
#include <cstdint>

/// The record all slots of one count share.
struct CCountNumOfCharsData : CParallelData {
    /// Units of the quote prefix added per counted line (with bAddPrefix).
    int64_t nPrefixLen = 0;
    /// The calling operation, for diagnostics.
    const char* strLabel = "";
    /// Line ends: 0 each line's own, 1 one per line end, 2 two per line end, other none.
    uint8_t nCrLfMode = 0;
    /// Line ends are counted per line here (set) or by the caller (clear).
    uint8_t bExactCrLf = 0;
    uint8_t bCodePoints = 0;
    uint8_t bSkipHidden = 0;
    uint8_t bAddPrefix = 0;
    /// With a limit: what the slots counted so far, added at the end of each of their
    /// blocks, so that every slot stops once the run's count reaches the limit.
    std::atomic<int64_t> nLimitCounted{0};
};

/// The Stop the character counts and selection lengths of the calling thread end at (null:
/// none, the default): a count that finds it set, before it starts, at a block it claims, at
/// a progress step of its wait or when it ended, gives 0x80004004 and no count. Set for the
/// length of long work only (the status bar's count of a large selection); the thread's own.
void SetCharCountStop(const std::atomic<bool>* stop);
const std::atomic<bool>* CharCountStop();

/// One slot of a count: its read context (made when line ends are counted here, the only
/// case in which lines are read from files) and its count.
struct CCountNumOfCharsUniqueData : CParallelSlot {
    CCountNumOfCharsUniqueData() = default;
    ~CCountNumOfCharsUniqueData();
    CCountNumOfCharsUniqueData(const CCountNumOfCharsUniqueData&) = delete;
    CCountNumOfCharsUniqueData& operator=(const CCountNumOfCharsUniqueData&) = delete;
    /// Raises out of memory when the read context cannot be made.
    ov::HRESULT Initialize(CDocCore* doc, CCountNumOfCharsData* data);
};

/// Bytes of a line read in place that one slice may hold (the largest mapping of a range).
inline constexpr uint64_t CountSliceBytes = 0x4000000;

namespace ov {
/// True for the code pages counted by the single-byte rule.
bool IsSingleByteCountPage(uint32_t codePage);
/// Seam for tests: the most bytes one slice of a long line may hold (0 restores the default).
void SetCountSliceBytesForTest(uint64_t bytes);
uint64_t CountSliceBytesLimit();
}  // namespace ov

#pragma once
// The loops that move whole line records of a sort: the gather of records in a new order
// and its inverse, the write-back over a range or over the lines of a multi-selection, the
// in-place reverse loops, the split CR/LF scan and the modified marks. Records move with
// their text reference, line end, bookmark and flags; text never moves.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>

#include <cstdint>
#include <vector>

struct CSel;
class CDocCore;

/// Thresholds of the record loops (tests lower them to compare parallel with serial runs).
struct CSortLoopTuning {
    /// Iterations from which a loop goes parallel (when threads allow).
    int64_t nParallelFrom = 0x40000;
    /// Most threads of a parallel loop; 0: the thread setting (below 2 runs serially).
    int32_t nThreads = 0;
    /// Lines of one block of the split CR/LF scan.
    int64_t nCrLfBlock = int64_t(1) << 20;
    /// Bytes from which one record copy goes through the parallel copy.
    uint64_t cbParallelCopy = 0x40000;
};

/// The items of a sort: lines first ... first + count - 1, or, when lines is given, the
/// lines lines[0 ... count - 1] (ascending, one per item: the lines of a multi-selection
/// from the top down).
struct CSortItems {
    int64_t first = 0;
    int64_t count = 0;
    const int64_t* lines = nullptr;
    int64_t Line(int64_t k) const { return lines ? lines[k] : first + k; }
};

/// buffer[k] = record of item order[k], for k in [0, items.count). buffer holds
/// items.count records of the array's record size.
template <class TIdx>
void SortDocGather(const CStrLineArray& array, char* buffer, const CSortItems& items, const TIdx* order,
                   const CSortLoopTuning& tuning = {});
/// The inverse: buffer[order[k]] = record of item k.
template <class TIdx>
void SortDocScatter(const CStrLineArray& array, char* buffer, const CSortItems& items, const TIdx* order,
                    const CSortLoopTuning& tuning = {});
/// Writes buffer record k over item k (over a range through `CopyLineRecordsRange`).
void SortDocWriteBack(CStrLineArray& array, const char* buffer, const CSortItems& items,
                      const CSortLoopTuning& tuning = {});
/// Copies last - first records of the array's size from buffer into lines [first, last),
/// one copy per chunk piece (large pieces through the parallel copy).
void CopyLineRecordsRange(CStrLineArray& array, int64_t first, int64_t last, const char* buffer,
                          const CSortLoopTuning& tuning = {});
/// Reverses the records of lines [first, last) in place.
void SortDocReverseT(CStrLineArray& array, int64_t first, int64_t last, const CSortLoopTuning& tuning = {});
/// Reverses the records of the items' lines in place (item k with item count - 1 - k).
void SortDocReverseItems(CStrLineArray& array, const CSortItems& items, const CSortLoopTuning& tuning = {});

/// Shuffles the records of lines [first, end) in place with the random order of seed.
void SortShuffleRecords(CStrLineArray& array, int64_t first, int64_t end, uint32_t seed);
/// Undoes `SortShuffleRecords` of the same range and seed (the draws made again, the swaps
/// done backwards). Raises out of memory when the draws cannot be kept.
void SortUnshuffleRecords(CStrLineArray& array, int64_t first, int64_t end, uint32_t seed);

/// The split CR/LF scan over lines S ... E (inclusive; E below the last line): the lines j
/// of kind CR followed by an empty line of kind LF, block by block, each block's list
/// ascending.
std::vector<std::vector<int64_t>> ScanSplitCrLf(CDocCore& doc, int64_t first, int64_t last,
                                                const CSortLoopTuning& tuning = {});

/// Makes sure the object holds a private heap: true at once when it has one, else whether
/// one could be made (the process-wide heap limit may refuse it).
template <class T, uint32_t TFlags, unsigned long TUnused>
bool EnsurePrivateHeap(CPrivateHeap<T, TFlags, TUnused>& heap)
{
    if (heap.m_hHeap)
        return true;
    heap.Create();
    return heap.m_hHeap != nullptr;
}

/// Runs body(first, last) over [0, n) in blocks, in parallel from tuning.nParallelFrom
/// iterations.
template <class TBody>
void SortForBlocks(int64_t n, int64_t block, const CSortLoopTuning& tuning, TBody&& body)
{
    const int threads = tuning.nThreads > 0 ? tuning.nThreads : g_nMaxThread;
    if (n <= 0)
        return;
    if (n < tuning.nParallelFrom || threads < 2 || block <= 0 || block >= n) {
        body(int64_t(0), n);
        return;
    }
    const int64_t blocks = (n + block - 1) / block;
    ParallelSortDetail::ParallelForThread(
        blocks, int64_t(1), [&](int64_t b, int) { body(b * block, std::min(n, b * block + block)); },
        std::min(threads, 1024));
}

/// The claim size of the record loops: about sixteen claims per thread.
inline int64_t SortLoopBlock(int64_t n, const CSortLoopTuning& tuning)
{
    const int threads = std::clamp(tuning.nThreads > 0 ? tuning.nThreads : ParallelSortDetail::TeamThreads(), 1, 1024);
    return std::max<int64_t>(n / (16 * int64_t(threads)), 1);
}

extern template void SortDocGather<uint32_t>(const CStrLineArray&, char*, const CSortItems&, const uint32_t*,
                                             const CSortLoopTuning&);
extern template void SortDocGather<int64_t>(const CStrLineArray&, char*, const CSortItems&, const int64_t*,
                                            const CSortLoopTuning&);
extern template void SortDocScatter<uint32_t>(const CStrLineArray&, char*, const CSortItems&, const uint32_t*,
                                              const CSortLoopTuning&);
extern template void SortDocScatter<int64_t>(const CStrLineArray&, char*, const CSortItems&, const int64_t*,
                                             const CSortLoopTuning&);

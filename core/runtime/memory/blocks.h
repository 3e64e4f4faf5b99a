#pragma once
// Aligned memory blocks (system heap below 1 MiB, page mappings from 1 MiB), page blocks
// and large buffers. Mapped blocks are recorded in the region registry, so that a bare
// pointer can be freed from any thread.
//
// A serial write of 16 MiB or more into fresh memory the core owns (an arena block, a history
// text or reservation) first faults that memory in on the parallel loop (`ov::PrefaultPages`);
// first-touch faults would otherwise dominate it. Parallel paths run on one thread when
// `g_nMaxThread` is below 2 and give the one-thread result.

#include <cstddef>
#include <cstdint>

namespace ov {

/// Blocks from this size on are page mappings, below it from the system heap.
inline constexpr std::uint64_t MappedBlockBytes = 0x100000;

/// A block of n bytes aligned to alignment (below 9 becomes 8); never null: raises out of
/// memory (`ov::RaiseNoMemory`) on failure. Free with `ov::AlignedFree`.
void* AlignedAlloc(std::uint64_t n, std::uint64_t alignment);
/// As `ov::AlignedAlloc`, but null on failure.
void* AlignedAllocNoThrow(std::uint64_t n, std::uint64_t alignment);
/// Frees a block of either; null is allowed. Any thread.
void AlignedFree(void* p);

/// n bytes of zero-filled read/write pages, or null (last error set). From 2 MiB on the
/// mapping asks for transparent huge pages.
void* AllocPages(std::uint64_t n);
/// As `ov::AllocPages`, without the huge-page request: for memory that many threads fill at
/// once as they read (line records, text heaps). Where the system grants huge pages only on
/// request, a request makes every first touch wait while the kernel compacts memory into a
/// huge page, and on a machine whose memory is full of cache that wait is most of the fill.
void* AllocFillPages(std::uint64_t n);
/// Frees pages of `ov::AllocPages`; a pointer without a record is ignored.
void FreePages(void* p);
/// As `ov::AllocPages`, but raises out of memory instead of returning null.
void* AllocLargeBuf(std::uint64_t n);
/// Frees a large buffer; null is allowed.
void FreeLargeBuf(void* p);

/// Regions from this size on are faulted in by `ov::PrefaultPages`; smaller ones are left alone.
inline constexpr std::uint64_t PrefaultLeastBytes = 0x1000000;
/// Makes the pages of [p, p + n), which the caller owns and is about to write, present and
/// writable, spread over the parallel loop: the first-touch faults (and the kernel's page
/// clearing) of a following serial write then run on several threads at once. Contents do
/// not change. A hint: below `PrefaultLeastBytes`, with one thread (host or hardware) or
/// without kernel support nothing happens.
void PrefaultPages(void* p, std::uint64_t n);
/// `PrefaultPages` without its size and thread thresholds: the pages of [p, p + n) are made
/// present in pieces of one huge page (one page table) each, spread over the parallel loop,
/// so no two members fault pages in under the same page-table lock. A hint, as `PopulatePages`.
void PopulatePagesInPieces(void* p, std::uint64_t n);
/// The pieces of one huge page (one page table) each that `ov::PopulatePagesInPieces` makes
/// present, for a caller that runs them on a parallel loop of its own beside other work.
struct CPagePieces {
    std::uint64_t m_nFirst = 0;
    std::uint64_t m_nEnd = 0;
    std::uint64_t m_nBase = 0;
    /// 0 for a null or empty range and without kernel support.
    std::int64_t m_nCount = 0;

    /// Each run in this many equal slices of its huge page, in page order: a caller that
    /// makes a run present slice by slice lets writers follow right behind.
    static constexpr int Slices = 8;

    /// Makes the pages of piece k (0 <= k < m_nCount) present, as `ov::PopulatePages`.
    void Populate(std::int64_t k) const;
    /// Makes the pages of slice `slice` (0 <= slice < Slices) of run k present: the slice's
    /// share of the range, nothing where the range does not reach into it.
    void PopulateSlice(std::int64_t k, int slice) const;
    /// The index k of the huge-page run holding the byte at p, for p inside the range the
    /// runs cover; a byte below the range gives 0 and one past it the last run. -1 when
    /// there is no run.
    std::int64_t IndexOf(const void* p) const;
    /// The slice holding the byte at p as k * Slices + slice, clamped as `IndexOf`; -1 when
    /// there is no run.
    std::int64_t SliceIndexOf(const void* p) const;
};
/// The pieces of the whole pages around [p, p + n).
CPagePieces PagePiecesOf(void* p, std::uint64_t n);
/// Makes the pages of [p, p + n) (whole pages around it, of the same mapping) present and
/// writable on the calling thread, in one call instead of a fault at each page's first write
/// (a worker that is about to fill them). Contents do not change, also where another thread
/// writes the same pages. A hint: without kernel support nothing happens.
void PopulatePages(void* p, std::uint64_t n);

}  // namespace ov

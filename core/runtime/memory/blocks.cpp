// Aligned blocks, page blocks and large buffers.

#include "core/runtime/memory/blocks.h"
#include "core/runtime/memory/alloc_seam.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/region_registry.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace ov {
namespace {

// Mappings from this size on ask for transparent huge pages.
constexpr std::uint64_t HugePageBytes = 0x200000;
// Pieces of a prefault handed to one loop member: a huge page each.
constexpr std::uint64_t PrefaultPieceBytes = 0x200000;
static_assert(PrefaultPieceBytes % (CPagePieces::Slices * 0x10000) == 0, "slices of whole pages up to 64 KiB");

std::uint64_t PageBytes()
{
    static const std::uint64_t bytes = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

void* MapPages(std::uint64_t n, bool hugePages)
{
    if (n == 0 || n > PTRDIFF_MAX) {
        errno = n == 0 ? EINVAL : ENOMEM;
        return nullptr;
    }
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (hugePages && n >= HugePageBytes) madvise(p, n, MADV_HUGEPAGE);  // a hint; refusal changes nothing
#endif
    // The registry's own entry may find no room: the pages go back and the caller hears
    // "no memory" as from mmap, rather than an exception out of a no-throw allocator.
    auto remember = [&] { posix::RememberRegion(p, n); };
    if (!CallCatchNoMemory(remember)) {
        munmap(p, n);
        errno = ENOMEM;
        return nullptr;
    }
    return p;
}

}  // namespace

std::atomic<std::uint64_t> g_nAlignedAllocFailFromForTest{0};
std::atomic<std::uint64_t> g_nAlignedAllocFailBelowForTest{0};

void* AlignedAllocNoThrow(std::uint64_t n, std::uint64_t alignment)
{
    if (const std::uint64_t from = g_nAlignedAllocFailFromForTest.load(std::memory_order_relaxed);
        from != 0 && n >= from && n < g_nAlignedAllocFailBelowForTest.load(std::memory_order_relaxed)) {
        errno = ENOMEM;
        return nullptr;
    }
    if (alignment < 9) alignment = 8;
    if (n < MappedBlockBytes || PageBytes() < alignment) {
        void* p = nullptr;
        int error = posix_memalign(&p, alignment, n < 1 ? 1 : n);
        if (error != 0) {
            errno = error;
            return nullptr;
        }
        return p;
    }
    return MapPages(n, true);
}

void* AlignedAlloc(std::uint64_t n, std::uint64_t alignment)
{
    void* p = AlignedAllocNoThrow(n, alignment);
    if (p == nullptr) RaiseNoMemory();
    return p;
}

void AlignedFree(void* p)
{
    if (p == nullptr) return;
    // A page-aligned block from posix_memalign has no record and goes to free.
    if (reinterpret_cast<std::uintptr_t>(p) % PageBytes() == 0) {
        if (std::uint64_t length = posix::ForgetRegion(p)) {
            munmap(p, length);
            return;
        }
    }
    std::free(p);
}

void* AllocPages(std::uint64_t n)
{
    return MapPages(n, true);
}

void* AllocFillPages(std::uint64_t n)
{
    return MapPages(n, false);
}

void FreePages(void* p)
{
    if (p == nullptr) return;
    if (std::uint64_t length = posix::ForgetRegion(p)) munmap(p, length);
}

void* AllocLargeBuf(std::uint64_t n)
{
    void* p = MapPages(n, true);
    if (p == nullptr) RaiseNoMemory();
    return p;
}

void FreeLargeBuf(void* p)
{
    FreePages(p);
}

#ifdef MADV_POPULATE_WRITE
namespace {

/// The whole pages around [p, p + n): the edge pages belong to the same mapping, and
/// populating them changes no byte.
std::pair<std::uint64_t, std::uint64_t> PagesAround(const void* p, std::uint64_t n)
{
    const std::uint64_t page = PageBytes();
    return {reinterpret_cast<std::uintptr_t>(p) / page * page,
            (reinterpret_cast<std::uintptr_t>(p) + n + page - 1) / page * page};
}

}  // namespace
#endif

void PrefaultPages(void* p, std::uint64_t n)
{
#ifdef MADV_POPULATE_WRITE
    if (p == nullptr || n < PrefaultLeastBytes || g_nMaxThread < 2 || ParallelSortDetail::TeamThreads() < 2) return;
#endif
    PopulatePagesInPieces(p, n);
}

CPagePieces PagePiecesOf(void* p, std::uint64_t n)
{
    CPagePieces pieces;
#ifdef MADV_POPULATE_WRITE
    if (p == nullptr || n == 0)
        return pieces;
    const auto [first, end] = PagesAround(p, n);
    // Pieces end on huge-page boundaries, so no huge page is shared by two members.
    pieces.m_nFirst = first;
    pieces.m_nEnd = end;
    pieces.m_nBase = first / PrefaultPieceBytes * PrefaultPieceBytes;
    pieces.m_nCount = static_cast<std::int64_t>((end - pieces.m_nBase + PrefaultPieceBytes - 1) / PrefaultPieceBytes);
#else
    (void)p;
    (void)n;
#endif
    return pieces;
}

void CPagePieces::Populate(std::int64_t k) const
{
    const std::uint64_t from = std::max(m_nFirst, m_nBase + static_cast<std::uint64_t>(k) * PrefaultPieceBytes);
    const std::uint64_t to = std::min(m_nEnd, m_nBase + static_cast<std::uint64_t>(k + 1) * PrefaultPieceBytes);
    if (from < to)
        PopulatePages(reinterpret_cast<void*>(from), to - from);
}

void CPagePieces::PopulateSlice(std::int64_t k, int slice) const
{
    constexpr std::uint64_t sliceBytes = PrefaultPieceBytes / Slices;
    const std::uint64_t start = m_nBase + static_cast<std::uint64_t>(k) * PrefaultPieceBytes + static_cast<std::uint64_t>(slice) * sliceBytes;
    const std::uint64_t from = std::max(m_nFirst, start), to = std::min(m_nEnd, start + sliceBytes);
    if (from < to)
        PopulatePages(reinterpret_cast<void*>(from), to - from);
}

std::int64_t CPagePieces::SliceIndexOf(const void* p) const
{
    if (m_nCount <= 0)
        return -1;
    constexpr std::uint64_t sliceBytes = PrefaultPieceBytes / Slices;
    const std::uint64_t at = std::clamp<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p), m_nFirst, m_nEnd - 1);
    return std::min(static_cast<std::int64_t>((at - m_nBase) / sliceBytes), m_nCount * Slices - 1);
}

std::int64_t CPagePieces::IndexOf(const void* p) const
{
    if (m_nCount <= 0)
        return -1;
    const std::uint64_t at = std::clamp<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p), m_nFirst, m_nEnd - 1);
    return std::min(static_cast<std::int64_t>((at - m_nBase) / PrefaultPieceBytes), m_nCount - 1);
}

void PopulatePagesInPieces(void* p, std::uint64_t n)
{
    const CPagePieces pieces = PagePiecesOf(p, n);
    ParallelSortDetail::ParallelFor<std::int64_t>(pieces.m_nCount, 1, [&pieces](std::int64_t k) { pieces.Populate(k); });
}

void PopulatePages(void* p, std::uint64_t n)
{
#ifdef MADV_POPULATE_WRITE
    const auto [first, end] = PagesAround(p, n);
    if (p != nullptr && first < end)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);  // a failure leaves the faults to the writer
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace ov

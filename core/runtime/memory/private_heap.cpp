// Private heaps: blocks with a 32-byte header on one of 32 striped lists.

#include "core/runtime/memory/private_heap.h"

#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/memory/private_heap_record.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/sanitizer_build.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if OV_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace ov::detail {
namespace {

constexpr uint32_t LiveBlockTag = 0x5048B10Cu;
// Largest size a block may have so that size + header + page rounding cannot overflow.
constexpr size_t MaxBlockBytes = SIZE_MAX / 2;

std::atomic<uint32_t> g_nNextStripe{0};
thread_local uint32_t t_nStripe = 0;
thread_local bool t_bHasStripe = false;

std::atomic<int64_t> g_nMappedBlocks{0};
std::atomic<int64_t> g_nLiveHeaps{0};
std::atomic<int64_t> g_nHeapRecordCap{-1};

uint32_t ThreadStripe()
{
    if (!t_bHasStripe) {
        t_nStripe = g_nNextStripe.fetch_add(1, std::memory_order_relaxed) % HeapStripeCount;
        t_bHasStripe = true;
    }
    return t_nStripe;
}

size_t PageBytes()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

size_t MappedBytes(size_t size)
{
    size_t total = std::max<size_t>(size, 1) + sizeof(CBlockHeader);
    size_t page = PageBytes();
    return (total + page - 1) / page * page;
}

/// Bit of CBlockHeader::nStripe (beside the stripe's index): a large block whose pages go to
/// the spare when it is freed (made by PrivateHeapAllocReusing).
constexpr uint32_t SpareOnFreeBit = 0x80000000u;
constexpr uint32_t StripeIndexMask = ~SpareOnFreeBit;

/// The pages of the last large block of PrivateHeapAllocReusing freed (its header's page
/// among them), of any heap, kept mapped for the next such block: the kernel may drop their
/// content under memory pressure (they read as zeros then) but does not until then, and
/// writing them again takes no fault. One spare at a time, of at most SpareMostBytes. Under
/// AddressSanitizer the spare's pages are poisoned while kept, so a stale read or free of the
/// freed block is reported rather than served old bytes.
struct CSpare {
    std::mutex lock;
    void* pMem = nullptr;
    size_t nBytes = 0;
};
CSpare g_spare;
constexpr size_t SpareMostBytes = size_t(64) << 20;
std::atomic<int64_t> g_nSpareReuses{0};

/// Marks [mem, mem + bytes) as not to be touched (AddressSanitizer builds only).
void PoisonSpare(void* mem, size_t bytes)
{
#if OV_ASAN
    ASAN_POISON_MEMORY_REGION(mem, bytes);
#else
    (void)mem;
    (void)bytes;
#endif
}

/// Undoes PoisonSpare for [mem, mem + bytes), before the pages are used or unmapped.
void UnpoisonSpare(void* mem, size_t bytes)
{
#if OV_ASAN
    ASAN_UNPOISON_MEMORY_REGION(mem, bytes);
#else
    (void)mem;
    (void)bytes;
#endif
}

/// Unmaps a spare's pages, poisoned or not.
void UnmapSpare(void* mem, size_t bytes)
{
    UnpoisonSpare(mem, bytes);
    munmap(mem, bytes);
}

/// The spare's pages for a block mapping bytes: taken when the spare holds as many or up to
/// twice as many (its tail unmapped), else null.
void* TakeSpare(size_t bytes)
{
    void* mem = nullptr;
    size_t held = 0;
    {
        const std::lock_guard<std::mutex> guard(g_spare.lock);
        if (g_spare.pMem && g_spare.nBytes >= bytes && g_spare.nBytes / 2 <= bytes) {
            mem = g_spare.pMem;
            held = g_spare.nBytes;
            g_spare.pMem = nullptr;
            g_spare.nBytes = 0;
        }
    }
    if (!mem)
        return nullptr;
    if (held > bytes)
        UnmapSpare(static_cast<char*>(mem) + bytes, held - bytes);
    UnpoisonSpare(mem, bytes);
    g_nSpareReuses.fetch_add(1, std::memory_order_relaxed);
    return mem;
}

/// Puts [mem, mem + bytes) in the spare's place (none when mem is null) and unmaps the
/// spare it held.
void ReplaceSpare(void* mem, size_t bytes)
{
    void* old = nullptr;
    size_t oldBytes = 0;
    {
        const std::lock_guard<std::mutex> guard(g_spare.lock);
        old = g_spare.pMem;
        oldBytes = g_spare.nBytes;
        g_spare.pMem = mem;
        g_spare.nBytes = bytes;
    }
    if (old)
        UnmapSpare(old, oldBytes);
}

/// Keeps the mapping [mem, mem + bytes) of a freed block as the spare, unmapping the one
/// it replaces.
void KeepAsSpare(void* mem, size_t bytes)
{
#ifdef MADV_FREE
    madvise(mem, bytes, MADV_FREE);
#endif
    PoisonSpare(mem, bytes);
    ReplaceSpare(mem, bytes);
}

// A block of n bytes without its list links, or null. With reusing, a large block may take
// the spare's pages (content unspecified) and gives them back to it when freed.
CBlockHeader* AllocBlockMemory(size_t n, bool reusing = false)
{
    if (n > MaxBlockBytes)
        return nullptr;
    void* mem;
    const bool large = IsLargeBlock(n);
    if (large) {
        mem = reusing ? TakeSpare(MappedBytes(n)) : nullptr;
        if (!mem)
            mem = mmap(nullptr, MappedBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem == MAP_FAILED && PrivateHeapSpareBytes() != 0) {
            // The spare (of another size) may be what the system lacks: give it back, try once more.
            DropPrivateHeapSpare();
            mem = mmap(nullptr, MappedBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        }
        if (mem == MAP_FAILED)
            return nullptr;
        g_nMappedBlocks.fetch_add(1, std::memory_order_relaxed);
    } else {
        mem = std::malloc(std::max<size_t>(n, 1) + sizeof(CBlockHeader));
        if (!mem)
            return nullptr;
    }
    auto* block = static_cast<CBlockHeader*>(mem);
    block->nSize = n;
    block->nTag = LiveBlockTag;
    block->nStripe = reusing && large ? SpareOnFreeBit : 0;
    return block;
}

void LinkBlock(CHeapRecord* rec, CBlockHeader* block)
{
    bool locking = (rec->nFlags & HeapNoLocking) == 0;
    uint32_t index = locking ? ThreadStripe() : 0;
    CStripe& stripe = rec->aStripes[index].stripe;
    if (locking)
        stripe.lock.lock();
    block->nStripe = index | (block->nStripe & SpareOnFreeBit);
    block->pPrev = nullptr;
    block->pNext = stripe.pHead;
    if (stripe.pHead)
        stripe.pHead->pPrev = block;
    stripe.pHead = block;
    ++stripe.nBlocks;
    stripe.nBytes += BlockBytes(block->nSize);
    if (locking)
        stripe.lock.unlock();
}

void UnlinkBlock(CHeapRecord* rec, CBlockHeader* block)
{
    bool locking = (rec->nFlags & HeapNoLocking) == 0;
    CStripe& stripe = rec->aStripes[block->nStripe & StripeIndexMask].stripe;
    if (locking)
        stripe.lock.lock();
    if (block->pPrev)
        block->pPrev->pNext = block->pNext;
    else
        stripe.pHead = block->pNext;
    if (block->pNext)
        block->pNext->pPrev = block->pPrev;
    --stripe.nBlocks;
    stripe.nBytes -= BlockBytes(block->nSize);
    if (locking)
        stripe.lock.unlock();
}

CBlockHeader* HeaderOf(const void* p)
{
    return static_cast<CBlockHeader*>(const_cast<void*>(p)) - 1;
}

bool HasTag(const void* p)
{
    return p && HeaderOf(p)->nTag == LiveBlockTag;
}

} // namespace

bool IsLargeBlock(size_t size)
{
    return std::max<size_t>(size, 1) >= HeapLargeBlockBytes - sizeof(CBlockHeader);
}

uint64_t BlockBytes(size_t size)
{
    return IsLargeBlock(size) ? MappedBytes(size) : std::max<size_t>(size, 1) + sizeof(CBlockHeader);
}

void FreeBlockMemory(CBlockHeader* block)
{
    block->nTag = 0;
    if (IsLargeBlock(block->nSize)) {
        const size_t bytes = MappedBytes(block->nSize);
        g_nMappedBlocks.fetch_sub(1, std::memory_order_relaxed);
        if ((block->nStripe & SpareOnFreeBit) != 0 && bytes <= SpareMostBytes)
            KeepAsSpare(block, bytes);
        else
            munmap(block, bytes);
    } else {
        std::free(block);
    }
}

void FreeHeapNow(CHeapRecord* rec)
{
    for (auto& slot : rec->aStripes) {
        CBlockHeader* block = slot.stripe.pHead;
        while (block) {
            CBlockHeader* next = block->pNext;
            FreeBlockMemory(block);
            block = next;
        }
    }
    delete rec;
    g_nLiveHeaps.fetch_sub(1, std::memory_order_relaxed);
}

void SetHeapRecordCap(int64_t nRecords)
{
    g_nHeapRecordCap.store(nRecords);
}

int64_t LivePrivateHeaps()
{
    return g_nLiveHeaps.load();
}

int64_t MappedPrivateHeapBlocks()
{
    return g_nMappedBlocks.load();
}

int64_t PrivateHeapSpareReuses()
{
    return g_nSpareReuses.load();
}

uint64_t PrivateHeapSpareBytes()
{
    const std::lock_guard<std::mutex> guard(g_spare.lock);
    return g_spare.nBytes;
}

void DropPrivateHeapSpare()
{
    ReplaceSpare(nullptr, 0);
}

uint64_t PrivateHeapBlockCount(const void* heap)
{
    uint64_t total = 0;
    for (const auto& slot : static_cast<const CHeapRecord*>(heap)->aStripes)
        total += slot.stripe.nBlocks;
    return total;
}

uint64_t PrivateHeapBytes(const void* heap)
{
    uint64_t total = 0;
    for (const auto& slot : static_cast<const CHeapRecord*>(heap)->aStripes)
        total += slot.stripe.nBytes;
    return total;
}

void RaiseNoHeap()
{
    ov::RaiseNoMemory();
}

} // namespace ov::detail

namespace ov {

using namespace ov::detail;

void* CreatePrivateHeap(uint32_t flags)
{
    int64_t cap = g_nHeapRecordCap.load(std::memory_order_relaxed);
    int64_t live = g_nLiveHeaps.fetch_add(1, std::memory_order_relaxed);
    if (cap >= 0 && live >= cap) {
        g_nLiveHeaps.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    auto* rec = new (std::nothrow) CHeapRecord;
    if (!rec) {
        g_nLiveHeaps.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    rec->nFlags = flags;
    return rec;
}

namespace {

/// A block of n bytes linked into the heap, or null (raising when the heap asks for it).
void* AllocLinked(void* heap, size_t n, bool reusing)
{
    auto* rec = static_cast<CHeapRecord*>(heap);
    CBlockHeader* block = AllocBlockMemory(n, reusing);
    if (!block) {
        if (rec->nFlags & HeapRaise)
            ov::RaiseNoMemory();
        return nullptr;
    }
    LinkBlock(rec, block);
    return block + 1;
}

} // namespace

void* PrivateHeapAlloc(void* heap, size_t n)
{
    return AllocLinked(heap, n, false);
}

void* PrivateHeapAllocReusing(void* heap, size_t n)
{
    return AllocLinked(heap, n, true);
}

bool PrivateHeapFree(void* heap, void* p)
{
    if (!p)
        return true;
    if (!HasTag(p))
        return false;
    CBlockHeader* block = HeaderOf(p);
    UnlinkBlock(static_cast<CHeapRecord*>(heap), block);
    FreeBlockMemory(block);
    return true;
}

void* PrivateHeapReAlloc(void* heap, void* p, size_t n)
{
    auto* rec = static_cast<CHeapRecord*>(heap);
    if (!HasTag(p))
        return nullptr;
    CBlockHeader* old = HeaderOf(p);
    UnlinkBlock(rec, old);
    size_t oldSize = old->nSize;
    CBlockHeader* block = nullptr;
    if (IsLargeBlock(oldSize) || IsLargeBlock(n)) {
        block = AllocBlockMemory(n);
        if (block) {
            std::memcpy(block + 1, old + 1, std::min(n, oldSize));
            FreeBlockMemory(old);
        }
    } else {
        block = static_cast<CBlockHeader*>(std::realloc(old, std::max<size_t>(n, 1) + sizeof(CBlockHeader)));
        if (block)
            block->nSize = n;
    }
    if (!block) {
        // The old block stays valid and owned by the heap; its lock is released before raising.
        LinkBlock(rec, old);
        if (rec->nFlags & HeapRaise)
            ov::RaiseNoMemory();
        return nullptr;
    }
    LinkBlock(rec, block);
    return block + 1;
}

size_t PrivateHeapSize(void*, const void* p)
{
    return HeaderOf(p)->nSize;
}

bool PrivateHeapValidate(void*, const void* p)
{
    return HasTag(p);
}

void* HeapAllocAligned(void* heap, size_t n)
{
    if (n > SIZE_MAX - 71)
        return PrivateHeapAlloc(heap, SIZE_MAX);
    void* raw = PrivateHeapAlloc(heap, n + 71);
    if (!raw)
        return nullptr;
    auto aligned = (reinterpret_cast<uintptr_t>(raw) + 71) & ~uintptr_t(63);
    std::memcpy(reinterpret_cast<void*>(aligned - 8), &raw, sizeof raw);
    return reinterpret_cast<void*>(aligned);
}

bool HeapFreeAligned(void* heap, void* p)
{
    if (!p)
        return true;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(p) - 8, sizeof raw);
    return PrivateHeapFree(heap, raw);
}

} // namespace ov

template class CPrivateHeap<char16_t, 4u, 16ul>;
template class CPrivateHeap<char, 0u, 16ul>;
template class CPrivateHeap<int, 4u, 16ul>;
template class CMyHeap<char16_t, 4u, 16ul>;
template class CMyHeap<char, 0u, 16ul>;
template class CMyHeap<int, 4u, 16ul>;

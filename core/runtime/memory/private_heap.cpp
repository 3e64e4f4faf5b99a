// Private heaps: blocks with a 32-byte header on one of 32 striped lists.

#include "core/runtime/memory/private_heap.h"

#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/memory/private_heap_record.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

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

// A block of n bytes without its list links, or null.
CBlockHeader* AllocBlockMemory(size_t n)
{
    if (n > MaxBlockBytes)
        return nullptr;
    void* mem;
    if (IsLargeBlock(n)) {
        mem = mmap(nullptr, MappedBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
    return block;
}

void LinkBlock(CHeapRecord* rec, CBlockHeader* block)
{
    bool locking = (rec->nFlags & HeapNoLocking) == 0;
    uint32_t index = locking ? ThreadStripe() : 0;
    CStripe& stripe = rec->aStripes[index].stripe;
    if (locking)
        stripe.lock.lock();
    block->nStripe = index;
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
    CStripe& stripe = rec->aStripes[block->nStripe].stripe;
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
        munmap(block, MappedBytes(block->nSize));
        g_nMappedBlocks.fetch_sub(1, std::memory_order_relaxed);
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

void* PrivateHeapAlloc(void* heap, size_t n)
{
    auto* rec = static_cast<CHeapRecord*>(heap);
    CBlockHeader* block = AllocBlockMemory(n);
    if (!block) {
        if (rec->nFlags & HeapRaise)
            ov::RaiseNoMemory();
        return nullptr;
    }
    LinkBlock(rec, block);
    return block + 1;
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

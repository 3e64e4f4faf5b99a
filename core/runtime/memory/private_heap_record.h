#pragma once
// Layout of a private heap: the heap record with its 32 stripes and the
// 32-byte header in front of every block. Used only by the private heap units.

#include "core/runtime/platform/locks.h"

#include <cstddef>
#include <cstdint>

namespace ov::detail {

constexpr uint32_t HeapStripeCount = 32;

/// Lock of one stripe; held only for a list update.
using CStripeLock = ov::CUnfairLock;

struct CBlockHeader {
    CBlockHeader* pPrev; // neighbour toward the list head, null for the head
    CBlockHeader* pNext;
    uint64_t nSize;      // as asked, 0 included
    uint32_t nTag;       // the live-block tag; 0 once freed
    uint32_t nStripe;    // list that holds the block
};
static_assert(sizeof(CBlockHeader) == 32, "blocks are handed out 32 bytes after their header");

struct alignas(64) CStripe {
    CStripeLock lock;
    CBlockHeader* pHead = nullptr;
    uint64_t nBlocks = 0;
    uint64_t nBytes = 0; // memory of the listed blocks, headers and page rounding included
};

/// A stripe padded to 128 bytes so that no two stripes share a cache line.
struct alignas(64) CStripeSlot {
    CStripe stripe;
    char pad[128 - sizeof(CStripe)];
};
static_assert(sizeof(CStripeSlot) == 128);

struct alignas(64) CHeapRecord {
    uint32_t nFlags = 0;
    CStripeSlot aStripes[HeapStripeCount];
    CHeapRecord* pNextToFree = nullptr; // link in the queue of the heap-freeing thread
    uint64_t nBytesToFree = 0;          // what the heap counted for when it was queued
};

/// Whether a block of this size is a page mapping rather than a malloc block.
bool IsLargeBlock(size_t size);
/// Memory a block of this size occupies: the size (at least 1) and its header,
/// rounded up to whole pages for a page mapping.
uint64_t BlockBytes(size_t size);
/// Clears the tag of an unlinked block and returns its memory.
void FreeBlockMemory(CBlockHeader* block);
/// Frees every block of the heap and the heap record, on the calling thread.
void FreeHeapNow(CHeapRecord* rec);

} // namespace ov::detail

#pragma once
// Internals of the private heaps shared by the heap-limit code and the tests:
// the clock and creation seams, and counters that make block placement visible.

#include <cstdint>

namespace ov::detail {

/// Milliseconds of the steady clock, or of the clock installed by SetHeapClock.
uint64_t HeapNowMs();
/// Replaces the clock of the heap limit (tests); null restores the steady clock.
void SetHeapClock(uint64_t (*clock)());

/// Lets CreatePrivateHeap fail once this many heap records are alive, reserve
/// and test heaps included (tests); a negative value removes the cap.
void SetHeapRecordCap(int64_t nRecords);
/// Heap records alive: made and not yet freed (also those waiting for the freeing thread).
int64_t LivePrivateHeaps();

/// Creates up to k heaps with flags 0, stops at the first failure, destroys
/// them again and returns how many could be made.
int64_t MakeAndDestroyTestHeaps(int64_t k);

/// Blocks of all private heaps that are page mappings and not yet unmapped.
int64_t MappedPrivateHeapBlocks();
/// How often PrivateHeapAllocReusing took the spare's pages; the spare's mapped bytes (0:
/// none); unmaps the spare.
int64_t PrivateHeapSpareReuses();
uint64_t PrivateHeapSpareBytes();
void DropPrivateHeapSpare();
/// Heaps that the heap-freeing thread has freed so far.
uint64_t HeapsFreedInBackground();
/// Live blocks of a heap: the sum of its stripe counts. Not synchronised.
uint64_t PrivateHeapBlockCount(const void* heap);
/// Memory of a heap's live blocks (BlockBytes of each). Not synchronised.
uint64_t PrivateHeapBytes(const void* heap);

/// Bytes of destroyed heaps handed to the freeing thread and not yet freed.
uint64_t HeapBytesWaitingToBeFreed();
/// While held, the freeing thread frees nothing, so tests can fill its queue;
/// releasing lets it free what waits.
void HoldHeapFreeing(bool hold);

} // namespace ov::detail

// Destroying private heaps, and the detached thread that frees large ones.

#include "core/runtime/memory/private_heap.h"

#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/memory/private_heap_record.h"

#include <condition_variable>
#include <mutex>

#include <pthread.h>

namespace ov::detail {
namespace {

// The queue is linked through the heap records, so handing a heap over never
// allocates while the queue lock is held (an allocation failure there would
// jump out of memory with the lock taken).
// nBytesWaiting bounds the queue: a program that destroys large heaps faster
// than one thread can free them would otherwise grow without limit.
struct CFreeQueue {
    std::mutex mutex;
    std::condition_variable wake;
    CHeapRecord* pHead = nullptr;
    uint64_t nBytesWaiting = 0; // queued or being freed
    bool bStarted = false;
    bool bHeld = false;
};

std::atomic<uint64_t> g_nFreedInBackground{0};

CFreeQueue& FreeQueue()
{
    // Never destroyed: the freeing thread waits on it until the process ends.
    static CFreeQueue* queue = new CFreeQueue;
    return *queue;
}

void* FreeHeapsForever(void*)
{
    CFreeQueue& queue = FreeQueue();
    for (;;) {
        CHeapRecord* taken;
        {
            std::unique_lock lock(queue.mutex);
            queue.wake.wait(lock, [&] { return queue.pHead != nullptr && !queue.bHeld; });
            taken = queue.pHead;
            queue.pHead = nullptr;
        }
        while (taken) {
            CHeapRecord* next = taken->pNextToFree;
            uint64_t bytes = taken->nBytesToFree;
            FreeHeapNow(taken);
            {
                std::lock_guard lock(queue.mutex);
                queue.nBytesWaiting -= bytes;
            }
            g_nFreedInBackground.fetch_add(1);
            taken = next;
        }
    }
    return nullptr;
}

bool StartFreeingThread()
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, FreeHeapsForever, nullptr);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

// False when the heap would take the waiting bytes past the bound, or the freeing
// thread could not be started; the caller then frees the heap itself, which also
// paces it to the speed of freeing. A heap larger than the bound on its own is
// still handed over when nothing waits: its memory was in use a moment ago.
bool HandToFreeingThread(CHeapRecord* rec, uint64_t bytes)
{
    CFreeQueue& queue = FreeQueue();
    std::lock_guard lock(queue.mutex);
    if (queue.nBytesWaiting != 0 && queue.nBytesWaiting + bytes > HeapBackgroundFreeBytes)
        return false;
    if (!queue.bStarted) {
        if (!StartFreeingThread())
            return false;
        queue.bStarted = true;
    }
    rec->pNextToFree = queue.pHead;
    rec->nBytesToFree = bytes;
    queue.pHead = rec;
    queue.nBytesWaiting += bytes;
    queue.wake.notify_one();
    return true;
}

} // namespace

uint64_t HeapsFreedInBackground()
{
    return g_nFreedInBackground.load();
}

uint64_t HeapBytesWaitingToBeFreed()
{
    CFreeQueue& queue = FreeQueue();
    std::lock_guard lock(queue.mutex);
    return queue.nBytesWaiting;
}

void HoldHeapFreeing(bool hold)
{
    CFreeQueue& queue = FreeQueue();
    std::lock_guard lock(queue.mutex);
    queue.bHeld = hold;
    queue.wake.notify_one();
}

} // namespace ov::detail

namespace ov {

bool DestroyPrivateHeap(void* heap)
{
    auto* rec = static_cast<detail::CHeapRecord*>(heap);
    if (detail::PrivateHeapBlockCount(rec) < HeapBackgroundFreeBlocks
        || !detail::HandToFreeingThread(rec, detail::PrivateHeapBytes(rec)))
        detail::FreeHeapNow(rec);
    return true;
}

} // namespace ov

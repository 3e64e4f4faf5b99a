#pragma once
// EnsureHeapReady: a lazily made private heap made ready before a command allocates from
// it, raising the out-of-memory escape of the running scope when no heap can be made.

#include "core/runtime/memory/private_heap.h"

/// True when heap owns its private heap: at once when it has one, else after making it
/// with `CreateOrRaise` (its allocations then raise out of memory instead of failing).
template <class T, uint32_t TFlags, unsigned long TUnused>
bool EnsureHeapReady(CMyHeap<T, TFlags, TUnused>& heap)
{
    if (heap.m_hHeap)
        return true;
    heap.CreateOrRaise();
    return heap.m_hHeap != nullptr;
}

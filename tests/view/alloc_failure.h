#pragma once
// Injected allocation failure for the view tests: while the threshold is above 0, every
// allocation through operator new of at least that many bytes runs out of memory.

#include <atomic>
#include <cstddef>

extern std::atomic<size_t> g_nFailAllocFrom;

/// Arms the threshold for its lifetime.
class CFailLargeAllocations {
public:
    explicit CFailLargeAllocations(size_t from) { g_nFailAllocFrom = from; }
    ~CFailLargeAllocations() { g_nFailAllocFrom = 0; }
    CFailLargeAllocations(const CFailLargeAllocations&) = delete;
    CFailLargeAllocations& operator=(const CFailLargeAllocations&) = delete;
};

#pragma once
// Injected allocation failure for the document tests: while armed on a thread, the k-th
// allocation through operator new made by that thread runs out of memory, once.

#include <cstdint>

/// Arms the countdown on the calling thread for its lifetime.
class CAllocationCountdown {
public:
    explicit CAllocationCountdown(int64_t k);
    ~CAllocationCountdown();
    CAllocationCountdown(const CAllocationCountdown&) = delete;
    CAllocationCountdown& operator=(const CAllocationCountdown&) = delete;
    /// Whether the k-th allocation came and failed.
    bool Fired() const;
};

#pragma once
// The test's own bookkeeping (a double recording a call it was handed) is not the code under
// test: while it allocates, an injected allocation failure waits. The replaced operator new
// sets the two hooks where it is linked; elsewhere they stay null and nothing is held.

#include <cstdint>

/// Takes the armed countdown away and answers it (0: none armed).
inline int64_t (*g_pfnHoldAllocFailure)() = nullptr;
/// Arms the countdown taken away again.
inline void (*g_pfnResumeAllocFailure)(int64_t) = nullptr;

/// Holds an injected allocation failure for its lifetime.
class CHeldAllocFailure {
public:
    CHeldAllocFailure() : m_nHeld(g_pfnHoldAllocFailure ? g_pfnHoldAllocFailure() : 0) {}
    ~CHeldAllocFailure()
    {
        if (m_nHeld != 0 && g_pfnResumeAllocFailure)
            g_pfnResumeAllocFailure(m_nHeld);
    }
    CHeldAllocFailure(const CHeldAllocFailure&) = delete;
    CHeldAllocFailure& operator=(const CHeldAllocFailure&) = delete;

private:
    int64_t m_nHeld;
};

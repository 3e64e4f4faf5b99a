#pragma once
// The test's own bookkeeping (a double recording a call it was handed) is not the code under
// test: while it allocates, an injected allocation failure waits. The replaced operator new
// sets the hook where it is linked; elsewhere it stays null and nothing is held.

/// Holds the armed failures (true) or arms them again as they were (false).
inline void (*g_pfnHoldAllocFailure)(bool hold) = nullptr;

/// Holds the injected allocation failures for its lifetime.
class CHeldAllocFailure {
public:
    CHeldAllocFailure()
    {
        if (g_pfnHoldAllocFailure)
            g_pfnHoldAllocFailure(true);
    }
    ~CHeldAllocFailure()
    {
        if (g_pfnHoldAllocFailure)
            g_pfnHoldAllocFailure(false);
    }
    CHeldAllocFailure(const CHeldAllocFailure&) = delete;
    CHeldAllocFailure& operator=(const CHeldAllocFailure&) = delete;
};

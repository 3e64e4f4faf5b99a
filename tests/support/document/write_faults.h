#pragma once
// A test double of the writing calls: installs a table that passes calls to the real ones,
// counts them by kind, and fails (or shortens) the k-th call of a kind.

#include "core/runtime/platform/write_calls.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

/// The kinds of calls in the writing table.
enum class EWriteCall { Open, Pwrite, Pwritev, Fsync, Close, Fstat, Fchmod, Fchown, Rename, Unlink,
                        Ftruncate, Fallocate, Count };

/// While alive, the active writing table goes through this injector (one at a time). Rules are
/// set before the code under test runs; counting is safe from any thread.
class CWriteFaultInjector {
public:
    CWriteFaultInjector();
    ~CWriteFaultInjector();
    CWriteFaultInjector(const CWriteFaultInjector&) = delete;
    CWriteFaultInjector& operator=(const CWriteFaultInjector&) = delete;

    /// The k-th call (1-based) of kind fails with errorNumber and does nothing; with sticky,
    /// every later call of that kind fails too.
    void FailAt(EWriteCall kind, uint32_t k, int errorNumber, bool sticky = false);
    /// The k-th call of a writing kind (Pwrite, Pwritev) writes at most bytes and reports that.
    void ShortAt(EWriteCall kind, uint32_t k, size_t bytes);
    /// The calls of kind made so far (failed ones included).
    uint32_t Calls(EWriteCall kind) const;
    /// Calls observer at the start of every call, on the calling thread, before its rule.
    void Observe(std::function<void(EWriteCall)> observer);

    struct CRule {
        uint32_t k = 0;  ///< 0: no rule
        int errorNumber = 0;
        bool bSticky = false;
        size_t nShortBytes = SIZE_MAX;
    };

private:
    ov::CWriteFileCalls m_calls;
    ov::CScopedWriteFileCalls* m_pScope = nullptr;
};

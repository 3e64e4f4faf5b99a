#include "core/runtime/platform/locks.h"

#include <cassert>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ov {
namespace {

// Short enough that a waiter gives up its core well inside a time slice.
constexpr int SpinCount = 100;
constexpr int CriticalSectionTries = 256;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A per-thread address is a cheap identity that is never 0.
uintptr_t CurrentThreadTag()
{
    thread_local char tag;
    return reinterpret_cast<uintptr_t>(&tag);
}

}  // namespace

void CUnfairLock::LockSlow()
{
    for (int i = 0; i < SpinCount; ++i) {
        CpuRelax();
        if (m_word.load(std::memory_order_relaxed) == Free && TryLock())
            return;
    }
    // Marking the word contended makes the releasing thread wake a waiter.
    while (m_word.exchange(Contended, std::memory_order_acquire) != Free)
        m_word.wait(Contended, std::memory_order_relaxed);
}

void CCriticalSection::Take(uintptr_t self)
{
    // The owner field is written only by the holder; other threads compare it
    // with their own tag, which it can never equal while they do not hold it.
    m_owner.store(self, std::memory_order_relaxed);
    m_nDepth = 1;
}

void CCriticalSection::Enter()
{
    const uintptr_t self = CurrentThreadTag();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_nDepth;
        return;
    }
    if (!m_lock.TryLock()) {
        bool taken = false;
        for (int i = 0; i < CriticalSectionTries && !taken; ++i) {
            std::this_thread::yield();
            taken = m_lock.IsFree() && m_lock.TryLock();
        }
        if (!taken)
            m_lock.Lock();
    }
    Take(self);
}

bool CCriticalSection::TryEnter()
{
    const uintptr_t self = CurrentThreadTag();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_nDepth;
        return true;
    }
    if (!m_lock.TryLock())
        return false;
    Take(self);
    return true;
}

void CCriticalSection::Leave()
{
    assert(IsOwnedByCaller() && m_nDepth > 0);
    if (--m_nDepth != 0)
        return;
    m_owner.store(0, std::memory_order_relaxed);
    m_lock.Unlock();
}

bool CCriticalSection::IsOwnedByCaller() const
{
    return m_owner.load(std::memory_order_relaxed) == CurrentThreadTag();
}

}  // namespace ov

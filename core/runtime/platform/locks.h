#pragma once
// The core's small locks: an unfair lock on one 32-bit word, and the recursive
// critical section (owner thread and depth over the unfair lock).

#include <atomic>
#include <cstdint>

namespace ov {

/// A non-recursive lock on one 32-bit word (0 when free). It spins briefly,
/// then waits on the word; whoever finds it free takes it (no fairness).
/// Constant-initialisable, so globals holding one need no start-up code.
/// Also BasicLockable (`lock`/`unlock`/`try_lock`) for std::lock_guard.
class CUnfairLock {
public:
    constexpr CUnfairLock() = default;
    CUnfairLock(const CUnfairLock&) = delete;
    CUnfairLock& operator=(const CUnfairLock&) = delete;

    void Lock()
    {
        uint32_t expected = Free;
        if (!m_word.compare_exchange_strong(expected, Held, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            LockSlow();
    }
    bool TryLock()
    {
        uint32_t expected = Free;
        return m_word.compare_exchange_strong(expected, Held, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void Unlock()
    {
        if (m_word.exchange(Free, std::memory_order_release) == Contended)
            m_word.notify_one();
    }
    /// A snapshot: true when nobody held the lock at the moment of the read.
    bool IsFree() const { return m_word.load(std::memory_order_relaxed) == Free; }

    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    static constexpr uint32_t Free = 0;
    static constexpr uint32_t Held = 1;
    static constexpr uint32_t Contended = 2;  // held, and a thread may be waiting

    void LockSlow();

    std::atomic<uint32_t> m_word{Free};
};

/// The core's recursive critical section. A thread that owns it only counts
/// the depth; another thread tries the unfair lock, then up to 256 more times
/// (yielding between tries, trying again when the lock reads free), and then
/// blocks. Every Enter needs one Leave on the same thread.
class CCriticalSection {
public:
    constexpr CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter();
    /// Takes the section without waiting; false when another thread owns it.
    bool TryEnter();
    void Leave();
    /// True when the calling thread owns the section.
    bool IsOwnedByCaller() const;
    /// Depth of the owner's Enter calls; meaningful to the owner only.
    int Depth() const { return m_nDepth; }

    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    void Take(uintptr_t self);

    CUnfairLock m_lock;
    std::atomic<uintptr_t> m_owner{0};
    int m_nDepth = 0;
};

/// Holds a critical section for the lifetime of the guard.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CCriticalSectionLock() { m_section.Leave(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection& m_section;
};

}  // namespace ov

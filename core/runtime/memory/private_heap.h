#pragma once
// Private heaps: striped lists of blocks that die together with their heap,
// the process-wide heap count and heap limit, and the owners CPrivateHeap and CMyHeap.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ov {

/// Heap flag: one thread at a time uses the heap; every block sits on stripe 0
/// and no stripe lock is ever taken.
constexpr uint32_t HeapNoLocking = 1;
/// Heap flag: allocation failures raise out of memory instead of returning null.
constexpr uint32_t HeapRaise = 4;

/// A block is a page mapping when its size (at least 1) plus its 32-byte header
/// reaches this many bytes; smaller blocks come from malloc.
constexpr size_t HeapLargeBlockBytes = 0x100000;
/// A heap holding at least this many blocks is freed on the heap-freeing thread.
constexpr uint64_t HeapBackgroundFreeBlocks = 4096;
/// Memory of destroyed heaps that may wait for the heap-freeing thread at once.
/// A destruction that would go past it frees its heap on the calling thread; a
/// single larger heap is handed over only when nothing waits.
constexpr uint64_t HeapBackgroundFreeBytes = uint64_t(256) << 20;

/// Makes an empty heap (flags: HeapNoLocking, HeapRaise). Null when the heap
/// record cannot be allocated. Does not count in g_lHeapCount.
void* CreatePrivateHeap(uint32_t flags);
/// Frees every block of the heap, then the heap; heaps of 4096 blocks or more
/// are handed to the detached heap-freeing thread while what waits for it stays
/// within HeapBackgroundFreeBytes. Always true. The caller guarantees no other
/// thread uses the heap any more.
bool DestroyPrivateHeap(void* heap);

/// A block of n bytes (0 allowed), 16-byte aligned. Null on failure, or raises
/// out of memory when the heap has HeapRaise (no lock is held then).
/// Thread-safe unless the heap has HeapNoLocking.
void* PrivateHeapAlloc(void* heap, size_t n);
/// As PrivateHeapAlloc, for a block whose bytes the caller writes before it reads them: a
/// page-mapped block may take the pages the last such block (of any heap) left when it was
/// freed, their content unspecified, instead of fresh pages whose first writes each fault;
/// freed, it leaves its own pages for the next one (at most 64 MiB of them are kept, which
/// the system may reclaim under memory pressure). Under AddressSanitizer the kept pages are
/// poisoned until taken. As with any reused address, a stale free of a block whose pages a
/// newer block took frees the newer block: nothing tells the two pointers apart.
void* PrivateHeapAllocReusing(void* heap, size_t n);
/// Frees a block of this heap from any thread. True when freed or p is null;
/// false, changing nothing, when p does not carry the live-block tag.
bool PrivateHeapFree(void* heap, void* p);
/// Resizes a block (p not null) to n bytes, keeping min(n, old size) bytes.
/// Null on failure with the old block still valid and owned by the heap,
/// or raises with HeapRaise after every lock is released.
void* PrivateHeapReAlloc(void* heap, void* p, size_t n);
/// The size asked for when the block was made or last resized.
size_t PrivateHeapSize(void* heap, const void* p);
/// True when p is not null and carries the live-block tag.
bool PrivateHeapValidate(void* heap, const void* p);

/// A 64-byte aligned block of n bytes from the heap, or null (or raises, as
/// PrivateHeapAlloc). Free it only with HeapFreeAligned.
void* HeapAllocAligned(void* heap, size_t n);
/// Frees a block from HeapAllocAligned; null does nothing and returns true.
bool HeapFreeAligned(void* heap, void* p);

} // namespace ov

/// Heaps made through NewPrivateHeap and not yet destroyed by their owners.
extern std::atomic<int64_t> g_lHeapCount;
/// 0 when there is no heap limit; otherwise the heap count at which creation failed.
extern std::atomic<int64_t> g_lHeapLimit;
/// Steady-clock milliseconds when the limit was set or last re-examined.
extern std::atomic<uint64_t> g_qwHeapLimitChecked;
/// Heap count up to which VerifyHeapLimit proved that heaps can still be made;
/// cleared when the limit is lifted.
extern std::atomic<int64_t> g_lHeapVerified;
/// Whether the 16 reserve heaps have been made since start or since the limit was lifted.
extern std::atomic<bool> g_bHeapReserveMade;

/// Number of heaps held back in reserve once 256 heaps are alive.
constexpr int HeapReserveCount = 16;
/// Heaps held back in reserve (null when not made or released); never counted
/// in g_lHeapCount.
extern std::atomic<void*> g_ahHeapReserve[HeapReserveCount];

/// Makes a heap within the heap count and limit and counts it in g_lHeapCount.
/// Null when the limit is in force or the heap cannot be made (which, from 256
/// live heaps on, sets the limit). Thread-safe.
void* NewPrivateHeap(uint32_t flags);
/// True when another heap may be made despite the limit: always without a
/// limit; otherwise at most once per 10 seconds process-wide, after making
/// and destroying 32 to 256 test heaps (success lifts the limit).
bool CheckHeapLimit();
/// Sets the heap limit to count unless a limit is already set, and releases
/// the reserve heaps.
void SetHeapLimit(int64_t count);

/// Owner of one private heap. TFlags and TUnused are carried for the instances
/// of the core (TUnused is 16 in all of them).
template <class T, uint32_t TFlags, unsigned long TUnused>
class CPrivateHeap {
public:
    CPrivateHeap() = default;
    CPrivateHeap(const CPrivateHeap&) = delete;
    CPrivateHeap& operator=(const CPrivateHeap&) = delete;
    /// Destroys the heap and uncounts it, unless it is borrowed.
    virtual ~CPrivateHeap() { Destroy(); }
    /// Destroys the heap now (every block from it freed) and uncounts it, unless it is
    /// borrowed; the owner may make a new one later.
    void Destroy()
    {
        if (!m_bBorrowed && m_hHeap) {
            ov::DestroyPrivateHeap(m_hHeap);
            g_lHeapCount.fetch_sub(1);
            m_hHeap = nullptr;
        }
    }

    /// Makes the heap (flags 0) within the heap limit; the handle or null.
    void* Create()
    {
        m_hHeap = NewPrivateHeap(0);
        return m_hHeap;
    }
    /// Makes the heap with HeapRaise; raises out of memory when it cannot.
    void* CreateOrRaise();

    void* m_hHeap = nullptr;
    /// The handle belongs to another owner and is not destroyed here.
    bool m_bBorrowed = false;
};

/// A private heap made lazily at the first allocation.
template <class T, uint32_t TFlags, unsigned long TUnused>
class CMyHeap : public CPrivateHeap<T, TFlags, TUnused> {
public:
    /// Makes the heap when it does not exist yet; true when it exists.
    /// Raising instances raise instead of returning false.
    bool EnsureHeap()
    {
        if (this->m_hHeap)
            return true;
        if constexpr ((TFlags & ov::HeapRaise) != 0)
            return this->CreateOrRaise() != nullptr;
        else
            return this->Create() != nullptr;
    }
    /// A block of nBytes from the heap, made first when needed. Null on
    /// failure, or raises in raising instances.
    void* Alloc(size_t nBytes)
    {
        if (!EnsureHeap())
            return nullptr;
        return ov::PrivateHeapAlloc(this->m_hHeap, nBytes);
    }
};

namespace ov::detail {
[[noreturn]] void RaiseNoHeap();
}

template <class T, uint32_t TFlags, unsigned long TUnused>
void* CPrivateHeap<T, TFlags, TUnused>::CreateOrRaise()
{
    m_hHeap = NewPrivateHeap(ov::HeapRaise);
    if (!m_hHeap)
        ov::detail::RaiseNoHeap();
    return m_hHeap;
}

extern template class CPrivateHeap<char16_t, 4u, 16ul>;
extern template class CPrivateHeap<char, 0u, 16ul>;
extern template class CPrivateHeap<int, 4u, 16ul>;
extern template class CMyHeap<char16_t, 4u, 16ul>;
extern template class CMyHeap<char, 0u, 16ul>;
extern template class CMyHeap<int, 4u, 16ul>;

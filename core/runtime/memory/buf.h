#pragma once
// CBuf: the aligned scratch buffer that text loops keep for their temporary results; it
// grows by replacement and always has 256 elements of slack.

#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <cstdint>
#include <limits>
#include <type_traits>

/// A scratch buffer of T with a capacity of type TSize. Not locked: it belongs to one
/// thread or object at a time. The two flags distinguish instances and change nothing.
template <class T, class TSize, bool TFlag1 = false, bool TFlag2 = false>
class CBuf {
public:
    /// Elements of slack beyond every request.
    static constexpr TSize Slack = 256;

    CBuf() = default;
    CBuf(const CBuf&) = delete;
    CBuf& operator=(const CBuf&) = delete;
    ~CBuf() { Free(); }

    /// Drops the old array and its contents and allocates room for n + 256 elements, 64-byte
    /// aligned. Raises out of memory on failure; a negative n, or one whose size cannot be
    /// represented, ends the process (`ov::RaiseBadSize`).
    T* GetBuf(TSize n)
    {
        if (!IsPossibleCount(n)) ov::RaiseBadSize();
        Free();
        m_p = static_cast<T*>(ov::AlignedAlloc(static_cast<std::uint64_t>(n + Slack) * sizeof(T), 64));
        m_n = n + Slack;
        return m_p;
    }

    /// `CBuf::GetBuf` inside an out-of-memory scope: false when memory ran out (the buffer
    /// is then empty).
    bool GetBufNoThrow(TSize n)
    {
        auto get = [this, n] { GetBuf(n); };
        return ov::CallCatchNoMemory(get);
    }

    /// Drops the old array and its contents and allocates room for n + 256 elements without
    /// raising: the new array, or null (the buffer then empty) when memory ran out. A count
    /// whose size cannot be represented ends the process (`ov::RaiseBadSize`).
    T* TryGetBuf(TSize n)
    {
        if (!IsPossibleCount(n)) ov::RaiseBadSize();
        Free();
        m_p = static_cast<T*>(ov::AlignedAllocNoThrow(static_cast<std::uint64_t>(n + Slack) * sizeof(T), 64));
        m_n = m_p ? n + Slack : 0;
        return m_p;
    }

    /// Releases the array; the buffer is empty (null, 0).
    void Free()
    {
        ov::AlignedFree(m_p);
        m_p = nullptr;
        m_n = 0;
    }

    T* m_p = nullptr;
    TSize m_n = 0;

private:
    static bool IsPossibleCount(TSize n)
    {
        if constexpr (std::is_signed_v<TSize>) {
            if (n < 0) return false;
        }
        // Below 2^63 - 1 bytes overall, and n + 256 must fit the size type.
        constexpr std::uint64_t Limit = std::uint64_t(0x7FFFFFFFFFFFFFFF) / sizeof(T);
        constexpr std::uint64_t TypeMax = static_cast<std::uint64_t>(std::numeric_limits<TSize>::max());
        auto count = static_cast<std::uint64_t>(n);
        return count < Limit - Slack && count <= TypeMax - Slack;
    }
};

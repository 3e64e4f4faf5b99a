#pragma once
// The one reader of the Windows edition's binary settings: little-endian values taken
// from a byte range it never steps past. Every count check divides the bytes left by
// the entry size in 64-bit arithmetic, so no count can overflow into a pass.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ov::detail {

class CBlobReader {
public:
    CBlobReader(const uint8_t* data, size_t size) : m_p(data), m_nLeft(data ? size : 0) {}

    uint64_t Left() const { return m_nLeft; }

    /// True when `count` entries of at least `entrySize` bytes each can still fit; a
    /// negative count never fits.
    bool Fits(int64_t count, uint64_t entrySize) const
    {
        return count >= 0 && static_cast<uint64_t>(count) <= m_nLeft / entrySize;
    }

    /// Each reader answers false and consumes nothing when too few bytes remain.
    bool U8(uint8_t& value) { return Take(&value, 1); }
    bool U16(uint16_t& value)
    {
        uint8_t b[2];
        if (!Take(b, 2))
            return false;
        value = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint8_t b[4];
        if (!Take(b, 4))
            return false;
        value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    bool I32(int32_t& value)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        value = static_cast<int32_t>(u);
        return true;
    }
    bool I64(int64_t& value)
    {
        uint32_t lo = 0, hi = 0;
        if (m_nLeft < 8 || !U32(lo) || !U32(hi))
            return false;
        value = static_cast<int64_t>((uint64_t(hi) << 32) | lo);
        return true;
    }

    /// Points `bytes` at the next `count` bytes and steps over them.
    bool Bytes(uint64_t count, const uint8_t*& bytes)
    {
        if (count > m_nLeft)
            return false;
        bytes = m_p;
        Advance(count);
        return true;
    }
    bool Skip(uint64_t count)
    {
        const uint8_t* ignored = nullptr;
        return Bytes(count, ignored);
    }

    /// `count` UTF-16 units, read little-endian into `out` (room for `count`).
    bool Units(uint64_t count, char16_t* out)
    {
        if (count > m_nLeft / 2)
            return false;
        if constexpr (std::endian::native == std::endian::little) {
            if (count)
                std::memcpy(out, m_p, 2 * count);
        } else {
            for (uint64_t i = 0; i < count; ++i)
                out[i] = static_cast<char16_t>(m_p[2 * i] | (m_p[2 * i + 1] << 8));
        }
        Advance(2 * count);
        return true;
    }

private:
    bool Take(uint8_t* out, size_t n)
    {
        if (m_nLeft < n)
            return false;
        std::memcpy(out, m_p, n);
        Advance(n);
        return true;
    }
    void Advance(uint64_t n)
    {
        m_p += n;
        m_nLeft -= n;
    }

    const uint8_t* m_p;
    uint64_t m_nLeft;
};

}  // namespace ov::detail

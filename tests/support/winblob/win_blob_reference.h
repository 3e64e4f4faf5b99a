#pragma once
// Test support: plain readers of the Windows settings layouts that only say whether bytes
// are well formed. Every entry is read in turn with its bounds checked on 128-bit
// positions, and no count is checked ahead of its entries, so they share no arithmetic
// with the importers they check.

#include "core/settings/import/win_blobs.h"

#include <cstdint>
#include <vector>

namespace ov::test {

class CLayoutReader {
public:
    explicit CLayoutReader(const std::vector<uint8_t>& bytes) : m_b(bytes) {}

    bool Ok() const { return m_ok; }
    __int128 Left() const { return __int128(m_b.size()) - m_at; }

    uint64_t Get(unsigned n)
    {
        if (!m_ok || m_at + n > __int128(m_b.size())) {
            m_ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= uint64_t(m_b[size_t(m_at) + i]) << (8 * i);
        m_at += n;
        return v;
    }
    static __int128 Signed(uint64_t v32) { return __int128(int32_t(uint32_t(v32))); }
    /// A signed 32-bit count; a negative one spoils the reader.
    __int128 Count()
    {
        const __int128 n = Signed(Get(4));
        if (n < 0)
            m_ok = false;
        return m_ok ? n : 0;
    }
    void Skip(__int128 n)
    {
        if (n < 0 || n > Left())
            m_ok = false;
        else if (m_ok)
            m_at += n;
    }

private:
    const std::vector<uint8_t>& m_b;
    __int128 m_at = 0;
    bool m_ok = true;
};

/// Whether `bytes` is a complete typed-section stream of kind `tag`.
inline bool IsValidStream(const std::vector<uint8_t>& bytes, uint32_t tag, EWindowsStringForm form)
{
    const bool utf8 = form == EWindowsStringForm::Utf8;
    CLayoutReader r(bytes);
    auto strings = [&](bool keyed) {
        for (__int128 i = 0, n = r.Count(); i < n && r.Ok(); ++i) {
            if (keyed)
                r.Get(2);
            r.Skip(utf8 ? __int128(r.Get(2)) : CLayoutReader::Signed(r.Get(4)) * 2);
        }
    };
    if (r.Get(4) != tag)
        return false;
    for (unsigned size : {8u, 4u, 2u, 1u}) {
        for (__int128 i = 0, n = r.Count(); i < n && r.Ok(); ++i)
            r.Get(size);
    }
    strings(false);
    for (__int128 i = 0, n = r.Count(); i < n && r.Ok(); ++i)
        r.Skip(CLayoutReader::Signed(r.Get(4)));
    r.Skip(r.Count() * 92);
    for (__int128 i = 0, n = r.Count(); i < n && r.Ok(); ++i)
        r.Get(4);
    r.Skip((r.Count() + 7) / 8);
    strings(true);
    r.Skip(r.Count() * 6);
    if (!r.Ok() || r.Left() != 4)
        return false;
    return r.Get(4) == 0 && r.Ok();
}

/// Whether `bytes` is a complete associations blob.
inline bool IsValidAssociations(const std::vector<uint8_t>& bytes)
{
    CLayoutReader r(bytes);
    if (r.Get(4) != 0xff0501)
        return false;
    const __int128 n = r.Count();
    if (!r.Ok() || n * 12 > r.Left())
        return false;
    for (__int128 i = 0; i < n && r.Ok(); ++i) {
        r.Get(4);
        r.Skip(r.Count() * 2);
        r.Skip(r.Count() * 2);
    }
    return r.Ok() && r.Left() == 0;
}

/// Whether `bytes` is a complete markers blob.
inline bool IsValidMarkers(const std::vector<uint8_t>& bytes)
{
    CLayoutReader r(bytes);
    if (r.Get(4) != 0xff0f01)
        return false;
    const __int128 n = r.Count();
    if (!r.Ok() || n * 6 > r.Left())
        return false;
    for (__int128 i = 0; i < n && r.Ok(); ++i) {
        r.Get(2);
        r.Skip(__int128(r.Get(2)) * 2);
        r.Skip(__int128(r.Get(2)) * 2);
    }
    return r.Ok() && r.Left() == 0;
}

}  // namespace ov::test

#pragma once
// The two pre-filters of the forward fuzzy walks (FuzzyFindInString and FuzzyCheckLine):
// the potential test with each pattern unit's next occurrence kept between positions, and
// the windows of starts the pattern's unedited slices leave.

#include "core/runtime/kernels/kernel_table.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace ov::fuzzy_detail {

/// CFuzzyFind::CheckFindPotential for a walk whose first position only grows within one
/// segment: the first occurrence of each distinct pattern unit is kept and searched again
/// only once the walk has passed it, so a segment is scanned about once a unit, not once a
/// position. Same results; patterns with many distinct units use the record's own test.
class CPotentialCursor {
public:
    explicit CPotentialCursor(const CFuzzyFind& find) : m_find(find) {}

    const char16_t* At(const char16_t* first, const char16_t* last)
    {
        if (m_n == NotBuilt)
            Build();
        if (m_n < 0)
            return m_find.CheckFindPotential(first, last);
        if (m_n == 0 || first >= last)
            return nullptr;
        const int e = m_find.m_nMaxEdit;
        if (int64_t(m_find.m_strSorted.size()) <= e)
            return first;
        if (last != m_last || first < m_first) {
            m_last = last;
            for (int i = 0; i < m_n; ++i)
                m_units[i].known = false;
        }
        m_first = first;
        int missing = 0;
        const char16_t* earliest = nullptr;
        for (int i = 0; i < m_n; ++i) {
            CUnit& u = m_units[i];
            // An occurrence before first is passed; none found from an earlier first means
            // none from this one.
            if (!u.known || (u.occ && u.occ < first)) {
                u.occ = wmemchr_fast(first, u.unit, (unsigned long)(last - first));
                u.known = true;
            }
            if (!u.occ) {
                if ((missing += u.count) > e)
                    return nullptr;
            } else if (!earliest || u.occ < earliest) {
                earliest = u.occ;
            }
        }
        if (!earliest)
            return nullptr;
        return earliest - first > e ? earliest - e : first;
    }

private:
    static constexpr int MaxUnits = 32;
    static constexpr int NotBuilt = -2;

    /// The distinct units of the pattern with their counts (m_n -1: too many to keep).
    void Build()
    {
        m_n = 0;
        const std::u16string& sorted = m_find.m_strSorted;
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && sorted[i] == sorted[i - 1]) {
                ++m_units[m_n - 1].count;
                continue;
            }
            if (m_n == MaxUnits) {
                m_n = -1;
                return;
            }
            m_units[m_n++] = CUnit{sorted[i], 1, nullptr, false};
        }
    }

    struct CUnit {
        char16_t unit;
        int count;
        const char16_t* occ;  // the first occurrence at or after the last first, or null
        bool known;
    };
    const CFuzzyFind& m_find;
    CUnit m_units[MaxUnits];
    int m_n = NotBuilt;
    const char16_t* m_first = nullptr;
    const char16_t* m_last = nullptr;
};


/// Where a match of at most e edits may start. The pattern's e + 1 slices (those
/// HasPart tests) are disjoint, so one of them is unedited in any such match and lies
/// exactly in the text, at or after the start and at most e units from its place in the
/// pattern: a match starts within e units of (an occurrence of a slice) minus (the
/// slice's offset). Positions are asked for in ascending order, so an occurrence before
/// pos + max(0, off - e) serves no position asked for later.
class CSliceWindows {
public:
    CSliceWindows(const CFuzzyFind& find, const char16_t* begin, const char16_t* end) : m_begin(begin), m_end(end)
    {
        const int64_t n = int64_t(find.m_strFind.size());
        m_nUnits = n;
        m_e = std::max(find.m_nMaxEdit, 0);
        const int64_t k = int64_t(m_e) + 1;
        if (k > MaxSlices || n < 2 * k)
            return;
        m_n = int(k);
        // Slice i is [i * n / k, (i + 1) * n / k): each end is the next one's start.
        int64_t from = 0;
        for (int64_t i = 0; i < k; ++i) {
            const int64_t to = (i + 1) * n / k;
            m_slices[i] = CSlice{find.m_strFind.data() + from, int(to - from), from, nullptr, false, nullptr, 0};
            from = to;
        }
    }
    bool Active() const { return m_n > 0; }
    /// The first position at or after pos where a match may start, or null.
    const char16_t* Next(const char16_t* pos)
    {
        // Inside the window found last: nothing to search.
        if (pos >= m_coverFrom && pos <= m_coverTo)
            return pos;
        const char16_t* best = nullptr;
        for (int i = 0; i < m_n; ++i) {
            CSlice& sl = m_slices[i];
            if (sl.done)
                continue;
            // The first occurrence whose window reaches pos.
            const char16_t* from = std::max(m_begin, pos + sl.off - m_e);
            if (!sl.occ || sl.occ < from) {
                sl.occ = from <= m_end - sl.len ? wmemstr(from, m_end, sl.text, sl.len) : nullptr;
                if (!sl.occ) {
                    sl.done = true;
                    continue;
                }
            }
            const char16_t* start = std::max(pos, sl.occ - sl.off - m_e);
            if (!best || start < best)
                best = start;
            if (start == pos && sl.occ - sl.off + m_e > m_coverTo) {
                m_coverFrom = pos;
                m_coverTo = sl.occ - sl.off + m_e;
            }
        }
        return best;
    }

    /// With the pattern's masks (MasksFor, at most 64 units): false when no match can
    /// start at pos, so the matcher need not run there. An unedited slice at occ (pos <=
    /// occ) costs the prefix before it |off - (occ - pos)| edits at least, and the suffix
    /// after it one edit for each of its units that the next suffix length + e + 1 units
    /// cannot supply (the two sets of edits are apart); both must fit the budget.
    bool Admits(const char16_t* pos, const uint64_t* peq)
    {
        for (int i = 0; i < m_n; ++i) {
            CSlice& sl = m_slices[i];
            if (sl.done)
                continue;
            // The first occurrence at or after the lowest one that may serve pos.
            const char16_t* lo = pos + std::max<int64_t>(0, sl.off - m_e);
            if (!sl.occ || sl.occ < lo) {
                sl.occ = m_end - lo >= sl.len ? wmemstr(lo, m_end, sl.text, sl.len) : nullptr;
                if (!sl.occ) {
                    sl.done = true;
                    continue;
                }
            }
            const char16_t* hi = pos + sl.off + m_e;
            if (hi > m_end - sl.len)
                hi = m_end - sl.len;
            for (const char16_t* o = sl.occ; o <= hi; ++o) {
                if (o != sl.occ) {
                    if (*o != sl.text[0])
                        continue;
                    int u = 1;
                    while (u < sl.len && o[u] == sl.text[u])
                        ++u;
                    if (u < sl.len)
                        continue;
                }
                if (o != sl.radiusAt) {
                    sl.radiusAt = o;
                    sl.radius = Radius(sl, o, peq);
                }
                const int64_t shift = (o - pos) - sl.off;
                if (sl.radius >= 0 && (shift < 0 ? -shift : shift) <= sl.radius)
                    return true;
            }
        }
        return false;
    }

private:
    static constexpr int MaxSlices = 16;
    struct CSlice {
        const char16_t* text;
        int len;
        int64_t off;
        const char16_t* occ;
        bool done;
        const char16_t* radiusAt;  // the occurrence whose radius is kept
        int radius;
    };
    /// The edits left for the prefix with slice sl unedited at o (-1: the suffix alone
    /// needs more than the budget). Each unit of the window after the slice takes one
    /// suffix position holding it; the positions left over each need an edit.
    int Radius(const CSlice& sl, const char16_t* o, const uint64_t* peq) const
    {
        const int64_t sufFrom = sl.off + sl.len;
        const int64_t sufLen = m_nUnits - sufFrom;
        uint64_t rest = sufLen > 0 ? (~uint64_t(0) >> (64 - sufLen)) << sufFrom : 0;
        const char16_t* w = o + sl.len;
        const char16_t* we = m_end - w > sufLen + m_e + 1 ? w + sufLen + m_e + 1 : m_end;
        for (; w < we && rest; ++w)
            if (*w < 128)
                if (const uint64_t take = peq[*w] & rest)
                    rest &= ~(take & (~take + 1));
        int missing = 0;
        for (; rest; rest &= rest - 1)
            if (++missing > m_e)
                return -1;
        return m_e - missing;
    }

    const char16_t* m_begin;
    const char16_t* m_end;
    int64_t m_nUnits = 0;
    int m_e = 0;
    int m_n = 0;
    // The window last found holding the position asked for.
    const char16_t* m_coverFrom = nullptr;
    const char16_t* m_coverTo = nullptr;
    CSlice m_slices[MaxSlices];
};

}  // namespace ov::fuzzy_detail

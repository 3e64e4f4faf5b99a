#pragma once
// The UTF-16 text key record, its comparators (binary code-unit order or
// locale collation, ascending or descending, with or without a tie-break on
// the index) and the sort instances built on them.

#include "core/runtime/host/locale/locale.h"
#include "core/runtime/psort/line_keys.h"

#include <cstdint>

/// One text key: a NUL-terminated UTF-16 text owned by the caller, unchanged
/// during the sort, and the record's position in the caller's list.
struct LINE_STR {
    const char16_t* text;
    int64_t index;
};

/// The comparison context of the locale variants, copied into every team.
struct LINE_STR_COLLATION {
    const char16_t* locale;  ///< may be null
    uint32_t flags;  ///< the kernel's flags masked with `LineStrCollationMask`
};

/// The collation options a text sort passes to the locale comparison.
constexpr uint32_t LineStrCollationMask = 0x3100E;

/// Code-unit order: the first differing unit decides as an unsigned number; a
/// proper prefix sorts first.
inline int CompareBinaryW(const char16_t* x, const char16_t* y)
{
    while (*x == *y && *x) {
        ++x;
        ++y;
    }
    return int(*x) - int(*y);
}

struct CompareLineStrBinaryA {
    bool operator()(const LINE_STR& a, const LINE_STR& b) const { return CompareBinaryW(a.text, b.text) < 0; }
};
struct CompareLineStrBinaryStableA {
    bool operator()(const LINE_STR& a, const LINE_STR& b) const
    {
        int r = CompareBinaryW(a.text, b.text);
        return r < 0 || (r == 0 && a.index < b.index);
    }
};
struct CompareLineStrBinaryD {
    bool operator()(const LINE_STR& a, const LINE_STR& b) const { return CompareBinaryW(a.text, b.text) > 0; }
};
struct CompareLineStrBinaryStableD {
    bool operator()(const LINE_STR& a, const LINE_STR& b) const
    {
        int r = CompareBinaryW(a.text, b.text);
        return r > 0 || (r == 0 && a.index < b.index);
    }
};

// A failed locale comparison (-2) never makes a record sort before another.
// ASCII text in English is compared inline by the locale's fast-path table
// as long as it decides; the short loop lets the processor fetch several
// texts at once, which matters more than the comparison itself.
struct CompareLineStrLocaleA {
    LINE_STR_COLLATION collation;
    const ov::CAsciiOrder* ascii = ov::LocaleAsciiOrder(collation.locale, collation.flags);
    int Compare(const LINE_STR& a, const LINE_STR& b) const
    {
        if (ascii) {
            int caseOrder = 0;
            for (const char16_t *x = a.text, *y = b.text;; ++x, ++y) {
                const char16_t u = *x, v = *y;
                if (u == v) {
                    if (u == 0)
                        return caseOrder;
                    if (u >= 128 || !ascii->abPass[u])
                        break;
                    continue;
                }
                if (u >= 128 || v >= 128 || !ascii->abPass[u] || !ascii->abPass[v])
                    break;
                if (int r = ascii->aOrder[u][v])
                    return r;
                if (!caseOrder)
                    caseOrder = ascii->aCase[u][v];
            }
        }
        return ov::CompareLocale(collation.locale, collation.flags, a.text, -1, b.text, -1);
    }
    bool operator()(const LINE_STR& a, const LINE_STR& b) const
    {
        int r = Compare(a, b);
        return r != -2 && r < 0;
    }
};
struct CompareLineStrLocaleStableA : CompareLineStrLocaleA {
    bool operator()(const LINE_STR& a, const LINE_STR& b) const
    {
        int r = Compare(a, b);
        return r != -2 && (r < 0 || (r == 0 && a.index < b.index));
    }
};
struct CompareLineStrLocaleD : CompareLineStrLocaleA {
    bool operator()(const LINE_STR& a, const LINE_STR& b) const { return Compare(a, b) > 0; }
};
struct CompareLineStrLocaleStableD : CompareLineStrLocaleA {
    bool operator()(const LINE_STR& a, const LINE_STR& b) const
    {
        int r = Compare(a, b);
        return r > 0 || (r == 0 && a.index < b.index);
    }
};

namespace ParallelSortDetail {

/// The serial locale sort: insertion sort up to 32 records; above, the stable
/// run merge sort with a temporary buffer, or a heap sort when the buffer
/// cannot be had.
template <class TComp>
void SortLineStrLocaleSerial(LINE_STR* first, uint64_t count, TComp& comp);

/// The locale sort: the locale merge team above 2,048 records (stable while
/// its buffers can be allocated), else `SortLineStrLocaleSerial`.
template <class TComp>
void SortLineStrLocale(LINE_STR* first, uint64_t count, TComp comp);

}  // namespace ParallelSortDetail

OV_SORT_INSTANCES(extern, LINE_STR, CompareLineStrBinaryA);
OV_SORT_INSTANCES(extern, LINE_STR, CompareLineStrBinaryStableA);
OV_SORT_INSTANCES(extern, LINE_STR, CompareLineStrBinaryD);
OV_SORT_INSTANCES(extern, LINE_STR, CompareLineStrBinaryStableD);

// OV_LOCALE_SORT_INSTANCES(prefix, C): the serial and the team locale sort.
#define OV_LOCALE_SORT_INSTANCES(prefix, C)                                                            \
    prefix template void ParallelSortDetail::SortLineStrLocaleSerial<C>(LINE_STR*, uint64_t, C&); \
    prefix template void ParallelSortDetail::SortLineStrLocale<C>(LINE_STR*, uint64_t, C)

OV_LOCALE_SORT_INSTANCES(extern, CompareLineStrLocaleA);
OV_LOCALE_SORT_INSTANCES(extern, CompareLineStrLocaleStableA);
OV_LOCALE_SORT_INSTANCES(extern, CompareLineStrLocaleD);
OV_LOCALE_SORT_INSTANCES(extern, CompareLineStrLocaleStableD);

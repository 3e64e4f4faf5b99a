// The UTF-16 text key sort: picks one of its eight variants from the flags.
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/line_str.h"

namespace ov::scalar {

namespace {

// Direction and tie rule are part of the comparison's type, so the flags are tested once here and
// not again for each pair of records. The four types are those instantiated in
// sort_line_str_binary.cpp.
void SortBinary(LINE_STR* first, LINE_STR* last, bool ascending, bool stable)
{
    using ParallelSortDetail::ParallelSort;
    if (ascending) {
        if (stable)
            ParallelSort(first, last, CompareLineStrBinaryStableA{});
        else
            ParallelSort(first, last, CompareLineStrBinaryA{});
    } else {
        if (stable)
            ParallelSort(first, last, CompareLineStrBinaryStableD{});
        else
            ParallelSort(first, last, CompareLineStrBinaryD{});
    }
}

// Works like SortBinary, except that each comparison carries the collation and the sort takes a
// record count instead of an end pointer.
void SortLocale(LINE_STR* first, LINE_STR* last, const LINE_STR_COLLATION& c, bool ascending, bool stable)
{
    using ParallelSortDetail::SortLineStrLocale;
    const uint64_t count = uint64_t(last - first);
    if (ascending) {
        if (stable)
            SortLineStrLocale(first, count, CompareLineStrLocaleStableA{{c}});
        else
            SortLineStrLocale(first, count, CompareLineStrLocaleA{c});
    } else {
        if (stable)
            SortLineStrLocale(first, count, CompareLineStrLocaleStableD{{c}});
        else
            SortLineStrLocale(first, count, CompareLineStrLocaleD{{c}});
    }
}

}  // namespace

void SortLineStrW(LINE_STR* first, LINE_STR* last, unsigned flags, const char16_t* locale)
{
    // Only the bits in LineStrCollationMask reach the collation. It is filled in either way, but
    // the binary branch does not use it.
    const LINE_STR_COLLATION collation{locale, flags & LineStrCollationMask};
    const bool ascending = flags & ov::SortAscendingBit, stable = flags & ov::ovSortStable;
    // With none of these bits set the result is a descending locale sort.
    if (flags & ov::ovSortBinaryComparison)
        SortBinary(first, last, ascending, stable);
    else
        SortLocale(first, last, collation, ascending, stable);
}

}  // namespace ov::scalar

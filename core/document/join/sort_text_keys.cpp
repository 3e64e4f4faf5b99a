// The order of the join's text keys: by length, then, within one length, by UTF-16 units
// as unsigned numbers, reading exactly that many units of each key, and equal keys by
// line, so that the order (and the partners a join finds first) is one whatever the
// number of threads that sorted.

#include "core/document/join/join_keys.h"

#include "core/runtime/psort/join_sort.h"

#include <algorithm>

namespace {

struct CLengthLess {
    bool operator()(const LINE_STR_LEN& a, const LINE_STR_LEN& b) const { return a.length < b.length; }
};

/// The text order of keys of length n, equal texts by line.
struct CUnitsLess {
    uint64_t n;
    bool operator()(const LINE_STR_LEN& a, const LINE_STR_LEN& b) const
    {
        for (uint64_t i = 0; i < n; ++i)
            if (a.text[i] != b.text[i])
                return uint16_t(a.text[i]) < uint16_t(b.text[i]);
        return a.line < b.line;
    }
};

}  // namespace

void SortByLengthString(LINE_STR_LEN* first, LINE_STR_LEN* last, const CJoinSortTuning& tuning)
{
    if (!first || first >= last)
        return;
    ParallelSortDetail::SortJoinKeysWith(first, last, CLengthLess{}, tuning);
    for (LINE_STR_LEN* run = first; run < last;) {
        const uint64_t n = run->length;
        LINE_STR_LEN* runEnd = std::partition_point(run, last, [n](const LINE_STR_LEN& k) { return k.length < n + 1; });
        if (n != 0)
            ParallelSortDetail::SortJoinKeysWith(run, runEnd, CUnitsLess{n}, tuning);
        run = runEnd;
    }
}

// Shown-line steps and the mapping of a match in a window to line and column.

#include "core/document/find/scan_frame.h"

#include <algorithm>
#include <limits>

namespace {

// Indexes outside the document count as shown, so the skip loops below stop there and no record is
// fetched for a line that does not exist.
bool IsHiddenAt(const CDocCore* doc, int64_t line, int64_t count)
{
    return line >= 0 && line < count && (doc->RecordAt(line)->m_byFlags & LINE_HIDDEN) != 0;
}

/// Line k of the window (k entries at or below offset) and the column within it.
void LocateOffset(const int64_t* table, int64_t j, int64_t offset, int64_t& k, int64_t& column)
{
    k = 0;
    int64_t base = 0;
    // Entries must ascend. An offset equal to an entry belongs to the line after the break: with
    // {5, 9}, offset 4 gives k 0, column 4, while offset 5 gives k 1, column 0.
    while (k < j && table[k] <= offset) {
        base = table[k];
        ++k;
    }
    column = offset - base;
}

/// first + k kept within [0, 2^63 - 2] (k >= 0).
int64_t AddLines(int64_t first, int64_t k)
{
    constexpr int64_t Max = std::numeric_limits<int64_t>::max() - 1;
    if (first < 0)
        return std::max<int64_t>(0, first + k);
    // Comparing against the remaining room avoids the signed overflow that first + k could cause.
    return k > Max - first ? Max : first + k;
}

}  // namespace

// Moves n shown lines from line, forward or backward by the sign of n, within low (inclusive) and
// high (exclusive). Hidden lines are passed without being counted: with 3 and 4 hidden, one step
// from 2 gives 5.
int64_t StepTextIndex(CDocCore* doc, int64_t line, int64_t n, int64_t low, int64_t high)
{
    const int64_t count = doc->GetLineCount();
    int64_t cur = line;
    for (; n > 0; --n) {
        int64_t next = cur + 1;
        while (next < high && IsHiddenAt(doc, next, count))
            ++next;
        if (next >= high) {
            const int64_t last = high - 1;
            // Out of room: the last line of the range is the answer unless it is hidden; then the
            // last line reached stays.
            return (high < 1 || high > count || !IsHiddenAt(doc, last, count)) ? last : cur;
        }
        cur = next;
    }
    for (; n < 0; ++n) {
        int64_t prev = cur - 1;
        while (prev >= low && IsHiddenAt(doc, prev, count))
            --prev;
        if (prev < low)
            return (low < 0 || low >= count || !IsHiddenAt(doc, low, count)) ? low : cur;
        cur = prev;
    }
    return cur;
}

void SetFoundRange(const int64_t* table, const char16_t* winStart, const char16_t* matchStart,
                   const char16_t* matchEnd, int64_t first, CPointU& foundStart, CPointU& foundEnd, int64_t j)
{
    int64_t k = 0, column = 0;
    LocateOffset(table, j, matchStart - winStart, k, column);
    foundStart = CPointU{column, AddLines(first, k)};
    LocateOffset(table, j, matchEnd - winStart, k, column);
    foundEnd = CPointU{column, AddLines(first, k)};
}

// For windows whose lines skip hidden ones: k counts shown lines, so adding it to first could name
// a hidden line.
void SetFoundRangeStepped(CDocCore* doc, const int64_t* table, const char16_t* winStart,
                          const char16_t* matchStart, const char16_t* matchEnd, int64_t first,
                          CPointU& foundStart, CPointU& foundEnd, int64_t j)
{
    constexpr int64_t NoEnd = std::numeric_limits<int64_t>::max();
    int64_t k = 0, column = 0;
    LocateOffset(table, j, matchStart - winStart, k, column);
    foundStart = CPointU{column, StepTextIndex(doc, first, k, 0, NoEnd)};
    LocateOffset(table, j, matchEnd - winStart, k, column);
    foundEnd = CPointU{column, StepTextIndex(doc, first, k, 0, NoEnd)};
}

#pragma once
// CCellPos: the recorded extent of one cell under edit in a separated-values document,
// as the document's cell-end array and the cell scanners of one line share it.

#include <cstdint>

/// One cell under edit: column, line, start and end of its text (end -1 while open; the
/// end is where the separator that follows the cell begins).
struct CCellPos {
    int32_t m_nColumn;
    int64_t m_nLine;
    int32_t m_nStart;
    int32_t m_nEnd;
};

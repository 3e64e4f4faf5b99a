#pragma once
// The column entries of the separated-values engine: writing or inserting a column over a
// line range (`CDocCore::SetColumn`), reading one (`CDocCore::GetColumn`), and the records
// they hand to the column loops.

#include "core/runtime/lines/cell_pos.h"
#include "core/runtime/lines/sel.h"

#include <cstdint>
#include <string>
#include <vector>

/// The kinds of the view's column commands, as scripts pass them: move or copy columns to
/// another index, delete them; combine into one cell by joining the cells or taking the
/// first that is not empty; split a column into new columns, into new lines, or in place.
inline constexpr uint32_t ovColumnMove = 0;
inline constexpr uint32_t ovColumnCopy = 1;
inline constexpr uint32_t ovColumnConcat = 2;
inline constexpr uint32_t ovColumnCoalesce = 3;
inline constexpr uint32_t ovSplitIntoColumns = 4;
inline constexpr uint32_t ovSplitIntoLines = 5;
inline constexpr uint32_t ovSplitIntoNone = 6;
inline constexpr uint32_t ovColumnDelete = 7;

/// Cells typed into several selected cells of one column at once: the view's selections
/// and cell ends (one per line, last line first: line y at index m_yEnd - 1 - y), which
/// the column writer fills with the new cells (the selection's anchor at the new text's
/// start with m_bKeepSel, else at its end; caret and end at its end). The caller sizes
/// both vectors to at least the number of target lines. `CDocCore::SetColumn` sets the range and the column and trims both vectors
/// to the range after a write that handled every line.
struct CTypedCells {
    std::vector<CSel> m_sels;
    std::vector<CCellPos> m_cellEnds;
    /// The written range [m_yFirst, m_yEnd) and its column.
    int64_t m_yFirst = 0;
    int64_t m_yEnd = 0;
    int32_t m_nColumn = 0;
    /// Set by the caller: the selections stay after the write.
    bool m_bKeepSel = false;
    /// Set by the column writer when the write succeeded and every line of the range was
    /// written.
    bool m_bDone = false;
};

/// One part of a column read: its lines [m_yFirst, m_yEnd) and the text the column reader
/// appends to (never clearing it), every cell followed by the separator the caller gave;
/// the caller owns the record and joins the parts.
struct CGetColumnUD {
    int64_t m_yFirst = 0;
    int64_t m_yEnd = 0;
    std::u16string m_text;
    /// After 0xA0000013: the line of the cell holding the separator (-1 otherwise), for
    /// the message that names it.
    int64_t m_yRejected = -1;
};

/// The pieces of a text split at every occurrence of sep (sepLen units): one more than the
/// occurrences, except that a text ending with the separator has no empty piece after it
/// (so "a\r\nb\r\n" has two pieces); an empty text has none. Occurrences do not overlap.
int64_t CountColumnPieces(const char16_t* text, const char16_t* end, const char16_t* sep, int64_t sepLen);

/// The parts a column read of [first, end) is split into: one unless more threads are
/// allowed and the range is long enough (10,000 lines a part, fewer for long lines, at most
/// 1,024 parts); equal parts of (lines / parts) lines, the last taking the rest. forced
/// above 0 fixes the part count.
std::vector<CGetColumnUD> ColumnReadParts(class CDocCore* doc, int64_t first, int64_t end, int32_t forced);

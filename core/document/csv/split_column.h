#pragma once
// Splitting the cells of chosen columns at a separator string: into new columns, into new
// lines, or sorted and joined back in place. The request record of the split into columns,
// the cell text taken for splitting, and the per-line splitter that the three kinds share
// (pure, so that it is tested alone).

#include "core/csv/scan.h"
#include "core/csv/split_parts.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CSV;
class CNumRange;
class CPartSort;

/// Split kinds (the scripting constants).
inline constexpr uint32_t SplitIntoColumns = 4;
inline constexpr uint32_t SplitIntoLines = 5;
inline constexpr uint32_t SplitIntoNone = 6;
/// The list sort compares unit by unit: no locale lock is taken.
inline constexpr uint32_t SplitBinaryComparison = 0x1000000;
/// The sort kind bit of dates.
inline constexpr uint32_t SplitSortByDate = 0x80000;
/// Most units of a locale name.
inline constexpr int32_t SplitLocaleMax = 84;

/// The longest line a split into columns may make: MaxLineUnits (a longer line would be
/// read back as several), unless a CSplitLongestLineForTest lowers it. Every line gets at
/// least one separator per new column, so a split whose new columns alone pass it is
/// refused from its counting pass (E_TOO_LONG) before a line grows.
int64_t SplitLongestLine();

/// Test seam: lowers the longest line a split makes to `units` for its scope.
class CSplitLongestLineForTest {
public:
    explicit CSplitLongestLineForTest(int64_t units);
    ~CSplitLongestLineForTest();
    CSplitLongestLineForTest(const CSplitLongestLineForTest&) = delete;
    CSplitLongestLineForTest& operator=(const CSplitLongestLineForTest&) = delete;

private:
    int64_t m_nBefore;
};

/// The request of one split, filled by CDocCore::SplitColumn and read by its kinds.
struct CSplitColumnRequest {
    int64_t m_nFirstLine = 0;
    int64_t m_nEndLine = 0;             ///< exclusive
    const int32_t* m_pColumns = nullptr;  ///< strictly ascending
    int32_t m_nColumns = 0;
    const char16_t* m_pszSeparator = nullptr;
    int32_t m_nSeparatorLen = 0;
    int32_t m_nLimit = 0x7FFFFFFF;      ///< most parts per cell
    int32_t m_nAddedColumns = 0;        ///< out: columns added (into columns)
    uint32_t m_nFlags = 0;
    const char16_t* m_pszLocale = nullptr;
    const CNumRange* m_pDateFormat = nullptr;
    const char16_t* m_pszLocaleId = nullptr;
    /// Every new cell is written quoted (the separator holds what a quoted cell protects).
    bool m_bQuoteParts = false;
};

/// The text of cell `column` of the line text[0, len) for splitting into out (ReadSplitCell
/// of the cell the mode's scanner finds); 1 when it was unquoted or unescaped, 0 for the
/// text as it stands or for a line without the column (out then empty).
int32_t CsvSplitCellText(const CSV& mode, const char16_t* text, int32_t len, int32_t column, std::u16string& out);

/// The per-line work of the three kinds for one request, for the cell kind of the mode
/// (one instance per kind). Reused line after line; raises out of memory.
template <ECsvKind TKind>
class CColumnSplitter {
public:
    CColumnSplitter(const CSV& mode, const CSplitColumnRequest& request);
    ~CColumnSplitter();
    CColumnSplitter(const CColumnSplitter&) = delete;
    CColumnSplitter& operator=(const CColumnSplitter&) = delete;

    /// Into columns, first pass: widths[j] rises to the parts of the line's cell of
    /// column j less one (widths has one entry per split column).
    void CountLine(const char16_t* text, int32_t n, std::vector<int32_t>& widths);
    /// Into columns, second pass: the line rewritten into out with widths[j] new cells after
    /// split column j (a line short of a split column first gets empty cells up to it). A
    /// width below what the line needs is raised. False when the padded line does not read
    /// back with its cells (the mode cannot hold the new cells).
    bool SplitLine(const char16_t* text, int32_t n, std::vector<int32_t>& widths, std::u16string& out);
    /// Into lines: the line's text followed by one copy per further part, each after
    /// lineEnd, into out; false when the line lacks a split column (out then empty) or the
    /// mode cannot hold a part (NotHeld then). The number of lines made, less one, in added.
    bool IntoLines(const char16_t* text, int32_t n, std::u16string_view lineEnd, std::u16string& out,
                   int32_t& added);
    /// Units of the longest line the last IntoLines made.
    int64_t LongestMade() const { return m_nLongestMade; }
    /// In place: each split cell's parts, sorted or without repeats, joined by the separator
    /// again (written as a cell when it was special); a line without a split column keeps
    /// it. The limit always drops the rest here. False when the mode cannot hold a joined
    /// cell (an escaped text ending in a backslash before a separator).
    bool SortCells(const char16_t* text, int32_t n, std::u16string& out);
    /// The latest IntoLines failed on a part the mode cannot hold.
    bool NotHeld() const { return m_bNotHeld; }

private:
    /// The parts of cell[0, len): read (special or not), cut, sorted or thinned.
    void CutCell(const char16_t* cell, int32_t len, bool keepRest);
    /// Appends one part, as a cell or as it stands (escape modes always write it by their
    /// rule, followed: a separator comes after it); false, with nothing appended, when the
    /// mode cannot hold it.
    bool AppendPart(std::u16string_view part, bool asCell, bool followed, std::u16string& out);
    void ScanCells(const char16_t* text, int32_t n);
    /// The line of the stored cells m_stored at m_spans into out, made to read as them
    /// (JoinCellsHeld); false when the mode cannot.
    bool JoinStored(std::u16string& out);

    const CSV& m_mode;
    const CSplitColumnRequest& m_req;
    std::u16string_view m_sep;
    std::u16string_view m_delimiter;
    std::vector<CBeginEnd> m_cells;
    std::u16string m_cellText;
    std::u16string m_padded;
    /// The stored cells of the line being made, one after another, their ranges and views.
    std::u16string m_stored;
    std::vector<CBeginEnd> m_spans;
    std::vector<std::u16string_view> m_views;
    CSplitParts m_cut;
    bool m_bSpecial = false;
    bool m_bNotHeld = false;
    std::unique_ptr<CPartSort> m_pSort;
    /// Per split column: its parts as views into m_partTexts (into lines).
    std::vector<std::vector<std::u16string>> m_partTexts;
    int64_t m_nLongestMade = 0;
};

extern template class CColumnSplitter<ECsvKind::Escape>;
extern template class CColumnSplitter<ECsvKind::Quote>;
extern template class CColumnSplitter<ECsvKind::Plain>;

#pragma once
// The whole-document cell commands: adding quotes to every cell, taking off quotes that
// protect nothing, removing the line breaks held inside lines and duplicating a run of
// columns. The records of one run on the document's line-range driver, the per-line
// rewrites (pure, so that they are tested alone) and the layout step of the duplicate.

#include "core/csv/scan.h"
#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CSV;

/// Command ids of the cell commands (the conversion's command field).
inline constexpr uint16_t CmdRemoveUnnecessaryQuotes = 3902;
inline constexpr uint16_t CmdRemoveEmbeddedNL = 3922;
inline constexpr uint16_t CmdAddQuotes = 3966;
inline constexpr uint16_t CmdDuplicateColumns = 3998;

/// Flags of the commands: clear the history instead of recording the command, and the
/// caller already raised the new-undo-group mark.
inline constexpr uint32_t CellCmdDiscardUndo = 0x2;
inline constexpr uint32_t CellCmdUndoGroupRaised = 0x80000000u;

/// Help text of the line-break command: it looks at neither quotes nor mode.
inline constexpr const char16_t* RemoveEmbeddedNLHelp =
    u"Removes every carriage return and line feed held inside a line, wherever it stands, and joins the text "
    u"on both sides.";

/// The shared record of one run: set before the run, only read by the workers (the head's
/// stop flag aside).
struct CCellCommandData : CParallelData {
    const CSV* m_pSV = nullptr;
    const char16_t* m_pszDelimiter = nullptr;
    int32_t m_nDelimiterLen = 0;
    uint16_t m_wCommand = 0;
    /// Duplicate: the copied columns first..last.
    int32_t m_nFirstColumn = 0;
    int32_t m_nLastColumn = 0;
    /// Duplicate: the filter hides lines; a hidden line gets empty cells for the copy.
    bool m_bHideFiltered = false;
    /// Seam for tests: the store of this line fails with m_nFaultStatus (-1: none); out of
    /// memory raises the out-of-memory escape there.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
    /// Add Quotes and Remove Unnecessary Quotes: the cells left as they were (see
    /// AddQuotesLine), summed by the workers.
    std::atomic<int64_t> m_nCellsLeft{0};
};

/// The cells the calling thread's last Add Quotes or Remove Unnecessary Quotes left as
/// they were (see AddQuotesLine).
int64_t CellsLeftByLastQuoteCommand();
/// Test seam: while set, Add Quotes in an escape mode reads every cell it encloses again
/// with the mode's scanner, also the cells without a backslash it otherwise passes.
void SetProbeEveryEscapedCellForTest(bool probe);

/// The per-slot record: read and write context, the decode scratch of file-backed lines,
/// the buffer the new text is built in, the cell list and the byte scratch of the line
/// tests, and the slot's rewritten lines in `nCount`.
struct CCellCommandUniqData : CParallelSlot {
    CCellCommandUniqData() = default;
    CCellCommandUniqData(const CCellCommandUniqData&) = delete;
    CCellCommandUniqData& operator=(const CCellCommandUniqData&) = delete;
    ~CCellCommandUniqData();
    ov::HRESULT Initialize(CDocCore* doc, CCellCommandData* data);

    CLineBuf m_bufRead;
    std::u16string m_out;
    std::u16string m_extended;
    std::vector<CBeginEnd> m_cells;
    std::vector<char> m_bytes;
};

/// The per-line rewrites. Each builds the new text of line text[0, n) in out and returns
/// true when it differs from the old one (out is then the line's new text).
/// cells is scratch (Add Quotes and Remove Unnecessary Quotes leave the new cells' ranges
/// in out there).
/// Add Quotes: every cell not already enclosed (two units or more, first and last the
/// quote) is enclosed; in a quoted mode its inner quotes are doubled, so that reading the
/// cell gives its old text. An empty line stays.
/// left (when given) counts the cells left as they were because the change would move a
/// cell boundary or lose a unit (escape modes: a last cell ending in a backslash).
bool AddQuotesLine(const CSV& mode, const char16_t* text, int32_t n, std::vector<CBeginEnd>& cells,
                   std::u16string& out, int64_t* left = nullptr);
/// Remove Unnecessary Quotes: an enclosed cell loses its quotes when they protect nothing
/// (quoted modes: the inside holds no separator, quote, CR or LF; other modes: always).
/// Escape modes: every enclosed cell, and plain modes with a longer separator: every
/// enclosed cell, unless the inside would move a cell boundary or read other than the
/// cell without its pair (left counts those, as above).
bool RemoveUnnecessaryQuotesLine(const CSV& mode, const char16_t* text, int32_t n, std::vector<CBeginEnd>& cells,
                                 std::u16string& out, int64_t* left = nullptr);
/// Remove Embedded Line Breaks: every run of CR and LF is dropped, the sides joined.
bool RemoveEmbeddedNLLine(const char16_t* text, int32_t n, std::u16string& out);
/// Duplicate Columns: cells first..last copied after cell last (a short line first gets
/// empty cells up to last; hidden: empty cells instead of the copy). False when the line,
/// padded, does not read back with cell last (an escape mode line ending in a backslash,
/// a last cell ending in part of the separator): the mode cannot hold the copy.
bool DuplicateColumnsLine(const CSV& mode, const char16_t* text, int32_t n, int32_t first, int32_t last,
                          bool hidden, std::u16string& extended, std::u16string& out);

/// The layout of a duplicate of columns first..last: the array is extended to reach last
/// (each missing column `width` wide), then for j = first..last the entry edge(j) - left +
/// right is inserted after entry last (left the edge before first, 0 for column 0; right
/// the edge of last), and the block's width is added to every later entry. Pure.
std::vector<int32_t> DuplicatedSepPositions(const std::vector<int32_t>& positions, int32_t first, int32_t last,
                                            int32_t width);

#pragma once
// The cell walk of the conversions over several cells of a line of separated values
// (trimming each cell, clearing cells), and the per-line steps of the two cell workers:
// deleting a range of columns with one separator, and clearing the cells of a range.

#include "core/csv/scan.h"
#include "core/document/convert/convert_kinds.h"

#include <string>
#include <vector>

namespace ov::conv1 {

/// The cells of the line [p, p + n) by the mode's cell scanner: backslash escapes
/// (`CsvColumnRangeEsc`; a separator at the line's start always counts), quoted cells
/// (`GetColumnRangeQuoted`; a cell covers its quotes, separators inside quotes do not
/// count) or plain cells (`GetColumnRangePlain`). Each entry ends before its separator.
/// With a separator of one unit, a line without the quote (any line of the plain kind) is
/// split at each separator, which gives the same cells. ascii (may be null) gets whether
/// every unit of the line is below 0x80.
void ScanConvertCells(const CSV& mode, const char16_t* p, int32_t n, std::vector<CBeginEnd>& cells,
                      bool* ascii = nullptr);

/// Whether the mode's lines may be split at its one-unit separator sep, a line without the
/// unit quote (sep itself for the plain kind) having the scanners' cells, and the cells in
/// front of a line's first quote those of the scanners whatever follows it.
bool SplitsAtOneUnit(const CSV& mode, char16_t& sep, char16_t& quote);

/// The cells of the line [p, n) split at every separator unit sep, as the scanners find
/// them in a line without quotes: false, with cells of no use, when the line holds the unit
/// quote (give quote the value sep to split any line); else true with units the OR of every
/// unit. Sixty-four units a step: one bit a unit for the separators and the quotes, then
/// an entry for each separator bit. The scalar form tests unit by unit, the SSE2 form eight
/// units a vector test, with the same results; SplitCellsAtUnit is the SSE2 form wherever
/// the build targets SSE2.
bool SplitCellsAtUnit(const char16_t* p, int32_t n, char16_t sep, char16_t quote, std::vector<CBeginEnd>& cells,
                      char16_t& units);
bool SplitCellsAtUnitScalar(const char16_t* p, int32_t n, char16_t sep, char16_t quote,
                            std::vector<CBeginEnd>& cells, char16_t& units);
#if defined(__SSE2__)
bool SplitCellsAtUnitSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, std::vector<CBeginEnd>& cells,
                          char16_t& units);
#endif

/// The first cells of the line [p, p + n) as ScanConvertCells gives them, at least most of
/// them (most at least 1) when the line has that many: the split at a one-unit separator
/// stops after the 64-unit block where it has found the end of cell most - 1, so a line's
/// cells past it are left out or not, and so is the line's last one.
void ScanConvertCellsTo(const CSV& mode, const char16_t* p, int32_t n, size_t most, std::vector<CBeginEnd>& cells);

/// The split of ScanConvertCellsTo at a one-unit separator alone: false, with cells of no
/// use, where it does not give the scanners' cells (another separator, the escape kind, a
/// quote among the units read, an empty line, no SSE2).
bool SplitConvertCellsTo(const CSV& mode, const char16_t* p, int32_t n, size_t most, std::vector<CBeginEnd>& cells);

/// GetColumnSpan's answer, start and length from the split at the mode's one-unit
/// separator, 64 units a step up to the separator that ends cell last, where no quote
/// comes before it (the cells are counted, not listed; quotes behind the range do not
/// matter), else from GetColumnSpan itself. bySplit (may be null) gets whether the split
/// gave the answer.
bool GetColumnSpanBySplit(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                          int32_t& start, int32_t& length, bool allowEmpty, bool* bySplit = nullptr);

/// The cuts of clearing cells first..last of a line (ClearCellsCuts's answer) from the split
/// at the mode's one-unit separator, 64 units a step up to the separator that ends cell
/// last, without listing the cells before first: the spans of the cells with text, in
/// cuts (ascending, apart), and how many; -1, cuts empty, where the split cannot answer
/// (another separator, the escape kind, a quote before the range's end, an empty line, a
/// range with first < 0 or last < first, no SSE2).
int32_t ClearCutsBySplit(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                         std::vector<CBeginEnd>& cuts);

#if defined(__SSE2__)
/// The first most cells (most at least 1) of the split of SplitCellsAtUnit, or all of them
/// when the line has fewer, 64 units a step: false as that split answers when the
/// units read up to the block that ends cell most - 1 hold the quote.
bool SplitCellsAtUnitToSse2(const char16_t* p, int32_t n, char16_t sep, char16_t quote, size_t most,
                            std::vector<CBeginEnd>& cells);
#endif

/// The scratch of one walk: the line's cells and one cell's converted text.
struct CCellWalkBufs {
    std::vector<CBeginEnd> cells;
    CSpanBuf cell;
    /// The unquoted text of a quoted cell.
    std::u16string text;
};

struct CLineCells;

/// Converts each cell of first..min(last, cells - 1) on its own with op (a routine that
/// never lengthens its span) and writes the whole new line into out from 0 (out holds at
/// least n + 64 units); the separators and the units between cells stay. 1 with u the new
/// line's length when a cell changed; 0 when none did or the line has no more than first
/// cells.
/// plan (null: the line's own cells): the line's cells as its record reads them when the
/// record runs over several lines (PlanRecordCells). A piece of a cell that goes on from
/// an earlier line is not trimmed at its start (trimLeading), and one that goes on to the
/// next line not at its end (trimTrailing): those blanks are inside the cell.
int32_t WalkCells(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n, int32_t first,
                  int32_t last, PFN_CONVERT_SPAN op, CCellWalkBufs& bufs, CSpanBuf& out, int32_t& u,
                  const CLineCells* plan = nullptr, bool trimLeading = false, bool trimTrailing = false);

/// Converts the text of each cell of first..min(last, cells - 1) on its own with op (any
/// per-text routine, run over the cell's text as a line of its own; bound the Kind's least
/// buffer for a line of n units) and writes the whole new line into out from 0, growing it
/// with its contents: the separators and the units between cells stay as they are. A quoted
/// cell's text is its unquoted text (a doubled quote is one quote of it): the result goes
/// back between the cell's quotes with each quote doubled; a cell with text after its
/// closing quote stays as it stands, so the line keeps its cells. With held, a cell that
/// fails keeps its text and the first failure goes into *held. 1 with u the new line's
/// length when a cell changed; 0 when none did or the line has no more than first cells; a
/// negative status of op or E_CONVERT_LINE_TOO_LONG.
/// plan (quoted kind only; null: the line's own cells): the line's cells as its record
/// reads them when the record runs over several lines (PlanRecordCells). A piece that
/// continues a quoted cell opened on an earlier line runs to its closing quote (a doubled
/// quote is one quote of it) and is converted as that column's, written back with each
/// quote doubled; a piece left open at the line's end keeps no closing quote.
int32_t ConvertCellTexts(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n, int32_t first,
                         int32_t last, PFN_CONVERT_SPAN op, int64_t bound, CCellWalkBufs& bufs, CSpanBuf& out,
                         int32_t& u, ov::HRESULT* held = nullptr, const CLineCells* plan = nullptr);

/// One line of a record that runs over several lines: its cells (line positions), the
/// first of them column firstColumn, which continues a quoted cell opened on an earlier
/// line when continues is set; kept marks the pieces of a cell the conversion keeps as it
/// stands (a quoted cell with text after its closing quote, which may be on another line).
struct CLineCells {
    int64_t line = 0;
    int32_t firstColumn = 0;
    bool continues = false;
    /// The line's last cell goes on to the next line.
    bool carries = false;
    std::vector<CBeginEnd> cells;
    std::vector<uint8_t> kept;
};

/// The cells of each line of one record read as one text: joined holds the record's
/// lines, line k starting at starts[k] and lens[k] units long (the line breaks between
/// them are in joined too), line k being document line firstLine + k. The record's cells
/// are those ScanConvertCells finds in joined; a line gets the pieces of the cells it
/// holds, the one running over its start marked as continued. Appends one entry a line.
/// Raises out of memory.
void PlanRecordCells(const CSV& mode, const std::u16string& joined, const std::vector<int32_t>& starts,
                     const std::vector<int32_t>& lens, int64_t firstLine, std::vector<CLineCells>& out);

/// GetColumnSpan for a line of a record that runs over several lines, by its plan: the span
/// from the start of the record's cell first to the end of cell last (or the line's end,
/// where cell last goes on to the next line), when this line holds the start of cell
/// first; false when cell first starts on another line of the record (a span's start, where
/// indentation goes, lies on one line only) or the record has no such cell. An empty span
/// counts with allowEmpty.
bool PlanColumnSpan(const CLineCells& plan, int32_t n, int32_t first, int32_t last, int32_t& start, int32_t& length,
                    bool allowEmpty);

/// The cell operation of clearing: a cell with text loses all of it.
ov::HRESULT ClearSpan(const CConvertParams&, const char16_t* line, int32_t n, int32_t s, int32_t k, CSpanBuf& out,
                      int32_t& u);

/// The units [from, to) that deleting columns first..last of a line (id 0x1000E) takes
/// out, by the rules of DeleteColumnsOfLine; false when nothing is to go. With bySplit the
/// columns are found by GetColumnSpanBySplit, else by GetColumnSpan: the same answer.
bool DeleteColumnsCut(const CSV* mode, const char16_t* p, int32_t n, int32_t first, int32_t last, int32_t& from,
                      int32_t& to, bool bySplit = false);

/// Deleting columns first..last of a line (id 0x1000E) into out from 0 (the whole new
/// line; out holds at least n + 64 units). With a mode: the span of the columns goes with
/// the separator behind it when it starts the line, else with the separator in front of
/// it. Without a mode (a document shown as hexadecimal, three units a byte): units
/// 3 * first to min(n, 3 * last + 3). 1 with u the new length; 0 when the line lacks column
/// first or nothing is to go.
int32_t DeleteColumnsOfLine(const CSV* mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                            CSpanBuf& out, int32_t& u);

/// The units [from, to) that clearing the one column of a line takes out (its span); false
/// when the line lacks the column or its cell is empty.
/// bySplit as DeleteColumnsCut takes it.
bool ClearColumnCut(const CSV& mode, const char16_t* p, int32_t n, int32_t column, int32_t& from, int32_t& to,
                    bool bySplit = false);

/// The cells that clearing columns first..last of a line empties, as WalkCells with
/// ClearSpan finds them: their spans at the front of bufs.cells (ascending, apart); the
/// answer is how many (0: the line keeps its text).
int32_t ClearCellsCuts(const CSV& mode, const char16_t* p, int32_t n, int32_t first, int32_t last,
                       CCellWalkBufs& bufs);

/// Clearing the cells of columns first..last of a line (id 0x1000F) into out from 0: each
/// cell of the range loses its text (quotes included), the separators stay; one column
/// loses its span. 1 with u the new length; 0 when the line lacks column first or every
/// cell of the range is empty.
int32_t ClearColumnsOfLine(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n,
                           int32_t first, int32_t last, CCellWalkBufs& bufs, CSpanBuf& out, int32_t& u);

/// The Base64 Kinds over the cells first..last of a line, each non-empty cell by itself,
/// into out from 0 (the whole new line): a cell that is not decoded keeps its text, and the
/// line is rewritten when any cell was converted. 1 with u the new length; 0 when no cell
/// changed. held gets the first failure of a cell (the line may still change by the other
/// cells); a negative status only
/// when the line would become too long.
int32_t Base64CellsOfLine(const CConvertParams& params, const CSV& mode, const char16_t* p, int32_t n,
                          int32_t first, int32_t last, bool encode, CSpanBuf& out, int32_t& u, ov::HRESULT& held);

}  // namespace ov::conv1

#pragma once
// The pieces of the fill commands that live beside the view core: the search for a full
// cell along a line of separated values, the column search of flash fill, and the record
// the auto fill dialog exchanges with the view core.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CSV;

/// The statuses the fill commands answer with.
inline constexpr int FillBadArgument = int(0x80070057u);
inline constexpr int FillFailed = int(0x80004005u);
inline constexpr int FillAborted = int(0x80004004u);
inline constexpr int FillNoMemory = int(0x8007000Eu);
/// A fill or flash fill whose source or destination reaches past the narrowed lines: the
/// view's "outside the narrowed range" (nothing changed).
inline constexpr int FillNarrowed = int(0xA0000019u);
/// A line the fill would make longer than the longest line a document holds ("A line or the
/// document would become too long."; nothing changed).
inline constexpr int FillLineTooLong = int(0xA0000035u);
/// A downward fill that would add lines below a last line the filter hides (nothing changed).
inline constexpr int FillBelowHiddenLastLine = int(0xA00000A9u);
/// A fill of cells whose block a record running over several lines reaches (a quoted cell
/// holding a line break): the cell writers work on each line by itself (nothing changed).
inline constexpr int FillRecordOverLines = int(0xA00000A4u);
/// The line store's largest line count: a fill's far line must lie below it.
inline constexpr int64_t FillMaxLines = 0xFFFFFFFFFELL;

/// Whether lines top..bottom reach outside a narrowed document's lines (below them only
/// when the narrowed range has a bottom of its own: one running to the document's end may
/// grow). False in a document that is not narrowed.
bool FillReachesPastNarrowed(const CDocCore& doc, int64_t top, int64_t bottom);

/// Inserts feeds (line breaks) at the end of the last line as one recorded insertion: the
/// lines a downward fill adds below it. The last line keeps its marks (an empty one too,
/// which the insertion alone would hand to the new last line). The insertion's status.
ov::HRESULT FillAddLinesBelow(CDocCore& doc, const std::u16string& feeds);

/// A cell's text as stored (quotes and escapes kept; empty when the cell does not exist):
/// the examples of a fill, which are written back as they are.
std::u16string FillStoredCellText(CDocCore& doc, CPointU cell);

/// The first cell column from first toward last (both included; forward: rightward) whose
/// cell on the line is not empty, by the mode's cell scanner; columns beyond the line's
/// last cell are empty. -1 when there is none (or first lies beyond last).
int32_t FindNonEmptyColumn(const CSV& mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                           bool forward);

/// Whether cell `column` of a line is not empty as the mode's cell scanner finds it (the
/// cell exists with a length above 0, its quotes counted): the search for the first full
/// cell below a fill's source. Lines of quoted or plain cells with a one-unit separator
/// are split by the kernels' match masks (a line holding a quote of a quoted mode, and
/// every other mode, go to the scanner).
bool FillCellFull(const CSV& mode, const char16_t* text, int32_t len, int32_t column);

/// Lines from which the fill's search for the first full cell below its source runs on the
/// pool, in blocks of a sixteenth of it (tests lower it).
extern int64_t FillSearchParallelLines;

/// Lines of a fill's block from which its check for records over several lines shows the
/// document's edit progress, with Stop (tests lower it).
extern int64_t FillRecordCheckProgressLines;

/// Flash fill's search for the next piece of the example: from position (in) to the end
/// of the example, at each position the columns of the example row in order; a column
/// matches when its cell is not empty, fits in the rest of the example and equals it
/// there exactly (caseKind 0) or ignoring case (caseKind from that part of the example:
/// 1 lower, 2 upper, 3 capitalised words, 0 mixed). The column, with position (out) where
/// the match begins and its length; -1 when none matches.
int32_t FlashFillFindColumn(const std::vector<std::u16string>& row, const std::u16string& example, int64_t& position,
                            int64_t& length, uint8_t& caseKind);

/// The case of a text's letters: 1 all lower, 2 all upper, 3 every word capitalised
/// (its first letter upper, the rest lower), 0 otherwise or without letters.
uint8_t FlashFillCaseOf(const std::u16string& text);

/// The auto fill dialog's record: prepared from the selection by AutoFillDialogBeginCore,
/// shown and edited by the dialog, applied by AutoFillDialogEndCore.
struct CAutoFillDialog {
    /// The step: the detected one after Begin, the user's for End.
    int64_t diff = 0;
    /// Cells or lines the filled range reaches in the fill direction, examples included.
    int64_t lines = 10;
    /// 0 right, 1 down, 2 left, 3 up.
    int dir = 1;
    /// After Begin the detection kind (-1, 0, 1, 2); for End 1 series, 0 copy, else the
    /// default mode.
    int type = 0;
    /// More than one example.
    uint8_t multiple = 0;
    /// The selection is made of cells (a separated-values document).
    uint8_t cells = 0;
    /// The examples in reading order.
    std::vector<std::u16string> examples;
    int64_t count = 1;
    /// Separated values: the top-left and bottom-right selected cells.
    CPointU top{0, 0};
    CPointU bottom{0, 0};
    /// The detected next value.
    int64_t next = 0;
};

/// What differs between two texts of a line a fill writes: before's units [head, head +
/// oldUnits) stand where after's [head, head + newUnits) come, the units before and after
/// the same in both. A pair of surrogates is never cut apart (a base letter and its mark
/// may be: the text written is the same).
struct CDifferingMiddle {
    size_t head = 0, oldUnits = 0, newUnits = 0;
};

inline CDifferingMiddle DifferingMiddle(std::u16string_view before, std::u16string_view after)
{
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    if (head > 0 && IsHighSurrogateUnit(before[head - 1]))
        --head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (tail > 0 && IsLowSurrogateUnit(before[before.size() - tail]))
        --tail;
    return {head, before.size() - head - tail, after.size() - head - tail};
}

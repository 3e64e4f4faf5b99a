#pragma once
// Separator counts and cell widths of one line of separated values, for the layout and
// the validation of a document: how many separators a line holds, how wide each of its
// cells is (in code units or display columns), and the first quoting problem.
//
// Every scanner reads a span [first, last) of UTF-16 units and writes only the outputs
// it is given, so many threads may scan their own lines at once. Widths only grow: entry
// i of a width vector becomes the larger of its value and the width of cell i. The
// all-columns form (column -1) raises every cell's entry and appends entries for further
// cells; the one-column form raises only entry `column` (growing the vector with zeros up
// to it) and leaves the vector alone when the line lacks that cell. The count is the
// number of separators that end a cell (cells minus one).
//
// The quoted scanners return 0 or SepQuoteProblem and write the position of the line's
// first quoting problem (units from first) while *problem is still -1. The strict forms,
// used when a quoted cell may run on over the next lines, stop at the first quote that
// cannot belong to a cell of this line. The lenient forms flag the same problems, but
// count and measure the cells exactly as the cell scanners of scan.h split the line, so
// that a line is laid out with the cells every column operation acts on.
//
// A separator string of fewer than one unit is refused: count 0, no flag, nothing
// measured. Widths saturate at INT32_MAX.

#include <cstdint>
#include <string>
#include <vector>

/// The widest cell of every column, one entry per column.
using CSepWidths = std::vector<int>;

/// The result flag of a line with a quoting problem.
constexpr uint32_t SepQuoteProblem = 8;
/// The result flag of a byte scan that met a quoted cell still open at the line's end.
constexpr uint32_t SepOpenQuotedCell = 0x20000000;

/// Display columns of [first, last): zero-width invisible units, wide units two columns,
/// a combining mark, variation selector or joined jamo adds nothing to the character it
/// follows inside the walk (the walk starts at the first unit at or above U+00A0).
int CellDispWidth(const char16_t* first, const char16_t* last);

/// Raises entry `column` of widths (grown with zeros up to it) to CellDispWidth of the
/// span plus extra, saturating at INT32_MAX.
void AddCellDispWidth(const char16_t* first, const char16_t* last, int column, int extra, CSepWidths& widths);

/// Scans a Markdown table row (UTF-16 text or stored bytes) so that it has a pipe as its
/// first and its last non-blank unit: when `markdown` is clear, or the row has both, scan(first, last, sep) runs on the
/// row itself; otherwise on a temporary copy with the missing outer pipes added and the
/// pipe as separator. Returns what scan returns.
template <class TChar, class TScan>
auto PadMarkdownRow(bool markdown, const TChar* first, const TChar* last, TChar sep, TScan&& scan)
{
    if (!markdown)
        return scan(first, last, sep);
    const TChar* lead = first;
    while (lead < last && (*lead == TChar(' ') || *lead == TChar('\t')))
        ++lead;
    const TChar* trail = last;
    while (trail > lead && (trail[-1] == TChar(' ') || trail[-1] == TChar('\t')))
        --trail;
    const bool leadPipe = lead < trail && *lead == TChar('|');
    const bool trailPipe = lead < trail && trail[-1] == TChar('|');
    if (leadPipe && trailPipe)
        return scan(first, last, sep);
    std::basic_string<TChar> row;
    row.reserve(size_t(last - first) + 2);
    if (!leadPipe)
        row += TChar('|');
    row.append(first, last);
    if (!trailPipe)
        row += TChar('|');
    return scan(row.data(), row.data() + row.size(), TChar('|'));
}

// Escape kind: a separator preceded by a backslash does not split (only that one unit
// is looked at; a separator as the first unit always splits).

int CountSepEsc(char16_t sep, const char16_t* first, const char16_t* last);
/// CountSepEsc on the padded Markdown row; writes the count and returns 0.
uint32_t CountSepEscMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last, int* count);
int CountSepEscStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last);
int AdjustSepPosEsc(char16_t sep, const char16_t* first, const char16_t* last, int column, CSepWidths& widths);
uint32_t AdjustSepPosEscMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last, int column,
                           CSepWidths& widths, int* count);
/// Display columns. With `markdown` the all-columns form returns 0 at once, without
/// measuring it, when cell 0 or 1 is the row's last while existing entries are raised.
int AdjustSepPosEscDisp(char16_t sep, const char16_t* first, const char16_t* last, int column, CSepWidths& widths,
                        bool markdown);
/// Display columns when the span holds a unit at or above U+00A0, else code units.
int AdjustSepPosEscStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last, int column,
                       CSepWidths& widths);

// Plain kind: every separator splits; separator strings match left to right without
// overlap. The one-unit plain count is the kernel CountCharW.

int CountSepStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last);
int AdjustSepPosPlain(char16_t sep, const char16_t* first, const char16_t* last, int column, CSepWidths& widths);
uint32_t AdjustSepPosPlainMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last, int column,
                             CSepWidths& widths, int* count);
int AdjustSepPosPlainDisp(char16_t sep, const char16_t* first, const char16_t* last, int column,
                          CSepWidths& widths, bool markdown);
/// Writes the count and returns 0; measure as AdjustSepPosEscStr.
uint32_t AdjustSepPosPlainStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last,
                              int column, CSepWidths& widths, int* count);

// Quoted kind, strict and lenient. A line without the quote is plain text (the one-unit
// width forms pad a Markdown row first). A quoted cell is measured with its quotes; the
// empty cell after a final separator of a line with a quote is not measured.

uint32_t CountSepQuoted(const char16_t* first, const char16_t* last, int* count, char16_t sep, int* problem,
                        char16_t quote);
uint32_t AdjustSepPosQuoted(const char16_t* first, const char16_t* last, int column, int* count, char16_t sep,
                            CSepWidths& widths, int* problem, char16_t quote, bool markdown);
uint32_t AdjustSepPosQuotedDisp(const char16_t* first, const char16_t* last, int column, int* count, char16_t sep,
                                CSepWidths& widths, int* problem, char16_t quote, bool markdown);
uint32_t CountSepQuotedStr(const char16_t* first, const char16_t* last, int* count, const char16_t* sep, int sepLen,
                           int* problem, char16_t quote);
uint32_t AdjustSepPosQuotedStr(const char16_t* first, const char16_t* last, int column, int* count,
                               const char16_t* sep, int sepLen, CSepWidths& widths, int* problem, char16_t quote);
uint32_t AdjustSepPosQuotedStrDisp(const char16_t* first, const char16_t* last, int column, int* count,
                                   const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                   char16_t quote);

uint32_t CountSepQuotedLenient(const char16_t* first, const char16_t* last, int* count, char16_t sep, int* problem,
                               char16_t quote);
uint32_t AdjustSepPosQuotedLenient(const char16_t* first, const char16_t* last, int column, int* count,
                                   char16_t sep, CSepWidths& widths, int* problem, char16_t quote, bool markdown);
uint32_t AdjustSepPosQuotedLenientDisp(const char16_t* first, const char16_t* last, int column, int* count,
                                       char16_t sep, CSepWidths& widths, int* problem, char16_t quote,
                                       bool markdown);
uint32_t CountSepQuotedLenientStr(const char16_t* first, const char16_t* last, int* count, const char16_t* sep,
                                  int sepLen, int* problem, char16_t quote);
uint32_t AdjustSepPosQuotedLenientStr(const char16_t* first, const char16_t* last, int column, int* count,
                                      const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                      char16_t quote);
uint32_t AdjustSepPosQuotedLenientStrDisp(const char16_t* first, const char16_t* last, int column, int* count,
                                          const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                          char16_t quote);

#pragma once
// Separator counts and cell widths of records whose quoted cells may hold line breaks,
// and the selectors that pick a scanner for a mode. A quoted cell still open at the end
// of its line is followed over the next lines (at most the mode's lines per cell); when
// its closing line is found the lines count as one record, the cell's width runs over
// them and the line breaks inside it are collected as joins that make the record one
// line. The lines come through ILineSource, so the followers need no document.

#include "core/csv/sep_count.h"

#include <cstdint>
#include <string>
#include <vector>

struct CSV;

/// The lines a follower reads.
class ILineSource {
public:
    virtual ~ILineSource() = default;
    /// Lines that may be read (a line still being loaded is not counted).
    virtual int64_t LineCount() const = 0;
    /// Line `line`: 0 with its text and length (valid until the next ReadLine), or a
    /// negative status when it cannot be read.
    virtual int32_t ReadLine(int64_t line, const char16_t*& text, int32_t& len) = 0;
    /// The line's end: 0 CR LF, 1 CR, 2 LF, 3 none.
    virtual uint8_t LineEnd(int64_t line) const = 0;
};

/// One run of line breaks inside a quoted cell: replacing the text from (start line,
/// start column) to (end line, column 0) with m_text (the same breaks) joins the lines.
struct CSepJoin {
    int64_t m_nStartLine;
    int32_t m_nStartColumn;
    int64_t m_nEndLine;
    std::u16string m_text;

    friend bool operator==(const CSepJoin&, const CSepJoin&) = default;
};

/// What a multi-line scan reads and writes besides the line: the source, the current
/// line (moved to the record's last line), the lines per cell (1 to 10,000,000) and the
/// join list (the follower appends all joins of a record or none).
struct CSepRecord {
    ILineSource* m_pSource;
    int64_t m_nLine;
    int32_t m_nLinesCell;
    std::vector<CSepJoin>* m_pJoins;
};

/// Returned with SepQuoteProblem when a line the follower needed could not be read; the
/// caller reports the pass as failed rather than the record as joined or not.
constexpr uint32_t SepLineReadFailed = 0x100;

// Multi-line scanners: the lenient quoted rules, with an open cell followed to its
// closing line. Positions (problem position) count from the start of the line the scan
// ends in. Widths of a followed cell add its part on every line and the line breaks.

uint32_t CountSepQuotedMultiLine(CSepRecord& record, const char16_t* first, const char16_t* last, int* count,
                                 char16_t sep, int* problem, char16_t quote);
uint32_t CountSepQuotedMultiLineStr(CSepRecord& record, const char16_t* first, const char16_t* last, int* count,
                                    const char16_t* sep, int sepLen, int* problem, char16_t quote);
uint32_t AdjustSepPosQuotedMultiLine(CSepRecord& record, const char16_t* first, const char16_t* last, int column,
                                     int* count, char16_t sep, CSepWidths& widths, int* problem, char16_t quote,
                                     bool markdown);
uint32_t AdjustSepPosQuotedMultiLineDisp(CSepRecord& record, const char16_t* first, const char16_t* last,
                                         int column, int* count, char16_t sep, CSepWidths& widths, int* problem,
                                         char16_t quote, bool markdown);
uint32_t AdjustSepPosQuotedMultiLineStr(CSepRecord& record, const char16_t* first, const char16_t* last,
                                        int column, int* count, const char16_t* sep, int sepLen,
                                        CSepWidths& widths, int* problem, char16_t quote);
uint32_t AdjustSepPosQuotedMultiLineStrDisp(CSepRecord& record, const char16_t* first, const char16_t* last,
                                            int column, int* count, const char16_t* sep, int sepLen,
                                            CSepWidths& widths, int* problem, char16_t quote);

// Followers. The cell left open at the end of the line [lineStart, lineEnd) is looked
// for in the next record.m_nLinesCell lines: the closing line is the first that holds a
// quote which is not doubled (as the cell scanners close a quoted section, before the
// line's end, the separator or other text). When found, the record's joins are appended,
// record.m_nLine, lineStart and lineEnd move to the closing line and its first quote is
// returned: the scan goes on there inside the open cell. Otherwise null; SepQuoteProblem is or-ed into
// flags (with SepLineReadFailed when a line could not be read) and *problem, when -1,
// becomes the position of quoteBefore (the last quote searched from) in the line.

const char16_t* FollowQuotedCell(CSepRecord& record, const char16_t*& lineStart, const char16_t*& lineEnd,
                                 const char16_t* quoteBefore, uint32_t& flags, int* problem, char16_t quote,
                                 const char16_t* sep, int sepLen);
/// As FollowQuotedCell; on success it also adds to carried the open cell's width from
/// cellStart to the end of its line (display columns when `display`, else code units),
/// the lines it runs over and their line breaks, and moves cellStart to the closing line.
const char16_t* FollowQuotedCellWidth(CSepRecord& record, const char16_t*& lineStart, const char16_t*& lineEnd,
                                      const char16_t* quoteBefore, uint32_t& flags, int* problem, char16_t quote,
                                      const char16_t* sep, int sepLen, const char16_t*& cellStart, int& carried,
                                      bool display);

// Display forms with Markdown row padding, and the escape string form in display columns.

uint32_t AdjustSepPosEscDispMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last,
                               int column, CSepWidths& widths, int* count);
uint32_t AdjustSepPosPlainDispMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last,
                                 int column, CSepWidths& widths, int* count);
int AdjustSepPosEscStrDisp(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last,
                           int column, CSepWidths& widths);

// Selectors. `record` may be null when multiLine is 0. Display forms are chosen for a
// line that holds a unit at or above U+00A0.

/// The multi-line scanner when multiLine is set, else the lenient one.
uint32_t CountSepQuotedAny(CSepRecord* record, const char16_t* first, const char16_t* last, int* count,
                           const char16_t* sep, int sepLen, int* problem, char16_t quote, uint8_t multiLine);
uint32_t AdjustSepPosQuotedAny(CSepRecord* record, const char16_t* first, const char16_t* last, int column,
                               int* count, char16_t sep, CSepWidths& widths, int* problem, char16_t quote,
                               bool markdown, uint8_t multiLine);
uint32_t AdjustSepPosQuotedStrAny(CSepRecord* record, const char16_t* first, const char16_t* last, int column,
                                  int* count, const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                  char16_t quote, uint8_t multiLine);

/// Count and quote check of one line by the mode's kind. A mode without a separator
/// counts 0.
uint32_t CountSepLine(const CSV& mode, bool markdown, CSepRecord* record, const char16_t* first,
                      const char16_t* last, int* count, int* problem, uint8_t multiLine);
/// Count and widths of one line by the mode's kind.
uint32_t AdjustSepPosLine(const CSV& mode, bool markdown, CSepRecord* record, const char16_t* first,
                          const char16_t* last, int column, int* count, CSepWidths& widths, int* problem,
                          uint8_t multiLine);

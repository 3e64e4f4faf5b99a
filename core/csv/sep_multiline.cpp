/*
 * Counts the separators of a record and raises its cell widths, going on into later lines while a
 * quoted cell stays open. The selectors at the end choose a scanner by mode, separator length and
 * line content; the multi-line wrappers fix the measure as a template argument and enter MultiUnit
 * or MultiStr. These give a line without a quote to the plain scanners and other lines to
 * ScanMultiLine, which calls Follow when a quoted section has no closing quote left in its line.
 * Follow alone moves the record's line number and adds joins. A problem position is stored only if
 * *problem holds -1 on entry.
 */
#include "core/csv/sep_multiline.h"

#include "core/csv/detail/sep_count_impl.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <type_traits>
#include <utility>

using ov::sep_detail::ClampWidth;
using ov::sep_detail::CMeasureDisp;
using ov::sep_detail::CMeasureNone;
using ov::sep_detail::CMeasureUnits;
using ov::sep_detail::CSepString;
using ov::sep_detail::CSepUnit;
using ov::sep_detail::RaiseWidth;

namespace {

// Maps the code of ILineSource::LineEnd to the break itself. The result points to a literal, so it
// stays valid while other lines are read. Only the low two bits count, and kind 3 gives an empty
// text of length 0.
const char16_t* LineEndText(uint8_t kind, int& len)
{
    switch (kind & 3) {
    case 0:
        len = 2;
        return u"\r\n";
    case 1:
        len = 1;
        return u"\r";
    case 2:
        len = 1;
        return u"\n";
    default:
        len = 0;
        return u"";
    }
}

// Tells whether the line needs the display measure. An empty or null range is answered with false
// before NextOutsideRange is called.
bool HasWide(const char16_t* first, const char16_t* last)
{
    return first < last && NextOutsideRange(first, last, 0, 0xA0);
}

// ReadFailed is kept apart from NotFound because it adds SepLineReadFailed to the flags; both
// leave the record as it was.
enum class EFollow { Found, NotFound, ReadFailed };

// The result of Follow. The text fields are set only when a closing line was found, and m_pText
// points into the source's buffer, so it ends with the next ReadLine.
struct CFollowed {
    EFollow m_kind = EFollow::NotFound;
    const char16_t* m_pText = nullptr;  // the closing line
    int32_t m_nLen = 0;
    // The first quote of the line, which need not be the closing one: in a""b" it is 1, while the
    // quote at 4 closes the cell. The scan thus passes the doubled pair itself.
    int32_t m_nFirstQuote = 0;          // where the scan goes on in it
    // Leaves out the closing line's own part, which the scan measures when the cell ends.
    int64_t m_nWidth = 0;               // the open cell over the lines left, line breaks included
};

// Finds the closing line of the cell left open at the end of the current line: the
// first of the next linesCell lines that holds a quote which is not doubled. It closes
// the cell as the cell scanners close a quoted section: before the line's end or the
// separator, or before other text, which then belongs to the cell up to the next
// separator; so the record joined is read as the cells counted here. On success
// appends the record's joins (all built before any is appended) and moves the record
// to the closing line. The carried width is measured only when TMeasure measures.
template <class TMeasure, class TSep>
CFollowed Follow(CSepRecord& record, const TSep& sep, char16_t quote, const char16_t* lineStart,
                 const char16_t* lineEnd, const char16_t* cellStart)
{
    CFollowed out;
    // The open cell is measured before other lines are read into the source's buffer.
    const int64_t openWidth = TMeasure::Measures ? TMeasure::Width(cellStart, lineEnd) : 0;
    const int64_t current = record.m_nLine;
    // A limit of 0 or less still lets one further line be tried.
    const int64_t linesCell = std::clamp<int64_t>(record.m_nLinesCell, 1, 10000000);
    const int64_t bound = std::min<int64_t>(current + linesCell + 1, record.m_pSource->LineCount());
    std::vector<int32_t> lengths;    // lines current + 1 ... closing line
    std::vector<int64_t> widths;     // their widths, when measuring
    int64_t closing = -1;
    // Nothing in the record is changed in this loop, so a failed read or a search without result
    // can return at once with nothing to undo.
    for (int64_t line = current + 1; line < bound && closing < 0; ++line) {
        const char16_t* text = nullptr;
        int32_t len = 0;
        if (record.m_pSource->ReadLine(line, text, len) < 0) {
            out.m_kind = EFollow::ReadFailed;
            return out;
        }
        // Lengths and widths are kept because each ReadLine may replace the text of the line
        // before, and the joins are built only after the closing line is known.
        lengths.push_back(len);
        if constexpr (TMeasure::Measures)
            widths.push_back(TMeasure::Width(text, text + len));
        const char16_t* end = text + len;
        const char16_t* first = nullptr;
        // Walks the quotes of one line, starting inside the open cell. A line with no quote, or
        // with doubled ones only, belongs wholly to the cell and the next line is tried.
        for (const char16_t* p = text; p < end;) {
            const char16_t* q = wmemchr_fast(p, quote, static_cast<unsigned long>(end - p));
            if (!q)
                break;
            if (!first)
                first = q;
            const char16_t* a = q + 1;
            // The order matters: the end test keeps *a from being read past the text, and the
            // separator test comes before the doubled one, so a separator that starts with the
            // quote character still ends the cell.
            if (a == end || sep.At(a, end) || *a != quote) {
                closing = line;
                out.m_pText = text;
                out.m_nLen = len;
                out.m_nFirstQuote = int32_t(first - text);
                break;
            }
            p = a + 1;  // a doubled quote stays inside the cell
        }
    }
    if (closing < 0)
        return out;

    std::vector<CSepJoin> joins;
    // The join being built. It is held back because empty lines after it lengthen it instead of
    // starting a join of their own.
    CSepJoin pending{};
    bool hasPending = false;
    int64_t width = openWidth;
    // Runs over the lines whose break lies inside the cell, from the current line up to the one
    // before the closing line. The closing line's width is in the list but is not added here.
    for (int64_t line = current; line < closing; ++line) {
        int breakLen = 0;
        const char16_t* breaks = LineEndText(record.m_pSource->LineEnd(line), breakLen);
        // For the current line only the distance between its ends is taken; its text is not read
        // again. The line after it has index 0 in lengths.
        const int32_t n = line == current ? int32_t(lineEnd - lineStart) : lengths[size_t(line - current - 1)];
        if (line != current && TMeasure::Measures)
            width += widths[size_t(line - current - 1)];
        // A break counts by its code units in either measure: 2 for CR LF, 1 for CR or LF.
        width += breakLen;
        if (n > 0 || !hasPending) {
            if (hasPending)
                joins.push_back(std::move(pending));
            pending = CSepJoin{line, n, line + 1, std::u16string(breaks, size_t(breakLen))};
            hasPending = true;
        } else {
            ++pending.m_nEndLine;
            pending.m_text.append(breaks, size_t(breakLen));
        }
    }
    if (hasPending)
        joins.push_back(std::move(pending));
    // No exact reserve here: the list grows record by record, and only geometric growth
    // keeps a pass over many joined records linear.
    std::vector<CSepJoin>& list = *record.m_pJoins;
    for (CSepJoin& join : joins)
        list.push_back(std::move(join));
    // Moves the record on, so a further cell left open in the closing line is followed from there,
    // with the full number of lines per cell again.
    record.m_nLine = closing;
    out.m_kind = EFollow::Found;
    out.m_nWidth = width;
    return out;
}

// The lenient quoted scan of scan.h's cells with open cells followed over the next
// lines. Cells are recorded with the width carried from the lines already left.
template <class TSep, class TMeasure>
uint32_t ScanMultiLine(CSepRecord& record, const TSep& sep, const char16_t* first, const char16_t* last,
                       char16_t quote, CSepWidths* widths, int column, int* count, int* problem)
{
    uint32_t flags = 0;
    // Width of the current cell on lines already left. It stays 0 until a cell has been followed.
    int64_t carried = 0;
    const char16_t* lineStart = first;
    // Keeps the first problem only, and does not overwrite a position the caller already holds.
    // lineStart is captured by reference, so the position counts from the line the scan is in at
    // that moment.
    auto flag = [&](const char16_t* at) {
        if (flags & SepQuoteProblem)
            return;
        flags |= SepQuoteProblem;
        if (*problem == -1)
            *problem = int(at - lineStart);
    };
    // Number of separators passed, which is also the index of the cell being read; joined lines do
    // not reset it.
    int index = 0;
    // Ends a cell: records its last part plus the carried width. A negative column records all
    // cells, otherwise only the one with that index.
    auto cell = [&](const char16_t* b, const char16_t* e) {
        if constexpr (TMeasure::Measures) {
            if (column < 0 || index == column)
                RaiseWidth(*widths, index, ClampWidth(carried + TMeasure::Width(b, e)));
        }
        // Cleared for skipped columns too, or the next cell would inherit the width of a followed
        // one.
        carried = 0;
    };
    const char16_t* start = first;
    const char16_t* pos = first;
    for (;;) {
        const char16_t* h = sep.FindOrQuote(pos, last, quote);
        if (!h)
            break;
        if (sep.At(h, last)) {
            cell(start, h);
            ++index;
            start = pos = h + sep.Len();
            // The line ends with a separator. The empty cell after it is not recorded, but the
            // separator is counted: a,b, gives 2.
            if (start >= last) {
                *count = index;
                return flags;
            }
            continue;
        }
        // A quote that is not where a cell or the scan's next position begins opens nothing. In
        // a"b it is flagged at 1 and the scan goes on at 2, still in the same cell.
        if (h != pos) {
            flag(h);
            pos = h + 1;
            continue;
        }
        // Three positions for the quoted section: lastQuote is reported if it never closes, from
        // is where the search for the next quote starts, and resume is used when the section is
        // given up.
        const char16_t* lastQuote = h;
        const char16_t* from = h + 1;
        const char16_t* resume = h + 1;  // where an unterminated cell lets the scan go on
        for (;;) {
            const char16_t* c = sep.FindQuote(from, last, quote);
            if (!c) {
                // No quote is left in this line, so the section can close only in a later one. The
                // cell's part from start to last is measured inside the call, before the pointers
                // move.
                const CFollowed next = Follow<TMeasure>(record, sep, quote, lineStart, last, start);
                if (next.m_kind == EFollow::Found) {
                    // The record goes on in the closing line, inside the open cell.
                    carried = std::min<int64_t>(carried + next.m_nWidth, INT32_MAX);
                    // The cell now goes on at the start of the closing line; everything before it
                    // is in carried. Setting start here keeps the old line from being measured
                    // twice.
                    lineStart = start = resume = next.m_pText;
                    last = next.m_pText + next.m_nLen;
                    // The search goes on at the line's first quote, since nothing before it can
                    // close the cell.
                    lastQuote = from = lineStart + next.m_nFirstQuote;
                    // The separator object has been searching the previous line, so it is reset
                    // before it is used on the new text.
                    sep.Reset();
                    continue;
                }
                if (next.m_kind == EFollow::ReadFailed)
                    flags |= SepLineReadFailed;
                // The section is given up: the scan returns to just after its opening quote and
                // counts the separators inside it as ordinary ones. For "a,b without a closing
                // quote the problem is at 0 and the count is 1.
                flag(lastQuote);
                pos = resume;
                break;
            }
            // True leaves the quoted section and the outer loop goes on at pos; false stays inside
            // it and searches on at from.
            if (ov::sep_detail::AfterQuote(sep, c, last, quote, flag, pos, from, lastQuote))
                break;
        }
    }
    // The last cell has no separator after it, so it is recorded without raising index.
    cell(start, last);
    *count = index;
    return flags;
}

// Entry for a separator of one unit. widths may be null with CMeasureNone, because each use of it
// is compiled only for a measure that measures.
template <class TMeasure>
uint32_t MultiUnit(CSepRecord& record, const char16_t* first, const char16_t* last, int column, int* count,
                   char16_t sep, CSepWidths* widths, int* problem, char16_t quote, bool markdown)
{
    // Without a quote no cell can be left open, so the record is not touched, no line is read and
    // *problem keeps its value. The empty test comes first, so the length passed to the search is
    // above zero.
    if (first >= last || !wmemchr_fast(first, quote, static_cast<unsigned long>(last - first))) {
        if constexpr (!TMeasure::Measures) {
            *count = first < last ? int(CountCharW(first, last, sep)) : 0;
        } else {
            *count = PadMarkdownRow(markdown, first, last, sep, [&](const char16_t* b, const char16_t* e, char16_t d) {
                if constexpr (std::is_same_v<TMeasure, CMeasureDisp>)
                    return AdjustSepPosPlainDisp(d, b, e, column, *widths, markdown);
                else
                    return AdjustSepPosPlain(d, b, e, column, *widths);
            });
        }
        return 0;
    }
    return ScanMultiLine<CSepUnit, TMeasure>(record, CSepUnit{sep}, first, last, quote, widths, column, count,
                                             problem);
}

// The same split for a separator string. A missing or empty separator is answered with a count of
// 0 before CSepString is built, and *problem and the record stay as they are.
template <class TMeasure>
uint32_t MultiStr(CSepRecord& record, const char16_t* first, const char16_t* last, int column, int* count,
                  const char16_t* sep, int sepLen, CSepWidths* widths, int* problem, char16_t quote)
{
    if (sepLen < 1 || !sep) {
        *count = 0;
        return 0;
    }
    const CSepString str{sep, sepLen};
    if (first >= last || !wmemchr_fast(first, quote, static_cast<unsigned long>(last - first))) {
        if constexpr (!TMeasure::Measures)
            *count = str.Count(first, last);
        else
            *count = ov::sep_detail::ScanSimple<false>(str, first, last,
                                                       ov::sep_detail::CRecorder<TMeasure>{widths, column}, false);
        return 0;
    }
    return ScanMultiLine<CSepString, TMeasure>(record, str, first, last, quote, widths, column, count, problem);
}

}  // namespace

namespace {

// Lets a scanner that keeps its own line pointers use Follow. All outputs change on one side only:
// success moves the pointers and sets width, failure sets flags and perhaps *problem.
template <class TMeasure, class TSep>
const char16_t* FollowEntry(CSepRecord& record, const TSep& sep, const char16_t*& lineStart,
                            const char16_t*& lineEnd, const char16_t* quoteBefore, uint32_t& flags, int* problem,
                            char16_t quote, const char16_t* cellStart, int64_t& width)
{
    const CFollowed next = Follow<TMeasure>(record, sep, quote, lineStart, lineEnd, cellStart);
    if (next.m_kind != EFollow::Found) {
        flags |= SepQuoteProblem | (next.m_kind == EFollow::ReadFailed ? SepLineReadFailed : 0);
        // lineStart still names the line that was left open here, so the position belongs to that
        // line.
        if (*problem == -1)
            *problem = int(quoteBefore - lineStart);
        return nullptr;
    }
    width = next.m_nWidth;
    // Replaced together with lineEnd, as both must point into the same line's text.
    lineStart = next.m_pText;
    lineEnd = next.m_pText + next.m_nLen;
    return lineStart + next.m_nFirstQuote;
}

// Picks the separator type by length. With no separator it returns null without setting a flag, so
// null alone does not mean a quote problem was reported.
template <class TMeasure>
const char16_t* FollowBySep(CSepRecord& record, const char16_t*& lineStart, const char16_t*& lineEnd,
                            const char16_t* quoteBefore, uint32_t& flags, int* problem, char16_t quote,
                            const char16_t* sep, int sepLen, const char16_t* cellStart, int64_t& width)
{
    if (!sep || sepLen < 1)
        return nullptr;
    if (sepLen == 1)
        return FollowEntry<TMeasure>(record, CSepUnit{sep[0]}, lineStart, lineEnd, quoteBefore, flags, problem,
                                     quote, cellStart, width);
    return FollowEntry<TMeasure>(record, CSepString{sep, sepLen}, lineStart, lineEnd, quoteBefore, flags, problem,
                                 quote, cellStart, width);
}

}  // namespace

const char16_t* FollowQuotedCell(CSepRecord& record, const char16_t*& lineStart, const char16_t*& lineEnd,
                                 const char16_t* quoteBefore, uint32_t& flags, int* problem, char16_t quote,
                                 const char16_t* sep, int sepLen)
{
    int64_t width = 0;
    // Nothing is measured here, so lineStart merely fills the place of the cell's start, and the
    // width that comes back, which holds the breaks only, is dropped.
    return FollowBySep<CMeasureNone>(record, lineStart, lineEnd, quoteBefore, flags, problem, quote, sep, sepLen,
                                     lineStart, width);
}

const char16_t* FollowQuotedCellWidth(CSepRecord& record, const char16_t*& lineStart, const char16_t*& lineEnd,
                                      const char16_t* quoteBefore, uint32_t& flags, int* problem, char16_t quote,
                                      const char16_t* sep, int sepLen, const char16_t*& cellStart, int& carried,
                                      bool display)
{
    int64_t width = 0;
    // The display flag is turned into a template argument here, so one call measures the open cell
    // and the lines after it in the same way.
    const char16_t* next =
        display ? FollowBySep<CMeasureDisp>(record, lineStart, lineEnd, quoteBefore, flags, problem, quote, sep,
                                            sepLen, cellStart, width)
                : FollowBySep<CMeasureUnits>(record, lineStart, lineEnd, quoteBefore, flags, problem, quote, sep,
                                             sepLen, cellStart, width);
    // On failure carried and cellStart keep their values, so the caller can still end the cell in
    // its own line.
    if (next) {
        // Added in 64 bits and clamped before it is stored as an int, so a very long cell cannot
        // wrap around.
        carried = ClampWidth(int64_t(carried) + width);
        // lineStart was moved by reference in the call above and is the closing line by now.
        cellStart = lineStart;
    }
    return next;
}

uint32_t CountSepQuotedMultiLine(CSepRecord& record, const char16_t* first, const char16_t* last, int* count,
                                 char16_t sep, int* problem, char16_t quote)
{
    // Column -1 and null widths are placeholders: CMeasureNone records no cell.
    return MultiUnit<CMeasureNone>(record, first, last, -1, count, sep, nullptr, problem, quote, false);
}

uint32_t CountSepQuotedMultiLineStr(CSepRecord& record, const char16_t* first, const char16_t* last, int* count,
                                    const char16_t* sep, int sepLen, int* problem, char16_t quote)
{
    return MultiStr<CMeasureNone>(record, first, last, -1, count, sep, sepLen, nullptr, problem, quote);
}

uint32_t AdjustSepPosQuotedMultiLine(CSepRecord& record, const char16_t* first, const char16_t* last, int column,
                                     int* count, char16_t sep, CSepWidths& widths, int* problem, char16_t quote,
                                     bool markdown)
{
    return MultiUnit<CMeasureUnits>(record, first, last, column, count, sep, &widths, problem, quote, markdown);
}

uint32_t AdjustSepPosQuotedMultiLineDisp(CSepRecord& record, const char16_t* first, const char16_t* last,
                                         int column, int* count, char16_t sep, CSepWidths& widths, int* problem,
                                         char16_t quote, bool markdown)
{
    return MultiUnit<CMeasureDisp>(record, first, last, column, count, sep, &widths, problem, quote, markdown);
}

uint32_t AdjustSepPosQuotedMultiLineStr(CSepRecord& record, const char16_t* first, const char16_t* last,
                                        int column, int* count, const char16_t* sep, int sepLen,
                                        CSepWidths& widths, int* problem, char16_t quote)
{
    return MultiStr<CMeasureUnits>(record, first, last, column, count, sep, sepLen, &widths, problem, quote);
}

uint32_t AdjustSepPosQuotedMultiLineStrDisp(CSepRecord& record, const char16_t* first, const char16_t* last,
                                            int column, int* count, const char16_t* sep, int sepLen,
                                            CSepWidths& widths, int* problem, char16_t quote)
{
    return MultiStr<CMeasureDisp>(record, first, last, column, count, sep, sepLen, &widths, problem, quote);
}

uint32_t AdjustSepPosEscDispMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last,
                               int column, CSepWidths& widths, int* count)
{
    *count = PadMarkdownRow(markdown, first, last, sep, [&](const char16_t* b, const char16_t* e, char16_t d) {
        return AdjustSepPosEscDisp(d, b, e, column, widths, markdown);
    });
    return 0;
}

uint32_t AdjustSepPosPlainDispMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last,
                                 int column, CSepWidths& widths, int* count)
{
    *count = PadMarkdownRow(markdown, first, last, sep, [&](const char16_t* b, const char16_t* e, char16_t d) {
        return AdjustSepPosPlainDisp(d, b, e, column, widths, markdown);
    });
    return 0;
}

int AdjustSepPosEscStrDisp(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last,
                           int column, CSepWidths& widths)
{
    if (sepLen < 1 || !sep)
        return 0;
    return ov::sep_detail::ScanSimple<true>(CSepString{sep, sepLen}, first, last,
                                            ov::sep_detail::CRecorder<CMeasureDisp>{&widths, column}, false);
}

uint32_t CountSepQuotedAny(CSepRecord* record, const char16_t* first, const char16_t* last, int* count,
                           const char16_t* sep, int sepLen, int* problem, char16_t quote, uint8_t multiLine)
{
    // Both are needed: a null record selects the lenient scanner even when multiLine is set.
    const bool multi = multiLine && record;
    if (sepLen == 1)
        return multi ? CountSepQuotedMultiLine(*record, first, last, count, sep[0], problem, quote)
                     : CountSepQuotedLenient(first, last, count, sep[0], problem, quote);
    return multi ? CountSepQuotedMultiLineStr(*record, first, last, count, sep, sepLen, problem, quote)
                 : CountSepQuotedLenientStr(first, last, count, sep, sepLen, problem, quote);
}

uint32_t AdjustSepPosQuotedAny(CSepRecord* record, const char16_t* first, const char16_t* last, int column,
                               int* count, char16_t sep, CSepWidths& widths, int* problem, char16_t quote,
                               bool markdown, uint8_t multiLine)
{
    const bool wide = HasWide(first, last);
    // Following needs a record to read from and to move; otherwise the cells are judged by this
    // line alone.
    if (multiLine && record)
        return wide ? AdjustSepPosQuotedMultiLineDisp(*record, first, last, column, count, sep, widths, problem,
                                                      quote, markdown)
                    : AdjustSepPosQuotedMultiLine(*record, first, last, column, count, sep, widths, problem, quote,
                                                  markdown);
    return wide ? AdjustSepPosQuotedLenientDisp(first, last, column, count, sep, widths, problem, quote, markdown)
                : AdjustSepPosQuotedLenient(first, last, column, count, sep, widths, problem, quote, markdown);
}

uint32_t AdjustSepPosQuotedStrAny(CSepRecord* record, const char16_t* first, const char16_t* last, int column,
                                  int* count, const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                  char16_t quote, uint8_t multiLine)
{
    const bool wide = HasWide(first, last);
    if (multiLine && record)
        return wide ? AdjustSepPosQuotedMultiLineStrDisp(*record, first, last, column, count, sep, sepLen, widths,
                                                         problem, quote)
                    : AdjustSepPosQuotedMultiLineStr(*record, first, last, column, count, sep, sepLen, widths,
                                                     problem, quote);
    return wide ? AdjustSepPosQuotedLenientStrDisp(first, last, column, count, sep, sepLen, widths, problem, quote)
                : AdjustSepPosQuotedLenientStr(first, last, column, count, sep, sepLen, widths, problem, quote);
}

// The order of the tests decides when several mode flags are set: escape comes before quoting, and
// plain counting is what remains. Only the quoted branch receives record and *problem.
uint32_t CountSepLine(const CSV& mode, bool markdown, CSepRecord* record, const char16_t* first,
                      const char16_t* last, int* count, int* problem, uint8_t multiLine)
{
    const char16_t* sep = mode.m_szDelimiter;
    const int sepLen = mode.m_nDelimiterLen;
    *count = 0;
    // *count is already 0 here, so a mode without a separator gives a defined result.
    if (sepLen < 1)
        return 0;
    if (mode.m_bEscape) {
        if (sepLen == 1)
            return CountSepEscMd(markdown, sep[0], first, last, count);
        *count = CountSepEscStr(sep, sepLen, first, last);
        return 0;
    }
    // Either flag is enough, as a quoted cell may hold the separator or a line break.
    if (mode.m_bAllowDelimiter || mode.m_bAllowNL)
        return CountSepQuotedAny(record, first, last, count, sep, sepLen, problem, mode.m_chQ, multiLine);
    *count = sepLen == 1 ? (first < last ? int(CountCharW(first, last, sep[0])) : 0)
                         : CountSepStr(sep, sepLen, first, last);
    return 0;
}

// Takes the branches in the same order as CountSepLine, so that a line is counted and measured
// under the same rules.
uint32_t AdjustSepPosLine(const CSV& mode, bool markdown, CSepRecord* record, const char16_t* first,
                          const char16_t* last, int column, int* count, CSepWidths& widths, int* problem,
                          uint8_t multiLine)
{
    const char16_t* sep = mode.m_szDelimiter;
    const int sepLen = mode.m_nDelimiterLen;
    *count = 0;
    if (sepLen < 1)
        return 0;
    // Used by the escape and plain branches for a separator of one unit; the quoted selectors test
    // the line themselves.
    const bool wide = HasWide(first, last);
    if (mode.m_bEscape) {
        if (sepLen == 1)
            return wide ? AdjustSepPosEscDispMd(markdown, sep[0], first, last, column, widths, count)
                        : AdjustSepPosEscMd(markdown, sep[0], first, last, column, widths, count);
        *count = AdjustSepPosEscStr(sep, sepLen, first, last, column, widths);
        return 0;
    }
    if (mode.m_bAllowDelimiter || mode.m_bAllowNL) {
        if (sepLen == 1)
            return AdjustSepPosQuotedAny(record, first, last, column, count, sep[0], widths, problem, mode.m_chQ,
                                         markdown, multiLine);
        return AdjustSepPosQuotedStrAny(record, first, last, column, count, sep, sepLen, widths, problem,
                                        mode.m_chQ, multiLine);
    }
    if (sepLen == 1)
        return wide ? AdjustSepPosPlainDispMd(markdown, sep[0], first, last, column, widths, count)
                    : AdjustSepPosPlainMd(markdown, sep[0], first, last, column, widths, count);
    return AdjustSepPosPlainStr(sep, sepLen, first, last, column, widths, count);
}

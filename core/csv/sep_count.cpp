/*
 * Counts the separators of one line of UTF-16 text and raises the widths of its cells, for
 * splitting by escaped, plain or quoted separators. The public functions are thin: each picks a
 * separator type, a measure (none, code units or display columns) and a column, then hands the
 * span to a shared scan template. The quoted ones go through QuotedUnit or QuotedStr, which settle
 * a line without the quote by simpler means before the full quoted scan. Display widths come from
 * CellDispWidth, which reads the global width table and two global settings, so widths measured
 * before a change of those no longer match.
 */
#include "core/csv/sep_count.h"

#include "core/csv/detail/sep_count_impl.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <atomic>
#include <iterator>

using ov::sep_detail::ClampWidth;
using ov::sep_detail::CMeasureDisp;
using ov::sep_detail::CMeasureNone;
using ov::sep_detail::CMeasureUnits;
using ov::sep_detail::CRecorder;
using ov::sep_detail::CSepString;
using ov::sep_detail::CSepUnit;
using ov::sep_detail::ScanPlainUnitsAll;
using ov::sep_detail::ScanQuotedLenient;
using ov::sep_detail::ScanQuotedStrict;
using ov::sep_detail::ScanSimple;

namespace {

// Invisible formatting characters, ascending (binary search): zero columns.
constexpr char16_t acInvisibleChars[36] = {
    0x0085, 0x00AD, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A,
    0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064, 0x2066, 0x2067, 0x2068,
    0x2069, 0x206A, 0x206B, 0x206C, 0x206D, 0x206E, 0x206F, 0xFEFF, 0xFFF9, 0xFFFA, 0xFFFB, 0xFFFC};

// These two values must agree with the numbering CachedGeneralCategory returns, since
// IsJoiningMark compares its result with them directly.
constexpr int CategoryMc = 9;
constexpr int CategoryMn = 11;

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// IsJoiningMark turns these units down, so CellDispWidth takes at most one selector after a
// character; a second one in a row is measured as a unit of its own.
bool IsBmpSelector(char16_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D);
}

// The pair DB40 DD00 is U+E0100 and DB40 DDEF is U+E01EF. The length test comes first because p[1]
// may lie beyond the span.
bool IsSupplementarySelector(const char16_t* p, const char16_t* e)
{
    return e - p >= 2 && p[0] == 0xDB40 && p[1] >= 0xDD00 && p[1] <= 0xDDEF;
}

// The range tests spare a category lookup for units that cannot join. Surrogates are turned down
// as well, so a mark outside the BMP is not absorbed here but takes its own turn in the walk of
// CellDispWidth.
bool IsJoiningMark(char16_t c)
{
    if (c < 0x0300 || (c >= 0xD800 && c <= 0xDFFF) || IsBmpSelector(c))
        return false;
    const int category = CachedGeneralCategory(c);
    return category == CategoryMc || category == CategoryMn;
}

// The order of the tests matters: the invisible list is searched before the width table, so a
// listed unit gives 0 whatever the table holds for it. An unpaired surrogate also ends up here and
// takes its table entry.
int UnitWidth(char16_t u)
{
    if (u < 0x0085)
        return 1;
    if (std::binary_search(std::begin(acInvisibleChars), std::end(acInvisibleChars), u))
        return 0;
    return u < 0x00A1 ? 1 : g_abCharWidth[u];
}

}  // namespace

int CellDispWidth(const char16_t* first, const char16_t* last)
{
    if (first >= last)
        return 0;
    // Text that lies wholly in the low range needs no walk: its width is its length, so "abc"
    // gives 3.
    const char16_t* p = NextOutsideRange(first, last, 0, 0xA0);
    if (!p)
        return ClampWidth(last - first);
    // The units before p count one column each. A mark at p itself has no base inside the walk, so
    // it adds its own table width instead of joining the unit before it.
    int64_t width = p - first;
    while (p < last) {
        const char16_t u = *p;
        // A unit at the span's end has no follower (the next cell is not looked into).
        const char16_t v = p + 1 < last ? p[1] : 0;
        // Marks, selectors and jamo all lie above U+02FF, so when neither unit exceeds it nothing
        // can join u and one step of one unit is enough. Both must be tested: for "e" followed by
        // U+0301 the slower path is needed to absorb the mark.
        if (u <= 0x02FF && v <= 0x02FF) {
            width += u >= 0xA1 ? g_abCharWidth[u] : 1;
            ++p;
            continue;
        }
        const char16_t* q;
        // Only a complete pair is decoded. A lone half falls to UnitWidth and moves the walk on by
        // one unit, so malformed text still ends the loop.
        const bool pair = IsHigh(u) && IsLow(v);
        if (pair) {
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const uint32_t cp = 0x10000u + ((uint32_t(u) - 0xD800u) << 10) + (uint32_t(v) - 0xDC00u);
            width += ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide);
            q = p + 2;
        } else {
            width += UnitWidth(u);
            q = p + 1;
        }
        // A selector that is itself the current character does not swallow a following selector.
        const bool selector = IsBmpSelector(u) || (pair && IsSupplementarySelector(p, last));
        if (!selector && q < last) {
            if (IsBmpSelector(*q))
                ++q;
            else if (IsSupplementarySelector(q, last))
                q += 2;
        }
        // With the setting on, a leading consonant takes a vowel and then an optional final
        // consonant into its own width: 1112 1161 11AB moves q three units on, and only the width
        // of 1112 is added. A final consonant without the vowel before it is not joined.
        if (u >= 0x1100 && u <= 0x115F && g_bHangulJamo && q < last && *q >= 0x1160 && *q <= 0x11A7) {
            ++q;
            if (q < last && *q >= 0x11A8 && *q <= 0x11FF)
                ++q;
        }
        // Any number of marks may follow, so "e" 0301 0302 met inside the walk adds one column in
        // total. q is past p by now even if none follows, so each round makes progress.
        while (q < last && IsJoiningMark(*q))
            ++q;
        p = q;
    }
    return ClampWidth(width);
}

void AddCellDispWidth(const char16_t* first, const char16_t* last, int column, int extra, CSepWidths& widths)
{
    // The sum is taken in 64 bits because a width near INT32_MAX plus extra would overflow an int.
    // A negative extra may not push the entry below zero: width 3 with extra -5 records 0.
    const int64_t sum = int64_t(CellDispWidth(first, last)) + extra;
    ov::sep_detail::RaiseWidth(widths, column, ClampWidth(sum < 0 ? 0 : sum));
}

namespace {

// Display columns when the span holds a unit at or above U+00A0, else code units.
template <bool TEscape>
int ScanStrAuto(const CSepString& sep, const char16_t* first, const char16_t* last, int column, CSepWidths& widths)
{
    // The choice is made once for the whole span, not for each cell. Where no such unit occurs,
    // CellDispWidth would return each cell's length anyway, so the cheaper unit measure gives the
    // same widths.
    if (first < last && NextOutsideRange(first, last, 0, 0xA0))
        return ScanSimple<TEscape>(sep, first, last, CRecorder<CMeasureDisp>{&widths, column}, false);
    return ScanSimple<TEscape>(sep, first, last, CRecorder<CMeasureUnits>{&widths, column}, false);
}

bool HasQuote(const char16_t* first, const char16_t* last, char16_t quote)
{
    // The emptiness test keeps the search from being called on a span of length zero.
    return first < last && wmemchr_fast(first, quote, static_cast<unsigned long>(last - first));
}

// The quoted one-unit forms: a line without the quote is a (padded) plain row.
template <bool TLenient, class TMeasure>
uint32_t QuotedUnit(const char16_t* first, const char16_t* last, int column, int* count, char16_t sep,
                    CSepWidths* widths, int* problem, char16_t quote, bool markdown)
{
    // The counting form gets a null widths pointer. Being a compile-time choice, this keeps the
    // branch below, which dereferences widths, out of that form altogether. A negative result
    // means the line needs the full scan at the end.
    if constexpr (!TMeasure::Measures) {
        const int plain = ov::sep_detail::CountWellQuoted(first, last, sep, quote);
        if (plain >= 0) {
            *count = plain;
            return 0;
        }
    } else if (!HasQuote(first, last, quote)) {
            *count = PadMarkdownRow(markdown, first, last, sep,
                                    [&](const char16_t* b, const char16_t* e, char16_t d) {
                                        // The scan must use d and not sep: on a padded copy
                                        // PadMarkdownRow passes the pipe, whatever separator the
                                        // caller gave.
                                        if constexpr (std::is_same_v<TMeasure, CMeasureDisp>)
                                            return AdjustSepPosPlainDisp(d, b, e, column, *widths, markdown);
                                        else
                                            return AdjustSepPosPlain(d, b, e, column, *widths);
                                    });
        return 0;
    }
    // From here on markdown plays no part: a row that holds the quote is scanned as it stands,
    // with no pipes added.
    const CRecorder<TMeasure> rec{widths, column};
    if constexpr (TMeasure::Measures) {
        // A well-quoted line: its splits are kept while it is checked (a second pass
        // finds them when there are too many to keep), then its cells are recorded.
        constexpr int Kept = 128;
        const char16_t* splits[Kept];
        int found = 0;
        // Nothing is recorded during this walk, because widths only grow and a raised entry could
        // not be taken back. If the line turns out not to be well quoted, the scan at the end
        // starts with the widths still untouched.
        const int n = ov::sep_detail::WalkWellQuoted(first, last, sep, quote, [&](const char16_t* at) {
            if (found < Kept)
                splits[found] = at;
            ++found;
        });
        if (n >= 0) {
            int index = 0;
            const char16_t* start = first;
            // A separator is one unit, so the next cell starts at at + 1. For "a",b with comma as
            // separator, the split at offset 3 records cell 0 with three units, quotes included;
            // the rest from offset 4 becomes cell 1 with one unit, and the count is 1.
            auto split = [&](const char16_t* at) {
                rec.Cell(index++, start, at);
                start = at + 1;
            };
            if (n <= Kept) {
                for (int i = 0; i < n; ++i)
                    split(splits[i]);
            } else {
                // The same arguments give the same positions, so this second walk can record
                // directly, without the array.
                ov::sep_detail::WalkWellQuoted(first, last, sep, quote, split);
            }
            // The empty cell after a final separator of a line with a quote is not measured.
            if (start < last || index == 0)
                rec.Cell(index, start, last);
            *count = index;
            // *problem is left as it was, since a well-quoted line has nothing to report.
            return 0;
        }
    }
    // Only lines that failed the check above get here, so the strict and lenient forms differ for
    // those alone. Either scan starts again at first.
    if constexpr (TLenient)
        return ScanQuotedLenient(CSepUnit{sep}, first, last, quote, rec, count, problem);
    else
        return ScanQuotedStrict(CSepUnit{sep}, first, last, quote, rec, count, problem);
}

// The quoted string forms: an empty separator is refused; a line without the quote is
// measured as the plain kind in the form's own measure.
template <bool TLenient, class TMeasure>
uint32_t QuotedStr(const char16_t* first, const char16_t* last, int column, int* count, const char16_t* sep,
                   int sepLen, CSepWidths* widths, int* problem, char16_t quote)
{
    // The refusal writes the count but neither *problem nor the widths, and its return value is
    // the same as for a line without problems.
    if (sepLen < 1 || !sep) {
        *count = 0;
        return 0;
    }
    const CSepString str{sep, sepLen};
    const CRecorder<TMeasure> rec{widths, column};
    // The measure stays the one the caller chose: unlike ScanStrAuto, the code-unit form does not
    // switch to display columns when the line holds wide characters.
    if (!HasQuote(first, last, quote)) {
        *count = TMeasure::Measures ? ScanSimple<false>(str, first, last, rec, false) : str.Count(first, last);
        return 0;
    }
    // There is no well-quoted check here as in QuotedUnit; a line with at least one quote goes
    // straight to the full scan.
    if constexpr (TLenient)
        return ScanQuotedLenient(str, first, last, quote, rec, count, problem);
    else
        return ScanQuotedStrict(str, first, last, quote, rec, count, problem);
}

}  // namespace

// Escape kind.

int CountSepEsc(char16_t sep, const char16_t* first, const char16_t* last)
{
    // With comma as separator, a\,b,c gives 1. A backslash that is itself preceded by one still
    // protects the separator, so a\\,b gives 0. The null widths are fine because CMeasureNone
    // measures nothing.
    return ScanSimple<true>(CSepUnit{sep}, first, last, CRecorder<CMeasureNone>{nullptr, -1}, false);
}

// With the pipe as separator, the row a|b is scanned as |a|b| and gives 3 when markdown is set,
// but 1 when it is clear.
uint32_t CountSepEscMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last, int* count)
{
    *count = PadMarkdownRow(markdown, first, last, sep,
                            [](const char16_t* b, const char16_t* e, char16_t d) { return CountSepEsc(d, b, e); });
    return 0;
}

int CountSepEscStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last)
{
    // Negative lengths are refused along with zero. The caller cannot tell this 0 from that of a
    // line with a single cell.
    if (sepLen < 1 || !sep)
        return 0;
    return ScanSimple<true>(CSepString{sep, sepLen}, first, last, CRecorder<CMeasureNone>{nullptr, -1}, false);
}

int AdjustSepPosEsc(char16_t sep, const char16_t* first, const char16_t* last, int column, CSepWidths& widths)
{
    // For "ab,c" with column -1, widths holding {1} become {2, 1} and the result is 1.
    return ScanSimple<true>(CSepUnit{sep}, first, last, CRecorder<CMeasureUnits>{&widths, column}, false);
}

uint32_t AdjustSepPosEscMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last, int column,
                           CSepWidths& widths, int* count)
{
    *count = PadMarkdownRow(markdown, first, last, sep, [&](const char16_t* b, const char16_t* e, char16_t d) {
        // The cells measured may be those of the temporary padded row, so column counts from the
        // empty cell before an added leading pipe.
        return AdjustSepPosEsc(d, b, e, column, widths);
    });
    return 0;
}

int AdjustSepPosEscDisp(char16_t sep, const char16_t* first, const char16_t* last, int column, CSepWidths& widths,
                        bool markdown)
{
    // The markdown flag goes to the scan only and adds no pipes; a caller that needs a padded row
    // has to pad it first.
    return ScanSimple<true>(CSepUnit{sep}, first, last, CRecorder<CMeasureDisp>{&widths, column}, markdown);
}

int AdjustSepPosEscStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last, int column,
                       CSepWidths& widths)
{
    if (sepLen < 1 || !sep)
        return 0;
    return ScanStrAuto<true>(CSepString{sep, sepLen}, first, last, column, widths);
}

// Plain kind.

int CountSepStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last)
{
    if (sepLen < 1 || !sep)
        return 0;
    // Matches do not overlap: the separator || occurs once in a|||b.
    return CSepString{sep, sepLen}.Count(first, last);
}

int AdjustSepPosPlain(char16_t sep, const char16_t* first, const char16_t* last, int column, CSepWidths& widths)
{
    // Any negative column selects the all-columns scan, which has its own routine. Its results
    // have to stay in line with those of ScanSimple, which serves a single column.
    if (column < 0)
        return ScanPlainUnitsAll(sep, first, last, widths);
    return ScanSimple<false>(CSepUnit{sep}, first, last, CRecorder<CMeasureUnits>{&widths, column}, false);
}

uint32_t AdjustSepPosPlainMd(bool markdown, char16_t sep, const char16_t* first, const char16_t* last, int column,
                             CSepWidths& widths, int* count)
{
    *count = PadMarkdownRow(markdown, first, last, sep, [&](const char16_t* b, const char16_t* e, char16_t d) {
        return AdjustSepPosPlain(d, b, e, column, widths);
    });
    return 0;
}

int AdjustSepPosPlainDisp(char16_t sep, const char16_t* first, const char16_t* last, int column,
                          CSepWidths& widths, bool markdown)
{
    // QuotedUnit also calls this for lines without the quote, after PadMarkdownRow has done its
    // work, so padding here would be done twice.
    return ScanSimple<false>(CSepUnit{sep}, first, last, CRecorder<CMeasureDisp>{&widths, column}, markdown);
}

uint32_t AdjustSepPosPlainStr(const char16_t* sep, int sepLen, const char16_t* first, const char16_t* last,
                              int column, CSepWidths& widths, int* count)
{
    *count = sepLen < 1 || !sep ? 0 : ScanStrAuto<false>(CSepString{sep, sepLen}, first, last, column, widths);
    // A refused separator returns 0 as well; it shows only as a count of 0 with the widths
    // unchanged.
    return 0;
}

// Quoted kind, strict.

uint32_t CountSepQuoted(const char16_t* first, const char16_t* last, int* count, char16_t sep, int* problem,
                        char16_t quote)
{
    // The counting branch of QuotedUnit never reads markdown, so the row is not padded: a|b counts
    // 1 here, while AdjustSepPosQuoted with markdown set counts 3.
    return QuotedUnit<false, CMeasureNone>(first, last, -1, count, sep, nullptr, problem, quote, false);
}

uint32_t AdjustSepPosQuoted(const char16_t* first, const char16_t* last, int column, int* count, char16_t sep,
                            CSepWidths& widths, int* problem, char16_t quote, bool markdown)
{
    return QuotedUnit<false, CMeasureUnits>(first, last, column, count, sep, &widths, problem, quote, markdown);
}

uint32_t AdjustSepPosQuotedDisp(const char16_t* first, const char16_t* last, int column, int* count, char16_t sep,
                                CSepWidths& widths, int* problem, char16_t quote, bool markdown)
{
    // The quotes count as columns too: a quoted cell holding just U+4E2D takes 1 + 2 + 1 = 4
    // columns, against 3 code units.
    return QuotedUnit<false, CMeasureDisp>(first, last, column, count, sep, &widths, problem, quote, markdown);
}

uint32_t CountSepQuotedStr(const char16_t* first, const char16_t* last, int* count, const char16_t* sep, int sepLen,
                           int* problem, char16_t quote)
{
    return QuotedStr<false, CMeasureNone>(first, last, -1, count, sep, sepLen, nullptr, problem, quote);
}

uint32_t AdjustSepPosQuotedStr(const char16_t* first, const char16_t* last, int column, int* count,
                               const char16_t* sep, int sepLen, CSepWidths& widths, int* problem, char16_t quote)
{
    return QuotedStr<false, CMeasureUnits>(first, last, column, count, sep, sepLen, &widths, problem, quote);
}

uint32_t AdjustSepPosQuotedStrDisp(const char16_t* first, const char16_t* last, int column, int* count,
                                   const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                   char16_t quote)
{
    // Display columns are used for lines without the quote too, where QuotedStr applies this same
    // measure.
    return QuotedStr<false, CMeasureDisp>(first, last, column, count, sep, sepLen, &widths, problem, quote);
}

// Quoted kind, lenient.

uint32_t CountSepQuotedLenient(const char16_t* first, const char16_t* last, int* count, char16_t sep, int* problem,
                               char16_t quote)
{
    // For a well-quoted line this gives the same count as CountSepQuoted, as both return before
    // the strict or lenient rule comes into play.
    return QuotedUnit<true, CMeasureNone>(first, last, -1, count, sep, nullptr, problem, quote, false);
}

uint32_t AdjustSepPosQuotedLenient(const char16_t* first, const char16_t* last, int column, int* count,
                                   char16_t sep, CSepWidths& widths, int* problem, char16_t quote, bool markdown)
{
    return QuotedUnit<true, CMeasureUnits>(first, last, column, count, sep, &widths, problem, quote, markdown);
}

uint32_t AdjustSepPosQuotedLenientDisp(const char16_t* first, const char16_t* last, int column, int* count,
                                       char16_t sep, CSepWidths& widths, int* problem, char16_t quote,
                                       bool markdown)
{
    return QuotedUnit<true, CMeasureDisp>(first, last, column, count, sep, &widths, problem, quote, markdown);
}

uint32_t CountSepQuotedLenientStr(const char16_t* first, const char16_t* last, int* count, const char16_t* sep,
                                  int sepLen, int* problem, char16_t quote)
{
    // Column -1 and the null widths only fill the parameters; the counting measure uses neither.
    return QuotedStr<true, CMeasureNone>(first, last, -1, count, sep, sepLen, nullptr, problem, quote);
}

uint32_t AdjustSepPosQuotedLenientStr(const char16_t* first, const char16_t* last, int column, int* count,
                                      const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                      char16_t quote)
{
    return QuotedStr<true, CMeasureUnits>(first, last, column, count, sep, sepLen, &widths, problem, quote);
}

uint32_t AdjustSepPosQuotedLenientStrDisp(const char16_t* first, const char16_t* last, int column, int* count,
                                          const char16_t* sep, int sepLen, CSepWidths& widths, int* problem,
                                          char16_t quote)
{
    return QuotedStr<true, CMeasureDisp>(first, last, column, count, sep, sepLen, &widths, problem, quote);
}

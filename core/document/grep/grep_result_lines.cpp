// Result lines of find in files: adding matched lines and found texts, context groups, the
// shown part of truncated lines and line counts, for UTF-16 text and for byte text. Each W
// and A pair is one template; only the text source (CGrepUnits) differs.

#include "core/document/grep/grep_result_lines.h"

#include "core/document/grep/grep_failure.h"
#include "core/document/grep/grep_format.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr char16_t Cr = 0x0D, Lf = 0x0A, Zwj = 0x200D;
/// The longest text a result line keeps (what the formatter takes); a longer line is cut.
constexpr int64_t MostLineUnits = 0x3FFFFFFE;
constexpr uint32_t CodePageMask = 0x1FFFF;

// ---- character boundaries of UTF-16 text ----------------------------------------------------

bool PairIn(const char16_t* p, const char16_t* end, char16_t high, char16_t lowFirst, char16_t lowLast)
{
    return end - p >= 2 && p[0] == high && p[1] >= lowFirst && p[1] <= lowLast;
}
bool IsRegionalIndicatorAt(const char16_t* p, const char16_t* end)
{
    return PairIn(p, end, 0xD83C, 0xDDE6, 0xDDFF);
}
bool IsHangulLeading(char16_t c) { return (c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C); }
bool IsHangulVowel(char16_t c) { return (c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6); }
bool IsHangulFinal(char16_t c) { return (c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB); }
bool IsHangulSyllable(char16_t c) { return c >= 0xAC00 && c <= 0xD7A3; }
bool IsHangulLvSyllable(char16_t c) { return IsHangulSyllable(c) && (c - 0xAC00) % 28 == 0; }

// Whether p (textStart < p < end) lies inside the character that begins before it.
bool InsideCharacter(const char16_t* textStart, const char16_t* p, const char16_t* end)
{
    const char16_t c = *p, before = p[-1];
    if (IsLowSurrogateUnit(c))
        return IsHighSurrogateUnit(before);
    if (c == Zwj || before == Zwj || IsVariationSelectorUnit(c) || IsCombiningMark(c))
        return true;
    // Variation selectors, skin-tone modifiers and tag characters of the supplementary planes.
    if (PairIn(p, end, 0xDB40, 0xDD00, 0xDDEF) || PairIn(p, end, 0xD83C, 0xDFFB, 0xDFFF) ||
        PairIn(p, end, 0xDB40, 0xDC20, 0xDC7F))
        return true;
    if (IsRegionalIndicatorAt(p, end)) {
        // A flag is a pair of indicators: p continues one after an odd number of them.
        int64_t before = 0;
        for (const char16_t* q = p; q - textStart >= 2 && IsRegionalIndicatorAt(q - 2, end); q -= 2)
            ++before;
        return before % 2 == 1;
    }
    if (IsHangulVowel(c))
        return IsHangulLeading(before) || IsHangulVowel(before) || IsHangulLvSyllable(before);
    if (IsHangulFinal(c))
        return IsHangulVowel(before) || IsHangulFinal(before) || IsHangulSyllable(before);
    return false;
}

const char16_t* OutOfCharacter(const char16_t* textStart, const char16_t* p, const char16_t* end)
{
    while (p > textStart && p < end && InsideCharacter(textStart, p, end))
        ++p;
    return p;
}

const char* OutOfUtf8Character(const char* p, const char* end)
{
    while (p < end && (uint8_t(*p) & 0xC0) == 0x80)
        ++p;
    return p;
}

// The last line end among the reach units before matchStart (a match on the LF of a CR LF
// belongs to the CR's line): the unit after it, or null.
template <class TUnit>
const TUnit* AfterLineEndBefore(const TUnit* textStart, const TUnit* matchStart)
{
    const TUnit* from = matchStart;
    if (from > textStart && *from == TUnit(Lf) && from[-1] == TUnit(Cr))
        --from;
    const TUnit* low = matchStart - std::min<int64_t>(matchStart - textStart, GrepTruncatedReach);
    for (const TUnit* p = from; p > low; --p)
        if (p[-1] == TUnit(Cr) || p[-1] == TUnit(Lf))
            return p;
    return nullptr;
}

// ---- the two text sources -------------------------------------------------------------------

template <class TUnit>
struct CGrepUnits;

template <>
struct CGrepUnits<char16_t> {
    static CGrepResultLine* Add(CGrepData& run, const char16_t* path, const char16_t* first, const char16_t* last,
                                uint64_t line, uint32_t codePage, CGrepResultLineArray& array)
    {
        return GrepAddResultLineW(run, path, first, last, line, codePage, array);
    }
    static const char16_t* NextBreak(const char16_t* first, const char16_t* last) { return NextCrLfW(first, last); }
    static int64_t CountBreaks(const char16_t* first, const char16_t* last) { return CountNLW(first, last); }
    static const char16_t* TruncatedEnd(const CGrepContextView<char16_t>& view, const char16_t* from,
                                        const char16_t* lineEnd)
    {
        return GrepTruncatedEnd(view.m_pStart, from, lineEnd);
    }
    static const char16_t* TruncatedStartOf(const char16_t* textStart, const char16_t* at, uint32_t)
    {
        return GrepTruncatedStart(textStart, at);
    }
    static const char16_t* TruncatedEndOf(const char16_t* textStart, const char16_t* from, const char16_t* lineEnd,
                                          uint32_t)
    {
        return GrepTruncatedEnd(textStart, from, lineEnd);
    }
    static const char16_t* CharacterStart(const char16_t* first, const char16_t* last)
    {
        return first < last && IsLowSurrogateUnit(*first) ? first + 1 : first;
    }
    static const char16_t* LastBreak(const char16_t* first, const char16_t* last)
    {
        return last > first ? wmemrchr2X(first, Cr, Lf, (unsigned long)(last - first)) : nullptr;
    }
    // A point at or before p (not before low, a point the rules may look back to) from which
    // the character rules of a shown part, looking back, see what they see from the text's
    // start: p (moved off the second half of a surrogate pair), or inside a run of flag
    // letters, whose pairs the rules count only for their parity, the start of a pair an
    // even number of pairs after the run's start; reachedLow when that run begins at low
    // (it may begin before it). end bounds reading forward.
    static const char16_t* RulesFrom(const char16_t* low, const char16_t* p, const char16_t* end, bool& reachedLow)
    {
        reachedLow = false;
        if (p > low && p < end && IsLowSurrogateUnit(*p) && IsHighSurrogateUnit(p[-1]))
            --p;
        if (!IsRegionalIndicatorAt(p, end))
            return p;
        const char16_t* run = p;
        while (run - low >= 2 && IsRegionalIndicatorAt(run - 2, end))
            run -= 2;
        reachedLow = run - low < 2;
        return p - (p - run) % 4;
    }
    // As RulesFrom(text, p, end) over the units of before followed by [text, end), without
    // joining them: p (at least 4 units after text) lies in a run of flag letters that
    // reaches text, whose pairs before holds the rest of (before begins where the rules see
    // what they see from the text's start). Null when the point lies in before.
    static const char16_t* RulesFromAfter(const std::u16string& before, const char16_t* text, const char16_t* p,
                                          const char16_t* end)
    {
        const int64_t held = int64_t(before.size()), units = end - text;
        auto unit = [&](int64_t i) { return i < 0 ? before[size_t(held + i)] : text[i]; };
        auto indicatorAt = [&](int64_t i) {
            return i >= -held && i + 1 < units && unit(i) == 0xD83C && unit(i + 1) >= 0xDDE6 && unit(i + 1) <= 0xDDFF;
        };
        int64_t i = p - text;
        if (i > 0 && i < units && IsLowSurrogateUnit(text[i]) && IsHighSurrogateUnit(text[i - 1]))
            --i;
        if (!indicatorAt(i))
            return text + i;
        int64_t run = i;
        while (indicatorAt(run - 2))
            run -= 2;
        const int64_t at = i - (i - run) % 4;
        return at >= 0 ? text + at : nullptr;
    }
};

template <>
struct CGrepUnits<char> {
    static CGrepResultLine* Add(CGrepData& run, const char16_t* path, const char* first, const char* last,
                                uint64_t line, uint32_t codePage, CGrepResultLineArray& array)
    {
        return GrepAddResultLineA(run, path, first, last, line, codePage, array);
    }
    static const char* NextBreak(const char* first, const char* last) { return NextCrLfA(first, last); }
    static int64_t CountBreaks(const char* first, const char* last) { return CountNLA(first, last); }
    static const char* TruncatedEnd(const CGrepContextView<char>& view, const char* from, const char* lineEnd)
    {
        return GrepTruncatedEndA(from, lineEnd, view.m_nCodePage & CodePageMask);
    }
    static const char* TruncatedStartOf(const char* textStart, const char* at, uint32_t codePage)
    {
        return GrepTruncatedStartA(textStart, at, codePage);
    }
    static const char* TruncatedEndOf(const char*, const char* from, const char* lineEnd, uint32_t codePage)
    {
        return GrepTruncatedEndA(from, lineEnd, codePage);
    }
    // Bytes searched as bytes are UTF-8: past the continuation bytes at first.
    static const char* CharacterStart(const char* first, const char* last)
    {
        return OutOfUtf8Character(first, std::min(last, first + 3));
    }
    static const char* LastBreak(const char* first, const char* last)
    {
        return last > first ? memrchr2X(first, '\r', '\n', (unsigned long)(last - first)) : nullptr;
    }
    // Bytes: the rules look back only for a double-byte system code page's lead bytes, which
    // the system code page (UTF-8) has none of; they begin at p.
    static const char* RulesFrom(const char*, const char* p, const char*, bool& reachedLow)
    {
        reachedLow = false;
        return p;
    }
    static const char* RulesFromAfter(const std::string&, const char*, const char* p, const char*) { return p; }
};

template <class TUnit>
int64_t CountLines(const TUnit* textStart, const TUnit* from, const TUnit* to)
{
    if (from >= to)
        return 0;
    if (from > textStart && *from == TUnit(Lf) && from[-1] == TUnit(Cr))
        ++from;
    return CGrepUnits<TUnit>::CountBreaks(from, to);
}

// The line end at or after p within [p, end): its first unit, or end.
template <class TUnit>
const TUnit* LineEndFrom(const TUnit* p, const TUnit* end)
{
    const TUnit* at = CGrepUnits<TUnit>::NextBreak(p, end);
    return at ? at : end;
}

// The start of the line after the line end at p (CR LF as one), bounded by end.
template <class TUnit>
const TUnit* AfterLineEnd(const TUnit* p, const TUnit* end)
{
    if (p >= end)
        return end;
    if (*p == TUnit(Cr) && p + 1 < end && p[1] == TUnit(Lf))
        return p + 2;
    return p + 1;
}

// The start of the line before the line starting at p (p after the view's start).
template <class TUnit>
const TUnit* LineStartBefore(const TUnit* viewStart, const TUnit* p)
{
    --p;  // the previous line's end
    if (*p == TUnit(Lf) && p > viewStart && p[-1] == TUnit(Cr))
        --p;
    while (p > viewStart && p[-1] != TUnit(Cr) && p[-1] != TUnit(Lf))
        --p;
    return p;
}

int64_t ConvertBytes(CGrepResultLineArray& array, const char* first, int64_t n, uint32_t codePage, bool terminate,
                     char16_t*& text);
int64_t KeptUnitsOf(const char16_t* first, const char16_t* last);
int64_t KeptUnitsOf(const char* first, const char* last);

// The text of a result line for the units [first, last) in room of the array: UTF-16 units
// copied with NUL units made spaces (a pair cut by the limit left out), bytes converted from
// the code page. The units, or -1 when bytes do not convert.
int64_t LineText(CGrepResultLineArray& array, const char16_t* first, const char16_t* last, uint32_t, char16_t*& text)
{
    int64_t n = KeptUnitsOf(first, last);
    if (n > 0 && n < last - first && IsHighSurrogateUnit(first[n - 1]))
        --n;
    text = array.LineUnits(size_t(n));
    for (int64_t i = 0; i < n; ++i)
        text[i] = first[i] == 0 ? u' ' : first[i];
    return n;
}
int64_t LineText(CGrepResultLineArray& array, const char* first, const char* last, uint32_t codePage, char16_t*& text)
{
    return ConvertBytes(array, first, KeptUnitsOf(first, last), codePage & 0x1FFFF, false, text);
}

// The record's text made the units [first, last) of a line (a context line of format 6 cut
// as the format cuts one); bytes that do not convert leave the record as it was.
template <class TUnit>
void RewriteLine(const CGrepContextView<TUnit>& view, CGrepResultLine& record, const TUnit* first, const TUnit* last,
                 bool truncated, CGrepResultLineArray& array)
{
    if (truncated) {
        CGrepContextView<TUnit> text = view;
        text.m_pStart = first;
        last = CGrepUnits<TUnit>::TruncatedEnd(text, first, last);
    }
    char16_t* text = nullptr;
    const int64_t units = LineText(array, first, last, view.m_nCodePage, text);
    if (units <= 0)
        return;
    record.m_pszText = text;
    record.m_nLength = uint32_t(std::min(units, MostLineUnits));
}

template <class TUnit>
void CarryLine(CGrepData&, CGrepContextView<TUnit>& view, CGrepResultLine* record, const TUnit* first,
               const TUnit* last, bool truncated, CGrepResultLineArray& array)
{
    CGrepLineCarry<TUnit>* carry = view.m_pCarry;
    if (!carry || !record)
        return;
    // A line that runs on past the view's end is completed once, where it ends.
    const bool runsOn = last == view.m_pEnd && !view.m_bLastView && !view.m_bEndsAtBreak;
    if (first == view.m_pStart && view.m_bStartsInLine && carry->m_bHead && !runsOn) {
        // The line began in the views before: its text from its start (room taken before
        // the view's units are read).
        std::basic_string<TUnit>& whole = carry->m_Line;
        // A head its bound cut is followed by the view's units from the first character
        // that begins in the view (not the rest of one split by the view's start).
        const TUnit* rest = carry->m_bHeadFull ? CGrepUnits<TUnit>::CharacterStart(first, last) : first;
        whole.clear();
        whole.reserve(carry->m_Head.size() + size_t(last - rest));
        whole.append(carry->m_Head);
        whole.append(rest, last);
        RewriteLine(view, *record, whole.data(), whole.data() + whole.size(), truncated, array);
    }
    if (runsOn) {
        carry->m_pRecord = record;
        carry->m_bTruncated = truncated;
    }
}

// One context line [start, line end): its text as the format shows a context line (in
// format 6 cut out of the characters of the text that begins at textStart).
template <class TUnit>
void AddContextLine(CGrepData& run, CGrepContextView<TUnit>& view, const TUnit* textStart, const TUnit* start,
                    const TUnit* lineEnd, uint64_t line, CGrepResultLineArray& array)
{
    const TUnit* last = lineEnd;
    const bool truncated = run.m_nOutputFormat == GrepFormat::FileLineTruncated;
    if (truncated) {
        CGrepContextView<TUnit> text = view;
        text.m_pStart = textStart;
        last = CGrepUnits<TUnit>::TruncatedEnd(text, start, lineEnd);
    }
    CGrepResultLine* record = CGrepUnits<TUnit>::Add(run, view.m_pszPath, start, last, line, view.m_nCodePage, array);
    if (view.m_pCarry)
        CarryLine(run, view, record, start, truncated ? lineEnd : last, truncated, array);
}

// Writes the lines after a match from start, the start of line `line`, up to the line
// view.m_nAfterReach and at most to the view's end; the line after the last one written
// is where the next one starts.
template <class TUnit>
void AddLinesAfter(CGrepData& run, CGrepContextView<TUnit>& view, const TUnit* start, int64_t line,
                   CGrepResultLineArray& array)
{
    for (; line <= view.m_nAfterReach && start < view.m_pEnd; ++line) {
        const TUnit* end = LineEndFrom(start, view.m_pEnd);
        AddContextLine(run, view, view.m_pStart, start, end, uint64_t(line), array);
        start = AfterLineEnd(end, view.m_pEnd);
    }
    // An empty line ended by the line end after the view's end is this view's (the next view
    // begins after that line end): written once.
    if (line <= view.m_nAfterReach && start == view.m_pEnd && view.m_bEndsAtBreak && start > view.m_pStart &&
        (start[-1] == TUnit(Cr) || start[-1] == TUnit(Lf))) {
        AddContextLine(run, view, view.m_pStart, start, start, uint64_t(line), array);
        ++line;
        view.m_bEndsAtBreak = false;
    }
    view.m_pAfterLast = start;
    view.m_nLastEmitted = std::max(view.m_nLastEmitted, line - 1);
}

// Writes the held lines from line `from` on (those before the view's start).
template <class TUnit>
void AddHeldLines(CGrepData& run, CGrepContextView<TUnit>& view, int64_t from, CGrepResultLineArray& array)
{
    const TUnit* p = view.m_pHeld;
    for (int64_t line = view.m_nHeldFirst; line < view.m_nFirstLine && p < view.m_pHeldEnd; ++line) {
        const TUnit* end = LineEndFrom(p, view.m_pHeldEnd);
        if (line >= from)
            AddContextLine(run, view, p, p, end, uint64_t(line), array);
        p = end + 1;
    }
}

template <class TUnit>
CGrepResultLine* EmitWithContext(CGrepData& run, CGrepContextView<TUnit>& view, const CGrepMatchedLine<TUnit>& match,
                                 CGrepResultLineArray& array)
{
    const int64_t matchLine = int64_t(match.m_nLine);
    const int64_t before = std::max(run.m_nLinesBefore, 0);
    const int64_t after = std::max(run.m_nLinesAfter, 0);
    CGrepResultLine* added = nullptr;
    if (matchLine > view.m_nLastEmitted) {
        // Lines before that are not written yet: in the view, then those before its start
        // that the view before held.
        const int64_t wanted = std::min(before, matchLine - view.m_nLastEmitted - 1);
        const TUnit* start = match.m_pLineStart;
        int64_t walked = 0;
        while (walked < wanted && start > view.m_pStart) {
            start = LineStartBefore(view.m_pStart, start);
            ++walked;
        }
        int64_t held = 0;
        if (walked < wanted && start == view.m_pStart && view.m_pHeld &&
            matchLine - walked == view.m_nFirstLine)
            held = std::min(wanted - walked, view.m_nFirstLine - view.m_nHeldFirst);
        const int64_t first = matchLine - walked - held;
        if (run.m_pszSeparator && *run.m_pszSeparator && first > view.m_nLastEmitted + 1)
            GrepAddFailureLine(array, run.m_pszSeparator);
        if (held > 0)
            AddHeldLines(run, view, first, array);
        for (int64_t line = matchLine - walked; line < matchLine; ++line) {
            const TUnit* end = LineEndFrom(start, match.m_pLineStart);
            AddContextLine(run, view, view.m_pStart, start, end, uint64_t(line), array);
            start = AfterLineEnd(end, match.m_pLineStart);
        }
        added = CGrepUnits<TUnit>::Add(run, view.m_pszPath, match.m_pFirst, match.m_pLast, match.m_nLine,
                                       view.m_nCodePage, array);
        if (run.m_nOutputFormat == GrepFormat::FileAndLine || run.m_nOutputFormat == GrepFormat::LineOnly)
            CarryLine(run, view, added, match.m_pFirst, match.m_pLast, false, array);
        view.m_nLastEmitted = matchLine;
    }
    // Lines after the match that are not written yet, up to the view's end (the rest are
    // written from the next view); lines written after an earlier match are not walked again.
    const int64_t lastAfter = matchLine + after;
    if (lastAfter > view.m_nLastEmitted) {
        view.m_nAfterReach = std::max(view.m_nAfterReach, lastAfter);
        const TUnit* start = AfterLineEnd(match.m_pLineEnd, view.m_pEnd);
        int64_t line = matchLine + 1;
        if (view.m_nLastEmitted > matchLine && view.m_pAfterLast) {
            start = view.m_pAfterLast;
            line = view.m_nLastEmitted + 1;
        }
        for (; line <= view.m_nLastEmitted && start < view.m_pEnd; ++line)
            start = AfterLineEnd(LineEndFrom(start, view.m_pEnd), view.m_pEnd);
        AddLinesAfter(run, view, start, line, array);
    }
    return added;
}

// ---- format 6 across views ---------------------------------------------------------------------

template <class TUnit>
void ShownPart(const TUnit* textStart, const TUnit* lineStart, const TUnit* at, const TUnit* matchEnd,
               const TUnit* lineEnd, uint32_t codePage, const TUnit*& first, const TUnit*& last)
{
    first = std::max(lineStart, CGrepUnits<TUnit>::TruncatedStartOf(textStart, at, codePage));
    const TUnit* end = CGrepUnits<TUnit>::TruncatedEndOf(textStart, std::min(matchEnd, lineEnd), lineEnd, codePage);
    last = std::min(lineEnd, end);
    if (last < matchEnd && matchEnd <= lineEnd)
        last = matchEnd;
}

template <class TUnit>
void ShowPart(CGrepContextView<TUnit>& view, const TUnit* text, const TUnit* lineStart, const TUnit* at,
              const TUnit* matchEnd, const TUnit* lineEnd, bool crossing, const TUnit*& first, const TUnit*& last)
{
    using U = CGrepUnits<TUnit>;
    const uint32_t cp = view.m_nCodePage;
    ShownPart(text, lineStart, at, matchEnd, lineEnd, cp, first, last);
    CGrepLineCarry<TUnit>* carry = view.m_pCarry;
    if (!carry)
        return;
    carry->m_bShownOpen = false;
    // A match past the line's end (a find text over line ends) shows the line to its end, as
    // one ending at it does.
    matchEnd = std::min(matchEnd, lineEnd);
    // The units the part lies in (base: where the view's first unit stands in them; low: how
    // far back the character rules may look; end: how far they may read).
    const TUnit* base = text;
    const TUnit* low = lineStart > text ? lineStart - 1 : text;
    const TUnit* end = view.m_pEnd;
    bool reached = false;
    if (carry->m_bTail && lineStart == text &&
        (at - text <= 2 * GrepTruncatedReach ||
         (U::RulesFrom(text, at - (GrepTruncatedReach - 1), at, reached), reached))) {
        // The line began before the view: the part over the tail and the view's units, as
        // many of them as the part's end needs (room taken before they are read).
        const int64_t tail = int64_t(carry->m_Tail.size());
        int64_t reach = std::min<int64_t>(lineEnd - text, (matchEnd - text) + 2 * GrepTruncatedReach);
        std::basic_string<TUnit>& part = carry->m_Part;
        for (;;) {
            part.clear();
            part.reserve(size_t(tail + reach));
            part.append(carry->m_Tail);
            part.append(text, text + reach);
            const TUnit* w = part.data();
            const TUnit* wEnd = w + part.size();
            const TUnit* wAt = w + tail + (at - text);
            const TUnit* lineBreak = U::LastBreak(w, wAt);
            ShownPart(w, lineBreak ? lineBreak + 1 : w, wAt, w + tail + (matchEnd - text), wEnd, cp, first, last);
            if (text + reach == lineEnd || wEnd - last > 2)
                break;
            reach = std::min<int64_t>(lineEnd - text, 2 * reach);
        }
        base = part.data() + tail;
        low = part.data();
        end = part.data() + part.size();
    }
    // A part that reaches the end of a view its line runs on past is completed from the next
    // view (the character rules there read a unit on).
    if (crossing && last - base >= (view.m_pEnd - text) - 2) {
        bool unused = false;
        const TUnit* from = U::RulesFrom(low, first, end, unused);
        carry->m_nShownFrom = from - base;
        carry->m_nShownFirst = first - base;
        carry->m_nShownMatchEnd = matchEnd - text;
        carry->m_bShownOpen = true;
    }
}

template <class TUnit>
void KeepShown(CGrepContextView<TUnit>& view, CGrepResultLine* record)
{
    CGrepLineCarry<TUnit>* carry = view.m_pCarry;
    if (!carry || !carry->m_bShownOpen)
        return;
    carry->m_bShownOpen = false;
    if (record)
        carry->m_pShown = record;
}

template <class TUnit>
void CarryTail(CGrepLineCarry<TUnit>& carry, const TUnit* text, const TUnit* next)
{
    using U = CGrepUnits<TUnit>;
    // A next view that begins inside what this view read may begin before the kept part's
    // units: they are all in it, and the part is kept from the tail below instead.
    const bool shownInNext = carry.m_pShown && text + carry.m_nShownFrom > next;
    if (carry.m_pShown && !shownInNext) {
        // The kept part's units up to the next view's start (from the tail, then the view).
        const int64_t from = carry.m_nShownFrom;
        const size_t fromTail = from < 0 ? std::min(size_t(-from), carry.m_Tail.size()) : 0;
        const TUnit* viewFrom = text + std::max<int64_t>(from, 0);
        std::basic_string<TUnit>& kept = carry.m_Shown;
        kept.clear();
        kept.reserve(fromTail + size_t(std::max<int64_t>(next - viewFrom, 0)));
        kept.append(carry.m_Tail, carry.m_Tail.size() - fromTail, fromTail);
        if (next > viewFrom)
            kept.append(viewFrom, next);
        carry.m_nShownFirst -= from;
        carry.m_nShownMatchEnd -= from;
        carry.m_nShownFrom = 0;
    }
    // The tail: the view's last units before next when they hold a line end or a point the
    // rules need not look back past; else the tail before the view and the view's units.
    std::basic_string<TUnit>& spare = carry.m_Part;
    bool joined = true;
    if (next - text >= GrepTailUnits) {
        const TUnit* from = next - GrepTailUnits;
        bool reached = false;
        const TUnit* start = U::LastBreak(from, next);
        if (!start)
            start = U::RulesFrom(text, from, next, reached);
        // A run of flag letters from the view's first units: the tail's pairs of it give
        // where the rules start, counted without joining the tail and the view.
        if (reached && carry.m_bTail && next - text >= GrepTailUnits + 4)
            if (const TUnit* after = U::RulesFromAfter(carry.m_Tail, text, from, next)) {
                start = after;
                reached = false;
            }
        if (!reached || !carry.m_bTail) {
            spare.clear();
            spare.reserve(size_t(next - start));
            spare.append(start, next);
            joined = false;
        }
    }
    if (joined) {
        spare.clear();
        spare.reserve(carry.m_Tail.size() + size_t(next - text));
        if (carry.m_bTail)
            spare.append(carry.m_Tail);
        spare.append(text, next);
        const TUnit* c = spare.data();
        const TUnit* e = c + spare.size();
        const TUnit* from = e - std::min<int64_t>(e - c, GrepTailUnits);
        bool reached = false;
        const TUnit* start = U::LastBreak(from, e);
        if (!start)
            start = U::RulesFrom(c, from, e, reached);
        spare.erase(0, size_t(start - c));
    }
    carry.m_Tail.swap(spare);
    carry.m_bTail = true;
    if (shownInNext) {
        // Kept from the tail's first unit, a point from which the character rules see what
        // they see from the text's start, its offsets counted from there; the next view's
        // units from its start follow the tail.
        const int64_t keptFrom = (next - text) - int64_t(carry.m_Tail.size());
        carry.m_Shown.assign(carry.m_Tail);
        carry.m_nShownFirst -= keptFrom;
        carry.m_nShownMatchEnd -= keptFrom;
        carry.m_nShownFrom = 0;
    }
}

// The shown part kept from the view before completed with this view's units: as many as its
// end needs (where the line ends, or 100 units after the match's end and out of a
// character), at most this view's.
template <class TUnit>
void ContinueShown(CGrepContextView<TUnit>& view, CGrepResultLineArray& array)
{
    using U = CGrepUnits<TUnit>;
    CGrepLineCarry<TUnit>* carry = view.m_pCarry;
    if (!carry || !carry->m_pShown)
        return;
    CGrepResultLine* record = carry->m_pShown;
    carry->m_pShown = nullptr;
    if (!view.m_bStartsInLine)
        return;
    const std::basic_string<TUnit>& kept = carry->m_Shown;
    const TUnit* const start = view.m_pStart;
    const int64_t keptUnits = int64_t(kept.size());
    int64_t need = std::max<int64_t>(carry->m_nShownMatchEnd + 2 * GrepTruncatedReach - keptUnits, 0) + 2;
    std::basic_string<TUnit>& part = carry->m_Part;
    for (;;) {
        const TUnit* limit = start + std::min<int64_t>(need, view.m_pEnd - start);
        const TUnit* lineEnd = U::NextBreak(start, limit);
        const bool open = !lineEnd;
        if (open)
            lineEnd = limit;
        part.clear();
        part.reserve(size_t(keptUnits + (lineEnd - start)));
        part.append(kept);
        part.append(start, lineEnd);
        const TUnit* w = part.data();
        const TUnit* wEnd = w + part.size();
        const TUnit* from = w + std::min<int64_t>(carry->m_nShownMatchEnd, wEnd - w);
        const TUnit* last = U::TruncatedEndOf(w, from, wEnd, view.m_nCodePage);
        // A line that runs on past this view too ends the part at its end at the latest.
        if (!open || wEnd - last > 2 || limit == view.m_pEnd) {
            RewriteLine(view, *record, w + std::min<int64_t>(carry->m_nShownFirst, wEnd - w), last, false, array);
            return;
        }
        need *= 2;
    }
}

template <class TUnit>
void ContinueLine(CGrepData& run, CGrepContextView<TUnit>& view, CGrepResultLineArray& array)
{
    ContinueShown(view, array);
    CGrepLineCarry<TUnit>* carry = view.m_pCarry;
    if (!carry || !carry->m_pRecord)
        return;
    CGrepResultLine* record = carry->m_pRecord;
    carry->m_pRecord = nullptr;
    if (view.m_bStartsInLine && carry->m_bHead)
        CarryLine(run, view, record, view.m_pStart, LineEndFrom(view.m_pStart, view.m_pEnd), carry->m_bTruncated,
                  array);
}

template <class TUnit>
void ContinueContext(CGrepData& run, CGrepContextView<TUnit>& view, CGrepResultLineArray& array)
{
    view.m_pAfterLast = nullptr;
    const int64_t next = view.m_nLastEmitted + 1;
    if (next < view.m_nFirstLine)
        return;
    // The start of the line after the last one written (the view's end when it lies past it).
    const TUnit* start = view.m_pStart;
    int64_t line = view.m_nFirstLine;
    for (; line < next && start < view.m_pEnd; ++line)
        start = AfterLineEnd(LineEndFrom(start, view.m_pEnd), view.m_pEnd);
    view.m_pAfterLast = line == next ? start : view.m_pEnd;
    if (view.m_nAfterReach >= next && line == next)
        AddLinesAfter(run, view, start, next, array);
}

bool CountsFrequency(const CGrepData& run, const std::vector<const char16_t*>* frequency)
{
    return frequency && (run.m_nFindFlags & ovExFindCountFrequency) != 0;
}

uint32_t KeptCodePage(const CGrepData& run, uint32_t codePage)
{
    return (run.m_nFindFlags & ovExFindOutputEncoding) != 0 ? codePage & CodePageMask : 0;
}

// [first, last) as a count of units a result line keeps.
template <class TUnit>
int64_t KeptUnits(const TUnit* first, const TUnit* last)
{
    return last > first ? std::min<int64_t>(last - first, MostLineUnits) : 0;
}
int64_t KeptUnitsOf(const char16_t* first, const char16_t* last)
{
    return KeptUnits(first, last);
}
int64_t KeptUnitsOf(const char* first, const char* last)
{
    return KeptUnits(first, last);
}

void NulsToSpaces(char16_t* text, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (text[i] == 0)
            text[i] = u' ';
}

// The bytes converted into room of the array: a line's text (LineUnits) or, with terminate,
// a 0-terminated block of the heap of its own (AllocUnits). The units (0 for no bytes), or
// -1 when they do not convert.
int64_t ConvertBytes(CGrepResultLineArray& array, const char* first, int64_t n, uint32_t codePage, bool terminate,
                     char16_t*& text)
{
    auto room = [&array, terminate](size_t units) {
        return terminate ? array.AllocUnits(units) : array.LineUnits(units);
    };
    text = nullptr;
    if (n == 0)
        return 0;
    const int64_t extra = terminate ? 1 : 0;
    int64_t units = 0;
    if (codePage == 65001) {
        // The decoder writes at most one unit per byte (ill-formed bytes as U+FFFD).
        text = room(size_t(n + extra));
        units = Utf8ToUtf16_ReplaceNull(first, long(n), text, long(n));
    } else {
        text = room(size_t(n + extra));
        units = BytesToWideHost(codePage, first, n, text, n);
        if (units == 0 && errno == ERANGE) {
            // A code page that gives more units than bytes: measure, then convert.
            units = BytesToWideHost(codePage, first, n, nullptr, 0);
            if (units > 0) {
                text = room(size_t(units + extra));
                units = BytesToWideHost(codePage, first, n, text, units);
            }
        }
        if (units <= 0)
            return -1;
        NulsToSpaces(text, units);
    }
    if (terminate)
        text[units] = 0;
    return units;
}

void AddNoUtf16Line(CGrepResultLineArray& array, const char16_t* path, uint32_t codePage)
{
    GrepAddFailureLine(array, GrepFailureText(path, StatusGrepNoUtf16, 0, GetCodePageNameHost(codePage).c_str()));
}

}  // namespace

CGrepResultLine* GrepAddResultLineW(CGrepData& run, const char16_t* path, const char16_t* first,
                                    const char16_t* last, uint64_t line, uint32_t codePage,
                                    CGrepResultLineArray& array)
{
    int64_t n = KeptUnits(first, last);
    // A cut line keeps a surrogate pair whole.
    if (n > 0 && n < last - first && IsHighSurrogateUnit(first[n - 1]))
        --n;
    char16_t* text = array.LineUnits(size_t(n));
    for (int64_t i = 0; i < n; ++i)
        text[i] = first[i] == 0 ? u' ' : first[i];
    return &array.AddTaken(path, text, uint32_t(n), line, KeptCodePage(run, codePage));
}

CGrepResultLine* GrepAddResultLineA(CGrepData& run, const char16_t* path, const char* first, const char* last,
                                    uint64_t line, uint32_t codePage, CGrepResultLineArray& array)
{
    const uint32_t page = codePage & CodePageMask;
    char16_t* text = nullptr;
    const int64_t units = ConvertBytes(array, first, KeptUnits(first, last), page, false, text);
    if (units < 0) {
        AddNoUtf16Line(array, path, page);
        return nullptr;
    }
    return &array.AddTaken(path, text, uint32_t(std::min(units, MostLineUnits)), line, KeptCodePage(run, codePage));
}

CGrepResultLine* GrepEmitMatchW(CGrepData& run, const char16_t* path, const char16_t* first, const char16_t* last,
                                uint64_t line, uint32_t codePage, CGrepResultLineArray& array,
                                std::vector<const char16_t*>* frequency)
{
    if (!CountsFrequency(run, frequency))
        return GrepAddResultLineW(run, path, first, last, line, codePage, array);
    // A NUL would end the 0-terminated found text early: it becomes a space, as in a result
    // line and in the byte twin.
    const int64_t n = KeptUnits(first, last);
    char16_t* text = run.CopyText(first, size_t(n));
    NulsToSpaces(text, n);
    frequency->push_back(text);
    return nullptr;
}

CGrepResultLine* GrepEmitMatchA(CGrepData& run, const char16_t* path, const char* first, const char* last,
                                uint64_t line, uint32_t codePage, CGrepResultLineArray& array,
                                std::vector<const char16_t*>* frequency)
{
    if (!CountsFrequency(run, frequency))
        return GrepAddResultLineA(run, path, first, last, line, codePage, array);
    const uint32_t page = codePage & CodePageMask;
    char16_t* text = nullptr;
    const int64_t units = ConvertBytes(run.m_Results, first, KeptUnits(first, last), page, true, text);
    if (units < 0) {
        AddNoUtf16Line(array, path, page);
        return nullptr;
    }
    frequency->push_back(units == 0 ? run.CopyText(u"", 0) : text);
    return nullptr;
}

CGrepResultLine* GrepEmitWithContextW(CGrepData& run, CGrepContextView<char16_t>& view,
                                      const CGrepMatchedLine<char16_t>& match, CGrepResultLineArray& array)
{
    return EmitWithContext(run, view, match, array);
}

CGrepResultLine* GrepEmitWithContextA(CGrepData& run, CGrepContextView<char>& view,
                                      const CGrepMatchedLine<char>& match, CGrepResultLineArray& array)
{
    return EmitWithContext(run, view, match, array);
}

void GrepCarryLineW(CGrepData& run, CGrepContextView<char16_t>& view, CGrepResultLine* record,
                    const char16_t* first, const char16_t* last, bool truncated, CGrepResultLineArray& array)
{
    CarryLine(run, view, record, first, last, truncated, array);
}

void GrepCarryLineA(CGrepData& run, CGrepContextView<char>& view, CGrepResultLine* record, const char* first,
                    const char* last, bool truncated, CGrepResultLineArray& array)
{
    CarryLine(run, view, record, first, last, truncated, array);
}

void GrepContinueLineW(CGrepData& run, CGrepContextView<char16_t>& view, CGrepResultLineArray& array)
{
    ContinueLine(run, view, array);
}

void GrepContinueLineA(CGrepData& run, CGrepContextView<char>& view, CGrepResultLineArray& array)
{
    ContinueLine(run, view, array);
}

void GrepShowPartW(CGrepContextView<char16_t>& view, const char16_t* text, const char16_t* lineStart,
                   const char16_t* at, const char16_t* matchEnd, const char16_t* lineEnd, bool crossing,
                   const char16_t*& first, const char16_t*& last)
{
    ShowPart(view, text, lineStart, at, matchEnd, lineEnd, crossing, first, last);
}

void GrepShowPartA(CGrepContextView<char>& view, const char* text, const char* lineStart, const char* at,
                   const char* matchEnd, const char* lineEnd, bool crossing, const char*& first, const char*& last)
{
    ShowPart(view, text, lineStart, at, matchEnd, lineEnd, crossing, first, last);
}

void GrepKeepShownW(CGrepContextView<char16_t>& view, CGrepResultLine* record)
{
    KeepShown(view, record);
}

void GrepKeepShownA(CGrepContextView<char>& view, CGrepResultLine* record)
{
    KeepShown(view, record);
}

void GrepCarryTailW(CGrepLineCarry<char16_t>& carry, const char16_t* text, const char16_t* next)
{
    CarryTail(carry, text, next);
}

void GrepCarryTailA(CGrepLineCarry<char>& carry, const char* text, const char* next)
{
    CarryTail(carry, text, next);
}

void GrepContinueContextW(CGrepData& run, CGrepContextView<char16_t>& view, CGrepResultLineArray& array)
{
    ContinueContext(run, view, array);
}

void GrepContinueContextA(CGrepData& run, CGrepContextView<char>& view, CGrepResultLineArray& array)
{
    ContinueContext(run, view, array);
}

const char16_t* GrepTruncatedStart(const char16_t* textStart, const char16_t* matchStart)
{
    if (const char16_t* after = AfterLineEndBefore(textStart, matchStart))
        return after;
    if (matchStart - textStart <= GrepTruncatedReach)
        return textStart;
    return OutOfCharacter(textStart, matchStart - (GrepTruncatedReach - 1), matchStart);
}

const char16_t* GrepTruncatedEnd(const char16_t* textStart, const char16_t* from, const char16_t* lineEnd)
{
    if (lineEnd - from <= GrepTruncatedReach)
        return lineEnd;
    const char16_t* p = from + GrepTruncatedReach;
    for (int64_t moved = 0; p < lineEnd && InsideCharacter(textStart, p, lineEnd); ++p, ++moved)
        if (moved >= GrepTruncatedMarksPast && !(IsLowSurrogateUnit(*p) && IsHighSurrogateUnit(p[-1])))
            break;
    return p;
}

namespace {

/// The character boundary at cut or the one before it in a double-byte code page, where a
/// trail byte may lie in the lead range and the byte at cut alone tells nothing. known is a
/// boundary at or before cut. The byte before a run of lead-range bytes ends a character
/// (it is no lead byte), so the run starts on a boundary and its bytes pair up from there.
const char* DoubleByteBoundary(const char* known, const char* cut, uint32_t codePage)
{
    const char* run = cut;
    while (run > known && ov::IsLeadByteOf(codePage, uint8_t(run[-1])))
        --run;
    return (cut - run) % 2 == 0 ? cut : cut - 1;
}

}  // namespace

const char* GrepTruncatedStartA(const char* textStart, const char* matchStart, uint32_t codePage)
{
    if (const char* after = AfterLineEndBefore(textStart, matchStart))
        return after;
    if (matchStart - textStart <= GrepTruncatedReach)
        return textStart;
    if ((codePage & CodePageMask) == 65001)
        return OutOfUtf8Character(matchStart - (GrepTruncatedReach - 1), matchStart);
    return DoubleByteBoundary(textStart, matchStart - (GrepTruncatedReach - 1), codePage & CodePageMask);
}

const char* GrepTruncatedEndA(const char* from, const char* lineEnd, uint32_t codePage)
{
    if (lineEnd - from <= GrepTruncatedReach)
        return lineEnd;
    if ((codePage & CodePageMask) == 65001)
        return OutOfUtf8Character(from + GrepTruncatedReach, lineEnd);
    return DoubleByteBoundary(from, from + GrepTruncatedReach, codePage & CodePageMask);
}

int64_t GrepCountLinesW(const char16_t* textStart, const char16_t* from, const char16_t* to)
{
    return CountLines(textStart, from, to);
}

int64_t GrepCountLinesA(const char* textStart, const char* from, const char* to)
{
    return CountLines(textStart, from, to);
}

#pragma once
// Result lines of find in files as a worker collects them for one file: a matched line or
// match (UTF-16 text, or bytes of a byte-encoded file converted), a found text for a
// frequency count, a matched line with its context lines and separators, the shown part of
// a truncated line (format 6), and line counts that take a CR LF split by a view once.

#include "core/document/grep/grep_data.h"

#include <cstdint>
#include <string>
#include <vector>

/// Status of a failure line whose bytes do not convert to UTF-16 in the file's code page.
inline constexpr ov::HRESULT StatusGrepNoUtf16 = static_cast<ov::HRESULT>(0xA0000022u);

/// Units (bytes for byte text) of a truncated line's part before the match and after it.
inline constexpr int64_t GrepTruncatedReach = 100;
/// How far past its point a shown part's end moves at most to leave a character: a run of
/// combining marks or a joined chain longer than that is cut there (a surrogate pair is never
/// split), so the part stays bounded whatever the run and however the file is cut into views.
inline constexpr int64_t GrepTruncatedMarksPast = 30;

/// Adds a line whose text is [first, last) (empty when last is not after first), copied into
/// the array's heap with NUL units made spaces; the code page is kept only when the run's
/// find flags hold ovExFindOutputEncoding. Returns the new line. Running out of memory raises
/// the core's out-of-memory escape (the worker's scope ends the file with 0x8007000E): a line
/// is never dropped silently. A text of 2^30 units or more ends the process.
CGrepResultLine* GrepAddResultLineW(CGrepData& run, const char16_t* path, const char16_t* first,
                                    const char16_t* last, uint64_t line, uint32_t codePage,
                                    CGrepResultLineArray& array);
/// The same for the bytes [first, last) of a file in codePage (bits 0 to 16 of it): 65001 is
/// decoded with NULs made spaces, any other code page through the code-page converter. Bytes
/// that do not convert give a failure line for the file (0xA0000022) instead, and null.
CGrepResultLine* GrepAddResultLineA(CGrepData& run, const char16_t* path, const char* first, const char* last,
                                    uint64_t line, uint32_t codePage, CGrepResultLineArray& array);

/// A match: when the run counts frequencies (ovExFindCountFrequency) and frequency is not
/// null, a 0-terminated copy of [first, last) in the run's heap is appended to it (null is
/// returned); otherwise `GrepAddResultLineW`.
CGrepResultLine* GrepEmitMatchW(CGrepData& run, const char16_t* path, const char16_t* first, const char16_t* last,
                                uint64_t line, uint32_t codePage, CGrepResultLineArray& array,
                                std::vector<const char16_t*>* frequency);
/// The byte twin: a found text for the frequency count is converted from codePage (bytes
/// that do not convert give the failure line of `GrepAddResultLineA`).
CGrepResultLine* GrepEmitMatchA(CGrepData& run, const char16_t* path, const char* first, const char* last,
                                uint64_t line, uint32_t codePage, CGrepResultLineArray& array,
                                std::vector<const char16_t*>* frequency);

/// The line a view of a file begins inside (its start lay in the views before) and the result
/// line written for a line that runs on past a view's end, so that formats 0 and 2 and the
/// context lines show such a line whole: the next view completes the record's text.
template <class TUnit>
struct CGrepLineCarry {
    /// The units of the line the view begins inside, from the line's start to the view's
    /// first unit (at most as many units as a largest view has bytes), when m_bHead.
    std::basic_string<TUnit> m_Head;
    bool m_bHead = false;
    /// Where such a line is put together from its head and its units in the view (owned
    /// with the carry outside the map-fault guard, so that a fault while the view's units
    /// are copied leaves no memory behind).
    std::basic_string<TUnit> m_Line;
    /// The record of the line that runs on past the view before's end, or null; with
    /// m_bTruncated it is a context line of format 6 (cut about 100 units after its start).
    CGrepResultLine* m_pRecord = nullptr;
    bool m_bTruncated = false;
    /// The head reached its bound: the views after add nothing to it (their units do not
    /// follow its last one).
    bool m_bHeadFull = false;

    // Format 6 (the part of a matched line around the match), so that a part is the one the
    // whole text gives whatever the views' cuts:
    /// The last units before the view's first unit (at most `GrepTailUnits` and what the
    /// character rules need: from the last line end among them, the text's start, or a
    /// point from which those rules looking back see what they see from the text's start);
    /// m_bTail once a view was searched before this one (else the view begins the text).
    std::basic_string<TUnit> m_Tail;
    bool m_bTail = false;
    /// A shown part that reaches the view's end on a line that runs on past it, completed
    /// from the next view: its record; the units kept from a point before the part's start
    /// (as for the tail) up to the next view's first unit; where in them the part starts
    /// and where its end is counted from (the match's end). While the view is searched the
    /// three are offsets from the view's first unit (negative: in m_Tail).
    CGrepResultLine* m_pShown = nullptr;
    std::basic_string<TUnit> m_Shown;
    int64_t m_nShownFrom = 0;
    int64_t m_nShownFirst = 0;
    int64_t m_nShownMatchEnd = 0;
    /// The part of the match being reported is to be kept for the next view.
    bool m_bShownOpen = false;
    /// Where a shown part is put together from the tail or the kept units and a view's units.
    std::basic_string<TUnit> m_Part;
};

/// Units of the tail carried before a view for format 6: more than the part before a match
/// reaches (`GrepTruncatedReach`) and the unit before that.
inline constexpr int64_t GrepTailUnits = 128;

/// One mapped view of a file as context emission sees it, the lines before it that only the
/// view before held, and what the file's context lines reached so far (carried from view to
/// view, so that a group of lines is whole across a view's cut).
template <class TUnit>
struct CGrepContextView {
    const TUnit* m_pStart = nullptr;  ///< the view's first unit (a line start unless m_bStartsInLine)
    const TUnit* m_pEnd = nullptr;    ///< past its last unit
    const char16_t* m_pszPath = nullptr;
    uint32_t m_nCodePage = 0;
    /// The 0-based number of the last line of the file written; -1 when none is.
    int64_t m_nLastEmitted = -1;
    /// The last line the lines after the matches so far are to reach (-1: none); lines past
    /// the view's end are written from the next view (`GrepContinueContextW`).
    int64_t m_nAfterReach = -1;
    /// Where the line after the last one written starts, once it is known in this view.
    const TUnit* m_pAfterLast = nullptr;
    /// The 0-based number of the line at m_pStart.
    int64_t m_nFirstLine = 0;
    /// m_pStart lies inside that line (its start was in the view before).
    bool m_bStartsInLine = false;
    /// A line end (not the file's last unit) follows m_pEnd: a line that begins at m_pEnd is
    /// an empty line of this view.
    bool m_bEndsAtBreak = false;
    /// The view is the file's last (or its only one).
    bool m_bLastView = true;
    /// The line carried between the views (null: lines are shown as far as the view holds
    /// them).
    CGrepLineCarry<TUnit>* m_pCarry = nullptr;
    /// Lines m_nHeldFirst to m_nFirstLine - 1, which lie before the view: each followed by
    /// one LF in [m_pHeld, m_pHeldEnd) (null: none held), for the lines before a match near
    /// the view's start.
    const TUnit* m_pHeld = nullptr;
    const TUnit* m_pHeldEnd = nullptr;
    int64_t m_nHeldFirst = 0;
};

/// A matched line as the worker found it.
template <class TUnit>
struct CGrepMatchedLine {
    const TUnit* m_pLineStart = nullptr;  ///< the line's first unit, within the view
    const TUnit* m_pLineEnd = nullptr;    ///< its line end (CR or LF), or the view's end
    const TUnit* m_pFirst = nullptr;      ///< the text shown for it, as the format says
    const TUnit* m_pLast = nullptr;
    uint64_t m_nLine = 0;                 ///< its 0-based number in the file
};

/// Adds a matched line with the run's context lines (formats 0, 2 and 6 with lines before or
/// after): a separator line (the run's separator text, no path) before a group that does not
/// follow the last written line directly (also the first group of a file, unless it starts
/// at line 0), the lines before the match that are not written yet (those before the view's
/// start from its held lines), the matched line, and the lines after it up to the end of the
/// view (the rest is left in m_nAfterReach for the next view). A line is
/// written once: a match on a line already written as a line after a match adds only the
/// lines after it that are not written yet, so the worker reports and counts every match
/// whatever the context setting (it resumes its search after the matched line). In format 6
/// a context line is cut about 100 units after its start (`GrepTruncatedEnd`). Returns the
/// matched line's record, or null when it was written before.
CGrepResultLine* GrepEmitWithContextW(CGrepData& run, CGrepContextView<char16_t>& view,
                                      const CGrepMatchedLine<char16_t>& match, CGrepResultLineArray& array);
CGrepResultLine* GrepEmitWithContextA(CGrepData& run, CGrepContextView<char>& view,
                                      const CGrepMatchedLine<char>& match, CGrepResultLineArray& array);

/// After the line [first, last) of the view (a line shown whole, or a context line of format
/// 6 when truncated) was written as record: when it begins at the view's start inside a
/// line, the record's text becomes the carried head and the line; when it runs on to the
/// view's end in a view that is not the last, the record is kept for the view where the line
/// ends to complete, once (`GrepContinueLineW`). Nothing without a carry or a record.
void GrepCarryLineW(CGrepData& run, CGrepContextView<char16_t>& view, CGrepResultLine* record,
                    const char16_t* first, const char16_t* last, bool truncated, CGrepResultLineArray& array);
void GrepCarryLineA(CGrepData& run, CGrepContextView<char>& view, CGrepResultLine* record, const char* first,
                    const char* last, bool truncated, CGrepResultLineArray& array);
/// Begins a view that begins inside a line: completes the carried record with the carried
/// head and the line's units in this view when the line ends in it; else keeps it. A shown
/// part of format 6 kept from the view before is completed with this view's units (its end
/// found as the whole text gives it).
void GrepContinueLineW(CGrepData& run, CGrepContextView<char16_t>& view, CGrepResultLineArray& array);
void GrepContinueLineA(CGrepData& run, CGrepContextView<char>& view, CGrepResultLineArray& array);

/// Format 6 across views: the shown part of a match in the view whose text begins at text,
/// as the whole text gives it. When the match's line began before the view and the part
/// (or the character rules) reach back past the view's start, it is taken over the carried
/// tail and the view's units (first and last then point into the carry's own units, valid
/// until the next match); when crossing (the line runs on past the view's end) and the part
/// reaches that end, it is marked to be completed from the next view (`GrepKeepShownW`).
/// Without a carry, over the view: from `GrepTruncatedStart`, to `GrepTruncatedEnd` after the
/// match (never before the match's end within the line).
void GrepShowPartW(CGrepContextView<char16_t>& view, const char16_t* text, const char16_t* lineStart,
                   const char16_t* at, const char16_t* matchEnd, const char16_t* lineEnd, bool crossing,
                   const char16_t*& first, const char16_t*& last);
void GrepShowPartA(CGrepContextView<char>& view, const char* text, const char* lineStart, const char* at,
                   const char* matchEnd, const char* lineEnd, bool crossing, const char*& first, const char*& last);
/// The record written for the part `GrepShowPartW` gave last: kept for the next view when
/// marked (null: nothing).
void GrepKeepShownW(CGrepContextView<char16_t>& view, CGrepResultLine* record);
void GrepKeepShownA(CGrepContextView<char>& view, CGrepResultLine* record);
/// After the search of a view whose text begins at text, before the next view, which
/// begins at next: keeps a marked part's units up to next (a part that begins after next,
/// where the next view begins inside what this one read, from the new tail's start), and
/// the tail before next.
void GrepCarryTailW(CGrepLineCarry<char16_t>& carry, const char16_t* text, const char16_t* next);
void GrepCarryTailA(CGrepLineCarry<char>& carry, const char* text, const char* next);

/// Begins a view after the first of a file, before its search: finds where the line after
/// the last one written starts in it (when it lies in the view) and writes the lines after
/// a match that the view before could not reach (up to m_nAfterReach, at most to this
/// view's end), so that they come before any line of this view's matches.
void GrepContinueContextW(CGrepData& run, CGrepContextView<char16_t>& view, CGrepResultLineArray& array);
void GrepContinueContextA(CGrepData& run, CGrepContextView<char>& view, CGrepResultLineArray& array);

/// Where the shown part of a truncated line (format 6) begins for a match at matchStart in
/// the text that begins at textStart: after the last line end among the 100 units before the
/// match (a match on the LF of a CR LF belongs to the CR's line); without one, textStart
/// when it is at most 100 units before, else 99 units before the match moved forward out of
/// the character there (a surrogate pair's second half, the rest of a flag, of an emoji
/// sequence or ZWJ chain, a variation selector, a Hangul vowel or final jamo, combining
/// marks), never past the match.
const char16_t* GrepTruncatedStart(const char16_t* textStart, const char16_t* matchStart);
/// Where it ends for a match (or a context line) ending at from on a line ending at lineEnd:
/// lineEnd when that is at most 100 units away, else 100 units after from (101 when a
/// surrogate pair straddles that point) moved forward out of the character there, at most
/// `GrepTruncatedMarksPast` units (31 when a surrogate pair straddles that bound), never
/// past lineEnd. textStart bounds looking back (a flag's pairs are counted from it).
const char16_t* GrepTruncatedEnd(const char16_t* textStart, const char16_t* from, const char16_t* lineEnd);
/// The byte forms for text searched as bytes in codePage: the counts are bytes; in UTF-8 a
/// point inside a character moves forward to its end, in other code pages the start is 100
/// bytes before the match when the byte there is a lead byte (else 99), and the end 99 bytes
/// after from when the byte there is a lead byte (else 100).
const char* GrepTruncatedStartA(const char* textStart, const char* matchStart, uint32_t codePage);
const char* GrepTruncatedEndA(const char* from, const char* lineEnd, uint32_t codePage);

/// Line ends in [from, to) (CR LF once, a CR or an LF alone); when from is the LF of a CR LF
/// whose CR lies in the text (at or after textStart), counting starts after it, so a CR LF
/// split by from is counted once. 0 when from is not before to.
int64_t GrepCountLinesW(const char16_t* textStart, const char16_t* from, const char16_t* to);
int64_t GrepCountLinesA(const char* textStart, const char* from, const char* to);

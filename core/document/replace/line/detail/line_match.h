#pragma once
// What the whole-line matchers and rewriters share: candidates that split no surrogate
// pair, the two case policies of the plain modes and their one match walk, the recording
// of a match (replacement record, selection record, found mark), the working text of the
// fuzzy modes with its walk, the number-range walk, and the rebuilt line with its undo
// records. Included only by the per-line routine units.

#include "core/document/replace/line/line_args.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"
#include "core/search/find_units.h"
#include "core/search/whole_word.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ov::line_detail {

inline bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// The longest line a per-line routine takes: positions, cells and records are 32-bit.
inline constexpr int64_t MaxRoutineUnits = INT32_MAX - 512;

/// The block describes a line a routine can work on: a length in range, a text unless the
/// line is empty, a start that is not negative.
inline bool ValidLine(const CLineArgs& a)
{
    return a.nLen >= 0 && a.nLen <= MaxRoutineUnits && (a.pText || a.nLen == 0) && a.nStart >= 0;
}

inline bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// ---- the range policies -------------------------------------------------------------------

/// The part of a line one call works on: matches lie in [start, end); boundBase is the
/// value the range bound takes back, moved by a rewrite's length change; bLimitBackward
/// says that a backward number search stays at or after start.
struct CLineSpan {
    int64_t start = 0;
    int64_t end = 0;
    int64_t boundBase = 0;
    bool bLimitBackward = false;
};

/// The whole line from the block's start position: the bound cell holds the line length
/// while the routine works (its entry value after it, or the new length after a rewrite).
struct CWholeLine {
    static constexpr bool Ranged = false;
    static bool Resolve(const CLineArgs& a, CLineSpan& span)
    {
        if (!ValidLine(a) || a.nStart > a.nLen)
            return false;
        span = {a.nStart, a.nLen, a.nLen, false};
        return true;
    }
};

/// A range of the line: from the start position to the bound (-1, or a bound past the line:
/// the line end); a start of -1 counts the bound back from the line end (-1 or past the
/// line: the whole line). A range end inside a surrogate pair is narrowed to the pair's
/// start and a range start inside one moved past it, so that no pair is split. The
/// matchers and extractors leave the bound alone; the rewriters move it by their length
/// change.
struct CRangeOfLine {
    static constexpr bool Ranged = true;
    static bool Resolve(const CLineArgs& a, CLineSpan& span);
};

inline bool CRangeOfLine::Resolve(const CLineArgs& a, CLineSpan& span)
{
    const int64_t len = a.nLen;
    if (len < 0 || len > MaxRoutineUnits || (!a.pText && len != 0) || a.nStart < -1 || a.nStart > len)
        return false;
    const int64_t bound = a.pBound ? *a.pBound : -1;
    const bool toEnd = bound < 0 || bound > len;
    int64_t s = a.nStart;
    int64_t e = len;
    if (s < 0)
        s = toEnd ? 0 : len - bound;
    else if (!toEnd)
        e = bound;
    const char16_t* t = a.pText;
    if (e > 0 && e < len && IsHighSurrogate(t[e - 1]) && IsLowSurrogate(t[e]))
        --e;
    if (s > 0 && s < len && IsHighSurrogate(t[s - 1]) && IsLowSurrogate(t[s]))
        ++s;
    if (e < s)
        return false;
    span = {s, e, toEnd ? len : bound, true};
    return true;
}


/// One character on from p in a text of len units (a surrogate pair as one).
inline int64_t NextChar(const char16_t* t, int64_t p, int64_t len)
{
    return p + (p + 1 < len && IsLowSurrogate(t[p + 1]) ? 2 : 1);
}

/// The whole-word test by word type of [p, p + n) in a text of len units, the text's ends
/// counting as boundaries.
inline bool PassesWordTest(const char16_t* t, int64_t len, int64_t p, int64_t n)
{
    return ov::IsWholeWordByType(t + p, n, p > 0 ? t + p - 1 : nullptr, p + n < len ? t + p + n : nullptr);
}

// ---- the case policies of the plain modes ----------------------------------------------

/// Match case: the units compared exactly.
class CCaseExact {
public:
    void Prepare(const char16_t* find, const char16_t* /*partners*/, int32_t n)
    {
        m_pFind = find;
        m_n = n;
    }
    /// The first start in [from, last - n] holding the find text, or null.
    const char16_t* First(const char16_t* from, const char16_t* last) const { return wmemstr(from, last, m_pFind, m_n); }
    bool EqualAt(const char16_t* p) const { return std::memcmp(p, m_pFind, size_t(m_n) * sizeof(char16_t)) == 0; }
    /// The find text is the matched text unit for unit.
    static constexpr bool SameAsFind = true;

private:
    const char16_t* m_pFind = u"";
    int32_t m_n = 0;
};

/// Ignore case by the find's one rule (`core/search/find_units.h`): a unit matches when it
/// equals the unit of the find text's lower-case form or of its capital partner at the same
/// index (a surrogate pair mapped as one character); the vector kernel searches both forms
/// at once. Prepare takes the forms as the search made them (find lower-cased, partners its
/// capital partners); without partners it makes both for the line.
class CCaseIgnore {
public:
    void Prepare(const char16_t* find, const char16_t* partners, int32_t n);
    const char16_t* First(const char16_t* from, const char16_t* last) const;
    bool EqualAt(const char16_t* p) const { return ov::EqualToCaseForms(p, m_pFind, m_pAlt, m_n); }
    static constexpr bool SameAsFind = false;

private:
    static constexpr int32_t SmallUnits = 64;
    const char16_t* m_pFind = u"";
    const char16_t* m_pAlt = u"";
    int32_t m_n = 0;
    char16_t m_small[2][SmallUnits];
    std::u16string m_long[2];
};

/// Calls fn(p) for every match of the find text (length n >= 1) starting in [s, end - n]
/// going forward, matches not overlapping, every start tried that does not split a
/// surrogate pair of the line (of len units) at either end of its match, whole words tested
/// when word is set (against the whole line); fn returns false to stop. Returns the number
/// of matches fn accepted.
template <class TCase, class TFn>
int64_t ForEachPlainMatch(const char16_t* t, int64_t len, int64_t s, int64_t end, const TCase& policy, int64_t n,
                          bool word, TFn&& fn)
{
    const int64_t hi = end - n;
    int64_t count = 0;
    int64_t pos = s;
    while (pos <= hi) {
        const char16_t* q = policy.First(t + pos, t + end);
        if (!q)
            break;
        const int64_t p = q - t;
        if (ov::SplitsPair(t, len, p, n) || (word && !PassesWordTest(t, len, p, n))) {
            pos = p + 1;
            continue;
        }
        ++count;
        if (!fn(p))
            break;
        pos = p + n;
    }
    return count;
}

/// The last match starting in [s, end - n] that splits no surrogate pair, candidates tried
/// backward from end - n; -1 for none.
template <class TCase>
int64_t LastPlainMatch(const char16_t* t, int64_t len, int64_t s, int64_t end, const TCase& policy, int64_t n,
                       bool word)
{
    for (int64_t p = end - n; p >= s; --p) {
        if (policy.EqualAt(t + p) && !ov::SplitsPair(t, len, p, n) && (!word || PassesWordTest(t, len, p, n)))
            return p;
    }
    return -1;
}

// ---- recording ------------------------------------------------------------------------

/// The length of a's replacement (0 without one).
inline int64_t ReplaceLengthOf(const CLineArgs& a)
{
    return a.pReplace ? std::max<int32_t>(a.nReplaceLen, 0) : 0;
}

/// Records matches of one line the ways the find flags choose: a replacement record (bit
/// 56, when a record list and a heap are given), a selection record (bit 21, when a list is
/// given), the found mark (bit 50, when a line record is given).
class CMatchRecorder {
public:
    explicit CMatchRecorder(const CLineArgs& a);
    /// Records [start, end) of the line; replacement (n units) is the record's new text,
    /// null for the request's replacement.
    void Record(int64_t start, int64_t end, const char16_t* replacement = nullptr, int64_t n = 0);
    bool WantsInfos() const { return m_bInfos; }

private:
    const CLineArgs& m_a;
    std::u16string m_scratch;
    bool m_bInfos = false;
    bool m_bRanges = false;
    bool m_bMark = false;
};

/// The bound cell of one call: a whole-line routine sets it to the line length for the
/// call (publish); it is put back when the routine ends unless it is kept. base is the value
/// a rewrite moves by its length change.
class CBoundCell {
public:
    CBoundCell(int32_t* cell, int64_t base, bool publish)
        : m_pCell(cell), m_nEntry(cell ? *cell : -1), m_nBase(base)
    {
        if (m_pCell && publish)
            *m_pCell = int32_t(base);
    }
    CBoundCell(int32_t* cell, int64_t len) : CBoundCell(cell, len, true) {}
    ~CBoundCell()
    {
        if (m_pCell && !m_bKeep)
            *m_pCell = m_nEntry;
    }
    CBoundCell(const CBoundCell&) = delete;
    CBoundCell& operator=(const CBoundCell&) = delete;
    /// Leaves the cell at value when the routine ends.
    void Keep(int64_t value)
    {
        m_bKeep = true;
        if (m_pCell)
            *m_pCell = int32_t(value);
    }
    /// Leaves the cell at the base moved by delta.
    void KeepMoved(int64_t delta) { Keep(m_nBase + delta); }

private:
    int32_t* m_pCell;
    int32_t m_nEntry;
    int64_t m_nBase;
    bool m_bKeep = false;
};

// ---- the fuzzy working text -------------------------------------------------------------

/// The text a fuzzy routine searches for one line: the line itself, its treated form, and
/// lower-cased (into the thread's scratch) unless the case must match; with the
/// positions mapped back to the line's own units.
class CFuzzyLine {
public:
    /// The preparation the fuzzy routines share for the span of the line; false when the
    /// line cannot hold a match there (a line or span shorter than the shortest match, the
    /// pattern's quick test).
    bool Prepare(const CLineArgs& a, const CLineSpan& span);
    /// Forward: calls fn(start, length, end) in the line's own units for every match from
    /// the working start on (every match passes the full word test under whole words; end
    /// is start + length); fn returns false to stop.
    /// Returns the matches fn accepted.
    template <class TFn>
    int64_t ForEach(TFn&& fn);
    /// Backward: the last match, in the line's own units; false for none.
    bool Last(int64_t& start, int64_t& length, int64_t& end);
    /// The working position p and length n as a start and a length in the line, whole
    /// characters (FuzzyTextSpan).
    void MapBack(int64_t p, int64_t n, int64_t& start, int64_t& length) const;
    /// The working text's offset of the line's own offset x (a character boundary).
    int64_t WorkingOffset(int64_t x) const;

    /// A character boundary of the line: its own offset and its working offset. Matches
    /// after it are mapped from it, so mapping every match of a line walks the line once.
    struct CAnchor {
        int64_t own = 0;
        int64_t work = 0;
    };
    /// MapBack of a match at or after the anchor, walking from the anchor.
    void MapBackFrom(const CAnchor& at, int64_t p, int64_t n, int64_t& start, int64_t& length) const;
    /// The anchor at the line's own offset x (a character boundary at or after at).
    CAnchor AnchorAt(const CAnchor& at, int64_t x) const;
    /// The working offset of the character boundary x (at or after at); at moves there only
    /// where a walk may begin (FuzzyAnchorsAt): what an item there treated as nothing or as a
    /// mark leaves joins the treated text before it, so matches after it still map from at.
    int64_t MoveAnchor(CAnchor& at, int64_t x) const;

private:
    /// Whether the match [start, start + length) of the line's own text passes the whole-word
    /// test there (the line's start needs no boundary before it).
    bool Accept(int64_t start, int64_t length) const
    {
        return !m_bWord || PassesWordTest(m_pArgs->pText ? m_pArgs->pText : u"", m_pArgs->nLen, start, length);
    }
    /// The line's offset of the character start after the one at x (at or after at).
    int64_t NextCharacter(int64_t x, int64_t at = 0) const;

    const CLineArgs* m_pArgs = nullptr;
    const CFuzzyFind* m_pFind = nullptr;
    const char16_t* m_pWork = nullptr;
    int64_t m_nWork = 0;
    int64_t m_nStart = 0;
    /// The span's end in the working text.
    int64_t m_nEnd = 0;
    int64_t m_nLastStart = 0;
    int64_t m_nMinLen = 1;
    bool m_bTreated = false;
    bool m_bWord = false;
    std::u16string m_treated;
    CLineBuf m_ownLower;
};

/// One fuzzy search forward from the working position p: the match start (-1 for none) and
/// its length in n.
int64_t FuzzySearchForward(const CFuzzyFind& find, const char16_t* work, int64_t p, int64_t first, int64_t end,
                           int64_t minLen, uint64_t flags, int64_t& n);

template <class TFn>
int64_t CFuzzyLine::ForEach(TFn&& fn)
{
    int64_t count = 0;
    int64_t pos = m_nStart;
    // Each match maps from the end of the one before (a character boundary).
    CAnchor anchor;
    while (pos <= m_nLastStart) {
        int64_t n = 0;
        const int64_t p = FuzzySearchForward(*m_pFind, m_pWork, pos, m_nStart, m_nEnd, m_nMinLen,
                                             m_pArgs->nFlags, n);
        if (p < 0)
            break;
        int64_t start = 0, length = 0;
        MapBackFrom(anchor, p, n, start, length);
        if (!Accept(start, length)) {
            // The search begins again after the match's first character.
            pos = std::max(MoveAnchor(anchor, NextCharacter(start, anchor.own)), p + 1);
            continue;
        }
        ++count;
        if (!fn(start, length, start + length))
            break;
        // The next search begins after the match's last character; a match is never empty,
        // a zero length still moves on.
        if (n > 0) {
            pos = std::max(MoveAnchor(anchor, start + length), p + 1);
        } else {
            pos = NextChar(m_pWork, p, m_nWork);
        }
    }
    return count;
}

// ---- number ranges ----------------------------------------------------------------------

/// The date details a number-range scan hands to the replacement builder: the parsed date
/// for a date range, none for other kinds.
inline ov_date_time* RangeDate(const CNumRange& range, ov_date_time& date)
{
    return range.m_bDate ? &date : nullptr;
}

/// Builds the replacement of the match [start, end) of the line from the template into out
/// (the matched text, its column, the line, the date details of a number match, the replace
/// context's column or -1); false when it cannot be built.
bool BuildMatchReplacement(const CLineArgs& a, int64_t start, int64_t end, ov_date_time* date, std::u16string& out);

/// Calls fn(start, end, date) for every number of the range in the span, going forward;
/// the next search starts one character after a match's end. fn returns false to stop.
/// Returns the matches fn accepted.
template <class TFn>
int64_t ForEachNumMatch(const CLineArgs& a, const CLineSpan& span, TFn&& fn)
{
    const char16_t* t = a.pText ? a.pText : u"";
    const int64_t len = span.end;
    ov_date_time date{};
    int64_t count = 0;
    int64_t pos = span.start;
    while (pos <= len) {
        const char16_t* match[2] = {nullptr, nullptr};
        if (!FindNumRangeInString(t + pos, t, t + len, *a.pNumRange, match, RangeDate(*a.pNumRange, date)))
            break;
        const int64_t s = match[0] - t;
        const int64_t e = match[1] - t;
        ++count;
        if (!fn(s, e, RangeDate(*a.pNumRange, date)))
            break;
        // Never at the match end itself: one character after it.
        pos = e + (e + 1 < len && IsLowSurrogate(t[e + 1]) ? 2 : 1);
    }
    return count;
}

// ---- rewriting --------------------------------------------------------------------------

/// One replacement of a rewrite: the line's units [start, end) become the units
/// [textAt, textAt + textLen) of the edits' text store (textAt -1: the request's
/// replacement).
struct CLineEdit {
    int64_t start = 0;
    int64_t end = 0;
    int64_t textAt = -1;
    int64_t textLen = 0;
    /// The record carries no text (the undo takes the find text).
    bool bNoText = false;
    /// The replacement holds CR or LF: no undo record.
    bool bBreak = false;
};

/// The replacements of one line collected before anything is written, so that a line that
/// would pass the longest line is refused with its buffer and undo list untouched. The
/// store belongs to the calling thread and keeps its capacity from line to line.
struct CLineEdits {
    std::vector<CLineEdit> edits;
    std::u16string texts;
    void Clear()
    {
        edits.clear();
        texts.clear();
    }
};
CLineEdits& ThreadLineEdits();

/// The revision of a's undo records: 0x7FFFFFFF for a line already modified (or none),
/// else the document's.
uint32_t LineRevisionOf(const CLineArgs& a);

/// A rewrite of a appends undo records: the list is given, the document's undo is on and
/// not given up, and (with readBreakByte) bit 0 of the line-break byte is clear.
bool RewriteRecordsOn(const CLineArgs& a, bool readBreakByte);

/// Makes a.pOut hold a rewritten line of newLen units (and 32 more); raises out of memory
/// when the growth fails, or for the line `CReplaceTuning::m_nFailGrowthLine` names.
void GrowRebuiltLine(const CLineArgs& a, int64_t newLen);

/// Writes the rewritten line: the line with every edit applied into a.pOut, its length
/// into the line-length cell, one undo record per edit (unless off); keeps the bound at the
/// new length. Returns the number of edits, or -1 with nothing written when the new line
/// would pass the document's longest line (or there is no output buffer).
int32_t WriteRewrite(const CLineArgs& a, const CLineEdits& edits, const char16_t* replacement, int64_t replaceLen,
                     bool records, CBoundCell& bound);

}  // namespace ov::line_detail

// The scan loops of the regular-expression find (16 per storage; the instances of lines in
// memory are below, those of file-backed lines in scan_wide.cpp and scan_byte.cpp): one
// window per line, handed once to the engine. Forward, and backward in selections, the
// window goes to `FindRegexInString`; backward over the document the last match that lies
// wholly before the start is the one beginning highest that ends in time, found by the
// service's backward search over the whole window.

#include "core/document/find/replace_string.h"
#include "core/document/find/scan_frame_impl.h"
#include "core/runtime/host/locale/locale.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/search/find_regex.h"
#include "core/search/regex_literal.h"

#include <cstring>

namespace ov::find_detail {

std::atomic<int64_t> g_nPrevDocSearches{0};

namespace {

constexpr ov::HRESULT StatusFailed = static_cast<ov::HRESULT>(0x80004005u);
/// Backward over the document by forward searches: the matches walked one after another
/// before the starts left are halved.
constexpr int WalkSteps = 32;

/// Find flags only the regular-expression loops read.
constexpr uint64_t FlagNoOverlap = uint64_t(1) << 54;   // backward: the chain of non-overlapping matches
constexpr uint64_t FlagLookaround = uint64_t(1) << 55;  // selections: a match ends within the limit
constexpr uint64_t FlagBol = uint64_t(1) << 57;         // selections: the left bound begins the subject
constexpr uint64_t FlagEol = uint64_t(1) << 58;         // selections: the limit ends the subject

/// One code point on from off (two units over a surrogate pair).
int64_t NextCodePointAt(const char16_t* p, int64_t len, int64_t off)
{
    return off + (off + 1 < len && IsHighSurrogate(p[off]) && IsLowSurrogate(p[off + 1]) ? 2 : 1);
}

/// One code point back from off (two units over a surrogate pair).
int64_t PrevCodePointAt(const char16_t* p, int64_t off)
{
    return off - (off >= 2 && IsLowSurrogate(p[off - 1]) && IsHighSurrogate(p[off - 2]) ? 2 : 1);
}

template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol>
class CRegexScan
    : public CScanFrame<TStorage, TDir, TFilter, TRange, TEol, CRegexScan<TStorage, TDir, TFilter, TRange, TEol>> {
    using Frame = CScanFrame<TStorage, TDir, TFilter, TRange, TEol, CRegexScan>;
    OV_SCAN_FRAME_NAMES(Frame);
    /// Forward over the whole document on all lines a joined window slides down one line
    /// at a time instead of being built again.
    static constexpr bool Slides = Forward && JumpKind;

public:
    CRegexScan(CDocCore& doc, const CFindScanArgs& args)
        : Frame(doc, args), m_lower(ov::ThreadFindBuffers().m_buf3), m_regex(const_cast<CRegex*>(args.pRegex))
    {
    }

private:
    // ---- the step's part of the walk ------------------------------------------------------
    static constexpr ESelStartFloor StartFloor = ESelStartFloor::RangeTop;
    static constexpr bool Joins = true;

    ov::HRESULT Validate() const { return m_regex ? StatusFound : StatusBadFind; }
    void Prepare()
    {
        if (m_doc.m_findTuning.m_bRegexPrefilter)
            m_literal = ov::CRegexPrefilter(m_a.pszFind ? m_a.pszFind : u"", m_a.nFlags);
        m_bLower = (m_a.nFlags & FindLowerCaseText) != 0;
        m_lastLine = m_doc.GetLineCount() - 1;
    }
    bool MayJump() const { return true; }
    CCandidateQuery Candidate() const
    {
        const char16_t* pattern = m_a.pszFind ? m_a.pszFind : u"";
        const auto n = static_cast<int64_t>(std::char_traits<char16_t>::length(pattern));
        return {pattern, n, nullptr, m_a.nFlags | ovFindReplaceRegExp};
    }
    bool LoneLineWithEol() const { return false; }
    /// A found match whose replacement could not be built reports that failure.
    ov::HRESULT Finish(ov::HRESULT status) const
    {
        return status == StatusFound && m_replaceStatus ? m_replaceStatus : status;
    }

    // ---- windows ------------------------------------------------------------------------
    /// The window of line in the sliding loops: when the previous window joined the span's
    /// lines from the line above, its first line is dropped and the next line appended
    /// (the entries count from the new beginning); else it is built afresh. A window that
    /// joins lines lies in the line buffer from m_nSlideBase.
    CScanWindow SlideOrBuild(int64_t line)
    {
        const int64_t last = SpanEnd(line);
        if (m_s > 0 && m_bSlid && line == m_nSlideFirst + 1 && last == line + m_s) {
            int64_t* t = m_table.m_p;
            const int64_t dropped = t[0];
            for (int64_t k = 0; k + 1 < m_s; ++k)
                t[k] = t[k + 1] - dropped;
            int64_t base = m_nSlideBase + dropped;
            // Past the compaction size the kept text moves to the buffer's start (and its
            // lowered copy with it); below it the buffer grows.
            if (m_buf.m_nUsed >= m_doc.m_findTuning.m_nSlideCompact && m_nSlideBase > 0) {
                std::memmove(m_buf.m_p, m_buf.m_p + base, static_cast<size_t>(m_buf.m_nUsed - base) * sizeof(char16_t));
                if (m_nLowerUpTo > base) {
                    std::memmove(m_lower.m_p, m_lower.m_p + base,
                                 static_cast<size_t>(m_nLowerUpTo - base) * sizeof(char16_t));
                    m_nLowerUpTo -= base;
                } else {
                    m_nLowerUpTo = 0;
                }
                m_buf.m_nUsed -= base;
                base = 0;
            }
            AppendLineEnd(last - 1);
            t[m_s - 1] = m_buf.m_nUsed - base;
            const CStrPtrT<char16_t> text = m_lines.Get(last);
            AppendWideBuf(m_buf, text.m_p, text.m_nLen);
            m_nSlideBase = base;
            m_nSlideFirst = line;
            m_bSlideWindow = true;
            CScanWindow w;
            w.p = m_buf.m_p + base;
            w.len = m_buf.m_nUsed - base;
            w.first = line;
            w.last = last;
            w.j = m_s;
            return w;
        }
        CScanWindow w = Build(line, last, false);
        m_bSlid = m_s > 0 && w.j == m_s;
        m_bSlideWindow = m_bSlid;
        m_nSlideBase = 0;
        m_nSlideFirst = line;
        m_nLowerUpTo = 0;
        return w;
    }

    /// Offset in the window where line's text starts (line in first..last; a hidden line
    /// counts as the next shown one).
    int64_t LineOffset(const CScanWindow& w, int64_t line) const
    {
        int64_t k = 0;
        for (int64_t at = w.first; at < line && k < w.j; at = Visible ? NextShown(at) : at + 1)
            ++k;
        return k > 0 ? m_table.m_p[k - 1] : 0;
    }

    /// Selection loops: where matches may begin (lo) and the limit (hi) in the window; a
    /// joined window whose last line ends the selection at column 0 loses that line's
    /// text. False when the window holds nothing of the selection, and for a line the
    /// expression cannot search (past the engine's window, matches without a bound) of
    /// which the selection holds no unit: one it ends at column 0 of, below its start, or
    /// one it starts at the end of, above its end (the refusal follows the text the
    /// selection covers; only an empty match could lie there).
    bool Bounds(CScanWindow& w, int64_t& lo, int64_t& hi)
    {
        lo = 0;
        hi = w.len;
        if constexpr (InSel) {
            if (m_bBox)
                return BoxRegion(w, lo, hi);
            if (w.j == 0 && m_selStart.y < m_selEnd.y &&
                ((w.last == m_selEnd.y && m_selEnd.x <= 0) || (w.first == m_selStart.y && m_selStart.x >= w.len)) &&
                !ov::RegexCanSearch(m_regex, w.len))
                return false;
            if (w.first == m_selStart.y)
                lo = std::min<int64_t>(std::max<int64_t>(m_selStart.x, 0), w.len);
            if (w.last == m_selEnd.y) {
                hi = std::min(w.len, LastLineOffset(w) + std::max<int64_t>(m_selEnd.x, 0));
                if (w.j > 0 && m_selEnd.x <= 0)
                    w.len = hi;
            }
        }
        return hi >= lo;
    }

    /// The text the engine searches: the window, or its lower-cased copy (the same offsets).
    /// False when the copy cannot be had: a search of the window as written would miss or
    /// misplace matches of a pattern prepared for lower-cased text.
    bool Subject(const CScanWindow& w, const char16_t*& subject)
    {
        subject = w.p;
        if (!m_bLower)
            return true;
        ++m_nLowered;
        const CFindTuning& tuning = m_doc.m_findTuning;
        bool refused = tuning.m_pfnLowerCopyFails && tuning.m_pfnLowerCopyFails(m_nLowered);
        if (Slides && m_bSlideWindow) {
            // The copy keeps the buffer's offsets: only what was appended since the last
            // window is lowered (all of it again when the copy had to grow).
            const int64_t need = m_buf.m_nUsed + 32;
            if (!refused && m_lower.m_n < need) {
                m_nLowerUpTo = 0;
                if (!TryResizeWideBuf(m_lower, std::max(need, m_buf.m_n)))
                    refused = true;
            }
            if (refused) {
                FreeAlignedBuf(m_lower);
                m_nLowerUpTo = 0;
                return false;
            }
            m_nLowerUpTo = std::max(m_nLowerUpTo, m_nSlideBase);
            MakeLowerFast(m_buf.m_p + m_nLowerUpTo, m_lower.m_p + m_nLowerUpTo,
                          static_cast<long>(m_buf.m_nUsed - m_nLowerUpTo));
            m_nLowerUpTo = m_buf.m_nUsed;
            subject = m_lower.m_p + m_nSlideBase;
            return true;
        }
        if (refused || (m_lower.m_n < w.len + 32 && !TryResizeWideBuf(m_lower, w.len + 32))) {
            FreeAlignedBuf(m_lower);
            return false;
        }
        MakeLowerFast(w.p, m_lower.m_p, static_cast<long>(w.len));
        subject = m_lower.m_p;
        return true;
    }

    /// False when the required literal rules the window out.
    bool MayMatch(const char16_t* subject, int64_t len) const { return m_literal.MayMatch(subject, len); }

    // ---- matches ------------------------------------------------------------------------
    /// The checks on the match [ms, me) of subject; on acceptance the outputs are written
    /// (never before: a turned-down match leaves them as they were). [first, last) is the
    /// subject the engine was given for it (null: the whole window): a search with the line
    /// anchors at a selection's edges begins and ends its subject there.
    bool Accept(const CScanWindow& w, const char16_t* subject, const char16_t* ms, const char16_t* me,
                const char16_t* first = nullptr, const char16_t* last = nullptr)
    {
        const char16_t* q = w.p + (ms - subject);
        const char16_t* e = w.p + (me - subject);
        CPointU s, f;
        FoundRange(w, q, e, s, f);
        if (InSel && !m_bBox && (Before(s, m_selStart) || Before(m_selEnd, f)))
            return false;
        // A match on the empty last line (after the final line end) is no match.
        if (s.y == m_lastLine && m_lines.Empty(m_lastLine))
            return false;
        *m_a.pptFoundStart = s;
        *m_a.pptFoundEnd = f;
        if (m_a.ppMatch) {
            *m_a.ppMatch = q;
            if (m_a.pnMatchLen)
                *m_a.pnMatchLen = static_cast<int>(e - q);
        }
        if (m_a.pszReplace && m_a.pszReplace[0])
            m_replaceStatus = BuildReplacement(w, subject, ms, me, s, first ? first : subject,
                                               last ? last : subject + w.len);
        return true;
    }

    /// The replacement of the accepted match [ms, me): the match is taken again where it
    /// begins, so the engine's groups are this match's (a backward search tries others
    /// after it), and the groups are read from the window as written (the subject may be
    /// its lower-cased copy, with the same offsets). The match is taken in the subject
    /// [first, last) the search gave the engine, so that its anchors read the same edges.
    ov::HRESULT BuildReplacement(const CScanWindow& w, const char16_t* subject, const char16_t* ms,
                                 const char16_t* me, CPointU at, const char16_t* first, const char16_t* last)
    {
        // Past the engine's window the subject is the slice around the match.
        const char16_t* given = ov::RegexMatchAtInText(m_regex, first, last, ms);
        if (!given || ov::RegexGroupLength(*m_regex, 0) != me - ms)
            return StatusFailed;
        m_regex->m_u16.m_pStart = w.p + (given - subject);
        m_regex->m_u16.m_pEnd = w.p + w.len;
        const ov::CLocalTime now = ov::GetLocalTimeNow();
        std::u16string built;
        // Where CR and LF are characters of their own (joined with their own line ends),
        // a "\r" of the template writes a CR.
        if (!MakeRegexReplaceString(&m_doc, built, m_regex, m_a.pszReplace, MultiLine, nullptr, int32_t(at.x),
                                    int64_t(at.y), (m_a.nFlags & ovFindReplaceQuiet) != 0, &now, -1))
            return StatusFailed;
        *m_a.pstrReplaced = std::move(built);
        return 0;
    }

    /// Forward over one window: the first match beginning in [at, hi] (the engine's own
    /// rules for the limit); a turned-down match ends the window.
    ov::HRESULT SearchNext(const CScanWindow& w, int64_t at, int64_t hi, bool fromStart, bool literal)
    {
        const char16_t* subject = nullptr;
        if (!Subject(w, subject))
            return StatusNoMemory;
        if (literal && !MayMatch(subject, w.len))
            return StatusNone;
        // The searches of the window read it scanned (and copied where they must) once.
        const ov::CRegexSubjectScope scope(*m_regex, subject, subject + w.len);
        if (scope.NoMemory())
            return StatusNoMemory;
        const bool toLimit = !InSel || hi == w.len || (m_a.nFlags & FlagEol);
        const bool endWithin = InSel && (m_bBox || (m_a.nFlags & FlagLookaround));
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        bool tooLong = false;
        const char16_t* first = fromStart ? subject + at : subject;
        const char16_t* last = toLimit ? subject + hi : subject + w.len;
        if (!FindRegexInString(m_regex, subject, subject + w.len, true, &ms, &me, &next, fromStart, toLimit,
                               subject + at, subject + hi, endWithin, &tooLong)) {
            if (tooLong)
                return ov::E_REGEX_LINE_TOO_LONG;
            // The engine tries no start at its limit unless it starts there: the end of a
            // one-line window (the line's end) may still hold an empty match ("$", "x*$"),
            // tried on the same subject (it begins at the window's start).
            if (hi != w.len || at >= w.len || w.j != 0 || (fromStart && at != 0) ||
                !FindRegexInString(m_regex, subject, subject + w.len, true, &ms, &me, &next, false, toLimit,
                                   subject + w.len, subject + w.len, endWithin))
                return StatusNone;
            first = subject;
            last = subject + w.len;
        }
        return Accept(w, subject, ms, me, first, last) ? StatusFound : StatusNone;
    }

    /// Backward in a selection: the engine's backward search for the match beginning
    /// highest in [lo, P].
    /// With skip, a match ending exactly at the start P (the selection a Find Previous starts
    /// from, which is such a match) is passed over, and so is every other one ending there:
    /// the search goes on below its start, so a Find Previous never stops at the match it
    /// began on again. That is more than passing over the selected match alone: no match
    /// ending where the selection ends is found, also one beginning before the selected one
    /// (`a*b` over "aab" with "aab" or "b" selected: Find Previous finds neither "ab" nor
    /// "aab"), as if the region ended one unit before P.
    /// Cost: one backward search of the engine for each start of a run of starts whose
    /// matches all end at P. Each such search tries its match over the rest of the run, so
    /// `a*b` over a run of n a's, its match selected, costs about n * n / 2 steps: quadratic in
    /// the run's length, bounded by the line's; each search after the first takes a progress
    /// step (StatusCancelled when it saw a cancel).
    ov::HRESULT SearchPrevSel(const CScanWindow& w, int64_t lo, int64_t P, bool first, bool skip, bool literal)
    {
        if (P < lo)
            return StatusNone;
        const int64_t skipEnd = skip ? P : -1;
        if (skip) {
            if (P == lo)
                return StatusNone;
            P = std::max(lo, PrevCodePointAt(w.p, P));
        }
        const char16_t* subject = nullptr;
        if (!Subject(w, subject))
            return StatusNoMemory;
        if (literal && !MayMatch(subject, w.len))
            return StatusNone;
        const ov::CRegexSubjectScope scope(*m_regex, subject, subject + w.len);
        if (scope.NoMemory())
            return StatusNoMemory;
        const bool toLimit = P == w.len || ((m_a.nFlags & FlagEol) && !skip);
        const bool fromStart = (m_a.nFlags & FlagBol) && !(first && m_a.bNotBol);
        const bool endWithin = m_bBox || (m_a.nFlags & FlagLookaround);
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        // A match the selection refuses (any that runs past its end, also one beginning
        // inside it: `a|b\w` over "abx" in [0, 2) refuses "bx" and finds "a", as Find Next
        // does) sends the search on below its start, as one passed over does. Cost: one more
        // backward search of the engine for each refused match: `\w+` in a selection of n
        // units ending inside a word of L units refuses every start, about n * L steps,
        // bounded by the selection's line. Each search again takes a progress step, so a
        // cancel ends such a run as it ends a walk over many lines.
        for (;;) {
            bool tooLong = false;
            if (!FindRegexInString(m_regex, subject, subject + w.len, false, &ms, &me, &next, fromStart, toLimit,
                                   subject + lo, subject + P, endWithin, &tooLong))
                return tooLong ? ov::E_REGEX_LINE_TOO_LONG : StatusNone;
            if (me - subject != skipEnd &&
                Accept(w, subject, ms, me, fromStart ? subject + lo : subject, toLimit ? subject + P : subject + w.len))
                return StatusFound;
            if (ms - subject <= lo)
                return StatusNone;
            if (!StepInWindow())
                return StatusCancelled;
            P = std::max(lo, PrevCodePointAt(w.p, ms - subject));
        }
    }

    /// The first match a forward search of the whole window begun at pos reports, when it
    /// begins at or before B (the engine tries no start after B, so a search that finds
    /// none costs what lies between pos and B); false when there is none.
    bool FirstMatchFrom(const char16_t* subject, int64_t len, int64_t pos, int64_t B, int64_t& s, int64_t& e)
    {
        g_nPrevDocSearches.fetch_add(1, std::memory_order_relaxed);
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        // The engine's range ends before its last unit: the start after B's code point.
        const int64_t range = B < len ? NextCodePointAt(subject, len, B) : len;
        if (!FindRegexInString(m_regex, subject, subject + len, true, &ms, &me, &next, false, false, subject + pos,
                               subject + range, false)) {
            // The service counts a match at the window's end only for a search begun there.
            if (B < len || pos >= len ||
                !FindRegexInString(m_regex, subject, subject + len, true, &ms, &me, &next, false, false,
                                   subject + len, subject + len, false))
                return false;
        }
        s = ms - subject;
        e = me - subject;
        return true;
    }

    /// The match beginning highest at or before B of those the forward searches report, the
    /// whole window being the subject. The start of the first match from a position never
    /// falls as the position rises, and a reported match is a match at its start. The
    /// engine's backward search from B gives the highest start b whose match ends within
    /// one code point after B; when no forward search from past b reports a start up to B,
    /// b is the answer, else the starts above the one reported are halved. So the search
    /// scans about one window's length forward and one backward, whatever the matches. False
    /// when no match begins there.
    bool LastMatchStartingBy(const char16_t* subject, int64_t len, int64_t B, int64_t& s, int64_t& e)
    {
        g_nPrevDocSearches.fetch_add(1, std::memory_order_relaxed);
        m_bRegionIsBest = false;
        // Past the engine's window only the forward searches (in slices) are made.
        if (len > ov::RegexWindowUnits())
            return LastMatchByForwardSearches(subject, len, B, s, e);
        int64_t high = std::min(B, len);
        if (high > 0 && high < len && IsLowSurrogate(subject[high]) && IsHighSurrogate(subject[high - 1]))
            --high;
        const char16_t* hit = ov::RegexSearchRange(*m_regex, subject, subject + len, subject + high, subject);
        // The engine's start-up optimisations may begin a backward search above the start it
        // is given (an expression anchored at an end begins at the subject's end): such an
        // answer says nothing about the starts up to B.
        if (hit && hit - subject > high)
            return LastMatchByForwardSearches(subject, len, B, s, e);
        int64_t from = 0;
        if (hit) {
            const int64_t b = hit - subject;
            if (b >= high || !FirstMatchFrom(subject, len, NextCodePointAt(subject, len, b), B, s, e) || s > B) {
                if (FirstMatchFrom(subject, len, b, B, s, e) && s == b) {
                    m_bRegionIsBest = true;  // the last search found it
                    return true;
                }
                return LastMatchByForwardSearches(subject, len, B, s, e);
            }
            from = s;
        }
        return HalveStarts(subject, len, from, B, s, e);
    }

    /// The same by forward searches alone (never with whole words): match after match from
    /// the window start while that stays cheap (a search scans about as far as the end of
    /// the match it finds), then by halving the starts left.
    bool LastMatchByForwardSearches(const char16_t* subject, int64_t len, int64_t B, int64_t& bs, int64_t& be)
    {
        bool found = false;
        int64_t pos = 0, scanned = 0;
        for (int steps = 0; pos <= B; ++steps) {
            if (steps >= WalkSteps || scanned > 2 * len)
                return HalveStarts(subject, len, pos, B, bs, be) || found;
            int64_t s = 0, e = 0;
            if (!FirstMatchFrom(subject, len, pos, B, s, e) || s > B)
                break;
            found = true;
            bs = s;
            be = e;
            scanned += e - pos;
            pos = NextCodePointAt(subject, len, s);
        }
        return found;
    }

    /// The match beginning highest in [from, B] by halving: the start of the first match
    /// from a position never falls as the position rises, so the highest position from which
    /// the first match still begins at or before B takes a logarithmic number of searches.
    /// Positions are code point starts. bs, be are written only when one is found.
    bool HalveStarts(const char16_t* subject, int64_t len, int64_t from, int64_t B, int64_t& bs, int64_t& be)
    {
        int64_t lo = 0, loEnd = 0;
        if (!FirstMatchFrom(subject, len, from, B, lo, loEnd) || lo > B)
            return false;
        // Invariant: the match from lo is [lo, loEnd); no position above hi gives one
        // beginning at or before B.
        int64_t hi = std::min(B, len);
        while (lo < hi) {
            int64_t mid = lo + (hi - lo + 1) / 2;
            if (mid < len && IsLowSurrogate(subject[mid]) && IsHighSurrogate(subject[mid - 1]))
                --mid;  // a code point's start
            if (mid <= lo) {
                mid = NextCodePointAt(subject, len, lo);
                if (mid > hi)
                    break;
            }
            int64_t s = 0, e = 0;
            if (FirstMatchFrom(subject, len, mid, B, s, e) && s <= B) {
                lo = s;
                loEnd = e;
            } else {
                hi = mid - 1;
            }
        }
        bs = lo;
        be = loEnd;
        return true;
    }

    /// Backward over the document: of the matches the engine reports from each start (the
    /// whole window is its subject), the one beginning highest at or before B and ending at
    /// or before P; with the no-overlap flag, the last of the chain of matches from the
    /// window start that does so.
    ov::HRESULT SearchPrevDoc(const CScanWindow& w, int64_t B, int64_t P, bool literal)
    {
        if (!ov::RegexCanSearch(m_regex, w.len))
            return ov::E_REGEX_LINE_TOO_LONG;
        const char16_t* subject = nullptr;
        if (!Subject(w, subject))
            return StatusNoMemory;
        if (literal && !MayMatch(subject, w.len))
            return StatusNone;
        const ov::CRegexSubjectScope scope(*m_regex, subject, subject + w.len);
        if (scope.NoMemory())
            return StatusNoMemory;
        const bool chain = (m_a.nFlags & FlagNoOverlap) != 0;
        const char16_t* const end = subject + w.len;
        const char16_t *bestStart = nullptr, *bestEnd = nullptr;
        // Whole words walk match by match: a turned-down match makes a search go on past its
        // end, so a later search may report a start that an earlier one passed over.
        const bool walk = m_regex->m_u16.m_bWholeWord;
        for (int64_t pos = 0; !chain && walk && pos <= B;) {
            int64_t s = 0, e = 0;
            if (!FirstMatchFrom(subject, w.len, pos, B, s, e) || s > B)
                break;
            if (e <= P) {
                bestStart = subject + s;
                bestEnd = subject + e;
            }
            pos = NextCodePointAt(subject, w.len, s);
        }
        // A match that ends after P lowers B below its start and the search is made again.
        for (int64_t limit = B; !chain && !walk && limit >= 0;) {
            int64_t s = 0, e = 0;
            if (!LastMatchStartingBy(subject, w.len, limit, s, e))
                break;
            if (e <= P) {
                bestStart = subject + s;
                bestEnd = subject + e;
                break;
            }
            if (s == 0)
                break;
            limit = PrevCodePointAt(subject, s);
        }
        // The chain: the first match from the window start, each next from the end of the
        // one before (one code point on after an empty one).
        for (int64_t pos = 0; chain && pos <= B;) {
            int64_t s = 0, e = 0;
            if (!FirstMatchFrom(subject, w.len, pos, B, s, e) || s > B || e > P)
                break;
            bestStart = subject + s;
            bestEnd = subject + e;
            pos = e > s ? e : NextCodePointAt(subject, w.len, s);
        }
        if (!bestStart)
            return StatusNone;
        // The engine's region describes the match reported.
        if (chain || walk || !m_bRegionIsBest)
            ov::RegexMatchAtInText(m_regex, subject, end, bestStart);
        return Accept(w, subject, bestStart, bestEnd) ? StatusFound : StatusNone;
    }

    /// The anchor of a backward find over the document: false when the window is not to be
    /// searched; B lowered below the anchor when it lies in the window.
    bool ApplyAnchor(const CScanWindow& w, int64_t& B) const
    {
        if (!m_doc.m_bFindAnchorSet)
            return true;
        const int64_t line = m_doc.m_nFindAnchorY;
        if (line < w.first)
            return false;
        if (line > w.last)
            return true;
        const int64_t A = std::min(w.len, LineOffset(w, line) + std::max<int32_t>(m_doc.m_nFindAnchorX, 0));
        if (A == 0)
            return false;
        B = std::min(B, A - 1);
        return true;
    }

    // ---- the start line -----------------------------------------------------------------
    ov::HRESULT StartLine()
    {
        if (Visible && Hidden(m_L0))
            return StatusNone;
        const int64_t len = Len(m_L0);
        bool withEol = false;
        if (!StartPastText(len, true, !m_bBox, true, withEol))
            return StatusNone;
        if constexpr (Forward) {
            NoteSkipAtLineEnd(len);
            CScanWindow w = Build(m_L0, SpanEnd(m_L0), false);
            int64_t lo = 0, hi = 0;
            if (m_lines.Failed() || !Bounds(w, lo, hi))
                return StatusNone;
            int64_t at = std::max(m_c0, lo);
            if (at > hi)
                return StatusNone;
            if (m_a.bSkipFirst) {
                if (at >= w.len)
                    return StatusNone;
                at = NextCharCluster(w.p + at, w.p + w.len) - w.p;
                if (at > hi)
                    return StatusNone;
            }
            const bool fromStart =
                !m_a.bSkipFirst && !m_a.bNotBol && (at == 0 || (InSel && (m_a.nFlags & FlagBol)));
            return SearchNext(w, at, hi, fromStart, false);
        } else {
            CScanWindow w = Build(SpanEnd(m_L0), m_L0, withEol);
            int64_t lo = 0, hi = 0;
            if (m_lines.Failed() || !Bounds(w, lo, hi))
                return StatusNone;
            const int64_t P = std::min(hi, LastLineOffset(w) + m_c0);
            if constexpr (InSel)
                return SearchPrevSel(w, lo, P, true, m_a.bSkipFirst, false);
            int64_t limit = P;
            int64_t B = P;
            if (m_doc.m_bFindAnchorSet) {
                if (!ApplyAnchor(w, B))
                    return StatusNone;
            } else if (m_a.bSkipFirst) {
                if (P == 0)
                    return StatusNone;
                limit = B = PrevCodePointAt(w.p, P);
            }
            return SearchPrevDoc(w, B, limit, false);
        }
    }

    // ---- the line loops -----------------------------------------------------------------
    ov::HRESULT VisitLine(int64_t line)
    {
        ov::HRESULT status = StatusNone;
        if constexpr (Forward) {
            CScanWindow w;
            if constexpr (Slides)
                w = SlideOrBuild(line);
            else
                w = Build(line, SpanEnd(line), false);
            if (m_lines.Failed())
                return StatusReadFailed;
            int64_t lo = 0, hi = 0;
            if (Bounds(w, lo, hi)) {
                int64_t at = lo;
                bool go = true;
                if (line == m_nSkipLine && !m_bWrapped) {
                    go = at < w.len;
                    if (go)
                        at = NextCharCluster(w.p + at, w.p + w.len) - w.p;
                    go = go && at <= hi;
                }
                if (go)
                    status = SearchNext(w, at, hi, at == 0 || (InSel && (m_a.nFlags & FlagBol)), true);
            }
        } else {
            CScanWindow w = Build(SpanEnd(line), line, false);
            if (m_lines.Failed())
                return StatusReadFailed;
            int64_t lo = 0, hi = 0;
            if (Bounds(w, lo, hi)) {
                if constexpr (InSel) {
                    status = SearchPrevSel(w, lo, hi, false, false, true);
                } else {
                    int64_t B = hi;
                    if (ApplyAnchor(w, B))
                        status = SearchPrevDoc(w, B, hi, true);
                }
            }
        }
        return status;
    }

    CFindWideBuf& m_lower;
    CRegex* m_regex;
    ov::CRegexPrefilter m_literal;
    int64_t m_lastLine = 0;
    int64_t m_nLowered = 0;
    /// Sliding loops: the line buffer holds a window of the span's lines from
    /// m_nSlideFirst (m_bSlid), starting at m_nSlideBase; the current window is such a one
    /// (m_bSlideWindow); the lowered copy holds the buffer's units below m_nLowerUpTo.
    int64_t m_nSlideBase = 0, m_nSlideFirst = -1, m_nLowerUpTo = 0;
    bool m_bSlid = false, m_bSlideWindow = false;
    bool m_bLower = false;
    /// Backward over the document: the engine's region describes the match last found.
    bool m_bRegionIsBest = false;
    ov::HRESULT m_replaceStatus = 0;
};

}  // namespace

template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol>
ov::HRESULT ScanRegex(CDocCore& doc, const CFindScanArgs& args)
{
    CRegexScan<TStorage, TDir, TFilter, TRange, TEol> scan(doc, args);
    return scan.Run();
}

// The bodies of the file-backed storages, whose rows are in their own units.
#define OV_FIND_REGEX_BODY(S, M, D, F, R, E) \
    template ov::HRESULT ScanRegex<EFindStorage::S, EFindDir::D, EFindFilter::F, EFindRange::R, EFindEol::E>( \
        CDocCore&, const CFindScanArgs&);
OV_FIND_ROWS_BY_DIR(OV_FIND_REGEX_BODY, Wide, Regex)
OV_FIND_ROWS_BY_DIR(OV_FIND_REGEX_BODY, Byte, Regex)
#undef OV_FIND_REGEX_BODY

}  // namespace ov::find_detail

#define OV_FIND_SCAN_INSTANCE(S, M, D, F, R, E)                                                    \
    template ov::HRESULT CDocCore::FindStringLogicalScan<EFindStorage::S, EFindMatch::M, EFindDir::D, \
                                                         EFindFilter::F, EFindRange::R, EFindEol::E>( \
        const CFindScanArgs&);
OV_FIND_REGEX_MEM_ROWS(OV_FIND_SCAN_INSTANCE)
#undef OV_FIND_SCAN_INSTANCE

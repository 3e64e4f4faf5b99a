#pragma once
// The body of the scan loops: one frame `CScanFrame` (range, start, windows of joined lines,
// the line loop with one wrap-around, the candidate jump, progress) around a match step
// policy, and the plain-string step. Included only by the instance units.

#include "core/document/find/candidate_line.h"
#include "core/document/find/line_loaders.h"
#include "core/document/find/scan_frame.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/search/find_buffers.h"
#include "core/search/whole_word.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

namespace ov::find_detail {

constexpr ov::HRESULT StatusFound = 0;
constexpr ov::HRESULT StatusNone = 1;
constexpr ov::HRESULT StatusCancelled = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT StatusNoMemory = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT StatusBadFind = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT StatusReadFailed = static_cast<ov::HRESULT>(0x80004005u);

inline bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

inline bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// The newline text of a line-end kind.
inline const char16_t* OwnNewline(uint8_t kind)
{
    static const char16_t* const Texts[4] = {u"\r\n", u"\r", u"\n", u""};
    return Texts[kind & 3];
}

/// Match case: the find text compared unit for unit.
class CMatchCase {
public:
    void Prepare(const char16_t* find, int64_t n)
    {
        m_pFind = find;
        m_n = static_cast<int>(n);
    }
    const char16_t* Alt() const { return nullptr; }
    /// The first start p in [first, last - n] holding the find text.
    const char16_t* First(const char16_t* first, const char16_t* last) const
    {
        return wmemstr(first, last, m_pFind, m_n);
    }
    /// The last start p in [first, lastStart] holding the find text.
    const char16_t* Last(const char16_t* first, const char16_t* lastStart) const
    {
        return LastOf(first, lastStart, m_pFind[0], m_pFind[0]);
    }
    bool EqualAt(const char16_t* p) const
    {
        for (int i = 1; i < m_n; ++i)
            if (p[i] != m_pFind[i])
                return false;
        return true;
    }

protected:
    template <class TSelf = CMatchCase>
    const char16_t* LastOf(const char16_t* first, const char16_t* lastStart, char16_t a, char16_t b) const
    {
        auto count = static_cast<unsigned long>(lastStart - first + 1);
        while (count > 0) {
            const char16_t* q = wmemrchr2X(first, a, b, count);
            if (!q)
                return nullptr;
            if (static_cast<const TSelf*>(this)->EqualAt(q))
                return q;
            count = static_cast<unsigned long>(q - first);
        }
        return nullptr;
    }

    const char16_t* m_pFind = nullptr;
    int m_n = 0;
};

/// Ignore case: the find text arrives lower-cased; every unit of the text is compared
/// with the lower and the upper form (one-to-one case pairs only), never converted.
class CMatchNoCase : public CMatchCase {
public:
    void Prepare(const char16_t* find, int64_t n)
    {
        CMatchCase::Prepare(find, n);
        // Short find texts keep their upper form on the stack: most calls allocate nothing.
        if (n < SmallUnits) {
            m_pUpper = m_small;
        } else {
            m_long.assign(static_cast<size_t>(n), u'\0');
            m_pUpper = m_long.data();
        }
        MakeUpperFast(find, m_pUpper, static_cast<long>(n));
        m_pUpper[n] = 0;
    }
    const char16_t* Alt() const { return m_pUpper; }
    const char16_t* First(const char16_t* first, const char16_t* last) const
    {
        return wmemstr_ic(first, last, m_pFind, m_n, m_pUpper);
    }
    const char16_t* Last(const char16_t* first, const char16_t* lastStart) const
    {
        return LastOf<CMatchNoCase>(first, lastStart, m_pFind[0], m_pUpper[0]);
    }
    bool EqualAt(const char16_t* p) const
    {
        for (int i = 1; i < m_n; ++i)
            if (p[i] != m_pFind[i] && p[i] != m_pUpper[i])
                return false;
        return true;
    }

private:
    static constexpr int64_t SmallUnits = 64;
    char16_t m_small[SmallUnits];
    std::u16string m_long;
    char16_t* m_pUpper = m_small;
};

/// One window: a line's own text, or lines joined in the thread's line buffer.
struct CScanWindow {
    const char16_t* p = u"";
    int64_t len = 0;
    int64_t first = 0;  // first line
    int64_t last = 0;   // last line
    int64_t j = 0;      // joined line ends (table entries)
};

/// Where a window may be searched and where a match needs no word boundary.
struct CScanRange {
    int64_t lo = 0;      // first offset a match may start at
    int64_t hi = 0;      // offset a match may not end after
    int64_t edgeLo = 0;  // a match starting here has no unit before it
    int64_t edgeHi = 0;  // a match ending here has no unit after it
    int64_t skipAt = -1; // a match at this offset (forward: start, backward: start) is passed over
};

struct CAutoProgress {
    CAutoProgress() { AutoProgressBegin(); }
    ~CAutoProgress() { AutoProgressEnd(); }
    CAutoProgress(const CAutoProgress&) = delete;
    CAutoProgress& operator=(const CAutoProgress&) = delete;
};

/// How a loop reaches a line's text: in place for lines in memory, through the line
/// loaders for lines in their file or the temporary line file (the last line loaded is
/// kept, so its length and text cost one load). A line that cannot be read is reported to
/// the host once and fails the find.
template <EFindStorage TStorage>
class CLineSource {
public:
    explicit CLineSource(CDocCore& doc) : m_doc(doc) {}

    CStrPtrT<char16_t> Get(int64_t line)
    {
        const CStrLine* rec = m_doc.RecordAt(line);
        if constexpr (TStorage != EFindStorage::Mem) {
            if (!rec->m_pText) {
                if (line != m_nLine) {
                    m_nLine = line;
                    const CFindTuning& tuning = m_doc.m_findTuning;
                    // The text stays in the thread's scratch buffer until the next line is
                    // read: one conversion and no copy a line.
                    const bool read = !(tuning.m_pfnLoadFails && tuning.m_pfnLoadFails(line)) &&
                                      FindLineText(rec, &m_doc, TStorage == EFindStorage::Wide, m_text);
                    if (!read) {
                        m_text = CStrPtrT<char16_t>{u"", 0};
                        if (!m_bFailed)
                            ReportFindLoadFailure(rec, &m_doc);
                        m_bFailed = true;
                    }
                }
                return m_text;
            }
        }
        const StrStruct* block = rec->m_pText;
        return block ? CStrPtrT<char16_t>{block->Text(), block->m_nLen} : CStrPtrT<char16_t>{u"", 0};
    }
    bool Failed() const { return m_bFailed; }
    /// True when the line holds no text, known without loading it.
    bool Empty(int64_t line) const
    {
        const CStrLine* rec = m_doc.RecordAt(line);
        if (TStorage == EFindStorage::Mem || rec->m_pText)
            return rec->GetLength() == 0;
        // Two bytes a unit in the line file and in UTF-16 source bytes, one otherwise.
        const bool wide = !rec->InSourceFile() || (TStorage == EFindStorage::Wide && m_doc.m_nFileCodePage != 65540);
        return rec->m_cbStored < (wide ? 2u : 1u);
    }

private:
    CDocCore& m_doc;
    CStrPtrT<char16_t> m_text;
    int64_t m_nLine = -1;
    bool m_bFailed = false;
};

/// Where a selection loop's first position goes when it lies before the searched lines.
enum class ESelStartFloor {
    LineZero,  ///< only a position on a negative line moves, to the first searched line
    RangeTop,  ///< any position before the first searched line moves there
};

/// The searched lines and the first position of a scan loop, set up the same way by every
/// loop family: the narrowed range, the selection's lines and box columns in selection
/// loops, hidden lines at the top passed in `Visible` loops.
class CScanBounds {
protected:
    /// Fills the bounds from the start and, in selection loops, from the found range the
    /// caller filled with the selection; false when nothing is to be searched. A start
    /// past the searched lines is the end of the last one.
    template <bool Forward, bool Visible, bool InSel, class TLines>
    bool SetUpScanRange(CDocCore& doc, const CFindScanArgs& a, ESelStartFloor floor, TLines& lines)
    {
        doc.GetRestrictRange(m_top, m_bottom, 0);
        m_bottom = std::min(m_bottom, doc.GetLineCount());
        m_top = std::max<int64_t>(m_top, 0);
        SkipHiddenTop<Visible>(doc);
        if (m_top >= m_bottom)
            return false;
        const CPointU start = *a.pptStart;
        m_L0 = std::max(m_top, start.y);
        m_c0 = start.y < m_top ? 0 : std::max<int64_t>(start.x, 0);
        if (m_L0 >= m_bottom) {
            m_L0 = m_bottom - 1;
            m_c0 = lines.Get(m_L0).m_nLen;
        }
        if constexpr (!InSel)
            return true;
        m_selStart = *a.pptFoundStart;
        m_selEnd = *a.pptFoundEnd;
        if (Before(m_selEnd, m_selStart))
            std::swap(m_selStart, m_selEnd);
        m_top = std::max(m_top, m_selStart.y);
        m_bottom = std::min(m_bottom, m_selEnd.y + 1);
        SkipHiddenTop<Visible>(doc);
        if (m_top >= m_bottom)
            return false;
        m_bBox = a.bBox;
        if (m_bBox) {
            const int64_t left = doc.LogicalToView(m_selStart, false, true).x;
            const int64_t right = doc.LogicalToView(m_selEnd, false, true).x;
            m_boxLeft = static_cast<int32_t>(std::clamp<int64_t>(std::min(left, right), 0, INT32_MAX));
            m_boxRight = static_cast<int32_t>(std::clamp<int64_t>(std::max(left, right), 0, INT32_MAX));
        }
        const CPointU pos{m_c0, m_L0};
        if (Before(pos, m_selStart) || Before(m_selEnd, pos)) {
            const CPointU moved = Forward ? m_selStart : m_selEnd;
            m_L0 = moved.y;
            m_c0 = std::max<int64_t>(moved.x, 0);
        }
        // A selection reaching past the document starts within it.
        if (m_L0 < (floor == ESelStartFloor::RangeTop ? m_top : 0)) {
            m_L0 = m_top;
            m_c0 = 0;
        } else if (m_L0 >= m_bottom) {
            m_L0 = m_bottom - 1;
            m_c0 = lines.Get(m_L0).m_nLen;
        }
        return true;
    }

    int64_t m_top = 0, m_bottom = 0;  // the searched lines [m_top, m_bottom)
    int64_t m_L0 = 0, m_c0 = 0;       // the first position: line and column
    CPointU m_selStart, m_selEnd;     // selection loops: the selection, in order
    int32_t m_boxLeft = 0, m_boxRight = 0;
    bool m_bBox = false;

private:
    template <bool Visible>
    void SkipHiddenTop(CDocCore& doc)
    {
        if constexpr (Visible)
            while (m_top < m_bottom && (doc.RecordAt(m_top)->m_byFlags & LINE_HIDDEN) != 0)
                ++m_top;
    }
};

/// What a step hands the candidate jump: the find text (and its upper form under ignore
/// case) and the flags the pre-scan reads.
struct CCandidateQuery {
    const char16_t* pszFind = u"";
    int64_t n = 0;
    const char16_t* pszAlt = nullptr;
    uint64_t nFlags = 0;
};

/// The walk every scan loop shares: the searched range and the first position, the lines
/// (shown lines only in `Visible` loops), the windows of joined lines, the start line, the
/// line loops with one wrap-around, the candidate jump of the whole-document loops,
/// progress and cancel. The match step is the policy TStep, a class derived from the frame
/// (the frame calls it through `Step()`); the plain, regular-expression, fuzzy and
/// number-range loops are such steps, and a pass that walks the lines the same way (the
/// replace engine's collect and rewrite passes) can be one too.
///
/// A step gives:
///   static constexpr ESelStartFloor StartFloor;  where a selection start before the range goes
///   static constexpr bool Joins;                  windows may join lines (false: m_s stays 0,
///                                                 no line-end table is made)
///   ov::HRESULT Validate();      before anything is set up: StatusFound (0) to go on, else the
///                                status the find ends with (StatusBadFind for a find it cannot do)
///   void Prepare();              after the range is set (m_bBox known), before the span
///   bool MayJump() const;        the candidate jump may be used (checked with JumpKind)
///   CCandidateQuery Candidate() const;          what the jump asks the pre-scan for
///   bool LoneLineWithEol() const;               a single-line window carries its line end
///   ov::HRESULT StartLine();     searches from the first position (m_L0, m_c0); StatusNone goes on
///   ov::HRESULT VisitLine(int64_t line);        searches the window of one loop line
///                                (StatusNone goes on; StatusReadFailed when m_lines failed)
///   ov::HRESULT Finish(ov::HRESULT status);     the status the find returns for the walk's
/// Progress is counted by the frame after each visited line; a line that cannot be read
/// ends the walk with StatusReadFailed whatever the step reported. Not thread-safe: one
/// walk per thread (the windows live in the thread's find buffers).
template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol, class TStep>
class CScanFrame : protected CScanBounds {
protected:
    static constexpr bool Forward = TDir == EFindDir::Next;
    static constexpr bool Visible = TFilter == EFindFilter::Visible;
    static constexpr bool InSel = TRange == EFindRange::Sel;
    static constexpr bool MultiLine = TEol == EFindEol::MultiLine;
    static constexpr bool JumpKind = TFilter == EFindFilter::All && TRange == EFindRange::Doc;

    CScanFrame(CDocCore& doc, const CFindScanArgs& args)
        : m_doc(doc), m_a(args), m_buf(ov::ThreadFindBuffers().m_buf4), m_table(ov::ThreadFindBuffers().m_table),
          m_lines(doc)
    {
    }

public:
    /// Runs the walk: StatusFound with the outputs of `CFindScanArgs` written, StatusNone,
    /// StatusCancelled, StatusNoMemory, StatusBadFind or StatusReadFailed.
    ov::HRESULT Run()
    {
        const ov::HRESULT status = RunSub();
        // A line that could not be read ends the find before any match past it.
        return m_lines.Failed() ? StatusReadFailed : status;
    }

    /// After a page took the match Run (or Resume) found and moved the arguments' start (and
    /// what goes with it) to where the page searches next: the walk again from there, as a
    /// fresh Run over the same find would make it, keeping what does not depend on the start
    /// (the checked and prepared find text, the line-end table, the progress counter, which
    /// reaches its checks at the same items as a fresh one). The step gives `Restart()`,
    /// which takes its own start state from the arguments again.
    ov::HRESULT Resume()
    {
        const ov::HRESULT status = ResumeSub();
        return m_lines.Failed() ? StatusReadFailed : status;
    }

    /// Whether a page's walk may pass over the lines the page's candidate test rules out:
    /// the step says so with a `PageSkips` member (seen here through the step's friendship;
    /// the plain step's instances assert it, so a lost name or access cannot turn the skip
    /// off unseen).
    static constexpr bool StepSkipsPageLines() { return requires { TStep::PageSkips; }; }

protected:
    TStep& Step() { return static_cast<TStep&>(*this); }
    const TStep& Step() const { return static_cast<const TStep&>(*this); }

    // ---- lines ---------------------------------------------------------------------------
    const CStrLine* Rec(int64_t line) const { return m_doc.RecordAt(line); }
    bool Hidden(int64_t line) const { return (Rec(line)->m_byFlags & LINE_HIDDEN) != 0; }
    int64_t Len(int64_t line) { return m_lines.Get(line).m_nLen; }
    const char16_t* Text(int64_t line) { return m_lines.Get(line).m_p; }
    int64_t NewlineUnits(int64_t line) const { return LineEndUnits[Rec(line)->GetLineEnd()]; }
    int64_t NextShown(int64_t line) const
    {
        ++line;
        if constexpr (Visible)
            while (line < m_bottom && Hidden(line))
                ++line;
        return line;
    }
    int64_t PrevShown(int64_t line) const
    {
        --line;
        if constexpr (Visible)
            while (line >= m_top && Hidden(line))
                --line;
        return line;
    }
    /// The last line of a forward window from line, the first of a backward one to line.
    int64_t SpanEnd(int64_t line) const
    {
        if (m_s == 0)
            return line;
        if constexpr (Visible)
            return StepTextIndex(&m_doc, line, Forward ? m_s : -m_s, m_top, m_bottom);
        return Forward ? std::min(m_bottom - 1, line + m_s) : std::max(m_top, line - m_s);
    }
    /// The columns [a, b) of the box selection on line; false when the box holds none of it.
    bool BoxColumns(int64_t line, int32_t& a, int32_t& b)
    {
        a = b = -1;
        m_doc.GetSelBoxSub(line, m_boxLeft, m_boxRight, &a, &b, false);
        return a >= 0 && b >= a;
    }
    /// The box's columns on a window's single line as a region [lo, hi) cut to the window.
    bool BoxRegion(const CScanWindow& w, int64_t& lo, int64_t& hi)
    {
        int32_t a = -1, b = -1;
        if (!BoxColumns(w.first, a, b))
            return false;
        lo = std::min<int64_t>(a, w.len);
        hi = std::min<int64_t>(b, w.len);
        return true;
    }

    // ---- windows ------------------------------------------------------------------------
    void AppendLineEnd(int64_t line)
    {
        if (m_doc.m_nCodePage == 65540)
            return;
        const uint8_t kind = Rec(line)->GetLineEnd();
        const char16_t* text = MultiLine ? OwnNewline(kind) : (kind == LineEndNone ? u"" : u"\n");
        AppendWideBuf(m_buf, text, static_cast<int64_t>(std::char_traits<char16_t>::length(text)));
    }

    /// The window of lines first..last (shown lines only in `Visible` loops); withEol
    /// appends the last line's own newline, as does a single line when the step says so.
    CScanWindow Build(int64_t first, int64_t last, bool withEol)
    {
        CScanWindow w;
        w.first = first;
        w.last = std::max(first, last);
        if (first >= last && !withEol && !Step().LoneLineWithEol()) {
            const CStrPtrT<char16_t> text = m_lines.Get(first);
            w.p = text.m_p;
            w.len = text.m_nLen;
            return w;
        }
        if (first >= last) {
            // The single-CR find and the backward start inside a line end see the line's
            // own newline after its text.
            const int64_t len = Len(first);
            const char16_t* eol = OwnNewline(Rec(first)->GetLineEnd());
            char16_t* p = ReserveLineCopy(m_buf, len + 2);
            std::copy_n(Text(first), len, p);
            int64_t n = len;
            while (*eol)
                p[n++] = *eol++;
            w.p = p;
            w.len = n;
            return w;
        }
        m_buf.m_nUsed = 0;
        for (int64_t line = first;; line = Visible ? NextShown(line) : line + 1) {
            const CStrPtrT<char16_t> text = m_lines.Get(line);
            AppendWideBuf(m_buf, text.m_p, text.m_nLen);
            if (line >= last)
                break;
            AppendLineEnd(line);
            m_table.m_p[w.j++] = m_buf.m_nUsed;
        }
        if (withEol)
            AppendWideBuf(m_buf, OwnNewline(Rec(last)->GetLineEnd()), NewlineUnits(last));
        w.p = m_buf.m_p;
        w.len = m_buf.m_nUsed;
        return w;
    }

    /// The window of a loop line: from the line down in forward loops, up to it backward.
    CScanWindow LoopWindow(int64_t line)
    {
        return Forward ? Build(line, SpanEnd(line), false) : Build(SpanEnd(line), line, false);
    }

    /// Offset in the window where its last line's text starts.
    int64_t LastLineOffset(const CScanWindow& w) const { return w.j > 0 ? m_table.m_p[w.j - 1] : 0; }

    /// The line and column range of [q, qEnd) in the window.
    void FoundRange(const CScanWindow& w, const char16_t* q, const char16_t* qEnd, CPointU& s, CPointU& e)
    {
        if constexpr (Visible)
            SetFoundRangeStepped(&m_doc, m_table.m_p, w.p, q, qEnd, w.first, s, e, w.j);
        else
            SetFoundRange(m_table.m_p, w.p, q, qEnd, w.first, s, e, w.j);
    }

    // ---- the start line -----------------------------------------------------------------
    /// A first position past the start line's text (len units). Over joined lines it is
    /// clamped to the line end; backward with eolInWindow the window holds that line end
    /// (withEol), so no comparison reads past the text assembled; growSpan joins at least
    /// the next line. Over single lines a backward start with backAtText starts at the
    /// text's end; false when the start line is not searched (the wrap comes back to it).
    bool StartPastText(int64_t len, bool eolInWindow, bool growSpan, bool backAtText, bool& withEol)
    {
        if (m_c0 <= len)
            return true;
        if constexpr (MultiLine) {
            m_c0 = std::min(m_c0, len + NewlineUnits(m_L0));
            withEol = !Forward && eolInWindow;
            if (growSpan)
                m_s = std::max<int64_t>(m_s, 1);
            return true;
        }
        if (Forward || !backAtText)
            return false;
        m_c0 = len;
        return true;
    }

    /// Forward over joined lines: a start at the end of the start line's line end is the
    /// start of the next line, where the skipped match must stay skipped in that line's own
    /// window too.
    void NoteSkipAtLineEnd(int64_t len)
    {
        if (Forward && MultiLine && m_a.bSkipFirst && m_c0 > len && m_c0 == len + NewlineUnits(m_L0))
            m_nSkipLine = NextShown(m_L0);
    }

    // ---- the line loops -----------------------------------------------------------------
    /// The step's visit of one line, then the progress step; StatusNone goes on.
    ov::HRESULT Visit(int64_t line)
    {
        const ov::HRESULT status = Step().VisitLine(line);
        if (status != StatusNone)
            return status;
        if (m_counter && !m_counter->Step(m_a.llProgress, 0))
            return StatusCancelled;
        return StatusNone;
    }

    /// A search repeated inside one window (past matches the step refuses or passes over)
    /// takes the progress step of a visited line for each repeat, with its cancel check, so
    /// a long run of repeats answers a cancel as the line loops do: false when it saw one.
    bool StepInWindow() { return !m_counter || m_counter->Step(m_a.llProgress, 0); }

    /// The candidate jump of the whole-document loops: every so many lines, when enough
    /// lines are left, the pre-scan names the next line that may hold a match. The lines
    /// passed over count on the progress as visited lines do, with the same cancel check
    /// (StatusCancelled when it saw a cancel; StatusNone goes on).
    ov::HRESULT Jump(int64_t& line, int64_t limit)
    {
        if (!m_bJump)
            return StatusNone;
        const CFindTuning& tuning = m_doc.m_findTuning;
        if (m_nJumpCount < tuning.m_nJumpEvery) {
            ++m_nJumpCount;
            return StatusNone;
        }
        m_nJumpCount = 0;
        const int64_t left = Forward ? limit - line : line - limit;
        if (left < tuning.m_nJumpMinLines)
            return StatusNone;
        const int64_t from = line;
        const int64_t first = Forward ? line : limit;
        const int64_t last = Forward ? limit : line;
        const CCandidateQuery q = Step().Candidate();
        const int64_t found =
            tuning.m_pfnCandidateLine
                ? tuning.m_pfnCandidateLine(&m_doc, first, last, q.pszFind, q.n, q.pszAlt, q.nFlags, Forward)
                : m_doc.FindCandidateLine(first, last, q.pszFind, q.n, q.pszAlt, q.nFlags, Forward, &StopAsked, this);
        // A cancel seen while the pre-scan ran: the lines it tested are not known.
        if (found == ov::find_detail::CandidateStopped)
            return StatusCancelled;
        if (found == -2)
            m_bJump = false;
        else if (found < 0)
            line = limit;
        else
            line = std::clamp(found, first, last);
        // The lines between the one the loop was to visit and the landing line (which its
        // own visit counts).
        const int64_t passed = Forward ? line - from : from - line;
        if (passed > 0 && m_counter && !m_counter->StepMany(passed, m_a.llProgress, 0))
            return StatusCancelled;
        return StatusNone;
    }

    /// The pre-scan's stop, asked on this thread while it runs: the progress's cancel check
    /// (which may show the progress window and take its Cancel) and the page's stop.
    static bool StopAsked(void* self)
    {
        CScanFrame& frame = *static_cast<CScanFrame*>(self);
        if (CDocProgress* progress = frame.m_doc.GetProgress(); progress && !progress->CheckCancel())
            return true;
        return frame.m_a.pPage && frame.m_a.pPage->StopAsked();
    }

    /// A page's forward walk over lines held in memory visits only the lines its sink names
    /// as candidates (the sink tests runs of lines ahead): the lines before the named one hold
    /// no match. The lines passed over count on the progress as visited lines do, with the
    /// same cancel check, after each run the sink tests. False when no line of [line, last]
    /// is left to visit (status: StatusNone, or StatusCancelled when a check saw a cancel).
    bool SkipToPageCandidate(int64_t& line, int64_t last, ov::HRESULT& status)
    {
        if constexpr (Forward && JumpKind && !MultiLine && TStorage == EFindStorage::Mem && StepSkipsPageLines()) {
            if (!m_bPageSkip)
                return true;
            const CCandidateQuery q = Step().Candidate();
            for (;;) {
                bool candidate = true;
                const int64_t next = std::clamp(
                    m_a.pPage->NextCandidateLine(m_doc, line, last, q.pszFind, q.n, q.pszAlt, q.nFlags, candidate),
                    line, last + 1);
                if (next > line && m_counter && !m_counter->StepMany(next - line, m_a.llProgress, 0)) {
                    status = StatusCancelled;
                    return false;
                }
                line = next;
                if (line > last)
                    return false;
                if (candidate)
                    return true;
            }
        }
        (void)line, (void)last, (void)status;
        return true;
    }

    ov::HRESULT LoopForward()
    {
        // Every line of the range starts a window (the last ones shorter), so a match is
        // found from any start line, also when the start line itself was not searched.
        int64_t last = Visible ? StepTextIndex(&m_doc, m_bottom, -1, m_top, m_bottom) : m_bottom - 1;
        int64_t line = m_L0;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                if (!(m_a.nFlags & ovFindAround))
                    break;
                m_doc.m_bFindAnchorSet = false;
                m_bWrapped = true;
                line = m_top - 1;
                // Through the line whose skipped match starts the next line, so that the
                // wrap can come back to it.
                last = std::max(m_L0, std::min(m_nSkipLine, m_bottom - 1));
            }
            for (;;) {
                const int64_t next = NextShown(line);
                if (next > last || next >= m_bottom)
                    break;
                line = next;
                if (const ov::HRESULT jumped = Jump(line, last); jumped != StatusNone)
                    return jumped;
                if (ov::HRESULT skipped = StatusNone; !SkipToPageCandidate(line, last, skipped)) {
                    if (skipped != StatusNone)
                        return skipped;
                    break;
                }
                const ov::HRESULT status = Visit(line);
                if (status != StatusNone)
                    return status;
            }
        }
        return StatusNone;
    }

    ov::HRESULT LoopBackward()
    {
        int64_t floor = m_top;
        int64_t line = m_L0;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                if (!(m_a.nFlags & ovFindAround))
                    break;
                m_doc.m_bFindAnchorSet = false;
                line = m_bottom;
                floor = m_L0;
            }
            for (;;) {
                // A hidden stretch down to the floor ends the pass: the current line is
                // never searched twice.
                const int64_t prev = PrevShown(line);
                if (prev < floor || prev < m_top)
                    break;
                line = prev;
                if (const ov::HRESULT jumped = Jump(line, floor); jumped != StatusNone)
                    return jumped;
                const ov::HRESULT status = Visit(line);
                if (status != StatusNone)
                    return status;
            }
        }
        return StatusNone;
    }

    CDocCore& m_doc;
    const CFindScanArgs& m_a;
    CFindWideBuf& m_buf;
    CFindQwordBuf& m_table;
    std::optional<ov::CProgressCounter> m_counter;
    int64_t m_s = 0;  // lines joined after (forward) or before (backward) a window's line
    int64_t m_nJumpCount = 0;
    int64_t m_nSkipLine = -1;  // forward: the line whose match at its start is skipped
    bool m_bWrapped = false;
    bool m_bJump = false;
    bool m_bPageSkip = false;
    CLineSource<TStorage> m_lines;

private:
    ov::HRESULT RunSub()
    {
        TStep& step = Step();
        if (const ov::HRESULT bad = step.Validate(); bad != StatusFound)
            return bad;
        CAutoProgress autoProgress;
        if (!SetUpScanRange<Forward, Visible, InSel>(m_doc, m_a, TStep::StartFloor, m_lines))
            return StatusNone;
        step.Prepare();
        if (const ov::HRESULT bad = SetJoinedSpan(); bad != StatusNone)
            return bad;
        if (CDocProgress* progress = m_doc.GetProgress())
            m_counter.emplace(*progress, m_doc.m_findTuning.m_pfnNowMs ? m_doc.m_findTuning.m_pfnNowMs
                                                                       : SteadyMilliseconds);
        return WalkFromStart();
    }

    ov::HRESULT ResumeSub()
    {
        TStep& step = Step();
        CAutoProgress autoProgress;
        if (!SetUpScanRange<Forward, Visible, InSel>(m_doc, m_a, TStep::StartFloor, m_lines))
            return StatusNone;
        step.Restart();
        // The start line of the last search may have widened the span (a start past a line's
        // text): each search starts from the span the find text asks for.
        if (const ov::HRESULT bad = SetJoinedSpan(); bad != StatusNone)
            return bad;
        m_nJumpCount = 0;
        m_nSkipLine = -1;
        m_bWrapped = false;
        return WalkFromStart();
    }

    /// The lines joined after or before a window's line, from the find text's line count.
    ov::HRESULT SetJoinedSpan()
    {
        if constexpr (TStep::Joins) {
            m_s = m_bBox ? 0 : m_a.nFindLines;
            if (m_s < -8)
                return StatusNoMemory;
            // A negative span joins nothing: the lines are searched one by one, as with 0.
            m_s = std::max<int64_t>(m_s, 0);
            // The thread's table is kept from call to call: most finds allocate nothing.
            if (m_table.m_n < m_s + 9 && !TryResizeQwordBuf(m_table, m_s + 9))
                return StatusNoMemory;
        }
        return StatusNone;
    }

    /// The start line, then the line loops.
    ov::HRESULT WalkFromStart()
    {
        TStep& step = Step();
        // Lines read from files are tested by the pre-scan through a read context per member.
        m_bJump = JumpKind && step.MayJump() && g_nMaxThread >= 2 && m_doc.m_nCodePage != 65540;
        const ov::HRESULT first = step.StartLine();
        if (first != StatusNone || m_lines.Failed())
            return step.Finish(first);
        m_bJump = m_bJump && m_s == 0;
        m_bPageSkip = m_a.pPage && JumpKind && step.MayJump() && m_s == 0 && m_doc.m_nCodePage != 65540;
        return step.Finish(Forward ? LoopForward() : LoopBackward());
    }
};

/// The names of the frame a step uses (the frame is a dependent base of the step).
#define OV_SCAN_FRAME_NAMES(TFrame)                                                                  \
    friend TFrame;                                                                                   \
    using TFrame::Forward, TFrame::Visible, TFrame::InSel, TFrame::MultiLine, TFrame::JumpKind;      \
    using TFrame::Rec, TFrame::Hidden, TFrame::Len, TFrame::Text, TFrame::NewlineUnits;              \
    using TFrame::NextShown, TFrame::PrevShown, TFrame::SpanEnd, TFrame::BoxColumns;                 \
    using TFrame::BoxRegion, TFrame::AppendLineEnd, TFrame::Build, TFrame::LoopWindow;               \
    using TFrame::LastLineOffset, TFrame::FoundRange, TFrame::StartPastText;                         \
    using TFrame::NoteSkipAtLineEnd, TFrame::StepInWindow, TFrame::m_doc, TFrame::m_a, TFrame::m_buf; \
    using TFrame::m_table, TFrame::m_s, TFrame::m_nSkipLine, TFrame::m_bWrapped;                     \
    using TFrame::m_lines, TFrame::m_top, TFrame::m_bottom, TFrame::m_L0, TFrame::m_c0;              \
    using TFrame::m_selStart, TFrame::m_selEnd, TFrame::m_bBox

/// The plain-string step: the find text compared by the match policy TMatch (match case or
/// ignore case), every start the policy reports checked for surrogate halves, the
/// selection and whole words.
template <EFindStorage TStorage, class TMatch, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol>
class CPlainScan : public CScanFrame<TStorage, TDir, TFilter, TRange, TEol,
                                     CPlainScan<TStorage, TMatch, TDir, TFilter, TRange, TEol>> {
    using Frame = CScanFrame<TStorage, TDir, TFilter, TRange, TEol, CPlainScan>;
    OV_SCAN_FRAME_NAMES(Frame);

public:
    CPlainScan(CDocCore& doc, const CFindScanArgs& args) : Frame(doc, args), m_bSkipFirst(args.bSkipFirst) {}
    using Frame::Resume;

private:
    // ---- the step's part of the walk ------------------------------------------------------
    /// Only a selection start on a negative line is moved to the first searched line.
    static constexpr ESelStartFloor StartFloor = ESelStartFloor::LineZero;
    static constexpr bool Joins = true;
    /// A line without the find text (in either case form) holds no match: a page's walk
    /// may pass over the lines its candidate test rules out.
    static constexpr bool PageSkips = true;

    ov::HRESULT Validate()
    {
        if (!m_a.pszFind || m_a.pszFind[0] == 0)
            return StatusBadFind;
        m_n = static_cast<int64_t>(std::char_traits<char16_t>::length(m_a.pszFind));
        if (m_n > INT_MAX - 64)
            return StatusBadFind;
        return StatusFound;
    }
    void Prepare()
    {
        m_bSingleCr = m_n == 1 && m_a.pszFind[0] == u'\r';
        m_match.Prepare(m_a.pszFind, m_n);
    }
    /// A resumed walk: the start state from the arguments again (the find text is the same).
    void Restart() { m_bSkipFirst = m_a.bSkipFirst; }
    bool MayJump() const { return !m_bSingleCr; }
    CCandidateQuery Candidate() const { return {m_a.pszFind, m_n, m_match.Alt(), m_a.nFlags}; }
    bool LoneLineWithEol() const { return m_bSingleCr && m_s == 0; }
    ov::HRESULT Finish(ov::HRESULT status) const { return status; }

    /// The whole-window range, cut to the box on a single line.
    bool LineRange(const CScanWindow& w, CScanRange& r)
    {
        r = CScanRange{0, w.len, 0, w.len, -1};
        if (!m_bBox)
            return true;
        int32_t a = -1, b = -1;
        if (!BoxColumns(w.first, a, b))
            return false;
        // The box's columns bound the matches, not the words: both sides of them are read,
        // as Count and Replace in a box read them.
        r.lo = a;
        r.hi = std::min<int64_t>(b, w.len);
        return r.hi >= r.lo;
    }

    // ---- matches ------------------------------------------------------------------------
    /// The checks on one match at q; on acceptance the outputs are written.
    bool Accept(const CScanWindow& w, const CScanRange& r, const char16_t* q)
    {
        const int64_t off = q - w.p;
        const int64_t end = off + m_n;
        if (off == r.skipAt)
            return false;
        // Never half of a surrogate pair at either end.
        if (off > 0 && IsLowSurrogate(q[0]) && IsHighSurrogate(q[-1]))
            return false;
        if (end < w.len && IsLowSurrogate(w.p[end]) && IsHighSurrogate(w.p[end - 1]))
            return false;
        CPointU s, e;
        const bool streamSel = InSel && !m_bBox;
        if (streamSel) {
            FoundRange(w, q, q + m_n, s, e);
            if (Before(s, m_selStart) || Before(m_selEnd, e))
                return false;
        }
        if (m_a.nFlags & ovFindReplaceOnlyWord) {
            // Both sides of a selection are read, as Count and Replace in a selection read
            // them: the text before its start and after its end (and beside a box's columns,
            // on every line) decides whether a match is a whole word; its edges are no word
            // boundaries. Only the line's own ends are (edgeLo, edgeHi).
            const bool noBefore = off <= r.edgeLo;
            const bool noAfter = end >= r.edgeHi;
            if (!ov::IsWholeWordByType(q, m_n, noBefore ? nullptr : q - 1, noAfter ? nullptr : w.p + end))
                return false;
        }
        if (!streamSel)
            FoundRange(w, q, q + m_n, s, e);
        *m_a.pptFoundStart = s;
        *m_a.pptFoundEnd = e;
        if (m_a.pstrMatched)
            m_a.pstrMatched->assign(q, size_t(m_n));
        if (m_a.ppMatch) {
            *m_a.ppMatch = q;
            if (m_a.pnMatchLen)
                *m_a.pnMatchLen = static_cast<int>(m_n);
        }
        return true;
    }

    /// Forward: the first accepted match starting in [from, r.hi - n].
    bool SearchNext(const CScanWindow& w, const CScanRange& r, int64_t from)
    {
        const char16_t* end = w.p + r.hi;
        int64_t pos = std::max(from, r.lo);
        while (pos + m_n <= r.hi) {
            const char16_t* q = m_match.First(w.p + pos, end);
            if (!q)
                return false;
            if (Accept(w, r, q))
                return true;
            // On by one character: a pair is never split.
            pos = q - w.p + 1;
            if (IsHighSurrogate(q[0]) && pos < w.len && IsLowSurrogate(w.p[pos]))
                ++pos;
        }
        return false;
    }

    /// Backward: the last accepted match starting in [r.lo, lastStart].
    bool SearchPrev(const CScanWindow& w, const CScanRange& r, int64_t lastStart)
    {
        int64_t pos = std::min(lastStart, r.hi - m_n);
        while (pos >= r.lo) {
            const char16_t* q = m_match.Last(w.p + r.lo, w.p + pos);
            if (!q)
                return false;
            if (Accept(w, r, q))
                return true;
            pos = q - w.p - 1;
            if (pos > r.lo && IsLowSurrogate(w.p[pos]) && IsHighSurrogate(w.p[pos - 1]))
                --pos;
        }
        return false;
    }

    // ---- the start line -----------------------------------------------------------------
    ov::HRESULT StartLine()
    {
        if constexpr (!Forward && Visible) {
            // Backward from a hidden line is backward from the start of the next shown
            // line (the line ends before it included); nothing can be selected there, so
            // nothing is skipped.
            if (Hidden(m_L0)) {
                const int64_t next = NextShown(m_L0);
                if (next < m_bottom) {
                    m_L0 = next;
                    m_c0 = 0;
                } else {
                    m_L0 = PrevShown(m_L0);
                    m_c0 = Len(m_L0);
                }
                m_bSkipFirst = false;
            }
        }
        const int64_t len = Len(m_L0);
        bool withEol = false;
        if (!StartPastText(len, !m_bBox, !m_bSingleCr && !m_bBox, true, withEol))
            return StatusNone;
        if (Visible && Hidden(m_L0))
            return StatusNone;
        NoteSkipAtLineEnd(len);
        const int64_t spanEnd = SpanEnd(m_L0);
        const CScanWindow w = Forward ? Build(m_L0, spanEnd, false) : Build(spanEnd, m_L0, withEol);
        CScanRange r;
        if (m_lines.Failed() || !LineRange(w, r))
            return StatusNone;
        const int64_t at = (Forward ? 0 : LastLineOffset(w)) + m_c0;
        if constexpr (Forward) {
            r.skipAt = m_bSkipFirst ? at : -1;
            return SearchNext(w, r, at) ? StatusFound : StatusNone;
        } else {
            r.skipAt = m_bSkipFirst ? at - m_n : -1;
            return SearchPrev(w, r, at - m_n) ? StatusFound : StatusNone;
        }
    }

    // ---- the line loops -----------------------------------------------------------------
    /// Searches the window of one loop line; StatusNone goes on.
    ov::HRESULT VisitLine(int64_t line)
    {
        const CScanWindow w = LoopWindow(line);
        if (m_lines.Failed())
            return StatusReadFailed;
        CScanRange r;
        if (w.len >= m_n && LineRange(w, r)) {
            if (line == m_nSkipLine && !m_bWrapped)
                r.skipAt = 0;
            if (Forward ? SearchNext(w, r, r.lo) : SearchPrev(w, r, r.hi - m_n))
                return StatusFound;
        }
        return StatusNone;
    }

    TMatch m_match;
    int64_t m_n = 0;
    bool m_bSkipFirst;
    bool m_bSingleCr = false;
};

template <EFindMatch TMatch>
using MatchPolicy = std::conditional_t<TMatch == EFindMatch::Case, CMatchCase, CMatchNoCase>;

/// The regular-expression loops of every storage (scan_regex.cpp).
template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol>
ov::HRESULT ScanRegex(CDocCore& doc, const CFindScanArgs& args);

/// The fuzzy loops of every storage (scan_fuzzy.cpp).
template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol>
ov::HRESULT ScanFuzzy(CDocCore& doc, const CFindScanArgs& args);

}  // namespace ov::find_detail

template <EFindStorage TStorage, EFindMatch TMatch, EFindDir TDir, EFindFilter TFilter, EFindRange TRange,
          EFindEol TEol>
ov::HRESULT CDocCore::FindStringLogicalScan(const CFindScanArgs& args)
{
    static_assert(TMatch != EFindMatch::NumRange, "the number-range loops are specializations of their own");
    constexpr bool Plain = TMatch != EFindMatch::Regex && TMatch != EFindMatch::Fuzzy;
    using Scan =
        ov::find_detail::CPlainScan<TStorage, ov::find_detail::MatchPolicy<TMatch>, TDir, TFilter, TRange, TEol>;
    auto once = [this](const CFindScanArgs& a) -> ov::HRESULT {
        if constexpr (TMatch == EFindMatch::Regex) {
            return ov::find_detail::ScanRegex<TStorage, TDir, TFilter, TRange, TEol>(*this, a);
        } else if constexpr (TMatch == EFindMatch::Fuzzy) {
            return ov::find_detail::ScanFuzzy<TStorage, TDir, TFilter, TRange, TEol>(*this, a);
        } else {
            static_assert(ov::find_detail::CScanFrame<TStorage, TDir, TFilter, TRange, TEol, Scan>::StepSkipsPageLines(),
                          "the plain step lets a page's walk pass over lines without the find text");
            Scan scan(*this, a);
            return scan.Run();
        }
    };
    if (!args.pPage)
        return once(args);
    CFindScanArgs next = args;
    if constexpr (Plain) {
        // A page's searches one after another in one scan, resumed from where the page would
        // search next: the same matches as one call per match.
        if (m_findTuning.m_bPageOneScan) {
            Scan scan(*this, next);
            ov::HRESULT status = scan.Run();
            while (status == 0 && next.pPage->OnMatch(next))
                status = scan.Resume();
            return status;
        }
    }
    // A page's searches one after another, each a scan of its own from where the page
    // would search next: the same matches as one call per match.
    for (;;) {
        const ov::HRESULT status = once(next);
        if (status != 0 || !next.pPage->OnMatch(next))
            return status;
    }
}

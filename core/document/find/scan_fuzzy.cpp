// The scan loops of the fuzzy find (16 per storage, all rows here): the frame of the other
// loops (range, start, windows of joined lines, one wrap-around, progress) with a match step
// that hands each window's region to the fuzzy line matchers. A fuzzy match has its own
// length, and a line shorter than the find text may still hold one, so there is no length
// test and no candidate jump.

#include "core/document/find/scan_frame_impl.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/search/fuzzy/fuzzy_find.h"

namespace ov::find_detail {

namespace {

/// Selections: the left bound of a joined backward window on the selection's first line.
constexpr uint64_t FlagBol = uint64_t(1) << 57;

/// One code point on from off (two units over a surrogate pair).
int64_t NextCharAt(const char16_t* p, int64_t len, int64_t off)
{
    return off + (off + 1 < len && IsLowSurrogate(p[off + 1]) ? 2 : 1);
}

/// One code point back from off (two units over a surrogate pair).
int64_t PrevCharAt(const char16_t* p, int64_t off)
{
    return off - (off >= 2 && IsLowSurrogate(p[off - 1]) ? 2 : 1);
}

template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol>
class CFuzzyScan : private CScanBounds {
    static constexpr bool Forward = TDir == EFindDir::Next;
    static constexpr bool Visible = TFilter == EFindFilter::Visible;
    static constexpr bool InSel = TRange == EFindRange::Sel;
    static constexpr bool MultiLine = TEol == EFindEol::MultiLine;

public:
    CFuzzyScan(CDocCore& doc, const CFindScanArgs& args)
        : m_doc(doc), m_a(args), m_buf(ov::ThreadFindBuffers().m_buf4), m_table(ov::ThreadFindBuffers().m_table),
          m_lines(doc)
    {
    }

    ov::HRESULT Run()
    {
        const ov::HRESULT status = RunSub();
        // A line that could not be read ends the find before any match past it.
        return m_lines.Failed() ? StatusReadFailed : status;
    }

private:
    ov::HRESULT RunSub()
    {
        // A pattern that was never prepared cannot be searched for.
        if (!m_a.pszFind || m_a.pszFind[0] == 0 || !m_a.pFuzzy || m_a.pFuzzy->m_nMaxEdit < 0)
            return StatusBadFind;
        m_n = static_cast<int64_t>(std::char_traits<char16_t>::length(m_a.pszFind));
        if (m_n > INT_MAX - 64)
            return StatusBadFind;
        CAutoProgress autoProgress;
        if (!SetUpRange())
            return StatusNone;
        m_bSingleCr = m_n == 1 && m_a.pszFind[0] == u'\r';
        m_s = m_bBox ? 0 : m_a.nFindLines;
        if (m_s < -8)
            return StatusNoMemory;
        // A negative span joins nothing: the lines are searched one by one, as with 0.
        m_s = std::max<int64_t>(m_s, 0);
        if (m_table.m_n < m_s + 9 && !TryResizeQwordBuf(m_table, m_s + 9))
            return StatusNoMemory;
        if (CDocProgress* progress = m_doc.GetProgress())
            m_counter.emplace(*progress, m_doc.m_findTuning.m_pfnNowMs ? m_doc.m_findTuning.m_pfnNowMs
                                                                       : SteadyMilliseconds);
        const ov::HRESULT first = SearchStartLine();
        if (first != StatusNone || m_lines.Failed())
            return first;
        return Forward ? LoopForward() : LoopBackward();
    }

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
    int64_t SpanEnd(int64_t line) const
    {
        if (m_s == 0)
            return line;
        if constexpr (Visible)
            return StepTextIndex(&m_doc, line, Forward ? m_s : -m_s, m_top, m_bottom);
        return Forward ? std::min(m_bottom - 1, line + m_s) : std::max(m_top, line - m_s);
    }

    // ---- range and start ----------------------------------------------------------------
    bool SetUpRange()
    {
        return SetUpScanRange<Forward, Visible, InSel>(m_doc, m_a, ESelStartFloor::RangeTop, m_lines);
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
    /// appends the last line's own line end. A line searched alone for the single CR
    /// carries its own line end too.
    CScanWindow Build(int64_t first, int64_t last, bool withEol)
    {
        CScanWindow w;
        w.first = first;
        if (first >= last && !withEol && !m_bSingleCr) {
            const CStrPtrT<char16_t> text = m_lines.Get(first);
            w.p = text.m_p;
            w.len = text.m_nLen;
            return w;
        }
        if (first >= last) {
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

    int64_t LastLineOffset(const CScanWindow& w) const { return w.j > 0 ? m_table.m_p[w.j - 1] : 0; }

    /// The region [lo, hi) of a window handed to the matcher: a box's columns on a single
    /// line; in selections the selection's start column when the window begins on the
    /// selection's first line (a later joined backward window only with the flag) and its
    /// end column on a single line that ends it. False when the window is not searched.
    bool Region(const CScanWindow& w, bool startWindow, int64_t& lo, int64_t& hi)
    {
        lo = 0;
        hi = w.len;
        if constexpr (InSel) {
            if (m_bBox) {
                int32_t a = -1, b = -1;
                m_doc.GetSelBoxSub(w.first, m_boxLeft, m_boxRight, &a, &b, false);
                if (a < 0 || b < a)
                    return false;
                lo = std::min<int64_t>(a, w.len);
                hi = std::min<int64_t>(b, w.len);
                return true;
            }
            const bool joined = w.j > 0;
            if (w.first == m_selStart.y && (Forward || !joined || startWindow || (m_a.nFlags & FlagBol)))
                lo = std::min<int64_t>(std::max<int64_t>(m_selStart.x, 0), w.len);
            if (!joined && w.first == m_selEnd.y)
                hi = std::min<int64_t>(std::max<int64_t>(m_selEnd.x, 0), w.len);
        }
        return hi >= lo;
    }

    // ---- matches ------------------------------------------------------------------------
    void FoundRange(const CScanWindow& w, const char16_t* q, int len, CPointU& s, CPointU& e)
    {
        if constexpr (Visible)
            SetFoundRangeStepped(&m_doc, m_table.m_p, w.p, q, q + len, w.first, s, e, w.j);
        else
            SetFoundRange(m_table.m_p, w.p, q, q + len, w.first, s, e, w.j);
    }

    /// The member's checks of a match of len units at q (whole word on the window's own
    /// text, then the selection); on acceptance the outputs are written. A unit before q
    /// is looked at when q lies after before0 (the window's start on the start window,
    /// the region's start on later ones); the region's end needs no boundary.
    bool Accept(const CScanWindow& w, const char16_t* q, int len, const char16_t* before0, const char16_t* end)
    {
        if ((m_a.nFlags & ovFindReplaceOnlyWord) && len > 0) {
            const char16_t* before = q > before0 ? q - 1 : nullptr;
            const char16_t* after = q + len < end ? q + len : nullptr;
            if (!ov::IsWholeWordByType(q, len, before, after))
                return false;
        }
        CPointU s, e;
        FoundRange(w, q, len, s, e);
        if constexpr (InSel) {
            // The range is written before the test: a rejected match leaves its range there.
            *m_a.pptFoundStart = s;
            *m_a.pptFoundEnd = e;
            if (!m_bBox && (Before(s, m_selStart) || Before(m_selEnd, e)))
                return false;
        }
        *m_a.pptFoundStart = s;
        *m_a.pptFoundEnd = e;
        if (m_a.ppMatch) {
            *m_a.ppMatch = q;
            if (m_a.pnMatchLen)
                *m_a.pnMatchLen = len;
        }
        return true;
    }

    /// Forward over the region [B, E) of a window, from F (the start window: F = B, with
    /// the skip of a match beginning there).
    bool SearchNext(const CScanWindow& w, int64_t B, int64_t E, bool startWindow, bool skip)
    {
        const char16_t* begin = w.p + B;
        const char16_t* end = w.p + E;
        const char16_t* before0 = startWindow ? w.p : begin;
        int64_t F = B;
        while (F <= E) {
            int len = 0;
            const char16_t* q = FuzzyFindInString(g_HostFuzzy, w.p + F, begin, end, *m_a.pFuzzy, &len, m_a.nFlags);
            if (!q)
                return false;
            if (skip) {
                skip = false;
                if (q == begin) {
                    // The match at the start is passed over whole.
                    F = q - w.p + std::max(len, 1);
                    continue;
                }
            }
            if (Accept(w, q, len, before0, end))
                return true;
            // On by one character: a pair is never split.
            F = NextCharAt(w.p, E, q - w.p);
        }
        return false;
    }

    /// Backward over the region [lo, E) of a window, from the latest start from.
    bool SearchPrev(const CScanWindow& w, int64_t lo, int64_t E, int64_t from, bool startWindow)
    {
        const char16_t* begin = w.p + lo;
        const char16_t* end = w.p + E;
        const char16_t* before0 = startWindow ? w.p : begin;
        bool skip = startWindow && m_a.bSkipFirst;
        // Never past the region's end: nothing there is read.
        int64_t x = std::min(from, E);
        while (x >= lo) {
            int len = 0;
            const char16_t* q = FuzzyFindInLine(g_HostFuzzy, w.p + x, begin, end, *m_a.pFuzzy, &len, m_a.nFlags);
            if (!q)
                return false;
            if (skip) {
                skip = false;
                if (q - w.p == x) {
                    // Where a match of the same length would end at the skipped one's start.
                    x = q - w.p - std::max(len, 1);
                    continue;
                }
            }
            if (Accept(w, q, len, before0, end))
                return true;
            x = PrevCharAt(w.p, q - w.p);
        }
        return false;
    }

    // ---- the start line -----------------------------------------------------------------
    ov::HRESULT SearchStartLine()
    {
        if (Visible && Hidden(m_L0))
            return StatusNone;
        const int64_t len = Len(m_L0);
        bool withEol = false;
        if (m_c0 > len) {
            if constexpr (MultiLine) {
                m_c0 = std::min(m_c0, len + NewlineUnits(m_L0));
                // Backward from inside the line end: the window holds that line end.
                withEol = !Forward && !m_bBox && !m_bSingleCr;
                if (!m_bSingleCr && !m_bBox)
                    m_s = std::max<int64_t>(m_s, 1);
            } else {
                // Lines: the start line is searched again only after the wrap.
                return StatusNone;
            }
        }
        if constexpr (Forward) {
            if (MultiLine && m_a.bSkipFirst && m_c0 > len && m_c0 == len + NewlineUnits(m_L0))
                m_nSkipLine = NextShown(m_L0);
            const CScanWindow w = Build(m_L0, SpanEnd(m_L0), false);
            int64_t lo = 0, hi = 0;
            if (m_lines.Failed() || !Region(w, true, lo, hi))
                return StatusNone;
            const int64_t B = std::max(m_c0, lo);
            if (B > hi)
                return StatusNone;
            return SearchNext(w, B, hi, true, m_a.bSkipFirst) ? StatusFound : StatusNone;
        } else {
            const CScanWindow w = Build(SpanEnd(m_L0), m_L0, withEol);
            int64_t lo = 0, hi = 0;
            if (m_lines.Failed() || !Region(w, true, lo, hi))
                return StatusNone;
            const int64_t from = LastLineOffset(w) + m_c0 - m_n;
            if (from < lo)
                return StatusNone;
            return SearchPrev(w, lo, hi, from, true) ? StatusFound : StatusNone;
        }
    }

    // ---- the line loops -----------------------------------------------------------------
    ov::HRESULT VisitLine(int64_t line)
    {
        const CScanWindow w = Forward ? Build(line, SpanEnd(line), false) : Build(SpanEnd(line), line, false);
        if (m_lines.Failed())
            return StatusReadFailed;
        int64_t lo = 0, hi = 0;
        if (Region(w, false, lo, hi)) {
            bool found = false;
            if constexpr (Forward) {
                // The line whose skipped match began at the end of the line above.
                found = SearchNext(w, lo, hi, false, line == m_nSkipLine && !m_bWrapped);
            } else {
                found = SearchPrev(w, lo, hi, lo + std::max<int64_t>(0, hi - lo - m_n), false);
            }
            if (found)
                return StatusFound;
        }
        if (m_counter && !m_counter->Step(m_a.llProgress, 0))
            return StatusCancelled;
        return StatusNone;
    }

    ov::HRESULT LoopForward()
    {
        int64_t last = Visible ? StepTextIndex(&m_doc, m_bottom, -1, m_top, m_bottom) : m_bottom - 1;
        int64_t line = m_L0;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                if (!(m_a.nFlags & ovFindAround))
                    break;
                m_doc.m_bFindAnchorSet = false;
                m_bWrapped = true;
                line = m_top - 1;
                last = std::max(m_L0, std::min(m_nSkipLine, m_bottom - 1));
            }
            for (;;) {
                const int64_t next = NextShown(line);
                if (next > last || next >= m_bottom)
                    break;
                line = next;
                const ov::HRESULT status = VisitLine(line);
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
                const ov::HRESULT status = VisitLine(line);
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
    int64_t m_s = 0, m_n = 0;
    int64_t m_nSkipLine = -1;
    bool m_bSingleCr = false, m_bWrapped = false;
    CLineSource<TStorage> m_lines;
};

}  // namespace

template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange, EFindEol TEol>
ov::HRESULT ScanFuzzy(CDocCore& doc, const CFindScanArgs& args)
{
    CFuzzyScan<TStorage, TDir, TFilter, TRange, TEol> scan(doc, args);
    return scan.Run();
}

}  // namespace ov::find_detail

#define OV_FIND_SCAN_INSTANCE(S, M, D, F, R, E)                                                    \
    template ov::HRESULT CDocCore::FindStringLogicalScan<EFindStorage::S, EFindMatch::M, EFindDir::D, \
                                                         EFindFilter::F, EFindRange::R, EFindEol::E>( \
        const CFindScanArgs&);
OV_FIND_FUZZY_MEM_ROWS(OV_FIND_SCAN_INSTANCE)
OV_FIND_FUZZY_WIDE_ROWS(OV_FIND_SCAN_INSTANCE)
OV_FIND_FUZZY_BYTE_ROWS(OV_FIND_SCAN_INSTANCE)
#undef OV_FIND_SCAN_INSTANCE

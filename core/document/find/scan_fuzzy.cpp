// The scan loops of the fuzzy find (16 per storage, all rows here): the scan frame (range,
// start, windows of joined lines, one wrap-around, progress) with a match step that hands
// each window's region to the fuzzy line matchers. A fuzzy match has its own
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
class CFuzzyScan
    : public CScanFrame<TStorage, TDir, TFilter, TRange, TEol, CFuzzyScan<TStorage, TDir, TFilter, TRange, TEol>> {
    using Frame = CScanFrame<TStorage, TDir, TFilter, TRange, TEol, CFuzzyScan>;
    OV_SCAN_FRAME_NAMES(Frame);

public:
    CFuzzyScan(CDocCore& doc, const CFindScanArgs& args) : Frame(doc, args) {}

private:
    // ---- the step's part of the walk ------------------------------------------------------
    static constexpr ESelStartFloor StartFloor = ESelStartFloor::RangeTop;
    static constexpr bool Joins = true;

    ov::HRESULT Validate()
    {
        // A pattern that was never prepared cannot be searched for.
        if (!m_a.pszFind || m_a.pszFind[0] == 0 || !m_a.pFuzzy || m_a.pFuzzy->m_nMaxEdit < 0)
            return StatusBadFind;
        m_n = static_cast<int64_t>(std::char_traits<char16_t>::length(m_a.pszFind));
        if (m_n > INT_MAX - 64)
            return StatusBadFind;
        return StatusFound;
    }
    void Prepare() { m_bSingleCr = m_n == 1 && m_a.pszFind[0] == u'\r'; }
    /// A fuzzy match has its own length: no pre-scan can rule a line out.
    bool MayJump() const { return false; }
    CCandidateQuery Candidate() const { return {}; }
    /// A line searched alone for the single CR carries its own line end.
    bool LoneLineWithEol() const { return m_bSingleCr; }
    ov::HRESULT Finish(ov::HRESULT status) const { return status; }

    /// The region [lo, hi) of a window handed to the matcher: a box's columns on a single
    /// line; in selections the selection's start column when the window begins on the
    /// selection's first line (a later joined backward window only with the flag) and its
    /// end column on a single line that ends it. False when the window is not searched.
    bool Region(const CScanWindow& w, bool startWindow, int64_t& lo, int64_t& hi)
    {
        lo = 0;
        hi = w.len;
        if constexpr (InSel) {
            if (m_bBox)
                return BoxRegion(w, lo, hi);
            const bool joined = w.j > 0;
            if (w.first == m_selStart.y && (Forward || !joined || startWindow || (m_a.nFlags & FlagBol)))
                lo = std::min<int64_t>(std::max<int64_t>(m_selStart.x, 0), w.len);
            if (!joined && w.first == m_selEnd.y)
                hi = std::min<int64_t>(std::max<int64_t>(m_selEnd.x, 0), w.len);
        }
        return hi >= lo;
    }

    // ---- matches ------------------------------------------------------------------------
    /// The member's checks of a match of len units at q (whole word on the window's own
    /// text, then the selection); on acceptance the outputs are written. Both sides of a
    /// selection or a box are read, as Count and Replace in a selection read them: the
    /// whole-word test sees the window's text before and after the match, and a selection's
    /// or a box's edges are no word boundaries (only the line's own ends are).
    bool Accept(const CScanWindow& w, const char16_t* q, int len)
    {
        if ((m_a.nFlags & ovFindReplaceOnlyWord) && len > 0) {
            const char16_t* before = q > w.p ? q - 1 : nullptr;
            const char16_t* after = q + len < w.p + w.len ? q + len : nullptr;
            if (!ov::IsWholeWordByType(q, len, before, after))
                return false;
        }
        CPointU s, e;
        FoundRange(w, q, q + len, s, e);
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

    /// The end of the text treated for a region ending at E: the window's end, or the start
    /// of the character holding E (an item over several characters that E cuts is left out
    /// whole, as the replace engine's ranged routines leave it).
    const char16_t* TreatedEnd(const CScanWindow& w, int64_t E) const
    {
        if (E >= w.len)
            return w.p + w.len;
        return FuzzyCharacterHolding(g_HostFuzzy, w.p, w.p + w.len, w.p + E);
    }

    /// Forward over a window's region ending at E from B (at or after its start; the start window:
    /// the caret's place, with the skip of a match beginning there). The window is treated
    /// from its start (also when a selection begins later on it: the text before the
    /// selection is read as Count and Replace in a selection read it), so the search from B
    /// sees what the text before B leaves: it begins after a character B lies inside (an
    /// item over several characters, a cluster), and what an item at B treated as nothing or
    /// as a mark leaves joins the treated text before B instead of standing first.
    bool SearchNext(const CScanWindow& w, int64_t B, int64_t E, bool skip)
    {
        const char16_t* begin = w.p + B;
        const char16_t* end = TreatedEnd(w, E);
        int64_t F = B;
        // The region is prepared once for every search from a place after a refused match.
        CFuzzyLineForward line(g_HostFuzzy, w.p, end, *m_a.pFuzzy, m_a.nFlags);
        while (F <= E) {
            int len = 0;
            // The whole-word test reads the window on both sides of the match (Accept).
            const char16_t* q = line.Find(w.p + F, &len);
            if (!q)
                return false;
            if (skip) {
                skip = false;
                // Only a match beginning exactly at B is passed over (whole): from a place
                // inside a character the search begins after it and its first match counts.
                if (q == begin) {
                    F = q - w.p + std::max(len, 1);
                    continue;
                }
            }
            if (Accept(w, q, len))
                return true;
            // On by one character: a pair is never split.
            F = NextCharAt(w.p, E, q - w.p);
        }
        return false;
    }

    /// Backward over the region [lo, E) of a window, from the latest start from. The window
    /// is treated from its start, as the forward search treats it, and read for word starts
    /// from it; the backward walk tries no start before lo, so where a run of matching starts
    /// (with edits) crosses lo the best of those at or after lo is found, as Find Next finds it.
    /// No match runs past E: a match shorter than the find text (with deletions) is found up to
    /// E as a longer one is.
    bool SearchPrev(const CScanWindow& w, int64_t lo, int64_t E, int64_t from)
    {
        const char16_t* end = TreatedEnd(w, E);
        // Never past the region's end: nothing there is read.
        int64_t x = std::min<int64_t>(from, end - w.p);
        // The region is prepared once for every search from a place before a refused match.
        CFuzzyLineBack line(g_HostFuzzy, w.p, end, *m_a.pFuzzy, m_a.nFlags);
        line.SetFloor(w.p + lo);
        while (x >= lo) {
            int len = 0;
            // The whole-word test reads the window on both sides of the match (Accept).
            const char16_t* q = line.Find(w.p + x, &len, false);
            if (!q || q - w.p < lo)
                return false;
            if (Accept(w, q, len))
                return true;
            x = PrevCharAt(w.p, q - w.p);
        }
        return false;
    }

    /// The start of the match the backward search finds first in [lo, P) that ends at P (the
    /// selected match a skipped start passes over), or -1 when the first found ends earlier.
    int64_t SkippedMatchStart(const CScanWindow& w, int64_t lo, int64_t P)
    {
        const char16_t* end = TreatedEnd(w, P);
        CFuzzyLineBack line(g_HostFuzzy, w.p, end, *m_a.pFuzzy, m_a.nFlags);
        line.SetFloor(w.p + lo);
        int len = 0;
        const char16_t* q = line.Find(w.p + std::min<int64_t>(P, end - w.p), &len, false);
        if (!q || q - w.p < lo || q + len != end)
            return -1;
        return q - w.p;
    }

    // ---- the start line -----------------------------------------------------------------
    ov::HRESULT StartLine()
    {
        if (Visible && Hidden(m_L0))
            return StatusNone;
        const int64_t len = Len(m_L0);
        bool withEol = false;
        // Lines: a start past the text is searched again only after the wrap.
        if (!StartPastText(len, !m_bBox && !m_bSingleCr, !m_bSingleCr && !m_bBox, false, withEol))
            return StatusNone;
        if constexpr (Forward) {
            NoteSkipAtLineEnd(len);
            const CScanWindow w = Build(m_L0, SpanEnd(m_L0), false);
            int64_t lo = 0, hi = 0;
            if (m_lines.Failed() || !Region(w, true, lo, hi))
                return StatusNone;
            const int64_t B = std::max(m_c0, lo);
            if (B > hi)
                return StatusNone;
            return SearchNext(w, B, hi, m_a.bSkipFirst) ? StatusFound : StatusNone;
        } else {
            const CScanWindow w = Build(SpanEnd(m_L0), m_L0, withEol);
            int64_t lo = 0, hi = 0;
            if (m_lines.Failed() || !Region(w, true, lo, hi))
                return StatusNone;
            // Every match ending at or before the start (P) is a candidate, whatever its
            // length: the region ends at P.
            int64_t E = std::min(hi, LastLineOffset(w) + m_c0);
            if (E < lo)
                return StatusNone;
            int64_t from = E;
            if (m_a.bSkipFirst) {
                // A skipped start (the selection Find Previous starts from) passes over the
                // whole match ending at P: the region ends at its start, so no piece of it (a
                // shorter match inside it, with deletions) and no match overlapping it is found
                // again. Where the first match found ends before P, the region ends one
                // character before P.
                if (E <= lo)
                    return StatusNone;
                const int64_t skipped = SkippedMatchStart(w, lo, E);
                E = skipped >= 0 ? skipped : PrevCharAt(w.p, E);
                if (E < lo)
                    return StatusNone;
                from = E;
            }
            return SearchPrev(w, lo, E, from) ? StatusFound : StatusNone;
        }
    }

    // ---- the line loops -----------------------------------------------------------------
    ov::HRESULT VisitLine(int64_t line)
    {
        const CScanWindow w = LoopWindow(line);
        if (m_lines.Failed())
            return StatusReadFailed;
        int64_t lo = 0, hi = 0;
        if (Region(w, false, lo, hi)) {
            bool found = false;
            if constexpr (Forward) {
                // The line whose skipped match began at the end of the line above.
                found = SearchNext(w, lo, hi, line == m_nSkipLine && !m_bWrapped);
            } else {
                found = SearchPrev(w, lo, hi, hi);
            }
            if (found)
                return StatusFound;
        }
        return StatusNone;
    }

    int64_t m_n = 0;
    bool m_bSingleCr = false;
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

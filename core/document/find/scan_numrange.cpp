// The number-range scan loops: one frame over whole lines (range and start, selection
// bounds and box columns, hidden lines, one wrap-around, progress and cancel) around the
// in-line matcher, and its eight instances for each storage (lines in memory, lines of
// wide and of byte-encoding files reached through the line loaders).

#include "core/document/find/scan_frame_impl.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/search/num_range_match.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

namespace {

constexpr ov::HRESULT StatusFound = 0;
constexpr ov::HRESULT StatusNone = 1;
constexpr ov::HRESULT StatusCancelled = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT StatusReadFailed = static_cast<ov::HRESULT>(0x80004005u);

struct CAutoProgress {
    CAutoProgress() { AutoProgressBegin(); }
    ~CAutoProgress() { AutoProgressEnd(); }
    CAutoProgress(const CAutoProgress&) = delete;
    CAutoProgress& operator=(const CAutoProgress&) = delete;
};

template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange>
class CNumRangeScan : private ov::find_detail::CScanBounds {
    static constexpr bool Forward = TDir == EFindDir::Next;
    static constexpr bool Visible = TFilter == EFindFilter::Visible;
    static constexpr bool InSel = TRange == EFindRange::Sel;

public:
    CNumRangeScan(CDocCore& doc, const CFindScanArgs& args)
        : m_doc(doc), m_a(args), m_range(*args.pNumRange), m_lines(doc)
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
        CAutoProgress autoProgress;
        if (!SetUpRange())
            return StatusNone;
        if (m_a.pszFind) {
            const size_t n = std::char_traits<char16_t>::length(m_a.pszFind);
            m_patternLast = n > 0 ? m_a.pszFind[n - 1] : 0;
        }
        if (CDocProgress* progress = m_doc.GetProgress())
            m_counter.emplace(*progress, m_doc.m_findTuning.m_pfnNowMs ? m_doc.m_findTuning.m_pfnNowMs
                                                                       : SteadyMilliseconds);
        if (SearchStartLine())
            return StatusFound;
        if (m_lines.Failed())
            return StatusReadFailed;
        return Forward ? LoopForward() : LoopBackward();
    }

    // ---- lines ---------------------------------------------------------------------------
    const CStrLine* Rec(int64_t line) const { return m_doc.RecordAt(line); }
    bool Hidden(int64_t line) const
    {
        return line < m_doc.GetLineCount() && (Rec(line)->m_byFlags & LINE_HIDDEN) != 0;
    }
    int64_t Len(int64_t line) { return m_lines.Get(line).m_nLen; }
    /// The line's text (in place for lines in memory, else loaded).
    const char16_t* Text(int64_t line) { return m_lines.Get(line).m_p; }

    // ---- range and start ----------------------------------------------------------------
    bool SetUpRange()
    {
        using ov::find_detail::ESelStartFloor;
        return SetUpScanRange<Forward, Visible, InSel>(m_doc, m_a, ESelStartFloor::RangeTop, m_lines);
    }

    /// The searched stretch [from, to) of a line; false when the line gives no hit.
    /// endsAtStart tells that the selection ends at the very start of the line.
    bool Bounds(int64_t line, int64_t& from, int64_t& to, bool& endsAtStart)
    {
        const int64_t len = Len(line);
        from = 0;
        to = len;
        endsAtStart = false;
        if constexpr (InSel) {
            if (m_bBox) {
                int32_t a = -1, b = -1;
                m_doc.GetSelBoxSub(line, m_boxLeft, m_boxRight, &a, &b, false);
                if (a < 0 || b < a)
                    return false;
                from = a;
                to = std::min<int64_t>(b, len);
            } else {
                if (line == m_selStart.y)
                    from = std::max<int64_t>(m_selStart.x, 0);
                if (line == m_selEnd.y) {
                    to = std::min<int64_t>(std::max<int64_t>(m_selEnd.x, 0), len);
                    endsAtStart = m_selEnd.x <= 0;
                }
            }
        }
        return from <= to;
    }

    // ---- the match step -----------------------------------------------------------------
    bool Match(const char16_t* at, const char16_t* lineStart, const char16_t* limit, const char16_t* m[2])
    {
        if constexpr (Forward)
            return FindNumRangeInString(at, lineStart, limit, m_range, m, &m_date);
        return FindNumRangeInStringBackward(at, lineStart, limit, m_range, m, &m_date);
    }

    bool Hit(int64_t line, const char16_t* text, const char16_t* m[2])
    {
        *m_a.pptFoundStart = CPointU{m[0] - text, line};
        *m_a.pptFoundEnd = CPointU{m[1] - text, line};
        if (m_a.pstrMatched)
            m_a.pstrMatched->assign(m[0], size_t(m[1] - m[0]));
        if (m_a.ppMatch) {
            *m_a.ppMatch = m[0];
            if (m_a.pnMatchLen)
                *m_a.pnMatchLen = static_cast<int>(m[1] - m[0]);
        }
        return true;
    }

    /// A whole line of the loop, from the start of its stretch in the scan's direction.
    bool SearchLine(int64_t line, int64_t from, int64_t to)
    {
        const char16_t* text = Text(line);
        const char16_t* m[2] = {nullptr, nullptr};
        const bool found = Forward ? Match(text + from, text, text + to, m) : Match(text + to, text + from, text + to, m);
        return found && Hit(line, text, m);
    }

    bool SearchStartLine()
    {
        if (Visible && Hidden(m_L0))
            return false;
        int64_t from = 0, to = 0;
        bool endsAtStart = false;
        if (!Bounds(m_L0, from, to, endsAtStart))
            return false;
        const char16_t* text = Text(m_L0);
        const char16_t* m[2] = {nullptr, nullptr};
        if constexpr (Forward) {
            const int64_t at = std::max(m_c0, from);
            if (at > to || !Match(text + at, text, text + to, m))
                return false;
            // Passing over the first number: the next one after it stands.
            if (m_a.bSkipFirst && !Match(m[1], text, text + to, m))
                return false;
        } else {
            const int64_t at = std::min(m_c0, to);
            if (at < from || !Match(text + at, text + from, text + to, m))
                return false;
            if (m_a.bSkipFirst && !Match(m[0], text + from, text + to, m))
                return false;
        }
        return Hit(m_L0, text, m);
    }

    // ---- the line loops -----------------------------------------------------------------
    /// Searches one line of a loop; StatusNone goes on.
    ov::HRESULT VisitLine(int64_t line)
    {
        if (!(Visible && Hidden(line))) {
            int64_t from = 0, to = 0;
            bool endsAtStart = false;
            const bool bounded = Bounds(line, from, to, endsAtStart);
            if (m_lines.Failed())
                return StatusReadFailed;
            // A selection that ends at the start of this line (its last) gives it nothing
            // to search, unless the range text itself ends a line; the pass ends there and
            // the wrap, when one is due, still follows.
            const bool ends = Forward && InSel && !m_bBox && endsAtStart && m_patternLast != 0 &&
                              m_patternLast != u'\n' && m_patternLast != u'\r';
            if (bounded && !ends && SearchLine(line, from, to))
                return StatusFound;
        }
        if (m_counter && !m_counter->Step(m_a.llProgress, 0))
            return StatusCancelled;
        return StatusNone;
    }

    /// The last shown line of [top, bottom), or top - 1 when every one is hidden.
    int64_t LastShown() const
    {
        int64_t line = m_bottom - 1;
        if constexpr (Visible)
            while (line >= m_top && Hidden(line))
                --line;
        return line;
    }

    ov::HRESULT LoopForward()
    {
        int64_t passEnd = Visible ? LastShown() : std::max(m_bottom - 1, m_top);
        int64_t line = m_L0;
        bool wrap = (m_a.nFlags & ovFindAround) != 0;
        for (;;) {
            if (line < passEnd) {
                ++line;
                if constexpr (Visible)
                    while (line < passEnd && Hidden(line))
                        ++line;
            } else {
                if (!wrap || passEnd < m_top)
                    return StatusNone;
                wrap = false;
                m_doc.m_bFindAnchorSet = false;
                line = m_top;
                passEnd = m_L0;
            }
            const ov::HRESULT status = VisitLine(line);
            if (status != StatusNone)
                return status;
        }
    }

    ov::HRESULT LoopBackward()
    {
        int64_t passStop = m_top;
        int64_t line = m_L0;
        bool wrap = (m_a.nFlags & ovFindAround) != 0;
        for (;;) {
            int64_t prev = line - 1;
            if constexpr (Visible)
                while (prev >= passStop && Hidden(prev))
                    --prev;
            if (line > passStop && prev >= passStop) {
                line = prev;
            } else {
                if (!wrap)
                    return StatusNone;
                wrap = false;
                m_doc.m_bFindAnchorSet = false;
                line = m_bottom - 1;
                passStop = m_L0;
            }
            const ov::HRESULT status = VisitLine(line);
            if (status != StatusNone)
                return status;
        }
    }

    CDocCore& m_doc;
    const CFindScanArgs& m_a;
    const CNumRange& m_range;
    ov_date_time m_date{};
    std::optional<ov::CProgressCounter> m_counter;
    char16_t m_patternLast = 0;
    ov::find_detail::CLineSource<TStorage> m_lines;
};

}  // namespace

#define OV_FIND_NUMRANGE_INSTANCE(S, M, D, F, R, E)                                                      \
    template <>                                                                                           \
    ov::HRESULT CDocCore::FindStringLogicalScan<EFindStorage::S, EFindMatch::M, EFindDir::D,             \
                                                EFindFilter::F, EFindRange::R, EFindEol::E>(             \
        const CFindScanArgs& args)                                                                        \
    {                                                                                                     \
        return CNumRangeScan<EFindStorage::S, EFindDir::D, EFindFilter::F, EFindRange::R>(*this, args).Run(); \
    }
OV_FIND_NUMRANGE_MEM_ROWS(OV_FIND_NUMRANGE_INSTANCE)
OV_FIND_NUMRANGE_WIDE_ROWS(OV_FIND_NUMRANGE_INSTANCE)
OV_FIND_NUMRANGE_BYTE_ROWS(OV_FIND_NUMRANGE_INSTANCE)
#undef OV_FIND_NUMRANGE_INSTANCE

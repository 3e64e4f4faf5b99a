// The number-range scan loops: the scan frame over single lines (range and start, hidden
// lines, one wrap-around, progress and cancel) with a match step that hands a line's
// stretch (selection bounds, box columns) to the in-line matcher, and its eight instances
// for each storage (lines in memory, lines of wide and of byte-encoding files reached
// through the line loaders).

#include "core/document/find/scan_frame_impl.h"
#include "core/search/num_range_match.h"

#include <algorithm>
#include <string>

namespace ov::find_detail {

namespace {

template <EFindStorage TStorage, EFindDir TDir, EFindFilter TFilter, EFindRange TRange>
class CNumRangeScan : public CScanFrame<TStorage, TDir, TFilter, TRange, EFindEol::Lines,
                                        CNumRangeScan<TStorage, TDir, TFilter, TRange>> {
    using Frame = CScanFrame<TStorage, TDir, TFilter, TRange, EFindEol::Lines, CNumRangeScan>;
    OV_SCAN_FRAME_NAMES(Frame);

public:
    CNumRangeScan(CDocCore& doc, const CFindScanArgs& args) : Frame(doc, args), m_range(*args.pNumRange) {}

private:
    // ---- the step's part of the walk ------------------------------------------------------
    static constexpr ESelStartFloor StartFloor = ESelStartFloor::RangeTop;
    /// Numbers are found within one line: no window joins lines.
    static constexpr bool Joins = false;

    ov::HRESULT Validate() const { return StatusFound; }
    void Prepare()
    {
        if (m_a.pszFind) {
            const size_t n = std::char_traits<char16_t>::length(m_a.pszFind);
            m_patternLast = n > 0 ? m_a.pszFind[n - 1] : 0;
        }
    }
    bool MayJump() const { return false; }
    CCandidateQuery Candidate() const { return {}; }
    bool LoneLineWithEol() const { return false; }
    ov::HRESULT Finish(ov::HRESULT status) const { return status; }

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
                if (!BoxColumns(line, a, b))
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

    ov::HRESULT StartLine()
    {
        if (Visible && Hidden(m_L0))
            return StatusNone;
        int64_t from = 0, to = 0;
        bool endsAtStart = false;
        if (!Bounds(m_L0, from, to, endsAtStart))
            return StatusNone;
        const char16_t* text = Text(m_L0);
        const char16_t* m[2] = {nullptr, nullptr};
        if constexpr (Forward) {
            const int64_t at = std::max(m_c0, from);
            if (at > to || !Match(text + at, text, text + to, m))
                return StatusNone;
            // Passing over the first number: the next one after it stands.
            if (m_a.bSkipFirst && !Match(m[1], text, text + to, m))
                return StatusNone;
        } else {
            const int64_t at = std::min(m_c0, to);
            if (at < from || !Match(text + at, text + from, text + to, m))
                return StatusNone;
            if (m_a.bSkipFirst && !Match(m[0], text + from, text + to, m))
                return StatusNone;
        }
        return Hit(m_L0, text, m) ? StatusFound : StatusNone;
    }

    // ---- the line loops -----------------------------------------------------------------
    /// Searches one line of a loop; StatusNone goes on.
    ov::HRESULT VisitLine(int64_t line)
    {
        int64_t from = 0, to = 0;
        bool endsAtStart = false;
        const bool bounded = Bounds(line, from, to, endsAtStart);
        if (m_lines.Failed())
            return StatusReadFailed;
        // A selection that ends at the start of this line (its last) gives it nothing to
        // search, unless the range text itself ends a line; the pass ends there and the
        // wrap, when one is due, still follows.
        const bool ends = Forward && InSel && !m_bBox && endsAtStart && m_patternLast != 0 && m_patternLast != u'\n' &&
                          m_patternLast != u'\r';
        if (bounded && !ends && SearchLine(line, from, to))
            return StatusFound;
        return StatusNone;
    }

    const CNumRange& m_range;
    ov_date_time m_date{};
    char16_t m_patternLast = 0;
};

}  // namespace

}  // namespace ov::find_detail

#define OV_FIND_NUMRANGE_INSTANCE(S, M, D, F, R, E)                                                      \
    template <>                                                                                           \
    ov::HRESULT CDocCore::FindStringLogicalScan<EFindStorage::S, EFindMatch::M, EFindDir::D,             \
                                                EFindFilter::F, EFindRange::R, EFindEol::E>(             \
        const CFindScanArgs& args)                                                                        \
    {                                                                                                     \
        return ov::find_detail::CNumRangeScan<EFindStorage::S, EFindDir::D, EFindFilter::F, EFindRange::R>(*this, args).Run(); \
    }
OV_FIND_NUMRANGE_MEM_ROWS(OV_FIND_NUMRANGE_INSTANCE)
OV_FIND_NUMRANGE_WIDE_ROWS(OV_FIND_NUMRANGE_INSTANCE)
OV_FIND_NUMRANGE_BYTE_ROWS(OV_FIND_NUMRANGE_INSTANCE)
#undef OV_FIND_NUMRANGE_INSTANCE

// Outline levels and collapse marks kept in the wrap word of full records, moves between
// outline nodes, the choice of outline pass after changes, expanding a range for an
// operation, and clearing the marks of lines changed before the last save.

#include "core/document/doc_core.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>

namespace {

// Keeps each line's outline level and collapse mark as bits of its wrap word, and uses line types
// and hidden flags to step between visible nodes. ReCalcOutline decides whether an outline pass
// may run and with which arguments; MakeSureExpandedRange calls it after opening hidden lines.
// Small documents have no such bits, so the accessors return early for them.
constexpr uint64_t LevelShift = 56;
// The level takes bits 56 to 60 and the collapse mark bit 61. The comment state sits just below,
// in bits 48 to 55, so each write must mask out only its own bits.
constexpr uint64_t LevelMask = uint64_t(0x1F) << LevelShift;
constexpr uint64_t BarCollapsedBit = uint64_t(1) << 61;
constexpr uint32_t NotifyExpanding = 8;
constexpr uint32_t NotifyExpanded = 2;
constexpr uint32_t NotifySavedMarks = 512;

}  // namespace

uint8_t CDocCore::GetOutlineLevel(int64_t line) const
{
    if (IsSmall() || line < 0 || line >= GetLineCount())
        return 0;
    const CStrLine* rec = RecordAt(line);
    return rec ? uint8_t((rec->m_qwWrap & LevelMask) >> LevelShift) : 0;
}

bool CDocCore::SetOutlineLevel(int64_t line, uint8_t level)
{
    if (IsSmall() || line < 0 || line >= GetLineCount())
        return false;
    CStrLine* rec = RecordAt(line);
    if (!rec)
        return false;
    // A record holds levels 0 to 31: a limit set above 32, or at 0 or below, is held to that
    // room (it would otherwise wrap a level round to a shallower one, or make every line 31).
    const int limit = std::clamp(m_pConfig ? m_pConfig->m_OutlineProp.m_nGuideMaxLevel : 32, 1, 32);
    const uint8_t before = uint8_t((rec->m_qwWrap & LevelMask) >> LevelShift);
    // With a limit of 8, levels 0 to 7 are kept as they are and level 12 is stored as 7.
    const int stored = int(level) > limit - 1 ? limit - 1 : int(level);
    rec->m_qwWrap = (rec->m_qwWrap & ~LevelMask) | (uint64_t(stored & 0x1F) << LevelShift);
    return before != level;
}

void CDocCore::SetLineBarCollapsed(int64_t line, bool collapsed)
{
    if (IsSmall() || line < 0 || line >= GetLineCount())
        return;
    if (CStrLine* rec = RecordAt(line))
        rec->m_qwWrap = collapsed ? rec->m_qwWrap | BarCollapsedBit : rec->m_qwWrap & ~BarCollapsedBit;
}

int64_t CDocCore::OutlineNextNode(int64_t line, bool forward)
{
    if (IsSmall())
        return line;
    auto visibleNode = [this](int64_t candidate) {
        const CStrLine* rec = RecordAt(candidate);
        return rec && OutlineLineType(candidate) != 0 && !(rec->m_byFlags & LINE_HIDDEN);
    };
    if (forward) {
        for (int64_t c = line + 1; c < GetLogicalLines(); ++c)
            if (visibleNode(c))
                return c;
    } else {
        // The start is held to the last line, so a line past the end of the document still
        // searches backward from a valid one.
        for (int64_t c = std::min(line - 1, GetLogicalLines() - 1); c >= 0; --c)
            if (visibleNode(c))
                return c;
    }
    // No visible node that way: the caller gets its own line back.
    return line;
}

bool CDocCore::ReCalcOutline()
{
    // Counts requests, including those refused just below.
    ++m_nOutlineRecalcs;
    if (IsFilterApplied() || (m_bReading.load(std::memory_order_acquire) & 1) || m_bNoOutlineRecalc ||
        IsLockedAccess())
        return false;
    const int64_t before = m_nViewLines.load(std::memory_order_relaxed);
    const bool wrap = m_byWrapMode != 0;
    if (wrap) {
        if (IsSmall())
            return false;
        ReCalcOutlineLoop(g_HostSettings.m_bShowOutline, true, false);
    } else {
        // Without wrapping, a small document still needs the pass when it has diff entries, since
        // these can add space rows.
        if (IsSmall() && m_aDiffInfo.empty())
            return false;
        const bool rows = std::any_of(m_aDiffInfo.begin(), m_aDiffInfo.end(),
                                      [](const CDiffInfo& d) { return d.m_nSpaceRows != 0; });
        ReCalcOutlineLoop(g_HostSettings.m_bShowOutline, false, rows);
    }
    // True only when the number of view lines changed; a pass that leaves the number as it was
    // returns false, like one that did not run.
    return m_nViewLines.load(std::memory_order_relaxed) != before;
}

void CDocCore::MakeSureExpandedRange(int64_t first, int64_t last, std::vector<uint8_t>& saved)
{
    if (!g_HostSettings.m_bShowOutline || (m_bReading.load(std::memory_order_acquire) & 1) || first > last)
        return;
    // Looks for the first hidden line. Finding one handles the whole range at once and returns;
    // finding none leaves saved untouched and sends no notification.
    for (int64_t line = first; line <= last; ++line) {
        if (line < 0 || line >= GetLineCount())
            continue;
        const CStrLine* rec = RecordAt(line);
        if (!rec || !(rec->m_byFlags & LINE_HIDDEN))
            continue;
        // Called before any line is expanded, while the range still has its old outline state.
        GetOutlineRange(first, last, saved);
        NotifyViews(NotifyExpanding);
        if (g_HostSettings.m_bShowOutline && !IsSmall()) {
            bool changed = false;
            for (int64_t k = last; k >= first; --k)
                changed |= OutlineExpandLine(k, 1, false);
            if (changed)
                ReCalcOutline();
        }
        NotifyViews(NotifyExpanded);
        return;
    }
}

void CDocCore::ClearSavedMarker()
{
    if (IsSmall())
        return;
    m_aLines.ForEachT<CStrLineSm, CStrLine>(0, GetLineCount(), [](auto& r) {
        // Clears this one flag and keeps the others, such as LINE_HIDDEN.
        r.m_byFlags = uint8_t(r.m_byFlags & ~LINE_CHANGED_BEFORE);
    });
    NotifyViews(NotifySavedMarks);
}

// Dragging tabs (see tab_drag.h).

#include "app/commands/tabs/tab_drag.h"

#include <algorithm>
#include <cmath>

void COVTabDrag::Press(uint64_t id, double x, double y)
{
    m_nPressed = id;
    m_x0 = x;
    m_y0 = y;
    m_bDragging = false;
    m_bDraggedOut = false;
    m_orderBefore.clear();
}

void COVTabDrag::Release()
{
    m_nPressed = 0;
    m_bDragging = false;
    m_bDraggedOut = false;
    m_orderBefore.clear();
}

std::optional<COVTabDragStep> COVTabDrag::Cancel()
{
    if (!m_nPressed || !m_bDragging || m_bDraggedOut)
        return std::nullopt;
    COVTabDragStep step;
    if (!m_orderBefore.empty()) {
        step.kind = COVTabDragStep::Kind::Move;
        step.order = std::move(m_orderBefore);
    }
    Release();
    return step;
}

bool COVTabDrag::WantsOut(double x, double y, double barHeight) const
{
    if (!m_nPressed || m_bDraggedOut)
        return false;
    const bool passed = m_bDragging || std::abs(x - m_x0) + std::abs(y - m_y0) > OVTabDragThreshold;
    return passed && (y < -OVTabDragOutDistance || y > barHeight + OVTabDragOutDistance);
}

namespace {

// The tab a drag's pointer at (x, y) reaches: the tab under it, its y held within the bar;
// with none, the first tab when the pointer lies left of the bar or left of the first tab of
// its row (the bar's margin, where a pointer stops at a screen's left edge), else the last
// one; -1 without tabs.
int64_t ReachedAt(const COVTabBar& bar, double x, double y)
{
    const int64_t count = int64_t(bar.Tabs().size());
    if (count == 0)
        return -1;
    const double inBar = std::clamp(y, 3.0, std::max(3.0, bar.BarHeight() - 3));
    const int64_t under = bar.IndexAtPoint(x, inBar);
    if (under >= 0)
        return under;
    if (x < 0)
        return 0;
    for (int64_t i = 0; i < count; ++i) {
        const COVRect r = bar.RectOfTab(i);
        if (!r.Empty() && inBar >= r.y && inBar < r.Bottom())
            return x < r.x ? 0 : count - 1;  // the first tab of the pointer's row
    }
    return count - 1;
}

}  // namespace

COVTabDragStep COVTabDrag::Drag(const COVTabBar& bar, double x, double y)
{
    COVTabDragStep step;
    if (!m_nPressed || m_bDraggedOut)
        return step;
    if (!m_bDragging && std::abs(x - m_x0) + std::abs(y - m_y0) <= OVTabDragThreshold)
        return step;
    m_bDragging = true;
    const std::vector<COVTabInfo>& tabs = bar.Tabs();
    if (WantsOut(x, y, bar.BarHeight())) {
        step.kind = COVTabDragStep::Kind::DragOut;
        return step;
    }
    const auto pressedAt = std::find_if(tabs.begin(), tabs.end(), [&](const COVTabInfo& t) { return t.id == m_nPressed; });
    const int64_t reached = ReachedAt(bar, x, y);
    if (pressedAt == tabs.end() || reached < 0 || reached == int64_t(pressedAt - tabs.begin()))
        return step;
    // Taken out and put in at the reached tab's index: before it when moving left, after it
    // when moving right.
    for (const COVTabInfo& t : tabs)
        if (t.id != m_nPressed)
            step.order.push_back(t.id);
    step.order.insert(step.order.begin() + reached, m_nPressed);
    // The pressed tab takes that place only when the same pointer would reach it there: with
    // tabs of different widths, or rows that wrap another way, the pointer would otherwise
    // reach another tab after the move, and the next step would move the tab again (back and
    // forth under a pointer held still).
    const std::optional<COVTabBar> after = bar.Reordered(step.order, m_nPressed);
    if (!after || ReachedAt(*after, x, y) != reached) {
        step.order.clear();
        return step;
    }
    // The order the bar had before the drag's first move, which Escape gives back.
    if (m_orderBefore.empty())
        for (const COVTabInfo& t : tabs)
            m_orderBefore.push_back(t.id);
    step.kind = COVTabDragStep::Kind::Move;
    return step;
}

int64_t OVTabDropIndexAt(const COVTabBar& bar, double x, double y)
{
    const int64_t count = int64_t(bar.Tabs().size());
    for (int64_t i = 0; i < count; ++i) {
        const COVRect r = bar.RectOfTab(i);
        if (r.Empty() || y < r.y || y >= r.Bottom())
            continue;
        if (x < r.x + r.width / 2)
            return i;
        if (x < r.Right())
            return i + 1;
    }
    return count;
}

int64_t OVTabDropPlace(std::span<const uint64_t> tabs, uint64_t dragged, int64_t index)
{
    int64_t place = std::clamp<int64_t>(index, 0, int64_t(tabs.size()));
    const auto at = std::find(tabs.begin(), tabs.end(), dragged);
    if (at != tabs.end() && int64_t(at - tabs.begin()) < place)
        --place;
    return place;
}

std::vector<uint64_t> OVTabDropOrder(std::span<const uint64_t> tabs, uint64_t dragged, int64_t index)
{
    const int64_t place = OVTabDropPlace(tabs, dragged, index);
    std::vector<uint64_t> order;
    for (uint64_t id : tabs)
        if (id != dragged)
            order.push_back(id);
    order.insert(order.begin() + place, dragged);
    return order;
}

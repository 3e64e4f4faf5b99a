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
}

void COVTabDrag::Release()
{
    m_nPressed = 0;
    m_bDragging = false;
    m_bDraggedOut = false;
}

bool COVTabDrag::WantsOut(double x, double y, double barHeight) const
{
    if (!m_nPressed || m_bDraggedOut)
        return false;
    const bool passed = m_bDragging || std::abs(x - m_x0) + std::abs(y - m_y0) > OVTabDragThreshold;
    return passed && (y < -OVTabDragOutDistance || y > barHeight + OVTabDragOutDistance);
}

COVTabDragStep COVTabDrag::Drag(const COVTabBar& bar, double x, double y)
{
    COVTabDragStep step;
    if (!m_nPressed || m_bDraggedOut)
        return step;
    if (!m_bDragging && std::abs(x - m_x0) + std::abs(y - m_y0) <= OVTabDragThreshold)
        return step;
    m_bDragging = true;
    const double height = bar.BarHeight();
    if (WantsOut(x, y, height)) {
        step.kind = COVTabDragStep::Kind::DragOut;
        return step;
    }
    const std::vector<COVTabInfo>& tabs = bar.Tabs();
    if (tabs.empty())
        return step;
    int64_t reached = bar.IndexAtPoint(x, std::clamp(y, 3.0, std::max(3.0, height - 3)));
    if (reached < 0)
        reached = x < 0 ? 0 : int64_t(tabs.size()) - 1;
    const auto pressedAt = std::find_if(tabs.begin(), tabs.end(), [&](const COVTabInfo& t) { return t.id == m_nPressed; });
    if (pressedAt == tabs.end())
        return step;
    const int64_t from = int64_t(pressedAt - tabs.begin());
    if (reached == from)
        return step;
    // The pressed tab takes the reached one's place only when the pointer would still be over
    // it there: with tabs of different widths the pointer would otherwise be over the reached
    // tab again after the move, and the two would swap back on the next step.
    const COVRect pressedRect = bar.RectOfTab(from), reachedRect = bar.RectOfTab(reached);
    if (pressedRect.y == reachedRect.y) {
        const bool over = reached > from ? x >= reachedRect.Right() - pressedRect.width : x < reachedRect.x + pressedRect.width;
        if (!over)
            return step;
    }
    // Taken out and put in at the reached tab's index: before it when moving left, after it
    // when moving right.
    for (const COVTabInfo& t : tabs)
        if (t.id != m_nPressed)
            step.order.push_back(t.id);
    step.order.insert(step.order.begin() + reached, m_nPressed);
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

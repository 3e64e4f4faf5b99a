#pragma once
// Dragging tabs (no toolkit): a press on a tab followed by a drag of more than 4 points
// moves the tab along its bar past the tabs the pointer reaches; more than 24 points above
// or below the bar drags it out (to another window's bar, or to a window of its own). The
// insertion index of a drop, the order a drop gives a bar, and whether a tab dragged to
// nowhere gets a window of its own.

#include "app/commands/tabs/tab_bar.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// The distance a press must travel (horizontal plus vertical) before the tab moves.
inline constexpr double OVTabDragThreshold = 4;
/// How far above or below the bar the pointer drags the tab out.
inline constexpr double OVTabDragOutDistance = 24;
/// A window made for a dragged-out tab has its top-left corner this far left of and above
/// the point where the drag ended.
inline constexpr double OVTabDragOutWindowLeft = 40, OVTabDragOutWindowUp = 10;

/// What a step of the pointer asks for.
struct COVTabDragStep {
    enum class Kind { None, Move, DragOut };
    Kind kind = Kind::None;
    std::vector<uint64_t> order;  // Move: the bar's new order (the pressed tab next to the tab reached)
};

class COVTabDrag {
public:
    /// A press on the tab with id at (x, y) of the bar (0: off the tabs, nothing drags).
    void Press(uint64_t id, double x, double y);
    /// The pointer at (x, y) of the bar while the button is held: none until the drag passed
    /// the threshold; then a drag out when the pointer is more than 24 points above or below
    /// the bar (once; nothing follows in this bar), else a move of the pressed tab before the
    /// tab reached when moving left, after it when moving right (the pointer's y held within
    /// the bar; left of the bar or of the first tab of its row the first tab, else past the
    /// tabs the last one). The move waits until the same pointer would reach the pressed tab
    /// in its new place (within a row and across rows that wrap anew), so a pointer held still
    /// never moves a tab back and forth.
    COVTabDragStep Drag(const COVTabBar& bar, double x, double y);
    /// The button was released or the gesture ended: the press is forgotten.
    void Release();
    /// Escape while the pressed tab is dragged along its bar: the press is forgotten (nothing
    /// more moves until the next press) and the answer is the move back to the order the bar
    /// had before the drag's first move (a step of kind None when nothing moved yet); none
    /// when no tab is dragged along the bar (nothing pressed, below the threshold, or dragged
    /// out: the toolkit's drag out cannot be taken back here).
    std::optional<COVTabDragStep> Cancel();
    /// Whether the pointer at y (bar coordinates) lies far enough above or below a bar of height
    /// for a drag out, the press having passed the threshold at (x, y).
    bool WantsOut(double x, double y, double barHeight) const;
    uint64_t Pressed() const { return m_nPressed; }
    bool Dragging() const { return m_bDragging; }
    bool DraggedOut() const { return m_bDraggedOut; }
    /// The drag out began (the toolkit's drag took over).
    void SetDraggedOut() { m_bDraggedOut = true; }

private:
    uint64_t m_nPressed = 0;
    double m_x0 = 0, m_y0 = 0;
    bool m_bDragging = false, m_bDraggedOut = false;
    std::vector<uint64_t> m_orderBefore;  // the bar's order before the drag's first move
};

/// The insertion index of a drop at (x, y): for the first tab whose rows hold y, its index when
/// x is left of its centre, the next index when left of its right edge; else the number of tabs.
int64_t OVTabDropIndexAt(const COVTabBar& bar, double x, double y);

/// The order of a bar's tabs after a drop of dragged at index (clamped to 0 … the tabs): the
/// dragged tab leaves its place first when it is there (an index after it counts one less).
std::vector<uint64_t> OVTabDropOrder(std::span<const uint64_t> tabs, uint64_t dragged, int64_t index);
/// The index the dropped tab takes in that order.
int64_t OVTabDropPlace(std::span<const uint64_t> tabs, uint64_t dragged, int64_t index);

/// Whether a tab dragged where nothing took it gets a window of its own: only when its window
/// holds other tabs.
inline bool OVTabDragOutMakesWindow(size_t tabsInWindow)
{
    return tabsInWindow > 1;
}

// Dragging tabs: the press-and-drag steps as one table (a drag within the threshold selects
// only, a leftward drag moves before each tab passed, 25 points above drags out), drop
// indexes before and after centres and at the end, the orders drops give, and whether a tab
// dragged to nowhere gets a window of its own; left of a scrolled row the tab goes first; a
// seeded model of drags and drops over random bars against a plain list (OV_TAB_DRAG_SEEDS).

#include "app/commands/tabs/tab_drag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CFakeHost final : public IOVTabBarHost {
public:
    std::vector<COVTabInfo> tabs;
    uint64_t selected = 0;
    std::vector<COVTabInfo> Tabs() override { return tabs; }
    uint64_t Selected() override { return selected; }
    bool OpensAsTabs() override { return true; }
    double TitleWidth(std::string_view title) override { return 7.0 * double(title.size()); }
    double WindowHeight() override { return 800; }
};

// A bar of four tabs, ids 1 … 4, 600 points wide (or of the titles given, ids from 1).
struct CBar {
    explicit CBar(std::vector<std::string> titles = {"tab1", "tab2", "tab3", "tab4"}) : bar(host)
    {
        COVTabOptions options;
        options.adjust = 0;
        bar.SetOptions(options);
        bar.SetWidth(600);
        for (size_t i = 0; i < titles.size(); ++i)
            host.tabs.push_back({uint64_t(i + 1), titles[i], {}, {}});
        host.selected = 1;
        bar.Refresh();
    }
    // Applies a step's order as the window would, and lays the bar out again.
    void Apply(const COVTabDragStep& step)
    {
        if (step.kind != COVTabDragStep::Kind::Move)
            return;
        std::vector<COVTabInfo> tabs;
        for (uint64_t id : step.order)
            for (const COVTabInfo& t : host.tabs)
                if (t.id == id)
                    tabs.push_back(t);
        host.tabs = tabs;
        bar.Refresh();
    }
    std::vector<uint64_t> Order() const
    {
        std::vector<uint64_t> ids;
        for (const COVTabInfo& t : host.tabs)
            ids.push_back(t.id);
        return ids;
    }
    double CentreX(int64_t index) const
    {
        const COVRect r = bar.RectOfTab(index);
        return r.x + r.width / 2;
    }
    CFakeHost host;
    COVTabBar bar;
};

// Escape during a drag along the bar: the answer gives back the order before the first move
// (whatever moves came after), nothing moves afterwards until the next press; below the
// threshold, before any press, or once dragged out there is nothing to take back.
TEST(TabDrag, CancelGivesBackTheOrderBeforeTheFirstMove)
{
    using K = COVTabDragStep::Kind;
    struct CCase {
        const char* name;
        std::vector<int64_t> moves;  // the tab index the pointer reaches at each step
        bool cancels;
        K kind;
    };
    const CCase cases[] = {
        {"no press", {}, false, K::None},
        {"within the threshold", {-1}, false, K::None},
        {"past the threshold, nothing moved", {0}, true, K::None},
        {"one move", {1}, true, K::Move},
        {"three moves", {1, 2, 3}, true, K::Move},
        {"there and back", {3, 0}, true, K::Move},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBar b;
        COVTabDrag drag;
        const double y = b.bar.RectOfTab(0).y + 5;
        if (std::string(c.name) != "no press")
            drag.Press(1, b.CentreX(0), y);
        for (const int64_t index : c.moves)
            b.Apply(drag.Drag(b.bar, index < 0 ? b.CentreX(0) + 2 : b.CentreX(index) + (index == 0 ? 6 : 0), y));
        const std::optional<COVTabDragStep> back = drag.Cancel();
        ASSERT_EQ(back.has_value(), c.cancels);
        if (!back)
            continue;
        EXPECT_EQ(back->kind, c.kind);
        b.Apply(*back);
        EXPECT_EQ(b.Order(), (std::vector<uint64_t>{1, 2, 3, 4}));
        EXPECT_EQ(drag.Drag(b.bar, b.CentreX(3), y).kind, K::None) << "nothing moves after Escape";
        EXPECT_FALSE(drag.Cancel().has_value());
    }
    CBar b;
    COVTabDrag drag;
    drag.Press(1, b.CentreX(0), 5);
    ASSERT_EQ(drag.Drag(b.bar, b.CentreX(0), -30).kind, K::DragOut);
    drag.SetDraggedOut();
    EXPECT_FALSE(drag.Cancel().has_value()) << "a drag out is the toolkit's";
}

TEST(TabDrag, PressAndDragSteps)
{
    using K = COVTabDragStep::Kind;
    // A pointer position: the centre of a tab (by index in the order at that moment) plus an
    // offset, or an absolute point when tab is -1.
    struct CPoint {
        int64_t tab;
        double dx, dy;
    };
    struct CCase {
        const char* name;
        int64_t pressed;  // the index pressed (at its centre)
        std::vector<CPoint> moves;
        std::vector<K> kinds;  // each move's step
        std::vector<uint64_t> order;  // the order at the end
    } const cases[] = {
        {"a drag of 4 points moves nothing", 1, {{1, 2, 2}, {1, -4, 0}, {1, 0, 4}}, {K::None, K::None, K::None}, {1, 2, 3, 4}},
        {"past the threshold on its own tab moves nothing", 1, {{1, 5, 0}}, {K::None}, {1, 2, 3, 4}},
        {"leftward, before each tab passed", 3, {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {K::Move, K::Move, K::Move}, {4, 1, 2, 3}},
        {"rightward, after the tab reached", 0, {{2, 0, 0}}, {K::Move}, {2, 3, 1, 4}},
        {"left of the bar takes the first tab", 2, {{-1, -30, 12}}, {K::Move}, {3, 1, 2, 4}},
        {"the bar's left margin takes the first tab, never the last", 2, {{-1, 1, 12}}, {K::Move}, {3, 1, 2, 4}},
        {"at x 0 (a screen's left edge) the first tab", 1, {{-1, 0, 12}}, {K::Move}, {2, 1, 3, 4}},
        {"past the last tab takes the last", 0, {{-1, 590, 12}}, {K::Move}, {2, 3, 4, 1}},
        {"within 24 points below the bar stays in it", 0, {{1, 0, 20}}, {K::Move}, {2, 1, 3, 4}},
        {"24 points above stays in the bar", 1, {{1, 0, -36}}, {K::None}, {1, 2, 3, 4}},
        {"25 points above drags out, then nothing", 1, {{1, 0, -37}, {3, 0, 0}}, {K::DragOut, K::None}, {1, 2, 3, 4}},
        {"25 points below drags out", 1, {{1, 0, 27 + 25 - 12}}, {K::DragOut}, {1, 2, 3, 4}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBar b;
        ASSERT_EQ(b.bar.BarHeight(), 27);
        COVTabDrag drag;
        const double y0 = 12;  // the tabs' middle
        drag.Press(b.host.tabs[size_t(c.pressed)].id, b.CentreX(c.pressed), y0);
        ASSERT_EQ(c.moves.size(), c.kinds.size());
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const CPoint& p = c.moves[i];
            const double x = p.tab < 0 ? p.dx : b.CentreX(p.tab) + p.dx;
            const double y = p.tab < 0 ? p.dy : y0 + p.dy;
            const COVTabDragStep step = drag.Drag(b.bar, x, y);
            EXPECT_EQ(step.kind, c.kinds[i]) << "move " << i;
            if (step.kind == K::DragOut)
                drag.SetDraggedOut();
            b.Apply(step);
        }
        EXPECT_EQ(b.Order(), c.order);
        drag.Release();
        EXPECT_EQ(drag.Pressed(), 0u);
        EXPECT_EQ(drag.Drag(b.bar, 0, 0).kind, K::None) << "nothing after the release";
    }
    // A press off the tabs drags nothing.
    CBar b;
    COVTabDrag drag;
    drag.Press(0, 590, 12);
    EXPECT_EQ(drag.Drag(b.bar, 10, 12).kind, K::None);
    EXPECT_FALSE(drag.WantsOut(10, -40, 27));
}

TEST(TabDrag, TabsOfDifferentWidthsSwapOnceAsThePointerPasses)
{
    const std::string shortTitle = "a.txt", longTitle = "a much longer title of a file";
    ASSERT_EQ(shortTitle.size(), 5u);
    ASSERT_EQ(longTitle.size(), 29u);
    struct CCase {
        const char* name;
        std::vector<std::string> titles;
        int64_t pressed;
        int64_t target;  // walked in steps of one point to the far edge of this tab (its first layout)
        std::vector<uint64_t> order;
    } const cases[] = {
        {"short past long, rightward", {shortTitle, longTitle, "c"}, 0, 1, {2, 1, 3}},
        {"short past long, leftward", {longTitle, shortTitle, "c"}, 1, 0, {2, 1, 3}},
        {"long past short, rightward", {longTitle, shortTitle, "c"}, 0, 1, {2, 1, 3}},
        {"long past short, leftward", {shortTitle, longTitle, "c"}, 1, 0, {2, 1, 3}},
        {"short past two long ones", {shortTitle, longTitle, longTitle}, 0, 2, {2, 3, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBar b(c.titles);
        const COVRect pressed = b.bar.RectOfTab(c.pressed), target = b.bar.RectOfTab(c.target);
        ASSERT_NE(pressed.width, target.width);
        COVTabDrag drag;
        drag.Press(b.host.tabs[size_t(c.pressed)].id, b.CentreX(c.pressed), 12);
        const bool right = c.target > c.pressed;
        const double end = right ? target.Right() - 1 : target.x + 1;
        int moves = 0;
        for (double x = b.CentreX(c.pressed); right ? x <= end : x >= end; x += right ? 1 : -1) {
            const COVTabDragStep step = drag.Drag(b.bar, x, 12);
            moves += step.kind == COVTabDragStep::Kind::Move;
            b.Apply(step);
        }
        EXPECT_EQ(moves, std::abs(c.target - c.pressed)) << "one move per tab passed, no swapping back";
        EXPECT_EQ(b.Order(), c.order);
        // Back and forth by a point where it stopped moves nothing.
        EXPECT_EQ(drag.Drag(b.bar, end + (right ? -1 : 1), 12).kind, COVTabDragStep::Kind::None);
        EXPECT_EQ(drag.Drag(b.bar, end, 12).kind, COVTabDragStep::Kind::None);
    }
}

TEST(TabDrag, DropIndexesAndOrders)
{
    CBar b;
    const COVRect first = b.bar.RectOfTab(0), last = b.bar.RectOfTab(3);
    struct CCase {
        double x, y;
        int64_t index;
    } const cases[] = {
        {first.x + 1, 12, 0},
        {b.CentreX(0) - 0.5, 12, 0},
        {b.CentreX(0) + 0.5, 12, 1},
        {b.CentreX(2) - 1, 12, 2},
        {b.CentreX(2) + 1, 12, 3},
        {last.Right() - 1, 12, 4},
        {last.Right() + 50, 12, 4},  // past the tabs: the end
        {b.CentreX(1), 200, 4},      // below every row: the end
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVTabDropIndexAt(b.bar, c.x, c.y), c.index) << c.x << ", " << c.y;

    const std::vector<uint64_t> tabs{1, 2, 3, 4};
    struct COrder {
        uint64_t dragged;
        int64_t index;
        std::vector<uint64_t> order;
        int64_t place;
    } const orders[] = {
        {2, 1, {1, 2, 3, 4}, 1},  // at its own place (before itself): unchanged
        {2, 2, {1, 2, 3, 4}, 1},  // at its own place (after itself): unchanged
        {2, 0, {2, 1, 3, 4}, 0},
        {2, 4, {1, 3, 4, 2}, 3},
        {1, 3, {2, 3, 1, 4}, 2},
        {4, -5, {4, 1, 2, 3}, 0},  // clamped
        {4, 99, {1, 2, 3, 4}, 3},
        {9, 2, {1, 2, 9, 3, 4}, 2},  // from another window: taken in at the mark
        {9, 99, {1, 2, 3, 4, 9}, 4},
    };
    for (const COrder& o : orders) {
        EXPECT_EQ(OVTabDropOrder(tabs, o.dragged, o.index), o.order) << o.dragged << " at " << o.index;
        EXPECT_EQ(OVTabDropPlace(tabs, o.dragged, o.index), o.place) << o.dragged << " at " << o.index;
    }
}

// The number of seeds the model run takes: OV_TAB_DRAG_SEEDS (1 to 100000), else 300.
int TabDragSeeds()
{
    const char* text = std::getenv("OV_TAB_DRAG_SEEDS");
    return text ? std::clamp(std::atoi(text), 1, 100000) : 300;
}

// The order a list reference gives when the tab at from is taken out and put in at to.
std::vector<uint64_t> MovedInList(std::vector<uint64_t> order, size_t from, size_t to)
{
    const uint64_t id = order[from];
    order.erase(order.begin() + std::ptrdiff_t(from));
    order.insert(order.begin() + std::ptrdiff_t(to), id);
    return order;
}

// The tab the reference says a drag's pointer reaches, from the tabs' rectangles alone: the
// pointer's y, held within the bar, picks the row (the tabs whose rectangles span it); the tab of
// that row whose part in view spans x; left of everything the row shows, the first tab of the
// bar; anything else the last.
int64_t ReachedInReference(const COVTabBar& bar, double x, double y)
{
    const int64_t count = int64_t(bar.Tabs().size());
    const double inBar = std::clamp(y, 3.0, std::max(3.0, bar.BarHeight() - 3));
    double rowLeft = 0;
    bool rowSeen = false;
    for (int64_t i = 0; i < count; ++i) {
        const COVRect r = bar.RectOfTab(i);
        if (r.Empty() || inBar < r.y || inBar >= r.Bottom())
            continue;
        const double left = std::max(r.x, 0.0), right = std::min(r.Right(), bar.ClipWidth());
        if (x >= left && x < right)
            return i;
        rowLeft = rowSeen ? std::min(rowLeft, left) : left;
        rowSeen = true;
    }
    return x < rowLeft ? 0 : count - 1;
}

// Seeded runs of presses, drags and drops over bars of random titles, widths and options (one
// row that scrolls or shrinks, several rows, every close button mode, both styles) against a
// plain list: after every step the bar's order is the list's; a move takes the pressed tab out
// and puts it in at the tab reached, nothing else moves, and the moved tab lies at the pointer;
// the same pointer position again moves nothing (after a scroll, only on the same way: no tab
// swaps back and forth under a still pointer); once dragged out nothing moves
// in the bar; a drop puts the dragged tab at the mark of the list and changes nothing for a
// drop where the tab already is.
TEST(TabDrag, ASeededRunOfDragsAndDropsFollowsAListReference)
{
    const int seeds = TabDragSeeds();
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(uint32_t(seed) * 2654435761u);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
        std::vector<std::string> titles(size_t(pick(2, 14)));
        for (std::string& title : titles)
            title = std::string(size_t(pick(1, 36)), char('a' + pick(0, 25)));
        CBar b(titles);
        COVTabOptions options;
        options.style = pick(0, 1);
        options.icon = pick(0, 2);
        options.widthMode = pick(0, 2);
        options.width = pick(50, 260);
        options.adjust = pick(0, 2);
        options.closeButton = pick(0, 3);
        b.bar.SetOptions(options);
        b.bar.SetWidth(double(pick(120, 900)));
        b.bar.Refresh();
        std::vector<uint64_t> list = b.Order();
        std::ostringstream log;
        log << "seed " << seed << ": style " << options.style << ", width mode " << options.widthMode << " ("
            << options.width << "), adjust " << options.adjust << ", close " << options.closeButton << ", bar "
            << b.bar.Width() << ", " << titles.size() << " tabs\n";
        for (int round = 0; round < 12; ++round) {
            // A press on a tab shown, at a point of it in view (the press selects it).
            const int64_t pressedAt = pick(0, int(list.size()) - 1);
            const uint64_t pressed = list[size_t(pressedAt)];
            b.host.selected = pressed;
            b.bar.Refresh();
            const COVRect r = b.bar.RectOfTab(pressedAt);
            const double left = std::max(r.x, 0.0), right = std::min(r.Right(), b.bar.ClipWidth());
            ASSERT_LT(left + 1, right) << "the selected tab is in view\n" << log.str();
            double x = real(left + 0.5, right - 0.5), y = r.y + real(1, r.height - 1);
            ASSERT_EQ(b.bar.IndexAtPoint(x, y), pressedAt) << log.str();
            COVTabDrag drag;
            drag.Press(pressed, x, y);
            log << "round " << round << ": press " << pressed << " at " << x << ", " << y << "\n";
            for (int move = 0; move < 16; ++move) {
                // Mostly along the bar, now and then far above, below or beside it.
                if (pick(0, 9) == 0) {
                    x = real(-60, b.bar.Width() + 60);
                    y = real(-60, b.bar.BarHeight() + 60);
                } else {
                    x = std::clamp(x + real(-90, 90), -30.0, b.bar.Width() + 30);
                    y = std::clamp(y + real(-6, 6), 0.0, b.bar.BarHeight());
                }
                const bool wasOut = drag.DraggedOut();
                const int64_t from = int64_t(std::find(list.begin(), list.end(), pressed) - list.begin());
                const int64_t reached = ReachedInReference(b.bar, x, y);
                const COVTabDragStep step = drag.Drag(b.bar, x, y);
                log << "  to " << x << ", " << y << ": kind " << int(step.kind) << " from " << from << " reached "
                    << reached << " scroll " << b.bar.ScrollX() << " overflow " << b.bar.Overflow() << " rows "
                    << b.bar.LayoutRows() << " order " << ::testing::PrintToString(step.order) << "\n";
                if (step.kind == COVTabDragStep::Kind::DragOut) {
                    EXPECT_FALSE(wasOut) << log.str();
                    EXPECT_TRUE(y < -OVTabDragOutDistance || y > b.bar.BarHeight() + OVTabDragOutDistance) << log.str();
                    drag.SetDraggedOut();
                    continue;
                }
                if (step.kind == COVTabDragStep::Kind::None)
                    continue;
                ASSERT_FALSE(wasOut) << "a tab dragged out moves no more in its bar\n" << log.str();
                const int64_t to = reached;
                ASSERT_NE(to, from) << log.str();
                list = MovedInList(list, size_t(from), size_t(to));
                ASSERT_EQ(step.order, list) << log.str();
                const double scroll = b.bar.ScrollX();
                b.Apply(step);
                ASSERT_EQ(b.Order(), list) << log.str();
                // The pointer stays still. Unless the row scrolled the moved tab into view (which
                // brings another tab under the pointer), the moved tab spans the pointer's x in its
                // row, or lies right of it having gone first, or left of it having gone last.
                if (b.bar.ScrollX() == scroll) {
                    const COVRect moved = b.bar.RectOfTab(to);
                    const double yIn = std::clamp(y, 3.0, std::max(3.0, b.bar.BarHeight() - 3));
                    const bool sameRow = yIn >= moved.y && yIn < moved.Bottom();
                    const bool spans = sameRow && x >= moved.x && x < moved.Right();
                    const bool first = to == 0 && (!sameRow || x < moved.x);
                    const bool last = to == int64_t(list.size()) - 1 && (!sameRow || x >= moved.x);
                    EXPECT_TRUE(spans || first || last) << "the moved tab lies away from the pointer\n" << log.str();
                }
                // The same point again moves nothing back. After a scroll it may move the tab on
                // the same way (the row brought the next tab under the pointer: held at the edge of
                // the bar, the tab goes on towards that end), never back.
                const COVTabDragStep again = drag.Drag(b.bar, x, y);
                if (again.kind == COVTabDragStep::Kind::Move && b.bar.ScrollX() != scroll) {
                    const int64_t next =
                        int64_t(std::find(again.order.begin(), again.order.end(), pressed) - again.order.begin());
                    EXPECT_TRUE(to < from ? next < to : next > to)
                        << "the same point moved the tab back, to " << ::testing::PrintToString(again.order) << "\n"
                        << log.str();
                    continue;
                }
                ASSERT_NE(again.kind, COVTabDragStep::Kind::Move)
                    << "the same point moved the tab again, to " << ::testing::PrintToString(again.order) << "\n"
                    << log.str();
                if (again.kind == COVTabDragStep::Kind::DragOut)
                    drag.SetDraggedOut();  // the bar lost a row: the pointer lies far below it now
            }
            drag.Release();
            EXPECT_EQ(drag.Drag(b.bar, x + 50, y).kind, COVTabDragStep::Kind::None) << log.str();
            // A drop of this bar's tab, or of another window's, at a random point.
            const bool foreign = pick(0, 3) == 0;
            const uint64_t dragged = foreign ? 1000 + uint64_t(round) : list[size_t(pick(0, int(list.size()) - 1))];
            const double dx = real(-40, b.bar.Width() + 40), dy = real(-10, b.bar.BarHeight() + 10);
            const int64_t mark = OVTabDropIndexAt(b.bar, dx, dy);
            ASSERT_GE(mark, 0);
            ASSERT_LE(mark, int64_t(list.size()));
            std::vector<uint64_t> dropped = list;
            const auto at = std::find(dropped.begin(), dropped.end(), dragged);
            int64_t place = mark;
            if (at != dropped.end()) {
                if (at - dropped.begin() < mark)
                    --place;
                dropped.erase(at);
            }
            dropped.insert(dropped.begin() + place, dragged);
            log << "drop " << dragged << " at " << dx << ", " << dy << ": mark " << mark << "\n";
            ASSERT_EQ(OVTabDropOrder(list, dragged, mark), dropped) << log.str();
            ASSERT_EQ(OVTabDropPlace(list, dragged, mark), place) << log.str();
            if (!foreign) {
                const int64_t own = int64_t(std::find(list.begin(), list.end(), dragged) - list.begin());
                for (int64_t index : {own, own + 1})
                    EXPECT_EQ(OVTabDropOrder(list, dragged, index), list) << "dropped where it is\n" << log.str();
                b.host.tabs.clear();
                for (uint64_t id : dropped)
                    b.host.tabs.push_back({id, titles[size_t(id - 1)], {}, {}});
                b.bar.Refresh();
                list = dropped;
            }
        }
    }
}

TEST(TabDrag, LeftOfAScrolledRowTheTabGoesFirstNotUnderATabOutOfView)
{
    CBar b({"tab1", "tab2", "tab3", "tab4", "tab5", "tab6", "tab7", "tab8", "tab9", "tab10"});
    b.bar.SetWidth(300);
    b.host.selected = 9;
    b.bar.Refresh();
    ASSERT_TRUE(b.bar.Overflow());
    ASSERT_GT(b.bar.ScrollX(), 0);
    const COVRect hidden = b.bar.RectOfTab(2);
    ASSERT_LT(hidden.x, -10) << "a tab scrolled out to the left";
    EXPECT_EQ(b.bar.IndexAtPoint(hidden.x + hidden.width / 2, 12), -1) << "no tab is under a point left of the bar";
    COVTabDrag drag;
    drag.Press(9, b.CentreX(8), 12);
    const COVTabDragStep step = drag.Drag(b.bar, -6, 12);
    ASSERT_EQ(step.kind, COVTabDragStep::Kind::Move);
    EXPECT_EQ(step.order, (std::vector<uint64_t>{9, 1, 2, 3, 4, 5, 6, 7, 8, 10}));
}

TEST(TabDrag, OnlyATabWithOthersInItsWindowGetsAWindowOfItsOwn)
{
    EXPECT_FALSE(OVTabDragOutMakesWindow(1)) << "the only tab dropped on the desktop stays";
    EXPECT_TRUE(OVTabDragOutMakesWindow(2));
}

TEST(TabDrag, ReleaseAwayFromThePressedCloseButtonClosesNothingAndTheWheelWithoutOverflowDoesNothing)
{
    CBar b;
    COVTabOptions options;
    options.adjust = 0;
    options.closeButton = 3;
    b.bar.SetOptions(options);
    b.bar.Refresh();
    const COVRect close = b.bar.CloseRectOfTab(1);
    ASSERT_FALSE(close.Empty());
    ASSERT_TRUE(b.bar.PressClose(close.x + 2, close.y + 2));
    EXPECT_EQ(b.bar.ReleaseClose(close.x + 40, close.y + 2), 0u) << "released on another tab";
    ASSERT_TRUE(b.bar.PressClose(close.x + 2, close.y + 2));
    EXPECT_EQ(b.bar.ReleaseClose(close.x + 3, close.y + 3), 2u) << "released on the same button";
    ASSERT_FALSE(b.bar.Overflow());
    EXPECT_FALSE(b.bar.ScrollByWheel(30, true));
    EXPECT_EQ(b.bar.ScrollX(), 0);
}

}  // namespace

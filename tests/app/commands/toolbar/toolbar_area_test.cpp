// The toolbar area without the toolkit: the rows and widths of the layout checked against a
// reference written from the rules (seeded arrangements and widths), the rules' cases as one
// table (rows, breaks on hidden bands, widths, overflow behind the chevron, bars, grip drags,
// row heights), the stored "cx" read safely; the factory's and the bands' cases as a table; the
// overflow menu; rebuilding keeping buttons; the user toolbars' menu items; a button's look.

#include "app/commands/command_registry.h"
#include "app/commands/command_table.h"
#include "app/commands/toolbar/rebar_button_look.h"
#include "app/commands/toolbar/toolbar_area.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_icons.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/settings/user_defaults.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A host that lends one bar (band 54) when asked to, and the bars of other bands it holds.
class CTestHost : public COVPlainToolbarAreaHost {
public:
    // The map is asked first, so an entry for band 54 there wins over `bar`. A null answer means
    // nobody lends that band a bar, and the rebar then leaves the band out of its rows.
    COVRebarViewPtr BarOfBand(OVToolbarBand band) override
    {
        if (const auto it = bars.find(band); it != bars.end())
            return it->second;
        // `bar` serves the tab band alone. Without this check each lendable band would be given
        // the same view.
        if (band != OVToolbarBandTabs || !bar)
            return nullptr;
        return bar;
    }
    // Shared with the layout: a case keeps this pointer and reads back the frame that the layout
    // wrote into the same view. It lives outside the store, so clearing the defaults does not
    // remove it.
    COVRebarViewPtr bar;
    // Adding or erasing an entry plays the part of a bar's owner showing or hiding it; the change
    // is seen at the next rebuild.
    std::map<OVToolbarBand, COVRebarViewPtr> bars;
};

// Gives each test a store, a host and a rebar of its own. The free functions (OVToolbarLayout,
// OVToolbarButtonHeight and the like) take no store argument, so the fixture points them at
// m_store for the time of one test. Tests store settings first, then call Rebuild to make the
// views and FitHeight to place them.
class ToolbarAreaTest : public ::testing::Test {
public:  // the cases' functions arrange and check through the fixture
    // The store gets its path through a lambda that reads m_home, and the rebar gets m_host; both
    // depend on members declared before them.
    ToolbarAreaTest() : m_store([this] { return (m_home.Root() / "defaults.json").string(); }), m_rebar(m_host)
    {
        // Must come before any Rebuild, which reads the toolbar settings through this pointer.
        OVToolbarUseDefaults(&m_store);
        // The registry is shared by the whole process while the fixture is constructed once per
        // test. The static's initialiser runs on the first construction only, so the commands are
        // not registered again for each test.
        static const bool registered = [] {
            OVRegisterEditorCommands(CCommandRegistry::Shared());
            return true;
        }();
        (void)registered;
    }
    // The body runs before the members are destroyed, so the toolbar functions let go of m_store
    // while it still exists.
    ~ToolbarAreaTest() override { OVToolbarUseDefaults(nullptr); }

    // ASSERT_TRUE leaves only this function, not the calling test; a refused value is recorded as
    // a failure with its text and the test goes on.
    void Store(const char* key, const std::string& json) { ASSERT_TRUE(m_store.SetJson(key, json)) << json; }
    // Only these bands shown.
    void Show(std::initializer_list<OVToolbarBand> bands)
    {
        // Writes a value for each of the ten bands, so one that is shown by default is switched
        // off when it is not listed. Bar bands (50 to 54) and user toolbars (100 and up) are not
        // touched: Show({0}) still lets a lent bar appear.
        for (OVToolbarBand b : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
            m_store.SetBool(OVToolbarBandKey(b), std::find(bands.begin(), bands.end(), b) != bands.end());
    }
    // Takes the buttons as the text of a JSON array. It replaces the whole "OVToolbarButtons"
    // object, so a second call drops the first call's band; a case that needs two bands customised
    // stores the object itself.
    void Buttons(OVToolbarBand band, const std::string& json)
    {
        Store("OVToolbarButtons", "{\"" + OVToolbarBandKey(band) + "\": " + json + "}");
    }
    // Gives the first view with this identifier, or null when the band is not shown or has no such
    // view. The pointer is borrowed from the rebar's shared pointer, so look it up again after a
    // rebuild.
    const COVRebarView* Find(OVToolbarBand band, const std::string& id)
    {
        const int64_t b = m_rebar.IndexOfBand(band);
        // A band that is not shown has a negative index, which the cast below would turn into a
        // huge one.
        if (b < 0)
            return nullptr;
        for (const COVRebarViewPtr& v : m_rebar.Bands()[size_t(b)])
            if (v->identifier == id)
                return v.get();
        return nullptr;
    }

    // The order of these four matters: the store's path comes from m_home and the rebar works with
    // m_host, so each is built after what it uses and destroyed before it.
    CAppTestHome m_home;
    OVUserDefaults m_store;
    CTestHost m_host;
    COVRebar m_rebar;
};

// Sets the three fields the menu tests compare and leaves the rest, such as the submenu and the
// separator flag, at their defaults.
COVMenuItem Item(const char* title, const char* action, int64_t tag)
{
    COVMenuItem item;
    item.title = title;
    item.action = action;
    item.tag = tag;
    return item;
}

// ---- a reference of the layout, written from the rules alone ----

struct CRefBand {
    // `natural` is the width that shows every view, `min` the least the band may get, and `cx` the
    // stored preferred width, where 0 means none and the natural width is used.
    double natural, min, cx;
};

// The frames (x, width) of the bands of one row of an area width wide.
std::vector<std::pair<double, double>> ReferenceRow(const std::vector<CRefBand>& row, double width)
{
    // Narrower areas are laid out as if they were 200 wide, so the bands may then reach past the
    // real edge.
    const double w = std::max(width, 200.0);
    std::vector<std::pair<double, double>> out;
    // The row keeps a margin of 4 on the left and, through the `w - 4` below, the same on the
    // right.
    double x = 4;
    for (size_t k = 0; k < row.size(); ++k) {
        double rest = 0;
        // What the bands further right need at the least: each one's minimum and a gap of 6.
        for (size_t j = k + 1; j < row.size(); ++j)
            rest += row[j].min + 6;
        // All that is left up to the right margin. The last band of a row takes this whatever its
        // `cx` says; alone in 800 it gets 800 - 4 - 4 = 792.
        double bw = w - 4 - x;
        // An earlier band gets its wanted width only as far as the later minimums allow. With 800
        // points, a wanted 700 and one later band of minimum 363, the room is 792 - 6 - 369 = 417,
        // so the band gets 417.
        if (k + 1 < row.size())
            bw = std::min(bw - 6 - rest, row[k].cx > 0 ? std::max(row[k].cx, row[k].min) : row[k].natural);
        // The minimum has the last word: when a row holds too many bands they run past the area's
        // edge and are not squeezed further.
        bw = std::max(bw, row[k].min);
        out.emplace_back(x, bw);
        x += bw + 6;
    }
    return out;
}

// Seeded arrangements of the shown bands (Main, Sort, CSV, Markdown with or without titles
// and locks) at seeded widths: every band's frame is the reference's, every row's height is
// h + 8, the rows' bottoms follow each other, and no shown view passes its band's right edge.
TEST_F(ToolbarAreaTest, LayoutMatchesTheReference)
{
    // The fixed seed repeats the same sequence of numbers on each run, so a failure can be
    // reproduced; the trace of the layout text below shows which arrangement it was.
    std::mt19937 random(20261229);
    const std::vector<OVToolbarBand> bands = {0, 1, 2, 3};
    for (int round = 0; round < 60; ++round) {
        std::vector<OVToolbarBand> order = bands;
        std::shuffle(order.begin(), order.end(), random);
        std::string layout = "[";
        for (OVToolbarBand b : order) {
            // About two thirds of the bands have no preferred width. The others get 0 to 899,
            // which takes in values below the minimum and values wider than the row.
            const double cx = (random() % 3 == 0) ? double(random() % 900) : 0;
            // The text starts as "[", so a length above 1 means that an entry is already there and
            // a comma is needed.
            layout += (layout.size() > 1 ? "," : "") + std::string("{\"band\":") + std::to_string(b) +
                      ",\"break\":" + (random() % 2 ? "true" : "false") + ",\"cx\":" + std::to_string(cx) + "}";
        }
        layout += "]";
        SCOPED_TRACE(layout);
        Store("OVToolbarLayout", layout);
        // 0 to 3 covers each mix of the two flags these tests use: 1 for band titles and 2 for
        // locked bands.
        m_store.SetInt("OVToolbarOptions", int64_t(random() % 4));
        m_store.SetInt("OVToolbarIconSize", (random() % 2) ? 16 : 24);
        // Only CSV and Markdown are switched at random. Main and Sort keep their default, which is
        // shown, so there is always at least one row to check.
        m_store.SetBool(OVToolbarBandKey(2), random() % 2);
        m_store.SetBool(OVToolbarBandKey(3), random() % 2);
        // Takes in everything stored above. The frames, rows and heights read below are valid only
        // after the FitHeight that follows it.
        m_rebar.Rebuild();
        // From 150 to 1649, so a few rounds fall under the least layout width of 200.
        const double width = double(150 + random() % 1500);
        const double height = m_rebar.FitHeight(width);
        // Follows the icon size stored for this round: 22 for icons of 16 and 30 for icons of 24.
        const double h = double(OVToolbarButtonHeight());
        const auto rows = m_rebar.RowIndexes();
        ASSERT_EQ(m_rebar.RowBottoms().size(), rows.size());
        EXPECT_DOUBLE_EQ(height, double(rows.size()) * (h + 8));
        for (size_t r = 0; r < rows.size(); ++r) {
            std::vector<CRefBand> ref;
            for (size_t b : rows[r]) {
                // The natural width is added up again from the views. A separator counts 9
                // although its line is 1 wide, because 4 points are kept free on both sides of it.
                double natural = m_rebar.GripWidth() + 2;
                for (const COVRebarViewPtr& v : m_rebar.Bands()[b])
                    natural += v->kind == OVRebarViewKind::Separator ? 9 : v->width;
                const auto& views = m_rebar.Bands()[b];
                // A title is always the band's first view. It is part of the minimum together with
                // the grip, the chevron's 16 points and 2 more: an unlocked band without a title
                // needs 6 + 16 + 2 = 24.
                const double title = views.front()->kind == OVRebarViewKind::Title ? views.front()->width : 0;
                ref.push_back({natural, title + m_rebar.GripWidth() + 16 + 2, m_rebar.EntryOf(b)->cx});
            }
            const auto frames = ReferenceRow(ref, width);
            for (size_t k = 0; k < rows[r].size(); ++k) {
                // rows[r] holds indexes into Bands() and Frames(), while the reference counts from
                // 0 within the row; hence the two different subscripts.
                const COVRect f = m_rebar.Frames()[rows[r][k]];
                EXPECT_DOUBLE_EQ(f.x, frames[k].first);
                EXPECT_DOUBLE_EQ(f.width, frames[k].second);
                EXPECT_DOUBLE_EQ(f.y, double(r) * (h + 8));
                EXPECT_DOUBLE_EQ(m_rebar.RowBottoms()[r], double(r + 1) * (h + 8));
                for (const COVRebarViewPtr& v : m_rebar.Bands()[rows[r][k]]) {
                    if (!v->hidden && v->kind != OVRebarViewKind::Title) {
                        EXPECT_LE(v->frame.Right(), f.Right() + 4) << v->identifier;
                    }
                }
                // This call wants the band's number and not its index, so the index goes through
                // BandKinds first.
                const std::vector<std::string> hidden = m_rebar.ChevronCommandsOfBand(m_rebar.BandKinds()[rows[r][k]]);
                if (!hidden.empty()) {
                    EXPECT_NE(hidden.front(), "|") << "the overflow never starts with a separator";
                }
            }
        }
    }
}

// The rules' cases, one row each.
struct CLayoutCase {
    const char* name;
    // Runs on an emptied store, before the rebuild. It is handed the fixture because the table's
    // lambdas capture nothing.
    std::function<void(ToolbarAreaTest&)> arrange;  // stores what the case needs
    double width;
    // Runs after the rebuild and the layout at `width`, so it can read frames and rows directly.
    std::function<void(ToolbarAreaTest&, COVRebar&)> check;
};

// Each row of the table is one arrangement with its expected result. Numbers are written out by
// hand here, which also guards the reference above: an error made in both the layout and the
// reference would still show up.
TEST_F(ToolbarAreaTest, LayoutCases)
{
    using Rows = std::vector<std::vector<OVToolbarBand>>;
    const CLayoutCase cases[] = {
        {"nothing stored: one row per shown band in the default order", [](ToolbarAreaTest&) {}, 800,
         [](ToolbarAreaTest&, COVRebar& r) { EXPECT_EQ(r.RowsOfBands(), (Rows{{0}, {1}})); }},
        {"a break on a hidden band makes the next shown band begin a row",
         [](ToolbarAreaTest& t) {
             // Band 2 (CSV) is hidden by default. Its break is handed on to band 1, which begins a
             // row although its own entry says false.
             t.Store("OVToolbarLayout", R"([{"band":0},{"band":2,"break":true},{"band":1,"break":false}])");
         },
         800, [](ToolbarAreaTest&, COVRebar& r) { EXPECT_EQ(r.RowsOfBands(), (Rows{{0}, {1}})); }},
        {"without breaks the bands share a row",
         [](ToolbarAreaTest& t) { t.Store("OVToolbarLayout", R"([{"band":0},{"band":1,"break":false}])"); }, 800,
         [](ToolbarAreaTest&, COVRebar& r) { EXPECT_EQ(r.RowsOfBands(), (Rows{{0, 1}})); }},
        {"one band alone in 800 is 792 wide", [](ToolbarAreaTest& t) { t.Show({0}); }, 800,
         [](ToolbarAreaTest&, COVRebar& r) {
             // Left margin 4, width 800 - 4 - 4, and a row height of 22 for the button plus 8.
             EXPECT_EQ(r.FrameOfBand(0), (COVRect{4, 0, 792, 30}));
         }},
        {"an area narrower than 200 is laid out as 200 wide", [](ToolbarAreaTest& t) { t.Show({0}); }, 50,
         [](ToolbarAreaTest&, COVRebar& r) { EXPECT_EQ(r.FrameOfBand(0).width, 192); }},
        {"two bands in a row: 300 and 800 - 4 - 4 - 300 - 6 = 486",
         [](ToolbarAreaTest& t) { t.Store("OVToolbarLayout", R"([{"band":0,"cx":300},{"band":1,"break":false}])"); },
         800,
         [](ToolbarAreaTest&, COVRebar& r) {
             EXPECT_EQ(r.FrameOfBand(0).width, 300);
             // The margin of 4, the 300 of the first band and the gap of 6. The second band then
             // fills 310 to 796.
             EXPECT_EQ(r.FrameOfBand(1).x, 310);
             EXPECT_EQ(r.FrameOfBand(1).width, 486);
         }},
        {"a preferred width below the minimum gives the minimum",
         [](ToolbarAreaTest& t) { t.Store("OVToolbarLayout", R"([{"band":0,"cx":3},{"band":1,"break":false}])"); },
         800, [](ToolbarAreaTest&, COVRebar& r) { EXPECT_EQ(r.FrameOfBand(0).width, r.MinWidthOf(0)); }},
        {"overflow: the buttons that fit, the rest hidden from the first that does not, 16 points kept",
         [](ToolbarAreaTest& t) { t.Show({0}); }, 300,
         [](ToolbarAreaTest&, COVRebar& r) {
             // In an area of 300 the band runs from 4 to 296, so the chevron sits at 280 and is 16
             // wide. Its y of 4 and height of 22 are those of the buttons.
             const COVRect band = r.FrameOfBand(0);
             const COVRebarViewPtr chevron = r.ChevronAt(0, false);
             ASSERT_TRUE(chevron);
             EXPECT_FALSE(chevron->hidden);
             EXPECT_EQ(chevron->title, "\u00BB");
             EXPECT_EQ(chevron->frame, (COVRect{band.Right() - 16, 4, 16, 22}));
             // Once a view is hidden, all later ones must be too, even a narrow one that would
             // still fit. Otherwise the overflow menu would not continue the band where the
             // visible buttons stop.
             bool hiding = false;
             for (const COVRebarViewPtr& v : r.Bands()[0]) {
                 if (v->hidden)
                     hiding = true;
                 EXPECT_EQ(v->hidden, hiding) << "nothing shown after the first hidden view";
                 if (!v->hidden) {
                     EXPECT_LE(v->frame.Right(), band.Right() - 16);
                 }
             }
             const std::vector<std::string> hidden = r.ChevronCommandsOfBand(0);
             ASSERT_FALSE(hidden.empty());
             EXPECT_NE(hidden.front(), "|");
             const std::optional<COVMenu> menu = r.ChevronMenuOfBand(0);
             ASSERT_TRUE(menu);
             EXPECT_FALSE(menu->items.front().separator);
         }},
        {"everything fits: no chevron is made", [](ToolbarAreaTest& t) { t.Buttons(0, R"(["ID_FILE_SAVE"])"); }, 800,
         [](ToolbarAreaTest&, COVRebar& r) {
             // Without overflow all three answers are empty: a null chevron, no menu and no
             // commands.
             EXPECT_FALSE(r.ChevronAt(0, false));
             EXPECT_FALSE(r.ChevronMenuOfBand(0));
             EXPECT_TRUE(r.ChevronCommandsOfBand(0).empty());
         }},
        {"a bar band: stretched to its frame, as high as it asks, the row grown, no chevron",
         [](ToolbarAreaTest& t) {
             // Show has no say over band 54; it appears because the host lends a bar for it.
             t.Show({0});
             auto bar = std::make_shared<COVRebarView>();
             bar->kind = OVRebarViewKind::Bar;
             // Far wider than the area, so the check that the bar ends with its band proves that
             // the frame and not the natural width decides.
             bar->naturalWidth = 5000;
             // More than the usual row of 30, so the row has to grow to 44.
             bar->barHeight = 44;
             t.m_host.bar = bar;
             t.Store("OVToolbarLayout", R"([{"band":0,"cx":300},{"band":54,"break":false}])");
         },
         800,
         [](ToolbarAreaTest& t, COVRebar& r) {
             const COVRect band = r.FrameOfBand(54);
             EXPECT_EQ(r.RowBottoms(), std::vector<double>{44});
             EXPECT_EQ(t.m_host.bar->frame.height, 44);
             EXPECT_EQ(t.m_host.bar->frame.Right(), band.Right());
             // The title takes 7 letters of 7 points plus 6, which is 55. With the grip, the bar's
             // least 100 and 2 more the minimum is 163.
             EXPECT_EQ(r.MinWidthOf(size_t(r.IndexOfBand(54))), 7 * 7 + 6 + 6 + 100 + 2) << "its title \"Windows\", the grip, 100, 2";
             EXPECT_FALSE(r.ChevronAt(size_t(r.IndexOfBand(54)), false));
             EXPECT_EQ(r.FrameOfBand(0).height, 44) << "the button band shares the grown row";
             // Buttons keep their height of 22 and are centred in the taller row, here 11 below
             // its top.
             EXPECT_EQ(r.Bands()[0][0]->frame.y, (44 - 22) / 2);
         }},
        {"a bar whose least width passes 100: its band is at least that wide after its other views, the band "
         "before it gives way, and the bar stays inside its band and the area",
         [](ToolbarAreaTest& t) {
             t.Show({0});
             auto bar = std::make_shared<COVRebarView>();
             bar->kind = OVRebarViewKind::Bar;
             bar->naturalWidth = 5000;
             // Above the 100 that a bar band reserves in any case, so this value takes its place
             // in the minimum: 55 + 6 + 300 + 2 = 363.
             bar->minimumWidth = 300;
             bar->barHeight = 44;
             t.m_host.bar = bar;
             t.Store("OVToolbarLayout", R"([{"band":0,"cx":700},{"band":54,"break":false}])");
         },
         800,
         [](ToolbarAreaTest& t, COVRebar& r) {
             const size_t index = size_t(r.IndexOfBand(54));
             EXPECT_EQ(r.MinWidthOf(index), 7 * 7 + 6 + 6 + 300 + 2) << "its title, the grip, 300, 2";
             const COVRect band = r.FrameOfBand(54);
             // The band ends up with more than its minimum. Main gets 417, so this band starts at
             // 427 and runs to 796: 369 points, as the room kept for later bands includes a gap of
             // 6 after each.
             EXPECT_GE(band.width, r.MinWidthOf(index));
             EXPECT_EQ(r.FrameOfBand(0).width, 800 - 4 - 4 - 6 - (r.MinWidthOf(index) + 6))
                 << "Main gives way to the bar's band's minimum, not its wanted 700";
             EXPECT_EQ(band.x, r.FrameOfBand(0).Right() + 6);
             EXPECT_GE(t.m_host.bar->frame.width, 300);
             EXPECT_EQ(t.m_host.bar->frame.Right(), band.Right());
             EXPECT_LE(band.Right(), 800 - 4);
         }},
        {"a bar whose least width is under 100 keeps the band's minimum of 100 for the bar",
         [](ToolbarAreaTest& t) {
             t.Show({0});
             auto bar = std::make_shared<COVRebarView>();
             bar->kind = OVRebarViewKind::Bar;
             bar->naturalWidth = 5000;
             // Below the floor of 100, so the floor stands and the minimum is 163, as for a bar
             // that names no least width.
             bar->minimumWidth = 40;
             bar->barHeight = 30;
             t.m_host.bar = bar;
             t.Store("OVToolbarLayout", R"([{"band":0,"cx":700},{"band":54,"break":false}])");
         },
         800,
         [](ToolbarAreaTest&, COVRebar& r) {
             EXPECT_EQ(r.MinWidthOf(size_t(r.IndexOfBand(54))), 7 * 7 + 6 + 6 + 100 + 2);
         }},
        {"icon size 16: rows 30 high, buttons 4 below the top, separators 8 down and 11 high",
         [](ToolbarAreaTest& t) { t.Show({0}); t.Buttons(0, R"(["ID_FILE_SAVE","|","ID_EDIT_CUT"])"); }, 800,
         [](ToolbarAreaTest&, COVRebar& r) {
             EXPECT_EQ(r.RowBottoms(), std::vector<double>{30});
             const auto& views = r.Bands()[0];
             ASSERT_EQ(views.size(), 3u);
             EXPECT_EQ(views[0]->frame, (COVRect{10, 4, 22, 22})) << "after the 6-point grip";
             // The first button ends at 10 + 22 = 32. Four points on, at 36, comes the line, 1
             // wide, and after four more the next button starts at 41.
             EXPECT_EQ(views[1]->frame, (COVRect{36, 10, 1, 11}));
             EXPECT_EQ(views[2]->frame.x, 41);
             // The grip stands 3 points inside the row at the top and at the bottom, 30 - 6 = 24
             // high.
             EXPECT_EQ(r.Grips()[0].frame, (COVRect{4, 3, 6, 24}));
         }},
        {"locked bands: no grips, the views start at the band's edge",
         [](ToolbarAreaTest& t) { t.Show({0}); t.m_store.SetInt("OVToolbarOptions", 2); }, 800,
         [](ToolbarAreaTest&, COVRebar& r) {
             // A locked band does not keep the grip's room free either: its first button moves
             // from 10 to 4.
             EXPECT_TRUE(r.Grips()[0].hidden);
             EXPECT_EQ(r.Bands()[0][0]->frame.x, 4);
         }},
    };
    for (const CLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops everything the previous case stored, the shown bands included, so the cases do not
        // depend on their order.
        m_store.RemovePersistentDomain();
        // The lent bar is not part of the store. Left in place, it would add band 54 to the cases
        // after it.
        m_host.bar.reset();
        c.arrange(*this);
        // The order is fixed: the case stores its settings, Rebuild reads them into views,
        // FitHeight gives the views their frames, and only then can the check look at them.
        m_rebar.Rebuild();
        m_rebar.FitHeight(c.width);
        c.check(*this, m_rebar);
    }
}

// Grip drags, one case each, from Main and Sort in rows of their own (or sharing one).
TEST_F(ToolbarAreaTest, GripDrags)
{
    using Rows = std::vector<std::vector<OVToolbarBand>>;
    struct CDragCase {
        const char* name;
        const char* layout;
        OVToolbarBand band;
        // The pointer keeps this distance during the drag, so the dragged band's left edge is
        // wanted at toX - grabDx.
        double grabDx;          // from the band's left edge
        double toX, toY;
        Rows rows;
        // Main is the previous band in the cases that narrow or widen, so its `cx` is where the
        // new width is to be found.
        double mainCx;          // Main's "cx" afterwards (-1: not checked)
    };
    // The swap limit is half of the previous band's minimum: 4 + 24 / 2 = 16. A pointer at 16
    // wants the band at 14, which is before the limit, and the two swap. A pointer at 18 wants it
    // at 16, which is not, so Main narrows instead: 16 - 6 - 4 = 6 is raised to its minimum of 24.
    // A pointer at 502 wants it at 500, which leaves Main 490.
    const CDragCase cases[] = {
        {"the only band of the first row upward: unchanged", "[]", 0, 2, 50, -10, {{0}, {1}}, -1},
        {"the only band of the last row downward: unchanged", "[]", 1, 2, 50, 500, {{0}, {1}}, -1},
        {"a band above the first row: a new first row", "[]", 1, 2, 50, -1, {{1}, {0}}, -1},
        {"a band into the row above, right of its middle", "[]", 1, 2, 700, 10, {{0, 1}}, -1},
        {"a band into the row above, left of its middle", "[]", 1, 2, 20, 10, {{1, 0}}, -1},
        {"past half the previous band's minimum: the two swap",
         R"([{"band":0,"cx":300},{"band":1,"break":false}])", 1, 2, 4 + 10 + 2, 10, {{1, 0}}, -1},
        {"less far: the previous band narrows, never below its minimum",
         R"([{"band":0,"cx":300},{"band":1,"break":false}])", 1, 2, 4 + 12 + 2, 10, {{0, 1}}, 24},
        {"farther right: the previous band widens to let the band start there",
         R"([{"band":0,"cx":300},{"band":1,"break":false}])", 1, 2, 502, 10, {{0, 1}}, 500 - 6 - 4},
        {"the first band past the second's edge: the two swap",
         R"([{"band":0,"cx":300},{"band":1,"break":false}])", 0, 2, 320, 10, {{1, 0}}, -1},
    };
    for (const CDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_store.RemovePersistentDomain();
        Store("OVToolbarLayout", c.layout);
        m_rebar.Rebuild();
        // The drag works on the frames, so the bands must be laid out before the grab point is
        // taken from one of them.
        m_rebar.FitHeight(800);
        const COVRect frame = m_rebar.FrameOfBand(c.band);
        // Presses inside the grip: 2 points from the band's left edge and 5 below its top.
        m_rebar.BeginDragOf(c.band, frame.x + c.grabDx, frame.y + 5);
        // Dragging() gives an index into the shown bands, not a band number, and -1 while nothing
        // is dragged.
        ASSERT_EQ(m_rebar.Dragging(), m_rebar.IndexOfBand(c.band));
        m_rebar.DragTo(c.toX, c.toY);
        // The rows have already changed here, while the drag is still going on; the store follows
        // only when it ends.
        EXPECT_EQ(m_rebar.RowsOfBands(), c.rows);
        if (c.mainCx >= 0) {
            EXPECT_DOUBLE_EQ(m_rebar.EntryOf(size_t(m_rebar.IndexOfBand(0)))->cx, c.mainCx);
        }
        // True for each case, also for those whose rows stay as they were: the value tells that a
        // drag was under way, not that something moved.
        EXPECT_TRUE(m_rebar.EndDrag());
        EXPECT_EQ(OVToolbarLayout(), m_rebar.Layout()) << "the drag's end stores the arrangement";
        EXPECT_EQ(m_rebar.Dragging(), -1);
    }
    // Locked bands refuse the drag: nothing changes.
    m_store.SetInt("OVToolbarOptions", 3);
    m_rebar.Rebuild();
    m_rebar.BeginDragOf(1, 10, 40);
    EXPECT_EQ(m_rebar.Dragging(), -1);
    m_rebar.DragTo(10, -1);
    EXPECT_FALSE(m_rebar.EndDrag());
}

// A stored "cx" that is not finite, negative or past 10,000 points counts as 0; the rest of the
// layout is read as the rules say.
TEST_F(ToolbarAreaTest, StoredLayoutReadSafely)
{
    // Covers each way to be refused: not a number, infinite, finite but huge, negative, and just
    // past the limit.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, -5.0,
                       10000.5})
        EXPECT_EQ(OVToolbarLayoutWidth(bad), 0) << bad;
    // The limit itself still counts, and fractions of a point are kept.
    EXPECT_EQ(OVToolbarLayoutWidth(10000), 10000);
    EXPECT_EQ(OVToolbarLayoutWidth(120.5), 120.5);
    // Three of the eight elements count: the first for band 1, the one for band 0 and the one for
    // band 54. The number 7 is no entry, "0" and 2.5 are not whole numbers, and 99 is no known
    // band. The second entry for band 1 loses to the first, so its 50 is not used.
    const COVToolbarLayout layout = OVToolbarLayoutOf(
        R"([7, {"band":1,"cx":1e300}, {"band":"0"}, {"band":1,"cx":50}, {"band":99}, {"band":0,"break":1,"cx":-3},)"
        R"( {"band":2.5}, {"band":54,"cx":-1e-9}])");
    // The list is always complete: each known band is there once, whatever the text left out or
    // repeated.
    ASSERT_EQ(layout.size(), OVToolbarFreshLayoutBands().size());
    EXPECT_EQ(layout[0], (COVToolbarLayoutEntry{1, false, 0})) << "1e300 reads as the natural width";
    // "break":1 is taken as true, while the negative width becomes 0.
    EXPECT_EQ(layout[1], (COVToolbarLayoutEntry{0, true, 0}));
    // A band that the text does not name is added with a break, so it begins a row of its own.
    EXPECT_EQ(layout[3], (COVToolbarLayoutEntry{50, true, 0})) << "then the missing bands in the known order";
    EXPECT_EQ(layout[2].band, 54u);
    // Text that does not parse (NaN is no JSON) reads as the default arrangement.
    EXPECT_EQ(OVToolbarLayoutOf(R"([{"band":1,"cx":NaN}])").front(), (COVToolbarLayoutEntry{0, true, 0}));
    // Storing 1e300 by hand and rebuilding gives a band of its natural width.
    Store("OVToolbarLayout", R"([{"band":0,"cx":1e300},{"band":1,"break":false}])");
    m_rebar.Rebuild();
    // Wide enough that the area does not cut the first band short; only then can its width equal
    // the natural one.
    m_rebar.FitHeight(20000);
    EXPECT_EQ(m_rebar.FrameOfBand(0).width, m_rebar.NaturalWidthOf(0));
    EXPECT_EQ(OVToolbarLayoutOf(OVToolbarLayoutJson(m_rebar.Layout())), m_rebar.Layout()) << "written and read back";
}

// The factory's and the bands' cases, one row each.
TEST_F(ToolbarAreaTest, BandContentsCases)
{
    // Like the layout cases, but the check gets the fixture alone, since several checks look views
    // up with Find, and some change the store and rebuild.
    struct CCase {
        const char* name;
        std::function<void(ToolbarAreaTest&)> arrange;
        std::function<void(ToolbarAreaTest&)> check;
    };
    const CCase cases[] = {
        {"separators: none first, none twice, none last",
         [](ToolbarAreaTest& t) { t.Buttons(0, R"(["|","ID_FILE_SAVE","|","|","ID_EDIT_CUT","|"])"); },
         [](ToolbarAreaTest& t) {
             // The doubled separator in the middle shrinks to one, and those at the two ends go.
             EXPECT_EQ(t.m_rebar.CommandsOfBand(0), (std::vector<std::string>{"ID_FILE_SAVE", "|", "ID_EDIT_CUT"}));
         }},
        {"empty bands are left out but Favorites, Macros and Snippets",
         [](ToolbarAreaTest& t) {
             t.Show({4, 5, 7, 8, 9});
             t.Store("OVUserToolbars", R"([{"band":100,"title":"Empty"}])");
         },
         [](ToolbarAreaTest& t) {
             // Bands 5 and 8 and the user toolbar 100 have nothing to show and are missing. The
             // order is that of the arrangement, which puts 9 before 7.
             EXPECT_EQ(t.m_rebar.BandKinds(), (std::vector<OVToolbarBand>{4, 9, 7}));
             for (size_t b = 0; b < 3; ++b)
                 EXPECT_EQ(t.m_rebar.Bands()[b].size(), 1u) << "only the title";
         }},
        {"\"ID_FILE_OPEN\": h + 12 wide, its image with the arrow, its drop-down menu",
         [](ToolbarAreaTest& t) { t.Buttons(0, R"(["ID_FILE_OPEN","ID_SV_SEP_POPUP","ID_FILE_SAVE"])"); },
         [](ToolbarAreaTest& t) {
             const COVRebarView* open = t.Find(0, "ID_FILE_OPEN");
             ASSERT_TRUE(open);
             // The extra 12 points hold the drop-down arrow, so the button is 34 wide where a
             // plain one is 22.
             EXPECT_EQ(open->width, 22 + 12);
             EXPECT_TRUE(open->arrow);
             EXPECT_EQ(open->dropDownMenu, "IDR_FILE_OPEN_POPUP");
             const COVRebarView* sep = t.Find(0, "ID_SV_SEP_POPUP");
             ASSERT_TRUE(sep);
             EXPECT_EQ(sep->width, 34) << "pop-up kind 1 is widened too";
             EXPECT_EQ(sep->popUp, 1);
             EXPECT_EQ(sep->dropDownMenu, "") << "but has no drop-down menu";
             EXPECT_EQ(t.Find(0, "ID_FILE_SAVE")->width, 22);
         }},
        {"icon size 24: buttons 30 high, grips 38, separators 15; 20 reads as 16",
         [](ToolbarAreaTest& t) { t.m_store.SetInt("OVToolbarIconSize", 24); t.Buttons(0, R"(["ID_FILE_SAVE","|","ID_EDIT_CUT"])"); },
         [](ToolbarAreaTest& t) {
             const auto& views = t.m_rebar.Bands()[0];
             EXPECT_EQ(views[0]->height, 30);
             EXPECT_EQ(views[1]->height, 15);
             // The grip is 6 lower than its row: 32 here, as it is 24 in a row of 30.
             EXPECT_EQ(t.m_rebar.Grips()[0].frame.height, 38 - 6) << "in a row of 30 + 8";
             EXPECT_EQ(t.m_rebar.RowBottoms().front(), 38);
             t.m_store.SetInt("OVToolbarIconSize", 20);
             // Read without a rebuild: the height comes from the stored icon size at each call,
             // and a size other than 24, such as 20 here, gives 22.
             EXPECT_EQ(OVToolbarButtonHeight(), 22);
         }},
        {"user toolbar titles: a given title labels the band, empty ones count from 3",
         [](ToolbarAreaTest& t) {
             t.Store("OVUserToolbars", R"([{"band":100,"title":""},{"band":101,"title":""},{"band":102,"title":"Mine"}])");
             t.Store("OVToolbarButtons", R"({"OVToolbarUser100":["ID_FILE_SAVE"],"OVToolbarUser102":["ID_FILE_SAVE"]})");
         },
         [](ToolbarAreaTest& t) {
             // The number is the toolbar's place in the stored list plus 3, whatever its band
             // number: band 100 is first and gets 3, band 101 second and gets 4.
             EXPECT_EQ(OVToolbarBandDisplayTitle(100), "Untitled (Toolbar 3)");
             EXPECT_EQ(OVToolbarBandDisplayTitle(101), "Untitled (Toolbar 4)");
             EXPECT_EQ(OVToolbarBandDisplayTitle(0), "Untitled (Toolbar 1)");
             EXPECT_EQ(OVToolbarBandDisplayTitle(1), "Sort");
             // Empty because the Markdown band is not shown in this case.
             EXPECT_EQ(t.m_rebar.MarkdownTitleText(), "");
             const COVRebarView* mine = t.Find(102, "OVBandTitle");
             ASSERT_TRUE(mine);
             EXPECT_EQ(mine->title, "Mine");
             // The same rule as for other titles: 7 points a letter plus 6, here 34.
             EXPECT_EQ(mine->width, 4 * 7 + 6);
             EXPECT_FALSE(t.Find(100, "OVBandTitle")) << "only a title the user gave";
             EXPECT_TRUE(t.Find(1, "OVBandTitle")) << "the Sort band's default title";
             EXPECT_FALSE(t.Find(0, "OVBandTitle"));
             // The value has the flag for band titles (1) cleared. The views made before still
             // hold their titles, so a rebuild is needed before looking again.
             t.m_store.SetInt("OVToolbarOptions", 16);
             t.m_rebar.Rebuild();
             EXPECT_FALSE(t.Find(102, "OVBandTitle")) << "band titles off";
             EXPECT_FALSE(t.Find(1, "OVBandTitle"));
         }},
        {"\"ID_SV_MODE\" carries no command: its tool tip shows no key",
         [](ToolbarAreaTest& t) { t.Show({2}); },
         [](ToolbarAreaTest& t) {
             // The view is found by its identifier although its command is empty; the two fields
             // are separate, and only the command would add a key to the tool tip.
             const COVRebarView* mode = t.Find(2, "ID_SV_MODE");
             ASSERT_TRUE(mode);
             EXPECT_EQ(mode->commandID, "");
             EXPECT_EQ(mode->toolTip, mode->baseToolTip);
             EXPECT_EQ(mode->tag, 1);
             EXPECT_EQ(mode->action, "setCsvMode:");
             EXPECT_EQ(t.m_rebar.CommandsOfBand(2).front(), "ID_MODE_NORMAL");
             EXPECT_EQ(t.m_rebar.CommandsOfBand(2)[1], "|");
         }},
        {"a mode whose toolbar title is used shows it; the tool tip names the mode",
         [](ToolbarAreaTest& t) {
             t.Show({2});
             // g_SVArray is global and not part of the store, so clearing the defaults does not
             // undo this; the check switches the flag back at its end for the cases that follow.
             g_SVArray.front().m_bEnableTitle = true;
             std::u16string_view title = u"Commas";
             std::copy(title.begin(), title.end(), g_SVArray.front().m_szToolbarTitle);
         },
         [](ToolbarAreaTest& t) {
             const COVRebarView* mode = t.Find(2, "ID_SV_MODE");
             ASSERT_TRUE(mode);
             EXPECT_EQ(mode->title, "Commas");
             EXPECT_NE(mode->baseToolTip, "Commas");
             // Position 7 draws the image and the title side by side; the button look test below
             // works out its places.
             EXPECT_EQ(mode->imagePosition, 7);
             g_SVArray.front().m_bEnableTitle = false;
         }},
        {"\"ID_FILE_SAVE\" followed by a TAB and a built-in icon shows that icon",
         [](ToolbarAreaTest& t) { t.Buttons(0, "[\"ID_FILE_SAVE\\t:5\",\"ID_EDIT_CUT\\tno-such-file.png:0\"]"); },
         [](ToolbarAreaTest& t) {
             // A reference is a file name, a colon and an index; with no file name the index means
             // a built-in icon.
             EXPECT_EQ(t.Find(0, "ID_FILE_SAVE")->image, 5);
             EXPECT_EQ(t.Find(0, "ID_EDIT_CUT")->image, 10) << "a reference that gives nothing changes nothing";
             // Built-in indexes run on over two ranges of icon numbers: 0 to 197 stand for
             // themselves and 198 to 217 for 1000 to 1019. So 198 gives 1000, and 218 is past the
             // end.
             EXPECT_EQ(OVToolbarBuiltInIconOfReference(":198"), 1000);
             EXPECT_EQ(OVToolbarBuiltInIconOfReference(":218"), -1);
             EXPECT_EQ(OVToolbarBuiltInIconOfReference("a.png:1"), -1);
         }},
        {"a registry command: its tool tip, its image or the default one; an unknown command gives nothing",
         [](ToolbarAreaTest& t) { t.Buttons(0, R"(["ID_NO_SUCH_COMMAND","ID_FILE_SAVE_ALL"])"); },
         [](ToolbarAreaTest& t) {
             const COVRebarView* all = t.Find(0, "ID_FILE_SAVE_ALL");
             ASSERT_TRUE(all);
             EXPECT_FALSE(all->action.empty());
             EXPECT_TRUE(all->HasImage());
             // The unknown command leaves no view and no gap; the one after it is then the band's
             // first.
             EXPECT_EQ(t.m_rebar.CommandsOfBand(0), std::vector<std::string>{"ID_FILE_SAVE_ALL"});
         }},
        {"the Markdown band: its title label and the style pop-up of 13 items",
         [](ToolbarAreaTest& t) { t.Show({3}); },
         [](ToolbarAreaTest& t) {
             EXPECT_EQ(t.m_rebar.MarkdownTitleText(), "Markdown");
             const COVRebarView* combo = t.Find(3, "ID_MARKDOWN_STYLE");
             ASSERT_TRUE(combo);
             EXPECT_EQ(combo->items.size(), 13u);
             EXPECT_EQ(combo->width, 130);
             EXPECT_EQ(combo->items.back().tag, 23273);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_store.RemovePersistentDomain();
        c.arrange(*this);
        m_rebar.Rebuild();
        m_rebar.FitHeight(3000);
        c.check(*this);
    }
}

// A registry command whose toolbar image has no icon becomes a text button.
TEST_F(ToolbarAreaTest, CommandWithoutImageIsTextButton)
{
    // Every icon of the grid (0 … 197, 1000 … 1019) has a name; 210 lies between the markers'
    // and the AI band's icons and has none.
    COVRebarViewPtr button = m_rebar.ButtonOf("ID_FILE_SAVE_ALL", 210, "selectAll:", 0, 0, {}, "Select All");
    // The view is made directly by ButtonOf, with no band, store or layout taking part.
    EXPECT_FALSE(button->HasImage()) << "number 210 has no icon";
    EXPECT_EQ(button->commandID, "ID_FILE_SAVE_ALL");
    // Through a band: the toolbar-image map's commands without an icon name.
    for (const auto& [command, image] : OVDialogTemplate::ToolbarImages()) {
        // Skips the commands that have a toolbar entry of their own, those whose image has a name,
        // and those without an image number; what is left has a number that leads to no icon.
        if (OVToolbarCommandEntry(command) || OVToolbarIconName(OVToolbarImageOfCommand(command)) ||
            OVToolbarImageOfCommand(command) < 0)
            continue;
        // Only a command that the registry knows, and that has an action, can become a button.
        const std::optional<COVMenuItem> item = CCommandRegistry::Shared().CommandMenuItem(command);
        if (!item || item->action.empty())
            continue;
        SCOPED_TRACE(command);
        Buttons(0, "[\"" + command + "\"]");
        // The width is set when the button is made, so no FitHeight is needed before it is
        // checked.
        m_rebar.Rebuild();
        const COVRebarView* text = Find(0, command);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->imagePosition, 0);
        EXPECT_FALSE(text->title.empty());
        // Seven points for each byte of the title, rounded up, plus 6, and never narrower than a
        // plain button: a title of two letters would come to 20 and gets 22.
        EXPECT_EQ(text->width, std::max(std::ceil(7.0 * double(text->title.size())) + 6, 22.0));
        // One command of this kind is enough; the loop only serves to find it.
        break;
    }
}

// The overflow menu: items in the hidden order, each running its button's command with its tag,
// a drop-down button's named menu under it led by the button's own command.
TEST_F(ToolbarAreaTest, ChevronMenu)
{
    // 10 + 34 + 6 × 22 = 176 fits before the chevron at 180; the separator does not.
    Buttons(0, R"(["ID_FILE_OPEN","ID_FILE_SAVE","ID_FILE_SAVE","ID_FILE_SAVE","ID_FILE_SAVE","ID_FILE_SAVE",)"
               R"("ID_FILE_SAVE","|","ID_EDIT_UNDO","ID_EDIT_CUT"])");
    Show({0});
    m_rebar.Rebuild();
    // In 200 points the band ends at 196, which puts the chevron at 180.
    m_rebar.FitHeight(200);
    EXPECT_EQ(m_rebar.ChevronCommandsOfBand(0), (std::vector<std::string>{"ID_EDIT_UNDO", "ID_EDIT_CUT"}))
        << "the separator before them is dropped";
    COVMenu undoMenu;
    undoMenu.items.push_back(Item("Undo list", "undoRecent:", 0));
    // The caller supplies the named menus. Only the undo list is known here, and any other name
    // gives nothing.
    const std::optional<COVMenu> menu = m_rebar.ChevronMenuOfBand(0, [&](const std::string& name) {
        return name == "IDR_UNDO_POPUP" ? std::optional<COVMenu>(undoMenu) : std::nullopt;
    });
    ASSERT_TRUE(menu);
    // Stops the test before the two items are indexed below.
    ASSERT_EQ(menu->items.size(), 2u);
    const COVMenuItem& undo = menu->items[0];
    EXPECT_TRUE(undo.action.empty()) << "it carries the submenu";
    ASSERT_TRUE(undo.submenu);
    // The button's own command, a separator, then the single item of the undo list. The command
    // leads because a menu item that opens a submenu cannot run one itself.
    ASSERT_EQ(undo.submenu->items.size(), 3u);
    EXPECT_EQ(undo.submenu->items[0].action, "undo:");
    EXPECT_EQ(undo.submenu->items[0].identifier, "ID_EDIT_UNDO");
    EXPECT_TRUE(undo.submenu->items[1].separator);
    // Cut has no drop-down menu, so its item carries the action directly.
    EXPECT_EQ(menu->items[1].action, "cut:");
    EXPECT_EQ(menu->items[1].identifier, "ID_EDIT_CUT");
    EXPECT_FALSE(menu->items[1].title.empty());
    EXPECT_FALSE(m_rebar.ChevronMenuOfBand(1)) << "a band not shown";
}

// Rebuilding keeping the buttons reuses the Main and Sort views and their chevrons; a whole
// rebuild makes new ones.
TEST_F(ToolbarAreaTest, RebuildKeepingButtons)
{
    m_rebar.Rebuild();
    // Narrow enough for Main to overflow, so there is a chevron to compare.
    m_rebar.FitHeight(300);
    // Holding the shared pointer keeps the old view alive. A new view therefore cannot get the
    // same address, and the comparison after the whole rebuild is reliable.
    const COVRebarViewPtr first = m_rebar.Bands()[0].front();
    const COVRebarViewPtr chevron = m_rebar.ChevronAt(0, false);
    ASSERT_TRUE(chevron);
    // Keeping applies to the views of the command bands and to their chevrons; both must be the
    // very same objects afterwards.
    m_rebar.RebuildKeeping(true);
    EXPECT_EQ(m_rebar.Bands()[0].front(), first);
    EXPECT_EQ(m_rebar.ChevronAt(0, false), chevron);
    m_rebar.Rebuild();
    EXPECT_NE(m_rebar.Bands()[0].front(), first);
}

// The bars lent to bands 50 … 54 come and go with their owners over rebuilds that keep the
// command bands' buttons; each bar band has one view, the bar, after its title (Filter, Find
// and Windows have one, the markers and cell bars none), and sits in the arrangement's order.
TEST_F(ToolbarAreaTest, LentBarsComeAndGoKeepingTheButtons)
{
    m_store.SetInt("OVToolbarOptions", 1);  // band titles
    const auto barOf = [](double width, double height) {
        auto bar = std::make_shared<COVRebarView>();
        bar->kind = OVRebarViewKind::Bar;
        bar->naturalWidth = width;
        bar->barHeight = height;
        return bar;
    };
    for (OVToolbarBand band : {50, 51, 52, 53, 54})
        m_host.bars[band] = barOf(300 + double(band), 29);
    m_rebar.Rebuild();
    m_rebar.FitHeight(800);
    EXPECT_EQ(m_rebar.RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}, {50}, {51}, {52}, {53}, {54}}))
        << "the fresh order: Main, Sort, Markers, Filter, Find, Cell, Tabs";
    // An empty title stands for a band that shows none and so has the bar as its single view.
    const std::vector<std::pair<OVToolbarBand, std::string>> titles = {
        {50, ""}, {51, "Filter"}, {52, "Find"}, {53, ""}, {54, "Windows"}};
    for (const auto& [band, title] : titles) {
        SCOPED_TRACE(band);
        const auto& views = m_rebar.Bands()[size_t(m_rebar.IndexOfBand(band))];
        ASSERT_EQ(views.size(), title.empty() ? 1u : 2u);
        // The very object the host lent, not a copy, which is why its frame can be read through
        // the host below.
        EXPECT_EQ(views.back(), m_host.bars[band]);
        if (!title.empty()) {
            EXPECT_EQ(views.front()->title, title);
        }
        EXPECT_EQ(m_rebar.CommandsOfBand(band), std::vector<std::string>{}) << "a bar band lists no commands";
        EXPECT_EQ(m_host.bars[band]->frame.height, 29) << "as high as it asks";
        // A bar of 29 is lower than the row of 30 and does not shrink it; rows only grow.
        EXPECT_EQ(m_rebar.FrameOfBand(band).height, 30) << "in a row of h + 8";
    }
    const COVRebarViewPtr save = m_rebar.Bands()[0].front();
    // The find bar goes off and the tab bar no longer wants its band.
    m_host.bars.erase(52);
    // The host is asked again at the rebuild, even one that keeps the buttons, so a bar that is
    // gone takes its band and row with it.
    m_host.bars.erase(54);
    m_rebar.RebuildKeeping(true);
    m_rebar.FitHeight(800);
    EXPECT_EQ(m_rebar.RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}, {50}, {51}, {53}}));
    EXPECT_EQ(m_rebar.Bands()[0].front(), save) << "the Main band's buttons kept";
    // It comes on again, taller (its replace row): its row grows.
    m_host.bars[52] = barOf(400, 52);
    m_rebar.RebuildKeeping(true);
    // Five rows of 30 for Main, Sort, Markers, Filter and Cell, and one of 52 for the Find bar:
    // 202.
    EXPECT_EQ(m_rebar.FitHeight(800), 30 * 5 + 52);
    EXPECT_EQ(m_rebar.FrameOfBand(52).height, 52);
    EXPECT_EQ(m_rebar.Bands()[0].front(), save);
}

// The user toolbars' items of a Toolbars menu follow the Sort item; old ones go; a menu without
// a Sort item only loses the old ones.
TEST_F(ToolbarAreaTest, UserToolbarItems)
{
    // Band 104 is not in this list, so the item "Old" below counts as a leftover.
    Store("OVUserToolbars", R"([{"band":100,"title":"Mine"},{"band":105,"title":""}])");
    COVMenu toolbars;
    toolbars.items = {Item("Toolbar", "toggleToolbarBand:", 0),
                      Item("Sort", "toggleToolbarBand:", 1),
                      Item("Old", "toggleToolbarBand:", 104),
                      Item("CSV", "toggleToolbarBand:", 2)};
    COVMenu view;
    view.items.push_back(Item("Toolbars", "", 0));
    // The submenu is a copy of `toolbars`, so the result has to be read through `view`.
    view.items.back().submenu = std::make_shared<COVMenu>(toolbars);
    // Works on a menu that holds the toolbars as a submenu, as here, as well as on one that holds
    // the items itself, as `noSort` below.
    OVUpdateUserToolbarItems(view);
    std::vector<std::string> titles;
    for (const COVMenuItem& item : view.items[0].submenu->items)
        titles.push_back(item.title + ":" + std::to_string(item.tag));
    // Band 105 is second in the stored list, hence Toolbar 4. The new items stand between Sort and
    // CSV in the order of that list.
    EXPECT_EQ(titles, (std::vector<std::string>{"Toolbar:0", "Sort:1", "Mine:100", "Untitled (Toolbar 4):105", "CSV:2"}));
    COVMenu noSort;
    noSort.items = {Item("Old", "toggleToolbarBand:", 100)};
    OVUpdateUserToolbarItems(noSort);
    EXPECT_TRUE(noSort.items.empty());
}

// Which list changes rebuild the areas.
TEST_F(ToolbarAreaTest, ListChangesThatRebuild)
{
    // The argument is the number of the band that shows the list. A change matters if that band is
    // shown or if one of its commands sits on another toolbar.
    EXPECT_FALSE(OVToolbarListChangeRebuilds(4)) << "favourites with their band hidden";
    EXPECT_FALSE(OVToolbarListChangeRebuilds(9));
    // A list command is written as its name, a colon and the entry it stands for, here a macro's
    // path.
    Buttons(0, R"(["ID_MACRO1:/m.js"])");
    EXPECT_TRUE(OVToolbarsHaveListCommand());
    EXPECT_TRUE(OVToolbarListChangeRebuilds(9)) << "a macro command on the Main band";
    EXPECT_FALSE(OVToolbarListChangeRebuilds(4));
    // Bands 4 and 6 are hidden and Main holds none of their commands, so the macro on it makes no
    // difference to them.
    EXPECT_FALSE(OVToolbarListChangeRebuilds(6));
    Show({4});
    EXPECT_TRUE(OVToolbarListChangeRebuilds(4));
    // The count goes on over the whole process, so only the difference is compared.
    const uint64_t before = OVToolbarsRebuiltCount();
    OVToolbarListChanged(6);
    EXPECT_EQ(OVToolbarsRebuiltCount(), before);
    OVToolbarListChanged(4);
    EXPECT_EQ(OVToolbarsRebuiltCount(), before + 1);
}

// A button's look in each state, as a table.
TEST(RebarButtonLookTest, States)
{
    struct CCase {
        const char* name;
        COVRebarButtonState state;
        bool background;
        double alpha;
        OVRebarColour tint;
        double opacity;
    };
    // The flags come in the order enabled, on, pressed, hovered. The button is 22 square with an
    // image of 16, and a template image unless the last argument says otherwise.
    auto s = [](bool enabled, bool on, bool highlighted, bool hover, bool templ = true) {
        COVRebarButtonState st;
        st.width = 22;
        st.height = 22;
        st.enabled = enabled;
        st.on = on;
        st.highlighted = highlighted;
        st.hover = hover;
        st.imageWidth = st.imageHeight = 16;
        st.templateImage = templ;
        return st;
    };
    const CCase cases[] = {
        {"disabled draws nothing behind, even on and hovered", s(false, true, false, true), false, 0,
         OVRebarColour::TertiaryLabel, 1},
        {"disabled, not a template image: 0.35", s(false, false, false, false, false), false, 0,
         OVRebarColour::TertiaryLabel, 0.35},
        {"on", s(true, true, false, false), true, 0.18, OVRebarColour::Accent, 1},
        {"on, hovered", s(true, true, false, true), true, 0.24, OVRebarColour::Accent, 1},
        {"on, hovered and pressed: 0.30", s(true, true, true, true), true, 0.30, OVRebarColour::Accent, 1},
        {"off, pressed", s(true, false, true, false), true, 0.14, OVRebarColour::Label, 1},
        {"off, hovered", s(true, false, false, true), true, 0.07, OVRebarColour::Label, 1},
        {"off", s(true, false, false, false), false, 0, OVRebarColour::Label, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const COVRebarButtonLook look = OVRebarButtonLookOf(c.state);
        EXPECT_EQ(look.background, c.background);
        // The alpha may be the result of a sum or product, so it is compared with a tiny tolerance
        // and not for equality.
        EXPECT_NEAR(look.alpha, c.alpha, 1e-12);
        EXPECT_EQ(look.tint, c.tint);
        EXPECT_EQ(look.opacity, c.opacity);
        // (22 - 16) / 2 = 3 on each side; the image stays in place in every state.
        EXPECT_EQ(look.imageRect, (COVRect{3, 3, 16, 16}));
        // Shape, radius and fill are checked only when a background is drawn. The shape is the
        // button less 1 point all round, 22 - 2 = 20.
        if (look.background) {
            EXPECT_EQ(look.shape, (COVRect{1, 1, 20, 20}));
            EXPECT_EQ(look.radius, 5.5);
            EXPECT_EQ(look.fill, c.state.on ? OVRebarColour::Accent : OVRebarColour::Label);
        }
    }
    // High contrast doubles the alpha and strokes the shape.
    COVRebarButtonState contrast = s(true, true, true, false);
    contrast.highContrast = true;
    const COVRebarButtonLook strong = OVRebarButtonLookOf(contrast);
    // On and pressed has 0.30 in the table above, twice that here.
    EXPECT_NEAR(strong.alpha, 0.60, 1e-12);
    EXPECT_TRUE(strong.stroke);
    EXPECT_EQ(strong.strokeShape, (COVRect{1.5, 1.5, 19, 19}));
    // Image positions: 1 never draws the title, 0 never the image; 7 both, 3 points apart.
    COVRebarButtonState titled = s(true, false, false, false);
    titled.width = 60;
    // Not a whole number on purpose: the look rounds it up to 21 before centring.
    titled.textWidth = 20.2;
    titled.textHeight = 14;
    titled.imagePosition = 1;
    EXPECT_FALSE(OVRebarButtonLookOf(titled).text);
    titled.imagePosition = 0;
    COVRebarButtonLook textOnly = OVRebarButtonLookOf(titled);
    EXPECT_FALSE(textOnly.image);
    // 30 is the middle of the 60 points. 30 - 10.5 = 19.5, which rounds to 20.
    EXPECT_EQ(textOnly.textX, std::round(30 - 21 / 2.0));
    titled.imagePosition = 7;
    COVRebarButtonLook both = OVRebarButtonLookOf(titled);
    // Image, gap and text are centred as one block of 16 + 3 + 21 = 40, so it starts at 30 - 20 =
    // 10 and the text at 29.
    EXPECT_EQ(both.imageRect.x, std::round(30 - (16 + 3 + 21) / 2.0));
    EXPECT_EQ(both.textX, both.imageRect.x + 16 + 3);
    titled.enabled = false;
    EXPECT_EQ(OVRebarButtonLookOf(titled).textColour, OVRebarColour::TertiaryLabel);
    // The drop-down part, the drag threshold and the mixed toggle.
    EXPECT_TRUE(OVRebarPressOpensDropDown(34 - 14, 34, true, true));
    // At 18 the press still belongs to the button itself; at 20 it opens the menu. The limit lies
    // between the last 14 and the last 16 points.
    EXPECT_FALSE(OVRebarPressOpensDropDown(34 - 16, 34, true, true));
    EXPECT_FALSE(OVRebarPressOpensDropDown(34 - 14, 34, true, false)) << "disabled";
    EXPECT_FALSE(OVRebarPressOpensDropDown(34 - 14, 34, false, true)) << "no drop-down";
    EXPECT_FALSE(OVRebarPressStartsDrag(3.9, 0));
    EXPECT_TRUE(OVRebarPressStartsDrag(4, 0));
    // Neither direction reaches 4 alone, but together they do: the straight distance is about
    // 4.24.
    EXPECT_TRUE(OVRebarPressStartsDrag(3, 3));
    EXPECT_EQ(OVRebarToggledState(2), 1) << "a mixed toggle becomes on";
    EXPECT_EQ(OVRebarToggledState(1), 0);
    EXPECT_EQ(OVRebarToggledState(0), 1);
}

// A grip's dots: one column at floor(x + width / 2) - 0.5, from 2 below the top every 3 points
// while a dot ends at least 1 above the bottom; bounds that are not finite give none.
TEST(RebarButtonLookTest, GripDots)
{
    // With a height of 19 the dot at 17 ends at 18, just 1 above the bottom, and is kept; with 18
    // it would touch the bottom and is left out. For the bounds at x 10 and 5 wide the column is
    // floor(12.5) - 0.5 = 11.5. A height of 3 has no room for even the first dot.
    struct CCase {
        COVRect bounds;
        double x;
        std::vector<double> ys;
    } const cases[] = {
        {{0, 0, 6, 20}, 2.5, {2, 5, 8, 11, 14, 17}},
        {{0, 0, 7, 19}, 2.5, {2, 5, 8, 11, 14, 17}},
        {{0, 0, 7, 18}, 2.5, {2, 5, 8, 11, 14}},
        {{10, 4, 5, 10}, 11.5, {6, 9, 12}},
        {{0, 0, 6, 3}, 2.5, {}},
        {{0, 0, 6, -5}, 2.5, {}},
    };
    for (const CCase& c : cases) {
        std::vector<double> ys;
        for (const COVRect& dot : OVToolbarGripDots(c.bounds)) {
            EXPECT_EQ(dot.x, c.x);
            EXPECT_EQ(dot.width, 1);
            EXPECT_EQ(dot.height, 1);
            ys.push_back(dot.y);
        }
        EXPECT_EQ(ys, c.ys) << c.bounds.x << "," << c.bounds.y << " " << c.bounds.width << "x" << c.bounds.height;
    }
    // With an endless height the dots, one every 3 points, would never come to an end.
    EXPECT_TRUE(OVToolbarGripDots({0, 0, 6, std::numeric_limits<double>::infinity()}).empty());
    EXPECT_TRUE(OVToolbarGripDots({std::nan(""), 0, 6, 20}).empty());
}

// A list command's image: missing (none) while its owner has no such entry; the other commands
// are no list commands.
TEST(ToolbarListCommandImageTest, MissingEntriesGiveNoImage)
{
    for (const char* command : {"ID_MACRO1:a.js", "ID_TOOL1:Tool", "ID_INSERT_SNIPPET1:3", "ID_PLUG_IN1:x"}) {
        // Starts as false, so the check below shows that the call itself sets it.
        bool missing = false;
        EXPECT_EQ(OVToolbarListCommandImage(command, missing), -1) << command;
        EXPECT_TRUE(missing) << command;
    }
}

}  // namespace

// Window layouts against fake bar switches and a fake window host: toggling, restoring,
// switching between layouts, full screen, frames (stored ones from other machines among
// them), the stored property lists and the retained layout at the next start.

#include "app/commands/layouts/layouts.h"
#include "app/settings/user_defaults.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

// Rectangles in failure messages as their text form.
static void PrintTo(const COVRect& rect, std::ostream* out)
{
    *out << OVStringFromRect(rect);
}

namespace {

// Two views (1 and 2) with a find bar each, one window (7) on one monitor.
class CFakeHost final : public IOVLayoutHost {
public:
    std::vector<uint64_t> DocumentViews() override { return views; }
    bool ViewBarShown(uint64_t view, std::string_view key) override { return viewBars[view].count(std::string(key)) != 0; }
    void ToggleViewBar(uint64_t view, std::string_view key) override
    {
        auto& bars = viewBars[view];
        if (!bars.erase(std::string(key)))
            bars.insert(std::string(key));
    }
    uint64_t LayoutWindow() override { return window; }
    bool WindowExists(uint64_t w) override { return w == window && window != 0; }
    bool IsFullScreen(uint64_t) override { return fullScreen; }
    // In full screen the frame is the screen's; the window's own frame comes back on leaving
    // it. With lag, entering and leaving wait for Settle as the window system's answer does
    // (the last request made before it wins).
    void SetFullScreen(uint64_t, bool on) override
    {
        if (lag)
            requested = on;
        else
            Go(on);
    }
    void Settle()
    {
        if (const std::optional<bool> on = std::exchange(requested, std::nullopt))
            Go(*on);
    }
    COVRect Frame(uint64_t) override { return frame; }
    void SetFrame(uint64_t, const COVRect& f, bool) override { (fullScreen ? windowed : frame) = f; }
    COVRect WorkArea(uint64_t) override { return workArea; }
    double ScreenBottom() override { return screenBottom; }
    bool OnMonitor(double x, double y) override { return x >= 0 && x < 1920 && y >= 0 && y < 1080; }
    void UpdateCellBars() override {}

    std::vector<uint64_t> views = {1, 2};
    std::map<uint64_t, std::set<std::string>> viewBars = {{1, {"Find"}}, {2, {"Find"}}};
    uint64_t window = 7;
    bool fullScreen = false;
    COVRect frame {10, 40, 640, 480};
    double screenBottom = 0;
    COVRect workArea {0, 30, 1920, 1050};
    bool lag = false;
    static constexpr COVRect Screen {0, 0, 1920, 1080};

private:
    void Go(bool on)
    {
        if (on == fullScreen)
            return;
        if (on)
            windowed = std::exchange(frame, Screen);
        else
            frame = windowed;
        fullScreen = on;
    }
    std::optional<bool> requested;
    COVRect windowed;
};

class LayoutsTest : public ::testing::Test {
protected:
    LayoutsTest() : m_store([this] { return (m_home.Root() / "defaults.json").string(); }) {}

    std::vector<COVLayoutSwitch> Switches()
    {
        std::vector<COVLayoutSwitch> switches;
        for (const char* key : {"Toolbar", "Markers", "StatusBar", "Output"})
            switches.push_back({key, false, [this, key] { return m_shown.count(key) != 0; }, [this, key](bool on) {
                                    on ? void(m_shown.insert(key)) : void(m_shown.erase(key));
                                }});
        switches.push_back({"Find", true, {}, {}});
        return switches;
    }
    std::unique_ptr<OVLayouts> Make() { return std::make_unique<OVLayouts>(m_store, m_host, Switches()); }
    // What the user sees: the shown bars (views' find bars as "Find@view"), full screen.
    std::string Seen()
    {
        std::string text;
        for (const std::string& key : m_shown)
            text += key + " ";
        for (auto& [view, bars] : m_host.viewBars)
            for (const std::string& bar : bars)
                text += bar + "@" + std::to_string(view) + " ";
        return text + (m_host.fullScreen ? "full" : "window");
    }

    CAppTestHome m_home;
    OVUserDefaults m_store;
    CFakeHost m_host;
    std::set<std::string> m_shown = {"Markers", "Output", "StatusBar", "Toolbar"};
};

constexpr const char* Everything = "Markers Output StatusBar Toolbar Find@1 Find@2 window";

TEST_F(LayoutsTest, TogglingAppliesRestoresAndSwitches)
{
    struct CCase {
        const char* name;
        const char* stored;      // "OVLayouts" (null: absent, the default layouts)
        const char* hiddenFirst; // a bar hidden before anything is applied
        std::vector<int64_t> toggles;  // 0: restore; -N: store only the first N layouts
        int64_t current;
        const char* seen;
    };
    const char* two = R"([{"title": "Keep status", "checked": ["StatusBar"]},
                          {"title": "Keep output", "checked": ["Output", "Find"]}])";
    const CCase cases[] = {
        {"toggle 1 once", two, nullptr, {1}, 1, "StatusBar window"},
        {"toggle 1 twice", two, nullptr, {1, 1}, 0, Everything},
        {"2 while 1 is applied", two, nullptr, {1, 2}, 2, "Output Find@1 Find@2 window"},
        {"2 then off again", two, nullptr, {1, 2, 2}, 0, Everything},
        {"restore", two, nullptr, {2, 0}, 0, Everything},
        {"a number beyond the list", two, nullptr, {3}, 0, Everything},
        {"the default Full Screen", nullptr, nullptr, {1}, 1, "StatusBar full"},
        {"the default Focus Mode", nullptr, nullptr, {2}, 2, "StatusBar window"},
        {"restoring leaves full screen", nullptr, nullptr, {1, 1}, 0, Everything},
        {"a bar hidden before stays hidden", two, "Output", {1, 1}, 0, "Markers StatusBar Toolbar Find@1 Find@2 window"},
        {"fewer layouts than the applied one", two, nullptr, {2, -1}, 0, Everything},
        {"as many layouts as the applied one", two, nullptr, {2, -2}, 2, "Output Find@1 Find@2 window"},
        {"SaveRebar without an arrangement", R"([{"checked": ["SaveRebar", "StatusBar"]}])", nullptr, {1}, 1,
         "StatusBar window"},
        {"wrong property types are skipped", R"([5, "x", {"title": 7, "checked": ["StatusBar", 3], "frame": 12}])",
         nullptr, {1}, 1, "StatusBar window"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_shown = {"Markers", "Output", "StatusBar", "Toolbar"};
        m_host = CFakeHost();
        if (c.stored)
            ASSERT_TRUE(m_store.SetJson("OVLayouts", c.stored));
        else
            m_store.Remove("OVLayouts");
        if (c.hiddenFirst)
            m_shown.erase(c.hiddenFirst);
        auto layouts = Make();
        for (int64_t step : c.toggles) {
            if (step == 0) {
                layouts->Restore();
            } else if (step < 0) {
                std::vector<OVLayout> list = layouts->Layouts();
                list.resize(size_t(-step));
                layouts->SetLayouts(list);
            } else {
                layouts->Toggle(step);
            }
        }
        EXPECT_EQ(layouts->Current(), c.current);
        EXPECT_EQ(Seen(), c.seen);
        COVMenuItem item;
        item.action = "toggleLayout:";
        for (int64_t tag = 1; tag <= 3; ++tag) {
            item.tag = tag;
            EXPECT_EQ(layouts->ValidateMenuItem(item), tag == c.current) << tag;
        }
    }
}

TEST_F(LayoutsTest, FramesOfLayouts)
{
    struct CCase {
        const char* name;
        const char* checked;
        const char* frame;
        COVRect applied;
        COVRect workArea {0, 30, 1920, 1050};
    };
    const COVRect old {10, 40, 640, 480};
    const CCase cases[] = {
        {"WindowPos applies origin and size", R"("WindowPos")", "{{100, 50}, {800, 600}}", {100, 50, 800, 600}},
        {"WindowSize keeps the top-left corner", R"("WindowSize")", "{{100, 50}, {800, 600}}", {10, 40, 800, 600}},
        {"neither leaves the window", R"("StatusBar")", "{{100, 50}, {800, 600}}", old},
        {"an empty frame", R"("WindowPos")", "{{100, 50}, {0, 0}}", old},
        {"a negative size", R"("WindowPos", "WindowSize")", "{{100, 50}, {-800, 600}}", old},
        {"below the smallest size", R"("WindowPos")", "{{100, 50}, {199, 600}}", old},
        {"the smallest size", R"("WindowPos")", "{{100, 50}, {200, 100}}", {100, 50, 200, 100}},
        {"larger than the monitor", R"("WindowPos")", "{{0, 0}, {5000, 4000}}", {0, 30, 1920, 1050}},
        {"an origin on no monitor", R"("WindowPos")", "{{-9000, 50}, {800, 600}}", {10, 40, 800, 600}},
        {"kept inside the work area", R"("WindowPos")", "{{1800, 900}, {800, 600}}", {1120, 480, 800, 600}},
        {"not a rectangle", R"("WindowPos")", "frame", old},
        {"huge, where no work area is known", R"("WindowSize")", "{{0, 0}, {1e300, 4e9}}", {10, 40, 32767, 32767}, {}},
        {"huge beyond every number", R"("WindowPos")", "{{1e999, -1e999}, {1e999, 1e999}}", old, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = CFakeHost();
        m_host.workArea = c.workArea;
        ASSERT_TRUE(m_store.SetJson("OVLayouts", std::string(R"([{"checked": [)") + c.checked + R"(], "frame": ")" +
                                                     c.frame + R"("}])"));
        auto layouts = Make();
        layouts->Toggle(1);
        EXPECT_EQ(m_host.frame, c.applied);
        layouts->Toggle(1);
        EXPECT_EQ(m_host.frame, old) << "restored";
    }
    // Without a window nothing moves and restoring has none to put back.
    m_host = CFakeHost();
    m_host.window = 0;
    auto layouts = Make();
    layouts->Toggle(1);
    layouts->Toggle(1);
    EXPECT_EQ(m_host.frame, old);
}

// Full screen and frames together, the window system answering a little later (entering or
// leaving full screen lands after the layout that follows has been applied, or, with quick
// toggles, after several of them): the frame a window goes back to is its own from before the
// full screen, a full-screen window gets no frame, a second full-screen layout keeps it full
// screen, a layout that asked for full screen always leaves it, and only a frame a layout gave
// is put back.
// The frame the host gives the window system: logical pixels times the scale stay within its
// 16-bit coordinates (sides up to 32767, origins from -32768 to 32767 device pixels).
TEST(LayoutFrames, StayInTheWindowSystemsRangeAtEveryScale)
{
    struct CCase {
        COVRect frame;
        int scale;
        COVRect given;
    } const cases[] = {
        {{10, 40, 640, 480}, 1, {10, 40, 640, 480}},
        {{10, 40, 640, 480}, 3, {10, 40, 640, 480}},
        {{0, 0, 32767, 32767}, 1, {0, 0, 32767, 32767}},
        {{0, 0, 32767, 32767}, 2, {0, 0, 16383, 16383}},
        {{0, 0, 32767, 32767}, 3, {0, 0, 10922, 10922}},
        {{0, 0, 32767, 200}, 0, {0, 0, 32767, 200}},
        {{0, 0, 32767, 200}, -2, {0, 0, 32767, 200}},
        {{40000, -40000, 800, 600}, 1, {32767, -32768, 800, 600}},
        {{20000, -20000, 800, 600}, 2, {16383, -16384, 800, 600}},
        {{20000, -20000, 800, 600}, 3, {10922, -10922, 800, 600}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(OVStringFromRect(c.frame) + " at scale " + std::to_string(c.scale));
        const COVRect given = OVFrameInDeviceRange(c.frame, c.scale);
        EXPECT_EQ(given, c.given);
        const double by = std::max(c.scale, 1);
        EXPECT_LE(given.width * by, 32767);
        EXPECT_LE(given.height * by, 32767);
        EXPECT_GE(given.x * by, -32768);
        EXPECT_LE(given.x * by, 32767);
        EXPECT_GE(given.y * by, -32768);
        EXPECT_LE(given.y * by, 32767);
    }
}

TEST_F(LayoutsTest, FullScreenAndFramesFromOneLayoutToTheNext)
{
    const COVRect old {10, 40, 640, 480}, given {100, 50, 800, 600}, sized {300, 200, 700, 500};
    struct CCase {
        const char* name;
        bool userFullScreen;          // the window is in full screen before any layout
        std::vector<int64_t> toggles;  // 9: the user gives the window the frame sized; 8: the
                                       // window system answers (quick cases)
        bool fullScreen;
        COVRect frame;                // the window's frame (out of full screen)
        bool quick = false;           // no answer of the window system before the last toggle
    };
    const CCase cases[] = {
        {"full screen, a layout's frame", false, {1, 3}, false, given},
        {"full screen, a layout's frame, off", false, {1, 3, 3}, false, old},
        {"full screen, Focus Mode, off", false, {1, 2, 2}, false, old},
        {"full screen, another full screen", false, {1, 4}, true, CFakeHost::Screen},
        {"full screen, another full screen, off", false, {1, 4, 4}, false, old},
        {"a layout's frame, full screen, off", false, {3, 1, 1}, false, old},
        {"the user's full screen gets no frame", true, {3}, true, CFakeHost::Screen},
        {"and keeps its own frame", true, {3, 3}, true, CFakeHost::Screen},
        {"sized by the user under Focus Mode", false, {2, 9, 2}, false, sized},
        {"sized by the user under a layout's frame", false, {3, 9, 3}, false, old},
        {"quick: full screen, off", false, {1, 1}, false, old, true},
        {"quick: full screen, a layout's frame", false, {1, 3}, false, given, true},
        {"quick: full screen, off, a layout's frame", false, {1, 1, 3}, false, given, true},
        {"quick: full screen, a layout's frame, off", false, {1, 3, 3}, false, old, true},
        {"quick: full screen, another full screen", false, {1, 4}, true, CFakeHost::Screen, true},
        {"quick: full screen, another full screen, off", false, {1, 4, 4}, false, old, true},
        {"quick: full screen answered, off, a layout's frame", false, {1, 8, 1, 3}, false, given, true},
        {"full screen, off, answered, a layout's frame", false, {1, 1, 3}, false, given},
    };
    ASSERT_TRUE(m_store.SetJson("OVLayouts", R"([{"checked": ["StatusBar", "FullScreen"]}, {"checked": ["StatusBar"]},
        {"checked": ["WindowPos"], "frame": "{{100, 50}, {800, 600}}"}, {"checked": ["FullScreen"]}])"));
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_host = CFakeHost();
        m_host.lag = true;
        if (c.userFullScreen) {
            m_host.SetFullScreen(7, true);
            m_host.Settle();
        }
        auto layouts = Make();
        for (int64_t toggle : c.toggles) {
            if (toggle == 9)
                m_host.SetFrame(7, sized, true);
            else if (toggle == 8)
                m_host.Settle();
            else
                layouts->Toggle(toggle);
            if (!c.quick)
                m_host.Settle();
        }
        m_host.Settle();
        EXPECT_EQ(m_host.fullScreen, c.fullScreen);
        EXPECT_EQ(m_host.frame, c.frame);
        if (c.userFullScreen) {
            m_host.SetFullScreen(7, false);
            m_host.Settle();
            EXPECT_EQ(m_host.frame, old) << "out of the user's full screen, the window's own frame";
        }
    }
}

TEST_F(LayoutsTest, AMenuItemTogglesTheLayoutOfItsTag)
{
    auto layouts = Make();
    COVMenuItem item;
    item.action = "toggleLayout:";
    item.tag = 2;
    layouts->ToggleLayout(item);
    EXPECT_EQ(layouts->Current(), 2);
    EXPECT_EQ(Seen(), "StatusBar window") << "Focus Mode, a default layout";
    layouts->ToggleLayout(item);
    EXPECT_EQ(layouts->Current(), 0);
    EXPECT_EQ(Seen(), Everything);
}

TEST_F(LayoutsTest, AViewClosedMeanwhileIsNotRestored)
{
    ASSERT_TRUE(m_store.SetJson("OVLayouts", R"([{"checked": []}])"));
    auto layouts = Make();
    layouts->Toggle(1);
    m_host.views = {2};
    m_host.viewBars.erase(1);
    layouts->Toggle(1);
    EXPECT_EQ(Seen(), "Markers Output StatusBar Toolbar Find@2 window");
}

TEST_F(LayoutsTest, PropertyListsRoundTrip)
{
    OVLayout layout;
    layout.title = "Wide";
    layout.checked = {"WindowSize", "Find", "Retain"};
    layout.rebar = R"([{"band":1},2])";
    layout.bands = std::vector<int64_t> {0, 3};
    layout.frame = {1.5, -2, 1200, 800};
    EXPECT_EQ(layout.Plist(), R"({"title":"Wide","checked":["Find","Retain","WindowSize"],"rebar":[{"band":1},2],)"
                              R"("bands":[0,3],"frame":"{{1.5, -2}, {1200, 800}}"})");
    EXPECT_EQ(layout.Copy(), layout);
    EXPECT_EQ(OVLayout().Plist(), R"({"title":"","checked":[]})");
    const OVLayout wrong = OVLayout::LayoutWithPlist(R"({"title": [], "checked": "Find", "rebar": {}, "bands": 3, "frame": 1})");
    EXPECT_EQ(wrong, OVLayout());
    EXPECT_EQ(OVRectFromString("{{1, 2}, {3, 4}}"), (COVRect {1, 2, 3, 4}));
    EXPECT_EQ(OVRectFromString("{{1, 2}, {3}}"), COVRect());
    EXPECT_EQ(OVStringFromRect({0, 0, 0, 0}), "{{0, 0}, {0, 0}}");
}

// A stored frame counts y up from the first monitor's bottom edge (the form layouts keep in
// the settings): a window's frame, measured down from the top, turns over at that edge when
// it is stored and back when it is applied.
TEST_F(LayoutsTest, StoredFramesCountYUpFromTheFirstMonitorsBottom)
{
    m_host.screenBottom = 1080;
    ASSERT_TRUE(m_store.SetJson("OVLayouts", R"([{"checked": ["WindowPos"], "frame": "{{100, 430}, {800, 600}}"}])"));
    auto layouts = Make();
    layouts->Toggle(1);
    EXPECT_EQ(m_host.frame, (COVRect {100, 50, 800, 600})) << "430 + 600 from the bottom is 50 from the top";
    layouts->Toggle(1);
    EXPECT_EQ(m_host.frame, (COVRect {10, 40, 640, 480})) << "restored";

    OVLayout layout;
    layouts->SaveCurrentInto(layout);
    EXPECT_EQ(layout.frame, (COVRect {10, 560, 640, 480}));
    for (const COVRect& r : {COVRect {10, 40, 640, 480}, COVRect {-5, 2000, 300, 200}})
        EXPECT_EQ(OVTurnedFrame(OVTurnedFrame(r, 1080), 1080), r) << "its own inverse";
    EXPECT_EQ(OVTurnedFrame({1, 2, 3, 4}, 0), (COVRect {1, 2, 3, 4})) << "no height known";
    EXPECT_TRUE(OVTurnedFrame({}, 1080).Empty());
}

// The first monitor's top need not be the window system's top (a monitor placed below
// another): stored frames count from its bottom edge, its top plus its height.
TEST_F(LayoutsTest, StoredFramesCountFromTheBottomOfAFirstMonitorBelowTheTop)
{
    struct CCase {
        double top;       // the first monitor's top; its height is 1080
        COVRect stored;   // the frame as stored
        COVRect applied;  // the window's frame, y down from the window system's top
    };
    const CCase cases[] = {
        {0, {100, 430, 800, 600}, {100, 50, 800, 600}},
        {200, {100, 430, 800, 600}, {100, 250, 800, 600}},
        {-400, {0, 0, 640, 480}, {0, 200, 640, 480}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.top);
        m_host.screenBottom = c.top + 1080;
        m_host.frame = {10, 40, 640, 480};
        ASSERT_TRUE(m_store.SetJson("OVLayouts", R"([{"checked": ["WindowPos"], "frame": ")" +
                                                     OVStringFromRect(c.stored) + R"("}])"));
        auto layouts = Make();
        layouts->Toggle(1);
        EXPECT_EQ(m_host.frame, c.applied);
        OVLayout layout;
        layouts->SaveCurrentInto(layout);
        EXPECT_EQ(layout.frame, c.stored) << "stored again as it was";
        layouts->Toggle(1);
    }
}

TEST_F(LayoutsTest, SavingTheCurrentStateChecksSaveRebar)
{
    auto layouts = Make();
    OVLayout layout;
    layouts->SaveCurrentInto(layout);
    EXPECT_EQ(layout.frame, m_host.frame);
    EXPECT_TRUE(layout.checked.count("SaveRebar"));
    EXPECT_TRUE(layout.rebar.has_value());
    OVLayout fullScreen;
    m_host.fullScreen = true;
    layouts->SaveCurrentInto(fullScreen);
    EXPECT_TRUE(fullScreen.frame.Empty()) << "a full-screen frame is no window's";
}

TEST_F(LayoutsTest, ARetainedLayoutComesBackAtTheNextStart)
{
    ASSERT_TRUE(m_store.SetJson("OVLayouts", R"([{"checked": ["StatusBar", "Retain"]}])"));
    Make()->Toggle(1);  // the first run quits with the layout applied
    EXPECT_EQ(m_store.Int("OVLayoutRetained"), 1);
    EXPECT_EQ(m_store.Strings("OVLayoutSaved"), (std::vector<std::string> {"Markers", "Output", "Toolbar"}));
    m_host = CFakeHost();  // the next run: new windows, the bars as the first left them
    auto next = Make();
    next->RestoreAtLaunch();
    EXPECT_EQ(next->Current(), 1);
    EXPECT_EQ(Seen(), "StatusBar window");
    EXPECT_EQ(m_store.Strings("OVLayoutSaved"), (std::vector<std::string> {"Markers", "Output", "Toolbar"}));
    next->Toggle(1);
    EXPECT_EQ(Seen(), Everything) << "the bars hidden in the earlier run come back";
    EXPECT_FALSE(m_store.Contains("OVLayoutRetained"));
    EXPECT_FALSE(m_store.Contains("OVLayoutSaved"));
}

// The retained keys as an older or newer edition, a sync or a hand edit leaves them: a number
// naming no layout, or none, shows the saved bars and forgets both keys; a saved element of
// another kind loses only itself. The status bar alone is shown when the run starts.
TEST_F(LayoutsTest, ARetainedNumberNamingNoLayoutShowsTheSavedBarsAndForgetsIt)
{
    struct CCase {
        const char* layouts;
        const char* retained;  // JSON (null: absent)
        const char* saved;     // JSON (null: absent)
        int64_t current;       // after the start
        const char* seen;      // after the start, and after the layout is switched off
    } const cases[] = {
        {R"([{"checked": ["Retain"]}])", "2", R"(["Output", "Toolbar", "NoSuchBar"])", 0,
         "Output StatusBar Toolbar Find@1 Find@2 window"},
        {"[]", "2", R"(["Output", "Toolbar", "NoSuchBar"])", 0, "Output StatusBar Toolbar Find@1 Find@2 window"},
        {R"([{"checked": ["Retain"]}])", "0", R"(["Output", "Toolbar"])", 0,
         "Output StatusBar Toolbar Find@1 Find@2 window"},
        {R"([{"checked": ["Retain"]}])", "-3", R"(["Output"])", 0, "Output StatusBar Find@1 Find@2 window"},
        {R"([{"checked": ["Retain"]}])", R"("1")", R"(["Output"])", 0, "Output StatusBar Find@1 Find@2 window"},
        {R"([{"checked": ["Retain"]}])", nullptr, R"(["Output"])", 0, "Output StatusBar Find@1 Find@2 window"},
        {"[]", "2", R"(["Output", 5, {"bar": "Markers"}, "Toolbar"])", 0,
         "Output StatusBar Toolbar Find@1 Find@2 window"},
        {"[]", "2", R"("Output")", 0, "StatusBar Find@1 Find@2 window"},
        {R"([{"checked": ["StatusBar", "Retain"]}])", "1", R"(["Output", 5, "Toolbar"])", 1,
         "Output StatusBar Toolbar Find@1 Find@2 window"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.retained ? c.retained : "absent") + " " + (c.saved ? c.saved : "absent"));
        ASSERT_TRUE(m_store.SetJson("OVLayouts", c.layouts));
        m_store.Remove("OVLayoutRetained");
        m_store.Remove("OVLayoutSaved");
        if (c.retained) {
            ASSERT_TRUE(m_store.SetJson("OVLayoutRetained", c.retained));
        }
        if (c.saved) {
            ASSERT_TRUE(m_store.SetJson("OVLayoutSaved", c.saved));
        }
        m_shown = {"StatusBar"};
        m_host = CFakeHost();
        auto layouts = Make();
        layouts->RestoreAtLaunch();
        EXPECT_EQ(layouts->Current(), c.current);
        if (c.current) {
            EXPECT_EQ(Seen(), "StatusBar window");
            layouts->Toggle(c.current);
        }
        EXPECT_EQ(Seen(), c.seen);
        EXPECT_FALSE(m_store.Contains("OVLayoutRetained"));
        EXPECT_FALSE(m_store.Contains("OVLayoutSaved"));
    }
}

TEST_F(LayoutsTest, TwentyFourItemsSeventeenSwitchesAndTwoDefaults)
{
    const std::vector<std::string> keys = OVLayouts::ItemKeys();
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys.front(), "Toolbar");
    EXPECT_EQ(keys[18], "FullScreen");
    EXPECT_EQ(keys.back(), "Retain");
    for (const auto& item : OVLayouts::Items())
        EXPECT_FALSE(item[1].empty()) << item[0];
    const std::vector<OVLayout> defaults = OVLayouts::DefaultLayouts();
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults[0].checked, (std::set<std::string> {"FullScreen", "StatusBar"}));
    EXPECT_EQ(defaults[1].checked, (std::set<std::string> {"StatusBar"}));
    EXPECT_EQ(OVLayoutSwitches(m_store, {}).size(), 17u);
}

}  // namespace

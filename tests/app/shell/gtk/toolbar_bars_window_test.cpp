// The bars other owners lend the toolbar area, in the running application under Xvfb with
// real input (xdotool): View > Toolbars > Find Bar in Toolbar Area puts the find bar, shown by
// Ctrl+D, in a band of its own below Main and Sort, where typing and Enter find in the pane;
// hidden by Escape it goes back above the panes, and with the item off it shows there again.
// The filter bar, already shown, moves into the area from the menu, filters as it is typed
// into, follows its grip dragged into the Main row (the arrangement stored), and goes back
// above the panes with the document still filtered. "TabStyle" 1 puts the tab bar in band 54,
// where a click selects a tab and a right click opens its own tab menu; "TabStyle" 0 gives it
// back its place above the current page. A bar stands in the area only for the window's current
// document, and goes with its document.

#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/rebar_actions.h"
#include "app/commands/gtk/tab_bar.h"
#include "app/commands/toolbar/toolbar_layout.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/gtk/picture_box.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/filter_bar.h"
#include "app/find/filter_bar_model.h"
#include "app/find/gtk/find_bar.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/widget_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class ToolbarBarsWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        Start("ToolbarBars", "toolbarbars");
        Reset();
    }
    void TearDown() override
    {
        // A menu a failed case left open would take the next case's keys.
        for (const COVQuitDocument& doc : OVOpenDocuments())
            if (GtkWindow* window = OVDocumentWindow(doc.id))
                if (GtkWidget* open = GtkTestOpenPopover(GTK_WIDGET(window)))
                    gtk_popover_popdown(GTK_POPOVER(open));
        Reset();
        CDocumentWindowTest::TearDown();
    }
    // Every case starts from the default arrangement, the bars above the panes and classic tabs.
    static void Reset()
    {
        for (const char* key : {"OVToolbarFind", "OVToolbarFilter"})
            OVToolbarDefaults().Remove(key);
        for (const char* key : {"OVShowFilterBar", "OVFilterFlags", "OVFilterHistory", "OVFilterIncremental"})
            OVUserDefaults::Standard().Remove(key);
        OVRemoveOption("TabStyle");
        OVRemoveOption("FindBarEscClose");
        OVSetArgumentDomain({});
        OVSetToolbarLayout({});
        // A case that failed with the bands locked leaves the next ones unlocked.
        OVSetToolbarOptions(OVToolbarDefaultOptions);
        g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    }
    // The area laid out since its last rebuild, at the window's width and its rows' height.
    static bool Settled(OvRebar* rebar)
    {
        return SpinUntil([&] {
            const COVRebar& model = OVRebarModel(rebar);
            if (OVToolbarRebuildPending() || !gtk_widget_get_mapped(GTK_WIDGET(rebar)))
                return false;
            for (OVToolbarBand band : model.BandKinds())
                if (GtkWidget* grip = OVRebarGripOf(rebar, band); !grip || gtk_widget_get_height(grip) <= 0)
                    return false;
            return gtk_widget_get_height(GTK_WIDGET(rebar)) == int(model.RowsHeight()) &&
                   std::abs(model.Width() - gtk_widget_get_width(GTK_WIDGET(rebar))) < 1;
        });
    }
    // The bar stands in its band: a child of the area, placed after the band's grip, from the
    // band's top, within the area; "" when so.
    static std::string InBand(OvRebar* rebar, GtkWidget* bar, OVToolbarBand band)
    {
        if (gtk_widget_get_parent(bar) != GTK_WIDGET(rebar))
            return "not a child of the area";
        if (OVRebarBarOf(rebar, band) != bar)
            return "not the band's bar";
        if (!gtk_widget_get_mapped(bar))
            return "not mapped";
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(bar, GTK_WIDGET(rebar), &bounds))
            return "no bounds";
        const COVRebar& model = OVRebarModel(rebar);
        const COVRect frame = model.FrameOfBand(band);
        // After the grip and the band's title (band titles are on by default).
        const auto& views = model.Bands()[size_t(model.IndexOfBand(band))];
        const double grip = OVToolbarGripWidth() +
                            (views.front()->kind == OVRebarViewKind::Title ? views.front()->width : 0);
        const std::string where = "at " + std::to_string(bounds.origin.x) + ", " + std::to_string(bounds.origin.y) +
                                  " " + std::to_string(bounds.size.width) + " x " + std::to_string(bounds.size.height) +
                                  " in the band at " + std::to_string(frame.x) + ", " + std::to_string(frame.y) + " " +
                                  std::to_string(frame.width) + " x " + std::to_string(frame.height);
        if (std::abs(bounds.origin.x - (frame.x + grip)) > 1 || std::abs(bounds.origin.y - frame.y) > 1)
            return where;
        const double bottom = bounds.origin.y + bounds.size.height;
        if (bounds.size.height <= 0 || bottom > gtk_widget_get_height(GTK_WIDGET(rebar)) + 1)
            return where + ": out of the area's rows";
        if (bounds.size.width <= 0 || bounds.origin.x + bounds.size.width > frame.Right() + 1)
            return where + ": past the band";
        return "";
    }
    static std::string XidOf(GtkWindow* window)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    static uint64_t Caret(uint64_t id)
    {
        return OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData.m_ptLogicalCaret.y;
    }
    static bool Type(uint64_t id, const std::string& text)
    {
        GtkWindow* window = OVDocumentWindow(id);
        const std::string xid = XidOf(window);
        return GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", text});
    }
    // Two documents as tabs of one window (a, then b, the current one); null when not so.
    GtkWindow* TwoTabs(uint64_t& a, uint64_t& b)
    {
        if (!OVSetArgumentDomain({{"OVOpenIn", "1"}}))
            return nullptr;
        a = OpenReady("a.txt", "one\n");
        b = OpenReady("b.txt", "two\n");
        GtkWindow* window = a && b ? OVDocumentWindow(a) : nullptr;
        return window && OVDocumentWindow(b) == window ? window : nullptr;
    }
    // Closes the documents as they are (their edits dropped); whether all went.
    static bool CloseAll(const std::vector<uint64_t>& ids)
    {
        for (const uint64_t id : ids) {
            OVMarkDocumentUnchanged(id);
            OVCloseDocument(id);
        }
        return SpinUntil([&] { return std::all_of(ids.begin(), ids.end(), [](uint64_t id) { return OVDocumentOf(id) == nullptr; }); });
    }
    // Whether a menu of window's menu bar is open with the keys in it.
    static bool MenuHasTheKeys(GtkWindow* window)
    {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
        return GtkTestOpenPopover(GtkTestMenuBar(window)) && focus && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER);
    }
    static bool MenuClosed(GtkWindow* window)
    {
        return SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; });
    }
    // Ctrl+W as a person sends it: the window takes the focus, then the keys go as device input
    // (keys sent to the window itself fail when it is gone before their release).
    static bool CloseKeys(GtkWindow* window)
    {
        return GtkTestXDo(XidOf(window), {"windowfocus", "--sync", "WID", "key", "--delay", "60", "ctrl+w"});
    }
    // Shows the document's filter bar by its key, with its band placed in the area; the bar,
    // once it stands in window's area (null when it does not).
    static OvFilterBar* FilterInArea(uint64_t id)
    {
        OVSetToolbarBandShown(OVToolbarBandFilter, true);
        if (!Keys(id, {"ctrl+shift+d"}) || !SpinUntil([&] { return OVFilterBarShown(id); }))
            return nullptr;
        OvFilterBar* bar = OVFilterBarOf(id);
        OvRebar* rebar = OVToolbarAreaOfWindow(OVDocumentWindow(id));
        if (!SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFilter) == GTK_WIDGET(bar); }) ||
            !Settled(rebar))
            return nullptr;
        return bar;
    }
    // A real click into the filter bar's text box once it stands where the area's frames keep
    // it; whether it has the keys once the click was handled.
    static bool ClickIntoFilter(OvFilterBar* bar)
    {
        GtkWidget* field = OVFilterBarField(bar);
        return GtkTestWaitUntilStill(field, 2) && GtkTestClickMiddle(field) &&
               SpinUntil([&] { return OVFilterBarHasFocus(bar); });
    }
    // Two tabs (a, then b), b's filter bar in the area with the keys in its box; null when not so.
    GtkWindow* TwoTabsFilterTyping(uint64_t& a, uint64_t& b, OvFilterBar*& bar)
    {
        GtkWindow* window = TwoTabs(a, b);
        bar = window ? FilterInArea(b) : nullptr;
        return bar && ClickIntoFilter(bar) ? window : nullptr;
    }
    // The document's find bar (Ctrl+D from its pane) or filter bar (Ctrl+Shift+D) shown with
    // its band placed in the area, standing there with the keys in its text box; the box,
    // null when not so.
    // With inArea false the bar stands in its own place above the panes.
    static GtkWidget* LentBoxWithTheKeys(uint64_t id, bool find, bool inArea = true)
    {
        const OVToolbarBand band = find ? OVToolbarBandFind : OVToolbarBandFilter;
        OVSetToolbarBandShown(band, inArea);
        if (!Keys(id, {find ? "ctrl+d" : "ctrl+shift+d"}) ||
            !SpinUntil([&] { return find ? OVFindBarShown(id) : OVFilterBarShown(id); }))
            return nullptr;
        GtkWidget* bar = find ? GTK_WIDGET(OVFindBarOf(id)) : GTK_WIDGET(OVFilterBarOf(id));
        OvRebar* rebar = OVToolbarAreaOfWindow(OVDocumentWindow(id));
        if (!SpinUntil([&] {
                return inArea ? OVRebarBarOf(rebar, band) == bar
                              : gtk_widget_get_parent(bar) == GTK_WIDGET(OVDocumentBarSlot(id));
            }) ||
            !Settled(rebar))
            return nullptr;
        GtkWidget* box = find ? OVFindBarFindField(OVFindBarOf(id)) : OVFilterBarField(OVFilterBarOf(id));
        return ClickIntoBox(box) ? box : nullptr;
    }
    // Whether the keys are in the box (its text, or the box itself).
    static bool HasTheKeys(GtkWidget* widget)
    {
        GtkRoot* root = gtk_widget_get_root(widget);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }
    static std::string FocusName(GtkWindow* window)
    {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
        return focus ? G_OBJECT_TYPE_NAME(focus) : "none";
    }
    // A real click into a text box once it stands where the area's frames keep it, then End
    // (the caret after its text); whether it has the keys. They are read once the click was
    // handled: the box may have had them before (Ctrl+D gives them), and End sent while the
    // click was queued would be undone by the click's caret.
    static bool ClickIntoBox(GtkWidget* box)
    {
        return GtkTestWaitUntilStill(box, 2) && GtkTestClickMiddle(box) && SpinUntil([&] { return HasTheKeys(box); }) &&
               Keys(OVCurrentDocumentIn(GTK_WINDOW(gtk_widget_get_root(box))), {"End"});
    }
    static std::string BoxText(GtkWidget* box) { return gtk_editable_get_text(GTK_EDITABLE(box)); }
    // Letters typed for real into a document's lent box, or into its text at a caret, and
    // what the box or the text holds by then: Type sends them to the document's window and
    // waits until it holds everything typed so far (else it says what it holds and where the
    // keys are); TypeOnceTheKeysAreThere first waits until they are in the box or the text.
    class CTyping {
    public:
        CTyping(uint64_t id, GtkWidget* box, size_t caret = 0)
            : m_id(id), m_box(box), m_want(box ? BoxText(box) : Text(id)), m_caret(caret)
        {
        }
        ::testing::AssertionResult Type(const std::string& letters)
        {
            if (m_box) {
                m_want += letters;
            } else {
                m_want.insert(m_caret, letters);
                m_caret += letters.size();
            }
            if (!ToolbarBarsWindowTest::Type(m_id, letters))
                return ::testing::AssertionFailure() << letters << " could not be typed";
            if (SpinUntil([&] { return Holds() == m_want; }))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "typed " << letters << ": the " << (m_box ? "box" : "text") << " holds "
                                                 << Holds() << ", the keys in " << FocusName(OVDocumentWindow(m_id));
        }
        ::testing::AssertionResult TypeOnceTheKeysAreThere(const std::string& letters)
        {
            GtkWidget* where = m_box ? m_box : GTK_WIDGET(OVTextViewOf(OVDocumentPanes(m_id).front()));
            if (!SpinUntil([&] { return HasTheKeys(where); }))
                return ::testing::AssertionFailure() << "the keys not in the " << (m_box ? "box" : "text") << " but in "
                                                     << FocusName(OVDocumentWindow(m_id));
            return Type(letters);
        }

    private:
        std::string Holds() const { return m_box ? BoxText(m_box) : Text(m_id); }
        const uint64_t m_id;
        GtkWidget* const m_box;
        std::string m_want;
        size_t m_caret;
    };
    // A real click on the tab at index of the window's bar, once the bar shows what its
    // documents are now (a title's edited mark widens its tab) and stands still.
    // The tabs stand below the toolbar area: a shown area is laid out first (a switch lends it
    // the new page's bar, and the area's rebuild moves the tabs after they stood still).
    static bool ClickTabOf(GtkWindow* window, size_t index)
    {
        OvTabBar* tabs = OVTabBarOf(window);
        OvRebar* area = OVToolbarAreaOfWindow(window);
        if (!tabs || (area && gtk_widget_get_visible(GTK_WIDGET(area)) && !Settled(area)) ||
            !SpinUntil([&] { return !OVTabBarRefreshNow(tabs); }) || !WaitUntilStill(GTK_WIDGET(tabs)))
            return false;
        const COVRect tab = OVTabBarModel(tabs).RectOfTab(int64_t(index));
        // 16 points apart from one click to the next: two on one tab make no double click.
        static int clicks = 0;
        return GtkTestClickAt(GTK_WIDGET(tabs), tab.x + (++clicks % 2 ? 10 : 26), tab.y + tab.height / 2);
    }
    // Follows object until it goes; Gone tells whether it went, and the destructor stops.
    class CWatch {
    public:
        explicit CWatch(gpointer object) : m_object(object)
        {
            if (m_object)
                g_object_add_weak_pointer(G_OBJECT(m_object), &m_object);
        }
        ~CWatch()
        {
            if (m_object)
                g_object_remove_weak_pointer(G_OBJECT(m_object), &m_object);
        }
        CWatch(const CWatch&) = delete;
        CWatch& operator=(const CWatch&) = delete;
        bool Gone() const { return m_object == nullptr; }

    private:
        gpointer m_object;
    };
};

TEST_F(ToolbarBarsWindowTest, TheFindBarInTheAreaFindsFromThereAndGoesBackAboveThePanes)
{
    const uint64_t id = OpenReady("f.txt", "alpha\nbeta\ngamma\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    ASSERT_NE(rebar, nullptr);
    ASSERT_TRUE(Settled(rebar));
    ASSERT_TRUE(ClickMenu(window, {"View", "Toolbars", "Find Bar in Toolbar Area"}));
    ASSERT_TRUE(SpinUntil([] { return OVToolbarBandShown(OVToolbarBandFind); }));
    EXPECT_EQ(OVToolbarDefaults().Json("OVToolbarFind"), std::optional<std::string>("true"));
    ASSERT_TRUE(MenuClosed(window));
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}}))
        << "no band before the bar is on";

    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    ASSERT_TRUE(Keys(id, {"ctrl+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(id); }));
    GtkWidget* bar = GTK_WIDGET(OVFindBarOf(id));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_TRUE(SpinUntil([&] { return InBand(rebar, bar, OVToolbarBandFind).empty(); }))
        << InBand(rebar, bar, OVToolbarBandFind);
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}, {52}}));
    EXPECT_EQ(OVRebarModel(rebar).FrameOfBand(OVToolbarBandFind).y, 60) << "below the Main and Sort rows";
    EXPECT_NE(OVRebarGripOf(rebar, OVToolbarBandFind), nullptr) << "the band's grip";
    EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(OVDocumentBarSlot(id))), nullptr) << "nothing above the panes";

    // The keys go into its find box; Enter finds in the pane.
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarHasFocus(OVFindBarOf(id)); })) << "the find box has the keys";
    ASSERT_TRUE(Keys(id, {"ctrl+a"}));
    ASSERT_TRUE(Type(id, "gamma"));
    ASSERT_TRUE(SpinUntil([&] { return gtk_editable_get_text(GTK_EDITABLE(OVFindBarFindField(OVFindBarOf(id)))) ==
                                       std::string("gamma"); }));
    ASSERT_TRUE(Keys(id, {"Return"}));
    EXPECT_TRUE(SpinUntil([&] { return Caret(id) == 2; })) << "found on line 3, the caret is on line " << Caret(id) + 1;
    EXPECT_EQ(Text(id), "alpha\nbeta\ngamma\n") << "nothing typed into the document";

    // Escape in its find box hides it (with "FindBarEscClose" on): it goes back above the
    // panes, hidden, and its band goes.
    OVSetOptionInt("FindBarEscClose", 1);
    ASSERT_TRUE(Keys(id, {"ctrl+d"})) << "the keys in the find box again";
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarHasFocus(OVFindBarOf(id)); }));
    ASSERT_TRUE(Keys(id, {"Escape"}));
    ASSERT_TRUE(SpinUntil([&] { return !OVFindBarShown(id); }));
    EXPECT_EQ(gtk_widget_get_parent(bar), GTK_WIDGET(OVDocumentBarSlot(id)));
    EXPECT_EQ(OVRebarBarOf(rebar, OVToolbarBandFind), nullptr);
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(rebar)), 60);

    // With the item off, the bar shows above the panes again.
    ASSERT_TRUE(ClickMenu(window, {"View", "Toolbars", "Find Bar in Toolbar Area"}));
    ASSERT_TRUE(SpinUntil([] { return !OVToolbarBandShown(OVToolbarBandFind); }));
    ASSERT_TRUE(MenuClosed(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    ASSERT_TRUE(Keys(id, {"ctrl+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(id); }));
    EXPECT_EQ(gtk_widget_get_parent(bar), GTK_WIDGET(OVDocumentBarSlot(id)));
    EXPECT_EQ(OVFindBarOf(id), OV_FIND_BAR(bar)) << "the same bar";
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}}));
}

TEST_F(ToolbarBarsWindowTest, TheFilterBarMovesIntoTheAreaFiltersThereAndFollowsTheArrangement)
{
    const std::string original = "alpha\nbeta one\ngamma\nbeta two\ndelta\n";
    const uint64_t id = OpenReady("f.txt", original);
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    ASSERT_TRUE(Settled(rebar));
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"})) << "Filter Toolbar's key";
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(bar)), GTK_WIDGET(OVDocumentBarSlot(id))) << "above the panes first";
    EXPECT_FALSE(OVFilterBarInRebar(bar));

    ASSERT_TRUE(ClickMenu(window, {"View", "Toolbars", "Filter Bar in Toolbar Area"}));
    ASSERT_TRUE(MenuClosed(window));
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFilter) == GTK_WIDGET(bar); }));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(InBand(rebar, GTK_WIDGET(bar), OVToolbarBandFilter), "");
    EXPECT_TRUE(OVFilterBarInRebar(bar)) << "no grip and no background of its own there";
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}, {51}}));

    // Typed into there, it filters the document.
    ASSERT_TRUE(ClickIntoFilter(bar));
    ASSERT_TRUE(Type(id, "beta"));
    ASSERT_TRUE(Keys(id, {"Return"}));
    EXPECT_TRUE(SpinUntil([&] { return Shown(id) == "010101" && !OVFilterBarTimerPending(id); }))
        << "the beta lines and the last empty one: " << Shown(id);
    EXPECT_EQ(Text(id), original);

    // Its grip dragged into the first row, right of the Main band's middle: the band follows
    // Main there, and the arrangement is stored.
    GtkWidget* grip = OVRebarGripOf(rebar, OVToolbarBandFilter);
    ASSERT_NE(grip, nullptr);
    // The points are read once the area is laid out again after the filtering and the grip
    // stays where it is.
    ASSERT_TRUE(Settled(rebar) && WaitUntilStill(grip));
    int fromX = 0, fromY = 0, toX = 0, toY = 0;
    ASSERT_TRUE(GtkTestWindowPoint(grip, 3, gtk_widget_get_height(grip) / 2.0, fromX, fromY));
    ASSERT_TRUE(GtkTestWindowPoint(GTK_WIDGET(rebar), gtk_widget_get_width(GTK_WIDGET(rebar)) * 0.8, 15, toX, toY));
    const std::string xid = XidOf(window);
    ASSERT_TRUE(GtkTestXDo(xid, GtkTestDragSteps(fromX, fromY, toX, toY)));
    ASSERT_TRUE(SpinUntil([&] {
        return OVRebarModel(rebar).RowsOfBands() == std::vector<std::vector<OVToolbarBand>>{{0, 51}, {1}};
    })) << "rows " << OVRebarModel(rebar).RowsOfBands().size();
    // Stored when the drag ends.
    EXPECT_TRUE(SpinUntil([] {
        const COVToolbarLayout stored = OVToolbarLayout();
        const auto filter =
            std::find_if(stored.begin(), stored.end(), [](const COVToolbarLayoutEntry& e) { return e.band == 51; });
        return filter != stored.end() && !filter->brk;
    })) << "stored: it follows Main in its row";
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(InBand(rebar, GTK_WIDGET(bar), OVToolbarBandFilter), "");
    EXPECT_EQ(OVRebarModel(rebar).FrameOfBand(OVToolbarBandFilter).y, 0) << "in the first row";
    EXPECT_EQ(OVFilterBarString(bar), u"beta") << "the same bar, its text kept";
    // Locked bands: no grip, the bar from the band's edge.
    const uint32_t options = OVToolbarOptions();
    OVSetToolbarOptions(options | OVToolbarOptionLocked);
    ASSERT_TRUE(SpinUntil([&] { return OVToolbarGripWidth() == 0 && !OVToolbarRebuildPending(); }));
    ASSERT_TRUE(SpinUntil([&] { return InBand(rebar, GTK_WIDGET(bar), OVToolbarBandFilter).empty(); }))
        << InBand(rebar, GTK_WIDGET(bar), OVToolbarBandFilter);
    OVSetToolbarOptions(options);
    OVSetToolbarLayout({});

    // With the item off it goes back above the panes, shown, the document still filtered.
    ASSERT_TRUE(ClickMenu(window, {"View", "Toolbars", "Filter Bar in Toolbar Area"}));
    ASSERT_TRUE(MenuClosed(window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_parent(GTK_WIDGET(bar)) == GTK_WIDGET(OVDocumentBarSlot(id)); }));
    EXPECT_TRUE(OVFilterBarShown(id));
    EXPECT_FALSE(OVFilterBarInRebar(bar));
    EXPECT_EQ(Shown(id), "010101");
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}}));
}

// The area holds the bars of its window's current document only.
TEST_F(ToolbarBarsWindowTest, TheFindBandFollowsTheCurrentDocument)
{
    uint64_t a = 0, b = 0;
    GtkWindow* window = TwoTabs(a, b);
    ASSERT_NE(window, nullptr);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    OVSetToolbarBandShown(OVToolbarBandFind, true);
    ASSERT_TRUE(OVSelectDocument(a));
    OVShowFindBar(a, false);
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFind) == GTK_WIDGET(OVFindBarOf(a)); }));
    for (const auto& [doc, held] : std::vector<std::pair<uint64_t, bool>>{{b, false}, {a, true}, {b, false}}) {
        ASSERT_TRUE(OVSelectDocument(doc));
        EXPECT_TRUE(SpinUntil([&, held = held] {
            return OVRebarBarOf(rebar, OVToolbarBandFind) == (held ? GTK_WIDGET(OVFindBarOf(a)) : nullptr);
        })) << doc;
        EXPECT_TRUE(OVFindBarShown(a)) << "the bar stays on for its document";
        if (!held) {
            EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(OVFindBarOf(a))), GTK_WIDGET(OVDocumentBarSlot(a)));
        }
    }
    // Closing the document whose bar stands in the area takes the bar with it.
    ASSERT_TRUE(OVSelectDocument(a));
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFind) != nullptr; }));
    OVMarkDocumentUnchanged(a);
    OVCloseDocument(a);
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(a) == nullptr; })) << "closed";
    EXPECT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFind) == nullptr; })) << "the band went";
    EXPECT_TRUE(SpinUntil([&] { return !OVFindBarOf(a); })) << "the bar went";
    ASSERT_TRUE(Settled(rebar));
}

TEST_F(ToolbarBarsWindowTest, TabStyleOnePutsTheTabBarInItsBandWhereAClickSelects)
{
    uint64_t a = 0, b = 0;
    GtkWindow* window = TwoTabs(a, b);
    ASSERT_NE(window, nullptr);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    OvTabBar* tabs = OVTabBarOf(window);
    ASSERT_NE(tabs, nullptr);
    GtkWidget* content = gtk_widget_get_parent(GTK_WIDGET(tabs));
    ASSERT_EQ(gtk_widget_get_prev_sibling(GTK_WIDGET(tabs)), GTK_WIDGET(rebar)) << "between the area and the page";

    // The options changed (as a settings import or another instance tells every window).
    OVSetOptionInt("TabStyle", 1);
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandTabs) == GTK_WIDGET(tabs); }));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(InBand(rebar, GTK_WIDGET(tabs), OVToolbarBandTabs), "");
    EXPECT_TRUE(OVTabBarModel(tabs).InRebar());
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}, {54}}));
    EXPECT_EQ(OVTabBarOf(window), tabs) << "still the window's tab bar";
    // The current page right below the area: the box that shows it, the window's last child.
    const auto pagesBelow = [window](GtkWidget* widget) {
        GtkWidget* shown = gtk_widget_get_next_sibling(widget);
        const std::vector<OvEditorView*> panes = OVDocumentPanes(OVCurrentDocumentIn(window));
        return shown && !gtk_widget_get_next_sibling(shown) && !panes.empty() &&
               gtk_widget_get_parent(OVDocumentContent(OVCurrentDocumentIn(window))) == shown &&
               gtk_widget_is_ancestor(GTK_WIDGET(panes.front()), shown);
    };
    EXPECT_TRUE(pagesBelow(GTK_WIDGET(rebar))) << "the current page right below the area";

    // A real click on the first tab there selects its document.
    ASSERT_TRUE(SpinUntil([&] {
        return OVTabBarModel(tabs).Tabs().size() == 2 && OVTabBarModel(tabs).SelectedIndex() == 1;
    }));
    ASSERT_TRUE(WaitUntilStill(GTK_WIDGET(tabs)));
    const COVRect first = OVTabBarModel(tabs).RectOfTab(0);
    ASSERT_TRUE(GtkTestClickAt(GTK_WIDGET(tabs), first.x + 10, first.y + first.height / 2));
    EXPECT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == a; }));
    // A right click there opens the bar's own tab menu, not the area's.
    ASSERT_TRUE(GtkTestClickAt(GTK_WIDGET(tabs), first.x + 10, first.y + first.height / 2, {"click", "3"}));
    GtkWidget* menu = nullptr;
    EXPECT_TRUE(SpinUntil([&] { return (menu = GtkTestOpenPopover(GTK_WIDGET(tabs))) != nullptr; })) << "the tab menu";
    if (menu)
        gtk_popover_popdown(GTK_POPOVER(menu));
    EXPECT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GTK_WIDGET(window)) == nullptr; })) << "no other menu";

    // Classic tabs again: the bar goes back above the page.
    OVSetOptionInt("TabStyle", 0);
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_parent(GTK_WIDGET(tabs)) == content; }));
    EXPECT_EQ(gtk_widget_get_prev_sibling(GTK_WIDGET(tabs)), GTK_WIDGET(rebar));
    EXPECT_TRUE(pagesBelow(GTK_WIDGET(tabs))) << "the bar right above the current page";
    EXPECT_FALSE(OVTabBarModel(tabs).InRebar());
    EXPECT_EQ(OVRebarBarOf(rebar, OVToolbarBandTabs), nullptr);
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(rebar)), 60);
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_height(GTK_WIDGET(tabs)) == 27; })) << "one row of tabs";
}

// In the document window the toolbar area is drawn as one picture, which looks as its nodes
// do and is not drawn again when only the page changes (a tab switch); with "TabStyle" 1 the
// tab bar stands in the area, which then changes with every switch and is drawn as its nodes;
// classic tabs again draw it as a picture.
TEST_F(ToolbarBarsWindowTest, TheToolbarAreaIsDrawnAsOnePictureUnlessTheTabsStandInIt)
{
    uint64_t a = 0, b = 0;
    GtkWindow* window = TwoTabs(a, b);
    ASSERT_NE(window, nullptr);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    ASSERT_NE(rebar, nullptr);
    ASSERT_TRUE(Settled(rebar));
    GtkWidget* area = GTK_WIDGET(rebar);
    GtkWidget* content = gtk_widget_get_parent(area);
    ASSERT_TRUE(OV_IS_PICTURE_BOX(content)) << "the area stands in a box drawing pictures";
    OvPictureBox* box = OV_PICTURE_BOX(content);
    ASSERT_TRUE(OVDrawsWithCairo(area)) << "the tests draw with the cairo renderer";
    EXPECT_TRUE(OVDrawsChildAsPicture(area));
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    int painted = 0;
    const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    const auto frame = [&] {
        const int was = painted;
        gtk_widget_queue_draw(GTK_WIDGET(window));
        return SpinUntil([&] { return painted > was; });
    };
    // The area asks to be drawn again: a new picture of it.
    const uint64_t made = OVPictureBoxPicturesMade(box);
    gtk_widget_queue_draw(area);
    ASSERT_TRUE(frame());
    EXPECT_GT(OVPictureBoxPicturesMade(box), made) << "the area is drawn as a picture";
    // The picture looks as the nodes do.
    const CGtkTestDrawn asPicture(content);
    OVDrawChildAsPicture(area, false);
    ASSERT_TRUE(frame());
    EXPECT_LE(GtkTestLargestDifference(asPicture, CGtkTestDrawn(content)), 1) << "the picture looks as the nodes do";
    OVDrawChildAsPicture(area, true);
    ASSERT_TRUE(frame());
    // A tab switch changes the page, not the area: no new picture of it.
    ASSERT_TRUE(WaitUntilStill(area));
    ASSERT_TRUE(frame());
    const uint64_t beforeSwitch = OVPictureBoxPicturesMade(box);
    ASSERT_TRUE(OVSelectDocument(a));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == a; }));
    ASSERT_TRUE(frame());
    EXPECT_EQ(OVPictureBoxPicturesMade(box), beforeSwitch) << "a tab switch draws no new picture of the area";

    // The tab bar in the area: drawn as nodes, no picture made over switches of tabs.
    OVSetOptionInt("TabStyle", 1);
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    OvTabBar* tabs = OVTabBarOf(window);
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandTabs) == GTK_WIDGET(tabs); }));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_FALSE(OVDrawsChildAsPicture(area)) << "the area holding the tabs is drawn as its nodes";
    ASSERT_TRUE(frame());
    const uint64_t inArea = OVPictureBoxPicturesMade(box);
    ASSERT_TRUE(OVSelectDocument(b));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == b; }));
    ASSERT_TRUE(frame());
    EXPECT_EQ(OVPictureBoxPicturesMade(box), inArea) << "no picture while the tabs stand in the area";

    // Classic tabs again: a picture again.
    OVSetOptionInt("TabStyle", 0);
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandTabs) == nullptr; }));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_TRUE(OVDrawsChildAsPicture(area));
    ASSERT_TRUE(frame());
    EXPECT_GT(OVPictureBoxPicturesMade(box), inArea) << "the area is drawn as a picture again";
    g_signal_handler_disconnect(clock, handler);
}

// The window closed by Ctrl+W on its last document while a bar stands in its area: the area,
// the bar and the window go, and the next window's area works.
TEST_F(ToolbarBarsWindowTest, ClosingTheWindowWithABarInTheAreaTakesTheBarWithIt)
{
    for (const std::string bandName : {"filter", "find", "tabs"}) {
        SCOPED_TRACE(bandName);
        uint64_t a = 0, b = 0;
        GtkWindow* window = TwoTabs(a, b);
        ASSERT_NE(window, nullptr);
        OvRebar* rebar = OVToolbarAreaOfWindow(window);
        GtkWidget* bar = nullptr;
        if (bandName == "filter") {
            bar = GTK_WIDGET(FilterInArea(b));
        } else if (bandName == "find") {
            OVSetToolbarBandShown(OVToolbarBandFind, true);
            gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(b).front())));
            ASSERT_TRUE(Keys(b, {"ctrl+d"}));
            ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(b); })) << "Ctrl+D shows the find bar";
            ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFind) == GTK_WIDGET(OVFindBarOf(b)); }));
            bar = GTK_WIDGET(OVFindBarOf(b));
            EXPECT_TRUE(OVFindBarInRebar(OVFindBarOf(b)));
        } else {
            OVSetOptionInt("TabStyle", 1);
            g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
            bar = GTK_WIDGET(OVTabBarOf(window));
            ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandTabs) == bar; }));
        }
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(Settled(rebar));
        const CWatch windowWatch(window), rebarWatch(rebar), barWatch(bar);
        // The first tab closed: the window stays, the bar of the document left stands where it did.
        ASSERT_TRUE(CloseKeys(window));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(b) == nullptr; }));
        ASSERT_FALSE(windowWatch.Gone());
        if (bandName == "tabs") {
            EXPECT_TRUE(SpinUntil([&] { return barWatch.Gone() || gtk_widget_get_root(bar) == GTK_ROOT(window); }));
        } else {
            EXPECT_TRUE(SpinUntil([&] { return barWatch.Gone(); })) << "the closed document's bar went";
        }
        ASSERT_TRUE(Settled(rebar));
        ASSERT_TRUE(CloseKeys(window));
        EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(a) == nullptr; }));
        EXPECT_TRUE(SpinUntil([&] { return windowWatch.Gone() && rebarWatch.Gone() && barWatch.Gone(); }))
            << "window " << windowWatch.Gone() << ", area " << rebarWatch.Gone() << ", bar " << barWatch.Gone();
        Reset();
    }
    // A new window's area lays out as before.
    const uint64_t id = OpenReady("n.txt", "new\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Settled(OVToolbarAreaOfWindow(OVDocumentWindow(id))));
}

// An area something still holds when its window is closed by Ctrl+W (a queued pass over its
// bars holds it so): the area forgets the window and leaves the list of areas, so that no
// pass asks the freed window for its application and the next window (which may be made
// at the freed one's address) gets its own area.
TEST_F(ToolbarBarsWindowTest, AnAreaHeldPastItsWindowForgetsTheWindow)
{
    const uint64_t id = OpenReady("held.txt", "one\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(FilterInArea(id), nullptr);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    ASSERT_NE(rebar, nullptr);
    g_object_ref(rebar);
    OVToolbarBarsChangedSoon(window);
    const CWatch windowWatch(window);
    ASSERT_TRUE(CloseKeys(window));
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(id) == nullptr && windowWatch.Gone(); }));
    const std::vector<OvRebar*> areas = OVToolbarAreas();
    EXPECT_EQ(std::count(areas.begin(), areas.end(), rebar), 0) << "the area left the list with its window";
    EXPECT_EQ(OVRebarWindow(rebar), nullptr);
    EXPECT_EQ(ov::gtk::OVRebarWorkWindow(rebar), nullptr) << "the buttons' host forgot the window";
    // The next windows have areas of their own that lay out.
    for (int i = 0; i < 3; ++i) {
        const uint64_t next = OpenReady("n" + std::to_string(i) + ".txt", "new\n");
        ASSERT_NE(next, 0u);
        OvRebar* area = OVToolbarAreaOfWindow(OVDocumentWindow(next));
        ASSERT_NE(area, nullptr);
        EXPECT_NE(area, rebar);
        EXPECT_TRUE(Settled(area));
        OVToolbarBarsChangedSoon(OVDocumentWindow(next));
        ASSERT_TRUE(CloseKeys(OVDocumentWindow(next)));
        EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(next) == nullptr; }));
    }
    g_object_unref(rebar);
}

// Window > New Horizontal Group takes the current document, its filter bar in the area, to a
// window of its own: the bar stands in the new window's area with the keys and its text, the
// old area lets it go; closing the document there takes the bar, and the old window resized
// and rebuilt stays sound.
TEST_F(ToolbarBarsWindowTest, ATabMovedToAnotherWindowTakesItsBarAlong)
{
    uint64_t a = 0, b = 0;
    OvFilterBar* bar = nullptr;
    GtkWindow* window = TwoTabsFilterTyping(a, b, bar);
    ASSERT_NE(window, nullptr);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    ASSERT_TRUE(Type(b, "tw"));
    ASSERT_TRUE(ClickMenu(window, {"Window", "New Horizontal Group"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(b) && OVDocumentWindow(b) != window; }));
    GtkWindow* other = OVDocumentWindow(b);
    OvRebar* otherRebar = OVToolbarAreaOfWindow(other);
    ASSERT_NE(otherRebar, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(otherRebar, OVToolbarBandFilter) == GTK_WIDGET(bar); }));
    ASSERT_TRUE(Settled(otherRebar));
    EXPECT_EQ(InBand(otherRebar, GTK_WIDGET(bar), OVToolbarBandFilter), "");
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFilter) == nullptr; })) << "the old area let it go";
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}}));
    EXPECT_EQ(OVFilterBarString(bar), u"tw") << "its text kept";
    ASSERT_TRUE(ClickIntoFilter(bar));
    ASSERT_TRUE(Keys(b, {"End"}));
    ASSERT_TRUE(Type(b, "o"));
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarString(bar) == u"two"; })) << "typed into in the new window";

    // Its document closed there: the bar and the window go; the old window, resized and
    // rebuilt, lays out with no trace of it.
    const CWatch otherWatch(other), barWatch(bar);
    ASSERT_TRUE(CloseKeys(other));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(b) == nullptr; }));
    EXPECT_TRUE(SpinUntil([&] { return otherWatch.Gone() && barWatch.Gone(); }));
    ASSERT_TRUE(GtkTestXDo(XidOf(window), {"windowsize", "WID", "1500", "560"}));
    g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(window)) == 1500; }));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(OVRebarBarOf(rebar, OVToolbarBandFilter), nullptr);
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}}));
    // The filter bar of the document left still comes into the area.
    ASSERT_TRUE(OVSelectDocument(a));
    EXPECT_NE(FilterInArea(a), nullptr);
}

// A tab moved to a window of its own from the menu (Window > New Horizontal Group) takes its
// keys along: to its lent box (the filter or the find bar in the area, the filter bar above
// the panes) with the caret after what was typed, or to its text; everything typed after the
// move reaches the box or the text, and nothing else changes.
TEST_F(ToolbarBarsWindowTest, ATabMovedToAnotherWindowKeepsItsKeysWhereTheyWere)
{
    struct CCase {
        const char* name;
        bool box, find, inArea;
    };
    const CCase cases[] = {
        {"the filter bar in the area", true, false, true},
        {"the find bar in the area", true, true, true},
        {"the filter bar above the panes", true, false, false},
        {"the text", false, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t a = 0, b = 0;
        GtkWindow* window = TwoTabs(a, b);
        ASSERT_NE(window, nullptr);
        GtkWidget* box = c.box ? LentBoxWithTheKeys(b, c.find, c.inArea) : nullptr;
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(b).front()));
        if (c.box) {
            ASSERT_NE(box, nullptr);
        } else {
            ASSERT_TRUE(WaitUntilStill(text));
            ASSERT_TRUE(ClickCharAt(b, 0, 0, 0.25));
            ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text); }));
        }
        const std::string aText = Text(a), bText = Text(b);
        CTyping intoB(b, box);  // its box, or its text from its start
        ASSERT_TRUE(intoB.Type("k"));
        ASSERT_TRUE(ClickMenu(window, {"Window", "New Horizontal Group"}));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(b) && OVDocumentWindow(b) != window; }));
        GtkWindow* other = OVDocumentWindow(b);
        OvRebar* otherRebar = OVToolbarAreaOfWindow(other);
        GtkWidget* bar = box ? gtk_widget_get_ancestor(box, c.find ? OV_TYPE_FIND_BAR : OV_TYPE_FILTER_BAR) : nullptr;
        if (c.inArea) {
            ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(otherRebar, c.find ? OVToolbarBandFind : OVToolbarBandFilter) == bar; }));
        }
        ASSERT_TRUE(Settled(otherRebar));
        EXPECT_TRUE(intoB.TypeOnceTheKeysAreThere("m")) << "in the new window";
        EXPECT_EQ(Text(a), aText);
        if (c.box) {
            EXPECT_EQ(Text(b), bText);
        }
        ASSERT_TRUE(CloseAll({a, b}));
        Reset();
    }
}

// Window > Move to Previous Group clicked in the menu bar of the window a tab went to by
// Window > New Horizontal Group moves that tab back into the first window, where it is shown
// with the keys in its text; the emptied window goes.
TEST_F(ToolbarBarsWindowTest, MoveToPreviousGroupFromTheSecondWindowsMenuBarMovesItsTabBack)
{
    uint64_t a = 0, b = 0;
    GtkWindow* window = TwoTabs(a, b);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ClickMenu(window, {"Window", "New Horizontal Group"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(b) && OVDocumentWindow(b) != window; }));
    ASSERT_TRUE(MenuClosed(window));
    GtkWindow* other = OVDocumentWindow(b);
    ASSERT_TRUE(Settled(OVToolbarAreaOfWindow(other)));
    // b's keys in its text, in the second window (placed below the first, its long Window
    // menu shortened to the room below its menu bar).
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(b).front()));
    ASSERT_TRUE(WaitUntilStill(text));
    ASSERT_TRUE(ClickCharAt(b, 0, 0, 0.25));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text); }));
    const std::string aText = Text(a);
    CTyping intoB(b, nullptr);  // its text from its start
    const CWatch otherWatch(other);
    ASSERT_TRUE(ClickMenu(other, {"Window", "Move to Previous Group"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(b) == window; })) << "b stayed in the second window";
    EXPECT_TRUE(SpinUntil([&] { return otherWatch.Gone(); })) << "the emptied window goes";
    EXPECT_EQ(OVDocumentsIn(window), (std::vector<uint64_t>{a, b}));
    EXPECT_EQ(OVCurrentDocumentIn(window), b);
    EXPECT_TRUE(intoB.TypeOnceTheKeysAreThere("m")) << "in the first window";
    EXPECT_EQ(Text(a), aText);
    ASSERT_TRUE(CloseAll({a, b}));
}

// A tab switch or a close chosen from the menu bar (Window > Next Tab, Window > Previous Tab,
// File > Close) gives the keys to the tab shown, where they were when it was left: its lent
// box (the filter bar in the area or above the panes, the find bar in the area) or its text;
// and a menu command that switches nothing (View > Status Bar, twice) leaves the keys in the
// box with its text unselected: everything typed after lands after what was typed before.
TEST_F(ToolbarBarsWindowTest, MenuCommandsGiveTheKeysBackWhereTheTabShownHadThem)
{
    struct CCase {
        const char* name;
        bool find, inArea;
    };
    const CCase cases[] = {
        {"the filter bar in the area", false, true},
        {"the find bar in the area", true, true},
        {"the filter bar above the panes", false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
        const uint64_t a = OpenReady("ma.txt", "one\n");
        const uint64_t b = OpenReady("mb.txt", "two\n");
        const uint64_t d = OpenReady("md.txt", "three\n");
        ASSERT_TRUE(a && b && d);
        GtkWindow* window = OVDocumentWindow(a);
        ASSERT_TRUE(OVDocumentWindow(b) == window && OVDocumentWindow(d) == window);
        // d's keys in its text; b's in its box (b current).
        GtkWidget* dText = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(d).front()));
        ASSERT_TRUE(WaitUntilStill(dText));
        ASSERT_TRUE(ClickCharAt(d, 0, 0, 0.25));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(dText); }));
        ASSERT_TRUE(OVSelectDocument(b));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == b; }));
        GtkWidget* box = LentBoxWithTheKeys(b, c.find, c.inArea);
        ASSERT_NE(box, nullptr);
        std::string dString = Text(d);
        const std::string aString = Text(a), bString = Text(b);
        CTyping intoBox(b, box);
        ASSERT_TRUE(intoBox.Type("tw"));
        // A command that switches nothing.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(ClickMenu(window, {"View", "Status Bar"}));
            ASSERT_TRUE(MenuClosed(window));
            EXPECT_TRUE(intoBox.TypeOnceTheKeysAreThere("o"));
        }
        // To d and back.
        ASSERT_TRUE(ClickMenu(window, {"Window", "Next Tab"}));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == d; }))
            << "b still current: " << (OVCurrentDocumentIn(window) == b) << "; a menu open "
            << (GtkTestOpenPopover(GtkTestMenuBar(window)) != nullptr) << ", the keys in " << FocusName(window);
        ASSERT_TRUE(MenuClosed(window));
        EXPECT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(dText); })) << "the keys in " << FocusName(window);
        dString = "x" + dString;
        ASSERT_TRUE(Type(d, "x"));
        EXPECT_TRUE(SpinUntil([&] { return Text(d) == dString; })) << Text(d);
        ASSERT_TRUE(ClickMenu(window, {"Window", "Previous Tab"}));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == b; }));
        ASSERT_TRUE(MenuClosed(window));
        ASSERT_TRUE(Settled(OVToolbarAreaOfWindow(window)));
        EXPECT_TRUE(intoBox.TypeOnceTheKeysAreThere("m")) << "back in the box";
        // d closed from the menu: b, shown again, has its keys in its box.
        ASSERT_TRUE(ClickMenu(window, {"Window", "Next Tab"}));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == d; }));
        ASSERT_TRUE(MenuClosed(window));
        OVMarkDocumentUnchanged(d);
        ASSERT_TRUE(ClickMenu(window, {"File", "Close"}));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(d) == nullptr; }));
        ASSERT_TRUE(MenuClosed(window));
        ASSERT_EQ(OVCurrentDocumentIn(window), b) << "the tab before the closed one";
        ASSERT_TRUE(Settled(OVToolbarAreaOfWindow(window)));
        EXPECT_TRUE(intoBox.TypeOnceTheKeysAreThere("s")) << "back in the box";
        EXPECT_EQ(Text(a), aString);
        EXPECT_EQ(Text(b), bString);
        ASSERT_TRUE(CloseAll({a, b}));
        Reset();
    }
}

// A menu of the menu bar opened by a click on its title and left with Escape gives the keys
// back to the lent box that had them, its text unselected, once no menu of the bar is open: an
// Escape in a submenu closes the menu it came from too, Right walks to the next menu with the
// keys, and they come back once, at the Escape that closes it.
TEST_F(ToolbarBarsWindowTest, AMenuLeftByEscapeGivesTheKeysBackToTheBox)
{
    struct CCase {
        const char* name;
        std::vector<std::string> path;  // clicked
        std::vector<std::string> walk;  // keys that leave a menu open with the keys
    };
    const CCase cases[] = {
        {"View, then Escape", {"View"}, {}},
        {"the submenu View > Wrap, then Escape (it closes its menu too)", {"View", "Wrap"}, {}},
        {"View, Right to the next menu, then Escape", {"View"}, {"Right"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = OpenReady("esc.txt", "alpha\n");
        ASSERT_NE(id, 0u);
        GtkWindow* window = OVDocumentWindow(id);
        GtkWidget* box = LentBoxWithTheKeys(id, false);
        ASSERT_NE(box, nullptr);
        CTyping intoBox(id, box);
        ASSERT_TRUE(intoBox.Type("tw"));
        ASSERT_TRUE(ClickMenu(window, c.path));
        GtkWidget* popover = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(GtkTestMenuBar(window))) != nullptr; }));
        ASSERT_TRUE(WaitUntilStill(popover));
        ASSERT_TRUE(SpinUntil([&] { return MenuHasTheKeys(window); })) << "the keys in " << FocusName(window);
        for (const std::string& key : c.walk) {
            ASSERT_TRUE(Keys(id, {key}));
            // Some idles for the menu's close hook: the keys must stay in the menu shown.
            GtkTestSettle();
            ASSERT_TRUE(SpinUntil([&] { return MenuHasTheKeys(window); }))
                << "after " << key << " a menu still has the keys, not " << FocusName(window) << "; a menu open: "
                << (GtkTestOpenPopover(GtkTestMenuBar(window)) != nullptr);
            EXPECT_FALSE(HasTheKeys(box));
        }
        ASSERT_TRUE(Keys(id, {"Escape"}));
        ASSERT_TRUE(MenuClosed(window));
        EXPECT_TRUE(intoBox.TypeOnceTheKeysAreThere("o")) << "back in the box";
        EXPECT_EQ(Text(id), "alpha\n");
        ASSERT_TRUE(CloseAll({id}));
        Reset();
    }
}

// A tab shown while a menu of the menu bar is open, not by the menu (a script's select, a
// file handed over): the keys stay in the menu, arrows keep walking it; once it is left with
// Escape they go where the tab shown had them (its lent box, or its text), and what is typed
// lands there.
TEST_F(ToolbarBarsWindowTest, ATabShownWhileAMenuIsOpenLeavesTheKeysInTheMenuUntilItCloses)
{
    for (const bool box : {true, false}) {
        SCOPED_TRACE(box ? "the tab shown had its keys in its filter box" : "the tab shown had its keys in its text");
        uint64_t a = 0, b = 0;
        GtkWindow* window = TwoTabs(a, b);
        ASSERT_NE(window, nullptr);
        // a's keys in its box or its text; then b shown, its keys in its text.
        ASSERT_TRUE(OVSelectDocument(a));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == a; }));
        GtkWidget* aText = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(a).front()));
        GtkWidget* aBox = box ? LentBoxWithTheKeys(a, false, false) : nullptr;
        if (box) {
            ASSERT_NE(aBox, nullptr);
        } else {
            ASSERT_TRUE(WaitUntilStill(aText));
            ASSERT_TRUE(ClickCharAt(a, 0, 0, 0.25));
            ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(aText); }));
        }
        ASSERT_TRUE(OVSelectDocument(b));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == b; }));
        GtkWidget* bText = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(b).front()));
        ASSERT_TRUE(WaitUntilStill(bText));
        ASSERT_TRUE(ClickCharAt(b, 0, 0, 0.25));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(bText); }));
        const std::string bString = Text(b);
        std::string aString = Text(a), boxText = aBox ? BoxText(aBox) : "";
        ASSERT_TRUE(ClickMenu(window, {"View"}));
        GtkWidget* popover = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(GtkTestMenuBar(window))) != nullptr; }));
        ASSERT_TRUE(WaitUntilStill(popover));
        ASSERT_TRUE(SpinUntil([&] { return MenuHasTheKeys(window); }));
        ASSERT_TRUE(OVSelectDocument(a));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == a; }));
        GtkTestSettle();
        EXPECT_TRUE(MenuHasTheKeys(window)) << "the keys left the open menu for " << FocusName(window);
        ASSERT_TRUE(Keys(a, {"Down"}));
        EXPECT_TRUE(MenuHasTheKeys(window)) << "the keys left the open menu for " << FocusName(window);
        ASSERT_TRUE(Keys(a, {"Escape"}));
        ASSERT_TRUE(MenuClosed(window));
        // a's text: its pane now (the window's panes show the page shown, whichever widgets
        // they are after the switches since aText was taken).
        GtkWidget* want = aBox ? aBox : GTK_WIDGET(OVTextViewOf(OVDocumentPanes(a).front()));
        EXPECT_TRUE(SpinUntil([&] { return HasTheKeys(want); })) << "the keys in " << FocusName(window);
        ASSERT_TRUE(Type(a, "q"));
        if (aBox) {
            boxText += "q";
            EXPECT_TRUE(SpinUntil([&] { return BoxText(aBox) == boxText; })) << "the box holds " << BoxText(aBox);
        } else {
            aString = "q" + aString;
            EXPECT_TRUE(SpinUntil([&] { return Text(a) == aString; })) << Text(a);
        }
        if (aBox) {
            EXPECT_EQ(Text(a), aString);
        }
        EXPECT_EQ(Text(b), bString);
        ASSERT_TRUE(CloseAll({a, b}));
        Reset();
    }
}

// A dialog chosen from the menu bar (Help > About Orvane) and closed with Escape gives the keys
// back to the lent box that had them (the filter bar in the area, the find bar in the area),
// its text unselected: what is typed after lands after what was typed before.
TEST_F(ToolbarBarsWindowTest, ADialogChosenFromTheMenuGivesTheKeysBackToTheBoxWhenItCloses)
{
    for (const bool find : {false, true}) {
        SCOPED_TRACE(find ? "the find bar" : "the filter bar");
        const uint64_t id = OpenReady(find ? "dfind.txt" : "dfilter.txt", "alpha\n");
        ASSERT_NE(id, 0u);
        GtkWindow* window = OVDocumentWindow(id);
        GtkWidget* box = LentBoxWithTheKeys(id, find);
        ASSERT_NE(box, nullptr);
        CTyping intoBox(id, box);
        ASSERT_TRUE(intoBox.Type("tw"));
        ASSERT_TRUE(ClickMenu(window, {"Help", "About Orvane"}));
        GtkWindow* about = nullptr;
        ASSERT_TRUE(SpinUntil([&] {
            for (GList* w = gtk_window_list_toplevels(), *at = w; at || (g_list_free(w), false); at = at->next)
                if (GTK_IS_WINDOW(at->data) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(at->data)), "About Orvane") == 0 &&
                    gtk_widget_get_mapped(GTK_WIDGET(at->data))) {
                    about = GTK_WINDOW(at->data);
                    g_list_free(w);
                    return true;
                }
            return false;
        }));
        ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(about); }));
        // The window keeps its active state while hidden: the key waits for the X server's focus.
        ASSERT_TRUE(GtkTestXDo(XidOf(about), {"windowfocus", "--sync", "WID", "key", "--window", "WID", "Escape"}));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(about)); }));
        EXPECT_TRUE(intoBox.TypeOnceTheKeysAreThere("o")) << "back in the box";
        EXPECT_EQ(Text(id), "alpha\n");
        ASSERT_TRUE(CloseAll({id}));
        Reset();
    }
}

// A stored arrangement applied while the filter box has the keys: the bar moves into the
// first row and keeps them, typing reaches it.
TEST_F(ToolbarBarsWindowTest, AStoredLayoutAppliedWhileTheBarHasTheKeysKeepsThem)
{
    const uint64_t id = OpenReady("f.txt", "alpha\nbeta\n");
    ASSERT_NE(id, 0u);
    OvRebar* rebar = OVToolbarAreaOfWindow(OVDocumentWindow(id));
    OvFilterBar* bar = FilterInArea(id);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ClickIntoFilter(bar));
    ASSERT_TRUE(OVSetToolbarLayout({{0, true, 0}, {51, false, 0}, {1, true, 0}}));
    ASSERT_TRUE(SpinUntil([&] {
        return OVRebarModel(rebar).RowsOfBands() == std::vector<std::vector<OVToolbarBand>>{{0, 51}, {1}};
    }));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_EQ(InBand(rebar, GTK_WIDGET(bar), OVToolbarBandFilter), "");
    EXPECT_TRUE(OVFilterBarHasFocus(bar)) << "the keys stay in the box";
    ASSERT_TRUE(Type(id, "beta"));
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarString(bar) == u"beta"; }));
    EXPECT_EQ(Text(id), "alpha\nbeta\n") << "nothing typed into the document";
}

// Escape in the filter box in the area shows every line again; with "FindBarEscClose" 0 the
// keys go back to the text and the bar stays, with 1 the bar goes back above the panes hidden.
TEST_F(ToolbarBarsWindowTest, EscapeInTheFilterBarInTheAreaFollowsItsOption)
{
    for (const int escCloses : {0, 1}) {
        SCOPED_TRACE(escCloses);
        const uint64_t id = OpenReady("e" + std::to_string(escCloses) + ".txt", "alpha\nbeta one\ngamma\n");
        ASSERT_NE(id, 0u);
        OVSetOptionInt("FindBarEscClose", escCloses);
        OvRebar* rebar = OVToolbarAreaOfWindow(OVDocumentWindow(id));
        OvFilterBar* bar = FilterInArea(id);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(ClickIntoFilter(bar));
        ASSERT_TRUE(Type(id, "beta"));
        ASSERT_TRUE(Keys(id, {"Return"}));
        ASSERT_TRUE(SpinUntil([&] { return Shown(id) == "0101" && !OVFilterBarTimerPending(id); })) << Shown(id);
        ASSERT_TRUE(Keys(id, {"Escape"}));
        EXPECT_TRUE(SpinUntil([&] { return Shown(id) == "1111" && !OVFilterBarTimerPending(id); })) << Shown(id);
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front()));
        if (escCloses == 0) {
            EXPECT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text); })) << "the keys back in the text";
            EXPECT_TRUE(OVFilterBarShown(id));
            EXPECT_EQ(OVRebarBarOf(rebar, OVToolbarBandFilter), GTK_WIDGET(bar));
            EXPECT_EQ(OVFilterBarString(bar), u"beta") << "the text kept in the bar";
        } else {
            EXPECT_TRUE(SpinUntil([&] { return !OVFilterBarShown(id); }));
            EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_parent(GTK_WIDGET(bar)) == GTK_WIDGET(OVDocumentBarSlot(id)); }));
            EXPECT_FALSE(OVFilterBarInRebar(bar));
            EXPECT_EQ(OVRebarBarOf(rebar, OVToolbarBandFilter), nullptr);
        }
        ASSERT_TRUE(Settled(rebar));
        EXPECT_EQ(Text(id), "alpha\nbeta one\ngamma\n");
        ASSERT_TRUE(CloseAll({id}));
        Reset();
    }
}

// Switching tabs away and back with the keys in the filter box: the bar leaves the area and
// comes back, and typing then reaches the box.
TEST_F(ToolbarBarsWindowTest, TheFilterBoxKeepsTheKeysAcrossATabSwitch)
{
    uint64_t a = 0, b = 0;
    OvFilterBar* bar = nullptr;
    GtkWindow* window = TwoTabsFilterTyping(a, b, bar);
    ASSERT_NE(window, nullptr);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    // Real clicks on the tabs above the page.
    OvTabBar* tabs = OVTabBarOf(window);
    ASSERT_NE(tabs, nullptr);
    const auto clickTab = [&](size_t index) {
        if (!WaitUntilStill(GTK_WIDGET(tabs)))
            return false;
        const COVRect tab = OVTabBarModel(tabs).RectOfTab(index);
        return GtkTestClickAt(GTK_WIDGET(tabs), tab.x + 10, tab.y + tab.height / 2);
    };
    ASSERT_TRUE(clickTab(0));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == a; }));
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFilter) == nullptr; }));
    ASSERT_TRUE(clickTab(1));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == b; }));
    ASSERT_TRUE(SpinUntil([&] { return OVRebarBarOf(rebar, OVToolbarBandFilter) == GTK_WIDGET(bar); }));
    ASSERT_TRUE(Settled(rebar));
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarHasFocus(bar); })) << "the keys back in the box";
    ASSERT_TRUE(Type(b, "two"));
    EXPECT_TRUE(SpinUntil([&] { return OVFilterBarString(bar) == u"two"; }))
        << gtk_editable_get_text(GTK_EDITABLE(OVFilterBarField(bar))) << " focus "
        << (gtk_root_get_focus(GTK_ROOT(window)) ? G_OBJECT_TYPE_NAME(gtk_root_get_focus(GTK_ROOT(window))) : "none")
        << " active " << gtk_window_is_active(window) << " in field "
        << gtk_widget_is_ancestor(gtk_root_get_focus(GTK_ROOT(window)), OVFilterBarField(bar)) << " mapped "
        << gtk_widget_get_mapped(gtk_root_get_focus(GTK_ROOT(window))) << " has "
        << gtk_widget_has_focus(gtk_root_get_focus(GTK_ROOT(window)));
    EXPECT_EQ(Text(b), "two\n");
}

// The keys given back to a bar lent to the area when its page comes back, after the keys went
// into the other page's text meanwhile: for the find and the filter bar (and the filter bar in
// its place above the panes, where the page switch gave them back), switched by clicks
// on the tabs and by keys (Ctrl+F6 the next tab, Ctrl+Shift+F6 the one before), everything
// typed reaches the box or the text it was typed into.
TEST_F(ToolbarBarsWindowTest, TheKeysComeBackToALentBoxAfterTypingIntoTheOtherTabsText)
{
    struct CWay {
        const char* name;
        const char* away;  // the keys that leave the box's tab; null for a click on the other tab
        const char* back;  // the keys that come back from the other tab's text; null for a click
    };
    const CWay ways[] = {
        {"clicks on the tabs", nullptr, nullptr},
        {"Ctrl+F6 away, Ctrl+Shift+F6 back", "ctrl+F6", "ctrl+shift+F6"},
        {"Ctrl+Shift+F6 away, Ctrl+F6 back", "ctrl+shift+F6", "ctrl+F6"},
        {"Ctrl+F6 away, a click back", "ctrl+F6", nullptr},
        {"a click away, Ctrl+F6 back", nullptr, "ctrl+F6"},
    };
    for (const int pass : {0, 1, 2}) {
        const bool find = pass == 1, inArea = pass != 2;
        SCOPED_TRACE(pass == 0 ? "the filter bar" : pass == 1 ? "the find bar" : "the filter bar above the panes");
        uint64_t a = 0, b = 0;
        GtkWindow* window = TwoTabs(a, b);
        ASSERT_NE(window, nullptr);
        OvRebar* rebar = OVToolbarAreaOfWindow(window);
        GtkWidget* box = LentBoxWithTheKeys(b, find, inArea);
        ASSERT_NE(box, nullptr);
        std::string aText = Text(a);
        const std::string bText = Text(b);
        CTyping intoBox(b, box);
        for (const CWay& way : ways) {
            SCOPED_TRACE(way.name);
            ASSERT_TRUE(HasTheKeys(box)) << FocusName(window);
            ASSERT_TRUE(intoBox.Type("k"));
            ASSERT_TRUE(way.away ? Keys(b, {way.away}) : ClickTabOf(window, 0));
            ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == a; }));
            // Into the other tab's text at its start, and typed there.
            ASSERT_TRUE(WaitUntilStill(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(a).front()))));
            ASSERT_TRUE(ClickCharAt(a, 0, 0, 0.25));
            ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(a).front()))); }))
                << FocusName(window);
            aText = "x" + aText;
            ASSERT_TRUE(Type(a, "x"));
            ASSERT_TRUE(SpinUntil([&] { return Text(a) == aText; })) << Text(a);
            ASSERT_TRUE(way.back ? Keys(a, {way.back}) : ClickTabOf(window, 1));
            ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(window) == b; }));
            GtkWidget* bar = gtk_widget_get_ancestor(box, find ? OV_TYPE_FIND_BAR : OV_TYPE_FILTER_BAR);
            ASSERT_TRUE(SpinUntil([&] {
                return gtk_widget_get_parent(bar) == (inArea ? GTK_WIDGET(rebar) : GTK_WIDGET(OVDocumentBarSlot(b)));
            }));
            ASSERT_TRUE(Settled(rebar));
            EXPECT_TRUE(intoBox.TypeOnceTheKeysAreThere("m")) << "back in the box";
            EXPECT_EQ(Text(a), aText);
            EXPECT_EQ(Text(b), bText);
        }
        ASSERT_TRUE(CloseAll({a, b}));
        Reset();
    }
}

// A seeded walk over six tabs, each with its filter bar lent to the area (the find boxes
// share one text, so the find bar is left to the case above), by real input: a switch by a click on a tab, by Ctrl+F6 or
// Ctrl+Shift+F6, a click into the current page's text or into its lent box, a letter typed.
// After every step the keys are where a simple reference says (each page keeps where they
// were when it was left), and every letter typed lands in the text or box it says.
TEST_F(ToolbarBarsWindowTest, ASeededWalkOverTabsTypesEveryLetterWhereTheKeysWere)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    OVFilterBarSettings::SetIncremental(false);  // the text of the filtered pages stays shown
    struct CRef {
        uint64_t id = 0;
        GtkWidget* box = nullptr;
        std::string text, boxText;
        size_t caret = 0;     // in text
        bool inBox = true;    // where the keys are on this page
    };
    std::vector<CRef> tabs(6);
    for (size_t i = 0; i < tabs.size(); ++i) {
        CRef& tab = tabs[i];
        tab.text = std::string(1, char('A' + i)) + "\n";
        tab.id = OpenReady("walk" + std::to_string(i) + ".txt", tab.text);
        ASSERT_NE(tab.id, 0u);
        tab.box = LentBoxWithTheKeys(tab.id, false);
        ASSERT_NE(tab.box, nullptr) << "tab " << i;
        tab.boxText = BoxText(tab.box);
    }
    GtkWindow* window = OVDocumentWindow(tabs.front().id);
    for (const CRef& tab : tabs)
        ASSERT_EQ(OVDocumentWindow(tab.id), window);
    // A switch lends the area the new page's bar: a click waits until the area is laid out
    // again with it (the text below it moves with the area's height).
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    ASSERT_NE(rebar, nullptr);
    size_t current = tabs.size() - 1;
    int textClicks = 0;
    std::mt19937 random(20261231);
    const auto keysWhereTheReferenceSays = [&] {
        const CRef& tab = tabs[current];
        return OVCurrentDocumentIn(window) == tab.id &&
               (tab.inBox ? HasTheKeys(tab.box)
                          : gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(tab.id).front()))));
    };
    for (int step = 0; step < 300; ++step) {
        const int kind = int(random() % 5);
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind << " on tab " << current);
        CRef& tab = tabs[current];
        switch (kind) {
        case 0: {  // a click on a tab
            const size_t to = random() % tabs.size();
            ASSERT_TRUE(ClickTabOf(window, to));
            current = to;
            break;
        }
        case 1: {  // the next or the tab before by its key
            const bool next = random() % 2;
            ASSERT_TRUE(Keys(tab.id, {next ? "ctrl+F6" : "ctrl+shift+F6"}));
            current = (current + (next ? 1 : tabs.size() - 1)) % tabs.size();
            break;
        }
        case 2: {  // into the text, at the start of its first or (every other time) its last line
            // (two clicks in a row one line apart make no double click)
            const int64_t line = ++textClicks % 2;
            ASSERT_TRUE(Settled(rebar));
            ASSERT_TRUE(WaitUntilStill(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(tab.id).front()))));
            ASSERT_TRUE(ClickCharAt(tab.id, 0, line, 0.25));
            tab.inBox = false;
            tab.caret = line ? tab.text.find('\n') + 1 : 0;
            break;
        }
        case 3:  // into the lent box, after its text
            ASSERT_TRUE(Settled(rebar));
            ASSERT_TRUE(ClickIntoBox(tab.box)) << FocusName(window);
            tab.inBox = true;
            break;
        default: {  // a letter
            const std::string letter(1, char('a' + random() % 26));
            ASSERT_TRUE(SpinUntil(keysWhereTheReferenceSays)) << "the keys in " << FocusName(window);
            ASSERT_TRUE(Type(tab.id, letter));
            if (tab.inBox) {
                tab.boxText += letter;
            } else {
                tab.text.insert(tab.caret, letter);
                ++tab.caret;
            }
            const auto allAsSaid = [&] {
                for (const CRef& t : tabs)
                    if (Text(t.id) != t.text || BoxText(t.box) != t.boxText)
                        return false;
                return true;
            };
            const auto seen = [&] {
                std::string all;
                for (const CRef& t : tabs)
                    all += "[" + Text(t.id) + "|" + BoxText(t.box) + "] ";
                return all;
            };
            EXPECT_TRUE(SpinUntil(allAsSaid)) << "typed " << letter << " into the " << (tab.inBox ? "box" : "text")
                                              << "; each tab's text and box: " << seen();
            break;
        }
        }
        ASSERT_TRUE(SpinUntil(keysWhereTheReferenceSays))
            << "the current document " << OVCurrentDocumentIn(window) << " (" << tabs[current].id
            << "), the keys in " << FocusName(window) << ", the reference says the "
            << (tabs[current].inBox ? "box" : "text");
    }
    for (const CRef& tab : tabs)
        OVMarkDocumentUnchanged(tab.id);
}

}  // namespace

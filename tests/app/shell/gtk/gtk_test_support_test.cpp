// The widget tests' own steps under Xvfb: a real click has been handled by this process once
// the events sent so far are handled (a focus or a state read after it is the one the click left),
// and a widget awaited over frames counts as still only once frames have laid it out where it
// stands (work that keeps the main loop from its frames for a while never lets a place read
// before a queued layout count as the widget's), and a key held long types itself once.

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A window of its own (no application) holding child, shown, destroyed with the scope and
// waited for until it is gone.
class CShownWindow {
public:
    explicit CShownWindow(GtkWidget* child) : m_window(GTK_WINDOW(gtk_window_new()))
    {
        gtk_window_set_default_size(m_window, 320, 200);
        gtk_window_set_child(m_window, child);
        gtk_window_present(m_window);
    }
    ~CShownWindow()
    {
        const GtkTestWatch watch(m_window);
        gtk_window_destroy(m_window);
        SpinUntil([&] { return !watch.Get(); });
    }
    CShownWindow(const CShownWindow&) = delete;
    CShownWindow& operator=(const CShownWindow&) = delete;
    GtkWindow* Get() const { return m_window; }

private:
    GtkWindow* m_window;
};

TEST(GtkTestSupport, AClickIsHandledOnceTheEventsSentSoFarAreHandled)
{
    OV_REQUIRE_DISPLAY();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    GtkWidget* entry = gtk_entry_new();
    GtkWidget* button = gtk_button_new_with_label("Press");
    gtk_box_append(GTK_BOX(box), entry);
    gtk_box_append(GTK_BOX(box), button);
    const CShownWindow window(box);
    ASSERT_TRUE(GtkTestFocusWindow(window.Get()));
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(GtkTestWaitUntilStill(button));
    int clicks = 0;
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { ++*static_cast<int*>(data); }),
                     &clicks);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("click " + std::to_string(round));
        gtk_widget_grab_focus(entry);
        ASSERT_TRUE(GtkTestClickMiddle(button));
        // Read at once, no other turn of the main loop between: the click returns handled.
        EXPECT_EQ(clicks, round) << "the click was handled";
        EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window.Get())), button) << "the focus is where the click put it";
    }
}

// A key held longer than a display's repeat delay (660 ms) types itself once: the tests' X
// server repeats no key, so a press whose release a loaded machine delays is still one press.
// What a key held 1.5 s (longer than the X server's repeat delay) types into an entry.
std::string TextOfAHeldKey()
{
    GtkWidget* entry = gtk_entry_new();
    const CShownWindow window(entry);
    if (!GtkTestFocusWindow(window.Get()))
        return "(no focus)";
    gtk_widget_grab_focus(entry);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.Get()))));
    if (!GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "keydown", "a", "sleep", "1.5", "keyup", "a"}) ||
        !SpinUntil([&] { return *gtk_editable_get_text(GTK_EDITABLE(entry)) != 0; }))
        return "(no key)";
    GtkTestHandleSentEvents();
    return gtk_editable_get_text(GTK_EDITABLE(entry));
}

TEST(GtkTestSupport, AKeyHeldLongTypesOnce)
{
    OV_REQUIRE_DISPLAY();
    EXPECT_EQ(TextOfAHeldKey(), "a");
}

// A server whose keys repeat (one started without "-r", as a display given by hand may be,
// or one something turned repeat on in) types a held key again; the next case starts with
// repeat off all the same (the cases of a file run in the order they are written).
TEST(GtkTestSupport, AServerThatRepeatsKeysTypesAHeldKeyAgain)
{
    OV_REQUIRE_DISPLAY();
    EXPECT_FALSE(GtkTestKeysRepeat()) << "each case starts with the keys not repeating";
    GtkTestSetKeysRepeat(true);
    ASSERT_TRUE(GtkTestKeysRepeat());
    EXPECT_GT(TextOfAHeldKey().size(), 1u) << "the repeat the other key cases never meet";
}

TEST(GtkTestSupport, AHeldKeyAfterACaseThatTurnedRepeatOnTypesOnce)
{
    OV_REQUIRE_DISPLAY();
    EXPECT_FALSE(GtkTestKeysRepeat()) << "each case starts with the keys not repeating";
    EXPECT_EQ(TextOfAHeldKey(), "a");
}

TEST(GtkTestSupport, AWidgetIsStillOnlyOnceFramesHaveLaidItOut)
{
    OV_REQUIRE_DISPLAY();
    GtkWidget* fixed = gtk_fixed_new();
    GtkWidget* button = gtk_button_new_with_label("Moved");
    gtk_fixed_put(GTK_FIXED(fixed), button, 10, 10);
    const CShownWindow window(fixed);
    ASSERT_TRUE(GtkTestWaitUntilStill(button));
    // A move the toolkit lays out at its next frame, while work of a higher priority than the
    // frames is ready for the loop's next twelve turns (as a burst of events is).
    gtk_fixed_move(GTK_FIXED(fixed), button, 80, 60);
    int turns = 12;
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) {
        return gboolean(--*static_cast<int*>(data) > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE);
    }, &turns, nullptr);
    ASSERT_TRUE(GtkTestWaitUntilStill(button, 2));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(button, fixed, &bounds));
    EXPECT_EQ(int(bounds.origin.x), 80) << "still where it was laid out, not where it stood before";
    EXPECT_EQ(int(bounds.origin.y), 60);
    EXPECT_TRUE(SpinUntil([&] { return turns == 0; }));
}

// A settle ends once what was queued before it has run, on a machine of any speed: the keys
// sent so far typed, a move laid out and drawn at the window's frames, the idle work queued
// before it done; a window destroyed while it waits holds nothing.
TEST(GtkTestSupport, ASettleEndsOnceWhatWasQueuedBeforeItHasRun)
{
    OV_REQUIRE_DISPLAY();
    GtkWidget* fixed = gtk_fixed_new();
    GtkWidget* entry = gtk_entry_new();
    gtk_fixed_put(GTK_FIXED(fixed), entry, 10, 10);
    const CShownWindow window(fixed);
    ASSERT_TRUE(GtkTestFocusWindow(window.Get()));
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(GtkTestWaitUntilStill(entry));
    GtkWindow* other = GTK_WINDOW(gtk_window_new());
    gtk_window_present(other);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(other)); }));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.Get()))));
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "x"}));
    gtk_fixed_move(GTK_FIXED(fixed), entry, 80, 60);
    bool idleRan = false;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return gboolean(G_SOURCE_REMOVE);
    }, &idleRan, nullptr);
    g_idle_add_full(G_PRIORITY_HIGH, [](gpointer data) {
        gtk_window_destroy(GTK_WINDOW(data));
        return gboolean(G_SOURCE_REMOVE);
    }, other, nullptr);
    ASSERT_TRUE(GtkTestSettle());
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "x") << "the key sent before it was typed";
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(entry, fixed, &bounds));
    EXPECT_EQ(int(bounds.origin.x), 80) << "laid out where it was moved";
    EXPECT_EQ(int(bounds.origin.y), 60);
    EXPECT_TRUE(idleRan) << "the work queued before it ran";
}

// Has the X server unmap window behind the toolkit's back (as a window manager minimizing it
// does) and waits until the toolkit has heard of it: whether it no longer draws.
bool UnmapAtServer(GtkWindow* window)
{
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    return GtkTestXDo(xid, {"windowunmap", "WID"}) && SpinUntil([&] { return !GtkTestWindowDraws(GTK_WIDGET(window)); });
}

// A window the X server unmapped behind the toolkit draws no frames while the toolkit still
// counts it mapped: a settle passes it over, whether it became so while the settle waited or
// before the settle began, instead of waiting for its frames until the patience ends.
TEST(GtkTestSupport, ASettlePassesOverAWindowTheServerUnmapped)
{
    OV_REQUIRE_DISPLAY();
    const CShownWindow shown(gtk_label_new("shown"));
    const CShownWindow hidden(gtk_label_new("unmapped"));
    ASSERT_TRUE(GtkTestWaitWindowPlaced(shown.Get()));
    ASSERT_TRUE(GtkTestWaitWindowPlaced(hidden.Get()));
    // Unmapped while the settle waits: at the first frame of the window still shown, from the
    // main loop (not inside the frame).
    struct CUnmapLater {
        GtkWindow* window;
        bool unmapped = false;
    } later{hidden.Get()};
    gtk_widget_add_tick_callback(GTK_WIDGET(shown.Get()), [](GtkWidget*, GdkFrameClock*, gpointer data) {
        g_idle_add_full(G_PRIORITY_HIGH, [](gpointer laterData) {
            auto* l = static_cast<CUnmapLater*>(laterData);
            l->unmapped = UnmapAtServer(l->window);
            return gboolean(G_SOURCE_REMOVE);
        }, data, nullptr);
        return gboolean(G_SOURCE_REMOVE);
    }, &later, nullptr);
    EXPECT_TRUE(GtkTestSettle(4)) << "a window unmapped while the settle waits counts as done";
    ASSERT_TRUE(later.unmapped);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(hidden.Get()))) << "the toolkit still counts it mapped";
    // Unmapped before the settle began; the window shown is waited for all the same.
    const GtkTestFrameCounter frames(GTK_WIDGET(shown.Get()));
    EXPECT_TRUE(GtkTestSettle()) << "a window unmapped before the settle is passed over";
    EXPECT_GE(frames.Frames(), 2) << "the window shown was waited for";
}

// A window that goes while its place is awaited ends the wait with false (the X server is not
// asked about the window it no longer has, which would end the program).
TEST(GtkTestSupport, AWindowThatGoesWhileItsPlaceIsAwaitedEndsTheWait)
{
    OV_REQUIRE_DISPLAY();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 200, 100);
    gtk_window_present(window);
    // Destroyed at its second frame, before three still looks a frame apart can pass.
    int ticks = 0;
    gtk_widget_add_tick_callback(GTK_WIDGET(window), [](GtkWidget* widget, GdkFrameClock*, gpointer data) {
        if (++*static_cast<int*>(data) < 2)
            return gboolean(G_SOURCE_CONTINUE);
        g_idle_add_full(G_PRIORITY_HIGH, [](gpointer w) {
            gtk_window_destroy(GTK_WINDOW(w));
            return gboolean(G_SOURCE_REMOVE);
        }, widget, nullptr);
        return gboolean(G_SOURCE_REMOVE);
    }, &ticks, nullptr);
    const GtkTestWatch watch(window);
    EXPECT_FALSE(GtkTestWaitWindowPlaced(window));
    EXPECT_EQ(watch.Get(), nullptr) << "the window went";
    EXPECT_TRUE(GtkTestSettle()) << "the program goes on";
}

}  // namespace

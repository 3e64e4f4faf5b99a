#pragma once
// Shared by the widget tests: the run's private folder, the display check, a main-loop
// spinner, xdotool run within a bound, the clipboard's text, a string property's value and the
// private fontconfig file.

#include "tests/app/shell/gtk/program_run.h"
#include "tests/support/private_fontconfig.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

/// The run's private folder (XDG folders live below it); removed at the end of the run.
const std::filesystem::path& GtkTestRoot();
/// Whether GTK could open a display.
bool GtkTestHasDisplay();

/// How long a widget test waits for what must happen: far beyond what a load of 40 on 15
/// processors delays (a wait that succeeds ends at once; only a failing one waits this long).
inline constexpr double GtkTestPatience = 60;

/// Runs the main loop until done() holds or seconds pass; answers done().
inline bool SpinUntil(const std::function<bool()>& done, double seconds = GtkTestPatience)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
    return done();
}

/// The text on clipboard, read the way another program would (empty when it holds none).
inline std::string GtkTestClipboardText(GdkClipboard* clipboard)
{
    struct CRead {
        bool done = false;
        std::string text;
    } read;
    gdk_clipboard_read_text_async(clipboard, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<CRead*>(data);
        if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
            r->text = text;
            g_free(text);
        }
        r->done = true;
    }, &read);
    SpinUntil([&] { return read.done; });
    return read.text;
}

/// The string property name of object (a message's text, a setting's value); "" for none.
inline std::string GtkTestStringProperty(gpointer object, const char* name)
{
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

/// A visible message window (an alert, a question) of this process; null for none.
inline GtkWidget* GtkTestMessageShowing()
{
    GtkWidget* message = nullptr;
    for (guint i = 0; GListModel* tops = gtk_window_get_toplevels(); ++i) {
        GtkWidget* w = GTK_WIDGET(g_list_model_get_item(tops, i));
        if (!w)
            break;
        g_object_unref(w);
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w))
            message = w;
    }
    return message;
}

/// Runs xdotool with args, "WID" in them replaced by xid; whether it ran and succeeded. One
/// that does not end within its bound (GtkTestRunProgram) is killed and fails the test.
inline bool GtkTestXDo(const std::string& xid, std::vector<std::string> args)
{
    std::vector<std::string> argv{"xdotool"};
    for (std::string& a : args)
        argv.push_back(a == "WID" ? xid : a);
    return GtkTestRunProgram(argv);
}

/// Runs args (the program found on PATH) while the main loop turns (a drag needs this process
/// to answer the drop protocol between the pointer's moves); true when it exited with 0 (an
/// xdotool chain's keys as device input: GtkTestKeysAsDeviceInput). One
/// that does not end within seconds (when not given, GtkTestProgramBound(args)) is killed and
/// fails the test.
inline bool GtkTestRunLive(std::vector<std::string> given, double seconds = -1)
{
    std::vector<std::string> args = GtkTestKeysAsDeviceInputNow(given);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &pid, nullptr))
        return false;
    // The end is shared with the watch, which reaps the child and may outlive this call.
    using CEnd = std::shared_ptr<std::optional<int>>;
    const CEnd end = std::make_shared<std::optional<int>>();
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, [](GPid child, int status, gpointer data) {
        **static_cast<CEnd*>(data) = status;
        g_spawn_close_pid(child);
    }, new CEnd(end), [](gpointer data) { delete static_cast<CEnd*>(data); });
    const double bound = seconds >= 0 ? seconds : GtkTestProgramBound(args);
    if (SpinUntil([&] { return end->has_value(); }, bound))
        return g_spawn_check_wait_status(**end, nullptr);
    kill(pid, SIGKILL);
    SpinUntil([&] { return end->has_value(); }, ProgramPatience);
    ADD_FAILURE() << "\"" << GtkTestCommandLine(args) << "\" did not end within " << GtkTestSeconds(bound) << " s: killed";
    return false;
}

/// Runs xdotool with args, "WID" in them replaced by xid, while the main loop turns
/// (GtkTestRunLive); whether it ran and succeeded.
inline bool GtkTestXDoLive(const std::string& xid, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    for (const std::string& a : args)
        argv.push_back(a == "WID" ? xid : a);
    return GtkTestRunLive(std::move(argv));
}

/// Waits with the main loop turning until child ends (a script that reads this process's
/// accessibility tree needs the loop to answer); true when it exited with 0. One that does not
/// end within seconds is killed and fails the test with a message naming what it is.
inline bool GtkTestWaitSubprocess(GSubprocess* child, const std::string& what, double seconds = ProgramPatience)
{
    // The flag is shared with the callback, which may come after a wait that gave up.
    const auto done = std::make_shared<bool>(false);
    g_subprocess_wait_async(child, nullptr, [](GObject*, GAsyncResult*, gpointer data) {
        auto* flag = static_cast<std::shared_ptr<bool>*>(data);
        **flag = true;
        delete flag;
    }, new std::shared_ptr<bool>(done));
    if (SpinUntil([&] { return *done; }, seconds))
        return g_subprocess_get_if_exited(child) && g_subprocess_get_exit_status(child) == 0;
    g_subprocess_force_exit(child);
    SpinUntil([&] { return *done; }, ProgramPatience);
    ADD_FAILURE() << what << " did not end within " << GtkTestSeconds(seconds) << " s: killed";
    return false;
}

/// A menu model's label as its row shows it: "_" marks the access key and "__" is one "_".
inline std::string GtkTestMenuLabelShown(const char* label)
{
    std::string shown;
    for (const char* c = label ? label : ""; *c; ++c)
        if (*c != '_' || c[1] == '_')
            shown += *c == '_' ? *++c : *c;
    return shown;
}

/// The first descendant of root that is a mapped label showing text with a width; null for none.
inline GtkWidget* GtkTestLabelShowing(GtkWidget* root, const std::string& text)
{
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child) && gtk_widget_get_mapped(child) && gtk_widget_get_width(child) > 0 &&
            gtk_label_get_text(GTK_LABEL(child)) == text)
            return child;
        if (GtkWidget* found = GtkTestLabelShowing(child, text))
            return found;
    }
    return nullptr;
}

/// The open popover under root, null for none (and for no root).
inline GtkWidget* GtkTestOpenPopover(GtkWidget* root)
{
    if (!root)
        return nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child))
            return child;
        if (GtkWidget* found = GtkTestOpenPopover(child))
            return found;
    }
    return nullptr;
}

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);
extern "C" GType gdk_x11_surface_get_type(void);

/// The menu bar of a document window: the child of the scrolled window at the top of its
/// content; null for none.
inline GtkWidget* GtkTestMenuBar(GtkWindow* window)
{
    for (GtkWidget* w = gtk_widget_get_first_child(gtk_window_get_child(window)); w; w = gtk_widget_get_next_sibling(w))
        if (GTK_IS_SCROLLED_WINDOW(w))
            for (GtkWidget* bar = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(w)); bar;)
                return GTK_IS_VIEWPORT(bar) ? gtk_viewport_get_child(GTK_VIEWPORT(bar)) : bar;
    return nullptr;
}

/// The point (x, y) of widget in the X window of the surface (window or popover) that shows
/// it, to the nearest pixel, as xdotool's "mousemove --window" takes it; false when widget is
/// not shown there.
inline bool GtkTestWindowPoint(GtkWidget* widget, double x, double y, int& wx, int& wy)
{
    GtkNative* native = gtk_widget_get_native(widget);
    const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
    graphene_point_t at;
    if (!native || !gtk_widget_compute_point(widget, GTK_WIDGET(native), &point, &at))
        return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    wx = int(std::lround(at.x + sx));
    wy = int(std::lround(at.y + sy));
    return true;
}

/// Whether the whole of widget is inside the surface (window or popover) that shows it: a row
/// past the end of a menu taller than its surface cannot be clicked.
inline bool GtkTestInView(GtkWidget* widget)
{
    int x = 0, y = 0;
    GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
    return GtkTestWindowPoint(widget, 0, 0, x, y) && y >= 0 && y + gtk_widget_get_height(widget) <= gtk_widget_get_height(native);
}

/// Follows an object while the main loop runs: null once it was finalized (a widget found
/// before a spin may be gone after it: a menu bar makes its items again when its menu changes).
class GtkTestWatch {
public:
    explicit GtkTestWatch(gpointer object) : m_object(object)
    {
        if (m_object)
            g_object_add_weak_pointer(G_OBJECT(m_object), &m_object);
    }
    ~GtkTestWatch()
    {
        if (m_object)
            g_object_remove_weak_pointer(G_OBJECT(m_object), &m_object);
    }
    GtkTestWatch(const GtkTestWatch&) = delete;
    GtkTestWatch& operator=(const GtkTestWatch&) = delete;
    gpointer Get() const { return m_object; }

private:
    gpointer m_object;
};

/// Counts the frames widget draws from the counter's making on (a tick callback, which also
/// has the widget's surface draw a frame at each tick); the count stops when the widget goes,
/// and the callback is removed at the counter's end. A counter of no widget counts none.
class GtkTestFrameCounter {
public:
    explicit GtkTestFrameCounter(GtkWidget* widget) : m_widget(widget)
    {
        if (widget)
            m_tick = gtk_widget_add_tick_callback(widget, [](GtkWidget*, GdkFrameClock*, gpointer data) {
                ++*static_cast<int64_t*>(data);
                return gboolean(G_SOURCE_CONTINUE);
            }, &m_frames, nullptr);
    }
    ~GtkTestFrameCounter()
    {
        if (m_tick && m_widget.Get())
            gtk_widget_remove_tick_callback(static_cast<GtkWidget*>(m_widget.Get()), m_tick);
    }
    GtkTestFrameCounter(const GtkTestFrameCounter&) = delete;
    GtkTestFrameCounter& operator=(const GtkTestFrameCounter&) = delete;
    /// The widget counted, null once it went.
    GtkWidget* Widget() const { return static_cast<GtkWidget*>(m_widget.Get()); }
    int64_t Frames() const { return m_frames; }

private:
    GtkTestWatch m_widget;
    guint m_tick = 0;
    int64_t m_frames = 0;
};

/// Waits until widget stays where it is on its surface, laid out (not an empty box), at the
/// same size, over five looks 20 ms apart (a window placed, a submenu sliding in, a page laid
/// out) and, when asked, over framesStill frames of its surface too, its window laid out at a size of its own; false when
/// the widget went meanwhile (it is not touched then). The frames count where a click follows
/// into a widget that may still move: work that keeps the main loop from its frames (a burst of
/// events, a load) can hold a layout the toolkit has queued past five looks, and a place read
/// before it is where the widget no longer stands.
inline bool GtkTestWaitUntilStill(GtkWidget* widget, int framesStill = 0)
{
    const GtkTestWatch watch(widget);
    // Frames drawn since the wait began.
    const GtkTestFrameCounter frames(framesStill > 0 ? widget : nullptr);
    const auto where = [&watch] {
        auto* widget = static_cast<GtkWidget*>(watch.Get());
        if (!widget)
            return std::vector<int>{-1, -1, -1, -1};
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(-1, -1, -1, -1);
        GtkNative* native = gtk_widget_get_native(widget);
        // A window shown again is mapped before its first layout: until then it has no size,
        // its widgets keep their old places, and a click there reaches no widget. (Only a
        // window: a menu's popover reports no size of its own while its rows are shown.)
        const bool unlaid = native && GTK_IS_WINDOW(native) &&
                            (gtk_widget_get_width(GTK_WIDGET(native)) <= 0 || gtk_widget_get_height(GTK_WIDGET(native)) <= 0);
        // A widget added to a shown window (a second pane of a split) has no size until the
        // window's next layout: its bounds are an empty box at the window's corner, which stays
        // so over five looks on a loaded machine, and a click meant for it hit the menu bar.
        const bool sizeless = !GTK_IS_NATIVE(widget) && gtk_widget_get_width(widget) <= 0 && gtk_widget_get_height(widget) <= 0;
        if (!native || unlaid || sizeless || !gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds))
            return std::vector<int>{-1, -1, -1, -1};
        return std::vector<int>{int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width),
                                int(bounds.size.height)};
    };
    std::vector<int> last = where();
    int still = 0;
    int64_t framesWhenStill = 0;  // frames at the look that began the still run
    return SpinUntil([&] {
        if (!watch.Get())
            return true;
        g_usleep(20000);
        const std::vector<int> now = where();
        still = now == last && now[0] >= 0 ? still + 1 : 0;
        if (still <= 1)
            framesWhenStill = frames.Frames();
        last = now;
        return still >= 5 && frames.Frames() - framesWhenStill >= framesStill;
    }) && watch.Get();
}

/// Turns the mouse wheel (xdotool) over the scrolled list of the surface (a menu) that shows
/// widget until the whole of widget is in the list's shown part, as a user brings a row past
/// the end of a menu taller than its room (or back its start) into view; whether it is there.
/// A widget already shown whole, or shown without a scrolled list of its own surface, is left
/// as it is (true).
inline bool GtkTestScrollIntoView(GtkWidget* widget)
{
    GtkWidget* scroller = gtk_widget_get_ancestor(widget, GTK_TYPE_SCROLLED_WINDOW);
    // Only a menu's own list scrolls (a menu bar's title sits in the window's scrolled strip).
    if (!scroller || !GTK_IS_POPOVER(gtk_widget_get_native(widget)) ||
        gtk_widget_get_native(scroller) != gtk_widget_get_native(widget))
        return true;
    // Where the widget's top and bottom are in the list's shown part (0 to its height).
    const auto shown = [&](double& top) {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(widget, scroller, &bounds))
            return false;
        top = bounds.origin.y;
        return top >= 0 && top + bounds.size.height <= gtk_widget_get_height(scroller);
    };
    double top = 0;
    if (shown(top))
        return true;
    // The menu laid out where it stays first: a popover just up may not have its size yet.
    if (!GtkTestWaitUntilStill(widget) || !GtkTestWaitUntilStill(scroller))
        return false;
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
    for (int turn = 0; turn < 100 && !shown(top); ++turn) {
        // The pointer at the list's far corner on the side it scrolls to: in the middle it
        // could rest on a row opening a submenu, whose popover then takes the wheel.
        int x = 0, y = 0;
        const double height = gtk_widget_get_height(scroller);
        if (!GtkTestWindowPoint(scroller, gtk_widget_get_width(scroller) - 4.0, top < 0 ? 4.0 : height - 4.0, x, y))
            return false;
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(scroller))));
        const double before = gtk_adjustment_get_value(adjustment);
        if (!GtkTestXDo(xid, {"mousemove", "--window", "WID", std::to_string(x), std::to_string(y), "click", top < 0 ? "4" : "5"}) ||
            !SpinUntil([&] { return gtk_adjustment_get_value(adjustment) != before; }) || !GtkTestWaitUntilStill(widget))
            return false;
    }
    return shown(top);
}

/// Whether the X server shows the window xid (of the default display) now: mapped, its parents
/// (a window manager's frame) mapped too (x_window_state.cpp).
bool GtkTestServerShowsWindow(unsigned long xid);
/// Where the X server shows the window xid (of the default display) now: its place on the
/// screen and its size ({x, y, width, height}); empty when it is not shown (x_window_state.cpp).
std::vector<int> GtkTestServerWindowPlace(unsigned long xid);
/// The states the window manager gives the window xid now ("_NET_WM_STATE_FULLSCREEN" and the
/// like, read from the X server); empty for none or a window gone (x_window_state.cpp).
std::vector<std::string> GtkTestServerWindowStates(unsigned long xid);
/// Asks the window manager, through the toolkit's own connection (so after every request the
/// toolkit made before), to add or remove the state (an "_NET_WM_STATE_" name) of the window
/// xid. Once the server shows the change the manager has answered those requests too: a
/// test's barrier with the window manager (x_window_state.cpp).
void GtkTestAskWindowState(unsigned long xid, const char* state, bool on);
/// Turns the X server's key auto-repeat on or off (the whole keyboard) and waits until the
/// server has done it. A key a test presses is released by the same xdotool run a moment
/// later, but on a loaded machine that run can wait longer than the repeat delay between the
/// two: with repeat on the key types itself again. The wrapper's server starts with it off;
/// the widget tests' main turns it off before each case, for a display given by hand and a
/// server something turned it on in (x_window_state.cpp).
void GtkTestSetKeysRepeat(bool on);
/// Whether the X server repeats a held key (its keyboard's global auto-repeat).
bool GtkTestKeysRepeat();

/// Gives window the keyboard focus and waits until it is the active window; whether it became
/// so. Without a window manager the toolkit's own request (gtk_window_present) carries the
/// time of the last key or button press this process saw, and the X server ignores a focus
/// request older than its last change of the focus: once a focused window closed after the
/// last press (as every case's windows do at its end), a present moves the focus nowhere.
/// xdotool asks at the server's current time, once the window is mapped at the server (the
/// server refuses the focus to a window not yet shown). The same holds for a window the editor
/// presents itself (a dialog, an alert): wait until it is mapped, then give it the focus here.
/// The toolkit counts a surface mapped once it asked for the map: a round trip to the server
/// makes sure the server has mapped it before xdotool's request, which another connection
/// sends (a focus asked of a window not yet viewable fails, and --sync then waits for ever).
inline bool GtkTestFocusWindow(GtkWindow* window)
{
    gtk_window_present(window);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !SpinUntil([&] { return gdk_surface_get_mapped(surface); }))
        return false;
    gdk_display_sync(gdk_surface_get_display(surface));
    // Under a window manager the server's map waits for the manager (it maps its frame first):
    // the focus request needs a window the server shows.
    const unsigned long xWindow = gdk_x11_surface_get_xid(surface);
    if (!SpinUntil([&] { return GtkTestServerShowsWindow(xWindow); }))
        return false;
    const std::string xid = std::to_string(xWindow);
    return GtkTestXDo(xid, {"windowfocus", "--sync", "WID"}) && SpinUntil([&] { return gtk_window_is_active(window); });
}

/// Runs the main loop until this process has handled the events the X server sent it so far
/// (the click or the keys another program such as xdotool just had the server send): a round
/// trip to the server brings them in, then the loop turns while anything is ready, the events
/// first (they come before idle work), a bounded number of turns (work that stays ready, a
/// reading document's, never holds it). A state read after it is the one the input left.
inline void GtkTestHandleSentEvents()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    gdk_display_sync(display);
    for (int turn = 0; turn < 200 && g_main_context_pending(nullptr); ++turn)
        g_main_context_iteration(nullptr, FALSE);
}

/// Whether window draws frames now: mapped and not minimized. A window the X server has
/// unmapped behind the toolkit (a window manager minimizing it, xdotool windowminimize or
/// windowunmap) still counts as mapped to the toolkit but draws none until it is shown again;
/// its surface's state then says it is minimized.
inline bool GtkTestWindowDraws(GtkWidget* window)
{
    if (!window || !gtk_widget_get_mapped(window) || !GTK_IS_NATIVE(window))
        return false;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && (!GDK_IS_TOPLEVEL(surface) ||
                       (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) == 0);
}

/// Waits until what is queued now has run, however long a loaded machine takes: the events
/// the X server sent so far are handled (GtkTestHandleSentEvents), every window of this
/// process that draws (GtkTestWindowDraws) has drawn `frames` more frames (the layout, the
/// sizes and the drawing the events and the work before them queued come with its frames; a
/// window that goes, is unmapped or is minimized meanwhile counts as done), and the work ready
/// after them has run (bounded as there). The wait where nothing names what must come: a
/// window shown or gone settling, nothing happening after an input that must change nothing,
/// a picture taken of a window laid out. Whether the frames came within the patience.
inline bool GtkTestSettle(int frames = 2)
{
    GtkTestHandleSentEvents();
    std::vector<std::unique_ptr<GtkTestFrameCounter>> counted;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (GtkTestWindowDraws(GTK_WIDGET(w->data)))
            counted.push_back(std::make_unique<GtkTestFrameCounter>(GTK_WIDGET(w->data)));
    g_list_free(windows);
    const bool drawn = SpinUntil([&] {
        return std::all_of(counted.begin(), counted.end(), [&](const std::unique_ptr<GtkTestFrameCounter>& c) {
            return !GtkTestWindowDraws(c->Widget()) || c->Frames() >= frames;
        });
    });
    counted.clear();
    GtkTestHandleSentEvents();
    return drawn;
}

/// Waits until a click now is no second click of the one before it: the clicks sent so far
/// handled, then longer than the toolkit's double-click time (gtk-double-click-time, which the
/// text view counts too) passed. The toolkit counts that time between the X server's times of
/// the two presses, so here a time is what must pass (a loaded machine only makes it longer),
/// the main loop turning meanwhile.
inline void GtkTestWaitPastDoubleClick()
{
    GtkTestHandleSentEvents();
    int milliseconds = 400;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-double-click-time", &milliseconds, nullptr);
    SpinUntil([] { return false; }, (milliseconds + 200) / 1000.0);
}

/// Waits until window is shown at the X server and stays where it is there, at the same size,
/// over three looks with a settle between them (GtkTestSettle): a sheet or a panel shown for
/// the first time is moved over its parent once laid out, after it was mapped, and a click
/// computed before the move lands where it no longer stands. Whether it came to stay.
inline bool GtkTestWaitWindowPlaced(GtkWindow* window)
{
    const GtkTestWatch watch(window);
    const auto xidNow = [&watch]() -> unsigned long {
        auto* widget = static_cast<GtkWidget*>(watch.Get());
        GdkSurface* surface = widget && gtk_widget_get_mapped(widget) ? gtk_native_get_surface(GTK_NATIVE(widget)) : nullptr;
        return surface && G_TYPE_CHECK_INSTANCE_TYPE(surface, gdk_x11_surface_get_type()) ? gdk_x11_surface_get_xid(surface) : 0;
    };
    if (!window || !SpinUntil([&] { return !watch.Get() || xidNow() != 0; }) || !watch.Get())
        return false;
    std::vector<int> last;
    int still = 0;
    // A window that goes meanwhile (it closed itself, an idle destroyed it) ends the wait.
    return SpinUntil([&] {
        if (!watch.Get())
            return true;
        GtkTestSettle(1);
        const unsigned long xid = xidNow();
        const std::vector<int> now = xid ? GtkTestServerWindowPlace(xid) : std::vector<int>();
        still = !now.empty() && now == last ? still + 1 : 0;
        last = now;
        return still >= 3;
    }) && watch.Get();
}

/// Runs xdotool with args on the X window xid ("WID" in args) and has this process handle
/// what it sent before it returns (GtkTestHandleSentEvents); whether xdotool ran. Every real
/// click or key of a test that reads a state after it goes through here: a check that could
/// hold already before the input (the focus a box had, a caret where it was, a menu row of a
/// menu that is closing) would pass while the input is still queued, and the step after it
/// would go astray. (Input sent while an operation holds the main loop, from another thread,
/// cannot be handled here and goes through GtkTestXDo.)
inline bool GtkTestXDoHandled(const std::string& xid, std::vector<std::string> args)
{
    const bool sent = GtkTestXDo(xid, std::move(args));
    GtkTestHandleSentEvents();
    return sent;
}

/// xdotool's steps of a click of button 1 where the pointer is, with Shift held when shift.
inline std::vector<std::string> GtkTestClickSteps(bool shift)
{
    if (shift)
        return {"keydown", "shift", "click", "1", "keyup", "shift"};
    return {"click", "1"};
}

/// A real click (xdotool) at (x, y) of widget, in the surface (window or popover) that shows
/// it, handled by the time it returns (GtkTestXDoHandled); whether xdotool ran. click is what
/// xdotool does there: a press of button 1 by default, or another button, a double click
/// ("click", "--repeat", "2", "--delay", "40", "1"), a click with a key held ("keydown",
/// "shift", "click", "1", "keyup", "shift").
inline bool GtkTestClickAt(GtkWidget* widget, double x, double y,
                           const std::vector<std::string>& click = {"click", "1"})
{
    int wx = 0, wy = 0;
    GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
    if (!native || !GtkTestWindowPoint(widget, x, y, wx, wy))
        return false;
    std::vector<std::string> args = {"mousemove", "--window", "WID", std::to_string(wx), std::to_string(wy)};
    args.insert(args.end(), click.begin(), click.end());
    return GtkTestXDoHandled(std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native))), std::move(args));
}

/// A real click (xdotool) in the middle of widget (GtkTestClickAt), handled by the time it
/// returns; whether xdotool ran.
inline bool GtkTestClickMiddle(GtkWidget* widget, const std::vector<std::string>& click = {"click", "1"})
{
    return GtkTestClickAt(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0, click);
}

/// Clicks through the menu bar of window: the title, then each item of path in the menu it
/// opened, each once it is enabled (a menu shown for the first time brings its items' states
/// up to date just after it is shown) and has stopped sliding in, scrolled into view with the
/// wheel where the menu is taller than its room (a window low on the screen gets a menu
/// shortened to the room below it). The bar makes its titles again when the menu folds or
/// unfolds to fit a new width (a window laid out wider), and a list's submenu makes its rows
/// again when the list changes: an item that went while it was awaited is looked for again.
/// Whether every click was made (a failure is added naming the item that was not there).
inline bool GtkTestClickMenu(GtkWindow* window, const std::vector<std::string>& path)
{
    GtkWidget* bar = GtkTestMenuBar(window);
    if (!bar) {
        ADD_FAILURE() << "no menu bar";
        return false;
    }
    const GtkTestWatch barWatch(bar);
    for (const std::string& item : path) {
        bool clicked = false;
        for (int attempt = 0; attempt < 5 && !clicked && barWatch.Get(); ++attempt) {
            GtkWidget* label = nullptr;
            if (!SpinUntil([&] { return (label = GtkTestLabelShowing(bar, item)) && gtk_widget_is_sensitive(label); }))
                break;
            const GtkTestWatch labelWatch(label);
            // An item past the end of a menu taller than its room is scrolled to first.
            clicked = GtkTestWaitUntilStill(label) && labelWatch.Get() && GtkTestScrollIntoView(label) &&
                      labelWatch.Get() && GtkTestClickMiddle(label);
            if (!clicked && labelWatch.Get())
                break;  // still there but never still, or the click failed
        }
        if (!clicked) {
            ADD_FAILURE() << "no enabled menu item " << item;
            return false;
        }
    }
    return true;
}

/// The xdotool steps of a drag with button 1 from (fromX, fromY) to (toX, toY) in the window
/// "WID": pressed, moved there in eight steps 50 ms apart, released.
inline std::vector<std::string> GtkTestDragSteps(int fromX, int fromY, int toX, int toY)
{
    std::vector<std::string> steps = {"mousemove", "--window", "WID", std::to_string(fromX), std::to_string(fromY),
                                      "mousedown", "1"};
    for (int step = 1; step <= 8; ++step)
        for (const std::string& a : {std::string("mousemove"), std::string("--window"), std::string("WID"),
                                     std::to_string(fromX + (toX - fromX) * step / 8),
                                     std::to_string(fromY + (toY - fromY) * step / 8), std::string("sleep"),
                                     std::string("0.05")})
            steps.push_back(a);
    steps.insert(steps.end(), {"mouseup", "1"});
    return steps;
}

#define OV_REQUIRE_DISPLAY()                          \
    do {                                              \
        if (!GtkTestHasDisplay())                     \
            GTEST_SKIP() << "no display";             \
    } while (0)

/// The nodes of what widget draws, over white, at its size (null for nothing drawn); the
/// caller unrefs it.
inline GskRenderNode* GtkTestNodesOnWhite(GtkWidget* widget)
{
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    const GdkRGBA white{1, 1, 1, 1};
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gtk_snapshot_append_color(snapshot, &white, &bounds);
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    return node;
}

/// The widget drawn on white by the cairo renderer offscreen, as PNG bytes (null when the
/// renderer cannot start).
inline GBytes* GtkTestRenderPNG(GtkWidget* widget)
{
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GskRenderNode* node = GtkTestNodesOnWhite(widget);
    GskRenderer* renderer = gsk_cairo_renderer_new();
    GBytes* png = nullptr;
    if (gsk_renderer_realize(renderer, nullptr, nullptr)) {
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        png = gdk_texture_save_to_png_bytes(texture);
        g_object_unref(texture);
        gsk_renderer_unrealize(renderer);
    }
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return png;
}

/// Writes a fontconfig file that lists only DejaVu (no hinting, greyscale antialiasing), its
/// cache in cache: pictures and text widths are the same on every machine.
inline void GtkTestWriteFontConfig(const std::filesystem::path& file, const std::filesystem::path& cache)
{
    WritePrivateFontConfig(file, cache);
}

/// Compares a PNG with the golden picture at golden: every channel within 40, except at most 8
/// pixels. OV_UPDATE_GOLDEN=1 writes the golden instead (and skips). A differing render is kept
/// beside the run's folder as NAME.actual.png for a look.
inline void GtkTestExpectGolden(GBytes* png, const std::filesystem::path& golden)
{
    const auto pixels = [](GBytes* bytes, int& width, int& height) {
        std::vector<uint8_t> data;
        GdkTexture* texture = gdk_texture_new_from_bytes(bytes, nullptr);
        if (!texture)
            return data;
        width = gdk_texture_get_width(texture);
        height = gdk_texture_get_height(texture);
        data.resize(size_t(width) * size_t(height) * 4);
        gdk_texture_download(texture, data.data(), size_t(width) * 4);
        g_object_unref(texture);
        return data;
    };
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(png, &size));
    if (const char* update = std::getenv("OV_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary).write(bytes, std::streamsize(size));
        GTEST_SKIP() << "wrote " << golden;
    }
    gchar* contents = nullptr;
    gsize length = 0;
    ASSERT_TRUE(g_file_get_contents(golden.c_str(), &contents, &length, nullptr)) << golden;
    GBytes* expected = g_bytes_new_take(contents, length);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint8_t> got = pixels(png, w1, h1);
    const std::vector<uint8_t> want = pixels(expected, w2, h2);
    g_bytes_unref(expected);
    ASSERT_EQ(w1, w2) << golden;
    ASSERT_EQ(h1, h2) << golden;
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            if (std::abs(int(got[i + k]) - int(want[i + k])) > 40) {
                ++differing;
                break;
            }
    if (differing > 8) {
        const std::filesystem::path actual = GtkTestRoot() / (golden.stem().string() + ".actual.png");
        std::ofstream(actual, std::ios::binary).write(bytes, std::streamsize(size));
        ADD_FAILURE() << golden << ": " << differing << " pixels differ (the render is " << actual << ")";
    }
}


// Window layouts on GTK (see layouts_host.h).

#include "app/commands/gtk/layouts_host.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/layouts/layouts.h"
#include "app/documents/gtk/cell_bar.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/document_find.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/launch.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ov::gtk {

namespace {

/// The layouts' keys of the filter and find bars, which their owners show and hide.
constexpr std::string_view FilterBarKey = "Filter";
constexpr std::string_view FindBarKey = "Find";

// Filter and Find are not known here, so callers test those two first. For any other unknown key
// the result is none, which makes ViewBarShown answer false and ToggleViewBar do nothing.
std::optional<OVViewBar> ViewBarOf(std::string_view key)
{
    if (key == "LargeFileBar")
        return OVViewBar::LargeFile;
    if (key == "OutlineBar")
        return OVViewBar::Outline;
    if (key == "OutlineGuide")
        return OVViewBar::OutlineGuides;
    return std::nullopt;
}

// The key of a window's number among its data.
constexpr char WindowIdKey[] = "ov-layout-window-id";

}  // namespace

// Numbers a window the first time it is asked for and keeps the number in the window's own data.
// The first window asked about gets 1, the next 2, and asking about the first again still gives 1.
// The counter only grows, so the number of a closed window does not pass to a later one, and 0
// stays free to mean no window.
uint64_t OVLayoutWindowId(GtkWindow* window)
{
    if (!window)
        return 0;
    if (const gpointer id = g_object_get_data(G_OBJECT(window), WindowIdKey))
        return uint64_t(GPOINTER_TO_SIZE(id));
    static uint64_t last = 0;
    g_object_set_data(G_OBJECT(window), WindowIdKey, GSIZE_TO_POINTER(gsize(++last)));
    return last;
}

GtkWindow* OVLayoutWindowOfId(uint64_t id)
{
    // A window that was never numbered has no data and reads as 0, so without this test 0 would
    // match the first such window.
    if (id == 0)
        return nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
        auto* candidate = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        g_object_unref(candidate);  // the list holds it
        if (uint64_t(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(candidate), WindowIdKey))) == id)
            return candidate;
    }
    return nullptr;
}

namespace {

// Layouts hold windows as numbers, not pointers. The methods look the window up again at each
// call, so after it has closed, Frame answers an empty rectangle and the full-screen and frame
// setters do nothing.
class CHost final : public IOVLayoutHost {
public:
    std::vector<uint64_t> DocumentViews() override
    {
        std::vector<uint64_t> views;
        // A view's number is its document's id, which the bar methods below pass on unchanged.
        for (const COVQuitDocument& document : OVOpenDocuments())
            views.push_back(document.id);
        return views;
    }
    bool ViewBarShown(uint64_t view, std::string_view key) override
    {
        if (key == FilterBarKey)
            return OVFilterBarShown(view);
        if (key == FindBarKey)
            return OVFindBarShown(view);
        const std::optional<OVViewBar> bar = ViewBarOf(key);
        return bar && OVViewBarShown(view, *bar);
    }
    void ToggleViewBar(uint64_t view, std::string_view key) override
    {
        if (key == FilterBarKey)
            OVToggleFilterBar(view);
        else if (key == FindBarKey)
            OVToggleFindBar(view);
        else if (const std::optional<OVViewBar> bar = ViewBarOf(key))
            OVToggleViewBar(view, *bar);
    }
    uint64_t LayoutWindow() override
    {
        GApplication* running = g_application_get_default();
        GtkWindow* active = running && GTK_IS_APPLICATION(running) ? gtk_application_get_active_window(GTK_APPLICATION(running)) : nullptr;
        const std::vector<GtkWindow*> documents = OVDocumentWindows();
        // The active window may be a dialog, so it counts only when it is among the document
        // windows. It then wins even over a living COVCommandTarget, which has a say only through
        // the fallback. With no document window at all the answer is 0.
        GtkWindow* window = active && std::find(documents.begin(), documents.end(), active) != documents.end()
                                ? active
                                : OVFrontDocumentWindow();
        if (!window && !documents.empty())
            window = documents.front();  // none focused yet: the first one
        return OVLayoutWindowId(window);
    }
    bool WindowExists(uint64_t window) override { return OVLayoutWindowOfId(window) != nullptr; }
    bool IsFullScreen(uint64_t window) override
    {
        GtkWindow* w = OVLayoutWindowOfId(window);
        return w && gtk_window_is_fullscreen(w);
    }
    void SetFullScreen(uint64_t window, bool fullScreen) override
    {
        if (GtkWindow* w = OVLayoutWindowOfId(window))
            fullScreen ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w);
    }
    COVRect Frame(uint64_t window) override
    {
        GtkWindow* w = OVLayoutWindowOfId(window);
        if (!w)
            return {};
        const COVRect frame = OVWindowFrame(w);
        if (!frame.Empty())
            return frame;
        // Where the window system keeps positions to itself, the size is all there is.
        return {0, 0, double(gtk_widget_get_width(GTK_WIDGET(w))), double(gtk_widget_get_height(GTK_WIDGET(w)))};
    }
    void SetFrame(uint64_t window, const COVRect& frame, bool) override
    {
        if (GtkWindow* w = OVLayoutWindowOfId(window))
            OVPlaceWindow(w, OVFrameInDeviceRange(frame, gtk_widget_get_scale_factor(GTK_WIDGET(w))));
    }
    COVRect WorkArea(uint64_t window) override { return OVVisibleFrameOf(OVLayoutWindowOfId(window)); }
    double ScreenBottom() override
    {
        const COVRect first = OVFirstMonitorFrame();
        // The lower edge, not the height: a first monitor at y 100 and 1080 high gives 1180.
        return first.y + first.height;
    }
    bool OnMonitor(double x, double y) override
    {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return false;
        GListModel* monitors = gdk_display_get_monitors(display);
        for (guint i = 0, n = g_list_model_get_n_items(monitors); i < n; ++i) {
            auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
            GdkRectangle area;
            gdk_monitor_get_geometry(monitor, &area);
            // The list handed out a reference of its own; the geometry is already copied, so it
            // can be released before the test.
            g_object_unref(monitor);
            // The right and bottom edges are excluded: a monitor at x 0 and 1920 wide holds 1919
            // but not 1920, which belongs to a neighbour starting there. A point on a shared edge
            // thus counts for one monitor only.
            if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
                return true;
        }
        return false;
    }
    void UpdateCellBars() override
    {
        OVRefreshCellBars();
        // The Cell Bar item's check mark follows the layout's switch.
        OVInvalidateCommandStates();
    }
};

// Serves both layout actions. Validation enables every tag and asks the shared layouts for the
// check mark each time, so no state is kept here; the closing true makes the action checkable.
COVCommandPerformer TogglePerformer()
{
    return {[](int64_t tag, const COVCommandObject&) { OVLayouts::Shared().Toggle(tag); },
            [](int64_t tag) { return COVCommandState {true, OVLayouts::Shared().Checked(tag)}; }, true};
}

// The retained layout acts on a document window: at once when there is one, else as soon
// as the first one comes (the launch opens its window after this step).
void RestoreWhenAWindowIsThere()
{
    if (!OVDocumentWindows().empty()) {
        OVLayouts::Shared().RestoreAtLaunch();
        return;
    }
    // Static because the captureless callbacks below read it. A value other than 0 means a wait is
    // already under way, and a second call must not connect again.
    static gulong handler = 0;
    if (handler)
        return;
    // A window joins the toplevels before the documents know it: look again at idle.
    handler = g_signal_connect(gtk_window_get_toplevels(), "items-changed", G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer) {
        // Several changes can queue several idles before a document window is there. The first
        // idle that finds one disconnects and sets the handler to 0; those still queued see the 0
        // and leave, so this wait restores the layout once.
        g_idle_add_once([](gpointer) {
            if (!handler || OVDocumentWindows().empty())
                return;
            g_signal_handler_disconnect(gtk_window_get_toplevels(), std::exchange(handler, 0));
            OVLayouts::Shared().RestoreAtLaunch();
        }, nullptr);
    }), nullptr);
}

}  // namespace

void OVInstallLayouts(GtkApplication*)
{
    // The layouts keep using this host after the function returns, so it is static and not a
    // local.
    static CHost host;
    OVLayouts::SetSharedHost(&host);
    OVRegisterLayoutsMenuList(CCommandRegistry::Shared());
    std::vector<int64_t> tags;
    for (int64_t tag = 1; tag <= 16; ++tag)
        tags.push_back(tag);
    // Tags 1 to 16 go in before the performer, which makes the action a family whose state is the
    // marked tag. Were its tags all 0, it would become a plain toggle without a parameter.
    OVSetCommandTags("toggleLayout:", tags);
    OVSetCommandPerformer("toggleLayout:", TogglePerformer());
    OVSetCommandPerformer("toggleLayoutOfKey:", TogglePerformer());
    // Nothing is restored during installation; that waits until the launch reaches its Layouts
    // step, with the host and performers already in place.
    OVLaunchHook(OVLaunchStep::Layouts) = [] {
        RestoreWhenAWindowIsThere();
        return 0;
    };
}

}  // namespace ov::gtk

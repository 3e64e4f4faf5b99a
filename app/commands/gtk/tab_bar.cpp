// The editor's own tab bar (see tab_bar.h).

#include "app/commands/gtk/tab_bar.h"

#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/tab_commands.h"
#include "app/commands/pending/tab_states.h"
#include "app/documents/pending/stand_ins.h"
#include "app/commands/tabs/tab_drag.h"
#include "app/commands/tabs/tab_menu.h"
#include "app/documents/document_list.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/gtk/picture_box.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_draw.h"
#include "app/settings/app_settings.h"
#include "app/shell/options.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/window_frame.h"
#include "core/document/basic_doc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using ov::gtk::CSignalConnection;
using ov::gtk::GFreePtr;
using ov::gtk::GObjectPtr;

// The window's tabs as the bar sees them: its documents in tab order.
class CWindowHost final : public IOVTabBarHost {
public:
    GtkWidget* widget = nullptr;
    COVTabOptions options;

    // The bar's window: the root it stands in (none once it was taken out of its window).
    GtkWindow* Window() const
    {
        GtkRoot* root = gtk_widget_get_root(widget);
        return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    }
    std::vector<COVTabInfo> Tabs() override
    {
        std::vector<COVTabInfo> tabs;
        GtkWindow* window = Window();
        if (!window)
            return tabs;
        // The open documents by id once (a lookup of each in the list made a check of
        // hundreds of tabs quadratic). The table owns its documents: the calls below may
        // change the list while it is read.
        std::unordered_map<uint64_t, std::shared_ptr<COVDocument>> byId;
        {
            const std::vector<std::shared_ptr<COVDocument>>& open = CDocumentList::Shared().Documents();
            byId.reserve(open.size());
            for (const std::shared_ptr<COVDocument>& doc : open)
                byId.emplace(doc->Id(), doc);
        }
        const std::vector<uint64_t> ids = ov::gtk::OVDocumentsIn(window);
        tabs.reserve(ids.size());
        for (uint64_t id : ids) {
            const auto found = byId.find(id);
            if (found == byId.end())
                continue;
            const std::shared_ptr<COVDocument>& doc = found->second;
            COVTabInfo tab;
            tab.id = id;
            tab.title = OVTabTitle(doc->DisplayName(), doc->IsEdited());
            COVTabStates states;
            if (!doc->Reading()) {
                // The core's fields belong to a running read until it ends.
                states.readOnly = doc->CoreDocument()->m_bReadOnly != 0;
                states.filtered = doc->CoreDocument()->IsFilterApplied();
            }
            states.compared = OVTabDocumentCompared(id);
            states.largeFile = OVDocumentInLargeFileView(id);
            tab.symbols = OVTabStateSymbols(states, options);
            tab.path = doc->Path();
            tabs.push_back(std::move(tab));
        }
        return tabs;
    }
    uint64_t Selected() override { return Window() ? ov::gtk::OVCurrentDocumentIn(Window()) : 0; }
    bool OpensAsTabs() override { return OVOpenIn() != 0; }
    // Measured in the widget's own context by the drawing's measure, which keeps the layout it
    // measured and draws it (a tab scrolled into view was shaped twice, once here and once to
    // be drawn).
    double TitleWidth(std::string_view title) override
    {
        PangoContext* context = gtk_widget_get_pango_context(widget);
        if (const guint serial = pango_context_get_serial(context); serial != contextSerial) {
            widths.clear();  // the context changed (resolution, font options): measured anew
            contextSerial = serial;
        }
        std::string text(title);
        auto it = widths.find(text);
        if (it != widths.end())
            return it->second;
        double width = 0;
        if (font) {
            width = ov::gtk::OVTabTitleWidth(context, font, text);
        } else {
            PangoLayout* layout = pango_layout_new(context);
            pango_layout_set_text(layout, text.c_str(), -1);
            int pixels = 0;
            pango_layout_get_pixel_size(layout, &pixels, nullptr);
            g_object_unref(layout);
            width = pixels;
        }
        return widths.emplace(std::move(text), width).first->second;
    }
    double WindowHeight() override
    {
        GtkWindow* window = Window();
        if (!window)
            return 0;
        const int height = gtk_widget_get_height(GTK_WIDGET(window));
        if (height > 0)
            return height;
        int defaultWidth = 0, defaultHeight = 0;
        gtk_window_get_default_size(window, &defaultWidth, &defaultHeight);
        return defaultHeight;
    }

    // Measured title widths by text, for the font below (forgotten when it changes).
    std::unordered_map<std::string, double> widths;
    guint contextSerial = 0;  // of the widget's context they were measured in
    guint laidOutSerial = 0;  // of the widget's context the tabs were last laid out in
    PangoFontDescription* font = nullptr;
    std::string fontKey;
};

// A file's icon as its information gives it (null: none), the key its paintable is kept by in
// the bar's icons, and that paintable while the icons it was found in are kept (iconsMade).
struct CFileIcon {
    GObjectPtr<GIcon> icon;
    std::string key;
    GdkPaintable* paintable = nullptr;  // held by the bar's icons
    guint made = 0;
};

}  // namespace

struct _OvTabBar {
    GtkWidget parent_instance;
    CWindowHost* host;
    COVTabBar* model;
    guint idle;  // the refresh at idle, for a bar whose window paints no frame
    guint tick;  // the refresh at the start of the next frame
    // Laid out once: its style is known, so titles measured at a frame's start are measured
    // in its font (before that, at the first frame's start, they measured nothing).
    bool allocated;
    // Icons and symbols as looked up in iconTheme at iconScale (see IconOf): by the icon a file
    // has, "" for the application's icon, "symbol:" and a name for a symbol.
    std::unordered_map<std::string, GObjectPtr<GdkPaintable>>* icons;
    guint iconsMade;  // counts the times icons was emptied: a paintable kept from before is gone
    // The icon each file's information gives, by path: kept through a change of theme or scale,
    // which looks each icon up once and asks no file again; at each refresh of the tabs, paths
    // no tab shows and files that gave no icon are forgotten.
    std::unordered_map<std::string, CFileIcon>* fileIcons;
    guint64 fileQueries;  // the files asked for their icon (tests)
    GtkIconTheme* iconTheme;  // weak: the theme the icons came from, null before any lookup
    int iconScale;
    CSignalConnection* iconThemeChanged;
    guint64 iconLookups;  // the icons and symbols looked up in the theme (tests)
    std::vector<CSignalConnection>* connections;
    COVTabWheel* wheel;
    ov::gtk::COVTabNodes* nodes;  // the tabs as last drawn
    COVTabDrag* drag;  // a press on a tab and the drag that follows
    int64_t dropAt;    // the insertion mark while a tab is dragged over the bar, -1 for none
    guint64 requests;  // the refreshes asked for (tests)
    // Something else than the selected tab may have changed since the last refresh (a tab
    // came, went, moved or shows another title or symbol, the width changed): the next one
    // asks the window for its tabs. A switch of pages alone changes only the selection.
    bool tabsChanged;
    // Within one click sequence of the toolkit (presses within the double-click time and
    // distance of each other): the document whose close a release of it asked for, 0 for none,
    // and the tab (0 off the tabs) its middle presses last ran their command on.
    uint64_t closeAsked;
    uint64_t middleRan;
    // The tool tip's text (held; made on first use): plain text that wraps anywhere, so that a
    // path longer than a line stays within the screen.
    GtkWidget* tipLabel;
};

G_DEFINE_TYPE(OvTabBar, ov_tab_bar, GTK_TYPE_WIDGET)

// The content of a tab dragged out of its bar: the document it stands for. It is a type of
// this process alone (nothing else can produce or read it); a drop believes it only while the
// drag it came from is still the one running (the process-wide dragged tab below).
G_BEGIN_DECLS
#define OV_TYPE_DRAGGED_TAB (ov_dragged_tab_get_type())
G_DECLARE_FINAL_TYPE(OvDraggedTab, ov_dragged_tab, OV, DRAGGED_TAB, GObject)
G_END_DECLS

struct _OvDraggedTab {
    GObject parent_instance;
    guint64 id;
};

G_DEFINE_TYPE(OvDraggedTab, ov_dragged_tab, G_TYPE_OBJECT)

static void ov_dragged_tab_class_init(OvDraggedTabClass*) {}
static void ov_dragged_tab_init(OvDraggedTab*) {}

namespace {

std::vector<OvTabBar*>& Bars()
{
    static std::vector<OvTabBar*> bars;
    return bars;
}

// A refresh asked for runs at the start of the window's next frame, before its layout and
// paint: a bar waiting for the main loop to go idle showed the old selection for as long as
// tabs were switched faster than frames were painted (the idle never came). The idle stays
// for a bar whose window paints no frames (not shown); whichever comes first refreshes.
void CancelRefresh(OvTabBar* bar)
{
    if (bar->idle) {
        g_source_remove(bar->idle);
        bar->idle = 0;
    }
    if (bar->tick) {
        gtk_widget_remove_tick_callback(GTK_WIDGET(bar), bar->tick);
        bar->tick = 0;
    }
}

gboolean OnIdleRefresh(gpointer data)
{
    OvTabBar* bar = OV_TAB_BAR(data);
    bar->idle = 0;
    CancelRefresh(bar);
    ov::gtk::OVTabBarRefreshNow(bar);
    return G_SOURCE_REMOVE;
}

gboolean OnFrameRefresh(GtkWidget* widget, GdkFrameClock*, gpointer)
{
    OvTabBar* bar = OV_TAB_BAR(widget);
    bar->tick = 0;  // removed by the answer below
    CancelRefresh(bar);
    ov::gtk::OVTabBarRefreshNow(bar);
    return G_SOURCE_REMOVE;
}

void NeedSelectionRefresh(OvTabBar* bar)
{
    ++bar->requests;
    if (!bar->idle)
        bar->idle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, OnIdleRefresh, bar, nullptr);
    if (!bar->tick && bar->allocated)
        bar->tick = gtk_widget_add_tick_callback(GTK_WIDGET(bar), OnFrameRefresh, nullptr, nullptr);
}

void NeedRefresh(OvTabBar* bar)
{
    bar->tabsChanged = true;
    NeedSelectionRefresh(bar);
}

// The titles' font follows the widget's font (a new font measures anew); true when it changed.
bool FollowFont(OvTabBar* bar)
{
    CWindowHost& host = *bar->host;
    PangoFontDescription* font = ov::gtk::OVNewTabTitleFont(gtk_widget_get_pango_context(GTK_WIDGET(bar)));
    gchar* key = pango_font_description_to_string(font);
    if (host.fontKey != key) {
        host.fontKey = key;
        host.widths.clear();
        if (host.font)
            pango_font_description_free(host.font);
        host.font = font;
        bar->model->SettingsChanged();
        g_free(key);
        return true;
    }
    pango_font_description_free(font);
    g_free(key);
    return false;
}

GdkRGBA StyleColour(GtkWidget* widget, const char* name, const GdkRGBA& fallback)
{
    GdkRGBA colour;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    if (gtk_style_context_lookup_color(style, name, &colour))
        return colour;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return fallback;
}

GdkRGBA Parsed(const char* text)
{
    GdkRGBA colour{};
    gdk_rgba_parse(&colour, text);
    return colour;
}

GtkIconTheme* IconTheme(GtkWidget* widget)
{
    return gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
}

GdkPaintable* NamedIcon(GtkWidget* widget, const char* name, int size)
{
    ++OV_TAB_BAR(widget)->iconLookups;
    return GDK_PAINTABLE(gtk_icon_theme_lookup_icon(IconTheme(widget), name, nullptr, size,
                                                    gtk_widget_get_scale_factor(widget), GTK_TEXT_DIR_NONE,
                                                    GtkIconLookupFlags(0)));
}

// Empties the kept icons and symbols (the files' icons stay).
void ClearIcons(OvTabBar* bar)
{
    bar->icons->clear();
    ++bar->iconsMade;
}

// The bar's icons forgotten: they are looked up again when next drawn (a tab whose icon is
// another paintable is drawn anew).
void ForgetIcons(OvTabBar* bar)
{
    ClearIcons(bar);
    gtk_widget_queue_draw(GTK_WIDGET(bar));
}

// Makes the kept icons valid for the bar's icon theme and scale as they are now (once for each
// drawing, before any icon is asked for): a new scale (the window on another monitor) or
// another theme (the display's theme changed, or the bar stands on another display) forgets
// them, and so does a change inside the theme (it tells).
void FollowIconTheme(OvTabBar* bar)
{
    GtkIconTheme* theme = IconTheme(GTK_WIDGET(bar));
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(bar));
    if (theme != bar->iconTheme || scale != bar->iconScale) {
        ClearIcons(bar);
        bar->iconScale = scale;
        if (theme != bar->iconTheme) {
            if (bar->iconTheme)
                g_object_remove_weak_pointer(G_OBJECT(bar->iconTheme), reinterpret_cast<gpointer*>(&bar->iconTheme));
            bar->iconTheme = theme;
            g_object_add_weak_pointer(G_OBJECT(theme), reinterpret_cast<gpointer*>(&bar->iconTheme));
            *bar->iconThemeChanged = CSignalConnection(
                theme, "changed", G_CALLBACK(+[](GtkIconTheme*, OvTabBar* self) { ForgetIcons(self); }), bar);
        }
    }
}

// The theme's signal and weak pointer given back (the bar going): the theme, if it outlives
// the bar, writes into nothing and calls nothing of it.
void LetGoOfIconTheme(OvTabBar* bar)
{
    if (bar->iconThemeChanged)
        *bar->iconThemeChanged = CSignalConnection();
    if (bar->iconTheme) {
        g_object_remove_weak_pointer(G_OBJECT(bar->iconTheme), reinterpret_cast<gpointer*>(&bar->iconTheme));
        bar->iconTheme = nullptr;
    }
}

// The application's icon: the theme's icon of Orvane once installed, else a plain text file.
GdkPaintable* AppIcon(GtkWidget* widget)
{
    const char* name = gtk_icon_theme_has_icon(IconTheme(widget), "org.orvane.Orvane") ? "org.orvane.Orvane"
                                                                                       : "text-x-generic-symbolic";
    return NamedIcon(widget, name, 16);
}

// What the file's information gives for its icon, asked once per path while it gives one.
CFileIcon& FileIconOf(OvTabBar* bar, const std::string& path)
{
    auto& fileIcons = *bar->fileIcons;
    if (auto it = fileIcons.find(path); it != fileIcons.end())
        return it->second;
    ++bar->fileQueries;
    GObjectPtr<GFile> file = GObjectPtr<GFile>::Take(g_file_new_for_path(path.c_str()));
    GObjectPtr<GFileInfo> info = GObjectPtr<GFileInfo>::Take(
        g_file_query_info(file.Get(), G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    CFileIcon made;
    made.icon = GObjectPtr<GIcon>::Ref(info ? g_file_info_get_icon(info.Get()) : nullptr);
    // Files of one type have equal icons: their paintable is kept once, by the icon's text.
    if (made.icon.Get()) {
        GFreePtr<> text{g_icon_to_string(made.icon.Get())};
        made.key = text.Get() ? std::string("icon:") + text.Get() : "file:" + path;
    }
    return fileIcons.emplace(path, std::move(made)).first->second;
}

// At every refresh of the tabs (not of the selection alone): forgets the file icons of paths
// no tab shows any more, so a file closed, changed on disk and opened again is asked anew, and
// every file that gave no icon (missing or unreadable when asked), so it is asked again now.
void ForgetFileIconsOfGoneTabs(OvTabBar* bar)
{
    auto& fileIcons = *bar->fileIcons;
    if (fileIcons.empty())
        return;
    std::unordered_map<std::string, CFileIcon> kept;
    for (const COVTabInfo& tab : bar->model->Tabs())
        if (auto it = fileIcons.find(tab.path); it != fileIcons.end() && it->second.icon.Get())
            kept.emplace(tab.path, std::move(it->second));
    fileIcons = std::move(kept);
}

// The paintable of a file's icon (null: none) kept by key, looked up when not kept; the
// application's icon for none, or when the theme has nothing for it.
GdkPaintable* PaintableOf(OvTabBar* bar, GIcon* gicon, const std::string& key)
{
    auto& icons = *bar->icons;
    if (auto it = icons.find(key); it != icons.end())
        return it->second.Get();
    GdkPaintable* icon = nullptr;
    if (gicon) {
        ++bar->iconLookups;
        icon = GDK_PAINTABLE(gtk_icon_theme_lookup_by_gicon(IconTheme(GTK_WIDGET(bar)), gicon, 16,
                                                            gtk_widget_get_scale_factor(GTK_WIDGET(bar)),
                                                            GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)));
    }
    if (!icon)
        icon = AppIcon(GTK_WIDGET(bar));
    return icons.emplace(key, GObjectPtr<GdkPaintable>::Take(icon)).first->second.Get();
}

// Asked for every tab drawn in every frame: one lookup by path once the icon is known.
GdkPaintable* IconOf(OvTabBar* bar, int64_t index)
{
    const COVTabBar& model = *bar->model;
    if (index < 0 || size_t(index) >= model.Tabs().size() || model.Options().icon == 0)
        return nullptr;
    // "TabIcon" 2, and a document without a file: the application's icon.
    const std::string& path = model.Tabs()[size_t(index)].path;
    static const std::string appIcon;
    if (model.Options().icon == 2 || path.empty())
        return PaintableOf(bar, nullptr, appIcon);
    CFileIcon& file = FileIconOf(bar, path);
    if (!file.paintable || file.made != bar->iconsMade) {
        file.paintable = PaintableOf(bar, file.icon.Get(), file.key);
        file.made = bar->iconsMade;
    }
    return file.paintable;
}

GdkPaintable* SymbolOf(OvTabBar* bar, const std::string& name)
{
    const std::string key = "symbol:" + name;
    auto& icons = *bar->icons;
    auto it = icons.find(key);
    if (it != icons.end())
        return it->second.Get();
    return icons.emplace(key, GObjectPtr<GdkPaintable>::Take(NamedIcon(GTK_WIDGET(bar), name.c_str(), 10)))
        .first->second.Get();
}

ov::gtk::COVTabBarPaint PaintOf(OvTabBar* bar)
{
    GtkWidget* widget = GTK_WIDGET(bar);
    ov::gtk::COVTabBarPaint paint;
    paint.bar = bar->model;
    // The fallbacks, parsed once.
    static const GdkRGBA window = Parsed("#fafafa"), view = Parsed("#ffffff"), text = Parsed("rgba(0,0,0,0.8)"),
                         accent = Parsed("#3584e4");
    paint.colours = ov::gtk::COVTabBarColours::Of(
        StyleColour(widget, "window_bg_color", window), StyleColour(widget, "view_bg_color", view),
        StyleColour(widget, "window_fg_color", text), StyleColour(widget, "accent_bg_color", accent));
    paint.font = bar->host->font;
    FollowIconTheme(bar);
    paint.iconOf = [bar](int64_t index) { return IconOf(bar, index); };
    paint.symbolOf = [bar](const std::string& name) { return SymbolOf(bar, name); };
    paint.dropAt = bar->dropAt;
    paint.nodes = bar->nodes;
    return paint;
}

// Runs a command on the tab (or, off the tabs, on the selected one) once the click's
// handling has ended.
void RunLater(std::string command, uint64_t id)
{
    if (command.empty() || !id)
        return;
    struct CRun {
        std::string command;
        uint64_t id;
    };
    g_idle_add_once(
        [](gpointer data) {
            std::unique_ptr<CRun> run(static_cast<CRun*>(data));
            ov::gtk::OVRunCommandOnTab(run->command, run->id);
        },
        new CRun{std::move(command), id});
}

void OnPressed(GtkGestureClick* gesture, int presses, double x, double y, OvTabBar* bar)
{
    COVTabBar& model = *bar->model;
    const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    const uint64_t tab = model.TabAtPoint(x, y);
    const uint64_t selected = model.SelectedIndex() >= 0 ? model.Tabs()[size_t(model.SelectedIndex())].id : 0;
    const GdkModifierType modifiers = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    if (button == GDK_BUTTON_SECONDARY || (button == GDK_BUTTON_PRIMARY && (modifiers & GDK_CONTROL_MASK))) {
        // The tab menu, for the tab under the pointer (selected first).
        if (tab && ov::gtk::OVSelectDocument(tab))
            ov::gtk::OVShowTabMenu(GTK_WIDGET(bar), tab, x, y);
        return;
    }
    if (button == GDK_BUTTON_MIDDLE) {
        // Every press runs its command, on the tab under it; a later press of one sequence on
        // the tab the last one ran on (a middle double click on one tab) runs nothing more,
        // while one on another tab (the next tab come under the pointer when one closed) does.
        // A later press off the tabs (the rightmost tab closed and left the empty bar under the
        // pointer) runs nothing either: it would act on the selected tab, which nobody pointed at.
        if (presses > 1 && (!tab || tab == bar->middleRan))
            return;
        bar->middleRan = tab;
        RunLater(OVOptionString(tab ? "TabMClickCmd" : "TabMClickOutCmd"), tab ? tab : selected);
        return;
    }
    if (button != GDK_BUTTON_PRIMARY)
        return;
    if (presses == 1)
        bar->closeAsked = 0;
    for (int direction : {0, 1}) {
        const COVRect arrow = model.ArrowRect(direction);
        if (OVRectContains(arrow, x, y)) {
            model.ScrollByArrow(direction);
            gtk_widget_queue_draw(GTK_WIDGET(bar));
            return;
        }
    }
    // A close button pressed closes its tab on the release over it, whatever the count of
    // presses: the next tab's button come under the pointer when its neighbour closed closes
    // that tab too. The button of a tab whose close this sequence already asked for (its tab
    // still there while its question is up or its close waits) is not pressed again.
    // Deliberately, a press on a close button is only a close press: a second press there runs
    // no double-click command, although a double click elsewhere on a tab does. Closing tabs in
    // quick succession is a sequence of close presses, and running the tab's double-click
    // command on the second of them moved the tab that came under the pointer into a window of
    // its own instead of closing it.
    if (model.PressClose(x, y)) {
        if (presses > 1 && model.PressedCloseTab() == bar->closeAsked)
            model.CancelClose();
        gtk_widget_queue_draw(GTK_WIDGET(bar));
        return;
    }
    if (presses == 2) {
        RunLater(OVOptionString(tab ? "TabDblClkCmd" : "TabDblClkOutCmd"), tab ? tab : selected);
        return;
    }
    // Elsewhere the tab is selected.
    if (tab)
        ov::gtk::OVSelectDocument(tab);
    gtk_widget_queue_draw(GTK_WIDGET(bar));
}

// The wheel over a tab switches tabs ("TabWheel"); otherwise (the option off, or the pointer
// off the tabs) it scrolls a bar whose tabs overflow.
gboolean OnScroll(GtkEventControllerScroll* controller, double dx, double dy, OvTabBar* bar)
{
    COVTabBar& model = *bar->model;
    const bool precise = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
    const double delta = dy != 0 ? dy : dx;  // downwards and rightwards are positive
    if (OVOptionBool("TabWheel") && model.Hover() >= 0) {
        // The rule's deltas are the other way round.
        const int change = bar->wheel->Step(-delta, precise);
        if (change != 0)
            if (GtkWindow* window = bar->host->Window())
                ov::gtk::OVSelectSideDocument(window, change);
        return TRUE;
    }
    if (!model.Overflow())
        return FALSE;
    if (model.ScrollByWheel(delta, precise))
        gtk_widget_queue_draw(GTK_WIDGET(bar));
    return TRUE;
}

// The close button pressed closes its tab when the pointer is released over it (asking
// first about an edited document).
void OnReleased(GtkGestureClick*, int, double x, double y, OvTabBar* bar)
{
    const uint64_t id = bar->model->ReleaseClose(x, y);
    gtk_widget_queue_draw(GTK_WIDGET(bar));
    if (!id)
        return;
    bar->closeAsked = id;
    g_idle_add_once([](gpointer data) { ov::gtk::OVCloseDocuments({GPOINTER_TO_SIZE(data)}, [](bool) {}); },
                    GSIZE_TO_POINTER(id));
}

// The click was cancelled (another gesture took the pointer, or the grab broke): the press is
// over without a close. (The click's time running out or the pointer leaving the double-click
// distance while the button is held ends nothing: the release decides by where it is.)
void OnClickCancelled(GtkGesture*, GdkEventSequence*, OvTabBar* bar)
{
    if (bar->model->PressedCloseTab()) {
        bar->model->CancelClose();
        gtk_widget_queue_draw(GTK_WIDGET(bar));
    }
}

void OnMotion(GtkEventControllerMotion*, double x, double y, OvTabBar* bar)
{
    COVTabBar& model = *bar->model;
    if (model.SetHover(model.IndexAtPoint(x, y), model.CloseAtPoint(x, y)))
        gtk_widget_queue_draw(GTK_WIDGET(bar));
}

// The widest a tool tip's line grows, in characters; longer text wraps.
constexpr int TipWidthChars = 80;

// The tab under the pointer tells its file's path (else its title), as plain text.
gboolean OnQueryToolTip(GtkWidget*, int x, int y, gboolean keyboard, GtkTooltip* tooltip, OvTabBar* bar)
{
    const COVTabBar& model = *bar->model;
    const int64_t index = keyboard ? model.SelectedIndex() : model.IndexAtPoint(x, y);
    const std::string text = model.ToolTipOfTab(index);
    if (text.empty())
        return FALSE;
    if (!bar->tipLabel) {
        bar->tipLabel = GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)));
        gtk_label_set_wrap(GTK_LABEL(bar->tipLabel), TRUE);
        gtk_label_set_wrap_mode(GTK_LABEL(bar->tipLabel), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(GTK_LABEL(bar->tipLabel), TipWidthChars);
        gtk_label_set_xalign(GTK_LABEL(bar->tipLabel), 0);
    }
    gtk_label_set_text(GTK_LABEL(bar->tipLabel), text.c_str());
    gtk_tooltip_set_custom(tooltip, bar->tipLabel);
    const COVRect r = model.RectOfTab(index);
    const GdkRectangle area{int(r.x), int(r.y), int(r.width), int(r.height)};
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
}

void OnLeave(GtkEventControllerMotion*, OvTabBar* bar)
{
    if (bar->model->SetHover(-1, -1))
        gtk_widget_queue_draw(GTK_WIDGET(bar));
}

// ---- dragging tabs ----

// The document whose tab is being dragged out of a bar, 0 for none (the dragged tab: set when
// the toolkit's drag has begun, cleared when it ends or its drop is done).
uint64_t g_draggedTab = 0;

// The bar a drag source belongs to while the bar is alive; nullptr once the bar is being torn
// down (its window may close while the drag it started is still ending).
OvTabBar* LiveBarOf(GtkDragSource* source)
{
    GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(source));
    if (!widget || !OV_IS_TAB_BAR(widget))
        return nullptr;
    OvTabBar* bar = OV_TAB_BAR(widget);
    const std::vector<OvTabBar*>& bars = Bars();
    return std::find(bars.begin(), bars.end(), bar) != bars.end() ? bar : nullptr;
}

// A press on a tab (not on its close button or the arrows) may drag it.
void OnDragBegin(GtkGestureDrag*, double x, double y, OvTabBar* bar)
{
    const COVTabBar& model = *bar->model;
    const bool onArrow = OVRectContains(model.ArrowRect(0), x, y) || OVRectContains(model.ArrowRect(1), x, y);
    const uint64_t tab = onArrow || model.CloseAtPoint(x, y) >= 0 ? 0 : model.TabAtPoint(x, y);
    bar->drag->Press(tab, x, y);
}

// Along the bar the pressed tab moves past the tabs the pointer reaches.
void OnDragUpdate(GtkGestureDrag* gesture, double dx, double dy, OvTabBar* bar)
{
    double x0 = 0, y0 = 0;
    if (!gtk_gesture_drag_get_start_point(gesture, &x0, &y0))
        return;
    const COVTabDragStep step = bar->drag->Drag(*bar->model, x0 + dx, y0 + dy);
    if (step.kind != COVTabDragStep::Kind::Move)
        return;
    GtkWindow* window = bar->host->Window();
    const uint64_t moved = bar->drag->Pressed();
    if (!window || !ov::gtk::OVOrderTabsOf(window, step.order))
        return;
    ov::gtk::OVSelectDocument(moved);
    ov::gtk::OVTabBarRefreshNow(bar);  // the next step reads the new places
}

// Escape while a tab is dragged along the bar puts the tabs back in the order they had before
// the drag moved any, and the drag moves nothing more until the button is pressed again. (A
// drag out of the window is the toolkit's: GTK 4.8 on X11 ends it only by a release.)
gboolean OnWindowKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, OvTabBar* bar)
{
    if (keyval != GDK_KEY_Escape)
        return FALSE;
    const uint64_t pressed = bar->drag->Pressed();
    const std::optional<COVTabDragStep> back = bar->drag->Cancel();
    if (!back)
        return FALSE;
    GtkWindow* window = bar->host->Window();
    if (back->kind == COVTabDragStep::Kind::Move && window && ov::gtk::OVOrderTabsOf(window, back->order)) {
        ov::gtk::OVSelectDocument(pressed);
        ov::gtk::OVTabBarRefreshNow(bar);
    }
    return TRUE;
}

void OnDragEnd(GtkGestureDrag*, double, double, OvTabBar* bar)
{
    if (!bar->drag->DraggedOut())
        bar->drag->Release();
}

// The toolkit's drag begins once the pointer is far enough above or below the bar.
GdkContentProvider* OnDragPrepare(GtkDragSource* source, double, double, OvTabBar* bar)
{
    GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(source));
    double x = 0, y = 0;
    if (!gtk_gesture_get_point(GTK_GESTURE(source), sequence, &x, &y) ||
        !bar->drag->WantsOut(x, y, bar->model->BarHeight()) || !ov::gtk::OVDocumentOf(bar->drag->Pressed()))
        return nullptr;
    auto* tab = static_cast<OvDraggedTab*>(g_object_new(OV_TYPE_DRAGGED_TAB, nullptr));
    tab->id = bar->drag->Pressed();
    GdkContentProvider* content = gdk_content_provider_new_typed(OV_TYPE_DRAGGED_TAB, tab);
    g_object_unref(tab);
    return content;
}

// The drag has begun (it is the toolkit's from here on, whichever of the gestures hears of it
// first); its image is the tab as the bar draws it.
void OnDragSourceBegin(GtkDragSource* source, GdkDrag* drag, OvTabBar* bar)
{
    bar->drag->SetDraggedOut();
    // The tab the drag carries (the press may already be forgotten: the gesture along the bar
    // ended when the drag took the pointer).
    GValue value = G_VALUE_INIT;
    g_value_init(&value, OV_TYPE_DRAGGED_TAB);
    GdkContentProvider* content = gdk_drag_get_content(drag);
    if (content && gdk_content_provider_get_value(content, &value, nullptr))
        if (auto* tab = static_cast<OvDraggedTab*>(g_value_get_object(&value)))
            g_draggedTab = tab->id;
    g_value_unset(&value);
    const COVTabBar& model = *bar->model;
    int64_t index = -1;
    for (size_t i = 0; i < model.Tabs().size(); ++i)
        if (model.Tabs()[i].id == g_draggedTab)
            index = int64_t(i);
    const COVRect r = model.RectOfTab(index);
    if (r.Empty())
        return;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    const graphene_rect_t clip = GRAPHENE_RECT_INIT(0, 0, float(r.width), float(r.height));
    gtk_snapshot_push_clip(snapshot, &clip);
    const graphene_point_t offset = GRAPHENE_POINT_INIT(float(-r.x), float(-r.y));
    gtk_snapshot_translate(snapshot, &offset);
    ov::gtk::OVDrawTabBar(snapshot, gtk_widget_get_pango_context(GTK_WIDGET(bar)), PaintOf(bar));
    gtk_snapshot_pop(snapshot);
    const graphene_size_t size = GRAPHENE_SIZE_INIT(float(r.width), float(r.height));
    GdkPaintable* image = gtk_snapshot_free_to_paintable(snapshot, &size);
    if (image) {
        gtk_drag_source_set_icon(source, image, int(r.width / 2), int(r.height / 2));
        g_object_unref(image);
    }
}

// A tab that nothing took gets a window of its own when its window has other tabs, its top
// left 40 points left of and 10 above the point where the drag ended (placed on X11 only).
gboolean OnDragCancel(GtkDragSource*, GdkDrag*, GdkDragCancelReason reason, OvTabBar*)
{
    const uint64_t id = g_draggedTab;
    GtkWindow* from = id ? ov::gtk::OVDocumentWindow(id) : nullptr;
    if (reason != GDK_DRAG_CANCEL_NO_TARGET || !from || !OVTabDragOutMakesWindow(ov::gtk::OVDocumentsIn(from).size()))
        return TRUE;  // the image does not fly back
    struct CSeparate {
        uint64_t id;
        bool placed;
        double x, y;
    };
    auto* separate = new CSeparate{id, false, 0, 0};
    separate->placed = ov::gtk::OVPointerOnScreen(from, separate->x, separate->y);
    // Once the drag's own handling has ended.
    g_idle_add_once(
        [](gpointer data) {
            std::unique_ptr<CSeparate> s(static_cast<CSeparate*>(data));
            GtkWindow* own = ov::gtk::OVDocumentOf(s->id) ? ov::gtk::OVMoveDocumentToWindow(s->id, nullptr) : nullptr;
            if (!own)
                return;
            if (s->placed) {
                const double x = s->x - OVTabDragOutWindowLeft, y = s->y - OVTabDragOutWindowUp;
                if (!ov::gtk::OVMoveWindow(own, x, y)) {
                    // Not realized yet: placed once it is.
                    struct CAt {
                        double x, y;
                    };
                    g_signal_connect_data(own, "realize", G_CALLBACK(+[](GtkWidget* w, CAt* at) {
                                              ov::gtk::OVMoveWindow(GTK_WINDOW(w), at->x, at->y);
                                          }),
                                          new CAt{x, y}, [](gpointer at, GClosure*) { delete static_cast<CAt*>(at); },
                                          GConnectFlags(0));
                }
            }
            OVFireTabMovedEvent(own);
            ov::gtk::OVSelectDocument(s->id);
        },
        separate);
    return TRUE;
}

void OnDragSourceEnd(GtkDragSource* source, GdkDrag*, gboolean, OvTabBar*)
{
    g_draggedTab = 0;
    if (OvTabBar* bar = LiveBarOf(source))
        bar->drag->Release();
}

// Over a bar: a tab of this process's running drag shows its insertion mark and moves; files
// are copied in (opened); anything else is refused.
GdkDragAction OnDropMotion(GtkDropTarget* target, double x, double y, OvTabBar* bar)
{
    GdkDrop* drop = gtk_drop_target_get_current_drop(target);
    GdkContentFormats* formats = drop ? gdk_drop_get_formats(drop) : nullptr;
    if (formats && gdk_content_formats_contain_gtype(formats, OV_TYPE_DRAGGED_TAB)) {
        if (!g_draggedTab)
            return GdkDragAction(0);
        const int64_t at = OVTabDropIndexAt(*bar->model, x, y);
        if (at != bar->dropAt) {
            bar->dropAt = at;
            gtk_widget_queue_draw(GTK_WIDGET(bar));
        }
        return GDK_ACTION_MOVE;
    }
    if (formats && gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST))
        return GDK_ACTION_COPY;
    return GdkDragAction(0);
}

void OnDropLeave(GtkDropTarget*, OvTabBar* bar)
{
    if (bar->dropAt >= 0) {
        bar->dropAt = -1;
        gtk_widget_queue_draw(GTK_WIDGET(bar));
    }
}

gboolean OnDrop(GtkDropTarget*, const GValue* value, double x, double y, OvTabBar* bar)
{
    OnDropLeave(nullptr, bar);
    GtkWindow* window = bar->host->Window();
    if (!window)
        return FALSE;
    if (G_VALUE_HOLDS(value, OV_TYPE_DRAGGED_TAB)) {
        auto* tab = static_cast<OvDraggedTab*>(g_value_get_object(value));
        const std::vector<uint64_t> tabs = ov::gtk::OVDocumentsIn(window);
        if (!tab || !g_draggedTab || tab->id != g_draggedTab || tabs.empty() || !ov::gtk::OVDocumentOf(tab->id))
            return FALSE;
        struct CDrop {
            uint64_t id;
            GtkWindow* window;
            int64_t index;
        };
        // Once the drop's handling has ended: the tab's old window may close when it loses its
        // last tab, and the drag's source with it.
        g_idle_add_once(
            [](gpointer data) {
                std::unique_ptr<CDrop> d(static_cast<CDrop*>(data));
                g_draggedTab = 0;  // done, whether or not the source hears of the drag's end
                const std::vector<GtkWindow*> windows = ov::gtk::OVDocumentWindows();
                if (std::find(windows.begin(), windows.end(), d->window) == windows.end() || !ov::gtk::OVDocumentOf(d->id))
                    return;
                const std::vector<uint64_t> tabs = ov::gtk::OVDocumentsIn(d->window);
                if (ov::gtk::OVDocumentWindow(d->id) == d->window) {
                    ov::gtk::OVOrderTabsOf(d->window, OVTabDropOrder(tabs, d->id, d->index));
                } else {
                    ov::gtk::OVMoveDocumentToWindow(d->id, d->window, int(OVTabDropPlace(tabs, d->id, d->index)));
                    OVFireTabMovedEvent(d->window);
                }
                ov::gtk::OVSelectDocument(d->id);
            },
            new CDrop{tab->id, window, OVTabDropIndexAt(*bar->model, x, y)});
        return TRUE;
    }
    if (G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) {
        std::vector<std::string> paths;
        for (GSList* l = static_cast<GSList*>(g_value_get_boxed(value)); l; l = l->next)
            if (GFreePtr<> path{g_file_get_path(G_FILE(l->data))}; path.Get())
                paths.emplace_back(path.Get());
        GtkApplication* app = gtk_window_get_application(window);
        return app && !paths.empty() && ov::gtk::OVOpenDroppedFiles(app, paths, window);
    }
    return FALSE;
}

void ov_tab_bar_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*)
{
    // The bar never widens its window; its height is its rows' (none while hidden).
    const int size = orientation == GTK_ORIENTATION_VERTICAL ? int(std::ceil(OV_TAB_BAR(widget)->model->FitHeight())) : 0;
    *minimum = *natural = size;
}

void ov_tab_bar_size_allocate(GtkWidget* widget, int width, int, int)
{
    OvTabBar* bar = OV_TAB_BAR(widget);
    bar->allocated = true;
    if (std::abs(double(width) - bar->model->Width()) > 0.5) {
        bar->model->SetWidth(width);
        NeedRefresh(bar);
    }
}

void ov_tab_bar_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    OvTabBar* bar = OV_TAB_BAR(widget);
    if (!bar->model->Shown()) {
        bar->nodes->Clear();  // nothing is kept for a hidden bar
        return;
    }
    // A context changed since the tabs were laid out (its resolution, its font options): they
    // are laid out again at the next frame's start, in the widths the titles now measure.
    if (pango_context_get_serial(gtk_widget_get_pango_context(widget)) != bar->host->laidOutSerial)
        NeedRefresh(bar);
    ov::gtk::COVTabBarPaint paint = PaintOf(bar);
    if (ov::gtk::OVDrawsWithCairo(widget))
        paint.pictureScale = gtk_widget_get_scale_factor(widget);
    ov::gtk::OVDrawTabBar(snapshot, gtk_widget_get_pango_context(widget), paint);
}

void ov_tab_bar_dispose(GObject* object)
{
    OvTabBar* bar = OV_TAB_BAR(object);
    std::erase(Bars(), bar);
    CancelRefresh(bar);
    if (bar->connections)
        bar->connections->clear();
    LetGoOfIconTheme(bar);
    G_OBJECT_CLASS(ov_tab_bar_parent_class)->dispose(object);
}

void ov_tab_bar_finalize(GObject* object)
{
    OvTabBar* bar = OV_TAB_BAR(object);
    // A drawing asked for between dispose and here (a drag's picture) follows the theme again.
    LetGoOfIconTheme(bar);
    delete bar->connections;
    delete bar->wheel;
    delete bar->nodes;
    delete bar->drag;
    if (bar->tipLabel)
        g_object_unref(bar->tipLabel);
    delete bar->icons;
    delete bar->fileIcons;
    delete bar->iconThemeChanged;
    delete bar->model;
    if (bar->host->font)
        pango_font_description_free(bar->host->font);
    delete bar->host;
    G_OBJECT_CLASS(ov_tab_bar_parent_class)->finalize(object);
}

}  // namespace

static void ov_tab_bar_class_init(OvTabBarClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->dispose = ov_tab_bar_dispose;
    object->finalize = ov_tab_bar_finalize;
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->measure = ov_tab_bar_measure;
    widget->size_allocate = ov_tab_bar_size_allocate;
    widget->snapshot = ov_tab_bar_snapshot;
    gtk_widget_class_set_css_name(widget, "ovtabbar");
}

static void ov_tab_bar_init(OvTabBar* bar)
{
    bar->host = new CWindowHost;
    bar->host->widget = GTK_WIDGET(bar);
    bar->model = new COVTabBar(*bar->host);
    bar->icons = new std::unordered_map<std::string, GObjectPtr<GdkPaintable>>;
    bar->fileIcons = new std::unordered_map<std::string, CFileIcon>;
    bar->iconThemeChanged = new CSignalConnection;
    bar->connections = new std::vector<CSignalConnection>;
    bar->wheel = new COVTabWheel;
    bar->nodes = new ov::gtk::COVTabNodes;
    bar->drag = new COVTabDrag;
    bar->dropAt = -1;
    bar->tabsChanged = true;
    // The rows' pictures are drawn at the widget's scale, and the icons looked up at it: a new
    // scale (the window on another monitor) looks the icons up again and draws the rows again,
    // even when nothing else asks for a frame.
    g_signal_connect(bar, "notify::scale-factor",
                     G_CALLBACK(+[](GObject* widget, GParamSpec*, gpointer) { ForgetIcons(OV_TAB_BAR(widget)); }),
                     nullptr);
}

namespace ov::gtk {

COVTabBarColours COVTabBarColours::Of(const GdkRGBA& background, const GdkRGBA& textBackground,
                                      const GdkRGBA& foreground, const GdkRGBA& accent)
{
    COVTabBarColours c;
    c.dark = 0.2126 * background.red + 0.7152 * background.green + 0.0722 * background.blue < 0.5;
    c.background = background;
    c.textBackground = textBackground;
    const auto faded = [&foreground](float alpha) {
        return GdkRGBA{foreground.red, foreground.green, foreground.blue, foreground.alpha * alpha};
    };
    c.label = foreground;
    c.secondary = faded(0.55f);
    c.tertiary = faded(0.3f);
    c.quaternary = faded(0.12f);
    c.separator = faded(0.18f);
    c.accent = accent;
    return c;
}

PangoFontDescription* OVNewTabTitleFont(PangoContext* context)
{
    PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(context));
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    return font;
}

OvTabBar* OVInstallTabBar(GtkWindow* window, GtkBox* content)
{
    auto* bar = OV_TAB_BAR(g_object_new(OV_TYPE_TAB_BAR, nullptr));
    gtk_widget_set_hexpand(GTK_WIDGET(bar), TRUE);
    gtk_box_append(content, GTK_WIDGET(bar));
    auto& connections = *bar->connections;
    // The row cap follows the window's height.
    connections.emplace_back(window, "notify::default-height",
                             G_CALLBACK(+[](GObject*, GParamSpec*, OvTabBar* self) { NeedRefresh(self); }), bar);
    connections.emplace_back(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification",
                             G_CALLBACK(+[](GObject*, OvTabBar* self) {
                                 self->model->SettingsChanged();
                                 self->tabsChanged = true;
                                 OVTabBarRefreshNow(self);
                             }),
                             bar);
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    g_signal_connect(click, "pressed", G_CALLBACK(OnPressed), bar);
    g_signal_connect(click, "released", G_CALLBACK(OnReleased), bar);
    g_signal_connect(click, "cancel", G_CALLBACK(OnClickCancelled), bar);
    gtk_widget_add_controller(GTK_WIDGET(bar), GTK_EVENT_CONTROLLER(click));
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(OnMotion), bar);
    g_signal_connect(motion, "leave", G_CALLBACK(OnLeave), bar);
    gtk_widget_add_controller(GTK_WIDGET(bar), motion);
    gtk_widget_set_has_tooltip(GTK_WIDGET(bar), TRUE);
    g_signal_connect(bar, "query-tooltip", G_CALLBACK(OnQueryToolTip), bar);
    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(scroll, "scroll", G_CALLBACK(OnScroll), bar);
    gtk_widget_add_controller(GTK_WIDGET(bar), scroll);
    // Dragging a tab: along the bar it moves; far enough above or below it goes out as the
    // toolkit's drag (to another window's bar, or to a window of its own).
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(OnDragBegin), bar);
    g_signal_connect(drag, "drag-update", G_CALLBACK(OnDragUpdate), bar);
    g_signal_connect(drag, "drag-end", G_CALLBACK(OnDragEnd), bar);
    gtk_widget_add_controller(GTK_WIDGET(bar), GTK_EVENT_CONTROLLER(drag));
    // The keys go to the window's focus (a pane), not to the bar: its Escape is heard first.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_object(keys, "key-pressed", G_CALLBACK(OnWindowKey), bar, GConnectFlags(0));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
    g_signal_connect(source, "prepare", G_CALLBACK(OnDragPrepare), bar);
    g_signal_connect(source, "drag-begin", G_CALLBACK(OnDragSourceBegin), bar);
    g_signal_connect(source, "drag-cancel", G_CALLBACK(OnDragCancel), bar);
    g_signal_connect(source, "drag-end", G_CALLBACK(OnDragSourceEnd), bar);
    gtk_widget_add_controller(GTK_WIDGET(bar), GTK_EVENT_CONTROLLER(source));
    GtkDropTarget* target = gtk_drop_target_new(G_TYPE_INVALID, GdkDragAction(GDK_ACTION_MOVE | GDK_ACTION_COPY));
    GType types[] = {OV_TYPE_DRAGGED_TAB, GDK_TYPE_FILE_LIST};
    gtk_drop_target_set_gtypes(target, types, G_N_ELEMENTS(types));
    g_signal_connect(target, "enter", G_CALLBACK(OnDropMotion), bar);
    g_signal_connect(target, "motion", G_CALLBACK(OnDropMotion), bar);
    g_signal_connect(target, "leave", G_CALLBACK(OnDropLeave), bar);
    g_signal_connect(target, "drop", G_CALLBACK(OnDrop), bar);
    gtk_widget_add_controller(GTK_WIDGET(bar), GTK_EVENT_CONTROLLER(target));
    Bars().push_back(bar);
    NeedRefresh(bar);
    return bar;
}

OvTabBar* OVTabBarOf(GtkWindow* window)
{
    for (OvTabBar* bar : Bars())
        if (bar->host->Window() == window)
            return bar;
    return nullptr;
}

void OVTabBarsNeedRefresh()
{
    for (OvTabBar* bar : Bars())
        NeedRefresh(bar);
}

void OVTabBarNeedsRefresh(GtkWindow* window)
{
    if (OvTabBar* bar = window ? OVTabBarOf(window) : nullptr)
        NeedRefresh(bar);
}

void OVTabBarSelectionChanged(GtkWindow* window)
{
    if (OvTabBar* bar = window ? OVTabBarOf(window) : nullptr)
        NeedSelectionRefresh(bar);
}

uint64_t OVTabBarRefreshRequests(OvTabBar* bar)
{
    return bar->requests;
}

uint64_t OVTabBarIconLookups(OvTabBar* bar)
{
    return bar->iconLookups;
}

uint64_t OVTabBarFileQueries(OvTabBar* bar)
{
    return bar->fileQueries;
}

uint64_t OVDraggedTab()
{
    return g_draggedTab;
}

GType OVDraggedTabType()
{
    return OV_TYPE_DRAGGED_TAB;
}

int64_t OVTabBarDropMark(OvTabBar* bar)
{
    return bar->dropAt;
}

const COVTabBar& OVTabBarModel(OvTabBar* bar)
{
    return *bar->model;
}

// The places follow the widget's context (a new resolution or font options measure the titles
// anew, so the tabs are laid out again); true when it changed since the last layout.
bool FollowContext(OvTabBar* bar)
{
    const guint serial = pango_context_get_serial(gtk_widget_get_pango_context(GTK_WIDGET(bar)));
    if (bar->host->laidOutSerial == serial)
        return false;
    bar->host->laidOutSerial = serial;
    bar->model->SettingsChanged();
    return true;
}

size_t OVTabBarKeptDrawings(OvTabBar* bar)
{
    return bar->nodes->Kept();
}

const COVTabNodes& OVTabBarDrawings(OvTabBar* bar)
{
    return *bar->nodes;
}

bool OVTabBarRefreshNow(OvTabBar* bar)
{
    const bool fontChanged = FollowFont(bar);
    const bool contextChanged = FollowContext(bar);
    const COVTabOptions options = COVTabOptions::FromStore();
    // Only the selection may have changed: the tabs of the last refresh stand.
    const bool selectionOnly = !bar->tabsChanged && !fontChanged && !contextChanged && options == bar->model->Options();
    bar->tabsChanged = false;
    bar->host->options = options;
    bar->model->SetOptions(options);
    const double height = bar->model->FitHeight();
    if (!(selectionOnly ? bar->model->RefreshSelectionIfChanged() : bar->model->RefreshIfChanged()))
        return false;
    if (!selectionOnly)
        ForgetFileIconsOfGoneTabs(bar);
    // A bar that wants its band of the toolbar area, or no longer does, moves there or back.
    if (bar->model->WantsBand() != bar->model->InRebar())
        if (GtkWindow* window = bar->host->Window())
            OVToolbarBarsChangedSoon(window);
    if (!bar->model->Shown())
        bar->nodes->Clear();  // a hidden bar keeps no drawings
    if (std::abs(bar->model->FitHeight() - height) > 0.5)
        gtk_widget_queue_resize(GTK_WIDGET(bar));
    gtk_widget_queue_draw(GTK_WIDGET(bar));
    return true;
}

void OVTabBarSetInRebar(OvTabBar* bar, bool inRebar)
{
    if (bar->model->InRebar() == inRebar)
        return;
    bar->model->SetInRebar(inRebar);
    gtk_widget_queue_draw(GTK_WIDGET(bar));
    // The toolbar area is drawn as one picture while it seldom changes; holding the tabs it
    // changes with every switch, and is drawn as its nodes.
    if (GtkWindow* window = bar->host->Window())
        if (OvRebar* area = OVToolbarAreaOfWindow(window))
            OVDrawChildAsPicture(GTK_WIDGET(area), !inRebar);
}

}  // namespace ov::gtk

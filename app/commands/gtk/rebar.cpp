// The toolbar area of a document window and every area at once (see rebar.h).

#include "app/commands/gtk/rebar.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/gtk/main_menu.h"
#include "app/commands/gtk/popup_menu.h"
#include "app/commands/gtk/rebar_actions.h"
#include "app/commands/gtk/toolbar_commands.h"
#include "app/commands/gtk/toolbar_images.h"
#include "app/commands/menu/editor_menu.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/shell/gtk/popover_hold.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace ov::gtk {
// The small widgets (rebar_button.cpp).
GtkWidget* OVNewRebarButton(std::shared_ptr<COVRebarView> view);
GtkWidget* OVNewRebarSeparator();
GtkWidget* OVNewRebarGrip(OVToolbarBand band);
void OVRebarButtonChanged(OvRebarButton* button);
void OVRebarButtonPressed(OvRebar* rebar, OvRebarButton* button, bool dropDown);
void OVRebarGripDrag(OvRebar* rebar, OVToolbarBand band, int step, double x, double y);
}  // namespace ov::gtk

using namespace ov::gtk;

namespace {

// The area's questions to the toolkit, answered with the area's own font context.
class CGtkAreaHost : public IOVToolbarAreaHost {
public:
    explicit CGtkAreaHost(GtkWidget* widget) : m_widget(widget) {}
    double TextWidth(const std::string& text, OVToolbarFontKind kind) override
    {
        int width = 0, height = 0;
        Measure(text, kind, width, height);
        return width;
    }
    double TextHeight(OVToolbarFontKind kind) override
    {
        int width = 0, height = 0;
        Measure("Xg", kind, width, height);
        return height;
    }
    // A built-in icon of the grid, a kept icon or a file's icon.
    bool IconOfReference(const std::string& reference) override
    {
        return OVToolbarIconImage(gtk_widget_get_display(m_widget), reference, int(OVToolbarIconSize()),
                                  gtk_widget_get_scale_factor(m_widget)) != nullptr;
    }
    // The bar the band lends now; the same view for the same bar from one rebuild to the next.
    COVRebarViewPtr BarOfBand(OVToolbarBand band) override
    {
        const std::optional<COVLentBar> bar = OVLentBarOf(Window(), band);
        if (!bar)
            return nullptr;
        auto it = m_lent.find(bar->widget);
        if (it == m_lent.end()) {
            auto view = std::make_shared<COVRebarView>();
            view->kind = OVRebarViewKind::Bar;
            view->identifier = "OVRebarBar";
            view->widget = bar->widget;
            // The entry holds the bar: another window taking it, or its owner letting it go,
            // cannot leave the entry dangling (or its address to a new widget).
            g_object_ref(bar->widget);
            it = m_lent.emplace(bar->widget, std::make_pair(view, *bar)).first;
        }
        it->second.second = *bar;
        Measure(it->second);
        return it->second.first;
    }
    int MarkdownBarKind() override
    {
        GtkWindow* window = Window();
        const uint64_t id = window ? OVCurrentDocumentIn(window) : 0;
        return id ? OVDocumentMarkdownBarKind(id) : 0;
    }
    GtkWindow* Window() const
    {
        GtkRoot* root = gtk_widget_get_root(m_widget);
        return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    }
    // Each lent bar's size as it asks now (a find bar showing its replace row, more tab rows).
    void MeasureBars()
    {
        for (auto& [widget, entry] : m_lent)
            if (gtk_widget_get_parent(widget) == m_widget)
                Measure(entry);
    }
    // The lent bars by widget: their views and what lends them. Each entry holds a reference
    // to its bar (ReturnBar drops it).
    std::map<GtkWidget*, std::pair<COVRebarViewPtr, COVLentBar>> m_lent;

private:
    static void Measure(std::pair<COVRebarViewPtr, COVLentBar>& entry)
    {
        OVMeasureLentBar(entry.second, entry.first->naturalWidth, entry.first->barHeight, entry.first->minimumWidth);
    }
    void Measure(const std::string& text, OVToolbarFontKind kind, int& width, int& height)
    {
        PangoLayout* layout = gtk_widget_create_pango_layout(m_widget, text.c_str());
        PangoFontDescription* font = OVToolbarFontOf(m_widget, kind);
        pango_layout_set_font_description(layout, font);
        pango_layout_get_pixel_size(layout, &width, &height);
        pango_font_description_free(font);
        g_object_unref(layout);
    }
    GtkWidget* m_widget;
};

struct CRebarData {
    explicit CRebarData(GtkWidget* widget) : host(widget), model(host) {}
    CGtkAreaHost host;
    COVRebar model;
    // What the buttons do: made with the window.
    std::unique_ptr<COVRebarWork, void (*)(COVRebarWork*)> work{nullptr, [](COVRebarWork*) {}};
    GtkWindow* window = nullptr;
    bool built = false, dirty = false;
    bool barsQueued = false;  // a check of the lent bars is posted
    // Each widget keeps its view alive: a view the area let go cannot leave its address to a
    // new view while its widget is still listed.
    std::map<const COVRebarView*, std::pair<COVRebarViewPtr, GtkWidget*>> widgets;
    std::vector<std::pair<OVToolbarBand, GtkWidget*>> grips;
};

struct CAreas {
    std::vector<OvRebar*> areas;
    std::atomic<bool> pending{false};
    uint64_t passes = 0;
    bool hostInstalled = false;
    bool imagesShown = false;
    bool imagesQueued = false;
    gulong afterPaint = 0;
    GdkFrameClock* clock = nullptr;
    OvRebar* clockOwner = nullptr;  // the area whose frame clock is watched
};

CAreas& Areas()
{
    static CAreas areas;
    return areas;
}

}  // namespace

struct _OvRebar {
    GtkWidget parent_instance;
    CRebarData* d;
};

G_DEFINE_FINAL_TYPE(OvRebar, ov_rebar, GTK_TYPE_WIDGET)

namespace {

// A row of the pop-up chosen: its style runs, also when it is the one shown (the toolkit then
// changes no selection); the next validation shows the style at the caret.
void OnComboRowActivated(GtkListView*, guint position, gpointer data)
{
    const COVRebarView* view = static_cast<const COVRebarViewPtr*>(data)->get();
    if (position >= view->items.size())
        return;
    const COVMenuItem item = view->items[position];
    OVRunMenuItem(item, "");
}

GtkListView* ListViewIn(GtkWidget* widget)
{
    if (GTK_IS_LIST_VIEW(widget))
        return GTK_LIST_VIEW(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkListView* list = ListViewIn(child))
            return list;
    return nullptr;
}

GtkWidget* NewWidgetOf(const COVRebarViewPtr& view)
{
    switch (view->kind) {
    case OVRebarViewKind::Button:
        return OVNewRebarButton(view);
    case OVRebarViewKind::Separator:
        return OVNewRebarSeparator();
    case OVRebarViewKind::Title: {
        GtkWidget* label = gtk_label_new(view->title.c_str());
        gtk_widget_add_css_class(label, "dim-label");
        gtk_widget_set_name(label, view->identifier.c_str());
        return label;
    }
    case OVRebarViewKind::Combo: {
        std::vector<const char*> titles;
        for (const COVMenuItem& item : view->items)
            titles.push_back(item.title.c_str());
        titles.push_back(nullptr);
        GtkWidget* combo = gtk_drop_down_new_from_strings(titles.data());
        ov::gtk::KeysStayWhenDropDownChooses(combo);
        gtk_drop_down_set_selected(GTK_DROP_DOWN(combo), GTK_INVALID_LIST_POSITION);
        gtk_widget_set_tooltip_text(combo, view->toolTip.c_str());
        gtk_widget_set_name(combo, view->identifier.c_str());
        // The pop-up's list (made with the drop-down) tells which row was chosen.
        if (GtkListView* list = ListViewIn(combo))
            g_signal_connect_data(
                list, "activate", G_CALLBACK(OnComboRowActivated), new COVRebarViewPtr(view),
                +[](gpointer data, GClosure*) { delete static_cast<COVRebarViewPtr*>(data); }, GConnectFlags(0));
        return combo;
    }
    case OVRebarViewKind::Bar:
        break;
    }
    return nullptr;
}

// Forgets a lent bar's entry, gives the bar back to its own place when the area still holds
// it, and drops the entry's reference.
void ReturnBar(OvRebar* self, GtkWidget* widget)
{
    auto& lent = self->d->host.m_lent;
    const auto it = lent.find(widget);
    if (it == lent.end())
        return;
    const COVLentBar bar = it->second.second;
    lent.erase(it);
    OVReturnLentBar(self, bar);
    g_object_unref(bar.widget);
}

// Makes the widgets of views that have none and drops those of views the area let go. Lent
// bars move in and out only when bars is set (from a rebuild, never from a size allocation).
void SyncWidgets(OvRebar* self, bool bars)
{
    CRebarData& d = *self->d;
    const std::vector<COVRebarViewPtr> views = d.model.AllViews();
    std::set<const COVRebarView*> live;
    for (const COVRebarViewPtr& v : views)
        live.insert(v.get());
    for (auto it = d.widgets.begin(); it != d.widgets.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        // A lent bar goes back to its own place.
        if (GtkWidget* widget = it->second.second; d.host.m_lent.count(widget)) {
            if (!bars) {
                ++it;
                continue;
            }
            it = d.widgets.erase(it);
            ReturnBar(self, widget);
            continue;
        }
        // A menu still open on the widget goes with it.
        while (GtkWidget* child = gtk_widget_get_first_child(it->second.second))
            gtk_widget_unparent(child);
        gtk_widget_unparent(it->second.second);
        it = d.widgets.erase(it);
    }
    for (const COVRebarViewPtr& v : views) {
        if (v->kind == OVRebarViewKind::Bar) {
            // A lent bar moves in (again, when its owner put it back meanwhile).
            const auto bar = d.host.m_lent.find(static_cast<GtkWidget*>(v->widget));
            if (!bars || bar == d.host.m_lent.end() ||
                (d.widgets.count(v.get()) && gtk_widget_get_parent(bar->first) == GTK_WIDGET(self)))
                continue;
            OVTakeLentBar(self, bar->second.second);
            d.widgets.emplace(v.get(), std::make_pair(v, bar->first));
            continue;
        }
        if (d.widgets.count(v.get()))
            continue;
        if (GtkWidget* widget = NewWidgetOf(v)) {
            gtk_widget_set_parent(widget, GTK_WIDGET(self));
            if (v->itemKind != OVRebarItemKind::None && d.work)
                OVRebarAttachDragSource(*d.work, widget);
            d.widgets.emplace(v.get(), std::make_pair(v, widget));
            v->widget = widget;
        }
    }
    if (!bars)
        return;
    // A bar asked about but placed in no view (its band not laid out) is not kept.
    std::set<GtkWidget*> placed;
    for (const auto& [view, entry] : d.widgets)
        placed.insert(entry.second);
    std::vector<GtkWidget*> unplaced;
    for (const auto& [widget, entry] : d.host.m_lent)
        if (!placed.count(widget))
            unplaced.push_back(widget);
    for (GtkWidget* widget : unplaced)
        ReturnBar(self, widget);
}

void FollowKeys(GtkApplication* app);

void Rebuild(OvRebar* self, bool keep)
{
    CRebarData& d = *self->d;
    if (d.window)
        FollowKeys(gtk_window_get_application(d.window));
    for (auto& [band, grip] : d.grips)
        gtk_widget_unparent(grip);
    d.grips.clear();
    d.model.RebuildKeeping(keep);
    d.dirty = false;
    SyncWidgets(self, true);
    for (const COVRebarGrip& grip : d.model.Grips()) {
        GtkWidget* widget = OVNewRebarGrip(grip.band);
        gtk_widget_set_parent(widget, GTK_WIDGET(self));
        d.grips.emplace_back(grip.band, widget);
    }
    // Every rebuild validates its buttons.
    if (d.work)
        OVRebarValidate(*d.work);
    for (auto& [view, entry] : d.widgets)
        if (GtkWidget* widget = entry.second; OV_IS_REBAR_BUTTON(widget))
            OVRebarButtonChanged(OV_REBAR_BUTTON(widget));
    gtk_widget_queue_resize(GTK_WIDGET(self));
}

void Place(GtkWidget* widget, const COVRect& frame, bool hidden)
{
    gtk_widget_set_child_visible(widget, !hidden);
    if (hidden)
        return;
    GtkAllocation box = {int(std::lround(frame.x)), int(std::lround(frame.y)), int(std::lround(frame.width)),
                         int(std::lround(frame.height))};
    // A widget asks at least its minimum; it gets it, clipped by the area.
    int minimum = 0, natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    box.width = std::max(box.width, minimum);
    gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, box.width, &minimum, &natural, nullptr, nullptr);
    box.height = std::max(box.height, minimum);
    gtk_widget_size_allocate(widget, &box, -1);
}

void RebarMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minBaseline,
                  int* natBaseline)
{
    *minBaseline = *natBaseline = -1;
    // The area never widens its window: it lays out over whatever width it gets.
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        *minimum = *natural = 0;
    } else {
        CRebarData& d = *OV_REBAR(widget)->d;
        d.host.MeasureBars();
        *minimum = *natural = int(std::ceil(d.model.RowsHeight()));
    }
}

void RebarAllocate(GtkWidget* widget, int width, int, int)
{
    OvRebar* self = OV_REBAR(widget);
    CRebarData& d = *self->d;
    d.host.MeasureBars();
    d.model.FitHeight(double(width));
    SyncWidgets(self, false);  // a band's chevron is made the first time it has hidden views
    for (const COVRebarViewPtr& v : d.model.AllViews())
        if (GtkWidget* w = OVRebarWidgetOf(self, v.get()); w && gtk_widget_get_parent(w) == widget)
            Place(w, v->frame, v->hidden);
    for (size_t i = 0; i < d.grips.size() && i < d.model.Grips().size(); ++i)
        Place(d.grips[i].second, d.model.Grips()[i].frame, d.model.Grips()[i].hidden);
    if (d.work)
        OVRebarPlaceMark(*d.work);
}

void ForgetClock()
{
    CAreas& areas = Areas();
    if (areas.clock && areas.afterPaint)
        g_signal_handler_disconnect(areas.clock, areas.afterPaint);
    areas.afterPaint = 0;
    areas.clock = nullptr;
    areas.clockOwner = nullptr;
}

void ShowImages()
{
    CAreas& areas = Areas();
    areas.imagesShown = true;
    areas.imagesQueued = false;
    ForgetClock();
    for (OvRebar* rebar : areas.areas)
        for (auto& [view, entry] : rebar->d->widgets)
            gtk_widget_queue_draw(entry.second);
}

void OnAfterPaint(GdkFrameClock*, gpointer)
{
    CAreas& areas = Areas();
    if (areas.imagesShown || areas.imagesQueued)
        return;
    areas.imagesQueued = true;
    g_idle_add_once([](gpointer) { ShowImages(); }, nullptr);
}

// The first icon loads cost up to a millisecond each: the buttons get their images after the
// first frame, so the window shows at once.
void OnMapped(GtkWidget* widget, gpointer)
{
    OvRebar* self = OV_REBAR(widget);
    if (self->d->built && self->d->dirty)
        Rebuild(self, false);
    CAreas& areas = Areas();
    if (!areas.imagesShown && !areas.afterPaint)
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget)) {
            areas.clock = clock;
            areas.clockOwner = self;
            // The connection ends with the area; an area unrealized before the first paint
            // lets the next mapped area connect again.
            areas.afterPaint = g_signal_connect_object(clock, "after-paint", G_CALLBACK(OnAfterPaint), self,
                                                       GConnectFlags(0));
        }
}

void OnUnrealized(GtkWidget* widget, gpointer)
{
    if (Areas().clockOwner == OV_REBAR(widget))
        ForgetClock();
}

// The area's window went while something still held the area (a queued pass holds a
// reference): the area and its buttons' host forget the window and leave the list, so that nothing asks a freed
// window for its application and a new window at the same address is not taken for it.
void OnWindowGone(gpointer data, GObject*)
{
    OvRebar* self = OV_REBAR(data);
    if (!self->d)
        return;
    self->d->window = nullptr;
    if (self->d->work)
        OVRebarWorkForgetWindow(*self->d->work);
    auto& areas = Areas().areas;
    areas.erase(std::remove(areas.begin(), areas.end(), self), areas.end());
    if (Areas().clockOwner == self)
        ForgetClock();
}

void RebarDispose(GObject* object)
{
    OvRebar* self = OV_REBAR(object);
    if (self->d) {
        if (self->d->window)
            g_object_weak_unref(G_OBJECT(self->d->window), OnWindowGone, self);
        self->d->window = nullptr;
        // The lent bars go back to their places (a document moved to another window keeps its own).
        std::vector<GtkWidget*> lent;
        for (auto& [widget, entry] : self->d->host.m_lent)
            lent.push_back(widget);
        for (GtkWidget* bar : lent) {
            for (auto it = self->d->widgets.begin(); it != self->d->widgets.end(); ++it)
                if (it->second.second == bar) {
                    self->d->widgets.erase(it);
                    break;
                }
            ReturnBar(self, bar);
        }
        for (auto& [view, entry] : self->d->widgets) {
            while (GtkWidget* child = gtk_widget_get_first_child(entry.second))
                gtk_widget_unparent(child);
            gtk_widget_unparent(entry.second);
        }
        for (auto& [band, grip] : self->d->grips)
            gtk_widget_unparent(grip);
        self->d->widgets.clear();
        self->d->grips.clear();
        self->d->work.reset();
        // Menus still open on the area go with it.
        while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self)))
            gtk_widget_unparent(child);
        auto& areas = Areas().areas;
        areas.erase(std::remove(areas.begin(), areas.end(), self), areas.end());
        if (Areas().clockOwner == self)
            ForgetClock();
        delete self->d;
        self->d = nullptr;
    }
    G_OBJECT_CLASS(ov_rebar_parent_class)->dispose(object);
}

// One pass over every area: each is rebuilt (an unmapped one when it is mapped), then the
// listeners hear of it once.
gboolean RunRebuildPass(gpointer)
{
    CAreas& areas = Areas();
    areas.pending = false;
    ++areas.passes;
    const std::vector<OvRebar*> snapshot = areas.areas;
    for (OvRebar* rebar : snapshot) {
        rebar->d->dirty = true;
        if (rebar->d->built && gtk_widget_get_mapped(GTK_WIDGET(rebar)))
            Rebuild(rebar, false);
    }
    OVToolbarsRebuilt();
    return G_SOURCE_REMOVE;
}

void RequestRebuild()
{
    // Any thread: the pass runs on the main context, once for any number of requests.
    if (!Areas().pending.exchange(true))
        g_idle_add_full(G_PRIORITY_HIGH_IDLE, RunRebuildPass, nullptr, nullptr);
}

void OnKeysApplied(GtkApplication*, gpointer)
{
    for (OvRebar* rebar : Areas().areas) {
        rebar->d->model.KeysApplied();
        for (auto& [view, entry] : rebar->d->widgets)
            if (GtkWidget* widget = entry.second; OV_IS_REBAR_BUTTON(widget))
                OVRebarButtonChanged(OV_REBAR_BUTTON(widget));
    }
}

// The tool tips follow the key maps of each application (tests make several in turn); the
// keyboard service makes its signal when it starts, which may come after the first window.
void FollowKeys(GtkApplication* app)
{
    if (app && !g_object_get_data(G_OBJECT(app), "ov-rebar-keys") &&
        g_signal_lookup(OVKeyboardKeysAppliedSignal, GTK_TYPE_APPLICATION)) {
        g_object_set_data(G_OBJECT(app), "ov-rebar-keys", GINT_TO_POINTER(1));
        g_signal_connect(app, OVKeyboardKeysAppliedSignal, G_CALLBACK(OnKeysApplied), nullptr);
    }
}

// After every recomputation of the command states every area validates its buttons.
void ValidateAll()
{
    for (OvRebar* rebar : Areas().areas)
        if (rebar->d->work && rebar->d->built)
            OVRebarValidate(*rebar->d->work);
}

void InstallHost(GtkApplication* app)
{
    FollowKeys(app);
    if (Areas().hostInstalled)
        return;
    Areas().hostInstalled = true;
    OVAddCommandStatesListener(ValidateAll);
    OVSetToolbarAreasHost({RequestRebuild, [] {
                               OVOnMenuThread([] {
                                   OVToolbarBandChecksChanged();
                                   if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
                                       OVInstallMainMenu(GTK_APPLICATION(app));
                               });
                           },
                           OVOnMenuThread});
}

}  // namespace

static void ov_rebar_class_init(OvRebarClass* klass)
{
    GTK_WIDGET_CLASS(klass)->measure = RebarMeasure;
    GTK_WIDGET_CLASS(klass)->size_allocate = RebarAllocate;
    G_OBJECT_CLASS(klass)->dispose = RebarDispose;
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_TOOLBAR);
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "rebar");
}

static void ov_rebar_init(OvRebar* self)
{
    self->d = new CRebarData(GTK_WIDGET(self));
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
    gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
    g_signal_connect(self, "map", G_CALLBACK(OnMapped), nullptr);
    g_signal_connect(self, "unrealize", G_CALLBACK(OnUnrealized), nullptr);
}

namespace ov::gtk {

PangoFontDescription* OVToolbarFontOf(GtkWidget* widget, OVToolbarFontKind kind)
{
    PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(gtk_widget_get_pango_context(widget)));
    if (kind == OVToolbarFontKind::System)
        return font;
    const std::string family = OVToolbarFontName();
    if (kind == OVToolbarFontKind::Toolbar && !family.empty())
        pango_font_description_set_family(font, family.c_str());
    // The small system font size.
    const int size = pango_font_description_get_size(font);
    if (size > 0)
        pango_font_description_set_size(font, size * 11 / 13);
    return font;
}

void OVInstallToolbarAreasHost(GtkApplication* app)
{
    InstallHost(app);
}

OvRebar* OVInstallToolbars(GtkWindow* window, GtkBox* content)
{
    InstallHost(gtk_window_get_application(window));
    OvRebar* rebar = OV_REBAR(g_object_new(OV_TYPE_REBAR, nullptr));
    rebar->d->window = window;
    g_object_weak_ref(G_OBJECT(window), OnWindowGone, rebar);
    rebar->d->work = OVNewRebarWork(rebar, rebar->d->model, window);
    gtk_box_append(content, GTK_WIDGET(rebar));
    Areas().areas.push_back(rebar);
    return rebar;
}

void OVBuildToolbars(GtkWindow* window)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    if (!rebar || rebar->d->built)
        return;
    rebar->d->built = true;
    rebar->d->dirty = true;
    if (gtk_widget_get_mapped(GTK_WIDGET(rebar)))
        Rebuild(rebar, false);
}

std::vector<OvRebar*> OVToolbarAreas()
{
    return Areas().areas;
}

OvRebar* OVToolbarAreaOfWindow(GtkWindow* window)
{
    for (OvRebar* rebar : Areas().areas)
        if (rebar->d->window == window)
            return rebar;
    return nullptr;
}

bool OVToolbarRebuildWindow(GtkWindow* window)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    if (!rebar)
        return false;
    if (rebar->d->built)
        Rebuild(rebar, true);
    return true;
}

void OVToolbarLayoutWindow(GtkWindow* window)
{
    if (OvRebar* rebar = OVToolbarAreaOfWindow(window))
        gtk_widget_queue_resize(GTK_WIDGET(rebar));
}

void OVToolbarBarsChanged(GtkWindow* window)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    if (!rebar || !rebar->d->built)
        return;
    // A rebuild keeping the command bands' buttons when a bar band should hold another bar.
    for (OVToolbarBand band = OVToolbarBandMarkers; band <= OVToolbarBandTabs; ++band) {
        const std::optional<COVLentBar> bar = OVLentBarOf(window, band);
        if ((bar ? bar->widget : nullptr) != OVRebarBarOf(rebar, band)) {
            Rebuild(rebar, true);
            return;
        }
    }
}

void OVToolbarBarsChangedSoon(GtkWindow* window)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    if (!rebar || rebar->d->barsQueued)
        return;
    rebar->d->barsQueued = true;
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            OvRebar* area = OV_REBAR(data);
            if (area->d) {  // not disposed meanwhile
                area->d->barsQueued = false;
                OVToolbarBarsChanged(area->d->window);
            }
            return G_SOURCE_REMOVE;
        },
        g_object_ref(rebar), g_object_unref);
}

void OVToolbarDocumentChanged(GtkWindow* window)
{
    // The bars of the document now current take the bar bands.
    OVToolbarBarsChanged(window);
    OvRebar* rebar = OVToolbarAreaOfWindow(window);
    if (!rebar || !rebar->d->built || !OVToolbarBandShown(OVToolbarBandMarkdown))
        return;
    if (!(OVToolbarOptions() & OVToolbarOptionTitles))
        return;
    if (rebar->d->model.MarkdownTitleText() != OVToolbarMarkdownTitle(rebar->d->host.MarkdownBarKind()))
        Rebuild(rebar, false);
}

void OVObserveWindow(GtkWindow* window, const char* signal, GCallback callback, gpointer data)
{
    // The handler lives as long as the window; a destroyed window emits nothing more.
    g_signal_connect(window, signal, callback, data);
}

bool OVToolbarRebuildPending()
{
    return Areas().pending;
}

uint64_t OVToolbarRebuildPasses()
{
    return Areas().passes;
}

void OVRebuildToolbarArea(OvRebar* rebar)
{
    Rebuild(rebar, false);
}

COVRebar& OVRebarModel(OvRebar* rebar)
{
    return rebar->d->model;
}

GtkWindow* OVRebarWindow(OvRebar* rebar)
{
    return rebar->d->window;
}

GtkWidget* OVRebarWidgetOf(OvRebar* rebar, const COVRebarView* view)
{
    const auto it = rebar->d->widgets.find(view);
    return it == rebar->d->widgets.end() ? nullptr : it->second.second;
}

GtkWidget* OVRebarGripOf(OvRebar* rebar, OVToolbarBand band)
{
    for (auto& [b, grip] : rebar->d->grips)
        if (b == band)
            return grip;
    return nullptr;
}

bool OVRebarImagesShown()
{
    return Areas().imagesShown;
}

GtkWidget* OVRebarBarOf(OvRebar* rebar, OVToolbarBand band)
{
    const COVRebar& model = rebar->d->model;
    const int64_t index = model.IndexOfBand(band);
    if (index < 0 || model.Bands()[size_t(index)].empty())
        return nullptr;
    const COVRebarView& last = *model.Bands()[size_t(index)].back();
    return last.kind == OVRebarViewKind::Bar ? static_cast<GtkWidget*>(last.widget) : nullptr;
}

bool OVRebarInLentBar(OvRebar* rebar, GtkWidget* widget)
{
    for (const auto& [bar, entry] : rebar->d->host.m_lent)
        if (widget == bar || gtk_widget_is_ancestor(widget, bar))
            return true;
    return false;
}

GtkPopover* OVRebarShowChevronMenu(OvRebar* rebar, OVToolbarBand band)
{
    COVRebar& model = rebar->d->model;
    const int64_t index = model.IndexOfBand(band);
    if (index < 0)
        return nullptr;
    const COVRebarViewPtr chevron = model.ChevronAt(size_t(index), false);
    GtkWidget* widget = chevron ? OVRebarWidgetOf(rebar, chevron.get()) : nullptr;
    const std::optional<COVMenu> menu = model.ChevronMenuOfBand(band, [](const std::string& name) {
        return OVEditorMenu(name);
    });
    if (!widget || !menu)
        return nullptr;
    return OVPopUpCommandMenu(widget, *menu, 0, double(gtk_widget_get_height(widget)) + 2);
}

void OVRebarButtonPressed(OvRebar* rebar, OvRebarButton* button, bool dropDown)
{
    const COVRebarView& view = OVRebarButtonView(button);
    if (view.chevron) {
        if (rebar->d->work)
            OVRebarValidate(*rebar->d->work);
        OVRebarShowChevronMenu(rebar, OVToolbarBand(view.tag));
        return;
    }
    if (rebar->d->work)
        OVRebarWorkClicked(*rebar->d->work, button, dropDown);
}

COVRebarWork& OVRebarWorkOf(OvRebar* rebar)
{
    return *rebar->d->work;
}

void OVRebarGripDrag(OvRebar* rebar, OVToolbarBand band, int step, double x, double y)
{
    COVRebar& model = rebar->d->model;
    if (step == 0) {
        model.BeginDragOf(band, x, y);
    } else if (step == 1) {
        model.DragTo(x, y);
        gtk_widget_queue_resize(GTK_WIDGET(rebar));
    } else {
        // The end stores the arrangement; every area is rebuilt with it.
        if (model.EndDrag() && model.EndRefused())
            if (const uint64_t id = OVCurrentDocumentIn(rebar->d->window))
                OVShowStatusMessage(id,
                                    "The toolbar arrangement was not stored: settings cannot be written while the "
                                    "editor starts. Drag the band again in a moment.",
                                    2);
    }
}

}  // namespace ov::gtk

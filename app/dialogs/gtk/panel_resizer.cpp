/*
 * Remembers how far the user has grown a panel window and gives that size back to the contents
 * shown in it. The stored text is read at creation, each content is registered with its present
 * size as base, and it can then be shown and the window sized to it. Layout signals of the
 * window's surface lead to an idle callback that records the new size and writes it when the
 * growth changed. m_bSizing separates sizes set here from the user's own. The window is held
 * weakly, so each method has to cope with its absence.
 */
#include "app/dialogs/gtk/panel_resizer.h"

#include "app/settings/user_defaults.h"
#include "app/shell/gtk/window_frame.h"

#include <cmath>

namespace ov::gtk {

namespace {

COVSize PresentSize(GtkWidget* widget)
{
    // A widget not yet allocated has no size, so its natural size stands in. The height is
    // measured for that natural width, because wrapped content gets taller as it gets narrower.
    if (gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0)
        return {double(gtk_widget_get_width(widget)), double(gtk_widget_get_height(widget))};
    int width = 0, height = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
    return {double(width), double(height)};
}

}  // namespace

std::shared_ptr<OVPanelResizer> OVPanelResizer::InitWithWindowKey(GtkWindow* window, std::string key)
{
    std::shared_ptr<OVPanelResizer> self(new OVPanelResizer);
    g_weak_ref_init(&self->m_window, window);
    self->m_sKey = std::move(key);
    const std::optional<std::string> stored = OVUserDefaults::Standard().String(self->m_sKey);
    self->m_growth.Read(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
    gtk_window_set_resizable(window, TRUE);
    // The resizer and the window's data share this box, so the destructor can empty it while the
    // handlers still point to it.
    self->m_pSelf = std::make_shared<std::weak_ptr<OVPanelResizer>>(self);
    // The handlers hold the resizer weakly: once it is gone they do nothing.
    auto* holder = new std::shared_ptr<std::weak_ptr<OVPanelResizer>>(self->m_pSelf);
    g_object_set_data_full(G_OBJECT(window), ("ov-panel-resizer-" + self->m_sKey).c_str(), holder,
                           [](gpointer data) { delete static_cast<std::shared_ptr<std::weak_ptr<OVPanelResizer>>*>(data); });
    // "realize" will not come for a window that is realized already, so the surface is connected
    // directly.
    if (gtk_widget_get_realized(GTK_WIDGET(window)))
        OnRealize(GTK_WIDGET(window), holder);
    else
        g_signal_connect(window, "realize", G_CALLBACK(OnRealize), holder);
    return self;
}

OVPanelResizer::~OVPanelResizer()
{
    // A later signal then finds nothing to lock and returns.
    if (m_pSelf)
        m_pSelf->reset();
    // GObject keeps the address of the weak reference, so it has to be cleared before this memory
    // goes.
    g_weak_ref_clear(&m_window);
}

void OVPanelResizer::OnRealize(GtkWidget* window, gpointer data)
{
    // The surface exists only from realization on, which is why the connection waits for it.
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)))
        g_signal_connect(surface, "layout", G_CALLBACK(OnLayout), data);
}

void OVPanelResizer::OnLayout(GdkSurface*, int, int, gpointer data)
{
    std::shared_ptr<OVPanelResizer> self = static_cast<std::shared_ptr<std::weak_ptr<OVPanelResizer>>*>(data)->get()->lock();
    if (!self)
        return;
    // The flag covers a single layout: the first one after SizeWindowToContent clears it, and the
    // next counts as the user's.
    if (self->m_bSizing) {
        self->m_bSizing = false;  // the size the resizer gave: not the user's
        return;
    }
    // A drag sends many layouts; those arriving before the idle callback share one store.
    if (self->m_bStorePosted)
        return;
    self->m_bStorePosted = true;
    // Once the content has its new allocation: the growth follows and is kept.
    auto* weak = new std::weak_ptr<OVPanelResizer>(self);
    // Default idle priority comes after GTK's own layout work. The weak pointer lets the resizer
    // go while the callback waits.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            if (std::shared_ptr<OVPanelResizer> alive = static_cast<std::weak_ptr<OVPanelResizer>*>(data)->lock()) {
                // Lowered first, so that a layout arriving from here on can post again.
                alive->m_bStorePosted = false;
                // A size the panel was given from code leaves the growth as it was: only a
                // change is the user's, and only a change is written.
                const COVSize before = alive->Growth();
                alive->WindowResized();
                if (alive->Growth() != before)
                    alive->StoreGrowth();
            }
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<OVPanelResizer>*>(data); });
}

GtkWindow* OVPanelResizer::Window() const
{
    // Null once the window is gone. The result is borrowed, so callers use it at once and do not
    // keep it.
    auto* window = static_cast<GtkWindow*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_window)));
    if (window)
        g_object_unref(window);  // the panel lives on; the resizer only looks at it
    return window;
}

GtkWidget* OVPanelResizer::ShownContent() const
{
    GtkWindow* window = Window();
    GtkWidget* child = window ? gtk_window_get_child(window) : nullptr;
    // A child that was not registered counts as no content, and WindowResized then leaves the
    // growth alone.
    return child && m_growth.Registered(child) ? child : nullptr;
}

void OVPanelResizer::SetBaseOfContentViewRulesCategoryVertical(GtkWidget* content, OvDialogView* view,
                                                               std::vector<COVResizeRule> rules, uint64_t category,
                                                               bool vertical)
{
    // The base is whatever size the content has at this call, so register it before it is
    // stretched. Without a view only the growth is tracked and no resize rules apply.
    m_growth.Register(content, PresentSize(content), vertical);
    m_views[content] = view;
    if (!view)
        return;
    SetResizeRules(view, std::move(rules));
    SetResizeCategory(view, category);
    BeginResizeLayout(view);
    // The dialog view fills the content; the other children keep their height at the top.
    for (GtkWidget* child = gtk_widget_get_first_child(content); child; child = gtk_widget_get_next_sibling(child)) {
        const bool isView = child == GTK_WIDGET(view);
        gtk_widget_set_hexpand(child, TRUE);
        gtk_widget_set_vexpand(child, isView);
        if (!isView)
            gtk_widget_set_valign(child, GTK_ALIGN_START);
    }
}

COVSize OVPanelResizer::SizeOfContent(GtkWidget* content) const
{
    GtkWindow* window = Window();
    const COVRect area = window ? OVVisibleFrameOf(window) : COVRect {};
    // The work area goes along as a bound when it is known. A content without a size in m_growth
    // falls back to its present one.
    if (std::optional<COVSize> size = m_growth.SizeOf(
            content, area.Empty() ? std::nullopt : std::optional<COVSize>(COVSize {area.width, area.height})))
        return *size;
    return PresentSize(content);
}

void OVPanelResizer::ShowContent(GtkWidget* content)
{
    // Needs a registered content. This sets only the size request and the expansion; putting the
    // content into the window and sizing the window are separate steps.
    const std::optional<COVPanelGrowth::CLimits> limits = m_growth.LimitsOf(content);
    if (!Window() || !limits)
        return;
    // The smallest size is the base; a content that is not vertical keeps its height.
    gtk_widget_set_size_request(content, int(std::ceil(limits->minimum.width)), int(std::ceil(limits->minimum.height)));
    gtk_widget_set_vexpand(content, std::isinf(limits->maximum.height));
    gtk_widget_set_valign(content, std::isinf(limits->maximum.height) ? GTK_ALIGN_FILL : GTK_ALIGN_START);
}

void OVPanelResizer::SizeWindowToContent(GtkWidget* content)
{
    GtkWindow* window = Window();
    if (!window)
        return;
    const COVSize size = SizeOfContent(content);
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    const int newWidth = int(std::lround(size.width)), newHeight = int(std::lround(size.height));
    // An unchanged size may bring no layout, and a flag raised for it would swallow the user's
    // next resize.
    if (width == newWidth && height == newHeight)
        return;
    // Raised before the size is set, so that the layout it causes finds it. Without a surface no
    // layout can be reported yet, so the flag stays down.
    m_bSizing = gtk_widget_get_realized(GTK_WIDGET(window));
    gtk_window_set_default_size(window, newWidth, newHeight);
}

void OVPanelResizer::WindowResized()
{
    GtkWidget* content = ShownContent();
    if (!content || m_bSizing)
        return;
    m_growth.Resized(content, {double(gtk_widget_get_width(content)), double(gtk_widget_get_height(content))});
    // The view is laid out only while its resize layout is active; a content registered without a
    // view just has its growth recorded.
    if (OvDialogView* view = m_views[content]; view && ResizeLayoutActive(view))
        ApplyResizeLayout(view);
}

void OVPanelResizer::EndLayouts()
{
    // Contents registered without a view have no layout to end. The growth itself is untouched.
    for (auto& [content, view] : m_views)
        if (view)
            EndResizeLayout(view);
}

void OVPanelResizer::StoreGrowth()
{
    // The same key and text that InitWithWindowKey reads back.
    OVUserDefaults::Standard().SetString(m_sKey, m_growth.Text());
}

}  // namespace ov::gtk

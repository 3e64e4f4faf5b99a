/*
 * Builds a modal dialog of several pages from dialog templates and drives it from opening to its
 * completion callback. InitWithPagesTitle loads the templates, puts each page view in its own page
 * box inside a GtkStack, and wires buttons, keys and text fields back to the wizard through weak
 * pointers, so the handlers don't keep it alive. BeginSheetForWindow stores the completion and a
 * strong reference in a static set, which owns the wizard while it is shown; Finish removes that
 * reference and runs the completion. GoNext asks the virtual hooks before it moves on or finishes.
 * In a resizable wizard, ShowPage hands the page box the base sizes from which it stretches the
 * page.
 */
#include "app/dialogs/gtk/wizard.h"

#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_model.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/shell/gtk/help_install.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cmath>
#include <set>

// ---- the place of one page in the page box ----------------------------------------------------

// A page stands at the top left of the page box at its own size; in a resizable wizard it
// grows by what the box grew beyond its first size (its base size plus that growth).
G_BEGIN_DECLS
#define OV_TYPE_WIZARD_PAGE_BOX (ov_wizard_page_box_get_type())
G_DECLARE_FINAL_TYPE(OvWizardPageBox, ov_wizard_page_box, OV, WIZARD_PAGE_BOX, GtkWidget)
G_END_DECLS

struct _OvWizardPageBox {
    // Must stay the first member: GObject casts the same pointer to the parent type.
    GtkWidget parent_instance;
    // Stays false until ShowPage sets it in a resizable wizard; while false, the page gets its
    // minimum size and the two base sizes are not read.
    bool grows;
    COVSize pageBase;
    COVSize boxBase;
};

G_DEFINE_TYPE(OvWizardPageBox, ov_wizard_page_box, GTK_TYPE_WIDGET)

namespace {

// Reports the page's minimum as the natural size too, so the box never asks for more than the page
// needs and extra room comes from the window alone. Without a page both are 0; a baseline of -1
// means there is none.
void PageBoxMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural, int* minimumBaseline,
                    int* naturalBaseline)
{
    *minimum = *natural = 0;
    if (GtkWidget* page = gtk_widget_get_first_child(widget))
        gtk_widget_measure(page, orientation, forSize, minimum, natural, nullptr, nullptr);
    *natural = *minimum;
    *minimumBaseline = *naturalBaseline = -1;
}

// Growth is counted per axis from boxBase. With a page base of 300, a box base of 400 and a box
// now 450 wide, the page gets 300 + 50 = 350; in a box 380 wide the growth is held at 0 and the
// page stays at 300.
void PageBoxAllocate(GtkWidget* widget, int width, int height, int)
{
    GtkWidget* page = gtk_widget_get_first_child(widget);
    if (!page)
        return;
    const OvWizardPageBox* box = OV_WIZARD_PAGE_BOX(widget);
    int minWidth = 0, minHeight = 0, unused = 0;
    // The measured minimums are a floor for the result, because GTK warns when a widget is
    // allocated less than its minimum.
    gtk_widget_measure(page, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, &unused, nullptr, nullptr);
    gtk_widget_measure(page, GTK_ORIENTATION_VERTICAL, -1, &minHeight, &unused, nullptr, nullptr);
    GtkAllocation a {0, 0, minWidth, minHeight};
    if (box->grows) {
        a.width = std::max(minWidth, int(std::lround(box->pageBase.width + std::max(0.0, width - box->boxBase.width))));
        a.height = std::max(minHeight, int(std::lround(box->pageBase.height + std::max(0.0, height - box->boxBase.height))));
    }
    gtk_widget_size_allocate(page, &a, -1);
}

// A GTK widget has to unparent its own children before it is finalized. Dispose can run more than
// once; a second pass finds no child and just chains up.
void PageBoxDispose(GObject* object)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(ov_wizard_page_box_parent_class)->dispose(object);
}

}  // namespace

static void ov_wizard_page_box_class_init(OvWizardPageBoxClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = PageBoxDispose;
}

static void ov_wizard_page_box_init(OvWizardPageBox* box)
{
    box->grows = false;
    // The null request mode means a constant size, with no trade of height for width. The widget
    // takes ownership of the layout manager.
    gtk_widget_set_layout_manager(GTK_WIDGET(box), gtk_custom_layout_new(nullptr, PageBoxMeasure, PageBoxAllocate));
}

namespace ov::gtk {
namespace {

// Height of everything below the page box. InitWithPagesTitle derives the row's top margin from
// it, and MakeResizable adds it to the page box height, so a change here moves both.
constexpr double ButtonRow = 52;
constexpr int MinButtonWidth = 96;

// The strong references keep a shown wizard alive even when its creator has dropped its own
// pointer.
std::set<std::shared_ptr<OVWizard>>& ShownWizards()
{
    static std::set<std::shared_ptr<OVWizard>> shown;
    return shown;
}

/// The natural width of a button with a title.
int ButtonWidth(GtkWidget* button, const std::string& title)
{
    // The title stays on the button after measuring, so NewButton needs no separate call to set
    // the label.
    gtk_button_set_label(GTK_BUTTON(button), title.c_str());
    int minimum = 0, natural = 0;
    gtk_widget_measure(button, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    return std::max(minimum, natural);
}

/// The buttons of the row are 32 points high, less than the theme's padding may ask.
void InstallButtonStyle()
{
    // Set only once a display exists, so a call made without one leaves the flag false and a later
    // call tries again.
    static bool installed = false;
    GdkDisplay* display = gdk_display_get_default();
    if (installed || !display)
        return;
    installed = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "button.ov-wizard-button { min-height: 0; padding-top: 0; padding-bottom: 0; }", -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display keeps its own reference to the provider, so the local one can go.
    g_object_unref(css);
}

// The width is the largest of the title's width, alsoFits and the minimum: a title needing 80 with
// alsoFits 110 gives 110. It is set as a size request, so a later change to a label that also fits
// leaves the row where it is.
GtkWidget* NewButton(const std::string& title, int alsoFits = 0)
{
    InstallButtonStyle();
    GtkWidget* button = gtk_button_new();
    gtk_widget_add_css_class(button, "ov-wizard-button");
    const int width = std::max({ButtonWidth(button, title), alsoFits, MinButtonWidth});
    gtk_widget_set_size_request(button, width, 32);
    return button;
}

/// Escape clicks Cancel, after it has closed a visible colour or font panel first.
gboolean OnWizardKey(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType modifiers, gpointer data)
{
    if (keyval != GDK_KEY_Escape || (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK)))
        return FALSE;
    if (OVEscapeClosesFloatingPanel(gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys))))
        return TRUE;
    GtkWidget* cancel = GTK_WIDGET(data);
    // A hidden or disabled Cancel lets the key travel on instead of swallowing it.
    if (!gtk_widget_is_visible(cancel) || !gtk_widget_is_sensitive(cancel))
        return FALSE;
    // Emitting the signal takes the same path as a mouse click, through the handler that Connect
    // installed.
    g_signal_emit_by_name(cancel, "clicked");
    return TRUE;
}

// Calls a wizard method on each click, or nothing once the wizard is gone. The locked pointer
// holds the wizard for the whole call, which matters for Finish, as that drops the set's reference
// midway.
template <class TMember>
void Connect(GtkWidget* button, const std::weak_ptr<OVWizard>& weak, TMember member)
{
    using CAction = std::function<void()>;
    auto* action = new CAction([weak, member] {
        if (auto self = weak.lock())
            ((*self).*member)();
    });
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // needs. GObject runs the second lambda when the handler goes away, and that frees the action.
    g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { (*static_cast<CAction*>(data))(); }), action,
                          [](gpointer data, GClosure*) { delete static_cast<CAction*>(data); }, GConnectFlags(0));
}

}  // namespace

// Does not run the completion. The close command is cleared first, before the modal state and the
// window are taken down. GTK holds its own reference to a toplevel window, so releasing m_window
// alone would not get rid of it.
OVWizard::~OVWizard()
{
    if (m_window) {
        SetCloseCommand(m_window.Get(), nullptr);
        OVCloseWindowModal(Window());
        gtk_window_destroy(Window());
    }
}

// Every template is loaded before any widget is made, so an unknown name leaves the wizard without
// a window. A wizard that already has a window refuses a second call.
bool OVWizard::InitWithPagesTitle(const std::vector<std::string>& pages, std::string_view title)
{
    if (pages.empty() || m_window)
        return false;
    std::vector<OVDialogTemplate> templates;
    // The two maximums are taken separately: pages of 300 × 200 and 250 × 260 give a box of 300 ×
    // 260.
    double width = 0, height = 0;
    for (const std::string& name : pages) {
        std::optional<OVDialogTemplate> page = OVDialogTemplate::TemplateNamed(name);
        if (!page)
            return false;
        width = std::max(width, page->Size().width);
        height = std::max(height, page->Size().height);
        templates.push_back(std::move(*page));
    }
    // Empty unless a shared_ptr already owns the wizard; the handlers below would then do nothing.
    const std::weak_ptr<OVWizard> weak = weak_from_this();
    m_window = GObjectPtr<OvDialogPanel>::Ref(OVNewDialogPanel([weak] {
        if (auto self = weak.lock())
            self->Cancel();
    }));
    GtkWindow* window = Window();
    gtk_window_set_title(window, OVDialogText(title).c_str());
    gtk_window_set_resizable(window, FALSE);
    // GTK's default answer to a close request then hides the window instead of destroying it, so
    // m_window stays usable.
    gtk_window_set_hide_on_close(window, TRUE);
    // The page name is looked up when help is asked for, so it follows the current page.
    OVHelpInstall(window, [weak]() -> std::string {
        auto self = weak.lock();
        if (!self || self->m_iPage < 0 || size_t(self->m_iPage) >= self->m_pageNames.size())
            return {};
        return self->WizardHelpDialog(self->m_pageNames[size_t(self->m_iPage)]);
    });

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_pageBox = gtk_stack_new();
    // Homogeneous in both directions, the stack asks for the size of its largest page and not of
    // the visible one, so changing pages does not resize the window.
    gtk_stack_set_hhomogeneous(GTK_STACK(m_pageBox), TRUE);
    gtk_stack_set_vhomogeneous(GTK_STACK(m_pageBox), TRUE);
    gtk_widget_set_size_request(m_pageBox, int(std::ceil(width)), int(std::ceil(height)));
    gtk_widget_set_vexpand(m_pageBox, TRUE);
    gtk_widget_set_hexpand(m_pageBox, TRUE);
    gtk_box_append(GTK_BOX(content), m_pageBox);
    for (const OVDialogTemplate& page : templates) {
        OvDialogView* view = MakeViewWithTarget(page, [weak](const COVControlClick& click) {
            if (auto self = weak.lock())
                self->ControlClicked(click.control);
        });
        // GTK emits "changed" for text set by code as well as typed text, so a WizardCommand that
        // writes into a field is entered again for that field.
        for (GtkWidget* control : Controls(view))
            if (GTK_IS_EDITABLE(control))
                g_signal_connect_data(control, "changed", G_CALLBACK(+[](GtkEditable* field, gpointer data) {
                                          if (auto self = static_cast<std::weak_ptr<OVWizard>*>(data)->lock())
                                              self->ControlTextDidChange(GTK_WIDGET(field));
                                      }),
                                      new std::weak_ptr<OVWizard>(weak),
                                      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVWizard>*>(data); },
                                      GConnectFlags(0));
        // One page with resize rules is enough to make the whole wizard resizable.
        m_bResizable = m_bResizable || HasResizeLayout(view);
        auto* box = static_cast<OvWizardPageBox*>(g_object_new(OV_TYPE_WIZARD_PAGE_BOX, nullptr));
        box->boxBase = {std::ceil(width), std::ceil(height)};
        gtk_widget_set_parent(GTK_WIDGET(view), GTK_WIDGET(box));
        gtk_stack_add_named(GTK_STACK(m_pageBox), GTK_WIDGET(box), page.Name().c_str());
        // The three vectors share one index per page and must grow together. The box pointers are
        // plain ones, valid as long as the window's widget tree holds the boxes.
        m_pages.push_back(GObjectPtr<OvDialogView>::Ref(view));
        m_pageBoxes.push_back(GTK_WIDGET(box));
        m_pageNames.push_back(page.Name());
    }
    m_sSizeKey = pages.front();
    m_sizePageBoxBase = {std::ceil(width), std::ceil(height)};
    m_line = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_margin_start(m_line, 12);
    gtk_widget_set_margin_end(m_line, 12);
    gtk_widget_set_margin_top(m_line, 1);
    gtk_box_append(GTK_BOX(content), m_line);
    // Has to come before the key controller takes m_cancel and before ShowPage, which uses m_back
    // and m_next.
    MakeButtons(int(std::ceil(width)));
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_halign(row, GTK_ALIGN_END);
    gtk_widget_set_margin_end(row, 12);
    // Comes to 8, the gap left between the line and the buttons.
    gtk_widget_set_margin_top(row, int(ButtonRow - 1 - 1 - 10 - 32));
    gtk_widget_set_margin_bottom(row, 10);
    gtk_widget_set_margin_end(m_cancel, 12);
    gtk_box_append(GTK_BOX(row), m_cancel);
    gtk_box_append(GTK_BOX(row), m_back);
    gtk_box_append(GTK_BOX(row), m_next);
    gtk_box_append(GTK_BOX(content), row);
    gtk_window_set_child(window, content);
    gtk_window_set_default_widget(window, m_next);

    GtkEventController* keys = gtk_event_controller_key_new();
    // In the capture phase the window sees Escape before the focused control can use it up.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnWizardKey), m_cancel);
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    ShowPage(0);
    return true;
}

void OVWizard::MakeButtons(int)
{
    m_sNext = OVLocalized("Next >");
    m_sFinish = OVLocalized("Finish");
    // A new widget has a floating reference; sinking it makes it an owned one, so the unref below
    // really frees the probe.
    GtkWidget* probe = gtk_button_new();
    g_object_ref_sink(probe);
    const int finishWidth = ButtonWidth(probe, m_sFinish);
    g_object_unref(probe);
    // Sized for both of its labels, since ShowPage swaps them.
    m_next = NewButton(m_sNext, finishWidth);
    m_back = NewButton(OVLocalized("< Back"));
    m_cancel = NewButton(OVLocalized("Cancel"));
    const std::weak_ptr<OVWizard> weak = weak_from_this();
    Connect(m_next, weak, &OVWizard::Next);
    Connect(m_back, weak, &OVWizard::Back);
    Connect(m_cancel, weak, &OVWizard::Cancel);
}

// Asks no hook. With three pages, 5 shows page 2 and -1 shows page 0, so Back on the first page
// stays there.
void OVWizard::ShowPage(int32_t index)
{
    if (m_pages.empty())
        return;
    m_iPage = std::clamp(index, 0, int32_t(m_pages.size()) - 1);
    OvDialogView* view = m_pages[size_t(m_iPage)].Get();
    auto* box = OV_WIZARD_PAGE_BOX(m_pageBoxes[size_t(m_iPage)]);
    if (m_bResizable) {
        // Measured only at the first showing, since later the page may already be stretched. A
        // view without an allocation has width 0 and falls back to BaseSize, as page 0 does when
        // InitWithPagesTitle shows it before the window is on screen.
        if (!m_pageBaseSizes.contains(m_iPage)) {
            ov::gtk::BeginResizeLayout(view);
            const int w = gtk_widget_get_width(GTK_WIDGET(view)), h = gtk_widget_get_height(GTK_WIDGET(view));
            m_pageBaseSizes[m_iPage] = w > 0 && h > 0 ? COVSize {double(w), double(h)} : BaseSize(view);
        }
        box->pageBase = m_pageBaseSizes[m_iPage];
        box->boxBase = m_sizePageBoxBase;
        box->grows = true;
        // Changing the box's own fields tells GTK nothing, so a new run of PageBoxAllocate has to
        // be requested.
        gtk_widget_queue_allocate(GTK_WIDGET(box));
    }
    gtk_stack_set_visible_child(GTK_STACK(m_pageBox), GTK_WIDGET(box));
    gtk_widget_set_sensitive(m_back, m_iPage > 0);
    gtk_button_set_label(GTK_BUTTON(m_next), m_iPage + 1 >= int32_t(m_pages.size()) ? m_sFinish.c_str() : m_sNext.c_str());
}

// False covers both a refusal and a plain move to the next page; NextToFinish tells them apart by
// comparing m_iPage.
bool OVWizard::GoNext()
{
    const std::shared_ptr<OVWizard> hold = shared_from_this();
    if (!WizardLeavePage(m_iPage))
        return false;
    if (m_iPage + 1 < int32_t(m_pages.size())) {
        ShowPage(m_iPage + 1);
        return false;
    }
    if (!WizardFinish())
        return false;
    Finish(true);
    return true;
}

// From page 0 of three, two calls move to pages 1 and 2 and the third finishes. The bound also
// ends the loop when hooks keep changing the page.
bool OVWizard::NextToFinish()
{
    const std::shared_ptr<OVWizard> hold = shared_from_this();
    bool finished = false;
    for (size_t i = 0; i <= m_pages.size(); ++i) {
        const int32_t page = m_iPage;
        finished = GoNext();
        if (finished || m_iPage == page)
            break;
    }
    return finished;
}

// The size is read before the window is hidden. The local hold keeps the wizard alive after the
// set lets go of it, until the completion has returned. Exchanging m_completion for null first
// means a nested or second Finish has nothing left to run.
void OVWizard::Finish(bool ok)
{
    const std::shared_ptr<OVWizard> hold = shared_from_this();
    KeepSize();
    OVCloseWindowModal(Window());
    OVHideGivingKeysToParent(Window());
    if (m_bShown) {
        m_bShown = false;
        ShownWizards().erase(hold);
    }
    if (OVDialogCompletion completion = std::exchange(m_completion, nullptr))
        completion(ok);
}

void OVWizard::MakeResizable(GtkWindow* parent)
{
    GtkWindow* window = Window();
    if (!m_bResizable || gtk_window_get_resizable(window))
        return;
    gtk_window_set_resizable(window, TRUE);
    // The base covers the whole content: a page box of 400 × 300 gives 400 × 352.
    const COVSize base {m_sizePageBoxBase.width, m_sizePageBoxBase.height + ButtonRow};
    if (const std::optional<COVSize> size = OVKeptDialogSize(m_sSizeKey, base, false, parent))
        gtk_window_set_default_size(window, int(std::lround(size->width)), int(std::lround(size->height)));
}

// Stores the size of the content, not of the window, to match the base used in MakeResizable. A
// width or height of 0 means the content has not been laid out, and nothing is stored.
void OVWizard::KeepSize()
{
    GtkWidget* content = m_window ? gtk_window_get_child(Window()) : nullptr;
    if (!m_bResizable || !content || !gtk_window_get_resizable(Window()))
        return;
    const int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
    if (width > 0 && height > 0)
        OVKeepDialogSize(m_sSizeKey, {double(width), double(height)});
}

// Does nothing before a successful InitWithPagesTitle. A call while the wizard is shown replaces
// the completion but adds no second entry to the set.
void OVWizard::BeginSheetForWindow(GtkWindow* parent, OVDialogCompletion completion)
{
    if (!m_window)
        return;
    m_completion = std::move(completion);
    if (!m_bShown) {
        m_bShown = true;
        ShownWizards().insert(shared_from_this());
    }
    MakeResizable(parent);
    const std::weak_ptr<OVWizard> weak = weak_from_this();
    OVShowOwnedWindowModal(Window(), parent, [weak] {
        if (auto self = weak.lock())
            self->Finish(false);
    });
}

OvDialogView* OVWizard::PageView(int32_t index) const
{
    return index >= 0 && size_t(index) < m_pages.size() ? m_pages[size_t(index)].Get() : nullptr;
}

GtkWidget* OVWizard::Control(std::string_view id) const
{
    // Pages are searched in order, so an identifier used on two pages yields the earlier one. The
    // qualified name is needed because this method hides the free function.
    for (const GObjectPtr<OvDialogView>& page : m_pages)
        if (GtkWidget* control = ov::gtk::Control(page.Get(), id))
            return control;
    return nullptr;
}

std::string OVWizard::IdOf(GtkWidget* control) const
{
    for (const GObjectPtr<OvDialogView>& page : m_pages)
        if (std::string id = IdOfControl(page.Get(), control); !id.empty())
            return id;
    return {};
}

// The radio group is updated first, so WizardCommand sees the new state. The hold covers a command
// that finishes the wizard.
void OVWizard::ControlClicked(GtkWidget* sender)
{
    const std::shared_ptr<OVWizard> hold = shared_from_this();
    OVDialogRadioClicked(sender);
    WizardCommand(IdOf(sender), sender);
}

void OVWizard::ControlTextDidChange(GtkWidget* field)
{
    const std::shared_ptr<OVWizard> hold = shared_from_this();
    WizardCommand(IdOf(field), field);
}

void OVWizard::WizardCommand(const std::string&, GtkWidget*) {}

bool OVWizard::WizardLeavePage(int32_t)
{
    return true;
}

bool OVWizard::WizardFinish()
{
    return true;
}

std::string OVWizard::WizardHelpDialog(const std::string& page)
{
    return page;
}

}  // namespace ov::gtk

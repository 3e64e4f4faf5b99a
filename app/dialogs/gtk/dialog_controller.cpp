/*
 * Runs a dialog from its template: builds the window and view, moves values between the controls
 * and a bound COVDialogModel, and ends the dialog with a completion. InitWithTemplate comes first,
 * then BindModel, then a show method. Clicks arrive at ControlClicked, which takes the control's
 * value into the model before acting on its id; Finish is the common end for OK, cancel and close.
 * Controllers shown with a completion are held in a static set until Finish, while callbacks hold
 * them weakly. OvDialogPanel is the window, and its close request is handed to the controller.
 */
#include "app/dialogs/gtk/dialog_controller.h"

#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/control_values.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_model.h"
#include "app/dialogs/model/resize_layout.h"
#include "app/shell/gtk/help_install.h"
#include "app/shell/help/help_pages.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cmath>

// ---- OvDialogPanel ---------------------------------------------------------------------------

struct _OvDialogPanel {
    GtkWindow parent_instance;
    // A pointer, because GObject instances are allocated without C++ constructors: made in init
    // and deleted in finalize, so it is not null in between.
    std::function<void()>* closeCommand;
};

G_DEFINE_TYPE(OvDialogPanel, ov_dialog_panel, GTK_TYPE_WINDOW)

namespace {

// Tries the modal list, then the panel's command, then GTK's own handling. TRUE stops GTK from
// closing the window itself.
gboolean PanelCloseRequest(GtkWindow* window)
{
    // A listed modal dialog: its close goes to the close target (the list's own handler has
    // taken it already; this covers a panel listed without it).
    if (std::ranges::count(ov::gtk::OVModalDialogWindows(), window)) {
        ov::gtk::OVModalCloseTarget::CloseDialog(window);
        return TRUE;
    }
    OvDialogPanel* panel = OV_DIALOG_PANEL(window);
    if (panel->closeCommand && *panel->closeCommand) {
        // Run from a copy, since the command may end up replacing or clearing the stored one while
        // it is still running.
        const std::function<void()> command = *panel->closeCommand;
        command();
        return TRUE;
    }
    return GTK_WINDOW_CLASS(ov_dialog_panel_parent_class)->close_request(window);
}

void PanelFinalize(GObject* object)
{
    delete OV_DIALOG_PANEL(object)->closeCommand;
    G_OBJECT_CLASS(ov_dialog_panel_parent_class)->finalize(object);
}

}  // namespace

static void ov_dialog_panel_class_init(OvDialogPanelClass* klass)
{
    GTK_WINDOW_CLASS(klass)->close_request = PanelCloseRequest;
    G_OBJECT_CLASS(klass)->finalize = PanelFinalize;
}

static void ov_dialog_panel_init(OvDialogPanel* panel)
{
    panel->closeCommand = new std::function<void()>();
}

namespace ov::gtk {
namespace {

// These strong references keep a shown controller alive when its creator has dropped it; Finish
// takes it out again.
std::vector<std::shared_ptr<OVDialogController>>& ShownSet()
{
    static std::vector<std::shared_ptr<OVDialogController>> shown;
    return shown;
}

/// Escape first hides a visible colour or font panel; only a second Escape cancels.
gboolean OnEscapeCapture(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType, gpointer)
{
    // TRUE uses up the key press, so the same Escape does not go on to the dialog.
    return keyval == GDK_KEY_Escape && OVEscapeClosesFloatingPanel(gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys)));
}

/// The work area the dialog's size must fit: that of the parent's monitor, else the first.
std::optional<COVSize> WorkAreaFor(GtkWindow* window)
{
    // An empty area means that no size is known, which is passed on as no value rather than a size
    // of zero.
    const COVRect area = OVVisibleFrameOf(window);
    if (area.Empty())
        return std::nullopt;
    return COVSize {area.width, area.height};
}

}  // namespace

// GTK holds the reference to a new toplevel window, so a caller that keeps the panel must take one
// of its own.
OvDialogPanel* OVNewDialogPanel(std::function<void()> closeCommand)
{
    auto* panel = static_cast<OvDialogPanel*>(g_object_new(OV_TYPE_DIALOG_PANEL, nullptr));
    *panel->closeCommand = std::move(closeCommand);
    return panel;
}

// An empty command sends later close requests to GTK's default handling.
void SetCloseCommand(OvDialogPanel* panel, std::function<void()> closeCommand)
{
    *panel->closeCommand = std::move(closeCommand);
}

// The sizes of all dialogs share one JSON value, looked up by template name. Without a stored
// size, OVRestoredDialogSize still decides from the base and the work area.
std::optional<COVSize> OVKeptDialogSize(std::string_view name, COVSize base, bool horizontalOnly, GtkWindow* parent)
{
    const std::optional<std::string> sizes = OVUserDefaults::Standard().Json("OVDialogSizes");
    const std::optional<COVSize> stored = sizes ? OVDialogSizeIn(*sizes, name) : std::nullopt;
    return OVRestoredDialogSize(stored, base, horizontalOnly, WorkAreaFor(parent));
}

// Reads the whole value, starting from an empty object when none is stored, and writes it back
// with this size put in.
void OVKeepDialogSize(std::string_view name, COVSize size)
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    defaults.SetJson("OVDialogSizes", OVDialogSizesWith(defaults.Json("OVDialogSizes").value_or("{}"), name, size));
}

void OVShowOwnedWindowModal(GtkWindow* window, GtkWindow* parent, std::function<void()> cancel)
{
    OVShowWindowModal(window, parent, std::move(cancel));
    // Comes after the modal call so that it has the last word: the controller still uses its
    // window after the parent is destroyed.
    gtk_window_set_destroy_with_parent(window, FALSE);
}

// A copy, so that the caller can finish dialogs while walking it although Finish erases from the
// set itself.
std::vector<std::shared_ptr<OVDialogController>> OVShownDialogControllers()
{
    return ShownSet();
}

// The close command is cleared before the modal state ends and the window is destroyed, so no
// close request comes back to a controller that is going.
OVDialogController::~OVDialogController()
{
    if (m_browsePanel)
        gtk_native_dialog_destroy(m_browsePanel.Get());
    if (m_window) {
        SetCloseCommand(m_window.Get(), nullptr);
        OVCloseWindowModal(Window());
        gtk_window_destroy(Window());
    }
}

// A template can be closed and has a title in any case; it is resizable only if it has resize
// rules.
uint32_t OVDialogController::StyleMaskOfTemplate(std::string_view templateName) const
{
    uint32_t mask = OVWindowTitled | OVWindowClosable;
    if (HasResizeLayout(ResizeRules(templateName)))
        mask |= OVWindowResizable;
    return mask;
}

// False for an unknown template or when a window already exists. The controller must already be
// owned by a shared_ptr: otherwise weak_from_this is empty and the callbacks below do nothing.
bool OVDialogController::InitWithTemplate(std::string_view templateName)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(templateName);
    if (!dialog || m_window)
        return false;
    // The controller owns the window and the view, so a strong reference in their callbacks would
    // be a cycle that never ends.
    const std::weak_ptr<OVDialogController> weak = weak_from_this();
    // The window outlives closing (a controller may show it again) and the parent it was
    // destroyed with: the controller holds it.
    m_window = GObjectPtr<OvDialogPanel>::Ref(OVNewDialogPanel([weak] {
        if (auto self = weak.lock())
            self->CloseCommand();
    }));
    GtkWindow* window = Window();
    const uint32_t style = StyleMaskOfTemplate(templateName);
    gtk_window_set_resizable(window, (style & OVWindowResizable) != 0);
    gtk_window_set_deletable(window, (style & OVWindowClosable) != 0);
    gtk_window_set_title(window, dialog->Caption().c_str());
    // A close that GTK handles itself hides the window instead of destroying it, so it can be
    // shown again.
    gtk_window_set_hide_on_close(window, TRUE);
    m_view = GObjectPtr<OvDialogView>::Ref(MakeViewWithTarget(*dialog, [weak](const COVControlClick& click) {
        if (auto self = weak.lock())
            self->ControlClicked(click.control);
    }));
    gtk_window_set_child(window, GTK_WIDGET(m_view.Get()));
    GtkEventController* escape = gtk_event_controller_key_new();
    // In the capture phase the window sees Escape before the focused control does.
    gtk_event_controller_set_propagation_phase(escape, GTK_PHASE_CAPTURE);
    g_signal_connect(escape, "key-pressed", G_CALLBACK(OnEscapeCapture), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), escape);
    // The lambda keeps its own string, since the view passed in may not outlast this call.
    if (OVHelpPageOfDialog(templateName))
        OVHelpInstall(window, [name = std::string(templateName)] { return name; });
    // The built view is asked as well, so a titled window whose view has a resize layout can be
    // resized even if the mask left that out.
    if (HasResizeLayout(m_view.Get()) && (style & OVWindowTitled) && !(style & OVWindowResizable))
        gtk_window_set_resizable(window, TRUE);
    return true;
}

// Null before InitWithTemplate. The full name is needed because this method hides the free
// function.
GtkWidget* OVDialogController::Control(std::string_view id) const
{
    return m_view ? ov::gtk::Control(m_view.Get(), id) : nullptr;
}

void OVDialogController::ControlClicked(GtkWidget* sender)
{
    // The model's own values going into the widgets are no clicks.
    if (m_bPushing)
        return;
    // A click may end the dialog and release the last hold on the controller.
    const std::shared_ptr<OVDialogController> hold = shared_from_this();
    // The radio group and the model are brought up to date first, so that DialogOK and
    // DialogCommand see the value just clicked.
    OVDialogRadioClicked(sender);
    TakeValueOf(sender);
    const std::string id = IdOfControl(m_view.Get(), sender);
    if (id == "IDOK") {
        // OK closes only if DialogOK accepts; a refusal leaves the dialog open. Cancel, below,
        // finishes without asking.
        if (DialogOK())
            Finish(true);
    } else if (id == "IDCANCEL") {
        DialogCancel();
        Finish(false);
    } else if (const auto browse = m_browse.find(id); browse != m_browse.end()) {
        Browse(browse->second);
    } else {
        DialogCommand(id, sender);
    }
}

void OVDialogController::DialogCommand(const std::string& id, GtkWidget*)
{
    if (m_model) {
        m_model->DialogCommand(id);
        UpdateControlsFromModel();
    }
}

// Without a model there is nothing to check, so OK is accepted. The controls are refreshed on a
// refusal too, as the model may have changed values while checking.
bool OVDialogController::DialogOK()
{
    if (!m_model)
        return true;
    const bool ok = m_model->DialogOK();
    UpdateControlsFromModel();
    return ok;
}

void OVDialogController::DialogCancel()
{
    if (m_model)
        m_model->DialogCancel();
}

// Call it after InitWithTemplate: without a view the model is only stored, and no control is
// connected or filled.
void OVDialogController::BindModel(std::shared_ptr<COVDialogModel> model)
{
    m_model = std::move(model);
    if (!m_model || !m_view)
        return;
    const std::weak_ptr<OVDialogController> weak = weak_from_this();
    // Clicks already reach ControlClicked; text fields are connected here so that typing reaches
    // the model too.
    for (GtkWidget* control : Controls(m_view.Get())) {
        GtkWidget* text = GTK_IS_SCROLLED_WINDOW(control) ? gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(control)) : nullptr;
        if (!GTK_IS_EDITABLE(control) && !GTK_IS_TEXT_VIEW(text))
            continue;
        struct CTake {
            std::weak_ptr<OVDialogController> dialog;
            GtkWidget* control;
        };
        // A text view has no "changed" signal of its own; its buffer has. The control is passed
        // along because the buffer is not what the model's id belongs to.
        gpointer source = GTK_IS_EDITABLE(control) ? gpointer(control) : gpointer(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)));
        g_signal_connect_data(source, "changed", G_CALLBACK(+[](GObject*, gpointer data) {
                                  const auto* take = static_cast<CTake*>(data);
                                  if (auto self = take->dialog.lock())
                                      self->TakeValueOf(take->control);
                              }),
                              new CTake {weak, control}, [](gpointer data, GClosure*) { delete static_cast<CTake*>(data); },
                              GConnectFlags(0));
    }
    UpdateControlsFromModel();
}

// Does nothing while values are being pushed, or for a control whose id the model does not know.
void OVDialogController::TakeValueOf(GtkWidget* control)
{
    if (!m_model || m_bPushing)
        return;
    const std::string id = IdOfControl(m_view.Get(), control);
    COVControlValue* value = m_model->Value(id);
    if (!value)
        return;
    // A radio button that is now active goes through the model's group handling, so the others of
    // its group change with it; other controls simply store their value.
    if (GTK_IS_CHECK_BUTTON(control) && value->radioGroup && gtk_check_button_get_active(GTK_CHECK_BUTTON(control)))
        OVDialogRadioClicked(*m_model, id);
    else
        OVTakeControlValue(control, *value);
}

void OVDialogController::UpdateControlsFromModel()
{
    if (!m_model || !m_view)
        return;
    // Setting a widget emits the same signals as the user's input. Without the flag, pushing the
    // first field would call TakeValueOf while the others still show old values.
    m_bPushing = true;
    for (GtkWidget* control : Controls(m_view.Get()))
        if (const COVControlValue* value = m_model->Value(IdOfControl(m_view.Get(), control)))
            OVPushControlValue(control, *value);
    m_bPushing = false;
}

// A second binding for the same button replaces the first. ControlClicked tests IDOK and IDCANCEL
// before this map, so binding those has no effect.
void OVDialogController::BindBrowseInto(std::string browseId, std::string fieldId)
{
    m_browse[std::move(browseId)] = std::move(fieldId);
}

// One chooser at a time: m_browsePanel is set while it is open, and further clicks are ignored.
void OVDialogController::Browse(const std::string& fieldId)
{
    if (m_browsePanel)
        return;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(OVLocalized("Open").c_str(), Window(), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                                nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // The new chooser comes with a reference of its own, which Take adopts without adding another.
    m_browsePanel = GObjectPtr<GtkNativeDialog>::Take(GTK_NATIVE_DIALOG(chooser));
    struct CBrowse {
        std::weak_ptr<OVDialogController> dialog;
        std::string field;
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                              const auto* browse = static_cast<CBrowse*>(data);
                              const std::shared_ptr<OVDialogController> self = browse->dialog.lock();
                              const std::string path = OVChosenPath(native, response);
                              if (!self)
                                  return;
                              // Only an item with a file-system path fills the field.
                              if (GtkWidget* field = self->Control(browse->field); field && !path.empty() && GTK_IS_EDITABLE(field))
                                  gtk_editable_set_text(GTK_EDITABLE(field), path.c_str());
                              // Moving it out lets Browse open a new chooser, while the local
                              // reference keeps this one alive through the destroy call. The text
                              // set above emits "changed", which carries the path into a bound
                              // model.
                              GObjectPtr<GtkNativeDialog> done = std::move(self->m_browsePanel);
                              gtk_native_dialog_destroy(native);
                          }),
                          new CBrowse {weak_from_this(), fieldId}, [](gpointer data, GClosure*) { delete static_cast<CBrowse*>(data); },
                          GConnectFlags(0));
    gtk_native_dialog_show(m_browsePanel.Get());
}

// Ends the dialog in a fixed order: keep the size, leave the shown set, close the chooser, end the
// modal state, hide, finish the model and call the completion.
void OVDialogController::Finish(bool ok)
{
    // Leaving the shown set may drop the last other reference; this one keeps the controller alive
    // to the end of the method.
    const std::shared_ptr<OVDialogController> hold = shared_from_this();
    // Must come before the window is hidden, while the view still has its size.
    KeepSize();
    if (m_bInShownSet) {
        m_bInShownSet = false;
        std::erase(ShownSet(), hold);
    }
    if (m_browsePanel) {
        GObjectPtr<GtkNativeDialog> browse = std::move(m_browsePanel);
        gtk_native_dialog_destroy(browse.Get());
    }
    // Closing ends the dialogs above this one first, each with its completion.
    OVCloseWindowModal(Window());
    OVHideGivingKeysToParent(Window());
    // The model may have finished itself already, and its result is then left as it is.
    if (m_model && !m_model->Finished())
        m_model->Finish(ok);
    // Taken out before the call, so it runs once, and a completion that shows the dialog again can
    // store a new one.
    if (OVDialogCompletion completion = std::exchange(m_completion, nullptr))
        completion(ok);
}

// Starts the layout once; on a later show it is active already and the window keeps its size. It
// runs before the window is shown so that the default size takes effect.
void OVDialogController::BeginResizeLayout(GtkWindow* parent)
{
    OvDialogView* view = m_view.Get();
    if (!HasResizeLayout(view) || ResizeLayoutActive(view))
        return;
    ov::gtk::BeginResizeLayout(view);
    if (const std::optional<COVSize> size = OVKeptDialogSize(TemplateName(view), ResizeBaseSize(view), ResizesHorizontallyOnly(view), parent))
        gtk_window_set_default_size(Window(), int(std::lround(size->width)), int(std::lround(size->height)));
}

// Keeps the view's size, not the window's. A view not yet laid out measures 0 by 0 and is not
// stored, so it cannot spoil the kept size.
void OVDialogController::KeepSize()
{
    OvDialogView* view = m_view.Get();
    if (!view || !ResizeLayoutActive(view) || TemplateName(view).empty())
        return;
    const int width = gtk_widget_get_width(GTK_WIDGET(view)), height = gtk_widget_get_height(GTK_WIDGET(view));
    if (width > 0 && height > 0)
        OVKeepDialogSize(TemplateName(view), {double(width), double(height)});
}

// Showing again before the end replaces the waiting completion, but adds no second entry to the
// set.
void OVDialogController::JoinShownSet(OVDialogCompletion completion)
{
    m_completion = std::move(completion);
    if (!m_bInShownSet) {
        m_bInShownSet = true;
        ShownSet().push_back(shared_from_this());
    }
}

// Modal to the parent. If the modal handling cancels the dialog, it finishes with false.
void OVDialogController::BeginSheetForWindow(GtkWindow* parent, OVDialogCompletion completion)
{
    if (!m_window)
        return;
    JoinShownSet(std::move(completion));
    BeginResizeLayout(parent);
    const std::weak_ptr<OVDialogController> weak = weak_from_this();
    OVShowOwnedWindowModal(Window(), parent, [weak] {
        if (auto self = weak.lock())
            self->Finish(false);
    });
}

void OVDialogController::ShowDialogWithCompletion(OVDialogCompletion completion)
{
    if (!m_window)
        return;
    JoinShownSet(std::move(completion));
    ShowDialog();
}

// Does not join the shown set, so a caller using it directly must keep the controller alive.
void OVDialogController::ShowDialog()
{
    if (!m_window)
        return;
    BeginResizeLayout();
    // Placement waits for the window to be mapped, so it is asked for before present. A window
    // already visible is only brought forward and stays where the user put it.
    if (!gtk_widget_get_visible(GTK_WIDGET(Window())))
        OVPlaceWhenMapped(Window(), nullptr);
    gtk_window_present(Window());
}

bool OVDialogController::Shown() const
{
    return m_window && gtk_widget_get_visible(GTK_WIDGET(Window()));
}

// Closing counts as a click on the cancel button, so the dialog's own cancel steps run. If that
// button is missing, hidden or disabled, the dialog finishes with false directly.
void OVDialogController::CloseCommand()
{
    if (!Shown())
        return;
    if (GtkWidget* cancel = CancelButtonOf(m_view.Get()); cancel && gtk_widget_is_visible(cancel) && gtk_widget_is_sensitive(cancel)) {
        ControlClicked(cancel);
        return;
    }
    Finish(false);
}

// Empty unless the user accepted a file that has a local path; a remote file can have none. Both
// the file and the path string are owned here and must be released.
std::string OVChosenPath(GtkNativeDialog* chooser, int response)
{
    std::string path;
    if (response == GTK_RESPONSE_ACCEPT && GTK_IS_FILE_CHOOSER(chooser))
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser))) {
            if (char* local = g_file_get_path(file)) {
                path = local;
                g_free(local);
            }
            g_object_unref(file);
        }
    return path;
}

}  // namespace ov::gtk

#pragma once
// OVDialogController: the base of the template dialogs. A subclass names its template, fills
// the controls, reacts to clicks in DialogCommand, validates and takes its values in DialogOK
// and learns the outcome through a completion. The base builds the window (an OvDialogPanel)
// from the template, routes every click by control identifier, shows the dialog modally over
// a parent (returning at once) or as a free window, remembers the size of resizable dialogs in
// "OVDialogSizes" and runs the completion exactly once.
//
//     auto dialog = OVDialogController::Make<CGoToDialog>("IDD_GOTO");
//     if (dialog)
//         dialog->BeginSheetForWindow(parent, [doc = std::weak_ptr(document)](bool ok) {
//             if (auto d = doc.lock(); d && ok) ...
//         });
//
// A shown dialog keeps its controller alive until it finishes. Closing the parent ends the
// dialog as Cancel (the dialogs above it first), so completions hold their documents weakly:
// the document may be closing when Cancel arrives. Main thread only.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/dialog_model.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

G_BEGIN_DECLS
#define OV_TYPE_DIALOG_PANEL (ov_dialog_panel_get_type())
G_DECLARE_FINAL_TYPE(OvDialogPanel, ov_dialog_panel, OV, DIALOG_PANEL, GtkWindow)
G_END_DECLS

namespace ov::gtk {

/// OvDialogPanel: the window of template dialogs and wizards. Its title bar's close goes to
/// OVModalCloseTarget while it is a listed modal dialog; otherwise to the close command it was
/// given (a free dialog ends as Cancel), or it hides.
OvDialogPanel* OVNewDialogPanel(std::function<void()> closeCommand);
/// Gives the panel a new close command (null: it only hides).
void SetCloseCommand(OvDialogPanel* panel, std::function<void()> closeCommand);

/// The file-system path a file chooser's response chose: empty unless the response is
/// GTK_RESPONSE_ACCEPT and the chosen item has a local path.
std::string OVChosenPath(GtkNativeDialog* chooser, int response);

/// The window styles a template gives (the style mask's bits that GTK can show).
enum OVWindowStyle : uint32_t {
    OVWindowTitled = 1u << 0,
    OVWindowClosable = 1u << 1,
    OVWindowResizable = 1u << 3,
};

/// The completion of a dialog: true after OK (or Finish), false after Cancel.
using OVDialogCompletion = std::function<void(bool ok)>;

class OVDialogController : public std::enable_shared_from_this<OVDialogController> {
public:
    OVDialogController() = default;
    virtual ~OVDialogController();
    OVDialogController(const OVDialogController&) = delete;
    OVDialogController& operator=(const OVDialogController&) = delete;

    /// A controller of class TDialog with its window built from the template; null when the
    /// template is unknown (callers give up showing the dialog).
    template <class TDialog = OVDialogController, class... TArgs>
    static std::shared_ptr<TDialog> Make(std::string_view templateName, TArgs&&... args)
    {
        auto dialog = std::make_shared<TDialog>(std::forward<TArgs>(args)...);
        if (!dialog->InitWithTemplate(templateName))
            return nullptr;
        return dialog;
    }

    /// styleMaskOfTemplate: titled and closable; also resizable when "$resize" holds rules for
    /// the name. Subclasses may answer differently.
    virtual uint32_t StyleMaskOfTemplate(std::string_view templateName) const;
    /// initWithTemplate: builds the window and its view; false when the template is unknown.
    /// Once per controller, on a controller held by a shared_ptr (Make does both).
    bool InitWithTemplate(std::string_view templateName);
    /// worksWhenModal: the dialog works while another modal window (a file chooser) is up.
    bool WorksWhenModal() const { return true; }

    OvDialogView* DialogView() const { return m_view.Get(); }
    GtkWindow* Window() const { return m_window ? GTK_WINDOW(m_window.Get()) : nullptr; }
    /// control: the view's control with the identifier, or null.
    GtkWidget* Control(std::string_view id) const;

    /// controlClicked: the action of every control: radio partners off first; "IDOK"
    /// finishes with true when DialogOK agrees; "IDCANCEL" (unless the Escape that pressed it
    /// only closed a colour or font panel) calls DialogCancel and finishes with false; a
    /// browse button opens its file chooser; anything else goes to DialogCommand.
    void ControlClicked(GtkWidget* sender);
    /// bindBrowse:into: the browse button fills the field with the path of the file chosen
    /// (a file chooser transient for the dialog, modal).
    void BindBrowseInto(std::string browseId, std::string fieldId);
    /// The file chooser a browse button opened and has not closed (tests), or null.
    GtkNativeDialog* BrowsePanel() const { return m_browsePanel.Get(); }

    /// Binds the controls to model both ways: the model's texts, check states, selections and
    /// enabled and visible states go into the widgets now and after every hook; what the user
    /// types, ticks and selects goes into the model at once. The hooks of the base then run
    /// the model's (DialogCommand, DialogOK, DialogCancel), so a dialog written as a
    /// COVDialogModel runs here as it runs under COVHeadlessDialogHost; Finish gives the
    /// model its outcome.
    void BindModel(std::shared_ptr<COVDialogModel> model);
    COVDialogModel* Model() const { return m_model.get(); }
    /// The model's values and states into the widgets (after a change the model made itself).
    void UpdateControlsFromModel();

    /// Hooks: dialogCommand:sender: (every other click; the model's, else empty),
    /// dialogOK (whether the dialog may close with OK: validate and take the values; the
    /// model's, else true), dialogCancel (the model's, else empty).
    virtual void DialogCommand(const std::string& id, GtkWidget* sender);
    virtual bool DialogOK();
    virtual void DialogCancel();

    /// finish: keeps the size, leaves the shown set, closes the window (ending the dialogs
    /// above it first) and runs the completion once with ok.
    void Finish(bool ok);
    /// beginResizeLayout: begins the view's resize layout and restores the kept size (not
    /// below the base size, within the work area of the parent's monitor).
    void BeginResizeLayout(GtkWindow* parent = nullptr);
    /// keepSize: the view's size under the dialog's name in "OVDialogSizes".
    void KeepSize();

    /// beginSheetForWindow:completion: shows the dialog modally over parent (null: over
    /// nothing) and returns at once; the completion runs when it finishes.
    void BeginSheetForWindow(GtkWindow* parent, OVDialogCompletion completion);
    /// showDialogWithCompletion: / showDialog: a free window, centred on the screen the first
    /// time; closing it is Cancel.
    void ShowDialogWithCompletion(OVDialogCompletion completion);
    void ShowDialog();
    /// Whether the dialog is shown and not finished.
    bool Shown() const;

private:
    void Browse(const std::string& fieldId);
    /// The title bar's close of a free dialog: its Escape button, else Cancel.
    void CloseCommand();
    void JoinShownSet(OVDialogCompletion completion);
    /// A control's value as the user left it, into the model.
    void TakeValueOf(GtkWidget* control);

    GObjectPtr<OvDialogPanel> m_window;
    GObjectPtr<OvDialogView> m_view;
    std::map<std::string, std::string, std::less<>> m_browse;
    GObjectPtr<GtkNativeDialog> m_browsePanel;
    OVDialogCompletion m_completion;
    std::shared_ptr<COVDialogModel> m_model;
    bool m_bInShownSet = false;
    bool m_bPushing = false;
};

/// The size kept under name in "OVDialogSizes" as it comes back (OVRestoredDialogSize, within
/// the work area of parent's monitor, else the first monitor's); nothing when none is kept or
/// it is smaller than base.
std::optional<COVSize> OVKeptDialogSize(std::string_view name, COVSize base, bool horizontalOnly, GtkWindow* parent);
/// Keeps size under name in "OVDialogSizes" (the other names kept).
void OVKeepDialogSize(std::string_view name, COVSize size);
/// Shows a window its owner keeps and may show again (a dialog's, a wizard's) modally over
/// parent; cancel ends it as Cancel (the close button without a Cancel button, the parent
/// closing). Closing the parent ends the dialog but does not destroy the window.
void OVShowOwnedWindowModal(GtkWindow* window, GtkWindow* parent, std::function<void()> cancel);

/// The controllers shown with a completion and not finished (the shown set), oldest first.
std::vector<std::shared_ptr<OVDialogController>> OVShownDialogControllers();

}  // namespace ov::gtk

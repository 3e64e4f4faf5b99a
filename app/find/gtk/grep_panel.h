#pragma once
// The find-in-files panel on screen: one non-modal window with four views built from the
// templates "IDD_GREP", "IDD_REPLACE_FILES", "IDD_BATCH_FF" and "IDD_BATCH_RF" (find,
// replace, batch find, batch replace). Closing it only hides it; it stays transient for the
// active document window and is centred the first time it shows (X11; elsewhere the window
// manager places it). Its state and rules are app/find/grep_panel_model.h's, reached through
// the views interface this window implements over its widgets.
//
// Find, Batch Find, Bulk Find and Extract All run the search (app/find/grep_run.h): the Find
// button reads Stop meanwhile, the status line shows the file being searched every 0.2 s,
// and the results open in a new document. Replace in files comes later: its buttons stay
// disabled with the tool tip "Not available yet". Main thread only.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/find/batch_list_model.h"
#include "app/find/find_boxes.h"
#include "app/find/grep_panel_model.h"
#include "app/find/grep_run.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class COVDocument;
struct COVGrepRequest;

namespace ov::gtk {

class OVBatchList;
class OVPanelResizer;

/// The run's progress timer: tick every 0.2 s on the main loop until the source (its id) is
/// removed.
uint64_t OVStartGrepProgressTimer(std::function<void()> tick);

class OVGrepPanel final : public IOVGrepViews, public OVBatchListOwner, public std::enable_shared_from_this<OVGrepPanel> {
public:
    /// The panel, made on first use, never freed.
    static OVGrepPanel& Shared();
    /// The panel when it was made, else null.
    static OVGrepPanel* IfMade();

    GtkWindow* Window() const { return m_window; }
    OVGrepPanelModel& Model() { return *m_model; }
    OvDialogView* PageView(int index) const { return m_pages[size_t(index)].view; }
    OvDialogView* CurrentView() const { return PageView(m_model->CurrentView()); }
    GtkWidget* CurrentControl(std::string_view id) const { return Control(CurrentView(), id); }
    /// The find box of the current form of the current view (an entry or a text view).
    GtkWidget* FindBox() const;
    bool Visible() const;

    /// showPanel, showPanelReplace:.
    void ShowPanel() { ShowPanelReplace(false); }
    void ShowPanelReplace(bool replace);
    /// showReplace:batch: the view of that mode, made current and focused.
    void ShowReplace(bool replace, bool batch);
    /// multiline: switching keeps the texts; stored under "OVGrepMultiline".
    void ToggleMultiline();
    /// With "Use editor font" on (the Find panel's menu sets it), the find and replace boxes of
    /// the four views take the active document pane's font (one-line boxes its family);
    /// otherwise their own. Every showing applies it.
    void ApplyEditorFont();
    /// The multi-line find or replace box of a view, or null.
    GtkTextView* MultiText(int view, bool replace) const;
    /// The action of every control of the views.
    void ControlClicked(GtkWidget* control, const std::string& id);
    /// showHide: the enabled states.
    void ShowHide();
    /// The command line's request with "dialog": the panel filled and shown, nothing run.
    void FillFromRequest(const COVGrepRequest& request);
    /// The command line's find: the panel filled and shown, the extras become
    /// `commandLineFind`, the search runs and the panel hides when it succeeded.
    void FindFromRequest(const COVGrepRequest& request);
    /// As the application quits: a running search is stopped and its thread waited for; what it
    /// posted back never runs. The panel outlives the application: an application made later in
    /// the same process (a test's) searches with a run of its own.
    static void Shutdown();
    /// The run of the panel's searches.
    COVGrepRun& Run() { return *m_run; }
    /// The Find button of the current view (`findButton`).
    GtkWidget* FindButton() const { return CurrentControl("IDOK"); }

    /// chooseFolder:, addFolder: a folder chooser, modal over the panel.
    void ChooseFolder();
    void AddFolder();
    /// The folder chooser on screen (tests), or null.
    GtkNativeDialog* FolderChooser() const { return m_chooser; }
    /// tell:informative: an alert over the panel.
    void Tell(const std::string& text, const std::string& informative);
    /// The alert on screen (tests), or null.
    GtkWindow* Alert() const { return m_alert; }
    /// The untitled plain-text document a run writes into (never shown by the panel itself).
    static std::shared_ptr<COVDocument> NewScratchDocument();

    // IOVGrepViews
    bool Has(int view, std::string_view id) const override;
    bool Shown(int view, std::string_view id) const override;
    bool Check(int view, std::string_view id) const override;
    void SetCheck(int view, std::string_view id, bool on) override;
    std::string Text(int view, std::string_view id) const override;
    void SetText(int view, std::string_view id, const std::string& text) override;
    void SetEnabled(int view, std::string_view id, bool enabled) override;
    bool IsPopUp(int view, std::string_view id) const override;
    std::optional<int64_t> SelectedTag(int view, std::string_view id) const override;
    bool SelectTag(int view, std::string_view id, int64_t tag) override;
    std::u16string FindText(int view) const override;
    void SetFindText(int view, const std::u16string& text) override;
    bool HasReplace(int view) const override;
    std::u16string ReplaceText(int view) const override;
    void SetReplaceText(int view, const std::u16string& text) override;
    void LayOut(bool multiline) override;
    void EndEditing() override;
    bool WindowVisible() const override { return Visible(); }
    void FocusFindBox() override;

    // OVBatchListOwner
    bool BatchListOfReplace() override { return m_model->ShowsReplace(); }
    void BatchListTakeFields() override { EndEditing(); }
    std::u16string BatchListFindString() override { return m_model->FindString(); }
    std::u16string BatchListReplaceString() override { return m_model->ReplaceString(); }
    uint64_t BatchListFindFlags() override { return m_model->FindFlags(); }
    void BatchListSelectedItem(const OVBatchItem& item) override { m_model->BatchListSelectedItem(item); }
    _GtkWindow* BatchListWindow() override { return m_window; }

private:
    struct CPage {
        OvDialogView* view = nullptr;
        GtkWidget* content = nullptr;
        std::unique_ptr<::OVFindBoxes> boxes;
        std::vector<GtkWidget*> controls;
        std::string caption;
    };

    OVGrepPanel() = default;
    void Build();
    void SetUpView(CPage& page);
    void WidenPopUpsOf(CPage& page);
    void ResizeTo(CPage& page);
    void Follow(GtkWindow* active);
    void RunFolderChooser(bool add);
    void ShowUnavailable();
    void SetRunning(bool running);
    /// "IDCANCEL" and Escape: a running search stops, the panel hides.
    void Cancel();
    void AddToBatch(GtkWidget* button);
    void WatchBatchBoxes();
    // The options side: the advanced dialog and the folder, file-type and syntax menus.
    void ShowAdvanced();
    void PopUpPathMenu(GtkWidget* button);
    void PopUpFileMenu(GtkWidget* button);
    void PopUpSyntaxMenu(GtkWidget* button, bool replace);

    GtkWindow* m_window = nullptr;
    std::array<CPage, 4> m_pages;
    std::unique_ptr<OVGrepPanelModel> m_model;
    std::shared_ptr<COVGrepRun> m_run;
    COVGrepRunHooks m_runHooks;  // a later application's run is made with them
    std::shared_ptr<OVBatchList> m_batchList;
    std::shared_ptr<OVPanelResizer> m_resizer;
    std::string m_sFindTitle;
    std::string m_sBatchFindTitle;
    /// The access keys of Find and Batch Find, kept while they read Stop.
    std::string m_sFindKey, m_sBatchFindKey;
    std::string m_sAdvancedTitle;
    bool m_bShownOnce = false;
    /// The panel writes its own controls: their handlers do nothing.
    int m_writing = 0;
    GtkNativeDialog* m_chooser = nullptr;
    GtkWindow* m_alert = nullptr;
    gpointer m_app = nullptr;
};

/// Installs the performers of Find in Files… and Replace in Files….
void OVInstallGrepPanelCommands();

}  // namespace ov::gtk

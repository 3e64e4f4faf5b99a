#pragma once
// OVBatchList on screen: the batch list editor over the two batch pages of a panel
// ("IDD_BATCH_FIND", "IDD_BATCH_REPLACE"), each with its list ("IDC_LIST", an OVDialogList
// with a check box per row), its cue label, the enable-all box, the nine action controls and
// "Save to Batch". It binds the rules of OVBatchListModel (app/find/batch_list_model.h) to the
// widgets: the context menu ("IDR_CHECK_LIST_POPUP" and the item and option commands), the
// keys (Ctrl with A, B, C, D, T, U, V, X; Delete, F2, Return), the clipboard, dropped files
// (folders skipped), the open and save panels of import and export, and the question before
// deleting. Also the pop-ups of the panels' own buttons (`OVPopUpAddBatchMenu`,
// `OVPopUpBatchExtractMenu`) and the batch options dialog ("IDD_BATCH_OPTIONS").
//
// The owner is held weakly, and so is the editor by the blocks its lists, menus and panels
// keep: a closed owner ends them quietly. Main thread only.

#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/gtk/list_menus.h"
#include "app/find/batch_list_model.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

class OVBatchList : public ::OVBatchList, public std::enable_shared_from_this<OVBatchList> {
public:
    /// initWithFindView:replaceView:owner: builds both lists over the views' "IDC_LIST".
    static std::shared_ptr<OVBatchList> InitWithFindViewReplaceViewOwner(OvDialogView* findView, OvDialogView* replaceView,
                                                                         std::weak_ptr<OVBatchListOwner> owner);
    ~OVBatchList();
    OVBatchList(const OVBatchList&) = delete;
    OVBatchList& operator=(const OVBatchList&) = delete;

    OVBatchListModel& Model() { return *m_model; }
    /// list: the replace list in replace mode, else the find list.
    OVDialogList& List();
    OVDialogList& FindList() { return *m_findList; }
    OVDialogList& ReplaceList() { return *m_replaceList; }
    OvDialogView* FindView() const { return m_findView; }
    OvDialogView* ReplaceView() const { return m_replaceView; }

    void ShowItems() { m_model->ShowItems(); }
    void SetShowsCount(bool on) { m_model->SetShowsCount(on); }
    void SetModified(bool modified) { m_model->SetModified(modified); }
    /// Whether the nine action controls may be enabled at all (off: they stay disabled, for an
    /// owner whose batch runs are not offered).
    void SetActionsOffered(bool offered);
    /// Action controls that stay disabled even while the actions are offered (an owner that
    /// offers some of its batch runs only).
    void WithholdActions(std::vector<std::string> ids);
    /// command:sender: "IDC_ENABLE_ALL", "IDC_SAVE_TO_BATCH", "IDC_CONTEXT_MENU", "IDC_IMPORT",
    /// "IDC_EXPORT"; false for any other identifier.
    bool Command(std::string_view id, GtkWidget* sender);
    /// menu: the context menu of the current list, built afresh.
    OVMenu Menu();
    /// keyPressed: a key in the current list; whether it was the list's.
    bool KeyPressed(guint keyval, GdkModifierType state);

    void ImportItems();
    void ExportItems();
    /// Imports the file at path as a chosen file would be (tests, the open panel).
    void ImportFile(const std::string& path);
    /// Exports to path as a chosen file would be; whether it was written.
    bool ExportFile(const std::string& path);
    void AddLinkedFile();

private:
    OVBatchList() = default;
    void Build(OvDialogView* findView, OvDialogView* replaceView, std::weak_ptr<OVBatchListOwner> owner);
    void ApplyPages(const COVBatchPagesState& state);
    void ApplyCount(bool shown);
    OVListMenuActions Actions();
    bool PasteHasText();
    void CopySelection(bool cut);
    void Paste();
    void AskDelete();
    void OpenLinkedFiles();
    void Refuse(const std::string& message);
    GtkWindow* OwnerWindow();

    std::shared_ptr<OVDialogList> m_findList, m_replaceList;
    std::unique_ptr<OVBatchListModel> m_model;
    std::weak_ptr<OVBatchListOwner> m_owner;
    OvDialogView* m_findView = nullptr;
    OvDialogView* m_replaceView = nullptr;
    bool m_bFilling = false;
    std::vector<std::string> m_withheld;
    bool m_bActionsOffered = true;
};

/// Pops up "Add a Linked File..." below button; choosing it opens a file (sheet on the
/// button's window, modal without one) and appends a linked-file item with matchCase, then
/// runs completion.
GtkPopover* OVPopUpAddBatchMenu(GtkWidget* button, bool matchCase, std::function<void()> completion);
/// Pops up "IDR_BATCH_EXTRACT_POPUP" below button; its item "99" opens the batch options.
GtkPopover* OVPopUpBatchExtractMenu(GtkWidget* button);

/// The batch options dialog as a sheet (`OVBatchOptions beginSheetForWindow:completion:`):
/// beeps without a window; one sheet at a time.
void OVBeginBatchOptionsSheet(GtkWindow* window, std::function<void(bool ok)> completion);
/// The open batch options dialog's window (tests), or null.
GtkWindow* OVBatchOptionsSheetWindow();

/// The installed presenter of link errors (an alert over the window).
void OVInstallBatchErrorPresenter();

}  // namespace ov::gtk

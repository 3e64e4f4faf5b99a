#pragma once
// OVCsvDialogs: the runners of the column dialogs (each shows its dialog as a sheet on the
// pane's window and, on OK, applies the answer through the pane) and their makers (the
// dialog with fixed choices, not shown). A failed check before the sheet beeps at level 2.
// Main thread only.

#include "app/csv/csv_convert_dialog.h"
#include "app/csv/csv_dialogs.h"
#include "app/csv/csv_frequent_dialog.h"
#include "app/csv/csv_manage_dialogs.h"
#include "app/csv/csv_numbering_dialogs.h"
#include "app/csv/csv_pivot_dialogs.h"
#include "app/csv/csv_sort_dialogs.h"
#include "app/csv/csv_sort_multi_dialog.h"
#include "app/csv/join_dialog.h"
#include "app/csv/gtk/csv_pane.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/list_menus.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::gtk {

/// A column dialog's window bound to its model: its lists drawn from the model and the
/// user's ticks, selections, moves and Ctrl keys handed back.
class OVCsvSheet final : public OVDialogController {
public:
    /// Binds the model (its lists made over the template's scroll views).
    void SetUp(std::shared_ptr<COVCsvDialog> model);
    COVCsvDialog* CsvModel() const { return m_model.get(); }
    /// The GTK list of a list control (tests), null for none.
    std::shared_ptr<class OVDialogList> ListOf(std::string_view id) const;
    /// The model's values and lists into the widgets.
    void Refresh();
    void DialogCommand(const std::string& id, GtkWidget* sender) override;
    bool DialogOK() override;
    /// The context menu of a list whose model gives one (empty: none).
    OVMenu MenuOf(const std::string& id);

private:
    struct CList {
        std::string id;
        std::shared_ptr<class OVDialogList> list;
        uint64_t generation = ~uint64_t(0);
    };
    void ListChanged(const std::string& id);
    /// The titles of the labels, buttons and boxes whose text the model changed (a line
    /// number or a count put into a title): the framework pushes values, not titles.
    void ShowTitles();
    /// The model's menu actions, each followed by a refresh.
    OVListMenuActions RefreshingActions(COVCsvListMenu& menu);

    std::shared_ptr<COVCsvDialog> m_model;
    std::vector<CList> m_lists;
    bool m_bRefreshing = false;
};

/// Shows model as a sheet over the pane's window; finished(ok) when it closes. The sheet, or
/// null (after a beep) when there is no window or template.
std::shared_ptr<OVCsvSheet> OVShowCsvSheet(const std::shared_ptr<IOVCsvPane>& pane, std::shared_ptr<COVCsvDialog> model,
                                           std::function<void(bool ok)> finished);

/// The sheet shown last by a runner (tests), null when none is up.
std::shared_ptr<OVCsvSheet> OVShownCsvSheet();
/// Makes sheet the one OVShownCsvSheet answers (a runner of its own file).
void OVSetShownCsvSheet(const std::shared_ptr<OVCsvSheet>& sheet);

struct OVCsvDialogs {
    // Runners.
    static void ExtractColumnsOf(std::shared_ptr<IOVCsvPane> pane);    // extractColumnsOf:
    static void MoveColumnsOf(std::shared_ptr<IOVCsvPane> pane);       // moveColumnsOf:
    static void CombineColumnsOf(std::shared_ptr<IOVCsvPane> pane);    // combineColumnsOf:
    static void SplitColumnsOf(std::shared_ptr<IOVCsvPane> pane);      // splitColumnsOf:
    static void DeleteDuplicatesOf(std::shared_ptr<IOVCsvPane> pane);  // deleteDuplicatesOf:
    /// sortMultiOf: the multi-key Sort dialog; on OK the used keys (turned round by Opposite
    /// Order, the sort options or-ed in) sort the pane and, with Entire group, the active
    /// panes of the other tabs. Records that span lines are joined first in a mode that
    /// allows line breaks in quotes (a stopped pass beeps and sorts nothing).
    static void SortMultiOf(std::shared_ptr<IOVCsvPane> pane);
    static void SortColumnsOf(std::shared_ptr<IOVCsvPane> pane);       // sortColumnsOf:
    static void SortSplitStringsOf(std::shared_ptr<IOVCsvPane> pane);  // sortSplitStringsOf:
    static void ManageColumnsOf(std::shared_ptr<IOVCsvPane> pane);     // manageColumnsOf:
    static void CombineLinesOf(std::shared_ptr<IOVCsvPane> pane);      // combineLinesOf:
    /// The frequent items into a new document laid out in its mode, shown; a failure is told
    /// by the document's find message and leaves no document.
    static void ExtractFrequentOf(std::shared_ptr<IOVCsvPane> pane);   // extractFrequentOf:
    /// convertOf: the width dialog over the pane's window; on OK the step recorded and the
    /// pane converting with the dialog's table, a refusal beeped.
    static void ConvertOf(std::shared_ptr<IOVCsvPane> pane);
    /// convertWidthOf:flags:chars: the width conversion without a dialog: the default table
    /// of the flags, under the custom bit (0x8000) the rows of the listed characters (none
    /// or an empty list: every row), prepared; the pane's status, 0x80004005 without a pane.
    static int32_t ConvertWidthOf(const std::shared_ptr<IOVCsvPane>& pane, uint32_t flags,
                                  const std::optional<std::u16string>& chars);
    /// convertHalfWidth: / convertFullWidth: every kind (0x7C00) and the saved options to
    /// half width (toHalf) or to full width; a refusal (0x80004005, which nobody told) beeped,
    /// a failure the pane told heard once only.
    static void ConvertAllKindsOf(const std::shared_ptr<IOVCsvPane>& pane, bool toHalf);

    // The join (join_runners.cpp).
    /// joinCsvOf: the Join dialog over the candidates (the active panes' documents of the
    /// pane's window's tabs in a separated-values mode, from the pane's tab on), document 2
    /// the most recently active other one; on OK the step recorded, then the join into a
    /// new document shown in a new window, a failure told by document 1's find message.
    /// Without candidates the critical alert "No CSV documents exist.".
    static void JoinCsvOf(std::shared_ptr<IOVCsvPane> pane);
    /// joinCsvDialogWithDocuments: the dialog, not shown; null for no documents.
    static std::shared_ptr<OVJoinCsvDialog> JoinCsvDialogWithDocuments(const std::vector<std::shared_ptr<COVDocument>>& documents);
    /// joinCsv:key:with:key:columns:flags:separator:limit:into: the core's join; its status.
    static int32_t JoinCsv(COVDocument& document1, int64_t key1, COVDocument& document2, int64_t key2,
                           const std::vector<CSortInfo>& columns, uint32_t flags, const std::u16string& separator,
                           int32_t limit, COVDocument& into);
    /// playJoinInWindow:flags:document1:column1:document2:column2:select:separator:limit:
    /// the replay of a recorded join: names resolved among the window's tabs (empty: the
    /// window's document; else the first tab whose path, display name or file name it is),
    /// the result shown in a new window. 0xA0000001 or 0xA0000002 for a name not found,
    /// 0x80004005 without a new document, else the core's status (negative: no document is
    /// left).
    static int32_t PlayJoinInWindow(GtkWindow* window, uint32_t flags, const std::u16string& document1,
                                    const std::u16string& column1, const std::u16string& document2,
                                    const std::u16string& column2, const std::u16string& select,
                                    const std::u16string& separator, int32_t limit);
    /// The macro export's file chooser while it is up (tests), else null.
    static GtkNativeDialog* JoinExportPanel();
    /// pivotOf:unpivot: the Pivot Table (or Unpivot) dialog over the document's headings and
    /// heading lines; on OK the step recorded, then the pane reshaping the document.
    static void PivotOfUnpivot(std::shared_ptr<IOVCsvPane> pane, bool unpivot);
    /// numberingOf: the Numbering dialog with what the pane proposes; on OK the insertion.
    static void NumberingOf(std::shared_ptr<IOVCsvPane> pane);
    /// autoFillOf: the Auto Fill dialog with the fill the pane prepared (a beep when it
    /// prepared none); on OK the fill.
    static void AutoFillOf(std::shared_ptr<IOVCsvPane> pane);

    // Makers.
    static std::shared_ptr<OVExtractColumnsDialog> ExtractColumnsDialogWithHeadings(std::vector<std::string> headings);
    static std::shared_ptr<OVMoveColumnsDialog> MoveColumnsDialogWithHeadings(std::vector<std::string> headings);
    static std::shared_ptr<OVCombineColumnsDialog> CombineColumnsDialog();
    static std::shared_ptr<OVSplitColumnDialog> SplitColumnsDialogWithHeadings(std::vector<std::string> headings);
    static std::shared_ptr<OVDeleteDuplicatesDialog> DeleteDuplicatesDialogWithHeadings(std::vector<std::string> headings);
    /// Group and selection on.
    static std::shared_ptr<OVSortMultiDialog> SortMultiDialogWithHeadings(std::vector<std::string> headings);
    static std::shared_ptr<OVDeleteDuplicatesDialog> BookmarkDuplicatesDialogWithHeadings(std::vector<std::string> headings);
    /// The makers of the screenshots pass line 0 and the first line "b;a;c".
    static std::shared_ptr<OVSortColumnsDialog> SortColumnsDialogWithLine(int64_t line);
    static std::shared_ptr<OVSortSplitStringsDialog> SortSplitStringsDialogWithFirstLine(std::u16string firstLine);
    /// Without a pane: its Sort button stays disabled.
    static std::shared_ptr<OVManageColumnsDialog> ManageColumnsDialogWithHeadings(std::vector<std::string> headings);
    /// Column 0 a key, every later column to combine.
    static std::shared_ptr<OVCombineLinesDialog> CombineLinesDialogWithHeadings(std::vector<std::string> headings);
    static std::shared_ptr<OVExtractFrequentDialog> ExtractFrequentDialogWithSelectionCsvIndex(bool selection, int32_t csvIndex);
    /// Header 1.
    static std::shared_ptr<COVCsvDialog> PivotDialogWithHeadingsUnpivot(std::vector<std::string> headings, bool unpivot);
    /// Lines 10, flags 0, no upper limit.
    static std::shared_ptr<OVNumberingDialog> NumberingDialog();
    /// Difference 1, 10 lines, down, copy with a series possible, one example, cells.
    static std::shared_ptr<OVAutoFillDialog> AutoFillDialog();

    /// The documents of the active panes of the window's tabs, from document's tab on and
    /// wrapping (document alone when it has no window); tabs without a pane are skipped.
    static std::vector<std::shared_ptr<COVDocument>> GroupDocuments(uint64_t document);
    /// The width dialog, for a pane with a selection or without.
    static std::shared_ptr<OVConvertDialog> ConvertDialogWithSelection(bool selection);

    /// The panes a duplicates run goes over: the pane, then with entireGroup the active pane
    /// of every other document of its window, in tab order.
    static std::vector<std::shared_ptr<IOVCsvPane>> PaneList(const std::shared_ptr<IOVCsvPane>& pane, bool entireGroup);
    /// Runs keys over the pane list: a pane without a usable selection while selectionOnly
    /// (skipped for a large-file pane) or the status 0xA0000012 shows the selection alert and
    /// ends the run; a failure of the first pane ends it.
    static void SortByKeysOverPanes(const std::vector<std::shared_ptr<IOVCsvPane>>& panes,
                                    const std::vector<CSortInfo>& keys, bool selectionOnly);
};

/// A failed extraction's or join's message in the status bar of document id: its own words
/// when given, with a beep, else the find's words for the status (`showFindError:`).
void OVShowCsvFailure(uint64_t id, const std::string& words, int32_t status);

/// The alert of a selection-only run without a selection (not while a macro runs).
void OVShowSelectionNeeded();

}  // namespace ov::gtk

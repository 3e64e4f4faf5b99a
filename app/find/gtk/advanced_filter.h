#pragma once
// The Advanced Filter sheet on screen: a modal window over the document window built from
// "IDD_ADVANCED_FILTER" (a title bar only; Escape is Cancel), bound to its model
// (app/find/advanced_filter.h). The condition list (`OVFilterTableView`) is an OVDialogList
// of three columns: a check box and an editable Find cell, the Columns cell and the
// Conditions cell in the monospace font at the small size. The clipboard is the display's
// as plain text; import and export go through file choosers. The document view's side
// (`filterBarAdvanced:`) makes the sheet from the filter bar's conditions and the column
// headings and applies, bookmarks or aborts with what it hands back. Main thread only.

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/list_menus.h"
#include "app/find/advanced_filter.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ov::gtk {

class OVDialogList;

class OVAdvancedFilterWindow final : public OVDialogController {
public:
    /// Binds the model: the list over "IDC_LIST", the hooks, the fields and the column pop-up.
    void SetUp(std::shared_ptr<OVAdvancedFilterSheet> model);
    OVAdvancedFilterSheet* Sheet() const { return m_model.get(); }
    const std::shared_ptr<OVAdvancedFilterSheet>& SharedSheet() const { return m_model; }
    /// The condition list (`OVFilterTableView`).
    const std::shared_ptr<OVDialogList>& Table() const { return m_table; }
    /// The model's values, rows, checks and selection into the widgets.
    void Refresh();
    /// The list menu as it is now (`listMenu`).
    OVMenu ListMenu();
    /// The file chooser that is open (tests), or null.
    GtkNativeDialog* FileChooser() const { return m_chooser.Get(); }
    /// The last alert shown on the sheet (tests), or null once it closed.
    GtkWindow* Alert() const;

    void DialogCommand(const std::string& id, GtkWidget* sender) override;
    bool DialogOK() override;
    void DialogCancel() override;

private:
    void FromTable();
    void ChooseFile(bool save, bool tsv, const std::string& name, std::function<void(std::optional<std::string>)> done);
    bool ShowAlert(const std::string& message, const std::string& detail);
    void ApplyFont();

    std::shared_ptr<OVAdvancedFilterSheet> m_model;
    std::shared_ptr<OVDialogList> m_table;
    std::shared_ptr<const IOVListRows> m_shownRows;
    GObjectPtr<GtkNativeDialog> m_chooser;
    GObjectPtr<GtkCssProvider> m_css;
    std::shared_ptr<GWeakRef> m_alert = SharedWeakRef(nullptr);  // the last alert shown
    bool m_bRefreshing = false;
};

/// The sheet shown now (tests), null when none is up.
std::shared_ptr<OVAdvancedFilterWindow> OVShownAdvancedFilter();
/// `filterBarAdvanced:`: the sheet over the document's window with its filter bar's
/// conditions (one empty condition when there are none) and the column headings; OK filters
/// by the list and the bar shows it, Bookmark All bookmarks the lines that pass, Abort shows
/// every line and forgets the conditions. The bar is shown first when it is hidden.
void OVShowAdvancedFilter(uint64_t id);
/// Installs `showAdvancedFilter:` (Search > Filter > Advanced Filter).
void OVInstallAdvancedFilterCommands();

}  // namespace ov::gtk

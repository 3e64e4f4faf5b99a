#pragma once
// OVMenuItemSheet: the menu item dialog on screen, the template dialog "IDD_MENU_PROP" over
// the model OVMenuItemDialog (app/commands/menus/menu_item_dialog.h) with its category and
// command lists on dialog lists. The menus page of the Customize dialog shows it as a sheet
// and takes `Dialog().Entry()` when it ends with OK. Main thread only.

#include "app/commands/menus/menu_item_dialog.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_list.h"

#include <memory>
#include <vector>

namespace ov::gtk {

class OVMenuItemSheet : public OVDialogController {
public:
    /// The dialog for an entry of a menu kind (hasChildren: it stays a popup) with the kind's
    /// reference list; null without the template.
    static std::shared_ptr<OVMenuItemSheet> Make(ov::CMenuEntry entry, int kind, bool hasChildren,
                                                 std::vector<ov::CMenuEntry> defaultNames);
    OVMenuItemDialog& Dialog() const { return *m_dialog; }
    OVDialogList* CategoryList() const { return m_categories.get(); }
    OVDialogList* CommandList() const { return m_commands.get(); }
    /// The model's values, rows and selections into the widgets.
    void Refresh();
    void DialogCommand(const std::string& id, GtkWidget* sender) override;

private:
    void SetUp(std::shared_ptr<OVMenuItemDialog> dialog);
    void ListChanged(bool categories);

    std::shared_ptr<OVMenuItemDialog> m_dialog;
    std::shared_ptr<OVDialogList> m_categories, m_commands;
    uint64_t m_commandGeneration = UINT64_MAX;
    bool m_bRefreshing = false;
};

}  // namespace ov::gtk

// The menu item dialog on screen (see menu_item_sheet.h).

#include "app/commands/menus/gtk/menu_item_sheet.h"

namespace ov::gtk {

// Builds the model first and the window second, so a refused entry or a missing template each end
// in null. SetUp runs on the finished object, not in a constructor, because it calls
// weak_from_this, which needs a shared_ptr that already owns the sheet.
std::shared_ptr<OVMenuItemSheet> OVMenuItemSheet::Make(ov::CMenuEntry entry, int kind, bool hasChildren,
                                                       std::vector<ov::CMenuEntry> defaultNames)
{
    std::shared_ptr<OVMenuItemDialog> dialog = OVMenuItemDialog::Make(std::move(entry), kind, hasChildren, std::move(defaultNames));
    auto sheet = dialog ? OVDialogController::Make<OVMenuItemSheet>("IDD_MENU_PROP") : nullptr;
    if (sheet)
        sheet->SetUp(std::move(dialog));
    return sheet;
}

void OVMenuItemSheet::SetUp(std::shared_ptr<OVMenuItemDialog> dialog)
{
    m_dialog = dialog;
    // The callbacks below are kept by the sheet's own lists and widgets, so they hold the sheet
    // weakly; a strong pointer would form a cycle that keeps the dialog alive.
    const std::weak_ptr<OVDialogController> weak = weak_from_this();
    auto makeList = [&](const char* id, bool categories) -> std::shared_ptr<OVDialogList> {
        // A control that is missing or is no scrolled window gives a null list, which SetUp and
        // Refresh both check for.
        GtkWidget* control = Control(id);
        if (!GTK_IS_SCROLLED_WINDOW(control))
            return nullptr;
        auto list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(control), {}, {}, false);
        list->Model().changed = [weak, categories] {
            if (auto self = std::static_pointer_cast<OVMenuItemSheet>(weak.lock()))
                self->ListChanged(categories);
        };
        return list;
    };
    m_categories = makeList("IDC_LIST_CATEGORY", true);
    m_commands = makeList("IDC_LIST_COMMAND", false);
    if (m_categories) {
        OVListRowTexts rows;
        for (const std::string& name : dialog->CategoryRows())
            rows.push_back({name});
        m_categories->SetRows(std::move(rows));
    }
    BindModel(dialog);
    if (GtkWidget* name = Control("IDC_NAME"); GTK_IS_EDITABLE(name))
        g_signal_connect_data(name, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
            auto self = std::static_pointer_cast<OVMenuItemSheet>(static_cast<std::weak_ptr<OVDialogController>*>(data)->lock());
            // Refresh writes the model's name into this field, which emits "changed" again; the
            // flag stops that echo from reaching the model as typed text.
            if (!self || self->m_bRefreshing)
                return;
            self->m_dialog->SetText("IDC_NAME", gtk_editable_get_text(editable));
            self->m_dialog->ControlTextDidChange("IDC_NAME");
            self->Refresh();
        }), new std::weak_ptr<OVDialogController>(weak),
                              [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVDialogController>*>(data); }, GConnectFlags(0));
    // The command rows get filled here, as m_commandGeneration starts at UINT64_MAX and so differs
    // from an ordinary generation count.
    Refresh();
}

void OVMenuItemSheet::ListChanged(bool categories)
{
    if (m_bRefreshing)
        return;
    OVDialogList* list = categories ? m_categories.get() : m_commands.get();
    const int32_t row = int32_t(list->SelectedRow());
    // A row the model already has selected is no news, so it does not run the model's selection
    // step again.
    if (row == m_dialog->Selected(categories ? "IDC_LIST_CATEGORY" : "IDC_LIST_COMMAND"))
        return;
    if (categories)
        m_dialog->CategorySelected(row);
    else
        m_dialog->CommandSelected(row);
    Refresh();
}

void OVMenuItemSheet::DialogCommand(const std::string& id, GtkWidget* sender)
{
    // The base class handles the command first; Refresh then shows whatever it changed in the
    // model.
    OVDialogController::DialogCommand(id, sender);
    Refresh();
}

void OVMenuItemSheet::Refresh()
{
    if (m_bRefreshing || !m_dialog)
        return;
    // Setting widgets and rows below can call ListChanged and the name handler; both return at
    // once while this is set.
    m_bRefreshing = true;
    UpdateControlsFromModel();
    // The command rows are rebuilt when the model's generation has moved on, not at every
    // keystroke in the name field. This comes before the selection below, whose row number refers
    // to the new rows.
    if (m_commands && m_commandGeneration != m_dialog->CommandRowsGeneration()) {
        OVListRowTexts rows;
        for (const std::string& title : m_dialog->CommandRows())
            rows.push_back({title});
        m_commands->SetRows(std::move(rows));
        m_commandGeneration = m_dialog->CommandRowsGeneration();
    }
    const std::pair<OVDialogList*, const char*> lists[] = {{m_categories.get(), "IDC_LIST_CATEGORY"},
                                                           {m_commands.get(), "IDC_LIST_COMMAND"}};
    for (const auto& [list, id] : lists) {
        if (!list)
            continue;
        const int32_t selected = m_dialog->Selected(id);
        if (list->SelectedRow() != selected)
            list->SetSelectedRow(selected);
        GtkWidget* scroll = GTK_WIDGET(list->ScrollView());
        gtk_widget_set_sensitive(scroll, m_dialog->Enabled(id));
    }
    m_bRefreshing = false;
}

}  // namespace ov::gtk

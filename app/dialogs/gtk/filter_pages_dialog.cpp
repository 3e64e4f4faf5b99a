/*
 * Runs a sheet that lists pages with check marks and lets the user check, select and reorder them.
 * Changes in the list, dragged rows and commands go into m_rows first, and UpdateAll then rewrites
 * the widgets from it. While it writes, m_bFilling makes the change and command handlers ignore
 * the signals this causes. The rows are shared with the caller, and the completion passes the same
 * object on together with the result.
 */
#include "app/dialogs/gtk/filter_pages_dialog.h"

#include "app/dialogs/gtk/dialog_list.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"

namespace ov::gtk {

std::shared_ptr<OVFilterPagesDialog> OVFilterPagesDialog::Show(GtkWindow* parent, std::shared_ptr<ov::COVFilterPages> rows, Done done)
{
    auto dialog = OVDialogController::Make<OVFilterPagesDialog>("IDD_FILTER_PROPSHEET");
    if (!dialog)
        return nullptr;
    // The rows must be in place before SetUp, which ends by reading them in UpdateAll.
    dialog->m_rows = std::move(rows);
    dialog->SetUp();
    dialog->BeginSheetForWindow(parent, [dialog, done = std::move(done)](bool ok) {
        if (done)
            done(*dialog->m_rows, ok);
        // The list's callbacks hold the dialog weakly; the completion's hold ends here.
    });
    return dialog;
}

void OVFilterPagesDialog::SetUp()
{
    GtkWidget* scroll = Control("IDC_LIST");
    // Without the list widget m_list stays null, and UpdateAll then returns at once.
    if (!GTK_IS_SCROLLED_WINDOW(scroll))
        return;
    std::string title = OVResourceString(856);
    if (title.empty())
        title = "Title";
    m_list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(scroll), {title}, {}, true);
    // The dialog holds the list and the list holds these callbacks, so a strong pointer here would
    // keep all of them alive in a circle.
    const std::weak_ptr<OVFilterPagesDialog> weak = std::static_pointer_cast<OVFilterPagesDialog>(shared_from_this());
    m_list->Model().changed = [weak] {
        auto self = weak.lock();
        if (!self || self->m_bFilling)
            return;
        const std::vector<int8_t>& checks = self->m_list->Checks();
        // The callback does not say what changed, so every row is compared and only the differing
        // ones are set. The double bound keeps the index valid should the two counts differ.
        for (size_t row = 0; row < checks.size() && row < self->m_rows->Rows().size(); ++row)
            if (self->m_rows->Checks()[row] != (checks[row] != 0))
                self->m_rows->SetChecked(row, checks[row] != 0);
        std::vector<size_t> selected;
        for (int64_t row : self->m_list->SelectedRows().Indexes())
            selected.push_back(size_t(row));
        self->m_rows->Select(std::move(selected));
        self->UpdateAll();
    };
    m_list->SetRowsMoved([weak](const COVIndexSet& rows, int64_t destination) {
        if (auto self = weak.lock()) {
            std::vector<size_t> dragged;
            for (int64_t row : rows.Indexes())
                dragged.push_back(size_t(row));
            self->m_rows->MoveRowsTo(dragged, destination);
            self->UpdateAll();
        }
    });
    UpdateAll();
}

void OVFilterPagesDialog::UpdateAll()
{
    if (!m_list)
        return;
    m_bFilling = true;
    OVListRowTexts texts;
    std::vector<int8_t> checks;
    for (size_t row = 0; row < m_rows->Rows().size(); ++row) {
        texts.push_back({m_rows->Caption(row)});
        checks.push_back(m_rows->Checks()[row] ? 1 : 0);
    }
    m_list->SetRows(std::move(texts));
    m_list->SetChecks(std::move(checks));
    COVIndexSet selection;
    for (size_t row : m_rows->Selection())
        selection.Add(int64_t(row));
    m_list->SetSelectedRows(std::move(selection));
    if (GtkWidget* all = Control("IDC_ENABLE_ALL"); GTK_IS_CHECK_BUTTON(all)) {
        // Negative means mixed, zero off and positive on; -1 therefore shows the box inconsistent
        // and unchecked.
        const int state = m_rows->ShowAllState();
        gtk_check_button_set_inconsistent(GTK_CHECK_BUTTON(all), state < 0);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(all), state > 0);
    }
    m_bFilling = false;
}

void OVFilterPagesDialog::DialogCommand(const std::string& id, GtkWidget* sender)
{
    // Setting the check button in UpdateAll can raise this command, which would otherwise be taken
    // for a click by the user.
    if (m_bFilling)
        return;
    int showAll = 0;
    if (id == "IDC_ENABLE_ALL" && GTK_IS_CHECK_BUTTON(sender)) {
        // A click on the mixed box (or the box turned on) shows every page; off hides every page.
        showAll = gtk_check_button_get_active(GTK_CHECK_BUTTON(sender)) || gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(sender)) ? 1 : 0;
    }
    // The widgets are rewritten only when the rows report that they handled the command.
    if (m_rows->Command(id, showAll))
        UpdateAll();
}

bool OVFilterPagesDialog::DialogOK()
{
    if (m_rows->Confirm())
        return true;
    // Every page hidden: refused with the user's beep, the dialog stays.
    OVBeep(1);
    return false;
}

}  // namespace ov::gtk

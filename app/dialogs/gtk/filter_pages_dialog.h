#pragma once
// OVFilterPagesDialog: "Filter/Sort..." of a property sheet's More menu. The sheet's pages by
// caption, each with a check (checked: shown), Move Up and Move Down, Sort, Reset, the Show All
// box with three states and rows dragged to a new place; OK hands the order and hidden set back
// (never with every page hidden: that beeps and keeps the dialog). The rows and their rules are
// ov::COVFilterPages; this is their window, built from "IDD_FILTER_PROPSHEET".

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/model/filter_pages.h"

#include <functional>
#include <memory>

namespace ov::gtk {

class OVDialogList;

class OVFilterPagesDialog final : public OVDialogController {
public:
    using Done = std::function<void(const ov::COVFilterPages& rows, bool ok)>;
    /// Shows the dialog modally over parent with rows as filled; done runs once, when it ends.
    /// Null when the template is missing (the feature is then off).
    static std::shared_ptr<OVFilterPagesDialog> Show(GtkWindow* parent, std::shared_ptr<ov::COVFilterPages> rows, Done done);

    /// setUp: the list over "IDC_LIST" (one column, check boxes) filled from the rows.
    void SetUp();
    /// The rows into the list and the Show All box (updateAll).
    void UpdateAll();
    ov::COVFilterPages& Rows() { return *m_rows; }
    OVDialogList& List() { return *m_list; }

    void DialogCommand(const std::string& id, GtkWidget* sender) override;
    bool DialogOK() override;

private:
    std::shared_ptr<ov::COVFilterPages> m_rows;
    std::shared_ptr<OVDialogList> m_list;
    bool m_bFilling = false;
};

}  // namespace ov::gtk

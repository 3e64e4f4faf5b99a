#pragma once
// OVPropertySheet: the window of a settings sheet (COVSheetModel). On the left the search field
// ("Search (Ctrl+F)") with the More button ">" and the list of page captions; on the right the
// current page, built from its template the first time it shows and growing with the window;
// Cancel and OK at the bottom right. What the user types, ticks and picks goes into the model at
// once, and the model's values come back into the controls after every change, so a sheet
// written as a COVSheetModel behaves here as in its headless tests.
//
//     auto sheet = OVPropertySheet::Make(std::make_unique<CEditingSheet>(defaults, settings));
//     sheet->ShowSheet();   // fills every page, shows the window modally, returns at once
//
// The window survives closing: ShowSheet shows the same sheet again, freshly filled. Main
// thread only.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/sheet_model.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

namespace ov::gtk {

class OVDialogList;

/// "OVSheetPages" and the other dictionaries in OVUserDefaults::Standard().
class COVStandardSheetDefaults final : public IOVSheetDefaults {
public:
    std::optional<std::string> Json(std::string_view key) const override;
    bool SetJson(std::string_view key, std::string_view json) override;
};

class OVPropertySheet final : public IOVSheetHost, public std::enable_shared_from_this<OVPropertySheet> {
public:
    /// The window over model (the sheet keeps it); its first page shown.
    static std::shared_ptr<OVPropertySheet> Make(std::unique_ptr<COVSheetModel> model);
    ~OVPropertySheet() override;

    COVSheetModel& Model() { return *m_model; }
    GtkWindow* Window() const { return m_window; }
    GtkSearchEntry* SearchField() const { return m_search; }
    GtkWidget* MoreButton() const { return m_more; }
    GtkWidget* OkButton() const { return m_ok; }
    GtkWidget* CancelButton() const { return m_cancel; }
    /// The page list (one column, no header).
    OVDialogList& PageList() const { return *m_list; }
    /// The view of a page, built on its first show; null before.
    OvDialogView* ViewOfPage(const std::string& page) const;
    /// The control of a page's view, or null.
    GtkWidget* Control(const std::string& page, std::string_view id) const;

    /// showSheet: every page filled, then the window shown modally over OVModalParentWindow.
    void ShowSheet();
    /// The More menu popped up under its button (shown: its popover).
    GtkPopover* MoreClicked();
    /// The model's values and states into the widgets of a page.
    void PushPage(const std::string& page);
    /// Builds every page's view now instead of on its first show (the measure's peer).
    void BuildAllPages();

    // IOVSheetHost
    size_t Ask(const std::string& message, const std::vector<std::string>& buttons) override;
    void Close() override;
    void ShowQuickLaunch(int32_t mode, bool defaultRun, const std::string& search) override;
    bool QuickLaunchAvailable() override;
    void ValuesChanged(const std::string& page) override;
    void ShowFilterPages(std::shared_ptr<ov::COVFilterPages> rows) override;
    void FocusChanged() override;

private:
    OVPropertySheet() = default;
    void Build();
    void ShowCurrentPage();
    /// The view of a page, built and filled when it has none yet.
    OvDialogView* BuildPage(const std::string& page);
    void ReloadList();
    void ControlClicked(const std::string& page, GtkWidget* control);
    void TakeValueOf(const std::string& page, GtkWidget* control);
    void ConnectFields(const std::string& page, OvDialogView* view);

    std::unique_ptr<COVSheetModel> m_model;
    GtkWindow* m_window = nullptr;
    GtkSearchEntry* m_search = nullptr;
    GtkWidget* m_more = nullptr;
    GtkWidget* m_ok = nullptr;
    GtkWidget* m_cancel = nullptr;
    GtkStack* m_stack = nullptr;
    GtkScrolledWindow* m_listScroll = nullptr;
    std::shared_ptr<OVDialogList> m_list;
    std::map<std::string, OvDialogView*> m_views;
    std::map<std::string, std::map<std::string, std::shared_ptr<OVDialogList>>> m_checkLists;
    std::shared_ptr<OVPropertySheet> m_selfWhileShown;
    bool m_bPushing = false;
};

}  // namespace ov::gtk

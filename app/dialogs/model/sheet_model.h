#pragma once
// The toolkit-free form of a property sheet: pages built from templates (one COVDialogModel
// each), the page list with the user's order and hidden pages, the sizes it grows to, the More
// menu, OK and Cancel; the bindings of controls to settings by getter and setter (fill, take,
// change detection, the controls no binding covers disabled); the search that narrows the page
// list; and the changes-only mode that edits several items at once, showing differing settings
// as mixed and writing only what the user changed.
//
// A settings sheet is a subclass: it names its pages and its stable key (OVSheetKind), binds
// its controls after construction and writes what was taken in Save. The GTK window
// (app/dialogs/gtk/property_sheet.h) shows this model; tests drive it without a display.
//
//     class CEditingSheet : public COVSheetModel {
//     public:
//         CEditingSheet(IOVSheetDefaults& defaults, CSettings& s)
//             : COVSheetModel(OVSheetKind::Customize, {"IDD_EDITING", "IDD_VIEW"}, "Settings", defaults)
//         {
//             BindCheck("IDC_WRAP", "IDD_EDITING", [&s] { return s.wrap; }, [&s](bool on) { s.wrap = on; });
//             BindInt("IDC_TAB", "IDD_EDITING", 1, 16, [&s] { return s.tab; }, [&s](int64_t n) { s.tab = n; });
//         }
//         bool Save() override { return m_settings.Write(); }
//     };
//
// Main thread only.

#include "app/dialogs/model/dialog_model.h"
#include "app/dialogs/model/list_model.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {
class COVFilterPages;
}

// ---- the keys sheets remember their pages and sizes under ---------------------------------------

/// Every kind of settings sheet. Its stable name keys the sheet's entries in "OVSheetPages",
/// "OVSheetLastPages" and "OVDialogSizes", so renaming a class never drops the user's page
/// order; a name, once released, never changes.
enum class OVSheetKind : uint8_t { Customize, ConfigProperties, MacroProperties, ProjectProperties, SnippetProperties, CompletionProperties };
/// The stable name of a kind ("OVCustomizeSheet" ...), from the one table of them.
std::string_view OVSheetKeyOf(OVSheetKind kind);

/// Where a sheet keeps its three dictionaries (OVUserDefaults in the application): a JSON
/// value as text, read and written whole.
class IOVSheetDefaults {
public:
    virtual ~IOVSheetDefaults() = default;
    virtual std::optional<std::string> Json(std::string_view key) const = 0;
    /// Stores json under key; false when it could not be stored.
    virtual bool SetJson(std::string_view key, std::string_view json) = 0;
};

/// The three dictionaries in memory (headless sheets, tests).
class COVMemorySheetDefaults final : public IOVSheetDefaults {
public:
    std::optional<std::string> Json(std::string_view key) const override;
    bool SetJson(std::string_view key, std::string_view json) override;
    std::map<std::string, std::string, std::less<>> values;
    /// Keys whose writes fail (a store that cannot write, in tests).
    std::set<std::string, std::less<>> refused;
};

/// What a sheet asks of its window or of a test: the save question of "Search All Options…",
/// closing, the system beep and the Quick Launch window. The headless default answers "No",
/// records the close and does nothing else.
class IOVSheetHost {
public:
    virtual ~IOVSheetHost() = default;
    /// The question with buttons in order; the index of the button the user chose (the last
    /// one is Cancel and Escape answers it).
    virtual size_t Ask(const std::string& message, const std::vector<std::string>& buttons) = 0;
    /// OVCloseWindowModal of the sheet's window.
    virtual void Close() = 0;
    /// The Quick Launch window in the mode, as a default run, with the search text.
    virtual void ShowQuickLaunch(int32_t mode, bool defaultRun, const std::string& search) = 0;
    /// Whether ShowQuickLaunch can show the window. When it cannot, the host has told the user
    /// why, in words and with a beep, and the sheet stays as it is.
    virtual bool QuickLaunchAvailable() { return true; }
    /// The filter pages dialog over the sheet, with the rows made (its answer comes through
    /// COVSheetModel::FilterPagesDone).
    virtual void ShowFilterPages(std::shared_ptr<ov::COVFilterPages> rows) = 0;
    /// The keyboard focus moved to a control of a page, or to the search field (empty page).
    virtual void FocusChanged() {}
    /// The model changed the values a page shows outside a fill the window asked for (the
    /// mixed display, a refill with changes): the window shows them again. An empty page: every
    /// page.
    virtual void ValuesChanged(const std::string& page) { (void)page; }
};

// ---- bindings ------------------------------------------------------------------------------------

/// The kinds of binding, numbered as the settings code stores them.
enum OVBindingKind : int32_t {
    OVBindingCheck = 0,
    OVBindingInt = 1,
    OVBindingText = 2,
    OVBindingPopUp = 3,
    OVBindingRadios = 4,
    OVBindingAction = 5,
    OVBindingNone = 6,
    OVBindingCheckList = 7,
};

/// The checked and the mixed rows of a check list that still shows mixed rows.
struct COVMixedMask {
    uint64_t checked = 0;
    uint64_t mixed = 0;
    bool operator==(const COVMixedMask&) const = default;
};

/// What a binding's controls show, and what its getter gives and its setter takes: a check
/// box's state, an integer (numbers, pop-up indexes or tags, radio values), a text, a check
/// list's mask, or a check list's mask with mixed rows. No value (nullopt) is nothing shown.
using OVSettingValue = std::variant<bool, int64_t, std::string, uint64_t, COVMixedMask>;

/// A check list (or a shown list) of a page: its rows, checks and changeable rows.
using OVSheetList = std::shared_ptr<COVDialogListModel>;

/// One bound control, or one radio group.
struct OVPropertyBinding {
    OVBindingKind kind = OVBindingNone;
    std::string page;
    std::vector<std::string> ids;
    /// Radios: each button's value; a pop-up bound to a menu: its items' tags.
    std::vector<int64_t> values;
    int64_t nMin = 0;
    int64_t nMax = 0;
    std::function<OVSettingValue()> get;
    std::function<void(const OVSettingValue&)> set;
    /// An action's call, with the clicked control's identifier.
    std::function<void(const std::string& id)> action;
    OVSheetList list;
    /// The value shown right after the page was last filled: the baseline of changes.
    std::optional<OVSettingValue> filled;
};

/// A check list maps its first rows to the bits of a 64-bit mask; rows past them are shown
/// but cannot be changed (their ticks could not be read back).
inline constexpr size_t OVCheckListBits = 64;

/// The entry of the More menu: a title and tag, or a separator (empty title, tag 0).
struct COVSheetMenuItem {
    std::string title;
    int64_t tag = 0;
    bool Separator() const { return title.empty(); }
    bool operator==(const COVSheetMenuItem&) const = default;
};

/// One labelled control the application's option search lists.
struct COVLabeledControl {
    std::string caption;
    std::string label;
    std::string page;
    std::string id;
    bool operator==(const COVLabeledControl&) const = default;
};

/// What a control of a page is, as bindings, the search and disabling see it.
enum class OVSheetControlShape : uint8_t {
    /// A text field that is not editable, a label.
    Label,
    /// An editable one-line field (an editable combo among them).
    Field,
    /// A scroll view holding a text view.
    TextView,
    PopUp,
    Check,
    Radio,
    Button,
    Group,
    Stepper,
    Slider,
    /// A scroll view that a list can drive.
    ScrollList,
    Other
};

/// The sheet's window layout in points: the page area, the content size and the page box.
struct COVSheetLayout {
    COVSize pageArea;
    /// The content size the window is built at, which is also its minimum.
    COVSize content;
    /// The page box as built.
    COVSize pageBox;
};
/// The layout for pages of these sizes: page area at least 300 × 200, content 194 wider and
/// 64 taller than it (494 × 264 with no page), page box 6 taller than the page area.
COVSheetLayout OVSheetLayoutFor(const std::vector<COVSize>& pageSizes);

class COVSheetModel {
public:
    /// The pages found among pageNames (a name without a template is left out), the user's
    /// order, last page and size restored from defaults.
    COVSheetModel(OVSheetKind kind, const std::vector<std::string>& pageNames, std::string title, IOVSheetDefaults& defaults);
    virtual ~COVSheetModel();
    COVSheetModel(const COVSheetModel&) = delete;
    COVSheetModel& operator=(const COVSheetModel&) = delete;

    OVSheetKind Kind() const { return m_kind; }
    const std::string& Title() const { return m_title; }
    /// The host (null: the headless default).
    void SetHost(IOVSheetHost* host) { m_host = host; }

    // ---- pages, order, sizes ----------------------------------------------------------------
    const std::vector<std::string>& Pages() const { return m_pages; }
    const std::vector<std::string>& VisiblePages() const { return m_visible; }
    const std::vector<std::string>& Order() const { return m_order; }
    const std::set<std::string>& HiddenPages() const { return m_hidden; }
    /// The pages the list shows now (the visible pages, or a search's result).
    const std::vector<std::string>& Shown() const { return m_shown; }
    /// The row of the list selected (−1: none).
    int64_t SelectedRow() const { return m_selectedRow; }
    /// The controls of a page or of a registered sub-dialog; null for an unknown name.
    COVDialogModel* ViewOfPage(std::string_view page);
    const COVDialogModel* ViewOfPage(std::string_view page) const;
    /// A page's caption (its name when the template has none).
    std::string CaptionOf(std::string_view page) const;
    /// What a control is; Other for an unknown one.
    OVSheetControlShape ShapeOf(std::string_view page, std::string_view id) const;
    /// The items of a pop-up, in order (a separator is an empty title).
    const std::vector<std::string>& PopUpItems(std::string_view page, std::string_view id) const;
    /// The list over a scroll view of a page (a check list's or a shown list's), or null.
    OVSheetList ListOf(std::string_view page, std::string_view id) const;
    /// The column titles of that list: a check list's header, a shown list's headers; none for
    /// one column without a header.
    std::vector<std::string> ListTitlesOf(std::string_view page, std::string_view id) const;
    /// Whether the changes-only mode dimmed that control (a scroll view then stands at half
    /// opacity with its document view disabled, until the mode goes off).
    bool DimmedForChanges(std::string_view page, std::string_view id) const;
    /// registerView:page: a sub-dialog's controls under a name, for bindings only.
    void RegisterViewPage(const OVDialogTemplate& dialog, std::string page);

    const std::string& CurrentPage() const { return m_current; }
    /// setCurrentPage: an unknown name changes nothing; the last page is remembered.
    void SetCurrentPage(const std::string& page);
    /// The size a page is shown at now: its template size plus the page box's growth.
    COVSize ShownSizeOf(std::string_view page) const;
    const COVSheetLayout& Layout() const { return m_layout; }
    /// The dictionaries (page order, last page, sizes) whose last write failed and is still to
    /// be tried again; empty when everything is stored.
    std::vector<std::string> UnstoredSettings() const;
    /// The content size (the restored one, or the layout's).
    COVSize ContentSize() const { return m_content; }
    /// The content size held within a screen's work area, never below the layout's content.
    void FitToWorkArea(COVSize workArea);
    COVSize PageBoxSize() const;
    /// The end of a live resize: the content size, remembered under the sheet's key.
    void WindowResized(COVSize content);

    /// loadPageOrder / setPageOrder:hidden:.
    void LoadPageOrder();
    void SetPageOrderHidden(const std::vector<std::string>& order, const std::set<std::string>& hidden);
    /// The list's selection moved to a row.
    void SelectRow(int64_t row);

    /// The More menu: "IDR_PROPSHEET_POPUP" of the resources, else the two built-in items.
    std::vector<COVSheetMenuItem> MoreMenu() const;
    /// moreChosen: 1 searches all options, 2 filters the pages, others do nothing.
    void MoreChosen(int64_t tag);
    /// filterPages: the rows of the filter dialog for the host; FilterPagesDone with OK
    /// stores the order and hidden set the user chose.
    void FilterPages();
    void FilterPagesDone(const ov::COVFilterPages& rows, bool ok);

    /// okClicked: take and save; the sheet closes when both agree. cancelClicked: closes.
    bool OkClicked();
    void CancelClicked();
    /// Times the sheet was closed (headless host).
    int32_t Closes() const { return m_closes; }

    /// save: what was taken, written; false keeps the sheet open. The base answers true.
    virtual bool Save() { return true; }
    /// updatePage: after a page was filled and after any change of one of its controls.
    virtual void UpdatePage(const std::string& page) { (void)page; }

    // ---- bindings ---------------------------------------------------------------------------
    OVPropertyBinding& Bind(OVBindingKind kind, std::vector<std::string> ids, std::string page, std::function<OVSettingValue()> get,
                            std::function<void(const OVSettingValue&)> set);
    OVPropertyBinding& BindCheck(std::string id, std::string page, std::function<bool()> get, std::function<void(bool)> set);
    OVPropertyBinding& BindInt(std::string id, std::string page, int64_t nMin, int64_t nMax, std::function<int64_t()> get,
                               std::function<void(int64_t)> set);
    OVPropertyBinding& BindText(std::string id, std::string page, std::function<std::string()> get, std::function<void(const std::string&)> set);
    /// By index: the pop-up's items become titles.
    OVPropertyBinding& BindPopUp(std::string id, std::string page, std::vector<std::string> titles, std::function<int64_t()> get,
                                 std::function<void(int64_t)> set);
    /// By tag: the pop-up's items become the menu's (a separator adds a separator); with no
    /// item but separators, or on a control that is no pop-up, the binding works by index.
    OVPropertyBinding& BindPopUpMenu(std::string id, std::string page, const std::vector<COVSheetMenuItem>& menu,
                                     std::function<int64_t()> get, std::function<void(int64_t)> set);
    OVPropertyBinding& BindRadios(std::vector<std::string> ids, std::vector<int64_t> values, std::string page, std::function<int64_t()> get,
                                  std::function<void(int64_t)> set);
    /// A check list over a scroll view: one row per title, changeable rows enabled (none:
    /// every row); rows past the 64th are never changeable.
    OVPropertyBinding& BindCheckList(std::string id, std::string page, std::vector<std::string> titles, std::optional<std::string> header,
                                     std::optional<std::set<size_t>> enabled, std::function<uint64_t()> get, std::function<void(uint64_t)> set);
    /// A read-only check list showing checks.
    OVPropertyBinding& ShowCheckList(std::string id, std::string page, std::vector<std::string> titles, std::optional<std::string> header,
                                     uint64_t checks);
    /// A list of rows shown without a value (its scroll view at half opacity); nothing on a
    /// control that is no scroll view.
    void ShowList(std::string id, std::string page, std::vector<std::string> headers);
    /// Fills a pop-up no binding has (it is disabled by the next fill unless BindNone covers it).
    void ShowPopUp(const std::string& id, const std::string& page, std::vector<std::string> titles, int64_t selected);
    OVPropertyBinding& BindAction(std::string id, std::string page, std::function<void(const std::string& id)> action);
    OVPropertyBinding& BindNone(std::string id, std::string page);

    const std::vector<OVPropertyBinding>& Bindings() const { return m_bindings; }
    /// checkListOf:page: the list of the first check list of the page that holds the id.
    OVSheetList CheckListOf(std::string_view id, std::string_view page) const;
    /// bindingOfControl: the first binding naming that control of that page.
    const OVPropertyBinding* BindingOfControl(std::string_view page, std::string_view id) const;

    /// fill: every page and registered view. fillPage: shows the page's settings, stores the
    /// baselines, disables what no binding covers, then UpdatePage.
    void Fill();
    void FillPage(const std::string& page);
    /// valueOfBinding: what the controls show; nothing for an empty or unreadable number, a
    /// mixed box, no selection, no radio on, actions and unbound controls.
    std::optional<OVSettingValue> ValueOfBinding(const OVPropertyBinding& binding) const;
    /// apply:to: the setter with the value; a check list's mixed rows keep the setting's bits.
    void ApplyTo(const std::optional<OVSettingValue>& value, const OVPropertyBinding& binding);
    void TakePage(const std::string& page);
    bool Take();
    size_t ChangedCount() const;
    /// Whether an integer field holds text that is not a whole number (marked, never stored).
    bool FieldInvalid(std::string_view page, std::string_view id) const;

    /// The user's input, as the window reports it: a click (radio partners first, then an
    /// action, then ControlChanged), a change, and a text edit of a field (the search field
    /// when page is empty).
    void ControlClicked(const std::string& page, const std::string& id);
    void ControlChanged(const std::string& page, const std::string& id);
    void ControlTextDidChange(const std::string& page, const std::string& id);

    // ---- the search -------------------------------------------------------------------------
    const std::string& SearchText() const { return m_search; }
    /// The search field's text (the window reports each edit; ShowSearch follows).
    void SetSearchText(std::string text);
    void ShowSearch();
    /// pagesFoundFor: the text in the field, the search run, the pages listed.
    std::vector<std::string> PagesFoundFor(std::string text);
    /// The labelled controls of every page, hidden pages included, in the built-in order.
    std::vector<COVLabeledControl> LabeledControls() const;
    /// revealControl:page: the page shown and every page listed; the control (or the field a
    /// label names) focused; the host is told (FocusChanged) even when nothing can take the
    /// focus, with the page and an empty id.
    void RevealControlPage(const std::string& id, const std::string& page);
    /// showFindDialog: the search field takes the focus.
    void ShowFindDialog();
    /// The control with the focus: page and id; an empty page with the search field, an empty
    /// id on a revealed page where nothing could take it.
    const std::pair<std::string, std::string>& Focus() const { return m_focus; }
    void SearchAllOptions();

    // ---- changes only and mixed settings ----------------------------------------------------
    bool ChangesOnly() const { return m_changesOnly; }
    void SetChangesOnly(bool on) { m_changesOnly = on; }
    void SetActionsInChangesOnly(std::set<std::string> actions) { m_actionsInChangesOnly = std::move(actions); }
    const std::set<std::string>& ActionsInChangesOnly() const { return m_actionsInChangesOnly; }
    /// The settings that differ between count items shown as mixed; select makes an item the
    /// one the getters read. Fewer than two items: nothing.
    void ShowMixedOfSettings(size_t count, const std::function<void(size_t item)>& select);
    /// Writes only the changed values (nothing left mixed or empty).
    void ApplyChanges();
    void FillPageWithChanges(const std::string& page);

protected:
    IOVSheetHost& Host();

private:
    struct CPage;
    CPage* PageNamed(std::string_view page);
    const CPage* PageNamed(std::string_view page) const;
    void AddPage(const OVDialogTemplate& dialog, std::string name, bool listed);
    void ShowValue(CPage& page, OVPropertyBinding& binding);
    void DimForChanges(CPage& page, const OVPropertyBinding& binding);
    bool PageMatches(const CPage& page, const std::vector<std::string>& words) const;
    std::vector<std::string> TextsOf(const CPage& page, bool withLists) const;
    void ReloadList();
    void StoreLastPage(const std::string& page);
    std::optional<std::string> Stored(std::string_view dictionary) const;
    void Store(std::string_view dictionary, const std::string& jsonValue);
    void Write(std::string_view dictionary, std::string json);
    void RetryWrites();

    OVSheetKind m_kind;
    std::string m_title;
    IOVSheetDefaults& m_defaults;
    /// Dictionaries whose last write failed, with the text to write: tried again at the next
    /// write and when the sheet closes.
    std::map<std::string, std::string, std::less<>> m_unwritten;
    IOVSheetHost* m_host = nullptr;
    std::unique_ptr<IOVSheetHost> m_headless;
    std::vector<std::unique_ptr<CPage>> m_views;
    std::vector<std::string> m_pages;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_visible;
    std::vector<std::string> m_order;
    std::set<std::string> m_hidden;
    std::vector<OVPropertyBinding> m_bindings;
    COVSheetLayout m_layout;
    COVSize m_content;
    std::string m_current;
    int64_t m_selectedRow = -1;
    std::string m_search;
    std::pair<std::string, std::string> m_focus;
    int32_t m_closes = 0;
    bool m_changesOnly = false;
    std::set<std::string> m_actionsInChangesOnly;
    /// The controls the changes-only mode disabled: "page/id".
    std::set<std::string> m_dimmedForChanges;
};

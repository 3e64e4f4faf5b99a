// The headless property sheet: pages, order, hidden pages, sizes and the More menu; bindings
// filled, read, taken and compared; the search; the changes-only mode with mixed settings, and
// a seeded model check of it against a reference that writes only what the user edited.

#include "app/dialogs/model/filter_pages.h"
#include "app/dialogs/model/sheet_model.h"
#include "app/dialogs/model/text_measure.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kEdit = "IDD_SHEET_EDIT";
const std::string kTab = "IDD_SHEET_TAB";
const std::string kView = "IDD_SHEET_VIEW";

/// A host that records what the sheet asked.
class CRecordingHost final : public IOVSheetHost {
public:
    // Keeps the question and replies with the preset index. In the save question the tests treat 0
    // as Yes, 1 as No and 2 as Cancel, so an unprepared host says No.
    size_t Ask(const std::string& message, const std::vector<std::string>& buttons) override
    {
        asked.push_back(message);
        (void)buttons;
        return answer;
    }
    void Close() override { ++closes; }
    void ShowQuickLaunch(int32_t mode, bool defaultRun, const std::string& search) override
    {
        // One string holds the whole request, so a test compares it at once: mode 1 with a default
        // run and the search "wrap" becomes "1 default wrap".
        launched.push_back(std::to_string(mode) + (defaultRun ? " default " : " ") + search);
    }
    // Holding on to the rows lets a test act as the user on them and then hand them back through
    // FilterPagesDone.
    void ShowFilterPages(std::shared_ptr<ov::COVFilterPages> rows) override { filter = std::move(rows); }
    void FocusChanged() override { ++focusChanges; }
    bool QuickLaunchAvailable() override
    {
        // The count shows that the sheet asks before it does anything else, whichever way the
        // answer goes.
        ++availabilityAsked;
        return quickLaunch;
    }
    // The page is an id, or an empty string when the whole sheet is to be shown again.
    void ValuesChanged(const std::string& page) override { valuesChanged.push_back(page); }
    std::vector<std::string> valuesChanged;
    int focusChanges = 0;
    bool quickLaunch = true;
    int availabilityAsked = 0;
    size_t answer = 1;
    std::vector<std::string> asked;
    std::vector<std::string> launched;
    std::shared_ptr<ov::COVFilterPages> filter;
    int closes = 0;
};

/// The settings one item holds.
struct CSettings {
    bool wrap = false;
    int64_t tab = 4;
    // A pop-up tag, not an index: 20 belongs to the second item that BindAll gives the menu.
    int64_t mode = 20;
    int64_t align = 1;
    std::string name = "plain";
    // One bit per row of the check list, row 0 lowest: 5 checks the first and third rows.
    uint64_t kinds = 5;
    bool rulers = true;
    // Comparing whole items means a write to a setting the test did not touch also fails the
    // comparison.
    bool operator==(const CSettings&) const = default;
};

// A sheet whose bindings read and write through S(), which looks up the current item at the moment
// of the call. One set of bindings therefore serves several items: a test moves current and then
// fills, shows mixed values or applies changes. Save and UpdatePage just record, so the tests can
// count them.
class CTestSheet : public COVSheetModel {
public:
    CTestSheet(IOVSheetDefaults& defaults, std::vector<std::string> pages = {kEdit, kTab, kView})
        : COVSheetModel(OVSheetKind::ProjectProperties, pages, "Test", defaults)
    {
    }
    /// Binds the Editing and View pages to the settings of item (the current one).
    void BindAll()
    {
        // Tests reach into Bindings() by position: 3 is the radio group and 6 the check list. A
        // binding added above those shifts them, so new ones belong at the end.
        BindInt("IDC_TAB", kEdit, 1, 100, [this] { return S().tab; }, [this](int64_t n) { S().tab = n; });
        BindCheck("IDC_WRAP", kEdit, [this] { return S().wrap; }, [this](bool on) { S().wrap = on; });
        // The entry with an empty title takes up index 2, so Thirty is at index 3. Selection works
        // by index while the setting holds the tag.
        BindPopUpMenu("IDC_MODE", kEdit, {{"Ten", 10}, {"Twenty", 20}, {"", 0}, {"Thirty", 30}}, [this] { return S().mode; },
                      [this](int64_t tag) { S().mode = tag; });
        // Ids and values pair up by position: IDC_LEFT is 0, IDC_CENTRE 1 and IDC_RIGHT 2.
        BindRadios({"IDC_LEFT", "IDC_CENTRE", "IDC_RIGHT"}, {0, 1, 2}, kEdit, [this] { return S().align; },
                   [this](int64_t v) { S().align = v; });
        BindText("IDC_NAME", kEdit, [this] { return S().name; }, [this](const std::string& t) { S().name = t; });
        // An action has no setting behind it; it gets the id of the control clicked.
        BindAction("IDC_RESET_PAGE", kEdit, [this](const std::string& id) { actions.push_back(id); });
        // The two empty optionals are the column header and the set of rows that may be changed;
        // without a set the rows are not restricted.
        BindCheckList("IDC_KINDS", kEdit, {"Plain", "Markup", "Table"}, std::nullopt, std::nullopt, [this] { return S().kinds; },
                      [this](uint64_t m) { S().kinds = m; });
        BindCheck("IDC_RULERS", kView, [this] { return S().rulers; }, [this](bool on) { S().rulers = on; });
    }
    // Uses at(), so a current past the last item throws instead of reading beyond the vector.
    CSettings& S() { return items.at(current); }
    // Settings reach the items through the binding setters, not here. The tests use the answer to
    // see that a refusal keeps the sheet open.
    bool Save() override
    {
        ++saves;
        return saveAnswer;
    }
    void UpdatePage(const std::string& page) override { updates.push_back(page); }

    std::vector<CSettings> items = {CSettings()};
    // Callers of ApplyChanges must set this first; ShowMixedOfSettings moves it through its
    // callback and leaves it on the last item.
    size_t current = 0;
    int saves = 0;
    bool saveAnswer = true;
    std::vector<std::string> updates;
    std::vector<std::string> actions;
};

class SheetModelTest : public ::testing::Test {
protected:
    // Both settings are global to the process and must be in place before a sheet is built, since
    // page sizes and controls come from the templates and the text measure. A fixed measure keeps
    // the sizes independent of the fonts installed.
    void SetUp() override
    {
        OVSetDialogTextMeasure(std::make_shared<COVFixedTextMeasure>(13, 7, 12, -3));
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/sheet_dialogs.json");
    }
    // Puts the global settings back so that tests run afterwards do not see this file's templates
    // or measure.
    void TearDown() override
    {
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVSetDialogTextMeasure(nullptr);
    }
    // Gives a sheet ready for editing. The bindings come before Fill, which reads their getters,
    // shows the values and takes them as the baseline for ChangedCount. It is held by pointer
    // because the bindings capture this, which a moved sheet would leave behind.
    std::unique_ptr<CTestSheet> Bound()
    {
        auto sheet = std::make_unique<CTestSheet>(defaults);
        sheet->SetHost(&host);
        sheet->BindAll();
        sheet->Fill();
        return sheet;
    }
    // Shared by the sheets of one test, so a second sheet built on it reads back what the first
    // one stored.
    COVMemorySheetDefaults defaults;
    CRecordingHost host;
};

// ---- pages, order, sizes ------------------------------------------------------------------------

TEST_F(SheetModelTest, StoredOrdersAndHiddenSetsAreMergedWithThePagesThatExist)
{
    // A null stored means no entry at all in the store, which differs from an entry that holds
    // nothing useful. Order keeps the hidden pages at their places; visible leaves them out.
    struct CCase {
        const char* name;
        const char* stored;
        std::vector<std::string> order;
        std::vector<std::string> visible;
    };
    const std::string key = std::string(OVSheetKeyOf(OVSheetKind::ProjectProperties));
    // A stored order is read name by name: unknown and repeated names are dropped, and the pages
    // it misses follow in their built-in order. The hidden set takes effect just when at least one
    // page stays visible, since a sheet without pages could not be used.
    const CCase cases[] = {
        {"nothing stored", nullptr, {kEdit, kTab, kView}, {kEdit, kTab, kView}},
        {"B, X, B gives B, A, C",
         R"({"order": ["IDD_SHEET_TAB", "IDD_NO_SUCH", "IDD_SHEET_TAB"]})",
         {kTab, kEdit, kView},
         {kTab, kEdit, kView}},
        {"a hidden set naming every page is dropped",
         R"({"hidden": ["IDD_SHEET_EDIT", "IDD_SHEET_TAB", "IDD_SHEET_VIEW"]})",
         {kEdit, kTab, kView},
         {kEdit, kTab, kView}},
        {"hidden names of no page are ignored", R"({"hidden": ["IDD_SHEET_TAB", "IDD_GONE", 7]})", {kEdit, kTab, kView}, {kEdit, kView}},
        {"entries of the wrong type are ignored", R"({"order": "IDD_SHEET_VIEW", "hidden": {"a": 1}})", {kEdit, kTab, kView}, {kEdit, kTab, kView}},
        {"not an object", R"(["IDD_SHEET_VIEW"])", {kEdit, kTab, kView}, {kEdit, kTab, kView}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVMemorySheetDefaults store;
        if (c.stored)
            store.values["OVSheetPages"] = "{\"" + key + "\": " + c.stored + "}";
        // IDD_MISSING has no template in the test data, so it must vanish from Pages without
        // disturbing the order of the rest.
        CTestSheet sheet(store, {kEdit, "IDD_MISSING", kTab, kView});
        EXPECT_EQ(sheet.Pages(), (std::vector<std::string> {kEdit, kTab, kView}));
        EXPECT_EQ(sheet.Order(), c.order);
        EXPECT_EQ(sheet.VisiblePages(), c.visible);
        EXPECT_EQ(sheet.Shown(), c.visible);
        // With no last page stored, the first visible page is the one shown, which need not be the
        // first of Pages.
        EXPECT_EQ(sheet.CurrentPage(), c.visible.front());
    }
}

TEST_F(SheetModelTest, TheLastPageAndTheSizeComeBackOnlyWhenTheyFit)
{
    const std::string key = std::string(OVSheetKeyOf(OVSheetKind::ProjectProperties));
    CTestSheet plain(defaults);
    // Taken from a sheet with nothing stored, so the expectations follow the test templates
    // instead of repeating their sizes.
    const COVSize minimum = plain.Layout().content;
    struct CCase {
        const char* name;
        std::string lastPage;
        std::string size;
        std::string current;
        COVSize content;
    };
    // A stored size counts when both sides reach the minimum; otherwise the whole pair is dropped.
    // So 2000 wide but one unit too low gives the minimum on both sides, not a width of 2000. A
    // pair that is accepted is then capped per side at 16384, as in 100000 × 700 becoming 16384 ×
    // 700. Page and size are judged separately.
    const CCase cases[] = {
        {"a visible last page and a larger size", "\"" + kView + "\"", "\"{900, 700}\"", kView, {900, 700}},
        {"a stored 10 × 10 is ignored", "\"" + kTab + "\"", "\"{10, 10}\"", kTab, minimum},
        {"one side too small is ignored", "\"" + kTab + "\"", "\"{2000, " + std::to_string(int(minimum.height) - 1) + "}\"", kTab, minimum},
        {"a last page that is no string or no page", "17", "\"not a size\"", kEdit, minimum},
        {"a last page that is gone", "\"IDD_GONE\"", "3", kEdit, minimum},
        {"a huge stored size is held within the largest screen", "\"" + kTab + "\"", "\"{1e300, 1e300}\"", kTab, {16384, 16384}},
        {"one huge side is held, the other kept", "\"" + kTab + "\"", "\"{100000, 700}\"", kTab, {16384, 700}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVMemorySheetDefaults store;
        store.values["OVSheetLastPages"] = "{\"" + key + "\": " + c.lastPage + "}";
        // The second entry belongs to another dialog and must not be picked up in place of this
        // sheet's own.
        store.values["OVDialogSizes"] = "{\"" + key + "\": " + c.size + ", \"IDD_OTHER\": \"{1, 2}\"}";
        CTestSheet sheet(store);
        EXPECT_EQ(sheet.CurrentPage(), c.current);
        EXPECT_EQ(sheet.ContentSize().width, c.content.width);
        EXPECT_EQ(sheet.ContentSize().height, c.content.height);
    }
    // The window then holds the size within its screen's work area, never below the content.
    struct CFit {
        const char* name;
        std::string size;
        COVSize workArea;
        COVSize content;
    };
    // The work area cuts a size down, and the content's minimum then wins over the work area. A
    // width of 900 in an area 200 wide therefore ends at the minimum, even though the window is
    // then larger than the area.
    const CFit fits[] = {
        {"a size inside the work area stays", "\"{900, 700}\"", {1280, 800}, {900, 700}},
        {"a huge size is cut to the work area", "\"{1e300, 1e300}\"", {1280, 800}, {1280, 800}},
        {"a work area smaller than the content keeps the content", "\"{900, 700}\"", {200, 100}, minimum},
        {"nothing stored stays the content", "\"not a size\"", {1280, 800}, minimum},
    };
    for (const CFit& c : fits) {
        SCOPED_TRACE(c.name);
        COVMemorySheetDefaults store;
        store.values["OVDialogSizes"] = "{\"" + key + "\": " + c.size + "}";
        CTestSheet sheet(store);
        // Called after construction: the stored size is read without knowing the screen, and the
        // fit is a step of its own.
        sheet.FitToWorkArea(c.workArea);
        EXPECT_EQ(sheet.ContentSize().width, c.content.width);
        EXPECT_EQ(sheet.ContentSize().height, c.content.height);
    }
    // The page area holds the largest page, never less than 300 × 200; the content is 194 wider
    // and 64 taller; no page at all gives 494 × 264.
    const COVSheetLayout none = OVSheetLayoutFor({});
    EXPECT_EQ(none.content.width, 494);
    EXPECT_EQ(none.content.height, 264);
    // Width and height are taken from different pages, 420 from the second and 260 from the third,
    // so the area need not match a single page. The content width is then 420 + 194 = 614, and the
    // page box is 6 taller than the area.
    const COVSheetLayout large = OVSheetLayoutFor({{100, 50}, {420, 90}, {200, 260}});
    EXPECT_EQ(large.pageArea.width, 420);
    EXPECT_EQ(large.pageArea.height, 260);
    EXPECT_EQ(large.content.width, 614);
    EXPECT_EQ(large.pageBox.height, 266);
}

// While the store refuses a write, the sheet keeps the value and lists its key in
// UnstoredSettings. The size and last page set during the refusal must both arrive once the store
// accepts again, by whichever of the three routes comes first.
TEST_F(SheetModelTest, AFailedSettingsWriteIsKeptAndTriedAgain)
{
    struct CCase {
        const char* name;
        std::function<void(CTestSheet&)> retry;  // what the sheet does once the store writes again
        std::string lastPage;
    };
    // The last page expected differs because the first retry itself moves to the Editing page,
    // while OK and Cancel leave the View page current.
    const CCase cases[] = {
        {"the next write", [](CTestSheet& sheet) { sheet.SetCurrentPage(kEdit); }, kEdit},
        {"OK", [](CTestSheet& sheet) { EXPECT_TRUE(sheet.OkClicked()); }, kView},
        {"Cancel", [](CTestSheet& sheet) { sheet.CancelClicked(); }, kView},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVMemorySheetDefaults store;
        CTestSheet sheet(store);
        EXPECT_TRUE(sheet.UnstoredSettings().empty());
        // Refusing both keys makes the resize and the page change below each leave something
        // unstored.
        store.refused = {"OVDialogSizes", "OVSheetLastPages"};
        sheet.WindowResized({900, 700});
        sheet.SetCurrentPage(kView);
        EXPECT_EQ(sheet.UnstoredSettings(), (std::vector<std::string> {"OVDialogSizes", "OVSheetLastPages"}));
        EXPECT_FALSE(store.values.contains("OVDialogSizes"));
        store.refused.clear();
        c.retry(sheet);
        EXPECT_TRUE(sheet.UnstoredSettings().empty());
        // Asserted first, because the next line dereferences the optional.
        ASSERT_TRUE(OVDialogSizeIn(store.values["OVDialogSizes"], OVSheetKeyOf(OVSheetKind::ProjectProperties)));
        EXPECT_EQ(OVDialogSizeIn(store.values["OVDialogSizes"], OVSheetKeyOf(OVSheetKind::ProjectProperties))->width, 900);
        EXPECT_NE(store.values["OVSheetLastPages"].find(c.lastPage), std::string::npos);
    }
}

// The Tab page is not the current one when the window grows, so its size has to come from the
// growth of the sheet at the time it is asked for or shown.
TEST_F(SheetModelTest, APageShownAfterTheWindowGrewGrowsWithItAndTheSizeIsRemembered)
{
    CTestSheet sheet(defaults);
    const COVSize min = sheet.Layout().content;
    const COVSize tabBefore = sheet.ShownSizeOf(kTab);
    sheet.WindowResized({min.width + 100, min.height + 40});
    sheet.SetCurrentPage(kTab);
    const COVSize tab = sheet.ShownSizeOf(kTab);
    // A page takes the full growth of the window, 100 wider and 40 taller, not a share in
    // proportion to its own size.
    EXPECT_EQ(tab.width, tabBefore.width + 100);
    EXPECT_EQ(tab.height, tabBefore.height + 40);
    // A page narrower than the page area stays narrower by the same amount.
    EXPECT_LT(tab.width, sheet.PageBoxSize().width);
    EXPECT_EQ(sheet.PageBoxSize().width - tab.width, sheet.Layout().pageArea.width - tabBefore.width);
    // Remembered under the sheet's stable name, and what the next sheet comes back at.
    EXPECT_NE(defaults.values["OVDialogSizes"].find(std::string(OVSheetKeyOf(OVSheetKind::ProjectProperties))), std::string::npos);
    EXPECT_NE(defaults.values["OVSheetLastPages"].find(kTab), std::string::npos);
    // Built on the same defaults without any call to save, which shows that the size and the last
    // page are stored as they change.
    CTestSheet again(defaults);
    EXPECT_EQ(again.ContentSize().width, min.width + 100);
    EXPECT_EQ(again.CurrentPage(), kTab);
    // An unknown page changes nothing.
    again.SetCurrentPage("IDD_NO_SUCH");
    EXPECT_EQ(again.CurrentPage(), kTab);
}

TEST_F(SheetModelTest, TheStableNamesAreDistinctAndNeverTheClassName)
{
    std::set<std::string_view> names;
    for (OVSheetKind kind : {OVSheetKind::Customize, OVSheetKind::ConfigProperties, OVSheetKind::MacroProperties, OVSheetKind::ProjectProperties,
                             OVSheetKind::SnippetProperties, OVSheetKind::CompletionProperties}) {
        // insert reports false for a name already present. Distinct names matter because they are
        // the keys under which sizes, orders and last pages are stored: two kinds sharing one
        // would overwrite each other's entries.
        EXPECT_TRUE(names.insert(OVSheetKeyOf(kind)).second);
        EXPECT_TRUE(OVSheetKeyOf(kind).starts_with("OV"));
    }
}

TEST_F(SheetModelTest, TheMoreMenuHasTheBuiltInItemsAndSaveRefusingKeepsTheSheet)
{
    auto sheet = Bound();
    // The resources' menu: titles without access keys, "..." as "…", entries that are no
    // title and tag become separators.
    EXPECT_EQ(sheet->MoreMenu(),
              (std::vector<COVSheetMenuItem> {{"Search Everything\u2026", 1}, {}, {"Filter/Sort\u2026", 2}, {}, {}}));
    // Without it, the two built-in items around a separator.
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/dialogs.json");
    // The same sheet gives another menu after the template path changed, so the menu is looked up
    // at each call and not kept from construction.
    EXPECT_EQ(sheet->MoreMenu(), (std::vector<COVSheetMenuItem> {{"Search All Options\u2026", 1}, {}, {"Filter/Sort\u2026", 2}}));
    // OkClicked closes the window when Save agrees and stays open when it refuses. Both attempts
    // count as saves, and the later Cancel closes without adding a third.
    sheet->saveAnswer = false;
    EXPECT_FALSE(sheet->OkClicked());
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(sheet->saves, 1);
    sheet->saveAnswer = true;
    EXPECT_TRUE(sheet->OkClicked());
    EXPECT_EQ(host.closes, 1);
    sheet->CancelClicked();
    EXPECT_EQ(host.closes, 2);
    EXPECT_EQ(sheet->saves, 2);
    // Other tags do nothing.
    sheet->MoreChosen(9);
    EXPECT_EQ(host.closes, 2);
    EXPECT_FALSE(host.filter);
}

// The filter works on a copy of the order: what is done in it reaches the sheet through
// FilterPagesDone with true, and is then stored for later sheets.
TEST_F(SheetModelTest, FilterSortChangesTheOrderOnlyOnOk)
{
    auto sheet = Bound();
    sheet->MoreChosen(2);
    ASSERT_TRUE(host.filter);
    EXPECT_EQ(host.filter->Rows(), sheet->Order());
    EXPECT_EQ(host.filter->Selection(), std::vector<size_t> {0});
    // Moving the first row down gives Tab, Editing, View; unchecking row 2 then hides View. The
    // row index refers to the order after the move.
    host.filter->Select({0});
    host.filter->Command("IDC_DOWN");
    host.filter->SetChecked(2, false);
    // Cancel: nothing reaches the sheet.
    sheet->FilterPagesDone(*host.filter, false);
    EXPECT_EQ(sheet->VisiblePages(), (std::vector<std::string> {kEdit, kTab, kView}));
    // The same rows, with the edits still in them, are handed over a second time, now as an OK.
    ASSERT_TRUE(host.filter->Confirm());
    sheet->FilterPagesDone(*host.filter, true);
    EXPECT_EQ(sheet->Order(), (std::vector<std::string> {kTab, kEdit, kView}));
    EXPECT_EQ(sheet->VisiblePages(), (std::vector<std::string> {kTab, kEdit}));
    EXPECT_EQ(sheet->Shown(), sheet->VisiblePages());
    // Editing was current before the reorder and stays so; its row has become 1.
    EXPECT_EQ(sheet->SelectedRow(), 1);
    CTestSheet again(defaults);
    EXPECT_EQ(again.VisiblePages(), (std::vector<std::string> {kTab, kEdit}));
}

// ---- bindings ------------------------------------------------------------------------------------

TEST_F(SheetModelTest, FillingShowsEverySettingAndDisablesWhatNothingCovers)
{
    // A fill also decides what can be used: a control that no binding covers is disabled, so the
    // user cannot edit something that would not be stored.
    auto sheet = Bound();
    const COVDialogModel& edit = *sheet->ViewOfPage(kEdit);
    EXPECT_EQ(edit.Text("IDC_TAB"), "4");
    EXPECT_EQ(edit.Text("IDC_TAB_SPIN"), "4");
    // Check states are 0 for off, 1 for on and -1 for mixed.
    EXPECT_EQ(edit.Check("IDC_WRAP"), 0);
    // Tag 20 is the second item.
    EXPECT_EQ(edit.Selected("IDC_MODE"), 1);
    EXPECT_EQ(edit.Check("IDC_CENTRE"), 1);
    EXPECT_EQ(edit.Check("IDC_LEFT") + edit.Check("IDC_RIGHT"), 0);
    EXPECT_EQ(edit.Text("IDC_NAME"), "plain");
    // The mask 5 is 101 in binary, so rows 0 and 2 are on.
    EXPECT_EQ(sheet->CheckListOf("IDC_KINDS", kEdit)->Checks(), (std::vector<int8_t> {1, 0, 1}));
    // Covered: bound controls, the label before and the stepper after; not covered: IDC_OTHER.
    EXPECT_TRUE(edit.Enabled("IDC_TAB_SPIN"));
    EXPECT_TRUE(edit.Enabled("IDC_RESET_PAGE"));
    EXPECT_FALSE(edit.Enabled("IDC_OTHER"));
    EXPECT_FALSE(edit.Enabled("IDC_SIZE"));
    EXPECT_FALSE(sheet->ViewOfPage(kTab)->Enabled("IDC_SIZE"));
    EXPECT_TRUE(sheet->ViewOfPage(kTab)->Enabled("IDC_SIZE_LABEL"));
    // The placeholder "*" field is hidden; BindNone keeps a control as it was.
    EXPECT_FALSE(edit.Visible("IDC_STAR"));
    // What a fill shows is the baseline, so a freshly filled sheet has no changes.
    EXPECT_EQ(sheet->ChangedCount(), 0u);
    CTestSheet other(defaults);
    // Without this call the fill below would disable IDC_OTHER, as it does above.
    other.BindNone("IDC_OTHER", kEdit);
    other.FillPage(kEdit);
    EXPECT_TRUE(other.ViewOfPage(kEdit)->Enabled("IDC_OTHER"));
}

TEST_F(SheetModelTest, EachKindReadsAndStoresWhatTheControlsShow)
{
    struct CCase {
        const char* name;
        std::function<void(COVDialogModel&, CTestSheet&)> edit;
        std::function<bool(const CSettings&)> stored;
        size_t changed;
    };
    // Whole numbers outside 1 to 100 go to the nearer end, while text that cannot be read as one
    // leaves the setting alone and counts as no change. The pop-up's index 3 stores tag 30, since
    // index 2 is the untitled entry. Checking row 1 of the list turns 5 into 5 | 2 = 7.
    const CCase cases[] = {
        {"an integer above the range stores the maximum", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_TAB", "250"); },
         [](const CSettings& s) { return s.tab == 100; }, 1},
        {"below the range stores the minimum", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_TAB", "-5"); },
         [](const CSettings& s) { return s.tab == 1; }, 1},
        {"an empty field stores nothing", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_TAB", ""); },
         [](const CSettings& s) { return s.tab == 4; }, 0},
        {"text that is no number stores nothing", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_TAB", "12a"); },
         [](const CSettings& s) { return s.tab == 4; }, 0},
        {"an exponent is no whole number", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_TAB", "1e9"); },
         [](const CSettings& s) { return s.tab == 4; }, 0},
        {"blanks around a number", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_TAB", " 42 "); },
         [](const CSettings& s) { return s.tab == 42; }, 1},
        {"digits beyond 64 bits clamp", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_TAB", "99999999999999999999999"); },
         [](const CSettings& s) { return s.tab == 100; }, 1},
        {"the third tagged item stores 30", [](COVDialogModel& v, CTestSheet&) { v.SetSelected("IDC_MODE", 3); },
         [](const CSettings& s) { return s.mode == 30; }, 1},
        {"a radio", [](COVDialogModel& v, CTestSheet& sheet) { v.SetCheck("IDC_RIGHT", 1), sheet.ControlClicked(kEdit, "IDC_RIGHT"); },
         [](const CSettings& s) { return s.align == 2; }, 1},
        {"a check box", [](COVDialogModel& v, CTestSheet&) { v.SetCheck("IDC_WRAP", 1); }, [](const CSettings& s) { return s.wrap; }, 1},
        {"a mixed check box stores nothing", [](COVDialogModel& v, CTestSheet&) { v.SetCheck("IDC_WRAP", -1); },
         [](const CSettings& s) { return !s.wrap; }, 0},
        {"a text", [](COVDialogModel& v, CTestSheet&) { v.SetText("IDC_NAME", "new"); }, [](const CSettings& s) { return s.name == "new"; }, 1},
        {"the check list 5 with the second row checked reads 7",
         [](COVDialogModel&, CTestSheet& sheet) { sheet.CheckListOf("IDC_KINDS", kEdit)->BoxClicked(1, true); },
         [](const CSettings& s) { return s.kinds == 7; }, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = Bound();
        // The edit goes to the page's control values, as a user's would; the settings stay as they
        // were until Take.
        c.edit(*sheet->ViewOfPage(kEdit), *sheet);
        // Counted before Take, while the settings still hold the old values.
        EXPECT_EQ(sheet->ChangedCount(), c.changed);
        EXPECT_TRUE(sheet->Take());
        EXPECT_TRUE(c.stored(sheet->items[0]));
    }
    // The field holding "12a" is marked; a number or an empty field is not.
    auto sheet = Bound();
    sheet->ViewOfPage(kEdit)->SetText("IDC_TAB", "12a");
    // Marking a field is separate from storing it: empty text stores nothing either, yet it is not
    // shown as an error.
    EXPECT_TRUE(sheet->FieldInvalid(kEdit, "IDC_TAB"));
    sheet->ViewOfPage(kEdit)->SetText("IDC_TAB", "");
    EXPECT_FALSE(sheet->FieldInvalid(kEdit, "IDC_TAB"));
    sheet->ViewOfPage(kEdit)->SetText("IDC_TAB", "12");
    EXPECT_FALSE(sheet->FieldInvalid(kEdit, "IDC_TAB"));
}

TEST_F(SheetModelTest, AnIntegerOnASliderShowsItsRangeAndStoresWhereTheSliderStands)
{
    struct CCase {
        const char* name;
        int64_t stored;
        const char* shown;
        const char* moved;  // the slider's position as the window reads it; null: not moved
        int64_t after;
        size_t changed;
    };
    // The baseline is the clamped value on show, not the stored one. A stored 500 appears as 200
    // and counts as no change, but Take writes what is shown, so the setting becomes 200 all the
    // same. Moving from 40 to 70 differs from the baseline and counts as one.
    const CCase cases[] = {
        {"a value inside the range", 40, "40", nullptr, 40, 0},
        // OK stores what the slider shows, as for a field's clamped number.
        {"a stored value above the range shows and stores the maximum", 500, "200", nullptr, 200, 0},
        {"a stored value below the range shows and stores the minimum", 2, "10", nullptr, 10, 0},
        {"moved to 70", 40, "40", "70", 70, 1},
        {"moved to the minimum", 40, "40", "10", 10, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the sheet because the getter and setter hold a reference to it.
        int64_t zoom = c.stored;
        CTestSheet sheet(defaults);
        sheet.BindInt("IDC_ZOOM", kTab, 10, 200, [&zoom] { return zoom; }, [&zoom](int64_t n) { zoom = n; });
        sheet.Fill();
        COVDialogModel& tab = *sheet.ViewOfPage(kTab);
        const COVControlValue* slider = tab.Value("IDC_ZOOM");
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->rangeMin, 10);
        EXPECT_EQ(slider->rangeMax, 200);
        EXPECT_EQ(slider->text, c.shown);
        EXPECT_TRUE(slider->enabled);
        // A slider's position arrives as text, like a number field, and the click tells the sheet
        // that it moved.
        if (c.moved) {
            tab.SetText("IDC_ZOOM", c.moved);
            sheet.ControlClicked(kTab, "IDC_ZOOM");
        }
        EXPECT_EQ(sheet.ChangedCount(), c.changed);
        EXPECT_TRUE(sheet.Take());
        EXPECT_EQ(zoom, c.after);
    }
    // A slider nothing binds keeps the control's own range.
    CTestSheet unbound(defaults);
    unbound.Fill();
    // A minimum above the maximum is how a control value says that no range was set for it.
    EXPECT_GT(unbound.ViewOfPage(kTab)->Value("IDC_ZOOM")->rangeMin, unbound.ViewOfPage(kTab)->Value("IDC_ZOOM")->rangeMax);
}

// The general Bind takes a value that may hold different kinds, so a getter can hand a binding
// something it does not expect. These cases send such a value through filling, clicking, showing
// mixed settings, taking and applying.
TEST_F(SheetModelTest, AGetterOfTheWrongKindShowsAndStoresNothing)
{
    struct CCase {
        const char* name;
        OVBindingKind kind;
        std::vector<std::string> ids;
        std::string page;
        OVSettingValue given;  // what the getter gives: never the binding's kind
    };
    const CCase cases[] = {
        {"a check given text", OVBindingCheck, {"IDC_WRAP"}, kEdit, OVSettingValue(std::string("on"))},
        {"an integer given a check", OVBindingInt, {"IDC_TAB"}, kEdit, OVSettingValue(true)},
        {"a text given a number", OVBindingText, {"IDC_NAME"}, kEdit, OVSettingValue(int64_t(3))},
        {"a pop-up given a mask", OVBindingPopUp, {"IDC_MODE"}, kEdit, OVSettingValue(uint64_t(2))},
        {"radios given text", OVBindingRadios, {"IDC_LEFT", "IDC_CENTRE", "IDC_RIGHT"}, kEdit, OVSettingValue(std::string("x"))},
        {"a slider given a mixed pair", OVBindingInt, {"IDC_ZOOM"}, kTab, OVSettingValue(COVMixedMask {1, 2})},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        int stores = 0;
        CTestSheet sheet(defaults);
        sheet.SetHost(&host);
        // The mode is switched on so that showing mixed settings and ApplyChanges run their full
        // course below.
        sheet.SetChangesOnly(true);
        OVPropertyBinding& binding = sheet.Bind(c.kind, c.ids, c.page, [&c] { return c.given; }, [&stores](const OVSettingValue&) { ++stores; });
        // The radios need one value per button; the other kinds in the table are given the same
        // list.
        binding.values = {0, 1, 2};
        EXPECT_NO_THROW(sheet.Fill());
        EXPECT_NO_THROW(sheet.ControlClicked(c.page, c.ids.front()));
        EXPECT_NO_THROW(sheet.ShowMixedOfSettings(2, [](size_t) {}));
        EXPECT_NO_THROW(sheet.Take());
        EXPECT_NO_THROW(sheet.ApplyChanges());
    }
    // The typed setters take only their own kind.
    auto sheet = Bound();
    const CSettings before = sheet->items[0];
    // A mixed pair suits just the check list, so offering it to the whole set of bindings shows
    // which setters ignore a foreign kind.
    for (const OVPropertyBinding& binding : sheet->Bindings())
        EXPECT_NO_THROW(sheet->ApplyTo(OVSettingValue(COVMixedMask {1, 1}), binding));
    // The check list takes a mixed pair by its own rule; nothing else changed.
    CSettings expected = before;
    // Copied from the result so that the comparison covers the remaining settings; the next tests
    // but one check the mask rule with numbers.
    expected.kinds = sheet->items[0].kinds;
    EXPECT_EQ(sheet->items[0], expected);
}

TEST_F(SheetModelTest, RadiosWithAnUnknownValueShowNothingAndStoreNothing)
{
    CTestSheet sheet(defaults);
    sheet.BindAll();
    // 9 is none of the radio values 0, 1 and 2, so no button matches it.
    sheet.items[0].align = 9;
    sheet.Fill();
    const COVDialogModel& edit = *sheet.ViewOfPage(kEdit);
    EXPECT_EQ(edit.Check("IDC_LEFT") + edit.Check("IDC_CENTRE") + edit.Check("IDC_RIGHT"), 0);
    // A group with no button on has no value, which is different from the value 0 of IDC_LEFT.
    // That is why Take leaves the 9 alone instead of replacing it.
    EXPECT_FALSE(sheet.ValueOfBinding(sheet.Bindings()[3]));
    sheet.Take();
    EXPECT_EQ(sheet.items[0].align, 9);
}

TEST_F(SheetModelTest, AMixedCheckListKeepsTheSettingsBitsInItsMixedRows)
{
    auto sheet = Bound();
    const OVPropertyBinding& kinds = sheet->Bindings()[6];
    // In binary the setting is 110. The pair says bit 0 is on and bit 1 is mixed, so bit 1 keeps
    // the item's own 1 and bit 2, neither on nor mixed, is cleared: 1 + 2 = 3.
    sheet->items[0].kinds = 6;
    sheet->ApplyTo(OVSettingValue(COVMixedMask {1, 2}), kinds);
    EXPECT_EQ(sheet->items[0].kinds, 3u);
    // A plain mask is passed as it is; nothing stores nothing.
    sheet->ApplyTo(OVSettingValue(uint64_t(4)), kinds);
    EXPECT_EQ(sheet->items[0].kinds, 4u);
    sheet->ApplyTo(std::nullopt, kinds);
    EXPECT_EQ(sheet->items[0].kinds, 4u);
}

TEST_F(SheetModelTest, RowsPastTheMasksBitsAreShownButCannotBeChanged)
{
    CTestSheet sheet(defaults);
    std::vector<std::string> titles;
    for (int i = 0; i < 64; ++i)
        titles.push_back("Row " + std::to_string(i));
    uint64_t stored = 0;
    // 64 rows fill the mask exactly, so row 63 uses the top bit. The shift starts from a uint64_t
    // because shifting an int that far is undefined. The set names the rows that may be changed,
    // here the first and the last.
    sheet.BindCheckList("IDC_COLUMNS", kView, titles, "Column", std::set<size_t> {0, 63}, [] { return uint64_t(1) << 63; },
                        [&stored](uint64_t m) { stored = m; });
    sheet.Fill();
    const OVSheetList list = sheet.CheckListOf("IDC_COLUMNS", kView);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->RowCount(), 64);
    EXPECT_TRUE(list->RowEnabled(63));
    // Row 1 has a bit of its own but is not in the set, so it is shown and cannot be changed.
    EXPECT_FALSE(list->RowEnabled(1));
    EXPECT_EQ(list->Checks()[63], 1);
    sheet.Take();
    // Taking without an edit gives back the mask as read, which shows that the top bit survives
    // the way through the list.
    EXPECT_EQ(stored, uint64_t(1) << 63);
}

TEST_F(SheetModelTest, ListsKeepTheirColumnTitles)
{
    struct CCase {
        const char* name;
        std::function<void(CTestSheet&)> bind;
        std::vector<std::string> titles;
    };
    const CCase cases[] = {
        {"a check list's header is its only column title",
         [](CTestSheet& s) { s.BindCheckList("IDC_COLUMNS", kView, {"A", "B"}, "Column", std::nullopt, [] { return uint64_t(1); }, [](uint64_t) {}); },
         {"Column"}},
        {"a check list without a header has no title",
         [](CTestSheet& s) { s.BindCheckList("IDC_COLUMNS", kView, {"A"}, std::nullopt, std::nullopt, [] { return uint64_t(0); }, [](uint64_t) {}); },
         {}},
        {"a shown check list's header", [](CTestSheet& s) { s.ShowCheckList("IDC_COLUMNS", kView, {"A"}, "Kinds", 1); }, {"Kinds"}},
        {"a shown list's column titles", [](CTestSheet& s) { s.ShowList("IDC_COLUMNS", kView, {"Name", "Value"}); }, {"Name", "Value"}},
        {"a list on no scroll view keeps nothing", [](CTestSheet& s) { s.ShowList("IDC_RULERS", kView, {"Name"}); }, {}},
    };
    // The titles are known as soon as the list is bound or shown; no Fill is needed first.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestSheet sheet(defaults);
        c.bind(sheet);
        EXPECT_EQ(sheet.ListTitlesOf(kView, "IDC_COLUMNS"), c.titles);
        // IDC_RULERS is a check box, so it never gets column titles, not even when a list was
        // offered to it.
        EXPECT_TRUE(sheet.ListTitlesOf(kView, "IDC_RULERS").empty());
    }
}

#ifdef NDEBUG
// A binding handing more titles than the mask has bits asserts in a debug build; in a release
// build the extra rows show but are never changeable, so no tick of the user's is dropped unseen.
TEST_F(SheetModelTest, RowsBeyondTheMaskAreNeverChangeable)
{
    CTestSheet sheet(defaults);
    std::vector<std::string> titles;
    for (int i = 0; i < 70; ++i)
        titles.push_back("Row " + std::to_string(i));
    // The getter sets all 64 bits, so a row past the end that read a bit by a wrapped shift would
    // show up as checked.
    sheet.BindCheckList("IDC_COLUMNS", kView, titles, std::nullopt, std::nullopt, [] { return ~uint64_t(0); }, [](uint64_t) {});
    sheet.Fill();
    const OVSheetList list = sheet.CheckListOf("IDC_COLUMNS", kView);
    EXPECT_EQ(list->RowCount(), 70);
    EXPECT_TRUE(list->RowEnabled(63));
    // A shift by 64 or more is undefined for a 64-bit value, so these rows must be kept away from
    // the mask altogether: disabled here and unchecked below.
    for (int64_t row = 64; row < 70; ++row)
        EXPECT_FALSE(list->RowEnabled(row)) << row;
    EXPECT_EQ(list->Checks()[64], 0);
}
#endif

TEST_F(SheetModelTest, ClicksAndEditsCallTheirPagesUpdateOnce)
{
    auto sheet = Bound();
    // Filling calls it once per page and registered view.
    EXPECT_EQ(std::count(sheet->updates.begin(), sheet->updates.end(), kEdit), 1);
    // The record is emptied before each step, so comparing with a single entry also proves that
    // the update ran once and not twice.
    sheet->updates.clear();
    sheet->ControlClicked(kEdit, "IDC_WRAP");
    EXPECT_EQ(sheet->updates, std::vector<std::string> {kEdit});
    sheet->updates.clear();
    // IDC_OTHER has no binding, yet a click on it still updates its page, because UpdatePage may
    // depend on controls that hold no setting.
    sheet->ControlClicked(kEdit, "IDC_OTHER");
    EXPECT_EQ(sheet->updates, std::vector<std::string> {kEdit});
    sheet->updates.clear();
    sheet->ControlClicked(kEdit, "IDC_RESET_PAGE");
    // The action runs and the page is updated as well, so an action that changed settings is
    // followed by a refresh.
    EXPECT_EQ(sheet->actions, std::vector<std::string> {"IDC_RESET_PAGE"});
    EXPECT_EQ(sheet->updates, std::vector<std::string> {kEdit});
    sheet->updates.clear();
    sheet->ControlTextDidChange(kEdit, "IDC_NAME");
    EXPECT_EQ(sheet->updates, std::vector<std::string> {kEdit});
    // A control of no page calls nothing.
    sheet->updates.clear();
    sheet->ControlClicked(kEdit, "IDC_NOWHERE");
    EXPECT_TRUE(sheet->updates.empty());
    // A binding whose control is missing shows nothing and reads as nothing.
    CTestSheet other(defaults);
    const OVPropertyBinding& ghost = other.BindCheck("IDC_GHOST", kEdit, [] { return true; }, [](bool) {});
    other.Fill();
    // The getter would give true, but without a control on the page there is nothing to read, so
    // the binding has no value.
    EXPECT_FALSE(other.ValueOfBinding(ghost));
    EXPECT_EQ(other.BindingOfControl(kEdit, "IDC_GHOST"), nullptr);
}

TEST_F(SheetModelTest, RegisteredViewsAreBoundButNeitherListedNorTaken)
{
    CTestSheet sheet(defaults, {kEdit, kView});
    // The view is registered under a name of its own, "Sub", built from the Tab template; bindings
    // and lookups use that name and not the template's.
    sheet.RegisterViewPage(*OVDialogTemplate::TemplateNamed(kTab), "Sub");
    std::string stored = "none";
    sheet.BindText("IDC_SIZE", "Sub", [] { return std::string("7"); }, [&stored](const std::string& t) { stored = t; });
    sheet.Fill();
    EXPECT_EQ(sheet.ViewOfPage("Sub")->Text("IDC_SIZE"), "7");
    EXPECT_EQ(sheet.Pages(), (std::vector<std::string> {kEdit, kView}));
    // The Tab page is found by this word when it is listed, as the search test shows, so the empty
    // result comes from the view being registered and not from its texts.
    EXPECT_EQ(sheet.PagesFoundFor("keys"), std::vector<std::string> {});
    sheet.ViewOfPage("Sub")->SetText("IDC_SIZE", "8");
    sheet.Take();
    EXPECT_EQ(stored, "none");
    // The edit is still counted after Take, since Take leaves registered views alone. Their owner
    // has to call TakePage for them.
    EXPECT_EQ(sheet.ChangedCount(), 1u);
    sheet.TakePage("Sub");
    EXPECT_EQ(stored, "8");
}

// ---- the search ----------------------------------------------------------------------------------

TEST_F(SheetModelTest, TheSearchListsPagesOneOfWhoseTextsHoldsEveryWord)
{
    auto sheet = Bound();
    // Gives the pop-up titles of its own with the second selected, so one word can be found and
    // the other cannot.
    sheet->ShowPopUp("IDC_MODE", kEdit, {"Alpha", "Zebra mode"}, 1);
    sheet->CheckListOf("IDC_KINDS", kEdit);
    struct CCase {
        const char* typed;
        std::vector<std::string> found;
    };
    const CCase cases[] = {
        // "Tab size:" holds both; the Tab page's caption "Tab" and label "Size" do not together.
        {"tab size", {kEdit}},
        {"TAB", {kEdit, kTab}},
        {"tab  \t size", {kEdit}},
        {"", {kEdit, kTab, kView}},
        {"   ", {kEdit, kTab, kView}},
        // Typed text of an editable field is not searched.
        {"hidden words", {}},
        // The selected item of a pop-up is.
        {"zebra", {kEdit}},
        {"alpha", {}},
        // A cell of a list, and a group box's title.
        {"markup", {kEdit}},
        {"keys", {kTab}},
        {"view", {kView}},
        {"nothing like it", {}},
    };
    // The typed text is split at blanks and tabs, and case does not matter. The words must occur
    // together in one text of a page; finding them in two different texts is not enough. Nothing
    // typed, or just blanks, lists the visible pages.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(sheet->PagesFoundFor(c.typed), c.found);
    }
    // Finding nothing keeps the page shown with no row selected; a narrowed list without the
    // current page shows its first page.
    sheet->SetCurrentPage(kView);
    // A search also moves the selection, so calling it for its effect and dropping the result is
    // enough here.
    sheet->PagesFoundFor("nothing like it");
    EXPECT_EQ(sheet->CurrentPage(), kView);
    EXPECT_EQ(sheet->SelectedRow(), -1);
    sheet->PagesFoundFor("keys");
    EXPECT_EQ(sheet->CurrentPage(), kTab);
    EXPECT_EQ(sheet->SelectedRow(), 0);
    sheet->PagesFoundFor("");
    // Clearing the search keeps the Tab page current; in the full list it is row 1 instead of row
    // 0.
    EXPECT_EQ(sheet->SelectedRow(), 1);
}

TEST_F(SheetModelTest, LabelledControlsAreTrimmedAndRevealedWithTheirField)
{
    auto sheet = Bound();
    std::vector<std::string> labels;
    for (const COVLabeledControl& c : sheet->LabeledControls())
        if (c.page == kEdit)
            labels.push_back(c.label);
    // "A:" and "..." are dropped, "Tab size:" loses its colon, "*" is hidden; a pop-up gives
    // the title it shows.
    EXPECT_EQ(labels, (std::vector<std::string> {"Tab size", "Word wrap", "Twenty", "Left", "Centre", "Right", "Name", "Reset", "Other"}));
    // The entry holds the page's caption, the trimmed label, the page id and the control id; the
    // last two are what RevealControlPage needs to go back to the control.
    EXPECT_EQ(sheet->LabeledControls().front(), (COVLabeledControl {"Editing", "Tab size", kEdit, "IDC_TAB_LABEL"}));
    // A label focuses the field after it; a label that is the page's last control focuses nothing.
    sheet->RevealControlPage("IDC_TAB_LABEL", kEdit);
    EXPECT_EQ(sheet->Focus(), (std::pair<std::string, std::string> {kEdit, "IDC_TAB"}));
    // Moves the focus away from the page, so that the next reveal is seen to clear it.
    sheet->ShowFindDialog();
    // The window hears of it even then, since the list and the search changed.
    const int heard = host.focusChanges;
    sheet->RevealControlPage("IDC_LAST", kView);
    EXPECT_EQ(sheet->Focus(), (std::pair<std::string, std::string> {kView, ""}));
    // One notice per reveal, even though no field gets the focus.
    EXPECT_EQ(host.focusChanges, heard + 1);
    EXPECT_EQ(sheet->CurrentPage(), kView);
    // A hidden page can be revealed; it is listed until the next search.
    sheet->SetPageOrderHidden({kEdit, kTab, kView}, {kTab});
    EXPECT_EQ(sheet->Shown(), (std::vector<std::string> {kEdit, kView}));
    sheet->RevealControlPage("IDC_SIZE_LABEL", kTab);
    EXPECT_EQ(sheet->CurrentPage(), kTab);
    // The revealed page is inserted at its place in the order, between its neighbours, not at the
    // end.
    EXPECT_EQ(sheet->Shown(), (std::vector<std::string> {kEdit, kTab, kView}));
    EXPECT_EQ(sheet->SelectedRow(), 1);
    EXPECT_EQ(sheet->SearchText(), "");
    sheet->PagesFoundFor("size");
    // The Tab page has a "Size" label too, but it is hidden and the new search ends its temporary
    // listing, so just the Editing page remains.
    EXPECT_EQ(sheet->Shown(), std::vector<std::string> {kEdit});
}

TEST_F(SheetModelTest, SearchAllOptionsAsksOnlyWhenSomethingChanged)
{
    struct CCase {
        const char* name;
        bool change;
        size_t answer;
        bool saveAnswer;
        int closes;
        int saves;
        bool quickLaunch = true;
    };
    // The answers are button indexes: 0 Yes, 1 No, 2 Cancel. The first case sets Cancel to show
    // that the question is not put at all when nothing changed: the sheet closes regardless.
    const CCase cases[] = {
        {"nothing changed: no question", false, 2, true, 1, 0},
        {"Yes takes and saves", true, 0, true, 1, 1},
        {"Yes with a refusing save stays", true, 0, false, 0, 1},
        {"No goes on without storing", true, 1, true, 1, 0},
        {"Cancel stays", true, 2, true, 0, 0},
        // A Quick Launch window that cannot come: nothing asked, stored or closed.
        {"no Quick Launch window, changes made", true, 0, true, 0, 0, false},
        {"no Quick Launch window, nothing changed", false, 0, true, 0, 0, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host belongs to the fixture and would carry its counts over from the previous case.
        // The flag is set before the sheet exists, so no earlier answer can be kept.
        host = CRecordingHost();
        host.quickLaunch = c.quickLaunch;
        auto sheet = Bound();
        sheet->saveAnswer = c.saveAnswer;
        host.answer = c.answer;
        // The search text is handed on to the Quick Launch window, where it shows up as the last
        // word of the recorded request.
        sheet->PagesFoundFor("wrap");
        if (c.change)
            sheet->ViewOfPage(kEdit)->SetCheck("IDC_WRAP", 1);
        sheet->MoreChosen(1);
        // Asked once in each case, including those where nothing changed or the window cannot
        // come.
        EXPECT_EQ(host.availabilityAsked, 1);
        EXPECT_EQ(host.asked.size(), c.change && c.quickLaunch ? 1u : 0u);
        if (!host.asked.empty()) {
            EXPECT_EQ(host.asked[0], "Save changes?");
        }
        EXPECT_EQ(host.closes, c.closes);
        EXPECT_EQ(sheet->saves, c.saves);
        // The setting changes exactly when Save was called: Yes takes the values first and then
        // saves, so a refused save leaves the item changed and the sheet open.
        EXPECT_EQ(sheet->items[0].wrap, c.saves > 0);
        // The launch goes together with closing, so a sheet that stays open never starts it.
        EXPECT_EQ(host.launched, c.closes ? std::vector<std::string> {"1 default wrap"} : std::vector<std::string> {});
    }
}

// ---- changes only and mixed settings -------------------------------------------------------------

TEST_F(SheetModelTest, MixedSettingsAreShownAndOnlyChangesAreWritten)
{
    struct CCase {
        const char* name;
        std::function<void(CTestSheet&)> edit;
        std::function<void(const std::vector<CSettings>&, const std::vector<CSettings>&)> check;
    };
    // Wrap is on, on, off and tab 4, 4, 8, so both differ between items. The kinds 1, 1, 3 agree
    // on row 0 (on) and row 2 (off) and differ in row 1. The mode is left at 20 in the three
    // items, to cover a setting they share.
    auto threeItems = [] {
        std::vector<CSettings> items(3);
        items[0].wrap = items[1].wrap = true;
        items[2].wrap = false;
        items[0].kinds = items[1].kinds = 1;
        items[2].kinds = 3;
        items[2].tab = 8;
        return items;
    };
    // The third row adds 4 to each item's own mask: 1 becomes 5 twice and 3 becomes 7, so the
    // mixed second row is not evened out. The pop-up case checks that changing a shared setting
    // leaves the differing tab widths alone.
    const CCase cases[] = {
        {"untouched: every item as it was", [](CTestSheet&) {},
         [](const std::vector<CSettings>& before, const std::vector<CSettings>& after) { EXPECT_EQ(before, after); }},
        {"the mixed box set on writes on to all three",
         [](CTestSheet& sheet) { sheet.ViewOfPage(kEdit)->SetCheck("IDC_WRAP", 1); },
         [](const std::vector<CSettings>&, const std::vector<CSettings>& after) {
             for (const CSettings& s : after)
                 EXPECT_TRUE(s.wrap);
         }},
        {"checking the third row writes bit 2 and keeps each item's bit 1",
         [](CTestSheet& sheet) { sheet.CheckListOf("IDC_KINDS", kEdit)->BoxClicked(2, true); },
         [](const std::vector<CSettings>&, const std::vector<CSettings>& after) {
             EXPECT_EQ(after[0].kinds, 5u);
             EXPECT_EQ(after[1].kinds, 5u);
             EXPECT_EQ(after[2].kinds, 7u);
         }},
        {"an equal pop-up is written only when changed",
         [](CTestSheet& sheet) { sheet.ViewOfPage(kEdit)->SetSelected("IDC_MODE", 0); },
         [](const std::vector<CSettings>& before, const std::vector<CSettings>& after) {
             for (size_t i = 0; i < after.size(); ++i) {
                 EXPECT_EQ(after[i].mode, 10);
                 EXPECT_EQ(after[i].tab, before[i].tab);
             }
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = std::make_unique<CTestSheet>(defaults);
        sheet->items = threeItems();
        sheet->SetChangesOnly(true);
        sheet->BindAll();
        sheet->Fill();
        host.valuesChanged.clear();
        // The host is attached after the fill, so the notice checked below comes from
        // ShowMixedOfSettings.
        sheet->SetHost(&host);
        // The callback makes an item current, after which the getters read that item's values. The
        // sheet compares the items this way without knowing what an item is.
        sheet->ShowMixedOfSettings(3, [&sheet](size_t item) { sheet->current = item; });
        // The window is told to show every page again.
        EXPECT_EQ(host.valuesChanged, std::vector<std::string> {""});
        EXPECT_EQ(sheet->current, 2u);
        const COVDialogModel& edit = *sheet->ViewOfPage(kEdit);
        // Items that differ show as -1 in a check box and as an empty text in a field; both read
        // as nothing to store until the user edits them.
        EXPECT_EQ(edit.Check("IDC_WRAP"), -1);
        EXPECT_EQ(edit.Text("IDC_TAB"), "");
        EXPECT_EQ(sheet->CheckListOf("IDC_KINDS", kEdit)->Checks(), (std::vector<int8_t> {1, -1, 0}));
        EXPECT_EQ(edit.Selected("IDC_MODE"), 1);
        EXPECT_EQ(sheet->ChangedCount(), 0u);
        c.edit(*sheet);
        // Copied after the edit but before Take, to show that in this mode Take writes nothing.
        // The items change in the loop below.
        const std::vector<CSettings> before = sheet->items;
        EXPECT_TRUE(sheet->Take());
        EXPECT_EQ(sheet->items, before);
        for (size_t item = 0; item < 3; ++item) {
            // ApplyChanges writes to the current item, so it runs once per item with current moved
            // first.
            sheet->current = item;
            sheet->ApplyChanges();
        }
        c.check(before, sheet->items);
    }
}

TEST_F(SheetModelTest, ActionsAreDimmedInTheModeUnlessListedAndComeBackAfterIt)
{
    struct CCase {
        std::set<std::string> actions;
        bool resetEnabled;
    };
    // A name alone allows the action on whichever page has it; "page/control" allows it on that
    // page, so naming the Tab page does not help a button on Editing.
    const CCase cases[] = {{{}, false}, {{"IDC_RESET_PAGE"}, true}, {{kEdit + "/IDC_RESET_PAGE"}, true}, {{kTab + "/IDC_RESET_PAGE"}, false}};
    for (const CCase& c : cases) {
        CTestSheet sheet(defaults);
        sheet.BindAll();
        sheet.BindNone("IDC_OTHER", kEdit);
        // The mode and the list of allowed actions are set before Fill, which decides what is
        // enabled.
        sheet.SetChangesOnly(true);
        sheet.SetActionsInChangesOnly(c.actions);
        sheet.Fill();
        const COVDialogModel& edit = *sheet.ViewOfPage(kEdit);
        EXPECT_EQ(edit.Enabled("IDC_RESET_PAGE"), c.resetEnabled);
        // BindNone keeps a control usable in the normal mode, but here it is dimmed too, since the
        // sheet cannot tell what it would change.
        EXPECT_FALSE(edit.Enabled("IDC_OTHER"));
        EXPECT_TRUE(sheet.DimmedForChanges(kEdit, "IDC_OTHER"));
        EXPECT_EQ(sheet.DimmedForChanges(kEdit, "IDC_RESET_PAGE"), !c.resetEnabled);
        EXPECT_FALSE(sheet.DimmedForChanges(kEdit, "IDC_WRAP"));
        sheet.SetChangesOnly(false);
        // The page is filled again because enabling happens there. The edit reference from before
        // stays in use, so the refill works on the same page model.
        sheet.FillPage(kEdit);
        EXPECT_TRUE(edit.Enabled("IDC_RESET_PAGE"));
        EXPECT_TRUE(edit.Enabled("IDC_OTHER"));
        EXPECT_FALSE(sheet.DimmedForChanges(kEdit, "IDC_OTHER"));
        EXPECT_FALSE(sheet.DimmedForChanges(kEdit, "IDC_RESET_PAGE"));
    }
    // One item: nothing shown as mixed.
    auto sheet = Bound();
    host.valuesChanged.clear();
    // With a single item nothing can differ, so the callback must not be called at all; FAIL turns
    // a call into an error.
    sheet->ShowMixedOfSettings(1, [](size_t) { FAIL(); });
    EXPECT_EQ(sheet->ViewOfPage(kEdit)->Check("IDC_WRAP"), 0);
    EXPECT_TRUE(host.valuesChanged.empty());
}

TEST_F(SheetModelTest, RefillingWithChangesKeepsTheBaseline)
{
    auto sheet = std::make_unique<CTestSheet>(defaults);
    sheet->SetChangesOnly(true);
    sheet->BindAll();
    sheet->Fill();
    // The subclass reset the item to other values: the page shows them, and they count as changes.
    sheet->items[0].tab = 9;
    sheet->items[0].wrap = true;
    sheet->SetHost(&host);
    // Shows the new values against the old baseline: the tab width 4 to 9 and the wrap box make
    // two changes, so ApplyChanges would pass them on to the items.
    sheet->FillPageWithChanges(kEdit);
    EXPECT_EQ(host.valuesChanged, std::vector<std::string> {kEdit});
    EXPECT_EQ(sheet->ViewOfPage(kEdit)->Text("IDC_TAB"), "9");
    EXPECT_EQ(sheet->ChangedCount(), 2u);
    sheet->SetChangesOnly(false);
    // Outside the mode the same call sets the baseline anew, so the values just shown no longer
    // count as changes.
    sheet->FillPageWithChanges(kEdit);
    EXPECT_EQ(sheet->ChangedCount(), 0u);
}

/// Random items and random user edits against a reference that writes only the edited values:
/// every untouched value of every item keeps its own value.
TEST_F(SheetModelTest, ChangesOnlyWritesExactlyWhatTheUserEdited)
{
    // A fixed seed repeats the same sequence on each run, so the pass number in the trace
    // identifies a failing case.
    std::mt19937 random(20261229);
    for (int pass = 0; pass < 200; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        // Two to five items; a single one would not be shown as mixed.
        const size_t count = 2 + random() % 4;
        auto sheet = std::make_unique<CTestSheet>(defaults);
        sheet->items.assign(count, CSettings());
        for (CSettings& s : sheet->items) {
            s.wrap = random() % 2;
            // The ranges are small on purpose of coverage: items often agree by chance and edits
            // often hit the value already shown, which exercises both the mixed and the shared
            // case.
            s.tab = 1 + random() % 3;
            s.mode = 10 * (1 + random() % 3);
            s.align = random() % 3;
            s.name = random() % 2 ? "a" : "b";
            s.kinds = random() % 8;
            // No edit below touches the rulers, so they must come through with each item's own
            // value.
            s.rulers = random() % 2;
        }
        // Kept to check later that Take wrote nothing, and as the start of the reference.
        const std::vector<CSettings> original = sheet->items;
        sheet->SetChangesOnly(true);
        sheet->BindAll();
        sheet->Fill();
        sheet->ShowMixedOfSettings(count, [&sheet](size_t item) { sheet->current = item; });
        // Differing items alone must not count as changes; otherwise ApplyChanges would write
        // values the user never set.
        ASSERT_EQ(sheet->ChangedCount(), 0u);

        // The reference: per setting, the value the user left (nothing: untouched). A check-list
        // row the user clicked becomes definite; mixed rows stay the items' own.
        std::vector<CSettings> expected = original;
        COVDialogModel& edit = *sheet->ViewOfPage(kEdit);
        const OVSheetList kinds = sheet->CheckListOf("IDC_KINDS", kEdit);
        const size_t edits = random() % 6;
        for (size_t e = 0; e < edits; ++e) {
            switch (random() % 6) {
            case 0: {
                const bool on = random() % 2;
                edit.SetCheck("IDC_WRAP", on ? 1 : 0);
                for (CSettings& s : expected)
                    s.wrap = on;
                break;
            }
            case 1: {
                const int64_t tab = 1 + random() % 3;
                edit.SetText("IDC_TAB", std::to_string(tab));
                for (CSettings& s : expected)
                    s.tab = tab;
                break;
            }
            case 2: {
                // Index 2 is the untitled entry, which a user cannot choose, so it is left out.
                const int32_t index = int32_t(std::array {0, 1, 3}[random() % 3]);
                edit.SetSelected("IDC_MODE", index);
                for (CSettings& s : expected)
                    s.mode = index == 0 ? 10 : index == 1 ? 20 : 30;
                break;
            }
            case 3: {
                const std::string id = std::array {"IDC_LEFT", "IDC_CENTRE", "IDC_RIGHT"}[random() % 3];
                edit.SetCheck(id, 1);
                // The button's state is set first and the click reported after it, so that the
                // sheet can treat the three buttons as one group.
                sheet->ControlClicked(kEdit, id);
                const int64_t value = id == "IDC_LEFT" ? 0 : id == "IDC_CENTRE" ? 1 : 2;
                for (CSettings& s : expected)
                    s.align = value;
                break;
            }
            case 4: {
                const size_t row = random() % 3;
                const bool on = random() % 2;
                kinds->BoxClicked(int64_t(row), on);
                // The state is read back from the list instead of trusting the value passed in, so
                // the reference follows what the user would see. For row 1, on turns 5 into 5 | 2
                // = 7 and off turns 7 into 7 & ~2 = 5.
                const bool now = kinds->Checks()[row] == 1;
                for (CSettings& s : expected)
                    s.kinds = now ? s.kinds | (uint64_t(1) << row) : s.kinds & ~(uint64_t(1) << row);
                break;
            }
            default: {
                // "a" may match what the items already hold, while "c" is in none of them and is a
                // real change.
                const std::string name = random() % 2 ? "a" : "c";
                edit.SetText("IDC_NAME", name);
                for (CSettings& s : expected)
                    s.name = name;
                break;
            }
            }
        }
        // A value the user set back to what all items share is no change: the reference writes
        // an equal value, so the outcome is the same.
        sheet->Take();
        // An assertion, since the comparison after the loop means nothing if Take has already
        // altered the items.
        ASSERT_EQ(sheet->items, original);
        for (size_t item = 0; item < count; ++item) {
            sheet->current = item;
            sheet->ApplyChanges();
        }
        // What the reference writes for a value equal to the shown baseline (the user typed what
        // every item already had) is that same value, so comparing the outcome is exact.
        EXPECT_EQ(sheet->items, expected);
    }
}

}  // namespace

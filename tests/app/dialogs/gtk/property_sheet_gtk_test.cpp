// A property sheet in a real window under Xvfb, driven by xdotool: Ctrl+F focuses the search
// field, typing narrows the page list and clearing it restores the list, a page filled from a
// fake settings store writes back on OK, More → Filter/Sort… reorders the pages, and a golden
// picture of a three-page sheet editing two items, with a mixed check box and check-list row.

#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/filter_pages_dialog.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/gtk/property_sheet.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/pending/stand_ins.h"
#include "app/documents/document_record.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

/// The fake settings store.
struct CStore {
    // The expected numbers in the tests start from these values: the tab field opens showing "4"
    // and the slider at 40. A changed default here has to be followed there.
    bool wrap = false;
    int64_t tab = 4;
    bool rulers = true;
    int64_t zoom = 40;
};

// Ties the controls of three pages to a CStore. The bindings hold the store by reference, so the
// store must outlive the model, and so must the sheet defaults handed to the base.
class CStoreSheet final : public COVSheetModel {
public:
    CStoreSheet(IOVSheetDefaults& defaults, CStore& store)
        : COVSheetModel(OVSheetKind::Customize, {"IDD_SHEET_EDIT", "IDD_SHEET_TAB", "IDD_SHEET_VIEW"}, "Settings", defaults)
    {
        // Each binding is a getter that fills the control and a setter that writes the value back.
        // Ticking the box alone leaves the store as it was; the setter's effect is looked for
        // after OK.
        BindCheck("IDC_WRAP", "IDD_SHEET_EDIT", [&store] { return store.wrap; }, [&store](bool on) { store.wrap = on; });
        // The range 1 to 16 decides what counts as a valid entry: "12" is taken, while "12a" marks
        // the field with the error class.
        BindInt("IDC_TAB", "IDD_SHEET_EDIT", 1, 16, [&store] { return store.tab; }, [&store](int64_t n) { store.tab = n; });
        BindCheck("IDC_RULERS", "IDD_SHEET_VIEW", [&store] { return store.rulers; }, [&store](bool on) { store.rulers = on; });
        // The control is a slider on the Tab page, and the bounds 10 and 200 become the lower and
        // upper ends of its GtkAdjustment.
        BindInt("IDC_ZOOM", "IDD_SHEET_TAB", 10, 200, [&store] { return store.zoom; }, [&store](int64_t n) { store.zoom = n; });
    }
    // Nothing is written here, as the setters have filled the store themselves. The count lets a
    // test tell one OK (1) from a sheet that stored nothing (0).
    bool Save() override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

// Gives the X window id, in decimal, of the native that holds the widget, so any widget inside the
// sheet names the sheet's own window. The native must be realized, since an unrealized one has no
// surface to ask.
std::string XidOf(GtkWidget* widget)
{
    return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
}

/// A real click in the middle of widget through the X server (its own native's window),
/// handled by the time it returns.
bool Click(GtkWidget* widget)
{
    return GtkTestClickMiddle(widget);
}

// Shows a fresh sheet over a fresh store for each test. Input goes through the X server and is
// handled later by the main loop, which is why the tests wait with SpinUntil for an effect before
// they check it.
class PropertySheetGtkTest : public ::testing::Test {
protected:
    // The toolkit and the template path come before the model and the sheet, which name their
    // pages and controls by template ids.
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        // These are settings of the whole process: a steady cursor and a fixed font keep sizes and
        // drawing the same from run to run.
        g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-font-name", "DejaVu Sans 10", nullptr);
        OVInstallDialogToolkit();
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/sheet_dialogs.json");
        auto model = std::make_unique<CStoreSheet>(defaults, store);
        // The pointer is taken before the model moves into the sheet, as the unique_ptr is empty
        // afterwards.
        m_model = model.get();
        m_sheet = OVPropertySheet::Make(std::move(model));
        m_sheet->ShowSheet();
        // A mapped OK button does not yet mean the page list has built its rows, so the first
        // row's label is awaited as well. Tests that click a row need that label.
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(m_sheet->OkButton()) && m_sheet->PageList().LabelOfCell({0, 0}); }));
        GtkTestSettle();
    }
    // GoogleTest runs this even when SetUp stopped early, so m_sheet can still be null here.
    void TearDown() override
    {
        // Dialogs a test left open, such as the filter dialog that refused OK, end before the
        // sheet they were opened from.
        for (const auto& shown : OVShownDialogControllers())
            shown->Finish(false);
        // A test that clicked OK has already hidden the window, and then there is nothing left to
        // close.
        if (m_sheet && gtk_widget_get_visible(GTK_WIDGET(m_sheet->Window())))
            OVCloseWindowModal(m_sheet->Window());
        // Releasing the sheet releases the model too, so m_model must not be used from here on.
        m_sheet.reset();
        // Whether a modal dialog is shown is a state shared by the whole process. One left behind
        // would carry over into the next test.
        EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }
    // Each entry is one key or chord in xdotool's spelling, pressed in order: {"ctrl+a",
    // "BackSpace"} selects the whole text and then deletes it. The result only says how the
    // xdotool run went, so callers still wait for the effect.
    bool Keys(std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"key", "--window", "WID"};
        args.insert(args.end(), keys.begin(), keys.end());
        return GtkTestXDo(XidOf(GTK_WIDGET(m_sheet->Window())), args);
    }
    bool Type(const std::string& text) { return GtkTestXDo(XidOf(GTK_WIDGET(m_sheet->Window())), {"type", "--window", "WID", text}); }
    // Reads column 0 of the list's model rather than its labels, so the result follows the
    // narrowing and the order of the rows even where no label is built for a row.
    std::vector<std::string> ListedCaptions()
    {
        std::vector<std::string> captions;
        const COVDialogListModel& list = m_sheet->PageList().Model();
        for (int64_t row = 0; row < list.RowCount(); ++row)
            captions.push_back(list.Rows()->Cell(row, 0));
        return captions;
    }
    // A GtkSearchEntry hands the focus to the text widget inside it, so the window's focus widget
    // is usually a descendant of the field and comparing with the field alone would miss it.
    bool SearchFocused()
    {
        GtkWidget* focus = gtk_window_get_focus(m_sheet->Window());
        return focus && (focus == GTK_WIDGET(m_sheet->SearchField()) || gtk_widget_is_ancestor(focus, GTK_WIDGET(m_sheet->SearchField())));
    }

    // The defaults and the store stand before m_sheet, because members are destroyed in reverse
    // order and the model inside the sheet refers to both.
    COVMemorySheetDefaults defaults;
    CStore store;
    // Owned by the sheet, and valid only as long as m_sheet holds it.
    CStoreSheet* m_model = nullptr;
    std::shared_ptr<OVPropertySheet> m_sheet;
};

TEST_F(PropertySheetGtkTest, CtrlFFocusesTheSearchAndTypingNarrowsTheList)
{
    // The captions are the page titles in the order of the ids given to the model, with all three
    // pages listed.
    EXPECT_EQ(ListedCaptions(), (std::vector<std::string> {"Editing", "Tab", "View"}));
    // The focus away from the field first (a page's control), then Ctrl+F brings it back.
    gtk_widget_grab_focus(m_sheet->MoreButton());
    ASSERT_TRUE(SpinUntil([&] { return !SearchFocused(); }));
    ASSERT_TRUE(Keys({"ctrl+f"}));
    ASSERT_TRUE(SpinUntil([&] { return SearchFocused(); }));
    // The placeholder announces the key.
    gchar* placeholder = nullptr;
    // g_object_get hands out a copy of the string, which the caller has to free.
    g_object_get(m_sheet->SearchField(), "placeholder-text", &placeholder, nullptr);
    EXPECT_STREQ(placeholder, "Search (Ctrl+F)");
    g_free(placeholder);

    // None of the three captions contains "keys", so the one page left proves that the search
    // looks at more than the captions.
    ASSERT_TRUE(Type("keys"));
    ASSERT_TRUE(SpinUntil([&] { return ListedCaptions() == std::vector<std::string> {"Tab"}; })) << ListedCaptions().size();
    // The page shown at first, IDD_SHEET_EDIT, is no longer listed, so the current page has moved
    // to the one that matches.
    EXPECT_EQ(m_model->CurrentPage(), "IDD_SHEET_TAB");
    EXPECT_TRUE(m_sheet->ViewOfPage("IDD_SHEET_TAB"));
    ASSERT_TRUE(Keys({"ctrl+a", "BackSpace"}));
    ASSERT_TRUE(SpinUntil([&] { return ListedCaptions().size() == 3; }));
    // Clearing the search does not go back to the first page: Tab stays current, and in the full
    // list it is row 1.
    EXPECT_EQ(m_sheet->PageList().SelectedRow(), 1);
}

TEST_F(PropertySheetGtkTest, APageFilledFromTheStoreWritesBackOnOk)
{
    GtkWidget* wrap = m_sheet->Control("IDD_SHEET_EDIT", "IDC_WRAP");
    GtkWidget* tab = m_sheet->Control("IDD_SHEET_EDIT", "IDC_TAB");
    ASSERT_TRUE(wrap && tab);
    // Filling happens when the page is built, so the store's 4 is already in the field before any
    // input.
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(tab)), "4");
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(wrap)));
    // What no binding covers is disabled.
    EXPECT_FALSE(gtk_widget_get_sensitive(m_sheet->Control("IDD_SHEET_EDIT", "IDC_OTHER")));
    ASSERT_TRUE(Click(wrap));
    ASSERT_TRUE(SpinUntil([&] { return gtk_check_button_get_active(GTK_CHECK_BUTTON(wrap)); }));
    ASSERT_TRUE(Click(tab));
    // The focus may sit on the text widget inside the field instead of the field itself, so both
    // are accepted.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(tab) || gtk_widget_is_ancestor(gtk_window_get_focus(m_sheet->Window()), tab); }));
    // Selecting everything first makes the typed text replace the "4" instead of joining it.
    ASSERT_TRUE(Keys({"ctrl+a"}));
    // "12a" is no number and raises the error mark. The BackSpace below leaves "12", which lies in
    // the range 1 to 16 and clears the mark again.
    ASSERT_TRUE(Type("12a"));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_css_class(tab, "error"); }));
    ASSERT_TRUE(Keys({"BackSpace"}));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_has_css_class(tab, "error"); }));
    // Two controls differ from the store by now, the check box and the tab field. Passing through
    // "12a" adds no further change.
    EXPECT_EQ(m_model->ChangedCount(), 2u);
    ASSERT_TRUE(Click(m_sheet->OkButton()));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(m_sheet->Window())); }));
    EXPECT_TRUE(store.wrap);
    EXPECT_EQ(store.tab, 12);
    // The rulers were not touched, so their value has to come through OK unchanged.
    EXPECT_TRUE(store.rulers);
    EXPECT_EQ(m_model->saves, 1);
}

TEST_F(PropertySheetGtkTest, ARevealedHiddenPageStaysShownAndListedAfterASearch)
{
    // The first list is the order of all pages and the second names those that are hidden, so a
    // hidden page keeps its place in the order.
    m_model->SetPageOrderHidden({"IDD_SHEET_EDIT", "IDD_SHEET_TAB", "IDD_SHEET_VIEW"}, {"IDD_SHEET_VIEW"});
    gtk_widget_grab_focus(GTK_WIDGET(m_sheet->SearchField()));
    ASSERT_TRUE(SpinUntil([&] { return SearchFocused(); }));
    ASSERT_TRUE(Type("keys"));
    ASSERT_TRUE(SpinUntil([&] { return ListedCaptions() == std::vector<std::string> {"Tab"}; }));
    // The field's own signal, heard after the sheet's handler, tells when the clearing arrived.
    int searches = 0;
    // GtkSearchEntry sends "search-changed" after a delay, so an empty field does not yet mean
    // that the list was rebuilt. The counter shows when the signal has really gone out.
    const gulong heard = g_signal_connect(m_sheet->SearchField(), "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer count) {
                                               ++*static_cast<int*>(count);
                                           }),
                                           &searches);
    // The page is hidden and the search leaves it out as well, so revealing it has to get past
    // both before its control can take the focus.
    m_model->RevealControlPage("IDC_RULERS", "IDD_SHEET_VIEW");
    ASSERT_TRUE(SpinUntil([&] { return searches > 0; }));
    // The handler writes to the local counter and must not stay connected once that is gone.
    g_signal_handler_disconnect(m_sheet->SearchField(), heard);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(m_sheet->SearchField())), "");
    EXPECT_EQ(m_model->CurrentPage(), "IDD_SHEET_VIEW");
    EXPECT_EQ(ListedCaptions(), (std::vector<std::string> {"Editing", "Tab", "View"}));
    // The list is back at three rows, where the revealed page is the last one, row 2.
    EXPECT_EQ(m_sheet->PageList().SelectedRow(), 2);
    GtkWidget* rulers = m_sheet->Control("IDD_SHEET_VIEW", "IDC_RULERS");
    ASSERT_TRUE(rulers);
    EXPECT_TRUE(gtk_widget_has_focus(rulers));
    EXPECT_TRUE(gtk_widget_get_mapped(rulers));
    // The next search by the user narrows the list again, and the hidden page is left out.
    ASSERT_TRUE(Keys({"ctrl+f"}));
    ASSERT_TRUE(SpinUntil([&] { return SearchFocused(); }));
    // "View" contains an "e" too, so only its being hidden can keep it out of the list.
    ASSERT_TRUE(Type("e"));
    ASSERT_TRUE(SpinUntil([&] { return m_model->SearchText() == "e"; }));
    const std::vector<std::string> listed = ListedCaptions();
    // Counting the one caption leaves open which of the other pages match "e".
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "View"), 0);
}

TEST_F(PropertySheetGtkTest, ASliderShowsItsBindingAndWhatTheUserMovesIsStored)
{
    // Row 1 is the Tab page, whose template holds the slider.
    GtkWidget* row = m_sheet->PageList().LabelOfCell({1, 0});
    ASSERT_TRUE(row);
    ASSERT_TRUE(Click(row));
    ASSERT_TRUE(SpinUntil([&] { return m_model->CurrentPage() == "IDD_SHEET_TAB"; }));
    GtkWidget* slider = m_sheet->Control("IDD_SHEET_TAB", "IDC_ZOOM");
    ASSERT_TRUE(slider && GTK_IS_RANGE(slider));
    GtkAdjustment* range = gtk_range_get_adjustment(GTK_RANGE(slider));
    EXPECT_EQ(gtk_adjustment_get_lower(range), 10);
    EXPECT_EQ(gtk_adjustment_get_upper(range), 200);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(slider)), 40);
    EXPECT_TRUE(gtk_widget_get_sensitive(slider));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(slider); }));
    gtk_widget_grab_focus(slider);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(slider); }));
    // Each Right key moves the slider one step, so three of them take it from 40 to 43.
    ASSERT_TRUE(Keys({"Right", "Right", "Right"}));
    // Three moves of one control count as one change. Both the count and the value are awaited,
    // because the keys arrive one after another.
    ASSERT_TRUE(SpinUntil([&] { return m_model->ChangedCount() == 1 && gtk_range_get_value(GTK_RANGE(slider)) == 43; }))
        << gtk_range_get_value(GTK_RANGE(slider));
    ASSERT_TRUE(Click(m_sheet->OkButton()));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(m_sheet->Window())); }));
    EXPECT_EQ(store.zoom, 43);
    EXPECT_EQ(m_model->saves, 1);
}

TEST_F(PropertySheetGtkTest, MoreFilterSortReordersThePages)
{
    ASSERT_TRUE(Click(m_sheet->MoreButton()));
    GtkWidget* popover = nullptr;
    // The popover opens some time after the click. The predicate stores what it finds, so the
    // pointer is set once the wait succeeds.
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(m_sheet->MoreButton())) != nullptr; }));
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestLabelShowing(popover, "Filter/Sort\u2026")) != nullptr; }));
    ASSERT_TRUE(Click(item));
    // Holding the controller here keeps it alive for the checks, even after OK has ended the
    // dialog.
    std::shared_ptr<OVDialogController> dialog;
    ASSERT_TRUE(SpinUntil([&] {
        const auto shown = OVShownDialogControllers();
        // The last controller in the list is taken as the dialog just opened. The cast below fails
        // the test if it is of another kind.
        dialog = shown.empty() ? nullptr : shown.back();
        return dialog && gtk_widget_get_mapped(GTK_WIDGET(dialog->Window()));
    }));
    auto* filter = dynamic_cast<OVFilterPagesDialog*>(dialog.get());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->List().Model().RowCount(), 3);
    GtkTestSettle();
    // The first row is selected (the current page); Move Down, then uncheck the View page.
    EXPECT_EQ(filter->List().SelectedRow(), 0);
    ASSERT_TRUE(Click(filter->Control("IDC_DOWN")));
    // Moving the first page down turns the order Edit, Tab, View into Tab, Edit, View. View stays
    // at index 2, the row unchecked next.
    ASSERT_TRUE(SpinUntil([&] { return filter->Rows().Rows().front() == "IDD_SHEET_TAB"; }));
    GtkWidget* check = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (check = filter->List().CheckOfRow(2)) != nullptr && gtk_widget_get_mapped(check); }));
    ASSERT_TRUE(Click(check));
    ASSERT_TRUE(SpinUntil([&] { return !filter->Rows().Checks()[2]; }));
    // With two of three pages checked, the box for all pages is neither on nor off.
    EXPECT_TRUE(gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(filter->Control("IDC_ENABLE_ALL"))));
    ASSERT_TRUE(Click(filter->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return ListedCaptions() == std::vector<std::string> {"Tab", "Editing"}; }));
    // The sheet's list drops the hidden page, while Order still holds all three ids, so the page
    // has a place to come back to.
    EXPECT_EQ(m_model->Order(), (std::vector<std::string> {"IDD_SHEET_TAB", "IDD_SHEET_EDIT", "IDD_SHEET_VIEW"}));
    // The new order is also kept in the sheet defaults, in an entry that names this kind of sheet.
    EXPECT_NE(defaults.values["OVSheetPages"].find("OVCustomizeSheet"), std::string::npos);
}

TEST_F(PropertySheetGtkTest, FilterOkWithEveryPageHiddenBeepsAsTheUserAllowsAndStays)
{
    int beeps = 0;
    // The sound hook and the option are global. Both are put back at the end, the hook also
    // because it counts into a local.
    OVSetBeepSound([&beeps] { ++beeps; });
    OVSetOptionInt("BeepLevel", 1);
    ASSERT_TRUE(Click(m_sheet->MoreButton()));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(m_sheet->MoreButton())) != nullptr; }));
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestLabelShowing(popover, "Filter/Sort\u2026")) != nullptr; }));
    ASSERT_TRUE(Click(item));
    std::shared_ptr<OVDialogController> dialog;
    ASSERT_TRUE(SpinUntil([&] {
        const auto shown = OVShownDialogControllers();
        dialog = shown.empty() ? nullptr : shown.back();
        return dialog && gtk_widget_get_mapped(GTK_WIDGET(dialog->Window()));
    }));
    auto* filter = dynamic_cast<OVFilterPagesDialog*>(dialog.get());
    ASSERT_TRUE(filter);
    // Show All off hides every page; OK then beeps and the dialog stays.
    GtkWidget* all = filter->Control("IDC_ENABLE_ALL");
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(all) && gtk_widget_get_width(all) > 0; }));
    // All pages are visible at the start, so the box is on and the click below turns it off.
    ASSERT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(all)));
    ASSERT_TRUE(Click(all));
    ASSERT_TRUE(SpinUntil([&] { return std::ranges::none_of(filter->Rows().Checks(), [](auto on) { return bool(on); }); }))
        << gtk_check_button_get_active(GTK_CHECK_BUTTON(all)) << filter->Rows().Checks()[0];
    ASSERT_TRUE(Click(filter->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return beeps == 1; }));
    // The beep comes with the refusal, so once it is counted the window can be checked without a
    // further wait.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(filter->Window())));
    // With beeps at level 2 and up only, the same refusal is silent.
    OVSetOptionInt("BeepLevel", 2);
    // Called directly, DialogOK gives its refusal as the return value, so no click and no waiting
    // are needed to show that the count stays at 1.
    EXPECT_FALSE(filter->DialogOK());
    EXPECT_EQ(beeps, 1);
    OVRemoveOption("BeepLevel");
    OVSetBeepSound(nullptr);
    // The rows unchecked in the dialog never reached the sheet's model. The dialog is still open
    // here, and TearDown ends it.
    EXPECT_EQ(m_model->VisiblePages().size(), 3u);
}

TEST_F(PropertySheetGtkTest, SearchAllOptionsRefusesInWordsAndKeepsTheSheetWhileQuickLaunchIsMissing)
{
    // Alerts are collected in place of being shown, so each one that comes up can be counted and
    // read.
    std::vector<COVAlert> alerts;
    OVSetAlertRunner([&](const COVAlert& alert) {
        alerts.push_back(alert);
        return 2;
    });
    // A pending change is made first: without one there would be nothing to ask about saving, and
    // the check for a single alert would prove little.
    ASSERT_TRUE(Click(m_sheet->Control("IDD_SHEET_EDIT", "IDC_WRAP")));
    ASSERT_TRUE(SpinUntil([&] { return m_model->ChangedCount() == 1; }));
    ASSERT_TRUE(Click(m_sheet->MoreButton()));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(m_sheet->MoreButton())) != nullptr; }));
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestLabelShowing(popover, "Search Everything\u2026")) != nullptr; }));
    ASSERT_TRUE(Click(item));
    // The refusal is the only alert: no save question comes for a window that cannot open.
    ASSERT_TRUE(SpinUntil([&] { return !alerts.empty(); }));
    OVSetAlertRunner(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, OVQuickLaunchRefusal());
    EXPECT_NE(alerts[0].message.find("Quick Launch"), std::string::npos);
    EXPECT_EQ(alerts[0].buttons, 0u);
    // The sheet stays with the user's change, and nothing was stored.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(m_sheet->Window())));
    EXPECT_EQ(m_model->ChangedCount(), 1u);
    // The change exists only in the sheet's model, so the store still has wrap off although the
    // box is ticked.
    EXPECT_FALSE(store.wrap);
    EXPECT_EQ(m_model->saves, 0);
}

TEST_F(PropertySheetGtkTest, GrowingTheWindowGrowsThePageAndIsRemembered)
{
    GtkWidget* page = GTK_WIDGET(m_sheet->ViewOfPage("IDD_SHEET_EDIT"));
    ASSERT_TRUE(page);
    const int pageWidth = gtk_widget_get_width(page);
    const int windowWidth = gtk_widget_get_width(GTK_WIDGET(m_sheet->Window()));
    const int windowHeight = gtk_widget_get_height(GTK_WIDGET(m_sheet->Window()));
    // The size is set through the X server, so the new width reaches the sheet from outside, as
    // when a user drags the window's edge.
    ASSERT_TRUE(GtkTestXDo(XidOf(page), {"windowsize", "WID", std::to_string(windowWidth + 100), std::to_string(windowHeight)}));
    // The page takes the whole gain: 100 more for the window is 100 more for the page.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(page) == pageWidth + 100; })) << gtk_widget_get_width(page) - pageWidth;
    const std::string key = std::string(OVSheetKeyOf(OVSheetKind::Customize));
    // The size is written to the defaults some time after the layout has grown, so it is awaited
    // on its own.
    ASSERT_TRUE(SpinUntil([&] { return OVDialogSizeIn(defaults.values["OVDialogSizes"], key).has_value(); }));
    EXPECT_EQ(OVDialogSizeIn(defaults.values["OVDialogSizes"], key)->width, m_model->ContentSize().width);
    // Layout().content stays the size before the growth, and ContentSize is what the user has made
    // of it.
    EXPECT_GE(m_model->ContentSize().width, m_model->Layout().content.width + 100);
    // A page shown for the first time afterwards is as much wider than its template.
    m_model->SetCurrentPage("IDD_SHEET_TAB");
    EXPECT_EQ(m_model->ShownSizeOf("IDD_SHEET_TAB").width - OVDialogTemplate::TemplateNamed("IDD_SHEET_TAB")->Size().width,
              m_model->ContentSize().width - m_model->Layout().content.width);
}

/// Two items whose word wrap and kinds differ, edited at once.
class CMixedSheet final : public COVSheetModel {
public:
    // Both items share one set of bindings: the functions look up items[current] on each call, so
    // changing current points the same controls at the other item.
    explicit CMixedSheet(IOVSheetDefaults& defaults)
        : COVSheetModel(OVSheetKind::ConfigProperties, {"IDD_SHEET_EDIT", "IDD_SHEET_TAB", "IDD_SHEET_VIEW"}, "Two items", defaults)
    {
        SetChangesOnly(true);
        BindCheck("IDC_WRAP", "IDD_SHEET_EDIT", [this] { return items[current].wrap; }, [this](bool on) { items[current].wrap = on; });
        BindInt("IDC_TAB", "IDD_SHEET_EDIT", 1, 16, [this] { return items[current].tab; }, [this](int64_t n) { items[current].tab = n; });
        BindCheckList("IDC_KINDS", "IDD_SHEET_EDIT", {"Plain", "Markup", "Table"}, std::nullopt, std::nullopt,
                      [this] { return items[current].kinds; }, [this](uint64_t m) { items[current].kinds = m; });
    }
    // The values of one edited item; kinds is a bit mask for the check list.
    struct CItem {
        bool wrap;
        int64_t tab;
        uint64_t kinds;
    };
    // The tab widths agree at 4 and show plainly. The wraps differ, and the masks 1 and 3 share
    // bit 0 but differ in bit 1, which makes one row of the check list mixed.
    CItem items[2] = {{true, 4, 1}, {false, 4, 3}};
    size_t current = 0;
};

// Does its own setup and teardown, since the fixture would show a different sheet.
TEST(PropertySheetGoldenTest, AThreePageSheetWithMixedSettings)
{
    OV_REQUIRE_DISPLAY();
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-font-name", "DejaVu Sans 10", nullptr);
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/sheet_dialogs.json");
    COVMemorySheetDefaults defaults;
    auto model = std::make_unique<CMixedSheet>(defaults);
    CMixedSheet* mixed = model.get();
    auto sheet = OVPropertySheet::Make(std::move(model));
    sheet->ShowSheet();
    // The window hears of the mixed values itself: the page already shown shows them.
    mixed->ShowMixedOfSettings(2, [mixed](size_t item) { mixed->current = item; });
    GtkWidget* wrap = sheet->Control("IDD_SHEET_EDIT", "IDC_WRAP");
    ASSERT_TRUE(wrap);
    EXPECT_TRUE(gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(wrap)));
    GtkWidget* root = gtk_window_get_child(sheet->Window());
    // Row 2 is the last of the three, so the picture is not taken before the whole page list has
    // its labels.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(root) && sheet->PageList().LabelOfCell({2, 0}); }));
    // Without a focus widget no focus ring or cursor gets into the picture.
    gtk_root_set_focus(GTK_ROOT(sheet->Window()), nullptr);
    GtkTestSettle();
    GBytes* png = GtkTestRenderPNG(root);
    ASSERT_NE(png, nullptr);
    GtkTestExpectGolden(png, std::filesystem::path(OV_TEST_DATA_DIR) / "app/dialogs/gtk/sheet_mixed.png");
    // The picture bytes belong to the test and are released once compared.
    g_bytes_unref(png);
    OVCloseWindowModal(sheet->Window());
    // This also ends the model that mixed points to.
    sheet.reset();
    EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

TEST(PropertySheetDimTest, AScrollViewDimmedForChangesStandsAtHalfOpacityUntilTheModeGoesOff)
{
    OV_REQUIRE_DISPLAY();
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/sheet_dialogs.json");
    COVMemorySheetDefaults defaults;
    // The base model is used as it is, with a single page, as the test needs no stored values.
    auto model = std::make_unique<COVSheetModel>(OVSheetKind::ConfigProperties, std::vector<std::string> {"IDD_SHEET_VIEW"}, "Dim", defaults);
    COVSheetModel* dim = model.get();
    // The control gets an entry in the model without a getter or a setter.
    dim->BindNone("IDC_COLUMNS", "IDD_SHEET_VIEW");
    dim->SetChangesOnly(true);
    auto sheet = OVPropertySheet::Make(std::move(model));
    sheet->ShowSheet();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(sheet->OkButton()); }));
    // The control is looked up and its page pushed directly below, so the page has to be built
    // first.
    sheet->BuildAllPages();
    GtkWidget* scroll = sheet->Control("IDD_SHEET_VIEW", "IDC_COLUMNS");
    ASSERT_TRUE(scroll && GTK_IS_SCROLLED_WINDOW(scroll));
    // A document view in it, as a text view or a table would have.
    GtkWidget* document = gtk_text_view_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), document);
    // The document was put in after the page was built, so the page state is pushed again to reach
    // it.
    sheet->PushPage("IDD_SHEET_VIEW");
    EXPECT_NEAR(gtk_widget_get_opacity(scroll), 0.5, 0.01);
    // The scrolled window carries the half opacity, while the document inside is what stops taking
    // input.
    EXPECT_FALSE(gtk_widget_get_sensitive(document));
    dim->SetChangesOnly(false);
    // Switching the mode off changes the model; filling the page and then pushing it brings the
    // new state to the widgets, in that order.
    dim->FillPage("IDD_SHEET_VIEW");
    sheet->PushPage("IDD_SHEET_VIEW");
    EXPECT_NEAR(gtk_widget_get_opacity(scroll), 1.0, 0.01);
    EXPECT_TRUE(gtk_widget_get_sensitive(document));
    OVCloseWindowModal(sheet->Window());
    sheet.reset();
    EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

}  // namespace

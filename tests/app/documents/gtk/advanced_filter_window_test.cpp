// The Advanced Filter sheet in a document window under Xvfb, driven by real keys and clicks
// (xdotool): the filter bar's advanced button opens it with one empty condition being edited;
// "alpha" and "beta" with OR are typed in; OK shows only the lines holding either and the
// bar reads "Advanced Filter: 2 conditions". Search > Filter > Advanced Filter opens it again
// with them; Abort shows every line. The list exported to a file typed into the chooser,
// every row deleted and the file imported gives the same two conditions back; an import over
// conditions asks whether the old ones go, the question ending with the sheet.

#include "app/documents/document_list.h"
#include "app/find/gtk/advanced_filter.h"
#include "app/find/gtk/bar_widgets.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/filter_bar.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/modal.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/settings/user_defaults.h"
#include "core/search/find_flags.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/documents/gtk/filter_bar_clicks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class AdvancedFilterWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        Start("AdvancedFilter", "advfilter");
        ForgetTheBar();
    }
    void TearDown() override
    {
        if (std::shared_ptr<OVAdvancedFilterWindow> sheet = OVShownAdvancedFilter())
            sheet->Finish(false);
        OVSetFilterRunObserver(nullptr);
        CDocumentWindowTest::TearDown();
    }
    // Without the filter bar, its settings and the sheet's at their defaults.
    static void ForgetTheBar()
    {
        for (const char* key : {"OVShowFilterBar", "OVFilterFlags", "OVFilterHistory", "OVFilterIncremental",
                                "OVAdvancedFilterClose", "OVAdvancedFilterFont"})
            OVUserDefaults::Standard().Remove(key);
    }
    static std::string Xid(GtkWindow* window)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    // Real keys and typed text to window (it gets the X focus first).
    static bool KeysTo(GtkWindow* window, const std::vector<std::string>& keys)
    {
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        return GtkTestXDo(Xid(window), args);
    }
    static bool TypeTo(GtkWindow* window, const std::string& text)
    {
        return GtkTestXDo(Xid(window), {"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", text});
    }
    // A real click on a control of the sheet once it is on screen and enabled.
    static bool ClickControl(OVAdvancedFilterWindow& sheet, const char* id)
    {
        GtkWidget* control = sheet.Control(id);
        const bool ready = control && SpinUntil([&] { return gtk_widget_get_mapped(control) && gtk_widget_is_sensitive(control); });
        EXPECT_TRUE(ready) << id;
        return ready && WaitUntilStill(control) && GtkTestClickMiddle(control);
    }
    static std::shared_ptr<OVAdvancedFilterWindow> WaitForSheet()
    {
        std::shared_ptr<OVAdvancedFilterWindow> sheet;
        SpinUntil([&] {
            sheet = OVShownAdvancedFilter();
            return sheet && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window()));
        });
        if (!sheet) {
            ADD_FAILURE() << "no sheet: " << (OVShownAdvancedFilter() ? "not mapped" : "none shown");
            return nullptr;
        }
        // The sheet is placed over its parent once mapped: clicks wait until it stays there.
        if (!GtkTestWaitWindowPlaced(sheet->Window()))
            ADD_FAILURE() << "the sheet never came to stay on screen";
        return sheet;
    }
    // The row being edited holds the keys: text typed, then Return.
    static bool TypeIntoEditedRow(OVAdvancedFilterWindow& sheet, int64_t row, const std::string& text)
    {
        if (!SpinUntil([&] { return sheet.Table()->Model().EditingCell() == COVListCell{row, 0}; })) {
            ADD_FAILURE() << "row " << row << " is not being edited";
            return false;
        }
        // The keys go into the cell's text once it is being edited and holds the focus.
        const auto editing = [&] {
            GtkWidget* label = sheet.Table()->LabelOfCell({row, 0});
            GtkWidget* focus = gtk_window_get_focus(sheet.Window());
            return label && GTK_IS_EDITABLE_LABEL(label) && gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(label)) &&
                   focus && gtk_widget_is_ancestor(focus, label);
        };
        if (!SpinUntil(editing)) {
            ADD_FAILURE() << "row " << row << " does not take the keys";
            return false;
        }
        return TypeTo(sheet.Window(), text) && KeysTo(sheet.Window(), {"Return"}) &&
               SpinUntil([&] { return sheet.Sheet()->Conditions().size() > size_t(row) &&
                                      sheet.Sheet()->Conditions()[size_t(row)].string == Utf8ToU16(text); });
    }
    // The chooser's keys are in one of its text fields (the location entry, the name entry).
    static bool TextFieldHasKeys(GtkWindow* chooser, double seconds = GtkTestPatience)
    {
        return SpinUntil([chooser] {
            GtkWidget* focus = gtk_window_get_focus(chooser);
            return gtk_window_is_active(chooser) && focus && GTK_IS_TEXT(focus) && gtk_widget_has_focus(focus);
        }, seconds);
    }
    // A file chosen by its path typed into the chooser's location entry, then Return. The
    // entry opens on ctrl+l once the chooser takes keys; a ctrl+l it was not ready for yet is
    // pressed again.
    static bool ChooseByLocation(GtkWindow* chooser, const std::string& path)
    {
        if (!chooser || !Focus(chooser) ||
            !SpinUntil([chooser] { return gtk_window_is_active(chooser) && gtk_window_get_focus(chooser); }))
            return false;
        bool open = false;
        for (int attempt = 0; attempt < 5 && !open; ++attempt)
            open = KeysTo(chooser, {"ctrl+l"}) && TextFieldHasKeys(chooser, GtkTestPatience / 5);
        EXPECT_TRUE(open) << "the location entry has the keys";
        return open && TypeTo(chooser, path) && KeysTo(chooser, {"Return"});
    }
    // The file chooser on screen.
    static GtkWindow* ChooserWindow()
    {
        GtkWindow* found = nullptr;
        SpinUntil([&] {
            GListModel* toplevels = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
                GtkWidget* w = GTK_WIDGET(g_list_model_get_item(toplevels, i));
                if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_mapped(w))
                    found = GTK_WINDOW(w);
                g_object_unref(w);
            }
            return found != nullptr;
        });
        return found;
    }
    std::vector<std::pair<std::u16string, uint64_t>> Listed(OVAdvancedFilterWindow& sheet)
    {
        std::vector<std::pair<std::u16string, uint64_t>> out;
        for (const OVFilterCondition& c : sheet.Sheet()->Conditions())
            out.emplace_back(c.string, c.flags);
        return out;
    }
};

TEST_F(AdvancedFilterWindowTest, ConditionsTypedInFilterAbortExportAndImport)
{
    const uint64_t id = OpenReady("a.txt", "alpha one\nbeta two\ngamma\nalpha beta\ndelta\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Filter Toolbar"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; })) << "the menu closed";

    // The bar's advanced button (behind the chevron on a small screen) opens the sheet with
    // one empty condition being edited.
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(window); })) << "the window takes clicks";
    ASSERT_TRUE(ov::gtk::test::ClickFilterBarButton(bar, "ID_FILTERBAR_ADVANCED"));
    std::shared_ptr<OVAdvancedFilterWindow> sheet = WaitForSheet();
    ASSERT_TRUE(sheet) << "the sheet is up";
    EXPECT_FALSE(gtk_window_get_deletable(sheet->Window())) << "a title bar only";
    EXPECT_EQ(gtk_window_get_transient_for(sheet->Window()), window);
    ASSERT_EQ(sheet->Sheet()->Conditions().size(), 1u);
    ASSERT_TRUE(TypeIntoEditedRow(*sheet, 0, "alpha"));

    ASSERT_TRUE(ClickControl(*sheet, "IDC_ADD"));
    ASSERT_TRUE(TypeIntoEditedRow(*sheet, 1, "beta"));
    ASSERT_TRUE(ClickControl(*sheet, "IDC_LOGICAL_OR"));
    ASSERT_TRUE(SpinUntil([&] { return sheet->Sheet()->Conditions()[1].flags & ovFindLogicalOr; })) << "beta with OR";
    EXPECT_EQ(sheet->Table()->Model().Rows()->Cell(1, 2), "O");

    ASSERT_TRUE(ClickControl(*sheet, "IDOK"));
    ASSERT_TRUE(SpinUntil([&] { return !OVShownAdvancedFilter(); })) << "OK closes the sheet";
    EXPECT_TRUE(SpinUntil([&] { return Shown(id) == "110101"; })) << "the lines holding alpha or beta: " << Shown(id);
    ASSERT_TRUE(OVFilterBarConditions(bar).has_value());
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(OVFilterBarField(bar))), "Advanced Filter: 2 conditions");

    // Search > Filter > Advanced Filter opens it again with them; Abort shows every line.
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Advanced Filter"}));
    sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    const std::vector<std::pair<std::u16string, uint64_t>> two = {{u"alpha", 1}, {u"beta", 1 | ovFindLogicalOr}};
    EXPECT_EQ(Listed(*sheet), two);
    ASSERT_TRUE(ClickControl(*sheet, "IDC_ABORT"));
    EXPECT_TRUE(SpinUntil([&] { return Shown(id) == "111111"; })) << Shown(id);
    EXPECT_FALSE(OVFilterBarConditions(bar).has_value());
    EXPECT_TRUE(OVShownAdvancedFilter()) << "the sheet stays open after Abort";

    // Export to a file typed into the chooser.
    const std::filesystem::path file = m_folder / "two.tsv";
    ASSERT_TRUE(ClickControl(*sheet, "IDC_EXPORT"));
    GtkWindow* chooser = ChooserWindow();
    ASSERT_TRUE(chooser) << "the save chooser";
    ASSERT_TRUE(Focus(chooser));
    ASSERT_TRUE(TextFieldHasKeys(chooser)) << "the name entry";
    ASSERT_TRUE(KeysTo(chooser, {"ctrl+a"}));
    ASSERT_TRUE(TypeTo(chooser, file.string()));
    ASSERT_TRUE(KeysTo(chooser, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(file) && !sheet->FileChooser(); })) << "written";

    // Every row deleted, the file imported: the same two conditions.
    ASSERT_TRUE(Focus(sheet->Window()));
    ASSERT_TRUE(ClickControl(*sheet, "IDC_SELECT_ALL"));
    ASSERT_TRUE(ClickControl(*sheet, "IDC_DELETE"));
    ASSERT_TRUE(SpinUntil([&] { return sheet->Sheet()->Conditions().empty(); }));
    EXPECT_FALSE(gtk_widget_is_sensitive(sheet->Control("IDC_CASE"))) << "no current condition";
    ASSERT_TRUE(ClickControl(*sheet, "IDC_IMPORT"));
    chooser = ChooserWindow();
    ASSERT_TRUE(chooser) << "the open chooser";
    ASSERT_TRUE(ChooseByLocation(chooser, file.string()));
    ASSERT_TRUE(SpinUntil([&] { return sheet->Sheet()->Conditions().size() == 2; })) << "imported";
    EXPECT_EQ(Listed(*sheet), two);

    // Escape is Cancel: the sheet goes and the document stays unfiltered.
    ASSERT_TRUE(Focus(sheet->Window()));
    ASSERT_TRUE(KeysTo(sheet->Window(), {"Escape"}));
    EXPECT_TRUE(SpinUntil([&] { return !OVShownAdvancedFilter(); }));
    EXPECT_EQ(Shown(id), "111111");
}

// An import over conditions asks whether the old ones go: the question stands over the sheet
// on the modal list, Return answers No (the imported condition joins the typed one) and the
// sheet takes the keys back; asked again, the editor's end (SIGTERM) ends the sheet and the
// question with it as Cancel (nothing imported, no window left).
TEST_F(AdvancedFilterWindowTest, ImportOverConditionsAsksAndTheQuestionEndsWithTheSheet)
{
    const uint64_t id = OpenReady("a.txt", "alpha\nbeta\ngamma\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Advanced Filter"}));
    std::shared_ptr<OVAdvancedFilterWindow> sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TypeIntoEditedRow(*sheet, 0, "alpha"));
    const std::filesystem::path file = m_folder / "one.tsv";
    std::ofstream(file, std::ios::binary) << "gamma\r\n";
    const auto askedOverTheSheet = [&]() -> GtkWindow* {
        if (!Focus(sheet->Window()) || !ClickControl(*sheet, "IDC_IMPORT"))
            return nullptr;
        if (!ChooseByLocation(ChooserWindow(), file.string()))
            return nullptr;
        GtkWindow* alert = nullptr;
        SpinUntil([&] { return (alert = sheet->Alert()) && gtk_widget_get_mapped(GTK_WIDGET(alert)); });
        return alert;
    };
    GtkWindow* alert = askedOverTheSheet();
    ASSERT_NE(alert, nullptr) << "the question over the sheet";
    EXPECT_EQ(gtk_window_get_transient_for(alert), sheet->Window());
    EXPECT_EQ(OVModalDialogWindows().back(), alert) << "listed over the sheet";
    ASSERT_TRUE(KeysTo(alert, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->Sheet()->Conditions().size() == 2; })) << "No: added to the typed one";
    std::vector<std::u16string> strings;
    for (const OVFilterCondition& c : sheet->Sheet()->Conditions())
        strings.push_back(c.string);
    std::sort(strings.begin(), strings.end());
    EXPECT_EQ(strings, (std::vector<std::u16string> {u"alpha", u"gamma"}));
    EXPECT_EQ(sheet->Alert(), nullptr) << "the question went";
    EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(sheet->Window()); })) << "the sheet took the keys back";

    alert = askedOverTheSheet();
    ASSERT_NE(alert, nullptr) << "asked again";
    const GObjectPtr<GtkWindow> held = GObjectPtr<GtkWindow>::Ref(alert);
    std::raise(SIGTERM);
    ASSERT_TRUE(SpinUntil([&] { return OVQuitOf(m_app).Terminated(); })) << "the editor quits";
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(held.Get())); })) << "the question ended with the sheet";
    EXPECT_FALSE(OVShownAdvancedFilter());
    EXPECT_FALSE(OVModalDialogShown());
}

// A right click on an unselected row selects it alone and shows the list's menu, whose Move
// Up moves it; OK with an enabled number range that cannot be read shows an alert on the
// sheet and selects that row.
TEST_F(AdvancedFilterWindowTest, RightClickMenuAndTheValidationAlert)
{
    const uint64_t id = OpenReady("v.txt", "1\n20\n300\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    OVFilterBarSetConditions(bar, std::vector<OVFilterCondition>{
                                      OVFilterCondition::ConditionWithString(u"x", 1),
                                      OVFilterCondition::ConditionWithString(u"abc", 1 | ovExFindNumberRange)});
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Advanced Filter"}));
    std::shared_ptr<OVAdvancedFilterWindow> sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->Sheet()->Conditions().size(), 2u);
    EXPECT_EQ(sheet->Table()->Model().Rows()->Cell(1, 2), "#");

    GtkWidget* cell = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (cell = sheet->Table()->LabelOfCell({1, 1})) && gtk_widget_get_mapped(cell); }));
    ASSERT_TRUE(WaitUntilStill(cell) && GtkTestClickMiddle(cell, {"click", "3"}));
    ASSERT_TRUE(SpinUntil([&] { return sheet->Sheet()->List().SelectedRows() == COVIndexSet({1}); })) << "the row alone";
    GtkWidget* up = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        GtkWidget* menu = GtkTestOpenPopover(GTK_WIDGET(sheet->Table()->Table()));
        up = menu ? GtkTestLabelShowing(menu, "Move Up") : nullptr;
        return up && gtk_widget_is_sensitive(up);
    })) << "the list menu with Move Up enabled";
    ASSERT_TRUE(WaitUntilStill(up) && GtkTestClickMiddle(up));
    ASSERT_TRUE(SpinUntil([&] { return sheet->Sheet()->Conditions()[0].string == u"abc"; })) << "moved up";
    EXPECT_EQ(sheet->Sheet()->List().SelectedRows(), COVIndexSet({0}));

    // OK: the range cannot be read.
    sheet->Sheet()->SetSelectedIndex(1);
    sheet->Refresh();
    ASSERT_TRUE(ClickControl(*sheet, "IDOK"));
    ASSERT_TRUE(SpinUntil([&] { return sheet->Alert() && gtk_widget_get_mapped(GTK_WIDGET(sheet->Alert())); })) << "an alert";
    EXPECT_EQ(gtk_window_get_transient_for(sheet->Alert()), sheet->Window()) << "on the sheet's window";
    EXPECT_TRUE(SpinUntil([&] { return sheet->Alert() && GtkTestLabelShowing(GTK_WIDGET(sheet->Alert()), "abc"); }))
        << "its detail is the condition";
    EXPECT_EQ(sheet->Sheet()->SelectedIndex(), 0) << "the row of the range";
    EXPECT_TRUE(OVShownAdvancedFilter()) << "the sheet stays";
    ASSERT_TRUE(Focus(sheet->Alert()));
    ASSERT_TRUE(KeysTo(sheet->Alert(), {"Return"}));
    EXPECT_TRUE(SpinUntil([&] { return sheet->Alert() == nullptr; }));
    EXPECT_EQ(Shown(id), "1111") << "nothing filtered";
}

// A condition unticked in the sheet by a real click takes no part: the other condition
// still filters (it did not hide every line), and the unticked one stays listed.
TEST_F(AdvancedFilterWindowTest, AnUntickedConditionLeavesTheOthersFiltering)
{
    const uint64_t id = OpenReady("u.txt", "ab\nxy\nq\nx2\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    OVFilterBarSetConditions(bar, std::vector<OVFilterCondition>{OVFilterCondition::ConditionWithString(u"x", 1),
                                                                 OVFilterCondition::ConditionWithString(u"zz", 1)});
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Advanced Filter"}));
    std::shared_ptr<OVAdvancedFilterWindow> sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->Sheet()->Conditions().size(), 2u);

    GtkWidget* check = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (check = sheet->Table()->CheckOfRow(1)) && gtk_widget_get_mapped(check); }));
    ASSERT_TRUE(WaitUntilStill(check) && GtkTestClickMiddle(check));
    ASSERT_TRUE(SpinUntil([&] { return !sheet->Sheet()->Conditions()[1].Enabled(); })) << "zz unticked";
    EXPECT_TRUE(sheet->Sheet()->Conditions()[0].Enabled());

    ASSERT_TRUE(ClickControl(*sheet, "IDOK"));
    ASSERT_TRUE(SpinUntil([&] { return !OVShownAdvancedFilter(); })) << "OK closes the sheet";
    EXPECT_TRUE(SpinUntil([&] { return Shown(id) == "01011"; })) << "the lines holding x: " << Shown(id);
    ASSERT_TRUE(OVFilterBarConditions(bar).has_value());
    EXPECT_EQ(OVFilterBarConditions(bar)->size(), 2u) << "the unticked condition stays listed";
}

// Bookmark All while the bar filters by a text: it runs through the bar's runs (each one
// inside the progress frame the run observer sees), bookmarks the lines that pass the typed
// condition, then the bar's own text filters again; Abort was enabled by that text filter,
// and the sheet opens again with the condition typed.
TEST_F(AdvancedFilterWindowTest, BookmarkAllKeepsTheBarsFilterAndTheConditions)
{
    const uint64_t id = OpenReady("k.txt", "alpha 1\nbeta 2\nalpha beta\ngamma\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(OVFilterBarOf(id)); }));
    OvFilterBar* bar = OVFilterBarOf(id);
    ASSERT_TRUE(TypeTo(window, "alpha"));
    ASSERT_TRUE(KeysTo(window, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Shown(id) == "10101" && !OVFilterBarTimerPending(id); })) << Shown(id);
    int runs = 0;
    OVSetFilterRunObserver([&runs, id](uint64_t doc) { runs += doc == id; });

    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Advanced Filter"}));
    std::shared_ptr<OVAdvancedFilterWindow> sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(gtk_widget_is_sensitive(sheet->Control("IDC_ABORT"))) << "a text filter is in force";
    ASSERT_TRUE(TypeIntoEditedRow(*sheet, 0, "beta"));
    ASSERT_TRUE(ClickControl(*sheet, "IDC_BOOKMARK_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return !OVShownAdvancedFilter(); })) << "closed when finished";
    CDocCore& core = *OVDocumentOf(id)->CoreDocument();
    EXPECT_TRUE(SpinUntil([&] { return core.IsBookmarkLine(1) && core.IsBookmarkLine(2); }));
    EXPECT_FALSE(core.IsBookmarkLine(0));
    EXPECT_FALSE(core.IsBookmarkLine(3));
    EXPECT_TRUE(SpinUntil([&] { return Shown(id) == "10101"; })) << "the bar's text filters again: " << Shown(id);
    EXPECT_EQ(OVFilterBarString(bar), u"alpha");
    EXPECT_FALSE(OVFilterBarConditions(bar)) << "the bar keeps its own filter";
    EXPECT_EQ(runs, 2) << "the bookmarking run and the bar's own";
    OVSetFilterRunObserver(nullptr);

    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ClickMenu(window, {"Search", "Filter", "Advanced Filter"}));
    sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->Sheet()->Conditions().size(), 1u) << "the conditions typed come back";
    EXPECT_EQ(sheet->Sheet()->Conditions()[0].string, u"beta");
}

}  // namespace

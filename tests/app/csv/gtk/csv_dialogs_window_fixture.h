#pragma once
// The column dialogs' window tests' fixture: an application of its own, files opened in a
// separated-values mode, menu items clicked or their actions run, xdotool clicks and keys,
// one Ctrl+Z checked; and a pane standing for a large-file window.

#include "app/commands/gtk/command_actions.h"
#include "app/csv/full_half.h"
#include "app/csv/gtk/csv_dialogs.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/document/quiet_progress_window.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

namespace ov::gtk::csvtest {

/// The text the pane put in the status bar (a failure, or with "status-note" a note), caught
/// while the catcher lives.
class CStatusCatcher {
public:
    explicit CStatusCatcher(OvEditorView* pane, const char* signal = "status-message") : m_pane(pane)
    {
        m_handler = g_signal_connect(pane, signal, G_CALLBACK(+[](OvEditorView*, const char* text, gpointer data) {
                                         *static_cast<std::string*>(data) = text ? text : "";
                                     }),
                                     &told);
    }
    ~CStatusCatcher() { g_signal_handler_disconnect(m_pane, m_handler); }
    CStatusCatcher(const CStatusCatcher&) = delete;
    CStatusCatcher& operator=(const CStatusCatcher&) = delete;
    std::string told;

private:
    OvEditorView* m_pane;
    gulong m_handler = 0;
};

/// A pane standing for a large-file window whose lines cannot be deleted: it records the
/// keys it is given.
class CLargeFilePane final : public IOVCsvPane {
public:
    explicit CLargeFilePane(GtkWindow* window, uint64_t document = 0) : m_window(window), m_nDocument(document) {}
    uint64_t Document() const override { return m_nDocument; }
    GtkWindow* Window() const override { return m_window; }
    bool CanEdit() const override { return false; }
    std::vector<std::string> CsvHeadings() const override { return {"k", "v"}; }
    bool HasSelection() const override { return false; }
    int32_t SortSelectionKind() const override { return 0; }
    int32_t SortByKeys(const std::vector<CSortInfo>& keys, bool selectionOnly) override
    {
        for (const CSortInfo& k : keys)
            given.emplace_back(k.m_nColumn, k.m_dwFlags);
        givenSelectionOnly = selectionOnly;
        return 0;
    }
    bool IsLargeFile() const override { return true; }
    bool CanDeleteLines() const override { return false; }
    bool Gone() const override { return gone; }
    bool SelectedColumnsFirstLast(int32_t& first, int32_t& last) const override
    {
        first = last = -1;
        return false;
    }
    int32_t ExtractColumnsIntoLines(const std::vector<CSortInfo>&, CBasicDoc&, int64_t*) override { return extractStatus; }
    int32_t MoveColumnsToCopy(int64_t, bool) override { return -1; }
    int32_t CombineColumnsWithTypeFlags(const std::u16string&, uint32_t, uint32_t) override { return -1; }
    int32_t SplitColumnsAtTypeLimitFlags(const std::vector<int32_t>&, const std::u16string&, int32_t, int32_t, uint32_t) override
    {
        return -1;
    }

    int64_t SortColumnsLine() const override { return sortLine; }
    int32_t SortColumnsByLineFlags(int64_t line, uint32_t flags) override
    {
        sortedBy.emplace_back(line, flags);
        return 0;
    }
    std::optional<std::vector<int32_t>> PreSortColumnsLineFlags(const std::vector<int32_t>& columns, int64_t,
                                                                uint32_t) override
    {
        return std::vector<int32_t>(columns.rbegin(), columns.rend());
    }
    std::u16string SelectionFirstLine() const override { return firstLine; }
    int32_t SortSplitStringsAtFlags(const std::u16string& separator, uint32_t flags) override
    {
        splitBy.emplace_back(separator, flags);
        return 0;
    }
    int32_t ManageColumns(const std::vector<int32_t>& columns) override
    {
        managed = columns;
        return 0;
    }
    std::vector<CSortInfo> CombineLinesInfo() const override { return combineInfo; }
    int32_t CombineLinesSeparatorFlagsFound(const std::vector<CSortInfo>& info, const std::u16string& separator,
                                            uint32_t flags, int64_t* found) override
    {
        for (const CSortInfo& i : info)
            combinedBy.emplace_back(i.m_nColumn, i.m_dwFlags);
        combineSeparator = separator;
        combineFlags = flags;
        if (found)
            *found = 0;
        return 0;
    }

    int32_t ExtractFrequentIntoFlagsTypeIgnoreLinesCsvModeDocuments(COVDocument* into, uint64_t flags, int32_t, const std::vector<std::string>&,
                                                                    int32_t, int32_t,
                                                                    const std::vector<std::shared_ptr<COVDocument>>& documents) override
    {
        frequentInto = into;
        frequentFlags = flags;
        frequentDocuments = documents;
        // A small count written as the engine writes one (comma mode, not laid out), so
        // that what the runner does with a written output is seen without the engine.
        if (frequentStatus == 0 && into) {
            const std::unordered_map<std::u16string, int64_t, CFrequentHash> counts{{u"x", 2}, {u"y", 1}};
            CMyHeap<char16_t, 4u, 16ul> heap;
            const std::shared_ptr<COVDocument> own = OVDocumentOf(m_nDocument);
            if (!own || own->CoreDocument()->ExtractFrequentInto(counts, heap, 0x2, nullptr, 10, 1, *into->CoreDocument()) < 0)
                return int32_t(0x80004005u);
        }
        return frequentStatus;
    }

    bool EndCellEdit() override
    {
        ++cellEditEnds;
        return cellEditEnded;
    }

    int32_t ConvertFullHalfTable(uint32_t flags, const CFullHalfCore& table) override
    {
        convertedWith.push_back(flags);
        convertedRows = OVFullHalfCustomChars(table);
        return convertStatus;
    }

    int32_t PivotTable(CPivotData&) override
    {
        ++pivots;
        return 0;
    }
    int32_t Unpivot(CUnpivotData&) override
    {
        ++unpivots;
        return 0;
    }

    bool gone = false;
    int pivots = 0;
    int unpivots = 0;
    std::vector<uint32_t> convertedWith;
    std::u16string convertedRows;
    int32_t convertStatus = 0;
    std::vector<std::pair<int32_t, uint32_t>> given;
    bool givenSelectionOnly = true;
    int32_t extractStatus = -1;
    int64_t sortLine = -1;
    std::u16string firstLine;
    std::vector<std::pair<int64_t, uint32_t>> sortedBy;
    std::vector<std::pair<std::u16string, uint32_t>> splitBy;
    std::optional<std::vector<int32_t>> managed;
    std::vector<CSortInfo> combineInfo;
    std::vector<std::pair<int32_t, uint32_t>> combinedBy;
    std::u16string combineSeparator;
    uint32_t combineFlags = 0;
    COVDocument* frequentInto = nullptr;
    uint64_t frequentFlags = 0;
    std::vector<std::shared_ptr<COVDocument>> frequentDocuments;
    int32_t frequentStatus = int32_t(0x80004005u);
    int cellEditEnds = 0;
    bool cellEditEnded = true;

private:
    GtkWindow* m_window;
    uint64_t m_nDocument;
};

/// The ids of the open documents.
inline std::set<uint64_t> OpenIds()
{
    std::set<uint64_t> ids;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        ids.insert(doc.id);
    return ids;
}

/// The document opened since before, once there is one (0 when none came).
inline uint64_t MadeSince(const std::set<uint64_t>& before)
{
    uint64_t made = 0;
    SpinUntil([&] {
        for (uint64_t id : OpenIds())
            if (!before.count(id))
                made = id;
        return made != 0;
    });
    return made;
}

/// The first mapped top-level window for which mapped(window) holds, once there is one.
inline GtkWindow* TopLevelOnScreen(const std::function<bool(GtkWidget*)>& wanted)
{
    GtkWindow* found = nullptr;
    SpinUntil([&] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
            GtkWidget* w = GTK_WIDGET(g_list_model_get_item(toplevels, i));
            if (gtk_widget_get_mapped(w) && wanted(w))
                found = GTK_WINDOW(w);
            g_object_unref(w);
        }
        return found != nullptr;
    });
    return found;
}

/// The texts of a message dialog's labels, then its OK.
inline std::vector<std::string> AnswerMessage(GtkWidget* alert)
{
    std::vector<std::string> texts;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(alert));
    for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_LABEL(child) && gtk_widget_get_visible(child))
            texts.push_back(gtk_label_get_text(GTK_LABEL(child)));
    gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
    return texts;
}

/// The label of item i of a menu model, as its row shows it (mnemonic marks dropped).
inline std::string ShownLabel(GMenuModel* model, int i)
{
    gchar* label = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    const std::string shown = GtkTestMenuLabelShown(label);
    g_free(label);
    return shown;
}

/// Whether item i of a menu model is the action's (and, given a tag, has it as its target).
inline bool IsItemOf(GMenuModel* model, int i, const std::string& action, std::optional<int64_t> tag)
{
    gchar* name = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &name);
    bool found = name && name == "app." + action;
    g_free(name);
    if (found && tag) {
        GVariant* target = g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_INT64);
        found = target && g_variant_get_int64(target) == *tag;
        if (target)
            g_variant_unref(target);
    }
    return found;
}

/// The labels from the bar's title down to the item whose action is "app." + action (with
/// the tag as its target, when given).
inline bool MenuPathOf(GMenuModel* model, const std::string& action, std::vector<std::string>& path,
                       std::optional<int64_t> tag = std::nullopt)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (IsItemOf(model, i, action, tag)) {
            path.push_back(ShownLabel(model, i));
            return true;
        }
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            GMenuModel* inner = g_menu_model_get_item_link(model, i, link);
            if (!inner)
                continue;
            const bool submenu = std::string(link) == G_MENU_LINK_SUBMENU;
            if (submenu)
                path.push_back(ShownLabel(model, i));
            const bool below = MenuPathOf(inner, action, path, tag);
            g_object_unref(inner);
            if (below)
                return true;
            if (submenu)
                path.pop_back();
        }
    }
    return false;
}

class CsvDialogsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "CsvDialogs", &serial));
        m_folder = GtkTestCaseFolder("dialogs", serial);
        OVSetBeepSound([this] { ++m_beeps; });
    }
    void TearDown() override
    {
        OVSetBeepSound([] { OVErrorBell(nullptr); });
        OVMacroSetColumnStepListener(nullptr);
        for (const char* key : {"OVOpenIn", "OVMoveColumnsCopy", "OVCombineColumnsSeparator", "OVCombineColumnsFlags",
                                "OVDeleteDuplicateEntireGroup", "OVDeleteDuplicateIgnoreEmptyLines",
                                "OVDeleteDuplicateIgnoreEmptyCells", "OVDeleteDuplicateAdjacentOnly",
                                "OVDeleteDuplicateIncludeAll", "OVDeleteDuplicateIgnoreCase",
                                "OVDeleteDuplicateSelOnly", "OVSplitColumnSeparator", "OVSplitColumnFlags",
                                "OVSplitColumnInto", "OVSplitColumnLimit", "OVSplitColumnEnableLimit",
                                "OVSortColumnsFlags", "OVSortColumnsCurrentLine", "OVSortSelFlags", "OVSortSelSeparator",
                                "OVSortSelAutoDetect", "OVCombineLinesFlags", "OVCombineLinesSeparator", "OVSortOptions",
                                "OVExtractFrequent"})
            OVUserDefaults::Standard().Remove(key);
        if (!m_app)
            return;
        if (auto sheet = OVShownCsvSheet())
            sheet->Finish(false);
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        GtkTestQuitAndEnd(m_app);
    }
    /// The file written and opened in a window, shown as columns (asColumns) or as text once read.
    uint64_t Open(const std::string& name, const std::string& bytes, bool asColumns = true)
    {
        const uint64_t id = GtkTestOpenInFront(m_app, m_folder / name, bytes);
        if (!id)
            return 0;
        if (!asColumns) {
            SpinUntil([&] { return !OVDocumentOf(id)->Reading(); });
            return id;
        }
        if (OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0) {
            EXPECT_TRUE(OVSetDocumentCsvMode(id, 1));
        }
        SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1; });
        return id;
    }
    static std::string Text(uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()); }
    static ov::CBasicView& View(uint64_t id) { return *OVCoreViewOf(OVDocumentPanes(id).front()); }
    /// Types Return at column x of line y with cell mode off, as a user breaks a quoted cell
    /// there so that its record runs over two lines; whether the text came to broken (cell
    /// mode stays off).
    static bool BreakQuotedCellByReturn(uint64_t id, int64_t x, int64_t y, const std::string& broken)
    {
        EXPECT_TRUE(View(id).SetCellMode(false));
        OvEditorView* pane = OVDocumentPanes(id).front();
        OVSetCaretLogical(pane, x, y, false);
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
        const std::string xid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
        EXPECT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "Return"}));
        return SpinUntil([&] { return Text(id) == broken; });
    }
    /// The item's action as its menu item runs it; the sheet once mapped.
    std::shared_ptr<OVCsvSheet> Activate(const char* action, int64_t tag = 0)
    {
        OVUpdateCommandStates();
        EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action)) << action;
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, g_variant_new_int64(tag));
        std::shared_ptr<OVCsvSheet> sheet;
        SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); });
        GtkTestSettle();
        return sheet;
    }
    /// Clicks the bar's title of the item of action in the document's window, then each
    /// submenu's row and the item's row, as a user does; false (with a failure) when one is
    /// missing. path: the labels clicked.
    bool ClickMenuPath(uint64_t id, const char* action, std::optional<int64_t> tag, std::vector<std::string>& path)
    {
        EXPECT_TRUE(MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), action, path, tag)) << action;
        if (path.size() < 2)
            return false;
        GtkWidget* bar = GtkTestMenuBar(OVDocumentWindow(id));
        EXPECT_TRUE(bar);
        if (!bar)
            return false;
        // A menu is held within the screen of its window once that window is known to be on
        // a monitor; before that its popover reaches past the screen's end.
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(OVDocumentWindow(id)));
        EXPECT_TRUE(SpinUntil([&] { return surface && gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface); }))
            << "the window is on no monitor";
        for (const std::string& label : path) {
            GtkWidget* row = nullptr;
            EXPECT_TRUE(SpinUntil([&] { return (row = GtkTestLabelShowing(bar, label)) && gtk_widget_is_sensitive(row); }))
                << label << " of " << action;
            if (!row)
                return false;
            GtkTestSettle();
            if (GtkWidget* scroller = gtk_widget_get_ancestor(row, GTK_TYPE_SCROLLED_WINDOW))
                m_menuLog += label + " opened at scroll " +
                             std::to_string(int(gtk_adjustment_get_value(
                                 gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller))))) +
                             "; ";
            // A menu taller than the screen shows its first rows: the wheel over it brings
            // a row past its end into view, as a user reaches it.
            if (!InView(row) && (!GtkTestScrollIntoView(row) || !InView(row))) {
                ADD_FAILURE() << label << " is past the end of its menu and the wheel does not bring it into view";
                return false;
            }
            if (!GtkTestClickMiddle(row)) {
                ADD_FAILURE() << label;
                return false;
            }
        }
        return true;
    }
    /// Whether the whole row is inside the surface (window or menu) that shows it: a row past
    /// the end of a menu taller than the screen cannot be clicked.
    static bool InView(GtkWidget* row) { return GtkTestInView(row); }
    /// The menu bar's road of two items, clicked for real in two documents: CSV > Convert to
    /// Fixed Width in the first's menu, then CSV > Separators > Add Separators Automatically
    /// in the second's (whose CSV menu opens at its top, whatever its scroll when it last
    /// closed).
    void ConvertToFixedWidthThenAutoAddSeparatorsByTheMenuBar()
    {
        const auto enabled = [this](const char* action) {
            OVUpdateCommandStates();
            return g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action);
        };
        OVUserDefaults::Standard().Remove("OVCsvConverterFlags");
        const uint64_t id = Open("fixed.csv", "ab,c\n1,234\n");
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(enabled("convertToFixedWidth"));
        std::vector<std::string> path;
        ASSERT_TRUE(ClickMenuPath(id, "convertToFixedWidth", std::nullopt, path));
        ASSERT_TRUE(SpinUntil([&] {
            return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
                   OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0;
        })) << m_beeps << " beeps";
        EXPECT_EQ(Text(id).find(','), std::string::npos) << Text(id);
        EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->m_anSepPos.empty()) << "the column ends kept";
        EXPECT_FALSE(enabled("convertToFixedWidth")) << "fixed width already";
        EXPECT_EQ(m_beeps, 0);

        // A plain document in columns of spaces gets its column ends from the menu item.
        const uint64_t plain = Open("plain.txt", "ab  c\n1   234\n", false);
        ASSERT_NE(plain, 0u);
        CBasicDoc& doc = *OVDocumentOf(plain)->CoreDocument();
        ASSERT_EQ(doc.m_nCsvMode, 0);
        ASSERT_TRUE(doc.m_anSepPos.empty());
        path.clear();
        ASSERT_TRUE(ClickMenuPath(plain, "autoAddSeparators", std::nullopt, path));
        ASSERT_GE(path.size(), 3u) << "the item stands in a submenu";
        EXPECT_TRUE(SpinUntil([&] { return !doc.m_anSepPos.empty(); })) << path[1] << " > " << path.back() << ": " << m_menuLog;
        EXPECT_EQ(doc.m_anSepPos, kSpacedColumnEnds);
        EXPECT_EQ(Text(plain), "ab  c\n1   234\n") << "the text stays";
        EXPECT_EQ(m_beeps, 0);
    }
    /// The column ends Add Separators Automatically gives "ab  c" over "1   234".
    static inline const std::vector<int32_t> kSpacedColumnEnds{4, 7};
    /// ClickMenuPath, then the sheet once mapped.
    std::shared_ptr<OVCsvSheet> Choose(uint64_t id, const char* action, std::optional<int64_t> tag = std::nullopt)
    {
        std::vector<std::string> path;
        if (!ClickMenuPath(id, action, tag, path))
            return nullptr;
        std::shared_ptr<OVCsvSheet> sheet;
        std::string shown;
        for (const std::string& label : path)
            shown += " > " + label;
        EXPECT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }))
            << "no dialog after" << shown << " (" << m_beeps << " beeps)";
        GtkTestSettle();
        return sheet;
    }
    static std::string Xid(GtkWidget* widget)
    {
        GtkNative* native = gtk_widget_get_native(widget);
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
    }
    /// A real click in the middle of a widget (at dx from its left edge when given) once it is
    /// shown with a width, handled by the time it returns (GtkTestClickAt).
    static bool Click(GtkWidget* widget, double dx = -1)
    {
        if (!widget)
            return false;
        SpinUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; });
        GtkTestSettle();
        return GtkTestClickAt(widget, dx >= 0 ? dx : gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
    }
    /// Drags with the pointer (xdotool, the main loop running meanwhile, as a drag needs it)
    /// from (fx, fy) of from to (tx, ty) of to, both shown in one window: the button pressed,
    /// the pointer moved there in eight steps, the button released; whether xdotool ran to
    /// its end and succeeded.
    static bool Drag(GtkWidget* from, double fx, double fy, GtkWidget* to, double tx, double ty)
    {
        int ax = 0, ay = 0, bx = 0, by = 0;
        // The points are read once both stay where they are (a sheet just shown still moves).
        if (!from || !to || !GtkTestWaitUntilStill(from) || !GtkTestWaitUntilStill(to) ||
            !GtkTestWindowPoint(from, fx, fy, ax, ay) || !GtkTestWindowPoint(to, tx, ty, bx, by))
            return false;
        const std::string xid = Xid(from);
        std::vector<std::string> script = {"xdotool", "mousemove", "--window", xid, std::to_string(ax), std::to_string(ay),
                                           "mousedown", "1"};
        for (int step = 1; step <= 8; ++step)
            for (const std::string& word : {std::string("sleep"), std::string("0.1"), std::string("mousemove"),
                                            std::string("--window"), xid, std::to_string(ax + (bx - ax) * step / 8),
                                            std::to_string(ay + (by - ay) * step / 8)})
                script.push_back(word);
        for (const char* word : {"sleep", "0.3", "mouseup", "1"})
            script.push_back(word);
        return GtkTestRunLive(std::move(script));
    }
    static bool Keys(GtkWidget* widget, std::vector<std::string> keys)
    {
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID"};
        args.insert(args.end(), keys.begin(), keys.end());
        const bool ok = GtkTestXDo(Xid(widget), args);
        GtkTestSettle();
        return ok;
    }
    /// Tab pressed in the sheet until its control id has the focus, as a user moves the
    /// focus on (at most 40 times); whether it came there.
    static bool TabTo(OVCsvSheet& sheet, const char* id)
    {
        GtkWidget* control = sheet.Control(id);
        const auto focused = [&] {
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(sheet.Window()));
            return focus && (focus == control || gtk_widget_is_ancestor(focus, control));
        };
        for (int i = 0; control && i < 40 && !focused(); ++i)
            if (!Keys(GTK_WIDGET(sheet.Window()), {"Tab"}))
                return false;
        return control && focused();
    }
    static GtkWidget* RowLabel(OVCsvSheet& sheet, const char* list, int64_t row)
    {
        GtkWidget* cell = nullptr;
        SpinUntil([&] { return (cell = sheet.ListOf(list)->LabelOfCell({row, 0})) && gtk_widget_get_mapped(cell); });
        return cell;
    }
    static GtkWidget* RowCheck(OVCsvSheet& sheet, const char* list, int64_t row)
    {
        GtkWidget* check = nullptr;
        SpinUntil([&] { return (check = sheet.ListOf(list)->CheckOfRow(row)) && gtk_widget_get_mapped(check); });
        return check;
    }
    /// The selected columns of the document's pane as "first..last", "none" for none.
    static std::string Columns(uint64_t id)
    {
        int32_t first = -1, last = -1;
        if (!View(id).GetSelectedColumns(first, last, nullptr))
            return "none";
        return std::to_string(first) + ".." + std::to_string(last);
    }
    /// Ctrl+Z in the document's pane: the text before the edit comes back, and with it the
    /// selected columns when given.
    void UndoOnce(uint64_t id, const std::string& before, const std::string& columns = {})
    {
        OvEditorView* pane = OVDocumentPanes(id).front();
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
        ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+z"}));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == before; })) << Text(id);
        if (!columns.empty()) {
            EXPECT_EQ(Columns(id), columns) << "the selected columns of before the edit";
        }
    }
    /// Picks item index of a pop-up of the sheet as a user does: a click on the pop-up, then
    /// one on the item's row in the list it opens.
    static void Pick(OVCsvSheet& sheet, const char* id, guint index)
    {
        GtkWidget* popUp = sheet.Control(id);
        ASSERT_TRUE(OV_IS_DIALOG_POP_UP(popUp)) << id;
        GtkDropDown* dropDown = DropDownOf(OV_DIALOG_POP_UP(popUp));
        const std::vector<std::string> items = sheet.CsvModel()->PopUpItems(id);
        ASSERT_LT(index, items.size()) << id;
        ASSERT_TRUE(Click(GTK_WIDGET(dropDown))) << id;
        GtkWidget* list = nullptr;
        GtkWidget* row = nullptr;
        ASSERT_TRUE(SpinUntil([&] {
            list = GtkTestOpenPopover(GTK_WIDGET(dropDown));
            return list && (row = GtkTestLabelShowing(list, items[index]));
        })) << id << " " << items[index];
        GtkTestSettle();
        ASSERT_TRUE(GtkTestClickMiddle(row)) << id;
        ASSERT_TRUE(SpinUntil([&] {
            return gtk_drop_down_get_selected(dropDown) == index && !GtkTestOpenPopover(GTK_WIDGET(dropDown));
        })) << id << " " << items[index];
    }
    /// The texts of the open alert's labels, then its OK.
    static std::vector<std::string> AnswerAlert()
    {
        GtkWidget* alert = nullptr;
        if (!SpinUntil([&] { return (alert = OVOpenAlert()) && gtk_widget_get_mapped(alert); }))
            return {};
        return AnswerMessage(alert);
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
    int m_beeps = 0;
    /// Each menu row clicked and the scroll of its menu then.
    std::string m_menuLog;
};

/// The progress window as a user's Stop makes it (the Stop is simulated, not clicked): while
/// stopping, every pass begun is stopped at once and every report answered "stop"; it counts
/// the passes begun and those of them ended, the stages and the reports (those made after a next stage
/// apart).
class CStoppingProgressWindow final : public ov::test::CQuietProgressWindow {
public:
    void Begin(CDocProgress* progress, const char16_t*, bool, bool, bool) override
    {
        if (stopping)
            progress->m_bCancel = true;
        ++begins;
        staged = false;
        open.insert(progress);
    }
    /// Counts the ends of passes begun (an object destroyed unbegun ends nothing).
    void End(CDocProgress* progress) override
    {
        if (const auto it = open.find(progress); it != open.end()) {
            open.erase(it);
            ++ends;
        }
    }
    bool Step(CDocProgress*) override { return !stopping; }
    void NextStage(CDocProgress*, int64_t) override
    {
        ++nextStages;
        staged = true;
    }
    bool CheckCancel(CDocProgress*) override { return !stopping; }
    bool SetPos(CDocProgress*, int64_t, uint32_t, bool) override
    {
        ++setPos;
        if (staged)
            ++setPosStaged;
        return !stopping;
    }

    bool stopping = true;
    bool staged = false;
    int begins = 0;
    int ends = 0;
    int nextStages = 0;
    int setPos = 0;
    int setPosStaged = 0;
    std::multiset<CDocProgress*> open;
};

}  // namespace ov::gtk::csvtest

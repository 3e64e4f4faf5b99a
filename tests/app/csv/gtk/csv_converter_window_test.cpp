// The separated-values converter bar in real windows under Xvfb, driven with xdotool: CSV >
// CSV Converter docks the bar at the right of the panes with the item checked; its first
// refresh selects "OVCsvNewMode" clamped to the rows, later ones keep the row clicked;
// Convert turns the document into the clicked mode as one undo step; with Entire group over
// three tabs whose second is read-only the first is converted, the bar beeps and the third is
// left; the separator question's No skips a document, Cancel ends the run and Yes adds
// separators; widths that are not valid are told in words and nothing is converted; a cell
// with text after its closing quote keeps what it reads through two conversions, whose undo
// gives back the caret and selection of before; a conversion that rewrites no line is undone
// to the old mode; the quote buttons keep what an escape mode's cells read; widths typed with
// every character single width keep an emoji whole, and Ctrl+Z gives the fixed-width text back;
// with that box ticked Add Separators Automatically and the separator question's Yes find
// columns in units; over a file changed on disk the button, the question's Yes, Convert and
// CSV > Convert to Fixed Width tell it in words and change nothing.

#include "app/commands/gtk/command_actions.h"
#include "app/csv/gtk/csv_converter_bar.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/document/forwarding_progress_window.h"
#include "tests/support/text/said_in_words.h"
#include "tests/view/alloc_failure.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

class CsvConverterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "CsvConverter", &serial));
        m_folder = GtkTestCaseFolder("converter", serial);
        OVSetBeepSound([this] { ++m_beeps; });
    }
    void TearDown() override
    {
        OVSetBeepSound([] { OVErrorBell(nullptr); });
        if (OVCsvConverter::IsShown())
            OVCsvConverter::Toggle();
        OVUserDefaults::Standard().Remove("OVCsvNewMode");
        OVUserDefaults::Standard().Remove("OVOpenIn");
        OVRemoveOption("CsvConverterPos");
        if (!m_app)
            return;
        if (GtkWidget* alert = OVOpenAlert())
            gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_CANCEL);
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        GtkTestQuitAndEnd(m_app);
        // Modes a case added go once no document uses them.
        if (m_modes && *m_modes < g_SVArray.size())
            g_SVArray.erase(g_SVArray.begin() + ptrdiff_t(*m_modes), g_SVArray.end());
    }
    uint64_t Open(const std::string& name, const std::string& bytes)
    {
        return GtkTestOpenInFront(m_app, m_folder / name, bytes);
    }
    bool Enabled(const char* action)
    {
        OVUpdateCommandStates();
        return g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action);
    }
    bool Toggled(const char* action)
    {
        OVUpdateCommandStates();
        GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(m_app), action);
        const bool on = state && g_variant_get_boolean(state);
        if (state)
            g_variant_unref(state);
        return on;
    }
    /// CSV > CSV Converter, as its menu item runs it; the bar of the document once docked.
    std::shared_ptr<OVCsvConverterBar> ShowBar(uint64_t id)
    {
        EXPECT_TRUE(Enabled("csvConverter"));
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "csvConverter", nullptr);
        std::shared_ptr<OVCsvConverterBar> bar;
        SpinUntil([&] { return (bar = OVCsvConverter::BarOf(id)) && gtk_widget_get_mapped(bar->Widget()); });
        return bar;
    }
    /// Keys typed by the X server into pane `pane` of the document's window, its text view
    /// focused first.
    static bool PressKeys(uint64_t id, const char* keys, size_t pane)
    {
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[pane])));
        GtkNative* native = GTK_NATIVE(OVDocumentWindow(id));
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
        return GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", keys});
    }
    /// The document's text once no work runs on it (a conversion owns the lines until it ends).
    static std::string Text(uint64_t id)
    {
        SpinUntil([&] { return !OVDocumentOf(id)->Reading(); });
        return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText());
    }
    /// A real click in the middle of a widget once its bar is laid out, handled by the time it
    /// returns (GtkTestClickMiddle).
    static bool ClickWidget(GtkWidget* widget)
    {
        if (!widget)
            return false;
        GtkNative* native = gtk_widget_get_native(widget);
        // A bar just docked is laid out at the next frames.
        SpinUntil([&] { return gtk_widget_get_width(widget) > 0 && gtk_widget_get_width(GTK_WIDGET(native)) > 0; });
        GtkTestSettle();
        return GtkTestClickMiddle(widget);
    }
    /// The text of the bar's list row, once the list shows it.
    static GtkWidget* RowWidget(OVCsvConverterBar& bar, int64_t row)
    {
        GtkWidget* cell = nullptr;
        SpinUntil([&] { return bar.List() && (cell = bar.List()->LabelOfCell({row, 0})) && gtk_widget_get_mapped(cell); });
        return cell;
    }
    /// Answers the next alert with code once it shows (the bar waits in a nested loop);
    /// message gets its text.
    void AnswerNextAlert(int code, std::string* message = nullptr)
    {
        struct CAnswer {
            int code;
            std::string* message;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            +[](gpointer data) -> gboolean {
                auto* answer = static_cast<CAnswer*>(data);
                GtkWidget* alert = OVOpenAlert();
                if (!alert || !gtk_widget_get_mapped(alert))
                    return G_SOURCE_CONTINUE;
                if (answer->message) {
                    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(alert));
                    for (GtkWidget* child = gtk_widget_get_first_child(area); child;
                         child = gtk_widget_get_next_sibling(child))
                        if (GTK_IS_LABEL(child)) {
                            *answer->message = gtk_label_get_text(GTK_LABEL(child));
                            break;
                        }
                }
                gtk_dialog_response(GTK_DIALOG(alert), answer->code);
                return G_SOURCE_REMOVE;
            },
            new CAnswer{code, message}, [](gpointer data) { delete static_cast<CAnswer*>(data); });
    }

    /// Answers the alerts that show one after another with codes in turn (each a new one);
    /// messages gets their texts. Done once every code was given.
    struct CAnswers {
        std::vector<int> codes;
        std::vector<std::string> messages;
        GtkWidget* last = nullptr;  // held so that a new alert is never taken for it
        ~CAnswers()
        {
            if (last)
                g_object_unref(last);
        }
    };
    /// The timer's id: a case that may meet no alert removes it.
    static guint AnswerAlerts(const std::shared_ptr<CAnswers>& answers)
    {
        auto* hold = new std::shared_ptr<CAnswers>(answers);
        return g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            +[](gpointer data) -> gboolean {
                CAnswers& a = **static_cast<std::shared_ptr<CAnswers>*>(data);
                GtkWidget* alert = OVOpenAlert();
                if (!alert || alert == a.last || !gtk_widget_get_mapped(alert))
                    return G_SOURCE_CONTINUE;
                std::string text;
                GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(alert));
                for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child))
                    if (GTK_IS_LABEL(child)) {
                        text = gtk_label_get_text(GTK_LABEL(child));
                        break;
                    }
                a.messages.push_back(text);
                if (a.last)
                    g_object_unref(a.last);
                a.last = GTK_WIDGET(g_object_ref(alert));
                gtk_dialog_response(GTK_DIALOG(alert), a.codes[a.messages.size() - 1]);
                return a.messages.size() < a.codes.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            },
            hold, [](gpointer data) { delete static_cast<std::shared_ptr<CAnswers>*>(data); });
    }
    /// While it lives the bar's "every character single width" box of the document is
    /// ticked as the case asks; however the case ends it is unticked and the flags it saved
    /// as the user's default go.
    struct CSingleWidth {
        uint64_t id;
        ~CSingleWidth()
        {
            if (const std::shared_ptr<OVCsvConverterBar> bar = OVCsvConverter::BarOf(id))
                if (GtkWidget* box = bar->Control("IDC_ALL_SINGLE_WIDTH"); box && GTK_IS_CHECK_BUTTON(box))
                    gtk_check_button_set_active(GTK_CHECK_BUTTON(box), FALSE);
            OVUserDefaults::Standard().Remove("OVCsvConverterFlags");
        }
        static void Tick(OVCsvConverterBar& bar, bool on)
        {
            GtkWidget* box = bar.Control("IDC_ALL_SINGLE_WIDTH");
            if (box && GTK_IS_CHECK_BUTTON(box))
                gtk_check_button_set_active(GTK_CHECK_BUTTON(box), on);
        }
    };

    /// The button's click as the bar hears it (the bar's lower buttons may lie out of view),
    /// handled by the time it returns.
    static bool Press(GtkWidget* button)
    {
        if (!GTK_IS_BUTTON(button))
            return false;
        g_signal_emit_by_name(button, "clicked");
        return true;
    }

    /// Clicks a bar button and waits until its click ran (a handler connected after the
    /// bar's runs after it).
    static bool ClickAndWait(GtkWidget* button)
    {
        if (!GTK_IS_BUTTON(button))
            return false;
        int clicks = 0;
        const gulong handler = g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](int* n) { ++*n; }), &clicks);
        const bool ok = ClickWidget(button) && SpinUntil([&] { return clicks > 0; });
        g_signal_handler_disconnect(button, handler);
        return ok;
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
    int m_beeps = 0;
    /// The mode count before a case added modes.
    std::optional<size_t> m_modes;
};

TEST_F(CsvConverterWindowTest, TheBarConvertsToTheClickedModeInOneUndoStep)
{
    OVUserDefaults::Standard().SetInt("OVCsvNewMode", 99);
    const std::string bytes = "a,b\n1,2\n3,4\n";
    const uint64_t id = Open("convert.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(Toggled("csvConverter")) << "the item carries the check";
    EXPECT_EQ(gtk_widget_get_parent(bar->Widget()), GTK_WIDGET(OVDocumentDockSlot(id, 2))) << "docked at the right";
    EXPECT_EQ(bar->SelectedMode(), int64_t(g_SVArray.size())) << "OVCsvNewMode clamped to the last row";

    // The tab-separated row, clicked.
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 2)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 2; })) << bar->SelectedMode();
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVCsvNewMode"), 2);
    bar->Refresh();
    EXPECT_EQ(bar->SelectedMode(), 2) << "a later refresh keeps the row";

    // The caret stands in the last record before the conversion, in its second cell (cell
    // selection mode is on after the open, so the active cell moves with it, as a click does).
    OvEditorView* pane = OVDocumentPanes(id).front();
    {
        CViewData& before = OVPaneOf(pane)->view->m_ViewData;
        before.m_ptLogicalCaret = CPointU{2, 2};
        before.m_ptCell = before.m_ptCellAnchor = CPointU{1, 2};
        OVPaneOf(pane)->CaretMoved(false);
    }
    // In the window of the default size, below the toolbar area, Convert and the quote buttons
    // show whole, outside the bar's scrolled part.
    GtkWidget* frame = GTK_WIDGET(OVDocumentWindow(id));
    EXPECT_LE(gtk_widget_get_height(frame), 640);
    for (const char* action : {"IDC_CONVERT", "ID_REMOVE_UNNECESSARY_QUOTES", "ID_ADD_QUOTES", "ID_REMOVE_EMBEDDED_NL"}) {
        SCOPED_TRACE(action);
        GtkWidget* button = bar->Control(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(gtk_widget_get_mapped(button));
        EXPECT_FALSE(gtk_widget_is_ancestor(button, bar->Scroller()));
        graphene_rect_t box;
        ASSERT_TRUE(gtk_widget_compute_bounds(button, frame, &box));
        EXPECT_GE(box.origin.y, 0.f);
        EXPECT_LE(box.origin.y + box.size.height, float(gtk_widget_get_height(frame)));
    }
    ASSERT_TRUE(gtk_widget_get_sensitive(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    // The conversion runs on the document's work queue; its end gives the panes back, each
    // with the caret it had.
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
               OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 2;
    }));
    EXPECT_EQ(Text(id), "a\tb\n1\t2\n3\t4\n");
    EXPECT_FALSE(gtk_widget_get_sensitive(bar->Control("IDC_CONVERT"))) << "already in that mode";
    EXPECT_EQ(m_beeps, 0);
    pane = OVDocumentPanes(id).front();
    CViewData& caret = OVPaneOf(pane)->view->m_ViewData;
    EXPECT_EQ(int64_t(caret.m_ptLogicalCaret.y), 2) << "the caret's line kept";
    EXPECT_EQ(int64_t(caret.m_ptLogicalCaret.x), 2) << "the caret's column kept";

    // One undo step gives the file's text, its mode and the caret's line back; redo
    // converts again.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    GtkWindow* window = OVDocumentWindow(id);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1) << "the comma mode is back";
    EXPECT_EQ(int64_t(caret.m_ptLogicalCaret.y), 2);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a\tb\n1\t2\n3\t4\n"; })) << Text(id);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 2) << "redo gives the tab mode";
    EXPECT_EQ(int64_t(caret.m_ptLogicalCaret.y), 2);

    // CSV Converter again hides it.
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "csvConverter", nullptr);
    EXPECT_FALSE(Toggled("csvConverter"));
    EXPECT_FALSE(OVCsvConverter::BarOf(id));
}

// What the bar tells of a conversion's failure: one that kept the lines it changed beeps
// and says so in an alert, in the words of kept changes (not undoable, or kept as one undo
// step); a refusal that changed nothing beeps alone; a Stop is silent.
TEST_F(CsvConverterWindowTest, AConversionFailingPartWayKeepingLinesIsToldInAnAlert)
{
    struct CCase {
        const char* name;
        uint32_t status;
        bool alert;
        int beeps;
    };
    const CCase cases[] = {
        {"kept, not undoable", 0xA00000ADu, true, 1},
        {"kept as one undo step", 0xA00000A7u, true, 1},
        {"refused before any change", 0x80004005u, false, 1},
        {"stopped", 0x80004004u, false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int beepsBefore = m_beeps;
        std::string message;
        if (c.alert)
            AnswerNextAlert(1, &message);
        OVCsvConverter::TellFailure(ov::HRESULT(c.status));
        if (c.alert) {
            ASSERT_TRUE(SpinUntil([&] { return !message.empty(); }));
            EXPECT_EQ(message, OVErrorCodeText(int32_t(c.status)));
            EXPECT_FALSE(HoldsBareCode(message)) << message;
        } else {
            EXPECT_EQ(OVOpenAlert(), nullptr) << "no message box";
        }
        EXPECT_EQ(m_beeps - beepsBefore, c.beeps);
    }
}

// A cell with text after its closing quote reads as its raw text. Converted by the bar's
// clicks into the mode whose quote is another character, it keeps its quote characters
// (the cell reads as before); converted back, the comma mode quotes it so that it reads the
// same again; Ctrl+Z gives the first conversion's text and mode back, and the caret and the
// selection the second conversion was made with.
TEST_F(CsvConverterWindowTest, ACellWithTextAfterItsClosingQuoteKeepsItsTextThroughTheBar)
{
    const std::string bytes = "a,b\n\"q\"r\",1\n3,4\n";
    const uint64_t id = Open("quotes.csv", bytes);
    ASSERT_NE(id, 0u);
    // Detection leaves a file with such a cell plain: the comma mode is chosen, as the
    // mode menu does.
    if (OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0) {
        ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
    }
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1; }));
    int64_t other = 0;  // the mode whose quote is not U+0022 and that has no quoting
    for (size_t i = 0; i < g_SVArray.size() && !other; ++i)
        if (g_SVArray[i].m_chQ != u'"' && !g_SVArray[i].m_bAllowDelimiter && !g_SVArray[i].m_bEscape)
            other = int64_t(i) + 1;
    ASSERT_NE(other, 0) << "a built-in mode with another quote character";
    const std::string sep = U16ToUtf8(std::u16string(g_SVArray[size_t(other - 1)].m_szDelimiter));
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, other)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == other; })) << bar->SelectedMode();
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
               OVDocumentOf(id)->CoreDocument()->m_nCsvMode == other;
    }));
    const std::string converted = "a" + sep + "b\n\"q\"r\"" + sep + "1\n3" + sep + "4\n";
    EXPECT_EQ(Text(id), converted) << "the quote characters stay what they were";

    // A selection over the last line's first cell and its separator, the caret at its end:
    // the conversion keeps the cells' text whatever the view holds, and its undo step the
    // caret and selection.
    {
        OvEditorView* before = OVDocumentPanes(id).front();
        OVCoreViewOf(before)->SetCellMode(false);
        OVSetCaretLogical(before, 0, 2, false);
        OVSetCaretLogical(before, 2, 2, true);
    }
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 1)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 1; })) << bar->SelectedMode();
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
               OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1;
    }));
    EXPECT_EQ(Text(id), "a,b\n\"\"\"q\"\"r\"\"\",1\n3,4\n") << "quoted so that it reads as the raw text";

    OvEditorView* pane = OVDocumentPanes(id).front();
    OVSetCaretLogical(pane, 1, 0, false);  // moved after the conversion: undo puts it back
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    GtkWindow* window = OVDocumentWindow(id);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == converted; })) << Text(id);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, other);
    {
        const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
        EXPECT_EQ(int64_t(d.m_ptLogicalCaret.y), 2) << "the caret before the conversion";
        EXPECT_EQ(int64_t(d.m_ptLogicalCaret.x), 2);
        EXPECT_TRUE(d.m_bSel) << "the selection before the conversion";
        EXPECT_EQ(int64_t(d.m_ptSelStart.y), 2);
        EXPECT_EQ(int64_t(d.m_ptSelStart.x), 0);
        EXPECT_EQ(int64_t(d.m_ptSelEnd.y), 2);
        EXPECT_EQ(int64_t(d.m_ptSelEnd.x), 2);
    }
    // Moved again, then Ctrl+Y converts again and gives back the state the conversion left
    // (the caret and selection it was made with).
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b\n\"\"\"q\"\"r\"\"\",1\n3,4\n"; })) << Text(id);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1);
    {
        const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
        EXPECT_EQ(int64_t(d.m_ptLogicalCaret.y), 2) << "the caret after the conversion";
        EXPECT_EQ(int64_t(d.m_ptLogicalCaret.x), 2);
        EXPECT_TRUE(d.m_bSel);
        EXPECT_EQ(int64_t(d.m_ptSelStart.x), 0);
        EXPECT_EQ(int64_t(d.m_ptSelEnd.x), 2);
    }
    EXPECT_EQ(m_beeps, 0);
}

/// The progress window a slow conversion meets: the first progress begun on a worker waits
/// there until it is stopped (the user's Stop in the window's reading row), everything else
/// goes to the application's progress window.
class CSlowProgressWindow final : public ov::test::CForwardingProgressWindow {
public:
    CSlowProgressWindow() : m_main(std::this_thread::get_id()) {}

    void Begin(CDocProgress* p, const char16_t* text, bool a, bool b, bool c) override
    {
        Previous().Begin(p, text, a, b, c);
        if (std::this_thread::get_id() == m_main || m_held.exchange(true))
            return;
        waiting = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
        while (!p->m_bCancel.load() && !release.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waiting = false;
    }

    std::atomic<bool> waiting{false};
    std::atomic<bool> release{false};  // lets the held progress go on

private:
    std::thread::id m_main;
    std::atomic<bool> m_held{false};
};

// The conversion runs as a job on the document's work queue: the panes go, the window's
// reading row shows it with Stop, and typing reaches no pane. Stop (a real click) ends it with
// the old text, its mode and no beep; the panes come back with the caret they had.
TEST_F(CsvConverterWindowTest, StopInTheReadingRowEndsAConversionWithTheOldTextAndNoBeep)
{
    OVUserDefaults::Standard().SetInt("OVCsvNewMode", 2);
    const std::string bytes = "a,b\n1,2\n3,4\n";
    const uint64_t id = Open("stop.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 2; })) << bar->SelectedMode();
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVCoreViewOf(pane)->SetCellMode(false);
    OVSetCaretLogical(pane, 1, 2, false);

    CSlowProgressWindow slow;
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    GtkProgressBar* progress = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return slow.waiting.load() && (progress = OVReadingProgress(id)); }));
    EXPECT_TRUE(OVDocumentPanes(id).empty()) << "no pane reads the lines the job rewrites";
    EXPECT_TRUE(OVDocumentOf(id)->Reading()) << "the document is busy";
    EXPECT_FALSE(Enabled("convertToFixedWidth")) << "commands are refused meanwhile";
    GtkWidget* stop = gtk_widget_get_next_sibling(GTK_WIDGET(progress));
    ASSERT_TRUE(stop && GTK_IS_BUTTON(stop));
    ASSERT_TRUE(ClickWidget(stop));
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    EXPECT_EQ(Text(id), bytes) << "the old text";
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1) << "the old mode";
    EXPECT_FALSE(OVReadingProgress(id)) << "the reading row goes";
    GtkTestSettle();
    EXPECT_EQ(m_beeps, 0) << "a Stop is no failure";
    const CViewData& caret = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
    EXPECT_EQ(int64_t(caret.m_ptLogicalCaret.y), 2);
    EXPECT_EQ(int64_t(caret.m_ptLogicalCaret.x), 1);
}

// Opening a CSV file runs its column step (detection and layout) as one job on the
// document's work queue: until it ends no pane is over the text, the reading row shows the
// job with Stop and the document is busy; then the file shows in its mode, in columns,
// unedited, and a save writes the file's bytes. Stop (a real click) while the job runs opens
// the file as plain text with every line as read, unedited.
TEST_F(CsvConverterWindowTest, TheOpensColumnStepIsAJobWithStop)
{
    const std::string bytes = "a,b\n\"x\ny\",2\n3,4\n5,6\n";
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "to its end");
        const std::filesystem::path path = m_folder / (stop ? "stopped.csv" : "opened.csv");
        std::ofstream(path, std::ios::binary) << bytes;
        std::optional<CSlowProgressWindow> slow;
        slow.emplace();
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        ASSERT_NE(id, 0u) << error;
        GtkProgressBar* progress = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return slow->waiting.load() && (progress = OVReadingProgress(id)); }));
        EXPECT_TRUE(OVDocumentPanes(id).empty()) << "no pane over the lines the job lays out";
        EXPECT_TRUE(OVDocumentOf(id)->Reading()) << "the document is busy";
        EXPECT_FALSE(Enabled("saveDocument")) << "commands are refused meanwhile";
        if (stop) {
            GtkWidget* button = gtk_widget_get_next_sibling(GTK_WIDGET(progress));
            ASSERT_TRUE(button && GTK_IS_BUTTON(button));
            ASSERT_TRUE(ClickWidget(button));
        } else {
            slow->release = true;  // the job goes on
        }
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
        ASSERT_TRUE(SpinUntil([&] { return !slow->waiting.load(); }));
        slow.reset();
        CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
        EXPECT_EQ(core.m_nCsvMode, stop ? 0 : 1);
        EXPECT_EQ(core.GetLogicalLines(), stop ? 6 : 5) << "the quoted break joins its record in the mode";
        EXPECT_EQ(core.m_anSepPos.empty(), stop);
        EXPECT_EQ(core.m_bCsvCellMode != 0, !stop) << "AutoCsvCell";
        EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
        EXPECT_FALSE(OVReadingProgress(id)) << "the reading row goes";
        EXPECT_EQ(m_beeps, 0);
        // A save writes the file's bytes.
        std::filesystem::remove(path);
        std::optional<bool> saved;
        OVSaveDocument(id, [&saved](bool ok, const std::string&) { saved = ok; });
        ASSERT_TRUE(SpinUntil([&] { return saved.has_value(); }));
        EXPECT_TRUE(*saved);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
        OVCloseDocument(id);
    }
}


TEST_F(CsvConverterWindowTest, EntireGroupStopsAtAReadOnlyTabWithABeep)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // the files open as tabs of one window
    const uint64_t first = Open("g1.csv", "a,b\n1,2\n3,4\n");
    const uint64_t second = Open("g2.csv", "c,d\n5,6\n7,8\n");
    const uint64_t third = Open("g3.csv", "e,f\n9,0\n1,2\n");
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(OVDocumentWindow(first), OVDocumentWindow(third));
    OVDocumentOf(second)->CoreDocument()->m_bReadOnly = 1;
    OVSelectDocument(first);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(first);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_ENTIRE_GROUP")));
    ASSERT_TRUE(SpinUntil([&] { return bar->Targets().size() == 3u; }));
    EXPECT_EQ(bar->Targets(), (std::vector<uint64_t>{first, second, third}));
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 2)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 2; }));
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] { return m_beeps > 0; }));
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(Text(first), "a\tb\n1\t2\n3\t4\n") << "converted before the refusal";
    EXPECT_EQ(Text(second), "c,d\n5,6\n7,8\n");
    EXPECT_EQ(Text(third), "e,f\n9,0\n1,2\n") << "the run ended at the refusal";
    OVDocumentOf(second)->CoreDocument()->m_bReadOnly = 0;
}

// A page behind the current one holds its content out of the window: closing its document
// still lets go of its bar (the bar, its handler on every text change and its timer), as
// closing the page shown does.
// "CsvConverterPos" 0-3 docks the bar left of the first pane, above it, right of it or below
// it: beside it as high as the pane, or over or under it as wide as the page; the pane's text
// stays shown and takes typed keys.
TEST_F(CsvConverterWindowTest, TheBarDocksOnTheSideItsOptionNamesAndTheTextStillTakesKeys)
{
    const uint64_t id = Open("sides.csv", "a,b\n1,2\n");
    ASSERT_NE(id, 0u);
    struct CSide {
        int pos;
        const char* name;
    };
    for (const CSide side : {CSide{0, "left"}, CSide{1, "above"}, CSide{2, "right"}, CSide{3, "below"}}) {
        SCOPED_TRACE(side.name);
        OVSetOptionInt("CsvConverterPos", side.pos);
        std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
        ASSERT_TRUE(bar);
        GtkWidget* dock = GTK_WIDGET(OVDocumentDockSlot(id, side.pos));
        EXPECT_EQ(gtk_widget_get_parent(bar->Widget()), dock);
        OvEditorView* pane = OVDocumentPanes(id).front();
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(pane));
        GtkWidget* content = OVDocumentContent(id);
        graphene_rect_t b{}, p{}, c{};
        ASSERT_TRUE(SpinUntil([&] {
            return gtk_widget_get_mapped(text) && gtk_widget_get_height(text) > 20 &&
                   gtk_widget_compute_bounds(dock, content, &b) && b.size.width > 0 && b.size.height > 0 &&
                   gtk_widget_compute_bounds(GTK_WIDGET(pane), content, &p) &&
                   gtk_widget_compute_bounds(content, content, &c);
        }));
        const float right = b.origin.x + b.size.width, bottom = b.origin.y + b.size.height;
        const float paneRight = p.origin.x + p.size.width, paneBottom = p.origin.y + p.size.height;
        switch (side.pos) {
        case 0:
        case 2:
            EXPECT_LE(side.pos == 0 ? right : paneRight, side.pos == 0 ? p.origin.x : b.origin.x);
            EXPECT_NEAR(b.origin.y, p.origin.y, 1);
            EXPECT_NEAR(b.size.height, p.size.height, 1);
            break;
        default:
            EXPECT_LE(side.pos == 1 ? bottom : paneBottom, side.pos == 1 ? p.origin.y : b.origin.y);
            EXPECT_NEAR(b.origin.x, c.origin.x, 1);
            EXPECT_NEAR(b.size.width, c.size.width, 1);
            break;
        }
        // Real keys into the text at its start.
        ASSERT_TRUE(ClickWidget(text));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text); }));
        GtkNative* native = gtk_widget_get_native(text);
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
        const std::string typed = std::string("q") + char('0' + side.pos);
        ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "ctrl+Home", "type", "--window", "WID", typed}));
        EXPECT_TRUE(SpinUntil([&] { return Text(id).find(typed) != std::string::npos; })) << Text(id);
        OVCsvConverter::Toggle();
        ASSERT_TRUE(SpinUntil([&] { return !OVCsvConverter::BarOf(id); }));
    }
}

TEST_F(CsvConverterWindowTest, ClosingADocumentBehindOrShownLetsGoOfItsBar)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // the files open as tabs of one window
    const uint64_t behind = Open("c1.csv", "a,b\n1,2\n");
    ASSERT_TRUE(behind);
    ASSERT_TRUE(ShowBar(behind));
    const uint64_t kept = Open("c2.csv", "c,d\n3,4\n");
    const uint64_t shown = Open("c3.csv", "e,f\n5,6\n");
    ASSERT_TRUE(kept && shown);
    ASSERT_EQ(OVDocumentWindow(behind), OVDocumentWindow(shown));
    ASSERT_TRUE(SpinUntil([&] { return OVCsvConverter::BarOf(kept) && OVCsvConverter::BarOf(shown); }));
    std::weak_ptr<OVCsvConverterBar> behindBar = OVCsvConverter::BarOf(behind);
    std::weak_ptr<OVCsvConverterBar> shownBar = OVCsvConverter::BarOf(shown);
    ASSERT_FALSE(behindBar.expired());
    EXPECT_FALSE(gtk_widget_get_mapped(behindBar.lock()->Widget())) << "the first page is behind";
    // What the page behind shows stands out of the window: its topmost widget has no parent.
    GtkWidget* behindContent = behindBar.lock()->Widget();
    while (GtkWidget* parent = gtk_widget_get_parent(behindContent))
        behindContent = parent;
    EXPECT_EQ(gtk_widget_get_root(behindContent), nullptr);
    gpointer contentAlive = behindContent;
    g_object_add_weak_pointer(G_OBJECT(behindContent), &contentAlive);

    OVCloseDocument(behind);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(behind); }));
    EXPECT_EQ(OVCsvConverter::BarOf(behind), nullptr);
    EXPECT_TRUE(behindBar.expired()) << "nothing else holds the bar of a closed document";
    EXPECT_EQ(contentAlive, nullptr) << "nothing else holds what the closed page showed";
    if (contentAlive)
        g_object_remove_weak_pointer(G_OBJECT(behindContent), &contentAlive);

    OVCloseDocument(shown);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(shown); }));
    EXPECT_EQ(OVCsvConverter::BarOf(shown), nullptr);
    EXPECT_TRUE(shownBar.expired());
    std::shared_ptr<OVCsvConverterBar> left;
    EXPECT_TRUE(SpinUntil([&] { return (left = OVCsvConverter::BarOf(kept)) && gtk_widget_get_mapped(left->Widget()); }))
        << "the page left keeps its bar";
}

TEST_F(CsvConverterWindowTest, TheSeparatorQuestionAndWidthsThatAreNotValid)
{
    // Fixed-width text without columns: the question comes first.
    const std::string fixed = "ab  cd\nef  gh\n";
    struct CCase {
        const char* name;
        int answer;  // 2 Cancel, 6 Yes, 7 No
        std::string after;
    };
    const CCase cases[] = {
        {"No skips the document", 7, fixed},
        {"Cancel ends the run", 2, fixed},
        {"Yes adds separators", 6, "ab,cd\nef,gh\n"},
    };
    int n = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open("fixed" + std::to_string(++n) + ".txt", fixed);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 0);
        std::shared_ptr<OVCsvConverterBar> bar = OVCsvConverter::IsShown() ? OVCsvConverter::BarOf(id) : ShowBar(id);
        ASSERT_TRUE(SpinUntil([&] { return (bar = OVCsvConverter::BarOf(id)) && gtk_widget_get_mapped(bar->Widget()); }));
        bar->SetSelectedMode(1);
        std::string question;
        AnswerNextAlert(c.answer, &question);
        ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
        ASSERT_TRUE(SpinUntil([&] { return !question.empty(); }));
        EXPECT_NE(question.find("separators"), std::string::npos) << question;
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == c.after; })) << Text(id);
        EXPECT_EQ(m_beeps, 0) << "a cancel ends without a beep";
        OVCloseDocument(id);
    }

    // Widths that are not valid: told in words, nothing converted.
    const uint64_t id = Open("widths.txt", fixed);
    std::shared_ptr<OVCsvConverterBar> bar;
    ASSERT_TRUE(SpinUntil([&] { return (bar = OVCsvConverter::BarOf(id)) && gtk_widget_get_mapped(bar->Widget()); }));
    bar->SetSelectedMode(1);
    GtkWidget* field = bar->Control("IDC_SEP_POS");
    ASSERT_TRUE(field && GTK_IS_EDITABLE(field));
    gtk_editable_set_text(GTK_EDITABLE(field), "4,0,3");
    std::string message;
    AnswerNextAlert(1, &message);
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] { return !message.empty(); }));
    EXPECT_EQ(message, "The column widths are not valid.");
    EXPECT_EQ(Text(id), fixed);
    EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->m_anSepPos.empty()) << "nothing applied";

    // Valid widths are applied a second after the last key and give the columns.
    gtk_editable_set_text(GTK_EDITABLE(field), "4,2");
    EXPECT_TRUE(bar->WidthsTimerPending());
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->CoreDocument()->m_anSepPos.empty(); }));
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_anSepPos, (std::vector<int32_t>{4, 6}));
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1; }));
    EXPECT_EQ(Text(id), "ab,cd\nef,gh\n");
}

// The three quote buttons run the pane's quote commands: Add Quotes quotes every cell,
// Remove Unnecessary Quotes takes them off again, each one step that Ctrl+Z undoes; with
// "Discard undo" ticked the history switch is cleared again after the command.
TEST_F(CsvConverterWindowTest, TheQuoteButtonsRunThePanesQuoteCommands)
{
    const std::string bytes = "a,b\n1,2\n3,4\n";
    const uint64_t id = Open("quotes.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    for (const char* button : {"ID_REMOVE_UNNECESSARY_QUOTES", "ID_ADD_QUOTES", "ID_REMOVE_EMBEDDED_NL"})
        EXPECT_TRUE(gtk_widget_get_sensitive(bar->Control(button))) << button;
    ASSERT_TRUE(ClickWidget(bar->Control("ID_ADD_QUOTES")));
    const std::string quoted = "\"a\",\"b\"\n\"1\",\"2\"\n\"3\",\"4\"\n";
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == quoted; })) << Text(id);
    ASSERT_TRUE(ClickWidget(bar->Control("ID_REMOVE_UNNECESSARY_QUOTES")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);

    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    GtkWindow* window = OVDocumentWindow(id);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == quoted; })) << "one step: " << Text(id);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << "one step: " << Text(id);

    // Discard undo (the box may lie below the bar's visible part: ticked as its state): the
    // switch is set for the command only.
    GtkWidget* discard = bar->Control("IDC_DISCARD_UNDO");
    ASSERT_TRUE(GTK_IS_CHECK_BUTTON(discard));
    gtk_check_button_set_active(GTK_CHECK_BUTTON(discard), TRUE);
    ASSERT_TRUE(SpinUntil([&] { return (bar->Flags() & OVCsvConverterDiscardUndo) != 0; }));
    ASSERT_TRUE(ClickWidget(bar->Control("ID_ADD_QUOTES")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == quoted; })) << Text(id);
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->GetEditState().m_bHistoryOff) << "cleared on the way out";
    EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->IsUndoEmpty()) << "the history was discarded";
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    GtkTestSettle();
    EXPECT_EQ(Text(id), quoted) << "Ctrl+Z has nothing to undo";
    gtk_check_button_set_active(GTK_CHECK_BUTTON(discard), FALSE);
    ASSERT_TRUE(SpinUntil([&] { return (bar->Flags() & OVCsvConverterDiscardUndo) == 0; }));
    EXPECT_EQ(m_beeps, 0);
}

// A conversion whose cells need no rewriting (one cell a line) switches the mode alone: its
// undo step holds the switch, so Ctrl+Z gives the old mode back and Ctrl+Y the new one.
TEST_F(CsvConverterWindowTest, AConversionThatRewritesNoLineIsUndoneToTheOldMode)
{
    const std::string bytes = "abc\ndef\nghi\n";
    const uint64_t id = Open("one.csv", bytes);
    ASSERT_NE(id, 0u);
    if (OVDocumentOf(id)->CoreDocument()->m_nCsvMode != 1) {
        ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
    }
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1; }));
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 2)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 2; })) << bar->SelectedMode();
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
               OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 2;
    }));
    EXPECT_EQ(Text(id), bytes);
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    GtkWindow* window = OVDocumentWindow(id);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1; })) << "the old mode";
    EXPECT_EQ(Text(id), bytes);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 2; })) << "the new mode";
    EXPECT_EQ(m_beeps, 0);
}

// A conversion into fixed width that finds no line to convert (a document of one empty line)
// succeeds and leaves the comma mode: cell mode, which the pane left for it, comes back.
TEST_F(CsvConverterWindowTest, AConversionIntoFixedWidthWithNoLineToConvertKeepsCellMode)
{
    const uint64_t id = Open("empty.csv", "");
    ASSERT_NE(id, 0u);
    if (OVDocumentOf(id)->CoreDocument()->m_nCsvMode != 1) {
        ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
    }
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1; }));
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(OVCoreViewOf(OVDocumentPanes(id).front())->SetCellMode(true));
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 0)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 0; })) << bar->SelectedMode();
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && core.m_bCsvCellMode != 0; }))
        << "cell mode back";
    EXPECT_EQ(core.m_nCsvMode, 1);
    EXPECT_EQ(Text(id), "");
}

// Cells selected, converted by the bar's clicks between separators (the tab row) and into
// fixed width (its first row, where the pane leaves cell mode): Ctrl+Z gives back the text,
// the comma mode, cell mode and the cells selected; Ctrl+Y the converted text again (without
// cell mode for fixed width).
TEST_F(CsvConverterWindowTest, TheBarsConversionsOfSelectedCellsAreUndoneToTheCells)
{
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("cells.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    const auto key = [&](const char* keys) { return PressKeys(id, keys, 0); };
    const auto expectCells = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(core.m_nCsvMode, 1) << "the comma mode";
        EXPECT_TRUE(core.m_bCsvCellMode) << "cell mode";
        CPointU a{-1, -1}, b{-1, -1};
        ASSERT_TRUE(OVCoreViewOf(OVDocumentPanes(id).front())->GetCellSelection(a, b));
        EXPECT_EQ(int64_t(a.x), 0);
        EXPECT_EQ(int64_t(a.y), 0);
        EXPECT_EQ(int64_t(b.x), 1);
        EXPECT_EQ(int64_t(b.y), 1);
    };
    for (const int64_t row : {int64_t(2), int64_t(0)}) {
        SCOPED_TRACE(row == 0 ? "into fixed width" : "into tabs");
        {
            ov::CBasicView& view = *OVCoreViewOf(OVDocumentPanes(id).front());
            ASSERT_TRUE(view.SetCellMode(true));
            view.ClickCell(CPointU{0, 0}, false);
            view.ClickCell(CPointU{3, 1}, true);
        }
        expectCells("before");
        ASSERT_TRUE(ClickWidget(RowWidget(*bar, row)));
        ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == row; })) << bar->SelectedMode();
        ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
        ASSERT_TRUE(SpinUntil([&] {
            return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() && core.m_nCsvMode == uint8_t(row);
        }));
        const std::string converted = Text(id);
        ASSERT_NE(converted, bytes);
        EXPECT_EQ(core.m_bCsvCellMode != 0, row != 0) << "fixed-width text has no cells";
        // The user moves on, then undoes.
        OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 2, false);
        ASSERT_TRUE(key("ctrl+z"));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);
        expectCells("undo");
        ASSERT_TRUE(key("ctrl+y"));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == converted; })) << Text(id);
        EXPECT_EQ(core.m_nCsvMode, uint8_t(row));
        EXPECT_EQ(core.m_bCsvCellMode != 0, row != 0);
        ASSERT_TRUE(key("ctrl+z"));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);
        expectCells("undo after the redo");
    }
    EXPECT_EQ(m_beeps, 0);
}

std::string CellText(CPointU p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// A conversion between separators by the bar's clicks makes the panes again: each pane of
// the split window shows the cells it selected (the anchor and the active cell in one, a
// whole column in the other) over the converted text, and Ctrl+Z and Ctrl+Y give the first
// pane's cells back with the text.
TEST_F(CsvConverterWindowTest, TheBarsConversionKeepsEachPanesSelectedCells)
{
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("keep.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    OVToggleSplit(id);
    ASSERT_EQ(OVDocumentPanes(id).size(), 2u);
    {
        ov::CBasicView& second = *OVCoreViewOf(OVDocumentPanes(id)[1]);
        ASSERT_TRUE(second.SetCellMode(true));
        ASSERT_GE(second.SelectColumns(2, 2, false), 0);
        // The first pane, whose caret moved last, is the one the conversion starts from.
        ov::CBasicView& first = *OVCoreViewOf(OVDocumentPanes(id)[0]);
        first.ClickCell(CPointU{4, 2}, false);
        first.ClickCell(CPointU{2, 1}, true);
        OVCaretMoved(OVDocumentPanes(id)[0]);
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentActivePane(id) == OVDocumentPanes(id)[0]; }));
    }
    const auto expectCells = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        ASSERT_EQ(panes.size(), 2u);
        const CViewData& first = OVCoreViewOf(panes[0])->m_ViewData;
        EXPECT_EQ(CellText(first.m_ptCellAnchor), CellText(CPointU{2, 2})) << "the anchor cell";
        EXPECT_EQ(CellText(first.m_ptCell), CellText(CPointU{1, 1})) << "the active cell";
        const CViewData& second = OVCoreViewOf(panes[1])->m_ViewData;
        EXPECT_EQ(second.m_nSelColFirst, 2) << "the whole column";
        EXPECT_EQ(second.m_nSelColLast, 2);
    };
    expectCells("before");
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 2)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 2; })) << bar->SelectedMode();
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && OVDocumentPanes(id).size() == 2 && core.m_nCsvMode == 2;
    }));
    const std::string converted = "a\tb\tc\n1\t2\t3\n4\t5\t6\n";
    ASSERT_EQ(Text(id), converted);
    expectCells("after the conversion");
    const auto key = [&](const char* keys) { return PressKeys(id, keys, 0); };
    const auto expectFirst = [&](const char* when) {
        SCOPED_TRACE(when);
        const CViewData& first = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
        EXPECT_TRUE(core.m_bCsvCellMode);
        EXPECT_EQ(CellText(first.m_ptCellAnchor), CellText(CPointU{2, 2}));
        EXPECT_EQ(CellText(first.m_ptCell), CellText(CPointU{1, 1}));
        EXPECT_EQ(first.m_nSelColFirst, -1) << "cells, not columns";
    };
    ASSERT_TRUE(key("ctrl+z"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);
    expectFirst("undo");
    ASSERT_TRUE(key("ctrl+y"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == converted; })) << Text(id);
    expectFirst("redo");
    EXPECT_EQ(m_beeps, 0);
}

// The second pane of a split window runs the conversion (its caret moved last): the panes come
// back with it the active one, and Ctrl+Z and Ctrl+Y in it give back its whole column, not
// the first pane's cells.
TEST_F(CsvConverterWindowTest, TheSecondPanesConversionIsUndoneAndRedoneToItsOwnColumn)
{
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("second.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    OVToggleSplit(id);
    ASSERT_EQ(OVDocumentPanes(id).size(), 2u);
    {
        ov::CBasicView& first = *OVCoreViewOf(OVDocumentPanes(id)[0]);
        ASSERT_TRUE(first.SetCellMode(true));
        first.ClickCell(CPointU{4, 2}, false);
        first.ClickCell(CPointU{2, 1}, true);
        ov::CBasicView& second = *OVCoreViewOf(OVDocumentPanes(id)[1]);
        ASSERT_GE(second.SelectColumns(2, 2, false), 0);
        OVCaretMoved(OVDocumentPanes(id)[1]);
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentActivePane(id) == OVDocumentPanes(id)[1]; }));
    }
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 2)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 2; })) << bar->SelectedMode();
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && OVDocumentPanes(id).size() == 2 && core.m_nCsvMode == 2;
    }));
    const std::string converted = "a\tb\tc\n1\t2\t3\n4\t5\t6\n";
    ASSERT_EQ(Text(id), converted);
    EXPECT_EQ(OVDocumentActivePane(id), OVDocumentPanes(id)[1]) << "the pane that converted is active again";
    const auto key = [&](const char* keys) { return PressKeys(id, keys, 1); };
    const auto expectColumn = [&](const char* when) {
        SCOPED_TRACE(when);
        const CViewData& second = OVCoreViewOf(OVDocumentPanes(id)[1])->m_ViewData;
        EXPECT_EQ(second.m_nSelColFirst, 2) << "the whole column";
        EXPECT_EQ(second.m_nSelColLast, 2);
    };
    expectColumn("after the conversion");
    ASSERT_TRUE(key("ctrl+z"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);
    expectColumn("undo");
    ASSERT_TRUE(key("ctrl+y"));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == converted; })) << Text(id);
    expectColumn("redo");
    EXPECT_EQ(m_beeps, 0);
}

// Memory running out as the window reads a large multi-selection in cells before work takes
// the panes away: the work runs, the text is as it left it, the caret comes back, and the
// status line says in words that only the caret came back.
TEST_F(CsvConverterWindowTest, MemoryRunningOutForTheSelectionInCellsIsToldAndKeepsTheCaret)
{
    std::string bytes;
    constexpr int Lines = 3000;
    for (int y = 0; y < Lines; ++y)
        bytes += "a,b\n";
    const uint64_t id = Open("memory.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    ov::CBasicView& view = *OVCoreViewOf(OVDocumentPanes(id).front());
    CViewData& d = view.m_ViewData;
    auto* sels = new std::vector<CSel>;
    for (int y = Lines; y-- > 0;)
        sels->push_back(MakeSel({2, y}, {3, y}, {3, y}));
    delete d.m_pSelArray;
    d.m_pSelArray = sels;
    d.m_bSel = 1;
    d.m_iCurSel = -1;
    d.m_ptSelStart = d.m_ptSelEnd = SelCaret(sels->front());
    view.SetLogicalCaretData(SelCaret(sels->front()), false);
    const CPointU caret = d.m_ptLogicalCaret;
    // The selection in cells needs 72 bytes a selection; nothing else before the work that
    // large.
    g_nFailAllocFrom = size_t(Lines) * 60;
    bool ran = false, done = false;
    ASSERT_TRUE(OVRunDocumentWork(
        id, "Working", [](CDocumentRecord&) { g_nFailAllocFrom = 0; },
        [&](bool r) {
            ran = r;
            done = true;
        }));
    g_nFailAllocFrom = 0;
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(Text(id), bytes);
    ASSERT_FALSE(OVDocumentPanes(id).empty());
    const CViewData& after = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
    EXPECT_EQ(after.m_ptLogicalCaret.x, caret.x);
    EXPECT_EQ(after.m_ptLogicalCaret.y, caret.y);
    EXPECT_EQ(OVStatusMessage(id),
              OVLocalized("There was not enough memory to keep the selection: only the caret came back."));
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
}

// The bar's quote buttons in an escape mode: Add Quotes encloses every cell not enclosed
// (its text copied between the pair), Remove Unnecessary Quotes takes the pair off every
// enclosed cell; each click is one undo step. A last cell ending in a backslash would read
// differently quoted: Add Quotes leaves it and says so in the status line, no message box.
TEST_F(CsvConverterWindowTest, TheQuoteButtonsWorkInAnEscapeMode)
{
    m_modes = g_SVArray.size();
    g_SVArray.emplace_back(u"Escaped comma", -1, u",", 1, false, false, 0, 0, 0, 0, true, 10000, true, u"Esc", u'"');
    const int64_t escape = int64_t(g_SVArray.size());
    ASSERT_TRUE(g_SVArray.back().m_bEscape);
    const std::string bytes = "a\\,b,\"x\"\n\"1\",2\\\n";
    const uint64_t id = Open("escaped.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVSetDocumentCsvMode(id, escape));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == escape; }));
    OVDocumentOf(id)->CoreDocument()->ClearUndoHistory();
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    struct CStep {
        const char* button;
        std::string want;
        std::string status;
    };
    const CStep steps[] = {
        {"ID_ADD_QUOTES", "\"a\\,b\",\"x\"\n\"1\",2\\\n",
         "1 cell was left as it is: quoting it would change what it reads."},
        {"ID_REMOVE_UNNECESSARY_QUOTES", "a\\,b,x\n1,2\\\n", ""},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.button);
        OVShowStatusMessage(id, "", 0);
        ASSERT_TRUE(gtk_widget_get_sensitive(bar->Control(step.button)));
        ASSERT_TRUE(ClickWidget(bar->Control(step.button)));
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == step.want; })) << Text(id);
        EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->IsUndoEmpty()) << "a step";
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == step.status; })) << OVStatusMessage(id);
        EXPECT_EQ(OVOpenAlert(), nullptr) << "no message box";
    }
    EXPECT_EQ(m_beeps, 0);
}

// Remove Embedded Line Breaks takes the line break out of a quoted cell, in one undo step.
TEST_F(CsvConverterWindowTest, TheRemoveEmbeddedLineBreaksButtonJoinsTheCellInOneStep)
{
    const std::string bytes = "a,b\n\"x\ny\",2\n3,4\n";
    const uint64_t id = Open("embedded.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(gtk_widget_get_sensitive(bar->Control("ID_REMOVE_EMBEDDED_NL")));
    ASSERT_TRUE(ClickWidget(bar->Control("ID_REMOVE_EMBEDDED_NL")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) != bytes; })) << Text(id);
    const std::string after = Text(id);
    EXPECT_EQ(after.find("x\ny"), std::string::npos) << after;
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3) << after;
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    GtkWindow* window = OVDocumentWindow(id);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << "one step: " << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace

namespace {

// Widths typed into the bar with every character single width, over a line whose emoji
// straddles the first column's end in units: Convert keeps the emoji whole in the first
// cell (never half a surrogate pair in each), and Ctrl+Z gives the fixed-width text and
// its mode back.
TEST_F(CsvConverterWindowTest, TypedWidthsInUnitsKeepAnEmojiWholeAndUndoGivesItBack)
{
    const std::string fixed = "\xF0\x9F\x98\x80x yz\n";
    const uint64_t id = Open("emoji.txt", fixed);
    ASSERT_NE(id, 0u);
    const CSingleWidth back{id};
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 0);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickWidget(RowWidget(*bar, 1)));
    ASSERT_TRUE(SpinUntil([&] { return bar->SelectedMode() == 1; }));
    // The box ticked with the space bar once it has the focus (the bar's scrolled part
    // brings it into view).
    GtkWidget* single = bar->Control("IDC_ALL_SINGLE_WIDTH");
    ASSERT_TRUE(single);
    GtkNative* native = gtk_widget_get_native(single);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
    gtk_widget_grab_focus(single);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(single); }));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "space"}));
    ASSERT_TRUE(SpinUntil([&] { return (bar->Flags() & 0x1) != 0; }));
    // The widths typed by the X server into the field.
    GtkWidget* field = bar->Control("IDC_SEP_POS");
    ASSERT_TRUE(field && GTK_IS_EDITABLE(field));
    gtk_widget_grab_focus(field);
    ASSERT_TRUE(SpinUntil([&] {
        return gtk_widget_has_focus(field) || gtk_widget_has_focus(gtk_widget_get_first_child(field));
    }));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", "1,3"}));
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))) == "1,3"; }))
        << gtk_editable_get_text(GTK_EDITABLE(field));
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
               OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 1;
    }));
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->GetText(), u"\U0001F600,x,yz\n");
    EXPECT_EQ(m_beeps, 0);

    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    const std::string win =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(OVDocumentWindow(id)))));
    ASSERT_TRUE(GtkTestXDo(win, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == fixed; })) << Text(id);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 0) << "fixed width again";
}

// With "every character single width" ticked the bar's Add Separators Automatically finds
// the columns in units, and unticked in display columns; the separator question's Yes before
// a conversion finds them in units too, and the document's own switch is as it was after.
TEST_F(CsvConverterWindowTest, TheSingleWidthBoxFindsColumnsInUnits)
{
    const uint64_t id = Open("units.txt", "\xE6\x97\xA5 x\n\xE6\x97\xA5 y\n");
    ASSERT_NE(id, 0u);
    const CSingleWidth back{id};
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    CBasicDoc* doc = OVDocumentOf(id)->CoreDocument();
    ASSERT_EQ(doc->m_nCsvMode, 0);
    CSingleWidth::Tick(*bar, true);
    ASSERT_NE(bar->Flags() & 0x1, 0u);
    ASSERT_TRUE(Press(bar->Control("IDC_AUTO_ADD")));
    EXPECT_EQ(doc->m_anSepPos, (std::vector<int32_t>{2, 3})) << "in units";
    EXPECT_FALSE(doc->m_bOneUnitColumns);
    CSingleWidth::Tick(*bar, false);
    ASSERT_TRUE(Press(bar->Control("IDC_AUTO_ADD")));
    EXPECT_EQ(doc->m_anSepPos, (std::vector<int32_t>{3, 4})) << "in display columns";

    // The question's Yes: a blank unit column, where no display column is blank.
    const uint64_t other = Open("question.txt", "\xE6\x97\xA5\xE6\x97\xA5 x\nab  y\n");
    ASSERT_NE(other, 0u);
    const CSingleWidth otherBack{other};
    ASSERT_TRUE(SpinUntil([&] { return (bar = OVCsvConverter::BarOf(other)) && gtk_widget_get_mapped(bar->Widget()); }));
    CBasicDoc* second = OVDocumentOf(other)->CoreDocument();
    ASSERT_TRUE(second->m_anSepPos.empty());
    CSingleWidth::Tick(*bar, true);
    bar->SetSelectedMode(1);
    std::string question;
    AnswerNextAlert(6, &question);
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] { return !question.empty(); }));
    EXPECT_TRUE(SpinUntil([&] { return Text(other) == "\xE6\x97\xA5\xE6\x97\xA5,x\nab, y\n"; })) << Text(other);
    EXPECT_FALSE(OVDocumentOf(other)->CoreDocument()->m_bOneUnitColumns);
    EXPECT_EQ(m_beeps, 0);
}

// Add Separators Automatically over the whole group leaves a document still being read
// silently and goes on to the documents after it: no alert, no columns for the busy one.
TEST_F(CsvConverterWindowTest, AutoAddOverTheGroupSkipsADocumentStillBeingReadSilently)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // the files open as tabs of one window
    const uint64_t first = Open("r1.txt", "ab  cd\nef  gh\n");
    const uint64_t second = Open("r2.txt", "ij  kl\nmn  op\n");
    const uint64_t third = Open("r3.txt", "qr  st\nuv  wx\n");
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(OVDocumentWindow(first), OVDocumentWindow(third));
    OVSelectDocument(first);
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(first);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_ENTIRE_GROUP")));
    ASSERT_TRUE(SpinUntil([&] { return bar->Targets().size() == 3u; }));
    CBasicDoc* busy = OVDocumentOf(second)->CoreDocument();
    struct CReadingFlag {
        CBasicDoc& doc;
        ~CReadingFlag() { doc.m_bReading.store(0); }
    } reading{*busy};
    busy->m_bReading.store(1);
    auto answers = std::make_shared<CAnswers>();
    answers->codes = {1};
    const guint timer = AnswerAlerts(answers);
    ASSERT_TRUE(Press(bar->Control("IDC_AUTO_ADD")));
    busy->m_bReading.store(0);
    if (answers->messages.empty())
        g_source_remove(timer);
    EXPECT_TRUE(answers->messages.empty()) << answers->messages[0];
    EXPECT_EQ(OVDocumentOf(first)->CoreDocument()->m_anSepPos, (std::vector<int32_t>{4, 6}));
    EXPECT_TRUE(busy->m_anSepPos.empty()) << "left alone";
    EXPECT_EQ(OVDocumentOf(third)->CoreDocument()->m_anSepPos, (std::vector<int32_t>{4, 6})) << "the run went on";
    EXPECT_EQ(m_beeps, 0);
}

// A file read in place and cut by another program: the bar's Add Separators Automatically,
// the separator question's Yes, Convert with typed widths and CSV > Convert to Fixed Width
// each tell the changed file in the window's words (the conversions with their beep too),
// and the document is left as it was: no columns, no mode, nothing edited.
TEST_F(CsvConverterWindowTest, AFileChangedOnDiskIsToldInWordsAndLeftAsItWas)
{
    const ov::test::CReadInPlaceOptions options;
    const std::string words = OVErrorCodeText(int32_t(0x8007001Eu));
    std::string fixed;
    while (fixed.size() < (size_t(1) << 20) + 100)
        fixed += "ab  cd\n";
    const uint64_t id = Open("changed.txt", fixed);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
    std::shared_ptr<OVCsvConverterBar> bar = ShowBar(id);
    ASSERT_TRUE(bar);
    CBasicDoc* doc = OVDocumentOf(id)->CoreDocument();
    GtkWidget* field = bar->Control("IDC_SEP_POS");
    ASSERT_TRUE(field && GTK_IS_EDITABLE(field));
    const std::string widthsBefore = gtk_editable_get_text(GTK_EDITABLE(field));
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(m_folder / "changed.txt", off_t(fixed.size() / 2)));

    // The button.
    auto button = std::make_shared<CAnswers>();
    button->codes = {1};
    AnswerAlerts(button);
    ASSERT_TRUE(Press(bar->Control("IDC_AUTO_ADD")));
    ASSERT_TRUE(SpinUntil([&] { return button->messages.size() == 1; }));
    EXPECT_EQ(button->messages[0], words);
    EXPECT_TRUE(doc->m_anSepPos.empty());
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(field)), widthsBefore);

    // Convert with no columns: the question's Yes finds none over the changed file.
    bar->SetSelectedMode(1);
    auto question = std::make_shared<CAnswers>();
    question->codes = {6, 1};
    AnswerAlerts(question);
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] { return question->messages.size() == 2; }));
    EXPECT_NE(question->messages[0].find("separators"), std::string::npos) << question->messages[0];
    EXPECT_EQ(question->messages[1], words);
    EXPECT_TRUE(doc->m_anSepPos.empty());
    EXPECT_EQ(doc->m_nCsvMode, 0);

    // Convert with typed widths: the beep and the words.
    gtk_editable_set_text(GTK_EDITABLE(field), "4,2");
    auto typed = std::make_shared<CAnswers>();
    typed->codes = {1};
    AnswerAlerts(typed);
    const int beeps = m_beeps;
    ASSERT_TRUE(ClickWidget(bar->Control("IDC_CONVERT")));
    ASSERT_TRUE(SpinUntil([&] { return typed->messages.size() == 1; }));
    EXPECT_EQ(typed->messages[0], words);
    EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    EXPECT_EQ(m_beeps, beeps + 1) << "the level-2 beep";
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 0);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());

    // CSV > Convert to Fixed Width over a separated-values file cut the same way.
    std::string values;
    while (values.size() < (size_t(1) << 20) + 100)
        values += "ab,cd\n";
    const uint64_t csv = Open("changed.csv", values);
    ASSERT_NE(csv, 0u);
    ASSERT_TRUE(OVDocumentOf(csv)->DiskMode());
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(csv)->Reading() && !OVDocumentPanes(csv).empty(); }));
    ASSERT_NE(OVDocumentOf(csv)->CoreDocument()->m_nCsvMode, 0);
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(m_folder / "changed.csv", off_t(values.size() / 2)));
    auto menu = std::make_shared<CAnswers>();
    menu->codes = {1};
    AnswerAlerts(menu);
    const int menuBeeps = m_beeps;
    ASSERT_TRUE(Enabled("convertToFixedWidth"));
    // As its menu item runs it (tag 0).
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "convertToFixedWidth", g_variant_new_int64(0));
    ASSERT_TRUE(SpinUntil([&] { return menu->messages.size() == 1; }));
    EXPECT_EQ(menu->messages[0], words);
    EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(csv)->Reading() && !OVDocumentPanes(csv).empty(); }));
    EXPECT_EQ(m_beeps, menuBeeps + 1) << "the level-2 beep";
    EXPECT_NE(OVDocumentOf(csv)->CoreDocument()->m_nCsvMode, 0);
    EXPECT_FALSE(OVDocumentOf(csv)->IsEdited());
}

}  // namespace

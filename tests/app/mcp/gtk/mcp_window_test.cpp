// The editor's MCP side in this process under Xvfb: the listener follows the options given in
// the argument domain and the AI switch, and a call that arrives while a modal message
// dialog is up is answered before the dialog closes; the runner's wait between tools runs the
// work the loop posts even after a tool whose operation held it back; an agent switches a
// document's mode, selects cells, finds page by page and selects text, and the user deletes
// that selection with a key.

#include "app/ai/ai_switch.h"
#include "app/documents/gtk/document_window.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/mcp/mcp_modes.h"
#include "app/mcp/mcp_moves.h"
#include "app/mcp/chat_tools.h"
#include "app/macros/objects/js_objects.h"
#include "app/mcp/mcp_server.h"
#include "app/mcp/tool_runner.h"
#include "app/commands/gtk/rebar.h"
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/dialogs/progress/progress_model.h"
#include "app/documents/main_queue.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/launch.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "core/document/replace/replace_records.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/results.h"
#include "tests/app/documents/gtk/held_csv_switch.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <gdk/x11/gdkx.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;

class McpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        // A fresh module: an earlier test's quit shut the server down for good.
        OVMcpResetForTest();
        m_savedBridge = OVMcpBridgeCalls();
        OVMcpBridgeCalls().submit = [this](std::string_view id, api::McpResultCpp result) {
            m_submitted.emplace_back(std::string(id), std::move(result));
        };
        m_runtime = GtkTestRoot() / "mcp-runtime";
        std::filesystem::create_directories(m_runtime);
        std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
        for (const char* name : {"XDG_RUNTIME_DIR", "ORVANE_MCP_TMPDIR"}) {
            const char* value = std::getenv(name);
            m_savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(name, m_runtime.c_str(), 1);
        }
        OVSetArgumentDomain({{"EnableAI", "1"}, {"MCPEnabled", "1"}});
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Mcp"));
    }
    void TearDown() override
    {
        if (m_app) {
            GtkTestQuitAndEnd(m_app);
        }
        OVSetArgumentDomain({});
        OVMcpBridgeCalls() = m_savedBridge;
        for (const auto& [name, value] : m_savedEnv)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    bool Listening() const { return std::filesystem::exists(m_runtime / "orvane" / "orvane-mcp-v1.sock"); }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_runtime;
    COVMcpBridgeCalls m_savedBridge;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
    std::vector<std::pair<std::string, api::McpResultCpp>> m_submitted;
};

TEST_F(McpWindowTest, TheListenerFollowsTheArgumentDomainAndTheAiSwitch)
{
    EXPECT_TRUE(OVMcpServer::Running());
    EXPECT_TRUE(Listening());
    OVAI::SetEnabledOption(false);
    EXPECT_FALSE(OVMcpServer::Running());
    EXPECT_FALSE(Listening());
    OVAI::SetEnabledOption(true);
    EXPECT_TRUE(OVMcpServer::Running());
    EXPECT_TRUE(Listening());
    // The quit stops the server for good and takes the socket away.
    OVQuitCheck(m_app);
    ASSERT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
    EXPECT_FALSE(OVMcpServer::Running());
    EXPECT_FALSE(Listening());
    api::McpRequest request;
    request.id = "toolcall_00000000000000000000000001";
    request.kind = api::McpToolKind::Echo;
    EXPECT_FALSE(OrvaneMcpPost(&request));
}

TEST_F(McpWindowTest, ACallUnderAModalDialogIsAnsweredBeforeTheDialogCloses)
{
    const std::vector<COVQuitDocument> docs = OVOpenDocuments();
    ASSERT_EQ(docs.size(), 1u);
    GtkWidget* dialog = gtk_message_dialog_new(OVDocumentWindow(docs[0].id), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", "a modal message");
    gtk_window_present(GTK_WINDOW(dialog));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(dialog); }));
    api::McpRequest request;
    request.id = "toolcall_00000000000000000000000002";
    request.kind = api::McpToolKind::Echo;
    request.echo.message = "under the dialog";
    ASSERT_TRUE(OrvaneMcpPost(&request));
    ASSERT_TRUE(SpinUntil([&] { return !m_submitted.empty(); }));
    EXPECT_TRUE(gtk_widget_get_visible(dialog));
    EXPECT_EQ(m_submitted[0].first, request.id);
    EXPECT_FALSE(m_submitted[0].second.is_error) << m_submitted[0].second.error_code;
    EXPECT_EQ(m_submitted[0].second.echo.message, "under the dialog");
    gtk_window_destroy(GTK_WINDOW(dialog));
}

}  // namespace

namespace {

// The editor for agents: its window is made with real panes and never shown; "app.quit" (as
// a signal) names the unsaved documents first and keeps running, and quits at the second.
TEST(McpHeadlessWindowTest, WindowsStayHiddenAndTheFirstQuitNamesTheUnsavedDocuments)
{
    OV_REQUIRE_DISPLAY();
    OVMcpResetForTest();
    OVSetHeadlessMcpServer(true);
    // What the entry sets for --mcp-server (an editor for agents that cannot listen ends).
    OVSetProcessOption("EnableAI", 1);
    OVSetProcessOption("MCPEnabled", 1);
    CCaseApplication made;
    ASSERT_TRUE(GtkTestStartApplication(made.app, "McpHeadless"));
    OvApplication* app = made.app;
    EXPECT_TRUE(g_application_get_flags(G_APPLICATION(app)) & G_APPLICATION_NON_UNIQUE);
    const std::vector<COVQuitDocument> docs = OVOpenDocuments();
    ASSERT_EQ(docs.size(), 1u);
    GtkWindow* window = OVDocumentWindow(docs[0].id);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
    const std::vector<OvEditorView*> panes = OVDocumentPanes(docs[0].id);
    ASSERT_FALSE(panes.empty());
    ASSERT_TRUE(OVInsertString(panes.front(), u"edited by an agent", false, false));
    ASSERT_TRUE(OVDocumentOf(docs[0].id)->IsEdited());

    testing::internal::CaptureStderr();
    g_action_group_activate_action(G_ACTION_GROUP(app), "quit", nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Orvane: unsaved: " + docs[0].title + "\n");
    EXPECT_FALSE(OVQuitOf(app).Pending());
    EXPECT_FALSE(OVQuitOf(app).Terminated());
    EXPECT_EQ(OVOpenDocuments().size(), 1u);

    g_action_group_activate_action(G_ACTION_GROUP(app), "quit", nullptr);
    EXPECT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
    EXPECT_TRUE(OVQuitOf(app).Terminated());
    GtkTestQuitAndEnd(made.app);
    OVSetHeadlessMcpServer(false);
    OVSetArgumentDomain({});
}

// A tool's operation reported progress and so holds the loop's work back until the dispatch
// returns; the runner then waits in a loop of its own for a document's read, which ends through
// posted work: its wait ends the hold, so that work runs.
TEST_F(McpWindowTest, TheRunnersWaitRunsWorkAnEarlierOperationHeldBack)
{
    bool ran = false, held = false;
    int passes = 0;
    auto* step = new std::function<void()>([&] {
        OVHoldCoreOperation();  // as a report of the tool's operation does
        held = OVCoreOperationRunning();
        OVPostToMain([&] { ran = true; });
        // A pass runs at most 50 ms; a thousand of them only stop a test gone wrong.
        for (; !ran && passes < 1000; ++passes)
            OVMcpToolHost().iterate();
    });
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, step, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    ASSERT_TRUE(SpinUntil([&] { return ran || passes >= 1000; }));
    EXPECT_TRUE(held);
    EXPECT_TRUE(ran) << "the posted work ran during the wait";
    EXPECT_FALSE(OVCoreOperationRunning());
}

}  // namespace

namespace {

// The tools of an agent on a document a user sees; its cases type into the pane (an X server
// of their own).
class McpToolsWindowTest : public McpWindowTest {
protected:
    /// Posts the call as the server does and waits for its answer.
    api::McpResultCpp Call(api::McpRequest request)
    {
        static int serial = 0;
        const std::string number = std::to_string(++serial);
        request.id = "toolcall_" + std::string(26 - number.size(), '0') + number;
        const size_t before = m_submitted.size();
        EXPECT_TRUE(OrvaneMcpPost(&request));
        EXPECT_TRUE(SpinUntil([&] { return m_submitted.size() > before; }));
        if (m_submitted.size() <= before)
            return {};
        EXPECT_EQ(m_submitted.back().first, request.id);
        EXPECT_EQ(m_submitted.back().second.kind, request.kind);
        return m_submitted.back().second;
    }
    static api::McpRequest Kind(api::McpToolKind kind)
    {
        api::McpRequest request;
        request.kind = kind;
        return request;
    }
    static api::McpRequest Mode(const std::string& mode)
    {
        api::McpRequest request = Kind(api::McpToolKind::SetCsvMode);
        request.set_csv_mode.mode = mode;
        return request;
    }
    static api::McpRequest Move(api::McpToolKind kind, int64_t x, int64_t y, bool extend)
    {
        api::McpRequest request = Kind(kind);
        request.set_caret_pos = {{x, y}, extend};
        return request;
    }

    struct CShown {
        uint64_t id = 0;
        GtkWindow* window = nullptr;
        OvEditorView* pane = nullptr;
        CBasicDoc* doc = nullptr;
    };
    /// `text` written to `name` under the test root, opened in a shown window and read whole,
    /// its pane focused; nothing (the failure added) when it does not open.
    std::optional<CShown> OpenShown(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = GtkTestRoot() / name;
        std::ofstream(path, std::ios::binary) << text;
        std::string error;
        CShown shown;
        shown.id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        if (shown.id == 0) {
            ADD_FAILURE() << error;
            return std::nullopt;
        }
        shown.window = OVDocumentWindow(shown.id);
        gtk_window_present(shown.window);
        const uint64_t id = shown.id;
        if (!SpinUntil([&] { return !OVDocumentPanes(id).empty() && !OVDocumentOf(id)->Reading(); })) {
            ADD_FAILURE() << "the document " << name << " was not read";
            return std::nullopt;
        }
        shown.pane = OVDocumentPanes(id).front();
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(shown.pane)));
        shown.doc = OVDocumentOf(id)->CoreDocument();
        return shown;
    }
    /// Long operations that report at every item: a client's cancel finds a report to stop
    /// at, whatever the machine's speed.
    static CReplaceTuning ReportingAtEveryItem()
    {
        CReplaceTuning tuning;
        tuning.m_nProgressInterval = 1;
        tuning.m_nProgressMs = 0;
        tuning.m_nScanProgressLines = 1;
        tuning.m_nScanProgressLinesMulti = 1;
        return tuning;
    }
};

TEST_F(McpToolsWindowTest, AnAgentSwitchesModesSelectsCellsFindsPagesAndSelectsTextTheUserDeletes)
{
    const std::filesystem::path path = GtkTestRoot() / "mcp-tools.txt";
    std::ofstream(path, std::ios::binary) << "name,qty,note\napple,1,ERROR one\npear,2,fine\nplum,3,ERROR two\n"
                                             "fig,4,ERROR three\n";
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
    ASSERT_NE(id, 0u) << error;
    GtkWindow* window = OVDocumentWindow(id);
    gtk_window_present(window);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(id).empty(); }));
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();

    // Back to Normal and into the comma mode, as the View > CSV items do: cell mode with it.
    api::McpResultCpp result = Call(Mode("normal"));
    ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
    EXPECT_EQ(doc.m_nCsvMode, 0);
    result = Call(Mode(" CSV\n"));
    ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
    EXPECT_EQ(result.set_csv_mode, (api::SetCsvModeResultCpp {"csv", U16ToUtf8(OVMcpCsvModeName(1)), 1}));
    EXPECT_EQ(doc.m_nCsvMode, 1);
    ASSERT_TRUE(doc.m_bCsvCellMode);

    // The cells from (1, 2) to (2, 3).
    result = Call(Move(api::McpToolKind::SelectCell, 1, 2, false));
    ASSERT_FALSE(result.is_error) << result.error_code;
    result = Call(Move(api::McpToolKind::SelectCell, 2, 3, true));
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_EQ(result.set_caret_pos.anchor, (api::PositionCpp {1, 2}));
    EXPECT_EQ(result.set_caret_pos.caret, (api::PositionCpp {2, 3}));
    // The selected cells are what GetSelText reads, on their own lines (0-based).
    const std::string cells = U16ToUtf8(OVSelectedTextLimit(pane, 0).value_or(u""));
    EXPECT_NE(cells.find("pear,2"), std::string::npos) << cells;
    result = Call(Kind(api::McpToolKind::GetSelText));
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_EQ(result.get_sel_text.text, cells);
    EXPECT_EQ(result.get_sel_text.start_line, 1u);
    EXPECT_EQ(result.get_sel_text.end_line, 2u);
    EXPECT_EQ(Call(Move(api::McpToolKind::SelectCell, 1, 1ll << 33, false)).error_code, "positionOutOfRange");
    // A column past the line's cells is refused and the cells stay selected.
    EXPECT_EQ(Call(Move(api::McpToolKind::SelectCell, 4, 2, false)).error_code, "cellSelectFailed");
    result = Call(Kind(api::McpToolKind::GetSelText));
    EXPECT_EQ(result.get_sel_text.text, cells);

    result = Call(Mode("normal"));
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_EQ(result.set_csv_mode, (api::SetCsvModeResultCpp {"normal", "Normal", 0}));
    EXPECT_EQ(Call(Move(api::McpToolKind::SelectCell, 1, 1, false)).error_code, "notCsvCellMode");

    // Find page by page: two matches, then the last one from where the page ended.
    api::McpRequest find = Kind(api::McpToolKind::Find);
    find.find.find_string = "ERROR";
    find.find.max_matches = {true, 2};
    result = Call(find);
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_EQ(result.find_page.match_count, (api::OptionalU64 {true, 3}));
    EXPECT_EQ(result.find_page.matched_lines, (api::OptionalU64 {true, 3}));
    ASSERT_EQ(result.find_page.matches.size(), 2u);
    EXPECT_EQ(result.find_page.matches[0].line_start, 2u);
    EXPECT_EQ(result.find_page.matches[1].line_start, 4u);
    ASSERT_TRUE(result.find_page.has_more);
    find.find.start_from = result.find_page.start_next_from;
    find.find.skip_totals = true;
    result = Call(find);
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_FALSE(result.find_page.match_count.has_value);
    ASSERT_EQ(result.find_page.matches.size(), 1u);
    EXPECT_EQ(result.find_page.matches[0].line_start, 5u);
    EXPECT_EQ(result.find_page.matches[0].text, "ERROR");
    EXPECT_FALSE(result.find_page.has_more);

    // The caret to (1, 2), then extended to (6, 3): the pane selects what lies between.
    result = Call(Move(api::McpToolKind::SetCaretPos, 1, 2, false));
    ASSERT_FALSE(result.is_error) << result.error_code;
    result = Call(Move(api::McpToolKind::SetCaretPos, 6, 3, true));
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_EQ(result.set_caret_pos.anchor, (api::PositionCpp {1, 2}));
    EXPECT_EQ(result.set_caret_pos.caret, (api::PositionCpp {6, 3}));
    EXPECT_EQ(OVSelectedTextLimit(pane, 1000), std::optional<std::u16string>(u"apple,1,ERROR one\npear,"));
    EXPECT_EQ(Call(Move(api::McpToolKind::SetCaretPos, 1, 7, false)).error_code, "positionOutOfRange");
    EXPECT_EQ(OVSelectedTextLimit(pane, 1000), std::optional<std::u16string>(u"apple,1,ERROR one\npear,"));

    // The user deletes the agent's selection with a key; the agent's count follows.
    const int64_t lines = doc.GetLogicalLines();
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "Delete"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.GetLogicalLines() == lines - 1; }));
    find = Kind(api::McpToolKind::Find);
    find.find.find_string = "ERROR";
    result = Call(find);
    EXPECT_EQ(result.find_page.match_count, (api::OptionalU64 {true, 2}));
    ASSERT_EQ(result.find_page.matches.size(), 2u);
    EXPECT_EQ(result.find_page.matches[0].line_start, 3u);
    OVMarkDocumentUnchanged(id);
}


// A client that cancels while a tool's long operation shows the progress window stops that
// operation as the window's Cancel does: the call answers "cancelled" and says what it did,
// and the document holds its old text or a change that one Ctrl+Z takes back whole. Seeded:
// the tool and the report at which the client's cancel arrives. The reports come at every
// item (the document's tuning), so the case does not hang on the machine's speed.
// An agent places the caret, then selects a cell, on a line of a file read in place that
// another program cut: the line cannot be measured (a column counted from its bytes, cells of
// zeros), so each call is refused in the file-changed words and nothing moves.
TEST_F(McpToolsWindowTest, TheCaretAndACellOnALineOfAFileCutOnDiskAreRefusedInWords)
{
    const ov::test::CReadInPlaceOptions options;
    const std::optional<CShown> shown = OpenShown("mcp-cut.txt", ov::test::ReadInPlaceText());
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->doc->ReadsLinesInPlace());
    const CViewData& data = OVPaneOf(shown->pane)->view->m_ViewData;
    const auto at = [](CPointU p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
    const std::string caret = at(data.m_ptLogicalCaret), anchor = at(data.m_ptSelStart);
    // The comma mode, cell mode with it, taken while the file is whole.
    const api::McpResultCpp mode = Call(Mode("csv"));
    ASSERT_FALSE(mode.is_error) << mode.error_code << " " << mode.error_context.detail.value;
    ASSERT_TRUE(shown->doc->m_bCsvCellMode);
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(GtkTestRoot() / "mcp-cut.txt", 100));
    const auto refused = [&](const char* tool, const api::McpResultCpp& result) {
        SCOPED_TRACE(tool);
        EXPECT_TRUE(result.is_error);
        const std::string detail = result.error_context.detail.value;
        EXPECT_NE(detail.find("changed on disk"), std::string::npos) << result.error_code << ": " << detail;
        EXPECT_FALSE(HoldsBareCode(detail)) << detail;
        EXPECT_EQ(at(data.m_ptLogicalCaret), caret);
        EXPECT_EQ(at(data.m_ptSelStart), anchor);
    };
    // Line 20000, column 5: its text lay in the part cut away, never loaded.
    refused("SetCaretPos", Call(Move(api::McpToolKind::SetCaretPos, 5, 20000, false)));
    refused("SelectCell", Call(Move(api::McpToolKind::SelectCell, 1, 20000, false)));
    EXPECT_FALSE(shown->doc->m_bModified);
}

TEST_F(McpToolsWindowTest, AClientsCancelStopsTheToolsLongOperationWhichSaysWhatItDid)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "alpha beta " + std::to_string(i) + (i % 3 ? " ERROR\n" : "\n");
    const std::optional<CShown> shown = OpenShown("mcp-cancel.txt", text);
    ASSERT_TRUE(shown);
    const uint64_t id = shown->id;
    GtkWindow* window = shown->window;
    CBasicDoc& doc = *shown->doc;
    const std::u16string original = doc.GetText();
    CReplaceTuning tuning = ReportingAtEveryItem();
    doc.m_pReplaceTuning = &tuning;
    OVSetProgressShowDelayForTest(0);
    // The client cancels once the progress window was asked `cancelAt` times whether to go on.
    int asks = 0, cancelAt = 0;
    OVMcpBridgeCalls().isCancelled = [&](std::string_view) { return OVProgressPanel() && ++asks > cancelAt; };
    struct Restore {
        CBasicDoc& doc;
        ~Restore()
        {
            doc.m_pReplaceTuning = nullptr;
            OVSetProgressShowDelayForTest(ov::OVProgressDefaultDelayMs);
        }
    } restore {doc};

    std::mt19937 random(4001);
    int changed = 0, unchanged = 0;
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    for (int round = 0; round < 9; ++round) {
        api::McpRequest replace = Kind(api::McpToolKind::Replace);
        replace.replace.find_string = round % 2 ? "ERROR" : "beta";
        replace.replace.replace_string = "gamma";
        replace.replace.flag_replace_all = true;
        asks = 0;
        if (round % 3 == 2) {
            // Right after a cancelled call, in the same turn of the main loop: a call nobody
            // cancels runs to its end (the last call's cancel is not its own).
            cancelAt = INT_MAX;
            SCOPED_TRACE("round " + std::to_string(round) + ", not cancelled");
            const api::McpResultCpp done = Call(replace);
            ASSERT_FALSE(done.is_error) << done.error_code << " " << done.error_context.detail.value;
            EXPECT_EQ(done.find.match_count, round % 2 ? 2666u : 4000u);
            ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
            ASSERT_TRUE(SpinUntil([&] { return doc.GetText() == original; }));
            continue;
        }
        // The client cancels during this call's operation, not before it.
        ASSERT_TRUE(SpinUntil([] { return OVProgressPanel() == nullptr; }));
        cancelAt = int(random() % 4);
        SCOPED_TRACE("round " + std::to_string(round) + ", the cancel at ask " + std::to_string(cancelAt));
        const api::McpResultCpp result = Call(replace);
        ASSERT_TRUE(result.is_error) << "the operation ran to its end: " << result.find.match_count;
        EXPECT_EQ(result.error_code, "cancelled");
        const std::string& detail = result.error_context.detail.value;
        const bool kept = doc.GetText() != original;
        if (!kept) {
            ++unchanged;
            EXPECT_EQ(detail, "it stopped before changing any document");
            continue;
        }
        ++changed;
        EXPECT_NE(detail.find("holds what it changed before the stop, and Undo takes that back"), std::string::npos)
            << detail;
        EXPECT_NE(detail.find("mcp-cancel.txt"), std::string::npos) << detail;
        // One Undo by its key gives the old text back whole.
        ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return doc.GetText() == original; }));
        EXPECT_FALSE(doc.m_bModified);
    }
    std::printf("[ cancelled ] %d rounds kept a change Undo took back, %d changed nothing\n", changed, unchanged);
    OVMarkDocumentUnchanged(id);
}

// The user opens one document and closes another while a tool's long operation runs, and the
// client cancels it then: nothing breaks, and the call's answer names what changed: the
// document closed and the one opened while it ran, besides what the Replace All did to its own.
TEST_F(McpToolsWindowTest, AClientsCancelWhileDocumentsAreOpenedAndClosedNamesThem)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "alpha beta " + std::to_string(i) + "\n";
    const std::optional<CShown> closing = OpenShown("mcp-closed-during.txt", "closed\n");
    ASSERT_TRUE(closing);
    const std::optional<CShown> shown = OpenShown("mcp-cancel-during.txt", text);
    ASSERT_TRUE(shown);
    const uint64_t id = shown->id;
    ASSERT_TRUE(SpinUntil([&] { return OVMcpToolHost().activeDocument() == OVDocumentOf(id); }));
    CBasicDoc& doc = *shown->doc;
    CReplaceTuning tuning = ReportingAtEveryItem();
    doc.m_pReplaceTuning = &tuning;
    OVSetProgressShowDelayForTest(0);
    const std::filesystem::path openedPath = GtkTestRoot() / "mcp-opened-during.txt";
    std::ofstream(openedPath, std::ios::binary) << "opened\n";
    // At the first ask of the operation's progress window the user opens one document and
    // closes the other (as a click in the window's pass of the main loop would), and the client
    // cancels.
    uint64_t opened = 0;
    bool done = false;
    OVMcpBridgeCalls().isCancelled = [&](std::string_view) {
        if (!OVProgressPanel())
            return false;
        if (!done) {
            done = true;
            std::string error;
            opened = OVOpenDocument(GTK_APPLICATION(m_app), openedPath.string(), error);
            EXPECT_NE(opened, 0u) << error;
            OVCloseDocument(closing->id);
        }
        return true;
    };
    struct Restore {
        CBasicDoc& doc;
        ~Restore()
        {
            doc.m_pReplaceTuning = nullptr;
            OVSetProgressShowDelayForTest(ov::OVProgressDefaultDelayMs);
        }
    } restore {doc};
    api::McpRequest replace = Kind(api::McpToolKind::Replace);
    replace.replace.find_string = "beta";
    replace.replace.replace_string = "gamma";
    replace.replace.flag_replace_all = true;
    const api::McpResultCpp result = Call(replace);
    ASSERT_TRUE(done) << "the operation asked nothing";
    ASSERT_TRUE(result.is_error) << "the operation ran to its end: " << result.find.match_count;
    EXPECT_EQ(result.error_code, "cancelled");
    const std::string& detail = result.error_context.detail.value;
    std::printf("[ cancelled ] %s\n", detail.c_str());
    EXPECT_NE(detail.find("mcp-closed-during.txt was closed while the call ran"), std::string::npos) << detail;
    EXPECT_NE(detail.find("mcp-opened-during.txt was opened while the call ran"), std::string::npos) << detail;
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentWindow(closing->id) == nullptr; }));
    ASSERT_NE(OVDocumentOf(opened), nullptr);
    EXPECT_EQ(OVDocumentOf(opened)->CoreDocument()->GetText(), u"opened\n");
    OVMarkDocumentUnchanged(id);
}

// More tools and undo switched off: a client's cancel of a whole-text write, a filter, or a
// Replace All that the progress window runs without undo (the option to discard a lengthy
// operation's undo) answers in true words: "cancelled", and the document holds its old text,
// or a change one Ctrl+Z takes back whole, or, without undo, a change that "cannot be
// undone" and that Ctrl+Z leaves as it is; a whole-text write, which cannot be stopped, is
// cancelled from the first ask inside the call and runs to its end all the same, answering
// so. Each row that can stop reaches "cancelled" at least once. Seeded: the report at which
// the client's cancel arrives.
TEST_F(McpToolsWindowTest, AClientsCancelOfMoreToolsAndOfAnOperationWithoutUndoSaysWhatItDid)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "alpha beta " + std::to_string(i) + (i % 3 ? " ERROR\n" : "\n");
    std::string written;
    for (int i = 0; i < 4000; ++i)
        written += "gamma " + std::to_string(i) + "\n";
    struct Row {
        const char* name;
        std::function<api::McpRequest()> request;
        bool withoutUndo;
        bool stoppable;
    };
    const Row rows[] = {
        {"a Replace All without undo", [] {
             api::McpRequest r = Kind(api::McpToolKind::Replace);
             r.replace.find_string = "beta";
             r.replace.replace_string = "gamma";
             r.replace.flag_replace_all = true;
             return r;
         }, true, true},
        {"ReplaceDocumentText", [&] {
             api::McpRequest r = Kind(api::McpToolKind::ReplaceDocumentText);
             r.replace_document_text.string = written;
             return r;
         }, false, false},
        {"Filter", [] {
             api::McpRequest r = Kind(api::McpToolKind::Filter);
             r.filter.filter_string = "ERROR";
             return r;
         }, false, true},
    };
    const bool savedDiscard = g_HostSettings.m_bDiscardLengthyUndo;
    OVSetProgressShowDelayForTest(0);
    int asks = 0, cancelAt = 0;
    // A row that can stop is cancelled once its progress window shows; the whole-text write
    // from every ask after the call's own first look (which would answer before any work).
    bool fromTheFirstAsk = false;
    OVMcpBridgeCalls().isCancelled = [&](std::string_view) {
        return fromTheFirstAsk ? ++asks > 1 : OVProgressPanel() && ++asks > cancelAt;
    };
    struct Restore {
        bool discard;
        ~Restore()
        {
            g_HostSettings.m_bDiscardLengthyUndo = discard;
            OVSetProgressShowDelayForTest(ov::OVProgressDefaultDelayMs);
        }
    } restore {savedDiscard};
    std::mt19937 random(4002);
    int serial = 0;
    for (const Row& row : rows) {
        int cancelled = 0;
        for (int round = 0; round < 3; ++round) {
            cancelAt = int(random() % 4);
            fromTheFirstAsk = !row.stoppable;
            SCOPED_TRACE(std::string(row.name) + ", the cancel at ask " + std::to_string(cancelAt));
            const std::string name = "mcp-cancel-" + std::to_string(++serial) + ".txt";
            const std::optional<CShown> shown = OpenShown(name, text);
            ASSERT_TRUE(shown);
            const uint64_t id = shown->id;
            GtkWindow* window = shown->window;
            ASSERT_TRUE(SpinUntil([&] { return OVMcpToolHost().activeDocument() == OVDocumentOf(id); }));
            CBasicDoc& doc = *shown->doc;
            CReplaceTuning tuning = ReportingAtEveryItem();
            doc.m_pReplaceTuning = &tuning;
            g_HostSettings.m_bDiscardLengthyUndo = row.withoutUndo;
            ASSERT_TRUE(SpinUntil([] { return OVProgressPanel() == nullptr; }));
            asks = 0;
            const api::McpResultCpp result = Call(row.request());
            fromTheFirstAsk = false;
            g_HostSettings.m_bDiscardLengthyUndo = savedDiscard;
            doc.m_pReplaceTuning = nullptr;
            const std::u16string after = doc.GetText();
            const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
            const auto undoByKey = [&] {
                return GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"});
            };
            const std::string& detail = result.error_context.detail.value;
            std::printf("[ cancelled ] %s, ask %d (%d asks): %s %s\n", row.name, cancelAt, asks,
                        result.error_code.c_str(), detail.substr(0, 120).c_str());
            if (!row.stoppable) {
                // Asked to stop all through, the whole-text write ran to its end and said so.
                EXPECT_FALSE(result.is_error) << result.error_code << " " << detail;
                EXPECT_TRUE(after == Utf8ToU16(written)) << "the whole-text write stopped part-way";
            } else if (!result.is_error) {
                // Not stopped: the tool did all its work, and said so.
                EXPECT_NE(after, Utf8ToU16(text));
            } else {
                ++cancelled;
                EXPECT_EQ(result.error_code, "cancelled");
                if (detail == "it stopped before changing any document") {
                    EXPECT_EQ(after, Utf8ToU16(text));
                    EXPECT_FALSE(doc.IsFilterApplied());
                } else if (detail.find("and Undo takes that back") != std::string::npos) {
                    EXPECT_FALSE(row.withoutUndo) << detail;
                    EXPECT_NE(detail.find(name), std::string::npos) << detail;
                    ASSERT_TRUE(undoByKey());
                    EXPECT_TRUE(SpinUntil([&] { return doc.GetText() == Utf8ToU16(text); }));
                } else {
                    // Without undo: said so, and Ctrl+Z takes nothing back.
                    EXPECT_TRUE(row.withoutUndo) << detail;
                    EXPECT_NE(detail.find("which cannot be undone"), std::string::npos) << detail;
                    EXPECT_NE(after, Utf8ToU16(text));
                    ASSERT_TRUE(undoByKey());
                    GtkTestSettle();
                    EXPECT_EQ(doc.GetText(), after);
                }
            }
            OVMarkDocumentUnchanged(id);
            OVCloseDocument(id);
            ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(id) == nullptr; }));
        }
        EXPECT_TRUE(!row.stoppable || cancelled >= 1) << row.name << ": no round was stopped by the client's cancel";
    }
}

// A user's own long operation that the main loop runs while a tool waits (for a mode switch to
// finish, say) is not the tool's: the client's cancel of the call does not stop it, its
// edits are not counted as the tool's, and the call answers its own stop.
TEST_F(McpToolsWindowTest, AUsersOwnOperationRunWhileAToolWaitsIsNotStoppedByTheClientsCancel)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "alpha beta " + std::to_string(i) + "\n";
    const std::optional<CShown> shown = OpenShown("mcp-user-operation.txt", text);
    ASSERT_TRUE(shown);
    const uint64_t id = shown->id;
    GtkWindow* window = shown->window;
    CBasicDoc& doc = *shown->doc;
    CReplaceTuning tuning = ReportingAtEveryItem();
    doc.m_pReplaceTuning = &tuning;
    OVSetProgressShowDelayForTest(0);
    // The mode switch does not finish: the tool waits while the user's operation runs, and the
    // client cancels the call as soon as that operation's progress window shows.
    std::function<void()> switched;
    int64_t replaced = -1;
    const auto savedSwitch = OVMcpPanes().applyCsvMode;
    OVMcpPanes().applyCsvMode = [&](const COVDocument&, int64_t, std::function<void()> done) {
        switched = std::move(done);
        OVPostToMain([&] {
            OVMacroHost host;
            host.SetWindow(window);
            host.SetQuiet(true);
            const uint64_t flags = ov::chat::c_ReplaceAllBit | ovFindReplaceQuiet | ovFindAround;
            replaced = OVJSSelection(host, OVDocumentOf(id)).ReplaceCore(u"beta", u"gamma",
                                                                           uint32_t(flags & ov::chat::c_ReplaceCoreMask), 0);
        });
    };
    OVMcpBridgeCalls().isCancelled = [&](std::string_view) { return OVProgressPanel() != nullptr || replaced >= 0; };
    struct Restore {
        CBasicDoc& doc;
        std::function<void(const COVDocument&, int64_t, std::function<void()>)> saved;
        ~Restore()
        {
            doc.m_pReplaceTuning = nullptr;
            OVSetProgressShowDelayForTest(ov::OVProgressDefaultDelayMs);
            OVMcpPanes().applyCsvMode = saved;
        }
    } restore {doc, savedSwitch};
    const api::McpResultCpp result = Call(Mode("csv"));
    ASSERT_TRUE(switched);
    switched();
    // The user's operation ran to its end: every line changed, one Ctrl+Z takes it back.
    EXPECT_EQ(replaced, 4000);
    std::string expected;
    for (int i = 0; i < 4000; ++i)
        expected += "alpha gamma " + std::to_string(i) + "\n";
    EXPECT_TRUE(doc.GetText() == Utf8ToU16(expected)) << "the user's Replace All stopped part-way";
    // The call answers its own wait given up, not the user's edits as its own.
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.error_code, "notStopped") << result.error_context.detail.value;
    EXPECT_EQ(result.error_context.detail.value.find("holds what it changed"), std::string::npos)
        << result.error_context.detail.value;
    OVMarkDocumentUnchanged(id);
}

// Pages computed ahead on the window's idle: a walk of two searches with real keys typed into
// the pane, an Overwrite through MCP, mode switches and a changed option between the pages
// answers byte for byte as the same walk without the page ahead (a fresh copy of the file each
// time), and takes pages computed ahead.
TEST_F(McpToolsWindowTest, AWalkWithKeysEditsAndModeSwitchesAnswersAsWithoutThePageAhead)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += i % 7 == 0 ? "x,ERROR,y\n" : (i % 5 == 0 ? "error here\tand there\n" : "plain,line\n");
    // The reply line the server sends (a call result written ahead with the page included).
    auto bytesOf = [](const api::McpResultCpp& result) {
        api::mcp_server::handler::CallOutcome outcome;
        outcome.result = result;
        return api::mcp_server::handler::McpHandler::reply_line("5", outcome);
    };
    // Lets the loop run what it has (the page ahead among it).
    auto idle = [] {
        for (int pass = 0; pass < 1000 && g_main_context_pending(nullptr); ++pass)
            g_main_context_iteration(nullptr, FALSE);
    };
    auto walk = [&](bool ahead, int round) {
        OVMcpFindAheadTuning() = {};
        OVMcpFindAheadTuning().off = !ahead;
        std::vector<std::string> answers;
        const std::optional<CShown> shown = OpenShown("mcp-ahead-" + std::to_string(round) + ".txt", text);
        if (!shown)
            return answers;
        const uint64_t id = shown->id;
        GtkWindow* window = shown->window;
        CBasicDoc& doc = *shown->doc;
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
        api::McpRequest searches[2] = {Kind(api::McpToolKind::Find), Kind(api::McpToolKind::Find)};
        searches[0].find.find_string = "ERROR";
        searches[0].find.max_matches = {true, 4};
        searches[0].find.skip_totals = true;
        searches[1].find.find_string = "e(r+)or";
        searches[1].find.flag_find_reg_exp = true;
        searches[1].find.max_matches = {true, 6};
        auto page = [&](int which) {
            api::McpRequest& search = searches[which];
            const api::McpResultCpp result = Call(search);
            answers.push_back(bytesOf(result));
            if (result.find_page.has_more)
                search.find.start_from = result.find_page.start_next_from;
            else
                search.find.start_from = {};
            idle();
        };
        for (int step = 0; step < 48; ++step) {
            page(step % 3 == 2 ? 1 : 0);
            switch (step % 12) {
            case 3: {
                // Real keys, no call between: a match typed on the line after the next page's
                // start, within the line (the line count stays: only the change counter tells).
                if (!searches[0].find.start_from.has_value)
                    break;
                const int64_t line = searches[0].find.start_from.position.y;
                const int64_t length = doc.GetLineLength(line, true);
                EXPECT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+Home"}));
                EXPECT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "--delay", "1", "--repeat", std::to_string(line), "Down"}));
                EXPECT_TRUE(GtkTestXDo(xid, {"type", "--window", "WID", "ERROR "}));
                EXPECT_TRUE(SpinUntil([&] { return doc.GetLineLength(line, true) == length + 6; }));
                idle();
                break;
            }
            case 5: {
                api::McpRequest overwrite = Kind(api::McpToolKind::Overwrite);
                overwrite.overwrite.string = "ERROR";
                answers.push_back(bytesOf(Call(overwrite)));
                break;
            }
            case 7:
                // Into the comma mode for a page, and back (keys type into plain text).
                answers.push_back(bytesOf(Call(Mode("csv"))));
                idle();
                page(0);
                answers.push_back(bytesOf(Call(Mode("normal"))));
                idle();
                break;
            case 9:
                // The same start, another option.
                searches[0].find.flag_find_case = !searches[0].find.flag_find_case;
                break;
            default:
                break;
            }
        }
        answers.push_back("text lines " + std::to_string(doc.GetLogicalLines()));
        OVMarkDocumentUnchanged(id);
        return answers;
    };
    const std::vector<std::string> reference = walk(false, 1);
    const std::vector<std::string> walked = walk(true, 2);
    EXPECT_GE(OVMcpFindAheadTuning().used, 5u);
    ASSERT_EQ(walked.size(), reference.size());
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(walked[i], reference[i]) << "answer " << i;
    OVMcpFindAheadTuning() = {};
}

// A shown popover anywhere under widget (a menu of the window still open).
GtkWidget* ShownPopoverIn(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child))
            return child;
        if (GtkWidget* inner = ShownPopoverIn(child))
            return inner;
    }
    return nullptr;
}

// The window's menu bar (the toolkit makes its menus, one popover under each of its items).
GtkWidget* MenuBarIn(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER_MENU_BAR(child))
            return child;
        if (GtkWidget* inner = MenuBarIn(child))
            return inner;
    }
    return nullptr;
}

// A real click on the menu bar's first item (its menu opens under it).
bool ClickFirstMenuBarItem(GtkWindow* window)
{
    GtkWidget* bar = MenuBarIn(GTK_WIDGET(window));
    GtkWidget* item = bar ? gtk_widget_get_first_child(bar) : nullptr;
    // The point is read once the title stays where it is (a window just shown is still laid out).
    return item && gtk_widget_get_width(item) > 4 && GtkTestWaitUntilStill(item) && GtkTestClickMiddle(item);
}

// A way the user opens a popover in a document's window with real input (xdotool on the window).
struct CPopoverOpener {
    const char* name;
    std::function<bool(uint64_t id, GtkWindow* window)> open;
};

// An agent closes a document while the user has a popover of its window open (the pane's context
// menu from a right click, the find box's recent strings from its arrow, the toolbar area's menu,
// the menu bar's first menu from a click on its title): the popover goes with
// the window, and the keys the user then types into another document's window reach that
// document. A popover left up kept the keys from every window of the editor.
TEST_F(McpToolsWindowTest, AWindowClosedWithItsMenuOpenLeavesTheKeysToTheOtherWindows)
{
    const CPopoverOpener openers[] = {
        {"the pane's context menu",
         [](uint64_t id, GtkWindow*) {
             GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front()));
             return GtkTestWaitUntilStill(text) && GtkTestClickAt(text, 40, 10, {"click", "3"});
         }},
        {"the find box's recent strings",
         [](uint64_t id, GtkWindow*) {
             OVFindBar::AddRecentFindString(u"recent");
             OVShowFindBar(id, false);
             GtkWidget* field = nullptr;
             if (!SpinUntil([&] {
                     field = OVFindBarOf(id) ? OVFindBarFindField(OVFindBarOf(id)) : nullptr;
                     return field && gtk_widget_get_mapped(field) && gtk_widget_get_width(field) > 30;
                 }))
                 return false;
             // the arrow at the box's end
             return GtkTestWaitUntilStill(field) &&
                    GtkTestClickAt(field, gtk_widget_get_width(field) - 12, gtk_widget_get_height(field) / 2);
         }},
        {"the toolbar area's menu",
         [](uint64_t, GtkWindow* window) {
             GtkWidget* area = GTK_WIDGET(OVToolbarAreaOfWindow(window));
             // a right click on the first row of buttons
             return area && gtk_widget_get_height(area) > 10 && GtkTestWaitUntilStill(area) &&
                    GtkTestClickAt(area, 12, 8, {"click", "3"});
         }},
        {"the menu bar's first menu, clicked", [](uint64_t, GtkWindow* window) {
             return ClickFirstMenuBarItem(window);
         }},
    };
    int round = 0;
    for (const CPopoverOpener& opener : openers) {
        SCOPED_TRACE(opener.name);
        std::string error;
        uint64_t ids[2] = {};
        const std::string keptName = "mcp-menu-kept-" + std::to_string(round) + ".txt";
        const std::string closedName = "mcp-menu-closed-" + std::to_string(round) + ".txt";
        ++round;
        OVUserDefaults::Standard().SetInt("OVOpenIn", 0);  // each file in a window of its own
        // The setting goes back even when an assertion ends the case while opening (later cases
        // of the group open as usual).
        struct COpenInPutBack {
            ~COpenInPutBack() { OVUserDefaults::Standard().Remove("OVOpenIn"); }
        } openInPutBack;
        for (int k = 0; k < 2; ++k) {
            const std::filesystem::path path = GtkTestRoot() / (k ? closedName : keptName);
            std::ofstream(path, std::ios::binary) << "line\n";
            ids[k] = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
            ASSERT_NE(ids[k], 0u) << error;
            ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(ids[k]).empty() && !OVDocumentOf(ids[k])->Reading(); }));
        }
        OVUserDefaults::Standard().Remove("OVOpenIn");
        const uint64_t kept = ids[0], closed = ids[1];
        GtkWindow* keptWindow = OVDocumentWindow(kept);
        GtkWindow* menuWindow = OVDocumentWindow(closed);
        ASSERT_NE(keptWindow, menuWindow) << "each document in a window of its own";
        ASSERT_TRUE(GtkTestFocusWindow(menuWindow));
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(closed).front()));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(text) > 0; }));
        ASSERT_TRUE(opener.open(closed, menuWindow));
        ASSERT_TRUE(SpinUntil([&] { return ShownPopoverIn(GTK_WIDGET(menuWindow)) != nullptr; })) << "the popover is open";

        api::McpRequest close = Kind(api::McpToolKind::CloseDocument);
        close.close_document.filepath = {true, (GtkTestRoot() / closedName).string()};
        const api::McpResultCpp result = Call(close);
        ASSERT_FALSE(result.is_error) << result.error_code;
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(closed) == nullptr; }));

        gtk_window_present(keptWindow);
        const std::string keptXid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(keptWindow))));
        // The pointer leaves the place of the closed window's menu: the kept window lies there
        // too, and the toolkit's bar gives its own title under the pointer the focus.
        GtkWidget* keptText = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(kept).front()));
        GtkEventController* pointer = gtk_event_controller_motion_new();
        gtk_widget_add_controller(keptText, pointer);
        int px = 0, py = 0;
        ASSERT_TRUE(GtkTestWaitUntilStill(keptText));
        ASSERT_TRUE(GtkTestWindowPoint(keptText, 60, 30, px, py));
        ASSERT_TRUE(GtkTestXDo(keptXid, {"mousemove", "--window", "WID", std::to_string(px), std::to_string(py)}));
        EXPECT_TRUE(SpinUntil([&] {
            return gtk_event_controller_motion_contains_pointer(GTK_EVENT_CONTROLLER_MOTION(pointer));
        }));
        gtk_widget_remove_controller(keptText, pointer);
        gtk_widget_grab_focus(keptText);
        ASSERT_TRUE(GtkTestXDo(keptXid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "40", "x", "y"}));
        CBasicDoc& doc = *OVDocumentOf(kept)->CoreDocument();
        EXPECT_TRUE(SpinUntil([&] { return U16ToUtf8(doc.GetText()) == "xyline\n"; })) << U16ToUtf8(doc.GetText());
        // The kept document closed too, without saving the typed keys, for the next row.
        OVDocumentOf(kept)->CoreDocument()->SetModifiedFlag(false);
        api::McpRequest closeKept = Kind(api::McpToolKind::CloseDocument);
        closeKept.close_document.filepath = {true, (GtkTestRoot() / keptName).string()};
        ASSERT_FALSE(Call(closeKept).is_error);
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(kept) == nullptr; }));
    }
}

// The user presses Ctrl+W (close the tab) or Ctrl+Q (quit) with real keys while a tool's long
// operation runs on that very document: the key is refused as every command key is while an
// operation runs (the status bar says so), the call runs to its end and is answered under its
// id, nothing crashes and nothing is closed under the operation. The same key once the call was
// answered asks to save the edited document as any close does: Cancel keeps it open with the
// tool's text, which its Undo takes back, and the server goes on serving calls.
TEST_F(McpToolsWindowTest, TheUsersCloseOrQuitDuringAToolsOperationClosesNothingUnderItAndTheCallIsAnswered)
{
    std::string text;
    for (int i = 0; i < 4000; ++i)
        text += "alpha beta " + std::to_string(i) + "\n";
    OVSetProgressShowDelayForTest(0);
    struct Restore {
        ~Restore()
        {
            OVSetProgressShowDelayForTest(ov::OVProgressDefaultDelayMs);
            OVMcpBridgeCalls().isCancelled = [](std::string_view) { return false; };
        }
    } restore;
    const char* const keys[] = {"ctrl+w", "ctrl+q"};
    int serial = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const std::string name = "mcp-close-during-" + std::to_string(++serial) + ".txt";
        const std::optional<CShown> shown = OpenShown(name, text);
        ASSERT_TRUE(shown);
        const uint64_t id = shown->id;
        ASSERT_TRUE(SpinUntil([&] { return OVMcpToolHost().activeDocument() == OVDocumentOf(id); }));
        CBasicDoc& doc = *shown->doc;
        CReplaceTuning tuning = ReportingAtEveryItem();
        doc.m_pReplaceTuning = &tuning;
        const std::string xid =
            std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(shown->window))));
        const auto press = [&] {
            return GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", key});
        };
        // At the first ask of the operation's progress window the user presses the key; the
        // operation is held at that ask, pumping its events as it does between items, until the
        // window has taken the key (held, to be refused in words once the operation ends), so
        // however slowly the X server delivers it, it comes while the operation runs.
        int pressedAt = 0, asks = 0;
        bool seen = false;
        const size_t heldBefore = OVHeldKeyCount();
        OVMcpBridgeCalls().isCancelled = [&](std::string_view) {
            if (OVProgressPanel() && ++asks == 1) {
                EXPECT_TRUE(press());
                pressedAt = asks;
                for (int n = 0; OVHeldKeyCount() == heldBefore && n < 300000; ++n) {
                    OVPumpOperationEvents();
                    if (OVHeldKeyCount() == heldBefore)
                        g_usleep(1000);
                }
                seen = OVHeldKeyCount() > heldBefore;
            }
            return false;
        };
        api::McpRequest replace = Kind(api::McpToolKind::Replace);
        replace.replace.find_string = "beta";
        replace.replace.replace_string = "gamma";
        replace.replace.flag_replace_all = true;
        const api::McpResultCpp result = Call(replace);
        OVMcpBridgeCalls().isCancelled = [](std::string_view) { return false; };
        doc.m_pReplaceTuning = nullptr;
        ASSERT_EQ(pressedAt, 1) << "the operation showed no progress window";
        EXPECT_TRUE(seen) << "the window never took the key while the operation ran";
        ASSERT_NE(OVDocumentOf(id), nullptr) << "the document was closed under the call";
        EXPECT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
        EXPECT_EQ(result.find.match_count, 4000u);
        const std::u16string replaced = doc.GetText();
        EXPECT_EQ(replaced.find(u"beta"), std::u16string::npos);
        const std::string said = OVHeldKeysNotTypedText(key == std::string("ctrl+w") ? "Ctrl+W" : "Ctrl+Q");
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).find(said) != std::string::npos; }))
            << OVStatusMessage(id);
        GtkTestSettle();
        EXPECT_EQ(OVOpenQuestion(), nullptr) << "the refused key closed nothing later";
        EXPECT_FALSE(OVQuitOf(m_app).Terminated());
        ASSERT_NE(OVDocumentOf(id), nullptr);
        // The key again, now: the close asks about the edited document; Cancel keeps it.
        ASSERT_TRUE(press());
        ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; })) << "the save question";
        gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), GTK_RESPONSE_CANCEL);
        ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() == nullptr; }));
        GtkTestSettle();
        EXPECT_FALSE(OVQuitOf(m_app).Terminated());
        ASSERT_NE(OVDocumentOf(id), nullptr) << "Cancel keeps the document open";
        EXPECT_EQ(doc.GetText(), replaced);
        EXPECT_TRUE(doc.m_bModified);
        // The server still serves calls on it, and Undo takes the tool's change back.
        api::McpResultCpp count = Call(Kind(api::McpToolKind::GetLinesCount));
        EXPECT_FALSE(count.is_error) << count.error_code;
        EXPECT_EQ(count.get_lines_count.line_count, 4001u);
        ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
        EXPECT_TRUE(SpinUntil([&] { return doc.GetText() == Utf8ToU16(text); }));
        // The document is closed for the next row, without the question.
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(id) == nullptr; }));
    }
}

// The user closes the tab (Ctrl+W) of a document whose mode switch a tool waits for, while the
// switch's worker still lays the columns out: the tab goes at once (nothing was edited), the
// call is answered then in words under its id, that the document is no longer open, without
// waiting for the worker, which stops and ends without a crash; the next call is served.
TEST_F(McpToolsWindowTest, TheUsersCloseOfADocumentAToolWaitsForAnswersTheCallThatItClosed)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "a" + std::to_string(i) + ",b,c\n";
    const std::optional<CShown> kept = OpenShown("mcp-kept-beside.txt", "kept\n");
    ASSERT_TRUE(kept);
    const std::optional<CShown> shown = OpenShown("mcp-closed-while-waiting.txt", text);
    ASSERT_TRUE(shown);
    const uint64_t id = shown->id;
    ASSERT_TRUE(SpinUntil([&] { return OVMcpToolHost().activeDocument() == OVDocumentOf(id); }));
    const std::weak_ptr<COVDocument> record = OVDocumentOf(id);
    // A mode the document is not in: the switch has columns to lay out.
    const uint8_t mode = shown->doc->m_nCsvMode == 2 ? 1 : 2;
    const std::string xid =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(shown->window))));
    ov::test::CHeldCsvSwitch hold;
    bool pressed = false;
    OVMcpBridgeCalls().isCancelled = [&](std::string_view) {
        if (hold.Entered() && !pressed) {
            pressed = true;
            hold.Unhook();
            EXPECT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+w"}));
        }
        return false;
    };
    struct Restore {
        ~Restore() { OVMcpBridgeCalls().isCancelled = [](std::string_view) { return false; }; }
    } restore;
    const api::McpResultCpp result = Call(Mode(U16ToUtf8(OVMcpCsvModeKeyword(mode))));
    ASSERT_TRUE(pressed) << "the switch's worker was not reached: " << result.error_code << " "
                         << result.error_context.detail.value;
    EXPECT_FALSE(OVWaitForCoreWork(std::chrono::milliseconds(0))) << "the call waited for the worker's end";
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.error_code, "documentNotOpen") << result.error_context.detail.value;
    EXPECT_EQ(OVDocumentOf(id), nullptr) << "the tab was closed";
    EXPECT_TRUE(SpinUntil([&] { return record.expired(); })) << "the worker runs on the document's record alone";
    hold.Release();
    EXPECT_TRUE(OVWaitForCoreWork(std::chrono::minutes(1))) << "the worker ends";
    EXPECT_TRUE(SpinUntil([&] { return record.expired(); })) << "nothing holds the closed document";
    OVSelectDocument(kept->id);
    ASSERT_TRUE(SpinUntil([&] { return OVMcpToolHost().activeDocument() == OVDocumentOf(kept->id); }));
    const api::McpResultCpp count = Call(Kind(api::McpToolKind::GetLinesCount));
    EXPECT_FALSE(count.is_error) << count.error_code;
    EXPECT_EQ(count.get_lines_count.line_count, 2u);
    EXPECT_EQ(kept->doc->GetText(), u"kept\n");
}

// The user quits (Ctrl+Q, real keys) while a tool's call waits for a document's mode switch,
// no operation running: the quit waits until the call has been answered (it would close the
// documents and stop the server under the call, whose answer would be lost), then asks about
// the edited document as any quit does; Cancel keeps everything and the server goes on serving.
TEST_F(McpToolsWindowTest, TheUsersQuitWhileAToolWaitsForAModeSwitchWaitsForTheCallsAnswer)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "a" + std::to_string(i) + ",b,c\n";
    const std::optional<CShown> shown = OpenShown("mcp-quit-while-waiting.txt", text);
    ASSERT_TRUE(shown);
    const uint64_t id = shown->id;
    ASSERT_TRUE(SpinUntil([&] { return OVMcpToolHost().activeDocument() == OVDocumentOf(id); }));
    CBasicDoc& doc = *shown->doc;
    // An edit the quit asks about.
    api::McpRequest replace = Kind(api::McpToolKind::Replace);
    replace.replace.find_string = "a1";
    replace.replace.replace_string = "z1";
    replace.replace.flag_replace_all = true;
    const api::McpResultCpp replaced = Call(replace);
    ASSERT_FALSE(replaced.is_error) << replaced.error_code;
    const std::u16string edited = doc.GetText();
    ASSERT_TRUE(doc.m_bModified);
    const uint8_t mode = doc.m_nCsvMode == 2 ? 1 : 2;
    const std::string xid =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(shown->window))));
    ov::test::CHeldCsvSwitch hold;
    bool pressed = false, quitWaited = false;
    OVMcpBridgeCalls().isCancelled = [&](std::string_view) {
        if (hold.Entered() && !pressed) {
            pressed = true;
            EXPECT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+q"}));
        }
        // A quit that asked inside the call would leave it waiting for good: the switch ends.
        if (pressed && !quitWaited && OVOpenQuestion()) {
            ADD_FAILURE() << "the quit asked inside the call";
            quitWaited = true;
            hold.Unhook();
            hold.Release();
        }
        // The switch ends once the quit was taken and waits for the call.
        if (pressed && !quitWaited && OVMcpServer::WorkWaitsForCall()) {
            quitWaited = true;
            EXPECT_FALSE(OVQuitOf(m_app).Terminated());
            EXPECT_EQ(OVOpenQuestion(), nullptr) << "the quit asked nothing inside the call";
            EXPECT_NE(OVDocumentOf(id), nullptr) << "nothing was closed under the call";
            hold.Unhook();
            hold.Release();
        }
        return false;
    };
    struct Restore {
        ~Restore() { OVMcpBridgeCalls().isCancelled = [](std::string_view) { return false; }; }
    } restore;
    const size_t before = m_submitted.size();
    const api::McpResultCpp result = Call(Mode(U16ToUtf8(OVMcpCsvModeKeyword(mode))));
    ASSERT_TRUE(pressed) << "the switch's worker was not reached: " << result.error_code;
    ASSERT_TRUE(quitWaited) << "the quit did not wait for the call";
    EXPECT_EQ(m_submitted.size(), before + 1) << "the call was answered once";
    EXPECT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
    EXPECT_EQ(result.set_csv_mode.mode_number, mode);
    // Then the quit runs as any quit does: it asks about the edited document; Cancel keeps it.
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; })) << "the save question";
    gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() == nullptr; }));
    GtkTestSettle();
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    EXPECT_FALSE(OVMcpServer::WorkWaitsForCall());
    ASSERT_NE(OVDocumentOf(id), nullptr) << "Cancel keeps the document open";
    EXPECT_EQ(doc.GetText(), edited);
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(doc.m_nCsvMode, mode);
    const api::McpResultCpp count = Call(Kind(api::McpToolKind::GetLinesCount));
    EXPECT_FALSE(count.is_error) << count.error_code;
    EXPECT_EQ(count.get_lines_count.line_count, 201u);
    OVMarkDocumentUnchanged(id);
    OVCloseDocument(id);
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(id) == nullptr; }));
}

}  // namespace

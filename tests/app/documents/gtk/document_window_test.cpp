// Document windows in this process under Xvfb: reading in the background with Stop, save as
// UTF-16 and reopen, the close question, split editor panes over one text, edits through the
// pane against a model, the status following the caret, reload asking first, empty untitled
// reuse and file identity.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/keys/key_strings.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_state.h"
#include "app/pane/gtk/editor_pane.h"

#include "app/documents/document_list.h"
#include "app/documents/encodings.h"
#include "app/documents/pending/stand_ins.h"
#include "app/settings/app_settings.h"
#include "app/settings/status_items.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/shown_key.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/search/regex_window.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole text as one pane shows it: select all there and read the selection.
std::string PaneText(OvEditorView* pane)
{
    EXPECT_TRUE(OVRunPaneCommand(pane, "ID_EDIT_SELECT_ALL"));
    const std::string text = U16ToUtf8(OVSelectedTextLimit(pane, 0).value_or(u""));
    OVMoveCaretToTop(pane, true);
    return text;
}

class DocumentWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Docs", &serial));
        ASSERT_EQ(OVOpenDocuments().size(), 1u);
        m_folder = GtkTestCaseFolder("docs", serial);
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (GtkWidget* alert = OVOpenAlert())
            gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_CANCEL);
        if (GtkWidget* question = OVOpenQuestion())
            gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
        GtkTestQuitAndEnd(m_app);
        OVRemoveOption("AsyncFileSize");
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    uint64_t Open(const std::string& path)
    {
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path, error);
        EXPECT_NE(id, 0u) << error;
        return id;
    }
    static std::string CoreText(uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()); }
    static OvEditorView* Pane(uint64_t id)
    {
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        return panes.empty() ? nullptr : panes.front();
    }
    // Types text at the logical (offset, line) of the document's first pane.
    static void Insert(uint64_t id, int line, int offset, const char* text)
    {
        OvEditorView* pane = Pane(id);
        ASSERT_NE(pane, nullptr);
        OVSetCaretLogical(pane, offset, line, false);
        EXPECT_TRUE(OVInsertString(pane, Utf8ToU16(text), false, false));
    }
    bool Answer(int response)
    {
        if (!SpinUntil([] { return OVOpenQuestion() != nullptr; }))
            return false;
        gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), response);
        return true;
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
};

TEST_F(DocumentWindowTest, ALargeFileShowsItsWindowWithProgressAndStopLeavesAUsableDocument)
{
    OVSetOptionInt("AsyncFileSize", 1);
    std::string line = "2026-12-18 12:00:00.000 INFO a line of a generated log file for reading\n";
    std::string big;
    big.reserve(200u << 20);
    while (big.size() < (200u << 20))
        big += line;
    const std::string path = Write("big.log", big);
    big.clear();
    const uint64_t id = Open(path);
    ASSERT_EQ(OVOpenDocuments().size(), 1u) << "the empty untitled document gave way";
    ASSERT_TRUE(OVDocumentOf(id)->Reading());
    EXPECT_NE(OVReadingProgress(id), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(OVDocumentWindow(id))));
    EXPECT_EQ(OVStatusFields(id).back().rfind("Reading", 0), 0u);

    // While it reads the document has no pane to type into; a split asked for meanwhile
    // comes with the panes.
    EXPECT_TRUE(OVDocumentPanes(id).empty());
    OVToggleSplit(id);
    EXPECT_TRUE(OVDocumentPanes(id).empty());
    bool saved = true;
    OVSaveDocument(id, [&](bool ok, const std::string&) { saved = ok; });
    EXPECT_TRUE(SpinUntil([&] { return !saved; }));

    // The stop comes once the first line is read: a stop before any byte keeps an empty
    // document (the range ends where the read stopped), which a busy machine reaches.
    ASSERT_TRUE(SpinUntil(
        [&] {
            uint64_t read = 0, total = 0;
            return !OVDocumentOf(id)->Reading() ||
                   (OVDocumentOf(id)->ReadProgress(read, total) && read >= 2 * line.size());
        },
        60));
    OVStopReading(id);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 60));
    EXPECT_EQ(OVReadingProgress(id), nullptr);
    const int64_t lines = OVDocumentOf(id)->LineCount();
    EXPECT_GT(lines, 0);
    ASSERT_EQ(OVDocumentPanes(id).size(), 2u);
    Insert(id, 0, 0, "typed ");
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0)), "typed " + line.substr(0, line.size() - 1));
    std::string error;
    const std::string out = (m_folder / "stopped.log").string();
    ASSERT_TRUE(OVSaveDocumentAs(id, out, 65001, false, 0, error)) << error;
    EXPECT_EQ(ReadFile(out).substr(0, 6 + line.size()), "typed " + line);
    std::filesystem::remove(path);
    std::filesystem::remove(out);
}

TEST_F(DocumentWindowTest, SaveAsUtf16AndReopenGivesTheSameText)
{
    const uint64_t id = Open(Write("in.txt", "first \xF0\x9F\x98\x80\nsecond\n"));
    Insert(id, 1, 0, "new ");
    std::string error;
    const std::string out = (m_folder / "out.txt").string();
    ASSERT_TRUE(OVSaveDocumentAs(id, out, 65537, true, 0, error)) << error;
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    EXPECT_EQ(OVDocumentPath(id), out);
    const std::u16string expected = u"first \U0001F600\nnew second\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : expected)
        bytes += {char(unit & 0xFF), char(unit >> 8)};
    EXPECT_EQ(ReadFile(out), bytes);
    const std::string title = gtk_window_get_title(OVDocumentWindow(id));
    EXPECT_EQ(title, "out.txt \u2014 Orvane");
    OVCloseDocument(id);
    const uint64_t again = Open(out);
    EXPECT_EQ(OVDocumentOf(again)->CodePage(), 65537u);
    EXPECT_TRUE(OVDocumentOf(again)->Signature());
    EXPECT_EQ(PaneText(Pane(again)), "first \xF0\x9F\x98\x80\nnew second\n");
    EXPECT_NE(OVStatusFields(again)[3].find("UTF-16LE"), std::string::npos);
}

// The text in a code page's bytes (the converters of the core).
std::string Encode(uint32_t codePage, const std::u16string& text)
{
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(size_t(ov::Utf16ToMultiByte(codePage, 0, text.data(), int(text.size()), bytes.data(),
                                             int(bytes.size()), nullptr)));
    return bytes;
}

// Files without a mark open, as File > Open opens them, in the encoding their head shows: a
// Shift-JIS text, an EUC-JP text and an HTML page declaring windows-1251. The status bar's
// encoding field names the page and the pane shows the decoded text.
TEST_F(DocumentWindowTest, FilesOpenInTheEncodingTheirHeadShows)
{
    const std::u16string japanese = u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\u6F22\u5B57\u3068"
                                    u"\u3072\u3089\u304C\u306A\u3068\u30AB\u30BF\u30AB\u30CA\u3002\n";
    std::u16string japaneseText;
    for (int i = 0; i < 12; ++i)
        japaneseText += japanese;
    const std::u16string russian = u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440\n";
    const std::u16string html = u"<html><head><meta charset=\"windows-1251\"></head><body>\n" + russian +
                                u"</body></html>\n";
    const struct {
        const char* name;
        uint32_t codePage;
        std::u16string text;
        const char* field;
    } cases[] = {{"sjis.txt", 932, japaneseText, "Japanese (Shift-JIS)"},
                 {"euc.txt", 51932, japaneseText, "Japanese (EUC)"},
                 {"page.html", 1251, html, "Cyrillic (Windows)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open(Write(c.name, Encode(c.codePage, c.text)));
        ASSERT_NE(id, 0u);
        EXPECT_EQ(OVDocumentOf(id)->CodePage(), c.codePage);
        EXPECT_FALSE(OVDocumentOf(id)->Signature());
        EXPECT_EQ(PaneText(Pane(id)), U16ToUtf8(c.text));
        const std::vector<std::string> fields = OVStatusFields(id);
        ASSERT_GE(fields.size(), 4u);
        EXPECT_NE(fields[3].find(c.field), std::string::npos) << fields[3];
    }
}

TEST_F(DocumentWindowTest, CloseQuestionSaveDontSaveAndCancelDoWhatTheySay)
{
    struct CCase {
        const char* name;
        int response;
        bool closed;
        bool written;
    } cases[] = {{"save", GTK_RESPONSE_ACCEPT, true, true},
                 {"dont_save", GTK_RESPONSE_REJECT, true, false},
                 {"cancel", GTK_RESPONSE_CANCEL, false, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(std::string(c.name) + ".txt", "old\n");
        const uint64_t id = Open(path);
        Insert(id, 0, 0, "new ");
        int result = -1;
        OVCloseDocuments({id}, [&](bool ok) { result = ok; });
        ASSERT_TRUE(Answer(c.response));
        ASSERT_TRUE(SpinUntil([&] { return result != -1; }));
        EXPECT_EQ(result, int(c.closed));
        EXPECT_EQ(OVDocumentOf(id) == nullptr, c.closed);
        EXPECT_EQ(ReadFile(path), c.written ? "new old\n" : "old\n");
        if (!c.closed) {
            EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
            OVCloseDocument(id);
        }
    }
}

TEST_F(DocumentWindowTest, AnEditInOneSplitPaneShowsInTheOtherAndInTheCore)
{
    const uint64_t id = Open(Write("split.txt", "alpha\nbeta\ngamma\n"));
    OVToggleSplit(id);
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    ASSERT_EQ(panes.size(), 2u);
    OVSetCaretLogical(panes[1], 4, 1, false);
    ASSERT_TRUE(OVInsertString(panes[1], u"!", false, false));
    EXPECT_EQ(PaneText(panes[0]), "alpha\nbeta!\ngamma\n");
    EXPECT_EQ(CoreText(id), "alpha\nbeta!\ngamma\n");
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    EXPECT_NE(std::string(gtk_window_get_title(OVDocumentWindow(id))).find("\u2022"), std::string::npos)
        << "the title marks the edit";
    OVToggleSplit(id);
    EXPECT_EQ(OVDocumentPanes(id).size(), 1u);
    EXPECT_EQ(OVDocumentPanes(id).front(), panes[0]);
}

// Ctrl+S of a document whose lines are read in place from its file (UseFileBased on, from
// 1 MiB up): the status bar says in red why it cannot be saved and to use Save As, the file
// keeps its bytes and the title its edited mark, and Save As stays offered. After a Save As
// to another file, Ctrl+S saves there while the lines are still read from the first file.
TEST_F(DocumentWindowTest, CtrlSOfAFileReadInPlaceSaysToSaveAsAndHarmsNothing)
{
    const ov::test::CReadInPlaceOptions options;
    const std::string big = ov::test::ReadInPlaceText();
    const std::string path = Write("inplace.txt", big);
    const std::string moved = (m_folder / "moved.txt").string();
    const uint64_t id = Open(path);
    ASSERT_TRUE(SpinUntil([&] { return Pane(id) != nullptr && !OVDocumentOf(id)->Reading(); }));
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const auto edited = [&] { return OVDocumentOf(id)->IsEdited(); };
    const auto marked = [&] { return std::string(gtk_window_get_title(window)).find("\u2022") != std::string::npos; };

    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "x"}));
    ASSERT_TRUE(SpinUntil(edited));
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "ctrl+s"}));
    // The read's figures stand there until the save's answer replaces them.
    ASSERT_TRUE(SpinUntil([&] { return OVStatusMessage(id).find("could not be saved") != std::string::npos; }))
        << OVStatusMessage(id);
    const std::string said = OVStatusMessage(id);
    EXPECT_NE(said.find("\u201c" + path + "\u201d could not be saved:"), std::string::npos) << said;
    EXPECT_NE(said.find("reads its text from this file while it is edited"), std::string::npos) << said;
    EXPECT_NE(said.find("File > Save As"), std::string::npos) << said;
    EXPECT_NE(said.find("Nothing was written."), std::string::npos) << said;
    EXPECT_FALSE(HoldsBareCode(said)) << said;
    EXPECT_EQ(OVStatusMessageHighlight(id), 3) << "in red";
    EXPECT_TRUE(ReadFile(path) == big) << "the file keeps its bytes";
    EXPECT_TRUE(edited());
    EXPECT_TRUE(marked());
    EXPECT_EQ(OVDocumentPath(id), path);
    OVUpdateCommandStates();
    EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "saveDocumentAs"));

    // What the Save As panel does with the name chosen in it.
    std::string error;
    ASSERT_TRUE(OVSaveDocumentAs(id, moved, OVDocumentOf(id)->CodePage(), false, 0, error)) << error;
    EXPECT_TRUE(ReadFile(moved) == "x" + big);
    EXPECT_FALSE(edited());
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "y"}));
    ASSERT_TRUE(SpinUntil(edited));
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "ctrl+s"}));
    EXPECT_TRUE(SpinUntil([&] { return !edited(); })) << OVStatusMessage(id);
    EXPECT_TRUE(ReadFile(moved) == "xy" + big);
    EXPECT_TRUE(ReadFile(path) == big) << "the lines' own file keeps its bytes";
    EXPECT_EQ(OVStatusMessage(id), "");
    EXPECT_TRUE(SpinUntil([&] { return !marked(); })) << gtk_window_get_title(window);
    OVCloseDocument(id);
    std::filesystem::remove(path);
    std::filesystem::remove(moved);
}

// The window's title through real keys: caret moves refresh the status at every step but
// leave the title as it was, never given anew; a typed letter marks it edited once, Undo
// takes the mark off once, and the text shown is the document's state at each step.
TEST_F(DocumentWindowTest, TheWindowTitleIsGivenAnewOnlyWhenItChanges)
{
    const uint64_t id = Open(Write("title.txt", "alpha\nbeta\ngamma\n"));
    ASSERT_TRUE(SpinUntil([&] { return Pane(id) != nullptr; }));
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const std::string plain = gtk_window_get_title(window);
    int given = 0;
    const gulong handler = g_signal_connect(window, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                                                ++*static_cast<int*>(data);
                                            }),
                                            &given);
    const auto caretField = [&] { return OVStatusFields(id).empty() ? std::string() : OVStatusFields(id)[0]; };
    struct CStep {
        std::vector<std::string> keys;
        std::string caret;  // the status field once the keys were handled
        bool edited;
        int given;          // title notifications so far
    };
    const CStep steps[] = {
        {{"Right", "Right"}, "Ln 1, Col 3", false, 0},
        {{"Down"}, "Ln 2, Col 3", false, 0},
        {{"shift+End"}, "Ln 2, Col 5", false, 0},
        {{"x"}, "Ln 2, Col 4", true, 1},
        {{"Up", "Home"}, "Ln 1, Col 1", true, 1},
        {{"ctrl+z"}, "Ln 2, Col 5", false, 2},  // the selection typed over comes back
        {{"Down", "End"}, "Ln 3, Col 6", false, 2},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.caret);
        std::vector<std::string> args = {"key", "--window", "WID"};
        args.insert(args.end(), step.keys.begin(), step.keys.end());
        ASSERT_TRUE(GtkTestXDo(xid, args));
        EXPECT_TRUE(SpinUntil([&] { return caretField() == step.caret; })) << caretField();
        EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->IsEdited() == step.edited; }));
        const std::string title = gtk_window_get_title(window);
        EXPECT_EQ(title.find("\u2022") != std::string::npos, step.edited) << title;
        if (!step.edited) {
            EXPECT_EQ(title, plain);
        }
        EXPECT_EQ(given, step.given) << "the title is given anew only when it changes";
    }
    g_signal_handler_disconnect(window, handler);
}

// The status bar's position by real keys over a line of wide characters, a surrogate pair
// and a combining mark and over a line with a tab: the column is the display column of the
// configuration's column mode (a wide character and the pair take two, the mark none, a tab
// one), never the count of UTF-16 units before the caret; a selection made by Shift+Home
// shows its count of units.
TEST_F(DocumentWindowTest, TheStatusBarPositionCountsDisplayColumnsByKeys)
{
    // "\u3042\U0001F600e\u0301x" then "ab\tc".
    const uint64_t id = Open(Write("columns.txt", "\xe3\x81\x82\xf0\x9f\x98\x80"
                                                  "e\xcc\x81"
                                                  "x\nab\tc\n"));
    ASSERT_TRUE(SpinUntil([&] { return Pane(id) != nullptr; }));
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const auto field = [&](size_t i) { return OVStatusFields(id).size() > i ? OVStatusFields(id)[i] : std::string(); };
    ASSERT_EQ(OVDocumentOf(id)->CoreDocument()->m_pConfig->m_CustomizeInfo.m_bShowLogicalLine, 1);
    struct CStep {
        std::vector<std::string> keys;
        std::string position;  // the position field once the keys were handled
        std::string selected;  // the selection field
    };
    const CStep steps[] = {
        {{"ctrl+Home"}, "Ln 1, Col 1", "Characters: 0"},
        {{"Right"}, "Ln 1, Col 3", "Characters: 0"},  // after the wide character
        {{"Right"}, "Ln 1, Col 5", "Characters: 0"},  // after the pair, two columns
        {{"Right"}, "Ln 1, Col 6", "Characters: 0"},  // after e and its mark
        {{"End"}, "Ln 1, Col 7", "Characters: 0"},
        {{"shift+Home"}, "Ln 1, Col 1", "Characters: 6"},  // six UTF-16 units
        // The configuration's column mode counts a tab as one column of its own (the mode
        // that expands tabs to their stops is another).
        {{"Down", "End"}, "Ln 2, Col 5", "Characters: 0"},
        {{"Left"}, "Ln 2, Col 4", "Characters: 0"},
        {{"Left"}, "Ln 2, Col 3", "Characters: 0"},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.position);
        std::vector<std::string> args = {"key", "--window", "WID"};
        args.insert(args.end(), step.keys.begin(), step.keys.end());
        ASSERT_TRUE(GtkTestXDo(xid, args));
        EXPECT_TRUE(SpinUntil([&] { return field(0) == step.position; })) << field(0);
        EXPECT_TRUE(SpinUntil([&] { return field(1) == step.selected; })) << field(1);
    }
    OVCloseDocument(id);
}

// The status bar's item settings go back to their defaults however a test ends.
struct CStatusItemsRestored {
    CStatusItemsRestored() = default;
    CStatusItemsRestored(uint32_t bits, const std::vector<int64_t>& order) { OVSetStatusItems(bits, order); }
    ~CStatusItemsRestored()
    {
        OVSetStatusItems(OVDefaultStatusShowBits, {});
        OVUserDefaults::Standard().Remove("OVStatusShowBits");
        OVUserDefaults::Standard().Remove("OVStatusOrder");
    }
    CStatusItemsRestored(const CStatusItemsRestored&) = delete;
    CStatusItemsRestored& operator=(const CStatusItemsRestored&) = delete;
};

// The status bar's selected lines field and line ends field by real keys and a real click:
// the lines field counts the lines the selection touches of all lines; a file of mixed line
// ends says so (the kind for new lines is another); a file of more lines than the fields
// compute unasked shows the line ends placeholder until a click on it computes them.
TEST_F(DocumentWindowTest, TheStatusBarShowsSelectedLinesAndLineEndsByKeysAndAClick)
{
    // The line ends item is not among the default items: chosen here.
    const CStatusItemsRestored chosen(OVDefaultStatusShowBits | 1u << 8, {});
    const auto fieldOf = [](uint64_t id, size_t i) {
        return OVStatusFields(id).size() > i ? OVStatusFields(id)[i] : std::string();
    };
    const uint64_t id = Open(Write("mixed.txt", "a\r\nb\nc\r\nd"));
    ASSERT_TRUE(SpinUntil([&] { return Pane(id) != nullptr; }));
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    EXPECT_TRUE(SpinUntil([&] { return fieldOf(id, 4) == "Mixed line ends"; })) << fieldOf(id, 4);
    struct CStep {
        std::vector<std::string> keys;
        std::string lines;  // the selected lines field once the keys were handled
    };
    const CStep steps[] = {
        {{"ctrl+Home"}, "Lines: 0 of 4"},
        {{"shift+Down"}, "Lines: 1 of 4"},
        {{"shift+Down", "shift+End"}, "Lines: 2 of 4"},
        {{"ctrl+a"}, "Lines: 4 of 4"},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.lines);
        std::vector<std::string> args = {"key", "--window", "WID"};
        args.insert(args.end(), step.keys.begin(), step.keys.end());
        ASSERT_TRUE(GtkTestXDo(xid, args));
        EXPECT_TRUE(SpinUntil([&] { return fieldOf(id, 2) == step.lines; })) << fieldOf(id, 2);
    }
    OVCloseDocument(id);

    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "line\n";
    const uint64_t big = Open(Write("many.txt", many));
    ASSERT_TRUE(SpinUntil([&] { return Pane(big) != nullptr && !OVDocumentOf(big)->Reading(); }));
    GtkWindow* bigWindow = OVDocumentWindow(big);
    ASSERT_TRUE(GtkTestFocusWindow(bigWindow));
    // The placeholder is the field's title, then the words that a click computes it.
    const auto placeholder = [&] {
        const std::string text = fieldOf(big, 4);
        const std::string tail = ": (click to compute)";
        return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(SpinUntil(placeholder)) << fieldOf(big, 4);
    // The fields follow the message label in the bar in the items' order: the line ends
    // field after the encoding and INS/OVR.
    GtkWidget* label = OVStatusMessageLabel(big);
    ASSERT_NE(label, nullptr);
    for (int i = 0; i < 4 && label; ++i)
        label = gtk_widget_get_next_sibling(label);
    ASSERT_EQ(label, OVStatusItemLabel(big, 8));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_visible(label) && gtk_widget_get_width(label) > 0; }));
    ASSERT_TRUE(GtkTestClickMiddle(label));
    EXPECT_TRUE(SpinUntil([&] { return fieldOf(big, 4) == "LF"; })) << fieldOf(big, 4);
    OVCloseDocument(big);
}

// The pane's status fields that the status bar's item settings choose (the character code,
// the selected words and columns, the average and sum of the selected numbers, the bookmarks
// and the selection mode), by real keys and real clicks: hidden by the default items; shown,
// in the settings' order, once chosen; the selected characters field counts the selection;
// on a selection of more lines than the fields compute unasked each shows its placeholder
// until a click on it computes it (a click on the sum computes the average too).
TEST_F(DocumentWindowTest, TheStatusBarShowsThePaneFieldsTheItemSettingsChooseByKeysAndClicks)
{
    const CStatusItemsRestored restore;
    const auto fieldOf = [](uint64_t id, size_t i) {
        return OVStatusFields(id).size() > i ? OVStatusFields(id)[i] : std::string();
    };
    const auto items = [](uint64_t id) {
        std::string all;
        for (const auto& [code, text] : OVStatusItemFields(id))
            all += "[" + std::to_string(code) + " " + text + "]";
        return all;
    };
    const uint64_t id = Open(Write("numbers.txt", "12 apples, 30 pears\nword two\n"));
    ASSERT_TRUE(SpinUntil([&] { return Pane(id) != nullptr; }));
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const auto keys = [&](std::vector<std::string> names) {
        std::vector<std::string> args = {"key", "--window", "WID"};
        args.insert(args.end(), names.begin(), names.end());
        return GtkTestXDo(xid, args);
    };
    EXPECT_TRUE(SpinUntil([&] { return fieldOf(id, 1) == "Characters: 0"; })) << fieldOf(id, 1);
    EXPECT_EQ(items(id), "") << "none of them is among the default items";

    // Every one of them chosen, the selection mode first and the sum before the average.
    uint32_t bits = OVDefaultStatusShowBits;
    for (int code : {3, 10, 12, 13, 14, 16, 17, 20})
        bits |= 1u << code;
    OVSetStatusItems(bits, {0, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 13, 15, 16, 17, 18, 19, 21});
    struct CStep {
        std::vector<std::string> keys;
        std::string characters;  // the selected characters field once the keys were handled
        std::string items;       // the shown pane fields, in bar order
    };
    const CStep steps[] = {
        {{"ctrl+Home"}, "Characters: 0",
         "[3 U+0031(0x31)][10 Words: 0][12 Columns: 0 of 0][14 Sum:  ][13 Average:  ][16 Normal Mode][17 Bookmarks: 0]"},
        // The character code shows no more once more than the character is selected.
        {{"shift+End"}, "Characters: 19", "[10 Words: 4][12 Columns: 0 of 0][14 Sum: 42][13 Average: 21][16 Normal Mode][17 Bookmarks: 0]"},
        {{"Down", "ctrl+F2"}, "Characters: 0",
         "[3 U+000A(0x0A)][10 Words: 0][12 Columns: 0 of 0][14 Sum:  ][13 Average:  ][16 Normal Mode][17 Bookmarks: 1]"},
        {{"Home", "shift+Right"}, "Characters: 1",
         "[3 U+0077(0x77)][10 Words: 1][12 Columns: 0 of 0][14 Sum:  ][13 Average:  ][16 Normal Mode][17 Bookmarks: 1]"},
        // A box one character wide over the two lines (the Windows-style key map's box keys):
        // "1" and "w", each row counted with a CR+LF as the box copy counts its rows.
        {{"Home", "ctrl+alt+Up", "ctrl+alt+Right"}, "Characters: 6",
         "[20 Box selection][10 Words: 2][12 Columns: 0 of 0][14 Sum: 1][13 Average: 1][16 Normal Mode][17 Bookmarks: 1]"},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.items);
        ASSERT_TRUE(keys(step.keys));
        EXPECT_TRUE(SpinUntil([&] { return fieldOf(id, 1) == step.characters && items(id) == step.items; }))
            << fieldOf(id, 1) << " " << items(id);
    }
    OVCloseDocument(id);

    // The words, the sum and the average alone: their placeholders fit in the window's width.
    OVSetStatusItems(OVDefaultStatusShowBits | 1u << 10 | 1u << 13 | 1u << 14, {});
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "1 2\n";
    const uint64_t big = Open(Write("many_numbers.txt", many));
    ASSERT_TRUE(SpinUntil([&] { return Pane(big) != nullptr && !OVDocumentOf(big)->Reading(); }));
    GtkWindow* bigWindow = OVDocumentWindow(big);
    ASSERT_TRUE(GtkTestFocusWindow(bigWindow));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(big))));
    const std::string bigXid =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(bigWindow))));
    ASSERT_TRUE(GtkTestXDo(bigXid, {"key", "--window", "WID", "ctrl+a"}));
    const std::string waiting =
        "[10 Words: (click to compute)][13 Average: (click to compute)][14 Sum: (click to compute)]";
    EXPECT_TRUE(SpinUntil([&] { return fieldOf(big, 1) == "Characters: (click to compute)" && items(big) == waiting; }))
        << fieldOf(big, 1) << " " << items(big);
    // However many fields show, the bar keeps to the window's width: each field inside it.
    const auto inside = [&] {
        for (int code : {9, 10, 13, 14}) {
            graphene_rect_t b;
            GtkWidget* label = OVStatusItemLabel(big, code);
            if (!label || !gtk_widget_compute_bounds(label, GTK_WIDGET(bigWindow), &b) ||
                b.origin.x + b.size.width > gtk_widget_get_width(GTK_WIDGET(bigWindow)) + 0.5)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(SpinUntil([&] { return GtkTestWaitUntilStill(OVStatusItemLabel(big, 14)) && inside(); }));
    const auto click = [&](int code) {
        GtkWidget* label = OVStatusItemLabel(big, code);
        // Clicked once the bar's new texts are laid out and stay where they are.
        return label && SpinUntil([&] { return gtk_widget_get_visible(label) && gtk_widget_get_width(label) > 0; }) &&
               GtkTestWaitUntilStill(label) && GtkTestClickMiddle(label);
    };
    ASSERT_TRUE(click(14));
    EXPECT_TRUE(SpinUntil([&] {
        return items(big) == "[10 Words: (click to compute)][13 Average: 1.5][14 Sum: 15,000]";
    })) << items(big);
    EXPECT_EQ(fieldOf(big, 1), "Characters: (click to compute)") << "a click computes its own field only";
    ASSERT_TRUE(click(10));
    EXPECT_TRUE(SpinUntil([&] {
        return items(big) == "[10 Words: 10,000][13 Average: 1.5][14 Sum: 15,000]";
    })) << items(big);
    ASSERT_TRUE(click(9));
    EXPECT_TRUE(SpinUntil([&] { return fieldOf(big, 1) == "Characters: 20,000"; })) << fieldOf(big, 1);
    // Another selection waits for a click again.
    ASSERT_TRUE(GtkTestXDo(bigXid, {"key", "--window", "WID", "ctrl+End", "shift+ctrl+Home"}));
    EXPECT_TRUE(SpinUntil([&] { return fieldOf(big, 1) == "Characters: (click to compute)" && items(big) == waiting; }))
        << fieldOf(big, 1) << " " << items(big);
    OVCloseDocument(big);
}

// The status shows the caret of the pane that moved it last, and the selection's size.
TEST_F(DocumentWindowTest, TheStatusFollowsTheCaretOfEachPane)
{
    const uint64_t id = Open(Write("status.txt", "alpha\nbeta\ngamma\n"));
    OVToggleSplit(id);
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    ASSERT_EQ(panes.size(), 2u);
    struct CCase {
        const char* name;
        int pane;
        int x, line;
        bool extend;
        const char* position;
        const char* selected;
    } cases[] = {{"first", 0, 3, 1, false, "Ln 2, Col 4", "Characters: 0"},
                 {"second", 1, 5, 2, false, "Ln 3, Col 6", "Characters: 0"},
                 {"second_extends", 1, 1, 0, true, "Ln 1, Col 2", "Characters: 15"},
                 {"first_again", 0, 0, 2, false, "Ln 3, Col 1", "Characters: 0"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVSetCaretLogical(panes[size_t(c.pane)], c.x, c.line, c.extend);
        const std::vector<std::string> fields = OVStatusFields(id);
        ASSERT_GE(fields.size(), 2u);
        EXPECT_EQ(fields[0], c.position);
        EXPECT_EQ(fields[1], c.selected);
    }
}

// Random typing and deletions through the pane keep the core's text equal to a plain string
// edited the same way (seeded; the log of operations is printed on a failure).
TEST_F(DocumentWindowTest, PaneEditsReachTheCoreUnitForUnit)
{
    std::u16string model = u"one\ntwo \u00E9\nthree \U0001F600 x\n";
    const uint64_t id = Open(Write("model.txt", U16ToUtf8(model)));
    OvEditorView* pane = Pane(id);
    ASSERT_NE(pane, nullptr);
    std::mt19937 random(1234);
    const std::u16string pieces[] = {u"a", u"\n", u"\u00E9", u"\U0001F600", u"xy\nz"};
    // A position of the model, never inside a surrogate pair, as logical (x, line).
    auto at = [&](size_t offset) {
        while (offset > 0 && offset < model.size() && (model[offset] & 0xFC00) == 0xDC00)
            --offset;
        return offset;
    };
    auto place = [&](size_t offset, bool extend) {
        const size_t lineStart = model.rfind(u'\n', offset == 0 ? std::u16string::npos : offset - 1);
        const size_t begin = offset == 0 || lineStart == std::u16string::npos ? 0 : lineStart + 1;
        const int64_t line = std::count(model.begin(), model.begin() + std::ptrdiff_t(begin), u'\n');
        OVSetCaretLogical(pane, int64_t(offset - begin), line, extend);
    };
    std::string log;
    for (int step = 0; step < 200; ++step) {
        size_t first = at(random() % (model.size() + 1));
        if (random() % 2) {
            const std::u16string& piece = pieces[random() % 5];
            log += "insert@" + std::to_string(first) + " ";
            place(first, false);
            ASSERT_TRUE(OVInsertString(pane, piece, false, false)) << log;
            model.insert(first, piece);
        } else {
            size_t second = at(random() % (model.size() + 1));
            if (second < first)
                std::swap(first, second);
            log += "delete@" + std::to_string(first) + "-" + std::to_string(second) + " ";
            if (first == second)
                continue;
            place(first, false);
            place(second, true);
            ASSERT_TRUE(OVRunPaneCommand(pane, "ID_DELETE")) << log;
            model.erase(first, second - first);
        }
        ASSERT_EQ(CoreText(id), U16ToUtf8(model)) << log;
    }
    EXPECT_EQ(PaneText(pane), U16ToUtf8(model));
}

TEST_F(DocumentWindowTest, ReloadInAnotherEncodingAsksWhenEdited)
{
    const std::string path = Write("latin.txt", "caf\xE9\n");
    const uint64_t id = Open(path);
    Insert(id, 0, 0, "edited ");
    int done = -1;
    OVReloadDocument(id, 1252, [&](bool ok, const std::string&) { done = ok; });
    ASSERT_NE(OVOpenAlert(), nullptr) << "an edited document asks first";
    gtk_dialog_response(GTK_DIALOG(OVOpenAlert()), 2);
    ASSERT_TRUE(SpinUntil([&] { return done != -1; }));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    EXPECT_EQ(CoreText(id).rfind("edited ", 0), 0u);

    done = -1;
    OVReloadDocument(id, 1252, [&](bool ok, const std::string&) { done = ok; });
    ASSERT_NE(OVOpenAlert(), nullptr);
    gtk_dialog_response(GTK_DIALOG(OVOpenAlert()), 1);
    ASSERT_TRUE(SpinUntil([&] { return done != -1; }));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    EXPECT_EQ(OVDocumentOf(id)->CodePage(), 1252u);
    EXPECT_EQ(PaneText(Pane(id)), "caf\xC3\xA9\n");
    EXPECT_EQ(OVDocumentPanes(id).size(), 1u) << "the read again gives the document its pane again";

    // Unedited, the reload does not ask.
    done = -1;
    OVReloadDocument(id, 65001, [&](bool ok, const std::string&) { done = ok; });
    EXPECT_EQ(OVOpenAlert(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return done != -1; }));
}

TEST_F(DocumentWindowTest, LinksFindTheOpenDocumentAndTabsShareAWindow)
{
    const std::string path = Write("same.txt", "x\n");
    const uint64_t id = Open(path);
    ASSERT_EQ(::link(path.c_str(), (m_folder / "hard.txt").c_str()), 0);
    ASSERT_EQ(::symlink(path.c_str(), (m_folder / "soft.txt").c_str()), 0);
    EXPECT_EQ(Open((m_folder / "hard.txt").string()), id);
    EXPECT_EQ(Open((m_folder / "soft.txt").string()), id);
    const uint64_t other = Open(Write("other.txt", "y\n"));
    EXPECT_NE(other, id);
    EXPECT_EQ(OVDocumentWindow(other), OVDocumentWindow(id)) << "documents open as tabs";
    EXPECT_EQ(OVOpenDocuments().size(), 2u);
}

}  // namespace

namespace {

TEST_F(DocumentWindowTest, RecentFilesTextChangedSignalAndSaveBeforeClose)
{
    const std::string path = Write("recent.txt", "r\n");
    const std::string plain = Write("plain.txt", "p\n");
    const uint64_t id = Open(path);
    const uint64_t unedited = Open(plain);
    guint64 heard = 0;
    const gulong handler = g_signal_connect(OVDocumentNotifier(), "OVDocumentTextChangedNotification",
                                            G_CALLBACK(+[](GObject*, guint64 doc, gpointer data) {
                                                *static_cast<guint64*>(data) = doc;
                                            }),
                                            &heard);
    Insert(id, 0, 0, "x");
    EXPECT_EQ(heard, id);
    g_signal_handler_disconnect(OVDocumentNotifier(), handler);

    int saved = -1;
    OVSaveBeforeClose({unedited, id}, [&](bool ok) { saved = ok; });
    ASSERT_TRUE(SpinUntil([&] { return saved != -1; }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(ReadFile(path), "xr\n");
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());

    OVCloseDocument(id);
    EXPECT_EQ(OVDocumentOf(id), nullptr);
    const uint64_t again = OVReopenClosedDocument(GTK_APPLICATION(m_app));
    ASSERT_NE(again, 0u);
    EXPECT_EQ(OVDocumentPath(again), path);

    GMenu* menu = OVNewEncodingMenu();
    GMenuModel* first = g_menu_model_get_item_link(G_MENU_MODEL(menu), 0, G_MENU_LINK_SECTION);
    GVariant* target = g_menu_model_get_item_attribute_value(first, 0, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_INT64);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(g_variant_get_int64(target), int64_t(OVAutoDetectCodePage));
    g_variant_unref(target);
    gchar* action = nullptr;
    g_menu_model_get_item_attribute(first, 0, G_MENU_ATTRIBUTE_ACTION, "s", &action);
    EXPECT_STREQ(action, "app.reopenWithEncoding") << "the command's action, with the code page as its tag";
    g_free(action);
    g_object_unref(first);
    g_object_unref(menu);
}

}  // namespace

namespace {

// A long core operation on the document's queue shows in its page's progress area, and Stop
// cancels it through the progress object the core polls.
TEST_F(DocumentWindowTest, ACoreOperationShowsProgressAndStopCancelsIt)
{
    const uint64_t id = Open(Write("work.txt", "w\n"));
    std::atomic<int> steps {0};
    bool finished = false;
    OVDocumentOf(id)->CoreOwner()->RunCoreWork(
        [&](CDocumentRecord& core) {
            CDocProgress* progress = core.Doc().GetProgress();
            progress->Start(0, 1000, 0, false);
            progress->Begin(0, u"Working", false, false, false);
            for (int i = 0; i < 100000 && progress->SetPos(i % 1000, 1000); ++i) {
                ++steps;
                g_usleep(1000);
            }
            progress->End();
        },
        [&](bool ran) { finished = ran; });
    ASSERT_TRUE(SpinUntil([&] { return OVReadingProgress(id) != nullptr; }));
    ASSERT_TRUE(SpinUntil([&] { return steps > 5; }));
    OVStopReading(id);
    ASSERT_TRUE(SpinUntil([&] { return finished; }));
    EXPECT_LT(steps, 100000);
    EXPECT_TRUE(SpinUntil([&] { return OVReadingProgress(id) == nullptr; }));
}

}  // namespace

namespace {

TEST_F(DocumentWindowTest, DroppedFilesOpenAndAnEmptyDropIsNotTaken)
{
    GtkWindow* window = OVDocumentWindow(OVOpenDocuments().front().id);
    EXPECT_FALSE(OVOpenDroppedFiles(GTK_APPLICATION(m_app), {}, window));
    const std::string a = Write("drop-a.txt", "a\n"), b = Write("drop-b.txt", "b\n");
    EXPECT_TRUE(OVOpenDroppedFiles(GTK_APPLICATION(m_app), {a, b, (m_folder / "missing").string()}, window));
    std::vector<std::string> paths;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        paths.push_back(OVDocumentPath(doc.id));
    EXPECT_EQ(paths, (std::vector<std::string> {a, b})) << "the empty untitled document gave way";
}

}  // namespace

namespace {

// "OVOpenIn": 0 a window per document, 1 tabs, 2 tabs for documents with a file.
TEST_F(DocumentWindowTest, OpenInChoosesTabsOrWindows)
{
    struct CCase {
        const char* mode;
        bool fileShares;
        bool untitledShares;
    } cases[] = {{"0", false, false}, {"1", true, true}, {"2", true, false}};
    int serial = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", c.mode}}));
        const uint64_t first = Open(Write("first" + std::to_string(++serial) + ".txt", "1\n"));
        const uint64_t second = Open(Write("second" + std::to_string(serial) + ".txt", "2\n"));
        const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
        EXPECT_EQ(OVDocumentWindow(second) == OVDocumentWindow(first), c.fileShares);
        EXPECT_EQ(OVDocumentWindow(untitled) == OVDocumentWindow(second), c.untitledShares);
        for (uint64_t id : {first, second, untitled})
            OVCloseDocument(id);
    }
    OVSetArgumentDomain({});
}

}  // namespace

namespace {

// Closing a document while it reads stops the read; its end finds the document closed and
// the core bundle goes with the last holder.
TEST_F(DocumentWindowTest, ClosingWhileReadingStopsTheReadAndFreesTheDocument)
{
    OVSetOptionInt("AsyncFileSize", 1);
    std::string text;
    for (int i = 0; text.size() < (40u << 20); ++i)
        text += "row " + std::to_string(i) + " of a file closed while it reads\n";
    const uint64_t id = Open(Write("closing.txt", text));
    ASSERT_TRUE(OVDocumentOf(id)->Reading());
    std::weak_ptr<CDocumentRecord> core = OVDocumentOf(id)->CoreOwner();
    int result = -1;
    OVCloseDocuments({id}, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, 1) << "a reading document has no changes to ask about";
    EXPECT_EQ(OVDocumentOf(id), nullptr);
    EXPECT_TRUE(SpinUntil([&] { return core.expired(); }, 60));
}

// The pane shows the whole document, however long: an edit far down lands on its line.
TEST_F(DocumentWindowTest, ALongDocumentIsShownWholeInItsPane)
{
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += std::to_string(i) + "\n";
    const uint64_t id = Open(Write("long.txt", text));
    EXPECT_EQ(OVDocumentOf(id)->LineCount(), 30001);
    EXPECT_EQ(OVStatusMessage(id).find("the view shows"), std::string::npos) << OVStatusMessage(id);
    OvEditorView* pane = Pane(id);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_height(GTK_WIDGET(OVTextViewOf(pane))) > 0; }));
    OVGoToLine(pane, 29000, 6);
    EXPECT_TRUE(SpinUntil([&] { return OVTopViewLine(pane) > 20000; })) << OVTopViewLine(pane);
    ASSERT_TRUE(OVInsertString(pane, u"!", false, false));
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->GetLineText(28999), u"28999!");
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->GetLineText(29000), u"29000");
    EXPECT_EQ(OVStatusFields(id)[0], "Ln 29,000, Col 7");
}

}  // namespace

namespace {

// The document commands of the application: neighbouring tab, reopen the most recently
// closed file that is not open, close all others, new and paste, overwrite mode.
TEST_F(DocumentWindowTest, NeighbouringTabsWrapAround)
{
    const uint64_t first = Open(Write("tab1.txt", "1\n"));
    const uint64_t second = Open(Write("tab2.txt", "2\n"));
    const uint64_t third = Open(Write("tab3.txt", "3\n"));
    GtkWindow* window = OVDocumentWindow(first);
    ASSERT_EQ(OVDocumentWindow(third), window);
    struct CStep {
        const char* id;
        uint64_t current;
    } steps[] = {{"ID_LEFT_DOC", third}, {"ID_RIGHT_DOC", first}, {"ID_RIGHT_DOC", second}, {"ID_LEFT_DOC", first}};
    // The first tab selected.
    ASSERT_TRUE(OVSelectDocument(first));
    ASSERT_EQ(OVCurrentDocumentIn(window), first);
    // The page left is hidden only once out of the window (hidden in it, it would tell
    // assistive tools of its new state just before telling them it went).
    struct CHidden {
        int changes = 0, inWindow = 0;
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.id);
        GtkWidget* left = OVDocumentContent(OVCurrentDocumentIn(window));
        ASSERT_NE(left, nullptr);
        CHidden hidden;
        const gulong handler = g_signal_connect(left, "notify::visible", G_CALLBACK(+[](GtkWidget* content, GParamSpec*, CHidden* h) {
                                                    ++h->changes;
                                                    h->inWindow += gtk_widget_get_parent(content) != nullptr;
                                                }),
                                                &hidden);
        const int64_t tag = CCommandRegistry::Shared().Entry(step.id)->tag;
        OVUpdateCommandStates();  // what the idle after the opens does
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "selectSideDocument", g_variant_new_int64(tag));
        g_signal_handler_disconnect(left, handler);
        EXPECT_EQ(OVCurrentDocumentIn(window), step.current);
        EXPECT_FALSE(gtk_widget_get_visible(left));
        EXPECT_EQ(hidden.changes, 1) << "the page left is hidden";
        EXPECT_EQ(hidden.inWindow, 0) << "hidden while still in the window";
    }
    OVCloseDocument(second);
    OVCloseDocument(third);
    EXPECT_FALSE(OVSelectSideDocument(window, 1)) << "one tab has no neighbour";
}

// Tabs of two files of the same name in two folders: a switch between them keeps the window's
// title and gives it no title anew (each giving goes to the window system and to assistive
// tools); a switch to a tab of another name gives its title.
TEST_F(DocumentWindowTest, ASwitchBetweenTabsOfTheSameNameGivesNoTitleAnew)
{
    std::filesystem::create_directories(m_folder / "a");
    std::filesystem::create_directories(m_folder / "b");
    const uint64_t first = Open(Write("a/same.txt", "1\n"));
    const uint64_t second = Open(Write("b/same.txt", "2\n"));
    const uint64_t other = Open(Write("other.txt", "3\n"));
    GtkWindow* window = OVDocumentWindow(first);
    ASSERT_EQ(OVDocumentWindow(second), window);
    ASSERT_EQ(OVDocumentWindow(other), window);
    ASSERT_TRUE(OVSelectDocument(first));
    ASSERT_EQ(OVCurrentDocumentIn(window), first);
    const std::string same = gtk_window_get_title(window);
    ASSERT_NE(same.find("same.txt"), std::string::npos) << same;
    int given = 0;
    const gulong handler = g_signal_connect(window, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) {
                                                ++*static_cast<int*>(n);
                                            }),
                                            &given);
    struct CStep {
        const char* id;
        uint64_t current;
        const char* title;  // a part of the window's title
        int given;          // titles given so far
    } steps[] = {{"ID_RIGHT_DOC", second, "same.txt", 0},
                 {"ID_LEFT_DOC", first, "same.txt", 0},
                 {"ID_LEFT_DOC", other, "other.txt", 1},
                 {"ID_RIGHT_DOC", first, "same.txt", 2}};
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.id);
        const int64_t tag = CCommandRegistry::Shared().Entry(step.id)->tag;
        OVUpdateCommandStates();
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "selectSideDocument", g_variant_new_int64(tag));
        EXPECT_EQ(OVCurrentDocumentIn(window), step.current);
        const std::string title = gtk_window_get_title(window);
        EXPECT_NE(title.find(step.title), std::string::npos) << title;
        EXPECT_EQ(given, step.given);
    }
    g_signal_handler_disconnect(window, handler);
}

// Closing the current tab with the keys in its pane: from the moment its close begins the
// closing document is never its window's current one, not even while the switch to the tab
// that takes its place moves the keys (a command, the status bar or a notification acting
// then would act on the document going); the tab after it becomes current, the last tab gives
// way to the one before; a window's only tab leaves no current document behind; a close the
// save question refuses leaves the tab current with the keys in its pane.
TEST_F(DocumentWindowTest, ATabBeingClosedIsNeverItsWindowsCurrentDocument)
{
    struct CCase {
        const char* name;
        int tabs, closed, after;  // tab indexes; after -1: no tab of the window stays
        bool refused;             // the tab edited, the save question answered Cancel
    } const cases[] = {{"a middle tab gives way to the one after", 3, 1, 2, false},
                       {"the last tab to the one before", 3, 2, 1, false},
                       {"a window's only tab", 1, 0, -1, false},
                       {"a close refused by the save question", 3, 1, 1, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> tabs;
        for (int k = 0; k < c.tabs; ++k)
            tabs.push_back(Open(Write(std::string("closing") + char('0' + k) + ".txt", "text\n")));
        GtkWindow* window = OVDocumentWindow(tabs[0]);
        for (const uint64_t id : tabs)
            ASSERT_EQ(OVDocumentWindow(id), window);
        ASSERT_EQ(OVDocumentsIn(window), tabs) << "the window's tabs are these";
        ASSERT_TRUE(SpinUntil([&] {
            for (const uint64_t id : tabs)
                if (!Pane(id))
                    return false;
            return true;
        }));
        const uint64_t closed = tabs[size_t(c.closed)];
        ASSERT_TRUE(OVSelectDocument(closed));
        if (c.refused)
            Insert(closed, 0, 0, "edited ");
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(closed))));
        struct CSeen {
            GtkWindow* window;
            std::vector<uint64_t> current;
        } seen {window, {}};
        const auto note = +[](GObject*, GParamSpec*, gpointer data) {
            auto* s = static_cast<CSeen*>(data);
            s->current.push_back(OVCurrentDocumentIn(s->window));
        };
        g_object_ref(window);  // the window of an only tab may go with it
        const gulong focus = g_signal_connect(window, "notify::focus-widget", G_CALLBACK(note), &seen);
        // The closing tab's content leaves the window once the tab shown next is current,
        // whether the keys move with the panes or stay in the window's pane.
        GtkWidget* content = OVDocumentContent(closed);
        ASSERT_NE(content, nullptr);
        g_object_ref(content);
        const gulong left = c.after >= 0 ? g_signal_connect(content, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                                                auto* s = static_cast<CSeen*>(data);
                                                                s->current.push_back(OVCurrentDocumentIn(s->window));
                                                            }),
                                                            &seen)
                                         : 0;
        OVUpdateCommandStates();
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "performClose", g_variant_new_int64(0));
        if (c.refused) {
            EXPECT_TRUE(Answer(GTK_RESPONSE_CANCEL));
            SpinUntil([] { return OVOpenQuestion() == nullptr; });
        } else {
            SpinUntil([&] { return OVDocumentOf(closed) == nullptr; });
        }
        g_signal_handler_disconnect(window, focus);
        if (left != 0)
            g_signal_handler_disconnect(content, left);
        g_object_unref(content);
        if (c.refused) {
            ASSERT_NE(OVDocumentOf(closed), nullptr) << "the tab stays";
            for (const uint64_t id : seen.current)
                EXPECT_EQ(id, closed) << "another document became current";
            EXPECT_EQ(OVCurrentDocumentIn(window), closed);
            GtkWidget* keys = gtk_root_get_focus(GTK_ROOT(window));
            EXPECT_TRUE(keys && gtk_widget_is_ancestor(keys, GTK_WIDGET(Pane(closed)))) << "the keys in its pane";
        } else {
            ASSERT_EQ(OVDocumentOf(closed), nullptr) << "the tab closed";
            if (c.after >= 0) {
                EXPECT_FALSE(seen.current.empty()) << "the probe fired: the tab shown took over";
            }
            // Whenever the keys moved or the closing tab's content left the window, the closing
            // document was not current.
            for (const uint64_t id : seen.current)
                EXPECT_NE(id, closed) << "the closing document was current during its close";
            EXPECT_NE(OVCurrentDocumentIn(window), closed);
        }
        if (c.after >= 0 && !c.refused) {
            EXPECT_EQ(OVCurrentDocumentIn(window), tabs[size_t(c.after)]);
            GtkWidget* keys = gtk_root_get_focus(GTK_ROOT(window));
            EXPECT_TRUE(keys && gtk_widget_is_ancestor(keys, GTK_WIDGET(Pane(tabs[size_t(c.after)]))))
                << "the keys in its pane";
        }
        g_object_unref(window);
        for (const uint64_t id : tabs)
            if (OVDocumentOf(id))
                OVCloseDocument(id);
    }
}

TEST_F(DocumentWindowTest, ReopenClosedSkipsAFileOpenedAgainMeanwhile)
{
    const std::string a = Write("closed-a.txt", "a\n"), b = Write("closed-b.txt", "b\n");
    const uint64_t first = Open(a);
    const uint64_t second = Open(b);
    OVCloseDocument(first);
    OVCloseDocument(second);  // b is now the most recently closed
    Open(b);
    const uint64_t reopened = OVReopenClosedDocument(GTK_APPLICATION(m_app));
    ASSERT_NE(reopened, 0u);
    EXPECT_EQ(OVDocumentPath(reopened), a);
    // Both are open now: the next reopen, if any, is a file closed earlier.
    const uint64_t next = OVReopenClosedDocument(GTK_APPLICATION(m_app));
    EXPECT_NE(OVDocumentPath(next), a);
    EXPECT_NE(OVDocumentPath(next), b);
}

TEST_F(DocumentWindowTest, CloseAllOthersKeepsTheCurrentDocument)
{
    const uint64_t a = Open(Write("others-a.txt", "a\n"));
    const uint64_t b = Open(Write("others-b.txt", "b\n"));
    const uint64_t c = Open(Write("others-c.txt", "c\n"));
    Insert(a, 0, 0, "edited ");
    int result = -1;
    OVCloseAllOthers([&](bool ok) { result = ok; });
    ASSERT_TRUE(Answer(GTK_RESPONSE_REJECT)) << "the edited one is asked about";
    ASSERT_TRUE(SpinUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(OVDocumentOf(a), nullptr);
    EXPECT_EQ(OVDocumentOf(b), nullptr);
    ASSERT_NE(OVDocumentOf(c), nullptr);
    EXPECT_EQ(OVOpenDocuments().size(), 1u);
}

TEST_F(DocumentWindowTest, NewAndPasteOpensADocumentWithTheClipboard)
{
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    gdk_clipboard_set_text(clipboard, "pasted \xC3\xA9\nline");
    int pasted = -1;
    const uint64_t id = OVNewAndPaste(GTK_APPLICATION(m_app), [&](bool ok) { pasted = ok; });
    ASSERT_TRUE(SpinUntil([&] { return pasted != -1; }));
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(CoreText(id), "pasted \xC3\xA9\nline");
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
}

// A selection started by one key shows in the status at once: Shift+End, Shift+Home and
// Shift+Down from a caret with no selection, and Shift+Right once more after it.
TEST_F(DocumentWindowTest, ASelectionStartedByOneKeyShowsItsCountInTheStatus)
{
    const uint64_t id = Open(Write("select.txt", "line 1\nline 2\n"));
    OvEditorView* pane = Pane(id);
    ASSERT_NE(pane, nullptr);
    auto selected = [&] {
        for (const std::string& field : OVStatusFields(id))
            if (field.rfind("Characters: ", 0) == 0)
                return field;
        return std::string();
    };
    struct CCase {
        int x, y;
        std::vector<const char*> keys;
        const char* shown;
    };
    const CCase cases[] = {
        {0, 0, {"ID_SHIFT_END"}, "Characters: 6"},
        {6, 0, {"ID_SHIFT_HOME"}, "Characters: 6"},
        {0, 0, {"ID_SHIFT_DOWN"}, "Characters: 7"},
        {0, 1, {"ID_SHIFT_RIGHT"}, "Characters: 1"},
        {0, 1, {"ID_SHIFT_RIGHT", "ID_SHIFT_RIGHT"}, "Characters: 2"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.keys.front()) + " from " + std::to_string(c.x) + "," + std::to_string(c.y));
        OVSetCaretLogical(pane, c.x, c.y, false);
        ASSERT_EQ(selected(), "Characters: 0") << "no selection to begin with";
        for (const char* key : c.keys)
            ASSERT_TRUE(OVRunPaneCommand(pane, key)) << key;
        EXPECT_EQ(selected(), c.shown);
    }
}

TEST_F(DocumentWindowTest, OverwriteModeTypesOverTheTextAndShowsInTheStatus)
{
    const uint64_t id = Open(Write("overwrite.txt", "abc\n"));
    ASSERT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), "toggleOverwrite"));
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "toggleOverwrite", nullptr);
    auto shows = [&](const char* text) {
        const std::vector<std::string> fields = OVStatusFields(id);
        return std::find(fields.begin(), fields.end(), text) != fields.end();
    };
    EXPECT_TRUE(shows("OVR"));
    // A toggle: its boolean state is the menu's check mark.
    OVUpdateCommandStates();
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(m_app), "toggleOverwrite");
    EXPECT_TRUE(g_variant_get_boolean(state));
    g_variant_unref(state);
    OvEditorView* pane = Pane(id);
    OVSetCaretLogical(pane, 0, 0, false);
    OVInsertTypedText(pane, u"X");
    EXPECT_EQ(CoreText(id), "Xbc\n");
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "toggleOverwrite", nullptr);
    EXPECT_TRUE(shows("INS"));
    EXPECT_FALSE(shows("OVR"));
    OVInsertTypedText(pane, u"Y");
    EXPECT_EQ(CoreText(id), "XYbc\n");
}

}  // namespace

namespace {

// The application's window and bar commands run by their IDs: status bar, groups, switching
// by activation order, tabs on and off, the column header settings.
class WindowCommandsTest : public DocumentWindowTest {
protected:
    void TearDown() override
    {
        OVRemoveOption("OVStatusBarHidden");
        OVUserDefaults::Standard().Remove("OVOpenIn");
        OVSetArgumentDomain({});
        g_HostSettings = m_hostSettings;
        DocumentWindowTest::TearDown();
    }
    bool Run(const char* id) { return OVRunCommand(GTK_APPLICATION(m_app), id); }
    bool Enabled(const char* id) { return OVCommandEnabled(GTK_APPLICATION(m_app), id); }
    // The tag whose item carries the check mark of the command's action, OVNoCheckedTag for none.
    int64_t CheckedTag(const char* id)
    {
        OVUpdateCommandStates();
        const COVCommandEntry* entry = CCommandRegistry::Shared().Entry(id);
        GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(m_app), OVActionNameOf(entry->action).c_str());
        if (!state)
            return OVNoCheckedTag + 1;  // not a checked action
        // A toggle's boolean state is the check of its one item, tag 0.
        const int64_t tag = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN)
                                ? (g_variant_get_boolean(state) ? 0 : OVNoCheckedTag)
                                : g_variant_get_int64(state);
        g_variant_unref(state);
        return tag;
    }
    // Makes window the active one, as a click on it would: the toolkit's present, awaited until
    // the application has it in front (a focus given through the X server here would race with
    // the focus a window just made asks for at its map).
    void Activate(GtkWindow* window)
    {
        gtk_window_present(window);
        EXPECT_TRUE(SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }))
            << "the window in front";
    }
    std::vector<uint64_t> OpenTabs(int count, const char* stem)
    {
        std::vector<uint64_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(Open(Write(stem + std::to_string(i) + ".txt", std::to_string(i) + "\n")));
        return ids;
    }

    CHostSettings m_hostSettings = g_HostSettings;
};

TEST_F(WindowCommandsTest, TheStatusBarToggleHidesEveryStatusBarAndIsStored)
{
    const std::vector<uint64_t> ids = OpenTabs(2, "bar");
    // A toggle takes no tag and its state is a boolean (a check mark in menus); a family of
    // checked items keeps its tag and its state names the checked one.
    GActionGroup* group = G_ACTION_GROUP(m_app);
    EXPECT_EQ(g_action_group_get_action_parameter_type(group, "toggleStatusBar"), nullptr);
    EXPECT_TRUE(g_variant_type_equal(g_action_group_get_action_state_type(group, "toggleStatusBar"),
                                     G_VARIANT_TYPE_BOOLEAN));
    EXPECT_TRUE(g_variant_type_equal(g_action_group_get_action_parameter_type(group, "setColumnHeaderType"),
                                     G_VARIANT_TYPE_INT64));
    EXPECT_TRUE(g_variant_type_equal(g_action_group_get_action_state_type(group, "setColumnHeaderType"),
                                     G_VARIANT_TYPE_INT64));
    EXPECT_EQ(CheckedTag("ID_VIEW_STATUS_BAR"), 0) << "shown by default";
    ASSERT_TRUE(Run("ID_VIEW_STATUS_BAR"));
    EXPECT_TRUE(OVOptionBool("OVStatusBarHidden"));
    EXPECT_EQ(CheckedTag("ID_VIEW_STATUS_BAR"), OVNoCheckedTag);
    for (uint64_t id : ids)
        EXPECT_FALSE(OVStatusBarVisible(id));
    const uint64_t later = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    EXPECT_FALSE(OVStatusBarVisible(later)) << "a new document follows the setting";
    ASSERT_TRUE(Run("ID_VIEW_STATUS_BAR"));
    for (uint64_t id : {ids[0], ids[1], later})
        EXPECT_TRUE(OVStatusBarVisible(id));
    EXPECT_EQ(CheckedTag("ID_VIEW_STATUS_BAR"), 0);
}

TEST_F(WindowCommandsTest, ANewGroupTakesTheTabIntoAWindowOfItsOwn)
{
    const std::vector<uint64_t> ids = OpenTabs(3, "group");
    GtkWindow* window = OVDocumentWindow(ids[0]);
    ASSERT_EQ(OVDocumentsIn(window).size(), 3u);
    Activate(window);
    ASSERT_TRUE(OVSelectDocument(ids[1]));
    ASSERT_TRUE(Enabled("ID_NEW_GROUP"));
    ASSERT_TRUE(Run("ID_NEW_GROUP"));
    GtkWindow* own = OVDocumentWindow(ids[1]);
    ASSERT_NE(own, window);
    EXPECT_EQ(OVDocumentsIn(own), std::vector<uint64_t> {ids[1]});
    EXPECT_EQ(OVDocumentsIn(window), (std::vector<uint64_t> {ids[0], ids[2]}));
    EXPECT_EQ(OVDocumentWindows().size(), 2u);
    EXPECT_EQ(CDocumentList::Shared().Current()->Id(), ids[1]) << "the moved tab is selected";
    // A window with one tab cannot give one away.
    Activate(own);
    EXPECT_FALSE(Enabled("ID_NEW_GROUP"));

    // Side by side: each of the two groups gets half the width and the full height.
    Activate(window);
    ASSERT_TRUE(OVSelectDocument(ids[2]));
    const std::vector<COVFrame> frames = OVNewGroup(3);
    ASSERT_EQ(frames.size(), 3u);
    GdkMonitor* monitor = GDK_MONITOR(g_list_model_get_item(gdk_display_get_monitors(gdk_display_get_default()), 0));
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    for (GtkWindow* group : OVDocumentWindows()) {
        int width = 0, height = 0;
        gtk_window_get_default_size(group, &width, &height);
        EXPECT_EQ(width, area.width / 3);
        EXPECT_EQ(height, area.height);
    }
    EXPECT_EQ(frames[1].x, double(area.width) / 3) << "in creation order";
}

TEST_F(WindowCommandsTest, MovingToAGroupWrapsAndASingleGroupRefuses)
{
    const std::vector<uint64_t> ids = OpenTabs(3, "move");
    GtkWindow* first = OVDocumentWindow(ids[0]);
    Activate(first);
    EXPECT_FALSE(OVMoveToGroup(1)) << "a single group has nowhere to go";
    ASSERT_TRUE(OVSelectDocument(ids[2]));
    ASSERT_TRUE(Run("ID_NEW_GROUP"));
    GtkWindow* second = OVDocumentWindow(ids[2]);
    ASSERT_NE(second, first);
    // From the first group backwards lands in the last one.
    Activate(first);
    ASSERT_TRUE(OVSelectDocument(ids[0]));
    ASSERT_TRUE(Run("ID_MOVE_PREV_GROUP"));
    EXPECT_EQ(OVDocumentWindow(ids[0]), second);
    EXPECT_EQ(OVDocumentsIn(second), (std::vector<uint64_t> {ids[2], ids[0]})) << "after the last tab";
    // The last tab of a window moves and its window closes.
    Activate(first);
    ASSERT_TRUE(Run("ID_MOVE_NEXT_GROUP"));
    EXPECT_EQ(OVDocumentWindow(ids[1]), second);
    EXPECT_EQ(OVDocumentWindows(), std::vector<GtkWindow*> {second});
    EXPECT_EQ(OVDocumentOf(ids[1])->CoreDocument()->GetLineText(0), u"1") << "the document moved whole";
}

TEST_F(WindowCommandsTest, SwitchingByActivationOrder)
{
    const std::vector<uint64_t> ids = OpenTabs(4, "order");
    // Activated in the order 0, 3, 1, 2: now 2, then 1, 3, 0.
    for (uint64_t id : {ids[0], ids[3], ids[1], ids[2]})
        ASSERT_TRUE(OVSelectDocument(id));
    ASSERT_EQ(OVDocumentsByActivation().front(), ids[2]);
    struct CStep {
        const char* id;
        uint64_t selected;
    } steps[] = {{"ID_NEXT_ZORDER_DOC", ids[1]},   // the most recent other
                 {"ID_NEXT_ZORDER_DOC", ids[2]},   // and back
                 {"ID_PREV_ZORDER_DOC", ids[0]},   // the least recent
                 {"ID_PREV_ZORDER_DOC", ids[3]}};
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.id);
        ASSERT_TRUE(Run(step.id));
        EXPECT_EQ(OVCurrentDocumentId(), step.selected);
    }
    for (size_t i = 1; i < ids.size(); ++i)
        OVCloseDocument(ids[i]);
    ASSERT_TRUE(Run("ID_NEXT_ZORDER_DOC")) << "runs, and beeps";
    EXPECT_EQ(OVCurrentDocumentId(), ids[0]);
}

// Tabs on by default ("OVOpenIn" absent means 1; the toggle used to read it as 0 and could not
// turn tabs off from there); off gives every tab a window, on merges them into the front
// window; a stored 2 stays when tabs are turned on.
TEST_F(WindowCommandsTest, TabsOnAndOff)
{
    OVUserDefaults::Standard().Remove("OVOpenIn");
    const std::vector<uint64_t> ids = OpenTabs(3, "tabs");
    ASSERT_EQ(OVDocumentWindows().size(), 1u);
    EXPECT_EQ(CheckedTag("ID_WINDOW_COMBINE"), 0) << "the toggle shows tabs on";
    int notified = 0;
    const gulong handler = g_signal_connect_swapped(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification",
                                                    G_CALLBACK(+[](int* n) { ++*n; }), &notified);
    ASSERT_TRUE(Run("ID_WINDOW_COMBINE"));
    EXPECT_EQ(OVOpenIn(), 0);
    EXPECT_EQ(OVDocumentWindows().size(), 3u);
    EXPECT_EQ(CheckedTag("ID_WINDOW_COMBINE"), OVNoCheckedTag);
    OVSetOpenIn(2);
    Activate(OVDocumentWindow(ids[1]));
    ASSERT_TRUE(OVSelectDocument(ids[1]));
    ASSERT_TRUE(Run("ID_WINDOW_COMBINE_ON"));
    EXPECT_EQ(OVOpenIn(), 2) << "files-only tabs stay";
    ASSERT_EQ(OVDocumentWindows().size(), 1u);
    EXPECT_EQ(OVDocumentsIn(OVDocumentWindows().front()).size(), 3u);
    EXPECT_EQ(OVCurrentDocumentId(), ids[1]) << "the front document stays the current one";
    ASSERT_TRUE(Run("ID_WINDOW_COMBINE_OFF"));
    EXPECT_EQ(OVOpenIn(), 0);
    EXPECT_EQ(OVDocumentWindows().size(), 3u);
    EXPECT_EQ(notified, 3);
    g_signal_handler_disconnect(OVViewSettingsNotifier(), handler);
}

// The column header commands: only for a document in a separated-values mode; the type items
// need the header shown and carry the check on the chosen type.
TEST_F(WindowCommandsTest, ColumnHeaderCommandsFollowTheModeAndTheHostSettings)
{
    const uint64_t id = Open(Write("table.csv", "a,b\n1,2\n"));
    ASSERT_TRUE(OVSelectDocument(id));
    OVDocumentOf(id)->CoreDocument()->ChangeCsvMode(0);
    EXPECT_FALSE(Enabled("ID_HEADER_TOGGLE")) << "plain text";
    OVDocumentOf(id)->CoreDocument()->ChangeCsvMode(1);
    ASSERT_TRUE(Enabled("ID_HEADER_TOGGLE"));
    g_HostSettings.m_bShowHeader = true;
    g_HostSettings.m_byteHeaderType = 0;
    EXPECT_EQ(CheckedTag("ID_HEADER_TOGGLE"), 0);
    ASSERT_TRUE(Run("ID_HEADER_ALPHA"));
    EXPECT_EQ(g_HostSettings.m_byteHeaderType, 1);
    EXPECT_EQ(CheckedTag("ID_HEADER_NUM"), 1) << "the check is on the letters item";
    ASSERT_TRUE(Run("ID_HEADER_TOGGLE"));
    EXPECT_FALSE(g_HostSettings.m_bShowHeader);
    EXPECT_FALSE(Enabled("ID_HEADER_ZERO_BASE")) << "the header is hidden";
    ASSERT_TRUE(Run("ID_READ_ONLY_HEADINGS"));
    EXPECT_TRUE(g_HostSettings.m_bNoEditHeadings);
    EXPECT_EQ(CheckedTag("ID_READ_ONLY_HEADINGS"), 0);
}

}  // namespace

namespace {

// The Edit menu reaches the first responder: the focused pane by its own commands, with
// states from its selection and history; another focused widget by its own actions.
// The pane's find commands by their IDs: find word next and previous from a click, add next
// occurrence growing the multi-selection, the highlight off; refused while the document
// reads; the pane's find entry scrolling a far match into view.
TEST_F(WindowCommandsTest, FindWordAddNextOccurrenceAndTheHighlightFromTheCommandTable)
{
    const uint64_t id = Open(Write("words.txt", "alpha beta alpha gamma alpha"));
    OvEditorView* editor = Pane(id);
    ASSERT_NE(editor, nullptr);
    GtkWindow* window = OVDocumentWindow(id);
    Activate(window);
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(editor)->layout.Width() > 100; }));
    // A click in the middle of the first "alpha", through the pane's click. (An xdotool click
    // here leaves the X server in a state that moves the later window-frame tests' windows.)
    COVPane* pane = OVPaneOf(editor);
    OVSetCaretLogical(editor, 2, 0, false);
    const CViewData& d = pane->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptLogicalCaret.x == 2 && !d.m_bSel; }));
    CBasicDoc& doc = *pane->doc;
    EXPECT_EQ(doc.m_bFindHiliteOn, 0);
    EXPECT_FALSE(Enabled("ID_ERASE_FIND_HILITE")) << "no highlight to erase";

    ASSERT_TRUE(Run("ID_FIND_NEXT_WORD"));
    EXPECT_EQ(U16ToUtf8(OVSelectedTextLimit(editor, 0).value_or(u"")), "alpha");
    EXPECT_EQ(d.m_ptSelStart.x, 11);
    EXPECT_EQ(doc.m_bFindHiliteOn, 1);
    ASSERT_TRUE(Run("ID_FIND_PREV_WORD"));
    EXPECT_EQ(d.m_ptSelStart.x, 0);
    ASSERT_TRUE(Run("ID_ADD_NEXT_OCCURRENCE"));
    ASSERT_TRUE(Run("ID_ADD_NEXT_OCCURRENCE"));
    ASSERT_NE(d.m_pSelArray, nullptr);
    ASSERT_EQ(d.m_pSelArray->size(), 3u);
    EXPECT_EQ((*d.m_pSelArray)[0].m_nStartPos, 23);
    EXPECT_EQ((*d.m_pSelArray)[2].m_nStartPos, 0);
    ASSERT_TRUE(Run("ID_ERASE_FIND_HILITE"));
    EXPECT_EQ(doc.m_bFindHiliteOn, 0);

}

// The pane's find entry selects forward and backward and scrolls a far match into view.
TEST_F(WindowCommandsTest, TheFindEntryScrollsAFarMatchIntoView)
{
    std::string lines;
    for (int i = 0; i < 100000; ++i)
        lines += (i == 9 || i == 89999 ? "needle " : "line ") + std::to_string(i) + "\n";
    const uint64_t far = Open(Write("far.txt", lines));
    OvEditorView* farEditor = Pane(far);
    ASSERT_NE(farEditor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(farEditor)->layout.Width() > 100; }));
    COVPane* farPane = OVPaneOf(farEditor);
    const CViewData& fd = farPane->view->m_ViewData;
    EXPECT_EQ(OVFindString(farEditor, u"needle", ovFindNext), 0);
    EXPECT_EQ(fd.m_ptSelStart.y, 9);
    EXPECT_EQ(OVFindString(farEditor, u"needle", ovFindNext), 0);
    EXPECT_EQ(fd.m_ptSelStart.y, 89999);
    const int64_t top = OVTopViewLine(farEditor);
    EXPECT_LE(top, 89999);
    EXPECT_GT(top + farPane->layout.FullRows(), 89999) << "the match is in view";
    EXPECT_EQ(OVFindString(farEditor, u"needle", 0), 0) << "backward";
    EXPECT_EQ(fd.m_ptSelStart.y, 9);
    EXPECT_LE(OVTopViewLine(farEditor), 9);
    EXPECT_EQ(OVFindString(farEditor, u"haystack", ovFindNext), 1);
    EXPECT_EQ(fd.m_ptSelStart.y, 9) << "not found leaves the selection";
    EXPECT_EQ(OVFindStringFromTop(farEditor, u"needle", 0, false), 0) << "backward from the end";
    EXPECT_EQ(fd.m_ptSelStart.y, 89999);
    EXPECT_EQ(U16ToUtf8(OVWordAtCaretForFind(farEditor).value_or(u"")), "needle");
    EXPECT_FALSE(OVSelectionForFindInSelection(farEditor));

}

// While a document reads, the word commands are off.
TEST_F(WindowCommandsTest, TheWordCommandsAreOffWhileADocumentReads)
{
    OVSetOptionInt("AsyncFileSize", 1);
    std::string big;
    const std::string row = "a line of a generated file for reading in the background\n";
    while (big.size() < (64u << 20))
        big += row;
    const uint64_t reading = Open(Write("reading.txt", big));
    big.clear();
    ASSERT_TRUE(OVDocumentOf(reading)->Reading());
    OVSelectDocument(reading);
    const bool enabled = Enabled("ID_FIND_NEXT_WORD");
    ASSERT_TRUE(OVDocumentOf(reading)->Reading());
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(Run("ID_FIND_NEXT_WORD"));
    SpinUntil([&] { return !OVDocumentOf(reading)->Reading(); });
}

// Use Selection for Find, Find Next and Find Previous with the shared find string: the
// selection becomes the find string, the next and previous matches are selected, a string
// found nowhere beeps and says so in words.
TEST_F(WindowCommandsTest, UseSelectionForFindThenFindNextAndPrevious)
{
    OVFindBar::ForgetForTests();
    const uint64_t id = Open(Write("again.txt", "one two one two one"));
    OvEditorView* editor = Pane(id);
    ASSERT_NE(editor, nullptr);
    Activate(OVDocumentWindow(id));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(editor)));
    const CViewData& d = OVPaneOf(editor)->view->m_ViewData;
    std::string message;
    g_signal_connect(editor, "status-message", G_CALLBACK(+[](OvEditorView*, const char* text, gpointer out) {
                         *static_cast<std::string*>(out) = text;
                     }),
                     &message);
    auto run = [&](const char* action) {
        OVUpdateCommandStates();
        ASSERT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action)) << action;
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, g_variant_new_int64(0));
    };
    OVSetCaretLogical(editor, 4, 0, false);
    OVSetCaretLogical(editor, 7, 0, true);
    run("useSelectionForFind");
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "two");
    ASSERT_TRUE(Run("ID_EDIT_REPEAT"));
    EXPECT_EQ(d.m_ptSelStart.x, 12);
    EXPECT_EQ(d.m_ptSelEnd.x, 15);
    ASSERT_TRUE(Run("ID_EDIT_REPEAT_BACK"));
    EXPECT_EQ(d.m_ptSelStart.x, 4);
    EXPECT_EQ(OVFindBar::RecentFindStrings().front(), u"two");
    OVFindBar::SetFindString(u"three");
    ASSERT_TRUE(Run("ID_EDIT_REPEAT"));
    EXPECT_EQ(OVStatusMessage(id), "The string cannot be found.");
    EXPECT_EQ(d.m_ptSelStart.x, 4) << "the selection stays";
    g_signal_handlers_disconnect_by_data(editor, &message);
    OVFindBar::ClearRecentFindStrings();
    OVFindBar::ForgetForTests();
}

// Find Next of a string found nowhere, again and again: the status line says so each time,
// and its tool tip (the message, given anew only when it changes: each giving asks the X
// server where the pointer is) is given once; another message and none are still given.
TEST_F(WindowCommandsTest, TheSameStatusMessageAgainLeavesItsToolTipAlone)
{
    OVFindBar::ForgetForTests();
    const uint64_t id = Open(Write("nowhere.txt", "one two one two one"));
    OvEditorView* editor = Pane(id);
    ASSERT_NE(editor, nullptr);
    Activate(OVDocumentWindow(id));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(editor)));
    GtkWidget* label = OVStatusMessageLabel(id);
    ASSERT_NE(label, nullptr);
    const auto tip = [label] {
        const char* text = gtk_widget_get_tooltip_text(label);
        return std::string(text ? text : "");
    };
    int given = 0;
    const gulong handler = g_signal_connect(label, "notify::tooltip-text", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer n) {
                                                ++*static_cast<int*>(n);
                                            }),
                                            &given);
    OVFindBar::SetFindString(u"three");
    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(Run("ID_EDIT_REPEAT"));
        EXPECT_EQ(OVStatusMessage(id), "The string cannot be found.");
        EXPECT_EQ(tip(), "The string cannot be found.");
        EXPECT_EQ(given, 1) << "the same tool tip is given once";
    }
    OVShowStatusMessage(id, "Another message.", 2);
    EXPECT_EQ(tip(), "Another message.");
    EXPECT_EQ(given, 2);
    OVShowStatusMessage(id, "", 0);
    EXPECT_EQ(tip(), "") << "no message, no tool tip";
    EXPECT_FALSE(gtk_widget_get_has_tooltip(label));
    EXPECT_EQ(given, 3);
    OVShowStatusMessage(id, "", 0);
    EXPECT_EQ(given, 3);
    g_signal_handler_disconnect(label, handler);
    OVFindBar::ClearRecentFindStrings();
    OVFindBar::ForgetForTests();
}

TEST_F(WindowCommandsTest, EditCommandsGoToTheFirstResponder)
{
    const uint64_t id = Open(Write("edit.txt", "abc"));
    OvEditorView* pane = Pane(id);
    ASSERT_NE(pane, nullptr);
    Activate(OVDocumentWindow(id));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    auto enabled = [&](const char* action) {
        OVUpdateCommandStates();
        return bool(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action));
    };
    auto run = [&](const char* action) {
        ASSERT_TRUE(enabled(action)) << action;
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, g_variant_new_int64(0));
    };
    EXPECT_FALSE(enabled("copy")) << "nothing selected";
    EXPECT_FALSE(enabled("undo")) << "nothing to undo";
    run("selectAll");
    EXPECT_TRUE(OVHasSelection(pane));
    run("cut");
    EXPECT_EQ(CoreText(id), "");
    run("undo");
    EXPECT_EQ(CoreText(id), "abc");
    run("redo");
    EXPECT_EQ(CoreText(id), "");
    EXPECT_FALSE(enabled("redo"));
    // The pane's commands run by their IDs, as keys will run them.
    ASSERT_EQ(CCommandRegistry::Shared().Entry("ID_EDIT_UNDO")->action, "paneCommand:");
    ASSERT_TRUE(Run("ID_EDIT_UNDO"));
    EXPECT_EQ(CoreText(id), "abc");

    // A window of the application with a focused entry takes them itself.
    GtkWindow* other = GTK_WINDOW(gtk_window_new());
    gtk_window_set_application(other, GTK_APPLICATION(m_app));
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), "entry text");
    gtk_window_set_child(other, entry);
    Activate(other);
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, 0);
    run("selectAll");
    int start = 0, end = 0;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    EXPECT_EQ(end - start, 10);
    EXPECT_EQ(CoreText(id), "abc") << "the pane was not touched";
    gtk_window_destroy(other);
}

// Edit > Tag Jump by its key, pressed through the X server on the caret line: the comma form
// names nothing (a beep, nothing opens), an absolute and a relative name open target.txt at
// their line, and a missing file leaves the documents as they were, saying so.
TEST_F(DocumentWindowTest, TagJumpKeyOpensTheFileNamedByTheCaretLine)
{
    const std::string target = Write("target.txt", "one\ntwo\nthree\nfour\n");
    const std::string folder = m_folder.string();
    const std::string tags = Write("tags.txt", folder + "/target.txt(3,1): x\n" + folder + "/target.txt(3): x\n" +
                                                   "target.txt(2): y\n" + folder + "/missing.txt(1): z\n");
    const uint64_t id = Open(tags);
    ASSERT_TRUE(SpinUntil([&] { return Pane(id) != nullptr; }));
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const auto current = [] {
        const auto doc = CDocumentList::Shared().Current();
        return doc ? doc->Id() : 0;
    };
    const auto caretField = [](uint64_t doc) {
        for (const std::string& field : OVStatusFields(doc))
            if (field.rfind("Ln ", 0) == 0)
                return field.substr(0, field.find(','));
        return std::string();
    };
    // The key the application gives the action, pressed with the caret on a line of tags.
    const std::string key = ov::gtk::test::GtkTestShownKeyOf("tagJump:");
    ASSERT_FALSE(key.empty());
    const auto pressOnLine = [&](uint64_t doc, int line) {
        std::string error;
        ASSERT_EQ(OVOpenDocument(GTK_APPLICATION(m_app), tags, error), doc) << error;
        ASSERT_TRUE(SpinUntil([&] { return current() == doc; }));
        OVSetCaretLogical(Pane(doc), 0, line, false);
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(doc))));
        GtkTestSettle();
        ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", key}));
    };

    const size_t documents = OVOpenDocuments().size();
    pressOnLine(id, 0);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).find("names no file") != std::string::npos; }))
        << OVStatusMessage(id);
    EXPECT_EQ(OVOpenDocuments().size(), documents);
    EXPECT_EQ(current(), id);

    pressOnLine(id, 1);
    ASSERT_TRUE(SpinUntil([&] {
        const auto doc = CDocumentList::Shared().FindByPath(target);
        return doc && current() == doc->Id() && caretField(doc->Id()) == "Ln 3";
    })) << caretField(current());
    const uint64_t targetId = CDocumentList::Shared().FindByPath(target)->Id();
    EXPECT_EQ(OVOpenDocuments().size(), documents + 1);

    pressOnLine(id, 2);
    EXPECT_TRUE(SpinUntil([&] { return current() == targetId && caretField(targetId) == "Ln 2"; }))
        << caretField(targetId);
    EXPECT_EQ(OVOpenDocuments().size(), documents + 1) << "the open document is shown again";

    pressOnLine(id, 3);
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).find("missing.txt") != std::string::npos; }))
        << OVStatusMessage(id);
    EXPECT_EQ(OVOpenDocuments().size(), documents + 1);
    EXPECT_EQ(current(), id);
    EXPECT_EQ(caretField(targetId), "Ln 2");
}

// Edit > Tag Jump by its key with the tag expression on (it has no bound on its matches) and
// the engine's window lowered to 64 units: on a line longer than the window the status bar
// says in words that the line is too long for the expression, never that it names no file,
// and nothing opens; with the window as it is the same line opens target.txt at line 3.
TEST_F(DocumentWindowTest, TagJumpKeyOnALineTooLongForTheTagExpressionSaysWhy)
{
    const std::string target = Write("target.txt", "one\ntwo\nthree\n");
    const std::string tags = Write("longtags.txt", "target.txt(3): " + std::string(80, 'x') + "\n");
    const uint64_t id = Open(tags);
    ASSERT_TRUE(SpinUntil([&] { return Pane(id) != nullptr; }));
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const std::string key = ov::gtk::test::GtkTestShownKeyOf("tagJump:");
    ASSERT_FALSE(key.empty());
    const bool savedRegexp = g_HostSettings.m_bTagRegexp;
    g_HostSettings.m_bTagRegexp = true;
    const size_t documents = OVOpenDocuments().size();
    const auto press = [&] {
        OVSetCaretLogical(Pane(id), 0, 0, false);
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane(id))));
        GtkTestSettle();
        return GtkTestXDo(xid, {"key", "--window", "WID", key});
    };
    {
        const ov::test::CRegexWindowGuard lowered(64);
        ASSERT_TRUE(press());
        EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id).find("too long") != std::string::npos; }))
            << OVStatusMessage(id);
        EXPECT_EQ(OVStatusMessage(id).find("names no file"), std::string::npos) << OVStatusMessage(id);
        EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << OVStatusMessage(id);
        EXPECT_EQ(OVOpenDocuments().size(), documents) << "nothing opens";
    }
    ASSERT_TRUE(press());
    EXPECT_TRUE(SpinUntil([&] {
        const auto doc = CDocumentList::Shared().FindByPath(target);
        return doc && CDocumentList::Shared().Current() == doc;
    })) << OVStatusMessage(id);
    EXPECT_EQ(OVOpenDocuments().size(), documents + 1);
    g_HostSettings.m_bTagRegexp = savedRegexp;
}

}  // namespace

namespace {

// A program that opens documents without installing the main menu (a benchmark, a plug-in
// host) still gets windows whose menu bar holds a model: no toolkit critical on the way.
TEST(DocumentWindowWithoutMainMenu, OpeningADocumentMakesAWindowWithoutACritical)
{
    OV_REQUIRE_DISPLAY();
    GtkApplication* app = gtk_application_new("org.orvane.Test.NoMenu", G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, &error)) << (error ? error->message : "");
    ASSERT_EQ(gtk_application_get_menubar(app), nullptr);
    const std::filesystem::path path = GtkTestRoot() / "no_menu.txt";
    std::ofstream(path, std::ios::binary) << "text\n";
    const GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    std::string failure;
    const uint64_t id = OVOpenDocument(app, path.string(), failure);
    g_log_set_always_fatal(fatal);
    ASSERT_NE(id, 0u) << failure;
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()), "text\n");
    OVCloseDocument(id);
    EXPECT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
    GtkTestEndApplication(G_APPLICATION(app));
}

}  // namespace

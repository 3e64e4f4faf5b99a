// The command line's requests in this process under Xvfb: the terminal's hand-over places the
// caret and writes copies; the same destructive requests from an untrusted sender are refused;
// options of a document closed while it reads stop waiting; close all with saving.

#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/documents/recent_files.h"
#include "app/find/find_state.h"
#include "app/shell/cmdline/command_line_request.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/url_channel.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/held_csv_switch.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/latch.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Xlib last: its macros (None, Status) would clash with the headers above.
#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>

namespace {

using namespace ov::gtk;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class UrlChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Url", &serial));
        m_folder = GtkTestCaseFolder("url", serial);
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (GtkWidget* dialog = OVUrlChannelErrorDialog())
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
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
    void Handoff(const std::vector<std::string>& items)
    {
        std::vector<std::string> args = {"Orvane", OVCommandLineHandoffSwitch};
        args.insert(args.end(), items.begin(), items.end());
        OVRunCommandLine(m_app, args, "/");
    }
    void Desktop(const std::vector<std::string>& items)
    {
        std::vector<std::string> args = {"Orvane"};
        args.insert(args.end(), items.begin(), items.end());
        OVRunCommandLine(m_app, args, m_folder.string());
    }
    // The document of path once it has read and shows its pane; 0 when it never does.
    static uint64_t ShownDocument(const std::string& path)
    {
        uint64_t found = 0;
        SpinUntil([&] {
            for (const COVQuitDocument& doc : OVOpenDocuments())
                if (OVDocumentPath(doc.id) == path && !OVDocumentOf(doc.id)->Reading() &&
                    !OVDocumentPanes(doc.id).empty())
                    found = doc.id;
            return found != 0;
        });
        return found;
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
};

// The terminal's /ri (a find) and /fh (the find bar's string highlighted): "/fh" highlights the
// find string from before the request, the request's find becomes the find string, joins the
// history and selects the next match; one found nowhere says so.
TEST_F(UrlChannelTest, TheTerminalsFindSelectsAndItsHighlightShowsTheFindBarsString)
{
    OVFindBar::ForgetForTests();
    const std::string file = Write("find.txt", "one two\nthree two ONE\n");
    Handoff({file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OVFindBar::SetFindString(u"two");
    Handoff({"orvane-cmdline://open?path=" + file + "&fh=1", file});
    EXPECT_TRUE(SpinUntil([&] { return doc.m_bFindHiliteOn != 0; })) << "the highlight is on";
    EXPECT_FALSE(d.m_bSel) << "a highlight selects nothing";

    const std::vector<std::string> switches = {"/ri", "one", "find.txt"};
    const COVCommandLineRequest request = OVComposeCommandLineRequest(OVParseCommandLine(switches), m_folder.string());
    ASSERT_TRUE(request.Ok()) << request.error;
    OVRunCommandLine(m_app, OVCommandLineHandoffArgs("Orvane", request), "/");
    EXPECT_TRUE(SpinUntil([&] { return d.m_bSel != 0; }));
    EXPECT_EQ(d.m_ptSelStart.y, 0);
    EXPECT_EQ(d.m_ptSelEnd.x, 3);
    EXPECT_EQ(U16ToUtf8(OVFindBar::FindString()), "one");
    ASSERT_FALSE(OVFindBar::RecentFindStrings().empty());
    EXPECT_EQ(OVFindBar::RecentFindStrings().front(), u"one");
    // Ignoring case the next is "ONE"; with /rc (match case) there is none after it.
    OVRunCommandLine(m_app, OVCommandLineHandoffArgs("Orvane", request), "/");
    EXPECT_TRUE(SpinUntil([&] { return d.m_ptSelStart.y == 1; }));
    const std::vector<std::string> exactSwitches = {"/rc", "one", "find.txt"};
    const COVCommandLineRequest exact = OVComposeCommandLineRequest(OVParseCommandLine(exactSwitches), m_folder.string());
    OVRunCommandLine(m_app, OVCommandLineHandoffArgs("Orvane", exact), "/");
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "The string cannot be found."; }))
        << OVStatusMessage(id);
    EXPECT_EQ(d.m_ptSelStart.y, 1) << "the selection stays";
    OVFindBar::ClearRecentFindStrings();
    OVFindBar::ForgetForTests();
}

// A request's find with a replacement (rw) replaces every match in the document, escape
// sequences resolved, says how many in the status bar, and one Undo takes it back.
TEST_F(UrlChannelTest, TheTerminalsReplaceReplacesEveryMatchAndSaysHowMany)
{
    const std::string file = Write("replace.txt", "one two\nthree two ONE\n");
    Handoff({file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    Handoff({"orvane-cmdline://open?path=" + file + "&find=one&rw=%5Bi%5Ct%5D", file});
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "2 strings were replaced."; }, 60))
        << OVStatusMessage(id);
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "[i\t] two\nthree two [i\t]\n") << "ignoring case, the escape resolved";
    // With match case (ffl=2) nothing is left to replace.
    Handoff({"orvane-cmdline://open?path=" + file + "&find=ONE&rw=x&ffl=2", file});
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == "The string cannot be found."; }, 60))
        << OVStatusMessage(id);
    OVUndo(OVDocumentPanes(id).front());
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "one two\nthree two ONE\n");
    OVMarkDocumentUnchanged(id);
}

// The request's flags reach the replace (match case changes what is replaced; an
// expression keeps its escape sequences for the expression), a text holding U+0000 is
// refused before anything changes, and a request that opens the file read-only changes
// nothing; each says why in the status bar.
TEST_F(UrlChannelTest, TheTerminalsReplaceKeepsItsFlagsAndRefusesWhatItCannotDo)
{
    const std::string file = Write("flags.txt", "one ONE two\n");
    Handoff({file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    constexpr int Long = 60;  // seconds; every wait ends on the status message
    struct {
        const char* query;
        const char* message;
        const char* text;
    } const rows[] = {
        {"&find=ONE&rw=x&ffl=2", "1 string was replaced.", "one x two\n"},
        {"&find=t(w)o&rw=%3C%5C1%5Ct%3E&ffl=256", "1 string was replaced.", "one x <w\t>\n"},
        {"&find=one%00x&rw=y", "The find or replacement text holds a character that cannot be used (U+0000).",
         "one x <w\t>\n"},
        {"&find=one&rw=y%00z", "The find or replacement text holds a character that cannot be used (U+0000).",
         "one x <w\t>\n"},
        {"&r=1&find=one&rw=y", "This document cannot be changed: it is read-only, busy or still being read.",
         "one x <w\t>\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        OVShowStatusMessage(id, "", 0);
        Handoff({"orvane-cmdline://open?path=" + file + row.query, file});
        EXPECT_TRUE(SpinUntil([&] { return !OVStatusMessage(id).empty(); }, Long));
        EXPECT_EQ(OVStatusMessage(id), row.message);
        EXPECT_EQ(U16ToUtf8(doc.GetText()), row.text);
    }
    EXPECT_NE(doc.m_bReadOnly & 1, 0) << "the last request opened it read-only";
    OVMarkDocumentUnchanged(id);
}

}  // namespace

// The request's csv= option switches the opened file's mode through the document's work
// queue; the find of the same request runs after the switch, on the document in its new mode.
TEST_F(UrlChannelTest, ACsvOptionSwitchesTheModeAndTheRequestsFindFollowsIt)
{
    OVFindBar::ForgetForTests();
    const std::string file = Write("modes.tsv", "a\tb\n1\tfind me\n3\t4\n");
    Handoff({"orvane-cmdline://open?path=" + file + "&csv=2&find=find", file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
    CBasicDoc& doc = *record->CoreDocument();
    ASSERT_TRUE(SpinUntil([&] { return !record->Reading() && doc.m_nCsvMode == 2; })) << int(doc.m_nCsvMode);
    EXPECT_EQ(doc.m_anSepPos.size(), 2u) << "laid out in two columns";
    OvEditorView* pane = OVDocumentPanes(id).front();
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    EXPECT_TRUE(SpinUntil([&] { return d.m_bSel != 0; })) << "the request's find ran after the switch";
    EXPECT_EQ(d.m_ptSelStart.y, 1);
    EXPECT_FALSE(record->IsEdited());
    OVFindBar::ForgetForTests();
}

TEST_F(UrlChannelTest, HandOverPutsTheCaretAtLineAndColumn)
{
    const std::string file = Write("f.txt", "l1\nl2\nl3\nl4\nabcdef\nl6\n");
    Handoff({"orvane-cmdline://open?path=" + file + "&l=5&cl=3", file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    EXPECT_TRUE(SpinUntil([&] { return OVCaretViewLine(pane) == 4; })) << OVCaretViewLine(pane);
    EXPECT_EQ(OVCaretColumn(pane), 2);

    // Applied again at once to the open file: the last line, and a column past the end.
    Handoff({"orvane-cmdline://open?path=" + file + "&l=-1&cl=2"});
    EXPECT_EQ(OVCaretViewLine(pane), 6) << "the empty line after the last line end";
}

// The terminal command's switches, composed as `orvane` composes them in its own process,
// reach the editor and put the caret there.
TEST_F(UrlChannelTest, TheTerminalCommandsLineAndColumnPutTheCaretThere)
{
    const std::string file = Write("switches.txt", "1\n2\n3\n4\nline five\n6\n");
    const std::vector<std::string> switches = {"/l", "5", "/cl", "3", "switches.txt"};
    const COVCommandLineRequest request = OVComposeCommandLineRequest(OVParseCommandLine(switches), m_folder.string());
    ASSERT_TRUE(request.Ok()) << request.error;
    std::vector<std::string> args = OVCommandLineHandoffArgs("Orvane", request);
    ASSERT_EQ(args.size(), 4u);
    OVRunCommandLine(m_app, args, "/");
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    EXPECT_TRUE(SpinUntil([&] { return OVCaretViewLine(pane) == 4; })) << OVCaretViewLine(pane);
    EXPECT_EQ(OVCaretColumn(pane), 2);
}

// Hostile numbers of the terminal command, composed as `orvane` composes them, keep the caret
// inside the text: the most negative line is the first line (counted from the end, never
// "not given"), a line or column past the end stops at the last line or the line's end, and a
// negative column is the line's start. Each row goes to the document already open.
TEST_F(UrlChannelTest, HostileLineAndColumnNumbersKeepTheCaretInsideTheText)
{
    const std::string file = Write("hostile.txt", "1\n2\n3\n4\nline five\n6");
    struct CCase {
        const char* name;
        std::vector<std::string> switches;
        int64_t line, column;
    };
    const CCase cases[] = {
        {"start on line five", {"/l", "5", "/cl", "3"}, 4, 2},
        {"the most negative line", {"/l", "-2147483648"}, 0, 0},
        {"a line and column past the end", {"/l", "9223372036854775808", "/cl", "9223372036854775808"}, 5, 1},
        {"back on line five", {"/l", "5", "/cl", "4"}, 4, 3},
        {"below the most negative line and column", {"/l", "-99999999999", "/cl", "-2147483648"}, 0, 0},
        {"a column past the line's end", {"/l", "5", "/cl", "2147483648"}, 4, 9},
    };
    OvEditorView* pane = nullptr;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.switches;
        args.push_back("hostile.txt");
        const COVCommandLineRequest request = OVComposeCommandLineRequest(OVParseCommandLine(args), m_folder.string());
        ASSERT_TRUE(request.Ok()) << request.error;
        OVRunCommandLine(m_app, OVCommandLineHandoffArgs("Orvane", request), "/");
        if (!pane) {
            const uint64_t id = ShownDocument(file);
            ASSERT_NE(id, 0u);
            pane = OVDocumentPanes(id).front();
        }
        EXPECT_TRUE(SpinUntil([&] { return OVCaretViewLine(pane) == c.line && OVCaretColumn(pane) == c.column; }))
            << OVCaretViewLine(pane) << " " << OVCaretColumn(pane);
    }
}

TEST_F(UrlChannelTest, HandOverWritesAUtf16CopyAndClosesTheDocumentItOpened)
{
    const std::string file = Write("in.txt", "h\xc3\xa9\n");
    const std::string copy = (m_folder / "out.txt").string();
    Handoff({"orvane-cmdline://open?path=" + copy + "&sat=1", "orvane-cmdline://open?path=" + file + "&sa=" + copy +
                                                                   "&cps=1200&ss=1&snl=1",
             copy, file});
    ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(copy); })) << OVUrlChannelMessage();
    EXPECT_EQ(ReadFile(copy), std::string("\xff\xfe" "h\0\xe9\0\r\0\n\0", 10));
    EXPECT_EQ(ReadFile(file), "h\xc3\xa9\n");
    EXPECT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& doc : OVOpenDocuments())
            if (OVDocumentPath(doc.id) == file)
                return false;
        return true;
    })) << "the document the request opened closes after its copy";
}

TEST_F(UrlChannelTest, ACopyInAnUnknownEncodingFailsAtOnceWithTheError)
{
    const std::string file = Write("in.txt", "x\n");
    const std::string copy = (m_folder / "never.txt").string();
    Handoff({"orvane-cmdline://open?path=" + file + "&sa=" + copy + "&cps=4242", file});
    EXPECT_TRUE(SpinUntil([] { return OVUrlChannelErrorDialog() != nullptr; }));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(OVUrlChannelRetriesWaiting(), 0);
}

TEST_F(UrlChannelTest, UntrustedSendersCannotDeleteWriteOrClose)
{
    const std::string file = Write("thesis.txt", "my thesis\n");
    const std::string profile = (m_folder / "profile").string();
    struct CCase {
        const char* name;
        std::string url;
    };
    const CCase Cases[] = {
        {"delete_after_open", "orvane-cmdline://open?path=" + file + "&ims=1"},
        {"copy_over_a_file", "orvane-cmdline://open?path=" + file + "&sa=" + profile},
        {"close_all", "orvane-cmdline://closeall?save=1"},
        {"replace_in_files", "orvane-cmdline://grep?find=my&folder=" + m_folder.string() + "&replace=your"},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // As a desktop launch ("Exec=Orvane %U") and as the desktop's open.
        Desktop({c.url, file});
        ASSERT_NE(ShownDocument(file), 0u);
        EXPECT_NE(OVUrlChannelMessage().find("refused"), std::string::npos) << OVUrlChannelMessage();
        GObjectPtr<GFile> uri = GObjectPtr<GFile>::Take(g_file_new_for_uri(c.url.c_str()));
        GFile* files[] = {uri.Get()};
        g_application_open(G_APPLICATION(m_app), files, 1, "");
        // A step of the request that went through the channel's retries would come from its
        // timers: none is left waiting before the checks.
        EXPECT_TRUE(SpinUntil([] { return OVUrlChannelRetriesWaiting() == 0; }));
        GtkTestSettle();
        EXPECT_EQ(ReadFile(file), "my thesis\n");
        EXPECT_FALSE(std::filesystem::exists(profile));
        EXPECT_FALSE(OVQuitOf(m_app).Terminated());
        EXPECT_EQ(OVDocumentPath(ShownDocument(file)), file) << "the document keeps its file";
    }
    // A replacement is dropped, the file opens, and the user is told why.
    Desktop({"orvane-cmdline://open?path=" + file + "&find=my&rw=your", file});
    ASSERT_NE(ShownDocument(file), 0u);
    EXPECT_EQ(OVUrlChannelMessage(),
              "A request from outside the terminal may not replace: the file was opened without replacing.");
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(ShownDocument(file))->CoreDocument()->GetText()), "my thesis\n");
    // Harmless options still apply.
    Desktop({"orvane-cmdline://open?path=" + file + "&l=1&cl=4&r=1", file});
    OvEditorView* pane = OVDocumentPanes(ShownDocument(file)).front();
    EXPECT_TRUE(SpinUntil([&] { return OVCaretColumn(pane) == 3; }));
    EXPECT_FALSE(OVCanEdit(pane));
}

TEST_F(UrlChannelTest, OptionsOfADocumentClosedWhileItReadsStopWaiting)
{
    OVSetOptionInt("AsyncFileSize", 0);  // every file reads on a worker
    const std::string file = Write("slow.txt", "a\nb\n");
    Handoff({"orvane-cmdline://open?path=" + file + "&l=2", file});
    uint64_t id = 0;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        if (OVDocumentPath(doc.id) == file)
            id = doc.id;
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVDocumentOf(id)->Reading());
    EXPECT_EQ(OVUrlChannelRetriesWaiting(), 1);
    OVCloseDocument(id);
    EXPECT_TRUE(SpinUntil([] { return OVUrlChannelRetriesWaiting() == 0; }));
    GtkTestSettle();
    EXPECT_EQ(OVUrlChannelRetriesWaiting(), 0);
}

TEST_F(UrlChannelTest, CloseAllWithSavingSavesFilesWithoutAskingAndAsksAboutUntitled)
{
    const std::string file = Write("edit.txt", "old\n");
    Handoff({file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVInsertString(OVDocumentPanes(id).front(), u"new ", false, false));
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_TRUE(OVInsertString(OVDocumentPanes(untitled).front(), u"unsaved", false, false));

    Handoff({"orvane-cmdline://closeall?save=1"});
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; })) << "the untitled document is asked about";
    EXPECT_EQ(ReadFile(file), "new old\n");
    gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), GTK_RESPONSE_CANCEL);
    GtkTestSettle();
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    ASSERT_NE(OVDocumentOf(untitled), nullptr) << "a cancel keeps the unsaved text";
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(untitled)->CoreDocument()->GetText()), "unsaved");
}

TEST_F(UrlChannelTest, APositionPlacesTheWindowOnX11)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display))
        GTEST_SKIP() << "windows are placed only on X11";
    const std::string file = Write("placed.txt", "x\n");
    Handoff({"orvane-cmdline://open?path=" + file + "&pos=100,50,600,400", file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    auto origin = [&] {
        const Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
        int x = -1, y = -1;
        Window child = 0;
        XTranslateCoordinates(xdisplay, xid, DefaultRootWindow(xdisplay), 0, 0, &x, &y, &child);
        return std::pair(x, y);
    };
    EXPECT_TRUE(SpinUntil([&] { return origin() == std::pair(100, 50); }))
        << origin().first << "," << origin().second;
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 350);
}

TEST_F(UrlChannelTest, NoRecentKeepsTheFileOutOfTheRecentFiles)
{
    const std::string hidden = Write("hidden.txt", "x\n"), shown = Write("shown.txt", "y\n");
    Handoff({"orvane-cmdline://open?path=" + hidden + "&nr=1", hidden, shown});
    ASSERT_NE(ShownDocument(hidden), 0u);
    ASSERT_NE(ShownDocument(shown), 0u);
    const std::vector<std::string> recent = CRecentFiles::Shared().RecentDocuments();
    EXPECT_EQ(std::count(recent.begin(), recent.end(), hidden), 0);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), shown), 1);
}

// A request for a file already open applies at once and again at the file open that follows:
// the caret moves twice, the paste runs once.
TEST_F(UrlChannelTest, AnOpenFileGetsTheOptionsAtOnceAndThePasteRunsOnce)
{
    const std::string file = Write("open.txt", "one\ntwo\n");
    Handoff({file});
    const uint64_t id = ShownDocument(file);
    ASSERT_NE(id, 0u);
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "X");
    Handoff({"orvane-cmdline://open?path=" + file + "&l=2&i=1", file});
    const std::string pasted = "one\nXtwo\n";
    EXPECT_TRUE(SpinUntil([&] { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()) == pasted; }))
        << U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText());
    // A second paste through the channel's retries would come from its timers.
    EXPECT_TRUE(SpinUntil([] { return OVUrlChannelRetriesWaiting() == 0; }));
    GtkTestSettle();
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()), pasted);
}

// The tab closed while the request's csv= switch is held in its worker: once the switch ends
// no later step of the request (its find) runs, neither on the closed document nor on its
// pane.
TEST_F(UrlChannelTest, ARequestWhoseTabClosedDuringItsSwitchGoesNoFurther)
{
    OVFindBar::ForgetForTests();
    OVFindBar::ClearRecentFindStrings();
    ov::test::CHeldCsvSwitch hold;
    const std::string file = Write("close.tsv", "a\tb\n1\tfind me\n3\t4\n");
    // The close comes from the main loop while the request waits for its switch (the wait
    // runs the loop); the test's own loop may be the one waiting, so a source does it.
    struct CSeen {
        uint64_t id = 0;
        bool closed = false;
    };
    struct CClose {
        ov::test::CHeldCsvSwitch* hold;
        std::string path;
        std::shared_ptr<CSeen> seen;
    };
    auto seen = std::make_shared<CSeen>();
    const guint source = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* c = static_cast<CClose*>(data);
            if (!c->hold->Entered())
                return G_SOURCE_CONTINUE;
            for (const COVQuitDocument& doc : OVOpenDocuments())
                if (OVDocumentPath(doc.id) == c->path)
                    c->seen->id = doc.id;
            OVCloseDocument(c->seen->id);
            c->seen->closed = OVDocumentOf(c->seen->id) == nullptr;
            c->hold->Release();
            return G_SOURCE_REMOVE;
        },
        new CClose {&hold, file, seen}, [](gpointer data) { delete static_cast<CClose*>(data); });
    // The source goes before the hold it points at, however the test ends.
    struct CRemoveSource {
        guint source;
        ~CRemoveSource()
        {
            if (g_main_context_find_source_by_id(nullptr, source))
                g_source_remove(source);
        }
    } removeSource {source};
    Handoff({"orvane-cmdline://open?path=" + file + "&csv=2&find=find", file});
    ASSERT_TRUE(SpinUntil([&] { return hold.Released(); })) << "the request's switch began";
    EXPECT_TRUE(seen->closed) << "the tab closed during the switch";
    // The switch ends (its completion runs on this loop) and the request resumes.
    ASSERT_TRUE(SpinUntil([&] { return !OVCoreOperationRunning() && OVUrlChannelRetriesWaiting() == 0; }));
    for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    EXPECT_TRUE(OVFindBar::FindString().empty())
        << "the request's find ran after its document closed: " << U16ToUtf8(OVFindBar::FindString());
    EXPECT_TRUE(OVFindBar::RecentFindStrings().empty());
    OVFindBar::ClearRecentFindStrings();
    OVFindBar::ForgetForTests();
}

// The editor as a new user meets it in the first minutes, on the real Orvane under Xvfb with
// real keys and clicks (xdotool), the screen read through AT-SPI and the X server's pixels:
// the menu bar of every document window, the question before a save that would replace
// bytes, Enter at the end of an LF file, the quit review (an untitled document saved
// through the save panel, one answer for all), the end of the program while a question is
// up, failures said in words with the editor still running, and the bell of a shortcut whose
// command is not there.
// "-OVLaunchTrace 1" prints the alerts ("alert TEXT"), their answers ("answer N"), the quit
// review's questions ("ask TITLE"), the end ("terminate") and each bell ("bell").

#include "tests/app/e2e_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ov::e2e;

class CFirstMinutes : public CAccessibleEndToEnd {
protected:
    std::unique_ptr<CChild> Launch(const std::vector<std::string>& args, const std::vector<std::string>& runner = {})
    {
        std::vector<std::string> all = {"-OVLaunchTrace", "1"};
        all.insert(all.end(), args.begin(), args.end());
        return Start(all, runner, true);
    }

    // The accessibles of role whose name (or, with byDescription, description) holds name;
    // none after seconds. With byDescription the found name is the description.
    std::vector<CAccessible> Find(const std::string& role, const std::string& name = {}, int seconds = int(ChildPatience),
                                  bool byDescription = false)
    {
        return FindAccessibles(m_script, role, name, seconds, byDescription);
    }

    // The button named name (its accessible name repeats its label: "Save Save").
    bool ClickButton(const std::string& name)
    {
        std::vector<CAccessible> buttons = Find("push button", name);
        std::erase_if(buttons, [&name](const CAccessible& b) { return b.name != name && b.name != name + " " + name; });
        if (buttons.empty()) {
            // What the screen shows instead, for the failure's message.
            for (const CAccessible& acc : Find("*", "", 2))
                std::fprintf(stderr, "  %s|%s|%d %d\n", acc.role.c_str(), acc.name.c_str(), acc.x, acc.y);
            return false;
        }
        return ClickAccessible(buttons.front());
    }

    // Keys and text go to the window 40 ms apart.
    static bool Keys(const std::string& window, const std::vector<std::string>& keys)
    {
        return CEndToEnd::Keys(window, keys, 40);
    }
    static bool Type(const std::string& window, const std::string& text) { return CEndToEnd::Type(window, text, 40); }

    // The editor is ready for keys once its document window shows and the trace told of
    // the open (or of the first alert).
    std::string ReadyWindow(CChild& editor, const std::string& trace)
    {
        EXPECT_TRUE(editor.WaitForText(trace, 60)) << editor.Text();
        return WindowOf(editor.Pid());
    }

    static int Count(const CChild& editor, const std::string& text)
    {
        int count = 0;
        for (size_t at = editor.Text().find(text); at != std::string::npos; at = editor.Text().find(text, at + 1))
            ++count;
        return count;
    }

    static bool Running(CChild& editor) { return kill(editor.Pid(), 0) == 0 && editor.Wait(0.2) == -1; }

    // Ctrl+Q in window with nothing left to ask: the editor closes its documents and ends with 0.
    static void QuitAndWait(CChild& editor, const std::string& window)
    {
        EXPECT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
        EXPECT_EQ(editor.Wait(), 0) << editor.Text();
    }
};

// How many different colours the screen shows in the box (a drawn bar shows its text).
size_t ColoursOnScreen(const CAccessible& box, const fs::path& keep)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display || box.width <= 0 || box.height <= 0)
        return 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), box.x, box.y, unsigned(box.width),
                              unsigned(box.height), AllPlanes, ZPixmap);
    std::set<unsigned long> colours;
    std::ofstream ppm(keep, std::ios::binary);
    ppm << "P6\n" << box.width << " " << box.height << "\n255\n";
    for (int y = 0; image && y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            colours.insert(pixel);
            ppm << char((pixel >> 16) & 0xff) << char((pixel >> 8) & 0xff) << char(pixel & 0xff);
        }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return colours.size();
}

// Every document window shows the menu bar (two windows with tabs off), drawn on screen,
// and the View menu's items read in words, the bars in its Toolbars submenu.
TEST_F(CFirstMinutes, EveryDocumentWindowShowsTheMenuBar)
{
    const fs::path file = m_home / "a.txt";
    std::ofstream(file) << "alpha\n";
    std::unique_ptr<CChild> editor = Launch({file.string()});
    const std::string window = ReadyWindow(*editor, "open " + file.string());
    ASSERT_FALSE(window.empty());
    CActions actions;
    ASSERT_TRUE(actions.Activate("enableTabs", g_variant_new_int64(-1)));
    ASSERT_TRUE(Keys(window, {"ctrl+n"}));
    // Both windows, then their menu bars, each waited for with the children's patience.
    WaitFor([&] { return WindowsOf(editor->Pid()).size() >= 2; });
    ASSERT_EQ(WindowsOf(editor->Pid()).size(), 2u);

    std::vector<CAccessible> bars;
    WaitFor([&] { return (bars = Find("menu bar")).size() >= 2; });
    ASSERT_EQ(bars.size(), 2u) << "one menu bar per document window";
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(bars[i].width, 100);
        EXPECT_GT(bars[i].height, 10);
        EXPECT_GE(ColoursOnScreen(bars[i], m_root / ("menu-bar-" + std::to_string(i) + ".ppm")), 3u)
            << "the bar's titles are drawn";
    }
    std::vector<CAccessible> view = Find("menu item", "View");
    ASSERT_FALSE(view.empty());
    ASSERT_TRUE(ClickAccessible(view.front()));
    // The View menu as shown: its items in words, the bars in its Toolbars submenu.
    EXPECT_FALSE(Find("menu item", "Toolbars").empty());
    EXPECT_FALSE(Find("menu item", "Line Numbers").empty());
    for (const CAccessible& item : Find("menu item"))
        EXPECT_EQ(item.name.find("ID_"), std::string::npos) << item.name;
    // The menu closed, the editor quits: nothing was edited.
    ASSERT_TRUE(RunProgram({"xdotool", "key", "Escape"}));
    QuitAndWait(*editor, window);
}

// A Shift_JIS file read as UTF-8 (its first line declares UTF-8), one character typed, Ctrl+S:
// the question says what will be replaced in which file and offers Save in another encoding,
// Save anyway and Cancel; Cancel leaves the file as it was, and "another encoding" opens the
// save panel.
TEST_F(CFirstMinutes, TheLossySaveQuestionSaysWhatItReplacesAndCancelKeepsTheFile)
{
    const fs::path file = m_home / "sjis.txt";
    const std::string bytes = "# coding: utf-8\nabc\n\x82\xa0\x82\xa2\x82\xa4\n";
    std::ofstream(file, std::ios::binary) << bytes;
    std::unique_ptr<CChild> editor = Launch({file.string()});
    const std::string window = ReadyWindow(*editor, "open " + file.string());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Type(window, "x"));
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    ASSERT_TRUE(editor->WaitForText("alert Some bytes of \u201c" + file.string() + "\u201d")) << editor->Text();
    EXPECT_NE(editor->Text().find("replacement character"), std::string::npos) << editor->Text();
    EXPECT_FALSE(Find("push button", "Save Anyway").empty());
    EXPECT_FALSE(Find("push button", "Save in Another Encoding").empty());
    ASSERT_TRUE(ClickButton("Cancel")) << editor->Text();
    ASSERT_TRUE(editor->WaitForText("answer 2")) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(bytes)) << "Cancel writes nothing";

    // The commands come back once the question has gone (they are checked again at idle).
    CActions actions;
    ASSERT_TRUE(WaitFor([&] { return actions.Enabled("saveDocument"); })) << "Save comes back\n" << editor->Text();
    ASSERT_TRUE(Keys(window, {"ctrl+s"}));
    ASSERT_TRUE(ClickButton("Save in Another Encoding\u2026")) << editor->Text();
    ASSERT_TRUE(editor->WaitForText("answer 7")) << editor->Text();
    EXPECT_FALSE(Find("*", "Save As").empty()) << "the save panel asks for the encoding";
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(bytes));
    EXPECT_TRUE(Running(*editor));
    // The panel cancelled, the quit asks about the edited document: Don't Save keeps the file.
    const std::string panel = OtherWindowOf(editor->Pid(), window);
    ASSERT_FALSE(panel.empty());
    ASSERT_TRUE(AnswerWindow(*editor, panel, "Escape")) << "the save panel goes with Escape";
    ASSERT_EQ(WindowsOf(editor->Pid()).size(), 1u) << "the save panel went with Escape";
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask ")) << editor->Text();
    ASSERT_TRUE(ClickButton("Don't Save")) << editor->Text();
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(bytes));
}

// Files without a mark handed over on the command line open in the encoding their head
// shows: the status bar's encoding field names it and the pane reads the decoded first line.
TEST_F(CFirstMinutes, FilesOpenInTheEncodingTheirHeadShows)
{
    // "日本語の文章です。漢字とひらがなとカタカナ。" and a line break, in each code page.
    const std::string sjisLine = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\x82\xc5\x82\xb7\x81\x42\x8a\xbf"
                                 "\x8e\x9a\x82\xc6\x82\xd0\x82\xe7\x82\xaa\x82\xc8\x82\xc6\x83\x4a\x83\x5e\x83\x4a"
                                 "\x83\x69\x81\x42\n";
    const std::string eucLine = "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xca\xb8\xbe\xcf\xa4\xc7\xa4\xb9\xa1\xa3\xb4\xc1"
                                "\xbb\xfa\xa4\xc8\xa4\xd2\xa4\xe9\xa4\xac\xa4\xca\xa4\xc8\xa5\xab\xa5\xbf\xa5\xab"
                                "\xa5\xca\xa1\xa3\n";
    const std::string japanese = "\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\u6F22\u5B57\u3068\u3072"
                                 "\u3089\u304C\u306A\u3068\u30AB\u30BF\u30AB\u30CA\u3002";
    auto repeat = [](const std::string& line) {
        std::string text;
        for (int i = 0; i < 12; ++i)
            text += line;
        return text;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* field;
        std::string firstLine;
    } cases[] = {
        {"sjis.txt", repeat(sjisLine), "Japanese (Shift-JIS)", japanese},
        {"euc.txt", repeat(eucLine), "Japanese (EUC)", japanese},
        {"page.html",
         "<html><head><meta charset=\"windows-1251\"><title>\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0</title></head>\n"
         "<body></body></html>\n",
         "Cyrillic (Windows)", "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_home / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        std::unique_ptr<CChild> editor = Launch({file.string()});
        ASSERT_FALSE(ReadyWindow(*editor, "open " + file.string()).empty());
        EXPECT_FALSE(Find("label", c.field).empty()) << "the encoding field names the page";
        const std::vector<CAccessible> panes = Find("*", c.firstLine, int(ChildPatience), true);
        ASSERT_FALSE(panes.empty()) << "the pane reads the decoded line";
        EXPECT_NE(panes.front().name.find(c.firstLine), std::string::npos) << panes.front().name;
        QuitAndWait(*editor, WindowOf(editor->Pid()));
    }
}

// A save that runs long shows the progress window over the document window; Escape stops the
// save and the file keeps its bytes, the document stays edited. Saved again without Escape, the
// file holds the typed character and the window is gone. The speed of the machine decides
// nothing: "-OVProgressDelay 0" opens the window at the save's first report, and the keys are
// queued while the editor is stopped (SIGSTOP), so Ctrl+S and the Escape after it wait together
// and the report's pump finds the Escape whatever the length of the save. Escape is pressed
// again until the trace tells that the window has closed.
TEST_F(CFirstMinutes, ALongSaveShowsTheProgressWindowAndEscapeStopsIt)
{
    // A Shift-JIS file of 245,760 short lines (2.9 MB): the save checks its progress every
    // 100,000 lines, so it reports at least twice.
    const std::string line = "\x93\xfa\x96\x7b\x8c\xea 1234\n";
    const fs::path file = m_home / "long.txt";
    {
        std::string block;
        for (int i = 0; i < 4096; ++i)
            block += line;
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 60; ++i)
            out << block;
    }
    const std::string original = ReadBytes(file);
    std::unique_ptr<CChild> editor = Launch({"-OVProgressDelay", "0", "-OVOpen", file.string()});
    ASSERT_TRUE(editor->WaitForText("OVOpen ready ", 120)) << editor->Text();
    const std::string window = WindowOf(editor->Pid());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(TypeAndWaitEdited(window, "x"));

    // The keys wait in the editor's queue while it is stopped, for longer than the half second
    // the core leaves between two reports: the save's first check reports.
    auto keysWhileStopped = [&](const std::vector<std::string>& keys) {
        if (kill(editor->Pid(), SIGSTOP) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const bool sent = Keys(window, keys);
        return kill(editor->Pid(), SIGCONT) == 0 && sent;
    };
    // Reads the trace until text shows count times; the patience of the process helpers is
    // the only bound: it stops a test that went wrong.
    auto waitCount = [&](const std::string& text, int count, const std::function<void()>& meanwhile) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
        while (Count(*editor, text) < count && Running(*editor) && std::chrono::steady_clock::now() < end) {
            if (meanwhile)
                meanwhile();
            editor->WaitForText("\x01", 0.05);  // reads what the editor wrote
        }
        return Count(*editor, text) >= count;
    };
    ASSERT_TRUE(keysWhileStopped({"ctrl+s", "Escape"}));
    // Escapes after the save reach the document, where they change nothing.
    EXPECT_TRUE(waitCount("progress closed", 1, [] { RunProgram({"xdotool", "key", "Escape"}); })) << editor->Text();
    EXPECT_EQ(Count(*editor, "progress Working"), 1) << "the window shows with its title" << editor->Text();
    EXPECT_TRUE(ReadBytes(file) == original) << "a stopped save leaves the file as it was";
    std::string title;
    RunProgram({"xdotool", "getwindowname", window}, &title);
    EXPECT_NE(title.find("\u2022"), std::string::npos) << "the document stays edited: " << title;

    // The save's end ("allow logout", in its own dispatch) and the window's (a later turn).
    ASSERT_TRUE(keysWhileStopped({"ctrl+s"}));
    EXPECT_TRUE(waitCount("allow logout", 1, nullptr)) << editor->Text();
    EXPECT_TRUE(waitCount("progress closed", 2, nullptr)) << editor->Text();
    EXPECT_EQ(Count(*editor, "progress Working"), 2) << editor->Text();
    const std::string saved = ReadBytes(file);
    EXPECT_EQ(saved.size(), original.size() + 1);
    EXPECT_EQ(saved.substr(0, 1), "x");
    EXPECT_EQ(WindowsOf(editor->Pid()).size(), 1u) << "the panel is gone after the save";
    title.clear();
    RunProgram({"xdotool", "getwindowname", window}, &title);
    EXPECT_EQ(title.find("\u2022"), std::string::npos) << "saved: " << title;
    EXPECT_TRUE(Running(*editor));
    QuitAndWait(*editor, window);
}

// Enter at the end of the last line of an LF file, and after pasting there, writes LF.
TEST_F(CFirstMinutes, EnterAtTheEndOfAnLfFileSavesLf)
{
    struct CCase {
        const char* name;
        std::string text;
        std::vector<std::string> paste;  // keys that edit first (the paste reads the clipboard later)
        std::string saved;
    };
    const CCase cases[] = {
        {"ends with a line break", "one\ntwo\n", {}, "one\ntwo\n\nz"},
        {"last line without a break", "one\ntwo", {}, "one\ntwo\nz"},
        {"after a paste at the end", "one\ntwo", {"ctrl+a", "ctrl+c", "ctrl+End", "ctrl+v"}, "one\ntwoone\ntwo\nz"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_home / (std::string(c.name) + ".txt");
        std::ofstream(file, std::ios::binary) << c.text;
        std::unique_ptr<CChild> editor = Launch({file.string()});
        const std::string window = ReadyWindow(*editor, "open " + file.string());
        ASSERT_FALSE(window.empty());
        if (!c.paste.empty()) {
            ASSERT_TRUE(Keys(window, c.paste));
            // The first edit of the document holds off the logout: the paste has landed.
            ASSERT_TRUE(editor->WaitForText("inhibit logout")) << editor->Text();
        }
        ASSERT_TRUE(Keys(window, {"ctrl+End", "Return"}));
        ASSERT_TRUE(Type(window, "z"));
        ASSERT_TRUE(Keys(window, {"ctrl+s"}));
        EXPECT_EQ(Hex(WaitForBytes(file, c.saved)), Hex(c.saved));
        // Enter and typing succeed without a bell (Ctrl+End where select-all left the caret
        // rings: the caret cannot move).
        if (c.paste.empty()) {
            EXPECT_EQ(editor->Text().find("bell"), std::string::npos) << editor->Text();
        }
        QuitAndWait(*editor, window);
    }
}

// Save on an untitled document during the quit review opens the save panel; the file named
// there is written and the editor ends.
TEST_F(CFirstMinutes, TheQuitReviewSavesAnUntitledDocumentThroughTheSavePanel)
{
    std::unique_ptr<CChild> editor = Launch({});
    ASSERT_TRUE(editor->WaitForText("step launch done", 60)) << editor->Text();
    const std::string window = WindowOf(editor->Pid());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Type(window, "kept text"));
    ASSERT_TRUE(Keys(window, {"ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask Untitled")) << editor->Text();
    ASSERT_TRUE(ClickButton("Save")) << editor->Text();
    ASSERT_FALSE(Find("*", "Save As").empty()) << "Save on an untitled document opens the save panel";
    // The shown "Save As" panel's window; empty when none is shown.
    auto shownPanel = [] {
        std::string out;
        RunProgram({"xdotool", "search", "--onlyvisible", "--name", "Save As"}, &out);
        return out.substr(0, out.find('\n'));
    };
    std::string panel;
    ASSERT_TRUE(WaitFor([&] { return !(panel = shownPanel()).empty(); })) << "the save panel's window";
    const fs::path file = m_home / "saved.txt";
    // The file's name into the panel's field, then Return; typed again while the panel is up
    // and nothing was written after 10 s (keys that came before its field took the focus are
    // lost); once the panel has gone, the file is waited for with the children's patience.
    for (int attempt = 0; attempt < 3 && ReadBytes(file).empty() && !shownPanel().empty(); ++attempt) {
        ASSERT_TRUE(Keys(panel, {"ctrl+a"}));
        ASSERT_TRUE(Type(panel, file.string()));
        ASSERT_TRUE(Keys(panel, {"Return"}));
        WaitFor([&] { return !ReadBytes(file).empty() || shownPanel().empty(); }, 10);
    }
    ASSERT_TRUE(WaitFor([&] { return !ReadBytes(file).empty(); })) << "the file named in the panel\n" << editor->Text();
    // (On a loaded machine a synthetic Ctrl+Q has been seen to leave "q"s after the text.)
    EXPECT_EQ(ReadBytes(file).rfind("kept text", 0), 0u) << ReadBytes(file);
    EXPECT_TRUE(editor->WaitForText("terminate")) << editor->Text();
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

// With two edited documents the question offers to answer for the other, and that answer
// settles it: no second question, the editor ends.
TEST_F(CFirstMinutes, TheQuitReviewOffersOneAnswerForAll)
{
    const fs::path a = m_home / "a.txt", b = m_home / "b.txt";
    std::ofstream(a) << "alpha\n";
    std::ofstream(b) << "beta\n";
    std::unique_ptr<CChild> editor = Launch({a.string()});
    const std::string window = ReadyWindow(*editor, "open " + a.string());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Type(window, "x"));
    std::unique_ptr<CChild> second = Start({b.string()});  // a tab of the same window
    EXPECT_EQ(second->Wait(), 0);
    ASSERT_TRUE(editor->WaitForText("open " + b.string())) << editor->Text();
    ASSERT_TRUE(Type(window, "y"));
    ASSERT_TRUE(Keys(window, {"ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask ")) << editor->Text();
    std::vector<CAccessible> all = Find("check box", "Do the same");
    ASSERT_FALSE(all.empty()) << editor->Text();
    ASSERT_TRUE(ClickAccessible(all.front()));
    ASSERT_TRUE(ClickButton("Don't Save")) << editor->Text();
    EXPECT_TRUE(editor->WaitForText("terminate")) << editor->Text();
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    const std::string& text = editor->Text();
    EXPECT_EQ(text.find("ask ", text.find("ask ") + 1), std::string::npos) << "asked once\n" << text;
    EXPECT_NE(text.find("terminate"), std::string::npos) << text;
    EXPECT_EQ(ReadBytes(a), "alpha\n");
    EXPECT_EQ(ReadBytes(b), "beta\n");
}

// The program told to end while the open's question is up (an odd-sized UTF-16 file) ends
// cleanly: the question is answered by its default, the documents close after it returned.
TEST_F(CFirstMinutes, TerminationWhileTheOpenAsksEndsCleanly)
{
    const fs::path file = m_home / "odd.txt";
    std::ofstream(file, std::ios::binary) << std::string("\xff\xfe" "a\0b\0c", 7);
    std::unique_ptr<CChild> editor = Launch({});
    ASSERT_TRUE(editor->WaitForText("step launch done", 60)) << editor->Text();
    // The terminal opens it as UTF-16 LE: the reader asks about the odd last byte.
    // (The terminal waits for the open to end.)
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/cp", "1200", file.string()});
    ASSERT_TRUE(editor->WaitForText("alert The file has an odd number of bytes", 60)) << editor->Text();
    ASSERT_FALSE(Find("push button", "OK").empty());
    ASSERT_EQ(kill(editor->Pid(), SIGTERM), 0);
    EXPECT_TRUE(editor->WaitForText("\nterminate\n", 60)) << editor->Text();
    int signal = -1;
    EXPECT_EQ(editor->Wait(60, &signal), 0) << editor->Text();
    EXPECT_EQ(signal, 0);
    editor->WaitForText("the end of what it wrote", 1);  // takes the rest of the output
    const std::string& text = editor->Text();
    EXPECT_NE(text.find("terminate after the question"), std::string::npos) << text;
    for (const char* crash : {"corrupted", "double free", "Sanitizer", "Segmentation", "Aborted"})
        EXPECT_EQ(text.find(crash), std::string::npos) << crash << "\n" << text;
}

// A missing file, a folder and an unreadable file as the first argument, and a folder handed
// to the running editor: each says what happened in words with the path, and the editor
// keeps running with an empty document; ending it then is a success. Edits that succeed
// ring no bell and show no error; a shortcut whose command is not there rings it; the home
// page command waits for an address.
TEST_F(CFirstMinutes, FailuresAreSaidInWordsAndTheEditorKeepsRunning)
{
    const fs::path folder = m_home / "folder", missing = m_home / "missing.txt", locked = m_home / "locked.txt";
    fs::create_directories(folder);
    std::ofstream(locked) << "secret\n";
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Root reads any file: the editor runs without the capabilities that pass file modes.
    const std::vector<std::string> unprivileged =
        geteuid() == 0 ? std::vector<std::string> {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"}
                       : std::vector<std::string> {};
    struct CCase {
        const char* name;
        fs::path path;
        std::vector<std::string> runner;
        std::string said;
    };
    const CCase cases[] = {
        {"missing", missing, {}, "\u201c" + missing.string() + "\u201d cannot be opened. No such file or directory."},
        {"folder", folder, {}, "\u201c" + folder.string() + "\u201d cannot be opened. It is a folder"},
        {"unreadable", locked, unprivileged, "\u201c" + locked.string() + "\u201d: Permission denied"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> runner = c.runner;
        if (!runner.empty() && runner.front() == "setpriv")
            runner.front() = "/usr/bin/setpriv";
        std::unique_ptr<CChild> editor = Launch({c.path.string()}, runner);
        ASSERT_TRUE(editor->WaitForText("alert " + c.said, 60)) << editor->Text();
        EXPECT_EQ(editor->Text().find("Error "), std::string::npos) << editor->Text();
        const bool more = std::string(c.name) == "missing";
        if (more) {
            // A folder handed to the running editor is refused in words too.
            std::unique_ptr<CChild> second = Start({folder.string()});
            EXPECT_EQ(second->Wait(), 0);
            EXPECT_TRUE(editor->WaitForText("alert \u201c" + folder.string() + "\u201d cannot be opened."))
                << editor->Text();
        }
        // Each alert answered with its OK (the last one shown is on top).
        for (int answered = 1; answered <= (more ? 2 : 1); ++answered) {
            ASSERT_TRUE(ClickButton("OK")) << editor->Text();
            WaitFor([&] {
                editor->WaitForText("no such line", 0.05);  // reads what came meanwhile
                return Count(*editor, "\nanswer 1\n") >= answered;
            });
            ASSERT_EQ(Count(*editor, "\nanswer 1\n"), answered) << editor->Text();
        }
        // The empty document's window is on screen, the editor running.
        std::string window;
        WaitFor([&] {
            std::string out;
            RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(editor->Pid()), "--name",
                        "Untitled \u2014 Orvane"},
                       &out);
            window = out.substr(0, out.find('\n'));
            return !window.empty();
        });
        ASSERT_FALSE(window.empty()) << "an empty document keeps the editor on screen\n" << editor->Text();
        EXPECT_TRUE(Running(*editor));
        if (more) {
            // Typing, deleting a selection, Backspace and typing over a selection succeed
            // without a bell or an error; Ctrl+P, whose command (printing) does not exist yet, rings.
            ASSERT_TRUE(Type(window, "abcdef"));
            ASSERT_TRUE(Keys(window, {"shift+Left", "Delete", "BackSpace", "shift+Left", "shift+Left"}));
            ASSERT_TRUE(Type(window, "q"));
            ASSERT_TRUE(Keys(window, {"ctrl+a", "ctrl+x", "ctrl+v"}));
            CActions actions;
            EXPECT_TRUE(WaitFor([&] { return actions.Enabled("undo"); })) << "the edits can be undone";
            EXPECT_EQ(editor->Text().find("bell"), std::string::npos) << editor->Text();
            EXPECT_FALSE(actions.Enabled("showHomePage")) << "no home page address yet";
            ASSERT_TRUE(Keys(window, {"ctrl+p"}));
            EXPECT_TRUE(editor->WaitForText("bell")) << editor->Text();
        }
        ASSERT_EQ(kill(editor->Pid(), SIGTERM), 0);
        if (more) {
            // The edited empty document asks; a second signal, sent once the editor took the
            // first, ends at once with status 1.
            ASSERT_TRUE(editor->WaitForText("\nsignal\n")) << editor->Text();
            ASSERT_EQ(kill(editor->Pid(), SIGTERM), 0);
            EXPECT_EQ(editor->Wait(), 1) << editor->Text();
            EXPECT_EQ(editor->Text().find("\nterminate\n"), std::string::npos) << "it asked\n" << editor->Text();
            continue;
        }
        // Without edits nothing asks: the editor ends with success.
        EXPECT_TRUE(editor->WaitForText("\nterminate\n")) << editor->Text();
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    }
    // A run that could show no window at all fails.
    std::unique_ptr<CChild> automated = Start({"-OVOpen", missing.string()});
    EXPECT_EQ(automated->Wait(60), 1) << automated->Text();
}

// Files of hostile kinds given to the editor: a FIFO, a device that never ends and a link to
// nothing are refused in words with their path before anything reads, and the editor keeps
// running; a UTF-16 file of an odd size opened anyway asks before a save over it would drop
// its last byte, and Cancel leaves the file as it was.
TEST_F(CFirstMinutes, HostileFilesAreRefusedOrAskBeforeASaveLosesBytes)
{
    const fs::path fifo = m_home / "fifo", dangling = m_home / "dangling.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(m_home / "gone.txt", dangling);
    struct CCase {
        const char* name;
        std::string path, said;
    };
    const CCase cases[] = {
        {"fifo", fifo.string(), "\u201c" + fifo.string() + "\u201d cannot be opened. It is not a regular file."},
        {"device", "/dev/zero", "\u201c/dev/zero\u201d cannot be opened. It is not a regular file."},
        {"link to nothing", dangling.string(),
         "\u201c" + dangling.string() + "\u201d cannot be opened. It is a symbolic link to something that does "
                                          "not exist."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CChild> editor = Launch({c.path});
        ASSERT_TRUE(editor->WaitForText("alert " + c.said, 60)) << editor->Text();
        ASSERT_TRUE(ClickButton("OK")) << editor->Text();
        ASSERT_TRUE(editor->WaitForText("\nanswer 1\n")) << editor->Text();
        EXPECT_TRUE(Running(*editor));
        ASSERT_EQ(kill(editor->Pid(), SIGTERM), 0);
        EXPECT_TRUE(editor->WaitForText("\nterminate\n")) << editor->Text();
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    }
    EXPECT_FALSE(fs::exists(m_home / "gone.txt")) << "nothing was made through the link";

    const fs::path odd = m_home / "odd.txt";
    const std::string bytes("\xff\xfe" "a\0b\0\n\0x", 9);
    std::ofstream(odd, std::ios::binary) << bytes;
    std::unique_ptr<CChild> editor = Launch({odd.string()});
    ASSERT_TRUE(editor->WaitForText("alert The file has an odd number of bytes", 60)) << editor->Text();
    ASSERT_TRUE(ClickButton("OK")) << editor->Text();
    const std::string window = ReadyWindow(*editor, "open " + odd.string());
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Type(window, "x"));
    ASSERT_TRUE(Keys(window, {"BackSpace", "ctrl+s"}));
    ASSERT_TRUE(editor->WaitForText("alert Some bytes of \u201c" + odd.string() + "\u201d")) << editor->Text();
    EXPECT_NE(editor->Text().find("the odd last byte of a UTF-16 file is left out"), std::string::npos)
        << editor->Text();
    // Only the cause found, and what Save Anyway writes for it (no encoding keeps the byte).
    EXPECT_EQ(editor->Text().find("replacement character"), std::string::npos) << editor->Text();
    EXPECT_NE(editor->Text().find("Save Anyway writes the file without its odd last byte"), std::string::npos)
        << editor->Text();
    ASSERT_TRUE(ClickButton("Cancel")) << editor->Text();
    ASSERT_TRUE(editor->WaitForText("answer 2")) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(odd)), Hex(bytes)) << "Cancel writes nothing";
    ASSERT_TRUE(SendClosingKeys(window, {"ctrl+q"}));
    ASSERT_TRUE(editor->WaitForText("ask ")) << editor->Text();
    ASSERT_TRUE(ClickButton("Don't Save")) << editor->Text();
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(odd)), Hex(bytes));
}

}  // namespace

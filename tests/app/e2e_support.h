#pragma once
// What the end-to-end tests of the real Orvane share: files, JSON strings, programs run to
// their end (xdotool), the editor's application actions and bus name on the session bus,
// and a fixture that starts the editor with a private home, settings, state, cache and fonts.

#include "app/shell/diagnostics.h"
#include "app/shell/test_memory_load.h"
#include "core/runtime/platform/sanitizer_build.h"
#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::e2e {

namespace fs = std::filesystem;

// The seconds of the editor's automated-run watchdog ("-OVWatchdog") the fixture gives an
// editor it starts: in a sanitizer build every step runs many times slower (as the GUI tests'
// own time limits are 6 and 9 times longer there), so a long case is not stopped half way;
// 0 in a normal build, which keeps the editor's own bound (never a lower one).
inline long WatchdogSecondsOfThisBuild()
{
    if (OV_TSAN)
        return OVOpenWatchdogSeconds * 9;
    if (OV_ASAN || OV_UBSAN)
        return OVOpenWatchdogSeconds * 6;
    return 0;
}

// args with "-OVWatchdog" of this build put first when the build scales it, args start an
// automated run ("-OVOpen", the only run the watchdog guards) and name no watchdog of their own.
inline std::vector<std::string> WithWatchdogOfThisBuild(std::vector<std::string> args)
{
    const long seconds = WatchdogSecondsOfThisBuild();
    const auto names = [&](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
    if (seconds > 0 && names("-OVOpen") && !names("-OVWatchdog"))
        args.insert(args.begin(), {"-OVWatchdog", std::to_string(seconds)});
    return args;
}

inline std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes as hexadecimal pairs, for messages that show where two files differ.
inline std::string Hex(const std::string& bytes)
{
    std::string out;
    char cell[4];
    for (unsigned char c : bytes) {
        std::snprintf(cell, sizeof cell, "%02x ", c);
        out += cell;
    }
    return out;
}

// A JSON string of UTF-8 text (quotes, backslashes and control characters escaped).
inline std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Runs a program to its end; true when it exited with 0. Its standard output in *out. One
// that does not end within its bound (GtkTestRunProgram: minutes) is killed and fails the test.
inline bool RunProgram(const std::vector<std::string>& args, std::string* out = nullptr)
{
    return GtkTestRunProgram(args, out);
}

// Sends keys that close window (Ctrl+Q with nothing to ask): the window takes the focus,
// then the keys go as device input to whatever has it. Keys sent to the window itself fail
// when it is gone before their release is sent, though the editor got them and quit.
inline bool SendClosingKeys(const std::string& window, const std::vector<std::string>& keys)
{
    if (!RunProgram({"xdotool", "windowfocus", "--sync", window}))
        return false;
    std::vector<std::string> args = {"xdotool", "key", "--delay", "60"};
    args.insert(args.end(), keys.begin(), keys.end());
    return RunProgram(args);
}

// One accessible found through AT-SPI: role, name and its box on the screen.
struct CAccessible {
    std::string role, name;
    int x = 0, y = 0, width = 0, height = 0;
};

// The accessibles of role whose name (or, with the field "description", description; with
// "text", the text they hold, the name then reading "name=text") holds name, found by the AT-SPI
// script (tests/app/atspi_find.py); none after seconds.
inline std::vector<CAccessible> FindAccessiblesBy(const std::string& script, const std::string& role,
                                                  const std::string& name, int seconds, const std::string& field)
{
    std::string out;
    std::vector<std::string> args = {"/usr/bin/python3", script, role, name, std::to_string(seconds)};
    if (!field.empty())
        args.push_back(field);
    // The script looks for seconds; a walk of the tree that stalls on the bus is bounded too.
    GtkTestRunProgram(args, &out, false, GtkTestProgramBound(args) + seconds);
    std::vector<CAccessible> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('|'), b = line.rfind('|');
        if (a == std::string::npos || a == b)
            continue;
        CAccessible acc {line.substr(0, a), line.substr(a + 1, b - a - 1)};
        std::istringstream box(line.substr(b + 1));
        box >> acc.x >> acc.y >> acc.width >> acc.height;
        found.push_back(acc);
    }
    return found;
}
inline std::vector<CAccessible> FindAccessibles(const std::string& script, const std::string& role,
                                                const std::string& name, int seconds, bool byDescription = false)
{
    return FindAccessiblesBy(script, role, name, seconds, byDescription ? "description" : "");
}

// The running editor's application actions on the session bus.
class CActions {
public:
    CActions() : m_bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
    // Calls made to editor's own connection (its unique name, checked to be its process), so
    // an answer says that editor's loop turned, not another instance's; they wait as long as
    // it takes (no time bound a loaded machine breaks): a call ends with an answer or when the
    // editor's connection goes. An editor that owns no bus name is never answered for.
    explicit CActions(const CChild& editor) : CActions()
    {
        const std::string owner = Owner();
        if (!owner.empty() && editor.Pid() > 0 && ProcessOf(owner) == uint32_t(editor.Pid())) {
            m_name = owner;
            m_timeout = G_MAXINT;
        } else
            m_name.clear();
    }
    ~CActions()
    {
        if (m_bus)
            g_object_unref(m_bus);
    }
    // Whether the action exists and is enabled.
    bool Enabled(const char* action)
    {
        GVariant* reply = Call("Describe", g_variant_new("(s)", action));
        if (!reply)
            return false;
        gboolean enabled = FALSE;
        g_variant_get(reply, "((b@g@av))", &enabled, nullptr, nullptr);
        g_variant_unref(reply);
        return enabled;
    }
    // The action's state as an integer (an int64 or a boolean state); fallback when the
    // action has none or does not exist.
    int64_t State(const char* action, int64_t fallback = -1)
    {
        GVariant* reply = Call("Describe", g_variant_new("(s)", action));
        if (!reply)
            return fallback;
        GVariant* state = nullptr;
        g_variant_get(reply, "((b@g@av))", nullptr, nullptr, &state);
        int64_t value = fallback;
        if (state && g_variant_n_children(state) == 1) {
            GVariant* boxed = g_variant_get_child_value(state, 0);
            GVariant* inner = g_variant_get_variant(boxed);
            if (g_variant_is_of_type(inner, G_VARIANT_TYPE_INT64))
                value = g_variant_get_int64(inner);
            else if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN))
                value = g_variant_get_boolean(inner);
            g_variant_unref(inner);
            g_variant_unref(boxed);
        }
        if (state)
            g_variant_unref(state);
        g_variant_unref(reply);
        return value;
    }
    // Activates the action once it is enabled (its state is revalidated at idle); false when
    // it did not become enabled within the time.
    bool Activate(const char* action, GVariant* parameter, double seconds = ChildPatience)
    {
        if (!PollUntil([&] { return Enabled(action); }, seconds, std::chrono::milliseconds(50))) {
            if (parameter)
                g_variant_unref(g_variant_ref_sink(parameter));
            return false;
        }
        GVariantBuilder params;
        g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
        if (parameter)
            g_variant_builder_add(&params, "v", parameter);
        GVariant* reply = Call("Activate", g_variant_new("(sava{sv})", action, &params, nullptr));
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

    // Whether the editor answered a call on its bus: its main loop turned after the call came.
    bool RoundTrip()
    {
        GVariant* reply = Call("List", nullptr);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }
    // Whether the editor answered turns calls in a row: its main loop turned that often since
    // (each turn hands the toolkit at most one event of the X server, so the turns let it take
    // the events that were waiting when the first call went out).
    bool RoundTrips(int turns = 20)
    {
        for (int i = 0; i < turns; ++i)
            if (!RoundTrip())
                return false;
        return true;
    }

    // The unique name that owns the editor's bus name, empty when none does.
    std::string Owner()
    {
        if (!m_bus)
            return {};
        GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetNameOwner",
                                                      g_variant_new("(s)", "org.orvane.Orvane"), G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        if (!reply)
            return {};
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        std::string name = owner ? owner : "";
        g_variant_unref(reply);
        return name;
    }

private:
    // The process of the connection with the unique name, 0 when unknown.
    uint32_t ProcessOf(const std::string& name)
    {
        GVariant* reply = g_dbus_connection_call_sync(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                      G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, nullptr);
        if (!reply)
            return 0;
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        return pid;
    }
    GVariant* Call(const char* method, GVariant* args)
    {
        if (!m_bus || m_name.empty()) {
            if (args)
                g_variant_unref(g_variant_ref_sink(args));
            return nullptr;
        }
        return g_dbus_connection_call_sync(m_bus, m_name.c_str(), "/org/orvane/Orvane", "org.gtk.Actions", method, args,
                                           nullptr, G_DBUS_CALL_FLAGS_NONE, m_timeout, nullptr, nullptr);
    }
    GDBusConnection* m_bus;
    std::string m_name = "org.orvane.Orvane";  // the editor's well-known name unless bound to one editor
    int m_timeout = 10000;
};

// The "-OVFixtures" argument that writes one UTF-8 file below root.
inline std::vector<std::string> Fixture(const fs::path& root, const char* name, const std::string& text)
{
    return {"-OVFixtures", "{\"root\": " + JsonString(root.string()) + ", \"files\": [{\"path\": " + JsonString(name) +
                               ", \"text\": " + JsonString(text) + "}]}"};
}

// A connection of the test's own to the X server for as long as the object lives. The run's
// server resets when its last client leaves, and a reset closes every connection still being
// set up: an editor that connects while the one before it quits (the relaunch after Reset All
// Settings) or while the server has not yet seen the one before end (a case's first editor
// after the last case's quit, on a loaded machine) finds no display. While this connection is
// open the server never has no client. It is held only across such a start, never for a whole
// case: cases that start the editor several times rely on the reset between two editors (the
// keyboard focus and the keys typed reach the second editor only after it). Opening is tried
// again when a reset cut the connection itself, a bounded number of times.
class CDisplayHold {
public:
    CDisplayHold()
    {
        for (int tries = 0; !m_display && tries < 20; ++tries) {
            m_display = XOpenDisplay(nullptr);
            if (!m_display)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~CDisplayHold()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    CDisplayHold(const CDisplayHold&) = delete;
    CDisplayHold& operator=(const CDisplayHold&) = delete;
    bool Held() const { return m_display != nullptr; }

private:
    Display* m_display = nullptr;
};

class CEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display (the test runs under run_under_xvfb.sh)";
        // The display's key auto-repeat off (a key held longer than the repeat delay on a
        // loaded machine would type itself again; the wrapper's server starts with it off,
        // this holds for a display given by hand and one something turned it on in).
        if (Display* display = XOpenDisplay(nullptr)) {
            XAutoRepeatOff(display);
            XCloseDisplay(display);
        }
        const char* orvane = std::getenv("OV_ORVANE");
        ASSERT_TRUE(orvane && *orvane) << "OV_ORVANE names the program";
        m_orvane = orvane;
        std::string pattern = (fs::temp_directory_path() / "ov-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_home = m_root / "home";
        for (const char* name : {"home", "config", "state", "cache", "fontconfig-cache"})
            fs::create_directories(m_root / name);
        GtkTestWriteFontConfig(m_root / "fonts.conf", m_root / "fontconfig-cache");
        // A case ends with every editor it started ended: one still running when the case
        // lets it go never quit, its documents still open (the kill that follows hid it).
        CChild::BeforeKill() = [this](pid_t pid) { NoteLeftRunning(pid); };
    }
    void TearDown() override
    {
        CChild::BeforeKill() = nullptr;
        for (const std::string& left : m_leftRunning)
            ADD_FAILURE() << left;
        m_leftRunning.clear();
        std::error_code ec;
        if (!m_root.empty())
            fs::remove_all(m_root, ec);
    }

    // An editor (or a terminal request) the case let go while it still ran: given the child
    // patience to end (a quit the case asked for and did not wait for; one that ended already
    // waits nothing), else named with the titles of
    // its windows (the documents it shows) for the case's failure.
    void NoteLeftRunning(pid_t pid)
    {
        if (WaitFor([pid] {
                siginfo_t info {};
                return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
            }))
            return;  // it ended
        std::string titles;
        for (const std::string& window : WindowsOf(pid)) {
            std::string title;
            if (RunProgram({"xdotool", "getwindowname", window}, &title)) {
                while (!title.empty() && title.back() == '\n')
                    title.pop_back();
                titles += (titles.empty() ? "" : ", ") + ("\"" + title + "\"");
            }
        }
        m_leftRunning.push_back("the case left the process " + std::to_string(pid) +
                                " running (windows: " + (titles.empty() ? "none" : titles) +
                                "): it never quit and its documents were never closed; it is killed now");
    }

    // A started editor with a private home, settings, state, cache, fonts and memory load
    // (m_memoryLoad); runner (a program that execs the editor in place, with its own
    // arguments first) when given; standard error read with standard output when withStderr.
    std::unique_ptr<CChild> Start(const std::vector<std::string>& args, const std::vector<std::string>& runner = {},
                                  bool withStderr = false)
    {
        std::vector<std::string> argv = runner;
        argv.push_back(m_orvane);
        const std::vector<std::string> editorArgs = WithWatchdogOfThisBuild(args);
        argv.insert(argv.end(), editorArgs.begin(), editorArgs.end());
        std::vector<std::string> env = CaseEnv();
        env.push_back(std::string(OVTestMemoryLoadVariable) + "=" + m_memoryLoad);
        return std::make_unique<CChild>(argv, env, withStderr);
    }

    // The case's private home, settings, state, cache and fonts, as a started editor gets
    // them (another program the case starts gets them too, and leaves nothing in the real ones).
    std::vector<std::string> CaseEnv() const
    {
        return {"HOME=" + m_home.string(), "XDG_CONFIG_HOME=" + (m_root / "config").string(),
                "XDG_STATE_HOME=" + (m_root / "state").string(), "XDG_CACHE_HOME=" + (m_root / "cache").string(),
                "FONTCONFIG_FILE=" + (m_root / "fonts.conf").string()};
    }

    // How a case starts the editor on a file (StartOn).
    struct COpen {
        fs::path file {};                     // what "-OVOpen" opens, after the files in first
        std::optional<std::string> text {};   // written at file (UTF-8) by "-OVFixtures" first; none: the case wrote it
        std::vector<std::string> args {};     // more arguments, after "-OVOpen FILE"
        bool trace = false;                   // "-OVLaunchTrace 1" first, standard error read with standard output
        std::vector<fs::path> first {};       // opened before file by the same "-OVOpen" ("A|B|FILE")
        std::function<bool()> ready {};       // what must hold too once the editor traced "OVOpen ready "
    };
    // The editor started on open.file, its window in window once it started, traced
    // "OVOpen ready " and open.ready (when given) holds; a failure is added naming the step
    // that did not come (with what the editor printed), and window stays empty then.
    std::unique_ptr<CChild> StartOn(const COpen& open, std::string& window)
    {
        window.clear();
        std::vector<std::string> args;
        if (open.trace)
            args = {"-OVLaunchTrace", "1"};
        if (open.text) {
            const std::string name = open.file.filename().string();
            const std::vector<std::string> fixture = Fixture(open.file.parent_path(), name.c_str(), *open.text);
            args.insert(args.end(), fixture.begin(), fixture.end());
        }
        std::string files;
        for (const fs::path& before : open.first)
            files += before.string() + "|";
        args.insert(args.end(), {"-OVOpen", files + open.file.string()});
        args.insert(args.end(), open.args.begin(), open.args.end());
        // Until the editor shows its window the server does not reset under it.
        const CDisplayHold hold;
        if (!hold.Held())
            ADD_FAILURE() << "the test could not connect to the X server";
        std::unique_ptr<CChild> editor = Start(args, {}, open.trace);
        if (editor->Pid() <= 0)
            ADD_FAILURE() << "the editor did not start";
        else if (!editor->WaitForText("OVOpen ready "))
            ADD_FAILURE() << "the editor did not open " << open.file << "\n" << editor->Text();
        else if (open.ready && !open.ready())
            ADD_FAILURE() << "the editor opened " << open.file << " but was not ready\n" << editor->Text();
        else if ((window = WindowOf(editor->Pid())).empty())
            ADD_FAILURE() << "the editor opened " << open.file << " in no window it shows\n" << editor->Text();
        return editor;
    }

    // Whether holds came true, asked every 50 ms until seconds passed (the children's patience
    // for what must come; a case that waits for what must not come gives a shorter time).
    static bool WaitFor(const std::function<bool()>& holds, double seconds = ChildPatience)
    {
        return PollUntil(holds, seconds, std::chrono::milliseconds(50));
    }

    // The visible managed X window of the process (xdotool finds it by the window's process id;
    // the last one listed), waited for with the children's patience; empty when none came.
    static std::string WindowOf(pid_t pid)
    {
        std::string window;
        WaitFor([&] {
            const std::vector<std::string> windows = WindowsOf(pid);
            if (windows.empty())
                return false;
            window = windows.back();
            return !window.empty();
        });
        return window;
    }

    // Whether the X window is one the window manager manages (a document window, a dialog),
    // not an override-redirect surface such as a tooltip or a popover, which never takes the
    // keyboard focus.
    static bool IsManagedWindow(const std::string& window)
    {
        std::string out;
        return RunProgram({"xwininfo", "-id", window}, &out) &&
               out.find("Override Redirect State: no") != std::string::npos;
    }
    // Every visible managed X window of the process, in the order xdotool lists them (tooltips
    // and popovers left out).
    static std::vector<std::string> WindowsOf(pid_t pid)
    {
        std::string out;
        std::vector<std::string> windows;
        if (!RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out))
            return windows;
        for (size_t begin = 0, end; (end = out.find('\n', begin)) != std::string::npos; begin = end + 1)
            if (std::string w = out.substr(begin, end - begin); IsManagedWindow(w))
                windows.push_back(std::move(w));
        return windows;
    }
    // A shown managed window of pid other than window (a question over it), waited for; empty
    // when none came within seconds.
    static std::string OtherWindowOf(pid_t pid, const std::string& window, double seconds = ChildPatience)
    {
        return WindowBesides(pid, {window}, seconds);
    }
    // A shown managed window of pid that is none of known, waited for; empty when none came
    // within seconds (the children's patience for a window that must come; a case that looks
    // for a window that must not come gives a shorter time).
    static std::string WindowBesides(pid_t pid, const std::vector<std::string>& known, double seconds = ChildPatience)
    {
        std::string other;
        WaitFor([&] {
            for (const std::string& w : WindowsOf(pid))
                if (std::find(known.begin(), known.end(), w) == known.end()) {
                    other = w;
                    return true;
                }
            return false;
        }, seconds);
        return other;
    }
    // The window that window is transient for (WM_TRANSIENT_FOR, as xdotool names windows: in
    // decimal), empty when it is transient for none.
    static std::string TransientFor(const std::string& window)
    {
        std::string out;
        if (!RunProgram({"xprop", "-id", window, "WM_TRANSIENT_FOR"}, &out))
            return {};
        const size_t at = out.find("# 0x");
        return at == std::string::npos ? std::string() : std::to_string(std::strtoul(out.c_str() + at + 2, nullptr, 16));
    }
    // The window with the keyboard focus at the X server (decimal), empty when none.
    static std::string FocusedWindow()
    {
        std::string out;
        if (!RunProgram({"xdotool", "getwindowfocus"}, &out))
            return {};
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }
    // A shown managed window of pid other than window for which holds is true (the top one when
    // there are more), waited for; empty when none came within seconds.
    static std::string WindowBesidesWhere(pid_t pid, const std::string& window,
                                          const std::function<bool(const std::string&)>& holds,
                                          double seconds = ChildPatience)
    {
        std::string found;
        WaitFor([&] {
            for (const std::string& w : WindowsOf(pid))
                if (w != window && holds(w))
                    found = w;
            return !found.empty();
        }, seconds);
        return found;
    }
    // The question the editor shows over window: a shown managed window of pid transient for it
    // (WindowBesidesWhere); empty when none came within seconds. A window of the editor that is
    // not over window (a panel, a window left from earlier work) is never taken for it.
    static std::string QuestionOver(pid_t pid, const std::string& window, double seconds = ChildPatience)
    {
        return WindowBesidesWhere(pid, window, [&](const std::string& w) { return TransientFor(w) == window; }, seconds);
    }
    // The keys the X server holds down (their names, "Control_L", "q"), empty when none: a key
    // pressed now comes with the modifiers among them, and a held key repeats. Every key the
    // end-to-end tests press is released before the program that pressed it ends (the
    // in-process window tests split "keydown" and "keyup" across two runs, but never ask
    // this), so a held key here is one whose release never reached the server.
    static std::vector<std::string> HeldKeys()
    {
        std::vector<std::string> held;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return held;
        char keys[32] = {};
        XQueryKeymap(display, keys);
        for (int code = 8; code < 256; ++code) {
            if (!(keys[code / 8] & (1 << (code % 8))))
                continue;
            const KeySym sym = XkbKeycodeToKeysym(display, KeyCode(code), 0, 0);
            const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr;
            held.push_back(name ? name : "keycode " + std::to_string(code));
        }
        XCloseDisplay(display);
        return held;
    }
    // HeldKeys in words for a message.
    static std::string HeldKeysSeen()
    {
        std::string out;
        for (const std::string& key : HeldKeys())
            out += (out.empty() ? "" : " ") + key;
        return out.empty() ? "none" : out;
    }
    // The editor's shown windows, each with the window it is transient for, the window with the
    // keyboard focus and the keys held at the X server, for a failure's message.
    static std::string WindowsSeen(pid_t pid)
    {
        std::string out = "the editor's windows:";
        for (const std::string& w : WindowsOf(pid)) {
            const std::string over = TransientFor(w);
            out += " " + w + (over.empty() ? "" : " (over " + over + ")");
        }
        return out + "; the keyboard focus: " + FocusedWindow() + "; the keys held at the X server: " + HeldKeysSeen();
    }
    // Presses key (real input, XTEST) in window, a window of the editor the key closes (a
    // question, an alert, a panel), until it went; whether it went or the editor ended. Before
    // each press the keyboard focus is on the window at the X server and the editor's main loop
    // turned since (CActions::RoundTrips: the toolkit took the focus change), and the X server
    // holds no key (HeldKeys: one held would come with the press). A press the window
    // did not take in a third of the children's patience is made again only when sound: the
    // editor's loop turned after it and the window is still there, so the press was handled or
    // dropped (an answer that acts closes its window in the turn that takes the key), never
    // waiting to act; a window gone or a new one is never pressed. A window that stays after
    // three presses, or an editor that stops answering, is false, with a failure added that
    // says what was seen.
    static bool AnswerWindow(CChild& editor, const std::string& window, const std::string& key)
    {
        CActions actions(editor);
        const auto shown = [&] {
            const std::vector<std::string> windows = WindowsOf(editor.Pid());
            return std::find(windows.begin(), windows.end(), window) != windows.end();
        };
        const auto went = [&] { return !editor.Running() || !shown(); };
        std::string steps;
        for (int press = 1; press <= 3; ++press) {
            if (went())
                return true;
            const bool focused = RunProgram({"xdotool", "windowfocus", "--sync", window}) && FocusedWindow() == window;
            const bool turned = actions.RoundTrips();
            if (went())
                return true;
            // A key held at the server would come with the press (Control makes "d" Ctrl+D,
            // which no access key takes): no press is sound then, and none is made.
            if (const std::string held = HeldKeysSeen(); held != "none") {
                ADD_FAILURE() << "the X server holds the keys " << held << " (a release that never reached it): \""
                              << key << "\" pressed now would come with them; not pressed" << steps << "; "
                              << WindowsSeen(editor.Pid());
                return false;
            }
            RunProgram({"xdotool", "windowfocus", "--sync", window, "key", key});
            if (WaitFor(went, ChildPatience / 3))
                return true;
            const bool turnedAfter = actions.RoundTrips();
            steps += "; press " + std::to_string(press) + ": focus on it " + (focused ? "yes" : "no") +
                     ", the editor's loop turned before " + (turned ? "yes" : "no") + " and after " +
                     (turnedAfter ? "yes" : "no");
            if (!turnedAfter)
                break;  // the press may still be taken: never made twice
        }
        if (WaitFor(went, ChildPatience / 3))
            return true;
        ADD_FAILURE() << "the window " << window << " did not take \"" << key << "\"" << steps << "; "
                      << WindowsSeen(editor.Pid());
        return false;
    }
    // Presses key in the question shown over window (the editor's save question, QuestionOver)
    // and returns the editor's exit status once it ended (-1 when it did not end in time). The
    // press answers and the editor may end at once, so xdotool's own status says nothing; a
    // question that did not come or did not take the key is a failure that says what was seen.
    static int AnswerQuestionAndWait(CChild& editor, const std::string& window, const std::string& key)
    {
        const std::string question = QuestionOver(editor.Pid(), window);
        if (question.empty())
            ADD_FAILURE() << "no question came over the window " << window << "; " << WindowsSeen(editor.Pid());
        else
            AnswerWindow(editor, question, key);
        return editor.Wait();
    }
    // A real click (xdotool) of button at (x, y) of the screen, or of window when given, that the
    // editor took by the time it returns: its main loop turned since (CActions::RoundTrips), so
    // a state read after it is the one the click left; whether xdotool ran.
    static bool ClickScreen(int x, int y, const std::string& button = "1", const std::string& window = {})
    {
        std::vector<std::string> args = {"xdotool", "mousemove"};
        if (!window.empty())
            args.insert(args.end(), {"--window", window});
        args.insert(args.end(), {std::to_string(x), std::to_string(y), "click", button});
        const bool clicked = RunProgram(args);
        CActions().RoundTrips();
        return clicked;
    }
    // ClickScreen in the middle of acc, dy points lower (the accessibility tree places a
    // popover's rows as if it began at its button's top).
    static bool ClickAccessible(const CAccessible& acc, const std::string& button = "1", const std::string& window = {},
                                int dy = 0)
    {
        return ClickScreen(acc.x + acc.width / 2, acc.y + acc.height / 2 + dy, button, window);
    }
    // What the editor printed, less the toolkit's warnings, for a failure's message.
    static std::string TraceOf(const CChild& editor)
    {
        std::string out;
        std::istringstream lines(editor.Text());
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find("-WARNING **") == std::string::npos)
                out += line + "\n";
        return out;
    }

    // Types text into the window with the keyboard focus on it (xdotool waits until the X
    // server gave it), then waits until the window's title marks its document edited: a key
    // that did not reach the document fails here, not at a later save.
    static bool TypeAndWaitEdited(const std::string& window, const std::string& text, double seconds = ChildPatience)
    {
        if (!RunProgram({"xdotool", "windowfocus", "--sync", window, "type", "--window", window, "--delay", "20", text}))
            return false;
        return WaitFor([&] {
            std::string title;
            return RunProgram({"xdotool", "getwindowname", window}, &title) && title.find("\u2022") != std::string::npos;
        }, seconds);
    }
    // Waits until the window's title begins with prefix (the current document's name).
    static bool WaitForTitle(const std::string& window, const std::string& prefix, double seconds = ChildPatience)
    {
        return WaitFor([&] {
            std::string title;
            return RunProgram({"xdotool", "getwindowname", window}, &title) && title.rfind(prefix, 0) == 0;
        }, seconds);
    }
    // Sends a key (combination) to the window with the keyboard focus on it.
    static bool KeyInto(const std::string& window, const std::string& key)
    {
        return RunProgram({"xdotool", "windowfocus", "--sync", window, "key", "--window", window, key});
    }
    // Sends keys (combinations), delayMs apart, to the window, given the keyboard focus first
    // (without a window manager nobody gives it back when a dialog closes).
    static bool Keys(const std::string& window, const std::vector<std::string>& keys, int delayMs = 60)
    {
        std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", window, "key", "--window", window,
                                         "--delay", std::to_string(delayMs)};
        args.insert(args.end(), keys.begin(), keys.end());
        return RunProgram(args);
    }
    // Types text, a character each delayMs, into the window, given the keyboard focus first.
    static bool Type(const std::string& window, const std::string& text, int delayMs = 60)
    {
        return RunProgram({"xdotool", "windowfocus", "--sync", window, "type", "--window", window, "--delay",
                           std::to_string(delayMs), text});
    }

    // Waits until file holds want (the save runs later on the editor's main loop).
    static std::string WaitForBytes(const fs::path& file, const std::string& want, double seconds = ChildPatience)
    {
        std::string have;
        WaitFor([&] { return (have = ReadBytes(file)) == want; }, seconds);
        return have;
    }

    std::string m_orvane;
    // The memory load in percent the editors started read (OV_TEST_MEMORY_LOAD), not the
    // shared machine's.
    std::string m_memoryLoad = "10";
    fs::path m_root, m_home;
    std::vector<std::string> m_leftRunning;  // what NoteLeftRunning found, failed at the case's end
};

/// An end-to-end fixture that reads the editor's accessibility tree: the AT-SPI script named
/// by OV_ATSPI_FIND.
class CAccessibleEndToEnd : public CEndToEnd {
protected:
    void SetUp() override
    {
        CEndToEnd::SetUp();
        if (IsSkipped())
            return;
        const char* script = std::getenv("OV_ATSPI_FIND");
        ASSERT_TRUE(script && *script) << "OV_ATSPI_FIND names the AT-SPI script";
        m_script = script;
    }

    // The accessibles of role whose name holds name, looked for with the children's patience
    // (a lookup that finds one ends at once; a case that looks for one that must not be there
    // gives a short time).
    std::vector<CAccessible> Find(const std::string& role, const std::string& name, int seconds = int(ChildPatience))
    {
        return FindAccessibles(m_script, role, name, seconds);
    }
    // A real click (ClickAccessible) in the middle of the accessible of role named exactly name,
    // else (unless exactly) the first whose name holds it, in window when given (the places of a
    // window's accessibles are within the window, which only the main window at the screen's
    // corner shares with the screen). One with no extents (a bar's button it had no room for,
    // moved into its "More Buttons" menu) is not clicked; false then and when none is found.
    bool ClickNamed(const std::string& role, const std::string& name, const std::string& window = {},
                    bool exactly = false)
    {
        const std::vector<CAccessible> found = Find(role, name);
        const auto exact = std::find_if(found.begin(), found.end(), [&](const CAccessible& a) { return a.name == name; });
        if (found.empty() || (exactly && exact == found.end()))
            return false;
        const CAccessible& acc = exact != found.end() ? *exact : found.front();
        return acc.width > 0 && acc.height > 0 && ClickAccessible(acc, "1", window);
    }
    // A real click on the row named name of the menu under the bar's title menu: the
    // accessibility tree places a popover's rows as if the popover began at its title's top; it
    // is drawn 2 points below the title, so the click goes that much lower. A row below the
    // screen's part of the menu is scrolled up to with the pointer's wheel first, turned in the
    // menu's margin beside the rows.
    bool ClickMenuRow(const std::string& menu, const std::string& name)
    {
        std::vector<CAccessible> titles = Find("menu item", menu);
        std::erase_if(titles, [&](const CAccessible& a) { return a.name != menu; });
        if (titles.empty() || !ClickAccessible(titles.front()))
            return false;
        const int below = titles.front().height + 2;
        const auto row = [&](CAccessible& found) {
            std::vector<CAccessible> rows = Find("menu item", name, 2);
            std::erase_if(rows, [&](const CAccessible& a) { return a.name != name || a.width <= 0; });
            if (rows.empty())
                return false;
            found = rows.front();
            return true;
        };
        CAccessible found;
        WaitFor([&] { return row(found); });
        // The part of the menu the screen shows ends above the window's bottom edge.
        constexpr int ShownBottom = 560;
        for (int turn = 0; turn < 40 && found.width > 0 && found.y + found.height / 2 + below > ShownBottom; ++turn) {
            // The wheel turned beside the rows (a row under the pointer would open its submenu).
            if (!ClickScreen(found.x + found.width + 5, ShownBottom - 40, "5") || !row(found))
                return false;
        }
        if (found.width <= 0 || found.y + found.height / 2 + below > ShownBottom) {
            for (const CAccessible& acc : Find("menu item", "", 2))
                std::fprintf(stderr, "  %s|%s|%d %d %d %d\n", acc.role.c_str(), acc.name.c_str(), acc.x, acc.y,
                             acc.width, acc.height);
            return false;
        }
        return ClickAccessible(found, "1", {}, below);
    }
    // What the screen shows, for a failure's message.
    std::string Screen()
    {
        std::string out;
        for (const CAccessible& acc : Find("*", "", 2))
            out += acc.role + "|" + acc.name + "\n";
        return out;
    }

    std::string m_script;
};

}  // namespace ov::e2e

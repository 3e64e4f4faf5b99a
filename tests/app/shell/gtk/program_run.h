#pragma once
// Helper programs of the GUI tests (xdotool, xwininfo, setxkbmap, the AT-SPI script, the
// editor's command line) run to their end within a bound, and forked or spawned children
// waited for within one. A program that never ends (xdotool's "--sync" waits have no bound of
// their own) is killed and fails the test with a message naming it and what it waited for,
// instead of holding the whole run until ctest's timeout.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

/// How long a helper program may run: minutes, far beyond what a load of 40 on 15 processors
/// delays (a program that ends does so at once; only a stuck one waits this long).
inline constexpr double ProgramPatience = 180;

/// The command line of args as one line for a message.
inline std::string GtkTestCommandLine(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& a : args)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

/// The bound for args when none is given: the patience, and a fifth of a second more per byte
/// of the arguments (xdotool types a character or presses a key in at most its --delay of 80 ms).
inline double GtkTestProgramBound(const std::vector<std::string>& args)
{
    size_t bytes = 0;
    for (const std::string& a : args)
        bytes += a.size();
    return ProgramPatience + 0.2 * double(bytes);
}

/// Seconds as a message shows them ("180", "0.3").
inline std::string GtkTestSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

/// Waits until child pid ends or the time end comes, its wait status in *status; true when
/// it ended. A child still running then is killed (SIGKILL) and reaped, and the test fails with
/// a message saying that what did not end within bound seconds.
inline bool GtkTestWaitChildUntil(pid_t pid, int* status, const std::string& what,
                                  std::chrono::steady_clock::time_point end, double bound)
{
    int wstatus = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &wstatus, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) {
            if (status)
                *status = wstatus;
            return got == pid;
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (status)
        *status = wstatus;
    ADD_FAILURE() << what << " did not end within " << GtkTestSeconds(bound) << " s: killed";
    return false;
}
/// The same within seconds from now.
inline bool GtkTestWaitChild(pid_t pid, int* status, const std::string& what, double seconds = ProgramPatience)
{
    return GtkTestWaitChildUntil(pid, status, what,
                                 std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                        std::chrono::duration<double>(seconds)),
                                 seconds);
}

/// Whether word is the name of an xdotool command (as "xdotool help" lists them).
inline bool GtkTestXdoCommand(const std::string& word)
{
    static const char* const commands[] = {
        "getactivewindow", "getwindowfocus", "getwindowname", "getwindowpid", "getwindowgeometry",
        "getdisplaygeometry", "search", "selectwindow", "help", "version", "behave", "behave_screen_edge", "click",
        "getmouselocation", "key", "keydown", "keyup", "mousedown", "mousemove", "mousemove_relative", "mouseup",
        "set_window", "type", "windowactivate", "windowfocus", "windowkill", "windowclose", "windowmap",
        "windowminimize", "windowmove", "windowraise", "windowreparent", "windowsize", "windowunmap",
        "set_num_desktops", "get_num_desktops", "set_desktop", "get_desktop", "set_desktop_for_window",
        "get_desktop_for_window", "get_desktop_viewport", "set_desktop_viewport", "exec", "sleep"};
    return std::find(std::begin(commands), std::end(commands), word) != std::end(commands);
}
/// Whether the xdotool command sends keys.
inline bool GtkTestXdoKeyCommand(const std::string& word)
{
    return word == "key" || word == "keydown" || word == "keyup" || word == "type";
}
/// Whether word is an option of an xdotool command ("-w", "--delay", "--window=7"; xdotool
/// takes a long option after one dash too).
inline bool GtkTestXdoOption(const std::string& word)
{
    return word.size() > 1 && word[0] == '-' && word != "--";
}
/// An option of an xdotool command, read.
struct CGtkTestXdoOption {
    bool window = false;  // it names the window the keys go to
    bool takesValue = false;  // its value is the next word
    std::optional<std::string> inlineValue;  // its value after "=", where given so
};
inline CGtkTestXdoOption GtkTestXdoOptionOf(const std::string& word)
{
    std::string name = word.substr(word.compare(0, 2, "--") == 0 ? 2 : 1);
    CGtkTestXdoOption option;
    if (const size_t equals = name.find('='); equals != std::string::npos) {
        option.inlineValue = name.substr(equals + 1);
        name.resize(equals);
    }
    option.window = name == "window" || name == "w";
    // The options of xdotool's commands that take a value (skipped with it).
    const bool valued = option.window || name == "delay" || name == "d" || name == "repeat" ||
                        name == "repeat-delay" || name == "terminator" || name == "file" || name == "args";
    option.takesValue = valued && !option.inlineValue;
    return option;
}

/// An xdotool command line with its keys sent as device input (XTEST) to the window with the
/// keyboard focus, where the keys name a window that has it: one the chain gave the focus first
/// ("windowfocus W", then "key --window W" or "type --window W"), or focusedNow, the window
/// with the focus when the line runs (as xdotool names it, in decimal; empty when unknown): the
/// "--window W" of those keys is dropped. With a window named, xdotool decides for each press
/// and each release on its own: device input while W has the focus, else an event sent to W
/// (which the toolkit drops). A key that moves the focus (Ctrl+Q showing a question, Ctrl+O a
/// dialog, Ctrl+W closing the window) so has its press made at the server and its release (and
/// Ctrl's) sent to W only: the server keeps those keys held, every later key comes with Control
/// and the held key repeats into the new window. Sent as device input, every release reaches
/// the server as a user's would, and a key after the focus moved goes where the focus went.
/// Keys to a window without the focus, and any other command line, are left as they are.
/// A key command's window is read in the forms "--window W", "-window W", "-w W", "--window=W"
/// and "-window=W"; "windowfocus" or "windowactivate" without a window gives the focus to the
/// chain's default window "%1". Left as given (so a key there goes as xdotool sends it, which
/// is safe, only not mended): an abbreviated option ("--win W"), and a key command's
/// positional arguments (keys, typed text), which are read as words of the chain, so a typed
/// word equal to a command's name is taken for that command.
inline std::vector<std::string> GtkTestKeysAsDeviceInput(std::vector<std::string> args,
                                                        const std::string& focusedNow = {})
{
    if (args.empty() || args[0].find("xdotool") == std::string::npos)
        return args;
    std::vector<std::string> focused;
    if (!focusedNow.empty())
        focused.push_back(focusedNow);
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& command = args[i];
        out.push_back(command);
        const bool focus = command == "windowfocus" || command == "windowactivate";
        const bool keys = GtkTestXdoKeyCommand(command);
        if (i == 0 || (!focus && !keys))
            continue;
        size_t j = i + 1;
        for (; j < args.size() && GtkTestXdoOption(args[j]); ++j) {
            const CGtkTestXdoOption option = GtkTestXdoOptionOf(args[j]);
            const bool value = option.takesValue && j + 1 < args.size();
            std::optional<std::string> window;
            if (option.window && option.inlineValue)
                window = *option.inlineValue;
            else if (option.window && value)
                window = args[j + 1];
            const bool dropped = keys && window && std::find(focused.begin(), focused.end(), *window) != focused.end();
            if (!dropped) {
                out.push_back(args[j]);
                if (value)
                    out.push_back(args[j + 1]);
            }
            if (value)
                ++j;
        }
        if (focus) {
            // The focus moved: only this window has it now (the chain's default "%1" when the
            // command names none: the next word is a command, or there is none).
            if (j < args.size() && !GtkTestXdoCommand(args[j])) {
                focused.assign(1, args[j]);
                out.push_back(args[j]);
                ++j;
            } else {
                focused.assign(1, "%1");
            }
        }
        i = j - 1;
    }
    return out;
}

/// Whether the xdotool command line still sends keys to a named window once
/// GtkTestKeysAsDeviceInput took the windows the chain gave the focus (so the window with the
/// focus now decides).
inline bool GtkTestKeysNameAWindow(const std::vector<std::string>& args)
{
    const std::vector<std::string> sent = GtkTestKeysAsDeviceInput(args);
    if (sent.empty() || sent[0].find("xdotool") == std::string::npos)
        return false;
    for (size_t i = 1; i + 1 < sent.size(); ++i)
        if (GtkTestXdoKeyCommand(sent[i]))
            for (size_t j = i + 1; j < sent.size() && GtkTestXdoOption(sent[j]); ++j) {
                const CGtkTestXdoOption option = GtkTestXdoOptionOf(sent[j]);
                if (option.window && (option.inlineValue || j + 1 < sent.size()))
                    return true;
                if (option.takesValue)
                    ++j;
            }
    return false;
}

/// The keys of args as GtkTestKeysAsDeviceInput sends them, the window with the focus asked of
/// the X server (xdotool) when the keys name one the chain did not give it.
inline std::vector<std::string> GtkTestKeysAsDeviceInputNow(const std::vector<std::string>& args);

/// Runs args (the program found on PATH) to its end; true when it exited with 0. Its
/// standard output in *out when given (else it goes where the test's goes); its standard
/// error dropped when quiet. A program still running after seconds (when not given,
/// GtkTestProgramBound(args)) is killed, and the test fails with a message that names the
/// command line. The keys of an xdotool chain go as device input (GtkTestKeysAsDeviceInput).
inline bool GtkTestRunProgram(const std::vector<std::string>& given, std::string* out = nullptr, bool quiet = false,
                              double seconds = -1)
{
    if (out)
        out->clear();
    const std::vector<std::string> args = GtkTestKeysAsDeviceInputNow(given);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    gint outFd = -1;
    GError* error = nullptr;
    const GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                          (quiet ? G_SPAWN_STDERR_TO_DEV_NULL : 0));
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, nullptr,
                                  out ? &outFd : nullptr, nullptr, &error)) {
        g_clear_error(&error);
        return false;
    }
    const double bound = seconds >= 0 ? seconds : GtkTestProgramBound(args);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(bound));
    // The output is read while the program runs (a full pipe would stop it), up to its end.
    while (outFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{outFd, POLLIN, 0};
        const int n = poll(&ready, 1, int(std::min<int64_t>(left.count(), 100)));
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(outFd, buffer, sizeof buffer);
        if (got > 0) {
            out->append(buffer, size_t(got));
        } else if (got == 0 || errno != EINTR) {
            close(outFd);
            outFd = -1;
        }
    }
    if (outFd >= 0)
        close(outFd);
    int status = 0;
    if (!GtkTestWaitChildUntil(pid, &status, "\"" + GtkTestCommandLine(args) + "\"", end, bound))
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::vector<std::string> GtkTestKeysAsDeviceInputNow(const std::vector<std::string>& args)
{
    // The focus is read once, before the chain starts: a key that names a window is sent as
    // device input when that window has the focus now. xdotool itself decides for each key by
    // the same read of the focus, so a focus that moves between this read and the key (a
    // window the editor raises on its own) sends the key where the focus went, as a user's
    // key would go (xdotool would have sent it to W, which drops it). No second read is made.
    if (!GtkTestKeysNameAWindow(args))
        return GtkTestKeysAsDeviceInput(args);
    std::string focused;
    GtkTestRunProgram({"xdotool", "getwindowfocus"}, &focused, true);
    while (!focused.empty() && (focused.back() == '\n' || focused.back() == ' '))
        focused.pop_back();
    return GtkTestKeysAsDeviceInput(args, focused);
}

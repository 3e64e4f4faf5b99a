// The GUI tests' helper programs run within a bound: a program that never ends is killed, its
// process reaped, and the test fails with a message naming its command line; one that ends
// gives its output and exit status as it would have without the bound.

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

// The failures a call records, taken instead of failing this test.
template <class TCall>
std::vector<std::string> FailuresOf(const TCall& call)
{
    testing::TestPartResultArray results;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        call();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

// The process id a script wrote into file, -1 when none.
pid_t PidIn(const std::filesystem::path& file)
{
    long pid = -1;
    std::ifstream(file) >> pid;
    return pid_t(pid);
}

TEST(ProgramRunTest, AProgramThatNeverEndsIsKilledAndTheTestFailsNamingIt)
{
    struct CRunner {
        const char* name;
        bool (*run)(const std::vector<std::string>& args, double seconds);
    };
    const CRunner runners[] = {
        {"waiting", [](const std::vector<std::string>& args, double seconds) {
             return GtkTestRunProgram(args, nullptr, false, seconds);
         }},
        {"with the main loop turning", [](const std::vector<std::string>& args, double seconds) {
             return GtkTestRunLive(args, seconds);
         }},
    };
    for (const CRunner& runner : runners) {
        SCOPED_TRACE(runner.name);
        const std::filesystem::path file = GtkTestRoot() / "never-ends.pid";
        const std::string script = "echo $$ > '" + file.string() + "'; exec sleep 100000";
        bool ok = true;
        const std::vector<std::string> failures = FailuresOf([&] { ok = runner.run({"sh", "-c", script}, 0.5); });
        EXPECT_FALSE(ok);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("\"sh -c " + script + "\" did not end within 0.5 s: killed"), std::string::npos)
            << failures[0];
        // (A program killed before it wrote its number was killed all the same.)
        if (const pid_t pid = PidIn(file); pid > 0) {
            EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "the program was killed and reaped";
        }
        std::filesystem::remove(file);
    }
}

TEST(ProgramRunTest, AChildThatNeverEndsIsKilledAndTheTestFailsNamingIt)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    int status = 0;
    bool ended = true;
    const std::vector<std::string> failures =
        FailuresOf([&] { ended = GtkTestWaitChild(child, &status, "the paused child", 0.3); });
    EXPECT_FALSE(ended);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("the paused child did not end within 0.3 s: killed"), std::string::npos) << failures[0];
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(kill(child, 0) != 0 && errno == ESRCH) << "the child was reaped";
}

TEST(ProgramRunTest, AProgramThatEndsGivesItsOutputAndStatus)
{
    struct CCase {
        const char* script;
        bool ok;
        std::string out;
    };
    // More output than a pipe holds is read while the program runs.
    const std::string many(300000, 'x');
    const CCase cases[] = {
        {"printf 'one\\ntwo\\n'", true, "one\ntwo\n"},
        {"printf 'half'; exit 3", false, "half"},
        {"printf '' ", true, ""},
        {"head -c 300000 /dev/zero | tr '\\0' x", true, many},
        {"printf 'gone'; kill -9 $$", false, "gone"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::string out = "left from before";
        bool ok = !c.ok;
        const std::vector<std::string> failures =
            FailuresOf([&] { ok = GtkTestRunProgram({"sh", "-c", c.script}, &out); });
        EXPECT_EQ(ok, c.ok);
        EXPECT_TRUE(failures.empty()) << failures.front();
        EXPECT_EQ(out.size(), c.out.size());
        EXPECT_TRUE(out == c.out) << out.substr(0, 80);
    }
    EXPECT_FALSE(GtkTestRunProgram({"/nonexistent/program"})) << "a program that cannot start";
}

// The keys of an xdotool chain to a window with the keyboard focus (given it by the chain, or
// holding it when the chain runs) go as device input: the "--window" of those keys is dropped
// (xdotool would send a release as an event to that window once the focus moved, and the
// server would keep the key held); keys to a window without the focus, other commands, and
// other programs are left as they are.
TEST(ProgramRunTest, KeysToTheFocusedWindowGoAsDeviceInput)
{
    struct CCase {
        const char* name;
        std::vector<std::string> given;
        std::string focusedNow;
        std::vector<std::string> sent;
        bool asksTheFocus;  // whether the window with the focus now decides
    };
    const CCase cases[] = {
        {"a key to the window the chain focused",
         {"xdotool", "windowfocus", "--sync", "7", "key", "--window", "7", "ctrl+q"}, "",
         {"xdotool", "windowfocus", "--sync", "7", "key", "ctrl+q"}, false},
        {"options kept around it",
         {"xdotool", "windowfocus", "--sync", "7", "key", "--clearmodifiers", "--window", "7", "--delay", "60", "a", "b"}, "",
         {"xdotool", "windowfocus", "--sync", "7", "key", "--clearmodifiers", "--delay", "60", "a", "b"}, false},
        {"typed text",
         {"xdotool", "windowfocus", "--sync", "7", "type", "--window", "7", "--delay", "20", "--window"}, "",
         {"xdotool", "windowfocus", "--sync", "7", "type", "--delay", "20", "--window"}, false},
        {"key down and up",
         {"xdotool", "windowfocus", "7", "keydown", "--window", "7", "shift", "keyup", "--window", "7", "shift"}, "",
         {"xdotool", "windowfocus", "7", "keydown", "shift", "keyup", "shift"}, false},
        {"a key to the window with the focus now", {"xdotool", "key", "--window", "7", "ctrl+w"}, "7",
         {"xdotool", "key", "ctrl+w"}, true},
        {"a key to another window than the focused one",
         {"xdotool", "windowfocus", "--sync", "7", "key", "--window", "8", "a"}, "8",
         {"xdotool", "windowfocus", "--sync", "7", "key", "--window", "8", "a"}, true},
        {"a key to a window without the focus", {"xdotool", "key", "--window", "7", "a"}, "8",
         {"xdotool", "key", "--window", "7", "a"}, true},
        {"a key to a window before it took the focus",
         {"xdotool", "key", "--window", "7", "a", "windowfocus", "7"}, "",
         {"xdotool", "key", "--window", "7", "a", "windowfocus", "7"}, true},
        {"a pointer move in the window",
         {"xdotool", "windowfocus", "--sync", "7", "mousemove", "--window", "7", "1", "2", "click", "1"}, "7",
         {"xdotool", "windowfocus", "--sync", "7", "mousemove", "--window", "7", "1", "2", "click", "1"}, false},
        {"the short window option", {"xdotool", "windowfocus", "--sync", "7", "key", "-w", "7", "-d", "60", "a"}, "",
         {"xdotool", "windowfocus", "--sync", "7", "key", "-d", "60", "a"}, false},
        {"the window option with its value after =",
         {"xdotool", "windowfocus", "--sync", "7", "key", "--window=7", "--delay=60", "a"}, "",
         {"xdotool", "windowfocus", "--sync", "7", "key", "--delay=60", "a"}, false},
        {"the window option with = to a window without the focus", {"xdotool", "key", "--window=7", "a"}, "8",
         {"xdotool", "key", "--window=7", "a"}, true},
        {"a focus without a window gives it to the chain's default window",
         {"xdotool", "search", "--pid", "5", "windowfocus", "--sync", "key", "--window", "%1", "a"}, "",
         {"xdotool", "search", "--pid", "5", "windowfocus", "--sync", "key", "a"}, false},
        {"a focus without a window, then a key to another window",
         {"xdotool", "windowfocus", "key", "--window", "7", "a"}, "8",
         {"xdotool", "windowfocus", "key", "--window", "7", "a"}, true},
        {"two keys around a focus change: the second goes where the chain gave the focus",
         {"xdotool", "key", "--window", "7", "ctrl+o", "windowfocus", "--sync", "8", "key", "--window", "8", "Escape"}, "7",
         {"xdotool", "key", "ctrl+o", "windowfocus", "--sync", "8", "key", "Escape"}, true},
        {"two keys to one window around a focus change elsewhere: the second is sent to the window",
         {"xdotool", "key", "--window", "7", "ctrl+o", "windowfocus", "--sync", "8", "key", "--window", "7", "Escape"}, "7",
         {"xdotool", "key", "ctrl+o", "windowfocus", "--sync", "8", "key", "--window", "7", "Escape"}, true},
        {"another program", {"xprop", "windowfocus", "7", "key", "--window", "7"}, "7",
         {"xprop", "windowfocus", "7", "key", "--window", "7"}, false},
    };
    for (const CCase& c : cases) {
        EXPECT_EQ(GtkTestKeysAsDeviceInput(c.given, c.focusedNow), c.sent) << c.name;
        // The window with the focus now is asked for only where it decides.
        EXPECT_EQ(GtkTestKeysNameAWindow(c.given), c.asksTheFocus) << c.name;
    }
}

}  // namespace

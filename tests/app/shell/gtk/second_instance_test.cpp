// Two Orvane processes in one D-Bus session: the second hands its files to the first and
// exits 0; the first quits on SIGTERM when nothing is edited.

#include "core/runtime/platform/sanitizer_build.h"
#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>

namespace {

std::string OrvanePath()
{
    const char* path = std::getenv("OV_ORVANE");
    return path ? path : "";
}

}  // namespace

TEST(SecondInstance, HandsItsFilesToTheFirstAndExits)
{
    OV_REQUIRE_DISPLAY();
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty()) << "OV_ORVANE names the program";
    const std::filesystem::path file = GtkTestRoot() / "handed.txt";
    std::ofstream(file) << "handed over\n";

    CChild first({orvane, "-OVLaunchTrace", "1"});
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(first.WaitForLine("step launch done")) << first.Text();

    CChild second({orvane, file.string()});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(first.WaitForLine("open " + file.string())) << first.Text();

    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Text();
    EXPECT_TRUE(first.WaitForLine("terminate", 1)) << first.Text();
}

// The terminal's hand-over reaches the running editor over the session bus and runs its
// requests; a desktop launch with the same destructive request is refused and deletes nothing.
TEST(SecondInstance, HandOverRunsItsRequestsAndADesktopLaunchIsRefusedWhatDestroys)
{
    OV_REQUIRE_DISPLAY();
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty());
    const std::filesystem::path folder = GtkTestRoot() / "handoff";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "f.txt").string(), copy = (folder / "copy.txt").string();
    std::ofstream(file) << "ab\n";
    // A document of its own keeps the editor running when the copy's document closes.
    const std::string keep = (folder / "keep.txt").string();
    std::ofstream(keep) << "kept\n";

    CChild first({orvane, "-OVLaunchTrace", "1", keep});
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(first.WaitForLine("step launch done")) << first.Text();

    const std::string save = "orvane-cmdline://open?path=" + file + "&sa=" + copy + "&cps=1200&ss=1";
    CChild terminal({orvane, "--cmdline-handoff", "orvane-cmdline://open?path=" + copy + "&sat=1", save, copy, file});
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_TRUE(first.WaitForLine("request " + save)) << first.Text();
    EXPECT_TRUE(first.WaitForLine("open " + file)) << first.Text();
    // The copy is written by the first instance's main loop, after the request's trace line.
    const std::string saved("\xff\xfe" "a\0b\0\n\0", 8);
    const auto bytes = [&] {
        std::ifstream in(copy, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    PollUntil([&] { return bytes() == saved; });
    EXPECT_EQ(bytes(), saved);

    const std::string remove = "orvane-cmdline://open?path=" + file + "&ims=1";
    const std::string other = (folder / "other.txt").string();
    for (const std::string& url : {remove, "orvane-cmdline://open?path=" + file + "&sa=" + other}) {
        CChild desktop({orvane, url, file});
        EXPECT_EQ(desktop.Wait(), 0);
        EXPECT_TRUE(first.WaitForLine("request refused " + url)) << first.Text();
    }
    EXPECT_TRUE(first.WaitForLine("open " + file)) << first.Text();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(other));

    kill(first.Pid(), SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Text();
}

TEST(SecondInstance, FailedFixturesEndTheLaunchWithStatusOne)
{
    OV_REQUIRE_DISPLAY();
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty());
    CChild run({orvane, "-OVFixtures", "{\"root\": \"relative\", \"files\": []}"});
    EXPECT_EQ(run.Wait(), 1);
}

TEST(SecondInstance, CrashTestCrashesWhenLaunchingBeginsAndRecordsALaunchCrash)
{
    OV_REQUIRE_DISPLAY();
    if (OV_ASAN || OV_TSAN)
        GTEST_SKIP() << "the sanitizer answers faults itself";
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty());
    const std::filesystem::path state = GtkTestRoot() / "crash-state";
    CChild run({orvane, "-CrashTest", "5"}, {"XDG_STATE_HOME=" + state.string()});
    int signal = 0;
    EXPECT_EQ(run.Wait(20, &signal), -1);
    EXPECT_EQ(signal, SIGSEGV);
    std::ifstream in(state / "orvane" / "CrashReport.txt");
    std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(record.find("\nPhase: launch"), std::string::npos) << record;
}

// "OVOpen" opens its files, waits for the last one's editor pane and runs the pane's steps
// on it; a run that drew the pane's picture quits without asking about the typed text.
TEST(SecondInstance, OpenRunsThePaneAutomationOnTheLastDocument)
{
    OV_REQUIRE_DISPLAY();
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty());
    const std::filesystem::path folder = GtkTestRoot() / "automation";
    std::filesystem::create_directories(folder);
    const std::filesystem::path first = folder / "first.txt", last = folder / "last.txt";
    std::ofstream(first) << "first\n";
    std::string lines;
    for (int i = 0; i < 500; ++i)
        lines += "line " + std::to_string(i) + "\n";
    std::ofstream(last) << lines;
    struct CCase {
        const char* name;
        std::vector<std::string> steps;
        const char* top;  // the picture's top view line; null: scrolled by the benchmark's pages
    } cases[] = {{"typed", {"-OVType", "ab\\ncd"}, "0"},
                 {"scrolled_split", {"-OVSplit", "1", "-OVScrollTo", "200"}, "200"},
                 {"wrapped_benchmark", {"-OVWrap", "2", "-OVBench", "3"}, nullptr}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path shot = folder / (std::string(c.name) + ".png");
        std::vector<std::string> args = {orvane, "-OVOpen", first.string() + "|" + last.string()};
        args.insert(args.end(), c.steps.begin(), c.steps.end());
        args.insert(args.end(), {"-OVSnapshot", shot.string()});
        CChild run(args);
        ASSERT_GT(run.Pid(), 0);
        if (c.top) {
            EXPECT_TRUE(run.WaitForLine("top view line " + std::string(c.top) + " of " + shot.string()))
                << run.Text();
        }
        EXPECT_EQ(run.Wait(), 0) << run.Text();
        run.WaitForLine("\x01", 0.2);  // reads what is left
        if (!c.top) {
            EXPECT_NE(run.Text().find("frames 3, top "), std::string::npos) << run.Text();
            EXPECT_NE(run.Text().find("top view line "), std::string::npos) << run.Text();
            EXPECT_EQ(run.Text().find("top view line 0 of"), std::string::npos) << run.Text();
        }
        std::ifstream in(shot, std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(png.substr(0, 4), "\x89PNG");
        std::ifstream again(last);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), lines)
            << "typed text is never saved";
    }
}

TEST(SecondInstance, OpenOfAMissingFileEndsTheRun)
{
    OV_REQUIRE_DISPLAY();
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty());
    CChild run({orvane, "-OVOpen", (GtkTestRoot() / "missing.txt").string(), "-OVSnapshot",
                (GtkTestRoot() / "never.png").string()});
    EXPECT_EQ(run.Wait(), 1) << "a run that could show no window fails";
    EXPECT_FALSE(std::filesystem::exists(GtkTestRoot() / "never.png"));
}

// An "OVOpen" run that nobody ends stops by itself after "OVWatchdog" seconds with status 2
// and says so; 0 leaves it running (an editor started for a person).
TEST(SecondInstance, OpenRunEndsWithStatusTwoAtItsWatchdog)
{
    OV_REQUIRE_DISPLAY();
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty());
    const std::filesystem::path file = GtkTestRoot() / "watched.txt";
    std::ofstream(file) << "watched\n";
    {
        CChild run({orvane, "-OVOpen", file.string(), "-OVWatchdog", "1"}, {}, true);
        EXPECT_EQ(run.Wait(), 2) << run.Text();
        run.WaitForLine("\x01", 0.2);
        EXPECT_NE(run.Text().find("OVOpen: the run did not end within 1 s; stopped\n"), std::string::npos)
            << run.Text();
        // Whether the window was ready within that second depends on the machine's load; the
        // watchdog stops the run either way (the run below shows the ready line).
    }
    {
        CChild run({orvane, "-OVOpen", file.string(), "-OVWatchdog", "0"}, {}, true);
        ASSERT_TRUE(run.WaitForText("OVOpen ready ")) << run.Text();
        EXPECT_EQ(run.Wait(2.5), -1) << "still running past a second: " << run.Text();
        kill(run.Pid(), SIGTERM);
        EXPECT_EQ(run.Wait(), 0) << run.Text();
    }
}

/*
 * Forks children that crash in a chosen way and checks the record file the crash catcher writes,
 * then checks how the next launch reads, keeps or drops such a file. CrashRecord tests mostly go
 * through CrashChild, which installs the catcher in a child, runs the crash there and hands back
 * the file's text. Parent and child share no ordinary memory after the fork, so results travel
 * through the wait status and through files in the fixture's home folder. CrashRecordFile tests
 * write the records by hand and call the reading code directly, using a child where process-wide
 * state would change.
 */
#include "app/shell/crash/crash_reporter.h"

#include "../app_test_home.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/sanitizer_build.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs body in a forked child that ends with _exit(0) when body returns; answers the
// child's wait status. The catcher is only ever installed in such children, never in the
// test process itself.
int RunInChild(const std::function<void()>& body)
{
    // Pending stdio output would be copied by the fork and could then be printed by both
    // processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A crash must end the child, not leave a core file behind.
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        body();
        // _exit skips exit handlers and static destructors, which belong to the test process. A
        // failed expectation in the child would not reach the parent either, so bodies report
        // through exit codes.
        _exit(0);
    }
    int status = 0;
    // This is the raw wait status: callers must test WIFEXITED or WIFSIGNALED before reading a
    // code or signal from it.
    waitpid(child, &status, 0);
    return status;
}

// Counts overlapping matches too, because each search resumes one character after the last hit:
// "aa" is found twice in "aaa".
size_t Count(const std::string& text, std::string_view what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// AddressSanitizer answers SIGSEGV itself, whatever handler the program installs.
#define SKIP_WHEN_SANITIZER_OWNS_FAULTS() \
    if (OV_ASAN)                           \
    GTEST_SKIP() << "AddressSanitizer answers faults itself"

// Each test gets its own home folder, so a record or crash time left by one test cannot show up in
// another.
class CrashRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests of this fixture need
        // no check of their own for ThreadSanitizer.
        if (OV_TSAN)
            GTEST_SKIP() << "ThreadSanitizer keeps its own fatal-signal handlers";
        m_path = OVCrashRecordPath();
        // A fatal failure here stops the test before its body, so no child is started with a
        // record path outside the private state folder.
        ASSERT_EQ(m_path, (m_home.StateFolder() / "CrashReport.txt").string());
    }

    // Crashes a child as body says and answers the record it left.
    std::string CrashChild(const std::function<void()>& body, int expectedSignal)
    {
        const std::string path = m_path;
        const int status = RunInChild([&] {
            // A failed install ends as a normal exit with code 3, which fails the signal check
            // below and prints status 768 (3 * 256). It cannot be mistaken for a crash without a
            // record.
            if (!OVInstallCrashCatcher(path))
                _exit(3);
            // When body returns without crashing, RunInChild exits with 0 and the signal check
            // fails as well.
            body();
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
        // WTERMSIG has a meaning only for a child that a signal ended.
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), expectedSignal);
        }
        // The child has ended by now, so the file can no longer change while it is read.
        return CAppTestHome::Read(path);
    }

    CAppTestHome m_home;
    std::string m_path;
};

TEST_F(CrashRecord, NullWriteDuringStart)
{
    // The macro has to stand in the test itself, since GTEST_SKIP returns from the function it is
    // used in.
    SKIP_WHEN_SANITIZER_OWNS_FAULTS();
    const std::string record = CrashChild([] { OVCrashForTest(1); }, SIGSEGV);
    EXPECT_NE(record.find("Orvane for Linux "), std::string::npos) << record;
    EXPECT_NE(record.find("\nArchitecture: x86_64\n"), std::string::npos);
    EXPECT_NE(record.find("\nCPU: "), std::string::npos);
    // The home folder is new, so no earlier crash times are stored.
    EXPECT_NE(record.find("\nCrashCount: 0 (caught before, the last ten)\n"), std::string::npos);
    EXPECT_NE(record.find("\nSignal: SIGSEGV (11) at 0x0, code 1: address not mapped"), std::string::npos) << record;
    // The child never calls OVCrashMarkLaunchDone, so the crash counts as one during launch.
    // OVLaunchCrashRecordedAt below depends on this line.
    EXPECT_NE(record.find("\nPhase: launch (before the question could be shown)"), std::string::npos);
    EXPECT_NE(record.find("\nThread: main"), std::string::npos);
    EXPECT_NE(record.find("\nMemory: footprint "), std::string::npos);
    EXPECT_NE(record.find("\nDiskSpace: "), std::string::npos);
    EXPECT_NE(record.find("LastCmd: none\nDocuments: 0 (0 modified), Windows: 0\n"), std::string::npos);
    EXPECT_NE(record.find("Registers:\nrax=0x"), std::string::npos);
    // On x86-64 trap 0xe is a page fault, and error 0x6 is 2 (a write) plus 4 (from user mode),
    // with the bit for a present page clear. cr2 holds the address that faulted, here null.
    EXPECT_NE(record.find("\ntrapno=0xe err=0x6 cr2=0x0\n"), std::string::npos) << record;
    EXPECT_NE(record.find("Backtrace:\n"), std::string::npos);
    // Exactly one, not at least one: a handler that ran twice would repeat the section.
    EXPECT_EQ(Count(record, "=== Code ===\n"), 1u);
    EXPECT_EQ(Count(record, "=== Raw Stack ===\n"), 1u);
    EXPECT_GE(Count(record, ": 0x"), 36u);  // 4 code rows and 32 stack rows
    EXPECT_TRUE(OVLaunchCrashRecordedAt(m_path));

    struct stat info {};
    ASSERT_EQ(::stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The record parses back, and taking it removes it.
    int64_t crashTime = 0;
    // Taking consumes the record, so the text has to be compared from the returned copy. The
    // second take finds no file, answers nothing and sets the time back to 0.
    const std::optional<std::string> taken = OVTakeCrashRecord(m_path, &crashTime);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, record);
    EXPECT_NEAR(double(crashTime), double(time(nullptr)), 60);
    EXPECT_FALSE(fs::exists(m_path));
    EXPECT_FALSE(OVTakeCrashRecord(m_path, &crashTime));
    EXPECT_EQ(crashTime, 0);
}

TEST_F(CrashRecord, AfterLaunchNoPhaseLineAndTheNote)
{
    SKIP_WHEN_SANITIZER_OWNS_FAULTS();
    // Marking the launch as done before the crash is what removes the Phase line, and with it the
    // answer that the launch crashed.
    const std::string record = CrashChild([] {
        OVCrashMarkLaunchDone();
        OVCrashReportNoteState("performFind:", "Button", 7);
        OVCrashPublishNote(std::string(5000, 'x'));  // longer than a note holds
        OVCrashForTest(1);
    }, SIGSEGV);
    EXPECT_EQ(record.find("Phase:"), std::string::npos) << record;
    // The run of x must start right after a line end and stop right at "Registers:", so this
    // matches only when exactly 2047 of the 5000 characters were kept. A cut note has no line end
    // of its own.
    EXPECT_NE(record.find("\n" + std::string(2047, 'x') + "Registers:"), std::string::npos);
    EXPECT_FALSE(OVLaunchCrashRecordedAt(m_path));

    // A later note with null names and tag 0 must not wipe the last command: the record still
    // shows performFind: with tag 7.
    const std::string second = CrashChild([] {
        OVCrashReportNoteState("performFind:", "Button", 7);
        OVCrashReportNoteState(nullptr, nullptr, 0);
        OVCrashForTest(1);
    }, SIGSEGV);
    EXPECT_NE(second.find("LastCmd: performFind: (Button, tag 7)\n"), std::string::npos) << second;
}

TEST_F(CrashRecord, AbortEndsByTheSignal)
{
    // No sanitizer skip is needed, because this child dies by SIGABRT and the macro concerns
    // SIGSEGV.
    const std::string record = CrashChild([] { OVCrashForTest(2); }, SIGABRT);
    EXPECT_NE(record.find("\nSignal: SIGABRT (6) at "), std::string::npos) << record;
    EXPECT_NE(record.find(": sent (kill, raise, abort)"), std::string::npos);
    // abort() raises the signal again when a handler returns, so a handler that did not guard
    // against a second run would write a second record.
    EXPECT_EQ(Count(record, "Crash time: "), 1u);
}

TEST_F(CrashRecord, UncaughtExceptionOnAThread)
{
    // The exception is thrown on another thread, so this one must not return: RunInChild would
    // call _exit(0) before the crash. pause() returns after a handled signal, hence the loop.
    const std::string record = CrashChild([] {
        OVCrashForTest(3);
        for (;;)
            pause();
    }, SIGABRT);
    const size_t exception = record.find("Exception: std::logic_error: a check of the crash report\n");
    const size_t signal = record.find("\nSignal: SIGABRT (6)");
    ASSERT_NE(exception, std::string::npos) << record;
    ASSERT_NE(signal, std::string::npos) << record;
    // The exception is only known while std::terminate runs, before abort sends the signal. Its
    // line therefore has to come first in the record.
    EXPECT_LT(exception, signal);
    EXPECT_NE(record.find("\nThread: other"), std::string::npos);
}

TEST_F(CrashRecord, TwoCrashingThreadsGiveOneRecord)
{
    SKIP_WHEN_SANITIZER_OWNS_FAULTS();
    // Each thread spins until both have arrived, so the two crashes fall close together. Without
    // this the first crash could end the process before the second thread had started.
    const std::string record = CrashChild([] {
        std::atomic<int> ready{0};
        auto crash = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            OVCrashForTest(1);
        };
        std::thread a(crash), b(crash);
        // The joins are not expected to return, as the process dies first. They keep ready and
        // crash alive while the threads use them by reference.
        a.join();
        b.join();
    }, SIGSEGV);
    EXPECT_EQ(Count(record, "Crash time: "), 1u) << record;
    EXPECT_EQ(Count(record, "=== Raw Stack ===\n"), 1u);
}

TEST_F(CrashRecord, StackOverflowOnTheMainThread)
{
    SKIP_WHEN_SANITIZER_OWNS_FAULTS();
    // An overflowing thread has no stack left for a handler, so a record can only appear if the
    // handler runs on an alternate stack.
    const std::string record = CrashChild([] { OVCrashForTest(4); }, SIGSEGV);
    EXPECT_NE(record.find("\nSignal: SIGSEGV (11)"), std::string::npos) << record;
    EXPECT_NE(record.find("\nThread: main"), std::string::npos);
}

TEST_F(CrashRecord, StackOverflowOnAnApplicationThread)
{
    SKIP_WHEN_SANITIZER_OWNS_FAULTS();
    const std::string record = CrashChild([] {
        // The starter takes a plain function and a context pointer, so the lambda must capture
        // nothing to convert to one.
        OVCrashWorkerStarter([](void*) { OVCrashForTest(4); }, nullptr);
        for (;;)
            pause();
    }, SIGSEGV);
    EXPECT_NE(record.find("\nSignal: SIGSEGV (11)"), std::string::npos) << record;
    EXPECT_NE(record.find("\nThread: other"), std::string::npos);
}

TEST_F(CrashRecord, StackOverflowOnAThreadTheApplicationStarts)
{
    SKIP_WHEN_SANITIZER_OWNS_FAULTS();
    const std::string record = CrashChild([] {
        // A capture that can only be moved, as the read thread's completion.
        OVCrashThread([owned = std::make_unique<int>(4)] { OVCrashForTest(*owned); }).detach();
        for (;;)
            pause();
    }, SIGSEGV);
    EXPECT_NE(record.find("\nSignal: SIGSEGV (11)"), std::string::npos) << record;
    EXPECT_NE(record.find("\nThread: other"), std::string::npos);
    EXPECT_NE(record.find("Backtrace:\n"), std::string::npos);
}

// Without its own alternate stack a thread's overflow leaves nothing to read: the check
// above fails on a plain std::thread. So no application source starts one any other way.
TEST(CrashThreads, EveryApplicationThreadStartsWithAnAlternateStack)
{
    // Goes up two folders from the test data and into app beside them, so R/x/y leads to R/app.
    const fs::path app = fs::path(OV_TEST_DATA_DIR).parent_path().parent_path() / "app";
    ASSERT_TRUE(fs::is_directory(app)) << app;
    // A parenthesis or brace must follow the type or the variable name, so starting a thread
    // matches while a plain member such as "std::thread m_worker;" does not. The std::async,
    // pthread and GLib calls match by name alone.
    const std::regex start(R"(\bstd::j?thread\s*[({]|\bstd::j?thread\s+\w+\s*[({]|\bstd::async\b|)"
                           R"(\bpthread_create\b|\bg_thread_(try_)?new\b|\bg_thread_pool_new\b)");
    // Collects the offending lines instead of stopping at the first, so one run lists them all.
    std::string found;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".inc"))
            continue;
        ++files;
        // The one place that makes the thread, after preparing its stack.
        if (entry.path().filename() == "crash_reporter.h")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            // Without a comment the position is npos and substr keeps the whole line.
            const size_t comment = line.find("//");
            if (std::regex_search(line.substr(0, comment), start))
                found += entry.path().string() + ":" + std::to_string(number) + ": " + line + "\n";
        }
    }
    // An empty or wrong folder would also give no matches, so the count shows that the sources
    // were really scanned.
    EXPECT_GT(files, 100u);
    EXPECT_EQ(found, "") << "start these threads through OVCrashThread or OVCrashWorkerStarter";
}

TEST_F(CrashRecord, PoolThreadsStartThroughTheHook)
{
    const std::string path = m_path;
    const int status = RunInChild([&] {
        const bool installed = OVInstallCrashCatcher(path);
        // SetWorkerStarter answers the starter it replaces, which is how the installed one is
        // read. The swap to null happens in the child and leaves the test process's pool alone.
        _exit(installed && ov::SetWorkerStarter(nullptr) == OVCrashWorkerStarter ? 0 : 1);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(CrashRecord, GuardedMapFaultLeavesNoRecord)
{
    const std::string file = (m_home.Root() / "shrinks.bin").string();
    const std::string path = m_path;
    // Each step that can go wrong has its own exit code, 3 to 6, so the status in a failure names
    // the step.
    const int status = RunInChild([&] {
        if (!OVInstallCrashCatcher(path))
            _exit(3);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ftruncate(fd, 16384) != 0)
            _exit(4);
        auto* view = static_cast<volatile char*>(mmap(nullptr, 16384, PROT_READ, MAP_SHARED, fd, 0));
        // Cutting the file to nothing leaves the mapping in place but without data behind it, so a
        // later read raises SIGBUS.
        if (view == MAP_FAILED || ftruncate(fd, 0) != 0)
            _exit(5);
        // The volatile view keeps the compiler from dropping a read whose value is unused. Offset
        // 8192 lies inside the 16384 bytes mapped, so the fault comes from the shortened file and
        // not from a bad address.
        auto read = [&] { (void)view[8192]; };
        // The guard must answer false for the failed read and let the process go on. True would
        // mean the read succeeded, and a signal death would mean the catcher took the fault.
        _exit(ov::GuardedMapAccess(read) ? 6 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(path)) << CAppTestHome::Read(path);
}

TEST_F(CrashRecord, InstallAtLaunchDropsALargeRecord)
{
    // The record has to exist before the child starts, since the launch install is what checks its
    // size.
    CAppTestHome::Write(m_path, std::string(2 * 1024 * 1024, 'a'));
    const int status = RunInChild([] { _exit(OVCrashInstallAtLaunch() ? 0 : 1); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(m_path));
    // A small record from the previous run must come through the install byte for byte, because it
    // has not been taken yet.
    CAppTestHome::Write(m_path, "Crash time: 7\n");
    const int kept = RunInChild([] { _exit(OVCrashInstallAtLaunch() ? 0 : 1); });
    EXPECT_TRUE(WIFEXITED(kept) && WEXITSTATUS(kept) == 0) << kept;
    EXPECT_EQ(CAppTestHome::Read(m_path), "Crash time: 7\n");
}

TEST_F(CrashRecord, LongPathInstallsNothing)
{
    std::string path = m_home.Root().string();
    // Adds folders of at most 100 characters until 1004 is reached, then fills up with a file name
    // to exactly 1024. From a root of 24, nine rounds of 101 give 933, a last one of 72 gives
    // 1005, and a slash and 18 letters follow.
    while (path.size() < 1024 - 20)
        path += "/" + std::string(std::min<size_t>(100, 1024 - 20 - path.size()), 'd');
    path += "/";
    path += std::string(1024 - path.size(), 'r');
    ASSERT_EQ(path.size(), 1024u);
    struct sigaction before {};
    // A null new action only reads the current handler, so the comparison itself changes nothing.
    sigaction(SIGSEGV, nullptr, &before);
    EXPECT_FALSE(OVInstallCrashCatcher(path));  // in this process: nothing may be installed
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

// ---- reading the record at the next launch -------------------------------------------------------

class CrashRecordFile : public ::testing::Test {
protected:
    // The state folder of this home holds the record, the crash folder and the options the tests
    // look at.
    CAppTestHome m_home;
};

TEST_F(CrashRecordFile, LargeRecordIsDeletedUnread)
{
    const std::string path = OVCrashRecordPath();
    // The text begins with a valid time and a launch phase, so only its size can be the reason for
    // refusing it.
    const std::string large = "Crash time: 5\nPhase: launch (x)\n" + std::string(2 * 1024 * 1024, 'a');
    CAppTestHome::Write(path, large);
    EXPECT_TRUE(OVCrashDropLargeRecord(path));
    EXPECT_FALSE(fs::exists(path));
    CAppTestHome::Write(path, large);
    EXPECT_FALSE(OVLaunchCrashRecordedAt(path));
    EXPECT_FALSE(fs::exists(path));

    CAppTestHome::Write(path, large);
    // Starts at -1 to show that a refused record sets the time to 0 and does not leave it
    // untouched.
    int64_t crashTime = -1;
    EXPECT_FALSE(OVTakeCrashRecord(path, &crashTime));
    EXPECT_EQ(crashTime, 0);
    EXPECT_FALSE(fs::exists(path));

    // The opening text is 19 characters long, which makes the file exactly 1 MiB. That size is
    // still accepted, so the limit is inclusive, and the first two calls must leave the file for
    // the take.
    const std::string exact = "x\nPhase: launch (y)" + std::string(1024 * 1024 - 19, 'a');
    ASSERT_EQ(exact.size(), 1024u * 1024u);
    CAppTestHome::Write(path, exact);
    EXPECT_FALSE(OVCrashDropLargeRecord(path));
    EXPECT_TRUE(OVLaunchCrashRecordedAt(path));
    EXPECT_TRUE(OVTakeCrashRecord(path, &crashTime));
}

TEST_F(CrashRecordFile, Latin1RecordAndEmptyRecord)
{
    const std::string path = OVCrashRecordPath();
    CAppTestHome::Write(path, "Crash time: 1234 (5 s after the launch)\n\nPhase: launch \xE9");
    EXPECT_FALSE(OVLaunchCrashRecordedAt(path));  // not UTF-8
    int64_t crashTime = 0;
    const std::optional<std::string> text = OVTakeCrashRecord(path, &crashTime);
    ASSERT_TRUE(text);
    // The number ends at the space, so the words about the launch do not disturb it.
    EXPECT_EQ(crashTime, 1234);
    // The stray byte is read as Latin-1 and comes back as two bytes of UTF-8, so the caller gets
    // valid text.
    EXPECT_NE(text->find("launch \xC3\xA9"), std::string::npos);
    // An empty record yields nothing but is still removed; otherwise it would turn up again at
    // each launch.
    CAppTestHome::Write(path, "");
    EXPECT_FALSE(OVTakeCrashRecord(path, &crashTime));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(CrashRecordFile, CrashTimesKeepTheNewestTen)
{
    // The times found in the text are stored, and the fallback 999 is not used. Only a text
    // without a time, as in the next call, stores the fallback.
    OVRememberCrashTimes("Crash time: 100\nx\nCrash time: 200 (3 s after the launch)\nCrash time: 300\n", 999);
    EXPECT_EQ(OVOptionInts("CrashReportTimes"), (std::vector<int64_t>{100, 200, 300}));
    OVRememberCrashTimes("Exception: only\n", 400);
    EXPECT_EQ(OVOptionInts("CrashReportTimes").back(), 400);
    // Seven more times make eleven with the four stored, so the oldest, 100, drops out.
    for (int64_t t = 500; t <= 1100; t += 100)
        OVRememberCrashTimes("no time", t);
    EXPECT_EQ(OVOptionInts("CrashReportTimes"),
              (std::vector<int64_t>{200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}));
    // The range is widened by 60 seconds at both ends, bounds included. From 1161 the earliest
    // match is 1101, just past 1100; up to 139 the latest is 199, just short of 200, while 140
    // reaches it.
    EXPECT_TRUE(OVCrashCaughtBetween(260, 270));   // 200 is exactly 60 s before
    EXPECT_TRUE(OVCrashCaughtBetween(1160, 1200));  // 1100 is exactly 60 s before
    EXPECT_FALSE(OVCrashCaughtBetween(1161, 1200));
    EXPECT_FALSE(OVCrashCaughtBetween(0, 139));
    EXPECT_TRUE(OVCrashCaughtBetween(0, 140));
}

TEST_F(CrashRecordFile, PostLaunchStartKeepsTheRecord)
{
    const fs::path crashFolder = m_home.StateFolder() / "crash";
    // Ten kept records fill the folder, so keeping one more has to push out 1.txt.
    for (int64_t t = 1; t <= 10; ++t)
        CAppTestHome::Write(crashFolder / (std::to_string(t) + ".txt"), "old");
    const std::string record = "header\nCrash time: 1700000000 (3 s after the launch)\nSignal: SIGSEGV\n";
    CAppTestHome::Write(OVCrashRecordPath(), record);
    const std::string said = (m_home.Root() / "stderr.txt").string();
    const std::string expected = (crashFolder / "1700000000.txt").string();
    // The start runs once per process and sets the phase flag: in a child of its own.
    const int status = RunInChild([&] {
        const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Redirecting descriptor 2 itself catches the message however it is written.
        dup2(fd, 2);
        const std::optional<std::string> kept = OVCrashPostLaunchStart();
        const bool again = OVCrashPostLaunchStart().has_value();
        // An empty optional never equals a string, so a start that kept nothing fails here too.
        // The second call must answer nothing.
        _exit(kept == expected && OVCrashLaunchDone() && !again ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(CAppTestHome::Read(said), "Orvane: the previous run crashed; its record is kept at " + expected + "\n");
    EXPECT_EQ(CAppTestHome::Read(expected), record);
    EXPECT_FALSE(fs::exists(OVCrashRecordPath()));
    EXPECT_FALSE(fs::exists(crashFolder / "1.txt"));
    EXPECT_TRUE(fs::exists(crashFolder / "2.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(crashFolder), fs::directory_iterator()), 10);
    OVForgetOptions();  // the child wrote the options file
    // Only the taken record adds its time; the ten files already in the folder add none.
    EXPECT_EQ(OVOptionInts("CrashReportTimes"), (std::vector<int64_t>{1700000000}));
}

TEST_F(CrashRecordFile, DiagnosticRunLeavesTheRecord)
{
    // Set before the fork, so the child inherits the diagnostic launch.
    ASSERT_TRUE(OVSetArgumentDomain({{"OVMacro", "run.js"}}));
    EXPECT_TRUE(OVIsDiagnosticLaunch());
    CAppTestHome::Write(OVCrashRecordPath(), "Crash time: 5\n");
    const int status = RunInChild([] {
        // The flag is read first so that only a change counts: in a diagnostic run, marking the
        // launch as done must not set it.
        const bool before = OVCrashLaunchDone();
        OVCrashMarkLaunchDone();
        const bool kept = OVCrashPostLaunchStart().has_value();
        _exit(kept || (!before && OVCrashLaunchDone()) ? 1 : 0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::exists(OVCrashRecordPath()));
}

TEST(CrashDetails, ProductLinesAndItems)
{
    const std::string details = OVCrashReportDetails({"first", "bad \xFF"});
    // rfind from position 0 can match only at the start, so this tests the beginning of the text.
    EXPECT_EQ(details.rfind("Orvane for Linux ", 0), 0u);
    EXPECT_NE(details.find("\nArchitecture: x86_64\n\nfirst\n\n\n"), std::string::npos) << details;
}

}  // namespace

// The terminal command as processes: the tool mode, the "--cmdline" mode that fails before
// any window with status 1 and its reason on standard error, and the orvane wrapper (usage,
// message lines on standard error). No display is needed: nothing here gets to the editor.

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Spawns the program or its wrapper as a child with this process's environment, waits for its end
// and compares the exit status and both output streams with the expected text. The fixture finds
// the two programs and makes the folder. RunIn overwrites the same two capture files there on each
// call, so runs must follow one another; CRun holds copies of the text.
extern char** environ;

namespace {

struct CRun {
    // Stays -1 when the spawn or the wait fails or a signal ends the child. An exit status is 0 to
    // 255, so no expected value can match it by accident.
    int status = -1;
    std::string out, err;
};

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs args in folder with standard output and error kept in files there.
CRun RunIn(const std::filesystem::path& folder, const std::vector<std::string>& args)
{
    const std::filesystem::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder of the child only, so a relative argument such as "gone.txt" is looked up
    // in folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // A child that reads its input gets end of file at once instead of waiting on a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC matters because the names are reused: a shorter output would otherwise keep the tail
    // of the previous run's.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // The pointers borrow the strings of args, which outlive the spawn.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    CRun run;
    pid_t pid = -1;
    // argv[0] is taken as a path, with no search of PATH, so args must not be empty and must start
    // with a path such as "/bin/sh".
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (GtkTestWaitChild(pid, &status, "\"" + GtkTestCommandLine(args) + "\"") && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

class CommandLineProcess : public testing::Test {
protected:
    void SetUp() override
    {
        const char* path = std::getenv("OV_ORVANE");
        // Returns before a null pointer could be assigned to a std::string; a fatal failure here
        // also keeps the test body from running.
        ASSERT_NE(path, nullptr) << "OV_ORVANE names the program";
        m_orvane = path;
        m_wrapper = (std::filesystem::path(m_orvane).parent_path() / "orvane").string();
        m_folder = GtkTestRoot() / "command-line";
        std::filesystem::create_directories(m_folder);
    }

    std::string m_orvane, m_wrapper;
    std::filesystem::path m_folder;
};

}  // namespace

TEST_F(CommandLineProcess, ToolModePrintsShellLines)
{
    // No shell splits these arguments, so "a b.txt" arrives as one. The unknown "-zz" is expected
    // twice, as a bad switch and as a file.
    const CRun run = RunIn(m_folder, {m_orvane, "--parse-command-line", "/l", "5", "-zz", "a b.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "bad_switch '-zz'\nquery='&l=5'\ngrep_flags='0'\ngrep_dialog='0'\ngrep_extra=''\n"
                       "save_query=''\nadd_file '-zz'\nadd_file 'a b.txt'\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CommandLineProcess, FailedRequestExitsOneBeforeAnyWindow)
{
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    const CCase cases[] = {
        {"missing file", {"/l", "3", "gone.txt"},
         "orvane: The file \"" + (m_folder / "gone.txt").string() + "\" does not exist.\n"},
        {"find in files without a folder", {"/fi", "x"}, "orvane: Find in files needs exactly one file or folder.\n"},
        {"link to nothing", {"/ncp", "dangling.txt"},
         "orvane: The file \"" + (m_folder / "dangling.txt").string() +
             "\" is a symbolic link to something that does not exist.\n"},
        {"loop of links", {"/l", "-2147483648", "loop.txt"},
         "orvane: The file \"" + (m_folder / "loop.txt").string() +
             "\" cannot be reached: Too many levels of symbolic links.\n"},
    };
    // create_symlink throws when the name exists, so links left by an earlier run go first. remove
    // takes away the link itself, never its target.
    std::filesystem::remove(m_folder / "dangling.txt");
    std::filesystem::remove(m_folder / "loop.txt");
    std::filesystem::create_symlink(m_folder / "gone.txt", m_folder / "dangling.txt");
    // The link names itself, so following it never reaches a file and the system reports too many
    // levels.
    std::filesystem::create_symlink(m_folder / "loop.txt", m_folder / "loop.txt");
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {m_orvane, "--cmdline"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CRun run = RunIn(m_folder, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder / "gone.txt")) << "nothing was created through the link";
}

TEST_F(CommandLineProcess, WrapperUsageAndMessages)
{
    for (const char* help : {"-h", "/?"}) {
        SCOPED_TRACE(help);
        const CRun run = RunIn(m_folder, {"/bin/sh", m_wrapper, help});
        EXPECT_EQ(run.status, 0);
        // rfind with position 0 can match only at the start: this checks the prefix and leaves the
        // rest of the usage text open.
        EXPECT_EQ(run.out.rfind("Usage: orvane ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // The tool's messages go to standard error; the request then fails on the missing file.
    const CRun run = RunIn(m_folder, {"/bin/sh", m_wrapper, "/zz", "-q", "/l", "x", "/c"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // "/l" is followed by "x", which is no number, and "/c" comes last with nothing after it.
    EXPECT_EQ(run.err, "orvane: no switch is named /zz; it is taken as a file\n"
                       "orvane: unknown switch -q\n"
                       "orvane: /l needs a number\n"
                       "orvane: /c needs an argument\n"
                       "orvane: The file \"/zz\" does not exist.\n");
}

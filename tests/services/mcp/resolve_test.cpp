/*
 * Checks how a command name becomes a program path, and how such a program is then started as a
 * child process. A fixture builds a temporary folder tree, makes its cwd/ the working folder and
 * puts the process's folder, PATH and HOME back afterwards, because the search reads that shared
 * state. Tests fill the tree with small files, some executable and some not, and compare the
 * resolved path or the error as one string. The later tests hand a program to CChild::Spawn and
 * tell from the child's output which file ran and under which name.
 */
#include "services/mcp/transport/stdio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using api::mcp::transport::stdio::ResolveCommand;

// A temporary tree: exe/ (the executable folder), home/, path1/, path2/, cwd/.
class ResolveCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real
        // folder name once it returns.
        std::string pattern = (fs::temp_directory_path() / "ov_resolve_XXXXXX").string();
        m_root = mkdtemp(pattern.data()) ? pattern : std::string();
        for (const char* dir : {"exe", "home/bin", "path1", "path2", "cwd/bin", "home/sub"})
            fs::create_directories(m_root / dir);
        m_savedCwd = fs::current_path();
        fs::current_path(m_root / "cwd");
        // The values are copied because a later setenv may invalidate the pointer getenv returned.
        // A variable that is not set leaves its optional empty, which is different from one set to
        // an empty text.
        if (const char* path = std::getenv("PATH"))
            m_savedPath = path;
        if (const char* home = std::getenv("HOME"))
            m_savedHome = home;
    }
    void TearDown() override
    {
        // The working folder moves out of the tree before remove_all deletes it.
        fs::current_path(m_savedCwd);
        if (m_savedPath)
            setenv("PATH", m_savedPath->c_str(), 1);
        if (m_savedHome)
            setenv("HOME", m_savedHome->c_str(), 1);
        else
            unsetenv("HOME");
        fs::remove_all(m_root);
    }
    // Writes a one-line script and sets its mode with chmod, which the umask does not alter. The
    // parent folder has to exist already, since ofstream creates none.
    fs::path File(const std::string& relative, bool bExecutable)
    {
        const fs::path path = m_root / relative;
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), bExecutable ? 0755 : 0644);
        return path;
    }
    // Folds both outcomes into one string, so a table can hold paths and failures in the same
    // column. env holds the server's own entries, base is the folder that relative and ~ entries
    // start from, and exe is the folder where the relay is looked for first.
    std::string Resolve(const std::string& command, const api::mcp::header::Pairs& env,
                        std::optional<fs::path> base, std::optional<fs::path> exe)
    {
        auto result = ResolveCommand(command, env, base, exe);
        return result.has_value() ? result.value().program.string() : "error: " + result.err_to_string();
    }

    fs::path m_root;
    fs::path m_savedCwd;
    std::optional<std::string> m_savedPath;
    std::optional<std::string> m_savedHome;
};

TEST_F(ResolveCommandTest, RelayBesideTheExecutableInAnyCase)
{
    File("exe/orvane-mcp", false);  // not executable: still chosen by this rule
    // An executable of exactly the typed name waits on PATH, so the first expectation shows that
    // the file beside the executable goes before it.
    File("path1/ORVANE-MCP", true);
    setenv("PATH", (m_root / "path1").c_str(), 1);
    EXPECT_EQ(Resolve("ORVANE-MCP", {}, std::nullopt, m_root / "exe"), (m_root / "exe/orvane-mcp").string());
    EXPECT_EQ(Resolve("orvane-mcp", {}, std::nullopt, m_root / "exe"), (m_root / "exe/orvane-mcp").string());
    // Without a relay beside the executable, the name is searched like any other.
    EXPECT_EQ(Resolve("ORVANE-MCP", {}, std::nullopt, m_root / "path2"), (m_root / "path1/ORVANE-MCP").string());
}

TEST_F(ResolveCommandTest, SearchTable)
{
    File("path1/tool", false);  // not executable: skipped
    // A folder normally has execute bits, so a look at the mode alone would accept path1/dirtool.
    // The search has to go on to path2/dirtool.
    fs::create_directories(m_root / "path1/dirtool");
    File("path2/tool", true);
    File("path2/dirtool", true);
    File("home/bin/mine", true);
    // The same relative path exists under home/ and cwd/, so the result tells where a name with a
    // slash was taken from: the base folder when the entries hold a PATH, the working folder when
    // they do not.
    File("home/bin/server", true);
    File("cwd/bin/server", true);
    File("cwd/here", true);
    setenv("HOME", (m_root / "home").c_str(), 1);
    // The process's own PATH names path2, which is what the process_path case falls back on when
    // the server has no entry for it.
    setenv("PATH", (m_root / "path2").c_str(), 1);
    const std::string p1 = (m_root / "path1").string();
    const std::string p2 = (m_root / "path2").string();
    const fs::path home = m_root / "home";

    // In last_path_entry_wins, PATH and Path count as one variable and the later value, path2,
    // decides. In empty_entry_is_base the list starts with a colon, so its first entry is empty
    // and stands for the base home/bin, where mine is found.
    struct {
        const char* label;
        std::string command;
        api::mcp::header::Pairs env;
        std::optional<fs::path> base;
        std::string expected;
    } cases[] = {
        {"skips_non_executable", "tool", {{"PATH", p1 + ":" + p2}}, home, p2 + "/tool"},
        {"skips_folder", "dirtool", {{"PATH", p1 + ":" + p2}}, home, p2 + "/dirtool"},
        {"tilde_entry", "mine", {{"PATH", "/nonexistent:~/bin"}}, home, (home / "bin/mine").string()},
        {"lower_case_path_entry", "tool", {{"path", p2}}, home, p2 + "/tool"},
        {"last_path_entry_wins", "tool", {{"PATH", "/nonexistent"}, {"Path", p2}}, home, p2 + "/tool"},
        {"process_path", "tool", {}, home, p2 + "/tool"},
        {"bin_server_with_path_entry", "bin/server", {{"PATH", p2}}, home, (home / "bin/server").string()},
        {"bin_server_without_entry", "bin/server", {}, home, (m_root / "cwd/bin/server").string()},
        {"empty_entry_is_base", "mine", {{"PATH", ":" + p2}}, home / "bin", (home / "bin/mine").string()},
        {"absolute", (m_root / "cwd/here").string(), {}, std::nullopt, (m_root / "cwd/here").string()},
        {"not_found", "nothing", {{"PATH", p2}}, home,
         "error: resolve MCP server command `nothing`: cannot find binary path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resolve(c.command, c.env, c.base, std::nullopt), c.expected) << c.label;
}

TEST_F(ResolveCommandTest, NoSearchListForABareName)
{
    // Without a PATH there is no list at all, which gives another error than a list searched in
    // vain, as in the not_found case above.
    unsetenv("PATH");
    EXPECT_EQ(Resolve("tool", {}, std::nullopt, std::nullopt),
              "error: resolve MCP server command `tool`: no path to search and provided name is not an absolute path");
}

TEST_F(ResolveCommandTest, HomeUnsetSearchesFromTheWorkingFolder)
{
    File("cwd/bin/server", true);
    unsetenv("HOME");
    EXPECT_FALSE(api::mcp::transport::stdio::HomeDir());
    // A PATH entry without a base folder is taken from the working folder.
    EXPECT_EQ(Resolve("server", {{"PATH", "bin"}}, std::nullopt, std::nullopt), "./bin/server");
}

// What the child wrote on its standard output until it closed it.
std::string OutputOf(api::mcp::transport::stdio::CChild& child)
{
    const int fd = child.TakeFd(1);
    std::string out;
    char buffer[256];
    // read returns 0 once the write end is closed everywhere and a negative value on an error;
    // both end the loop.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(fd);
    // The kill comes after the output has ended, so it cannot cut the text short.
    child.KillAndReap();
    return out;
}

// A relative program found from our working folder is the one started, though the child
// starts in another folder holding a program of the same relative path.
TEST_F(ResolveCommandTest, RelativeProgramIsTheOneCheckedWhateverTheChildsFolder)
{
    using api::mcp::transport::stdio::CChild;
    // Each copy of the script prints its own word, so the output identifies the file that ran.
    const auto script = [&](const std::string& relative, const std::string& says) {
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative) << "#!/bin/sh\necho " << says << "\n";
        chmod((m_root / relative).c_str(), 0755);
    };
    script("cwd/sub/bin/tool", "checked");
    script("cwd/sub/sub/bin/tool", "elsewhere");  // the same path taken from inside sub/
    script("cwd/bin/tool", "from-cwd");
    script("home/bin/tool", "from-home");
    // HOME written as a relative path: the search takes it from the working folder, and the
    // child starts in it.
    const auto resolved = ResolveCommand("tool", {{"PATH", "bin"}}, fs::path("sub"), std::nullopt);
    ASSERT_TRUE(resolved.has_value()) << resolved.err_to_string();
    EXPECT_EQ(resolved.value().program, fs::path("sub/bin/tool"));
    // The child starts in sub/. Looked up from there, sub/bin/tool would be cwd/sub/sub/bin/tool
    // and print "elsewhere".
    auto child = CChild::Spawn({resolved.value().program, {}, {}, std::string("sub")});
    ASSERT_TRUE(child.has_value()) << child.err_to_string();
    EXPECT_EQ(OutputOf(*child.value()), "checked\n");

    // The same rule with an absolute folder for the child: home/bin/tool exists too and would
    // print "from-home".
    auto fromCwd = CChild::Spawn({fs::path("bin/tool"), {}, {}, (m_root / "home").string()});
    ASSERT_TRUE(fromCwd.has_value()) << fromCwd.err_to_string();
    EXPECT_EQ(OutputOf(*fromCwd.value()), "from-cwd\n");
}

// The child's first argument is the program as given (relative or not), also where a relative
// one is executed from our working folder because the child starts in another.
TEST_F(ResolveCommandTest, FirstArgumentIsTheProgramAsGiven)
{
    using api::mcp::transport::stdio::CChild;
    fs::create_directories(m_root / "cwd/sub/bin");
    // A link to the shell under another name makes $0 show the path that was passed.
    fs::create_symlink("/bin/sh", m_root / "cwd/sub/bin/shell");
    // With only a command after -c, the shell's $0 is its own first argument.
    const std::vector<std::string> echoFirst = {"-c", "echo \"$0\""};
    const fs::path absolute = m_root / "cwd/sub/bin/shell";
    // The third row keeps its leading "./", so the program text has to be passed on without being
    // normalised.
    const struct {
        const char* label;
        CChild::Spec spec;
        std::string expected;
    } cases[] = {
        {"relative", {"sub/bin/shell", echoFirst, {}, std::nullopt}, "sub/bin/shell\n"},
        {"relative, own folder", {"sub/bin/shell", echoFirst, {}, (m_root / "home").string()}, "sub/bin/shell\n"},
        {"dot relative, own folder", {"./sub/bin/shell", echoFirst, {}, std::string("sub")}, "./sub/bin/shell\n"},
        {"absolute, own folder", {absolute, echoFirst, {}, std::string("sub")}, absolute.string() + "\n"},
    };
    for (const auto& c : cases) {
        auto child = CChild::Spawn(c.spec);
        ASSERT_TRUE(child.has_value()) << c.label << ": " << child.err_to_string();
        EXPECT_EQ(OutputOf(*child.value()), c.expected) << c.label;
    }
}

// Texts the system would cut at a NUL byte are refused before anything starts.
TEST_F(ResolveCommandTest, TextsHoldingANulByteAreRefused)
{
    using api::mcp::transport::stdio::CChild;
    const fs::path tool = File("cwd/here", true);
    using namespace std::string_literals;
    // The s suffix keeps the full length: "a\0b"s has three bytes, while a plain literal turned
    // into a string would end after "a". The program itself can run, so a refusal comes from the
    // text under test.
    const struct {
        const char* label;
        CChild::Spec spec;
        std::string expected;
    } cases[] = {
        {"program", {fs::path(tool.string() + "\0tail"s), {}, {}, std::nullopt}, "the program path holds a NUL byte"},
        {"argument", {tool, {"ok", "a\0b"s}, {}, std::nullopt}, "an argument holds a NUL byte"},
        {"variable_value", {tool, {}, {{"NAME", "a\0b"s}}, std::nullopt},
         "an environment variable has an empty name, a \"=\" in its name or a NUL byte"},
        {"variable_name", {tool, {}, {{"A=B", "v"}}, std::nullopt},
         "an environment variable has an empty name, a \"=\" in its name or a NUL byte"},
        {"folder", {tool, {}, {}, "/tmp\0x"s}, "the working folder holds a NUL byte"},
    };
    for (const auto& c : cases) {
        auto child = CChild::Spawn(c.spec);
        EXPECT_EQ(child.has_value() ? std::string("started") : child.err_to_string(), c.expected) << c.label;
    }
}

TEST(ExeDirectory, IsTheFolderOfThisTest)
{
    // /proc/self/exe links to the running binary, so finding its file name in dir confirms the
    // folder without a fixed build path.
    auto dir = api::mcp::transport::stdio::ExeDirectory();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(fs::exists(*dir / fs::read_symlink("/proc/self/exe").filename()));
}

} // namespace

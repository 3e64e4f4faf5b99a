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
        std::string pattern = (fs::temp_directory_path() / "ov_resolve_XXXXXX").string();
        m_root = mkdtemp(pattern.data()) ? pattern : std::string();
        for (const char* dir : {"exe", "home/bin", "path1", "path2", "cwd/bin", "home/sub"})
            fs::create_directories(m_root / dir);
        m_savedCwd = fs::current_path();
        fs::current_path(m_root / "cwd");
        if (const char* path = std::getenv("PATH"))
            m_savedPath = path;
        if (const char* home = std::getenv("HOME"))
            m_savedHome = home;
    }
    void TearDown() override
    {
        fs::current_path(m_savedCwd);
        if (m_savedPath)
            setenv("PATH", m_savedPath->c_str(), 1);
        if (m_savedHome)
            setenv("HOME", m_savedHome->c_str(), 1);
        else
            unsetenv("HOME");
        fs::remove_all(m_root);
    }
    fs::path File(const std::string& relative, bool bExecutable)
    {
        const fs::path path = m_root / relative;
        std::ofstream(path) << "#!/bin/sh\n";
        chmod(path.c_str(), bExecutable ? 0755 : 0644);
        return path;
    }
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
    fs::create_directories(m_root / "path1/dirtool");
    File("path2/tool", true);
    File("path2/dirtool", true);
    File("home/bin/mine", true);
    File("home/bin/server", true);
    File("cwd/bin/server", true);
    File("cwd/here", true);
    setenv("HOME", (m_root / "home").c_str(), 1);
    setenv("PATH", (m_root / "path2").c_str(), 1);
    const std::string p1 = (m_root / "path1").string();
    const std::string p2 = (m_root / "path2").string();
    const fs::path home = m_root / "home";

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

TEST(ExeDirectory, IsTheFolderOfThisTest)
{
    auto dir = api::mcp::transport::stdio::ExeDirectory();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(fs::exists(*dir / fs::read_symlink("/proc/self/exe").filename()));
}

} // namespace

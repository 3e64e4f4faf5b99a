// Our MCP client starts our relay, which carries the session to a stand-in editor.
#include "services/mcp/request.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(McpClientThroughRelay, InitializeAndCallReachTheEditor)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ov_mcp_relay_XXXXXX";
    const fs::path root = mkdtemp(pattern);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "run");
    // Adds up to 0755 and replaces the mode create_directories left, so the result does not depend
    // on the umask.
    fs::permissions(root / "run", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    // The relay accepts only the editor lying beside it.
    fs::copy_file(OV_RELAY_PROGRAM, root / "bin/orvane-mcp");
    fs::copy_file(OV_MCP_TEST_PEER, root / "bin/Orvane");
    const std::string runtime = "XDG_RUNTIME_DIR=" + (root / "run").string();

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The test's own entry goes in first and an inherited one is dropped, as with two entries of
    // one name the peer might read the wrong one.
    std::vector<std::string> envText{runtime};
    for (char** item = environ; *item; ++item)
        if (!std::string_view(*item).starts_with("XDG_RUNTIME_DIR="))
            envText.emplace_back(*item);
    // Holds pointers into envText, so it is filled only once that vector has stopped growing. A
    // later push could move the strings.
    std::vector<char*> envp;
    for (auto& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string peerPath = (root / "bin/Orvane").string();
    char* argv[] = {peerPath.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t peer = -1;
    ASSERT_EQ(posix_spawn(&peer, peerPath.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a peer that dies before reporting makes the read below
    // return 0 instead of blocking for good.
    close(out[1]);
    char ready[6] = {};
    // Waits until the peer reports on its standard output, so the relay is not started before the
    // editor is up. The sixth byte of `ready` stays zero and ends the string.
    ASSERT_EQ(read(out[0], ready, 5), 5);
    EXPECT_STREQ(ready, "ready");

    // The relay looks only in the test's folders, never at the machine-wide /tmp path.
    const std::vector<api::HeaderEntry> headers = {{"XDG_RUNTIME_DIR", (root / "run").string()},
                                                   {"ORVANE_MCP_TMPDIR", (root / "run").string()}};
    auto init = api::mcp::request::McpRequest("relay", headers, "initialize",
                                              json{{"command", (root / "bin/orvane-mcp").string()}}.dump());
    ASSERT_TRUE(init.has_value()) << init.err_to_string();
    EXPECT_EQ(json::parse(init.value().response_obj)["protocolVersion"], "2025-11-25");
    auto call = api::mcp::request::McpRequest("relay", {}, "tools/call",
                                              R"({"name":"echo","arguments":{"text":"through the relay"}})");
    ASSERT_TRUE(call.has_value()) << call.err_to_string();
    // Looks for the text anywhere in the answer, since the tool result wraps it in JSON.
    EXPECT_NE(call.value().response_obj.find("through the relay"), std::string::npos) << call.value().response_obj;
    api::mcp::request::McpRequest("relay", {}, "close", "");

    kill(peer, SIGKILL);
    // Reaps the killed peer, so no zombie remains and its program has ended before the folder is
    // removed.
    waitpid(peer, nullptr, 0);
    close(out[0]);
    fs::remove_all(root);
}

} // namespace

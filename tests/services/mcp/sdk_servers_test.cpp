// The MCP client against servers of the MCP SDK for Node (tests/support/mcp-sdk, installed
// with npm ci into the build tree on first use): its stdio examples, its streamable-HTTP
// example with sessions and with sign-in, and small servers on its classes.
#include "services/mcp/request.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using api::mcp::request::McpRequest;
using nlohmann::json;

// Installs the SDK once per build tree (under a lock, so parallel tests share it) and
// copies our server scripts beside it. Empty when it cannot be installed.
std::string SdkDir()
{
    // A local static is initialised once while other threads wait, so the shell command runs once
    // per process; flock covers other processes. A failure is kept as well: later calls return the
    // empty string without another attempt.
    static const std::string dir = [] {
        const std::string work = OV_MCP_SDK_WORK;
        const std::string source = OV_MCP_SDK_SOURCE;
        // The block in braces runs when either test before it fails, that is when the lock file
        // differs from the source's or the SDK folder is missing. The status of npm is stored
        // before cat prints the log, because $? would then hold the status of cat. The last test,
        // outside the lock, makes the whole command fail when no SDK folder is there.
        const std::string command =
            "mkdir -p '" + work + "' && cd '" + work + "' && flock '" + work + ".lock' sh -c '" +
            "cmp -s \"" + source + "/package-lock.json\" package-lock.json && test -d node_modules/@modelcontextprotocol/sdk || " +
            "{ cp \"" + source + "/package.json\" \"" + source + "/package-lock.json\" . && " +
            "npm ci --no-audit --no-fund --loglevel=warn >npm.log 2>&1; status=$?; cat npm.log >&2; " +
            "test $status -eq 0; }; " +
            // Copied only when changed, so a server another test runs is never rewritten under it.
            "for f in \"" OV_MCP_TEST_SCRIPTS "\"/*.mjs; do cmp -s \"$f\" \"$(basename \"$f\")\" || cp \"$f\" .; done' " +
            "&& test -d node_modules/@modelcontextprotocol/sdk";
        return std::system(command.c_str()) == 0 ? work : std::string();
    }();
    return dir;
}

// This is a macro because FAIL and GTEST_SKIP return from the function they stand in: inside a
// helper they would leave just the helper and the test would go on. With CI set to "true" a
// missing SDK is a failure, so that the tests cannot drop out there unnoticed.
#define REQUIRE_SDK()                                                                   \
    do {                                                                                \
        if (SdkDir().empty()) {                                                         \
            const char* ci = std::getenv("CI");                                         \
            if (ci && std::string(ci) == "true")                                        \
                FAIL() << "the MCP SDK could not be installed";                         \
            GTEST_SKIP() << "the MCP SDK could not be installed";                       \
        }                                                                               \
    } while (false)

// Gives a usable path only when SdkDir is not empty, so tests call it after REQUIRE_SDK.
std::string Example(const std::string& name)
{
    return SdkDir() + "/node_modules/@modelcontextprotocol/sdk/dist/esm/examples/server/" + name;
}

// Node's arguments for a server script: first the preload that gives Node 18 (Debian 12's)
// the global Web Crypto object the SDK's servers use.
std::vector<std::string> NodeArgs(std::vector<std::string> script)
{
    // Node takes its own options before the script name; whatever follows the script is passed to
    // the script.
    script.insert(script.begin(), {"--require", OV_MCP_SDK_SOURCE "/webcrypto.cjs"});
    return script;
}

// Binding to port 0, left so by the zeroed address, makes the system choose a free port, and
// getsockname reads the choice back. The socket is closed so that the server can bind the number
// itself. sin_port is in network byte order, hence ntohs.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A Node server started in the SDK folder; ready once a line of its output holds `ready`.
class CNodeServer {
public:
    // Starts node with its standard output on a pipe and reads until the ready text appears, for
    // up to 60 seconds. When the pipe cannot be made, the output ends early or the time runs out,
    // Ready() stays false, so callers check it before they use Line().
    CNodeServer(std::vector<std::string> args, std::vector<std::string> env, const std::string& ready)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::vector<std::string> argText = NodeArgs(std::move(args));
        argText.insert(argText.begin(), "node");
        // argv and envp hold pointers into the strings of argText and env, so neither vector may
        // change between here and the spawn. Both arrays need a closing null pointer.
        std::vector<char*> argv;
        for (auto& arg : argText)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        // envp replaces the child's whole environment, so the inherited variables are added to the
        // caller's own.
        for (char** item = environ; *item; ++item)
            env.emplace_back(*item);
        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These actions run in the child before node starts. The change of folder lets a bare
        // script name such as http_server.mjs be found in the SDK folder.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addchdir_np(&actions, SdkDir().c_str());
        posix_spawnp(&m_pid, "node", &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // While the parent kept its copy of the write end open, read would not report the end of
        // the output after the server's death.
        close(out[1]);
        m_out = out[0];
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd item{m_out, POLLIN, 0};
            // The short wait lets the loop look at the deadline again even when the server prints
            // nothing.
            if (poll(&item, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, size_t(n));
            // The search covers all text so far, because the mark may be split between two reads,
            // such as "po" and "rt ".
            if (const size_t at = text.find(ready); at != std::string::npos) {
                m_firstLine = text.substr(at);
                m_bReady = true;
                break;
            }
        }
    }
    ~CNodeServer()
    {
        // With the initial pid of -1, kill would signal every process this user may signal.
        // waitpid collects the killed server, so no zombie stays behind.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    bool Ready() const { return m_bReady; }
    /// The output from the ready mark on ("port 4711\n").
    const std::string& Line() const { return m_firstLine; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_bReady = false;
    std::string m_firstLine;
};

std::string Text(const api::Result<api::MCPResult>& result)
{
    return result.has_value() ? result.value().response_obj : "error: " + result.err_to_string();
}

// initialize, tools/list and one tools/call on a fresh session; the call's answer.
json Converse(const std::string& name, const std::string& initParams, const std::string& tool, const json& arguments,
              const std::string& expectedVersion = "2025-11-25")
{
    auto init = McpRequest(name, {}, "initialize", initParams);
    // ASSERT_TRUE would not compile here, as it returns without a value. The helper records the
    // failure and returns null instead, which callers have to expect.
    EXPECT_TRUE(init.has_value()) << name << ": " << Text(init);
    if (!init.has_value())
        return nullptr;
    EXPECT_EQ(json::parse(init.value().response_obj)["protocolVersion"], expectedVersion) << name;
    auto list = McpRequest(name, {}, "tools/list", "");
    EXPECT_NE(Text(list).find("\"name\":\"" + tool + "\""), std::string::npos) << name << ": " << Text(list);
    // The progress token invites the server to send progress notifications before its answer; the
    // call still has to return the answer itself.
    auto call = McpRequest(name, {}, "tools/call", json{{"name", tool}, {"arguments", arguments}, {"_meta", {{"progressToken", 7}}}}.dump());
    EXPECT_TRUE(call.has_value()) << name << ": " << Text(call);
    // The session is closed even when the call failed.
    EXPECT_EQ(Text(McpRequest(name, {}, "close", "")), R"({"success":true})");
    return call.has_value() ? json::parse(call.value().response_obj) : json(nullptr);
}

std::string FirstText(const json& answer)
{
    // A null answer from Converse becomes an empty text, so the caller's comparison fails with a
    // readable message.
    return answer.is_object() ? answer["content"][0].value("text", "") : "";
}

TEST(McpSdkServers, StdioExamples)
{
    REQUIRE_SDK();
    // Both conversations run at the same time, each on its own session name and its own server
    // process.
    auto weather = std::async(std::launch::async, [] {
        return Converse("sdk-weather",
                        json{{"command", "node"}, {"args", NodeArgs({Example("mcpServerOutputSchema.js")})}}.dump(), "get_weather",
                        {{"city", "Oslo"}, {"country", "NO"}});
    });
    auto count = std::async(std::launch::async, [] {
        return Converse("sdk-count", json{{"command", "node"}, {"args", NodeArgs({Example("progressExample.js")})}}.dump(), "count",
                        {{"n", 3}});
    });
    const json weatherAnswer = weather.get();
    ASSERT_TRUE(weatherAnswer.is_object());
    EXPECT_TRUE(weatherAnswer["structuredContent"].contains("temperature")) << weatherAnswer.dump();
    EXPECT_EQ(FirstText(count.get()), "Counted to 3");
}

TEST(McpSdkServers, StreamableHttpExampleWithSessions)
{
    REQUIRE_SDK();
    const int port = FreePort();
    // The port goes to the server through its environment, and the wait for "listening" keeps the
    // first request from arriving before there is anything to connect to.
    CNodeServer server({Example("simpleStreamableHttp.js")}, {"MCP_PORT=" + std::to_string(port)}, "listening");
    ASSERT_TRUE(server.Ready());
    const json answer = Converse("sdk-greet", json{{"uri", "http://127.0.0.1:" + std::to_string(port) + "/mcp"}}.dump(),
                                 "multi-greet", {{"name", "Ada"}});
    EXPECT_NE(FirstText(answer).find("Ada"), std::string::npos) << answer.dump();
}

TEST(McpSdkServers, JsonStatelessAndPollingServers)
{
    REQUIRE_SDK();
    std::vector<std::future<json>> runs;
    for (const char* mode : {"json", "stateless", "polling"})
        runs.push_back(std::async(std::launch::async, [mode] {
            // The server is local to the lambda, so it is killed once Converse has closed the
            // session. mode is copied as a pointer to a string literal, which outlives the thread.
            CNodeServer server({"http_server.mjs", mode}, {}, "port ");
            EXPECT_TRUE(server.Ready()) << mode;
            if (!server.Ready())
                return json(nullptr);
            // The line begins with the mark "port ", five characters long, so atoi starts at the
            // digits: "port 4711\n" gives 4711.
            const int port = std::atoi(server.Line().c_str() + 5);
            return Converse(std::string("sdk-") + mode,
                            json{{"uri", "http://127.0.0.1:" + std::to_string(port) + "/mcp"}}.dump(), "add",
                            {{"a", 2}, {"b", 40}});
        }));
    for (auto& run : runs)
        EXPECT_EQ(FirstText(run.get()), "42");
}

TEST(McpSdkServers, ServerThatRequiresSignIn)
{
    REQUIRE_SDK();
    const int port = FreePort();
    const int authPort = FreePort();
    CNodeServer server({Example("simpleStreamableHttp.js"), "--oauth"},
                       {"MCP_PORT=" + std::to_string(port), "MCP_AUTH_PORT=" + std::to_string(authPort)}, "listening on port");
    ASSERT_TRUE(server.Ready());
    auto result = McpRequest("sdk-auth", {}, "initialize",
                             json{{"uri", "http://localhost:" + std::to_string(port) + "/mcp"}}.dump());
    ASSERT_TRUE(result.has_value()) << result.err_to_string();
    // A server that asks for sign-in yields a successful result with an empty response and the
    // flag set, not an error. The metadata then tells the caller where to sign in.
    EXPECT_TRUE(result.value().response_obj.empty());
    EXPECT_TRUE(result.value().auth_required.auth_required);
    EXPECT_EQ(result.value().auth_required.metadata.authorization_servers,
              std::vector<std::string>{"http://localhost:" + std::to_string(authPort) + "/"});
    EXPECT_EQ(result.value().auth_required.metadata.resource_name, "MCP Demo Server");
}

} // namespace

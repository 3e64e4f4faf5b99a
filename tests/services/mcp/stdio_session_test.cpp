/*
 * Drives MCP sessions over a child's standard input and output through McpRequest, against a fake
 * server whose first argument selects its behaviour, such as normal, silent or stderr-exit. A
 * session is found by its name from one call to the next, so a name has to be initialized before
 * tools are listed or called on it, and tests use names of their own. Small helpers build the
 * parameters and fold results into text. Where two requests must overlap, the test first waits for
 * a visible sign that the earlier one is under way. The last test uses the bridge functions
 * instead.
 */
#include "services/mcp/request.h"
#include "services/ffi/mcp_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using api::mcp::request::McpCloseAll;
using api::mcp::request::McpRequest;
using nlohmann::json;

// For a server started from a command, the header entries reach the child as environment
// variables, as the test of the child's environment shows.
api::Result<api::MCPResult> Call(const std::string& name, const std::string& method, const std::string& params = "",
                                 std::vector<api::HeaderEntry> headers = {})
{
    return McpRequest(name, std::move(headers), method, params);
}

std::string Text(const api::Result<api::MCPResult>& result)
{
    return result.has_value() ? result.value().response_obj : "error: " + result.err_to_string();
}

// The mode is the server's first argument. The first extra one, when given, is the protocol
// version it answers with, so tests that pass further arguments have to fill that place too.
std::string Init(const std::string& mode, const std::vector<std::string>& extra = {})
{
    json args = json::array({mode});
    for (const auto& arg : extra)
        args.push_back(arg);
    return json{{"command", OV_FAKE_MCP_SERVER}, {"args", args}}.dump();
}

// The text of the first content item of a tools/call answer, parsed as JSON.
json ToolText(const api::Result<api::MCPResult>& result)
{
    if (!result.has_value())
        return "error: " + result.err_to_string();
    // The answer is parsed twice, since the text member inside the JSON answer is itself JSON. A
    // failed call returned a JSON string above, so a comparison shows the error text.
    return json::parse(json::parse(result.value().response_obj)["content"][0]["text"].get<std::string>());
}

std::string Tool(const std::string& name, json args = json::object())
{
    return json{{"name", name}, {"arguments", std::move(args)}}.dump();
}

// Children of this process, zombies included.
std::vector<int> Children()
{
    std::vector<int> out;
    DIR* dir = opendir("/proc");
    while (dirent* entry = readdir(dir)) {
        // atoi gives 0 for names that do not start with a number, such as "self", and these are
        // passed over.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in parentheses and may hold spaces or a ")" itself, so parsing
        // starts after the last one: "12 (a) b) S 7" gives state S and parent 7. A process that
        // ended since readdir leaves an empty line, which has no ")" and is skipped.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
            out.push_back(pid);
    }
    closedir(dir);
    return out;
}

/// Whether done() holds within a minute (far beyond what a load of 40 delays; it ends as soon
/// as done() holds).
bool WaitUntil(const std::function<bool()>& done)
{
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < giveUp;) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, in case done() came to hold during the final sleep.
    return done();
}

TEST(McpStdioSession, InitializeListCallClose)
{
    auto init = Call("life", "initialize", Init("normal"));
    ASSERT_TRUE(init.has_value()) << init.err_to_string();
    EXPECT_FALSE(init.value().auth_required.auth_required);
    const json peer = json::parse(init.value().response_obj);
    EXPECT_EQ(peer["protocolVersion"], "2025-11-25");
    EXPECT_EQ(peer["serverInfo"]["name"], "fake-server");
    EXPECT_FALSE(peer.contains("clientInfo")) << "only the members of an initialize result";
    // The fake server puts the params it received into its instructions.
    const json sent = json::parse(peer["instructions"].get<std::string>());
    // Comparing parsed values keeps the order of the members out of the test.
    EXPECT_EQ(sent, json::parse(R"({"capabilities":{},"clientInfo":{"name":"orvane-chat-with-ai","version":"0.1.0"},
                                    "protocolVersion":"2025-11-25"})"));

    // The parameters of tools/list and close are not parsed: neither "ignored" nor "not json at
    // all" is JSON, and both requests succeed.
    EXPECT_EQ(Text(Call("life", "tools/list", "ignored")),
              R"({"tools":[{"inputSchema":{"type":"object"},"name":"echo"}]})");
    EXPECT_EQ(ToolText(Call("life", "tools/call", Tool("echo", {{"b", 1}, {"a", "x"}}))), json({{"a", "x"}, {"b", 1}}));
    EXPECT_EQ(Text(Call("life", "close", "not json at all")), R"({"success":true})");
    EXPECT_EQ(Text(Call("life", "tools/list")), "error: mcp error: session life not found");
    // Closing a name that has no session succeeds as well, so callers need not know whether one
    // exists.
    EXPECT_EQ(Text(Call("never-made", "close")), R"({"success":true})");
}

TEST(McpStdioSession, AcceptedProtocolVersions)
{
    // The newest date is not simply refused or accepted by order: 2026-07-28 passes, while the
    // later 2027-01-01 and the earlier 2024-11-05 are both turned down.
    const struct {
        const char* version;
        bool bAccepted;
    } cases[] = {{"2026-07-28", true}, {"2025-11-25", true}, {"2025-06-18", true},
                 {"2025-03-26", true}, {"2024-11-05", false}, {"2027-01-01", false}};
    for (const auto& c : cases) {
        // The name is reused without a close, so an initialize has to replace the ready session of
        // the round before.
        auto init = Call("versions", "initialize", Init("normal", {c.version}));
        EXPECT_EQ(init.has_value(), c.bAccepted) << c.version << " " << Text(init);
        if (!c.bAccepted) {
            EXPECT_NE(Text(init).find(std::string("unsupported protocol version ") + c.version), std::string::npos);
        }
    }
    Call("versions", "close");
}

TEST(McpStdioSession, AnswersTheServersPingAndRefusesItsOtherRequests)
{
    ASSERT_TRUE(Call("ping", "initialize", Init("normal")).has_value());
    // The tool returns what the client replied to two requests sent by the server. The ping p1
    // gets an empty result, and p2 gets -32601, the JSON-RPC code for an unknown method; leaving
    // either without a reply could keep a server waiting.
    const json answers = ToolText(Call("ping", "tools/call", Tool("ping")));
    EXPECT_EQ(answers, json::parse(R"([{"id":"p1","jsonrpc":"2.0","result":{}},
        {"error":{"code":-32601,"message":"Method not found"},"id":"p2","jsonrpc":"2.0"}])"));
    Call("ping", "close");
}

TEST(McpStdioSession, ChildGetsArgumentsEnvironmentAndHomeFolder)
{
    char pattern[] = "/tmp/ov_mcp_home_XXXXXX";
    const std::string home = mkdtemp(pattern);
    const char* saved = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer; after that, saved serves just to tell
    // whether HOME was set.
    const std::string savedHome = saved ? saved : "";
    setenv("HOME", home.c_str(), 1);
    // OV_TOKEN and ov_token differ only in case and end as one variable holding the later value,
    // "second". BAD=NAME cannot be a variable name and must not keep the server from starting. The
    // entry path leaves the child's PATH alone.
    auto init = Call("env", "initialize", Init("normal", {"2025-11-25", "a b", "\"q\"", ""}),
                     {{"OV_TOKEN", "first"}, {"ov_token", "second"}, {"BAD=NAME", "x"}, {"path", "/nowhere"}});
    ASSERT_TRUE(init.has_value()) << init.err_to_string();
    EXPECT_EQ(ToolText(Call("env", "tools/call", Tool("env", {{"name", "OV_TOKEN"}}))), "second");
    EXPECT_EQ(ToolText(Call("env", "tools/call", Tool("env", {{"name", "path"}}))), "/nowhere");
    EXPECT_NE(ToolText(Call("env", "tools/call", Tool("env", {{"name", "PATH"}}))), "/nowhere");
    EXPECT_EQ(ToolText(Call("env", "tools/call", Tool("cwd"))), home);
    // No shell stands in between: "a b" stays one argument, the quotes arrive as characters and
    // the empty argument is kept.
    EXPECT_EQ(ToolText(Call("env", "tools/call", Tool("args"))),
              json::array({"normal", "2025-11-25", "a b", "\"q\"", ""}));
    Call("env", "close");
    if (saved)
        setenv("HOME", savedHome.c_str(), 1);
    rmdir(home.c_str());
}

TEST(McpStdioSession, FailureTexts)
{
    char pattern[] = "/tmp/ov_mcp_file_XXXXXX";
    const int fd = mkstemp(pattern);
    close(fd);
    // Without an execute bit the search passes over the file even when it is given by its full
    // path, so the failure reads "cannot find" and is not a start error.
    chmod(pattern, 0644);
    const std::string plainFile = pattern;
    // A live session is needed here, so that the cases on it reach the check they are meant for
    // and do not stop at "not found".
    ASSERT_TRUE(Call("ready", "initialize", Init("normal")).has_value());

    const struct {
        const char* label;
        std::string name;
        std::string method;
        std::string params;
        std::string expected;  // whole text, or its start when ending in "..."
    } cases[] = {
        {"unknown_method", "ready", "tools/List", "", "mcp error: unknown mcp method: tools/List"},
        {"call_params_no_name", "ready", "tools/call", R"({"arguments":{}})",
         "mcp error: parse call tool params: missing field `name`"},
        {"call_params_not_json", "ready", "tools/call", "{", "mcp error: parse call tool params: ..."},
        {"call_unknown_session", "nobody", "tools/call", Tool("echo"), "mcp error: session nobody not found"},
        {"not_found", "x", "initialize", R"({"command":"ov-no-such-server-anywhere"})",
         "mcp error: resolve MCP server command `ov-no-such-server-anywhere`: cannot find binary path"},
        {"not_executable_skipped", "x", "initialize", json{{"command", plainFile}}.dump(),
         "mcp error: resolve MCP server command `" + plainFile + "`: cannot find binary path"},
        {"server_error", "ready", "tools/call", Tool("error"), "mcp error: call tool request: Mcp error: -32602: unknown tool"},
    };
    for (const auto& c : cases) {
        const std::string text = Text(Call(c.name, c.method, c.params));
        // The dots replace the JSON parser's own wording, which the test leaves open. The three
        // characters are cut off and the rest has to match the start of the text.
        if (c.expected.ends_with("..."))
            EXPECT_TRUE(text.starts_with("error: " + c.expected.substr(0, c.expected.size() - 3))) << c.label << ": " << text;
        else
            EXPECT_EQ(text, "error: " + c.expected) << c.label;
    }
    // A server that exits at once: the handshake fails (its output ends or our write breaks,
    // whichever comes first) and the failure carries what it wrote on standard error.
    const std::string exited = Text(Call("x", "initialize", Init("stderr-exit")));
    EXPECT_TRUE(exited.starts_with(std::string("error: mcp error: initialize MCP client connection to `") +
                                   OV_FAKE_MCP_SERVER + "`: "))
        << exited;
    EXPECT_TRUE(exited.ends_with("\nServer stderr:\nfatal: no configuration\nsecond line")) << exited;

    // A malformed initialize leaves the ready session of that name alone.
    for (const char* bad : {"", "nonsense", R"({"uri":" ","command":""})", R"({"command":1})"})
        EXPECT_FALSE(Call("ready", "initialize", bad).has_value()) << bad;
    EXPECT_TRUE(Call("ready", "tools/list").has_value());
    Call("ready", "close");
    unlink(pattern);
}

TEST(McpStdioSession, StartFailures)
{
    // A relay file beside the executable is chosen even when it cannot run.
    const auto relay = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvane-mcp";
    std::ofstream(relay) << "not a program\n";
    chmod(relay.c_str(), 0644);
    // The command matches the relay's name in another case, and the error repeats it as typed. The
    // file has no execute bit, so starting it is what fails, not the search.
    EXPECT_EQ(Text(Call("start", "initialize", R"({"command":"Orvane-MCP"})")),
              "error: mcp error: start MCP server `Orvane-MCP`: Permission denied");
    // If the file stayed, later starts of this command from the same folder would choose it.
    std::filesystem::remove(relay);

    // HOME names a folder that does not exist: the child cannot enter it.
    const char* saved = std::getenv("HOME");
    const std::string savedHome = saved ? saved : "";
    setenv("HOME", "/nonexistent/ov-mcp-home", 1);
    // The missing file in this text is the child's folder, not the server, yet the message names
    // the server's command.
    EXPECT_EQ(Text(Call("start", "initialize", Init("normal"))),
              std::string("error: mcp error: start MCP server `") + OV_FAKE_MCP_SERVER + "`: No such file or directory");
    if (saved)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// An argument the system would cut at its NUL byte never reaches a child.
TEST(McpStdioSession, ArgumentHoldingANulByteIsRefused)
{
    const size_t before = Children().size();
    EXPECT_EQ(Text(Call("nul", "initialize", Init("normal", {std::string("a\0b", 3)}))),
              std::string("error: mcp error: start MCP server `") + OV_FAKE_MCP_SERVER + "`: an argument holds a NUL byte");
    EXPECT_EQ(Children().size(), before);
}

TEST(McpStdioSession, NewerInitializeSupersedesAConnectingOne)
{
    auto first = std::async(std::launch::async, [] { return Call("dup", "initialize", Init("silent")); });
    // "still connecting" appears once the first initialize has claimed the name. Without this wait
    // the second could run first and be the one that is superseded.
    ASSERT_TRUE(WaitUntil([] { return Text(Call("dup", "tools/list")).find("still connecting") != std::string::npos; }));
    auto second = Call("dup", "initialize", Init("normal"));
    EXPECT_TRUE(second.has_value()) << second.err_to_string();
    // The older call ends with an error of its own; it does not take over the newer session's
    // result.
    EXPECT_EQ(Text(first.get()), "error: mcp error: initialize for session dup was superseded by a newer initialize");
    EXPECT_TRUE(Call("dup", "tools/list").has_value());
    Call("dup", "close");
}

TEST(McpStdioSession, CloseEndsAConnectingInitializeAndARunningCall)
{
    auto connecting = std::async(std::launch::async, [] { return Call("c1", "initialize", Init("silent")); });
    ASSERT_TRUE(WaitUntil([] { return Text(Call("c1", "tools/list")).find("still connecting") != std::string::npos; }));
    // The silent server gives no answer, so it is the close that ends the waiting initialize.
    Call("c1", "close");
    EXPECT_EQ(Text(connecting.get()), "error: mcp error: session c1 was closed");

    ASSERT_TRUE(Call("c2", "initialize", Init("normal")).has_value());
    // The process id in the name keeps test processes that run at the same time from sharing a
    // mark.
    const std::string mark = "/tmp/ov_mcp_slow_" + std::to_string(getpid());
    auto slow = std::async(std::launch::async, [&] { return Call("c2", "tools/call", Tool("slow", {{"mark", mark}})); });
    // The slow tool creates the file, so its presence shows that the server is already working on
    // the call when the close comes.
    ASSERT_TRUE(WaitUntil([&] { return access(mark.c_str(), F_OK) == 0; }));
    // Removed at once, because the part with c3 waits for the same path and would otherwise go on
    // too early.
    unlink(mark.c_str());
    Call("c2", "close");
    EXPECT_EQ(Text(slow.get()), "error: mcp error: session c2 was closed");

    // A new initialize of the name ends a call still running on the old session.
    ASSERT_TRUE(Call("c3", "initialize", Init("normal")).has_value());
    auto slow3 = std::async(std::launch::async, [&] { return Call("c3", "tools/call", Tool("slow", {{"mark", mark}})); });
    ASSERT_TRUE(WaitUntil([&] { return access(mark.c_str(), F_OK) == 0; }));
    unlink(mark.c_str());
    ASSERT_TRUE(Call("c3", "initialize", Init("normal")).has_value());
    EXPECT_EQ(Text(slow3.get()), "error: mcp error: session c3 was closed");
    Call("c3", "close");
}

TEST(McpStdioSession, CloseAllThenFreshSessions)
{
    McpCloseAll();  // an empty table is fine
    ASSERT_TRUE(Call("all1", "initialize", Init("normal")).has_value());
    ASSERT_TRUE(Call("all2", "initialize", Init("normal")).has_value());
    McpCloseAll();
    EXPECT_EQ(Text(Call("all1", "tools/list")), "error: mcp error: session all1 not found");
    EXPECT_EQ(Text(Call("all2", "tools/list")), "error: mcp error: session all2 not found");
    // Closing everything is not final: the same name can be initialized again afterwards.
    ASSERT_TRUE(Call("all1", "initialize", Init("normal")).has_value());
    EXPECT_TRUE(Call("all1", "tools/list").has_value());
    Call("all1", "close");
}

TEST(McpStdioSession, AnswerOverTheSizeLimitClosesTheSession)
{
    ASSERT_TRUE(Call("huge", "initialize", Init("normal")).has_value());
    EXPECT_EQ(Text(Call("huge", "tools/call", Tool("huge"))),
              "error: mcp error: call tool request: message over the size limit");
    // The broken session keeps its reason: the next request reports the size limit again instead
    // of "not found". The close then clears the name.
    EXPECT_NE(Text(Call("huge", "tools/list")).find("message over the size limit"), std::string::npos);
    Call("huge", "close");
}

TEST(McpStdioSession, ManySessionsLeaveNoChildAndLeakNoDescriptor)
{
    // Five rounds of ten sessions reuse the same ten names, so each round also depends on the
    // closes of the one before.
    for (int round = 0; round < 5; ++round) {
        std::vector<std::future<api::Result<api::MCPResult>>> starts;
        for (int i = 0; i < 10; ++i)
            starts.push_back(std::async(std::launch::async, [i] {
                return Call("many" + std::to_string(i), "initialize", Init("normal"));
            }));
        for (auto& start : starts)
            ASSERT_TRUE(start.get().has_value());
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ToolText(Call("many" + std::to_string(i), "tools/call", Tool("fds"))), json::array({0, 1, 2}));
        for (int i = 0; i < 10; ++i)
            Call("many" + std::to_string(i), "close");
    }
    // The test waits instead of checking once, so a child may still be on its way out when its
    // close returns. Children() counts zombies too, so a child that ended but was not reaped fails
    // the test.
    EXPECT_TRUE(WaitUntil([] { return Children().empty(); })) << Children().size() << " children left";
}

TEST(McpStdioSession, ServerThatNeverAnswersFailsAfterTenSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string text = Text(Call("mute", "initialize", Init("silent")));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(text, std::string("error: mcp error: initialize MCP client connection to `") + OV_FAKE_MCP_SERVER +
                        "`: the server did not answer initialize within 10 seconds\nServer stderr:\nwaiting forever");
    // Just the lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(elapsed, std::chrono::seconds(10));
    // An initialize that failed leaves no session under its name.
    EXPECT_EQ(Text(Call("mute", "tools/list")), "error: mcp error: session mute not found");
}

} // namespace

namespace {

TEST(McpBridge, EntriesCarryTheResultOrTheErrorText)
{
    auto unknown = api::mcp_request("bridge", {}, "resources/list", "{}");
    // Two checks are needed: the bridge returns something that may be null, and an error travels
    // inside it, so a non-null entry does not yet mean success.
    ASSERT_TRUE(unknown);
    ASSERT_FALSE(unknown->has_value());
    EXPECT_EQ(unknown->err_to_string(), "mcp error: unknown mcp method: resources/list");
    auto closed = api::mcp_request("bridge", {}, "close", "");
    ASSERT_TRUE(closed && closed->has_value());
    EXPECT_EQ(closed->value().response_obj, R"({"success":true})");
    EXPECT_FALSE(closed->value().auth_required.auth_required);
    api::mcp_close_all();
}

} // namespace

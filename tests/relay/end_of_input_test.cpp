// run_relay in this process at the end of its input: it waits for the editor's replies to what
// it forwarded, and answers what is still owed when the wait runs out.

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "relay/relay.h"
#include "services/mcp_socket/lines.h"
#include "relay_support.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;

// A request the editor never answers gets the relay's own error once the wait after the end
// of input has run out; one the editor answered meanwhile keeps the editor's answer.
TEST(RelayEndOfInput, UnansweredRequestsGetAnErrorAfterTheWait)
{
    CTempFolder folder;
    const std::string run = folder.At("run");
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0755);
    CScopedEnv runtimeDir("XDG_RUNTIME_DIR", run);
    CScopedEnv tmpDir("ORVANE_MCP_TMPDIR", run);
    const std::string peerPath = folder.CopyProgram(OV_MCP_TEST_PEER, "bin/Orvane");
    CProcess peer = CProcess::Start(peerPath, {}, {"XDG_RUNTIME_DIR=" + run, "ORVANE_MCP_TMPDIR=" + run});
    ASSERT_EQ(peer.ReadLine(), "ready");

    const std::string input = R"({"jsonrpc":"2.0","id":"h","method":"test/hang","params":{}})"
                              "\n"
                              R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{}})"
                              "\n";
    const std::vector<std::string> lines = SplitLines(RunRelayWithInput(input, 300ms));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"jsonrpc":"2.0","id":2,"result":{}})");
    rapidjson::Document reply;
    reply.Parse(lines[1].c_str());
    ASSERT_TRUE(reply.IsObject()) << lines[1];
    EXPECT_STREQ(reply["id"].GetString(), "h");
    EXPECT_EQ(reply["error"]["code"].GetInt(), -32000);
    EXPECT_STREQ(reply["error"]["message"].GetString(),
                 "error: Orvane did not answer this request within 300 milliseconds after the input ended.");
}

// A line nested too deep after the id of a request in flight is answered under that id (the
// editor refuses it so; the stand-in editor answers its ping): that answer does not settle
// the request, which is still owed its own, here the relay's error once the wait ran out.
TEST(RelayEndOfInput, ALineTooDeepUnderTheIdOfARequestInFlightDoesNotSettleIt)
{
    CTempFolder folder;
    const std::string run = folder.At("run");
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0755);
    CScopedEnv runtimeDir("XDG_RUNTIME_DIR", run);
    CScopedEnv tmpDir("ORVANE_MCP_TMPDIR", run);
    const std::string peerPath = folder.CopyProgram(OV_MCP_TEST_PEER, "bin/Orvane");
    CProcess peer = CProcess::Start(peerPath, {}, {"XDG_RUNTIME_DIR=" + run, "ORVANE_MCP_TMPDIR=" + run});
    ASSERT_EQ(peer.ReadLine(), "ready");

    std::string deep = R"({"jsonrpc":"2.0","id":"h","method":"ping","params":{"x":)";
    deep += std::string(200, '[') + std::string(200, ']') + "}}\n";
    const std::string input = R"({"jsonrpc":"2.0","id":"h","method":"test/hang","params":{}})" "\n" + deep;
    const std::vector<std::string> lines = SplitLines(RunRelayWithInput(input, 2000ms));
    ASSERT_EQ(lines.size(), 2u) << "the answer to the deep line settled the request in flight";
    EXPECT_EQ(lines[0], R"({"jsonrpc":"2.0","id":"h","result":{}})");
    rapidjson::Document reply;
    reply.Parse(lines[1].c_str());
    ASSERT_TRUE(reply.IsObject()) << lines[1];
    EXPECT_STREQ(reply["id"].GetString(), "h");
    EXPECT_STREQ(reply["error"]["message"].GetString(),
                 "error: Orvane did not answer this request within 2 seconds after the input ended.");
}

// Every reply still owed when the wait after the end of input runs out comes, one for each
// request, each under its id as that request spelled it (an id reused in flight, or spelled
// two ways, is owed a reply per request).
TEST(RelayEndOfInput, EveryOwedReplyComesUnderItsOwnSpellingWhenTheWaitRunsOut)
{
    struct Row {
        const char* name;
        std::vector<std::string> ids;
    };
    const Row rows[] = {
        {"one id twice", {"7", "7"}},
        {"a string spelled two ways", {R"("a")", R"("\u0061")"}},
        {"a number spelled two ways", {"1.0", "10e-1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTempFolder folder;
        const std::string run = folder.At("run");
        std::filesystem::create_directories(run);
        ::chmod(run.c_str(), 0755);
        CScopedEnv runtimeDir("XDG_RUNTIME_DIR", run);
        CScopedEnv tmpDir("ORVANE_MCP_TMPDIR", run);
        const std::string peerPath = folder.CopyProgram(OV_MCP_TEST_PEER, "bin/Orvane");
        CProcess peer = CProcess::Start(peerPath, {}, {"XDG_RUNTIME_DIR=" + run, "ORVANE_MCP_TMPDIR=" + run});
        ASSERT_EQ(peer.ReadLine(), "ready");
        std::string input;
        for (const std::string& id : row.ids)
            input += R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"test/hang","params":{}})" "\n";
        const std::vector<std::string> lines = SplitLines(RunRelayWithInput(input, 300ms));
        ASSERT_EQ(lines.size(), row.ids.size());
        std::vector<std::string> spelled;
        for (const std::string& line : lines) {
            rapidjson::Document reply;
            reply.Parse(line.c_str());
            ASSERT_TRUE(reply.IsObject()) << line;
            EXPECT_STREQ(reply["error"]["message"].GetString(),
                         "error: Orvane did not answer this request within 300 milliseconds after the input ended.");
            spelled.push_back(mcp_socket::id_as_sent(line).value_or("none"));
        }
        std::vector<std::string> expected = row.ids;
        std::sort(expected.begin(), expected.end());
        std::sort(spelled.begin(), spelled.end());
        EXPECT_EQ(spelled, expected);
    }
}

} // namespace
} // namespace relay::test

// run_relay in this process at the end of its input: it waits for the editor's replies to what
// it forwarded, and answers what is still owed when the wait runs out.

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <optional>
#include <set>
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

#include "relay/relay.h"
#include "services/mcp_socket/lines.h"
#include "relay_support.h"

namespace relay::test {
namespace {

using namespace std::chrono_literals;

// At the end of the input the relay waits for the editor's replies to what it forwarded; every
// request still owed when the wait runs out gets the relay's own error, one for each request,
// each under its id as that request spelled it, and one the editor answered meanwhile keeps the
// editor's answer. One row per case; the replies are compared whole. The wait runs on a clock
// the test moves once the editor's answers have come.
TEST(RelayEndOfInput, EveryRequestStillOwedWhenTheWaitRunsOutGetsItsOwnReply)
{
    const auto hang = [](std::string_view id) {
        return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":"test/hang","params":{}})" "\n";
    };
    const auto late = [](std::string_view id, std::string_view wait) {
        std::string line = mcp_socket::error_reply(
            id, "error: Orvane did not answer this request within " + std::string(wait) + " after the input ended.");
        line.pop_back();
        return line;
    };
    std::string deep = R"({"jsonrpc":"2.0","id":"h","method":"ping","params":{"x":)";
    deep += std::string(200, '[') + std::string(200, ']') + "}}\n";
    struct Row {
        const char* name;
        std::string input;
        std::chrono::milliseconds wait;
        std::multiset<std::string> answered; // by the editor, before the wait runs out
        std::multiset<std::string> late;     // by the relay, once it has
    };
    const Row rows[] = {
        {"an unanswered request gets an error after the wait; an answered one keeps its answer",
         hang(R"("h")") + R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{}})" "\n", 300ms,
         {R"({"jsonrpc":"2.0","id":2,"result":{}})"}, {late(R"("h")", "300 milliseconds")}},
        // The editor refuses a line nested too deep under that id (the stand-in editor answers
        // its ping): that answer does not settle the request in flight, still owed its own.
        {"a line too deep under the id of a request in flight does not settle it", hang(R"("h")") + deep, 2000ms,
         {R"({"jsonrpc":"2.0","id":"h","result":{}})"}, {late(R"("h")", "2 seconds")}},
        {"one id twice", hang("7") + hang("7"), 300ms, {},
         {late("7", "300 milliseconds"), late("7", "300 milliseconds")}},
        {"a string spelled two ways", hang(R"("a")") + hang(R"("\u0061")"), 300ms, {},
         {late(R"("a")", "300 milliseconds"), late(R"("\u0061")", "300 milliseconds")}},
        {"a number spelled two ways", hang("1.0") + hang("10e-1"), 300ms, {},
         {late("1.0", "300 milliseconds"), late("10e-1", "300 milliseconds")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPeerRun editor(OV_MCP_TEST_PEER);
        CProcess& peer = editor.peer;
        ASSERT_EQ(peer.ReadLine(), "ready");
        CRelayInProcess relay(row.wait);
        ASSERT_TRUE(relay.Send(row.input));
        relay.CloseInput();
        std::multiset<std::string> answered;
        for (size_t i = 0; i < row.answered.size(); ++i)
            answered.insert(relay.ReadLine().value_or("<none>"));
        EXPECT_EQ(answered, row.answered);
        std::multiset<std::string> late;
        for (size_t i = 0; i < row.late.size(); ++i)
            late.insert(relay.ReadLineRunningOutTheWait().value_or("<none>"));
        EXPECT_EQ(late, row.late);
        EXPECT_EQ(relay.ReadLine(), std::nullopt);
        EXPECT_EQ(relay.Finish(), std::nullopt);
    }
}

} // namespace
} // namespace relay::test

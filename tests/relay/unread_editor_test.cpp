// run_relay in this process against an editor that stops reading the connection: a failed write,
// or one that takes no byte for the bound on a clock the test moves, answers at once what the
// relay still owes, by whether each request reached the editor whole, and the client's later
// lines reach the editor anew.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "relay/relay.h"
#include "relay_support.h"
#include "services/mcp_socket/lines.h"

namespace relay::test {
namespace {

std::string Request(std::string_view id, std::string_view method, std::string_view params = "{}")
{
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" + std::string(method) +
           R"(","params":)" + std::string(params) + "}\n";
}

// A request far larger than the socket takes while the editor does not read.
std::string BigRequest(std::string_view id)
{
    return Request(id, "ping", R"({"pad":")" + std::string(4 << 20, 'p') + "\"}");
}

std::string Ok(std::string_view id)
{
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":{}})";
}

std::string Reply(std::string_view id, const std::string& message)
{
    std::string line = mcp_socket::error_reply(id, message);
    line.pop_back();
    return line;
}

const std::string Lost = "error: the connection to Orvane was lost before this request was answered.";
const std::string WriteFailed = "error: writing to Orvane failed before this request was answered.";
const std::string Stalled = "error: Orvane stopped reading: it took no byte for 30 seconds, and the relay dropped the "
                            "connection before this request was answered.";
const std::string NotWhole = " The request did not reach Orvane whole: it was not run and may be sent again.";
const std::string StoppedBefore =
    " Orvane had stopped reading before this request: it was not run and may be sent again.";
const std::string NotRead =
    " Orvane closed the connection before it read this request: the request was not run and may be sent again.";
const std::string Read = " Orvane had read this request when it closed the connection: it may have run (a tool may "
                         "have changed a document); read the document's state before sending it again.";
const std::string MayHaveRun = " Orvane may have read and run it (a tool may have changed a document); read the "
                               "document's state before sending it again.";

// The editor stops reading at each point the relay can meet: a write takes no byte for the
// bound part-way through a request; a write fails part-way through a request, at its first byte
// after a request written whole, or after a request written whole past the lines the editor's
// closing line said it read; the editor closes after reading, with a request it never read; the
// input ends while a write takes no byte; several requests are owed at once, one id twice, while
// two more lines arrive. A failed write (a write that takes no byte for the bound counts as one)
// answers everything still owed at once: "not run" only for a request that did not reach the
// editor whole or came after the lines it said it read, "may have run" for the others; the
// client's later lines then reach the editor anew, in their order. Each step sends its lines (or
// tells the editor to close what it keeps open once its socket is full, or waits for a word of
// the editor's), then reads the lines listed, moving the relay's clock until they come when the
// step says so.
TEST(RelayUnreadEditor, AFailedWriteAnswersWhatIsOwedAndSaysWhatMayHaveRun)
{
    struct CStep {
        std::string send;
        const char* editorCommand = nullptr; // told to the editor after the lines are sent
        bool runOutTheWait = false;
        std::multiset<std::string> lines;
        bool endInput = false; // before the lines are read
        const char* editorSays = nullptr; // awaited on the editor's output before the lines are read
    };
    struct CRow {
        const char* name;
        std::vector<CStep> steps;
    };
    const CRow rows[] = {
        {"a write that takes no byte for the bound part-way through a request",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/stop-reading"), nullptr, false, {Ok("2")}},
          {BigRequest("3"), nullptr, true, {Reply("1", Stalled + MayHaveRun), Reply("3", Stalled + NotWhole)}}}},
        // The editor's closing line may or may not be read before the write fails; request 1
        // may have run by either.
        {"a write that fails part-way through a request (the editor closes while it waits)",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/stop-reading"), nullptr, false, {Ok("2")}},
          {BigRequest("3"), "close-when-full", false,
           {Reply("3", WriteFailed + NotWhole), Reply("1", WriteFailed + MayHaveRun)}}}},
        {"a write that fails at once after a request written whole",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/shut-reading"), nullptr, false, {Ok("2")}},
          {Request("3", "test/hang"), nullptr, false,
           {Reply("3", WriteFailed + NotWhole), Reply("1", WriteFailed + MayHaveRun)}}}},
        // The editor closes once the bytes of request 3 come, which the relay wrote whole.
        {"the editor closing after reading, with a request written whole it never read",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/deaf-close"), nullptr, false, {Ok("2")}},
          {Request("3", "test/hang"), nullptr, false, {Reply("1", Lost + Read), Reply("3", Lost + NotRead)}}}},
        // The closing line comes before the answer to 2, so the relay has it before request 3.
        {"a write that fails after a request written whole past the lines the editor said it read",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/said-then-shut"), nullptr, false, {Ok("2")}},
          {Request("3", "test/hang"), nullptr, false, {}, false, "shut"},
          {Request("4", "test/hang"), nullptr, false,
           {Reply("1", WriteFailed + MayHaveRun), Reply("3", WriteFailed + StoppedBefore),
            Reply("4", WriteFailed + NotWhole)}}}},
        {"the input ending while a write takes no byte",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/stop-reading"), nullptr, false, {Ok("2")}},
          {BigRequest("3"), nullptr, true, {Reply("1", Stalled + MayHaveRun), Reply("3", Stalled + NotWhole)}, true}}},
        {"several requests owed at once, one id twice, and two lines arriving while a write takes no byte",
         {{Request("1", "test/hang") + Request("1", "test/hang") + Request("\"x\"", "test/hang"), nullptr, false, {}},
          {Request("4", "test/stop-reading"), nullptr, false, {Ok("4")}},
          {BigRequest("5") + Request("6", "ping") + Request("7", "ping"), nullptr, true,
           {Reply("1", Stalled + MayHaveRun), Reply("1", Stalled + MayHaveRun), Reply("\"x\"", Stalled + MayHaveRun),
            Reply("5", Stalled + NotWhole)}},
          {"", nullptr, false, {Ok("6")}},
          {"", nullptr, false, {Ok("7")}}}},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPeerRun editor(OV_MCP_TEST_PEER);
        CProcess& peer = editor.peer;
        ASSERT_EQ(peer.ReadLine(), "ready");
        CRelayInProcess relay;
        for (const CStep& step : row.steps) {
            if (!step.send.empty()) {
                ASSERT_TRUE(relay.Send(step.send));
            }
            if (step.editorCommand) {
                ASSERT_TRUE(peer.Send(std::string(step.editorCommand) + "\n"));
            }
            if (step.editorSays) {
                std::optional<std::string> said;
                for (int i = 0; i < 4 && (said = peer.ReadLine()) && *said != step.editorSays; ++i) {
                }
                ASSERT_EQ(said, step.editorSays);
            }
            if (step.endInput)
                relay.CloseInput();
            std::multiset<std::string> lines;
            for (size_t i = 0; i < step.lines.size(); ++i)
                lines.insert(step.runOutTheWait ? relay.ReadLineRunningOutTheWait().value_or("<none>")
                                                : relay.ReadLine().value_or("<none>"));
            EXPECT_EQ(lines, step.lines) << step.send.substr(0, 80);
        }
        // The next request reaches the editor anew.
        if (!row.steps.back().endInput) {
            ASSERT_TRUE(relay.Send(Request("9", "ping")));
            EXPECT_EQ(relay.ReadLine(), Ok("9"));
        }
        EXPECT_EQ(relay.Finish(), std::nullopt);
        EXPECT_EQ(relay.ReadLine(), std::nullopt);
    }
}

} // namespace
} // namespace relay::test

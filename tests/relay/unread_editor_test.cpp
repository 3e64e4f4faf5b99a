// run_relay in this process against an editor that stops reading the connection and keeps it
// open: the relay waits for it on a clock the test moves, answers what it still owes by whether
// each request reached the editor whole, and the client's later lines reach the editor anew.

#include <filesystem>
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
const std::string GaveUp = "error: Orvane stopped reading the connection without closing it; the relay gave the "
                           "connection up after 30 seconds, before this request was answered.";
const std::string NotWhole = " The request did not reach Orvane whole: it was not run and may be sent again.";
const std::string NotRead =
    " Orvane closed the connection before it read this request: the request was not run and may be sent again.";
const std::string Read = " Orvane had read this request when it closed the connection: it may have run (a tool may "
                         "have changed a document); read the document's state before sending it again.";
const std::string MayHaveRun = " Orvane may have read and run it (a tool may have changed a document); read the "
                               "document's state before sending it again.";

// The editor stops reading at each point the relay can meet: its write fails part-way through a
// request, or at the first byte; a request it wrote whole is still unanswered when the wait
// runs out; the editor closes within the wait, having read; several requests are owed at once.
// "Not run" is said only of a request that did not reach the editor whole, "may have run" of
// the others; the client's lines during the wait are held, and go to the editor anew after it.
// Each step sends its lines (or tells the editor to close what it keeps open), then reads the
// lines listed, moving the relay's clock until they come when the step says so.
TEST(RelayUnreadEditor, TheWaitIsBoundedAndSaysWhatMayHaveRun)
{
    struct CStep {
        std::string send;
        const char* editorCommand = nullptr; // told to the editor after the lines are sent
        bool runOutTheWait = false;
        std::multiset<std::string> lines;
        bool endInput = false; // before the lines are read
        std::multiset<std::string> orLines = {}; // the other outcome the system may give, if any
    };
    struct CRow {
        const char* name;
        std::vector<CStep> steps;
    };
    const CRow rows[] = {
        {"a write stalled part-way through a request by an editor that stopped reading",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/stop-reading"), nullptr, false, {Ok("2")}},
          {BigRequest("3"), nullptr, true, {Reply("1", GaveUp + MayHaveRun), Reply("3", GaveUp + NotWhole)}}}},
        // Shut reading does not wake a write that waits for room: it waits until the bound. The
        // relay's next try after the shut fails at once (the shut may come before it).
        {"reading shut while a write waits part-way through a request",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/shut-when-full"), nullptr, false, {Ok("2")}},
          {BigRequest("3"), nullptr, true, {Reply("1", GaveUp + MayHaveRun), Reply("3", GaveUp + NotWhole)}, false,
           {Reply("1", GaveUp + MayHaveRun), Reply("3", Lost + NotRead)}}}},
        {"a write that fails part-way through a request (the editor closes while it waits)",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/stop-reading"), nullptr, false, {Ok("2")}},
          {BigRequest("3"), "close-when-full", false, {Reply("3", Lost + NotRead), Reply("1", Lost + Read)}}}},
        {"a request written whole and unanswered when the wait runs out",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/shut-reading"), nullptr, false, {Ok("2")}},
          {Request("3", "test/hang"), nullptr, false, {Reply("3", Lost + NotRead)}},
          {"", nullptr, true, {Reply("1", GaveUp + MayHaveRun)}}}},
        {"the editor closing within the wait, after reading",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/shut-reading"), nullptr, false, {Ok("2")}},
          {Request("3", "test/hang"), nullptr, false, {Reply("3", Lost + NotRead)}},
          {"", "close", false, {Reply("1", Lost + Read)}}}},
        {"the input ending during the wait",
         {{Request("1", "test/hang"), nullptr, false, {}},
          {Request("2", "test/shut-reading"), nullptr, false, {Ok("2")}},
          {Request("3", "test/hang"), nullptr, false, {Reply("3", Lost + NotRead)}},
          {"", nullptr, true, {Reply("1", GaveUp + MayHaveRun)}, true}}},
        {"several requests owed at once, and a request held during the wait",
         {{Request("1", "test/hang") + Request("2", "test/hang") + Request("\"x\"", "test/hang"), nullptr, false, {}},
          {Request("4", "test/shut-reading"), nullptr, false, {Ok("4")}},
          {Request("5", "test/hang"), nullptr, false, {Reply("5", Lost + NotRead)}},
          {Request("6", "ping"), nullptr, true,
           {Reply("1", GaveUp + MayHaveRun), Reply("2", GaveUp + MayHaveRun), Reply("\"x\"", GaveUp + MayHaveRun),
            Ok("6")}}}},
    };
    for (const CRow& row : rows) {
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
        CRelayInProcess relay;
        for (const CStep& step : row.steps) {
            if (!step.send.empty()) {
                ASSERT_TRUE(relay.Send(step.send));
            }
            if (step.editorCommand) {
                ASSERT_TRUE(peer.Send(std::string(step.editorCommand) + "\n"));
            }
            if (step.endInput)
                relay.CloseInput();
            std::multiset<std::string> lines;
            for (size_t i = 0; i < step.lines.size(); ++i)
                lines.insert(step.runOutTheWait ? relay.ReadLineRunningOutTheWait().value_or("<none>")
                                                : relay.ReadLine().value_or("<none>"));
            if (step.orLines.empty() || lines != step.orLines) {
                EXPECT_EQ(lines, step.lines) << step.send.substr(0, 80);
            }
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

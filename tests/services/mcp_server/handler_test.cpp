/*
 * Runs whole tool calls through the handler, from a name and JSON arguments to the outcome or the
 * reply line. The fixture puts a table in the server slot, runs the coroutines on four threads and
 * lets a test host play the application, whose chooser looks up by document path how each request
 * is answered. Start launches a call and hands back its future, waiter and start time, so that a
 * test can cancel and time it. A script must therefore be set before its call starts, and a call's
 * id is known only once the host has seen the request. The reply tests at the end need no fixture.
 */
#include "services/mcp_server/bridge.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/results.h"
#include "services/mcp_server/protocol.h"
#include "services/mcp_server/server.h"
#include "tests/support/mcp_host/mcp_test_host.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <random>

#include <future>
#include <map>
#include <thread>

namespace d = api::mcp_server::dispatch;
namespace h = api::mcp_server::handler;
using api::McpRequest;
using api::McpToolKind;
using ov::test::McpScript;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Cuts to whole milliseconds, so 999.9 ms reads as 999 and a lower bound such as 1000 ms cannot be
// met too early.
std::chrono::milliseconds Since(d::Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d::Clock::now() - at);
}

// The handler on a small pool of its own, the state in the server slot, the test host as
// the application.
class McpHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Released first, so that the next line gets a fresh table and not one with entries from
        // an earlier test.
        api::mcp_server::server::release_state();
        m_state = api::mcp_server::server::hold_state();
        // The lower bounds of 1300, 1800 and 2300 ms in the timing test include this grace; they
        // have to change together.
        m_state->grace = 300ms;
        m_handler = std::make_unique<h::McpHandler>(m_state, std::make_shared<const std::string>("9.1"));
        std::vector<ov::test::McpTestDocument> docs;
        // Each document has three lines, which is where the line counts of 3 in the tests come
        // from.
        for (const char* path : {"/A", "/B", "/C", "/D", "/E", "/F"})
            docs.push_back({path, {"one", "two", "three"}, {1, 1}, {1, 1}, false});
        m_host.SetDocuments(std::move(docs));
        m_host.SetChooser([this](const McpRequest& request) {
            // A macro carries its path in its own arguments; every other kind is looked up by the
            // line-count path, whatever that holds. A path without a script gets a default one.
            std::string path = request.kind == McpToolKind::RunMacro ? request.run_macro.filepath.value
                                                                      : request.get_lines_count.filepath.value;
            std::lock_guard lock(m_mutex);
            // The handler makes the ids, so recording them here is how a test learns them. Two
            // calls on one path would leave only the later id.
            m_ids[path] = request.id;
            const auto it = m_scripts.find(path);
            return it == m_scripts.end() ? McpScript{} : it->second;
        });
        // Started last, when the host already has its documents and chooser. Four threads let
        // several calls make progress at the same time.
        for (int i = 0; i < 4; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }

    void TearDown() override
    {
        // Without the work guard run() returns as soon as no coroutine is left. The joins below
        // therefore wait for every call still open, at worst until it gives up by itself.
        m_work.reset();
        for (std::thread& t : m_threads)
            t.join();
        // The host may still be delivering an answer through the bridge, so it has to finish
        // before the slot is emptied.
        m_host.WaitIdle();
        api::mcp_server::server::release_state();
    }

    struct Started {
        std::future<h::CallOutcome> outcome;
        std::shared_ptr<d::CallWaiter> waiter;
        d::Clock::time_point at;
    };

    Started Start(std::string name, json arguments)
    {
        // The call's coroutine and its waiter share one strand, so their steps never overlap
        // although four threads run the context.
        auto strand = asio::make_strand(m_io);
        Started s;
        s.waiter = std::make_shared<d::CallWaiter>(strand);
        // Taken before the launch, so measured times cover the whole call and may include a little
        // more, never less.
        s.at = d::Clock::now();
        s.outcome = asio::co_spawn(strand, m_handler->handle_tool_call(std::move(name), api::mcp_server::CCallJson(std::move(arguments)), s.waiter),
                                   asio::use_future);
        return s;
    }

    void Script(const std::string& path, McpScript script)
    {
        std::lock_guard lock(m_mutex);
        m_scripts[path] = script;
    }

    // A path not yet posted gives an empty string, because the lookup inserts a blank entry. Loops
    // that poll for an id must therefore call this again each time round.
    std::string IdOf(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        return m_ids[path];
    }

    static json Args(const char* path, int timeout)
    {
        return json{{"filepath", path}, {"timeoutSeconds", timeout}};
    }

    asio::io_context m_io;
    // Keeps run() from returning while there is nothing to do; otherwise the threads could end
    // before the first call is started.
    asio::executor_work_guard<asio::io_context::executor_type> m_work = asio::make_work_guard(m_io);
    std::vector<std::thread> m_threads;
    ov::test::CMcpTestHost m_host;
    std::shared_ptr<d::McpState> m_state;
    std::unique_ptr<h::McpHandler> m_handler;
    std::mutex m_mutex;
    std::map<std::string, McpScript> m_scripts;
    std::map<std::string, std::string> m_ids;
};

// Deadlines, grace, cancellation and macros, all running at once (about 2.5 s in all).
TEST_F(McpHandlerTest, WaitsEndByAnswerDeadlineGraceOrCancellation)
{
    using K = McpScript::Kind;
    Script("/A", {K::Late, 100ms});
    // An answer at 1100 ms falls after the 1-s deadline but before the grace ends at 1300 ms, so
    // it must still be delivered.
    Script("/B", {K::Late, 1100ms, 0, true});
    Script("/C", {K::Never});
    Script("/D", {K::Never});
    Script("/E", {K::Never});
    Started inTime = Start("GetLinesCount", Args("/A", 1));
    Started inGrace = Start("GetLinesCount", Args("/B", 1));
    Started never = Start("GetLinesCount", Args("/C", 1));
    Started clientCancel = Start("GetLinesCount", Args("/D", 2));
    // The macro gets the same 1-s limit as the calls before it, so any difference in how they end
    // comes from its kind.
    Started macro = Start("RunMacro", json{{"filepath", "/E"}, {"inlineScript", "x"}, {"timeoutSeconds", 1}});

    std::this_thread::sleep_for(200ms);
    clientCancel.waiter->Cancel();
    // The stop is asked for at once, long before the call's own 2-s deadline.
    while (m_host.CancelCount(IdOf("/D")) == 0 && Since(clientCancel.at) < 1900ms)
        std::this_thread::sleep_for(5ms);
    // The loop also ends when time runs out, and this tells the two exits apart. Its bound lies
    // below the 2-s deadline, so a stop seen here was caused by the cancellation and not by the
    // deadline.
    EXPECT_LT(Since(clientCancel.at), 1900ms);
    EXPECT_EQ(m_host.CancelCount(IdOf("/D")), 1);
    EXPECT_TRUE(api::mcp_is_cancelled(IdOf("/D")));

    h::CallOutcome a = inTime.outcome.get();
    // A protocol error would leave the result without meaning, so the test stops here before
    // reading it.
    ASSERT_FALSE(a.rpc_error) << a.message;
    EXPECT_FALSE(a.result.is_error) << a.result.message;
    EXPECT_EQ(a.result.get_lines_count.line_count, 3u);
    // A call answered in time must never send the application a stop.
    EXPECT_EQ(m_host.CancelCount(IdOf("/A")), 0);

    // A macro is not timed out by the server: past its 1-s deadline it still waits.
    std::this_thread::sleep_until(macro.at + 1500ms);
    // A zero wait only polls; the timeout status means that the call is still open.
    EXPECT_EQ(macro.outcome.wait_for(0s), std::future_status::timeout);
    EXPECT_FALSE(api::mcp_is_cancelled(IdOf("/E")));
    // Cancelling starts the macro's grace. Sent no earlier than 1500 ms, it puts the end of the
    // call at 1800 ms or later, which is checked below.
    macro.waiter->Cancel();

    h::CallOutcome b = inGrace.outcome.get();
    // The call was past its deadline and had been asked to stop, yet the tool did finish, so its
    // real answer is returned and not an error.
    EXPECT_GE(Since(inGrace.at), 1000ms);
    EXPECT_FALSE(b.result.is_error) << b.result.message;
    EXPECT_EQ(b.result.get_lines_count.line_count, 3u);
    EXPECT_TRUE(m_host.SawCancelled(IdOf("/B")));
    EXPECT_EQ(m_host.CancelCount(IdOf("/B")), 1);

    h::CallOutcome c = never.outcome.get();
    // The 1-s deadline plus 300 ms of grace.
    EXPECT_GE(Since(never.at), 1300ms);
    // Asked to stop, the tool gave no answer: it may still be running, so the call is not
    // answered as cancelled.
    EXPECT_EQ(c.result.error_code, "notStopped");
    EXPECT_EQ(c.result.message, "the tool call timed out or was cancelled, but the tool has not stopped: it may "
                                "still finish its change; read the document's state before retrying");
    EXPECT_EQ(m_host.CancelCount(IdOf("/C")), 1);
    // The entry stays for the application until it answers; the late answer is dropped.
    const auto cId = api::mcp_server::ids::parse_tool_call_id(IdOf("/C"));
    // Guards the dereference on the next line.
    ASSERT_TRUE(cId);
    EXPECT_TRUE(m_state->contains(*cId));
    api::mcp_submit_result(IdOf("/C"), api::McpResultCpp{});
    EXPECT_FALSE(m_state->contains(*cId));

    h::CallOutcome m = macro.outcome.get();
    EXPECT_GE(Since(macro.at), 1800ms);
    EXPECT_EQ(m.result.error_code, "notStopped");
    EXPECT_EQ(m.result.kind, McpToolKind::RunMacro);
    EXPECT_EQ(m_host.CancelCount(IdOf("/E")), 1);

    // Cancelled at 200 ms, the call still waits for its answer until 2 s + grace.
    h::CallOutcome dd = clientCancel.outcome.get();
    EXPECT_GE(Since(clientCancel.at), 2300ms);
    EXPECT_EQ(dd.result.error_code, "notStopped");
    EXPECT_EQ(m_host.CancelCount(IdOf("/D")), 1);

    // The two calls nobody answered keep their entries for the application.
    EXPECT_EQ(m_state->pending_count(), 2u);
}

// Hosts hand a tool result with isError to the model; a protocol error they treat as a
// broken server.
TEST_F(McpHandlerTest, RefusedPostIsTheEditorNotAvailable)
{
    // The host turns the post down, so the call ends at once with no entry left behind.
    m_host.SetRefusing(true);
    h::CallOutcome out = Start("GetLinesCount", json::object()).outcome.get();
    EXPECT_FALSE(out.rpc_error);
    EXPECT_TRUE(out.result.is_error);
    EXPECT_EQ(out.result.error_code, "editorNotAvailable");
    EXPECT_EQ(out.result.message, "the editor is not available");
    // The id is passed as ready JSON text: 7 here is a number, and a string id would bring its own
    // quotes.
    const json reply = json::parse(h::McpHandler::reply_line("7", out));
    EXPECT_FALSE(reply.contains("error"));
    EXPECT_EQ(reply["result"]["isError"], true);
    EXPECT_NE(reply["result"]["content"][0]["text"].get<std::string>().find("the editor is not available"),
              std::string::npos)
        << reply.dump();
    EXPECT_EQ(m_state->pending_count(), 0u);
}

TEST_F(McpHandlerTest, DroppedEntriesAnswerEditorStopped)
{
    Script("/F", {McpScript::Kind::Never});
    Started s = Start("SetCaretPos", json{{"position", {{"x", 1}, {"y", 1}}}});
    // The 30-s limit is far away, so the error below can only come from the dropped entry and not
    // from a timeout.
    Started t = Start("GetLinesCount", Args("/F", 30));
    // Both calls must be in the table before the slot is released; a call registered afterwards
    // would not be dropped by it.
    while (m_host.Posted() < 2)
        std::this_thread::sleep_for(1ms);
    // Lets the caret call's answer pass through the slot first, so that call succeeds and only the
    // unanswered one is cut off.
    m_host.WaitIdle();
    // The fixture still holds the table, so the waiting call is woken by the release dropping the
    // entries and not by the table being destroyed.
    api::mcp_server::server::release_state();
    const h::CallOutcome a = s.outcome.get();
    EXPECT_FALSE(a.result.is_error);
    const h::CallOutcome b = t.outcome.get();
    EXPECT_EQ(b.result.error_code, "editorStopped");
    EXPECT_EQ(b.result.message, "the editor stopped before answering");
}

TEST_F(McpHandlerTest, NamesAndArgumentsCheckedBeforeAnythingIsPosted)
{
    struct Case {
        const char* name;
        json arguments;
        const char* message;
    };
    // Names are compared with case. Echo and Delay have tool kinds of their own, yet are answered
    // here like a made-up name. The last case has a bad timeout as well and still reports the
    // name, so the name is checked first.
    const Case cases[] = {
        {"FindInFiles", json{{"path", "/"}, {"findString", "x"}}, "unknown tool: FindInFiles"},
        {"Echo", json{{"message", "x"}}, "unknown tool: Echo"},
        {"Delay", json::object(), "unknown tool: Delay"},
        {"getlinescount", json::object(), "unknown tool: getlinescount"},
        {"Nope", json{{"timeoutSeconds", -1}}, "unknown tool: Nope"},
    };
    for (const Case& c : cases) {
        const h::CallOutcome out = Start(c.name, c.arguments).outcome.get();
        EXPECT_TRUE(out.rpc_error) << c.name;
        EXPECT_EQ(out.code, -32602) << c.name;
        EXPECT_EQ(out.message, c.message);
    }
    // One second more than 86400 is a protocol error with the same code, not a tool result, and
    // the value is not clamped.
    const h::CallOutcome bad = Start("GetLinesCount", json{{"timeoutSeconds", 86401}}).outcome.get();
    EXPECT_TRUE(bad.rpc_error);
    EXPECT_EQ(bad.code, -32602);
    // Everything above was turned down before it reached the application.
    EXPECT_EQ(m_host.Posted(), 0u);
}

TEST_F(McpHandlerTest, DeadlineTravelsWithTheRequest)
{
    // A promise can be set once, so exactly one request may reach the chooser in this test.
    std::promise<McpRequest> seen;
    // This chooser replaces the fixture's and refers to a local, so no call may be posted after
    // the test body ends.
    m_host.SetChooser([&](const McpRequest& request) {
        seen.set_value(request);
        return McpScript{};
    });
    // Read from the system clock, as the deadline is in Unix time, and before the launch, so the
    // lower bound below is exact.
    const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
    Started s = Start("RunMacro", json{{"inlineScript", "x"}});
    const McpRequest request = seen.get_future().get();
    // The request keeps the zero it was given; the default shows only in the deadline, 600000 ms
    // for a macro. The upper bound leaves 10 s for a slow machine.
    EXPECT_EQ(request.timeout_seconds, 0u);
    EXPECT_GE(request.timeout_deadline_unix_ms, before + 600000);
    EXPECT_LT(request.timeout_deadline_unix_ms, before + 610000);
    // Waits for the call to end while the promise used by the chooser still exists.
    s.outcome.get();
}

// At 13 bytes a character, 1000000 characters need about 13000000 bytes, over the limit of
// 8388608, and the whole result is replaced by a short error. With 600000 characters it is about
// 7800000 bytes, which fits and is sent whole.
TEST(McpHandlerReply, OversizedResultBecomesResultTooLarge)
{
    h::CallOutcome outcome;
    outcome.result.kind = McpToolKind::GetLinesRange;
    // A control character takes six bytes in the reply, and the text is there twice (the
    // text content, escaped once more, and the structured result): 13 bytes a character.
    outcome.result.get_lines_range.text.assign(1000000, '\x01');
    const std::string line = h::McpHandler::reply_line("7", outcome);
    // Shows that nothing of the large text is left in the line: it is replaced, not cut short.
    EXPECT_LT(line.size(), 1000u);
    const json reply = json::parse(line);
    EXPECT_EQ(reply["result"]["isError"], true);
    EXPECT_EQ(reply["result"]["structuredContent"]["code"], "resultTooLarge");
    EXPECT_EQ(reply["result"]["content"][0]["text"], "the result is larger than 8388608 bytes; ask for less");

    outcome.result.get_lines_range.text.assign(600000, '\x01');
    const std::string fits = h::McpHandler::reply_line("7", outcome);
    EXPECT_GT(fits.size(), 7000000u);
    EXPECT_LE(fits.size(), api::mcp_server::protocol::MaxReplyBytes);
}


// The reply line written in place holds the bytes of the line made from the result's text:
// pages of matches with quotes, controls and groups, errors, an empty success, ids of both kinds.
TEST(McpHandlerReply, TheLineWrittenInPlaceEqualsTheLineOfTheResultText)
{
    // The fixed seed makes every run produce the same pages, so a failing round number can be
    // reproduced.
    std::mt19937 rng(90731);
    for (int round = 0; round < 60; ++round) {
        h::CallOutcome outcome;
        outcome.result.kind = round % 3 == 0 ? McpToolKind::Find : round % 3 == 1 ? McpToolKind::GetLinesRange
                                                                                   : McpToolKind::Echo;
        // Errors fall on rounds 3, 10, 17 and so on. These leave remainders 0, 1 and 2 when
        // divided by 3, so each of the three kinds is also tried as an error.
        outcome.result.is_error = round % 7 == 3;
        if (outcome.result.is_error) {
            outcome.result.error_code = "findFailed";
            outcome.result.message = "no \"such\" thing\n";
        }
        // Zero is possible, so an empty page of matches may occur too.
        const int matches = int(rng() % 1200);
        for (int i = 0; i < matches; ++i) {
            api::FindMatchCpp match;
            match.line_start = rng();
            // Bytes are drawn one at a time from eight characters and the terminating zero of the
            // literal. A \xC3 can therefore stand without its \xA9, and a zero byte can appear
            // inside the text; both ways of writing must treat such text alike.
            for (int k = int(rng() % 40); k > 0; --k)
                match.text += "ab\"\\\x01\xC3\xA9 "[rng() % 9];
            // Taking two characters from a shorter text gives what there is, so the first group
            // may be empty like the second.
            if (rng() % 3 == 0)
                match.groups = {match.text.substr(0, 2), ""};
            outcome.result.find_page.matches.push_back(std::move(match));
        }
        outcome.result.find_page.has_more = rng() % 2;
        if (outcome.result.find_page.has_more)
            outcome.result.find_page.start_next_from = {true, {int64_t(rng() % 99), int64_t(rng())}};
        // Matches and text are filled in for every kind, so a writer that reads the fields of the
        // wrong kind shows up as a difference.
        outcome.result.get_lines_range.text = "a\tb\"c";
        // Odd rounds use a string id with its quotes included, even rounds a bare number.
        const std::string id = round % 2 ? "\"abc\"" : std::to_string(round);
        std::string body;
        // Builds the expected line the long way: first the result object, then its text, then the
        // line around it. The handler's line must equal it byte for byte.
        api::mcp_server::results::AppendCallToolResult(body, api::mcp_server::results::to_call_tool_result(outcome.result));
        EXPECT_EQ(h::McpHandler::reply_line(id, outcome), api::mcp_server::protocol::result_line(id, body)) << round;
    }
}

} // namespace

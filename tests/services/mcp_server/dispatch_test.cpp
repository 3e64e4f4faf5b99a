/*
 * Exercises the table of pending calls, the bridge functions around it and the deadline
 * arithmetic, mostly without a real application. A typical test registers a request under a fresh
 * id with a reply sender tied to a waiter, acts on the table, and then runs the waiter on an
 * io_context to see what woke it. The fake dispatcher only records the post, so the test itself
 * decides when an answer arrives. Bridge tests reach a table through the shared server slot, and
 * those that fill it in this process release it before and after. The deadline, relay and revision
 * tests wait for nothing and compare computed values.
 */
#include "services/mcp_server/bridge.h"
#include "services/mcp_server/dispatch.h"
#include "services/mcp_server/server.h"
#include "tests/support/mcp_host/mcp_test_host.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace d = api::mcp_server::dispatch;
namespace ids = api::mcp_server::ids;
using api::McpRequest;
using api::McpResultCpp;
using api::McpToolKind;
using namespace std::chrono_literals;

namespace {

// The deadline of a wait whose wake must come first: far beyond what a load of 40 delays.
constexpr auto Patience = 60s;

// A dispatcher that answers as told and remembers what it was given.
class CFakeDispatcher : public d::IDispatcher {
public:
    bool post(const McpRequest* request) override
    {
        // Keeps the address and not a copy, so tests can check identity; reading through it is
        // valid only while the table or another holder keeps the record alive.
        last = request;
        ++posts;
        return accept;
    }
    // Set to false before registering to have the table's post refused.
    bool accept = true;
    const McpRequest* last = nullptr;
    int posts = 0;
};

// The record carries its id as text, so it must be built from the same id it is registered under;
// otherwise answers that quote the record's id would miss the entry. Fields other than id and kind
// keep their defaults.
std::unique_ptr<McpRequest> MakeRequest(const d::ToolCallId& id, McpToolKind kind = McpToolKind::GetLinesCount)
{
    auto request = std::make_unique<McpRequest>();
    request->id = ids::to_text(id);
    request->kind = kind;
    return request;
}

// Runs one wait of a waiter on its own context and returns what woke it.
d::CallWaiter::Wake WaitOnce(asio::io_context& io, const std::shared_ptr<d::CallWaiter>& waiter,
                             d::Clock::time_point deadline, bool watchCancel)
{
    // Nothing runs yet: the coroutine starts when the context is run below. By the time run()
    // returns for lack of work the future is ready, so get() does not block, and an exception from
    // the wait is rethrown there.
    auto future = asio::co_spawn(io, waiter->Wait(deadline, watchCancel), asio::use_future);
    // A context whose run() has ended stays stopped. Without the restart a second wait on the same
    // context would return from run() at once and get() would block forever; several tests wait
    // more than once on one context.
    io.restart();
    io.run();
    return future.get();
}

// The table gives the post its chance exactly once, then takes the entry back. The reply sender
// goes with the entry, and that is what the waiter sees as a closed channel.
TEST(McpDispatch, RefusedPostLeavesNoEntryAndClosesTheChannel)
{
    CFakeDispatcher dispatcher;
    dispatcher.accept = false;
    asio::io_context io; // outlives the table: dropped entries wake their waiters through it
    d::McpState state(dispatcher);
    auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
    const d::ToolCallId id = ids::new_tool_call_id();
    EXPECT_FALSE(state.register_and_post(id, MakeRequest(id), d::ReplySender(waiter)));
    EXPECT_EQ(dispatcher.posts, 1);
    EXPECT_EQ(state.pending_count(), 0u);
    EXPECT_EQ(WaitOnce(io, waiter, d::Clock::now() + Patience, true), d::CallWaiter::Wake::Closed);
}

// The answer is submitted before anybody waits, so the waiter has to keep it until Wait is run.
TEST(McpDispatch, AnswerReachesTheWaiterAndRemovesTheEntry)
{
    CFakeDispatcher dispatcher;
    asio::io_context io; // outlives the table: dropped entries wake their waiters through it
    d::McpState state(dispatcher);
    auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
    const d::ToolCallId id = ids::new_tool_call_id();
    ASSERT_TRUE(state.register_and_post(id, MakeRequest(id), d::ReplySender(waiter)));
    // Stops the test before the pointer is followed on the next line; the record itself is alive
    // because its entry is still pending.
    ASSERT_NE(dispatcher.last, nullptr);
    EXPECT_EQ(dispatcher.last->id, ids::to_text(id));

    McpResultCpp answer;
    answer.kind = McpToolKind::GetLinesCount;
    answer.get_lines_count.line_count = 42;
    state.submit(id, McpResultCpp(answer));
    // The entry goes during submit and does not depend on the waiter having picked up the answer.
    EXPECT_FALSE(state.contains(id));
    ASSERT_EQ(WaitOnce(io, waiter, d::Clock::now() + Patience, true), d::CallWaiter::Wake::Answer);
    EXPECT_EQ(waiter->TakeAnswer(), answer);
    // A second answer and an unknown id change nothing.
    state.submit(id, McpResultCpp(answer));
    state.submit(ids::new_tool_call_id(), McpResultCpp(answer));
    EXPECT_EQ(state.pending_count(), 0u);
}

// Abandoning a call splits its two halves. The reply side closes at once, so nobody waits longer,
// but the request record stays because the application may still be reading it. Only the
// application's answer removes the entry.
TEST(McpDispatch, AbandonClosesTheChannelButKeepsTheRequestUntilTheAnswer)
{
    CFakeDispatcher dispatcher;
    asio::io_context io; // outlives the table: dropped entries wake their waiters through it
    d::McpState state(dispatcher);
    auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
    const d::ToolCallId id = ids::new_tool_call_id();
    ASSERT_TRUE(state.register_and_post(id, MakeRequest(id), d::ReplySender(waiter)));
    const McpRequest* held = dispatcher.last;
    {
        // The guard's destructor runs at the closing brace against a table without this id.
        // Sharing the dispatcher must not let it touch the entry in the first table.
        d::PendingGuard guard(std::make_shared<d::McpState>(dispatcher), id); // another table: no effect here
    }
    EXPECT_TRUE(state.contains(id));
    state.abandon(id);
    EXPECT_TRUE(state.contains(id));
    EXPECT_EQ(held->id, ids::to_text(id)); // still readable by the application
    EXPECT_EQ(WaitOnce(io, waiter, d::Clock::now() + Patience, true), d::CallWaiter::Wake::Closed);
    // With the channel closed this late answer reaches nobody; its one effect is to remove the
    // entry.
    state.submit(id, McpResultCpp::cancelled(McpToolKind::GetLinesCount));
    EXPECT_FALSE(state.contains(id));
}

// Dropping the table's entries destroys their senders, so three independent waiters each wake as
// Closed although no answer was submitted and their deadlines are a minute away.
TEST(McpDispatch, DropAllClosesEveryWaitingCall)
{
    CFakeDispatcher dispatcher;
    asio::io_context io; // outlives the table: dropped entries wake their waiters through it
    d::McpState state(dispatcher);
    std::vector<std::shared_ptr<d::CallWaiter>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::make_shared<d::CallWaiter>(io.get_executor()));
        const d::ToolCallId id = ids::new_tool_call_id();
        ASSERT_TRUE(state.register_and_post(id, MakeRequest(id), d::ReplySender(waiters.back())));
    }
    state.drop_all();
    EXPECT_EQ(state.pending_count(), 0u);
    for (auto& waiter : waiters)
        EXPECT_EQ(WaitOnce(io, waiter, d::Clock::now() + Patience, true), d::CallWaiter::Wake::Closed);
}

// Every competing condition already holds before Wait starts, so the result shows the order of
// precedence and not which event happened to come first.
TEST(McpDispatch, WaitPriorityAnswerThenDeadlineThenCancellation)
{
    asio::io_context io;
    const auto past = d::Clock::now() - 1ms;
    {
        auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
        // The sender has to live to the end of the block: a destroyed sender closes the channel,
        // which would add another reason to wake.
        d::ReplySender sender(waiter);
        waiter->Cancel();
        sender.send(McpResultCpp::cancelled(McpToolKind::Find));
        EXPECT_EQ(WaitOnce(io, waiter, past, true), d::CallWaiter::Wake::Answer);
    }
    {
        auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
        d::ReplySender sender(waiter);
        waiter->Cancel();
        // Without an answer, a deadline that has passed outranks a cancellation made earlier.
        EXPECT_EQ(WaitOnce(io, waiter, past, true), d::CallWaiter::Wake::Deadline);
        // The same cancellation is still seen by a second wait, so waking for the deadline did not
        // use it up.
        EXPECT_EQ(WaitOnce(io, waiter, d::Clock::now() + Patience, true), d::CallWaiter::Wake::Cancelled);
        // Unwatched, a cancellation does not end the wait; the deadline does.
        EXPECT_EQ(WaitOnce(io, waiter, d::Clock::now() + 20ms, false), d::CallWaiter::Wake::Deadline);
    }
}

// The call is posted to the fake, while the stop notice goes to the test host, which counts
// notices by id text. Asking twice has to give one notice, so callers may repeat the request
// without keeping track.
TEST(McpDispatch, StopRequestTellsTheApplicationOnce)
{
    ov::test::CMcpTestHost host;
    CFakeDispatcher dispatcher;
    asio::io_context io; // outlives the table: dropped entries wake their waiters through it
    d::McpState state(dispatcher);
    auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
    const d::ToolCallId id = ids::new_tool_call_id();
    const std::string text = ids::to_text(id);
    ASSERT_TRUE(state.register_and_post(id, MakeRequest(id), d::ReplySender(waiter)));
    EXPECT_FALSE(state.is_cancelled(id));
    state.request_stop_once(id);
    state.request_stop_once(id);
    EXPECT_TRUE(state.is_cancelled(id));
    EXPECT_EQ(host.CancelCount(text), 1);
    // No entry: nothing happens.
    state.request_stop_once(ids::new_tool_call_id());
    // An id the table does not hold reads as not cancelled, even just after a stop was asked for
    // another unknown id.
    EXPECT_FALSE(state.is_cancelled(ids::new_tool_call_id()));
}

// The slot is written once: zero is ignored, and so is any later address.
TEST(McpBridge, CallbackSlotIgnoresZeroAndKeepsTheFirst)
{
    ov::test::CMcpTestHost host; // registers the binary's trampolines
    api::mcp_set_post_callback(0);
    EXPECT_EQ(reinterpret_cast<uint64_t>(d::post_callback()), ov::test::CMcpTestHost::PostAddress());
    // The address 0x1000 is only compared and never called. If it replaced the first one, a later
    // post through the slot would jump to it.
    api::mcp_set_post_callback(0x1000);
    EXPECT_EQ(reinterpret_cast<uint64_t>(d::post_callback()), ov::test::CMcpTestHost::PostAddress());
}

// Clearing works as compare-and-clear: the value goes only if the caller names the one stored.
// Clearing 0x9999 leaves 0x1234 in place, so a late clear for one frame cannot wipe the target set
// by another. The last clear also leaves the global at zero for other tests.
TEST(McpBridge, TargetFrameClearsOnlyItsOwnValue)
{
    api::mcp_set_target_frame(0x1234);
    api::mcp_clear_target_frame(0x9999);
    EXPECT_EQ(d::FRAME_DISPATCH().target_frame.load(), 0x1234u);
    api::mcp_clear_target_frame(0x1234);
    EXPECT_EQ(d::FRAME_DISPATCH().target_frame.load(), 0u);
}

TEST(McpBridge, QueriesAndAnswersGoThroughTheServerSlot)
{
    ov::test::CMcpTestHost host;
    // The host must not answer by itself, or it would remove the entry before the checks below
    // submit their own answers.
    host.SetChooser([](const McpRequest&) { return ov::test::McpScript{ov::test::McpScript::Kind::Never}; });
    // Empties whatever an earlier test left in the slot, since the first checks need it empty.
    api::mcp_server::server::release_state();
    const d::ToolCallId id = ids::new_tool_call_id();
    const std::string text = ids::to_text(id);
    // An empty slot: nothing to ask, answers dropped.
    EXPECT_FALSE(api::mcp_is_cancelled(text));
    api::mcp_submit_result(text, McpResultCpp{});

    auto state = api::mcp_server::server::hold_state();
    asio::io_context io;
    auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
    ASSERT_TRUE(state->register_and_post(id, MakeRequest(id), d::ReplySender(waiter)));
    state->request_stop_once(id);
    EXPECT_TRUE(api::mcp_is_cancelled(text));
    // The id text must match as a whole: one character short, it reads as not cancelled although
    // the full id is.
    EXPECT_FALSE(api::mcp_is_cancelled(text.substr(0, text.size() - 1)));
    // Swaps the first nine characters for another prefix and keeps the tail, which shows that the
    // prefix counts in the match too.
    EXPECT_FALSE(api::mcp_is_cancelled("other_" + text.substr(9)));
    // An answer under a shortened id is dropped without an error, and the pending entry is
    // untouched.
    api::mcp_submit_result(text.substr(0, text.size() - 1), McpResultCpp{});
    EXPECT_TRUE(state->contains(id));
    api::mcp_submit_result(text, McpResultCpp::cancelled(McpToolKind::GetLinesCount));
    EXPECT_FALSE(state->contains(id));
    EXPECT_EQ(WaitOnce(io, waiter, d::Clock::now() + Patience, true), d::CallWaiter::Wake::Answer);
    api::mcp_server::server::release_state();
}

// The application holds the posted request of a pending call through the bridge: the very
// record posted (no copy), alive after the server drops every call, and nothing for an id
// the server does not hold or once the slot is empty.
TEST(McpBridge, AHeldRequestIsThePostedRecordAndOutlivesTheServersCalls)
{
    api::mcp_server::server::release_state();
    const d::ToolCallId id = ids::new_tool_call_id();
    const std::string text = ids::to_text(id);
    EXPECT_EQ(api::mcp_hold_request(text), nullptr);
    CFakeDispatcher dispatcher;
    auto state = api::mcp_server::server::hold_state();
    // The table holds a plain pointer to the fake, so the fake is declared before the table's
    // handle and outlives it.
    state->dispatcher = &dispatcher;
    asio::io_context io;
    auto waiter = std::make_shared<d::CallWaiter>(io.get_executor());
    ASSERT_TRUE(state->register_and_post(id, MakeRequest(id), d::ReplySender(waiter)));
    const std::shared_ptr<const McpRequest> held = api::mcp_hold_request(text);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held.get(), dispatcher.last);
    EXPECT_EQ(api::mcp_hold_request(text.substr(0, text.size() - 1)), nullptr);
    // Drops the table's share of the request while the test still holds its own.
    state->drop_all();
    EXPECT_EQ(api::mcp_hold_request(text), nullptr);
    // A count of one proves that the table kept no hidden share and that the test's handle alone
    // now keeps the record alive.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(held->id, text);
    EXPECT_EQ(WaitOnce(io, waiter, d::Clock::now() + Patience, true), d::CallWaiter::Wake::Closed);
    api::mcp_server::server::release_state();
}

// A post callback that calls back into the table would wait for itself: it is stopped with
// a line that names the contract.
class CReentrantDispatcher : public d::IDispatcher {
public:
    explicit CReentrantDispatcher(bool submit) : m_submit(submit) {}
    bool post(const McpRequest* request) override
    {
        // The flag picks which bridge function is called from inside the post: true submits an
        // answer, false asks about cancellation. Both need the table that is in the middle of
        // posting.
        if (m_submit)
            api::mcp_submit_result(request->id, McpResultCpp{});
        else
            (void)api::mcp_is_cancelled(request->id);
        // Reached only if the call back into the table was let through; the statement then
        // finishes normally and the death test fails.
        return true;
    }

private:
    bool m_submit;
};

TEST(McpBridgeDeathTest, PostCallbackReenteringTheTableStops)
{
    // This style runs the test binary again for the child instead of continuing from a bare fork,
    // which matters in a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool submit : {false, true}) {
        // The block runs in the child process, so the parent's server slot stays as it was. The
        // expected text is looked for in the child's standard error. No waiter is needed, hence
        // the empty sender.
        EXPECT_DEATH(
            {
                CReentrantDispatcher dispatcher(submit);
                auto state = api::mcp_server::server::hold_state();
                state->dispatcher = &dispatcher;
                const d::ToolCallId id = ids::new_tool_call_id();
                state->register_and_post(id, MakeRequest(id), d::ReplySender());
            },
            testing::HasSubstr("post callback must only queue the call"));
    }
}

TEST(McpDeadlines, EffectiveTimeoutByKind)
{
    d::McpState state;
    // Differs from the other defaults in the table below, so a result of 7 s can only have come
    // from this field.
    state.delay_timeout = 7s;
    struct Case {
        McpToolKind kind;
        uint32_t seconds;
        std::chrono::nanoseconds expected;
    };
    // Zero seconds selects the default of the kind: 60 s for Find, 600 s for RunMacro. Any other
    // value is taken as given, up to the 86400 tried here. Delay is the exception and uses the
    // table's own setting, so a request for 900 s still yields 7 s.
    const Case cases[] = {
        {McpToolKind::Find, 0, 60s},       {McpToolKind::Find, 5, 5s},
        {McpToolKind::RunMacro, 0, 600s},  {McpToolKind::RunMacro, 2, 2s},
        {McpToolKind::Delay, 0, 7s},       {McpToolKind::Delay, 900, 7s},
        {McpToolKind::GetText, 86400, 86400s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d::effective_timeout(state, c.kind, c.seconds), c.expected) << static_cast<int>(c.kind) << " " << c.seconds;
}

// The hard deadline is the deadline plus the grace: 60 s and 30 s give 90 s. Near the end of the
// clock, max - 10 s plus 5 s still fits, but another 30 s would pass the maximum by 25 s, so the
// hard deadline falls back to the plain one instead of wrapping round.
TEST(McpDeadlines, HardDeadlineFallsBackOnOverflow)
{
    const auto now = d::Clock::now();
    const d::Deadlines normal = d::deadlines_from(now, 60s, 30s);
    EXPECT_EQ(normal.deadline, now + 60s);
    EXPECT_EQ(normal.hard, now + 90s);
    const auto nearEnd = d::Clock::time_point::max() - 10s;
    const d::Deadlines late = d::deadlines_from(nearEnd, 5s, 30s);
    EXPECT_EQ(late.deadline, nearEnd + 5s);
    EXPECT_EQ(late.hard, late.deadline);
}

TEST(McpDeadlines, UnixMillisecondsAndTheirLimits)
{
    struct Case {
        int64_t sec;
        int64_t nsec;
        std::chrono::nanoseconds timeout;
        int64_t expected;
    };
    const int64_t maxSec = std::numeric_limits<int64_t>::max();
    // Fractions of a millisecond are cut off, not rounded: 999999999 ns gives 999 ms. Nanoseconds
    // and timeout carry into seconds: 500 ms plus 600 ms gives 1100 ms. Results that do not fit
    // become 0: 9223372036854775 s and 807 ms is exactly the int64 maximum, one millisecond more
    // is 0.
    const Case cases[] = {
        {1700000000, 999999999, 60s, 1700000060999},
        {1700000000, 500000000, 600ms, 1700000001100},
        {0, 0, 0s, 0},
        {-1, 0, 60s, 0},                                      // before the epoch
        {maxSec, 0, 60s, 0},                                  // 2^63 ms and more
        {9223372036854775, 807000000, 0s, 9223372036854775807}, // the largest that fits
        {9223372036854775, 808000000, 0s, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d::deadline_unix_ms_at(c.sec, c.nsec, c.timeout), c.expected) << c.sec << " " << c.nsec;
}

// A missing answer means the channel closed, and the kind passed in labels the error made for it.
// An answer that is present comes back equal to what was put in.
TEST(McpDispatch, RelayOfAClosedChannelIsEditorStopped)
{
    const McpResultCpp stopped = d::relay(std::nullopt, McpToolKind::SetCaretPos);
    EXPECT_TRUE(stopped.is_error);
    EXPECT_EQ(stopped.kind, McpToolKind::SetCaretPos);
    EXPECT_EQ(stopped.error_code, "editorStopped");
    EXPECT_EQ(stopped.message, "the editor stopped before answering");
    McpResultCpp answer;
    answer.get_lines_count.line_count = 3;
    EXPECT_EQ(d::relay(McpResultCpp(answer), McpToolKind::Find), answer);
}

TEST(McpDispatch, ProtocolRevisionAndTaskTests)
{
    // The expected values agree with plain text comparison: a longer string with the same start
    // counts as later, a shorter one as earlier, and "3" sorts after every "2026". An absent or
    // empty version is below the limit.
    const std::pair<std::optional<std::string_view>, bool> versions[] = {
        {"2026-07-28", true}, {"2026-07-28-x", true}, {"2027-01-01", true}, {"2026-07-2", false},
        {"2025-11-25", false}, {std::nullopt, false}, {"", false}, {"3", true},
    };
    for (const auto& [version, expected] : versions)
        EXPECT_EQ(d::protocol_at_least_2026_07_28(version), expected) << version.value_or("(absent)");
    // The presence of the key decides, even with an empty object as its value; a null pointer
    // counts as no support.
    const nlohmann::json with = {{"tasks", nlohmann::json::object()}};
    const nlohmann::json without = {{"sampling", nlohmann::json::object()}};
    EXPECT_TRUE(d::client_supports_tasks(&with));
    EXPECT_FALSE(d::client_supports_tasks(&without));
    EXPECT_FALSE(d::client_supports_tasks(nullptr));
}

} // namespace

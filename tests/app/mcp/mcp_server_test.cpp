// The MCP server control and the call intake without a display: the option and switch
// sequences against a bridge that records, the posts after the shutdown, and the deadlines
// and cancellations a call meets when it reaches the main thread.

#include "tests/app/mcp/mcp_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using api::McpToolKind;

// One step of a sequence.
struct CStep {
    // The operation decides which fields count: Option reads key and value, Switch, Refuse and
    // SetMcp read value as a flag (0 or not), and Start, Apply and Shutdown read neither.
    enum class EOp { Option, Switch, Start, Apply, Refuse, SetMcp, Shutdown } op;
    const char* key = "";
    int64_t value = 0;
};

// Writes the option directly, which tells no changed-listener: the rows that use it without a
// Switch expect 0 notifications.
CStep Option(const char* key, int64_t value)
{
    return {CStep::EOp::Option, key, value};
}
// Goes through the AI setter, which notifies on each call, even when the value stays the same.
CStep Switch(bool on)
{
    return {CStep::EOp::Switch, "", on ? 1 : 0};
}
constexpr CStep Start {CStep::EOp::Start};
constexpr CStep Apply {CStep::EOp::Apply};
// Changes the answer of later pipeStart calls and calls nothing itself, so the server learns of it
// at its next attempt to start.
CStep Refuse(bool refuse)
{
    return {CStep::EOp::Refuse, "", refuse ? 1 : 0};
}
CStep SetMcp(bool on)
{
    return {CStep::EOp::SetMcp, "", on ? 1 : 0};
}
constexpr CStep Shutdown {CStep::EOp::Shutdown};

TEST(McpServerControl, FollowsTheOptionAndTheSwitch)
{
    struct CCase {
        const char* name;
        std::vector<CStep> steps;
        // starts counts attempts, refused ones included. stops counts pipeStop (the listener
        // alone) and serverStops counts serverStop (the shutdown), so the Shutdown row expects 0
        // stops and 1 serverStops.
        int registrations, starts, stops, serverStops, logLines, notifications;
        bool running;
    } cases[] = {
        {"both on: one start", {Option("MCPEnabled", 1), Option("EnableAI", 1), Start}, 1, 1, 0, 0, 0, 0, true},
        {"AI off: stop", {Option("MCPEnabled", 1), Option("EnableAI", 1), Start, Switch(false)}, 1, 1, 1, 0, 0, 1,
         false},
        {"AI on again: start",
         {Option("MCPEnabled", 1), Option("EnableAI", 1), Start, Switch(false), Switch(true)}, 1, 2, 1, 0, 0, 2, true},
        {"MCPEnabled on with AI off: nothing, no log", {Option("MCPEnabled", 1), Start, Apply}, 1, 0, 0, 0, 0, 0,
         false},
        {"AI on with MCPEnabled off: nothing", {Switch(true), Start, Switch(true)}, 1, 0, 0, 0, 0, 2, false},
        {"a refused start: the log on every apply",
         {Refuse(true), Option("MCPEnabled", 1), Option("EnableAI", 1), Start, Apply, Switch(true)}, 1, 3, 0, 0, 3, 1,
         false},
        {"a refused start, then a free listener", {Refuse(true), Option("MCPEnabled", 1), Option("EnableAI", 1), Start,
                                                  Refuse(false), Apply, Apply},
         1, 2, 0, 0, 1, 0, true},
        {"StartIfEnabled twice: one registration",
         {Option("MCPEnabled", 1), Option("EnableAI", 1), Start, Start}, 1, 1, 0, 0, 0, 0, true},
        {"the same SetEnabledOption value twice: two notifications", {Start, Switch(true), Switch(true)}, 1, 0, 0, 0,
         0, 2, false},
        {"the MCP option's setter starts and stops", {Option("EnableAI", 1), SetMcp(true), SetMcp(false)}, 1, 1, 1, 0,
         0, 0, false},
        {"shutdown stops for good", {Option("MCPEnabled", 1), Option("EnableAI", 1), Start, Shutdown}, 1, 1, 0, 1, 0,
         0, false},
    };
    // The refused row, traced: Start, Apply and Switch(true) each try the pipe again, giving 3
    // starts and 3 log lines, while Switch alone notifies, once. In the free-listener row the
    // first Apply after Refuse(false) succeeds and the second finds the server running, hence 2
    // starts and 1 line.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig for each row resets the module state and zeroes the record; otherwise a
        // registration or a running server would carry over into the next row's counts.
        CMcpTestRig rig;
        int notifications = 0;
        const uint64_t listener = OVAI::AddChangedListener([&] { ++notifications; });
        // The capture has to be closed by GetCapturedStderr before the next row opens one, since
        // GoogleTest allows a single stderr capture at a time.
        testing::internal::CaptureStderr();
        for (const CStep& step : c.steps) {
            switch (step.op) {
            case CStep::EOp::Option: OVSetOptionInt(step.key, step.value); break;
            case CStep::EOp::Switch: OVAI::SetEnabledOption(step.value != 0); break;
            // Registers the post callback even when an option is off (1 registration, 0 starts in
            // those rows), and a second call does not register again.
            case CStep::EOp::Start: OVMcpServer::StartIfEnabled(); break;
            case CStep::EOp::Apply: OVMcpServer::ApplyOptions(); break;
            case CStep::EOp::Refuse: rig.record.refuseStart = step.value != 0; break;
            case CStep::EOp::SetMcp: OVMcpServer::SetMcpEnabled(step.value != 0); break;
            case CStep::EOp::Shutdown: OVMcpServer::Shutdown(); break;
            }
        }
        const std::string log = testing::internal::GetCapturedStderr();
        // The listener holds a reference to this row's notifications, so it must go before the
        // variable does.
        OVAI::RemoveChangedListener(listener);
        int lines = 0;
        for (size_t at = log.find(OVMcpListenerOwnedLine); at != std::string::npos;
             at = log.find(OVMcpListenerOwnedLine, at + 1))
            ++lines;
        EXPECT_EQ(rig.record.registrations, c.registrations);
        EXPECT_EQ(rig.record.starts, c.starts);
        EXPECT_EQ(rig.record.stops, c.stops);
        EXPECT_EQ(rig.record.serverStops, c.serverStops);
        EXPECT_EQ(lines, c.logLines) << log;
        // Proves that stderr held nothing but the expected lines: each match accounts for its text
        // plus one character for the line end, and with 0 lines the log must be empty.
        EXPECT_EQ(log.size(), lines * (std::string(OVMcpListenerOwnedLine).size() + 1)) << log;
        EXPECT_EQ(notifications, c.notifications);
        EXPECT_EQ(OVMcpServer::Running(), c.running);
    }
}

TEST(McpServerControl, WithoutTheChatPlugInAiIsOffWhateverTheOptionHolds)
{
    CMcpTestRig rig;
    OVSetOptionInt("EnableAI", 1);
    OVSetOptionInt("MCPEnabled", 1);
    // The rig does not save this hook, so the test puts it back by hand. The checks in between are
    // EXPECTs, which do not return early and so cannot skip the restore.
    std::function<bool()> saved = OVAI::AvailableHook();
    OVAI::AvailableHook() = [] { return false; };
    EXPECT_FALSE(OVAI::Enabled());
    OVMcpServer::StartIfEnabled();
    EXPECT_EQ(rig.record.starts, 0);
    OVAI::AvailableHook() = saved;
    // True again without writing the option a second time: the missing plug-in masked the stored 1
    // and did not clear it.
    EXPECT_TRUE(OVAI::Enabled());
}

TEST(McpServerControl, TurningAiOffRunsTheTurnedOffHookBeforeTheNotification)
{
    CMcpTestRig rig;
    std::vector<std::string> heard;
    std::function<void()> saved = OVAI::TurnedOffHook();
    // Records the option as it stands while the hook runs; the expected "off hook 0" shows that
    // the new value is already in place by then.
    OVAI::TurnedOffHook() = [&] { heard.push_back("off hook " + std::to_string(OVOptionInt("EnableAI"))); };
    const uint64_t listener = OVAI::AddChangedListener([&] { heard.push_back("notified"); });
    OVAI::SetEnabledOption(true);
    OVAI::SetEnabledOption(false);
    OVAI::RemoveChangedListener(listener);
    OVAI::TurnedOffHook() = saved;
    // Turning on gives the first "notified" and no hook; turning off gives the hook and then the
    // second "notified".
    EXPECT_EQ(heard, (std::vector<std::string> {"notified", "off hook 0", "notified"}));
}

// The argument domain's integer options count for the process and are never stored.
TEST(McpServerControl, ProcessOptionsCountAndAreNeverStored)
{
    CMcpTestRig rig;
    OVSetArgumentDomain({{"EnableAI", "1"}, {"OVWatchdog", "5"}});
    OVSetProcessOption("MCPEnabled", 1);
    EXPECT_TRUE(OVAI::Enabled());
    EXPECT_TRUE(OVOptionBool("MCPEnabled"));
    OVSetOptionInt("AsyncFileSize", 12345);  // some other option is written
    const std::string written = CAppTestHome::Read(rig.home.ConfigFolder() / "options.json");
    EXPECT_EQ(written.find("EnableAI"), std::string::npos) << written;
    EXPECT_EQ(written.find("MCPEnabled"), std::string::npos) << written;
    // Storing the option itself takes over from the process's value.
    OVAI::SetEnabledOption(false);
    // The stored 0 now wins over the "1" of the argument domain.
    EXPECT_FALSE(OVAI::Enabled());
    const std::string after = CAppTestHome::Read(rig.home.ConfigFolder() / "options.json");
    EXPECT_NE(after.find("EnableAI"), std::string::npos) << after;
    // The takeover is per option: storing EnableAI neither writes MCPEnabled to the file nor ends
    // its process value.
    EXPECT_EQ(after.find("MCPEnabled"), std::string::npos) << after;
    EXPECT_TRUE(OVOptionBool("MCPEnabled"));
}

TEST(McpIntake, AfterShutdownPostsAreRefusedAndQueuedCallsSubmitNothing)
{
    CMcpTestRig rig;
    rig.document = COVDocument::NewUntitled();
    const api::McpRequest first = McpCall(McpToolKind::Echo, "toolcall_00000000000000000000000001");
    const api::McpRequest second = McpCall(McpToolKind::Echo, "toolcall_00000000000000000000000002");
    // A post only queues work in the rig, and nothing runs before Drain. Both calls are therefore
    // accepted and still waiting when Shutdown comes.
    EXPECT_TRUE(OrvaneMcpPost(&first));
    EXPECT_TRUE(OrvaneMcpPost(&second));
    OVMcpServer::Shutdown();
    EXPECT_FALSE(OrvaneMcpPost(&first));
    // The two queued pieces of work do run here, but after the shutdown they must submit no
    // result.
    rig.Drain();
    EXPECT_TRUE(rig.record.submitted.empty());
    EXPECT_EQ(rig.record.serverStops, 1);
}

TEST(McpIntake, CallsRunInArrivalOrderAndAnswerOnce)
{
    CMcpTestRig rig;
    rig.document = COVDocument::NewUntitled();
    std::vector<api::McpRequest> calls;
    for (int i = 0; i < 5; ++i) {
        calls.push_back(McpCall(McpToolKind::Echo, "toolcall_0000000000000000000000000" + std::to_string(i)));
        // Echo returns the count, so the loop at the end can match each answer by its content as
        // well as by its id.
        calls.back().echo.count = uint64_t(i);
    }
    // Posting starts once the vector is complete, because growing it would move the records whose
    // addresses are posted.
    for (const api::McpRequest& call : calls)
        ASSERT_TRUE(OrvaneMcpPost(&call));
    rig.Drain();
    ASSERT_EQ(rig.record.submitted.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(rig.record.submitted[i].first, calls[i].id);
        EXPECT_EQ(rig.record.submitted[i].second.echo.count, i);
    }
}

// The request the server holds is read in place, not copied (its texts run to 16 MiB), and
// stays alive for the call when the server drops its calls while the tool runs (a shutdown in a
// nested main-loop pass); a record the server does not hold is copied as before.
TEST(McpIntake, ARequestTheServerHoldsIsReadInPlaceAndOutlivesTheServersCalls)
{
    for (const bool serverHoldsIt : {true, false}) {
        SCOPED_TRACE(serverHoldsIt ? "held by the server" : "posted by hand");
        CMcpTestRig rig;
        rig.document = COVDocument::NewUntitled();
        auto owned = std::make_shared<api::McpRequest>(McpCall(McpToolKind::Echo, "toolcall_00000000000000000000000007"));
        owned->echo.count = 7;
        const api::McpRequest* posted = owned.get();
        const std::weak_ptr<api::McpRequest> alive = owned;
        // The move leaves serverEntry as the sole owner, so a later reset leaves the record alive
        // only if the running call holds a reference of its own.
        std::shared_ptr<api::McpRequest> serverEntry = std::move(owned);
        OVMcpBridgeCalls().holdRequest = [&](std::string_view id) -> std::shared_ptr<const api::McpRequest> {
            // serverEntry is tested before posted->id is read: once the entry is dropped, posted
            // may point to a destroyed record.
            return serverHoldsIt && serverEntry && id == posted->id ? serverEntry : nullptr;
        };
        const api::McpRequest* seen = nullptr;
        OVMcpToolRunner() = [&](const api::McpRequest& r, std::shared_ptr<COVDocument> doc, OVMacroHost& host) {
            seen = &r;
            if (serverHoldsIt) {
                // The server drops its calls: the record lives on for this call alone.
                serverEntry.reset();
                EXPECT_FALSE(alive.expired());
            }
            // The real tool reads the record after the server's reference is gone; the 7 expected
            // in the answer shows that its content was still there.
            return OVMcpRunTool(r, std::move(doc), host);
        };
        ASSERT_TRUE(OrvaneMcpPost(posted));
        rig.Drain();
        ASSERT_EQ(rig.record.submitted.size(), 1u);
        EXPECT_EQ(rig.record.submitted[0].second.echo.count, 7u);
        // Compares addresses without reading through them: equal means read in place, different
        // means the tool was given a copy.
        EXPECT_EQ(seen == posted, serverHoldsIt);
        // In the held case the call's reference was the last and must end with the call. In the
        // other case serverEntry still owns the record, so it has not expired.
        EXPECT_EQ(alive.expired(), serverHoldsIt) << "the held record outlived its call";
    }
}

TEST(McpIntake, DeadlinesAndCancellationsBeforeTheTool)
{
    constexpr int64_t Past = 1000;  // one second after 1970
    // One hour ahead by the host's own clock, which the rig leaves in place.
    const int64_t future = OVMcpToolHost().unixMs() + 3'600'000;
    // A past deadline stops RunMacro before the tool runs, while Find with the same deadline is
    // still dispatched. A cancelled id stops the call even without a deadline.
    struct CCase {
        const char* name;
        McpToolKind kind;
        int64_t deadline;
        bool cancelled;
        const char* code;
        bool toolRan;
        // Compared only when the tool ran; of the kinds here, RunMacro is the one that does not
        // run quietly.
        bool quiet;
    } cases[] = {
        {"RunMacro past its deadline", McpToolKind::RunMacro, Past, false, "cancelled", false, false},
        // This build has no macro engine: the run answers that it failed.
        {"RunMacro before its deadline", McpToolKind::RunMacro, future, false, "macroFailed", true, false},
        // A Find of the empty text answers an empty success.
        {"Find with the same deadline is dispatched", McpToolKind::Find, Past, false, "", true, true},
        {"a cancelled id", McpToolKind::Echo, 0, true, "cancelled", false, true},
        {"deadline 0", McpToolKind::Echo, 0, false, "", true, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMcpTestRig rig;
        rig.document = COVDocument::NewUntitled();
        api::McpRequest request = McpCall(c.kind);
        request.timeout_deadline_unix_ms = c.deadline;
        if (c.cancelled)
            rig.record.cancelled.insert(request.id);
        bool ran = false;
        std::optional<double> busyWait;
        bool quiet = false;
        // Notes what the host was set up with and then runs the real tool. A call refused earlier
        // never gets here, so ran stays false.
        OVMcpToolRunner() = [&](const api::McpRequest& r, std::shared_ptr<COVDocument> doc, OVMacroHost& host) {
            ran = true;
            busyWait = host.BusyWaitDeadline();
            quiet = host.Quiet();
            return OVMcpRunTool(r, std::move(doc), host);
        };
        ASSERT_TRUE(OrvaneMcpPost(&request));
        rig.Drain();
        // A call refused before its tool still gets exactly one answer, which carries the kind of
        // the request.
        ASSERT_EQ(rig.record.submitted.size(), 1u);
        const api::McpResultCpp& result = rig.record.submitted[0].second;
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.error_code, c.code);
        EXPECT_EQ(ran, c.toolRan);
        if (ran) {
            EXPECT_EQ(quiet, c.quiet);
            if (c.deadline >= 1) {
                ASSERT_TRUE(busyWait.has_value());
                // The request's deadline is in milliseconds and the host's in seconds: Past, 1000,
                // becomes 1.0. A deadline below 1 means none, so the host then has no value.
                EXPECT_DOUBLE_EQ(*busyWait, double(c.deadline) / 1000.0);
            } else {
                EXPECT_FALSE(busyWait.has_value());
            }
        }
        // A missed deadline and a cancelled id give the same message, with an empty error context.
        if (std::string(c.code) == "cancelled") {
            EXPECT_EQ(result.message, "the tool call timed out or was cancelled");
            EXPECT_EQ(result.error_context, api::ToolErrorContextCpp {});
        }
    }
}

}  // namespace

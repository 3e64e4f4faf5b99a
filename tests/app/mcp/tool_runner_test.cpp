// The tool runner without a display: the checks and the dispatch of every kind, the
// diagnostic kinds, the wait for a document that still reads, and the error builder.

#include "app/mcp/chat_tools.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "tests/app/mcp/mcp_test_support.h"
#include "services/mcp_server/args.h"
#include "services/mcp_server/handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using api::McpToolKind;

api::McpResultCpp RunKind(uint8_t kind, const std::shared_ptr<COVDocument>& document)
{
    api::McpRequest request = McpCall(McpToolKind(kind));
    request.echo = {"h\xC3\xA9llo", 7, {true, "/a/b.txt"}};
    request.fail.message = "asked to fail";
    OVMacroHost host;
    return OVMcpRunTool(request, document, host);
}

TEST(McpToolRunner, EveryKindWithoutADocumentAnswersNoDocumentOpen)
{
    CMcpTestRig rig;
    for (int withDocument = 0; withDocument < 2; ++withDocument) {
        // A document without its window counts as none.
        rig.document = withDocument ? COVDocument::NewUntitled() : nullptr;
        rig.hasView = false;
        for (int kind = 0; kind <= 23; ++kind) {
            SCOPED_TRACE(kind);
            const api::McpResultCpp result = RunKind(uint8_t(kind), rig.document);
            EXPECT_EQ(result.kind, McpToolKind(kind));
            EXPECT_TRUE(result.is_error);
            EXPECT_EQ(result.error_code, "noDocumentOpen");
            EXPECT_EQ(result.message, "no document is open");
            EXPECT_EQ(result.error_context, api::ToolErrorContextCpp {});
        }
    }
}

TEST(McpToolRunner, EveryKindWithADocumentIsDispatched)
{
    CMcpTestRig rig;
    rig.document = COVDocument::NewUntitled();
    for (int kind = 0; kind <= 23; ++kind) {
        SCOPED_TRACE(kind);
        // Find, SetCaretPos, SelectCell, RunMacro and SetCsvMode have tests of their own.
        if (kind == 0 || kind == 12 || kind == 13 || kind == 20 || kind == 21)
            continue;
        const api::McpResultCpp result = RunKind(uint8_t(kind), rig.document);
        EXPECT_EQ(result.kind, McpToolKind(kind));
        api::McpResultCpp expected;
        expected.kind = McpToolKind(kind);
        switch (kind) {
        case 1:  // Echo copies its record
            expected.echo = {"h\xC3\xA9llo", 7, {true, "/a/b.txt"}};
            break;
        case 2:  // Fail
            expected.is_error = true;
            expected.error_code = "failTool";
            expected.message = "asked to fail";
            break;
        case 3:  // Delay of 0 seconds answers at once
            break;
        case 4:
        case 5:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 14:
        case 6:
        case 16:
        case 17:
        case 18:
        case 19:  // the text and document tools: without windows there is no view to act on
            expected.is_error = true;
            expected.error_code = "viewIsNull";
            expected.message = "view is null";
            break;
        default:  // FindInFiles and kinds past SetCsvMode: never over MCP, no context
            expected.is_error = true;
            expected.error_code = "toolNotAvailableOverMcp";
            expected.message = "the tool is not available over MCP";
            break;
        }
        EXPECT_EQ(result, expected);
    }
}

// Delay sleeps in steps of 0.05 s on a clock of the test's own: it answers at the first
// look after the call was cancelled.
TEST(McpToolRunner, DelayAnswersAtTheStepAfterItsCancellation)
{
    struct CCase {
        const char* name;
        uint32_t seconds;
        double cancelAt;  // clock seconds; negative: never
        const char* code;
        uint64_t delayed;
    } cases[] = {
        {"5 s cancelled after 1 s", 5, 1.0, "cancelled", 0},
        {"2 s not cancelled", 2, -1, "", 2000},
        {"0 s", 0, 0.0, "", 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMcpTestRig rig;
        rig.document = COVDocument::NewUntitled();
        double now = 100;
        const double start = now;
        int sleepsAfterCancel = 0;
        bool seenCancelled = false;
        OVMcpToolHost().monotonic = [&] { return now; };
        OVMcpToolHost().sleep = [&](double seconds) {
            EXPECT_DOUBLE_EQ(seconds, 0.05);
            if (seenCancelled)
                ++sleepsAfterCancel;
            now += seconds;
        };
        OVMcpBridgeCalls().isCancelled = [&](std::string_view) {
            seenCancelled = c.cancelAt >= 0 && now - start >= c.cancelAt;
            return seenCancelled;
        };
        api::McpRequest request = McpCall(McpToolKind::Delay);
        request.delay.timeout_seconds = c.seconds;
        OVMacroHost host;
        const api::McpResultCpp result = OVMcpRunTool(request, rig.document, host);
        EXPECT_EQ(result.kind, McpToolKind::Delay);
        EXPECT_EQ(result.error_code, c.code);
        EXPECT_EQ(result.delay.delayed, c.delayed);
        EXPECT_EQ(sleepsAfterCancel, 0);
        if (c.cancelAt > 0) {
            EXPECT_LT(now - start, c.cancelAt + 0.05 + 1e-9);
        }
    }
}

// A call that finds a tool waiting for a reading document runs after that tool answered,
// and the waiting tool answers "documentNotOpen" when its document closes meanwhile.
TEST(McpToolRunner, ToolsWaitForTheReadOneAtATime)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed during the wait" : "read to the end");
        CMcpTestRig rig;
        CTestFolder folder;
        const std::string path = folder.Write("a.txt", "one\ntwo\n");
        rig.document = COVDocument::NewUntitled();
        std::weak_ptr<CDocumentRecord> core = rig.document->CoreOwner();
        bool finished = false;
        std::vector<std::string> events;
        OVMcpToolRunner() = [&](const api::McpRequest& r, std::shared_ptr<COVDocument> doc, OVMacroHost& host) {
            events.push_back("start " + r.id);
            api::McpResultCpp result = OVMcpRunTool(r, std::move(doc), host);
            events.push_back("end " + r.id);
            return result;
        };
        const api::McpRequest first = McpCall(McpToolKind::GetLinesCount, "toolcall_00000000000000000000000001");
        const api::McpRequest second = McpCall(McpToolKind::Echo, "toolcall_00000000000000000000000002");
        rig.onIterate = [&] {
            if (rig.iterations == 1) {
                EXPECT_TRUE(OrvaneMcpPost(&second));
                if (close)
                    rig.document->Close();
            }
        };
        // The call is queued before the read starts, so it runs ahead of the read's completion
        // however fast the worker reads: the tool always finds the document reading.
        ASSERT_TRUE(OrvaneMcpPost(&first));
        rig.document->OpenInBackground(path, 65001, [&](bool, const std::string&) { finished = true; });
        ASSERT_TRUE(rig.document->Reading());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (rig.record.submitted.size() < 2 && std::chrono::steady_clock::now() < end)
            if (!rig.RunOnePosted())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(rig.record.submitted.size(), 2u);
        EXPECT_GE(rig.iterations, 1);
        EXPECT_EQ(events, (std::vector<std::string> {"start " + first.id, "end " + first.id, "start " + second.id,
                                                     "end " + second.id}));
        EXPECT_EQ(rig.record.submitted[0].first, first.id);
        EXPECT_EQ(rig.record.submitted[0].second.error_code, close ? "documentNotOpen" : "viewIsNull");
        if (close) {
            EXPECT_EQ(rig.record.submitted[0].second.error_context.path.value, path);
        } else {
            EXPECT_TRUE(finished);
        }
        EXPECT_EQ(rig.record.submitted[1].second.error_code, "");
        // The read's worker lets go of the core before the folder goes.
        rig.document.reset();
        const auto released = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!core.expired() && std::chrono::steady_clock::now() < released)
            if (!rig.RunOnePosted())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(core.expired());
    }
}

TEST(McpToolRunner, TheWaitForTheReadEndsAtTheDeadlineOrTheCancellation)
{
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "deadline");
        CMcpTestRig rig;
        CTestFolder folder;
        rig.document = COVDocument::NewUntitled();
        std::weak_ptr<CDocumentRecord> core = rig.document->CoreOwner();
        rig.document->OpenInBackground(folder.Write("a.txt", "one\n"), 65001, [](bool, const std::string&) {});
        int64_t now = 5000;
        OVMcpToolHost().unixMs = [&] { return now; };
        api::McpRequest request = McpCall(McpToolKind::GetText);
        request.timeout_deadline_unix_ms = cancelled ? 0 : 5200;
        // The read's completion stays queued: the test's passes only move the clock on.
        OVMcpToolHost().iterate = [&] {
            now += 50;
            if (cancelled && now >= 5500)
                rig.record.cancelled.insert(request.id);
        };
        OVMacroHost host;
        const api::McpResultCpp result = OVMcpRunTool(request, rig.document, host);
        EXPECT_EQ(result.error_code, "cancelled");
        EXPECT_EQ(result.kind, McpToolKind::GetText);
        EXPECT_EQ(now, cancelled ? 5500 : 5200);
        rig.document->Close();
        rig.document.reset();
        const auto released = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!core.expired() && std::chrono::steady_clock::now() < released)
            if (!rig.RunOnePosted())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The one wait both the read and the mode switch use: passes until done, the deadline or
// the cancellation, whichever comes first; done already true runs no pass.
TEST(McpToolRunner, TheSharedWaitEndsWhenDoneAtTheDeadlineOrAtTheCancellation)
{
    struct CCase {
        const char* name;
        int64_t doneAt;     // the clock at which done turns true (0: never)
        int64_t deadline;   // below 1: none
        int64_t cancelAt;   // the clock at which the call is cancelled (0: never)
        bool expected;
        int64_t endsAt;
    };
    const CCase cases[] = {
        {"DoneAtOnce", 5000, 5200, 0, true, 5000},
        {"DoneLater", 5150, 5200, 0, true, 5150},
        {"DoneWithoutADeadline", 9000, 0, 0, true, 9000},
        {"DeadlineFirst", 5500, 5200, 0, false, 5200},
        {"CancelledFirst", 0, 0, 5300, false, 5300},
        {"DoneBeforeTheCancellation", 5100, 0, 5300, true, 5100},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMcpTestRig rig;
        const std::string id = "wait";
        int64_t now = 5000;
        OVMcpToolHost().unixMs = [&] { return now; };
        OVMcpToolHost().iterate = [&] {
            now += 50;
            if (c.cancelAt && now >= c.cancelAt)
                rig.record.cancelled.insert(id);
        };
        EXPECT_EQ(OVMcpWaitUntil(id, c.deadline, [&] { return c.doneAt && now >= c.doneAt; }), c.expected);
        EXPECT_EQ(now, c.endsAt);
    }
}

TEST(McpToolResult, TheErrorBuilderResetsTheRecordAndSetsOnlyWhatItIsGiven)
{
    api::McpResultCpp result;
    result.kind = McpToolKind::Replace;
    result.find.match_count = 4;
    result.echo.message = "left over";
    OVMcpSetToolError(result, ov::chat::c_ToolErrorFindFailed, std::nullopt, u"x\U0001F600", u"");
    api::McpResultCpp expected;
    expected.kind = McpToolKind::Replace;
    expected.is_error = true;
    expected.error_code = "findFailed";
    expected.message = "Find failed";
    expected.error_context.find_string = {true, "x\xF0\x9F\x98\x80"};
    expected.error_context.detail = {true, ""};
    EXPECT_EQ(result, expected);

    OVMcpSetPositionError(result, 0, -3);
    EXPECT_EQ(result.error_code, "positionOutOfRange");
    EXPECT_EQ(result.error_context.position_x, (api::OptionalI64 {true, 0}));
    EXPECT_EQ(result.error_context.position_y, (api::OptionalI64 {true, -3}));
    EXPECT_FALSE(result.error_context.find_string.has_value);

    OVMcpSetToolError(result, u"macroFailed", u"the script failed", u"/m.js");
    EXPECT_EQ(result.error_code, "macroFailed");
    EXPECT_EQ(result.error_context.path, (api::OptionalString {true, "/m.js"}));
    EXPECT_FALSE(result.error_context.position_x.has_value);

    EXPECT_EQ(OVMcpCancelledResult(), api::McpResultCpp::cancelled(McpToolKind::Find));
}

TEST(McpToolResult, ErrorConstantsAreDistinctCamelCaseCodes)
{
    std::set<std::u16string_view> codes;
    for (const ov::chat::CToolError& error : ov::chat::c_ToolErrors) {
        EXPECT_TRUE(codes.insert(error.code).second) << OVMcpBridgeString(error.code);
        EXPECT_TRUE(error.code[0] >= u'a' && error.code[0] <= u'z');
        EXPECT_FALSE(error.message.empty());
    }
    EXPECT_EQ(codes.size(), 20u);
    // A tool that gives up its own wait answers in the server's words for a tool not stopped.
    EXPECT_EQ(OVMcpBridgeString(ov::chat::c_ToolErrorNotStopped.code), api::mcp_server::handler::NotStoppedCode);
    EXPECT_EQ(OVMcpBridgeString(ov::chat::c_ToolErrorNotStopped.message),
              api::mcp_server::handler::NotStoppedMessage);
}

TEST(McpToolResult, StringConversions)
{
    struct CCase {
        const char* name;
        std::string bytes;
        std::optional<std::u16string> decoded;
    } cases[] = {
        {"empty", "", u""},
        {"ASCII with a NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a lone continuation byte", "a\x80", std::nullopt},
        {"a truncated sequence", "\xE2\x82", std::nullopt},
        {"an encoded surrogate", "\xED\xA0\x80", std::nullopt},
        {"an overlong slash", "\xC0\xAF", std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVMcpDecodeUtf8(c.bytes), c.decoded);
        EXPECT_EQ(OVMcpPlatformString(c.bytes), c.decoded.value_or(u""));
    }
    EXPECT_EQ(OVMcpBridgeString(std::u16string_view(u"a\xD800")), "a\xEF\xBF\xBD");
    EXPECT_EQ(OVMcpBridgeString(std::optional<std::u16string>()), "");
    EXPECT_EQ(OVMcpBridgeOptionalString(std::nullopt), api::OptionalString {});
    EXPECT_EQ(OVMcpBridgeOptionalString(u""), (api::OptionalString {true, ""}));
}

TEST(McpToolRunner, LinesRangeArgumentsHoldWhatTheRecordHolds)
{
    api::GetLinesRangeArgsCpp args;
    args.start_line = 3;
    EXPECT_EQ(*OVMcpLinesRangeArguments(args), nlohmann::json({{"startLine", 3}}));
    args.filepath = {true, "/x.txt"};
    args.end_line = {true, 9};
    args.max_chars = {true, 50};
    args.start_char = {true, 0};
    EXPECT_EQ(*OVMcpLinesRangeArguments(args),
              nlohmann::json({{"startLine", 3}, {"filepath", "/x.txt"}, {"endLine", 9}, {"maxChars", 50},
                              {"startChar", 0}}));
}

TEST(McpToolRunner, TheTargetIsTheActiveDocumentWithoutAPath)
{
    CMcpTestRig rig;
    auto active = COVDocument::NewUntitled();
    OVMacroHost host;
    api::McpResultCpp scratch;
    EXPECT_EQ(OVMcpTargetDocument(active, {}, host, scratch), active);
    EXPECT_EQ(OVMcpTargetDocument(active, {true, ""}, host, scratch), active);
    EXPECT_FALSE(scratch.is_error);
    EXPECT_EQ(OVMcpTargetDocument(active, {true, "/no/such.txt"}, host, scratch), nullptr);
    EXPECT_EQ(scratch.error_code, "documentNotOpen");
    EXPECT_EQ(scratch.error_context.path.value, "/no/such.txt");
}

// A path whose bytes are not UTF-8 is refused, never taken for "no path": the active document.
TEST(McpToolRunner, APathThatIsNotUtf8IsRefused)
{
    CMcpTestRig rig;
    auto active = COVDocument::NewUntitled();
    OVMacroHost host;
    api::McpResultCpp scratch;
    EXPECT_EQ(OVMcpTargetDocument(active, {true, std::string("\xFF\xFE")}, host, scratch), nullptr);
    EXPECT_TRUE(scratch.is_error);
    EXPECT_EQ(scratch.error_code, "invalidToolArgs");
    EXPECT_EQ(scratch.message, "a text argument is not valid UTF-8");
    EXPECT_EQ(scratch.error_context.detail.value, "filepath");
}

// The runner's UTF-8 check knows every text the reader lands: walked from the reader's own
// tables, each text, optional text and list of texts of every tool, given, is a key the
// runner checks, and the runner names no key the tool does not have.
TEST(McpToolRunner, EveryTextArgumentOfEveryToolIsCheckedToBeUtf8)
{
    namespace args = api::mcp_server::args;
    std::set<std::string_view> textKeys;
    for (const args::ToolShape& shape : args::tool_shapes()) {
        SCOPED_TRACE(std::string(shape.name));
        ASSERT_NE(shape.record, nullptr);
        api::McpRequest request = McpCall(shape.kind);
        std::vector<std::string_view> texts;
        std::vector<std::string_view> all;
        for (const args::ArgField& field : shape.record->fields) {
            all.push_back(field.key);
            if (field.kind != args::ValueKind::Text && field.kind != args::ValueKind::OptionalText &&
                field.kind != args::ValueKind::TextList)
                continue;
            texts.push_back(field.key);
            ASSERT_NE(field.land, nullptr);
            args::ReadValue value;
            value.present = true;
            value.text = "x";
            value.list = {"x"};
            field.land(&request, value);
        }
        const std::vector<std::string_view> checked = OVMcpTextArgumentKeys(request);
        for (const std::string_view key : texts)
            EXPECT_NE(std::find(checked.begin(), checked.end(), key), checked.end()) << key;
        for (const std::string_view key : checked)
            EXPECT_NE(std::find(all.begin(), all.end(), key), all.end()) << key;
        textKeys.insert(texts.begin(), texts.end());
    }
    // The table the chat's road checks by holds exactly the text keys of the tools.
    const std::set<std::string_view> table(ov::chat::c_TextArgumentKeys.begin(), ov::chat::c_TextArgumentKeys.end());
    EXPECT_EQ(table, textKeys);
}

// The chat's road refuses a text argument longer than one request carries by the same keys as
// the MCP road, in words naming the key, before it decodes or copies the text (the tool's
// body never runs: no document is needed).
TEST(McpToolRunner, TheChatsRoadRefusesATextTooLongByEveryTextKey)
{
    CMcpTestRig rig;
    const std::string over(OVMcpMaxTextArgumentBytes + 1, 'x');
    OVMacroHost host;
    for (const std::string_view key : ov::chat::c_TextArgumentKeys) {
        SCOPED_TRACE(std::string(key));
        const api::McpResultCpp refused =
            OVChatToolBody("GetDocumentInfo", nlohmann::json {{std::string(key), over}}, nullptr, host, false);
        ASSERT_TRUE(refused.is_error);
        EXPECT_EQ(refused.error_code, "invalidToolArgs");
        EXPECT_EQ(refused.error_context.detail.value,
                  "the text of " + std::string(key) + " is longer than 16,777,216 bytes, more than one request carries");
    }
}

}  // namespace

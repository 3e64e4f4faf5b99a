// The JSON values of one call are emptied without allocating (services/mcp_server/json_release.h):
// with every allocation failing, a wide value, one nested past the recursion's depth and one
// that mixes both are released (a failure there would end the process) and left empty.
// The values of a call's road are held so: the reply of each kind of result (written out) and
// a request read from a line (whole, cut short, nested past the bound) with its arguments read
// for the tool, with each allocation failing in turn, end in the answer or the failure, never
// in the end of the process; so do a text read into a held value and the chat's reply to a
// tool call (its refusals, a tool run without windows, a cancelled call). Each sweep runs once
// with one allocation failing and once with memory staying short from it on. Linked where the
// test programs' operator new can be made to fail.

#include "app/mcp/chat_tools.h"
#include "services/mcp_server/args.h"
#include "services/mcp_server/json_release.h"
#include "services/mcp_server/protocol.h"
#include "services/mcp_server/results.h"
#include "services/mcp_socket/lines.h"
#include "tests/support/alloc/alloc_failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using api::mcp_server::CCallJson;
using api::mcp_server::release_json;

json Nested(int depth, bool objects)
{
    json value = "leaf";
    for (int i = 0; i < depth; ++i) {
        json outer = objects ? json::object() : json::array();
        if (objects) {
            outer["k" + std::to_string(i % 3)] = std::move(value);
            outer["n"] = nullptr;
        } else {
            outer.push_back(std::move(value));
            outer.push_back(nullptr);
        }
        value = std::move(outer);
    }
    return value;
}

TEST(CallJson, EveryShapeIsReleasedWithoutMemory)
{
    struct CCase {
        const char* name;
        json value;
    };
    json wide = json::object();
    for (int i = 0; i < 2000; ++i)
        wide["key" + std::to_string(i)] = json::array({i, "text of the value", json::object({{"in", true}})});
    json mixed = json::array();
    for (int i = 0; i < 50; ++i)
        mixed.push_back(Nested(40, i % 2 == 0));
    CCase cases[] = {
        {"a plain text", json("only a text")},
        {"empty containers", json::array({json::array(), json::object()})},
        {"wide", std::move(wide)},
        {"arrays nested past the recursion", Nested(5000, false)},
        {"objects nested past the recursion", Nested(5000, true)},
        {"many nested values side by side", std::move(mixed)},
    };
    for (CCase& k : cases) {
        SCOPED_TRACE(k.name);
        const bool plain = !k.value.is_array() && !k.value.is_object();
        {
            const CFailLargeAllocations everyAllocation(1);
            release_json(k.value);
        }
        if (plain) {
            EXPECT_EQ(k.value, json("only a text"));
        } else {
            EXPECT_TRUE(k.value.empty());
        }
    }
}

TEST(CallJson, AHeldValueGoesWithoutMemory)
{
    auto held = std::make_unique<CCallJson>(Nested(300, true));
    EXPECT_EQ((*held)->size(), 2u);
    CCallJson moved(std::move(*held));
    EXPECT_TRUE((*held)->is_null());
    {
        const CFailLargeAllocations everyAllocation(1);
        held.reset();
        moved = CCallJson();
    }
    EXPECT_TRUE(moved->is_null());
}

/// One sweep of work() under Fail (one allocation failing, or memory staying short from it on)
/// for every at until the work makes no more: each run throws std::bad_alloc (the road's
/// caller answers that) or answers what accepted takes; the number of allocations swept.
template <class Fail>
int SweepUnder(const std::function<std::string()>& work, const std::function<bool(const std::string&)>& accepted,
               const char* how)
{
    int swept = 0;
    for (int64_t at = 1;; ++at) {
        std::string answer;
        bool threw = false;
        bool spent = false;
        {
            const Fail fail(at);
            try {
                answer = work();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            spent = Fail::Spent();
        }
        if (!spent)
            return swept;
        ++swept;
        if (!threw) {
            EXPECT_TRUE(accepted(answer)) << how << " at allocation " << at << ": " << answer.substr(0, 300);
        }
        if (testing::Test::HasFailure() || at > 200000)
            return swept;
    }
}

/// The sweep: work() with its at-th allocation failing, for every at until the work makes no
/// more, once with that one allocation failing and once with memory staying short from it on
/// (where a plain value destroyed on the way ends the process: its destructor allocates).
/// Each run either throws std::bad_alloc or answers what accepted takes (by default the
/// answer without the failure); the number of allocations swept.
int SweepAllocations(const std::function<std::string()>& work,
                     std::function<bool(const std::string&)> accepted = {})
{
    const std::string reference = work();
    if (!accepted)
        accepted = [&](const std::string& answer) { return answer == reference; };
    return SweepUnder<CFailOneAllocation>(work, accepted, "one failing") +
           SweepUnder<CFailFromAllocation>(work, accepted, "memory short");
}

api::McpResultCpp FindPage()
{
    api::McpResultCpp r;
    r.kind = api::McpToolKind::Find;
    r.find_page.match_count = {true, 40};
    r.find_page.matched_lines = {true, 30};
    for (uint64_t i = 0; i < 40; ++i) {
        std::vector<std::string> groups;
        if (i % 2)
            groups = {"g1", "g2"};
        r.find_page.matches.push_back({i + 1, "match " + std::to_string(i), std::move(groups)});
    }
    r.find_page.start_next_from = {true, {3, 41}};
    r.find_page.has_more = true;
    return r;
}

TEST(CallJson, EveryAllocationOfAReplyFailingInTurnEndsInTheReplyOrTheFailure)
{
    namespace results = api::mcp_server::results;
    using K = api::McpToolKind;
    api::McpResultCpp files;
    files.kind = K::FindInFiles;
    files.find_in_files = {7, 3, "tempdoc://2", {{"/a/one.txt", "not readable"}, {"/a/two.bin", "binary"}}};
    api::McpResultCpp caret;
    caret.kind = K::SetCaretPos;
    caret.set_caret_pos = {{1, 2}, {3, 4}};
    api::McpResultCpp info;
    info.kind = K::GetDocumentInfo;
    info.get_document_info.filepath = {true, "/a/doc.csv"};
    info.get_document_info.encoding = "UTF-8";
    api::McpResultCpp macro;
    macro.kind = K::RunMacro;
    macro.run_macro.language = "JavaScript";
    macro.run_macro.document = {true, "/a/doc.txt", false, true};
    api::McpResultCpp failed = api::McpResultCpp::tool_error(K::Find, "invalidPattern", "the pattern is not valid");
    failed.error_context.find_string = {true, std::string(5000, '(')};
    failed.error_context.position_x = {true, 4};
    failed.error_context.detail = {true, "missing )"};
    struct CRow {
        const char* name;
        api::McpResultCpp result;
    };
    const CRow rows[] = {{"a page of Find", FindPage()}, {"Find in Files with skipped files", files},
                         {"a caret and an anchor", caret},     {"a document's facts", info},
                         {"a macro's document", macro},        {"an error with its context", failed}};
    int swept = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The call's reply, and the object the chat's road writes (Find's from its objects).
        swept += SweepAllocations([&] {
            const results::CallToolResult reply = results::to_call_tool_result(row.result);
            std::string out;
            results::AppendCallToolResult(out, reply);
            return out;
        });
        swept += SweepAllocations([&] {
            return results::DumpCompact(row.result.is_error ? *results::error_to_json(row.result, "errorCode", "details")
                                                            : *results::result_to_json(row.result));
        });
    }
    EXPECT_GT(swept, 200);
}

/// Arrays and objects nested `depth` levels inside a tools/call's arguments (`cut` bytes
/// taken off the line's end).
std::string NestedCallLine(int depth, size_t cut = 0)
{
    std::string inner = "\"leaf\"";
    for (int i = 0; i < depth; ++i)
        inner = i % 2 ? "[" + inner + ",1,\"two\"]" : "{\"k\":" + inner + ",\"n\":null}";
    std::string line = "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"Find\","
                       "\"arguments\":{\"findString\":\"a\",\"matchCase\":true,\"extra\":" +
                       inner + "}}}";
    return line.substr(0, line.size() - cut);
}

TEST(CallJson, EveryAllocationOfARequestLineFailingInTurnEndsInTheAnswerOrTheFailure)
{
    namespace protocol = api::mcp_server::protocol;
    namespace args = api::mcp_server::args;
    const auto read = [](const std::string& line) {
        protocol::Message message = protocol::parse_message(line);
        std::string seen = std::to_string(int(message.kind)) + " " + message.id_as_sent + " " +
                           std::to_string(message.error_code) + " " + message.error_message;
        if (message.params->is_object() && message.params->contains("arguments")) {
            api::mcp_server::CCallJson arguments(std::move((*message.params)["arguments"]));
            const auto parsed = args::parse_args("Find", std::move(arguments), "toolcall_1");
            seen += parsed.index() == 0 ? " read" : " refused: " + std::get<1>(parsed).message;
        }
        return seen;
    };
    struct CRow {
        const char* name;
        std::string line;
    };
    const CRow rows[] = {
        {"a nested request", NestedCallLine(30)},
        {"a request cut short inside its nesting", NestedCallLine(30, 40)},
        {"a request nested past the bound", NestedCallLine(mcp_socket::MaxJsonDepth + 4)},
        {"a key given twice over a nested value",
         "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"m\",\"params\":{\"a\":[[1],{\"b\":2}],\"a\":[3]}}"},
    };
    int swept = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        swept += SweepAllocations([&] { return read(row.line); });
    }
    EXPECT_GT(swept, 200);
}

/// A text read into a held value: as the library's reader reads it (a key given twice keeps its
/// last value), no JSON (a NUL character too) is false and null; with each allocation failing in
/// turn it reads the same value or throws std::bad_alloc, the part read going without memory.
TEST(CallJson, ATextReadIntoAHeldValueReadsAsTheLibraryOrFailsWithoutEndingTheProcess)
{
    const auto nested = [](int depth) {
        std::string deep = "1";
        for (int i = 0; i < depth; ++i)
            deep = i % 2 ? "[" + deep + ",\"two\",{}]" : "{\"k\":" + deep + ",\"n\":null,\"f\":1.5}";
        return deep;
    };
    const std::string deep = nested(mcp_socket::MaxJsonDepth);
    const std::string texts[] = {
        R"({"a":[1,2,{"b":"text","c":[true,false,null]}],"d":-3,"e":1e3,"f":"\u00e9\ud83d\ude00"})",
        R"([[],{},"",0])",
        R"("only a text")",
        deep,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        CCallJson held;
        ASSERT_TRUE(api::mcp_server::parse_json_held(text, held));
        EXPECT_EQ(*held, json::parse(text));
        EXPECT_GT(SweepAllocations([&] {
                      CCallJson again;
                      if (!api::mcp_server::parse_json_held(text, again))
                          return std::string("no JSON");
                      return again->dump();
                  }),
                  3);
    }
    // Nested deeper than a request line may be: refused, however deep.
    const std::string tooDeep = nested(mcp_socket::MaxJsonDepth + 1);
    const std::string farTooDeep = std::string(100000, '[') + std::string(100000, ']');
    CCallJson held(json::object({{"old", 1}}));
    EXPECT_TRUE(api::mcp_server::parse_json_held(R"({"k":[1,2],"k":{"x":1},"k":3})", held));
    EXPECT_EQ(*held, json::object({{"k", 3}}));
    for (const std::string_view bad : {std::string_view("{"), std::string_view("[1,]"), std::string_view("1 2"),
                                       std::string_view("{}\0{}", 5), std::string_view("\"a\0b\"", 5),
                                       std::string_view(""), std::string_view(tooDeep), std::string_view(farTooDeep)}) {
        SCOPED_TRACE(std::string(bad.substr(0, 60)));
        CCallJson refused(json::array({1, json::object({{"a", 2}})}));
        EXPECT_FALSE(api::mcp_server::parse_json_held(bad, refused));
        EXPECT_TRUE(refused->is_null());
    }
}

/// The chat's reply to a tool call (a script the chat may not run, a tool that does not exist,
/// arguments that are no object, a tool run where no window is, a cancelled call), with each
/// allocation failing in turn: the reply, the tool's words for memory running out, or
/// std::bad_alloc for the chat's caller, never the end of the process.
TEST(CallJson, EveryAllocationOfTheChatsToolReplyFailingInTurnEndsInTheReplyTheWordsOrTheFailure)
{
    struct CRow {
        const char* name;
        json message;
        bool cancelled;
    };
    const json ids = {{"historyID", "h1"}, {"messageID", "m1"}, {"toolCallId", "c1"}};
    auto with = [&](json more) {
        json message = ids;
        message.update(more);
        return message;
    };
    const CRow rows[] = {
        {"a script", with({{"toolName", "Powershell"}, {"args", {{"script", "dir"}}}}), false},
        {"no such tool", with({{"toolName", std::string(300, 'n')}, {"args", json::object()}}), false},
        {"arguments that are no object", with({{"toolName", "GetLines"}, {"args", "{"}}), false},
        {"a tool without windows",
         with({{"toolName", "Find"}, {"args", {{"findString", "a"}, {"matchCase", true}}}}), false},
        {"a cancelled call", with({{"toolName", "Replace"}}), true},
    };
    int swept = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto reply = [&] {
            json answer = row.cancelled ? OVZozaDEToolCancelledResponse(row.message)
                                        : OVZozaDEToolResponse(row.message, nullptr);
            CCallJson held(std::move(answer));
            return held->dump();
        };
        const std::string reference = reply();
        EXPECT_NE(reference.find(R"("toolCallId":"c1")"), std::string::npos) << reference;
        EXPECT_NE(reference.find(R"("isError":true)"), std::string::npos) << reference;
        swept += SweepAllocations(reply, [&](const std::string& answer) {
            return answer == reference ||
                   answer.find("there is not enough memory for this tool call") != std::string::npos;
        });
    }
    EXPECT_GT(swept, 50);
}

/// A result object's text that reads back as no object (no JSON, a list, a text, nested too
/// deep) is answered as the tool failing unexpectedly, in words and as an error, never as an
/// empty object told as a success; an object reads back as it was, with the error flag given.
TEST(CallJson, AChatResultThatReadsBackAsNoObjectIsAnsweredAsAFailureInWords)
{
    const json message = {{"historyID", "h1"}, {"messageID", "m1"}, {"toolCallId", "c1"}, {"toolName", "GetLines"}};
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    for (const std::string_view text : {std::string_view("{"), std::string_view("[1]"), std::string_view("\"a\""),
                                        std::string_view(""), std::string_view(deep)}) {
        SCOPED_TRACE(std::string(text.substr(0, 40)));
        const json reply = OVZozaDEToolReplyOfText(message, text, false);
        EXPECT_EQ(reply.value("toolCallId", ""), "c1");
        EXPECT_EQ(reply.value("isError", false), true) << reply.dump();
        const std::string words = reply.dump();
        EXPECT_NE(words.find("the tool failed unexpectedly"), std::string::npos) << words;
        EXPECT_NE(words.find("could not be read back"), std::string::npos) << words;
    }
    const json reply = OVZozaDEToolReplyOfText(message, R"({"lineCount":3})", false);
    EXPECT_EQ(reply.value("isError", true), false);
    EXPECT_EQ(reply["result"], json::object({{"lineCount", 3}}));
}

}  // namespace

// An error that names a value a client sent quotes a bounded, valid UTF-8 prefix of it: cut at
// a character boundary, followed by "…" and the value's length in words, so that the reply
// line stays valid JSON within the reply's limit however long the value was. A table of huge
// values (a 9 MiB text, a four-byte character and a JSON-special character at the cut, bytes
// that are not UTF-8) through every error that quotes one: the argument reader's wrong type,
// unknown field and unknown tool, a key given twice, and a tool error's path, find string,
// mode and detail.

#include "services/ffi/strings.h"
#include "services/mcp_server/args.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/protocol.h"
#include "services/mcp_server/results.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace args = api::mcp_server::args;
namespace handler = api::mcp_server::handler;
namespace protocol = api::mcp_server::protocol;
namespace results = api::mcp_server::results;

constexpr size_t Bound = results::MaxQuotedBytes;
const std::string Ellipsis = "\u2026";

/// One huge value and the prefix its quote must hold.
struct CValue {
    const char* name;
    std::string value;
    std::string prefix;
};

std::vector<CValue> HugeValues()
{
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
    return {
        {"a 9 MiB text", std::string(9u << 20, 'a'), std::string(Bound, 'a')},
        {"a four-byte character across the cut", std::string(Bound - 2, 'a') + emoji + std::string(4096, 'b'),
         std::string(Bound - 2, 'a')},
        {"a four-byte character ending at the cut", std::string(Bound - 4, 'a') + emoji + std::string(4096, 'b'),
         std::string(Bound - 4, 'a') + emoji},
        {"a quotation mark as the last byte kept", std::string(Bound - 1, 'a') + "\"" + std::string(4096, 'b'),
         std::string(Bound - 1, 'a') + "\""},
        {"a reverse solidus and a control character at the cut",
         std::string(Bound - 2, 'a') + "\\\n" + std::string(4096, 'b'), std::string(Bound - 2, 'a') + "\\\n"},
    };
}

/// The quote of a value in a text: its prefix (as a JSON string literal writes it where the
/// text holds one), the ellipsis and the length in words.
void ExpectQuoted(const std::string& text, const CValue& v, bool literal = false, size_t bound = Bound)
{
    EXPECT_TRUE(api::IsUtf8(text));
    EXPECT_LT(text.size(), bound + 3 * Bound) << "bounded";
    const std::string dumped = json(v.prefix).dump();
    const std::string prefix = literal ? dumped.substr(1, dumped.size() - 2) : v.prefix;
    EXPECT_NE(text.find(prefix + Ellipsis), std::string::npos) << "the prefix and the ellipsis";
    EXPECT_EQ(text.find(v.prefix + v.value[v.prefix.size()]), std::string::npos) << "nothing past the cut";
    EXPECT_NE(text.find("(a text of " + std::to_string(v.value.size()) + " bytes)"), std::string::npos)
        << "the length in words";
}

/// A JSON-RPC error line of the message: valid JSON within the reply's limit; the message.
std::string ThroughErrorLine(const std::string& message)
{
    const std::string line = protocol::error_line("7", protocol::InvalidParamsCode, message);
    EXPECT_LE(line.size(), protocol::MaxReplyBytes);
    const json reply = json::parse(line, nullptr, false);
    EXPECT_FALSE(reply.is_discarded());
    return reply.is_object() ? reply["error"].value("message", "") : "";
}

TEST(QuotedErrors, TheArgumentReadersErrorsQuoteABoundedPrefixOfTheValue)
{
    for (const CValue& v : HugeValues()) {
        SCOPED_TRACE(v.name);
        const struct {
            const char* error;
            std::function<std::variant<api::McpRequest, args::McpError>()> parse;
            bool literal;  // the value is quoted as a JSON string literal inside the message
        } rows[] = {
            {"a text where a count is wanted",
             [&] { return args::parse_args("Find", json{{"findString", "x"}, {"maxMatches", v.value}}, "1"); }, true},
            {"a text where a position is wanted",
             [&] { return args::parse_args("SetCaretPos", json{{"position", v.value}}, "1"); }, true},
            {"an unknown field", [&] { return args::parse_args("Find", json{{v.value, 1}}, "1"); }, false},
            {"an unknown tool", [&] { return args::parse_args(v.value, json::object(), "1"); }, false},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.error);
            const auto parsed = row.parse();
            const auto* error = std::get_if<args::McpError>(&parsed);
            ASSERT_TRUE(error);
            ExpectQuoted(error->message, v, row.literal);
            ExpectQuoted(ThroughErrorLine(error->message), v, row.literal);
        }
    }
}

TEST(QuotedErrors, AKeyGivenTwiceIsQuotedToItsBound)
{
    for (const CValue& v : HugeValues()) {
        SCOPED_TRACE(v.name);
        const std::string key = json(v.value).dump();
        const protocol::Message m = protocol::parse_message(
            R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{)" + key + ":1," + key + ":2}}");
        ASSERT_EQ(m.kind, protocol::Message::Kind::Refused);
        ExpectQuoted(m.error_message, v);
        ExpectQuoted(ThroughErrorLine(m.error_message), v);
    }
}

/// The bound an error's field is quoted to: a path's is the longest path the system takes;
/// the words (message, detail, description) have a larger one.
size_t BoundOf(std::string_view key)
{
    if (key == "path" || key == "file")
        return results::MaxPathBytes;
    if (key == "detail" || key == "description" || key == "message")
        return results::MaxDetailBytes;
    return Bound;
}

// The context of a tool error names the client's values; the reply is the error itself (not
// "resultTooLarge"), valid JSON within the limit, its text item and its structured content
// quoting each to its bound.
TEST(QuotedErrors, AToolErrorsContextQuotesTheClientsValuesAndTheReplyStaysWithinTheLimit)
{
    for (const CValue& v : HugeValues()) {
        SCOPED_TRACE(v.name);
        for (const char* key : {"path", "findString", "mode", "detail", "description", "file", "message"}) {
            SCOPED_TRACE(key);
            const std::string_view name(key);
            handler::CallOutcome outcome;
            outcome.result = api::McpResultCpp::tool_error(api::McpToolKind::Find, "notFound", "not found");
            api::ToolErrorContextCpp& c = outcome.result.error_context;
            api::OptionalString message{true, outcome.result.message};
            api::OptionalString& field = name == "path"          ? c.path
                                         : name == "findString"  ? c.find_string
                                         : name == "mode"        ? c.mode
                                         : name == "detail"      ? c.detail
                                         : name == "description" ? c.description
                                         : name == "file"        ? c.file
                                                                 : message;
            // A field of a larger bound has the value put where its cut falls.
            const size_t bound = BoundOf(name);
            const size_t pad = bound - Bound;
            field = {true, std::string(pad, 'd') + v.value};
            outcome.result.message = message.value;
            const CValue quoted{v.name, field.value, std::string(pad, 'd') + v.prefix};
            const std::string line = handler::McpHandler::reply_line("5", outcome);
            EXPECT_LE(line.size(), protocol::MaxReplyBytes);
            const json reply = json::parse(line, nullptr, false);
            ASSERT_FALSE(reply.is_discarded());
            const json& result = reply["result"];
            EXPECT_TRUE(result.value("isError", false));
            const json& structured = result["structuredContent"];
            EXPECT_EQ(structured.value("code", ""), "notFound") << "the error itself, not one of the reply's size";
            ExpectQuoted(structured.value(key, ""), quoted, false, bound);
            if (name == "detail" || name == "message")
                ExpectQuoted(result["content"][0].value("text", ""), quoted, false, bound);
            // The chat's road writes the same record.
            const json chat = json::parse(api::mcp_result_chat_json(outcome.result), nullptr, false);
            ASSERT_TRUE(chat.is_object());
            ExpectQuoted(chat.value(name == "message" ? "details" : key, ""), quoted, false, bound);
        }
    }
}

// A path up to the longest the system takes is quoted whole, in the reply's context.
TEST(QuotedErrors, APathOfTheLongestTheSystemTakesIsQuotedWhole)
{
    for (const size_t length : {size_t(2048), results::MaxPathBytes}) {
        SCOPED_TRACE(length);
        handler::CallOutcome outcome;
        outcome.result = api::McpResultCpp::tool_error(api::McpToolKind::OpenDocument, "fileNotFound", "not found");
        const std::string path = "/" + std::string(length - 1, 'p');
        outcome.result.error_context.path = {true, path};
        outcome.result.error_context.file = {true, path};
        const json reply = json::parse(handler::McpHandler::reply_line("5", outcome), nullptr, false);
        ASSERT_FALSE(reply.is_discarded());
        const json& structured = reply["result"]["structuredContent"];
        EXPECT_EQ(structured.value("path", ""), path);
        EXPECT_EQ(structured.value("file", ""), path);
    }
}

TEST(QuotedErrors, ShortValuesAreQuotedWholeAndBytesThatAreNotUtf8BecomeTheReplacementCharacter)
{
    EXPECT_EQ(results::QuotedValue("abc"), "abc");
    EXPECT_EQ(results::QuotedValue(std::string(Bound, 'a')), std::string(Bound, 'a')) << "the bound itself is whole";
    const std::string bad = std::string(Bound - 1, 'a') + "\xFF" + std::string(10, 'b');
    const std::string quoted = results::QuotedValue(bad);
    EXPECT_TRUE(api::IsUtf8(quoted));
    EXPECT_EQ(quoted, std::string(Bound - 1, 'a') + "\xEF\xBF\xBD" + Ellipsis + " (a text of " +
                          std::to_string(bad.size()) + " bytes)");
    // A run of continuation bytes at the cut is cut at the bound (no character to keep whole).
    const std::string run = std::string(Bound - 8, 'a') + std::string(20, '\x80');
    EXPECT_TRUE(api::IsUtf8(results::QuotedValue(run)));
    std::string literal;
    results::AppendQuotedJsonString(literal, std::string(Bound + 1, 'q'));
    EXPECT_EQ(literal, "\"" + std::string(Bound, 'q') + Ellipsis + "\" (a text of " + std::to_string(Bound + 1) +
                           " bytes)");
}

}  // namespace

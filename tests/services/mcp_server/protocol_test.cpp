#include "services/mcp_server/protocol.h"
#include "services/mcp_socket/lines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace p = api::mcp_server::protocol;
using Kind = p::Message::Kind;

namespace {

TEST(McpProtocol, LinesReadAsRequestsNotificationsOrRefusals)
{
    struct Case {
        const char* line;
        Kind kind;
        int32_t code;
        const char* id; // compact text of the id answered
        const char* message = "";
    };
    const Case cases[] = {
        {"{", Kind::Refused, -32700, "null"},
        {"", Kind::Refused, -32700, "null"},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\"} junk", Kind::Refused, -32700, "null"},
        {"[]", Kind::Refused, -32600, "null"},
        {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", Kind::Refused, -32600, "null"},
        {"42", Kind::Refused, -32600, "null"},
        {"{\"jsonrpc\":\"1.0\",\"id\":3,\"method\":\"ping\"}", Kind::Refused, -32600, "3"},
        {"{\"id\":3,\"method\":\"ping\"}", Kind::Refused, -32600, "3"},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":7}", Kind::Refused, -32600, "\"a\""},
        {"{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"ping\"}", Kind::Refused, -32600, "null"},
        {"{\"jsonrpc\":\"2.0\",\"id\":true,\"method\":\"ping\"}", Kind::Refused, -32600, "null"},
        {"{\"jsonrpc\":\"2.0\"}", Kind::Refused, -32600, "null"},
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"ping\",\"params\":3}", Kind::Refused, -32600, "4"},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"m\",\"method\":\"n\"}", Kind::Refused, -32600, "5",
         "duplicate key `method`"},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"tools/call\",\"params\":{\"arguments\":{\"a\":1,\"a\":2}}}",
         Kind::Refused, -32600, "5", "duplicate key `a`"},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"id\":6,\"method\":\"ping\"}", Kind::Refused, -32600, "null",
         "duplicate key `id`"},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\",\"params\":{\"p\":{\"id\":1},\"q\":{\"id\":2}}}",
         Kind::Request, 0, "7"},
        {" {\"jsonrpc\":\"2.0\",\"id\":\"x\",\"method\":\"ping\"}\r\n", Kind::Request, 0, "\"x\""},
        {"{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}", Kind::Request, 0, "null"},
        {"{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"ping\"}", Kind::Request, 0, "1.5"},
        {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", Kind::Notification, 0, "null"},
        {"{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{}}", Kind::Response, 0, "9"},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\",\"params\":{\"s\":\"\xff\"}}", Kind::Refused, -32700, "null"},
    };
    for (const Case& c : cases) {
        const p::Message m = p::parse_message(c.line);
        EXPECT_EQ(m.kind, c.kind) << c.line;
        EXPECT_EQ(m.error_code, c.code) << c.line;
        EXPECT_EQ(p::id_text(m.id), c.id) << c.line;
        if (*c.message != 0) {
            EXPECT_EQ(m.error_message, c.message) << c.line;
        }
    }
}

// The relay waits for an answer to every line it takes for a request, under the id it read,
// and stops reading its client while MaxOwedLines are owed: a line it takes for a request
// must be one this server answers under that very id (answered or refused), or the relay
// waits for ever. Ids of every kind, given once or twice, before and after other members.
TEST(McpProtocol, TheRelaysRequestsAreAnsweredUnderTheIdTheRelayRead)
{
    constexpr size_t Bound = mcp_socket::MaxIdBytes;
    const std::string ids[] = {"1", "-0", "0", "1.50", "2E+3", "123456789012345678901234567890", "1e-400",
                               "\"a\"", "\"\\u0041\"", "\"\"", "null", "true", "false", "{}", "[]", "[1]",
                               R"({"a":1})", R"([[{"id":1}]])", '"' + std::string(Bound - 2, 'i') + '"',
                               '"' + std::string(Bound - 1, 'i') + '"', "1." + std::string(Bound - 2, '0'),
                               "1." + std::string(16000, '0'), "2e308", "1.7976931348623159e308"};
    std::vector<std::string> lines;
    for (const std::string& id : ids) {
        lines.push_back(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})");
        lines.push_back(R"({"method":"tools/call","params":{"id":7},"id":)" + id + R"(,"jsonrpc":"2.0"})");
        lines.push_back(R"({"jsonrpc":"1.0","id":)" + id + R"(,"method":"ping"})");
        lines.push_back(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping","params":{"a":1,"a":2}})");
        lines.push_back(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping","params":7})");
        lines.push_back(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping","params":{"x":2e308}})");
        lines.push_back(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping","params":[-1234e306]})");
        for (const std::string& other : ids) {
            lines.push_back(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping","id":)" + other + "}");
            lines.push_back(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping","\u0069d":)" + other + "}");
        }
    }
    int requests = 0;
    for (const std::string& line : lines) {
        const mcp_socket::LineInfo relay = mcp_socket::classify_line(line);
        if (relay.kind != mcp_socket::MessageKind::Request)
            continue;
        ++requests;
        const p::Message m = p::parse_message(line);
        EXPECT_TRUE(m.kind == Kind::Request || m.kind == Kind::Refused) << line;
        EXPECT_EQ(mcp_socket::id_key(m.id_as_sent), relay.id) << line;
    }
    // Most lines are requests the relay waits on.
    EXPECT_GT(requests, 50);

    // A line nested too deep is refused under the id the relay names for it, and with a null
    // id when the relay names none.
    const std::string deep = std::string(mcp_socket::MaxJsonDepth, '[') + std::string(mcp_socket::MaxJsonDepth, ']');
    int named = 0;
    for (const std::string& id : ids) {
        for (const std::string& line : {R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping","params":)" + deep + "}",
                                        R"({"x":)" + deep + R"(,"id":)" + id + "}",
                                        R"({"id":)" + id + R"(,"id":)" + id + R"(,"x":)" + deep + "}"}) {
            SCOPED_TRACE(line.substr(0, 80));
            const mcp_socket::LineInfo relay = mcp_socket::classify_line(line);
            EXPECT_EQ(relay.kind, mcp_socket::MessageKind::Other);
            const p::Message m = p::parse_message(line);
            EXPECT_EQ(m.kind, Kind::Refused);
            EXPECT_EQ(mcp_socket::id_key(m.id_as_sent), relay.refusedId.value_or("null"));
            named += relay.refusedId.has_value();
        }
    }
    EXPECT_GT(named, 10);
}

// Every class of value where two JSON readers may differ, anywhere in a request: a number
// beyond the double range or at the readers' limits, a number or literal out of JSON's form,
// strings with bytes that are no UTF-8, surrogates, control characters or bad escapes, white
// space JSON does not know, a byte order mark. The relay takes the line for a request under
// its id exactly when the server answers it under that id (else the relay waits for ever on
// the line, or does not answer for it when the editor goes away), but for the finite numbers
// its reader refuses: those lines it only passes on.
TEST(McpProtocol, TheRelayAndTheServerJudgeEveryValueAlike)
{
    const std::string values[] = {
        "2e308", "-2e308", "1234e306", "-1234e306", "1.7976931348623159e308", "1.7976931348623157e308",
        "-1.7976931348623157e308", "1e-400", "-1e-400", "0.5e309", "9.9e308", "0.1e309",
        std::string(99, '9') + "e250", "1" + std::string(299, '0') + "e10", "1" + std::string(299, '0') + "e8",
        "1" + std::string(400, '0'), "1" + std::string(307, '0'), "0." + std::string(400, '0') + "1e700", "1e-99999999999",
        "01", "-01", "00", "-", "--1", "1.", "1.e5", ".5", "1e", "1e+", "+1", "0x10", "NaN", "Infinity",
        "-Infinity", "1_0", "\xd9\xa1", "1 2",
        "\"\xff\"", "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xf0\x8f\xbf\xbf\"",
        "\"\xe0\x9f\xbf\"", "\"\xc2\"", "\"\xf4\x8f\xbf\xbf\"", "\"\xef\xbb\xbf\"", "\"\\ud800\"",
        "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\\ud800\\udc00\"", "\"\\uDBFF\\uDFFF\"",
        "\"\\udc00\\ud800\"", "\"\x01\"", "\"\x1f\"", "\"\x7f\"", "\"\t\"", "\"\\u0000\"", "\"\\x41\"",
        "\"\\U0041\"", "\"\\u00G1\"", "\"\\'\"", "\"\\\"", "\"a", "'a'",
        R"({"\u0069d":1})", "{\"\xff\":1}", R"({"\udc00":1})", R"({"a":1,})", "[1,]", "[,1]",
        "true", "True", "nul", "tru e", "\v1", "\f1", "\xc2\xa0" "1", "/*c*/1", "1//c",
    };
    // Finite numbers past the relay's reader's own limits (more integer digits than its double
    // holds while it reads them, a positive exponent past 308 less the fraction's digits): JSON
    // allows them, the server reads them, and the relay takes such a line for a request too.
    const std::string pastTheReadersLimits[] = {
        "1" + std::string(400, '0') + "e-200", "0e400", "0.0e999", "-0e400", "0E+400", "0.01e309", "0.001e310",
        "-0.01e309", "1" + std::string(320, '0') + "e-300", std::string(310, '9') + "e-10", "0." + std::string(20, '0') + "1e320",
        "0e99999999999999999999", "1" + std::string(400, '0') + ".5e-390"};
    std::vector<std::string> lines;
    const auto add = [](std::vector<std::string>& to, const std::string& value) {
        to.push_back(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":)" + value + "}}");
        to.push_back(R"({"jsonrpc":"2.0","params":[)" + value + R"(],"id":1,"method":"ping"})");
    };
    for (const std::string& value : values)
        add(lines, value);
    std::vector<std::string> pastLimits;
    for (const std::string& value : pastTheReadersLimits) {
        add(pastLimits, value);
        pastLimits.push_back(R"({"jsonrpc":"2.0","params":[)" + value + "," + value + R"(],"id":1,"method":"ping"})");
        pastLimits.push_back(R"({"jsonrpc":"2.0","id":)" + value + R"(,"method":"ping"})");
    }
    for (const std::string& line : pastLimits) {
        SCOPED_TRACE(line.substr(0, 120));
        const mcp_socket::LineInfo relay = mcp_socket::classify_line(line);
        EXPECT_EQ(relay.kind, mcp_socket::MessageKind::Request);
        EXPECT_EQ(mcp_socket::classify_line_by_reader(line).kind, mcp_socket::MessageKind::Request);
        EXPECT_EQ(mcp_socket::classify_line_by_reader(line).id, relay.id);
        const p::Message m = p::parse_message(line);
        EXPECT_EQ(m.kind, Kind::Request);
        EXPECT_EQ(mcp_socket::id_key(m.id_as_sent), relay.id);
    }
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    for (const std::string& line : {"\xEF\xBB\xBF" + ping, " \xEF\xBB\xBF" + ping, ping + "\xEF\xBB\xBF",
                                    "\xEF\xBB" + ping, "\r\n\t " + ping + " \r\n", "\f" + ping, ping})
        lines.push_back(line);
    int requests = 0;
    for (const std::string& line : lines) {
        const std::string shown = testing::PrintToString(line.substr(0, 200));
        const mcp_socket::LineInfo relay = mcp_socket::classify_line(line);
        EXPECT_EQ(mcp_socket::classify_line_by_reader(line).kind, relay.kind) << shown;
        const p::Message m = p::parse_message(line);
        const bool request = relay.kind == mcp_socket::MessageKind::Request;
        requests += request;
        EXPECT_EQ(request, p::id_text(m.id) == "1") << shown;
        if (request) {
            EXPECT_EQ(relay.id, "1") << shown;
        }
    }
    EXPECT_GT(requests, 10);
    // A byte order mark at the first byte is skipped by both readers: the line is a request
    // answered under its id (a client that sends one keeps working).
    EXPECT_EQ(mcp_socket::classify_line("\xEF\xBB\xBF" + ping).id, "1");
    EXPECT_EQ(mcp_socket::classify_line_by_reader("\xEF\xBB\xBF" + ping).id, "1");
    EXPECT_EQ(p::id_text(p::parse_message("\xEF\xBB\xBF" + ping).id), "1");
}

// A refusal answers the id only when the line gives it once, and with the very value the parse
// took: a reply's id text is never another member's (its digits are looked up by a walk of
// their own, which stops at nesting the parse goes through).
TEST(McpProtocol, ARefusalAnswersOnlyAnIdGivenOnceAndAsItWasRead)
{
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    struct Case {
        std::string line;
        const char* id; // the reply's id text
    };
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","method":"ping","id":true,"a":1,"a":2,"p":)" + deep + R"(,"id":7.50})", "null"},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"a":1,"a":2},"id":2})", "null"},
        {R"({"jsonrpc":"2.0","id":1.50,"method":"ping","params":{"a":1,"a":2}})", "1.50"},
        {R"({"jsonrpc":"2.0","id":"x","method":"ping","params":{"a":1,"a":2}})", "\"x\""},
        {R"({"jsonrpc":"2.0","id":[1],"method":"ping","params":{"a":1,"a":2}})", "null"},
        {R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{"p":)" + deep + "}}", "3"},
        {R"({"jsonrpc":"2.0","id":3,"id":4,"method":"ping","params":{"p":)" + deep + "}}", "null"},
    };
    for (const Case& c : cases) {
        const p::Message m = p::parse_message(c.line);
        EXPECT_EQ(m.kind, Kind::Refused) << c.line;
        EXPECT_EQ(m.id_as_sent, c.id) << c.line;
        EXPECT_EQ(nlohmann::json::parse(m.id_as_sent), m.id) << c.line;
    }
}

// The JSON reader stops at a NUL character; a line holding one is refused whole, never read
// up to it.
TEST(McpProtocol, NulCharacterIsAParseError)
{
    using namespace std::string_literals;
    const std::string lines[] = {
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\0garbage"s,
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\0"s,
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"pi\0ng\"}"s,
        "\0{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}"s,
    };
    for (const std::string& line : lines) {
        const p::Message m = p::parse_message(line);
        EXPECT_EQ(m.kind, Kind::Refused) << testing::PrintToString(line);
        EXPECT_EQ(m.error_code, -32700) << testing::PrintToString(line);
        EXPECT_EQ(p::id_text(m.id), "null");
    }
    // Escaped, it is a character like any other.
    EXPECT_EQ(p::parse_message("{\"jsonrpc\":\"2.0\",\"id\":\"a\\u0000b\",\"method\":\"ping\"}").kind, Kind::Request);
}

TEST(McpProtocol, RequestCarriesMethodAndParams)
{
    const p::Message m = p::parse_message(
        R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"GetLinesCount","arguments":{}}})");
    ASSERT_EQ(m.kind, Kind::Request);
    EXPECT_EQ(m.method, "tools/call");
    EXPECT_EQ(m.params->at("name"), "GetLinesCount");
}

TEST(McpProtocol, VersionNegotiation)
{
    for (std::string_view v : p::SupportedVersions)
        EXPECT_EQ(p::negotiate_version(v), v);
    EXPECT_EQ(p::negotiate_version("2099-01-01"), "2025-11-25");
    EXPECT_EQ(p::negotiate_version(std::nullopt), "2025-11-25");
    EXPECT_EQ(p::negotiate_version(""), "2025-11-25");
    EXPECT_EQ(p::negotiate_version("2026-07-28"), "2025-11-25");
}

TEST(McpProtocol, ReplyLines)
{
    EXPECT_EQ(p::result_line("1", "{}"), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    EXPECT_EQ(p::error_line("\"a\"", -32601, "Method not found: \"x\""),
              "{\"error\":{\"code\":-32601,\"message\":\"Method not found: \\\"x\\\"\"},\"id\":\"a\",\"jsonrpc\":\"2.0\"}\n");
}

} // namespace

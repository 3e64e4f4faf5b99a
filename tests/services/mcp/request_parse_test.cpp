/*
 * Checks the three parsers behind MCP requests without any network: the reader of challenge
 * parameters, the reader of initialize parameters and the reader of resource metadata. The first
 * two are table-driven, with one TEST_P body run for each row, so a new case is a new row.
 * Initialize parameters pass through two steps, Parse and then launch(), and a row may expect a
 * failure from either. The metadata test calls its parser directly, as it has few cases.
 */
#include "services/mcp/request.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using api::mcp::request::ExtractQuotedValue;
using api::mcp::request::MCPInitializeRequestParams;
using api::mcp::request::MCPLaunch;
using api::mcp::request::ParseResourceMetadata;

struct CQuotedCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in its table.
    const char* label;
    const char* header;
    const char* key;
    // nullopt means the key must not be found, which differs from finding an empty value.
    std::optional<std::string> value;
};

class QuotedValue : public testing::TestWithParam<CQuotedCase> {};

TEST_P(QuotedValue, FindsTheParameterAtABoundary)
{
    const auto& c = GetParam();
    EXPECT_EQ(ExtractQuotedValue(c.header, c.key), c.value);
}

// A key counts only at the start or after a separator: in `xresource_metadata` the match is
// skipped and the search goes on, so a real one later is still found. A quoted value ends at the
// next quote, whatever stands before it: `k="a\"b"` gives `a\`. If that quote is missing there is
// no value at all, while an unquoted value runs to the comma or the end and is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedValue,
    testing::Values(
        CQuotedCase{"quoted", R"(Bearer resource_metadata="https://a/b", scope="x")", "resource_metadata", "https://a/b"},
        CQuotedCase{"unquoted_trimmed", "Bearer realm=x, resource_metadata=  https://a/b  , y=1", "resource_metadata",
                    "https://a/b"},
        CQuotedCase{"unquoted_to_end", "Bearer resource_metadata=https://a/b", "resource_metadata", "https://a/b"},
        CQuotedCase{"prefixed_name_skipped", R"(Bearer xresource_metadata="https://evil")", "resource_metadata",
                    std::nullopt},
        CQuotedCase{"prefixed_then_real", R"(Bearer xresource_metadata="e", resource_metadata="https://ok")",
                    "resource_metadata", "https://ok"},
        CQuotedCase{"at_start", R"(resource_metadata="u")", "resource_metadata", "u"},
        CQuotedCase{"after_semicolon", R"(a;resource_metadata="u")", "resource_metadata", "u"},
        CQuotedCase{"no_closing_quote", R"(Bearer resource_metadata="https://a)", "resource_metadata", std::nullopt},
        CQuotedCase{"no_escape_processing", R"(k="a\"b")", "k", "a\\"},
        CQuotedCase{"absent", "Bearer realm=x", "resource_metadata", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// In rows that expect an error, `kind`, `target` and `args` are not read and only fill the place.
struct CInitCase {
    const char* label;
    const char* json;
    const char* error;  // empty: launch expected
    MCPLaunch::Kind kind;
    const char* target;  // command or uri
    std::vector<std::string> args;
};

class InitializeParams : public testing::TestWithParam<CInitCase> {};

TEST_P(InitializeParams, ParseAndChooseTheLaunch)
{
    const auto& c = GetParam();
    auto parsed = MCPInitializeRequestParams::Parse(c.json);
    // A parse error is carried over into a Result of the launch type, so the checks below treat a
    // failure of either step alike.
    auto launch = parsed.has_value() ? parsed.value().launch() : api::Result<MCPLaunch>(parsed.error());
    if (*c.error) {
        ASSERT_FALSE(launch.has_value());
        // Compared as a part of the message, so a row names only the words that matter and not the
        // position or other details around them.
        EXPECT_NE(launch.err_to_string().find(c.error), std::string::npos) << launch.err_to_string();
        return;
    }
    ASSERT_TRUE(launch.has_value()) << launch.err_to_string();
    EXPECT_EQ(launch.value().kind, c.kind);
    // One `target` column serves both kinds: it is held against the command for a child process
    // and against the uri otherwise.
    EXPECT_EQ(c.kind == MCPLaunch::Kind::Child ? launch.value().command : launch.value().uri, c.target);
    EXPECT_EQ(launch.value().args, c.args);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitializeParams,
    testing::Values(
        CInitCase{"command_and_args", R"( {"command":" srv ","args":["a b","\"q\""]} )", "", MCPLaunch::Kind::Child, "srv",
                  {"a b", "\"q\""}},
        CInitCase{"command_wins", R"({"uri":"http://x/mcp","command":"srv"})", "", MCPLaunch::Kind::Child, "srv", {}},
        CInitCase{"blank_command_uses_uri", R"({"uri":" http://x/mcp\n","command":"\u00a0 \u3000"})", "",
                  MCPLaunch::Kind::Http, "http://x/mcp", {}},
        CInitCase{"array_form", R"(["http://x/mcp", null, []])", "", MCPLaunch::Kind::Http, "http://x/mcp", {}},
        CInitCase{"unknown_members_ignored", R"({"uri":"u","other":1})", "", MCPLaunch::Kind::Http, "u", {}},
        CInitCase{"neither", R"({"uri":null,"args":["x"]})", "initialize params need a command or a uri",
                  MCPLaunch::Kind::Child, "", {}},
        CInitCase{"empty_text", "", "parse error", MCPLaunch::Kind::Child, "", {}},
        CInitCase{"not_json", "command=srv", "parse error", MCPLaunch::Kind::Child, "", {}},
        CInitCase{"trailing_text", R"({"command":"a"} x)", "parse error", MCPLaunch::Kind::Child, "", {}},
        CInitCase{"duplicate_member", R"({"command":"a","command":"b"})", "duplicate field `command`",
                  MCPLaunch::Kind::Child, "", {}},
        CInitCase{"wrong_type", R"("srv")", "struct MCPInitializeRequestParams", MCPLaunch::Kind::Child, "", {}},
        CInitCase{"args_not_strings", R"({"command":"a","args":[1]})", "invalid type", MCPLaunch::Kind::Child, "",
                  {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Missing members leave their fields empty and unknown ones are skipped, so "{}" is a success.
// Input of the wrong shape must fail instead of passing for empty metadata.
TEST(ResourceMetadata, ReadsOptionalMembers)
{
    auto empty = ParseResourceMetadata("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty.value().authorization_servers.empty());
    EXPECT_TRUE(empty.value().resource_name.empty());
    auto full = ParseResourceMetadata(R"({"authorization_servers":["https://a/"],"resource_name":"N","x":1})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full.value().authorization_servers, std::vector<std::string>{"https://a/"});
    EXPECT_EQ(full.value().resource_name, "N");
    auto wrong = ParseResourceMetadata("[1]");
    ASSERT_FALSE(wrong.has_value());
    auto notObject = ParseResourceMetadata("3");
    ASSERT_FALSE(notObject.has_value());
    EXPECT_NE(notObject.err_to_string().find("struct ProtectedResourceMetadata"), std::string::npos);
}

} // namespace

// The bridge entries of fetch, the proxy records, crash reports, the MCP client and OAuth;
// CreateChatCompletionResponse::to_string; and secrets kept out of every diagnostic print and
// error text.
#include "services/ffi/crash_report.h"
#include "services/ffi/http.h"
#include "services/ffi/mcp_client.h"
#include "services/ffi/oauth.h"
#include "services/ffi/providers.h"
#include "services/ffi/redaction.h"
#include "tests/services/ai/ai_test_util.h"
#include "tests/support/net/mock_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace api {
namespace {

using providers::testing::TestCa;

FetchRequest Request(std::string url, std::string method = "GET", std::vector<HeaderEntry> headers = {})
{
    return FetchRequest{std::move(url), CustomFetchOptions{{}, FetchHeaders{std::move(headers)}, std::move(method)}};
}

template <class T>
std::string Printed(const T& record)
{
    std::ostringstream os;
    os << record;
    return os.str();
}

// ---- Fetch

TEST(FetchBridge, AnswerOrTransportError)
{
    providers::testing::ClearProxyEnvironment();
    ov::test::CMockServer mock;
    mock.Server().Get("/hello", [](const httplib::Request&, httplib::Response& r) {
        r.status = 201;
        r.set_header("x-kind", "greeting");
        r.set_content("hi", "text/plain");
    });
    mock.Server().Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    mock.Start();

    auto answer = fetch(Request(mock.Url("/hello")));
    ASSERT_TRUE(answer->has_value()) << answer->err_to_string();
    const FetchResponse& response = answer->value();
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.status_text, "Created");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.body, "hi");
    EXPECT_NE(std::find(response.headers.headers.begin(), response.headers.headers.end(), HeaderEntry{"x-kind", "greeting"}),
              response.headers.headers.end());

    // An error status is an answer.
    auto missing = fetch(Request(mock.Url("/missing")));
    ASSERT_TRUE(missing->has_value()) << missing->err_to_string();
    EXPECT_FALSE(missing->value().ok);
    EXPECT_EQ(missing->value().status, 404);

    const std::string url = mock.Url("/hello");
    auto refused = fetch(Request(url, "GET", {{"bad name", "v"}}));
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->err_to_string(), "builder error for url (" + url + "): invalid HTTP header name");
    EXPECT_EQ(mock.Seen().size(), 2u);
}

// ---- Proxy records

TEST(ProxyBridge, NoProxyEncodesToNothing)
{
    auto none = proxy_config_no_proxy();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, ProxyStatus::NoProxy);
    EXPECT_EQ(none->settings, ProxySettings{});
    auto encoded = none->encode();
    ASSERT_TRUE(encoded->has_value());
    EXPECT_EQ(encoded->value(), "");
    auto bare = none->encode_no_credentials();
    ASSERT_TRUE(bare->has_value());
    EXPECT_EQ(bare->value(), "");
}

TEST(ProxyBridge, ManualSettingsAreKeptUncheckedAndEncodingJudgesThem)
{
    auto empty = proxy_config_manual_settings({Protocol::HTTP, "", 8080, "user", "pw-SENTINEL"});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, ProxyStatus::ManualSettings);
    EXPECT_EQ(empty->settings, (ProxySettings{Protocol::HTTP, "", 8080, "user", "pw-SENTINEL"}));
    auto refused = empty->encode();
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->err_to_string(), "host is empty");
    EXPECT_EQ(empty->encode_no_credentials()->err_to_string(), "host is empty");

    auto socks = proxy_config_manual_settings({Protocol::SOCKS5, "proxy.example", 1080, "u", "p"});
    EXPECT_EQ(socks->encode()->value(), "socks5://u:p@proxy.example:1080");
    EXPECT_EQ(socks->encode_no_credentials()->value(), "socks5://proxy.example:1080");

    auto decoded = decode_proxy_uri("http://u:p@proxy.example:3128");
    ASSERT_TRUE(decoded->has_value()) << decoded->err_to_string();
    EXPECT_EQ(decoded->value(), (ProxyConfig{ProxyStatus::ManualSettings, {Protocol::HTTP, "proxy.example", 3128, "u", "p"}}));
    EXPECT_EQ(decode_proxy_uri("http://h:99999")->err_to_string(), "invalid port number");
}

// ---- Crash reports

TEST(CrashReportBridge, ClientOrAddressError)
{
    ov::test::CMockServer mock;
    mock.Start();
    auto made = new_api_(mock.Url("/"), std::string());
    ASSERT_TRUE(made->has_value()) << made->err_to_string();
    const APIRuntime& api = *made->value();
    auto report = api.crash_report({"me@example.com", "d", "x", true});
    ASSERT_FALSE(report->has_value());
    EXPECT_EQ(report->err_to_string(), "crash report proof of work is not available");
    EXPECT_TRUE(mock.Seen().empty());

    auto plain = new_api_("http://reports.example", std::string());
    ASSERT_FALSE(plain->has_value());
    EXPECT_EQ(plain->err_to_string(), "the crash report service address must use https");
}

// ---- MCP client

TEST(McpClientBridge, AnswerOrError)
{
    auto closed = mcp_request("bridge-test", {}, "close", "");
    ASSERT_TRUE(closed->has_value()) << closed->err_to_string();
    EXPECT_EQ(closed->value().response_obj, R"({"success":true})");
    EXPECT_FALSE(closed->value().auth_required.auth_required);
    auto unknown = mcp_request("bridge-test", {}, "resources/list", "{}");
    ASSERT_FALSE(unknown->has_value());
    EXPECT_EQ(unknown->err_to_string(), "mcp error: unknown mcp method: resources/list");
    mcp_close_all();

    const MCPResult signIn{"", {true, {{"https://auth.example"}, "docs"}}};
    EXPECT_EQ(Printed(signIn), R"(MCPResult { response_obj: "", auth_required: AuthRequiredInfo { auth_required: true, )"
                               R"(metadata: ProtectedResourceMetadata { authorization_servers: ["https://auth.example"], )"
                               R"(resource_name: "docs" } } })");
}

// ---- OAuth (the listener and the port search are left to the sign-in tests, which hold the
// callback ports)

TEST(OAuthBridge, TokenRequestsRefuseAnAddressThatIsNotHttps)
{
    for (const char* url : {"http://127.0.0.1:1/token", "not a url"}) {
        SCOPED_TRACE(url);
        auto tokens = oauth_get_tokens({"client", url, "cv-SENTINEL", "cv-SENTINEL"});
        ASSERT_FALSE(tokens->has_value());
        EXPECT_FALSE(tokens->err_to_string().empty());
        auto refreshed = oauth_exchange_tokens({"client", url, "rt-SENTINEL"});
        ASSERT_FALSE(refreshed->has_value());
        EXPECT_FALSE(refreshed->err_to_string().empty());
    }
}

// ---- CreateChatCompletionResponse::to_string

TEST(ChatResponseText, NamesTheRecordThenChoicesThenUsage)
{
    CreateChatCompletionResponse response;
    response.choices.resize(2);
    response.choices[0].message.content = "first";
    response.choices[0].finish_reason = FinishReason::Stop;
    response.choices[1].index = 1;
    response.choices[1].message.content = "second";
    response.usage = {3, 4, 7};
    const std::string text = response.to_string();
    EXPECT_EQ(text.rfind("CreateChatCompletionResponse", 0), 0u) << text;
    const size_t choices = text.find("choices");
    const size_t first = text.find("\"first\"");
    const size_t second = text.find("\"second\"");
    const size_t usage = text.find("usage");
    ASSERT_NE(choices, std::string::npos) << text;
    ASSERT_NE(usage, std::string::npos) << text;
    EXPECT_LT(choices, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, usage);
    EXPECT_NE(text.find("total_tokens: 7"), std::string::npos) << text;
    EXPECT_EQ(CreateChatCompletionResponse{}.to_string().rfind("CreateChatCompletionResponse", 0), 0u);
}

// ---- Repetition (see RepeatedCallsLeaveNothingBehind of the provider entries)

TEST(RepeatedServiceCalls, LeaveNothingBehind)
{
    providers::testing::ClearProxyEnvironment();
    const char* text = std::getenv("OV_BRIDGE_LOOPS");
    const size_t loops = text ? std::strtoul(text, nullptr, 10) : 3;
    ov::test::CMockServer mock;
    mock.Server().Get("/hello", [](const httplib::Request&, httplib::Response& r) { r.set_content("hi", "text/plain"); });
    mock.Start();
    size_t nValues = 0;
    size_t nErrors = 0;
    auto count = [&](const auto& result) { ++(result->has_value() ? nValues : nErrors); };
    for (size_t i = 0; i < loops; ++i) {
        count(fetch(Request(mock.Url("/hello"))));
        count(fetch(Request(mock.Url("/hello"), "GET", {{"bad name", "v"}})));
        auto api = new_api_(mock.Url("/"), std::string());
        count(api);
        count(api->value()->crash_report({"", "d", "x", true}));
        count(new_api_("http://reports.example", std::string()));
        count(proxy_config_no_proxy()->encode());
        count(proxy_config_manual_settings({Protocol::HTTP, "", 1, "u", "p"})->encode());
        count(decode_proxy_uri("socks5://h:1"));
        count(decode_proxy_uri("http://h:99999"));
        count(mcp_request("loop", {}, "close", ""));
        count(mcp_request("loop", {}, "resources/list", "{}"));
    }
    EXPECT_EQ(nValues, loops * 5);
    EXPECT_EQ(nErrors, loops * 6);
}

// ---- Secrets

constexpr std::string_view Sentinel = "SENTINEL";

TEST(Secrets, DiagnosticPrintsRedactEverySecretField)
{
    const UnifiedAICreateMessageParams message{"prompt", Provider::OpenAI, "sk-SENTINEL",
                                               "https://ai.example/v1?key=sk-SENTINEL", "http://u:pw-SENTINEL@proxy:8080",
                                               "m", 10, {0.5f}};
    const ProxySettings settings{Protocol::HTTP, "proxy.example", 8080, "user", "pw-SENTINEL"};
    const std::vector<HeaderEntry> headers = {{"Authorization", "Bearer sk-SENTINEL"}, {"x-api-key", "sk-SENTINEL"},
                                              {"Cookie", "sid=pw-SENTINEL"},           {"Content-Type", "text/plain"},
                                              {"ACCEPT", "*/*"}};
    const FetchRequest request{"https://h.example/x?api_key=sk-SENTINEL&v=1", {"body", {headers}, "POST"}};
    const FetchResponse response{"b", {{{"set-cookie", "sid=pw-SENTINEL"}}}, true, 200, "OK"};
    const std::vector<std::string> prints = {
        Printed(message),
        Printed(settings),
        Printed(ProxyConfig{ProxyStatus::ManualSettings, settings}),
        Printed(request),
        Printed(response),
        Printed(OauthGetTokensParams{"client", "https://t.example/token?code=cv-SENTINEL", "cv-SENTINEL", "cv-SENTINEL"}),
        Printed(OauthRefreshTokensParams{"client", "https://t.example/token", "rt-SENTINEL"}),
        Printed(OauthCallbackResult{"cv-SENTINEL", "state-1"}),
    };
    for (const std::string& text : prints) {
        EXPECT_EQ(text.find(Sentinel), std::string::npos) << text;
        EXPECT_NE(text.find(RedactedText), std::string::npos) << text;
    }
    // What is not secret still shows, field by field.
    EXPECT_EQ(prints[0], R"(UnifiedAICreateMessageParams { prompt: "prompt", provider: OpenAI, api_key: <redacted>, )"
                         R"(base_url: "https://ai.example/v1?key=***", proxy_uri: "http://u:***@proxy:8080", model: "m", )"
                         R"(max_tokens: 10, temperature: [0.5] })");
    EXPECT_EQ(prints[1], R"(ProxySettings { protocol: HTTP, host: "proxy.example", port: 8080, username: "user", )"
                         R"(password: <redacted> })");
    EXPECT_NE(prints[3].find(R"(HeaderEntry { name: "Content-Type", value: "text/plain" })"), std::string::npos);
    EXPECT_NE(prints[3].find(R"(HeaderEntry { name: "ACCEPT", value: "*/*" })"), std::string::npos);
    EXPECT_NE(prints[3].find(R"(HeaderEntry { name: "Authorization", value: <redacted> })"), std::string::npos);
    EXPECT_NE(prints[7].find(R"(state: "state-1")"), std::string::npos);
}

TEST(Secrets, ErrorTextsNeverCarryThem)
{
    providers::testing::ClearProxyEnvironment();
    const int closed = ov::test::FreeLoopbackPort();
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed);
    const std::string nowhereTls = "https://127.0.0.1:" + std::to_string(closed);
    const std::vector<HeaderEntry> headers = {{"authorization", "Bearer sk-SENTINEL"}, {"x-api-key", "sk-SENTINEL"}};
    std::vector<std::string> errors;
    auto collect = [&](const auto& result) {
        ASSERT_FALSE(result->has_value()) << "call " << errors.size();
        errors.push_back(result->err_to_string());
    };

    collect(fetch(Request(nowhere + "/x?api_key=sk-SENTINEL&token=rt-SENTINEL", "GET", headers)));
    collect(fetch(Request("http://u:pw-SENTINEL@127.0.0.1:" + std::to_string(closed) + "/", "GET", headers)));
    collect(unified_ai_create_message({"Hi", Provider::OpenAI, "sk-SENTINEL", nowhere + "/v1", "", "gpt-5", 0, {}}));
    collect(unified_ai_create_message({"Hi", Provider::Google, "sk-SENTINEL", nowhereTls, "", "gemini", 0, {}}));
    collect(unified_ai_create_message(
        {"Hi", Provider::Anthropic, "sk-SENTINEL", nowhereTls + "/v1", "http://u:pw-SENTINEL@127.0.0.1:1", "c", 0, {}}));
    collect(new_google_client("sk-SENTINEL\n", nowhereTls, ""));
    collect(new_anthropic_client("sk-SENTINEL\x01", nowhereTls, ""));
    collect(new_openai("sk-SENTINEL", nowhere + "/v1", "")->value()->list_models());
    collect(new_openai("k", "https://x.test", "http://u:pw-SENTINEL@127.0.0.1:99999"));
    collect(decode_proxy_uri("http://u:pw-SENTINEL@h:99999"));
    collect(proxy_config_manual_settings({Protocol::HTTP, "", 1, "u", "pw-SENTINEL"})->encode());
    collect(proxy_config_manual_settings({Protocol(7), "h", 1, "u", "pw-SENTINEL"})->encode());
    collect(proxy_config_manual_settings({Protocol::HTTP, "bad host", 1, "u", "pw-SENTINEL"})->encode());
    collect(oauth_get_tokens({"client", nowhereTls + "/token?code=cv-SENTINEL", "cv-SENTINEL", "cv-SENTINEL"}));
    collect(oauth_exchange_tokens({"client", nowhereTls + "/token", "rt-SENTINEL"}));
    collect(mcp_request("secret-session", headers, "tools/list", "{}"));
    collect(mcp_request("secret-init", headers, "initialize", R"({"uri":")" + nowhere + R"(/mcp?token=rt-SENTINEL"})"));
    mcp_close_all();
    for (const std::string& text : errors)
        EXPECT_EQ(text.find(Sentinel), std::string::npos) << text;
}

} // namespace
} // namespace api

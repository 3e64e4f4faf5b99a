// Proxy URIs to settings and back, through the bridge entries the application would call.

#include "services/ffi/http.h"
#include "services/http/proxy.h"
#include "tests/services/http/http_test_util.h"
#include "tests/support/net/mock_server.h"
#include "tests/support/net/proxies.h"

#include <gtest/gtest.h>

namespace api {
namespace {

// What a Result<std::string> holds, value or error text.
std::string Text(const std::unique_ptr<ResultString>& result)
{
    return result->has_value() ? result->value() : "error: " + result->err_to_string();
}

TEST(ProxyConfig, DecodeAndEncode)
{
    struct CCase {
        const char* name;
        const char* uri;         ///< decoded when set; else `config` is encoded as it stands
        ProxyConfig config;      ///< expected decoding, or the input
        const char* encoded;
        const char* noCredentials;
    };
    const ProxySettings http8080{Protocol::HTTP, "proxy.example", 8080, "user", "p%40ss"};
    const char* const BadDomain = "error: the proxy host is not a host name: invalid domain character";
    const char* const BadIpv6 = "error: the proxy host is not a host name: invalid IPv6 address";
    const CCase cases[] = {
        {"http_with_credentials_round_trips", "http://user:p%40ss@proxy.example:8080",
         {ProxyStatus::ManualSettings, http8080}, "http://user:p%40ss@proxy.example:8080",
         "http://proxy.example:8080"},
        {"socks5_without_port_writes_zero", "socks5://10.0.0.1",
         {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "10.0.0.1", 0, "", ""}}, "socks5://10.0.0.1:0",
         "socks5://10.0.0.1:0"},
        {"http_port_80_is_left_out", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "proxy.example", 80, "", ""}}, "http://proxy.example",
         "http://proxy.example"},
        {"https_is_socks5_with_443", "https://proxy.example",
         {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "proxy.example", 443, "", ""}},
         "socks5://proxy.example:443", "socks5://proxy.example:443"},
        {"no_proxy_is_empty_whatever_the_settings", nullptr, {ProxyStatus::NoProxy, http8080}, "", ""},
        {"empty_host", nullptr, {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "", 1080, "", ""}},
         "error: host is empty", "error: host is empty"},
        {"host_and_port_without_scheme", "proxy.example:8080",
         {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "", 0, "", ""}}, "error: host is empty",
         "error: host is empty"},
        {"protocol_outside_the_enumeration", nullptr,
         {ProxyStatus::ManualSettings, {Protocol(7), "proxy.example", 1, "", ""}}, "error: protocol is invalid",
         "error: protocol is invalid"},
        {"password_without_user", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "[::1]", 3128, "", "pw"}}, "http://:pw@[::1]:3128",
         "http://[::1]:3128"},
        {"socks5h_and_ipv6", "socks5h://u@[0::1]:1080",
         {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "[::1]", 1080, "u", ""}}, "socks5://u@[::1]:1080",
         "socks5://[::1]:1080"},
        {"host_that_does_not_parse", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "a b", 1, "", ""}}, BadDomain, BadDomain},
        // The host field holds a host alone: user information, a port, a path or a query
        // written into it would otherwise reach the URI, credentials even without them.
        {"host_with_user_information", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "user:pw@proxy.example", 8080, "", ""}},
         BadDomain, BadDomain},
        {"host_with_encoded_at", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "user%40proxy.example", 8080, "", ""}},
         BadDomain, BadDomain},
        {"socks5_host_with_user_information", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "u:p@10.0.0.1", 1080, "", ""}},
         BadDomain, BadDomain},
        {"host_with_port_and_path", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "proxy.example:1/x?y#z", 8080, "", ""}},
         BadDomain, BadDomain},
        {"socks5_host_with_path", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "proxy.example/x", 1080, "", ""}},
         BadDomain, BadDomain},
        {"ipv6_with_text_after_it", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "[::1]:80", 3128, "", ""}},
         BadIpv6, BadIpv6},
        // Hosts the whole-URL parse took keep working: international names (in their ASCII
        // form for HTTP, percent-encoded as an opaque host for SOCKS5), a trailing dot, and
        // controls or spaces around the field.
        {"international_name_http", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, "b\xc3\xbc" "cher.example", 8080, "", ""}},
         "http://xn--bcher-kva.example:8080", "http://xn--bcher-kva.example:8080"},
        {"international_name_socks5", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::SOCKS5, "b\xc3\xbc" "cher.example", 1080, "", ""}},
         "socks5://b%C3%BCcher.example:1080", "socks5://b%C3%BCcher.example:1080"},
        {"trailing_dot", nullptr, {ProxyStatus::ManualSettings, {Protocol::HTTP, "proxy.example.", 8080, "", ""}},
         "http://proxy.example.:8080", "http://proxy.example.:8080"},
        {"spaces_and_controls_around", nullptr,
         {ProxyStatus::ManualSettings, {Protocol::HTTP, " \tproxy.example \r\n", 8080, "u", ""}},
         "http://u@proxy.example:8080", "http://proxy.example:8080"},
        {"only_spaces", nullptr, {ProxyStatus::ManualSettings, {Protocol::SOCKS5, " \t ", 1080, "", ""}},
         "error: host is empty", "error: host is empty"},
        {"space_inside", nullptr, {ProxyStatus::ManualSettings, {Protocol::HTTP, "proxy .example", 8080, "", ""}},
         BadDomain,
         BadDomain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.uri) {
            auto decoded = decode_proxy_uri(c.uri);
            ASSERT_TRUE(decoded->has_value()) << decoded->err_to_string();
            EXPECT_EQ(decoded->value(), c.config);
        }
        EXPECT_EQ(Text(c.config.encode()), c.encoded);
        EXPECT_EQ(Text(c.config.encode_no_credentials()), c.noCredentials);
    }
}

TEST(ProxyConfig, DecodeFailuresAndMakers)
{
    EXPECT_EQ(decode_proxy_uri("")->err_to_string(), "relative URL without a base");
    EXPECT_EQ(decode_proxy_uri("http://:8080")->err_to_string(), "empty host");
    EXPECT_EQ(decode_proxy_uri("http://h:99999")->err_to_string(), "invalid port number");
    // Ill-formed UTF-8 is read with U+FFFD, which no host may hold.
    EXPECT_EQ(decode_proxy_uri("http://h\xff/")->err_to_string(), "invalid international domain name");

    auto none = proxy_config_no_proxy();
    EXPECT_EQ(*none, (ProxyConfig{ProxyStatus::NoProxy, {Protocol::HTTP, "", 0, "", ""}}));
    EXPECT_EQ(Text(none->encode()), "");
    auto manual = proxy_config_manual_settings({Protocol::HTTP, "", 0, "", ""});
    EXPECT_EQ(manual->status, ProxyStatus::ManualSettings);
    EXPECT_EQ(Text(manual->encode()), "error: host is empty");
    EXPECT_EQ(Text(ProxySettings{Protocol::SOCKS5, "h", 9, "a:b", "c"}.encode()), "socks5://a%3Ab:c@h:9");
}

// A client made with a proxy URI sends every request through that proxy, with the URI's
// credentials decoded from their URI form.
TEST(ProxyConfig, ClientsGoThroughTheUriProxy)
{
    ov::test::CMockServer mock;
    mock.Server().Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("fine", "text/plain"); });
    mock.Start();
    ov::test::CTinyproxy tiny("tp-user", "tp-pass");
    ov::test::CMicrosocks socks("ms-user", "ms-pass");
    const std::string tinyHost = "127.0.0.1:" + std::to_string(tiny.Port());
    const std::string socksHost = "127.0.0.1:" + std::to_string(socks.Port());
    struct CCase {
        std::string uri;
        int status;  ///< 0: the request fails
    };
    const CCase cases[] = {
        {"http://tp%2Duser:tp%2dpass@" + tinyHost, 200},
        {"http://tp-user:wrong@" + tinyHost, 401},
        {"socks5://ms-user:ms-pass@" + socksHost, 200},
        {"socks5h://ms-user:ms-pass@" + socksHost, 200},
        {"socks5://ms-user:wrong@" + socksHost, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        auto proxy = http::proxy::ClientProxy(c.uri);
        ASSERT_TRUE(proxy.has_value());
        EXPECT_EQ(proxy.value().uri.find('@'), std::string::npos);
        http::Client client = http::testing::MakeClient({}, http::RedirectPolicy::None, false, proxy.value());
        auto outcome = http::testing::Get(client, mock.Url("/ok"));
        EXPECT_EQ(outcome.bOk ? outcome.nStatus : 0, c.status) << outcome.error;
    }
    EXPECT_EQ(http::proxy::ClientProxy("").value().mode, http::ProxyMode::System);
    EXPECT_EQ(http::proxy::ClientProxy("http://h").value().uri, "http://h:80");
    EXPECT_EQ(http::proxy::ClientProxy("http://:1").error().to_string(), "builder error: empty host");
    http::ClientBuilder builder;
    builder.Proxy(http::proxy::ClientProxy("https://proxy.example").value());
    EXPECT_EQ(builder.Build().err_to_string(), "builder error: unsupported proxy address");
}

} // namespace
} // namespace api

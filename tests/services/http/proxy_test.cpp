// Requests through real proxies on loopback: tinyproxy (plain forwarding and CONNECT) and
// microsocks (SOCKS5), with right and wrong credentials, stopped proxies, the environment's
// proxy variables, and secrets that must stay out of every error text.

#include "tests/services/http/http_test_util.h"
#include "tests/support/net/mock_server.h"
#include "tests/support/net/proxies.h"
#include "tests/support/net/test_ca.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace api::http {
namespace {

using testing::Call;
using testing::Get;
using testing::MakeClient;

// tinyproxy refuses wrong Basic credentials with 401, not 407.
constexpr int TinyproxyRefusal = 401;

const ov::test::CTestCa& TestCa()
{
    static ov::test::CTestCa ca;
    return ca;
}

class Proxies : public ::testing::Test {
protected:
    Proxies() : m_https(TestCa().Good()) {}
    void SetUp() override
    {
        for (auto* mock : {&m_http, &m_https}) {
            mock->Server().Get("/ok", [](const httplib::Request&, httplib::Response& r) {
                r.set_content("fine", "text/plain");
            });
            mock->Start();
        }
    }
    void TearDown() override
    {
        for (const char* name : {"https_proxy", "http_proxy", "all_proxy", "no_proxy"})
            ::unsetenv(name);
    }

    static ProxySettings Through(const ov::test::CProxyProcess& proxy, std::string user, std::string password)
    {
        return {ProxyMode::Explicit, proxy.Uri(), std::move(user), std::move(password)};
    }

    ov::test::CMockServer m_http;
    ov::test::CMockServer m_https;
};

TEST_F(Proxies, CredentialsDecide)
{
    ov::test::CTinyproxy tiny("tp-user", "tp-pass");
    ov::test::CMicrosocks socks("ms-user", "ms-pass");
    struct CCase {
        const char* name;
        const ov::test::CProxyProcess* proxy;
        std::string user, password;
        bool bHttps;
        int status;              // the answer expected, 0 when the call fails
        const char* errorPart;   // part of the error text when it fails
    };
    const CCase cases[] = {
        {"tinyproxy_plain_right", &tiny, "tp-user", "tp-pass", false, 200, nullptr},
        {"tinyproxy_plain_wrong", &tiny, "tp-user", "nope", false, TinyproxyRefusal, nullptr},
        {"tinyproxy_connect_right", &tiny, "tp-user", "tp-pass", true, 200, nullptr},
        {"tinyproxy_connect_wrong", &tiny, "tp-user", "nope", true, 0, "CONNECT tunnel failed, response 401"},
        {"microsocks_plain_right", &socks, "ms-user", "ms-pass", false, 200, nullptr},
        {"microsocks_tls_right", &socks, "ms-user", "ms-pass", true, 200, nullptr},
        {"microsocks_wrong", &socks, "ms-user", "nope", true, 0, "SOCKS5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client = MakeClient(TestCa().CaFile(), RedirectPolicy::Follow, false, Through(*c.proxy, c.user, c.password));
        auto outcome = Get(client, (c.bHttps ? m_https : m_http).Url("/ok"));
        if (c.status) {
            ASSERT_TRUE(outcome.bOk) << outcome.error;
            EXPECT_EQ(outcome.nStatus, c.status);
            if (c.status == 200) {
                EXPECT_EQ(outcome.body, "fine");
            }
        } else {
            EXPECT_FALSE(outcome.bOk);
            EXPECT_EQ(outcome.error.substr(0, 31), "failed to connect to the server") << outcome.error;
            EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
        }
    }
}

TEST_F(Proxies, StoppedProxyFails)
{
    ov::test::CTinyproxy tiny("u", "p");
    ov::test::CMicrosocks socks("u", "p");
    tiny.Stop();
    socks.Stop();
    for (const auto* proxy : {static_cast<const ov::test::CProxyProcess*>(&tiny), static_cast<const ov::test::CProxyProcess*>(&socks)}) {
        SCOPED_TRACE(proxy->Uri());
        Client client = MakeClient(TestCa().CaFile(), RedirectPolicy::Follow, false, Through(*proxy, "u", "p"));
        auto outcome = Get(client, m_https.Url("/ok"));
        EXPECT_FALSE(outcome.bOk);
        EXPECT_EQ(outcome.error.substr(0, 31), "failed to connect to the server") << outcome.error;
    }
    EXPECT_TRUE(m_https.Seen().empty());
}

TEST_F(Proxies, EnvironmentProxyAndNoProxy)
{
    ov::test::CTinyproxy tiny("tp-user", "tp-pass");
    const std::string hostPort = "127.0.0.1:" + std::to_string(tiny.Port());
    const ProxySettings system{ProxyMode::System, {}, {}, {}};
    struct CCase {
        const char* name;
        std::string httpsProxy;
        const char* noProxy;
        bool bOk;
    };
    const CCase cases[] = {
        {"right_credentials_pass", "http://tp-user:tp-pass@" + hostPort, nullptr, true},
        // A refusal proves that the request went through the proxy.
        {"wrong_credentials_refused", "http://tp-user:bad@" + hostPort, nullptr, false},
        {"no_proxy_skips_it", "http://tp-user:bad@" + hostPort, "127.0.0.1", true},
        // Entries match the request's parsed host, never a piece of its text.
        {"no_proxy_cidr_skips_it", "http://tp-user:bad@" + hostPort, "10.0.0.0/8, 127.0.0.0/8", true},
        {"no_proxy_substring_keeps_it", "http://tp-user:bad@" + hostPort, "27.0.0.1", false},
        {"no_proxy_prefix_keeps_it", "http://tp-user:bad@" + hostPort, "127.0.0", false},
        {"no_proxy_longer_keeps_it", "http://tp-user:bad@" + hostPort, "127.0.0.10", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("https_proxy", c.httpsProxy.c_str(), 1);
        if (c.noProxy)
            ::setenv("no_proxy", c.noProxy, 1);
        else
            ::unsetenv("no_proxy");
        Client client = MakeClient(TestCa().CaFile(), RedirectPolicy::Follow, true, system);
        auto outcome = Get(client, m_https.Url("/ok"));
        EXPECT_EQ(outcome.bOk, c.bOk) << outcome.error;
        if (!c.bOk) {
            EXPECT_NE(outcome.error.find("response " + std::to_string(TinyproxyRefusal)), std::string::npos) << outcome.error;
            EXPECT_EQ(outcome.error.find("bad"), std::string::npos) << outcome.error;
        }
    }
}

TEST_F(Proxies, SecretsStayOutOfErrorsAndStandardError)
{
    ov::test::CTinyproxy tiny("tp-user", "tp-pass");
    ov::test::CTinyproxy stopped("tp-user", "tp-pass");
    stopped.Stop();
    const std::string password = "pw-SENTINEL-1";
    const std::string key = "sk-SENTINEL-2";
    struct CCase {
        const char* name;
        const ov::test::CProxyProcess* proxy;
        std::string url;
    };
    const CCase cases[] = {
        {"proxy_refuses", &tiny, m_https.Url("/ok?key=" + key)},
        {"proxy_stopped", &stopped, m_https.Url("/ok?api_key=" + key)},
        // Credentials over plain http skip the proxy: the request goes directly, to a closed port.
        {"plain_goes_direct", &tiny, "http://u:" + password + "@127.0.0.1:" + std::to_string(stopped.Port()) + "/ok"},
    };
    ::testing::internal::CaptureStderr();
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        ClientBuilder builder = WithUserAgent(ClientBuilder());
        builder.DefaultHeader("x-api-key", key).Proxy(Through(*c.proxy, "tp-user", password));
        builder.Settings().trustFile = TestCa().CaFile();
        Client client = std::move(builder.Build().value());
        auto body = [](Client client, std::string url) -> asio::awaitable<Result<Response>> {
            Request request;
            request.url = std::move(url);
            co_return co_await error_handler::SendAndCheck(client, std::move(request));
        };
        auto result = runtime::BlockOn(body(client, c.url));
        ASSERT_FALSE(result->has_value()) << c.name;
        texts.push_back(result->err_to_string());
        texts.push_back(result->error().debug_string());
    }
    texts.push_back(::testing::internal::GetCapturedStderr());
    for (const auto& text : texts) {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        EXPECT_EQ(text.find(key), std::string::npos) << text;
    }
}

} // namespace
} // namespace api::http

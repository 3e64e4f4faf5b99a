// The provider client recipe: header values, proxy texts, HTTPS only, the retrying layer's
// statuses, failures and waits, and keys that stay out of errors and off other origins.

#include "core/runtime/platform/sanitizer_build.h"
#include "services/ai/anthropic_client.h"
#include "services/ai/google_client.h"
#include "services/runtime/runtime.h"
#include "tests/services/ai/ai_test_util.h"
#include "tests/support/net/proxies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace api::providers {
namespace {

using google::GoogleClient;
using testing::FastOptions;
using testing::Json;
using testing::TestCa;

// A text unlikely to occur by chance, so that finding it in an error message means the key itself
// got there.
constexpr const char* Key = "SENTINEL-KEY-91c2";

TEST(ProviderRecipe, HeaderValuesRefuseControlBytesButTab)
{
    struct CCase {
        const char* name;
        std::string key;
        bool bAccepted;
    };
    // Tab is the one control byte allowed, and bytes above 0x7f pass. The "nul" row gives an
    // explicit length of 3, because a string built from the bare literal would end at the zero
    // byte and leave just "a", which is acceptable.
    const CCase cases[] = {
        {"plain", "abc-123", true},     {"empty", "", true},
        {"tab", "a\tb", true},          {"high_bytes", "k\xc3\xa9y", true},
        {"line_feed", "a\nb", false},   {"carriage_return", "a\rb", false},
        {"nul", std::string("a\0b", 3), false}, {"delete", "a\x7f", false},
        {"unit_separator", "a\x1f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows only construct the clients and send no request, so no server is needed at the
        // address. A bad key is therefore reported by New itself and not by the first call.
        auto google = GoogleClient::New(c.key, "https://127.0.0.1:1", "", FastOptions());
        auto anthropic = anthropic::AnthropicClient::New(c.key, "https://127.0.0.1:1/v1", "", FastOptions());
        auto deepseek = deepseek::DeepseekClient::New(c.key, "https://127.0.0.1:1", "", FastOptions());
        EXPECT_EQ(google.has_value(), c.bAccepted);
        EXPECT_EQ(anthropic.has_value(), c.bAccepted);
        EXPECT_EQ(deepseek.has_value(), c.bAccepted);
        // The error text is read only for refused keys, as an accepted client holds no error. The
        // text is fixed and does not quote the value that was refused.
        if (!c.bAccepted) {
            EXPECT_EQ(google.err_to_string(), "failed to parse header value");
            EXPECT_EQ(anthropic.err_to_string(), "failed to parse header value");
            EXPECT_EQ(deepseek.err_to_string(), "failed to parse header value");
        }
    }
}

TEST(ProviderRecipe, ConstructorFailuresNameTheirCause)
{
    struct CCase {
        const char* name;
        const char* base;
        const char* proxy;
        const char* error;
    };
    // Each row has one fault only: the first two pair a bad base with no proxy, the last two a
    // good base with a bad proxy. Port 99999 is above 65535, the highest port there is. Proxy
    // faults carry the "builder error: " prefix and base faults do not.
    const CCase cases[] = {
        {"relative_base", "v1beta", "", "relative URL without a base"},
        {"empty_host", "https://", "", "empty host"},
        {"bad_proxy_port", "https://x.test", "http://127.0.0.1:99999", "builder error: invalid port number"},
        {"proxy_scheme", "https://x.test", "ftp://127.0.0.1:21", "builder error: unsupported proxy address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = GoogleClient::New("k", c.base, c.proxy, FastOptions());
        ASSERT_FALSE(client.has_value());
        EXPECT_EQ(client.err_to_string(), c.error);
    }
}

TEST(ProviderRecipe, RetryWaitsDoubleUpToTheCap)
{
    using std::chrono::milliseconds;
    // The wait is the first wait doubled once per earlier retry, so 200 ms gives 200, 400 and 800.
    EXPECT_EQ(RetryWait(milliseconds(200), 0), milliseconds(200));
    EXPECT_EQ(RetryWait(milliseconds(200), 1), milliseconds(400));
    EXPECT_EQ(RetryWait(milliseconds(200), 2), milliseconds(800));
    // 20000 doubled would be 40000, which is cut to the cap of 30000. Retry number 40 in the next
    // check would ask for 200 times 2^40 ms, so the doubling has to stay correct for large counts
    // too.
    EXPECT_EQ(RetryWait(milliseconds(20000), 1), milliseconds(30000));
    EXPECT_EQ(RetryWait(milliseconds(200), 40), milliseconds(30000));
    // Retryable are 408, 429 and the 5xx range. The values 499 and 600 in the second list sit just
    // outside that range, and 409 shows that other 4xx answers are final.
    for (uint16_t status : {408, 429, 500, 503, 599})
        EXPECT_TRUE(IsRetryableStatus(status)) << status;
    for (uint16_t status : {200, 301, 400, 401, 404, 409, 499, 600})
        EXPECT_FALSE(IsRetryableStatus(status)) << status;
}

class RetryMock : public ::testing::Test {
protected:
    RetryMock() : m_mock(TestCa().Good()) {}
    // Proxy settings inherited from the machine could send the requests elsewhere than to the
    // mock, so they are cleared before each test.
    void SetUp() override { testing::ClearProxyEnvironment(); }

    // Answers `failures` times with 503 (bodies "busy 1" ...), then 200; notes when each came.
    void FailThenServe(int failures)
    {
        m_mock.Server().Get("/v1beta/models", [this, failures](const httplib::Request&, httplib::Response& r) {
            // The handler runs on a thread of the mock server, so access to the shared list is
            // guarded.
            std::lock_guard lock(m_mutex);
            m_times.push_back(std::chrono::steady_clock::now());
            // The count includes the current request. With failures set to 3, requests 1 to 3 get
            // a 503 and the fourth gets the model list.
            const int n = int(m_times.size());
            if (n <= failures) {
                r.status = 503;
                r.set_content("busy " + std::to_string(n), "text/plain");
                return;
            }
            r.set_content(R"({"models":[{"name":"models/m"}]})", "application/json");
        });
        m_mock.Start();
    }

    ov::test::CMockServer m_mock;
    std::mutex m_mutex;
    // One entry per request in order of arrival, so the size is the number of attempts and the
    // differences are the waits between them.
    std::vector<std::chrono::steady_clock::time_point> m_times;
};

TEST_F(RetryMock, ServiceUnavailableThreeTimesThenSuccessAfterBackoff)
{
    FailThenServe(3);
    ProviderClientOptions options = FastOptions();
    // The other tests keep the waits of FastOptions. This one measures them, so it puts the
    // default first wait back and leaves the remaining options alone.
    options.retryFirstWait = ProviderClientOptions().retryFirstWait;  // the real waits
    auto client = GoogleClient::New(Key, m_mock.Url(), "", options);
    auto models = client.value().list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    // The server's "models/m" comes back as "m": the client removes the prefix.
    EXPECT_EQ(models->value(), (std::vector<Model>{{"m", 0}}));
    // Four requests are the first attempt plus three retries. This has to be an ASSERT, because
    // the loop below reads up to m_times[3].
    ASSERT_EQ(m_times.size(), 4u);
    const int expected[] = {200, 400, 800};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(m_times[i + 1] - m_times[i]).count();
        // The timer never fires early; the upper bound allows for a loaded machine and still
        // tells each wait from the next one's.
        EXPECT_GE(gap, expected[i] - 5);
        // For the 200 ms wait the accepted gaps run from 195 to 394, and the range for 400 ms
        // starts at 395, so neighbouring ranges never overlap.
        EXPECT_LT(gap, expected[i] * 2 - 5);
    }
}

TEST_F(RetryMock, StatusErrorOfTheLastAttemptOnceRetriesAreSpent)
{
    // The mock would answer a fifth request with success. The client must stop before that and
    // report the fourth answer, which is why the error ends in "busy 4" and not "busy 1".
    FailThenServe(4);
    auto client = GoogleClient::New(Key, m_mock.Url(), "", FastOptions());
    auto models = client.value().list_models();
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(models->err_to_string(), "HTTP status error (503 Service Unavailable) for url (" + m_mock.Url("/v1beta/models") +
                                           ")\nResponse: busy 4");
    EXPECT_EQ(m_times.size(), 4u);
}

TEST(ProviderRetry, OtherStatusesAndFailuresAreNotRepeated)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer mock(TestCa().Good());
    // Counted on the server's threads and read by the test, hence atomic.
    std::atomic<int> hits{0};
    mock.Server().Get("/v1beta/models", [&](const httplib::Request&, httplib::Response& r) {
        ++hits;
        // A 404 is not a retryable status, so the count stays at 1 after the call.
        r.status = 404;
        r.set_content("no such thing", "text/plain");
    });
    mock.Server().Get("/v1beta/fileSearchStores/slow", [&](const httplib::Request&, httplib::Response& r) {
        ++hits;
        // The status is 200 and only the body is broken. The attempt counts as answered, so the
        // decoding error is final and the total rises by just one, to 2.
        r.set_content("{not json", "application/json");
    });
    mock.Start();
    auto client = GoogleClient::New(Key, mock.Url(), "", FastOptions());
    EXPECT_FALSE(client.value().list_models()->has_value());
    EXPECT_EQ(hits.load(), 1);
    auto store = client.value().get_file_search_store("fileSearchStores/slow");
    ASSERT_FALSE(store->has_value());
    EXPECT_EQ(hits.load(), 2);
    // rfind with position 0 can match only at the beginning, so this tests a prefix. What follows
    // it is the JSON parser's own wording, which the test leaves open.
    EXPECT_EQ(store->err_to_string().rfind("error decoding response body for url (" + mock.Url("/v1beta/fileSearchStores/slow") +
                                              "): ",
                                          0),
              0u)
        << store->err_to_string();
}

TEST(ProviderRetry, RefusedConnectionsGiveUpAfterThreeRetries)
{
    testing::ClearProxyEnvironment();
    // The port is picked free and nothing is started on it, so connecting is refused. Unlike a
    // 404, that is retried, and the error states the three retries.
    const int port = ov::test::FreeLoopbackPort();
    auto client = GoogleClient::New(Key, "https://127.0.0.1:" + std::to_string(port), "", FastOptions());
    auto models = client.value().list_models();
    ASSERT_FALSE(models->has_value());
    const std::string text = models->err_to_string();
    EXPECT_EQ(text.rfind("request failed: Request failed after 3 retries: error sending request for url (https://127.0.0.1:", 0),
              0u)
        << text;
    EXPECT_EQ(text.find(Key), std::string::npos);
}

TEST(ProviderRecipe, PlainHttpBasesBuildButNothingIsSent)
{
    testing::ClearProxyEnvironment();
    // Without a certificate the mock speaks plain HTTP, so its address begins with http.
    ov::test::CMockServer mock;  // plain HTTP
    mock.Server().Get(".*", Json("{}"));
    mock.Start();
    // The constructor accepts a plain HTTP base. The scheme is refused only when a request is
    // sent, so a successful build does not prove that the base is usable.
    auto deepseek = deepseek::DeepseekClient::New(Key, mock.Url("/v1"), "", FastOptions());
    ASSERT_TRUE(deepseek.has_value()) << deepseek.err_to_string();
    http::Request request;
    request.url = deepseek.value().Base().Join("/chat/completions").Href();
    // This sends through the client's own HTTP layer, below its API methods, so the error text
    // shows which check refused the address.
    auto sent = http::runtime::BlockOn(deepseek.value().Http().Send(std::move(request)));
    ASSERT_FALSE(sent->has_value());
    EXPECT_NE(sent->err_to_string().find("URL scheme is not allowed"), std::string::npos);
    auto google = GoogleClient::New(Key, mock.Url(), "", FastOptions());
    EXPECT_FALSE(google.value().list_models()->has_value());
    // The stronger proof: the mock saw no request at all, so the key never left in clear text.
    EXPECT_TRUE(mock.Seen().empty());
}

TEST(ProviderRecipe, KeysStayOnTheirOriginAndOutOfErrors)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer other(TestCa().Good());
    other.Server().Get(".*", [](const httplib::Request&, httplib::Response& r) {
        r.status = 401;
        r.set_content("who are you", "text/plain");
    });
    other.Start();
    ov::test::CMockServer origin(TestCa().Good());
    // The two servers listen on different ports and so are different origins. Each provider is
    // redirected from one to the other, Google with a 307 and Anthropic with a 302.
    origin.Server().Get("/v1beta/models", [&](const httplib::Request&, httplib::Response& r) {
        r.status = 307;
        r.set_header("Location", other.Url("/elsewhere"));
    });
    origin.Server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& r) {
        r.status = 302;
        r.set_header("Location", other.Url("/v1/models"));
    });
    origin.Start();

    auto google = GoogleClient::New(Key, origin.Url(), "", FastOptions());
    auto models = google.value().list_models();
    ASSERT_FALSE(models->has_value());
    auto anthropic = anthropic::AnthropicClient::New(Key, origin.Url("/v1"), "", FastOptions());
    auto listed = anthropic.value().list_models();
    ASSERT_FALSE(listed->has_value());
    // The body "who are you" comes from the second server, which proves that the redirects were
    // followed. Otherwise the header checks below would say nothing.
    for (const std::string& text : {models->err_to_string(), listed->err_to_string()}) {
        EXPECT_NE(text.find("who are you"), std::string::npos) << text;
        EXPECT_EQ(text.find(Key), std::string::npos) << text;
    }
    // The sizes are asserted before the entries are read by index. The order is that of the calls,
    // Google first and then Anthropic, and each key must have reached the server it was meant for.
    ASSERT_EQ(origin.Seen().size(), 2u);
    EXPECT_EQ(origin.Seen()[0].headers.find("x-goog-api-key")->second, Key);
    EXPECT_EQ(origin.Seen()[1].headers.find("x-api-key")->second, Key);
    ASSERT_EQ(other.Seen().size(), 2u);
    // Two requests for two calls also means that the 401 was not retried. The key headers are gone
    // after the change of origin, while the user agent is still sent.
    for (const auto& seen : other.Seen()) {
        EXPECT_EQ(seen.headers.count("x-goog-api-key"), 0u);
        EXPECT_EQ(seen.headers.count("x-api-key"), 0u);
        EXPECT_EQ(seen.headers.find("user-agent")->second, "OrvaneClient/0.0.4");
    }
}

// A server that echoes the key in its refusal: the error text shows it redacted.
TEST(ProviderRecipe, KeyEchoedInARefusalIsRedacted)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer echo(TestCa().Good());
    echo.Server().Get(".*", [](const httplib::Request& q, httplib::Response& r) {
        r.status = 401;
        // Google and Anthropic send their keys under different header names, so one handler serves
        // both by taking whichever is there.
        const std::string key = q.has_header("x-api-key") ? q.get_header_value("x-api-key")
                                                          : q.get_header_value("x-goog-api-key");
        r.set_content("invalid key " + key + " for this project", "text/plain");
    });
    echo.Start();
    auto google = GoogleClient::New(Key, echo.Url(), "", FastOptions());
    auto models = google.value().list_models();
    auto anthropic = anthropic::AnthropicClient::New(Key, echo.Url("/v1"), "", FastOptions());
    auto listed = anthropic.value().list_models();
    ASSERT_FALSE(models->has_value());
    ASSERT_FALSE(listed->has_value());
    for (const std::string& text : {models->err_to_string(), listed->err_to_string()}) {
        // Only the key is replaced, and the words around it must remain, so the server's
        // explanation can still be read.
        EXPECT_NE(text.find("invalid key <redacted> for this project"), std::string::npos) << text;
        EXPECT_EQ(text.find(Key), std::string::npos) << text;
    }
}

TEST(ProviderRecipe, ProxyTextWithoutSchemeIsAnHttpProxy)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer mock(TestCa().Good());
    mock.Server().Get("/v1beta/models", Json(R"({"models":[]})"));
    mock.Start();
    // The proxy demands this user and password, so a request gets through only if the credentials
    // in the proxy text were understood.
    ov::test::CTinyproxy proxy("tp-user", "tp-pass");
    const std::string hostPort = "127.0.0.1:" + std::to_string(proxy.Port());
    struct CCase {
        const char* name;
        std::string text;
        bool bOk;
    };
    // In the first row "tp%2Dpass" has to be decoded to "tp-pass" before it is sent, or the proxy
    // would refuse it. The second row is the same proxy with its scheme written out.
    const CCase cases[] = {
        {"no_scheme", "tp-user:tp%2Dpass@" + hostPort, true},
        {"http_scheme", "http://tp-user:tp-pass@" + hostPort, true},
        {"wrong_password", "tp-user:nope@" + hostPort, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = GoogleClient::New(Key, mock.Url(), c.text, FastOptions());
        // Even the wrong password gives a valid client, as credentials are only tested once a
        // request goes through the proxy.
        ASSERT_TRUE(client.has_value()) << client.err_to_string();
        auto models = client.value().list_models();
        EXPECT_EQ(models->has_value(), c.bOk) << (models->has_value() ? "" : models->err_to_string());
        if (!models->has_value()) {
            // The failure must reveal neither the proxy password nor the API key.
            EXPECT_EQ(models->err_to_string().find("nope"), std::string::npos);
            EXPECT_EQ(models->err_to_string().find(Key), std::string::npos);
        }
    }
    // Three calls were made and two arrived. The refused one stopped at the proxy, and the two
    // others show that each good call took a single request.
    EXPECT_EQ(mock.Seen().size(), 2u);
}

} // namespace
} // namespace api::providers

namespace api::providers {
namespace {

// The retrying layer alone, over a client that also speaks plain HTTP to the raw responders.
RetryingClient PlainRetrying()
{
    http::ClientBuilder builder;
    // Proxying is switched off in the builder itself, so the tests using this client have no need
    // to clear the environment.
    builder.Proxy({http::ProxyMode::None, {}, {}, {}});
    // With a first wait of 1 ms, three retries cost only a few milliseconds.
    return RetryingClient(std::move(builder.Build().value()), std::chrono::milliseconds(1));
}

TEST(ProviderRetry, ConnectionsLostBeforeTheAnswerAreRetried)
{
    struct CCase {
        const char* name;
        const char* answer;
        size_t nConnections;
        const char* error;  // beginning of the error text, null when the answer arrives
    };
    // Four connections mean one attempt and three retries, which is the rule while no complete
    // head has arrived. Bytes that are not HTTP are the exception: they fail at once on a single
    // connection.
    const CCase cases[] = {
        {"closed_without_answer", "", 4, "Request failed after 3 retries: error sending request for url (http://127.0.0.1:"},
        {"head_cut_off", "HTTP/1.1 200 OK\r\nContent-Le", 4, "Request failed after 3 retries: "},
        // The head arrived: a body cut off later is the reader's failure, not a sending one.
        {"body_cut_off", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nabc", 1, nullptr},
        {"not_http", "NOT HTTP\r\n\r\n", 1, "builder error for url"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ov::test::CRawResponder raw(c.answer);
        http::Request request;
        request.url = raw.Url("/x");
        // The temporary client lives until the end of this full expression. BlockOn has finished
        // by then, so the client outlives its request.
        auto sent = http::runtime::BlockOn(PlainRetrying().Send(std::move(request)));
        EXPECT_EQ(raw.Connections(), c.nConnections);
        // The null row succeeds even though only 3 of the 50 promised bytes follow, because Send
        // is done once the head is there and the body is read later.
        if (!c.error) {
            EXPECT_TRUE(sent->has_value()) << sent->err_to_string();
            continue;
        }
        ASSERT_FALSE(sent->has_value());
        EXPECT_EQ(sent->err_to_string().rfind(c.error, 0), 0u) << sent->err_to_string();
    }
}

TEST(ProviderRetry, EachAttemptHasItsOwnTimeLimit)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer mock(TestCa().Good());
    // Each attempt's limit; the slow answers take three times as long. Sanitizer builds
    // need longer than 200 ms for the TLS handshake alone.
    const std::chrono::milliseconds limit((OV_ASAN || OV_TSAN) ? 2000 : 200);
    std::atomic<int> hits{0};
    mock.Server().Get("/slow", [&](const httplib::Request&, httplib::Response& r) {
        // The counter goes up on arrival, before the delay, so attempts that the client has given
        // up on are counted too. Requests 1 to 3 are slow and the fourth is answered at once.
        if (++hits <= 3)
            std::this_thread::sleep_for(3 * limit);
        r.set_content("done", "text/plain");
    });
    mock.Start();
    // One build gives two clients, with and without the retrying layer, so the same request can be
    // sent through both.
    auto built = BuildProviderHttp({}, "", FastOptions());
    ASSERT_TRUE(built.has_value()) << built.err_to_string();
    http::Request request;
    request.url = mock.Url("/slow");
    request.timeout = limit;
    // Without the layer the first time-out is the answer.
    auto plain = http::runtime::BlockOn(SendChecked(built.value().plain, request));
    ASSERT_FALSE(plain->has_value());
    EXPECT_EQ(plain->err_to_string().rfind("request timed out: error sending request", 0), 0u) << plain->err_to_string();
    EXPECT_EQ(hits.load(), 1);
    // With it, two more slow answers time out and the third attempt succeeds.
    auto sent = http::runtime::BlockOn(SendChecked(built.value().retrying, request));
    ASSERT_TRUE(sent->has_value()) << sent->err_to_string();
    // One request came from the plain client and three from the retrying one. If the limit covered
    // all attempts together, the first time-out would use it up and the third attempt could not
    // succeed.
    EXPECT_EQ(hits.load(), 4);
}

} // namespace
} // namespace api::providers

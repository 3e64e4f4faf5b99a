// The HTTP client against loopback mocks: TLS verification, the HTTPS-only rule, redirects
// and the headers that never cross origins, body limits, streamed bodies and many calls at once.

#include "services/http/kinds.h"
#include "tests/services/http/http_test_util.h"
#include "tests/support/net/child_sockets.h"
#include "tests/support/net/mock_server.h"
#include "tests/support/net/test_ca.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <cstring>
#include <thread>

namespace api::http {
namespace {

using namespace std::chrono_literals;
using testing::Call;
using testing::Get;
using testing::MakeClient;

const ov::test::CTestCa& TestCa()
{
    static ov::test::CTestCa ca;
    return ca;
}

void ServeOk(ov::test::CMockServer& mock)
{
    mock.Server().Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("fine", "text/plain"); });
}

TEST(Tls, VerifiesPeerAndHostName)
{
    const auto& ca = TestCa();
    struct CCase {
        const char* name;
        const ov::test::CServerCert* cert;
        const char* cause;  // nullptr: the call passes
    };
    const CCase cases[] = {
        {"test_ca_passes", &ca.Good(), nullptr},
        {"untrusted_ca", &ca.Untrusted(), "unable to get local issuer certificate"},
        {"wrong_host_name", &ca.WrongHost(), "127.0.0.1"},
        {"expired", &ca.Expired(), "certificate has expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ov::test::CMockServer mock(*c.cert);
        ServeOk(mock);
        mock.Start();
        Client client = MakeClient(ca.CaFile(), RedirectPolicy::Follow, true);
        auto outcome = Get(client, mock.Url("/ok"));
        if (!c.cause) {
            EXPECT_TRUE(outcome.bOk) << outcome.error;
            EXPECT_EQ(outcome.body, "fine");
            continue;
        }
        EXPECT_FALSE(outcome.bOk);
        const std::string start = "failed to connect to the server: error sending request for url (" + mock.Url("/ok") + "): ";
        EXPECT_EQ(outcome.error.substr(0, start.size()), start) << outcome.error;
        EXPECT_NE(outcome.error.find("SSL"), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(c.cause), std::string::npos) << outcome.error;
        EXPECT_TRUE(mock.Seen().empty());
    }
}

TEST(Tls, SystemTrustDoesNotKnowTheTestCa)
{
    ov::test::CMockServer mock(TestCa().Good());
    ServeOk(mock);
    mock.Start();
    auto outcome = Get(MakeClient(), mock.Url("/ok"));
    EXPECT_FALSE(outcome.bOk);
    EXPECT_NE(outcome.error.find("failed to connect to the server"), std::string::npos) << outcome.error;
}

TEST(HttpsOnly, RefusesOtherSchemesBeforeAByteIsSent)
{
    ov::test::CRawListener listener;
    const std::string hostPort = "127.0.0.1:" + std::to_string(listener.Port());
    Client client = MakeClient(TestCa().CaFile(), RedirectPolicy::Follow, true);
    for (const std::string scheme : {"http", "HTTP", "Http", "ftp"}) {
        SCOPED_TRACE(scheme);
        const std::string url = scheme + "://" + hostPort + "/x";
        auto outcome = Get(client, url);
        EXPECT_FALSE(outcome.bOk);
        // The error shows the address as parsed, the scheme in lower case.
        const std::string parsed = (scheme == "ftp" ? "ftp" : "http") + ("://" + hostPort + "/x");
        EXPECT_EQ(outcome.error, "request failed: builder error for url (" + parsed + "): URL scheme is not allowed");
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(listener.Connections(), 0u);
}

TEST(HttpsOnly, UpperCaseHttpsPasses)
{
    ov::test::CMockServer mock(TestCa().Good());
    ServeOk(mock);
    mock.Start();
    Client client = MakeClient(TestCa().CaFile(), RedirectPolicy::Follow, true);
    auto outcome = Get(client, "HTTPS://127.0.0.1:" + std::to_string(mock.Port()) + "/ok");
    EXPECT_TRUE(outcome.bOk) << outcome.error;
}

// Two HTTPS origins: A redirects to B. B must never see a credential.
class Redirects : public ::testing::Test {
protected:
    Redirects() : m_a(TestCa().Good()), m_b(TestCa().Good()) {}
    void SetUp() override
    {
        ServeOk(m_b);
        ServeOk(m_a);
        m_b.Start();
        m_a.Server().Get("/away", [this](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", m_b.Url("/ok"));
        });
        m_a.Server().Get("/home", [](const httplib::Request&, httplib::Response& r) {
            r.status = 301;
            r.set_header("Location", "/ok");
        });
        m_a.Server().Get("/plain", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "http://127.0.0.1:1/ok");
        });
        m_a.Server().Get("/loop", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "/loop");
        });
        m_a.Server().Post("/post", [](const httplib::Request&, httplib::Response& r) {
            r.status = 303;
            r.set_header("Location", "/ok");
        });
        m_a.Server().Post("/keep", [](const httplib::Request&, httplib::Response& r) {
            r.status = 307;
            r.set_header("Location", "/form");
        });
        m_a.Server().Post("/form", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(q.has_file("field") ? q.get_file_value("field").content : "none", "text/plain");
        });
        m_a.Start();
    }

    Client CredentialClient(RedirectPolicy policy = RedirectPolicy::Follow)
    {
        ClientBuilder builder = WithUserAgent(ClientBuilder());
        builder.DefaultHeader("x-api-key", "sk-1").DefaultHeader("x-goog-api-key", "gk-1");
        builder.DefaultHeader("anthropic-version", "2023-06-01").Redirects(policy).HttpsOnly(true);
        builder.Settings().trustFile = TestCa().CaFile();
        return std::move(builder.Build().value());
    }

    static Request WithCallerHeaders(std::string url)
    {
        Request request;
        request.url = std::move(url);
        request.headers = {{"Authorization", "Bearer t-1"}, {"Cookie", "s=1"}, {"X-Caller", "c-1"}};
        return request;
    }

    ov::test::CMockServer m_a, m_b;
};

TEST_F(Redirects, AnotherOriginNeverReceivesCredentials)
{
    auto outcome = Call(CredentialClient(), WithCallerHeaders(m_a.Url("/away")));
    ASSERT_TRUE(outcome.bOk) << outcome.error;
    auto seen = m_b.Seen();
    ASSERT_EQ(seen.size(), 1u);
    for (const char* name : {"x-api-key", "x-goog-api-key", "authorization", "cookie", "x-caller", "anthropic-version"})
        EXPECT_FALSE(seen[0].headers.count(name)) << name;
    EXPECT_EQ(seen[0].headers.find("User-Agent")->second, "OrvaneClient/0.0.4");
    // The first origin saw them all.
    auto first = m_a.Seen();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].headers.find("x-api-key")->second, "sk-1");
    EXPECT_EQ(first[0].headers.find("Authorization")->second, "Bearer t-1");
    EXPECT_EQ(first[0].headers.find("Accept-Encoding")->second, "gzip, zstd");
}

TEST_F(Redirects, SameOriginKeepsHeaders)
{
    auto outcome = Call(CredentialClient(), WithCallerHeaders(m_a.Url("/home")));
    ASSERT_TRUE(outcome.bOk) << outcome.error;
    auto seen = m_a.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].path, "/ok");
    EXPECT_EQ(seen[1].headers.find("x-api-key")->second, "sk-1");
    EXPECT_EQ(seen[1].headers.find("X-Caller")->second, "c-1");
}

TEST_F(Redirects, PoliciesAndRefusals)
{
    struct CCase {
        const char* name;
        RedirectPolicy policy;
        std::string path;
        int status;             // 0: the call fails
        std::string errorPart;  // part of the error text
    };
    const CCase cases[] = {
        {"none_returns_the_redirect", RedirectPolicy::None, "/away", 302, ""},
        {"same_origin_stops_at_another", RedirectPolicy::SameOrigin, "/away", 302, ""},
        {"same_origin_follows_its_own", RedirectPolicy::SameOrigin, "/home", 200, ""},
        {"follow_goes_anywhere_https", RedirectPolicy::Follow, "/away", 200, ""},
        {"https_to_http_refused", RedirectPolicy::Follow, "/plain", 0,
         "request failed: error following redirect for url (http://127.0.0.1:1/ok): redirect from https to http refused"},
        {"loop_ends", RedirectPolicy::Follow, "/loop", 0, "too many redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = Get(CredentialClient(c.policy), m_a.Url(c.path));
        if (c.status) {
            EXPECT_TRUE(outcome.bOk) << outcome.error;
            EXPECT_EQ(outcome.nStatus, c.status);
        } else {
            EXPECT_FALSE(outcome.bOk);
            EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
        }
    }
}

TEST_F(Redirects, HttpsToHttpRefusedForClientsThatAllowHttp)
{
    Client client = MakeClient(TestCa().CaFile(), RedirectPolicy::Follow, false);
    auto outcome = Get(client, m_a.Url("/plain"));
    EXPECT_FALSE(outcome.bOk);
    EXPECT_NE(outcome.error.find("redirect from https to http refused"), std::string::npos) << outcome.error;
}

TEST_F(Redirects, MethodAndBodyAcrossHops)
{
    Client client = CredentialClient();
    Request post;
    post.method = "POST";
    post.url = m_a.Url("/post");
    post.body = std::string("{}");
    auto outcome = Call(client, post);
    ASSERT_TRUE(outcome.bOk) << outcome.error;
    EXPECT_EQ(outcome.body, "fine");  // 303 turned the POST into a GET of /ok

    // 307 keeps the method; the form is built again for the second attempt.
    Request form;
    form.method = "POST";
    form.url = m_a.Url("/keep");
    form.body = Form{{{"field", "value-1", "", ""}}};
    outcome = Call(client, form);
    ASSERT_TRUE(outcome.bOk) << outcome.error;
    EXPECT_EQ(outcome.body, "value-1");
}

// ---------------------------------------------------------------------------------------------

class Bodies : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = m_mock.Server();
        s.Get("/size", [](const httplib::Request& q, httplib::Response& r) {
            const size_t n = std::stoul(q.get_param_value("n"));
            std::string body(n, 'x');
            for (size_t i = 0; i < n; i += 7)
                body[i] = char('a' + i % 26);
            r.set_content(body, "application/octet-stream");
        });
        s.Get("/badgzip", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", "gzip");
            r.set_content("this is not gzip", "application/octet-stream");
        });
        s.Get("/latin1", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("caf\xE9", "text/plain; charset=ISO-8859-1");
        });
        // One byte every 1.2 s, five times: always moving, though slower than a byte a second,
        // and longer in all than the idle limit of the test below.
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [](size_t sent, httplib::DataSink& sink) {
                if (sent == 5) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(1200ms);
                sink.write("t", 1);
                return true;
            });
        });
        // Says nothing after its first byte until the test lets it go (a minute at most).
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [this](size_t sent, httplib::DataSink& sink) {
                if (sent == 0) {
                    sink.write("s", 1);
                    return true;
                }
                for (int i = 0; i < 600 && !m_bStallEnds.load(); ++i)
                    std::this_thread::sleep_for(100ms);
                sink.done();
                return true;
            });
        });
        // Counts how many of its requests are answered at the same time.
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            const int now = ++m_nSlowInFlight;
            for (int most = m_nSlowMostInFlight.load(); now > most && !m_nSlowMostInFlight.compare_exchange_weak(most, now);) {
            }
            std::this_thread::sleep_for(1s);
            --m_nSlowInFlight;
            r.set_content("late", "text/plain");
        });
        m_mock.Start();
    }
    void TearDown() override { m_bStallEnds = true; }

    std::atomic<bool> m_bStallEnds{false};
    std::atomic<int> m_nSlowInFlight{0}, m_nSlowMostInFlight{0};
    ov::test::CMockServer m_mock;
};

asio::awaitable<Result<std::string>> ReadCapped(Client client, std::string url, size_t cap)
{
    Request request;
    request.url = std::move(url);
    auto sent = co_await client.Send(std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    co_return co_await sent.value().Bytes(cap);
}

TEST_F(Bodies, WholeBodyStopsAtItsCap)
{
    Client client = MakeClient();
    auto exact = runtime::BlockOn(ReadCapped(client, m_mock.Url("/size?n=100000"), 100000));
    ASSERT_TRUE(exact->has_value());
    EXPECT_EQ(exact->value().size(), 100000u);
    auto over = runtime::BlockOn(ReadCapped(client, m_mock.Url("/size?n=100001"), 100000));
    ASSERT_FALSE(over->has_value());
    EXPECT_EQ(result::RequestError::From(over->error()).to_string(),
              "failed to read the response body: request or response body error for url (" +
                  m_mock.Url("/size?n=100001") + "): response body too large");
    // The client still works after the refused body.
    auto after = runtime::BlockOn(ReadCapped(client, m_mock.Url("/size?n=10"), 100));
    EXPECT_TRUE(after->has_value());
    EXPECT_EQ(MaxBodyBytes, size_t(64) << 20);
}

// The idle limit counts time in which no byte moved, not an average speed: a slow trickle
// that takes longer in all than the limit goes on, a stall fails as timed out. The trickle's
// gaps lie 3.8 s inside the limit and the stall lasts until the client gives up, so that no
// load delays either past its bound.
TEST_F(Bodies, IdleLimitIsTimeWithoutAByte)
{
    ClientBuilder builder = WithUserAgent(ClientBuilder());
    // Uncompressed, so that every byte the mock writes travels at once.
    builder.IdleTimeout(5s).Decompress(false);
    Client client = std::move(builder.Build().value());
    const auto begin = std::chrono::steady_clock::now();
    auto trickle = runtime::BlockOn(ReadCapped(client, m_mock.Url("/trickle"), 100));
    ASSERT_TRUE(trickle->has_value()) << trickle->err_to_string() << " after " << (std::chrono::steady_clock::now() - begin).count() / 1000000 << " ms";
    EXPECT_EQ(trickle->value(), "ttttt");
    const auto start = std::chrono::steady_clock::now();
    auto stall = runtime::BlockOn(ReadCapped(client, m_mock.Url("/stall"), 100));
    m_bStallEnds = true;
    ASSERT_FALSE(stall->has_value());
    EXPECT_NE(stall->err_to_string().find("no byte moved for 5 s"), std::string::npos) << stall->err_to_string();
    EXPECT_TRUE(stall->error().has_kind(KindClientTimeout));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 5s);
}

// A child started while a request is under way inherits none of the client's sockets.
// A child started carelessly (no descriptor closing step) while a request runs holds no
// descriptor of the client: not its connection, nor libcurl's wake-up socket pair (made by
// curl_multi_init without close-on-exec), nor anything else the services opened. Every
// descriptor it holds beyond its standard streams was given to this test program before any
// client existed, or belongs to the mock server. The mock's end of the connection is read
// only once the mock has accepted it (it reads the request after the accept: until then its
// end has no descriptor), and the mock holds its answer until the child has been looked at.
TEST_F(Bodies, ChildInheritsNoClientSocket)
{
    const std::set<std::string> before = ov::test::ChildDescriptors();
    Client client = MakeClient();
    std::thread request([&] { (void)runtime::BlockOn(ReadCapped(client, m_mock.Url("/stall"), 100)); });
    struct CLetGo {
        std::atomic<bool>& ends;
        std::thread& request;
        ~CLetGo()
        {
            ends = true;
            request.join();
        }
    } letGo{m_bStallEnds, request};
    std::set<std::string> connected;
    bool bAccepted = false;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         (connected.empty() || !bAccepted) && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(5ms);
        bAccepted = !m_mock.Seen().empty();
        connected = ov::test::SocketsToPort(m_mock.Port());
    }
    ASSERT_TRUE(bAccepted);
    ASSERT_FALSE(connected.empty());
    const std::set<std::string> mockSide = ov::test::SocketsToPort(m_mock.Port(), true);
    const std::set<std::string> inherited = ov::test::ChildDescriptors();
    for (const std::string& socket : connected)
        EXPECT_FALSE(inherited.contains(socket)) << socket;
    std::string listed;
    for (const std::string& held : inherited)
        listed += " " + held;
    for (const std::string& held : inherited)
        EXPECT_TRUE(before.contains(held) || mockSide.contains(held)) << held << " among the inherited:" << listed;
}

TEST_F(Bodies, HostNamesAreResolved)
{
    // "localhost" goes through the resolver, whose sockets come and go beside the request's.
    Client client = MakeClient();
    for (int i = 0; i < 3; ++i) {
        auto outcome = Get(client, "http://localhost:" + std::to_string(m_mock.Port()) + "/size?n=10");
        ASSERT_TRUE(outcome.bOk) << outcome.error;
        EXPECT_EQ(outcome.body.size(), 10u);
    }
}

TEST_F(Bodies, PoolKeepsConnectionsOnlyWhenAsked)
{
    for (bool bPool : {true, false}) {
        SCOPED_TRACE(bPool);
        ov::test::CMockServer mock;
        mock.Server().Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("fine", "text/plain"); });
        mock.Start();
        ClientBuilder builder = WithUserAgent(ClientBuilder());
        builder.Proxy({ProxyMode::None, {}, {}, {}}).Pool(bPool);
        Client client = std::move(builder.Build().value());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Get(client, mock.Url("/ok")).bOk);
        auto seen = mock.Seen();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].remotePort == seen[1].remotePort && seen[1].remotePort == seen[2].remotePort, bPool);
        EXPECT_EQ(seen[0].remotePort != seen[1].remotePort && seen[1].remotePort != seen[2].remotePort, !bPool);
    }
}

TEST_F(Bodies, DecodingAndCharsets)
{
    Client client = MakeClient();
    auto bad = Get(client, m_mock.Url("/badgzip"));
    EXPECT_FALSE(bad.bOk);
    EXPECT_EQ(bad.error.substr(0, 30), "failed to decode the response:") << bad.error;

    auto text = [](Client client, std::string url) -> asio::awaitable<Result<std::string>> {
        Request request;
        request.url = std::move(url);
        auto sent = co_await client.Send(std::move(request));
        if (!sent.has_value())
            co_return sent.error();
        co_return co_await sent.value().Text();
    };
    auto latin1 = runtime::BlockOn(text(client, m_mock.Url("/latin1")));
    ASSERT_TRUE(latin1->has_value());
    EXPECT_EQ(latin1->value(), "caf\xC3\xA9");
}

// Reads a large body in chunks while the mock sends faster than the reader takes it.
asio::awaitable<Result<std::pair<std::string, size_t>>> ReadChunks(Client client, std::string url)
{
    Request request;
    request.url = std::move(url);
    auto sent = co_await client.Send(std::move(request));
    if (!sent.has_value())
        co_return sent.error();
    std::string all;
    size_t largest = 0;
    asio::steady_timer timer(runtime::Runtime());
    for (;;) {
        auto chunk = co_await sent.value().Chunk();
        if (!chunk.has_value())
            co_return chunk.error();
        if (!chunk.value())
            break;
        largest = std::max(largest, chunk.value()->size());
        all += *chunk.value();
        timer.expires_after(2ms);
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return std::make_pair(std::move(all), largest);
}

TEST_F(Bodies, ChunksArriveWholeAndBounded)
{
    Client client = MakeClient();
    const size_t n = 12u << 20;
    auto expected = Get(client, m_mock.Url("/size?n=" + std::to_string(n)));
    ASSERT_TRUE(expected.bOk);
    auto read = runtime::BlockOn(ReadChunks(client, m_mock.Url("/size?n=" + std::to_string(n))));
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(read->value().first, expected.body);
    // Back-pressure: unread data stops growing at the high-water mark (1 MiB) plus one
    // receive buffer (128 KiB).
    EXPECT_LE(read->value().second, (size_t(1) << 20) + (size_t(128) << 10));
}

TEST_F(Bodies, RequestTimeOut)
{
    Request request;
    request.url = m_mock.Url("/slow");
    request.timeout = 100ms;
    auto outcome = Call(MakeClient(), request);
    EXPECT_FALSE(outcome.bOk);
    const std::string start = "request timed out: error sending request for url (" + m_mock.Url("/slow") + "): ";
    EXPECT_EQ(outcome.error.substr(0, start.size()), start) << outcome.error;
}

// Answers no well-behaved server gives: each fails with the kind the retry layer and the
// texts depend on, or passes where the format allows it.
TEST(BrokenAnswers, FailWithTheirKind)
{
    struct CCase {
        const char* name;
        std::string answer;
        bool bChunks;            // read in chunks rather than whole
        const char* start;       // start of the error text; nullptr: the call passes
        const char* body;        // the body when it passes
        bool bLost = true;       // the cause says the connection was lost
    };
    const CCase cases[] = {
        {"cut_body_whole", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", false,
         "failed to read the response body: request or response body error for url (", nullptr},
        {"cut_body_chunks", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", true,
         "failed to read the response body: request or response body error for url (", nullptr},
        {"closed_without_answer", "", false, "request failed: error sending request for url (", nullptr},
        {"cut_head", "HTTP/1.1 200 OK\r\nContent-Len", false, "request failed: error sending request for url (", nullptr},
        {"body_until_close", "HTTP/1.0 200 OK\r\n\r\nall of it", true, nullptr, "all of it"},
        {"cut_chunked_encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true,
         "failed to read the response body: ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ov::test::CRawResponder server(c.answer);
        Client client = MakeClient();
        auto read = [](Client client, std::string url, bool bChunks) -> asio::awaitable<Result<std::string>> {
            Request request;
            request.url = std::move(url);
            auto sent = co_await client.Send(std::move(request));
            if (!sent.has_value())
                co_return result::RequestError::From(sent.error());
            if (!bChunks) {
                auto body = co_await sent.value().Bytes();
                if (!body.has_value())
                    co_return result::RequestError::From(body.error());
                co_return std::move(body.value());
            }
            std::string all;
            for (;;) {
                auto chunk = co_await sent.value().Chunk();
                if (!chunk.has_value())
                    co_return result::RequestError::From(chunk.error());
                if (!chunk.value())
                    co_return all;
                all += *chunk.value();
            }
        };
        auto outcome = runtime::BlockOn(read(client, server.Url("/x"), c.bChunks));
        if (!c.start) {
            ASSERT_TRUE(outcome->has_value()) << outcome->err_to_string();
            EXPECT_EQ(outcome->value(), c.body);
            continue;
        }
        ASSERT_FALSE(outcome->has_value());
        const std::string text = outcome->err_to_string();
        EXPECT_EQ(text.substr(0, std::strlen(c.start)), c.start) << text;
        EXPECT_NE(text.find(server.Url("/x")), std::string::npos) << text;
        EXPECT_EQ(outcome->error().has_kind(KindCauseConnectionLost), c.bLost) << outcome->error().debug_string();
    }
}

size_t ThreadsOfProcess()
{
    size_t n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Behaviour, not speed: 200 callers waiting on a slow server wait together, parked.
TEST_F(Bodies, TwoHundredCallersWaitTogether)
{
    Client client = MakeClient();
    Get(client, m_mock.Url("/size?n=1"));  // the runtime and its workers exist from here
    const size_t threadsBefore = ThreadsOfProcess();
    const size_t workers = runtime::WorkerCount();
    constexpr int Callers = 200;
    std::vector<std::thread> callers;
    std::vector<double> cpu(Callers);
    std::atomic<int> passed{0};
    std::mutex failuresLock;
    std::map<std::string, int> failures;  // error text: how many callers saw it
    for (int i = 0; i < Callers; ++i) {
        callers.emplace_back([&, i] {
            const double before = ThreadCpuSeconds();
            auto outcome = Get(client, m_mock.Url("/slow"));
            cpu[i] = ThreadCpuSeconds() - before;
            const bool bPassed = outcome.bOk && outcome.body == "late";
            passed += bPassed;
            if (!bPassed) {
                std::lock_guard lock(failuresLock);
                ++failures[outcome.bOk ? "body " + outcome.body : outcome.error];
            }
        });
    }
    for (auto& t : callers)
        t.join();
    std::string told;
    for (const auto& [error, count] : failures)
        told += "\n" + std::to_string(count) + " x " + error;
    EXPECT_EQ(passed.load(), Callers) << told;
    // Callers one after another would have one request at the server at a time; the server
    // answers several at once (its pool has at least eight threads), whatever the load.
    EXPECT_GE(m_nSlowMostInFlight.load(), 4);
    EXPECT_EQ(runtime::WorkerCount(), workers);
    EXPECT_EQ(ThreadsOfProcess(), threadsBefore);
    double total = 0;
    for (double c : cpu)
        total += c;
    EXPECT_LT(total, 1.5) << "callers spin instead of parking";
}

} // namespace
} // namespace api::http

// The OpenAI-compatible client against loopback mocks: the executor's headers, addresses,
// retries and error texts, the operations on models, images, chat and Responses, streamed
// completions, and the paged listings of files and vector stores.

#include "services/ai/openai_client.h"
#include "tests/services/ai/ai_test_util.h"

#include <gtest/gtest.h>

#include <atomic>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace api::providers::openai {
namespace {

using namespace std::chrono_literals;
using testing::Json;
using testing::Targets;
using testing::TestCa;

// Fast waits: one second of "retry-after" lasts 1 ms; every nominal wait is recorded.
struct CWaits {
    std::mutex mutex;
    // Holds one entry per retry wait, in nominal time and in the order the waits were made. The
    // tests read it without the lock, which is sound only once the client call has returned.
    std::vector<std::chrono::milliseconds> waits;
};

// Builds the options most clients here start from: the test CA as trust file and millisecond
// waits. With a null recorder the hook stays unset. Otherwise the hook keeps the bare pointer, so
// the CWaits must outlive every client made from these options.
OpenAIClientOptions Options(CWaits* waits = nullptr)
{
    OpenAIClientOptions options;
    options.trustFile = TestCa().CaFile();
    // From 1 ms the doubling backoff gives waits of 1, 2 and 4 ms, so even a case that uses up its
    // retries ends quickly.
    options.backoffFirst = 1ms;
    options.retryAfterUnit = 1ms;
    if (waits) {
        options.onRetryWait = [waits](std::chrono::milliseconds wait) {
            // The lock keeps the vector whole should the hook run on a thread other than the
            // test's.
            std::lock_guard lock(waits->mutex);
            waits->waits.push_back(wait);
        };
    }
    return options;
}

TEST(OpenAIExecutor, RetryAfterAndBackoffRules)
{
    // Only an unsigned decimal with an optional plus sign counts. A fraction, a leading blank, a
    // minus, an HTTP date or a lone plus gives nothing, and so does the twenty-digit value, which
    // is larger than 64 bits can hold. "0" is a real answer and must stay distinct from an absent
    // header.
    const std::pair<std::optional<std::string_view>, std::optional<uint64_t>> cases[] = {
        {"2", 2}, {"+3", 3}, {"0", 0}, {"3600", 3600}, {std::nullopt, std::nullopt}, {"", std::nullopt},
        {"1.5", std::nullopt}, {" 2", std::nullopt}, {"-1", std::nullopt}, {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"+", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& [header, seconds] : cases)
        EXPECT_EQ(RetryAfterSeconds(header), seconds) << (header ? *header : "(none)");
    // The wait is the first delay doubled once per attempt and held at the cap: 100 ms times 2^6
    // is 6400 ms, while 2^7 would give 12800 ms and is cut to 8000.
    EXPECT_EQ(Backoff(100ms, 8000ms, 0), 100ms);
    EXPECT_EQ(Backoff(100ms, 8000ms, 2), 400ms);
    EXPECT_EQ(Backoff(100ms, 8000ms, 6), 6400ms);
    EXPECT_EQ(Backoff(100ms, 8000ms, 7), 8000ms);
    // At attempt 60 the plain product, 100 times 2^60, no longer fits a signed 64-bit count, so
    // the cap has to hold without that product wrapping round first.
    EXPECT_EQ(Backoff(100ms, 8000ms, 60), 8000ms);
}

TEST(OpenAIExecutor, IdentifiersBecomeOneSegment)
{
    // An id must stay one path segment whatever it holds. Slash, question mark, hash and percent
    // are escaped, since they would split the path, open a query or fragment, or read as an
    // escape. A segment made only of dots is escaped too, while the dot inside "file-abc_1.txt~"
    // stays. Text beyond ASCII is escaped byte by byte, so the single letter é becomes two
    // escapes, and an empty id stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"file-abc_1.txt~", "file-abc_1.txt~"}, {"a/b", "a%2Fb"}, {"..", "%2E%2E"}, {".", "%2E"},
        {"x?y#z", "x%3Fy%23z"}, {"100%", "100%25"}, {"é", "%C3%A9"}, {"", ""}};
    for (const auto& [id, segment] : cases)
        EXPECT_EQ(PathSegment(id), segment) << id;
}

TEST(OpenAIExecutor, ServiceErrorTexts)
{
    // The text is built from the status line, then the type if there is one, the message, and the
    // param or code in brackets when it is not null. The two plain bodies differ by status: the
    // 503 one is quoted as it came, newline included, while the 404 one is reported as a decoding
    // error.
    const std::tuple<uint16_t, const char*, const char*> cases[] = {
        {401, R"({"error":{"message":"bad key","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})",
         "401 Unauthorized invalid_request_error: bad key (code: invalid_api_key)"},
        {400, R"({"error":{"message":"m","type":"t","param":"model","code":null}})", "400 Bad Request t: m (param: model)"},
        {404, R"({"error":{"message":"gone"}})", "404 Not Found gone"},
        {503, "busy\nnow", "503 Service Unavailable busy\nnow"},
        {404, "not json", "failed to deserialize api response: error:"},
    };
    for (const auto& [status, body, text] : cases) {
        SCOPED_TRACE(body);
        const std::string got = ServiceError(status, body).to_string();
        // Only the start is compared, because a decoding error goes on with further detail after
        // "error:". The check after the loop finds the quoted body in that remainder.
        EXPECT_EQ(got.substr(0, std::string_view(text).size()), text);
    }
    EXPECT_NE(ServiceError(404, "not json").to_string().find(" content:not json"), std::string::npos);
}

// Gives each test its own TLS mock with a certificate from the test CA. A test registers its
// routes on the mock, starts it and then makes a client with Client(), which points at the mock's
// own address and trusts the same CA.
class OpenAIMock : public ::testing::Test {
protected:
    OpenAIMock() : m_mock(TestCa().Good()) {}
    void SetUp() override
    {
        // Inherited proxy settings could lead the loopback requests elsewhere, and inherited
        // organization or project ids would add headers that EmptyKeyAndTrailingSlash expects to
        // be absent. The two ids are cleared again in TearDown, so what one test sets does not
        // reach the next.
        testing::ClearProxyEnvironment();
        ::unsetenv("OPENAI_ORG_ID");
        ::unsetenv("OPENAI_PROJECT_ID");
    }
    void TearDown() override
    {
        ::unsetenv("OPENAI_ORG_ID");
        ::unsetenv("OPENAI_PROJECT_ID");
    }

    OpenAIClient Client(const std::string& key = "sk-test", const std::string& basePath = "/v1", CWaits* waits = nullptr)
    {
        auto client = OpenAIClient::New(key, m_mock.Url(basePath), "", Options(waits));
        EXPECT_TRUE(client.has_value()) << client.err_to_string();
        return std::move(client.value());
    }

    // Answers in turn with the given (status, retry-after, body); the last one repeats.
    void Sequence(const std::string& path, std::vector<std::tuple<int, std::string, std::string>> answers)
    {
        m_mock.Server().Get(path, [this, answers](const httplib::Request&, httplib::Response& r) {
            std::lock_guard lock(m_mutex);
            const auto& [status, retryAfter, body] = answers[std::min(m_nCalls++, answers.size() - 1)];
            r.status = status;
            if (!retryAfter.empty())
                r.set_header("retry-after", retryAfter);
            r.set_content(body, "application/json");
        });
        m_mock.Start();
    }

    ov::test::CMockServer m_mock;
    std::mutex m_mutex;
    size_t m_nCalls = 0;
};

// A server that echoes the key in its answer: no error text built from the answer shows it.
TEST_F(OpenAIMock, KeyEchoedByTheServerIsRedacted)
{
    const std::string key = "sk-echoed-secret-0123456789";
    struct CCase {
        const char* name;
        int status;
        std::string body;
    };
    // Each case brings the key into the error text by another road: inside the fields of an error
    // object, in a server error quoted raw, in a body that is not JSON, and in a 200 answer whose
    // "data" is a string where a list belongs.
    const CCase cases[] = {
        {"error_object", 401,
         R"({"error":{"message":"Incorrect API key provided: )" + key + R"(","param":")" + key + R"("}})"},
        {"server_error_text", 500, "upstream refused key " + key},
        {"not_json", 403, "<html>key " + key + "</html>"},
        {"success_not_the_record", 200, R"({"object":"list","data":")" + key + R"("})"},
    };
    // The handler reads the index on a server thread while the test moves it on, hence the atomic.
    // The cases themselves do not change once the server runs.
    std::atomic<size_t> current{0};
    m_mock.Server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& r) {
        const CCase& c = cases[current.load()];
        r.status = c.status;
        r.set_content(c.body, "application/json");
    });
    m_mock.Start();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        current = i;
        auto models = Client(key).list_models();
        ASSERT_FALSE(models->has_value());
        const std::string text = models->err_to_string();
        EXPECT_EQ(text.find(key), std::string::npos) << text;
        // Looking for the mark as well proves that the echoed text was really quoted and masked. A
        // message that merely left the body out would pass the first check but not this one.
        EXPECT_NE(text.find("<redacted>"), std::string::npos) << text;
    }
}

// The repeated id and the record without "created" are deliberate: a listing must keep duplicates
// and the answer's order, and must read a missing time as 0.
constexpr const char* ModelsBody = R"({"object":"list","data":[{"id":"b","created":5},{"id":"a"},{"id":"b","created":1}]})";

TEST_F(OpenAIMock, ModelsInAnswerOrderWithHeaders)
{
    ::setenv("OPENAI_ORG_ID", "org-1", 1);
    ::setenv("OPENAI_PROJECT_ID", "proj-1", 1);
    m_mock.Server().Get("/v1/models", Json(ModelsBody));
    m_mock.Start();
    // The client is made after the two variables are set, because it takes the organization and
    // project from the environment when it is built.
    auto models = Client().list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    EXPECT_EQ(models->value(), (std::vector<Model>{{"b", 5}, {"a", 0}, {"b", 1}}));
    const auto seen = m_mock.Seen();
    ASSERT_EQ(seen.size(), 1u);
    const auto header = [&](const char* name) {
        auto it = seen[0].headers.find(name);
        return it == seen[0].headers.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(header("OpenAI-Organization"), "org-1");
    EXPECT_EQ(header("OpenAI-Project"), "proj-1");
    EXPECT_EQ(header("User-Agent"), "OrvaneClient/0.0.4");
}

TEST_F(OpenAIMock, EmptyKeyAndTrailingSlash)
{
    // The base path "/" is joined to "/models" as it stands, with no slash trimmed, so the route
    // needs both slashes to match.
    m_mock.Server().Get("//models", Json(ModelsBody));
    m_mock.Start();
    auto models = Client("", "/").list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    const auto seen = m_mock.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "//models");
    // The mock trims the blank that ends the value.
    EXPECT_EQ(seen[0].headers.find("Authorization")->second, "Bearer");
    EXPECT_EQ(seen[0].headers.count("OpenAI-Organization"), 0u);
    EXPECT_EQ(seen[0].headers.count("OpenAI-Project"), 0u);
}

TEST_F(OpenAIMock, ModelWithoutIdIsADecodingError)
{
    // A missing "created" falls back to 0, but "id" is required. One record without it fails the
    // whole listing, and the error gives the place as data[0] before it quotes the body.
    m_mock.Server().Get("/v1/models", Json(R"({"data":[{"created":1}]})"));
    m_mock.Start();
    auto models = Client().list_models();
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(models->err_to_string(),
              R"(failed to deserialize api response: error:missing field `id` at data[0] content:{"data":[{"created":1}]})");
}

TEST_F(OpenAIMock, RetryTable)
{
    struct CCase {
        const char* name;
        std::vector<std::tuple<int, std::string, std::string>> answers;
        // Counts the first attempt as well as the retries, so it is one more than the number of
        // waits.
        size_t calls;
        // Nominal waits in order. A "retry-after" value replaces the backoff and is scaled by the
        // 1 ms unit, so "2" shows as 2 ms and "60" as 60 ms.
        std::vector<std::chrono::milliseconds> waits;
        const char* error;  // null: success
    };
    const std::string quota = R"({"error":{"message":"no quota","type":"insufficient_quota","code":"x"}})";
    const std::string codeOnly = R"({"error":{"message":"slow","type":"rate_limit","code":"insufficient_quota"}})";
    // 503 and 429 are retried, 404 is not, and three retries are the limit: four 503 answers end
    // in the error. A 429 whose error type is insufficient_quota fails at once, whereas the same
    // word in "code" alone does not stop the retry. A "retry-after" of 60 is waited out, but 3600
    // ends the call at once with the service's error instead of a wait.
    const CCase cases[] = {
        {"retry_after_2", {{503, "2", "busy"}, {200, "", ModelsBody}}, 2, {2ms}, nullptr},
        {"four_503", {{503, "", "busy"}}, 4, {1ms, 2ms, 4ms}, "503 Service Unavailable busy"},
        {"quota", {{429, "", quota}}, 1, {}, "429 Too Many Requests insufficient_quota: no quota (code: x)"},
        {"code_only", {{429, "", codeOnly}, {200, "", ModelsBody}}, 2, {1ms}, nullptr},
        {"not_found", {{404, "", R"({"error":{"message":"nope"}})"}}, 1, {}, "404 Not Found nope"},
        {"retry_after_3600", {{503, "3600", "later"}}, 1, {}, "503 Service Unavailable later"},
        {"retry_after_60", {{429, "60", "{}"}, {200, "", ModelsBody}}, 2, {60ms}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new mock, counter and wait log, so its expected numbers start from zero
        // and do not depend on the cases before it.
        ov::test::CMockServer mock(TestCa().Good());
        size_t calls = 0;
        std::mutex mutex;
        mock.Server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& r) {
            std::lock_guard lock(mutex);
            // The index stops at the last answer, so a list with one entry serves every attempt:
            // in "four_503" calls 0 to 3 all get the same 503.
            const auto& [status, retryAfter, body] = c.answers[std::min(calls++, c.answers.size() - 1)];
            r.status = status;
            if (!retryAfter.empty())
                r.set_header("retry-after", retryAfter);
            r.set_content(body, "application/json");
        });
        mock.Start();
        CWaits waits;
        auto client = OpenAIClient::New("k", mock.Url("/v1"), "", Options(&waits));
        auto models = client.value().list_models();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(waits.waits, c.waits);
        if (c.error) {
            ASSERT_FALSE(models->has_value());
            EXPECT_EQ(models->err_to_string(), c.error);
        } else {
            EXPECT_TRUE(models->has_value()) << models->err_to_string();
        }
    }
}

// Finds a loopback port on which nothing listens: it binds a socket, asks which port the system
// gave it, and closes it again. A later connection to that port is refused as long as no other
// process takes it in between.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0 from the zero initialisation, which asks the system to choose an unused
    // one.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(OpenAIUnreachable, RetriedAfterBackoffThenHttpError)
{
    testing::ClearProxyEnvironment();
    CWaits waits;
    OpenAIClientOptions options = Options(&waits);
    // Puts back the default first delay, which Options had cut to 1 ms, so that the recorded 100,
    // 200 and 400 ms check the client's real starting value and its doubling.
    options.backoffFirst = OpenAIClientOptions().backoffFirst;
    auto client = OpenAIClient::New("k", "http://127.0.0.1:" + std::to_string(FreePort()), "", options);
    auto models = client.value().list_models();
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(models->err_to_string().rfind("http error: ", 0), 0u) << models->err_to_string();
    EXPECT_EQ(waits.waits, (std::vector<std::chrono::milliseconds>{100ms, 200ms, 400ms}));
}

TEST(OpenAIUnreachable, SilentServerTimesOutOnceIdle)
{
    testing::ClearProxyEnvironment();
    ov::test::CRawListener silent;  // accepts, reads, never answers
    OpenAIClientOptions options = Options();
    // The default limit is replaced by one second, because the test has to sit through the whole
    // silence before the call gives up.
    options.idleLimit = std::chrono::seconds(1);
    auto client = OpenAIClient::New("k", "http://127.0.0.1:" + std::to_string(silent.Port()), "", options);
    auto models = client.value().list_models();
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(models->err_to_string().rfind("http error: request timed out: ", 0), 0u) << models->err_to_string();
    // A timeout is final: one connection is all the listener sees. A refused connection, as in the
    // test above, is tried four times.
    EXPECT_EQ(silent.Connections(), 1u);
}

TEST(OpenAIProxy, BareHostAndPortIsAnHttpProxyAndABadOneFailsConstruction)
{
    testing::ClearProxyEnvironment();
    ov::test::CRawListener proxy;  // takes the request, never answers
    OpenAIClientOptions options = Options();
    options.idleLimit = std::chrono::seconds(1);
    // The host name lies under the reserved .invalid domain and cannot resolve, so bytes reaching
    // the listener show that the request went through the proxy and that a proxy without a scheme
    // is taken as HTTP. The key is empty because a key together with plain HTTP to a remote host
    // is refused before anything is sent, as KeysAndSchemes shows.
    auto client = OpenAIClient::New("", "http://models.example.invalid", "127.0.0.1:" + std::to_string(proxy.Port()), options);
    ASSERT_TRUE(client.has_value()) << client.err_to_string();
    auto models = client.value().list_models();
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(proxy.Connections(), 1u);
    EXPECT_GT(proxy.Bytes(), 0u);

    // Port 99999 is above the 65535 limit. A bad proxy already fails New, unlike a refused key or
    // base address, which is reported only by the first call. The bridge function new_openai has
    // to pass the same failure on.
    auto bad = OpenAIClient::New("k", "https://x.test", "http://127.0.0.1:99999", Options());
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.err_to_string(), "builder error: invalid port number");
    auto bridged = new_openai("k", "https://x.test", "http://127.0.0.1:99999");
    EXPECT_FALSE(bridged->has_value());
}

TEST(OpenAISafety, KeysAndSchemes)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer plain;
    plain.Server().Get("/models", Json(ModelsBody));
    plain.Start();
    struct CCase {
        const char* name;
        std::string key;
        std::string base;
        const char* error;  // null: success
    };
    // A key may travel over plain HTTP only when the host itself is loopback and the scheme is
    // written out. Hosts that merely begin like a loopback address are refused, as is localhost
    // with a closing dot, while letter case does not matter. In "userinfo_trick" everything before
    // the @ is user information, so the real host is the remote one. The last two cases carry a
    // control character in the key and fail even against the loopback server.
    const CCase cases[] = {
        {"loopback_http", "k", plain.Url(""), nullptr},
        {"localhost_http", "k", "http://localhost:" + std::to_string(plain.Port()), nullptr},
        {"remote_http_with_key", "sk-secret-1", "http://example.invalid/v1", ClearKeyText.data()},
        {"remote_http_upper_scheme", "sk-secret-1", "HTTP://example.invalid/v1", ClearKeyText.data()},
        {"no_scheme", "sk-secret-1", "example.invalid/v1", ClearKeyText.data()},
        {"no_scheme_loopback", "sk-secret-1", "127.0.0.1:" + std::to_string(plain.Port()), ClearKeyText.data()},
        {"userinfo_trick", "sk-secret-1", "http://127.0.0.1:1@example.invalid/v1", ClearKeyText.data()},
        {"loopback_prefixed_domain", "sk-secret-1", "http://127.attacker.example/v1", ClearKeyText.data()},
        {"loopback_address_as_label", "sk-secret-1", "http://127.0.0.1.nip.example/v1", ClearKeyText.data()},
        {"localhost_with_root_dot", "sk-secret-1", "http://localhost./v1", ClearKeyText.data()},
        {"upper_case_localhost", "k", "http://LOCALHOST:" + std::to_string(plain.Port()), nullptr},
        {"control_char_key", "sk-secret\n", plain.Url(""), ControlCharText.data()},
        {"del_in_key", std::string("k\x7f"), plain.Url(""), ControlCharText.data()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = OpenAIClient::New(c.key, c.base, "", Options());
        // Construction succeeds even for the refused combinations; the refusal comes from the
        // operation. Callers therefore have to check the result of the call and not just that of
        // New.
        ASSERT_TRUE(client.has_value());
        auto models = client.value().list_models();
        if (c.error) {
            ASSERT_FALSE(models->has_value());
            EXPECT_EQ(models->err_to_string(), c.error);
            EXPECT_EQ(models->err_to_string().find(c.key), std::string::npos);
        } else {
            EXPECT_TRUE(models->has_value()) << models->err_to_string();
        }
    }
    ::setenv("OPENAI_PROJECT_ID", "p\r\nx: y", 1);
    // The project id is unset again before the request is made, so the bad value can only have
    // been picked up inside New. Like a bad key, it is held back there and reported by the call.
    auto client = OpenAIClient::New("k", plain.Url(""), "", Options());
    ::unsetenv("OPENAI_PROJECT_ID");
    auto models = client.value().list_models();
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(models->err_to_string(), ControlCharText);
}

TEST(OpenAISafety, HttpsBaseInAnyCaseRefusesAPlainRedirect)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer plain;
    plain.Server().Get("/models", Json(ModelsBody));
    plain.Start();
    ov::test::CMockServer tls(TestCa().Good());
    tls.Server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& r) {
        // Sends the client from TLS to the plain server, which would answer with a good model list
        // if the redirect were followed.
        r.set_redirect(plain.Url("/models"));
    });
    tls.Start();
    for (const char* scheme : {"https", "HTTPS", "HtTpS"}) {
        SCOPED_TRACE(scheme);
        // Dropping five characters removes "https" and leaves the rest of the address, so each
        // spelling of the scheme leads to the same server.
        const std::string base = std::string(scheme) + tls.Url("/v1").substr(5);
        auto client = OpenAIClient::New("k", base, "", Options());
        EXPECT_TRUE(client.value().HttpsOnly());
        auto models = client.value().list_models();
        ASSERT_FALSE(models->has_value());
        EXPECT_EQ(models->err_to_string().rfind("http error: ", 0), 0u) << models->err_to_string();
    }
    // The error alone could also come from a failure after the redirect was followed. The empty
    // request log proves that the plain server was never contacted.
    EXPECT_TRUE(plain.Seen().empty());
    EXPECT_FALSE(OpenAIClient::New("k", "http://127.0.0.1:1", "", Options()).value().HttpsOnly());
}

TEST(OpenAISafety, KeyNeverFollowsARedirectToAnotherOrigin)
{
    testing::ClearProxyEnvironment();
    // Both servers use TLS and the same CA, so the redirect is allowed and the listing succeeds.
    // They are separate servers on loopback, and a different port is enough to make another
    // origin, for which the Authorization header must be dropped.
    ov::test::CMockServer other(TestCa().Good());
    other.Server().Get("/models", Json(ModelsBody));
    other.Start();
    ov::test::CMockServer first(TestCa().Good());
    first.Server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(other.Url("/models")); });
    first.Start();
    auto client = OpenAIClient::New("sk-secret-2", first.Url("/v1"), "", Options());
    auto models = client.value().list_models();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    const auto seenFirst = first.Seen();
    const auto seenOther = other.Seen();
    ASSERT_EQ(seenFirst.size(), 1u);
    ASSERT_EQ(seenOther.size(), 1u);
    EXPECT_EQ(seenFirst[0].headers.count("Authorization"), 1u);
    EXPECT_EQ(seenOther[0].headers.count("Authorization"), 0u);
}

TEST_F(OpenAIMock, ImagesBodyAndAnswers)
{
    struct CCase {
        ImageQuality quality;
        ImageSize size;
        const char* answer;
        const char* body;
        const char* result;  // "!" prefix: the error text
    };
    // Of two images only the first is returned, and an image given as a URL is an error because
    // the result is the base64 text. The casts cover bare numbers: quality 9 is written as "hd",
    // sizes 4 and 7 both as "1024x1792". Bodies are compared as whole strings, so the order of the
    // keys counts too.
    const CCase cases[] = {
        {ImageQuality::High, ImageSize::S512x512, R"({"data":[{"b64_json":"QUJD"},{"b64_json":"x"}]})",
         R"({"prompt":"cat","model":"","n":1,"quality":"high","output_format":"png","size":"512x512"})", "QUJD"},
        {ImageQuality(9), ImageSize(4), R"({"data":[{"url":"https://x/y.png"}]})",
         R"({"prompt":"cat","model":"","n":1,"quality":"hd","output_format":"png","size":"1024x1792"})", "!got Url type"},
        {ImageQuality::Auto, ImageSize(7), R"({"data":[]})",
         R"({"prompt":"cat","model":"","n":1,"quality":"auto","output_format":"png","size":"1024x1792"})",
         "!response data is empty"},
    };
    std::string answer;
    std::vector<std::string> bodies;
    m_mock.Server().Post("/v1/images/generations", [&](const httplib::Request& q, httplib::Response& r) {
        bodies.push_back(q.body);
        r.set_content(answer, "application/json");
    });
    m_mock.Start();
    auto client = Client();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.body);
        answer = c.answer;
        auto image = client.create_image({"cat", "", c.quality, c.size});
        const auto seen = m_mock.Seen();
        // One more request per case shows that an answer the client cannot use is reported
        // straight away and not asked for again.
        ASSERT_EQ(seen.size(), i + 1);
        EXPECT_EQ(bodies.back(), c.body);
        EXPECT_EQ(seen.back().headers.find("Content-Type")->second, "application/json");
        if (c.result[0] == '!') {
            ASSERT_FALSE(image->has_value());
            // Adding 1 steps over the "!" mark, leaving the expected error text.
            EXPECT_EQ(image->err_to_string(), c.result + 1);
        } else {
            ASSERT_TRUE(image->has_value()) << image->err_to_string();
            EXPECT_EQ(image->value(), c.result);
        }
    }
}

// Records the body of every request it answers.
httplib::Server::Handler Recording(std::vector<std::string>& bodies, std::string answer)
{
    // The list is held by reference and must outlive the last request the handler serves. The
    // answer is copied, since the parameter is gone once this function returns.
    return [&bodies, answer](const httplib::Request& q, httplib::Response& r) {
        bodies.push_back(q.body);
        r.set_content(answer, "application/json");
    };
}

TEST_F(OpenAIMock, CompletionAndResponses)
{
    std::vector<std::string> bodies;
    m_mock.Server().Post("/v1/chat/completions", Recording(bodies, R"({"choices":[{"index":0,"message":{"role":"assistant",
        "content":"hi"},"finish_reason":"stop"}]})"));
    m_mock.Server().Post("/v1/responses",
                         Recording(bodies, R"({"output":[{"type":"message","content":[{"type":"output_text","text":"yo"}]}]})"));
    m_mock.Start();
    auto client = Client();
    ChatCompletionRequest chat;
    chat.model = "gpt-4o";
    auto answer = client.completion(chat);
    ASSERT_TRUE(answer->has_value()) << answer->err_to_string();
    EXPECT_EQ(answer->value().choices.at(0).message.content, "hi");
    // The mock's answer has no "usage", which must give an empty record and not a decoding error.
    EXPECT_EQ(answer->value().usage, CompletionUsage{});

    // For some model names create_response leaves out max_output_tokens and the verbosity setting,
    // although the request sets the first. "my-gpt-3.5" shows that the name need not start with
    // "gpt" to be treated so; "gpt-5" keeps both.
    for (const auto& [model, bTrimmed] : {std::pair{"gpt-4o-mini", true}, {"my-gpt-3.5", true}, {"gpt-5", false}}) {
        SCOPED_TRACE(model);
        CreateResponseRequest request;
        request.model = model;
        request.input.text = "q";
        request.max_output_tokens = 50;
        auto response = client.create_response(request);
        ASSERT_TRUE(response->has_value()) << response->err_to_string();
        EXPECT_EQ(response->value().output.at(0).message.output_text.text, "yo");
        auto body = ai::ParseJson(bodies.back());
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(body.value().contains("max_output_tokens"), !bTrimmed);
        EXPECT_EQ(body.value()["text"].contains("verbosity"), !bTrimmed);
    }
    // The first recorded body is that of the chat call. Unset numbers are written out as zeros and
    // an empty message list is still sent, with the keys in alphabetical order.
    EXPECT_EQ(bodies.front(), R"({"frequency_penalty":0.0,"max_tokens":0,"messages":[],"model":"gpt-4o",)"
                              R"("presence_penalty":0.0,"temperature":0.0,"top_p":0.0})");
}

TEST_F(OpenAIMock, InvalidRequestFailsBeforeSending)
{
    m_mock.Start();
    ChatCompletionRequest chat;
    chat.messages.resize(1);
    chat.messages[0].obj_type = ChatCompletionRequestMessageType(9);
    auto answer = Client().completion(chat);
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->err_to_string(), "invalid request: message kind 9 is out of range");
    // The kind is made valid again so that the second failure can come only from the content,
    // where \xc3 opens a two-byte character but a blank follows it.
    chat.messages[0].obj_type = ChatCompletionRequestMessageType::System;
    chat.messages[0].System.content = "not \xc3 UTF-8";
    auto unwritable = Client().completion(chat);
    ASSERT_FALSE(unwritable->has_value());
    EXPECT_EQ(unwritable->err_to_string().rfind("failed to serialize request: ", 0), 0u) << unwritable->err_to_string();
    // The text that cannot fail is never empty: it says why.
    EXPECT_EQ(chat.json_string().rfind(R"({"error":"failed to serialize request: )", 0), 0u) << chat.json_string();
    EXPECT_TRUE(m_mock.Seen().empty());
}

// ---- Streams

struct CSinkLog {
    // The log owns every item it is given. Each call of the sink adds one entry here and one to
    // the thread list, so the two stay the same length.
    std::vector<std::unique_ptr<ResultCreateChatCompletionResponse>> items;
    std::vector<std::thread::id> threads;
    ChunkSink Sink()
    {
        // The sink refers back to this log, which must therefore outlive the stream call it is
        // passed to.
        return [this](std::unique_ptr<ResultCreateChatCompletionResponse> item) {
            threads.push_back(std::this_thread::get_id());
            items.push_back(std::move(item));
        };
    }
};

// Each chunk is one complete server-sent event: a "data:" line and the blank line that ends it.
// Without that blank line two chunks written together would run into one event. Only the first
// chunk carries a role.
constexpr const char* Chunk1 = R"(data: {"choices":[{"index":0,"delta":{"role":"assistant","content":"He"}}]})"
                               "\n\n";
constexpr const char* Chunk2 = R"(data: {"choices":[{"index":0,"delta":{"content":"llo"}}]})"
                               "\n\n";

TEST_F(OpenAIMock, StreamUnauthorizedNeverCallsTheSink)
{
    m_mock.Server().Post("/v1/chat/completions", Json(R"({"error":{"message":"bad key","type":"auth"}})", 401));
    m_mock.Start();
    CSinkLog log;
    ChatCompletionRequest chat;
    chat.model = "gpt-5";
    // A refusal before the stream begins comes back as the result of the call. The sink hears only
    // of what happens after a stream has started.
    auto result = Client().completion_stream(chat, log.Sink());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), "401 Unauthorized auth: bad key");
    EXPECT_TRUE(log.items.empty());
}

TEST_F(OpenAIMock, StreamCutAfterTwoChunks)
{
    std::string sentBody;
    m_mock.Server().Post("/v1/chat/completions", [&](const httplib::Request& q, httplib::Response& r) {
        sentBody = q.body;
        // The provider is called again and again with the number of bytes sent so far: at offset 0
        // it writes both events, and on the next call it gives up.
        r.set_chunked_content_provider("text/event-stream", [](size_t offset, httplib::DataSink& sink) {
            if (offset > 0)
                return false;  // drops the connection mid-answer
            const std::string both = std::string(Chunk1) + Chunk2;
            sink.write(both.data(), both.size());
            return true;
        });
    });
    m_mock.Start();
    CSinkLog log;
    ChatCompletionRequest chat;
    chat.model = "gpt-5";
    auto result = Client().completion_stream(chat, log.Sink());
    // The answer had begun, so the call itself succeeds although the connection broke. The break
    // arrives as a third item, after the two good ones, and a caller who checks only the result
    // would miss it.
    ASSERT_TRUE(result->has_value()) << result->err_to_string();
    ASSERT_EQ(log.items.size(), 3u);
    ASSERT_TRUE(log.items[0]->has_value());
    EXPECT_EQ(log.items[0]->value().choices.at(0).message.content, "He");
    EXPECT_EQ(log.items[0]->value().choices.at(0).message.role, Role::Assistant);
    ASSERT_TRUE(log.items[1]->has_value());
    EXPECT_EQ(log.items[1]->value().choices.at(0).message.content, "llo");
    ASSERT_FALSE(log.items[2]->has_value());
    EXPECT_EQ(log.items[2]->err_to_string().rfind("stream failed: ", 0), 0u) << log.items[2]->err_to_string();
    // Every item is delivered on the thread that called completion_stream, which is why CSinkLog
    // needs no lock.
    for (const auto& id : log.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    auto body = ai::ParseJson(sentBody);
    ASSERT_TRUE(body.has_value());
    // The test sets nothing about streaming in its request; completion_stream adds the flag to the
    // body itself.
    EXPECT_EQ(body.value()["stream"], true);
}

TEST_F(OpenAIMock, StreamEndsAtDoneAndReportsBadEvents)
{
    // Six pieces give three items: the first chunk, an error for the event that is not JSON, and
    // the second chunk. The comment line yields nothing, a bad event does not end the stream, and
    // the [DONE] mark does, so the chunk after it is not delivered.
    const std::string stream = std::string(Chunk1) + "data: {not json}\n\n: comment\n\n" + Chunk2 +
                               "data: [DONE]\n\n" + Chunk1;
    m_mock.Server().Post("/v1/chat/completions", [stream](const httplib::Request&, httplib::Response& r) {
        r.set_content(stream, "text/event-stream");
    });
    m_mock.Start();
    CSinkLog log;
    ChatCompletionRequest chat;
    chat.model = "gpt-5";
    auto result = Client().completion_stream(chat, log.Sink());
    ASSERT_TRUE(result->has_value()) << result->err_to_string();
    ASSERT_EQ(log.items.size(), 3u);
    EXPECT_TRUE(log.items[0]->has_value());
    ASSERT_FALSE(log.items[1]->has_value());
    EXPECT_EQ(log.items[1]->err_to_string().rfind("stream failed: failed to deserialize api response: ", 0), 0u);
    EXPECT_TRUE(log.items[2]->has_value());
}

TEST_F(OpenAIMock, SlowStreamThatKeepsSendingStaysOpen)
{
    m_mock.Server().Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& r) {
        r.set_chunked_content_provider("text/event-stream", [](size_t offset, httplib::DataSink& sink) {
            // Five pieces 400 ms apart: longer in all than the idle limit, never silent that long.
            if (offset >= 5 * std::strlen(Chunk2)) {
                // Ends the chunked answer properly. Without it the client would see a cut
                // connection and add an error item to the five good ones.
                sink.done();
                return true;
            }
            if (offset > 0)
                std::this_thread::sleep_for(400ms);
            sink.write(Chunk2, std::strlen(Chunk2));
            return true;
        });
    });
    m_mock.Start();
    OpenAIClientOptions options = Options();
    // Four pauses of 400 ms make about 1.6 s in all, more than this one second, while no single
    // gap comes near it. A limit on the total time would break the stream; one on silence must
    // not.
    options.idleLimit = std::chrono::seconds(1);
    auto client = OpenAIClient::New("k", m_mock.Url("/v1"), "", options);
    CSinkLog log;
    ChatCompletionRequest chat;
    chat.model = "gpt-5";
    auto result = client.value().completion_stream(chat, log.Sink());
    ASSERT_TRUE(result->has_value()) << result->err_to_string();
    ASSERT_EQ(log.items.size(), 5u);
    for (const auto& item : log.items)
        EXPECT_TRUE(item->has_value()) << item->err_to_string();
}

// ---- Files and vector stores

std::string FilePage(size_t first, size_t count)
{
    // Ids run on from the first number, so a page of 2 starting at 100 holds file-100 and
    // file-101, and a count of 0 gives an empty list. The page carries no "has_more", so a client
    // can only judge by its length.
    std::string out = R"({"object":"list","data":[)";
    for (size_t i = 0; i < count; ++i)
        out += (i ? "," : "") + std::string(R"({"id":"file-)") + std::to_string(first + i) + R"(","filename":"f.txt","bytes":1})";
    return out + "]}";
}

TEST_F(OpenAIMock, FileListingPagesByHundreds)
{
    struct CCase {
        size_t total;
        std::vector<std::string> targets;
    };
    // A full page of 100 makes the client ask again after its last id, and a shorter one ends the
    // listing. 250 files come as 100, 100 and 50; exactly 100 need a second request, which returns
    // an empty page; none at all take one request.
    const CCase cases[] = {
        {250, {"GET /v1/files?limit=100", "GET /v1/files?limit=100&after=file-99", "GET /v1/files?limit=100&after=file-199"}},
        {100, {"GET /v1/files?limit=100", "GET /v1/files?limit=100&after=file-99"}},
        {0, {"GET /v1/files?limit=100"}},
    };
    size_t total = 0;
    m_mock.Server().Get("/v1/files", [&](const httplib::Request& q, httplib::Response& r) {
        size_t first = 0;
        // Cutting the five characters of "file-" leaves the number: after "file-99" the next page
        // starts at 100.
        if (q.has_param("after"))
            first = std::stoul(q.get_param_value("after").substr(5)) + 1;
        // The inner minimum keeps the unsigned subtraction from wrapping when the cursor is at or
        // past the end. With 250 files and a start of 200 it leaves 50; with 100 and 100 it leaves
        // 0.
        r.set_content(FilePage(first, std::min<size_t>(100, total - std::min(total, first))), "application/json");
    });
    m_mock.Start();
    auto client = Client();
    size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        total = c.total;
        auto files = client.list_files();
        ASSERT_TRUE(files->has_value()) << files->err_to_string();
        ASSERT_EQ(files->value().size(), c.total);
        for (size_t i = 0; i < c.total; ++i)
            ASSERT_EQ(files->value()[i].id, "file-" + std::to_string(i));
        auto targets = Targets(m_mock);
        // The mock's log keeps growing over all cases, so only the targets added since the
        // previous case are compared.
        EXPECT_EQ(std::vector<std::string>(targets.begin() + long(before), targets.end()), c.targets);
        before = targets.size();
    }
}

TEST_F(OpenAIMock, FileListingThatRepeatsItselfEnds)
{
    // This server ignores the cursor and returns the same full page each time. The second page
    // again ends at file-99, the id just asked for, so the client stops with an error after two
    // requests where it would otherwise loop without end.
    m_mock.Server().Get("/v1/files", Json(FilePage(0, 100)));
    m_mock.Start();
    auto files = Client().list_files();
    ASSERT_FALSE(files->has_value());
    EXPECT_EQ(files->err_to_string(), ListingStuckText);
    EXPECT_EQ(m_mock.Seen().size(), 2u);
}

TEST_F(OpenAIMock, FileUploadForms)
{
    struct CCase {
        FilePurpose purpose;
        uint32_t expires;
        std::map<std::string, std::string> fields;
    };
    // A lifetime other than 0 adds two fields, the anchor and the seconds; 0 adds neither. The
    // purpose number 9 is sent as "assistants".
    const CCase cases[] = {
        {FilePurpose::Vision, 3600, {{"purpose", "vision"}, {"expires_after[anchor]", "created_at"}, {"expires_after[seconds]", "3600"}}},
        {FilePurpose::FineTune, 0, {{"purpose", "fine-tune"}}},
        {FilePurpose(9), 0, {{"purpose", "assistants"}}},
    };
    std::vector<std::map<std::string, std::string>> seenFields;
    std::vector<std::string> fileParts;
    m_mock.Server().Post("/v1/files", [&](const httplib::Request& q, httplib::Response& r) {
        std::map<std::string, std::string> fields;
        // Every part of the form is found in this one collection, plain fields included, so the
        // part named "file" is set apart and the rest is compared as a map.
        for (const auto& [name, part] : q.files) {
            if (name == "file")
                fileParts.push_back(part.filename + "=" + part.content);
            else
                fields[name] = part.content;
        }
        seenFields.push_back(fields);
        r.set_content(R"({"id":"file-1","filename":"notes.txt","bytes":3,"purpose":"x"})", "application/json");
    });
    m_mock.Start();
    auto client = Client();
    for (const auto& c : cases) {
        CreateFileRequest request{{{"notes.txt", {'a', 'b', 'c'}}}, c.purpose, c.expires};
        auto file = client.create_file(request);
        ASSERT_TRUE(file->has_value()) << file->err_to_string();
        EXPECT_EQ(file->value(), (OpenAIFile{"file-1", "notes.txt"}));
        EXPECT_EQ(seenFields.back(), c.fields);
        EXPECT_EQ(fileParts.back(), "notes.txt=abc");
    }
}

TEST_F(OpenAIMock, DeletionsIgnoreTheDeletedFlagAndEncodeIds)
{
    // The file answer says "deleted":false and still counts as success, while the store answer
    // lacks the field and fails to decode.
    m_mock.Server().Delete(R"(/v1/files/.*)", Json(R"({"id":"x","object":"file","deleted":false})"));
    m_mock.Server().Delete(R"(/v1/vector_stores/.*)", Json(R"({"id":"x","object":"vector_store.deleted"})"));
    m_mock.Start();
    auto client = Client();
    auto file = client.delete_file("a/../b");
    EXPECT_TRUE(file->has_value()) << file->err_to_string();
    auto store = client.delete_vector_store("vs_1");
    ASSERT_FALSE(store->has_value());
    EXPECT_EQ(store->err_to_string().rfind("failed to deserialize api response: error:missing field `deleted`", 0), 0u);
    // The slashes in "a/../b" are escaped, so the id stays one segment and cannot climb to another
    // path on the server.
    EXPECT_EQ(Targets(m_mock), (std::vector<std::string>{"DELETE /v1/files/a%2F..%2Fb", "DELETE /v1/vector_stores/vs_1"}));
}

// A pattern for one store record: Store puts the id where the % stands, and the text must hold no
// earlier one, since only the first is replaced.
constexpr const char* StoreJson = R"({"id":"%","status":"completed","file_counts":{"in_progress":0,"completed":1,"failed":0,
    "cancelled":0,"total":1},"created_at":7})";

std::string Store(const std::string& id)
{
    std::string s = StoreJson;
    s.replace(s.find('%'), 1, id);
    return s;
}

TEST_F(OpenAIMock, StoreListingsFollowLastId)
{
    // Pages are looked up by the cursor that asks for them, the empty one being the first page.
    // "loop" promises more but names itself as the last id, and "nolast" promises more without
    // naming any; the client can advance from neither and must report that the listing is stuck.
    std::map<std::string, std::string> pages = {
        {"", R"({"data":[)" + Store("vs_1") + "," + Store("vs_2") + R"(],"has_more":true,"last_id":"vs_2"})"},
        {"vs_2", R"({"data":[)" + Store("vs_3") + R"(],"has_more":false,"last_id":"vs_3"})"},
        {"loop", R"({"data":[],"has_more":true,"last_id":"loop"})"},
        {"nolast", R"({"data":[],"has_more":true})"},
    };
    std::string start;
    m_mock.Server().Get("/v1/vector_stores", [&](const httplib::Request& q, httplib::Response& r) {
        // A request without a cursor gets the page that "start" names, so the test can begin at
        // one of the two broken pages without a new route.
        const std::string after = q.has_param("after") ? q.get_param_value("after") : start;
        r.set_content(pages.at(after), "application/json");
    });
    // The route is written with a plain blank because the server matches the decoded path. The
    // client sends the blank as an escape, which the target checked below shows.
    m_mock.Server().Get("/v1/vector_stores/vs 1/files", [&](const httplib::Request& q, httplib::Response& r) {
        r.set_content(q.has_param("after") ? R"({"data":[{"id":"f2","status":"completed"}],"has_more":false})"
                                           : R"({"data":[{"id":"f1","status":"in_progress"}],"has_more":true,"last_id":"f1"})",
                      "application/json");
    });
    m_mock.Start();
    auto client = Client();
    auto stores = client.list_vector_stores();
    ASSERT_TRUE(stores->has_value()) << stores->err_to_string();
    ASSERT_EQ(stores->value().size(), 3u);
    EXPECT_EQ(stores->value()[2].id, "vs_3");
    EXPECT_EQ(Targets(m_mock), (std::vector<std::string>{"GET /v1/vector_stores", "GET /v1/vector_stores?after=vs_2"}));
    for (const char* stuck : {"loop", "nolast"}) {
        SCOPED_TRACE(stuck);
        start = stuck;
        auto failed = client.list_vector_stores();
        ASSERT_FALSE(failed->has_value());
        EXPECT_EQ(failed->err_to_string(), ListingStuckText);
    }
    auto files = client.list_vector_store_files("vs 1");
    ASSERT_TRUE(files->has_value()) << files->err_to_string();
    // The last page names no last id, which is fine because it also says that nothing more
    // follows.
    EXPECT_EQ(files->value(), (std::vector<VectorStoreFile>{{"f1", {}, VectorStoreFileStatus::InProgress},
                                                            {"f2", {}, VectorStoreFileStatus::Completed}}));
    const auto targets = Targets(m_mock);
    EXPECT_EQ(targets.back(), "GET /v1/vector_stores/vs%201/files?after=f1");
    // Store listings go by "has_more" and "last_id" and never send a page size, unlike the file
    // listing with its limit of 100.
    for (const auto& target : targets)
        EXPECT_EQ(target.find("limit"), std::string::npos) << target;
}

TEST_F(OpenAIMock, StoreAndStoreFileRequests)
{
    m_mock.Server().Get("/v1/vector_stores/S/files/F", Json(R"({"id":"F","status":"failed","last_error":{"code":"c","message":"m"}})"));
    m_mock.Server().Get("/v1/vector_stores/S", Json(Store("S")));
    m_mock.Server().Post("/v1/vector_stores", Json(Store("new")));
    std::vector<std::string> bodies;
    m_mock.Server().Post("/v1/vector_stores/S/files", Recording(bodies, R"({"id":"F2","status":"in_progress"})"));
    m_mock.Start();
    auto client = Client();
    auto file = client.get_vector_store_file("S", "F");
    ASSERT_TRUE(file->has_value()) << file->err_to_string();
    // The status decides the enum value, and the expected error record holds the message of
    // "last_error" without its code.
    EXPECT_EQ(file->value(), (VectorStoreFile{"F", {"m"}, VectorStoreFileStatus::Failed}));
    auto store = client.get_vector_store("S");
    ASSERT_TRUE(store->has_value()) << store->err_to_string();
    EXPECT_EQ(store->value().id, "S");
    auto created = client.create_vector_store({"h", {0}});
    ASSERT_TRUE(created->has_value()) << created->err_to_string();
    EXPECT_EQ(created->value().id, "new");
    auto added = client.create_vector_store_file({"S", "file-9"});
    ASSERT_TRUE(added->has_value()) << added->err_to_string();
    const auto seen = m_mock.Seen();
    ASSERT_EQ(seen.size(), 4u);
    // The store's id goes into the path and only the file's id into the body.
    EXPECT_EQ(bodies, std::vector<std::string>{R"({"file_id":"file-9"})"});
    EXPECT_EQ(Targets(m_mock), (std::vector<std::string>{"GET /v1/vector_stores/S/files/F", "GET /v1/vector_stores/S",
                                                         "POST /v1/vector_stores", "POST /v1/vector_stores/S/files"}));
}

// A text that is not UTF-8 (a prompt, a message, a name) cannot go into a JSON body: every road
// that writes one fails unsent, in words, never with the writer's message and its hex byte.
TEST_F(OpenAIMock, TextsThatAreNotUtf8FailUnsentInWords)
{
    m_mock.Start();
    const OpenAIClient client = Client();
    // The text ends in \xe9, which in UTF-8 opens a three-byte character, and nothing follows it.
    const std::string bad = "caf\xe9";
    ChatCompletionRequest chat;
    chat.model = "gpt-4o";
    chat.messages.resize(1);
    chat.messages[0].obj_type = ChatCompletionRequestMessageType::User;
    chat.messages[0].User.content.Text = bad;
    CreateResponseRequest response;
    response.model = "gpt-5";
    response.input.text = bad;
    CSinkLog log;
    // All five calls run while this table is built, and each is expected to fail, so only the
    // error texts are kept. They must be identical whichever field held the bad text.
    const std::pair<const char*, std::string> roads[] = {
        {"image prompt", client.create_image({bad, "dall-e-3"})->err_to_string()},
        {"chat message", client.completion(chat)->err_to_string()},
        {"streamed chat message", client.completion_stream(chat, log.Sink())->err_to_string()},
        {"response input", client.create_response(response)->err_to_string()},
        {"store file id", client.create_vector_store_file({"S", bad})->err_to_string()},
    };
    for (const auto& [road, text] : roads)
        EXPECT_EQ(text, "failed to serialize request: a name or text is not valid UTF-8") << road;
    EXPECT_EQ(chat.json_string(), R"({"error":"failed to serialize request: a name or text is not valid UTF-8"})");
    // A request that cannot be written fails through the result of completion_stream, so the sink
    // is not called, just as with a refusal by the service.
    EXPECT_TRUE(log.items.empty());
    EXPECT_TRUE(m_mock.Seen().empty());
}

} // namespace
} // namespace api::providers::openai

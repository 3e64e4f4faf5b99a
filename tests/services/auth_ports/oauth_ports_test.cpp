// Sign-in on the callback ports from 63636 up: the port search with the first port taken, and
// the whole PKCE flow against a loopback HTTPS authorization server. These tests take turns
// (one ctest resource), since they share the port range.

#include "services/ffi/oauth.h"
#include "services/http/url.h"
#include "tests/services/auth/oauth_test_util.h"
#include "tests/support/net/mock_server.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <map>
#include <mutex>

namespace api::auth::oauth {
namespace {

using namespace testing;

// Encodes with the standard alphabet first, then turns the text into the unpadded URL form PKCE
// uses: trailing '=' goes, '+' becomes '-' and '/' becomes '_'. A 32-byte input gives 44
// characters with one '=', so 43 are returned.
std::string Base64Url(const unsigned char* bytes, size_t size)
{
    // Four characters for each started group of three bytes, plus room for the NUL that
    // EVP_EncodeBlock writes after the text. For 32 bytes that is 4 * 11 + 1 = 45.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, int(size));
    // The returned length leaves the NUL out, so this cuts it off; otherwise the padding loop
    // would see it as the last character and stop at once.
    out.resize(size_t(n));
    // For empty input the length is 0, and the empty() test keeps back() from being called on an
    // empty string.
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char& c : out)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// Gives 43 characters that need no escaping in a query, which is also the shortest verifier RFC
// 7636 allows. The tests use it for the state as well.
std::string RandomText()
{
    unsigned char bytes[32];
    EXPECT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
    return Base64Url(bytes, sizeof bytes);
}

// Hashes the verifier's characters as they stand, not the random bytes they encode. The tests call
// it to make the challenge and the /token handler calls it to check the verifier, so both sides
// must keep using the same form.
std::string S256(const std::string& verifier)
{
    // The buffer fits the longest digest OpenSSL has; EVP_Digest sets size to the 32 bytes SHA-256
    // fills, and just those are encoded.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(verifier.data(), verifier.size(), digest, &size, EVP_sha256(), nullptr), 1);
    return Base64Url(digest, size);
}

// A socket holding 127.0.0.1:port in the listening state, when the port was free.
struct CPortHolder {
    // A port that can't be had is no test failure here: the constructor records the outcome in
    // bHeld, and callers decide what it means.
    explicit CPortHolder(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // As every listener does: a port whose last connection lies in TIME_WAIT is free.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(port));
        // Being bound is not enough: on Linux another socket with SO_REUSEADDR could still bind
        // the port until this one listens.
        bHeld = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
    }
    ~CPortHolder() { ::close(fd); }
    int fd = -1;
    bool bHeld = false;
};

// The search must skip a taken port. Whoever holds the first one, the result has to lie above it
// and be free again when the search returns.
TEST(CallbackPort, FirstPortTakenGivesALaterFreeOne)
{
    // Named, so that it lives to the end of the test; a temporary would release the port before
    // the search starts.
    CPortHolder first(FirstCallbackPort);  // taken by this test, or by someone else already
    auto port = oauth_get_callback_port();
    ASSERT_TRUE(port->has_value()) << port->err_to_string();
    EXPECT_GE(port->value(), FirstCallbackPort + 1);
    EXPECT_TRUE(CPortHolder(port->value()).bHeld);  // closed again at once, so free
    // The exact result is known only if this test held the first port and the next one is free:
    // with 63636 held and 63637 free, 63637 must come back. If another program has either port,
    // the looser check above is all that can be asked.
    if (first.bHeld && CPortHolder(FirstCallbackPort + 1).bHeld) {
        EXPECT_EQ(port->value(), FirstCallbackPort + 1);
    }
}

/// An authorization server: /authorize redirects to the redirect address with a fresh code
/// and the caller's state; /token checks the PKCE verifier against the challenge.
class AuthorizationServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearProxyEnvironment();
        auto& s = m_mock.Server();
        s.Get("/authorize", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(m_mutex);
            // Refused before the counter moves, so a bad request uses up no code number.
            if (q.get_param_value("code_challenge_method") != "S256" || q.get_param_value("response_type") != "code") {
                r.status = 400;
                return;
            }
            // The first code is "code-1", which the tests expect by name. GoogleTest builds a new
            // fixture for each test, so the count starts again each time.
            const std::string code = "code-" + std::to_string(++m_nCodes);
            // Ties the challenge to this code, for /token to look up later.
            m_challenges[code] = q.get_param_value("code_challenge");
            http::url::FormPairs back = {{"code", code}, {"state", q.get_param_value("state")}};
            r.status = 302;
            r.set_header("Location", q.get_param_value("redirect_uri") + "?" + http::url::SerializeForm(back));
        });
        // Records the form before judging it, so refused exchanges are kept too. The wanted reply
        // depends on the code being known and its challenge matching the verifier's hash.
        s.Post("/token", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(m_mutex);
            m_tokenForms.push_back(http::url::ParseForm(q.body));
            // Stays true once a request has carried the header, so a later request can't hide it.
            m_bAuthorizationHeader = m_bAuthorizationHeader || q.has_header("Authorization");
            const auto& form = m_tokenForms.back();
            // The map is for lookup by name; a missing field reads as "", which matches no issued
            // code. The recorded pairs keep their order for the tests to compare.
            std::map<std::string, std::string> fields(form.begin(), form.end());
            auto challenge = m_challenges.find(fields["code"]);
            if (challenge == m_challenges.end() || S256(fields["code_verifier"]) != challenge->second) {
                r.status = 400;
                r.set_content(R"({"error":"invalid_grant","error_description":"PKCE verification failed"})",
                              "application/json");
                return;
            }
            // "Bearer" with a capital and the additional id_token are there for the client to
            // normalise: FullPkceFlow expects "bearer" and no id_token.
            r.set_content(R"({"access_token":"at-1","token_type":"Bearer","expires_in":3600,)"
                          R"("refresh_token":"rt-1","scope":"mcp:tools mcp:read","id_token":"x"})",
                          "application/json");
        });
        m_mock.Start();
    }

    // The browser: opens the authorization address and follows its redirect to the listener.
    std::string Browse(const std::string& authorizeUrl)
    {
        http::ClientBuilder builder = TrustingBuilder();
        builder.HttpsOnly(false);
        auto client = builder.Build();
        http::Request request;
        request.url = authorizeUrl;
        // The lambda's captures stay valid because BlockOn waits for the coroutine within the same
        // full expression, before the temporary lambda is destroyed.
        auto location = http::runtime::BlockOn([&]() -> asio::awaitable<Result<std::string>> {
            auto sent = co_await client.value().Send(std::move(request));
            if (!sent.has_value())
                co_return sent.error();
            // EXPECT rather than ASSERT, whose plain return is not allowed in a coroutine. A
            // missing Location becomes "" and ends in the bad location text below.
            EXPECT_EQ(sent.value().Status(), 302);
            co_return std::string(sent.value().HeaderValue("location").value_or(""));
        }());
        // Failures are returned as text in place of a page, so the caller's comparison with
        // "HTTP/1.1 200 OK" fails.
        if (!location->has_value())
            return "browser: " + location->err_to_string();
        auto target = http::url::Url::Parse(location->value());
        // An explicit port is required because it is dereferenced below to connect to the
        // listener.
        if (!target.has_value() || target.value().Hostname() != "127.0.0.1" || !target.value().Port())
            return "browser: bad location " + location->value();
        const std::string path = target.value().Pathname() + "?" + target.value().Query().value_or("");
        return BrowserRequest(*target.value().Port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                         std::to_string(*target.value().Port()) +
                                                         "\r\nAccept: text/html\r\n\r\n");
    }

    // The port must be the one the listener gets, since the server redirects to whatever
    // redirect_uri says. SerializeForm escapes that nested address so that it stays a single
    // parameter.
    std::string AuthorizeUrl(uint16_t port, const std::string& challenge, const std::string& state)
    {
        const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback";
        return m_mock.Url("/authorize?") + http::url::SerializeForm({{"response_type", "code"},
                                                                     {"client_id", "orvane-test"},
                                                                     {"redirect_uri", redirect},
                                                                     {"code_challenge", challenge},
                                                                     {"code_challenge_method", "S256"},
                                                                     {"state", state}});
    }

    ov::test::CMockServer m_mock{TestCa().Good()};
    // Guards the four fields below, which the handlers change while the test runs on its own
    // thread.
    std::mutex m_mutex;
    int m_nCodes = 0;
    std::map<std::string, std::string> m_challenges;
    std::vector<http::url::FormPairs> m_tokenForms;
    bool m_bAuthorizationHeader = false;
};

TEST_F(AuthorizationServer, FullPkceFlow)
{
    const std::string verifier = RandomText();
    const std::string state = RandomText();
    auto port = oauth_get_callback_port();
    ASSERT_TRUE(port->has_value()) << port->err_to_string();
    // The listener needs its own thread because this one plays the browser. It captures port and
    // state by reference; the future is declared after them, and its destructor waits for the
    // task, so they outlive it even on an early return.
    auto listening = std::async(std::launch::async,
                                [&] { return oauth_listen_callback(port->value(), LangID::Ja, state); });

    const std::string page = Browse(AuthorizeUrl(port->value(), S256(verifier), state));
    EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
    EXPECT_NE(page.find("<h1>Zivi razi DU の認証が完了しました</h1>"), std::string::npos) << page;
    auto callback = listening.get();
    ASSERT_TRUE(callback->has_value()) << callback->err_to_string();
    EXPECT_EQ(callback->value().state, state);
    EXPECT_EQ(callback->value().auth_code, "code-1");

    auto tokens = http::runtime::BlockOn(OauthGetTokensAsync(
        {"orvane-test", m_mock.Url("/token"), verifier, callback->value().auth_code}, TrustingBuilder()));
    ASSERT_TRUE(tokens->has_value()) << tokens->err_to_string();
    // An exact comparison, so field order, the lower-case type and the dropped id_token all count.
    EXPECT_EQ(tokens->value(), R"({"access_token":"at-1","token_type":"bearer","expires_in":3600,)"
                               R"("refresh_token":"rt-1","scope":"mcp:tools mcp:read"})");
    // Taken after the exchange has finished: holding it across the request would block the /token
    // handler for good.
    std::lock_guard lock(m_mutex);
    ASSERT_EQ(m_tokenForms.size(), 1u);
    // Compares order as well as content, so an additional field would also fail.
    const http::url::FormPairs expected = {{"grant_type", "authorization_code"},
                                           {"code", "code-1"},
                                           {"code_verifier", verifier},
                                           {"client_id", "orvane-test"}};
    EXPECT_EQ(m_tokenForms[0], expected);
    EXPECT_FALSE(m_bAuthorizationHeader);
}

// A callback with the wrong state must get a 400 without ending the wait; the real one then still
// succeeds on the same port. Afterwards a changed verifier must make the token exchange fail.
TEST_F(AuthorizationServer, ForgedCallbackIgnoredAndWrongVerifierRefused)
{
    const std::string verifier = RandomText();
    const std::string state = RandomText();
    auto port = oauth_get_callback_port();
    ASSERT_TRUE(port->has_value()) << port->err_to_string();
    auto listening = std::async(std::launch::async,
                                [&] { return oauth_listen_callback(port->value(), LangID::En, state); });

    // Another local program gets there first with a code of its own and a guessed state.
    const std::string forged =
        BrowserRequest(port->value(), "GET /oauth/callback?code=forged&state=guess HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(forged), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Browse(AuthorizeUrl(port->value(), S256(verifier), state))), "HTTP/1.1 200 OK");
    auto callback = listening.get();
    ASSERT_TRUE(callback->has_value()) << callback->err_to_string();
    EXPECT_EQ(callback->value().auth_code, "code-1");

    // The added "x" changes the hash, so the server answers 400, and its error and description
    // must both appear in the message.
    auto tokens = http::runtime::BlockOn(OauthGetTokensAsync(
        {"orvane-test", m_mock.Url("/token"), verifier + "x", callback->value().auth_code}, TrustingBuilder()));
    ASSERT_FALSE(tokens->has_value());
    EXPECT_EQ(tokens->err_to_string(), "Server returned error response: invalid_grant: PKCE verification failed");
}

} // namespace
} // namespace api::auth::oauth

// The token requests against a loopback HTTPS token endpoint: what is sent, how each kind of
// answer reads, and that no secret reaches an error text or standard error.

#include "services/auth/oauth_tokens.h"
#include "services/http/url.h"
#include "tests/services/auth/oauth_test_util.h"
#include "tests/support/net/mock_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <mutex>
#include <optional>

namespace api::auth::oauth {
namespace {

using namespace testing;

// Copies of what the handler saw, since the request object is the server's and the test looks at
// it after the call. The form is stored decoded.
struct CTokenRequestSeen {
    httplib::Headers headers;
    http::url::FormPairs form;
};

/// An HTTPS token endpoint at "/token" whose answer the test sets.
class TokenEndpoint : public ::testing::Test {
protected:
    // The proxy variables go first, before a client is built that would follow them, and the route
    // is registered before the server starts.
    void SetUp() override
    {
        ClearProxyEnvironment();
        m_mock.Server().Post("/token", [this](const httplib::Request& q, httplib::Response& r) {
            // The handler runs on the server's side while the test thread sets answers and reads
            // requests, so both go through this mutex.
            std::lock_guard lock(m_mutex);
            // Recorded before the answer is filled in: once a client call has returned with an
            // answer, its request is already in the list.
            m_seen.push_back({q.headers, http::url::ParseForm(q.body)});
            r.status = m_nStatus;
            for (const auto& [name, value] : m_extraHeaders)
                r.set_header(name, value);
            // An empty type takes the other branch, which sets the body without naming a
            // Content-Type.
            if (!m_contentType.empty())
                r.set_content(m_body, m_contentType);
            else
                r.body = m_body;
        });
        m_mock.Start();
    }

    // Replaces the whole answer under one lock, so a request sees the old or the new one but no
    // mixture. Headers left out are cleared: the Location of a redirect row does not stay for the
    // next row.
    void Answer(int status, std::string contentType, std::string body, httplib::Headers extra = {})
    {
        std::lock_guard lock(m_mutex);
        m_nStatus = status;
        m_contentType = std::move(contentType);
        m_body = std::move(body);
        m_extraHeaders = std::move(extra);
    }

    // Returns a copy, so the caller can go through it without holding the lock.
    std::vector<CTokenRequestSeen> Seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // Runs the exchange to its end on the calling thread with a client that trusts the mock's
    // certificate. The result is a value or an error; neither helper checks which.
    static std::unique_ptr<ResultString> GetTokens(OauthGetTokensParams params)
    {
        return http::runtime::BlockOn(OauthGetTokensAsync(std::move(params), TrustingBuilder()));
    }
    static std::unique_ptr<ResultString> Refresh(OauthRefreshTokensParams params)
    {
        return http::runtime::BlockOn(OauthExchangeTokensAsync(std::move(params), TrustingBuilder()));
    }

    ov::test::CMockServer m_mock{TestCa().Good()};
    std::mutex m_mutex;
    int m_nStatus = 200;
    std::string m_contentType = "application/json";
    // The type is spelled "Bearer" on purpose: tests that keep this default expect "bearer" back,
    // which shows that the answer is read and written anew instead of passed through.
    std::string m_body = R"({"access_token":"at","token_type":"Bearer"})";
    httplib::Headers m_extraHeaders;
    std::vector<CTokenRequestSeen> m_seen;
};

/// A verifier of RFC 7636's form (43 characters).
const std::string GoodVerifier = "verifier-0123456789-abcdefghijklmnopqrstuvw";

// The prefix tells a value from an error, so a table row can state either outcome as one string.
std::string Text(const ResultString& result)
{
    return result.has_value() ? "value: " + result.value() : "error: " + result.err_to_string();
}

TEST_F(TokenEndpoint, CodeExchangeSendsTheFourFieldsAndNoCredentialHeader)
{
    // The verifier has exactly 43 characters and uses all four punctuation marks allowed. The code
    // would break a form that is not encoded: "a+b&c=d/é" sent raw would lose its plus to a space
    // and split off a separate field "c".
    auto result = GetTokens({"client one", m_mock.Url("/token"), "verifier-~._0123456789abcdefghijklmnopqrstu", "code a+b&c=d/é"});
    ASSERT_TRUE(result->has_value()) << result->err_to_string();
    EXPECT_EQ(result->value(), R"({"access_token":"at","token_type":"bearer"})");
    const auto seen = Seen();
    // Stops the test when nothing or more than one request came, since seen[0] below needs an
    // element.
    ASSERT_EQ(seen.size(), 1u);
    const http::url::FormPairs expected = {{"grant_type", "authorization_code"},
                                           {"code", "code a+b&c=d/é"},
                                           {"code_verifier", "verifier-~._0123456789abcdefghijklmnopqrstu"},
                                           {"client_id", "client one"}};
    EXPECT_EQ(seen[0].form, expected);
    const auto& headers = seen[0].headers;
    // The client names itself by client_id in the form, so there is no credential header. The
    // missing Accept-Encoding means the client does not ask for a compressed answer.
    EXPECT_EQ(headers.count("Authorization"), 0u);
    EXPECT_EQ(headers.count("Cookie"), 0u);
    EXPECT_EQ(headers.count("Accept-Encoding"), 0u);
    // Gives "(none)" for a missing header, so a failure tells it from one sent empty.
    auto header = [&](const char* name) {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(header("Accept"), "application/json");
    EXPECT_EQ(header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(header("User-Agent"), "OrvaneClient/0.0.4");
}

TEST_F(TokenEndpoint, RefreshSendsThreeFieldsAndNeverAVerifier)
{
    // The server hands out a new refresh token here, and it must reach the caller in place of
    // "rt-1", or the next refresh would go out with the old one.
    Answer(200, "application/json", R"({"access_token":"at2","token_type":"bearer","refresh_token":"rt2"})");
    auto result = Refresh({"client", m_mock.Url("/token"), "rt-1"});
    ASSERT_TRUE(result->has_value()) << result->err_to_string();
    EXPECT_EQ(result->value(), R"({"access_token":"at2","token_type":"bearer","refresh_token":"rt2"})");
    const auto seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    const http::url::FormPairs expected = {
        {"grant_type", "refresh_token"}, {"refresh_token", "rt-1"}, {"client_id", "client"}};
    // Comparing the whole list, not single fields, is what proves that no verifier or other extra
    // field goes out.
    EXPECT_EQ(seen[0].form, expected);
    EXPECT_EQ(seen[0].headers.count("Authorization"), 0u);
}

TEST_F(TokenEndpoint, AnswersAndAddressesAsOneTable)
{
    struct CCase {
        const char* name;
        std::string url;  ///< empty: the mock's token address
        int status;
        const char* contentType;
        const char* body;
        httplib::Headers extra;
        std::string expected;
        size_t nSeen;  ///< requests the endpoint received
    };
    ov::test::CMockServer plain;  // a plain endpoint that would answer, had anything been sent
    plain.Server().Post("/token", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"({"access_token":"at","token_type":"bearer"})", "application/json");
    });
    plain.Start();
    // Cuts the five characters of "https" and puts the upper-case form before the rest, so the
    // address still leads to this mock. A scheme is compared without regard to case.
    const std::string upper = "HTTPS" + m_mock.Url("/token").substr(5);
    // Status 200 alone leads to reading tokens: even 201 with a complete token body is read as an
    // error response and fails. An error answer is shown as its code, then ": " and the
    // description, then the address as "(see ...)", with absent parts left out. Tokens come back
    // with known members in a fixed order, the type in lower case and unknown members dropped.
    const CCase cases[] = {
        {"http_address_refused", plain.Url("/token"), 200, "", "", {},
         "error: Request failed: builder error for url (" + plain.Url("/token") + "): URL scheme is not allowed", 0},
        {"relative_address", "/token", 200, "", "", {}, "error: relative URL without a base", 0},
        {"upper_case_https_scheme", upper, 200, "application/json", R"({"access_token":"at","token_type":"bearer"})",
         {}, R"(value: {"access_token":"at","token_type":"bearer"})", 1},
        {"redirect_with_empty_body_not_followed", "", 302, "", "", {{"Location", "/elsewhere"}},
         "error: Other error: server returned empty error response", 1},
        {"invalid_grant_without_uri", "", 400, "application/json",
         R"({"error":"invalid_grant","error_description":"expired"})", {},
         "error: Server returned error response: invalid_grant: expired", 1},
        {"error_with_uri", "", 401, "application/json",
         R"({"error":"invalid_client","error_uri":"https://as.example/e"})", {},
         "error: Server returned error response: invalid_client (see https://as.example/e)", 1},
        {"error_code_outside_the_standard", "", 400, "application/json",
         R"({"error":"slow_down","error_description":"later","error_uri":"u"})", {},
         "error: Server returned error response: slow_down: later (see u)", 1},
        {"error_status_with_html_body", "", 500, "text/html", "<h1>down</h1>", {},
         "error: Failed to parse server response: status 500 Internal Server Error: not an OAuth error response", 1},
        {"error_status_without_error_member", "", 400, "application/json", R"({"message":"no"})", {},
         "error: Failed to parse server response: status 400 Bad Request: not an OAuth error response", 1},
        {"bearer_in_lower_case", "", 200, "application/json", R"({"access_token":"a","token_type":"BeArEr"})", {},
         R"(value: {"access_token":"a","token_type":"bearer"})", 1},
        {"other_token_type_kept", "", 200, "application/json", R"({"access_token":"a","token_type":"MAC"})", {},
         R"(value: {"access_token":"a","token_type":"mac"})", 1},
        {"all_members_in_fixed_order", "", 200, "application/json",
         R"({"scope":"read","refresh_token":"r","expires_in":3600,"token_type":"bearer","access_token":"a"})", {},
         R"(value: {"access_token":"a","token_type":"bearer","expires_in":3600,"refresh_token":"r","scope":"read"})",
         1},
        {"extra_members_dropped", "", 200, "application/json",
         R"({"access_token":"a","token_type":"bearer","id_token":"x.y.z","other":{"k":1}})", {},
         R"(value: {"access_token":"a","token_type":"bearer"})", 1},
        {"two_scopes_one_space", "", 200, "application/json",
         R"({"access_token":"a","token_type":"bearer","scope":"read write"})", {},
         R"(value: {"access_token":"a","token_type":"bearer","scope":"read write"})", 1},
        {"json_type_with_parameter_and_case", "", 200, "Application/JSON; charset=utf-8",
         R"({"access_token":"a","token_type":"bearer"})", {},
         R"(value: {"access_token":"a","token_type":"bearer"})", 1},
        {"html_on_success_status", "", 200, "text/html; charset=utf-8", "<p>hi</p>", {},
         "error: Other error: unexpected response Content-Type: text/html; charset=utf-8, should be "
         "`application/json`",
         1},
        {"empty_success_body", "", 200, "application/json", "", {},
         "error: Other error: server returned empty response body", 1},
        {"success_without_token_type", "", 200, "application/json", R"({"access_token":"a"})", {},
         "error: Failed to parse server response: missing field `token_type`", 1},
        {"created_is_not_success", "", 201, "application/json", R"({"access_token":"a","token_type":"bearer"})", {},
         "error: Failed to parse server response: status 201 Created: not an OAuth error response", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.status, c.contentType, c.body, c.extra);
        // The list of requests grows over the whole table, so each row counts the difference. Zero
        // shows that the address was refused before anything was sent; one shows that a redirect
        // was neither followed nor the request repeated.
        const size_t before = Seen().size();
        auto result = GetTokens({"client", c.url.empty() ? m_mock.Url("/token") : c.url, GoodVerifier, "code"});
        EXPECT_EQ(Text(*result), c.expected);
        EXPECT_EQ(Seen().size() - before, c.nSeen);
    }
    // The mock of the fixture could not notice a request sent to the plain address, so that
    // server's own record is checked as well.
    EXPECT_TRUE(plain.Seen().empty());
}

// Only a verifier of RFC 7636's length and alphabet is sent; any other is refused unsent and
// not shown.
TEST_F(TokenEndpoint, VerifierOutsideItsFormIsRefusedUnsent)
{
    const std::string refused =
        "error: Other error: the PKCE code verifier must be 43 to 128 characters of letters, digits, \"-\", \".\", "
        "\"_\" and \"~\"";
    const std::string sent = R"(value: {"access_token":"at","token_type":"bearer"})";
    // The rows with a bad character add up to 43 bytes, for example 42 + 1, 21 + 1 + 21 or 41 + 2
    // for the two bytes of "é", so the character and not the length is what refuses them. The NUL
    // is built by count because a literal would end at it.
    const struct {
        const char* name;
        std::string verifier;
        std::string expected;
    } cases[] = {
        {"empty", "", refused},
        {"42_characters", std::string(42, 'a'), refused},
        {"43_characters", std::string(43, 'a'), sent},
        {"128_characters", std::string(127, 'Z') + "~", sent},
        {"129_characters", std::string(129, '9'), refused},
        {"all_unreserved", "ABCXYZabcxyz0189-._~" + std::string(23, 'k'), sent},
        {"plus", std::string(42, 'a') + "+", refused},
        {"equals_padding", std::string(42, 'a') + "=", refused},
        {"slash", std::string(42, 'a') + "/", refused},
        {"space", std::string(21, 'a') + " " + std::string(21, 'a'), refused},
        {"percent", std::string(42, 'a') + "%", refused},
        {"not_ascii", std::string(41, 'a') + "\xc3\xa9", refused},
        {"nul", std::string(21, 'a') + std::string(1, '\0') + std::string(21, 'a'), refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Seen().size();
        auto result = GetTokens({"client", m_mock.Url("/token"), c.verifier, "code"});
        EXPECT_EQ(Text(*result), c.expected);
        // The expected text also gives the expected count: a row that ends in tokens sent one
        // request, a refused one sent none.
        EXPECT_EQ(Seen().size() - before, c.expected == sent ? 1u : 0u);
    }
}

TEST_F(TokenEndpoint, NoAnswerIsRequestFailedWithTheClientErrorBelow)
{
    // A port that was free a moment ago has no listener, so connecting fails.
    const int port = ov::test::FreeLoopbackPort();
    auto result = GetTokens({"client", "https://127.0.0.1:" + std::to_string(port) + "/token", GoodVerifier, "c"});
    ASSERT_FALSE(result->has_value());
    const std::string text = result->err_to_string();
    // rfind from position 0 is a test for a prefix. What follows the address depends on the port
    // and the system's reason, so it is left open.
    EXPECT_EQ(text.rfind("Request failed: error sending request for url (https://127.0.0.1:", 0), 0u) << text;
}

TEST_F(TokenEndpoint, UntrustedCertificateIsRequestFailed)
{
    // Called without TrustingBuilder, so the default trust settings meet a certificate of the test
    // CA and the handshake fails. The verifier is a valid one, which keeps its own check from
    // ending the call earlier.
    auto result = http::runtime::BlockOn(OauthGetTokensAsync({"client", m_mock.Url("/token"), GoodVerifier, "c"}));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string().rfind("Request failed: ", 0), 0u) << result->err_to_string();
    // The secret code goes out after the handshake, so a server that isn't trusted must have
    // received no request.
    EXPECT_TRUE(Seen().empty());
}

TEST(TokenAnswer, ShapesThatAreNotATokenResponse)
{
    struct CCase {
        const char* name;
        const char* body;
        const char* expected;
    };
    // These shapes need no server. The lifetime must be a whole number from zero up: "3600" as
    // text, -1 and 1.5 are refused, while null reads as a missing member. A scope is cut at spaces
    // and joined again, so " read  write " becomes "read write". Errors name the member and not
    // its value, which could be a token.
    const CCase cases[] = {
        {"not_json", "access_token=a&token_type=bearer", "error: Failed to parse server response: invalid JSON"},
        {"array", R"([{"access_token":"a"}])", "error: Failed to parse server response: not a JSON object"},
        {"token_not_text", R"({"access_token":5,"token_type":"bearer"})",
         "error: Failed to parse server response: invalid type for `access_token`"},
        {"expires_as_text", R"({"access_token":"a","token_type":"b","expires_in":"3600"})",
         "error: Failed to parse server response: invalid type for `expires_in`"},
        {"expires_negative", R"({"access_token":"a","token_type":"b","expires_in":-1})",
         "error: Failed to parse server response: invalid type for `expires_in`"},
        {"expires_fraction", R"({"access_token":"a","token_type":"b","expires_in":1.5})",
         "error: Failed to parse server response: invalid type for `expires_in`"},
        {"scope_not_text", R"({"access_token":"a","token_type":"b","scope":["x"]})",
         "error: Failed to parse server response: invalid type for `scope`"},
        {"nulls_read_as_absent", R"({"access_token":"a","token_type":"b","expires_in":null,"refresh_token":null})",
         R"(value: {"access_token":"a","token_type":"b"})"},
        {"unicode_kept", R"({"access_token":"\u00e9\u65e5","token_type":"b"})",
         "value: {\"access_token\":\"\xc3\xa9\xe6\x97\xa5\",\"token_type\":\"b\"}"},
        {"scope_runs_of_spaces", R"({"access_token":"a","token_type":"b","scope":" read  write "})",
         R"(value: {"access_token":"a","token_type":"b","scope":"read write"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(ReadTokenAnswer(200, "application/json", c.body)), c.expected);
    }
    // A missing Content-Type is accepted and the body read as JSON, while a different type is
    // refused.
    EXPECT_EQ(Text(ReadTokenAnswer(200, std::nullopt, R"({"access_token":"a","token_type":"b"})")),
              R"(value: {"access_token":"a","token_type":"b"})");
}

// Secrets the caller hands in or the server hands back never reach an error text or standard
// error, whatever fails.
TEST_F(TokenEndpoint, SecretsStayOutOfErrorTextsAndStandardError)
{
    // Each secret has its own marker, so a failure shows which one leaked. The verifier is 3 * 14
    // + 2 = 44 characters, long enough to pass the form check; a shorter one would be refused
    // unsent and the rows would test nothing.
    const char* secrets[] = {"SNTLcode71", "SNTLverifier72SNTLverifier72SNTLverifier72xx", "SNTLrefresh73", "SNTLaccess74", "SNTLnewrefresh75"};
    const std::string echo = std::string("code SNTLcode71 verifier SNTLverifier72SNTLverifier72SNTLverifier72xx refresh SNTLrefresh73");
    // Left without its closing brace: the rows add "}" or more members, and "token_cut_short"
    // sends it as it is.
    const std::string tokens = R"({"access_token":"SNTLaccess74","refresh_token":"SNTLnewrefresh75")";
    struct CCase {
        const char* name;
        int status;
        const char* contentType;
        std::string body;
    };
    // Each row must make both calls fail, as the loop asks for the error text without looking at
    // the outcome first.
    const CCase cases[] = {
        {"invalid_grant", 400, "application/json", R"({"error":"invalid_grant"})"},
        {"error_page_echoing_the_request", 500, "text/html", echo},
        {"json_error_echoing_the_request", 400, "application/json", R"({"detail":")" + echo + "\"}"},
        {"token_without_type", 200, "application/json", tokens + "}"},
        {"token_as_html", 200, "text/html", tokens + "}"},
        {"token_cut_short", 200, "application/json", tokens},
        {"token_wrong_type", 200, "application/json", tokens + R"(,"token_type":"bearer","expires_in":"SNTLaccess74"})"},
    };
    const int closed = ov::test::FreeLoopbackPort();
    ::testing::internal::CaptureStderr();
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        Answer(c.status, c.contentType, c.body);
        texts.push_back(GetTokens({"client", m_mock.Url("/token"), "SNTLverifier72SNTLverifier72SNTLverifier72xx", "SNTLcode71"})->err_to_string());
        texts.push_back(Refresh({"client", m_mock.Url("/token"), "SNTLrefresh73"})->err_to_string());
    }
    // Addresses that fail before or while connecting, one carrying a secret in its query.
    const std::string refused = "https://127.0.0.1:" + std::to_string(closed) + "/token?code=SNTLcode71";
    // Request errors quote the address, as the connection test above shows, so a secret in the
    // query could come along with it.
    texts.push_back(GetTokens({"client", refused, "SNTLverifier72SNTLverifier72SNTLverifier72xx", "SNTLcode71"})->err_to_string());
    // Refused for its scheme before connecting, so it doesn't matter whether something listens on
    // that port.
    texts.push_back(Refresh({"client", "http://127.0.0.1:9/t?refresh_token=SNTLrefresh73", "SNTLrefresh73"})
                        ->err_to_string());
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    // Two texts for each of the seven rows and two for the addresses make sixteen, and every one
    // is searched for every secret, not just for those its own call carried.
    for (const char* secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(stderrText.find(secret), std::string::npos);
        for (const auto& text : texts)
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
}

// A server that writes the form it received into its refusal (description, address, code or
// Content-Type), decoded or as the form carried it (with its own case of hex digits): that
// request's code, verifier or refresh token shows redacted in every form.
TEST(TokenEndpointEcho, RefusalsEchoingTheFormShowItsSecretsRedacted)
{
    ClearProxyEnvironment();
    ov::test::CMockServer mock{TestCa().Good()};
    std::mutex mutex;
    // Set by the loop below and read by the handler under the mutex: where names the part of the
    // refusal that carries the echo, how names its spelling.
    std::string where, how;
    mock.Server().Post("/token", [&](const httplib::Request& q, httplib::Response& r) {
        std::lock_guard lock(mutex);
        std::string echo;
        if (how == "decoded") {
            for (const auto& [name, value] : http::url::ParseForm(q.body))
                echo += name + "=" + value + " ";
        } else {
            echo = q.body;
            // Lowers just the two digits after each percent sign, so "%C3%A9" becomes "%c3%a9" and
            // the letters of the values keep their case. A search for the upper-case spelling
            // alone would miss this echo.
            if (how == "sent, lowercase hex")
                for (size_t i = 0; i + 2 < echo.size(); ++i)
                    if (echo[i] == '%')
                        for (size_t j = i + 1; j <= i + 2; ++j)
                            echo[j] = char(std::tolower((unsigned char)echo[j]));
        }
        // Returns before the status is set to 400: the answer goes out as a success of the wrong
        // type, the case whose error text quotes the Content-Type.
        if (where == "content-type") {
            r.set_content(R"({"access_token":"a","token_type":"bearer"})", "text/plain; " + echo);
            return;
        }
        r.status = 400;
        // The last branch puts the echo into the error code itself. dump() throws on text that
        // isn't valid UTF-8, so the secrets below hold whole byte sequences.
        const nlohmann::json body = where == "description" ? nlohmann::json{{"error", "invalid_grant"}, {"error_description", echo}}
                                    : where == "uri"       ? nlohmann::json{{"error", "e"}, {"error_uri", echo}}
                                                           : nlohmann::json{{"error", echo}};
        r.set_content(body.dump(), "application/json");
    });
    mock.Start();
    struct CSecrets {
        const char* name;
        std::string code, verifier, refresh;
    };
    // The verifier's alphabet is the same encoded or not; the code and the refresh token may
    // hold anything, and their encoded forms differ from them.
    const CSecrets sets[] = {
        {"plain", "SNTLcode81", "SNTLverifier82-0123456789abcdefghijklmnopqrs", "SNTLrefresh83"},
        {"encoded differently", "SNTL code+81/&=\xc3\xa9", "SNTL~verifier.82_0123456789abcdefghijklmnopq",
         "SNTL/refresh+83 \xe2\x82\xac%"},
    };
    for (const auto& set : sets) {
        for (const char* echo : {"decoded", "sent", "sent, lowercase hex"}) {
            for (const char* place : {"description", "uri", "code", "content-type"}) {
                SCOPED_TRACE(std::string(set.name) + ", " + echo + ", " + place);
                {
                    // The inner block releases the lock before the calls. The handler takes the
                    // same mutex, so holding it while BlockOn waits for the answer would leave
                    // both waiting on each other.
                    std::lock_guard lock(mutex);
                    where = place;
                    how = echo;
                }
                const std::string texts[] = {
                    http::runtime::BlockOn(OauthGetTokensAsync({"client", mock.Url("/token"), set.verifier, set.code},
                                                               TrustingBuilder()))
                        ->err_to_string(),
                    http::runtime::BlockOn(
                        OauthExchangeTokensAsync({"client", mock.Url("/token"), set.refresh}, TrustingBuilder()))
                        ->err_to_string(),
                };
                for (const auto& text : texts) {
                    // The marker and the untouched client_id have to be there: an error text that
                    // simply dropped the echo would pass the searches below without showing that
                    // redaction works, and one that hid everything would be of no use.
                    EXPECT_NE(text.find("<redacted>"), std::string::npos) << text;
                    EXPECT_NE(text.find("client_id=client"), std::string::npos) << text;
                    // Both texts are searched for all three secrets, as they stand and encoded. In
                    // the plain set the two searches are the same; in the other set the code and
                    // refresh token differ between them.
                    for (const std::string& secret : {set.code, set.verifier, set.refresh}) {
                        EXPECT_EQ(text.find(secret), std::string::npos) << text;
                        EXPECT_EQ(text.find(http::url::EncodeFormPart(secret)), std::string::npos) << text;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace api::auth::oauth

// Error types and text helpers without a network: request-error descriptions, status texts,
// the 500-character cut and URL redaction.

#include "services/http/detail/engine.h"
#include "services/http/error_handler.h"
#include "services/http/kinds.h"
#include "services/http/redact.h"
#include "services/http/result.h"

#include <gtest/gtest.h>

namespace api::http {
namespace {

TEST(RequestError, DescriptionFollowsTheClientKind)
{
    struct CCase {
        const char* name;
        Error inner;
        std::string expected;
    };
    const Error cause("tcp connect error", Error("Connection refused"));
    const CCase cases[] = {
        {"timeout", Error("error sending request for url (u)", cause, std::string(KindClientTimeout)),
         "request timed out: error sending request for url (u): tcp connect error: Connection refused"},
        {"connect", Error("error sending request for url (u)", cause, std::string(KindClientConnect)),
         "failed to connect to the server: error sending request for url (u): tcp connect error: Connection refused"},
        {"body", Error("request or response body error", std::string(KindClientBody)),
         "failed to read the response body: request or response body error"},
        {"decode", Error("error decoding response body", std::string(KindClientDecode)),
         "failed to decode the response: error decoding response body"},
        {"other_client", Error("builder error", std::string(KindClientOther)), "request failed: builder error"},
        {"layer_error", Error("Request failed after 3 retries", Error("last", std::string(KindClientConnect))),
         "request failed: Request failed after 3 retries: last"},
        {"empty_causes_dropped", Error("error sending request", Error("", Error("reset")), std::string(KindClientOther)),
         "request failed: error sending request: reset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Error wrapped = result::RequestError::From(c.inner);
        EXPECT_EQ(wrapped.to_string(), c.expected);
        EXPECT_TRUE(wrapped.has_kind(KindRequestError));
        // The inner error's kind stays testable.
        if (!c.inner.links().front().kind.empty()) {
            EXPECT_TRUE(wrapped.has_kind(c.inner.links().front().kind));
        }
    }
}

TEST(ResponseStatusError, TextAndPhrases)
{
    struct CCase {
        uint16_t status;
        const char* expected;
    };
    const CCase cases[] = {{404, "404 Not Found"}, {302, "302 Found"}, {599, "599 <unknown status code>"},
                           {200, "200 OK"}, {429, "429 Too Many Requests"}, {0, "0 <unknown status code>"}};
    for (const auto& c : cases)
        EXPECT_EQ(result::StatusText(c.status), c.expected);
    result::ResponseStatusError error{401, "https://h/p", "denied"};
    EXPECT_EQ(error.ToError().to_string(), "HTTP status error (401 Unauthorized) for url (https://h/p)\nResponse: denied");
    EXPECT_EQ(error.ToError().links().size(), 1u);
}

TEST(TruncatedBody, CutsAfter500Characters)
{
    struct CCase {
        const char* name;
        std::string piece;  // repeated
        size_t count;
        size_t expectedBytes;
    };
    const CCase cases[] = {
        {"ascii_short", "a", 499, 499}, {"ascii_exact", "a", 500, 500},   {"ascii_long", "a", 501, 500},
        {"two_byte", "\xD0\xB6", 600, 1000}, {"three_byte", "\xE2\x82\xAC", 600, 1500},
        {"four_byte", "\xF0\x9F\x98\x80", 600, 2000}, {"empty", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (size_t i = 0; i < c.count; ++i)
            text += c.piece;
        EXPECT_EQ(error_handler::TruncatedBody(text), text.substr(0, c.expectedBytes));
    }
}

TEST(RedactUrl, MasksSecretsOnly)
{
    struct CCase {
        const char* input;
        const char* expected;
    };
    const CCase cases[] = {
        {"https://api.example/v1/models", "https://api.example/v1/models"},
        {"http://user:secret@proxy:8080/", "http://user:***@proxy:8080/"},
        {"http://user@proxy:8080/", "http://user@proxy:8080/"},
        {"https://h/p?key=abc&alt=json", "https://h/p?key=***&alt=json"},
        {"https://h/p?API_KEY=abc", "https://h/p?API_KEY=***"},
        {"https://h/cb?code=c1&state=s&code_verifier=v&client_secret=x&refresh_token=r&access_token=a&token=t",
         "https://h/cb?code=***&state=s&code_verifier=***&client_secret=***&refresh_token=***&access_token=***&token=***"},
        {"https://h/p?monkey=1&key", "https://h/p?monkey=1&key"},
        {"https://h/p#key=abc", "https://h/p#key=abc"},
        {"https://u:p@h/p?key=1#f", "https://u:***@h/p?key=***#f"},
        {"not a url?token=t", "not a url?token=***"},
        // Names are decided as the server decodes them.
        {"https://h/p?api%5Fkey=abc&alt=json", "https://h/p?api%5Fkey=***&alt=json"},
        {"https://h/p?%6B%65%79=abc", "https://h/p?%6B%65%79=***"},
        {"https://h/p?access%5ftoken=a&code%=c", "https://h/p?access%5ftoken=***&code%=c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactUrl(c.input), c.expected) << c.input;
}

TEST(WithUserAgent, ReplacesAnEarlierValueAndNothingElse)
{
    ClientBuilder builder;
    builder.DefaultHeader("User-Agent", "other/1").DefaultHeader("x-api-key", "k").Timeout(std::chrono::seconds(5));
    ClientBuilder with = WithUserAgent(builder);
    const auto& headers = with.Settings().defaultHeaders;
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].second, "OrvaneClient/0.0.4");
    EXPECT_EQ(headers[1], Header("x-api-key", "k"));
    EXPECT_EQ(with.Settings().timeout, std::chrono::milliseconds(5000));
}

} // namespace
} // namespace api::http

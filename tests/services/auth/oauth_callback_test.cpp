// The request line of the redirect and the page that answers it, on their own.

#include "services/auth/oauth_callback.h"

#include <asio/error.hpp>

#include <gtest/gtest.h>

namespace api::auth::oauth {
namespace {

// Folds either outcome into one string, so a single comparison checks both which outcome it is and
// its text. The brackets keep an empty state visible: a code without a state reads "code [abc]
// state []".
std::string Text(const Result<OauthCallbackResult>& result)
{
    if (!result.has_value())
        return "error: " + result.err_to_string();
    return "code [" + result.value().auth_code + "] state [" + result.value().state + "]";
}

// The rows fix how a line is read: it is cut at white space, Unicode spaces included, and the
// second piece is the address. An error parameter wins over a code wherever it stands, a repeated
// name takes its last value, and an empty code counts as no code. For "code=a%20b+c&state=s%2Bt",
// both "%20" and "+" become spaces while "%2B" becomes a plus, giving "a b c" and "s+t".
TEST(ParseCallback, RequestLines)
{
    struct CCase {
        const char* name;
        std::string line;
        std::string expected;
    };
    const CCase cases[] = {
        {"get", "GET /callback?code=abc&state=xyz HTTP/1.1\r\n", "code [abc] state [xyz]"},
        {"post", "POST /cb?state=s&code=abc HTTP/1.1\r\n", "code [abc] state [s]"},
        {"escape_and_plus_are_spaces", "GET /cb?code=a%20b+c&state=s%2Bt HTTP/1.1\r\n", "code [a b c] state [s+t]"},
        {"code_twice_last_wins", "GET /cb?code=first&state=s&code=second HTTP/1.1\r\n", "code [second] state [s]"},
        {"empty_code", "GET /cb?code=&state=s HTTP/1.1\r\n", "error: No authorization code in callback"},
        {"code_without_state", "GET /cb?code=abc HTTP/1.1\r\n", "code [abc] state []"},
        {"no_query", "GET /favicon.ico HTTP/1.1\r\n", "error: No authorization code in callback"},
        {"error_without_description", "GET /cb?error=access_denied&state=s HTTP/1.1\r\n",
         "error: OAuth authorization error: access_denied \u2014 "},
        {"error_with_description", "GET /cb?error=access_denied&error_description=User+said+no HTTP/1.1\r\n",
         "error: OAuth authorization error: access_denied \u2014 User said no"},
        {"error_before_code", "GET /cb?code=abc&error=denied&state=s HTTP/1.1\r\n",
         "error: OAuth authorization error: denied \u2014 "},
        {"angle_brackets_kept_in_text", "GET /cb?error=x&error_description=%3Cb%3E%26 HTTP/1.1\r\n",
         "error: OAuth authorization error: x \u2014 <b>&"},
        {"one_word_with_its_line_end", "GET\r\n", "error: Invalid HTTP request line: GET\r\n"},
        {"nothing_at_all", "", "error: Invalid HTTP request line: "},
        {"only_white_space", " \t\r\n", "error: Invalid HTTP request line:  \t\r\n"},
        {"two_pieces_are_enough", "GET /cb?code=abc", "code [abc] state []"},
        {"question_mark_inside_query", "GET /cb?code=a?b&state=s HTTP/1.1\n", "code [a?b] state [s]"},
        {"path_ignored", "GET http://127.0.0.1:1/x/y?code=abc HTTP/1.1\r\n", "code [abc] state []"},
        {"tab_separated", "GET\t/cb?code=abc\tHTTP/1.1", "code [abc] state []"},
        {"no_break_space_separates", "GET\u00a0/cb?code=nb", "code [nb] state []"},
        {"ideographic_space_separates", "GET\u3000/cb?code=wide\u3000HTTP/1.1", "code [wide] state []"},
        {"non_ascii_value", "GET /cb?code=%E6%97%A5 HTTP/1.1", "code [\u65e5] state []"},
        {"bad_escape_kept", "GET /cb?code=%zz HTTP/1.1", "code [%zz] state []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(ParseCallback(c.line)), c.expected);
    }
}

// CallbackState keeps apart what ParseCallback merges: a missing state is nullopt here, while
// "state=" gives an empty string. ParseCallback shows both as an empty state.
TEST(ParseCallback, StateOfALine)
{
    EXPECT_EQ(CallbackState("GET /cb?code=a&state=s1&state=s2 HTTP/1.1"), "s2");
    // The state is read beside an error too, and a decoded space stays a value of one character
    // instead of being trimmed away.
    EXPECT_EQ(CallbackState("GET /cb?error=e&state=%20 HTTP/1.1"), " ");
    EXPECT_EQ(CallbackState("GET /cb?code=a&state= HTTP/1.1"), "");
    EXPECT_EQ(CallbackState("GET /cb?code=a HTTP/1.1"), std::nullopt);
    // With one piece on the line there is no second piece to take as the address, so the state in
    // it is not found.
    EXPECT_EQ(CallbackState("/cb?state=s"), std::nullopt);
}

// The length 255 counts the page after the blank line: 16 bytes for the doctype line, 70 for the
// head, 95 for the body tag and heading, 67 for the paragraph line and 7 for the closing tag. The
// title stands in the page twice, so one more byte in it adds two to the length.
constexpr std::string_view EnglishAnswer =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Connection: close\r\n"
    "Content-Length: 255\r\n"
    "Content-Security-Policy: default-src 'self'; style-src 'unsafe-inline';\r\n"
    "X-Frame-Options: DENY\r\n"
    "\r\n"
    "<!DOCTYPE html>\n"
    "<html><head><title>Zivi razi DU Authorization Complete</title></head>\n"
    "<body style=\"font-family:ui-sans-serif,sans-serif\"><h1>Zivi razi DU Authorization Complete</h1>"
    "<p>You may close this page and go back to Zivi razi DU.</p></body>\n"
    "</html>";

TEST(ResponsePage, EnglishSuccessByteForByte)
{
    // The code "c" and state "s" appear nowhere in the expected answer: the success page is the
    // same whatever values arrived.
    EXPECT_EQ(OauthResponseBody(OauthCallbackResult{"c", "s"}, LangID::En), EnglishAnswer);
}

TEST(ResponsePage, ErrorPageEscapesTheMessageOnly)
{
    // The inner Error is the cause and must stay out of the page. The outer message holds the five
    // characters with a meaning in HTML, and each has to be escaped once: escaping "&" after "<"
    // would turn "&lt;" into "&amp;lt;".
    const Result<OauthCallbackResult> outcome =
        Error("OAuth authorization error: x \u2014 <b>\"a\" & 'b'</b>", Error("a cause never shown"));
    const std::string page = "<!DOCTYPE html>\n<html><head><title>OAuth Error</title></head>\n"
                             "<body style=\"font-family:ui-sans-serif,sans-serif\"><h1>OAuth Error</h1>"
                             "<pre>OAuth authorization error: x \u2014 &lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt;"
                             "</pre></body>\n</html>";
    // The length comes from the escaped page, so the entities count in full, as does each byte of
    // the dash.
    const std::string expected = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n"
                                 "Connection: close\r\nContent-Length: " +
                                 std::to_string(page.size()) +
                                 "\r\nContent-Security-Policy: default-src 'self'; style-src 'unsafe-inline';\r\n"
                                 "X-Frame-Options: DENY\r\n\r\n" + page;
    EXPECT_EQ(OauthResponseBody(outcome, LangID::En), expected);
}

// The page's length counts bytes; each language's texts appear where they belong.
TEST(ResponsePage, LanguagesAndByteLengths)
{
    struct CCase {
        const char* name;
        LangID lang;
        const char* title;
        const char* errorTitle;
    };
    // The last two rows use values without a name in this table: such a language gets the English
    // texts instead of failing.
    const CCase cases[] = {
        {"english", LangID::En, "Zivi razi DU Authorization Complete", "OAuth Error"},
        {"japanese", LangID::Ja, "Zivi razi DU の認証が完了しました", "OAuth エラー"},
        {"simplified_chinese", LangID::ZhCn, "Zivi razi DU 授权完成", "OAuth 错误"},
        {"traditional_chinese", LangID::ZhTw, "Zivi razi DU 授權完成", "OAuth 錯誤"},
        {"german_falls_back_to_english", LangID(1031), "Zivi razi DU Authorization Complete", "OAuth Error"},
        {"zero_falls_back_to_english", LangID(0), "Zivi razi DU Authorization Complete", "OAuth Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool bError : {false, true}) {
            const Result<OauthCallbackResult> outcome =
                bError ? Result<OauthCallbackResult>(Error("No authorization code in callback"))
                       : Result<OauthCallbackResult>(OauthCallbackResult{"c", ""});
            const std::string answer = OauthResponseBody(outcome, c.lang);
            const size_t split = answer.find("\r\n\r\n");
            // This must stop the test: npos + 4 wraps round to 3, so the substr below would take
            // nearly the whole answer for the page.
            ASSERT_NE(split, std::string::npos);
            const std::string page = answer.substr(split + 4);
            // The line end belongs to the search text; without it a length of 25 would also be
            // found inside "Content-Length: 255".
            EXPECT_NE(answer.find("Content-Length: " + std::to_string(page.size()) + "\r\n"), std::string::npos);
            const std::string heading = bError ? c.errorTitle : c.title;
            EXPECT_NE(page.find("<title>" + heading + "</title>"), std::string::npos);
            EXPECT_NE(page.find("<h1>" + heading + "</h1>"), std::string::npos);
        }
    }
    // A Japanese page holds characters of three bytes each, so its length in bytes exceeds its
    // length in characters.
    const std::string ja = OauthResponseBody(OauthCallbackResult{"c", ""}, LangID::Ja);
    // The page holds 38 characters of three bytes, ten in each of the two titles and eighteen in
    // the paragraph. Its 287 bytes are therefore 287 - 2 * 38 = 211 characters.
    EXPECT_NE(ja.find("Content-Length: 287\r\n"), std::string::npos) << ja;
    EXPECT_NE(ja.find("<p>このページを閉じて Zivi razi DU に戻ってください。</p>"), std::string::npos);
}

TEST(LangId, DebugText)
{
    EXPECT_EQ(LangIdDebugText(LangID::En), "En");
    EXPECT_EQ(LangIdDebugText(LangID::Ja), "Ja");
    EXPECT_EQ(LangIdDebugText(LangID::ZhCn), "ZhCn");
    EXPECT_EQ(LangIdDebugText(LangID::ZhTw), "ZhTw");
    // A value without a name prints as its decimal number, so the text still tells which language
    // was asked for.
    EXPECT_EQ(LangIdDebugText(LangID(1031)), "1031");
}

// The same condition can arrive in the generic category, the system category or as an asio value,
// and each has to be recognised. A comparison of bare numbers or of one category would miss some
// of them.
TEST(PortConflict, ErrorKinds)
{
    EXPECT_TRUE(IsPortConflict(std::make_error_code(std::errc::address_in_use)));
    EXPECT_TRUE(IsPortConflict(std::error_code(EADDRINUSE, std::system_category())));
    EXPECT_TRUE(IsPortConflict(asio::error::address_in_use));
    // This system value counts as a conflict although the portable permission_denied below does
    // not, so the check can't simply accept that condition as well.
    EXPECT_TRUE(IsPortConflict(std::error_code(10013, std::system_category())));
    EXPECT_FALSE(IsPortConflict(std::make_error_code(std::errc::permission_denied)));
    EXPECT_FALSE(IsPortConflict(std::make_error_code(std::errc::address_not_available)));
    // A default error code means success, which is no conflict.
    EXPECT_FALSE(IsPortConflict(std::error_code()));
}

} // namespace
} // namespace api::auth::oauth

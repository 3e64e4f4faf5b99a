// The redirect listener with a test browser on raw connections: which requests end the call,
// which are answered and ignored, the limits, and what is not served.

#include "services/auth/oauth_callback.h"
#include "tests/services/auth/oauth_test_util.h"
#include "tests/support/net/child_sockets.h"
#include "tests/support/net/mock_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace api::auth::oauth {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr const char* State = "st-8f3a";

std::string Text(const ResultOauthCallbackResult& result)
{
    if (!result.has_value())
        return "error: " + result.err_to_string();
    return "code [" + result.value().auth_code + "] state [" + result.value().state + "]";
}

uint16_t Port()
{
    return uint16_t(ov::test::FreeLoopbackPort());
}

// Requests that carry the expected state end the call with their outcome and page.
TEST(Listener, MatchingRequestsEndTheCall)
{
    struct CCase {
        const char* name;
        std::string request;
        const char* status;
        std::string expected;
    };
    const CCase cases[] = {
        {"get_with_code", "GET /callback?code=abc&state=st-8f3a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         "HTTP/1.1 200 OK", "code [abc] state [st-8f3a]"},
        {"post_with_code", "POST /?state=st-8f3a&code=a%20b+c HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 200 OK", "code [a b c] state [st-8f3a]"},
        {"line_without_headers_or_line_end", "GET /cb?code=x&state=st-8f3a", "HTTP/1.1 200 OK",
         "code [x] state [st-8f3a]"},
        {"authorization_refused", "GET /cb?error=access_denied&state=st-8f3a HTTP/1.1\r\n\r\n",
         "HTTP/1.1 400 Bad Request", "error: OAuth authorization error: access_denied \u2014 "},
        {"error_and_code", "GET /cb?code=abc&error=e&error_description=%3Cb%3E&state=st-8f3a HTTP/1.1\r\n\r\n",
         "HTTP/1.1 400 Bad Request", "error: OAuth authorization error: e \u2014 <b>"},
        {"empty_code", "GET /cb?code=&state=st-8f3a HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
         "error: No authorization code in callback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t port = Port();
        auto listening = StartListening(port, State);
        CBrowserConn browser(port);
        ASSERT_TRUE(browser.Connected());
        browser.Send(c.request);
        if (c.request.back() != '\n')
            browser.ShutdownSend();
        const std::string answer = browser.ReadAll();
        EXPECT_EQ(StatusLine(answer), c.status);
        EXPECT_EQ(Text(*listening.get()), c.expected);
        if (c.expected.find("<b>") != std::string::npos) {
            EXPECT_NE(answer.find("<pre>OAuth authorization error: e \u2014 &lt;b&gt;</pre>"), std::string::npos);
        }
    }
}

// Requests without the expected state are answered and ignored, one after another on one
// listener, until the right one comes.
TEST(Listener, OtherRequestsAreAnsweredAndIgnored)
{
    struct CCase {
        const char* name;
        std::string request;
        bool bCloseFirst;    ///< the browser closes its side before the listener answers
        const char* status;  ///< empty: closed without an answer
        const char* shown;   ///< in the page
    };
    const CCase cases[] = {
        {"wrong_state", "GET /cb?code=evil&state=st-8f3b HTTP/1.1\r\n\r\n", false, "HTTP/1.1 400 Bad Request",
         "<pre>OAuth state does not match the sign-in request</pre>"},
        {"code_without_state", "GET /cb?code=evil HTTP/1.1\r\n\r\n", false, "HTTP/1.1 400 Bad Request",
         "<pre>OAuth state does not match the sign-in request</pre>"},
        {"longer_state", "GET /cb?code=evil&state=st-8f3ax HTTP/1.1\r\n\r\n", false, "HTTP/1.1 400 Bad Request",
         "does not match"},
        {"error_with_wrong_state", "GET /cb?error=access_denied&state=x HTTP/1.1\r\n\r\n", false,
         "HTTP/1.1 400 Bad Request", "<pre>OAuth authorization error: access_denied \u2014 </pre>"},
        {"favicon", "GET /favicon.ico HTTP/1.1\r\n\r\n", false, "HTTP/1.1 400 Bad Request",
         "<pre>No authorization code in callback</pre>"},
        {"one_word", "GET\r\n", false, "HTTP/1.1 400 Bad Request", "<pre>Invalid HTTP request line: GET\r\n</pre>"},
        {"closed_before_sending", "", true, "HTTP/1.1 400 Bad Request", "<pre>Invalid HTTP request line: </pre>"},
        {"line_too_long", "GET /cb?code=x&state=st-8f3a&pad=" + std::string(9000, 'p') + " HTTP/1.1\r\n\r\n", false,
         "HTTP/1.1 414 URI Too Long", "<pre>Request line too long</pre>"},
        {"line_of_exactly_the_limit", "GET /cb?code=x&pad=" + std::string(8192 - 30, 'p') + " HTTP/1.1\r\n", false,
         "HTTP/1.1 400 Bad Request", "does not match"},
        {"not_utf8", "GET /cb?code=x&state=st-8f3a\xff HTTP/1.1\r\n\r\n", false, "", ""},
    };
    ASSERT_EQ(cases[8].request.size(), 8192u);
    const uint16_t port = Port();
    auto listening = StartListening(port, State);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBrowserConn browser(port);
        ASSERT_TRUE(browser.Connected());
        browser.Send(c.request);
        if (c.bCloseFirst)
            browser.ShutdownSend();
        const std::string answer = browser.ReadAll();
        EXPECT_EQ(StatusLine(answer), c.status);
        EXPECT_NE(answer.find(c.shown), std::string::npos) << answer;
        EXPECT_EQ(listening.wait_for(0s), std::future_status::timeout);
    }
    const std::string answer = BrowserRequest(port, "GET /cb?code=good&state=st-8f3a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(*listening.get()), "code [good] state [st-8f3a]");
}

// A connection that says nothing is closed unanswered after the read limit, while another
// connection's redirect goes through.
TEST(Listener, SilentConnectionClosedAfterReadLimit)
{
    const uint16_t port = Port();
    auto listening = StartListening(port, State, {std::chrono::seconds(60), 300ms});
    CBrowserConn silent(port);
    ASSERT_TRUE(silent.Connected());
    EXPECT_EQ(silent.ReadAll(), "");  // the end of the stream, and no page
    EXPECT_EQ(listening.wait_for(0s), std::future_status::timeout);
    CBrowserConn second(port);
    second.Send("GET /cb?code=c2&state=st-8f3a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(second.ReadAll()), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(*listening.get()), "code [c2] state [st-8f3a]");
}

TEST(Listener, SilentConnectionDoesNotHoldUpAnother)
{
    const uint16_t port = Port();
    auto listening = StartListening(port, State);
    CBrowserConn silent(port);
    ASSERT_TRUE(silent.Connected());
    const std::string answer = BrowserRequest(port, "GET /cb?code=c3&state=st-8f3a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(*listening.get()), "code [c3] state [st-8f3a]");
    EXPECT_EQ(silent.ReadAll(), "");  // closed with the call, unanswered
}

TEST(Listener, WaitLimitEndsTheCall)
{
    const uint16_t port = Port();
    auto listening = StartListening(port, State, {200ms, std::chrono::seconds(60)});
    CBrowserConn silent(port);
    ASSERT_TRUE(silent.Connected());
    EXPECT_EQ(Text(*listening.get()), "error: Timed out waiting for OAuth callback");
    EXPECT_EQ(silent.ReadAll(), "");
    EXPECT_FALSE(CBrowserConn(port, false, false).Connected());  // the listener is closed
}

TEST(Listener, PortTakenFailsWithTheSystemText)
{
    ov::test::CRawListener holder;
    auto result = http::runtime::BlockOn(OauthListenCallbackAsync(uint16_t(holder.Port()), LangID::En, State));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), std::make_error_code(std::errc::address_in_use).message());
}

TEST(Listener, Ipv6LoopbackNotServed)
{
    const uint16_t port = Port();
    auto listening = StartListening(port, State);
    ASSERT_TRUE(CBrowserConn(port).Connected());  // up on 127.0.0.1 (an empty request, ignored)
    CBrowserConn v6(port, true, false);
    EXPECT_FALSE(v6.Connected());
    EXPECT_EQ(StatusLine(BrowserRequest(port, "GET /?code=c&state=st-8f3a HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
    EXPECT_TRUE(listening.get()->has_value());
}

// Sixteen connections are served at once; a seventeenth takes the place of the oldest that has
// sent nothing for the silent grace, so idle connections never hold up a redirect.
TEST(Listener, NewConnectionReplacesTheOldestIdleOne)
{
    const uint16_t port = Port();
    CListenLimits limits;
    limits.silentGrace = 0ms;
    auto listening = StartListening(port, State, limits);
    std::vector<std::unique_ptr<CBrowserConn>> open;
    for (size_t i = 0; i < MaxCallbackConnections; ++i) {
        open.push_back(std::make_unique<CBrowserConn>(port));
        ASSERT_TRUE(open.back()->Connected());
    }
    // The first has begun its line: it is kept, and the second, idle, goes first.
    open[0]->Send("GET /cb?code=first");
    std::this_thread::sleep_for(100ms);
    CBrowserConn redirect(port);
    redirect.Send("GET /cb?code=late&state=st-8f3a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(redirect.ReadAll()), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(*listening.get()), "code [late] state [st-8f3a]");
    EXPECT_EQ(open[1]->ReadAll(), "");
}

// One local thread loops "connect, send one byte, keep open" while the browser's redirect comes
// a second later: the redirect, whose whole line waits in its socket before its task runs, is
// never the connection closed to make room. Twenty runs, every one answered.
TEST(Listener, OneByteFloodDoesNotStopTheSignIn)
{
    constexpr int Runs = 20;
    constexpr size_t KeptOpen = 256;  // the flood's connections held at once
    for (int run = 0; run < Runs; ++run) {
        SCOPED_TRACE(run);
        const uint16_t port = Port();
        auto listening = StartListening(port, State);
        std::atomic<bool> bStop{false};
        std::atomic<size_t> flooded{0};
        std::thread flood([&] {
            std::vector<std::unique_ptr<CBrowserConn>> ring(KeptOpen);
            for (size_t i = 0; i < 1'000'000 && !bStop.load(); ++i) {
                auto conn = std::make_unique<CBrowserConn>(port, false, false);
                if (!conn->Connected())
                    continue;
                conn->Send("G");
                ring[i % KeptOpen] = std::move(conn);
                flooded.fetch_add(1);
            }
        });
        std::this_thread::sleep_for(1s);
        CBrowserConn redirect(port);
        ASSERT_TRUE(redirect.Connected());
        redirect.Send("GET /callback?code=real&state=st-8f3a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::string answer = redirect.ReadAll();
        bStop = true;
        flood.join();
        EXPECT_GT(flooded.load(), MaxCallbackConnections);
        EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
        EXPECT_EQ(Text(*listening.get()), "code [real] state [st-8f3a]");
    }
}

// With every slot held by a connection that sent part of a line, the one that sent nothing yet
// (it has just come) is kept over them; then its line arrives and is answered.
TEST(Listener, PartLinesMakeRoomBeforeAJustOpenedConnection)
{
    const uint16_t port = Port();
    CListenLimits limits;
    limits.silentGrace = 60s;
    auto listening = StartListening(port, State, limits);
    std::vector<std::unique_ptr<CBrowserConn>> partial;
    for (size_t i = 0; i < MaxCallbackConnections - 1; ++i) {
        partial.push_back(std::make_unique<CBrowserConn>(port));
        ASSERT_TRUE(partial.back()->Connected());
        partial.back()->Send("G");
    }
    CBrowserConn browser(port);
    ASSERT_TRUE(browser.Connected());
    // More connections that send a byte: each pushes out a partial one, never the browser.
    std::vector<std::unique_ptr<CBrowserConn>> more;
    for (size_t i = 0; i < 2 * MaxCallbackConnections; ++i) {
        more.push_back(std::make_unique<CBrowserConn>(port));
        more.back()->Send("G");
    }
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(partial[i]->Readable(10s)) << i;
    browser.Send("GET /cb?code=kept&state=st-8f3a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(browser.ReadAll()), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(*listening.get()), "code [kept] state [st-8f3a]");
}

TEST(Listener, HundredIdleConnectionsThenTheRedirect)
{
    const uint16_t port = Port();
    auto listening = StartListening(port, State);
    std::vector<std::unique_ptr<CBrowserConn>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<CBrowserConn>(port));
        ASSERT_TRUE(idle.back()->Connected());
    }
    // Idle connections that held the listener up would hold it for good: the bound only
    // ends a failing run, far beyond what a load delays.
    CBrowserConn redirect(port);
    redirect.Send("GET /cb?code=real&state=st-8f3a HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(redirect.Readable(60s));
    EXPECT_EQ(StatusLine(redirect.ReadAll()), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(*listening.get()), "code [real] state [st-8f3a]");
}

// A connection that sends no byte within the first-byte limit is closed unanswered; one that
// has begun its line keeps the longer read limit. The limit leaves the slow connection, which
// sends right after it connects, far more time than a load delays it by.
TEST(Listener, FirstByteLimit)
{
    const uint16_t port = Port();
    CListenLimits limits;
    limits.firstByte = 2s;
    auto listening = StartListening(port, State, limits);
    CBrowserConn silent(port);
    CBrowserConn slow(port);
    ASSERT_TRUE(silent.Connected() && slow.Connected());
    slow.Send("GET /cb?code=slow");
    EXPECT_TRUE(silent.Readable(60s));
    EXPECT_EQ(silent.ReadAll(), "");
    EXPECT_FALSE(slow.Readable(400ms));
    slow.Send("&state=st-8f3a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(slow.ReadAll()), "HTTP/1.1 200 OK");
    EXPECT_EQ(Text(*listening.get()), "code [slow] state [st-8f3a]");
}

// Without a state every redirect would match: the call is refused before it listens.
TEST(Listener, EmptyStateRefused)
{
    const uint16_t port = Port();
    auto result = http::runtime::BlockOn(OauthListenCallbackAsync(port, LangID::En, ""));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), ErrNoState);
    EXPECT_FALSE(CBrowserConn(port, false, false).Connected());
}

// Port 0 names no redirect address: refused at once instead of waiting on a port the system picks.
TEST(Listener, PortZeroRefused)
{
    auto result = http::runtime::BlockOn(OauthListenCallbackAsync(0, LangID::En, State, {200ms, std::chrono::seconds(60)}));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), ErrPortZero);
}

// A child started during sign-in inherits neither the listening socket nor a connection.
TEST(Listener, ChildInheritsNoSocket)
{
    const std::set<std::string> before = ov::test::SocketsOf("/proc/self/fd");
    const uint16_t port = Port();
    auto listening = StartListening(port, State);
    CBrowserConn browser(port);
    ASSERT_TRUE(browser.Connected());
    browser.Send("GET /cb?code=");
    std::this_thread::sleep_for(100ms);  // accepted and being read
    const std::set<std::string> inherited = ov::test::ChildSockets();
    for (const std::string& socket : inherited)
        EXPECT_TRUE(before.contains(socket)) << socket;
    browser.Send("c&state=st-8f3a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(browser.ReadAll()), "HTTP/1.1 200 OK");
    EXPECT_TRUE(listening.get()->has_value());
}

// Codes that come with a refused or ignored redirect never reach the call's error text or
// standard error.
TEST(Listener, CodesStayOutOfErrorTextsAndStandardError)
{
    ::testing::internal::CaptureStderr();
    std::vector<std::string> texts;
    {
        const uint16_t port = Port();
        auto listening = StartListening(port, State);
        BrowserRequest(port, "GET /cb?code=SNTLcode81&error=access_denied&state=st-8f3a HTTP/1.1\r\n\r\n");
        texts.push_back(listening.get()->err_to_string());
    }
    {
        const uint16_t port = Port();
        auto listening = StartListening(port, State, {500ms, std::chrono::seconds(60)});
        BrowserRequest(port, "GET /cb?code=SNTLcode81&state=wrong HTTP/1.1\r\n\r\n");
        BrowserRequest(port, "GET /cb?code=SNTLcode81 HTTP/1.1\r\n\r\n");
        BrowserRequest(port, "/cb?code=SNTLcode81\r\n");
        texts.push_back(listening.get()->err_to_string());
    }
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find("SNTLcode81"), std::string::npos) << stderrText;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "OAuth authorization error: access_denied \u2014 ");
    EXPECT_EQ(texts[1], "Timed out waiting for OAuth callback");
}

} // namespace
} // namespace api::auth::oauth

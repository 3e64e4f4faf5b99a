// The crash-report client against a loopback mock: the body and headers sent, status errors,
// the proof-of-work producer, the address rules and callers on several threads.

#include "services/crash/api_runtime.h"
#include "services/ffi/crash_report.h"
#include "services/runtime/runtime.h"
#include "tests/support/net/mock_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace api {
namespace {

using namespace std::chrono_literals;

// A predictable proof that shows what the producer was given: the body's size and the first four
// characters of the address. An 84-byte body for an http address gives "proof-84" and "http",
// which the header checks can work out for themselves.
class CFixedProof : public IProofOfWork {
public:
    Result<ProofOfWork> Make(std::string_view url, std::string_view body) override
    {
        ++m_nCalls;
        if (m_bFail)
            return Error("proof refused");
        return ProofOfWork{"proof-" + std::to_string(body.size()), std::string(url.substr(0, 4))};
    }
    std::atomic<int> m_nCalls{0};
    bool m_bFail = false;
};

class CrashReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client follows the environment's proxy settings; the mocks are reached directly.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        auto& s = m_mock.Server();
        // Each request is held a moment, so that callers overlapping in time would show.
        s.Post("/api/121/crash-report", [this](const httplib::Request& q, httplib::Response&) {
            {
                // The lock ends before the pause. Held through it, overlapping requests would
                // queue here and the counter could never pass 1.
                std::lock_guard lock(m_mutex);
                m_bodies.push_back(q.body);
            }
            const int now = ++m_nInFlight;
            int seen = m_nMaxInFlight.load();
            // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
            // once this value is stored or another thread has stored one at least as high.
            while (now > seen && !m_nMaxInFlight.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(50ms);
            --m_nInFlight;
        });
        m_mock.Start();
    }

    // An empty base means the fixture's own mock. The proof producer is shared with the test,
    // which can make it fail through m_pProof.
    APIRuntime Make(std::string base = {})
    {
        auto made = APIRuntime::Make(base.empty() ? m_mock.Url("/") : base, "", m_pProof);
        EXPECT_TRUE(made.has_value()) << made.err_to_string();
        return std::move(made.value());
    }

    ov::test::CMockServer m_mock;
    std::shared_ptr<CFixedProof> m_pProof = std::make_shared<CFixedProof>();
    std::atomic<int> m_nInFlight{0};
    std::atomic<int> m_nMaxInFlight{0};
    std::mutex m_mutex;
    std::vector<std::string> m_bodies;  ///< as the handler read them (the mock records no POST body)
};

TEST_F(CrashReport, BodyKeysInOrderAndHeaders)
{
    // The base address has a path and a query on purpose: the request must still go to
    // /api/121/crash-report, with neither of them kept.
    APIRuntime api = Make(m_mock.Url("/base/path/?q=1"));
    struct CCase {
        CrashReportParams params;
        const char* expected;
    };
    const CCase cases[] = {
        {{"", "it crashed", "stack \"quoted\"\n", true},
         R"({"Email":"","Description":"it crashed","Details":"stack \"quoted\"\n","DryRun":true})"},
        {{"me@example.com", "", "d\xc3\xa9", false},
         "{\"Email\":\"me@example.com\",\"Description\":\"\",\"Details\":\"d\xc3\xa9\",\"DryRun\":false}"},
        // Bytes that are not UTF-8 go as U+FFFD; the report is still sent.
        {{"m\xff@example.com", "\xc3", "a\xff\xfe" "b", false},
         "{\"Email\":\"m\xef\xbf\xbd@example.com\",\"Description\":\"\xef\xbf\xbd\",\"Details\":\"a\xef\xbf\xbd\xef\xbf\xbd"
         "b\",\"DryRun\":false}"},
    };
    for (const auto& c : cases) {
        auto result = api.crash_report(c.params);
        ASSERT_TRUE(result->has_value()) << result->err_to_string();
        const auto seen = m_mock.Seen().back();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.path, "/api/121/crash-report");
        // The handler stores the body before it replies, so once crash_report has returned the
        // last entry belongs to this call.
        const std::string body = m_bodies.back();
        EXPECT_EQ(body, c.expected);
        EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
        // The size must be that of the bytes sent, so the proof has to be made from the finished,
        // escaped body.
        EXPECT_EQ(seen.headers.find("X-Proof-Of-Work")->second, "proof-" + std::to_string(body.size()));
        EXPECT_EQ(seen.headers.find("X-Proof-Of-Work-Time")->second, "http");
    }
}

TEST_F(CrashReport, StatusErrorsAndRedirects)
{
    // The reply has 500 two-byte characters and then 1500 single ones. The error must quote
    // exactly the first 500 characters, which are 1000 bytes; a limit counted in bytes would cut
    // the text at 250.
    ov::test::CMockServer failing;
    failing.Server().Post("/api/121/crash-report", [](const httplib::Request&, httplib::Response& r) {
        r.status = 503;
        std::string body;
        for (int i = 0; i < 2000; ++i)
            body += i < 500 ? "\xc3\xa9" : "x";
        r.set_content(body, "text/plain; charset=utf-8");
    });
    failing.Start();
    APIRuntime api = Make(failing.Url("/"));
    auto result = api.crash_report({"", "d", "x", false});
    ASSERT_FALSE(result->has_value());
    std::string expected = "HTTP status error (503 Service Unavailable) for url (" +
                           failing.Url("/api/121/crash-report") + ")\nResponse: ";
    for (int i = 0; i < 500; ++i)
        expected += "\xc3\xa9";
    EXPECT_EQ(result->err_to_string(), expected);

    // A redirect counts as success and is not followed: a second request, to /elsewhere, would
    // make the count 2.
    ov::test::CMockServer moved;
    moved.Server().Post("/api/121/crash-report", [](const httplib::Request&, httplib::Response& r) {
        r.status = 302;
        r.set_header("Location", "/elsewhere");
    });
    moved.Start();
    APIRuntime redirected = Make(moved.Url("/"));
    EXPECT_TRUE(redirected.crash_report({"", "d", "x", false})->has_value());
    ASSERT_EQ(moved.Seen().size(), 1u);

    // Nothing listens on this port, so the connection fails. The test compares just the beginning
    // of the message, as rfind with position 0 can match nowhere else.
    const int closed = ov::test::FreeLoopbackPort();
    APIRuntime nowhere = Make("http://127.0.0.1:" + std::to_string(closed));
    auto refused = nowhere.crash_report({"", "d", "x", false});
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->err_to_string().rfind("failed to connect to the server: error sending request for url (", 0), 0u)
        << refused->err_to_string();
}

// Covers both ways to lack a proof: a client built through the bridge, which has no producer, and
// a producer that fails, whose own error must come back unchanged. A dry run needs a proof too.
TEST_F(CrashReport, WithoutAProofNothingIsSent)
{
    auto viaBridge = new_api_(m_mock.Url("/"), std::string());
    ASSERT_TRUE(viaBridge->has_value());
    auto result = viaBridge->value()->crash_report({"me@example.com", "d", "x", true});
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->err_to_string(), "crash report proof of work is not available");

    m_pProof->m_bFail = true;
    APIRuntime refusing = Make();
    EXPECT_EQ(refusing.crash_report({"", "d", "x", true})->err_to_string(), "proof refused");
    EXPECT_TRUE(m_mock.Seen().empty());
}

TEST_F(CrashReport, BaseAddressRules)
{
    struct CCase {
        const char* base;
        const char* second;
        const char* error;  ///< nullptr: accepted
    };
    const CCase cases[] = {
        {"https://reports.example", "", nullptr},
        {"HTTPS://reports.example/x", "", nullptr},
        {"http://localhost:9", "", nullptr},
        {"http://[::1]:9", "", nullptr},
        {"http://127.0.0.2:9", "", nullptr},
        {"http://reports.example", "", "the crash report service address must use https"},
        {"http://127.example", "", "the crash report service address must use https"},
        {"ftp://reports.example", "", "the crash report service address must use https"},
        {"reports.example", "", "relative URL without a base"},
        {"https://", "", "empty host"},
        {"https://reports.example", "\xff", "invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        auto made = new_api_(c.base, c.second);
        EXPECT_EQ(made->has_value(), c.error == nullptr);
        // Looks for the expected text anywhere in the message, so the wording around it may
        // differ.
        if (c.error && !made->has_value()) {
            EXPECT_NE(made->err_to_string().find(c.error), std::string::npos) << made->err_to_string();
        }
    }
}

// Both threads share one client, which must send their reports one at a time. Two threads with
// three calls each give 6 successes and 6 requests, and the handler's 50 ms pause would push the
// maximum to 2 if any two overlapped.
TEST_F(CrashReport, TwoThreadsTakeTurns)
{
    APIRuntime api = Make();
    std::atomic<int> succeeded{0};
    auto call = [&] {
        for (int i = 0; i < 3; ++i)
            succeeded += api.crash_report({"", "d", "x", true})->has_value();
    };
    std::thread a(call), b(call);
    a.join();
    b.join();
    EXPECT_EQ(succeeded.load(), 6);
    EXPECT_EQ(m_mock.Seen().size(), 6u);
    EXPECT_EQ(m_nMaxInFlight.load(), 1);
}

// A report sent from inside another blocking call of the library would wait on itself.
TEST_F(CrashReport, RefusedInsideABlockingCall)
{
    // This style starts the test program afresh for the child instead of going on from a bare
    // fork, which matters because the mock server's threads are already running here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // BlockOn runs the coroutine on the service runtime, so the report call inside it is the
    // forbidden nested one. It ends the process, which is why it runs in a death test's child.
    auto nested = [this]() {
        APIRuntime api = Make();
        auto body = [&]() -> asio::awaitable<Result<int>> {
            api.crash_report({"", "d", "x", true});
            co_return 1;
        };
        http::runtime::BlockOn(body());
    };
    // A matcher, not a regular expression: under the address sanitizer the regular-expression
    // match of the child's output hung in the parent.
    EXPECT_DEATH(nested(), ::testing::HasSubstr("bridge function APIRuntime::crash_report stopped: called on a thread of the service runtime"));
    EXPECT_TRUE(m_mock.Seen().empty());
}

} // namespace
} // namespace api

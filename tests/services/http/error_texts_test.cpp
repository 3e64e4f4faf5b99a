// Status checks and error texts against a loopback mock: the texts the application reads.

#include "services/http/error_handler.h"
#include "services/http/kinds.h"
#include "services/http/result.h"
#include "tests/services/http/http_test_util.h"
#include "tests/support/net/mock_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace api::http {
namespace {

using namespace std::chrono_literals;
using testing::MakeClient;

enum class CheckKind { Response, SendAndCheck };

// The text of the check's error, or "ok <status>" when it passed.
asio::awaitable<Result<std::string>> Checked(Client client, CheckKind kind, std::string url)
{
    Request request;
    request.url = std::move(url);
    if (kind == CheckKind::SendAndCheck) {
        auto checked = co_await error_handler::SendAndCheck(client, std::move(request));
        if (!checked.has_value())
            co_return checked.err_to_string();
        co_return "ok " + std::to_string(checked.value().Status());
    }
    auto sent = co_await client.Send(std::move(request));
    if (!sent.has_value())
        co_return result::RequestError::From(sent.error()).to_string();
    auto checked = co_await error_handler::CheckResponse(std::move(sent.value()));
    if (!checked.has_value())
        co_return checked.err_to_string();
    co_return "ok " + std::to_string(checked.value().Status());
}

std::string MixedText(size_t chars)
{
    // Two-, three- and four-byte characters in turn.
    const char* pieces[] = {"\xD0\xB6", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    std::string out;
    for (size_t i = 0; i < chars; ++i)
        out += pieces[i % 3];
    return out;
}

class ErrorTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = m_mock.Server();
        s.Get("/model", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("no such model", "text/plain");
        });
        s.Get("/moved", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "/ok");
        });
        s.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("fine", "text/plain"); });
        s.Get("/long", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content(MixedText(600), "text/plain; charset=utf-8");
        });
        s.Get("/odd", [](const httplib::Request&, httplib::Response& r) {
            r.status = 599;
            r.set_content("odd", "text/plain");
        });
        m_mock.Start();
    }
    ov::test::CMockServer m_mock;
};

TEST_F(ErrorTexts, ChecksGiveTheTextsTheApplicationReads)
{
    const int closedPort = ov::test::FreeLoopbackPort();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/v1";
    struct CCase {
        const char* name;
        CheckKind kind;
        std::string url;
        std::string expected;  // whole text, or its start when `bPrefix`
        bool bPrefix = false;
    };
    const CCase cases[] = {
        {"404_check_response", CheckKind::Response, m_mock.Url("/model"),
         "HTTP status error (404 Not Found) for url (" + m_mock.Url("/model") + ")\nResponse: no such model"},
        {"404_send_and_check", CheckKind::SendAndCheck, m_mock.Url("/model"),
         "HTTP status error (404 Not Found) for url (" + m_mock.Url("/model") + ")\nResponse: no such model"},
        {"302_send_and_check_passes", CheckKind::SendAndCheck, m_mock.Url("/moved"), "ok 302"},
        {"302_check_response_fails", CheckKind::Response, m_mock.Url("/moved"),
         "HTTP status error (302 Found) for url (" + m_mock.Url("/moved") + ")\nResponse: "},
        {"500_cut_to_500_characters", CheckKind::SendAndCheck, m_mock.Url("/long"),
         "HTTP status error (500 Internal Server Error) for url (" + m_mock.Url("/long") + ")\nResponse: " +
             MixedText(500)},
        {"500_whole_in_check_response", CheckKind::Response, m_mock.Url("/long"),
         "HTTP status error (500 Internal Server Error) for url (" + m_mock.Url("/long") + ")\nResponse: " +
             MixedText(600)},
        {"599_unknown_phrase", CheckKind::SendAndCheck, m_mock.Url("/odd"),
         "HTTP status error (599 <unknown status code>) for url (" + m_mock.Url("/odd") + ")\nResponse: odd"},
        {"connection_refused", CheckKind::SendAndCheck, refused,
         "failed to connect to the server: error sending request for url (" + refused + "): ", true},
        {"unparsable_address", CheckKind::SendAndCheck, "not a url",
         "request failed: builder error for url (not a url): relative URL without a base"},
    };
    Client client = MakeClient({}, RedirectPolicy::None);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = runtime::BlockOn(Checked(client, c.kind, c.url));
        ASSERT_TRUE(text->has_value());
        if (c.bPrefix) {
            EXPECT_EQ(text->value().substr(0, c.expected.size()), c.expected);
            // The causes follow: libcurl's description and the system's reason.
            EXPECT_NE(text->value().find("Connection refused"), std::string::npos) << text->value();
        } else {
            EXPECT_EQ(text->value(), c.expected);
        }
    }
}

TEST_F(ErrorTexts, StatusErrorsCarryTheirKind)
{
    auto body = [](Client client, std::string url) -> asio::awaitable<Result<Response>> {
        Request request;
        request.url = std::move(url);
        co_return co_await error_handler::SendAndCheck(client, std::move(request));
    };
    auto checked = runtime::BlockOn(body(MakeClient(), m_mock.Url("/model")));
    ASSERT_FALSE(checked->has_value());
    EXPECT_TRUE(checked->error().has_kind(KindStatusError));
    auto refused = runtime::BlockOn(body(MakeClient(), "http://127.0.0.1:" + std::to_string(ov::test::FreeLoopbackPort())));
    ASSERT_FALSE(refused->has_value());
    EXPECT_TRUE(refused->error().has_kind(KindRequestError));
    EXPECT_TRUE(refused->error().has_kind(KindClientConnect));
    EXPECT_FALSE(refused->error().has_kind(KindCauseConnectionLost));
}

} // namespace
} // namespace api::http

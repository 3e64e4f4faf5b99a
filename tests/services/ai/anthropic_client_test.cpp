// The Anthropic model listing against an HTTPS mock (paging by after_id, its guard, decoding
// failures) and the RFC 3339 creation times.

#include "services/ai/anthropic_client.h"
#include "tests/services/ai/ai_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace api::providers::anthropic {
namespace {

using testing::FastOptions;
using testing::Targets;
using testing::TestCa;

// Checks how creation times become 32-bit seconds, then drives the model listing through a local
// HTTPS mock. The mock picks its answer by the after_id of the request, so a test lays out a chain
// of pages and sees which ones the client asks for. Results are compared together with the
// requests the mock recorded. Routes are registered before the mock starts, and proxy variables
// are cleared before a client is made.
TEST(AnthropicDates, CreationTimesInUtcSeconds)
{
    struct CCase {
        const char* text;
        uint32_t created;
    };
    // An offset is taken off to reach UTC: 12:00 at +02:00 is 10:00, so 1709208000 - 7200 =
    // 1709200800, while -01:30 adds 5400. Fractions are dropped. The leap second 23:59:60 gives
    // the same value as 23:59:59. The largest 32-bit value still fits and one second more gives 0,
    // as do times before 1970 and malformed texts, so 0 does not tell the epoch from a failure.
    const CCase cases[] = {
        {"2024-02-29T12:00:00Z", 1709208000},
        {"2024-02-29T12:00:00+02:00", 1709200800},
        {"2024-02-29T12:00:00.999Z", 1709208000},
        {"2024-02-29t12:00:00.5-01:30", 1709213400},
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T01:00:00+01:00", 0},
        {"2106-02-07T06:28:15Z", 4294967295u},
        {"2106-02-07T06:28:16Z", 0},
        {"1969-12-31T23:59:59Z", 0},
        {"2016-12-31T23:59:60Z", 1483228799},
        {"yesterday", 0},
        {"2023-02-29T00:00:00Z", 0},
        {"2024-13-01T00:00:00Z", 0},
        {"2024-01-01T24:00:00Z", 0},
        {"2024-01-01T00:00:00", 0},
        {"2024-01-01T00:00:00Zjunk", 0},
        {"2024-01-01T00:00:00.Z", 0},
        {"2024-01-01T00:00:00+0100", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CreatedSeconds(c.text), c.created);
    }
}

// Holds one mock and its pages for a test. Serve must run before List, since it registers the
// route and starts the server.
class AnthropicMock : public ::testing::Test {
protected:
    AnthropicMock() : m_mock(TestCa().Good()) {}
    void SetUp() override { testing::ClearProxyEnvironment(); }

    // Serves the pages by their after_id ("" for the first).
    void Serve(std::map<std::string, std::string> pages)
    {
        m_pages = std::move(pages);
        // The pages are looked up when a request arrives. A request without after_id yields an
        // empty string and so gets the first page; at() throws for an id the test did not plan.
        m_mock.Server().Get("/v1/models", [this](const httplib::Request& q, httplib::Response& r) {
            r.set_content(m_pages.at(q.get_param_value("after_id")), "application/json");
        });
        m_mock.Start();
    }
    // Makes a new client for each call, so a test can list again under another base path while the
    // mock keeps its record of requests.
    std::unique_ptr<ResultModelsArray> List(const std::string& basePath = "/v1")
    {
        auto client = AnthropicClient::New("ant-key", m_mock.Url(basePath), "", FastOptions());
        EXPECT_TRUE(client.has_value()) << client.err_to_string();
        return client.value().list_models();
    }

    ov::test::CMockServer m_mock;
    std::map<std::string, std::string> m_pages;
};

TEST_F(AnthropicMock, PagesFollowAfterIdWithOrWithoutTrailingSlash)
{
    // The second page repeats the id m2, once with an unreadable date, to show that neither stops
    // the listing.
    Serve({
        {"", R"({"data":[{"id":"m1","created_at":"2024-02-29T12:00:00+02:00","type":"model"}],"has_more":true,
                 "first_id":"m1","last_id":"m1"})"},
        {"m1", R"({"data":[{"id":"m2","created_at":"not a date"},{"id":"m2","created_at":"1970-01-01T00:00:10Z"}],
                   "has_more":false,"last_id":"m2"})"},
    });
    for (const char* base : {"/v1", "/v1/"}) {
        SCOPED_TRACE(base);
        auto models = List(base);
        ASSERT_TRUE(models->has_value()) << models->err_to_string();
        // Both m2 entries stay, in page order. The unreadable date becomes 0 instead of failing
        // the page.
        EXPECT_EQ(models->value(), (std::vector<Model>{{"m1", 1709200800}, {"m2", 0}, {"m2", 10}}));
    }
    // The record covers both passes of the loop, so the two requests appear twice, with no doubled
    // slash for "/v1/".
    EXPECT_EQ(Targets(m_mock), (std::vector<std::string>{"GET /v1/models", "GET /v1/models?after_id=m1",
                                                         "GET /v1/models", "GET /v1/models?after_id=m1"}));
    const auto headers = m_mock.Seen()[0].headers;
    EXPECT_EQ(headers.find("x-api-key")->second, "ant-key");
    EXPECT_EQ(headers.find("anthropic-version")->second, "2023-06-01");
    EXPECT_EQ(headers.find("user-agent")->second, "OrvaneClient/0.0.4");
}

TEST_F(AnthropicMock, ListingFailuresDropEveryPage)
{
    struct CCase {
        const char* name;
        std::map<std::string, std::string> pages;
        const char* error;  // the error text, or its end after the URL for decoding errors
    };
    // In repeated_last_id the page for "a" names "a" again, which would ask for the same page
    // forever. In model_without_created_at the first page is good, yet the whole listing must
    // fail.
    const CCase cases[] = {
        {"missing_last_id", {{"", R"({"data":[{"id":"a","created_at":"x"}],"has_more":true})"}},
         "Anthropic models response is missing last_id"},
        {"null_last_id", {{"", R"({"data":[],"has_more":true,"last_id":null})"}},
         "Anthropic models response is missing last_id"},
        {"repeated_last_id",
         {{"", R"({"data":[],"has_more":true,"last_id":"a"})"}, {"a", R"({"data":[],"has_more":true,"last_id":"a"})"}},
         "listing did not advance"},
        {"model_without_created_at",
         {{"", R"({"data":[],"has_more":true,"last_id":"a"})"}, {"a", R"({"data":[{"id":"b"}],"has_more":false})"}},
         "): missing field `created_at` at data[0]"},
        {"array_body", {{"", R"([])"}}, "): invalid type: a sequence, expected struct AnthropicListModelsResponse"},
        {"has_more_missing", {{"", R"({"data":[]})"}}, "): missing field `has_more`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A mock per case keeps the routes apart, as the handler refers to the pages of the
        // current case.
        ov::test::CMockServer mock(TestCa().Good());
        mock.Server().Get("/v1/models", [&](const httplib::Request& q, httplib::Response& r) {
            r.set_content(c.pages.at(q.get_param_value("after_id")), "application/json");
        });
        mock.Start();
        auto client = AnthropicClient::New("k", mock.Url("/v1"), "", FastOptions());
        auto models = client.value().list_models();
        ASSERT_FALSE(models->has_value());
        const std::string text = models->err_to_string();
        const std::string error = c.error;
        // rfind with position 0 tests for a prefix. Rows that start with "): " are decoding
        // errors, whose text contains the mock's address, so start and end are compared
        // separately.
        if (error.rfind("): ", 0) == 0) {
            EXPECT_EQ(text.rfind("error decoding response body for url (" + mock.Url("/v1/models"), 0), 0u) << text;
            // The min keeps the start position from wrapping below zero when the text is shorter
            // than the expected ending; the whole text is then compared.
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), error.size())), error) << text;
        } else {
            EXPECT_EQ(text, error);
        }
    }
}

TEST(AnthropicListing, StopsAtThePageLimit)
{
    testing::ClearProxyEnvironment();
    ov::test::CMockServer mock(TestCa().Good());
    std::atomic<int> page{0};
    mock.Server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& r) {
        // Each answer names a new id, m1, m2, m3, so the check for repeated ids never applies and
        // the page limit has to end the listing.
        r.set_content(R"({"data":[],"has_more":true,"last_id":"m)" + std::to_string(++page) + "\"}", "application/json");
    });
    mock.Start();
    ProviderClientOptions options = FastOptions();
    options.maxListingPages = 3;
    auto models = AnthropicClient::New("k", mock.Url("/v1"), "", options).value().list_models();
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(models->err_to_string(), "listing did not advance");
    // The limit counts requests sent: the third page is fetched, and a fourth is not asked for.
    EXPECT_EQ(page.load(), 3);
}

TEST_F(AnthropicMock, OneRequestWhenTheFirstPageSaysNoMore)
{
    // A last_id is present, but has_more decides: following it would send a second request with
    // after_id=z.
    Serve({{"", R"({"data":[],"has_more":false,"last_id":"z"})"}});
    auto models = List();
    ASSERT_TRUE(models->has_value()) << models->err_to_string();
    EXPECT_TRUE(models->value().empty());
    EXPECT_EQ(m_mock.Seen().size(), 1u);
}

} // namespace
} // namespace api::providers::anthropic

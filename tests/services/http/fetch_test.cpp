// The general fetch against loopback mocks: what is sent, what is refused before sending, and
// how status, headers and bodies come back.

#include "services/http/client.h"
#include "services/http/fetch.h"
#include "services/ffi/http.h"
#include "services/http/kinds.h"
#include "services/runtime/runtime.h"
#include "tests/support/net/mock_server.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

namespace api::http::fetch {
namespace {

using namespace std::chrono_literals;

uint32_t Crc32(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A gzip member holding one stored deflate block (text under 64 KiB).
std::string Gzip(std::string_view text)
{
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out += '\x01';
    PutLe(out, uint32_t(text.size()), 2);
    PutLe(out, uint32_t(~text.size()) & 0xFFFF, 2);
    out += text;
    PutLe(out, Crc32(text), 4);
    PutLe(out, uint32_t(text.size()), 4);
    return out;
}

// 256 MiB of zeros, gzip-compressed to a few hundred KB.
const std::string& GzipBomb()
{
    static const std::string bomb = [] {
        z_stream z{};
        if (deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            std::abort();
        const std::string zeros(size_t(1) << 20, '\0');
        std::string out;
        char buffer[65536];
        for (int i = 0; i < 256; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = uInt(zeros.size());
            const int flush = i == 255 ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = reinterpret_cast<Bytef*>(buffer);
                z.avail_out = sizeof buffer;
                deflate(&z, flush);
                out.append(buffer, sizeof buffer - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        return out;
    }();
    return bomb;
}

// A single-segment zstd frame holding one raw block (text under 256 bytes).
std::string Zstd(std::string_view text)
{
    std::string out("\x28\xb5\x2f\xfd\x20", 5);
    out += char(text.size());
    PutLe(out, 1u | uint32_t(text.size()) << 3, 3);
    out += text;
    return out;
}

class Fetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        auto& s = m_mock.Server();
        s.set_payload_max_length(size_t(1) << 30);
        auto echo = [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(q.method + " " + q.body, "text/plain");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Delete("/echo", echo);
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "/target");
        });
        s.Get("/target", [](const httplib::Request&, httplib::Response& r) { r.set_content("followed", "text/plain"); });
        s.Get("/odd", [](const httplib::Request&, httplib::Response& r) {
            r.status = 299;
            r.set_header("X-Mixed-Case", "kept");
            r.set_header("X-High", "caf\xc3\xa9");
            r.set_header("X-Tab", "a\tb");
            r.set_content("", "text/plain");
        });
        s.Get("/gzip", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", "gzip");
            r.set_content(Gzip("gzip \xe2\x82\xac text"), "text/plain; charset=utf-8");
        });
        s.Get("/zstd", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", "zstd");
            r.set_content(Zstd("zstd text"), "text/plain");
        });
        s.Get("/latin1", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("caf\xe9 \xa9", "text/html; Charset=\"ISO-8859-1\"");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("ok \xff\xfe end", "text/plain");
        });
        s.Get("/bomb", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Encoding", "gzip");
            r.set_content(GzipBomb(), "application/octet-stream");
        });
        s.Get("/huge", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(MaxBodyBytes + 1, 'x'), "text/plain");
        });
        m_mock.Start();
    }

    size_t SeenOn(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& seen : m_mock.Seen())
            n += seen.path == path;
        return n;
    }

    ov::test::CMockServer m_mock;
};

FetchRequest MakeRequest(std::string url, std::string method = "GET", std::string body = {},
                         std::vector<HeaderEntry> headers = {})
{
    return FetchRequest{std::move(url), CustomFetchOptions{std::move(body), FetchHeaders{std::move(headers)},
                                                           std::move(method)}};
}

TEST_F(Fetch, MethodsBodiesAndHeadersSent)
{
    struct CCase {
        const char* method;
        const char* body;
        const char* expectedBody;  ///< what the mock echoes
    };
    const CCase cases[] = {
        {"", "", "GET "},      {"GE T", "", "GET "},          {"G\xc3\x89T", "", "GET "},
        {"POST", "", "POST "}, {"POST", "{\"a\":1}", "POST {\"a\":1}"}, {"PUT", "x", "PUT x"},
        {"DELETE", "", "DELETE "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        auto result = api::fetch(MakeRequest(m_mock.Url("/echo"), c.method, c.body));
        ASSERT_TRUE(result->has_value()) << result->err_to_string();
        EXPECT_EQ(result->value().body, c.expectedBody);
    }
    for (const char* token : {"GET", "get", "PURGE", "M-SEARCH", "X!#$%&'*+.^_`|~9"})
        EXPECT_TRUE(IsToken(token)) << token;
    for (const char* text : {"", "GE T", "GET\r", "A(B)", "A/B", "A:B", "\xc3\x89"})
        EXPECT_FALSE(IsToken(text)) << text;
    // No content type is added to a body, nor a body to a POST that has none.
    for (const auto& seen : m_mock.Seen()) {
        EXPECT_FALSE(seen.headers.count("Content-Type")) << seen.method;
        if (seen.method == "POST" && seen.body.empty()) {
            EXPECT_EQ(seen.headers.count("Transfer-Encoding"), 0u);
        }
        EXPECT_EQ(seen.headers.find("User-Agent")->second, "OrvaneClient/0.0.4");
    }

    auto twice = api::fetch(MakeRequest(m_mock.Url("/echo"), "GET", "",
                                        {{"X-Twice", "first"}, {"x-twice", "second"}, {"Content-Type", "text/x"}}));
    ASSERT_TRUE(twice->has_value());
    const auto seen = m_mock.Seen();
    const auto& last = seen.back();
    auto range = last.headers.equal_range("X-Twice");
    ASSERT_EQ(std::distance(range.first, range.second), 2);
    EXPECT_EQ(range.first->second, "first");
    EXPECT_EQ(std::next(range.first)->second, "second");
    EXPECT_EQ(last.headers.find("Content-Type")->second, "text/x");
}

TEST_F(Fetch, RefusedBeforeAnythingIsSent)
{
    struct CCase {
        const char* name;
        std::string url;
        std::vector<HeaderEntry> headers;
        std::string expected;
    };
    const std::string url = m_mock.Url("/echo");
    const CCase cases[] = {
        {"line_feed_in_value", url, {{"x-ok", "1"}, {"x-bad", "a\nb"}},
         "builder error for url (" + url + "): failed to parse header value"},
        {"delete_in_value", url, {{"x-bad", "a\x7f"}}, "builder error for url (" + url + "): failed to parse header value"},
        {"space_in_name", url, {{"bad name", "v"}}, "builder error for url (" + url + "): invalid HTTP header name"},
        {"empty_name", url, {{"", "v"}}, "builder error for url (" + url + "): invalid HTTP header name"},
        {"relative_url", "/echo", {}, "builder error for url (/echo): relative URL without a base"},
        {"other_scheme", "ftp://127.0.0.1/x", {}, "builder error for url (ftp://127.0.0.1/x): URL scheme is not allowed"},
        {"secret_in_query", "http://:1/x?key=sk-123", {}, "builder error for url (http://:1/x?key=***): empty host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = api::fetch(MakeRequest(c.url, "GET", "", c.headers));
        ASSERT_FALSE(result->has_value());
        EXPECT_EQ(result->err_to_string(), c.expected);
    }
    EXPECT_TRUE(m_mock.Seen().empty());
}

TEST_F(Fetch, StatusAndHeadersAsAnswered)
{
    auto redirect = api::fetch(MakeRequest(m_mock.Url("/redirect")));
    ASSERT_TRUE(redirect->has_value()) << redirect->err_to_string();
    const FetchResponse& r = redirect->value();
    EXPECT_EQ(r.status, 302);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status_text, "Found");
    EXPECT_NE(std::find(r.headers.headers.begin(), r.headers.headers.end(), HeaderEntry{"location", "/target"}),
              r.headers.headers.end());
    EXPECT_EQ(SeenOn("/target"), 0u);

    auto odd = api::fetch(MakeRequest(m_mock.Url("/odd")));
    ASSERT_TRUE(odd->has_value());
    const FetchResponse& o = odd->value();
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.status, 299);
    EXPECT_EQ(o.status_text, "");
    EXPECT_EQ(o.body, "");
    auto value = [&](const char* name) -> std::string {
        for (const auto& h : o.headers.headers)
            if (h.name == name)
                return h.value;
        return "<absent>";
    };
    EXPECT_EQ(value("x-mixed-case"), "kept");
    EXPECT_EQ(value("x-high"), "");
    EXPECT_EQ(value("x-tab"), "a\tb");
    EXPECT_EQ(value("content-length"), "0");
}

TEST_F(Fetch, BodiesDecoded)
{
    struct CCase {
        const char* path;
        std::string expected;
    };
    const CCase cases[] = {
        {"/gzip", "gzip \xe2\x82\xac text"},
        {"/zstd", "zstd text"},
        {"/latin1", "caf\xc3\xa9 \xc2\xa9"},
        {"/broken", "ok \xef\xbf\xbd\xef\xbf\xbd end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = api::fetch(MakeRequest(m_mock.Url(c.path)));
        ASSERT_TRUE(result->has_value()) << result->err_to_string();
        EXPECT_EQ(result->value().body, c.expected);
    }
    EXPECT_EQ(DecodeCharset("\x82\xa0", "shift_jis"), "\xe3\x81\x82");
    EXPECT_EQ(DecodeCharset("abc\xff", "no-such-charset"), "abc\xef\xbf\xbd");

    auto huge = api::fetch(MakeRequest(m_mock.Url("/huge")));
    ASSERT_FALSE(huge->has_value()) << huge->value().body.size() << " status " << huge->value().status;
    EXPECT_EQ(huge->err_to_string(),
              "request or response body error for url (" + m_mock.Url("/huge") + "): response body too large");
}

// A compressed body that inflates past the limit fails as too large, however libcurl's
// decoding and the reader's pauses meet.
TEST_F(Fetch, CompressedBodyOverTheLimitIsTooLarge)
{
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        auto bomb = api::fetch(MakeRequest(m_mock.Url("/bomb")));
        ASSERT_FALSE(bomb->has_value());
        EXPECT_EQ(bomb->err_to_string(),
                  "request or response body error for url (" + m_mock.Url("/bomb") + "): response body too large");
    }
}

TEST_F(Fetch, FailuresCarryTheClientErrorWithTheUrlRedacted)
{
    ov::test::CRawListener silent;
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/x?token=t0k&v=1";
    auto timedOut = runtime::BlockOn(FetchAsync(MakeRequest(url), 300ms));
    ASSERT_FALSE(timedOut->has_value());
    EXPECT_TRUE(timedOut->error().has_kind(KindClientTimeout));
    const std::string start = "error sending request for url (http://127.0.0.1:" + std::to_string(silent.Port()) +
                              "/x?token=***&v=1): ";
    EXPECT_EQ(timedOut->err_to_string().substr(0, start.size()), start) << timedOut->err_to_string();
    EXPECT_NE(timedOut->err_to_string().find("timed out"), std::string::npos) << timedOut->err_to_string();

    const int closed = ov::test::FreeLoopbackPort();
    auto refused = api::fetch(MakeRequest("http://user:pw@127.0.0.1:" + std::to_string(closed) + "/"));
    ASSERT_FALSE(refused->has_value());
    EXPECT_TRUE(refused->error().has_kind(KindClientConnect));
    EXPECT_EQ(refused->err_to_string().find("pw"), std::string::npos) << refused->err_to_string();
}

} // namespace
} // namespace api::http::fetch

/*
 * Builds HTTP clients from checked settings, sends requests one redirect hop at a time, and hands
 * out each answer's body whole or in pieces. A builder's settings are copied into a constant
 * snapshot that a client and its copies share together with one engine. Sending makes a new
 * transfer on that engine for each hop, waits for the head, and passes the transfer to a Response.
 * The Response keeps the transfer until the body is used up; with neither a transfer nor a held
 * body, there is nothing left to read. Request and body failures come back as error results, not
 * exceptions, and the URLs put in them are redacted first.
 */
#include "services/http/client.h"

#include "services/ffi/strings.h"
#include "services/http/detail/engine.h"
#include "services/http/kinds.h"
#include "services/http/redact.h"
#include "services/http/url.h"
#include "services/runtime/runtime.h"

#include <curl/curl.h>

namespace api::http {

namespace {

using detail::CDelivery;
using detail::CFailure;
using detail::CTransfer;
using detail::FailureStage;

// Folds only A to Z, independent of locale, so "Content-Type" equals "content-type" while bytes
// above 0x7F must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

// Takes the raw URL and redacts it here, so callers may pass one that still holds user info.
Error Failure(FailureStage stage, std::string_view url, std::string cause)
{
    CFailure failure;
    failure.stage = stage;
    failure.url = RedactUrl(url);
    failure.causes.push_back(std::move(cause));
    return detail::MakeClientError(failure);
}

// Other 3xx statuses, such as 300 and 304, are not followed and reach the caller as ordinary
// answers.
bool IsRedirect(uint16_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The scheme checks that every hop passes before a byte is sent.
std::optional<Error> CheckScheme(const detail::CClientSettings& settings, const url::Url& target, FailureStage stage)
{
    const std::string& scheme = target.Scheme();
    // https passes in either mode, http only while bHttpsOnly is off, and any other scheme, such
    // as ftp, is refused in both.
    if (scheme != "https" && (settings.bHttpsOnly || scheme != "http"))
        return Failure(stage, target.Href(), "URL scheme is not allowed");
    return std::nullopt;
}

// Gives the lower-cased charset label, or an empty string when the header or the parameter is
// absent. For `text/html; charset="ISO-8859-1"; x=y` the cut at ';' leaves the quoted label and
// the quotes are then stripped, giving iso-8859-1.
std::string CharsetOf(const Response& response)
{
    auto type = response.HeaderValue("content-type");
    if (!type)
        return {};
    std::string lower(*type);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    const size_t at = lower.find("charset=");
    if (at == std::string::npos)
        return {};
    std::string charset = lower.substr(at + 8);
    const size_t end = charset.find_first_of("; ");
    if (end != std::string::npos)
        charset.resize(end);
    // The size test keeps a lone quote, which is both front and back, from counting as a quoted
    // pair.
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
        charset = charset.substr(1, charset.size() - 2);
    return charset;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Each Latin-1 byte is its own code point, so two UTF-8 bytes are enough: 0xE9 becomes
            // 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ClientBuilder

ClientBuilder::ClientBuilder() : m_pSettings(std::make_unique<detail::CClientSettings>()) {}
// Copies the settings themselves, so changing one builder leaves the other as it was.
ClientBuilder::ClientBuilder(const ClientBuilder& other)
    : m_pSettings(std::make_unique<detail::CClientSettings>(*other.m_pSettings))
{
}
// The source is left with null settings; assign to it before calling a setter, copying it or
// building from it.
ClientBuilder::ClientBuilder(ClientBuilder&&) noexcept = default;
ClientBuilder& ClientBuilder::operator=(const ClientBuilder& other)
{
    // The copy is complete before the old settings are released, which is why self-assignment
    // works.
    m_pSettings = std::make_unique<detail::CClientSettings>(*other.m_pSettings);
    return *this;
}
ClientBuilder& ClientBuilder::operator=(ClientBuilder&&) noexcept = default;
// Defined here rather than in the header because unique_ptr needs the complete settings type to
// delete it.
ClientBuilder::~ClientBuilder() = default;

ClientBuilder& ClientBuilder::DefaultHeader(std::string name, std::string value)
{
    auto& headers = m_pSettings->defaultHeaders;
    for (auto& header : headers) {
        // A match is overwritten in its place and takes the new spelling of the name, so the list
        // holds one entry per name. The text is not checked until Build().
        if (EqualsNoCase(header.first, name)) {
            header = {std::move(name), std::move(value)};
            return *this;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

ClientBuilder& ClientBuilder::Decompress(bool on)
{
    m_pSettings->bDecompress = on;
    return *this;
}

ClientBuilder& ClientBuilder::ConnectTimeout(std::chrono::milliseconds limit)
{
    m_pSettings->connectTimeout = limit;
    return *this;
}

ClientBuilder& ClientBuilder::IdleTimeout(std::chrono::seconds limit)
{
    m_pSettings->idleTimeout = limit;
    return *this;
}

ClientBuilder& ClientBuilder::Timeout(std::chrono::milliseconds limit)
{
    m_pSettings->timeout = limit;
    return *this;
}

ClientBuilder& ClientBuilder::HttpsOnly(bool on)
{
    m_pSettings->bHttpsOnly = on;
    return *this;
}

ClientBuilder& ClientBuilder::Redirects(RedirectPolicy policy)
{
    m_pSettings->redirects = policy;
    return *this;
}

ClientBuilder& ClientBuilder::Proxy(ProxySettings proxy)
{
    m_pSettings->proxy = std::move(proxy);
    return *this;
}

ClientBuilder& ClientBuilder::Pool(bool on)
{
    m_pSettings->bPool = on;
    return *this;
}

ClientBuilder& ClientBuilder::Context(asio::io_context& context)
{
    // Only the address is kept, so the context must still exist when Build() passes it to the
    // engine.
    m_pSettings->pContext = &context;
    return *this;
}

// Each call makes its own settings snapshot and its own engine. Later changes to the builder do
// not reach clients already built, and two built clients do not share an engine.
Result<Client> ClientBuilder::Build() const
{
    const auto& proxy = m_pSettings->proxy;
    if (proxy.mode == ProxyMode::Explicit) {
        const std::string scheme = detail::SchemeOf(proxy.uri);
        if (scheme != "http" && scheme != "socks5" && scheme != "socks5h")
            return Error("builder error", Error("unsupported proxy address"), std::string(KindClientOther));
    }
    for (const auto& [name, value] : m_pSettings->defaultHeaders) {
        // A CR or LF would end the header line early and let the rest be read as another header; a
        // colon or space would break the name. An empty value is accepted.
        if (name.empty() || name.find_first_of(":\r\n ") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            return Error("builder error", Error("invalid header"), std::string(KindClientOther));
    }
    asio::io_context& context = m_pSettings->pContext ? *m_pSettings->pContext : runtime::Runtime();
    auto settings = std::make_shared<const detail::CClientSettings>(*m_pSettings);
    return Client(std::move(settings), std::make_shared<detail::CEngine>(context));
}

ClientBuilder WithUserAgent(ClientBuilder builder)
{
    builder.DefaultHeader("user-agent", std::string(UserAgentValue));
    return builder;
}

// ---------------------------------------------------------------------------------------------
// Client

Client::Client(std::shared_ptr<const detail::CClientSettings> settings, std::shared_ptr<detail::CEngine> engine)
    : m_pSettings(std::move(settings)), m_pEngine(std::move(engine))
{
}

// Each pass of the loop sends one request and either returns or rewrites `request` for the next
// hop. The coroutine reads its settings and engine through `this`, so the client must stay alive
// until it finishes; the request is its own copy.
asio::awaitable<Result<Response>> Client::Send(Request request) const
{
    using Clock = std::chrono::steady_clock;
    const auto& settings = *m_pSettings;
    const auto limit = request.timeout ? request.timeout : settings.timeout;
    // Fixed once, before the first hop, so all hops share one budget: with a limit of 5 s and a
    // first hop of 3 s, the second gets about 2 s.
    const auto deadline = limit ? Clock::now() + *limit : Clock::time_point::max();
    std::string firstOrigin;
    bool bCrossOrigin = false;
    FailureStage stage = FailureStage::Builder;

    for (int hop = 0;; ++hop) {
        // One parse per hop: the checks below, the origin rules and the address libcurl is
        // given all come from it.
        Result<url::Url> parsed = url::Url::Parse(request.url);
        if (!parsed.has_value())
            co_return Failure(stage, request.url, parsed.err_to_string());
        const url::Url& target = parsed.value();
        request.url = target.Href();
        if (hop == 0)
            firstOrigin = url::Origin(target);
        if (auto refused = CheckScheme(settings, target, stage))
            co_return std::move(*refused);
        std::chrono::milliseconds remaining(0);
        if (limit) {
            // The cast drops fractions, so less than 1 ms left counts as timed out. Prepare
            // therefore receives zero only when no limit is set.
            remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (remaining.count() <= 0) {
                CFailure failure;
                failure.bTimeout = true;
                failure.url = RedactUrl(request.url);
                failure.causes.push_back("operation timed out");
                co_return detail::MakeClientError(failure);
            }
        }
        auto transfer = std::make_shared<CTransfer>(m_pEngine, RedactUrl(request.url));
        if (auto failure = transfer->Prepare(settings, request, target, bCrossOrigin, remaining))
            co_return detail::MakeClientError(*failure);
        CDelivery head = co_await transfer->Next(CTransfer::Want::Head);
        if (head.failure)
            co_return detail::MakeClientError(*head.failure);
        std::optional<std::string> body;
        // When the answer has already ended, its body travels with the head and is kept in the
        // Response for the first read.
        if (head.bEnd)
            body = std::move(head.data);
        // From here the Response owns the transfer; if the loop goes on to another hop, its
        // destructor abandons the redirect's unread answer.
        Response response(std::move(transfer), head.nStatus, std::move(head.url), std::move(head.headers),
                          std::move(body));
        if (settings.redirects == RedirectPolicy::None || !IsRedirect(response.Status()))
            co_return std::move(response);
        auto location = response.HeaderValue("location");
        if (!location)
            co_return std::move(response);
        // A relative Location is resolved against the URL of this hop, not the first one.
        Result<url::Url> next = url::Url::Parse(*location, &target);
        if (!next.has_value())
            co_return Failure(FailureStage::Redirect, request.url, "invalid redirect location");
        const std::string nextOrigin = url::Origin(next.value());
        // A redirect to another origin is not an error under this policy; the caller gets the 3xx
        // answer itself.
        if (settings.redirects == RedirectPolicy::SameOrigin && nextOrigin != url::Origin(target))
            co_return std::move(response);
        if (target.Scheme() == "https" && next.value().Scheme() != "https")
            co_return Failure(FailureStage::Redirect, next.value().Href(), "redirect from https to http refused");
        // Hops count from 0, so the redirects answered at hops 0 to 9 are followed, and one
        // answered at hop 10 fails after eleven requests.
        if (hop + 1 > MaxRedirects)
            co_return Failure(FailureStage::Redirect, next.value().Href(), "too many redirects");
        // Another origin never sees the credentials: not on this hop, nor on any after it.
        if (nextOrigin != firstOrigin)
            bCrossOrigin = true;
        const uint16_t status = response.Status();
        // A 303 turns every method but HEAD into GET, and 301 or 302 does so only for POST. With
        // 307 and 308 the method and body are sent again unchanged.
        if ((status == 303 && request.method != "HEAD") ||
            ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body = std::monostate{};
        }
        request.url = next.value().Href();
        stage = FailureStage::Redirect;
    }
}

// ---------------------------------------------------------------------------------------------
// Response

Response::Response(std::shared_ptr<detail::CTransfer> transfer, uint16_t status, std::string url, HeaderList headers,
                   std::optional<std::string> body)
    : m_pTransfer(std::move(transfer)), m_nStatus(status), m_url(std::move(url)), m_headers(std::move(headers)),
      m_body(std::move(body))
{
}

Response::Response(Response&&) noexcept = default;

Response& Response::operator=(Response&& other) noexcept
{
    if (this != &other) {
        // The transfer held so far is stopped first, since its unread body can no longer be
        // reached.
        if (m_pTransfer)
            m_pTransfer->Abandon();
        m_pTransfer = std::move(other.m_pTransfer);
        m_nStatus = other.m_nStatus;
        m_url = std::move(other.m_url);
        m_headers = std::move(other.m_headers);
        m_body = std::move(other.m_body);
        // Moving from an optional leaves it engaged; without the reset, `other` would still offer
        // a body.
        other.m_body.reset();
    }
    return *this;
}

Response::~Response()
{
    // The pointer is already null once the body has been consumed, so this acts on responses
    // dropped before that.
    if (m_pTransfer)
        m_pTransfer->Abandon();
}

// The view points into this response's header list and must not outlive it or an assignment to it.
std::optional<std::string_view> Response::HeaderValue(std::string_view name) const
{
    for (const auto& header : m_headers)
        if (EqualsNoCase(header.first, name))
            return std::string_view(header.second);
    return std::nullopt;
}

asio::awaitable<Result<std::string>> Response::Bytes(size_t cap)
{
    // The held body is given up even when it exceeds `cap`, so a second read fails as already
    // read. A body of exactly `cap` bytes passes.
    if (m_body) {
        std::string body = std::move(*m_body);
        m_body.reset();
        m_pTransfer.reset();
        if (body.size() > cap)
            co_return Failure(FailureStage::Body, m_url, "response body too large");
        co_return body;
    }
    if (!m_pTransfer)
        co_return Failure(FailureStage::Body, m_url, "response body already read");
    // Taking the pointer out of the member before waiting marks the body as read, and the
    // destructor no longer abandons this transfer.
    auto transfer = std::move(m_pTransfer);
    CDelivery delivery = co_await transfer->Next(CTransfer::Want::Whole, cap);
    if (delivery.failure)
        co_return detail::MakeClientError(*delivery.failure);
    co_return std::move(delivery.data);
}

asio::awaitable<Result<std::string>> Response::Text(size_t cap)
{
    const std::string charset = CharsetOf(*this);
    auto bytes = co_await Bytes(cap);
    if (!bytes.has_value())
        co_return std::move(bytes);
    // ASCII is a subset of Latin-1, so us-ascii shares this path. Any other label, or none, is
    // treated as UTF-8 with ill-formed parts replaced.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
        co_return Latin1ToUtf8(bytes.value());
    co_return string_from_utf8_lossy(bytes.value());
}

asio::awaitable<Result<std::optional<std::string>>> Response::Chunk()
{
    if (m_body) {
        std::optional<std::string> body = std::move(m_body);
        m_body.reset();
        m_pTransfer.reset();
        // An empty body is reported as the end at once. Otherwise the whole body is one piece, and
        // the next call finds no transfer and reports the end.
        if (body->empty())
            body.reset();
        co_return body;
    }
    if (!m_pTransfer)
        co_return std::optional<std::string>();
    // Asked for only while the transfer is not yet streaming. The returned delivery is not used;
    // pieces, the end and failures are all taken from the mail below.
    if (!m_pTransfer->Streaming())
        co_await m_pTransfer->Next(CTransfer::Want::Chunk);
    CDelivery delivery;
    // Waking up brings no delivery by itself, so the mail is tried again after each wait.
    while (!m_pTransfer->TakeMail(delivery))
        co_await m_pTransfer->WaitMail();
    if (delivery.failure) {
        // Dropping the transfer means a failure is reported once; a further call returns nothing,
        // as at the end of the body.
        m_pTransfer.reset();
        co_return detail::MakeClientError(*delivery.failure);
    }
    if (delivery.bEnd) {
        m_pTransfer.reset();
        co_return std::optional<std::string>();
    }
    co_return std::optional<std::string>(std::move(delivery.data));
}

} // namespace api::http

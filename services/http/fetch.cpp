#include "services/http/fetch.h"

#include "services/ffi/strings.h"
#include "services/http/client.h"
#include "services/http/detail/engine.h"
#include "services/http/redact.h"
#include "services/http/result.h"
#include "services/http/url.h"
#include "services/runtime/runtime.h"

#include <asio/this_coro.hpp>

#include <unicode/ucnv.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace api::http::fetch {

namespace {

bool IsTokenChar(unsigned char c) noexcept
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool IsFieldValue(std::string_view value) noexcept
{
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    return true;
}

bool IsPrintable(std::string_view value) noexcept
{
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c > 0x7E)
            return false;
    return true;
}

bool IsUtf8Charset(std::string_view charset) noexcept
{
    return charset.empty() || charset == "utf-8" || charset == "utf8";
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

Error BuilderError(std::string_view url, std::string cause)
{
    detail::CFailure failure;
    failure.stage = detail::FailureStage::Builder;
    failure.url = RedactUrl(url);
    failure.causes.push_back(std::move(cause));
    return detail::MakeClientError(failure);
}

// The charset parameter of a content type, lower case and unquoted; empty without one.
std::string CharsetOf(std::string_view contentType)
{
    const std::string lower = Lower(std::string(contentType));
    size_t at = 0;
    while ((at = lower.find("charset", at)) != std::string::npos) {
        size_t p = at + 7;
        at = p;
        while (p < lower.size() && lower[p] == ' ')
            ++p;
        if (p >= lower.size() || lower[p] != '=')
            continue;
        ++p;
        while (p < lower.size() && lower[p] == ' ')
            ++p;
        std::string value = lower.substr(p, lower.find(';', p) - p);
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// The request the client sends, or the builder error that stops it before a byte goes out.
Result<Request> BuildRequest(const FetchRequest& fetch, std::chrono::milliseconds totalLimit)
{
    Request request;
    request.method = IsToken(fetch.options.method) ? fetch.options.method : "GET";
    Result<url::Url> parsed = url::Url::Parse(fetch.url);
    if (!parsed.has_value())
        return BuilderError(fetch.url, parsed.err_to_string());
    request.url = parsed.value().Href();
    for (const auto& [name, value] : fetch.options.headers.headers) {
        if (!IsToken(name))
            return BuilderError(request.url, "invalid HTTP header name");
        if (!IsFieldValue(value))
            return BuilderError(request.url, "failed to parse header value");
        request.headers.emplace_back(name, value);
    }
    if (!fetch.options.body.empty())
        request.body = fetch.options.body;
    request.timeout = totalLimit;
    return request;
}

// IsUtf8 over a large body in pieces on several threads. A piece starts at the first byte
// that is not a continuation byte (at most three further on), so no character is split; four
// continuation bytes in a row are ill-formed wherever they fall.
bool IsUtf8Wide(std::string_view text)
{
    constexpr size_t PieceBytes = size_t(8) << 20;
    const size_t pieces = std::min<size_t>({text.size() / PieceBytes, std::thread::hardware_concurrency(), 8});
    if (pieces < 2)
        return IsUtf8(text);
    std::vector<size_t> starts{0};
    for (size_t i = 1; i < pieces; ++i) {
        size_t at = text.size() / pieces * i;
        for (int k = 0; k < 3 && at < text.size() && ((unsigned char)text[at] & 0xC0) == 0x80; ++k)
            ++at;
        starts.push_back(at);
    }
    starts.push_back(text.size());
    std::vector<std::future<bool>> others;
    for (size_t i = 1; i < pieces; ++i)
        others.push_back(std::async(std::launch::async, [=] { return IsUtf8(text.substr(starts[i], starts[i + 1] - starts[i])); }));
    bool bWellFormed = IsUtf8(text.substr(0, starts[1]));
    for (auto& other : others)
        bWellFormed = other.get() && bWellFormed;
    return bWellFormed;
}

FetchHeaders CopyHeaders(const HeaderList& headers)
{
    FetchHeaders out;
    out.headers.reserve(headers.size());
    for (const auto& [name, value] : headers)
        out.headers.push_back({Lower(name), IsPrintable(value) ? value : std::string()});
    return out;
}

} // namespace

bool IsToken(std::string_view text) noexcept
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!IsTokenChar(c))
            return false;
    return true;
}

std::string DecodeCharset(std::string bytes, std::string_view charset)
{
    if (IsUtf8Charset(charset)) {
        // Well-formed text, the usual case, is handed on without a copy.
        if (IsUtf8Wide(bytes))
            return bytes;
        return string_from_utf8_lossy(bytes);
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(std::string(charset).c_str(), &status);
    if (U_FAILURE(status) || !converter)
        return string_from_utf8_lossy(bytes);
    std::u16string units(bytes.size() * 2 + 16, u'\0');
    for (;;) {
        status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(units.data()), int32_t(units.size()),
                                        bytes.data(), int32_t(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            units.assign(size_t(n) + 1, u'\0');
            continue;
        }
        ucnv_close(converter);
        if (U_FAILURE(status))
            return string_from_utf8_lossy(bytes);
        units.resize(size_t(n));
        return string_from_utf16_lossy(units);
    }
}

asio::awaitable<Result<FetchResponse>> FetchAsync(FetchRequest fetch, std::chrono::milliseconds totalLimit)
{
    ClientBuilder builder = WithUserAgent(ClientBuilder());
    builder.Redirects(RedirectPolicy::None).ConnectTimeout(ConnectLimit).Timeout(totalLimit).Pool(false);
    // The client lives for this call alone, so its sockets and timers run where the call runs
    // (the caller's thread in the blocking frame) rather than handing every read across threads.
    const auto executor = co_await asio::this_coro::executor;
    if (const auto* io = executor.target<asio::io_context::executor_type>())
        builder.Context(io->context());
    Result<Client> client = builder.Build();
    if (!client.has_value())
        co_return client.error();
    Result<Request> request = BuildRequest(fetch, totalLimit);
    if (!request.has_value())
        co_return request.error();

    Result<Response> sent = co_await client.value().Send(std::move(request.value()));
    if (!sent.has_value())
        co_return sent.error();
    Response& response = sent.value();
    FetchResponse out;
    out.status = response.Status();
    out.ok = out.status >= 200 && out.status <= 299;
    out.status_text = std::string(result::ReasonPhrase(out.status));
    out.headers = CopyHeaders(response.Headers());
    const std::string charset = CharsetOf(response.HeaderValue("content-type").value_or(""));
    Result<std::string> bytes = co_await response.Bytes(MaxBodyBytes);
    if (!bytes.has_value())
        co_return bytes.error();
    out.body = DecodeCharset(std::move(bytes.value()), charset);
    co_return out;
}

std::unique_ptr<ResultFetchResponse> Fetch(FetchRequest request)
{
    return runtime::BlockOn(FetchAsync(std::move(request)));
}

} // namespace api::http::fetch

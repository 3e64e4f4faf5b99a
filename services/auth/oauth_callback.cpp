/*
 * Turns the request line of an OAuth redirect into a callback record or an error, builds the HTTP
 * answer for either, and opens and tests loopback ports. A line goes through SplitWhiteSpace and
 * QueryFields, which both CallbackState and ParseCallback build on; the outcome then goes through
 * OauthResponseBody to Answer, which writes headers and page as one string. The functions share
 * nothing but the constant texts, so the parsing and page calls need no set order.
 * FindCallbackPort opens its trial sockets through OpenListener, as the real listener does.
 */
#include "services/auth/oauth_callback.h"

#include "services/http/url.h"
#include "services/runtime/sockets.h"

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

namespace api {

std::string LangIdDebugText(LangID lang)
{
    switch (lang) {
    case LangID::En: return "En";
    case LangID::Ja: return "Ja";
    case LangID::ZhCn: return "ZhCn";
    case LangID::ZhTw: return "ZhTw";
    }
    // A value without a case above is shown as its number, so the text is never empty.
    return std::to_string(uint32_t(lang));
}

} // namespace api

namespace api::auth::oauth {

namespace {

// The texts are fixed, so they are kept as data rather than read from a resource that could fail.
const LanguageLocalization English{{"Zivi razi DU Authorization Complete",
                                    "You may close this page and go back to Zivi razi DU.", "OAuth Error"}};
const LanguageLocalization Japanese{{"Zivi razi DU の認証が完了しました",
                                     "このページを閉じて Zivi razi DU に戻ってください。", "OAuth エラー"}};
const LanguageLocalization SimplifiedChinese{
    {"Zivi razi DU 授权完成", "您可以关闭此页面并返回 Zivi razi DU。", "OAuth 错误"}};
const LanguageLocalization TraditionalChinese{
    {"Zivi razi DU 授權完成", "您可以關閉此頁面並返回 Zivi razi DU。", "OAuth 錯誤"}};

// The set is Unicode's White_Space property. 0x09 to 0x0D includes line feed and carriage return,
// so the line end also separates pieces.
bool IsWhiteSpace(uint32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `at` and its length in bytes; a byte that starts no well-formed sequence
// reads as one unit above the Unicode range, so it is never white space.
uint32_t DecodeAt(std::string_view text, size_t at, size_t& length) noexcept
{
    constexpr uint32_t NotAChar = 0x110000;
    const unsigned char lead = text[at];
    // Set before any early return: a caller that adds `length` after a refused byte moves on by
    // exactly one byte and cannot stall.
    length = 1;
    if (lead < 0x80)
        return lead;
    // Number of continuation bytes the lead byte announces. A stray continuation byte (0x80 to
    // 0xBF) or a lead from 0xF8 up gives 0 and is refused below.
    const size_t need = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (need == 0 || at + need >= text.size())
        return NotAChar;
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes.
    // E3 80 80 starts as 3, becomes 0xC0, then 0x3000, the ideographic space.
    uint32_t c = lead & (0x3F >> need);
    for (size_t k = 1; k <= need; ++k) {
        const unsigned char next = text[at + k];
        if ((next & 0xC0) != 0x80)
            return NotAChar;
        c = (c << 6) | (next & 0x3F);
    }
    // Smallest code point each length may encode. C0 A0 would decode to 0x20, below 0x80, and is
    // refused, so an overlong space does not split the line.
    constexpr uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (c < Least[need])
        return NotAChar;
    length = need + 1;
    return c;
}

// The first `count` pieces of the text between runs of white space.
std::vector<std::string_view> SplitWhiteSpace(std::string_view text, size_t count)
{
    std::vector<std::string_view> pieces;
    size_t start = std::string_view::npos;
    size_t at = 0;
    while (at < text.size() && pieces.size() < count) {
        size_t length = 1;
        const bool bSpace = IsWhiteSpace(DecodeAt(text, at, length));
        if (bSpace && start != std::string_view::npos) {
            pieces.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!bSpace && start == std::string_view::npos) {
            start = at;
        }
        at += length;
    }
    // A piece that runs to the end of the text has no white space after it to close it, so it is
    // added here.
    if (start != std::string_view::npos && pieces.size() < count)
        pieces.push_back(text.substr(start));
    return pieces;
}

// The query fields of a request line's target, the last value of a repeated name winning;
// nothing when the line has fewer than two pieces (the method is ignored, as is the path).
std::optional<std::map<std::string, std::string>> QueryFields(std::string_view line)
{
    const std::vector<std::string_view> pieces = SplitWhiteSpace(line, 2);
    if (pieces.size() < 2)
        return std::nullopt;
    const std::string_view target = pieces[1];
    const size_t mark = target.find('?');
    // Only the first '?' divides path from query; later ones stay in the query. A target without
    // one has an empty query, which is not the same as an invalid line.
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    std::map<std::string, std::string> fields;
    for (auto& [name, value] : http::url::ParseForm(query))
        fields[std::move(name)] = std::move(value);
    return fields;
}

// Each input character is looked at once, so the '&' of an entity just written is not escaped
// again. Bytes of multibyte UTF-8 characters pass through unchanged.
std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// `heading` and `content` go into the page as they are, so text from a request must be escaped by
// the caller. `statusLine` comes without its line end.
std::string Answer(std::string_view statusLine, std::string_view heading, std::string_view content)
{
    std::string page;
    page += "<!DOCTYPE html>\n<html><head><title>";
    page += heading;
    page += "</title></head>\n<body style=\"font-family:ui-sans-serif,sans-serif\"><h1>";
    page += heading;
    page += "</h1>";
    page += content;
    page += "</body>\n</html>";

    // The page is finished first because Content-Length needs its size, counted in bytes rather
    // than characters.
    std::string answer;
    answer.reserve(page.size() + 256);
    answer += statusLine;
    answer += "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ";
    answer += std::to_string(page.size());
    answer += "\r\nContent-Security-Policy: default-src 'self'; style-src 'unsafe-inline';\r\n"
              "X-Frame-Options: DENY\r\n\r\n";
    answer += page;
    return answer;
}

} // namespace

const LanguageLocalization& LocalizationFor(LangID lang) noexcept
{
    switch (lang) {
    case LangID::ZhTw: return TraditionalChinese;
    case LangID::ZhCn: return SimplifiedChinese;
    case LangID::Ja: return Japanese;
    default: return English;
    }
}

bool IsPortConflict(const std::error_code& error) noexcept
{
    // Asio reports socket errors in a category of its own, which std::errc does not match.
    return error == std::errc::address_in_use || error == asio::error::address_in_use || error.value() == 10013;
}

std::optional<std::string> CallbackState(std::string_view line)
{
    std::optional<std::map<std::string, std::string>> fields = QueryFields(line);
    if (!fields)
        return std::nullopt;
    auto state = fields->find("state");
    if (state == fields->end())
        return std::nullopt;
    return std::move(state->second);
}

Result<OauthCallbackResult> ParseCallback(std::string_view line)
{
    std::optional<std::map<std::string, std::string>> query = QueryFields(line);
    if (!query)
        return Error(std::string(ErrInvalidLine) + std::string(line));
    auto& fields = *query;
    // An "error" field, even an empty one, decides the outcome before "code" is looked at. Without
    // a description the text still ends with the dash: "error=denied" gives "OAuth authorization
    // error: denied — ".
    if (auto error = fields.find("error"); error != fields.end()) {
        std::string text = std::string(ErrAuthorization) + error->second + " \u2014 ";
        if (auto description = fields.find("error_description"); description != fields.end())
            text += description->second;
        return Error(std::move(text));
    }
    auto code = fields.find("code");
    if (code == fields.end() || code->second.empty())
        return Error(std::string(ErrNoCode));
    OauthCallbackResult result;
    result.auth_code = std::move(code->second);
    // A missing state is no error here; the listener compares the state separately through
    // CallbackState.
    if (auto state = fields.find("state"); state != fields.end())
        result.state = std::move(state->second);
    return result;
}

std::string OauthErrorAnswer(std::string_view statusLine, std::string_view message, LangID lang)
{
    const OauthResponseLocalization& texts = LocalizationFor(lang).oauth_response;
    // The message can hold text from the redirect's query, hence the escaping.
    return Answer(statusLine, texts.error_title, "<pre>" + EscapeHtml(message) + "</pre>");
}

std::string OauthResponseBody(const Result<OauthCallbackResult>& outcome, LangID lang)
{
    if (!outcome.has_value()) {
        // The first link is the outermost message; the causes behind it stay off the page.
        const auto& links = outcome.error().links();
        return OauthErrorAnswer("HTTP/1.1 400 Bad Request", links.empty() ? std::string() : links.front().text, lang);
    }
    const OauthResponseLocalization& texts = LocalizationFor(lang).oauth_response;
    return Answer("HTTP/1.1 200 OK", texts.title, "<p>" + std::string(texts.body) + "</p>");
}

void OpenListener(asio::ip::tcp::acceptor& acceptor, std::error_code& error)
{
    const int fd = http::runtime::OpenSocket(AF_INET, SOCK_STREAM);
    if (fd < 0) {
        error = std::error_code(errno, std::system_category());
        return;
    }
    // On success the acceptor owns `fd` and closes it; on failure it is still ours to close.
    acceptor.assign(asio::ip::tcp::v4(), fd, error);
    if (error)
        ::close(fd);
}

Result<uint16_t> FindCallbackPort()
{
    asio::io_context context;
    // The counter is wider than a port: a uint16_t would wrap from 65535 to 0 and the loop would
    // never end.
    for (uint32_t port = FirstCallbackPort; port <= LastCallbackPort; ++port) {
        asio::ip::tcp::acceptor trial(context);
        std::error_code error;
        OpenListener(trial, error);
        if (!error)
            trial.set_option(asio::socket_base::reuse_address(true), error);
        if (!error)
            trial.bind({asio::ip::address_v4::loopback(), uint16_t(port)}, error);
        // Listening is part of the test: with reuse_address set, some systems let a bind succeed
        // on a port and report the conflict only here.
        if (!error)
            trial.listen(asio::socket_base::max_listen_connections, error);
        if (!error)
            return uint16_t(port);
        if (!IsPortConflict(error))
            return Error(error.message());
    }
    return Error(std::string(ErrNoPort));
}

} // namespace api::auth::oauth

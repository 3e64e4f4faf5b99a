/*
 * Splits a request URL into a lower-cased scheme and host and its decoded query items, then turns
 * single item values into bools and integers. The parser cuts string views out of the caller's
 * text and finds the separators before it decodes a piece, so an escaped separator stays data. One
 * malformed piece rejects the whole URL, while the value readers accept any text and fall back to
 * false or 0. Nothing is kept between calls.
 */
#include "app/shell/url_channel/command_url.h"

#include <limits>

namespace {

bool IsSchemeChar(char c, bool first)
{
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alpha || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Each escape is decoded once: "%2F" gives 2 * 16 + 15 = 47, a slash, and "%2541" gives "%41",
// which stays so. A cut-off escape such as "%4" gives nothing.
std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(char(high * 16 + low));
        i += 2;
    }
    return out;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The digits after white space and a sign; negative set for "-".
std::string_view Digits(std::string_view text, bool& negative)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return text.substr(i, end - i);
}

template <typename T>
T SaturatedInt(std::string_view text)
{
    bool negative = false;
    const std::string_view digits = Digits(text, negative);
    // Accumulated towards the sign's side, so the most negative value is reached exactly.
    T value = 0;
    for (char c : digits) {
        const T digit = T(c - '0');
        if (!negative) {
            // Tested before multiplying, since signed overflow is undefined. For 32 bits and value
            // 214748364, digit 7 passes (2147483640 / 10 = 214748364) and gives 2147483647, while
            // digit 8 lowers the bound to 214748363 and returns the maximum.
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return std::numeric_limits<T>::max();
            value = T(value * 10 + digit);
        } else {
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return std::numeric_limits<T>::min();
            value = T(value * 10 - digit);
        }
    }
    return value;
}

}  // namespace

// Names compare with case, and the pointer leads into items, so it is good until items changes.
const std::string* COVCommandUrl::Find(std::string_view name) const
{
    for (const auto& [key, value] : items)
        if (key == name)
            return &value;
    return nullptr;
}

std::optional<COVCommandUrl> OVParseCommandUrl(std::string_view text)
{
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed. The check sees the raw text, so an escaped space ("%20") passes.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return std::nullopt;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(text[i], i == 0))
            return std::nullopt;
    COVCommandUrl url;
    url.scheme = Lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, so a "?" behind "#" does not start a query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
        hasQuery = true;
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // user information and port are not part of the host
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);
        if (const size_t port = authority.find(':'); port != std::string_view::npos)
            authority = authority.substr(0, port);
        auto host = PercentDecode(authority);
        if (!host)
            return std::nullopt;
        url.host = Lower(*host);
    }
    // The path is checked for bad escapes and then dropped. After "//", rest still holds the
    // authority, so its user information and port are checked too.
    if (!PercentDecode(rest))
        return std::nullopt;
    if (!hasQuery)
        return url;
    size_t begin = 0;
    while (begin <= query.size()) {
        size_t end = query.find('&', begin);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view item = query.substr(begin, end - begin);
        const size_t equals = item.find('=');
        // Split at the first "=": "a=b=c" gives "a" and "b=c".
        auto name = PercentDecode(item.substr(0, equals));
        auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                       : PercentDecode(item.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        // Empty items, as in "a=1&&b=2" or after a last "&", are skipped; "=x" is kept with an
        // empty name.
        if (!item.empty())
            url.items.emplace_back(std::move(*name), std::move(*value));
        begin = end + 1;
    }
    return url;
}

bool OVUrlBool(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    // The first character after the zeros decides: "-1" and "007" are true, "0.5" and "no" are
    // false.
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t OVUrlInt64(std::string_view text)
{
    return SaturatedInt<int64_t>(text);
}

int32_t OVUrlInt32(std::string_view text)
{
    return SaturatedInt<int32_t>(text);
}

#include "app/dialogs/model/dialog_text.h"

#include <unicode/ustring.h>

#include <cstdint>

namespace {

/// The length of the UTF-8 sequence starting at text[i] (1 for a byte that starts none).
size_t SequenceLength(std::string_view text, size_t i)
{
    const uint8_t lead = uint8_t(text[i]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size())
        length = 1;
    for (size_t k = 1; k < length; ++k)
        if ((uint8_t(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return length;
}

/// The length of the well-formed UTF-8 character starting at text[i]; 0 when none starts there.
size_t CharacterLength(std::string_view text, size_t i)
{
    const uint8_t lead = uint8_t(text[i]);
    if (lead < 0x80)
        return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    char32_t c = lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        if ((uint8_t(text[i + k]) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    return overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0 : length;
}

/// The end of the access key in parentheses "(&X)" that starts at text[i], X one character
/// other than a line break; 0 when none starts there.
size_t KeyInParenthesesEnd(std::string_view text, size_t i)
{
    if (i + 3 >= text.size() || text[i] != '(' || text[i + 1] != '&' || text[i + 2] == '\r' || text[i + 2] == '\n')
        return 0;
    const size_t length = CharacterLength(text, i + 2);
    const size_t close = i + 2 + length;
    return length && close < text.size() && text[close] == ')' ? close + 1 : 0;
}

/// The length of the white space ending at text[end] that goes with an access key in
/// parentheses after it: a space, a tab, a line break or an ideographic space.
size_t SpaceBefore(std::string_view text, size_t end)
{
    if (end >= 1 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        return 1;
    if (end >= 3 && text.substr(end - 3, 3) == "\u3000")
        return 3;
    return 0;
}

/// The end of the white space and access keys in parentheses from text[i] on, when at least
/// one such key follows (all of it is removed); i otherwise.
size_t RemovedRunEnd(std::string_view text, size_t i)
{
    size_t end = i;
    for (size_t at = i;;) {
        size_t next = at;
        while (next < text.size()) {
            const size_t space = text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r' ? 1
                                 : text.substr(next, 3) == "\u3000"                                                  ? 3
                                                                                                                     : 0;
            if (!space)
                break;
            next += space;
        }
        const size_t keyEnd = KeyInParenthesesEnd(text, next);
        if (!keyEnd)
            return end;
        end = at = keyEnd;
    }
}

/// Removes the access keys: the keys in parentheses with the white space before them, every
/// single "&", and "&&" as one "&". The white space before a key in parentheses is taken back
/// from the output only down to floor: the output's end after the last character that was not
/// white space in the text (a removed "&" counts as one).
std::string RemoveAccessKeys(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t floor = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '(') {
            if (const size_t end = KeyInParenthesesEnd(text, i)) {
                while (out.size() > floor) {
                    const size_t space = SpaceBefore(out, out.size());
                    if (!space || out.size() - space < floor)
                        break;
                    out.resize(out.size() - space);
                }
                i = end;
                continue;
            }
        }
        if (c == '&') {
            // The partner of a "&" is the next character once the keys in parentheses (and
            // the white space before them) that follow are gone.
            const size_t partner = RemovedRunEnd(text, i + 1);
            if (partner < text.size() && text[partner] == '&') {
                out += '&';
                floor = out.size();
                i = partner + 1;
            } else {
                floor = out.size();
                ++i;
            }
            continue;
        }
        const size_t length = SequenceLength(text, i);
        out.append(text.substr(i, length));
        if (!SpaceBefore(out, out.size()))
            floor = out.size();
        i += length;
    }
    return out;
}

/// The end of the link tag "<a ...>" or "</a ...>" starting at text[i]; 0 when none does.
size_t LinkTagEnd(std::string_view text, size_t i)
{
    size_t at = i + 1;
    if (at < text.size() && text[at] == '/')
        ++at;
    if (at >= text.size() || text[at] != 'a')
        return 0;
    const size_t close = text.find('>', at + 1);
    return close == std::string_view::npos ? 0 : close + 1;
}

std::string RemoveLinkTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t open = text.find('<', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        if (const size_t end = LinkTagEnd(text, open)) {
            i = end;
        } else {
            out += '<';
            i = open + 1;
        }
    }
    return out;
}

}  // namespace

std::string OVDialogText(std::string_view text)
{
    std::string result = text.find('&') == std::string_view::npos ? std::string(text) : RemoveAccessKeys(text);
    if (result.find('<') != std::string::npos)
        result = RemoveLinkTags(result);
    return result;
}

std::string OVListFileData(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(2 + 2 * text.size());
    bytes += '\xFF';
    bytes += '\xFE';
    auto put = [&bytes](char16_t unit) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            put(unit);
            put(text[++i]);
        } else if (unit >= 0xD800 && unit < 0xE000) {
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    return bytes;
}

std::optional<std::u16string> OVListFileText(std::string_view bytes)
{
    const bool little = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
    const bool big = !little && bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF;
    if (little || big) {
        const std::string_view data = bytes.substr(2);
        if (data.size() % 2)
            return std::nullopt;
        std::u16string text(data.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t a = uint8_t(data[2 * i]), b = uint8_t(data[2 * i + 1]);
            text[i] = char16_t(big ? (a << 8) | b : (b << 8) | a);
        }
        return text;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (bytes.empty())
        return std::u16string();
    if (bytes.size() > size_t(INT32_MAX))
        return std::nullopt;
    std::u16string text(bytes.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), &length, bytes.data(),
                  int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.resize(size_t(length));
    return text;
}

// UTF conversions of paths.

#include "core/runtime/platform/detail/path_utf.h"


namespace ov::posix::detail {

namespace {

// The length of the valid shortest UTF-8 sequence at utf8[i] and its code point, or 0.
std::size_t SequenceAt(std::string_view utf8, std::size_t i, char32_t& point)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    // For E2 82 AC the lead gives length 3 and point 2; the loop then makes it 0x82 and at last
    // 0x20AC, the euro sign.
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The length test must come first: it keeps byte(i + 1) and the loop below inside the view
    // when the text ends in mid-sequence.
    if (utf8.size() - i < length || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
        point = (point << 6) | (byte(i + k) & 0x3Fu);
    }
    return length;
}

// Does not check the point: Utf16ToPathBytes must join pairs and replace lone surrogates before it
// calls this.
void AppendUtf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes gives one unit, four bytes give two,
    // and a kept byte gives one.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t point = 0;
        const std::size_t length = SequenceAt(utf8, i, point);
        if (length == 0) {
            // A byte of a name that is not UTF-8 (0x80 to 0xFF): a lone low surrogate holds it.
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(utf8[i]));
            // Steps over one byte only, so the next byte is tried as a lead of its own: C3 41
            // gives U+DCC3 and then 'A'.
            ++i;
        } else if (point >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits give 0xD83D and its lower ten
            // 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
            i += length;
        } else {
            out += static_cast<char16_t>(point);
            i += length;
        }
    }
    return out;
}

std::string Utf16ToPathBytes(std::u16string_view path)
{
    std::string out;
    out.reserve(path.size() * 3);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i];
        // Pairs must be tried before kept bytes, as a low half can lie in the same range: D83D
        // DC80 is the character U+1F480, not a high surrogate followed by the byte 0x80.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(path[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
            out += static_cast<char>(unit - 0xDC00);  // a byte kept by Utf8ToUtf16
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::size_t Utf8PrefixBytes(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return utf8.size();
    // utf8[n] is the first byte left out. While it is a continuation byte the cut would split a
    // sequence, so n moves back to the lead: for 61 E2 82 AC and a limit of 3, n goes from 3 to 1.
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    return n;
}

void ShowKeptBytes(char16_t* begin, char16_t* end)
{
    for (char16_t* q = begin; q != end; ++q) {
        // Replacing units in place does not upset this test, since U+FFFD is no high surrogate.
        // The unit before begin is not looked at, so a range must not start between the halves of
        // a pair.
        const bool paired = q != begin && q[-1] >= 0xD800 && q[-1] <= 0xDBFF;
        if (IsKeptByte(*q) && !paired)
            *q = u'\uFFFD';
    }
}

std::u16string PathAsText(std::u16string_view path)
{
    std::u16string text(path);
    ShowKeptBytes(text.data(), text.data() + text.size());
    return text;
}

}  // namespace ov::posix::detail

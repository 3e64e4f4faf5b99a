// Escaping and unescaping of backslash sequences.

#include "core/runtime/host/codepage/escape.h"

#include "core/runtime/host/hex_digit.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr char16_t HexDigits[] = u"0123456789abcdef";

bool IsControl(char16_t c) { return c >= 0x01 && c <= 0x1F; }

// The letter of a control character's short escape, or 0.
char16_t ControlLetter(char16_t c)
{
    static constexpr char16_t Letters[] = u"abtnvfr"; // U+0007 to U+000D
    return c >= 0x07 && c <= 0x0D ? Letters[c - 0x07] : 0;
}

// A character below U+0100 as \x and two digits. When a hexadecimal digit follows and the
// text is read back by the unescaper (whose \x takes up to six digits and would draw the next
// character into the value), as \u and four digits; a regular expression's \x takes two.
void AppendHexEscape(std::u16string& out, char16_t c, char16_t next, bool forRegex)
{
    out += !forRegex && ov::HexDigitValue(next) >= 0 ? u"\\u00" : u"\\x";
    out += HexDigits[(c >> 4) & 0xF];
    out += HexDigits[c & 0xF];
}

void AppendControl(std::u16string& out, char16_t c, char16_t next, bool forRegex)
{
    if (const char16_t letter = ControlLetter(c)) {
        out += u'\\';
        out += letter;
        return;
    }
    AppendHexEscape(out, c, next, forRegex);
}

bool IsOneOf(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

bool NeedsBackslash(char16_t c, bool brackets, bool regex, bool keepLineBreaks)
{
    return (brackets && IsOneOf(c, u"()[]")) || (keepLineBreaks && IsOneOf(c, u"`$"))
           || (regex && IsOneOf(c, u"$()*+.?[]^{|}"));
}

// The character a letter after a backslash stands for, or 0 for none.
char16_t LetterValue(char16_t c)
{
    switch (c) {
    case u'a': return 0x07;
    case u'b': return 0x08;
    case u't': return 0x09;
    case u'n': return 0x0A;
    case u'v': return 0x0B;
    case u'f': return 0x0C;
    default: return 0;
    }
}

// Bounded output of the unescaper.
struct CUnescapeOut {
    char16_t* p;
    int nCap;
    int n = 0;
    bool Full() const { return n >= nCap; }
    void Put(char16_t c) { p[n++] = c; }
    // A pair that does not fit whole is left out, so no lone surrogate ends it.
    void PutCodePoint(unsigned value)
    {
        if (value > 0x10FFFF)
            value = 0xFFFD;
        if (value <= 0xFFFF) {
            Put(static_cast<char16_t>(value));
        } else if (nCap - n >= 2) {
            Put(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
            Put(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            nCap = n; // ends the walk
        }
    }
};

// Unescapes the sequence after a backslash at `p`; returns the position after it.
const char16_t* UnescapeOne(const char16_t* p, CUnescapeOut& out, bool keepCR)
{
    const char16_t c = *p;
    if (c == u'r') {
        if (keepCR)
            out.Put(0x0D);
        return p + 1;
    }
    if (const char16_t v = LetterValue(c)) {
        out.Put(v);
        return p + 1;
    }
    if (c == u'x' || c == u'X' || c == u'u') {
        ++p;
        out.PutCodePoint(HexToDec(p, c == u'u' ? 4 : 6));
        return p;
    }
    if (c >= u'0' && c <= u'7') {
        out.Put(static_cast<char16_t>(OctToDec(p)));
        return p;
    }
    if (c == u'8' || c == u'9') {
        out.Put(0); // the digit is read again as an ordinary character
        return p;
    }
    out.Put(c);
    return p + 1;
}

// Unescapes into the buffer (capacity > 0) and terminates; returns the units written.
int UnescapeInto(char16_t* buffer, int capacity, const char16_t* text, bool keepCR)
{
    CUnescapeOut out{buffer, capacity};
    const char16_t* p = text;
    while (*p && !out.Full()) {
        if (*p != u'\\') {
            out.Put(*p++);
            continue;
        }
        ++p;
        if (!*p)
            break; // a backslash at the very end is dropped
        p = UnescapeOne(p, out, keepCR);
    }
    buffer[out.n] = 0;
    return out.n;
}

} // namespace

std::u16string EscapeStringCtrlOnly(const char16_t* text)
{
    std::u16string out;
    for (const char16_t* p = text; *p; ++p) {
        if (IsControl(*p))
            AppendControl(out, *p, p[1], false);
        else
            out += *p;
    }
    return out;
}

std::u16string EscapeString(const char16_t* text, bool escapeSpaces, bool escapeBrackets,
                            bool escapeRegex, bool keepLineBreaks)
{
    std::u16string out;
    for (const char16_t* p = text; *p; ++p) {
        const char16_t c = *p;
        if (IsControl(c) && !(keepLineBreaks && (c == 0x0D || c == 0x0A))) {
            AppendControl(out, c, p[1], escapeRegex);
        } else if (c == u' ' && escapeSpaces) {
            AppendHexEscape(out, c, p[1], escapeRegex);
        } else if (c == 0x200B) {
            out += u"\\u200b";
        } else if (c == u'\\') {
            out += u"\\\\";
        } else {
            if (NeedsBackslash(c, escapeBrackets, escapeRegex, keepLineBreaks))
                out += u'\\';
            out += c;
        }
    }
    return out;
}

bool NeedEscapeStringCtrl(const char16_t* text)
{
    for (const char16_t* p = text; *p; ++p)
        if (IsControl(*p))
            return true;
    return false;
}

bool UnescapeString(char16_t* buffer, int capacity, const char16_t* text, bool keepCR)
{
    if (capacity <= 0)
        return false;
    UnescapeInto(buffer, capacity, text, keepCR);
    return true;
}

std::u16string UnescapeString(const char16_t* text, bool keepCR)
{
    size_t len = 0;
    while (text[len])
        ++len;
    if (len == 0)
        return {};
    std::u16string out(len + 1, u'\0');
    out.resize(static_cast<size_t>(UnescapeInto(out.data(), static_cast<int>(len), text, keepCR)));
    return out;
}

unsigned HexToDec(const char16_t*& p, int maxDigits)
{
    const int limit = maxDigits == 6 ? 6 : 4;
    unsigned value = 0;
    int k = 0;
    for (; k < limit && ov::HexDigitValue(p[k]) >= 0; ++k)
        value = value * 16 + static_cast<unsigned>(ov::HexDigitValue(p[k]));
    p += k;
    return value;
}

unsigned OctToDec(const char16_t*& p)
{
    unsigned value = 0;
    int k = 0;
    for (; k < 7 && p[k] >= u'0' && p[k] <= u'7'; ++k)
        value = value * 8 + static_cast<unsigned>(p[k] - u'0');
    p += k;
    return value & 0xFFFF;
}

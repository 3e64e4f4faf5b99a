// UTF-7 to and from UTF-16. Decoding never fails on content: stray bits at
// the end of a base-64 run are dropped and bytes outside a run stand for
// themselves.

#include "core/runtime/host/codepage/detail/codecs.h"

namespace ov::cp {
namespace {

// The index of a character is its 6-bit value; Base64Value is the inverse and must change along
// with it.
constexpr char Base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(uint8_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Units the encoder writes as a single byte, all below 0x80, so its narrowing cast loses nothing.
// Other ASCII such as '=' or '@' goes into a base-64 run; '+' is left out because it opens a run.
bool IsDirect(char16_t u)
{
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return true;
    switch (u) {
    case '\'': case '(': case ')': case ',': case '-': case '.': case '/': case ':': case '?':
    case ' ': case '\t': case '\n': case '\r': case 0:
        return true;
    default:
        return false;
    }
}

// Decodes the base-64 run that starts at s[i]; returns the position after it.
size_t DecodeRun(const uint8_t* s, size_t n, size_t i, COut<char16_t>& out, bool& full)
{
    uint32_t bits = 0;
    int nBits = 0;
    while (i < n) {
        // A closing '-' is consumed with the run, while any other byte outside the alphabet ends
        // it unconsumed and is left for the caller to read as ordinary text.
        if (s[i] == '-')
            return i + 1;
        const int v = Base64Value(s[i]);
        if (v < 0)
            return i;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        nBits += 6;
        ++i;
        // At most 15 bits are pending before a character adds 6, so one unit at most comes out per
        // character and no more than 5 bits stay behind.
        if (nBits >= 16) {
            nBits -= 16;
            if (!out.Put(static_cast<char16_t>(bits >> nBits))) {
                full = true;
                return i;
            }
            bits &= (1u << nBits) - 1;
        }
    }
    return i;
}

} // namespace

int64_t Utf7ToUtf16(const uint8_t* s, size_t n, char16_t* dst, size_t cap)
{
    COut<char16_t> out{dst, cap};
    size_t i = 0;
    while (i < n) {
        if (s[i] != '+') {
            if (!out.Put(s[i]))
                return ResultRange;
            ++i;
            continue;
        }
        // Must be tested before DecodeRun, which would swallow the '-' as the end of an empty run
        // and lose the plus sign.
        if (i + 1 < n && s[i + 1] == '-') {
            if (!out.Put(u'+'))
                return ResultRange;
            i += 2;
            continue;
        }
        bool full = false;
        i = DecodeRun(s, n, i + 1, out, full);
        if (full)
            return ResultRange;
    }
    return static_cast<int64_t>(out.n);
}

int64_t Utf16ToUtf7(const char16_t* s, size_t n, uint8_t* dst, size_t cap)
{
    COut<uint8_t> out{dst, cap};
    size_t i = 0;
    while (i < n) {
        if (IsDirect(s[i])) {
            if (!out.Put(static_cast<uint8_t>(s[i])))
                return ResultRange;
            ++i;
            continue;
        }
        if (s[i] == u'+') {
            if (!out.Put('+') || !out.Put('-'))
                return ResultRange;
            ++i;
            continue;
        }
        if (!out.Put('+'))
            return ResultRange;
        uint32_t bits = 0;
        int nBits = 0;
        // Surrogates are packed unit by unit, without pairing. A '+' inside the run is encoded
        // like the rest.
        for (; i < n && !IsDirect(s[i]); ++i) {
            bits = (bits << 16) | s[i];
            nBits += 16;
            while (nBits >= 6) {
                nBits -= 6;
                if (!out.Put(static_cast<uint8_t>(Base64[(bits >> nBits) & 0x3F])))
                    return ResultRange;
            }
            bits &= (1u << nBits) - 1;
        }
        // Pads the last 2 or 4 bits with zeros on the right: U+00E9 gives A, O and a leftover
        // 1001, which becomes 100100 = 36, 'k', so the output is "+AOk-".
        if (nBits > 0 && !out.Put(static_cast<uint8_t>(Base64[(bits << (6 - nBits)) & 0x3F])))
            return ResultRange;
        // Written even at the end of the text; without it a following direct letter, digit or '/'
        // would be decoded as part of the run, and a literal '-' would vanish.
        if (!out.Put('-'))
            return ResultRange;
    }
    return static_cast<int64_t>(out.n);
}

} // namespace ov::cp

// Scalar UTF-8 / UTF-16 conversions, lengths, the UTF-8 check, byte swapping and the binary
// code page writer.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <cstring>

namespace ov::scalar {
namespace {

constexpr char16_t Replacement = 0xFFFD;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

uint64_t Load8(const void* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Writes one code point below U+10000 as 1 to 3 bytes.
char* PutBmp(char* d, unsigned u)
{
    if (u < 0x80) {
        *d++ = char(u);
    } else if (u < 0x800) {
        *d++ = char(0xC0 | (u >> 6));
        *d++ = char(0x80 | (u & 0x3F));
    } else {
        *d++ = char(0xE0 | (u >> 12));
        *d++ = char(0x80 | ((u >> 6) & 0x3F));
        *d++ = char(0x80 | (u & 0x3F));
    }
    return d;
}

// Second-byte range of a multi-byte lead (E0..EF, F0..F4).
void SecondRange(unsigned char lead, unsigned char& lo, unsigned char& hi)
{
    lo = 0x80, hi = 0xBF;
    if (lead == 0xE0)
        lo = 0xA0;
    else if (lead == 0xED)
        hi = 0x9F;
    else if (lead == 0xF0)
        lo = 0x90;
    else if (lead == 0xF4)
        hi = 0x8F;
}

// Decodes one sequence at s (n bytes left, n >= 1, s[0] >= 0x80): writes 1 or 2 units and
// returns the bytes taken. An ill-formed sequence gives one U+FFFD for the bytes taken.
long DecodeOne(const unsigned char* s, long n, char16_t*& d)
{
    const unsigned char b0 = s[0];
    int need;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        need = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        need = 4;
    else
        return *d++ = Replacement, 1;
    if (n < 2 || !IsCont(s[1]))
        return *d++ = Replacement, 1;
    if (need == 2)
        return *d++ = char16_t(((b0 & 0x1F) << 6) | (s[1] & 0x3F)), 2;
    unsigned char lo, hi;
    SecondRange(b0, lo, hi);
    if (s[1] < lo || s[1] > hi)
        return *d++ = Replacement, 2;
    if (n < 3 || !IsCont(s[2]))
        return *d++ = Replacement, 2;
    if (need == 3)
        return *d++ = char16_t(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F)), 3;
    if (n < 4 || !IsCont(s[3]))
        return *d++ = Replacement, 3;
    const unsigned cp = ((b0 & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
    *d++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
    *d++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    return 4;
}

// Widens 16 ASCII bytes; a fixed-length loop over non-aliasing arrays that the compiler
// turns into vector code for the baseline instruction set.
void Widen16(const unsigned char* __restrict s, char16_t* __restrict d)
{
    unsigned char b[16];
    std::memcpy(b, s, 16);
    char16_t u[16];
    for (int i = 0; i < 16; ++i)
        u[i] = b[i];
    std::memcpy(d, u, sizeof u);
}

constexpr uint64_t HighBits = 0x8080808080808080ull;

} // namespace

long Utf16ToUtf8_unbound(const char16_t* src, long count, char* dst)
{
    char* d = dst;
    long i = 0;
    while (i < count) {
        while (count - i >= 4 && !(Load8(src + i) & 0xFF80FF80FF80FF80ull)) {
            for (int k = 0; k < 4; ++k)
                d[k] = char(src[i + k]);
            d += 4, i += 4;
        }
        if (i >= count)
            break;
        const char16_t u = src[i];
        if (IsHigh(u) && i + 1 < count && IsLow(src[i + 1])) {
            const unsigned cp = 0x10000 + ((unsigned(u) - 0xD800) << 10) + (unsigned(src[i + 1]) - 0xDC00);
            *d++ = char(0xF0 | (cp >> 18));
            *d++ = char(0x80 | ((cp >> 12) & 0x3F));
            *d++ = char(0x80 | ((cp >> 6) & 0x3F));
            *d++ = char(0x80 | (cp & 0x3F));
            i += 2;
        } else {
            d = PutBmp(d, IsHigh(u) || IsLow(u) ? Replacement : u);
            ++i;
        }
    }
    return d - dst;
}

long Utf16ToUtf8Len(const char16_t* src, long count)
{
    long n = 0;
    for (long i = 0; i < count; ++i) {
        const char16_t u = src[i];
        if (u < 0x80) {
            n += 1;
        } else if (u < 0x800) {
            n += 2;
        } else if (IsHigh(u) && i + 1 < count && IsLow(src[i + 1])) {
            n += 4, ++i;
        } else {
            n += 3;
        }
    }
    return n;
}

long Utf8ToUtf16_fast(const char* src, long len, char16_t* dst, long)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    char16_t* d = dst;
    long i = 0;
    while (i < len) {
        while (len - i >= 16 && !((Load8(s + i) | Load8(s + i + 8)) & HighBits)) {
            Widen16(s + i, d);
            d += 16, i += 16;
        }
        while (i < len && s[i] < 0x80)
            *d++ = s[i++];
        if (i < len)
            i += DecodeOne(s + i, len - i, d);
    }
    return d - dst;
}

long Utf8ToUtf16_ReplaceNull(const char* src, long len, char16_t* dst, long dstCapacity)
{
    const long n = Utf8ToUtf16_fast(src, len, dst, dstCapacity);
    for (long i = 0; i < n; ++i)
        dst[i] = dst[i] == 0 ? u' ' : dst[i];
    return n;
}

long Utf8ToUtf16Len(const char* src, long len)
{
    long n = 0;
    for (long i = 0; i < len; ++i) {
        const auto b = static_cast<unsigned char>(src[i]);
        n += (b < 0x80 || b > 0xBF) + (b >= 0xF0 && b <= 0xF7);
    }
    return n;
}

long Utf8ToUtf16Units(const char* src, long len)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    long units = 0;
    long i = 0;
    while (i < len) {
        if (s[i] < 0x80) {
            ++units, ++i;
            continue;
        }
        char16_t out[2];
        char16_t* d = out;
        i += DecodeOne(s + i, len - i, d);
        units += d - out;
    }
    return units;
}

long Utf8Utf32Len(const char* src, unsigned long len)
{
    long n = 0;
    for (unsigned long i = 0; i < len; ++i)
        n += static_cast<signed char>(src[i]) > -65;  // not 0x80..0xBF
    return n;
}

long Utf16Utf32Len(const char16_t* src, unsigned long count)
{
    long lows = 0;
    for (unsigned long i = 0; i < count; ++i)
        lows += IsLow(src[i]);
    return long(count) - lows;
}

int CheckUtf8(const char* src, long len, const char** badPos)
{
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    bool multi = false;
    long i = 0;
    auto bad = [&](long at) {
        if (badPos)
            *badPos = src + at;
        return 0;
    };
    while (i < len) {
        if (len - i >= 8 && !(Load8(s + i) & HighBits)) {
            i += 8;
            continue;
        }
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        const int need = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
        if (need == 0 || len - i < need)
            return bad(i);
        for (int k = 1; k < need; ++k)
            if (!IsCont(s[i + k]))
                return bad(i + k);
        unsigned char lo, hi;
        SecondRange(b0, lo, hi);
        if (need > 2 && (s[i + 1] < lo || s[i + 1] > hi))
            return bad(i);
        multi = true;
        i += need;
    }
    return multi ? 1 : 2;
}

const char* NextChar80OrAbove(const char* p, long len)
{
    long i = 0;
    for (; len - i >= 8; i += 8)
        if (Load8(p + i) & HighBits)
            break;
    for (; i < len; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return p + i;
    return nullptr;
}

void memcpySwap(char* dst, const char* src, unsigned long bytes)
{
    for (unsigned long i = 0; i + 1 < bytes; i += 2) {
        const char a = src[i], b = src[i + 1];
        dst[i] = b, dst[i + 1] = a;
    }
}

void WideCharToMultiByteBinary(const char16_t* first, const char16_t* last, char* dst)
{
    for (const char16_t* p = first; p < last; ++p)
        *dst++ = char(*p & 0xFF);
}

} // namespace ov::scalar

// Percent-encoding and decoding: runs of units that stay are found by one scan and copied
// as blocks. The UTF-8 encoder writes each unit through a table of every ASCII unit's
// result, or 16 units a step by 512-bit vectors where the processor has them; the UTF-8
// decoder reads eight plain units at a time (24 by 512-bit vectors), and a run of escapes that is
// well-formed UTF-8 is read without a converter; any other run of escapes goes to the code
// page's converter in one call.

#include "core/runtime/host/percent_codec.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OV_PERCENT_WIDE 1
#endif

#include "core/runtime/kernels/kernel_table.h"

namespace ov {

namespace {

constexpr uint32_t Utf8 = 65001;
constexpr char Digits[] = "0123456789abcdef";
/// The escape of the default character, written for a character without bytes.
constexpr uint8_t DefaultByte = '?';

constexpr std::array<bool, 128> MakeUnreserved()
{
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
    return table;
}
constexpr std::array<bool, 128> Unreserved = MakeUnreserved();

inline bool IsUnreserved(char16_t c)
{
    return c < 128 && Unreserved[c];
}

constexpr std::array<int8_t, 128> MakeHexValues()
{
    std::array<int8_t, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[size_t(c)] = int8_t(c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1);
    return table;
}
constexpr std::array<int8_t, 128> HexValues = MakeHexValues();

/// The value of a hexadecimal digit, or -1.
inline int HexValue(char16_t c)
{
    return c < 128 ? HexValues[c] : -1;
}

/// The byte of the escape at p (p + 2 inside the text), or -1 when p starts none.
inline int EscapeByte(const char16_t* p)
{
    if (p[0] != u'%')
        return -1;
    const int high = HexValue(p[1]);
    const int low = HexValue(p[2]);
    return (high | low) < 0 ? -1 : high * 16 + low;
}

/// `EscapeByte` without a branch.
inline int EscapeByteOf(const char16_t* p)
{
    const int high = HexValue(p[1]);
    const int low = HexValue(p[2]);
    return p[0] == u'%' && (high | low) >= 0 ? high * 16 + low : -1;
}

/// The escape of every byte as four units ("%", the two digits and a unit the next write
/// covers), written by one 8-byte store.
struct CEscapeUnits {
    uint64_t m_units[256];
};
constexpr CEscapeUnits MakeEscapeUnits()
{
    CEscapeUnits table{};
    for (int b = 0; b < 256; ++b)
        table.m_units[b] = uint64_t(u'%') | uint64_t(uint8_t(Digits[b >> 4])) << 16 |
                           uint64_t(uint8_t(Digits[b & 15])) << 32;
    return table;
}
constexpr CEscapeUnits EscapeUnits = MakeEscapeUnits();

/// The escape of the byte at o, writing one unit past it: three units.
inline char16_t* PutEscapeWide(char16_t* o, uint8_t byte)
{
    std::memcpy(o, &EscapeUnits.m_units[byte], sizeof(uint64_t));
    return o + 3;
}


inline char16_t* PutEscape(char16_t* o, uint8_t byte)
{
    o[0] = u'%';
    o[1] = char16_t(Digits[byte >> 4]);
    o[2] = char16_t(Digits[byte & 15]);
    return o + 3;
}

/// The units of the character that starts at p (1, or 2 for a surrogate pair).
inline int CharUnits(const char16_t* p, const char16_t* last)
{
    return p[0] >= 0xD800 && p[0] <= 0xDBFF && p + 1 < last && p[1] >= 0xDC00 && p[1] <= 0xDFFF ? 2 : 1;
}

/// The UTF-8 bytes of the character of `units` units at p into bytes; their count.
inline int Utf8Bytes(const char16_t* p, int units, uint8_t* bytes)
{
    const uint32_t c = p[0];
    if (units == 2) {
        const uint32_t v = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
        bytes[0] = uint8_t(0xF0 | (v >> 18));
        bytes[1] = uint8_t(0x80 | ((v >> 12) & 0x3F));
        bytes[2] = uint8_t(0x80 | ((v >> 6) & 0x3F));
        bytes[3] = uint8_t(0x80 | (v & 0x3F));
        return 4;
    }
    if (c < 0x80) {
        bytes[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        bytes[0] = uint8_t(0xC0 | (c >> 6));
        bytes[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    // A lone surrogate stands for U+FFFD.
    const uint32_t v = c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
    bytes[0] = uint8_t(0xE0 | (v >> 12));
    bytes[1] = uint8_t(0x80 | ((v >> 6) & 0x3F));
    bytes[2] = uint8_t(0x80 | (v & 0x3F));
    return 3;
}

/// What every ASCII unit becomes: itself (one unit) when unreserved, else its escape (three),
/// as four units written by one 8-byte store, and the units it takes.
struct CAsciiUnits {
    uint64_t m_units[128];
    uint8_t m_length[128];
};
constexpr CAsciiUnits MakeAsciiUnits()
{
    CAsciiUnits table{};
    for (int c = 0; c < 128; ++c) {
        table.m_units[c] = Unreserved[size_t(c)] ? uint64_t(c) : EscapeUnits.m_units[c];
        table.m_length[c] = Unreserved[size_t(c)] ? 1 : 3;
    }
    return table;
}
constexpr CAsciiUnits AsciiUnits = MakeAsciiUnits();

/// The ASCII unit c at o, as itself or its escape, without a branch (writing up to three
/// units past it).
inline char16_t* PutAscii(char16_t* o, char16_t c)
{
    std::memcpy(o, &AsciiUnits.m_units[c], sizeof(uint64_t));
    return o + AsciiUnits.m_length[c];
}

/// The escapes of the character that starts at p (not ASCII) at o: the end of the result;
/// p moves past the character.
inline char16_t* PutOtherChar(const char16_t*& p, const char16_t* last, char16_t* o)
{
    const int units = CharUnits(p, last);
    uint8_t bytes[4];
    const int count = Utf8Bytes(p, units, bytes);
    for (int b = 0; b < count; ++b)
        o = PutEscapeWide(o, bytes[b]);
    p += units;
    return o;
}

/// The UTF-8 encoder's walk from p (the units before it written at o before the call):
/// ASCII units through the table without a branch, every other character as the escapes of
/// its bytes. Measured on words with 5 % other letters, this beats testing eight units at a
/// time for ASCII (a block holds another letter too often for that branch to be predicted)
/// and any walk that branches on each escape (one at every word). Every write stays within
/// three units past the end of the result. The end of the result.
char16_t* EncodeUtf8Walk(const char16_t* p, const char16_t* last, char16_t* o)
{
    while (p < last) {
        const char16_t c = *p;
        if (c < 0x80) [[likely]] {
            o = PutAscii(o, c);
            ++p;
            continue;
        }
        o = PutOtherChar(p, last, o);
    }
    return o;
}

/// Well-formed UTF-8 of the count bytes (no byte 0, no U+FEFF) as UTF-16 at o: the end, or
/// null for any other bytes, which the converter then reads (o may hold units by then).
char16_t* StrictUtf8(const uint8_t* b, int count, char16_t* o)
{
    for (int i = 0; i < count;) {
        const uint32_t c = b[i];
        if (c - 1 < 0x7F) {
            *o++ = char16_t(c);
            ++i;
            continue;
        }
        int extra;
        uint32_t v;
        uint32_t low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            v = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            v = c & 0x0F;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            v = c & 0x07;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return nullptr;
        }
        if (count - i <= extra || b[i + 1] < low || b[i + 1] > high)
            return nullptr;
        v = v << 6 | (b[i + 1] & 0x3Fu);
        for (int j = 2; j <= extra; ++j) {
            if ((b[i + j] & 0xC0) != 0x80)
                return nullptr;
            v = v << 6 | (b[i + j] & 0x3Fu);
        }
        if (v == 0xFEFF)
            return nullptr;
        if (v >= 0x10000) {
            v -= 0x10000;
            *o++ = char16_t(0xD800 + (v >> 10));
            *o++ = char16_t(0xDC00 + (v & 0x3FF));
        } else {
            *o++ = char16_t(v);
        }
        i += extra + 1;
    }
    return o;
}

/// The bytes of one character in the code page (at most 16); the default character when
/// the converter gives none.
inline int CodePageBytes(uint32_t codePage, const char16_t* p, int units, uint8_t* bytes)
{
    char buffer[16] = {};
    const int64_t got = WideToMultiByteHost(codePage, p, units, buffer, sizeof buffer);
    if (got <= 0) {
        bytes[0] = DefaultByte;
        return 1;
    }
    std::memcpy(bytes, buffer, size_t(got));
    return int(got);
}

#if defined(OV_PERCENT_WIDE)
#define OV_ENCODE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
OV_ENCODE_TARGET char16_t* EncodeUtf8WalkWide(const char16_t* p, const char16_t* last, char16_t* o);
#else
char16_t* EncodeUtf8WalkWide(const char16_t* p, const char16_t* last, char16_t* o);
#endif
bool WideEncodeRuns();

/// The walk the UTF-8 encoder takes for units into capacity: with room for the worst case
/// (the table's stores write up to three units past the result, so four units stay spare)
/// the 512-bit walk or the table walk, which write without a check; else the careful walk,
/// which checks the room as it goes.
percent_detail::EEncodeWalk ChooseEncodeWalk(int64_t units, int64_t capacity)
{
    const int64_t worst = 3 * int64_t(PercentUnitBytes(Utf8)) * units;
    if (worst > capacity - PercentReserve - 4 || worst > INT32_MAX)
        return percent_detail::EEncodeWalk::Careful;
    return WideEncodeRuns() ? percent_detail::EEncodeWalk::Wide : percent_detail::EEncodeWalk::Table;
}

/// The encoder. Measure only: out is null and the answer is the length (-1 when nothing
/// needs an escape). Else 1/0/PercentNoRoom as the routines answer.
template <bool TUtf8, bool TMeasure>
int64_t Encode(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out, int64_t capacity,
               int32_t* length)
{
    if (!first || last <= first)
        return TMeasure ? -1 : 0;
    const int64_t limit = capacity - PercentReserve;
    const char16_t* p = first;
    const char16_t* plain = first;
    char16_t* o = out;
    int64_t written = 0;  // the units written so far (measured)
    bool any = false;
    if constexpr (TUtf8 && !TMeasure) {
        // The careful walk is the loop further down.
        const percent_detail::EEncodeWalk walk = ChooseEncodeWalk(last - first, capacity);
        if (walk != percent_detail::EEncodeWalk::Careful) {
            o = walk == percent_detail::EEncodeWalk::Wide ? EncodeUtf8WalkWide(first, last, out)
                                                          : EncodeUtf8Walk(first, last, out);
            // Every escape lengthens the text: a result of the text's length escaped nothing.
            if (o - out == last - first)
                return 0;
            *length = int32_t(o - out);
            return 1;
        }
    }
    while (p < last) {
        // The units that stay, found by one scan.
        while (p < last && IsUnreserved(*p))
            ++p;
        if (p == last)
            break;
        const int units = CharUnits(p, last);
        uint8_t bytes[16];
        int count;
        if constexpr (TUtf8)
            count = Utf8Bytes(p, units, bytes);
        else
            count = CodePageBytes(codePage, p, units, bytes);
        const int64_t keep = p - plain;
        if constexpr (TMeasure) {
            written += keep + 3 * count;
        } else {
            if (written + keep + 3 * count > limit)
                return PercentNoRoom;
            std::memcpy(o, plain, size_t(keep) * 2);
            o += keep;
            for (int b = 0; b < count; ++b)
                o = PutEscape(o, bytes[b]);
            written += keep + 3 * count;
        }
        any = true;
        p += units;
        plain = p;
    }
    if (!any)
        return TMeasure ? -1 : 0;
    const int64_t rest = last - plain;
    if constexpr (TMeasure) {
        return written + rest;
    } else {
        if (written + rest > limit || written + rest > INT32_MAX)
            return PercentNoRoom;
        std::memcpy(o, plain, size_t(rest) * 2);
        *length = int32_t(written + rest);
        return 1;
    }
}

/// For a code page whose bytes mean what the shift sequences before them chose: the end of
/// the sequence at b[i] that takes the text back to the state it starts in (ASCII), or 0
/// where none ends; -1 for the code pages without a shift state.
int BackToStart(uint32_t codePage, const char* b, int i, int count)
{
    const auto at = [&](int k) { return i + k < count ? uint8_t(b[i + k]) : 0; };
    if ((codePage >= 50220 && codePage <= 50222) || codePage == 50225 || codePage == 50227 || codePage == 50229)
        return at(0) == 0x1B && at(1) == '(' && (at(2) == 'B' || at(2) == 'J') ? i + 3 : at(0) == 0x0F ? i + 1 : 0;
    if (codePage == 52936)
        return at(0) == '~' && at(1) == '}' ? i + 2 : 0;
    if (codePage == 65000)
        return at(0) == '-' ? i + 1 : 0;
    return -1;
}

/// Converts a run of bytes (the escapes at text, three units each) into o: whole when it
/// is valid, else character by character, longest first, an undecodable byte keeping its
/// escape. In a code page with a shift state the run is cut after each return to ASCII,
/// where the state is the one a conversion starts in, and each piece converts whole or
/// keeps all its escapes: read apart from the shift before them, its bytes would read as
/// other text. The units written; decoded is set when a byte was decoded.
char16_t* DecodeRun(uint32_t codePage, const char* bytes, int count, const char16_t* text, char16_t* o,
                    const char16_t* stop, bool& decoded)
{
    const int whole = MultiByteToUtf16(codePage, MbErrInvalidChars, bytes, count, o, int(std::min<int64_t>(stop - o, INT32_MAX)));
    if (whole > 0) {
        decoded = true;
        return o + whole;
    }
    if (BackToStart(codePage, bytes, 0, count) >= 0) {
        for (int i = 0; i < count;) {
            int end = i;
            while (end < count) {
                const int back = BackToStart(codePage, bytes, end, count);
                if (back > 0) {
                    end = back;
                    break;
                }
                ++end;
            }
            const int got = MultiByteToUtf16(codePage, MbErrInvalidChars, bytes + i, end - i, o,
                                             int(std::min<int64_t>(stop - o, INT32_MAX)));
            if (got > 0) {
                o += got;
                decoded = true;
            } else {
                // Decoding never lengthens: the escapes fit where their decoding would have gone.
                std::memcpy(o, text + 3 * i, size_t(end - i) * 3 * sizeof(char16_t));
                o += 3 * (end - i);
            }
            i = end;
        }
        return o;
    }
    // A character of UTF-8 takes four bytes; of other pages as many as a unit gives.
    const int longest = codePage == Utf8 ? 4 : PercentUnitBytes(codePage);
    for (int i = 0; i < count;) {
        bool found = false;
        for (int l = std::min(longest, count - i); l >= 1 && !found; --l) {
            const int got = MultiByteToUtf16(codePage, MbErrInvalidChars, bytes + i, l, o,
                                             int(std::min<int64_t>(stop - o, INT32_MAX)));
            if (got > 0) {
                o += got;
                i += l;
                found = true;
            }
        }
        if (found) {
            decoded = true;
            continue;
        }
        // The byte stays as the escape it was, in its own case.
        std::memcpy(o, text + 3 * i, 3 * sizeof(char16_t));
        o += 3;
        ++i;
    }
    return o;
}

/// A run of escapes that is neither ASCII nor a lone two-byte character, from the "%" at p:
/// read as well-formed UTF-8 or else by DecodeRun (the same reading for every walk below).
[[gnu::noinline]] char16_t* DecodeEscapeRun(const char16_t*& p, const char16_t* last, char16_t* o,
                                             const char16_t* stop, CPercentBytes& bytes, bool& decoded)
{
    bytes.clear();
    const char16_t* run = p;
    for (int v; last - p > 2 && (v = EscapeByte(p)) >= 0; p += 3)
        bytes.push_back(char(v));
    if (char16_t* end = StrictUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), o)) {
        decoded = true;
        return end;
    }
    return DecodeRun(Utf8, bytes.data(), int(bytes.size()), run, o, stop, decoded);
}

/// The UTF-8 decoder's walk from the "%" at p (the units before it written at o before the
/// call): plain units copied, eight at a time by the vector, an escape of a byte below 0x80
/// written as its unit, with the vector a run of just the two escapes of a character below
/// U+0800 written as it, any other run of escapes read as well-formed UTF-8 or else by
/// DecodeRun.
/// Decoding never lengthens, so the vector's stores stay inside the text's length. The end
/// of the result; decoded is set when an escape was decoded.
template <bool TVector>
char16_t* DecodeUtf8Walk(const char16_t* p, const char16_t* last, char16_t* o, const char16_t* stop,
                         CPercentBytes& bytes, bool& decoded)
{
    while (p < last) {
#if defined(__SSE2__)
        if constexpr (TVector) {
            // Sixteen units a step: text with an escape in most words then finds one in
            // nearly every step, so the test is predicted.
            const __m128i percent = _mm_set1_epi16(u'%');
            while (last - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), w);
                const unsigned mask = unsigned(
                    _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(v, percent), _mm_cmpeq_epi16(w, percent))));
                if (mask == 0) {
                    p += 16;
                    o += 16;
                    continue;
                }
                const int run = __builtin_ctz(mask);
                p += run;
                o += run;
                break;
            }
        }
#endif
        while (p < last && *p != u'%')
            *o++ = *p++;
        if (p == last)
            break;
        const int b = last - p > 2 ? EscapeByte(p) : -1;
        if (b <= 0) {
            // Not an escape, or "%00": plain text.
            *o++ = *p++;
            continue;
        }
        // An escape of an ASCII byte is its unit; a run of exactly two escapes that are the
        // bytes of a character below U+0800 is that character (as the run's strict reading
        // gives it). Either is written without a branch between them.
        // (The unit-by-unit walk, the tests' reference, reads every such pair as a run.)
        const int next = TVector && last - p > 5 ? EscapeByteOf(p + 3) : -1;
        const bool ascii = b < 0x80;
        const bool pair = TVector && unsigned(b - 0xC2) < 0x1E && (next & 0xC0) == 0x80 &&
                          (last - p == 6 || p[6] != u'%');
        if (ascii | pair) {
            *o++ = char16_t(ascii ? b : ((b & 0x1F) << 6 | (next & 0x3F)));
            decoded = true;
            p += ascii ? 3 : 6;
            continue;
        }
        o = DecodeEscapeRun(p, last, o, stop, bytes, decoded);
    }
    return o;
}

#if defined(OV_PERCENT_WIDE)

#define OV_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt")))

/// The 32 units from p + k of the r units left at p, those past the text as 0 (a masked
/// load reads no unit past it).
OV_WIDE_TARGET inline __m512i LoadLeft(const char16_t* p, int64_t r, int k)
{
    // 41 units or more left: every load lies inside the text.
    if (r >= 41)
        return _mm512_loadu_si512(p + k);
    const int64_t n = r - k;
    return _mm512_maskz_loadu_epi16(__mmask32(_bzhi_u32(0xFFFFFFFFu, unsigned(n < 0 ? 0 : n))), p + k);
}

/// The value of each unit from "0" to "0" + 63 that is a hexadecimal digit, 0xFF for the
/// others: one lookup of two vectors gives a lane's digit.
struct alignas(64) CDigitsFromZero {
    int16_t m_values[64];
};
constexpr CDigitsFromZero MakeDigitsFromZero()
{
    CDigitsFromZero table{};
    for (int i = 0; i < 64; ++i)
        table.m_values[i] = int16_t(HexValues[size_t(0x30 + i)] < 0 ? 0xFF : HexValues[size_t(0x30 + i)]);
    return table;
}
constexpr CDigitsFromZero DigitsFromZero = MakeDigitsFromZero();

/// The decoding walk's constant vectors, made once a call and held in registers.
struct CDecodeVectors {
    __m512i m_percent, m_x80, m_xc2, m_x1d, m_x1f, m_x3f;
    __m512i m_xe0, m_x0f, m_xa0, m_xed;
    /// The digit values of the units from "0" on, 0xFF for the units that are no digit.
    __m512i m_digits0, m_digits1, m_x30, m_x40, m_x10;
};

OV_WIDE_TARGET inline CDecodeVectors MakeDecodeVectors()
{
    CDecodeVectors v;
    v.m_percent = _mm512_set1_epi16(u'%');
    v.m_x80 = _mm512_set1_epi16(0x80);
    v.m_xc2 = _mm512_set1_epi16(0xC2);
    v.m_x1d = _mm512_set1_epi16(0x1D);
    v.m_x1f = _mm512_set1_epi16(0x1F);
    v.m_x3f = _mm512_set1_epi16(0x3F);
    v.m_xe0 = _mm512_set1_epi16(0xE0);
    v.m_x0f = _mm512_set1_epi16(0x0F);
    v.m_xa0 = _mm512_set1_epi16(0xA0);
    v.m_xed = _mm512_set1_epi16(0xED);
    v.m_digits0 = _mm512_load_si512(DigitsFromZero.m_values);
    v.m_digits1 = _mm512_load_si512(DigitsFromZero.m_values + 32);
    v.m_x30 = _mm512_set1_epi16(0x30);
    v.m_x40 = _mm512_set1_epi16(0x40);
    v.m_x10 = _mm512_set1_epi16(0x10);
    // Opaque to the compiler: kept in registers, not made again at each step.
    __asm__("" : "+v"(v.m_percent), "+v"(v.m_x80), "+v"(v.m_xc2), "+v"(v.m_x1d), "+v"(v.m_x1f), "+v"(v.m_x3f));
    __asm__("" : "+v"(v.m_xe0), "+v"(v.m_x0f), "+v"(v.m_xa0), "+v"(v.m_xed));
    __asm__("" : "+v"(v.m_digits0), "+v"(v.m_digits1), "+v"(v.m_x30), "+v"(v.m_x40), "+v"(v.m_x10));
    return v;
}

/// The value of every lane that is a hexadecimal digit (either case); digits marks them. A
/// lane's unit less "0" picks its value from the table when it is below 64 (a unit outside
/// the table, 0xFF01 as much as "!", is no digit).
OV_WIDE_TARGET inline __m512i HexLanes(const CDecodeVectors& v, __m512i x, __mmask32& digits)
{
    const __m512i t = _mm512_sub_epi16(x, v.m_x30);
    const __m512i value = _mm512_permutex2var_epi16(v.m_digits0, t, v.m_digits1);
    digits = _mm512_mask_cmplt_epu16_mask(_mm512_cmplt_epu16_mask(t, v.m_x40), value, v.m_x10);
    return value;
}

/// The UTF-8 decoder's walk by 512-bit vectors from the "%" at p: every step takes the next
/// 24 units (looking at 41: its 32 lanes and the nine units after them, which hold the
/// digits of a lane's escapes and the "%" after a pair or a triple), writing in one
/// compressing store the plain units, each escape of a byte from 1 to 0x7F as its unit, each
/// lone pair of escapes of a character below U+0800 as it (the rules of the walk above) and
/// each lone triple of escapes of a character from U+0800 to U+FFFF that is well-formed
/// UTF-8 (no surrogate, no overlong form: as the run reading and the converter give it); the digits of
/// an escape that starts in a step and ends in the next are carried to it as units to drop,
/// so the steps do not wait on one another. A step ends before any other escape, whose run
/// the shared run reading takes.
/// Masked loads and stores touch no unit past the text or the result: a step's loads reach
/// p + 40 and are unmasked only when 41 units or more are left.
OV_WIDE_TARGET char16_t* DecodeUtf8WalkWide(const char16_t* p, const char16_t* last, char16_t* o,
                                            const char16_t* stop, CPercentBytes& bytes, bool& decoded)
{
    constexpr int Step = 24;
    const CDecodeVectors k = MakeDecodeVectors();
    const __m512i percent = k.m_percent;
    uint32_t carry = 0;  // the lanes at the step's start that are digits of the step before
    bool any = false;
    while (p < last) {
        const int64_t r = last - p;
        const uint32_t window = r < Step ? uint32_t((1u << r) - 1) : uint32_t((1u << Step) - 1);
        const __m512i v0 = LoadLeft(p, r, 0);
        const __mmask32 pct0 = _mm512_cmpeq_epi16_mask(v0, percent) & ~carry;
        if ((pct0 & window) == 0) {
            // No escape starts here: the units as they are, less the carried digits.
            const __mmask32 keep = window & ~carry;
            const int count = __builtin_popcount(keep);
            _mm512_mask_storeu_epi16(o, __mmask32((1ull << count) - 1), _mm512_maskz_compress_epi16(keep, v0));
            o += count;
            p += r < Step ? r : Step;
            carry = 0;
            continue;
        }
        __mmask32 ok1, ok2, ok4, ok5, ok7, ok8;
        const __m512i h1 = HexLanes(k, LoadLeft(p, r, 1), ok1);
        const __m512i h2 = HexLanes(k, LoadLeft(p, r, 2), ok2);
        const __m512i h4 = HexLanes(k, LoadLeft(p, r, 4), ok4);
        const __m512i h5 = HexLanes(k, LoadLeft(p, r, 5), ok5);
        const __mmask32 pct3 = _mm512_cmpeq_epi16_mask(LoadLeft(p, r, 3), percent);
        const __mmask32 pct6 = _mm512_cmpeq_epi16_mask(LoadLeft(p, r, 6), percent);
        const __m512i h7 = HexLanes(k, LoadLeft(p, r, 7), ok7);
        const __m512i h8 = HexLanes(k, LoadLeft(p, r, 8), ok8);
        const __mmask32 pct9 = _mm512_cmpeq_epi16_mask(LoadLeft(p, r, 9), percent);
        const __m512i b6 = _mm512_or_si512(_mm512_slli_epi16(h7, 4), h8);
        const __m512i b = _mm512_or_si512(_mm512_slli_epi16(h1, 4), h2);
        const __m512i b3 = _mm512_or_si512(_mm512_slli_epi16(h4, 4), h5);
        const __mmask32 esc = pct0 & ok1 & ok2 & window;
        const __mmask32 esc3 = pct3 & ok4 & ok5;
        const __mmask32 nonZero = _mm512_test_epi16_mask(b, b);
        __mmask32 ascii = esc & nonZero & _mm512_cmplt_epu16_mask(b, k.m_x80);
        const __mmask32 lead =
            esc & _mm512_cmple_epu16_mask(_mm512_sub_epi16(b, k.m_xc2), k.m_x1d);
        const __mmask32 cont =
            esc3 & _mm512_cmple_epu16_mask(_mm512_sub_epi16(b3, k.m_x80), k.m_x3f);
        __mmask32 pair = lead & cont & ~pct6;
        // A triple: a lead byte from 0xE0 to 0xEF, two continuation bytes (after 0xE0 from
        // 0xA0, after 0xED below 0xA0) and no escape after them. U+FEFF is taken too: the run
        // reading leaves it to the converter, which gives the same unit.
        const __mmask32 lead3 = esc & _mm512_cmple_epu16_mask(_mm512_sub_epi16(b, k.m_xe0), k.m_x0f);
        const __mmask32 cont6 =
            pct6 & ok7 & ok8 & _mm512_cmple_epu16_mask(_mm512_sub_epi16(b6, k.m_x80), k.m_x3f);
        const __mmask32 overlong = _mm512_cmpeq_epi16_mask(b, k.m_xe0) & _mm512_cmplt_epu16_mask(b3, k.m_xa0);
        const __mmask32 surrogate = _mm512_cmpeq_epi16_mask(b, k.m_xed) & _mm512_cmpge_epu16_mask(b3, k.m_xa0);
        const __m512i threeByte = _mm512_or_si512(
            _mm512_or_si512(_mm512_slli_epi16(b, 12), _mm512_slli_epi16(_mm512_and_si512(b3, k.m_x3f), 6)),
            _mm512_and_si512(b6, k.m_x3f));
        __mmask32 triple = lead3 & cont & cont6 & ~pct9 & ~overlong & ~surrogate;
        // Escapes of other bytes (not 0) that no pair or triple holds: the step ends before
        // the first.
        // (A pair's escapes start 0 and 3 units after its first "%", a triple's 0, 3 and 6:
        // products again, their copies apart.)
        const uint32_t other =
            uint32_t(esc & nonZero & ~ascii) & ~(uint32_t(pair) * 0x9u) & ~(uint32_t(triple) * 0x49u);
        uint32_t taken = window;
        int advance = r < Step ? int(r) : Step;
        if (other) [[unlikely]] {
            advance = __builtin_ctz(other);
            taken = uint32_t((1ull << advance) - 1);
            ascii &= taken;
            pair &= taken;
            triple &= taken;
        }
        // The units after each escape's "%": two for an ASCII escape, five for a pair, eight
        // for a triple. Escapes of one kind lie at least 3, 6 or 9 units apart, so the
        // shifted copies a product adds never overlap and it is their union.
        const uint64_t removed = uint64_t(ascii) * 0x6u | uint64_t(pair) * 0x3Eu | uint64_t(triple) * 0x1FEu;
        const __mmask32 keep = taken & ~uint32_t(removed) & ~carry;
        __m512i value = _mm512_mask_mov_epi16(v0, ascii, b);
        const __m512i twoByte = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(b, k.m_x1f), 6),
                                                _mm512_and_si512(b3, k.m_x3f));
        value = _mm512_mask_mov_epi16(value, pair, twoByte);
        value = _mm512_mask_mov_epi16(value, triple, threeByte);
        const int count = __builtin_popcount(keep);
        _mm512_mask_storeu_epi16(o, __mmask32((1ull << count) - 1), _mm512_maskz_compress_epi16(keep, value));
        any = any || (ascii | pair | triple) != 0;
        o += count;
        p += advance;
        carry = uint32_t(removed >> advance);
        if (other) [[unlikely]] {
            // The escapes before the run end before it: nothing is carried. The run reader
            // is handed only a "%" that starts an escape of a byte other than 0; any other
            // "%" is copied as a plain unit, as the unit walk copies it, so every step moves
            // on even where the lanes' digit test and the run reader's were to disagree.
            carry = 0;
            if (last - p > 2 && EscapeByte(p) > 0)
                o = DecodeEscapeRun(p, last, o, stop, bytes, decoded);
            else
                *o++ = *p++;
        }
    }
    decoded = decoded || any;
    return o;
}

/// Bits 0, 3, 6, ... 60: the first of the three places of each of 21 bytes.
constexpr uint64_t EveryThird = 0x1249249249249249ull;

/// Tables of the UTF-8 encoder's 512-bit walk: each unreserved ASCII unit's entry is 0x80,
/// the places of the three UTF-8 bytes of each of 16 units in unit order.
struct CEncodeTables {
    uint8_t m_unreserved[128];
    uint8_t m_slots[64];
};
constexpr CEncodeTables MakeEncodeTables()
{
    CEncodeTables tables{};
    for (int c = 0; c < 128; ++c)
        tables.m_unreserved[c] = Unreserved[size_t(c)] ? 0x80 : 0;
    for (int i = 0; i < 16; ++i)
        for (int s = 0; s < 3; ++s)
            tables.m_slots[3 * i + s] = uint8_t(16 * s + i);
    for (int k = 48; k < 64; ++k)
        tables.m_slots[k] = 63;
    return tables;
}
constexpr CEncodeTables EncodeTables = MakeEncodeTables();

/// The walk's constant vectors, loaded once a call and held in registers.
struct CEncodeVectors {
    __m512i m_unreserved0, m_unreserved1, m_hex, m_slots, m_percent, m_nibbles;
    __m256i m_x80, m_x800, m_x3f, m_c0, m_e0, m_surrogate, m_surrogateSpan;
};

OV_ENCODE_TARGET inline CEncodeVectors LoadEncodeVectors()
{
    CEncodeVectors v;
    v.m_unreserved0 = _mm512_loadu_si512(EncodeTables.m_unreserved);
    v.m_unreserved1 = _mm512_loadu_si512(EncodeTables.m_unreserved + 64);
    v.m_hex = _mm512_maskz_broadcast_i32x4(__mmask16(0xFFFF), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Digits)));
    v.m_slots = _mm512_loadu_si512(EncodeTables.m_slots);
    v.m_percent = _mm512_set1_epi8('%');
    v.m_nibbles = _mm512_set1_epi16(0x0F0F);
    v.m_x80 = _mm256_set1_epi16(0x80);
    v.m_x800 = _mm256_set1_epi16(0x800);
    v.m_x3f = _mm256_set1_epi16(0x3F);
    v.m_c0 = _mm256_set1_epi16(0xC0);
    v.m_e0 = _mm256_set1_epi16(0xE0);
    v.m_surrogate = _mm256_set1_epi16(short(0xD800));
    v.m_surrogateSpan = _mm256_set1_epi16(0x7FF);
    // Opaque to the compiler: kept in registers, not made again in the loop.
    __asm__("" : "+v"(v.m_unreserved0), "+v"(v.m_unreserved1), "+v"(v.m_hex), "+v"(v.m_slots), "+v"(v.m_percent),
                 "+v"(v.m_nibbles));
    __asm__("" : "+v"(v.m_x80), "+v"(v.m_x800), "+v"(v.m_x3f), "+v"(v.m_c0), "+v"(v.m_e0), "+v"(v.m_surrogate),
                 "+v"(v.m_surrogateSpan));
    return v;
}

/// The escape of each of the m bytes (m <= 21) in the low lanes of bytes that is not
/// unreserved, and the unreserved ones as they are, at o: every byte takes three output
/// places (one for itself, two for the digits of an escape), the places of unreserved
/// bytes' digits are dropped (a bit extract over the 63 places), and the bytes or "%" and
/// the digit pairs are spread into the rest by two expanding moves. Masked stores write no
/// unit past the result. The units written (m and two for each escape).
OV_ENCODE_TARGET inline int EscapeBytesWide(const CEncodeVectors& v, __m512i bytes, int m, char16_t* o)
{
    const __mmask64 ascii = ~_mm512_movepi8_mask(bytes);
    const __m512i flags = _mm512_permutex2var_epi8(v.m_unreserved0, bytes, v.m_unreserved1);
    const uint64_t esc = _bzhi_u64(~uint64_t(_mm512_mask_test_epi8_mask(ascii, flags, flags)), unsigned(m));
    const uint64_t firsts = _bzhi_u64(EveryThird, unsigned(3 * m));
    const uint64_t places = firsts | _pdep_u64(esc, EveryThird << 1) | _pdep_u64(esc, EveryThird << 2);
    const uint64_t starts = _pext_u64(firsts, places);
    const uint64_t escStarts = _pext_u64(_pdep_u64(esc, EveryThird), places);
    const uint64_t digitPlaces = escStarts << 1 | escStarts << 2;
    const int length = __builtin_popcountll(places);
    // Each byte's two digits as one 16-bit lane: the high digit first.
    const __m512i wide = _mm512_maskz_cvtepu8_epi16(__mmask32(~0u), _mm512_maskz_extracti64x4_epi64(__mmask8(0xFF), bytes, 0));
    const __m512i nibbles =
        _mm512_ternarylogic_epi32(_mm512_srli_epi16(wide, 4), _mm512_slli_epi16(wide, 8), v.m_nibbles, 0xA8);
    const __m512i pairs = _mm512_maskz_compress_epi16(__mmask32(esc), _mm512_shuffle_epi8(v.m_hex, nibbles));
    const __m512i heads = _mm512_mask_blend_epi8(__mmask64(esc), bytes, v.m_percent);
    const __m512i out = _mm512_or_si512(_mm512_maskz_expand_epi8(__mmask64(starts), heads),
                                        _mm512_maskz_expand_epi8(__mmask64(digitPlaces), pairs));
    const uint64_t written = _bzhi_u64(~0ull, unsigned(length));
    _mm512_mask_storeu_epi16(o, __mmask32(written),
                             _mm512_maskz_cvtepu8_epi16(__mmask32(~0u), _mm512_maskz_extracti64x4_epi64(__mmask8(0xFF), out, 0)));
    _mm512_mask_storeu_epi16(o + 32, __mmask32(written >> 32),
                             _mm512_maskz_cvtepu8_epi16(__mmask32(~0u), _mm512_maskz_extracti64x4_epi64(__mmask8(0xFF), out, 1)));
    return length;
}

/// The escapes of the character at p (not ASCII) at o, each unit written once: the end of
/// the result; p moves past the character.
inline char16_t* PutOtherCharExact(const char16_t*& p, const char16_t* last, char16_t* o)
{
    const int units = CharUnits(p, last);
    uint8_t bytes[4];
    const int count = Utf8Bytes(p, units, bytes);
    for (int b = 0; b < count; ++b)
        o = PutEscape(o, bytes[b]);
    p += units;
    return o;
}

/// The UTF-8 encoder's walk by 512-bit vectors: each step reads up to 16 units (a masked
/// load at the text's end reads none past it), makes the UTF-8 bytes of those below the
/// first surrogate (one, two or three a unit, spread into three places each and packed by
/// one compressing move), and escapes as many whole characters of them as give at most 21
/// bytes (`EscapeBytesWide`); a surrogate, paired or lone, is written by the unit walk's
/// rule. No unit past the result is written. The end of the result.
OV_ENCODE_TARGET char16_t* EncodeUtf8WalkWide(const char16_t* p, const char16_t* last, char16_t* o)
{
    const CEncodeVectors v = LoadEncodeVectors();
    while (p < last) {
        const int64_t r = last - p;
        const unsigned take = r < 16 ? unsigned(r) : 16u;
        const __m256i c = r < 16 ? _mm256_maskz_loadu_epi16(__mmask16(_bzhi_u32(0xFFFF, take)), p)
                                 : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        uint32_t live = _bzhi_u32(0xFFFF, take);
        const uint32_t surrogates =
            _mm256_cmple_epu16_mask(_mm256_sub_epi16(c, v.m_surrogate), v.m_surrogateSpan) & live;
        if (surrogates) [[unlikely]]
            live &= (surrogates & (0u - surrogates)) - 1;
        const uint32_t two = _mm256_cmpge_epu16_mask(c, v.m_x80) & live;
        const uint32_t three = _mm256_cmpge_epu16_mask(c, v.m_x800) & live;
        // The lead byte, the middle or last byte, and the last byte of each unit.
        const __m256i six = _mm256_srli_epi16(c, 6);
        __m256i lead = _mm256_mask_blend_epi16(__mmask16(two), c, _mm256_or_si256(six, v.m_c0));
        lead = _mm256_mask_blend_epi16(__mmask16(three), lead, _mm256_or_si256(_mm256_srli_epi16(c, 12), v.m_e0));
        // (x & 0x3F) | 0x80
        const __m256i low = _mm256_ternarylogic_epi32(c, v.m_x3f, v.m_x80, 0xEA);
        const __m256i middle =
            _mm256_mask_blend_epi16(__mmask16(three), low, _mm256_ternarylogic_epi32(six, v.m_x3f, v.m_x80, 0xEA));
        __m512i spread = _mm512_zextsi128_si512(_mm256_maskz_cvtepi16_epi8(__mmask16(0xFFFF), lead));
        spread = _mm512_inserti32x4(spread, _mm256_maskz_cvtepi16_epi8(__mmask16(0xFFFF), middle), 1);
        spread = _mm512_inserti32x4(spread, _mm256_maskz_cvtepi16_epi8(__mmask16(0xFFFF), low), 2);
        spread = _mm512_maskz_permutexvar_epi8(__mmask64(~0ull), v.m_slots, spread);
        const uint64_t firsts = _pdep_u64(live, EveryThird);
        const uint64_t places = firsts | _pdep_u64(two, EveryThird << 1) | _pdep_u64(three, EveryThird << 2);
        const __m512i utf8 = _mm512_maskz_compress_epi8(__mmask64(places), spread);
        const int bytes = __builtin_popcountll(places);
        if (!surrogates && bytes <= 21) [[likely]] {
            // Every unit taken: the step's length does not wait on its text.
            o += EscapeBytesWide(v, utf8, bytes, o);
            p += take;
            continue;
        }
        unsigned units = unsigned(__builtin_popcount(live));
        int used = bytes;
        if (bytes > 21) {
            // The whole characters within the first 21 bytes: the starts at or below byte 21.
            const uint64_t starts = _pext_u64(firsts, places);
            units = unsigned(__builtin_popcountll(starts & 0x3FFFFFull)) - 1;
            used = int(__builtin_ctzll(_pdep_u64(1ull << units, starts)));
        }
        o += EscapeBytesWide(v, utf8, used, o);
        const bool whole = units == unsigned(__builtin_popcount(live));
        p += units;
        if (surrogates && whole)
            o = PutOtherCharExact(p, last, o);
    }
    return o;
}

/// Whether the processor has the 512-bit walk's instructions.
bool WideWalkCpu()
{
    static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
    return cpu;
}

/// Whether the processor has the 512-bit encoding walk's instructions.
bool WideEncodeCpu()
{
    static const bool cpu = WideWalkCpu() && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    return cpu;
}

#else

bool WideWalkCpu()
{
    return false;
}

bool WideEncodeCpu()
{
    return false;
}

char16_t* EncodeUtf8WalkWide(const char16_t* p, const char16_t* last, char16_t* o)
{
    return EncodeUtf8Walk(p, last, o);
}

char16_t* DecodeUtf8WalkWide(const char16_t* p, const char16_t* last, char16_t* o, const char16_t* stop,
                             CPercentBytes& bytes, bool& decoded)
{
    return DecodeUtf8Walk<true>(p, last, o, stop, bytes, decoded);
}

#endif

/// Whether the routine takes the 512-bit walk: the processor has it and the kernel table is
/// not held below AVX2 (as tests and OV_KERNELS can hold it).
bool WideWalkRuns()
{
    return WideWalkCpu() && ov::KernelSelection() == ov::EKernelSelection::Avx2;
}

/// Whether the UTF-8 encoder takes the 512-bit walk, by the same rule.
bool WideEncodeRuns()
{
    return WideEncodeCpu() && ov::KernelSelection() == ov::EKernelSelection::Avx2;
}

}  // namespace

int PercentUnitBytes(uint32_t codePage)
{
    return std::clamp(CodePageLongestUnit(codePage), 1, 16);
}

int64_t PercentEncodedBound(uint32_t codePage, int64_t n)
{
    return 3 * int64_t(PercentUnitBytes(codePage)) * std::max<int64_t>(n, 0) + PercentReserve;
}

int32_t UrlPercentDecode(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out,
                         int64_t capacity, int32_t* length, CPercentBytes& bytes)
{
    if (!first || last <= first)
        return 0;
    const int64_t n = last - first;
    const char16_t* p = std::find(first, last, u'%');
    if (p == last)
        return 0;  // nothing to decode: not a unit written
    // Decoding never lengthens the text.
    if (capacity - PercentReserve < n || n > INT32_MAX)
        return PercentNoRoom;
    char16_t* o = out;
    const char16_t* const stop = out + (capacity - PercentReserve);
    bool decoded = false;
    if (codePage == Utf8) {
        std::memcpy(o, first, size_t(p - first) * 2);
        o = WideWalkRuns() ? DecodeUtf8WalkWide(p, last, o + (p - first), stop, bytes, decoded)
                           : DecodeUtf8Walk<true>(p, last, o + (p - first), stop, bytes, decoded);
        if (!decoded)
            return 0;
        *length = int32_t(o - out);
        return 1;
    }
    const char16_t* plain = first;
    while (p + 2 < last) {
        const int b = EscapeByte(p);
        if (b <= 0) {
            // Not an escape, or "%00": plain text.
            p = std::find(p + 1, last, u'%');
            continue;
        }
        std::memcpy(o, plain, size_t(p - plain) * 2);
        o += p - plain;
        if (codePage == Utf8 && b < 0x80) {
            *o++ = char16_t(b);
            decoded = true;
            p += 3;
        } else {
            bytes.clear();
            const char16_t* run = p;
            for (int v; p + 2 < last && (v = EscapeByte(p)) >= 0; p += 3)
                bytes.push_back(char(v));
            o = DecodeRun(codePage, bytes.data(), int(bytes.size()), run, o, stop, decoded);
        }
        plain = p;
        if (p < last && *p != u'%')
            p = std::find(p, last, u'%');
    }
    if (!decoded)
        return 0;
    std::memcpy(o, plain, size_t(last - plain) * 2);
    o += last - plain;
    *length = int32_t(o - out);
    return 1;
}

int32_t UrlPercentDecode(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out,
                         int64_t capacity, int32_t* length)
{
    CPercentBytes bytes;
    return UrlPercentDecode(first, last, codePage, out, capacity, length, bytes);
}

int32_t UrlPercentEncodeCodePage(const char16_t* first, const char16_t* last, uint32_t codePage, char16_t* out,
                                 int64_t capacity, int32_t* length)
{
    if (codePage == Utf8)
        return int32_t(Encode<true, false>(first, last, codePage, out, capacity, length));
    return int32_t(Encode<false, false>(first, last, codePage, out, capacity, length));
}

int32_t UrlPercentEncodeUtf8(const char16_t* first, const char16_t* last, uint32_t, char16_t* out, int64_t capacity,
                             int32_t* length)
{
    return int32_t(Encode<true, false>(first, last, Utf8, out, capacity, length));
}

int64_t UrlPercentEncodedLength(const char16_t* first, const char16_t* last, uint32_t codePage, bool utf8)
{
    if (utf8 || codePage == Utf8)
        return Encode<true, true>(first, last, Utf8, nullptr, 0, nullptr);
    return Encode<false, true>(first, last, codePage, nullptr, 0, nullptr);
}

int64_t percent_detail::EncodeUtf8Walk(const char16_t* first, const char16_t* last, char16_t* out)
{
    return ov::EncodeUtf8Walk(first, last, out) - out;
}

int64_t percent_detail::EncodeUtf8WalkWide(const char16_t* first, const char16_t* last, char16_t* out)
{
    return (WideEncodeCpu() ? ov::EncodeUtf8WalkWide(first, last, out) : ov::EncodeUtf8Walk(first, last, out)) - out;
}

bool percent_detail::WideEncodeOnThisProcessor()
{
    return WideEncodeCpu();
}

percent_detail::EEncodeWalk percent_detail::EncodeWalkFor(int64_t units, int64_t capacity)
{
    return ChooseEncodeWalk(units, capacity);
}

int64_t percent_detail::DecodeUtf8Walk(EDecodeWalk walk, const char16_t* first, const char16_t* last, char16_t* out)
{
    const char16_t* p = std::find(first, last, u'%');
    std::memcpy(out, first, size_t(p - first) * 2);
    CPercentBytes bytes;
    bool decoded = false;
    const char16_t* stop = out + (last - first);
    char16_t* const o = out + (p - first);
    char16_t* end = walk == EDecodeWalk::Wide && WideWalkCpu() ? DecodeUtf8WalkWide(p, last, o, stop, bytes, decoded)
                    : walk == EDecodeWalk::Vector ? ov::DecodeUtf8Walk<true>(p, last, o, stop, bytes, decoded)
                                                  : ov::DecodeUtf8Walk<false>(p, last, o, stop, bytes, decoded);
    return decoded ? end - out : -1;
}

bool percent_detail::WideWalkOnThisProcessor()
{
    return WideWalkCpu();
}

}  // namespace ov

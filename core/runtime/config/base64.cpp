#include "core/runtime/config/base64.h"

#include "core/runtime/kernels/base64_units.h"

#include <array>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OV_BASE64_WIDE 1
#endif

#include "core/runtime/kernels/kernel_table.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t Invalid = 0xFF;

constexpr std::array<uint8_t, 128> MakeReverse()
{
    std::array<uint8_t, 128> table{};
    for (auto& v : table)
        v = Invalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(Alphabet[i])] = static_cast<uint8_t>(i);
    return table;
}

constexpr std::array<uint8_t, 128> Reverse = MakeReverse();

// Units above 'z' and units outside the alphabet ('=' too) are invalid.
uint8_t DecodeUnit(char16_t ch)
{
    return ch <= u'z' ? Reverse[ch] : Invalid;
}

} // namespace

bool IsBase64Char(char16_t ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ||
           ch == u'+' || ch == u'/' || ch == u'=';
}

int NonBase64CharExist(const char16_t* text, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        if (!IsBase64Char(text[i]))
            return 1;
    }
    return 0;
}

bool AllAsciiUnits(const char16_t* text, int64_t count)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(int16_t(0xFF80));
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
            return false;
    }
#endif
    char16_t any = 0;
    for (; i < count; ++i)
        any |= text[i];
    return any < 0x80;
}

int64_t Base64EncodeAsciiUnits(const char16_t* units, int64_t count, char16_t* output)
{
    return ov::kernels::scalar::Base64AsciiUnits(units, count, output);
}

namespace {

/// The value of a unit without a branch: bit 6 or 7 set for a unit outside the alphabet.
inline uint32_t UnitValue(char16_t ch)
{
    return uint32_t(Reverse[ch & 127]) | uint32_t(ch > 127) << 7;
}

/// The 24 bits of a group of four units (units past `units` count as 0); bad collects the
/// values.
inline uint32_t GroupValue(const char16_t* p, int units, uint32_t& bad)
{
    const uint32_t a = UnitValue(p[0]), b = UnitValue(p[1]);
    const uint32_t c = units > 2 ? UnitValue(p[2]) : 0, d = units > 3 ? UnitValue(p[3]) : 0;
    bad |= a | b | c | d;
    return (a & 63) << 18 | (b & 63) << 12 | (c & 63) << 6 | (d & 63);
}

/// Bit 7 of some byte of the low `bytes` bytes of v set when one of them is 0 or above 0x7F.
inline uint32_t NotPlainAscii(uint32_t v, uint32_t mask)
{
    v &= mask;
    return ((v - (0x01010101u & mask)) | v) & (0x80808080u & mask);
}

#if defined(OV_BASE64_WIDE)

#define OV_BASE64_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi,bmi2")))

/// The value of every unit below 0x80, 0x80 for a unit outside the alphabet ("=" too).
constexpr std::array<uint8_t, 128> MakeValues()
{
    std::array<uint8_t, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[size_t(c)] = Reverse[size_t(c)] == Invalid ? 0x80 : Reverse[size_t(c)];
    return table;
}
alignas(64) constexpr std::array<uint8_t, 128> Values = MakeValues();

/// For unit j of the result (byte 2j; odd bytes are cleared), the byte of the group value
/// it comes from, one group in each 64-bit lane: the groups' bytes are little-endian, the
/// result's first byte the value's highest.
struct CGroupSpread {
    uint8_t m_index[64];
};
constexpr CGroupSpread MakeGroupSpread()
{
    CGroupSpread table{};
    for (int j = 0; j < 32; ++j)
        table.m_index[2 * j] = uint8_t(j < 24 ? 8 * (j / 3) + 2 - j % 3 : 0);
    return table;
}
alignas(64) constexpr CGroupSpread GroupSpread = MakeGroupSpread();

/// `Base64DecodeAsciiGroups` by 512-bit steps of eight groups: the values by one byte
/// lookup, the groups by a multiply-add and two shifts, the bytes spread into units by one
/// permute; the same answers (count a multiple of 4, pad the "=" at its end).
struct CWideGroupTables {
    __m512i m_values0, m_values1, m_spread;
};

OV_BASE64_WIDE_TARGET inline CWideGroupTables LoadWideGroupTables()
{
    return {_mm512_load_si512(Values.data()), _mm512_load_si512(Values.data() + 64),
            _mm512_load_si512(GroupSpread.m_index)};
}

OV_BASE64_WIDE_TARGET inline __attribute__((always_inline)) int64_t
DecodeAsciiGroupsWideBy(const CWideGroupTables& tables, const char16_t* text, int64_t count, int pad,
                        char16_t* output)
{
    const __m512i values0 = tables.m_values0;
    const __m512i values1 = tables.m_values1;
    const __m512i spread = tables.m_spread;
    char16_t* out = output;
    for (int64_t i = 0; i < count; i += 32) {
        const int64_t left = count - i;
        const unsigned n = left < 32 ? unsigned(left) : 32;
        const __mmask32 live = __mmask32(_bzhi_u32(0xFFFFFFFFu, n));
        const __m512i units = _mm512_maskz_loadu_epi16(live, text + i);
        if (_mm512_mask_test_epi16_mask(live, units, _mm512_set1_epi16(int16_t(0xFF80))))
            return -1;  // a unit above 0x7F
        // The padding of the last group counts as values 0 and is no unit outside the alphabet.
        __mmask32 valued = live;
        const bool lastStep = left <= 32;
        if (lastStep && pad)
            valued &= ~__mmask32(((1u << pad) - 1) << (n - unsigned(pad)));
        const __m512i v = _mm512_maskz_and_epi32(0xFFFF, _mm512_permutex2var_epi8(values0, units, values1),
                                                 _mm512_set1_epi16(0x00FF));
        const __m512i kept = _mm512_maskz_mov_epi16(valued, v);
        if (_mm512_mask_test_epi16_mask(valued, kept, _mm512_set1_epi16(0x80)))
            return -1;  // a unit outside the alphabet
        // Two values to 12 bits in each 32-bit lane, then the group's 24 bits at the bottom of
        // its 64-bit lane.
        const __m512i pairs = _mm512_madd_epi16(kept, _mm512_set1_epi32(0x00010040));
        const __m512i groups =
            _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, pairs, 12), _mm512_maskz_srli_epi64(0xFF, pairs, 32));
        const __m512i result = _mm512_maskz_permutexvar_epi8(0x5555555555555555ull, spread, groups);
        const unsigned made = n / 4 * 3 - (lastStep ? unsigned(pad) : 0);
        const __mmask32 produced = __mmask32(_bzhi_u32(0xFFFFFFFFu, made));
        if (_mm512_mask_cmpeq_epi16_mask(produced, result, _mm512_setzero_si512()) |
            _mm512_mask_cmpge_epu16_mask(produced, result, _mm512_set1_epi16(0x80)))
            return -1;  // a byte 0 or above 0x7F
        _mm512_mask_storeu_epi16(out, produced, result);
        out += made;
    }
    return out - output;
}

OV_BASE64_WIDE_TARGET int64_t DecodeAsciiGroupsWide(const char16_t* text, int64_t count, int pad, char16_t* output)
{
    return DecodeAsciiGroupsWideBy(LoadWideGroupTables(), text, count, pad, output);
}

bool WideGroupsRun()
{
    static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
    return cpu && ov::KernelSelection() == ov::EKernelSelection::Avx2;
}

template <class TDecode>
inline __attribute__((always_inline)) int64_t DecodeAsciiCellsBy(const char16_t* line, const CBeginEnd* cells,
                                                                 int64_t count, char16_t* output, int32_t& from,
                                                                 bool& any, TDecode decode);

OV_BASE64_WIDE_TARGET int64_t DecodeAsciiCellsWide(const char16_t* line, const CBeginEnd* cells, int64_t count,
                                                   char16_t* output, int32_t& from, bool& any)
{
    const CWideGroupTables tables = LoadWideGroupTables();
    return DecodeAsciiCellsBy(line, cells, count, output, from, any,
                              [&tables](const char16_t* text, int64_t k, int pad, char16_t* out)
                                  OV_BASE64_WIDE_TARGET { return DecodeAsciiGroupsWideBy(tables, text, k, pad, out); });
}

#endif

} // namespace

namespace {

/// The "=" that pad the last group of count units (count >= 4).
inline int GroupsPad(const char16_t* text, int64_t count)
{
    return text[count - 1] != u'=' ? 0 : text[count - 2] == u'=' ? 2 : 1;
}

int64_t DecodeAsciiGroupsScalar(const char16_t* text, int64_t count, int pad, char16_t* output);

/// `Base64DecodeAsciiCells` with the decoder of groups given as decode(text, count, pad, out).
template <class TDecode>
inline __attribute__((always_inline)) int64_t DecodeAsciiCellsBy(const char16_t* line, const CBeginEnd* cells,
                                                                 int64_t count, char16_t* output, int32_t& from,
                                                                 bool& any, TDecode decode)
{
    char16_t* out = output;
    int32_t at = 0;
    for (int64_t c = 0; c < count; ++c) {
        const CBeginEnd cell = cells[c];
        if (cell.m_nBegin < at || cell.m_nEnd < cell.m_nBegin)
            return -1;
        for (int32_t i = at; i < cell.m_nBegin; ++i)
            *out++ = line[i];  // mostly one separator
        const int64_t k = cell.m_nEnd - cell.m_nBegin;
        at = cell.m_nEnd;
        if (k == 0)
            continue;
        const char16_t* text = line + cell.m_nBegin;
        if (k < 4 || k % 4 != 0)
            return -1;
        const int64_t units = decode(text, k, GroupsPad(text, k), out);
        if (units < 0)
            return -1;
        out += units;
        any = true;
    }
    from = at;
    return out - output;
}

}  // namespace

int64_t Base64DecodeAsciiCells(const char16_t* line, const CBeginEnd* cells, int64_t count, char16_t* output,
                               int32_t& from, bool& any)
{
    any = false;
#if defined(OV_BASE64_WIDE)
    if (WideGroupsRun())
        return DecodeAsciiCellsWide(line, cells, count, output, from, any);
#endif
    return DecodeAsciiCellsBy(line, cells, count, output, from, any, &DecodeAsciiGroupsScalar);
}

int64_t Base64DecodeAsciiGroups(const char16_t* text, int64_t count, char16_t* output)
{
    if (count < 4 || count % 4 != 0)
        return -1;
    const int pad = GroupsPad(text, count);
#if defined(OV_BASE64_WIDE)
    if (WideGroupsRun())
        return DecodeAsciiGroupsWide(text, count, pad, output);
#endif
    return DecodeAsciiGroupsScalar(text, count, pad, output);
}

namespace {

int64_t DecodeAsciiGroupsScalar(const char16_t* text, int64_t count, int pad, char16_t* output)
{
    uint32_t bad = 0, wide = 0;
    char16_t* out = output;
    const int64_t whole = pad ? count - 4 : count;
    for (int64_t i = 0; i < whole; i += 4) {
        const uint32_t v = GroupValue(text + i, 4, bad);
        wide |= NotPlainAscii(v, 0xFFFFFF);
        out[0] = char16_t(v >> 16);
        out[1] = char16_t((v >> 8) & 0xFF);
        out[2] = char16_t(v & 0xFF);
        out += 3;
    }
    if (pad) {
        // "xy==" gives one byte, "xyz=" two; the bits past them are dropped.
        const uint32_t v = GroupValue(text + whole, 4 - pad, bad);
        wide |= NotPlainAscii(v, pad == 2 ? 0xFF0000 : 0xFFFF00);
        out[0] = char16_t(v >> 16);
        out[1] = char16_t((v >> 8) & 0xFF);
        out += 3 - pad;
    }
    if ((bad & 0xC0) || wide)
        return -1;
    return out - output;
}

}  // namespace

int64_t base64_encode(const uint8_t* bytes, int64_t length, char16_t* output, int64_t capacity)
{
    const int64_t needed = Base64EncodedLength(length);
    if (needed == 0 || capacity < needed)
        return 0;
    char16_t* out = output;
    int64_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *out++ = Alphabet[v >> 18];
        *out++ = Alphabet[(v >> 12) & 63];
        *out++ = Alphabet[(v >> 6) & 63];
        *out++ = Alphabet[v & 63];
    }
    const int64_t rest = length - i;
    if (rest > 0) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2)
            v |= uint32_t(bytes[i + 1]) << 8;
        *out++ = Alphabet[v >> 18];
        *out++ = Alphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? Alphabet[(v >> 6) & 63] : u'=';
        *out++ = u'=';
    }
    return out - output;
}

void base64_decode2(const char16_t* text, int64_t count, std::vector<uint8_t>& bytes)
{
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(count / 4 * 3));
    uint8_t* out = bytes.data() + start;
    for (int64_t i = 0; i + 4 <= count; i += 4) {
        // An invalid unit contributes no bits; only its group's later bytes depend on validity.
        const uint8_t c1 = DecodeUnit(text[i]) & 63;
        const uint8_t raw2 = DecodeUnit(text[i + 1]);
        const uint8_t c2 = raw2 & 63;
        const uint8_t raw3 = DecodeUnit(text[i + 2]);
        const uint8_t raw4 = DecodeUnit(text[i + 3]);
        *out++ = static_cast<uint8_t>(c1 << 2 | c2 >> 4);
        if (raw3 == Invalid)
            continue;
        *out++ = static_cast<uint8_t>(c2 << 4 | raw3 >> 2);
        if (raw4 == Invalid)
            continue;
        *out++ = static_cast<uint8_t>(raw3 << 6 | raw4);
    }
    bytes.resize(static_cast<size_t>(out - bytes.data()));
}

uint32_t base64_decode(const char16_t* text, int64_t count, std::vector<uint8_t>& bytes)
{
    if (count % 4 == 0 && !NonBase64CharExist(text, count)) {
        base64_decode2(text, count, bytes);
        return 0;
    }
    std::u16string copy;
    copy.reserve(static_cast<size_t>(count) + 2);
    for (int64_t i = 0; i < count; ++i) {
        if (IsBase64Char(text[i]))
            copy.push_back(text[i]);
    }
    switch (copy.size() % 4) {
    case 1:
        return StatusBase64InvalidLength;
    case 2:
        copy += u"==";
        break;
    case 3:
        copy += u'=';
        break;
    default:
        break;
    }
    base64_decode2(copy.data(), static_cast<int64_t>(copy.size()), bytes);
    return 0;
}

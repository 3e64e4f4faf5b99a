// Scalar case mapping by the core's case tables: UTF-16 and UTF-8 upper and lower case,
// word capitalisation, and the UTF-8 forms of the tables.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include "core/runtime/kernels/case_tables.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <cstring>
#include <mutex>

// Maps case one character at a time through sorted tables, with a shortcut for ASCII. The UTF-16
// functions keep the number of units, so their output needs exactly as much room as the input; the
// UTF-8 ones may change the length and so measure before they write. Both end in the same two
// lookups, one for single units and one for surrogate pairs. These two arrays hold the same rows
// in UTF-8 and are filled once, by EnsureUtf8CaseTables.
CCaseEntryUtf8 aLowerToUpperUtf8[CaseTableRows];
CCaseEntryUtf8 aUpperToLowerUtf8[CaseTableRows];

namespace ov {

namespace {

// Writes one to four bytes without a terminator and returns how many, so d needs room for four.
// U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
int PutUtf8(uint32_t cp, char* d)
{
    if (cp < 0x80)
        return d[0] = char(cp), 1;
    if (cp < 0x800)
        return d[0] = char(0xC0 | (cp >> 6)), d[1] = char(0x80 | (cp & 0x3F)), 2;
    if (cp < 0x10000) {
        d[0] = char(0xE0 | (cp >> 12)), d[1] = char(0x80 | ((cp >> 6) & 0x3F)), d[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    d[0] = char(0xF0 | (cp >> 18)), d[1] = char(0x80 | ((cp >> 12) & 0x3F));
    d[2] = char(0x80 | ((cp >> 6) & 0x3F)), d[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t CodePoint(const char16_t* units, int len)
{
    // A pair carries ten bits in each half above 0x10000: D801 DC00 gives 0x10000 + (1 << 10) + 0
    // = 0x10400.
    return len == 2 ? 0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (uint32_t(units[1]) - 0xDC00) : units[0];
}

// Built before main by this unit's initialiser; later callers find the flag set.
const bool g_bUtf8CaseTablesBuilt = (EnsureUtf8CaseTables(), true);

} // namespace

void MakeUtf8CaseTable(const CCaseEntry* table, CCaseEntryUtf8* out)
{
    for (int i = 0; i < CaseTableRows; ++i) {
        // Starting from a zeroed row keeps the bytes behind a short key or value at 0.
        CCaseEntryUtf8 row{};
        row.keyLen = uint8_t(PutUtf8(CodePoint(table[i].key, table[i].keyLen), row.key));
        row.valueLen = uint8_t(PutUtf8(CodePoint(table[i].value, table[i].valueLen), row.value));
        out[i] = row;
    }
}

void EnsureUtf8CaseTables()
{
    static std::once_flag once;
    // Callers that arrive together wait here until both tables are filled, so none sees a
    // half-built one.
    std::call_once(once, [] {
        MakeUtf8CaseTable(aLowerToUpper, aLowerToUpperUtf8);
        MakeUtf8CaseTable(aUpperToLower, aUpperToLowerUtf8);
    });
}

} // namespace ov

namespace ov::scalar {
namespace {

constexpr bool Upper = true, Lower = false;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

char16_t MapAscii(char16_t u, bool upper)
{
    if (upper)
        return u >= 'a' && u <= 'z' ? char16_t(u - 0x20) : u;
    return u >= 'A' && u <= 'Z' ? char16_t(u + 0x20) : u;
}

// Four ASCII units in one word: add or subtract 0x20 in the lanes that hold letters.
uint64_t MapAscii4(uint64_t w, bool upper)
{
    // Every lane must be below 0x80. Then neither the sums nor the differences below carry or
    // borrow into the next lane, and bit 7 of each lane is free to hold the result of its
    // comparison.
    const uint64_t lo = upper ? 0x0061006100610061ull : 0x0041004100410041ull;  // 'a' or 'A'
    // Lane >= first letter and lane <= last letter, each lane below 0x80.
    const uint64_t ge = (w + (0x0080008000800080ull - lo)) & 0x0080008000800080ull;
    // For upper case, 'z' gives 0x7A + 0x80 - 0x7A = 0x80, which sets bit 7, while '{' gives 0x7F,
    // which does not.
    const uint64_t le = ((lo + 25 * 0x0001000100010001ull) + 0x0080008000800080ull - w) & 0x0080008000800080ull;
    const uint64_t letters = (ge & le) >> 2;  // 0x20 in each letter lane
    return upper ? w - letters : w + letters;
}

// dst may be src itself, since each word, unit or pair is read before its place is written;
// MakeCapitalize relies on this.
void MapFast(const char16_t* src, char16_t* dst, long count, bool upper)
{
    long i = 0;
    while (i < count) {
        if (count - i >= 4) {
            uint64_t w;
            std::memcpy(&w, src + i, 8);
            // The mask is zero only when all four units are ASCII. Otherwise a single character is
            // mapped below and the word test is tried again right behind it.
            if (!(w & 0xFF80FF80FF80FF80ull)) {
                w = MapAscii4(w, upper);
                std::memcpy(dst + i, &w, 8);
                i += 4;
                continue;
            }
        }
        const char16_t u = src[i];
        if (u < 0x80) {
            dst[i++] = MapAscii(u, upper);
        } else if (IsHigh(u) && i + 1 < count && IsLow(src[i + 1])) {
            MapCasePair(u, src[i + 1], upper, dst + i);
            i += 2;
        } else {
            // A surrogate without its partner also comes here and is looked up as a single unit.
            dst[i++] = MapCaseUnit(u, upper);
        }
    }
}

const CCaseEntry* Table(bool upper)
{
    return upper ? aLowerToUpper : aUpperToLower;
}

} // namespace

char16_t MapCaseUnit(char16_t unit, bool upper)
{
    if (unit < 0x80)
        return MapAscii(unit, upper);
    const CCaseEntry* t = Table(upper);
    // Finds the first row whose key is not below unit, so the first CaseTableBmpRows rows must be
    // sorted by key. lo can end at CaseTableBmpRows, hence the bound test before the row is read.
    int lo = 0, hi = CaseTableBmpRows;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (t[mid].key[0] < unit)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < CaseTableBmpRows && t[lo].key[0] == unit ? t[lo].value[0] : unit;
}

void MapCasePair(char16_t high, char16_t low, bool upper, char16_t* dst)
{
    const CCaseEntry* t = Table(upper);
    // The pair rows follow the single-unit rows and must be sorted by high surrogate. The search
    // lands on the first row with this high surrogate, and the loop after it tries the low ones in
    // turn.
    int lo = CaseTableBmpRows, hi = CaseTableRows;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (t[mid].key[0] < high)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < CaseTableRows && t[i].key[0] == high; ++i) {
        if (t[i].key[1] == low) {
            dst[0] = t[i].value[0], dst[1] = t[i].value[1];
            return;
        }
    }
    // Without a row the pair is copied unchanged, so dst always receives two units.
    dst[0] = high, dst[1] = low;
}

void MakeUpperFast(const char16_t* src, char16_t* dst, long count)
{
    MapFast(src, dst, count, Upper);
}

void MakeLowerFast(const char16_t* src, char16_t* dst, long count)
{
    MapFast(src, dst, count, Lower);
}

namespace {

// Word starts are found with the core's Unicode data, by code point: the C
// library's classes see no letter beyond ASCII in the C locale.
bool IsCapitalizeLetterOrDigit(uint32_t cp)
{
    const int cat = UnicodeGeneralCategory(cp);  // Ll..Lu 4-8, Nd..No 12-14
    return (cat >= 4 && cat <= 8) || (cat >= 12 && cat <= 14);
}

bool IsCapitalizeSpace(uint32_t cp)
{
    // These controls belong to no separator category, so they are tested by value.
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85)
        return true;
    const int cat = UnicodeGeneralCategory(cp);  // Zl, Zp, Zs 26-28
    return cat >= 26 && cat <= 28;
}

} // namespace

// Lowers the whole text, then raises the first letter or digit of each word in place. Only a space
// starts a new word, so "FOO-BAR baz" becomes "Foo-bar Baz". Other characters leave wordStart as
// it is: "(abc" becomes "(Abc", while in "3rd" the digit uses up the start and the r stays small.
void MakeCapitalize(const char16_t* src, char16_t* dst, long count)
{
    MakeLowerFast(src, dst, count);
    bool wordStart = true;
    long units = 1;
    for (long i = 0; i < count; i += units) {
        uint32_t cp = dst[i];
        units = 1;
        if (IsHigh(dst[i]) && i + 1 < count && IsLow(dst[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(dst[i + 1]) - 0xDC00);
            // Both halves must go to MakeUpperFast together, or the pair lookup would not be
            // reached.
            units = 2;
        }
        if (wordStart) {
            if (IsCapitalizeLetterOrDigit(cp)) {
                MakeUpperFast(dst + i, dst + i, units);
                wordStart = false;
            }
        } else if (IsCapitalizeSpace(cp)) {
            wordStart = true;
        }
    }
}

namespace {

// Length of the well-formed character at s (n bytes left, s[0] >= 0x80), or 0 for a byte
// copied alone; ok tells whether the decoded sequence is a character (else copied whole).
int SequenceLength(const unsigned char* s, long n, uint32_t& cp, bool& ok)
{
    const unsigned char b0 = s[0];
    const int need = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    // Stray continuation bytes, impossible lead bytes and sequences cut off by the end of the
    // input all advance by one byte.
    if (need == 0 || n < need)
        return 0;
    for (int k = 1; k < need; ++k)
        if ((s[k] & 0xC0) != 0x80)
            return 0;
    if (need == 2)
        cp = ((b0 & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    else if (need == 3)
        cp = ((b0 & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    else
        cp = ((b0 & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
    // Overlong forms, surrogates and values above 0x10FFFF have the right shape but are no
    // characters: E0 80 80 decodes to 0, so ok is false and its three bytes are copied unmapped.
    ok = need == 2 || (need == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
         (need == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
    return need;
}

// Maps one character; writes its UTF-8 to out (4 bytes room) and returns the length, or 0
// when the mapping leaves it unchanged.
int MapCodePoint(uint32_t cp, bool upper, char* out)
{
    char16_t u[2], m[2];
    if (cp < 0x10000) {
        u[0] = char16_t(cp);
        m[0] = MapCaseUnit(u[0], upper);
        return m[0] == u[0] ? 0 : PutUtf8(m[0], out);
    }
    // 0xD7C0 is 0xD800 - (0x10000 >> 10), which takes off the pair's base in one step: 0x10428
    // gives D7C0 + 0x41 = D801 and DC28.
    u[0] = char16_t(0xD7C0 + (cp >> 10)), u[1] = char16_t(0xDC00 | (cp & 0x3FF));
    MapCasePair(u[0], u[1], upper, m);
    if (m[0] == u[0] && m[1] == u[1])
        return 0;
    return PutUtf8(0x10000 + ((uint32_t(m[0]) - 0xD800) << 10) + (uint32_t(m[1]) - 0xDC00), out);
}

long MapUtf8(const char8_t* src, long len, char8_t* dst, long dstCapacity, bool upper)
{
    if (len < 0)
        return -1;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    // The first pass only adds up the output length; the second repeats the same steps and writes.
    // Both must advance alike, or the capacity test between them would not cover the writes.
    for (int pass = 0; pass < 2; ++pass) {
        const bool write = pass == 1;
        long out = 0;
        for (long i = 0; i < len;) {
            char buf[4];
            if (s[i] < 0x80) {
                if (write)
                    dst[out] = char8_t(MapAscii(s[i], upper));
                ++out, ++i;
                continue;
            }
            uint32_t cp = 0;
            bool ok = false;
            const int n = SequenceLength(s + i, len - i, cp, ok);
            const int mapped = n && ok ? MapCodePoint(cp, upper, buf) : 0;
            const int take = n ? n : 1;
            if (write) {
                if (mapped)
                    std::memcpy(dst + out, buf, size_t(mapped));
                else
                    std::memcpy(dst + out, s + i, size_t(take));
            }
            out += mapped ? mapped : take;
            i += take;
        }
        // With a null or too small dst nothing is written and the needed length is returned, so a
        // caller must compare the result with its capacity.
        if (!write && (dst == nullptr || dstCapacity < out))
            return out;
        if (write)
            return out;
    }
    return 0;
}

} // namespace

long MakeUpperFastU8(const char8_t* src, long len, char8_t* dst, long dstCapacity)
{
    return MapUtf8(src, len, dst, dstCapacity, Upper);
}

long MakeLowerFastU8(const char8_t* src, long len, char8_t* dst, long dstCapacity)
{
    return MapUtf8(src, len, dst, dstCapacity, Lower);
}

} // namespace ov::scalar

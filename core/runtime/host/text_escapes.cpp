// The HTML reference and Unicode escape routines: one scan of the text each, runs that
// stay copied as blocks, every write checked against the capacity less the reserve.

#include "core/runtime/host/text_escapes.h"

#include "core/runtime/host/hex_digit.h"
#include "core/runtime/host/html_entities.h"
#include "core/runtime/kernels/kernel_table.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr char16_t HexDigits[] = u"0123456789abcdef";
constexpr uint32_t LastCodePoint = 0x10FFFF;

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// The output of one call: the units of the result so far and the limit (capacity less the
/// reserve). Units are written while the result fits the limit; once a run would pass it,
/// nothing more is written and the result is only counted on, so the call can tell its
/// caller the length it needs. A null output with capacity 0 only counts.
class COut {
public:
    COut(char16_t* out, uint64_t capacity)
        : m_p(out), m_limit(out && capacity > TextEscapeReserve ? capacity - TextEscapeReserve : 0)
    {
    }
    void Copy(const char16_t* p, size_t n)
    {
        if (!m_short && m_n + n <= m_limit) {
            if (n)
                std::memcpy(m_p + m_n, p, n * 2);
        } else {
            m_short = true;
        }
        m_n += n;
    }
    void Put(char16_t c) { Copy(&c, 1); }
    /// A code point: one unit up to U+FFFF (a surrogate's own value included), else a pair.
    void PutCodePoint(uint32_t v)
    {
        if (v <= 0xFFFF)
            return Put(char16_t(v));
        const char16_t pair[2] = {char16_t(0xD800 + ((v - 0x10000) >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
        Copy(pair, 2);
    }
    /// 0 when there was no replacement; 1 with the length set when the result fit; -1 with
    /// the length the result needs when it did not; -2 when no 32-bit length holds it.
    int32_t Finish(bool replaced, int32_t* length) const
    {
        if (!replaced)
            return 0;
        if (m_n > uint64_t(INT32_MAX))
            return TextEscapeTooLong;
        *length = int32_t(m_n);
        return m_short ? TextEscapeShort : 1;
    }

private:
    char16_t* m_p;
    uint64_t m_limit;
    uint64_t m_n = 0;
    bool m_short = false;
};

/// The code point at p (a pair inside [p, end) is one), and how many units it takes.
uint32_t CodePointAt(const char16_t* p, const char16_t* end, int& units)
{
    if (IsHigh(*p) && p + 1 < end && IsLow(p[1])) {
        units = 2;
        return 0x10000 + ((uint32_t(*p) & 0x3FF) << 10 | (uint32_t(p[1]) & 0x3FF));
    }
    units = 1;
    return *p;
}

/// The value of digits [p, e) in base 16 or 10, at most maxDigits of them; 0 when one is
/// no digit, when there is none or too many, or when the value passes U+10FFFF.
uint32_t DigitsValue(const char16_t* p, const char16_t* e, int base, int maxDigits)
{
    if (p == e || e - p > maxDigits)
        return 0;
    uint64_t value = 0;
    for (; p < e; ++p) {
        const int digit = base == 16 ? ov::HexDigitValue(*p) : (*p >= u'0' && *p <= u'9' ? *p - u'0' : -1);
        if (digit < 0)
            return 0;
        value = value * uint64_t(base) + uint64_t(digit);
    }
    return value <= LastCodePoint ? uint32_t(value) : 0;
}

/// The units an encoder looks at: every unit from `from` up and up to five marks below it
/// (a list shorter than five repeats a mark).
struct CLookedUp {
    char16_t from;
    char16_t marks[5];
    bool Has(char16_t c) const
    {
        return c >= from || c == marks[0] || c == marks[1] || c == marks[2] || c == marks[3] || c == marks[4];
    }
};

/// The first unit of [p, end) the encoder looks at, else end; eight units a step.
const char16_t* NextLookedUp(const char16_t* p, const char16_t* end, const CLookedUp& set)
{
    const __m128i below = _mm_set1_epi16(short(set.from - 1));
    const __m128i zero = _mm_setzero_si128();
    __m128i marks[5];
    for (int i = 0; i < 5; ++i)
        marks[i] = _mm_set1_epi16(short(set.marks[i]));
    for (; end - p >= 8; p += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A unit at or above from leaves something after the saturating subtraction.
        __m128i hit = _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(v, below), zero), _mm_set1_epi16(-1));
        for (const __m128i& mark : marks)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, mark));
        if (const int mask = _mm_movemask_epi8(hit))
            return p + (__builtin_ctz(unsigned(mask)) >> 1);
    }
    for (; p < end; ++p)
        if (set.Has(*p))
            return p;
    return end;
}

/// The shared loop of the encoders: units the set does not hold are copied as runs; each
/// other character (a pair inside the text is one) goes to write, which sets replaced when
/// it wrote something other than the character.
template <typename TWrite>
int32_t EncodeLoop(const char16_t* begin, const char16_t* end, char16_t* output, uint64_t capacity, int32_t* length,
                   const CLookedUp& set, TWrite write)
{
    if (begin >= end)
        return 0;
    COut out(output, capacity);
    bool replaced = false;
    const char16_t* run = begin;
    for (const char16_t* p = begin; p < end;) {
        p = NextLookedUp(p, end, set);
        if (p == end)
            break;
        out.Copy(run, size_t(p - run));
        int units = 1;
        const uint32_t code = CodePointAt(p, end, units);
        write(out, code, p, units, replaced);
        p += units;
        run = p;
    }
    if (!replaced)
        return 0;
    out.Copy(run, size_t(end - run));
    return out.Finish(true, length);
}

void PutDecimal(COut& out, uint32_t value)
{
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value);
    char16_t ref[16] = {u'&', u'#'};
    int k = 2;
    while (n)
        ref[k++] = digits[--n];
    ref[k++] = u';';
    out.Copy(ref, size_t(k));
}

void PutHex(COut& out, char16_t letter, uint32_t value, int digits)
{
    char16_t esc[10] = {u'\\', letter};
    for (int i = 0; i < digits; ++i)
        esc[2 + i] = HexDigits[(value >> (4 * (digits - 1 - i))) & 0xF];
    out.Copy(esc, size_t(2 + digits));
}

/// The shared loop of the decoders: at each unit that may open a sequence (opens), match
/// answers the sequence's units and its code point (0: none); runs between are copied.
template <typename TMatch>
int32_t DecodeLoop(const char16_t* begin, const char16_t* end, char16_t* output, uint64_t capacity, int32_t* length,
                   char16_t a, char16_t b, TMatch match)
{
    if (begin >= end)
        return 0;
    COut out(output, capacity);
    bool replaced = false;
    const char16_t* run = begin;
    for (const char16_t* p = begin; p < end;) {
        p = wmemchr2(p, end, a, b);
        if (!p)
            break;
        int units = 0;
        const uint32_t value = match(p, units);
        if (value == 0) {
            ++p;
            continue;
        }
        out.Copy(run, size_t(p - run));
        out.PutCodePoint(value);
        replaced = true;
        p += units;
        run = p;
    }
    if (!replaced)
        return 0;
    out.Copy(run, size_t(end - run));
    return out.Finish(true, length);
}

}  // namespace

uint32_t DecodeHtmlEntity(const char16_t* p, const char16_t* e)
{
    if (e - p >= 3 && p[1] == u'#' && p[2] == u'x')
        return DigitsValue(p + 3, e, 16, 8);
    if (e - p >= 2 && p[1] == u'#')
        return DigitsValue(p + 2, e, 10, 11);
    char16_t name[32];
    int n = 0;
    for (const char16_t* q = p + 1; q < e && *q; ++q) {
        if (n == 31)
            return 0;
        name[n++] = *q;
    }
    name[n] = 0;
    const int value = n ? FindHtmlEntity(name) : 0;
    return value > 0 ? uint32_t(value) : 0;
}

int32_t EncodeNumericCharRefs(const char16_t* begin, const char16_t* end, uint32_t, char16_t* output,
                              uint64_t capacity, int32_t* length)
{
    return EncodeLoop(
        begin, end, output, capacity, length, CLookedUp{0xA0, {0xA0, 0xA0, 0xA0, 0xA0, 0xA0}},
        [](COut& out, uint32_t code, const char16_t*, int, bool& replaced) {
            replaced = true;
            PutDecimal(out, code);
        });
}

int32_t EncodeHtmlCharEntityRefs(const char16_t* begin, const char16_t* end, uint32_t, char16_t* output,
                                 uint64_t capacity, int32_t* length)
{
    return EncodeLoop(
        begin, end, output, capacity, length, CLookedUp{0xA0, {u'"', u'&', u'\'', u'<', u'>'}},
        [](COut& out, uint32_t code, const char16_t* p, int units, bool& replaced) {
            const char16_t* name = GetHtmlEntity(code);
            if (!name)
                return out.Copy(p, size_t(units));
            replaced = true;
            out.Put(u'&');
            out.Copy(name, std::char_traits<char16_t>::length(name));
            out.Put(u';');
        });
}

int32_t EscapeUnicodeChars(const char16_t* begin, const char16_t* end, uint32_t, char16_t* output,
                           uint64_t capacity, int32_t* length)
{
    return EncodeLoop(
        begin, end, output, capacity, length, CLookedUp{0xA0, {u'$', u'@', u'`', u'$', u'$'}},
        [](COut& out, uint32_t code, const char16_t*, int units, bool& replaced) {
            replaced = true;
            PutHex(out, units == 2 ? u'U' : u'u', code, units == 2 ? 8 : 4);
        });
}

int32_t DecodeHtmlCharRefs(const char16_t* begin, const char16_t* end, uint32_t, char16_t* output, uint64_t capacity,
                           int32_t* length)
{
    return DecodeLoop(begin, end, output, capacity, length, u'&', u'&', [end](const char16_t* p, int& units) {
        // The shortest reference has four units; the ";" lies among the 32 after the "&",
        // never after the end of the text.
        if (end - p < 4)
            return uint32_t(0);
        const char16_t* semi = wmemchr_fast(p + 1, u';', (unsigned long)(std::min<ptrdiff_t>(32, end - p - 1)));
        // A body holding U+0000 is no reference: the text stays as written.
        if (!semi || std::find(p + 1, semi, u'\0') != semi)
            return uint32_t(0);
        units = int(semi - p) + 1;
        return DecodeHtmlEntity(p, semi);
    });
}

int32_t UnescapeUnicodeChars(const char16_t* begin, const char16_t* end, uint32_t, char16_t* output,
                             uint64_t capacity, int32_t* length)
{
    return DecodeLoop(begin, end, output, capacity, length, u'\\', u'%', [end](const char16_t* p, int& units) {
        if (end - p < 6)
            return uint32_t(0);
        const bool wide = p[0] == u'\\' && p[1] == u'U';
        if (!(p[1] == u'u' || wide))
            return uint32_t(0);
        units = wide ? 10 : 6;
        if (end - p < units)
            return uint32_t(0);
        return DigitsValue(p + 2, p + units, 16, units - 2);
    });
}

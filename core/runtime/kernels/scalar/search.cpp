// Scalar finders, substring searches and counters over UTF-16 units and bytes.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <algorithm>
#include <cstring>

namespace ov::scalar {
namespace {

// Case forms: a unit matches position i when it equals pat[i] (or alt[i] when alt is set).
template <typename T>
bool MatchAt(const T* p, const T* pat, const T* alt, int patLen)
{
    for (int i = 0; i < patLen; ++i)
        if (p[i] != pat[i] && (!alt || p[i] != alt[i]))
            return false;
    return true;
}

// Leftmost start in [first, last) where all patLen units match, or null.
template <typename T>
const T* Find(const T* first, const T* last, const T* pat, int patLen, const T* alt)
{
    if (patLen <= 0 || first >= last || last - first < patLen)
        return nullptr;
    const T* end = last - patLen;  // last start position
    const T c0 = pat[0], a0 = alt ? alt[0] : pat[0];
    for (const T* p = first; p <= end; ++p)
        if ((*p == c0 || *p == a0) && MatchAt(p + 1, pat + 1, alt ? alt + 1 : nullptr, patLen - 1))
            return p;
    return nullptr;
}

template <typename T>
unsigned CountNonOverlapping(const T* first, const T* last, const T* pat, int patLen, const T* alt)
{
    unsigned n = 0;
    if (patLen <= 0)
        return 0;
    for (const T* p = first; (p = Find(p, last, pat, patLen, alt)); p += patLen)
        ++n;
    return n;
}

// A match where a pattern LF stands for any break (CR also takes a following LF).
// Returns the text units covered, or -1.
template <typename T>
long MatchLfAt(const T* p, const T* last, const T* pat, int patLen, const T* alt)
{
    const T* q = p;
    for (int i = 0; i < patLen; ++i) {
        if (q >= last)
            return -1;
        if (pat[i] == T('\n')) {
            if (*q == T('\r') && q + 1 < last && q[1] == T('\n'))
                q += 2;
            else if (*q == T('\r') || *q == T('\n'))
                q += 1;
            else
                return -1;
        } else if (*q == pat[i] || (alt && *q == alt[i])) {
            ++q;
        } else {
            return -1;
        }
    }
    return q - p;
}

template <typename T>
const T* FindLf(const T* first, const T* last, const T* pat, int patLen, const T* alt, int& matchLen)
{
    matchLen = 0;
    if (patLen <= 0)
        return nullptr;
    for (const T* p = first; p < last && last - p >= patLen; ++p) {
        const long covered = MatchLfAt(p, last, pat, patLen, alt);
        if (covered >= 0 && covered < (long(1) << 31)) {
            matchLen = int(covered);
            return p;
        }
    }
    return nullptr;
}

template <typename T>
const T* FindEither(const T* first, const T* last, T a, T b)
{
    for (const T* p = first; p < last; ++p)
        if (*p == a || *p == b)
            return p;
    return nullptr;
}

template <typename T>
const T* FindLastEither(const T* begin, T a, T b, unsigned long len)
{
    for (unsigned long i = len; i-- > 0;)
        if (begin[i] == a || begin[i] == b)
            return begin + i;
    return nullptr;
}

template <typename T>
const T* FindCharOrStr(const T* first, const T* last, T ch, const T* str, int len)
{
    for (const T* p = first; p < last; ++p) {
        if (*p == ch)
            return p;
        if (len > 0 && last - p >= len && *p == str[0] && MatchAt(p, str, static_cast<const T*>(nullptr), len))
            return p;
    }
    return nullptr;
}

template <typename T>
unsigned CountUnit(const T* first, const T* last, T ch)
{
    unsigned n = 0;
    const long count = first < last ? last - first : 0;
    for (long i = 0; i < count; ++i)
        n += first[i] == ch;
    return n;
}

} // namespace

const char* memchr_fast(const char* p, char ch, unsigned long len)
{
    return len ? static_cast<const char*>(std::memchr(p, static_cast<unsigned char>(ch), len)) : nullptr;
}

const char16_t* wmemchr_fast(const char16_t* p, char16_t ch, unsigned long count)
{
    const long n = long(count);
    for (long i = 0; i < n; ++i)
        if (p[i] == ch)
            return p + i;
    return nullptr;
}

const char* memchr2(const char* first, const char* last, char a, char b)
{
    return FindEither(first, last, a, b);
}

const char16_t* wmemchr2(const char16_t* first, const char16_t* last, char16_t a, char16_t b)
{
    return FindEither(first, last, a, b);
}

const char* memrchr2X(const char* begin, char a, char b, unsigned long len)
{
    return FindLastEither(begin, a, b, len);
}

const char16_t* wmemrchr2X(const char16_t* begin, char16_t a, char16_t b, unsigned long count)
{
    return FindLastEither(begin, a, b, count);
}

const char* memchr1str1(const char* first, const char* last, char ch, const char* str, int len)
{
    return FindCharOrStr(first, last, ch, str, len);
}

const char16_t* wmemchr1str1(const char16_t* first, const char16_t* last, char16_t ch, const char16_t* str, int len)
{
    return FindCharOrStr(first, last, ch, str, len);
}

const char16_t* NextOutsideRange(const char16_t* first, const char16_t* last, char16_t low, char16_t high)
{
    for (const char16_t* p = first; p < last; ++p)
        if (*p < low || *p >= high)
            return p;
    return nullptr;
}

const char16_t* wmemchr_times(const char16_t* p, char16_t ch, unsigned long count, long& n)
{
    const long units = long(count);
    if (units <= 0 || n <= 0)
        return nullptr;
    for (long i = 0; i < units; ++i)
        if (p[i] == ch && --n == 0)
            return p + i + 1;
    return nullptr;
}

int FindCombining(const char16_t* first, const char16_t* last)
{
    for (const char16_t* p = first; p < last; ++p)
        if (*p >= 0x0300)
            return 2;
    return 0;
}

int FindCombiningTab(const char16_t* first, const char16_t* last)
{
    int r = 0;
    for (const char16_t* p = first; p < last && r != 10; ++p) {
        if (*p >= 0x0300)
            r |= 2;
        else if (*p == u'\t')
            r |= 8;
    }
    return r;
}

const char16_t* wmemstr(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen)
{
    return Find(first, last, pat, patLen, static_cast<const char16_t*>(nullptr));
}

const char16_t* wmemstr_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen,
                           const char16_t* patAlt)
{
    return Find(first, last, pat, patLen, patAlt);
}

bool wmemstr_bool(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen)
{
    return wmemstr(first, last, pat, patLen) != nullptr;
}

bool wmemstr_bool_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen,
                     const char16_t* patAlt)
{
    return Find(first, last, pat, patLen, patAlt) != nullptr;
}

const char* memstr_sbcs(const char* first, const char* last, const char* pat, int patLen)
{
    return Find(first, last, pat, patLen, static_cast<const char*>(nullptr));
}

const char* memstr_sbcs_ic(const char* first, const char* last, const char* pat, int patLen, const char* patAlt)
{
    return Find(first, last, pat, patLen, patAlt);
}

const char16_t* wmemstr_lf(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen,
                           int& matchLen)
{
    return FindLf(first, last, pat, patLen, static_cast<const char16_t*>(nullptr), matchLen);
}

const char16_t* wmemstr_lf_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen,
                              const char16_t* patAlt, int& matchLen)
{
    return FindLf(first, last, pat, patLen, patAlt, matchLen);
}

const char* memstr_lf_sbcs(const char* first, const char* last, const char* pat, int patLen, int& matchLen)
{
    return FindLf(first, last, pat, patLen, static_cast<const char*>(nullptr), matchLen);
}

const char* memstr_lf_ic_sbcs(const char* first, const char* last, const char* pat, int patLen,
                              const char* patAlt, int& matchLen)
{
    return FindLf(first, last, pat, patLen, patAlt, matchLen);
}

uint64_t MatchMask2W(const char16_t* first, const char16_t* last, char16_t a, char16_t b, uint64_t& maskB)
{
    const long n = std::min<long>(std::max<long>(last - first, 0), 64);
    uint64_t maskA = 0;
    maskB = 0;
    for (long i = 0; i < n; ++i) {
        maskA |= uint64_t(first[i] == a) << i;
        maskB |= uint64_t(first[i] == b) << i;
    }
    return maskA;
}

unsigned CountCharW(const char16_t* first, const char16_t* last, char16_t ch)
{
    return CountUnit(first, last, ch);
}

unsigned CountCharA(const char* first, const char* last, char ch)
{
    return CountUnit(first, last, ch);
}

unsigned CountStrW(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen)
{
    return CountNonOverlapping(first, last, pat, patLen, static_cast<const char16_t*>(nullptr));
}

unsigned CountStrW_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen,
                      const char16_t* patAlt)
{
    return CountNonOverlapping(first, last, pat, patLen, patAlt);
}

unsigned CountStr8(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen)
{
    return CountNonOverlapping(first, last, pat, patLen, static_cast<const char8_t*>(nullptr));
}

unsigned CountStr8_ic(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen,
                      const char8_t* patAlt)
{
    return CountNonOverlapping(first, last, pat, patLen, patAlt);
}

const char16_t* SkipStrCountW(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, long n)
{
    if (!first || n <= 0 || patLen == 0)
        return first;
    if (patLen < 0)
        return nullptr;
    const char16_t* p = first;
    for (long i = 0; i < n; ++i) {
        p = wmemstr(p, last, pat, patLen);
        if (!p)
            return nullptr;
        p += patLen;
    }
    return p;
}

} // namespace ov::scalar

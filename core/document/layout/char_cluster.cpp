#include "core/document/layout/char_cluster.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/html_entities.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/search/char_width.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <iterator>
#include <locale.h>

// Emoji=Yes of the Unicode 15 emoji data.
const uint16_t anEmojiBorders1[170] = {
    0x203C, 0x203D, 0x2049, 0x204A, 0x2122, 0x2123, 0x2139, 0x213A, 0x2194, 0x219A, 0x21A9, 0x21AB, 0x231A, 0x231C,
    0x2328, 0x2329, 0x23CF, 0x23D0, 0x23E9, 0x23F4, 0x23F8, 0x23FB, 0x24C2, 0x24C3, 0x25AA, 0x25AC, 0x25B6, 0x25B7,
    0x25C0, 0x25C1, 0x25FB, 0x25FF, 0x2600, 0x2605, 0x260E, 0x260F, 0x2611, 0x2612, 0x2614, 0x2616, 0x2618, 0x2619,
    0x261D, 0x261E, 0x2620, 0x2621, 0x2622, 0x2624, 0x2626, 0x2627, 0x262A, 0x262B, 0x262E, 0x2630, 0x2638, 0x263B,
    0x2640, 0x2641, 0x2642, 0x2643, 0x2648, 0x2654, 0x265F, 0x2661, 0x2663, 0x2664, 0x2665, 0x2667, 0x2668, 0x2669,
    0x267B, 0x267C, 0x267E, 0x2680, 0x2692, 0x2698, 0x2699, 0x269A, 0x269B, 0x269D, 0x26A0, 0x26A2, 0x26A7, 0x26A8,
    0x26AA, 0x26AC, 0x26B0, 0x26B2, 0x26BD, 0x26BF, 0x26C4, 0x26C6, 0x26C8, 0x26C9, 0x26CE, 0x26D0, 0x26D1, 0x26D2,
    0x26D3, 0x26D5, 0x26E9, 0x26EB, 0x26F0, 0x26F6, 0x26F7, 0x26FB, 0x26FD, 0x26FE, 0x2702, 0x2703, 0x2705, 0x2706,
    0x2708, 0x270E, 0x270F, 0x2710, 0x2712, 0x2713, 0x2714, 0x2715, 0x2716, 0x2717, 0x271D, 0x271E, 0x2721, 0x2722,
    0x2728, 0x2729, 0x2733, 0x2735, 0x2744, 0x2745, 0x2747, 0x2748, 0x274C, 0x274D, 0x274E, 0x274F, 0x2753, 0x2756,
    0x2757, 0x2758, 0x2763, 0x2765, 0x2795, 0x2798, 0x27A1, 0x27A2, 0x27B0, 0x27B1, 0x27BF, 0x27C0, 0x2934, 0x2936,
    0x2B05, 0x2B08, 0x2B1B, 0x2B1D, 0x2B50, 0x2B51, 0x2B55, 0x2B56, 0x3030, 0x3031, 0x303D, 0x303E, 0x3297, 0x3298,
    0x3299, 0x329A};

const uint32_t anEmojiBorders2[122] = {
    0x1F004, 0x1F005, 0x1F0CF, 0x1F0D0, 0x1F170, 0x1F172, 0x1F17E, 0x1F180, 0x1F18E, 0x1F18F, 0x1F191, 0x1F19B,
    0x1F1E6, 0x1F200, 0x1F201, 0x1F203, 0x1F21A, 0x1F21B, 0x1F22F, 0x1F230, 0x1F232, 0x1F23B, 0x1F250, 0x1F252,
    0x1F300, 0x1F322, 0x1F324, 0x1F394, 0x1F396, 0x1F398, 0x1F399, 0x1F39C, 0x1F39E, 0x1F3F1, 0x1F3F3, 0x1F3F6,
    0x1F3F7, 0x1F4FE, 0x1F4FF, 0x1F53E, 0x1F549, 0x1F54F, 0x1F550, 0x1F568, 0x1F56F, 0x1F571, 0x1F573, 0x1F57B,
    0x1F587, 0x1F588, 0x1F58A, 0x1F58E, 0x1F590, 0x1F591, 0x1F595, 0x1F597, 0x1F5A4, 0x1F5A6, 0x1F5A8, 0x1F5A9,
    0x1F5B1, 0x1F5B3, 0x1F5BC, 0x1F5BD, 0x1F5C2, 0x1F5C5, 0x1F5D1, 0x1F5D4, 0x1F5DC, 0x1F5DF, 0x1F5E1, 0x1F5E2,
    0x1F5E3, 0x1F5E4, 0x1F5E8, 0x1F5E9, 0x1F5EF, 0x1F5F0, 0x1F5F3, 0x1F5F4, 0x1F5FA, 0x1F650, 0x1F680, 0x1F6C6,
    0x1F6CB, 0x1F6D3, 0x1F6D5, 0x1F6D8, 0x1F6DC, 0x1F6E6, 0x1F6E9, 0x1F6EA, 0x1F6EB, 0x1F6ED, 0x1F6F0, 0x1F6F1,
    0x1F6F3, 0x1F6FD, 0x1F7E0, 0x1F7EC, 0x1F7F0, 0x1F7F1, 0x1F90C, 0x1F93B, 0x1F93C, 0x1F946, 0x1F947, 0x1FA00,
    0x1FA70, 0x1FA7D, 0x1FA80, 0x1FA89, 0x1FA90, 0x1FABE, 0x1FABF, 0x1FAC6, 0x1FACE, 0x1FADC, 0x1FAE0, 0x1FAE9,
    0x1FAF0, 0x1FAF9};

namespace {

// The unit at p, or 0 at or beyond end (a null end: the text's NUL bounds it).
inline char16_t At(const char16_t* p, const char16_t* end)
{
    return (end == nullptr || p < end) ? *p : char16_t(0);
}

inline uint32_t Pair(char16_t high, char16_t low)
{
    return 0x10000 + ((uint32_t(high) - 0xD800) << 10) + (uint32_t(low) - 0xDC00);
}

// Code point at p and its unit count (a lone surrogate is one unit).
inline uint32_t CodePointAt(const char16_t* p, const char16_t* end, int& units)
{
    const char16_t c = At(p, end);
    if (IsHighSurrogateUnit(c) && IsLowSurrogateUnit(At(p + 1, end))) {
        units = 2;
        return Pair(c, p[1]);
    }
    units = 1;
    return c;
}

template <class T, size_t N>
bool InBorders(const T (&table)[N], uint32_t cp)
{
    return (std::upper_bound(std::begin(table), std::end(table), cp) - std::begin(table)) % 2 == 1;
}

bool IsEmojiBaseUnit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == 0x23 || c == 0x2A || c == 0xA9 || c == 0xAE ||
           (c >= 0x203C && c <= 0x3299 && InBorders(anEmojiBorders1, c));
}

bool IsEmojiBase(uint32_t cp)
{
    return cp >= 0x10000 ? (cp >= 0x1F004 && InBorders(anEmojiBorders2, cp)) : IsEmojiBaseUnit(char16_t(cp));
}

bool IsRegionalIndicator(uint32_t cp)
{
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

bool IsTag(uint32_t cp)
{
    return cp >= 0xE0020 && cp <= 0xE007E;
}

bool IsSkinTone(uint32_t cp)
{
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

bool IsAnyVariationSelector(uint32_t cp)
{
    return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x180B && cp <= 0x180D) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Code point whose last unit is at q (a low surrogate after a high one counts as one);
// first receives its first unit.
uint32_t CodePointEndingAt(const char16_t* text, const char16_t* q, const char16_t*& first)
{
    if (IsLowSurrogateUnit(*q) && q > text && IsHighSurrogateUnit(q[-1])) {
        first = q - 1;
        return Pair(q[-1], *q);
    }
    first = q;
    return *q;
}

locale_t WordLocale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        return l;
    }();
    return loc;
}

bool IsAlnumCp(uint32_t cp)
{
    const locale_t loc = WordLocale();
    if (!loc)
        return cp < 0x80 && std::iswalnum(wint_t(cp));
    return iswalnum_l(wint_t(cp), loc) != 0;
}

bool IsSpaceCp(uint32_t cp)
{
    const locale_t loc = WordLocale();
    if (!loc)
        return cp < 0x80 && std::iswspace(wint_t(cp));
    return iswspace_l(wint_t(cp), loc) != 0;
}

bool InList(const char16_t* list, char16_t c)
{
    if (!list)
        return false;
    for (; *list; ++list)
        if (*list == c)
            return true;
    return false;
}

}  // namespace

int CachedGeneralCategory(char16_t c)
{
    uint8_t cached = __atomic_load_n(&g_anGeneralCategory[c], __ATOMIC_RELAXED);
    if (cached == 0) {
        cached = uint8_t(g_lpGetGeneralCategory(c) + 1);
        __atomic_store_n(&g_anGeneralCategory[c], cached, __ATOMIC_RELAXED);
    }
    return cached - 1;
}

bool IsCombiningMark(char16_t c)
{
    if (c < 0x0300 || IsSurrogateUnit(c) || IsVariationSelectorUnit(c))
        return false;
    const int category = CachedGeneralCategory(c);
    return category == CategoryMn || category == CategoryMc;
}

const char16_t* EmojiSequenceEnd(const char16_t* p, const char16_t* end)
{
    const char16_t c = At(p, end);
    const char16_t* q;
    if (IsSurrogateUnit(c)) {
        if (!IsHighSurrogateUnit(c) || !IsLowSurrogateUnit(At(p + 1, end)))
            return nullptr;
        const uint32_t cp = Pair(c, p[1]);
        if (cp < 0x1F004 || !InBorders(anEmojiBorders2, cp))
            return nullptr;
        q = p + 2;
    } else if (IsEmojiBaseUnit(c)) {
        q = p + 1;
    } else {
        return nullptr;
    }
    const char16_t next = At(q, end);
    if (next == 0xFE0E || next == 0xFE0F) {
        ++q;
        if (At(q, end) == 0x20E3)
            ++q;
        return q;
    }
    int units;
    const uint32_t cp = CodePointAt(q, end, units);
    if (IsSkinTone(cp))
        return q + units;
    if (IsTag(cp) && end != nullptr) {
        const char16_t* r = q;
        int n;
        while (r < end && IsTag(CodePointAt(r, end, n)) && n == 2)
            r += 2;
        if (r < end && CodePointAt(r, end, n) == 0xE007F)
            return r + n;
    }
    return q;
}

const char16_t* NextEmojiCluster(const char16_t* p, const char16_t* end)
{
    int units1, units2;
    const uint32_t first = CodePointAt(p, end, units1);
    if (IsRegionalIndicator(first) && units1 == 2 && IsRegionalIndicator(CodePointAt(p + 2, end, units2)) && units2 == 2)
        return p + 4;
    const char16_t* e = EmojiSequenceEnd(p, end);
    if (!e)
        return nullptr;
    while (At(e, end) == 0x200D) {
        const char16_t* next = At(e + 1, end) ? EmojiSequenceEnd(e + 1, end) : nullptr;
        if (!next)
            return e + 1;
        e = next;
    }
    return e;
}

bool PrevEmojiStart(const char16_t* text, const char16_t*& p)
{
    const char16_t* q = p;
    const char16_t* first;
    uint32_t cp = CodePointEndingAt(text, q, first);
    if (cp == 0x20E3) {
        if (first == text)
            return false;
        q = first - 1;
        cp = CodePointEndingAt(text, q, first);
    }
    if (IsSkinTone(cp) || cp == 0xFE0E || cp == 0xFE0F) {
        if (first == text)
            return false;
        q = first - 1;
        cp = CodePointEndingAt(text, q, first);
    } else if (cp == 0xE007F) {
        do {
            if (first == text)
                return false;
            q = first - 1;
            cp = CodePointEndingAt(text, q, first);
        } while (IsTag(cp));
    }
    if (cp == 0 || !IsEmojiBase(cp))
        return false;
    p = first;
    return true;
}

bool PrevEmojiCluster(const char16_t* text, const char16_t*& p)
{
    const char16_t* q = p;
    if (q - text >= 3 && IsLowSurrogateUnit(q[0]) && IsHighSurrogateUnit(q[-1]) &&
        IsRegionalIndicator(Pair(q[-1], q[0])) && IsLowSurrogateUnit(q[-2]) && IsHighSurrogateUnit(q[-3]) &&
        IsRegionalIndicator(Pair(q[-3], q[-2]))) {
        p = q - 3;
        return true;
    }
    if (*q == 0x200D) {
        if (q == text)
            return false;
        --q;
    }
    if (!PrevEmojiStart(text, q))
        return false;
    while (q - text > 1 && q[-1] == 0x200D) {
        q -= 2;
        if (!PrevEmojiStart(text, q))
            return false;
    }
    p = q;
    return true;
}

const char16_t* ClusterEnd(const char16_t* p, const char16_t* end, bool emoji)
{
    const char16_t base = At(p, end);
    const char16_t* q = p + 1;
    if (IsHighSurrogateUnit(base) && IsLowSurrogateUnit(At(q, end)))
        ++q;
    if (At(q, end) < 0x0300)
        return q;
    if (emoji) {
        if (const char16_t* e = NextEmojiCluster(p, end))
            return e;
    }
    const bool baseIsSelector =
        IsVariationSelectorUnit(base) || (base == 0xDB40 && q - p == 2 && IsSupplementaryVariationSelector(base, p[1]));
    if (!baseIsSelector) {
        const char16_t c = At(q, end);
        if (IsVariationSelectorUnit(c))
            ++q;
        else if (c == 0xDB40 && IsSupplementaryVariationSelector(c, At(q + 1, end)))
            q += 2;
    }
    if (g_bHangulJamo && base >= 0x1100 && base <= 0x115F && q == p + 1) {
        const char16_t v = At(q, end);
        if (v >= 0x1160 && v <= 0x11A7) {
            ++q;
            const char16_t t = At(q, end);
            if (t >= 0x11A8 && t <= 0x11FF)
                ++q;
        }
    }
    while (IsCombiningMark(At(q, end)))
        ++q;
    return q;
}

const char16_t* PrevCharCluster(const char16_t* text, const char16_t* p)
{
    if (p <= text)
        return text;
    const char16_t* s = p - 1;
    while (s > text && IsCombiningMark(*s))
        --s;
    const char16_t* e = s;
    if (PrevEmojiCluster(text, e))
        return e;
    if (s > text && IsLowSurrogateUnit(*s) && s[-1] == 0xDB40 && IsSupplementaryVariationSelector(s[-1], *s) &&
        s - 1 > text) {
        const char16_t* before = s - 2;
        const char16_t* first;
        const uint32_t cp = CodePointEndingAt(text, before, first);
        if (IsAnyVariationSelector(cp))
            return s - 1;
        s = before;
    } else if (s > text && IsVariationSelectorUnit(*s)) {
        if (IsVariationSelectorUnit(s[-1]))
            return s;
        --s;
    }
    if (s > text && IsLowSurrogateUnit(*s) && IsHighSurrogateUnit(s[-1]))
        --s;
    if (g_bHangulJamo) {
        if (*s >= 0x11A8 && *s <= 0x11FF && s - text >= 2 && s[-1] >= 0x1160 && s[-1] <= 0x11A7 && s[-2] >= 0x1100 &&
            s[-2] <= 0x115F)
            return s - 2;
        if (*s >= 0x1160 && *s <= 0x11A7 && s > text && s[-1] >= 0x1100 && s[-1] <= 0x115F)
            return s - 1;
    }
    return s;
}

int GetCharType(const char16_t* p, const char16_t* extra)
{
    const char16_t c = *p;
    if (c == 0)
        return 0;
    int units;
    const uint32_t cp = CodePointAt(p, nullptr, units);
    const bool alnum = IsAlnumCp(cp);
    if (GetUnicodeCharWidth(p) == 2) {
        if ((c >= 0x3001 && c <= 0x303A) || c == 0x309B || c == 0x309C || c == 0x30FB)
            return 12;
        if (!alnum && c != 0xFF3F && c != 0x30FC)
            return IsSpaceCp(cp) ? 6 : 7;
        if (c >= 0x3041 && c <= 0x309E)
            return 9;
        if (c >= 0x30A1 && c <= 0x30FE)
            return 10;
        if ((c >= 0x3131 && c <= 0x318E) || (c >= 0xAC00 && c <= 0xD7AC))
            return 15;
        if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || c == 0xFF3F || (c >= 0xFF41 && c <= 0xFF5A))
            return 8;
        return 11;
    }
    if (alnum)
        return (c >= 0xFF66 && c <= 0xFF9F) ? 4 : 3;
    if (IsSpaceCp(cp))
        return 1;
    if (c >= 0xFF61 && c <= 0xFF65)
        return 5;
    if (c == 0xFF70 || c == 0xFF9E || c == 0xFF9F)
        return 4;
    return InList(extra, c) ? 3 : 2;
}

bool IsAlphanumericChar(uint32_t cp)
{
    return IsAlnumCp(cp);
}

int WordGroupOf(int type)
{
    switch (type) {
    case 3: case 8: return 1;
    case 4: case 5: case 9: case 10: case 12: return 2;
    case 11: return 3;
    case 15: return 4;
    default: return 5;
    }
}

namespace {

bool NoWordForFilter(int type, int filter)
{
    return filter == 0 ? (type == 0 || type == 1) : type != 3;
}

bool AllowedByFilter(int type, int filter)
{
    if (filter == 1)
        return type == 3 || type == 4 || (type >= 8 && type <= 11) || type == 14 || type == 15;
    if (filter == 2)
        return type == 3;
    return true;
}

}  // namespace

int GetWordRange(const char16_t* text, int32_t length, int32_t index, int32_t* start, int32_t* end, int mode,
                 int filter, const char16_t* extra)
{
    const char16_t* p = text + index;
    int d = index < length ? GetCharType(p, extra) : 0;
    if (mode == 3 && index > 0 && NoWordForFilter(d, filter)) {
        const char16_t* q = PrevCharCluster(text, p);
        d = GetCharType(q, extra);
        if (d != 1)
            p = q;
    }
    const int32_t at = int32_t(p - text);
    if (!AllowedByFilter(d, filter)) {
        *start = *end = at;
        return d;
    }
    const char16_t* q = p;
    int previous = d;
    while (q - text < length) {
        const int t = GetCharType(q, extra);
        if (t == 0)
            break;
        if (mode == 1 ? (t != previous && !(previous == d && t == 1)) : t != d)
            break;
        previous = t;
        q = NextClusterPos(q);
    }
    *end = int32_t(std::min<ptrdiff_t>(q - text, length));
    q = p;
    while (d != 0 && q > text) {
        const char16_t* r = PrevCharCluster(text, q);
        if (GetCharType(r, extra) != d)
            break;
        q = r;
    }
    *start = int32_t(q - text);
    return d;
}

const char16_t* WordLeftPos(const char16_t* text, const char16_t* p, const char16_t* extra)
{
    const char16_t* nul = text;
    while (*nul && nul < p)
        ++nul;
    if (p > nul)
        return nul;
    const char16_t* r = PrevCharCluster(text, p);
    if (r <= text)
        return r;
    const int t = GetCharType(r, extra);
    if (t == 0)
        return nullptr;
    if (!g_bWordLeftType) {
        auto norm = [](int type) { return type == 6 ? 1 : type; };
        while (r > text) {
            const char16_t* q = PrevCharCluster(text, r);
            if (norm(GetCharType(q, extra)) != norm(t))
                break;
            r = q;
        }
        return r;
    }
    int group = WordGroupOf(t);
    bool inWord = group != 5;
    while (r > text) {
        const char16_t* q = PrevCharCluster(text, r);
        const int g = WordGroupOf(GetCharType(q, extra));
        if (inWord) {
            if (g != group)
                break;
        } else if (g != 5) {
            inWord = true;
            group = g;
        }
        r = q;
    }
    return r;
}

const char16_t* WordRightPos(const char16_t* p, const char16_t* extra)
{
    const int t = GetCharType(p, extra);
    if (t == 0)
        return nullptr;
    const char16_t* q = p;
    if (!g_bWordRightType) {
        while (*q && GetCharType(q, extra) == t)
            q = NextClusterPos(q);
        for (int type = GetCharType(q, extra); type == 1 || type == 6; type = GetCharType(q, extra))
            q = NextClusterPos(q);
        return q;
    }
    int group = WordGroupOf(t);
    bool inWord = group != 5;
    for (;;) {
        q = NextClusterPos(q);
        const int type = GetCharType(q, extra);
        if (type == 0)
            return q;
        const int g = WordGroupOf(type);
        if (!inWord) {
            if (g != 5) {
                inWord = true;
                group = g;
            }
        } else if (g != group) {
            return q;
        }
    }
}

uint32_t DecodeHtmlEntity(const char16_t* p, const char16_t* e)
{
    if (e - p >= 3 && p[1] == u'#' && p[2] == u'x') {
        uint32_t value = 0;
        const char16_t* q = p + 3;
        if (q == e)
            return 0;
        for (; q < e; ++q) {
            const char16_t c = *q;
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return 0;
            if (value > 0x10FFFF)
                return 0;
            value = value * 16 + uint32_t(digit);
        }
        return value;
    }
    if (e - p >= 2 && p[1] == u'#') {
        uint32_t value = 0;
        const char16_t* q = p + 2;
        if (q == e)
            return 0;
        for (; q < e; ++q) {
            if (*q < u'0' || *q > u'9' || value > 0x10FFFF)
                return 0;
            value = value * 10 + uint32_t(*q - u'0');
        }
        return value;
    }
    char16_t name[32];
    int n = 0;
    for (const char16_t* q = p + 1; q < e && *q; ++q) {
        if (n == 31)
            return 0;
        name[n++] = *q;
    }
    name[n] = 0;
    const int value = FindHtmlEntity(name);
    return value > 0 ? uint32_t(value) : 0;
}

#include "core/document/layout/char_cluster.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/search/char_width.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <iterator>
#include <locale.h>

namespace {

thread_local uint64_t t_nPrevClusterSteps = 0;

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

bool IsCombiningMark(char16_t c)
{
    if (c < 0x0300 || IsSurrogateUnit(c) || IsVariationSelectorUnit(c))
        return false;
    const int category = CachedGeneralCategory(c);
    return category == CategoryMn || category == CategoryMc;
}

// These follow the cluster rules the caret, the selection and the widths share: a surrogate
// that is not half of a pair (a lone high surrogate too) starts no emoji sequence, and a
// joiner at the end of the text (or before its NUL) still belongs to the cluster before it.
// The character checks, the colouring and the searches reach emoji through these same
// functions, so every caller splits text the same way.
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
        // A joiner followed by the end, a NUL or no emoji sequence ends the cluster after it.
        const char16_t* next = At(e + 1, end) ? EmojiSequenceEnd(e + 1, end) : nullptr;
        if (!next)
            return e + 1;
        e = next;
    }
    return e;
}

namespace {

bool IndicatorEndingAt(const char16_t* text, const char16_t* r)
{
    return r - text >= 1 && IsLowSurrogateUnit(r[0]) && IsHighSurrogateUnit(r[-1]) &&
           IsRegionalIndicator(Pair(r[-1], r[0]));
}

// The backward step pairs regional indicators and skin-tone modifiers as the forward step
// does, which pairs them from the start of their run. Counting a run back to its start on
// every step would make a walk back over a run cost the square of its length, so a run is
// counted back at most kRunCap code points: a longer run pairs from that point, as though it
// had been cut there. The helpers also ask each other about what stands before a run (a
// joiner chain, a base); beyond kMaxDepth such questions are not asked and the run is taken
// to start on its own.
constexpr int64_t kRunCap = 64;
constexpr int kMaxDepth = 4;

bool PrevEmojiStartAt(const char16_t* text, const char16_t*& p, int depth);

/// Whether the regional indicator whose last unit is at r ends a flag. The forward step
/// pairs indicators from the start of their run; a joiner chain that reaches a run takes its
/// first indicator. A run's last indicator chains through a joiner after it unless it ends a
/// flag (flags do not chain), so runs joined by joiners are read back together and replayed
/// forward.
bool EndsFlag(const char16_t* text, const char16_t* r, int depth)
{
    int64_t lens[kRunCap + 1];  // indicators of each run reached, the run at r first
    int runs = 0;
    int64_t total = 0;
    bool carry = false;  // whether a chain takes the first indicator of the earliest run read
    for (;;) {
        int64_t count = 0;
        while (total < kRunCap && IndicatorEndingAt(text, r)) {
            ++count;
            ++total;
            ++t_nPrevClusterSteps;
            r -= 2;
        }
        lens[runs++] = count;
        const char16_t* first = r + 1;
        if (total >= kRunCap || first - text < 2 || first[-1] != 0x200D)
            break;
        if (IndicatorEndingAt(text, first - 2)) {
            r = first - 2;
            continue;
        }
        const char16_t* e = first - 2;
        carry = depth < kMaxDepth && PrevEmojiStartAt(text, e, depth + 1);
        break;
    }
    for (int i = runs - 1; i > 0; --i) {
        // What is left of the run after the chain's indicator pairs; its last one chains on
        // through the joiner unless it ends a flag.
        const int64_t left = lens[i] - (carry ? 1 : 0);
        carry = !(left > 0 && left % 2 == 0);
    }
    const int64_t left = lens[0] - (carry ? 1 : 0);
    return left >= 2 && left % 2 == 0;
}

/// The start of the emoji sequence whose last code point is the skin-tone modifier ending at
/// r. The forward step lets a base take one modifier and starts a sequence at any other
/// modifier (they are emoji themselves), which then takes the next one: a run of modifiers
/// pairs from its start, after the base's own when a base that takes one stands before the
/// run. The run is counted back to its start (at most kRunCap modifiers) to pair them as the
/// forward step does.
const char16_t* ToneSequenceStart(const char16_t* text, const char16_t* r, int depth)
{
    const char16_t* first;
    int64_t run = 0;  // modifiers from the one at r back to the start of the run
    const char16_t* runFirst = r;
    for (const char16_t* q = r; run < kRunCap;) {
        const uint32_t cp = CodePointEndingAt(text, q, first);
        if (!IsSkinTone(cp) || first == q)
            break;
        ++run;
        ++t_nPrevClusterSteps;
        runFirst = first;
        if (first == text)
            break;
        q = first - 1;
    }
    // Whether the code point before the run is a base that takes the first modifier (a run
    // cut at the cap has none).
    bool baseTakes = false;
    const char16_t* base = runFirst;
    if (run < kRunCap && runFirst > text) {
        const uint32_t cp = CodePointEndingAt(text, runFirst - 1, base);
        baseTakes = cp != 0 && IsEmojiBase(cp) &&
                    !(IsRegionalIndicator(cp) && depth < kMaxDepth && EndsFlag(text, runFirst - 1, depth + 1));
    }
    // r's modifier is the run's run-th; with a base taking the first, the modifiers pair as
    // (base 1) (2 3) (4 5) ..., else as (1 2) (3 4) ...
    const bool startsHere = baseTakes ? run % 2 == 0 : run % 2 == 1;
    if (startsHere)
        return r - 1;
    return run == 1 ? base : r - 3;
}

bool PrevEmojiStartAt(const char16_t* text, const char16_t*& p, int depth)
{
    const char16_t* q = p;
    const char16_t* first;
    uint32_t cp = CodePointEndingAt(text, q, first);
    if (cp == 0x20E3) {
        // The forward step takes a keycap only after a presentation selector.
        if (first == text)
            return false;
        q = first - 1;
        cp = CodePointEndingAt(text, q, first);
        if (cp != 0xFE0E && cp != 0xFE0F)
            return false;
    }
    if (IsSkinTone(cp) && first + 1 == p) {
        p = ToneSequenceStart(text, p, depth);
        return true;
    }
    if (IsSkinTone(cp) || cp == 0xFE0E || cp == 0xFE0F) {
        if (first == text)
            return false;
        q = first - 1;
        cp = CodePointEndingAt(text, q, first);
    } else if (cp == 0xE007F) {
        // The cancel tag closes a run of at least one tag character.
        int64_t tags = -1;
        do {
            if (first == text)
                return false;
            q = first - 1;
            cp = CodePointEndingAt(text, q, first);
            ++tags;
        } while (IsTag(cp));
        if (tags == 0)
            return false;
    }
    if (cp == 0 || !IsEmojiBase(cp))
        return false;
    // A flag takes no selector, keycap, skin tone or tags after it.
    if (q != p && IsRegionalIndicator(cp) && depth < kMaxDepth && EndsFlag(text, first + 1, depth + 1))
        return false;
    // A modifier is the base of what follows it only where the forward step starts a
    // sequence at it, not where a base before it took it.
    if (q != p && IsSkinTone(cp) && depth < kMaxDepth && ToneSequenceStart(text, q, depth + 1) != first)
        return false;
    p = first;
    return true;
}

}  // namespace

bool PrevEmojiStart(const char16_t* text, const char16_t*& p)
{
    return PrevEmojiStartAt(text, p, 0);
}

bool PrevEmojiCluster(const char16_t* text, const char16_t*& p)
{
    const char16_t* q = p;
    if (IndicatorEndingAt(text, q) && EndsFlag(text, q, 0)) {
        p = q - 3;
        return true;
    }
    if (*q == 0x200D) {
        // A joiner after a flag begins a cluster of its own.
        if (q == text || (IndicatorEndingAt(text, q - 1) && EndsFlag(text, q - 1, 0)))
            return false;
        --q;
    }
    if (!PrevEmojiStart(text, q))
        return false;
    while (q - text > 1 && q[-1] == 0x200D && !(IndicatorEndingAt(text, q - 2) && EndsFlag(text, q - 2, 0))) {
        // The chain begins after a joiner no emoji sequence comes before.
        ++t_nPrevClusterSteps;
        const char16_t* r = q - 2;
        if (!PrevEmojiStart(text, r))
            break;
        q = r;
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
        // Combining marks after an emoji sequence belong to it, as they belong to any base
        // (the cluster before a position takes them the same way).
        if (const char16_t* e = NextEmojiCluster(p, end)) {
            while (IsCombiningMark(At(e, end)))
                ++e;
            return e;
        }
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

namespace {

bool IsLeadingJamo(char16_t c) { return c >= 0x1100 && c <= 0x115F; }
bool IsVowelJamo(char16_t c) { return c >= 0x1160 && c <= 0x11A7; }
bool IsTrailingJamo(char16_t c) { return c >= 0x11A8 && c <= 0x11FF; }

/// The cluster that holds the variation selector at s (text < s < p): the base's when the
/// unit or pair before s begins a cluster (no mark, no selector, no unit the rule joins to
/// the cluster before it) whose forward step takes s, else s's own.
const char16_t* SelectorCluster(const char16_t* text, const char16_t* s, const char16_t* p)
{
    const char16_t* b = s - 1;
    const char16_t c = *b;
    if ((IsCombiningMark(c) && b > text) || IsVariationSelectorUnit(c))
        return s;
    if (IsLowSurrogateUnit(c) && b > text && IsHighSurrogateUnit(b[-1])) {
        if (IsSupplementaryVariationSelector(b[-1], c))
            return s;
        --b;
    } else if (g_bHangulJamo && IsVowelJamo(c) && b > text && IsLeadingJamo(b[-1])) {
        return s;
    } else if (g_bHangulJamo && IsTrailingJamo(c) && b - text >= 2 && IsVowelJamo(b[-1]) && IsLeadingJamo(b[-2])) {
        return s;
    }
    // A unit an emoji cluster before it took (a joiner, a keycap, a skin tone, a later
    // sequence of a joiner chain) begins no cluster, and an emoji cluster takes no
    // selector here (a presentation selector in one was found before this).
    const char16_t* e = s - 1;
    if (PrevEmojiCluster(text, e) && e < b)
        return s;
    return ClusterEnd(b, p, true) > s ? b : s;
}

}  // namespace

uint64_t PrevClusterSteps()
{
    return t_nPrevClusterSteps;
}

const char16_t* PrevCharCluster(const char16_t* text, const char16_t* p)
{
    if (p <= text)
        return text;
    const char16_t* s = p - 1;
    while (s > text && IsCombiningMark(*s)) {
        ++t_nPrevClusterSteps;
        --s;
    }
    const char16_t* e = s;
    if (PrevEmojiCluster(text, e))
        return e;
    // The start of the last cluster the forward rule (a base, one variation selector, a
    // jamo sequence, combining marks) makes of the text before p, found from the few units
    // before the marks: the walk never goes further back than the cluster itself, so runs
    // of units that begin clusters of their own (lone surrogates, selectors) cost one step
    // each.
    ++t_nPrevClusterSteps;
    if (s == text)
        return s;
    const char16_t c = *s;
    if (IsVariationSelectorUnit(c))
        return SelectorCluster(text, s, p);
    if (IsLowSurrogateUnit(c) && IsHighSurrogateUnit(s[-1])) {
        const char16_t* pair = s - 1;
        if (IsSupplementaryVariationSelector(s[-1], c) && pair > text)
            return SelectorCluster(text, pair, p);
        return pair;
    }
    if (g_bHangulJamo && IsVowelJamo(c) && IsLeadingJamo(s[-1]))
        return s - 1;
    if (g_bHangulJamo && IsTrailingJamo(c) && s - text >= 2 && IsVowelJamo(s[-1]) && IsLeadingJamo(s[-2]))
        return s - 2;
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


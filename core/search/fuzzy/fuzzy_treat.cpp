// Fuzzy text treatment: the range items, mark removal (combining marks, variation
// selectors, emoji sequence tails), kana and width folding, and the mapping of lengths
// between a text and its treated form.

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/host/width/full_half.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t TreatFlags = 0x3f;
constexpr int CategoryMc = 9;
constexpr int CategoryMe = 10;
constexpr int CategoryMn = 11;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsCrLf(char16_t c) { return c == u'\r' || c == u'\n'; }

/// Length of the variation selector at s[i] (1, 2 for U+E0100..U+E01EF), else 0.
size_t VariationSelectorAt(const char16_t* s, size_t i, size_t n)
{
    const char16_t c = s[i];
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D))
        return 1;
    if (c == 0xDB40 && i + 1 < n && s[i + 1] >= 0xDD00 && s[i + 1] <= 0xDDEF)
        return 2;
    return 0;
}

bool IsMark(char16_t c)
{
    if (c < 0x300 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D))
        return false;
    const int cat = CachedGeneralCategory(c);
    return cat == CategoryMn || cat == CategoryMc;
}

uint32_t CodePointAt(const char16_t* s, size_t i, size_t n, size_t* units)
{
    if (IsHigh(s[i]) && i + 1 < n && IsLow(s[i + 1])) {
        *units = 2;
        return 0x10000 + ((uint32_t(s[i]) - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
    }
    *units = 1;
    return s[i];
}

bool IsEmojiBase(uint32_t cp)
{
    if (cp == '#' || cp == '*' || (cp >= '0' && cp <= '9') || cp == 0xA9 || cp == 0xAE)
        return true;
    if (cp == 0x203C || cp == 0x2049 || cp == 0x2122 || cp == 0x2139 || cp == 0x3030 || cp == 0x303D ||
        cp == 0x3297 || cp == 0x3299)
        return true;
    if ((cp >= 0x2194 && cp <= 0x21AA) || (cp >= 0x231A && cp <= 0x23FF) || (cp >= 0x24C2 && cp <= 0x25FE) ||
        (cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0x2934 && cp <= 0x2935) || (cp >= 0x2B05 && cp <= 0x2B55))
        return true;
    return cp >= 0x1F000 && cp <= 0x1FAFF;
}

bool IsRegionalIndicator(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool IsSkinTone(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }

/// End of the emoji sequence whose first character is at s[i] (a flag, a character
/// with its presentation selector, keycap, skin tone or tag tail, and joiner chains
/// of such), or 0 when no emoji starts there. The sequence may be the base alone.
size_t EmojiSequenceEnd(const char16_t* s, size_t i, size_t n)
{
    size_t units;
    const uint32_t first = CodePointAt(s, i, n, &units);
    if (!IsEmojiBase(first))
        return 0;
    size_t e = i + units;
    if (IsRegionalIndicator(first)) {
        if (e < n && IsRegionalIndicator(CodePointAt(s, e, n, &units)))
            return e + units;
        return e;
    }
    for (;;) {
        if (e < n && s[e] == 0xFE0F)
            ++e;
        if (e < n && s[e] == 0x20E3)
            ++e;
        if (e < n && IsSkinTone(CodePointAt(s, e, n, &units)))
            e += units;
        while (e + 1 < n && s[e] == 0xDB40 && s[e + 1] >= 0xDC20 && s[e + 1] <= 0xDC7F)
            e += 2;
        if (e + 1 < n && s[e] == 0x200D && IsEmojiBase(CodePointAt(s, e + 1, n, &units)) && s[e + 1] >= 0x300) {
            e += 1 + units;
            continue;
        }
        return e;
    }
}

/// End of the treatment cluster at s[q]: the character, then either its emoji
/// sequence or one variation selector and the run of combining marks.
size_t ClusterEnd(const char16_t* s, size_t q, size_t n)
{
    size_t units;
    CodePointAt(s, q, n, &units);
    size_t e = q + units;
    if (e >= n || s[e] < 0x300)
        return e;
    if (const size_t seq = EmojiSequenceEnd(s, q, n))
        return std::max(seq, e);
    if (!VariationSelectorAt(s, q, n))
        e += VariationSelectorAt(s, e, n);
    while (e < n && IsMark(s[e]))
        ++e;
    return e;
}

/// Start of the treatment cluster that ends at s[p] (p > 0).
size_t PrevTreatCluster(const char16_t* s, size_t p)
{
    size_t q = p;
    while (q > 0 && IsMark(s[q - 1]))
        --q;
    auto stepChar = [&](size_t at) { return at >= 2 && IsLow(s[at - 1]) && IsHigh(s[at - 2]) ? at - 2 : at - 1; };
    if (q == 0)
        return 0;
    // tails (variation selectors, skin tones, the keycap mark) belong to the character before them
    size_t prev = stepChar(q);
    size_t units;
    auto isTail = [](uint32_t cp) {
        return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x180B && cp <= 0x180D) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
               IsSkinTone(cp) || cp == 0x20E3;
    };
    while (prev > 0 && isTail(CodePointAt(s, prev, p, &units)))
        prev = stepChar(prev);
    // joiner chains and flags
    while (prev >= 2 && s[prev - 1] == 0x200D) {
        size_t before = stepChar(prev - 1);
        while (before > 0 && isTail(CodePointAt(s, before, p, &units)))
            before = stepChar(before);
        prev = before;
    }
    if (IsRegionalIndicator(CodePointAt(s, prev, p, &units)) && prev >= 2) {
        const size_t before = stepChar(prev);
        if (IsRegionalIndicator(CodePointAt(s, before, p, &units)))
            prev = before;
    }
    return prev;
}

/// The mark-removal pass chosen by the flags 0x01 (combining marks, after NFD), 0x10
/// (variation selectors) and 0x20 (emoji sequence tails); true when the text changed.
bool StripMarks(uint32_t which, std::u16string& out, const char16_t* first, const char16_t* last)
{
    const bool combining = which & 0x01;
    const bool selectors = which & 0x10;
    const bool emoji = which & 0x20;
    const size_t inputLength = size_t(last - first);
    const char16_t* s = first;
    size_t n = inputLength;
    bool changed = false;
    std::u16string decomposed;
    if (combining && n <= size_t(INT_MAX) && !ov::IsNormalized(ov::NormalizationD, first, int(n))) {
        // The decomposed copy gets the room the conversion asks for, so a text whose
        // decomposition is long is never treated as empty.
        const int need = ov::Normalize(ov::NormalizationD, first, int(n), nullptr, 0);
        if (need > 0) {
            decomposed.resize(size_t(need));
            const int got = ov::Normalize(ov::NormalizationD, first, int(n), decomposed.data(), need);
            if (got > 0) {
                decomposed.resize(size_t(got));
                s = decomposed.data();
                n = decomposed.size();
                changed = true;
            }
        }
    }
    out.clear();
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        size_t units;
        CodePointAt(s, i, n, &units);
        const size_t b = i + units;
        out.append(s + i, s + b);
        if (b >= n)
            break;
        if (s[b] < 0x300) {
            i = b;
            continue;
        }
        if (const size_t seq = EmojiSequenceEnd(s, i, n)) {
            if (!emoji && seq > b)
                out.append(s + b, s + seq);
            i = std::max(seq, b);
            continue;
        }
        size_t j = b;
        if (const size_t vs = VariationSelectorAt(s, j, n)) {
            if (!selectors)
                out.append(s + j, s + j + vs);
            j += vs;
        }
        size_t k = j;
        while (k < n && IsMark(s[k]))
            ++k;
        if (!combining)
            out.append(s + j, s + k);
        i = k;
    }
    return changed || out.size() != inputLength;
}

struct KanaPair {
    char16_t small;
    char16_t normal;
};

constexpr KanaPair SmallKana[] = {
    {0x3041, 0x3042}, {0x3043, 0x3044}, {0x3045, 0x3046}, {0x3047, 0x3048}, {0x3049, 0x304A}, {0x3063, 0x3064},
    {0x3083, 0x3084}, {0x3085, 0x3086}, {0x3087, 0x3088}, {0x308E, 0x308F}, {0x3095, 0x304B}, {0x3096, 0x3051},
    {0x30A1, 0x30A2}, {0x30A3, 0x30A4}, {0x30A5, 0x30A6}, {0x30A7, 0x30A8}, {0x30A9, 0x30AA}, {0x30C3, 0x30C4},
    {0x30E3, 0x30E4}, {0x30E5, 0x30E6}, {0x30E7, 0x30E8}, {0x30EE, 0x30EF}, {0x30F5, 0x30AB}, {0x30F6, 0x30B1},
    {0x31F0, 0x30AF}, {0x31F1, 0x30B7}, {0x31F2, 0x30B9}, {0x31F3, 0x30C8}, {0x31F4, 0x30CC}, {0x31F5, 0x30CF},
    {0x31F6, 0x30D2}, {0x31F7, 0x30D5}, {0x31F8, 0x30D8}, {0x31F9, 0x30DB}, {0x31FA, 0x30E0}, {0x31FB, 0x30E9},
    {0x31FC, 0x30EA}, {0x31FD, 0x30EB}, {0x31FE, 0x30EC}, {0x31FF, 0x30ED},
};
static_assert(sizeof(SmallKana) / sizeof(SmallKana[0]) == 40);

char16_t FoldKana(char16_t c, uint32_t flags)
{
    if ((flags & 0x4) && c >= 0x3041 && c <= 0x3096)
        c = char16_t(c + 0x60);
    if (flags & 0x8) {
        const auto* end = std::end(SmallKana);
        const auto* it = std::lower_bound(std::begin(SmallKana), end, c,
                                          [](const KanaPair& p, char16_t v) { return p.small < v; });
        if (it != end && it->small == c)
            c = it->normal;
    }
    return c;
}

/// The built-in width table of fuzzy folding: the built-in rows with every per-character
/// switch on and both backslash options off.
CFullHalfCore MakeDefaultFullHalf()
{
    CFullHalfCore table;
    table.SetBuiltInRows(u"");
    return table;
}

/// The half-width forms of U+FF01 to U+FF5E under the built-in width table, built once
/// (thread-safe): the width fold of every text treated asks for them.
const std::array<char16_t, FullAsciiCount>& BuiltInHalfForms(const CFullHalfCore& builtIn)
{
    static const std::array<char16_t, FullAsciiCount> s_Forms = [&builtIn] {
        std::array<char16_t, FullAsciiCount> forms{};
        HalfWidthFormsOfFullAscii(builtIn, forms.data());
        return forms;
    }();
    return s_Forms;
}

/// Full-width and other wide forms folded to their half-width forms (one unit may become
/// two: a voiced katakana becomes its letter and the mark), as AppendWidthConverted folds
/// them; under the built-in table with the forms built once, under a core's own table with
/// its forms built for the call.
void FoldWidth(const CFuzzyCore& core, std::u16string& out, const char16_t* first, const char16_t* last)
{
    out.clear();
    const CFullHalfCore& table = *core.FullHalf();
    std::array<char16_t, FullAsciiCount> own;
    const char16_t* forms = nullptr;
    if (core.m_pFullHalf) {
        HalfWidthFormsOfFullAscii(table, own.data());
        forms = own.data();
    } else {
        forms = BuiltInHalfForms(table).data();
    }
    // Pieces the conversion's 32-bit lengths hold, never parting a letter from the sound mark
    // after it.
    constexpr size_t Piece = size_t(1) << 30;
    std::u16string_view text(first, size_t(last - first));
    while (!text.empty()) {
        size_t n = std::min(text.size(), Piece);
        if (n < text.size() && n > 1 && (text[n] == 0xFF9E || text[n] == 0xFF9F))
            --n;
        const size_t at = out.size();
        bool changed = false;
        out.resize(at + 2 * n);
        const int64_t written = ConvertHalfWidthWithForms(table, forms, out.data() + at, text.data(), int32_t(n), changed);
        out.resize(at + size_t(written));
        text.remove_prefix(n);
    }
}

bool ItemsEnabled(const CFuzzyCore& core)
{
    for (const CStrCharRange& item : core.m_CCArray)
        if (item.m_bEnabled)
            return true;
    return false;
}

/// The first enabled item that matches at p, with the end of its match.
const CStrCharRange* MatchRangeItems(const CFuzzyCore& core, const char16_t* p, const char16_t* last,
                                     const char16_t** end)
{
    for (const CStrCharRange& item : core.m_CCArray) {
        if (!item.m_bEnabled)
            continue;
        if (const char16_t* e = item.Match(p, last)) {
            *end = e;
            return &item;
        }
    }
    return nullptr;
}

/// Units of text this thread's treatment has read (a test reads it to see a walk over many
/// matches of a line treats the line about once).
thread_local int64_t t_nUnitsTreated = 0;

/// Treated length of [first, last) counted by the item walk alone.
int64_t ItemWalkLength(const CFuzzyCore& core, const char16_t* first, const char16_t* last, int64_t stopAt,
                       const char16_t** stoppedAt)
{
    int64_t count = 0;
    const char16_t* p = first;
    while (p < last && count < stopAt) {
        const char16_t* e = nullptr;
        if (IsCrLf(*p)) {
            ++count;
            ++p;
        } else if (const CStrCharRange* item = MatchRangeItems(core, p, last, &e)) {
            count += int64_t(item->m_sTreatAs.size());
            p = e;
        } else if (IsHigh(*p) && p + 1 < last && IsLow(p[1])) {
            count += 2;
            p += 2;
        } else {
            ++count;
            ++p;
        }
    }
    t_nUnitsTreated += p - first;
    if (stoppedAt)
        *stoppedAt = p;
    return count;
}

}  // namespace

const char16_t* CStrCharRange::Match(const char16_t* first, const char16_t* last) const
{
    if (first >= last)
        return nullptr;
    if (!m_bCharRange) {
        // An empty literal never matches, so the walk always makes progress.
        if (m_sFind.empty() || size_t(last - first) < m_sFind.size())
            return nullptr;
        return std::equal(m_sFind.begin(), m_sFind.end(), first) ? first + m_sFind.size() : nullptr;
    }
    uint32_t cp = *first;
    const char16_t* next = first + 1;
    if (IsHigh(*first)) {
        if (first + 1 < last && IsLow(first[1])) {
            cp = 0x10000 + ((uint32_t(first[0]) - 0xD800) << 10) + (uint32_t(first[1]) - 0xDC00);
            next = first + 2;
        } else {
            cp = 0;  // a lone high surrogate
        }
    }
    if (m_nMin != -1 && (cp < uint32_t(m_nMin) || cp > uint32_t(m_nMax)))
        return nullptr;
    if (m_bGCExist) {
        const int cat = cp < 0x10000 ? CachedGeneralCategory(char16_t(cp)) : g_lpGetGeneralCategory(cp);
        if (cat >= 0 && cat < GeneralCategoryCount && !m_abGC[cat])
            return nullptr;
    }
    if (m_bScriptExist) {
        const int script = GetScriptIdScalar(cp);
        if (script >= 0 && script < ScriptCount && !m_abScript[script])
            return nullptr;
    }
    return next;
}

bool CFuzzyCore::NeedTreat() const
{
    return (m_nFlags & TreatFlags) != 0 || ItemsEnabled(*this);
}

const CFullHalfCore* CFuzzyCore::FullHalf() const
{
    static const CFullHalfCore s_Default = MakeDefaultFullHalf();
    return m_pFullHalf ? m_pFullHalf : &s_Default;
}

bool CFuzzyCore::TreatStr(std::u16string& out, const char16_t* first, const char16_t* last) const
{
    out.clear();
    if (first >= last)
        return false;
    t_nUnitsTreated += last - first;
    std::u16string work;
    const char16_t* src = first;
    const char16_t* srcEnd = last;
    bool treated = false;
    if (!m_CCArray.empty()) {
        const char16_t* copied = first;
        const char16_t* p = first;
        while (p < last) {
            const char16_t* e = nullptr;
            if (IsCrLf(*p)) {
                ++p;
            } else if (const CStrCharRange* item = MatchRangeItems(*this, p, last, &e)) {
                work.append(copied, p);
                work.append(item->m_sTreatAs);
                copied = p = e;
                treated = true;
            } else {
                p += IsHigh(*p) && p + 1 < last && IsLow(p[1]) ? 2 : 1;
            }
        }
        if (treated) {
            work.append(copied, last);
            src = work.data();
            srcEnd = src + work.size();
        }
    }
    if ((m_nFlags & TreatFlags) && NextOutsideRange(src, srcEnd, 0, 0x80)) {
        std::u16string next;
        if (m_nFlags & 0x31) {
            if (StripMarks(m_nFlags & 0x31, next, src, srcEnd)) {
                work = std::move(next);
                src = work.data();
                srcEnd = src + work.size();
                treated = true;
            }
        }
        if (m_nFlags & 0xc) {
            bool copied = false;
            for (const char16_t* p = src; p < srcEnd; ++p) {
                const char16_t folded = FoldKana(*p, m_nFlags);
                if (folded == *p)
                    continue;
                if (!copied) {
                    const size_t at = size_t(p - src);
                    next.assign(src, srcEnd);
                    work = std::move(next);
                    src = work.data();
                    srcEnd = src + work.size();
                    p = src + at;
                    copied = true;
                }
                work[size_t(p - src)] = folded;
            }
            treated |= copied;
        }
        if (m_nFlags & 0x2) {
            FoldWidth(*this, next, src, srcEnd);
            work = std::move(next);
            treated = true;
        }
    }
    if (treated)
        out = std::move(work);
    return treated;
}

int64_t CFuzzyCore::GetTreatedLen(const char16_t* first, const char16_t* last) const
{
    if (first >= last)
        return 0;
    if (m_nFlags & TreatFlags) {
        std::u16string out;
        return TreatStr(out, first, last) ? int64_t(out.size()) : int64_t(last - first);
    }
    if (!ItemsEnabled(*this))
        return last - first;
    return ItemWalkLength(*this, first, last, INT64_MAX, nullptr);
}

int64_t CFuzzyCore::GetUntreatedLen(const char16_t* first, const char16_t* last, int64_t n) const
{
    if (n <= 0)
        return 0;
    if (!NeedTreat())
        return n;
    const int64_t size = last - first;
    if (!(m_nFlags & TreatFlags)) {
        const char16_t* stopped = first;
        ItemWalkLength(*this, first, last, n, &stopped);
        return stopped - first;
    }
    if (size <= 0)
        return 0;
    const char16_t* s = first;
    const size_t total = size_t(size);
    auto treatedLen = [&](size_t q) { return GetTreatedLen(first, first + q); };
    size_t q = size_t(std::min<int64_t>(n, size));
    if (q < total) {
        if (IsLow(s[q]) && q > 0 && IsHigh(s[q - 1]))
            ++q;
        if (q < total)
            q = PrevTreatCluster(s, ClusterEnd(s, q, total));
    }
    int64_t e = treatedLen(q);
    if (e == n)
        return int64_t(q);
    if (e > n) {
        for (;;) {
            q = PrevTreatCluster(s, q);
            if (q == 0)
                return int64_t(ClusterEnd(s, 0, total));
            e = treatedLen(q);
            if (e == n)
                return int64_t(q);
            if (e < n)
                return int64_t(ClusterEnd(s, q, total));
        }
    }
    for (;;) {
        if (q >= total)
            return size;
        q = ClusterEnd(s, q, total);
        e = treatedLen(q);
        if (e >= n)
            return int64_t(q);
    }
}

int64_t CFuzzyCore::GetOrgLen(const char16_t* treatedFirst, const char16_t* treatedLast, const char16_t* from,
                              const char16_t* to) const
{
    const int64_t n = treatedLast - treatedFirst;
    if (!NeedTreat())
        return n;
    if (n <= 0)
        return 0;
    const char16_t* stopped = from;
    ItemWalkLength(*this, from, to, n, &stopped);
    return stopped - from;
}

namespace {

/// One character of the text at q: its end and the length of its treated form. With a
/// treatment flag a character is a cluster as the treatment walks it (a base with its marks
/// or its emoji sequence), else one item's match, a surrogate pair or one unit.
struct CCharacterStep {
    size_t end;
    int64_t treated;
};

/// Whether the code point cp continues the character before it: a combining or enclosing
/// mark, a variation selector, a skin tone, a tag, or a joiner.
bool ContinuesCharacter(uint32_t cp)
{
    if (cp < 0x300)
        return false;
    if ((cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x180B && cp <= 0x180D) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
        (cp >= 0xE0020 && cp <= 0xE007F) || IsSkinTone(cp) || cp == 0x200D)
        return true;
    if (cp >= 0x10000 || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    const int cat = CachedGeneralCategory(char16_t(cp));
    return cat == CategoryMn || cat == CategoryMc || cat == CategoryMe;
}

/// End of the character at s[q] as a match sees it: the code point (a pair of regional
/// indicators as one), every mark, selector, tone and tag after it, and after a joiner the
/// emoji it joins with its own. Every unit below U+0300 begins a character.
size_t CharacterEnd(const char16_t* s, size_t q, size_t total)
{
    size_t units;
    const uint32_t first = CodePointAt(s, q, total, &units);
    size_t e = q + units;
    if (IsRegionalIndicator(first) && e < total && IsRegionalIndicator(CodePointAt(s, e, total, &units)))
        return e + units;
    while (e < total) {
        const uint32_t cp = CodePointAt(s, e, total, &units);
        if (!ContinuesCharacter(cp))
            break;
        e += units;
        if (cp == 0x200D && e < total && s[e] >= 0x300) {
            const uint32_t joined = CodePointAt(s, e, total, &units);
            if (IsEmojiBase(joined))
                e += units;
        }
    }
    return e;
}

/// Characters walked by the mapping of matches on this thread (a test reads it to see the
/// mapping stays linear in the line).
thread_local int64_t t_nCharactersWalked = 0;

/// Whether an enabled "treat as" item is a literal of more than one code point ("(c)" as
/// "\u00A9"): its match may then take several characters, which become one, and the item
/// walk of the treatment is only known walking from a start.
bool ItemsSpanCharacters(const CFuzzyCore& core)
{
    for (const CStrCharRange& item : core.m_CCArray) {
        if (!item.m_bEnabled || item.m_bCharRange)
            continue;
        const size_t n = item.m_sFind.size();
        if (n > 2 || (n == 2 && !(IsHigh(item.m_sFind[0]) && IsLow(item.m_sFind[1]))))
            return true;
    }
    return false;
}

/// One step of the treatment's item walk from p (a place the walk reaches): a line break,
/// the match of the first enabled item there, or a code point.
size_t ItemStepEnd(const CFuzzyCore& core, const char16_t* s, size_t p, size_t total)
{
    if (IsCrLf(s[p]))
        return p + 1;
    const char16_t* e = nullptr;
    if (MatchRangeItems(core, s + p, s + total, &e))
        return size_t(e - s);
    return p + (IsHigh(s[p]) && p + 1 < total && IsLow(s[p + 1]) ? 2 : 1);
}

/// The end of the character at q whose cluster ends at e, with every item match that begins
/// inside it taken whole, and the cluster such a match ends inside: the smallest run of whole
/// clusters from q that no item match crosses.
size_t ItemCharacterEnd(const CFuzzyCore& core, const char16_t* s, size_t q, size_t e, size_t total)
{
    size_t p = q;
    for (;;) {
        while (p < e)
            p = ItemStepEnd(core, s, p, total);
        if (p == e)
            return e;
        while (e < p)
            e = CharacterEnd(s, e, total);
    }
}

/// The end of the character at q as a match sees it (spanning: ItemsSpanCharacters).
size_t CharacterEndAt(const CFuzzyCore& core, const char16_t* s, size_t q, size_t total, bool spanning)
{
    if (!(core.m_nFlags & TreatFlags))
        return spanning ? ItemStepEnd(core, s, q, total)
                        : q + (IsHigh(s[q]) && q + 1 < total && IsLow(s[q + 1]) ? 2 : 1);
    const size_t e = CharacterEnd(s, q, total);
    return spanning ? ItemCharacterEnd(core, s, q, e, total) : e;
}

CCharacterStep CharacterAt(const CFuzzyCore& core, const char16_t* s, size_t q, size_t total, bool treated,
                           bool items, bool spanning)
{
    ++t_nCharactersWalked;
    if (!(core.m_nFlags & TreatFlags)) {
        const char16_t* e = nullptr;
        if (IsCrLf(s[q]))
            return {q + 1, 1};
        if (items && treated)
            if (const CStrCharRange* item = MatchRangeItems(core, s + q, s + total, &e))
                return {size_t(e - s), int64_t(item->m_sTreatAs.size())};
        const size_t n = IsHigh(s[q]) && q + 1 < total && IsLow(s[q + 1]) ? 2 : 1;
        return {q + n, int64_t(n)};
    }
    size_t e = CharacterEnd(s, q, total);
    if (!treated)
        return {e, int64_t(e - q)};
    if (spanning)
        e = ItemCharacterEnd(core, s, q, e, total);
    // A lone unit below U+0080 that no item changes is its own treated form.
    if (e == q + 1 && s[q] < 0x80 && !items)
        return {e, 1};
    return {e, core.GetTreatedLen(s + q, s + e)};
}

/// Whether the character at s[q] begins with a "treat as" item whose form is empty or
/// begins at or above U+0300 while marks are removed: what follows it then joins whatever
/// comes before it in the treated text (a mark after something is dropped, one at the very
/// start is kept), so its treated form alone is not its part of the whole.
/// Whether marks are removed and an enabled item gives nothing or begins at or above U+0300
/// (only then may a character begin dependently).
bool DependentItems(const CFuzzyCore& core)
{
    if (!(core.m_nFlags & 0x31))
        return false;
    for (const CStrCharRange& item : core.m_CCArray)
        if (item.m_bEnabled && (item.m_sTreatAs.empty() || item.m_sTreatAs[0] >= 0x300))
            return true;
    return false;
}

bool BeginsDependently(const CFuzzyCore& core, const char16_t* s, size_t q, size_t total)
{
    if (q >= total || !DependentItems(core))
        return false;
    const char16_t* e = nullptr;
    const CStrCharRange* item = MatchRangeItems(core, s + q, s + total, &e);
    return item && (item->m_sTreatAs.empty() || item->m_sTreatAs[0] >= 0x300);
}

/// A character boundary at or before q whose treated offset is known: the start, or with a
/// treatment flag a unit below U+0300 (which never continues a cluster) after the first.
size_t BoundaryAtOrBefore(const CFuzzyCore& core, const char16_t* s, size_t q)
{
    if (!(core.m_nFlags & TreatFlags))
        return 0;  // items and pairs are found walking from the start
    while (q > 0 && s[q] >= 0x300) {
        --q;
        ++t_nCharactersWalked;
    }
    return q;
}

/// Whether a character plainly begins at s[q] of [s, s + total) (or q is the end): the
/// unit is no low half, the code point there continues no character, is no regional
/// indicator (the second of a flag) and follows no joiner.
bool BeginsCharacterPlainly(const char16_t* s, size_t q, size_t total)
{
    if (q >= total || s[q] < 0x300)
        return true;
    if (IsLow(s[q]) || (q > 0 && s[q - 1] == 0x200D))
        return false;
    size_t units;
    const uint32_t cp = CodePointAt(s, q, total, &units);
    return !IsRegionalIndicator(cp) && !ContinuesCharacter(cp);
}

}  // namespace

void FuzzyTextSpan(const CFuzzyCore& core, const char16_t* first, const char16_t* last, bool treated,
                   int64_t treatedStart, int64_t treatedLength, int64_t* start, int64_t* length)
{
    const int64_t s = std::max<int64_t>(treatedStart, 0);
    const int64_t n = std::max<int64_t>(treatedLength, 0);
    const size_t total = size_t(std::max<ptrdiff_t>(last - first, 0));
    // Without a treatment flag the searched units are the text's own units unless items
    // changed it: a match then never falls inside a pair, as every walk steps over pairs.
    if (!core.NeedTreat() || (!treated && !(core.m_nFlags & TreatFlags))) {
        *start = s;
        *length = n;
        return;
    }
    // The text itself searched: a match that begins where a character plainly begins and
    // ends before one (or at the end) is whole already.
    if (!treated && s + n <= int64_t(total) && BeginsCharacterPlainly(first, size_t(s), total) &&
        BeginsCharacterPlainly(first, size_t(s + n), total)) {
        *start = s;
        *length = n;
        return;
    }
    const bool items = ItemsEnabled(core);
    // An item match over several characters is known only walking from the start.
    const bool spanning = treated && items && ItemsSpanCharacters(core);
    // A boundary q at or before the character holding s, with t its offset in the searched form.
    size_t q = 0;
    int64_t t = 0;
    if ((core.m_nFlags & TreatFlags) && !spanning) {
        q = treated ? size_t(std::min<int64_t>(core.GetUntreatedLen(first, last, s), int64_t(total)))
                    : size_t(std::min<int64_t>(s, int64_t(total)));
        for (;;) {
            q = BoundaryAtOrBefore(core, first, std::min(q, total > 0 ? total - 1 : 0));
            t = !treated ? int64_t(q) : q == 0 ? 0 : core.GetTreatedLen(first, first + q);
            if (t <= s || q == 0)
                break;
            --q;
        }
    }
    // A character that begins dependently (BeginsDependently) after treated text counts its
    // part of the whole: the treated length up to its end less that up to its start, from
    // the last character before it whose treated form is not empty (or from first).
    size_t context = 0;
    const bool dependent = treated && DependentItems(core);
    const auto step = [&](size_t at, int64_t before) {
        CCharacterStep c = CharacterAt(core, first, at, total, treated, items, spanning);
        if (dependent && before > 0 && BeginsDependently(core, first, at, total))
            c.treated = core.GetTreatedLen(first + context, first + c.end) -
                        core.GetTreatedLen(first + context, first + at);
        if (c.treated > 0)
            context = at;
        return c;
    };
    // The character that holds s begins the match (one of an empty treated form before it
    // is passed over) ...
    while (q < total) {
        const CCharacterStep c = step(q, t);
        if (t + c.treated > s)
            break;
        q = c.end;
        t += c.treated;
    }
    // ... and the character that holds its last unit ends it.
    size_t e = q;
    for (int64_t te = t; te < s + n && e < total;) {
        const CCharacterStep c = step(e, te);
        e = c.end;
        te += c.treated;
    }
    *start = int64_t(q);
    *length = int64_t(e - q);
}

int64_t CFuzzySpanWalk::Map(int64_t at, int64_t units, int64_t* start, int64_t* length)
{
    const char16_t* anchor = m_first + m_own;
    int64_t s = 0, n = 0;
    FuzzyTextSpan(m_core, anchor, m_last, m_treated, std::max<int64_t>(at - m_work, 0), units, &s, &n);
    const int64_t own = m_own + s;
    *start = own;
    *length = n;
    const auto work = [&](int64_t to) {
        return m_work + (m_treated ? m_core.GetTreatedLen(anchor, m_first + to) : to - m_own);
    };
    const int64_t end = work(own + n);
    // The next match is mapped from this one's start only where a walk may begin.
    if (FuzzyAnchorsAt(m_core, m_first, m_last, m_first + own)) {
        m_work = work(own);
        m_own = own;
    }
    return end;
}

bool FuzzyAnchorsAt(const CFuzzyCore& core, const char16_t* first, const char16_t* last, const char16_t* at)
{
    return at <= first || at >= last || !BeginsDependently(core, first, size_t(at - first), size_t(last - first));
}

const char16_t* FuzzyCharacterStart(const CFuzzyCore& core, const char16_t* first, const char16_t* last,
                                    const char16_t* at)
{
    if (at <= first || at >= last)
        return at;
    const bool spanning = ItemsSpanCharacters(core);
    if (!core.NeedTreat() || (!(core.m_nFlags & TreatFlags) && !spanning))
        return IsLow(*at) && IsHigh(at[-1]) ? at + 1 : at;
    if (*at < 0x300 && !spanning)
        return at;  // such a unit always begins a character
    const size_t total = size_t(last - first);
    const size_t target = size_t(at - first);
    size_t q = spanning ? 0 : BoundaryAtOrBefore(core, first, target);
    while (q < target)
        q = CharacterEndAt(core, first, q, total, spanning);
    return first + q;
}

const char16_t* FuzzyCharacterHolding(const CFuzzyCore& core, const char16_t* first, const char16_t* last,
                                      const char16_t* at)
{
    if (at <= first || at >= last)
        return at;
    const bool spanning = ItemsSpanCharacters(core);
    if (!core.NeedTreat() || (!(core.m_nFlags & TreatFlags) && !spanning))
        return IsLow(*at) && IsHigh(at[-1]) ? at - 1 : at;
    if (*at < 0x300 && !spanning)
        return at;  // such a unit always begins a character
    const size_t total = size_t(last - first);
    const size_t target = size_t(at - first);
    size_t q = spanning ? 0 : BoundaryAtOrBefore(core, first, target);
    for (size_t e = q; e <= target; e = CharacterEndAt(core, first, q, total, spanning)) {
        if (e == target)
            return at;
        q = e;
        if (e == total)
            break;
    }
    return first + q;
}

int64_t& FuzzyCharactersWalked()
{
    return t_nCharactersWalked;
}

bool FuzzyTreatMayLengthen(const CFuzzyCore& core)
{
    // Marks ignored decomposes first; the width fold may split one unit in two.
    if (core.m_nFlags & 0x3)
        return true;
    for (const CStrCharRange& item : core.m_CCArray) {
        if (!item.m_bEnabled)
            continue;
        // A range item takes one code point, one unit at the least.
        const size_t takes = item.m_bCharRange ? 1 : item.m_sFind.size();
        if (item.m_sTreatAs.size() > takes)
            return true;
    }
    return false;
}

int64_t& FuzzyUnitsTreated()
{
    return t_nUnitsTreated;
}

void FuzzyUntreatedSpan(const CFuzzyCore& core, const char16_t* first, const char16_t* last, int64_t treatedStart,
                        int64_t treatedLength, int64_t* start, int64_t* length)
{
    FuzzyTextSpan(core, first, last, true, treatedStart, treatedLength, start, length);
}

namespace {

/// How far apart, in units of the text, the character starts a backward walk maps from lie.
constexpr int64_t BackMapSpacing = 48;

}  // namespace

CFuzzyBackMap::CFuzzyBackMap(const CFuzzyCore& core, const char16_t* first, const char16_t* last, bool treated,
                             int64_t total)
    : m_core(core), m_first(first), m_last(last), m_treated(treated), m_local(!core.NeedTreat()), m_total(total)
{
}

bool CFuzzyBackMap::Step()
{
    const int64_t size = m_last - m_first;
    if (m_own >= size)
        return false;
    if (m_points.empty())
        m_points.push_back({0, 0});
    const int64_t target = m_own + BackMapSpacing;
    const int64_t next = target >= size ? size
                                        : FuzzyCharacterStart(m_core, m_first + m_own, m_last, m_first + target) -
                                              m_first;
    m_own = next;
    if (next < size && FuzzyAnchorsAt(m_core, m_first, m_last, m_first + next)) {
        const CPoint& p = m_points.back();
        m_points.push_back(
            {next, p.work + (m_treated ? m_core.GetTreatedLen(m_first + p.own, m_first + next) : next - p.own)});
    }
    return true;
}

void CFuzzyBackMap::ReachOwn(int64_t x)
{
    if (m_points.empty())
        m_points.push_back({0, 0});
    while (m_own <= x && Step()) {
    }
}

void CFuzzyBackMap::ReachWork(int64_t at)
{
    if (m_points.empty())
        m_points.push_back({0, 0});
    while (m_points.back().work <= at && Step()) {
    }
}

const CFuzzyBackMap::CPoint& CFuzzyBackMap::Before(bool byOwn, int64_t value) const
{
    const auto it = std::upper_bound(m_points.begin(), m_points.end(), value, [byOwn](int64_t v, const CPoint& p) {
        return v < (byOwn ? p.own : p.work);
    });
    return it == m_points.begin() ? m_points.front() : *(it - 1);
}

void CFuzzyBackMap::Map(int64_t at, int64_t units, int64_t* start, int64_t* length)
{
    if (m_local) {
        FuzzyTextSpan(m_core, m_first, m_last, m_treated, at, units, start, length);
        return;
    }
    ReachWork(at);
    const CPoint& p = Before(false, at);
    CFuzzySpanWalk walk(m_core, m_first, m_last, m_treated, p.own, p.work);
    walk.Map(at, units, start, length);
}

int64_t CFuzzyBackMap::Holding(int64_t x, int64_t* work)
{
    const int64_t size = m_last - m_first;
    if (m_local) {
        const int64_t h = FuzzyCharacterHolding(m_core, m_first, m_last, m_first + x) - m_first;
        *work = std::min(h, m_total);
        return h;
    }
    ReachOwn(x);
    const CPoint& p = Before(true, std::min(x, size));
    const int64_t h = x <= p.own ? x : FuzzyCharacterHolding(m_core, m_first + p.own, m_last, m_first + x) - m_first;
    *work = std::min(m_total, p.work + (m_treated ? m_core.GetTreatedLen(m_first + p.own, m_first + h) : h - p.own));
    return h;
}

int64_t CFuzzyBackMap::Start(int64_t x, int64_t* work, int64_t* anchor, int64_t* anchorWork)
{
    const int64_t size = m_last - m_first;
    if (m_local) {
        const int64_t at = x > 0 ? FuzzyCharacterStart(m_core, m_first, m_last, m_first + x) - m_first : x;
        *work = *anchorWork = std::min(at, m_total);
        *anchor = at;
        return at;
    }
    ReachOwn(x);
    // The walk begins at the last place told (Near) when it lies between the map's place
    // before x and x: a walk of many searches from later and later places then walks each
    // unit about once, not up to the map's spacing a search.
    const CPoint& mapped = Before(true, std::min(x, size));
    const CPoint& p = m_near.own > mapped.own && m_near.own <= x ? m_near : mapped;
    const int64_t at = x <= p.own ? x : FuzzyCharacterStart(m_core, m_first + p.own, m_last, m_first + x) - m_first;
    *work = std::min(m_total, p.work + (m_treated ? m_core.GetTreatedLen(m_first + p.own, m_first + at) : at - p.own));
    *anchor = p.own;
    *anchorWork = p.work;
    return at;
}

void CFuzzyBackMap::Near(int64_t own, int64_t work)
{
    m_near = {own, work};
}

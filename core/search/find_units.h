#pragma once
// The one rule by which every road of a plain find compares a find text with the text
// (Find Next and Previous, pages of matches, count, select all, bookmark all, the found
// marks, extract, replace all, the highlight, find in files): a match never begins or ends
// between the two halves of a surrogate pair of the text, and ignoring case a unit of the
// text matches the unit of the find text's lower-case form or of its capital partner at the
// same index, the partners being the one-to-one case pairs of the core's case tables with a
// surrogate pair mapped as one character (so a small Deseret letter meets its capital; the
// final sigma, dotless i, dotted capital I, sharp s and ligatures meet only themselves).

#include <cstdint>
#include <string>

namespace ov {

inline bool IsHighHalf(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowHalf(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// Whether offset p of a text of len units lies between the two halves of a surrogate pair.
inline bool BetweenPairHalves(const char16_t* text, int64_t len, int64_t p)
{
    return p > 0 && p < len && IsHighHalf(text[p - 1]) && IsLowHalf(text[p]);
}

/// Whether the match [p, p + n) of a text of len units begins or ends between the two
/// halves of a surrogate pair: no road takes such a match (a lone half of a find text
/// matches only a lone half of the text).
inline bool SplitsPair(const char16_t* text, int64_t len, int64_t p, int64_t n)
{
    return BetweenPairHalves(text, len, p) || BetweenPairHalves(text, len, p + n);
}

/// Whether a text of n units holds a surrogate half that is not part of a pair: such a find
/// text has no UTF-8 form (its bytes would be those of U+FFFD), so it is never searched as
/// UTF-8 bytes.
inline bool HoldsLoneHalf(const char16_t* text, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        if (IsHighHalf(text[i]) && i + 1 < n && IsLowHalf(text[i + 1]))
            ++i;
        else if (IsHighHalf(text[i]) || IsLowHalf(text[i]))
            return true;
    }
    return false;
}

/// The first start at or after from that the finder reports, passing over starts whose
/// match of n units would split a pair of the text [text, text + len); find(from) returns
/// the first candidate at or after from, or null.
template <class TFind>
const char16_t* FirstWholeMatch(const char16_t* text, int64_t len, const char16_t* from, int64_t n, TFind&& find)
{
    for (const char16_t* p = find(from); p; p = find(p + 1))
        if (!SplitsPair(text, len, p - text, n))
            return p;
    return nullptr;
}

/// The two forms an ignore-case find compares each unit of the text with: lower, the find
/// text's lower-case form, and upper, the capital partner of every character of lower (a
/// surrogate pair as one character); n units each (in place when lower is find).
void MakeFindCaseForms(const char16_t* find, int64_t n, char16_t* lower, char16_t* upper);

/// The same forms as strings.
void MakeFindCaseForms(const std::u16string& find, std::u16string& lower, std::u16string& upper);

/// Whether the n units at text meet the forms unit for unit.
inline bool EqualToCaseForms(const char16_t* text, const char16_t* lower, const char16_t* upper, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (text[i] != lower[i] && text[i] != upper[i])
            return false;
    return true;
}

/// Whether two texts of n units each are equal under the find's ignore-case rule (the
/// second taken as the find text).
bool EqualFindIgnoringCase(const char16_t* text, const char16_t* find, int64_t n);

}  // namespace ov

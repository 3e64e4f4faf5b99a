#pragma once
// Character clusters (what a reader sees as one character), character types, word ranges
// and word moves over UTF-16 text, and the decoding of one HTML character reference.

#include "core/runtime/host/text_escapes.h"  // DecodeHtmlEntity, the decoder of a reference body

#include <cstdint>

/// Half-open ranges [start, end) of BMP emoji code points (U+203C to U+3299), sorted.
extern const uint16_t anEmojiBorders1[170];
/// Half-open ranges of supplementary emoji code points (U+1F004 to U+1FAF8), sorted.
extern const uint32_t anEmojiBorders2[122];

constexpr int CategoryMc = 9;
constexpr int CategoryMn = 11;

inline bool IsHighSurrogateUnit(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogateUnit(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool IsSurrogateUnit(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
/// U+FE00 to U+FE0F and the Mongolian free variation selectors U+180B to U+180D.
inline bool IsVariationSelectorUnit(char16_t c) { return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D); }
/// U+DB40 followed by U+DD00 to U+DDEF (U+E0100 to U+E01EF).
inline bool IsSupplementaryVariationSelector(char16_t high, char16_t low) { return high == 0xDB40 && low >= 0xDD00 && low <= 0xDDEF; }

/// True for a unit of category Mn or Mc that is no surrogate and no variation selector.
bool IsCombiningMark(char16_t c);

/// End of the emoji sequence at p, or null. Units at or beyond end are never read; with a
/// null end the text's NUL bounds it and tag characters never join the sequence.
const char16_t* EmojiSequenceEnd(const char16_t* p, const char16_t* end);
/// End of the emoji cluster at p (a flag, or sequences joined by U+200D), or null.
const char16_t* NextEmojiCluster(const char16_t* p, const char16_t* end);
/// Moves p from the last unit of an emoji sequence to its first unit; false (p unchanged)
/// when no emoji sequence ends there.
bool PrevEmojiStart(const char16_t* text, const char16_t*& p);
/// The same for a whole emoji cluster.
bool PrevEmojiCluster(const char16_t* text, const char16_t*& p);

/// The one cluster step: end of the cluster that starts at p. One unit or a surrogate
/// pair; when the unit reached is U+0300 or above, emoji clusters whole (when `emoji`),
/// else one variation selector, a conjoining jamo sequence (with g_bHangulJamo) and any
/// combining marks. Reads no unit at or beyond end; a null end relies on the text's NUL.
const char16_t* ClusterEnd(const char16_t* p, const char16_t* end, bool emoji);
/// Start of the next cluster of NUL-terminated text, emoji sequences taken whole.
inline const char16_t* NextClusterPos(const char16_t* p)
{
    return ClusterEnd(p, nullptr, true);
}
/// The cluster step of the layout: emoji sequences whole, bounded by end.
inline const char16_t* NextCharCluster(const char16_t* p, const char16_t* end)
{
    return ClusterEnd(p, end, true);
}
/// Moves p forward over units that continue the cluster before it (a low surrogate, then
/// variation selectors and combining marks); a high surrogate as the last unit goes to E.
inline const char16_t* SkipClusterTail(const char16_t* p, const char16_t* E)
{
    if (p < E && IsLowSurrogateUnit(*p))
        ++p;
    while (p < E && *p >= 0x0300) {
        if (IsHighSurrogateUnit(*p) && p + 1 == E)
            return E;
        if (IsVariationSelectorUnit(*p) || IsCombiningMark(*p))
            ++p;
        else if (p + 1 < E && IsSupplementaryVariationSelector(p[0], p[1]))
            p += 2;
        else
            break;
    }
    return p;
}

/// Start of the cluster that ends at p (p > text): the start of the last cluster the
/// forward step makes of the text before p. Its work is bounded by that cluster (a run of
/// regional indicators is counted back to its start to pair the flags as the forward step
/// does).
const char16_t* PrevCharCluster(const char16_t* text, const char16_t* p);
/// Steps the backward cluster walk took on this thread (a work count tests read). A
/// function, not the thread-local counter itself: g++ 12 tests the address of a
/// thread-local variable of another unit for null on the flags of an add that the linker
/// then turns into a lea, so UBSan builds stopped at every read of it from a test.
uint64_t PrevClusterSteps();

/// Character type of the character at p (0 end of text ... 15 Hangul); extra lists the
/// characters that count as word characters (NUL-terminated, may be null).
int GetCharType(const char16_t* p, const char16_t* extra);
/// Letters and digits by the C library's wide classes under the UTF-8 locale.
bool IsAlphanumericChar(uint32_t cp);
/// Word group of a character type: 1 to 4, or 5 for no word.
int WordGroupOf(int type);
/// The word around index of text[0, length): its start and end, by mode (1 takes trailing
/// spaces, 3 looks back when the index is not on a word) and filter (0 any type, 1 word
/// types, 2 only narrow word characters). Returns the word's type.
int GetWordRange(const char16_t* text, int32_t length, int32_t index, int32_t* start, int32_t* end, int mode,
                 int filter, const char16_t* extra);
/// Where a word move to the left from p lands (g_bWordLeftType picks the rule); null at a
/// NUL type.
const char16_t* WordLeftPos(const char16_t* text, const char16_t* p, const char16_t* extra);
/// Where a word move to the right from p lands (g_bWordRightType picks the rule); null at
/// the end of the text.
const char16_t* WordRightPos(const char16_t* p, const char16_t* extra);


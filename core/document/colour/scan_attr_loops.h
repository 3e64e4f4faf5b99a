#pragma once
// The loop families of the colouring tokenizer, one template per family with its options as
// template arguments, so that each instance tests only the delimiters its configuration has.
// The mode files build their instance tables and selection steps from these templates.
//
// Options: Q the quote set (bit 0 single, bit 1 double), Lc line comments, Sb the script
// strings (begin in kind 0, end in kind 6 of mode 2), V the variant (Folded: capitals of the
// line are compared as small letters; AtTag: the block-comment begin, which starts with the
// tag-begin character, is tried only at that character; Exact), Esc the escape test, TagOpen
// the tag-open test of the plain loop of the Markdown and default families.

#include "core/document/colour/scan_attr.h"
#include "core/runtime/config/config_core.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::scan {

using Fn = PFN_SCAN_ATTR;

enum Variant : int { Folded = 0, AtTag = 1, Exact = 2 };

template <bool TFold>
inline char16_t Unit(char16_t c)
{
    if constexpr (TFold)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    else
        return c;
}

/// The length of s when it matches the line at p, else 0 (an empty s never matches). The
/// comparison stops at the first differing unit, so the line's NUL ends it.
template <bool TFold>
inline int MatchAt(const char16_t* p, const char16_t* s)
{
    int i = 0;
    for (; s[i]; ++i) {
        if (Unit<TFold>(p[i]) != s[i])
            return 0;
    }
    return i;
}

/// A tag or attribute word (lower-case ASCII) at p, compared folded.
inline bool WordAt(const char16_t* p, const char16_t* word)
{
    return MatchAt<true>(p, word) != 0;
}

/// The first position in [from, limit) where word begins, or null.
inline const char16_t* FindWord(const char16_t* from, const char16_t* limit, const char16_t* word)
{
    for (const char16_t* q = from; q < limit; ++q) {
        if (Unit<true>(*q) == word[0] && WordAt(q, word))
            return q;
    }
    return nullptr;
}

/// The units a loop stops at: the first units of the delimiters it tests (both cases of a
/// letter in the folded instances), at most 16; the NUL always stops.
struct CStops {
    char16_t m_ach[16] = {};
    int m_n = 0;
    bool m_bHigh = false;       ///< a stop at or above U+0100
    uint8_t m_abLow[32] = {1};  ///< bit per unit below U+0100; the NUL is set
    __attribute__((always_inline)) void Add(char16_t ch)
    {
        // A loop adds at most 13 units; a unit added twice costs one compare.
        if (!ch || m_n == 16)
            return;
        m_ach[m_n++] = ch;
        if (ch < 0x100)
            m_abLow[ch >> 3] = uint8_t(m_abLow[ch >> 3] | (1u << (ch & 7)));
        else
            m_bHigh = true;
    }
    template <bool TFold>
    __attribute__((always_inline)) void AddFolded(char16_t ch)
    {
        Add(ch);
        if (TFold && ch >= u'a' && ch <= u'z')
            Add(char16_t(ch - 0x20));
    }
    bool Stops(char16_t ch) const
    {
        if (ch < 0x100)
            return (m_abLow[ch >> 3] >> (ch & 7)) & 1;
        if (m_bHigh) {
            for (int i = 0; i < m_n; ++i) {
                if (m_ach[i] == ch)
                    return true;
            }
        }
        return false;
    }
};

/// The first position from p whose unit is a stop or the NUL: the first units one by one
/// (runs are often short), then whole aligned 16-byte blocks, which never cross a page; the
/// units of the last block after the NUL are read but never used (so the sanitizers do not
/// watch this function).
#if defined(__SSE2__)
__attribute__((no_sanitize_address, no_sanitize_thread)) inline const char16_t* SkipToStop(const char16_t* p,
                                                                                          const CStops& stops)
{
    for (int i = 0; i < 16; ++i, ++p) {
        if (stops.Stops(*p))
            return p;
    }
    const uintptr_t address = uintptr_t(p);
    if (address & 1) {
        while (!stops.Stops(*p))
            ++p;
        return p;
    }
    __m128i wanted[16];
    for (int i = 0; i < stops.m_n; ++i)
        wanted[i] = _mm_set1_epi16(short(stops.m_ach[i]));
    const __m128i zero = _mm_setzero_si128();
    const auto* block = reinterpret_cast<const __m128i*>(address & ~uintptr_t(15));
    // No helper or lambda here: they would be watched by the sanitizers.
    unsigned mask = 0xFFFFu << (address & 15);
    for (;; ++block) {
        const __m128i x = _mm_load_si128(block);
        __m128i m = _mm_cmpeq_epi16(x, zero);
        for (int i = 0; i < stops.m_n; ++i)
            m = _mm_or_si128(m, _mm_cmpeq_epi16(x, wanted[i]));
        mask &= unsigned(_mm_movemask_epi8(m));
        if (mask)
            break;
        mask = 0xFFFFu;
    }
    return reinterpret_cast<const char16_t*>(block) + (__builtin_ctz(mask) >> 1);
}
#else
inline const char16_t* SkipToStop(const char16_t* p, const CStops& stops)
{
    while (!stops.Stops(*p))
        ++p;
    return p;
}
#endif

/// The block-comment begin of a kind; empty in a find-in-files results document.
inline const char16_t* CommentBegin(const CDocCore* doc, const CHiliteSlot& slot)
{
    return doc->m_bGrepOutput ? u"" : slot.m_szLowerMultiBegin;
}

inline bool HasLineComments(const CHiliteSlot& slot)
{
    return slot.m_szLowerComment1[0] || slot.m_szLowerComment2[0];
}

/// The variant of a loop for a kind: folded for case class 1, else at-tag when the kind's
/// block-comment begin has two units or more and starts with the tag-begin character (and
/// block comments can open), else exact.
inline int VariantOf(const CDocCore* doc, const CConfigCore& c, unsigned kind)
{
    if (c.m_byteCaseClass == 1)
        return Folded;
    const char16_t* begin = c.m_aSlots[kind].m_szLowerMultiBegin;
    if (!doc->m_bGrepOutput && begin[0] && begin[1] && begin[0] == c.m_chLowerTagLeft)
        return AtTag;
    return Exact;
}

/// A line comment of the kind at p (unit u is *p as compared).
template <bool TFold>
inline bool LineCommentAt(const char16_t* p, char16_t u, const CHiliteSlot& slot)
{
    return (u == slot.m_szLowerComment1[0] && MatchAt<TFold>(p, slot.m_szLowerComment1)) ||
           (u == slot.m_szLowerComment2[0] && MatchAt<TFold>(p, slot.m_szLowerComment2));
}

inline bool IsStyleNameUnit(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.' || u == u'_';
}

/// The closing element of an embedded kind at p (which holds the tag-begin character):
/// "/script" for kinds 1, 2, 3 and 5, "/style" and a unit that cannot continue the name for
/// kind 4; then its tag close, the tag-begin unit itself when both characters are equal,
/// else the first tag-end character from `from` on. The position after the tag close, or null.
inline const char16_t* ClosingElement(const char16_t* p, unsigned kind, char16_t left, char16_t right,
                                      const char16_t* from)
{
    if (kind == 4) {
        if (!WordAt(p + 1, u"/style") || IsStyleNameUnit(p[7]))
            return nullptr;
    } else if (kind == 0 || kind == 6 || !WordAt(p + 1, u"/script")) {
        return nullptr;
    }
    if (right == left)
        return p + 1;
    for (const char16_t* q = from; *q; ++q) {
        if (*q == right)
            return q + 1;
    }
    return nullptr;
}

// ---- Loops of continuing states, shared by every mode ----

/// Inside a block comment: only the kind's block-comment end closes it (and belongs to it).
template <bool TFold>
const char16_t* BlockComment(const CDocCore*, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                             const char16_t**, const CConfigCore* config)
{
    *runEnd = nullptr;
    const char16_t* end = config->m_aSlots[a & 7].m_szLowerMultiEnd;
    const char16_t first = end[0];
    if (!first)
        return nullptr;
    CStops stops;
    stops.AddFolded<TFold>(first);
    for (; (p = SkipToStop(p, stops), *p); ++p) {
        if (Unit<TFold>(*p) == first) {
            if (const int n = MatchAt<TFold>(p, end)) {
                a &= 0x0F;
                *runEnd = p + n;
                return p + n;
            }
        }
    }
    return nullptr;
}

/// Inside a string (TBit 0x20 double, 0x40 single): the escape character skips the unit
/// after it, an escape as the last unit gives none; the closing quote ends the run.
template <uint8_t TBit, bool TEsc>
const char16_t* String(const CDocCore*, const char16_t* p, uint8_t& a, const char16_t** runEnd, const char16_t**,
                       const CConfigCore* config)
{
    *runEnd = nullptr;
    constexpr char16_t quote = TBit == 0x20 ? u'"' : u'\'';
    const char16_t esc = config->m_aSlots[a & 7].m_chLowerEscape;
    CStops stops;
    stops.Add(quote);
    if (TEsc)
        stops.Add(esc);
    for (; (p = SkipToStop(p, stops), *p); ++p) {
        if constexpr (TEsc) {
            if (*p == esc) {
                if (!p[1])
                    return nullptr;
                ++p;
                continue;
            }
        }
        if (*p == quote) {
            a &= uint8_t(~TBit);
            *runEnd = p + 1;
            return p + 1;
        }
    }
    return nullptr;
}

/// Inside a tag, ended by the first tag-end character (quotes and comments are tag text).
template <bool TFold>
const char16_t* TagClose(const CDocCore*, const char16_t* p, uint8_t& a, const char16_t** runEnd, const char16_t**,
                         const CConfigCore* config)
{
    *runEnd = nullptr;
    const char16_t close = config->m_chLowerTagRight;
    if (!close)
        return nullptr;
    for (; *p; ++p) {
        if (Unit<TFold>(*p) == close) {
            a &= 0x0F;
            *runEnd = p + 1;
            return p + 1;
        }
    }
    return nullptr;
}

/// Inside a tag of kind 0 in the HTML modes: the tag end closes it; quoted values open a
/// string inside the tag; the escape character of kind 0 skips a unit.
template <int TQ, bool TEsc, bool TFold>
const char16_t* MarkupTag(const CDocCore*, const char16_t* p, uint8_t& a, const char16_t** runEnd, const char16_t**,
                          const CConfigCore* config)
{
    *runEnd = nullptr;
    const char16_t close = config->m_chLowerTagRight;
    const char16_t esc = config->m_aSlots[0].m_chLowerEscape;
    for (; *p; ++p) {
        if (Unit<TFold>(*p) == close) {
            a &= 0x0F;
            *runEnd = p + 1;
            return p + 1;
        }
        if constexpr (TQ != 0 && TEsc) {
            if (*p == esc) {
                if (!p[1])
                    return nullptr;
                ++p;
                continue;
            }
        }
        if constexpr ((TQ & 2) != 0) {
            if (*p == u'"') {
                a |= 0x20;
                *runEnd = p;
                return p + 1;
            }
        }
        if constexpr ((TQ & 1) != 0) {
            if (*p == u'\'') {
                a |= 0x40;
                *runEnd = p;
                return p + 1;
            }
        }
    }
    return nullptr;
}

// ---- Embedded kinds 1 to 6 of the HTML modes ----

/// The rest of a line comment in an embedded kind: it ends before the end of the region
/// ("%>" for kind 6 of mode 1, the script end for kind 6 of mode 2, the closing element for
/// the others); otherwise it runs to the end of the line.
template <int TMode, bool TSb, bool TFold>
const char16_t* CommentTail(const char16_t* s, unsigned kind, const CConfigCore& c, const char16_t** runEnd,
                            const char16_t** lineEnd)
{
    const char16_t left = c.m_chLowerTagLeft;
    const char16_t right = c.m_chLowerTagRight;
    const char16_t* scriptEnd = c.m_szLowerScriptEnd;
    for (const char16_t* q = s + 1;; ++q) {
        if (!*q) {
            if (lineEnd)
                *lineEnd = TMode == 1 ? q : s;
            return ScanRestIsComment;
        }
        if (kind == 6) {
            if constexpr (TMode == 1) {
                if (q[0] == u'%' && q[1] == u'>') {
                    *runEnd = q;
                    return q;
                }
            } else if constexpr (TSb) {
                if (Unit<TFold>(*q) == scriptEnd[0] && MatchAt<TFold>(q, scriptEnd)) {
                    *runEnd = q;
                    return q;
                }
            }
        } else if (*q == left && ClosingElement(q, kind, left, right, TMode == 1 ? q + 2 : q + 1)) {
            *runEnd = q;
            return q;
        }
    }
}

/// Plain state of kinds 1 to 6 in modes 1 and 2.
template <int TMode, int TQ, bool TLc, bool TSb, int TV>
const char16_t* EmbeddedText(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                             const char16_t** lineEnd, const CConfigCore* config)
{
    constexpr bool fold = TV == Folded;
    *runEnd = nullptr;
    const CConfigCore& c = *config;
    const unsigned kind = a & 7;
    const CHiliteSlot& slot = c.m_aSlots[kind];
    const char16_t* begin = CommentBegin(doc, slot);
    const char16_t esc = slot.m_chLowerEscape;
    const char16_t left = c.m_chLowerTagLeft;
    const char16_t right = c.m_chLowerTagRight;
    const char16_t* scriptEnd = c.m_szLowerScriptEnd;
    CStops stops;
    if (TLc) {
        stops.AddFolded<fold>(slot.m_szLowerComment1[0]);
        stops.AddFolded<fold>(slot.m_szLowerComment2[0]);
    }
    stops.AddFolded<fold>(TV == AtTag ? left : begin[0]);
    if (TQ != 0)
        stops.Add(esc);
    if (TQ & 2)
        stops.Add(u'"');
    if (TQ & 1)
        stops.Add(u'\'');
    if (kind == 6 && TMode == 1)
        stops.Add(u'%');
    else if (kind == 6 && TSb)
        stops.AddFolded<fold>(scriptEnd[0]);
    else if (kind != 6)
        stops.Add(left);
    for (; (p = SkipToStop(p, stops), *p); ++p) {
        const char16_t u = Unit<fold>(*p);
        if constexpr (TLc) {
            if (LineCommentAt<fold>(p, u, slot))
                return CommentTail<TMode, TSb, fold>(p, kind, c, runEnd, lineEnd);
        }
        if (u == begin[0] && (TV != AtTag || *p == left)) {
            if (const int n = MatchAt<fold>(p, begin)) {
                a = uint8_t((a & 0x0F) | 0x10);
                *runEnd = p;
                return p + n;
            }
        }
        if constexpr (TQ != 0) {
            if (*p == esc) {
                if (!p[1])
                    return nullptr;
                ++p;
                continue;
            }
        }
        if constexpr ((TQ & 2) != 0) {
            if (*p == u'"') {
                a |= 0x20;
                *runEnd = p;
                return p + 1;
            }
        }
        if constexpr ((TQ & 1) != 0) {
            if (*p == u'\'') {
                a |= 0x40;
                *runEnd = p;
                return p + 1;
            }
        }
        if (kind == 6) {
            if constexpr (TMode == 1) {
                if (p[0] == u'%' && p[1] == u'>') {
                    a &= 0xF8;
                    *runEnd = p + 2;
                    return p + 2;
                }
            } else if constexpr (TSb) {
                if (u == scriptEnd[0]) {
                    if (const int n = MatchAt<fold>(p, scriptEnd)) {
                        a &= 0xF8;
                        *runEnd = p + n;
                        return p + n;
                    }
                }
            }
        } else if (*p == left) {
            if (const char16_t* e = ClosingElement(p, kind, left, right, p + 1)) {
                a &= 0xF8;
                *runEnd = e;
                return e;
            }
        }
    }
    return nullptr;
}

/// Inside a tag of kinds 1 to 6 in modes 1 and 2. The closing element returns to kind 0:
/// mode 1 keeps the high bits, mode 2 leaves the tag as well.
template <int TMode, int TQ, bool TFold>
const char16_t* EmbeddedTag(const CDocCore*, const char16_t* p, uint8_t& a, const char16_t** runEnd, const char16_t**,
                            const CConfigCore* config)
{
    *runEnd = nullptr;
    const CConfigCore& c = *config;
    const unsigned kind = a & 7;
    const char16_t esc = c.m_aSlots[kind].m_chLowerEscape;
    const char16_t left = c.m_chLowerTagLeft;
    const char16_t right = c.m_chLowerTagRight;
    for (; *p; ++p) {
        if (Unit<TFold>(*p) == right) {
            a &= 0x0F;
            *runEnd = p + 1;
            return p + 1;
        }
        if constexpr (TQ != 0) {
            if (*p == esc) {
                if (!p[1])
                    return nullptr;
                ++p;
                continue;
            }
        }
        if constexpr ((TQ & 2) != 0) {
            if (*p == u'"') {
                a |= 0x20;
                *runEnd = p;
                return p + 1;
            }
        }
        if constexpr ((TQ & 1) != 0) {
            if (*p == u'\'') {
                a |= 0x40;
                *runEnd = p;
                return p + 1;
            }
        }
        if (kind == 6) {
            if constexpr (TMode == 1) {
                if (p[0] == u'%' && p[1] == u'>') {
                    a &= 0xF8;
                    *runEnd = p + 2;
                    return p + 2;
                }
            }
        } else if (*p == left) {
            if (const char16_t* e = ClosingElement(p, kind, left, right, p + 1)) {
                a = TMode == 1 ? uint8_t(a & 0xF8) : uint8_t(a & 0x08);
                *runEnd = e;
                return e;
            }
        }
    }
    return nullptr;
}

// ---- The plain loop of the Markdown and default families ----

template <int TQ, bool TLc, bool TSb, bool TTagOpen, bool TEsc, int TV>
const char16_t* PlainText(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                          const char16_t** lineEnd, const CConfigCore* config)
{
    constexpr bool fold = TV == Folded;
    *runEnd = nullptr;
    const CConfigCore& c = *config;
    const CHiliteSlot& slot = c.m_aSlots[a & 7];
    const char16_t* begin = CommentBegin(doc, slot);
    const char16_t esc = slot.m_chLowerEscape;
    const char16_t left = c.m_chLowerTagLeft;
    const char16_t* scriptBegin = c.m_szLowerScriptBegin;
    CStops stops;
    if (TLc) {
        stops.AddFolded<fold>(slot.m_szLowerComment1[0]);
        stops.AddFolded<fold>(slot.m_szLowerComment2[0]);
    }
    stops.AddFolded<fold>(TV == AtTag ? left : begin[0]);
    if (TSb)
        stops.AddFolded<fold>(scriptBegin[0]);
    if (TTagOpen)
        stops.AddFolded<fold>(left);
    if (TEsc)
        stops.Add(esc);
    if (TQ & 2)
        stops.Add(u'"');
    if (TQ & 1)
        stops.Add(u'\'');
    for (; (p = SkipToStop(p, stops), *p); ++p) {
        const char16_t u = Unit<fold>(*p);
        if constexpr (TLc) {
            if (LineCommentAt<fold>(p, u, slot)) {
                if (lineEnd)
                    *lineEnd = p;
                return ScanRestIsComment;
            }
        }
        if constexpr (TV != AtTag) {
            if (u == begin[0]) {
                if (const int n = MatchAt<fold>(p, begin)) {
                    a = uint8_t((a & 0x0F) | 0x10);
                    *runEnd = p;
                    return p + n;
                }
            }
        }
        if constexpr (TSb) {
            if (u == scriptBegin[0]) {
                if (const int n = MatchAt<fold>(p, scriptBegin)) {
                    a |= 6;
                    *runEnd = p;
                    return p + n;
                }
            }
        }
        if constexpr (TV == AtTag) {
            if (*p == left) {
                if (const int n = MatchAt<false>(p, begin)) {
                    a = uint8_t((a & 0x0F) | 0x10);
                    *runEnd = p;
                    return p + n;
                }
                if constexpr (TTagOpen) {
                    a = uint8_t((a & 0x0F) | 0x80);
                    *runEnd = p;
                    return p + 1;
                }
            }
        } else if constexpr (TTagOpen) {
            if (u == left) {
                a = uint8_t((a & 0x0F) | 0x80);
                *runEnd = p;
                return p + 1;
            }
        }
        if constexpr (TEsc) {
            if (*p == esc) {
                if (!p[1])
                    return nullptr;
                ++p;
                continue;
            }
        }
        if constexpr ((TQ & 2) != 0) {
            if (*p == u'"') {
                a |= 0x20;
                *runEnd = p;
                return p + 1;
            }
        }
        if constexpr ((TQ & 1) != 0) {
            if (*p == u'\'') {
                a |= 0x40;
                *runEnd = p;
                return p + 1;
            }
        }
    }
    return nullptr;
}

// ---- Tables ----

/// A table of instances: entry I is `TMake::template At<I>`.
template <typename TMake, size_t... I>
constexpr std::array<Fn, sizeof...(I)> MakeTable(std::index_sequence<I...>)
{
    return {&TMake::template At<I>...};
}
template <typename TMake, size_t N>
constexpr std::array<Fn, N> Table()
{
    return MakeTable<TMake>(std::make_index_sequence<N>());
}

/// The selection index of the three variants.
inline constexpr size_t VariantCount = 3;

/// The plain state of kind 0 in modes 1 and 2 (scan_attr_html.cpp): index
/// [mode - 1][lc * 6 + sb * 3 + variant].
extern const std::array<Fn, 12> g_aScanAttrHtml[2];

/// The continuing-state step shared by the four families for a quote group: block comment,
/// then the group's strings, then the tag (TTag); none for any other open bit.
template <int TQ, typename TTag>
const char16_t* StateStep(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                          const char16_t** lineEnd, const CConfigCore* config)
{
    *runEnd = nullptr;
    const CConfigCore& c = *config;
    const unsigned kind = a & 7;
    if (a & 0x10)
        return c.m_byteCaseClass == 1 ? BlockComment<true>(doc, p, a, runEnd, lineEnd, config)
                                      : BlockComment<false>(doc, p, a, runEnd, lineEnd, config);
    const bool esc = kind != 0 || c.m_aSlots[0].m_chLowerEscape != 0;
    if constexpr ((TQ & 1) != 0) {
        if (a & 0x40)
            return esc ? String<0x40, true>(doc, p, a, runEnd, lineEnd, config)
                       : String<0x40, false>(doc, p, a, runEnd, lineEnd, config);
    }
    if constexpr ((TQ & 2) != 0) {
        if (a & 0x20)
            return esc ? String<0x20, true>(doc, p, a, runEnd, lineEnd, config)
                       : String<0x20, false>(doc, p, a, runEnd, lineEnd, config);
    }
    if (a & 0x80)
        return TTag::Step(doc, p, a, runEnd, lineEnd, config);
    return nullptr;
}

// ---- The selection steps of the HTML families (modes 1 and 2) ----

template <int TQ>
struct MarkupTagInstances {
    /// I = esc * 2 + fold.
    template <size_t I>
    static const char16_t* At(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
    {
        return MarkupTag<TQ, I / 2 != 0, I % 2 != 0>(doc, p, a, runEnd, lineEnd, config);
    }
};

struct TagCloseInstances {
    template <size_t I>
    static const char16_t* At(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
    {
        return TagClose<I != 0>(doc, p, a, runEnd, lineEnd, config);
    }
};

template <int TMode, int TQ>
struct EmbeddedTagInstances {
    template <size_t I>
    static const char16_t* At(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
    {
        return EmbeddedTag<TMode, TQ, I != 0>(doc, p, a, runEnd, lineEnd, config);
    }
};

template <int TMode, int TQ>
struct EmbeddedTextInstances {
    /// I = lc * 6 + sb * 3 + variant.
    template <size_t I>
    static const char16_t* At(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
    {
        return EmbeddedText<TMode, TQ, (I / 6) % 2 != 0, (I / 3) % 2 != 0, int(I % 3)>(doc, p, a, runEnd, lineEnd,
                                                                                      config);
    }
};

/// The tag step of the HTML families for a quote group: kind 0 the markup tag loop (the
/// tag-close search for the group none), kinds 1 to 6 the embedded tag loop.
template <int TMode, int TQ>
struct HtmlTagStep {
    static const char16_t* Step(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                                const char16_t** lineEnd, const CConfigCore* config)
    {
        static constexpr std::array<Fn, 2> close = Table<TagCloseInstances, 2>();
        static constexpr std::array<Fn, 4> markup = Table<MarkupTagInstances<TQ>, 4>();
        static constexpr std::array<Fn, 2> embedded = Table<EmbeddedTagInstances<TMode, TQ>, 2>();
        const size_t fold = config->m_byteCaseClass == 1;
        if ((a & 7) == 0) {
            if constexpr (TQ == 0)
                return close[fold](doc, p, a, runEnd, lineEnd, config);
            const size_t esc = config->m_aSlots[0].m_chLowerEscape != 0;
            return markup[esc * 2 + fold](doc, p, a, runEnd, lineEnd, config);
        }
        return embedded[fold](doc, p, a, runEnd, lineEnd, config);
    }
};

/// The plain-state step of the HTML families: kind 0 ScanAttrHtml, kinds 1 to 6 the
/// embedded text loop, by line comments, script strings (mode 2 only) and variant. Instances
/// without line comments get no line-end pointer.
template <int TMode, int TQ>
const char16_t* HtmlTextStep(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                             const char16_t** lineEnd, const CConfigCore* config)
{
    static constexpr std::array<Fn, 12> embedded = Table<EmbeddedTextInstances<TMode, TQ>, 12>();
    const CConfigCore& c = *config;
    const unsigned kind = a & 7;
    const size_t lc = HasLineComments(c.m_aSlots[kind]);
    const size_t sb = c.m_szLowerScriptBegin[0] != 0 && (kind == 0 || TMode == 2);
    const size_t index = lc * 6 + sb * 3 + size_t(VariantOf(doc, c, kind));
    const char16_t** end = lc ? lineEnd : nullptr;
    if (kind == 0)
        return g_aScanAttrHtml[TMode - 1][index](doc, p, a, runEnd, end, config);
    return embedded[index](doc, p, a, runEnd, end, config);
}

/// The root of an HTML family: the quote group of the current kind, then the continuing
/// state or the plain state.
template <int TMode>
const char16_t* HtmlRoot(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                         const char16_t** lineEnd, const CConfigCore* config)
{
    static constexpr Fn steps[2][4] = {
        {&HtmlTextStep<TMode, 0>, &HtmlTextStep<TMode, 1>, &HtmlTextStep<TMode, 2>, &HtmlTextStep<TMode, 3>},
        {&StateStep<0, HtmlTagStep<TMode, 0>>, &StateStep<1, HtmlTagStep<TMode, 1>>,
         &StateStep<2, HtmlTagStep<TMode, 2>>, &StateStep<3, HtmlTagStep<TMode, 3>>}};
    *runEnd = nullptr;
    if (!config || (a & 7) == 7)
        return nullptr;
    const size_t group = config->m_aSlots[a & 7].m_byteQuoteType & 3;
    return steps[a >= 0x10][group](doc, p, a, runEnd, lineEnd, config);
}

}  // namespace ov::scan

// ScanAttrHtml: the plain state of kind 0 (HTML text) in the modes "HTML" and
// "HTML-Embedded". It skips line comments, opens block comments and the script-begin region,
// and at a tag-begin character decides what the tag opens: an ordinary tag, a script element
// (kind by its language attribute), a style element, or in mode 1 a server block "<%".

#include "core/document/colour/scan_attr_loops.h"
#include "core/runtime/host/core_globals.h"

#include <string>

namespace ov::scan {
namespace {

const char16_t* OrdinaryTag(const char16_t* p, uint8_t& a, const char16_t** runEnd)
{
    a = uint8_t((a & 0x0F) | 0x80);
    *runEnd = p;
    return p + 1;
}

/// The kind a language value names, from the units after the word "language" up to limit:
/// the first position where "vb", "perlscript", "jscript" or "javascript" begins decides;
/// any other value is "Script" (5).
uint8_t LanguageKind(const char16_t* from, const char16_t* limit)
{
    for (const char16_t* q = from; q < limit; ++q) {
        if (WordAt(q, u"vb"))
            return 1;
        if (WordAt(q, u"perlscript"))
            return 3;
        if (WordAt(q, u"jscript") || WordAt(q, u"javascript"))
            return 2;
    }
    return 5;
}

/// A script element (t after "script") or a server block (t at the "%").
const char16_t* ScriptOrServer(const CDocCore* doc, const char16_t* p, const char16_t* t, bool server, uint8_t& a,
                               const char16_t** runEnd, const CConfigCore& c)
{
    const char16_t right = c.m_chLowerTagRight;
    const char16_t* e = t;
    bool inQuotes = false;
    bool found = false;
    for (; *e; ++e) {
        if (*e == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && *e == right) {
            found = true;
            break;
        }
    }
    if (found && e > t && e[-1] == u'/') {
        // A self-closing element: an ordinary tag from after the word.
        a = uint8_t((a & 0x0F) | 0x80);
        *runEnd = t;
        return t + 1;
    }
    a = uint8_t((a & 0xF8) | (server ? 6 : 2));
    if (server) {
        const char16_t* q = t;
        while (*q && *q != u'@')
            ++q;
        if (!*q) {
            *runEnd = p;
            return t;
        }
    }
    if (const char16_t* l = FindWord(t, e, u"language")) {
        const uint8_t kind = LanguageKind(l + 8, e);
        if (!server)
            a = uint8_t((a & 0xF8) | kind);
        else if (CServerKindWriter::Active() && doc->m_nServerScriptKind.load(std::memory_order_relaxed) != kind)
            doc->m_nServerScriptKind.store(kind, std::memory_order_relaxed);
    } else if (FindWord(t, e, u"runat")) {
        a = uint8_t((a & 0xF8) | 1);
    }
    *runEnd = p;
    return t;
}

/// "<style": a style region opens after the start tag's tag end when it is on the line;
/// otherwise the tag runs on as an ordinary tag from after the word.
template <int TMode, bool TFold>
const char16_t* StyleTag(const char16_t* p, uint8_t& a, const char16_t** runEnd, const CConfigCore& c)
{
    const char16_t w = p[6];
    if (g_abBasicWordType[w] == 0)
        return OrdinaryTag(p, a, runEnd);
    const char16_t right = c.m_chLowerTagRight;
    if (right) {
        const char16_t upper =
            TMode == 1 && TFold && right >= u'a' && right <= u'z' ? char16_t(right - 0x20) : right;
        for (const char16_t* e = p + 6; *e; ++e) {
            if (*e == right || *e == upper) {
                a = uint8_t((a & 0xF8) | 4);
                *runEnd = p;
                return e + 1;
            }
        }
    }
    a = uint8_t((a & 0x0F) | 0x80);
    *runEnd = p + 6;
    // Never resume past the line's end when the line ends right after "<style".
    return w ? p + 7 : p + 6;
}

template <int TMode, bool TFold>
const char16_t* TagAt(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                      const CConfigCore& c)
{
    if (TMode == 1 && p[1] == u'%') {
        if (WordAt(p + 2, u"script"))
            return ScriptOrServer(doc, p, p + 8, false, a, runEnd, c);
        return ScriptOrServer(doc, p, p + 1, true, a, runEnd, c);
    }
    if (WordAt(p + 1, u"script"))
        return ScriptOrServer(doc, p, p + 7, false, a, runEnd, c);
    if (WordAt(p + 1, u"style"))
        return StyleTag<TMode, TFold>(p, a, runEnd, c);
    return OrdinaryTag(p, a, runEnd);
}

template <int TMode, bool TLc, bool TSb, int TV>
const char16_t* Html(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                     const char16_t** lineEnd, const CConfigCore* config)
{
    constexpr bool fold = TV == Folded;
    *runEnd = nullptr;
    const CConfigCore& c = *config;
    const CHiliteSlot& slot = c.m_aSlots[0];
    const char16_t* begin = CommentBegin(doc, slot);
    const char16_t left = c.m_chLowerTagLeft;
    const char16_t* scriptBegin = c.m_szLowerScriptBegin;
    CStops stops;
    if (TLc) {
        stops.AddFolded<fold>(slot.m_szLowerComment1[0]);
        stops.AddFolded<fold>(slot.m_szLowerComment2[0]);
    }
    stops.AddFolded<fold>(begin[0]);
    if (TSb)
        stops.AddFolded<fold>(scriptBegin[0]);
    stops.AddFolded<fold>(left);
    for (; (p = SkipToStop(p, stops), *p); ++p) {
        const char16_t u = Unit<fold>(*p);
        if constexpr (TLc) {
            if (LineCommentAt<fold>(p, u, slot)) {
                if (lineEnd)
                    *lineEnd = TMode == 1 ? p + std::char_traits<char16_t>::length(p) : p;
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
        if (u == left) {
            if constexpr (TV == AtTag) {
                if (const int n = MatchAt<false>(p, begin)) {
                    a = uint8_t((a & 0x0F) | 0x10);
                    *runEnd = p;
                    return p + n;
                }
            }
            return TagAt<TMode, fold>(doc, p, a, runEnd, c);
        }
    }
    return nullptr;
}

template <int TMode>
struct HtmlInstances {
    template <size_t I>
    static const char16_t* At(const CDocCore* doc, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
    {
        return Html<TMode, (I / 6) % 2 != 0, (I / 3) % 2 != 0, int(I % 3)>(doc, p, a, runEnd, lineEnd, config);
    }
};

}  // namespace

const std::array<Fn, 12> g_aScanAttrHtml[2] = {Table<HtmlInstances<1>, 12>(), Table<HtmlInstances<2>, 12>()};

}  // namespace ov::scan

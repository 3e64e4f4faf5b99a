/*
 * Splits a line of text into runs by the state held in an attribute byte: the low three bits give
 * the embedded kind, 0x10 a block comment, 0x20 a double-quoted and 0x40 a single-quoted string,
 * 0x80 a tag. A call to Scan resumes at p and stops at the first change: it updates a, puts the
 * end of the finished run in runEnd and returns where the next call must start. A null return
 * leaves the state in a for the following line. Scan tests delimiters through At and Word, and
 * asks Closing whether an embedded region ends.
 */
#pragma once
// A reference tokenizer for the tests: one plain loop with runtime flags, written from the
// rules of the four colouring-attribute modes, with no instances and no selection tables.

#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"

#include <string>

namespace reference {

// Folds the text side only, and only ASCII capitals, so a delimiter compared with folding must
// already be in lower case: u'Q' matches u'q', but a u'Q' in the delimiter would never match.
inline char16_t Fold(char16_t c, bool fold)
{
    return fold && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

/// Length of the non-empty delimiter d at s, else 0.
inline int At(const char16_t* s, const char16_t* d, bool fold)
{
    if (!d[0])
        return 0;
    int i = 0;
    for (; d[i]; ++i) {
        // A text shorter than d ends here, since its terminator differs from the non-zero d[i];
        // nothing behind the terminator is read.
        if (Fold(s[i], fold) != d[i])
            return 0;
    }
    return i;
}

inline bool Word(const char16_t* s, const char16_t* w)
{
    return At(s, w, true) != 0;
}

inline const char16_t* LineEnd(const char16_t* s)
{
    while (*s)
        ++s;
    return s;
}

/// The closing element of kind at s (s holds the tag-begin character): the position after
/// its tag close, or null. searchFrom: where the tag-end search starts.
inline const char16_t* Closing(const char16_t* s, unsigned kind, const CConfigCore& c, const char16_t* searchFrom)
{
    if (kind == 4) {
        if (!Word(s + 1, u"/style"))
            return nullptr;
        // The unit right after "</style" decides whether the name goes on: "</styles>" and
        // "</style-x>" keep the region open, "</style >" ends it.
        const char16_t u = s[7];
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_')
            return nullptr;
    } else if (kind >= 1 && kind <= 5) {
        // The unit after the word is not tested here, so "</scripts>" ends a script region as
        // well.
        if (!Word(s + 1, u"/script"))
            return nullptr;
    } else {
        return nullptr;
    }
    if (c.m_chLowerTagRight == c.m_chLowerTagLeft)
        return s + 1;
    for (const char16_t* q = searchFrom; *q; ++q) {
        if (*q == c.m_chLowerTagRight)
            return q + 1;
    }
    // Without a tag close on this line the element does not count: "x </script" leaves the region
    // open.
    return nullptr;
}

/// One tokenizer call of mode (0 default, 1, 2, 3); same contract as the roots.
inline const char16_t* Scan(int mode, bool grep, const char16_t* p, uint8_t& a, const char16_t** runEnd,
                            const char16_t** lineEnd, const CConfigCore& c)
{
    if (mode > 3)
        mode = 0;
    *runEnd = nullptr;
    const unsigned kind = a & 7;
    // Leaves before m_aSlots is indexed, so only kinds 0 to 6 reach a slot.
    if (kind == 7)
        return nullptr;
    const CHiliteSlot& slot = c.m_aSlots[kind];
    const bool fold = c.m_byteCaseClass == 1;
    const bool single = slot.m_byteQuoteType & 1, dbl = slot.m_byteQuoteType & 2;
    const char16_t left = c.m_chLowerTagLeft, right = c.m_chLowerTagRight;
    const char16_t esc = slot.m_chLowerEscape;
    const bool html = mode == 1 || mode == 2;
    // An empty begin never matches in At, so find-in-files output opens no block comment, while
    // one carried in still ends at m_szLowerMultiEnd.
    const char16_t* begin = grep ? u"" : slot.m_szLowerMultiBegin;
    // Set when the block begin has at least two units and starts with the tag character; it is
    // then tried only there, after the script begin and before the tag rules.
    const bool atTag = !fold && !grep && slot.m_szLowerMultiBegin[0] && slot.m_szLowerMultiBegin[1] &&
                       slot.m_szLowerMultiBegin[0] == left;
    const bool scriptBegin = c.m_szLowerScriptBegin[0] != 0;
    const bool lc = slot.m_szLowerComment1[0] || slot.m_szLowerComment2[0];

    // Which state is continued.
    enum { Text, Comment, Single, Double, Tag, Stuck } st = Text;
    // The order matters when several bits are set: 0xA0 is a string inside a tag and continues as
    // the string if the slot has double quotes, else as the tag. A lone 0x20 without double quotes
    // is Stuck.
    if (a & 0x10)
        st = Comment;
    else if (single && (a & 0x40))
        st = Single;
    else if (dbl && (a & 0x20))
        st = Double;
    else if (a & 0x80)
        st = Tag;
    else if (a >= 0x10)
        st = Stuck;
    if (st == Stuck)
        return nullptr;

    for (const char16_t* s = p; *s; ++s) {
        if (st == Comment) {
            if (const int n = At(s, slot.m_szLowerMultiEnd, fold)) {
                a &= 0x0F;
                *runEnd = s + n;
                return s + n;
            }
            continue;
        }
        if (st == Single || st == Double) {
            if (esc && *s == esc) {
                // An escape as last unit ends the line inside the string; stepping over its
                // partner would pass the terminator.
                if (!s[1])
                    return nullptr;
                ++s;
                continue;
            }
            if (*s == (st == Single ? u'\'' : u'"')) {
                // Clears only the quote's own bit, so a string inside a tag falls back to the tag:
                // 0xA2 becomes 0x82.
                a &= st == Single ? 0xBF : 0xDF;
                *runEnd = s + 1;
                return s + 1;
            }
            continue;
        }
        if (st == Tag) {
            if (right && Fold(*s, fold) == right) {
                a &= 0x0F;
                *runEnd = s + 1;
                return s + 1;
            }
            if (!html)
                continue;  // the Markdown and default tags end only at the tag end
            if (kind == 0 && !single && !dbl)
                continue;
            if ((single || dbl) && esc && *s == esc) {
                if (!s[1])
                    return nullptr;
                ++s;
                continue;
            }
            if (dbl && *s == u'"') {
                a |= 0x20;
                *runEnd = s;
                return s + 1;
            }
            if (single && *s == u'\'') {
                a |= 0x40;
                *runEnd = s;
                return s + 1;
            }
            if (kind == 6 && mode == 1 && s[0] == '%' && s[1] == '>') {
                // Only the kind is cleared, so 0x86 becomes 0x80 and the tag stays open in kind 0.
                a &= 0xF8;
                *runEnd = s + 2;
                return s + 2;
            }
            if (kind != 0 && left && *s == left) {
                if (const char16_t* e = Closing(s, kind, c, s + 1)) {
                    // From 0x82, mode 1 gives 0x80, still in a tag, and mode 2 gives 0x00, plain
                    // text.
                    a = mode == 1 ? (a & 0xF8) : (a & 0x08);
                    *runEnd = e;
                    return e;
                }
            }
            continue;
        }
        // Plain text.
        const char16_t u = Fold(*s, fold);
        if (lc && (At(s, slot.m_szLowerComment1, fold) || At(s, slot.m_szLowerComment2, fold))) {
            if (!html || kind == 0) {
                // Mode 1 reports the end of the line and the other modes the start of the comment:
                // for "a // b", 6 against 2.
                if (lineEnd)
                    *lineEnd = mode == 1 ? LineEnd(s) : s;
                return ScanRestIsComment;
            }
            // A line comment of an embedded kind ends where the region ends.
            for (const char16_t* q = s + 1;; ++q) {
                if (!*q) {
                    if (lineEnd)
                        *lineEnd = mode == 1 ? q : s;
                    return ScanRestIsComment;
                }
                bool stop = false;
                if (kind == 6 && mode == 1)
                    stop = q[0] == '%' && q[1] == '>';
                else if (kind == 6 && mode == 2)
                    stop = scriptBegin && At(q, c.m_szLowerScriptEnd, fold);
                else if (left && *q == left)
                    stop = Closing(q, kind, c, mode == 1 ? q + 2 : q + 1) != nullptr;
                // The state is unchanged and the closing delimiter is left for the next call to
                // consume. The search began behind s, so q is past the resume point and the calls
                // advance.
                if (stop) {
                    *runEnd = q;
                    return q;
                }
            }
        }
        // Mode 3 opens tags inside embedded kinds too: "<b>" in kind 1 gives 0x81, where mode 0
        // sees plain text.
        const bool tagOpens = html ? kind == 0 : (kind == 0 || mode == 3);
        const bool sbHere = scriptBegin && (html ? kind == 0 : tagOpens);
        auto openComment = [&](int n) {
            // The old run ends at s, so the delimiter belongs to the comment; kind and bit 3 stay.
            a = uint8_t((a & 0x0F) | 0x10);
            *runEnd = s;
            return s + n;
        };
        if (!atTag) {
            if (const int n = At(s, begin, fold))
                return openComment(n);
        }
        if (sbHere) {
            if (const int n = At(s, c.m_szLowerScriptBegin, fold)) {
                a |= 6;
                *runEnd = s;
                return s + n;
            }
        }
        if (left && (atTag ? *s == left : u == left)) {
            if (atTag) {
                if (const int n = At(s, begin, false))
                    return openComment(n);
            }
            if (tagOpens && !html) {
                a = uint8_t((a & 0x0F) | 0x80);
                *runEnd = s;
                return s + 1;
            }
            if (tagOpens && html) {
                // The tag rules of HTML text.
                const char16_t* t = nullptr;
                bool server = false;
                if (mode == 1 && s[1] == '%') {
                    // "<%script" is handled as a script element, resuming behind its 8 units; any
                    // other "<%" is server code and resumes at the '%'.
                    if (Word(s + 2, u"script"))
                        t = s + 8;
                    else
                        t = s + 1, server = true;
                } else if (Word(s + 1, u"script")) {
                    t = s + 7;
                } else if (Word(s + 1, u"style")) {
                    const char16_t w = s[6];
                    if (g_abBasicWordType[w] != 0) {
                        const char16_t* e = nullptr;
                        for (const char16_t* q = s + 6; right && *q && !e; ++q) {
                            if (*q == right || (mode == 1 && fold && right >= 'a' && right <= 'z' && *q == right - 32))
                                e = q;
                        }
                        if (e) {
                            a = uint8_t((a & 0xF8) | 4);
                            *runEnd = s;
                            return e + 1;
                        }
                        // No tag end on this line: the kind is not changed to 4, and the w test
                        // keeps the return from passing the terminator of a line ending in
                        // "<style".
                        a = uint8_t((a & 0x0F) | 0x80);
                        *runEnd = s + 6;
                        return w ? s + 7 : s + 6;
                    }
                }
                if (!t) {
                    a = uint8_t((a & 0x0F) | 0x80);
                    *runEnd = s;
                    return s + 1;
                }
                const char16_t* e = t;
                bool quoted = false, closed = false;
                // Only double quotes hide a tag end. If none is found, e rests on the terminator
                // and the attribute searches below cover the rest of the line.
                for (; *e; ++e) {
                    if (*e == '"')
                        quoted = !quoted;
                    else if (!quoted && *e == right) {
                        closed = true;
                        break;
                    }
                }
                // A self-closing element has no content, so it becomes a plain tag and the kind
                // stays as it was.
                if (closed && e > t && e[-1] == '/') {
                    a = uint8_t((a & 0x0F) | 0x80);
                    *runEnd = t;
                    return t + 1;
                }
                a = uint8_t((a & 0xF8) | (server ? 6 : 2));
                if (server && std::u16string_view(t).find(u'@') == std::u16string_view::npos) {
                    *runEnd = s;
                    return t;
                }
                const char16_t* language = nullptr;
                for (const char16_t* q = t; q < e && !language; ++q) {
                    if (Word(q, u"language"))
                        language = q;
                }
                bool runat = false;
                for (const char16_t* q = t; q < e && !language && !runat; ++q)
                    runat = Word(q, u"runat");
                if (language && !server) {
                    // The value is searched only behind the word "language", so "type=vb
                    // language=javascript" gives 2. An unlisted language such as Python keeps 5;
                    // no language attribute at all keeps 2 from above.
                    uint8_t v = 5;
                    for (const char16_t* q = language + 8; q < e; ++q) {
                        if (Word(q, u"vb")) {
                            v = 1;
                            break;
                        }
                        if (Word(q, u"perlscript")) {
                            v = 3;
                            break;
                        }
                        if (Word(q, u"jscript") || Word(q, u"javascript")) {
                            v = 2;
                            break;
                        }
                    }
                    a = uint8_t((a & 0xF8) | v);
                } else if (!language && runat) {
                    a = uint8_t((a & 0xF8) | 1);
                }
                *runEnd = s;
                // Resumes right behind "<script", so the attributes are scanned as text of the new
                // kind and their quotes can open strings.
                return t;
            }
        }
        if (html && kind == 0)
            continue;  // quotes and escapes mean nothing in HTML text
        // Escapes count in plain text only where the slot has quotes; there \" opens no string.
        const bool escTest = (single || dbl) && (kind != 0 || esc != 0);
        if (escTest && esc && *s == esc) {
            if (!s[1])
                return nullptr;
            ++s;
            continue;
        }
        if (dbl && *s == '"') {
            a |= 0x20;
            *runEnd = s;
            return s + 1;
        }
        if (single && *s == '\'') {
            a |= 0x40;
            *runEnd = s;
            return s + 1;
        }
        if (html && kind == 6) {
            if (mode == 1 && s[0] == '%' && s[1] == '>') {
                a &= 0xF8;
                *runEnd = s + 2;
                return s + 2;
            }
            // Mode 2 ends kind 6 at the configured script end, whereas mode 1 above uses the fixed
            // "%>".
            if (mode == 2 && scriptBegin) {
                if (const int n = At(s, c.m_szLowerScriptEnd, fold)) {
                    a &= 0xF8;
                    *runEnd = s + n;
                    return s + n;
                }
            }
        } else if (html && left && *s == left) {
            if (const char16_t* e = Closing(s, kind, c, s + 1)) {
                a &= 0xF8;
                *runEnd = e;
                return e;
            }
        }
    }
    return nullptr;
}

}  // namespace reference

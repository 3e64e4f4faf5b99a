// Spelling runs: words of letters up to U+04FF (Latin, Greek, Cyrillic; never Thai or CJK),
// joined by single apostrophes or hyphens, checked by the host's speller where the colours of
// the earlier passes say the configuration wants them checked. Letters are decided with ICU's
// character data, so the result does not depend on the process locale.

#include "core/document/colour/spelling.h"

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/str_line.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/doc_hooks.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <climits>

namespace ov {

// Splits a line into words in two ways that share the letter, joiner and capital tests. CalcSpell
// walks a widened window, asks ColorToSpell whether the colours at a word want it checked, and
// marks the words the host's speller rejects, so the other colours must already be in the array.
// FindSpellableWord instead grows one word outward from a position, and the CStrLine and CDocCore
// methods lead from a logical position to it. The camel-case option has to reach both ways, or the
// word at the caret would differ from the one marked.
bool IsSpellLetter(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return c <= 0x04FF && u_isalpha(c);
}

bool IsSpellJoiner(char16_t c)
{
    return c == u'\'' || c == 0x2019 || c == u'-';
}

bool IsSpellUpper(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z';
    return u_isupper(c);
}

}  // namespace ov

using ov::IsSpellJoiner;
using ov::IsSpellLetter;
using ov::IsSpellUpper;

bool CDocCore::ColorToSpell(const CColorArrayInfo* info, int32_t pos) const
{
    // A position without stored colours is not checked at all, rather than treated as plain text.
    if (!m_pConfig || !info || pos < info->m_nFrom || pos > info->m_nTo)
        return false;
    const size_t index = size_t(pos - info->m_nFrom);
    if (index >= info->m_adwColor.size())
        return false;
    const uint32_t word = info->m_adwColor[index];
    // The three low bytes of the entry are slots and any of them can decide; the top byte is
    // ignored.
    const uint8_t b[3] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)};
    auto any = [&b](auto pred) { return pred(b[0]) || pred(b[1]) || pred(b[2]); };
    auto is = [&any](uint8_t slot) { return any([slot](uint8_t x) { return x == slot; }); };
    const CCustomizeInfo& ci = m_pConfig->m_CustomizeInfo;
    // The order of these tests is the precedence: text that carries both a quote and a comment
    // slot follows the quote option. Only text that matches none of them falls to m_bSpellRest.
    if (is(ovColorQuote))
        return ci.m_bSpellQuote;
    if (is(ovColorSingleQuotes))
        return ci.m_bSpellSingleQuotes;
    if (is(ovColorDoubleQuotes))
        return ci.m_bSpellDoubleQuotes;
    if (is(ovColorComment))
        return ci.m_bSpellComment;
    if (is(ovColorInsideTag))
        return ci.m_bSpellInTag;
    if (is(ovColorScript))
        return ci.m_bSpellScript;
    if (any([](uint8_t x) { return x == 5 || x == 6 || x == 7 || x == 75 || x == 76 || x == 77; }))
        return ci.m_bSpellHyperlink;
    if (any([](uint8_t x) { return x >= ovColorHighlight1 && x <= ovColorHighlight10; }))
        return ci.m_bSpellHilite;
    return ci.m_bSpellRest;
}

void CDocCore::CalcSpell(CColorArrayInfo* info, const char16_t* text, int32_t length, int32_t first, int32_t visEnd,
                         bool leaveLastWord)
{
    if (!m_pConfig || !m_pConfig->m_CustomizeInfo.m_bSpell || !IsSpellAvailableHost() || !text || length <= 0)
        return;
    const bool camel = m_pConfig->m_CustomizeInfo.m_bSpellCamelCase;
    // The margin of 120 units on both sides lets a word that crosses an edge of the window be
    // checked whole.
    const int32_t from = std::max(0, first - 120);
    const int32_t to = std::min(length, visEnd + 120);

    auto check = [&](int32_t start, int32_t end) {
        if (end <= start)
            return;
        // The colours left of the window may not be stored, so a word that begins there is judged
        // at the window's first unit: for a word from 95 to 105 and first = 100, the colour at 100
        // decides.
        const int32_t at = start < first && end > first ? first : start;
        if (!ColorToSpell(info, at))
            return;
        const int answer = SpellHost(text + start, text + end);
        // An answer of 1 marks the word and 0 accepts it. Other answers count as failures and
        // leave the word unmarked.
        if (answer == 1)
            info->InsertColorPos(start, end, ovColorSpell, false, false);
        else if (answer != 0)
            ++info->m_nSpellFailures;
    };

    // A letter takes its cluster (combining marks, variation selectors): a word written with
    // a decomposed accent is one word, the one the caret's word gives.
    int32_t start = -1, lastLetterEnd = -1;
    bool joiner = false;
    for (int32_t i = from; i < to; ++i) {
        const char16_t c = text[i];
        if (IsSpellLetter(c)) {
            if (start < 0) {
                start = i;
            } else if (camel && IsSpellUpper(c)) {
                // With camel case on, a capital ends the word before it and starts the next, so
                // "getName" is checked as "get" and "Name".
                check(start, lastLetterEnd);
                start = i;
            }
            joiner = false;
            // The clamp makes the loop advance by at least one unit and keeps a cluster from
            // running past the scanned range.
            lastLetterEnd = std::clamp(int32_t(NextCharCluster(text + i, text + to) - text), i + 1, to);
            i = lastLetterEnd - 1;
        } else if (start >= 0 && IsSpellJoiner(c) && !joiner) {
            // lastLetterEnd stays where it is, so a trailing hyphen is not sent to the speller. A
            // second joiner in a row ends the word: "rock--roll" gives two.
            joiner = true;
        } else if (start >= 0) {
            check(start, lastLetterEnd);
            start = -1;
            joiner = false;
        }
    }
    // A word that runs up to the end of the scanned range is still open here, and the caller
    // decides whether it is checked.
    if (start >= 0 && !leaveLastWord)
        check(start, lastLetterEnd);
}

bool ov::FindSpellableWord(const char16_t* text, int32_t length, int32_t pos, bool camel, int32_t& start,
                           int32_t& end)
{
    start = end = 0;
    if (!text || length <= 0)
        return false;
    const char16_t* E = text + length;
    const char16_t* p = text + std::clamp(pos, 0, length);
    auto wordChar = [](char16_t c) { return IsSpellLetter(c) || IsSpellJoiner(c); };
    // A caret just behind a word belongs to it: in "cat" position 3 steps back to the "t".
    if (p > text && (p == E || !wordChar(*p)))
        p = PrevCharCluster(text, p);
    if (p == E || !wordChar(*p))
        return false;

    // Forward over letters (a cluster each) and single joiners between letters.
    const char16_t* e = p;
    while (e < E) {
        if (IsSpellLetter(*e)) {
            // The capital at p itself does not stop the walk, since it may be the first letter of
            // its part.
            if (camel && e > p && IsSpellUpper(*e))
                break;
            e = NextCharCluster(e, E);
        } else if (IsSpellJoiner(*e) && e + 1 < E && IsSpellLetter(e[1]) && e > p) {
            // A joiner needs a letter after it and a unit already taken before it. A caret on the
            // apostrophe of "don't" (position 3) therefore ends the forward walk at once, and the
            // backward walk gives "don", 0 to 3.
            ++e;
        } else {
            break;
        }
    }
    // Backward over letters and single joiners between letters.
    const char16_t* s = p;
    while (s > text) {
        const char16_t* t = PrevCharCluster(text, s);
        if (IsSpellLetter(*t)) {
            // Stops once s stands on the capital that opens the part: in "getName" with the caret
            // at 4, s moves to 3 and stays, giving 3 to 7.
            if (camel && s < E && IsSpellLetter(*s) && IsSpellUpper(*s) && s < e)
                break;
            s = t;
        } else if (IsSpellJoiner(*t) && t > text && IsSpellLetter(t[-1]) && s < E && IsSpellLetter(*s)) {
            s = t;
        } else {
            break;
        }
    }
    while (s < e && IsSpellJoiner(*s))
        ++s;
    while (e > s && IsSpellJoiner(e[-1]))
        --e;
    start = int32_t(s - text);
    end = int32_t(e - text);
    // Nothing but joiners was found, so the caller gets an empty range and false.
    if (start >= end) {
        start = end = 0;
        return false;
    }
    return true;
}

bool CStrLine::GetSpellableWord(CDocCore* doc, int32_t pos, int32_t& start, int32_t& end) const
{
    start = end = 0;
    if (!doc)
        return false;
    CStrPtrT<char16_t> line;
    CLineBuf buf;
    GetStrPtrBuf(doc, line, buf);
    const bool camel = doc->m_pConfig && doc->m_pConfig->m_CustomizeInfo.m_bSpellCamelCase;
    return ov::FindSpellableWord(line.m_p, int32_t(line.m_nLen), pos, camel, start, end);
}

bool CDocCore::GetSpellableWordLogicalCore(CPointU pos, CPointU& start, CPointU& end)
{
    start = end = CPointU{};
    if (pos.y < 0 || pos.y == INT_MAX || pos.y >= GetLogicalLines())
        return false;
    CStrLine* rec = RecordAt(pos.y);
    if (!rec)
        return false;
    int32_t s = 0, e = 0;
    // A negative column becomes 0 and one too large for int becomes INT_MAX, which
    // FindSpellableWord then limits to the line's length.
    if (!rec->GetSpellableWord(this, int32_t(std::clamp<int64_t>(pos.x, 0, INT_MAX)), s, e))
        return false;
    start = CPointU{s, pos.y};
    end = CPointU{e, pos.y};
    return true;
}

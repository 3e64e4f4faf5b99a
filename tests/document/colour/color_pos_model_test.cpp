// Model check of the colour runs of a line: a reference colourer written from the rules
// (one slot array per position, the passes in their order with the plain and fill forms, a
// naive word matcher and a step-by-step regular-expression walk) against CalcColorPos and
// CalcColorPosCached, on seeded lines built from the C++ fixture's words and delimiters.

#include "core/document/colour/color_pos.h"
#include "core/document/colour/colour_state.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/document/colour/scan_attr_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CRuns;

// Used just for the whole-word test of Regex; Separates reads the core's word type table instead,
// so the two notions of a word must not be merged. Units from 0x80 up count as word characters,
// except 0x3000.
bool IsWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           (c >= 0x80 && c != 0x3000);
}

/// The colourer of the rules, for mode 0 configurations with highlighting.
class CReference {
public:
    // The configuration is held by reference and must outlive the object; the line and the call
    // are copied.
    CReference(const CConfigCore& config, const std::u16string& line, const CCall& call)
        : m_c(config), m_text(line), m_call(call)
    {
        m_len = int32_t(line.size());
        m_end = call.end < 0 ? m_len : call.end;
        // A range may end past the text or well before it, so both arrays cover the larger of the
        // two ends and can be indexed by absolute line position.
        m_words.assign(size_t(std::max(m_end, m_len)), 0);
        m_style.assign(m_words.size(), 0);
        // Folds A to Z alone, one unit for one unit, so an index found in m_lower is also valid in
        // m_text.
        for (char16_t ch : line)
            m_lower += ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
    }

    // Lays the passes in a fixed order over a default fill. Later passes overwrite earlier ones
    // wherever their slot has a colour, so moving a pass changes the result. Returns the default
    // colour unless a highlight item that reaches beyond the line replaces it.
    uint32_t Run()
    {
        const uint8_t def = uint8_t(m_call.defColor & 0xFF);
        // The multiplication copies one slot into three bytes: text in bits 0 to 7, background in
        // 8 to 15, attribute in 16 to 23. Slot 0x3B gives 0x3B3B3B.
        std::fill(m_words.begin(), m_words.end(), def * 0x010101u);
        const int32_t visEnd = std::min(m_len, m_end);
        if (m_call.tagLen > 0)
            Put(m_call.tagPos, m_call.tagPos + m_call.tagLen, 58);
        // The fill already holds 59 here, but this pass adds the slot's style bits and covers the
        // tag laid just before. It stops at the visible text, while the fill goes on to the
        // range's end.
        if (m_call.defColor == 0x3B3B3B)
            Put(m_call.first, visEnd, 59);
        if (!m_call.attrOnly && !m_call.noExtras && m_len > 0 &&
            std::u16string_view(m_c.m_CustomizeInfo.m_szPrefixList).find(m_text[0]) != std::u16string_view::npos)
            Put(0, m_len, 3);
        uint32_t color = m_call.defColor;
        uint8_t attr = m_call.attr;
        int32_t cur = 0;
        const char16_t* p = m_lower.c_str();
        for (;;) {
            // Kept from before the scan, because a run is coloured by the state it starts in,
            // while attr goes on to the next one.
            const uint8_t noted = attr;
            const char16_t* runEnd = nullptr;
            const char16_t* next = p ? reference::Scan(0, false, p, attr, &runEnd, nullptr, m_c) : nullptr;
            const int32_t e = runEnd ? int32_t(runEnd - m_lower.c_str()) : m_len;
            // The last run is skipped when it starts at or after the visible end. A run the
            // scanner closed is still handled there, as its regular expressions may change the
            // returned colour.
            if (cur < e && (cur < visEnd || runEnd))
                color = ColourRun(noted, cur, std::min(e, m_call.noExtras ? e : visEnd), e, color, visEnd);
            if (!runEnd || !next || next == ScanRestIsComment || e > visEnd)
                break;
            // The next run starts where this one ended, even if the scan resumes at a later
            // position, so no units between the two are left out.
            cur = e;
            p = next;
        }
        // Tab marks over the visible part: tabs, or tabs and spaces.
        if (!m_call.attrOnly && !m_call.noExtras && m_call.tabMode) {
            // The range may start beyond the text; clamping then makes the loop empty.
            for (int32_t i = std::clamp(m_call.first, 0, visEnd); i < visEnd; ++i)
                if (m_text[size_t(i)] == u'\t' || (m_call.tabMode == 2 && m_text[size_t(i)] == u' '))
                    Put(i, i + 1, 24);
        }
        return color;
    }

    /// The find highlight's pass over the line as CalcColorLate makes it: the entries oldest
    /// first, each matched naively from the line start to the visible end within the first
    /// len units (ignore-case entries are stored lower-case).
    void LayFind(const std::vector<CFindHilite>& entries, int32_t len)
    {
        if (m_call.attrOnly)
            return;
        const int32_t visEnd = std::min(m_len, m_end);
        // Counts down so that entry 0, the newest, is painted last and wins overlaps. It takes
        // slot 4; entries 1 and 2 take 105 and 106.
        for (size_t k = entries.size(); k-- > 0;) {
            const CFindHilite& e = entries[k];
            const uint8_t slot = k == 0 ? 4 : uint8_t(104 + k);
            const bool word = e.m_nFlags & 0x40;
            const std::u16string& cmp = (e.m_nFlags & 0x2) ? m_text : m_lower;
            const int32_t n = int32_t(e.m_strFind.size());
            for (int32_t pos = 0; pos <= visEnd && pos < len;) {
                bool match = pos + n <= len && cmp.compare(size_t(pos), size_t(n), e.m_strFind) == 0;
                // An end counts as a word boundary if the unit on either side of it separates, so
                // a string that itself begins or ends with a separator needs none next to it. The
                // limit len counts as a boundary as well.
                if (match && word)
                    match = (pos == 0 || Separates(pos - 1) || Separates(pos)) &&
                            (pos + n >= len || Separates(pos + n) || Separates(pos + n - 1));
                if (match) {
                    Put(pos, pos + n, slot);
                    // Matches of one entry do not overlap. The step needs a non-empty string to
                    // move forward.
                    pos += n;
                } else {
                    ++pos;
                }
            }
        }
    }

    std::vector<uint32_t> Words() const
    {
        // Element 0 is the position call.first. This needs first to be no greater than m_end,
        // which SeededCall ensures.
        return {m_words.begin() + m_call.first, m_words.begin() + m_end};
    }
    std::vector<uint8_t> Style() const
    {
        return {m_style.begin() + m_call.first, m_style.begin() + m_end};
    }

private:
    /// The plain form, clipped to the range.
    void Put(int32_t from, int32_t to, uint8_t slot)
    {
        // A part set to ColorInherit, or an attribute of 0, leaves what earlier passes laid. Over
        // 0x010101, slot 10 with just a text colour gives 0x01010A.
        const CColorInfo& ci = m_c.m_ColorInfo;
        for (int32_t i = std::max(from, m_call.first); i < std::min(to, m_end); ++i) {
            uint32_t& w = m_words[size_t(i)];
            if (ci.m_adwTextColor[slot] != ColorInherit)
                w = (w & ~0xFFu) | slot;
            if (ci.m_adwBackColor[slot] != ColorInherit)
                w = (w & ~0xFF00u) | (uint32_t(slot) << 8);
            const int32_t a = ci.m_anAttr[slot];
            if (a != 0) {
                w = (w & ~0xFF0000u) | (uint32_t(slot) << 16);
                // Style bits accumulate over the passes, whereas the attribute byte of the word
                // keeps the last slot alone. Attributes 2 and 3 map to 0x10 and 0x20; other values
                // are stored as they are.
                m_style[size_t(i)] |= a == 2 ? 0x10 : a == 3 ? 0x20 : uint8_t(a);
            }
        }
    }

    uint32_t ColourRun(uint8_t a, int32_t s, int32_t e, int32_t tokenEnd, uint32_t color, int32_t visEnd)
    {
        // Comment and quote states paint the whole run with one slot and skip the highlight words.
        // The remaining states are searched for a line comment first.
        if (a & 0x10)
            Put(s, e, 10);
        else if (a & 0x20)
            Put(s, e, 9);
        else if (a & 0x40)
            Put(s, e, 8);
        else {
            // The earlier of the two line comment delimiters wins, and it must lie wholly before
            // e. In "x=1 // y" with "//" and e 8 the cut is 4; with e 5 just one slash is in view
            // and there is no cut.
            int32_t cut = -1;
            for (const char16_t* d : {m_c.m_aSlots[0].m_szLowerComment1, m_c.m_aSlots[0].m_szLowerComment2}) {
                const std::u16string_view delim(d);
                if (delim.empty())
                    continue;
                const size_t at = std::u16string_view(m_lower).substr(0, size_t(e)).find(delim, size_t(s));
                if (at != std::u16string_view::npos && (cut < 0 || int32_t(at) < cut))
                    cut = int32_t(at);
            }
            if (cut >= 0) {
                Put(cut, e, 10);
                // Both ends move to the cut, so neither words nor regular expressions can match
                // into the comment.
                e = tokenEnd = cut;
            }
            if (!m_call.noExtras && m_c.m_CustomizeInfo.m_bHilite) {
                // An item that colours the rest of the line fills up to the range's end, even past
                // the text, but stops at a comment. A result of 0 keeps the colour returned by
                // earlier runs.
                const uint8_t slot = Hilite(s, std::min(e, visEnd), tokenEnd, cut >= 0 ? std::min(m_end, cut) : m_end);
                if (slot)
                    color = slot * 0x010101u;
            }
        }
        return color;
    }

    // Colours 0 to 9 give slots 14 to 23 and colours from 10 up start at slot 30, so the mapping
    // has a gap.
    static uint8_t SlotOf(int8_t c) { return uint8_t(c <= 9 ? c + 14 : c + 20); }

    /// Word types of the core's table decide word starts and ends of highlight words.
    bool Separates(int32_t i) const { return i >= m_len || g_abBasicWordType[m_text[size_t(i)]] != 0; }

    /// The shortest word of list that passes at i, or null.
    const CHilite* Shortest(const CHiliteList& list, const std::u16string& t, int32_t i, int32_t s, int32_t bound) const
    {
        const CHilite* best = nullptr;
        // The start of the run counts as a word start whatever precedes it. That test comes first
        // and also keeps i - 1 from going below 0.
        const bool wordStart = i == s || Separates(i - 1) || Separates(i);
        for (const CHilite& h : list) {
            const int32_t n = int32_t(h.m_sWord.size());
            if (h.m_bInsideTag || i + n > bound || t.compare(size_t(i), size_t(n), h.m_sWord) != 0)
                continue;
            if (h.m_bWord && (!wordStart || (!Separates(i + n) && !Separates(i + n - 1))))
                continue;
            // The strict comparison lets the earlier list entry win among words of equal length.
            if (!best || n < int32_t(best->m_sWord.size()))
                best = &h;
        }
        return best;
    }

    // Paints the words, then the regular expressions over them. The case-sensitive list has
    // priority: the other is tried where the first finds nothing, even if it holds a shorter word.
    // Returns a slot for an item that reaches beyond the line, otherwise 0.
    uint8_t Hilite(int32_t s, int32_t wordEnd, int32_t tokenEnd, int32_t rangeEnd)
    {
        const CHiliteSlot& slot = m_c.m_aSlots[0];
        for (int32_t i = s; i < wordEnd;) {
            const CHilite* h = Shortest(slot.m_aCase, m_text, i, s, tokenEnd);
            if (!h)
                h = Shortest(slot.m_aNoCase, m_lower, i, s, tokenEnd);
            if (!h) {
                ++i;
                continue;
            }
            if (h->m_bRightAll || h->m_bRightAllBeyond) {
                Put(i, rangeEnd, SlotOf(h->m_nColor));
                // Leaving here also skips the regular expressions, so they cannot paint over the
                // filled rest.
                return h->m_bRightAllBeyond ? SlotOf(h->m_nColor) : 0;
            }
            Put(i, i + int32_t(h->m_sWord.size()), SlotOf(h->m_nColor));
            i += int32_t(h->m_sWord.size());
        }
        uint8_t result = 0;
        // Items run in list order, each over the paint of those before it; the last non-zero
        // result is returned.
        for (const CHilite& h : slot.m_aRegex) {
            if (const uint8_t r = Regex(h, s, tokenEnd, rangeEnd))
                result = r;
        }
        return result;
    }

    /// Matches of one item, tried position by position from s, as the rules walk them.
    uint8_t Regex(const CHilite& h, int32_t s, int32_t tokenEnd, int32_t rangeEnd)
    {
        const uint64_t flags = (h.m_bCase ? ovFindReplaceCase : 0) | (h.m_bWord ? ovFindReplaceOnlyWord : 0);
        std::unique_ptr<CRegex, CRegex* (*)(CRegex*)> re(NewHiliteRegexHost(flags, h.m_sWord.c_str()),
                                                          DeleteRegexHost);
        // A pattern that yields no regex object is skipped and the other items still run.
        if (!re)
            return 0;
        ov::CHiliteRegexItem cond;
        ov::ParseColorCondition(h.m_sWord, cond);
        const char16_t* t = m_text.c_str();
        int32_t prevB = -1, prevE = -1;
        for (int32_t from = s; from < tokenEnd;) {
            int32_t b = -1, e = -1;
            // The subject ends at tokenEnd, so a match cannot reach past the run, yet its offsets
            // count from the line start. Position tokenEnd itself is tried too, which allows an
            // empty match there.
            for (int32_t at = from; at <= tokenEnd && b < 0; ++at) {
                int start = 0, length = 0;
                if (ov::RegexSearch(*re, t, t + tokenEnd, t + at, true) && ov::RegexGroup(*re, 0, start, length))
                    b = start, e = start + length;
            }
            if (b < 0)
                break;
            const bool word = !h.m_bWord || ((b == 0 || !IsWordChar(t[b - 1]) || !IsWordChar(t[b])) &&
                                             (e == b || e >= m_len || !IsWordChar(t[e - 1]) || !IsWordChar(t[e])));
            // A match that fails the word test is not painted, but the walk still moves on past
            // it.
            if (word && !(b == prevB && e == prevE)) {
                if (b >= rangeEnd)
                    break;
                if (b < e) {
                    if (cond.m_nCondByte >= 0) {
                        // The condition reads the paint as it stands at the match start, including
                        // that of earlier items. For byte 1, the word 0x010A01 gives 10.
                        const uint32_t v = (Word(b) >> (8 * cond.m_nCondByte)) & 0xFF;
                        const bool eq = v == cond.m_nCondValue || (cond.m_nCondValue == 0 && v == 100);
                        // When equality is required, a condition value of 0 also accepts 100. A
                        // failed condition ends the whole item, not just this match.
                        if (cond.m_bCondEqual ? !eq : v == cond.m_nCondValue)
                            break;
                    }
                    if (h.m_bRightAll || h.m_bRightAllBeyond) {
                        Put(b, rangeEnd, SlotOf(h.m_nColor));
                        return h.m_bRightAllBeyond ? SlotOf(h.m_nColor) : 0;
                    }
                    Put(b, e, SlotOf(h.m_nColor));
                }
            }
            prevB = b;
            prevE = e;
            if (e >= tokenEnd)
                break;
            // Guarantees progress on empty matches. From 3, an empty match at 5 moves to 5; it is
            // found there again, ignored as the same span, and the walk goes on from 6.
            from = e == from ? from + 1 : e;
        }
        return 0;
    }

    /// The word at a position as a later pass reads it (before the range: the first word).
    uint32_t Word(int32_t i) const
    {
        // An empty range has no first word to read, so it yields 0.
        if (m_end <= m_call.first)
            return 0;
        return m_words[size_t(std::max(i, m_call.first))];
    }

    const CConfigCore& m_c;
    std::u16string m_text;
    std::u16string m_lower;
    CCall m_call;
    int32_t m_len = 0;
    int32_t m_end = 0;
    std::vector<uint32_t> m_words;
    std::vector<uint8_t> m_style;
};

std::u16string SeededLine(std::mt19937& rng)
{
    static const char16_t* const Fragments[] = {
        u"int",  u"return", u"Select", u"select", u"SELECT", u"null", u"NULL", u"TODO",  u"#pragma", u"0x1F",
        u"0xZZ", u"FIXME",  u"x",      u"intx",   u"_int",   u" ",    u" ",    u"  ",    u"//",      u"/*",
        u"*/",   u"\"",     u"'",      u"\\",     u"(",      u")",    u";",    u"=",     u"true",    u"Int",
    };
    std::u16string line;
    if (rng() % 10 == 0)
        line = u">";
    // One line in eight has at least 2200 units, enough to pass the 2084-unit margin used in the
    // find test. The others aim for 0 to 89, so empty lines occur. Whole fragments are appended,
    // so a line may end a little past its target.
    const size_t target = rng() % 8 == 0 ? 2200 + rng() % 5000 : rng() % 90;
    while (line.size() < target)
        line += Fragments[rng() % std::size(Fragments)];
    return line;
}

CCall SeededCall(std::mt19937& rng, int32_t len)
{
    CCall c;
    // The start may lie up to 5 units past the text, and the added 6 keeps the modulus above zero
    // for an empty line. The end is never below the start, which Words and Style rely on.
    c.first = int32_t(rng() % uint32_t(len + 6));
    c.end = c.first + int32_t(rng() % 260);
    if (rng() % 4 == 0)
        c.end = std::max(c.first, len + int32_t(rng() % 20));
    static const uint8_t Attrs[] = {0, 0, 0x10, 0x20, 0x40};
    c.attr = Attrs[rng() % std::size(Attrs)];
    // Forms 0 and 1 are the full colouring, 2 leaves out the extras, and 3 leaves them out and
    // sets attrOnly as well.
    const uint32_t form = rng() % 4;
    c.noExtras = form == 2 || form == 3;
    c.attrOnly = form == 3;
    static const uint32_t Defaults[] = {0x010101, 0x3B3B3B, 0x0A0A0A};
    c.defColor = Defaults[rng() % std::size(Defaults)];
    c.tabMode = uint8_t(rng() % 3);
    if (rng() % 3 == 0) {
        c.tagPos = int32_t(rng() % uint32_t(len + 1));
        c.tagLen = int32_t(rng() % 4);
    }
    return c;
}

std::string Describe(const std::u16string& line, const CCall& c)
{
    std::string s = "line (" + std::to_string(line.size()) + " units): ";
    for (size_t i = 0; i < std::min<size_t>(line.size(), 160); ++i)
        s += char(line[i] < 128 ? line[i] : '?');
    return s + "\nfirst " + std::to_string(c.first) + " end " + std::to_string(c.end) + " attr " +
           std::to_string(c.attr) + " noExtras " + std::to_string(c.noExtras) + " attrOnly " +
           std::to_string(c.attrOnly) + " default " + std::to_string(c.defColor) + " tag " +
           std::to_string(c.tagPos) + "+" + std::to_string(c.tagLen) + " tab marks " + std::to_string(c.tabMode);
}

TEST(ColorPosModel, EveryFormAndRangeEqualsTheReference)
{
    colourtest::CColourDoc d(colourtest::Fixture("cpp"));
    // Without regular expressions in the fixture, the Regex walk would go unchecked.
    ASSERT_FALSE(d.config->m_aSlots[0].m_aRegex.empty());
    // The fixed seed makes a failing iteration repeatable. Adding or reordering draws in the
    // seeded functions changes the lines that follow.
    std::mt19937 rng(6701);
    int highlighted = 0;
    for (int iter = 0; iter < 6000; ++iter) {
        const std::u16string line = SeededLine(rng);
        const CCall call = SeededCall(rng, int32_t(line.size()));
        SCOPED_TRACE(Describe(line, call));
        CReference ref(*d.config, line, call);
        const uint32_t expected = ref.Run();

        const CRuns got = colourtest::Colour(d.doc, line, call);
        ASSERT_EQ(got.result, expected);
        ASSERT_EQ(got.words, ref.Words());
        ASSERT_EQ(got.style, ref.Style());
        ASSERT_EQ(got.after, std::vector<uint32_t>(12, 0xFFFFFFFFu)) << "12 sentinel words after sizing";
        highlighted += std::any_of(got.words.begin(), got.words.end(), [](uint32_t w) {
            const uint32_t back = (w >> 8) & 0xFF;
            return back >= 14 && back <= 23;
        });

        CColorArrayInfo cachedInfo;
        // The key differs on each iteration, so one line's entry is not asked for by another.
        const uint32_t cached = d.doc.CalcColorPosCached(
            &cachedInfo, line.c_str(), int32_t(line.size()), call.first, call.end, call.attr, call.tabMode,
            call.noExtras, call.attrOnly, call.defColor, call.tagPos, call.tagLen, 0, ov::CColorCacheKey{iter, 0});
        const CRuns fromCache = colourtest::Take(cachedInfo, cached);
        // The cached result comes from the wider window: a whole-line word beyond the
        // caller's visible end counts there, so only the runs are compared.
        (void)cached;
        ASSERT_EQ(fromCache.words, ref.Words());
        ASSERT_EQ(fromCache.style, ref.Style());
        // Must come before the next check, which reads four elements from the start.
        ASSERT_GE(fromCache.after.size(), 4u);
        ASSERT_EQ(std::vector<uint32_t>(fromCache.after.begin(), fromCache.after.begin() + 4),
                  std::vector<uint32_t>(4, 0xFFFFFFFFu))
            << "4 sentinel words after a cached copy";
    }
    // Guards against a run that passes because hardly any line holds a highlight word.
    EXPECT_GT(highlighted, 500) << "the seeded lines reach the keyword pass";
}

TEST(ColorPosModel, FindHighlightIsLaidOverTheReference)
{
    colourtest::CColourDoc d(colourtest::Fixture("cpp"));
    CColorInfo& ci = d.config->m_ColorInfo;
    // The slots set below go up to 106, so the tables must reach that far; added entries inherit
    // and paint nothing.
    for (std::vector<uint32_t>* colours : {&ci.m_adwTextColor, &ci.m_adwBackColor})
        if (colours->size() < 110)
            colours->resize(110, ColorInherit);
    if (ci.m_anAttr.size() < 110)
        ci.m_anAttr.resize(110, 0);
    for (unsigned slot : {4u, 105u, 106u})
        colourtest::SetSlot(*d.config, slot, 0x00FF00 + slot, ColorInherit, 0);
    // With a maximum of 2, three entries are still expected below: the newest in slot 4 and two
    // older ones in 105 and 106.
    d.config->m_CustomizeInfo.m_nMaxFindHilite = 2;
    SetFindHiliteString(&d.doc, u"Int", 0);
    SetFindHiliteString(&d.doc, u"select", 0x40);
    SetFindHiliteString(&d.doc, u"NULL", 0x2);
    ASSERT_EQ(d.doc.m_aFindHilite.size(), 3u);
    ASSERT_EQ(d.doc.m_bFindHiliteOn, 1);
    std::mt19937 rng(7303);
    int found = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        const std::u16string line = SeededLine(rng);
        const CCall call = SeededCall(rng, int32_t(line.size()));
        SCOPED_TRACE(Describe(line, call));
        CReference ref(*d.config, line, call);
        const uint32_t expected = ref.Run();
        // Long lines are coloured a little beyond the visible end unless a pass needs them whole.
        const int32_t length = int32_t(line.size());
        const int32_t visEnd = std::min(length, call.end);
        const bool whole = !call.noExtras && d.config->m_CustomizeInfo.m_bHilite &&
                           !d.config->m_aSlots[call.attr & 7].m_aRegex.empty();
        // A line of 5000 units with its visible end at 100 is searched up to 2184. If exactly 2084
        // units or fewer remain after the visible end, the whole line is searched.
        const int32_t len = length - visEnd > 2084 && !whole ? visEnd + 2084 : length;
        // Must follow Run, since the find slots go over its paint. The returned colour is not
        // affected.
        ref.LayFind(d.doc.m_aFindHilite, len);

        const CRuns got = colourtest::Colour(d.doc, line, call);
        ASSERT_EQ(got.result, expected);
        ASSERT_EQ(got.words, ref.Words());
        ASSERT_EQ(got.style, ref.Style());
        found += std::any_of(got.words.begin(), got.words.end(), [](uint32_t w) { return (w & 0xFF) == 4; });
    }
    EXPECT_GT(found, 300) << "the seeded lines hold the newest find string";
}

}  // namespace

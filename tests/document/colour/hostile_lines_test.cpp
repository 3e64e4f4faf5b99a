// Hostile lines through the colouring of a line: surrogate pairs and lone halves at the
// edges of comments, strings, escapes, keywords and find matches, tabs, zero-width and
// combining marks, a lone CR inside a line, deep nesting, keywords at the line's end,
// empty and case rules and expressions with empty matches. For every line, start state
// and window: the array holds one word per unit of the window and the sentinels after
// it, and the two halves of every surrogate pair are coloured alike.

#include "core/document/colour/color_pos.h"
#include "core/document/colour/colour_state.h"
#include "core/runtime/config/config_core.h"
#include "core/search/find_flags.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/support/text/hostile_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using colourtest::CColourDoc;
using ov::test::UnitEscaped;

constexpr uint32_t Red = 0x0000FF;

bool IsHigh(char16_t u) { return (u & 0xFC00) == 0xD800; }
bool IsLow(char16_t u) { return (u & 0xFC00) == 0xDC00; }

/// The C-like configuration with visible slots, keywords of every rule (whole word, inside
/// words, matching case, running to the line's end, one that begins with a pair, one of a
/// lone half, an empty one) and expressions, one of which matches empty strings.
std::unique_ptr<CConfigCore> Hostile()
{
    auto c = colourtest::CLike();
    for (unsigned slot : {3u, 4u, 8u, 9u, 10u, 11u, 13u})
        colourtest::SetSlot(*c, slot, Red, ColorInherit, 0);
    for (unsigned slot = 14; slot <= 23; ++slot)
        colourtest::SetSlot(*c, slot, Red + slot, ColorInherit, slot % 2 ? 2 : 0);
    ov::AddHiliteWord(*c, 0, u"int", 0, HiliteWholeWord);
    ov::AddHiliteWord(*c, 0, u"Ret", 1, HiliteCase);
    ov::AddHiliteWord(*c, 0, u"#", 2, HiliteRightAll);
    ov::AddHiliteWord(*c, 0, u"\U0001F600x", 3, 0);
    ov::AddHiliteWord(*c, 0, u"a\xD83D", 4, 0);
    ov::AddHiliteWord(*c, 0, u"", 5, 0);
    ov::AddHiliteWord(*c, 0, u"\u00C9t\u00E9", 6, 0);
    ov::AddHiliteWord(*c, 0, u"x*", 7, HiliteRegExp);
    ov::AddHiliteWord(*c, 0, u"\\b", 8, HiliteRegExp);
    ov::AddHiliteWord(*c, 0, u"[^a-z]", 9, HiliteRegExp);
    c->MarkFirstChars(0);
    return c;
}

std::vector<std::u16string> HostileLines()
{
    std::vector<std::u16string> lines = {
        u"\U0001F600int\U0001F600",
        u"x int",
        u"int \xD83D",
        u"\xDE00int",
        u"\"\U0001F600\"",
        u"/*\U0001F600*/\U0001F600",
        u"\"\\\U0001F600\" \U0001F600",
        u"'\\\xD83D' \xDE00'",
        u"// \U0001F600",
        u"a\U0001F600x a\xD83D\xDE00",
        u"\U0001F600#\U0001F600",
        u"\t\t\U0001F600\t",
        u"e\u0301\u200B\U0001F600\u200D\U0001F600",
        u"a\rb /* \r */ \"\r\"",
        u"\u00C9T\u00C9 \u00E9t\u00E9",
        u"Ret ret RET",
        u"\"unterminated \U0001F600",
        u"/* open \U0001F600",
        u"\xD83D",
        u"\xDE00",
        u"\xDE00\xD83D",
    };
    std::u16string nested;
    for (int i = 0; i < 400; ++i)
        nested += i % 3 == 0 ? u"((" : i % 3 == 1 ? u"/*\"" : u"\U0001F600\\";
    lines.push_back(nested);
    std::u16string pairs;
    for (int i = 0; i < 3000; ++i)
        pairs += u"\U0001F600";
    lines.push_back(pairs);
    return lines;
}

/// Where a line's colours break a rule, or empty.
std::string Broken(const std::u16string& line, int32_t first, int32_t end, const colourtest::CRuns& r)
{
    if (r.words.size() != size_t(end - first))
        return "words " + std::to_string(r.words.size()) + " for a window of " + std::to_string(end - first);
    if (r.after.empty() || r.after.front() != 0xFFFFFFFFu)
        return "no sentinel after the window";
    for (int32_t i = std::max(first, 0); i + 1 < end && i + 1 < int32_t(line.size()); ++i) {
        if (!IsHigh(line[size_t(i)]) || !IsLow(line[size_t(i + 1)]) || i + 1 <= first)
            continue;
        const size_t k = size_t(i - first);
        if (r.words[k] != r.words[k + 1] || r.style[k] != r.style[k + 1])
            return "the pair at " + std::to_string(i) + " is split";
    }
    return {};
}

TEST(ColourHostileLines, EveryWindowHoldsItsUnitsAndNoPairIsSplit)
{
    for (const bool findShown : {false, true}) {
        CColourDoc d(Hostile());
        if (findShown) {
            d.config->m_CustomizeInfo.m_nMaxFindHilite = 5;
            // Find strings of a lone half, of a pair and of a pair's first half with a letter,
            // and an expression with empty matches.
            SetFindHiliteString(&d.doc, u"(?=n)|x?", ovFindReplaceRegExp);
            SetFindHiliteString(&d.doc, u"\xD83D", ovFindReplaceCase);
            SetFindHiliteString(&d.doc, u"\xDE00i", 0);
            SetFindHiliteString(&d.doc, u"\U0001F600", 0);
        }
        // The rules are in force: the pair is found and the keyword is coloured.
        const colourtest::CRuns plain = colourtest::Colour(d.doc, u"\U0001F600int x");
        ASSERT_EQ(plain.words.size(), 7u);
        EXPECT_EQ(plain.words[0] & 0xFF, findShown ? 4u : 23u) << "the pair as the find string, or not a letter";
        EXPECT_EQ(plain.words[3] & 0xFF, 14u) << "int";
        for (const std::u16string& line : HostileLines()) {
            const int32_t n = int32_t(line.size());
            for (const uint8_t attr : {uint8_t(0), uint8_t(0x10), uint8_t(0x20), uint8_t(0x40)}) {
                for (const auto& [first, end] : {std::pair{0, n}, std::pair{1, n}, std::pair{0, n + 3},
                                                 std::pair{n / 2, n / 2 + 1}, std::pair{n, n}}) {
                    if (first > end)
                        continue;
                    for (const bool noExtras : {false, true}) {
                        SCOPED_TRACE(UnitEscaped(line.substr(0, 60)) + " attr " + std::to_string(attr) + " window " +
                                     std::to_string(first) + "-" + std::to_string(end) + " noExtras " +
                                     std::to_string(noExtras) + " find " + std::to_string(findShown));
                        const colourtest::CRuns r =
                            colourtest::Colour(d.doc, line, {.first = first, .end = end, .attr = attr,
                                                             .noExtras = noExtras});
                        EXPECT_EQ(Broken(line, first, end, r), "");
                    }
                }
            }
        }
    }
}

}  // namespace

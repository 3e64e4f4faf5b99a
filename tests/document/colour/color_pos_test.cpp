// The colour runs of a line: the forms and passes of CalcColorPos, keyword highlighting,
// the colour triple table, the colour-array cache and the regular-expression match loop.

#include "core/document/colour/color_pos.h"
#include "core/document/colour/colour_state.h"
#include "core/document/colour/regex_for_each_match.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/hilite_store.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using colourtest::CCall;
using colourtest::CColourDoc;
using colourtest::Colour;
using colourtest::Slots;

// The tests compare slot numbers, not these colour values: a colour word holds a slot number per
// byte, and Slots turns one byte of each word into a letter or digit, byte 0 for the text and byte
// 1 for the background. A colour matters only in being something other than ColorInherit, because
// an inheriting slot leaves the byte of the layer below in place.
constexpr uint32_t Red = 0x0000FF;
constexpr uint32_t Grey = 0xEEEEEE;

/// The C-like configuration with visible text colours for the slots the tests read: the
/// highlight slots, comments, strings, quote line, matching tag, script and inside a tag
/// write their text byte only; the bookmark its background only.
std::unique_ptr<CConfigCore> Visible()
{
    auto c = colourtest::CLike();
    // With the background inherited, a run of one of these slots changes the text byte and leaves
    // whatever background lies under it readable.
    for (unsigned slot : {3u, 8u, 9u, 10u, 11u, 13u, 58u})
        colourtest::SetSlot(*c, slot, Red, ColorInherit, 0);
    // These ten slots belong to the highlight words: a word of colour n is drawn with slot 14 + n
    // and shows as the digit n, so colour 4 is slot 18.
    for (unsigned slot = 14; slot <= 23; ++slot)
        colourtest::SetSlot(*c, slot, Red, ColorInherit, 0);
    colourtest::SetSlot(*c, 59, ColorInherit, Grey, 0);
    return c;
}

// Each tuple is the word, its colour number and its Hilite flags. The words go into kind 0, the
// kind a line has when it starts with attribute 0.
std::unique_ptr<CConfigCore> WithWords(std::vector<std::tuple<std::u16string, int8_t, uint64_t>> words)
{
    auto c = Visible();
    for (auto& [word, color, flags] : words)
        ov::AddHiliteWord(*c, 0, word, color, flags);
    // Runs after the last word is added, and for the same kind 0 that the words were added to.
    c->MarkFirstChars(0);
    return c;
}

// The range 7 to 9 is a marker: had the call prepared the array before looking at the text, it
// would have become 0 to 5. The cached form must give the same answer and leave the same range.
TEST(ColorPos, NullTextGives105AndLeavesTheArray)
{
    CColourDoc d(Visible());
    CColorArrayInfo info;
    info.m_nFrom = 7;
    info.m_nTo = 9;
    EXPECT_EQ(d.doc.CalcColorPos(&info, nullptr, 0, 0, 5, 0, 0, false, false, 0x010101, 0, 0, 0), 105u);
    EXPECT_EQ(info.m_nFrom, 7);
    EXPECT_EQ(info.m_nTo, 9);
    EXPECT_EQ(d.doc.CalcColorPosCached(&info, nullptr, 0, 0, 5, 0, 0, false, false, 0x010101, 0, 0, 0, {1, 0}), 105u);
}

TEST(ColorPos, AnArrayThatCannotBeSizedGives105WithBothArraysEmptied)
{
    CColourDoc d(Visible());
    const uint64_t saved = g_uMaxAllocSize;
    // 2000 units need 2000 four-byte colour words, 8000 bytes, which is over this limit, while
    // 2000 style bytes alone would fit. Both arrays must still come out empty, so that they never
    // differ in length.
    g_uMaxAllocSize = 4096;
    CColorArrayInfo info;
    const std::u16string line(2000, u'x');
    EXPECT_EQ(Colour(d.doc, line, {.first = 0, .end = 2000}).result, 105u);
    EXPECT_EQ(d.doc.CalcColorPos(&info, line.c_str(), 2000, 0, 2000, 0, 0, false, false, 0x010101, 0, 0, 0), 105u);
    EXPECT_TRUE(info.m_adwColor.empty());
    EXPECT_TRUE(info.m_abFont.empty());
    // The limit is global to the process. The checks above are EXPECTs, which carry on after a
    // failure, so this line is reached and later tests can allocate again.
    g_uMaxAllocSize = saved;
}

TEST(ColorPos, EmptyLineGivesTheDefaultWordAndOnlySentinels)
{
    CColourDoc d(Visible());
    // The window is empty as well, so no colour word belongs to the line, and the twelve words
    // read after it must all still be the 0xFFFFFFFF sentinel.
    const colourtest::CRuns r = Colour(d.doc, u"", {.defColor = 0x050505});
    EXPECT_EQ(r.result, 0x050505u);
    EXPECT_TRUE(r.words.empty());
    EXPECT_EQ(r.after, std::vector<uint32_t>(12, 0xFFFFFFFFu));
}

TEST(ColorPos, ALineLongerThanTheLimitHasOnlyTheDefaultColour)
{
    CColourDoc d(WithWords({{u"int", 0, HiliteWholeWord}}));
    const int saved = g_nDisableCalcColor;
    // The limit is inclusive: 10000 units are still coloured and 10001 are not. Only the first
    // eight units are asked for, which shows that the length of the line decides and not the width
    // of the window.
    g_nDisableCalcColor = 10000;
    std::u16string line;
    while (line.size() < 10000)
        line += u"int ";
    line.resize(10000);
    EXPECT_EQ(Slots(Colour(d.doc, line, {.end = 8}), 0), "000.000.") << "at the limit lines are coloured";
    // One more unit, far outside the window, is enough to switch colouring off: the same eight
    // units now hold the default word instead of 000.000.
    line += u"x";
    const colourtest::CRuns r = Colour(d.doc, line, {.end = 8, .defColor = 0x020202});
    EXPECT_EQ(r.result, 0x020202u);
    EXPECT_EQ(r.words, std::vector<uint32_t>(8, 0x020202u));
    g_nDisableCalcColor = saved;
}

// The bookmark arrives as the default word 0x3B3B3B, slot 59 in each byte. Keywords and comments
// replace the text byte only, so the background stays b over all 11 units while the text byte
// changes.
TEST(ColorPos, EarlyColoursLieUnderEverythingElse)
{
    CColourDoc d(WithWords({{u"int", 0, HiliteWholeWord}}));
    // A bookmarked line: its background stays under keywords and comments.
    const colourtest::CRuns bookmarked = Colour(d.doc, u"int x; // c", {.defColor = 0x3B3B3B});
    EXPECT_EQ(Slots(bookmarked, 1), "bbbbbbbbbbb");
    EXPECT_EQ(Slots(bookmarked, 0), "000bbbbcccc");
    // The matching tag, and none for a length of 0.
    EXPECT_EQ(Slots(Colour(d.doc, u"a int bc", {.tagPos = 6, .tagLen = 2}), 0), "..000.mm");
    EXPECT_EQ(Slots(Colour(d.doc, u"a int bc", {.tagPos = 6, .tagLen = 0}), 0), "..000...");
    // The tag covers units 1 to 3 and the keyword units 2 to 4. The keyword is written later, so
    // only unit 1 keeps the m.
    EXPECT_EQ(Slots(Colour(d.doc, u"a int bc", {.tagPos = 1, .tagLen = 3}), 0), ".m000...") << "keywords over the tag";
}

TEST(ColorPos, QuoteLinesAndTheAttributeOnlyForm)
{
    CColourDoc d(WithWords({{u"int", 0, HiliteWholeWord}}));
    // The leading > makes this a quote line, whose colour fills whatever the keyword, the strings
    // and the comment leave free.
    const std::u16string line = u">int 'a' \"b\" // c";
    EXPECT_EQ(Slots(Colour(d.doc, line), 0), "q000qsssqdddqcccc");
    // With noExtras the quote colour and the keyword both go, while strings and comments, which
    // come from the tokenizer, remain.
    EXPECT_EQ(Slots(Colour(d.doc, line, {.noExtras = true}), 0), ".....sss.ddd.cccc") << "not in the link query";
}

// One highlighting case: the words to install, the line to colour, the expected text byte of each
// unit and the expected return value.
struct CWordCase {
    const char* name;
    std::vector<std::tuple<std::u16string, int8_t, uint64_t>> words;
    std::u16string line;
    std::string slots;  // text byte, see colourtest::Slots
    // The return value is the default word unless something colours on past the line. The
    // whole-line word of colour 4 gives slot 18 in each byte, 0x121212.
    uint32_t result = 0x010101;
};

TEST(ColorPos, HighlightWords)
{
    // One-letter names keep the table rows short. E colours from the word to the end of the line;
    // L does that too and also changes the returned word.
    const uint64_t W = HiliteWholeWord, C = HiliteCase, E = HiliteRightAll, L = HiliteRightAllBeyond,
                   R = HiliteRegExp, T = HiliteInsideTag;
    const CWordCase cases[] = {
        {"shorter_word_of_a_prefix_pair", {{u"ab", 0, 0}, {u"abc", 1, 0}}, u"abcd", "00.."},
        {"whole_word_alone", {{u"cat", 0, W}}, u"a cat.", "..000."},
        {"whole_word_not_inside_cats", {{u"cat", 0, W}}, u"cats", "...."},
        {"whole_word_not_inside_concat", {{u"cat", 0, W}}, u"concat", "......"},
        {"plain_word_inside_words", {{u"cat", 0, 0}}, u"a cat. cats concat", "..000..000.....000"},
        {"ignore_case", {{u"select", 0, 0}}, u"SELECT x", "000000.."},
        {"match_case_not_other_case", {{u"Select", 0, C}}, u"SELECT Select", ".......000000"},
        {"to_end_stops_words_and_items",
         {{u"TODO", 2, C | E}, {u"int", 0, W}, {u"x+", 3, R}},
         u"int TODO int xx",
         "000.22222222222"},
        {"whole_line_word", {{u"#pragma", 4, C | L}}, u"  #pragma once", "..444444444444", 0x121212},
        {"line_comment_ends_highlighting", {{u"int", 0, W}}, u"int x; // int y", "000....cccccccc"},
        {"inside_tags_only_outside_a_tag", {{u"href", 0, T}}, u"href", "...."},
        {"regex_empty_matches_skipped", {{u"x*", 0, R}}, u"aaxx", "..00"},
        {"regex_optional_group", {{u"(foo)?", 0, R}}, u"a foo b foo", "..000...000"},
        {"regex_whole_word", {{u"[0-9]+", 0, R | W}}, u"12 a12 3", "00.....0"},
    };
    for (const CWordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own document and configuration, so words of one row cannot colour the
        // line of the next.
        CColourDoc d(WithWords(c.words));
        const colourtest::CRuns r = Colour(d.doc, c.line);
        EXPECT_EQ(Slots(r, 0), c.slots);
        EXPECT_EQ(r.result, c.result);
    }
}

TEST(ColorPos, ABackgroundConditionStopsTheItemAtTheFirstFailedMatch)
{
    // The regular-expression comment at the front carries a condition on the background slot under
    // the match: 10 is compared with the background byte, so the item applies on the default word
    // 0x0A0A0A and not on 0x010101.
    auto config = WithWords({{u"(?#_back_c==10)\\bFIXME\\b", 5, HiliteRegExp | HiliteCase}});
    // Turns the matching tag round: it now writes the background and leaves the text alone, so
    // that a tag can change what the condition sees.
    colourtest::SetSlot(*config, 58, ColorInherit, Grey, 0);
    CColourDoc d(std::move(config));
    const std::u16string line = u"FIXME FIXME";
    EXPECT_EQ(Slots(Colour(d.doc, line, {.defColor = 0x0A0A0A}), 0), "55555c55555") << "on background 10";
    EXPECT_EQ(Slots(Colour(d.doc, line, {.defColor = 0x010101}), 0), "...........") << "on another background";
    EXPECT_EQ(Slots(Colour(d.doc, line, {.defColor = 0x0A0A0A, .tagPos = 0, .tagLen = 2}), 0), "ccccccccccc")
        << "the first match fails on the tag's background, so the second is not tried";
}

TEST(ColorPos, EmbeddedRunsShowTheScriptBackgroundToTheRangeEnd)
{
    // Kind 1 is the page and kind 2 the script embedded in it. Slot 11 is then given a background
    // and no text colour, so the script is visible in byte 1 alone.
    auto config = scantest::MakeConfig(1, scantest::Html, {{2, scantest::JavaScript}});
    config->m_CustomizeInfo.m_bHilite = true;
    colourtest::SetSlot(*config, 11, ColorInherit, Grey, 0);
    CColourDoc d(std::move(config));
    // The element's start tag opens the script kind; plain text and tags after it apply no
    // background of their own.
    const std::u16string line = u"a <script>var x;</script> after";
    // The window runs three units past the end of the line. Those units, the end tag and the text
    // after it must show the script background too, since nothing later writes a background over
    // it.
    const colourtest::CRuns r = Colour(d.doc, line, {.end = int32_t(line.size()) + 3});
    const std::string back = Slots(r, 1);
    EXPECT_EQ(back.substr(0, 2), "..") << back;
    EXPECT_EQ(back.substr(2), std::string(line.size() + 3 - 2, 'x')) << back;
    EXPECT_EQ(r.result, 0x0B0B0Bu);
}

// The host's loader fills an embedded kind with its delimiters and highlight words the
// first time the kind is met; the script's own words are then highlighted in its runs.
int LoadScriptWords(CDocCore* doc, int slot, const char16_t* name, void*)
{
    if (std::u16string_view(name) != u"JavaScript")
        return 1;
    // The document sees its configuration as const, but the object made by the test is not const,
    // so casting it away and writing is well defined.
    auto* config = const_cast<CConfigCore*>(doc->m_pConfig);
    ov::AddHiliteWord(*config, uint8_t(slot), u"var", 3, HiliteWholeWord | HiliteCase);
    config->FillSlotFromProps(unsigned(slot), scantest::Props(scantest::JavaScript, 0));
    return 0;
}

TEST(ColorPos, AnEmbeddedKindGetsItsWordsFromTheHostLoader)
{
    // Attribute 2 maps to index 10 and index 10 to the name JavaScript, the one name the loader
    // accepts. Other attributes map to index 30, which does not lead to the script's words.
    struct CPageDoc : CDocCore {
        uint32_t ConfigIndexOfAttr(uint8_t attr) const override { return attr == 2 ? 10 : 30; }
        const char16_t* EmbeddedConfigName(uint32_t index) const override { return index == 10 ? u"JavaScript" : u""; }
    };
    auto config = scantest::MakeConfig(1, scantest::Html);
    config->m_CustomizeInfo.m_bHilite = true;
    // Slot 17 is the slot of word colour 3, the colour the loader gives to var, which is why the
    // script's keyword shows as 333.
    colourtest::SetSlot(*config, 17, Red, ColorInherit, 0);
    CPageDoc doc;
    doc.m_pConfig = config.get();
    ov::InstallTokenizer(&doc);
    g_HostSettings.m_pfnLoadConfigAttr = &LoadScriptWords;
    // var occurs at units 0, 12 and 22: before the element, in the script's code and in its line
    // comment. Only the one at 12 may take the word's colour.
    const std::u16string line = u"var <script>var x; // var</script>";
    const std::string text = Slots(Colour(doc, line), 0);
    // The hook is global, so it is cleared as soon as the line is coloured, before the checks and
    // before another test can reach it.
    g_HostSettings.m_pfnLoadConfigAttr = nullptr;
    EXPECT_EQ(text.substr(0, 3), "...") << "not outside the script: " << text;
    EXPECT_EQ(text.substr(12, 3), "333") << text;
    EXPECT_EQ(text.substr(22, 3), "ccc") << "not in the script's line comment: " << text;
}

TEST(ColorPos, InsideTagsOnlyWordsOfTheHtmlFixture)
{
    CColourDoc d(colourtest::Fixture("html"));
    // href occurs at units 5 and 14 and div at 1 and 19. The probes at 15 and 20 therefore lie
    // inside the second occurrences, outside the tag.
    const std::u16string line = u"<div href=\"x\">href div</div>";
    const std::string back = Slots(Colour(d.doc, line), 1);
    const auto at = [&](size_t pos) { return back[pos]; };
    EXPECT_EQ(at(5), '7') << "href inside the tag: " << back;
    EXPECT_NE(at(15), '7') << "href outside a tag: " << back;
    EXPECT_EQ(at(1), '8') << "div in the tag: " << back;
    EXPECT_EQ(at(20), '8') << "div outside a tag: " << back;
}

TEST(ColorPos, AMarkdownCodeBlockLineIsScript)
{
    CColourDoc d(Visible());
    CMarkdownData markdown;
    // The array is indexed by line number, which reaches the colouring through m_nKey: key 2 picks
    // the entry that makes the line script, and key 1 picks a 0 and leaves the line plain.
    markdown.m_anHeading = {0, 0, 23264};
    d.doc.m_pMarkdown = &markdown;
    const std::u16string line = u"int x";
    for (int64_t key : {2, 1}) {
        CColorArrayInfo info;
        info.m_nKey = key;
        // The line has five units and the window seven, so the script colour must also fill the
        // two units past the end.
        const uint32_t result = d.doc.CalcColorPos(&info, line.c_str(), 5, 0, 7, 0, 0, false, false, 0x010101, 0, 0, 0);
        const std::string slots = Slots(colourtest::Take(info, result), 0);
        EXPECT_EQ(result, key == 2 ? 0x0B0B0Bu : 0x010101u);
        EXPECT_EQ(slots, key == 2 ? "xxxxxxx" : ".......");
    }
    // markdown is destroyed before d, being declared after it, so the document must let go of the
    // pointer first.
    d.doc.m_pMarkdown = nullptr;
}

TEST(ColorPos, TheAttributeOnlyFormWritesOnlyTokenRuns)
{
    CColourDoc d(WithWords({{u"int", 0, HiliteWholeWord}, {u"TODO", 1, HiliteCase | HiliteRightAll}}));
    const std::u16string line = u">int 'a' TODO // c";
    // The line offers a quote mark, a keyword and a word that colours to the end of the line, and
    // none of them may show. Only the string at units 5 to 7 and the comment at 14 to 17 replace
    // the default word.
    const colourtest::CRuns r = Colour(d.doc, line, {.noExtras = true, .attrOnly = true, .defColor = 0x3B3B3B});
    EXPECT_EQ(Slots(r, 0), "bbbbbsssbbbbbbcccc");
    EXPECT_EQ(r.result, 0x3B3B3Bu);
}

TEST(ColorPos, AStartAttributeDecidesTheWholeLineQuestionByItsKind)
{
    // The only regular-expression item belongs to kind 0. The low bits of the attribute choose the
    // kind, so 0x10 and 0x60 both ask about kind 0 and need the whole line, while 0x11 and 0x17
    // ask about kinds without such an item. A true second argument also makes the answer false.
    auto config = WithWords({{u"y+", 0, HiliteRegExp}});
    CColourDoc d(std::move(config));
    // A line far longer than the window past the visible end needs the whole line only for
    // a kind with regular-expression items, whatever the comment and string bits say.
    EXPECT_TRUE(d.doc.NeedLengthCalcColorPos(0x10, false, false));
    EXPECT_TRUE(d.doc.NeedLengthCalcColorPos(0x60, false, false));
    EXPECT_FALSE(d.doc.NeedLengthCalcColorPos(0x11, false, false));
    EXPECT_FALSE(d.doc.NeedLengthCalcColorPos(0x10, true, false));
    EXPECT_FALSE(d.doc.NeedLengthCalcColorPos(0x17, false, false));
}

TEST(ColorPos, MapColorKindTable)
{
    // Several slots can share one kind, as 5 and 75 both give 0. Slots 1 and 58 belong to none and
    // give -1.
    const std::pair<uint8_t, int> cases[] = {{5, 0},  {75, 0}, {6, 1},  {76, 1}, {7, 2},  {77, 2},  {83, 3},
                                             {84, 3}, {85, 4}, {86, 4}, {8, 5},  {9, 6},  {45, 7},  {46, 8},
                                             {87, 9}, {88, 10}, {48, 11}, {57, 20}, {4, 21}, {1, -1}, {58, -1}};
    for (const auto& [slot, kind] : cases)
        EXPECT_EQ(MapColorKind(slot), kind) << int(slot);
}

TEST(ColorPos, AReusedArrayKeepsNoStyleOfTheLineBefore)
{
    auto config = WithWords({{u"int", 0, HiliteWholeWord}});
    // Slot 14 is the slot of word colour 0, so int is drawn with this attribute, which appears as
    // 0x10 in the style bytes.
    config->m_ColorInfo.m_anAttr[14] = 2;  // bold keywords
    CColourDoc d(std::move(config));
    CColorArrayInfo info;
    d.doc.CalcColorPos(&info, u"int int", 7, 0, 7, 0, 0, false, false, 0x010101, 0, 0, 0);
    EXPECT_EQ(info.m_abFont[0], 0x10);
    // The same array is used again for a line without keywords. Units 0 to 2 held 0x10 after the
    // first call and must read 0 now; a style byte left over would draw abc bold.
    d.doc.CalcColorPos(&info, u"abc", 3, 0, 3, 0, 0, false, false, 0x010101, 0, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(info.m_abFont.begin(), info.m_abFont.begin() + 3), std::vector<uint8_t>(3, 0));
}

TEST(ColorPos, SetFindHiliteStringSwitchesTheHighlightOn)
{
    // Counts the notifications, so that the second call with equal text and flags can be shown to
    // cause none.
    struct CCountingDoc : CDocCore {
        int changes = 0;
        void OnFindHiliteChanged() override { ++changes; }
    } doc;
    SetFindHiliteString(&doc, u"abc", 0);
    EXPECT_EQ(doc.m_bFindHiliteOn, 1);
    EXPECT_EQ(doc.changes, 1);
    SetFindHiliteString(&doc, u"abc", 0);
    EXPECT_EQ(doc.changes, 1) << "already on and unchanged";
}

// The counts are nothing, a handful, and 131075 units, which four threads cannot share equally: 4
// times 32768 leaves 3, and those last units must be copied as well.
TEST(ColorPos, CopyCharsFastCopiesOnOneOrSeveralThreads)
{
    const int saved = g_nMaxThread;
    for (const int threads : {1, 4}) {
        for (const int64_t count : {int64_t(0), int64_t(5), int64_t(0x20000 + 3)}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " units");
            g_nMaxThread = threads;
            // The factor 7919 is odd, so 65536 neighbouring units all differ, and a block copied
            // to a slightly wrong place shows up in the comparison.
            std::u16string source(size_t(count), u'a');
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = char16_t(i * 7919);
            // The extra z behind the copied units is a guard: it must survive, which shows that
            // nothing is written past count.
            std::u16string target(size_t(count) + 1, u'z');
            CopyCharsFast(target.data(), source.data(), count);
            EXPECT_EQ(target.substr(0, size_t(count)), source);
            EXPECT_EQ(target.back(), u'z');
        }
    }
    // Restored before the ASSERT below, which would leave the function on failure and so skip a
    // later restore.
    g_nMaxThread = saved;
    CBuf<char16_t, int64_t> buf;
    ASSERT_TRUE(buf.TryGetBuf(10));
    FreeWideBuf(buf);
    EXPECT_EQ(buf.m_p, nullptr);
    EXPECT_EQ(buf.m_n, 0);
}

// ---- The triple table ----

TEST(TripleTable, ApplyingATripleEqualsThePlainInsertion)
{
    // A fixed seed gives the same colours, contents and ranges on each run, so a failing slot can
    // be reproduced.
    std::mt19937 rng(671);
    auto config = std::make_unique<CConfigCore>();
    config->m_ColorInfo.SetExtraItems(29);
    CColorInfo& ci = config->m_ColorInfo;
    for (unsigned slot = 0; slot < ci.GetCount(); ++slot) {
        const uint32_t pick = rng() % 4;
        // A quarter of the text colours inherit, a quarter are the default and the rest are real
        // colours. These cases decide which bytes a slot writes, so the table has to cover each of
        // them.
        ci.m_adwTextColor[slot] = pick == 0 ? ColorInherit : pick == 1 ? ColorDefault : rng() & 0xFFFFFF;
        ci.m_adwBackColor[slot] = rng() % 3 == 0 ? ColorInherit : rng() & 0xFFFFFF;
        ci.m_anAttr[slot] = int32_t(rng() % 7);
    }
    CColourDoc d(std::move(config));
    // The table is built once the slot colours and attributes are final, since it has to give the
    // same results as insertion from those values.
    d.doc.BuildScTripleTable();
    for (unsigned slot = 0; slot < d.config->m_ColorInfo.GetCount(); ++slot) {
        SCOPED_TRACE(slot);
        CColorArrayInfo plain;
        // The array covers units 3 to 70, which makes the 67 entries filled with random words and
        // styles below; whatever a slot leaves alone must keep its old random value.
        ASSERT_TRUE(d.doc.AllocColorArrayInfo(&plain, 3, 70, 1));
        for (size_t i = 0; i < 67; ++i) {
            plain.m_adwColor[i] = uint32_t(rng());
            plain.m_abFont[i] = uint8_t(rng());
        }
        CColorArrayInfo triple = plain;
        // Both ends are drawn from 0 to 79, so some ranges are reversed or empty and some reach
        // outside 3 to 70. The two roads must agree on those as well.
        const int32_t from = int32_t(rng() % 80), to = int32_t(rng() % 80);
        plain.InsertColorPos(from, to, uint8_t(slot), false, false);
        d.doc.ApplyScTriple(&triple, from, to, uint8_t(slot));
        EXPECT_EQ(triple.m_adwColor, plain.m_adwColor);
        EXPECT_EQ(triple.m_abFont, plain.m_abFont);
    }
}

// ---- The cache ----

uint32_t Cached(CDocCore& doc, CColorArrayInfo& info, const std::u16string& line, int32_t first, int32_t end,
                ov::CColorCacheKey key)
{
    return doc.CalcColorPosCached(&info, line.c_str(), int32_t(line.size()), first, end, 0, 0, false, false,
                                  0x010101, 0, 0, 0, key);
}

TEST(ColorCache, AnEditOfTheCachedLineIsSeen)
{
    CTestDoc doc;
    auto config = WithWords({{u"int", 0, HiliteWholeWord}});
    doc.m_pConfig = config.get();
    ov::InstallTokenizer(&doc);
    doc.AppendLines({u"x int"});
    CColorArrayInfo info;
    // Taken before the edit, to show that typing changes the revision and with it the key.
    const ov::CColorCacheKey before = doc.ColorCacheKeyOf(0);
    Cached(doc, info, doc.TextOf(0), 0, 5, before);
    EXPECT_EQ(Slots(colourtest::Take(info, 0), 0), "..000");
    CPointU caret{0, 0};
    TypeText(doc, caret, u"a");
    const ov::CColorCacheKey after = doc.ColorCacheKeyOf(0);
    EXPECT_NE(after.m_nRevision, before.m_nRevision);
    // The counter goes up when colours are computed and stays put when they are copied from the
    // cache, which is how these tests tell the two apart.
    const uint64_t computes = doc.ColourState().m_nCacheComputes;
    Cached(doc, info, doc.TextOf(0), 0, 6, after);
    EXPECT_EQ(doc.ColourState().m_nCacheComputes, computes + 1);
    // The typed a moves int from unit 2 to unit 3. A stale copy would still show ..000 at the
    // front.
    EXPECT_EQ(Slots(colourtest::Take(info, 0), 0), "...000");
}

// The first request stores more than its own 200 units: the range kept reaches past 120200 but not
// to 140200. A window wholly inside it is copied, and any other is computed again.
TEST(ColorCache, WindowsInsideTheCachedRangeAreCopiedOthersRecomputed)
{
    CColourDoc d(WithWords({{u"int", 0, HiliteWholeWord}}));
    std::u16string line;
    while (line.size() < 200000)
        line += u"int x ";
    const ov::CColorCacheKey key{4, 9};
    CColorArrayInfo info;
    const uint64_t start = d.doc.ColourState().m_nCacheComputes;
    Cached(d.doc, info, line, 100000, 100200, key);
    EXPECT_EQ(d.doc.ColourState().m_nCacheComputes, start + 1);
    Cached(d.doc, info, line, 120000, 120200, key);
    EXPECT_EQ(d.doc.ColourState().m_nCacheComputes, start + 1) << "inside the cached window";
    // The text repeats every 6 units and 120000 is a multiple of 6, so the copied window starts
    // exactly on an int. A copy taken from a wrong offset would shift this pattern.
    EXPECT_EQ(Slots(colourtest::Take(info, 0), 0).substr(0, 12), "000...000...");
    Cached(d.doc, info, line, 140000, 140200, key);
    EXPECT_EQ(d.doc.ColourState().m_nCacheComputes, start + 2) << "outside it";
    // Same line and same window as the call before, so only the changed revision can cause the
    // computation.
    Cached(d.doc, info, line, 140000, 140200, ov::CColorCacheKey{4, 10});
    EXPECT_EQ(d.doc.ColourState().m_nCacheComputes, start + 3) << "another revision of the line";
    d.Reinstall();
    EXPECT_TRUE(d.doc.ColourState().m_aCache.empty()) << "a configuration install empties the cache";
}

TEST(ColorCache, TheLeastRecentlyUsedArrayGoesFirst)
{
    CColourDoc d(Visible());
    CColorArrayInfo info;
    for (int64_t line = 0; line < 256; ++line)
        Cached(d.doc, info, u"text", 0, 4, {line, 0});
    Cached(d.doc, info, u"text", 0, 4, {0, 0});  // line 0 becomes the most recent
    Cached(d.doc, info, u"text", 0, 4, {256, 0});
    const auto& cache = d.doc.ColourState().m_aCache;
    ASSERT_EQ(cache.size(), 256u);
    EXPECT_EQ(cache.front()->m_info.m_nKey, 2) << "line 1 was the least recently used";
    EXPECT_EQ(cache.back()->m_info.m_nKey, 256);
    EXPECT_EQ(cache[cache.size() - 2]->m_info.m_nKey, 0);
    const uint64_t computes = d.doc.ColourState().m_nCacheComputes;
    Cached(d.doc, info, u"text", 0, 4, {1, 0});
    EXPECT_EQ(d.doc.ColourState().m_nCacheComputes, computes + 1) << "an evicted line is computed again";
}

TEST(ColorCache, ClearingTheColoursEmptiesTheCache)
{
    // Makes the constructors usable and ClearColors callable from the test.
    struct CDoc : CBasicDoc {
        using CBasicDoc::CBasicDoc;
        using CBasicDoc::ClearColors;
    };
    auto config = Visible();
    CDoc doc(config.get(), nullptr);
    CColorArrayInfo info;
    Cached(doc, info, u"text", 0, 4, {0, 0});
    EXPECT_EQ(doc.ColourState().m_aCache.size(), 1u);
    doc.ClearColors();
    EXPECT_TRUE(doc.ColourState().m_aCache.empty());
    // A separated-values mode change recolours every view: the cache goes too.
    Cached(doc, info, u"text", 0, 4, {0, 0});
    ASSERT_EQ(doc.ColourState().m_aCache.size(), 1u);
    doc.UpdateClearColor(0, nullptr, true);
    EXPECT_TRUE(doc.ColourState().m_aCache.empty());
    // So does a mode set without any update of the views.
    for (uint8_t mode : {uint8_t(1), uint8_t(0)}) {
        Cached(doc, info, u"text", 0, 4, {0, 0});
        ASSERT_EQ(doc.ColourState().m_aCache.size(), 1u);
        // Mode 1 and then mode 0 are set, with the cache filled again before each, so that each
        // call has to empty it by itself.
        doc.AdjustColumns(mode, 0, nullptr);
        EXPECT_TRUE(doc.ColourState().m_aCache.empty()) << int(mode);
    }
}

// ---- The regular-expression match loop ----

struct CMatchCase {
    const char* name;
    const char16_t* pattern;
    uint64_t flags;
    std::u16string subject;
    int from, to;  // the search region
    // The value 3 makes the loop use both ends of the subject in place of from and to.
    unsigned loopFlags;
    bool extend;
    int stopAfter;  // the callback says stop after this many calls (0: never)
    std::vector<std::pair<int, int>> matches;
};

// The context handed through the loop to LogMatch. It keeps the start of the subject, so that
// pointers can be stored as offsets.
struct CMatchLog {
    const char16_t* subject;
    int stopAfter;
    std::vector<std::pair<int, int>> seen;
};

// The return value steers the loop: true asks for the next match and false ends it. With stopAfter
// 2 the first call sees one entry and returns true, the second sees two and returns false.
bool LogMatch(void* context, const char16_t* begin, const char16_t* end)
{
    auto* log = static_cast<CMatchLog*>(context);
    log->seen.emplace_back(int(begin - log->subject), int(end - log->subject));
    return log->stopAfter == 0 || int(log->seen.size()) < log->stopAfter;
}

TEST(RegexForEachMatch, Cases)
{
    // The empty matches need the most care. (?<=a) on ab matches at 1, and the next search from
    // there finds the same match, which is reported once. x* on ab also reports the end, as {2,
    // 2}, but on ax the run {1, 2} already reaches the end and nothing follows. An empty region
    // inside a subject gives no match, while an empty subject gives one.
    const CMatchCase cases[] = {
        {"whole_word_setting", u"cat", ovFindReplaceOnlyWord, u"cat concat cats cat", 0, 19, 0, false, 0,
         {{0, 3}, {16, 19}}},
        {"empty_match_at_the_start_steps_one", u"x*", 0, u"aaxx", 0, 4, 0, false, 0, {{0, 0}, {1, 1}, {2, 4}}},
        {"a_repeated_match_is_passed_over", u"(?<=a)", 0, u"ab", 0, 2, 0, false, 0, {{1, 1}}},
        {"the_callback_stops", u"a", 0, u"aaaa", 0, 4, 0, false, 2, {{0, 1}, {1, 2}}},
        {"the_region_ends_the_search", u"a", 0, u"aaaa", 1, 3, 0, false, 0, {{1, 2}, {2, 3}}},
        {"flags_take_the_subject_ends", u"a", 0, u"aaaa", 1, 3, 3, false, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"extend_searches_the_whole_subject", u"a", 0, u"aaaa", 2, 3, 0, true, 0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"look_behind_sees_before_the_region", u"(?<=x)a", 0, u"xaxa", 1, 4, 0, false, 0, {{1, 2}, {3, 4}}},
        {"an_empty_region_finds_nothing", u"x*", 0, u"xx", 1, 1, 0, false, 0, {}},
        {"an_empty_subject_is_searched_once", u"x*", 0, u"", 0, 0, 0, false, 0, {{0, 0}}},
        {"an_empty_match_before_the_end_and_at_it", u"x*", 0, u"ab", 0, 2, 0, false, 0, {{0, 0}, {1, 1}, {2, 2}}},
        {"a_run_that_reaches_the_end_ends_the_loop", u"x*", 0, u"ax", 0, 2, 0, false, 0, {{0, 0}, {1, 2}}},
        {"the_end_of_a_region_inside_the_subject", u"x*", 0, u"abc", 0, 2, 0, false, 0, {{0, 0}, {1, 1}, {2, 2}}},
    };
    for (const CMatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host creates the expression and must also release it, hence the deleter. Matching
        // case is added to the flags of each row.
        std::unique_ptr<CRegex, CRegex* (*)(CRegex*)> re(NewHiliteRegexHost(c.flags | ovFindReplaceCase, c.pattern),
                                                          DeleteRegexHost);
        ASSERT_TRUE(re);
        CMatchLog log{c.subject.c_str(), c.stopAfter, {}};
        const char16_t* s = c.subject.c_str();
        // The result is true in every row, including the one stopped by the callback and the one
        // with an empty region, so it does not tell whether anything was found; only the log does.
        EXPECT_TRUE(RegexForEachMatch(re.get(), LogMatch, &log, s, s + c.subject.size(), c.loopFlags, s + c.from,
                                      s + c.to, c.extend));
        EXPECT_EQ(log.seen, c.matches);
    }
}

}  // namespace

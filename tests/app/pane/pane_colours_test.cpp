// The colours the pane draws a row in: colour words resolved through the configuration's
// colour set (styles, backgrounds, the system colour markers), the state a row inherits
// from the start of its line, bookmarked lines, long lines through the document's colour
// cache after edits, and the stamp that tells the pane its drawn rows are stale.
#include "app/pane/pane_colours.h"
#include "app/pane/pane_geometry.h"
#include "core/document/colour/colour_state.h"
#include "core/document/colour/scan_attr.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/document/colour/special_text_support.h"
#include "tests/support/view/charset_setups.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Blue = 0xFF0000, Green = 0x008000, Grey = 0xE0E0E0, Yellow = 0x00FFFF, Red = 0x0000FF;

/// A C-like configuration: keywords bold blue (slot 14), "todo" underlined red (slot 15),
/// comments green on grey, double-quoted strings red italic, bookmarked lines on yellow.
std::unique_ptr<CConfigCore> Config()
{
    auto c = colourtest::CLike();
    colourtest::SetSlot(*c, 14, Blue, ColorInherit, 2);
    colourtest::SetSlot(*c, 15, Red, ColorInherit, 1);
    colourtest::SetSlot(*c, 10, Green, Grey, 0);
    colourtest::SetSlot(*c, 9, Red, ColorInherit, 3);
    colourtest::SetSlot(*c, 59, ColorInherit, Yellow, 0);
    c->m_ColorInfo.m_adwLineColor[15] = Blue;
    ov::AddHiliteWord(*c, 0, u"int", 0, HiliteWholeWord);
    ov::AddHiliteWord(*c, 0, u"todo", 1, 0);
    c->MarkFirstChars(0);
    return c;
}

/// A pane document over the configuration (fixed pitch, 8 px a cell).
struct CColourPane {
    explicit CColourPane(const std::vector<std::u16string>& lines, int32_t wrapColumns = 0)
    {
        SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
        if (wrapColumns > 0) {
            doc.m_byWrapMode = 2;
            doc.m_nFixedWrapWidth = wrapColumns;
        }
        doc.m_pConfig = config.get();
        ov::InstallTokenizer(&doc);
        doc.Load(lines);
        doc.ReCalcComment();
    }
    std::vector<CPaneColourRun> Row(int64_t viewLine, CPaneLineTexts* texts = nullptr)
    {
        return OVPaneRowColours(pane.view, OVPaneRowText(pane.view, viewLine, 0, 8000), texts);
    }

    std::unique_ptr<CConfigCore> config = Config();
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

/// Runs as "count:text/back flags" with flags b bold, i italic, u<kind>/<line colour>, and
/// "*" for a background of its own.
std::string Text(const std::vector<CPaneColourRun>& runs)
{
    std::string out;
    char buf[96];
    for (const CPaneColourRun& r : runs) {
        std::snprintf(buf, sizeof buf, "%s%d:%06X/%06X%s%s%s", out.empty() ? "" : " ", r.count, r.text, r.back,
                      r.ownBack ? "*" : "", r.bold ? "b" : "", r.italic ? "i" : "");
        out += buf;
        if (r.lineKind) {
            std::snprintf(buf, sizeof buf, "u%d/%06X", r.lineKind, r.lineColour);
            out += buf;
        }
    }
    return out;
}

TEST(PaneColours, RowsTakeTheirLooksFromTheColourSet)
{
    struct CCase {
        const char16_t* line;
        const char* runs;
    } cases[] = {
        // The normal slot's system markers (-4, -5) are black on white.
        {u"plain text", "10:000000/FFFFFF"},
        {u"int x", "3:FF0000/FFFFFFb 2:000000/FFFFFF"},
        {u"x // int", "2:000000/FFFFFF 6:008000/E0E0E0*"},
        {u"s = \"int\";", "4:000000/FFFFFF 5:0000FF/FFFFFFi 1:000000/FFFFFF"},
        {u"a todo", "2:000000/FFFFFF 4:0000FF/FFFFFFu1/FF0000"},
        {u"", ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
        CColourPane p({c.line});
        const std::vector<CPaneColourRun> runs = p.Row(0);
        EXPECT_EQ(Text(runs), c.runs);
        int32_t next = 0;
        for (const CPaneColourRun& r : runs) {
            EXPECT_EQ(r.first, next) << "runs cover the row without gaps";
            next += r.count;
        }
    }
}

TEST(PaneColours, AWrappedRowContinuesTheStateOfItsLine)
{
    // The second and third rows lie inside a comment and a string opened on the first: they
    // are coloured from the line's start, not from their own.
    CColourPane p({u"x /* int int */ y = \"in a string\" z"}, 8);
    ASSERT_GE(p.doc.GetViewLineCount(), 4);
    const CPaneRowText second = OVPaneRowText(p.pane.view, 1, 0, 8000);
    ASSERT_EQ(second.textStart, 8);
    EXPECT_EQ(Text(p.Row(1)), "7:008000/E0E0E0* 1:000000/FFFFFF");
    const std::string third = Text(p.Row(2));
    EXPECT_NE(third.find("0000FF/FFFFFFi"), std::string::npos) << third;
}

TEST(PaneColours, ABookmarkedLineHasTheBookmarkBackground)
{
    CColourPane p({u"int a", u"int b"});
    p.doc.BookmarkToggle(1, 1);
    EXPECT_EQ(OVPaneDefaultColourWord(p.doc, 0), 0x000000u) << "item 0, Normal (item 1 is the selection)";
    EXPECT_EQ(OVPaneDefaultColourWord(p.doc, 1), 0x3B3B3Bu);
    EXPECT_EQ(Text(p.Row(0)), "3:FF0000/FFFFFFb 2:000000/FFFFFF");
    // Keywords still show over it; the rest is on the bookmark's background.
    EXPECT_EQ(Text(p.Row(1)), "3:FF0000/00FFFF*b 2:000000/00FFFF*");
}

// Plain text and the pane take colour item 0 ("Normal"); item 1 is the selection's, which the
// dark built-in colours make blue.
TEST(PaneColours, PlainTextTakesTheNormalItemNotTheSelections)
{
    CColourPane p({u"a b"});
    p.config->m_ColorInfo.SetThemeDefaults(true);
    p.doc.ClearColourState();
    const CPaneColours pane = OVPaneColours(p.doc);
    EXPECT_EQ(pane.text, p.config->m_ColorInfo.m_adwTextColor[0]);
    EXPECT_EQ(pane.back, p.config->m_ColorInfo.m_adwBackColor[0]);
    EXPECT_NE(pane.back, p.config->m_ColorInfo.m_adwBackColor[1]);
    const std::vector<CPaneColourRun> runs = p.Row(0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].back, pane.back);
    EXPECT_FALSE(runs[0].ownBack);
}

TEST(PaneColours, ALongLineIsColouredThroughTheCacheAndFollowsItsEdits)
{
    std::u16string line;
    while (line.size() < 200000)
        line += u"int x; ";
    line += u"/* tail int */";
    CColourPane p({line});
    CPaneLineTexts texts;
    const double left = 8.0 * (double(line.size()) - 60);
    const CPaneRowText row = OVPaneRowText(p.pane.view, 0, left, left + 480);
    ASSERT_GT(row.textStart, CachedColourUnits);
    const std::vector<CPaneColourRun> cached = OVPaneRowColours(p.pane.view, row, &texts);

    // The same window coloured directly over the whole line.
    CColorArrayInfo info;
    p.doc.CalcColorPos(&info, line.c_str(), int32_t(line.size()), int32_t(row.textStart),
                       int32_t(row.textStart + int64_t(row.text.size())), 0, 0, false, false, 0x010101, 0, 0, 0);
    std::string expected;
    for (size_t i = 0; i < row.text.size(); ++i) {
        const uint32_t slot = info.m_adwColor[i] & 0xFF;
        expected += slot == 14 ? '>' : slot == 10 ? '/' : '.';
    }
    std::string fromRuns;
    for (const CPaneColourRun& r : cached)
        fromRuns += std::string(size_t(r.count), r.text == Blue ? '>' : r.text == Green ? '/' : '.');
    EXPECT_EQ(fromRuns, expected);
    EXPECT_NE(fromRuns.find('/'), std::string::npos) << "the tail comment is in the window";

    // Scrolling inside the cached window computes nothing again.
    const uint64_t computes = p.doc.ColourState().m_nCacheComputes;
    OVPaneRowColours(p.pane.view, OVPaneRowText(p.pane.view, 0, left - 800, left - 320), &texts);
    EXPECT_EQ(p.doc.ColourState().m_nCacheComputes, computes);

    // An edit of the line that keeps its length (the comment opener's slash becomes an x)
    // is seen at the next frame.
    p.pane.view.ClickAt({int32_t(line.size()) - 14, 0}, false, false);
    p.pane.view.ClickAt({int32_t(line.size()) - 13, 0}, false, true);
    p.pane.view.Type(u'x');
    ASSERT_EQ(p.doc.GetLineLength(0, false), int32_t(line.size()));
    const CPaneRowText edited = OVPaneRowText(p.pane.view, 0, left, left + 480);
    const std::string after = Text(OVPaneRowColours(p.pane.view, edited, &texts));
    EXPECT_EQ(after.find("008000"), std::string::npos) << after;
    EXPECT_GT(p.doc.ColourState().m_nCacheComputes, computes);
}

TEST(PaneColours, TheStampMovesWhenTheColoursAreCleared)
{
    CColourPane p({u"int a"});
    const CPaneColourStamp a = OVPaneColourStamp(p.doc);
    EXPECT_EQ(OVPaneColourStamp(p.doc), a);
    p.doc.UpdateClearColor(0, nullptr, false);
    const CPaneColourStamp b = OVPaneColourStamp(p.doc);
    EXPECT_FALSE(b == a) << "UpdateClearColor";
    ov::InstallTokenizer(&p.doc);
    EXPECT_FALSE(OVPaneColourStamp(p.doc) == b) << "the configuration installed again";
}

TEST(PaneColours, NoConfigurationNoRuns)
{
    CPaneDoc doc;
    doc.Load({u"int a"});
    CTestPaneView pane(doc);
    const CConfigCore* config = doc.m_pConfig;
    doc.m_pConfig = nullptr;
    EXPECT_TRUE(OVPaneRowColours(pane.view, OVPaneRowText(pane.view, 0, 0, 800)).empty());
    const CPaneColours c = OVPaneColours(doc);
    EXPECT_EQ(c.text, 0x000000u);
    EXPECT_EQ(c.back, 0xFFFFFFu);
    doc.m_pConfig = config;
}

}  // namespace

namespace {

/// A row of cells near the view colours only the units it draws: the colours of any window
/// of a row are that slice of the whole row's, a window starting inside a comment or a
/// string included.
TEST(PaneColours, AWindowOfARowIsColouredAsThatSliceOfTheWholeRow)
{
    CColourPane p({u"int a; /* int todo */ b = \"x int\"; // todo int c"});
    const CPaneRowText whole = OVPaneRowText(p.pane.view, 0, 0, 8000);
    const int32_t n = int32_t(whole.text.size());
    const auto units = [](const std::vector<CPaneColourRun>& runs) {
        std::vector<std::string> out;
        for (const CPaneColourRun& r : runs) {
            std::vector<CPaneColourRun> one{r};
            one[0].count = 1;
            for (int32_t i = 0; i < r.count; ++i) {
                out.resize(size_t(r.first + i));
                out.push_back(Text(one));
            }
        }
        return out;
    };
    const std::vector<std::string> all = units(OVPaneRowColours(p.pane.view, whole, nullptr));
    ASSERT_EQ(all.size(), size_t(n));
    const std::pair<int32_t, int32_t> windows[] = {{0, 3}, {9, 20}, {27, 31}, {36, n}, {12, 13}, {5, 5}};
    for (const auto& [first, end] : windows) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
        CPaneRowText row = whole;
        row.colourFirst = first;
        row.colourEnd = end;
        const std::vector<CPaneColourRun> runs = OVPaneRowColours(p.pane.view, row, nullptr);
        if (end <= first) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.front().first, first);
        const std::vector<std::string> got = units(runs);
        ASSERT_EQ(got.size(), size_t(end));
        for (int32_t i = first; i < end; ++i)
            EXPECT_EQ(got[size_t(i)], all[size_t(i)]) << "unit " << i;
    }
}

}  // namespace

namespace {

/// Misspelt: every word but "a", "x" and "naive" written with a combining diaeresis.
int DiaeresisSpeller(const char16_t* first, const char16_t* end, void*)
{
    const std::u16string word(first, end);
    return word == u"a" || word == u"x" || word == u"nai\u0308ve" ? 0 : 1;
}

/// '~' for every unit drawn with a wiggly line, '#' for one on a background of its own, '.'
/// for the rest, over the units the runs cover.
std::string Marks(const std::vector<CPaneColourRun>& runs)
{
    std::string out;
    for (const CPaneColourRun& r : runs) {
        out.resize(size_t(r.first), ' ');
        out.append(size_t(r.count), r.lineKind == 4 ? '~' : r.ownBack ? '#' : '.');
    }
    return out;
}

// What the pane draws of misspelt words and warning characters: a word with a combining
// accent is one word (not two misspelt halves), a word over a wrap point is underlined on
// both rows, and a valid surrogate pair at the drawn window's end is no broken character.
TEST(PaneColours, MisspeltWordsAndWarningCharactersAsDrawn)
{
    const colourtest::CSpellHook speller(&DiaeresisSpeller);
    {
        auto config = Config();
        colourtest::SetSlot(*config, 35, ColorInherit, ColorInherit, 4);
        colourtest::SetSlot(*config, 101, ColorInherit, Yellow, 0);
        config->m_CustomizeInfo.m_bSpell = true;
        config->m_CustomizeInfo.m_bSpellRest = true;
        config->m_CustomizeInfo.m_byteCharCheck = 0x0C;  // control characters, broken surrogates
        CColourPane p({u"a nai\u0308ve x", u"x abcdefgh x", u"x\x01\u0301 a\xD83D\xDE00"});
        p.config = std::move(config);
        p.doc.m_pConfig = p.config.get();
        ov::InstallTokenizer(&p.doc);
        EXPECT_EQ(Marks(p.Row(0)), "..........");
        EXPECT_EQ(Marks(p.Row(1)), "..~~~~~~~~..");
        EXPECT_EQ(Marks(p.Row(2)), ".##....");
        CPaneRowText row = OVPaneRowText(p.pane.view, 2, 0, 8000);
        row.colourFirst = 2;
        row.colourEnd = 6;
        EXPECT_EQ(Marks(OVPaneRowColours(p.pane.view, row, nullptr)), "  #...");
    }
    {
        // Wrapped at 5 columns: the rows together show the line's marks.
        auto config = Config();
        colourtest::SetSlot(*config, 35, ColorInherit, ColorInherit, 4);
        config->m_CustomizeInfo.m_bSpell = true;
        config->m_CustomizeInfo.m_bSpellRest = true;
        CColourPane p({u"x abcdefgh x"}, 5);
        p.config = std::move(config);
        p.doc.m_pConfig = p.config.get();
        ov::InstallTokenizer(&p.doc);
        ASSERT_GT(p.doc.GetViewLineCount(), 2);
        std::string drawn;
        for (int64_t viewLine = 0; viewLine < p.doc.GetViewLineCount(); ++viewLine)
            drawn += Marks(p.Row(viewLine));
        EXPECT_EQ(drawn, "..~~~~~~~~..");
    }
}

}  // namespace

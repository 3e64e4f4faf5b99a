// Markers: the automatic marker's runs, plain and regular-expression markers, the whole-
// line query and the counts.

#include "core/document/structure/marker_core.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/support/document/structure_doubles.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ov::CMarkerCore;

/// Colours a line the way the colouring calls the markers and shows each position's item
/// as a character: '.' none, 'A' the automatic marker, 'a' + n marker colour 48 + n.
class CMarkerLine {
public:
    explicit CMarkerLine(std::u16string text) : m_text(std::move(text)), m_lower(m_text)
    {
        for (char16_t& c : m_lower)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        m_colorInfo.m_adwTextColor.assign(64, 0x111111);
        m_colorInfo.m_adwBackColor.assign(64, 0x222222);
        m_colorInfo.m_anAttr.assign(64, 0);
    }
    std::string Colour(CDocCore& doc, int from, int to, bool automatic)
    {
        CColorArrayInfo colors;
        colors.m_pDoc = &doc;
        colors.m_pColorInfo = &m_colorInfo;
        colors.m_nFrom = 0;
        colors.m_nTo = int(m_text.size());
        colors.m_adwColor.assign(m_text.size(), 0);
        colors.m_abFont.assign(m_text.size(), 0);
        const int len = int(m_text.size());
        if (automatic)
            doc.CalcAutoMarker(&colors, m_lower.c_str(), m_lower.c_str() + from, m_lower.c_str() + to, m_text.c_str(),
                               len);
        else
            doc.CalcMarkers(&colors, m_lower.c_str(), m_lower.c_str() + from, m_lower.c_str() + to, m_text.c_str(),
                            len);
        std::string out;
        for (uint32_t cell : colors.m_adwColor) {
            const uint8_t item = cell & 0xFF;
            out += item == 0 ? '.' : item == 47 ? 'A' : char('a' + item - 48);
        }
        return out;
    }
    std::u16string m_text;
    std::u16string m_lower;
    CColorInfo m_colorInfo;
};

/// Installs markers into the host settings for one test and restores them after.
class MarkersTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Rebuild();
        g_HostSettings.m_bMarkersDisabled = false;
        g_HostSettings.m_sAutoMarker.clear();
        g_HostSettings.m_nAutoMarkerFlags = 0;
    }
    /// The host's rebuild of the list: every record goes with its cached pattern.
    void Rebuild()
    {
        for (CMarkerCore* m : g_HostSettings.m_apMarker)
            DeleteRegexHost(m->m_pRegex);
        g_HostSettings.m_apMarker.clear();
        m_markers.clear();
    }
    CMarkerCore* Add(const std::u16string& word, uint8_t flags)
    {
        auto& m = m_markers.emplace_back(std::make_unique<CMarkerCore>());
        m->m_strWord = word;
        m->m_nFlags = uint8_t(flags | ov::MarkerEnabled);
        m->m_nColor = uint8_t(48 + m_markers.size() - 1);
        g_HostSettings.m_apMarker.push_back(m.get());
        return m.get();
    }
    std::string Auto(const std::u16string& marker, uint32_t flags, const std::u16string& text, int from = 0)
    {
        g_HostSettings.m_sAutoMarker = marker;
        g_HostSettings.m_nAutoMarkerFlags = flags;
        CMarkerLine line(text);
        return line.Colour(m_doc, from, int(text.size()), true);
    }
    std::string Markers(const std::u16string& text, int from = 0)
    {
        CMarkerLine line(text);
        return line.Colour(m_doc, from, int(text.size()), false);
    }
    CStructureDoc m_doc;
    std::vector<std::unique_ptr<CMarkerCore>> m_markers;
};

TEST_F(MarkersTest, AutomaticMarker)
{
    struct CCase {
        const char* name;
        std::u16string marker;
        uint32_t flags;
        std::u16string text;
        int from;
        std::string runs;
    };
    const CCase cases[] = {
        {"whole_line", u"aa", 0, u"aaaa", 0, "AAAA"},
        {"from_column_2", u"aa", 0, u"aaaa", 2, ".AA."},
        {"caseless_by_the_copy", u"ab", 0, u"xABx", 0, ".AA."},
        {"match_case", u"AB", 0x08, u"ab AB", 0, "...AA"},
        {"whole_word_alone", u"ab", 0x04, u"ab cd", 0, "AA..."},
        {"whole_word_inside", u"ab", 0x04, u"abc", 0, "..."},
        {"punctuation_at_line_end", u"a.", 0x04, u"x a.", 0, "...."},
        {"empty", u"", 0, u"aaaa", 0, "...."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Auto(c.marker, c.flags, c.text, c.from), c.runs);
    }
}

TEST_F(MarkersTest, PlainMarkers)
{
    Add(u"ab", ov::MarkerWholeWord);
    EXPECT_EQ(Markers(u"ab_c abc"), "aa......") << "the underscore ends a word, a letter does not";
    EXPECT_EQ(Markers(u"\u4e00ab\u4e00"), ".aa.") << "between ideographs";
    Rebuild();

    Add(u"abc", 0);
    Add(u"ab", 0);
    EXPECT_EQ(Markers(u"abcab"), "aaabb") << "the first in list order wins and the scan goes on after it";
}

TEST_F(MarkersTest, PlainMarkersLookBackTenThousandUnits)
{
    Add(u"zz", 0);
    std::u16string text = u"zz" + std::u16string(10010, u'.') + u"zz";
    CMarkerLine line(text);
    const std::string near = line.Colour(m_doc, 10005, int(text.size()), false);
    EXPECT_EQ(near.substr(0, 2), "..") << "more than 10,000 units before the range";
    EXPECT_EQ(near.substr(text.size() - 2), "aa");
    const std::string all = line.Colour(m_doc, 9000, int(text.size()), false);
    EXPECT_EQ(all.substr(0, 2), "aa");
}

// Markers over hostile lines: a match that ends the line, one that would run past it, a
// whole word at the line end, a surrogate pair and a lone half, a caseless marker written in
// capitals, expressions with empty matches, one that does not compile beside one that
// does, and hundreds of markers of which only the last matches.
TEST_F(MarkersTest, HostileLinesAndManyMarkers)
{
    const std::u16string high(1, char16_t(0xD800));
    struct CMarker {
        std::u16string word;
        uint8_t flags;
    };
    struct CCase {
        const char* name;
        std::vector<CMarker> markers;
        std::u16string text;
        std::string want;
    };
    const CCase cases[] = {
        {"match_case_at_the_line_end", {{u"cd", ov::MarkerMatchCase}}, u"abcd", "..aa"},
        {"past_the_line_end", {{u"cde", 0}, {u"cde", ov::MarkerMatchCase}}, u"abcd", "...."},
        {"whole_word_at_the_line_end", {{u"cd", ov::MarkerWholeWord}}, u"ab cd", "...aa"},
        {"surrogate_pair", {{u"\U0001F600", 0}}, u"x\U0001F600y", ".aa."},
        {"lone_high_half_at_the_end", {{high, ov::MarkerMatchCase}}, u"a" + high, ".a"},
        {"caseless_in_capitals", {{u"AB", 0}}, u"xABy", ".aa."},
        {"empty_matches_colour_nothing", {{u"x*", ov::MarkerRegex}}, u"axxbx", ".aa.a"},
        {"end_anchor_colours_nothing", {{u"$", ov::MarkerRegex}}, u"ab", ".."},
        {"bad_pattern_beside_a_good_one", {{u"(", ov::MarkerRegex}, {u"b", ov::MarkerRegex}}, u"abc", ".b."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const CMarker& m : c.markers)
            Add(m.word, m.flags);
        EXPECT_EQ(Markers(c.text), c.want);
        Rebuild();
    }
    for (int i = 0; i < 300; ++i)
        Add(u"w" + std::u16string(1, char16_t(u'A' + i % 26)) + u"q", 0)->m_nColor = 49;
    Add(u"end", ov::MarkerWholeWord)->m_nColor = 48;
    EXPECT_EQ(Markers(u"the end"), "....aaa") << "the last of 301 markers";
}

TEST_F(MarkersTest, EmptyPlainMarkerIsSkipped)
{
    Add(u"", 0);
    Add(u"b", 0);
    EXPECT_EQ(Markers(u"abcb"), ".b.b");
}

TEST_F(MarkersTest, RegularExpressionMarkers)
{
    Add(u"x", 0);
    Add(u"[0-9]+", ov::MarkerRegex);
    EXPECT_EQ(Markers(u"x12 x 345"), "abb.a.bbb") << "over the plain runs";
    EXPECT_TRUE(m_doc.MarkersNeedLength());

    Rebuild();
    Add(u"b*", ov::MarkerRegex);
    EXPECT_EQ(Markers(u"bbab"), "aa.a") << "an empty match is stepped over, later matches still draw";
    EXPECT_EQ(Markers(u"abb"), ".aa") << "an empty match at the start";
}

TEST_F(MarkersTest, PatternThatDoesNotCompileIsTriedOncePerList)
{
    CMarkerCore* bad = Add(u"(", ov::MarkerRegex);
    Add(u"q", 0);
    EXPECT_EQ(Markers(u"(q("), ".b.") << "the other markers still draw";
    EXPECT_TRUE(bad->m_bRegexFailed);
    // Not compiled again for the next line: a pattern that would compile now is not tried.
    bad->m_strWord = u"[(]";
    EXPECT_EQ(Markers(u"(q("), ".b.");
    EXPECT_EQ(bad->m_pRegex, nullptr);
    // A rebuilt list makes new records, which compile afresh.
    Rebuild();
    Add(u"[(]", ov::MarkerRegex);
    EXPECT_EQ(Markers(u"(q("), "a.a");
}

TEST_F(MarkersTest, NeedLengthAndDisabled)
{
    EXPECT_FALSE(m_doc.MarkersNeedLength());
    CMarkerCore* m = Add(u"a+", ov::MarkerRegex);
    m->m_nFlags &= uint8_t(~ov::MarkerEnabled);
    EXPECT_FALSE(m_doc.MarkersNeedLength()) << "only a disabled regular-expression marker";
    m->m_nFlags |= ov::MarkerEnabled;
    EXPECT_TRUE(m_doc.MarkersNeedLength());
    g_HostSettings.m_bMarkersDisabled = true;
    EXPECT_FALSE(m_doc.MarkersNeedLength());
    EXPECT_EQ(Markers(u"aaa"), "...");
}

/// Counts scripted per marker word, and the flags each count was asked with.
class CCountingDoc : public CStructureDoc {
public:
    ov::HRESULT InitRegexReplaceString(std::vector<CSel*>* sels, const std::u16string& find, const std::u16string&,
                                       CPointU, CPointU&, uint64_t flags, bool, CExtractInfo*, uint8_t, bool, int*,
                                       int64_t* count, long*, std::vector<CSel*>*, long) override
    {
        m_asked.emplace_back(find, flags);
        EXPECT_EQ(sels, nullptr);
        if (find == u"(")
            return static_cast<ov::HRESULT>(0x80004005u);
        *count = int64_t(find.size()) * 10;
        return 0;
    }
    std::vector<std::pair<std::u16string, uint64_t>> m_asked;
};

TEST_F(MarkersTest, Counts)
{
    CCountingDoc doc;
    doc.AppendLines({u"a"});
    Add(u"ab", ov::MarkerMatchCase | ov::MarkerWholeWord);
    Add(u"(", ov::MarkerRegex);
    CMarkerCore* off = Add(u"xyz", 0);
    off->m_nFlags &= uint8_t(~ov::MarkerEnabled);
    doc.CountMarkers();
    EXPECT_EQ(doc.m_anMarkerCounts, (std::vector<int64_t>{20, -1, 30})) << "disabled markers count too";
    ASSERT_EQ(doc.m_asked.size(), 3u);
    EXPECT_EQ(doc.m_asked[0].second, 0x80000u | 0x02 | 0x40);
    EXPECT_EQ(doc.m_asked[1].second, 0x80000u | 0x100);
    EXPECT_EQ(doc.m_asked[2].second, 0x80000u);
}

// A line longer than the engine's window (lowered to 64 units): a bounded marker expression
// colours its match across the window's edge; one without a bound colours nothing there (the
// colouring has no one to tell) and its count says it failed (-1), never a count of none.
TEST_F(MarkersTest, RegexMarkersOverALineLongerThanTheEnginesWindow)
{
    const ov::test::CRegexWindowGuard window(64);
    std::u16string line(100, u'x');
    line.replace(62, 4, u"abbc");
    Add(u"ab{1,3}c", ov::MarkerRegex | ov::MarkerMatchCase);
    Add(u"ab+c", ov::MarkerRegex | ov::MarkerMatchCase);
    EXPECT_EQ(Markers(line), std::string(62, '.') + "aaaa" + std::string(34, '.'));
    m_doc.AppendLines({line});
    m_doc.CountMarkers();
    EXPECT_EQ(m_doc.m_anMarkerCounts, (std::vector<int64_t>{1, -1}));
}

TEST_F(MarkersTest, NoCountsForHugeDocuments)
{
    CCountingDoc doc;
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, 5242880));
    Add(u"ab", 0);
    doc.m_anMarkerCounts = {7};
    doc.CountMarkers();
    EXPECT_TRUE(doc.m_anMarkerCounts.empty());
    EXPECT_TRUE(doc.m_asked.empty());
}

TEST_F(MarkersTest, ColouringThreadCheck)
{
    ov::SetColouringThread();
    EXPECT_TRUE(ov::IsColouringThread());
    bool other = true;
    std::thread([&] { other = ov::IsColouringThread(); }).join();
    EXPECT_FALSE(other);
}

}  // namespace

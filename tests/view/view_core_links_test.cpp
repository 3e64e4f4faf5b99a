// The active string under a position over a real document with a fixture configuration:
// links, quoted strings joined over line ends, the active-string mask, and the kind chosen
// from a colour cell against a reference over every layer combination.

#include "core/document/colour/color_pos.h"
#include "core/document/colour/links.h"
#include "core/document/colour/scan_attr.h"
#include "core/document/structure/marker_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/view/view_core.h"
#include "tests/document/colour/color_pos_support.h"
#include "tests/runtime/psort/team_scope.h"
#include "tests/support/document/sep_layout_doc.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

// The kinds of the active-string table, by their role.
const std::set<int> InnerKinds = {4, 8, 9, 45, 46, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57};
const std::set<int> LinkKinds = {5, 6, 7, 75, 76, 77, 83, 84, 85, 86, 87, 88};

// The kind the table's rule chooses, written from the table: inner kinds of layers 2, 0, 1
// (unless links only), then link kinds in the same order.
int ReferenceKind(uint32_t attr, bool linksOnly, int& layer)
{
    const int order[3] = {2, 0, 1};
    for (int pass = linksOnly ? 1 : 0; pass < 2; ++pass)
        for (int l : order) {
            const int k = int((attr >> (8 * l)) & 0xFF);
            if ((pass == 0 ? InnerKinds : LinkKinds).count(k)) {
                layer = l;
                return k;
            }
        }
    return 0;
}

TEST(GetLinkKindAt, MatchesTheTableOverEveryLayerCombination)
{
    // Every byte alone in each layer, then every pair of table kinds (and none, normal text
    // and the spelling mark) over the three layers.
    std::vector<uint32_t> cells;
    for (uint32_t layer = 0; layer < 3; ++layer)
        for (uint32_t k = 0; k < 256; ++k)
            cells.push_back(k << (8 * layer) | 0x01000000u);
    std::vector<int> some = {0, 1, 35};
    some.insert(some.end(), InnerKinds.begin(), InnerKinds.end());
    some.insert(some.end(), LinkKinds.begin(), LinkKinds.end());
    for (int a : some)
        for (int b : some)
            for (int c : some)
                cells.push_back(uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16);
    for (const uint32_t cell : cells)
        for (const bool linksOnly : {false, true}) {
            int wantLayer = -7, gotLayer = -7;
            const int want = ReferenceKind(cell, linksOnly, wantLayer);
            const int got = GetLinkKindAt(cell, gotLayer, linksOnly);
            ASSERT_EQ(got, want) << std::hex << cell << " links only " << linksOnly;
            if (want != 0) {
                ASSERT_EQ(gotLayer, wantLayer) << std::hex << cell;
            }
        }
}

/// A document over the C++ fixture configuration.
struct CLinkDoc {
    std::unique_ptr<CConfigCore> config = colourtest::Fixture("cpp");
    CPaneDoc doc;
    std::unique_ptr<CTestPaneView> pane;

    /// spanBits joins the configuration's quote kinds (bit 2: quoted strings run over line
    /// ends), set before the lines are read so their start states carry an open quote.
    explicit CLinkDoc(const std::vector<std::u16string>& lines, uint8_t spanBits = 0)
    {
        config->m_CustomizeInfo.m_bQuoteType |= spanBits;
        for (CHiliteSlot& slot : config->m_aSlots)
            slot.m_byteQuoteType |= spanBits;
        // The host's start fills the link beginnings; this test binary does not run it.
        if (g_UriArray.empty())
            g_UriArray = {u"file:", u"http://", u"https://", u"mailto:", u"www."};
        doc.m_pConfig = config.get();
        ov::InstallTokenizer(&doc);
        doc.Load(lines);
        pane = std::make_unique<CTestPaneView>(doc);
    }
};

struct CLinkCase {
    const char* name;
    std::vector<std::u16string> lines;
    CPointU pos;
    bool linksOnly;
    uint8_t quoteType;  // bit 2: quoted strings span lines
    uint32_t clearAS;   // bits cleared of the active-string mask
    int32_t limit;
    std::u16string text;  // empty: nothing
    int kind;
    CPointU start, end;
};

void PrintTo(const CLinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkStringTest : public ::testing::TestWithParam<CLinkCase> {};

TEST_P(LinkStringTest, GivesTheActiveStringUnderThePosition)
{
    const CLinkCase& c = GetParam();
    CLinkDoc d(c.lines, c.quoteType);
    d.config->m_CustomizeInfo.m_nAS &= ~c.clearAS;
    CColorArrayInfo info;
    uint8_t kind = 0xEE;
    CPointU start{-5, -5}, end{-5, -5};
    const std::u16string text = d.pane->view.GetLinkStringCore(info, kind, c.pos, start, end, c.linksOnly, c.limit);
    EXPECT_EQ(Narrow(text), Narrow(c.text));
    if (c.text.empty())
        return;
    EXPECT_EQ(int(kind), c.kind);
    EXPECT_EQ(PosText(start), PosText(c.start));
    EXPECT_EQ(PosText(end), PosText(c.end));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkStringTest,
    ::testing::Values(
        CLinkCase{"Url", {u"see http://example.org/a here"}, {6, 0}, false, 0, 0, 10000, u"http://example.org/a",
                  ovColorURL, {4, 0}, {24, 0}},
        CLinkCase{"UrlFirstUnit", {u"see http://example.org/a here"}, {4, 0}, true, 0, 0, 10000,
                  u"http://example.org/a", ovColorURL, {4, 0}, {24, 0}},
        CLinkCase{"AfterTheUrl", {u"see http://example.org/a here"}, {25, 0}, false, 0, 0, 10000, u"", 0, {}, {}},
        CLinkCase{"AtTheLineEnd", {u"see http://example.org/a"}, {24, 0}, false, 0, 0, 10000, u"", 0, {}, {}},
        CLinkCase{"PastTheLineEnd", {u"see http://example.org/a"}, {40, 0}, false, 0, 0, 10000, u"", 0, {}, {}},
        CLinkCase{"NegativeIndex", {u"see http://example.org/a"}, {-1, 0}, false, 0, 0, 10000, u"", 0, {}, {}},
        CLinkCase{"PastTheLastLine", {u"see http://example.org/a"}, {5, 3}, false, 0, 0, 10000, u"", 0, {}, {}},
        CLinkCase{"MailAddress", {u"mail me@example.org now"}, {7, 0}, true, 0, 0, 10000, u"me@example.org",
                  ovColorMailTo, {5, 0}, {19, 0}},
        CLinkCase{"DoubleQuotesWithoutThem", {u"s = \"abc def\";"}, {6, 0}, false, 0, 0, 10000, u"abc def",
                  ovColorDoubleQuotes, {5, 0}, {12, 0}},
        CLinkCase{"SingleQuotesWithoutThem", {u"c = 'xyz';"}, {5, 0}, false, 0, 0, 10000, u"xyz",
                  ovColorSingleQuotes, {5, 0}, {8, 0}},
        CLinkCase{"UrlFillingQuotesIsOneRun", {u"u = \"http://a.org/b\";"}, {9, 0}, false, 0, 0, 10000,
                  u"http://a.org/b", ovColorURL, {5, 0}, {19, 0}},
        CLinkCase{"LinksOnlyFindsTheUrlInsideQuotes", {u"u = \"see http://a.org/b x\";"}, {12, 0}, true, 0, 0,
                  10000, u"http://a.org/b", ovColorURL, {9, 0}, {23, 0}},
        CLinkCase{"LinksOnlyIgnoresAQuotedString", {u"s = \"abc def\";"}, {6, 0}, true, 0, 0, 10000, u"", 0, {},
                  {}},
        CLinkCase{"UnclosedQuoteGivesNothing", {u"s = \"abc", u"def\";"}, {6, 0}, false, 0, 0, 10000, u"", 0, {},
                  {}},
        CLinkCase{"UnclosedQuoteOnTheLastLineRunsToItsEnd", {u"x", u"s = \"abc"}, {6, 1}, false, 4, 0, 10000,
                  u"abc", ovColorDoubleQuotes, {5, 1}, {8, 1}},
        CLinkCase{"QuoteOverThreeLinesFromTheMiddle", {u"s = \"abc", u"def", u"ghi\";"}, {1, 1}, false, 4, 0, 10000,
                  u"abc\ndef\nghi", ovColorDoubleQuotes, {5, 0}, {3, 2}},
        CLinkCase{"QuoteOverThreeLinesFromItsFirstLine", {u"s = \"abc", u"def", u"ghi\";"}, {6, 0}, false, 4, 0,
                  10000, u"abc\ndef\nghi", ovColorDoubleQuotes, {5, 0}, {3, 2}},
        CLinkCase{"QuoteOverThreeLinesFromItsLastLine", {u"s = \"abc", u"def", u"ghi\";"}, {1, 2}, false, 4, 0,
                  10000, u"abc\ndef\nghi", ovColorDoubleQuotes, {5, 0}, {3, 2}},
        CLinkCase{"LimitAppliesAfterEachJoinedLine", {u"s = \"abc", u"def", u"ghi\";"}, {6, 0}, false, 4, 0, 3,
                  u"abc\ndef", ovColorDoubleQuotes, {5, 0}, {3, 1}},
        CLinkCase{"LimitBackwardsStopsAfterTheLineThatPassesIt", {u"s = \"abc", u"def", u"ghi\";"}, {1, 2}, false, 4,
                  0, 3, u"def\nghi", ovColorDoubleQuotes, {0, 1}, {3, 2}},
        CLinkCase{"ClearedUrlBitIsNeverReturned", {u"see http://example.org/a here"}, {6, 0}, false, 0, 1u << 0,
                  10000, u"", 0, {}, {}},
        CLinkCase{"ClearedQuoteBitFallsBackToTheLink", {u"u = \"http://a.org/b\";"}, {9, 0}, false, 0, 1u << 6,
                  10000, u"http://a.org/b", ovColorURL, {5, 0}, {19, 0}},
        CLinkCase{"ClearedQuoteBitWithoutALink", {u"s = \"abc def\";"}, {6, 0}, false, 0, 1u << 6, 10000, u"", 0,
                  {}, {}}),
    [](const ::testing::TestParamInfo<CLinkCase>& info) { return std::string(info.param.name); });

TEST(LinkString, TheSameCallAgainReusesTheRunsOfItsLine)
{
    CLinkDoc d({u"see http://example.org/a here", u"and https://b.org/c"});
    CColorArrayInfo info;
    uint8_t kind = 0;
    CPointU start, end;
    ASSERT_EQ(Narrow(d.pane->view.GetLinkStringCore(info, kind, {6, 0}, start, end, true, 10000)),
              "http://example.org/a");
    EXPECT_EQ(info.m_nKey, 0);
    // Runs spoilt on purpose: a second call on the line reads them as they are.
    std::fill(info.m_adwColor.begin(), info.m_adwColor.end(), 0u);
    EXPECT_TRUE(d.pane->view.GetLinkStringCore(info, kind, {6, 0}, start, end, true, 10000).empty());
    // Another line is coloured afresh.
    EXPECT_EQ(Narrow(d.pane->view.GetLinkStringCore(info, kind, {8, 1}, start, end, true, 10000)),
              "https://b.org/c");
}

/// The roads a window far into a long line took before: the whole text before the window
/// copied, every unit tried by the URL scan.
struct COldRoads {
    COldRoads()
    {
        g_bColourCopyWholePrefix = true;
        g_bLinkScanEveryUnit = true;
    }
    ~COldRoads()
    {
        g_bColourCopyWholePrefix = false;
        g_bLinkScanEveryUnit = false;
    }
};

struct CFarLink {
    std::u16string text;
    uint8_t kind = 0;
    CPointU start, end;
    std::vector<uint32_t> words;
    std::vector<uint8_t> style;
    int32_t from = 0;
};

CFarLink FarLinkAt(CLinkDoc& d, CPointU pos, bool linksOnly)
{
    d.doc.ClearColorCache();
    CColorArrayInfo info;
    CFarLink r;
    r.text = d.pane->view.GetLinkStringCore(info, r.kind, pos, r.start, r.end, linksOnly, 10000);
    const size_t n = size_t(info.m_nTo - info.m_nFrom);
    r.words.assign(info.m_adwColor.begin(), info.m_adwColor.begin() + std::ptrdiff_t(n));
    r.style.assign(info.m_abFont.begin(), info.m_abFont.begin() + std::ptrdiff_t(n));
    r.from = info.m_nFrom;
    return r;
}

TEST(LinkString, FarIntoALongLineEveryPositionGivesWhatTheWholeCopyAndTheWholeLineGive)
{
    // Seeded lines of 500,000 units and more whose first 300,000 or more hold no unit the
    // tokenizer acts on (searched in place, in pieces on several workers), then links,
    // addresses, quoted strings, block comments opened and closed, colour values and
    // words (no "@": the URL scan alone passes over units; mail addresses are the colour
    // tests' own). At seeded positions (and on every link run's units) the link string, kind and
    // range and the window's colours equal the old roads', and the colours around the
    // position equal those of the whole line coloured at once.
    static const std::u16string Parts[] = {
        u" http://a.org/b ", u" www.c.de/f?g=h ", u" x.y.org ", u"\"q http://s.t u\"", u"'z'",
        u"/* c */",          u"/* d ",            u" */ ",      u" 10.1.2.3 ",          u" #a0b1c2 ",
        u" ",                u"word",             u"\\",      u"%",                   u" mailto:m.n.op ",
    };
    const CSepMaxThreads most(15);
    const uint64_t prefixBefore = g_nColourPrefixLeftInLine, passedBefore = g_nLinkScanPassedOver;
    std::mt19937 rng(1195);
    for (int lineNo = 0; lineNo < 2; ++lineNo) {
        SCOPED_TRACE(lineNo);
        std::u16string line;
        const size_t plain = 300000 + rng() % 100000;
        while (line.size() < plain)
            line += rng() % 7 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
        while (line.size() < plain + 200000) {
            if (rng() % 3 == 0)
                line += Parts[rng() % std::size(Parts)];
            else
                line += char16_t(u'a' + rng() % 26);
        }
        CLinkDoc d({line});
        const int32_t length = int32_t(line.size());
        CColorArrayInfo whole;
        d.doc.CalcColorPos(&whole, line.c_str(), length, 0, length, 0, 0, true, false, 0, 0, 0, 0);
        std::vector<int32_t> positions;
        for (int k = 0; k < 20; ++k)
            positions.push_back(int32_t(plain - 80000 + rng() % 280000));
        // Every unit of a few link runs and a little around them.
        for (int k = 0, found = 0; k < 400000 && found < 3; ++k) {
            const int32_t at = int32_t(plain + rng() % 190000);
            if ((whole.m_adwColor[size_t(at)] & 0xFF) != ovColorURL)
                continue;
            ++found;
            for (int32_t i = at - 10; i < at + 10; ++i)
                positions.push_back(i);
        }
        for (const int32_t x : positions) {
            for (const bool linksOnly : {true, false}) {
                const CFarLink now = FarLinkAt(d, {x, 0}, linksOnly);
                CFarLink before;
                {
                    const COldRoads old;
                    before = FarLinkAt(d, {x, 0}, linksOnly);
                }
                ASSERT_EQ(Narrow(now.text), Narrow(before.text)) << "at " << x << " links only " << linksOnly;
                ASSERT_EQ(now.kind, before.kind) << "at " << x;
                if (!now.text.empty()) {
                    ASSERT_EQ(now.start.x, before.start.x) << "at " << x;
                    ASSERT_EQ(now.end.x, before.end.x) << "at " << x;
                }
                ASSERT_EQ(now.from, before.from) << "at " << x;
                ASSERT_TRUE(now.words == before.words) << "the window's colours at " << x;
                ASSERT_TRUE(now.style == before.style) << "the window's styles at " << x;
                for (int32_t i = std::max(x - 200, 0); i < std::min(x + 200, length); ++i)
                    ASSERT_EQ(now.words[size_t(i - now.from)], whole.m_adwColor[size_t(i)])
                        << "the colours at " << i << " near " << x;
            }
        }
    }
    EXPECT_GT(g_nColourPrefixLeftInLine, prefixBefore) << "the text before a window was searched in place";
    EXPECT_GT(g_nLinkScanPassedOver, passedBefore) << "the URL scan passed over units";
}

struct CCommentOpenedOnce {
    const char* name;
    size_t opener;  // index of the "/*"; the only unit before it the tokenizer acts on
};

TEST(LinkString, FarIntoALongLineACommentOpenedOnceLongBeforeColoursTheWindow)
{
    // A line of 620,000 units: plain letters, then one "/*" and no "*/"; after it, in many
    // later pieces of the in-place search, only quotes and "%", which change nothing inside
    // a comment. The search must give the opener itself (the earliest unit, not one found
    // in a later piece, nor none), so the window near the end is comment, as on the road that
    // copies the whole text before the window. Rows put the opener inside a piece, at a
    // piece's first unit and across a piece edge; the team is four members with the thread
    // setting at 15 and at 1.
    const CCommentOpenedOnce cases[] = {
        {"inside a piece", 330000},
        {"at a piece start", 5 * 0x10000},
        {"across a piece edge", 5 * 0x10000 - 1},
    };
    const psort_test::CTeamScope team(4);
    const uint64_t prefixBefore = g_nColourPrefixLeftInLine;
    for (const CCommentOpenedOnce& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(uint32_t(c.opener));
        std::u16string line;
        while (line.size() < c.opener)
            line += rng() % 7 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
        line += u"/*";
        static const char16_t Inert[] = {u'\'', u'"', u'%'};
        while (line.size() < 620000)
            line += rng() % 500 == 0 ? Inert[rng() % std::size(Inert)] : char16_t(u'a' + rng() % 26);
        CLinkDoc d({line});
        const int32_t length = int32_t(line.size());
        for (const int threads : {15, 1}) {
            SCOPED_TRACE(threads);
            const CSepMaxThreads most(threads);
            for (const int32_t x : {length - 3000, length - 700, length - 1}) {
                const CFarLink now = FarLinkAt(d, {x, 0}, false);
                CFarLink before;
                {
                    const COldRoads old;
                    before = FarLinkAt(d, {x, 0}, false);
                }
                ASSERT_EQ(now.from, before.from) << "at " << x;
                ASSERT_GT(size_t(now.from), c.opener + 2) << "the window starts after the opener";
                ASSERT_TRUE(now.words == before.words) << "the window's colours at " << x;
                ASSERT_TRUE(now.style == before.style) << "the window's styles at " << x;
                EXPECT_EQ(int(now.words[size_t(x - now.from)] & 0xFF), int(ovColorComment)) << "at " << x;
            }
        }
    }
    EXPECT_GT(g_nColourPrefixLeftInLine, prefixBefore) << "the text before a window was searched in place";
}

TEST(LinkString, FarIntoALongLineTheSearchBeforeTheWindowTakesNoMoreWorkersThanTheThreadSetting)
{
    // 400,000 plain letters before a window near the end of the line: the search before the
    // window offers its team to at most four members, and to no more than the thread setting
    // allows (the caller is one of them), on a team of eight.
    std::mt19937 rng(7);
    std::u16string line;
    while (line.size() < 400000)
        line += char16_t(u'a' + rng() % 26);
    line += u" /* x */ http://a.b/c ";
    CLinkDoc d({line});
    const int32_t x = int32_t(line.size()) - 5;
    const psort_test::CTeamScope team(8, psort_test::CountingPool);
    const struct {
        int threads;
        int offers;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {15, 3}};
    const CFarLink want = [&] {
        const COldRoads old;
        return FarLinkAt(d, {x, 0}, true);
    }();
    EXPECT_EQ(Narrow(want.text), "http://a.b/c");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threads);
        const CSepMaxThreads most(c.threads);
        const int before = psort_test::g_nSubmissions.load();
        const CFarLink now = FarLinkAt(d, {x, 0}, true);
        EXPECT_EQ(psort_test::g_nSubmissions.load() - before, c.offers);
        EXPECT_EQ(Narrow(now.text), Narrow(want.text));
        EXPECT_TRUE(now.words == want.words);
    }
}

TEST(LinkString, SchemesKeyedPastTheSeventhKeyUnitAreLinks)
{
    // Ten distinct key units; "ed2k" and "http://" are keyed ninth and tenth.
    const colourtest::CSchemeList schemes({u"news", u"nntp", u"telnet", u"gopher", u"wais", u"prospero", u"irc",
                                           u"svn", u"data", u"ed2k", u"http://"});
    CLinkDoc d({u"go ed2kq.r/s end", u"see http://a.b/c now", u"go newsq.r end"});
    const struct {
        CPointU pos;
        const char* text;
        CPointU start, end;
    } cases[] = {
        {{5, 0}, "ed2kq.r/s", {3, 0}, {12, 0}},
        {{8, 1}, "http://a.b/c", {4, 1}, {16, 1}},
        {{4, 2}, "newsq.r", {3, 2}, {10, 2}},
    };
    for (const auto& c : cases) {
        for (const bool linksOnly : {true, false}) {
            CColorArrayInfo info;
            uint8_t kind = 0;
            CPointU start, end;
            const std::u16string text = d.pane->view.GetLinkStringCore(info, kind, c.pos, start, end, linksOnly, 10000);
            EXPECT_EQ(Narrow(text), c.text) << PosText(c.pos);
            EXPECT_EQ(int(kind), ovColorURL) << PosText(c.pos);
            EXPECT_EQ(PosText(start), PosText(c.start)) << PosText(c.pos);
            EXPECT_EQ(PosText(end), PosText(c.end)) << PosText(c.pos);
        }
    }
}

/// Marker highlights the user set, for one test; taken away again at its end.
struct CMarkerWords {
    std::vector<std::unique_ptr<ov::CMarkerCore>> markers;
    explicit CMarkerWords(const std::vector<std::u16string>& words)
    {
        ov::SetColouringThread();
        for (const std::u16string& word : words) {
            auto& m = markers.emplace_back(std::make_unique<ov::CMarkerCore>());
            m->m_strWord = word;
            m->m_nFlags = ov::MarkerEnabled;
            m->m_nColor = uint8_t(ovColorMarker1 + markers.size() - 1);
            g_HostSettings.m_apMarker.push_back(m.get());
        }
    }
    ~CMarkerWords() { g_HostSettings.m_apMarker.clear(); }
};

TEST(LinkString, AMarkerInsideOrRightAfterAUrlDoesNotEndItsRun)
{
    // "example" marked inside a link, "here" marked where it ends a link and on its own.
    CMarkerWords words({u"example", u"here"});
    CLinkDoc d({u"see http://example.org/a here", u"go http://b.org/here now"});
    CColorArrayInfo info;
    CPointU start, end;
    struct {
        CPointU pos;
        bool linksOnly;
        const char* text;
        CPointU start, end;
    } cases[] = {
        // On the marked word inside the link and on the link before it: the whole link.
        {{12, 0}, true, "http://example.org/a", {4, 0}, {24, 0}},
        {{5, 0}, true, "http://example.org/a", {4, 0}, {24, 0}},
        {{22, 0}, false, "http://example.org/a", {4, 0}, {24, 0}},
        // The link ends in a marked word: still one run to its end.
        {{4, 1}, true, "http://b.org/here", {3, 1}, {20, 1}},
        {{18, 1}, true, "http://b.org/here", {3, 1}, {20, 1}},
        // A marked word outside any link is no link.
        {{26, 0}, true, "", {}, {}},
    };
    for (const auto& c : cases) {
        uint8_t kind = 0;
        const std::u16string text = d.pane->view.GetLinkStringCore(info, kind, c.pos, start, end, c.linksOnly, 10000);
        EXPECT_EQ(Narrow(text), c.text) << PosText(c.pos);
        if (!*c.text)
            continue;
        EXPECT_EQ(int(kind), ovColorURL) << PosText(c.pos);
        EXPECT_EQ(PosText(start), PosText(c.start)) << PosText(c.pos);
        EXPECT_EQ(PosText(end), PosText(c.end)) << PosText(c.pos);
    }
    // The marks are there: the runs hold a marker kind on the words.
    auto hasKind = [&](int64_t line, int32_t x, int kind) {
        uint8_t k = 0;
        d.pane->view.GetLinkStringCore(info, k, {x, line}, start, end, false, 10000);
        const uint32_t cell = info.m_adwColor[size_t(x - info.m_nFrom)];
        return int(cell & 0xFF) == kind || int(cell >> 8 & 0xFF) == kind || int(cell >> 16 & 0xFF) == kind;
    };
    EXPECT_TRUE(hasKind(0, 12, ovColorMarker1));
    EXPECT_TRUE(hasKind(1, 18, ovColorMarker1 + 1));
    EXPECT_TRUE(hasKind(0, 26, ovColorMarker1 + 1));
}

TEST(LinkString, AStringLongerThanTheColouredWindowGivesNothingRatherThanAPiece)
{
    // A quoted string and a URL of 200,000 units each (a value in a minified file): asked in
    // their middles, the window around the position (65,536 units each way) cuts them, so
    // their text is not known whole: no active string rather than a piece of one (the quoted
    // string's piece lost a unit at each edge too). A short link far into the line is found.
    const std::u16string quoted = u"s = \"" + std::u16string(200000, u'a') + u"\";";
    const std::u16string url = u"go http://a.org/" + std::u16string(200000, u'b') + u" end http://c.org/d x";
    CLinkDoc d({quoted, url});
    const struct {
        CPointU pos;
        const char* text;
    } cases[] = {
        {{100000, 0}, ""},
        {{10, 0}, ""},
        {{199990, 0}, ""},
        {{100000, 1}, ""},
        {{int64_t(url.size()) - 5, 1}, "http://c.org/d"},
    };
    for (const auto& c : cases) {
        for (const bool linksOnly : {false, true}) {
            CColorArrayInfo info;
            uint8_t kind = 0;
            CPointU start, end;
            const std::u16string text = d.pane->view.GetLinkStringCore(info, kind, c.pos, start, end, linksOnly, 10000);
            // Compared without printing a piece of 100,000 units and more.
            EXPECT_TRUE(Narrow(text) == c.text)
                << PosText(c.pos) << " links only " << linksOnly << ": " << text.size() << " units, not " << c.text;
        }
    }
}

TEST(LinkString, ThePanesLinkAtGivesTheKindsSpecialTextBit)
{
    CLinkDoc d({u"see http://example.org/a here"});
    std::u16string link;
    int32_t kind = -1;
    CPointU start, end;
    ASSERT_TRUE(d.pane->view.GetLinkAt({6, 0}, link, &kind, &start, &end, true, 10000));
    EXPECT_EQ(Narrow(link), "http://example.org/a");
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(PosText(start), "(4,0)");
    EXPECT_EQ(PosText(end), "(24,0)");
}

}  // namespace

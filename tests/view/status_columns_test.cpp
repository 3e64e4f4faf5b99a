// The kept columns of caret places (core/view/status_columns.*): a seeded walk of caret
// places over lines of mixed characters (tabs, wide, combining and joined clusters,
// surrogates, jamo) and edits, every answer compared with a measure of the whole prefix,
// for each way the position field counts columns; and the position field of a pane
// compared with a fresh pane's after every caret move and edit on a long line.
#include "core/document/layout/column_measure.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/view/status_columns.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::CStatusColumns;
using ov::CStatusColumnsKey;

// Pieces a line is made of: plain letters, a tab, wide ideographs and kana, a combining
// mark, a variation selector, a joiner between two emoji, a surrogate pair, Hangul jamo, a
// kana with its combining sound mark.
const std::u16string Pieces[] = {u"a",      u"bc",          u" ",      u"\t",          u"\u6F22", u"\u3042",
                                 u"\u0301", u"\uFE0F",      u"\u200D", u"\U0001F600", u"\u1100\u1161",
                                 u"\u304B\u3099", u"\u00E9", u"\u0600", u"x\u0308"};

std::u16string RandomLine(std::mt19937& rng, size_t pieces)
{
    std::u16string line;
    std::uniform_int_distribution<size_t> pick(0, std::size(Pieces) - 1);
    for (size_t i = 0; i < pieces; ++i)
        line += Pieces[pick(rng)];
    return line;
}

// The three column counts of the position field: widths (single units or clusters), code
// points, and widths with tabs expanded.
struct CCount {
    const char* name;
    bool cluster;
    int tab;   // 0: tabs count as their own width
    bool points;
};

int64_t Measure(const CCount& c, const char16_t* from, const char16_t* to, int64_t start)
{
    if (c.points)
        return start + int64_t(Utf16Utf32Len(from, (unsigned long)(to - from)));
    const auto width = [&](const char16_t* a, const char16_t* b) -> int64_t {
        return c.cluster ? GetStringWidth<true>(a, b) : GetStringWidth<false>(a, b);
    };
    if (c.tab == 0)
        return start + width(from, to);
    int64_t column = start;
    for (;;) {
        const char16_t* t = std::find(from, to, u'\t');
        column += width(from, t);
        if (t == to)
            return column;
        column = column - column % c.tab + c.tab;
        from = t + 1;
    }
}

TEST(StatusColumns, ASeededWalkAgreesWithTheWholeMeasureAfterEveryMoveAndEdit)
{
    const CCount counts[] = {{"units", false, 0, false},
                             {"clusters", true, 0, false},
                             {"code points", false, 0, true},
                             {"tabs of 4, clusters", true, 4, false},
                             {"tabs of 8, units", false, 8, false}};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        for (const CCount& c : counts) {
            std::mt19937 rng(seed);
            CStatusColumns kept;
            std::u16string line = RandomLine(rng, 200);
            uint64_t changes = 0;
            std::ostringstream log;
            for (int step = 0; step < 300; ++step) {
                const int action = int(rng() % 10);
                if (action == 0) {
                    // An edit: some pieces in the middle replaced (the modify count moves).
                    const size_t at = rng() % (line.size() + 1);
                    line.replace(at, std::min<size_t>(rng() % 8, line.size() - at), RandomLine(rng, rng() % 4));
                    ++changes;
                    log << " edit@" << at;
                    continue;
                }
                const int64_t n = int64_t(rng() % (line.size() + 1));
                log << " " << n;
                const CStatusColumnsKey key{&kept, 3, changes, 1, int64_t(line.size()), uint8_t(c.cluster), c.tab};
                const int64_t got = kept.ColumnAt(
                    key, line.data(), n,
                    [&](const char16_t* from, const char16_t* to, int64_t start) {
                        return Measure(c, from, to, start);
                    },
                    [&](const char16_t* from, const char16_t* to) {
                        return c.tab == 0 || std::find(from, to, u'\t') == to;
                    });
                const int64_t want = Measure(c, line.data(), line.data() + n, 0);
                ASSERT_EQ(got, want) << c.name << ", seed " << seed << ", steps" << log.str();
            }
        }
    }
}

// A line of millions of units: a far place keeps places on the way, so a move back near
// the start after a jump to the end measures from one of them; each answer agrees.
TEST(StatusColumns, ALongLineKeepsPlacesOnTheWayAndAgrees)
{
    std::u16string line;
    for (int i = 0; i < 300000; ++i)
        line += i % 7 == 0 ? u"\u6F22\t" : u"ab\u0301c";
    const CCount c{"tabs of 4, clusters", true, 4, false};
    CStatusColumns kept;
    const CStatusColumnsKey key{&kept, 0, 0, 1, int64_t(line.size()), 1, 4};
    int64_t measured = 0;  // units measured by the kept columns, over every call
    const auto ask = [&](int64_t n) {
        return kept.ColumnAt(
            key, line.data(), n,
            [&](const char16_t* from, const char16_t* to, int64_t start) {
                measured += to - from;
                return Measure(c, from, to, start);
            },
            [&](const char16_t* from, const char16_t* to) { return std::find(from, to, u'\t') == to; });
    };
    const int64_t end = int64_t(line.size());
    EXPECT_EQ(ask(end), Measure(c, line.data(), line.data() + end, 0));
    measured = 0;
    for (int64_t n : {end - 1, end - 2, end / 2 + 3, int64_t(CStatusColumns::PlaceStride) + 5, end - 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ask(n), Measure(c, line.data(), line.data() + n, 0));
    }
    EXPECT_LT(measured, 5 * 2 * CStatusColumns::PlaceStride) << "every later place measured from a kept one";
}

// A line whose text ends exactly where readable memory ends (as a line read in place may end
// at the end of a mapped view, or a line of the temporary line file at the end of a block):
// a caret at the line's end and every place on the way measure without reading past it.
TEST(StatusColumns, ALineEndingAtTheEndOfReadableMemoryIsNotReadPast)
{
    const long page = sysconf(_SC_PAGESIZE);
    void* map = mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(map) + page, size_t(page), PROT_NONE), 0);  // a read past faults
    const std::u16string pieces[] = {u"ab", u"\u6F22", u"a\u0301", u"\t"};
    const CCount c{"tabs of 4, clusters", true, 4, false};
    for (const std::u16string& last : pieces) {
        SCOPED_TRACE(int(last[0]));
        const int64_t len = page / 2 / int64_t(sizeof(char16_t));
        const std::u16string line = std::u16string(size_t(len) - last.size(), u'x') + last;
        char16_t* text = reinterpret_cast<char16_t*>(static_cast<char*>(map) + page) - len;
        std::copy(line.begin(), line.end(), text);
        CStatusColumns kept;
        const CStatusColumnsKey key{&kept, 0, 0, 1, len, 1, 4};
        const auto ask = [&](int64_t n) {
            return kept.ColumnAt(
                key, text, n,
                [&](const char16_t* from, const char16_t* to, int64_t start) { return Measure(c, from, to, start); },
                [&](const char16_t* from, const char16_t* to) { return std::find(from, to, u'\t') == to; });
        };
        for (int64_t n : {len, len - 1, len, int64_t(1), len})
            EXPECT_EQ(ask(n), Measure(c, text, text + n, 0)) << n;
    }
    munmap(map, size_t(2 * page));
}

// A kept column of a line of ambiguous-width characters follows the setting that counts them
// wide (it rewrites the width table; before, the kept column stayed as it was measured).
TEST(StatusColumns, AKeptColumnFollowsTheAmbiguousWidthSetting)
{
    const bool before = g_bBasicAmbiguousWide;
    const auto setWide = [](bool wide) {
        g_bBasicAmbiguousWide = wide;
        ov::UnicodeCharacterWidthTable(g_abCharWidth, std::size(g_abCharWidth), wide);
    };
    setWide(false);
    CPaneDoc doc;
    doc.Config().m_CustomizeInfo.m_bShowLogicalLine = 1;
    doc.Load({u"first", std::u16string(200, u'\u00B1'), u"last"});
    CTestPaneView pane(doc);
    pane.view.JumpLogical(CPointU{50, 1}, false, true, -1);
    std::u16string narrow, wide, fresh;
    EXPECT_TRUE(pane.view.GetStatusText(2, narrow, false));
    setWide(true);
    EXPECT_TRUE(pane.view.GetStatusText(2, wide, false));
    CTestPaneView other(doc);
    other.view.JumpLogical(CPointU{50, 1}, false, true, -1);
    EXPECT_TRUE(other.view.GetStatusText(2, fresh, false));
    setWide(before);
    EXPECT_NE(narrow, wide);
    EXPECT_EQ(wide, fresh);
}

// The column the position field showed before it kept columns: measured over the caret
// line's whole prefix, by the count of the column mode.
int64_t OldRoadColumn(CPaneDoc& doc, uint8_t mode, CPointU caret)
{
    const std::u16string line = doc.GetLineText(caret.y);
    const char16_t* text = line.data();
    const int32_t len = int32_t(line.size());
    const int32_t n = int32_t(std::min<int64_t>(caret.x, len));
    if (mode == 1 && doc.m_nCsvMode == 0 && !LineMayHaveTab(&doc, caret.y))
        mode = 3;
    if (n == 0)
        return mode == 2 ? 0 : caret.x - n;
    switch (mode) {
    case 1:
        return (doc.IsSimpleLine(caret.y) ? GetStringWidth<false>(text, text + n)
                                          : GetStringWidth<true>(text, text + n)) +
               (caret.x - n);
    case 2:
        return doc.IsSimpleLine(caret.y) ? caret.x : int64_t(Utf16Utf32Len(text, (unsigned long)n));
    default:
        return LineNeedsClusterWidth(&doc, caret.y) ? GetTextWidth<true>(&doc, text, len, int32_t(caret.x), caret.y)
                                                    : GetTextWidth<false>(&doc, text, len, int32_t(caret.x), caret.y);
    }
}

// The last number of a status field (digits and group separators), less the base of 1.
int64_t LastNumber(const std::u16string& field)
{
    size_t end = field.find_last_of(u"0123456789");
    if (end == std::u16string::npos)
        return -1;
    int64_t value = 0, scale = 1;
    for (size_t i = end + 1; i-- > 0;) {
        const char16_t c = field[i];
        if (c >= u'0' && c <= u'9') {
            value += int64_t(c - u'0') * scale;
            scale *= 10;
        } else if (c != u',' && c != u'.' && c != u'\u00A0' && c != u'\u202F') {
            break;
        }
    }
    return value - 1;
}

// The position field of a pane on a long line, after caret moves on it, edits of it in this
// pane and another one, Undo, and changes of the tab width and of the column mode, says the
// column the field measured before over the whole prefix, in every column mode.
TEST(StatusColumns, ThePositionFieldAgreesWithTheWholePrefixMeasureAfterMovesEditsAndSettings)
{
    for (uint8_t start : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(start));
        std::mt19937 rng(start);
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
        uint8_t mode = start;
        doc.Config().m_CustomizeInfo.m_bShowLogicalLine = mode;
        doc.Load({u"first", RandomLine(rng, 3000), u"last"});
        CTestPaneView pane(doc);
        CTestPaneView other(doc);
        std::string steps;
        const auto jump = [&](CTestPaneView& p) {
            const int64_t length = doc.GetLineLength(1, false);
            p.view.JumpLogical(CPointU{int64_t(rng() % uint64_t(length + 1)), 1}, false, true, -1);
        };
        for (int step = 0; step < 80; ++step) {
            switch (rng() % 10) {
            case 0:
                jump(pane);
                pane.view.TypeString(u"x\u6F22\ty", false);
                steps += " type";
                break;
            case 1:
                jump(other);
                other.view.TypeString(u"\u00E9\t\U0001F600", false);
                steps += " type in the other pane";
                break;
            case 2:
                steps += pane.view.UndoRedo(false) == 1 ? " undo" : " (nothing to undo)";
                break;
            case 3:
                doc.Config().m_CustomizeInfo.m_nTabSpace = doc.GetConfigTabSpace() == 4 ? 8 : 4;
                steps += " tab " + std::to_string(doc.GetConfigTabSpace());
                break;
            case 4:
                mode = uint8_t(mode % 3 + 1);
                doc.Config().m_CustomizeInfo.m_bShowLogicalLine = mode;
                steps += " mode " + std::to_string(mode);
                break;
            default:
                steps += " move";
                break;
            }
            jump(pane);
            const CPointU caret = pane.view.m_ViewData.m_ptLogicalCaret;
            std::u16string field;
            ASSERT_TRUE(pane.view.GetStatusText(2, field, false));
            ASSERT_EQ(LastNumber(field), OldRoadColumn(doc, mode, caret))
                << "caret " << caret.x << "," << caret.y << " after" << steps;
        }
    }
}

// The position field of a pane on a long line, after caret moves on it and edits of it,
// says what a fresh pane over the same document says, in every column mode.
TEST(StatusColumns, ThePositionFieldAgreesWithAFreshPaneAfterMovesAndEdits)
{
    for (uint8_t mode : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(mode));
        std::mt19937 rng(mode);
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_nTabSpace = 4;
        doc.Config().m_CustomizeInfo.m_bShowLogicalLine = mode;
        doc.Load({u"first", RandomLine(rng, 3000), u"last"});
        CTestPaneView pane(doc);
        for (int step = 0; step < 60; ++step) {
            const int64_t length = doc.GetLineLength(1, false);
            if (step % 10 == 9) {
                pane.view.JumpLogical(CPointU{int64_t(rng() % uint64_t(length + 1)), 1}, false, true, -1);
                pane.view.TypeString(u"x\u6F22y", false);
            } else {
                pane.view.JumpLogical(CPointU{int64_t(rng() % uint64_t(length + 1)), 1}, false, true, -1);
            }
            std::u16string kept, fresh;
            ASSERT_TRUE(pane.view.GetStatusText(2, kept, false));
            CTestPaneView other(doc);
            other.view.JumpLogical(pane.view.m_ViewData.m_ptLogicalCaret, false, true, -1);
            ASSERT_TRUE(other.view.GetStatusText(2, fresh, false));
            ASSERT_EQ(kept, fresh) << "step " << step << " caret " << pane.view.m_ViewData.m_ptLogicalCaret.x;
        }
    }
}

}  // namespace

// The row ends a pane keeps for its widest-row measure (CPaneRowEnds): after every step of a
// seeded run of column width changes, edits, undo, mode and rule changes each kept row end
// equals the core's measure, and most of them come from what was kept.

#include "app/pane/pane_row_ends.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/view/charset_setups.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

/// The width rules of ambiguous characters and conjoining jamo, restored afterwards.
struct CWidthRules {
    CWidthRules() : m_ambiguous(g_bBasicAmbiguousWide), m_jamo(g_bHangulJamo) {}
    ~CWidthRules() { Set(m_ambiguous, m_jamo); }
    static void Set(bool ambiguousWide, uint8_t jamo)
    {
        g_bBasicAmbiguousWide = ambiguousWide;
        g_bHangulJamo = jamo;
        ov::UnicodeCharacterWidthTable(g_abCharWidth, std::size(g_abCharWidth), ambiguousWide);
        if (ambiguousWide)
            g_abCharWidth[0x2715] = 2;  // as the settings set it: the multiplication X counts wide
    }
    bool m_ambiguous;
    uint8_t m_jamo;
};

/// A cell of one to six units: letters, an ambiguous character, a wide one, a combining
/// mark, a conjoining jamo pair, a quoted separator, a tab.
std::u16string SeededCell(std::mt19937& rng)
{
    static const std::u16string fragments[] = {u"a",      u"bc",     u"\u00A7", u"\u65E5", u"e\u0301",
                                            u"\u1100\u1161", u"\"x,y\"", u"\t",     u"z9"};
    std::u16string cell;
    const int n = 1 + int(rng() % 3);
    for (int i = 0; i < n; ++i)
        cell += fragments[rng() % std::size(fragments)];
    return cell;
}

/// Lines of CPaneRowEnds::MinUnits units or more (a few shorter ones), cells split by sep.
std::vector<std::u16string> SeededLines(std::mt19937& rng, char16_t sep, int count)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < count; ++y) {
        std::u16string line;
        const int64_t units = y % 7 == 3 ? 40 : CPaneRowEnds::MinUnits + int64_t(rng() % 400);
        while (int64_t(line.size()) < units) {
            if (!line.empty())
                line += sep;
            line += SeededCell(rng);
        }
        lines.push_back(line);
    }
    return lines;
}

/// Every view line's end through kept against the core's, and the widest row either way.
void ExpectSameEnds(ov::CBasicView& view, CPaneRowEnds& kept, const std::string& step)
{
    const int64_t rows = view.m_pDoc->GetViewLineCount();
    for (int64_t v = 0; v < rows; ++v)
        ASSERT_EQ(kept.RowEndX(view, v), OVRowEndX(view, v)) << step << ", view line " << v;
    EXPECT_EQ(OVWidestRow(view, 0, rows, &kept), OVWidestRow(view, 0, rows)) << step;
}

TEST(PaneRowEnds, KeptRowEndsEqualTheCoresAfterEveryStep)
{
    CWidthRules rules;
    CWidthRules::Set(false, 0);
    uint64_t asked = 0, hits = 0;
    int sameLength = 0;
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        CPaneDoc doc;
        SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
        doc.Load(SeededLines(rng, u',', 24));
        doc.AdjustColumns(1, 0x1, nullptr);
        CTestPaneView pane(doc);
        ov::CBasicView& view = pane.view;
        CPaneRowEnds kept;
        ExpectSameEnds(view, kept, "first measure");
        const uint64_t hitsBefore = kept.Hits();
        for (int step = 0; step < 160; ++step) {
            const int kind = int(rng() % 10);
            std::string what = "step " + std::to_string(step) + " kind " + std::to_string(kind);
            std::vector<int32_t>& seps = doc.m_anSepPos;
            if (kind <= 3 && !seps.empty()) {
                // A column widened or narrowed (a boundary drag), or hidden.
                const size_t c = rng() % seps.size();
                const int32_t before = c == 0 ? 0 : seps[c - 1];
                const int32_t delta =
                    kind == 3 ? before - seps[c] : std::max(int32_t(rng() % 9) - 4, before - seps[c]);
                for (size_t k = c; k < seps.size(); ++k)
                    seps[k] += delta;
            } else if (kind == 4) {
                // Typing in a line: a letter, a separator or a quote.
                const int64_t line = int64_t(rng() % uint64_t(doc.GetLineCount()));
                const int64_t x = int64_t(rng() % uint64_t(doc.GetLineLength(line, false) + 1));
                view.JumpLogical(CPointU{x, line}, false, true, -1);
                static const char16_t typed[] = {u'q', u',', u'"', u'\u00A7'};
                const char16_t unit = typed[rng() % std::size(typed)];
                // Half the time over one unit (the same length), the core measuring the line
                // first as a frame would.
                const bool over = rng() % 2 && x < doc.GetLineLength(line, false);
                const int64_t length = doc.GetLineLength(line, false);
                if (over) {
                    CViewData& d = view.m_ViewData;
                    d.m_ptSelStart = CPointU{x, line};
                    d.m_ptSelEnd = CPointU{x + 1, line};
                    d.m_bSel = 1;
                    d.m_bBox = 0;
                    view.SetLogicalCaretData(d.m_ptSelEnd, false);
                }
                view.Type(unit);
                if (over)
                    OVRowEndX(view, doc.LogicalToView(line, false));
                sameLength += over && doc.GetLineLength(line, false) == length;
                what += " typed " + std::to_string(int(unit)) + (over ? " over " : " at ") + std::to_string(x) + "," +
                        std::to_string(line);
            } else if (kind == 5) {
                // The last edit undone: the same bytes again in a changed line.
                // The core measures every row first, as a frame would.
                view.UndoRedo(false);
                OVWidestRow(view, 0, doc.GetViewLineCount());
                // A line's rule of characters decided the other way (clusters or units) over
                // the same bytes, as when a line with marks becomes a changed line.
                CStrLine* rec = doc.RecordAt(int64_t(rng() % uint64_t(doc.GetLineCount())));
                if (rec->m_pText && (rec->m_pText->m_byCharFlags & 3) != 0)
                    rec->m_pText->m_byCharFlags ^= 3;
            } else if (kind == 6) {
                CWidthRules::Set(!g_bBasicAmbiguousWide, g_bHangulJamo);
            } else if (kind == 7) {
                CWidthRules::Set(g_bBasicAmbiguousWide, g_bHangulJamo ? 0 : 1);
            } else if (kind == 8) {
                // Another mode over the same text (the tab reads cells differently), or back.
                doc.AdjustColumns(doc.m_nCsvMode == 1 ? 2 : 1, 0x1, nullptr);
            } else {
                // Cell selection mode on or off, or the view scrolled sideways.
                if (rng() % 2)
                    view.SetCellMode(!doc.m_bCsvCellMode);
                else
                    view.m_ViewData.m_ptScroll.x = int64_t(rng() % 5);
            }
            what += " mode " + std::to_string(doc.m_nCsvMode);
            ExpectSameEnds(view, kept, what);
            asked += uint64_t(doc.GetViewLineCount());
            if (HasFatalFailure())
                return;
        }
        EXPECT_LE(kept.Kept(), CPaneRowEnds::MaxRows);
        hits += kept.Hits() - hitsBefore;
    }
    EXPECT_GT(sameLength, 10) << "lines changed without a change of length";
    // The kept road must serve: most steps change nothing a row end's text part reads.
    EXPECT_GT(hits * 3, asked) << hits << " of " << asked << " row ends from what was kept";
}

TEST(PaneRowEnds, RowsTheCoreMeasuresOtherwiseAreNotKept)
{
    std::mt19937 rng(11);
    struct CCase {
        const char* name;
        uint8_t mode;
        bool cellMode;
        int32_t wrapColumns;
        bool proportional;
    };
    const CCase cases[] = {
        {"plain_text", 0, false, 0, false},  {"cells_under_cell_mode", 1, true, 0, false},
        {"wrapped", 1, false, 2000, false},    {"proportional", 1, false, 0, true},
        {"comma_kept", 1, false, 0, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        double base = 8;
        SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
        if (c.wrapColumns > 0) {
            doc.m_byWrapMode = 2;
            doc.m_nFixedWrapWidth = c.wrapColumns;
        }
        doc.Load(SeededLines(rng, u',', 6));
        if (c.mode != 0)
            doc.AdjustColumns(c.mode, 0x1, nullptr);
        CTestPaneView pane(doc);
        // Wrapped rows wider than every line: each row is whole, so only the wrap rule keeps
        // them out.
        if (c.wrapColumns > 0) {
            ASSERT_EQ(doc.GetViewLineCount(), doc.GetLineCount());
        }
        if (c.proportional) {
            // The lines' character rules decided under fixed metrics first, so only the
            // proportional rule keeps them out.
            OVWidestRow(pane.view, 0, doc.GetViewLineCount());
            SetProportionalMetrics(doc.m_CharsetInfo, 5, 0, base, 16);
        }
        if (c.cellMode) {
            ASSERT_TRUE(pane.view.SetCellMode(true));
        }
        CPaneRowEnds kept;
        // Seen, then its parts taken, then kept.
        for (int pass = 0; pass < 3; ++pass) {
            ExpectSameEnds(pane.view, kept, "pass " + std::to_string(pass));
        }
        const bool keeps = std::string(c.name) == "comma_kept";
        EXPECT_EQ(kept.Kept() > 0, keeps);
        EXPECT_EQ(kept.Hits() > 0, keeps);
    }
}

/// Raises out of memory at the FailAt-th allocation point of a row end (0: never).
int g_nAllocPoints = 0;
int g_nFailAt = 0;
void FailingAllocation()
{
    if (++g_nAllocPoints == g_nFailAt)
        ov::RaiseNoMemory();
}

TEST(PaneRowEnds, MemoryRunningOutMeasuresByTheCoreAndKeepsNothing)
{
    // Failing at the first read, in the first, second and third passes' reads and keeps.
    for (const int failAt : {1, 2, 7, 8, 9, 13, 14, 19}) {
        SCOPED_TRACE("allocation " + std::to_string(failAt));
        std::mt19937 rng(5);
        CPaneDoc doc;
        SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
        doc.Load(SeededLines(rng, u',', 6));
        doc.AdjustColumns(1, 0x1, nullptr);
        CTestPaneView pane(doc);
        CPaneRowEnds kept;
        kept.m_pfnBeforeKeep = FailingAllocation;
        g_nAllocPoints = 0;
        g_nFailAt = failAt;
        bool failed = false;
        for (int pass = 0; pass < 4; ++pass) {
            const int64_t rows = doc.GetViewLineCount();
            for (int64_t v = 0; v < rows; ++v) {
                const int before = g_nAllocPoints;
                ASSERT_EQ(kept.RowEndX(pane.view, v), OVRowEndX(pane.view, v)) << "pass " << pass << " line " << v;
                if (before < failAt && g_nAllocPoints >= failAt && !failed) {
                    failed = true;
                    EXPECT_EQ(kept.Kept(), 0u) << "what was kept is let go";
                }
            }
        }
        EXPECT_TRUE(failed);
        // Memory back: the rows are kept and served again.
        g_nFailAt = 0;
        const uint64_t hits = kept.Hits();
        for (int pass = 0; pass < 3; ++pass)
            ExpectSameEnds(pane.view, kept, "after, pass " + std::to_string(pass));
        EXPECT_GT(kept.Hits(), hits);
    }
}

TEST(PaneRowEnds, MoreRowsInViewThanTheLeastKeptAreAllServed)
{
    std::mt19937 rng(3);
    CPaneDoc doc;
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    std::vector<std::u16string> lines;
    for (int y = 0; y < 400; ++y)
        lines.push_back(SeededLines(rng, u',', 1).front());
    doc.Load(lines);
    doc.AdjustColumns(1, 0x1, nullptr);
    CTestPaneView pane(doc);
    CPaneRowEnds kept;
    const int64_t rows = doc.GetViewLineCount();
    ASSERT_GT(size_t(rows), CPaneRowEnds::MaxRows);
    // Seen, then kept; the third frame takes every row from what was kept.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(OVWidestRow(pane.view, 0, rows, &kept), OVWidestRow(pane.view, 0, rows));
    const uint64_t hits = kept.Hits();
    EXPECT_EQ(OVWidestRow(pane.view, 0, rows, &kept), OVWidestRow(pane.view, 0, rows));
    EXPECT_EQ(kept.Hits() - hits, uint64_t(rows));
    // A short view scrolled down through the document keeps at most the least kept, and the
    // rows in view stay served while the others go.
    for (int64_t first = 0; first + 20 <= rows; first += 5) {
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(OVWidestRow(pane.view, first, first + 20, &kept), OVWidestRow(pane.view, first, first + 20));
        EXPECT_LE(kept.Kept(), CPaneRowEnds::MaxRows) << "view from " << first;
    }
    const uint64_t before = kept.Hits();
    OVWidestRow(pane.view, rows - 20, rows, &kept);
    EXPECT_EQ(kept.Hits() - before, 20u);
}

}  // namespace

// Multi-selection upkeep: normalising, inserting, replacing, merging, erasing and reducing
// selections, checked case by case and against a model of sorted intervals.

#include "core/runtime/host/core_globals.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Drives the multi-selection core of a test pane through an array of CSel entries and compares the
// result with expected arrays. The array is kept bottom-up: index 0 is the lowest entry in the
// text, entries may touch but not overlap, and m_iCurSel is the current index or -1. Fixed cases
// on a ten-line document pin down each operation. A seeded run then mixes the operations and
// checks every step that did something against CheckInvariants, and inserts and normalising also
// against a simple model. Points are written column first, then line.
class MultiSel : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.Fill({10, 4, 0, 12, 7, 9, 3, 8, 10, 5});
        ASSERT_EQ(doc.GetLineCount(), 10);
    }
    std::vector<CSel>& Array()
    {
        // The core frees the array and nulls the pointer when it falls back to a plain selection,
        // so the array is made on demand. A reference obtained before such a call must not be used
        // after it.
        if (!pane.data.m_pSelArray)
            pane.data.m_pSelArray = new std::vector<CSel>;
        return *pane.data.m_pSelArray;
    }
    CViewDoc doc;
    CTestPane pane{doc};
};

TEST_F(MultiSel, TwoCaretsAtOnePlaceBecomeOne)
{
    // Two carets do not overlap in the strict sense, since neither start lies before the other's
    // end. They merge only because identical ranges count as duplicates.
    Array() = {Sel(3, 5, 3, 5), Sel(3, 5, 3, 5)};
    EXPECT_TRUE(pane.core.NormalizeSelArray());
    ASSERT_EQ(Array().size(), 1u) << Describe(Array());
    EXPECT_EQ(pane.data.m_iCurSel, -1);
}

TEST_F(MultiSel, NormalizeCases)
{
    struct CCase {
        const char* name;
        std::vector<CSel> in;
        bool changed;
        std::vector<CSel> out;
    };
    const std::vector<CCase> cases = {
        {"touching kept", {Sel(0, 5, 2, 6), Sel(0, 4, 0, 5)}, false, {Sel(0, 5, 2, 6), Sel(0, 4, 0, 5)}},
        {"identical non-empty merged", {Sel(1, 2, 3, 2), Sel(1, 2, 3, 2)}, true, {Sel(1, 2, 3, 2)}},
        {"overlap merged", {Sel(2, 3, 5, 4), Sel(0, 3, 4, 3)}, true, {MakeSel({0, 3}, {5, 4}, {5, 4})}},
        {"out of order sorted", {Sel(0, 1, 1, 1), Sel(0, 6, 1, 6)}, true, {Sel(0, 6, 1, 6), Sel(0, 1, 1, 1)}},
        {"empty inside merged", {Sel(2, 3, 2, 3), Sel(0, 3, 5, 3)}, true, {MakeSel({0, 3}, {5, 3}, {2, 3})}},
        {"a wide entry swallows several kept ones",
         {Sel(6, 7, 6, 7), Sel(1, 7, 2, 8), Sel(4, 7, 4, 7)},
         true,
         {MakeSel({1, 7}, {2, 8}, {6, 7})}},
        {"past the end clamped", {Sel(0, 12, 0, 14)}, true, {Sel(5, 9, 5, 9)}},
    };
    for (const CCase& c : cases) {
        Array() = c.in;
        pane.data.m_iCurSel = 0;
        EXPECT_EQ(pane.core.NormalizeSelArray(), c.changed) << c.name;
        EXPECT_EQ(Describe(Array()), Describe(c.out)) << c.name;
        // The current index is held to -1 only when the array changed, because merging and sorting
        // make an old index meaningless. For an unchanged array the index is left unchecked.
        if (c.changed) {
            EXPECT_EQ(pane.data.m_iCurSel, -1) << c.name;
        }
    }
}

TEST_F(MultiSel, InsertCases)
{
    Array() = {Sel(0, 6, 4, 6), Sel(2, 2, 3, 3)};
    EXPECT_EQ(pane.core.InsertSel(Sel(1, 8, 2, 8), false), 0) << "after the bottom-most";
    EXPECT_EQ(pane.core.InsertSel(Sel(0, 4, 1, 4), false), 2) << "between";
    EXPECT_EQ(pane.core.InsertSel(Sel(0, 0, 1, 0), false), 4) << "above the top-most";
    const std::string before = Describe(Array());
    EXPECT_EQ(pane.core.InsertSel(Sel(2, 6, 1, 7), false), -1) << "overlaps (4,6)";
    EXPECT_EQ(pane.core.InsertSel(Sel(0, 3, 1, 4), false), -1) << "overlaps its upper neighbour";
    EXPECT_EQ(Describe(Array()), before);
    EXPECT_EQ(pane.core.InsertSel(Sel(0, 4, 1, 4), false), 2) << "equal, no toggle: made current";
    EXPECT_EQ(pane.data.m_iCurSel, 2);
    // The -1 here means removed, while above it meant refused. Only the array size tells the two
    // apart: it drops from 5 to 4.
    EXPECT_EQ(pane.core.InsertSel(Sel(0, 4, 1, 4), true), -1) << "equal with toggle: removed";
    EXPECT_EQ(Array().size(), 4u);
    delete pane.data.m_pSelArray;
    pane.data.m_pSelArray = nullptr;
    EXPECT_EQ(pane.core.InsertSel(Sel(0, 0, 1, 0), false), -1) << "no array";
}

TEST_F(MultiSel, SetMultiSelCountsFromTheTopAndRefusesBadArguments)
{
    Array() = {Sel(0, 8, 2, 8), Sel(0, 4, 2, 4), Sel(0, 1, 2, 1)};
    EXPECT_TRUE(pane.core.SetMultiSelCore(pane.hooks, 0, {1, 0}, {3, 0}, {2, 0}));
    EXPECT_EQ(Describe(Array()), Describe({Sel(0, 8, 2, 8), Sel(0, 4, 2, 4), MakeSel({1, 0}, {3, 0}, {2, 0})}));
    EXPECT_TRUE(pane.hooks.Called("CaretMoved"));
    const std::string before = Describe(Array());
    EXPECT_FALSE(pane.core.SetMultiSelCore(pane.hooks, 1, {3, 4}, {1, 4}, {3, 4})) << "start after end";
    EXPECT_FALSE(pane.core.SetMultiSelCore(pane.hooks, 1, {3, 4}, {5, 4}, {1, 4})) << "caret before start";
    EXPECT_FALSE(pane.core.SetMultiSelCore(pane.hooks, 1, {0, 4}, {0, 10}, {0, 4})) << "line past the end";
    EXPECT_FALSE(pane.core.SetMultiSelCore(pane.hooks, 3, {0, 4}, {1, 4}, {1, 4})) << "index past the end";
    EXPECT_FALSE(pane.core.SetMultiSelCore(pane.hooks, -1, {0, 4}, {1, 4}, {1, 4}));
    EXPECT_EQ(Describe(Array()), before);
    // Limited to the line length (line 1 has 4 characters).
    EXPECT_TRUE(pane.core.SetMultiSelCore(pane.hooks, 0, {1, 1}, {30, 1}, {30, 1}));
    // A column past the line end is cut back and the call succeeds, whereas a line past the end of
    // the document is refused.
    EXPECT_EQ(Array().back().m_nEndPos, 4);
}

TEST_F(MultiSel, MergeKeepsTwoEmptyAtOnePlace)
{
    Array() = {Sel(2, 3, 2, 3), Sel(2, 3, 2, 3)};
    pane.data.m_iCurSel = 0;
    // Merging the current entry leaves two identical carets alone, unlike NormalizeSelArray, which
    // makes them one.
    EXPECT_FALSE(pane.core.MergeCurrSelCore(pane.hooks));
    EXPECT_EQ(Array().size(), 2u);
    Array() = {Sel(0, 5, 3, 5), Sel(2, 3, 1, 5), Sel(0, 1, 1, 1)};
    pane.data.m_iCurSel = 1;
    EXPECT_TRUE(pane.core.MergeCurrSelCore(pane.hooks));
    EXPECT_EQ(Describe(Array()), Describe({MakeSel({2, 3}, {3, 5}, {1, 5}), Sel(0, 1, 1, 1)}));
    EXPECT_EQ(pane.data.m_iCurSel, 0);
    EXPECT_TRUE(pane.hooks.Called("InvalidateText"));
}

TEST_F(MultiSel, ReduceTwoEntriesLeavesThePlainSelection)
{
    Array() = {Sel(0, 5, 3, 5), Sel(1, 3, 4, 3)};
    pane.data.m_bSel = 1;
    pane.core.ReduceSelArrayCore(pane.hooks, true);
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(pane.data.m_ptSelStart.x, 1);
    EXPECT_EQ(pane.data.m_ptSelStart.y, 3);
    EXPECT_EQ(pane.data.m_ptSelEnd.x, 4);
    EXPECT_EQ(pane.data.m_ptLogicalCaret.x, 4);
    EXPECT_EQ(pane.data.m_ptLogicalCaret.y, 3);
    EXPECT_TRUE(pane.hooks.Called("LinesEdited 5 6"));
    EXPECT_TRUE(pane.hooks.Called("CaretLineEdited 1"));
}

TEST_F(MultiSel, SelTypeLineWithoutSelectionSelectsTheCaretLine)
{
    pane.core.SetLogicalCaretData({2, 3}, false);
    pane.core.SetSelTypeCore(pane.hooks, ovModeLine, false);
    EXPECT_EQ(pane.data.m_bSel, 1);
    EXPECT_EQ(pane.data.m_bLine, 1);
    EXPECT_EQ(pane.data.m_ptSelStart.y, 3);
    EXPECT_EQ(pane.data.m_ptSelStart.x, 0);
    EXPECT_EQ(pane.data.m_ptSelEnd.y, 4);
    EXPECT_EQ(pane.data.m_ptSelEnd.x, 0);
    EXPECT_EQ(pane.core.GetSelTypeCore(true), unsigned(ovModeLine | ovModeSelected));
}

TEST_F(MultiSel, SelectionBecomesArrayEntries)
{
    pane.data.m_bSel = 1;
    // The anchor lies below the caret. The array entry stores the ends in text order and keeps the
    // direction through its caret, here equal to the start.
    pane.data.m_ptSelStart = {4, 5};
    pane.data.m_ptSelEnd = {1, 3};
    pane.core.SelToMultiSel();
    EXPECT_EQ(Describe(Array()), Describe({MakeSel({1, 3}, {4, 5}, {1, 3})}));
    EXPECT_EQ(pane.data.m_iCurSel, -1);
    // A box: one entry per line, bottom line first; the box flag goes.
    delete pane.data.m_pSelArray;
    pane.data.m_pSelArray = nullptr;
    pane.data.m_bBox = 1;
    pane.data.m_ptSelStart = {1, 3};
    pane.data.m_ptSelEnd = {3, 5};
    pane.core.SelToMultiSel();
    EXPECT_EQ(Describe(Array()), Describe({Sel(1, 5, 3, 5), Sel(1, 4, 3, 4), Sel(1, 3, 3, 3)}));
    EXPECT_EQ(pane.data.m_bBox, 0);
    // Without a selection: a caret entry.
    delete pane.data.m_pSelArray;
    pane.data.m_pSelArray = nullptr;
    pane.data.m_bSel = 0;
    pane.core.SetLogicalCaretData({2, 7}, false);
    pane.core.SelToMultiSel();
    EXPECT_EQ(Describe(Array()), Describe({Sel(2, 7, 2, 7)}));
}

TEST_F(MultiSel, OneEntryBecomesThePlainSelection)
{
    Array() = {MakeSel({1, 3}, {4, 5}, {1, 3})};
    pane.data.m_bBox = 1;
    EXPECT_TRUE(pane.core.SelArrayToSelCore(pane.hooks));
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(pane.data.m_bBox, 0);
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelStart, {4, 5})) << "the caret at the start makes the end the anchor";
    EXPECT_TRUE(PosEqual(pane.data.m_ptSelEnd, {1, 3}));
    EXPECT_TRUE(PosEqual(pane.data.m_ptLogicalCaret, {1, 3}));
    // The array was freed by the conversion above, so Array() makes a new one. Two entries cannot
    // be held by one plain selection, so the conversion is refused.
    Array() = {Sel(0, 5, 1, 5), Sel(0, 1, 1, 1)};
    EXPECT_FALSE(pane.core.SelArrayToSelCore(pane.hooks));
}

// ---- model check -----------------------------------------------------------------

// Descending, no overlap, no two identical, start <= caret <= end, lines inside, current valid.
std::string CheckInvariants(const CViewData& d, int64_t lines, bool normalized)
{
    // No array at all is a valid state, as after a reduction to a plain selection.
    if (d.m_pSelArray) {
        const std::vector<CSel>& v = *d.m_pSelArray;
        for (size_t i = 0; i < v.size(); ++i) {
            const CSel& s = v[i];
            // The caret may sit on either end or between them. Passing both comparisons also
            // proves that the start is not after the end.
            if (PosLess(SelCaret(s), SelStart(s)) || PosLess(SelEnd(s), SelCaret(s)))
                return "caret outside at " + std::to_string(i);
            if (s.m_nStartLine >= lines || s.m_nEndLine >= lines || s.m_nCaretLine >= lines || s.m_nStartLine < 0)
                return "line outside at " + std::to_string(i);
            // The previous entry is the lower one, so its start must not come before the end of
            // this one. Equality passes, since touching entries are allowed.
            if (i > 0 && PosLess(SelStart(v[i - 1]), SelEnd(s)))
                return "order at " + std::to_string(i);
            // Only identical carets can get this far, because identical non-empty ranges already
            // fail the order check.
            if (normalized && i > 0 && PosEqual(SelStart(v[i - 1]), SelStart(s)) &&
                PosEqual(SelEnd(v[i - 1]), SelEnd(s)))
                return "identical at " + std::to_string(i);
        }
        if (d.m_iCurSel != -1 && (d.m_iCurSel < 0 || size_t(d.m_iCurSel) >= v.size()))
            return "current";
    }
    return "";
}

// The reference: clamp, sort ascending, merge strict overlaps and identical ranges.
std::vector<std::pair<CPointU, CPointU>> ReferenceNormalize(std::vector<CSel> v, CTestDoc& doc)
{
    const int64_t lines = doc.GetLineCount();
    const CPointU last{doc.GetLineLength(lines - 1, false), lines - 1};
    std::vector<std::pair<CPointU, CPointU>> r;
    for (const CSel& s : v)
        r.push_back({s.m_nStartLine >= lines ? last : SelStart(s), s.m_nEndLine >= lines ? last : SelEnd(s)});
    // Equal starts are ordered by their ends, which places identical ranges next to each other, so
    // comparing with the last output range is enough.
    std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) {
        return PosLess(a.first, b.first) || (PosEqual(a.first, b.first) && PosLess(a.second, b.second));
    });
    std::vector<std::pair<CPointU, CPointU>> out;
    for (const auto& x : r) {
        if (!out.empty() && (PosLess(x.first, out.back().second) ||
                             (PosEqual(x.first, out.back().first) && PosEqual(x.second, out.back().second)))) {
            // The end only ever grows. With (1,7)-(2,8) followed by a caret at (4,7), the end
            // stays at (2,8).
            if (PosLess(out.back().second, x.second))
                out.back().second = x.second;
        } else {
            out.push_back(x);
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Carets are left out because the reference model does not predict them. CheckInvariants checks
// only that they lie within their entry.
std::vector<std::pair<CPointU, CPointU>> Ranges(const std::vector<CSel>& v)
{
    std::vector<std::pair<CPointU, CPointU>> r;
    for (const CSel& s : v)
        r.push_back({SelStart(s), SelEnd(s)});
    return r;
}

bool SameRanges(const std::vector<std::pair<CPointU, CPointU>>& a, const std::vector<std::pair<CPointU, CPointU>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!PosEqual(a[i].first, b[i].first) || !PosEqual(a[i].second, b[i].second))
            return false;
    return true;
}

class MultiSelModel : public ::testing::TestWithParam<int64_t> {};

TEST_P(MultiSelModel, SeededOperationsKeepTheArrayWellFormed)
{
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = std::max(g_nMaxThread, 4);
    CViewDoc doc;
    std::vector<int> lengths;
    for (int i = 0; i < 40; ++i)
        lengths.push_back((i * 7) % 13);
    doc.Fill(lengths);
    CTestPane pane(doc);
    pane.core.m_tuning.m_nParallelSels = GetParam();
    // The fixed seed gives both parameter values the same random stream, and a failure can be
    // repeated. Adding or reordering a draw changes every later operation.
    std::mt19937_64 rng(20261218);
    auto pick = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
    auto randomPos = [&](int64_t lines) {
        const int64_t y = pick(lines);
        // The added 1 lets a position stand at the line end, after the last character.
        return CPointU{pick(doc.GetLineLength(std::min<int64_t>(y, 39), false) + 1), y};
    };
    auto randomSel = [&](int64_t lines) {
        // About a third of the picks are forced to be carets, so empty entries meet each other and
        // the edges of ranges often.
        CPointU a = randomPos(lines), b = pick(3) == 0 ? a : randomPos(lines);
        if (PosLess(b, a))
            std::swap(a, b);
        // A range spanning more than three lines beyond its first shrinks to a caret, since wide
        // ranges would soon overlap nearly every insert.
        if (b.y - a.y > 3)
            b = a;
        const CPointU c = pick(2) ? a : b;
        return MakeSel(a, b, c);
    };
    std::vector<std::string> log;
    for (int op = 0; op < 20000; ++op) {
        if (!pane.data.m_pSelArray)
            pane.data.m_pSelArray = new std::vector<CSel>;
        // The reference is taken anew in each round, because a reduction in an earlier round may
        // have freed the array.
        std::vector<CSel>& v = *pane.data.m_pSelArray;
        const int kind = int(pick(7));
        std::string what;
        if (kind <= 1) {
            const CSel s = randomSel(40);
            const auto before = Ranges(v);
            const int got = pane.core.InsertSel(s, kind == 1);
            what = "InsertSel " + Describe({s}) + " toggle " + std::to_string(kind) + " -> " + std::to_string(got);
            // The model: equal removes (toggle) or matches; overlapping a neighbour refuses.
            bool equal = false, refused = false;
            for (const auto& r : before) {
                if (PosEqual(r.first, SelStart(s)) && PosEqual(r.second, SelEnd(s)))
                    equal = true;
            }
            if (!equal) {
                for (const auto& r : before) {
                    // A new entry that starts at or after r overlaps if it starts before r ends;
                    // otherwise it overlaps if it ends after r starts. So a new caret at (2,5) is
                    // refused by a range (2,5)-(6,5), while that range is accepted beside a caret
                    // already at (2,5).
                    const bool above = !PosLess(SelStart(s), r.first);
                    if (above ? PosLess(SelStart(s), r.second) : PosLess(r.first, SelEnd(s)))
                        refused = true;
                }
            }
            const size_t expected = equal ? (kind == 1 ? before.size() - 1 : before.size())
                                          : refused ? before.size() : before.size() + 1;
            ASSERT_EQ(v.size(), expected) << what << "\n" << Describe(v);
            // A result of -1 stands for both a toggled removal and a refusal, so the size check
            // before it is needed to tell which one happened.
            ASSERT_EQ(got == -1, (equal && kind == 1) || (!equal && refused)) << what;
        } else if (kind == 2 && !v.empty()) {
            const CSel s = randomSel(40);
            const int index = int(pick(int64_t(v.size())));
            what = "SetMultiSelCore " + std::to_string(index) + " " + Describe({s});
            pane.core.SetMultiSelCore(pane.hooks, index, SelStart(s), SelEnd(s), SelCaret(s));
        } else if (kind == 3 && !v.empty()) {
            // The merge works on the current entry, so a valid index is set first.
            pane.data.m_iCurSel = int32_t(pick(int64_t(v.size())));
            what = "MergeCurrSelCore " + std::to_string(pane.data.m_iCurSel);
            pane.core.MergeCurrSelCore(pane.hooks);
        } else if (kind == 4 && !v.empty()) {
            const int64_t i = pick(int64_t(v.size()));
            what = "SelArrayEraseItemCore " + std::to_string(i);
            pane.core.SelArrayEraseItemCore(pane.hooks, v.begin() + i);
        } else if (kind == 5 && !v.empty()) {
            const bool bottom = pick(2) != 0;
            what = std::string("ReduceSelArrayCore ") + (bottom ? "bottom" : "top");
            pane.core.ReduceSelArrayCore(pane.hooks, bottom);
        } else if (kind == 6 && !v.empty()) {
            // Lines move as after an edit (some past the end); then the array is normalised.
            const int64_t from = pick(40), delta = pick(9) - 4;
            // An entry moves as a whole and only if it starts at or below the edited line; one
            // that starts above it stays put even if it reaches past it.
            for (CSel& s : v) {
                if (s.m_nStartLine < from)
                    continue;
                // Positions on lines that still exist stay inside their lines.
                auto move = [&](int64_t& y, int32_t& x) {
                    y = std::max<int64_t>(0, y + delta);
                    if (y < 40)
                        x = std::min(x, doc.GetLineLength(y, false));
                };
                move(s.m_nStartLine, s.m_nStartPos);
                move(s.m_nEndLine, s.m_nEndPos);
                move(s.m_nCaretLine, s.m_nCaretPos);
                if (PosLess(SelEnd(s), SelStart(s))) {
                    s.m_nEndLine = s.m_nStartLine;
                    s.m_nEndPos = s.m_nStartPos;
                }
                if (PosLess(SelCaret(s), SelStart(s)) || PosLess(SelEnd(s), SelCaret(s))) {
                    s.m_nCaretLine = s.m_nEndLine;
                    s.m_nCaretPos = s.m_nEndPos;
                }
            }
            // The expected ranges and the log text are taken before the call, since normalising
            // rewrites the same array.
            const auto expected = ReferenceNormalize(v, doc);
            what = "shift " + std::to_string(from) + " by " + std::to_string(delta) + " " + Describe(v);
            pane.core.NormalizeSelArray();
            ASSERT_TRUE(SameRanges(Ranges(*pane.data.m_pSelArray), expected))
                << what << "\ngot " << Describe(*pane.data.m_pSelArray);
        }
        // Kinds 2 to 6 do nothing on an empty array; such rounds are neither logged nor checked.
        if (what.empty())
            continue;
        log.push_back(what);
        if (log.size() > 12)
            log.erase(log.begin());
        // Only normalising promises that no two carets are identical, so that check is on for kind
        // 6 alone.
        const std::string bad = CheckInvariants(pane.data, 40, kind == 6);
        if (!bad.empty()) {
            std::string trail;
            for (const std::string& l : log)
                trail += l + "\n";
            FAIL() << bad << " after op " << op << "\n" << trail << "array " << Describe(*pane.data.m_pSelArray);
        }
    }
    g_nMaxThread = savedThreads;
}

// An array cannot reach 262144 entries in 20000 operations, while 4 is passed quickly, so the same
// operations run on both sides of the threshold.
INSTANTIATE_TEST_SUITE_P(Thresholds, MultiSelModel, ::testing::Values(int64_t(262144), int64_t(4)),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                             // Test names must be unique within the suite. A third value would
                             // also be called Serial, so it needs a name of its own here.
                             return info.param == 4 ? std::string("Parallel") : std::string("Serial");
                         });

}  // namespace

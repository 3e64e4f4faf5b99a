// Outline folds: node queries, collapse and expand commands, fold-state bytes and the
// numbering passes against a plain reference loop.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

class CFoldObserver : public CRecordingObserver {
public:
    void OnOutlineChanged(int kind, int64_t line, int value) override
    {
        m_folds.push_back(std::to_string(kind) + " " + std::to_string(line) + " " + std::to_string(value));
    }
    // While the outline is off, the fold bytes are read and written only if this returns true.
    bool IsFoldStateWanted() override { return m_bWanted; }
    std::vector<std::string> m_folds;
    bool m_bWanted = false;
};

class CFoldDoc : public CTestDoc {
public:
    IDocObserver* GetObserver() override { return &m_folds; }
    void NotifyViews(uint32_t code) override { m_codes.push_back(code); }
    CFoldObserver m_folds;
    std::vector<uint32_t> m_codes;
};

/// Switches "host.showOutline" for one test and puts it back.
class CShowOutline {
public:
    // The old value is saved first, since members are initialised before the body runs. Objects in
    // one scope end in reverse order, so a second one gives back the first one's value before the
    // first restores its own.
    explicit CShowOutline(bool on) : m_bBefore(g_HostSettings.m_bShowOutline) { g_HostSettings.m_bShowOutline = on; }
    ~CShowOutline() { g_HostSettings.m_bShowOutline = m_bBefore; }

private:
    bool m_bBefore;
};

/// A document of one line per level, with the given lines collapsed.
void FillLevels(CDocCore& doc, const std::vector<int>& levels, const std::vector<int64_t>& collapsed)
{
    std::vector<std::u16string> lines(levels.size(), u"x");
    // The cast is unchecked, so doc must really be a CTestDoc. Levels and collapsed bytes are only
    // stored here; hidden flags and view numbers wait for ReCalcOutline.
    static_cast<CTestDoc&>(doc).AppendLines(lines);
    for (size_t i = 0; i < levels.size(); ++i)
        doc.SetOutlineLevel(int64_t(i), uint8_t(levels[i]));
    for (int64_t line : collapsed)
        doc.SetLineCollapsedByte(line, 1);
}

std::vector<int> HiddenOf(const CDocCore& doc)
{
    std::vector<int> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back((doc.RecordAt(i)->m_byFlags & LINE_HIDDEN) ? 1 : 0);
    return out;
}

std::vector<int64_t> ViewsOf(const CDocCore& doc)
{
    std::vector<int64_t> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(int64_t(doc.RecordAt(i)->GetViewLine()));
    return out;
}

// A line is a node when the next line has a higher level, and a collapsed node hides the lines
// after it until the level falls back to its own or lower. A hidden line shares the number of the
// last visible line above it.
TEST(OutlineFolds, FoldExamples)
{
    struct CCase {
        const char* name;
        bool show;
        std::vector<int> levels;
        std::vector<int64_t> collapsed;
        std::vector<int> hidden;
        std::vector<int64_t> views;
        int64_t viewLines;
        std::vector<int> types;
    };
    const CCase cases[] = {
        {"one_fold", true, {1, 2, 2, 1}, {0}, {0, 1, 1, 0}, {0, 0, 0, 1}, 2, {2, 0, 0, 0}},
        {"nested_folds", true, {0, 1, 2, 3, 1}, {1, 2}, {0, 0, 1, 1, 0}, {0, 1, 1, 1, 2}, 3, {1, 2, 2, 0, 0}},
        {"collapsed_leaf_hides_nothing", true, {0, 1, 2, 1, 0}, {2}, {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}, 5, {1, 1, 0, 0, 0}},
        {"last_line_never_a_node", true, {0, 0, 1}, {2}, {0, 0, 0}, {0, 1, 2}, 3, {0, 1, 0}},
        {"sibling_after_fold_visible", true, {0, 1, 0, 1}, {0}, {0, 1, 0, 0}, {0, 0, 1, 2}, 3, {2, 0, 1, 0}},
        {"outline_off_counts_every_line", false, {1, 2, 2, 1}, {0}, {0, 0, 0, 0}, {0, 1, 2, 3}, 4, {2, 0, 0, 0}},
        {"empty_document", true, {}, {}, {}, {}, 0, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CShowOutline show(c.show);
        CFoldDoc doc;
        FillLevels(doc, c.levels, c.collapsed);
        // With a stale count in place, the pass has to write the total itself, even the 0 of the
        // empty document.
        doc.m_nViewLines = 77;
        doc.ReCalcOutline();
        EXPECT_EQ(HiddenOf(doc), c.hidden);
        EXPECT_EQ(ViewsOf(doc), c.views);
        EXPECT_EQ(doc.m_nViewLines.load(), c.viewLines);
        std::vector<int> types;
        for (int64_t i = 0; i < int64_t(c.levels.size()); ++i)
            types.push_back(doc.OutlineLineType(i));
        EXPECT_EQ(types, c.types);
        // Numbering with the outline off leaves the ready flag down, though the types still give
        // the collapsed node as 2.
        EXPECT_EQ(doc.m_bOutlineReady, c.show);
        EXPECT_EQ(doc.OutlineLineType(-1), 0);
        EXPECT_EQ(doc.OutlineLineType(int64_t(c.levels.size())), 0);
    }
}

TEST(OutlineFolds, ExpandLineModes)
{
    CShowOutline show(true);
    CFoldDoc doc;
    FillLevels(doc, {0, 1, 2, 3, 1}, {1, 2});
    doc.ReCalcOutline();
    struct CCase {
        const char* name;
        int64_t line;
        int mode;
        bool changed;
        int typeAfter;
    };
    const CCase cases[] = {
        {"last_line", 4, 0, false, 0},
        {"not_a_node", 3, 0, false, 0},
        {"outside", 9, 0, false, 0},
        {"collapse_collapsed", 1, -1, false, 2},
        {"expand_expanded", 0, 1, false, 1},
        {"expand_collapsed", 1, 1, true, 1},
        {"toggle_back", 1, 0, true, 2},
        {"toggle_again", 1, 7, true, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_folds.m_folds.clear();
        EXPECT_EQ(doc.OutlineExpandLine(c.line, c.mode, true), c.changed);
        EXPECT_EQ(doc.OutlineLineType(c.line), c.typeAfter);
        EXPECT_EQ(doc.m_folds.m_folds.size(), c.changed ? 1u : 0u);
    }
    // Line 1 expanded, line 2 still collapsed: only line 3 hides.
    EXPECT_EQ(HiddenOf(doc), (std::vector<int>{0, 0, 0, 1, 0}));
    EXPECT_EQ(ViewsOf(doc), (std::vector<int64_t>{0, 1, 2, 2, 3}));
    EXPECT_EQ(doc.m_nViewLines.load(), 4);
    EXPECT_EQ(doc.m_folds.m_folds.back(), "2 1 0") << "the new collapsed state";

    CShowOutline off(false);
    EXPECT_FALSE(doc.OutlineExpandLine(2, 0, true)) << "folds act only while the outline shows";
}

TEST(OutlineFolds, CollapseAllByLevel)
{
    CShowOutline show(true);
    {
        CFoldDoc doc;
        FillLevels(doc, {0, 1, 2, 3, 2, 1}, {0, 1});
        doc.OutlineCollapseAll(2, 0, -1);
        EXPECT_EQ(doc.GetLineCollapsedByte(0), 1) << "nothing happens before the first outline pass";
        EXPECT_TRUE(doc.m_codes.empty());
        doc.ReCalcOutline();
        doc.OutlineCollapseAll(2, 0, -1);
        const int expected[] = {0, 0, 1, 0, 0, 0};
        for (int64_t i = 0; i < 6; ++i)
            EXPECT_EQ(doc.IsLineCollapsed(i), expected[i] != 0) << i;
        EXPECT_EQ(HiddenOf(doc), (std::vector<int>{0, 0, 0, 1, 0, 0}));
        EXPECT_EQ(doc.m_codes, (std::vector<uint32_t>{8, 2}));
        EXPECT_EQ(doc.m_folds.m_folds, (std::vector<std::string>{"1 0 2"}));

        doc.OutlineExpandAll(0, -1);
        for (int64_t i = 0; i < 6; ++i)
            EXPECT_FALSE(doc.IsLineCollapsed(i)) << i;
        EXPECT_EQ(doc.m_nViewLines.load(), 6);
        EXPECT_EQ(doc.m_folds.m_folds.back(), "1 0 -1");
    }
    for (bool lineTwoBefore : {false, true}) {
        SCOPED_TRACE(lineTwoBefore ? "line_2_collapsed_before" : "line_2_expanded_before");
        CFoldDoc doc;
        FillLevels(doc, {0, 1, 2, 3}, lineTwoBefore ? std::vector<int64_t>{2} : std::vector<int64_t>{});
        doc.ReCalcOutline();
        doc.OutlineCollapseAll(-1, 0, 3);
        EXPECT_TRUE(doc.IsLineCollapsed(0));
        EXPECT_TRUE(doc.IsLineCollapsed(1));
        EXPECT_EQ(doc.IsLineCollapsed(2), lineTwoBefore) << "its child lies at the range's end";
        EXPECT_EQ(doc.m_folds.m_folds.back(), "1 0 0");
    }
}

TEST(OutlineFolds, EnsureVisibleOpensOutermostFoldFirst)
{
    CShowOutline show(true);
    CFoldDoc doc;
    FillLevels(doc, {0, 1, 2, 3, 1}, {1, 2});
    doc.ReCalcOutline();
    doc.EnsureOutlineVisible(CPointU{0, 3});
    EXPECT_EQ(doc.m_folds.m_folds, (std::vector<std::string>{"2 1 0", "2 2 0"}));
    EXPECT_EQ(HiddenOf(doc), (std::vector<int>{0, 0, 0, 0, 0}));

    // A line hidden by something other than a fold: one try at the line above, then stop.
    CFoldDoc filtered;
    FillLevels(filtered, {0, 0, 0}, {});
    filtered.ReCalcOutline();
    filtered.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    filtered.EnsureOutlineVisible(CPointU{0, 2});
    EXPECT_TRUE(filtered.m_folds.m_folds.empty());
    filtered.EnsureOutlineVisible(CPointU{0, 9});
    filtered.EnsureOutlineVisible(CPointU{0, -1});
}

TEST(OutlineFolds, HiddenRange)
{
    CShowOutline show(true);
    CFoldDoc doc;
    FillLevels(doc, {0, 1, 1, 0, 1, 0}, {3});
    doc.ReCalcOutline();
    ASSERT_EQ(HiddenOf(doc), (std::vector<int>{0, 0, 0, 0, 1, 0}));
    struct CCase {
        int64_t first, last;
        bool hidden;
    };
    const CCase cases[] = {{5, 4, false}, {4, 4, true}, {3, 3, false}, {5, 5, false},
                           {0, 3, false}, {-4, 9, true}, {0, 100, true}, {6, 9, false}};
    for (const CCase& c : cases)
        EXPECT_EQ(doc.IsHiddenRange(c.first, c.last), c.hidden) << c.first << ".." << c.last;
}

TEST(OutlineFolds, FoldStateBytesRoundTrip)
{
    CShowOutline show(true);
    CFoldDoc doc;
    FillLevels(doc, {0, 1, 0, 1}, {});
    // Bit 0 is the line's fold and bit 1 its bar. 0xFD is 1111 1101 in binary, with bit 1 clear,
    // so only 1 is kept.
    doc.SetLineCollapsedByte(0, 0xFD);  // other bits ignored: collapsed only
    doc.SetLineCollapsedByte(2, 2);
    std::vector<uint8_t> bytes{9, 9};
    doc.GetOutlineRange(0, 3, bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 9, 1, 0, 2}));
    bytes.clear();
    doc.GetOutlineRange(2, 6, bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0})) << "lines outside give 0";
    bytes.clear();
    doc.GetOutlineRange(3, 1, bytes);
    EXPECT_TRUE(bytes.empty());

    CFoldDoc copy;
    FillLevels(copy, {0, 1, 0, 1, 0}, {});
    doc.GetOutlineRange(0, 4, bytes);
    copy.CollapseArray(1, bytes, true);
    EXPECT_EQ(copy.GetLineCollapsedByte(1), 1);
    EXPECT_EQ(copy.GetLineCollapsedByte(3), 2);
    EXPECT_TRUE(copy.IsLineBarCollapsed(3));
    EXPECT_FALSE(copy.IsLineCollapsed(3));
    EXPECT_EQ(copy.m_folds.m_lines.back(), "Redraw 1 5 0x8000000");
    EXPECT_EQ(copy.m_nViewLines.load(), 0) << "no renumbering";

    CShowOutline off(false);
    bytes.clear();
    doc.GetOutlineRange(0, 2, bytes);
    EXPECT_TRUE(bytes.empty()) << "not shown and not wanted";
    doc.m_folds.m_bWanted = true;
    doc.GetOutlineRange(0, 2, bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0}));
    CFoldDoc target;
    FillLevels(target, {0, 1}, {});
    target.CollapseArray(0, bytes, false);
    EXPECT_EQ(target.GetLineCollapsedByte(0), 0);
    target.m_folds.m_bWanted = true;
    target.CollapseArray(0, bytes, false);
    EXPECT_EQ(target.GetLineCollapsedByte(0), 1);
}

TEST(OutlineFolds, SmallRecordsStayUnchanged)
{
    CShowOutline show(true);
    CFoldDoc doc;
    doc.m_aLines.m_bSmall = 1;
    doc.AppendLines({u"a", u"b", u"c"});
    doc.SetLineCollapsedByte(0, 3);
    // Raising the flag by hand removes the other reason for the commands to do nothing, so what is
    // left is the effect of the small records.
    doc.m_bOutlineReady = true;
    doc.OutlineCollapseAll(-1, 0, -1);
    doc.OutlineExpandAll(0, -1);
    EXPECT_FALSE(doc.OutlineExpandLine(0, 0, true));
    doc.EnsureOutlineVisible(CPointU{0, 2});
    std::vector<uint8_t> bytes;
    doc.GetOutlineRange(0, 3, bytes);
    doc.CollapseArray(0, {3, 3, 3}, true);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(doc.m_codes.empty());
    EXPECT_TRUE(doc.m_folds.m_folds.empty());
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.OutlineLineType(i), 0);
        EXPECT_EQ(doc.GetLineCollapsedByte(i), 0);
        EXPECT_FALSE(doc.IsLineCollapsed(i));
        EXPECT_FALSE(doc.IsLineBarCollapsed(i));
    }
    // Small records keep no rows: a wrapped form asked for directly counts one per line.
    for (bool outline : {false, true}) {
        // 0xFF in the high byte spoils the number, so a pass that did not write that byte would
        // give wrong values in ViewsOf.
        for (int64_t i = 0; i < 3; ++i)
            doc.RecordAt(i)->m_byViewLineHigh = 0xFF;
        doc.ReCalcOutlineLoop(outline, true, false);
        EXPECT_EQ(ViewsOf(doc), (std::vector<int64_t>{0, 1, 2}));
        EXPECT_EQ(doc.m_nViewLines.load(), 3);
    }
}

TEST(OutlineFolds, CompareRowsNumbering)
{
    struct CCase {
        const char* name;
        bool show;
        bool small;
        std::vector<CDiffInfo> diff;
        std::vector<int64_t> views;
        int64_t viewLines;
    };
    const CCase cases[] = {
        {"rows_before_line_0", true, false, {{0, 0, 3}}, {3, 4, 5}, 6},
        {"rows_before_line_0_plain", false, false, {{0, 0, 3}}, {3, 4, 5}, 6},
        {"rows_at_line_count_not_counted", false, false, {{1, 0, 2}, {3, 0, 5}}, {0, 3, 4}, 5},
        {"rows_at_line_count_outline", true, false, {{1, 0, 2}, {3, 0, 5}}, {0, 3, 4}, 5},
        {"zero_row_records_skipped", false, false, {{0, 0, 0}, {2, 0, 1}}, {0, 1, 3}, 4},
        {"small_records", false, true, {{2, 0, 4}}, {0, 1, 6}, 7},
        {"small_records_outline", true, true, {{2, 0, 4}}, {0, 1, 6}, 7},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CShowOutline show(c.show);
        CFoldDoc doc;
        doc.m_aLines.m_bSmall = c.small ? 1 : 0;
        doc.AppendLines({u"a", u"b", u"c"});
        doc.m_aDiffInfo = c.diff;
        doc.ReCalcOutline();
        EXPECT_EQ(ViewsOf(doc), c.views);
        EXPECT_EQ(doc.m_nViewLines.load(), c.viewLines);
    }
}

/// Reference numbering: one plain loop over levels, collapsed bits, rows and alignment rows.
struct CReference {
    std::vector<int> hidden;
    std::vector<int64_t> views;
    int64_t total = 0;
};

// All vectors hold one entry per line: rows[i] is what line i takes up when visible, space[i] the
// alignment rows before it, which count even if the line is hidden. count is the next free view
// line.
CReference Reference(const std::vector<int>& levels, const std::vector<int>& collapsed, const std::vector<int>& rows,
                     const std::vector<int64_t>& space, bool outline)
{
    CReference ref;
    const size_t n = levels.size();
    int64_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        count += space[i];
        // Hidden when some earlier collapsed node's fold still covers this line.
        bool hidden = false;
        if (outline) {
            for (size_t j = i; j-- > 0 && !hidden;) {
                // A hidden j can be skipped, because the fold that hides it has a lower level and
                // covers all that j covers. Reading j + 1 stays in range, as j is below i.
                if (ref.hidden[j] || !collapsed[j] || levels[j + 1] <= levels[j])
                    continue;
                bool covered = true;
                for (size_t m = j + 1; m <= i; ++m)
                    covered = covered && levels[m] > levels[j];
                hidden = covered;
            }
        }
        ref.hidden.push_back(hidden ? 1 : 0);
        ref.views.push_back(hidden ? count - 1 : count);
        if (!hidden)
            count += rows[i];
    }
    ref.total = count;
    return ref;
}

TEST(OutlineFolds, ModelCheckAgainstReferenceLoop)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Six rounds go through both outline settings with all three forms, so 60 rounds give ten
        // of each pair.
        const bool outline = round % 2 == 0;
        const int form = (round / 2) % 3;  // 0 plain, 1 wrapped, 2 compare
        CShowOutline show(outline);
        CFoldDoc doc;
        const size_t n = 1 + random() % 40;
        std::vector<int> levels(n), collapsed(n), rows(n, 1);
        std::vector<int64_t> space(n, 0);
        for (size_t i = 0; i < n; ++i) {
            levels[i] = int(random() % 5);
            collapsed[i] = random() % 2 == 0;
        }
        std::vector<std::u16string> lines(n, u"x");
        doc.AppendLines(lines);
        // The records get raw pointers to these arrays, which are destroyed before doc. The loop
        // at the end of the round therefore sets the pointers to null first.
        std::vector<std::unique_ptr<int32_t[]>> arrays;
        if (form == 1) {
            doc.m_byWrapMode = 1;
            for (size_t i = 0; i < n; ++i) {
                rows[i] = 1 + int(random() % 4);
                arrays.push_back(std::make_unique<int32_t[]>(8));
                // Entry 0 is the number of rows of the wrapped line, the one figure the numbering
                // is compared on.
                arrays.back()[0] = rows[i];
                doc.RecordAt(int64_t(i))->SetRetPosArray(arrays.back().get());
            }
        }
        if (form == 2) {
            for (size_t i = 0; i < n; ++i)
                if (random() % 4 == 0) {
                    // Rows over 2^32 at times, so numbers need the high byte.
                    const int64_t r = random() % 3 == 0 ? (int64_t(1) << 32) + int64_t(random() % 7) : 1 + random() % 3;
                    doc.m_aDiffInfo.push_back(CDiffInfo{int64_t(i), 0, r});
                    space[i] = r;
                }
            if (doc.m_aDiffInfo.empty()) {
                doc.m_aDiffInfo.push_back(CDiffInfo{0, 0, 2});
                space[0] = 2;
            }
        }
        for (size_t i = 0; i < n; ++i) {
            doc.SetOutlineLevel(int64_t(i), uint8_t(levels[i]));
            doc.SetLineCollapsedByte(int64_t(i), uint8_t(collapsed[i]));
            doc.RecordAt(int64_t(i))->m_byViewLineHigh = 0xFF;
        }
        doc.ReCalcOutline();
        const CReference ref = Reference(levels, collapsed, rows, space, outline);
        if (outline)
            EXPECT_EQ(HiddenOf(doc), ref.hidden);
        else
            EXPECT_EQ(HiddenOf(doc), std::vector<int>(n, 0)) << "hidden flags untouched";
        EXPECT_EQ(ViewsOf(doc), ref.views);
        EXPECT_EQ(doc.m_nViewLines.load(), ref.total);
        for (size_t i = 0; i < n; ++i)
            doc.RecordAt(int64_t(i))->SetRetPosArray(nullptr);
    }
}

TEST(OutlineFolds, LongCompareSegmentsWriteAllBits)
{
    // The limit is raised to at least 4 and put back at the end. The checks use EXPECT, which does
    // not leave the function on failure, so a wrong number still lets the old limit return.
    const int threads = g_nMaxThread;
    g_nMaxThread = std::max(threads, 4);
    CShowOutline show(false);
    CFoldDoc doc;
    const int64_t n = 300000;
    doc.AppendLines(std::vector<std::u16string>(size_t(n), u"x"));
    for (int64_t i = 0; i < n; ++i)
        doc.RecordAt(i)->m_byViewLineHigh = 0xFF;
    // The two records cut the lines into three runs: 0 to 4, 5 to n - 4, and the last three. 2^33
    // does not fit in 32 bits, so the last run needs a high byte other than 0 and the others need
    // theirs cleared.
    doc.m_aDiffInfo = {CDiffInfo{5, 0, 1}, CDiffInfo{n - 3, 0, (int64_t(1) << 33)}};
    doc.ReCalcOutline();
    bool ok = true;
    for (int64_t i = 0; i < n && ok; ++i) {
        const int64_t expect = i < 5 ? i : i < n - 3 ? i + 1 : i + 1 + (int64_t(1) << 33);
        ok = int64_t(doc.RecordAt(i)->GetViewLine()) == expect;
        EXPECT_TRUE(ok) << "line " << i << " reads " << doc.RecordAt(i)->GetViewLine();
    }
    EXPECT_EQ(doc.m_nViewLines.load(), n + 1 + (int64_t(1) << 33));
    g_nMaxThread = threads;
}

}  // namespace

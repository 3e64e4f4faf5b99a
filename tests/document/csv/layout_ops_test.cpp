// Column layout as a whole: moving, copying and deleting runs of columns in the layout
// (with moves into the run itself), and finding fixed-width columns.

#include "core/document/csv/layout_ops.h"
#include "tests/support/csv/csv_layout_double.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Undoes Edges: each right edge minus the one before it, the first one counted from 0, so {5, 10,
// 13, 17} gives {5, 5, 3, 4}. The cases can then be written in widths although the document keeps
// edges.
std::vector<int32_t> Widths(const std::vector<int32_t>& pos)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < pos.size(); ++i)
        out.push_back(pos[i] - (i ? pos[i - 1] : 0));
    return out;
}

// Running sums: widths {5, 5, 3, 4} become the right edges {5, 10, 13, 17}.
std::vector<int32_t> Edges(const std::vector<int32_t>& widths)
{
    std::vector<int32_t> out;
    int32_t sum = 0;
    for (int32_t w : widths)
        out.push_back(sum += w);
    return out;
}

class CColumnsObserver : public CRecordingObserver {
public:
    void OnColumnsChanged() override { ++m_nColumnsChanged; }
    int m_nColumnsChanged = 0;
};

class CObservedDoc : public CTestDoc {
public:
    IDocObserver* GetObserver() override { return &m_columns; }
    CColumnsObserver m_columns;
};

struct CReorderCase {
    const char* name;
    std::vector<int32_t> widths;
    std::vector<uint8_t> align;
    // first and last are zero-based and both belong to the run. dest is counted in the layout
    // before the edit, so with four columns 4 means behind the last one. A negative dest without
    // copy deletes the run.
    int32_t first, last, dest;
    bool copy;
    std::vector<int32_t> newWidths;
    // One entry per column after the edit, also where align was shorter than the layout or empty:
    // the gaps read as 0.
    std::vector<uint8_t> newAlign;
};

class ReorderSepPosTest : public ::testing::TestWithParam<CReorderCase> {};

TEST_P(ReorderSepPosTest, MovesWidthsAndAlignments)
{
    const CReorderCase& c = GetParam();
    CObservedDoc doc;
    doc.m_anSepPos = Edges(c.widths);
    doc.m_abColumnAlign = c.align;
    doc.ReorderSepPos(c.first, c.last, c.dest, c.copy);
    EXPECT_EQ(Widths(doc.m_anSepPos), c.newWidths);
    EXPECT_EQ(doc.m_abColumnAlign, c.newAlign);
    // Exactly one notice per call, also for a case that leaves the layout as it was, such as
    // EmptyRun.
    EXPECT_EQ(doc.m_columns.m_nColumnsChanged, 1);
}

std::string ReorderName(const ::testing::TestParamInfo<CReorderCase>& info)
{
    return info.param.name;
}

// CopyInsideTheRun puts a second 6, 7 in front of column 2: 5, 6, then 6, 7, then 7, 8.
// LastBeyondTheLayoutClamped treats last 9 as 2, so 6 and 7 move before 5.
INSTANTIATE_TEST_SUITE_P(
    Runs, ReorderSepPosTest,
    ::testing::Values(
        CReorderCase{"MoveBeforeTheFirst", {5, 5, 3, 4}, {1, 2, 3, 4}, 2, 3, 0, false, {3, 4, 5, 5}, {3, 4, 1, 2}},
        CReorderCase{"MoveToTheEnd", {5, 6, 7, 8}, {1, 2, 3, 4}, 0, 1, 4, false, {7, 8, 5, 6}, {3, 4, 1, 2}},
        CReorderCase{"DestinationInsideTheRun", {5, 6, 7, 8}, {1, 2, 3, 4}, 1, 2, 2, false, {5, 6, 7, 8}, {1, 2, 3, 4}},
        CReorderCase{"DestinationRightBehindTheRun", {5, 6, 7, 8}, {}, 1, 2, 3, false, {5, 6, 7, 8}, {0, 0, 0, 0}},
        CReorderCase{"DestinationAtTheRunStart", {5, 6, 7, 8}, {}, 1, 2, 1, false, {5, 6, 7, 8}, {0, 0, 0, 0}},
        CReorderCase{"CopyInsideTheRun", {5, 6, 7, 8}, {}, 1, 2, 2, true, {5, 6, 6, 7, 7, 8}, {0, 0, 0, 0, 0, 0}},
        CReorderCase{"CopyBefore", {5, 6, 7}, {1, 2, 3}, 2, 2, 0, true, {7, 5, 6, 7}, {3, 1, 2, 3}},
        CReorderCase{"DeleteWithNegativeDestination", {5, 6, 7, 8}, {1, 2, 3, 4}, 1, 2, -1, false, {5, 8}, {1, 4}},
        CReorderCase{"CopyToNegativeDestinationKeeps", {5, 6, 7, 8}, {1}, 1, 2, -1, true, {5, 6, 7, 8}, {1, 0, 0, 0}},
        CReorderCase{"ShortAlignmentPadded", {5, 6, 7}, {9}, 0, 0, 3, false, {6, 7, 5}, {0, 0, 9}},
        CReorderCase{"LastBeyondTheLayoutClamped", {5, 6, 7}, {}, 1, 9, 0, false, {6, 7, 5}, {0, 0, 0}},
        CReorderCase{"EmptyRun", {5, 6, 7}, {}, 2, 1, 0, false, {5, 6, 7}, {0, 0, 0}}),
    ReorderName);

struct CAutoCase {
    const char* name;
    std::vector<std::u16string> lines;
    bool oneUnit;
    std::vector<int32_t> positions;
};

class AutoAddSeparatorsTest : public ::testing::TestWithParam<CAutoCase> {};

TEST_P(AutoAddSeparatorsTest, FindsTheBlankColumns)
{
    const CAutoCase& c = GetParam();
    CObservedDoc doc;
    doc.AppendLines(c.lines);
    doc.m_bOneUnitColumns = c.oneUnit;
    // A stale layout and alignment, so that the checks below prove both are replaced, even when
    // the document is empty.
    doc.m_anSepPos = {99};
    doc.m_abColumnAlign = {1};
    EXPECT_EQ(doc.AutoAddSeparators(), 0);
    EXPECT_EQ(doc.m_anSepPos, c.positions);
    EXPECT_TRUE(doc.m_abColumnAlign.empty());
    EXPECT_EQ(doc.m_columns.m_nColumnsChanged, 1);
}

std::string AutoName(const ::testing::TestParamInfo<CAutoCase>& info)
{
    return info.param.name;
}

// In WideCharactersByUnits the first line ends after four units and counts as blank from there on.
// Unit 2 is blank in both lines and gives edge 3, unit 4 gives 5, and 6 is the full width. By
// width the two wide characters fill four columns, which leaves only column 4 blank, hence {5, 6}.
INSTANTIATE_TEST_SUITE_P(
    Texts, AutoAddSeparatorsTest,
    ::testing::Values(CAutoCase{"TwoLines", {u"ab  cd", u"a   cd"}, false, {4, 6}},
                      CAutoCase{"TwoLinesByUnits", {u"ab  cd", u"a   cd"}, true, {4, 6}},
                      CAutoCase{"LeadingSpacesNoSeparatorAtZero", {u"  ab", u"  cd"}, false, {2, 4}},
                      CAutoCase{"WideCharactersByWidth", {u"\u4e2d\u6587 x", u"ab   y"}, false, {5, 6}},
                      CAutoCase{"WideCharactersByUnits", {u"\u4e2d\u6587 x", u"ab   y"}, true, {3, 5, 6}},
                      CAutoCase{"CombiningMarkTakesNoColumn", {u"e\u0301 x", u"a  y"}, false, {2, 4}},
                      CAutoCase{"EmptyDocument", {u""}, false, {}}),
    AutoName);

TEST(AutoAddSeparatorsTest, LooksAtTheFirstFiftyThousandLinesOnly)
{
    CTestDoc doc;
    std::vector<std::u16string> lines(50000, u"a b");
    lines.push_back(u"abc");
    doc.AppendLines(lines);
    doc.AutoAddSeparators();
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{2, 3}));
}

TEST(AutoAddSeparatorsTest, LinesReadInPlace)
{
    CTestDoc doc;
    CTempTestFile file("ab  cd\na   cd\n");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.AutoAddSeparators();
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{4, 6}));
}

}  // namespace

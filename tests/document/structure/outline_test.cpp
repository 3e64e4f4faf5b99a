// Outline levels, collapse marks, the outline pass choice and saved-change marks.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

namespace {

// Checks the outline state and flags that a document keeps in its line records, and the codes it
// sends to its views. CNotifyingDoc replaces NotifyViews with a recorder, so a test can compare
// the exact codes and their order. Two tests change global settings and put them back before they
// end, since later tests in the process share them.
class CNotifyingDoc : public CTestDoc {
public:
    void NotifyViews(uint32_t code) override { m_codes.push_back(code); }
    std::vector<uint32_t> m_codes;
};

TEST(Outline, LevelsAndLimit)
{
    CConfigCore config;
    config.m_OutlineProp.m_nGuideMaxLevel = 8;
    CTestDoc doc;
    doc.m_pConfig = &config;
    doc.AppendLines({u"a", u"b", u"c"});
    struct CCase {
        const char* name;
        int64_t line;
        uint8_t level;
        bool answer;
        uint8_t stored;
    };
    // The cases run in order on one document, so "same_again" relies on "set". The request is
    // compared before it is limited: 20 is stored as 7, and asking for 20 again still answers true
    // because 7 differs from 20.
    const CCase cases[] = {
        {"set", 1, 3, true, 3},
        {"same_again", 1, 3, false, 3},
        {"above_the_limit", 1, 20, true, 7},
        {"above_the_limit_again", 1, 20, true, 7},
        {"outside", 5, 3, false, 0},
        {"negative", -1, 3, false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc.SetOutlineLevel(c.line, c.level), c.answer);
        EXPECT_EQ(doc.GetOutlineLevel(c.line), c.stored);
    }
    // The collapse mark is bit 61 of m_qwWrap. Comparing the whole value shows that the other bits
    // survive setting and clearing.
    const uint64_t before = doc.RecordAt(1)->m_qwWrap;
    doc.SetLineBarCollapsed(1, true);
    EXPECT_EQ(doc.RecordAt(1)->m_qwWrap, before | (uint64_t(1) << 61));
    doc.SetLineBarCollapsed(1, false);
    EXPECT_EQ(doc.RecordAt(1)->m_qwWrap, before);
    EXPECT_EQ(doc.OutlineNextNode(1, true), 1) << "no node: the line itself";

    // A limit outside the room a record has (levels 0 to 31) is held to it: no level wraps.
    const struct {
        int limit;
        uint8_t level;
        uint8_t stored;
    } limits[] = {{40, 35, 31}, {40, 40, 31}, {33, 32, 31}, {32, 31, 31}, {0, 5, 0}, {-3, 5, 0}, {1, 1, 0}};
    for (const auto& l : limits) {
        SCOPED_TRACE("limit " + std::to_string(l.limit) + ", level " + std::to_string(l.level));
        config.m_OutlineProp.m_nGuideMaxLevel = l.limit;
        doc.SetOutlineLevel(2, l.level);
        EXPECT_EQ(doc.GetOutlineLevel(2), l.stored);
    }

    CTestDoc small;
    // Set before the lines are added. Such a document keeps no levels: setting answers false and
    // reading gives 0.
    small.m_aLines.m_bSmall = 1;
    small.AppendLines({u"a"});
    EXPECT_FALSE(small.SetOutlineLevel(0, 3));
    EXPECT_EQ(small.GetOutlineLevel(0), 0);
}

TEST(Outline, RecalculationStaysOffWhileFilteredOrReading)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b"});
    doc.m_nViewLines = 2;
    SetFilterInForce(doc, true);
    EXPECT_FALSE(doc.ReCalcOutline());
    SetFilterInForce(doc, false);
    doc.m_bReading = 1;
    EXPECT_FALSE(doc.ReCalcOutline());
    doc.m_bReading = 0;
    EXPECT_FALSE(doc.ReCalcOutline());
    EXPECT_EQ(doc.m_nViewLines.load(), 2);
}

TEST(Outline, ExpandingARangeWithoutHiddenLinesChangesNothing)
{
    CNotifyingDoc doc;
    doc.AppendLines({u"a", u"b", u"c"});
    g_HostSettings.m_bShowOutline = true;
    // The 9 is a marker: with no hidden line in the range the call must leave the caller's vector
    // alone.
    std::vector<uint8_t> saved{9};
    doc.MakeSureExpandedRange(0, 2, saved);
    EXPECT_EQ(saved, std::vector<uint8_t>{9});
    EXPECT_TRUE(doc.m_codes.empty());
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    doc.MakeSureExpandedRange(0, 2, saved);
    EXPECT_EQ(doc.m_codes, (std::vector<uint32_t>{8, 2}));
    g_HostSettings.m_bShowOutline = false;
}

TEST(SavedMarks, ClearedEverywhereAndTold)
{
    CNotifyingDoc empty;
    empty.ClearSavedMarker();
    EXPECT_EQ(empty.m_codes, std::vector<uint32_t>{512});

    const int saved = g_nMaxThread;
    // Many lines and several threads let the work be divided, yet the views must be told once.
    g_nMaxThread = 8;
    CNotifyingDoc doc;
    std::vector<std::u16string> texts(300000, u"x");
    doc.AppendLines(texts);
    // Both flags go on every third line, so clearing one must neither take the bookmark with it
    // nor touch the lines between.
    for (int64_t line = 0; line < 300000; line += 3)
        doc.RecordAt(line)->m_byFlags |= LINE_CHANGED_BEFORE | LINE_BOOKMARK;
    doc.ClearSavedMarker();
    // Restored before the loop, because a failing ASSERT leaves the test at once.
    g_nMaxThread = saved;
    for (int64_t line = 0; line < 300000; ++line) {
        const uint8_t flags = doc.RecordAt(line)->m_byFlags;
        ASSERT_EQ(flags & LINE_CHANGED_BEFORE, 0) << line;
        ASSERT_EQ((flags & LINE_BOOKMARK) != 0, line % 3 == 0) << line;
    }
    EXPECT_EQ(doc.m_codes, std::vector<uint32_t>{512});
}

}  // namespace

// Cell mode and the updates of the views: the switch with and without detection, while
// reading, twice, and off with cells under edit; the colour-clearing update.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Switches cell mode on and off on small in-memory documents, and changes the CSV mode directly,
// then checks the state and the notifications that result. The recording document overrides the
// view hooks to append to one text log, so the order of view calls is checked too. Observer flags
// go to a separate list, so their order relative to the view calls is not. Tests that switch twice
// clear the log in between, while the flags and the deselect count add up over the whole test.
class CFlagObserver : public IDocObserver {
public:
    void OnUpdate(uint64_t flags) override { m_flags.push_back(flags); }
    std::vector<uint64_t> m_flags;
};

/// A document whose views and observer record what they are told.
class CViewDoc : public CTestDoc {
public:
    CViewDoc()
    {
        m_config.m_CustomizeInfo.m_byteDetectSV = 0xFF;
        m_pConfig = &m_config;
    }
    IDocObserver* GetObserver() override { return &m_flagObserver; }
    void UpdateAllViews(long flags, void* param, int64_t, int64_t unused2) override
    {
        // The pointer is logged as a number, so a null reads 0 and a small integer passed through
        // it reads as itself. The third argument is left out of the text.
        m_log.push_back("view " + std::to_string(flags) + " " + std::to_string(reinterpret_cast<intptr_t>(param)) +
                        " " + std::to_string(unused2));
    }
    void BeforeUpdateViews(long flags, void*, bool) override { m_log.push_back("before " + std::to_string(flags)); }
    void EditDeselectAll(bool) const override { ++m_nDeselects; }

    CConfigCore m_config;
    CFlagObserver m_flagObserver;
    std::vector<std::string> m_log;
    // Mutable because EditDeselectAll is const and still has to count.
    mutable int m_nDeselects = 0;
};

constexpr uint64_t CellModeSwitched = uint64_t(1) << 47;

TEST(CellModeTest, OnDetectsAModeAndTellsEveryone)
{
    CViewDoc doc;
    // No mode is set beforehand, so the mode 1 expected below has to come from detection.
    doc.AppendLines({u"a,b", u"c,d", u"e,f", u""});
    doc.SetCsvCellMode(true);
    EXPECT_EQ(doc.m_bCsvCellMode, 1);
    EXPECT_EQ(doc.m_nCsvMode, 1);
    EXPECT_EQ(doc.m_nDeselects, 1);
    EXPECT_EQ(doc.m_log, (std::vector<std::string>{"view 15 1 0", "before 0", "view 0 0 1"}));
    EXPECT_EQ(doc.m_flagObserver.m_flags, (std::vector<uint64_t>{CellModeSwitched}));

    doc.m_log.clear();
    doc.SetCsvCellMode(true);
    EXPECT_TRUE(doc.m_log.empty()) << "twice on does nothing the second time";
    EXPECT_EQ(doc.m_flagObserver.m_flags.size(), 1u);
    EXPECT_EQ(doc.m_nDeselects, 1);
}

TEST(CellModeTest, OnWithoutAModeFoundChangesNothing)
{
    CViewDoc doc;
    doc.AppendLines({u"plain words", u"more words", u"and more", u""});
    // A nonzero start value, so that a reset of the wrap mode by the refused switch would show.
    doc.m_byWrapMode = 1;
    doc.SetCsvCellMode(true);
    EXPECT_EQ(doc.m_bCsvCellMode, 0);
    EXPECT_EQ(doc.m_nCsvMode, 0);
    EXPECT_EQ(doc.m_byWrapMode, 1);
    EXPECT_TRUE(doc.m_log.empty());
    EXPECT_TRUE(doc.m_flagObserver.m_flags.empty());
    EXPECT_EQ(doc.m_nDeselects, 0);
}

TEST(CellModeTest, OnWhileReadingSendsNoGeneralRefresh)
{
    CViewDoc doc;
    doc.AppendLines({u"x"});
    doc.m_nCsvMode = 1;
    doc.m_bReading = 1;
    doc.SetCsvCellMode(true);
    doc.m_bReading = 0;
    EXPECT_EQ(doc.m_bCsvCellMode, 1);
    EXPECT_EQ(doc.m_flagObserver.m_flags, (std::vector<uint64_t>{CellModeSwitched}));
    // The pair "before 0", "view 0 0 1" that ends a switch outside reading is absent; the observer
    // is still told.
    EXPECT_EQ(doc.m_log, (std::vector<std::string>{"view 15 1 0"}));
}

TEST(CellModeTest, OffKeepsSelectionsAndDropsCellsUnderEdit)
{
    CViewDoc doc;
    doc.AppendLines({u"a,b", u"c,d"});
    doc.m_nCsvMode = 1;
    doc.SetCsvCellMode(true);
    CCellPos cell;
    cell.m_nLine = 1;
    cell.m_nColumn = 0;
    cell.m_nStart = 0;
    cell.m_nEnd = 1;
    // Added after the switch on, so only the switch off can have emptied the list.
    doc.m_aCellEnd.push_back(cell);
    doc.m_log.clear();
    doc.SetCsvCellMode(false);
    EXPECT_EQ(doc.m_bCsvCellMode, 0);
    EXPECT_EQ(doc.m_nCsvMode, 1) << "the mode stays";
    // The one deselect counted comes from the earlier switch on.
    EXPECT_EQ(doc.m_nDeselects, 1) << "turning off clears no selection";
    EXPECT_TRUE(doc.m_aCellEnd.empty());
    EXPECT_EQ(doc.m_log, (std::vector<std::string>{"view 15 0 0", "before 0", "view 0 0 1"}));
    EXPECT_EQ(doc.m_flagObserver.m_flags.size(), 2u);
}

TEST(CellModeTest, UpdateClearColorPassesTheHintOn)
{
    CViewDoc doc;
    doc.AppendLines({u"x"});
    int data = 0;
    doc.UpdateClearColor(7, &data, true);
    EXPECT_EQ(doc.m_log, (std::vector<std::string>{"before 7", "view 7 " + std::to_string(reinterpret_cast<intptr_t>(&data)) + " 1"}));
}

TEST(CellModeTest, ChangeCsvModeEmptiesOrKeepsThePositions)
{
    CTestDoc doc;
    doc.m_anSepPos = {3, 6};
    // With true the two positions survive the change of mode; the later call leaves the argument
    // out and empties them.
    doc.ChangeCsvMode(2, true);
    EXPECT_EQ(doc.m_nCsvMode, 2);
    EXPECT_EQ(doc.m_anSepPos.size(), 2u);
    doc.ChangeCsvMode(1);
    EXPECT_EQ(doc.m_nCsvMode, 1);
    EXPECT_TRUE(doc.m_anSepPos.empty());
}

}  // namespace

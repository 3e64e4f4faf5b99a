// The column runs on the worker pool when no worker comes (every worker busy and the thread
// started for the run not yet run by the system, as on a loaded machine, or a worker whose
// wake was lost): reading a column (its parts are tasks), writing one (its slots), with the
// edit's progress and with that progress cancelled end with what a run with workers gives,
// on every line storage. Without the waiter running what no worker took, each of them waits
// for ever (only the harness's time limit ends it).

#include "core/runtime/host/progress_hooks.h"
#include "tests/document/workpool/late_workers.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/cancel_progress.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Lines = 40;
constexpr ov::HRESULT E_PASS_ABORTED_STATUS = ov::HRESULT(0x80004004u);

enum class ERoad { Read, Write, WriteWithProgress, WriteCancelled, WriteCancelledAtSecond };

struct CRoadCase {
    const char* name;
    ERoad road;
};

constexpr CRoadCase Roads[] = {
    {"ReadColumn", ERoad::Read},
    {"WriteColumn", ERoad::Write},
    {"WriteColumnWithProgress", ERoad::WriteWithProgress},
    {"WriteColumnCancelledAtItsFirstReport", ERoad::WriteCancelled},
    {"WriteColumnCancelledAtItsSecondReport", ERoad::WriteCancelledAtSecond},
};

/// What the user can see after a run: its answer, the column read back, every line.
struct COutcome {
    int64_t status = 0;
    std::u16string column;
    std::vector<std::u16string> lines;
    bool modified = false;
};

std::u16string Wide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string TableText()
{
    std::u16string text;
    for (int y = 0; y < Lines; ++y)
        text += u"a" + Wide(std::to_string(y)) + u",b" + Wide(std::to_string(y)) + u",c\n";
    return text;
}

std::u16string NewCells()
{
    std::u16string cells;
    for (int y = 0; y < Lines; ++y)
        cells += (y ? u"\n" : u"") + (u"x" + Wide(std::to_string(y)));
    return cells;
}

COutcome RunRoad(EDocStorage storage, ERoad road, bool lateWorkers)
{
    COutcome out;
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, false, false));
    CCsvLayoutDoc doc;
    std::unique_ptr<CTempTestFile> file;
    EXPECT_TRUE(FillDocument(doc, storage, TableText(), file));
    doc.m_nCsvMode = mode;
    doc.m_anSepPos = {10, 20, 30};
    doc.m_nColumnSlotsForTest = 4;
    doc.m_nColumnMinLinesForTest = 1;
    CDocProgress progress;
    ov::test::CCancelFromReport cancel(1);
    // The first report comes from the waiting thread's step, the second only from a slot taken
    // back onto that thread.
    ov::test::CCancelFromReport cancelSecond(2);
    if (road == ERoad::WriteWithProgress)
        doc.m_pEditProgress = &progress;
    if (road == ERoad::WriteCancelled)
        doc.m_pEditProgress = &cancel;
    if (road == ERoad::WriteCancelledAtSecond)
        doc.m_pEditProgress = &cancelSecond;
    const std::u16string cells = NewCells();
    {
        std::unique_ptr<ov::test::CLateWorkers> late;
        if (lateWorkers)
            late = std::make_unique<ov::test::CLateWorkers>();
        if (road == ERoad::Read) {
            std::vector<char16_t> buffer(4096, u'#');
            out.status = doc.GetColumn(1, 0, 0, buffer.data(), buffer.size(), u"\n", 0, nullptr);
            out.column = buffer.data();
        } else {
            out.status = doc.SetColumn(1, 0, 0, cells.c_str(), nullptr, u"\n", 0, nullptr, true, -1, nullptr);
        }
        if (lateWorkers) {
            EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u) << "no worker was asked for";
        }
    }
    doc.m_pEditProgress = nullptr;
    if (road == ERoad::WriteCancelled) {
        EXPECT_GE(cancel.m_nReports, lateWorkers ? 1 : 0);
    }
    if (road == ERoad::WriteCancelledAtSecond && lateWorkers) {
        // The slot taken back onto the waiting thread reports at its next block and stops
        // there (without that it ran every block unseen and the cancel came too late).
        EXPECT_EQ(cancelSecond.m_nReports, 2);
    }
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.lines.push_back(doc.TextOf(y));
    out.modified = doc.m_bModified != 0;
    return out;
}

class ColumnLateWorkersTest : public ::testing::TestWithParam<std::tuple<EDocStorage, CRoadCase>> {};

TEST_P(ColumnLateWorkersTest, ARunWhoseWorkersDoNotComeEndsAsWithWorkers)
{
    const auto [storage, road] = GetParam();
    const COutcome late = RunRoad(storage, road.road, true);
    if (road.road == ERoad::WriteCancelled || road.road == ERoad::WriteCancelledAtSecond) {
        // No slot ran before the first report, which cancels: the run says so and the
        // document is as it was.
        const COutcome untouched = RunRoad(storage, ERoad::Read, false);
        EXPECT_EQ(late.status, E_PASS_ABORTED_STATUS);
        EXPECT_EQ(late.lines, untouched.lines);
        EXPECT_FALSE(late.modified);
        return;
    }
    const COutcome reference = RunRoad(storage, road.road, false);
    EXPECT_EQ(late.status, reference.status);
    EXPECT_EQ(late.column, reference.column);
    EXPECT_EQ(late.lines, reference.lines);
    EXPECT_EQ(late.modified, reference.modified);
    if (road.road == ERoad::Read) {
        std::u16string column;
        for (int y = 0; y < Lines; ++y)
            column += (y ? u"\n" : u"") + (u"b" + Wide(std::to_string(y)));
        EXPECT_EQ(reference.column, column);
        EXPECT_EQ(reference.status, int64_t(column.size()) + 1);
    } else {
        EXPECT_EQ(reference.status, 0);
        EXPECT_EQ(reference.lines[7], u"a7,x7,c");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, ColumnLateWorkersTest,
                         ::testing::Combine(::testing::ValuesIn(AllDocStorages), ::testing::ValuesIn(Roads)),
                         [](const auto& info) {
                             return DocStorageId(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace

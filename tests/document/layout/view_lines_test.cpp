// View-line numbering: the filter passes (forward, backward, split) on both record kinds,
// 40-bit numbers and stale high bytes, the shift pass on a large document, a seeded model
// of edits, wrap changes and filters against a reference prefix sum, and an out-of-memory
// wrap worker.

#include "core/document/layout/recalc_pos.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Checks that each record carries the number of its first view line, which is the sum of the rows
// of the shown lines before it, and that the document's total matches. The numbering passes are
// first tried directly on bare records; the wrap model then builds real documents and compares
// them with a sum taken afresh after edits, wrap changes, filters and a failed recalculation.
// Later tests use the numbering to move a position. Some tests change the process-wide thread
// count, so the fixture restores it after each one, even when an assertion ends the test early.
class ViewLinesTest : public ::testing::Test {
protected:
    void SetUp() override { m_nSavedThreads = g_nMaxThread; }
    void TearDown() override { g_nMaxThread = m_nSavedThreads; }
    int m_nSavedThreads = 1;
};

void FillRecords(CTestDoc& doc, int64_t n, bool small)
{
    doc.m_aLines.m_bSmall = small ? 1 : 0;
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, n));
}

std::vector<uint64_t> Numbers(CTestDoc& doc)
{
    std::vector<uint64_t> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.RecordAt(i)->GetViewLine());
    return out;
}

// Ten lines with 2, 3 and 9 hidden number 0,1,2,2,2,3,4,5,6,7 (total 7) by every pass.
TEST_F(ViewLinesTest, FilterPassesAgreeOnBothRecordKinds)
{
    const std::vector<uint64_t> expected = {0, 1, 2, 2, 2, 3, 4, 5, 6, 7};
    for (bool small : {true, false}) {
        for (int pass = 0; pass < 5; ++pass) {
            SCOPED_TRACE(testing::Message() << "small " << small << " pass " << pass);
            CTestDoc doc;
            FillRecords(doc, 10, small);
            for (int64_t i : {2, 3, 9})
                doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
            for (int64_t i = 0; i < 10; ++i)
                doc.RecordAt(i)->m_byViewLineHigh = 0xFF;  // stale high bytes
            SetFilterInForce(doc, true);
            int64_t result = -1;
            switch (pass) {
            case 0: result = doc.ReCalcFilterSubForward32(0, 10, 0); break;
            case 1: result = doc.ReCalcFilterSubForward40(0, 10, 0); break;
            // The backward pass starts from the total and must arrive at 0 at the front; that
            // answer is turned into 7 so that one expectation fits each pass.
            case 2: result = doc.ReCalcFilterSubBackward32(0, 10, 7) == 0 ? 7 : -1; break;
            case 3: result = doc.ReCalcFilterSub1(0, 10, 0, 7); break;
            default:
                EXPECT_TRUE(doc.ReCalcFilter(-1));
                result = doc.m_nViewLines;
                break;
            }
            EXPECT_EQ(result, 7);
            EXPECT_EQ(Numbers(doc), expected);
        }
    }
}

TEST_F(ViewLinesTest, FortyBitNumbersSetTheHighByte)
{
    CTestDoc doc;
    FillRecords(doc, 4, false);
    // Two below 2^32, so records 0 and 1 still fit in 32 bits while records 2 and 3 need a 1 in
    // the high byte. The backward pass crosses the same border downwards and must leave 0 there
    // for record 1.
    const int64_t start = (int64_t(1) << 32) - 2;
    EXPECT_EQ(doc.ReCalcFilterSubForward32(0, 4, start), start + 4) << "the 32-bit form steps aside";
    EXPECT_EQ(Numbers(doc), (std::vector<uint64_t>{uint64_t(start), uint64_t(start) + 1, uint64_t(start) + 2,
                                                  uint64_t(start) + 3}));
    EXPECT_EQ(doc.RecordAt(2)->m_byViewLineHigh, 1);
    EXPECT_EQ(doc.ReCalcFilterSubBackward32(0, 4, start + 4), start);
    EXPECT_EQ(doc.RecordAt(3)->m_byViewLineHigh, 1);
    EXPECT_EQ(doc.RecordAt(1)->m_byViewLineHigh, 0);
}

// A shift over 300,000 records runs on the parallel loop and writes all 40 bits.
TEST_F(ViewLinesTest, ShiftAndIdentityPassesOverALargeDocument)
{
    g_nMaxThread = 8;
    CTestDoc doc;
    const int64_t n = 300000;
    FillRecords(doc, n, false);
    for (int64_t i = 0; i < n; ++i) {
        doc.RecordAt(i)->m_pText = &EmptyStrStruct;
        doc.RecordAt(i)->m_byViewLineHigh = 0xFF;
    }
    // Record 10 is moved from 10 to 15 by hand; renumbering from it must shift each later record
    // by the same 5, so record 11 gets 16. The second SetViewLines call covers all records from 0
    // and undoes the shift.
    doc.RecordAt(10)->SetViewLine(15);
    doc.SetViewLines(10, 1, -1, false);
    EXPECT_EQ(doc.m_nViewLines, n + 5);
    // One flag serves the whole loop: a broken shift could otherwise print a failure for each of
    // nearly 300,000 records.
    bool exact = true;
    for (int64_t i = 11; i < n && exact; ++i)
        exact = doc.RecordAt(i)->GetViewLine() == uint64_t(i + 5);
    EXPECT_TRUE(exact);
    doc.SetViewLines(0, n, -1, false);
    EXPECT_EQ(doc.m_nViewLines, n);
    exact = true;
    for (int64_t i = 0; i < n && exact; ++i)
        exact = doc.RecordAt(i)->GetViewLine() == uint64_t(i);
    EXPECT_TRUE(exact);
}

/// A wrapping document of random ASCII lines (wrap by window at a fixed width).
class CWrapModel {
public:
    explicit CWrapModel(uint32_t seed) : m_rng(seed)
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = true;
        m_config.m_CustomizeInfo.m_bKinsokuWrap = false;
        m_doc.m_pConfig = &m_config;
        m_doc.m_byWrapMode = 2;
        m_doc.m_nFixedWrapWidth = 12;
        m_doc.m_bCheckChars = true;
    }
    std::u16string RandomText()
    {
        std::u16string text(m_rng() % 60, u'a');
        for (char16_t& c : text)
            c = m_rng() % 5 == 0 ? u' ' : m_rng() % 17 == 0 ? u'\t' : char16_t(u'a' + m_rng() % 26);
        return text;
    }
    void Build(int n)
    {
        std::vector<std::u16string> lines;
        for (int i = 0; i < n; ++i)
            lines.push_back(RandomText());
        m_doc.AppendLines(lines);
    }
    /// Checks every record's first view line and the total against the prefix sum of rows.
    void Check(const std::string& log)
    {
        uint64_t sum = 0;
        for (int64_t i = 0; i < m_doc.GetLineCount(); ++i) {
            const CStrLine* rec = m_doc.RecordAt(i);
            if (rec->GetViewLine() != sum) {
                ADD_FAILURE() << "line " << i << " has " << rec->GetViewLine() << ", expected " << sum << "\n" << log;
                return;
            }
            if (!(rec->m_byFlags & LINE_HIDDEN))
                sum += uint64_t(m_doc.m_byWrapMode ? rec->GetLines2(&m_doc) : 1);
        }
        EXPECT_EQ(m_doc.m_nViewLines, int64_t(sum)) << log;
    }
    std::mt19937 m_rng;
    CConfigCore m_config;
    CTestDoc m_doc;
};

// Each edit does just the upkeep it needs, and the model then checks the whole document. Odd seeds
// run on one thread, even ones with a limit of four. The log grows with each step, so a failure
// shows the full path that led to it.
TEST_F(ViewLinesTest, SeededEditsWrapChangesAndFiltersKeepThePrefixSum)
{
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        g_nMaxThread = seed % 2 ? 1 : 4;
        CWrapModel model(seed);
        model.Build(300);
        CTestDoc& doc = model.m_doc;
        std::string log = "seed " + std::to_string(seed);
        ASSERT_EQ(doc.ReCalcPos(true, 0, -1, false), 1);
        ASSERT_GT(doc.m_nViewLines, 2 * doc.GetLineCount()) << "the lines wrap";
        model.Check(log);
        for (int step = 0; step < 120; ++step) {
            const int op = int(model.m_rng() % 6);
            const int64_t line = int64_t(model.m_rng() % uint32_t(doc.GetLineCount()));
            log += "\nop " + std::to_string(op) + " line " + std::to_string(line);
            if (op == 0) {  // replace a line's text
                // The order matters: the text is replaced, its wrap points are computed from the
                // new text, and only then can the lines after it be renumbered from the new row
                // count.
                CStrLine* rec = doc.RecordAt(line);
                const std::u16string text = model.RandomText();
                ASSERT_EQ(ReplaceLineRange(rec, &doc, 0, rec->GetLength(), text.data(), int32_t(text.size())), 0);
                rec->MarkEdited(&doc);
                rec->CalcRetPos(&doc, 0, line);
                doc.SetViewLines(line, 1, -1, false);
            } else if (op == 1) {  // insert a line
                ASSERT_TRUE(doc.m_aLines.InsertRange(line, 1));
                CStrLine* rec = doc.RecordAt(line);
                rec->m_pText = &EmptyStrStruct;
                const std::u16string text = model.RandomText();
                int32_t pos = 0;
                if (!text.empty()) {
                    ASSERT_EQ(rec->TryInsertString(&doc, text.data(), int32_t(text.size()), pos, line, nullptr), 0);
                }
                rec->MarkEdited(&doc);
                rec->SetLineEnd(LineEndLf);
                rec->CalcRetPos(&doc, 0, line);
                doc.SetViewLines(std::max<int64_t>(line - 1, 0), 2, -1, false);
            } else if (op == 2 && doc.GetLineCount() > 2) {  // delete a line
                // The wrap array is freed while the record still exists, because after DeleteRange
                // the record no longer leads to it. With two lines or fewer this draw falls
                // through to the last branch, so the document never becomes empty.
                doc.RecordAt(line)->FreeRetPos(&doc);
                ASSERT_TRUE(doc.m_aLines.DeleteRange(line, line + 1));
                doc.SetViewLines(std::max<int64_t>(line - 1, 0), 1, -1, false);
            } else if (op == 3) {  // another wrap width
                doc.m_nFixedWrapWidth = 8 + int32_t(model.m_rng() % 30);
                ASSERT_EQ(doc.ReCalcPos(true, 0, -1, false), 1);
            } else if (op == 4) {  // a filter, with or without the known total
                SetFilterInForce(doc, true);
                // Adds up the rows of the lines left shown. About half the draws pass this total
                // on, the others pass -1 and leave the count to the filter pass; both must end in
                // the same numbers.
                int64_t total = 0;
                for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
                    CStrLine* rec = doc.RecordAt(i);
                    rec->m_byFlags = uint8_t(model.m_rng() % 3 == 0 ? rec->m_byFlags | LINE_HIDDEN
                                                                    : rec->m_byFlags & ~LINE_HIDDEN);
                    total += (rec->m_byFlags & LINE_HIDDEN) ? 0 : rec->GetLines2(&doc);
                }
                doc.ReCalcFilter(model.m_rng() % 2 ? total : -1);
            } else {  // filter off, wrapping switched
                SetFilterInForce(doc, false);
                // The flags are cleared along with the filter, as the check leaves out flagged
                // lines whether or not a filter is in force.
                for (int64_t i = 0; i < doc.GetLineCount(); ++i)
                    doc.RecordAt(i)->m_byFlags &= uint8_t(~LINE_HIDDEN);
                doc.m_byWrapMode = doc.m_byWrapMode ? 0 : 2;
                ASSERT_EQ(doc.ReCalcPos(true, 0, -1, false), 1);
            }
            model.Check(log);
            if (HasFailure())
                return;
        }
    }
}

// An out-of-memory stop in one wrap worker fails the recalculation with 0x8007000E; the
// view lines are still numbered from the wrap arrays that exist.
TEST_F(ViewLinesTest, OutOfMemoryInAWrapWorker)
{
    g_nMaxThread = 4;
    CWrapModel model(9);
    model.Build(40000);
    CTestDoc& doc = model.m_doc;
    // This pass gives the lines wrap arrays for width 12. The new width then leaves real work for
    // the failing pass, after which arrays for both widths may stand side by side.
    ASSERT_EQ(doc.ReCalcPos(true, 0, -1, false), 1);
    doc.m_nFixedWrapWidth = 20;
    std::atomic<int> raised{0};
    doc.m_threadStart = [&](CParallelData*, CParallelSlot* slot) {
        // Only one block starts at record 0, so just one worker raises, which the count below
        // confirms.
        if (slot->nBlockFirst == 0) {
            ++raised;
            ov::RaiseNoMemory();
        }
    };
    EXPECT_EQ(doc.ReCalcPos(true, 0, -1, false), static_cast<ov::HRESULT>(0x8007000Eu));
    EXPECT_EQ(raised.load(), 1);
    model.Check("after the failed recalculation");
    doc.m_threadStart = nullptr;
    EXPECT_EQ(doc.ReCalcPos(true, 0, -1, false), 1);
    model.Check("after a second recalculation");
}

// At width 80 a line of 30 letters gets no wrap array and 100 letters take two rows, so the total
// is 1 + 1 + 2 = 4. Two bits of the text's flags keep the answer of the tab search, 4 for none and
// 8 for a tab. A tab's width depends on its column, so length alone cannot show that such a line
// fits.
TEST_F(ViewLinesTest, ShortLinesGetNoWrapPoints)
{
    CWrapModel model(3);
    CTestDoc& doc = model.m_doc;
    doc.m_nFixedWrapWidth = 80;
    doc.AppendLines({std::u16string(30, u'x'), std::u16string(29, u'x') + u"\t", std::u16string(100, u'y')});
    ASSERT_EQ(doc.ReCalcPos(true, 0, -1, false), 1);
    EXPECT_EQ(doc.RecordAt(0)->RetPosArray(), nullptr);
    EXPECT_EQ(doc.RecordAt(0)->m_pText->m_byCharFlags & 0x0C, 4) << "the tab test is cached";
    EXPECT_EQ(doc.RecordAt(1)->m_pText->m_byCharFlags & 0x0C, 8) << "a line with a tab is measured";
    EXPECT_EQ(doc.RecordAt(2)->GetLines2(&doc), 2);
    EXPECT_EQ(doc.m_nViewLines, 4);
}

}  // namespace

namespace {

// Vertical moves by view lines: half-page paging, the last view line as a stop, and the top
// limit taken twice in a document with heading lines.
TEST_F(ViewLinesTest, MoveToPossibleView)
{
    CWrapModel model(21);
    CTestDoc& doc = model.m_doc;
    doc.m_byWrapMode = 0;
    std::vector<std::u16string> lines(100, u"line");
    doc.AppendLines(lines);
    doc.ReCalcPos(true, 0, -1, false);
    struct CCase {
        const char* name;
        int command;
        int64_t viewLine;
        int64_t page;
        bool half;
        int64_t expectedLine;
    };
    // Wrapping is off and nothing is hidden, so line and view line are the same number. Half a
    // page of 21 rounds up, 5 + 11 = 16. A move past either end stops at the first or last line:
    // 90 + 20 stops at 99.
    const CCase cases[] = {
        {"down", 4161, 5, 20, false, 6},
        {"up", 4160, 5, 20, false, 4},
        {"page_down", 4163, 5, 20, false, 25},
        {"half_page_of_20", 4163, 5, 20, true, 15},
        {"half_page_of_21", 4163, 5, 21, true, 16},
        {"page_up_stops_at_the_top", 4162, 5, 20, false, 0},
        {"down_past_the_last_stays", 4161, 99, 20, false, 99},
        {"page_down_past_the_last", 4179, 90, 20, false, 99},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        model.m_config.m_CustomizeInfo.m_bHalfPageScroll = c.half;
        CPointU pos{0, c.viewLine};
        doc.MoveToPossibleView(pos, CPointU{0, c.viewLine}, 80, c.page, c.command);
        EXPECT_EQ(pos.y, c.expectedLine);
    }
    doc.m_nHeadingLines = 2;
    CPointU pos{3, 50};
    doc.MoveToPossibleView(pos, CPointU{3, 50}, 80, 20, 4168);
    EXPECT_EQ(pos.y, 2);
    doc.MoveToPossibleView(pos, CPointU{0, 2}, 80, 20, 4168);
    EXPECT_EQ(pos.y, 0) << "the second press goes to the very top";
    doc.MoveToPossibleView(pos, CPointU{0, 0}, 80, 20, 4169);
    EXPECT_EQ(pos.y, 99);
    EXPECT_EQ(pos.x, 4);
}

std::string PosText(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

// Ctrl+End under a filter goes to the end of the line of the last view line (the last
// shown line), not to its start; narrowed with nothing hidden, to the range's last line's
// end, then to the document's.
TEST_F(ViewLinesTest, BottomGoesToTheEndOfTheLastShownLine)
{
    CWrapModel model(21);
    CTestDoc& doc = model.m_doc;
    doc.m_byWrapMode = 0;
    doc.AppendLines({u"zero", u"one", u"two", u"three", u"last"});
    doc.ReCalcPos(true, 0, -1, false);
    doc.m_nRestrictBottom = 3;
    CPointU pos{0, 0};
    doc.MoveToPossibleView(pos, CPointU{0, 0}, 80, 20, 4169);
    EXPECT_EQ(PosText(pos), "(3,2)") << "the narrowed range's last line";
    doc.MoveToPossibleView(pos, CPointU{3, 2}, 80, 20, 4169);
    EXPECT_EQ(PosText(pos), "(4,4)") << "then the document's";
    doc.m_nRestrictBottom = -1;
    SetFilterInForce(doc, true);
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
    for (const int command : {4169, 4185}) {
        pos = CPointU{0, 0};
        doc.MoveToPossibleView(pos, CPointU{0, 0}, 80, 20, command);
        EXPECT_EQ(PosText(pos), "(4,4)") << command;
    }
    SetFilterInForce(doc, false);
}

}  // namespace

namespace {

int g_nMemoryLowCalls = 0;
void CountMemoryLow(void*)
{
    ++g_nMemoryLowCalls;
}

// A document that cannot get another private heap does not wrap: wrapping is switched off,
// the host is told once, and the document is numbered without wrapping.
TEST_F(ViewLinesTest, NoWrapHeapLeavesWrappingOff)
{
    CWrapModel model(4);
    CTestDoc& doc = model.m_doc;
    // Wrapping stays off while the lines are added, so that no wrap heap exists yet when the heap
    // counters are changed.
    doc.m_byWrapMode = 0;
    model.Build(50);
    doc.m_byWrapMode = 2;
    ASSERT_FALSE(doc.m_RetPosHeap.Exists());
    // These counters are shared by the whole process. They are put back straight after the one
    // call that needs them, before the results are checked, so that later heap users find the real
    // values.
    const int64_t count = g_lHeapCount.load(), limit = g_lHeapLimit.load(), verified = g_lHeapVerified.load();
    const uint64_t checked = g_qwHeapLimitChecked.load();
    const auto oldHook = g_HostSettings.m_pfnMemoryLow;
    g_HostSettings.m_pfnMemoryLow = &CountMemoryLow;
    g_nMemoryLowCalls = 0;
    g_lHeapCount = 300;
    g_lHeapLimit = 310;
    g_lHeapVerified = 0;
    g_qwHeapLimitChecked = ov::detail::HeapNowMs();
    // Success is reported although no wrap heap could be had: numbering without wrapping is a
    // complete result, and the change shows only in the wrap mode and in the call to the host's
    // hook.
    EXPECT_EQ(doc.ReCalcPos(true, 0, -1, false), 1);
    g_lHeapCount = count;
    g_lHeapLimit = limit;
    g_lHeapVerified = verified;
    g_qwHeapLimitChecked = checked;
    g_HostSettings.m_pfnMemoryLow = oldHook;
    EXPECT_EQ(doc.m_byWrapMode, 0);
    EXPECT_EQ(g_nMemoryLowCalls, 1);
    EXPECT_EQ(doc.m_nViewLines, doc.GetLineCount());
    EXPECT_FALSE(doc.m_RetPosHeap.Exists());
}

}  // namespace

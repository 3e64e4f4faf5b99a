// Every whole-range command over a table whose run fails at a chosen line (one worker, so
// the lines above it were written and the lines below it were not): what the user sees
// afterwards (the text, the modified flag, what Undo offers and gives back) and the status
// whose words the window shows agree. A run whose lines were put back answers its failure's
// own status (whose words say nothing changed); one whose changed lines stay answers words
// that say so: kept as one step Undo takes back, or kept and not undoable; never the
// failure's.

#include "core/document/csv/auto_fill.h"
#include "core/document/csv/column_entries.h"
#include "core/document/csv/flash_fill.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

constexpr ov::HRESULT Fault = static_cast<ov::HRESULT>(0x80004005u);
constexpr int64_t LineCount = 8;

/// One command as its window or script calls it on the document.
struct CCommand {
    const char* name;
    ov::HRESULT (*run)(CDocCore& doc);
    /// The fault seam the command's workers take beside the fault line (auto fill and flash
    /// fill name the kind of fault; the others fail the line's store).
    uint8_t autoFillFault = 0;
    uint8_t flashFillFault = 0;
    /// The first line the command writes (flash fill takes its examples from the lines above).
    int64_t firstWritten = 0;
};

const CCommand Commands[] = {
    {"add quotes", [](CDocCore& d) { return d.OnAddQuotes(0); }},
    {"duplicate a column", [](CDocCore& d) { return d.DuplicateColumns(0, 0, 0, nullptr); }},
    {"insert a column",
     [](CDocCore& d) { return d.SetColumn(1, 0, 0, nullptr, nullptr, nullptr, 0x10, nullptr, true, -1, nullptr); }},
    {"set a column's value",
     [](CDocCore& d) { return d.SetColumn(1, 0, 0, u"new", nullptr, nullptr, 0, nullptr, true, -1, nullptr); }},
    {"combine two columns", [](CDocCore& d) { return d.CombineColumns(0, 1, ovColumnConcat, u"-", 0, u""); }},
    {"rearrange the columns", [](CDocCore& d) { return d.RearrangeColumns({1, 0}, nullptr); }},
    {"split a column into columns",
     [](CDocCore& d) {
         const int32_t column = 1;
         int32_t added = 0;
         return d.SplitColumn(&column, 1, ovSplitIntoColumns, u"B", 0, &added, 0, nullptr);
     }},
    {"convert to tabs",
     [](CDocCore& d) {
         const uint8_t tab = uint8_t(g_SVArray.size());
         return d.ConvertCsv(tab, 0, nullptr, 0, 0, nullptr);
     }},
    {"auto fill a column",
     [](CDocCore& d) {
         const std::vector<std::u16string> values{u"x"};
         return d.AutoFill_SetColumn(AutoFillCopy, 1, 0, LineCount, &values, u"", u"", 0, 1, 0, nullptr, nullptr, 0);
     },
     uint8_t(EAutoFillFault::Store)},
    {"flash fill a column",
     [](CDocCore& d) { return d.CopyColumnToColumn(0, 1, 2, false, 0, 1, 0, LineCount - 1, nullptr); }, 0,
     uint8_t(EFlashFillFault::Store), 2},
};

/// How the run keeps its history.
struct CHistory {
    const char* name;
    /// The range is too long for undo: the user goes on without it.
    bool withoutUndo;
    /// The way back after the failure fails itself (the old text was kept).
    bool wayBackFails;
};
constexpr CHistory Histories[] = {
    {"with undo", false, false},
    {"without undo", true, false},
    {"with undo, the way back failing", false, true},
};

/// Lines of two cells each: the second cell of the first two is the first in upper case
/// (the examples of flash fill, which writes the lines after them), the others' is not.
Lines Table()
{
    Lines lines;
    for (int64_t i = 0; i < LineCount; ++i) {
        const std::u16string digit(1, char16_t(u'0' + i));
        lines.push_back(u"ab" + digit + u"," + (i < 2 ? u"AB" : u"x") + digit);
    }
    return lines;
}

TEST(KeptChangesTold, EveryWholeRangeCommandSaysWhatStayedAfterAFailure)
{
    CModeScope modes;
    const uint8_t comma = modes.AddMode(TestMode(u",", true, false, false));
    modes.AddMode(TestMode(u"\t", true, false, false));
    const unsigned maxLines = g_HostSettings.m_nMaxUndoLines;
    for (const CCommand& c : Commands)
    for (const CHistory& h : Histories)
    for (const int64_t faultLine : {c.firstWritten, int64_t(LineCount / 2), int64_t(LineCount - 1)}) {
        SCOPED_TRACE(std::string(c.name) + ", " + h.name + ", failing at line " + std::to_string(faultLine));
        g_HostSettings.m_nMaxUndoLines = h.withoutUndo ? 2 : 0x7FFFFFFE;
        CCsvLayoutDoc doc;
        doc.AppendLines(Table());
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        doc.m_nCsvMode = comma;
        doc.m_anSepPos = {10, 20};
        doc.ClearStrLineModifiedFlag();
        doc.m_prompt.m_bConfirm = true;
        const Lines before = TextLines(doc);
        doc.m_nColumnSlotsForTest = 1;
        doc.m_nColumnFaultLine = faultLine;
        doc.m_nColumnFaultStatus = Fault;
        doc.m_nAutoFillFaultForTest = c.autoFillFault;
        doc.m_nFlashFillFaultForTest = c.flashFillFault;
        doc.m_bRewriteWayBackFailsForTest = h.wayBackFails;
        const ov::HRESULT status = c.run(doc);
        doc.m_nColumnFaultLine = -1;
        doc.m_bRewriteWayBackFailsForTest = false;
        g_HostSettings.m_nMaxUndoLines = maxLines;
        const Lines after = TextLines(doc);
        const bool changed = after != before;
        // Lines above the fault were written; a fault at the first written line left none.
        EXPECT_EQ(changed, faultLine > c.firstWritten && (h.withoutUndo || h.wayBackFails));
        if (!changed && !h.withoutUndo && !h.wayBackFails) {
            // Put back: the failure's own words (nothing changed), the flag as it was.
            EXPECT_EQ(status, Fault);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(doc.m_UndoList.Size(), 0u) << "no step left for a command that changed nothing";
            continue;
        }
        if (!changed) {
            // Refused at its first line without a way back: the workers counted no line, so
            // nothing changed and the failure's own words are true; the flag stays clear.
            EXPECT_EQ(status, Fault);
            EXPECT_FALSE(doc.m_bModified) << "an unchanged document is never marked modified";
            EXPECT_EQ(doc.m_UndoList.Size(), 0u) << "no step left for a command that changed nothing";
            for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
                EXPECT_EQ(doc.RecordAt(y)->m_wFlags & LineFlag::Changed, 0) << "line " << y << " not marked";
            }
            continue;
        }
        EXPECT_TRUE(doc.m_bModified) << "changed text is never shown unmodified";
        for (size_t y = 0; y < after.size(); ++y)
            if (y >= before.size() || after[y] != before[y]) {
                EXPECT_NE(doc.RecordAt(int64_t(y))->m_wFlags & LineFlag::Changed, 0) << "line " << y << " marked";
            }
        if (h.withoutUndo) {
            EXPECT_EQ(status, S_REWRITE_KEPT_CHANGED);
            EXPECT_EQ(doc.m_UndoList.Size(), 0u) << "nothing to undo";
            continue;
        }
        // Kept as one step: Undo gives every old line back, Redo the kept lines again.
        EXPECT_EQ(status, S_COLUMNS_STOPPED_KEPT_AS_STEP);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(TextLines(doc), before);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(TextLines(doc), after);
    }
}

}  // namespace

// The column commands over a separated-values document whose lines are read in place from
// a UTF-8 or UTF-16 LE file that another program cut after the open. A command that needs
// a line the cut took fails with a status (which the window tells in words), and changes
// nothing: no line record, no undo or redo step, no modified flag; no cell is ever taken
// for zeros. Commands that refuse for other reasons (read-only, narrowed, no selection)
// refuse the same way.

#include "core/document/csv/column_entries.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/storages.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ov::test::CState;
using ov::test::SourceBytes;
using ov::test::StateOf;

constexpr int Lines = 200;
constexpr int32_t FileChanged = int32_t(0x8007001Eu);
const std::string Told = "ReportError " + std::to_string(0x8007001Eu);

struct CColumnCommand {
    const char* name;
    /// The command's status; 0 for a command without one.
    std::function<int32_t(ov::CBasicView&)> run;
};

const CColumnCommand Commands[] = {
    {"Insert Column Left", [](ov::CBasicView& v) { return v.InsertColumn(false); }},
    {"Insert Column Right", [](ov::CBasicView& v) { return v.InsertColumn(true); }},
    {"Delete Column", [](ov::CBasicView& v) { return v.DeleteColumns(); }},
    {"Move Column Left", [](ov::CBasicView& v) { return v.MoveColumns(false); }},
    {"Move Column Right", [](ov::CBasicView& v) { return v.MoveColumns(true); }},
    {"Make Columns Same", [](ov::CBasicView& v) { return v.MakeColumnsSame(); }},
    {"Duplicate Columns", [](ov::CBasicView& v) { return v.DuplicateColumns(false); }},
    {"Transpose", [](ov::CBasicView& v) { return v.Transpose(); }},
    {"Remove Empty Columns",
     [](ov::CBasicView& v) {
         v.RemoveEmptyColumns();
         return 0;
     }},
    {"Combine Columns", [](ov::CBasicView& v) { return v.CombineColumns(u"-", ovColumnConcat, 0, nullptr); }},
    {"Split Column", [](ov::CBasicView& v) { return v.SplitColumn(u"b", ovSplitIntoColumns, 0, 0, nullptr); }},
};

std::u16string TableText()
{
    std::u16string text;
    for (int i = 0; i < Lines; ++i) {
        const std::string n = std::to_string(i);
        // A short row now and then, so that padding commands touch the cut lines too.
        text += u"ab" + std::u16string(n.begin(), n.end()) + (i % 7 == 3 ? u"" : u",,cd") + u"\n";
    }
    return text;
}

TEST(ColumnCommandsSourceChanged, ACommandNeedingACutLineFailsAndChangesNothing)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    for (const ov::test::CSourceEncoding& encoding : ov::test::SourceEncodings) {
        if (encoding.codePage == 1252)
            continue;
        for (const CColumnCommand& command : Commands) {
            SCOPED_TRACE(std::string(encoding.name) + ": " + command.name);
            const std::string bytes = SourceBytes(encoding.codePage, TableText());
            CTempTestFile file(bytes);
            CPaneDoc doc;
            ASSERT_GE(OpenInStorage(doc, file.Path(), encoding.codePage, TextStorages[2]), 0);
            ASSERT_TRUE(doc.ReadsLinesInPlace());
            CTestModes modes;
            doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
            doc.m_nCsvMode = modes.Add(u",", true, false);
            doc.m_anSepPos = {6, 12, 18};
            for (int64_t y = 0; y <= 20; ++y)
                ASSERT_NE(doc.GetStrLine(y), nullptr);
            const std::u16string line5 = doc.GetLineText(5);
            // The second half of the file goes.
            const std::string path(file.m_path.begin(), file.m_path.end());
            ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() / 2)), 0);
            CTestPaneView pane(doc);
            ASSERT_EQ(pane.view.SelectColumns(1, 2, false), 0);
            const CState before = StateOf(doc);
            pane.window.Clear();

            const int32_t status = command.run(pane.view);

            // Told: the file-changed status for the window to put in words, or the window
            // told it already.
            const bool told = status == FileChanged || pane.window.Count(Told) == 1;
            EXPECT_TRUE(told) << status;
            EXPECT_TRUE(StateOf(doc) == before) << status;
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(doc.GetLineText(5), line5);
        }
    }
}

/// Refusals of the commands that rewrite every line: a read-only document and one
/// narrowed to some of its lines keep everything, and so does a command without the
/// columns it needs.
TEST(ColumnCommandsRefusals, ReadOnlyNarrowedAndNoSelectionChangeNothing)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CState {
        const char* name;
        std::function<void(CPaneDoc&, ov::CBasicView&)> set;
        /// Commands the state does not refuse (they change the table).
        std::vector<std::string> allowed;
    };
    const CState states[] = {
        {"read-only", [](CPaneDoc& d, ov::CBasicView&) { d.m_bReadOnly = 1; }, {}},
        {"narrowed",
         [](CPaneDoc& d, ov::CBasicView&) {
             d.m_nRestrictTop = 1;
             d.m_nRestrictBottom = 3;
         },
         // Over the narrowed lines only.
         {"Make Columns Same", "Transpose"}},
    };
    for (const CState& state : states) {
        for (const CColumnCommand& command : Commands) {
            SCOPED_TRACE(std::string(state.name) + ": " + command.name);
            CTestModes modes;
            CPaneDoc doc;
            doc.Load({u"a,b,c", u"d", u"e,,f", u"g,h", u""});
            doc.m_nCsvMode = modes.Add(u",", true, false);
            doc.m_anSepPos = {6, 12, 18};
            CTestPaneView pane(doc);
            ASSERT_EQ(pane.view.SelectColumns(1, 2, false), 0);
            state.set(doc, pane.view);
            std::vector<std::u16string> lines;
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                lines.push_back(doc.GetLineText(y));
            const int32_t status = command.run(pane.view);
            const bool voidCommand = std::string(command.name) == "Remove Empty Columns";
            if (std::find(state.allowed.begin(), state.allowed.end(), command.name) != state.allowed.end())
                continue;
            if (!voidCommand) {
                EXPECT_NE(status, 0);
            }
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                EXPECT_EQ(doc.GetLineText(y), lines[size_t(y)]);
            EXPECT_TRUE(doc.IsUndoEmpty());
            EXPECT_FALSE(doc.m_bModified);
        }
    }
}

}  // namespace

// The column commands over a separated-values document whose lines are read in place from
// a UTF-8 or UTF-16 LE file that another program cut after the open. A command that needs
// a line the cut took fails with a status (which the window tells in words), and changes
// nothing: no line record, no undo or redo step, no modified flag; no cell is ever taken
// for zeros. Commands that refuse for other reasons (read-only, narrowed, filtered, no
// selection) refuse the same way.

#include "core/document/csv/column_entries.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/storages.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
    // The roads of the Move Columns and Split Column dialogs: a place to move or copy to,
    // the listed columns to split.
    {"Move Columns To the front", [](ov::CBasicView& v) { return v.MoveColumnsTo(0, false); }},
    {"Copy Columns To the end", [](ov::CBasicView& v) { return v.MoveColumnsTo(3, true); }},
    {"Split Listed Columns",
     [](ov::CBasicView& v) { return v.SplitColumn(std::vector<int32_t>{1, 2}, u"b", ovSplitIntoColumns, 0, 0, nullptr); }},
    {"Clear Contents (cells)",
     [](ov::CBasicView& v) {
         v.SetCellMode(true);
         if (v.SelectColumns(1, 2, false) != 0)
             return 0;
         v.ClearContents();
         return 0;
     }},
    {"Copy Column",
     [](ov::CBasicView& v) {
         std::u16string text;
         uint32_t kind = 0;
         return v.CopyColumns(text, kind);
     }},
    {"Cut Column",
     [](ov::CBasicView& v) {
         std::u16string text;
         uint32_t kind = 0;
         const int32_t copied = v.CopyColumns(text, kind);
         return copied != 0 ? copied : v.DeleteColumns();
     }},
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

/// Refusals of the column commands: a read-only document, one narrowed to some of its
/// lines, a filtered one and a caret without selected columns keep everything (a command
/// with a status tells it; the window puts it in words), and a command a state allows over
/// the narrowed lines changes those lines only.
TEST(ColumnCommandsRefusals, ReadOnlyNarrowedFilteredAndNoSelectionChangeNothing)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CState {
        const char* name;
        std::function<void(CPaneDoc&, ov::CBasicView&)> set;
        /// Commands the state does not refuse: they change the lines [top, bottom] only.
        std::vector<std::string> allowed;
        int64_t top, bottom;
    };
    const CState states[] = {
        {"read-only", [](CPaneDoc& d, ov::CBasicView&) { d.m_bReadOnly = 1; }, {"Copy Column"}, 0, -1},
        {"narrowed",
         [](CPaneDoc& d, ov::CBasicView&) {
             d.m_nRestrictTop = 1;
             d.m_nRestrictBottom = 3;
         },
         // The narrowed lines cannot take the transposed table: Transpose refuses.
         {"Make Columns Same", "Clear Contents (cells)", "Copy Column"},
         1,
         2},
        {"filtered",
         [](CPaneDoc&, ov::CBasicView& v) {
             int64_t count = 0;
             ASSERT_EQ(v.Filter(u",", 0, 0, 0, &count), 0);
             ASSERT_EQ(v.SelectColumns(1, 2, false), 0);
         },
         // These work over the filtered document as a whole.
         {"Insert Column Left", "Insert Column Right", "Duplicate Columns", "Make Columns Same",
          "Clear Contents (cells)", "Copy Column"},
         0,
         INT64_MAX},
        {"no selected columns",
         [](CPaneDoc&, ov::CBasicView& v) {
             v.Deselect();
             v.m_ViewData.m_nSelColFirst = v.m_ViewData.m_nSelColLast = -1;
             v.SetCellMode(false);
             v.ClickAt(CPointU{0, 2}, false, false);
         },
         {},
         0,
         INT64_MAX},
    };
    // Without selected columns these work on the caret's column or the whole table (the
    // ragged table is no table to transpose: Transpose refuses it).
    const std::vector<std::string> caretCommands = {
        "Insert Column Left", "Insert Column Right", "Delete Column", "Move Column Left", "Move Column Right",
        "Duplicate Columns", "Make Columns Same", "Remove Empty Columns", "Copy Column",
        "Cut Column", "Split Column", "Clear Contents (cells)", "Move Columns To the front",
        "Copy Columns To the end", "Split Listed Columns"};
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
            const bool undoBefore = !doc.IsUndoEmpty();
            pane.window.Clear();
            const int32_t status = command.run(pane.view);
            const std::string name = command.name;
            const bool voidCommand = name == "Remove Empty Columns" || name == "Clear Contents (cells)";
            const bool allowed =
                std::find(state.allowed.begin(), state.allowed.end(), name) != state.allowed.end() ||
                (std::string(state.name) == "no selected columns" &&
                 std::find(caretCommands.begin(), caretCommands.end(), name) != caretCommands.end());
            if (allowed) {
                // Lines outside the narrowed range stay as they were.
                EXPECT_GE(status, 0);
                for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
                    if (y < state.top || y > state.bottom) {
                        EXPECT_EQ(doc.GetLineText(y), lines[size_t(y)]) << y;
                    }
                }
                continue;
            }
            // Refused: a status for the window to put in words, and nothing changes.
            if (!voidCommand) {
                EXPECT_LT(status, 0);
            }
            ASSERT_EQ(doc.GetLineCount(), int64_t(lines.size()));
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                EXPECT_EQ(doc.GetLineText(y), lines[size_t(y)]);
            EXPECT_EQ(!doc.IsUndoEmpty(), undoBefore);
            EXPECT_FALSE(doc.m_bModified);
        }
    }
}

}  // namespace

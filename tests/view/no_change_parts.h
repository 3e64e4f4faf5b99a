#pragma once
// The parts of the tables of commands that change nothing: what the user sees of a
// document and its pane (each line with its end and changed mark, the caret and the
// selections, the modified flag and the steps Undo and Redo offer), the caret and the
// selections a case starts from, its document opened as saved in a line storage and an
// edit taken back so that Redo offers one.

#include "core/document/str_line.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ov::test::nochange {

using ov::test::StepsOffered;

/// What the user sees of the document and the pane: each line's text, end and changed
/// mark, the caret and the selections, the modified flag and the steps Undo and Redo offer.
struct CSeen {
    std::u16string lines;
    std::string marks, sel;
    bool modified = false;
    int64_t undo = 0, redo = 0;
    bool operator==(const CSeen&) const = default;
};

inline std::string Shown(const CSeen& s)
{
    return std::string(s.lines.begin(), s.lines.end()) + " marks " + s.marks + " " + s.sel +
           (s.modified ? " modified" : "") + " undo " + std::to_string(s.undo) + " redo " + std::to_string(s.redo);
}

inline CSeen SeenOf(CPaneDoc& doc, CTestPaneView& pane)
{
    static const char16_t* const Ends[4] = {u"\\r\\n", u"\\r", u"\\n", u""};
    CSeen s;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y) {
        const CStrLine* r = doc.RecordAt(y);
        s.lines += doc.GetLineText(y) + Ends[r->GetLineEnd() & 3] + u"|";
        s.marks += (r->m_wFlags & LineFlag::Changed) ? '*' : '.';
    }
    s.sel = ShownSelection(pane);
    // Each selection's own caret.
    if (const std::vector<CSel>* sels = pane.data().m_pSelArray)
        for (const CSel& sel : *sels)
            s.sel += " " + PosText(SelCaret(sel));
    s.modified = doc.m_bModified != 0;
    s.undo = StepsOffered(doc, false);
    s.redo = StepsOffered(doc, true);
    return s;
}

using FPane = std::function<void(CTestPaneView&)>;
/// A command; its status.
using FCommand = std::function<int32_t(CTestPaneView&)>;

inline FPane Caret(CPointU at)
{
    return [at](CTestPaneView& p) {
        p.view.Deselect();
        p.view.SetLogicalCaretData(at, false);
    };
}
inline FPane Select(CPointU a, CPointU b)
{
    return [a, b](CTestPaneView& p) { SelectStreamAlone(p, a, b); };
}
inline FPane Box(CPointU a, CPointU b)
{
    return [a, b](CTestPaneView& p) {
        SelectStreamAlone(p, a, b);
        p.data().m_bBox = 1;
    };
}
/// A selection per range (given bottom first), each caret at its range's start.
inline FPane Selections(std::vector<std::pair<CPointU, CPointU>> bottomFirst)
{
    return [bottomFirst](CTestPaneView& p) {
        g_HostSettings.m_bEnableMultiSel = true;
        p.view.Deselect();
        CViewData& d = p.data();
        auto* sels = new std::vector<CSel>;
        for (const auto& [a, b] : bottomFirst)
            sels->push_back(MakeSel(a, b, a));
        d.m_pSelArray = sels;
        d.m_bSel = 1;
        d.m_ptSelStart = bottomFirst.back().first;
        d.m_ptSelEnd = bottomFirst.front().second;
        p.view.SetLogicalCaretData(bottomFirst.front().first, false);
    };
}
/// Cell selection mode with the caret in a cell.
inline FPane InCells(CPointU cell)
{
    return [cell](CTestPaneView& p) {
        ASSERT_TRUE(p.view.SetCellMode(true));
        p.view.Deselect();
        p.view.SetLogicalCaretData(cell, false);
    };
}
/// A case's document in a storage, as saved (no changed-line marks, not modified), in the
/// separated-values mode (null: none).
inline void OpenCase(CPaneDoc& doc, EDocStorage storage, const std::u16string& text, const CSV* mode,
                     CModeScope& modes, std::unique_ptr<CTempTestFile>& file)
{
    ASSERT_TRUE(FillDocument(doc, storage, text, file));
    // Lines read in place are edited through the temporary line file.
    const bool inPlace = storage == EDocStorage::Utf8File || storage == EDocStorage::Utf16File;
    if (inPlace && !doc.UsesTempFile()) {
        ASSERT_TRUE(doc.m_TempLineFile.Open());
    }
    doc.ClearStrLineModifiedFlag();
    doc.m_bModified = 0;
    if (mode)
        doc.AdjustColumns(modes.AddMode(*mode), 0, nullptr);
    doc.m_bModified = 0;
}

/// OpenCase in the quoted comma mode when csv.
inline void OpenCase(CPaneDoc& doc, EDocStorage storage, const std::u16string& text, bool csv, CModeScope& modes,
                     std::unique_ptr<CTempTestFile>& file)
{
    const CSV comma = TestMode(u",", true, true, false);
    OpenCase(doc, storage, text, csv ? &comma : nullptr, modes, file);
}

/// An edit taken back: Redo offers it, and the document is as it was saved.
inline void TakeBackAnEdit(CPaneDoc& doc, CTestPaneView& pane)
{
    pane.view.SetCellMode(false);
    pane.view.SetLogicalCaretData({0, 0}, false);
    ASSERT_GT(pane.view.Type(u'#'), 0);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    ASSERT_EQ(StepsOffered(doc, true), 1);
}

/// A command that left the text as it was: everything the user sees as before (want), and
/// Redo still gives the edit taken back.
inline void ExpectNothingLeft(CPaneDoc& doc, CTestPaneView& pane, const CSeen& want, const CSeen& after)
{
    EXPECT_TRUE(after == want) << "after:  " << Shown(after) << "\nbefore: " << Shown(want);
    EXPECT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(doc.GetLineText(0).substr(0, 1), u"#");
}

/// A command that changed the text: one step, the document modified, Redo given up, and
/// one Undo gives the text back with the caret and the selection.
inline void ExpectOneStep(CPaneDoc& doc, CTestPaneView& pane, const CSeen& before, const CSeen& after)
{
    EXPECT_NE(after.lines, before.lines);
    EXPECT_TRUE(after.modified);
    EXPECT_EQ(after.undo, before.undo + 1) << Shown(after);
    EXPECT_EQ(after.redo, 0);
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    const CSeen undone = SeenOf(doc, pane);
    EXPECT_EQ(undone.lines, before.lines);
    EXPECT_EQ(undone.marks, before.marks);
    EXPECT_EQ(undone.sel, before.sel);
}

}  // namespace ov::test::nochange

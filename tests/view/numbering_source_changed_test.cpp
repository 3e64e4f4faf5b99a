// Numbering over a document whose lines are read in place from a file another program cut
// after the open, with the first lines and a line in the lost part loaded before. A
// numbering that needed a line that is not in memory and could not be had is told in
// words (the file-changed status) and changes nothing: text, caret, undo list, modified
// flag (a block of lines at the caret on such a line, a box over such lines, several
// carets one of them on such a line). A numbering of held lines is told nothing and edits.
#include "core/view/numbering.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int Lines = 200;
/// Loaded before the cut, in the part the cut takes away.
constexpr int64_t Held = 150;
const std::string Told = "ReportError " + std::to_string(0x8007001Eu);

std::string FileText()
{
    std::string text;
    for (int i = 0; i < Lines; ++i)
        text += "line" + std::to_string(i) + "\n";
    return text;
}

using ov::test::CTempFileReadOn;

struct CCase {
    const char* name;
    CPointU caret;
    /// Sets up the selection from the caret; empty: the caret alone.
    std::function<void(CViewData&)> select;
    uint32_t flags;
    bool told;
};

/// A box from column 1 of the line five above the caret's to the caret.
void BoxAbove(CViewData& d)
{
    d.m_ptSelStart = {1, d.m_ptLogicalCaret.y - 5};
    d.m_ptSelEnd = d.m_ptLogicalCaret;
    d.m_bSel = 1;
    d.m_bBox = 1;
}

/// Carets at column 1 of the lines besides the caret's own.
std::function<void(CViewData&)> Carets(std::vector<int64_t> lines)
{
    return [lines](CViewData& d) {
        auto* sels = new std::vector<CSel>;
        const CPointU caret = d.m_ptLogicalCaret;
        sels->push_back(MakeSel(caret, caret, caret));
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            sels->push_back(MakeSel({1, *it}, {1, *it}, {1, *it}));
        d.m_pSelArray = sels;
        d.m_bSel = 1;
    };
}

TEST(NumberingSourceChanged, ANumberingThatNeededALineOfTheChangedFileIsToldInWordsAndChangesNothing)
{
    const CCase cases[] = {
        {"lines at a caret on a line in the file", {1, 100}, nullptr, 0, true},
        {"a box over lines in the file", {3, 105}, BoxAbove, 0, true},
        {"a box over lines in the file, skipping empty lines", {3, 105}, BoxAbove, ovNumSkipEmptyLines, true},
        {"a box whose last line is held and the others in the file", {3, Held}, BoxAbove, 0, true},
        {"several carets, one on a line in the file", {1, Held}, Carets({10, 100}), 0, true},
        {"characters at several carets, one on a line in the file", {1, Held}, Carets({10, 100}), ovNumOther, true},
        {"lines at a caret on a held line", {1, 10}, nullptr, 0, false},
        // The box's lines are taken from the file before the edit, as a box Delete takes
        // them: the file changed, so this is told too.
        {"a box over lines before the cut", {3, 20}, BoxAbove, 0, true},
        {"several carets on held lines", {1, 30}, Carets({10, 20}), 0, false},
    };
    const CTempFileReadOn tempFileRead;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = FileText();
        CTempTestFile file(bytes);
        CPaneDoc doc;
        ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        for (int64_t y = 0; y <= 50; ++y)
            ASSERT_NE(doc.GetStrLine(y), nullptr);
        ASSERT_NE(doc.GetStrLine(Held), nullptr);
        // Lines from 60 on are gone with the cut.
        const std::string path(file.m_path.begin(), file.m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.find("line60\n"))), 0);
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.caret, false, false, -1);
        ASSERT_TRUE(PosEqual(pane.Caret(), c.caret));
        if (c.select)
            c.select(pane.data());
        const std::u16string held0 = doc.Line(10), held = doc.Line(Held);
        const size_t undo = doc.m_UndoList.Size();
        pane.window.Clear();

        const char16_t* start = (c.flags & ovNumOther) ? u"A" : u"No. 1:";
        const int32_t status = pane.view.InsertNumbering(start, u"1", 3, c.flags);

        std::string calls;
        for (const std::string& call : pane.window.m_calls)
            calls += call + "; ";
        EXPECT_EQ(pane.window.Count(Told), c.told ? 1 : 0) << "status " << std::hex << status << " calls " << calls;
        if (c.told) {
            EXPECT_LT(status, 0);
            EXPECT_TRUE(PosEqual(pane.Caret(), c.caret))
                << "caret " << pane.Caret().x << "," << pane.Caret().y;
            EXPECT_EQ(doc.m_UndoList.Size(), undo);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(doc.Line(10), held0);
            EXPECT_EQ(doc.Line(Held), held);
            EXPECT_EQ(doc.GetLineCount(), Lines + 1);
        } else {
            EXPECT_GE(status, 0) << calls;
            EXPECT_TRUE(doc.m_bModified);
        }
    }
}

}  // namespace

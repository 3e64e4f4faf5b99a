// The pane's jumps to a place given by numbers (Go to Line, the command line's line and
// column, a script's or an agent's caret position) over lines holding surrogate pairs, in
// every line storage: a column between the two halves of a pair goes to the pair's start, one
// past the line's end to its end, a line past the end to the last line, negative numbers to
// the start; no text, modified flag or undo step changes. A view position and a caret put
// back by the editor (after a reload) keep the same rule.

#include "tests/support/document/doc_storage.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

// Lines: 0 "x😀y", 1 "😀", 2 "a😀" (no line end).
const std::u16string Text = u"x\U0001F600y\n\U0001F600\na\U0001F600";

class BasicViewJump : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(BasicViewJump, AColumnBetweenTheHalvesOfAPairGoesToThePairsStart)
{
    struct CCase {
        const char* name;
        CPointU to;
        CPointU caret;
    } cases[] = {
        {"the second half of a pair", {2, 0}, {1, 0}},
        {"the pair's start", {1, 0}, {1, 0}},
        {"after the pair", {3, 0}, {3, 0}},
        {"past the line's end", {99, 0}, {4, 0}},
        {"the second half at a line's start", {1, 1}, {0, 1}},
        {"the second half on the last line", {2, 2}, {1, 2}},
        {"a line past the end", {2, 1000000}, {1, 2}},
        {"the largest numbers", {INT32_MAX, INT64_MAX}, {3, 2}},
        {"negative numbers", {-5, -5}, {0, 0}},
    };
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, GetParam(), Text, file));
    CTestPaneView pane(doc);
    const int64_t undo = doc.GetUndoGroupCount(false, -1);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        pane.view.JumpLogical({0, 0}, false, true, -1);
        pane.view.JumpTo(c.to);
        EXPECT_EQ(PosText(pane.Caret()), PosText(c.caret)) << "a jump";
        // A script's or an agent's logical caret position (negative ones are refused).
        pane.view.JumpLogical({0, 0}, false, true, -1);
        if (c.to.x >= 0 && c.to.y < doc.GetLogicalLines()) {
            EXPECT_EQ(pane.view.SetCaretPos(2, c.to, false), 0);
            EXPECT_EQ(PosText(pane.Caret()), PosText(c.caret)) << "a caret position";
            EXPECT_EQ(pane.data().m_bSel, 0);
            // The same as a view position (no line wraps: a view row is a line).
            pane.view.JumpLogical({0, 0}, false, true, -1);
            EXPECT_EQ(pane.view.SetCaretPos(0, c.to, false), 0);
            EXPECT_EQ(PosText(pane.Caret()), PosText(c.caret)) << "a view caret position";
            // A caret set through the editor's caret entry (a place kept over a reload).
            pane.view.JumpLogical({0, 0}, false, true, -1);
            pane.view.ClickAt(pane.view.LimitCaretLogical(c.to), false, false);
            EXPECT_EQ(PosText(pane.Caret()), PosText(c.caret)) << "a caret put back";
        }
    }
    EXPECT_EQ(doc.GetText(), Text);
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.GetUndoGroupCount(false, -1), undo);
}

INSTANTIATE_TEST_SUITE_P(Storages, BasicViewJump, ::testing::ValuesIn(AllDocStorages),
                         [](const auto& info) { return DocStorageId(info.param); });

}  // namespace

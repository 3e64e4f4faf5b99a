// Line-range commands of the pane object over a real document object: carets at line
// starts or ends, removing empty lines (whole document, selection, multi-selection with a
// failure part-way) with one undo step, the bookmarked lines' copy, cut and deletion,
// moving lines under a filter and inserting a file.
#include "tests/view/pane_fixture.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

namespace {

// Both values lie above INT32_MAX, so as int32_t they become negative. That keeps them apart from
// the 0 (done) and 1 (nothing to do) which these commands also return.
constexpr int32_t Failed = int32_t(0x80004005u);
constexpr int32_t Cancelled = int32_t(0x80004004u);

// Copies the document line by line into a vector, so one comparison catches a changed, lost or
// extra line.
std::vector<std::u16string> DocLines(CPaneDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(doc.Line(y));
    return out;
}

// Writes the selection fields directly instead of going through a command, then puts the caret on
// the end point. The anchor may lie below the end. Despite the name, box = true makes a box
// selection.
void SelectStream(CTestPaneView& pane, CPointU anchor, CPointU end, bool box = false)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = anchor;
    d.m_ptSelEnd = end;
    d.m_bSel = 1;
    d.m_bBox = box;
    pane.view.SetLogicalCaretData(end, false);
}

TEST(BasicViewLineRange, SelectBeginEndLines)
{
    struct CCase {
        const char* name;
        bool box, multiSel;
        int32_t atStart;
        std::vector<int64_t> lines;  // caret lines, top first
        int64_t x;                   // their character index
    } cases[] = {
        {"stream_to_a_line_start_leaves_it_out", false, true, 1, {3, 4, 5}, 0},
        {"box_takes_the_bottom_line", true, true, 1, {3, 4, 5, 6}, 0},
        {"line_ends", false, true, 0, {3, 4, 5}, 5},
        {"multi_selection_disabled", false, false, 1, {}, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bEnableMultiSel = c.multiSel;
        CPaneDoc doc;
        doc.Load(NumberedLines(10));
        CTestPaneView pane(doc);
        SelectStream(pane, {2, 3}, {0, 6}, c.box);
        pane.view.SelectBeginEndLines(c.atStart);
        // An empty list stands for a refused command: with multi-selection off, no array may be
        // created and the window may not be called.
        if (c.lines.empty()) {
            EXPECT_EQ(pane.data().m_pSelArray, nullptr);
            EXPECT_TRUE(pane.window.m_calls.empty());
            continue;
        }
        ASSERT_NE(pane.data().m_pSelArray, nullptr);
        const std::vector<CSel>& sels = *pane.data().m_pSelArray;
        ASSERT_EQ(sels.size(), c.lines.size());
        for (size_t i = 0; i < sels.size(); ++i) {
            const CSel& s = sels[sels.size() - 1 - i];
            EXPECT_EQ(s.m_nCaretLine, c.lines[i]);
            EXPECT_EQ(s.m_nCaretPos, c.x);
        }
        EXPECT_EQ(pane.data().m_nRememberedX, -1);
        EXPECT_EQ(pane.data().m_nSelMode, 0);
    }
}

struct CEmptyCase {
    const char* name;
    std::vector<std::u16string> lines;
    // -1 for both bounds means the document is not narrowed. frozen is the number of heading lines
    // at the top that the command must leave alone.
    int64_t restrictTop, restrictBottom, frozen;
    bool sel;
    CPointU anchor, end;
    int32_t result;
    std::vector<std::u16string> after;
};

TEST(BasicViewLineRange, RemoveEmptyLines)
{
    const CEmptyCase cases[] = {
        {"whole_document_keeps_the_last_line", {u"a", u"", u"", u"b", u"", u"c", u""}, -1, -1, 0, false, {}, {}, 0,
         {u"a", u"b", u"c", u""}},
        {"frozen_headings_untouched", {u"", u"h", u"", u"x", u"", u"y"}, -1, -1, 2, false, {}, {}, 0,
         {u"", u"h", u"x", u"y"}},
        {"narrowing_bounds", {u"", u"a", u"", u"", u"b", u"", u"c"}, 1, 5, 0, false, {}, {}, 0,
         {u"", u"a", u"b", u"", u"c"}},
        {"selection_ending_at_a_line_start", {u"a", u"", u"b", u"", u"", u"c"}, -1, -1, 0, true, {0, 0}, {0, 4}, 0,
         {u"a", u"b", u"", u"c"}},
        {"no_empty_line", {u"a", u"b", u"c"}, -1, -1, 0, false, {}, {}, 1, {u"a", u"b", u"c"}},
    };
    for (const CEmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.m_nRestrictTop = c.restrictTop;
        doc.m_nRestrictBottom = c.restrictBottom;
        doc.m_nFrozenLines = c.frozen;
        CTestPaneView pane(doc);
        if (c.sel)
            SelectStream(pane, c.anchor, c.end);
        const size_t records = doc.m_UndoList.Size();
        int64_t count = -1;
        EXPECT_EQ(pane.view.RemoveEmptyLines(&count), c.result);
        EXPECT_EQ(DocLines(doc), c.after);
        // The first case goes from 7 lines to 4, so count must be 3. Starting from -1 shows that
        // the command writes the count even when it removes nothing.
        EXPECT_EQ(count, int64_t(c.lines.size() - c.after.size()));
        if (c.result != 0) {
            EXPECT_EQ(doc.m_UndoList.Size(), records) << "no undo step left behind";
            continue;
        }
        EXPECT_NE(doc.m_bModified, 0);
        // Undo can be held back while a document is narrowed, so the bounds are lifted first.
        // UndoRedo answers 1 when it has carried out a step, unlike the commands, whose success is
        // 0.
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(DocLines(doc), c.lines) << "one undo brings the lines back";
    }
}

// A read-only document answers 1, the same as having no empty line, and not Failed as moving lines
// or inserting a file does. The count is still written, as 0.
TEST(BasicViewLineRange, RemoveEmptyLinesOfARefusedDocument)
{
    CPaneDoc doc;
    doc.Load({u"a", u"", u"b"});
    CTestPaneView pane(doc);
    doc.m_bReadOnly = 1;
    int64_t count = -1;
    EXPECT_EQ(pane.view.RemoveEmptyLines(&count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(doc.GetLogicalLines(), 3);
}

// Five ranges of a multi-selection, each over a run of empty lines; the third one's run is
// too large for undo and the user declines. The two ranges done before keep their removal
// and its undo: one undo brings every line back.
TEST(BasicViewLineRange, RemoveEmptyLinesFailingInTheThirdRange)
{
    CPaneSettingsGuard settings;
    std::vector<std::u16string> lines;
    std::vector<CSel> sels;
    for (int r = 0; r < 5; ++r) {
        const int64_t start = int64_t(lines.size());
        lines.push_back(u"top" + std::u16string(1, char16_t(u'0' + r)));
        const int empties = r == 2 ? 4 : 1;  // the third range processed is r = 2
        for (int k = 0; k < empties; ++k)
            lines.push_back(u"");
        lines.push_back(u"end" + std::u16string(1, char16_t(u'0' + r)));
        const int64_t end = int64_t(lines.size()) - 1;
        sels.insert(sels.begin(), MakeSel({0, start}, {2, end}, {2, end}));  // bottom first
    }
    lines.push_back(u"tail");
    CPaneDoc doc;
    doc.Load(lines);
    CTestPaneView pane(doc);
    pane.data().m_pSelArray = new std::vector<CSel>(sels);
    pane.data().m_bSel = 1;
    CScriptedPrompt prompt;
    prompt.m_bConfirm = false;
    doc.m_pPrompt = &prompt;
    // Only the run of four empty lines exceeds a limit of three, so the ranges with a single empty
    // line pass without a question.
    g_HostSettings.m_nMaxUndoLines = 3;
    int64_t count = -1;
    EXPECT_EQ(pane.view.RemoveEmptyLines(&count), Failed);
    EXPECT_EQ(prompt.m_asked.size(), 1u);
    // The 19 lines become 17. The ranges r = 1 and r = 0 would each have lost one more, so the
    // number also shows that the command stops at the range that failed.
    EXPECT_EQ(doc.GetLogicalLines(), int64_t(lines.size()) - 2) << "the two bottom ranges lost their empty line";
    EXPECT_NE(doc.m_bModified, 0);
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(DocLines(doc), lines);
    // The prompt was declared after the document and is destroyed before it, so the pointer is
    // cleared while the prompt still exists.
    doc.m_pPrompt = nullptr;
}

// A four-line document with the given lines bookmarked. The text is loaded first because the
// bookmarks belong to lines that must already exist.
struct CBookmarkDoc {
    CPaneDoc doc;
    explicit CBookmarkDoc(std::vector<int64_t> marks)
    {
        doc.Load({u"a", u"b", u"c", u"d"});
        for (int64_t y : marks)
            doc.BookmarkToggle(y, 1);
    }
};

TEST(BasicViewLineRange, CopyBookmarkedLines)
{
    struct CCase {
        const char* name;
        bool preserve;
        std::vector<int64_t> marks;
        std::u16string text;
    } cases[] = {
        {"crlf_after_every_line_but_the_last_of_the_document", false, {0, 2, 3}, u"a\r\nc\r\nd"},
        {"crlf_after_a_middle_line", false, {1}, u"b\r\n"},
        {"own_line_ends_preserved", true, {0, 3}, u"a\nd"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBookmarkDoc d(c.marks);
        d.doc.Config().m_CustomizeInfo.m_bNoChangeCrLf = c.preserve;
        CTestPaneView pane(d.doc);
        std::u16string text;
        uint32_t kind = 0;
        EXPECT_EQ(pane.view.CopyBookmarkedLines(false, text, kind), 0);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(kind, 1u);
        EXPECT_EQ(d.doc.GetLogicalLines(), 4);
    }
    CBookmarkDoc none({});
    CTestPaneView pane(none.doc);
    // The stale text shows that the output is emptied even when no line is bookmarked. The kind is
    // set in that case too.
    std::u16string text = u"stale";
    uint32_t kind = 0;
    pane.data().m_bBox = 1;
    EXPECT_EQ(pane.view.CopyBookmarkedLines(false, text, kind), 1);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(kind, 3u) << "a box selection copies as a box";
}

TEST(BasicViewLineRange, CutBookmarkedLines)
{
    {
        SCOPED_TRACE("editable: copied and deleted, one undo step");
        CBookmarkDoc d({1, 2});
        CTestPaneView pane(d.doc);
        std::u16string text;
        uint32_t kind = 0;
        EXPECT_EQ(pane.view.CopyBookmarkedLines(true, text, kind), 0);
        EXPECT_EQ(text, u"b\r\nc\r\n");
        EXPECT_EQ(DocLines(d.doc), (std::vector<std::u16string>{u"a", u"d"}));
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(DocLines(d.doc), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
    }
    {
        SCOPED_TRACE("read-only: copied, nothing deleted");
        CBookmarkDoc d({1, 2});
        // A read-only document turns the cut into a plain copy that still reports 0, so the status
        // alone does not tell a caller that lines were deleted.
        d.doc.m_bReadOnly = 1;
        CTestPaneView pane(d.doc);
        std::u16string text;
        uint32_t kind = 0;
        EXPECT_EQ(pane.view.CopyBookmarkedLines(true, text, kind), 0);
        EXPECT_EQ(text, u"b\r\nc\r\n");
        EXPECT_EQ(d.doc.GetLogicalLines(), 4);
    }
    {
        SCOPED_TRACE("deletion declined: the cut reports it and the lines stay");
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load(NumberedLines(300));
        // Ten bookmarked lines exceed the undo limit of five set below, so the deletion has to
        // ask, and the prompt declines.
        for (int64_t y = 10; y < 20; ++y)
            doc.BookmarkToggle(y, 1);
        CScriptedPrompt prompt;
        prompt.m_bConfirm = false;
        doc.m_pPrompt = &prompt;
        g_HostSettings.m_nMaxUndoLines = 5;
        CTestPaneView pane(doc);
        // Taken before the cut, so that a step recorded ahead of the declined deletion would show
        // up as a larger list.
        const size_t records = doc.m_UndoList.Size();
        std::u16string text;
        uint32_t kind = 0;
        EXPECT_EQ(pane.view.CopyBookmarkedLines(true, text, kind), Cancelled);
        EXPECT_EQ(doc.GetLogicalLines(), 300);
        EXPECT_EQ(doc.m_UndoList.Size(), records) << "no selection step left behind";
        doc.m_pPrompt = nullptr;
    }
}

TEST(BasicViewLineRange, DeleteBookmarkedLines)
{
    CBookmarkDoc none({});
    CTestPaneView pane(none.doc);
    // The flag is cleared by hand so that a command opening an undo group would visibly set it
    // again. With no bookmark the command must return before that, leaving the flag and the
    // recorder's counter untouched.
    none.doc.GetEditState().m_bNewUndoGroup = false;
    const int finishes = none.doc.m_recorder.m_nFinishInsert;
    int64_t count = -1;
    EXPECT_EQ(pane.view.DeleteBookmarkedLines(&count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(none.doc.GetEditState().m_bNewUndoGroup) << "no command bracket";
    EXPECT_EQ(none.doc.m_recorder.m_nFinishInsert, finishes);

    CBookmarkDoc d({0, 3});
    CTestPaneView pane2(d.doc);
    pane2.view.SetLogicalCaretData({1, 3}, false);
    EXPECT_EQ(pane2.view.DeleteBookmarkedLines(&count), 0);
    EXPECT_EQ(count, 2) << "one line deleted, the last one emptied";
    EXPECT_EQ(DocLines(d.doc), (std::vector<std::u16string>{u"b", u"c", u""}));
    EXPECT_LT(pane2.Caret().y, d.doc.GetLogicalLines());
}

TEST(BasicViewLineRange, SelectAndClearBookmarks)
{
    CBookmarkDoc d({1, 3});
    CTestPaneView pane(d.doc);
    EXPECT_EQ(pane.view.SelectBookmarkedLines(), 0);
    ASSERT_NE(pane.data().m_pSelArray, nullptr);
    EXPECT_EQ(pane.data().m_pSelArray->size(), 2u);
    pane.view.ClearBookmarks();
    EXPECT_EQ(d.doc.m_nBookmarks.load(), 0);
    // Once the bookmarks are cleared there is nothing to select, which is answered with 1.
    EXPECT_EQ(pane.view.SelectBookmarkedLines(), 1);
}

TEST(BasicViewLineRange, MoveLines)
{
    CPaneDoc doc;
    doc.Load({u"a", u"b", u"c"});
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({0, 1}, false);
    EXPECT_EQ(pane.view.MoveLines(true), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"b", u"a", u"c"}));
    EXPECT_EQ(pane.view.MoveLines(true), 1) << "already at the top";
    SetFilterInForce(doc, true);
    // The filter stays set for both calls; only this flag decides whether it blocks the move.
    doc.m_bFilterOff = 0;
    EXPECT_EQ(pane.view.MoveLines(false), Failed) << "under a filter";
    doc.m_bFilterOff = 1;
    EXPECT_EQ(pane.view.MoveLines(false), 0) << "a filter switched off does not count";
    doc.m_bReadOnly = 1;
    EXPECT_EQ(pane.view.MoveLines(false), Failed);
}

TEST(BasicViewLineRange, InsertFile)
{
    CPaneDoc doc;
    doc.Load({u"ab", u"cd"});
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({1, 0}, false);
    EXPECT_EQ(pane.view.InsertFile(nullptr, 65001), Failed);
    CTempTestFile missing("x");
    // Adding a suffix to the path of an existing temporary file gives a path in a real folder at
    // which no file is expected.
    const std::u16string gone = missing.m_path + u".none";
    EXPECT_EQ(pane.view.InsertFile(gone.c_str(), 65001), Failed);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"ab", u"cd"})) << "nothing changed";
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);

    CTempTestFile file("x\ny");
    EXPECT_EQ(pane.view.InsertFile(file.Path(), 65001), 0);
    // The caret stood between "a" and "b", so the file's first line joins the text before it and
    // its last line the text after it: "a" + "x", then "y" + "b".
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"ax", u"yb", u"cd"}));
    doc.m_bReadOnly = 1;
    EXPECT_EQ(pane.view.InsertFile(file.Path(), 65001), Failed);
}

}  // namespace

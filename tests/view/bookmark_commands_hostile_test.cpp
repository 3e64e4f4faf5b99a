// The bookmark commands over hostile lines: CR and CR LF lines, a CR line before an empty
// LF line, an empty last line, lines hidden by a filter and lines folded away, in every
// line storage (lines held in memory, in a temporary line file, read in place from a UTF-8
// or a UTF-16 LE file with a line file for edited lines) at a loaded-lines limit of one
// line; delete, cut, copy and select over lines hidden by a filter and over folded lines.
// Bookmarking the lines that match a find answers "not implemented" (0x80004001) over
// lines that are not all held in memory: the file drivers' stand-in, a known gap. Each command gives what it gives over the same document held in memory (text and
// line ends, caret and selection, bookmarks and their count, the copied text, the modified
// flag and what Undo and Redo offer), and the cases that the rules fix give that.

#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/sorted_lines_model.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/loaded_lines_check.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::test;

/// "a" (LF), "b" (CR), "" (LF: after the CR it reads as part of a CR LF once edited
/// apart), "c" (CR LF), "d" (CR), "e" (LF), "" (the last line, empty).
std::u16string HostileText()
{
    return u"a\nb\rx\nc\r\nd\re\n";
}

struct CMarkPane {
    CMarkPane(EDocStorage storage)
    {
        ok = FillDocument(doc, storage, HostileText(), file);
        const bool inPlace = storage == EDocStorage::Utf8File || storage == EDocStorage::Utf16File;
        if (ok && inPlace && !doc.UsesTempFile())
            ok = doc.m_TempLineFile.Open();
        doc.ClearStrLineModifiedFlag();
        doc.m_bUntitled = 0;
        doc.m_bModified = 0;
        doc.m_nLoadedLimit = 1;
        pane = std::make_unique<CTestPaneView>(doc);
        // Line 2 emptied: a CR line before an empty LF line.
        CPointU at{0, 2};
        doc.GetEditState().m_bNewUndoGroup = true;
        ok = ok && doc.DeleteStringLogical(at, {1, 2}, false, 0, true) == 0;
        doc.m_bModified = 0;
    }
    ov::CBasicView& View() { return pane->view; }
    std::vector<int64_t> Marks()
    {
        std::vector<int64_t> marks;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (doc.RecordAt(y)->m_byFlags & LINE_BOOKMARK)
                marks.push_back(y);
        return marks;
    }
    std::string Seen()
    {
        const CViewData& d = pane->data();
        std::ostringstream out;
        out << "caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y << " sel " << int(d.m_bSel);
        if (d.m_bSel)
            out << " " << d.m_ptSelStart.x << "," << d.m_ptSelStart.y << "-" << d.m_ptSelEnd.x << "," << d.m_ptSelEnd.y;
        if (d.m_pSelArray)
            out << " multi " << d.m_pSelArray->size();
        out << " marks";
        for (const int64_t y : Marks())
            out << " " << y;
        out << " count " << doc.m_nBookmarks.load() << " modified " << int(doc.m_bModified) << " undo "
            << FirstOffer(doc, false) << " redo " << FirstOffer(doc, true);
        return out.str();
    }
    void Mark(const std::vector<int64_t>& lines)
    {
        for (const int64_t y : lines)
            doc.BookmarkToggle(y, 1);
    }
    void ReleaseAll()
    {
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            doc.ReleaseLine(y);
    }

    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::unique_ptr<CTestPaneView> pane;
    bool ok = false;
};

struct CMarkCase {
    const char* name;
    std::vector<int64_t> marks;
    /// The command; what it answers and gives (a copied text) for the log.
    std::function<std::u16string(CMarkPane&)> run;
    /// Lines bookmarked afterwards, when a rule fixes them.
    std::vector<int64_t> marksAfter;
    bool fixesMarks = false;
    /// Over lines that are not all held in memory the command answers that it is not
    /// built for them (0x80004001) and changes nothing: the stand-in of the file drivers
    /// this command lacks, a known gap the row names, not the behaviour asked for.
    bool memoryOnly = false;
};

std::u16string Status(int status)
{
    const std::string s = std::to_string(status);
    return std::u16string(s.begin(), s.end());
}

/// The lines hidden under a filter in force.
void Hide(CMarkPane& p, const std::vector<int64_t>& lines)
{
    SetFilterInForce(p.doc, true);
    for (const int64_t y : lines)
        p.doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
}

/// Lines 2 to 4 folded away under line 1 (outline levels 0, 1, 2, 2, 2, 1, 0); records of
/// the small size (a temporary line file's) have no outline level and fold nothing.
void Fold(CMarkPane& p)
{
    g_HostSettings.m_bShowOutline = true;
    const uint8_t levels[] = {0, 1, 2, 2, 2, 1, 0};
    for (int64_t y = 0; y < p.doc.GetLineCount() && y < 7; ++y)
        p.doc.SetOutlineLevel(y, levels[y]);
    p.doc.ReCalcOutline();
    p.View().SetLogicalCaretData({0, 1}, false);
    p.View().OutlineLine(-1);
    if (!p.doc.IsSmall()) {
        EXPECT_TRUE(p.doc.IsLineCollapsed(1)) << "line 1 folds lines 2 to 4 away";
    }
}

TEST(BookmarkCommandsHostile, EveryStorageGivesWhatTheDocumentHeldInMemoryGives)
{
    CPaneSettingsGuard settings;
    const CMarkCase cases[] = {
        {"copy the bookmarked CR, CR LF and empty lines", {1, 2, 3, 4, 6},
         [](CMarkPane& p) {
             std::u16string text;
             uint32_t kind = 0;
             return Status(p.View().CopyBookmarkedLines(false, text, kind)) + u":" + text;
         },
         {}, false},
        {"cut the bookmarked lines, the empty last one among them", {1, 3, 6},
         [](CMarkPane& p) {
             std::u16string text;
             uint32_t kind = 0;
             return Status(p.View().CopyBookmarkedLines(true, text, kind)) + u":" + text;
         },
         {}, true},
        {"delete a bookmarked CR line and the empty LF line after it", {1, 2},
         [](CMarkPane& p) {
             int64_t count = 0;
             return Status(p.View().DeleteBookmarkedLines(&count)) + u" " + Status(int(count));
         },
         {}, true},
        {"delete the bookmarked last line of text", {5},
         [](CMarkPane& p) {
             int64_t count = 0;
             return Status(p.View().DeleteBookmarkedLines(&count)) + u" " + Status(int(count));
         },
         {}, true},
        {"delete bookmarked lines whose last line holds text not loaded", {4, 5},
         [](CMarkPane& p) {
             CPointU at{0, 6};
             p.doc.GetEditState().m_bNewUndoGroup = true;
             p.doc.InsertStringLogical(at, u"z", false, false, false, 0, 0, CDocCore::CInsertOptions{});
             p.doc.BookmarkToggle(6, 1);
             p.ReleaseAll();
             if (p.doc.UsesTempFile())
                 p.doc.GetStrLine(0);
             int64_t count = 0;
             return Status(p.View().DeleteBookmarkedLines(&count)) + u" " + Status(int(count)) + u" " +
                    p.doc.GetLineText(p.doc.GetLineCount() - 1);
         },
         {}, true},
        {"invert with an empty last line", {0, 3},
         [](CMarkPane& p) {
             p.doc.BookmarkInvert();
             return std::u16string();
         },
         {1, 2, 4, 5}, true},
        {"toggle on the empty last line, then next and previous wrap", {},
         [](CMarkPane& p) {
             p.View().SetLogicalCaretData({0, 6}, false);
             p.View().ToggleBookmark(2);
             p.View().SetLogicalCaretData({0, 1}, false);
             const bool next = p.View().NextBookmark(true);
             const bool previous = p.View().NextBookmark(false);
             return Status(next) + Status(previous);
         },
         {6}, true},
        {"select the bookmarked lines", {2, 4, 6},
         [](CMarkPane& p) { return Status(p.View().SelectBookmarkedLines()); }, {}, false},
        {"bookmark the lines that match a find (a known gap over lines not all in memory: not implemented)", {},
         [](CMarkPane& p) {
             int64_t count = 0, lines = 0;
             return Status(p.View().BookmarkAllFound(u"d", ovFindNext | ovFindReplaceCase, &count, &lines)) + u" " +
                    Status(int(count));
         },
         {4}, true, true},
        {"delete bookmarked lines, some hidden by a filter", {1, 3, 4},
         [](CMarkPane& p) {
             Hide(p, {3, 5});
             int64_t count = 0;
             const std::u16string got = Status(p.View().DeleteBookmarkedLines(&count)) + u" " + Status(int(count));
             SetFilterInForce(p.doc, false);
             return got;
         },
         {}, true},
        {"cut bookmarked lines, some hidden by a filter", {0, 3, 6},
         [](CMarkPane& p) {
             Hide(p, {3});
             std::u16string text;
             uint32_t kind = 0;
             const std::u16string got = Status(p.View().CopyBookmarkedLines(true, text, kind)) + u":" + text;
             SetFilterInForce(p.doc, false);
             return got;
         },
         {}, true},
        {"copy bookmarked lines, some hidden by a filter", {1, 2, 3},
         [](CMarkPane& p) {
             Hide(p, {2, 3});
             std::u16string text;
             uint32_t kind = 0;
             const std::u16string got = Status(p.View().CopyBookmarkedLines(false, text, kind)) + u":" + text;
             SetFilterInForce(p.doc, false);
             return got;
         },
         {1, 2, 3}, true},
        {"select bookmarked lines, some hidden by a filter", {0, 3, 5},
         [](CMarkPane& p) {
             Hide(p, {3});
             const std::u16string got = Status(p.View().SelectBookmarkedLines());
             SetFilterInForce(p.doc, false);
             return got;
         },
         {0, 3, 5}, true},
        {"delete bookmarked lines folded away", {2, 3, 4},
         [](CMarkPane& p) {
             Fold(p);
             int64_t count = 0;
             return Status(p.View().DeleteBookmarkedLines(&count)) + u" " + Status(int(count));
         },
         {}, true},
        {"cut bookmarked lines folded away", {1, 3},
         [](CMarkPane& p) {
             Fold(p);
             std::u16string text;
             uint32_t kind = 0;
             return Status(p.View().CopyBookmarkedLines(true, text, kind)) + u":" + text;
         },
         {}, true},
        {"copy bookmarked lines folded away", {2, 3, 6},
         [](CMarkPane& p) {
             Fold(p);
             std::u16string text;
             uint32_t kind = 0;
             return Status(p.View().CopyBookmarkedLines(false, text, kind)) + u":" + text;
         },
         {2, 3, 6}, true},
        {"select bookmarked lines folded away", {2, 4},
         [](CMarkPane& p) {
             Fold(p);
             return Status(p.View().SelectBookmarkedLines());
         },
         {2, 4}, true},
        {"toggle, next and previous over lines folded away", {2},
         [](CMarkPane& p) {
             Fold(p);
             p.View().SetLogicalCaretData({0, 4}, false);
             p.View().ToggleBookmark(2);
             const bool next = p.View().NextBookmark(true);
             const bool previous = p.View().NextBookmark(false);
             return Status(next) + Status(previous);
         },
         {2, 4}, true},
        {"invert with lines folded away", {3},
         [](CMarkPane& p) {
             Fold(p);
             p.View().InvertBookmarks();
             return std::u16string();
         },
         {0, 1, 2, 4, 5}, true},
        {"toggle over a selection with lines hidden by a filter", {},
         [](CMarkPane& p) {
             SetFilterInForce(p.doc, true);
             p.doc.RecordAt(3)->m_byFlags |= LINE_HIDDEN;
             CViewData& d = p.pane->data();
             p.View().SetLogicalCaretData({0, 5}, false);
             d.m_bSel = 1;
             d.m_ptSelStart = {0, 1};
             d.m_ptSelEnd = {0, 5};
             p.View().ToggleBookmark(1);
             SetFilterInForce(p.doc, false);
             return std::u16string();
         },
         {1, 2, 4}, true},
    };
    for (const EDocStorage storage : AllDocStorages)
        for (const CMarkCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + DocStorageName(storage));
            CMarkPane doc(storage), twin(EDocStorage::Memory);
            ASSERT_TRUE(doc.ok);
            ASSERT_TRUE(twin.ok);
            ASSERT_EQ(LinesOf(doc.doc), LinesOf(twin.doc));
            ASSERT_TRUE(doc.doc.IsCrLfPair(1));
            doc.Mark(c.marks);
            twin.Mark(c.marks);
            doc.ReleaseAll();
            const std::string before = doc.Seen();
            const std::u16string got = c.run(doc), want = c.run(twin);
            if (c.memoryOnly && storage != EDocStorage::Memory) {
                EXPECT_EQ(got.substr(0, 11), u"-2147467263");
                EXPECT_EQ(doc.Seen(), before);
                continue;
            }
            EXPECT_EQ(got, want);
            EXPECT_EQ(LinesOf(doc.doc), LinesOf(twin.doc));
            EXPECT_EQ(doc.Seen(), twin.Seen());
            if (c.fixesMarks) {
                EXPECT_EQ(doc.Marks(), c.marksAfter);
            }
            if (doc.doc.UsesTempFile()) {
                EXPECT_EQ(ListFault(doc.doc), "");
            }
            if (!doc.doc.IsUndoEmpty()) {
                doc.ReleaseAll();
                EXPECT_EQ(doc.View().UndoRedo(false), twin.View().UndoRedo(false));
                EXPECT_EQ(LinesOf(doc.doc), LinesOf(twin.doc)) << "undo";
                EXPECT_EQ(doc.Seen(), twin.Seen()) << "undo";
                doc.ReleaseAll();
                EXPECT_EQ(doc.View().UndoRedo(true), twin.View().UndoRedo(true));
                EXPECT_EQ(LinesOf(doc.doc), LinesOf(twin.doc)) << "redo";
                EXPECT_EQ(doc.Seen(), twin.Seen()) << "redo";
            }
        }
}

// The copied text follows the rule: every bookmarked line in order, with its own line end
// when line ends are kept (the last line of the document gets none), and CR LF otherwise.
TEST(BookmarkCommandsHostile, CopiedBookmarkedLinesEndWithTheirOwnLineEndsOrCrLf)
{
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CMarkPane p(storage);
        ASSERT_TRUE(p.ok);
        p.Mark({1, 2, 3, 4, 6});
        p.ReleaseAll();
        std::u16string own, crlf;
        p.doc.GetBookmarkedLinesText(own, 0);
        p.ReleaseAll();
        p.doc.GetBookmarkedLinesText(crlf, 1);
        EXPECT_EQ(own, u"b\r\nc\r\nd\r");
        EXPECT_EQ(crlf, u"b\r\n\r\nc\r\nd\r\n");
    }
}

}  // namespace

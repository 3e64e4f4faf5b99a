// Deleting the bookmarked lines when something fails: a bookmarked last line that lies in a
// file changed on disk is told as such (not taken for a cancel) and nothing changes; memory
// that runs out at any allocation leaves every line with its own line end (a CR line and the
// empty LF line after it, joined first, are split again and no CR is lost) or deletes the
// lines as the same deletion with memory does, and never leaves the command as an
// exception; a cancel after such a join marks the document modified; deleting the visible
// lines of a filtered document keeps its records and the loaded lines' list whole while
// memory runs out.

#include "core/document/read/read_workers.h"
#include "core/document/read/source_watch.h"
#include "tests/support/document/structure_doubles.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/loaded_lines_check.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace ov::test;

constexpr int32_t SourceChanged = int32_t(0x8007001Eu);
constexpr int32_t Cancelled = int32_t(0x80004004u);

TEST(BookmarkDeleteFaults, ALastBookmarkedLineOfAFileChangedOnDiskIsToldAndNothingChanges)
{
    const CTempFileReadOn tempFileRead;
    std::string bytes;
    for (int y = 0; y < 100; ++y)
        bytes += "line" + std::to_string(y) + "\n";
    bytes += "last";
    CTempTestFile file(bytes);
    CPaneDoc doc;
    ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
    ASSERT_TRUE(doc.ReadsLinesInPlace());
    ASSERT_NE(doc.GetStrLine(10), nullptr);
    doc.BookmarkToggle(10, 1);
    doc.BookmarkToggle(100, 1);
    const std::string path(file.m_path.begin(), file.m_path.end());
    ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.find("line90\n"))), 0);
    CTestPaneView pane(doc);
    const CState before = StateOf(doc);
    const std::string listBefore = ListFault(doc);

    int64_t count = -1;
    EXPECT_EQ(pane.view.DeleteBookmarkedLines(&count), SourceChanged) << "told in words, not a cancel";
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(StateOf(doc) == before) << "records, modified flag and history as they were";
    EXPECT_EQ(doc.m_nBookmarks.load(), 2);
    EXPECT_TRUE(doc.IsBookmarkLine(10));
    EXPECT_TRUE(doc.IsBookmarkLine(100));
    EXPECT_EQ(ListFault(doc), listBefore);

    // The cut that deletes: the same words, and the lines stay.
    std::u16string text;
    uint32_t kind = 0;
    const int32_t cut = pane.view.CopyBookmarkedLines(true, text, kind);
    EXPECT_TRUE(cut == SourceChanged || cut == int32_t(0x80004005u)) << cut;
    EXPECT_TRUE(StateOf(doc) == before);
}

/// "a" (LF), "b" (CR), "" (LF), "c" (CR LF), "d" (LF, the last line): lines 1 and 2 read as
/// one CR LF line.
void FillPair(CPaneDoc& doc, EDocStorage storage, std::unique_ptr<CTempTestFile>& file)
{
    ASSERT_TRUE(FillDocument(doc, storage, u"a\nb\rx\nc\r\nd", file));
    doc.ClearStrLineModifiedFlag();
    doc.m_bUntitled = 0;
    doc.m_nLoadedLimit = 1;
    CPointU at{0, 2};
    doc.GetEditState().m_bNewUndoGroup = true;
    ASSERT_EQ(doc.DeleteStringLogical(at, {1, 2}, false, 0, true), 0);
    ASSERT_TRUE(doc.IsCrLfPair(1));
    doc.m_bModified = 0;
    for (const int64_t y : {1, 2, 4})
        doc.BookmarkToggle(y, 1);
}

TEST(BookmarkDeleteFaults, OutOfMemoryLeavesEveryLineEndOrDeletesAsWithMemory)
{
    for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::TempFile}) {
        SCOPED_TRACE(DocStorageName(storage));
        std::vector<std::u16string> deleted;
        {
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            FillPair(doc, storage, file);
            CTestPaneView pane(doc);
            int64_t count = 0;
            ASSERT_EQ(pane.view.DeleteBookmarkedLines(&count), 0);
            deleted = LinesOf(doc);
        }
        int failed = 0, done = 0;
        for (int64_t at = 1; at < 400; ++at) {
            SCOPED_TRACE("allocation " + std::to_string(at));
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            FillPair(doc, storage, file);
            CTestPaneView pane(doc);
            pane.window.m_bRecord = false;
            const std::vector<std::u16string> before = LinesOf(doc);
            const size_t undoBefore = doc.m_UndoList.Size();
            int32_t status = 0;
            bool spent = false;
            {
                const CCountHistoryTexts texts;
                const CFailOneAllocation fail(at);
                try {
                    int64_t count = 0;
                    status = pane.view.DeleteBookmarkedLines(&count);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "out of memory left the command";
                    status = -1;
                }
                spent = CFailOneAllocation::Spent();
            }
            if (!spent) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(LinesOf(doc), deleted);
                break;  // every allocation of the command was tried
            }
            if (status == 0) {
                ++done;
                EXPECT_EQ(LinesOf(doc), deleted);
            } else {
                ++failed;
                EXPECT_EQ(LinesOf(doc), before) << "a failure keeps every line and its line end (status " << status
                                                << ")";
                EXPECT_TRUE(doc.IsCrLfPair(1)) << "the CR line and the empty LF line after it are split again";
                EXPECT_EQ(doc.m_UndoList.Size(), undoBefore) << "no step of the failed deletion stays";
            }
            if (doc.UsesTempFile()) {
                EXPECT_EQ(ListFault(doc), "");
            }
        }
        EXPECT_GT(failed, 0) << "some allocation failed the deletion";
        (void)done;
    }
}

TEST(BookmarkDeleteFaults, ACancelAfterACrLfPairWasJoinedMarksTheDocumentModified)
{
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    FillPair(doc, EDocStorage::Memory, file);
    const std::vector<std::u16string> before = LinesOf(doc);
    const size_t undo = doc.m_UndoList.Size();
    CCancellingProgress progress(1);
    progress.m_nInterval = 1;
    EXPECT_EQ(doc.BookmarkDelete(&progress), -1);
    EXPECT_EQ(LinesOf(doc), before);
    EXPECT_TRUE(doc.IsCrLfPair(1));
    EXPECT_EQ(doc.m_UndoList.Size(), undo) << "the join's steps went";
    EXPECT_EQ(doc.m_bModified, 1) << "the pair's records were made again";

    // A cancel with no pair joined changes nothing, the modified flag included.
    CPaneDoc plain;
    ASSERT_TRUE(FillDocument(plain, EDocStorage::Memory, u"a\nb\nc", file));
    plain.m_bModified = 0;
    plain.BookmarkToggle(1, 1);
    CCancellingProgress cancel(1);
    cancel.m_nInterval = 1;
    EXPECT_EQ(plain.BookmarkDelete(&cancel), -1);
    EXPECT_EQ(plain.m_bModified, 0);
}

/// Forty numbered lines in the storage, lines 12 and 15 hidden under a filter in force, 30
/// and 35 loaded (at a limit of two).
void FillFiltered(CPaneDoc& doc, EDocStorage storage, std::unique_ptr<CTempTestFile>& file)
{
    std::u16string text;
    for (int y = 0; y < 40; ++y)
        text += u"line" + std::u16string(1, char16_t(u'A' + y % 26)) + u"\n";
    ASSERT_TRUE(FillDocument(doc, storage, text, file));
    if (!doc.UsesTempFile()) {
        ASSERT_TRUE(doc.m_TempLineFile.Open());
    }
    doc.ClearStrLineModifiedFlag();
    doc.m_bUntitled = 0;
    doc.m_bModified = 0;
    doc.m_nLoadedLimit = 2;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.ReleaseLine(y);
    doc.m_aLoadedLines.clear();
    for (const int64_t y : {30, 35})
        ASSERT_NE(doc.GetStrLine(y), nullptr);
    SetFilterInForce(doc, true);
    for (const int64_t y : {12, 15})
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    doc.GetEditState().m_bNewUndoGroup = true;
}

TEST(BookmarkDeleteFaults, DeletingTheVisibleLinesUnderAFilterWhenMemoryRunsOutKeepsRecordsAndList)
{
    for (const EDocStorage storage : {EDocStorage::TempFile, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        std::vector<std::u16string> deleted;
        {
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            FillFiltered(doc, storage, file);
            ASSERT_EQ(doc.DeleteNotHiddenString({0, 10}, {0, 20}, false), 0);
            deleted = LinesOf(doc);
            EXPECT_EQ(ListFault(doc), "");
        }
        for (int64_t at = 1; at < 400; ++at) {
            SCOPED_TRACE("allocation " + std::to_string(at));
            CPaneDoc doc;
            std::unique_ptr<CTempTestFile> file;
            FillFiltered(doc, storage, file);
            const std::vector<std::u16string> before = LinesOf(doc);
            const std::u16string original = doc.GetText();
            ov::HRESULT status = 0;
            bool spent = false;
            {
                const CFailOneAllocation fail(at);
                try {
                    status = doc.DeleteNotHiddenString({0, 10}, {0, 20}, false);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "out of memory left the deletion";
                    status = -1;
                }
                spent = CFailOneAllocation::Spent();
            }
            EXPECT_EQ(ListFault(doc), "");
            if (status == 0) {
                EXPECT_EQ(LinesOf(doc), deleted);
            } else if (LinesOf(doc) != before) {
                // Failed part-way (the range's last line not joined): told, and Undo gives
                // the lines back.
                EXPECT_TRUE(doc.m_bModified);
                doc.GetEditState().m_bNewUndoGroup = true;
                ASSERT_FALSE(doc.IsUndoEmpty()) << "status " << status;
                CTestPaneView pane(doc);
                pane.view.UndoRedo(false);
                EXPECT_EQ(doc.GetText(), original) << "status " << status;
                EXPECT_EQ(ListFault(doc), "");
            }
            if (!spent)
                break;  // every allocation of the deletion was tried
        }
    }
}

}  // namespace

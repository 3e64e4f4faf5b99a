// A cancel at every progress report of the long operations that roll back (moving or
// copying columns, deleting cells, deleting bookmarked lines), on the document object in
// every line storage: text, line marks, bookmarks, modified flag and both history lists
// are as before, and the undo that follows works as if nothing had happened.

#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/// Answers "cancelled" at its report number m_nCancelAt.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int at) : m_nCancelAt(at) { m_nInterval = -1; }
    bool ReportPos(int64_t, int64_t, bool) override { return ++m_nReports < m_nCancelAt; }
    int m_nCancelAt;
    int m_nReports = 0;
};

int64_t g_clock = 0;
int64_t TickingClock()
{
    return g_clock += 1000;
}

/// Everything a rolled-back operation must leave as it was.
struct CDocState {
    std::u16string text;
    std::vector<uint32_t> lineMarks;  // bookmark, changed, changed before
    int64_t bookmarks = 0;
    bool modified = false;
    std::vector<std::string> undo, redo;
    uint32_t groupRecords = 0;
    bool newGroup = false;
    bool operator==(const CDocState&) const = default;
};

std::vector<std::string> Records(const CHistoryList& list)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < list.Size(); ++i) {
        const CHistoryRecord& r = list[i];
        std::string s = std::to_string(r.flag) + " " + std::to_string(r.topX) + "," + std::to_string(r.topY) + " " +
                        std::to_string(r.bottomX) + "," + std::to_string(r.bottomY) + " " + std::to_string(r.revision);
        for (const char16_t* p = r.string; p && *p; ++p)
            s += " " + std::to_string(unsigned(*p));
        out.push_back(s);
    }
    return out;
}

CDocState StateOf(CBasicDoc& doc)
{
    CDocState state;
    state.text = doc.GetText();
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        state.lineMarks.push_back((rec->m_byFlags & (LINE_BOOKMARK | LINE_CHANGED_BEFORE | LINE_END_MASK)) |
                                  ((rec->m_wFlags & LineFlag::Changed) << 8));
    }
    state.bookmarks = doc.m_nBookmarks.load();
    state.modified = doc.m_bModified != 0;
    state.undo = Records(doc.m_UndoList);
    state.redo = Records(doc.m_RedoList);
    state.groupRecords = doc.m_nGroupRecords;
    state.newGroup = doc.GetEditState().m_bNewUndoGroup;
    return state;
}

struct COperation {
    const char* name;
    /// Runs the operation with the progress object; true when it ran to its end.
    std::function<bool(CBasicDoc&, CDocProgress*)> run;
};

const COperation Operations[] = {
    {"column_move",
     [](CBasicDoc& d, CDocProgress* p) {
         d.m_pEditProgress = p;
         const bool done = d.ReorderColumn(0, 0, 2, false);
         d.m_pEditProgress = nullptr;
         return done;
     }},
    {"column_copy",
     [](CBasicDoc& d, CDocProgress* p) {
         d.m_pEditProgress = p;
         const bool done = d.ReorderColumn(1, 0, 2, true);
         d.m_pEditProgress = nullptr;
         return done;
     }},
    {"cells_deleted",
     [](CBasicDoc& d, CDocProgress* p) {
         d.m_pEditProgress = p;
         const ov::HRESULT status = d.DeleteCell(0, 0, 0, d.GetLineCount(), 2);
         d.m_pEditProgress = nullptr;
         return status == 0;
     }},
    {"cells_emptied",
     [](CBasicDoc& d, CDocProgress* p) {
         d.m_pEditProgress = p;
         const ov::HRESULT status = d.DeleteCell(1, 1, 1, d.GetLineCount(), 0);
         d.m_pEditProgress = nullptr;
         return status == 0;
     }},
    {"bookmarked_lines_deleted", [](CBasicDoc& d, CDocProgress* p) { return d.BookmarkDelete(p) > 0; }},
};

class CancelRollbackTest : public ::testing::TestWithParam<EDocStorage> {
protected:
    void SetUp() override
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bAutoIndent = 0;
        m_nMode = m_modes.Add(u",", false, false);
    }

    /// A document with saved and unsaved line marks, bookmarks on a CR line and the empty
    /// LF line after it, steps to undo and a step to redo.
    std::unique_ptr<CBasicDoc> Open(std::unique_ptr<CTempTestFile>& file)
    {
        auto doc = std::make_unique<CBasicDoc>(&m_config, nullptr);
        if (!FillDocument(*doc, GetParam(), u"ab,cd,e\r\nef,gh\rX\nij,kl\r\nmn,op,q\r\nqr,st\r\nuv", file))
            return nullptr;
        doc->m_nCsvMode = m_nMode;
        doc->m_anSepPos = {10, 20, 30};
        doc->m_pfnCellProgressClock = TickingClock;
        CDocCore::CInsertOptions options;
        doc->GetEditState().m_bNewUndoGroup = true;
        CPointU from{0, 2};
        doc->DeleteStringLogical(from, {1, 2}, false, 0, true);  // line 1 ends in CR, line 2 is an empty LF line
        doc->SetModifiedFlag(true);
        doc->SetHistoryFlagModified();
        doc->SetModifiedFlag(false);
        doc->GetEditState().m_bNewUndoGroup = true;
        CPointU at{1, 3};
        doc->InsertStringLogical(at, u"Q", false, false, false, 0, 0, options);
        doc->SetModifiedFlag(true);
        doc->GetEditState().m_bNewUndoGroup = true;
        at = {0, 5};
        doc->InsertStringLogical(at, u"Z,", false, false, false, 0, 0, options);
        UndoOnce(*doc, false);  // leaves a step to redo
        for (int64_t y : {1, 2, 4, 6})
            doc->GetStrLine(y)->ThreadSafeBookmarkSet(doc.get());
        doc->GetEditState().m_bNewUndoGroup = true;
        return doc;
    }

    CConfigCore m_config;
    CTestModes m_modes;
    uint8_t m_nMode = 0;
};

TEST_P(CancelRollbackTest, CancelAtEveryReportLeavesTheDocumentAndHistoryAsBefore)
{
    for (const COperation& op : Operations) {
        SCOPED_TRACE(op.name);
        bool finished = false;
        for (int at = 1; at < 100 && !finished; ++at) {
            SCOPED_TRACE("cancel at report " + std::to_string(at));
            std::unique_ptr<CTempTestFile> file;
            std::unique_ptr<CBasicDoc> doc = Open(file);
            ASSERT_TRUE(doc);
            ASSERT_TRUE(doc->IsCrLfPair(1));
            const CDocState before = StateOf(*doc);
            CCancelAt progress(at);
            finished = op.run(*doc, &progress);
            if (finished) {
                EXPECT_NE(doc->GetText(), before.text);
                EXPECT_LT(progress.m_nReports, at) << "done although cancelled";
                continue;
            }
            EXPECT_EQ(progress.m_nReports, at);
            const CDocState after = StateOf(*doc);
            EXPECT_EQ(after.text, before.text);
            EXPECT_EQ(after.lineMarks, before.lineMarks);
            EXPECT_EQ(after.bookmarks, before.bookmarks);
            EXPECT_EQ(after.modified, before.modified);
            EXPECT_EQ(after.undo, before.undo);
            EXPECT_EQ(after.redo, before.redo);
            EXPECT_EQ(after.groupRecords, before.groupRecords);
            EXPECT_EQ(after.newGroup, before.newGroup);

            // The history still leads back: the undo and the redo do what they did before.
            std::unique_ptr<CTempTestFile> refFile;
            std::unique_ptr<CBasicDoc> ref = Open(refFile);
            for (bool redo : {true, false, false}) {
                EXPECT_EQ(UndoOnce(*doc, redo), UndoOnce(*ref, redo));
                EXPECT_EQ(doc->GetText(), ref->GetText());
                EXPECT_EQ(doc->m_bModified, ref->m_bModified);
            }
        }
        EXPECT_TRUE(finished) << "the operation never ran to its end";
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, CancelRollbackTest, ::testing::ValuesIn(AllDocStorages),
                         [](const ::testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

}  // namespace

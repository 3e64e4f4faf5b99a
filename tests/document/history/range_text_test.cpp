// The text of a range taken for undo: the buffer handed out, the deletion recorded, and
// the history limits with their prompt.

#include "core/document/history/range_text.h"

#include "core/document/doc_core.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how text taken from a range reaches the caller's buffer or the undo list, and what the
// undo limits do to either. Each test starts from the same four CRLF lines and one history record,
// so a cleared history can be told from an untouched one. The limits sit in the global
// g_HostSettings, which is saved before and restored after each test so that a tiny limit can't
// leak into the next one.
class RangeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_HostSettings;
        Fill(doc);
    }
    /// Four lines and one recorded step.
    static void Fill(CTestDoc& d)
    {
        d.AppendLines({u"alpha", u"beta", u"gamma", u"delta"}, LineEndCrLf);
        d.m_state.m_bNewUndoGroup = true;
        d.SaveHistory({0, 0}, {1, 0}, HistoryOp::InsertChar, 'a', nullptr, 0, 0, false, 0);
    }
    void TearDown() override { g_HostSettings = m_saved; }
    CTestDoc doc;
    CHostSettings m_saved;
};

TEST_F(RangeTextTest, GetRangeTextCopiesTheRange)
{
    std::unique_ptr<char16_t[]> buffer;
    // Starts at -1 so that a length of 0 further down can only have been written by the call.
    int64_t length = -1;
    // Positions are {column, line}: "pha" and its CRLF give 5 units, "beta" and its CRLF 6, "gam"
    // 3, together 14.
    EXPECT_EQ(GetRangeText(&doc, {2, 0}, {3, 2}, &buffer, &length), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::u16string(buffer.get()), u"pha\r\nbeta\r\ngam");
    EXPECT_EQ(length, 14);

    buffer.reset();
    length = -1;
    EXPECT_EQ(GetRangeText(&doc, {2, 1}, {2, 1}, &buffer, &length), 0);
    EXPECT_EQ(buffer, nullptr) << "an empty range makes no buffer";
    EXPECT_EQ(length, 0);
    // A caller may pass no buffer; the call still succeeds.
    EXPECT_EQ(GetRangeText(&doc, {0, 0}, {1, 0}, nullptr, &length), 0);
}

TEST_F(RangeTextTest, LimitsAskTheUser)
{
    struct CCase {
        const char* name;
        unsigned maxLines, maxSize;
        bool undoing, confirm;
        ov::HRESULT status;
        bool cleared, buffer;
    };
    // The range {0, 0} to {2, 2} reaches two lines down and holds 7 + 6 + 2 = 15 units. A line
    // limit of 2 therefore prompts while 3 does not, and a size limit of 10 prompts while 100 does
    // not.
    const CCase Cases[] = {
        {"within_limits", 3, 100, false, true, 0, false, true},
        {"lines_at_the_limit_cancelled", 2, 100, false, false, ov::HRESULT(0x80004004u), false, false},
        {"lines_at_the_limit_accepted", 2, 100, false, true, S_TOO_LARGE_TO_UNDO, true, false},
        {"size_over_the_limit_accepted", 3, 10, false, true, S_TOO_LARGE_TO_UNDO, true, false},
        {"no_limits_while_undoing", 1, 5, true, false, 0, false, true},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        Fill(doc);
        g_HostSettings.m_nMaxUndoLines = c.maxLines;
        g_HostSettings.m_nMaxUndoSize = c.maxSize;
        // While undoing, both limits are exceeded and the prompt would decline, so status 0 shows
        // that neither was consulted.
        doc.m_state.m_bUndoing = c.undoing;
        doc.m_prompt.m_bConfirm = c.confirm;
        doc.m_prompt.m_asked.clear();
        std::unique_ptr<char16_t[]> buffer;
        EXPECT_EQ(GetRangeText(&doc, {0, 0}, {2, 2}, &buffer, nullptr), c.status);
        EXPECT_EQ(buffer != nullptr, c.buffer);
        // Cancelling and accepting both leave the buffer null; only accepting clears the history.
        EXPECT_EQ(doc.m_UndoList.Empty(), c.cleared);
        EXPECT_EQ(doc.m_prompt.m_asked.size(), c.status == 0 ? 0u : 1u);
    }
}

TEST_F(RangeTextTest, DeleteRangeTextRecordsOneDeletion)
{
    doc.ClearStrLineModifiedFlag();
    doc.m_nRevision = 6;
    // Holds a buffer beforehand, so the null afterwards shows that the call released it.
    std::unique_ptr<char16_t[]> scratch(new char16_t[4]);
    EXPECT_EQ(DeleteRangeText(&doc, {0, 1}, {0, 3}, &scratch), 0);
    EXPECT_EQ(scratch, nullptr);
    ASSERT_EQ(doc.m_UndoList.Size(), 2u);
    const CHistoryRecord& r = doc.m_UndoList.Back();
    EXPECT_EQ(r.Op(), HistoryOp::DeleteText);
    EXPECT_EQ(r.topY, 1);
    EXPECT_EQ(r.topX, 0u);
    EXPECT_EQ(r.revision, 6u) << "the revision of the first line";
    EXPECT_EQ(r.flag & HistoryFlag::LineBreak, 0u) << "breaks that are line ends are not read as kept in a line";
    EXPECT_EQ(std::u16string(r.string), u"beta\r\ngamma\r\n");
    EXPECT_TRUE(doc.m_state.m_strLastDeleted.empty()) << "a command's deletion is not the last deleted text";

    EXPECT_EQ(DeleteRangeText(&doc, {2, 3}, {2, 3}, nullptr), 0);
    EXPECT_EQ(doc.m_UndoList.Size(), 2u) << "an empty range records nothing";

    g_HostSettings.m_nMaxUndoLines = 1;
    // The cancel must come before the accept, which empties the list whose two records are checked
    // here.
    doc.m_prompt.m_bConfirm = false;
    EXPECT_EQ(DeleteRangeText(&doc, {0, 0}, {0, 2}, &scratch), ov::HRESULT(0x80004004u));
    EXPECT_EQ(doc.m_UndoList.Size(), 2u) << "a cancel changes nothing";
    doc.m_prompt.m_bConfirm = true;
    EXPECT_EQ(DeleteRangeText(&doc, {0, 0}, {0, 2}, &scratch), S_TOO_LARGE_TO_UNDO);
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_EQ(scratch, nullptr);
}

}  // namespace

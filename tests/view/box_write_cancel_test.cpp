// A box write at many carets (the road of typing there), cancelled at any report of its progress (while the rows
// are gathered or while they are applied): the rows done before the cancel stay as one
// step, each of their carets after the typed text and every other caret where it was;
// Undo gives back the text, the modified flag and every caret, Redo all of them again.

#include "core/runtime/host/host_settings.h"
#include "tests/view/box_cancel_progress.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Spots = std::vector<std::pair<int64_t, int64_t>>;

/// The carets of the pane's selections, bottom first as the array holds them.
Spots Carets(CTestPaneView& p)
{
    Spots spots;
    if (p.data().m_pSelArray)
        for (const CSel& s : *p.data().m_pSelArray)
            spots.emplace_back(s.m_nCaretLine, s.m_nCaretPos);
    return spots;
}

std::vector<std::u16string> Lines(CPaneDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.Line(y));
    return lines;
}

TEST(BoxWriteCancel, TheRowsDoneKeepTheirCaretsAfterTheTextThroughUndoAndRedo)
{
    CPaneSettingsGuard settings;
    constexpr int64_t Rows = 50000;
    const std::vector<std::u16string> lines(size_t(Rows), u"abc");
    std::vector<CPointU> bottomFirst;
    for (int64_t y = Rows - 1; y >= 0; --y)
        bottomFirst.push_back({1, y});
    int reports = 0;
    bool cutShort = false;
    for (int at = 1; at <= 6; ++at) {
        SCOPED_TRACE("cancelled at report " + std::to_string(at));
        CPaneDoc doc;
        doc.Load(lines);
        CTestPaneView p(doc);
        CaretsAlone(p, bottomFirst);
        const Spots before = Carets(p);
        CCancelAt progress(at);
        p.view.m_tuning.m_pBoxProgress = &progress;
        p.view.m_tuning.m_pfnClock = FakeClock;
        // The box writer's road of typing at many carets, as the typing command takes it.
        doc.GetEditState().m_bNewUndoGroup = true;
        const std::vector<std::u16string> typed{u"Z"};
        EXPECT_EQ(p.view.ReplaceBoxStrArrayCore(p.view.Hooks(), &typed, 0, 0, 0, 0, 0, false, -1, 2, false, false, 0), 0)
            << "a cancel, while gathering or applying, answers the rows done as the write";
        p.view.m_tuning.m_pBoxProgress = nullptr;
        reports = std::max(reports, progress.m_nReports);
        const std::vector<std::u16string> after = Lines(doc);
        // The reference: a row done holds the typed text and its caret stands after it.
        Spots expected;
        int64_t done = 0;
        for (const CPointU& c : bottomFirst) {
            const bool typed = after[size_t(c.y)] == u"aZbc";
            ASSERT_TRUE(typed || after[size_t(c.y)] == u"abc") << "line " << c.y;
            done += typed;
            expected.emplace_back(c.y, typed ? 2 : 1);
        }
        EXPECT_GT(done, 0) << "the rows done before the cancel stay";
        cutShort = cutShort || done < Rows;
        EXPECT_EQ(Carets(p), expected) << "after the write";
        EXPECT_TRUE(doc.m_bModified);
        ASSERT_EQ(p.view.UndoRedo(false), 1);
        EXPECT_EQ(Lines(doc), lines);
        EXPECT_EQ(Carets(p), before) << "after Undo";
        EXPECT_FALSE(doc.m_bModified);
        ASSERT_EQ(p.view.UndoRedo(true), 1);
        EXPECT_EQ(Lines(doc), after);
        EXPECT_EQ(Carets(p), expected) << "after Redo";
        EXPECT_TRUE(doc.m_bModified);
    }
    EXPECT_TRUE(cutShort) << "some cancel stopped the write part-way";
    EXPECT_GE(reports, 3) << "the cancels met both the gathering and the apply";
}

}  // namespace

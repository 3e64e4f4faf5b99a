// AllEmpty over a multi-selection on the loop team.
#include "core/runtime/lines/all_empty.h"
#include "core/runtime/lines/sel.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A selection counts as empty when its start and end agree in line and position; no selections at
// all count as all empty.
TEST(AllEmpty, FindsOneNonEmptySelectionAnywhere)
{
    psort_test::CTeamScope scope(8);
    std::vector<CSel> sels(20000, CSel{5, 5, 5, 3, 3, 3, 0});
    EXPECT_TRUE(AllEmpty(sels.data(), int64_t(sels.size())));
    EXPECT_TRUE(AllEmpty(nullptr, 0));
    // The odd one is put first, inside and last, so that no share of the team's work can be
    // dropped unnoticed.
    for (size_t at : {size_t(0), size_t(4096), size_t(19999)}) {
        for (bool lineDiffers : {true, false}) {
            auto copy = sels;
            if (lineDiffers)
                copy[at].m_nEndLine += 1;
            else
                copy[at].m_nEndPos += 1;
            EXPECT_FALSE(AllEmpty(copy.data(), int64_t(copy.size()))) << at << " " << lineDiffers;
        }
    }
    // The caret's line takes no part in the test.
    auto caretOnly = sels;
    caretOnly[7].m_nCaretLine = 99;
    EXPECT_TRUE(AllEmpty(caretOnly.data(), int64_t(caretOnly.size())));
}

}  // namespace

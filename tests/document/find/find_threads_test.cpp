// Two threads searching two documents at once get what each gets alone: the loops' line
// buffers belong to the calling thread.

#include "core/document/find/find_args.h"
#include "tests/document/find/find_model.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Records what searching each of two documents gives on one thread, then repeats both searches at
// the same time on two threads and compares step by step. A step keeps the status and both ends of
// a search, so a differing end of the walk shows as well as a differing match. MakeDoc builds the
// lines, StepThrough walks them in both directions, and Same compares the lists.
struct CStep {
    uint32_t status;
    CPointU s, e;
};

/// Every match of find from the top, forward then backward, across joined lines.
std::vector<CStep> StepThrough(CDocCore& doc, const std::u16string& find, int span)
{
    std::vector<CStep> steps;
    std::u16string replaced;
    for (uint64_t dir : {ovFindNext, uint64_t(0)}) {
        // The backward walk starts on the line index just past the last: 300 for 300 lines.
        CPointU start = dir ? CPointU{0, 0} : CPointU{0, doc.GetLineCount()};
        bool skip = false;
        for (int i = 0; i < 400; ++i) {
            CPointU s, e;
            const auto status = uint32_t(doc.FindStringLogical(find.c_str(), start, s, e, skip,
                                                               dir | ovFindReplaceCase | ovExFindSeparateCRLF, replaced,
                                                               nullptr, nullptr, nullptr, span, false, false, nullptr,
                                                               nullptr, 0, nullptr));
            // Stored before the status check, so the search that ends a direction is part of the
            // comparison.
            steps.push_back(CStep{status, s, e});
            if (status != 0)
                break;
            start = dir ? s : e;
            skip = true;
        }
    }
    return steps;
}

void MakeDoc(CDocCore& doc, const std::u16string& word, uint8_t kind)
{
    std::vector<find_model::CLine> lines;
    for (int i = 0; i < 300; ++i) {
        std::u16string text(size_t(i % 37), u'x');
        if (i % 3 == 0)
            text += word;
        lines.push_back(find_model::CLine{text, kind, false});
    }
    lines.back().kind = LineEndNone;
    find_model::Fill(doc, lines, false);
}

bool Same(const std::vector<CStep>& a, const std::vector<CStep>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].status != b[i].status || !find_model::Same(a[i].s, b[i].s) || !find_model::Same(a[i].e, b[i].e))
            return false;
    return true;
}

TEST(FindThreadsTest, TwoDocumentsSearchedAtOnceGiveTheOneThreadResults)
{
    find_model::CFindDoc one, two;
    MakeDoc(one, u"ab", LineEndCrLf);
    MakeDoc(two, u"cde", LineEndLf);
    // Joined windows (span 2) go through the line buffer on every line.
    const std::u16string findOne = u"ab\r\nxx", findTwo = u"cde\nx";
    const std::vector<CStep> aloneOne = StepThrough(one, findOne, 2);
    const std::vector<CStep> aloneTwo = StepThrough(two, findTwo, 1);
    // Two empty walks would compare equal, so the baseline must hold real matches.
    ASSERT_GT(aloneOne.size(), 10u);
    ASSERT_GT(aloneTwo.size(), 10u);
    for (int round = 0; round < 5; ++round) {
        // Each thread writes only its own list, and both are joined before the lists are read, so
        // no lock is needed.
        std::vector<CStep> gotOne, gotTwo;
        std::thread a([&] { gotOne = StepThrough(one, findOne, 2); });
        std::thread b([&] { gotTwo = StepThrough(two, findTwo, 1); });
        a.join();
        b.join();
        EXPECT_TRUE(Same(gotOne, aloneOne)) << "round " << round;
        EXPECT_TRUE(Same(gotTwo, aloneTwo)) << "round " << round;
    }
}

}  // namespace

// The review of edited documents as a state machine driven by scripted answers.

#include "app/documents/review.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

struct CAnswer {
    OVReviewChoice choice;
    bool forAll;
};

// Records every call; answers questions from a script and saves by a failing-id rule. The
// documents' edited states are its own: a save clears one, and another client's edits (while
// a question is open or while a save runs) set them.
class CScriptHost final : public IOVReviewHost {
public:
    // Taken from the front, one for each question; the tests check that none is left, so a
    // question that was not asked fails the case.
    std::deque<CAnswer> answers;
    // The id whose saves fail; the tests number documents from 1, so 0 lets every save succeed.
    uint64_t failingSave = 0;
    std::vector<std::string> log;
    std::map<uint64_t, bool> edited;
    std::vector<uint64_t> editedWhileAsked;  // edited by another client during the first question
    std::vector<uint64_t> editedWhileSaved;  // edited again during their first save

    void Ask(const COVReviewItem& item, bool offerAll, std::function<void(OVReviewChoice, bool)> done) override
    {
        log.push_back("ask " + item.title + (offerAll ? " all" : ""));
        // The assertion returns from Ask without calling done, so the review stops here instead of
        // reading an empty queue.
        ASSERT_FALSE(answers.empty()) << "unexpected question about " << item.title;
        // The exchange empties the list first, which confines these edits to the first question.
        // They land after the review asked and before it hears the answer.
        for (uint64_t id : std::exchange(editedWhileAsked, {}))
            edited[id] = true;
        // The answer is copied and removed before done runs, because done may lead straight into
        // the next Ask, which reads the same queue.
        CAnswer a = answers.front();
        answers.pop_front();
        done(a.choice, a.forAll);
    }
    void Save(uint64_t id, std::function<void(bool)> done) override
    {
        log.push_back("save " + std::to_string(id));
        const bool ok = id != failingSave;
        if (ok)
            edited[id] = false;
        // This has to follow the clearing above, or the save would wipe the new edit. The id is
        // erased so that a second save of the document leaves it unedited.
        if (const auto again = std::find(editedWhileSaved.begin(), editedWhileSaved.end(), id);
            again != editedWhileSaved.end()) {
            editedWhileSaved.erase(again);
            edited[id] = true;
        }
        done(ok);
    }
    void Close(uint64_t id) override { log.push_back("close " + std::to_string(id)); }
    bool IsEdited(uint64_t id) override { return edited[id]; }
};

struct CReviewCase {
    const char* name;
    std::vector<bool> edited;  // documents 1, 2, 3 ...
    std::vector<CAnswer> answers;
    // -1 when no answer was given beforehand, otherwise the OVReviewChoice, as an int, that stands
    // for the whole review.
    int forAll;
    bool close;
    uint64_t failingSave;
    bool expected;
    std::vector<std::string> log;
};

constexpr OVReviewChoice S = OVReviewChoice::Save;
constexpr OVReviewChoice D = OVReviewChoice::DontSave;
constexpr OVReviewChoice C = OVReviewChoice::Cancel;

// The word all in the log marks a question that offers one answer for the rest, expected while
// more than one edited document is unsettled: in the first case d1 is asked with it and d2, the
// last one, without. A cancel or a failed save ends the run with false, and the document concerned
// is not closed.
const CReviewCase Cases[] = {
    {"save_then_dont_save_closes_all", {true, true}, {{S, false}, {D, false}}, -1, true, 0, true,
     {"ask d1 all", "save 1", "close 1", "ask d2", "close 2"}},
    {"cancel_stops_the_rest", {true, true, true}, {{D, false}, {C, false}}, -1, true, 0, false,
     {"ask d1 all", "close 1", "ask d2 all"}},
    {"save_for_all_asks_once", {true, true, true}, {{S, true}}, -1, true, 0, true,
     {"ask d1 all", "save 1", "close 1", "save 2", "close 2", "save 3", "close 3"}},
    {"dont_save_for_all_asks_once", {true, true}, {{D, true}}, -1, false, 0, true, {"ask d1 all"}},
    {"unedited_are_not_asked", {false, true, false}, {{D, false}}, -1, true, 0, true,
     {"close 1", "ask d2", "close 2", "close 3"}},
    {"failed_save_stops_the_rest", {true, true}, {{S, false}}, -1, true, 1, false, {"ask d1 all", "save 1"}},
    {"answer_for_all_given_before", {true, true}, {}, int(S), false, 0, true, {"save 1", "save 2"}},
    {"cancel_for_all_is_only_a_cancel", {true, true}, {{C, true}}, -1, false, 0, false, {"ask d1 all"}},
    {"review_without_close_keeps_documents", {true, false}, {{S, false}}, -1, false, 0, true, {"ask d1", "save 1"}},
    {"nothing_to_review", {}, {}, -1, true, 0, true, {}},
};

class ReviewTest : public testing::TestWithParam<CReviewCase> {};

TEST_P(ReviewTest, FollowsTheAnswers)
{
    const CReviewCase& c = GetParam();
    CScriptHost host;
    host.answers.assign(c.answers.begin(), c.answers.end());
    host.failingSave = c.failingSave;
    std::vector<COVReviewItem> items;
    for (size_t i = 0; i < c.edited.size(); ++i) {
        items.push_back({i + 1, "d" + std::to_string(i + 1), c.edited[i]});
        // The host starts out agreeing with the item's flag, since the review asks IsEdited again
        // before it settles a document.
        host.edited[i + 1] = c.edited[i];
    }
    int calls = 0;
    // Starts as the opposite of what is expected, so a callback that is not made cannot pass as
    // the right result.
    bool result = !c.expected;
    COVReview::Run(host, items, c.forAll, c.close, [&](bool ok) {
        ++calls;
        result = ok;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(host.log, c.log);
    EXPECT_TRUE(host.answers.empty());
}

// The case names become test names, so they must be unique and hold letters, digits and
// underscores, with no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, ReviewTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<CReviewCase>& info) { return std::string(info.param.name); });

// A document's edited state is read again just before it is settled: one edited by another
// client while a question is open (or while it was saved) is asked about, never closed with its
// changes; an answer for all covers only the documents edited when it was given.
struct CLateEditCase {
    const char* name;
    std::vector<bool> edited;
    std::vector<uint64_t> editedWhileAsked;
    std::vector<uint64_t> editedWhileSaved;
    std::vector<CAnswer> answers;
    std::vector<std::string> log;
};

// In the third case the answer for all is given at d1 and covers 1 and 2; document 3 became edited
// while that question was open, so it gets its own. In the last, the save succeeds but the
// document is edited again, so it is asked about a second time before it closes.
const CLateEditCase LateEditCases[] = {
    {"an_unedited_tab_edited_during_the_question_is_asked", {true, false}, {2}, {}, {{D, false}, {D, false}},
     {"ask d1", "close 1", "ask d2", "close 2"}},
    {"cancel_keeps_the_tab_edited_during_the_question", {true, false, false}, {3}, {}, {{D, false}, {C, false}},
     {"ask d1", "close 1", "close 2", "ask d3"}},
    {"dont_save_for_all_does_not_cover_a_later_edit", {true, true, false}, {3}, {}, {{D, true}, {S, false}},
     {"ask d1 all", "close 1", "close 2", "ask d3", "save 3", "close 3"}},
    {"a_tab_edited_again_while_saved_is_asked_again", {true}, {}, {1}, {{S, false}, {D, false}},
     {"ask d1", "save 1", "ask d1", "close 1"}},
};

class ReviewLateEditTest : public testing::TestWithParam<CLateEditCase> {};

TEST_P(ReviewLateEditTest, AsksAboutEveryDocumentEditedBeforeItCloses)
{
    const CLateEditCase& c = GetParam();
    CScriptHost host;
    host.answers.assign(c.answers.begin(), c.answers.end());
    host.editedWhileAsked = c.editedWhileAsked;
    host.editedWhileSaved = c.editedWhileSaved;
    std::vector<COVReviewItem> items;
    for (size_t i = 0; i < c.edited.size(); ++i) {
        items.push_back({i + 1, "d" + std::to_string(i + 1), c.edited[i]});
        host.edited[i + 1] = c.edited[i];
    }
    int calls = 0;
    COVReview::Run(host, items, -1, true, [&](bool) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(host.log, c.log);
    EXPECT_TRUE(host.answers.empty());
    // Every document another client edited was asked about before any close of it.
    for (uint64_t id : c.editedWhileAsked) {
        const auto ask = std::find(host.log.begin(), host.log.end(), "ask d" + std::to_string(id));
        const auto close = std::find(host.log.begin(), host.log.end(), "close " + std::to_string(id));
        // Passes when the document was not closed at all, as after the cancel; otherwise its
        // question must stand earlier in the log than its close.
        EXPECT_TRUE(close == host.log.end() || (ask != host.log.end() && ask < close)) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReviewLateEditTest, testing::ValuesIn(LateEditCases),
                         [](const testing::TestParamInfo<CLateEditCase>& info) { return std::string(info.param.name); });

// Questions and saves that answer later from the main loop still settle in order.
TEST(ReviewTest, AnswersMayComeLater)
{
    class CLaterHost final : public IOVReviewHost {
    public:
        std::vector<std::function<void()>> pending;
        std::vector<std::string> log;
        void Ask(const COVReviewItem& item, bool, std::function<void(OVReviewChoice, bool)> done) override
        {
            log.push_back("ask " + item.title);
            // done is captured by value because Ask has returned by the time the queued answer
            // runs.
            pending.push_back([done] { done(OVReviewChoice::Save, false); });
        }
        std::vector<uint64_t> saved;
        void Save(uint64_t id, std::function<void(bool)> done) override
        {
            log.push_back("save " + std::to_string(id));
            pending.push_back([this, id, done] {
                // Recorded when the queued save runs, not when it is requested, so IsEdited stays
                // true while the save is pending.
                saved.push_back(id);
                done(true);
            });
        }
        void Close(uint64_t id) override { log.push_back("close " + std::to_string(id)); }
        bool IsEdited(uint64_t id) override { return std::find(saved.begin(), saved.end(), id) == saved.end(); }
    } host;
    bool finished = false;
    COVReview::Run(host, {{1, "a", true}, {2, "b", true}}, -1, true, [&](bool ok) { finished = ok; });
    // The size is read again on each turn, as an answer may queue another: two questions and two
    // saves make four.
    for (size_t i = 0; i < host.pending.size(); ++i) {
        // A copy is needed: a push_back made during the call may move the vector's storage and
        // with it the function being run.
        const std::function<void()> answer = host.pending[i];  // answering queues the next
        answer();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(host.log, (std::vector<std::string> {"ask a", "save 1", "close 1", "ask b", "save 2", "close 2"}));
}

}  // namespace

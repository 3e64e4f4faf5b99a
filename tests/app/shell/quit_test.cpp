// The quit path against a scripted host: questions, saves that finish later or fail,
// cancels, signals, reads in progress and the will-terminate work.

#include "app/shell/quit.h"

#include "app/settings/file_attrs.h"
#include "app/settings/user_defaults.h"

#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds one row of the host's document list; reading defaults to false, so only the test about
// reads in progress names it.
COVQuitDocument Doc(uint64_t id, const char* title, bool edited, bool reading = false)
{
    return {id, title, edited, reading};
}

// Plays the user and the document windows for COVQuit. Calls that ask, save, close or end are
// written to log in the order they arrive, so a test compares whole sequences. The will-terminate
// work goes to kept instead, which lets the log comparisons ignore it.
class CScriptedHost : public IOVQuitHost {
public:
    std::vector<COVQuitDocument> docs;
    std::deque<OVReviewAnswer> answers;  // given at once; empty: the question stays open
    bool saveAtOnce = false;
    std::map<uint64_t, std::string> failSave;  // id -> reason
    std::vector<std::string> log;
    // Holds the latest question that found no queued answer. Calling it later is the user
    // answering, with "for all" left off; a test may copy it and answer twice.
    std::function<void(OVReviewAnswer)> openQuestion;
    std::deque<bool> forAll;  // given with the answers (none: false)
    std::vector<bool> offered;  // offerAll of each question
    std::vector<std::function<void()>> runningSaves;
    // Stays -1 until ExitNow is called. ExitNow returns here instead of ending the process, so the
    // test can go on and look at the status.
    int exitStatus = -1;

    // Hands out a copy, so CloseWithoutSaving can erase from docs while the caller is still
    // walking the list it got.
    std::vector<COVQuitDocument> Documents() override { return docs; }
    void AskSave(const COVQuitDocument& doc, bool offerAll, std::function<void(OVReviewAnswer, bool)> done) override
    {
        log.push_back("ask " + doc.title);
        offered.push_back(offerAll);
        if (answers.empty()) {
            openQuestion = [done](OVReviewAnswer answer) { done(answer, false); };
            return;
        }
        // The answer leaves the queue before done runs, because done can lead straight to the next
        // AskSave while this one is still on the stack. That nested call must find the next answer
        // at the front.
        const OVReviewAnswer answer = answers.front();
        answers.pop_front();
        bool all = false;
        if (!forAll.empty()) {
            all = forAll.front();
            forAll.pop_front();
        }
        done(answer, all);
    }
    // Marks a known document as edited and ignores the title; an unknown id is added at the end of
    // the list as a new edited document.
    void Edit(uint64_t id, const char* title)
    {
        for (COVQuitDocument& doc : docs)
            if (doc.id == id) {
                doc.edited = true;
                return;
            }
        docs.push_back(Doc(id, title, true));
    }
    void Save(uint64_t id, std::function<void(bool, const std::string&)> done) override
    {
        log.push_back("save " + std::to_string(id));
        // Captures id and done by value, as it may run long after Save has returned. The failure
        // is looked up when the save finishes, not when it starts. MarkSaved comes before done, so
        // a quit that looks at the documents again from inside done finds this one unedited; a
        // failed save leaves it edited.
        auto finish = [this, id, done] {
            auto it = failSave.find(id);
            if (it == failSave.end())
                MarkSaved(id);
            done(it == failSave.end(), it == failSave.end() ? "" : it->second);
        };
        if (saveAtOnce)
            finish();
        else
            runningSaves.push_back(finish);
    }
    void RequestStopReading(uint64_t id) override { log.push_back("stop reading " + std::to_string(id)); }
    void CloseWithoutSaving(uint64_t id) override
    {
        log.push_back("close " + std::to_string(id));
        std::erase_if(docs, [id](const COVQuitDocument& doc) { return doc.id == id; });
    }
    void ShowQuitCancelled(const std::string& message) override { log.push_back("cancelled: " + message); }
    void Terminate() override { log.push_back("terminate"); }
    void ExitNow(int status) override
    {
        exitStatus = status;
        log.push_back("exit " + std::to_string(status));
    }
    void SetTerminating() override { kept.push_back("terminating"); }
    void SaveFrameAtQuit() override { kept.push_back("frame"); }
    void EraseQuitWorkspace() override { kept.push_back("erase workspace"); }
    std::vector<std::string> kept;

    void FinishSaves()
    {
        // Takes the saves out before running them. A completion can start another save, which
        // pushes onto runningSaves and would invalidate a loop over the member itself. Saves
        // started that way wait for the next FinishSaves.
        auto saves = std::move(runningSaves);
        runningSaves.clear();
        for (auto& finish : saves)
            finish();
    }
    void MarkSaved(uint64_t id)
    {
        for (COVQuitDocument& doc : docs)
            if (doc.id == id)
                doc.edited = false;
    }
};

using CLog = std::vector<std::string>;

}  // namespace

// Each row runs one quit to its end inside RequestQuit: the answers are queued and the saves
// finish at once, so nothing is left open when the call returns.
TEST(Quit, ReviewOutcomes)
{
    CAppTestHome home;
    struct CCase {
        const char* name;
        std::vector<COVQuitDocument> docs;
        std::vector<OVReviewAnswer> answers;
        bool saveAtOnce;
        CLog expected;
        bool terminated;
    };
    using A = OVReviewAnswer;
    // In "save then don't save" document 2 is unedited and is passed over: ask a, save 1, ask c,
    // terminate. In "cancel after a save" the save of 1 stands although the quit does not happen.
    // A "don't save" answer logs no close; the quit simply goes on with the document still edited.
    const CCase cases[] = {
        {"nothing edited", {Doc(1, "a", false)}, {}, true, {"terminate"}, true},
        {"no documents", {}, {}, true, {"terminate"}, true},
        {"don't save", {Doc(1, "a", true)}, {A::DontSave}, true, {"ask a", "terminate"}, true},
        {"cancel keeps running", {Doc(1, "a", true), Doc(2, "b", true)}, {A::Cancel}, true, {"ask a"}, false},
        {"save then don't save", {Doc(1, "a", true), Doc(2, "b", false), Doc(3, "c", true)}, {A::Save, A::DontSave},
         true, {"ask a", "save 1", "ask c", "terminate"}, true},
        {"cancel after a save", {Doc(1, "a", true), Doc(2, "b", true)}, {A::Save, A::Cancel}, true,
         {"ask a", "save 1", "ask b"}, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedHost host;
        host.docs = c.docs;
        host.answers.assign(c.answers.begin(), c.answers.end());
        host.saveAtOnce = c.saveAtOnce;
        COVQuit quit(host);
        quit.RequestQuit(OVQuitReason::Command);
        EXPECT_EQ(host.log, c.expected);
        EXPECT_EQ(quit.Terminated(), c.terminated);
        // Holds for both outcomes: a finished quit and a cancelled one each leave nothing pending.
        EXPECT_FALSE(quit.Pending());
    }
}

TEST(Quit, TerminatesOnlyAfterEverySaveCompleted)
{
    CAppTestHome home;
    CScriptedHost host;
    host.docs = {Doc(1, "a", true), Doc(2, "b", true)};
    host.answers = {OVReviewAnswer::Save, OVReviewAnswer::Save};
    COVQuit quit(host);
    quit.RequestQuit(OVQuitReason::Command);
    // The review does not wait for a save before it asks the next question, so b is asked about
    // while the save of a is still running. Only the termination waits.
    EXPECT_EQ(host.log, (CLog {"ask a", "save 1", "ask b", "save 2"}));
    EXPECT_TRUE(quit.Pending());
    EXPECT_FALSE(quit.Terminated());
    // Another quit while the saves run asks nothing and starts nothing.
    quit.RequestQuit(OVQuitReason::Command);
    // The four entries are the two questions and two saves from before.
    EXPECT_EQ(host.log.size(), 4u);
    host.FinishSaves();
    EXPECT_EQ(host.log.back(), "terminate");
    EXPECT_TRUE(quit.Terminated());
}

TEST(Quit, AFailedSaveCancelsTheQuitAndSaysWhy)
{
    CAppTestHome home;
    CScriptedHost host;
    host.docs = {Doc(1, "a", true), Doc(2, "b", true)};
    host.answers = {OVReviewAnswer::Save, OVReviewAnswer::Save};
    host.failSave[2] = "the disk is full";
    COVQuit quit(host);
    quit.RequestQuit(OVQuitReason::Command);
    // Save 1 succeeds and save 2 fails, so the fifth log entry is the cancel message and no
    // "terminate" follows.
    host.FinishSaves();
    EXPECT_FALSE(quit.Terminated());
    EXPECT_FALSE(quit.Pending());
    ASSERT_EQ(host.log.size(), 5u);
    EXPECT_NE(host.log.back().find("cancelled: "), std::string::npos);
    // The message names the document in curly quotes, followed by the host's reason.
    EXPECT_NE(host.log.back().find("\u201cb\u201d: the disk is full"), std::string::npos) << host.log.back();
    // The next quit asks about what is still edited only.
    host.log.clear();
    host.failSave.clear();
    host.answers = {OVReviewAnswer::Save};
    quit.RequestQuit(OVQuitReason::Command);
    host.FinishSaves();
    // Document a was saved in the cancelled quit and is no longer edited, so it brings no second
    // question.
    EXPECT_EQ(host.log, (CLog {"ask b", "save 2", "terminate"}));
}

TEST(Quit, SignalsReviewAndASecondSignalEndsTheProcess)
{
    CAppTestHome home;
    CScriptedHost host;
    host.docs = {Doc(1, "a", true)};
    COVQuit quit(host);
    quit.RequestQuit(OVQuitReason::Signal);
    // The first signal asks like the quit command does, and does not end the process by itself.
    EXPECT_EQ(host.log, (CLog {"ask a"}));
    EXPECT_TRUE(quit.Pending());
    EXPECT_EQ(host.exitStatus, -1);
    quit.RequestQuit(OVQuitReason::Command);  // the quit command while asking: ignored
    EXPECT_EQ(host.exitStatus, -1);
    // Only a second signal while the question is open leads to ExitNow(1); the command in between
    // neither exits nor counts as a signal.
    quit.RequestQuit(OVQuitReason::Signal);
    EXPECT_EQ(host.exitStatus, 1);

    // With nothing edited there is no question to wait for, so a single signal terminates at once
    // and no second one is needed.
    CScriptedHost quiet;
    quiet.docs = {Doc(1, "a", false)};
    COVQuit quitQuiet(quiet);
    quitQuiet.RequestQuit(OVQuitReason::Signal);
    EXPECT_EQ(quiet.log, (CLog {"terminate"}));
}

// A document edited in another window while the question about the first is up, or
// edited before the review reached it and saved meanwhile, is looked at again: the new one
// is asked about before the end, the saved one is not.
TEST(Quit, DocumentsEditedDuringTheQuestionAreAskedAbout)
{
    CAppTestHome home;
    CScriptedHost host;
    host.docs = {Doc(1, "a", true), Doc(2, "b", false), Doc(3, "c", true)};
    COVQuit quit(host);
    quit.RequestQuit(OVQuitReason::Command);
    EXPECT_EQ(host.log, (CLog {"ask a"}));
    host.Edit(2, "b");      // typed in its window while the question is up
    host.Edit(4, "new");    // a document opened and edited meanwhile
    host.MarkSaved(3);      // saved by the user before the review reached it
    // These answer the questions about b and "new", which are asked from inside the call below;
    // the first question is answered by hand.
    host.answers = {OVReviewAnswer::DontSave, OVReviewAnswer::DontSave};
    // Moved out before the call, so an AskSave made during it could store a new question without
    // replacing the function that is still running.
    auto question = std::move(host.openQuestion);
    question(OVReviewAnswer::DontSave);
    // Document a is still edited after "don't save" but is not asked about again: an answer given
    // holds for the rest of this quit. Document 3 is missing because it was saved before its turn.
    EXPECT_EQ(host.log, (CLog {"ask a", "ask b", "ask new", "terminate"}));
    EXPECT_TRUE(quit.Terminated());
}

// "Do the same for the others" is offered while more edited documents follow, and its
// answer settles them without questions.
TEST(Quit, AnAnswerForAllSettlesTheRest)
{
    CAppTestHome home;
    CScriptedHost host;
    host.saveAtOnce = true;
    host.docs = {Doc(1, "a", true), Doc(2, "b", true), Doc(3, "c", true)};
    host.answers = {OVReviewAnswer::DontSave, OVReviewAnswer::Save};
    host.forAll = {false, true};
    COVQuit quit(host);
    quit.RequestQuit(OVQuitReason::Command);
    // The first answer covers a alone. The second is Save for all, so b is saved and c follows
    // without an "ask c".
    EXPECT_EQ(host.log, (CLog {"ask a", "ask b", "save 2", "save 3", "terminate"}));
    // Two questions were asked, and each had another edited document after it: b and c follow a, c
    // follows b.
    EXPECT_EQ(host.offered, (std::vector<bool> {true, true}));

    CScriptedHost last;
    last.docs = {Doc(1, "a", true)};
    last.answers = {OVReviewAnswer::DontSave};
    COVQuit alone(last);
    alone.RequestQuit(OVQuitReason::Command);
    EXPECT_EQ(last.offered, (std::vector<bool> {false})) << "nothing follows the only document";
}

TEST(Quit, AnAnswerAfterACancelledQuitIsIgnored)
{
    CAppTestHome home;
    CScriptedHost host;
    host.docs = {Doc(1, "a", true)};
    COVQuit quit(host);
    quit.RequestQuit(OVQuitReason::Command);
    // Copied, not moved, because the same question is answered twice below.
    auto stale = host.openQuestion;
    stale(OVReviewAnswer::Cancel);
    EXPECT_FALSE(quit.Pending());
    // The quit this answer belongs to is already over. If it were still taken, the "don't save"
    // would end the application after the user had cancelled.
    stale(OVReviewAnswer::DontSave);
    EXPECT_FALSE(quit.Terminated());
}

// A document that is only being read needs no question. Its read is told to stop, and the quit
// terminates in the same call without waiting for the host to report back.
TEST(Quit, ReadsInProgressAreStoppedAndHistoriesCleared)
{
    CAppTestHome home;
    const std::vector<std::string> history = {"x"};
    OVSetOptionStrings("OVFilterHistory", &history);
    OVSetOptionInt("ClearHistoryExit", 1);
    CScriptedHost host;
    host.docs = {Doc(1, "a", false, true), Doc(2, "b", false)};
    COVQuit quit(host);
    quit.RequestQuit(OVQuitReason::LastWindowClosed);
    EXPECT_EQ(host.log, (CLog {"stop reading 1", "terminate"}));
    EXPECT_TRUE(OVOptionStrings("OVFilterHistory").empty());
}

// The documents close after the will-terminate work: what they remember as they close is
// written, or cleared again when the history is cleared at exit.
TEST(Quit, WhatTheDocumentsLeaveAtQuitIsWrittenOrClearedAgain)
{
    struct CExitCase {
        const char* name;
        int64_t clearAtExit;
        bool kept;
    };
    // The two runs differ only in ClearHistoryExit; the flags value is the same in both, so the
    // result depends on that one setting.
    for (const CExitCase& c : {CExitCase {"written", 0, true}, CExitCase {"cleared", 1, false}}) {
        SCOPED_TRACE(c.name);
        CAppTestHome home;
        // The defaults are reached through one shared object, so they are forgotten before and
        // after each run to keep one case out of the other.
        OVUserDefaults::Standard().Forget();
        OVSetOptionInt("UseAttrTypes", 1);
        OVSetOptionInt("ClearHistoryExit", c.clearAtExit);
        OVSetOptionInt("ClearHistoryExitFlags", 128);
        const std::filesystem::path file = home.Root() / "f.txt";
        CAppTestHome::Write(file, "text\n");
        // Stands for what a closing document remembers. It is recorded before
        // OVDocumentsClosedAtQuit, the call whose writing or clearing is checked.
        OVRememberFileAttr(file.string(), 2, 0, {});
        OVDocumentsClosedAtQuit();
        const std::string written = CAppTestHome::Read(home.ConfigFolder() / "defaults.json");
        // Looks at the file on disk, while the next check asks the running program; the two must
        // agree on whether the entry was kept.
        EXPECT_EQ(written.find("OVFileAttrs") != std::string::npos, c.kept) << written;
        EXPECT_EQ(OVFileAttrOf(file.string()).has_value(), c.kept);
        OVUserDefaults::Standard().Forget();
    }
}

// Both documents are edited, yet the log holds no "ask" and no "save": QuitAll closes them in list
// order and terminates only after the last close.
TEST(Quit, QuitAllClosesWithoutQuestions)
{
    CAppTestHome home;
    CScriptedHost host;
    host.docs = {Doc(1, "a", true), Doc(2, "b", true)};
    COVQuit quit(host);
    quit.QuitAll();
    EXPECT_EQ(host.log, (CLog {"close 1", "close 2", "terminate"}));
    EXPECT_EQ(quit.QuitMode(), 0);
}

TEST(Quit, ExitQuestionOnlyWhenNoPromptIsOff)
{
    CAppTestHome home;
    OVSetOptionInt("NoPromptExitApp", 0);
    CScriptedHost host;
    host.docs = {Doc(1, "a", false)};
    COVQuit quit(host);
    // -1 is the mode before any quit has settled it; after the request below it is 0, the same
    // mode QuitAll leaves.
    EXPECT_EQ(quit.QuitMode(), -1);
    quit.RequestQuit(OVQuitReason::Command);
    // The dialog answers with the mode that keeps nothing.
    EXPECT_EQ(quit.QuitMode(), 0);
    EXPECT_TRUE(quit.Terminated());
}

// The list changes without the quit object being told, so the answer has to come from the host's
// documents at the moment of the call. One edited document among several is enough.
TEST(Quit, LogoutInhibitFollowsEditedDocuments)
{
    CScriptedHost host;
    COVQuit quit(host);
    EXPECT_FALSE(quit.NeedsLogoutInhibit());
    host.docs = {Doc(1, "a", false), Doc(2, "b", true)};
    EXPECT_TRUE(quit.NeedsLogoutInhibit());
}

TEST(Quit, DiagnosticRunsKeepNothing)
{
    CAppTestHome home;
    for (bool diagnostic : {false, true}) {
        SCOPED_TRACE(diagnostic);
        CScriptedHost host;
        host.docs = {Doc(1, "a", false)};
        COVQuit quit(host);
        quit.SetDiagnosticRun(diagnostic);
        quit.RequestQuit(OVQuitReason::Command);
        // A diagnostic run still announces the termination but does not save the frame.
        EXPECT_EQ(host.kept, (diagnostic ? CLog {"terminating"} : CLog {"terminating", "frame"}));

        CScriptedHost all;
        all.docs = {Doc(1, "a", true)};
        COVQuit quitAll(all);
        quitAll.SetDiagnosticRun(diagnostic);
        quitAll.QuitAll();
        // SetTerminating is reached twice on the QuitAll path, so both lists hold it twice. The
        // diagnostic run leaves out the workspace erase and both frame saves. In the normal run
        // the erase comes first, ahead of the first frame save.
        EXPECT_EQ(all.kept, (diagnostic ? CLog {"terminating", "terminating"}
                                        : CLog {"erase workspace", "frame", "terminating", "terminating", "frame"}));
    }
}

// The next Find page computed ahead: seeded walks of two clients mixing Find pages, edits
// through MCP and through the pane, Undo, separated-values mode switches, changed options and
// calls that arrive while a page is computed, changed heading lines, narrowing and regular-
// expression engine give byte for byte the answers of the same walk without the page ahead; a
// page is stopped by another call and by the end of its slice; out of memory while asking for
// the page or computing it drops the page and nothing else.

#include "app/documents/main_queue.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/mcp/mcp_server.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/results.h"
#include "tests/app/mcp/mcp_pane_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace {

using api::McpToolKind;

// The reply line the server sends for the answer (a call result written ahead included).
std::string AnswerBytes(const api::McpResultCpp& result)
{
    api::mcp_server::handler::CallOutcome outcome;
    outcome.result = result;
    return api::mcp_server::handler::McpHandler::reply_line("7", outcome);
}

// The same line written from the answer's records alone, as without the page ahead.
std::string RecordBytes(const api::McpResultCpp& result)
{
    api::mcp_server::handler::CallOutcome outcome;
    outcome.result = result;
    outcome.result.find_page.prepared = {};
    return api::mcp_server::handler::McpHandler::reply_line("7", outcome);
}

// Answers sent as written ahead over all walks of a test.
uint64_t g_nPreparedSent = 0;

// Lines of words, commas and tabs (for the separated-values modes), a surrogate pair, mixed
// line ends.
std::string SeededText(std::mt19937& rng)
{
    static const char* const Words[] = {"cat", "Cat", "CAT", "cats", "dog", "a,b", "x\ty", "\xF0\x9D\x92\xB3",
                                        "catcat", "ERROR", "error", "z"};
    std::string bytes;
    const int lines = 20 + int(rng() % 400);
    for (int i = 0; i < lines; ++i) {
        const int words = int(rng() % 6);
        for (int w = 0; w < words; ++w) {
            if (w)
                bytes += rng() % 3 ? " " : ",";
            bytes += Words[rng() % std::size(Words)];
        }
        bytes += rng() % 4 ? "\n" : "\r\n";
    }
    return bytes;
}

// One client's walk: its search and where its next page starts.
struct CWalk {
    api::FindArgsCpp args;
};

api::FindArgsCpp SeededSearch(std::mt19937& rng)
{
    // \h is a hex digit for one engine and a blank for the other.
    static const char* const Finds[] = {"cat", "Cat", "a", "ERROR", "c[a-z]t", "(c)(a)t", "\xF0\x9D\x92\xB3", "z",
                                        ",", "^", "\\h"};
    api::FindArgsCpp args;
    const size_t which = rng() % std::size(Finds);
    args.find_string = Finds[which];
    args.flag_find_reg_exp = which == 4 || which == 5 || which == 9 || which == 10;
    args.flag_find_case = rng() % 2;
    args.flag_find_only_word = rng() % 4 == 0;
    args.flag_find_sel_only = rng() % 10 == 0;
    args.max_matches = {true, 1 + rng() % 7};
    args.skip_totals = rng() % 3 != 0;
    return args;
}

struct CStep {
    enum class Kind { Page, Option, Type, Undo, Mode, McpEdit, Caret, Bounds, Other } kind;
    int client = 0;
    uint32_t value = 0;
    bool drain = true;   ///< the main loop turns (the page ahead runs) before the next step
    bool arrive = false; ///< the call is announced while a page is computed
    bool sameTurn = false; ///< an edit runs in the loop's turn that runs the work waiting
};

std::vector<CStep> SeededSteps(std::mt19937& rng, int count)
{
    std::vector<CStep> steps;
    for (int i = 0; i < count; ++i) {
        CStep step {CStep::Kind::Page, int(rng() % 2), uint32_t(rng()), rng() % 5 != 0, rng() % 4 == 0};
        step.sameTurn = rng() % 3 == 0;
        const uint32_t r = rng() % 100;
        step.kind = r < 56   ? CStep::Kind::Page
                    : r < 63 ? CStep::Kind::Option
                    : r < 71 ? CStep::Kind::Type
                    : r < 76 ? CStep::Kind::Undo
                    : r < 82 ? CStep::Kind::Mode
                    : r < 88 ? CStep::Kind::McpEdit
                    : r < 92 ? CStep::Kind::Caret
                    : r < 97 ? CStep::Kind::Bounds
                             : CStep::Kind::Other;
        steps.push_back(step);
    }
    return steps;
}

// Runs the walk; every answer as its bytes, and the document's text after each step.
// The settings a walk changes, as they were before it.
struct CWalkSettings {
    CWalkSettings()
    {
        g_HostSettings.m_bNoEditHeadings = false;
        g_HostSettings.m_nRegexEngine = 2;
    }
    ~CWalkSettings()
    {
        g_HostSettings.m_bNoEditHeadings = m_noEditHeadings;
        g_HostSettings.m_nRegexEngine = m_engine;
    }
    bool m_noEditHeadings = g_HostSettings.m_bNoEditHeadings;
    uint8_t m_engine = g_HostSettings.m_nRegexEngine;
};

// The lines a search looks at or how it reads an expression, changed as a user would:
// read-only headings toggled, heading lines set, narrowing to a run of lines or off, the
// regular-expression engine.
void ChangeBounds(CMcpPaneRig& rig, CBasicDoc& doc, uint32_t value)
{
    const int64_t lines = doc.GetLogicalLines();
    switch (value % 4) {
    case 0:
        g_HostSettings.m_bNoEditHeadings = !g_HostSettings.m_bNoEditHeadings;
        break;
    case 1:
        rig.view->SetHeadingLines(int64_t(value / 4 % 6));
        break;
    case 2:
        if (doc.m_nRestrictTop != -1) {
            rig.view->NarrowingOff();
        } else {
            const int64_t top = int64_t(value / 4) % lines;
            rig.view->SetCaretPos(2, {0, top}, false);
            rig.view->SetCaretPos(2, {0, std::min(lines - 1, top + 1 + int64_t(value / 64) % 40)}, true);
            rig.view->NarrowingOn();
        }
        break;
    default:
        g_HostSettings.m_nRegexEngine = g_HostSettings.m_nRegexEngine == 1 ? 2 : 1;
        break;
    }
}

// How a walk's Find calls are answered: fresh each time, from the page ahead on the main
// thread, or also at once on the server's thread while the loop waits.
enum class EAhead { Off, Main, WhileWaiting };

// Finds answered at once over all walks of a test.
uint64_t g_nAnsweredAtOnce = 0;

std::vector<std::string> RunWalk(uint32_t seed, EAhead road)
{
    const bool ahead = road != EAhead::Off;
    const CWalkSettings settings;
    OVMcpFindAheadTuning() = {};
    OVMcpFindAheadTuning().off = !ahead;
    CMcpPaneRig rig;
    std::mt19937 rng(seed);
    const std::string text = SeededText(rng);
    CBasicDoc& doc = rig.Open(text);
    // Edits through MCP: Overwrite types at the caret of the rig's pane.
    const COVChatToolsImpl saved = OVChatToolsImpl();
    OVChatToolsImpl().body = [&rig](std::string_view name, const nlohmann::json& args,
                                    const std::shared_ptr<COVDocument>&, OVMacroHost&, bool) {
        api::McpResultCpp result;
        if (name == "Overwrite")
            rig.view->TypeString(Utf8ToU16(args["string"].get<std::string>()), false);
        return result;
    };
    std::vector<CWalk> walks(2);
    for (CWalk& walk : walks)
        walk.args = SeededSearch(rng);
    std::vector<std::string> answers;
    int serial = 0;
    // The loop is to run work (every step but a Find answered at once is work the loop runs).
    auto wake = [&] {
        if (road == EAhead::WhileWaiting)
            OVMcpFindAheadLoopWakes();
    };
    auto call = [&](api::McpRequest request, bool arrive) {
        request.id = "toolcall_" + std::string(20, '0') + std::to_string(100000 + ++serial);
        api::McpResultCpp now;
        if (road == EAhead::WhileWaiting && OrvaneMcpAnswerNow(&request, &now)) {
            ++g_nAnsweredAtOnce;
            // The reply written ahead, for exactly this page, without totals.
            EXPECT_TRUE(now.find_page.prepared.text);
            EXPECT_FALSE(now.find_page.match_count.has_value);
            answers.push_back(AnswerBytes(now));
            return now;
        }
        wake();
        if (arrive)
            OVMcpFindAheadCallArrived(request);
        const api::McpResultCpp result = rig.Run(request);
        answers.push_back(AnswerBytes(result));
        if (result.find_page.prepared.text) {
            ++g_nPreparedSent;
            // Written ahead only for exactly the page answered, never with totals.
            EXPECT_FALSE(result.find_page.match_count.has_value);
            EXPECT_EQ(answers.back(), RecordBytes(result));
        }
        return result;
    };
    for (const CStep& step : SeededSteps(rng, 160)) {
        CWalk& walk = walks[size_t(step.client)];
        if (step.kind != CStep::Kind::Page && step.kind != CStep::Kind::Option) {
            wake();
            // The work waiting (a page ahead's turns among it) runs first, then the edit, with
            // no wait between them.
            if (step.sameTurn &&
                (step.kind == CStep::Kind::Type || step.kind == CStep::Kind::Undo || step.kind == CStep::Kind::Bounds))
                rig.Drain();
        }
        switch (step.kind) {
        case CStep::Kind::Option:
            // Another option from the same start: never the page computed for the old one.
            walk.args.flag_find_case = !walk.args.flag_find_case;
            [[fallthrough]];
        case CStep::Kind::Page: {
            api::McpRequest request = McpCall(McpToolKind::Find);
            request.find = walk.args;
            const api::McpResultCpp result = call(request, step.arrive);
            if (!result.is_error && result.find_page.has_more)
                walk.args.start_from = result.find_page.start_next_from;
            else
                walk.args = SeededSearch(rng);
            break;
        }
        case CStep::Kind::Type:
            rig.view->SetCaretPos(2, {int64_t(step.value % 7), int64_t(step.value % doc.GetLogicalLines())}, false);
            rig.view->TypeString(step.value % 2 ? u"cat " : u"\r\n", false);
            break;
        case CStep::Kind::Undo:
            rig.view->UndoRedo(step.value % 3 == 0);
            break;
        case CStep::Kind::Mode: {
            static const char* const Modes[] = {"csv", "tsv", "normal"};
            api::McpRequest request = McpCall(McpToolKind::SetCsvMode);
            request.set_csv_mode.mode = Modes[step.value % 3];
            call(request, step.arrive);
            break;
        }
        case CStep::Kind::McpEdit: {
            api::McpRequest request = McpCall(McpToolKind::Overwrite);
            request.overwrite.string = step.value % 2 ? "Cat" : "a,b\n";
            call(request, step.arrive);
            break;
        }
        case CStep::Kind::Caret: {
            api::McpRequest request = McpCall(McpToolKind::SetCaretPos);
            request.set_caret_pos = {{1 + int64_t(step.value % 5), 1 + int64_t(step.value % doc.GetLogicalLines())},
                                     step.value % 3 == 0};
            call(request, step.arrive);
            break;
        }
        case CStep::Kind::Bounds:
            ChangeBounds(rig, doc, step.value);
            break;
        case CStep::Kind::Other:
            call(McpCall(McpToolKind::GetLinesCount), step.arrive);
            break;
        }
        if (step.drain) {
            // The loop wakes only for work that waits; with nothing left it goes to wait.
            if (rig.HasPosted()) {
                wake();
                rig.Drain();
            }
            if (road == EAhead::WhileWaiting)
                OVMcpFindAheadLoopWaits();
        }
        uint64_t hash = 0;
        doc.GetHash(&hash, 0, doc.GetLineCount());
        answers.push_back("lines " + std::to_string(doc.GetLogicalLines()) + " text " + std::to_string(hash) +
                          " mode " + std::to_string(doc.m_nCsvMode));
    }
    OVChatToolsImpl() = saved;
    return answers;
}

TEST(McpFindAhead, SeededWalksAnswerByteForByteAsWithoutThePageAhead)
{
    uint64_t used = 0, kept = 0;
    g_nPreparedSent = 0;
    g_nAnsweredAtOnce = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<std::string> reference = RunWalk(seed, EAhead::Off);
        EXPECT_EQ(OVMcpFindAheadTuning().kept, 0u);
        for (const EAhead road : {EAhead::Main, EAhead::WhileWaiting}) {
            SCOPED_TRACE(road == EAhead::Main ? "main thread" : "also while the loop waits");
            const std::vector<std::string> walked = RunWalk(seed, road);
            if (road == EAhead::Main) {
                used += OVMcpFindAheadTuning().used;
                kept += OVMcpFindAheadTuning().kept;
            }
            ASSERT_EQ(walked.size(), reference.size());
            for (size_t i = 0; i < walked.size(); ++i)
                ASSERT_EQ(walked[i], reference[i]) << "answer " << i;
        }
    }
    // Finds were answered at once too.
    EXPECT_GT(g_nAnsweredAtOnce, 20u);
    // The walks did take pages computed ahead (and dropped others).
    EXPECT_GT(used, 50u);
    EXPECT_GT(kept, used);
    // Most pages taken ahead were answered as written ahead (the rest asked for totals).
    EXPECT_GT(g_nPreparedSent, used / 3);
    EXPECT_LE(g_nPreparedSent, used);
    OVMcpFindAheadTuning() = {};
}

// A page whose reply is written is answered at once (on the server's thread) only while the
// loop waits with nothing to run and only for the very call it is for; by case, what keeps
// it from being answered so. An answer given at once is the main thread's answer, and the
// walk goes on with the next page computed ahead.
TEST(McpFindAhead, APageIsAnsweredAtOnceOnlyWhileTheLoopWaitsForItsVeryCall)
{
    struct CCase {
        const char* name;
        bool waits;         ///< the loop goes to wait after the page's turns
        bool wakes;         ///< then wakes to run work
        bool typed;         ///< text typed before the loop waits
        bool otherArrives;  ///< another call arrives while it waits
        bool samePosted;    ///< the very call is posted to the main thread already
        bool otherCase;     ///< the Find asks with another case option
        bool lastPage;      ///< the page is the walk's last
        bool answered;
    };
    const CCase cases[] = {
        {"TheLoopWaits", true, false, false, false, false, false, false, true},
        {"TheLoopNeverWaited", false, false, false, false, false, false, false, false},
        {"TheLoopWokeToRunWork", true, true, false, false, false, false, false, false},
        {"TheLoopWokeAndWaitsAgain", true, true, false, false, false, false, false, true},
        {"TextTypedBeforeTheWait", true, false, true, false, false, false, false, false},
        {"AnotherCallArrived", true, false, false, true, false, false, false, false},
        {"TheSameCallWasPostedFirst", true, false, false, false, true, false, false, false},
        {"AnotherOption", true, false, false, false, false, true, false, false},
        {"TheWalksLastPage", true, false, false, false, false, false, true, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVMcpFindAheadTuning() = {};
        CMcpPaneRig rig;
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += i % 4 == 0 ? "an ERROR here\n" : "nothing\n";
        rig.Open(text);
        api::McpRequest request = McpCall(McpToolKind::Find);
        request.find.find_string = "ERROR";
        request.find.skip_totals = true;
        request.find.max_matches = {true, c.lastPage ? 7u : 3u};
        const api::McpResultCpp first = rig.Run(request);
        ASSERT_TRUE(first.find_page.has_more);
        rig.Drain();
        ASSERT_EQ(OVMcpFindAheadTuning().replies, 1u);
        if (c.typed) {
            rig.view->SetCaretPos(2, {0, 0}, false);
            rig.view->TypeString(u"ERROR ", false);
        }
        if (c.waits)
            OVMcpFindAheadLoopWaits();
        if (c.wakes) {
            OVMcpFindAheadLoopWakes();
            // Nothing ran: the page is checked anew at the next wait.
            if (c.answered)
                OVMcpFindAheadLoopWaits();
        }
        if (c.otherArrives)
            OVMcpFindAheadCallArrived(McpCall(McpToolKind::GetLinesCount));
        api::McpRequest next = request;
        next.id = "toolcall_0123456789abcdefghijklmnoq";
        next.find.start_from = first.find_page.start_next_from;
        if (c.otherCase)
            next.find.flag_find_case = true;
        std::optional<api::McpRequest> posted;
        if (c.samePosted) {
            posted = next;
            ASSERT_TRUE(OrvaneMcpPost(&*posted));
        }
        api::McpResultCpp now;
        EXPECT_EQ(OrvaneMcpAnswerNow(&next, &now), c.answered);
        if (posted)
            rig.Drain();  // the posted call runs
        if (!c.answered) {
            EXPECT_EQ(now.find_page.prepared.text, nullptr);
            continue;
        }
        EXPECT_EQ(now.kind, McpToolKind::Find);
        // Answered at once: no page is answerable twice, and the loop goes on with the walk.
        api::McpResultCpp again;
        EXPECT_FALSE(OrvaneMcpAnswerNow(&next, &again));
        EXPECT_EQ(OVMcpFindAheadTuning().used, 0u);
        rig.Drain();
        EXPECT_EQ(OVMcpFindAheadTuning().used, 1u);
        EXPECT_EQ(OVMcpFindAheadTuning().atOnce, 1u);
        EXPECT_EQ(OVMcpFindAheadTuning().kept, 2u);
        EXPECT_EQ(OVMcpFindAheadTuning().replies, 2u);
        // The third page is answered at once once the loop waits again.
        api::McpRequest third = next;
        third.id = "toolcall_0123456789abcdefghijklmnor";
        third.find.start_from = now.find_page.start_next_from;
        OVMcpFindAheadLoopWaits();
        api::McpResultCpp thirdNow;
        EXPECT_TRUE(OrvaneMcpAnswerNow(&third, &thirdNow));
        // Both as the main thread answers them without any page ahead.
        OVMcpFindAheadTuning().off = true;
        EXPECT_EQ(AnswerBytes(now), AnswerBytes(rig.Run(next)));
        EXPECT_EQ(AnswerBytes(thirdNow), AnswerBytes(rig.Run(third)));
        rig.Drain();
    }
    OVMcpFindAheadTuning() = {};
}

// What keeps the page from being answered on the server's thread while the loop waits, by
// case: each holds while the loop goes to wait, the page is then refused, and once it is gone
// and the loop waits again the very same call is answered at once.
TEST(McpFindAhead, APageIsNotAnsweredAtOnceWhileAnythingMayChangeWhatItAnswers)
{
    struct CCase {
        const char* name;
        /// Puts the hold in place, lets the loop wait (`waits`) and returns what lifts it.
        std::function<std::function<void()>(CMcpPaneRig&, const std::function<void()>& waits,
                                            const api::McpRequest& next)>
            hold;
    };
    const CCase cases[] = {
        {"AnOperationPumpsTheLoop",
         [](CMcpPaneRig&, const std::function<void()>& waits, const api::McpRequest&) -> std::function<void()> {
             COVCoreOperationGuard guard;
             waits();
             return [] {};
         }},
        {"WorkRunsInPlaceOnTheDocument",
         [](CMcpPaneRig& rig, const std::function<void()>& waits, const api::McpRequest&) -> std::function<void()> {
             rig.document->BeginWork();  // as a separated-values mode switch on the work queue
             waits();
             return [&rig] { rig.document->EndWork(); };
         }},
        {"AnotherDocumentIsActive",
         [](CMcpPaneRig& rig, const std::function<void()>& waits, const api::McpRequest&) -> std::function<void()> {
             std::shared_ptr<COVDocument> page = rig.document;
             rig.document = COVDocument::NewUntitled();
             waits();
             return [&rig, page] { rig.document = page; };
         }},
        {"ThePaneIsGone",
         [](CMcpPaneRig& rig, const std::function<void()>& waits, const api::McpRequest&) -> std::function<void()> {
             rig.hasView = false;
             waits();
             return [&rig] { rig.hasView = true; };
         }},
        {"AToolRuns",
         [](CMcpPaneRig& rig, const std::function<void()>& waits, const api::McpRequest& next) -> std::function<void()> {
             // The loop waits inside a tool (a nested pass), and nothing wakes it after. The
             // very call runs as that tool (any other call ends the page's answer at once).
             auto other = std::make_shared<api::McpRequest>(next);
             OVMcpToolRunnerFn saved = OVMcpToolRunner();
             OVMcpToolRunner() = [&waits](const api::McpRequest& request, std::shared_ptr<COVDocument>,
                                          OVMacroHost&) {
                 waits();
                 api::McpResultCpp result;
                 result.kind = request.kind;
                 return result;
             };
             EXPECT_TRUE(OrvaneMcpPost(other.get()));
             rig.Drain();
             OVMcpToolRunner() = saved;
             return [other] {};
         }},
        {"TheFilterIsApplied",
         [](CMcpPaneRig& rig, const std::function<void()>& waits, const api::McpRequest&) -> std::function<void()> {
             CBasicDoc& core = *rig.document->CoreDocument();
             core.m_Filter.m_aFilter.emplace_back();
             EXPECT_TRUE(core.MayHideLines());
             waits();
             return [&core] { core.m_Filter.m_aFilter.clear(); };
         }},
        {"TheServerShutDown",
         [](CMcpPaneRig&, const std::function<void()>& waits, const api::McpRequest&) -> std::function<void()> {
             waits();
             OVMcpModule().shutDown.store(true);
             return [] { OVMcpModule().shutDown.store(false); };
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVMcpFindAheadTuning() = {};
        CMcpPaneRig rig;
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += i % 4 == 0 ? "an ERROR here\n" : "nothing\n";
        rig.Open(text);
        api::McpRequest request = McpCall(McpToolKind::Find);
        request.find.find_string = "ERROR";
        request.find.skip_totals = true;
        request.find.max_matches = {true, 3u};
        const api::McpResultCpp first = rig.Run(request);
        ASSERT_TRUE(first.find_page.has_more);
        rig.Drain();
        ASSERT_EQ(OVMcpFindAheadTuning().replies, 1u);
        api::McpRequest next = request;
        next.id = "toolcall_0123456789abcdefghijklmnoq";
        next.find.start_from = first.find_page.start_next_from;
        const std::function<void()> lift = c.hold(rig, [] { OVMcpFindAheadLoopWaits(); }, next);
        api::McpResultCpp now;
        EXPECT_FALSE(OrvaneMcpAnswerNow(&next, &now));
        EXPECT_EQ(now.find_page.prepared.text, nullptr);
        lift();
        // Nothing else kept it back: the loop waits again and the page is answered.
        OVMcpFindAheadLoopWaits();
        EXPECT_TRUE(OrvaneMcpAnswerNow(&next, &now));
        rig.Drain();
        EXPECT_EQ(OVMcpFindAheadTuning().atOnce, 1u);
        OVMcpFindAheadTuning().off = true;
        EXPECT_EQ(AnswerBytes(now), AnswerBytes(rig.Run(next)));
        rig.Drain();
    }
    OVMcpFindAheadTuning() = {};
}

// A call whose post runs out of memory is refused and leaves nothing counted as posted: the
// page ahead is still answered at once afterwards.
TEST(McpFindAhead, ACallWhosePostRunsOutOfMemoryLeavesThePageAnswerable)
{
    OVMcpFindAheadTuning() = {};
    CMcpPaneRig rig;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += i % 4 == 0 ? "an ERROR here\n" : "nothing\n";
    rig.Open(text);
    api::McpRequest request = McpCall(McpToolKind::Find);
    request.find.find_string = "ERROR";
    request.find.skip_totals = true;
    request.find.max_matches = {true, 3u};
    const api::McpResultCpp first = rig.Run(request);
    ASSERT_TRUE(first.find_page.has_more);
    rig.Drain();
    api::McpRequest next = request;
    next.id = "toolcall_0123456789abcdefghijklmnoq";
    next.find.start_from = first.find_page.start_next_from;
    // The very call, posted (any other call ends the page's answer at once).
    OVSetMainPoster([](std::function<void()>) { throw std::bad_alloc(); });
    EXPECT_FALSE(OrvaneMcpPost(&next));
    OVSetMainPoster([&rig](std::function<void()> work) { rig.Post(std::move(work)); });
    OVMcpFindAheadLoopWaits();
    api::McpResultCpp now;
    EXPECT_TRUE(OrvaneMcpAnswerNow(&next, &now));
    rig.Drain();
    EXPECT_EQ(OVMcpFindAheadTuning().atOnce, 1u);
    OVMcpFindAheadTuning() = {};
}

// A page refused at every wait (a walk given up while the pane is away) is checked only so
// many times; until then it is answered once nothing holds it back.
TEST(McpFindAhead, APageRefusedAtManyWaitsInARowIsNoLongerChecked)
{
    const int64_t limit = 8;
    for (const int64_t refused : {limit - 1, limit}) {
        SCOPED_TRACE(refused);
        OVMcpFindAheadTuning() = {};
        OVMcpFindAheadTuning().maxRefusedWaits = limit;
        CMcpPaneRig rig;
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += i % 4 == 0 ? "an ERROR here\n" : "nothing\n";
        rig.Open(text);
        api::McpRequest request = McpCall(McpToolKind::Find);
        request.find.find_string = "ERROR";
        request.find.skip_totals = true;
        request.find.max_matches = {true, 3u};
        const api::McpResultCpp first = rig.Run(request);
        ASSERT_TRUE(first.find_page.has_more);
        rig.Drain();
        api::McpRequest next = request;
        next.id = "toolcall_0123456789abcdefghijklmnoq";
        next.find.start_from = first.find_page.start_next_from;
        rig.hasView = false;
        for (int64_t i = 0; i < refused; ++i)
            OVMcpFindAheadLoopWaits();
        rig.hasView = true;
        OVMcpFindAheadLoopWaits();
        api::McpResultCpp now;
        EXPECT_EQ(OrvaneMcpAnswerNow(&next, &now), refused < limit);
        rig.Drain();
        // Answered or not, the same bytes as the main thread's answer without a page ahead.
        OVMcpFindAheadTuning().off = true;
        if (refused < limit)
            EXPECT_EQ(AnswerBytes(now), AnswerBytes(rig.Run(next)));
        else
            EXPECT_TRUE(OVMcpFindAheadKept());  // kept for the main thread's Find
        rig.Drain();
    }
    OVMcpFindAheadTuning() = {};
}

// A server's thread asks without pause while the main thread waits, wakes, types and runs
// the walk's calls itself: every answer given at once is the main thread's answer of that
// moment (the text typed is typed only while the loop is awake).
TEST(McpFindAhead, AServerThreadAskingWhileTheLoopWaitsAndWakesAnswersAsTheMainThread)
{
    OVMcpFindAheadTuning() = {};
    CMcpPaneRig rig;
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += i % 3 == 0 ? "an ERROR here\n" : "nothing\n";
    rig.Open(text);
    api::McpRequest first = McpCall(McpToolKind::Find);
    first.find.find_string = "ERROR";
    first.find.skip_totals = true;
    first.find.max_matches = {true, 2u};

    std::mutex mutex;
    api::McpRequest asked;  // under mutex: the walk's next call
    bool asking = false;    // under mutex
    std::optional<api::McpResultCpp> answer;
    std::atomic<uint64_t> asks {0};
    std::atomic<bool> done {false};
    std::thread server([&] {
        while (!done.load()) {
            std::optional<api::McpRequest> request;
            {
                std::lock_guard lock(mutex);
                if (asking && !answer)
                    request = asked;
            }
            api::McpResultCpp now;
            if (request && OrvaneMcpAnswerNow(&*request, &now)) {
                std::lock_guard lock(mutex);
                answer = std::move(now);
            }
            asks.fetch_add(1);
            std::this_thread::yield();
        }
    });

    std::mt19937 random(20270101);
    api::McpRequest next = first;
    next.find.start_from = rig.Run(first).find_page.start_next_from;
    rig.Drain();
    int atOnce = 0;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        if (random() % 2 == 0) {
            // The loop waits and wakes for something else before the call comes.
            OVMcpFindAheadLoopWaits();
            OVMcpFindAheadLoopWakes();
        }
        {
            std::lock_guard lock(mutex);
            asked = next;
            asking = true;
        }
        if (random() % 3 == 0) {
            // Typed while the loop is awake and the server asks: on the lines the page reads.
            const int64_t line = next.find.start_from.position.y - 1 + int64_t(random() % 6);
            rig.view->SetCaretPos(2, {0, std::min<int64_t>(line, rig.document->CoreDocument()->GetLineCount() - 1)},
                                  false);
            rig.view->TypeString(random() % 2 ? u"ERROR " : u"x", false);
        }
        OVMcpFindAheadLoopWaits();
        // At least one whole ask began after the loop went to wait.
        const uint64_t from = asks.load();
        while (asks.load() < from + 2)
            std::this_thread::yield();
        OVMcpFindAheadLoopWakes();
        std::optional<api::McpResultCpp> given;
        {
            std::lock_guard lock(mutex);
            asking = false;
            given = std::move(answer);
            answer.reset();
        }
        api::McpResultCpp result;
        if (given) {
            ++atOnce;
            rig.Drain();
            OVMcpFindAheadTuning().off = true;
            EXPECT_EQ(AnswerBytes(*given), AnswerBytes(rig.Run(next)));
            OVMcpFindAheadTuning().off = false;
            result = std::move(*given);
        } else {
            result = rig.Run(next);  // the posted road
        }
        rig.Drain();
        if (result.find_page.has_more) {
            next.find.start_from = result.find_page.start_next_from;
        } else {
            next.find.start_from = rig.Run(first).find_page.start_next_from;
            rig.Drain();
        }
        next.id = "toolcall_0123456789abcdefghijklmn" + std::string(1, char('a' + step % 26)) + "q";
    }
    done = true;
    server.join();
    EXPECT_GT(atOnce, 0);
    EXPECT_EQ(uint64_t(atOnce), OVMcpFindAheadTuning().atOnce);
    OVMcpFindAheadTuning() = {};
}

// A walk of plain pages over many lines: how a page ahead ends, by case.
struct CStopCase {
    const char* name;
    bool otherCallArrives;  ///< a call that is not the next page arrives while it runs
    bool sameCallArrives;   ///< the very next page's call arrives while it runs
    int64_t clockStepMs;    ///< how far the injected clock moves at each read
    bool edited;            ///< the document changes before the page runs
    bool kept;
};

TEST(McpFindAhead, APageAheadEndsAsItsCaseSays)
{
    const CStopCase cases[] = {
        {"Quiet", false, false, 0, false, true},
        {"TheNextPageArrives", false, true, 0, false, true},
        {"AnotherCallArrives", true, false, 0, false, false},
        {"TheSliceEnds", false, false, 1000, false, false},
        {"TheDocumentChanged", false, false, 0, true, false},
    };
    static int64_t clock = 0, step = 0;
    for (const CStopCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVMcpFindAheadTuning() = {};
        clock = 0;
        step = c.clockStepMs;
        OVMcpFindAheadTuning().nowMs = [] { return clock += step; };
        bool ended = false, keptSeen = false;
        OVMcpFindAheadTuning().onComputed = [&](bool kept) {
            ended = true;
            keptSeen = kept;
        };
        CMcpPaneRig rig;
        std::string text;
        for (int i = 0; i < 20000; ++i)
            text += i % 500 == 0 ? "an ERROR here\n" : "nothing to see\n";
        rig.Open(text);
        api::McpRequest first = McpCall(McpToolKind::Find);
        first.find.find_string = "ERROR";
        first.find.max_matches = {true, 3};
        const api::McpResultCpp page = rig.Run(first);
        ASSERT_TRUE(page.find_page.has_more);
        api::McpRequest next = first;
        next.id = "toolcall_0123456789abcdefghijklmnoq";
        next.find.start_from = page.find_page.start_next_from;
        if (c.otherCallArrives)
            OVMcpFindAheadCallArrived(McpCall(McpToolKind::GetLinesCount));
        if (c.sameCallArrives)
            OVMcpFindAheadCallArrived(next);
        if (c.edited) {
            rig.view->SetCaretPos(2, {0, 0}, false);
            rig.view->TypeString(u"\n", false);
        }
        rig.Drain();
        EXPECT_TRUE(ended);
        EXPECT_EQ(keptSeen, c.kept);
        // Only the slice's end counts as a page too slow to compute ahead.
        EXPECT_EQ(OVMcpFindAheadTuning().stopped, c.clockStepMs ? 1u : 0u);
        EXPECT_EQ(OVMcpFindAheadKept(), c.kept);
        // The answer is the fresh page's either way.
        const api::McpResultCpp answered = rig.Run(next);
        EXPECT_EQ(OVMcpFindAheadTuning().used, c.kept ? 1u : 0u);
        OVMcpFindAheadTuning().off = true;
        const api::McpResultCpp fresh = rig.Run(next);
        EXPECT_EQ(AnswerBytes(answered), AnswerBytes(fresh));
        ASSERT_EQ(answered.find_page.matches.size(), 3u);
        EXPECT_EQ(answered.find_page.matches[0].line_start, c.edited ? 1002u : 1501u);
    }
    OVMcpFindAheadTuning() = {};
}


// A page asked for by an earlier call whose turn comes after a later call's page was asked
// for leaves the later one as the page computed: a call that arrives then still stops it.
TEST(McpFindAhead, AnOlderPagesTurnLeavesTheLaterPageMarkedAsComputed)
{
    OVMcpFindAheadTuning() = {};
    CMcpPaneRig rig;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += i % 50 == 0 ? "an ERROR here\n" : "nothing to see\n";
    rig.Open(text);
    api::McpRequest request = McpCall(McpToolKind::Find);
    request.find.find_string = "ERROR";
    request.find.max_matches = {true, 2};
    api::McpResultCpp page = rig.Run(request);
    ASSERT_TRUE(page.find_page.has_more);
    // The next call comes before the loop ran the first page ahead.
    request.find.start_from = page.find_page.start_next_from;
    page = rig.Run(request);
    ASSERT_TRUE(page.find_page.has_more);
    EXPECT_EQ(OVMcpFindAheadTuning().used, 0u);
    ASSERT_TRUE(rig.RunOnePosted());  // the first call's page: too late, nothing done
    EXPECT_FALSE(OVMcpFindAheadKept());
    EXPECT_TRUE(OVMcpFindAheadComputing());
    OVMcpFindAheadCallArrived(McpCall(McpToolKind::GetLinesCount));
    rig.Drain();
    EXPECT_FALSE(OVMcpFindAheadKept());
    EXPECT_FALSE(OVMcpFindAheadComputing());
    OVMcpFindAheadTuning() = {};
}

// The first page of a search with one match a page, and the call for the next page.
struct CFirstPage {
    api::McpResultCpp page;
    api::McpRequest next;
};

CFirstPage FirstPage(CMcpPaneRig& rig, const char* find, bool regex)
{
    CFirstPage first;
    api::McpRequest request = McpCall(McpToolKind::Find);
    request.find.find_string = find;
    request.find.flag_find_reg_exp = regex;
    request.find.skip_totals = true;
    request.find.max_matches = {true, 1};
    first.page = rig.Run(request);
    first.next = request;
    first.next.id = "toolcall_0123456789abcdefghijklmnoq";
    first.next.find.start_from = first.page.find_page.start_next_from;
    return first;
}

void SelectLines(CMcpPaneRig& rig, int64_t top, int64_t end)
{
    rig.view->SetCaretPos(2, {0, top}, false);
    rig.view->SetCaretPos(2, {0, end}, true);
}

// A walk that skips totals has each page's call result written ahead with the page and sent
// as written; a walk with totals has none written (it would go unused), and a call that asks
// for totals of a page written ahead without them answers from the records: every reply
// equals the same call's reply without the page ahead.
TEST(McpFindAhead, AReplyIsWrittenAheadOnlyForWalksThatSkipTotals)
{
    struct CCase {
        const char* name;
        bool walkSkips;  ///< the calls that start the pages ahead skip totals
        bool nextSkips;  ///< the call that takes the page
        bool written;    ///< a reply was written ahead
        bool sent;       ///< the reply went out as written
    };
    const CCase cases[] = {
        {"WithoutTotals", true, true, true, true},
        {"WithTotals", false, false, false, false},
        {"TotalsAskedOfAPageWrittenWithout", true, false, true, false},
        {"NoTotalsAskedOfAPageWrittenWith", false, true, false, false},
    };
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += i % 3 == 0 ? "an ERROR and \"ERROR\"\n" : "nothing\n";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVMcpFindAheadTuning() = {};
        CMcpPaneRig rig;
        rig.Open(text);
        api::McpRequest request = McpCall(McpToolKind::Find);
        request.find.find_string = "ERROR";
        request.find.skip_totals = c.walkSkips;
        request.find.max_matches = {true, 3};
        const api::McpResultCpp first = rig.Run(request);
        ASSERT_TRUE(first.find_page.has_more);
        rig.Drain();
        ASSERT_TRUE(OVMcpFindAheadKept());
        EXPECT_EQ(OVMcpFindAheadTuning().replies, c.written ? 1u : 0u);
        api::McpRequest next = request;
        next.id = "toolcall_0123456789abcdefghijklmnoq";
        next.find.start_from = first.find_page.start_next_from;
        next.find.skip_totals = c.nextSkips;
        const api::McpResultCpp answered = rig.Run(next);
        EXPECT_EQ(OVMcpFindAheadTuning().used, 1u);
        EXPECT_EQ(answered.find_page.prepared.text != nullptr, c.sent);
        OVMcpFindAheadTuning().off = true;
        const api::McpResultCpp fresh = rig.Run(next);
        EXPECT_EQ(fresh.find_page.prepared.text, nullptr);
        EXPECT_EQ(AnswerBytes(answered), AnswerBytes(fresh));
        EXPECT_EQ(fresh.find_page.matches.size(), 3u);
    }
    OVMcpFindAheadTuning() = {};
}

// The call result of a page ahead is written at the idle turn after the page's: a call that
// comes between the two is answered from the page, its reply line written from the records
// (equal to the same call's without the page ahead), the turn left behind writes nothing, and
// the page that call asks for ahead gets its own call result, which its call sends.
TEST(McpFindAhead, ACallComingBeforeThePagesReplyIsWrittenIsAnsweredFromItsRecords)
{
    OVMcpFindAheadTuning() = {};
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += i % 2 == 0 ? "an \"ERROR\" here\n" : "nothing\n";
    CMcpPaneRig rig;
    rig.Open(text);
    const CFirstPage first = FirstPage(rig, "ERROR", false);
    ASSERT_TRUE(first.page.find_page.has_more);
    ASSERT_TRUE(rig.RunOnePosted());  // the page's turn
    EXPECT_TRUE(OVMcpFindAheadKept());
    EXPECT_TRUE(OVMcpFindAheadComputing());
    EXPECT_EQ(OVMcpFindAheadTuning().replies, 0u);
    EXPECT_EQ(OVMcpFindAheadTuning().kept, 1u);
    const api::McpResultCpp answered = rig.Run(first.next);
    EXPECT_EQ(OVMcpFindAheadTuning().used, 1u);
    EXPECT_EQ(answered.find_page.prepared.text, nullptr);
    ASSERT_TRUE(answered.find_page.has_more);
    rig.Drain();  // the old reply's turn, then the next page's two turns
    EXPECT_EQ(OVMcpFindAheadTuning().replies, 1u);
    EXPECT_FALSE(OVMcpFindAheadComputing());
    api::McpRequest third = first.next;
    third.id = "toolcall_0123456789abcdefghijklmnor";
    third.find.start_from = answered.find_page.start_next_from;
    const api::McpResultCpp thirdAnswered = rig.Run(third);
    EXPECT_EQ(OVMcpFindAheadTuning().used, 2u);
    EXPECT_NE(thirdAnswered.find_page.prepared.text, nullptr);
    OVMcpFindAheadTuning().off = true;
    EXPECT_EQ(AnswerBytes(answered), AnswerBytes(rig.Run(first.next)));
    EXPECT_EQ(AnswerBytes(thirdAnswered), AnswerBytes(rig.Run(third)));
    EXPECT_EQ(RecordBytes(thirdAnswered), AnswerBytes(thirdAnswered));
    OVMcpFindAheadTuning() = {};
}

// A page's matches as Find answers them: each text and group in UTF-8 as the editor's
// converter writes it, for short ASCII texts (taken unit for unit) and every other kind
// around that length: U+007F and U+0080, pairs, lone halves, U+0000, 15 and 16 units.
TEST(McpFindAhead, APagesMatchTextsAreTheirUtf8)
{
    const std::u16string texts[] = {u"",
                                    u"ERROR",
                                    std::u16string(15, u'e'),
                                    std::u16string(16, u'e'),
                                    std::u16string(14, u'e') + u"\u007F",
                                    std::u16string(14, u'e') + u"\u0080",
                                    u"\u00E9",
                                    u"a\U0001F600",
                                    std::u16string(14, u'e') + u"\U0001F600",
                                    std::u16string(1, char16_t(0xD83D)) + u"x",
                                    u"x" + std::u16string(1, char16_t(0xDE00)),
                                    std::u16string(3, u'\0'),
                                    std::u16string(200, u'z')};
    CFindMatchesResult found;
    int64_t line = 0;
    for (const std::u16string& text : texts)
        found.m_items.push_back({CPointU {3, line++}, CPointU {9, line}, text, {text, u"g"}});
    found.m_bMore = true;
    found.m_ptNext = CPointU {4, 20};
    const COVMcpFindPagePart part = OVMcpFindPagePartOf(found);
    ASSERT_EQ(part.matches.size(), std::size(texts));
    for (size_t k = 0; k < std::size(texts); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(part.matches[k].line_start, k + 1);
        EXPECT_EQ(part.matches[k].text, U16ToUtf8(texts[k]));
        EXPECT_EQ(part.matches[k].groups, (std::vector<std::string> {U16ToUtf8(texts[k]), "g"}));
    }
    EXPECT_TRUE(part.hasMore);
    EXPECT_TRUE(part.startNextFrom.has_value);
    EXPECT_EQ(part.startNextFrom.position.x, 5);
    EXPECT_EQ(part.startNextFrom.position.y, 21);
}

// What the search reads besides the text and its options changes after the page ahead was
// computed: the next call answers as a fresh Find does (and so never from that page).
struct CBoundsCase {
    const char* name;
    const char* text;
    const char* find;
    bool regex;
    void (*before)(CMcpPaneRig&);  ///< before the first page
    void (*change)(CMcpPaneRig&);  ///< after the page ahead was computed
    uint64_t freshLine;            ///< the fresh next page's line (0: no match)
    bool freshMore;
};

TEST(McpFindAhead, AChangeOfTheLinesSearchedOrOfTheEngineAnswersAsAFreshFind)
{
    static const char* const Xs = "x\nx\nx\nx\nx\nx\nx\nx\nx\nx\n";
    const CBoundsCase cases[] = {
        {"HeadingLinesWhileHeadingsAreReadOnly", Xs, "x", false,
         [](CMcpPaneRig&) { g_HostSettings.m_bNoEditHeadings = true; },
         [](CMcpPaneRig& rig) { rig.view->SetHeadingLines(4); }, 5, true},
        {"ReadOnlyHeadingsSwitchedOn", Xs, "x", false, [](CMcpPaneRig& rig) { rig.view->SetHeadingLines(4); },
         [](CMcpPaneRig&) { g_HostSettings.m_bNoEditHeadings = true; }, 5, true},
        {"NarrowedBelowTheStart", Xs, "x", false, nullptr,
         [](CMcpPaneRig& rig) {
             SelectLines(rig, 2, 6);
             rig.view->NarrowingOn();
         },
         3, true},
        {"NarrowingOff", Xs, "x", false,
         [](CMcpPaneRig& rig) {
             SelectLines(rig, 0, 2);
             rig.view->NarrowingOn();
         },
         [](CMcpPaneRig& rig) { rig.view->NarrowingOff(); }, 2, true},
        {"RegexEngine", "ab\nab\nab\nab\nab\nab\nab\nab\n", "\\h", true,
         [](CMcpPaneRig&) { g_HostSettings.m_nRegexEngine = 1; },
         [](CMcpPaneRig&) { g_HostSettings.m_nRegexEngine = 2; }, 0, false},
    };
    for (const CBoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CWalkSettings settings;
        OVMcpFindAheadTuning() = {};
        CMcpPaneRig rig;
        rig.Open(c.text);
        if (c.before)
            c.before(rig);
        const CFirstPage first = FirstPage(rig, c.find, c.regex);
        ASSERT_FALSE(first.page.is_error) << AnswerBytes(first.page);
        ASSERT_TRUE(first.page.find_page.has_more);
        rig.Drain();
        EXPECT_TRUE(OVMcpFindAheadKept());
        c.change(rig);
        const api::McpResultCpp answered = rig.Run(first.next);
        EXPECT_EQ(OVMcpFindAheadTuning().used, 0u);
        OVMcpFindAheadTuning().off = true;
        const api::McpResultCpp fresh = rig.Run(first.next);
        EXPECT_EQ(AnswerBytes(answered), AnswerBytes(fresh));
        ASSERT_EQ(fresh.find_page.matches.size(), c.freshLine ? 1u : 0u);
        if (c.freshLine) {
            EXPECT_EQ(fresh.find_page.matches[0].line_start, c.freshLine);
        }
        EXPECT_EQ(fresh.find_page.has_more, c.freshMore);
    }
    OVMcpFindAheadTuning() = {};
}

// Out of memory where the page ahead allocates, by step and by which time the step comes:
// the page found is answered all the same, nothing is kept or computed afterwards, nothing
// leaves the idle work, and the next page answers as a fresh Find.
struct CMemoryCase {
    const char* name;
    COVMcpFindAheadTuning::Step step;
    int failing;      ///< the time the step comes that fails (1: the asking's key)
    int idleRefusing; ///< the time the host's idle is asked that refuses the work (0: never)
};

TEST(McpFindAhead, OutOfMemoryDropsThePageAheadAndNothingElse)
{
    using Step = COVMcpFindAheadTuning::Step;
    const CMemoryCase cases[] = {
        {"TheNextKeyWhileAsking", Step::Key, 1, 0},
        {"TheAsking", Step::Ask, 1, 0},
        {"TheIdleRefusesTheWork", Step::Ask, 0, 1},
        {"TheKeyAtIdle", Step::Key, 2, 0},
        {"ThePageKept", Step::Keep, 1, 0},
        {"ItsReplyText", Step::Reply, 1, 0},
        {"TheIdleRefusesTheReplysTurn", Step::Ask, 0, 2},
    };
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += i % 4 == 0 ? "an ERROR here\n" : "nothing\n";
    for (const CMemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVMcpFindAheadTuning() = {};
        CMcpPaneRig rig;
        rig.Open(text);
        OVMcpFindAheadTuning().off = true;
        const CFirstPage reference = FirstPage(rig, "ERROR", false);
        OVMcpFindAheadTuning().off = false;
        int times = 0;
        OVMcpFindAheadTuning().onAllocate = [&](Step step) {
            if (step == c.step && ++times == c.failing)
                throw std::bad_alloc();
        };
        int idleAsked = 0;
        if (c.idleRefusing)
            OVMcpToolHost().whenIdle = [&, idle = OVMcpToolHost().whenIdle](std::function<void()> work) {
                if (++idleAsked == c.idleRefusing)
                    throw std::bad_alloc();
                idle(std::move(work));
            };
        bool ended = false, keptSeen = true;
        OVMcpFindAheadTuning().onComputed = [&](bool kept) {
            ended = true;
            keptSeen = kept;
        };
        const CFirstPage first = FirstPage(rig, "ERROR", false);
        EXPECT_FALSE(first.page.is_error);
        EXPECT_EQ(AnswerBytes(first.page), AnswerBytes(reference.page));
        EXPECT_NO_THROW(rig.Drain());
        if (ended) {
            EXPECT_FALSE(keptSeen);
        }
        EXPECT_FALSE(OVMcpFindAheadKept());
        EXPECT_FALSE(OVMcpFindAheadComputing());
        if (c.idleRefusing) {
            EXPECT_EQ(idleAsked, c.idleRefusing);
        }
        // Nothing counted as kept (the counts a benchmark writes).
        EXPECT_EQ(OVMcpFindAheadTuning().kept, 0u);
        OVMcpFindAheadTuning().onAllocate = nullptr;
        const api::McpResultCpp answered = rig.Run(first.next);
        EXPECT_EQ(OVMcpFindAheadTuning().used, 0u);
        OVMcpFindAheadTuning().off = true;
        const api::McpResultCpp fresh = rig.Run(first.next);
        EXPECT_EQ(AnswerBytes(answered), AnswerBytes(fresh));
        ASSERT_EQ(fresh.find_page.matches.size(), 1u);
        EXPECT_EQ(fresh.find_page.matches[0].line_start, 5u);
    }
    OVMcpFindAheadTuning() = {};
}

// The toolkit's idle callback runs its work through this: nothing the work throws leaves it,
// and the page ahead asked for is dropped.
TEST(McpFindAhead, IdleWorkThatThrowsNeverLeavesTheCallback)
{
    OVMcpFindAheadTuning() = {};
    CMcpPaneRig rig;
    rig.Open("ERROR\nERROR\nERROR\n");
    const CFirstPage first = FirstPage(rig, "ERROR", false);
    ASSERT_TRUE(OVMcpFindAheadComputing());
    std::function<void()> outOfMemory = [] { throw std::bad_alloc(); };
    EXPECT_NO_THROW(OVMcpRunIdleWork(outOfMemory));
    EXPECT_FALSE(OVMcpFindAheadComputing());
    std::function<void()> other = [] { throw std::runtime_error("no"); };
    EXPECT_NO_THROW(OVMcpRunIdleWork(other));
    bool ran = false;
    std::function<void()> quiet = [&ran] { ran = true; };
    OVMcpRunIdleWork(quiet);
    EXPECT_TRUE(ran);
    rig.Drain();
    EXPECT_FALSE(OVMcpFindAheadKept());
    OVMcpFindAheadTuning() = {};
}

// With the diagnostic option naming a file, the end of a walk writes the counts of the pages
// computed ahead there: kept, used, and stopped by the end of their slice.
TEST(McpFindAhead, TheEndOfAWalkWritesTheCountsWhereTheOptionSays)
{
    OVMcpFindAheadTuning() = {};
    CMcpPaneRig rig;
    const std::string counts = rig.folder.Path("counts.txt");
    OVSetArgumentDomain({{"OVMcpFindAheadCounts", counts}});
    rig.Open("ERROR\nERROR\nERROR\n");
    CFirstPage page = FirstPage(rig, "ERROR", false);
    EXPECT_FALSE(std::ifstream(counts).good());  // more to come: nothing written yet
    for (int i = 0; i < 2; ++i) {
        rig.Drain();
        page.page = rig.Run(page.next);
        page.next.find.start_from = page.page.find_page.start_next_from;
    }
    ASSERT_FALSE(page.page.find_page.has_more);
    std::stringstream written;
    written << std::ifstream(counts).rdbuf();
    EXPECT_EQ(written.str(), "kept 2 used 2 stopped 0 atOnce 0\n");
    OVSetArgumentDomain({});
    OVMcpFindAheadTuning() = {};
}

}  // namespace

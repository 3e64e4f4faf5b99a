// The next Find page computed ahead: seeded walks of two clients mixing Find pages, edits
// through MCP and through the pane, Undo, separated-values mode switches, changed options and
// calls that arrive while a page is computed give byte for byte the answers of the same walk
// without the page ahead; a page is stopped by another call and by the end of its slice.

#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/shell/strings.h"
#include "services/mcp_server/results.h"
#include "tests/app/mcp/mcp_pane_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using api::McpToolKind;

std::string AnswerBytes(const api::McpResultCpp& result)
{
    std::string out;
    api::mcp_server::results::AppendCallToolResult(out, api::mcp_server::results::to_call_tool_result(result));
    return out;
}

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
    static const char* const Finds[] = {"cat", "Cat", "a", "ERROR", "c[a-z]t", "(c)(a)t", "\xF0\x9D\x92\xB3", "z",
                                        ",", "^"};
    api::FindArgsCpp args;
    const size_t which = rng() % std::size(Finds);
    args.find_string = Finds[which];
    args.flag_find_reg_exp = which == 4 || which == 5 || which == 9;
    args.flag_find_case = rng() % 2;
    args.flag_find_only_word = rng() % 4 == 0;
    args.flag_find_sel_only = rng() % 10 == 0;
    args.max_matches = {true, 1 + rng() % 7};
    args.skip_totals = rng() % 3 != 0;
    return args;
}

struct CStep {
    enum class Kind { Page, Option, Type, Undo, Mode, McpEdit, Caret, Other } kind;
    int client = 0;
    uint32_t value = 0;
    bool drain = true;   ///< the main loop turns (the page ahead runs) before the next step
    bool arrive = false; ///< the call is announced while a page is computed
};

std::vector<CStep> SeededSteps(std::mt19937& rng, int count)
{
    std::vector<CStep> steps;
    for (int i = 0; i < count; ++i) {
        CStep step {CStep::Kind::Page, int(rng() % 2), uint32_t(rng()), rng() % 5 != 0, rng() % 4 == 0};
        const uint32_t r = rng() % 100;
        step.kind = r < 60   ? CStep::Kind::Page
                    : r < 67 ? CStep::Kind::Option
                    : r < 75 ? CStep::Kind::Type
                    : r < 80 ? CStep::Kind::Undo
                    : r < 86 ? CStep::Kind::Mode
                    : r < 92 ? CStep::Kind::McpEdit
                    : r < 96 ? CStep::Kind::Caret
                             : CStep::Kind::Other;
        steps.push_back(step);
    }
    return steps;
}

// Runs the walk; every answer as its bytes, and the document's text after each step.
std::vector<std::string> RunWalk(uint32_t seed, bool ahead)
{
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
    auto call = [&](api::McpRequest request, bool arrive) {
        request.id = "toolcall_" + std::string(20, '0') + std::to_string(100000 + ++serial);
        if (arrive)
            OVMcpFindAheadCallArrived(request);
        const api::McpResultCpp result = rig.Run(request);
        answers.push_back(AnswerBytes(result));
        return result;
    };
    for (const CStep& step : SeededSteps(rng, 160)) {
        CWalk& walk = walks[size_t(step.client)];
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
        case CStep::Kind::Other:
            call(McpCall(McpToolKind::GetLinesCount), step.arrive);
            break;
        }
        if (step.drain)
            rig.Drain();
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
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<std::string> reference = RunWalk(seed, false);
        EXPECT_EQ(OVMcpFindAheadTuning().kept, 0u);
        const std::vector<std::string> walked = RunWalk(seed, true);
        used += OVMcpFindAheadTuning().used;
        kept += OVMcpFindAheadTuning().kept;
        ASSERT_EQ(walked.size(), reference.size());
        for (size_t i = 0; i < walked.size(); ++i)
            ASSERT_EQ(walked[i], reference[i]) << "answer " << i;
    }
    // The walks did take pages computed ahead (and dropped others).
    EXPECT_GT(used, 50u);
    EXPECT_GT(kept, used);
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

}  // namespace

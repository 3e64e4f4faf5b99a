// The next Find page computed ahead: seeded walks of two clients mixing Find pages, edits
// through MCP and through the pane, Undo, separated-values mode switches, changed options and
// calls that arrive while a page is computed, changed heading lines, narrowing and regular-
// expression engine give byte for byte the answers of the same walk without the page ahead; a
// page is stopped by another call and by the end of its slice; out of memory while asking for
// the page or computing it drops the page and nothing else.

#include "app/mcp/chat_tools.h"
#include "app/mcp/mcp_find_ahead.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "services/mcp_server/handler.h"
#include "services/mcp_server/results.h"
#include "tests/app/mcp/mcp_pane_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

/// 3,000 lines with "an ERROR here" on every fiftieth.
std::string ErrorEveryFiftyLines()
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += i % 50 == 0 ? "an ERROR here\n" : "nothing to see\n";
    return text;
}

using api::McpToolKind;

/// The page-ahead tuning as a case starts: the slice's clock stands still, so no page is
/// dropped for the time a busy machine or a sanitizer build takes (a page of these cases runs
/// well past the 4 ms slice under ThreadSanitizer at a load of 30). The cases of the slice's
/// end move a clock of their own.
void ResetFindAheadTuning()
{
    OVMcpFindAheadTuning() = {};
    OVMcpFindAheadTuning().nowMs = [] { return int64_t(0); };
}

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
};

std::vector<CStep> SeededSteps(std::mt19937& rng, int count)
{
    std::vector<CStep> steps;
    for (int i = 0; i < count; ++i) {
        CStep step {CStep::Kind::Page, int(rng() % 2), uint32_t(rng()), rng() % 5 != 0, rng() % 4 == 0};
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

std::vector<std::string> RunWalk(uint32_t seed, bool ahead)
{
    const CWalkSettings settings;
    ResetFindAheadTuning();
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
    g_nPreparedSent = 0;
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
    // Most pages taken ahead were answered as written ahead (the rest asked for totals).
    EXPECT_GT(g_nPreparedSent, used / 3);
    EXPECT_LE(g_nPreparedSent, used);
    ResetFindAheadTuning();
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
        ResetFindAheadTuning();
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
    ResetFindAheadTuning();
}

// A page asked for by an earlier call whose turn comes after a later call's page was asked
// for leaves the later one as the page computed: a call that arrives then still stops it.
TEST(McpFindAhead, AnOlderPagesTurnLeavesTheLaterPageMarkedAsComputed)
{
    ResetFindAheadTuning();
    CMcpPaneRig rig;
    rig.Open(ErrorEveryFiftyLines());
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
    ResetFindAheadTuning();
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

// A page kept goes as soon as its document changes or closes, before any call comes: typed
// text, an Undo, another configuration, the closing. A change of another document keeps it,
// and the next page is answered from it. Every answer is the fresh page's.
TEST(McpFindAhead, APageKeptGoesAsSoonAsItsDocumentChanges)
{
    enum class EChange { Typed, Undone, Configuration, Closed, OtherDocument };
    struct CCase {
        const char* name;
        EChange change;
        bool kept;  ///< the page is still kept after the change
    };
    const CCase cases[] = {
        {"text typed in the pane", EChange::Typed, false},
        {"an Undo", EChange::Undone, false},
        {"another configuration", EChange::Configuration, false},
        {"the document closed", EChange::Closed, false},
        {"another document changed", EChange::OtherDocument, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetFindAheadTuning();
        CMcpPaneRig rig;
        rig.Open(ErrorEveryFiftyLines());
        // An edit first, for the Undo to take back.
        rig.view->SetCaretPos(2, {0, 0}, false);
        rig.view->TypeString(u"x", false);
        rig.Drain();
        const CFirstPage first = FirstPage(rig, "ERROR", false);
        ASSERT_TRUE(first.page.find_page.has_more);
        rig.Drain();
        ASSERT_TRUE(OVMcpFindAheadKept());
        const std::shared_ptr<COVDocument> other = COVDocument::NewUntitled();
        switch (c.change) {
        case EChange::Typed: rig.view->TypeString(u"ERROR\n", false); break;
        case EChange::Undone: rig.view->UndoRedo(false); break;
        case EChange::Configuration: EXPECT_TRUE(rig.document->SetConfiguration(u"Text")); break;
        case EChange::Closed: rig.document->Close(); break;
        case EChange::OtherDocument: EXPECT_TRUE(other->SetConfiguration(u"Text")); break;
        }
        // No call came: the change alone decided.
        EXPECT_EQ(OVMcpFindAheadKept(), c.kept);
        EXPECT_FALSE(OVMcpFindAheadComputing());
        if (c.change == EChange::Closed)
            continue;
        const api::McpResultCpp answered = rig.Run(first.next);
        EXPECT_EQ(OVMcpFindAheadTuning().used, c.kept ? 1u : 0u);
        OVMcpFindAheadTuning().off = true;
        const api::McpResultCpp fresh = rig.Run(first.next);
        EXPECT_EQ(AnswerBytes(answered), AnswerBytes(fresh));
        other->Close();
    }
    ResetFindAheadTuning();
}

// A page's key holds the call's find text shared, not copied (a text of megabytes costs no
// copy per key), and two keys of equal texts held apart are the same key; a key without a text
// is never made.
TEST(McpFindAhead, AKeySharesTheFindTextAndComparesItsContents)
{
    ResetFindAheadTuning();
    CMcpPaneRig rig;
    rig.Open(ErrorEveryFiftyLines());
    CBasicDoc& core = *rig.document->CoreDocument();
    const auto find = std::make_shared<const std::u16string>(std::u16string(1 << 20, u'e'));
    const std::optional<COVMcpFindAheadKey> key =
        OVMcpFindAheadKeyOf(*rig.document, core, find, 0, 10, OVMcpFindTextLimit, CPointU {0, 1});
    ASSERT_TRUE(key);
    EXPECT_EQ(key->find.get(), find.get());
    const auto apart = std::make_shared<const std::u16string>(*find);
    const std::optional<COVMcpFindAheadKey> same =
        OVMcpFindAheadKeyOf(*rig.document, core, apart, 0, 10, OVMcpFindTextLimit, CPointU {0, 1});
    ASSERT_TRUE(same);
    EXPECT_TRUE(*key == *same);
    const auto other = std::make_shared<const std::u16string>(u"ERROR");
    EXPECT_FALSE(*key == *OVMcpFindAheadKeyOf(*rig.document, core, other, 0, 10, OVMcpFindTextLimit, CPointU {0, 1}));
    EXPECT_FALSE(OVMcpFindAheadKeyOf(*rig.document, core, nullptr, 0, 10, OVMcpFindTextLimit, CPointU {0, 1}));
    rig.document->Close();
    ResetFindAheadTuning();
}

// A listener of document changes that adds another while it is told (as the page-ahead's
// first scheduling may): nothing breaks, the one added is told from the next change on, and
// both are told of every change after.
TEST(McpFindAhead, AListenerAddedWhileTheListenersAreToldIsToldFromTheNextChange)
{
    // The listeners stay for the process: those of an earlier run of the case (a repeat) hear
    // only their own run.
    static int s_first = 0, s_added = 0, s_run = 0;
    const int run = ++s_run;
    s_first = s_added = 0;
    OVAddDocumentChangeListener([run](COVDocument&) {
        if (run != s_run)
            return;
        if (++s_first == 1)
            // Enough added at once that the list moves in memory.
            for (int i = 0; i < 64; ++i)
                OVAddDocumentChangeListener([run](COVDocument&) {
                    if (run == s_run)
                        ++s_added;
                });
    });
    const std::shared_ptr<COVDocument> document = COVDocument::NewUntitled();
    EXPECT_TRUE(document->SetConfiguration(u"Text"));
    // Every telling after the one that added them tells all 64 added.
    EXPECT_GE(s_first, 1);
    EXPECT_EQ(s_added, 64 * (s_first - 1)) << "told only from the next change";
    const int before = s_first;
    document->Close();
    EXPECT_GT(s_first, before);
    EXPECT_EQ(s_added, 64 * (s_first - 1));
    // They go quiet.
    ++s_run;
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
        ResetFindAheadTuning();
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
    ResetFindAheadTuning();
}

// The call result of a page ahead is written at the idle turn after the page's: a call that
// comes between the two is answered from the page, its reply line written from the records
// (equal to the same call's without the page ahead), the turn left behind writes nothing, and
// the page that call asks for ahead gets its own call result, which its call sends.
TEST(McpFindAhead, ACallComingBeforeThePagesReplyIsWrittenIsAnsweredFromItsRecords)
{
    ResetFindAheadTuning();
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
    ResetFindAheadTuning();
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
        ResetFindAheadTuning();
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
    ResetFindAheadTuning();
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
        ResetFindAheadTuning();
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
    ResetFindAheadTuning();
}

// The toolkit's idle callback runs its work through this: nothing the work throws leaves it,
// and the page ahead asked for is dropped.
TEST(McpFindAhead, IdleWorkThatThrowsNeverLeavesTheCallback)
{
    ResetFindAheadTuning();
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
    ResetFindAheadTuning();
}

// With the diagnostic option naming a file, the end of a walk writes the counts of the pages
// computed ahead there: kept, used, and stopped by the end of their slice.
TEST(McpFindAhead, TheEndOfAWalkWritesTheCountsWhereTheOptionSays)
{
    ResetFindAheadTuning();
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
    EXPECT_EQ(written.str(), "kept 2 used 2 stopped 0\n");
    OVSetArgumentDomain({});
    ResetFindAheadTuning();
}

}  // namespace

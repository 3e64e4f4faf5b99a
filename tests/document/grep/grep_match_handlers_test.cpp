// The match handlers of find and replace in files fed fixed texts and match lists: each
// instance's records, counts, growth and statuses as one table; the single-thread progress
// policy under an injected clock; replacement texts with the file's placeholders; faults
// (a builder failing at match k, a cancel at call k, no memory for a record's text).

#include "core/document/grep/grep_match_handlers.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/grep_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using namespace grep_test;

namespace {

using PFN_HANDLER = bool (*)(void*, const char16_t*, const char16_t*);
using Span = std::pair<int, int>;
using Record = std::tuple<int64_t, int64_t, std::string>;

// A progress object that answers "cancel" at its k-th report (0: never) and counts reports.
class CReports final : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        m_Positions.push_back(pos);
        m_Fractions.push_back(total);
        return m_nCancelAt == 0 || int(m_Positions.size()) < m_nCancelAt;
    }
    int m_nCancelAt = 0;
    std::vector<int64_t> m_Positions, m_Fractions;
};

// The injected clock: each read moves it on by g_nTick milliseconds.
int64_t g_nNow = 0, g_nTick = 0, g_nReads = 0;
int64_t Clock()
{
    ++g_nReads;
    return g_nNow += g_nTick;
}

// The replacement-expression engine: fails at its k-th call (0: never), else gives "J";
// counts the calls told to be quiet.
int g_nScriptCalls = 0, g_nScriptFailsAt = 0, g_nQuietCalls = 0;
int Script(const char16_t*, int32_t index, int64_t line, int32_t column, bool quiet, std::u16string& result, void*)
{
    g_nQuietCalls += quiet ? 1 : 0;
    EXPECT_EQ(index, -1);
    EXPECT_EQ(line, -1);
    EXPECT_EQ(column, -1);
    if (++g_nScriptCalls == g_nScriptFailsAt)
        return 0;
    result = u"J";
    return 1;
}

// The local time source: 2031-03-04 07:00, its reads counted.
int g_nTimeReads = 0;
ov::CLocalTime FixedTime()
{
    ++g_nTimeReads;
    ov::CLocalTime time{};
    time.m_wYear = 2031;
    time.m_wMonth = 3;
    time.m_wDay = 4;
    time.m_wHour = 7;
    return time;
}

struct CHandlerRun {
    std::vector<CGrepReplacement> records;
    CGrepReplaceHeap heap;
    CBuf<char16_t, int> buffer;
    CGrepData run;
    CGrepDoc doc;
    CReports progress;
    CGrepMatchContext context;
    int calls = 0; ///< handler calls until one said stop (all of them when none did)

    CHandlerRun(const std::u16string& text, const char16_t* replace)
    {
        context.m_pGrepData = &run;
        context.m_pDoc = &doc;
        context.m_pOrigText = context.m_pBegin = context.m_pScanPos = text.data();
        context.m_pEnd = text.data() + text.size();  // no limit: none of the matches belongs to a next view
        context.m_pReplacements = &records;
        context.m_pReplaceHeap = &heap;
        context.m_pszReplace = replace;
        context.m_pbufReplace = &buffer;
        context.m_pszPath = u"/d/report.txt";
        context.m_pProgress = &progress;
        context.m_pfnClock = Clock;
        context.m_nFileSize = text.size() * 2;
        progress.m_nInterval = -1;
    }
    // Feeds the matches in order until the handler says stop; cancelAt sets the run's cancel
    // flag before the k-th call (threaded builds) or has the progress object answer cancel
    // at its k-th report (single-thread builds, whose clock then reports every call).
    void Feed(PFN_HANDLER handler, const std::vector<Span>& matches, int cancelAt)
    {
        progress.m_nCancelAt = cancelAt;
        for (const auto& [s, e] : matches) {
            ++calls;
            if (calls == cancelAt)
                run.m_bCancel.store(true);
            if (!handler(&context, context.m_pBegin + s, context.m_pBegin + e))
                return;
        }
    }
    std::vector<Record> Records() const
    {
        std::vector<Record> out;
        for (const CGrepReplacement& r : records)
            out.emplace_back(r.m_nStart, r.m_nEnd, Narrow(std::u16string(r.m_pszText, size_t(r.m_nLength))));
        return out;
    }
};

struct CHandlerRow {
    struct {
        const char* name;
        PFN_HANDLER handler;
        std::u16string text;
        std::vector<Span> matches;
        const char16_t* replace;
    } in;
    struct {
        uint64_t maxFound = 0;
        int64_t foundBefore = 0;
        int cancelAt = 0;
        int scriptFailsAt = 0;
        bool scriptsOff = false;  ///< the document does not allow scripts
        bool noHeap = false;      ///< the caller gives no replace heap
        uint64_t findFlags = 0;
        const ov::CLocalTime* time = nullptr;  ///< the run's local time
    } set;
    struct {
        ov::HRESULT status = 1;
        uint64_t count = 0;
        int calls = 0;
        std::vector<Record> records = {};
        int64_t growth = 0;
        int64_t maxGrowth = 0;
        int quietCalls = 0;
        int timeReads = 0;
    } want;
};

constexpr auto FirstT2 = FindInFileRegExW<true, GrepHandlerFirstMatch, GrepEngineRegex>;
constexpr auto FirstT7 = FindInFileRegExW<true, GrepHandlerFirstMatch, GrepEngineFuzzy>;
constexpr auto FirstS2 = FindInFileRegExW<false, GrepHandlerFirstMatch, GrepEngineRegex>;
constexpr auto FirstS7 = FindInFileRegExW<false, GrepHandlerFirstMatch, GrepEngineFuzzy>;
constexpr auto ReplaceT2 = FindInFileRegExW<true, GrepHandlerReplace, GrepEngineRegex>;
constexpr auto ReplaceT7 = FindInFileRegExW<true, GrepHandlerReplace, GrepEngineFuzzy>;
constexpr auto ReplaceS2 = FindInFileRegExW<false, GrepHandlerReplace, GrepEngineRegex>;
constexpr auto ReplaceS7 = FindInFileRegExW<false, GrepHandlerReplace, GrepEngineFuzzy>;

const ov::HRESULT Limit = StatusGrepMatchLimit;

// The local time a run gives its handlers: 1999-12-31.
const ov::CLocalTime RunTime = [] {
    ov::CLocalTime time{};
    time.m_wYear = 1999;
    time.m_wMonth = 12;
    time.m_wDay = 31;
    return time;
}();

} // namespace

TEST(GrepMatchHandlers, EachInstanceAsItsRowSays)
{
    const std::u16string crlf = u"ab\r\ncd";
    const CHandlerRow rows[] = {
        {{"first match: the empty one between CR and LF is none", FirstT2, crlf, {{3, 3}, {4, 5}}, nullptr}, {},
            {.status = 0, .count = 1, .calls = 2}},
        {{"first match: an empty one at the end stops with nothing counted", FirstT2, crlf, {{6, 6}, {0, 1}}, nullptr},
            {}, {.status = 1, .calls = 1}},
        {{"first match of a fuzzy pattern", FirstT7, crlf, {{0, 2}, {4, 6}}, nullptr}, {},
            {.status = 0, .count = 1, .calls = 1}},
        {{"first match, single thread", FirstS2, crlf, {{1, 2}}, nullptr}, {}, {.status = 0, .count = 1, .calls = 1}},
        {{"first match, single thread, fuzzy: nothing begins at the text's end", FirstS7, crlf, {{6, 6}}, nullptr}, {},
            {.status = 1, .calls = 1}},
        {{"no match", FirstT2, crlf, {}, nullptr}, {}, {}},
        {{"a cancel at the first call (threaded)", FirstT2, crlf, {{0, 1}}, nullptr}, {.cancelAt = 1},
            {.status = ov::E_ABORT, .calls = 1}},
        {{"a cancel at the first call (single thread)", FirstS7, crlf, {{0, 1}}, nullptr}, {.cancelAt = 1},
            {.status = ov::E_ABORT, .calls = 1}},
        {{"replace: overlapping matches give one record, growth -2", ReplaceT7, u"0123456789", {{2, 5}, {4, 7}}, u"x"},
            {}, {.status = 0, .count = 1, .calls = 2, .records = {{2, 5, "x"}}, .growth = -2}},
        {{"replace: growth adds up, its largest value kept", ReplaceS7, u"0123456789", {{0, 1}, {3, 4}, {5, 9}},
             u"long"},
            {},
            {.status = 0,
                .count = 3,
                .calls = 3,
                .records = {{0, 1, "long"}, {3, 4, "long"}, {5, 9, "long"}},
                .growth = 6,
                .maxGrowth = 6}},
        {{"replace: every fuzzy record a copy of the replace text", ReplaceT7, u"aa bb", {{0, 2}, {3, 5}}, u""}, {},
            {.status = 0, .count = 2, .calls = 2, .records = {{0, 2, ""}, {3, 5, ""}}, .growth = -4}},
        {{"replace: a template with the file's placeholders", ReplaceT2, u"a b", {{0, 1}, {2, 3}},
             u"[$(Filename)$(Ext)]"},
            {},
            {.status = 0,
                .count = 2,
                .calls = 2,
                .records = {{0, 1, "[report.txt]"}, {2, 3, "[report.txt]"}},
                .growth = 22,
                .maxGrowth = 22}},
        {{"replace: empty matches, none between CR and LF, none at the end", ReplaceS2, crlf,
             {{0, 0}, {3, 3}, {4, 4}, {6, 6}}, u"-"},
            {},
            {.status = 0, .count = 2, .calls = 4, .records = {{0, 0, "-"}, {4, 4, "-"}}, .growth = 2, .maxGrowth = 2}},
        {{"replace: the match limit keeps the match that reached it", ReplaceT7, u"a a a", {{0, 1}, {2, 3}, {4, 5}},
             u"b"},
            {.maxFound = 2}, {.status = Limit, .count = 2, .calls = 2, .records = {{0, 1, "b"}, {2, 3, "b"}}}},
        {{"replace: the limit counts other tasks' matches", ReplaceT7, u"a a a", {{0, 1}, {2, 3}}, u"b"},
            {.maxFound = 2, .foundBefore = 1}, {.status = Limit, .count = 1, .calls = 1, .records = {{0, 1, "b"}}}},
        {{"replace: a cancel at the second call (threaded)", ReplaceT2, u"a a a", {{0, 1}, {2, 3}, {4, 5}}, u"b"},
            {.cancelAt = 2}, {.status = ov::E_ABORT, .count = 1, .calls = 2, .records = {{0, 1, "b"}}}},
        {{"replace: a cancel at the second call (single thread)", ReplaceS2, u"a a a", {{0, 1}, {2, 3}, {4, 5}}, u"b"},
            {.cancelAt = 2}, {.status = ov::E_ABORT, .count = 1, .calls = 2, .records = {{0, 1, "b"}}}},
        {{"replace: a builder failing at match 2 stops with no record for it", ReplaceT2, u"a a a",
             {{0, 1}, {2, 3}, {4, 5}}, u"\\Jx"},
            {.scriptFailsAt = 2}, {.status = ov::E_FAIL, .count = 1, .calls = 2, .records = {{0, 1, "J"}}}},
        {{"replace: a script template with scripts not allowed fails, never written literally", ReplaceT2, u"a a",
             {{0, 1}, {2, 3}}, u"\\Jx"},
            {.scriptsOff = true}, {.status = ov::E_FAIL, .calls = 1}},
        {{"replace: no heap given: the context's own keeps every template's text", ReplaceS2, u"a b",
             {{0, 1}, {2, 3}}, u"<$(Ext)>"},
            {.noHeap = true},
            {.status = 0,
                .count = 2,
                .calls = 2,
                .records = {{0, 1, "<.txt>"}, {2, 3, "<.txt>"}},
                .growth = 10,
                .maxGrowth = 10}},
        {{"replace: no heap given, fuzzy", ReplaceT7, u"a b", {{0, 1}, {2, 3}}, u"zz"}, {.noHeap = true},
            {.status = 0,
                .count = 2,
                .calls = 2,
                .records = {{0, 1, "zz"}, {2, 3, "zz"}},
                .growth = 2,
                .maxGrowth = 2}},
        {{"replace: the item's quiet bit reaches the script", ReplaceT2, u"a a", {{0, 1}, {2, 3}}, u"\\Jx"},
            {.findFlags = ovFindReplaceQuiet},
            {.status = 0, .count = 2, .calls = 2, .records = {{0, 1, "J"}, {2, 3, "J"}}, .quietCalls = 2}},
        {{"replace: one local time for the run, the clock never read", ReplaceS2, u"a a", {{0, 1}, {2, 3}},
             u"\\Dyyyy\\E"},
            {.time = &RunTime},
            {.status = 0,
                .count = 2,
                .calls = 2,
                .records = {{0, 1, "1999"}, {2, 3, "1999"}},
                .growth = 6,
                .maxGrowth = 6}},
        {{"replace: without the run's time each expansion reads it", ReplaceS2, u"a a", {{0, 1}, {2, 3}},
             u"\\Dyyyy\\E"},
            {},
            {.status = 0,
                .count = 2,
                .calls = 2,
                .records = {{0, 1, "2031"}, {2, 3, "2031"}},
                .growth = 6,
                .maxGrowth = 6,
                .timeReads = 2}},
    };
    g_HostSettings.m_pfnRunReplaceScript = Script;
    ov::SetLocalTimeSource(FixedTime);
    for (const CHandlerRow& row : rows) {
        SCOPED_TRACE(row.in.name);
        CHandlerRun h(row.in.text, row.in.replace);
        h.doc.m_bReplaceScriptAllowed = !row.set.scriptsOff;
        h.context.m_nMaxFound = row.set.maxFound;
        h.run.m_nFound = row.set.foundBefore;
        h.run.m_nFindFlags = row.set.findFlags;
        h.context.m_pLocalTime = row.set.time;
        if (row.set.noHeap)
            h.context.m_pReplaceHeap = nullptr;
        g_nNow = 0;
        g_nTick = 1000; // every single-thread call reports
        g_nScriptCalls = 0;
        g_nScriptFailsAt = row.set.scriptFailsAt;
        g_nQuietCalls = 0;
        g_nTimeReads = 0;
        h.Feed(row.in.handler, row.in.matches, row.set.cancelAt);
        EXPECT_EQ(g_nQuietCalls, row.want.quietCalls);
        EXPECT_EQ(g_nTimeReads, row.want.timeReads);
        EXPECT_EQ(h.context.m_nStatus, row.want.status);
        EXPECT_EQ(h.context.m_nCount, row.want.count);
        EXPECT_EQ(h.calls, row.want.calls);
        EXPECT_EQ(h.Records(), row.want.records);
        EXPECT_EQ(h.context.m_nGrowth, row.want.growth);
        EXPECT_EQ(h.context.m_nMaxGrowth, row.want.maxGrowth);
        EXPECT_EQ(h.context.m_bReplaced, !row.want.records.empty());
        for (const CGrepReplacement& r : h.records) {
            EXPECT_NE(r.m_pszText, row.in.replace) << "a copy, not the replace text itself";
            EXPECT_NE(r.m_pszText, h.buffer.m_p) << "a copy, not the buffer the next match overwrites";
        }
    }
    g_HostSettings.m_pfnRunReplaceScript = nullptr;
    ov::SetLocalTimeSource(nullptr);
}

// The single-thread handlers look at the clock once per check interval of calls and report
// at most every 500 ms of it (a test may set another least time), with the position and the
// fraction of the file passed.
TEST(GrepMatchHandlers, ProgressAtTheIntervalAndEvery500Ms)
{
    const std::u16string text(100, u'a');
    struct {
        int32_t interval;
        int64_t tick;
        int64_t reads;
        std::vector<int64_t> positions;
        int64_t least = GrepProgressIntervalMs;
        double bytesPerUnit = 2.0;  ///< of a file of 2 bytes per unit (UTF-16)
        uint64_t size = 200;
    } rows[] = {
        {-1, 100, 12, {4, 9}},                     // every call reads the clock: reports at 500 and 1000 ms
        {3, 300, 4, {5, 11}},                      // calls 3, 6, 9, 12 read it (300 ... 1200 ms): at 600 and 1200
        {0, 1000, 0, {}},                          // never
        {-1, 499, 12, {1, 3, 5, 7, 9, 11}},        // 998 ms, 1996 ms ...: every second call
        {-1, 100, 12, {1, 3, 5, 7, 9, 11}, 200},   // a least time of 200 ms between reports
        {-1, 100, 12, {4, 9}, 500, 1.0, 100},      // a decoded file of one byte per unit
        {-1, 100, 12, {4, 9}, 500, 1.5, 150},      // a decoded file of 150 bytes in 100 units
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.interval) + " / " + std::to_string(row.tick));
        CHandlerRun h(text, u"b");
        h.progress.m_nInterval = row.interval;
        h.context.m_nProgressMs = row.least;
        h.context.m_dBytesPerUnit = row.bytesPerUnit;
        h.context.m_nFileSize = row.size;
        h.progress.m_nLastTime = 0;
        g_nNow = 0;
        g_nTick = row.tick;
        g_nReads = 0;
        std::vector<Span> matches;
        for (int k = 0; k < 12; ++k)
            matches.emplace_back(k * 8, k * 8 + 1);
        h.Feed(ReplaceS7, matches, 0);
        EXPECT_EQ(h.context.m_nCount, 12u);
        EXPECT_EQ(g_nReads, row.reads);
        EXPECT_EQ(h.progress.m_Positions, row.positions) << "the position is the matches counted before";
        for (size_t k = 0; k < row.positions.size(); ++k)
            EXPECT_EQ(h.progress.m_Fractions[k], row.positions[k] * 8 * 65536 / 100);
    }
}

// A one-file run's progress fraction follows its matches and the file loop's view starts
// but never steps back: a view begun before the last match reported keeps the match's
// fraction; a run of several files is not moved by matches.
TEST(GrepMatchHandlers, TheFileFractionNeverStepsBack)
{
    CGrepData run;
    CGrepFoundFile found;
    found.m_nSize = 1000;
    CGrepFileInfo file(found, &run.m_Heap, 65001);
    std::u16string text(100, u'a');
    CGrepScanView<char16_t> view;
    view.m_pText = text.data();
    view.m_pFile = &file;
    view.m_bOneFile = true;
    view.m_nFilePos = 500;
    view.m_dBytesPerUnit = 2.0;
    struct CStep {
        bool match;      ///< a match at unit at of the view, else a view start at file byte at
        int64_t at;
        int32_t shown;   ///< the fraction after the step
    };
    const CStep steps[] = {
        {true, 10, 520 * 65536 / 1000}, {false, 510, 520 * 65536 / 1000}, {true, 5, 520 * 65536 / 1000},
        {false, 700, 700 * 65536 / 1000}, {true, 200, 900 * 65536 / 1000}, {true, 300, 65536},
    };
    for (const CStep& step : steps) {
        SCOPED_TRACE(std::to_string(step.at));
        if (step.match)
            GrepMoveFileFraction(run, view, step.at);
        else
            GrepRaiseFileFraction(run, int32_t(double(step.at) * 65536.0 / 1000.0));
        EXPECT_EQ(run.m_nFileFraction, step.shown);
    }
    run.m_nFileFraction = 0;
    view.m_bOneFile = false;
    GrepMoveFileFraction(run, view, 50);
    EXPECT_EQ(run.m_nFileFraction, 0);
}

// No memory for a replacement's text: the escape leaves no record, no growth and no count.
TEST(GrepMatchHandlers, NoRecordHalfMade)
{
    const std::u16string text = u"a a";
    CHandlerRun h(text, u"bb");
    h.context.m_pProgress = nullptr;
    ov::detail::SetHeapRecordCap(ov::detail::LivePrivateHeaps());
    bool ended = true;
    auto feed = [&] { ended = ReplaceT7(&h.context, text.data(), text.data() + 1); };
    const bool returned = ov::CallCatchNoMemory(feed);
    ov::detail::SetHeapRecordCap(-1);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(h.records.empty());
    EXPECT_EQ(h.context.m_nGrowth, 0);
    EXPECT_EQ(h.context.m_nCount, 0u);
    EXPECT_FALSE(h.context.m_bReplaced);
    // With memory again the same call makes its record.
    EXPECT_TRUE(ReplaceT7(&h.context, text.data(), text.data() + 1));
    EXPECT_EQ(h.Records(), (std::vector<Record> {{0, 1, "bb"}}));
}

// Replacement texts: the placeholders are the file's (paths with $, \, a literal $(Path)
// and non-ASCII come out verbatim; the line count gives nothing), \r gives a carriage
// return, a group reference without an expression gives the matched text, the host's
// expression engine runs for \J, told whether to be quiet, and its failure is false, as is
// a \J template with scripts not allowed or no engine installed.
TEST(GrepMatchHandlers, ReplaceTextsWithTheFilesPlaceholders)
{
    static constexpr const char16_t* report = u"/d/sub/report.txt";
    const char16_t* const places = u"$(Path)|$(Dir)|$(Filename)|$(Ext)";
    struct {
        const char16_t* templ;
        const char16_t* matched;
        bool ok;
        std::string text;
        const char16_t* path = report;
        bool allowed = true;
        bool engine = true;
        bool quiet = true;
    } rows[] = {
        {places, nullptr, true, "/d/sub/report.txt|/d/sub|report|.txt"},
        {places, nullptr, true, "/d/$x/a$1.t$|/d/$x|a$1|.t$", u"/d/$x/a$1.t$"},
        {places, nullptr, true, "/d/a\\b/c\\0.txt|/d/a\\b|c\\0|.txt", u"/d/a\\b/c\\0.txt"},
        {places, nullptr, true, "/d/$(Path)/$(Ext).x|/d/$(Path)|$(Ext)|.x", u"/d/$(Path)/$(Ext).x"},
        {places, nullptr, true,
            "/d/\xC3\xA9t\xC3\xA9/\xF0\x9F\x98\x80.t\xC3\xAF|/d/\xC3\xA9t\xC3\xA9|\xF0\x9F\x98\x80|.t\xC3\xAF",
            u"/d/\u00E9t\u00E9/\U0001F600.t\u00EF"},
        {u"[$(Lines)]", nullptr, true, "[]"},  // a file being replaced has no line count
        {u"a\\rb", nullptr, true, "a\rb"}, {u"<\\0>", u"xy", true, "<xy>"}, {u"", nullptr, true, ""},
        {u"\\Dyyyy\\E|\\THH", nullptr, true, "2031|07"},  // the date and time of the replacement
        {u"\\\\D", nullptr, true, "\\D"},
        {u"\\Jx", nullptr, true, "J"},      // the host's replacement-expression engine
        {u"\\Jx", nullptr, true, "J", report, true, true, false},  // not quiet
        {u"\\Jfail", nullptr, false, ""},   // the engine failing
        {u"\\Jx", nullptr, false, "", report, false},        // scripts not allowed
        {u"\\J1+1", nullptr, false, "", report, true, false}, // no engine
    };
    CGrepDoc doc;
    doc.m_strPath = u"/other/document.txt";
    ov::SetLocalTimeSource(FixedTime);
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.templ) + " " + Narrow(row.path));
        doc.m_bReplaceScriptAllowed = row.allowed;
        g_HostSettings.m_pfnRunReplaceScript = row.engine ? Script : nullptr;
        g_nScriptCalls = 0;
        g_nQuietCalls = 0;
        g_nScriptFailsAt = row.ok ? 0 : 1;
        CBuf<char16_t, int> buffer;
        EXPECT_EQ(MakeGrepReplaceText(&doc, buffer, nullptr, row.templ, row.matched, row.path, nullptr, row.quiet),
                  row.ok);
        if (row.ok) {
            EXPECT_EQ(Narrow(buffer.m_p), row.text);
        }
        EXPECT_EQ(g_nQuietCalls, row.quiet ? g_nScriptCalls : 0);
        if (!row.allowed || !row.engine) {
            EXPECT_EQ(g_nScriptCalls, 0);
        }
    }
    // The run's time: the clock is not read.
    g_nTimeReads = 0;
    CBuf<char16_t, int> buffer;
    EXPECT_TRUE(MakeGrepReplaceText(&doc, buffer, nullptr, u"\\Dyyyy\\E", nullptr, report, &RunTime));
    EXPECT_EQ(Narrow(buffer.m_p), "1999");
    EXPECT_EQ(g_nTimeReads, 0);
    g_HostSettings.m_pfnRunReplaceScript = nullptr;
    ov::SetLocalTimeSource(nullptr);
}

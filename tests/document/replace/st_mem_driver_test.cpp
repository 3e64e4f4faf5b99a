// The single-threaded driver over lines in memory: the codes a request's flags choose
// (match mode, pass, one hit per line, per-worker heaps, the UTF-8 forms), every row of the
// three dispatch tables reaching its worker (recording fakes in the worker table) with its
// flag subset and end step, the replacement context, the scratch buffer, and the
// stand-ins' answer.

#include "core/document/replace/line/regex_steps.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/regex_literal.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using W = EStMemWorker;

// ---- Codes ------------------------------------------------------------------------------

TEST(StMemDriverTest, TheFlagsChooseTheMatchMode)
{
    struct CCase {
        const char* name;
        const char16_t* find;
        uint64_t flags;
        bool numRange;
        uint8_t mode;
    };
    // The rows pin an order of precedence: a parsed number range beats the regex flag, regex beats
    // fuzzy, and fuzzy beats case. Whole word, or a line break in the text (a lone \r counts),
    // then moves a plain find from the SIMPLE modes to the TEXT ones. The number-range flag
    // without a parsed range has no effect, and a null find text is accepted.
    const CCase cases[] = {
        {"number_range", u"1-9", ovExFindNumberRange | ovFindReplaceRegExp, true, MATCH_NUMBER_RANGE},
        {"number_flag_without_range", u"1-9", ovExFindNumberRange, false, MATCH_SIMPLE_NOCASE},
        {"regex_over_fuzzy", u"a.", ovFindReplaceRegExp | ovExFindFuzzy, false, MATCH_REGEX},
        {"fuzzy_over_case", u"abc", ovExFindFuzzy | ovFindReplaceCase, false, MATCH_FUZZY},
        {"case_whole_word", u"abc", ovFindReplaceCase | ovFindReplaceOnlyWord, false, MATCH_TEXT_CASE},
        {"case_multi_line", u"a\nb", ovFindReplaceCase, false, MATCH_TEXT_CASE},
        {"case_plain", u"abc", ovFindReplaceCase, false, MATCH_SIMPLE_CASE},
        {"nocase_whole_word", u"abc", ovFindReplaceOnlyWord, false, MATCH_TEXT_NOCASE},
        {"nocase_multi_line_cr", u"a\rb", 0, false, MATCH_TEXT_NOCASE},
        {"nocase_plain", u"abc", 0, false, MATCH_SIMPLE_NOCASE},
        {"null_find", nullptr, 0, false, MATCH_SIMPLE_NOCASE},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The casts to int make a failure print numbers; gtest would show a uint8_t as a
        // character.
        EXPECT_EQ(int(ChooseReplaceCodes(c.find, c.flags, c.numRange, -1, ReplaceKindFind).nMatchMode), int(c.mode));
    }
}

TEST(StMemDriverTest, TheRequestChoosesThePassAndItsBytes)
{
    struct CCase {
        const char* name;
        uint64_t flags;
        // Kind of extraction, or -1 when the request extracts nothing.
        int extractKind;
        uint8_t kind;
        uint8_t pass;
        uint8_t oneHit;
        uint8_t threadHeaps;
    };
    // Both bits with a replace request must give the Cells pass, while ovFindExtract alone with a
    // find request gives Extract.
    const uint64_t insertColumn = ovFindExtract | ovExFindInsertColumn;
    // One hit per line is the default of a find, and counting or selecting all turns it off.
    // Extraction kind 1 shows this: one hit by itself, every hit once ovFindCount is added.
    // Per-worker heaps are expected just for Rewrite and Cells, and FindCollectRecords takes them
    // away: a replace with records even becomes a Collect pass.
    const CCase cases[] = {
        {"find_all", 0, -1, ReplaceKindFind, ReplacePass::Collect, 1, 0},
        {"count", ovFindCount, -1, ReplaceKindFind, ReplacePass::Collect, 0, 0},
        {"select_all", ovFindSelectAll, -1, ReplaceKindFind, ReplacePass::Collect, 0, 0},
        {"replace_all", 0, -1, ReplaceKindReplace, ReplacePass::Rewrite, 0, 1},
        {"replace_all_kind_2_collects", 0, -1, 2, ReplacePass::Collect, 1, 0},
        {"replace_with_records", FindCollectRecords, -1, ReplaceKindReplace, ReplacePass::Collect, 0, 0},
        {"insert_column", insertColumn, 3, ReplaceKindReplace, ReplacePass::Cells, 0, 1},
        {"insert_column_collected", insertColumn | FindCollectRecords, 3, ReplaceKindReplace, ReplacePass::Cells, 0, 0},
        {"extract_lines", ovFindExtract, 1, ReplaceKindFind, ReplacePass::Extract, 1, 0},
        {"extract_lines_counted", ovFindExtract | ovFindCount, 1, ReplaceKindFind, ReplacePass::Extract, 0, 0},
        {"extract_matches", ovFindExtract, 3, ReplaceKindFind, ReplacePass::Extract, 0, 0},
        {"extract_file_names", ovFindExtract, 6, ReplaceKindFind, ReplacePass::Extract, 1, 0},
        {"filter", FindFilterPass, -1, ReplaceKindTest, ReplacePass::Collect, 1, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The find text stays a plain "abc" with no number range, so the flags, the extraction
        // kind and the request kind alone decide the outcome.
        const CReplaceCodes codes = ChooseReplaceCodes(u"abc", c.flags, false, c.extractKind, c.kind);
        EXPECT_EQ(int(codes.nPass), int(c.pass));
        EXPECT_EQ(int(codes.bOneHitPerLine), int(c.oneHit));
        EXPECT_EQ(int(codes.bThreadHeaps), int(c.threadHeaps));
    }
}

TEST(StMemDriverTest, TheFindFormsAreMadeOnlyWhereTheyServe)
{
    struct CCase {
        const char* name;
        const char16_t* find;
        uint64_t flags;
        bool numRange;
        uint8_t upper;
        uint8_t utf8;
    };
    const CCase cases[] = {
        {"plain_nocase", u"abc", 0, false, 1, 1},
        {"plain_case", u"abc", ovFindReplaceCase, false, 0, 1},
        {"whole_word", u"abc", ovFindReplaceOnlyWord, false, 0, 0},
        {"regex", u"a.c", ovFindReplaceRegExp, false, 0, 1},
        {"fuzzy", u"abc", ovExFindFuzzy, false, 0, 0},
        {"number_range", u"1-5", ovExFindNumberRange, true, 0, 0},
        // U+0250 is two UTF-8 bytes, its capital U+2C6F three: no raw-byte search ignoring
        // case.
        {"utf8_length_changes_nocase", u"x\u0250", 0, false, 1, 0},
        {"utf8_length_changes_case", u"x\u0250", ovFindReplaceCase, false, 0, 1},
        {"utf8_length_changes_regex", u"x\u0250", ovFindReplaceRegExp, false, 0, 1},
        {"accented_same_length", u"\u00e9t\u00e9", 0, false, 1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CReplaceCodes codes = ChooseReplaceCodes(c.find, c.flags, c.numRange, -1, ReplaceKindFind);
        EXPECT_EQ(int(codes.bFindUpper), int(c.upper));
        EXPECT_EQ(int(codes.bUtf8Forms), int(c.utf8));
    }
}

// ---- Dispatch ---------------------------------------------------------------------------

struct CCall {
    int slot;
    W worker;
    uint64_t subset;
    // Noted as a yes or no during the call, because the driver clears the pointer before it
    // returns.
    bool hadContext;
    // Size of the rebuild buffer at the moment the worker ran, which shows whether the driver had
    // grown it beforehand.
    int32_t scratch;
};

// Global because the workers are plain functions and can't carry a pointer to the fixture. Run
// empties it before each request, so an entry belongs to the latest one.
std::vector<CCall> g_calls;
// The hit count each fake reports. The fixture's constructor resets it to 0, so a test must set it
// after building the fixture and before calling Run.
int64_t g_nFoundByFake = 0;

// Slot and worker are template arguments, so every cell of the table gets a function of its own
// that knows its position. The odd return value lets Run check that the driver hands the worker's
// status back unchanged.
template <int TSlot, int TWorker>
ov::HRESULT Fake(CDocCore*, CThreadReplaceData*, CThreadUniqueData* thread, uint64_t subset)
{
    g_calls.push_back({TSlot, W(TWorker), subset, thread->m_pReplaceCtx != nullptr, thread->m_bufRebuilt.m_n});
    thread->nCount = g_nFoundByFake;
    return 0x1234;
}

// The caller names TSlot and the compiler deduces the worker pack from the index sequence. The
// fold then assigns one fake per worker: for slot 2 it stores Fake<2, 0>, Fake<2, 1> and so on up
// to W::Count.
template <int TSlot, size_t... TWorkers>
void FillSlot(CStMemWorkerTable& table, std::index_sequence<TWorkers...>)
{
    ((table.m_apfn[TSlot][TWorkers] = Fake<TSlot, int(TWorkers)>), ...);
}

// The outer half of the nested loop: one FillSlot call per mode slot. Slots and workers need
// separate functions because expanding both packs in one fold would pair them up instead of
// combining each with each.
template <size_t... TSlots>
CStMemWorkerTable MakeFakes(std::index_sequence<TSlots...>)
{
    CStMemWorkerTable table;
    (FillSlot<int(TSlots)>(table, std::make_index_sequence<size_t(W::Count)>()), ...);
    return table;
}

// Installs the fakes for its own lifetime. The driver is given a pointer to m_fakes, so the table
// has to live as long as it is installed; the destructor puts the former table back before the
// members are destroyed.
struct CDriverFixture {
    CDriverFixture() : m_fakes(MakeFakes(std::make_index_sequence<StMemModeSlots>()))
    {
        // EXPECT rather than ASSERT, since gtest's fatal assertions return from the function and
        // can't be used in a constructor.
        EXPECT_TRUE(FillDocument(m_doc, EDocStorage::Memory, u"alpha\nbeta gamma\n", m_file));
        m_before = SetStMemWorkersForTest(&m_fakes);
        g_calls.clear();
        g_nFoundByFake = 0;
    }
    ~CDriverFixture() { SetStMemWorkersForTest(m_before); }
    // Sends one request through the driver with fresh per-thread data and returns what the fake
    // saw. It also checks that exactly one worker ran, so tests that use it need not.
    CCall Run(CThreadReplaceData& data)
    {
        g_calls.clear();
        CThreadUniqueData thread;
        thread.m_pRegex = m_regex.get();
        EXPECT_EQ(ReplaceStrSTMem(&m_doc, &data, &thread), 0x1234);
        EXPECT_EQ(thread.m_pReplaceCtx, nullptr) << "the context lives for the call only";
        EXPECT_EQ(g_calls.size(), 1u);
        // With no call recorded, an empty CCall lets the test go on to report its mismatches
        // instead of reading past the end of the vector.
        return g_calls.empty() ? CCall{} : g_calls[0];
    }
    CStMemWorkerTable m_fakes;
    const CStMemWorkerTable* m_before = nullptr;
    CTestDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    // The deleter is a function pointer, so it must be given here even though the pointer starts
    // out null; such a unique_ptr has no default constructor.
    std::unique_ptr<CRegex, CRegex* (*)(CRegex*)> m_regex{nullptr, DeleteRegexHost};
};

struct CRoute {
    const char* name;
    uint8_t pass;
    uint64_t flags;
    // Not always 0 or 1: the extract rows use 2 on purpose. A wholeDoc of 2 still counts as whole,
    // but a oneHit of 2 chooses the worker for all hits, so for that table only the exact value 1
    // means one hit.
    uint8_t oneHit, wholeDoc, findFirst, multiLine;
    W worker;
    // The flags the worker must receive, which can differ from the request's: ovFindCount picks a
    // counting worker but is not passed on, and the bookmark and select-all rows gain the mark
    // bit.
    uint64_t subset;
    // Whether the document must be flagged as having found lines after a worker that reports hits.
    bool endStep;
    // Whether the scratch buffer must be ready before the worker starts. The find-first rows are
    // the ones that expect it untouched.
    bool grown;
};

const uint64_t Mark = FindMarkFound;

/// Every row of the three tables, for a mode without special rows (plain ignoring case).
const CRoute Routes[] = {
    // Table 1.
    {"rewrite_whole", ReplacePass::Rewrite, 0, 0, 1, 0, 0, W::RewriteWhole, 0, false, true},
    {"rewrite_ranged", ReplacePass::Rewrite, 0, 0, 0, 0, 0, W::RewriteRanged, 0, false, true},
    {"cells", ReplacePass::Cells, 0, 0, 1, 0, 0, W::Cells, Mark, true, true},
    // Table 2.
    {"extract_first_whole", ReplacePass::Extract, 0, 1, 2, 0, 0, W::ExtractFirstWhole, Mark, true, true},
    {"extract_first_ranged", ReplacePass::Extract, 0, 1, 0, 0, 0, W::ExtractFirstRanged, Mark, true, true},
    {"extract_all_whole", ReplacePass::Extract, 0, 2, 1, 0, 0, W::ExtractAllWhole, Mark, true, true},
    {"extract_all_ranged", ReplacePass::Extract, 0, 0, 0, 0, 0, W::ExtractAllRanged, Mark, true, true},
    // Table 3.
    {"filter", ReplacePass::Collect, FindFilterPass, 1, 1, 0, 0, W::PresenceWhole, FindFilterPass, false, true},
    {"filter_wins", 9, FindFilterPass | ovFindBookmark | ovFindSelectAll, 1, 0, 0, 0, W::PresenceRanged,
     FindFilterPass, false, true},
    {"bookmark", ReplacePass::Collect, ovFindBookmark, 1, 1, 0, 0, W::PresenceWhole, ovFindBookmark | Mark, true, true},
    {"bookmark_over_select_all", ReplacePass::Collect, ovFindBookmark | ovFindSelectAll, 0, 1, 0, 0, W::PresenceWhole,
     ovFindBookmark | Mark, true, true},
    {"select_all", ReplacePass::Collect, ovFindSelectAll, 0, 0, 0, 0, W::RangesRanged, ovFindSelectAll | Mark, true,
     true},
    {"records", ReplacePass::Collect, FindCollectRecords, 0, 1, 0, 0, W::InfosWhole, FindCollectRecords, false, true},
    {"mark_one_hit", ReplacePass::Collect, Mark, 1, 1, 0, 0, W::PresenceWhole, Mark, true, true},
    {"mark_every_hit", ReplacePass::Collect, Mark | ovFindCount, 0, 0, 0, 0, W::CountRanged, Mark, true, true},
    {"plain_count", ReplacePass::Collect, ovFindCount, 0, 1, 0, 0, W::CountWhole, 0, false, true},
    {"plain_presence", ReplacePass::Collect, 0, 1, 0, 0, 0, W::PresenceRanged, 0, false, true},
    {"first_next", ReplacePass::Collect, ovFindNext, 1, 1, 1, 0, W::FirstNextWhole, 0, false, false},
    {"first_next_by_extract_bit", ReplacePass::Collect, ovFindExtract, 1, 0, 1, 0, W::FirstNextRanged, 0, false, false},
    {"first_prev", ReplacePass::Collect, ovFindReplaceCase, 1, 1, 1, 0, W::FirstPrevWhole, 0, false, false},
    {"first_prev_ranged", ReplacePass::Collect, 0, 1, 0, 1, 0, W::FirstPrevRanged, 0, false, false},
};

TEST(StMemDriverTest, EveryRowReachesItsWorkerWithItsSubsetAndEndStep)
{
    for (const CRoute& r : Routes) {
        SCOPED_TRACE(r.name);
        // Each row runs in three modes: the slot must follow the mode while the worker, subset and
        // end step stay the same.
        for (const uint8_t mode : {MATCH_TEXT_NOCASE, MATCH_SIMPLE_CASE, MATCH_FUZZY}) {
            // A new document each time, because the found flag checked below would otherwise carry
            // over from the previous run.
            CDriverFixture f;
            CThreadReplaceData data;
            data.m_nMatchMode = mode;
            data.m_nOperation = r.pass;
            data.m_nFlags = r.flags;
            data.m_bOneHitPerLine = r.oneHit;
            data.m_bWholeDoc = r.wholeDoc;
            data.m_bFindFirst = r.findFirst;
            // Must be above zero, or no row would reach its end step and the check on the found
            // flag would fail.
            g_nFoundByFake = 3;
            const CCall call = f.Run(data);
            EXPECT_EQ(call.slot, StMemModeSlot(mode));
            EXPECT_EQ(int(call.worker), int(r.worker));
            EXPECT_EQ(call.subset, r.subset);
            EXPECT_EQ(call.scratch > 0, r.grown);
            EXPECT_EQ(f.m_doc.m_bFoundLines.load(), r.endStep ? 1 : 0);
        }
    }
}

TEST(StMemDriverTest, TheEndStepNeedsAFindAndNoFindFirst)
{
    // Each tuple holds the hits reported, the find-first flag and the expected found flag. The
    // Cells pass has an end step, so only the count and find-first can hold it back: 2 hits set
    // the flag, while 0 hits, or 2 hits with find-first, leave it clear.
    for (const auto& [found, findFirst, marks] : {std::tuple{0, 0, 0}, std::tuple{2, 0, 1}, std::tuple{2, 1, 0}}) {
        CDriverFixture f;
        CThreadReplaceData data;
        data.m_nOperation = ReplacePass::Cells;
        data.m_bFindFirst = uint8_t(findFirst);
        g_nFoundByFake = found;
        f.Run(data);
        EXPECT_EQ(f.m_doc.m_bFoundLines.load(), marks) << found << " " << findFirst;
    }
}

TEST(StMemDriverTest, ModesReachTheirSlotsAndEveryOtherValueTheRegexWorkers)
{
    struct CCase {
        uint8_t mode;
        int slot;
        bool context;
    };
    // Modes 0, 1, 3, 4, 5 and 7 map to slots 0 to 5; mode 2 and the values without a slot of their
    // own, such as 6, 8 and 200, share slot 6. A replacement context is expected in slots 4 and 6
    // alone.
    const CCase cases[] = {{0, 0, false}, {1, 1, false}, {3, 2, false}, {4, 3, false}, {5, 4, true},
                           {7, 5, false}, {2, 6, true},  {6, 6, true},  {8, 6, true},  {200, 6, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        CDriverFixture f;
        CThreadReplaceData data;
        data.m_nMatchMode = c.mode;
        data.m_nFlags = ovFindSelectAll;
        const CCall call = f.Run(data);
        EXPECT_EQ(call.slot, c.slot);
        EXPECT_EQ(call.hadContext, c.context);
    }
}

TEST(StMemDriverTest, RegexRecordsUseTheSelectAllWorkers)
{
    for (const uint8_t whole : {0, 1}) {
        CDriverFixture f;
        CThreadReplaceData data;
        data.m_nMatchMode = MATCH_REGEX;
        data.m_nFlags = FindCollectRecords;
        data.m_bWholeDoc = whole;
        const CCall call = f.Run(data);
        // In the plain modes the same flag leads to the Infos workers. Here the Ranges workers
        // take over, yet the subset still carries FindCollectRecords, so the worker can tell the
        // two requests apart.
        EXPECT_EQ(call.worker, whole ? W::RangesWhole : W::RangesRanged);
        EXPECT_EQ(call.subset, FindCollectRecords);
    }
}

TEST(StMemDriverTest, MultiLineFindsTakeTheirTreeOnlyInModesZeroAndOne)
{
    struct CCase {
        uint8_t mode, whole;
        W worker;
    };
    // All four rows ask for select all with the multi-line byte set. The two TEXT modes go to the
    // multi-line workers; the other two ignore the byte and keep their usual Ranges workers.
    const CCase cases[] = {{MATCH_TEXT_NOCASE, 1, W::MultiLineWhole},
                           {MATCH_TEXT_CASE, 0, W::MultiLineRanged},
                           {MATCH_SIMPLE_CASE, 1, W::RangesWhole},
                           {MATCH_REGEX, 0, W::RangesRanged}};
    for (const CCase& c : cases) {
        CDriverFixture f;
        CThreadReplaceData data;
        data.m_nMatchMode = c.mode;
        data.m_nFlags = ovFindSelectAll;
        data.m_bMultiLine = 1;
        data.m_bWholeDoc = c.whole;
        EXPECT_EQ(int(f.Run(data).worker), int(c.worker)) << int(c.mode);
    }
}

TEST(StMemDriverTest, TheScratchBufferGrowsOnlyWhenTooSmall)
{
    CDriverFixture f;
    // The size the driver requires, in UTF-16 units: the larger of the two line lengths plus 96.
    // If that larger length were 10, need would be 106, so a buffer of 105 is replaced while 106
    // and 146 are kept.
    const int64_t need = std::max<int64_t>(f.m_doc.m_nLongestLine, f.m_doc.m_nMaxLineLength) + 96;
    CThreadReplaceData data;
    data.m_nOperation = ReplacePass::Rewrite;
    for (const int64_t have : {need - 1, need, need + 40}) {
        CThreadUniqueData thread;
        // m_n counts char16_t units, so the byte size is twice as large.
        thread.m_bufRebuilt.m_p = static_cast<char16_t*>(ov::AlignedAlloc(uint64_t(have) * 2, 64));
        thread.m_bufRebuilt.m_n = int(have);
        char16_t* const before = thread.m_bufRebuilt.m_p;
        EXPECT_EQ(ReplaceStrSTMem(&f.m_doc, &data, &thread), 0x1234);
        if (have >= need) {
            // An unchanged pointer and size show that a buffer of exactly the needed size is
            // already enough.
            EXPECT_EQ(thread.m_bufRebuilt.m_p, before) << have;
            EXPECT_EQ(thread.m_bufRebuilt.m_n, have);
        } else {
            // Only the size is compared, as an allocator may hand out the same address again.
            // Growth adds the slack on top of the need.
            EXPECT_EQ(thread.m_bufRebuilt.m_n, need + CLineBuf::Slack);
        }
    }
}

/// Captures the replacement context while the worker runs, and the literals its
/// required-literal test holds (the test lives on the driver's frame).
CRegExpReplaceData g_seenContext;
std::vector<std::u16string> g_seenLiterals;
ov::HRESULT CaptureContext(CDocCore*, CThreadReplaceData*, CThreadUniqueData* thread, uint64_t)
{
    // A shallow copy: its m_pPrefilter dangles once the driver returns. The test may compare the
    // other pointers by address but must read the literals from g_seenLiterals.
    g_seenContext = *thread->m_pReplaceCtx;
    const ov::CRegexPrefilter* test = thread->m_pReplaceCtx->m_pPrefilter;
    // Without a required-literal test the list is emptied, so literals from an earlier case can't
    // linger.
    g_seenLiterals = test ? test->Literals() : std::vector<std::u16string>();
    return 0;
}

TEST(StMemDriverTest, TheRegexContextIsPreparedOncePerRequest)
{
    struct CCase {
        const char* name;
        uint64_t flags;
        uint8_t pass;
        const char16_t* replace;
        std::vector<std::u16string> literals;  // of the required-literal test
        // Whether the context must point at the thread's record list; the rewrite row expects null
        // although the thread supplies one.
        bool infos;
        bool expand;
        // Length of a replacement taken literally, 2 for "xy". The rows with a $ or a backslash
        // expand the template for each match and expect 0.
        int32_t replaceLen;
    };
    const CCase cases[] = {
        {"case_gets_the_literal", ovFindReplaceCase, ReplacePass::Collect, u"xy", {u"alpha"}, true, false, 2},
        {"nocase_gets_the_literal_in_ascii_case_variants", 0, ReplacePass::Collect, u"xy", {u"alpha"}, true, false, 2},
        {"rewrite_collects_no_records", ovFindReplaceCase, ReplacePass::Rewrite, u"$1", {u"alpha"}, false, true, 0},
        {"backslash_expands", ovFindSelectAll, ReplacePass::Collect, u"a\\n", {u"alpha"}, true, true, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDriverFixture f;
        // A copy of the fakes with just the regex slot changed. Every worker in that slot is
        // replaced because the cases differ in pass and flags and so reach different ones.
        CStMemWorkerTable table = f.m_fakes;
        for (auto& worker : table.m_apfn[StMemRegexSlot])
            worker = CaptureContext;
        // The returned table is ignored on purpose: the fixture's destructor restores the one from
        // before the test, and no request runs between the end of this copy and that restore.
        SetStMemWorkersForTest(&table);
        CThreadReplaceData data;
        const std::u16string pattern = u"alpha(\\d+)";
        data.m_pszFind = pattern.c_str();
        data.m_pszReplace = c.replace;
        data.m_nMatchMode = MATCH_REGEX;
        data.m_nFlags = c.flags;
        data.m_nOperation = c.pass;
        data.m_bOneHitPerLine = 1;
        CHistoryHeap heap;
        data.m_pHeap = &heap;
        CThreadUniqueData thread;
        std::vector<CReplaceInfo> infos;
        std::vector<CRange> ranges;
        thread.m_pReplaceInfos = &infos;
        thread.m_pRanges = &ranges;
        // Cleared so that values captured in the previous case can't satisfy the checks below.
        g_seenContext = CRegExpReplaceData();
        // Status 0 also proves that CaptureContext ran, since the fakes in the other slots return
        // 0x1234.
        EXPECT_EQ(ReplaceStrSTMem(&f.m_doc, &data, &thread), 0);
        EXPECT_EQ(g_seenLiterals, c.literals);
        EXPECT_EQ(g_seenContext.m_pReplaceInfos, c.infos ? &infos : nullptr);
        EXPECT_EQ(g_seenContext.m_pRanges, &ranges);
        EXPECT_EQ(g_seenContext.m_pInfoHeap, &heap);
        EXPECT_NE(heap.m_hHeap, nullptr) << "the heap is made ready";
        EXPECT_EQ(g_seenContext.m_bExpand != 0, c.expand);
        EXPECT_EQ(g_seenContext.m_nReplaceLen, c.replaceLen);
        EXPECT_EQ(g_seenContext.m_bFirstMatchOnly, 1);
        EXPECT_EQ(g_seenContext.m_bRewrite != 0, c.pass == ReplacePass::Rewrite);
        EXPECT_EQ(g_seenContext.m_nColumn, -1);
    }
}

TEST(StMemDriverTest, TheStandInsAnswerNotImplemented)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"one\ntwo\n", file));
    // Every pass over lines in memory is built (their own tests); a cell request in a
    // document without separated values finds no columns and changes nothing.
    {
        CThreadReplaceData data;
        data.m_nOperation = ReplacePass::Cells;
        data.m_bColumns = 1;
        CThreadUniqueData thread;
        thread.nBlockEnd = doc.GetLineCount();
        // Goes through ReplaceStrST with the real workers, as no fixture is in place here.
        EXPECT_EQ(ReplaceStrST(&doc, &data, &thread), 0);
        EXPECT_EQ(data.m_nResultLines.load(), 0);
        EXPECT_EQ(doc.m_bFoundLines.load(), 0);
    }
    // A multi-line count in a document shown as hexadecimal waits for the wide-file
    // driver's workers.
    {
        const std::u16string find = u"one\ntwo";
        CFindLines pieces;
        // The find text split at its line break, one entry per line with its length; the lengths
        // exclude the break, so 3 + 3 + 1 gives the 7 units of m_nFindLen.
        pieces.m_aPieces = {{u"one", 3, LineEndLf}, {u"two", 3, LineEndCrLf}};
        CThreadReplaceData data;
        data.m_pszFind = find.c_str();
        data.m_nFindLen = int32_t(find.size());
        data.m_bMultiLine = 1;
        data.m_pFindLines = &pieces;
        data.m_nFlags = ovFindCount;
        data.m_bWholeDoc = 1;
        doc.m_nCodePage = 65540;
        CThreadUniqueData thread;
        thread.nBlockEnd = doc.GetLineCount();
        EXPECT_EQ(ReplaceStrST(&doc, &data, &thread), ov::E_NOTIMPL);
        // The refusal must leave the count untouched.
        EXPECT_EQ(thread.nCount, 0);
        doc.m_nCodePage = 65001;
    }
    // The same text held as a UTF-8 file instead of lines in memory: even a request with default
    // settings is answered with E_NOTIMPL.
    CTestDoc fileDoc;
    ASSERT_TRUE(FillDocument(fileDoc, EDocStorage::Utf8File, u"one\ntwo\n", file));
    CThreadReplaceData data;
    CThreadUniqueData thread;
    EXPECT_EQ(ReplaceStrST(&fileDoc, &data, &thread), ov::E_NOTIMPL);
}

}  // namespace

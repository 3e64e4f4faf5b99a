// Pages of matches taken inside one call of the find against pages made of one call per
// match (the road before it): seeded documents and patterns, every page of a walk compared
// whole.

#include "core/document/find/candidate_line.h"
#include "core/document/find/find_setup.h"

#include "tests/document/find/find_model.h"
#include "tests/document/join/alloc_countdown.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/team.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using find_model::CFindDoc;

// Sets the threads the core may use, and gives back the old count when the scope ends (also
// when a fatal assertion returns early).
class CMaxThreadScope {
public:
    explicit CMaxThreadScope(int threads) : m_nSaved(g_nMaxThread) { g_nMaxThread = threads; }
    ~CMaxThreadScope() { g_nMaxThread = m_nSaved; }
    CMaxThreadScope(const CMaxThreadScope&) = delete;
    CMaxThreadScope& operator=(const CMaxThreadScope&) = delete;

private:
    int m_nSaved;
};

constexpr uint64_t Next = ovFindNext, Case = ovFindReplaceCase, RegExp = ovFindReplaceRegExp,
                   Word = ovFindReplaceOnlyWord, Crlf = ovExFindSeparateCRLF, Fuzzy = ovExFindFuzzy,
                   Range = ovExFindNumberRange;

// Lines of short parts of text (letters in both cases, spaces, é, a surrogate pair), now and then
// a long one, joined by CR LF, LF or CR.
std::u16string RandomText(std::mt19937& random)
{
    static const char16_t* const Parts[] = {u"a", u"b", u"ab", u"aa", u"A", u"AB", u" ", u"x", u"\u00e9",
                                             u"\U0001F600", u"ERROR", u"error"};
    static const char16_t* const Ends[] = {u"\r\n", u"\n", u"\r"};
    std::u16string text;
    const int lines = 1 + int(random() % 30);
    for (int line = 0; line < lines; ++line) {
        const int parts = random() % 12 == 0 ? 300 : int(random() % 9);
        for (int k = 0; k < parts; ++k)
            text += Parts[random() % std::size(Parts)];
        if (line + 1 < lines || random() % 2)
            text += Ends[random() % std::size(Ends)];
    }
    return text;
}

struct CWalkPattern {
    std::u16string find;
    uint64_t flags;
};

// Plain texts that overlap themselves or span line ends, whole words, expressions with
// groups, empty matches and anchors, each matching case and not.
const CWalkPattern Patterns[] = {
    {u"a", 0},         {u"a", Case},           {u"aa", Case},          {u"ab", 0},
    {u"b\na", Case},   {u"a\r\nA", Crlf},      {u"error", 0},          {u"ab", Word},
    {u"\U0001F600", 0}, {u"(a)(b)?", RegExp},  {u"(a)(b)?", RegExp | Case}, {u"a*", RegExp},
    {u"^", RegExp},    {u"$", RegExp},         {u"b$", RegExp},        {u"(?=a)", RegExp},
    {u"a\\nb", RegExp}, {u"[ab]+", RegExp | Case}, {u"x|", RegExp},    {u"E(R+)O", RegExp},
};

struct CWalkedPage {
    uint32_t status;
    CFindMatchesResult r;
};

// Every page from first (null: the document's start) until one has no more.
// oneScan: the one walk's plain searches in one scan (else a scan each).
std::vector<CWalkedPage> Walk(CDocCore& doc, const CWalkPattern& pattern, int64_t size, bool oneWalk,
                              const CPointU* first = nullptr, const std::atomic<bool>* cancel = nullptr,
                              bool oneScan = true)
{
    doc.m_findTuning.m_bPageOneWalk = oneWalk;
    doc.m_findTuning.m_bPageOneScan = oneScan;
    std::vector<CWalkedPage> pages;
    CPointU next;
    const CPointU* start = first;
    for (int guard = 0; guard < 100000; ++guard) {
        CWalkedPage page;
        page.status = uint32_t(
            doc.FindMatchesPage(pattern.find.c_str(), pattern.flags | Next, nullptr, start, size, 7, page.r, cancel));
        pages.push_back(page);
        if (page.status != 0 || !page.r.m_bMore)
            break;
        next = page.r.m_ptNext;
        start = &next;
    }
    doc.m_findTuning.m_bPageOneWalk = true;
    doc.m_findTuning.m_bPageOneScan = true;
    return pages;
}

void ExpectSamePages(const std::vector<CWalkedPage>& got, const std::vector<CWalkedPage>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t p = 0; p < got.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "page " << p);
        const CFindMatchesResult& a = got[p].r;
        const CFindMatchesResult& b = want[p].r;
        EXPECT_EQ(got[p].status, want[p].status);
        EXPECT_EQ(a.m_nMatches, b.m_nMatches);
        EXPECT_EQ(a.m_nLines, b.m_nLines);
        EXPECT_EQ(a.m_bMore, b.m_bMore);
        if (a.m_bMore && b.m_bMore) {
            EXPECT_EQ(a.m_ptNext.x, b.m_ptNext.x);
            EXPECT_EQ(a.m_ptNext.y, b.m_ptNext.y);
        }
        ASSERT_EQ(a.m_items.size(), b.m_items.size());
        for (size_t k = 0; k < a.m_items.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "match " << k);
            const CFindMatchesItem& x = a.m_items[k];
            const CFindMatchesItem& y = b.m_items[k];
            EXPECT_EQ(x.m_ptStart.x, y.m_ptStart.x);
            EXPECT_EQ(x.m_ptStart.y, y.m_ptStart.y);
            EXPECT_EQ(x.m_ptEnd.x, y.m_ptEnd.x);
            EXPECT_EQ(x.m_ptEnd.y, y.m_ptEnd.y);
            EXPECT_EQ(x.m_strText, y.m_strText);
            EXPECT_EQ(x.m_groups, y.m_groups);
        }
    }
}

TEST(FindPageWalk, PagesTakenInOneCallEqualPagesOfOneCallPerMatch)
{
    size_t matches = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 random(seed);
        const std::u16string text = RandomText(random);
        // The storages in turn: lines in memory and lines read from their files.
        const EDocStorage storage = AllDocStorages[seed % std::size(AllDocStorages)];
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        for (const CWalkPattern& pattern : Patterns) {
            for (const int64_t size : {int64_t(1), int64_t(2), int64_t(3), int64_t(7), int64_t(1000)}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " storage " << DocStorageName(storage)
                                                << " pattern " << std::string(pattern.find.begin(), pattern.find.end())
                                                << " flags " << pattern.flags << " pages of " << size);
                const std::vector<CWalkedPage> oneWalk = Walk(doc, pattern, size, true);
                const std::vector<CWalkedPage> perMatch = Walk(doc, pattern, size, false);
                ExpectSamePages(oneWalk, perMatch);
                // The one walk's plain searches as a scan each.
                ExpectSamePages(Walk(doc, pattern, size, true, nullptr, nullptr, false), perMatch);
                if (size == 1000)
                    for (const CWalkedPage& page : perMatch)
                        matches += page.r.m_items.size();
                if (HasFailure())
                    return;
            }
        }
    }
    // The documents hold matches of every kind, so the pages are not trivially empty.
    EXPECT_GT(matches, 3000u);
}

// The line whose load during a page sets the cancel or cuts the file short (-1: none).
int64_t g_nHookLine = -1;
std::atomic<bool>* g_pCancel = nullptr;
std::string g_strCutPath;

bool CancelAtLine(int64_t line)
{
    if (line == g_nHookLine && g_pCancel)
        g_pCancel->store(true);
    return false;
}

bool CutFileAtLine(int64_t line)
{
    if (line == g_nHookLine && !g_strCutPath.empty()) {
        EXPECT_EQ(::truncate(g_strCutPath.c_str(), 10), 0);
        g_strCutPath.clear();
    }
    return false;
}

// Lines of short parts of text with numbers among them, joined by CR LF, LF or CR.
std::u16string RandomRowText(std::mt19937& random)
{
    static const char16_t* const Parts[] = {u"a", u"b", u"ab", u"A", u" ", u"12", u"3", u"7.5", u"error", u"\u00e9"};
    static const char16_t* const Ends[] = {u"\r\n", u"\n", u"\r"};
    std::u16string text;
    const int lines = 8 + int(random() % 30);
    for (int line = 0; line < lines; ++line) {
        const int parts = int(random() % 12);
        for (int k = 0; k < parts; ++k)
            text += Parts[random() % std::size(Parts)];
        text += line == 0 ? u"\r\n" : Ends[random() % std::size(Ends)];
    }
    return text;
}

enum class EWalkStart { DocStart, InsideALine, PastALineEnd, BetweenCrAndLf };

struct CWalkRow {
    const char* name;
    CWalkPattern pattern;
    EWalkStart start;
    bool filter;
};

TEST(FindPageWalk, OtherRoadsOfAPageEqualOneCallPerMatch)
{
    // Fuzzy finds loop inside the call too; number ranges take the page's own loop; a line
    // filter runs the scans of visible lines; the first page may start anywhere in a line.
    const CWalkRow rows[] = {
        {"fuzzy", {u"ab", Fuzzy}, EWalkStart::DocStart, false},
        {"fuzzy_case", {u"eror", Fuzzy | Case}, EWalkStart::DocStart, false},
        {"number_range", {u"[1,5]", Range}, EWalkStart::DocStart, false},
        {"number_range_inside_a_line", {u"[3,20]", Range}, EWalkStart::InsideALine, false},
        {"filter_plain", {u"a", 0}, EWalkStart::DocStart, true},
        {"filter_regex", {u"(a)(b)?", RegExp}, EWalkStart::DocStart, true},
        {"filter_across_lines", {u"b\na", Case}, EWalkStart::DocStart, true},
        {"filter_fuzzy", {u"ab", Fuzzy}, EWalkStart::DocStart, true},
        {"inside_a_line", {u"a", 0}, EWalkStart::InsideALine, false},
        {"inside_a_line_regex", {u"a*", RegExp}, EWalkStart::InsideALine, false},
        {"past_a_line_end", {u"a", 0}, EWalkStart::PastALineEnd, false},
        {"past_a_line_end_regex", {u"^", RegExp}, EWalkStart::PastALineEnd, false},
        {"between_cr_and_lf", {u"a", Case}, EWalkStart::BetweenCrAndLf, false},
        {"between_cr_and_lf_line_end", {u"\r\na", Crlf}, EWalkStart::BetweenCrAndLf, false},
        {"between_cr_and_lf_regex", {u"$", RegExp}, EWalkStart::BetweenCrAndLf, false},
        // A start past the text widens the first search's span; the next searches do not.
        {"past_a_line_end_crlf", {u"a", Crlf}, EWalkStart::PastALineEnd, false},
        {"between_cr_and_lf_crlf", {u"a", Crlf}, EWalkStart::BetweenCrAndLf, false},
    };
    size_t matches[std::size(rows)] = {};
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        const std::u16string text = RandomRowText(random);
        const EDocStorage storage = AllDocStorages[seed % std::size(AllDocStorages)];
        for (size_t r = 0; r < std::size(rows); ++r) {
            const CWalkRow& row = rows[r];
            CFindDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            if (row.filter) {
                for (int64_t line = 1; line < doc.GetLineCount(); line += 3)
                    doc.RecordAt(line)->m_byFlags |= LINE_HIDDEN;
                SetFilterInForce(doc, true);
            }
            // Line 0 ends in CR LF.
            const int64_t len = doc.GetLineLength(0, true);
            CPointU first{0, 0};
            switch (row.start) {
            case EWalkStart::DocStart: break;
            case EWalkStart::InsideALine: first = CPointU{len / 2, 0}; break;
            case EWalkStart::PastALineEnd: first = CPointU{len + 5, 0}; break;
            case EWalkStart::BetweenCrAndLf: first = CPointU{len + 1, 0}; break;
            }
            for (const int64_t size : {int64_t(1), int64_t(3), int64_t(1000)}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " storage " << DocStorageName(storage) << " row "
                                                << row.name << " pages of " << size);
                const std::vector<CWalkedPage> perMatch = Walk(doc, row.pattern, size, false, &first);
                ExpectSamePages(Walk(doc, row.pattern, size, true, &first), perMatch);
                // The one walk's plain searches as a scan each.
                ExpectSamePages(Walk(doc, row.pattern, size, true, &first, nullptr, false), perMatch);
                if (HasFailure())
                    return;
                if (size == 1000)
                    for (const CWalkedPage& page : perMatch)
                        matches[r] += page.r.m_items.size();
            }
        }
    }
    // Every row finds matches, so no row compares empty pages only.
    for (size_t r = 0; r < std::size(rows); ++r)
        EXPECT_GT(matches[r], 0u) << rows[r].name;
}

TEST(FindPageWalk, CancelDuringAPageEndsBothRoadsAlike)
{
    // The cancel is set while the page reads a line of its file: both roads stop with the
    // cancelled status and answer no match.
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += (i % 3 == 0 ? u"ab error ab\n" : u"other\r\n");
    const CWalkPattern patterns[] = {{u"ab", 0}, {u"(a)(b)?", RegExp}, {u"ab", Fuzzy}, {u"b\nother", Case}};
    for (const int64_t cancelLine : {int64_t(0), int64_t(1), int64_t(57), int64_t(199)}) {
        for (const CWalkPattern& pattern : patterns) {
            SCOPED_TRACE(testing::Message() << "cancel at line " << cancelLine << " pattern "
                                            << std::string(pattern.find.begin(), pattern.find.end()));
            std::vector<CWalkedPage> roads[2];
            for (const bool oneWalk : {true, false}) {
                CFindDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, text, file));
                std::atomic<bool> cancel{false};
                g_pCancel = &cancel;
                g_nHookLine = cancelLine;
                doc.m_findTuning.m_pfnLoadFails = CancelAtLine;
                roads[oneWalk ? 0 : 1] = Walk(doc, pattern, 1000, oneWalk, nullptr, &cancel);
                doc.m_findTuning.m_pfnLoadFails = nullptr;
                g_pCancel = nullptr;
                g_nHookLine = -1;
            }
            ExpectSamePages(roads[0], roads[1]);
            ASSERT_EQ(roads[0].size(), 1u);
            if (cancelLine < 199) {
                EXPECT_EQ(roads[0][0].status, 0x80004004u);
                EXPECT_TRUE(roads[0][0].r.m_items.empty());
                EXPECT_EQ(roads[0][0].r.m_nMatches, 0);
            }
        }
    }
}

TEST(FindPageWalk, FileChangedDuringAPageFailsBothRoadsWithNoTexts)
{
    // The document's file is cut short while the page reads its lines: both roads answer
    // that the file changed, with no match and no text read from the changed file.
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 2 == 0 ? u"ab error ab\n" : u"other line\r\n");
    const CWalkPattern patterns[] = {{u"ab", 0}, {u"(a)(b)?", RegExp}, {u"ab", Fuzzy}};
    for (const int64_t cutLine : {int64_t(1), int64_t(1500), int64_t(2999)}) {
        for (const CWalkPattern& pattern : patterns) {
            for (const bool oneWalk : {true, false}) {
                SCOPED_TRACE(testing::Message() << "cut at line " << cutLine << " pattern "
                                                << std::string(pattern.find.begin(), pattern.find.end())
                                                << (oneWalk ? " one walk" : " one call per match"));
                CFindDoc doc;
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, text, file));
                g_strCutPath = std::string(file->m_path.begin(), file->m_path.end());
                g_nHookLine = cutLine;
                doc.m_findTuning.m_pfnLoadFails = CutFileAtLine;
                const std::vector<CWalkedPage> pages = Walk(doc, pattern, 100000, oneWalk);
                doc.m_findTuning.m_pfnLoadFails = nullptr;
                g_nHookLine = -1;
                EXPECT_TRUE(g_strCutPath.empty()) << "the file was cut during the page";
                g_strCutPath.clear();
                ASSERT_EQ(pages.size(), 1u);
                EXPECT_EQ(pages[0].status, uint32_t(E_SOURCE_CHANGED));
                EXPECT_TRUE(pages[0].r.m_items.empty());
                EXPECT_EQ(pages[0].r.m_nMatches, 0);
                EXPECT_FALSE(pages[0].r.m_bMore);
            }
        }
    }
}

}  // namespace

namespace {

int64_t g_nFlaggedRuns = 0;
int64_t g_nFlaggedLines = 0;

void CountFlagged(int64_t, int64_t count)
{
    ++g_nFlaggedRuns;
    g_nFlaggedLines += count;
}

// Many lines of parts of text holding the find texts, their other case forms and letters whose case
// forms leave ASCII (Kelvin sign, long s, sharp s, dotted and dotless i, final sigma, a
// surrogate pair), mostly without any match, joined by CR LF, LF or CR.
std::u16string RandomLongText(std::mt19937& random)
{
    static const char16_t* const Parts[] = {u"other ", u"words ", u"ERROR", u"error", u"ErRoR", u"err",
                                             u"\u212A", u"k", u"K", u"\u017F", u"s", u"\u00DF", u"\u0130",
                                             u"\u0131", u"i", u"\u03C2", u"\u03A3", u"\u03C3", u"\U0001F600", u" "};
    static const char16_t* const Ends[] = {u"\r\n", u"\n", u"\r"};
    std::u16string text;
    const int lines = 50 + int(random() % 3000);
    // Some documents hold a match on few lines only, others on most.
    const uint32_t sparse = 1 + random() % 40;
    for (int line = 0; line < lines; ++line) {
        const int parts = int(random() % 6);
        for (int k = 0; k < parts; ++k) {
            const size_t part = random() % std::size(Parts);
            // Parts 2 ... 19 only now and then in sparse documents.
            text += part >= 2 && random() % sparse != 0 ? Parts[random() % 2] : Parts[part];
        }
        if (line + 1 < lines || random() % 2)
            text += Ends[random() % std::size(Ends)];
    }
    return text;
}

TEST(FindPageWalk, PagesVisitingOnlyCandidateLinesEqualPagesVisitingEveryLine)
{
    // A page over lines in memory visits only the lines its runs of candidate flags let
    // through: its pages equal those that visit every line and those of one call per match,
    // for runs of any length (a run may end at any line of a page) and teams of one and more.
    const CWalkPattern patterns[] = {
        {u"error", 0},   {u"ERROR", Case}, {u"rr", 0},         {u"err", Word},  {u"k", 0},
        {u"\u212A", 0},  {u"s", 0},        {u"\u017F", 0},     {u"\u00DF", 0},  {u"i", 0},
        {u"\u0130", 0},  {u"\u03C3", 0},   {u"\u03A3", Case},  {u"\U0001F600", 0}, {u"r e", 0},
    };
    struct CRun {
        int64_t first, most;
        int members;
    };
    // Teams only on pages of 1000 (a team starts for every run).
    const CRun runs[] = {{1, 1, 1}, {1, 7, 1}, {3, 64, 1}, {1024, 1 << 20, 1}, {5, 40, 3}, {64, 64, 4}};
    size_t matches = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        const std::u16string text = RandomLongText(random);
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        for (const CWalkPattern& pattern : patterns) {
            for (const int64_t size : {int64_t(1), int64_t(5), int64_t(1000)}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " pattern index " << (&pattern - patterns)
                                                << " pages of " << size);
                doc.m_findTuning.m_bPageCandidates = false;
                const std::vector<CWalkedPage> everyLine = Walk(doc, pattern, size, true);
                const std::vector<CWalkedPage> perMatch = Walk(doc, pattern, size, false);
                ExpectSamePages(everyLine, perMatch);
                doc.m_findTuning.m_bPageCandidates = true;
                for (const CRun& run : runs) {
                    if (run.members > 1 && size != 1000)
                        continue;
                    SCOPED_TRACE(testing::Message() << "runs from " << run.first << " to " << run.most << ", "
                                                    << run.members << " members");
                    doc.m_findTuning.m_nPageCandidateLines = run.first;
                    doc.m_findTuning.m_nPageCandidateMostLines = run.most;
                    doc.m_findTuning.m_nPageCandidateMembers = run.members;
                    g_nFlaggedRuns = g_nFlaggedLines = 0;
                    doc.m_findTuning.m_pfnPageCandidatesFlagged = CountFlagged;
                    ExpectSamePages(Walk(doc, pattern, size, true), everyLine);
                    doc.m_findTuning.m_pfnPageCandidatesFlagged = nullptr;
                    // The road is taken: lines are flagged on every walk past its first line.
                    EXPECT_GT(g_nFlaggedRuns, 0);
                    EXPECT_GT(g_nFlaggedLines, 0);
                    if (HasFailure())
                        return;
                }
                if (size == 1000)
                    for (const CWalkedPage& page : perMatch)
                        matches += page.r.m_items.size();
            }
        }
    }
    EXPECT_GT(matches, 5000u);
}

// Each page of a walk taken again with its allocations failed in turn (the k-th from 1
// until none is left): the number of failures that failed the page (out of memory); with
// check, every other failure must give the walk's own page.
int64_t FailEachAllocationOfEachPage(CDocCore& doc, const CWalkPattern& pattern, int64_t size,
                                     const std::vector<CWalkedPage>& walk, bool check)
{
    int64_t failed = 0;
    for (size_t p = 0; p < walk.size(); ++p) {
        const CPointU* start = p == 0 ? nullptr : &walk[p - 1].r.m_ptNext;
        for (int64_t k = 1;; ++k) {
            CWalkedPage page;
            bool fired;
            {
                CAllocationCountdown countdown(k);
                page.status = uint32_t(doc.FindMatchesPage(pattern.find.c_str(), pattern.flags | Next, nullptr,
                                                           start, size, 7, page.r, nullptr));
                fired = countdown.Fired();
            }
            if (!fired)
                break;
            SCOPED_TRACE(testing::Message() << "page " << p << ", allocation " << k);
            if (page.status != 0) {
                EXPECT_EQ(page.status, uint32_t(ov::E_OUTOFMEMORY));
                ++failed;
            } else if (check) {
                ExpectSamePages({page}, {walk[p]});
            }
            if (testing::Test::HasFailure())
                return failed;
        }
    }
    return failed;
}

TEST(FindPageWalk, MemoryRunningOutInTheCandidateSkipVisitsEveryLine)
{
    // Memory running out for the line flags (or anything the skip keeps) gives up the skip:
    // the page visits every line and answers as a page without the skip would, never out of
    // memory. So a page with the skip fails for no more of its allocations than a page
    // without it, and every other failure gives the page of the walk without the skip.
    std::u16string text;
    std::mt19937 random(11);
    for (int line = 0; line < 400; ++line) {
        text += std::u16string(size_t(random() % 30), u'x');
        if (random() % 25 == 0)
            text += random() % 2 ? u"Error In Long Words" : u"error in long words";
        text += u"\n";
    }
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
    // Find texts longer than a string keeps without allocating, ignoring case and not.
    const CWalkPattern patterns[] = {{u"error in long words", 0}, {u"Error In Long Words", Case}};
    for (const CWalkPattern& pattern : patterns) {
        for (const int64_t size : {int64_t(3), int64_t(1000)}) {
            SCOPED_TRACE(testing::Message() << "pattern index " << (&pattern - patterns) << " pages of " << size);
            doc.m_findTuning.m_bPageCandidates = false;
            const std::vector<CWalkedPage> everyLine = Walk(doc, pattern, size, true);
            const int64_t without = FailEachAllocationOfEachPage(doc, pattern, size, everyLine, false);
            doc.m_findTuning.m_bPageCandidates = true;
            doc.m_findTuning.m_nPageCandidateLines = 16;
            doc.m_findTuning.m_nPageCandidateMostLines = 64;
            doc.m_findTuning.m_nPageCandidateMembers = 1;
            g_nFlaggedRuns = g_nFlaggedLines = 0;
            doc.m_findTuning.m_pfnPageCandidatesFlagged = CountFlagged;
            ExpectSamePages(Walk(doc, pattern, size, true), everyLine);
            EXPECT_GT(g_nFlaggedRuns, 0);
            const int64_t with = FailEachAllocationOfEachPage(doc, pattern, size, everyLine, true);
            doc.m_findTuning.m_pfnPageCandidatesFlagged = nullptr;
            doc.m_findTuning.m_nPageCandidateLines = 1024;
            doc.m_findTuning.m_nPageCandidateMostLines = int64_t(1) << 20;
            EXPECT_LE(with, without);
            if (HasFailure())
                return;
        }
    }
}

TEST(FindPageWalk, CandidateFlagsAreSetOnLinesHoldingTheFindText)
{
    // Each line's flag against a naive test of the line's text (both case forms given as
    // the plain scans give them), over runs that start and end anywhere, on teams of one and
    // more.
    const std::u16string lines[] = {u"", u"error", u"xERRORx", u"erro", u"rorre", u"ErRoR here", u"e r r o r",
                                    u"\U0001F600error", u"ERRO", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaerror"};
    // A document of one chunk of line records, and one of several (blocks then cross the
    // ends of chunks).
    for (const bool chunked : {false, true}) {
        const int count = chunked ? 9000 : 700;
        std::u16string text;
        std::vector<size_t> kinds;
        std::mt19937 random(7);
        for (int i = 0; i < count; ++i) {
            const size_t k = random() % std::size(lines);
            // A line of the table, or a long line with the text near its end.
            if (random() % 50 == 0) {
                text += std::u16string(5000, u'x') + u"eRRor";
                kinds.push_back(std::size(lines));
            } else {
                text += lines[k];
                kinds.push_back(k);
            }
            text += u"\n";
        }
        CFindDoc doc;
        if (chunked)
            doc.m_aLines.m_nMaxSingle = 4096;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        if (chunked) {
            ASSERT_EQ(doc.m_aLines.m_nLinesPerChunk, 4096);
        }
        for (const int members : {1, 2, 5}) {
            for (const bool matchCase : {false, true}) {
                for (const int64_t first : {int64_t(0), int64_t(1), int64_t(333), int64_t(4095)}) {
                    for (const int64_t block : {int64_t(1), int64_t(17), int64_t(256), int64_t(10000)}) {
                        if (first >= count)
                            continue;
                        SCOPED_TRACE(testing::Message() << count << " lines, " << members << " members, case "
                                                        << matchCase << ", from line " << first << ", blocks of "
                                                        << block);
                        ov::find_detail::CCandidateRequest request;
                        request.first = first;
                        request.last = count - 1;
                        request.find = u"error";
                        request.n = 5;
                        request.alt = matchCase ? nullptr : u"ERROR";
                        request.flags = matchCase ? Case : 0;
                        std::vector<uint8_t> flags(size_t(count - first), 9);
                        ov::find_detail::FlagCandidateLines(doc, request, block, members, flags.data());
                        for (int64_t line = first; line < count; ++line) {
                            const std::u16string& t = kinds[size_t(line)] < std::size(lines)
                                                          ? lines[kinds[size_t(line)]]
                                                          : std::u16string();
                            bool want;
                            if (kinds[size_t(line)] == std::size(lines)) {
                                want = !matchCase;  // "eRRor"
                            } else {
                                const std::u16string& shown = t;
                                std::u16string folded = shown;
                                for (char16_t& c : folded)
                                    if (c >= u'A' && c <= u'Z')
                                        c = char16_t(c + 32);
                                want = matchCase ? shown.find(u"error") != std::u16string::npos
                                                 : folded.find(u"error") != std::u16string::npos;
                            }
                            ASSERT_EQ(flags[size_t(line - first)], want ? 1 : 0) << "line " << line;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// The stop asked before the runs of candidate lines: from its n-th question on true, or (with
// g_pStopFlag) false with the page's cancel flag raised.
int g_nStopAfter = -1;
int g_nStopAsked = 0;
std::atomic<bool>* g_pStopFlag = nullptr;
bool StopAfterSomeRuns()
{
    if (g_nStopAfter < 0 || ++g_nStopAsked <= g_nStopAfter)
        return false;
    if (g_pStopFlag) {
        g_pStopFlag->store(true);
        return false;
    }
    return true;
}

}  // namespace

TEST(FindPageWalk, AStopBeforeARunOfCandidateLinesCancelsThePage)
{
    // Matches far apart in memory: a page's walk tests many runs of lines between them. A stop
    // (the hook, or the cancel flag raised from the hook) before any run cancels the page, whatever
    // the cut scan found; a hook that never stops gives the pages of a walk without it.
    std::u16string text;
    for (int i = 0; i < 30000; ++i)
        text += i % 2500 == 7 ? u"an error here\n" : u"nothing to see at all\r\n";
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
    doc.m_findTuning.m_nPageCandidateLines = 64;
    doc.m_findTuning.m_nPageCandidateMostLines = 64;
    const CWalkPattern pattern {u"error", 0};
    const std::vector<CWalkedPage> plain = Walk(doc, pattern, 3, true);
    ASSERT_GT(plain.size(), 3u);
    doc.m_findTuning.m_pfnPageStop = StopAfterSomeRuns;
    g_nStopAfter = -1;
    ExpectSamePages(Walk(doc, pattern, 3, true), plain);
    for (const bool byFlag : {false, true}) {
        for (const int after : {0, 1, 5, 40, 200}) {
            SCOPED_TRACE(testing::Message() << (byFlag ? "flag" : "hook") << " after " << after << " runs");
            std::atomic<bool> cancel {false};
            g_nStopAsked = 0;
            g_nStopAfter = after;
            g_pStopFlag = byFlag ? &cancel : nullptr;
            CFindMatchesResult page;
            const uint32_t status =
                uint32_t(doc.FindMatchesPage(u"error", Next, nullptr, nullptr, 1000, 7, page, &cancel));
            g_pStopFlag = nullptr;
            EXPECT_EQ(status, 0x80004004u);
            EXPECT_TRUE(page.m_items.empty());
        }
    }
    doc.m_findTuning.m_pfnPageStop = nullptr;
    g_nStopAfter = -1;
}

namespace {

// A clock far past any real one that moves a second at every read, and a progress that
// records its reports and answers cancel at its n-th (0: never), and counts its cancel checks
// and answers cancel from its n-th on (0: never).
int64_t g_nFakeNowMs = 0;
int64_t FakeSecondsClock()
{
    return g_nFakeNowMs += 1000;
}

class CReportingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t, bool) override
    {
        ++m_nReports;
        m_nLastPos = pos;
        m_nLastTime = g_nFakeNowMs;
        return m_nReports != m_nCancelAt;
    }
    bool CheckCancel() override
    {
        ++m_nChecks;
        return m_nCheckCancelFrom == 0 || m_nChecks < m_nCheckCancelFrom;
    }
    int m_nReports = 0;
    int m_nCancelAt = 0;
    int m_nChecks = 0;
    int m_nCheckCancelFrom = 0;
};

class CReportingDoc : public CFindDoc {
public:
    CDocProgress* GetProgress() override { return &m_reporting; }
    CReportingProgress m_reporting;
};

/// The text on the storage (FillDocument), the document's find on the clock far past any
/// real one; false when the storage could not be set up.
bool FillOnTheFakeClock(CReportingDoc& doc, EDocStorage storage, const std::u16string& text,
                        std::unique_ptr<CTempTestFile>& file)
{
    if (!FillDocument(doc, storage, text, file))
        return false;
    doc.m_findTuning.m_pfnNowMs = FakeSecondsClock;
    g_nFakeNowMs = int64_t(1) << 50;
    return true;
}

}  // namespace

TEST(FindPageWalk, LinesPassedOverTakeTheProgressStepsAndCancelOfVisitedLines)
{
    // Matches far apart in memory: the lines a page passes over (never visited) count on its
    // progress as visited lines count when every line is visited, and a cancel answered at a
    // report stops the page in a long stretch without a match.
    std::u16string text;
    constexpr int Lines = 200001;
    for (int i = 0; i < Lines; ++i)
        text += i % 50000 == 49999 || i + 1 == Lines ? u"an error here\n" : u"nothing to see at all\n";
    CReportingDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillOnTheFakeClock(doc, EDocStorage::Memory, text, file));
    const CWalkPattern patterns[] = {{u"error", 0}, {u"error", Case}};
    for (const CWalkPattern& pattern : patterns) {
        for (const int64_t size : {int64_t(1), int64_t(2), int64_t(1000)}) {
            SCOPED_TRACE(testing::Message() << "case " << (pattern.flags & Case) << " pages of " << size);
            // Each page of the walk: its items counted and its reports, with the skip,
            // visiting every line, and with the skip and a scan for each of the page's searches.
            std::vector<int64_t> counted[3];
            std::vector<int> reports[3];
            std::vector<CWalkedPage> pages[3];
            for (const int road : {0, 1, 2}) {
                doc.m_findTuning.m_bPageCandidates = road != 1;
                doc.m_findTuning.m_bPageOneScan = road != 2;
                CPointU next;
                const CPointU* start = nullptr;
                for (int guard = 0; guard < 100; ++guard) {
                    CWalkedPage page;
                    doc.m_reporting.m_nReports = 0;
                    page.status = uint32_t(doc.FindMatchesPage(pattern.find.c_str(), pattern.flags | Next, nullptr,
                                                               start, size, 7, page.r, nullptr));
                    counted[road].push_back(doc.m_reporting.m_nItems);
                    reports[road].push_back(doc.m_reporting.m_nReports);
                    pages[road].push_back(page);
                    if (page.status != 0 || !page.r.m_bMore)
                        break;
                    next = page.r.m_ptNext;
                    start = &next;
                }
            }
            doc.m_findTuning.m_bPageCandidates = true;
            doc.m_findTuning.m_bPageOneScan = true;
            ExpectSamePages(pages[0], pages[1]);
            ExpectSamePages(pages[2], pages[1]);
            EXPECT_EQ(counted[0], counted[1]);
            EXPECT_EQ(counted[2], counted[0]);
            EXPECT_EQ(reports[2], reports[0]);
            // The whole document is counted over the walk, but for the start line and the
            // lines holding a match (a line counts once searched without one).
            int64_t total = 0;
            for (const int64_t items : counted[0])
                total += items;
            EXPECT_GE(total, Lines - 1 - 5);
            // A cancel at the first report: the page stops, on both roads.
            for (const bool skip : {true, false}) {
                doc.m_findTuning.m_bPageCandidates = skip;
                doc.m_reporting.m_nReports = 0;
                doc.m_reporting.m_nCancelAt = 1;
                CFindMatchesResult page;
                EXPECT_EQ(uint32_t(doc.FindMatchesPage(pattern.find.c_str(), pattern.flags | Next, nullptr, nullptr,
                                                       size, 7, page, nullptr)),
                          0x80004004u)
                    << (skip ? "passing lines over" : "visiting every line");
                EXPECT_TRUE(page.m_items.empty());
                EXPECT_EQ(doc.m_reporting.m_nReports, 1);
                doc.m_reporting.m_nCancelAt = 0;
            }
            doc.m_findTuning.m_bPageCandidates = true;
            if (HasFailure())
                return;
        }
    }
}

namespace {

// The pre-scan switched off: the loops then visit every line.
int64_t CandidateJumpOff(CDocCore*, int64_t, int64_t, const char16_t*, int64_t, const char16_t*, uint64_t, bool)
{
    return -2;
}

struct CJumpRow {
    const char* name;
    const char16_t* find;
    uint64_t flags;
    bool page;        // a page of matches (else one find from the start)
    bool candidates;  // a page's candidate test (off: every line visited, as when its flags cannot be had)
    int64_t from;     // the start line (negative: from the end)
};

// One find of the row: its status, the lines it counted, and what it found.
struct CJumpRun {
    uint32_t status = 0;
    int64_t items = 0;
    std::vector<int64_t> found;
};

/// The lines of a document with matches only at its two ends.
constexpr int FarMatchLines = 30001;

/// FarMatchLines lines in memory, "an error here" on the first three and the last, "nothing
/// to see" between, on the fake clock, with the candidate jump asked at every line once 1,000
/// lines are left.
bool FillFarMatchesForTheJump(CReportingDoc& doc, std::unique_ptr<CTempTestFile>& file)
{
    std::u16string text;
    for (int i = 0; i < FarMatchLines; ++i)
        text += i < 3 || i + 1 == FarMatchLines ? u"an error here\n" : u"nothing to see\n";
    if (!FillOnTheFakeClock(doc, EDocStorage::Memory, text, file))
        return false;
    doc.m_findTuning.m_nJumpEvery = 1;
    doc.m_findTuning.m_nJumpMinLines = 1000;
    return true;
}

CJumpRun RunJumpRow(CReportingDoc& doc, const CJumpRow& row, int64_t lines)
{
    CJumpRun run;
    const CPointU from{0, row.from >= 0 ? row.from : lines + row.from};
    doc.m_findTuning.m_bPageCandidates = row.candidates;
    if (row.page) {
        CFindMatchesResult page;
        run.status = uint32_t(doc.FindMatchesPage(row.find, row.flags, nullptr, &from, 1000, 7, page, nullptr));
        for (const CFindMatchesItem& item : page.m_items)
            run.found.push_back(item.m_ptStart.y);
    } else {
        // An ordinary find counts on a progress its caller started.
        doc.m_reporting.Start(200, 0, 202, false);
        CPointU s{-7, -7}, e{-7, -7};
        std::u16string replaced;
        run.status = uint32_t(doc.FindStringLogical(row.find, from, s, e, false, row.flags, replaced, nullptr, nullptr,
                                                    nullptr, 0, false, false, nullptr, nullptr, 0, nullptr));
        run.found.push_back(s.y);
    }
    run.items = doc.m_reporting.m_nItems;
    doc.m_findTuning.m_bPageCandidates = true;
    return run;
}

}  // namespace

TEST(FindPageWalk, LinesTheCandidateJumpPassesOverTakeTheProgressStepsAndCancelOfVisitedLines)
{
    // Matches only at the document's two ends, the candidate jump asked at every line: the
    // lines it passes over count on the progress as visited lines count with the jump off,
    // and a cancel answered at a report stops the find in the stretch without a match.
    CMaxThreadScope threads(8);
    constexpr int Lines = FarMatchLines;
    CReportingDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillFarMatchesForTheJump(doc, file));
    const CJumpRow rows[] = {
        {"regular expression page", u"err(o)r", Next | Case | RegExp, true, true, 5},
        {"plain page visiting every line", u"error", Next | Case, true, false, 5},
        {"plain page testing candidates", u"error", Next, true, true, 5},
        {"find forward", u"error", Next | Case, false, false, 5},
        {"find backward", u"error", Case, false, false, -2},
    };
    for (const CJumpRow& row : rows) {
        SCOPED_TRACE(row.name);
        CJumpRun runs[2];
        for (const bool jump : {true, false}) {
            doc.m_findTuning.m_pfnCandidateLine = jump ? nullptr : CandidateJumpOff;
            doc.m_reporting.m_nCancelAt = 0;
            runs[jump ? 0 : 1] = RunJumpRow(doc, row, Lines);
            // A cancel at the first report stops the find, on both roads.
            doc.m_reporting.m_nReports = 0;
            doc.m_reporting.m_nCancelAt = 1;
            EXPECT_EQ(RunJumpRow(doc, row, Lines).status, 0x80004004u) << (jump ? "jump" : "no jump");
            EXPECT_EQ(doc.m_reporting.m_nReports, 1) << (jump ? "jump" : "no jump");
            doc.m_reporting.m_nCancelAt = 0;
        }
        EXPECT_EQ(runs[0].status, 0u);
        EXPECT_EQ(runs[0].status, runs[1].status);
        EXPECT_EQ(runs[0].found, runs[1].found);
        EXPECT_EQ(runs[0].items, runs[1].items);
        // The stretch between the matches is counted.
        EXPECT_GE(runs[0].items, Lines - 10);
    }
    doc.m_findTuning.m_pfnCandidateLine = nullptr;
}

TEST(FindPageWalk, ACancelSeenWhileThePreScanRunsStopsTheFind)
{
    // Matches only at the document's two ends, the candidate jump asked at every line: its
    // pre-scan over the stretch between them asks the progress's cancel check as it goes, on
    // one member and on a team, and a cancel seen there stops the find (which would otherwise
    // land on the match at the end), on every road that jumps. (A page that tests its own
    // runs of lines for candidates passes the stretch before any jump is asked.)
    CMaxThreadScope threads(8);
    constexpr int Lines = FarMatchLines;
    CReportingDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillFarMatchesForTheJump(doc, file));
    doc.m_findTuning.m_nCandidateBlock = 64;
    doc.m_findTuning.m_nCandidateCheck = 16;
    const CJumpRow rows[] = {
        {"regular expression page", u"err(o)r", Next | Case | RegExp, true, true, 5},
        {"plain page visiting every line", u"error", Next | Case, true, false, 5},
        {"find forward", u"error", Next | Case, false, false, 5},
        {"find backward", u"error", Case, false, false, -2},
    };
    for (const int members : {1, 4}) {
        doc.m_findTuning.m_nCandidateMembers = members;
        for (const CJumpRow& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << ", " << members << " members");
            // Without a cancel the checks are asked and the find lands on the far match (on one
            // member more than 40 checks over the stretch: one every 16 lines).
            doc.m_reporting.m_nChecks = 0;
            doc.m_reporting.m_nCheckCancelFrom = 0;
            const CJumpRun found = RunJumpRow(doc, row, Lines);
            EXPECT_EQ(found.status, 0u);
            ASSERT_EQ(found.found.size(), 1u);
            EXPECT_EQ(found.found.back(), row.from >= 0 ? Lines - 1 : 2);
            EXPECT_GT(doc.m_reporting.m_nChecks, members == 1 ? 40 : 0);
            // A cancel at the first check (the call's start) and, on one member, at a check
            // among the lines of the stretch.
            for (const int from : {1, members == 1 ? 40 : 1}) {
                doc.m_reporting.m_nChecks = 0;
                doc.m_reporting.m_nCheckCancelFrom = from;
                const CJumpRun stopped = RunJumpRow(doc, row, Lines);
                EXPECT_EQ(stopped.status, 0x80004004u) << "cancel at check " << from;
                EXPECT_EQ(doc.m_reporting.m_nChecks, from) << "no check after the cancel";
                if (row.page) {
                    EXPECT_TRUE(stopped.found.empty());
                }
            }
            doc.m_reporting.m_nCheckCancelFrom = 0;
        }
    }
}

namespace {

/// The text of a document of these lines, each ended by a line feed.
template <class TIt>
std::u16string TextOfLines(TIt first, TIt last)
{
    std::u16string text;
    for (; first != last; ++first)
        text += *first + u"\n";
    return text;
}

}  // namespace

TEST(FindPageWalk, MatchTextsOfLinesHeldInMemoryAndLinesStillInTheFileAreTheLinesText)
{
    // A document read in place from its file, one line edited (its text then held in
    // memory): the matches on the edited line and on the lines still read from the file give
    // the lines' texts, cut as a document held wholly in memory cuts them.
    const std::u16string lines[] = {u"first error in the file", u"nothing", u"edited later",
                                    u"nothing", u"an Error, a long line of more text and eRRor"};
    const std::u16string edited = u"held ERROR, then error again";
    const std::u16string text = TextOfLines(std::begin(lines), std::end(lines));
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, text, file));
    ASSERT_EQ(SetStrLineText(doc.RecordAt(2), &doc, edited.c_str(), int32_t(edited.size()), 2), ov::S_OK);
    ASSERT_NE(doc.RecordAt(2)->m_pText, nullptr) << "the edited line is held in memory";
    ASSERT_EQ(doc.RecordAt(0)->m_pText, nullptr) << "the others are read from the file";
    ASSERT_EQ(doc.RecordAt(4)->m_pText, nullptr);
    std::vector<std::u16string> now(std::begin(lines), std::end(lines));
    now[2] = edited;
    const std::u16string nowText = TextOfLines(now.begin(), now.end());
    CFindDoc memory;
    std::unique_ptr<CTempTestFile> none;
    ASSERT_TRUE(FillDocument(memory, EDocStorage::Memory, nowText, none));
    const CWalkPattern patterns[] = {{u"error", 0}, {u"err(o)r", RegExp}};
    for (const CWalkPattern& pattern : patterns) {
        for (const int64_t maxText : {int64_t(1000), int64_t(5), int64_t(3)}) {
            SCOPED_TRACE(testing::Message() << "regular expression " << ((pattern.flags & RegExp) != 0)
                                            << ", texts cut to " << maxText);
            CWalkedPage page;
            page.status = uint32_t(
                doc.FindMatchesPage(pattern.find.c_str(), pattern.flags | Next, nullptr, nullptr, 1000, maxText, page.r,
                                    nullptr));
            CWalkedPage held;
            held.status = uint32_t(memory.FindMatchesPage(pattern.find.c_str(), pattern.flags | Next, nullptr,
                                                          nullptr, 1000, maxText, held.r, nullptr));
            ExpectSamePages({page}, {held});
            // Against the lines' texts: every "error" in any case, whole when not cut.
            std::vector<CFindMatchesItem> want;
            for (size_t y = 0; y < now.size(); ++y) {
                std::u16string folded = now[y];
                for (char16_t& c : folded)
                    if (c >= u'A' && c <= u'Z')
                        c = char16_t(c + 32);
                for (size_t x = folded.find(u"error"); x != std::u16string::npos; x = folded.find(u"error", x + 5)) {
                    CFindMatchesItem item;
                    item.m_ptStart = CPointU{int64_t(x), int64_t(y)};
                    item.m_ptEnd = CPointU{int64_t(x + 5), int64_t(y)};
                    item.m_strText = now[y].substr(x, 5);
                    if (pattern.flags & RegExp)
                        item.m_groups = {now[y].substr(x + 3, 1)};
                    want.push_back(item);
                }
            }
            ASSERT_EQ(page.status, 0u);
            ASSERT_EQ(page.r.m_items.size(), want.size());
            EXPECT_EQ(want.size(), 5u);
            for (size_t k = 0; k < want.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "match " << k);
                const CFindMatchesItem& got = page.r.m_items[k];
                EXPECT_EQ(got.m_ptStart.y, want[k].m_ptStart.y);
                EXPECT_EQ(got.m_ptStart.x, want[k].m_ptStart.x);
                EXPECT_EQ(got.m_ptEnd.x, want[k].m_ptEnd.x);
                if (maxText >= 5) {
                    EXPECT_EQ(got.m_strText, want[k].m_strText);
                    EXPECT_EQ(got.m_groups, want[k].m_groups);
                } else {
                    // A cut text begins with the match's first units.
                    EXPECT_EQ(got.m_strText.substr(0, size_t(maxText)), want[k].m_strText.substr(0, size_t(maxText)));
                }
            }
        }
    }
}

namespace {

// The candidate jump's asks, each answered with the line the loop was to visit (no line is
// passed over).
int64_t g_nJumpAsks = 0;

int64_t CountJumpAsk(CDocCore*, int64_t first, int64_t last, const char16_t*, int64_t, const char16_t*, uint64_t,
                     bool forward)
{
    ++g_nJumpAsks;
    return forward ? first : last;
}

}  // namespace

TEST(FindPageWalk, EachSearchOfAOneScanPageStartsFromTheFindTextsSpan)
{
    // A first start past a line's text (or between its CR and LF) joins the next line to that
    // search's window, which keeps the candidate jump off for it. The searches after it start
    // at a match: the one scan asks the jump there as a scan of their own does.
    CMaxThreadScope threads(8);
    std::u16string text = u"xx\r\n";
    for (int i = 0; i < 40; ++i)
        text += i % 4 == 0 ? u"a line\n" : u"nothing\n";
    for (const EDocStorage storage : AllDocStorages) {
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        doc.m_findTuning.m_pfnCandidateLine = CountJumpAsk;
        doc.m_findTuning.m_nJumpEvery = 0;
        doc.m_findTuning.m_nJumpMinLines = 1;
        doc.m_findTuning.m_bPageCandidates = false;
        for (const int64_t x : {int64_t(7), int64_t(3)}) {
            SCOPED_TRACE(testing::Message() << DocStorageName(storage) << " first column " << x);
            const CPointU first{x, 0};
            int64_t asks[2] = {};
            std::vector<CWalkedPage> pages[2];
            for (const bool oneScan : {true, false}) {
                g_nJumpAsks = 0;
                pages[oneScan ? 0 : 1] = Walk(doc, {u"a", Crlf}, 1000, true, &first, nullptr, oneScan);
                asks[oneScan ? 0 : 1] = g_nJumpAsks;
            }
            ExpectSamePages(pages[0], pages[1]);
            ASSERT_EQ(pages[1].size(), 1u);
            EXPECT_EQ(pages[1][0].r.m_items.size(), 10u);
            EXPECT_GT(asks[1], 0);
            EXPECT_EQ(asks[0], asks[1]);
        }
    }
}

namespace {

// A team of four over four blocks, each member holding one: members 1 to 3 are held as they
// take theirs until the stop first answers true; member 0 is held until the three hold
// theirs. The stop's asks are counted; it answers true from ask g_nStopFrom (0: never).
std::atomic<int> g_nTakers{0};
std::atomic<bool> g_bReleased{false};
int g_nStopAsks = 0;
int g_nStopFrom = 0;

void HoldBlockTaker(int member)
{
    if (member == 0) {
        while (g_nTakers.load() < 3)
            std::this_thread::yield();
        return;
    }
    g_nTakers.fetch_add(1);
    while (!g_bReleased.load())
        std::this_thread::yield();
}

bool CountedStop(void*)
{
    ++g_nStopAsks;
    if (g_nStopFrom > 0 && g_nStopAsks >= g_nStopFrom) {
        g_bReleased.store(true);
        return true;
    }
    return false;
}

}  // namespace

TEST(FindPageWalk, AStopOfThePreScanOnATeamStopsEveryMember)
{
    // Blocks of 64 lines from line 8, a check every 16 line numbers: member 0 asks the stop as
    // it takes its block and at 4 lines of it, after the ask at the call's start. A stop at its
    // check inside the lines, and a stop asked in the wait once member 0 has no block left
    // (ask 7): every member stops, the held ones before testing a line, and the call answers
    // stopped. A stop that never says true answers as a call without a stop.
    if (ParallelSortDetail::TeamThreads() < 4)
        GTEST_SKIP() << "fewer than 4 threads for a team";
    using namespace ov::find_detail;
    CMaxThreadScope threads(8);
    std::u16string text;
    for (int i = 0; i < 300; ++i)
        text += i == 290 ? u"an error\n" : u"nothing\n";
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
    doc.m_findTuning.m_nCandidateMembers = 4;
    doc.m_findTuning.m_nCandidateBlock = 64;
    doc.m_findTuning.m_nCandidateCheck = 16;
    const PFN_CANDIDATE find = CandidateLineInstance(ECandidateStorage::Mem, true, ECandidateKind::Case);
    CCandidateRequest r;
    r.first = 8;
    r.last = 8 + 4 * 64 - 1;
    r.find = u"error";
    r.n = 5;
    r.stop = CountedStop;
    for (const int from : {3, 7}) {
        SCOPED_TRACE(testing::Message() << "stop from ask " << from);
        g_nTakers.store(0);
        g_bReleased.store(false);
        g_nStopAsks = 0;
        g_nStopFrom = from;
        doc.m_findTuning.m_pfnCandidateBlockTaken = HoldBlockTaker;
        const int64_t got = find(doc, r);
        doc.m_findTuning.m_pfnCandidateBlockTaken = nullptr;
        EXPECT_EQ(got, ov::find_detail::CandidateStopped);
        EXPECT_EQ(g_nStopAsks, from) << "no ask after the first true";
        EXPECT_EQ(g_nTakers.load(), 3);
    }
    // Over the line holding the text, a stop saying false does not change the answer.
    r.last = 299;
    g_nStopFrom = 0;
    g_nStopAsks = 0;
    EXPECT_EQ(find(doc, r), 290);
    EXPECT_GT(g_nStopAsks, 0);
    r.stop = nullptr;
    EXPECT_EQ(find(doc, r), 290);
}

namespace {

std::atomic<int64_t> g_nBlocksTaken{0};

void CountBlockTaken(int)
{
    g_nBlocksTaken.fetch_add(1);
}

}  // namespace

TEST(FindPageWalk, AOneScanPageJumpsBetweenMatchesAsAScanPerSearchDoes)
{
    // Matches 150 lines apart, the jump asked at every second line once 64 are left: the
    // pre-scan runs inside the page between its matches (its count of lines and the landing
    // line kept across each resume), in memory with the page's own candidate test off and
    // over lines read from a file. Pages of 1 and of 1000 match a scan per search whole, with
    // the progress's items and reports.
    CMaxThreadScope threads(8);
    constexpr int Lines = 1500;
    std::u16string text;
    for (int i = 0; i < Lines; ++i)
        text += i % 150 == 7 ? u"an error, another error\n" : u"nothing to see\n";
    for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
        CReportingDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillOnTheFakeClock(doc, storage, text, file));
        doc.m_findTuning.m_nJumpEvery = 1;
        doc.m_findTuning.m_nJumpMinLines = 64;
        doc.m_findTuning.m_nCandidateBlock = 16;
        doc.m_findTuning.m_nCandidateCheck = 4;
        doc.m_findTuning.m_bPageCandidates = false;
        doc.m_findTuning.m_pfnCandidateBlockTaken = CountBlockTaken;
        for (const int64_t size : {int64_t(1), int64_t(1000)}) {
            SCOPED_TRACE(testing::Message() << DocStorageName(storage) << " pages of " << size);
            std::vector<CWalkedPage> pages[2];
            int64_t items[2] = {}, blocks[2] = {};
            int reports[2] = {};
            for (const bool oneScan : {true, false}) {
                const int k = oneScan ? 0 : 1;
                doc.m_reporting.m_nItems = 0;
                doc.m_reporting.m_nReports = 0;
                g_nBlocksTaken.store(0);
                pages[k] = Walk(doc, {u"error", Case}, size, true, nullptr, nullptr, oneScan);
                items[k] = doc.m_reporting.m_nItems;
                reports[k] = doc.m_reporting.m_nReports;
                blocks[k] = g_nBlocksTaken.load();
            }
            ExpectSamePages(pages[0], pages[1]);
            size_t found = 0;
            for (const CWalkedPage& page : pages[1])
                found += page.r.m_items.size();
            EXPECT_EQ(found, 20u);
            EXPECT_EQ(items[0], items[1]);
            EXPECT_EQ(reports[0], reports[1]);
            EXPECT_GT(blocks[0], 0) << "the pre-scan ran in the one scan";
            EXPECT_EQ(blocks[0], blocks[1]);
        }
    }
}

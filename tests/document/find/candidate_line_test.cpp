// The candidate-line pre-scan: every instance against a serial model that tests the lines
// in order, on 1, 2, 3 and 15 members with small blocks; the whole-document finds with the
// jump on against the same finds with it off; its edge cases; and faults injected into its
// allocations and into the worker pool's submissions.

#include "core/document/find/candidate_line.h"
#include "core/document/find/find_args.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/team.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_string.h"
#include "core/search/regex_literal.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::find_detail;
using find_model::CFindDoc;
using find_model::CLine;

// Changes only ASCII letters: u'b' (98) becomes u'B' (66), and every other unit comes back
// unchanged. That is enough for the models here, whose find texts are plain ASCII letters.
char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}
// The inverse of Upper, again for ASCII only. Both serial models lower a line with it, one unit at
// a time, so lowering never changes a line's length.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

/// The test of one line as the serial model makes it.
bool ModelPasses(const std::u16string& line, const CCandidateRequest& r, ECandidateKind kind, int64_t longest)
{
    // This test comes before the one for over-long lines, so a line shorter than the find text
    // fails whether or not lowering is on. It also keeps an empty line from passing.
    if (int64_t(line.size()) < r.n)
        return false;
    // Lowering works on a copy, because the same lines are used again for the other directions,
    // kinds and ranges.
    std::u16string text = line;
    if (r.lower && !text.empty()) {
        // A line too long to lower passes without being tested. With longest = 4096, a line of
        // 4097 units is a candidate even if it holds nothing like the find text, while one of 4096
        // units is lowered and searched.
        if (int64_t(text.size()) > longest)
            return true;
        for (char16_t& c : text)
            c = Lower(c);
    }
    // The length comes from r.n and not from a terminator, so r.n must not exceed the units that
    // r.find points to.
    const std::u16string find(r.find, size_t(r.n));
    // The bound adds to `at` instead of subtracting from the text size, which is unsigned and
    // would wrap for a text shorter than the find text. For text "xabx" and find "ab" the loop
    // tries positions 0, 1 and 2 and succeeds at 1.
    for (size_t at = 0; at + find.size() <= text.size(); ++at) {
        bool same = true;
        for (size_t i = 0; i < find.size() && same; ++i) {
            const char16_t c = text[at + i];
            // Ignoring case means that a text unit equals the find unit or its upper-case form, so
            // the find text must be given in lower case. Find "abc" accepts "aBc", since B is
            // Upper(b); find "ABC" would not accept "abc".
            same = kind == ECandidateKind::Case ? c == find[i] : c == find[i] || c == Upper(find[i]);
        }
        if (same)
            return true;
    }
    return false;
}

// The reference answer for the text kinds: the first line in the search direction that ModelPasses
// accepts, or -1 if none does. Both bounds of the range are inclusive, and a range with last below
// first is empty and gives -1.
int64_t Model(const std::vector<CLine>& lines, const CCandidateRequest& r, bool forward, ECandidateKind kind,
              int64_t longest)
{
    if (r.last < r.first)
        return -1;
    // Counting an offset lets one loop serve both directions. For the range 4..9, forward visits
    // 4, 5, up to 9, and backward visits 9, 8, down to 4, so the first line accepted is the
    // nearest one.
    for (int64_t i = 0; i <= r.last - r.first; ++i) {
        const int64_t line = forward ? r.first + i : r.last - i;
        if (ModelPasses(lines[size_t(line)].text, r, kind, longest))
            return line;
    }
    return -1;
}

/// Lines of a small alphabet; about one in `every` holds the find text in some case.
std::vector<CLine> RandomLines(std::mt19937_64& rng, int64_t count, const std::u16string& find, int every,
                               int longEvery, const char16_t* alphabet = u"xyzaAbB ")
{
    std::vector<CLine> lines;
    for (int64_t i = 0; i < count; ++i) {
        CLine line;
        // One line in longEvery gets 4090 to 4101 units, on both sides of the 4096-unit lowering
        // limit, and the rest get 0 to 8, so empty lines occur too. A longEvery of 0 is tested
        // first: it means no long lines, and the modulo by zero is never reached.
        const size_t len = longEvery && rng() % size_t(longEvery) == 0 ? 4090 + rng() % 12 : rng() % 9;
        // The index runs from 0 to 7, so an alphabet passed in must hold at least eight units.
        // Where it has both an a and a b, the find text can also turn up by chance in lines that
        // get no hit inserted.
        for (size_t k = 0; k < len; ++k)
            line.text += alphabet[rng() % 8];
        if (rng() % size_t(every) == 0) {
            // Each unit is raised to upper case with an even chance, so "ab" goes in as ab, aB, Ab
            // or AB. A case-sensitive search therefore meets near misses as well as hits.
            std::u16string hit = find;
            for (char16_t& c : hit)
                if (rng() % 2)
                    c = Upper(c);
            // The position can be anything from 0 to the line's length, so a hit may stand at the
            // very start or the very end. The insertion also lengthens the line: 4095 units plus
            // "ab" make 4097, which is over the lowering limit.
            line.text.insert(rng() % (line.text.size() + 1), hit);
        }
        // The models never look at this flag, so a hidden line that holds the find text has to be
        // reported as a candidate like a visible one.
        line.hidden = rng() % 7 == 0;
        lines.push_back(line);
    }
    // The last line carries no line ending. back() needs at least one line, so count must be 1 or
    // more, which is why callers draw it as 1 or more plus a random part.
    lines.back().kind = LineEndNone;
    return lines;
}

// Shrinks the blocks so that small documents are still split among members: 700 lines in blocks of
// 16 make 44 blocks, where the default of 8,192 lines would make one. The work is done in the
// constructor and nothing is put back afterwards, so a document keeps these values until they are
// set again.
struct CTuned {
    explicit CTuned(CDocCore& doc, int members)
    {
        doc.m_findTuning.m_nCandidateBlock = 16;
        doc.m_findTuning.m_nCandidateCheck = 4;
        doc.m_findTuning.m_nCandidateMembers = members;
    }
};

// One member count to run with; the name becomes the last part of the test's name.
struct CMembersCase {
    const char* name;
    int members;
};

// The fixture for every comparison that is repeated per member count, for text, regular
// expressions and file storage. It holds no state, so each test builds its own documents.
class CandidateParallelTest : public ::testing::TestWithParam<CMembersCase> {};

// Every instance on every member count gives the serial model's line, for documents with
// hidden lines and (with lowering on) lines longer than the longest lowered line.
TEST_P(CandidateParallelTest, EqualsTheSerialModel)
{
    const int members = GetParam().members;
    const std::u16string find = u"ab", upper = u"AB";
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        // The member count goes into the seed, so each count runs on documents of its own, and a
        // failure can be repeated from the seed and the member count.
        std::mt19937_64 rng(seed * 7919 + uint64_t(members));
        const int64_t count = 1 + int64_t(rng() % 700);
        const bool lower = seed % 3 == 0;
        // Over-long lines are made only when lowering is on, because the length limit matters only
        // to a lowered search.
        const std::vector<CLine> lines = RandomLines(rng, count, find, 20 + int(rng() % 200), lower ? 25 : 0);
        CFindDoc doc;
        find_model::Fill(doc, lines, false);
        CTuned tuned(doc, members);
        for (int q = 0; q < 6; ++q) {
            CCandidateRequest r;
            r.first = int64_t(rng() % uint64_t(count));
            // The modulus is the number of lines from first to the end, so last never leaves the
            // document. With count 10 and first 7 it is 3, giving a last of 7, 8 or 9; it cannot
            // be 0, as first is below count.
            r.last = r.first + int64_t(rng() % uint64_t(count - r.first));
            r.lower = lower;
            for (ECandidateStorage storage : {ECandidateStorage::Mem, ECandidateStorage::InPlace})
                for (bool forward : {true, false})
                    for (ECandidateKind kind : {ECandidateKind::Case, ECandidateKind::NoCase}) {
                        // Odd rounds of the case-sensitive kind look for "AB". In a lowered
                        // document no tested line can match that, so only a line over the length
                        // limit may be returned.
                        r.find = kind == ECandidateKind::Case && q % 2 ? upper.c_str() : find.c_str();
                        r.n = 2;
                        // The ignore-case kind needs the upper-case form of the find text beside
                        // the lower-case one; the case-sensitive kind gets null.
                        r.alt = kind == ECandidateKind::NoCase ? upper.c_str() : nullptr;
                        // The table lookup turns run-time values into one instance of the search.
                        // Both storages read the same in-memory document here and must give the
                        // same line.
                        const int64_t got = CandidateLineInstance(storage, forward, kind)(doc, r);
                        ASSERT_EQ(got, Model(lines, r, forward, kind, 4096))
                            << "seed " << seed << " range " << r.first << ".." << r.last << " forward " << forward
                            << " kind " << int(kind) << " lower " << lower;
                    }
        }
    }
}

// Candidates in many blocks: the nearest one in the direction wins, whichever member ends first.
TEST_P(CandidateParallelTest, NearestOfManyBlocksWins)
{
    std::vector<CLine> lines(2000, CLine{u"xx", LineEndLf, false});
    for (int64_t i : {37, 300, 301, 999, 1500, 1990})
        lines[size_t(i)].text = u"xabx";
    CFindDoc doc;
    find_model::Fill(doc, lines, false);
    CTuned tuned(doc, GetParam().members);
    CCandidateRequest r;
    r.first = 0;
    r.last = 1999;
    r.find = u"ab";
    r.n = 2;
    // Which member finishes first changes from run to run, so the same two questions are asked 50
    // times. An answer that depended on timing could come out as 300 or 1500 in some round.
    for (int round = 0; round < 50; ++round) {
        // The extra parentheses are needed: without them the preprocessor would split the macro's
        // argument at the commas of the template argument list.
        EXPECT_EQ((FindCandidateLine<ECandidateStorage::Mem, true, ECandidateKind::Case>(doc, r)), 37);
        EXPECT_EQ((FindCandidateLine<ECandidateStorage::Mem, false, ECandidateKind::Case>(doc, r)), 1990);
    }
    // The range now leaves out the candidates at 37 and 1990 by a single line at each end, so a
    // bound that is off by one would bring one of them back.
    r.first = 38;
    r.last = 1989;
    EXPECT_EQ((FindCandidateLine<ECandidateStorage::Mem, true, ECandidateKind::Case>(doc, r)), 300);
    EXPECT_EQ((FindCandidateLine<ECandidateStorage::Mem, false, ECandidateKind::Case>(doc, r)), 1500);
}

// Fifteen is used whatever the machine has, since a member count set in the tuning is not held to
// the number of hardware threads.
INSTANTIATE_TEST_SUITE_P(Members, CandidateParallelTest,
                         ::testing::Values(CMembersCase{"one", 1}, CMembersCase{"two", 2}, CMembersCase{"three", 3},
                                           CMembersCase{"fifteen", 15}),
                         [](const ::testing::TestParamInfo<CMembersCase>& info) { return info.param.name; });

// One row of the edge table. The document has lineCount lines reading "xx" except for those in
// texts, and the range first..last is inclusive. The expected value is a line number, -1 when no
// line can match, or -2 when the pre-scan cannot be used.
struct CEdge {
    const char* name;
    int64_t lineCount;
    std::vector<std::pair<int64_t, std::u16string>> texts;  // lines other than "xx"
    int64_t first, last;
    bool forward;
    ECandidateKind kind;
    bool lower;
    int64_t expected;
};

// Separate from the member-count fixture because these rows fix the member count at 15 and leave
// the block size alone; their line counts are chosen around that block size.
class CandidateEdgeTest : public ::testing::TestWithParam<CEdge> {};

// The edge cases with the default block size (8,192) and check interval, on 15 members.
TEST_P(CandidateEdgeTest, Table)
{
    const CEdge& e = GetParam();
    std::vector<CLine> lines(size_t(e.lineCount), CLine{u"xx", LineEndLf, false});
    for (const auto& [at, text] : e.texts)
        lines[size_t(at)].text = text;
    CFindDoc doc;
    find_model::Fill(doc, lines, false);
    // Only the member count is set. CTuned would shrink the blocks as well, and rows such as 8,192
    // against 8,193 lines would no longer fall on either side of a block's edge.
    doc.m_findTuning.m_nCandidateMembers = 15;
    CCandidateRequest r;
    r.first = e.first;
    r.last = e.last;
    // The broken pattern "a(" is picked by comparing the row's name, so renaming that row would
    // quietly give it the pattern that compiles, and its expected -2 would fail.
    r.find = e.kind == ECandidateKind::Regex ? (std::string(e.name) == "regex_does_not_compile" ? u"a(" : u"[ax]bc")
                                             : u"abc";
    r.n = 3;
    r.alt = e.kind == ECandidateKind::NoCase ? u"ABC" : nullptr;
    r.flags = e.kind == ECandidateKind::Regex ? ovFindReplaceRegExp : 0;
    r.lower = e.lower;
    EXPECT_EQ(CandidateLineInstance(ECandidateStorage::Mem, e.forward, e.kind)(doc, r), e.expected);
}

const std::u16string LongLine(4097, u'q'), LongestLowered(4096, u'q');
constexpr auto Case = ECandidateKind::Case, NoCase = ECandidateKind::NoCase, Regex = ECandidateKind::Regex;

// The line counts carry the meaning: 8,192 lines fill one block exactly, and 8,193 put one line
// into a second block. The 120,000 lines make 15 blocks, one for each member, with the two hits in
// the first and the thirteenth, so a far member may well find its hit before the near one does.
INSTANTIATE_TEST_SUITE_P(
    Cases, CandidateEdgeTest,
    ::testing::Values(
        CEdge{"one_line_candidate", 10, {{4, u"abc"}}, 4, 4, true, Case, false, 4},
        CEdge{"one_line_none", 10, {{5, u"abc"}}, 4, 4, true, Case, false, -1},
        CEdge{"last_below_first", 10, {{4, u"abc"}}, 5, 4, true, Case, false, -1},
        CEdge{"two_blocks_last_line", 8193, {{8192, u"abc"}}, 0, 8192, true, Case, false, 8192},
        CEdge{"two_blocks_first_line_backward", 8193, {{0, u"abc"}}, 0, 8192, false, Case, false, 0},
        CEdge{"one_block_of_8192", 8192, {{8191, u"abc"}}, 0, 8191, true, Case, false, 8191},
        CEdge{"far_blocks_forward", 120000, {{10, u"abc"}, {100000, u"abc"}}, 0, 119999, true, Case, false, 10},
        CEdge{"far_blocks_backward", 120000, {{10, u"abc"}, {100000, u"abc"}}, 0, 119999, false, Case, false,
              100000},
        CEdge{"exactly_the_find_text", 10, {{3, u"abc"}}, 0, 9, true, Case, false, 3},
        CEdge{"one_unit_shorter", 10, {{3, u"ab"}}, 0, 9, true, Case, false, -1},
        CEdge{"case_differs", 10, {{3, u"aBc"}}, 0, 9, true, Case, false, -1},
        CEdge{"ignore_case", 10, {{3, u"aBc"}}, 0, 9, true, NoCase, false, 3},
        CEdge{"lowered_4097_units_untested", 10, {{6, LongLine}}, 0, 9, true, NoCase, true, 6},
        CEdge{"lowered_4096_units_tested", 10, {{6, LongestLowered}}, 0, 9, true, NoCase, true, -1},
        CEdge{"regex_does_not_compile", 10, {{3, u"abc"}}, 0, 9, true, Regex, false, -2},
        CEdge{"regex_one_line", 10, {{3, u"xbc"}}, 0, 9, true, Regex, false, 3},
        CEdge{"regex_last_below_first", 10, {{3, u"xbc"}}, 4, 3, true, Regex, false, -1},
        CEdge{"regex_two_blocks_backward", 8193, {{0, u"xbc"}}, 0, 8192, false, Regex, false, 0},
        CEdge{"regex_lowered_4097_units_untested", 10, {{6, LongLine}}, 0, 9, true, Regex, true, 6}),
    [](const ::testing::TestParamInfo<CEdge>& info) { return info.param.name; });

// The member count is the smallest of the thread setting, the hardware threads and 1024. With a
// setting of 3 on a machine with 2 hardware threads the answer is 2.
TEST(CandidateMembersTest, BoundedByTheThreadSetting)
{
    // g_nMaxThread is shared by the whole process, so the old value is kept here and put back at
    // the end. The checks use EXPECT, which does not leave the test early.
    const int saved = g_nMaxThread;
    CFindTuning tuning;
    g_nMaxThread = 3;
    EXPECT_EQ(CandidateMembers(tuning), std::min(3, ov::HardwareThreadCount()));
    g_nMaxThread = 100000;
    EXPECT_EQ(CandidateMembers(tuning), std::min(1024, ov::HardwareThreadCount()));
    // A count given in the tuning replaces both the setting and the hardware bound and is capped
    // only at 1024. This is what lets the other tests run 15 members on a small machine.
    tuning.m_nCandidateMembers = 5000;
    EXPECT_EQ(CandidateMembers(tuning), 1024);
    g_nMaxThread = saved;
}

// Faults: a member without its scratch, a refused pool submission and a team that cannot be
// allocated never stop the call and never pass over a candidate.
int g_nFailMember = -1;
// A hook that reports a failure for the one member numbered g_nFailMember; -1 matches no member.
// The number is a plain int, so change it only between calls to the pre-scan and never during one.
bool FailOne(int member)
{
    return member == g_nFailMember;
}
// Takes the place of the pool's submit function and accepts nothing. Returning false says that the
// work was not queued, so the caller must not wait for it.
bool Refuse(void (*)(void*), void*)
{
    return false;
}
// Passes on calls 0, 2, 4 and so on to the real pool and refuses the others, which leaves a team
// only partly staffed. The counter is never reset, so whether a given call starts with an accepted
// or a refused submission depends on the calls before it.
bool RefuseOdd(void (*fn)(void*), void* arg)
{
    static std::atomic<int> calls{0};
    return calls.fetch_add(1) % 2 == 0 ? ov::SubmitWork(fn, arg) : false;
}

TEST(CandidateFaultTest, InjectedFaultsKeepTheAnswerSafe)
{
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        std::mt19937_64 rng(seed);
        // About one line in 150 gets a hit and one in 30 is over-long. Lowering is on below, so
        // every member needs scratch and the scratch fault has something to hit.
        const std::vector<CLine> lines = RandomLines(rng, 600, u"ab", 150, 30);
        CFindDoc doc;
        find_model::Fill(doc, lines, false);
        CTuned tuned(doc, 4);
        CCandidateRequest r;
        r.first = int64_t(rng() % 300);
        r.last = 599;
        r.find = u"ab";
        r.n = 2;
        r.alt = u"AB";
        r.lower = true;
        // The request is captured by reference, so each run uses the values that r holds at that
        // moment.
        auto run = [&](bool forward) {
            return CandidateLineInstance(ECandidateStorage::Mem, forward, NoCase)(doc, r);
        };
        for (bool forward : {true, false}) {
            const int64_t serial = Model(lines, r, forward, NoCase, 4096);
            // A member without scratch makes its lines candidates: never past the serial answer.
            doc.m_findTuning.m_pfnCandidateAllocFails = FailOne;
            // The bound of 4 matches the member count set above, so each member loses its scratch
            // once.
            for (g_nFailMember = 0; g_nFailMember < 4; ++g_nFailMember) {
                const int64_t got = run(forward);
                // An answer of -1 lets the scan loop pass over the whole range, which would be
                // wrong while some lines in it were never tested.
                ASSERT_NE(got, -1) << "lines left untested are candidates";
                if (serial >= 0) {
                    // An answer nearer than the true one only costs the loop some extra lines; one
                    // beyond it would lose a match. Going forward with a serial answer of 120, a
                    // result of 96 is accepted and 121 is not.
                    EXPECT_TRUE(forward ? got <= serial : got >= serial) << "seed " << seed;
                }
                EXPECT_TRUE(got >= r.first && got <= r.last);
            }
            // The scratch fault has to be off before the next part, which expects the exact line
            // and not just one that does not go too far.
            doc.m_findTuning.m_pfnCandidateAllocFails = nullptr;
            // Refused submissions and a team that cannot be made: the exact answer.
            ParallelSortDetail::PFN_Submit saved = ParallelSortDetail::SetTeamSubmitForTest(Refuse);
            // With no helper accepted the calling thread still has to cover every block itself, so
            // no line is left untested and the answer equals the model's.
            EXPECT_EQ(run(forward), serial);
            ParallelSortDetail::SetTeamSubmitForTest(RefuseOdd);
            EXPECT_EQ(run(forward), serial);
            // The submit function is a process-wide setting, so the earlier one goes back before
            // anything else uses the team.
            ParallelSortDetail::SetTeamSubmitForTest(saved);
            // The setter returns the earlier state, which is handed back to it after the run.
            const bool refused = ParallelSortDetail::SetRefuseAllocationsForTest(true);
            EXPECT_EQ(run(forward), serial);
            ParallelSortDetail::SetRefuseAllocationsForTest(refused);
        }
    }
}

// Through the scan loops: a whole-document find with the jump thresholds lowered gives the
// match of the same find with the jump off.
int64_t JumpOff(CDocCore*, int64_t, int64_t, const char16_t*, int64_t, const char16_t*, uint64_t, bool)
{
    // The answer -2 means that the pre-scan cannot be used, so the scan loop tests the lines
    // itself. That makes a find with this hook the reference for the same find with the jump on.
    return -2;
}

/// The real pre-scan, counting the asks and the lines it let the loop pass over.
int64_t g_nAsks = 0, g_nPassed = 0;
// Hands the question to the real pre-scan and returns its answer unchanged, so installing it does
// not alter what the find sees.
int64_t Counting(CDocCore* doc, int64_t first, int64_t last, const char16_t* find, int64_t n, const char16_t* alt,
                 uint64_t flags, bool forward)
{
    ++g_nAsks;
    const int64_t got = doc->FindCandidateLine(first, last, find, n, alt, flags, forward);
    if (got >= 0)
        g_nPassed += forward ? got - first : last - got;
    else if (got == -1)
        g_nPassed += last - first;
    return got;
}

// Everything a find reports, as one value. Comparing both ends as well as the status catches a
// jump that lands on a different match with the same status.
struct CFound {
    uint32_t status;
    CPointU s, e;
    bool operator==(const CFound& o) const
    {
        return status == o.status && s.x == o.s.x && s.y == o.s.y && e.x == o.e.x && e.y == o.e.y;
    }
};

CFound Find(CDocCore& doc, const std::u16string& find, CPointU start, uint64_t flags)
{
    // The positions start at -7, which no match can have. If a find returns without setting them,
    // the -7 stays visible in the comparison.
    CFound f{1, {-7, -7}, {-7, -7}};
    std::u16string replaced;
    f.status = uint32_t(doc.FindStringLogical(find.c_str(), start, f.s, f.e, false, flags, replaced, nullptr, nullptr,
                                              nullptr, 0, false, false, nullptr, nullptr, 0, nullptr));
    return f;
}

TEST(CandidateJumpTest, WholeDocumentFindsEqualTheJumpOff)
{
    const int saved = g_nMaxThread;
    // These documents set no member count in their tuning, so the number of members comes from
    // this setting, still bounded by the hardware threads.
    g_nMaxThread = 8;
    // Both whole-document tests add to the same counters, so each starts from zero; otherwise one
    // could meet its minimum with the other's numbers.
    g_nAsks = g_nPassed = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        std::mt19937_64 rng(seed * 31);
        const int64_t count = 300 + int64_t(rng() % 3000);
        // With 200 to 2199 as the rate, many documents have few inserted hits or none, which
        // leaves long stretches without a match for the jump to cross.
        const std::vector<CLine> lines = RandomLines(rng, count, u"ab", 200 + int(rng() % 2000), 0, u"xyzaAxb ");
        CFindDoc doc;
        find_model::Fill(doc, lines, false);
        // The thresholds are lowered to fit documents of 300 to 3299 lines; the counts checked
        // after the loop show whether the jump was in fact reached.
        doc.m_findTuning.m_nJumpEvery = 64;
        doc.m_findTuning.m_nJumpMinLines = 256;
        doc.m_findTuning.m_nCandidateBlock = 16 + int64_t(rng() % 64);
        doc.m_findTuning.m_nCandidateCheck = 4;
        for (int q = 0; q < 4; ++q) {
            const bool matchCase = q % 2 == 0;
            // q covers the four combinations: 0 and 1 search forward, 2 and 3 backward, with even
            // values matching case and odd ones ignoring it. About one search in four may also
            // wrap around the document.
            const uint64_t flags = (q < 2 ? ovFindNext : 0) | (matchCase ? ovFindReplaceCase : 0) |
                                   (rng() % 4 == 0 ? ovFindAround : 0);
            const std::u16string find = matchCase && rng() % 2 ? u"aB" : u"ab";
            const CPointU start{0, int64_t(rng() % uint64_t(count))};
            // The two finds share the document, text, start and flags, and differ only in this
            // hook. Any difference in the result therefore comes from the jump.
            doc.m_findTuning.m_pfnCandidateLine = Counting;
            const CFound on = Find(doc, find, start, flags);
            doc.m_findTuning.m_pfnCandidateLine = JumpOff;
            const CFound off = Find(doc, find, start, flags);
            ASSERT_TRUE(on == off) << "seed " << seed << " query " << q << ": " << on.s.y << " vs " << off.s.y;
        }
    }
    // If the pre-scan were never asked, both finds would run the same loop and agree without
    // proving anything, so the test also demands a minimum amount of use.
    EXPECT_GT(g_nAsks, 100) << "the cases must reach the jump";
    EXPECT_GT(g_nPassed, 100000) << "and the pre-scan must let the loops pass over lines";
    g_nMaxThread = saved;
}


// ---- the regular-expression kind ----------------------------------------------------------

/// The serial model of the regex test: lowered like the loop, then one unanchored engine
/// search over the whole line.
int64_t RegexModel(const std::vector<CLine>& lines, const CCandidateRequest& r, CRegex& regex, bool forward,
                   int64_t longest)
{
    if (r.last < r.first)
        return -1;
    // Unlike ModelPasses, there is no early exit for short lines, because the length of a pattern
    // says nothing about the length of its match: "[0-9]{2}" has eight units and matches the two
    // units "11".
    for (int64_t i = 0; i <= r.last - r.first; ++i) {
        const int64_t line = forward ? r.first + i : r.last - i;
        std::u16string text = lines[size_t(line)].text;
        if (r.lower && !text.empty()) {
            // The same length rule as for the text kinds: when lowering is on, a line over the
            // limit is returned without being searched.
            if (int64_t(text.size()) > longest)
                return line;
            for (char16_t& c : text)
                c = Lower(c);
        }
        if (ov::RegexSearch(regex, text.data(), text.data() + text.size(), text.data(), false))
            return line;
    }
    return -1;
}

// Pairs NewRegexHost with DeleteRegexHost, so a regex is released through the host also when a
// failed ASSERT leaves the test early.
struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

// The patterns differ in what a quick check could take from them: plain text, a class, optional
// and repeated units, anchors at either end of a line, an alternation and a space. A wrong
// shortcut for any of these would show up as a skipped line.
const char16_t* const RegexPatterns[] = {u"a[bB]", u"ab", u"x?y+z", u"^b", u"a$", u"[0-9]{2}", u"zz|Ab", u"b a"};

TEST_P(CandidateParallelTest, RegexKindEqualsTheSerialModel)
{
    const int members = GetParam().members;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        std::mt19937_64 rng(seed * 104729 + uint64_t(members));
        const int64_t count = 1 + int64_t(rng() % 700);
        const bool lower = seed % 3 == 0;
        const std::vector<CLine> lines =
            RandomLines(rng, count, u"ab", 20 + int(rng() % 200), lower ? 25 : 0, u"xyzaAb1 ");
        CFindDoc doc;
        find_model::Fill(doc, lines, false);
        CTuned tuned(doc, members);
        for (int q = 0; q < 6; ++q) {
            const char16_t* pattern = RegexPatterns[rng() % std::size(RegexPatterns)];
            const bool matchCase = rng() % 3 != 0;
            CCandidateRequest r;
            r.first = int64_t(rng() % uint64_t(count));
            r.last = r.first + int64_t(rng() % uint64_t(count - r.first));
            r.lower = lower;
            r.find = pattern;
            r.n = int64_t(std::char_traits<char16_t>::length(pattern));
            // The lowering flag has to agree with r.lower: the flags go into the pattern and the
            // prefilter, while r.lower decides whether the line's text is lowered.
            r.flags = ovFindReplaceRegExp | (matchCase ? ovFindReplaceCase : 0) | (lower ? FindLowerCaseText : 0);
            // The request keeps only a pointer to the prefilter, so the object has to outlive
            // every call made with r. It must be built from the same pattern and flags as the
            // search, or it could rule out lines that the pattern matches.
            const ov::CRegexPrefilter prefilter(pattern, r.flags);
            r.prefilter = &prefilter;
            // Compiled here for the serial model alone; the request carries the pattern as text,
            // not this object.
            CRegexPtr regex(NewRegexHost(r.flags, pattern, nullptr, false));
            ASSERT_TRUE(regex);
            for (ECandidateStorage storage : {ECandidateStorage::Mem, ECandidateStorage::InPlace})
                for (bool forward : {true, false}) {
                    const int64_t got = CandidateLineInstance(storage, forward, ECandidateKind::Regex)(doc, r);
                    ASSERT_EQ(got, RegexModel(lines, r, *regex, forward, 4096))
                        << "seed " << seed << " range " << r.first << ".." << r.last << " forward " << forward
                        << " lower " << lower;
                }
        }
    }
}

// The temporary-line-file storage reads lines not held in memory through a context per
// member: the same answers as the serial model for lines moved to the temporary line file
// and lines read in place from a UTF-8 file.
TEST_P(CandidateParallelTest, FileStorageEqualsTheSerialModel)
{
    const int members = GetParam().members;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        std::mt19937_64 rng(seed * 15485863 + uint64_t(members));
        const int64_t count = 2 + int64_t(rng() % 400);
        const bool lower = seed % 3 == 0;
        const std::vector<CLine> lines = RandomLines(rng, count, u"ab", 10 + int(rng() % 100), lower ? 40 : 0);
        std::u16string text;
        // Each line gets a line feed, the last one included, so the document may end up with one
        // line more than count. The check on the line count allows for that, and the ranges below
        // stay under count.
        for (const CLine& line : lines)
            text += line.text + u"\n";
        for (EDocStorage storage : {EDocStorage::TempFile, EDocStorage::Utf8File, EDocStorage::Utf16File}) {
            CFindDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file)) << DocStorageName(storage);
            ASSERT_GE(doc.GetLineCount(), count);
            // Looks for at least one line that has stored bytes but no text in memory. Empty lines
            // do not count, as they have nothing to read. Without such a line the comparisons
            // could pass without a read context ever being used.
            bool elsewhere = false;
            for (int64_t i = 0; i < count && !elsewhere; ++i)
                elsewhere = !doc.RecordAt(i)->m_pText && doc.RecordAt(i)->m_cbStored != 0;
            ASSERT_TRUE(elsewhere) << "the lines must be read through the contexts";
            CTuned tuned(doc, members);
            for (int q = 0; q < 4; ++q) {
                CCandidateRequest r;
                r.first = int64_t(rng() % uint64_t(count));
                r.last = r.first + int64_t(rng() % uint64_t(count - r.first));
                r.lower = lower;
                for (bool forward : {true, false}) {
                    // One request serves all the kinds in turn, so each part first sets the fields
                    // it depends on: the ignore-case search needs alt, the case-sensitive one
                    // clears it, and the expression brings its own text, length and flags.
                    r.find = u"ab";
                    r.n = 2;
                    r.alt = u"AB";
                    EXPECT_EQ(CandidateLineInstance(ECandidateStorage::File, forward, NoCase)(doc, r),
                              Model(lines, r, forward, NoCase, 4096))
                        << DocStorageName(storage) << " seed " << seed;
                    r.alt = nullptr;
                    EXPECT_EQ(CandidateLineInstance(ECandidateStorage::File, forward, Case)(doc, r),
                              Model(lines, r, forward, Case, 4096))
                        << DocStorageName(storage) << " seed " << seed;
                    r.find = u"a[bB]";
                    r.n = 5;
                    r.flags = ovFindReplaceRegExp | ovFindReplaceCase | (lower ? FindLowerCaseText : 0);
                    CRegexPtr regex(NewRegexHost(r.flags, r.find, nullptr, false));
                    EXPECT_EQ(CandidateLineInstance(ECandidateStorage::File, forward, Regex)(doc, r),
                              RegexModel(lines, r, *regex, forward, 4096))
                        << DocStorageName(storage) << " seed " << seed;
                    // Lines not held in memory are candidates where no context reads them.
                    r.find = u"ab";
                    r.n = 2;
                    // Computed again for the case-sensitive search for "ab", because the part
                    // before changed the request to an expression.
                    const int64_t serial = Model(lines, r, forward, Case, 4096);
                    doc.m_findTuning.m_pfnCandidateAllocFails = FailOne;
                    // Member 0 exists for every member count. With a single member it has to cover
                    // the whole range, so every line that needs a context goes untested.
                    g_nFailMember = 0;
                    const int64_t got = CandidateLineInstance(ECandidateStorage::File, forward, Case)(doc, r);
                    // Cleared before the in-place search, so that what follows shows the lack of a
                    // context in that instance and not this fault.
                    doc.m_findTuning.m_pfnCandidateAllocFails = nullptr;
                    // Without a context at all (memory and in-place instances) they are too.
                    const int64_t inPlace = CandidateLineInstance(ECandidateStorage::InPlace, forward, Case)(doc, r);
                    for (int64_t answer : {got, inPlace}) {
                        // Never past the serial answer; -1 only when the lines untested by
                        // the context-less member held no candidate either.
                        if (serial >= 0)
                            EXPECT_TRUE(answer >= r.first && answer <= r.last &&
                                        (forward ? answer <= serial : answer >= serial))
                                << "seed " << seed << " answer " << answer << " serial " << serial;
                        else
                            EXPECT_TRUE(answer == -1 || (answer >= r.first && answer <= r.last)) << answer;
                    }
                }
            }
        }
    }
}

// The same test as FailOne, but installed as the hook for making a member's pattern, where a hit
// must give -2 for the whole call and not just some extra candidates.
bool FailRegexOf(int member)
{
    return member == g_nFailMember;
}

TEST(CandidateFaultTest, RegexThatCannotBeMadeForAMemberSwitchesTheJumpOff)
{
    std::vector<CLine> lines(100, CLine{u"xx", LineEndLf, false});
    lines[40].text = u"xab";
    CFindDoc doc;
    find_model::Fill(doc, lines, false);
    CTuned tuned(doc, 4);
    CCandidateRequest r;
    r.first = 0;
    r.last = 99;
    r.find = u"a.";
    r.n = 2;
    r.flags = ovFindReplaceRegExp | ovFindReplaceCase;
    doc.m_findTuning.m_pfnCandidateRegexFails = FailRegexOf;
    for (g_nFailMember = 0; g_nFailMember < 4; ++g_nFailMember)
        EXPECT_EQ(CandidateLineInstance(ECandidateStorage::Mem, true, Regex)(doc, r), -2) << g_nFailMember;
    // The members are numbered 0 to 3, so number 4 hits none of them although the hook is still
    // installed. The right line coming back in both directions shows that the -2 above came from
    // the fault and not from the hook being there.
    g_nFailMember = 4;
    EXPECT_EQ(CandidateLineInstance(ECandidateStorage::Mem, true, Regex)(doc, r), 40);
    EXPECT_EQ(CandidateLineInstance(ECandidateStorage::Mem, false, Regex)(doc, r), 40);
    doc.m_findTuning.m_pfnCandidateRegexFails = nullptr;
}

// Differs from Find in passing an already compiled regex along with the pattern text. The caller
// keeps ownership, so one regex can serve the find with the jump on and the one with it off.
CFound FindRegex(CDocCore& doc, const std::u16string& pattern, CRegex* regex, CPointU start, uint64_t flags)
{
    CFound f{1, {-7, -7}, {-7, -7}};
    std::u16string replaced;
    f.status = uint32_t(doc.FindStringLogical(pattern.c_str(), start, f.s, f.e, false, flags, replaced, nullptr,
                                              nullptr, regex, 0, false, false, nullptr, nullptr, 0, nullptr));
    return f;
}

TEST(CandidateJumpTest, WholeDocumentRegexFindsEqualTheJumpOff)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    g_nAsks = g_nPassed = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        std::mt19937_64 rng(seed * 37);
        const int64_t count = 300 + int64_t(rng() % 3000);
        const std::vector<CLine> lines = RandomLines(rng, count, u"ab", 200 + int(rng() % 2000), 0, u"xyzaAxb ");
        CFindDoc doc;
        find_model::Fill(doc, lines, false);
        doc.m_findTuning.m_nJumpEvery = 64;
        doc.m_findTuning.m_nJumpMinLines = 256;
        doc.m_findTuning.m_nCandidateBlock = 16 + int64_t(rng() % 64);
        doc.m_findTuning.m_nCandidateCheck = 4;
        for (int q = 0; q < 4; ++q) {
            const char16_t* pattern = RegexPatterns[rng() % std::size(RegexPatterns)];
            const bool matchCase = q % 2 == 0;
            // Lowering is combined only with matching case here, and in about a third of those
            // searches.
            const bool lower = matchCase && rng() % 3 == 0;
            const uint64_t flags = (q < 2 ? ovFindNext : 0) | (matchCase ? ovFindReplaceCase : 0) |
                                   (rng() % 4 == 0 ? ovFindAround : 0) | (lower ? FindLowerCaseText : 0);
            // The regex is compiled once per query and used for both finds, so a difference
            // between them cannot come from the pattern.
            CRegexPtr regex(NewRegexHost(flags, pattern, nullptr, false));
            ASSERT_TRUE(regex);
            const CPointU start{0, int64_t(rng() % uint64_t(count))};
            doc.m_findTuning.m_pfnCandidateLine = Counting;
            const CFound on = FindRegex(doc, pattern, regex.get(), start, flags);
            doc.m_findTuning.m_pfnCandidateLine = JumpOff;
            const CFound off = FindRegex(doc, pattern, regex.get(), start, flags);
            ASSERT_TRUE(on == off) << "seed " << seed << " query " << q << ": " << on.s.y << " vs " << off.s.y;
        }
    }
    EXPECT_GT(g_nAsks, 100) << "the cases must reach the jump";
    EXPECT_GT(g_nPassed, 100000) << "and the pre-scan must let the loops pass over lines";
    g_nMaxThread = saved;
}

// ---- memory running out on the team -------------------------------------------------------

/// Memory runs out where member g_nRaiseMember's state is made, or as it takes each block.
int g_nRaiseMember = -1;
// Atomic because the hooks may run on several members' threads at once while the test's thread
// reads the count.
std::atomic<int> g_nRaised{0};
// Only reports that memory is to run out for this member and counts it; the code that calls the
// hook does the raising. RaiseInBlock uses it the same way and raises by itself, as its hook has
// no result to return.
bool RaiseFor(int member)
{
    if (member != g_nRaiseMember)
        return false;
    g_nRaised.fetch_add(1);
    return true;
}
void RaiseInBlock(int member)
{
    if (RaiseFor(member))
        ov::RaiseNoMemory();
}
/// Memory runs out right after member g_nRaiseMember's first read of a line through its read
/// context (inside the read, as a window or buffer grows); its reads after that are counted.
std::atomic<int> g_nReadsAfterFault{0};
void RaiseAfterRead(int member)
{
    // Reads by other members are neither stopped nor counted: they have contexts of their own,
    // which the fault did not touch.
    if (member != g_nRaiseMember)
        return;
    // A count above zero means that this member has already met its fault, so the read is recorded
    // and allowed to go on. The test then demands that no such read took place.
    if (g_nRaised.load() > 0) {
        g_nReadsAfterFault.fetch_add(1);
        return;
    }
    // Counted before raising, because control does not come back to this function afterwards.
    g_nRaised.fetch_add(1);
    ov::RaiseNoMemory();
}

// The three places where the fault is raised; CRaiseScope maps each to the one hook that fires
// there.
enum class ERaiseAt { Making, Block, Read };

/// Sets the raising hook for the place and clears it at the end of the scope.
struct CRaiseScope {
    CRaiseScope(CDocCore& doc, ERaiseAt at, int member) : m_doc(doc)
    {
        g_nRaiseMember = member;
        // Both counters start again with every scope, so read them before the next scope is made.
        // A total over several scopes has to be added up by the caller.
        g_nRaised.store(0);
        g_nReadsAfterFault.store(0);
        if (at == ERaiseAt::Making)
            doc.m_findTuning.m_pfnCandidateMemoryRunsOut = RaiseFor;
        else if (at == ERaiseAt::Block)
            doc.m_findTuning.m_pfnCandidateBlockTaken = RaiseInBlock;
        else
            doc.m_findTuning.m_pfnCandidateLineRead = RaiseAfterRead;
    }
    // Clears all three hooks whichever one was set, so the next scope starts with none installed.
    // It runs on every way out, including a `continue` in the test's loops; the document must
    // outlive the scope.
    ~CRaiseScope()
    {
        m_doc.m_findTuning.m_pfnCandidateMemoryRunsOut = nullptr;
        m_doc.m_findTuning.m_pfnCandidateBlockTaken = nullptr;
        m_doc.m_findTuning.m_pfnCandidateLineRead = nullptr;
        g_nRaiseMember = -1;
    }
    CDocCore& m_doc;
};

// Memory running out on the pre-scan's team, as a member's scratch, pattern or read context
// is made (their constructors raise the escape), while a member tests a block (the engine's
// search) or inside a read of a line from the temporary line file, never leaves the
// pre-scan: a member without its state, or a block it could not test, makes lines
// candidates (never past the serial answer), and a pattern that cannot be made switches the
// jump off. A member that met the fault never reads through its read context again (it may
// be half updated): its later blocks make their first line the candidate. On one member and
// on four, over lines in memory and in the temporary line file, for each kind, the fault at
// each member in turn.
TEST(CandidateFaultTest, MemoryRunningOutOnTheTeamMakesLinesCandidatesAndNeverLeavesIt)
{
    // A fixed seed gives one set of lines for both storages and all faults, so results differ only
    // by the case named in the trace.
    std::mt19937_64 rng(77);
    const std::vector<CLine> lines = RandomLines(rng, 600, u"ab", 150, 30);
    std::u16string text;
    for (const CLine& line : lines)
        text += line.text + u"\n";
    struct CKindCase {
        const char* name;
        ECandidateKind kind;
        bool lower;
    };
    // Only the ignore-case row lowers its text, so it is the only one here whose members need
    // scratch.
    const CKindCase kinds[] = {{"case", Case, false}, {"no case, lowered", NoCase, true}, {"expression", Regex, false}};
    for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::TempFile}) {
        CFindDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        const ECandidateStorage instance =
            storage == EDocStorage::Memory ? ECandidateStorage::Mem : ECandidateStorage::File;
        for (const int members : {1, 4}) {
            CTuned tuned(doc, members);
            for (const CKindCase& k : kinds) {
                CCandidateRequest r;
                r.first = 37;
                r.last = 599;
                r.find = k.kind == Regex ? u"a[bB]" : u"ab";
                r.n = 2;
                r.alt = k.kind == NoCase ? u"AB" : nullptr;
                r.lower = k.lower;
                r.flags = k.kind == Regex ? ovFindReplaceRegExp | ovFindReplaceCase : 0;
                CRegexPtr regex(NewRegexHost(ovFindReplaceRegExp | ovFindReplaceCase, u"a[bB]", nullptr, false));
                for (const bool forward : {true, false}) {
                    // The correct answer without any fault, computed once per kind and direction.
                    // The pre-scan may stop short of it but not go beyond it.
                    const int64_t serial = k.kind == Regex ? RegexModel(lines, r, *regex, forward, 4096)
                                                           : Model(lines, r, forward, k.kind, 4096);
                    for (const ERaiseAt at : {ERaiseAt::Making, ERaiseAt::Block, ERaiseAt::Read}) {
                        for (int member = 0; member < members; ++member) {
                            SCOPED_TRACE(testing::Message()
                                         << DocStorageName(storage) << ", " << members << " members, " << k.name
                                         << (forward ? ", forward" : ", backward")
                                         << (at == ERaiseAt::Making  ? ", making member "
                                             : at == ERaiseAt::Block ? ", block of member "
                                                                     : ", read of member ")
                                         << member);
                            const CRaiseScope raise(doc, at, member);
                            // -7 is never a valid answer, so a call that did not get as far as
                            // storing its result fails the checks below.
                            int64_t got = -7;
                            auto call = [&] { got = CandidateLineInstance(instance, forward, k.kind)(doc, r); };
                            // The call is wrapped so that an escape that gets out of the pre-scan
                            // fails this one check and does not end the whole test program.
                            ASSERT_TRUE(ov::CallCatchNoMemory(call)) << "memory running out left the pre-scan";
                            // A member without its pattern cannot be made up for by extra
                            // candidates, so the whole call has to answer -2, and the range checks
                            // below do not apply.
                            if (at == ERaiseAt::Making && k.kind == Regex) {
                                EXPECT_EQ(got, -2) << "no pattern for a member: the jump goes off";
                                continue;
                            }
                            // Every member's state is made on the calling thread; a member alone tests
                            // every block (and reads the lines of the line file).
                            const bool file = instance == ECandidateStorage::File;
                            // Says when the fault is certain to occur. Making a member's state can
                            // fail only if there is some: scratch for lowering or a context for
                            // the file, so a case-sensitive search in memory has none. With four
                            // members the chosen one may never get a block, so block and read
                            // faults are certain only with one member.
                            const bool reached = at == ERaiseAt::Making  ? k.lower || file
                                                 : at == ERaiseAt::Block ? members == 1
                                                                         : members == 1 && file;
                            if (reached) {
                                EXPECT_GT(g_nRaised.load(), 0) << "the fault must be reached";
                            }
                            EXPECT_EQ(g_nReadsAfterFault.load(), 0) << "a member read again after its fault";
                            if (serial >= 0)
                                EXPECT_TRUE(got >= r.first && got <= r.last && (forward ? got <= serial : got >= serial))
                                    << got << " serial " << serial;
                            else
                                EXPECT_TRUE(got == -1 || (got >= r.first && got <= r.last)) << got;
                        }
                    }
                }
            }
        }
    }
}

// A whole-document Find Next and Find Previous with the jump on find what they find with it
// off when memory runs out on the pre-scan's team (its making, a member's block), in the
// pre-scan's every ask; nothing of the escape reaches the find.
TEST(CandidateJumpTest, FindsWithMemoryRunningOutOnTheTeamEqualTheJumpOff)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    const int64_t count = 3000;
    std::vector<CLine> lines(size_t(count), CLine{u"xyz aA xb", LineEndLf, false});
    lines[1500].text = u"xy ab";
    CFindDoc doc;
    find_model::Fill(doc, lines, false);
    doc.m_findTuning.m_nJumpEvery = 64;
    doc.m_findTuning.m_nJumpMinLines = 256;
    doc.m_findTuning.m_nCandidateBlock = 32;
    doc.m_findTuning.m_nCandidateCheck = 4;
    doc.m_findTuning.m_nCandidateMembers = 4;
    CRegexPtr regex(NewRegexHost(ovFindReplaceRegExp | ovFindReplaceCase, u"a[bB]", nullptr, false));
    for (const bool next : {true, false}) {
        for (const bool expression : {false, true}) {
            const uint64_t flags = (next ? ovFindNext : 0) | ovFindReplaceCase | (expression ? ovFindReplaceRegExp : 0);
            const CPointU start{0, next ? 0 : count - 1};
            auto find = [&] {
                return expression ? FindRegex(doc, u"a[bB]", regex.get(), start, flags)
                                  : Find(doc, u"ab", start, flags);
            };
            // The reference find runs without the pre-scan; setting the hook to null afterwards
            // brings the real one back for the finds with faults.
            doc.m_findTuning.m_pfnCandidateLine = JumpOff;
            const CFound off = find();
            doc.m_findTuning.m_pfnCandidateLine = nullptr;
            // Both finds failing alike would also compare equal, so the reference has to have
            // found the match.
            ASSERT_EQ(off.status, 0u);
            for (const ERaiseAt at : {ERaiseAt::Making, ERaiseAt::Block}) {
                int raised = 0;
                // The text search here lowers nothing and reads from memory, so its members have
                // no state whose making could fail; only an expression has a pattern to make.
                // Taking a block happens in both.
                const bool reached = at == ERaiseAt::Block || expression;
                // On a busy machine the caller may take every block before a member starts:
                // a round where the fault must be reached is tried again until a member met it.
                for (int round = 0; round < (reached ? 200 : 1) && raised == 0; ++round) {
                    for (int member = 0; member < 4; ++member) {
                        SCOPED_TRACE(testing::Message() << (next ? "Find Next" : "Find Previous")
                                                        << (expression ? " of an expression" : "")
                                                        << (at == ERaiseAt::Making ? ", making member " : ", block of member ")
                                                        << member);
                        const CRaiseScope raise(doc, at, member);
                        const CFound on = find();
                        EXPECT_TRUE(on == off) << on.status << " at " << on.s.y << " vs " << off.s.y;
                        // Added while the scope is still alive, since the next one sets the
                        // counter back to zero. The sum shows whether at least one of the four
                        // members met the fault in this round.
                        raised += g_nRaised.load();
                    }
                }
                // Whichever members took the blocks, some of them met the fault.
                if (reached) {
                    EXPECT_GT(raised, 0) << "the faults must be reached";
                }
            }
        }
    }
    g_nMaxThread = saved;
}

}  // namespace

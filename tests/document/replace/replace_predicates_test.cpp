// The shape predicates of a replacement list: a table of small lists, and the parallel
// evaluation (thresholds lowered to a few records) equal to the serial one on seeded lists.

#include "core/document/replace/replace_predicates.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks five yes/no predicates over lists of replacement records by gathering their answers in
// one struct, so that a whole set is compared at once. A fixed table pins the answers for small
// lists, passing a null tuning. Seeded random lists are then asked twice, with one thread and with
// four, and the two sets must agree. A long list with a single late line break closes the run.
struct CAnswers {
    bool noInsert, noDelete, singleDelete, singleInsert, same;
    bool operator==(const CAnswers& o) const
    {
        return noInsert == o.noInsert && noDelete == o.noDelete && singleDelete == o.singleDelete &&
               singleInsert == o.singleInsert && same == o.same;
    }
};

CAnswers Ask(const std::vector<CReplaceInfo>& infos, const CReplaceTuning* tuning)
{
    return {IsNoInsert(infos, tuning), IsNoDelete(infos, tuning), IsAllSingleLineDelete(infos, tuning),
            IsAllSingleLineInsert(infos, tuning), IsSameStr(infos, tuning)};
}

// The record keeps a bare pointer into the text, so the string passed in must outlive the record
// and stay where it is; a temporary would leave it dangling.
CReplaceInfo Rec(CPointU s, CPointU e, const std::u16string& text)
{
    CReplaceInfo r;
    r.m_pText = text.c_str();
    r.m_nLength = int32_t(text.size());
    r.m_ptStart = s;
    r.m_ptEnd = e;
    return r;
}

TEST(ReplacePredicatesTest, SmallLists)
{
    // The explicit length 3 keeps the characters after the NUL, where construction from the
    // literal alone would stop at "x".
    static const std::u16string ab = u"ab", ac = u"ac", empty, lf = u"x\ny", nulLf(u"x\0\n", 3);
    struct CCase {
        const char* name;
        std::vector<CReplaceInfo> infos;
        CAnswers want;
    };
    const CCase cases[] = {
        {"empty_list", {}, {true, true, true, true, true}},
        {"deletion_in_a_line", {Rec({0, 0}, {2, 0}, empty)}, {true, false, true, true, true}},
        {"deletion_across_lines", {Rec({0, 0}, {0, 1}, empty)}, {true, false, false, true, true}},
        {"insertion_with_a_break", {Rec({1, 0}, {1, 0}, lf)}, {false, true, true, false, true}},
        {"a_nul_does_not_hide_the_break", {Rec({1, 0}, {1, 0}, nulLf)}, {false, true, true, false, true}},
        {"equal_length_different_text", {Rec({0, 0}, {1, 0}, ab), Rec({2, 0}, {3, 0}, ac)},
         {false, false, true, true, false}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Ask(c.infos, nullptr) == c.want);
    }
}

TEST(ReplacePredicatesTest, ParallelAnswersEqualSerialOnes)
{
    CReplaceTuning serial;
    serial.m_nThreads = 1;
    CReplaceTuning parallel;
    parallel.m_nThreads = 4;
    parallel.m_nParallelRecords = 4;
    parallel.m_nParallelBlock = 2;
    std::mt19937_64 rng(42);
    // A deque leaves its elements in place on push_back. A growing vector would move the strings,
    // and short ones held inside the string object would take their characters along, breaking the
    // pointers in earlier records.
    std::deque<std::u16string> texts;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<CReplaceInfo> infos;
        const int n = int(rng() % 40);
        const bool same = rng() % 2 == 0;
        for (int i = 0; i < n; ++i) {
            const int64_t y = i;
            const bool across = rng() % 30 == 0;
            std::u16string t = same ? u"ab" : std::u16string(rng() % 3, u'a');
            if (rng() % 40 == 0)
                t = u"q\n";
            texts.push_back(t);
            // With end column 0 and no crossing, start equals end and the record deletes nothing;
            // column 1 makes it delete one character.
            const bool insertOnly = rng() % 20 != 0;
            infos.push_back(Rec({0, y}, {insertOnly ? 0 : 1, across ? y + 1 : y}, texts.back()));
        }
        EXPECT_TRUE(Ask(infos, &parallel) == Ask(infos, &serial));
    }
    // 300,000 records whose last one holds a break, with the default thresholds.
    static const std::u16string plain = u"x", broken = u"y\r";
    std::vector<CReplaceInfo> many(300000, Rec({0, 0}, {0, 0}, plain));
    // Only the last record can turn the answer false, so a scan that skips the tail fails here.
    many.back() = Rec({0, 0}, {0, 0}, broken);
    EXPECT_FALSE(IsAllSingleLineInsert(many, nullptr));
    EXPECT_FALSE(IsAllSingleLineInsert(many, &serial));
}

}  // namespace

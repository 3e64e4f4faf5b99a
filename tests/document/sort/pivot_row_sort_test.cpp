// Ranking the distinct keys of a pivot table: the key kinds with their edge cases, the
// heading text, ranks that are always a permutation, and a failure that writes no rank.
#include "core/document/sort/pivot_row_sort.h"

#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/psort/sort_list.h"
#include "tests/support/csv/csv_layout_double.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::u16string>;

constexpr unsigned Asc = ov::SortAscendingBit;
constexpr unsigned Stable = ov::ovSortStable;
constexpr unsigned Sort = SortListByType;

/// A document of one line a key (the key in column 1, after a row number in column 0),
/// in a comma mode with the quote character ".
class CPivotKeys {
public:
    explicit CPivotKeys(const Texts& keys)
    {
        Texts lines;
        for (size_t i = 0; i < keys.size(); ++i)
            lines.push_back(std::u16string(1, char16_t(u'a' + i % 26)) + u"," + keys[i]);
        m_doc.AppendLines(lines);
        m_doc.m_nCsvMode = m_modes.Add(u",", true, false, u'"');
        // The records name the lines in reverse, so input order is not line order.
        for (size_t i = 0; i < keys.size(); ++i)
            m_rows.push_back(HASH_INFO256_YX{{0, 0, 0, 0}, int64_t(keys.size() - 1 - i), -1});
        m_keys.assign(keys.rbegin(), keys.rend());
    }

    /// The keys in rank order (checking that the ranks are a permutation first).
    Texts Ranked(unsigned flags, std::u16string* heading = nullptr, const char16_t* locale = u"en-US")
    {
        for (auto& r : m_rows)
            r.m_nX = -1;
        ov::HRESULT status = -1;
        const std::u16string text =
            m_doc.SortHashInfo(m_rows.data(), long(m_rows.size()), heading != nullptr, 1, flags, locale, &status);
        EXPECT_EQ(status, 0);
        if (heading)
            *heading = text;
        else
            EXPECT_EQ(text, u"") << "no heading asked";
        Texts out(m_rows.size());
        std::vector<bool> seen(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const int32_t rank = m_rows[i].m_nX;
            EXPECT_GE(rank, 0);
            EXPECT_LT(size_t(rank), m_rows.size());
            if (rank < 0 || size_t(rank) >= m_rows.size() || seen[size_t(rank)]) {
                ADD_FAILURE() << "rank " << rank << " given twice or out of range";
                continue;
            }
            seen[size_t(rank)] = true;
            out[size_t(rank)] = m_keys[i];
        }
        return out;
    }

    CCsvLayoutDoc m_doc;
    CTestModes m_modes;
    std::vector<HASH_INFO256_YX> m_rows;
    Texts m_keys;  // the key of each record
};

TEST(SortHashInfo, KindsAndEdgeCases)
{
    struct CCase {
        const char* name;
        Texts keys;
        unsigned flags;
        Texts ranked;
    };
    const CCase cases[] = {
        {"no_sort_bit_keeps_input_order", {u"b", u"c", u"a"}, Asc, {u"a", u"c", u"b"}},
        {"text_ascending", {u"b", u"c", u"a"}, Sort | Asc, {u"a", u"b", u"c"}},
        {"text_descending", {u"b", u"c", u"a"}, Sort, {u"c", u"b", u"a"}},
        {"reverse_sorts_as_text", {u"b", u"c", u"a"}, Sort | Asc | SortTypeReverse, {u"a", u"b", u"c"}},
        {"random_sorts_as_text", {u"b", u"c", u"a"}, Sort | Asc | SortTypeRandom, {u"a", u"b", u"c"}},
        {"ignore_case", {u"B", u"a"}, Sort | Asc | ov::ovSortIgnoreCase, {u"a", u"B"}},
        // 1,234.5 is 1234.5; 1,234,56 is 1234; 12,34 is 12; 2e3 is 2000; 1.5e3 is 1.5; 1E3
        // is 1; '-', '+5' and 'abc 12' have no number and come first, in input order.
        {"numbers",
         {u"\"1,234.5\"", u"2e3", u"-", u"\"1,234,56\"", u"1.5e3", u"+5", u"\"12,34\"", u"1E3", u"abc 12"},
         Sort | Asc | Stable | SortTypeNumber,
         {u"abc 12", u"+5", u"-", u"1E3", u"1.5e3", u"\"12,34\"", u"\"1,234,56\"", u"\"1,234.5\"", u"2e3"}},
        {"numbers_descending_none_last", {u"x", u"3", u"10"}, Sort | Stable | SortTypeNumber, {u"10", u"3", u"x"}},
        {"numbers_ignore_prefix", {u"abc 12", u"a-b 5", u"7"}, Sort | Asc | Stable | SortTypeNumber | 0x20000000,
         {u"a-b 5", u"7", u"abc 12"}},
        {"ipv6", {u"fe80::", u"2001:0db8::1", u"::1", u"1:2:3", u"2001:db8::1"}, Sort | Asc | Stable | SortTypeIPv6,
         {u"1:2:3", u"2001:0db8::1", u"::1", u"2001:db8::1", u"fe80::"}},
        {"ipv4", {u"10.0.0.10", u"host 9.1.1.1", u"none", u"10.0.0.2"}, Sort | Asc | Stable | SortTypeIPv4,
         {u"none", u"host 9.1.1.1", u"10.0.0.2", u"10.0.0.10"}},
        {"words", {u"abc123", u"ab cd", u"\u65e5\u672c\u8a9e\u3067\u3059 x", u"a"}, Sort | Asc | Stable | SortTypeWords,
         {u"a", u"abc123", u"ab cd", u"\u65e5\u672c\u8a9e\u3067\u3059 x"}},
        {"length", {u"ccc", u"a", u"bb"}, Sort | Asc | Stable | SortTypeLength, {u"a", u"bb", u"ccc"}},
        {"occurrence_all_distinct_keeps_ties", {u"b", u"a", u"c"}, Sort | Asc | Stable | SortTypeOccurrences,
         {u"c", u"a", u"b"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPivotKeys keys(c.keys);
        EXPECT_EQ(keys.Ranked(c.flags), c.ranked);
    }
}

// The heading: the delimiter before every key, in rank order, the cell texts as stored
// (not lower-cased, quotes kept so the heading line reads back as the same cells), while
// the order goes by the unquoted texts.
TEST(SortHashInfo, HeadingText)
{
    CPivotKeys keys({u"b", u"\"a,z\"", u"\"x,y\"", u"C"});
    std::u16string heading;
    EXPECT_EQ(keys.Ranked(Sort | Asc | ov::ovSortIgnoreCase, &heading),
              (Texts{u"\"a,z\"", u"b", u"C", u"\"x,y\""}));
    EXPECT_EQ(heading, u",\"a,z\",b,C,\"x,y\"");
    CPivotKeys unsorted({u"b", u"a"});
    EXPECT_EQ(unsorted.Ranked(0, &heading), (Texts{u"a", u"b"}));
    EXPECT_EQ(heading, u",a,b");
    CPivotKeys none({});
    EXPECT_EQ(none.Ranked(Sort | Asc, &heading), Texts{});
    EXPECT_EQ(heading, u"");
}

// Seeded keys of every kind: the ranks are always a permutation of 0 .. count - 1.
TEST(SortHashInfo, RanksArePermutations)
{
    const unsigned kinds[] = {SortTypeText, SortTypeNumber, SortTypeDate, SortTypeIPv6, SortTypeIPv4,
                              SortTypeLength, SortTypeWords, SortTypeOccurrences};
    std::mt19937 rng(1219);
    static const char16_t Units[] = u"0123456789.:,-abcAB x";
    for (const unsigned kind : kinds) {
        for (int round = 0; round < 20; ++round) {
            Texts texts(1 + rng() % 60);
            for (auto& t : texts)
                for (int k = int(rng() % 10); k > 0; --k)
                    t += Units[rng() % (std::size(Units) - 1)];
            SCOPED_TRACE(testing::Message() << "kind " << kind << " round " << round);
            for (auto& t : texts)
                if (t.find(u',') != std::u16string::npos)
                    t = u"\"" + t + u"\"";  // one cell
            CPivotKeys keys(texts);
            keys.Ranked(Sort | (rng() % 2 ? Asc : 0) | kind);
        }
    }
}

// Memory running out while the cells are copied: the status says so and no rank is written.
TEST(SortHashInfo, OutOfMemoryWritesNoRank)
{
    CPivotKeys keys({u"b", u"c", u"a", u"d"});
    for (auto& r : keys.m_rows)
        r.m_nX = 77;
    const int64_t saved = SetSortHashInfoFailAtForTest(2);
    ov::HRESULT status = 0;
    const std::u16string heading = keys.m_doc.SortHashInfo(keys.m_rows.data(), long(keys.m_rows.size()), true, 1,
                                                           Sort | Asc, u"en-US", &status);
    SetSortHashInfoFailAtForTest(saved);
    EXPECT_EQ(status, ov::E_OUTOFMEMORY);
    EXPECT_EQ(heading, u"");
    for (const auto& r : keys.m_rows)
        EXPECT_EQ(r.m_nX, 77);
}

// A key whose line cannot be loaded (the editor's temporary line file cut by another
// program) is never ranked as an empty cell: the status tells the unreadable temporary
// file, no heading is made and no rank is written.
TEST(SortHashInfo, AKeyWhoseLineCannotLoadWritesNoRank)
{
    for (const bool heading : {false, true}) {
        SCOPED_TRACE(heading ? "heading" : "row keys");
        CPivotKeys keys({u"b", u"c", u"a", u"d"});
        keys.m_doc.m_nLoadedLimit = 4;
        ASSERT_EQ(keys.m_doc.SetWriteTempSub(), 1);
        CStrLineFile& store = keys.m_doc.m_TempLineFile;
        store.Flush(true);
        ASSERT_EQ(::ftruncate(ov::FileDescriptor(store.m_hFile), 0), 0);
        for (auto& r : keys.m_rows)
            r.m_nX = 77;
        ov::HRESULT status = 0;
        const std::u16string text = keys.m_doc.SortHashInfo(keys.m_rows.data(), long(keys.m_rows.size()), heading,
                                                            1, Sort | Asc, u"en-US", &status);
        EXPECT_EQ(uint32_t(status), 0xA0000084u);
        EXPECT_EQ(text, u"");
        for (const auto& r : keys.m_rows)
            EXPECT_EQ(r.m_nX, 77);
    }
}

}  // namespace

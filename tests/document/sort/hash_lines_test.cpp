// The key text of the duplicate and unique passes as one table: whole lines, case, empty
// lines with and without the option, key columns ([1], [0, 2], [0, 1], -1 among others),
// quotes kept, selected parts, U+0000 inside a line, a joined key longer than any line,
// and cells that an empty delimiter would run together.

#include "core/document/sort/hash_lines.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CItem {
    CItem(std::u16string t, std::vector<int32_t> s = {}) : text(std::move(t)), sel(std::move(s)) {}
    std::u16string text;
    std::vector<int32_t> sel;  // empty: no selection
};

HASH_INFO256 Key(const CItem& item, const CHashKeyRules& rules)
{
    std::vector<char16_t> scratch;
    HASH_INFO256 r{};
    int32_t status = 0;
    EXPECT_TRUE(HashItemKey(item.text.data(), int32_t(item.text.size()), item.sel.empty() ? nullptr : item.sel.data(),
                            rules, scratch, r, nullptr, &status));
    return r;
}

bool SameKey(const HASH_INFO256& a, const HASH_INFO256& b)
{
    return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2] && a.w[3] == b.w[3] && a.skip == b.skip;
}

CHashKeyRules Rules(std::vector<int32_t> columns, bool lower = false, bool keepEmpty = true, bool ignoreEmpty = false,
                    uint8_t mode = 1)
{
    CHashKeyRules r;
    r.columns = std::move(columns);
    r.lower = lower;
    r.keepEmptyCells = keepEmpty;
    r.ignoreEmptyLines = ignoreEmpty;
    r.csvMode = mode;
    return r;
}

TEST(HashItemKey, KeyTextRules)
{
    struct CCase {
        const char* name;
        CItem a, b;
        CHashKeyRules rules;
        bool same;
        uint8_t skipA;
    };
    std::u16string nul = u"a";
    nul += u'\0';
    nul += u"b";
    const CCase cases[] = {
        {"case_differs", {u"Apple"}, {u"apple"}, Rules({-1}), false, 0},
        {"case_folded", {u"Apple"}, {u"apple"}, Rules({-1}, true), true, 0},
        {"empty_line_kept", {u""}, {u""}, Rules({-1}), true, 0},
        {"empty_line_skipped", {u""}, {u""}, Rules({-1}, false, true, true), true, 1},
        {"column_1", {u"x,same,1"}, {u"y,same,2"}, Rules({1}), true, 0},
        {"columns_0_2", {u"k,a,v"}, {u"k,b,v"}, Rules({0, 2}), true, 0},
        {"columns_0_2_differ", {u"k,a,v"}, {u"k,a,w"}, Rules({0, 2}), false, 0},
        {"columns_0_1", {u"k,a,v"}, {u"k,a,w"}, Rules({0, 1}), true, 0},
        {"quotes_kept", {u"\"a\",1"}, {u"a,1"}, Rules({0}), false, 0},
        {"whole_line_among_columns", {u"a,b"}, {u"a,c"}, Rules({0, -1}), false, 0},
        {"missing_cells_keep_their_delimiters", {u"a"}, {u"a,"}, Rules({0, 1}), true, 0},
        {"all_key_cells_empty_skipped", {u",,x"}, {u",,y"}, Rules({0, 1}, false, false), true, 1},
        {"all_key_cells_empty_kept", {u",,x"}, {u",,y"}, Rules({0, 1}), true, 0},
        {"selected_part", {u"zzabc", {2, 5}}, {u"abcq", {0, 3}}, Rules({-1}), true, 0},
        {"selected_part_lowered", {u"zzABC", {2, 5}}, {u"abcq", {0, 3}}, Rules({-1}, true), true, 0},
        {"selection_past_the_end", {u"ab", {5, 9}}, {u"", {}}, Rules({-1}), true, 0},
        {"selected_part_of_columns", {u"k,abc", {0, 3}}, {u"k,abd", {0, 3}}, Rules({0, 1}), true, 0},
        {"nul_inside_counts", {nul}, {u"a"}, Rules({-1}), false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HASH_INFO256 a = Key(c.a, c.rules), b = Key(c.b, c.rules);
        EXPECT_EQ(a.skip, c.skipA);
        EXPECT_EQ(SameKey(a, b), c.same);
    }
}

// A mode without a delimiter hashes each cell's length before its units: equal lines
// still share a key and different ones do not (cell positions of fixed widths come from
// the document's layout, which this function does not see: one cell a line here).
TEST(HashItemKey, ModesWithoutADelimiterCountTheirCells)
{
    const std::vector<CSV> kept = g_SVArray;
    g_SVArray.push_back(CSV(u"fixed", -1, u"", 0, false, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"'));
    const uint8_t fixed = uint8_t(g_SVArray.size());
    ASSERT_EQ(GetSVFromMode(fixed)->m_nDelimiterLen, 0);
    const CHashKeyRules rules = Rules({0, 1}, false, true, false, fixed);
    EXPECT_TRUE(SameKey(Key({u"abc"}, rules), Key({u"abc"}, rules)));
    EXPECT_FALSE(SameKey(Key({u"abc"}, rules), Key({u"abd"}, rules)));
    // The counted key is not the plain text: "abc" and the lengths before the cells.
    EXPECT_FALSE(SameKey(Key({u"abc"}, rules), Key({u"abc"}, Rules({-1}))));
    // An empty line has an empty key (its cell counts are not text).
    EXPECT_TRUE(SameKey(Key({u""}, rules), Key({u""}, Rules({-1}))));
    g_SVArray = kept;
}

// A joined key longer than the line (many key columns on a short line, a delimiter for
// every missing cell) is hashed whole.
TEST(HashItemKey, AJoinedKeyLongerThanTheLineIsHashedWhole)
{
    std::vector<int32_t> many(300);
    for (int32_t i = 0; i < 300; ++i)
        many[size_t(i)] = i;
    std::vector<int32_t> fewer(many.begin(), many.end() - 1);
    const HASH_INFO256 a = Key({u"x"}, Rules(many)), b = Key({u"x"}, Rules(fewer));
    EXPECT_FALSE(SameKey(a, b));
}

TEST(HashItemKey, NoSeparatedValuesModeFailsColumnKeys)
{
    std::vector<char16_t> scratch;
    HASH_INFO256 r{};
    int32_t status = 0;
    const std::u16string t = u"a,b";
    EXPECT_FALSE(HashItemKey(t.data(), 3, nullptr, Rules({1}, false, true, false, 0), scratch, r, nullptr, &status));
    EXPECT_EQ(status, static_cast<int32_t>(0x80004005u));
    bool hashed = false;
    EXPECT_TRUE(HashItemKey(t.data(), 3, nullptr, Rules({-1}), scratch, r, &hashed, &status));
    EXPECT_TRUE(hashed);
}

}  // namespace

// Faults the hostile model of the filter found, one table each: a disabled or empty
// condition without the OR bit among conditions, an expression that matches the empty text
// on an empty line or cell, and the last line without a line end in a document whose
// lines are kept in files (the temporary line file, read in place).

#include "core/document/basic_doc.h"
#include "core/document/filter/filter_state.h"
#include "core/document/str_line.h"
#include "core/search/find_flags.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint64_t On = FilterItemEnabled;

CFilterDlgItem Cond(std::u16string text, uint64_t flags, int32_t column = -1)
{
    CFilterDlgItem c;
    c.m_strFind = std::move(text);
    c.m_nFlags = flags;
    c.m_nColumn = column;
    return c;
}

std::string Shown(CDocCore& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += doc.IsHiddenLine(y) ? '0' : '1';
    return out;
}

struct CListCase {
    const char* name;
    std::vector<CFilterDlgItem> list;
    std::string shown;
};

TEST(FilterHostileCases, ConditionsThatCompileToNothingTakeNoPart)
{
    // "ab\nxy\nq\n": the last empty line stays shown whatever the filter.
    const CListCase cases[] = {
        {"a disabled condition after the text", {Cond(u"x", On), Cond(u"zz", ovFindReplaceCase)}, "0101"},
        {"a disabled condition before the text", {Cond(u"zz", 0), Cond(u"x", On)}, "0101"},
        {"an empty condition after the text", {Cond(u"x", On), Cond(u"", On)}, "0101"},
        {"a disabled condition after two ORed texts", {Cond(u"x", On), Cond(u"q", On | ovFindLogicalOr), Cond(u"zz", 0)},
         "0111"},
        {"a disabled whole word after the text", {Cond(u"Y", On), Cond(u"zz", ovFindReplaceOnlyWord)}, "0101"},
    };
    for (const CListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab\nxy\nq\n", file));
        int64_t count = -1, blocks = -1;
        EXPECT_EQ(doc.Filter(c.list, 0, 0, &count, &blocks), 0);
        EXPECT_EQ(Shown(doc), c.shown);
        EXPECT_EQ(count, int64_t(std::count(c.shown.begin(), c.shown.end() - 1, '1')));
    }
}

TEST(FilterHostileCases, AnExpressionMatchingTheEmptyTextHoldsOnEmptyLinesAndCells)
{
    CModeScope modes;
    const uint8_t mode = modes.AddMode(TestMode(u",", true, false, false));
    struct CCase {
        const char* name;
        std::vector<CFilterDlgItem> list;
        std::string shown;
    } cases[] = {
        // "ab\n\nq\n\nz": lines 1 and 3 are empty.
        {"^$ by one text", {Cond(u"^$", On | ovFindReplaceRegExp)}, "01010"},
        {"^$ in a list", {Cond(u"^$", On | ovFindReplaceRegExp), Cond(u"zzz", On | ovFindLogicalOr)}, "01010"},
        {"x* by one text", {Cond(u"x*", On | ovFindReplaceRegExp)}, "11111"},
        {"$ after a failing text", {Cond(u"qqq", On), Cond(u"$", On | ovFindReplaceRegExp | ovFindLogicalOr)}, "11111"},
        {"not ^$", {Cond(u"^$", On | ovFindReplaceRegExp | ovFindNegative), Cond(u"zzz", On | ovFindLogicalOr)},
         "10101"},
        {". keeps empty lines hidden", {Cond(u".", On | ovFindReplaceRegExp)}, "10101"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab\n\nq\n\nz", file));
        int64_t count = -1, blocks = -1;
        EXPECT_EQ(doc.Filter(c.list, 0, 0, &count, &blocks), 0);
        EXPECT_EQ(Shown(doc), c.shown);
    }
    // An empty cell: ^$ on column 1 shows the rows whose second cell is empty.
    CBasicDoc doc(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"a,,b\na,x,b\n,\nq", file));
    doc.m_nCsvMode = mode;
    int64_t count = -1, blocks = -1;
    EXPECT_EQ(doc.Filter({Cond(u"^$", On | ovFindReplaceRegExp, 1)}, 0, 0, &count, &blocks), 0);
    EXPECT_EQ(Shown(doc), "1010");
    EXPECT_EQ(count, 2);
}

TEST(FilterHostileCases, TheLastLineWithoutALineEndIsFilteredInEveryStorage)
{
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        // A last line of one unit: one byte in a UTF-8 file.
        ASSERT_TRUE(FillDocument(doc, storage, u"ab\nq\nz", file));
        int64_t count = -1, blocks = -1;
        // Two conditions take the condition engine in every storage.
        EXPECT_EQ(doc.Filter({Cond(u"a", On), Cond(u"b", On)}, 0, 0, &count, &blocks), 0);
        EXPECT_EQ(Shown(doc), "100") << "the last line is no empty line";
        EXPECT_EQ(count, 1);
        EXPECT_EQ(doc.Filter({Cond(u"z", On), Cond(u"Z", On)}, 0, 0, &count, &blocks), 0);
        EXPECT_EQ(Shown(doc), "001");
        EXPECT_EQ(count, 1) << "the last line counted when it passes";
        // Bookmarking the lines shown takes the last line too.
        doc.BookmarkVisibleLines();
        EXPECT_TRUE(doc.RecordAt(2)->m_byFlags & LINE_BOOKMARK);
        EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    }
}

}  // namespace

namespace {

TEST(FilterHostileCases, RangesThatDoNotParseAreRefusedAndChangeNothing)
{
    const char16_t* const ranges[] = {
        u"[5,1]",          u"[1,10,0]",       u"[1.5,10,3]",        u"[10.0.0.1,::1]", u"[10.0.0.1,]",
        u"10.1.2.3/33",    u"[1234567890123456789,2]", u"[e5,7]", u"[-,3]",
        u"[2021/02/29,2021/03/01 \"yyyy/MM/dd\"]", u"[2020/13/01,2021/01/01 \"yyyy/MM/dd\"]", u"",
    };
    for (const char16_t* range : ranges) {
        SCOPED_TRACE(std::string(range, range + std::char_traits<char16_t>::length(range)).c_str());
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"5\n-1\n1e400\n10.0.0.5\n2021/02/28\nx\n", file));
        int64_t count = -1, blocks = -1;
        ASSERT_EQ(doc.Filter({Cond(u"x", On), Cond(u"zz", On | ovFindLogicalOr)}, 0, 0, &count, &blocks), 0);
        const std::string before = Shown(doc);
        const ov::HRESULT status =
            doc.Filter({Cond(range, On | ovExFindNumberRange), Cond(u"zz", On | ovFindLogicalOr)}, 0, 0, &count, &blocks);
        if (*range == 0) {
            // An empty range text is no condition: the other one filters.
            EXPECT_EQ(status, 1);
            continue;
        }
        EXPECT_LT(status, 0);
        EXPECT_EQ(Shown(doc), before) << "the filter in force stays";
        EXPECT_EQ(doc.m_Filter.m_aFilter.size(), 2u);
        EXPECT_EQ(doc.m_Filter.m_aFilter[0].m_strFind, u"x");
    }
}

}  // namespace

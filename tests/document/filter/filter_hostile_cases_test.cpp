// Faults the hostile model of the filter found, one table each: a disabled or empty
// condition without the OR bit among conditions, an expression that matches the empty text
// on an empty line or cell, and the last line without a line end in a document whose
// lines are kept in files (the temporary line file, read in place).

#include "core/document/basic_doc.h"
#include "core/document/filter/filter_state.h"
#include "core/document/str_line.h"
#include "core/runtime/host/doc_string.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/list_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::u16string Joined(CDocCore& doc)
{
    std::u16string out;
    const std::vector<std::u16string> lines = ListDocLines(doc);
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? u"\n" : u"") + lines[i];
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

// A filter text whose escapes give U+0000 is refused as the find refuses it, and nothing is
// hidden: the filter's pass would search only the part before the U+0000 (every line
// holding "a" was shown, three of them counted).
TEST(FilterHostileCases, AFilterTextWhoseEscapesGiveAU0000IsRefusedAndHidesNothing)
{
    CBasicDoc doc(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, std::u16string(u"xa\0b\nab\nzz\n", 11), file));
    for (const char16_t* typed : {u"a\\x00", u"a\\0", u"\\x{0}b"}) {
        int64_t count = -1;
        EXPECT_EQ(doc.Filter(typed, ovFindReplaceEscSeq | ovFindReplaceCase, 0, 0, &count), StatusFindHoldsNul);
        EXPECT_EQ(Shown(doc), "1111");
        EXPECT_EQ(count, 0);
    }
    int64_t count = -1;
    EXPECT_EQ(doc.Filter(u"a\\x62", ovFindReplaceEscSeq | ovFindReplaceCase, 0, 0, &count), 0);
    EXPECT_EQ(Shown(doc), "0101") << "the escape gives b";
    EXPECT_EQ(count, 1);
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

TEST(FilterHostileCases, RangesHoldTheValuesAtTheirEdges)
{
    // One value a line; the range ORed with a text no line holds (the condition engine).
    struct CCase {
        const char16_t* range;
        const char16_t* text;
        const char* shown;
    } cases[] = {
        {u"[1,10]", u"0\n1\n007\n10\n11\n-1\n", "0111001"},
        {u"(1,10)", u"1\n2\n007\n9\n10\n", "011101"},
        {u"[1,10,3]", u"1\n2\n4\n7\n10\n", "101111"},
        {u"[-5,5]", u"-5\n-6\n5\n6\n+5\n", "101011"},
        {u"[,100]", u"100\n100.5\n99.9\n1e400\n-1e400\n", "101001"},
        {u"[10.0.0.0,10.0.0.255]", u"10.0.0.0\n10.0.0.255\n10.0.1.0\n9.255.255.255\n", "11001"},
        {u"(10.0.0.0,10.0.0.255)", u"10.0.0.0\n10.0.0.1\n10.0.0.254\n10.0.0.255\n", "01101"},
        {u"10.1.2.3/8", u"10.0.0.0\n10.255.255.255\n11.0.0.0\n9.255.255.255\n", "11001"},
        {u"[::1,::ff]", u"::1\n::ff\n::100\n", "1101"},
        {u"(2021/02/28,2021/03/31 \"yyyy/MM/dd\")", u"2021/02/28\n2021/03/01\n2021/03/30\n2021/03/31\n",
         "01101"},
        {u"(2020/02/28,2020/12/31 \"yyyy/MM/dd\"]", u"2020/02/28\n2020/02/29\n2021/02/29\n2020/12/31\n", "01011"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.range, c.range + std::char_traits<char16_t>::length(c.range)).c_str());
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, c.text, file));
        int64_t count = -1, blocks = -1;
        const ov::HRESULT status = doc.Filter(
            {Cond(c.range, On | ovExFindNumberRange), Cond(u"\u2603", On | ovFindLogicalOr)}, 0, 0, &count, &blocks);
        EXPECT_GE(status, 0);
        EXPECT_EQ(Shown(doc), c.shown);
    }
}

/// Records the messages the document tells, by number and in the words the user reads.
class CToldPrompt : public IDocPrompt {
public:
    void ShowMessageId(uint32_t id, const char16_t* detail, uint32_t) override
    {
        const char16_t* words = BuiltinDocString(id);
        m_told.push_back({id, words ? words : u"", detail ? detail : u""});
    }
    void ShowErrorCode(int32_t status, int32_t, uint32_t) override { m_told.push_back({uint32_t(status), u"", u""}); }
    struct CTold {
        uint32_t id;
        std::u16string words, detail;
    };
    std::vector<CTold> m_told;
};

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
        CToldPrompt prompt;
        doc.m_pPrompt = &prompt;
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
            EXPECT_TRUE(prompt.m_told.empty());
            continue;
        }
        EXPECT_LT(status, 0);
        EXPECT_EQ(Shown(doc), before) << "the filter in force stays";
        EXPECT_EQ(doc.m_Filter.m_aFilter.size(), 2u);
        EXPECT_EQ(doc.m_Filter.m_aFilter[0].m_strFind, u"x");
        // Refused in words: the range message once, with the range as its detail.
        ASSERT_EQ(prompt.m_told.size(), 1u);
        EXPECT_EQ(prompt.m_told[0].id, 761u);
        EXPECT_EQ(prompt.m_told[0].words, u"The number or date range cannot be read.");
        EXPECT_EQ(prompt.m_told[0].detail, range);
    }
}

TEST(FilterHostileCases, TheFilterPassBitInACallersFlagsRunsAPlainFindOrReplace)
{
    // A script or an MCP client may pass any flag word: the bit of the filter's own pass
    // makes no filter of a replace or a find; the lines stay shown and the pass does what
    // it names.
    constexpr uint64_t FilterBit = FindFilterPass;
    static_assert(FilterBit == ovFindOpenDirect, "the bit a script can name");
    struct CCase {
        const char* name;
        uint64_t flags;
        const char16_t* text;
    } cases[] = {
        {"plain", 0, u"bb\nxy\nbq\n"},
        {"case", ovFindReplaceCase, u"bb\nxy\nbq\n"},
        {"expression", ovFindReplaceRegExp, u"bb\nxy\nbq\n"},
        {"whole word", ovFindReplaceOnlyWord, u"ab\nxy\naq\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab\nxy\naq\n", file));
        long long replaced = -1;
        const ov::HRESULT status = doc.ReplaceAll(u"a", u"b", c.flags | FilterBit, &replaced, nullptr);
        const bool any = c.flags != ovFindReplaceOnlyWord;
        EXPECT_EQ(status, any ? 0 : 1);
        EXPECT_EQ(replaced, any ? 2 : 0);
        EXPECT_EQ(Joined(doc), c.text);
        EXPECT_EQ(Shown(doc), "1111");
        EXPECT_FALSE(doc.IsFilterApplied());
        EXPECT_EQ(doc.IsUndoEmpty(), !any);
        // A find over a range with the bit finds the first match and hides nothing.
        CPointU start{-1, -1}, end{-1, -1};
        EXPECT_EQ(doc.FindScanRange(u"xy", c.flags | FilterBit | ovFindNext, CPointU{0, 0}, CPointU{0, 0}, start, end), 0);
        EXPECT_EQ(start.y, 1);
        EXPECT_EQ(start.x, 0);
        EXPECT_EQ(end.x, 2);
        EXPECT_EQ(Shown(doc), "1111");
    }
}

}  // namespace

namespace {

// The filter's expression conditions read a lone high surrogate as the editor's other roads
// do: one character of its own, the unit after it (or the line's end) one more, and U+FFFF
// named takes only a real U+FFFF (on main the lines with a lone half before the unit or
// the end were judged as if the two were one character).
TEST(FilterHostileCases, AnExpressionConditionReadsALoneHighHalfAsOneCharacterOfItsOwn)
{
    const std::u16string high(1, char16_t(0xD801));
    // Lines: "a" + lone + "b", "a" + lone, "ab", U+FFFF.
    const std::u16string text = u"a" + high + u"b\na" + high + u"\nab\n\uFFFF";
    const uint64_t Re = On | ovFindReplaceRegExp | ovFindReplaceCase;
    const CListCase cases[] = {
        {"the unit after a lone half", {Cond(u"^a.b$", Re)}, "1000"},
        {"the end after a lone half", {Cond(u"^a.$", Re)}, "0110"},
        {"a look-behind at the end", {Cond(u"(?<=a.)$", Re)}, "0110"},
        {"a whole line of one character", {Cond(u"^.$", Re)}, "0001"},
        {"U+FFFF named", {Cond(u"\\x{FFFF}", Re)}, "0001"},
    };
    for (const CListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        int64_t count = -1, blocks = -1;
        EXPECT_EQ(doc.Filter(c.list, 0, 0, &count, &blocks), 0);
        EXPECT_EQ(Shown(doc), c.shown);
    }
}

}  // namespace

namespace {

// Memory running out for the engine's copy of a line with a lone high surrogate stops the
// filter with the memory failure and hides nothing (before this mend the whole-cell
// expression judged the line as not matching).
TEST(FilterHostileCases, NoMemoryForTheCopyOfALineWithALoneHighHalfIsToldAsMemory)
{
    const std::u16string high(1, char16_t(0xD801));
    const std::u16string text = u"a" + high + u"b\nab\nc";
    const uint64_t Re = On | ovFindReplaceRegExp | ovFindReplaceCase;
    const CListCase cases[] = {
        {"an expression in the line", {Cond(u"a.b", Re)}, "111"},
        {"an expression for the whole line", {Cond(u"a.b", Re | ovFindWholeString)}, "111"},
    };
    for (const CListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc doc(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        int64_t count = -1, blocks = -1;
        ov::g_bRegexSubjectCopyFailsForTest.store(true);
        const int32_t status = doc.Filter(c.list, 0, 0, &count, &blocks);
        ov::g_bRegexSubjectCopyFailsForTest.store(false);
        EXPECT_EQ(uint32_t(status), 0x8007000Eu);
        EXPECT_EQ(Shown(doc), c.shown);
    }
}

}  // namespace

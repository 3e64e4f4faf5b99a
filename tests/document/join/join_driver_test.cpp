// The whole join as the document object runs it: the driver's and the row writer's edge
// cases as tables on real documents, the script join's column texts and codes, a model of
// the join (keys from a reference cell reader, matching by the shared reference, rows
// built with the mode's quoting rules) against the result for seeded pairs of documents
// in every storage, parallel against serial, and the failures (out of memory at the k-th
// allocation, a temporary file that cannot be written, cancel) that must leave the inputs
// as they were and no partial result.

#include "core/document/basic_doc.h"
#include "core/document/join/join_columns.h"
#include "core/document/join/join_core.h"
#include "core/document/join/join_hooks.h"
#include "core/document/read/read_workers.h"
#include "core/document/sort/key_pass.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/document/join/join_reference.h"
#include "tests/document/join/join_test_text.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using join_test_text::Lines;
using join_test_text::Show;
// As signed values these all have the top bit set and so are negative, which is what the `status <
// 0` branches of the tests rely on; 0 is success.
constexpr ov::HRESULT E_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT E_ABORT = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_FILTERED = static_cast<ov::HRESULT>(0xA0000018u);
constexpr ov::HRESULT E_OTHER_MODE = static_cast<ov::HRESULT>(0xA0000008u);
constexpr ov::HRESULT E_NO_TEMP_FILE = static_cast<ov::HRESULT>(0xA000000Au);

// An entry without `Out` writes no cell. `Second` takes the column from the second document,
// `Combine` appends to the cell before it instead of opening a new one, and `Coalesce`, given with
// `Combine`, fills that cell only while it is still empty.
constexpr uint32_t Out = JoinColumnOutput, Second = JoinColumnSecond, Combine = JoinColumnCombine,
                   Coalesce = JoinColumnCoalesce;

/// The three modes the tests join in: comma without quoting, tab without quoting, comma
/// whose quotes may hold the separator.
struct CModes : CModeScope {
    // Of the three switches only the first differs between the modes, and it decides whether a
    // quoted cell may hold the separator. `CRefMode` repeats the same rules, so a mode changed
    // here must be changed there too.
    CModes()
        : comma(AddMode(TestMode(u",", false, false, false))), tab(AddMode(TestMode(u"\t", false, false, false))),
          quoted(AddMode(TestMode(u",", true, false, false)))
    {
    }
    // What the tests store in `m_nCsvMode`. 0 is none of these: the tests use it for a document
    // without a separated-text mode.
    uint8_t comma, tab, quoted;
};

/// The documents of one test: filled in a storage, in a mode, with heading lines.
class CDocs {
public:
    // The lines are joined with breaks between them, so {"a", ""} and {"a"} with a trailing break
    // give the same text "a\n". An empty list gives an empty text, which the document still counts
    // as one empty line.
    CBasicDoc& Add(const Lines& lines, uint8_t mode, EDocStorage storage = EDocStorage::Memory, int64_t headings = 0,
                   bool trailingBreak = false)
    {
        std::u16string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() || trailingBreak ? u"\n" : u"");
        // Each document is held by pointer, so the references handed out by `Add` stay valid when
        // the vector grows with later calls.
        m_docs.push_back(std::make_unique<CBasicDoc>(nullptr, nullptr));
        // One slot is added for each document whatever its storage, and `FillDocument` gets it to
        // keep a file the text may need for as long as the documents are in use.
        m_files.emplace_back();
        CBasicDoc& doc = *m_docs.back();
        // An EXPECT and not an ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(FillDocument(doc, storage, text, m_files.back()));
        doc.m_nCsvMode = mode;
        doc.m_nHeadingLines = headings;
        return doc;
    }
    /// A result document holding an old text that a failed join must either keep or
    /// replace by one empty, unmodified line.
    CBasicDoc& Result()
    {
        // Mode 0 differs from the mode of any input, so a result that later shows the input's mode
        // must have got it from the join. Tests that check the modified flag clear it themselves
        // after this call.
        CBasicDoc& doc = Add({u"old", u"text"}, 0);
        return doc;
    }

private:
    std::vector<std::unique_ptr<CBasicDoc>> m_docs;
    std::vector<std::unique_ptr<CTempTestFile>> m_files;
};

// Reads the document line by line through its public access, so texts in memory and in files are
// compared alike. An empty document gives one empty string and not an empty list.
Lines LinesOf(CBasicDoc& doc)
{
    Lines out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.GetLineText(i));
    return out;
}

/// The rows of a result: its lines without the final empty one (which must be there).
Lines RowsOf(CBasicDoc& result)
{
    // A join without rows leaves the one empty line, which is taken off here and gives an empty
    // list. The emptiness check is repeated as an `if`, since EXPECT goes on after a failure and
    // `pop_back` on an empty vector is undefined.
    Lines lines = LinesOf(result);
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
        EXPECT_EQ(lines.back(), u"") << "the result ends with an empty line";
        lines.pop_back();
    }
    return lines;
}

// ---- The edge cases of the driver and the rows, on real documents ---------------------

struct CJoinEdge {
    const char* name;
    Lines first;
    Lines second;  ///< with twoDocs false: no second document (a column extraction)
    bool twoDocs;
    // Zero-based columns. The cases that compare no keys, the simple merges and the extractions,
    // mostly pass -1, and SimpleMergeThreeAndFive passes 7 and 9, columns that its lines do not
    // have, to show that the keys are not looked at.
    int32_t key1, key2;
    uint32_t flags;
    // An empty list means whole lines for a join of two documents, but rows without text for an
    // extraction: compare BothEmpty's neighbours with ExtractionWithoutColumns, which expects two
    // empty rows for its two lines.
    std::vector<CSortInfo> columns;
    int64_t headings1 = 0, headings2 = 0;
    // With a negative status the expected rows are not looked at; the test then checks that the
    // result still holds its old text.
    ov::HRESULT status = 0;
    Lines rows = {};
    std::vector<int64_t> hidden1 = {};  ///< lines of the first document a filter hides
    bool quoted = false;                ///< the quoted comma mode (else the plain one)
    // Handed to the join as it is. Null leaves the choice to the join, while an empty text is
    // refused with `ovJoinMatchSplitOne`.
    const char16_t* separator = nullptr;
    bool selfJoin = false;              ///< the first document joined with itself
};

// A line missing on one side is written as its column count less one separators, and one more
// separator stands between the two sides. In HeadingsTwoAndThree the first document has two
// columns, so the third heading row is one separator for the missing line, one between the sides,
// then "g3": ",,g3". With four columns in the first document the same rule gives three and one:
// ",,,,1".
const CJoinEdge JoinEdges[] = {
    {"BothEmpty", {u""}, {u""}, true, 0, 0, ovJoinIncludeAll1 | ovJoinIncludeAll2, {}, 0, 0, 0, {}},
    {"SecondHoldsOnlyHeadings", {u"h", u"k1,1"}, {u"k,x"}, true, 0, 0,
     ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2 | ovJoinIncludeAll1, {}, 1, 1, 0, {u"h,k,x"}},
    {"HeadingsTwoAndThree", {u"h1", u"h2", u"a,1"}, {u"g1", u"g2", u"g3", u"a,2"}, true, 0, 0,
     ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2, {}, 2, 3, 0, {u"h1,g1", u"h2,g2", u",,g3", u"a,1,a,2"}},
    {"SimpleMergeThreeAndFive", {u"a", u"b", u"c"}, {u"1", u"2", u"3", u"4", u"5"}, true, 7, 9, ovJoinSimpleMerge, {},
     0, 0, 0, {u"a,1", u"b,2", u"c,3", u",4", u",5"}},
    {"MatchedEmptyFirstLineIsSeparators", {u"a,b", u"", u"c,d"}, {u"1", u"2", u"3"}, true, -1, -1, ovJoinSimpleMerge,
     {}, 0, 0, 0, {u"a,b,1", u",,2", u"c,d,3"}},
    {"LastEmptyLineIsNotCounted", {u"a", u"b", u""}, {}, false, -1, -1, 0, {}, 0, 0, 0, {u"", u""}},
    {"ExtractionOfAFilteredDocument", {u"a,1", u"b,2", u"c,3"}, {}, false, -1, -1, 0, {{1, Out}}, 0, 0, 0,
     {u"1", u"3"}, {1}},
    {"TwoDocumentJoinOfAFilteredDocument", {u"a,1", u"b,2"}, {u"a,3"}, true, 0, 0, 0, {}, 0, 0, E_FILTERED, {}, {1}},
    {"SwapKeepsTheNamedFirstDocumentsLines", {u"k1,a", u"k2,b"}, {u"k1,x"}, true, 0, 0,
     ovJoinSwap | ovJoinIncludeAll1, {{0, Out}, {1, Out | Second}}, 0, 0, 0, {u"k1,x", u"k2,"}},
    {"PartialColumnListGoesColumnByColumn", {u"k,a"}, {u"k,x"}, true, 0, 0, 0, {{0, Out}}, 0, 0, 0, {u"k"}},
    {"EmptySeparatorWithSplitOne", {u"a"}, {u"a"}, true, 0, 0, ovJoinMatchSplitOne, {}, 0, 0, E_BAD_ARG, {}, {}, false,
     u""},
    {"FuzzyWithEndsWith", {u"a"}, {u"a"}, true, 0, 0, ovJoinFuzzy | ovJoinEndWith, {}, 0, 0, E_BAD_ARG, {}},
    {"UnmatchedEmptySecondLinesNeverAppear", {u"y,9"}, {u"z,1", u"", u"y,2"}, true, 0, 0, ovJoinIncludeAll2, {}, 0,
     0, 0, {u"y,9,y,2", u",,z,1"}},
    {"MissingFirstLineOfFourColumnsIsFourCommas", {u"q,b,c,d"}, {u"1", u"2"}, true, 0, 0, ovJoinIncludeAll2, {}, 0,
     0, 0, {u",,,,1", u",,,,2"}},
    {"SelfJoinMissingLineIsSeparators", {u"a,1", u",3"}, {}, true, 0, 0, ovJoinIncludeAll2, {}, 0, 0, 0,
     {u"a,1", u","}, {}, false, nullptr, true},
    {"ConcatenationThenASecondDocumentCell", {u"k,a,b"}, {u"k,c"}, true, 0, 0, 0,
     {{1, Out}, {2, Out | Combine}, {1, Out | Second}}, 0, 0, 0, {u"ab,c"}},
    {"ConcatenationHoldingTheSeparatorIsQuoted", {u"k,\"x,y\",z"}, {u"k,c"}, true, 0, 0, 0,
     {{1, Out}, {2, Out | Combine}, {1, Out | Second}}, 0, 0, 0, {u"\"x,yz\",c"}, {}, true},
    {"ConcatenationOfAQuotedMemberIsQuotedAgain", {u"k,\"x\",z"}, {u"k"}, true, 0, 0, 0,
     {{1, Out}, {2, Out | Combine}}, 0, 0, 0, {u"\"xz\""}, {}, true},
    {"CoalesceTakesTheLaterMemberOfAnEmptyCell", {u"k,,q", u"m,p,q"}, {u"k", u"m"}, true, 0, 0, 0,
     {{1, Out}, {2, Out | Combine | Coalesce}}, 0, 0, 0, {u"q", u"p"}},
    {"CoalesceCountsAnEmptyQuotedCellAsEmpty", {u"k,\"\",q"}, {u"k"}, true, 0, 0, 0,
     {{1, Out}, {2, Out | Combine | Coalesce}}, 0, 0, 0, {u"q"}, {}, true},
    {"SecondDocumentColumnWithoutASecondLine", {u"k,a"}, {u"m,x"}, true, 0, 0, ovJoinIncludeAll1,
     {{0, Out}, {1, Out | Second}}, 0, 0, 0, {u"k,"}},
    {"EmptyPairList", {u"k,a"}, {u"m,x"}, true, 0, 0, 0, {}, 0, 0, 0, {}},
    {"ExtractionWithoutColumns", {u"a,b", u"c,d"}, {}, false, -1, -1, 0, {}, 0, 0, 0, {u"", u""}},
    {"UnwrittenColumnsAreIgnored", {u"a,b,c"}, {}, false, -1, -1, 0, {{0, 0}, {2, Out}, {1, 0}}, 0, 0, 0, {u"c"}},
};

class JoinEdgeTest : public ::testing::TestWithParam<CJoinEdge> {};

// Runs one table row through `JoinCsvTo` and checks the rows, the row count, the state of the
// result document and that the first input is unchanged.
TEST_P(JoinEdgeTest, Result)
{
    const CJoinEdge& c = GetParam();
    CModes modes;
    CDocs docs;
    const uint8_t mode = c.quoted ? modes.quoted : modes.comma;
    CBasicDoc& first = docs.Add(c.first, mode, EDocStorage::Memory, c.headings1);
    // A self join passes the address of the first document itself, since the join tells it by the
    // two being one object and not by equal text. An extraction passes null.
    CBasicDoc* second = c.selfJoin ? &first : c.twoDocs ? &docs.Add(c.second, mode, EDocStorage::Memory, c.headings2)
                                                        : nullptr;
    // Hiding a line takes both steps: the filter put in force on the document and the flag on the
    // record. Line numbers start at 0, so {1} hides "b,2" in the extraction case and leaves "1"
    // and "3".
    for (int64_t line : c.hidden1) {
        SetFilterInForce(first, true);
        first.RecordAt(line)->m_byFlags |= LINE_HIDDEN;
    }
    CBasicDoc& result = docs.Result();
    const Lines before1 = LinesOf(first);
    // Starts at a value no join reports, so that the 0 expected after a failure shows that the
    // join wrote the count.
    int64_t rows = -1;
    const ov::HRESULT status =
        first.JoinCsvTo(second, c.key1, c.key2, c.columns, result, c.flags, c.separator, 0, &rows);
    ASSERT_EQ(status, c.status);
    EXPECT_EQ(LinesOf(first), before1) << "the first document is only read";
    if (c.status < 0) {
        EXPECT_EQ(LinesOf(result), (Lines{u"old", u"text"})) << "a join that fails before matching ends leaves the result";
        EXPECT_EQ(rows, 0);
        return;
    }
    EXPECT_EQ(RowsOf(result), c.rows) << Show(RowsOf(result));
    EXPECT_EQ(rows, int64_t(c.rows.size()));
    // The result counts as a fresh, unsaved text: modified, in the mode of the inputs, and with no
    // undo or redo step that could lead back to the old lines.
    EXPECT_TRUE(result.m_bModified);
    EXPECT_EQ(result.m_nCsvMode, mode);
    EXPECT_TRUE(result.m_UndoList.Empty());
    EXPECT_TRUE(result.m_RedoList.Empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinEdgeTest, ::testing::ValuesIn(JoinEdges),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusals that need only the arguments and the documents' modes: differing modes, a document
// without a mode, and a result that is one of the inputs. The last would have the join overwrite
// lines it still has to read.
TEST(JoinDriverTest, ChecksBeforeAnyWork)
{
    CModes modes;
    CDocs docs;
    CBasicDoc& a = docs.Add({u"a,1"}, modes.comma);
    CBasicDoc& b = docs.Add({u"a,2"}, modes.tab);
    CBasicDoc& plain = docs.Add({u"a,2"}, 0);
    CBasicDoc& result = docs.Result();
    EXPECT_EQ(a.JoinCsvTo(&b, 0, 0, {}, result, 0, nullptr, 0, nullptr), E_OTHER_MODE);
    // Even an extraction, which has no second document to disagree with, needs a first document in
    // a separated-text mode.
    EXPECT_EQ(plain.JoinCsvTo(nullptr, -1, -1, {}, result, 0, nullptr, 0, nullptr), E_FAIL);
    EXPECT_EQ(a.JoinCsvTo(&b, 0, 0, {}, a, 0, nullptr, 0, nullptr), E_BAD_ARG) << "the result is an input";
    EXPECT_EQ(a.JoinCsvTo(&b, 0, 0, {}, b, 0, nullptr, 0, nullptr), E_BAD_ARG);
    EXPECT_EQ(LinesOf(result), (Lines{u"old", u"text"}));

    // Unswap exchanges every first-document flag with its second-document partner.
    std::vector<CSortInfo> list = {{0, Out}, {1, Out | Second}};
    // The swap bit goes away and each flag moves to the other side: unique key 1 becomes 2,
    // include all 2 becomes 1, ignore headings 1 becomes 2. The bit 0x10 belongs to no pair and
    // must come through unchanged.
    EXPECT_EQ(CJoinCsvCore::Unswap(ovJoinSwap | ovJoinUniqueKey1 | ovJoinIncludeAll2 | ovJoinIgnoreHeadings1 | 0x10,
                                   list),
              ovJoinUniqueKey2 | ovJoinIncludeAll1 | ovJoinIgnoreHeadings2 | 0x10);
    // `Unswap` also changes the list in place: the first entry gains `Second` and the other loses
    // it, so each column still names the same document after the two have changed places.
    EXPECT_EQ(list[0].m_dwFlags, Out | Second);
    EXPECT_EQ(list[1].m_dwFlags, Out);
}

// `IsSelectAll` decides whether rows can be written as whole lines instead of cell by cell. A
// wrong yes would drop the order, combination or choice of columns the caller asked for.
TEST(JoinDriverTest, SelectAllNeedsEveryColumnOfBothDocumentsInOrder)
{
    CModes modes;
    CDocs docs;
    CBasicDoc& a = docs.Add({u"a,b"}, modes.comma);
    CBasicDoc& b = docs.Add({u"c,d,e"}, modes.comma);
    // No join runs in this test to lay the documents out, so their columns are worked out here;
    // the rows below assume two columns in the first and three in the second.
    a.AdjustSepPos(-1, 0, -1, 0, nullptr, 0x2);
    b.AdjustSepPos(-1, 0, -1, 0, nullptr, 0x2);
    // An unwritten entry counts as if it were not there: {0, 0} after a full list changes nothing,
    // but {1, 0} in place of {1, Out} leaves column 1 unlisted and the answer is no. An empty list
    // means everything only when there are two documents.
    struct CRow {
        std::vector<CSortInfo> list;
        bool twoDocs, expected;
    } rows[] = {
        {{}, true, true},
        {{{0, Out}, {1, Out}, {0, Out | Second}, {1, Out | Second}, {2, Out | Second}}, true, true},
        {{{0, Out}, {1, Out}, {0, Out | Second}, {1, Out | Second}, {2, Out | Second}, {0, 0}}, true, true},
        // Combined columns and columns written after all of them make other rows.
        {{{0, Out}, {1, Out | Combine}, {0, Out | Second}, {1, Out | Second}, {2, Out | Second}}, true, false},
        {{{0, Out}, {1, Out}, {0, Out | Second | Combine | Coalesce}, {1, Out | Second}, {2, Out | Second}}, true,
         false},
        {{{0, Out}, {1, Out}, {0, Out | Second}, {1, Out | Second}, {2, Out | Second}, {0, Out}}, true, false},
        {{{0, Out}, {1, Out}, {0, Out | Second}, {1, Out | Second}}, true, false},
        {{{0, Out}, {1, 0}, {0, Out | Second}, {1, Out | Second}, {2, Out | Second}}, true, false},
        {{{1, Out}, {0, Out}, {0, Out | Second}, {1, Out | Second}, {2, Out | Second}}, true, false},
        {{{0, Out}, {1, Out}}, false, false},
        {{}, false, false},
    };
    for (const CRow& r : rows)
        EXPECT_EQ(CJoinCsvCore::IsSelectAll(r.list, &a, r.twoDocs ? &b : nullptr), r.expected) << r.list.size();
    // With one document on both sides its own columns, listed once, are already everything; naming
    // a column of the second side after them asks for more than the whole line.
    EXPECT_TRUE(CJoinCsvCore::IsSelectAll({{0, Out}, {1, Out}}, &a, &a)) << "one document twice";
    EXPECT_FALSE(CJoinCsvCore::IsSelectAll({{0, Out}}, &a, &a));
    EXPECT_FALSE(CJoinCsvCore::IsSelectAll({{0, Out}, {1, Out}, {1, Out | Second}}, &a, &a));
}

TEST(JoinDriverTest, ALargeResultMovesToATemporaryFileOnce)
{
    // These settings belong to the whole process and other tests read them too, so the old values
    // are kept here and put back by the last lines of the test.
    const bool savedWrite = g_bTempFileWrite, savedBased = g_bUseFileBased;
    const int savedSize = g_nTempFileSize;
    g_bTempFileWrite = true;
    g_bUseFileBased = true;
    g_nTempFileSize = 0;  // the first row passes the limit
    CModes modes;
    CDocs docs;
    Lines lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back(u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + u"," + std::u16string(size_t(i), u'x'));
    CBasicDoc& a = docs.Add(lines, modes.comma);
    CBasicDoc& result = docs.Result();
    ASSERT_EQ(a.ExtractColumns({{1, Out}, {0, Out}}, result, nullptr), 0);
    // The rows are read back through the document after the move, so lines written before and
    // after it must both be found, in their order.
    EXPECT_TRUE(result.UsesTempFile());
    const Lines rows = RowsOf(result);
    ASSERT_EQ(rows.size(), lines.size());
    EXPECT_EQ(rows[7], u"xxxxxxx,kh");
    g_bTempFileWrite = savedWrite;
    g_bUseFileBased = savedBased;
    g_nTempFileSize = savedSize;
}

// ---- The script join ---------------------------------------------------------------

TEST(JoinColumnListTest, ItemsFlagsDocumentsAndQuotes)
{
    std::vector<CJoinColumnItem> items;
    // A comma opens a new cell, "+" combines with the cell before and "|" combines only where that
    // is empty; ">" parts the document's name from the column. Between quotes all of these are
    // plain text, so "x,y" is one column and "d>e" names no document. The list gives four items,
    // the last with document "c" and both flags.
    ASSERT_EQ(ParseJoinColumnList(u"a,B>2+\"x,y\"|c>\"d>e\"", items), 0);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].strColumn, u"a");
    EXPECT_EQ(items[0].nFlags, 0u);
    EXPECT_EQ(items[1].strDocument, u"B");
    EXPECT_EQ(items[1].strColumn, u"2");
    EXPECT_EQ(items[2].strColumn, u"x,y");
    EXPECT_EQ(items[2].nFlags, Combine);
    EXPECT_EQ(items[3].strDocument, u"c");
    EXPECT_EQ(items[3].strColumn, u"d>e");
    EXPECT_EQ(items[3].nFlags, Combine | Coalesce);
    // The same vector is used again: each successful call replaces its items, as the empty list
    // below shows by leaving none.
    ASSERT_EQ(ParseJoinColumnList(u"a\"\"b", items), 0);
    EXPECT_EQ(items[0].strColumn, u"ab") << "a doubled quote adds no quote";
    EXPECT_EQ(ParseJoinColumnList(u"", items), 0);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(ParseJoinColumnList(u"\"open", items), ov::HRESULT(0xA0000005u));
    // The longest name accepted has 259 characters. One more is refused with the code that a quote
    // left open gives.
    EXPECT_EQ(ParseJoinColumnList(std::u16string(259, u'x'), items), 0);
    EXPECT_EQ(ParseJoinColumnList(std::u16string(260, u'x'), items), ov::HRESULT(0xA0000005u));
}

// One call of `JoinMacro`, which takes keys and columns as texts and not as numbers. The inputs
// are the same two small documents in each case.
struct CMacroCase {
    const char* name;
    uint32_t flags;
    // A heading name or, as ":1", a column number counted from 1. Null for `key2` goes with the
    // cases that have no second document.
    const char16_t* key1;
    const char16_t* key2;
    const char16_t* columns;
    bool withSecond;
    ov::HRESULT status;
    Lines rows;
    // Passes the second input as the result, which must be refused; the separate result document
    // is then expected to be untouched.
    bool resultIsInput = false;
};

// In "name,B>price+B>:1" the first cell is the name from A; the second is B's price with B's first
// column appended without a separator. For key "k1" that is "apple" and "3" + "k1", so the row is
// "apple,3k1", and the heading row is built the same way: "name,priceid". The third line of A,
// "k3", has no partner and appears only in the extraction.
const CMacroCase MacroCases[] = {
    {"SwapWithoutSecond", ovJoinSwap, u"id", nullptr, nullptr, false, ov::HRESULT(0xA0000002u), {}},
    {"FirstKeyNotFound", 0, u"nokey", u"id", nullptr, true, ov::HRESULT(0xA0000003u), {}},
    {"SecondKeyNotFound", 0, u"id", u"nokey", nullptr, true, ov::HRESULT(0xA0000004u), {}},
    {"QuoteLeftOpen", 0, u"id", u"id", u"\"name", true, ov::HRESULT(0xA0000005u), {}},
    {"UnknownDocument", 0, u"id", u"id", u"X>1", true, ov::HRESULT(0xA0000006u), {}},
    {"ColumnNotFound", 0, u"id", u"id", u"zzz", true, ov::HRESULT(0xA0000007u), {}},
    {"ResultIsAnInput", 0, u"id", u"id", nullptr, true, E_BAD_ARG, {}, true},
    {"HeadingNamesAndDocuments", ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2, u"id", u"id",
     u"name,B>price+B>:1", true, 0, {u"name,priceid", u"apple,3k1", u"pear,5k2"}},
    {"ColumnRangeOfTheFirstDocument", 0, u":1", u":1", u"1-2", true, 0,
     {u"id,name", u"k1,apple", u"k2,pear"}},
    {"SecondDocumentFoundWhenTheFirstLacksTheColumn", ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2, u"id", u"id",
     u"price", true, 0, {u"price", u"3", u"5"}},
    {"SwapKeepsEachKeyWithItsDocument", ovJoinSwap | ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2, u"id", u"id",
     u"name", true, 0, {u"name", u"apple", u"pear"}},
    {"ExtractionWithAKeyText", 0, u"id", nullptr, u"name", false, 0, {u"name", u"apple", u"pear", u"plum"}},
    {"EveryColumnWithOneCombinedIsNoWholeLine", ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2, u"id", u"id",
     u"id+name,B>id,B>price", true, 0, {u"idname,id,price", u"k1apple,k1,3", u"k2pear,k2,5"}},
};

class JoinMacroTest : public ::testing::TestWithParam<CMacroCase> {};

TEST_P(JoinMacroTest, Result)
{
    const CMacroCase& c = GetParam();
    CModes modes;
    CDocs docs;
    // Both documents have one heading line, from which names such as "price" are looked up.
    // Without the flags that ignore headings that line also takes part in the join as data, so
    // "id" meets "id" in the column range case.
    CBasicDoc& a = docs.Add({u"id,name", u"k1,apple", u"k2,pear", u"k3,plum"}, modes.comma, EDocStorage::Memory, 1);
    CBasicDoc& b = docs.Add({u"id,price", u"k1,3", u"k2,5"}, modes.comma, EDocStorage::Memory, 1);
    CBasicDoc& result = docs.Result();
    // Stands for the caller's search for open documents by name. Null for any other name is what
    // makes "X>1" end in the unknown document code.
    const auto finder = [&](const std::u16string& name) -> CBasicDoc* {
        return name == u"A" ? &a : name == u"B" ? &b : nullptr;
    };
    int64_t rows = -1;
    const ov::HRESULT status = a.JoinMacro(c.withSecond ? &b : nullptr, c.flags, c.key1, c.key2, c.columns, nullptr, 0,
                                           finder, c.resultIsInput ? b : result, &rows);
    ASSERT_EQ(status, c.status);
    // The codes tell the script which argument was wrong, so the exact value is checked above;
    // whichever it is, no row is counted and the result keeps its old text.
    if (status < 0) {
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(LinesOf(result), (Lines{u"old", u"text"}));
        return;
    }
    EXPECT_EQ(RowsOf(result), c.rows) << Show(RowsOf(result));
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinMacroTest, ::testing::ValuesIn(MacroCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The model -------------------------------------------------------------------------

/// The mode's cell rules as a user reads them, written out for the three test modes.
struct CRefMode {
    // Written apart from the document's own cell reader, so that an error there shows up as a
    // difference instead of being repeated in the expected rows.
    char16_t sep;
    bool quoted;  ///< quotes may hold the separator (else a plain mode)

    /// The raw cells of a line.
    Lines Cells(const std::u16string& line) const
    {
        // The quotes stay in the cell. A doubled quote flips `inQuotes` twice and so leaves it as
        // it was: in the quoted mode the line "a,"c,d"" has two cells, in the plain mode three. An
        // empty line gives one empty cell.
        Lines out;
        std::u16string cell;
        bool inQuotes = false;
        for (char16_t u : line) {
            if (quoted && u == u'"')
                inQuotes = !inQuotes;
            if (u == sep && !inQuotes) {
                out.push_back(cell);
                cell.clear();
            } else {
                cell += u;
            }
        }
        out.push_back(cell);
        return out;
    }
    std::u16string Raw(const std::u16string& line, int32_t column) const
    {
        const Lines cells = Cells(line);
        // A column past the end of a short line reads as an empty cell, which is no error; the
        // seeded joins often ask for one.
        return column >= 0 && size_t(column) < cells.size() ? cells[size_t(column)] : std::u16string();
    }
    /// The readable text, and whether the cell had to be unquoted.
    std::u16string Unquoted(const std::u16string& raw, bool* converted = nullptr) const
    {
        if (converted)
            *converted = false;
        // Only a pair of outer quotes is taken off, and a cell that is a single quote character is
        // too short to be one.
        if (raw.size() < 2 || raw.front() != u'"' || raw.back() != u'"')
            return raw;
        if (converted)
            *converted = true;
        std::u16string inner = raw.substr(1, raw.size() - 2);
        // The plain mode strips the outer quotes but leaves doubled ones inside as they are; only
        // the quoted mode goes on to halve them, turning "e""f" in its quotes into e"f.
        if (!quoted)
            return inner;
        std::u16string out;
        for (size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == u'"')
                ++i;  // a doubled quote
        }
        return out;
    }
    // In the quoted mode a text with a separator or a quote would be read back differently without
    // quotes. In the plain mode that holds only for a text which itself begins and ends with a
    // quote, as reading would strip those.
    bool NeedsQuoting(const std::u16string& t) const
    {
        if (quoted)
            return t.find(sep) != std::u16string::npos || t.find(u'"') != std::u16string::npos;
        return t.size() >= 2 && t.front() == u'"' && t.back() == u'"';
    }
    std::u16string Quote(const std::u16string& t) const
    {
        std::u16string out = u"\"";
        for (char16_t u : t) {
            out += u;
            if (quoted && u == u'"')
                out += u;
        }
        return out + u"\"";
    }
};

// Folds ASCII letters only, which is enough because the seeded cells hold no others.
std::u16string Lower(std::u16string s)
{
    for (char16_t& u : s)
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + 32);
    return s;
}

/// One seeded join: the two documents' lines, their headings, the keys, flags and columns.
struct CModelJoin {
    Lines first, second;
    int64_t headings1 = 0, headings2 = 0;
    bool trailing1 = false, trailing2 = false;
    int32_t key1 = 0, key2 = 0;
    uint32_t flags = 0;
    std::vector<CSortInfo> columns;
    // The first document is then joined with itself, and `second` is generated but not read.
    bool selfJoin = false;
};

/// The lines a join uses: all but an empty last one.
int64_t UsedLines(const Lines& lines)
{
    // At most one line is dropped: {"a", ""} uses one line, {"a", "", ""} uses two, and a document
    // that is empty or holds one empty line uses none.
    return !lines.empty() && lines.back().empty() ? int64_t(lines.size()) - 1 : int64_t(lines.size());
}

/// The rows the join must write, from the rules alone. c1 and c2 are the documents' column
/// counts; flags as the caller passed them (a swap is resolved here).
Lines ReferenceJoin(CModelJoin j, const CRefMode& mode, int64_t c1, int64_t c2)
{
    // Pointers, so that a swap exchanges two addresses and a self join can be told later by `d1 ==
    // d2`.
    const Lines* d1 = &j.first;
    const Lines* d2 = j.selfJoin ? &j.first : &j.second;
    int64_t h1in = j.headings1, h2in = j.selfJoin ? j.headings1 : j.headings2;
    // After this block "first" means the document that leads the match, and everything that
    // belongs to a side must have moved with it: lines, keys, headings and column counts. One left
    // behind would give rows with the wrong number of separators or keys from the wrong column.
    if (j.flags & ovJoinSwap) {
        j.flags = CJoinCsvCore::Unswap(j.flags, j.columns);
        std::swap(d1, d2);
        std::swap(j.key1, j.key2);
        std::swap(h1in, h2in);
        std::swap(c1, c2);
    }
    const uint32_t f = j.flags;
    const uint8_t kind = JoinMatchKind(f);
    const int64_t lines1 = UsedLines(*d1), lines2 = UsedLines(*d2);
    // A document may be said to have more headings than it has lines, so the count is cut to the
    // lines in use: two headings over one used line make one heading row.
    const int64_t h1 = (f & ovJoinIgnoreHeadings1) ? std::min(h1in, lines1) : 0;
    const int64_t h2 = (f & ovJoinIgnoreHeadings2) ? std::min(h2in, lines2) : 0;
    JoinPairs pairs;
    // A simple merge pairs all lines by position, other kinds only the headings. With 3 and 5
    // lines the pairs are (0,0), (1,1), (2,2), (-1,3), (-1,4), where -1 marks the missing side.
    const int64_t m1 = kind == JoinKindSimpleMerge ? lines1 : h1, m2 = kind == JoinKindSimpleMerge ? lines2 : h2;
    for (int64_t i = 0; i < std::max(m1, m2); ++i)
        pairs.emplace_back(i < m1 ? i : -1, i < m2 ? i : -1);
    // Without data lines in the second document the join ends after the heading rows, even when
    // all lines of the first are asked for; the edge case SecondHoldsOnlyHeadings expects just
    // that.
    if (kind != JoinKindSimpleMerge && lines2 > h2) {
        join_reference::CJoinCase c;
        c.kind = kind;
        c.flags = f;
        // Keys are compared in lower case unless the case matters. Fuzzy matching gets them
        // unfolded.
        const bool fold = !(f & (ovJoinMatchCase | ovJoinFuzzy));
        for (int64_t i = h1; i < lines1; ++i) {
            const std::u16string k = mode.Unquoted(mode.Raw((*d1)[size_t(i)], j.key1));
            c.first.push_back(fold ? Lower(k) : k);
        }
        for (int64_t i = h2; i < lines2; ++i) {
            const std::u16string k = mode.Unquoted(mode.Raw((*d2)[size_t(i)], j.key2));
            c.second.push_back(fold ? Lower(k) : k);
        }
        // The shared reference knows nothing of headings: its line numbers start at the first data
        // line, so both are shifted back below. A second line of -1, for a first line without a
        // partner, must not be shifted.
        const join_reference::CArrays a = join_reference::MakeArrays(c, false);
        const join_reference::CResult r = join_reference::Reference(c, a, g_HostFuzzy);
        for (const JoinPair& p : r.pairs)
            pairs.emplace_back(p.first + h1, p.second < 0 ? -1 : p.second + h2);
        // Second lines without a partner come last, after all matches and in their own order.
        // Empty ones are left out, so the case with "z,1", "" and "y,2" adds one row for "z,1" and
        // none for the empty line.
        if (f & ovJoinIncludeAll2)
            for (int64_t i = h2; i < lines2; ++i)
                if (r.claimed[size_t(i - h2)] != 1 && !(*d2)[size_t(i)].empty())
                    pairs.emplace_back(-1, i);
    }

    // The rows.
    const std::u16string sep(1, mode.sep);
    const auto seps = [&](int64_t n) {
        std::u16string s;
        for (int64_t i = 0; i < n; ++i)
            s += sep;
        return s;
    };
    // Whole lines only for a list of every column in order, none combined, nothing after.
    const int64_t named = d1 != d2 ? c1 + c2 : c1;
    // A self join has only the columns of one document to name, so its full count is `c1` and not
    // twice that.
    const bool selectAll = join_reference::WritesWholeLines(j.columns, named, c1);
    const std::vector<bool> group = join_reference::ConcatenatedMembers(j.columns);
    Lines rows;
    for (const JoinPair& p : pairs) {
        const std::u16string t1 = p.first >= 0 ? (*d1)[size_t(p.first)] : u"";
        const std::u16string t2 = p.second >= 0 ? (*d2)[size_t(p.second)] : u"";
        std::u16string row;
        if (selectAll) {
            // The test is for empty text, so a line that exists but is empty is padded just like a
            // missing one. That keeps the second document's cells in their columns.
            row = !t1.empty() ? t1 : seps(c1 - 1);
            if (d1 != d2)
                row += sep + (!t2.empty() ? t2 : seps(c2 - 1));
            rows.push_back(row);
            continue;
        }
        // One output cell at a time: its text, and how it was made.
        std::vector<std::u16string> cells;
        std::u16string cell;
        // `written` says that a cell is open. `cellEmpty` lets a later coalescing column fill it,
        // `groupText` records that a concatenation got some text, and `quotedMember` that one of
        // its members lost its quotes. The last three start anew with each cell.
        bool written = false, cellEmpty = true, groupText = false, quotedMember = false;
        const auto finish = [&] {
            // Members are joined without their quotes, so the whole may need them again. "x,y" and
            // z give x,yz, which holds the separator and is quoted. "x" and z give xz, which would
            // not need it but is quoted because a member was. A concatenation without text gets no
            // quotes.
            if (groupText && (quotedMember || mode.NeedsQuoting(cell)))
                cell = mode.Quote(cell);
            cells.push_back(cell);
            cell.clear();
        };
        for (size_t i = 0; i < j.columns.size(); ++i) {
            const CSortInfo& e = j.columns[i];
            if (!(e.m_dwFlags & Out))
                continue;
            const bool coalesce = (e.m_dwFlags & Combine) && (e.m_dwFlags & Coalesce);
            // The cell already has text, so this alternative is passed over and the same cell
            // stays open for the next entry.
            if (written && coalesce && !cellEmpty)
                continue;
            // An entry that does not combine ends the open cell. The first written entry ends
            // nothing, as no cell is open yet, even if it carries `Combine`.
            if (written && !(e.m_dwFlags & Combine)) {
                finish();
                cellEmpty = true;
                groupText = quotedMember = false;
            }
            const std::u16string raw = mode.Raw((e.m_dwFlags & Second) ? t2 : t1, e.m_nColumn);
            // Members of a concatenation are read without quotes, since quotes in the middle of
            // the joined text would mean something else. A cell that stands alone, or is picked by
            // coalescing, is copied raw and keeps its own quoting.
            if (group[i]) {
                bool converted = false;
                const std::u16string text = mode.Unquoted(raw, &converted);
                quotedMember = quotedMember || converted;
                cell += text;
                if (!text.empty())
                    cellEmpty = false, groupText = true;
            } else {
                // The open cell may hold an empty pair of quotes, which counts as empty but is
                // still text; it has to go before the later column's cell takes its place.
                if (coalesce)
                    cell.clear();
                cell += raw;
                cellEmpty = raw.empty() || raw == u"\"\"";
            }
            written = true;
        }
        // The last cell has no following entry to close it, so it is finished here.
        finish();
        for (size_t i = 0; i < cells.size(); ++i)
            row += (i ? sep : u"") + cells[i];
        if (!written)
            row.clear();
        rows.push_back(row);
    }
    return rows;
}

/// A seeded join over small alphabets, so that keys meet often.
CModelJoin MakeModelJoin(std::mt19937& rng, bool quotedMode)
{
    // Ten cells in each alphabet, since the picks below draw from 0 to 9. They hold keys inside
    // other keys, both letter cases, lists for the ";" separator, empty cells and quoted ones. No
    // plain cell holds a comma or a tab, which the tab cases need.
    static const char16_t* const PlainCells[] = {u"a", u"b", u"ab", u"AB", u"ba", u"a;b", u"b;a;c", u"", u"\"q\"", u"abc"};
    static const char16_t* const QuotedCells[] = {u"a",     u"b",       u"ab",  u"AB",      u"a;b", u"",
                                                  u"\"c,d\"", u"\"e\"\"f\"", u"\"\"", u"\"ab\""};
    // Takes the remainder of the generator's number instead of a standard distribution, whose
    // results may differ between libraries; the numbers of `mt19937` are fixed, so a failing round
    // can be found again anywhere.
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const auto line = [&]() {
        std::u16string l;
        const int cols = 1 + pick(4);
        for (int c = 0; c < cols; ++c)
            l += (c ? u"," : u"") + std::u16string(quotedMode ? QuotedCells[pick(10)] : PlainCells[pick(10)]);
        // About one line in twelve is empty. The cells are drawn before this, so an empty line
        // uses up random numbers like a full one.
        return pick(12) == 0 ? std::u16string() : l;
    };
    CModelJoin j;
    // From 0 to 13 lines, so empty documents and documents shorter than their headings occur too.
    const int n1 = pick(14), n2 = pick(14);
    for (int i = 0; i < n1; ++i)
        j.first.push_back(line());
    for (int i = 0; i < n2; ++i)
        j.second.push_back(line());
    if (pick(4) == 0)
        j.first.push_back(u"");  // a file ending in a line break
    j.headings1 = pick(3);
    j.headings2 = pick(3);
    // Lines have one to four cells, so a key column of 2 is missing in many of them and gives
    // empty keys.
    j.key1 = pick(3);
    j.key2 = pick(3);
    j.selfJoin = pick(10) == 0;
    // The plain join, 0, is listed twice and so comes up twice as often as any other kind.
    static const uint32_t Kinds[] = {0,          0,           ovJoinContain, ovJoinStartWith, ovJoinEndWith,
                                     ovJoinMatchSplitBoth, ovJoinMatchSplitOne, ovJoinSimpleMerge, ovJoinFuzzy,
                                     ovJoinFuzzy | ovJoinContain, ovJoinFuzzy | ovJoinStartWith};
    j.flags = Kinds[pick(11)];
    static const uint32_t Bits[] = {ovJoinUniqueKey1,      ovJoinUniqueKey2,      ovJoinIncludeAll1, ovJoinIncludeAll2,
                                    ovJoinMatchCase,       ovJoinIgnoreHeadings1, ovJoinIgnoreHeadings2};
    for (uint32_t bit : Bits)
        if (pick(3) == 0)
            j.flags |= bit;
    // A swap is not drawn together with a self join or with `ovJoinMatchSplitOne`, so this model
    // says nothing about those combinations.
    if (!j.selfJoin && pick(4) == 0 && (j.flags & JoinKindField) != ovJoinMatchSplitOne)
        j.flags |= ovJoinSwap;
    // A third of the joins keep an empty list and so write whole lines; the others go through the
    // cell by cell path or, by chance, name every column.
    if (pick(3) != 0) {
        const int n = 1 + pick(5);
        for (int i = 0; i < n; ++i) {
            // One entry in six is unwritten and must be ignored. The first entry never combines,
            // as there is no cell before it, and a self join draws no column of the second side.
            uint32_t f = pick(6) == 0 ? 0 : Out;
            if (!j.selfJoin && pick(2) == 0)
                f |= Second;
            if (i > 0 && pick(3) == 0)
                f |= pick(2) == 0 ? Combine : Combine | Coalesce;
            j.columns.push_back({pick(4), f});
        }
    }
    return j;
}

struct CModelCase {
    const char* name;
    EDocStorage storage;
    bool quoted;
    bool tab;
};

class JoinModelTest : public ::testing::TestWithParam<CModelCase> {};

TEST_P(JoinModelTest, ResultEqualsTheReference)
{
    const CModelCase& mc = GetParam();
    CModes modes;
    const uint8_t mode = mc.quoted ? modes.quoted : mc.tab ? modes.tab : modes.comma;
    const CRefMode ref{mc.tab ? u'\t' : u',', mc.quoted};
    // Each case gets a seed made from its storage and mode, which is the same on each run.
    std::mt19937 rng(1234u + unsigned(mc.storage) * 17u + (mc.quoted ? 5u : 0u) + (mc.tab ? 9u : 0u));
    for (int round = 0; round < 150; ++round) {
        CModelJoin j = MakeModelJoin(rng, mc.quoted);
        // The generator writes commas. Turning every one into a tab is right only because the tab
        // cases use the plain alphabet, where a comma is a separator and nothing else.
        if (mc.tab)
            for (Lines* lines : {&j.first, &j.second})
                for (auto& l : *lines)
                    for (auto& u : l)
                        if (u == u',')
                            u = u'\t';
        CDocs docs;
        CBasicDoc& a = docs.Add(j.first, mode, mc.storage, j.headings1);
        CBasicDoc* b = j.selfJoin ? &a : &docs.Add(j.second, mode, mc.storage, j.headings2);
        CBasicDoc& result = docs.Result();
        int64_t rows = -1;
        const ov::HRESULT status = a.JoinCsvTo(b, j.key1, j.key2, j.columns, result, j.flags, u";", 0, &rows);
        // Everything that makes up the round goes into the message, so that a failure can be
        // rebuilt as a case of its own without running the generator.
        std::string what = "round " + std::to_string(round) + " flags " + std::to_string(j.flags) + " keys " +
                           std::to_string(j.key1) + "," + std::to_string(j.key2) + "\nfirst " + Show(j.first) +
                           "\nsecond " + Show(j.second) + "\ncolumns";
        for (const CSortInfo& e : j.columns)
            what += " " + std::to_string(e.m_nColumn) + ":" + std::to_string(e.m_dwFlags);
        ASSERT_EQ(status, 0) << what;
        // The column counts come from the documents themselves, since the padding of missing lines
        // follows what the document holds to be its width. The keys, matching and cells are worked
        // out from the plain lines.
        const Lines expected = ReferenceJoin(j, ref, a.JoinGetColumnCount(), b->JoinGetColumnCount());
        ASSERT_EQ(RowsOf(result), expected) << what << "\ngot " << Show(RowsOf(result)) << "\nwant " << Show(expected);
        EXPECT_EQ(rows, int64_t(expected.size()));
        EXPECT_EQ(result.m_nCsvMode, mode);
        EXPECT_TRUE(result.m_bModified);
        EXPECT_EQ(result.m_nCodePage, a.m_nCodePage);
        // An empty list of lines was loaded as one empty line, hence the extra 1. Only the number
        // of lines is compared here, not their text.
        EXPECT_EQ(LinesOf(a).size(), j.first.size() + (j.first.empty() ? 1 : 0)) << "inputs are only read";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Storages, JoinModelTest,
    ::testing::Values(CModelCase{"memory_comma", EDocStorage::Memory, false, false},
                      CModelCase{"memory_tab", EDocStorage::Memory, false, true},
                      CModelCase{"memory_quoted", EDocStorage::Memory, true, false},
                      CModelCase{"utf8_quoted", EDocStorage::Utf8File, true, false},
                      CModelCase{"utf16_comma", EDocStorage::Utf16File, false, false},
                      CModelCase{"temp_file_tab", EDocStorage::TempFile, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Parallel and serial ----------------------------------------------------------------

TEST(JoinDriverTest, FifteenWorkersWriteWhatOneWrites)
{
    CModes modes;
    std::mt19937 rng(99);
    Lines a, b;
    // The keys are "k" and two letters, 676 in all over 3000 lines, so most occur several times on
    // both sides. The third column holds a list such as "kab;z" for the kind that splits both
    // keys.
    for (int i = 0; i < 3000; ++i) {
        const std::u16string k = u"k" + std::u16string(1, char16_t(u'a' + rng() % 26)) +
                                 std::u16string(1, char16_t(u'a' + rng() % 26));
        a.push_back(k + u"," + std::u16string(size_t(rng() % 5), u'x') + u"," + k + u";z");
        // About a third of the second document's keys get "zz" in front. No first key starts that
        // way, so these lines find no equal partner and give the flag for all second lines
        // something to add.
        b.push_back((rng() % 3 ? k : u"zz" + k) + u",v" + std::u16string(1, char16_t(u'0' + i % 10)));
    }
    const uint32_t kinds[] = {0, ovJoinMatchSplitOne, ovJoinMatchSplitBoth, ovJoinContain, ovJoinEndWith};
    for (const uint32_t kind : kinds) {
        for (const uint32_t bits : {0u, ovJoinUniqueKey1 | ovJoinIncludeAll2, ovJoinIncludeAll1 | ovJoinUniqueKey2}) {
            std::vector<Lines> results;
            for (const int workers : {1, 15}) {
                // The minimum sizes are set so low that the work is divided even where the join
                // would otherwise use one thread. Key reading, text keys, matching and sorting
                // each have their own setting, so all of them must be forced.
                CSortKeySeams textSeams;
                textSeams.nForceSlots = workers;
                textSeams.nMinItems = 1;
                CJoinSeams seams;
                seams.match.nTasks = workers;
                seams.match.nMinItems = 1;
                seams.nKeySlots = workers;
                seams.nKeyMinLines = 1;
                seams.pTextKeys = &textSeams;
                seams.sort.nThreads = workers;
                seams.sort.nParallelCut = 2;
                // The documents are made after the seams and so are destroyed before them; the
                // first document keeps a pointer to the seams while it exists.
                CDocs docs;
                CBasicDoc& d1 = docs.Add(a, modes.comma);
                CBasicDoc& d2 = docs.Add(b, modes.comma);
                CBasicDoc& result = docs.Result();
                d1.m_pJoinSeams = &seams;
                const int32_t key1 = kind == ovJoinMatchSplitBoth ? 2 : 0;
                ASSERT_EQ(d1.JoinCsvTo(&d2, key1, 0, {}, result, kind | bits, u";", 0, nullptr), 0) << kind;
                results.push_back(LinesOf(result));
            }
            // Two results that are equal because both are empty would prove nothing, so a good
            // number of rows is required first.
            EXPECT_GT(results[0].size(), 100u);
            EXPECT_EQ(results[0], results[1]) << "kind " << kind << " bits " << bits;
        }
    }
}

// ---- Failures ---------------------------------------------------------------------------

/// After a failed join: the inputs as they were, and the result either untouched (the
/// join failed before it was renewed) or one empty, unmodified line.
void ExpectNothingLeft(CBasicDoc& a, const Lines& a0, CBasicDoc& b, const Lines& b0, CBasicDoc& result,
                       const std::string& what)
{
    EXPECT_EQ(LinesOf(a), a0) << what;
    EXPECT_EQ(LinesOf(b), b0) << what;
    // Which of the two states is right depends on how far the join got, and for a fault at an
    // arbitrary allocation that is not known here. Anything else, such as some of the new rows, is
    // a partial result.
    const Lines r = LinesOf(result);
    EXPECT_TRUE(r == (Lines{u"old", u"text"}) || r == Lines{u""}) << what << " " << Show(r);
    // Callers clear the flag before the join, so a flag that is set here was set by the failed
    // join.
    EXPECT_FALSE(result.m_bModified) << what;
}

// Fails the first allocation of the join, then the second, and so on with new documents each time,
// until a run ends without the fault having been reached. Every allocation made on the calling
// thread has then failed once.
TEST(JoinFaultTest, OutOfMemoryAtEveryAllocationOfTheCallingThread)
{
    CModes modes;
    for (const uint32_t flags : {0u, ovJoinContain | ovJoinUniqueKey1 | ovJoinIncludeAll2, ovJoinMatchSplitOne}) {
        int failures = 0;
        Lines expected;
        // k = 0: the join without a fault, whose result every recovered run must equal.
        for (int k = 0;; ++k) {
            CDocs docs;
            CBasicDoc& a = docs.Add({u"k1,x", u"k2,y", u"k3,z"}, modes.comma);
            CBasicDoc& b = docs.Add({u"k1;k3,1", u"k2,2", u"k9,3"}, modes.comma);
            CBasicDoc& result = docs.Add({u"old", u"text"}, 0);
            result.SetModifiedFlag(false);
            // Laid out before, so that every allocation counted is the join's own.
            a.AdjustSepPos(-1, 0, -1, 0, nullptr, 0x2);
            b.AdjustSepPos(-1, 0, -1, 0, nullptr, 0x2);
            const Lines a0 = LinesOf(a), b0 = LinesOf(b);
            const std::vector<CSortInfo> columns = {{1, Out}, {1, Out | Second}};
            const std::string what = "allocation " + std::to_string(k) + " flags " + std::to_string(flags);
            ov::HRESULT status = 0;
            bool fired = false;
            {
                // The countdown covers the call alone: its block ends before the checks, whose own
                // strings and lists must not be the ones to fail. `Fired` is read while it still
                // exists.
                CAllocationCountdown fail(k);
                status = a.JoinCsvTo(&b, 0, 0, columns, result, flags, u";", 0, nullptr);
                fired = fail.Fired();
            }
            if (k == 0) {
                ASSERT_EQ(status, 0) << what;
                expected = LinesOf(result);
                // More than the final empty line, so that a recovered run is compared with a
                // result that has rows.
                ASSERT_GT(expected.size(), 1u);
                continue;
            }
            // A failure the join worked around (a worker thread it could not start) still
            // gives the whole result; any other ends in out of memory with nothing left.
            if (status == 0) {
                EXPECT_EQ(LinesOf(result), expected) << what;
                // The join needed fewer than k allocations, so a larger k would find nothing new
                // and the loop is done.
                if (!fired)
                    break;
                continue;
            }
            ++failures;
            // An error without the fault having fired would be a fault of the join itself and must
            // not pass as an expected one.
            ASSERT_TRUE(fired) << what;
            ASSERT_EQ(status, E_NO_MEMORY) << what;
            ExpectNothingLeft(a, a0, b, b0, result, what);
            // Ends the test if the loop does not come to a run without a fault.
            ASSERT_LT(k, 20000);
        }
        // Guards against a countdown that hardly reaches the join, with which the loop would end
        // early and appear to pass.
        EXPECT_GT(failures, 10) << flags;
    }
}

// The countdown above sees only the calling thread. Here the seams make the work itself report
// lack of memory, once in a matching task and once while text keys are made, and the join has to
// pass it on as its own status.
TEST(JoinFaultTest, WorkersRunningOutOfMemoryFailTheJoin)
{
    CModes modes;
    CSortKeySeams textSeams;
    textSeams.nNoMemoryItem = 1;
    CJoinSeams matchSeams;
    matchSeams.match.nNoMemoryTask = 0;
    CJoinSeams textKeySeams;
    textKeySeams.pTextKeys = &textSeams;
    // The text key seam is paired with `ovJoinStartWith`, a kind that compares key texts; the
    // matching seam is tried with a plain and a contained match.
    const struct {
        const CJoinSeams* seams;
        uint32_t flags;
    } rows[] = {{&matchSeams, 0}, {&matchSeams, ovJoinContain}, {&textKeySeams, ovJoinStartWith}};
    for (const auto& row : rows) {
        CDocs docs;
        CBasicDoc& a = docs.Add({u"k1,x", u"k2,y"}, modes.comma);
        CBasicDoc& b = docs.Add({u"k1,1", u"k2,2"}, modes.comma);
        CBasicDoc& result = docs.Add({u"old", u"text"}, 0);
        result.SetModifiedFlag(false);
        a.m_pJoinSeams = row.seams;
        EXPECT_EQ(a.JoinCsvTo(&b, 0, 0, {}, result, row.flags, nullptr, 0, nullptr), E_NO_MEMORY) << row.flags;
        ExpectNothingLeft(a, {u"k1,x", u"k2,y"}, b, {u"k1,1", u"k2,2"}, result, std::to_string(row.flags));
    }
}

// With a limit of 0 the first row already asks for the temporary file. By then the result has been
// renewed, so its old text cannot come back and one empty line is the only right state.
TEST(JoinFaultTest, ATemporaryFileThatCannotBeWrittenLeavesNoPartialResult)
{
    const bool savedWrite = g_bTempFileWrite, savedBased = g_bUseFileBased;
    const int savedSize = g_nTempFileSize;
    g_bTempFileWrite = true;
    g_bUseFileBased = true;
    g_nTempFileSize = 0;
    CModes modes;
    CDocs docs;
    CBasicDoc& a = docs.Add({u"k1,x", u"k2,y", u"k3,z"}, modes.comma);
    CBasicDoc& b = docs.Add({u"k1,1", u"k2,2", u"k3,3"}, modes.comma);
    CBasicDoc& result = docs.Add({u"old", u"text"}, 0);
    result.SetModifiedFlag(false);
    {
        // The heap folder is a file: the temporary line file cannot be made there.
        CTempTestFile notAFolder("x");
        const char16_t* const savedDir = ov::g_pszHeapTempDir;
        // The global now points into the path held by `notAFolder`, so it is put back before that
        // object goes at the end of the block.
        ov::g_pszHeapTempDir = notAFolder.Path();
        EXPECT_EQ(a.JoinCsvTo(&b, 0, 0, {}, result, 0, nullptr, 0, nullptr), E_NO_TEMP_FILE);
        ov::g_pszHeapTempDir = savedDir;
    }
    EXPECT_EQ(LinesOf(result), Lines{u""});
    EXPECT_FALSE(result.m_bModified);
    EXPECT_FALSE(result.UsesTempFile());
    EXPECT_EQ(LinesOf(a), (Lines{u"k1,x", u"k2,y", u"k3,z"}));
    g_bTempFileWrite = savedWrite;
    g_bUseFileBased = savedBased;
    g_nTempFileSize = savedSize;
}

TEST(JoinFaultTest, ACancelledJoinWritesNothing)
{
    CModes modes;
    for (const uint32_t flags : {0u, ovJoinContain}) {
        CDocs docs;
        CBasicDoc& a = docs.Add({u"k1,x", u"k2,y"}, modes.comma);
        CBasicDoc& b = docs.Add({u"k1,1", u"k2,2"}, modes.comma);
        CBasicDoc& result = docs.Add({u"old", u"text"}, 0);
        result.SetModifiedFlag(false);
        // The user answers the progress display's first question with Cancel.
        struct CCancelling : CDocProgress {
            void Begin(unsigned title, const char16_t* text, bool hideDiscard, bool hideCancel, bool forced) override
            {
                CDocProgress::Begin(title, text, hideDiscard, hideCancel, forced);
                // Set after the base class has done its part, so that nothing it does when
                // starting can take the answer back.
                m_bCancel = true;
            }
        } progress;
        a.m_pProgress = &progress;
        EXPECT_EQ(a.JoinCsvTo(&b, 0, 0, {}, result, flags, nullptr, 0, nullptr), E_ABORT) << flags;
        ExpectNothingLeft(a, {u"k1,x", u"k2,y"}, b, {u"k1,1", u"k2,2"}, result, std::to_string(flags));
        // `progress` is declared after the documents and is destroyed before them, so the document
        // must let go of it first.
        a.m_pProgress = nullptr;
    }
}

// ---- Room for the pairs --------------------------------------------------------------

constexpr ov::HRESULT E_TOO_MANY_PAIRS = static_cast<ov::HRESULT>(0xA000009Eu);
// Joins with a unique first key list candidates before choosing among them and report this code
// when there are too many; the others list pairs and report the one above.
constexpr ov::HRESULT E_TOO_MANY_CANDIDATES = static_cast<ov::HRESULT>(0xA000009Fu);

/// The first cell of a line, folded to lower case (the keys here are ASCII).
std::u16string KeyOf(const std::u16string& line)
{
    // In a line without a comma `find` gives `npos`, and `substr` then takes the whole line as the
    // key.
    std::u16string key = line.substr(0, line.find(u','));
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return key;
}

/// What the run lists, by a nested loop over every pair of lines: the entries a join of
/// lines a and b (the first h lines of each headings) needs room for, counting what it
/// may add around the listed ones (the heading pairs, a row for every second line with
/// `ovJoinIncludeAll2`), as the run weighs them.
uint64_t EntriesNeeded(const Lines& a, const Lines& b, uint32_t flags, size_t h)
{
    const bool contain = (flags & JoinKindField) == ovJoinContain;
    const bool unique1 = (flags & ovJoinUniqueKey1) != 0, unique2 = (flags & ovJoinUniqueKey2) != 0;
    uint64_t listed = 0;
    for (size_t i = h; i < a.size(); ++i) {
        uint64_t n = 0;
        for (size_t j = h; j < b.size(); ++j) {
            const std::u16string k1 = KeyOf(a[i]), k2 = KeyOf(b[j]);
            // An empty key matches nothing, not even another empty one. For the contained match
            // the first document's key is the longer text: "km" contains both "k" and "m".
            if (!k1.empty() && !k2.empty() && (contain ? k1.find(k2) != std::u16string::npos : k1 == k2))
                ++n;
        }
        // The collect round of hashed keys takes every candidate; a text key with
        // `ovJoinUniqueKey2` and every pair round only the first.
        if (unique2 && (!unique1 || contain))
            n = std::min<uint64_t>(n, 1);
        // A first line without a partner takes one entry if all first lines are wanted. With a
        // unique first key the list holds candidates alone, so such a line takes none there.
        listed += n == 0 && (flags & ovJoinIncludeAll1) && !unique1 ? 1 : n;
    }
    if (unique1)
        return listed;
    // The addition is an upper bound and not the true number of rows: with `ovJoinIncludeAll2` all
    // lines of the second document are counted, whether or not they find a partner.
    return listed + h + ((flags & ovJoinIncludeAll2) ? b.size() : 0);
}

// Finds the limit from both sides: with room for just the needed entries the join must succeed,
// and with one entry less it must be refused. An estimate that is too high or too low by one fails
// one of the two.
TEST(JoinRoomTest, TheLeastRoomThatJoinsIsWhatTheRunLists)
{
    CModes modes;
    // Keys repeated on both sides, empty keys, letter cases, a key inside another.
    const Lines a = {u"id,x", u"k,1", u"K,2", u"m,3", u",4", u"km,5", u"k,6", u"z,7"};
    const Lines b = {u"id,y", u"k,a", u"m,b", u"k,c", u",d", u"m,e", u"k,f"};
    const uint32_t flagRows[] = {0,
                                 ovJoinUniqueKey2,
                                 ovJoinIncludeAll1,
                                 ovJoinIncludeAll1 | ovJoinIncludeAll2,
                                 ovJoinUniqueKey1,
                                 ovJoinUniqueKey1 | ovJoinUniqueKey2 | ovJoinIncludeAll2,
                                 ovJoinContain,
                                 ovJoinContain | ovJoinUniqueKey2 | ovJoinIncludeAll1,
                                 ovJoinContain | ovJoinUniqueKey1};
    for (const uint32_t flags : flagRows)
        for (const size_t headings : {size_t(0), size_t(1)})
            for (const int tasks : {1, 3}) {
                // The heading flags are added only when there is a heading line, so the count
                // handed to `EntriesNeeded` and the one the join uses agree.
                const uint32_t all = flags | (headings ? ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2 : 0);
                const std::string what = "flags " + std::to_string(all) + " tasks " + std::to_string(tasks);
                const bool unique1 = (flags & ovJoinUniqueKey1) != 0;
                const uint64_t need = EntriesNeeded(a, b, all, headings);
                const uint64_t bytesEach = unique1 ? JoinCandidateBytes : JoinPairBytes;
                Lines expected;
                // The order matters: room 0 runs first and gives the result that the run with just
                // enough room is compared with. The smallest need in this table is 5 entries, so 1
                // is too little in every row.
                for (const uint64_t room : {uint64_t(0), need, need - 1, uint64_t(1)}) {
                    CDocs docs;
                    CBasicDoc& d1 = docs.Add(a, modes.comma, EDocStorage::Memory, int64_t(headings));
                    CBasicDoc& d2 = docs.Add(b, modes.comma, EDocStorage::Memory, int64_t(headings));
                    CBasicDoc& result = docs.Result();
                    result.SetModifiedFlag(false);
                    CJoinSeams seams;
                    seams.match.nTasks = tasks;
                    seams.match.nRoomBytes = room * bytesEach;  // 0: the machine's memory
                    d1.m_pJoinSeams = &seams;
                    const ov::HRESULT status = d1.JoinCsvTo(&d2, 0, 0, {}, result, all, nullptr, 0, nullptr);
                    if (room == 0 || room == need) {
                        ASSERT_EQ(status, 0) << what << " room " << room;
                        if (room == 0)
                            expected = LinesOf(result);
                        EXPECT_EQ(LinesOf(result), expected) << what << " room " << room;
                    } else if (room < need) {
                        EXPECT_EQ(status, unique1 ? E_TOO_MANY_CANDIDATES : E_TOO_MANY_PAIRS)
                            << what << " room " << room << " of " << need;
                        // The refusal must come before anything is written, so the same checks
                        // apply as after a failure of memory.
                        ExpectNothingLeft(d1, a, d2, b, result, what);
                    }
                }
            }
}

TEST(JoinRoomTest, AProductMemoryCannotHoldIsRefusedBeforeItsListsGrow)
{
    // 200,000 lines of one key on each side pair into 4 * 10^10 rows: more than 10^12 bytes
    // of pairs, 3.2 * 10^11 bytes of candidates with a unique first key. Every kind that
    // counts or bounds its lists refuses, in a room of 16 GiB (whatever the machine has),
    // with no allocation of 64 MiB or more (the old lists grew until an allocation failed).
    CModes modes;
    constexpr size_t N = 200000;
    const Lines a(N, u"same,1"), b(N, u"same,2");
    CJoinSeams seams;
    // Set explicitly, so that the outcome does not depend on how much memory the machine has.
    seams.match.nRoomBytes = uint64_t(16) << 30;
    for (const uint32_t flags : {0u, ovJoinIncludeAll1, ovJoinUniqueKey1, ovJoinMatchSplitOne, ovJoinStartWith,
                                 ovJoinUniqueKey1 | ovJoinUniqueKey2}) {
        CDocs docs;
        CBasicDoc& d1 = docs.Add(a, modes.comma);
        CBasicDoc& d2 = docs.Add(b, modes.comma);
        CBasicDoc& result = docs.Result();
        result.SetModifiedFlag(false);
        d1.m_pJoinSeams = &seams;
        ov::HRESULT status = 0;
        {
            // Stands around the call alone, as the documents are loaded before it. A join that
            // grew a large list before refusing would fail here with the out of memory code
            // instead of the expected one.
            CFailLargeAllocations noLargeList(size_t(64) << 20);
            status = d1.JoinCsvTo(&d2, 0, 0, {}, result, flags, u";", 0, nullptr);
        }
        EXPECT_EQ(status, (flags & ovJoinUniqueKey1) ? E_TOO_MANY_CANDIDATES : E_TOO_MANY_PAIRS) << flags;
        EXPECT_EQ(d1.GetLineCount(), int64_t(N)) << flags;
        EXPECT_EQ(d2.GetLineCount(), int64_t(N)) << flags;
        // Stricter than `ExpectNothingLeft`: the refusal has to come before the result is renewed,
        // so only the old text is right.
        EXPECT_EQ(LinesOf(result), (Lines{u"old", u"text"})) << flags;
        EXPECT_FALSE(result.m_bModified) << flags;
    }
}

TEST(JoinRoomTest, OutOfMemoryAtEveryAllocationOfACountedJoinLeavesNothing)
{
    // Room for just the pairs the run lists, so that every kind counts before it lists;
    // the k-th allocation of the whole process (workers too) fails.
    CModes modes;
    // The keys are k, k, m, km against k, "m;k", k. Equal keys give 2 + 2 = 4 entries. Splitting
    // the second key gives 3 + 3 + 1, and one for "km", which is kept without a partner: 8. The
    // contained match gives 2 + 2 and 2 more for "km": 6. Those are the rooms below, so a change
    // of these lines changes them too.
    const Lines a0 = {u"k,x", u"k,y", u"m,z", u"km,w"}, b0 = {u"k,1", u"m;k,2", u"k,3"};
    const struct {
        uint32_t flags;
        uint64_t room;
    } rows[] = {{0, 4 * JoinPairBytes},
                {ovJoinUniqueKey1, 4 * JoinCandidateBytes},
                {ovJoinMatchSplitOne | ovJoinIncludeAll1, 8 * JoinPairBytes},
                {ovJoinContain, 6 * JoinPairBytes}};
    for (const auto& row : rows) {
        CJoinSeams seams;
        // Two tasks, so that the faults can also strike outside the calling thread.
        seams.match.nTasks = 2;
        seams.match.nRoomBytes = row.room;
        Lines expected;
        int failures = 0;
        for (int64_t k = 0;; ++k) {
            CDocs docs;
            CBasicDoc& a = docs.Add(a0, modes.comma);
            CBasicDoc& b = docs.Add(b0, modes.comma);
            CBasicDoc& result = docs.Result();
            result.SetModifiedFlag(false);
            // Done before the fault is armed, so that k counts the join's allocations and not
            // those of the layout.
            a.AdjustSepPos(-1, 0, -1, 0, nullptr, 0x2);
            b.AdjustSepPos(-1, 0, -1, 0, nullptr, 0x2);
            a.m_pJoinSeams = &seams;
            const std::string what = "flags " + std::to_string(row.flags) + " allocation " + std::to_string(k);
            ov::HRESULT status = 0;
            bool spent = false;
            {
                CFailOneAllocation fail(k);
                status = a.JoinCsvTo(&b, 0, 0, {}, result, row.flags, u";", 0, nullptr);
                // Asked while `fail` still exists. For k = 0 nothing is to fail, so the question
                // has no meaning there.
                spent = k > 0 && CFailOneAllocation::Spent();
            }
            if (k == 0) {
                ASSERT_EQ(status, 0) << what;
                expected = LinesOf(result);
                continue;
            }
            // Success with the fault used up means that the join found another way, and then its
            // result must be complete.
            if (status == 0) {
                EXPECT_EQ(LinesOf(result), expected) << what;
            } else {
                ++failures;
                EXPECT_EQ(status, E_NO_MEMORY) << what;
                ExpectNothingLeft(a, a0, b, b0, result, what);
            }
            // The fault was not reached, so the join makes fewer than k allocations and every one
            // of them has had its turn. The check stands after the others, so this last run is
            // compared too.
            if (!spent)
                break;
            ASSERT_LT(k, 20000) << what;
        }
        EXPECT_GT(failures, 5) << row.flags;
    }
}

}  // namespace

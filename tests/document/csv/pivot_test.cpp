// The pivot table: the edge cases of every kind, form and key layout as one table; the
// refused requests; exact integer sums; ordering by value; the occurrence pass on several
// workers; and failures (a store or line-array growth that fails, an over-long line, a
// cancel) in the heading, the body, the totals and the final empty line, each leaving the
// document, its layout, its modified flag and its history as they were.

#include "core/document/csv/pivot.h"
#include "core/document/str_line.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/sort_list.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

/// A progress object that cancels at one of the pivot's own reports (the validation's
/// reports, made while it waits for its workers, are not counted), and never makes the
/// writers wait for the clock.
class CCancelProgress : public CDocProgress {
public:
    int64_t m_nCancelAt = -1;
    int64_t m_nReports = 0;
    bool m_bValidating = false;
    bool ReportPos(int64_t, int64_t, bool) override
    {
        m_nLastTime = 0;
        return m_bValidating || m_nReports++ != m_nCancelAt;
    }
};

class CPivotTestDoc : public CTestDoc {
public:
    int32_t GetDefaultSepWidth() const override { return 4; }
    CDocProgress* GetProgress() override { return &m_progress; }
    int32_t ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options) override
    {
        m_progress.m_bValidating = true;
        const int32_t result = CTestDoc::ValidateCsv(column, first, last, options);
        m_progress.m_bValidating = false;
        return result;
    }
    CCancelProgress m_progress;
};

std::u16string Joined(const Lines& lines, bool lastEmpty)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() || lastEmpty ? u"\r\n" : u"");
    return text;
}

/// The document's lines without their ends.
Lines LinesOf(CDocCore& doc)
{
    Lines out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        const CStrLine* rec = doc.RecordAt(i);
        CLineBuf buf;
        CStrPtrT<char16_t> text;
        rec->GetStrPtrBuf(&doc, text, buf);
        if (text.m_p)
            out.emplace_back(text.m_p, size_t(text.m_nLen));
        else
            out.emplace_back(rec->m_pText || rec->m_cbStored ? u"<unreadable>" : u"");
    }
    return out;
}

void Copy(char16_t (&to)[80], const char16_t* from)
{
    std::memset(to, 0, sizeof to);
    std::char_traits<char16_t>::copy(to, from, std::char_traits<char16_t>::length(from));
}

/// A request as the cases write it.
struct CReq {
    int32_t row = 0, col = -1, value = -1;
    uint8_t type = PivotCount;
    int32_t decimals = 0;
    int32_t heading = 1;
    bool totalCols = false, totalRows = false;
    uint32_t rowSort = 0, colSort = 0;
    uint8_t mode = 1;  // 1 CSV, 2 TSV
    bool grouping = false;
    bool lastEmpty = false;

    CPivotData Data() const
    {
        CPivotData d;
        d.m_nRowColumn = row;
        d.m_nColColumn = col;
        d.m_nValueColumn = value;
        d.m_nType = type;
        d.m_nDecimals = decimals;
        d.m_nHeadingLines = heading;
        d.m_bTotalCols = totalCols;
        d.m_bTotalRows = totalRows;
        d.m_dwRowSort = rowSort;
        d.m_dwColSort = colSort;
        Copy(d.m_szTotalColLabel, u"Total");
        Copy(d.m_szTotalRowLabel, u"All");
        return d;
    }
};

/// Sets the core's digit grouping for its lifetime.
class CGroupingScope {
public:
    explicit CGroupingScope(bool grouping) { SetBasicNumberLocale(u"en-US", grouping); }
    ~CGroupingScope() { SetBasicNumberLocale(u"", false); }
};

struct CPivotCase {
    const char* name;  // kind_form_keys_what
    CReq req;
    Lines lines;
    Lines expected;
};

const Lines Cross = {u"r,c,v", u"a,x,2", u"a,y,x", u"b,x,5", u"a,x,5"};
const Lines Single = {u"k,v", u"a,2", u"a,x", u"a,5"};
// Tab-separated value cells, one key each (the reader cases).
const Lines Readers = {u"k\tv",       u"neg\t-12",   u"dash\t-",     u"plus\t+5",  u"grp\t1,234",
                       u"d19\t1234567890123456789",   u"abc\t12abc", u"mz\t-0",    u"sp\t 5",
                       u"hex\t0x10",  u"dec\t12.9",  u"q\t\"5\"",    u"inf\tinf",  u"e3\t1e3",
                       u"kg\t  12.5kg", u"blank\t   ", u"grpdec\t1,234.5"};

const CPivotCase PivotCases[] = {
    // With column keys.
    {"count_any_rowcol", {.col = 1, .value = 2}, Cross, {u"r,x,y", u"a,2,1", u"b,1,"}},
    {"sum_int_rowcol", {.col = 1, .value = 2, .type = PivotSum}, Cross, {u"r,x,y", u"a,7,", u"b,5,"}},
    {"sum_int_rowcol_totals_of_an_empty_column_are_0",
     {.col = 1, .value = 2, .type = PivotSum, .totalCols = true, .totalRows = true},
     Cross,
     {u"r,x,y,All", u"a,7,,7", u"b,5,,5", u"Total,12,0,12"}},
    {"count_any_rowcol_totals",
     {.col = 1, .value = 2, .totalCols = true, .totalRows = true},
     Cross,
     {u"r,x,y,All", u"a,2,1,3", u"b,1,,1", u"Total,3,1,4"}},
    {"average_int_rowcol_totals_of_an_empty_column_are_empty",
     {.col = 1, .value = 2, .type = PivotAverage, .totalCols = true, .totalRows = true},
     Cross,
     {u"r,x,y,All", u"a,3,,3", u"b,5,,5", u"Total,4,,4"}},
    {"max_int_rowcol_totals",
     {.col = 1, .value = 2, .type = PivotMax, .totalCols = true, .totalRows = true},
     Cross,
     {u"r,x,y,All", u"a,5,,5", u"b,5,,5", u"Total,5,,5"}},
    {"min_int_rowcol_totals",
     {.col = 1, .value = 2, .type = PivotMin, .totalCols = true, .totalRows = true},
     Cross,
     {u"r,x,y,All", u"a,2,,2", u"b,5,,5", u"Total,2,,2"}},
    {"average_real_rowcol_totals",
     {.col = 1, .value = 2, .type = PivotAverage, .decimals = 2, .totalCols = true, .totalRows = true},
     Cross,
     {u"r,x,y,All", u"a,3.50,,3.50", u"b,5.00,,5.00", u"Total,4.00,,4.00"}},
    {"count_any_rowcol_no_value_column_counts_key_cells",
     {.col = 1},
     {u"r,c", u"a,x", u"a,", u"a,\"\"", u"a, "},
     {u"r,x,,\"\", ", u"a,1,,1,1"}},
    {"count_any_rowcol_key_case_and_quotes_are_keys",
     {.col = 1, .value = 2},
     {u"r,c,v", u"k,X,1", u"k,x,2", u"k,\"x\",3"},
     {u"r,X,x,\"x\"", u"k,1,1,1"}},
    {"sum_int_rowcol_no_heading_lines",
     {.col = 1, .value = 2, .type = PivotSum, .heading = 0},
     {u"a,x,1", u"b,y,2"},
     {u",x,y", u"a,1,", u"b,,2"}},
    {"sum_int_rowcol_two_heading_lines",
     {.col = 1, .value = 2, .type = PivotSum, .heading = 2, .totalRows = true},
     {u"R,C,V", u"r,c,v", u"a,x,1", u"b,y,2"},
     {u"R,,,", u"r,x,y,All", u"a,1,,1", u"b,,2,2"}},
    {"max_int_rowcol_negatives", {.col = 1, .value = 2, .type = PivotMax}, {u"r,c,v", u"a,x,-5", u"a,x,-3"},
     {u"r,x", u"a,-3"}},
    {"min_int_rowcol", {.col = 1, .value = 2, .type = PivotMin}, {u"r,c,v", u"a,x,4", u"a,x,9"}, {u"r,x", u"a,4"}},
    {"average_int_rowcol_truncates_toward_zero",
     {.col = 1, .value = 2, .type = PivotAverage},
     {u"r,c,v", u"a,x,7", u"a,x,8", u"b,x,-7", u"b,x,-8"},
     {u"r,x", u"a,7", u"b,-7"}},
    {"sum_int_rowcol_tab_cell_of_spaces_is_no_number",
     {.col = 1, .value = 2, .type = PivotSum, .mode = 2},
     {u"r\tc\tv\tw", u"a\tx\t   \t7"},
     {u"r\tx", u"a\t"}},
    // Without column keys.
    {"count_any_single_counts_lines", {.value = 1}, Single, {u"k,v", u"a,3"}},
    {"sum_int_single", {.value = 1, .type = PivotSum}, Single, {u"k,v", u"a,7"}},
    {"average_int_single", {.value = 1, .type = PivotAverage}, Single, {u"k,v", u"a,3"}},
    {"sum_real_single_totals", {.value = 1, .type = PivotSum, .decimals = 2, .totalCols = true}, Single,
     {u"k,v", u"a,7.00", u"Total,7.00"}},
    {"count_real_single_stays_integer", {.value = 1, .decimals = 2, .totalCols = true}, Single,
     {u"k,v", u"a,3", u"Total,3"}},
    {"sum_real_single_negative_decimals_give_six", {.value = 1, .type = PivotSum, .decimals = -1}, Single,
     {u"k,v", u"a,7.000000"}},
    {"average_real_single", {.value = 1, .type = PivotAverage, .decimals = 2}, {u"k,v", u"a,7", u"a,8"},
     {u"k,v", u"a,7.50"}},
    {"sum_int_single_no_numbers_gives_an_empty_cell",
     {.value = 1, .type = PivotSum, .totalCols = true},
     {u"k,v", u"a,abc", u"a,\"5\"", u"a,"},
     {u"k,v", u"a,", u"Total,0"}},
    {"max_int_single_no_numbers_total_is_empty", {.value = 1, .type = PivotMax, .totalCols = true},
     {u"k,v", u"a,abc"}, {u"k,v", u"a,", u"Total,"}},
    {"average_int_single_no_numbers_total_is_empty", {.value = 1, .type = PivotAverage, .totalCols = true},
     {u"k,v", u"a,abc"}, {u"k,v", u"a,", u"Total,"}},
    {"count_any_single_total_rows_adds_no_cell", {.value = 1, .totalRows = true}, Single, {u"k,v", u"a,3"}},
    {"count_any_single_no_value_column_heads_with_the_key_column", {.col = -1, .value = -1},
     {u"k,v", u"a,2", u"b,3"}, {u"k,", u"a,1", u"b,1"}},
    {"count_any_single_quoted_key_as_written",
     {.value = 1},
     {u"k,v", u"A,1", u"a,2", u"\"a\",3", u"a,4"},
     {u"k,v", u"A,1", u"a,2", u"\"a\",1"}},
    {"count_any_single_no_heading_lines_heads_with_line_0", {.value = 1, .heading = 0}, {u"a,1", u"b,2"},
     {u",1", u"a,1", u"b,1"}},
    {"count_any_single_whole_lines_are_keys", {.row = -1, .value = 1}, {u"k,v", u"a,1", u"a,1", u"b,2"},
     {u",v", u"a,1,2", u"b,2,1"}},
    {"count_any_single_empty_last_line_kept", {.value = 1, .lastEmpty = true}, Single, {u"k,v", u"a,3", u""}},
    {"sum_int_single_readers_without_grouping",
     {.value = 1, .type = PivotSum, .mode = 2},
     Readers,
     {u"k\tv", u"neg\t-12", u"dash\t", u"plus\t", u"grp\t1", u"d19\t", u"abc\t12", u"mz\t0", u"sp\t", u"hex\t0",
      u"dec\t12", u"q\t", u"inf\t", u"e3\t1", u"kg\t", u"blank\t", u"grpdec\t1"}},
    {"sum_int_single_readers_with_grouping",
     {.value = 1, .type = PivotSum, .mode = 2, .grouping = true},
     Readers,
     {u"k\tv", u"neg\t-12", u"dash\t", u"plus\t", u"grp\t1234", u"d19\t", u"abc\t12", u"mz\t0", u"sp\t", u"hex\t0",
      u"dec\t12", u"q\t", u"inf\t", u"e3\t1", u"kg\t", u"blank\t", u"grpdec\t1234"}},
    {"sum_real_single_readers",
     {.value = 1, .type = PivotSum, .decimals = 1, .mode = 2, .grouping = true},
     Readers,
     {u"k\tv", u"neg\t-12.0", u"dash\t", u"plus\t5.0", u"grp\t1.0", u"d19\t1234567890123456768.0", u"abc\t12.0",
      u"mz\t0.0", u"sp\t5.0", u"hex\t0.0", u"dec\t12.9", u"q\t", u"inf\t", u"e3\t1000.0", u"kg\t12.5", u"blank\t",
      u"grpdec\t1.0"}},
    {"max_real_single_minus_zero", {.value = 1, .type = PivotMax, .decimals = 1}, {u"k,v", u"a,-0"},
     {u"k,v", u"a,-0.0"}},
    // Ordering by value (text kind; the kinds of the other bits are the list sort's).
    {"count_any_single_rows_by_value",
     {.value = 1, .rowSort = SortListByType | ov::SortAscendingBit | ov::ovSortStable},
     {u"k,v", u"pear,1", u"apple,1", u"fig,1", u"apple,1"},
     {u"k,v", u"apple,2", u"fig,1", u"pear,1"}},
    {"count_any_rowcol_columns_by_value_rows_by_appearance",
     {.col = 1, .value = 2, .colSort = SortListByType | ov::SortAscendingBit | ov::ovSortStable},
     {u"r,c,v", u"b,z,1", u"a,y,1", u"b,x,1"},
     {u"r,x,y,z", u"b,1,,1", u"a,,1,"}},
    // By number (the dialog's number rows): 9 before 10 ascending, cells without a number
    // first; descending the other way round.
    {"count_any_rowcol_rows_and_columns_by_number_ascending",
     {.col = 1, .value = 2, .rowSort = SortListByType | SortTypeNumber | ov::SortAscendingBit,
      .colSort = SortListByType | SortTypeNumber | ov::SortAscendingBit},
     {u"r,c,v", u"10,2.5,1", u"9,x,1", u"-1,10,1", u"10,-3,1"},
     {u"r,x,-3,2.5,10", u"-1,,,,1", u"9,1,,,", u"10,,1,1,"}},
    {"count_any_single_rows_by_number_descending",
     {.value = 1, .rowSort = SortListByType | SortTypeNumber | ov::ovSortStable, .mode = 2},
     {u"k\tv", u"9\t1", u"1,234\t1", u"100\t1", u"n/a\t1"},
     {u"k\tv", u"1,234\t1", u"100\t1", u"9\t1", u"n/a\t1"}},
    {"count_any_rowcol_columns_by_value_descending",
     {.col = 1, .value = 2, .colSort = SortListByType | ov::ovSortStable},
     {u"r,c,v", u"b,x,1", u"a,z,1", u"b,y,1"},
     {u"r,z,y,x", u"b,,1,1", u"a,1,,"}},
};

void Fill(CPivotTestDoc& doc, EDocStorage storage, const Lines& lines, bool lastEmpty, uint8_t mode,
          std::unique_ptr<CTempTestFile>& file)
{
    ASSERT_TRUE(FillDocument(doc, storage, Joined(lines, lastEmpty), file));
    if (storage == EDocStorage::Utf16File)
        doc.m_nCodePage = 65537;
    doc.m_nCsvMode = mode;
}

class PivotCaseTest : public ::testing::TestWithParam<size_t> {};

TEST_P(PivotCaseTest, Lines)
{
    const CPivotCase& c = PivotCases[GetParam()];
    CGroupingScope grouping(c.req.grouping);
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CPivotTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, storage, c.lines, c.req.lastEmpty, c.req.mode, file);
        const Lines before = LinesOf(doc);
        CPivotData data = c.req.Data();
        ASSERT_EQ(doc.PivotTable(data), 0);
        EXPECT_EQ(LinesOf(doc), c.expected);
        EXPECT_TRUE(doc.m_bModified);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(LinesOf(doc), before);
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(LinesOf(doc), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PivotCaseTest, ::testing::Range(size_t(0), std::size(PivotCases)),
                         [](const auto& info) { return std::string(PivotCases[info.param].name); });

struct CRefusal {
    const char* name;
    CReq req;
    Lines lines;
    ov::HRESULT result;
};

const CRefusal Refusals[] = {
    {"kind_above_4", {.col = 1, .value = 2, .type = 5}, Cross, ov::HRESULT(0x80070057u)},
    {"decimals_above_16", {.col = 1, .value = 2, .type = PivotSum, .decimals = 17}, Cross, ov::HRESULT(0x80070057u)},
    {"sum_without_a_value_column", {.col = -1, .value = -1, .type = PivotSum}, Cross, ov::HRESULT(0x80070057u)},
    {"row_column_beyond_the_columns", {.row = 3, .value = 2}, Cross, ov::HRESULT(0x80070057u)},
    {"row_column_below_minus_1", {.row = -2, .value = 2}, Cross, ov::HRESULT(0x80070057u)},
    {"column_key_beyond_the_columns", {.col = 3, .value = 2}, Cross, ov::HRESULT(0x80070057u)},
    {"value_column_beyond_the_columns", {.col = 1, .value = 7, .type = PivotSum}, Cross, ov::HRESULT(0x80070057u)},
    {"negative_heading_lines", {.value = 1, .heading = -1}, Cross, ov::HRESULT(0x80070057u)},
    {"bad_row_sort_flags", {.value = 1, .rowSort = 0x10}, Cross, ov::HRESULT(0x80070057u)},
    {"remove_duplicates_bit", {.value = 1, .colSort = SortListByType | 0x8000000u}, Cross, ov::HRESULT(0x80070057u)},
    {"random_kind", {.value = 1, .rowSort = SortListByType | 0x8000u}, Cross, ov::HRESULT(0x80070057u)},
    {"ragged_lines", {.value = 1}, {u"k,v", u"a,1,2"}, ov::HRESULT(0xA0000014u)},
    {"no_data_lines", {.value = 1, .heading = 2}, {u"k,v", u"a,1"}, ov::HRESULT(0x80004005u)},
    {"no_mode", {.value = 1, .mode = 0}, Cross, ov::HRESULT(0x80004005u)},
};

class PivotRefusalTest : public ::testing::TestWithParam<size_t> {};

TEST_P(PivotRefusalTest, DocumentAsBefore)
{
    const CRefusal& c = Refusals[GetParam()];
    CPivotTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, EDocStorage::Memory, c.lines, false, c.req.mode, file);
    doc.m_anSepPos = {3, 7, 11};
    const Lines before = LinesOf(doc);
    CPivotData data = c.req.Data();
    EXPECT_EQ(doc.PivotTable(data), c.result);
    EXPECT_EQ(LinesOf(doc), before);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 7, 11}));
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Requests, PivotRefusalTest, ::testing::Range(size_t(0), std::size(Refusals)),
                         [](const auto& info) { return std::string(Refusals[info.param].name); });

TEST(PivotTable, RefusedUnderAFilter)
{
    CPivotTestDoc doc;
    doc.AppendLines(Cross, LineEndCrLf);
    doc.m_nCsvMode = 1;
    SetFilterInForce(doc, true);
    CPivotData data = CReq{.col = 1, .value = 2}.Data();
    EXPECT_EQ(doc.PivotTable(data), ov::HRESULT(0x80004005u));
    EXPECT_EQ(LinesOf(doc), Cross);
}

// A label without its NUL is read no further than its 80 units.
TEST(PivotTable, LabelsAreReadWithinTheirUnits)
{
    CPivotTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, EDocStorage::Memory, Cross, false, 1, file);
    CPivotData data = CReq{.col = 1, .value = 2, .type = PivotSum, .totalCols = true, .totalRows = true}.Data();
    std::fill(std::begin(data.m_szTotalColLabel), std::end(data.m_szTotalColLabel), u'L');
    std::fill(std::begin(data.m_szTotalRowLabel), std::end(data.m_szTotalRowLabel), u'R');
    ASSERT_EQ(doc.PivotTable(data), 0);
    const Lines lines = LinesOf(doc);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"r,x,y," + std::u16string(80, u'R'));
    EXPECT_EQ(lines[3], std::u16string(80, u'L') + u",12,0,12");
}

// Ten cells of eighteen nines under one key: the sum needs more than 64 bits.
TEST(PivotTable, IntegerSumsAreExact)
{
    Lines lines = {u"k,c,v"};
    for (int i = 0; i < 10; ++i) {
        lines.push_back(u"a,x,999999999999999999");
        lines.push_back(u"b,y,-99999999999999999");  // 18 units
    }
    struct CKind {
        uint8_t type;
        Lines expected;
    } kinds[] = {
        {PivotSum,
         {u"k,x,y,All", u"a,9999999999999999990,,9999999999999999990", u"b,,-999999999999999990,-999999999999999990",
          u"Total,9999999999999999990,-999999999999999990,9000000000000000000"}},
        {PivotAverage,
         {u"k,x,y,All", u"a,999999999999999999,,999999999999999999", u"b,,-99999999999999999,-99999999999999999",
          u"Total,999999999999999999,-99999999999999999,450000000000000000"}},
    };
    for (const CKind& kind : kinds) {
        CPivotTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, EDocStorage::Memory, lines, false, 1, file);
        CPivotData data = CReq{.col = 1, .value = 2, .type = kind.type, .totalCols = true, .totalRows = true}.Data();
        ASSERT_EQ(doc.PivotTable(data), 0);
        EXPECT_EQ(LinesOf(doc), kind.expected);
    }
    // Without column keys as well.
    CPivotTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, EDocStorage::Memory, lines, false, 1, file);
    CPivotData data = CReq{.value = 2, .type = PivotSum, .totalCols = true}.Data();
    ASSERT_EQ(doc.PivotTable(data), 0);
    EXPECT_EQ(LinesOf(doc), (Lines{u"k,v", u"a,9999999999999999990", u"b,-999999999999999990", u"Total,9000000000000000000"}));
}

TEST(PivotFormat, RealNumbersAreWrittenWhole)
{
    // 1e300 with 16 decimals takes 318 characters; none of them is cut.
    const std::u16string big = PivotFormatReal(1e300, 16);
    ASSERT_EQ(big.size(), 301u + 1u + 16u);
    EXPECT_EQ(big.substr(0, 4), u"1000");
    EXPECT_EQ(big.substr(big.size() - 17), u".0000000000000000");
    const std::u16string most = PivotFormatReal(-1.7976931348623157e308, 16);
    EXPECT_EQ(most.size(), 1u + 309u + 1u + 16u);
    EXPECT_EQ(PivotFormatReal(2.5, -3), u"2.500000");
    EXPECT_EQ(PivotFormatInt(-(__int128(1) << 100)), u"-1267650600228229401496703205376");
    EXPECT_EQ(PivotFormatInt(0), u"0");
}

TEST(PivotTable, NoRowKeysWriteOnlyTheTotalsLine)
{
    struct CKind {
        uint8_t type;
        int32_t decimals;
        std::u16string expected;
    } kinds[] = {{PivotCount, 0, u"Total,0,0,0"}, {PivotSum, 0, u"Total,0,0,0"},      {PivotSum, 2, u"Total,0.00,0.00,0.00"},
                 {PivotAverage, 0, u"Total,,,"},  {PivotMax, 0, u"Total,,,"},        {PivotMin, 3, u"Total,,,"}};
    for (const CKind& kind : kinds) {
        CPivotTestDoc doc;
        doc.AppendLines({u"k,c,v"}, LineEndCrLf);
        doc.m_nCsvMode = 1;
        HASH_INFO256_YX colKeys[2] = {};
        colKeys[1].m_aHash[0] = 1;
        colKeys[1].m_nX = 1;
        CPivotArrays arrays;
        arrays.pColKeys = colKeys;
        arrays.nColKeys = 2;
        CPivotData data = CReq{.col = 1, .value = 2, .type = kind.type, .decimals = kind.decimals,
                               .totalCols = true, .totalRows = true}
                              .Data();
        uint64_t counter = 1;
        ASSERT_EQ(PivotWriteWithColumns(doc, data, arrays, &counter), 0);
        ASSERT_EQ(doc.GetLineCount(), 2);
        EXPECT_EQ(LinesOf(doc)[1], kind.expected);
    }
}

// The occurrence pass on several workers gives every line its record: the hash of its
// key cell as it stands, and its line.
TEST(PivotKeys, OccurrencePassOnSeveralWorkers)
{
    Lines lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back(u"k" + std::u16string(1, char16_t(u'a' + i % 7)) + (i % 3 ? u",\"q\"" : u",Q"));
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CPivotTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, storage, lines, false, 1, file);
        std::vector<HASH_INFO256_YX> one, many;
        int32_t threads = 0;
        ASSERT_EQ(doc.CollectKeyHashes(1, 10, 5000, false, one, &threads), 0);
        doc.m_nPivotForceSlots = 6;
        doc.m_nPivotMinLines = 50;
        ASSERT_EQ(doc.CollectKeyHashes(1, 10, 5000, false, many, &threads), 0);
        EXPECT_GE(threads, 2);
        ASSERT_EQ(one.size(), 4990u);
        ASSERT_EQ(many.size(), 4990u);
        for (size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(many[i].m_nY, int64_t(10 + i));
            ASSERT_TRUE(HashInfoYX::SameHash(one[i], many[i]));
            ASSERT_EQ(HashInfoYX::SameHash(many[i], many[0]), ((i + 10) % 3 == 0) == (10 % 3 == 0));
        }
        // Whole lines as keys: equal lines, equal hashes.
        ASSERT_EQ(doc.CollectKeyHashes(-1, 0, 5000, false, many, &threads), 0);
        EXPECT_TRUE(HashInfoYX::SameHash(many[0], many[21]));
        EXPECT_FALSE(HashInfoYX::SameHash(many[0], many[1]));
    }
}

// Grouping the records by a table of their keys gives the records and keys the stable sort
// by hash gives (keys sharing a first hash word included, the table growing), and leaves
// the records alone when the keys are too many or the records out of line order.
TEST(PivotKeys, GroupingByATableOfKeysEqualsTheStableSort)
{
    struct CCase {
        const char* name;
        size_t lines, keys;
        bool grouped;
    } cases[] = {{"one_key", 100, 1, true}, {"few_keys", 5000, 7, true}, {"table_grows", 20000, 1500, true},
                 {"too_many_keys", 4000, 4000, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t z = 12345;
        const auto next = [&] { return z = z * 6364136223846793005u + 1442695040888963407u, z >> 17; };
        std::vector<HASH_INFO256_YX> keys(c.keys);
        for (size_t k = 0; k < keys.size(); ++k) {
            keys[k].m_aHash[0] = k % 3 ? next() : 42;  // a third of the keys share a first word
            keys[k].m_aHash[1] = next();
            keys[k].m_aHash[2] = k;
            keys[k].m_aHash[3] = next();
        }
        std::vector<HASH_INFO256_YX> rows(c.lines);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = keys[c.keys == c.lines ? i : next() % c.keys];
            rows[i].m_nY = int64_t(3 + i);
            rows[i].m_nX = int32_t(next() % 5);
        }
        std::vector<HASH_INFO256_YX> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), HashInfoYX::Compare256);
        const std::vector<HASH_INFO256_YX> unique = UniqueKeyHashes(sorted.data(), int64_t(sorted.size()), true, false);
        std::vector<HASH_INFO256_YX> grouped = rows;
        const std::optional<std::vector<HASH_INFO256_YX>> groupedKeys = GroupKeyHashes(grouped);
        ASSERT_EQ(groupedKeys.has_value(), c.grouped);
        const std::vector<HASH_INFO256_YX>& expected = c.grouped ? sorted : rows;
        ASSERT_EQ(grouped.size(), expected.size());
        for (size_t i = 0; i < grouped.size(); ++i) {
            ASSERT_TRUE(HashInfoYX::SameHash(grouped[i], expected[i])) << i;
            ASSERT_EQ(grouped[i].m_nY, expected[i].m_nY) << i;
            ASSERT_EQ(grouped[i].m_nX, expected[i].m_nX) << i;
        }
        if (!c.grouped)
            continue;
        ASSERT_EQ(groupedKeys->size(), unique.size());
        for (size_t k = 0; k < unique.size(); ++k) {
            ASSERT_TRUE(HashInfoYX::SameHash((*groupedKeys)[k], unique[k])) << k;
            ASSERT_EQ((*groupedKeys)[k].m_nY, unique[k].m_nY) << k;
        }
    }
    // Out of line order: the sort decides.
    std::vector<HASH_INFO256_YX> rows(10);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].m_nY = int64_t(i == 4 ? 2 : i);
    EXPECT_FALSE(GroupKeyHashes(rows).has_value());
}

// Short of memory at any allocation of the grouping, the records are left as they came and
// the sort decides; the pivot's scope never sees the failure.
TEST(PivotKeys, GroupingShortOfMemoryLeavesTheSortToDecide)
{
    std::vector<HASH_INFO256_YX> rows(3000);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].m_aHash[0] = uint64_t(i % 300) * 977;  // a table that grows past its first size
        rows[i].m_aHash[1] = i % 300;
        rows[i].m_nY = int64_t(i);
    }
    bool grouped = false;
    for (int64_t k = 1; !grouped; ++k) {
        SCOPED_TRACE(k);
        std::vector<HASH_INFO256_YX> copy = rows;
        std::optional<std::vector<HASH_INFO256_YX>> keys;
        bool fired = false;
        auto run = [&] {
            CAllocationCountdown countdown(k);
            keys = GroupKeyHashes(copy);
            fired = countdown.Fired();
        };
        ASSERT_TRUE(ov::CallCatchNoMemory(run)) << "the failure stays inside the grouping";
        if (fired) {
            ASSERT_FALSE(keys.has_value());
            ASSERT_EQ(copy.size(), rows.size());
            for (size_t i = 0; i < copy.size(); ++i)
                ASSERT_EQ(copy[i].m_nY, rows[i].m_nY) << i;
        } else {
            ASSERT_TRUE(keys.has_value());
            EXPECT_EQ(keys->size(), 300u);
            grouped = true;
        }
    }
}

// The whole pivot with its passes on several workers gives the table of one worker.
TEST(PivotTable, SeveralWorkersGiveTheTableOfOne)
{
    Lines lines = {u"r,c,v"};
    uint32_t z = 7;
    const auto next = [&] { return z = z * 1103515245u + 12345u, (z >> 8) % 1000; };
    for (int i = 0; i < 6000; ++i)
        lines.push_back(u"r" + std::u16string(1, char16_t(u'a' + next() % 20)) + u",c" +
                        std::u16string(1, char16_t(u'a' + next() % 5)) + u"," +
                        (next() % 7 ? std::u16string(1, char16_t(u'0' + next() % 10)) + u".5" : u"x"));
    for (const EDocStorage storage : AllDocStorages) {
        for (const uint8_t type : {PivotCount, PivotSum, PivotAverage, PivotMax}) {
            SCOPED_TRACE(testing::Message() << DocStorageName(storage) << " kind " << int(type));
            Lines tables[2];
            for (int run = 0; run < 2; ++run) {
                CPivotTestDoc doc;
                std::unique_ptr<CTempTestFile> file;
                Fill(doc, storage, lines, false, 1, file);
                doc.m_nPivotForceSlots = run ? 6 : 1;
                doc.m_nPivotMinLines = run ? 50 : 0;
                CPivotData data = CReq{.col = type == PivotMax ? -1 : 1, .value = 2, .type = type, .decimals = 1,
                                       .totalCols = true, .totalRows = true}
                                      .Data();
                ASSERT_EQ(doc.PivotTable(data), 0);
                tables[run] = LinesOf(doc);
            }
            EXPECT_EQ(tables[0], tables[1]);
            EXPECT_GT(tables[0].size(), 20u);
        }
    }
}

/// The failures a run can meet, and where.
enum class EFault { Store, Grow, TooLong, Cancel };

struct CFaultCase {
    const char* name;
    EFault fault;
    int64_t at;  // result line for Store and Grow; report number for Cancel
    CReq req;
};

const CReq FaultReq{.col = 1, .value = 2, .type = PivotSum, .totalCols = true, .totalRows = true, .lastEmpty = true};

const CFaultCase FaultCases[] = {
    {"store_heading", EFault::Store, 0, FaultReq},
    {"store_body", EFault::Store, 2, FaultReq},
    {"store_totals", EFault::Store, 3, FaultReq},
    {"store_final_empty_line", EFault::Store, 4, FaultReq},
    {"grow_heading", EFault::Grow, 0, FaultReq},
    {"grow_body", EFault::Grow, 1, FaultReq},
    {"grow_totals", EFault::Grow, 3, FaultReq},
    {"too_long_heading", EFault::TooLong, 0, FaultReq},
    {"too_long_body", EFault::TooLong, 1, FaultReq},
    {"too_long_totals", EFault::TooLong, 3, FaultReq},
    {"cancel_after_hashing", EFault::Cancel, 0, FaultReq},
    {"cancel_after_the_row_keys", EFault::Cancel, 1, FaultReq},
    {"cancel_after_ordering", EFault::Cancel, 2, FaultReq},
    {"store_single_body", EFault::Store, 1, {.value = 2, .type = PivotSum, .totalCols = true}},
    {"store_single_totals", EFault::Store, 3, {.value = 2, .type = PivotSum, .totalCols = true}},
};

/// A table whose heading line, body lines and totals line each are the longest in turn
/// under a limit: heading "r,x,y,All" (9), body "bbbbbbbbbbbb,5,,5" (17), totals
/// "Total,12,0,12" (13).
const Lines FaultLines = {u"r,c,v", u"a,x,2", u"bbbbbbbbbbbb,x,5", u"a,y,x", u"a,x,5"};

class PivotFaultTest : public ::testing::TestWithParam<std::tuple<size_t, EDocStorage>> {};

TEST_P(PivotFaultTest, DocumentAsBefore)
{
    const CFaultCase& c = FaultCases[std::get<0>(GetParam())];
    const EDocStorage storage = std::get<1>(GetParam());
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.name << " modified " << modified);
        CPivotTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        Fill(doc, storage, FaultLines, c.req.lastEmpty, 1, file);
        doc.m_anSepPos = {3, 7, 11};
        doc.m_abColumnAlign = {0, 1, 0};
        doc.m_bModified = modified ? 1 : 0;
        const uint8_t defEnd = doc.m_byDefReturnType;
        const Lines before = LinesOf(doc);
        const size_t undo = doc.m_UndoList.Size(), redo = doc.m_RedoList.Size();
        ov::HRESULT expected = 0;
        switch (c.fault) {
        case EFault::Store:
            doc.m_nPivotFaultLine = c.at;
            doc.m_nPivotFaultStatus = ov::HRESULT(0x8007000Eu);
            expected = ov::HRESULT(0x8007000Eu);
            break;
        case EFault::Grow:
            doc.m_nPivotFaultLine = c.at;
            doc.m_nPivotFaultKind = 1;
            expected = ov::HRESULT(0x80004005u);
            break;
        case EFault::TooLong:
            doc.m_nPivotLineLimitForTest = c.at == 0 ? 8 : c.at == 1 ? 16 : 12;
            expected = ov::HRESULT(0xA0000035u);
            break;
        case EFault::Cancel:
            doc.m_progress.m_nCancelAt = c.at;
            expected = ov::HRESULT(0x80004004u);
            break;
        }
        if (c.fault == EFault::TooLong && c.at == 3) {
            // The totals line alone exceeds the limit: a longer label.
            doc.m_nPivotLineLimitForTest = 17;
        }
        CPivotData data = c.req.Data();
        if (c.fault == EFault::TooLong && c.at == 3)
            Copy(data.m_szTotalColLabel, u"Total of all rows");
        EXPECT_EQ(doc.PivotTable(data), expected);
        EXPECT_EQ(LinesOf(doc), before);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 7, 11}));
        EXPECT_EQ(doc.m_abColumnAlign, (std::vector<uint8_t>{0, 1, 0}));
        EXPECT_EQ(doc.m_bModified != 0, modified);
        EXPECT_EQ(doc.m_byDefReturnType, defEnd);
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
        EXPECT_EQ(doc.m_RedoList.Size(), redo);
        // The same request runs once the fault is gone.
        doc.m_nPivotFaultLine = -1;
        doc.m_nPivotLineLimitForTest = 0;
        doc.m_progress.m_nCancelAt = -1;
        EXPECT_EQ(doc.PivotTable(data), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, PivotFaultTest,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(FaultCases)),
                                            ::testing::ValuesIn(AllDocStorages)),
                         [](const auto& info) {
                             return std::string(FaultCases[std::get<0>(info.param)].name) + "_" +
                                    DocStorageId(std::get<1>(info.param));
                         });

// A cancel during the body (reported every 20,000 keys) writes nothing.
TEST(PivotTable, CancelDuringTheBodyLeavesTheDocument)
{
    Lines lines = {u"k,v"};
    for (int i = 0; i < 20005; ++i) {
        const std::string number = std::to_string(i);
        lines.push_back(u"key" + std::u16string(number.begin(), number.end()) + u",1");
    }
    CPivotTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    Fill(doc, EDocStorage::Memory, lines, false, 1, file);
    // Reports 0..2 are the driver's checkpoints; 3 is the body's first. A loaded machine may
    // add reports of the waits before the body, so the cancel may come at one of those: the
    // document stays as it was either way.
    doc.m_progress.m_nCancelAt = 3;
    CPivotData data = CReq{.value = 1, .type = PivotSum, .totalCols = true}.Data();
    EXPECT_EQ(doc.PivotTable(data), ov::HRESULT(0x80004004u));
    EXPECT_GE(doc.m_progress.m_nReports, 4);
    EXPECT_EQ(LinesOf(doc), lines);
    EXPECT_FALSE(doc.m_bModified);
}

}  // namespace

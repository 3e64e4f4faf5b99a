// Unpivot: the edge cases as a table; seeded tables against a vector-of-rows model over
// every line storage, with undo and redo restoring each state; a store failure at any
// result line leaves the document, its layout, its modified flag and its history as they
// were.

#include "core/document/csv/unpivot.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/doc_storage.h"
#include "core/document/str_line.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CPivotDoc : public CTestDoc {
public:
    int32_t GetDefaultSepWidth() const override { return 4; }
};

std::u16string Joined(const std::vector<std::u16string>& lines, bool lastEmpty)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() || lastEmpty ? u"\r\n" : u"");
    return text;
}

/// The document's lines without their ends (an empty line read in place has no text).
std::vector<std::u16string> LinesOf(CDocCore& doc)
{
    std::vector<std::u16string> out;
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

void SetLabels(CUnpivotData& data, const char16_t* attr, const char16_t* value)
{
    std::char_traits<char16_t>::copy(data.m_szAttrLabel, attr, std::char_traits<char16_t>::length(attr) + 1);
    std::char_traits<char16_t>::copy(data.m_szValueLabel, value, std::char_traits<char16_t>::length(value) + 1);
}

struct CPivotCase {
    const char* name;
    std::vector<std::u16string> lines;
    bool lastEmpty;
    std::vector<bool> flags;
    int32_t headingLines, footerLines;
    const char16_t* attr;
    ov::HRESULT result;
    std::vector<std::u16string> expected;  // empty: the document stays as it was
};

const CPivotCase PivotCases[] = {
    {"quarters", {u"id,q1,q2", u"7,10,20"}, false, {false, true, true}, 1, 0, u"quarter", 0,
     {u"id,quarter,sales", u"7,q1,10", u"7,q2,20"}},
    {"empty_value_cell_gives_no_line", {u"id,q1,q2", u"7,,20", u"8,5,"}, false, {false, true, true}, 1, 0,
     u"quarter", 0, {u"id,quarter,sales", u"7,q2,20", u"8,q1,5"}},
    {"second_heading_line_gives_the_headings", {u"A,B,C", u"id,q1,q2", u"7,10,20"}, false, {false, true, true}, 2,
     0, u"quarter", 0, {u"id,quarter,sales", u"7,q1,10", u"7,q2,20"}},
    {"footer_lines_are_dropped", {u"id,q1,q2", u"7,10,20", u"all,10,20"}, false, {false, true, true}, 1, 1,
     u"quarter", 0, {u"id,quarter,sales", u"7,q1,10", u"7,q2,20"}},
    {"no_kept_columns", {u"q1,q2", u"10,20"}, false, {true, true}, 1, 0, u"quarter", 0,
     {u"quarter,sales", u"q1,10", u"q2,20"}},
    {"empty_last_line_kept", {u"id,q1", u"7,10"}, true, {false, true}, 1, 0, u"quarter", 0,
     {u"id,quarter,sales", u"7,q1,10", u""}},
    {"kept_cells_as_they_stand", {u"id,name,q1", u"7,\"a,b\",10"}, false, {false, false, true}, 1, 0, u"quarter", 0,
     {u"id,name,quarter,sales", u"7,\"a,b\",q1,10"}},
    {"heading_holding_the_separator_stays_one_cell", {u"id,\"q,1\"", u"7,10"}, false, {false, true}, 1, 0,
     u"quarter", 0, {u"id,quarter,sales", u"7,\"q,1\",10"}},
    {"label_holding_the_separator_is_quoted", {u"id,q1", u"7,10"}, false, {false, true}, 1, 0, u"qu,arter", 0,
     {u"id,\"qu,arter\",sales", u"7,q1,10"}},
    {"only_headings", {u"id,q1", u"x,y"}, false, {false, true}, 2, 0, u"quarter", 0, {u"x,quarter,sales"}},
    {"fewer_heading_cells_than_flags", {u"id,q1", u"7,10"}, false, {false, true, true}, 1, 0, u"quarter",
     ov::HRESULT(0xA0000014u), {}},
    {"ragged_table", {u"id,q1,q2", u"7,10"}, false, {false, true, true}, 1, 0, u"quarter", ov::HRESULT(0xA0000014u),
     {}},
    {"no_heading_line", {u"id,q1", u"7,10"}, false, {false, true}, 0, 0, u"quarter", ov::HRESULT(0x80004005u), {}},
};

class UnpivotCaseTest : public ::testing::TestWithParam<size_t> {};

TEST_P(UnpivotCaseTest, Lines)
{
    const CPivotCase& c = PivotCases[GetParam()];
    CPivotDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, Joined(c.lines, c.lastEmpty), file));
    doc.m_nCsvMode = 1;
    const std::vector<std::u16string> before = LinesOf(doc);
    CUnpivotData data;
    data.m_vColumns = c.flags;
    data.m_nHeadingLines = c.headingLines;
    data.m_nFooterLines = c.footerLines;
    SetLabels(data, c.attr, u"sales");
    EXPECT_EQ(doc.Unpivot(&data), c.result);
    if (c.result != 0) {
        EXPECT_EQ(LinesOf(doc), before);
        EXPECT_FALSE(doc.m_bModified);
        return;
    }
    EXPECT_EQ(LinesOf(doc), c.expected);
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(doc.m_anSepPos.size(), data.m_vKeptColumns.size() + 2);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(LinesOf(doc), before);
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(LinesOf(doc), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, UnpivotCaseTest, ::testing::Range(size_t(0), std::size(PivotCases)),
                         [](const auto& info) { return std::string(PivotCases[info.param].name); });

TEST(UnpivotTest, RefusedWithoutAModeOrUnderAFilter)
{
    CPivotDoc doc;
    doc.AppendLines({u"id,q1", u"7,10"}, LineEndCrLf);
    CUnpivotData data;
    data.m_vColumns = {false, true};
    EXPECT_EQ(doc.Unpivot(&data), ov::HRESULT(0x80004005u));
    doc.m_nCsvMode = 1;
    SetFilterInForce(doc, true);
    EXPECT_EQ(doc.Unpivot(&data), ov::HRESULT(0x80004005u));
    EXPECT_EQ(doc.TextOf(1), u"7,10");
}

/// A seeded table: heading lines, data lines, footer lines, the flags and the model's
/// answer.
struct CGenTable {
    std::vector<std::u16string> lines;
    bool lastEmpty = false;
    CUnpivotData data;
    std::vector<std::u16string> expected;
    std::string log;
};

CGenTable Generate(uint32_t seed)
{
    std::mt19937 rng(seed);
    CGenTable t;
    const int columns = 1 + int(rng() % 5);
    const int heading = 1 + int(rng() % 2);
    const int footer = int(rng() % 3);
    const int data = int(rng() % 12);
    static const char16_t* const Cells[] = {u"a", u"", u"bb", u"\"c,d\"", u"\u00e9", u"\"e\"\"f\"", u"12"};
    const auto cell = [&] { return std::u16string(Cells[rng() % std::size(Cells)]); };
    std::vector<std::vector<std::u16string>> rows;
    for (int y = 0; y < heading + data + footer; ++y) {
        std::vector<std::u16string> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(y < heading ? u"h" + std::u16string(1, char16_t(u'0' + c)) + (rng() % 4 ? u"" : u"\u00e9")
                                      : cell());
        if (y == heading - 1 && rng() % 5 == 0)
            row[size_t(rng() % size_t(columns))] = u"\"x,y\"";
        rows.push_back(row);
    }
    for (int c = 0; c < columns; ++c)
        t.data.m_vColumns.push_back(rng() % 3 != 0);
    if (rng() % 4 == 0)
        t.data.m_vColumns.resize(size_t(1 + rng() % size_t(columns)));
    t.data.m_nHeadingLines = heading;
    t.data.m_nFooterLines = footer;
    SetLabels(t.data, u"attr", u"value");
    t.lastEmpty = rng() % 2 == 0;
    // A last line without text would read as the document's empty last line.
    if (columns == 1 && rows.back()[0].empty())
        rows.back()[0] = u"z";
    for (const auto& row : rows) {
        std::u16string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += (c ? u"," : u"") + row[c];
        t.lines.push_back(line);
    }
    // The model.
    std::vector<int> kept, values;
    for (size_t c = 0; c < t.data.m_vColumns.size(); ++c)
        (t.data.m_vColumns[c] ? values : kept).push_back(int(c));
    const std::vector<std::u16string>& head = rows[size_t(heading - 1)];
    std::u16string headLine;
    for (int k : kept)
        headLine += head[size_t(k)] + u",";
    t.expected.push_back(headLine + u"attr,value");
    for (int y = heading; y < heading + data; ++y) {
        for (int v : values) {
            const std::u16string& value = rows[size_t(y)][size_t(v)];
            if (value.empty())
                continue;
            std::u16string line;
            for (size_t i = 0; i < kept.size(); ++i)
                line += (i ? u"," : u"") + rows[size_t(y)][size_t(kept[i])];
            if (!kept.empty())
                line += u",";
            t.expected.push_back(line + head[size_t(v)] + u"," + value);
        }
    }
    if (t.lastEmpty)
        t.expected.push_back(u"");
    std::ostringstream log;
    log << "seed " << seed << " columns " << columns << " heading " << heading << " footer " << footer << " data "
        << data << " flags " << t.data.m_vColumns.size() << " last empty " << t.lastEmpty;
    t.log = log.str();
    return t;
}

class UnpivotModelTest : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(UnpivotModelTest, MatchesTheRowModelAndUndoes)
{
    const EDocStorage storage = GetParam();
    const uint32_t seeds = storage == EDocStorage::Memory ? 1100 : 300;
    for (uint32_t seed = 0; seed < seeds; ++seed) {
        CGenTable t = Generate(seed * 31u + uint32_t(storage));
        SCOPED_TRACE(t.log);
        CPivotDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, Joined(t.lines, t.lastEmpty), file));
        if (storage == EDocStorage::Utf16File)
            doc.m_nCodePage = 65537;
        doc.m_nCsvMode = 1;
        const std::vector<std::u16string> before = LinesOf(doc);
        ASSERT_EQ(doc.Unpivot(&t.data), 0);
        ASSERT_EQ(LinesOf(doc), t.expected);
        ASSERT_TRUE(UndoOnce(doc, false));
        ASSERT_EQ(LinesOf(doc), before);
        ASSERT_TRUE(UndoOnce(doc, true));
        ASSERT_EQ(LinesOf(doc), t.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, UnpivotModelTest, ::testing::ValuesIn(AllDocStorages),
                         [](const auto& info) { return DocStorageId(info.param); });

// A result line that cannot be stored ends the operation: every appended line goes, and
// the lines, the layout, the modified flag and the history are as before.
TEST_P(UnpivotModelTest, StoreFailureLeavesTheDocumentAsBefore)
{
    const EDocStorage storage = GetParam();
    std::mt19937 rng(5);
    for (uint32_t seed = 0; seed < 40; ++seed) {
        CGenTable t = Generate(seed * 7u + 3);
        const int64_t results = int64_t(t.expected.size());
        // The heading line (0) and the last line stored are among the failing lines.
        const int64_t k = seed == 0 ? 0 : seed == 1 ? results - 1 : int64_t(rng() % uint64_t(results));
        for (const ov::HRESULT fault : {ov::HRESULT(0x8007000Eu), ov::HRESULT(0x80004005u)}) {
            SCOPED_TRACE(testing::Message() << t.log << " fault at " << k << " status " << fault);
            CPivotDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, Joined(t.lines, t.lastEmpty), file));
            if (storage == EDocStorage::Utf16File)
                doc.m_nCodePage = 65537;
            doc.m_nCsvMode = 1;
            doc.m_anSepPos = {3, 7, 11};
            doc.m_abColumnAlign = {0, 1, 0};
            const bool modified = seed % 2 == 0;
            doc.m_bModified = modified ? 1 : 0;
            const uint8_t defEnd = doc.m_byDefReturnType;
            const std::vector<std::u16string> before = LinesOf(doc);
            const size_t undo = doc.m_UndoList.Size(), redo = doc.m_RedoList.Size();
            doc.m_nUnpivotFaultLine = k;
            doc.m_nUnpivotFaultStatus = fault;
            EXPECT_EQ(doc.Unpivot(&t.data), fault);
            EXPECT_EQ(LinesOf(doc), before);
            EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 7, 11}));
            EXPECT_EQ(doc.m_abColumnAlign, (std::vector<uint8_t>{0, 1, 0}));
            EXPECT_EQ(doc.m_bModified != 0, modified);
            EXPECT_EQ(doc.m_byDefReturnType, defEnd);
            EXPECT_EQ(doc.m_UndoList.Size(), undo);
            EXPECT_EQ(doc.m_RedoList.Size(), redo);
        }
    }
}

}  // namespace

// Column, count and width arguments a script, the command line or an MCP client passes to
// the separated-values, sort and fill entries: a column the document does not have (the
// largest 32-bit value, -1, and past the margin a column no line holds may reach) is
// refused at once with 0x80070057 and a message, nothing changes, and the process's peak
// memory stays near where it was. Entries that read or write only cells of the layout
// refuse the column count + 1 itself.

#include "core/document/basic_doc.h"

#include "core/document/csv/auto_fill.h"
#include "core/document/csv/column_arguments.h"
#include "core/document/csv/split_column.h"
#include "core/document/sort/sort_doc.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr uint32_t Refused = 0x80070057u;
constexpr int Columns = 3;
/// The first column past the margin: stands for "the column count + 1" of the entries that
/// may pad lines to a column no line holds.
constexpr int32_t PastMargin = Columns + int32_t(ColumnMargin);
constexpr int Lines = 2000;

/// Peak resident memory of the process so far, in bytes.
int64_t PeakBytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_maxrss) * 1024;
}

class CMessages : public IDocPrompt {
public:
    void ShowMessage(const char16_t* text, uint32_t) override { m_texts.emplace_back(text); }
    std::vector<std::u16string> m_texts;
};

struct CEntry {
    const char* name;
    std::function<int64_t(CBasicDoc&, int32_t)> run;
};

std::vector<CEntry> Entries()
{
    using namespace ov::sortdoc;
    static const std::vector<std::u16string> values{u"v"};
    return {
        {"duplicate columns, last", [](CBasicDoc& d, int32_t v) { return d.DuplicateColumns(0, v, 0, nullptr); }},
        {"duplicate columns, first", [](CBasicDoc& d, int32_t v) { return d.DuplicateColumns(v, v, 0, nullptr); }},
        {"fill a series into a column",
         [](CBasicDoc& d, int32_t v) {
             return d.AutoFill_SetColumn(AutoFillSeries, v, 0, Lines, nullptr, u"", u"", 1, 1, 0, nullptr);
         }},
        {"fill values into a column",
         [](CBasicDoc& d, int32_t v) {
             return d.AutoFill_SetColumn(AutoFillCopy, v, 0, Lines, &values, u"", u"", 0, 0, 0, nullptr);
         }},
        {"fill a series padded to digits",
         // Four digits are a sound request: one past the most stands for the column count + 1.
         [](CBasicDoc& d, int32_t v) {
             const int32_t digits = v == PastMargin ? int32_t(MostPaddedDigits) + 1 : v;
             return d.AutoFill_SetColumn(AutoFillSeries, 0, 0, Lines, nullptr, u"", u"", 1, 1, digits, nullptr);
         }},
        {"split a column",
         [](CBasicDoc& d, int32_t v) {
             int32_t added = 0;
             return d.SplitColumn(&v, 1, SplitIntoColumns, u";", 0, &added, 0, nullptr);
         }},
        {"split columns, their count",
         [](CBasicDoc& d, int32_t v) {
             // Repeats are allowed: one past the most a list may name stands for the count + 1.
             const int32_t count = v == PastMargin ? int32_t(MostListedColumns) + 1 : v;
             const int32_t column = 0;
             int32_t added = 0;
             return d.SplitColumn(&column, count, SplitIntoColumns, u";", 0, &added, 0, nullptr);
         }},
        {"combine columns", [](CBasicDoc& d, int32_t v) { return d.CombineColumns(0, v, 2, u"-", 0, nullptr); }},
        {"insert a column", [](CBasicDoc& d, int32_t v) { return d.InsertColumnLoop1(v, 0, Lines, nullptr); }},
        {"get a column",
         [](CBasicDoc& d, int32_t v) {
             char16_t buf[16];
             return d.GetColumn(v == PastMargin ? Columns : v, 0, 0, buf, 16, u"\n", 0, nullptr);
         }},
        {"set a column",
         [](CBasicDoc& d, int32_t v) {
             return d.SetColumn(v == PastMargin ? Columns : v, 0, 0, u"x", nullptr, nullptr, 0, nullptr, true, -1,
                                nullptr);
         }},
        {"sort by a column",
         // -1 sorts by the whole line: -2 stands for a negative column here.
         [](CBasicDoc& d, int32_t v) { return d.Sort(KindText, u"", v == -1 ? -2 : v); }},
    };
}

TEST(ColumnArgumentsTest, ColumnsTheDocumentDoesNotHaveAreRefusedAtOnce)
{
    std::u16string text;
    for (int i = 0; i < Lines; ++i)
        text += u"a" + std::u16string(1, char16_t(u'0' + i % 10)) + u",b,c\n";
    const int64_t start = PeakBytes();
    for (const CEntry& entry : Entries()) {
        for (const int32_t value : {INT32_MAX, -1, PastMargin}) {
            SCOPED_TRACE(std::string(entry.name) + " " + std::to_string(value));
            CBasicDoc doc(nullptr, nullptr);
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
            doc.m_nCsvMode = 1;
            doc.m_anSepPos = {8, 16, 24};
            CMessages messages;
            doc.m_pPrompt = &messages;
            const std::u16string before = doc.GetText();
            const size_t undo = doc.m_UndoList.Size();

            EXPECT_EQ(uint32_t(entry.run(doc, value)), Refused);
            EXPECT_EQ(doc.GetText(), before);
            EXPECT_EQ(doc.m_UndoList.Size(), undo);
            EXPECT_EQ(doc.m_bModified, 0);
            EXPECT_EQ(doc.m_anSepPos.size(), size_t(Columns));
            EXPECT_EQ(messages.m_texts.size(), 1u) << "the refusal is told in words";
            doc.m_pPrompt = nullptr;
        }
    }
    EXPECT_LT(PeakBytes() - start, int64_t(100) << 20) << "an argument made the core allocate";
}

TEST(ColumnArgumentsTest, TheRefusalNamesTheColumnAndTheDocumentsColumns)
{
    CBasicDoc doc(nullptr, nullptr);
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"a,b,c\n", file));
    doc.m_nCsvMode = 1;
    doc.m_anSepPos = {8, 16, 24};
    CMessages messages;
    doc.m_pPrompt = &messages;
    EXPECT_EQ(uint32_t(doc.DuplicateColumns(0, PastMargin, 0, nullptr)), Refused);
    ASSERT_EQ(messages.m_texts.size(), 1u);
    EXPECT_EQ(messages.m_texts[0], u"Duplicate Columns: column " + std::u16string(u"1028") +
                                       u" is out of range: the document has 3 columns.");
    EXPECT_EQ(uint32_t(doc.GetColumn(3, 0, 0, nullptr, 0, u"", 0, nullptr)), Refused);
    EXPECT_EQ(messages.m_texts.back(), u"Get Column: column 4 is out of range: the document has 3 columns.");
    // A column past the last is one a fill pads the lines to.
    EXPECT_EQ(doc.AutoFill_SetColumn(AutoFillSeries, 4, 0, 1, nullptr, u"", u"", 1, 1, 0, nullptr), 0);
    EXPECT_EQ(doc.GetLineText(0), u"a,b,c,,1");
    // A line that holds more cells than the layout counts carries the margin with it.
    EXPECT_EQ(CheckColumnArgument(doc, 5 + ColumnMargin - 1, u"Test"), 0);
    EXPECT_EQ(uint32_t(CheckColumnArgument(doc, 5 + ColumnMargin, u"Test")), Refused);
    doc.m_pPrompt = nullptr;
}

}  // namespace

// The separator layout commands of the document object: the lines a layout covers, the
// message list each kind of pass keeps, the visible-lines layout without a view, the caret
// kept over joined lines, and the layout in a mode.

#include "core/document/basic_doc.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint8_t CsvMode = 1;
constexpr uint32_t Quiet = 0x2, VisibleOnly = 0x4, DetectNL = 0x8;

class BasicDocCsvTest : public ::testing::Test {
protected:
    /// The lines joined by CR LF in a new document in memory, in mode.
    CBasicDoc& Doc(const std::vector<std::u16string>& lines, uint8_t mode = CsvMode)
    {
        std::u16string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() ? u"\r\n" : u"");
        m_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        EXPECT_TRUE(FillDocument(*m_doc, EDocStorage::Memory, text, m_file));
        m_doc->m_nCsvMode = mode;
        return *m_doc;
    }
    std::vector<int64_t> MessageLines() const
    {
        std::vector<int64_t> lines;
        for (const CDocValidatorMsg& m : m_doc->m_aValidatorMsg)
            lines.push_back(m.m_nLine);
        return lines;
    }

    std::unique_ptr<CBasicDoc> m_doc;
    std::unique_ptr<CTempTestFile> m_file;
};

TEST_F(BasicDocCsvTest, WithoutLayoutNothingIsDone)
{
    CBasicDoc& doc = Doc({u"a,b", u"c"}, 0);
    doc.m_anSepPos = {4, 8};
    EXPECT_EQ(doc.ValidateCsv(-1, 0, -1, 0), 0x20);
    EXPECT_EQ(doc.AdjustSepPos(-1, 0, -1, 0, nullptr, 0), 0x20);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(doc.AdjustColumns(0, 0, nullptr), 0x20);
    EXPECT_TRUE(doc.m_anSepPos.empty()) << "mode 0 is stored and the positions emptied";
    EXPECT_TRUE(doc.m_aValidatorMsg.empty());
}

TEST_F(BasicDocCsvTest, LinesTheLayoutCovers)
{
    CBasicDoc& withEmptyLast = Doc({u"a,b", u"c,d", u""});
    std::vector<CDocValidatorMsg> copy;
    EXPECT_EQ(withEmptyLast.AdjustColumns(CsvMode, 0, &copy), 0) << "the empty last line is no record";
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(withEmptyLast.m_nCsvMode, CsvMode);

    CBasicDoc& one = Doc({u"a,b,c"});
    EXPECT_EQ(one.AdjustSepPos(-1, 0, -1, 0, nullptr, 0), 0);
    EXPECT_EQ(one.m_anSepPos.size(), 3u);

    CBasicDoc& empty = Doc({u""});
    EXPECT_EQ(empty.AdjustSepPos(-1, 0, -1, 0, nullptr, 0), 0);

    CBasicDoc& range = Doc({u"a,b", u"c"});
    range.m_aValidatorMsg.push_back({u"kept", 1, 0, 404});
    EXPECT_EQ(range.AdjustSepPos(-1, 1, 1, 0, nullptr, 0), 0) << "an empty range clears nothing";
    EXPECT_EQ(range.m_aValidatorMsg.size(), 1u);
    EXPECT_EQ(range.AdjustSepPos(-1, -5, 99, 0, nullptr, 0), 0x18) << "the range is clamped";
    EXPECT_EQ(MessageLines(), (std::vector<int64_t>{1}));
    EXPECT_TRUE(range.m_aValidatorMsg[0].m_strText.empty()) << "the whole-document pass replaced the list";
}

TEST_F(BasicDocCsvTest, MessageListOfEachPass)
{
    std::vector<std::u16string> lines = {u"a,b"};
    for (int i = 1; i < 30; ++i)
        lines.push_back(u"x");
    CBasicDoc& doc = Doc(lines);
    std::vector<CDocValidatorMsg> copy;
    EXPECT_EQ(doc.AdjustColumns(CsvMode, 0, &copy), 0x18);
    EXPECT_EQ(copy.size(), 29u);

    // A partial pass replaces the messages of its lines, its last line included.
    EXPECT_EQ(doc.AdjustSepPos(-1, 10, 20, 0, nullptr, 0), 0x18);
    std::vector<int64_t> want;
    for (int64_t y = 1; y < 30; ++y)
        if (y != 20)
            want.push_back(y);
    EXPECT_EQ(MessageLines(), want);

    // A quiet pass leaves the list alone.
    EXPECT_EQ(doc.AdjustSepPos(-1, 0, -1, 0, nullptr, Quiet), 0x18);
    EXPECT_EQ(MessageLines(), want);
}

TEST_F(BasicDocCsvTest, VisibleOnlyWithoutViewLaysOutTheFirst200Lines)
{
    std::vector<std::u16string> lines(300, u"a,b");
    lines[250] = u"a,b,c,d,e,f";
    CBasicDoc& doc = Doc(lines);
    EXPECT_EQ(doc.ValidateCsv(-1, 0, -1, VisibleOnly), 0);
    EXPECT_EQ(doc.m_anSepPos.size(), 2u);
    EXPECT_EQ(doc.ValidateCsv(-1, 0, -1, 0), 0x18);
    EXPECT_EQ(doc.m_anSepPos.size(), 6u);
}

TEST_F(BasicDocCsvTest, CaretKeepsItsDistanceOverJoinedLines)
{
    CBasicDoc& doc = Doc({u"h1,h2", u"a,\"b", u"c\"", u"d,e"});
    CPointU caret{1, 3};
    EXPECT_EQ(doc.AdjustSepPos(-1, 0, -1, 0, &caret, DetectNL) & 0x2, 0x2);
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(caret.y, 2);
    EXPECT_EQ(caret.x, 1);
}

}  // namespace

namespace {

// The document object's conversion: the checks before the core's conversion (mode, read-only,
// fixed into fixed, widths and their running sums), the positions the widths give, and a
// conversion out of a mode and out of fixed-width text.
TEST_F(BasicDocCsvTest, ConvertCsvChecksWidthsAndModes)
{
    constexpr ov::HRESULT Invalid = ov::HRESULT(0x80070057u), Refused = ov::HRESULT(0x80004005u);
    struct CCase {
        const char* name;
        uint8_t from;
        int32_t to;
        std::vector<int32_t> widths;
        bool readOnly;
        ov::HRESULT status;
        std::vector<int32_t> positions;  // m_anSepPos after a refusal
        bool nullWidths = false;
        int32_t count = -100;  // -100: the widths' own count
    };
    const std::vector<int32_t> before = {2, 5};
    const CCase cases[] = {
        {"a width of 0", 0, 1, {4, 0, 3}, false, Invalid, before},
        {"a negative width", 0, 1, {4, -1}, false, Invalid, before},
        {"running sums past 2^31 - 1", 0, 1, {999999999, 999999999, 999999999}, false, Invalid, before},
        {"fixed width into fixed width", 0, 0, {4, 3, 5}, false, Invalid, before},
        {"a mode beyond the table", 0, 200, {4, 3, 5}, false, Invalid, before},
        {"a negative mode", 1, -1, {}, false, Invalid, before},
        {"read-only", 0, 1, {4, 3, 5}, true, Refused, before},
        {"a negative count", 0, 1, {4, 3, 5}, false, Invalid, before, false, -1},
        {"no widths for a count of 3", 0, 1, {}, false, Invalid, before, true, 3},
        {"a negative count from a mode", 1, 0, {}, false, Invalid, before, true, -5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc& doc = Doc({u"abcdefghijkl", u"mnopqrstuvwx"}, c.from);
        doc.m_anSepPos = before;
        doc.m_bReadOnly = c.readOnly;
        doc.GetEditState().m_bNewUndoGroup = false;
        const int32_t count = c.count == -100 ? int32_t(c.widths.size()) : c.count;
        EXPECT_EQ(doc.ConvertCsv(c.to, c.nullWidths ? nullptr : c.widths.data(), count, 0), c.status);
        EXPECT_FALSE(doc.GetEditState().m_bNewUndoGroup) << "a refusal starts no undo group";
        EXPECT_EQ(doc.m_anSepPos, c.positions);
        EXPECT_EQ(doc.GetText(), u"abcdefghijkl\r\nmnopqrstuvwx");
        EXPECT_EQ(doc.m_nCsvMode, c.from);
    }

    // Widths 4, 3, 5 end the columns at 4, 7 and 12; the text becomes comma-separated.
    CBasicDoc& fixed = Doc({u"abcdefghijkl", u"mnopqrstuvwx"}, 0);
    const int32_t widths[] = {4, 3, 5};
    ASSERT_EQ(fixed.ConvertCsv(CsvMode, widths, 3, 0), 0);
    EXPECT_EQ(fixed.GetText(), u"abcd,efg,hijkl\r\nmnop,qrs,tuvwx");
    EXPECT_EQ(fixed.m_nCsvMode, CsvMode);

    // Out of a mode the document's own cells are converted: into fixed width.
    CBasicDoc& csv = Doc({u"a,bb", u"ccc,d"});
    ASSERT_EQ(csv.AdjustColumns(CsvMode, 0x1, nullptr) & 0x18, 0);
    ASSERT_EQ(csv.ConvertCsv(0, nullptr, 0, 0), 0);
    EXPECT_EQ(csv.m_nCsvMode, 0);
    EXPECT_EQ(csv.GetText().substr(0, 4), u"a   ");
}

}  // namespace

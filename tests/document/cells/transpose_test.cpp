// Transposition over every line storage: the same text held in memory, in a temporary
// line file, or read in place from UTF-8 and UTF-16 (both byte orders) files gives the
// same lines; the edge cases of the write pass; undo gives the old lines back.

#include "core/csv/scan.h"
#include "tests/support/csv/csv_layout_double.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class EStore { Memory, LineFile, Utf8File, Utf16LeFile, Utf16BeFile };

std::string Utf8Of(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf16Of(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (char16_t c : text) {
        out += char(bigEndian ? c >> 8 : c & 0xFF);
        out += char(bigEndian ? c & 0xFF : c >> 8);
    }
    return out;
}

std::vector<std::u16string> Transposed(EStore store, const std::vector<std::u16string>& lines, bool endsWithBreak,
                                       const char16_t* delimiter, ov::HRESULT* status = nullptr)
{
    CTestModes modes;
    const uint8_t mode = modes.Add(delimiter, false, false);
    CCsvLayoutDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::u16string all;
    for (size_t i = 0; i < lines.size(); ++i)
        all += lines[i] + (i + 1 < lines.size() || endsWithBreak ? u"\r\n" : u"");
    auto load = [&](const std::string& bytes, uint32_t codePage) {
        file = std::make_unique<CTempTestFile>(bytes);
        EXPECT_EQ(LoadLinesInPlace(doc, file->Path(), codePage), 0);
        doc.m_nCodePage = codePage;
    };
    switch (store) {
    case EStore::Memory:
    case EStore::LineFile: {
        std::vector<std::u16string> appended = lines;
        if (endsWithBreak)
            appended.push_back(u"");
        if (store == EStore::LineFile) {
            EXPECT_TRUE(doc.m_TempLineFile.Open());
        }
        doc.AppendLines(appended, LineEndCrLf);
        if (store == EStore::LineFile)
            for (int64_t i = 0; i < doc.GetLineCount(); ++i)
                doc.ReleaseLine(i);
        break;
    }
    case EStore::Utf8File: load(Utf8Of(all), 65001); break;
    case EStore::Utf16LeFile: load(Utf16Of(all, false), 65537); break;
    case EStore::Utf16BeFile: load(Utf16Of(all, true), 65538); break;
    }
    doc.m_nCsvMode = mode;
    const ov::HRESULT r = doc.TransposeCore();
    if (status)
        *status = r;
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

struct CTransposeCase {
    const char* name;
    std::vector<std::u16string> lines;
    bool endsWithBreak;
    const char16_t* delimiter;
    std::vector<std::u16string> expected;
};

class TransposeStorageTest : public ::testing::TestWithParam<CTransposeCase> {};

TEST_P(TransposeStorageTest, SameLinesFromEveryStorage)
{
    const CTransposeCase& c = GetParam();
    for (EStore store : {EStore::Memory, EStore::LineFile, EStore::Utf8File, EStore::Utf16LeFile, EStore::Utf16BeFile}) {
        SCOPED_TRACE(int(store));
        ov::HRESULT status = -1;
        EXPECT_EQ(Transposed(store, c.lines, c.endsWithBreak, c.delimiter, &status), c.expected);
        EXPECT_EQ(status, 0);
    }
}

std::string CaseName(const ::testing::TestParamInfo<CTransposeCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TransposeStorageTest,
    ::testing::Values(
        CTransposeCase{"TwoByTwo", {u"a,b", u"c,d"}, false, u",", {u"a,c", u"b,d"}},
        CTransposeCase{"CellsOfDifferentLengths", {u"aa,b", u"c,dddd"}, false, u",", {u"aa,c", u"b,dddd"}},
        CTransposeCase{"TwoUnitDelimiter", {u"a::b", u"c::d", u"e::f"}, false, u"::", {u"a::c::e", u"b::d::f"}},
        CTransposeCase{"EndsWithEmptyLine", {u"a,b", u"c,d"}, true, u",", {u"a,c", u"b,d", u""}},
        CTransposeCase{"EmptyCells", {u"a,,c"}, false, u",", {u"a", u"", u"c"}},
        CTransposeCase{"NonAsciiCells", {u"\u00e9t\u00e9,\u4e2d", u"x,\u6587\u5b57"}, false, u",",
                       {u"\u00e9t\u00e9,x", u"\u4e2d,\u6587\u5b57"}}),
    CaseName);

TEST(TransposeTest, ManyLinesOnThePoolAndUndo)
{
    CTestModes modes;
    const uint8_t mode = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    std::vector<std::u16string> lines;
    for (int y = 0; y < 3000; ++y)
        lines.push_back(std::u16string(1 + y % 3, char16_t(u'a' + y % 26)) + u"," + std::u16string(1, u'0' + y % 10) +
                        u",z");
    doc.AppendLines(lines);
    doc.m_nCsvMode = mode;
    ASSERT_EQ(doc.TransposeCore(), 0);
    ASSERT_EQ(doc.GetLineCount(), 3);
    std::u16string expected;
    for (int y = 0; y < 3000; ++y)
        expected += (y ? u"," : u"") + std::u16string(1, u'0' + y % 10);
    EXPECT_EQ(doc.TextOf(1), expected);
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    doc.m_state.m_bNewUndoGroup = true;
    ASSERT_TRUE(doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31,
                             cell));
    delete sels;
    ASSERT_EQ(doc.GetLineCount(), 3000);
    EXPECT_EQ(doc.TextOf(2999), lines[2999]);
}

}  // namespace

namespace {

// A line whose bytes cannot be read fails the transposition before anything changes: no
// new line is left behind, the old lines, the modified flag and the history stay.
TEST(TransposeTest, UnreadableLineFailsAndKeepsTheDocument)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "UTF-16" : "UTF-8");
        CTestModes modes;
        const uint8_t mode = modes.Add(u",", false, false);
        std::vector<std::u16string> lines;
        for (int y = 0; y < 600; ++y)
            lines.push_back(u"a" + std::u16string(1, char16_t(u'0' + y % 10)) + u",b,c");
        std::u16string all;
        for (const std::u16string& line : lines)
            all += line + u"\r\n";
        CCsvLayoutDoc doc;
        const CTempTestFile file(wide ? Utf16Of(all, false) : Utf8Of(all));
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), wide ? 65537 : 65001), 0);
        doc.m_nCodePage = wide ? 65537 : 65001;
        doc.m_nCsvMode = mode;
        const int64_t count = doc.GetLineCount();
        const size_t undo = doc.m_UndoList.Size();
        doc.RecordAt(450)->SetStoredPos(uint64_t(1) << 40);
        EXPECT_LT(doc.TransposeCore(), 0);
        EXPECT_EQ(doc.GetLineCount(), count);
        EXPECT_EQ(doc.TextOf(0), lines[0]);
        EXPECT_EQ(doc.TextOf(599), lines[599]);
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
        EXPECT_FALSE(doc.m_bModified);
    }
}

}  // namespace

namespace {

// Lines of different cell counts are no table to transpose: the layout's flag word says
// so and the document stays.
TEST(TransposeTest, RaggedLinesAreRefusedAsNotLaidOut)
{
    CTestModes modes;
    const uint8_t mode = modes.Add(u",", false, false);
    CTestDoc doc;
    doc.AppendLines({u"a,b,c", u"d,e", u"f,g,h"});
    doc.m_nCsvMode = mode;
    EXPECT_EQ(doc.TransposeCore(), ov::HRESULT(0xA0000014u));
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.TextOf(1), u"d,e");
    // The user is told why in words of its own.
    EXPECT_EQ(doc.m_nTransposeRefusal, ov::HRESULT(0xA0000074u));
}

// Each refusal of the layout keeps the layout's status and names its reason: a quote that
// does not enclose its cell; a table it transposes names none.
TEST(TransposeTest, RefusalsNameTheirReason)
{
    CTestModes modes;
    const struct {
        const char* name;
        std::vector<std::u16string> lines;
        ov::HRESULT refusal;
    } cases[] = {
        {"an unclosed quote", {u"a,b", u"c,\"open", u"d,e"}, ov::HRESULT(0xA0000075u)},
        {"text after a closing quote", {u"\"a\"b,c", u"d,e"}, ov::HRESULT(0xA0000075u)},
        {"a table", {u"a,b", u"c,d"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(c.lines);
        doc.m_nCsvMode = modes.Add(u",", true, false);
        doc.m_nTransposeRefusal = 1;
        const ov::HRESULT r = doc.TransposeCore();
        EXPECT_EQ(r < 0, c.refusal != 0) << r;
        EXPECT_EQ(doc.m_nTransposeRefusal, c.refusal);
    }
}

}  // namespace

namespace {

// The position parts find cells by the mode's kind: a quoted cell holding the separator is
// one cell in a quoting mode and two in a plain one; an empty line has no text in a cell.
TEST(TransposeTest, PositionPartsFollowTheCellKind)
{
    for (const bool quoted : {true, false}) {
        SCOPED_TRACE(quoted ? "quoting mode" : "plain mode");
        CTestModes modes;
        const uint8_t mode = modes.Add(u",", quoted, false);
        CTestDoc doc;
        doc.AppendLines({u"\"a,b\",c", u""});
        doc.m_nCsvMode = mode;
        std::vector<std::vector<CBeginEnd>> table(2);
        ASSERT_EQ(doc.TransposeGetPosArray2<true>(0, 2, &table, 0), 0);
        EXPECT_EQ(table[0].size(), quoted ? 2u : 3u);
        EXPECT_EQ(table[0][0], (CBeginEnd{0, quoted ? 5 : 2}));
        for (const CBeginEnd& cell : table[1])
            EXPECT_EQ(cell.m_nBegin, cell.m_nEnd);
    }
}

}  // namespace

// The validation workers over every line storage: lines held in memory and lines read in
// place from UTF-16 LE, UTF-16 BE and UTF-8 files give the same messages, counts, widths,
// result word and joined lines.

#include "core/document/csv/sep_line_source.h"
#include "core/document/csv/validate_run.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

class CSepDoc : public CTestDoc {
public:
    int32_t GetDefaultSepWidth() const override { return 8; }
    CDocProgress* GetProgress() override { return &m_progress; }
    CDocProgress m_progress;
};

enum class EStorage { Memory, Utf16Le, Utf16Be, Utf8 };
enum class EMode { Csv, Tsv, Escape, QuotedString };

struct CMsg {
    uint32_t id;
    int64_t line;
    int32_t column;
    friend bool operator==(const CMsg&, const CMsg&) = default;
};

struct CCase {
    const char* name;
    std::vector<std::u16string> lines;
    EMode mode;
    uint32_t flags;
    bool multiLine;
    uint32_t result;
    std::vector<CMsg> messages;
    int32_t maxCount;
    std::vector<int32_t> positions;
    std::vector<std::u16string> after;  // empty: the lines stay
};

const CCase Cases[] = {
    {"consistent", {u"a,b", u"c,d", u"e,f"}, EMode::Csv, 0, false, 0, {}, 1, {8, 16}, {}},
    {"one_too_many", {u"a,b", u"c,d,e", u"f,g"}, EMode::Csv, 0, false, 0x18, {{404, 1, 0}}, 2, {8, 16, 24}, {}},
    {"one_too_few", {u"a,b,c", u"d", u"e,f,g"}, EMode::Csv, 0, false, 0x18, {{404, 1, 0}}, 2, {8, 16, 24}, {}},
    {"record_over_two_lines", {u"h1,h2", u"a,\"b", u"c\"", u"d,e"}, EMode::Csv, 0x8, true, 0x2, {}, 1, {8, 16},
     {u"h1,h2\r\n", u"a,\"b\r\nc\"\r\n", u"d,e"}},
    {"same_lines_apart", {u"h1,h2", u"a,\"b", u"c\"", u"d,e"}, EMode::Csv, 0, false, 0x18,
     {{449, 1, 2}, {404, 2, 0}, {449, 2, 1}}, 1, {8, 16}, {}},
    {"measured", {u"abcdefghijkl\tb", u"c\td"}, EMode::Tsv, 0x1, false, 0x1, {}, 1, {14, 22}, {}},
    {"wide_characters", {u"\u4e00\u4e00\u4e00\u4e00\tx", u"c\td"}, EMode::Tsv, 0x1, false, 0x1, {}, 1, {10, 18}, {}},
    {"escaped_separator", {u"a\\|b|c", u"d|e", u"f"}, EMode::Escape, 0, false, 0x18, {{404, 2, 0}}, 1, {8, 16}, {}},
    {"quoted_string_separator", {u"a;;\"b;;c\"", u"d;;e", u"f;;\"g"}, EMode::QuotedString, 0, false, 0x8,
     {{449, 2, 3}}, 1, {8, 16}, {}},
};

const char* StorageName(EStorage s)
{
    switch (s) {
    case EStorage::Memory: return "memory";
    case EStorage::Utf16Le: return "utf16le";
    case EStorage::Utf16Be: return "utf16be";
    case EStorage::Utf8: return "utf8";
    }
    return "";
}

std::string Utf16BeBytes(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}

/// Fills doc with the lines (CR LF between them) stored as asked.
bool Load(CSepDoc& doc, const std::vector<std::u16string>& lines, EStorage storage,
          std::unique_ptr<CTempTestFile>& file)
{
    if (storage == EStorage::Memory) {
        doc.AppendLines(lines, LineEndCrLf);
        return true;
    }
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? u"\r\n" : u"");
    const uint32_t cp = storage == EStorage::Utf16Le ? 65537 : storage == EStorage::Utf16Be ? 65538 : 65001;
    file = std::make_unique<CTempTestFile>(storage == EStorage::Utf16Le   ? ToUtf16LeBytes(text)
                                           : storage == EStorage::Utf16Be ? Utf16BeBytes(text)
                                                                          : ToUtf8Bytes(text));
    return LoadLinesInPlace(doc, file->Path(), cp) == 0;
}

class ValidateLinesTest : public ::testing::TestWithParam<std::tuple<size_t, EStorage>> {
protected:
    CTestModes m_modes;
};

TEST_P(ValidateLinesTest, SameAnswerInEveryStorage)
{
    const CCase& c = Cases[std::get<0>(GetParam())];
    const EStorage storage = std::get<1>(GetParam());
    CSepDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(Load(doc, c.lines, storage, file));
    ASSERT_EQ(doc.GetLineCount(), int64_t(c.lines.size()));
    switch (c.mode) {
    case EMode::Csv: doc.m_nCsvMode = 1; break;
    case EMode::Tsv: doc.m_nCsvMode = 2; break;
    case EMode::Escape: doc.m_nCsvMode = m_modes.Add(u"|", false, true); break;
    case EMode::QuotedString: doc.m_nCsvMode = m_modes.Add(u";;", true, false); break;
    }
    const int64_t n = doc.GetLineCount();
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(doc.AdjustSepPos2(0, n, 0, n, c.multiLine, c.flags, -1, &doc.m_progress, &msgs), c.result);
    std::vector<CMsg> got;
    for (const CDocValidatorMsg& m : msgs)
        got.push_back({m.m_nId, m.m_nLine, m.m_nColumn});
    EXPECT_EQ(got, c.messages);
    EXPECT_EQ(doc.m_nMaxSepCount, c.maxCount);
    EXPECT_EQ(doc.m_anSepPos, c.positions);
    if (!c.after.empty())
        EXPECT_EQ(TextLines(doc), c.after);
    else
        EXPECT_EQ(doc.GetLineCount(), int64_t(c.lines.size()));
}

INSTANTIATE_TEST_SUITE_P(Storages, ValidateLinesTest,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(Cases)),
                                            ::testing::Values(EStorage::Memory, EStorage::Utf16Le, EStorage::Utf16Be,
                                                              EStorage::Utf8)),
                         [](const auto& info) {
                             return std::string(Cases[std::get<0>(info.param)].name) + "_" +
                                    StorageName(std::get<1>(info.param));
                         });

TEST(ValidateLinesFailureTest, UnreadableLineStopsTheRunInsteadOfCountingEmpty)
{
    CSepDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(Load(doc, {u"a,b", u"c,d", u"e,f"}, EStorage::Utf16Be, file));
    doc.m_nCsvMode = 1;
    // Line 1's stored bytes lie past the end of the file: they cannot be read.
    doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
    std::vector<CDocValidatorMsg> msgs;
    const uint32_t result = doc.AdjustSepPos2(0, 3, 0, 3, false, 0, -1, &doc.m_progress, &msgs);
    EXPECT_EQ(result & 0x4u, 0x4u);
    EXPECT_EQ(result & 0x10u, 0u) << "no line is reported for a read failure";
    EXPECT_TRUE(msgs.empty());
    EXPECT_LT(doc.m_nLayoutStatus, 0);

    // An unreadable first record: nothing to do, and the status says why.
    doc.RecordAt(0)->SetStoredPos(uint64_t(1) << 40);
    EXPECT_EQ(doc.AdjustSepPos2(0, 3, 0, 3, false, 0, -1, &doc.m_progress, &msgs), 0x20u);
    EXPECT_LT(doc.m_nLayoutStatus, 0);
}

// A line of one byte in a UTF-8 file read in place whose bytes cannot be read: its length
// worked out from the stored bytes is 0, but it is no empty line. The layout run and the
// line source of the multi-line followers both fail on it instead of reading it empty.
TEST(ValidateLinesFailureTest, UnreadableOneByteLineIsNoEmptyLine)
{
    for (const bool multiLine : {false, true}) {
        SCOPED_TRACE(multiLine ? "multi-line" : "one line each");
        CSepDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Load(doc, {u"a,b", u"x", u"e,f"}, EStorage::Utf8, file));
        doc.m_nCsvMode = 1;
        doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
        ASSERT_FALSE(doc.RecordAt(1)->HasNoText());
        std::vector<CDocValidatorMsg> msgs;
        const uint32_t result = doc.AdjustSepPos2(0, 3, 0, 3, multiLine, 0, -1, &doc.m_progress, &msgs);
        EXPECT_EQ(result & 0x4u, 0x4u) << result;
        EXPECT_LT(doc.m_nLayoutStatus, 0);
        CDocLineSource source(&doc);
        const char16_t* text = nullptr;
        int32_t len = 0;
        EXPECT_LT(source.ReadLine(1, text, len), 0) << "read as " << len << " units";
        EXPECT_EQ(source.ReadLine(0, text, len), 0);
    }
}

TEST(ValidateLinesFailureTest, EmptyLinesPassOnlyWhenExpectedCountIsZero)
{
    CSepDoc doc;
    doc.AppendLines({u"a", u"", u"b", u""}, LineEndCrLf);
    doc.m_nCsvMode = 1;
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(doc.AdjustSepPos2(0, 4, 0, 4, false, 0, -1, &doc.m_progress, &msgs), 0u);
    EXPECT_TRUE(msgs.empty());
}

}  // namespace

// The round-trip harness: exact reproduction of files with every kind of line end, the
// edit spliced outside the core, a lossy load made visible, and its small parsers.

#include "tools/ovdoc/roundtrip.h"

#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using namespace ov::roundtrip;

class RoundTrip : public testing::Test {
protected:
    static void SetUpTestSuite() { ov::StartCore(); }
    void SetUp() override
    {
        m_path = testing::TempDir() + "roundtrip_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    }
    void TearDown() override
    {
        std::remove(m_path.c_str());
        std::remove((m_path + ".out").c_str());
    }
    void Write(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string Output() const
    {
        std::ifstream in(m_path + ".out", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_path;
};

TEST_F(RoundTrip, MixedLineEndsWithoutAFinalOneAreReproduced)
{
    const std::string bytes = "one\r\ntwo\rthree\nfour";
    Write(bytes);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode == 0 ? "memory" : mode == 1 ? "disk" : "source");
        COptions options;
        options.disk = mode != 0;
        options.inSource = mode == 2;
        const CResult result = RunRoundTrip(m_path, options);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.equal);
        EXPECT_EQ(result.lines, 4);
        EXPECT_EQ(Output(), bytes);
        EXPECT_TRUE(result.questions.empty());
    }
}

TEST_F(RoundTrip, EditIsSplicedOutsideTheCore)
{
    Write("caf\xC3\xA9\r\n\xF0\x9F\x98\x80" "ab\nend");
    COptions options;
    options.edit = ParseEdit("1:3:\xC3\xBC");  // after the surrogate pair and "a"
    ASSERT_TRUE(options.edit);
    const CResult result = RunRoundTrip(m_path, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.equal);
    EXPECT_EQ(Output(), "caf\xC3\xA9\r\n\xF0\x9F\x98\x80" "a\xC3\xBC" "b\nend");
}

// Every phase but the compare reports the process's peak memory, the run its largest, and
// a save over the input itself still compares with the original bytes.
TEST_F(RoundTrip, PhasesReportPeakMemoryAndASaveOverTheInputComparesWithTheOriginal)
{
    Write("alpha\r\nbeta\r\ngamma");
    COptions options;
    options.edit = ParseEdit("1:2:XY");
    options.out = m_path;  // over the file itself
    const CResult result = RunRoundTrip(m_path, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.equal);
    uint64_t largest = 0;
    for (const CPhase& phase : result.phases) {
        SCOPED_TRACE(phase.name);
        if (phase.name == "compare") {
            EXPECT_EQ(phase.peakBytes, 0u);
            continue;
        }
        EXPECT_GT(phase.peakBytes, 0u);
        largest = std::max(largest, phase.peakBytes);
    }
    EXPECT_EQ(result.peakBytes, largest);
    std::ifstream in(m_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "alpha\r\nbeXYta\r\ngamma");
}

TEST_F(RoundTrip, LossyLoadIsAskedAndTheDifferenceShown)
{
    Write("a\xFF" "b\nsecond\n");
    COptions options;
    options.codePage = 65001;  // asked for: the charset guess would take a single-byte page
    options.out = m_path;  // over the file itself
    const CResult result = RunRoundTrip(m_path, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.questions, std::vector<uint32_t>{1182});
    EXPECT_FALSE(result.equal);  // the byte became U+FFFD: not the input any more
}

TEST(RoundTripParsing, EditsAndSplices)
{
    EXPECT_FALSE(ParseEdit("1:2"));
    EXPECT_FALSE(ParseEdit("x:2:a"));
    EXPECT_FALSE(ParseEdit("-1:2:a"));
    const auto edit = ParseEdit("3:0:a:b");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->line, 3);
    EXPECT_EQ(edit->column, 0);
    EXPECT_EQ(edit->text, u"a:b");

    struct Case {
        const char* input;
        CEdit edit;
        const char* expected;  // null: the position is not in the text
    } cases[] = {
        {"ab\ncd", {1, 1, u"X"}, "ab\ncXd"},
        {"ab\r\ncd", {1, 2, u"X"}, "ab\r\ncdX"},
        {"ab\rcd", {0, 2, u"X"}, "abX\rcd"},
        {"\xEF\xBB\xBF" "ab", {0, 0, u"X"}, "\xEF\xBB\xBF" "Xab"},
        {"ab", {0, 3, u"X"}, nullptr},
        {"ab", {1, 0, u"X"}, nullptr},
        {"abcd", {0, 1, u"X", 2}, "aXd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string bytes = c.input;
        EXPECT_EQ(SpliceUtf8(bytes, c.edit), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(bytes, c.expected);
        }
    }
}

// The main job's samples: the log's fixed lines give its line count from its size; the CSV
// file parses as records of six fields (RFC 4180 quoting) with separators, doubled quotes
// and line breaks inside quoted fields.
TEST_F(RoundTrip, GeneratedLogAndCsvSamplesHaveTheirShape)
{
    ASSERT_TRUE(GenerateInput(m_path, EInput::Log, 1 << 20));
    std::ifstream log(m_path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(log), {});
    ASSERT_EQ(text.size() % LogLineBytes, 0u);
    EXPECT_EQ(text.size() / LogLineBytes, ((1u << 20) + LogLineBytes - 1) / LogLineBytes);
    for (size_t at = 0; at < text.size(); at += LogLineBytes) {
        const std::string line = text.substr(at, LogLineBytes);
        ASSERT_EQ(line.find('\n'), LogLineBytes - 1) << line;
        ASSERT_EQ(line.rfind("2026-12-18 ", 0), 0u) << line;
        ASSERT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7f); }));
    }

    ASSERT_TRUE(GenerateInput(m_path, EInput::Csv, 1 << 20));
    std::ifstream csv(m_path, std::ios::binary);
    const std::string data(std::istreambuf_iterator<char>(csv), {});
    ASSERT_GE(data.size(), 1u << 20);
    // A reference reader: fields end at commas and records at CR LF outside quotes.
    size_t records = 0, fields = 1, withBreak = 0, withComma = 0, withQuote = 0;
    bool quoted = false, sawBreak = false, sawComma = false, sawQuote = false;
    for (size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (quoted) {
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                sawQuote = true;
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                sawBreak |= c == '\n';
                sawComma |= c == ',';
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++fields;
        } else if (c == '\r') {
            ASSERT_EQ(data[i + 1], '\n') << "at byte " << i;
            ASSERT_EQ(fields, 6u) << "record " << records;
            ++i;
            ++records;
            withBreak += sawBreak;
            withComma += sawComma;
            withQuote += sawQuote;
            fields = 1;
            sawBreak = sawComma = sawQuote = false;
        } else {
            ASSERT_NE(c, '\n') << "a line break outside quotes at byte " << i;
        }
    }
    EXPECT_FALSE(quoted);
    EXPECT_EQ(fields, 1u) << "the last record ends in CR LF";
    EXPECT_GT(records, 5000u);
    EXPECT_GT(withBreak, records / 16);
    EXPECT_EQ(withComma, records - 1) << "every record but the header has a comma inside quotes";
    EXPECT_GT(withQuote, records / 10);
}

}  // namespace

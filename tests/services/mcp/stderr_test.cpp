/*
 * Checks the way from raw bytes on a server's standard error to the text added to a start failure.
 * CLineSplitter turns chunks into lines, CCapturedText keeps the newest of them within a character
 * limit, StartStderrCapture gathers such a text from a pipe, and StartFailure appends it to the
 * error.
 */
#include "services/mcp/stderr.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace api::mcp::stderr_capture;

// The chunks go to one splitter in order, as separate reads would deliver them. bFinish adds the
// end of the input, which gives out a last line that has no line end.
struct CSplitCase {
    const char* label;
    std::vector<std::string> chunks;
    bool bFinish;
    std::vector<std::string> lines;
};

class LineSplitting : public testing::TestWithParam<CSplitCase> {};

TEST_P(LineSplitting, EndsLinesAtLfCrAndCrLf)
{
    const auto& c = GetParam();
    CLineSplitter splitter;
    std::vector<std::string> lines;
    for (const auto& chunk : c.chunks)
        splitter.Feed(chunk, lines);
    if (c.bFinish)
        splitter.Finish(lines);
    EXPECT_EQ(lines, c.lines);
}

// For "a\r" followed by "\nb\n" the splitter has to remember the CR, or the LF would add an empty
// line. Among invalid bytes, FF and the lone C3 become one replacement character each and "("
// survives, while the cut-off pair E2 82 becomes a single one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitting,
    testing::Values(CSplitCase{"crlf", {"a\r\nb\n"}, false, {"a", "b"}},
                    CSplitCase{"cr_then_end", {"a\rb"}, true, {"a", "b"}},
                    CSplitCase{"crlf_split_across_reads", {"a\r", "\nb\n"}, false, {"a", "b"}},
                    CSplitCase{"two_cr", {"\r\r"}, false, {"", ""}},
                    CSplitCase{"two_lf", {"\n\n"}, false, {"", ""}},
                    CSplitCase{"invalid_utf8", {"a\xFF\xC3(b\n"}, false, {"a\xEF\xBF\xBD\xEF\xBF\xBD(b"}},
                    CSplitCase{"truncated_sequence", {"\xE2\x82\n"}, false, {"\xEF\xBF\xBD"}},
                    CSplitCase{"nothing", {}, true, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LineSplitting, CutsALongLineAtItsLimit)
{
    CLineSplitter splitter;
    std::vector<std::string> lines;
    splitter.Feed(std::string(MaxLineBytes, 'x'), lines);
    EXPECT_TRUE(lines.empty()) << "the limit is reached but not passed";
    splitter.Feed(std::string(10000 - MaxLineBytes, 'y'), lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(MaxLineBytes, 'x'));
    splitter.Finish(lines);
    ASSERT_EQ(lines.size(), 2u);
    // 10000 - 8192 = 1808: the cut drops no byte, and the rest starts the next line.
    EXPECT_EQ(lines[1], std::string(1808, 'y'));
}

TEST(FlushPartialLine, EmptiesThePendingBufferAndKeepsEmptyLines)
{
    std::string pending = "ok";
    std::vector<std::string> lines;
    FlushPartialLine(pending, lines);
    // The second call finds an empty buffer and still adds a line.
    FlushPartialLine(pending, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"ok", ""}));
    EXPECT_TRUE(pending.empty());
}

TEST(CapturedText, KeepsTheNewestCharactersWithoutSplittingOne)
{
    CCapturedText text;
    text.Append(std::string(3000, 'a'));
    text.Append(std::string(1000, 'b') + "\xC3\xA9" + std::string(998, 'c'));
    // 3000 + 1 + 1000 + 1 + 998 = 5000 characters: the newest 4096 begin inside the first line.
    const std::string full = std::string(3000, 'a') + "\n" + std::string(1000, 'b') + "\xC3\xA9" + std::string(998, 'c');
    // 5000 - 4096 = 904 characters fall away. They are all "a", one byte each, so 904 is the byte
    // offset too.
    EXPECT_EQ(text.Copy(), full.substr(904));
}

TEST(CapturedText, CutNeverSplitsAMultiByteCharacter)
{
    CCapturedText text;
    std::string line;
    for (int i = 0; i < 3000; ++i)
        line += "\xC3\xA9";
    text.Append(line);
    text.Append(line);
    const std::string copy = text.Copy();
    EXPECT_EQ((unsigned char)copy[0], 0xC3);
    size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters:
    // C3 counts, A9 does not.
    for (char c : copy)
        chars += ((unsigned char)c & 0xC0) != 0x80;
    EXPECT_EQ(chars, MaxCapturedChars);
}

TEST(StartFailure, AddsTheStderrSectionOnlyWhenThereIsText)
{
    const api::Error error("connection closed", api::Error("inner"));
    EXPECT_EQ(StartFailure("srv", error, "").to_string(), "initialize MCP client connection to `srv`: connection closed: inner");
    EXPECT_EQ(StartFailure("srv", error, "boom").to_string(),
              "initialize MCP client connection to `srv`: connection closed: inner\nServer stderr:\nboom");
}

TEST(StderrCapture, CollectsLinesOfAPipeUntilItsEnd)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CCapture capture = StartStderrCapture(fds[0], "label");
    const std::string bytes = "one\r\ntwo\rthree";
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Closing the write end is what lets the capture finish; the loop below then waits up to 500 ×
    // 10 ms, or five seconds. "three" has no line end and must still arrive.
    close(fds[1]);
    for (int i = 0; i < 500 && !capture.ended->Fired(); ++i)
        usleep(10000);
    ASSERT_TRUE(capture.ended->Fired());
    EXPECT_EQ(capture.text->Copy(), "one\ntwo\nthree");
}

} // namespace

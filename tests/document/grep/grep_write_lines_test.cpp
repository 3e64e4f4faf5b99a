// Result lines written into the results document: the one-line path and the general path
// (texts with line ends, the temporary line file), position values, line ends, and a heap or
// line store that fails at the k-th line.

#include "core/document/grep/grep_write_lines.h"

#include "core/document/grep/grep_format.h"
#include "core/document/str_line.h"
#include "tests/support/document/grep_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace grep_test;

namespace {

// The document's store that refuses the k-th text block (or line-file write) or the k-th
// record (0: never).
class CFailingLines final : public IGrepOutputLines {
public:
    explicit CFailingLines(CDocCore& doc) : m_own(doc) {}
    bool UsesLineFile() override { return m_own.UsesLineFile(); }
    CStrLine* AppendRecord() override { return ++m_nRecords == m_nRecordFails ? nullptr : m_own.AppendRecord(); }
    void RemoveLastRecord() override { m_own.RemoveLastRecord(); }
    StrStruct* AllocText(int64_t n) override { return ++m_nTexts == m_nTextFails ? nullptr : m_own.AllocText(n); }
    bool WriteTemp(CStrLine* record, const char16_t* text, int64_t n) override
    {
        return ++m_nTexts != m_nTextFails && m_own.WriteTemp(record, text, n);
    }
    CGrepDocOutputLines m_own;
    int m_nRecords = 0, m_nRecordFails = 0, m_nTexts = 0, m_nTextFails = 0;
};

struct CWritten {
    std::string text;
    uint8_t lineEnd;
    uint64_t position;
    bool operator==(const CWritten&) const = default;
};

std::vector<CWritten> Written(CGrepDoc& doc, int64_t from)
{
    std::vector<CWritten> out;
    for (int64_t i = from; i < doc.GetLineCount(); ++i) {
        CStrLine* record = doc.GetStrLine(i);
        out.push_back({Narrow(doc.TextOf(i)), record->GetLineEnd(), record->GetViewLine()});
        EXPECT_TRUE((record->m_wFlags & LineFlag::Changed) != 0) << i;
    }
    return out;
}

}  // namespace

TEST(GrepWriteResultLines, LinesPiecesAndPositions)
{
    const char16_t* path = u"/d/f.txt";
    struct {
        const char* name;
        uint8_t format;
        std::u16string text;
        std::vector<std::string> lines;
        std::vector<uint8_t> ends;  ///< 255: the document's default
    } cases[] = {
        {"one format-0 line", 0, u"text", {"/d/f.txt(3): text"}, {255}},
        {"CR LF and LF make three lines", 0, u"a\r\nb\nc", {"/d/f.txt(3): a", "b", "c"}, {LineEndCrLf, LineEndLf, 255}},
        {"a final line end gives no empty line", 4, u"a\r", {"/d/f.txt(3): a"}, {LineEndCr}},
        {"an empty text alone", 2, u"", {""}, {255}},
        {"a file name only", 1, u"ignored", {"/d/f.txt: "}, {255}},
    };
    for (const auto& c : cases) {
        for (const bool lineFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lineFile ? " (line file)" : ""));
            CGrepDoc doc;
            doc.m_byDefReturnType = LineEndLf;
            if (lineFile) {
                ASSERT_TRUE(doc.m_TempLineFile.Open());
            }
            CGrepData run;
            run.m_nOutputFormat = c.format;
            run.m_bSingleLine = c.text.find_first_of(u"\r\n") == std::u16string::npos;
            run.m_nOutLine = 40;
            run.m_Results.Add(path, c.text.data(), uint32_t(c.text.size()), 2, 0, false);
            const int64_t before = doc.GetLineCount();
            EXPECT_EQ(GrepWriteResultLines(doc, run, run.m_Results), 0);
            std::vector<CWritten> expected;
            for (size_t i = 0; i < c.lines.size(); ++i)
                expected.push_back({c.lines[i], c.ends[i] == 255 ? LineEndLf : c.ends[i], 40 + i});
            EXPECT_EQ(Written(doc, before), expected);
            EXPECT_EQ(run.m_nOutLine, int64_t(40 + c.lines.size()));
            EXPECT_EQ(run.m_Results.m_nCount, 1u);  // the array is not changed
        }
    }
}

TEST(GrepWriteOneResultLine, FormatsIntoTheRecordsBlock)
{
    CGrepDoc doc;
    CGrepResultLineArray array(nullptr);
    CGrepHeap heap;
    array.m_pHeap = &heap;
    array.Add(u"/x", u"t", 1, 9, 0, false);
    CGrepDocOutputLines store(doc);
    CStrLine* record = store.AppendRecord();
    uint64_t counter = 7;
    ASSERT_EQ(GrepWriteOneResultLine(record, store, array.m_Lines.front(), counter, 0, LineEndCrLf), 0);
    EXPECT_EQ(counter, 8u);
    EXPECT_EQ(Narrow(doc.TextOf(doc.GetLineCount() - 1)), "/x(10): t");
    EXPECT_EQ(record->GetViewLine(), 7u);
    CFailingLines failing(doc);
    failing.m_nTextFails = 1;
    CStrLine* other = failing.AppendRecord();
    EXPECT_EQ(GrepWriteOneResultLine(other, failing, array.m_Lines.front(), counter, 0, LineEndCrLf),
              ov::E_OUTOFMEMORY);
    EXPECT_EQ(counter, 8u);
}

// The heap or the line store failing at the k-th line: 0x8007000E, and the document holds
// exactly the lines written before, each with its text.
TEST(GrepWriteResultLines, AFailureAtTheKthLineKeepsWhatWasWritten)
{
    const char16_t* path = u"/d/f.txt";
    const std::vector<std::u16string> texts = {u"one", u"two\nthree", u"", u"four", u"five\r\nsix"};
    for (const bool lineFile : {false, true})
        for (const bool singleLine : {false, true})
            for (const bool records : {false, true})
                for (int k = 1; k <= 8; ++k) {
                    SCOPED_TRACE(std::to_string(k) + (lineFile ? " line file" : "") + (singleLine ? " one-line" : "") +
                                 (records ? " records" : " texts"));
                    CGrepDoc doc;
                    if (lineFile) {
                        ASSERT_TRUE(doc.m_TempLineFile.Open());
                    }
                    CGrepData run;
                    run.m_nOutputFormat = 2;
                    run.m_bSingleLine = singleLine;
                    // A run whose find text has no line break has results without line ends
                    // and writes each as one line; otherwise texts are cut at their line ends.
                    std::vector<std::string> all;
                    std::vector<size_t> wholeResults = {0};  // line counts after each whole result
                    for (const std::u16string& t : texts) {
                        const std::u16string text = singleLine ? t.substr(0, t.find_first_of(u"\r\n")) : t;
                        run.m_Results.Add(path, text.data(), uint32_t(text.size()), 0, 0, false);
                        size_t from = 0;
                        for (size_t at; (at = text.find_first_of(u"\r\n", from)) != std::u16string::npos;) {
                            all.push_back(Narrow(text.substr(from, at - from)));
                            from = at + (text.compare(at, 2, u"\r\n") == 0 ? 2 : 1);
                        }
                        if (from < text.size() || from == 0)
                            all.push_back(Narrow(text.substr(from)));
                        wholeResults.push_back(all.size());
                    }
                    CFailingLines failing(doc);
                    (records ? failing.m_nRecordFails : failing.m_nTextFails) = k;
                    run.m_pOutputLines = &failing;
                    const int64_t before = doc.GetLineCount();
                    // An empty piece takes no block from the heap: the k-th text may come later.
                    const ov::HRESULT status = GrepWriteResultLines(doc, run, run.m_Results);
                    std::vector<std::string> written;
                    for (const CWritten& w : Written(doc, before))
                        written.push_back(w.text);
                    const bool failed = records ? k <= int(all.size()) : failing.m_nTexts >= k;
                    EXPECT_EQ(status, failed ? ov::E_OUTOFMEMORY : ov::S_OK);
                    ASSERT_LE(written.size(), all.size());
                    EXPECT_EQ(written, std::vector<std::string>(all.begin(), all.begin() + int(written.size())));
                    // A result whose k-th piece fails leaves none of its pieces: the document
                    // ends with the last whole result before it.
                    EXPECT_NE(std::find(wholeResults.begin(), wholeResults.end(), written.size()), wholeResults.end());
                    if (records && failed) {
                        EXPECT_EQ(written.size(),
                                  *(std::upper_bound(wholeResults.begin(), wholeResults.end(), size_t(k - 1)) - 1));
                    }
                    if (!failed) {
                        EXPECT_EQ(written.size(), all.size());
                    }
                    EXPECT_EQ(run.m_nOutLine, int64_t(written.size()));
                    for (const std::string& w : written)
                        EXPECT_NE(w, "<none>");
                }
}

// A text written as document lines (a batch item's header): a record or a text block that
// cannot be had at the k-th line ends the writing with 0x8007000E; the lines before stay,
// with their line ends and position values, and the failed one leaves no record.
TEST(GrepAppendDocumentLines, AFailureAtTheKthLineKeepsTheLinesBefore)
{
    const std::u16string text = u"a\r\nb\rc\n";  // a (CR LF), b (CR), c (LF), an empty last line
    const std::vector<CWritten> all = {
        {"a", LineEndCrLf, 5}, {"b", LineEndCr, 6}, {"c", LineEndLf, 7}, {"", LineEndCrLf, 8}};
    for (const bool lineFile : {false, true})
        for (const bool records : {false, true})
            for (int k = 1; k <= 5; ++k) {
                SCOPED_TRACE(std::to_string(k) + (lineFile ? " line file" : "") + (records ? " records" : " texts"));
                CGrepDoc doc;
                if (lineFile) {
                    ASSERT_TRUE(doc.m_TempLineFile.Open());
                }
                CGrepData run;
                run.m_nOutLine = 5;
                CFailingLines failing(doc);
                (records ? failing.m_nRecordFails : failing.m_nTextFails) = k;
                run.m_pOutputLines = &failing;
                const int64_t before = doc.GetLineCount();
                const ov::HRESULT status = GrepAppendDocumentLines(doc, run, text.data(), int64_t(text.size()));
                // The empty last line takes no text block (a line file takes every line).
                const bool failed = records || lineFile ? k <= 4 : k <= 3;
                EXPECT_EQ(status, failed ? ov::E_OUTOFMEMORY : ov::S_OK);
                const std::vector<CWritten> want(all.begin(), all.begin() + (failed ? k - 1 : 4));
                EXPECT_EQ(Written(doc, before), want);
                EXPECT_EQ(run.m_nOutLine, 5 + int64_t(want.size()));
            }
}

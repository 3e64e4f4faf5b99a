// Splitting an inserted text into new line records: piece boundaries, line-end kinds,
// where the text goes, the longest-line cut and a text with more pieces than records.

#include "core/document/edit/kept_breaks.h"
#include "core/document/edit/split_lines.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line's text paired with its line-end kind. The case tables use it for the expected records,
// and Records uses it for what a split left in the document.
struct CPieceOut {
    std::u16string text;
    uint8_t kind;
};

// Holds the document for the tests that need just one. The table-driven tests build a fresh
// CTestDoc for each run instead, because a split changes the records and the next run needs
// cleared ones.
class SplitLinesTest : public ::testing::Test {
protected:
    // A document of "top" and "bottom" with n cleared records opened between them.
    void Open(int64_t n)
    {
        // After the insertion the new records have the indexes 1 to n and "bottom" has moved to 1
        // + n. A failed ASSERT_TRUE here leaves only this helper, not the test that called it.
        m_doc.AppendLines({u"top", u"bottom"});
        ASSERT_TRUE(m_doc.m_aLines.InsertRange(1, n));
    }
    // Reads the lines of the half-open range [first, last) back through the document, so last
    // itself is not included.
    std::vector<CPieceOut> Records(int64_t first, int64_t last)
    {
        std::vector<CPieceOut> out;
        for (int64_t i = first; i < last; ++i)
            out.push_back({m_doc.TextOf(i), m_doc.RecordAt(i)->GetLineEnd()});
        return out;
    }
    CTestDoc m_doc;
};

// One text with the records its split must fill. The text after the last line end gets no record:
// the split leaves the cursor there, and rest is what must remain from the cursor on. "b\nc"
// therefore needs one record, "b", and leaves "c".
struct CSplitCase {
    const char* name;
    std::u16string text;
    uint32_t options;
    // Decides the stored kind only under KeepLineEnds; without that option the rows expect the
    // kind found in the text. LineEndCr is then stored as it is, while LineEndNone gives
    // LineEndCrLf.
    int32_t kind;  // kind of the insertion line
    std::vector<CPieceOut> records;
    std::u16string rest;
};

// Under LfOnly a CR is ordinary text: "x\r\ny" gives the line "x\r" ended by LF, where the default
// options would give "x" ended by CR LF. A row without records calls the split with an empty
// range, which must succeed and leave the cursor at the start.
const CSplitCase SplitCases[] = {
    {"only_line_end_was_first", u"tail", 0, LineEndLf, {}, u"tail"},
    {"one_piece", u"b\nc", 0, LineEndLf, {{u"b", LineEndLf}}, u"c"},
    {"kinds_as_found",
     u"a\r\nb\rc\nd",
     0,
     LineEndLf,
     {{u"a", LineEndCrLf}, {u"b", LineEndCr}, {u"c", LineEndLf}},
     u"d"},
    {"trailing_cr", u"x\r", 0, LineEndLf, {{u"x", LineEndCr}}, u""},
    {"keep_line_ends_cr", u"a\r\nb\n", SplitOption::KeepLineEnds, LineEndCr, {{u"a", LineEndCr}, {u"b", LineEndCr}}, u""},
    {"keep_line_ends_other_is_crlf", u"a\nb", SplitOption::KeepLineEnds, LineEndNone, {{u"a", LineEndCrLf}}, u"b"},
    {"lf_only_keeps_cr_in_text", u"x\r\ny", SplitOption::LfOnly, LineEndCr, {{u"x\r", LineEndLf}}, u"y"},
    {"lf_only_keep_line_ends",
     u"x\r\ny",
     SplitOption::LfOnly | SplitOption::KeepLineEnds,
     LineEndCr,
     {{u"x\r", LineEndCr}},
     u"y"},
    {"lf_only_cr_is_no_line_end", u"a\rb", SplitOption::LfOnly, LineEndLf, {}, u"a\rb"},
    {"empty_lines", u"\n\r\n", 0, LineEndLf, {{u"", LineEndLf}, {u"", LineEndCrLf}}, u""},
};

// Runs each row four times, with and without a prefix and with and without progress. Text, kinds
// and cursor must come out the same whether progress is on or off, and a prefix changes only the
// line's text.
TEST_F(SplitLinesTest, PiecesAndKindsInEveryArenaInstance)
{
    for (bool progress : {false, true}) {
        for (const CSplitCase& c : SplitCases) {
            for (bool withPrefix : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (withPrefix ? " prefix" : "") + (progress ? " progress" : ""));
                CTestDoc doc;
                doc.AppendLines({u"top", u"bottom"});
                const int64_t n = int64_t(c.records.size());
                ASSERT_TRUE(doc.m_aLines.InsertRange(1, n));
                // The progress object is attached in the runs without progress too, but its item
                // count is checked only when the flag passed to the split is true.
                CDocProgress prog;
                prog.Start(-1, 0, 0, false);
                doc.m_pEditProgress = &prog;
                // The split takes the cursor by reference and moves it past the line ends it
                // consumed, so the start of the text has to be taken again for each run.
                const char16_t* cursor = c.text.data();
                const std::u16string prefix = u"> ";
                const ov::HRESULT hr =
                    withPrefix ? doc.SplitToLinesArena(1, 1 + n, cursor, c.text.data() + c.text.size(), c.kind, prefix,
                                                       c.options, progress)
                               : doc.SplitToLinesArena2(1, 1 + n, cursor, c.text.data() + c.text.size(), c.kind,
                                                        c.options, progress);
                EXPECT_EQ(hr, ov::S_OK);
                EXPECT_EQ(std::u16string(cursor, c.text.data() + c.text.size()), c.rest);
                for (int64_t i = 0; i < n; ++i) {
                    const CStrLine* rec = doc.RecordAt(1 + i);
                    const std::u16string want = (withPrefix ? prefix : u"") + c.records[size_t(i)].text;
                    EXPECT_EQ(doc.TextOf(1 + i), want) << i;
                    EXPECT_EQ(rec->GetLineEnd(), c.records[size_t(i)].kind) << i;
                    EXPECT_EQ(rec->m_wFlags & (LineFlag::Held | LineFlag::Changed), LineFlag::Held | LineFlag::Changed);
                    // Only a run without a prefix can get here, since "> " makes even an empty
                    // piece two units long. An empty line points to the shared EmptyStrStruct
                    // instead of a block of its own, so code that changes a line's block must not
                    // write into this one.
                    if (want.empty()) {
                        EXPECT_EQ(rec->m_pText, &EmptyStrStruct);
                        EXPECT_FALSE(rec->InSourceFile());
                    } else {
                        EXPECT_EQ(rec->m_pText->m_byCharFlags, 0);
                        // The zero unit lies just behind the text and is not part of its length.
                        EXPECT_EQ(rec->GetText()[want.size()], 0) << "text blocks end in a zero unit";
                    }
                }
                EXPECT_EQ(doc.TextOf(1 + n), u"bottom");
                if (progress) {
                    EXPECT_EQ(prog.m_nItems, n);
                }
            }
        }
    }
}

TEST_F(SplitLinesTest, TemporaryFileStoresPrefixAndPieceOrPositionsOnly)
{
    ASSERT_TRUE(m_doc.m_TempLineFile.Open());
    Open(2);
    const std::u16string text = u"ab\r\ncd\nef";
    const char16_t* end = text.data() + text.size();

    // Prefix and piece are appended per line.
    const char16_t* cursor = text.data();
    // The end of the line file before the split is where the first appended line must begin.
    const uint64_t before = m_doc.m_TempLineFile.m_nEnd;
    ASSERT_EQ(m_doc.SplitToLinesTemp(1, 3, cursor, end, LineEndLf, u"#", 0, false), ov::S_OK);
    EXPECT_EQ(std::u16string(cursor, end), u"ef");
    EXPECT_EQ(m_doc.RecordAt(1)->GetStoredPos(), before);
    // Lengths are in bytes and exclude the line end: "#ab" is three units, so 6 bytes, and the
    // next line starts 6 bytes further on. The line end survives only as the record's kind.
    EXPECT_EQ(m_doc.RecordAt(1)->m_cbStored, 6u);
    EXPECT_EQ(m_doc.RecordAt(2)->GetStoredPos(), before + 6);
    EXPECT_EQ(m_doc.RecordAt(1)->m_pText, nullptr);
    EXPECT_EQ(m_doc.RecordAt(1)->m_wFlags & LineFlag::Changed, LineFlag::Changed);
    std::u16string back(6, u'?');
    // Both lines lie back to back, 12 bytes or six units, with no CR, LF or zero unit between
    // them.
    ASSERT_TRUE(m_doc.m_TempLineFile.Read(back.data(), before, 12));
    EXPECT_EQ(back, u"#ab#cd");
    EXPECT_EQ((Records(1, 3)[0].kind), LineEndCrLf);
    EXPECT_EQ((Records(1, 3)[1].kind), LineEndLf);

    // Positions of a text the caller wrote at S: nothing is written.
    CTestDoc doc;
    ASSERT_TRUE(doc.m_TempLineFile.Open());
    doc.AppendLines({u"top", u"bottom"});
    ASSERT_TRUE(doc.m_aLines.InsertRange(1, 2));
    const std::u16string written = u"ab\r\ncd\n";
    // A position above 4 GiB shows that both halves are stored: the low 32 bits give 16 in
    // m_dwPosLow, and the high part, 1, goes into the low bits of m_wFlags beside the flags.
    const uint64_t s = (uint64_t(1) << 32) + 16;
    doc.RecordAt(1)->m_wFlags = LineFlag::Staged;  // bits 12 to 14 stay
    cursor = written.data();
    const uint64_t endBefore = doc.m_TempLineFile.m_nEnd;
    ASSERT_EQ(doc.SplitToLinesTempPos(1, 3, cursor, written.data() + written.size(), LineEndLf, 0, s, false),
              ov::S_OK);
    EXPECT_EQ(cursor, written.data() + written.size());
    EXPECT_EQ(doc.m_TempLineFile.m_nEnd, endBefore);
    EXPECT_EQ(doc.RecordAt(1)->GetStoredPos(), s);
    EXPECT_EQ(doc.RecordAt(1)->m_dwPosLow, 16u);
    EXPECT_EQ(doc.RecordAt(1)->m_wFlags, LineFlag::Staged | LineFlag::Changed | 1);
    EXPECT_EQ(doc.RecordAt(1)->m_cbStored, 4u);
    EXPECT_EQ(doc.RecordAt(1)->GetLineEnd(), LineEndCrLf);
    // The caller's text still contains its line ends, so they count towards the position though
    // not towards the length: "ab\r\n" takes four units, which puts the second piece 8 bytes after
    // the first, while each stored length is 4.
    EXPECT_EQ(doc.RecordAt(2)->GetStoredPos(), s + 8);
    EXPECT_EQ(doc.RecordAt(2)->m_cbStored, 4u);
    EXPECT_EQ(doc.RecordAt(2)->GetLineEnd(), LineEndLf);
}

// The caller counts the pieces; a text holding more must not reach the records below the
// range (the line "bottom" here) and reports failure with the cursor at the piece left.
TEST_F(SplitLinesTest, MorePiecesThanRecordsFailsInsideTheRange)
{
    // Three line ends need three records, but the range below has one. The split fills it with "a"
    // and must stop with the cursor at "b".
    const std::u16string text = u"a\nb\nc\nd";
    for (int store = 0; store < 4; ++store) {
        SCOPED_TRACE(store);
        CTestDoc doc;
        // Stores 0 and 1 are the two line-file variants and need the file open; 2 and 3 are the
        // arena variants.
        if (store < 2) {
            ASSERT_TRUE(doc.m_TempLineFile.Open());
        }
        doc.AppendLines({u"top", u"bottom"});
        ASSERT_TRUE(doc.m_aLines.InsertRange(1, 1));
        // Taken before the split, so that the byte comparison afterwards also catches a change to
        // the flags or the stored place of "bottom", which comparing its text alone could miss.
        const CStrLine below = *doc.RecordAt(2);
        const char16_t* cursor = text.data();
        const char16_t* end = text.data() + text.size();
        ov::HRESULT hr = 0;
        switch (store) {
        case 0: hr = doc.SplitToLinesTemp(1, 2, cursor, end, LineEndLf, u"p", 0, false); break;
        case 1: hr = doc.SplitToLinesTempPos(1, 2, cursor, end, LineEndLf, 0, 0, false); break;
        case 2: hr = doc.SplitToLinesArena(1, 2, cursor, end, LineEndLf, u"p", 0, true); break;
        default: hr = doc.SplitToLinesArena2(1, 2, cursor, end, LineEndLf, 0, false); break;
        }
        EXPECT_EQ(hr, ov::E_FAIL);
        EXPECT_EQ(std::u16string(cursor, end), u"b\nc\nd");
        EXPECT_EQ(std::memcmp(doc.RecordAt(2), &below, doc.m_aLines.RecordBytes()), 0);
        EXPECT_EQ(doc.TextOf(2), u"bottom");
        EXPECT_EQ(doc.GetLineCount(), 3);
    }
    // A range past the line count is clipped to it.
    Open(1);
    const char16_t* cursor = text.data();
    // The document has three lines, so 2 to 100 becomes 2 to 3. That leaves one record for three
    // line ends, and the call fails as above.
    EXPECT_EQ(m_doc.SplitToLinesArena2(2, 100, cursor, text.data() + text.size(), LineEndLf, 0, false), ov::E_FAIL);
}

TEST_F(SplitLinesTest, LongRunsAreCutAtTheLongestLine)
{
    struct CCase {
        const char* name;
        int64_t run;   // units before the first LF (or of the whole text when no LF)
        bool lf;       // an LF follows the run, then "z"
        // Byte lengths as kept in m_cbStored, hence twice the units; run and rest count units.
        std::vector<int64_t> records;
        std::vector<uint8_t> kinds;
        int64_t rest;
    };
    const int64_t m = SplitMaxLineUnits;
    // A cut ends its record with LineEndNone. With exactly m units before the LF the cut comes
    // first, and the LF then ends a second, empty record. With m - 1 units there is no cut and one
    // record is enough.
    const CCase cases[] = {
        {"two_cuts_and_five_left", 2 * m + 5, false, {2 * m, 2 * m}, {LineEndNone, LineEndNone}, 5},
        {"exact_longest_then_lf", m, true, {2 * m, 0}, {LineEndNone, LineEndLf}, 1},
        {"one_below_longest_then_lf", m - 1, true, {2 * (m - 1)}, {LineEndLf}, 1},
    };
    for (const CCase& c : cases) {
        for (uint32_t options : {0u, SplitOption::KeepLineEnds}) {
            SCOPED_TRACE(std::string(c.name) + (options ? " keep" : ""));
            std::u16string text(size_t(c.run), u'a');
            if (c.lf)
                text += u"\nz";
            CTestDoc doc;
            doc.AppendLines({u"top", u"bottom"});
            const int64_t n = int64_t(c.records.size());
            ASSERT_TRUE(doc.m_aLines.InsertRange(1, n));
            const char16_t* cursor = text.data();
            const char16_t* end = text.data() + text.size();
            ASSERT_EQ(doc.SplitToLinesTempPos(1, 1 + n, cursor, end, LineEndCr, options, 0, false), ov::S_OK);
            EXPECT_EQ(end - cursor, c.rest);
            for (int64_t i = 0; i < n; ++i) {
                EXPECT_EQ(doc.RecordAt(1 + i)->m_cbStored, uint64_t(c.records[size_t(i)])) << i;
                uint8_t want = c.kinds[size_t(i)];
                // KeepLineEnds replaces the kind of a real line end, here LF by CR, but a cut
                // stays LineEndNone.
                if (options && want != LineEndNone)
                    want = LineEndCr;
                EXPECT_EQ(doc.RecordAt(1 + i)->GetLineEnd(), want) << i;
            }
        }
    }
}

// The caller has already opened the records, so a cancel must not leave some of them unfilled: the
// split still succeeds, fills all three and counts them.
TEST_F(SplitLinesTest, CancelledProgressStillCompletesEveryRecord)
{
    Open(3);
    CDocProgress prog;
    prog.Start(-1, 0, 0, false);
    prog.m_bCancel = true;
    m_doc.m_pEditProgress = &prog;
    const std::u16string text = u"a\nb\nc\nd";
    const char16_t* cursor = text.data();
    ASSERT_EQ(m_doc.SplitToLinesArena2(1, 4, cursor, text.data() + text.size(), LineEndLf, 0, true), ov::S_OK);
    EXPECT_EQ(m_doc.TextOf(3), u"c");
    EXPECT_EQ(std::u16string(cursor), u"d");
    EXPECT_EQ(prog.m_nItems, 3);
}

// Breaks inside kept spans are text of their line, the others end lines: a CR that ends a
// kept span is no CR LF with the LF after it, nor is a CR before a kept span starting with
// LF; the count of lines agrees with the records the split fills, in the arena stores and
// in the temporary line file's positions.
TEST_F(SplitLinesTest, BreaksOfKeptSpansStayInTheirLine)
{
    struct CCase {
        const char* name;
        std::u16string text;
        // Half-open ranges of unit offsets from the start of the text. In the second case {0, 6}
        // includes the CR at offset 5, so the LF at 6 ends the line alone and the kind is
        // LineEndLf, not LineEndCrLf.
        std::vector<CKeptSpan> spans;
        std::vector<CPieceOut> records;
        std::u16string rest;
    };
    const CCase cases[] = {
        {"a kept line between plain ones", u"a\n\"x\ny\",b\r\nc", {{2, 9}},
         {{u"a", LineEndLf}, {u"\"x\ny\",b", LineEndCrLf}}, u"c"},
        {"a kept CR before an LF that ends the line", u"\"p\r\nx\r\nq", {{0, 6}}, {{u"\"p\r\nx\r", LineEndLf}}, u"q"},
        {"a CR before a kept LF", u"a\r\nb\nc", {{2, 4}}, {{u"a", LineEndCr}, {u"\nb", LineEndLf}}, u"c"},
        {"two kept spans in one line", u"\"x\ny\",\"p\rq\"\n", {{0, 5}, {6, 11}}, {{u"\"x\ny\",\"p\rq\"", LineEndLf}},
         u""},
        {"the text kept whole", u"x\ny", {{0, 3}}, {}, u"x\ny"},
    };
    for (const CCase& c : cases) {
        for (const bool temp : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (temp ? " temp positions" : " arena"));
            CTestDoc doc;
            doc.AppendLines({u"top", u"bottom"});
            const int64_t n = int64_t(c.records.size());
            ASSERT_TRUE(doc.m_aLines.InsertRange(1, n));
            const CKeptBreaks kept{c.text.data(), c.spans};
            const char16_t* end = c.text.data() + c.text.size();
            // The count includes the text after the last line end, hence one more than the
            // records. A caller that sizes its range by this count has to leave that last piece
            // out.
            EXPECT_EQ(CountKeptBreakLines(c.text.data(), end, false, kept, nullptr), n + 1);
            const char16_t* cursor = c.text.data();
            const ov::HRESULT hr = temp ? doc.SplitToLinesTempPos(1, 1 + n, cursor, end, LineEndLf, 0, 0, false, &kept)
                                        : doc.SplitToLinesArena2(1, 1 + n, cursor, end, LineEndLf, 0, false, &kept);
            ASSERT_EQ(hr, ov::S_OK);
            EXPECT_EQ(std::u16string(cursor, end), c.rest);
            for (int64_t i = 0; i < n; ++i) {
                const CPieceOut& want = c.records[size_t(i)];
                // The positions variant writes no text, so there is nothing to read back and only
                // the byte length can be compared.
                if (temp) {
                    EXPECT_EQ(doc.RecordAt(1 + i)->m_cbStored, uint64_t(want.text.size() * 2)) << i;
                } else {
                    EXPECT_EQ(doc.TextOf(1 + i), want.text) << i;
                }
                EXPECT_EQ(doc.RecordAt(1 + i)->GetLineEnd(), want.kind) << i;
            }
        }
    }
}

}  // namespace

// The extraction writer: output kinds, context and separator lines, line ends, the string
// and text-splitting forms, the switch of a large result to a temporary file, and a failing
// write that leaves the destination marked partial.

#include "core/document/find/extract_info.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <string>
#include <vector>

namespace {

// A copied destination record: its text plus its line end. Tests compare whole vectors of these,
// so a wrong line end fails a test just as a wrong text does.
struct CDestLine {
    std::u16string text;
    uint8_t kind;
    bool operator==(const CDestLine& o) const { return text == o.text && kind == o.kind; }
};

// Gtest prints a failed vector comparison through this operator, which it finds because it stands
// in the same namespace as the struct. Each UTF-16 unit is narrowed to a char, so just ASCII text
// prints legibly; the comparison itself uses the full units.
std::ostream& operator<<(std::ostream& out, const CDestLine& l)
{
    return out << '"' << std::string(l.text.begin(), l.text.end()) << "\" kind " << int(l.kind);
}

// Reads the destination record by record, including the empty closing line when AppendDestLastLine
// has added one. A test that skips that call therefore expects one entry fewer.
std::vector<CDestLine> DestLines(CDocCore& dest)
{
    std::vector<CDestLine> out;
    for (int64_t i = 0; i < dest.GetLineCount(); ++i) {
        const CStrLine* rec = dest.RecordAt(i);
        out.push_back(CDestLine{rec->GetCString(&dest), rec->GetLineEnd()});
    }
    return out;
}

/// A source of count lines "line 1" ... (LF ends, the last one none), paths "a.txt".
void FillSource(CDocCore& src, int count, bool lastEmpty = false)
{
    std::vector<find_model::CLine> lines;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i + 1);
        lines.push_back(find_model::CLine{u"line " + std::u16string(number.begin(), number.end()), LineEndLf, false});
    }
    if (lastEmpty)
        lines.back().text.clear();
    // The last line has no end of its own, so extracting it forces the writer to choose one. The
    // context and single-line tests rely on this.
    lines.back().kind = LineEndNone;
    find_model::Fill(src, lines, false);
    src.m_strPath = u"a.txt";
}

void Mark(CDocCore& doc, std::initializer_list<int> oneBased, uint8_t flag)
{
    for (int line : oneBased)
        doc.RecordAt(line - 1)->m_byFlags |= flag;
}

// One extraction into a document: the writer, the heap it is pointed at and the destination. The
// struct keeps all three alive together, since info works with the heap and the destination by
// address.
struct CJob {
    CExtractInfo info;
    CMyHeap<char16_t, 4u, 16ul> heap;
    CTestDoc dest;
    explicit CJob(uint64_t flags, int32_t above = 0, int32_t below = 0, const char16_t* sep = nullptr,
                  uint8_t mode = 0)
    {
        // The heap and the options are set before StartDestDoc, so a test body begins with a
        // destination that is already started. Options that differ per test arrive as constructor
        // arguments; the second option stays 0 here, while the string form further down passes 1.
        info.m_pHeap = &heap;
        info.SetOutputOptions(flags, 0, above, below, sep, mode);
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(info.StartDestDoc(&dest), 0);
    }
};

// Each flag alone selects a whole-line kind. Both together select ExtractMatchedOnly, which writes
// just the matched span, so OR-ing them is not a mix of the two outputs.
constexpr uint64_t KindLineOnly = 0x2000000, KindFileNames = 0x800;

TEST(ExtractInfoTest, WholeLineKindsPutThePathAndLineNumberAsTheKindSays)
{
    CTestDoc src;
    FillSource(src, 15);
    src.RecordAt(11)->SetLineEnd(LineEndCrLf);
    Mark(src, {12}, LINE_FIND_MARK);
    const struct {
        uint64_t flags;
        // Line numbers in the output are one-based: record index 11 is written as "(12)". The
        // file-name kind writes the path and a colon without any text of the line.
        std::u16string want;
    } cases[] = {{0, u"a.txt(12): line 12"}, {KindFileNames, u"a.txt: "}, {KindLineOnly, u"line 12"},
                 {0x8000, u"a.txt(12): line 12"}};
    for (const auto& c : cases) {
        CJob job(c.flags);
        ASSERT_EQ(job.info.ExtractFoundLines(&src, ExtractFound), 0);
        ASSERT_TRUE(job.info.AppendDestLastLine());
        EXPECT_EQ(DestLines(job.dest),
                  (std::vector<CDestLine>{{c.want, LineEndCrLf}, {u"", LineEndCrLf}}))
            << "flags " << c.flags;
        // A write that went through reports 0 here; the failing-write test expects E_FAIL from the
        // same call.
        EXPECT_EQ(job.info.PartialStatus(), 0);
    }
}

TEST(ExtractInfoTest, ContextLinesAndSeparatorsBeforeEachRun)
{
    for (const bool withSeparator : {true, false}) {
        CTestDoc src;
        FillSource(src, 10);
        Mark(src, {3, 4, 9}, LINE_FIND_MARK);
        // An empty separator string means no separator lines at all, not empty ones.
        CJob job(KindLineOnly, 0, 1, withSeparator ? u"----" : u"");
        ASSERT_EQ(job.info.ExtractFoundLines(&src, ExtractFound), 0);
        ASSERT_TRUE(job.info.AppendDestLastLine());
        std::vector<CDestLine> want;
        auto add = [&](const char16_t* t, uint8_t kind = LineEndLf) { want.push_back(CDestLine{t, kind}); };
        if (withSeparator)
            add(u"----");
        add(u"line 3");
        add(u"line 4");
        add(u"line 5");
        if (withSeparator)
            add(u"----");
        add(u"line 9");
        // The last line takes the line end of the line before it.
        add(u"line 10");
        // The closing line is CR LF although the lines before it end in LF.
        add(u"", LineEndCrLf);
        EXPECT_EQ(DestLines(job.dest), want) << (withSeparator ? "separator" : "none");
    }
}

TEST(ExtractInfoTest, MatchedAndReplacementKindsTakeNoContext)
{
    for (const uint8_t mode : {uint8_t(0), uint8_t(2)}) {
        CExtractInfo info;
        // Mode 2 selects the replacement kind with flags 0; mode 0 reaches the matched-only kind
        // through the two flags. Context counts 2 and 3 and a separator are passed in both cases,
        // so the zeros below show that SetOutputOptions drops them.
        info.SetOutputOptions(mode ? 0 : KindLineOnly | KindFileNames, 0, 2, 3, u"--", mode);
        EXPECT_EQ(info.m_nKind, mode ? ExtractReplacement : ExtractMatchedOnly);
        EXPECT_EQ(info.m_nLinesAbove, 0);
        EXPECT_EQ(info.m_nLinesBelow, 0);
        EXPECT_TRUE(info.m_strSeparator.empty());
        // Cleared even in the matched-only case, where the file-name flag was passed.
        EXPECT_EQ(info.m_bFileName, 0);
    }
}

TEST(ExtractInfoTest, AnEmptyLastLineIsNeverExtracted)
{
    for (const uint8_t which : {ExtractBookmarked, ExtractVisible}) {
        CTestDoc src;
        FillSource(src, 4, true);
        Mark(src, {1, 4}, LINE_BOOKMARK);
        CJob job(KindLineOnly);
        ASSERT_EQ(job.info.ExtractFoundLines(&src, which), 0);
        const auto lines = DestLines(job.dest);
        // back() on an empty vector is undefined, hence the ASSERT before it is used.
        // AppendDestLastLine is not called, so an empty line at the end could come from the
        // extraction alone.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.size(), which == ExtractBookmarked ? 1u : 3u);
        EXPECT_NE(lines.back().text, u"");
    }
}

TEST(ExtractInfoTest, ASingleLineSourceGetsTheDefaultLineEndOrCrLf)
{
    for (const uint8_t def : {LineEndLf, LineEndNone}) {
        CTestDoc src;
        FillSource(src, 1);
        // The single line has no end and no line before it to borrow one from, so the document
        // default is used. With the default LF the result ends in LF; with the default None it
        // falls back to CR LF.
        src.m_byDefReturnType = def;
        Mark(src, {1}, LINE_FIND_MARK);
        CJob job(KindLineOnly);
        ASSERT_EQ(job.info.ExtractFoundLines(&src, ExtractFound), 0);
        EXPECT_EQ(DestLines(job.dest),
                  (std::vector<CDestLine>{{u"line 1", def == LineEndNone ? LineEndCrLf : def}}));
    }
}

TEST(ExtractInfoTest, TextIsSplitAtItsLineEndsIntoCrLfLines)
{
    const struct {
        const char16_t* text;
        // CR LF is one break, but LF followed by CR is two, so "a\n\rb" gives an empty line in the
        // middle. Text after the last break forms a line even when empty: "x\r\n" gives two lines
        // and "" gives one.
        std::vector<std::u16string> want;
    } cases[] = {{u"x\r\n", {u"x", u""}}, {u"a\rb\nc", {u"a", u"b", u"c"}}, {u"", {u""}}, {u"a\n\rb", {u"a", u"", u"b"}}};
    for (const auto& c : cases) {
        CJob job(0, 0, 0, nullptr, 2);
        ASSERT_TRUE(job.info.ExtractSub(c.text));
        std::vector<CDestLine> want;
        for (const auto& t : c.want)
            want.push_back(CDestLine{t, LineEndCrLf});
        EXPECT_EQ(DestLines(job.dest), want);
    }
}

TEST(ExtractInfoTest, SpansBetweenPositionsAndTheCalls)
{
    CTestDoc src;
    FillSource(src, 5);
    // Both flags give the matched-only kind, so spans are written without path or number.
    CJob job(KindLineOnly | KindFileNames);
    // Temporary-file writing on (pieces are counted only then), the threshold out of reach.
    job.info.m_bTempDone = 0;
    job.info.m_nTempThreshold = UINT64_MAX;
    // The begin line after the end line writes nothing and still counts a piece.
    ASSERT_TRUE(job.info.ExtractSub(&src, CPointU{0, 3}, CPointU{0, 1}));
    EXPECT_EQ(job.dest.GetLineCount(), 0);
    EXPECT_EQ(job.info.m_nPieces, 1);
    ASSERT_TRUE(job.info.ExtractSub(&src, CPointU{2, 1}, CPointU{4, 2}));
    ASSERT_TRUE(job.info.ExtractSub(&src, CPointU{1, 0}, CPointU{3, 0}));
    EXPECT_EQ(DestLines(job.dest), (std::vector<CDestLine>{{u"ne 2", LineEndLf}, {u"line", LineEndLf},
                                                           {u"in", LineEndLf}}));
    // A selector the writer does not handle is refused with E_NOTIMPL. Passing the destination as
    // its own source returns 0.
    EXPECT_EQ(job.info.ExtractFoundLines(&src, 1), ov::E_NOTIMPL);
    EXPECT_EQ(job.info.ExtractFoundLines(&job.dest, ExtractFound), 0);
}

TEST(ExtractInfoTest, StringFormAndCollectingForm)
{
    CTestDoc src;
    FillSource(src, 3);
    Mark(src, {2}, LINE_FIND_MARK);
    CExtractInfo info;
    // The second option, 1, sends output to m_strOutput, so neither a heap nor StartDestDoc is
    // needed. The bare text "ab" ends in CR LF although LF was passed, while the whole line keeps
    // its source LF.
    info.SetOutputOptions(KindLineOnly, 1, 0, 0, nullptr, 0);
    ASSERT_TRUE(info.ExtractSub(u"ab", 2, LineEndLf));
    ASSERT_EQ(info.ExtractFoundLines(&src, ExtractFound), 0);
    EXPECT_EQ(info.m_strOutput, u"ab\r\nline 2\n");

    CMyHeap<char16_t, 4u, 16ul> heap;
    CExtractInfo collect;
    collect.m_pHeap = &heap;
    // Bit 51 switches to collecting pieces. Context of one line each way and a separator are
    // passed as well, yet a single piece results, and it carries no line end.
    collect.SetOutputOptions(KindLineOnly | (uint64_t(1) << 51), 0, 1, 1, u"--", 0);
    EXPECT_EQ(collect.m_bCollect, 1);
    ASSERT_EQ(collect.ExtractFoundLines(&src, ExtractFound), 0);
    ASSERT_EQ(collect.m_apPieces.size(), 1u);
    EXPECT_EQ(std::u16string(collect.m_apPieces[0]), u"line 2");
}

TEST(ExtractInfoTest, LinesReadInPlaceAreExtractedAndAnUnreadableOneFailsTheWrite)
{
    std::u16string text;
    for (int i = 1; i <= 3000; ++i) {
        const std::string number = std::to_string(i);
        text += u"some text of line " + std::u16string(number.begin(), number.end()) + u"\n";
    }
    for (const EDocStorage storage : {EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        CTestDoc src;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, storage, text, file));
        // Needed for the second half: lines already held in memory would survive the cut and the
        // failure could not occur.
        ASSERT_TRUE(src.ReadsLinesInPlace());
        Mark(src, {2, 2999}, LINE_FIND_MARK);
        {
            CJob job(KindLineOnly);
            ASSERT_EQ(job.info.ExtractFoundLines(&src, ExtractFound), 0) << DocStorageName(storage);
            EXPECT_EQ(DestLines(job.dest), (std::vector<CDestLine>{{u"some text of line 2", LineEndLf},
                                                                   {u"some text of line 2999", LineEndLf}}));
        }
        // A fresh document over a file cut short (the first one may keep lines it read).
        CTestDoc cut;
        std::unique_ptr<CTempTestFile> cutFile;
        ASSERT_TRUE(FillDocument(cut, storage, text, cutFile));
        Mark(cut, {2, 2999}, LINE_FIND_MARK);
        std::filesystem::resize_file(std::filesystem::path(std::u16string(cutFile->Path())), 100);
        CJob job(KindLineOnly);
        // Cleared first, so that the check at the end proves the failed write set it.
        job.dest.m_bModified = 0;
        EXPECT_EQ(job.info.ExtractFoundLines(&cut, ExtractFound), ov::E_FAIL) << DocStorageName(storage);
        // Line 2 may or may not still be readable; line 2999 is not, and nothing after it
        // is written.
        ASSERT_LE(job.dest.GetLineCount(), 1);
        if (job.dest.GetLineCount() == 1) {
            EXPECT_EQ(job.dest.RecordAt(0)->GetCString(&job.dest), u"some text of line 2");
        }
        EXPECT_EQ(job.info.m_bPartial, 1);
        EXPECT_NE(job.dest.m_bModified, 0);
    }
}

// The hook is a plain function pointer and cannot capture anything, so the failing line is passed
// through this global. -1 matches no line.
int64_t g_nFailAt = -1;
// The argument is a zero-based destination line: failing at k leaves exactly k lines.
bool StoreFailsAt(int64_t line)
{
    return line == g_nFailAt;
}

TEST(ExtractInfoTest, AFailingWriteLeavesTheDestinationMarkedPartial)
{
    // 0 fails the very first write and must leave nothing; 9 fails the last of the ten marked
    // lines.
    for (const int64_t k : {0, 1, 5, 9}) {
        CTestDoc src;
        FillSource(src, 12);
        for (int i = 1; i <= 10; ++i)
            Mark(src, {i}, LINE_FIND_MARK);
        CJob job(KindLineOnly);
        g_nFailAt = k;
        job.info.m_pfnStoreFails = StoreFailsAt;
        job.dest.m_bModified = 0;
        EXPECT_EQ(job.info.ExtractFoundLines(&src, ExtractFound), ov::E_FAIL) << "line " << k;
        // The lines before the failure stay, the failed one is gone, and the destination
        // says it is partial and changed.
        EXPECT_EQ(job.dest.GetLineCount(), k);
        EXPECT_EQ(job.info.m_nLinesWritten, k);
        EXPECT_EQ(job.info.m_bPartial, 1);
        EXPECT_EQ(job.info.PartialStatus(), ov::E_FAIL);
        EXPECT_NE(job.dest.m_bModified, 0);
        for (int64_t i = 0; i < k; ++i)
            EXPECT_EQ(job.dest.RecordAt(i)->GetCString(&job.dest), u"line " + std::u16string(1, char16_t(u'1' + i)));
    }
    // Back to the value that fails no line.
    g_nFailAt = -1;
}

TEST(ExtractInfoTest, TheTenThousandthPieceSwitchesALargeResultToATemporaryFile)
{
    // These globals are shared by the whole process, so they are saved here and put back at the
    // end.
    const bool savedWrite = g_bTempFileWrite, savedBased = g_bUseFileBased;
    const int savedSize = g_nTempFileSize;
    g_bTempFileWrite = true;
    g_bUseFileBased = true;
    g_nTempFileSize = 1;
    const std::u16string piece(110, u'x');  // 10,000 pieces of 112 counted units pass 1 MiB
    // 9,999 pieces of 112 units are 1,119,888, already above 1,048,576, and still no switch
    // happens. The size is thus looked at when the ten-thousandth piece arrives, not as soon as it
    // is passed.
    for (const int pieces : {9999, 10000}) {
        CJob job(KindLineOnly | KindFileNames);
        for (int i = 0; i < pieces; ++i)
            ASSERT_TRUE(job.info.ExtractSub(piece.data(), int32_t(piece.size()), LineEndLf));
        EXPECT_EQ(job.dest.UsesTempFile(), pieces == 10000) << pieces;
        // The count must match on both sides of the switch: lines written before it are kept.
        EXPECT_EQ(job.dest.GetLineCount(), pieces);
    }
    // Same pieces and same threshold with temporary-file writing off: the large result stays in
    // memory.
    g_bTempFileWrite = false;
    {
        CJob job(KindLineOnly | KindFileNames);
        for (int i = 0; i < 10000; ++i)
            ASSERT_TRUE(job.info.ExtractSub(piece.data(), int32_t(piece.size()), LineEndLf));
        EXPECT_FALSE(job.dest.UsesTempFile());
    }
    g_bTempFileWrite = savedWrite;
    g_bUseFileBased = savedBased;
    g_nTempFileSize = savedSize;
}

}  // namespace

namespace {

TEST(ExtractInfoTest, FinishingGivesTheSourcesCsvModeOnlyToLineOnlyKindsAndOn)
{
    for (const uint64_t flags : {uint64_t(0), KindFileNames, KindLineOnly}) {
        CTestDoc src;
        FillSource(src, 3);
        src.m_nCsvMode = 2;
        src.m_anSepPos = {4, 9, 15};
        CJob job(flags);
        // Start values that differ from the source's 2 and {4, 9, 15}, so that untouched and
        // copied can be told apart. The path-and-number and file-name kinds put other text on the
        // line and must keep 0 and {30}.
        job.dest.m_nCsvMode = 0;
        job.dest.m_anSepPos = {30};
        ASSERT_TRUE(job.info.AppendDestLastLine());
        job.info.FinishDestDoc(&src);
        const bool takes = flags == KindLineOnly;
        EXPECT_EQ(job.dest.m_nCsvMode, takes ? 2 : 0) << flags;
        EXPECT_EQ(job.dest.m_anSepPos, takes ? src.m_anSepPos : std::vector<int32_t>{30}) << flags;
    }
    // A source without a mode leaves the result without one and without separator positions.
    CTestDoc src;
    FillSource(src, 3);
    CJob job(KindLineOnly);
    // A mode and a position that FinishDestDoc has to overwrite: leaving them alone would fail
    // both checks below.
    job.dest.m_nCsvMode = 3;
    job.dest.m_anSepPos = {30};
    job.info.FinishDestDoc(&src);
    EXPECT_EQ(job.dest.m_nCsvMode, 0);
    EXPECT_TRUE(job.dest.m_anSepPos.empty());
}

}  // namespace

// The rewrite frame's copy of the old text over ranges large enough for the copy by line
// blocks, on every storage (lines in memory, in the temporary line file, read in place from
// UTF-8 and UTF-16 files, with and without the mapped view), against the span copy: the
// same units in the undo step (or, for lines holding CR or LF, in the by-line steps), undo
// and redo, the way back after a failure, and a history cleared while the frame holds its
// copy. The block copy itself against the span copy, and its refusals.

#include "core/document/range_rewrite.h"

#include "core/document/history/history_list.h"
#include "core/document/history/listed_lines.h"
#include "core/document/history/range_text.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/document/text/whole_lines_copy.h"
#include "core/runtime/psort/team.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

constexpr ov::HRESULT E_FAIL_STATUS = static_cast<ov::HRESULT>(0x80004005u);

enum class EKind { Memory, LineFile, InPlace, InPlaceMapped };

struct CStorageCase {
    const char* name;
    EKind kind;
    uint32_t codePage;
    /// Lines hold CR and LF units of their own (only where lines are held as texts).
    bool inlineBreaks;
    /// A UTF-8 line carries a byte that is no UTF-8: the block copy may leave it to the span copy.
    bool badByte;
};

const CStorageCase Storages[] = {
    {"memory", EKind::Memory, 65001, false, false},
    {"memory_inline_breaks", EKind::Memory, 65001, true, false},
    {"line_file", EKind::LineFile, 65001, false, false},
    {"line_file_inline_breaks", EKind::LineFile, 65001, true, false},
    {"utf8", EKind::InPlace, 65001, false, false},
    {"utf8_mapped", EKind::InPlaceMapped, 65001, false, false},
    {"utf8_bad_byte", EKind::InPlace, 65001, false, true},
    {"utf16le", EKind::InPlace, 65537, false, false},
    {"utf16le_mapped", EKind::InPlaceMapped, 65537, false, false},
    {"utf16be", EKind::InPlace, 65538, false, false},
};

struct CLine {
    std::u16string text;
    uint8_t end;
};

/// 9,000 lines (two full blocks of the copy and part of a third): empty lines, non-ASCII
/// and surrogate pairs, a line of 300,000 units across a block's end, every line end; the
/// last line has none.
std::vector<CLine> MakeLines(bool inlineBreaks)
{
    std::vector<CLine> lines;
    uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    };
    const uint8_t ends[3] = {LineEndCrLf, LineEndCr, LineEndLf};
    for (int y = 0; y < 9000; ++y) {
        std::u16string text;
        switch (next() % 6) {
        case 0:
            break;  // empty
        case 1:
            text = u"plain " + std::u16string(1 + next() % 40, u'a');
            break;
        case 2:
            text = u"caf\u00e9 \u4e2d\u6587 \U0001F600";
            break;
        case 3:
            text = inlineBreaks && y % 5 == 0 ? u"in\rside\n and \r\n" : u"x,y,z";
            break;
        default:
            text = std::u16string(size_t(next() % 200), u'0' + char16_t(y % 10));
            break;
        }
        if (y == 4094)
            text = std::u16string(300000, u'h');
        lines.push_back({text, ends[next() % 3]});
    }
    lines.back().end = LineEndNone;
    // A CR end and an empty LF line after it would be read back as one CR LF end.
    for (size_t y = 0; y + 1 < lines.size(); ++y)
        if (lines[y].end == LineEndCr && lines[y + 1].text.empty() && lines[y + 1].end == LineEndLf)
            lines[y].end = LineEndCrLf;
    return lines;
}

std::u16string Joined(const std::vector<CLine>& lines)
{
    static const char16_t* const Ends[4] = {u"\r\n", u"\r", u"\n", u""};
    std::u16string text;
    for (const CLine& l : lines)
        text += l.text + Ends[l.end & 3];
    return text;
}

std::string Encode(const std::vector<CLine>& lines, const CStorageCase& c)
{
    const std::u16string text = Joined(lines);
    if (c.codePage == 65537 || c.codePage == 65538) {
        std::string out;
        for (const char16_t u : text) {
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            out += c.codePage == 65538 ? hi : lo;
            out += c.codePage == 65538 ? lo : hi;
        }
        return out;
    }
    std::string out = ToUtf8Bytes(text);
    if (c.badByte) {
        // A lone continuation byte and a cut sequence in the line after the 100th end.
        size_t at = 0;
        for (int k = 0; k < 100; ++k)
            at = out.find('\n', at) + 1;
        out.insert(at, "bad\x80 \xE4\xB8 byte");
    }
    return out;
}

std::u16string TextOf(CTestDoc& doc, int64_t line)
{
    const CStrLine* rec = doc.RecordAt(line);
    const bool empty = rec->m_pText ? rec->m_pText->m_nLen == 0 : rec->m_cbStored == 0;
    return empty ? u"" : doc.TextOf(line);
}

/// Every line's text and end as the document gives them.
std::vector<CLine> Snapshot(CTestDoc& doc)
{
    std::vector<CLine> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back({TextOf(doc, y), doc.RecordAt(y)->GetLineEnd()});
    return lines;
}

bool SameLines(const std::vector<CLine>& a, const std::vector<CLine>& b, std::string& where)
{
    if (a.size() != b.size()) {
        where = "line count " + std::to_string(a.size()) + " against " + std::to_string(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The document's last line has no end; the kind its record carries after an undo
        // or a redo is not part of the text (and not what this frame decides).
        const bool last = i + 1 == a.size();
        if (a[i].text != b[i].text || (!last && a[i].end != b[i].end)) {
            where = "line " + std::to_string(i) + " ends " + std::to_string(a[i].end) + "/" + std::to_string(b[i].end) +
                    " lengths " + std::to_string(a[i].text.size()) + "/" + std::to_string(b[i].text.size());
            return false;
        }
    }
    return true;
}

class RangeRewriteCopyTest : public ::testing::TestWithParam<CStorageCase> {
protected:
    void SetUp() override { m_nSavedThreads = ParallelSortDetail::SetTeamThreadsForTest(4); }
    void TearDown() override { ParallelSortDetail::SetTeamThreadsForTest(m_nSavedThreads); }

    std::unique_ptr<CTestDoc> Make(const std::vector<CLine>& lines)
    {
        const CStorageCase& c = GetParam();
        auto doc = std::make_unique<CTestDoc>();
        if (c.kind == EKind::Memory || c.kind == EKind::LineFile) {
            std::vector<std::u16string> texts;
            for (const CLine& l : lines)
                texts.push_back(l.text);
            doc->AppendLines(texts);
            for (size_t i = 0; i < lines.size(); ++i)
                doc->RecordAt(int64_t(i))->SetLineEnd(lines[i].end);
            if (c.kind == EKind::LineFile) {
                EXPECT_EQ(doc->SetWriteTempSub(), 1);
                for (int64_t i = 0; i < doc->GetLineCount(); ++i)
                    doc->ReleaseLine(i);
            }
            return doc;
        }
        m_file = std::make_unique<CTempTestFile>(Encode(lines, c));
        EXPECT_EQ(LoadLinesInPlace(*doc, m_file->Path(), c.codePage), 0);
        if (c.kind == EKind::InPlaceMapped) {
            EXPECT_TRUE(doc->m_File.MapWhole());
        }
        return doc;
    }

    std::unique_ptr<CTempTestFile> m_file;
    int m_nSavedThreads = 0;
};

/// The old text of lines [top, bottom] as the span copy takes it for undo.
std::u16string SpanText(CTestDoc& doc, int64_t top, int64_t bottom)
{
    std::unique_ptr<char16_t[]> text;
    int64_t length = 0;
    EXPECT_EQ(GetRangeText(&doc, CPointU{0, top}, CPointU{doc.GetLineLength(bottom, true), bottom}, &text, &length),
              0);
    return text ? std::u16string(text.get(), size_t(length)) : std::u16string();
}

/// Rewrites every seventh line of [top, bottom] to a text of its own; the count.
int64_t RewriteSome(CTestDoc& doc, int64_t top, int64_t bottom)
{
    CThreadBuf staging(&doc, true, false);
    int64_t changed = 0;
    for (int64_t y = top; y <= bottom; ++y) {
        if (y % 7 != 3)
            continue;
        const std::u16string text = u"new " + std::u16string(size_t(y % 13), u'n');
        CStrLine* rec = doc.GetStrLine(y);
        staging.m_nLine = y;
        EXPECT_EQ(rec->StoreTextInLineFile(&doc, text.data(), int32_t(text.size()), staging), 0);
        rec->m_wFlags |= LineFlag::Changed;
        ++changed;
    }
    if (doc.UsesTempFile()) {
        EXPECT_TRUE(doc.FlushThreadBuf(staging));
    }
    return changed;
}

TEST_P(RangeRewriteCopyTest, BlockCopyGivesTheSpanCopysUnits)
{
    const std::vector<CLine> lines = MakeLines(GetParam().inlineBreaks);
    std::unique_ptr<CTestDoc> doc = Make(lines);
    ASSERT_EQ(doc->GetLineCount(), int64_t(lines.size()));
    const int64_t n = doc->GetLineCount();
    std::vector<int32_t> lengths;
    for (int64_t y = 0; y < n; ++y)
        lengths.push_back(doc->GetLineLength(y, true));
    const std::pair<int64_t, int64_t> spans[] = {{0, n - 1}, {1234, 8000}, {4094, 4095}, {4090, 4200}, {17, 17}};
    for (const auto& [first, end] : spans) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
        int64_t expected = 0;
        for (int64_t y = first; y < end; ++y)
            expected += lengths[size_t(y)] + LineEndUnits[doc->RecordAt(y)->GetLineEnd()];
        std::vector<char16_t> want(size_t(expected) + 1, u'#');
        ASSERT_EQ(doc->GetSelStringLogicalBuf(want.data(), want.size(), CPointU{0, first}, CPointU{0, end}, false, 0,
                                              true, false, false, false),
                  expected + 1);
        std::vector<char16_t> got(size_t(expected) + 1, u'#');
        bool breaks = true;
        const bool ok = CopyWholeLinesByBlocks(doc.get(), first, end, lengths.data() + first, got.data(), expected,
                                               breaks);
        if (!ok) {
            EXPECT_TRUE(GetParam().badByte) << "refused on a storage it reads";
            continue;
        }
        EXPECT_EQ(got.back(), u'#') << "nothing written past the units";
        got.back() = 0;
        EXPECT_TRUE(std::u16string(got.data(), got.size()) == std::u16string(want.data(), want.size()));
        bool model = false;
        for (int64_t y = first; y < end; ++y)
            model = model || lines[size_t(y)].text.find_first_of(u"\r\n") != std::u16string::npos;
        EXPECT_EQ(breaks, model);
    }
    // A recorded length that is not the line's own, or units that do not add up: refused.
    std::vector<char16_t> out(1 << 20);
    bool breaks = false;
    for (const int delta : {-1, 1}) {
        std::vector<int32_t> wrong(lengths.begin() + 4090, lengths.begin() + 4200);
        const size_t at = size_t(4093 - 4090);
        wrong[at] += delta;
        int64_t units = 0;
        for (int64_t y = 4090; y < 4200; ++y)
            units += wrong[size_t(y - 4090)] + LineEndUnits[lines[size_t(y)].end];
        EXPECT_FALSE(CopyWholeLinesByBlocks(doc.get(), 4090, 4200, wrong.data(), out.data(), units, breaks)) << delta;
    }
    EXPECT_FALSE(CopyWholeLinesByBlocks(doc.get(), 0, 10, lengths.data(), out.data(), 3, breaks));
}

struct CRunCase {
    const char* name;
    int64_t top, bottom;
    bool fail;
    /// The history is cleared while the frame holds its copy.
    bool clearHistory;
};

TEST_P(RangeRewriteCopyTest, OldTextIsTheSpanCopysAndComesBack)
{
    const CRunCase runs[] = {
        {"whole_document", 0, 8999, false, false},
        {"inner_range", 1000, 8500, false, false},
        {"short_range_at_end", 8980, 8999, false, false},
        {"short_range_inside", 80, 99, false, false},
        {"whole_document_fails", 0, 8999, true, false},
        {"history_cleared", 0, 8999, false, true},
        {"history_cleared_then_fails", 100, 8999, true, true},
    };
    const std::vector<CLine> lines = MakeLines(GetParam().inlineBreaks);
    for (const CRunCase& run : runs) {
        SCOPED_TRACE(run.name);
        std::unique_ptr<CTestDoc> doc = Make(lines);
        ASSERT_EQ(doc->GetLineCount(), int64_t(lines.size()));
        const std::vector<CLine> before = Snapshot(*doc);
        const std::u16string old = SpanText(*doc, run.top, run.bottom);
        bool inlineBreaks = false;
        for (int64_t y = run.top; y <= run.bottom; ++y)
            inlineBreaks = inlineBreaks || before[size_t(y)].text.find_first_of(u"\r\n") != std::u16string::npos;
        const size_t recordsBefore = doc->m_UndoList.Size();

        doc->m_state.m_bNewUndoGroup = true;
        CRangeRewrite rewrite(*doc, run.top, run.bottom);
        ASSERT_EQ(rewrite.Begin(), 0);
        ASSERT_TRUE(rewrite.KeepsOldText());
        if (run.clearHistory)
            doc->ClearUndoHistory();
        const int64_t changed = RewriteSome(*doc, run.top, run.bottom);
        const std::vector<CLine> after = Snapshot(*doc);
        std::string where;
        if (run.fail) {
            EXPECT_EQ(rewrite.Finish(E_FAIL_STATUS, changed), CRangeRewrite::EOutcome::RolledBack);
            EXPECT_TRUE(SameLines(Snapshot(*doc), before, where)) << where;
            EXPECT_EQ(doc->m_UndoList.Size(), run.clearHistory ? 0 : recordsBefore);
            continue;
        }
        ASSERT_EQ(rewrite.Finish(0, changed), CRangeRewrite::EOutcome::Done);
        // The step's old text is the span copy's, unit for unit; lines holding CR or LF of
        // their own are recorded line by line, each with the line's old text.
        size_t wholeSteps = 0, lineSteps = 0;
        for (size_t i = 0; i < doc->m_UndoList.Size(); ++i) {
            const CHistoryRecord& r = doc->m_UndoList[i];
            if (r.Op() == HistoryOp::DeleteText) {
                ++wholeSteps;
                EXPECT_TRUE(r.string && std::u16string(r.string) == old) << "the whole-range step's text";
            } else if (r.Op() == HistoryOp::ReplaceText) {
                ++lineSteps;
                ASSERT_GE(r.topY, run.top);
                EXPECT_TRUE(std::u16string(r.string ? r.string : u"") == before[size_t(r.topY)].text)
                    << r.topY << " " << std::u16string(r.string ? r.string : u"").size() << " "
                    << before[size_t(r.topY)].text.size() << " flag " << std::hex << r.flag << std::dec;
            }
        }
        EXPECT_EQ(wholeSteps, inlineBreaks ? 0u : 1u);
        EXPECT_EQ(lineSteps, inlineBreaks ? size_t(changed) : 0u);
        ASSERT_TRUE(Replay(*doc, false));
        EXPECT_TRUE(SameLines(Snapshot(*doc), before, where)) << "undo: " << where;
        ASSERT_TRUE(Replay(*doc, true));
        EXPECT_TRUE(SameLines(Snapshot(*doc), after, where)) << "redo: " << where;
    }
}

// The range's units the frame counts as it notes the lines (the lengths its blocks add up,
// or the lengths read from a file's bytes) are the span copy's: a caller's old text of that
// many units is taken, one unit more or less is refused before any change.
TEST_P(RangeRewriteCopyTest, ACallersOldTextMustHoldExactlyTheRangesUnits)
{
    const std::vector<CLine> lines = MakeLines(GetParam().inlineBreaks);
    std::unique_ptr<CTestDoc> doc = Make(lines);
    const int64_t n = doc->GetLineCount();
    ASSERT_EQ(n, int64_t(lines.size()));
    const std::pair<int64_t, int64_t> spans[] = {{0, n - 1}, {1234, 8000}, {4094, 4095}, {4090, 6200}, {17, 17}};
    for (const auto& [top, bottom] : spans) {
        const std::u16string old = SpanText(*doc, top, bottom) + u'#';
        for (const int64_t delta : {int64_t(-1), int64_t(0), int64_t(1)}) {
            SCOPED_TRACE(std::to_string(top) + ".." + std::to_string(bottom) + " " + std::to_string(delta));
            const size_t records = doc->m_UndoList.Size();
            CRangeRewrite rewrite(*doc, top, bottom);
            const ov::HRESULT begun = rewrite.Begin(old.data(), int64_t(old.size()) - 1 + delta);
            EXPECT_EQ(begun, delta == 0 ? 0 : static_cast<ov::HRESULT>(0x80070057u));
            EXPECT_EQ(rewrite.Finish(0, 0), CRangeRewrite::EOutcome::Nothing);
            EXPECT_EQ(doc->m_UndoList.Size(), records);
        }
    }
}

TEST(RangeRewriteByLineTest, AnEmptyOldLineComesBackEmpty)
{
    // A line holding a CR of its own makes the steps line by line; the empty line's step
    // once recorded the rest of the range's old text, which its undo put into the line.
    CTestDoc doc;
    doc.AppendLines({u"a\rb", u"", u"c", u""});
    const std::vector<CLine> before = Snapshot(doc);
    doc.m_state.m_bNewUndoGroup = true;
    CRangeRewrite rewrite(doc, 0, 2);
    ASSERT_EQ(rewrite.Begin(), 0);
    CThreadBuf staging(&doc, true, false);
    for (const int64_t y : {0, 1}) {
        staging.m_nLine = y;
        ASSERT_EQ(doc.GetStrLine(y)->StoreTextInLineFile(&doc, u"new", 3, staging), 0);
    }
    ASSERT_EQ(rewrite.Finish(0, 2), CRangeRewrite::EOutcome::Done);
    EXPECT_EQ(TextOf(doc, 1), u"new");
    ASSERT_TRUE(Replay(doc, false));
    std::string where;
    EXPECT_TRUE(SameLines(Snapshot(doc), before, where)) << where;
    EXPECT_EQ(TextOf(doc, 1), u"");
    EXPECT_EQ(TextOf(doc, 2), u"c");
}

INSTANTIATE_TEST_SUITE_P(Storages, RangeRewriteCopyTest, ::testing::ValuesIn(Storages),
                         [](const ::testing::TestParamInfo<CStorageCase>& info) { return info.param.name; });

}  // namespace

TEST(RangeRewriteEnclosedTest, AFrameInsideAnotherChecksTheSourceFile)
{
    // Lines left in their source file, which another program then cuts short: a frame
    // begun inside an enclosing one refuses to start, as a frame of its own does.
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, u"alpha\nbeta\ngamma\n", file));
    ASSERT_TRUE(file);
    {
        CRangeRewrite untouched(doc, 0, 1);
        EXPECT_EQ(untouched.Begin(CRangeRewrite::EnclosingFrameText(), 0), 0) << "an unchanged file passes";
        untouched.Finish(0, 0);
    }
    const std::string path(file->m_path.begin(), file->m_path.end());
    ASSERT_EQ(truncate(path.c_str(), 3), 0);
    CRangeRewrite enclosed(doc, 0, 1);
    EXPECT_EQ(enclosed.Begin(CRangeRewrite::EnclosingFrameText(), 0), E_SOURCE_CHANGED);
    CRangeRewrite own(doc, 0, 1);
    EXPECT_EQ(own.Begin(), E_SOURCE_CHANGED);
    CRangeRewrite listed(doc, 0, 1);
    listed.KeepOnlyLines({1});
    EXPECT_EQ(listed.Begin(), E_SOURCE_CHANGED) << "lines kept alone tell the file's own status";
}

// The lines kept alone are taken only when they run ascending, each once, inside the
// range; any other list takes the whole range's copy, so a step never writes a change
// mark outside the range.
// The lines come as a list alone, or as a check's lines with its tables (each line one unit
// long, its span the whole line), or with tables of another size than the list's.
enum class EOnlyLinesRoad { List, Checked, CheckedWrongSize };
struct COnlyLinesCase {
    const char* name;
    CUnsetVector<int64_t> lines;
    bool alone;
    EOnlyLinesRoad road = EOnlyLinesRoad::List;
};

static void KeepByRoad(CRangeRewrite& rewrite, const COnlyLinesCase& c)
{
    if (c.road == EOnlyLinesRoad::List) {
        rewrite.KeepOnlyLines(c.lines);
        return;
    }
    const size_t n = c.lines.size();
    const size_t tables = c.road == EOnlyLinesRoad::Checked ? n : n - 1;
    CUnsetVector<int32_t> lengths(tables, 1), starts(tables, 0), spans(tables, 1);
    CUnsetVector<int64_t> offsets;
    for (size_t k = 0; k <= n; ++k)
        offsets.push_back(int64_t(k));
    rewrite.KeepCheckedLines(c.lines, std::move(lengths), std::move(starts), std::move(spans), std::move(offsets),
                             int64_t(n), int64_t(n), 1);
}

TEST(RangeRewriteOnlyLinesTest, AListOutOfOrderTakesTheWholeRange)
{
    const COnlyLinesCase cases[] = {
        {"ascending_inside", {1, 3}, true},
        {"descending", {3, 1}, false},
        {"twice", {1, 1}, false},
        {"above_the_range", {0, 2}, false},
        {"below_the_range", {2, 5}, false},
        {"checked_inside", {1, 3}, true, EOnlyLinesRoad::Checked},
        {"checked_above_the_range", {0, 2}, false, EOnlyLinesRoad::Checked},
        {"checked_below_the_range", {2, 5}, false, EOnlyLinesRoad::Checked},
        {"checked_tables_of_the_wrong_size", {1, 3}, true, EOnlyLinesRoad::CheckedWrongSize},
    };
    for (const COnlyLinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"a", u"b", u"c", u"d", u"e", u"f"});
        const std::vector<CLine> before = Snapshot(doc);
        doc.m_state.m_bNewUndoGroup = true;
        const int64_t alone = CRangeRewrite::OnlyLineCopies();
        CRangeRewrite rewrite(doc, 1, 4);
        KeepByRoad(rewrite, c);
        ASSERT_EQ(rewrite.Begin(), 0);
        EXPECT_EQ(CRangeRewrite::OnlyLineCopies() - alone, c.alone ? 1 : 0);
        CThreadBuf staging(&doc, true, false);
        staging.m_nLine = 3;
        ASSERT_EQ(doc.GetStrLine(3)->StoreTextInLineFile(&doc, u"D", 1, staging), 0);
        ASSERT_EQ(rewrite.Finish(0, 1), CRangeRewrite::EOutcome::Done);
        EXPECT_EQ(TextOf(doc, 3), u"D");
        ASSERT_TRUE(Replay(doc, false));
        std::string where;
        EXPECT_TRUE(SameLines(Snapshot(doc), before, where)) << where;
    }
}

// Listed lines whose line count moved cannot be given back line by line: the step is not
// left as an undo step holding no text; the history is given up and the caller told the
// lines stay changed.
TEST(RangeRewriteOnlyLinesTest, ListedLinesThatMovedGiveTheUndoUp)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"c", u"d", u"e", u"f"});
    doc.m_state.m_bNewUndoGroup = true;
    CRangeRewrite rewrite(doc, 0, 3);
    rewrite.KeepOnlyLines({0, 2});
    ASSERT_EQ(rewrite.Begin(), 0);
    CThreadBuf staging(&doc, true, false);
    staging.m_nLine = 2;
    ASSERT_EQ(doc.GetStrLine(2)->StoreTextInLineFile(&doc, u"C", 1, staging), 0);
    rewrite.MoveBottom(1);
    EXPECT_EQ(rewrite.Finish(0, 1), CRangeRewrite::EOutcome::KeptChanged);
    EXPECT_EQ(TextOf(doc, 2), u"C");
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_TRUE(doc.IsUndoEmpty());
}

// A record the conversion's workers write holds every listed line once the run is done,
// also those no worker reached: these are filled from their unchanged text at the end,
// and words of 64 items all reached are passed over whole. Acting as the workers for a
// pattern of items (whole words, parts of words, the last part word), every listed line is
// in the record: one Undo gives back every line, one Redo the run's text again.
TEST(RangeRewriteOnlyLinesTest, ItemsNoWorkerReachedAreKeptFromTheirUnchangedText)
{
    struct CSeams {
        CSeams() { CRangeRewrite::SetWorkersKeepLeastForTest(1); }
        ~CSeams() { CRangeRewrite::SetWorkersKeepLeastForTest(0); }
    } seams;
    if (ParallelSortDetail::TeamThreads() < 2)
        GTEST_SKIP() << "the workers' record needs two threads";
    constexpr size_t Listed = 200;  // three whole words of items and a part word
    struct CCase {
        const char* name;
        bool (*reached)(size_t);
    };
    const CCase cases[] = {
        {"every_item", [](size_t) { return true; }},
        {"every_other_item", [](size_t k) { return k % 2 == 0; }},
        {"all_but_one_in_the_second_word", [](size_t k) { return k != 100; }},
        {"all_but_the_last_item", [](size_t k) { return k + 1 != Listed; }},
        {"the_first_two_words_only", [](size_t k) { return k < 128; }},
        {"the_second_word_only", [](size_t k) { return k >= 64 && k < 128; }},
        {"the_part_word_only", [](size_t k) { return k >= 192; }},
        {"one_item_a_word", [](size_t k) { return k % 64 == 5; }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::vector<std::u16string> texts;
        for (int y = 0; y < int(3 * Listed); ++y)
            texts.push_back(u"line " + std::u16string(size_t(1 + y % 7), char16_t(u'a' + y % 26)));
        doc.AppendLines(texts);
        ASSERT_FALSE(doc.IsSmall());
        const std::vector<CLine> before = Snapshot(doc);
        CUnsetVector<int64_t> lines;
        CUnsetVector<int32_t> lengths;
        for (size_t k = 0; k < Listed; ++k) {
            lines.push_back(int64_t(3 * k));
            lengths.push_back(doc.GetLineLength(int64_t(3 * k), true));
        }
        doc.m_state.m_bNewUndoGroup = true;
        CRangeRewrite rewrite(doc, 0, lines.back());
        rewrite.KeepOnlyLines(lines, lengths);
        ASSERT_EQ(rewrite.Begin(), 0);
        CListedLinesKeep* keep = rewrite.WorkersKeep();
        ASSERT_NE(keep, nullptr);
        ASSERT_EQ(keep->count, int64_t(Listed));
        // The workers' part: a reached line's parts go into the record, then its text
        // changes (upper case, same length).
        CThreadBuf staging(&doc, true, false);
        int64_t changed = 0;
        for (size_t k = 0; k < Listed; ++k) {
            if (!c.reached(k))
                continue;
            const int64_t y = lines[k];
            const std::u16string old = TextOf(doc, y);
            std::copy(old.begin(), old.end(), keep->text + keep->at[k]);
            keep->PutLine(int64_t(k), y);
            keep->outOldLengths[k] = int32_t(old.size());
            keep->newLengths[k] = int32_t(old.size());
            keep->reached[k / 64] |= uint64_t(1) << (k % 64);
            std::u16string upper = old;
            for (char16_t& ch : upper)
                if (ch >= u'a' && ch <= u'z')
                    ch = char16_t(ch - 32);
            staging.m_nLine = y;
            ASSERT_EQ(doc.GetStrLine(y)->StoreTextInLineFile(&doc, upper.data(), int32_t(upper.size()), staging), 0);
            ++changed;
        }
        const std::vector<CLine> after = Snapshot(doc);
        ASSERT_EQ(rewrite.Finish(0, changed), CRangeRewrite::EOutcome::Done);
        ASSERT_TRUE(Replay(doc, false));
        std::string where;
        EXPECT_TRUE(SameLines(Snapshot(doc), before, where)) << "after Undo: " << where;
        ASSERT_TRUE(Replay(doc, true));
        EXPECT_TRUE(SameLines(Snapshot(doc), after, where)) << "after Redo: " << where;
    }
}

// A step over listed lines asks the history's observer once, when its record is written, as
// the line records it stands for ask it at the first of them: the listed-lines record in every
// line storage (its old text taken over from the undo list's heap, or copied) and the records
// line by line (small line records always are). The flag word handed over is the record's own.
TEST(RangeRewriteOnlyLinesTest, AStepOfListedLinesAsksTheObserverOnceAsItsLineRecordsDo)
{
    struct CCase {
        bool byLine;
        EDocStorage storage;
    };
    std::vector<CCase> cases = {{true, EDocStorage::Memory}};
    for (const EDocStorage storage : AllDocStorages)
        cases.push_back({false, storage});
    std::u16string text;
    for (int y = 0; y < 600; ++y)
        text += u"line " + std::u16string(size_t(1 + y % 7), char16_t(u'a' + y % 26)) + u"\n";
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.byLine ? "line by line, " : "listed, ") << DocStorageName(c.storage));
        struct CByLine {
            explicit CByLine(bool byLine) { CRangeRewrite::SetListedLinesByLineForTest(byLine); }
            ~CByLine() { CRangeRewrite::SetListedLinesByLineForTest(false); }
        } byLine(c.byLine);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, c.storage, text, file));
        // Small line records (the temporary line file's) are recorded line by line.
        const bool listedRoad = !c.byLine && !doc.IsSmall();
        const std::vector<CLine> before = Snapshot(doc);
        const CUnsetVector<int64_t> lines = {3, 10, 400};
        doc.m_state.m_bNewUndoGroup = true;
        const int64_t listed = CRangeRewrite::ListedLinesRecords();
        CRangeRewrite rewrite(doc, lines.front(), lines.back());
        rewrite.KeepOnlyLines(lines);
        ASSERT_EQ(rewrite.Begin(), 0);
        doc.m_observer.m_typed.clear();
        // The first unit of each listed line goes to upper case.
        CThreadBuf staging(&doc, true, false);
        for (const int64_t y : lines) {
            std::u16string changed = TextOf(doc, y);
            changed[0] = u'L';
            staging.m_nLine = y;
            ASSERT_EQ(doc.GetStrLine(y)->StoreTextInLineFile(&doc, changed.data(), int32_t(changed.size()), staging),
                      0);
        }
        ASSERT_EQ(rewrite.Finish(0, int64_t(lines.size())), CRangeRewrite::EOutcome::Done);
        EXPECT_EQ(CRangeRewrite::ListedLinesRecords() - listed, listedRoad ? 1 : 0);
        ASSERT_EQ(doc.m_observer.m_typed.size(), 1u);
        const uint32_t flag = std::get<0>(doc.m_observer.m_typed[0]);
        EXPECT_EQ(flag & (HistoryFlag::OpMask | HistoryFlag::ListedLines),
                  listedRoad ? HistoryOp::Nothing | HistoryFlag::ListedLines : HistoryOp::ReplaceText);
        EXPECT_EQ(flag & (HistoryFlag::Undoing | HistoryFlag::Redoing), 0u);
        ASSERT_TRUE(Replay(doc, false));
        std::string where;
        EXPECT_TRUE(SameLines(Snapshot(doc), before, where)) << where;
    }
}

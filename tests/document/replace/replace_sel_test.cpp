// Replace, count and select all inside the selections of a multi-selection, through the
// document's commands: a table of the edge cases (two selections on one line, a selection
// ending at column 0, one ending above its start, a replacement with line breaks moving the
// selections below, a box given as one selection per line, expressions and case), each with
// the text, the selections and carets, the count, and one Undo and one Redo.

#include "core/document/basic_doc_find.h"
#include "core/document/find/extract_info.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/status.h"
#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class CSelDoc : public CBasicDoc {
public:
    CSelDoc() : CBasicDoc(nullptr, nullptr) {}
};

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c == u'\r' ? std::string("<CR>") : c < 0x80 ? std::string(1, char(c)) : std::string("?");
    return out;
}

std::string Pos(int64_t line, int32_t pos)
{
    return "(" + std::to_string(pos) + "," + std::to_string(line) + ")";
}

std::string SelsText(const std::vector<CSel>& sels)
{
    std::string out;
    for (const CSel& s : sels)
        out += (out.empty() ? "" : " ") + Pos(s.m_nStartLine, s.m_nStartPos) + "-" + Pos(s.m_nEndLine, s.m_nEndPos) +
               "^" + Pos(s.m_nCaretLine, s.m_nCaretPos);
    return out;
}

/// A selection from (x1, y1) to (x2, y2), the caret at its start (a replace moves it).
CSel Sel(int64_t y1, int32_t x1, int64_t y2, int32_t x2)
{
    return CSel{y1, y2, y1, x1, x2, x1, -1};
}

bool Step(CBasicDoc& doc, bool redo)
{
    CPointU c{0, 0}, s{0, 0}, e{0, 0};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    const bool done = doc.UndoRedo(c, redo, s, e, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    delete sels;
    return done;
}

std::string Offers(const CBasicDoc& doc)
{
    return std::string(doc.m_bModified ? "modified" : "unmodified") + " undo " + (doc.IsUndoEmpty() ? "0" : "1") +
           " redo " + (doc.IsRedoEmpty() ? "0" : "1");
}

struct CRow {
    const char* name;
    std::u16string text;
    std::u16string find;
    std::u16string with;
    uint64_t flags;
    /// Bottom-most first, as a view keeps them.
    std::vector<CSel> sels;
    ov::HRESULT status;
    long long count;
    const char* wantText;
    const char* wantSels;
    /// 1: the selections form a box (one per line).
    uint8_t box = 0;
};

const uint64_t Case = ovFindReplaceCase | ovFindNext;

std::vector<CRow> Rows()
{
    return {
        {"each selection by itself", u"ab ab\nab ab", u"ab", u"X", Case, {Sel(1, 0, 1, 5), Sel(0, 3, 0, 5)}, 0, 3,
         "ab X\nX X", "(0,1)-(3,1)^(3,1) (3,0)-(4,0)^(4,0)"},
        {"two selections on one line: the right one moves", u"ab ab ab", u"ab", u"xyz", Case,
         {Sel(0, 6, 0, 8), Sel(0, 0, 0, 2)}, 0, 2, "xyz ab xyz", "(7,0)-(10,0)^(10,0) (0,0)-(3,0)^(3,0)"},
        {"a selection ending at column 0 takes nothing of that line", u"ab\nab", u"ab", u"X", Case,
         {Sel(0, 0, 1, 0)}, 0, 1, "X\nab", "(0,0)-(0,1)^(0,1)"},
        {"a selection ending above its start is refused, nothing changed", u"ab\nab", u"ab", u"X", Case,
         {Sel(1, 0, 0, 2)}, ov::E_INVALIDARG, 0, "ab\nab", "(0,1)-(2,0)^(0,1)"},
        {"nothing inside the selections", u"ab cd", u"ab", u"X", Case, {Sel(0, 3, 0, 5)}, 1, 0, "ab cd",
         "(3,0)-(5,0)^(3,0)"},
        {"a line feed in the replacement moves the selections below", u"ab ab\nab", u"ab", u"1\n2", Case,
         {Sel(1, 0, 1, 2), Sel(0, 0, 0, 5)}, 0, 3, "1\n2 1\n2\n1\n2", "(0,3)-(1,4)^(1,4) (0,0)-(1,2)^(1,2)"},
        {"a box as one selection per line", u"abab\nabab", u"ba", u"-", Case, {Sel(1, 1, 1, 3), Sel(0, 1, 0, 3)}, 0,
         2, "a-b\na-b", "(1,1)-(2,1)^(2,1) (1,0)-(2,0)^(2,0)", 1},
        {"an expression", u"a1 a22\nb3", u"\\d+", u"#", Case | ovFindReplaceRegExp, {Sel(0, 0, 0, 6)}, 0, 2,
         "a# a#\nb3", "(0,0)-(5,0)^(5,0)"},
        {"ignoring case", u"AB ab\nAB", u"ab", u"x", ovFindNext, {Sel(0, 0, 0, 5)}, 0, 2, "x x\nAB",
         "(0,0)-(3,0)^(3,0)"},
        {"a selection over several lines", u"ab\nab ab\nab", u"ab", u"", Case, {Sel(0, 1, 2, 1)}, 0, 2, "ab\n \nab",
         "(1,0)-(1,2)^(1,2)"},
        {"selections top down instead of bottom-most first are refused, nothing changed", u"ab\nab", u"ab", u"X",
         Case, {Sel(0, 0, 0, 2), Sel(1, 0, 1, 2)}, ov::E_INVALIDARG, 0, "ab\nab",
         "(0,0)-(2,0)^(0,0) (0,1)-(2,1)^(0,1)"},
        {"overlapping selections are refused, nothing changed", u"ab ab", u"ab", u"X", Case,
         {Sel(0, 2, 0, 5), Sel(0, 0, 0, 3)}, ov::E_INVALIDARG, 0, "ab ab", "(2,0)-(5,0)^(2,0) (0,0)-(3,0)^(0,0)"},
        {"a selection ending past its line's text is refused, nothing changed", u"ab\nab", u"ab", u"X", Case,
         {Sel(0, 0, 0, 9)}, ov::E_INVALIDARG, 0, "ab\nab", "(0,0)-(9,0)^(0,0)"},
        {"touching selections on one line are each replaced", u"abab", u"ab", u"X", Case,
         {Sel(0, 2, 0, 4), Sel(0, 0, 0, 2)}, 0, 2, "XX", "(1,0)-(2,0)^(2,0) (0,0)-(1,0)^(1,0)"},
        {"an empty match at a selection's start puts its text inside the selection", u"ab\ncd", u"x*", u"<\n>",
         Case | ovFindReplaceRegExp, {Sel(1, 0, 1, 2)}, 0, 3, "ab\n<\n>c<\n>d<\n>", "(0,1)-(1,4)^(1,4)"},
        {"touching selections each take the empty match where they meet", u"abcd", u"x*", u"-",
         Case | ovFindReplaceRegExp, {Sel(0, 2, 0, 4), Sel(0, 0, 0, 2)}, 0, 6, "-a-b--c-d-",
         "(5,0)-(10,0)^(10,0) (0,0)-(5,0)^(5,0)"},
        {"a selection starting at a line's end holds no empty match there", u"ab\ncd", u"x*", u"-",
         Case | ovFindReplaceRegExp, {Sel(0, 2, 1, 1)}, 0, 2, "ab\n-c-d", "(2,0)-(3,1)^(3,1)"},
        {"nor with the line anchors at the selection's edges", u"ab\ncd", u"x*", u"-",
         Case | ovFindReplaceRegExp | ovExFindBOL | ovExFindEOL, {Sel(0, 2, 1, 1)}, 0, 2, "ab\n-c-d",
         "(2,0)-(3,1)^(3,1)"},
        {"a selection starting on an empty line takes its empty match", u"ab\n\ncd", u"x*", u"-",
         Case | ovFindReplaceRegExp, {Sel(1, 0, 2, 1)}, 0, 3, "ab\n-\n-c-d", "(0,1)-(3,2)^(3,2)"},
        {"and so with the line anchors at the selection's edges", u"ab\n\ncd", u"x*", u"-",
         Case | ovFindReplaceRegExp | ovExFindBOL | ovExFindEOL, {Sel(1, 0, 2, 1)}, 0, 3, "ab\n-\n-c-d",
         "(0,1)-(3,2)^(3,2)"},
    };
}

class ReplaceSelTable : public ::testing::TestWithParam<size_t> {};

TEST_P(ReplaceSelTable, ReplacesInsideEachSelectionKeepsThemOnTheTextAndUndoesAsOneStep)
{
    const CRow row = Rows()[GetParam()];
    SCOPED_TRACE(row.name);
    CSelDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, row.text, file));
    std::vector<CSel> sels = row.sels;
    CBasicDoc::CReplaceRange range;
    range.m_ptTop = {sels.back().m_nStartPos, sels.back().m_nStartLine};
    range.m_ptBottom = {sels.front().m_nEndPos, sels.front().m_nEndLine};
    range.m_pSels = &sels;
    range.m_nSelType = row.box;
    long long count = -1;
    EXPECT_EQ(doc.ReplaceAll(row.find.c_str(), row.with.c_str(), row.flags | ovFindReplaceSelOnly, &count, &range),
              row.status);
    EXPECT_EQ(count, row.count);
    EXPECT_EQ(Narrow(doc.GetText()), row.wantText);
    EXPECT_EQ(SelsText(sels), row.wantSels);
    if (row.count == 0) {
        EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 0");
        return;
    }
    EXPECT_EQ(Offers(doc), "modified undo 1 redo 0");
    ASSERT_TRUE(Step(doc, false));
    EXPECT_EQ(Narrow(doc.GetText()), Narrow(row.text)) << "one undo takes every selection's replacements back";
    EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 1");
    ASSERT_TRUE(Step(doc, true));
    EXPECT_EQ(Narrow(doc.GetText()), row.wantText);
    EXPECT_EQ(Offers(doc), "modified undo 1 redo 0");
}

INSTANTIATE_TEST_SUITE_P(Rows, ReplaceSelTable, ::testing::Range(size_t(0), Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return "Row" + std::to_string(info.param); });

TEST(ReplaceSel, CountAndSelectAllInsideTheSelectionsOnly)
{
    CSelDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab ab\nab ab\nab", file));
    // Bottom-most first: the end of line 2 (nothing), line 1 from column 3, line 0 to column 2.
    std::vector<CSel> sels = {Sel(2, 2, 2, 2), Sel(1, 3, 1, 5), Sel(0, 0, 0, 2)};
    CBasicDoc::CReplaceRange range;
    range.m_ptTop = {0, 0};
    range.m_ptBottom = {2, 2};
    range.m_pSels = &sels;
    long long count = -1, lines = -1;
    EXPECT_EQ(doc.FindAll(u"ab", Case | ovFindReplaceSelOnly, &count, &range, nullptr, &lines), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lines, 2);
    std::vector<CSel> found;
    EXPECT_EQ(doc.FindAll(u"ab", Case | ovFindReplaceSelOnly, &count, &range, &found, nullptr), 0);
    EXPECT_EQ(SelsText(found), "(3,1)-(5,1)^(5,1) (0,0)-(2,0)^(2,0)") << "the last match first";
    EXPECT_EQ(Narrow(doc.GetText()), "ab ab\nab ab\nab");
    EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 0");
}

// What doc's extraction of the file names of the matches of "ab" writes to a string (flags
// and range as given). The pass answers 1: a file name is no match of the count, so it says
// "nothing counted" (the caller judges by what was written), never a failure.
std::u16string FileNamesExtracted(CSelDoc& doc, uint64_t flags, const CBasicDoc::CReplaceRange* range)
{
    CHistoryHeap heap;
    CExtractInfo job;
    job.m_nKind = ExtractFileNamesOnly;
    job.m_bToString = 1;
    job.m_pHeap = &heap;
    int64_t matches = -1;
    EXPECT_EQ(doc.ExtractInto(job, u"ab", nullptr, flags, range, matches, nullptr), 1);
    return job.m_strOutput;
}

// An extract of file names over a multi-selection writes the name once: the first selection
// holding a match ends the pass, whatever the selections after it hold.
TEST(ReplaceSel, AnExtractOfFileNamesOverSelectionsWritesTheNameOnce)
{
    for (const bool matchInFirst : {true, false}) {
        SCOPED_TRACE(matchInFirst ? "every selection matches" : "only the last selection matches");
        CSelDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, matchInFirst ? u"ab\nab\nab" : u"xx\nxx\nab", file));
        doc.m_strPath = u"/data/file.txt";
        std::vector<CSel> sels = {Sel(2, 0, 2, 2), Sel(1, 0, 1, 2), Sel(0, 0, 0, 2)};
        CBasicDoc::CReplaceRange range;
        range.m_ptTop = {0, 0};
        range.m_ptBottom = {2, 2};
        range.m_pSels = &sels;
        const std::u16string end = doc.m_byDefReturnType == LineEndCrLf ? u"\r\n" : u"\n";
        EXPECT_EQ(Narrow(FileNamesExtracted(doc, Case | ovFindReplaceSelOnly, &range)), Narrow(u"/data/file.txt" + end));
        EXPECT_EQ(Narrow(doc.GetText()), matchInFirst ? "ab\nab\nab" : "xx\nxx\nab");
    }
}

/// A prompt that answers the go-on-without-undo question as told and keeps every call
/// ("Q" the question, "N" the notice).
class CUndoPrompt : public IDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        m_strCalls += mayCancel ? "Q" : "N";
        return !mayCancel || m_bAgree;
    }
    bool m_bAgree = false;
    std::string m_strCalls;
};

uint32_t FullMemory()
{
    return 100;
}

// At the selection pass's progress point, memory at its limit (lowered for the test) asks
// whether to go on without undo. Declined: 0xA0000010, the start text and selections,
// nothing counted, the modified flag, undo and redo exactly as before (the older step still
// offered by Undo, the undone one by Redo; from an unmodified start nothing at all). Agreed:
// the pass goes on, undo goes (the older steps too), the user was asked once and told
// nothing more. With "host.discardLengthyUndo" nobody is asked and the user is told once.
// Declined with no memory left to take the pass back: 0x8007000E, and the pass is one step
// Undo takes back.
TEST(ReplaceSel, TheQuestionToGoOnWithoutUndo)
{
    struct CCase {
        const char* name;
        bool agree;
        bool discardLengthy;
        ov::HRESULT status;
        long long count;
        const char* text;
        const char* calls;
        const char* offers;
        /// One selection over both lines: asked inside its walk, not between selections.
        bool oneSelection = false;
        /// A step to undo and an undone one to redo before the pass.
        bool olderSteps = true;
        /// The take-back runs out of memory.
        bool noMemory = false;
    };
    const CCase cases[] = {
        {"declined", false, false, ov::HRESULT(0xA0000010u), 0, "xb ab ab\nab ab", "Q", "modified undo 1 redo 1"},
        {"agreed", true, false, 0, 4, "xb X X\nX X", "Q", "modified undo 0 redo 0"},
        {"not asked", false, true, 0, 4, "xb X X\nX X", "N", "modified undo 0 redo 0"},
        {"declined inside one selection", false, false, ov::HRESULT(0xA0000010u), 0, "xb ab ab\nab ab", "Q",
         "modified undo 1 redo 1", true},
        {"agreed inside one selection", true, false, 0, 4, "xb X X\nX X", "Q", "modified undo 0 redo 0", true},
        {"declined from an unmodified start", false, false, ov::HRESULT(0xA0000010u), 0, "ab ab ab\nab ab", "Q",
         "unmodified undo 0 redo 0", false, false},
        {"declined, no memory to take it back", false, false, ov::E_OUTOFMEMORY, 2, "ab ab ab\nX X", "Q",
         "modified undo 1 redo 0", false, false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSelDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab ab ab\nab ab", file));
        CUndoPrompt prompt;
        prompt.m_bAgree = c.agree;
        doc.m_pPrompt = &prompt;
        long long count = -1;
        if (c.olderSteps) {
            // An older step: the first "a" becomes "x"; a second makes it "y" and is undone.
            for (const char16_t* with : {u"x", u"y"}) {
                std::vector<CSel> first = {Sel(0, 0, 0, 1)};
                CBasicDoc::CReplaceRange firstRange;
                firstRange.m_ptTop = {0, 0};
                firstRange.m_ptBottom = {1, 0};
                firstRange.m_pSels = &first;
                doc.GetEditState().m_bNewUndoGroup = true;
                ASSERT_EQ(doc.ReplaceAll(*with == u'x' ? u"a" : u"x", with, Case | ovFindReplaceSelOnly, &count,
                                         &firstRange),
                          0);
            }
            ASSERT_TRUE(Step(doc, false));
            ASSERT_EQ(Offers(doc), "modified undo 1 redo 1");
        }
        doc.m_bUndoReplaceNoMemoryForTest = c.noMemory;

        CReplaceTuning tuning;
        tuning.m_nScanProgressLines = 1;
        tuning.m_pfnMemoryLoad = FullMemory;
        doc.m_pReplaceTuning = &tuning;
        const bool discardBefore = g_HostSettings.m_bDiscardLengthyUndo;
        g_HostSettings.m_bDiscardLengthyUndo = c.discardLengthy;
        const std::vector<CSel> start =
            c.oneSelection ? std::vector<CSel>{Sel(0, 3, 1, 5)} : std::vector<CSel>{Sel(1, 0, 1, 5), Sel(0, 3, 0, 8)};
        std::vector<CSel> sels = start;
        CBasicDoc::CReplaceRange range;
        range.m_ptTop = {3, 0};
        range.m_ptBottom = {5, 1};
        range.m_pSels = &sels;
        doc.GetEditState().m_bNewUndoGroup = true;
        EXPECT_EQ(doc.ReplaceAll(u"ab", u"X", Case | ovFindReplaceSelOnly, &count, &range), c.status);
        g_HostSettings.m_bDiscardLengthyUndo = discardBefore;
        doc.m_pReplaceTuning = nullptr;
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(Narrow(doc.GetText()), c.text);
        EXPECT_EQ(prompt.m_strCalls, c.calls);
        EXPECT_EQ(Offers(doc), c.offers);
        EXPECT_FALSE(doc.m_bUndoReplaceNoMemoryForTest);
        if (c.noMemory) {
            ASSERT_TRUE(Step(doc, false)) << "the pass is one step";
            EXPECT_EQ(Narrow(doc.GetText()), "ab ab ab\nab ab");
            EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 1");
        } else if (c.status != 0 && c.olderSteps) {
            EXPECT_EQ(SelsText(sels), SelsText(start)) << "the selections as they were";
            ASSERT_TRUE(Step(doc, true)) << "the undone step is still offered by Redo";
            EXPECT_EQ(Narrow(doc.GetText()), "yb ab ab\nab ab");
            ASSERT_TRUE(Step(doc, false));
            ASSERT_TRUE(Step(doc, false)) << "the older step is still offered";
            EXPECT_EQ(Narrow(doc.GetText()), "ab ab ab\nab ab");
            EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 1");
        } else if (c.status != 0) {
            EXPECT_EQ(SelsText(sels), SelsText(start)) << "the selections as they were";
        }
        doc.m_pPrompt = nullptr;
    }
}

// Inside an outer step that combines several edits (as a macro runs them), a declined pass
// takes back only its own records: the step's earlier edit stays, and one Undo takes it.
TEST(ReplaceSel, ADeclinedPassInsideACombinedStepKeepsTheStepsEarlierEdits)
{
    CSelDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab ab ab\nab ab", file));
    CUndoPrompt prompt;
    doc.m_pPrompt = &prompt;
    CEditState& state = doc.GetEditState();
    state.m_nCombineUndo = 2;
    state.m_bNewUndoGroup = true;
    std::vector<CSel> first = {Sel(0, 0, 0, 1)};
    CBasicDoc::CReplaceRange firstRange;
    firstRange.m_ptTop = {0, 0};
    firstRange.m_ptBottom = {1, 0};
    firstRange.m_pSels = &first;
    long long count = -1;
    ASSERT_EQ(doc.ReplaceAll(u"a", u"x", Case | ovFindReplaceSelOnly, &count, &firstRange), 0);
    CReplaceTuning tuning;
    tuning.m_nScanProgressLines = 1;
    tuning.m_pfnMemoryLoad = FullMemory;
    doc.m_pReplaceTuning = &tuning;
    std::vector<CSel> sels = {Sel(1, 0, 1, 5), Sel(0, 3, 0, 8)};
    CBasicDoc::CReplaceRange range;
    range.m_ptTop = {3, 0};
    range.m_ptBottom = {5, 1};
    range.m_pSels = &sels;
    EXPECT_EQ(uint32_t(doc.ReplaceAll(u"ab", u"X", Case | ovFindReplaceSelOnly, &count, &range)), 0xA0000010u);
    doc.m_pReplaceTuning = nullptr;
    doc.m_pPrompt = nullptr;
    EXPECT_EQ(state.m_nCombineUndo, 1) << "the outer step is still open";
    state.m_nCombineUndo = 0;
    state.m_bNewUndoGroup = true;
    EXPECT_EQ(Narrow(doc.GetText()), "xb ab ab\nab ab");
    EXPECT_EQ(Offers(doc), "modified undo 1 redo 0");
    ASSERT_TRUE(Step(doc, false));
    EXPECT_EQ(Narrow(doc.GetText()), "ab ab ab\nab ab");
    EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 1");
}

}  // namespace

// ---- A seeded model check of replace in selections and in the whole document -------------

namespace {

/// The reference: the text with its line starts, the selections as offsets, and the undo
/// and redo stacks of (text, modified) pairs.
struct CModel {
    std::u16string text;
    bool modified = false;
    std::vector<std::pair<std::u16string, bool>> undo, redo;

    int64_t Offset(int64_t line, int32_t pos) const
    {
        size_t at = 0;
        for (int64_t y = 0; y < line; ++y)
            at = text.find(u'\n', at) + 1;
        return int64_t(at) + pos;
    }
    std::pair<int64_t, int32_t> Point(int64_t offset) const
    {
        int64_t line = 0;
        size_t start = 0;
        for (size_t at = text.find(u'\n'); at != std::u16string::npos && int64_t(at) < offset;
             at = text.find(u'\n', at + 1)) {
            ++line;
            start = at + 1;
        }
        return {line, int32_t(offset - int64_t(start))};
    }
    std::vector<std::u16string> Lines() const
    {
        std::vector<std::u16string> out(1);
        for (char16_t c : text) {
            if (c == u'\n')
                out.emplace_back();
            else
                out.back() += c;
        }
        return out;
    }
    /// The first match of find at or after from (ASCII letters folded when ignoring case).
    size_t Find(const std::u16string& find, size_t from, bool ignoreCase) const
    {
        const auto fold = [&](char16_t c) { return ignoreCase && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        for (size_t at = from; at + find.size() <= text.size(); ++at) {
            bool match = true;
            for (size_t i = 0; i < find.size() && match; ++i)
                match = fold(text[at + i]) == fold(find[i]);
            if (match)
                return at;
        }
        return std::u16string::npos;
    }
    /// Replaces every match inside [from, to) left to right; to moves with the edits.
    long long ReplaceIn(const std::u16string& find, const std::u16string& with, int64_t from, int64_t& to,
                        bool ignoreCase = false)
    {
        long long count = 0;
        for (size_t at = Find(find, size_t(from), ignoreCase);
             at != std::u16string::npos && int64_t(at + find.size()) <= to; at = Find(find, at, ignoreCase)) {
            text.replace(at, find.size(), with);
            at += with.size();
            to += int64_t(with.size()) - int64_t(find.size());
            ++count;
        }
        return count;
    }
};

/// The records of the undo and redo lists: operation, S a group start, c a continuation.
std::string Lists(const CBasicDoc& doc)
{
    std::string out = " undo:";
    for (const CHistoryRecord& r : doc.m_UndoList.m_aRecords)
        out += " " + std::to_string(r.Op()) + (r.ContinuesGroup() ? "c" : "S");
    out += " redo:";
    for (const CHistoryRecord& r : doc.m_RedoList.m_aRecords)
        out += " " + std::to_string(r.Op()) + (r.ContinuesGroup() ? "c" : "S");
    return out;
}

}  // namespace

TEST(ReplaceSelModel, ReplaceInSelectionsAndTheWholeDocumentWithUndoAndRedoEqualTheReference)
{
    const std::vector<std::u16string> finds = {u"ab", u"b", u"a b", u"ba"};
    const std::vector<std::u16string> withs = {u"", u"Q", u"xyz", u"1\n2"};
    const std::vector<std::u16string> tokens = {u"ab", u"a", u"b", u"ba", u"x", u"A", u"Ba"};
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&](size_t n) { return size_t(rng() % n); };
        CModel model;
        for (size_t y = 0, n = 2 + pick(4); y < n; ++y) {
            if (y)
                model.text += u'\n';
            for (size_t k = 0, m = pick(5); k < m; ++k)
                model.text += tokens[pick(tokens.size())] + (pick(3) ? u" " : u"");
        }
        CSelDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, model.text, file));
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + " on " + Narrow(model.text));
            const size_t kind = pick(5);
            SCOPED_TRACE("kind " + std::to_string(kind));
            if (kind == 3 || kind == 4) {
                // Undo (3) or Redo (4): what the model offers decides whether it runs.
                const bool redo = kind == 4;
                auto& from = redo ? model.redo : model.undo;
                auto& to = redo ? model.undo : model.redo;
                const bool offered = !from.empty();
                EXPECT_EQ(Step(doc, redo), offered);
                if (offered) {
                    to.push_back({model.text, model.modified});
                    model.text = from.back().first;
                    model.modified = from.back().second;
                    from.pop_back();
                }
            } else {
                const std::u16string find = finds[pick(finds.size())];
                const std::u16string with = withs[pick(withs.size())];
                const bool ignoreCase = pick(3) == 0;
                const uint64_t flags = ignoreCase ? uint64_t(ovFindNext) : Case;
                SCOPED_TRACE(ignoreCase ? "ignoring case" : "matching case");
                const std::u16string before = model.text;
                const bool modifiedBefore = model.modified;
                long long count = -1, want = 0;
                ov::HRESULT status = 0;
                std::vector<CSel> sels;
                std::vector<std::pair<int64_t, int64_t>> spans;  // top down
                if (kind == 0) {
                    status = doc.ReplaceAll(find.c_str(), with.c_str(), flags, &count, nullptr);
                    int64_t to = int64_t(model.text.size());
                    want = model.ReplaceIn(find, with, 0, to, ignoreCase);
                } else {
                    // One to three selections, top down without overlapping, on one line or
                    // several; the document keeps them bottom-most first.
                    int64_t at = 0;
                    const int64_t length = int64_t(model.text.size());
                    for (size_t k = 0, m = 1 + pick(3); k < m && at <= length; ++k) {
                        const int64_t s = at + int64_t(pick(size_t(std::min<int64_t>(length - at, 6)) + 1));
                        const int64_t e = s + int64_t(pick(size_t(std::min<int64_t>(length - s, 9)) + 1));
                        spans.push_back({s, e});
                        at = e + 1;
                    }
                    for (auto [s, e] : spans) {
                        const auto a = model.Point(s), b = model.Point(e);
                        sels.insert(sels.begin(), Sel(a.first, a.second, b.first, b.second));
                    }
                    CBasicDoc::CReplaceRange range;
                    range.m_ptTop = {sels.back().m_nStartPos, sels.back().m_nStartLine};
                    range.m_ptBottom = {sels.front().m_nEndPos, sels.front().m_nEndLine};
                    range.m_pSels = &sels;
                    status = doc.ReplaceAll(find.c_str(), with.c_str(), flags | ovFindReplaceSelOnly, &count, &range);
                    int64_t shift = 0;
                    for (auto& [s, e] : spans) {
                        s += shift;
                        e += shift;
                        const int64_t end = e;
                        want += model.ReplaceIn(find, with, s, e, ignoreCase);
                        shift += e - end;
                    }
                }
                EXPECT_EQ(status, want ? 0 : 1) << Narrow(find) << " by " << Narrow(with);
                EXPECT_EQ(count, want);
                if (want) {
                    model.undo.push_back({before, modifiedBefore});
                    model.redo.clear();
                    model.modified = true;
                }
                if (kind != 0) {
                    // Each selection on its text, the caret at its end once anything changed.
                    std::vector<CSel> wantSels;
                    for (auto [s, e] : spans) {
                        const auto a = model.Point(s), b = model.Point(e);
                        CSel sel = Sel(a.first, a.second, b.first, b.second);
                        if (want) {
                            sel.m_nCaretLine = sel.m_nEndLine;
                            sel.m_nCaretPos = sel.m_nEndPos;
                        }
                        wantSels.insert(wantSels.begin(), sel);
                    }
                    EXPECT_EQ(SelsText(sels), SelsText(wantSels)) << Narrow(find) << " by " << Narrow(with);
                }
            }
            ASSERT_EQ(Narrow(doc.GetText()), Narrow(model.text));
            EXPECT_EQ(doc.m_bModified != 0, model.modified);
            EXPECT_EQ(doc.IsUndoEmpty(), model.undo.empty()) << "what Undo offers";
            EXPECT_EQ(doc.IsRedoEmpty(), model.redo.empty()) << "what Redo offers" << Lists(doc);
        }
    }
}

// A replace applied as a list (a replacement with a line break) records a start marker before
// the record that opens its step; Undo and Redo take the marker with the step, so what they
// offer stays true round after round and no step of markers alone is left behind.
TEST(ReplaceSelModel, UndoAndRedoOfAReplaceAppliedAsAListOfferWhatTheyCanDoRoundAfterRound)
{
    CSelDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab ab\nx ab", file));
    long long count = -1;
    ASSERT_EQ(doc.ReplaceAll(u"ab", u"1\n2", Case, &count, nullptr), 0);
    EXPECT_EQ(count, 3);
    const std::string replaced = Narrow(doc.GetText());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(Offers(doc), "modified undo 1 redo 0") << Lists(doc);
        ASSERT_TRUE(Step(doc, false));
        EXPECT_EQ(Narrow(doc.GetText()), "ab ab\nx ab");
        EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 1") << Lists(doc);
        EXPECT_TRUE(doc.m_UndoList.Empty()) << "nothing left of the step" << Lists(doc);
        EXPECT_FALSE(Step(doc, false)) << "no undo to run";
        ASSERT_TRUE(Step(doc, true));
        EXPECT_EQ(Narrow(doc.GetText()), replaced);
        EXPECT_TRUE(doc.m_RedoList.Empty()) << "nothing left of the step" << Lists(doc);
    }
}

// Only a replace step's own start marker goes with it: a comment marker recorded before the
// step (a bookmark comment) stays through Undo and Redo.
TEST(ReplaceSelModel, UndoAndRedoOfAReplaceKeepACommentMarkerRecordedBeforeIt)
{
    class CCommentDoc : public CSelDoc {
    public:
        bool IsHistoryCommentWanted(uint32_t) override { return true; }
    };
    for (const bool inSels : {false, true}) {
        SCOPED_TRACE(inSels ? "in selections" : "the whole document");
        CCommentDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab ab\nx ab", file));
        ASSERT_EQ(doc.SaveHistoryComment(CPointU{0, 0}, 0, u"note"), 1);
        const auto comment = [&] {
            const CHistoryList& list = doc.m_UndoList;
            return list.Size() >= 1 && list[0].Op() == HistoryOp::Marker && list[0].string &&
                   std::u16string(list[0].string) == u"note";
        };
        ASSERT_TRUE(comment());
        std::vector<CSel> sels = {Sel(1, 0, 1, 4), Sel(0, 0, 0, 5)};
        CBasicDoc::CReplaceRange range;
        range.m_ptTop = {0, 0};
        range.m_ptBottom = {4, 1};
        range.m_pSels = &sels;
        long long count = -1;
        ASSERT_EQ(doc.ReplaceAll(u"ab", u"1\n2", Case | (inSels ? ovFindReplaceSelOnly : 0), &count,
                                 inSels ? &range : nullptr),
                  0);
        EXPECT_EQ(count, 3);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(Step(doc, false));
            EXPECT_EQ(Narrow(doc.GetText()), "ab ab\nx ab");
            EXPECT_TRUE(comment()) << "the comment stays" << Lists(doc);
            EXPECT_EQ(doc.m_UndoList.Size(), 1u) << Lists(doc);
            ASSERT_TRUE(Step(doc, true));
            EXPECT_EQ(Narrow(doc.GetText()), "1\n2 1\n2\nx 1\n2");
            EXPECT_TRUE(comment()) << Lists(doc);
        }
    }
}

// A document whose path holds a byte that is not UTF-8 (kept as a lone surrogate so the file
// opens) puts U+FFFD into text for that byte: an extract of file names and a replace that
// inserts the file's name, never the lone surrogate.
TEST(ReplaceSel, APathByteThatIsNotUtf8ReachesTheTextAsTheReplacementCharacter)
{
    const std::u16string path = u"/data/caf\xDCE9.txt";
    {
        CSelDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab", file));
        doc.m_strPath = path;
        const std::u16string end = doc.m_byDefReturnType == LineEndCrLf ? u"\r\n" : u"\n";
        const std::u16string written = FileNamesExtracted(doc, Case, nullptr);
        EXPECT_EQ(written, u"/data/caf\uFFFD.txt" + end) << Narrow(written);
    }
    CSelDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"ab", file));
    doc.m_strPath = path;
    long long count = -1;
    ASSERT_EQ(doc.ReplaceAll(u"ab", u"$(FilenameEx)", Case | ovFindReplaceRegExp, &count, nullptr), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(doc.GetText(), u"caf\uFFFD.txt") << Narrow(doc.GetText());
}

// After a replace all that rewrites lines in place, the driver leaves out the renumbering
// walk where the numbers stay and walks the comment states from the changed lines only:
// the view lines, their total and every line's comment state equal what the whole walks
// leave, on seeded documents with and without comment syntax, with the kinds that must
// walk everything, filters, undo off, the view lines after Undo and Redo, settings with no
// block-comment opener whose states go on over line ends, and few or many changed lines.

#include "core/document/replace/replace_driver.h"

#include "core/runtime/config/config_core.h"
#include "core/search/find_flags.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using find_model::CLine;

struct CLineState {
    uint64_t view = 0;
    uint8_t comment = 0;
    bool operator==(const CLineState&) const = default;
};

struct CSnapshot {
    std::vector<CLineState> lines;
    int64_t views = 0;
};

CSnapshot Snap(CDocCore& doc)
{
    CSnapshot s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* r = doc.RecordAt(y);
        s.lines.push_back({r->GetViewLine(), r->GetCommentState(&doc)});
    }
    s.views = doc.GetViewLineCount();
    return s;
}

/// The whole walks the driver used to run after every rewrite.
void WholeWalks(CDocCore& doc)
{
    doc.SetViewLines(0, doc.GetLogicalLines(), -1, false);
    doc.ReCalcPos(false, 0, -1, false);
    doc.ReCalcComment();
}

/// The view lines, their total and (when `comments`) the comment states equal what the
/// whole walks leave (which then change nothing).
void ExpectWholeWalkStates(CDocCore& doc, bool comments = true)
{
    const CSnapshot driver = Snap(doc);
    WholeWalks(doc);
    const CSnapshot whole = Snap(doc);
    ASSERT_EQ(driver.views, whole.views);
    ASSERT_EQ(driver.lines.size(), whole.lines.size());
    for (size_t y = 0; y < whole.lines.size(); ++y) {
        ASSERT_EQ(driver.lines[y].view, whole.lines[y].view) << "line " << y;
        if (comments) {
            ASSERT_EQ(int(driver.lines[y].comment), int(whole.lines[y].comment)) << "line " << y;
        }
    }
}

ov::HRESULT ReplaceAll(CDocCore& doc, const std::u16string& find, const std::u16string& with, int64_t& count)
{
    CPointU end{0, 0};
    long lines = 0;
    doc.GetEditState().m_bNewUndoGroup = true;
    return doc.InitRegexReplaceString(nullptr, find, with, CPointU{0, 0}, end, ovFindReplaceCase, false, nullptr, 3,
                                      false, nullptr, &count, &lines, nullptr, -1);
}

/// A document of seeded lines with comment openers, closers and quotes among the words,
/// brought to rest as the editor leaves it (numbered, comment states walked).
struct CRefreshDoc {
    explicit CRefreshDoc(std::mt19937& rng, size_t lines, uint8_t syntax)
    {
        static const char16_t* const Units[] = {u"a", u"b", u"/*", u"*/", u" ", u"x", u"\"", u"//", u"ab"};
        // Mostly plain words, so that some finds change few lines and others many.
        const uint32_t plain = 1 + rng() % 12;
        std::vector<CLine> texts(lines);
        for (CLine& line : texts) {
            for (int i = int(rng() % 7); i > 0; --i)
                line.text += rng() % plain != 0 ? u"w " : Units[rng() % 9];
            line.kind = LineEndLf;
        }
        texts.back().kind = LineEndNone;
        texts.back().text += u"z";
        find_model::Fill(doc, texts, false);
        // 0: no configuration; 1 to 3: block comments with special-syntax kind 0 to 2;
        // 4: kind 3, which reads the stored kinds; 5: a tokenizer that scans nothing.
        if (syntax != 0) {
            config.m_CustomizeInfo.m_szMultiCommentBegin[0] = u'/';
            config.m_CustomizeInfo.m_szMultiCommentBegin[1] = u'*';
            config.m_CustomizeInfo.m_nSpecialSyntax = syntax <= 3 ? uint8_t(syntax - 1) : syntax == 4 ? 3 : 0;
            tokenizer = TestCommentTokenizer;
            tokenizer.m_bNoCommentScan = syntax == 5;
            doc.m_pConfig = &config;
            doc.m_pTokenizer = &tokenizer;
        }
        WholeWalks(doc);
    }
    CConfigCore config;
    CCommentTokenizer tokenizer{};
    find_model::CFindDoc doc;
};

TEST(ReplaceRefresh, ViewLinesAndCommentStatesEqualTheWholeWalks)
{
    static const char16_t* const Finds[] = {u"a", u"b", u"/*", u"*/", u"x", u"\"", u"ab", u"zq"};
    static const char16_t* const Withs[] = {u"", u"/*", u"*/", u"b", u"zz", u"\"", u"//"};
    int fewChanged = 0, manyChanged = 0;
    for (uint32_t seed = 1; seed <= 240; ++seed) {
        std::mt19937 rng(seed);
        const size_t lines = 1 + rng() % 600;
        const uint8_t syntax = uint8_t(rng() % 6);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " syntax " << int(syntax));
        CRefreshDoc d(rng, lines, syntax);
        CDocCore& doc = d.doc;
        const int setup = int(rng() % 8);
        if (setup == 0)
            doc.GetEditState().m_bHistoryOff = true;  // no undo records tell the changed lines
        if (setup == 1) {
            for (int64_t y = 0; y < doc.GetLineCount(); y += 3)
                doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
            SetFilterInForce(doc, true);
            WholeWalks(doc);
        }
        // Two replaces in a row: the second starts from the states the first left.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            int64_t count = 0;
            const int64_t stepsBefore = doc.IsUndoEmpty() ? 0 : doc.GetUndoGroupCount(false, -1);
            const ov::HRESULT status = ReplaceAll(doc, Finds[rng() % 8], Withs[rng() % 7], count);
            ASSERT_TRUE(status == 0 || status == 1) << status;
            ASSERT_NO_FATAL_FAILURE(ExpectWholeWalkStates(doc));
            // A text replaced by itself changes nothing and leaves no step.
            const bool stepped = !doc.IsUndoEmpty() && doc.GetUndoGroupCount(false, -1) > stepsBefore;
            // Undo and Redo of a step whose walks were left out renumber from the view lines
            // it left, and walk the comment states from the lines they put back.
            if (setup == 2 && stepped) {
                ASSERT_TRUE(UndoOnce(doc, false));
                ASSERT_NO_FATAL_FAILURE(ExpectWholeWalkStates(doc)) << "after Undo";
                ASSERT_TRUE(UndoOnce(doc, true));
                ASSERT_NO_FATAL_FAILURE(ExpectWholeWalkStates(doc)) << "after Redo";
            }
            if (count > 0 && size_t(count) <= lines / 8)
                ++fewChanged;
            else if (count > 0)
                ++manyChanged;
        }
    }
    EXPECT_GT(fewChanged, 40);
    EXPECT_GT(manyChanged, 40);
}

// Settings with no block-comment opener whose states still go on over line ends (quotes
// over line ends, tags spanning lines): a typed comment opener leaves the states the whole
// walk leaves (typing walks them on for these settings too), and so does the replace after it.
TEST(ReplaceRefresh, StatesOfSettingsWithoutABlockCommentFollowTypingAndAReplace)
{
    struct CSetting {
        const char* name;
        uint8_t quoteType, slotQuote, kind;
    };
    static const CSetting Settings[] = {
        {"quotes over line ends", 1, 4, 0},
        {"special-syntax kind 1", 0, 0, 1},
        {"special-syntax kind 2", 0, 0, 2},
    };
    static const char16_t* const Finds[] = {u"a", u"b", u"x", u"ab", u"*/"};
    static const char16_t* const Withs[] = {u"", u"zz", u"*/", u"/*"};
    int stale = 0, replaced = 0;
    for (const CSetting& setting : Settings) {
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(testing::Message() << setting.name << ", seed " << seed);
            std::mt19937 rng(seed);
            CRefreshDoc d(rng, 20 + rng() % 300, 0);
            CDocCore& doc = d.doc;
            d.config.m_CustomizeInfo.m_bQuoteType = setting.quoteType;
            d.config.m_aSlots[0].m_byteQuoteType = setting.slotQuote;
            d.config.m_CustomizeInfo.m_nSpecialSyntax = setting.kind;
            doc.m_pConfig = &d.config;
            doc.m_pTokenizer = &TestCommentTokenizer;
            ASSERT_TRUE(doc.CarriesCommentState());
            WholeWalks(doc);
            CPointU caret{0, uint32_t(rng() % uint32_t(doc.GetLineCount()))};
            TypeText(doc, caret, u"/*");
            const CSnapshot typed = Snap(doc);
            WholeWalks(doc);
            stale += Snap(doc).lines != typed.lines;
            // Back to the states typing left, as the editor would have them.
            for (int64_t y = 0; y < doc.GetLineCount(); ++y)
                if (doc.RecordAt(y)->GetCommentState(&doc) != typed.lines[size_t(y)].comment) {
                    CStrLine& r = *doc.RecordAt(y);
                    r.m_qwWrap = (r.m_qwWrap & ~(uint64_t(0xFF) << 48)) |
                                 uint64_t(typed.lines[size_t(y)].comment) << 48;
                }
            ASSERT_EQ(Snap(doc).lines, typed.lines);
            int64_t count = 0;
            const ov::HRESULT status = ReplaceAll(doc, Finds[rng() % 5], Withs[rng() % 4], count);
            ASSERT_TRUE(status == 0 || status == 1) << status;
            if (count == 0)
                continue;  // nothing replaced: no walk runs, as before
            ++replaced;
            const CSnapshot driver = Snap(doc);
            WholeWalks(doc);
            const CSnapshot whole = Snap(doc);
            ASSERT_EQ(driver.lines.size(), whole.lines.size());
            for (size_t y = 0; y < whole.lines.size(); ++y)
                ASSERT_EQ(int(driver.lines[y].comment), int(whole.lines[y].comment)) << "line " << y;
        }
    }
    EXPECT_EQ(stale, 0) << "typing left stale states";
    EXPECT_GT(replaced, 60);
}

// The walk from few changed lines stops where an unchanged line starts in the state the
// walk carries: a wrong state stored far below the change is left as it was (the whole walk
// would rewrite it), which shows the walk went over the changed lines only; a change that
// opens a comment is followed down to where the comment closes.
TEST(ReplaceRefresh, AReplaceOfFewLinesWalksOnlyFromThem)
{
    std::vector<CLine> texts;
    for (int i = 0; i < 400; ++i)
        texts.push_back({i == 10 ? u"a q b" : i == 20 ? u"c */ d" : u"w", LineEndLf, false});
    texts.back().kind = LineEndNone;
    find_model::CFindDoc doc;
    find_model::Fill(doc, texts, false);
    CConfigCore config;
    config.m_CustomizeInfo.m_szMultiCommentBegin[0] = u'/';
    config.m_CustomizeInfo.m_szMultiCommentBegin[1] = u'*';
    doc.m_pConfig = &config;
    doc.m_pTokenizer = &TestCommentTokenizer;
    WholeWalks(doc);
    for (int64_t y = 0; y < 400; ++y)
        ASSERT_EQ(doc.RecordAt(y)->GetCommentState(&doc), 0) << y;
    // A wrong state far below, where no walk from line 10 reaches.
    CStrLine* far = doc.RecordAt(300);
    far->m_qwWrap |= uint64_t(0x10) << 48;
    int64_t count = 0;
    ASSERT_EQ(ReplaceAll(doc, u"q", u"/*", count), 0);
    EXPECT_EQ(count, 1);
    for (int64_t y = 11; y <= 20; ++y)
        EXPECT_EQ(doc.RecordAt(y)->GetCommentState(&doc), 0x10) << "inside the new comment, line " << y;
    EXPECT_EQ(doc.RecordAt(21)->GetCommentState(&doc), 0) << "closed on line 20";
    EXPECT_EQ(doc.RecordAt(300)->GetCommentState(&doc), 0x10) << "left alone";
    EXPECT_EQ(doc.GetViewLineCount(), 400);
    for (int64_t y = 0; y < 400; ++y)
        ASSERT_EQ(int64_t(doc.RecordAt(y)->GetViewLine()), y);
}

// Every edit, replace all, Undo and Redo leaves each line's comment state as the whole walk
// gives it: a seeded walk of typed units (openers, closers, quotes, line breaks), deleted
// ranges, replace alls of few and many lines, and Undo and Redo at random depths, compared
// after every step.
TEST(ReplaceRefresh, EditsReplacesUndoAndRedoLeaveTheWholeWalksCommentStates)
{
    static const char16_t* const Typed[] = {u"/*", u"*/", u"a", u"\"", u"//", u" ", u"\n"};
    static const char16_t* const Finds[] = {u"a", u"/*", u"*/", u"w", u"\"", u"ab"};
    static const char16_t* const Withs[] = {u"", u"/*", u"*/", u"b", u"zz"};
    int undone = 0, redone = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        std::mt19937 rng(seed);
        const uint8_t syntax = uint8_t(1 + rng() % 5);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " syntax " << int(syntax));
        CRefreshDoc d(rng, 1 + rng() % 200, syntax);
        CDocCore& doc = d.doc;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const uint32_t kind = rng() % 6;
            const int64_t y = int64_t(rng() % uint64_t(doc.GetLineCount()));
            const int64_t x = int64_t(rng() % (d.doc.TextOf(y).size() + 1));
            if (kind == 0) {
                CPointU caret{x, y};
                TypeText(doc, caret, Typed[rng() % 7]);
            } else if (kind == 1) {
                const int64_t y2 = std::min<int64_t>(y + int64_t(rng() % 3), doc.GetLineCount() - 1);
                const int64_t x2 = y2 == y ? x + int64_t(rng() % (d.doc.TextOf(y).size() - size_t(x) + 1))
                                           : int64_t(rng() % (d.doc.TextOf(y2).size() + 1));
                CPointU start{x, y};
                doc.GetEditState().m_bNewUndoGroup = true;
                ASSERT_FALSE(ov::Failed(doc.DeleteStringLogical(start, CPointU{x2, y2}, false, 0, false)));
            } else if (kind == 2) {
                int64_t count = 0;
                const ov::HRESULT status = ReplaceAll(doc, Finds[rng() % 6], Withs[rng() % 5], count);
                ASSERT_TRUE(status == 0 || status == 1) << status;
            } else if (kind <= 4) {
                undone += UndoOnce(doc, false);
            } else {
                redone += UndoOnce(doc, true);
            }
            ASSERT_NO_FATAL_FAILURE(ExpectWholeWalkStates(doc)) << "step kind " << kind;
        }
    }
    EXPECT_GT(undone, 500);
    EXPECT_GT(redone, 100);
}

}  // namespace

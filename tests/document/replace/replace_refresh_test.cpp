// After a replace all that rewrites lines in place, the driver leaves out the renumbering
// walk where the numbers stay and walks the comment states from the changed lines only:
// the view lines, their total and every line's comment state equal what the whole walks
// leave, on seeded documents with and without comment syntax, with the kinds that must
// walk everything, filters, undo off, and few or many changed lines.

#include "core/document/replace/replace_driver.h"

#include "core/runtime/config/config_core.h"
#include "core/search/find_flags.h"
#include "tests/document/find/find_model.h"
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
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const size_t lines = 1 + rng() % 600;
        const uint8_t syntax = uint8_t(rng() % 6);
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
            const ov::HRESULT status = ReplaceAll(doc, Finds[rng() % 8], Withs[rng() % 7], count);
            ASSERT_TRUE(status == 0 || status == 1) << status;
            const CSnapshot driver = Snap(doc);
            WholeWalks(doc);
            const CSnapshot whole = Snap(doc);
            ASSERT_EQ(driver.views, whole.views);
            ASSERT_EQ(driver.lines.size(), whole.lines.size());
            for (size_t y = 0; y < whole.lines.size(); ++y) {
                ASSERT_EQ(driver.lines[y].view, whole.lines[y].view) << "line " << y;
                ASSERT_EQ(int(driver.lines[y].comment), int(whole.lines[y].comment)) << "line " << y;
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

}  // namespace

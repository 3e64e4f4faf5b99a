// Opening and closing an extraction job on a result document: the result emptied and not
// wrapping while written, then finished with its last line, the source's separated-values
// layout, its wrap mode, its modified state and the status the extract commands report.

#include "core/document/basic_doc.h"

#include "core/document/find/extract_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint64_t KindLineOnly = 0x2000000, KindFileNames = 0x800;
constexpr uint8_t FindMode = 7;

// NewDocument comes first because it leaves one empty line, which gives the insertion at (0,0) a
// line to go into.
void Fill(CBasicDoc& doc, const char16_t* text)
{
    doc.NewDocument(2);
    CPointU at{0, 0};
    doc.InsertStringLogical(at, text, false, false, false, 0, 0, CDocCore::CInsertOptions{});
}

// The extraction info reaches the heap through a raw pointer set in the constructor, so the two
// live in one object. A copied CJob would still point at the heap of the one it was copied from,
// so each step builds its own.
struct CJob {
    CExtractInfo info;
    CMyHeap<char16_t, 4u, 16ul> heap;
    CJob() { info.m_pHeap = &heap; }
};

TEST(BasicDocExtract, BeginEmptiesTheResultAndFinishGivesItTheSourcesLayout)
{
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    Fill(src, u"a,1\nb,2\nc,3\nd,4");
    src.m_nCsvMode = 2;
    src.m_anSepPos = {5, 12};
    Fill(result, u"old text\nmore");
    result.SetWrapMode(1, 0);
    CJob job;
    // The negative count of lines above is taken as 0, while the 1 below is kept. The "--" passed
    // last becomes the first line of the finished text.
    ASSERT_EQ(src.ExtractBegin(job.info, KindLineOnly, FindMode, result, -3, 1, u"--"), 0);
    EXPECT_EQ(result.GetText(), u"");
    EXPECT_EQ(result.m_byWrapMode, 0);
    EXPECT_EQ(job.info.m_nSavedWrapMode, 1);
    EXPECT_EQ(job.info.m_nLinesAbove, 0);
    EXPECT_EQ(job.info.m_nLinesBelow, 1);
    src.RecordAt(1)->m_byFlags |= LINE_FIND_MARK;
    ASSERT_EQ(job.info.ExtractFoundLines(&src, ExtractFound), 0);
    EXPECT_EQ(src.ExtractFinish(job.info, result, 0, 1), 0);
    EXPECT_EQ(result.GetText(), u"--\nb,2\nc,3\n");
    EXPECT_EQ(result.m_nCsvMode, 2);
    EXPECT_EQ(result.m_anSepPos, src.m_anSepPos);
    // The wrap mode saved by ExtractBegin comes back only if the result can wrap once it has the
    // source's layout, so the expectation asks CanWrap after the finish.
    EXPECT_EQ(result.m_byWrapMode, result.CanWrap() ? 1 : 0);
    EXPECT_EQ(result.m_bModified, 1);
}

TEST(BasicDocExtract, FinishReportsNothingExtractedFailuresAndPartialResults)
{
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    Fill(src, u"x\ny\nz");
    {
        SCOPED_TRACE("nothing found");
        CJob job;
        ASSERT_EQ(src.ExtractBegin(job.info, KindLineOnly, FindMode, result, 0, 0, nullptr), 0);
        // A status of 0 with a count of 0 is reported as 1, and the result stays one empty,
        // unmodified line.
        EXPECT_EQ(src.ExtractFinish(job.info, result, 0, 0), 1);
        EXPECT_EQ(result.GetLineCount(), 1);
        EXPECT_EQ(result.m_bModified, 0);
    }
    {
        SCOPED_TRACE("file names: the lines count, not the matches");
        CJob job;
        ASSERT_EQ(src.ExtractBegin(job.info, KindFileNames, FindMode, result, 0, 0, nullptr), 0);
        ASSERT_TRUE(job.info.ExtractFileName(&src));
        EXPECT_EQ(src.ExtractFinish(job.info, result, 0, 0), 0);
        EXPECT_EQ(result.m_bModified, 1);
    }
    {
        SCOPED_TRACE("the writing steps failed");
        CJob job;
        ASSERT_EQ(src.ExtractBegin(job.info, KindLineOnly, FindMode, result, 0, 0, nullptr), 0);
        // An error status handed in is returned as it is, whatever the count beside it.
        EXPECT_EQ(src.ExtractFinish(job.info, result, ov::E_OUTOFMEMORY, 3), ov::E_OUTOFMEMORY);
    }
    {
        SCOPED_TRACE("a writer failed part way");
        CJob job;
        ASSERT_EQ(src.ExtractBegin(job.info, KindLineOnly, FindMode, result, 0, 0, nullptr), 0);
        job.info.m_pfnStoreFails = [](int64_t line) { return line == 1; };
        for (int i = 0; i < 3; ++i)
            src.RecordAt(i)->m_byFlags |= LINE_FIND_MARK;
        EXPECT_NE(job.info.ExtractFoundLines(&src, ExtractFound), 0);
        // The failing hook is removed before the finish, which is given status 0. The E_FAIL it
        // returns therefore comes from the failure the job remembered, and the lines already
        // written still mark the result as modified.
        job.info.m_pfnStoreFails = nullptr;
        EXPECT_EQ(src.ExtractFinish(job.info, result, 0, 3), ov::E_FAIL);
        EXPECT_EQ(result.m_bModified, 1);
    }
    CJob job;
    // Using the source as its own result is refused before anything is emptied, so the text
    // survives.
    EXPECT_EQ(src.ExtractBegin(job.info, KindLineOnly, FindMode, src, 0, 0, nullptr), ov::E_INVALIDARG);
    EXPECT_EQ(src.GetText(), u"x\ny\nz");
}

}  // namespace

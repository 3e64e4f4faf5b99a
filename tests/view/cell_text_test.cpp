// Cell text of a block: row ends of the last line, the parallel count against one thread
// and a model, and a part that runs out of memory failing the whole count.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/view_core_celltext.h"
#include "tests/view/view_test_util.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace {

/// A comma-separated document whose cell-text parts may run out of memory on request.
class CFailingCsvDoc : public CCsvViewDoc {
public:
    void OnThreadGetCellText(int64_t first, int64_t end) override
    {
        ++m_nParts;
        if (first <= m_nFailLine && m_nFailLine < end)
            ov::RaiseNoMemory();
    }
    std::atomic<int> m_nParts{0};
    /// The part holding this line runs out of memory (-1 none).
    int64_t m_nFailLine = -1;
};

/// Settings of a test, restored afterwards.
struct CThreadGuard {
    CThreadGuard(int threads, int64_t perPart) : m_nThreads(g_nMaxThread), m_nPerPart(g_nCellTextLinesPerPart)
    {
        g_nMaxThread = threads;
        g_nCellTextLinesPerPart = perPart;
    }
    ~CThreadGuard()
    {
        g_nMaxThread = m_nThreads;
        g_nCellTextLinesPerPart = m_nPerPart;
    }
    int m_nThreads;
    int64_t m_nPerPart;
};

std::u16string CopyCells(CDocCore& doc, int32_t c1, int32_t c2, int64_t y1, int64_t y2, unsigned mode, uint8_t end)
{
    const int64_t n = GetCellsText(&doc, nullptr, 0, c1, c2, y1, y2, mode, end, false);
    std::u16string s(size_t(n), u'\0');
    const int64_t r = GetCellsText(&doc, s.data(), uint64_t(n), c1, c2, y1, y2, mode, end, false);
    EXPECT_EQ(r, n);
    s.resize(size_t(std::max<int64_t>(r - 1, 0)));
    return s;
}

TEST(CellText, TheLastLineOfTheDocumentNeverGetsARowEnd)
{
    CCsvViewDoc doc;
    doc.Fill({u"a,b,c", u"d,e,f", u"g,h,i"}, 1, 3);
    struct {
        int64_t y1, y2;
        unsigned mode;
        const char16_t* want;
    } cases[] = {
        {0, 3, 3, u"a,b,c\nd,e,f\ng,h,i"},  // whole rows to the end: none after the last
        {0, 2, 3, u"a,b,c\nd,e,f\n"},       // a range that stops earlier ends its last row
        {2, 3, 3, u"g,h,i"},                 // the last line alone as a whole row
        {1, 2, 3, u"d,e,f\n"},               // another line alone as a whole row
        {1, 2, 1, u"d,e,f"},                 // one line of a range: no row end
    };
    for (const auto& c : cases)
        EXPECT_TRUE(CopyCells(doc, 0, 2, c.y1, c.y2, c.mode, 0) == c.want) << c.y1 << "-" << c.y2 << " mode " << c.mode;
    // A range short of the last column ends rows with CR LF whatever the lines' own ends.
    EXPECT_TRUE(CopyCells(doc, 0, 1, 0, 2, 1, 0) == u"a,b\r\nd,e\r\n");
    // One that reaches the last column keeps the mode's line end.
    EXPECT_TRUE(CopyCells(doc, 1, 2, 0, 3, 1, 1) == u"b,c\ne,f\nh,i");
}

TEST(CellText, WithoutAModeTheTextIsEmpty)
{
    CViewDoc doc;
    doc.Fill({3, 4});
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetCellsText(&doc, nullptr, 0, 0, 1, 0, 2, 1, 0, false), 1);
    EXPECT_EQ(GetCellsText(&doc, buf, 4, 0, 1, 0, 2, 1, 0, false), 1);
    EXPECT_EQ(buf[0], 0);
}

/// 25,000 lines of up to four cells with mixed line ends, some hidden.
class CellTextCount : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::mt19937 rng(99);
        std::vector<std::u16string> lines;
        for (int i = 0; i < 25000; ++i) {
            std::u16string t;
            const int cells = 1 + int(rng() % 4);
            for (int k = 0; k < cells; ++k) {
                if (k)
                    t += u',';
                for (int j = int(rng() % 5); j > 0; --j)
                    t += char16_t(u'a' + rng() % 26);
            }
            lines.push_back(t);
        }
        doc.Fill(lines, 1, 4);
        for (int i = 0; i < 25000; ++i) {
            const uint8_t end = i == 24999 ? LineEndNone : rng() % 2 ? LineEndLf : LineEndCrLf;
            doc.RecordAt(i)->SetLineEnd(end);
            ends.push_back(end);
        }
        if (GetParam()) {
            SetFilterInForce(doc, true);
            for (int i = 0; i < 25000; i += 7)
                doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
        }
        texts = lines;
    }
    /// The model's units of cells c1..c2 over [y1, y2).
    int64_t Model(int32_t c1, int32_t c2, int64_t y1, int64_t y2, uint8_t mode) const
    {
        int64_t n = 0;
        const bool crlf = mode > 1 || c2 < 3;
        for (int64_t y = y1; y < y2; ++y) {
            if (GetParam() && y % 7 == 0)
                continue;
            const std::u16string& t = texts[size_t(y)];
            std::vector<size_t> starts{0};
            for (size_t i = 0; i < t.size(); ++i)
                if (t[i] == u',')
                    starts.push_back(i + 1);
            if (!t.empty() && size_t(c1) < starts.size()) {
                const size_t b = size_t(c2) + 1 < starts.size() ? starts[size_t(c2) + 1] - 1 : t.size();
                n += int64_t(b - starts[size_t(c1)]);
            }
            if (y != 24999)
                n += crlf ? 2 : mode == 1 ? 1 : ends[size_t(y)] == LineEndLf ? 1 : 2;
        }
        return n + 1;
    }
    CFailingCsvDoc doc;
    std::vector<std::u16string> texts;
    std::vector<uint8_t> ends;
};

TEST_P(CellTextCount, PartsOnThePoolCountWhatOneThreadAndTheModelCount)
{
    struct {
        int32_t c1, c2;
        int64_t y1, y2;
        uint8_t mode;
    } cases[] = {{0, 3, 0, 25000, 0}, {1, 2, 3, 24000, 1}, {0, 0, 10, 25000, 2}, {2, 3, 0, 25000, 3}};
    for (const auto& c : cases) {
        int64_t one = 0;
        {
            CThreadGuard guard(1, 10000);
            one = GetCellsText(&doc, nullptr, 0, c.c1, c.c2, c.y1, c.y2, 2, c.mode, false);
        }
        CThreadGuard guard(8, 1000);
        doc.m_nParts = 0;
        const int64_t parts = GetCellsText(&doc, nullptr, 0, c.c1, c.c2, c.y1, c.y2, 2, c.mode, false);
        EXPECT_GT(doc.m_nParts.load(), 1);
        EXPECT_EQ(parts, one);
        EXPECT_EQ(one, Model(c.c1, c.c2, c.y1, c.y2, c.mode)) << c.c1 << "-" << c.c2 << " mode " << int(c.mode);
        const std::u16string text = CopyCells(doc, c.c1, c.c2, c.y1, c.y2, 2, c.mode);
        EXPECT_EQ(int64_t(text.size()) + 1, one);
    }
}

TEST_P(CellTextCount, APartOutOfMemoryFailsTheCount)
{
    CThreadGuard guard(8, 1000);
    // The calling thread's part (the last) and a pool part.
    for (int64_t fail : {int64_t(24000), int64_t(3125)}) {
        doc.m_nFailLine = fail;
        EXPECT_EQ(GetCellsText(&doc, nullptr, 0, 0, 3, 0, 25000, 2, 0, false), int64_t(int32_t(0x8007000Eu)));
    }
    doc.m_nFailLine = -1;
    EXPECT_GT(GetCellsText(&doc, nullptr, 0, 0, 3, 0, 25000, 2, 0, false), 1);
}

INSTANTIATE_TEST_SUITE_P(Filter, CellTextCount, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "hidden" : "shown"; });

}  // namespace

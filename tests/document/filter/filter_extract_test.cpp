// Extracting filter matches into a destination document: one line per shown source line
// with a match, its matches sorted and joined (the longest of one start kept) or its first
// match, the source's line ends; seeded documents in memory and read from files against a
// model destination, the same text after the move to the temporary line file; and the
// failures (the destination out of memory, the move failing, a source line that cannot be
// read, an item that no longer applies) leaving exactly the lines before them, marked
// partial.

#include "tests/document/filter/filter_hilite_support.h"

#include "core/document/find/extract_info.h"
#include "core/document/filter/filter_line_test.h"
#include "core/document/filter/filter_matches.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/team.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/list_doc.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

using namespace filterhl;

struct CLineOut {
    std::u16string text;
    uint8_t kind;
    bool operator==(const CLineOut& o) const { return text == o.text && kind == o.kind; }
};

std::ostream& operator<<(std::ostream& out, const CLineOut& l)
{
    return out << '"' << std::string(l.text.begin(), l.text.end()) << "\" kind " << int(l.kind);
}

std::vector<CLineOut> DestLines(CDocCore& dest)
{
    std::vector<CLineOut> out;
    for (int64_t i = 0; i < dest.GetLineCount(); ++i) {
        const CStrLine* rec = dest.RecordAt(i);
        out.push_back(CLineOut{rec->GetCString(&dest), rec->GetLineEnd()});
    }
    return out;
}

/// One extraction job into a fresh destination, with the source's last line noted.
struct CJob {
    CExtractInfo info;
    CMyHeap<char16_t, 4u, 16ul> heap;
    CTestDoc dest;
    CLineBuf scratch;
    explicit CJob(const CDocCore& src)
    {
        info.m_pHeap = &heap;
        info.SetOutputOptions(0x2000000, 0, 0, 0, nullptr, 0);
        EXPECT_EQ(info.StartDestDoc(&dest), 0);
        info.SetSourceDoc(&src);
        scratch.GetBuf(16);
    }
    ov::HRESULT Run(CDocCore& src, bool all, const std::u16string& delimiter = u", ", int64_t first = 0,
                    int64_t last = -1)
    {
        return src.FilterExtractMatches(&info, first, last < 0 ? src.GetLineCount() : last, delimiter, scratch, all);
    }
};

TEST(FilterExtract, OneLinePerShownLineWithAMatch)
{
    CFilteredDoc d({u"abcx c", u"no hit", u"hidden abc", u"ab", u"c ab"});
    d.doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    ASSERT_EQ(d.Filter({Cond(u"abc"), Cond(u"ab", ovFindLogicalOr | ovFindReplaceCase), Cond(u"c", ovFindLogicalOr),
                        Cond(u"\x01", ovFindReplaceRegExp | ovFindLogicalOr)}),
              0);
    // The run set the hidden bits of the lines without a match; the extraction reads them.
    d.doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    {
        CJob job(d.doc);
        EXPECT_EQ(job.Run(d.doc, true, u"|", 2, 2), 0) << "an empty range";
        EXPECT_EQ(job.dest.GetLineCount(), 0);
    }
    {
        CJob job(d.doc);
        job.info.m_nLastLineEnd = LineEndCrLf;
        ASSERT_EQ(job.Run(d.doc, true, u"|"), 0);
        EXPECT_EQ(DestLines(job.dest), (std::vector<CLineOut>{{u"abc|c|c", LineEndLf},
                                                              {u"ab", LineEndLf},
                                                              {u"c|ab", LineEndCrLf}}))
            << "abc and ab start together: the longer is kept; c inside abc starts elsewhere and stays; "
               "the last line takes the kind the job noted for it";
    }
    {
        CJob job(d.doc);
        job.info.m_nLastLineEnd = LineEndCrLf;
        ASSERT_EQ(job.Run(d.doc, false, u"|"), 0);
        EXPECT_EQ(DestLines(job.dest), (std::vector<CLineOut>{{u"abc", LineEndLf},
                                                              {u"ab", LineEndLf},
                                                              {u"ab", LineEndCrLf}}))
            << "the first match the list gives: the first item's";
    }
}

std::u16string Joined(CPairs pairs, const std::u16string& line, const std::u16string& delimiter)
{
    std::sort(pairs.begin(), pairs.end());
    std::u16string out;
    bool any = false;
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (k + 1 < pairs.size() && pairs[k + 1].first == pairs[k].first)
            continue;
        if (any)
            out += delimiter;
        out += line.substr(size_t(pairs[k].first), size_t(pairs[k].second));
        any = true;
    }
    return out;
}

struct CSeeded {
    std::vector<std::u16string> lines;
    std::vector<uint8_t> kinds;
    std::u16string text;
    std::vector<CFilterDlgItem> conds;
    std::vector<CRefItem> ref;
};

CSeeded MakeSeeded(uint32_t seed, int count)
{
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    CSeeded s;
    const char16_t alphabet[] = u"abcAB _";
    const std::u16string words[] = {u"ab", u"abc", u"b", u"ca", u"a b"};
    const int items = 1 + int(pick(3));
    for (int i = 0; i < items; ++i) {
        const std::u16string w = words[pick(std::size(words))];
        const uint64_t flags = (pick(2) ? ovFindReplaceCase : 0) | (pick(3) == 0 ? ovFindReplaceOnlyWord : 0) |
                               (i > 0 && pick(2) ? ovFindLogicalOr : 0);
        s.conds.push_back(Cond(w, flags));
        CRefItem r;
        r.matchCase = (flags & ovFindReplaceCase) != 0;
        r.word = (flags & ovFindReplaceOnlyWord) != 0;
        r.text = r.matchCase ? w : Lower(w);
        s.ref.push_back(r);
    }
    // Outside the multi-string mode, so that every item is a compiled item.
    s.conds.push_back(Cond(u"\x01", ovFindReplaceRegExp | ovFindLogicalOr));
    const char16_t* ends[] = {u"\n", u"\r\n", u"\r"};
    const uint8_t kinds[] = {LineEndLf, LineEndCrLf, LineEndCr};
    for (int l = 0; l < count; ++l) {
        std::u16string line;
        const uint32_t n = pick(12);
        for (uint32_t k = 0; k < n; ++k)
            line += alphabet[pick(std::size(alphabet) - 1)];
        uint32_t e = pick(3);
        // A CR end before an empty line with an LF end would read as one CR LF end.
        if (line.empty() && !s.kinds.empty() && s.kinds.back() == LineEndCr)
            e = 2;
        s.lines.push_back(line);
        s.kinds.push_back(kinds[e]);
        s.text += line + ends[e];
    }
    return s;
}

/// The model destination: for every shown line, its matches joined, with its line end.
std::vector<CLineOut> ModelDest(const CSeeded& s, const CDocCore& doc, bool all, const std::u16string& delimiter)
{
    std::vector<CLineOut> out;
    const int64_t lines = doc.GetLineCount();
    for (int64_t i = 0; i < lines && size_t(i) < s.lines.size(); ++i) {
        if (doc.RecordAt(i)->m_byFlags & LINE_HIDDEN)
            continue;
        CPairs pairs;
        for (const CRefItem& r : s.ref) {
            const CPairs p = RefItemMatches(r, s.lines[size_t(i)], 0, all);
            pairs.insert(pairs.end(), p.begin(), p.end());
        }
        if (pairs.empty())
            continue;
        const std::u16string& line = s.lines[size_t(i)];
        out.push_back({all ? Joined(pairs, line, delimiter) : line.substr(size_t(pairs[0].first), size_t(pairs[0].second)),
                       s.kinds[size_t(i)]});
    }
    return out;
}

TEST(FilterExtractModel, TheDestinationEqualsTheModelInEveryStorage)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const CSeeded s = MakeSeeded(seed, 40);
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File, EDocStorage::Utf16File}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + DocStorageName(storage));
            CFilteredDoc d({});
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(d.doc, storage, s.text, file));
            ASSERT_EQ(d.Filter(s.conds), 0);
            for (const bool all : {true, false}) {
                CJob job(d.doc);
                ASSERT_EQ(job.Run(d.doc, all, u"--"), 0);
                std::vector<CLineOut> want = ModelDest(s, d.doc, all, u"--");
                // The source's last line is the empty line after the last line end: no match.
                EXPECT_EQ(DestLines(job.dest), want) << (all ? "all" : "first");
            }
        }
    }
}

/// The extractions of this scope run on `workers` workers over blocks of `blockLines`
/// lines.
class CExtractWorkers {
public:
    CExtractWorkers(int workers, int64_t blockLines)
    {
        m_seams.nBlockLines = blockLines;
        m_pSeams = ov::filter::SetFilterExtractSeamsForTest(&m_seams);
        m_nTeam = ParallelSortDetail::SetTeamThreadsForTest(workers);
        m_nMaxThread = g_nMaxThread;
        g_nMaxThread = workers;
    }
    ~CExtractWorkers()
    {
        g_nMaxThread = m_nMaxThread;
        ParallelSortDetail::SetTeamThreadsForTest(m_nTeam);
        ov::filter::SetFilterExtractSeamsForTest(m_pSeams);
    }
    CExtractWorkers(const CExtractWorkers&) = delete;
    CExtractWorkers& operator=(const CExtractWorkers&) = delete;
    ov::filter::CFilterExtractSeams m_seams;

private:
    const ov::filter::CFilterExtractSeams* m_pSeams = nullptr;
    int m_nTeam = 0;
    int m_nMaxThread = 0;
};

TEST(FilterExtractModel, TheMoveToTheTemporaryLineFileGivesTheSameText)
{
    const CSeeded s = MakeSeeded(7, 25000);
    CFilteredDoc d({});
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(d.doc, EDocStorage::Memory, s.text, file));
    ASSERT_EQ(d.Filter(s.conds), 0);
    CJob plain(d.doc);
    ASSERT_EQ(plain.Run(d.doc, true), 0);
    ASSERT_GT(plain.dest.GetLineCount(), 10000) << "enough lines for the size test to run";
    EXPECT_FALSE(plain.dest.UsesTempFile());
    // On one thread and on 15 workers (the writer moves the result while workers match).
    for (const int workers : {1, 15}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        CExtractWorkers scope(workers, 64);
        CJob moved(d.doc);
        moved.info.m_bTempDone = 0;
        moved.info.m_nTempThreshold = 1000;
        ASSERT_EQ(moved.Run(d.doc, true), 0);
        EXPECT_TRUE(moved.dest.UsesTempFile());
        EXPECT_EQ(DestLines(moved.dest), DestLines(plain.dest));
    }
    EXPECT_EQ(DestLines(plain.dest), ModelDest(s, d.doc, true, u", "));
}

int64_t g_failAt = -1;
bool StoreFailsAt(int64_t line)
{
    return line == g_failAt;
}
bool MoveFails()
{
    return true;
}

/// An extraction of every match whose destination line k cannot be stored: 0x8007000E, the
/// k lines before it exactly, the result partial and modified.
void ExpectStoreFailsAt(CDocCore& doc, const std::vector<CLineOut>& all, int64_t k)
{
    CJob job(doc);
    g_failAt = k;
    job.info.m_pfnStoreFails = StoreFailsAt;
    job.dest.m_bModified = 0;
    EXPECT_EQ(job.Run(doc, true), ov::E_OUTOFMEMORY);
    EXPECT_EQ(DestLines(job.dest), std::vector<CLineOut>(all.begin(), all.begin() + k));
    EXPECT_EQ(job.info.PartialStatus(), ov::E_FAIL);
    EXPECT_NE(job.dest.m_bModified, 0);
    g_failAt = -1;
}

/// An extraction after the last item's expression stopped compiling: 0x80004005, never a
/// partial result shown as complete, nothing written.
void ExpectABrokenItemFails(CFilteredDoc& d)
{
    static const char16_t broken[] = u"(";
    CFilterItem& item = d.doc.m_Filter.m_aFilterItem.back();
    const char16_t* saved = item.m_pszFind;
    item.m_pszFind = broken;
    CJob job(d.doc);
    EXPECT_EQ(job.Run(d.doc, true), ov::E_FAIL);
    EXPECT_EQ(job.dest.GetLineCount(), 0);
    EXPECT_EQ(job.info.m_bPartial, 1);
    item.m_pszFind = saved;
}

TEST(FilterExtractFaults, FailuresKeepExactlyTheLinesBeforeThemAndMarkThePartialResult)
{
    const CSeeded s = MakeSeeded(7, 30000);
    CFilteredDoc d({});
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(d.doc, EDocStorage::Memory, s.text, file));
    ASSERT_EQ(d.Filter(s.conds), 0);
    CJob whole(d.doc);
    ASSERT_EQ(whole.Run(d.doc, true), 0);
    const std::vector<CLineOut> all = DestLines(whole.dest);
    ASSERT_GT(all.size(), 10000u);
    for (const int64_t k : {int64_t(0), int64_t(1), int64_t(37)}) {
        SCOPED_TRACE("out of memory at line " + std::to_string(k));
        ExpectStoreFailsAt(d.doc, all, k);
    }
    for (const int workers : {1, 15}) {
        SCOPED_TRACE(testing::Message() << "the move to the temporary line file fails, " << workers << " workers");
        CExtractWorkers scope(workers, 64);
        CJob job(d.doc);
        job.info.m_bTempDone = 0;
        job.info.m_nTempThreshold = 1000;
        job.info.m_pfnTempMoveFails = MoveFails;
        EXPECT_EQ(job.Run(d.doc, true), ov::E_FAIL);
        EXPECT_EQ(DestLines(job.dest), std::vector<CLineOut>(all.begin(), all.begin() + 10000))
            << "the size test of the 10,000th line failed";
        EXPECT_EQ(job.info.m_bPartial, 1);
        EXPECT_FALSE(job.dest.UsesTempFile());
    }
    {
        SCOPED_TRACE("an item no longer applies");
        ExpectABrokenItemFails(d);
    }
}

// Lines in memory matched on 2 and 15 workers over blocks of 1 to 1,000 lines give the
// destination one thread gives, the model's, for every match and the first.
TEST(FilterExtractModel, TheWorkerPoolGivesWhatOneThreadGives)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const CSeeded s = MakeSeeded(seed, 3000);
        CFilteredDoc d({});
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(d.doc, EDocStorage::Memory, s.text, file));
        ASSERT_EQ(d.Filter(s.conds), 0);
        for (const bool all : {true, false}) {
            const std::vector<CLineOut> want = ModelDest(s, d.doc, all, u"--");
            for (const int workers : {1, 2, 15}) {
                for (const int64_t block : {int64_t(1), int64_t(7), int64_t(64), int64_t(1000)}) {
                    SCOPED_TRACE(testing::Message() << "seed " << seed << (all ? " all" : " first") << ", "
                                                    << workers << " workers, blocks of " << block);
                    CExtractWorkers scope(workers, block);
                    std::atomic<int64_t> most{0}, largest{0};
                    scope.m_seams.nWaitingUnitsPerMember = 4;
                    scope.m_seams.pMostWaiting = &most;
                    scope.m_seams.pLargestBlock = &largest;
                    CJob job(d.doc);
                    ASSERT_EQ(job.Run(d.doc, all, u"--"), 0);
                    EXPECT_EQ(DestLines(job.dest), want);
                    EXPECT_EQ(job.info.m_bPartial, 0);
                    // Past 4 units a member a member waits: at most one block a member over.
                    EXPECT_LE(most.load(), 4 * workers + workers * largest.load())
                        << "what finished blocks waiting to be written hold";
                }
            }
        }
    }
}

// On the worker pool: a destination line that cannot be stored, an item that no longer
// applies, a worker out of memory before a block; the lines before the failure exactly,
// the partial mark, and the source's text and filter as they were.
TEST(FilterExtractFaults, OnTheWorkerPoolAFailureKeepsExactlyTheLinesBeforeIt)
{
    const CSeeded s = MakeSeeded(7, 8000);
    CFilteredDoc d({});
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(d.doc, EDocStorage::Memory, s.text, file));
    ASSERT_EQ(d.Filter(s.conds), 0);
    const std::vector<std::u16string> text = ListDocLines(d.doc);
    std::vector<uint8_t> hidden;
    for (int64_t i = 0; i < d.doc.GetLineCount(); ++i)
        hidden.push_back(d.doc.RecordAt(i)->m_byFlags & LINE_HIDDEN);
    auto sourceAsItWas = [&] {
        EXPECT_EQ(ListDocLines(d.doc), text);
        for (int64_t i = 0; i < d.doc.GetLineCount(); ++i)
            ASSERT_EQ(d.doc.RecordAt(i)->m_byFlags & LINE_HIDDEN, hidden[size_t(i)]) << "line " << i;
        EXPECT_TRUE(d.doc.IsFilterApplied());
        EXPECT_EQ(d.doc.m_bModified, 0);
    };
    const std::vector<CLineOut> all = ModelDest(s, d.doc, true, u", ");
    ASSERT_GT(all.size(), 600u);
    // The destination lines that come from the source lines before line y.
    auto linesBefore = [&](int64_t y) {
        CSeeded part = s;
        part.lines.resize(std::min(part.lines.size(), size_t(y)));
        return ModelDest(part, d.doc, true, u", ");
    };
    for (const int workers : {2, 15}) {
        for (const int64_t k : {int64_t(0), int64_t(1), int64_t(37), int64_t(500)}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, line " << k << " cannot be stored");
            CExtractWorkers scope(workers, 16);
            ExpectStoreFailsAt(d.doc, all, k);
            sourceAsItWas();
        }
        for (const int64_t block : {int64_t(0), int64_t(3), int64_t(200)}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, no memory before block " << block);
            CExtractWorkers scope(workers, 16);
            scope.m_seams.nNoMemoryAtBlock = block;
            CJob job(d.doc);
            EXPECT_EQ(job.Run(d.doc, true), ov::E_OUTOFMEMORY);
            EXPECT_EQ(DestLines(job.dest), linesBefore(block * 16));
            EXPECT_EQ(job.info.PartialStatus(), ov::E_FAIL);
            sourceAsItWas();
        }
        for (const int64_t block : {int64_t(0), int64_t(3), int64_t(200)}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, no memory writing block " << block);
            CExtractWorkers scope(workers, 16);
            scope.m_seams.nNoMemoryAtWrite = block;
            CJob job(d.doc);
            EXPECT_EQ(job.Run(d.doc, true), ov::E_OUTOFMEMORY);
            EXPECT_EQ(DestLines(job.dest), linesBefore(block * 16));
            EXPECT_EQ(job.info.PartialStatus(), ov::E_FAIL);
            sourceAsItWas();
        }
        SCOPED_TRACE(testing::Message() << workers << " workers, an item no longer applies");
        CExtractWorkers scope(workers, 16);
        ExpectABrokenItemFails(d);
        sourceAsItWas();
    }
}

TEST(FilterExtractFaults, ASourceLineThatCannotBeReadEndsWithTheReadStatus)
{
    std::u16string text;
    for (int i = 1; i <= 3000; ++i) {
        const std::string number = std::to_string(i);
        text += u"some text of line " + std::u16string(number.begin(), number.end()) + u"\n";
    }
    for (const EDocStorage storage : {EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        CFilteredDoc d({});
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(d.doc, storage, text, file));
        ASSERT_TRUE(d.doc.ReadsLinesInPlace());
        ASSERT_EQ(d.Filter({Cond(u"line 2"), Cond(u"\x01", ovFindReplaceRegExp | ovFindLogicalOr)}), 0);
        std::filesystem::resize_file(std::filesystem::path(std::u16string(file->Path())), 100);
        CJob job(d.doc);
        job.dest.m_bModified = 0;
        EXPECT_EQ(job.Run(d.doc, true), E_FILTER_READ_FAULT);
        // The file no longer matches what was opened, so the first read of a shown line
        // fails: the destination holds exactly the lines before it, none.
        EXPECT_EQ(DestLines(job.dest), std::vector<CLineOut>{});
        EXPECT_EQ(job.info.m_bPartial, 1);
        EXPECT_NE(job.dest.m_bModified, 0);
    }
}

}  // namespace

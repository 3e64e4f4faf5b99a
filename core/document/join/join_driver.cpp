// The join driver: the swap, the checks, the select-all test, and everything the match
// does around the key passes, the sorts and the matching tasks, in the order the document
// object runs them.

#include "core/document/join/join_core.h"
#include "core/document/join/join_hooks.h"
#include "core/document/join/join_keys.h"

#include "core/runtime/host/csv_modes.h"
#include "core/document/doc_core.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/memory/arena.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {

// Builds the row list of a join as pairs of line numbers, first document then second, with -1 on a
// side that has no line. Match validates the documents, opens the progress display, adds the
// heading pairs and picks the key types for the match kind. MatchKeys then makes both key arrays,
// runs the matching and adds the unmatched second lines. Without a second document, Match lists
// the first document's lines instead. Failures travel as negative statuses, and the hooks,
// progress and seams of the core object are shared by these steps.
constexpr ov::HRESULT E_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_ABORT = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT E_OTHER_MODE = static_cast<ov::HRESULT>(0xA0000008u);
constexpr ov::HRESULT E_FILTERED = static_cast<ov::HRESULT>(0xA0000018u);

/// Progress display of a join and its count's message.
constexpr unsigned JoinProgressTitle = 173;
constexpr uint16_t JoinProgressMessage = 534;
constexpr int JoinProgressInterval = 20000;
/// Least lines a key pass worker takes, least first keys a matching task takes (before
/// the adaptive rule of the thread choice).
constexpr int64_t KeyPassLeastLines = 10000;
constexpr int64_t MatchLeastKeys = 100;

/// The bits a swap exchanges: each pair of a first-document and a second-document flag.
constexpr std::pair<uint32_t, uint32_t> SwappedPairs[] = {
    {ovJoinUniqueKey1, ovJoinUniqueKey2},
    {ovJoinIncludeAll1, ovJoinIncludeAll2},
    {ovJoinIgnoreHeadings1, ovJoinIgnoreHeadings2},
};

bool IsFiltered(const CDocCore* doc, const CJoinCsvHooks* hooks)
{
    return doc->IsFilterApplied() || (hooks && hooks->FastViewIsFilter(doc));
}

// Gives 0 when the flag is off or the stored count is negative. The result is not limited to the
// lines present, so a caller that needs a range inside the document clamps it itself.
int64_t HeadingLines(const CDocCore* doc, uint32_t flags, uint32_t bit)
{
    return (flags & bit) ? std::max<int64_t>(doc->m_nHeadingLines, 0) : 0;
}

/// A document that keeps line text in a temporary line file drops the texts it queued
/// for release before the passes read its lines.
void ReleaseQueuedTexts(CDocCore* doc)
{
    if (doc->UsesTempFile())
        doc->ReleasePendingLines();
}

/// The hash pass of one document through the hooks or the core's own pass.
template <class KEY>
ov::HRESULT HashKeys(CJoinCsvHooks* hooks, const CJoinSeams* seams, CDocCore* doc, std::vector<KEY>& keys,
                     CDocProgress* progress, int32_t column, uint32_t keyFlags, int64_t first, int64_t end,
                     const char16_t* separator, int32_t limit, int32_t* threads, std::vector<uint8_t>* skip)
{
    // A held document goes to the hooks, so they must be set in that case. This is also the only
    // path that receives skip; the core's own pass leaves it untouched.
    if (doc->HeldByLargeFileModel())
        return hooks->FastViewGetAllHashSplit(doc, keys, progress, column, keyFlags, first, end, separator, limit,
                                              threads, skip);
    // The column is cast to unsigned below, where -1 would become 4294967295, so the core's hash
    // pass takes no whole-line request.
    if (column < 0)
        return E_BAD_ARG;
    CThreadDataDD data;
    if (seams) {
        data.nForceSlots = seams->nKeySlots;
        data.nMinLinesForTest = seams->nKeyMinLines;
    }
    return doc->GetAllHashSplit<KEY>(data, keys, progress, uint32_t(column), keyFlags, first, end, threads,
                                     separator, limit);
}

/// Text key arrays as whole pages.
struct CPageKeys {
    // Owned by this object and freed in its destructor, so an instance must not be copied: both
    // copies would free the same pages.
    LINE_STR_LEN* p = nullptr;
    ~CPageKeys() { ov::FreePages(p); }
    bool Allocate(int64_t n)
    {
        if (n <= 0)
            return true;
        p = static_cast<LINE_STR_LEN*>(ov::AllocPages(uint64_t(n) * sizeof(LINE_STR_LEN)));
        return p != nullptr;
    }
};

/// The text heaps of the text key passes, deleted with the keys.
struct CKeyHeaps {
    // Both text key passes of MatchKeys add to this list. The copied texts must stay valid until
    // MatchKeyArrays has finished, which the scope of this object ensures.
    std::vector<CMyHeap2Base*> list;
    ~CKeyHeaps()
    {
        for (CMyHeap2Base* heap : list)
            delete heap;
    }
};

}  // namespace

// Restates a swapped request for the documents in unswapped order. It does not test ovJoinSwap,
// and a second call would flip the columns back, so it must run once per swapped request.
uint32_t CJoinCsvCore::Unswap(uint32_t flags, std::vector<CSortInfo>& columns)
{
    for (CSortInfo& c : columns)
        c.m_dwFlags ^= JoinColumnSecond;
    uint32_t out = flags & ~ovJoinSwap;
    // The tests read the original flags while out is rebuilt, so setting one bit cannot disturb
    // the test of the other. With only ovJoinUniqueKey1 set, out gets only ovJoinUniqueKey2 of
    // that pair; with both or neither set, the pair is unchanged.
    for (const auto& [a, b] : SwappedPairs) {
        out &= ~(a | b);
        if (flags & a)
            out |= b;
        if (flags & b)
            out |= a;
    }
    return out;
}

ov::HRESULT CJoinCsvCore::Check(uint32_t flags, const CDocCore* doc1, const CDocCore* doc2) const
{
    if (!doc1)
        return E_FAIL;
    // Filters are refused only for a join of two documents; a column extraction accepts them, and
    // Match leaves the hidden lines out of its pairs.
    if (doc2 && (IsFiltered(doc1, m_pHooks) || IsFiltered(doc2, m_pHooks)))
        return E_FILTERED;
    const uint32_t field = flags & JoinKindField;
    if ((flags & ovJoinFuzzy) && (field == ovJoinEndWith || field == ovJoinMatchSplitBoth || field == ovJoinMatchSplitOne))
        return E_BAD_ARG;
    return 0;
}

bool CJoinCsvCore::IsSelectAll(const std::vector<CSortInfo>& columns, const CDocCore* doc1, const CDocCore* doc2)
{
    if (!doc2)
        return false;
    if (columns.empty())
        return true;
    // The list must begin with every column of the first document, then (two documents)
    // every column of the second, each written and from its document, in order.
    // A column combined with the one before it, or a column written after them, makes
    // rows that whole lines are not: those lists go column by column.
    const int64_t c1 = std::max<int64_t>(doc1->JoinGetColumnCount(), 0);
    // A document joined with itself contributes its columns once, so c2 is 0. Negative counts
    // become 0, which keeps the unsigned comparison below valid.
    const int64_t c2 = doc2 == doc1 ? 0 : std::max<int64_t>(doc2->JoinGetColumnCount(), 0);
    if (uint64_t(c1 + c2) > columns.size())
        return false;
    for (int64_t i = 0; i < c1 + c2; ++i) {
        const CSortInfo& c = columns[size_t(i)];
        // With c1 = 3 and c2 = 2, entries 0 to 2 must name columns 0 to 2 of the first document,
        // and entries 3 and 4 columns 0 and 1 of the second.
        const bool second = i >= c1;
        const int64_t want = second ? i - c1 : i;
        if (c.m_nColumn != want || !(c.m_dwFlags & JoinColumnOutput) ||
            ((c.m_dwFlags & JoinColumnSecond) != 0) != second ||
            (c.m_dwFlags & (JoinColumnCombine | JoinColumnCoalesce)))
            return false;
    }
    for (size_t i = size_t(c1 + c2); i < columns.size(); ++i)
        if (columns[i].m_dwFlags & JoinColumnOutput)
            return false;
    return true;
}

ov::HRESULT CJoinCsvCore::Match(JoinPairs& pairs, uint32_t flags, CDocCore* doc1, int32_t column1, CDocCore* doc2,
                                int32_t column2, int32_t* threads, const char16_t* separator, int32_t limit)
{
    const uint8_t kind = JoinMatchKind(flags);
    const bool splitting = kind == JoinKindSplitBoth || kind == JoinKindSplitOne || kind == 4;
    // Only an empty separator string is refused, and only for these kinds; a null pointer passes
    // this test and reaches the key passes as it is.
    if (separator && separator[0] == 0 && splitting)
        return E_BAD_ARG;
    if (!doc1)
        return E_FAIL;
    if (doc2 && doc2->m_nCsvMode != doc1->m_nCsvMode)
        return E_OTHER_MODE;
    const int64_t lines1 = m_pHooks->JoinGetLines(doc1);
    // With two documents the modes are known to be equal by now, so testing the first one's mode
    // covers both.
    if (doc1->m_nCsvMode == 0 || !GetSVFromMode(doc1->m_nCsvMode))
        return E_FAIL;

    CDocProgress* const progress = m_pProgress;
    // The checks that return early stand above this point. From Begin to End a failure is kept in
    // status instead of being returned, so that End is reached after a failure too.
    if (progress) {
        progress->Begin(JoinProgressTitle, nullptr, false, false, false);
        progress->Start(JoinProgressInterval, lines1, JoinProgressMessage, false);
    }
    ReleaseQueuedTexts(doc1);
    ov::HRESULT status = 0;
    if (!doc2) {
        // Column extraction: the lines used, the filter's hidden ones left out.
        status = ov::RunNoMemoryScope([&] { pairs.reserve(size_t(std::max<int64_t>(lines1, 0))); });
        if (status >= 0) {
            if (doc1->HeldByLargeFileModel()) {
                status = m_pHooks->FastViewLines(doc1, lines1, pairs);
            } else {
                // The reservation covers lines1 pairs and each line adds one at most, so these
                // appends need no further memory outside the no-memory scope.
                const bool filtered = doc1->IsFilterApplied();
                for (int64_t i = 0; i < lines1; ++i)
                    if (!filtered || !doc1->IsFilterHiddenLine(i))
                        pairs.emplace_back(i, -1);
            }
        }
    } else {
        // The heading count is cut to the lines present: 5 heading lines in a document of 3 give
        // 3, so no heading pair names a line past the end.
        const int64_t h1 = std::min(HeadingLines(doc1, flags, ovJoinIgnoreHeadings1), std::max<int64_t>(lines1, 0));
        const int64_t lines2 = m_pHooks->JoinGetLines(doc2);
        const int64_t h2 = std::min(HeadingLines(doc2, flags, ovJoinIgnoreHeadings2), std::max<int64_t>(lines2, 0));
        ReleaseQueuedTexts(doc2);
        const ov::HRESULT reserved =
            ov::RunNoMemoryScope([&] { pairs.reserve(size_t(std::max<int64_t>({lines1, lines2, 0}))); });
        // A simple merge pairs all lines by position, the other kinds only the headings. Merging 3
        // lines with 5 gives (0,0), (1,1), (2,2), (-1,3), (-1,4); a key match with 2 and 1 heading
        // lines starts with (0,0), (1,-1).
        const int64_t m1 = kind == JoinKindSimpleMerge ? lines1 : h1;
        const int64_t m2 = kind == JoinKindSimpleMerge ? lines2 : h2;
        if (reserved < 0) {
            status = reserved;
        } else {
            for (int64_t i = 0; i < std::max(m1, m2); ++i)
                pairs.emplace_back(i < m1 ? i : -1, i < m2 ? i : -1);
            // A simple merge is complete after the loop above. Kinds above 4 are matched on the
            // key text itself, while the equal and split kinds use hashed keys; splitting one side
            // means whole cells in the first document and pieces in the second.
            if (kind == JoinKindSimpleMerge || lines2 <= h2)
                status = 0;
            else if (kind > 4)
                status = MatchKeys<LINE_STR_LEN, LINE_STR_LEN>(pairs, flags, kind, doc1, column1, lines1, doc2,
                                                               column2, lines2, threads, nullptr, 0);
            else if (kind == JoinKindEqual)
                status = MatchKeys<HASH_INFO256_Y, HASH_INFO256_Y>(pairs, flags, kind, doc1, column1, lines1, doc2,
                                                                   column2, lines2, threads, nullptr, 0);
            else if (kind == JoinKindSplitOne)
                status = MatchKeys<HASH_INFO256_Y, HASH_INFO256_YX>(pairs, flags, kind, doc1, column1, lines1, doc2,
                                                                    column2, lines2, threads, separator, limit);
            else if (kind == JoinKindSplitBoth)
                status = MatchKeys<HASH_INFO256_YX, HASH_INFO256_YX>(pairs, flags, kind, doc1, column1, lines1,
                                                                     doc2, column2, lines2, threads, separator,
                                                                     limit);
            else
                status = E_FAIL;
        }
    }
    // A cancel the passes finished before noticing still ends the join.
    if (status >= 0 && progress && progress->m_bCancel.load(std::memory_order_relaxed))
        status = E_ABORT;
    if (progress)
        progress->End();
    return status;
}

// KEY1 alone selects the text branch, which fills both sides as text, so LINE_STR_LEN must be
// given for both types or for neither. The list already holds the heading pairs, so rows are added
// after them.
template <class KEY1, class KEY2>
ov::HRESULT CJoinCsvCore::MatchKeys(JoinPairs& pairs, uint32_t flags, uint8_t kind, CDocCore* doc1, int32_t column1,
                                    int64_t lines1, CDocCore* doc2, int32_t column2, int64_t lines2,
                                    int32_t* threads, const char16_t* separator, int32_t limit)
{
    constexpr bool Text = std::is_same_v<KEY1, LINE_STR_LEN>;
    const int64_t h1 = std::min(HeadingLines(doc1, flags, ovJoinIgnoreHeadings1), std::max<int64_t>(lines1, 0));
    const int64_t h2 = std::min(HeadingLines(doc2, flags, ovJoinIgnoreHeadings2), std::max<int64_t>(lines2, 0));
    const int t1 = doc2->GetNumOfThreads(lines1 - h1, false, KeyPassLeastLines, true);
    const int t2 = doc2->GetNumOfThreads(lines2 - h2, false, KeyPassLeastLines, true);
    // Keys are folded unless match case or fuzzy is asked for: neither gives 0x800001, either one
    // gives 0x800000. Both documents must use the same flags, or equal cells would yield different
    // keys.
    const uint32_t keyFlags = JoinKeyUnquote | ((flags & (ovJoinMatchCase | ovJoinFuzzy)) ? 0 : JoinKeyFold);
    const CJoinSortTuning tuning = m_pSeams ? m_pSeams->sort : CJoinSortTuning{};
    CDocProgress* const progress = m_pProgress;
    const auto fractionBack = [progress] {
        if (progress)
            progress->SetFraction(0);
    };
    int32_t used = 0;
    std::vector<uint8_t> skip;
    // A held second document reports the lines to leave out through this list; otherwise the
    // pointer stays null and AppendUnmatchedSecondLines looks at the records itself.
    std::vector<uint8_t>* const skip2 = doc2->HeldByLargeFileModel() ? &skip : nullptr;

    CJoinMatchInput<KEY1, KEY2> input;
    input.pDoc1 = doc1;
    input.pDoc2 = doc2;
    input.nFlags = flags;
    input.nKind = kind;
    input.nLines1 = lines1;
    input.nLines2 = lines2;
    input.nHeadings1 = h1;
    input.nHeadings2 = h2;

    // The key arrays of either kind; whatever a pass left is freed on every way out.
    std::vector<KEY1> hashed1;
    std::vector<KEY2> hashed2;
    CPageKeys text1, text2;
    CKeyHeaps heaps;
    ov::HRESULT status = 0;
    if constexpr (Text) {
        if (!text1.Allocate(lines1 - h1) || !text2.Allocate(lines2 - h2))
            return E_NO_MEMORY;
        const CSortKeySeams* keySeams = m_pSeams ? m_pSeams->pTextKeys : nullptr;
        status = doc1->HeldByLargeFileModel()
                     ? m_pHooks->FastViewGetAllValues(doc1, text1.p, progress, column1, keyFlags, h1, lines1,
                                                      &heaps.list, &used, nullptr)
                     : GetAllValues(doc1, text1.p, progress, column1, keyFlags, h1, lines1, &heaps.list, &used,
                                    keySeams);
        if (status < 0)
            return status;
        fractionBack();
        status = doc2->HeldByLargeFileModel()
                     ? m_pHooks->FastViewGetAllValues(doc2, text2.p, progress, column2, keyFlags, h2, lines2,
                                                      &heaps.list, &used, skip2)
                     : GetAllValues(doc2, text2.p, progress, column2, keyFlags, h2, lines2, &heaps.list, &used,
                                    keySeams);
        if (status < 0)
            return status;
        SortByLengthString(text2.p, text2.p + (lines2 - h2), tuning);
        if (progress)
            progress->Start(4, lines1, JoinProgressMessage, false);
        fractionBack();
        input.pKey1 = text1.p;
        input.nKey1 = size_t(lines1 - h1);
        input.pKey2 = text2.p;
        input.nKey2 = size_t(lines2 - h2);
    } else {
        const bool split1 = kind == JoinKindSplitBoth;
        status = HashKeys(m_pHooks, m_pSeams, doc1, hashed1, progress, column1, keyFlags, h1, lines1,
                          split1 ? separator : nullptr, limit, &used, nullptr);
        if (status < 0)
            return status;
        SortJoinKeys(hashed1.data(), hashed1.data() + hashed1.size(), false, tuning);
        fractionBack();
        status = HashKeys(m_pHooks, m_pSeams, doc2, hashed2, progress, column2, keyFlags, h2, lines2,
                          kind == JoinKindEqual ? nullptr : separator, limit, &used, skip2);
        if (status < 0)
            return status;
        fractionBack();
        SortJoinKeys(hashed2.data(), hashed2.data() + hashed2.size(), true, tuning);
        fractionBack();
        // The input holds bare pointers into the vectors, so these must not be resized or
        // reordered from here until the matching is done.
        input.pKey1 = hashed1.data();
        input.nKey1 = hashed1.size();
        input.pKey2 = hashed2.data();
        input.nKey2 = hashed2.size();
    }

    const bool needMap = (flags & (ovJoinUniqueKey1 | ovJoinIncludeAll2)) != 0;
    std::vector<uint8_t> claimed;
    int32_t tasks = 0;
    status = MatchKeyArrays(pairs, input, needMap ? &claimed : nullptr, &tasks, m_pSeams ? &m_pSeams->match : nullptr);
    // The reported count is the highest of the steps and never drops below the value passed in, so
    // the caller must initialise it. With 2 passed in, t1 = 4, t2 = 3, 6 tasks and 4 used, it
    // becomes 6.
    if (threads)
        *threads = std::max({*threads, t1, t2, tasks, used});
    if (status >= 0 && (flags & ovJoinIncludeAll2)) {
        // Appending can run out of memory partway; cutting back to this size removes the partial
        // unmatched rows and keeps the earlier ones.
        const size_t before = pairs.size();
        status = ov::RunNoMemoryScope(
            [&] { AppendUnmatchedSecondLines(pairs, claimed, flags, doc2, lines2, skip2); });
        if (status < 0)
            pairs.resize(before);
    }
    return status;
}

void CJoinCsvCore::AppendUnmatchedSecondLines(JoinPairs& pairs, const std::vector<uint8_t>& claimed, uint32_t flags,
                                              CDocCore* doc2, int64_t lines2, const std::vector<uint8_t>* skip)
{
    for (int64_t i = HeadingLines(doc2, flags, ovJoinIgnoreHeadings2); i < lines2; ++i) {
        // A line beyond the end of the claim map counts as unmatched, so an empty map makes each
        // line a candidate.
        if (size_t(i) < claimed.size() && claimed[size_t(i)] == 1)
            continue;
        // With a skip list its non-zero entries decide, and a line past its end is kept. Without
        // one the record is read, and a line with no text adds no row.
        if (skip ? size_t(i) < skip->size() && (*skip)[size_t(i)] != 0
                 : doc2->RecordAt(i)->HasNoText())
            continue;
        pairs.emplace_back(-1, i);
    }
}

void CJoinCsvCore::PrepareResult(const CDocCore* doc1, CDocCore* result, uint32_t codePage)
{
    // The result's text lives in memory (or its own line file): its encoding and the code
    // page it was "opened" with are the first document's; the stored-bytes code page stays
    // the result's own, since it tells how stored lines read back.
    result->SetCodePage(codePage);
    // The first document's opening code page wins if it was set; otherwise codePage serves for
    // both calls.
    result->SetOpenCodePage(doc1->m_bOpenCodePageSet ? doc1->m_nOpenCodePage : codePage);
    result->m_bSignature = doc1->m_bSignature;
    result->SetModifiedFlag(true);
}

// The template body is in this source file, so a use from another source file links only with the
// type pairs listed here, the four that Match selects.
template ov::HRESULT CJoinCsvCore::MatchKeys<HASH_INFO256_Y, HASH_INFO256_Y>(JoinPairs&, uint32_t, uint8_t, CDocCore*,
                                                                             int32_t, int64_t, CDocCore*, int32_t,
                                                                             int64_t, int32_t*, const char16_t*,
                                                                             int32_t);
template ov::HRESULT CJoinCsvCore::MatchKeys<HASH_INFO256_Y, HASH_INFO256_YX>(JoinPairs&, uint32_t, uint8_t,
                                                                              CDocCore*, int32_t, int64_t, CDocCore*,
                                                                              int32_t, int64_t, int32_t*,
                                                                              const char16_t*, int32_t);
template ov::HRESULT CJoinCsvCore::MatchKeys<HASH_INFO256_YX, HASH_INFO256_YX>(JoinPairs&, uint32_t, uint8_t,
                                                                               CDocCore*, int32_t, int64_t,
                                                                               CDocCore*, int32_t, int64_t, int32_t*,
                                                                               const char16_t*, int32_t);
template ov::HRESULT CJoinCsvCore::MatchKeys<LINE_STR_LEN, LINE_STR_LEN>(JoinPairs&, uint32_t, uint8_t, CDocCore*,
                                                                         int32_t, int64_t, CDocCore*, int32_t,
                                                                         int64_t, int32_t*, const char16_t*, int32_t);

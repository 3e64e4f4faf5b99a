// Begin and end blocks in one pass: each boundary list compiled once, and every line of
// the range walked once on all workers. A worker walks each share of lines as if no block
// were open at its first line, and also notes the share's first end line; the shares are
// then joined in line order. A share that an open block enters keeps that block through
// its first end line, and from the line after it both walks agree (whichever way the
// share was entered, the next begin line and the next end line are the same lines), so
// only the lines before that point are mended.

#include "core/document/filter/filter_line_test.h"

#include "core/document/filter/filter_generation.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

/// One share of a block pass as its worker walked it, from a line with no block open.
struct CBlockShare {
    int64_t m_nFirst = 0;
    int64_t m_nEnd = 0;
    /// The first line passing the begin list, and the first passing the end list; -1 none.
    int64_t m_nFirstBegin = -1;
    int64_t m_nFirstEnd = -1;
    /// Blocks begun, lines shown, and 1 + the last line shown (-1: none).
    int64_t m_nBlocks = 0;
    int64_t m_nShown = 0;
    int64_t m_nShownEnd = -1;
    /// A block is open after the share's last line.
    bool m_bOpenAtEnd = false;
};

/// The shared record of a block pass: the compiled begin list (0) and end list (1), and
/// the shares the workers walked.
struct CFilterBlocksData : CFilterPassData {
    std::array<CFilterPassData*, 2> m_apLists{};
    std::array<const CFilterState*, 2> m_apStates{};
    std::vector<CBlockShare> m_aShares;
};

/// A worker of a block pass: its shares, handed to the shared record in slot order.
struct CFilterBlocksSlot : CThreadUniqueData {
    std::vector<CBlockShare> m_aShares;
    ov::HRESULT Merge(CFilterBlocksData& data, ov::HRESULT status)
    {
        if (status >= 0)
            data.m_aShares.insert(data.m_aShares.end(), m_aShares.begin(), m_aShares.end());
        return status;
    }
};

namespace {

/// One boundary list's test as a worker runs it: the worker state, the index of the
/// multi-string lists, and the line test of the list's mode and the document's storage.
struct CListTester {
    CFilterWorker w;
    ov::filter::CSimpleListIndex index[FilterSimpleLists];
    uint32_t mask = 0;
    /// Tests the line; with read, the text read holds (the line is not read again).
    int32_t (*pfnTest)(CDocCore*, CListTester&, const CStrLine*, int64_t, const CFilterWorker* read) = nullptr;
};

template <class TGet, EFilterEval TEval>
int32_t TestListLineBy(CDocCore* doc, CListTester& t, const CStrLine* rec, int64_t line)
{
    if constexpr (TEval == EFilterEval::Multi) {
        if (!TGet::Read(t.w, rec))
            return E_FILTER_READ_FAULT;
        t.w.m_pLower = nullptr;
        return ov::filter::TestMultiString(t.w, t.mask, t.index) ? 1 : 0;
    } else {
        return doc->TestFilterLine<TGet, TEval>(t.w, rec, line);
    }
}

template <class TGet, EFilterEval TEval>
int32_t TestListLine(CDocCore* doc, CListTester& t, const CStrLine* rec, int64_t line, const CFilterWorker* read)
{
    if (!read)
        return TestListLineBy<TGet, TEval>(doc, t, rec, line);
    t.w.m_pTextOf = read;
    return TestListLineBy<ov::filter::CBorrowedLine, TEval>(doc, t, rec, line);
}

template <class TGet, EFilterEval TEval>
ov::HRESULT StartTester(CDocCore* doc, CListTester& t, CFilterPassData* list, const CFilterState* state,
                        CThreadUniqueData* slot)
{
    ov::filter::StartWorker<TGet>(t.w, doc, list, slot, state);
    t.pfnTest = &TestListLine<TGet, TEval>;
    if constexpr (TEval == EFilterEval::Multi) {
        for (int k = 0; k < FilterSimpleLists; ++k) {
            const std::vector<CFindSimple>& simple = state->m_aFilterSimple[k];
            if (simple.empty())
                continue;
            t.mask |= 1u << k;
            t.index[k].Build(simple.data(), simple.data() + simple.size());
        }
        return 0;
    } else {
        return ov::filter::PrepareItems(t.w);
    }
}

using PFN_START_TESTER = ov::HRESULT (*)(CDocCore*, CListTester&, CFilterPassData*, const CFilterState*,
                                         CThreadUniqueData*);

constexpr size_t Storages = 3, Evals = 4, Getters = 2;

template <size_t I>
constexpr PFN_START_TESTER StartEntry()
{
    constexpr size_t map = I % Getters;
    constexpr size_t eval = I / Getters % Evals;
    constexpr EFilterStorage s = EFilterStorage(I / (Getters * Evals));
    using TGet = ov::filter::CLineGetter<s, s != EFilterStorage::Mem && map == 1>;
    return &StartTester<TGet, EFilterEval(eval)>;
}

template <size_t... I>
constexpr std::array<PFN_START_TESTER, sizeof...(I)> MakeStarts(std::index_sequence<I...>)
{
    return {StartEntry<I>()...};
}

/// The tester start of every storage kind, evaluation mode and getter.
constexpr auto TesterStarts = MakeStarts(std::make_index_sequence<Storages * Evals * Getters>());

PFN_START_TESTER TesterStart(const CDocCore* doc, const CFilterPassData& list, bool mapped)
{
    const size_t storage = size_t(ov::filter::FilterStorageOf(doc));
    const size_t eval = size_t(FilterEvalOf(list.m_bAllOr, list.m_bSimple));
    return TesterStarts[(storage * Evals + eval) * Getters + (mapped ? 1 : 0)];
}

/// Walks [first, end) from a line with no block open: a line before a block is hidden, a
/// line of a block shown (a block runs from a begin line through the next end line, which
/// may be the begin line itself); until the share's first end line is known, lines outside
/// a block are tested against the end list too. A line both lists test is read once.
ov::HRESULT WalkShare(CDocCore* doc, CFilterBlocksData& data, CListTester (&testers)[2], int64_t first, int64_t end,
                      CBlockShare& share)
{
    share = CBlockShare{};
    share.m_nFirst = first;
    share.m_nEnd = end;
    bool inside = false, endKnown = false;
    CStrLineArray::CIterator it;
    it.Init(doc->m_aLines, first, end, 1, first, true);
    for (int64_t line = first; line < end; ++line, it.Next()) {
        CStrLine* rec = reinterpret_cast<CStrLine*>(it.m_pCur);
        if (data.m_pfnReadFails && data.m_pfnReadFails(line))
            return E_FILTER_READ_FAULT;
        int32_t ends = -1;
        // The begin tester's text of this line, once it has read it: the end test takes it.
        const CFilterWorker* read = nullptr;
        if (!inside) {
            const int32_t begins = testers[0].pfnTest(doc, testers[0], rec, line, nullptr);
            if (begins < 0)
                return begins;
            read = &testers[0].w;
            if (!endKnown) {
                ends = testers[1].pfnTest(doc, testers[1], rec, line, read);
                if (ends < 0)
                    return ends;
            }
            if (begins) {
                inside = true;
                ++share.m_nBlocks;
                if (share.m_nFirstBegin < 0)
                    share.m_nFirstBegin = line;
            }
        }
        if (inside) {
            if (ends < 0) {
                ends = testers[1].pfnTest(doc, testers[1], rec, line, read);
                if (ends < 0)
                    return ends;
            }
            rec->m_byFlags &= uint8_t(~LINE_HIDDEN);
            ++share.m_nShown;
            share.m_nShownEnd = line + 1;
            if (ends)
                inside = false;
        } else {
            rec->m_byFlags |= LINE_HIDDEN;
        }
        if (ends > 0 && !endKnown) {
            endKnown = true;
            share.m_nFirstEnd = line;
        }
        if (data.Aborted())
            return E_PASS_ABORTED;
    }
    share.m_bOpenAtEnd = inside;
    return 0;
}

ov::HRESULT RunBlocksWorker(CDocCore* doc, CFilterBlocksData& data, CFilterBlocksSlot& slot)
{
    CListTester testers[2];
    for (size_t k = 0; k < 2; ++k) {
        const PFN_START_TESTER start = TesterStart(doc, *data.m_apLists[k], data.bMappedView != 0);
        if (const ov::HRESULT started = start(doc, testers[k], data.m_apLists[k], data.m_apStates[k], &slot);
            started < 0)
            return started;
    }
    int64_t first = slot.nBlockFirst, end = slot.nBlockEnd;
    for (;;) {
        if (first < end) {
            CBlockShare share;
            if (const ov::HRESULT walked = WalkShare(doc, data, testers, first, end, share); walked < 0)
                return walked;
            slot.m_aShares.push_back(share);
        }
        if (!ClaimNextBlock(data, first, end))
            break;
    }
    return 0;
}

/// What the joined shares of a block run give: lines shown, blocks, the first begin line
/// and the end of the last shown line (-1 none).
struct CBlockJoin {
    int64_t shown = 0;
    int64_t blocks = 0;
    int64_t start = -1;
    int64_t shownEnd = -1;
};

/// Joins the shares of [first, end) in line order: a share an open block enters shows its
/// lines up to that block's end (or up to the share's first begin line, from which its own
/// walk showed them). False when the shares do not cover the range one after another.
bool JoinShares(CDocCore& doc, std::vector<CBlockShare>& shares, int64_t first, int64_t end, CBlockJoin& join)
{
    std::sort(shares.begin(), shares.end(),
              [](const CBlockShare& a, const CBlockShare& b) { return a.m_nFirst < b.m_nFirst; });
    int64_t at = first;
    bool open = false;
    for (const CBlockShare& s : shares) {
        if (s.m_nFirst != at)
            return false;
        at = s.m_nEnd;
        if (!open) {
            join.blocks += s.m_nBlocks;
            join.shown += s.m_nShown;
            if (join.start < 0 && s.m_nFirstBegin >= 0)
                join.start = s.m_nFirstBegin;
            if (s.m_nShownEnd >= 0)
                join.shownEnd = s.m_nShownEnd;
            open = s.m_bOpenAtEnd;
            continue;
        }
        const int64_t blockEnd = s.m_nFirstEnd < 0 ? s.m_nEnd : s.m_nFirstEnd + 1;
        const int64_t mended = std::min(s.m_nFirstBegin < 0 ? s.m_nEnd : s.m_nFirstBegin, blockEnd);
        doc.SetAllFlags(4, s.m_nFirst, mended);
        join.shown += s.m_nShown + (mended - s.m_nFirst);
        // The walk's first block is the open block when it begins before that ends.
        const bool joined = s.m_nFirstBegin >= 0 && (s.m_nFirstEnd < 0 || s.m_nFirstBegin <= s.m_nFirstEnd);
        join.blocks += s.m_nBlocks - (joined ? 1 : 0);
        join.shownEnd = std::max(blockEnd, s.m_nShownEnd);
        open = s.m_nFirstEnd < 0 || s.m_bOpenAtEnd;
    }
    return at == end;
}

/// Moves the compiled state of one filter state into another (the busy guard, the condition
/// list and the highlight's caches stay).
void SwapCompiled(CFilterState& a, CFilterState& b)
{
    a.m_aFilterItem.swap(b.m_aFilterItem);
    for (int k = 0; k < FilterSimpleLists; ++k)
        a.m_aFilterSimple[k].swap(b.m_aFilterSimple[k]);
    std::swap(a.m_FilterHeap.m_hHeap, b.m_FilterHeap.m_hHeap);
    std::swap(a.m_FilterHeap.m_bBorrowed, b.m_FilterHeap.m_bBorrowed);
    std::swap(a.m_nFilterLastOr, b.m_nFilterLastOr);
}

}  // namespace

ov::HRESULT CDocCore::ThreadFilterBlocksCore(CFilterBlocksData* data, CFilterBlocksSlot* worker)
{
    ov::HRESULT status = 0;
    auto body = [&] {
        OnThreadStart(data, worker);
        status = RunBlocksWorker(this, *data, *worker);
    };
    if (!ov::CallCatchNoMemory(body))
        status = ov::E_OUTOFMEMORY;
    if (status < 0 && status != E_PASS_ABORTED)
        data->Fail(status);
    return status;
}

ov::HRESULT CDocCore::FilterBlocksHeld(int64_t first, int64_t end, const std::vector<CFilterDlgItem>& begins,
                                       const std::vector<CFilterDlgItem>& ends,
                                       const std::vector<CFilterDlgItem>& others, bool quiet, int64_t* count,
                                       int64_t* blocks, CDocProgress* progress, CFilterNotice& notice)
{
    // Each boundary list is compiled once, before any line changes: one that cannot be
    // used (no usable condition, an expression, a range or a linked file refused) fails
    // the run first.
    CFilterState states[2];
    CFilterPassData lists[2];
    const std::vector<CFilterDlgItem>* boundaries[2] = {&begins, &ends};
    for (size_t k = 0; k < 2; ++k) {
        FreeFilterConditions();
        EFilterRoute route = EFilterRoute::Pass;
        if (const ov::HRESULT compiled = CompileFilterList(*boundaries[k], quiet, 1, progress, notice, lists[k], route);
            compiled < 0)
            return compiled;
        if (route != EFilterRoute::Pass)
            return ov::E_FAIL;
        SwapCompiled(m_Filter, states[k]);
    }
    CBlockJoin join;
    if (first < end) {
        CFilterBlocksData data;
        data.m_nWholeFirst = data.m_nFirst = first;
        data.m_nEnd = end;
        data.m_pProgress = progress;
        data.nForceSlots = m_nFilterWorkersForTest;
        data.nMinLinesForTest = m_nFilterLinesForTest;
        if (m_pFilterSeams)
            data.m_pfnReadFails = m_pFilterSeams->pfnBlockReadFails;
        for (size_t k = 0; k < 2; ++k) {
            data.m_apLists[k] = &lists[k];
            data.m_apStates[k] = &states[k];
        }
        ov::HRESULT status = WalkMapViews<CFilterBlocksData, CFilterBlocksSlot, &CDocCore::ThreadFilterBlocksCore>(
            this, data, nullptr, 0, nullptr);
        if (const int32_t failure = data.m_nFailure.load(std::memory_order_acquire); failure < 0)
            status = failure;
        if (status < 0)
            return status;
        if (!JoinShares(*this, data.m_aShares, first, end, join))
            return ov::E_FAIL;
    }
    if (blocks)
        *blocks += join.blocks;
    if (count)
        *count = others.empty() ? join.shown : 0;
    if (!others.empty()) {
        // The other conditions hide the block lines that fail them; no block leaves an
        // empty range.
        const int64_t restrictEnd = join.shownEnd < 0 ? first : join.shownEnd;
        const int64_t restrictFirst = std::min(join.start < 0 ? end : join.start, restrictEnd);
        return FilterCSVHeld(restrictFirst, restrictEnd, others, quiet, count, nullptr, 2, nullptr, progress, notice);
    }
    // The compiled state left for the highlight is the list the last boundary search
    // used: the end list when the last block reaches the range end, else the begin list.
    const bool endsLast = first >= end || (join.blocks > 0 && join.shownEnd == end);
    FreeFilterConditions();
    SwapCompiled(m_Filter, states[endsLast ? 1 : 0]);
    return 0;
}

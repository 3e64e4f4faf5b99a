// The search highlight of a batch: every find string of the batch lists, the plain ones as
// the document's four plain-string lists with their texts in the highlight heap, the
// expressions and number ranges as highlight strings.

#include "core/document/colour/find_matchers.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/memory/heap_ready.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

/// A group of at least this many plain strings is copied in parallel.
constexpr size_t ParallelCopyFrom = 0x40000;
/// The pages of a group's text block from this size on are made present before the copy.
constexpr size_t PopulateFromBytes = 0x100000;
/// A highlight string of an expression or number-range item: its text and the flags the
/// highlight keeps (a plain string that ignores case lowered, as every highlight is).
CFindHilite HiliteOf(const CReplaceItem& item)
{
    CFindHilite entry{std::u16string(item.m_pszFind, size_t(std::max(item.m_nFind, 0))),
                      item.m_nFlags & ov::FindHiliteKeptFlags};
    if (!(entry.m_nFlags & ov::FindHiliteKeepsCase) && !entry.m_strFind.empty())
        MakeLowerFast(entry.m_strFind.data(), entry.m_strFind.data(), long(entry.m_strFind.size()));
    return entry;
}

/// The text blocks of the four groups of the highlight being replaced, as the document
/// recorded them when it took them from its heap. The large ones are offered again to
/// groups of at least half their size, so that a block is never kept much larger than its
/// texts; the rest are freed before any new block is taken.
struct COldTextBlocks {
    char16_t* m_apBlock[4] = {};
    size_t m_anUnits[4] = {};
    size_t m_anWritten[4] = {};

    /// The smallest unused large block that holds `need` units and at most twice that, with
    /// how many of its units were written before; -1 when none does.
    int Take(size_t need)
    {
        int best = -1;
        for (int g = 0; g < 4; ++g)
            if (m_apBlock[g] && m_anUnits[g] * 2 >= PopulateFromBytes && m_anUnits[g] >= need &&
                m_anUnits[g] / 2 <= need && (best < 0 || m_anUnits[best] > m_anUnits[g]))
                best = g;
        return best;
    }

    /// Frees the blocks no group took (taken ones are null).
    void FreeUnused(void* heap)
    {
        for (char16_t*& p : m_apBlock) {
            if (p)
                ov::PrivateHeapFree(heap, p);
            p = nullptr;
        }
    }
};

/// How one group is cut for the copy and where its texts go.
struct CGroupPlan {
    bool m_bParallel = false;
    /// The units of the blocks are summed on the pool, in the copy's own round (a fresh
    /// block: nothing waits for the group's size before it is taken).
    bool m_bSumOnPool = false;
    size_t m_nStep = 0;
    size_t m_nBlocks = 0;
    /// Where each block's texts begin in the group's text block; the last is the group's units.
    std::vector<size_t> m_anStarts;
    /// The old block the group writes again (null: a fresh block) and its units so far written.
    char16_t* m_pReuse = nullptr;
    size_t m_nReuseUnits = 0;
    size_t m_nReuseWritten = 0;
};

/// The units block b of a group takes in its text block: its texts and a NUL each. Four
/// sums at once, so that the additions (each after its bound and widening) overlap.
template <class TSimple>
size_t BlockUnits(const std::vector<TSimple>& items, const CGroupPlan& plan, size_t b)
{
    size_t i = b * plan.m_nStep;
    const size_t end = std::min(items.size(), i + plan.m_nStep);
    size_t s0 = end - i, s1 = 0, s2 = 0, s3 = 0;
    for (; i + 4 <= end; i += 4) {
        s0 += size_t(std::max(items[i].m_nFind, 0));
        s1 += size_t(std::max(items[i + 1].m_nFind, 0));
        s2 += size_t(std::max(items[i + 2].m_nFind, 0));
        s3 += size_t(std::max(items[i + 3].m_nFind, 0));
    }
    for (; i < end; ++i)
        s0 += size_t(std::max(items[i].m_nFind, 0));
    return s0 + s1 + s2 + s3;
}

/// Where a group's texts go: the text block, and the bytes [from, from + bytes) of it whose
/// pages are made present before the texts are written (none: bytes 0).
struct CGroupPlace {
    char16_t* m_pText = nullptr;
    char* m_pFrom = nullptr;
    uint64_t m_nBytes = 0;
};

/// Waits until flag is set: briefly by looking at it again (it is set within microseconds
/// when the members wait for the text block), then asleep.
void WaitUntilSet(const std::atomic<uint8_t>& flag)
{
    for (int spin = 0; spin < 2048; ++spin) {
        if (flag.load(std::memory_order_acquire))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    while (!flag.load(std::memory_order_acquire))
        flag.wait(0, std::memory_order_acquire);
}

void MarkSet(std::atomic<uint8_t>& flag)
{
    flag.store(1, std::memory_order_release);
    flag.notify_all();
}

/// The copy of a parallel group on the pool. With the sums on the pool, the blocks' units
/// are summed first and the calling thread takes the text block (`place()`, which may run
/// out of memory) once it has claimed every sum; otherwise the plan holds the starts and place()
/// runs before the round. sizeEntries() sizes the entries without allocating,
/// write(b, entries, texts) writes block b's entries, its texts or both. False when memory
/// ran out in place(): nothing was written (the entries may be sized).
template <class TSimple, class TPlace, class TSize, class TWrite>
bool CopyGroupOnPool(CGroupPlan& plan, const std::vector<TSimple>& items, const TPlace& place,
                     const TSize& sizeEntries, const TWrite& write)
{
    // One round does it all, its tasks claimed in this order: the blocks' sums (when on the
    // pool), as many page tasks as a team has members, each making present one huge-page
    // run of the block after another (runs not yet taken, slice by slice: the runs are the
    // longest tasks, so the first members to be free take them), the entries sized
    // (value-initialised), each block's entries once the entries are sized, each block's
    // texts once the slices under them are present (the marks only order the work for
    // speed: making pages present changes no byte). When the runs are fewer than the
    // members, the others write the entries while the kernel fills pages. With no page to
    // fill the texts come before the entries, written while the entries are sized.
    // Apart from the text block, a task waits only for tasks claimed before it, which are
    // running, so those waits end (also when the loop runs on one thread, in order). The
    // text block is taken by the calling thread in the first task after the sums it claims,
    // summing again any block whose sum is not in yet, so it never waits for another member:
    // the other members wait for the block in at most one task each, and the tasks after
    // the sums outnumber the team's members, so the calling thread claims one.
    constexpr int Slices = ov::CPagePieces::Slices;
    const int64_t blocks = int64_t(plan.m_nBlocks);
    const int64_t sums = plan.m_bSumOnPool ? blocks : 0;
    const int64_t pageTasks = std::clamp(ParallelSortDetail::TeamThreads(), 1, 1024);
    const int64_t sizing = sums + pageTasks, firstWrite = sizing + 1;

    // Set up by `lay` once the text block is there, read by the tasks after `placed`.
    CGroupPlace where;
    ov::CPagePieces runs;
    int64_t runCount = 0;
    std::unique_ptr<std::atomic<uint8_t>[]> present;
    bool textsFirst = false, failed = false;
    // The blocks in the order their texts are written. When every run has a member of its
    // own, by the slice of its run each begins in (every run's first slice, then every
    // run's second, ...), so that the writers follow all the runs being filled at once
    // instead of waiting behind the first; with more runs than that the runs are filled in
    // turn, and the blocks keep their order so that the writers follow the first runs.
    std::vector<size_t> order(plan.m_nBlocks);
    auto lay = [&] {
        where = place();
        runs = ov::PagePiecesOf(where.m_pFrom, where.m_nBytes);
        runCount = std::max<int64_t>(runs.m_nCount, 0);
        present.reset(new std::atomic<uint8_t>[size_t(runCount) * Slices]());
        textsFirst = runCount == 0;
        const bool slicesFirst = runCount < ParallelSortDetail::TeamThreads();
        const auto sliceOf = [&](size_t b) {
            const char* begin = reinterpret_cast<const char*>(where.m_pText + plan.m_anStarts[b]);
            return slicesFirst && runCount > 0 && begin >= where.m_pFrom ? size_t(runs.SliceIndexOf(begin) % Slices)
                                                                          : 0;
        };
        size_t firsts[Slices + 1] = {};
        for (size_t b = 0; b < plan.m_nBlocks; ++b)
            ++firsts[sliceOf(b) + 1];
        for (int slice = 0; slice < Slices; ++slice)
            firsts[slice + 1] += firsts[slice];
        for (size_t b = 0; b < plan.m_nBlocks; ++b)
            order[firsts[sliceOf(b)]++] = b;
    };
    std::atomic<uint8_t> placed{0}, sized{0};
    std::atomic<int64_t> nextRun{0};
    // The blocks' units as the sum tasks give them (NotSummed: not yet).
    constexpr size_t NotSummed = ~size_t(0);
    std::unique_ptr<std::atomic<size_t>[]> units;
    bool callerPlaced = false;  // the calling thread's own
    if (plan.m_bSumOnPool) {
        units.reset(new std::atomic<size_t>[plan.m_nBlocks]);
        for (size_t b = 0; b < plan.m_nBlocks; ++b)
            units[b].store(NotSummed, std::memory_order_relaxed);
    } else {
        lay();
        callerPlaced = true;
        placed.store(1, std::memory_order_relaxed);
    }
    // On the calling thread, inside a scope of its own (it may not escape from a task while
    // members run): the sums added up into the starts, the block taken and laid out. A block
    // whose sum is not in yet (its member was held up) is summed again here rather than
    // waited for: either sum is the same.
    const auto placeOnCaller = [&] {
        for (size_t b = 0; b < plan.m_nBlocks; ++b) {
            size_t n = units[b].load(std::memory_order_acquire);
            if (n == NotSummed)
                n = BlockUnits(items, plan, b);
            plan.m_anStarts[b + 1] = plan.m_anStarts[b] + n;
        }
        failed = !ov::CallCatchNoMemory(lay);
        MarkSet(placed);
    };
    ParallelSortDetail::ParallelForThread(firstWrite + 2 * blocks, int64_t(1), [&](int64_t k, int member) {
        if (k < sums) {
            units[size_t(k)].store(BlockUnits(items, plan, size_t(k)), std::memory_order_release);
            return;
        }
        if (member == 0 && !callerPlaced) {
            callerPlaced = true;
            placeOnCaller();
        }
        if (k == sizing) {
            sizeEntries();
            MarkSet(sized);
            return;
        }
        WaitUntilSet(placed);
        if (failed)
            return;
        if (k < sizing) {
            // Slice by slice, so that the texts over each slice are written while the kernel
            // fills the next.
            for (int64_t run; (run = nextRun.fetch_add(1, std::memory_order_relaxed)) < runCount;) {
                for (int slice = 0; slice < Slices; ++slice) {
                    runs.PopulateSlice(run, slice);
                    MarkSet(present[size_t(run) * Slices + size_t(slice)]);
                }
            }
        } else if ((k < firstWrite + blocks) != textsFirst) {
            WaitUntilSet(sized);
            write(size_t((k - firstWrite) % blocks), true, false);
        } else {
            const size_t b = order[size_t((k - firstWrite) % blocks)];
            const char* begin = reinterpret_cast<const char*>(where.m_pText + plan.m_anStarts[b]);
            const char* end = reinterpret_cast<const char*>(where.m_pText + plan.m_anStarts[b + 1]);
            if (runCount > 0 && end > where.m_pFrom && begin < end)
                for (int64_t j = runs.SliceIndexOf(std::max(begin, static_cast<const char*>(where.m_pFrom)));
                     j <= runs.SliceIndexOf(end - 1); ++j)
                    WaitUntilSet(present[size_t(j)]);
            write(b, false, true);
        }
    });
    return !failed;
}

}  // namespace

template <class TSimple>
void CDocCore::SetFindHiliteMultiCore(const std::vector<TSimple>* lists, const std::vector<CReplaceItem>& regexItems,
                                      const std::vector<CReplaceItem>& rangeItems)
{
    // The old highlight goes; the lists keep their capacity. Its heap stays when this
    // document owns it, and so do the groups' large text blocks: a group of about the same
    // size is written into one of them again instead of into fresh pages, whose first
    // touches would cost more than the copy (a batch highlighted again, a batch that grew).
    COldTextBlocks old;
    void* kept = nullptr;
    if (m_FindSimpleHeap.m_hHeap && !m_FindSimpleHeap.m_bBorrowed && m_bFindHiliteMulti) {
        kept = m_FindSimpleHeap.m_hHeap;
        std::copy(std::begin(m_apFindSimpleBlock), std::end(m_apFindSimpleBlock), old.m_apBlock);
        std::copy(std::begin(m_anFindSimpleBlockUnits), std::end(m_anFindSimpleBlockUnits), old.m_anUnits);
        std::copy(std::begin(m_anFindSimpleBlockWritten), std::end(m_anFindSimpleBlockWritten), old.m_anWritten);
        m_FindSimpleHeap.m_hHeap = nullptr;
    }
    ClearFindHiliteState();
    m_FindSimpleHeap.m_hHeap = kept;

    // First every group's need: the group in blocks of consecutive items (on one thread a
    // single block, else items / (hardware threads x 16) each, at least one item), the
    // units of each block (a text and its NUL each), then where each block's texts begin.
    CGroupPlan plans[4];
    const bool oldBlocks = std::any_of(std::begin(old.m_apBlock), std::end(old.m_apBlock),
                                       [](const char16_t* block) { return block != nullptr; });
    const size_t parts = size_t(std::clamp(ParallelSortDetail::TeamThreads(), 1, 1024)) * 16;
    for (int group = 0; group < 4; ++group) {
        const std::vector<TSimple>& items = lists[group];
        CGroupPlan& plan = plans[group];
        const size_t n = items.size();
        if (n == 0)
            continue;
        plan.m_bParallel = g_nMaxThread >= 2 && n >= ParallelCopyFrom;
        plan.m_nStep = plan.m_bParallel ? std::max<size_t>(n / parts, 1) : n;
        plan.m_nBlocks = (n + plan.m_nStep - 1) / plan.m_nStep;
        plan.m_anStarts.assign(plan.m_nBlocks + 1, 0);
        // A fresh block's need is summed on the pool, in the copy's round (no group then
        // takes an old block, so no need is asked for before). Otherwise on the calling
        // thread, also for a parallel group: one pass over the lengths is shorter than
        // waking the pool for it.
        plan.m_bSumOnPool = plan.m_bParallel && !oldBlocks;
        if (plan.m_bSumOnPool)
            continue;
        for (size_t b = 0; b < plan.m_nBlocks; ++b)
            plan.m_anStarts[b + 1] = plan.m_anStarts[b] + BlockUnits(items, plan, b);
    }
    // Then the old blocks go to the groups that fit them, and the others are freed before
    // any new block is taken, so that the memory at a time is never the old and the new
    // highlight together.
    for (int group = 0; group < 4; ++group) {
        CGroupPlan& plan = plans[group];
        if (plan.m_nBlocks == 0 || plan.m_bSumOnPool)
            continue;
        const int taken = old.Take(plan.m_anStarts.back());
        if (taken < 0)
            continue;
        plan.m_pReuse = old.m_apBlock[taken];
        plan.m_nReuseUnits = old.m_anUnits[taken];
        plan.m_nReuseWritten = old.m_anWritten[taken];
        old.m_apBlock[taken] = nullptr;
    }
    old.FreeUnused(m_FindSimpleHeap.m_hHeap);

    for (int group = 0; group < 4; ++group) {
        const std::vector<TSimple>& items = lists[group];
        std::vector<CFindSimple>& entries = m_aFindSimple[group];
        CGroupPlan& plan = plans[group];
        if (items.empty())
            continue;
        // The entries' memory is taken here; they are sized below (no allocation then).
        entries.reserve(items.size());
        EnsureHeapReady(m_FindSimpleHeap);
        const size_t n = items.size();
        // The text block is taken on the calling thread inside the command's out-of-memory
        // scope (for a block whose size is summed on the pool, inside the copy's round, in
        // a scope of its own, and the escape raised again once the round ended): the
        // workers only copy, so no escape can start on a worker thread.
        CGroupPlace where;
        const auto place = [&] {
            if (m_bFindHiliteBlockFailForTest || m_nFindHiliteBlockFailGroupForTest == group)
                ov::RaiseNoMemory();
            const size_t need = plan.m_anStarts.back();
            char16_t* text = plan.m_pReuse;
            size_t written = plan.m_nReuseWritten;
            if (!text) {
                text = static_cast<char16_t*>(ov::PrivateHeapAlloc(m_FindSimpleHeap.m_hHeap, need * 2));
                if (!text)
                    ov::RaiseNoMemory();
                written = 0;
                m_anFindSimpleBlockUnits[group] = need;
            } else {
                m_anFindSimpleBlockUnits[group] = plan.m_nReuseUnits;
                m_nFindSimpleReusedGroups = uint8_t(m_nFindSimpleReusedGroups | (1u << group));
            }
            m_apFindSimpleBlock[group] = text;
            m_anFindSimpleBlockWritten[group] = std::max(written, need);
            // The pages of a large text block not written before are made present first: a
            // fault at each page's first write costs far more than the copy.
            const bool populate = need > written && (need - written) * 2 >= PopulateFromBytes;
            where = CGroupPlace{text, reinterpret_cast<char*>(text + written),
                                populate ? uint64_t(need - written) * 2 : 0};
            return where;
        };
        // Block b's entries, its texts, or both. Each text is asked for a dozen items ahead:
        // the texts lie apart from the items, and waiting for each in turn was most of the copy.
        const auto write = [&](size_t b, bool withEntries, bool withTexts) {
            char16_t* at = where.m_pText + plan.m_anStarts[b];
            for (size_t i = b * plan.m_nStep, end = std::min(n, i + plan.m_nStep); i < end; ++i) {
                const int32_t length = std::max(items[i].m_nFind, 0);
                if (withTexts) {
                    if (i + 12 < end)
                        __builtin_prefetch(items[i + 12].m_pszFind);
                    std::memcpy(at, items[i].m_pszFind, size_t(length) * 2);
                    at[length] = 0;
                }
                if (withEntries)
                    entries[i] = CFindSimple{at, length};
                at += size_t(length) + 1;
            }
        };
        if (!plan.m_bParallel) {
            place();
            entries.resize(n);
            if (where.m_nBytes)
                ov::PopulatePages(where.m_pFrom, where.m_nBytes);
            write(0, true, true);
            continue;
        }
        if (!CopyGroupOnPool(plan, items, place, [&] { entries.resize(n); }, write)) {
            entries.clear();
            ov::RaiseNoMemory();
        }
    }

    // No plain string: no heap either, as when the old one went with the old highlight.
    if (kept && std::all_of(std::begin(m_aFindSimple), std::end(m_aFindSimple),
                            [](const std::vector<CFindSimple>& list) { return list.empty(); }))
        ClearFindHiliteState();

    m_aFindHilite.reserve(regexItems.size() + rangeItems.size());
    for (const CReplaceItem& item : regexItems)
        m_aFindHilite.push_back(HiliteOf(item));
    for (const CReplaceItem& item : rangeItems)
        m_aFindHilite.push_back(HiliteOf(item));
    m_bFindHiliteMulti = 1;
}

template void CDocCore::SetFindHiliteMultiCore<CReplaceSimple>(const std::vector<CReplaceSimple>*,
                                                               const std::vector<CReplaceItem>&,
                                                               const std::vector<CReplaceItem>&);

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
#include <cstring>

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

/// The text blocks of the four groups of the highlight being replaced (each group's texts
/// are one block, its first entry at the block's start). The large ones are offered again
/// to groups of at least half their size, so that a block is never kept much larger than
/// its texts; the rest are freed once the new groups are written.
struct COldTextBlocks {
    char16_t* block[4] = {};
    size_t units[4] = {};

    /// The smallest unused large block that holds `need` units and at most twice that; null
    /// when none does.
    char16_t* Take(size_t need)
    {
        int best = -1;
        for (int g = 0; g < 4; ++g)
            if (block[g] && units[g] * 2 >= PopulateFromBytes && units[g] >= need && units[g] / 2 <= need &&
                (best < 0 || units[g] < units[best]))
                best = g;
        if (best < 0)
            return nullptr;
        char16_t* p = block[best];
        block[best] = nullptr;
        return p;
    }

    /// Frees the blocks no group took.
    void FreeUnused(void* heap)
    {
        for (char16_t*& p : block) {
            ov::PrivateHeapFree(heap, p);
            p = nullptr;
        }
    }
};

COldTextBlocks OldTextBlocks(void* heap, const std::vector<CFindSimple> (&groups)[4])
{
    COldTextBlocks old;
    for (int g = 0; g < 4; ++g) {
        if (groups[g].empty())
            continue;
        auto* p = const_cast<char16_t*>(groups[g].front().m_pszFind);
        if (!ov::PrivateHeapValidate(heap, p))
            continue;
        old.block[g] = p;
        old.units[g] = ov::PrivateHeapSize(heap, p) / 2;
    }
    return old;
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
        old = OldTextBlocks(kept, m_aFindSimple);
        m_FindSimpleHeap.m_hHeap = nullptr;
    }
    ClearFindHiliteState();
    m_FindSimpleHeap.m_hHeap = kept;

    for (int group = 0; group < 4; ++group) {
        const std::vector<TSimple>& items = lists[group];
        std::vector<CFindSimple>& entries = m_aFindSimple[group];
        entries.resize(items.size());
        if (items.empty())
            continue;
        EnsureHeapReady(m_FindSimpleHeap);
        // The group in blocks of consecutive items: on one thread a single block, else
        // items / (hardware threads x 16) each, at least one item.
        const size_t n = items.size();
        const bool parallel = g_nMaxThread >= 2 && n >= ParallelCopyFrom;
        const size_t parts = size_t(std::clamp(ParallelSortDetail::TeamThreads(), 1, 1024)) * 16;
        const size_t step = parallel ? std::max<size_t>(n / parts, 1) : n;
        const size_t blocks = (n + step - 1) / step;
        const auto forBlocks = [&](auto&& body) {
            if (parallel)
                ParallelSortDetail::ParallelFor(blocks, size_t(1), body);
            else
                body(size_t(0));
        };
        // The units of each block (a text and its NUL each), then where each block's texts
        // begin in the one block of the heap that holds the whole group.
        std::vector<size_t> starts(blocks + 1, 0);
        forBlocks([&](size_t b) {
            size_t units = 0;
            for (size_t i = b * step, end = std::min(n, i + step); i < end; ++i)
                units += size_t(std::max(items[i].m_nFind, 0)) + 1;
            starts[b + 1] = units;
        });
        for (size_t b = 0; b < blocks; ++b)
            starts[b + 1] += starts[b];
        // The block is taken here, on the calling thread inside the command's out-of-memory
        // scope: the workers below only copy, so no escape can start on a worker thread.
        if (m_bFindHiliteBlockFailForTest)
            ov::RaiseNoMemory();
        auto* text = old.Take(starts[blocks]);
        const bool fresh = !text;
        if (fresh)
            text = static_cast<char16_t*>(ov::PrivateHeapAlloc(m_FindSimpleHeap.m_hHeap, starts[blocks] * 2));
        if (!text)
            ov::RaiseNoMemory();
        // Every block writes only its own entries and units. The pages of a large text block
        // are made present one call per block first: a fault at each page's first write costs
        // far more than the copy, and each block takes its pages on its own thread.
        const bool populate = fresh && starts[blocks] * 2 >= PopulateFromBytes;
        forBlocks([&](size_t b) {
            char16_t* at = text + starts[b];
            if (populate)
                ov::PopulatePages(at, (starts[b + 1] - starts[b]) * 2);
            for (size_t i = b * step, end = std::min(n, i + step); i < end; ++i) {
                const int32_t length = std::max(items[i].m_nFind, 0);
                std::memcpy(at, items[i].m_pszFind, size_t(length) * 2);
                at[length] = 0;
                entries[i] = CFindSimple{at, length};
                at += size_t(length) + 1;
            }
        });
    }

    old.FreeUnused(m_FindSimpleHeap.m_hHeap);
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

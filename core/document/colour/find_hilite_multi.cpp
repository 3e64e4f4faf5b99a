// The search highlight of a batch: every find string of the batch lists, the plain ones as
// the document's four plain-string lists with their texts in the highlight heap, the
// expressions and number ranges as highlight strings.

#include "core/document/colour/find_matchers.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/heap_ready.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <cstring>

namespace {

/// A group of at least this many plain strings is copied in parallel.
constexpr size_t ParallelCopyFrom = 0x40000;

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

}  // namespace

template <class TSimple>
void CDocCore::SetFindHiliteMultiCore(const std::vector<TSimple>* lists, const std::vector<CReplaceItem>& regexItems,
                                      const std::vector<CReplaceItem>& rangeItems)
{
    // The old highlight goes with its heap; the lists keep their capacity.
    ClearFindHiliteState();

    for (int group = 0; group < 4; ++group) {
        const std::vector<TSimple>& items = lists[group];
        std::vector<CFindSimple>& entries = m_aFindSimple[group];
        entries.resize(items.size());
        if (items.empty())
            continue;
        EnsureHeapReady(m_FindSimpleHeap);
        // One block for the whole group, taken here inside the command's out-of-memory
        // scope: the workers below only copy, so no escape can start on a worker thread.
        size_t units = 0;
        for (const TSimple& item : items)
            units += size_t(std::max(item.m_nFind, 0)) + 1;
        if (m_bFindHiliteBlockFailForTest)
            ov::RaiseNoMemory();
        auto* block = static_cast<char16_t*>(ov::PrivateHeapAlloc(m_FindSimpleHeap.m_hHeap, units * 2));
        if (!block)
            ov::RaiseNoMemory();
        char16_t* at = block;
        for (size_t i = 0; i < items.size(); ++i) {
            const int32_t length = std::max(items[i].m_nFind, 0);
            entries[i] = CFindSimple{at, length};
            at += size_t(length) + 1;
        }
        const auto copy = [&](size_t i) {
            char16_t* to = const_cast<char16_t*>(entries[i].m_pszFind);
            const size_t length = size_t(entries[i].m_nFind);
            std::memcpy(to, items[i].m_pszFind, length * 2);
            to[length] = 0;
        };
        if (g_nMaxThread >= 2 && items.size() >= ParallelCopyFrom) {
            const size_t parts = size_t(std::clamp(ParallelSortDetail::TeamThreads(), 1, 1024)) * 16;
            ParallelSortDetail::ParallelFor(items.size(), std::max<size_t>(items.size() / parts, 1), copy);
        } else {
            for (size_t i = 0; i < items.size(); ++i)
                copy(i);
        }
    }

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

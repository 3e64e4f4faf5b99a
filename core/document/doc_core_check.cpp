// The whole-array check that every line's text lies in a live arena block.

#include "core/document/doc_core.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

struct CPtrRange {
    uintptr_t m_nStart;
    uintptr_t m_nEnd;
};

bool ComparePtrRange(const CPtrRange& a, const CPtrRange& b)
{
    return a.m_nEnd < b.m_nEnd;
}

}  // namespace

bool CDocCore::VerifyAllValidPtr() const
{
    std::vector<CPtrRange> ranges;
    ranges.push_back({0, 1});
    for (const CTextHeap* heap : m_aHeaps) {
        for (size_t i = size_t(heap->m_nUnused); i < heap->m_apBlocks.size(); ++i) {
            const CVirtualMap* block = heap->m_apBlocks[i];
            ranges.push_back({uintptr_t(block->m_pBase), uintptr_t(block->m_pEnd)});
        }
    }
    ranges.push_back({uintptr_t(&EmptyStrStruct), uintptr_t(&EmptyStrStruct) + 1});
    std::sort(ranges.begin(), ranges.end(), ComparePtrRange);
    std::vector<CPtrRange> merged;
    for (const CPtrRange& r : ranges) {
        if (!merged.empty() && merged.back().m_nEnd == r.m_nStart)
            merged.back().m_nEnd = r.m_nEnd;
        else
            merged.push_back(r);
    }
    std::atomic<bool> valid{true};
    auto check = [&](const auto& rec) {
        const uintptr_t p = uintptr_t(rec.m_pText);
        auto it = std::upper_bound(merged.begin(), merged.end(), p,
                                   [](uintptr_t value, const CPtrRange& r) { return value < r.m_nEnd; });
        if (it == merged.end() || it->m_nStart > p)
            valid.store(false, std::memory_order_relaxed);
    };
    const_cast<CStrLineArray&>(m_aLines).ForEachT<CStrLineSm, CStrLine>(0, m_aLines.m_nCount, check);
    return valid.load();
}

#pragma once
// CStrLineArray::ForEachT: the per-record loop over the array, one body per
// layout (single block or chunked) and record kind, on the parallel loop.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"

namespace ov::detail {
/// Lines from which record passes run on the parallel loop.
inline constexpr int64_t ParallelRecordPassLinesDefault = 0x40000;
/// The threshold the record passes read: the default, lowered by a test that takes the
/// parallel road on a few lines (set before a pass, never during one).
inline int64_t ParallelRecordPassLines = ParallelRecordPassLinesDefault;

/// Block size of a parallel record pass over n lines: n / (16 x hardware threads).
inline int64_t RecordPassBlock(int64_t n)
{
    int threads = ParallelSortDetail::TeamThreads();
    if (threads < 1)
        threads = 1;
    if (threads > 1024)
        threads = 1024;
    return n / (16 * int64_t(threads));
}

template <class TRecord, bool TChunked, class TOp>
void ForEachBody(const CStrLineArray& array, int64_t first, int64_t last, TOp& op)
{
    const int64_t n = last - first;
    char* single = array.m_apChunks.empty() ? nullptr : array.m_apChunks[0];
    const int64_t per = array.m_nLinesPerChunk;
    auto body = [&](int64_t k) {
        int64_t i = first + k;
        char* rec;
        if constexpr (TChunked)
            rec = array.m_apChunks[size_t(i / per)] + (i % per) * int64_t(sizeof(TRecord));
        else
            rec = single + i * int64_t(sizeof(TRecord));
        op(*reinterpret_cast<TRecord*>(rec));
    };
    int64_t block = RecordPassBlock(n);
    if (g_nMaxThread < 2 || n < ParallelRecordPassLines || block == 0) {
        for (int64_t k = 0; k < n; ++k)
            body(k);
        return;
    }
    ParallelSortDetail::ParallelFor<int64_t>(n, block, body);
}
}  // namespace ov::detail

template <class TSmall, class TFull, class TOp>
void CStrLineArray::ForEachT(int64_t first, int64_t last, TOp&& op)
{
    static_assert(sizeof(TSmall) == SmallRecordBytes && sizeof(TFull) == FullRecordBytes);
    if (first < 0)
        first = 0;
    if (last > m_nCount)
        last = m_nCount;
    if (first >= last || m_apChunks.empty())
        return;
    const bool chunked = m_nLinesPerChunk != 0;
    if (m_bSmall) {
        if (chunked)
            ov::detail::ForEachBody<TSmall, true>(*this, first, last, op);
        else
            ov::detail::ForEachBody<TSmall, false>(*this, first, last, op);
    } else {
        if (chunked)
            ov::detail::ForEachBody<TFull, true>(*this, first, last, op);
        else
            ov::detail::ForEachBody<TFull, false>(*this, first, last, op);
    }
}

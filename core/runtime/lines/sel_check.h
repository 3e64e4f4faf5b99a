#pragma once
// CheckSelArray: whether a multi-selection is fit for line-wise work (every selection
// within one line, no line named twice). Box replace checks it before it hands a large
// insertion to the document; the line sort checks it before it moves line records.
// Header-only: the document core's sort uses it below the view library.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

/// A selection spans more than one line.
constexpr int32_t SelSpansLines = int32_t(0xA0000016u);
/// Two neighbouring selections start on the same line.
constexpr int32_t SelSameLine = int32_t(0xA0000017u);

/// Iterations (elements 1 ... n - 1) from which the check runs on the worker pool when
/// g_nMaxThread is 2 or more.
constexpr int64_t SelCheckParallelDefault = 0x40000;

/// Checks a multi-selection stored bottom-first. TOneLine: a selection whose start line
/// differs from its end line gives SelSpansLines. TSameLineAllowed false: an element
/// that starts on the line of the element before it gives SelSameLine (the array is
/// ordered, so then every selection names a different line). 0 when fit (also for an
/// empty array). Columns are not looked at. On one thread the code is that of the last
/// offending element, SelSameLine winning when one element breaks both rules; in parallel
/// it is the code of any offending element. parallelFrom: iterations from which the
/// pool is used (tests lower it).
template <bool TOneLine, bool TSameLineAllowed>
int32_t CheckSelArray(const std::vector<CSel>& sels, int64_t parallelFrom = SelCheckParallelDefault)
{
    const int64_t n = int64_t(sels.size());
    if (n == 0)
        return 0;
    if (TOneLine && sels[0].m_nStartLine != sels[0].m_nEndLine)
        return SelSpansLines;
    if (n == 1)
        return 0;
    if (!TSameLineAllowed && sels[1].m_nStartLine == sels[0].m_nStartLine)
        return SelSameLine;
    std::atomic<int32_t> status{0};
    auto check = [&](int64_t i) {
        const CSel& s = sels[size_t(i + 1)];
        if (TOneLine && s.m_nStartLine != s.m_nEndLine)
            status.store(SelSpansLines, std::memory_order_release);
        if (!TSameLineAllowed && s.m_nStartLine == sels[size_t(i)].m_nStartLine)
            status.store(SelSameLine, std::memory_order_release);
    };
    const int64_t m = n - 1;
    if (m >= parallelFrom && g_nMaxThread >= 2) {
        const int64_t threads = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 1024);
        ParallelSortDetail::ParallelFor<int64_t>(m, m / (16 * threads), check);
    } else {
        for (int64_t i = 0; i < m; ++i)
            check(i);
    }
    return status.load(std::memory_order_acquire);
}

#pragma once
// CheckSelArray: whether a multi-selection is fit for line-wise work (every selection
// within one line, no line named twice). Box replace checks it before it hands a large
// insertion to the document; the line sort checks it before it moves line records.

#include "core/view/sel.h"

#include <cstdint>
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
int32_t CheckSelArray(const std::vector<CSel>& sels, int64_t parallelFrom = SelCheckParallelDefault);

extern template int32_t CheckSelArray<true, false>(const std::vector<CSel>&, int64_t);

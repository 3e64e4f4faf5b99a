#pragma once
// Column widths from the separator positions of a layout (the right edge of each column)
// and back: a width the user changes moves every later position, so layouts are compared
// and measured by their widths. Edges are held within 0 to 2^31 - 1, sums taken in 64 bits.

#include <algorithm>
#include <cstdint>
#include <vector>

/// The width of every column (the first from 0).
template <class Width>
std::vector<Width> OVColumnWidths(const std::vector<int32_t>& edges)
{
    std::vector<Width> widths(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        widths[i] = Width(int64_t(edges[i]) - (i ? edges[i - 1] : 0));
    return widths;
}

/// Puts the edges of widths into edges, each held within 0 to INT32_MAX.
template <class Width>
void OVStoreColumnEdges(std::vector<int32_t>& edges, const std::vector<Width>& widths)
{
    edges.resize(widths.size());
    int64_t right = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        right = std::clamp<int64_t>(right + int64_t(widths[i]), 0, INT32_MAX);
        edges[i] = int32_t(right);
    }
}

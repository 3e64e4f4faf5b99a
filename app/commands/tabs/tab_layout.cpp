// The tab layout (see tab_layout.h).

#include "app/commands/tabs/tab_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// The width below which the tabs share what is left equally (water filling), never below 40.
double ShrinkCap(std::vector<double> sorted, double available)
{
    // Ascending order lets each pass settle the narrowest tab left, so whatever it leaves unused
    // is shared among the wider ones.
    std::sort(sorted.begin(), sorted.end());
    double passed = 0;
    size_t left = sorted.size();
    for (double width : sorted) {
        // For widths 50, 100 and 200 in 300 the shares are 100, 125 and 150; 200 is the first
        // width to reach its share, so the cap is 150 and the two narrower tabs keep their width.
        const double share = (available - passed) / double(left);
        if (width >= share)
            return std::max(share, OVTabShrunkWidthMin);
        passed += width;
        --left;
    }
    return OVTabShrunkWidthMin;
}

}  // namespace

std::vector<COVRect> OVTabLayout(std::span<const double> widths, double available, int64_t widthMode, double fixedWidth,
                                 int64_t adjustMode, bool stretchRows, int64_t* rows, bool* overflow)
{
    const double fixed = std::clamp(fixedWidth, OVTabFixedWidthMin, OVTabFixedWidthMax);
    // Keeps the width positive for the shares and stretch factors computed from it.
    available = std::max(available, 1.0);
    std::vector<double> width(widths.begin(), widths.end());
    double sum = 0;
    for (double& w : width) {
        if (widthMode == 1)
            w = std::min(w, fixed);
        else if (widthMode == 2)
            w = fixed;
        sum += w;
    }
    std::vector<int64_t> row(width.size(), 0);
    int64_t rowCount = width.empty() ? 0 : 1;
    bool over = false;
    if (width.empty()) {
    } else if (adjustMode == 1 && sum > available) {
        const double cap = ShrinkCap(width, available);
        double total = 0;
        for (double& w : width) {
            // Rounding down keeps the sum of the capped widths from creeping past the available
            // width.
            w = std::floor(std::min(cap, w));
            total += w;
        }
        // Only the minimum width can cause this: ten tabs of 100 in 300 have a share of 30, are
        // held at 40 and total 400.
        over = total > available + 0.5;
    } else if (adjustMode == 2 && sum > available) {
        double running = 0;
        int64_t current = 0;
        for (size_t i = 0; i < width.size(); ++i) {
            width[i] = std::min(width[i], available);
            // The test for a non-empty row stops a tab as wide as the bar from leaving an empty
            // row before it. Three tabs of 120 in 300 give rows of two and one.
            if (running > 0 && running + width[i] > available) {
                ++current;
                running = 0;
            }
            row[i] = current;
            running += width[i];
        }
        rowCount = current + 1;
        // The loop stops at the last row, whose index is current. A row of two 120 tabs in 300 has
        // the factor 1.25, so each becomes 150.
        if (stretchRows)
            for (size_t first = 0; first < width.size() && row[first] < current;) {
                size_t end = first;
                double rowSum = 0;
                while (end < width.size() && row[end] == row[first])
                    rowSum += width[end++];
                const double factor = rowSum == 0 ? 1 : available / rowSum;
                for (size_t i = first; i < end; ++i)
                    width[i] = std::floor(width[i] * factor);
                first = end;
            }
    } else {
        over = sum > available + 0.5;
    }
    std::vector<COVRect> rects;
    rects.reserve(width.size());
    double x = 0;
    for (size_t i = 0; i < width.size(); ++i) {
        if (i > 0 && row[i] != row[i - 1])
            x = 0;
        rects.push_back({x, double(row[i]), width[i], 1});
        x += width[i];
    }
    if (rows)
        *rows = rowCount;
    if (overflow)
        *overflow = over;
    return rects;
}

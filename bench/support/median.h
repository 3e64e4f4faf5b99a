#pragma once
// Median: the middle of a benchmark's timed values (the mean of the two middle ones for an
// even count; 0 for none).

#include <algorithm>
#include <vector>

namespace ov::bench {

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace ov::bench

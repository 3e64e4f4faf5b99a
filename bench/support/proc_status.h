#pragma once
// Resident memory of the benchmark process: a field of /proc/self/status, and the reset of
// its peak, for the benchmarks that report memory as a multiple of the document's.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace ov::bench {

/// The value of a field of /proc/self/status named with its colon ("VmRSS:", "VmHWM:"), in
/// kB; 0 when the field is not there.
inline int64_t StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

/// Resets the peak resident size ("VmHWM:") to the current one.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace ov::bench

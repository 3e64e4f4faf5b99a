#pragma once
// System memory figures that decide between memory and temporary files: physical memory,
// available memory and the memory load, read from sysconf and /proc/meminfo.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace ov {

/// Physical memory in bytes (pages x page size); 0 when unknown.
std::uint64_t GetTotalPhysicalMemory();
/// The same as `ov::GetTotalPhysicalMemory` (no page-file size here).
std::uint64_t GetTotalPageFile();
/// Memory available for new allocations without swapping (MemAvailable), bytes; 0 when
/// unknown.
std::uint64_t GetAvailPageFile();
/// Memory load in percent, 0 to 100: (MemTotal - MemAvailable) x 100 / MemTotal, rounded
/// down; 0 when unknown.
std::uint32_t GetMemoryLoad();

/// A source of the memory load in percent.
using PFN_MemoryLoadSource = std::uint32_t (*)();
/// Sets the process-wide source of the memory load a document reads when it has no source of
/// its own (null: `GetMemoryLoad`, the machine's); returns the one set before. Test mains set a
/// fixed load so that no run depends on the machine's memory.
PFN_MemoryLoadSource SetProcessMemoryLoadSource(PFN_MemoryLoadSource source);
/// The memory load of the process-wide source (`SetProcessMemoryLoadSource`), else the
/// machine's as `CMemoryLoadCache` keeps it (read again once its interval has passed).
std::uint32_t ProcessMemoryLoad();

/// The machine's memory load read at most once per interval of a monotonic clock; the value
/// read last stands between (the history asks at every step it opens, and a Replace All of
/// many hits opens one per hit: a read of /proc/meminfo each time cost most of the work).
/// Safe from any thread: the stamp and the load share one word.
class CMemoryLoadCache {
public:
    static constexpr std::uint64_t IntervalMs = 50;
    /// The load `read` gives, read again when `nowMs` is `IntervalMs` or more past the last read
    /// (or nothing was read yet).
    std::uint32_t Load(std::uint64_t nowMs, PFN_MemoryLoadSource read);

private:
    std::atomic<std::uint64_t> m_word {0};  // (stamp + 1) << 8 | load; 0: never read
};

namespace posix {
/// One figure of /proc/meminfo text, in bytes (the file gives kB); false when missing.
bool MeminfoBytes(std::string_view meminfo, std::string_view key, std::uint64_t& bytes);
/// The memory load of /proc/meminfo text, as `ov::GetMemoryLoad`.
std::uint32_t MemoryLoadFromMeminfo(std::string_view meminfo);
}  // namespace posix

}  // namespace ov

// Memory status.

#include "core/runtime/memory/memory_status.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace ov {
namespace {

// /proc/meminfo into buffer (no allocation); its length, 0 on failure.
std::size_t ReadMeminfo(char* buffer, std::size_t capacity)
{
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t used = 0;
    // A read may return only part of the text, so reading goes on until end of file, an error or a
    // full buffer; bytes already read still count after an error.
    while (used < capacity) {
        ssize_t got = read(fd, buffer + used, capacity - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    return used;
}

// The text lives in this frame's buffer, so fn must return a value and not a view into it. Text
// beyond 8192 bytes is cut off.
template <class TFn>
auto WithMeminfo(TFn fn)
{
    char buffer[8192];
    return fn(std::string_view(buffer, ReadMeminfo(buffer, sizeof buffer)));
}

}  // namespace

namespace posix {

bool MeminfoBytes(std::string_view meminfo, std::string_view key, std::uint64_t& bytes)
{
    // Lines read "Key:      12345 kB".
    for (std::size_t at = 0; at < meminfo.size();) {
        std::size_t end = meminfo.find('\n', at);
        std::string_view line = meminfo.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? meminfo.size() : end + 1;
        // The colon must follow the key directly, so "Mem" does not match "MemTotal:". The length
        // test comes first and keeps the index inside the line.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') continue;
        std::uint64_t value = 0;
        bool digits = false;
        for (char c : line.substr(key.size() + 1)) {
            if (c >= '0' && c <= '9') {
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
                digits = true;
            } else if (digits) {
                break;
            }
        }
        if (!digits) return false;
        // A line "MemTotal: 16 kB" gives 16384; without the unit the number is taken as it stands.
        bytes = line.find("kB") != std::string_view::npos ? value * 1024 : value;
        return true;
    }
    return false;
}

std::uint32_t MemoryLoadFromMeminfo(std::string_view meminfo)
{
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    if (!MeminfoBytes(meminfo, "MemTotal", total) || !MeminfoBytes(meminfo, "MemAvailable", available)) return 0;
    // Keeps the unsigned subtraction below from wrapping and the division from a zero divisor.
    if (total == 0 || available >= total) return 0;
    // Multiplying first keeps the fraction until the end: total 1000 and available 255 give 74.
    return static_cast<std::uint32_t>((total - available) * 100 / total);
}

}  // namespace posix

std::uint64_t GetTotalPhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageBytes = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure, which the casts would turn into a huge size.
    if (pages <= 0 || pageBytes <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes);
}

std::uint64_t GetTotalPageFile()
{
    return GetTotalPhysicalMemory();
}

std::uint64_t GetAvailPageFile()
{
    return WithMeminfo([](std::string_view text) {
        std::uint64_t bytes = 0;
        return posix::MeminfoBytes(text, "MemAvailable", bytes) ? bytes : 0;
    });
}

std::uint32_t GetMemoryLoad()
{
    return WithMeminfo(posix::MemoryLoadFromMeminfo);
}

namespace {
std::atomic<PFN_MemoryLoadSource> g_pfnProcessMemoryLoad {nullptr};
}  // namespace

PFN_MemoryLoadSource SetProcessMemoryLoadSource(PFN_MemoryLoadSource source)
{
    return g_pfnProcessMemoryLoad.exchange(source);
}

std::uint32_t CMemoryLoadCache::Load(std::uint64_t nowMs, PFN_MemoryLoadSource read)
{
    // One load of the word yields a stamp and a load percentage from the same store.
    const std::uint64_t word = m_word.load(std::memory_order_relaxed);
    if (word != 0) {
        const std::uint64_t stamp = (word >> 8) - 1;
        // Another thread may have stored a later stamp than this nowMs; the first test then forces
        // a new read instead of a wrapped difference.
        if (nowMs >= stamp && nowMs - stamp < IntervalMs)
            return std::uint32_t(word & 0xFF);
    }
    // The load has only the low 8 bits; a larger value would spill into the stamp.
    const std::uint32_t load = std::min<std::uint32_t>(read(), 0xFF);
    // At nowMs 0 the stored stamp is 1, so the word differs from "never read" even with load 0.
    // Threads that find the value stale together each read, and the last store stands.
    m_word.store(((nowMs + 1) << 8) | load, std::memory_order_relaxed);
    return load;
}

namespace {

std::uint64_t MonotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
}

CMemoryLoadCache g_MachineLoad;

}  // namespace

std::uint32_t ProcessMemoryLoad()
{
    const PFN_MemoryLoadSource source = g_pfnProcessMemoryLoad.load(std::memory_order_relaxed);
    // A source that was set is called every time, past the cache.
    return source ? source() : g_MachineLoad.Load(MonotonicMs(), GetMemoryLoad);
}

}  // namespace ov

// The memory load a test names for a started editor (see test_memory_load.h).

#include "app/shell/test_memory_load.h"

#include "core/runtime/memory/memory_status.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Atomic because TestMemoryLoad is handed over as a plain function, which can carry no value of
// its own, and may be called from any thread.
std::atomic<std::uint32_t> g_nTestMemoryLoad {0};

std::uint32_t TestMemoryLoad()
{
    return g_nTestMemoryLoad.load(std::memory_order_relaxed);
}

}  // namespace

std::optional<std::uint32_t> OVParseTestMemoryLoad(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    std::uint32_t load = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        // The check after each digit keeps load at 100 or less before the next one, so it never
        // exceeds 1009 and a long run of digits cannot wrap; "007" gives 7.
        load = load * 10 + std::uint32_t(*p - '0');
        if (load > 100)
            return std::nullopt;
    }
    return load;
}

bool OVTakeTestMemoryLoad()
{
    return OVTakeTestMemoryLoadFrom(std::getenv(OVTestMemoryLoadVariable));
}

bool OVTakeTestMemoryLoadFrom(const char* text)
{
    // An unset variable stays silent, while an empty one reaches the message below.
    if (!text)
        return false;
    const std::optional<std::uint32_t> load = OVParseTestMemoryLoad(text);
    if (!load) {
        std::fprintf(stderr, "Orvane: %s holds no memory load from 0 to 100; the machine's is read\n",
                     OVTestMemoryLoadVariable);
        return false;
    }
    // Stored before the source is installed, so that no reader gets the initial 0.
    g_nTestMemoryLoad.store(*load, std::memory_order_relaxed);
    ov::SetProcessMemoryLoadSource(TestMemoryLoad);
    return true;
}

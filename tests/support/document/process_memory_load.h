#pragma once
// CProcessMemoryLoadForTheCase: the process-wide memory load (`ov::SetProcessMemoryLoadSource`)
// fixed at a value for one case, and the source set before given back at its end;
// ProcessLoadCases: the rows of a check that reads the load without a source of its own (the
// process's load high or low, and high with the document's own source low).

#include "core/runtime/memory/memory_status.h"

#include <atomic>
#include <cstdint>

namespace ov::test {

class CProcessMemoryLoadForTheCase {
public:
    explicit CProcessMemoryLoadForTheCase(std::uint32_t load) : m_before(ov::SetProcessMemoryLoadSource(Read))
    {
        Load().store(load, std::memory_order_relaxed);
    }
    ~CProcessMemoryLoadForTheCase() { ov::SetProcessMemoryLoadSource(m_before); }
    CProcessMemoryLoadForTheCase(const CProcessMemoryLoadForTheCase&) = delete;
    CProcessMemoryLoadForTheCase& operator=(const CProcessMemoryLoadForTheCase&) = delete;

private:
    static std::atomic<std::uint32_t>& Load()
    {
        static std::atomic<std::uint32_t> load {0};
        return load;
    }
    static std::uint32_t Read() { return Load().load(std::memory_order_relaxed); }

    ov::PFN_MemoryLoadSource m_before;
};

struct CProcessLoadCase {
    const char* name;
    std::uint32_t processLoad;
    bool documentLow;  // the document's own source reads 10
    bool highSeen;     // the check sees a high load
};

inline constexpr CProcessLoadCase ProcessLoadCases[] = {
    {"the process's load high", 100, false, true},
    {"the process's load low", 10, false, false},
    {"the process's load high, the document's own low", 100, true, false},
};

}  // namespace ov::test

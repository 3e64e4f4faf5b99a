#pragma once
// CProcessMemoryLoadForTheCase: the process-wide memory load (`ov::SetProcessMemoryLoadSource`)
// fixed at a value for one case, and the source set before given back at its end.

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

}  // namespace ov::test

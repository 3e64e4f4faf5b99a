#pragma once
// A fixed memory load for the process while a test runs: commands that choose their road by
// the machine's memory load (work on the pool or not, keep old text or not) take the same
// road on a busy machine as on an idle one.

#include "core/runtime/memory/memory_status.h"

#include <cstdint>

namespace ov::test {

/// While alive, every read of the process's memory load answers 10 percent; the source
/// before comes back at the end.
class CFixedMemoryLoad {
public:
    CFixedMemoryLoad() : m_before(ov::SetProcessMemoryLoadSource([] { return std::uint32_t(10); })) {}
    ~CFixedMemoryLoad() { ov::SetProcessMemoryLoadSource(m_before); }
    CFixedMemoryLoad(const CFixedMemoryLoad&) = delete;
    CFixedMemoryLoad& operator=(const CFixedMemoryLoad&) = delete;

private:
    ov::PFN_MemoryLoadSource m_before;
};

}  // namespace ov::test

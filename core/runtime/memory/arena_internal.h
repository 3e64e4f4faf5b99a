#pragma once
// The platform calls of the arena blocks, gathered in one table so that tests
// can simulate memory load, missing pages, a full disk or a failed reservation.

#include "core/runtime/platform/files.h"

#include <cstddef>
#include <cstdint>

namespace ov::detail {

struct CArenaPlatform {
    /// Memory load in percent (0 to 100).
    uint32_t (*pfnGetMemoryLoad)();
    /// Anonymous zero-filled pages, or null.
    void* (*pfnAllocPages)(uint64_t n);
    void (*pfnFreePages)(void* p);
    /// Free bytes on the volume of the folder; false when unknown.
    bool (*pfnGetFreeDiskSpace)(const char16_t* folder, uint64_t& bytes);
    /// Allocates the disk blocks of the file's first `bytes` bytes (the file
    /// grows to that size); 0 or an errno value.
    int (*pfnReserveFileSpace)(ov::FileHandle file, uint64_t bytes);
    /// Makes the pages of [p, p + n) present (a hint, as `ov::PopulatePages`).
    void (*pfnPopulatePages)(void* p, uint64_t n);
};

/// The table in use; tests replace entries and restore DefaultArenaPlatform().
CArenaPlatform& ArenaPlatform();
/// The table of the real platform calls.
CArenaPlatform DefaultArenaPlatform();

} // namespace ov::detail

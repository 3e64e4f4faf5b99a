#pragma once
// The process-wide registry of mapped regions: the length of every region the core maps,
// kept under its start address, and a fixed table of read-only file views that the
// map-fault handler reads without locks.

#include <cstdint>

namespace ov::posix {

/// Faults in a read-only file view outside a guarded access are answered with zero pages at
/// most this far: to the end of the 1 MiB window (aligned in the address space) that holds
/// the fault.
constexpr std::uintptr_t ZeroFillWindowBytes = 0x100000;

/// Records a mapped region, replacing any record with the same start. Thread-safe.
void RememberRegion(void* start, std::uint64_t length);

/// Records a view of a mapped file. A read-only view is also published to the fault
/// handler's table (when the table of 4,096 views is full, the view still works but a
/// fault outside a guarded access in it is not answered with zeros). Thread-safe.
void RememberFileView(void* start, std::uint64_t length, bool readOnly);

/// Removes the record of start (and its fault-table entry) and returns its length, or 0
/// when there is none. Thread-safe.
std::uint64_t ForgetRegion(void* start);

/// The recorded length of the region starting at start, or 0. Thread-safe.
std::uint64_t RegionLength(const void* start);

/// Async-signal-safe: finds the read-only file view containing address in the fault table,
/// without locks or allocation. True with its start and length when found.
bool FindReadOnlyFileView(const void* address, std::uintptr_t& start, std::uint64_t& length) noexcept;

/// Async-signal-safe: records that the window of address in the read-only file view that
/// starts at start was answered with zeros. True the first time for that window while the
/// view stays mapped (or when the view keeps no record), false after; unmapping the view
/// forgets its windows.
bool MarkZeroFilledWindow(std::uintptr_t start, const void* address) noexcept;

}  // namespace ov::posix

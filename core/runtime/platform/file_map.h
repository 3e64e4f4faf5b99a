#pragma once
// File mappings: a mapping object made from an open file, then shared views of all or part
// of it. Every view is recorded in the region registry, so unmapping needs only its address.

#include "core/runtime/platform/files.h"
#include "core/runtime/platform/status.h"

#include <cstdint>

namespace ov {

/// Makes a writable mapping object of length bytes; a shorter file is extended (never
/// shortened). map is null on failure. The object owns a duplicate of the descriptor.
HRESULT CreateFileMapRW(FileHandle file, std::uint64_t length, void*& map);
/// Makes a read-only mapping object; a length of 0 means the file's current size. Null on
/// failure (reason in the last error).
void* CreateFileMapRO(FileHandle file, std::uint64_t length);

/// Maps the whole length from offset 0; address null on failure.
HRESULT MapViewRW(void* map, void*& address);
/// Maps length bytes from offset (page-aligned); a length of 0 means to the end of the
/// mapping. Read and write when the object is writable, read only otherwise.
HRESULT MapViewRangeRW(void* map, std::uint64_t offset, std::uint64_t length, void*& address);
/// As `ov::MapViewRangeRW`, returning the address or null.
void* MapViewRangeRO(void* map, std::uint64_t offset, std::uint64_t length);

/// Unmaps a view by its start address: 0x80070057 (last error EINVAL) when the address
/// starts no recorded view, else 0 or the failure status of `munmap`.
HRESULT UnmapView(void* address);
/// The same as `ov::UnmapView`.
HRESULT TryUnmapView(void* address);
/// Tells the system how a view will be read: in order (sequential) or at random. Advice
/// only; nothing fails.
void AdviseViewAccess(const void* address, std::uint64_t length, bool sequential);
/// Lets the system take back the memory of the whole pages inside [address, address +
/// length) of a read-only view: the bytes stay readable (a later read fetches them from the
/// file again), but they no longer count in the process's resident memory. Advice only.
void ReleaseViewPages(const void* address, std::uint64_t length);
/// Closes the object's descriptor and frees it; its views stay valid until unmapped.
void CloseMap(void* map);

}  // namespace ov

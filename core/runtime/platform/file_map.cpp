// File mappings over mmap.

#include "core/runtime/platform/file_map.h"

#include "core/runtime/memory/region_registry.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {
namespace {

// Owns fd, which CloseMap closes. nLength is the limit for offsets and the end that a view length
// of 0 stands for.
struct CFileMap {
    int fd;
    std::uint64_t nLength;
    bool bWritable;
};

CFileMap* NewMap(FileHandle file, std::uint64_t length, bool writable)
{
    // The duplicate lets the caller close its own handle while the mapping object lives on.
    int fd = fcntl(FileDescriptor(file), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return new CFileMap{fd, length, writable};
}

}  // namespace

HRESULT CreateFileMapRW(FileHandle file, std::uint64_t length, void*& map)
{
    map = nullptr;
    struct stat st;
    if (fstat(FileDescriptor(file), &st) != 0) return LastErrorFailure();
    if (static_cast<std::uint64_t>(st.st_size) < length
        && ftruncate(FileDescriptor(file), static_cast<off_t>(length)) != 0) {
        return LastErrorFailure();
    }
    // NewMap gives null only when fcntl failed, so errno still holds the reason for the next line.
    map = NewMap(file, length, true);
    return map ? S_OK : LastErrorFailure();
}

void* CreateFileMapRO(FileHandle file, std::uint64_t length)
{
    CFileMap* map = NewMap(file, length, false);
    // A length given by the caller is taken as it is; only 0 needs the file's size.
    if (map == nullptr || length != 0) return map;
    struct stat st;
    if (fstat(map->fd, &st) != 0) {
        CloseMap(map);
        return nullptr;
    }
    map->nLength = static_cast<std::uint64_t>(st.st_size);
    return map;
}

HRESULT MapViewRW(void* map, void*& address)
{
    return MapViewRangeRW(map, 0, 0, address);
}

HRESULT MapViewRangeRW(void* map, std::uint64_t offset, std::uint64_t length, void*& address)
{
    address = nullptr;
    auto* m = static_cast<CFileMap*>(map);
    // An offset equal to nLength passes here, but with length 0 it leaves nothing to map, and mmap
    // refuses an empty range with EINVAL.
    if (offset > m->nLength) {
        errno = EINVAL;
        return E_INVALIDARG;
    }
    if (length == 0) length = m->nLength - offset;
    int protection = m->bWritable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* p = mmap(nullptr, length, protection, MAP_SHARED, m->fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) return LastErrorFailure();
    // munmap needs the length, and UnmapView gets only an address, so it must be recorded here.
    posix::RememberFileView(p, length, !m->bWritable);
    address = p;
    return S_OK;
}

void* MapViewRangeRO(void* map, std::uint64_t offset, std::uint64_t length)
{
    void* address = nullptr;
    // The status can be dropped because address stays null on every failure; errno keeps the
    // reason.
    MapViewRangeRW(map, offset, length, address);
    return address;
}

HRESULT UnmapView(void* address)
{
    // Takes the record out and gives its length; 0 means that no view was recorded at this
    // address, so a second unmap ends here without reaching munmap.
    std::uint64_t length = posix::ForgetRegion(address);
    if (length == 0) {
        errno = EINVAL;
        return E_INVALIDARG;
    }
    return munmap(address, length) == 0 ? S_OK : LastErrorFailure();
}

HRESULT TryUnmapView(void* address)
{
    return UnmapView(address);
}

void AdviseViewAccess(const void* address, std::uint64_t length, bool sequential)
{
    if (address == nullptr || length == 0) return;
    madvise(const_cast<void*>(address), length, sequential ? MADV_SEQUENTIAL : MADV_NORMAL);
}

void ReleaseViewPages(const void* address, std::uint64_t length)
{
    if (address == nullptr || length == 0) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // Rounds the start up and the end down, so that bytes outside the range lose no page. With
    // 4096-byte pages, address 0x1100 and length 0x3000 give 0x2000 to 0x4000; a range without a
    // whole page gives first >= last and is skipped.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + length) & ~(page - 1);
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void CloseMap(void* map)
{
    auto* m = static_cast<CFileMap*>(map);
    if (m == nullptr) return;
    close(m->fd);
    delete m;
}

}  // namespace ov

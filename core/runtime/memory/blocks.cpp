// Aligned blocks, page blocks and large buffers.

#include "core/runtime/memory/blocks.h"

#include "core/runtime/memory/region_registry.h"
#include "core/runtime/platform/no_memory.h"

#include <cerrno>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace ov {
namespace {

// Mappings from this size on ask for transparent huge pages.
constexpr std::uint64_t HugePageBytes = 0x200000;

std::uint64_t PageBytes()
{
    static const std::uint64_t bytes = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

void* MapPages(std::uint64_t n)
{
    if (n == 0 || n > PTRDIFF_MAX) {
        errno = n == 0 ? EINVAL : ENOMEM;
        return nullptr;
    }
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (n >= HugePageBytes) madvise(p, n, MADV_HUGEPAGE);  // a hint; refusal changes nothing
#endif
    posix::RememberRegion(p, n);
    return p;
}

}  // namespace

void* AlignedAllocNoThrow(std::uint64_t n, std::uint64_t alignment)
{
    if (alignment < 9) alignment = 8;
    if (n < MappedBlockBytes || PageBytes() < alignment) {
        void* p = nullptr;
        int error = posix_memalign(&p, alignment, n < 1 ? 1 : n);
        if (error != 0) {
            errno = error;
            return nullptr;
        }
        return p;
    }
    return MapPages(n);
}

void* AlignedAlloc(std::uint64_t n, std::uint64_t alignment)
{
    void* p = AlignedAllocNoThrow(n, alignment);
    if (p == nullptr) RaiseNoMemory();
    return p;
}

void AlignedFree(void* p)
{
    if (p == nullptr) return;
    // A page-aligned block from posix_memalign has no record and goes to free.
    if (reinterpret_cast<std::uintptr_t>(p) % PageBytes() == 0) {
        if (std::uint64_t length = posix::ForgetRegion(p)) {
            munmap(p, length);
            return;
        }
    }
    std::free(p);
}

void* AllocPages(std::uint64_t n)
{
    return MapPages(n);
}

void FreePages(void* p)
{
    if (p == nullptr) return;
    if (std::uint64_t length = posix::ForgetRegion(p)) munmap(p, length);
}

void* AllocLargeBuf(std::uint64_t n)
{
    void* p = MapPages(n);
    if (p == nullptr) RaiseNoMemory();
    return p;
}

void FreeLargeBuf(void* p)
{
    FreePages(p);
}

}  // namespace ov

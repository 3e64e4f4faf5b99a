// Arena blocks (anonymous pages or a mapped, unlinked temporary file) and the
// bump allocation through them.

#include "core/runtime/memory/arena.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/arena_internal.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include <fcntl.h>

std::atomic<int32_t> g_nMyHeapCount{0};
std::atomic<int32_t> g_nVirtualAllocCount{0};
std::atomic<int32_t> g_nMapViewCount{0};

namespace ov::detail {
namespace {

// `posix_fallocate` returns the error number itself and does not set `errno`, which is why
// `MapTempFile` hands this result straight to `StatusFromErrno`.
int ReserveFileSpace(ov::FileHandle file, uint64_t bytes)
{
    // Without the reservation the file is sparse, and a full disk would only
    // show as SIGBUS on the first write to a page.
    return posix_fallocate(ov::FileDescriptor(file), 0, static_cast<off_t>(bytes));
}

bool GetFreeDiskSpace(const char16_t* folder, uint64_t& bytes)
{
    return ov::GetFreeDiskSpace(folder, bytes);
}

} // namespace

CArenaPlatform DefaultArenaPlatform()
{
    // The text heaps fill as files are read, on many threads at once: no huge-page request.
    return {ov::ProcessMemoryLoad, ov::AllocFillPages, ov::FreePages, GetFreeDiskSpace, ReserveFileSpace, ov::PopulatePages};
}

CArenaPlatform& ArenaPlatform()
{
    // Built on the first call, so an arena made during static initialization already finds a
    // filled table. It is returned by reference, which lets a replaced entry take effect for the
    // next call through it.
    static CArenaPlatform platform = DefaultArenaPlatform();
    return platform;
}

} // namespace ov::detail

using ov::detail::ArenaPlatform;

// Members change only once the pages exist, so after a failure `Create` can still go on to the
// file route with an empty block.
bool CVirtualMap::TakePages(uint64_t size)
{
    void* base = ArenaPlatform().pfnAllocPages(size);
    if (!base)
        return false;
    g_nVirtualAllocCount.fetch_add(1);
    m_pBase = static_cast<char*>(base);
    m_nSize = size;
    m_pCur = m_pBase;
    m_pEnd = m_pBase + size;
    return true;
}

// The file route once the disk has room: 0, 1 for a size of 0, or a failure
// status with whatever was made left for Free.
int32_t CVirtualMap::MapTempFile(uint64_t size, const char16_t* folder)
{
    int32_t status = ov::CreateTempFile(folder, m_hFile, true);
    if (ov::Failed(status))
        return status;
    if (size == 0)
        return 1;
    // Must come before the mapping: a full disk is then an ordinary status here, which `Create`
    // can answer with pages.
    if (int err = ArenaPlatform().pfnReserveFileSpace(m_hFile, size); err != 0)
        return ov::StatusFromErrno(err);
    status = ov::CreateFileMapRW(m_hFile, size, m_hMap);
    if (ov::Failed(status))
        return status;
    m_nSize = size;
    void* base = nullptr;
    status = ov::MapViewRW(m_hMap, base);
    if (ov::Failed(status))
        return status;
    // Counted only once the view exists; `Free` takes one off only when `m_pBase` is set, so a
    // failed mapping leaves the count balanced.
    g_nMapViewCount.fetch_add(1);
    m_pBase = static_cast<char*>(base);
    m_pCur = m_pBase;
    m_pEnd = m_pBase + m_nSize;
    return 0;
}

// The block must be empty on entry, since both routes overwrite `m_pBase` without releasing what
// it pointed to.
int32_t CVirtualMap::Create(uint64_t size, const char16_t* folder, uint64_t threshold)
{
    m_pPresent = nullptr;
    if (threshold != 0)
        m_nLoadThreshold = threshold;
    bool high = true;
    if (m_bAnonymous) {
        // The comparison is strict: with a threshold of 90, a load of 90 still takes pages and 91
        // goes to the file. A block whose last kind was the file skips this test and keeps `high`
        // true, so it tries the file first.
        high = m_nLoadThreshold < ArenaPlatform().pfnGetMemoryLoad();
        if (!high && TakePages(size))
            return 0;
        // Cleared before the file is made because `Free` picks what to release by this flag.
        m_bAnonymous = false;
    }
    int32_t status = ov::E_FAIL;
    uint64_t freeBytes = 0;
    if (ArenaPlatform().pfnGetFreeDiskSpace(folder, freeBytes)) {
        status = ov::E_OUTOFMEMORY;
        // The first test keeps the unsigned subtraction from wrapping. The margin is 128 MiB, so a
        // 1 MiB block is refused at exactly 129 MiB free and accepted with one byte more.
        if (freeBytes > size && freeBytes - size > ov::ArenaDiskMarginBytes) {
            status = MapTempFile(size, folder);
            if (!ov::Failed(status))
                return status;
        }
    }
    // Drops a half-made file or map before pages are tried; `status` keeps the file route's
    // failure for the return below.
    Free();
    // The last resort, pages, is taken only when the load sent the block to the file.
    if (!high || size == 0 || !TakePages(size))
        return status;
    m_bAnonymous = true;
    return 0;
}

// The order is view, map, file. Pointers and handle are reset, so a second call, such as the
// destructor's, releases nothing twice.
void CVirtualMap::Free()
{
    if (m_bAnonymous) {
        if (m_pBase) {
            ArenaPlatform().pfnFreePages(m_pBase);
            g_nVirtualAllocCount.fetch_sub(1);
        }
        m_nSize = 0;
    } else if (m_hFile != ov::InvalidFileHandle()) {
        if (m_hMap) {
            if (m_pBase) {
                ov::UnmapView(m_pBase);
                g_nMapViewCount.fetch_sub(1);
            }
            ov::CloseMap(m_hMap);
            m_hMap = nullptr;
            m_nSize = 0;
        }
        // Closing the last descriptor of the unlinked file gives its disk space back.
        ov::CloseFile(m_hFile);
        m_hFile = ov::InvalidFileHandle();
    }
    m_hMap = nullptr;
    m_pEnd = m_pCur = m_pBase = m_pPresent = nullptr;
}

CMyHeap2Base::CMyHeap2Base()
{
    const char16_t* dir = ov::g_pszHeapTempDir ? ov::g_pszHeapTempDir : u"";
    size_t n = 0;
    // The arena keeps its own copy, cut at `TempDirUnits`, so later blocks use the folder that was
    // set when the arena was made.
    while (n < TempDirUnits && dir[n] != 0) {
        m_szTempDir[n] = dir[n];
        ++n;
    }
    m_szTempDir[n] = 0;
    g_nMyHeapCount.fetch_add(1);
}

CMyHeap2Base::~CMyHeap2Base()
{
    for (CVirtualMap* block : m_apBlocks)
        delete block;
    g_nMyHeapCount.fetch_sub(1);
}

uint64_t CMyHeap2Base::BlockBytes(int64_t size)
{
    const uint64_t bytes = std::max<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(size, 0)), ov::ArenaMinBlockBytes);
    // 600,000 bytes become 10 granules, 655,360; a negative size counts as 0 and gives the 524,288
    // minimum.
    return (bytes + ov::ArenaBlockGranule - 1) / ov::ArenaBlockGranule * ov::ArenaBlockGranule;
}

void CMyHeap2Base::SetBlockSize(int64_t size)
{
    if (m_nNextSize >= size)
        return;
    // Stays raised even if the replacement below fails, so the next added block still has at least
    // this size.
    m_nNextSize = size;
    if (!m_pBlock || m_pBlock->m_pCur != m_pBlock->m_pBase)
        return;
    auto* block = new (std::nothrow) CVirtualMap;
    if (!block)
        return;
    if (ov::Failed(block->Create(BlockBytes(size), m_szTempDir, m_nLoadThreshold))) {
        delete block;
        return;
    }
    // The old block goes only after the new one exists. `AddBlock` makes the last list entry
    // current, so `back()` is the slot of `m_pBlock`.
    delete m_pBlock;
    m_apBlocks.back() = block;
    m_pBlock = block;
    m_pBlockEnd = block->m_pEnd;
    m_nBlockSize = block->m_nSize;
}

int32_t CMyHeap2Base::AddBlock()
{
    const uint64_t size = BlockBytes(m_nNextSize);
    // Room in the list is made first, so the `push_back` below cannot throw and leak the block.
    auto grow = [&] { m_apBlocks.reserve(m_apBlocks.size() + 1); };
    if (!ov::CallCatchNoMemory(grow))
        return ov::E_OUTOFMEMORY;
    auto* block = new (std::nothrow) CVirtualMap;
    if (!block)
        return ov::E_OUTOFMEMORY;
    int32_t status = block->Create(size, m_szTempDir, m_nLoadThreshold);
    if (ov::Failed(status)) {
        delete block;
        return status;
    }
    m_apBlocks.push_back(block);
    m_pBlock = block;
    m_pBlockEnd = block->m_pEnd;
    m_nBlockSize = block->m_nSize;
    return 0;
}

void* CMyHeap2Base::Reserve(int64_t n)
{
    if (n < 0)
        ov::RaiseBadSize();
    if (!MakeRoom(n))
        return nullptr;
    // No alignment is added: each reservation starts where the last one ended.
    char* r = m_pBlock->m_pCur;
    m_pBlock->m_pCur = r + n;
    return r;
}

void CMyHeap2Base::ShrinkLast(void* p, int64_t n, int64_t used)
{
    char* const r = static_cast<char*>(p);
    // The last reservation is recognized by its end meeting the bump pointer. With n = 100 and
    // used = 30, the pointer moves back 70 bytes.
    if (!m_pBlock || !r || used < 0 || used > n || r < m_pBlock->m_pBase || r + n != m_pBlock->m_pCur)
        return;
    m_pBlock->m_pCur = r + used;
}

void* CMyHeap2Base::ReserveAhead(int64_t n)
{
    char* const r = static_cast<char*>(Reserve(n));
    if (!r)
        return nullptr;
    char* const end = r + n;
    // Read after `Reserve`, which may have switched to a new block with no present pages yet.
    CVirtualMap* const block = m_pBlock;
    char* const present = block->m_pPresent;
    if (present && present >= end)
        return r;
    char* const from = present && present > r ? present : r;
    // In a fresh 512 KiB block, reserving 100 bytes makes bytes 0 to 262,244 present, and
    // reservations ending within them return early above. The block's end caps the range.
    char* const to = end + std::min<uint64_t>(static_cast<uint64_t>(m_pBlockEnd - end), ov::ArenaPresentAheadBytes);
    if (block->m_bAnonymous)
        ArenaPlatform().pfnPopulatePages(from, static_cast<uint64_t>(to - from));
    block->m_pPresent = to;
    return r;
}

bool CMyHeap2Base::MakeRoom(int64_t n)
{
    if (m_pBlock && m_pBlockEnd - m_pBlock->m_pCur >= n)
        return true;
    // Blocks double while the current one is at least the next size; a larger request
    // gets a block of its own size.
    constexpr int64_t MaxSize = std::numeric_limits<int64_t>::max();
    int64_t next = m_nNextSize;
    // A full 512 KiB block is followed by 1 MiB, or by 3 MiB if that much is asked for. A next
    // size already above the current block is used undoubled, so a retry after a failed `AddBlock`
    // does not double again.
    if (m_nBlockSize >= static_cast<uint64_t>(next))
        next = next > MaxSize / 2 ? MaxSize : next * 2;
    m_nNextSize = std::max(next, n);
    return !ov::Failed(AddBlock());
}

// The bump pointer does not move: the room is readied, not reserved.
bool CMyHeap2Base::Prepare(int64_t n)
{
    if (n <= 0)
        return true;
    if (!MakeRoom(n))
        return false;
    // A file-backed block is left to the writes: faulting it in would be disk work.
    if (m_pBlock->m_bAnonymous)
        ov::PrefaultPages(m_pBlock->m_pCur, static_cast<uint64_t>(n));
    return true;
}

template class CMyHeap2<char16_t, 5u, 0ul>;
template class CMyHeap2<char8_t, 5u, 0ul>;
template class CMyHeap2<char16_t, 1u, 1ul>;

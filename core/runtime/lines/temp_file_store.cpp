/*
 * Keeps the bytes of a temporary file in a cache of equal blocks, so that reads and writes work on
 * memory and the file is touched when a block is missing, written back or checked for its size. A
 * request is split by block; GetBlockSub finds or loads each one, reusing an unpinned block once
 * the limit is reached. Changed blocks are dirty and reach the file through WriteAt on eviction,
 * flush or trim. The calls that lock take m_cs and pin a block while copying; the plain ones rely
 * on the caller for exclusion. m_nEnd bounds what may be read, and m_aLost lists stored bytes the
 * file no longer has.
 */
#include "core/runtime/lines/temp_file_store.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>

namespace {
/// Entries below which no block buffer means the operation must give up.
constexpr size_t LeastEntries = 4;
// Marks the file position as not known after a failed seek, read or write. No block offset equals
// it, since those have their low bits clear, so the next block access seeks first.
constexpr uint64_t UnknownFilePos = ~uint64_t(0);

// Used for whole blocks; from two threads on the copy is shared out, so source and target must
// stay valid and unchanged until it returns.
void CopyBlock(char* dst, const char* src, uint64_t bytes)
{
    if (g_nMaxThread >= 2)
        memcpy_parallel(dst, src, bytes);
    else
        std::memcpy(dst, src, bytes);
}
}  // namespace

CTempFileStore::CTempFileStore() : m_hFile(ov::InvalidFileHandle())
{
    m_nMaxBlocks = ComputeMaxBlocks();
    m_aBlocks.reserve(m_nMaxBlocks);
}

// Unwritten dirty blocks are discarded here, because Close writes nothing back; call Flush first
// when the file's content matters.
CTempFileStore::~CTempFileStore()
{
    Close();
}

// Takes the smaller of a thread bound and a memory bound, but at least 4. With 8 threads and 512
// MiB, the bounds are max(64, 16) = 64 and (512 MiB >> 26) * 4 = 32, giving 32 blocks. With one
// thread, threads / 2 is 0, so the result is 4 whatever the memory.
uint32_t CTempFileStore::PassMaxBlocks(int64_t threads, int64_t memoryBytes)
{
    const int64_t byThreads = std::max<int64_t>(64, 2 * threads);
    const int64_t byMemory = std::min<int64_t>(0x7FFFFFFF, (std::max<int64_t>(memoryBytes, 0) >> 26) * (threads / 2));
    return uint32_t(std::max<int64_t>(4, std::min(byThreads, byMemory)));
}

// Same formula as PassMaxBlocks, fed from the global thread count and memory setting; a negative
// memory setting ends at the floor of 4.
uint32_t CTempFileStore::ComputeMaxBlocks()
{
    const int64_t threads = g_nMaxThread;
    const int64_t byThreads = std::max<int64_t>(64, 2 * threads);
    const int64_t byMemory = std::min<int64_t>(0x7FFFFFFF, (g_nMaxMemoryFile >> 26) * (threads / 2));
    return uint32_t(std::max<int64_t>(4, std::min(byThreads, byMemory)));
}

// The block size changes only while no block is cached, because cached indices and buffer sizes
// depend on it. A maxBlocks of 0 lifts the fixed limit but leaves the current one in force until
// it is next computed.
void CTempFileStore::SetGeometryForTest(uint32_t blockShift, uint32_t maxBlocks)
{
    if (m_aBlocks.empty() && blockShift >= 12 && blockShift <= 30)
        m_nBlockShift = blockShift;
    m_nFixedMaxBlocks = maxBlocks;
    if (maxBlocks)
        m_nMaxBlocks = maxBlocks;
    // The full-block count and tail length derive from the shift, so they are computed again for
    // the unchanged end.
    SetEnd(m_nEnd);
}

// Splits the end into whole blocks and a tail. With 4,096-byte blocks, 10,000 gives 2 full blocks
// and 1,808 tail bytes; 8,192 gives 2 and an empty tail. The mask works because the block size is
// a power of two.
void CTempFileStore::SetEnd(uint64_t end)
{
    m_nEnd = end;
    m_nFullBlocks = uint32_t(end >> m_nBlockShift);
    m_nLastBlockBytes = uint32_t(end & (BlockBytes() - 1));
}

bool CTempFileStore::Open()
{
    SetEnd(0);
    ov::FileHandle file = ov::InvalidFileHandle();
    uint64_t size = 0;
    if (ov::Failed(ov::CreateTempFile(ov::g_pszHeapTempDir, file, true)) || !ov::GetFileSize(file, size)) {
        // The new handle is not yet in m_hFile, so Close would not release it; it is closed here
        // first.
        if (file != ov::InvalidFileHandle())
            ov::CloseFile(file);
        Close();
        m_bFailed = 1;
        return false;
    }
    m_hFile = file;
    m_nFilePos = 0;
    m_nFileBytes = size;
    m_aLost.clear();
    // A file that already has content counts as stored bytes, readable from the start.
    SetEnd(size);
    if (!m_hHeap)
        m_hHeap = ov::CreatePrivateHeap(0);
    return true;
}

void CTempFileStore::Close()
{
    ov::CCriticalSectionLock lock(m_cs);
    if (m_hFile != ov::InvalidFileHandle())
        ov::CloseFile(m_hFile);
    m_hFile = ov::InvalidFileHandle();
    m_nFilePos = 0;
    m_nFileBytes = 0;
    m_aLost.clear();
    // The buffers go back to the private heap, so the cache must be emptied before that heap is
    // destroyed. ResetCache takes m_cs again, which means the lock has to be re-entrant.
    ResetCache();
    if (m_hHeap) {
        ov::DestroyPrivateHeap(m_hHeap);
        m_hHeap = nullptr;
    }
    SetEnd(0);
}

// Drops every block, pinned or dirty, without writing it back. Pointers from earlier block calls
// are dead afterwards, so no holder may still be using one.
void CTempFileStore::ResetCache()
{
    ov::CCriticalSectionLock lock(m_cs);
    for (auto& entry : m_aBlocks) {
        entry->m_nUsers.store(0, std::memory_order_relaxed);
        FreeBuffer(entry->m_pData);
        entry->m_pData = nullptr;
    }
    m_aBlocks.clear();
    m_nMaxBlocks = m_nFixedMaxBlocks ? m_nFixedMaxBlocks : ComputeMaxBlocks();
    if (m_aBlocks.capacity() < m_nMaxBlocks)
        m_aBlocks.reserve(m_nMaxBlocks);
    m_nNextVictim = 0;
    m_bAllCached = 0;
}

char* CTempFileStore::AllocBuffer()
{
    if (m_bRefuseBuffersForTest)
        return nullptr;
    // A write can be cached before Open has run, so the heap is created on first need.
    if (!m_hHeap)
        m_hHeap = ov::CreatePrivateHeap(0);
    if (!m_hHeap)
        return nullptr;
    return static_cast<char*>(ov::PrivateHeapAlloc(m_hHeap, size_t(BlockBytes())));
}

void CTempFileStore::FreeBuffer(char* buffer)
{
    if (buffer && m_hHeap)
        ov::PrivateHeapFree(m_hHeap, buffer);
}

// Frees the buffer and the entry together; the pointer passed in is dead afterwards. An entry that
// is not in the list is left alone.
void CTempFileStore::RemoveEntry(CTempFileBlock* entry)
{
    auto it = std::find_if(m_aBlocks.begin(), m_aBlocks.end(), [entry](auto& e) { return e.get() == entry; });
    if (it == m_aBlocks.end())
        return;
    FreeBuffer(entry->m_pData);
    m_aBlocks.erase(it);
}

// Loads one block and reports in valid how many bytes came from the file. The rest of the buffer
// is not cleared, which is why readers check Valid(). It also moves m_nFilePos, so calls must not
// overlap.
bool CTempFileStore::FillBuffer(char* buffer, uint32_t index, uint32_t& valid)
{
    valid = 0;
    uint64_t want = 0;
    if (index < m_nFullBlocks)
        want = BlockBytes();
    else if (index == m_nFullBlocks)
        want = m_nLastBlockBytes;
    // A block at or past the end has nothing to load, and this succeeds even with no file open;
    // that is how appending gets its new blocks.
    if (want == 0)
        return true;
    if (!IsOpen())
        return false;
    const uint64_t offset = uint64_t(index) << m_nBlockShift;
    // Blocks read in sequence need no seek, since the position already stands at the next offset.
    if (m_nFilePos != offset) {
        if (!ov::SeekFile(m_hFile, offset)) {
            m_nFilePos = UnknownFilePos;
            return false;
        }
        m_nFilePos = offset;
    }
    uint32_t read = 0;
    if (!ov::ReadFileAt(m_hFile, buffer, uint32_t(want), read)) {
        m_nFilePos = UnknownFilePos;
        return false;
    }
    m_nFilePos += read;
    valid = read;
    // The file ends before bytes the store wrote: the rest of the block is lost, even
    // once a later write raises the block's valid length past it.
    if (read < want)
        MarkLost(offset + read, offset + want);
    return true;
}

// Half-open ranges. One that overlaps or just touches a known range widens the first such range:
// [100, 200) plus [200, 300) becomes [100, 300). Ranges may still overlap one another, which does
// no harm because lookups and clearing go through the whole list.
void CTempFileStore::MarkLost(uint64_t from, uint64_t to)
{
    if (from >= to)
        return;
    for (auto& range : m_aLost) {
        if (from <= range.second && range.first <= to) {
            range.first = std::min(range.first, from);
            range.second = std::max(range.second, to);
            return;
        }
    }
    m_aLost.emplace_back(from, to);
}

// Bytes written anew are held again.
void CTempFileStore::ClearLost(uint64_t from, uint64_t to)
{
    if (m_aLost.empty())
        return;
    std::vector<std::pair<uint64_t, uint64_t>> kept;
    for (const auto& range : m_aLost) {
        if (to <= range.first || range.second <= from) {
            kept.push_back(range);
            continue;
        }
        if (range.first < from)
            kept.emplace_back(range.first, from);
        if (to < range.second)
            kept.emplace_back(to, range.second);
    }
    m_aLost.swap(kept);
}

bool CTempFileStore::OverlapsLost(uint64_t from, uint64_t to) const
{
    for (const auto& range : m_aLost) {
        if (from < range.second && range.first < to)
            return true;
    }
    return false;
}

// Before a write of [offset, offset + n): when the file was cut below bytes the store
// put in it, those bytes are gone, and a write past the file's end would leave a hole
// that reads back as zeros. The bytes a block kept in memory still holds are written
// back again (marked dirty); the others are lost.
void CTempFileStore::NoteFileCut(uint64_t offset, uint64_t n)
{
    uint64_t size = 0;
    if (!ov::GetFileSize(m_hFile, size) || size >= m_nFileBytes)
        return;
    const uint64_t held = m_nFileBytes;
    // Lowered at once, so that the same cut is not handled again by the next write.
    m_nFileBytes = size;
    for (uint64_t at = size; at < held;) {
        const uint64_t index = at >> m_nBlockShift;
        const uint64_t blockEnd = std::min(held, (index + 1) << m_nBlockShift);
        CTempFileBlock* kept = nullptr;
        for (auto& entry : m_aBlocks) {
            if (entry->m_nIndex == int32_t(index) && entry->m_pData)
                kept = entry.get();
        }
        // End of what memory can still supply for this block. With 4,096-byte blocks and a file
        // cut from 12,288 to 5,000 bytes, a full cached block 1 covers up to 8,192 and loses
        // nothing, while an uncached block 2 loses [8192, 12288).
        const uint64_t validEnd = kept ? (index << m_nBlockShift) + kept->Valid() : at;
        if (kept)
            kept->m_bDirty = 1;
        // What the write itself puts back is its block's own (its lost parts are known).
        const uint64_t lostFrom = std::max(at, validEnd);
        if (lostFrom < blockEnd) {
            // The coming write overlaps the lost part, so just the pieces before and after it are
            // marked. A write of 1,000 bytes at 8,192 into a lost [8192, 12288) marks [9192,
            // 12288).
            if (offset < blockEnd && lostFrom < offset + n) {
                MarkLost(lostFrom, std::max(lostFrom, offset));
                MarkLost(std::min(blockEnd, offset + n), blockEnd);
            } else {
                MarkLost(lostFrom, blockEnd);
            }
        }
        at = blockEnd;
    }
}

// The eviction walk. A dirty victim whose write-back fails keeps its block and its dirty
// mark (its data is the only copy); the walk then looks only for clean entries.
CTempFileBlock* CTempFileStore::TakeVictim(bool& writeFailed)
{
    m_bAllCached = 0;
    const size_t count = m_aBlocks.size();
    if (count == 0)
        return nullptr;
    // The list may have shrunk since the last walk, so a stale start position falls back to 0.
    size_t at = size_t(m_nNextVictim) < count ? size_t(m_nNextVictim) : 0;
    for (size_t step = 0; step < count; ++step, at = (at + 1) % count) {
        CTempFileBlock* entry = m_aBlocks[at].get();
        // A pinned block may be in use outside the lock, so its buffer must not be given to
        // another index.
        if (entry->m_nUsers.load(std::memory_order_acquire) > 0 || !entry->m_pData)
            continue;
        if (entry->m_bDirty && entry->m_nIndex >= 0) {
            if (writeFailed)
                continue;
            const int32_t old = entry->m_nIndex;
            // While the index is -1, NoteFileCut does not count this block as one kept in memory;
            // the bytes being written are covered by the offset and length it gets. The index is
            // restored on failure so that the block can still be found.
            entry->m_nIndex = -1;
            if (!WriteAt(uint64_t(old) << m_nBlockShift, entry->m_pData, entry->Valid())) {
                entry->m_nIndex = old;
                writeFailed = true;
                continue;
            }
        }
        entry->m_nIndex = -1;
        entry->m_bDirty = 0;
        // The next walk starts after this entry, so that reuse goes round the list instead of
        // hitting one slot repeatedly.
        m_nNextVictim = int32_t((at + 1) % count);
        return entry;
    }
    return nullptr;
}

// Never waits: with every entry pinned it takes one buffer beyond the limit (given back
// at the next flush), since a pin holder may need the store's lock to release its pin.
CTempFileBlock* CTempFileStore::GetBlockSub(uint32_t index, bool pin, bool dirty)
{
    for (auto it = m_aBlocks.rbegin(); it != m_aBlocks.rend(); ++it) {
        CTempFileBlock* entry = it->get();
        if (entry->m_nIndex == int32_t(index)) {
            // The pin is taken during the lookup, under the caller's lock, so no eviction can come
            // between finding the block and holding it.
            if (pin)
                entry->m_nUsers.fetch_add(1, std::memory_order_acq_rel);
            if (dirty)
                entry->m_bDirty = 1;
            return entry;
        }
    }
    char* buffer = nullptr;
    CTempFileBlock* reused = nullptr;
    if (m_aBlocks.size() < m_nMaxBlocks) {
        buffer = AllocBuffer();
        if (!buffer) {
            // With fewer than 4 blocks there is too little to work with and the failure is raised.
            // Otherwise the limit drops to the present count, so later misses go straight to
            // eviction until the limit is set again.
            if (m_aBlocks.size() < LeastEntries)
                ov::RaiseNoMemory();
            m_nMaxBlocks = uint32_t(m_aBlocks.size());
        }
    }
    bool writeFailed = false;
    if (!buffer) {
        reused = TakeVictim(writeFailed);
        if (!reused) {
            // A failed write-back fails the request. Without one, nothing was free to reuse, and
            // the extra buffer is tried.
            if (writeFailed)
                return nullptr;
            buffer = AllocBuffer();
            if (!buffer)
                return nullptr;
        }
    }
    if (reused) {
        reused->m_nUsers.fetch_add(1, std::memory_order_acq_rel);
        uint32_t valid = 0;
        if (!FillBuffer(reused->m_pData, index, valid)) {
            reused->m_nUsers.fetch_sub(1, std::memory_order_acq_rel);
            // The old content was given up and the buffer may be partly overwritten, so the entry
            // cannot stay in the cache.
            RemoveEntry(reused);
            return nullptr;
        }
        // The index is set only after a successful fill, so a lookup cannot find a block whose
        // bytes did not load.
        reused->m_nIndex = int32_t(index);
        reused->SetValid(valid);
        reused->m_bDirty = dirty ? 1 : 0;
        if (!pin)
            reused->m_nUsers.fetch_sub(1, std::memory_order_acq_rel);
        return reused;
    }
    uint32_t valid = 0;
    if (!FillBuffer(buffer, index, valid)) {
        FreeBuffer(buffer);
        return nullptr;
    }
    auto entry = std::make_unique<CTempFileBlock>();
    entry->m_pData = buffer;
    entry->m_nIndex = int32_t(index);
    entry->SetValid(valid);
    entry->m_bDirty = dirty ? 1 : 0;
    entry->m_nUsers.store(pin ? 1 : 0, std::memory_order_release);
    m_aBlocks.push_back(std::move(entry));
    return m_aBlocks.back().get();
}

// Returns the block unpinned and already marked dirty. The pointer holds until another call
// evicts, flushes or resets, so use it before asking for the next block.
CTempFileBlock* CTempFileStore::GetBlock(uint32_t index)
{
    return GetBlockSub(index, false, true);
}

CTempFileBlock* CTempFileStore::GetBlockRead(uint32_t index)
{
    return GetBlockSub(index, false, false);
}

// Returns the block pinned; the caller must Unpin it, or it can be neither evicted nor released by
// a flush.
CTempFileBlock* CTempFileStore::GetBlockLocked(uint32_t index)
{
    ov::CCriticalSectionLock lock(m_cs);
    return GetBlockSub(index, true, false);
}

CTempFileBlock* CTempFileStore::GetBlockForWrite(uint32_t index)
{
    ov::CCriticalSectionLock lock(m_cs);
    return GetBlockSub(index, true, true);
}

// The locked form holds m_cs while getting blocks and updating the end, not while copying, so
// several threads can fill their own ranges at once. Their ranges must not overlap.
template <bool TLocked>
bool CTempFileStore::WriteSub(uint64_t offset, const void* src, uint32_t n)
{
    if (n == 0)
        return true;
    const char* from = static_cast<const char*>(src);
    const uint64_t mask = BlockBytes() - 1;
    const uint64_t end = offset + n;
    const uint64_t first = offset >> m_nBlockShift, last = LastBlockOf(offset, n);
    // Every block the bytes go to is had (and pinned) before any byte is written: a write
    // over bytes already stored (a line's copy rewritten in place) that could not have its
    // second block would leave the line half old and half new, yet be told as not written.
    constexpr uint64_t MostAtOnce = 64;
    CTempFileBlock* entries[MostAtOnce];
    // Up to 64 blocks are pinned before copying. A longer write gets each block in the copy loop
    // instead.
    const bool atOnce = last - first < MostAtOnce;
    if (atOnce) {
        for (uint64_t k = first; k <= last; ++k) {
            CTempFileBlock* got = TLocked ? GetBlockForWrite(uint32_t(k)) : GetBlock(uint32_t(k));
            // GetBlock does not pin, and fetching the next block could otherwise evict this one
            // before its bytes are copied.
            if (got && !TLocked)
                got->m_nUsers.fetch_add(1, std::memory_order_acq_rel);
            if (!got) {
                for (uint64_t j = first; j < k; ++j)
                    entries[j - first]->Unpin();
                return false;
            }
            entries[k - first] = got;
        }
    }
    for (uint64_t k = first; k <= last; ++k) {
        CTempFileBlock* entry =
            atOnce ? entries[k - first] : TLocked ? GetBlockForWrite(uint32_t(k)) : GetBlock(uint32_t(k));
        if (!entry)
            return false;
        // With 4,096-byte blocks, 200 bytes at offset 4,000 become bytes 4,000 to 4,096 of block 0
        // (96 bytes) and 0 to 104 of block 1.
        const uint64_t begin = k == first ? offset & mask : 0;
        const uint64_t stop = k == last ? end - (k << m_nBlockShift) : BlockBytes();
        const uint64_t bytes = stop - begin;
        if (begin == 0 && bytes == BlockBytes())
            CopyBlock(entry->m_pData + begin, from, bytes);
        else
            std::memcpy(entry->m_pData + begin, from, bytes);
        const uint32_t valid = uint32_t(k == last ? stop : BlockBytes());
        // Workers write their own lines into one block at once while others read theirs:
        // the valid length they raise is shared.
        entry->RaiseValid(valid);
        from += bytes;
        // Matches the pins taken above; a long write without the lock took none.
        if (TLocked || atOnce)
            entry->Unpin();
    }
    if (TLocked) {
        ov::CCriticalSectionLock lock(m_cs);
        // The end rises after all bytes are in their blocks, so a reader that checks it does not
        // see a range still being extended.
        ClearLost(offset, end);
        if (end > m_nEnd)
            SetEnd(end);
    } else {
        ClearLost(offset, end);
        if (end > m_nEnd)
            SetEnd(end);
    }
    return true;
}

bool CTempFileStore::Write(uint64_t offset, const void* src, uint32_t n)
{
    return WriteSub<false>(offset, src, n);
}

// Works like Write, but the bytes pass through memcpySwap. It takes no lock and no pin: each block
// is finished before the next is fetched. On failure the end stays where it was.
bool CTempFileStore::WriteSwap(uint64_t pos, const void* src, uint64_t n)
{
    if (n == 0)
        return true;
    const char* from = static_cast<const char*>(src);
    const uint64_t mask = BlockBytes() - 1;
    const uint64_t end = pos + n;
    const uint64_t first = pos >> m_nBlockShift, last = LastBlockOf(pos, n);
    for (uint64_t k = first; k <= last; ++k) {
        CTempFileBlock* entry = GetBlock(uint32_t(k));
        if (!entry)
            return false;
        const uint64_t begin = k == first ? pos & mask : 0;
        const uint64_t stop = k == last ? end - (k << m_nBlockShift) : BlockBytes();
        const uint64_t bytes = stop - begin;
        if (begin == 0 && bytes == BlockBytes())
            memcpySwap_parallel(entry->m_pData, from, (unsigned long)bytes);
        else
            memcpySwap(entry->m_pData + begin, from, (unsigned long)bytes);
        entry->RaiseValid(uint32_t(k == last ? stop : BlockBytes()));
        from += bytes;
    }
    ClearLost(pos, end);
    if (end > m_nEnd)
        SetEnd(end);
    return true;
}

bool CTempFileStore::WriteLocked(uint64_t offset, const void* src, uint32_t n)
{
    return WriteSub<true>(offset, src, n);
}

// The lock is held across all pieces so that no other append can take the same position. With
// 4,096-byte blocks, 10,000 bytes go in as 4,096, 4,096 and 1,808. pos is set even when the call
// fails.
bool CTempFileStore::Append(const void* src, uint64_t n, uint64_t& pos)
{
    ov::CCriticalSectionLock lock(m_cs);
    pos = m_nEnd;
    const char* from = static_cast<const char*>(src);
    uint64_t at = pos;
    while (n > 0) {
        uint32_t piece = uint32_t(std::min<uint64_t>(n, BlockBytes()));
        if (!WriteSub<true>(at, from, piece))
            return false;
        at += piece;
        from += piece;
        n -= piece;
    }
    return true;
}

// False means the content of dst must not be used, because some blocks may already have been
// copied into it.
template <bool TLocked>
bool CTempFileStore::ReadSub(void* dst, uint64_t pos, uint32_t n)
{
    if (!IsOpen())
        return false;
    if (n == 0)
        return true;
    // Bytes past the end were never written: a block's tail holds stale data.
    uint64_t written;
    if (TLocked) {
        ov::CCriticalSectionLock lock(m_cs);
        written = m_nEnd;
    } else {
        written = m_nEnd;
    }
    // Comparing n with the room left, after pos has been checked, avoids an overflow in pos + n.
    if (pos > written || n > written - pos)
        return false;
    char* to = static_cast<char*>(dst);
    const uint64_t mask = BlockBytes() - 1;
    const uint64_t end = pos + n;
    const uint64_t first = pos >> m_nBlockShift, last = LastBlockOf(pos, n);
    for (uint64_t k = first; k <= last; ++k) {
        CTempFileBlock* entry = TLocked ? GetBlockLocked(uint32_t(k)) : GetBlockRead(uint32_t(k));
        if (!entry)
            return false;
        const uint64_t begin = k == first ? pos & mask : 0;
        const uint64_t stop = k == last ? end - (k << m_nBlockShift) : BlockBytes();
        // A block the file could not fill (the file was cut under the store) holds no
        // bytes past its valid part: the read fails instead of handing out stale memory.
        if (stop > entry->Valid()) {
            if (TLocked)
                entry->Unpin();
            return false;
        }
        if (!TLocked && begin == 0 && stop == BlockBytes())
            CopyBlock(to, entry->m_pData, stop);
        else
            std::memcpy(to, entry->m_pData + begin, stop - begin);
        to += stop - begin;
        if (TLocked)
            entry->Unpin();
    }
    // Bytes the file lost under the store (a block filled short, a hole a later write
    // left) are refused, never handed out as whatever the buffer holds.
    if (TLocked) {
        // Checked after the copy because loading a block in the loop above can itself discover and
        // mark lost bytes.
        ov::CCriticalSectionLock lock(m_cs);
        return !OverlapsLost(pos, end);
    }
    return !OverlapsLost(pos, end);
}

bool CTempFileStore::Read(void* dst, uint64_t pos, uint32_t n)
{
    return ReadSub<false>(dst, pos, n);
}

bool CTempFileStore::ReadLocked(void* dst, uint64_t pos, uint32_t n)
{
    return ReadSub<true>(dst, pos, n);
}

// Writes straight to the file, past the cache, and shares m_nFilePos with FillBuffer. On failure
// the bytes remain the caller's to keep, which is why the callers leave the dirty mark set.
bool CTempFileStore::WriteAt(uint64_t offset, const void* bytes, uint64_t n)
{
    if (IsOpen())
        NoteFileCut(offset, n);
    if (offset != m_nFilePos) {
        if (!IsOpen() || !ov::SeekFile(m_hFile, offset)) {
            m_nFilePos = UnknownFilePos;
            if (!m_bFailed) {
                m_bFailed = 1;
                OnTempFileError(1, false);
            }
            return false;
        }
        m_nFilePos = offset;
    }
    const bool written = m_pfnWriteFile ? m_pfnWriteFile(m_hFile, bytes, n) : ov::WriteFileAll(m_hFile, bytes, n);
    if (!written) {
        // The system's last error is read before the hook runs, since the hook could change it.
        // The hook gets 2 for the first failure and 0 once m_bFailed is set.
        const bool diskFull = ov::IsLastErrorDiskFull();
        OnTempFileError(m_bFailed ? 0 : 2, diskFull);
        m_bFailed = 1;
        m_nFilePos = UnknownFilePos;
        return false;
    }
    m_nFilePos += n;
    // Remembers how far the file has been written; NoteFileCut compares the real size with it to
    // notice a shortened file.
    m_nFileBytes = std::max(m_nFileBytes, m_nFilePos);
    if (m_nFilePos > m_nEnd)
        SetEnd(m_nFilePos);
    return true;
}

void CTempFileStore::Flush(bool free)
{
    if (!IsOpen())
        return;
    ov::CCriticalSectionLock lock(m_cs);
    FlushSub(free);
}

// Pinned entries stay whatever `free` says: a reader (the shared read context among them)
// may still point into them. Entries whose write-back failed stay too.
void CTempFileStore::FlushSub(bool free)
{
    for (auto& entry : m_aBlocks) {
        if (entry->m_bDirty && entry->m_nIndex >= 0 &&
            WriteAt(uint64_t(entry->m_nIndex) << m_nBlockShift, entry->m_pData, entry->Valid()))
            entry->m_bDirty = 0;
    }
    // Going backwards keeps the indices of entries not yet visited valid after an erase.
    for (size_t i = m_aBlocks.size(); i-- > 0;) {
        CTempFileBlock* entry = m_aBlocks[i].get();
        if (entry->m_nUsers.load(std::memory_order_acquire) > 0 || (entry->m_bDirty && entry->m_nIndex >= 0))
            continue;
        FreeBuffer(entry->m_pData);
        m_aBlocks.erase(m_aBlocks.begin() + std::ptrdiff_t(i));
    }
    if (free) {
        m_nMaxBlocks = m_nFixedMaxBlocks ? m_nFixedMaxBlocks : ComputeMaxBlocks();
        m_aBlocks.reserve(m_nMaxBlocks);
    }
    m_nNextVictim = 0;
    m_bAllCached = 0;
}

// Loads blocks 0 to m_nFullBlocks, tail included, so the limit must exceed the full-block count:
// 10,000 bytes in 4,096-byte blocks need room for 3. Eviction, flush and reset clear the mark
// again.
bool CTempFileStore::CacheWholeFile()
{
    m_bAllCached = 0;
    if (!IsOpen() || m_nFullBlocks >= m_nMaxBlocks)
        return false;
    for (uint32_t k = 0; k <= m_nFullBlocks; ++k) {
        if (!GetBlockRead(k))
            return false;
    }
    // Loading a later block may have evicted an earlier one, for example when memory ran short and
    // the limit dropped, so presence is checked once more.
    for (uint32_t k = 0; k <= m_nFullBlocks; ++k) {
        bool found = false;
        for (auto& entry : m_aBlocks)
            found = found || entry->m_nIndex == int32_t(k);
        if (!found)
            return false;
    }
    m_bAllCached = 1;
    return true;
}

// Lowering the limit frees nothing by itself; it makes later misses reuse blocks. A fixed test
// limit takes precedence, and the smallest limit otherwise is 4.
void CTempFileStore::SetCacheLimit(uint32_t blocks)
{
    ov::CCriticalSectionLock lock(m_cs);
    m_nMaxBlocks = m_nFixedMaxBlocks ? m_nFixedMaxBlocks : std::max<uint32_t>(blocks, uint32_t(LeastEntries));
    // Only room ahead: without the memory for it the cache grows as it goes.
    auto reserve = [&] { m_aBlocks.reserve(m_nMaxBlocks); };
    ov::CallCatchNoMemory(reserve);
}

// Writes dirty blocks back once the cache is full but keeps them in memory, so that later
// evictions find clean victims. False means at least one write failed, and that block stays dirty.
bool CTempFileStore::TrimCache()
{
    ov::CCriticalSectionLock lock(m_cs);
    if (!IsOpen() || m_aBlocks.size() < m_nMaxBlocks)
        return true;
    bool written = true;
    for (auto& entry : m_aBlocks) {
        // A pinned block may be receiving bytes right now; clearing its dirty mark could lose the
        // part copied after the write.
        if (!entry->m_bDirty || entry->m_nIndex < 0 || entry->m_nUsers.load(std::memory_order_acquire) > 0)
            continue;
        if (WriteAt(uint64_t(entry->m_nIndex) << m_nBlockShift, entry->m_pData, entry->Valid()))
            entry->m_bDirty = 0;
        else
            written = false;
    }
    return written;
}

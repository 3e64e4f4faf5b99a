/*
 * Stores fixed-size line records in one block that is reallocated as it grows or, once that block
 * reaches its limit or cannot be enlarged, in a list of equal chunks. m_nLinesPerChunk tells the
 * mode: 0 means one block, otherwise it divides a record's index into chunk and offset. Inserting
 * grows the capacity, shifts the tail up and clears the gap; deleting shifts the tail down and
 * frees surplus chunks. Bulk work is split at chunk borders, and large moves can use the worker
 * threads. m_pEnd stands for slot m_nCount, so changes to the count or the blocks refresh it.
 */
#include "core/runtime/lines/str_line_array.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint64_t InitialRecords = 4096;
constexpr int64_t ParallelMoveRecords = 65536;
constexpr uint64_t ParallelMoveBytes = 0x40000;
constexpr uint64_t ImpossibleMoveBytes = 0x0FFFFFFFFFFFFFFF;
constexpr int64_t MostLines = 1099511627774;  // 2^40 - 2

constexpr uint64_t CopyPieceBytes = 0x100000;

// Copies non-overlapping ranges in 1 MiB pieces on the parallel loop.
void CopyParallel(char* dst, const char* src, uint64_t bytes)
{
    // Rounds up, so the last piece may be short: 10 MiB and 1 byte give 11 pieces, the last of 1
    // byte. The block size aims at about four blocks per thread.
    const int64_t pieces = int64_t((bytes + CopyPieceBytes - 1) / CopyPieceBytes);
    const int64_t block = std::max<int64_t>(1, pieces / (4 * int64_t(ParallelSortDetail::TeamThreads())));
    ParallelSortDetail::ParallelFor<int64_t>(pieces, block, [=](int64_t k) {
        const uint64_t at = uint64_t(k) * CopyPieceBytes;
        std::memcpy(dst + at, src + at, std::min(CopyPieceBytes, bytes - at));
    });
}

// A large overlapping move runs as rounds of distance-sized copies (from the end when
// moving up, from the start when moving down), each round free of overlap and spread
// over the workers.
void MoveParallel(char* dst, const char* src, uint64_t bytes)
{
    const uint64_t distance = dst > src ? uint64_t(dst - src) : uint64_t(src - dst);
    if (distance >= bytes) {
        CopyParallel(dst, src, bytes);
        return;
    }
    // Rounds would be no longer than this distance, so each would be a single piece with nothing
    // to share among threads.
    if (distance < CopyPieceBytes) {
        memmove_parallel(dst, src, bytes);
        return;
    }
    // Starting from the end, a round overwrites only source bytes that are already copied. 10 MiB
    // moved up by 4 MiB goes as bytes 6 to 10, then 2 to 6, then 0 to 2 MiB.
    if (dst > src) {
        for (uint64_t left = bytes; left > 0;) {
            const uint64_t piece = std::min(distance, left);
            left -= piece;
            CopyParallel(dst + left, src + left, piece);
        }
    } else {
        for (uint64_t done = 0; done < bytes;) {
            const uint64_t piece = std::min(distance, bytes - done);
            CopyParallel(dst + done, src + done, piece);
            done += piece;
        }
    }
}

void MoveBytes(char* dst, const char* src, uint64_t bytes, int64_t records)
{
    if (!dst || !src || bytes >= ImpossibleMoveBytes)
        ov::RaiseBadSize();
    if (records >= ParallelMoveRecords && bytes >= ParallelMoveBytes && g_nMaxThread >= 2)
        MoveParallel(dst, src, bytes);
    else
        std::memmove(dst, src, bytes);
}

void ZeroBytes(char* dst, uint64_t bytes)
{
    if (!dst)
        ov::RaiseBadSize();
    if (bytes >= ParallelMoveBytes && g_nMaxThread >= 2)
        memset_parallel(dst, 0, bytes);
    else
        std::memset(dst, 0, bytes);
}

}  // namespace

CStrLineArray::CStrLineArray()
{
    m_nMaxSingle = g_nMaxReserveBits >= 64 ? 0 : uint64_t(1) << g_nMaxReserveBits;
    if (!Grow())
        ov::RaiseNoMemory();
}

CStrLineArray::~CStrLineArray()
{
    for (char* block : m_apChunks)
        ov::FreePages(block);
}

uint64_t CStrLineArray::ReserveTarget(uint64_t n)
{
    // The result is above n even for a power of two: 4095 gives 4096, but 4096 gives 8192. Beyond
    // 2^30 the spare room is a flat 4,096 records.
    if (n <= (uint64_t(1) << 30))
        return uint64_t(1) << std::bit_width(n);
    return n + 4096;
}

ov::HRESULT CStrLineArray::Reserve(uint64_t n)
{
    if (n > 0x7FFFFFFFFFFFFFFEull)
        return E_LINES_TOO_LARGE;
    uint64_t target = ReserveTarget(n);
    if (int64_t(target) <= m_nCount)
        return ov::S_OK;
    const int64_t oldCount = m_nCount;
    ov::HRESULT status = SetCapacity(target);
    // SetCapacity may have added some chunks before it failed; SetCount frees those the old
    // records do not need.
    if (ov::Failed(status))
        SetCount(oldCount);
    return status;
}

ov::HRESULT CStrLineArray::AllocBlock(uint64_t bytes, char*& block)
{
    block = static_cast<char*>(m_pfnAllocPages ? m_pfnAllocPages(bytes) : ov::AllocFillPages(bytes));
    if (block)
        return ov::S_OK;
    // The error is read before OnMemoryLow runs, since calls made there could replace it.
    ov::HRESULT status = ov::LastErrorFailure();
    OnMemoryLow();
    return status;
}

ov::HRESULT CStrLineArray::SetCapacity(uint64_t n)
{
    if (m_nLinesPerChunk == 0) {
        // A request above the single-block limit first enlarges the block up to that limit; the
        // loop at the end then adds chunks for the rest.
        uint64_t m = std::min(n, m_nMaxSingle);
        if (m > m_nCapacity) {
            if (m_nMaxSingle < InitialRecords)
                m_nMaxSingle = InitialRecords;
            char* block = nullptr;
            // A failed allocation does not end the call: the old block stays, and the code below
            // goes on with chunks of its size. With 65,536 records held and 1,048,576 asked for,
            // that means 15 more chunks.
            if (AllocBlock(m * RecordBytes(), block) == ov::S_OK) {
                ov::CCriticalSectionLock lock(m_cs);
                if (!m_apChunks.empty()) {
                    uint64_t bytes = m_nCapacity * RecordBytes();
                    if (bytes >= ParallelMoveBytes && g_nMaxThread >= 2)
                        memcpy_parallel(block, m_apChunks[0], bytes);
                    else
                        std::memcpy(block, m_apChunks[0], bytes);
                    // The old block is freed only after the copy, so both exist for a while.
                    // Record pointers taken earlier are dangling from here on.
                    ov::FreePages(m_apChunks[0]);
                    m_apChunks[0] = block;
                } else {
                    m_apChunks.push_back(block);
                    m_nLastChunk = 0;
                }
                m_nCapacity = m;
                UpdateEnd();
            }
        }
    }
    if (n <= m_nCapacity)
        return ov::S_OK;
    // The chunk size is fixed at the present capacity, so the existing block becomes chunk 0
    // without a copy. With capacity 0 there is no size to take, hence the out-of-memory answer.
    if (m_nLinesPerChunk == 0)
        m_nLinesPerChunk = int64_t(m_nCapacity);
    if (m_nLinesPerChunk == 0)
        return ov::E_OUTOFMEMORY;
    while (m_nCapacity < n) {
        ov::HRESULT status = AddChunk();
        if (ov::Failed(status)) {
            // With only the first block present, going back to one-block mode lets a later call
            // try a larger block again. Once a second chunk exists the size has to stay, because
            // record positions are computed from it.
            if (m_nLastChunk == 0)
                m_nLinesPerChunk = 0;
            return status;
        }
    }
    return ov::S_OK;
}

ov::HRESULT CStrLineArray::AddChunk()
{
    const uint64_t per = uint64_t(m_nLinesPerChunk);
    if (m_nCapacity + per >= 0x7FFFFFFFFFFFFFFFull) {
        m_bTooLarge = 1;
        return E_LINES_TOO_LARGE;
    }
    char* block = nullptr;
    ov::HRESULT status = AllocBlock(per * RecordBytes(), block);
    if (ov::Failed(status))
        return status;
    m_nCapacity += per;
    m_apChunks.push_back(block);
    ++m_nLastChunk;
    UpdateEnd();
    return ov::S_OK;
}

char* CStrLineArray::AppendRecord()
{
    if (uint64_t(m_nCount) >= m_nCapacity) {
        if (!Grow())
            return nullptr;
        UpdateEnd();
    } else if (m_nLinesPerChunk != 0 && m_nCount % m_nLinesPerChunk == 0) {
        // Filling a chunk's last slot leaves m_pEnd just past that chunk. With 4,096 records per
        // chunk, record 4096 is the first of chunk 1, so the pointer must be taken anew.
        UpdateEnd();
    }
    char* slot = m_pEnd;
    if (!slot)
        return nullptr;
    ++m_nCount;
    m_pEnd += RecordBytes();
    std::memset(slot, 0, RecordBytes());
    return slot;
}

bool CStrLineArray::Grow()
{
    if (m_nLinesPerChunk != 0)
        return AddChunk() == ov::S_OK;
    uint64_t next;
    // While the single block can grow, the capacities run 4,096, 65,536, 1,048,576, 16,777,216 and
    // 67,108,864, then double.
    if (m_nCapacity == 0)
        next = InitialRecords;
    else if (m_nCapacity < 0x1000000)
        next = m_nCapacity * 16;
    else if (m_nCapacity < 0x4000000)
        next = m_nCapacity * 4;
    else
        next = m_nCapacity * 2;
    const uint64_t before = m_nCapacity;
    SetCapacity(next);
    // The status of SetCapacity is ignored because a request met only in part still adds usable
    // slots.
    return m_nCapacity > before;
}

// Moves records between slot ranges that may overlap, in pieces that cross no chunk border on
// either side. It leaves m_nCount alone and does not clear the slots moved away from. Moving down
// walks from the front and moving up from the back, so no record is overwritten before it is
// copied.
void CStrLineArray::MovePieces(int64_t dest, int64_t src, int64_t n)
{
    if (n <= 0 || dest == src)
        return;
    const uint32_t size = RecordBytes();
    if (m_nLinesPerChunk == 0) {
        MoveBytes(RecordAt(dest), RecordAt(src), uint64_t(n) * size, n);
        return;
    }
    const int64_t per = m_nLinesPerChunk;
    if (dest < src) {
        int64_t done = 0;
        while (done < n) {
            int64_t s = src + done, d = dest + done;
            int64_t piece = std::min({n - done, per - s % per, per - d % per});
            MoveBytes(RecordAt(d), RecordAt(s), uint64_t(piece) * size, piece);
            done += piece;
        }
    } else {
        int64_t left = n;
        while (left > 0) {
            int64_t sEnd = src + left, dEnd = dest + left;  // exclusive ends
            // Taking 1 off and adding it back gives a full chunk, not 0, for an end on a border; a
            // piece of 0 would loop forever. With 4,096 per chunk, 5,000 records moved from slot 0
            // to 1 go as 904, 1 and 4,095.
            int64_t sRoom = (sEnd - 1) % per + 1, dRoom = (dEnd - 1) % per + 1;
            int64_t piece = std::min({left, sRoom, dRoom});
            MoveBytes(RecordAt(dEnd - piece), RecordAt(sEnd - piece), uint64_t(piece) * size, piece);
            left -= piece;
        }
    }
}

void CStrLineArray::ZeroRange(int64_t first, int64_t n)
{
    const uint32_t size = RecordBytes();
    while (n > 0) {
        int64_t piece = m_nLinesPerChunk == 0 ? n : std::min(n, m_nLinesPerChunk - first % m_nLinesPerChunk);
        ZeroBytes(RecordAt(first), uint64_t(piece) * size);
        first += piece;
        n -= piece;
    }
}

// Opens a gap at [pos, posEnd) by shifting the tail up and raising the count. If growth fails, it
// returns before a record moves or the count changes. The gap keeps its old bytes, so the caller
// has to fill or clear it.
bool CStrLineArray::EnsureCapacity(int64_t pos, int64_t posEnd)
{
    const int64_t n = posEnd - pos;
    const int64_t newCount = m_nCount + n;
    while (uint64_t(newCount) > m_nCapacity) {
        if (!Grow())
            return false;
    }
    ov::CCriticalSectionLock lock(m_cs);
    OrderChanged();
    const int64_t oldCount = m_nCount;
    m_nCount = newCount;
    MovePieces(pos + n, pos, oldCount - pos);
    UpdateEnd();
    return true;
}

bool CStrLineArray::InsertRange(int64_t pos, int64_t n)
{
    // EnsureCapacity and SetCapacity take m_cs again under this lock, so it must be one that its
    // owning thread can re-enter.
    ov::CCriticalSectionLock lock(m_cs);
    if (!EnsureCapacity(pos, pos + n))
        return false;
    // The gap can still hold copies of shifted records, pointers included. Left uncleared, two
    // records would name the same buffer and ReleaseRecordText could free it twice.
    ZeroRange(pos, n);
    return true;
}

// Closes the range [first, last) without releasing its texts. The shift can overwrite those
// records, so any release has to come before this call.
bool CStrLineArray::DeleteRange(int64_t first, int64_t last)
{
    ov::CCriticalSectionLock lock(m_cs);
    if (last > first)
        OrderChanged();
    MovePieces(first, last, m_nCount - last);
    const int64_t newCount = m_nCount - (last - first);
    if (m_nLinesPerChunk != 0) {
        // With 4,096 per chunk, 4,097 records keep chunks 0 and 1, and 4,096 keep only chunk 0. An
        // empty array keeps chunk 0 too.
        int64_t keep = newCount > 0 ? (newCount - 1) / m_nLinesPerChunk : 0;
        while (m_nLastChunk > keep)
            FreeLastChunk(false);
    }
    // Set after the loop because FreeLastChunk lowers m_nCount to a chunk border: cutting 10,000
    // records to 7,000 frees chunk 2, which leaves 8,192 until this line.
    m_nCount = newCount;
    UpdateEnd();
    return true;
}

// Lowering the count frees surplus chunks but releases no texts. Raising it neither allocates nor
// clears, so n must lie within the capacity and the new slots must be filled.
void CStrLineArray::SetCount(int64_t n)
{
    if (m_nLinesPerChunk != 0) {
        int64_t keep = n > 0 ? (n - 1) / m_nLinesPerChunk : 0;
        while (m_nLastChunk > keep)
            FreeLastChunk(false);
    }
    m_nCount = n;
    UpdateEnd();
}

void CStrLineArray::ReleaseRecordText(char* record)
{
    if (m_bSmall) {
        std::memset(record, 0, 8);
        uint32_t word;
        std::memcpy(&word, record + 20, 4);
        word &= ~uint32_t(0x4000);
        std::memcpy(record + 20, &word, 4);
        return;
    }
    uint64_t wrap;
    std::memcpy(&wrap, record + 24, 8);
    // The low 48 bits are the buffer's address; the upper 16 hold other data, which the write-back
    // keeps. The shared m_pNullText is not freed.
    const uint64_t low = wrap & 0xFFFFFFFFFFFFull;
    if (low && reinterpret_cast<const void*>(low) != m_pNullText && m_hLineHeap)
        ov::PrivateHeapFree(m_hLineHeap, reinterpret_cast<void*>(low));
    wrap &= ~0xFFFFFFFFFFFFull;
    std::memcpy(record + 24, &wrap, 8);
    const void* text;
    std::memcpy(&text, record, 8);
    // The pointer at offset 0 is only cleared, not freed, and one to the shared empty text stays
    // as it is.
    if (text != m_pEmptyText)
        std::memset(record, 0, 8);
    uint16_t flags;
    std::memcpy(&flags, record + 20, 2);
    flags &= ~uint16_t(0x4000);
    std::memcpy(record + 20, &flags, 2);
}

void CStrLineArray::FreeLastChunk(bool releaseTexts)
{
    if (m_nLastChunk < 0)
        return;
    const int64_t per = m_nLinesPerChunk;
    if (releaseTexts) {
        // Texts go before the block, since the records that name them live in it. In one-block
        // mode per is 0, so the loop covers every record, and count and capacity end at 0.
        for (int64_t i = int64_t(m_nLastChunk) * per; i < m_nCount; ++i) {
            if (char* rec = RecordAt(i))
                ReleaseRecordText(rec);
        }
    }
    m_nCount = std::min<int64_t>(m_nCount, int64_t(m_nLastChunk) * per);
    ov::FreePages(m_apChunks.back());
    m_apChunks.pop_back();
    --m_nLastChunk;
    m_nCapacity = per ? m_nCapacity - uint64_t(per) : 0;
    UpdateEnd();
}

// Returns to the empty one-block state. Texts are not released here, and once the blocks are gone
// their pointers are lost.
void CStrLineArray::FreeAllChunks()
{
    ov::CCriticalSectionLock lock(m_cs);
    for (char* block : m_apChunks)
        ov::FreePages(block);
    m_apChunks.clear();
    m_nLastChunk = -1;
    m_nCapacity = 0;
    m_nCount = 0;
    m_nLinesPerChunk = 0;
    m_pEnd = nullptr;
}

void CStrLineArray::UpdateEnd()
{
    if (m_apChunks.empty()) {
        m_pEnd = nullptr;
        return;
    }
    m_pEnd = RecordAt(m_nCount);
}

char* CStrLineArray::InsertAt(int64_t pos)
{
    if (m_nCount >= MostLines) {
        m_bTooLarge = 1;
        return nullptr;
    }
    // A pos equal to the count is valid and appends.
    if (pos < 0 || pos > m_nCount)
        return nullptr;
    if (!InsertRange(pos, 1))
        return nullptr;
    return RecordAt(pos);
}

// Overwrites existing slots from first on; it opens no gap, raises no count and takes no lock.
// With 4,096 per chunk, 200 records at slot 4000 are copied as 96 and 104.
void CStrLineArray::InsertRecords(int64_t first, int64_t n, const void* records)
{
    OrderChanged();
    const uint32_t size = RecordBytes();
    const char* src = static_cast<const char*>(records);
    while (n > 0) {
        int64_t piece = m_nLinesPerChunk == 0 ? n : std::min(n, m_nLinesPerChunk - first % m_nLinesPerChunk);
        char* dst = RecordAt(first);
        if (!dst)
            ov::RaiseBadSize();
        std::memcpy(dst, src, uint64_t(piece) * size);
        src += uint64_t(piece) * size;
        first += piece;
        n -= piece;
    }
}

void CStrLineArray::MoveLineSlots(int64_t dest, int64_t src, int64_t n)
{
    const int64_t size = m_nCount;
    // Comparing n with size - src avoids the overflow that src + n could have. The destination
    // must also lie within the present count, so a move cannot extend the array.
    const bool ok = dest >= 0 && src >= 0 && n >= 0 && src <= size && dest <= size && n <= size - src &&
                    n <= size - dest;
    if (!ok) {
        ov::AddExceptionNotes("iDest = %zd, iSrc = %zd, nCount = %zd, m_size = %zd, m_sizeZone = %zd", dest, src, n,
                              size, m_nLinesPerChunk);
        ov::RaiseBadSize();
    }
    if (n > 0 && dest != src)
        OrderChanged();
    MovePieces(dest, src, n);
}

// Prepares a walk over [first, last) that begins at start, or at first when start is -1. m_pCur
// stays null for an empty range or one past the capacity. The iterator holds raw block pointers,
// so it must not be used after the array reallocates or frees blocks.
void CStrLineArray::CIterator::Init(const CStrLineArray& array, int64_t first, int64_t last, int64_t step,
                                    int64_t start, bool clip)
{
    m_pCur = m_pEnd = nullptr;
    m_pArray = &array;
    if (last > int64_t(array.m_nCapacity))
        return;
    if (clip) {
        first = std::max<int64_t>(first, 0);
        last = std::min<int64_t>(last, array.m_nCount);
    }
    m_nRecordBytes = array.RecordBytes();
    m_nStride = int64_t(m_nRecordBytes) * step;
    const int64_t per = array.m_nLinesPerChunk;
    if (per == 0) {
        m_nFirstChunk = 0;
        m_nStartOffset = first;
        m_nLastChunkIndex = 0;
        m_nEndOffset = last;
    } else {
        m_nFirstChunk = int32_t(first / per);
        m_nStartOffset = first % per;
        m_nLastChunkIndex = int32_t(last / per);
        m_nEndOffset = last % per;
        // An end on a chunk border names the next chunk with offset 0, which may not exist. With
        // two chunks of 4,096 and last 8192, chunk 2 offset 0 becomes chunk 1 offset 4096.
        if (clip && m_nEndOffset == 0 && m_nLastChunkIndex > array.m_nLastChunk) {
            m_nEndOffset = per;
            --m_nLastChunkIndex;
        }
    }
    if (first >= last)
        return;
    const int64_t s = start == -1 ? first : start;
    if (per == 0) {
        m_nCurChunk = 0;
        SetPage(uint64_t(s) * m_nRecordBytes);
    } else {
        m_nCurChunk = int32_t(s / per);
        SetPage(uint64_t(s % per) * m_nRecordBytes);
    }
}

void CStrLineArray::CIterator::SetPage(uint64_t offset)
{
    const CStrLineArray& a = *m_pArray;
    if (m_nCurChunk >= m_nFirstChunk && m_nCurChunk <= m_nLastChunkIndex && size_t(m_nCurChunk) < a.m_apChunks.size() &&
        a.m_apChunks[size_t(m_nCurChunk)]) {
        char* block = a.m_apChunks[size_t(m_nCurChunk)];
        // Only the last chunk of the range stops at the end offset; earlier ones run to their full
        // size. An offset at or past that end gives a null m_pCur.
        int64_t n = (a.m_nLinesPerChunk == 0 || m_nCurChunk == m_nLastChunkIndex) ? m_nEndOffset : a.m_nLinesPerChunk;
        m_pEnd = block + n * m_nRecordBytes;
        m_pFirstValid = m_nCurChunk == m_nFirstChunk ? block + m_nStartOffset * m_nRecordBytes : block;
        m_pCur = offset >= uint64_t(n) * m_nRecordBytes ? nullptr : block + offset;
        return;
    }
    m_pCur = m_pEnd = nullptr;
}

// CMyFile: opening, the memory budget, holding the range (mapped, copied, partial views)
// and the refill of the readers' data.

#include "core/document/read/my_file.h"

#include "core/document/doc_core.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/codepage/decode_head.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Stored in m_nFilePos after a failed read, when the handle's position can no longer be told.
// ReadInto compares that field with m_nDataEnd before reading, so this value forces a seek first.
constexpr uint64_t UnknownFilePos = ~uint64_t(0);
constexpr uint64_t ReadStepBytes = uint64_t(1) << 20;
// Clears the low 16 bits of an offset, giving the boundary a view has to start on: 70000 becomes
// 65536.
constexpr uint64_t ViewMask = ~(ov::ViewAlign - 1);

std::atomic<CMyFile::PFN_MAP_VIEW> g_pfnMapView{&ov::MapViewRangeRO};
std::atomic<CMyFile::PFN_DECODE> g_pfnDecode{&GrepDecodeFile};
std::atomic<uint64_t> g_nSizelessLimit{CMyFile::SizelessReadLimit};

// nEnd is the caller's wish and is clamped here, while the record takes the whole file as its
// range, since detection has to read from the start of the file. A partial range is written to the
// record later, once its line start is known.
void TakeWholeRange(CMyFile& file, uint64_t size, uint64_t& nEnd)
{
    file.m_nFileSize = size;
    if (nEnd == ~uint64_t(0) || nEnd > size)
        nEnd = size;
    file.m_nRangeStart = 0;
    file.m_nRangeEnd = size;
    file.SetBlockShiftForTest(file.m_nBlockShift);
}

// Mode 1 forces a file-based document and any other nonzero mode refuses it; mode 0 compares the
// size with a threshold in MiB. A threshold of 300 makes a file of 314572800 bytes or more
// file-based, and 2147483647 stands for no threshold.
bool IsFileBasedBySize(uint8_t mode, uint64_t size)
{
    if (mode == 1)
        return true;
    if (mode != 0)
        return false;
    const int64_t threshold = g_bUseFileBased ? int64_t(g_nTempFileSize) : 2147483647;
    return threshold != 2147483647 && size >= uint64_t(threshold) * 1048576u;
}

// Unit at p in the file's byte order (one byte for byte encodings).
uint32_t UnitAt(const uint8_t* p, bool wide, bool bigEndian)
{
    if (!wide)
        return *p;
    return bigEndian ? (uint32_t(p[0]) << 8) | p[1] : p[0] | (uint32_t(p[1]) << 8);
}

}  // namespace

void CMyFile::SetMapViewForTest(PFN_MAP_VIEW fn)
{
    g_pfnMapView.store(fn ? fn : &ov::MapViewRangeRO);
}

void CMyFile::SetDecodeForTest(PFN_DECODE fn)
{
    g_pfnDecode.store(fn ? fn : &GrepDecodeFile);
}

void CMyFile::SetSizelessLimitForTest(uint64_t bytes)
{
    g_nSizelessLimit.store(bytes ? bytes : SizelessReadLimit);
}

// A size of 0 is not always an empty file: the system's own files (/proc, /sys) say 0 and
// give their bytes when read, or cannot be read at all. The file is read to its end into a
// copy that grows by doubling, never past the bound: a stream longer than it is refused
// before more is allocated. size: the bytes read (0: the file is empty, nothing held).
ov::HRESULT CMyFile::ReadSizeless(uint64_t& size)
{
    // Loaded once, so that the growth and the test for the bound work with the same number during
    // the whole read.
    const uint64_t limit = g_nSizelessLimit.load();
    char* held = nullptr;
    uint64_t room = 0;
    size = 0;
    // Freeing the copy may change errno, which carries the reason to the caller, so it is saved
    // around the free.
    const auto fail = [&](ov::HRESULT status) {
        const int error = errno;
        ov::AlignedFree(held);
        errno = error;
        size = 0;
        return status;
    };
    for (;;) {
        if (size == room) {
            if (room == limit) {
                // One byte more tells a stream of exactly the bound from a longer one.
                char probe = 0;
                uint32_t got = 0;
                if (!ov::ReadFileAt(m_hFile, &probe, 1, got))
                    return fail(ov::E_FAIL);
                if (got != 0)
                    return fail(ov::E_SIZELESS_FILE_TOO_LONG);
                break;
            }
            // The room grows 65536, 131072, 262144 and so on, and the last step is cut to the
            // limit, so room reaches the limit exactly and the equality test above catches it.
            const uint64_t next = std::min(limit, std::max<uint64_t>(room * 2, 65536));
            char* grown = static_cast<char*>(ov::AlignedAllocNoThrow(next, 64));
            if (!grown) {
                ov::SetLastErrorNoMemory();
                return fail(ov::E_OUTOFMEMORY);
            }
            if (size)
                std::memcpy(grown, held, size);
            ov::AlignedFree(held);
            held = grown;
            room = next;
        }
        uint32_t got = 0;
        const uint32_t want = uint32_t(std::min<uint64_t>(room - size, ReadStepBytes));
        if (!ov::ReadFileAt(m_hFile, held + size, want, got))
            return fail(ov::E_FAIL);
        size += got;
        if (got < want)
            break;  // the end of the stream
    }
    if (size == 0) {
        ov::AlignedFree(held);
        return ov::S_OK;
    }
    // The record now owns the copy. m_nStorage and the data pointers are not set here;
    // OpenReadFile does that after it has settled the range.
    ov::AlignedFree(m_pDataBuf);
    m_pDataBuf = held;
    return ov::S_OK;
}

ov::HRESULT CMyFile::OpenReadFile(const char16_t* pszPath, bool& bLock, bool& bSharedOpen, bool& bSharingViolation,
                                  uint8_t nFileBasedMode, uint64_t& nStart, uint64_t& nEnd, uint32_t nCodePage,
                                  uint32_t nDetectFlags, uint32_t& nCodePageOut, bool bNoGuess,
                                  int32_t nHexBytesPerLine, uint32_t nMaxLineLen)
{
    nCodePageOut = nCodePage;
    // This resets the record, so anything that has to survive into the new open, such as the hex
    // line width, must be set after it.
    ReleaseMyFile(*this);
    if (nHexBytesPerLine != 0)
        m_nHexBytesPerLine = nHexBytesPerLine;
    m_hFile = ov::OpenFileRead(pszPath, bLock);
    // Another program's use of the file makes the locked open fail; the second try goes without
    // the lock. The caller learns of it through both sharing flags and through bLock, which comes
    // back false. Other failures are not retried.
    if (m_hFile == ov::InvalidFileHandle() && bLock && ov::IsSharingViolation(ov::LastError())) {
        bSharingViolation = bSharedOpen = true;
        bLock = false;
        m_hFile = ov::OpenFileRead(pszPath, false);
    }
    m_bLocked = bLock;
    uint64_t size = 0;
    if (!IsOpen() || !ov::GetFileSize(m_hFile, size)) {
        ReleaseMyFile(*this);
        return ov::E_FAIL;
    }
    NoteIdentity();
    bool streamed = false;
    if (size == 0) {
        if (const ov::HRESULT read = ReadSizeless(size); ov::Failed(read)) {
            const int error = errno;
            ReleaseMyFile(*this);
            errno = error;
            return read;
        }
        // The copy is the whole text: no range of it, nothing read from the file again.
        streamed = size != 0;
        if (streamed)
            nStart = 0;
    }
    TakeWholeRange(*this, size, nEnd);
    if (!streamed && IsFileBasedBySize(nFileBasedMode, size)) {
        // The lock is taken by closing and opening again, since the first open went without it.
        // After an earlier sharing violation this is not tried, as the lock was already refused.
        if (IsTempFileLock() && !m_bLocked && !bSharingViolation) {
            CloseMyFile(*this);
            m_bLocked = 1;
            m_hFile = ov::OpenFileRead(pszPath, true);
            if (!IsOpen() && ov::IsSharingViolation(ov::LastError())) {
                bSharingViolation = true;
                m_bLocked = 0;
                m_hFile = ov::OpenFileRead(pszPath, false);
            }
            if (!IsOpen() || !ov::GetFileSize(m_hFile, size)) {
                ReleaseMyFile(*this);
                return ov::E_REOPEN_LOCKED;
            }
            // The identity noted at the first open stays: a file replaced or changed
            // between the two opens fails the check at the read's end.
            m_nFilePos = 0;
            // The size is read again from the new handle, and closing has reset the range end, so
            // the range has to be taken anew before anything reads from it.
            TakeWholeRange(*this, size, nEnd);
        }
        m_bFileBased = 1;
    }
    m_nStorage = StorageStreamed;
    // The copy made by ReadSizeless is entered as a range read whole, with the file position and
    // data end at its size. Refills then find m_nDataEnd at m_nRangeEnd and report the end without
    // touching the handle.
    if (streamed) {
        nEnd = size;
        SetBudget();
        m_nStorage = StorageReadWhole;
        m_nDataStart = 0;
        m_nDataEnd = m_nDataSize = m_nFilePos = size;
        m_pData = m_pRead = m_pDataBuf;
        m_pDataEnd = m_pData + size;
        m_pScanPos = nullptr;
        Charge(size);
        m_bAtEnd = 1;
    }
    // A whole range is held before detection, so that detection looks at the bytes already held. A
    // partial range is held afterwards: detection needs the start of the file, and the search for
    // the line start needs the unit size that detection finds.
    const bool partial = nStart != 0 || nEnd != m_nFileSize;
    if (!partial && !streamed)
        MapOrReadRange(0, nEnd);

    ov::HRESULT status = Detect(nCodePage, nDetectFlags, nCodePageOut, bNoGuess);
    // The early return leaves the file open and the range held, so the record still has to be
    // closed by its owner.
    if (ov::Failed(status))
        return status;

    // UTF-16 text is cut to whole units: a file of 101 bytes gets size 100, and m_bOddSize
    // remembers the dropped byte. The minimum for m_pDataEnd matters for a windowed mapping, where
    // the readers' end may lie well before the end of the data and must not be moved forward.
    if (m_bUnicode) {
        if (nEnd & 1)
            m_nRangeEnd = --nEnd;
        if (m_nDataSize & 1) {
            --m_nDataSize;
            m_pDataEnd = std::min(m_pDataEnd, m_pData + m_nDataSize);
        }
        if (m_nFileSize & 1) {
            --m_nFileSize;
            m_bOddSize = 1;
        }
        if (m_nDataEnd & 1)
            --m_nDataEnd;
    }
    m_nCodePage = nCodePageOut;
    m_bBinaryAscii = m_nCodePage == 65539;
    m_bBinaryHex = m_nCodePage == 65540;
    if (m_bBinaryAscii || m_bBinaryHex)
        m_bUnicode = 0;
    m_nMaxLineLen = nMaxLineLen >> (m_bUnicode ? 1 : 0);
    m_nMaxLineBytes = m_nMaxLineLen ? m_nMaxLineLen : (m_bUnicode ? 67108864u : 67108860u);
    const uint64_t bomLen = m_bBom ? (m_bUnicode ? 2 : 3) : 0;
    if (bomLen && m_pData)
        m_pRead = m_pData + bomLen;
    // The mark counts toward the range when the range begins at the file's start; a later range
    // does not contain it.
    m_nBomSize = nStart == 0 ? bomLen : 0;
    if (!partial) {
        m_nRangeStart = 0;
        m_nRangeEnd = m_nFileSize;
        return status;
    }

    // A start inside or right after the byte-order mark is kept, since no line begins earlier.
    // With a three-byte mark, a start of 2 stays 2, while a start of 10 moves to the next line
    // start.
    if (nStart > bomLen) {
        const uint64_t lineStart = NextNewLinePos(nStart);
        // The read buffer holds bytes from the detection or the line search, not from the new
        // range. Pointers, sizes and buffer are dropped together, so that HoldsFirstBuffer cannot
        // take those bytes for the first data of the range.
        m_pData = m_pScanPos = m_pRead = m_pDataEnd = nullptr;
        ov::AlignedFree(m_pReadBuf);
        m_pReadBuf = nullptr;
        m_nDataEnd = m_nDataStart = m_nDataSize = 0;
        if (!m_hMap)
            SeekTo(lineStart);
        nStart = lineStart;
    } else {
        SeekTo(nStart);
    }
    // The search for a line start can pass the requested end. With an end of 50 and the next line
    // at 80, the range becomes the empty [80, 80).
    if (nEnd < nStart)
        nEnd = nStart;
    m_nRangeStart = nStart;
    m_nRangeEnd = nEnd;
    // Using nEnd - 1 keeps an end on a block boundary in the block before it. With 64 MiB blocks,
    // an end of 67108864 gives block 0 with 67108864 bytes, and an end of 100000000 gives block 1
    // with 32891136 bytes.
    m_nLastBlock = nEnd ? int64_t((nEnd - 1) >> m_nBlockShift) : -1;
    m_nLastBlockLen = nEnd ? uint32_t(nEnd - (uint64_t(m_nLastBlock) << m_nBlockShift)) : 0;
    MapOrReadRange(nStart, nEnd);
    if (nStart == 0 && m_bBom && m_pData && m_nDataSize)
        m_pRead = m_pData + bomLen;
    return status;
}

ov::HRESULT CMyFile::Detect(uint32_t nCodePage, uint32_t nDetectFlags, uint32_t& nCodePageOut, bool bNoGuess)
{
    // Set beforehand, because a fault in mapped memory leaves the lambda before it can assign a
    // status; what remains is then the read fault.
    ov::HRESULT status = ov::E_READ_FAULT;
    char16_t charset[80] = {};
    auto detect = [&] {
        // Nothing is held for a partial range, or when both mapping and copying failed, so the
        // first block is read from the file. The pointer is cleared between free and allocation,
        // so that an allocation that does not return leaves no freed pointer in the record.
        if (m_nFileSize != 0 && m_nDataSize == 0) {
            ov::AlignedFree(m_pReadBuf);
            m_pReadBuf = nullptr;
            m_pReadBuf = static_cast<char*>(ov::AlignedAlloc(ov::FileBlockBytes, 64));
            m_pData = m_pReadBuf;
            if (ov::Failed(ReadBuf(ov::FileBlockBytes))) {
                status = ov::E_FAIL;
                return;
            }
        }
        // The detection sees a bounded head of the data; a negative setting counts as zero bytes.
        const uint64_t n = std::min<uint64_t>(m_nDataSize, uint64_t(std::max(g_nDetectUTF8Size, 0)));
        status = g_pfnDecode.load()(m_pData, int64_t(n), nCodePage, nDetectFlags, nCodePageOut, m_bUnicode, m_bBom,
                                m_bBigEndian, bNoGuess, charset, 80);
    };
    ov::GuardedMapAccess(detect);
    if (status == ov::S_NO_CODE_PAGE)
        OnUnsupportedEncoding(charset, m_pDoc);
    return status;
}

// Under high memory load the budget is one block of 64 MiB. Otherwise it is the smaller of the
// per-file limit and what remains of the total, where the remainder counts as at least 64 MiB.
// With a total of 8 GiB, 7.5 GiB used and a per-file limit of 2 GiB, the budget is 512 MiB; with
// plenty left it is 2 GiB and the view size stops at 1 GiB.
void CMyFile::SetBudget()
{
    uint64_t budget = ov::FileBlockBytes;
    if (ov::ProcessMemoryLoad() < g_HostSettings.m_nMemoryThreshold) {
        const int64_t available = std::max<int64_t>(g_nMaxMemoryTotal - g_nMemoryUsed.load(), int64_t(ov::FileBlockBytes));
        budget = uint64_t(std::min<int64_t>(g_nMaxMemoryFile, available));
    }
    m_nMemoryBudget = budget;
    m_nViewSize = std::min(budget, ov::MaxViewBytes);
}

bool CMyFile::MapOrReadRange(uint64_t start, uint64_t end)
{
    SetBudget();
    // Measured from the aligned start, because the view begins there. With a budget of 67108864
    // and a start of 70000, an end up to 67174400 fits.
    const bool fits = (start & ViewMask) + m_nMemoryBudget >= end;
    if (fits && end == start) {
        // Nothing to hold: the range stays streamed and reads end at once.
        m_bAtEnd = 1;
        return false;
    }
    if (fits) {
        // Mapping serves every file here: no lock keeps other programs from writing, and
        // the fault guard turns a shrunk file into a read failure. A copy only when
        // mapping fails.
        const uint64_t n = end - start;
        if (SetMap(start, end)) {
            m_nStorage = StorageMappedWhole;
            // A mapping larger than the view size is handed to the readers in windows. For 1.5 GiB
            // under a 2 GiB budget, m_pDataEnd first stands at 1 GiB, and ReadBuf later moves it
            // over the remaining half without mapping again.
            m_bWindowed = m_bFirstWindow = n > m_nViewSize;
            if (m_bWindowed)
                m_pDataEnd = m_pData + m_nViewSize;
            Charge(n);
            m_bAtEnd = 1;
            AdviseSequential(true);
            return true;
        }
        if (ReadWhole(start, end)) {
            m_nStorage = StorageReadWhole;
            Charge(n);
            m_bAtEnd = 1;
            return true;
        }
        m_bAtEnd = 0;
    }
    // The result is false with partial views too, so whether data is at hand has to be read from
    // m_nStorage. When no view can be mapped either, the kind is StorageNone and FirstBuffer turns
    // to streaming.
    if (SetPartialMapView(start, end))
        AdviseSequential(true);
    return false;
}

bool CMyFile::ReadWhole(uint64_t start, uint64_t end)
{
    const uint64_t n = end - start;
    if (n == 0)
        return true;
    ov::AlignedFree(m_pDataBuf);
    m_pDataBuf = static_cast<char*>(ov::AlignedAllocNoThrow(n, 64));
    if (!m_pDataBuf)
        return false;
    // The parallel read may decline or fail part way; the serial read then fills the buffer again
    // from its beginning, so nothing of a failed attempt is kept.
    if (!ReadWholeParallel(m_pDataBuf, start, n)) {
        if (!SeekTo(start) || !ov::ReadFileAll(m_hFile, m_pDataBuf, n)) {
            m_nFilePos = UnknownFilePos;
            ov::AlignedFree(m_pDataBuf);
            m_pDataBuf = nullptr;
            return false;
        }
    } else {
        // The parallel readers used a handle of their own, so this one is moved to the end that
        // m_nFilePos records below.
        SeekTo(end);
    }
    m_nStorage = StorageReadWhole;
    m_nDataEnd = end;
    m_nDataStart = start;
    m_pData = m_pRead = m_pDataBuf;
    m_nDataSize = n;
    m_pDataEnd = m_pData + n;
    m_pScanPos = nullptr;
    m_nFilePos = end;
    return true;
}

namespace {

// Shared by the readers of one parallel read. It lives on the stack of ReadWholeParallel, which
// therefore waits for its tasks before returning. The two atomics change while the readers run;
// the other fields are set before they start.
struct CWholeRead {
    std::atomic<uint8_t> failed{0};
    std::atomic<uint64_t> next{0};
    char* dst;
    uint64_t offset;
    uint64_t n;
    ov::FileHandle file;
};

void ReadChunks(CWholeRead& shared)
{
    ov::CAsyncRead* context = nullptr;
    // Running out of memory here is turned into the failed flag instead of leaving the task as an
    // exception.
    auto make = [&] { context = ov::CreateAsyncRead(); };
    if (!ov::CallCatchNoMemory(make) || !context) {
        shared.failed.store(1);
        return;
    }
    while (!shared.failed.load(std::memory_order_relaxed)) {
        // Each fetch_add hands out a different chunk, so no two readers write the same bytes. For
        // 70 MiB the last chunk starts at 68 MiB and has 2 MiB; the next claim gets 72 MiB and
        // ends that reader. Relaxed order is enough, as the buffer is used after the tasks have
        // been waited for.
        const uint64_t at = shared.next.fetch_add(ov::WholeReadChunk, std::memory_order_relaxed);
        if (at >= shared.n)
            break;
        const uint32_t chunk = uint32_t(std::min(ov::WholeReadChunk, shared.n - at));
        ov::IssueAsyncRead(context, shared.file, shared.offset + at, shared.dst + at, chunk);
        uint32_t read = 0;
        // A short read counts as a failure, since it would leave a gap in the buffer. The others
        // see the flag before claiming their next chunk.
        if (ov::Failed(ov::WaitAsyncRead(context, shared.file, read)) || read != chunk)
            shared.failed.store(1);
    }
    ov::DestroyAsyncRead(context);
}

}  // namespace

bool CMyFile::ReadWholeParallel(char* dst, uint64_t offset, uint64_t n)
{
    const int32_t free = g_nMaxThread - g_nThreadsUsed.load();
    if (n < ov::FileBlockBytes || !m_pDoc || free < 2)
        return false;
    const int readers = std::min(free, 4);
    CWholeRead shared;
    shared.dst = dst;
    shared.offset = offset;
    shared.n = n;
    shared.file = ov::ReopenFileReadAsync(m_hFile);
    if (shared.file == ov::InvalidFileHandle())
        return false;
    ov::AsyncTask* tasks[3] = {};
    // The calling thread reads as well, so one task fewer than the number of readers is started:
    // three free threads give two tasks.
    for (int i = 0; i + 1 < readers; ++i)
        tasks[i] = ov::RunAsync([&shared] { ReadChunks(shared); });
    ReadChunks(shared);
    for (ov::AsyncTask* task : tasks) {
        ov::WaitAsyncTask(task);
        ov::ReleaseAsyncTask(task);
    }
    ov::CloseFile(shared.file);
    return !shared.failed.load();
}

// The mapping covers the file from offset 0 to end, and the view picks its part. The mapping is
// closed whether or not the view succeeded, so m_hMap is null afterwards and a later attempt
// creates a new one.
bool CMyFile::SetMap(uint64_t start, uint64_t end)
{
    if (start >= end)
        return true;
    UnmapCurrentView();
    if (!m_hMap) {
        m_hMap = ov::CreateFileMapRO(m_hFile, end);
        if (!m_hMap)
            return false;
    }
    const bool ok = SetMapView(start, end);
    ov::CloseMap(m_hMap);
    m_hMap = nullptr;
    return ok;
}

bool CMyFile::SetMapView(uint64_t start, uint64_t end)
{
    if (end <= start || !m_hMap)
        return false;
    ov::CCriticalSection* lock = m_pDoc ? &m_pDoc->m_aLines.m_cs : nullptr;
    if (lock)
        lock->Enter();
    // For [70000, 200000) the base is 65536 and the view has 134464 bytes; the data begins 4464
    // bytes into it and has 130000 bytes. m_pView keeps the aligned base, m_pData the requested
    // start.
    const uint64_t base = start & ViewMask;
    void* view = g_pfnMapView.load()(m_hMap, base, end - base);
    // The fields change together under the lock and on success alone. After a failure they still
    // describe the earlier view, which the callers have already unmapped, so they must be cleared
    // or replaced before use.
    if (view) {
        m_pView = static_cast<const char*>(view);
        m_nDataEnd = end;
        m_nDataStart = start;
        m_pViewData = m_pData = m_pRead = m_pView + (start - base);
        m_nDataSize = end - start;
        m_pDataEnd = m_pData + m_nDataSize;
    }
    if (lock)
        lock->Leave();
    return view != nullptr;
}

bool CMyFile::MapViewOnce(uint64_t start, uint64_t end)
{
    // The length is counted from the aligned base, so the bytes mapped do not exceed m_nViewSize;
    // a start off the boundary gets a little less data.
    const uint64_t viewEnd = std::min((start & ViewMask) + m_nViewSize, end);
    return SetMapView(start, viewEnd);
}

bool CMyFile::SetPartialMapView(uint64_t start, uint64_t end)
{
    if (!m_hMap) {
        m_hMap = ov::CreateFileMapRO(m_hFile, end);
        if (!m_hMap) {
            m_nStorage = StorageNone;
            return false;
        }
    }
    UnmapCurrentView();
    if (m_nViewSize == 0)
        SetBudget();
    // At most three sizes are tried, for instance 1 GiB, 512 MiB and 256 MiB. The size that worked
    // stays in m_nViewSize, so the memory charge and the later views follow it.
    for (int halvings = 0;; ++halvings) {
        if (MapViewOnce(start, end)) {
            m_nStorage = StoragePartialViews;
            m_bFirstView = 1;
            Charge(m_nViewSize);
            return true;
        }
        if (halvings == 2 || m_nViewSize <= ov::FileBlockBytes)
            break;
        m_nViewSize = std::max(m_nViewSize / 2, ov::FileBlockBytes);
    }
    ov::CloseMap(m_hMap);
    m_hMap = nullptr;
    m_nStorage = StorageNone;
    return false;
}

bool CMyFile::MapViewsFrom(uint64_t offset)
{
    if (offset >= m_nRangeEnd)
        return false;
    SetBudget();
    return SetPartialMapView(offset, m_nRangeEnd);
}

ov::HRESULT CMyFile::ReadInto(uint64_t keep, uint64_t wanted)
{
    if (!m_pReadBuf)
        ov::RaiseBadSize();
    // The read goes behind the kept bytes, so the room left in the buffer bounds it.
    const uint32_t count = uint32_t(std::min(wanted, ov::FileBlockBytes - keep));
    if (m_nFilePos != m_nDataEnd && !SeekTo(m_nDataEnd))
        return ov::LastErrorFailure();
    // Read in steps so that a refill's NUL check reads each step while it is in the cache.
    uint64_t read = 0, scanned = 0;
    m_bScanFound = 0;
    while (read < count) {
        const uint32_t step = uint32_t(std::min<uint64_t>(count - read, ReadStepBytes));
        uint32_t got = 0;
        const bool ok = ov::ReadFileAt(m_hFile, m_pReadBuf + keep + read, step, got);
        if (got > step)
            ov::RaiseBadSize();
        read += got;
        if (!ok) {
            m_nFilePos = UnknownFilePos;
            return ov::LastErrorFailure();
        }
        // scanned starts at 0 and not at keep, so the first step also examines the bytes carried
        // over from the last buffer. Once a NUL is found, the remaining steps are read without
        // scanning.
        if (m_nScanUnit && !m_bScanFound)
            scanned = ScanStep(scanned, keep + read);
        if (got < step)
            break;
    }
    // ReadBuf calls this while the range still has bytes to come, so no bytes at all means that
    // the file ended earlier than its noted size.
    if (read == 0)
        return ov::E_READ_FAULT;
    m_nFilePos += read;
    m_nDataEnd += read;
    if (m_nDataEnd > m_nRangeEnd)
        ov::RaiseBadSize();
    m_pData = m_pReadBuf;
    m_nDataSize = keep + read;
    m_bScanned = m_nScanUnit != 0;
    return ov::S_OK;
}

// Returns where the next step has to start. For 16-bit units a split one is left for later: from 0
// to 7 examines three units and returns 6, so byte 6 is looked at again together with byte 7.
uint64_t CMyFile::ScanStep(uint64_t from, uint64_t to)
{
    if (m_nScanUnit == 2) {
        const uint64_t units = (to - from) / 2;
        m_bScanFound = wmemchr_fast(reinterpret_cast<const char16_t*>(m_pReadBuf + from), u'\0', (unsigned long)units) != nullptr;
        return from + units * 2;
    }
    m_bScanFound = memchr_fast(m_pReadBuf + from, '\0', (unsigned long)(to - from)) != nullptr;
    return to;
}

ov::HRESULT CMyFile::ReadBuf(uint64_t consumed)
{
    if (!IsOpen() || !m_pData)
        ov::RaiseBadSize();
    // Zero leaves the data as it is. FirstBuffer relies on this to have the bytes from the
    // detection examined without reading them again.
    if (consumed == 0)
        return ov::S_OK;
    m_pPendingNewLine = nullptr;
    if (m_bWindowed) {
        const char* mappedEnd = m_pViewData + (m_nRangeEnd - m_nRangeStart);
        if (m_pDataEnd < m_pViewData || m_pDataEnd > mappedEnd)
            ov::RaiseBadSize();
        // The whole range is already mapped, so only the window moves: it starts at the old end
        // and grows by at most the view size. The old window counts as fully consumed, whatever
        // number was passed.
        m_pRead = m_pDataEnd;
        m_pDataEnd += std::min<uint64_t>(uint64_t(mappedEnd - m_pDataEnd), m_nViewSize);
        m_bFirstWindow = 0;
        return ov::S_OK;
    }
    m_pRead = m_pData;
    if (m_nRangeEnd == ~uint64_t(0))
        ov::RaiseBadSize();
    if (m_nDataEnd >= m_nRangeEnd) {
        m_nDataSize = 0;
        m_pDataEnd = m_pData;
        return ov::S_FALSE;
    }
    uint64_t keep = 0;
    if (m_nStorage == StorageStreamed) {
        if (!m_pReadBuf || m_nDataSize > ov::FileBlockBytes)
            ov::RaiseBadSize();
        // The unread tail moves to the front, and as many bytes as were consumed are read behind
        // it. With 100 bytes held and 80 consumed, 20 are kept and up to 80 read. memmove is
        // needed because the two areas can overlap.
        keep = m_nDataSize - std::min(m_nDataSize, consumed);
        if (keep >= ov::FileBlockBytes)
            ov::RaiseBadSize();
        if (keep)
            std::memmove(m_pReadBuf, m_pData + (m_nDataSize - keep), keep);
    } else if (m_nViewSize == 0 && m_nStorage != StorageNone) {
        ov::RaiseBadSize();
    }
    const uint64_t wanted = std::min(consumed, m_nRangeEnd - m_nDataEnd);
    if (m_nStorage == StoragePartialViews) {
        // A view copies no tail: the new one starts at the first unread byte and maps the tail
        // again. The old view goes first, so pointers into it are invalid from here on.
        const uint64_t start = m_nDataStart + consumed;
        const uint64_t end = std::min((start & ViewMask) + m_nViewSize, m_nRangeEnd);
        UnmapCurrentView();
        const bool mapped = SetMapView(start, end);
        m_bFirstView = 0;
        if (!mapped) {
            ov::CloseMap(m_hMap);
            m_hMap = nullptr;
            m_nStorage = StorageNone;
            m_pData = m_pRead = m_pDataEnd = nullptr;
            m_nDataSize = 0;
            return ov::E_NEXT_VIEW;
        }
        AdviseSequential(true);
    } else {
        const ov::HRESULT status = ReadInto(keep, wanted);
        if (status != ov::S_OK)
            return status;
    }
    // Counted back from the end, so the kept bytes are included. In the case of 20 kept and 80
    // read from offset 100, the end is 180, the size 100 and the start 80.
    m_nDataStart = m_nDataEnd - m_nDataSize;
    m_pRead = m_pData;
    m_pDataEnd = m_pData + m_nDataSize;
    m_bAtEnd = m_nDataEnd >= m_nRangeEnd;
    m_pScanPos = nullptr;
    return ov::S_OK;
}

uint64_t CMyFile::NextNewLinePos(uint64_t offset)
{
    const bool wide = m_bUnicode != 0;
    const uint64_t unit = wide ? 2 : 1;
    if (wide)
        offset &= ~uint64_t(1);
    if (offset == 0)
        return 0;
    if (m_bBinaryAscii || m_bBinaryHex)
        return offset;
    // Reading begins one unit early to see whether offset already follows a newline. In "ab\ncd"
    // an offset of 3 sees the newline at 2 and stays 3, while an offset of 2 sees 'b' and moves on
    // to 3.
    const uint64_t from = offset - unit;
    // The pointers are dropped before the buffer they point into is freed.
    if (m_pData == m_pReadBuf)
        m_pData = m_pRead = m_pDataEnd = m_pScanPos = nullptr;
    ov::AlignedFree(m_pReadBuf);
    m_pReadBuf = static_cast<char*>(ov::AlignedAllocNoThrow(ov::FileBlockBytes, 64));
    if (!m_pReadBuf)
        return 0;
    uint32_t read = 0;
    if (!SeekTo(from) || !ov::ReadFileAt(m_hFile, m_pReadBuf, uint32_t(ov::FileBlockBytes), read)) {
        m_nFilePos = UnknownFilePos;
        OnFileReadErrorBox(ov::LastError());
        return from;
    }
    m_nFilePos = from + read;
    if (read < (wide ? 5u : 3u))
        return offset;
    const uint64_t got = wide ? read & ~1u : read;
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_pReadBuf);
    const bool big = m_bBigEndian != 0;
    const uint32_t before = UnitAt(bytes, wide, big);
    // An offset between the two halves of a CR LF pair is moved past the LF, so the range does not
    // begin with an empty line that the file does not have.
    if (before == '\r' || before == '\n')
        return before == '\r' && UnitAt(bytes + unit, wide, big) == '\n' ? offset + unit : offset;
    for (uint64_t i = unit; i + unit <= got; i += unit) {
        const uint32_t c = UnitAt(bytes + i, wide, big);
        if (c != '\r' && c != '\n')
            continue;
        if (c == '\r' && i + 2 * unit <= got && UnitAt(bytes + i + unit, wide, big) == '\n')
            return from + i + 2 * unit;
        return from + i + unit;
    }
    // Without a newline in the bytes read, their end is returned. At the end of the file this
    // leaves an empty range.
    return from + got;
}

void CMyFile::AdviseSequential(bool sequential)
{
    // The advice has to cover the view from its aligned base, where m_pView points, so the length
    // is counted from there and not from m_nDataStart.
    if (m_pView && m_nDataEnd > (m_nDataStart & ViewMask))
        ov::AdviseViewAccess(m_pView, m_nDataEnd - (m_nDataStart & ViewMask), sequential);
}

void CMyFile::EndRead(uint8_t textStore)
{
    AdviseSequential(false);
    // Setting the count to zero keeps a second call from giving the same threads back twice.
    if (m_nThreadsReserved) {
        g_nThreadsUsed.fetch_sub(m_nThreadsReserved);
        m_nThreadsReserved = 0;
    }
    // With text store 1 the held bytes and buffers stay, along with their memory charge.
    if (textStore == 1)
        return;
    // The text now lives in the heaps or the temporary store: the bytes held for the read
    // are no longer needed, and their charge goes back to the pool of all files.
    if (m_nStorage == StorageMappedWhole || m_nStorage == StoragePartialViews) {
        CloseMapping();
    } else if (m_nStorage == StorageReadWhole) {
        // The copy has no view or mapping to close, so its charge is returned here; for mapped
        // data CloseMapping does that. Storage kind and pointers are cleared before the buffer is
        // freed below.
        m_nStorage = StorageNone;
        m_pData = m_pRead = m_pDataEnd = m_pScanPos = nullptr;
        m_nDataSize = m_nDataStart = m_nDataEnd = 0;
        g_nMemoryUsed.fetch_sub(int64_t(m_nMemoryCharged));
        m_nMemoryCharged = 0;
    }
    if (m_pData == m_pReadBuf)
        m_pData = m_pRead = m_pDataEnd = m_pScanPos = nullptr;
    ov::AlignedFree(m_pDataBuf);
    ov::AlignedFree(m_pReadBuf);
    m_pDataBuf = m_pReadBuf = nullptr;
    m_nDataSize = 0;
}

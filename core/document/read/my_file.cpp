#include "core/document/read/my_file.h"

#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr uint64_t UnknownFilePos = ~uint64_t(0);
}

CMyFile::CMyFile() : m_hFile(ov::InvalidFileHandle())
{
    m_vThreadFile.reserve(size_t(std::max(g_nMaxThread, 1)));
}

CMyFile::~CMyFile()
{
    ReleaseMyFile(*this);
}

ov::HRESULT CMyFile::Open(const char16_t* path)
{
    ReleaseMyFile(*this);
    ov::FileHandle file = ov::OpenFileRead(path);
    if (file == ov::InvalidFileHandle())
        return ov::LastErrorFailure();
    uint64_t size = 0;
    if (!ov::GetFileSize(file, size)) {
        ov::HRESULT status = ov::LastErrorFailure();
        ov::CloseFile(file);
        return status;
    }
    m_hFile = file;
    NoteIdentity();
    m_nFilePos = 0;
    m_nFileSize = size;
    m_nRangeStart = 0;
    m_nRangeEnd = size;
    SetBlockShiftForTest(m_nBlockShift);
    return ov::S_OK;
}

bool CMyFile::MapWhole()
{
    if (!IsOpen() || m_nFileSize == 0)
        return false;
    if (!SetMap(0, m_nFileSize))
        return false;
    m_nStorage = StorageMappedWhole;
    m_bAtEnd = 1;
    return true;
}

void CMyFile::Close()
{
    ReleaseMyFile(*this);
}

void CMyFile::SetBlockShiftForTest(uint32_t shift)
{
    if (shift >= 12 && shift <= 26 && !m_window.m_pBuf)
        m_nBlockShift = shift;
    m_nLastBlock = m_nFileSize ? int64_t((m_nFileSize - 1) >> m_nBlockShift) : -1;
    m_nLastBlockLen = m_nFileSize ? uint32_t(m_nFileSize - (uint64_t(m_nLastBlock) << m_nBlockShift)) : 0;
}

char* CMyFile::AllocWindow() const
{
    return static_cast<char*>(ov::AlignedAllocNoThrow(BlockBytes(), 64));
}

void CMyFile::Charge(uint64_t n)
{
    g_nMemoryUsed.fetch_add(int64_t(n));
    m_nMemoryCharged += n;
}

void CMyFile::UnmapCurrentView()
{
    if (m_pView)
        ov::UnmapView(const_cast<char*>(m_pView));
    m_pView = nullptr;
    m_pViewData = nullptr;
}

void CloseMyFile(CMyFile& file)
{
    if (file.m_nRangeEnd == file.m_nFileSize)
        file.m_nRangeEnd = ~uint64_t(0);
    const bool dataInView = file.m_pView && file.m_pData == file.m_pViewData;
    file.m_nDataStart = 0;
    file.m_nDataEnd = 0;
    file.UnmapCurrentView();
    if (file.m_hMap)
        ov::CloseMap(file.m_hMap);
    file.m_hMap = nullptr;
    file.m_nStorage = StorageNone;
    if (dataInView)
        file.m_pData = nullptr;
    file.m_pRead = nullptr;
    file.m_pDataEnd = nullptr;
    file.m_pScanPos = nullptr;
    file.m_nDataSize = 0;
    g_nMemoryUsed.fetch_sub(int64_t(file.m_nMemoryCharged));
    file.m_nMemoryCharged = 0;
    if (file.m_nThreadsReserved) {
        g_nThreadsUsed.fetch_sub(file.m_nThreadsReserved);
        file.m_nThreadsReserved = 0;
    }
    if (file.IsOpen())
        ov::CloseFile(file.m_hFile);
    file.m_hFile = ov::InvalidFileHandle();
    file.m_bLocked = 0;
}

void ReleaseMyFile(CMyFile& file)
{
    CloseMyFile(file);
    ov::AlignedFree(file.m_pDataBuf);
    ov::AlignedFree(file.m_pReadBuf);
    ov::AlignedFree(file.m_window.m_pBuf);
    file.m_pDataBuf = nullptr;
    file.m_pReadBuf = nullptr;
    file.m_window = {};
    file.m_pData = file.m_pFirstNull = file.m_pPendingNewLine = file.m_pScanPos = nullptr;
    file.m_pRead = file.m_pDataEnd = nullptr;
    file.m_nFilePos = file.m_nDataEnd = file.m_nDataStart = file.m_nRangeStart = 0;
    file.m_nRangeEnd = ~uint64_t(0);
    file.m_nBomSize = file.m_nMemoryBudget = file.m_nViewSize = 0;
    file.m_nNumOfNL = -1;
    file.m_nFileSize = file.m_nDataSize = 0;
    file.m_identity = {};
    file.m_nLastBlock = -1;
    file.m_nLastBlockLen = 0;
    file.m_nCodePage = file.m_nMaxLineLen = 0;
    file.m_nMaxLineBytes = 0;
    file.m_nHexBytesPerLine = file.m_nNullPos = 0;
    file.m_nPendingReturnType = 0;
    file.m_nNLType = 255;
    file.m_nStorage = StorageNone;
    file.m_bUnicode = file.m_bBom = file.m_bBigEndian = file.m_bBinaryAscii = file.m_bBinaryHex = 0;
    file.m_bLocked = file.m_bLineHasNull = file.m_bFileHasNull = file.m_bCheckNull = file.m_bFileBased = 0;
    file.m_bOddSize = file.m_bContainNull = file.m_bAtEnd = file.m_bNeedToAppendNL = 0;
    file.m_bWindowed = file.m_bFirstView = file.m_bFirstWindow = file.m_bSerialScan = 0;
    file.m_vThreadFile.clear();
    file.m_vThreadFile.reserve(size_t(std::max(g_nMaxThread, 1)));
    file.m_vThreadPieces.clear();
}

bool CMyFile::SeekTo(uint64_t offset)
{
    if (!IsOpen() || !ov::SeekFile(m_hFile, offset)) {
        m_nFilePos = UnknownFilePos;
        return false;
    }
    m_nFilePos = offset;
    return true;
}

bool CMyFile::SeekReadLocked(void* dst, uint64_t pos, uint64_t n)
{
    if (!IsOpen())
        return false;
    if (m_nFilePos != pos && !SeekTo(pos))
        return false;
    if (!ov::ReadFileAll(m_hFile, dst, n)) {
        m_nFilePos = UnknownFilePos;
        return false;
    }
    m_nFilePos += n;
    return true;
}

namespace {

/// Why a read of the source file into a window failed: the system's error; a read that
/// ended early notes nothing (the callers' check of the file tells a file changed on disk,
/// and a position past its end stays a plain failure).
int32_t ReadFailure(int error)
{
    return error != 0 ? ov::StatusFromErrno(error) : 0;
}

/// A window without its buffer: the buffer is allocated (anonymous pages of one block),
/// else the window notes that memory ran out.
bool HasWindowBuffer(const CMyFile& file, CReadWindow& window)
{
    if (!window.m_pBuf)
        window.m_pBuf = file.AllocWindow();
    if (!window.m_pBuf) {
        window.m_nFailure = ov::E_OUTOFMEMORY;
        return false;
    }
    return true;
}

}  // namespace

bool CMyFile::SeekReadNoting(void* dst, uint64_t pos, uint64_t n, CReadWindow& window)
{
    errno = 0;
    if (SeekReadLocked(dst, pos, n))
        return true;
    window.m_nFailure = ReadFailure(errno);
    return false;
}

bool CMyFile::LoadBlock(uint32_t index, CReadWindow& window)
{
    if (!window.m_pBuf) {
        window.m_nFailure = ov::E_OUTOFMEMORY;
        return false;
    }
    const uint64_t len = int64_t(index) == m_nLastBlock ? m_nLastBlockLen : BlockBytes();
    bool ok;
    {
        ov::CCriticalSectionLock lock(m_cs);
        ok = SeekReadNoting(window.m_pBuf, uint64_t(index) << m_nBlockShift, len, window);
    }
    if (!ok) {
        window.m_nBlock = -1;
        OnFileReadError();
        return false;
    }
    window.m_nBlock = index;
    return true;
}

const char* CMyFile::MapRange(uint64_t pos, uint64_t n, bool direct, CReadWindow& window)
{
    window.m_nFailure = 0;
    if (IsHeldWhole())
        return pos >= m_nRangeStart && pos + n <= m_nRangeEnd ? m_pData + (pos - m_nRangeStart) : nullptr;
    if (!IsOpen())
        return nullptr;
    if (n > BlockBytes() || !HasWindowBuffer(*this, window))
        return nullptr;
    const uint64_t block = pos >> m_nBlockShift;
    const bool oneBlock = n == 0 || ((pos + n - 1) >> m_nBlockShift) == block;
    if (!direct && oneBlock) {
        if (window.m_nBlock != int64_t(block) && !LoadBlock(uint32_t(block), window))
            return nullptr;
        return window.m_pBuf + (pos & (BlockBytes() - 1));
    }
    ov::CCriticalSectionLock lock(m_cs);
    window.m_nBlock = -1;
    if (!SeekReadNoting(window.m_pBuf, pos, n, window))
        return nullptr;
    return window.m_pBuf;
}

template <bool TLocked>
bool CMyFile::ReadRangeSub(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window)
{
    window.m_nFailure = 0;
    if (IsHeldWhole()) {
        if (pos < m_nRangeStart || pos + n > m_nRangeEnd)
            return false;
        std::memcpy(dst, m_pData + (pos - m_nRangeStart), n);
        return true;
    }
    if (!direct && !window.m_pBuf)
        window.m_pBuf = AllocWindow();
    if (direct || !window.m_pBuf) {
        if (TLocked) {
            ov::CCriticalSectionLock lock(m_cs);
            return SeekReadNoting(dst, pos, n, window);
        }
        return SeekReadNoting(dst, pos, n, window);
    }
    char* to = static_cast<char*>(dst);
    const uint64_t mask = BlockBytes() - 1;
    while (n > 0) {
        const uint64_t block = pos >> m_nBlockShift;
        if (window.m_nBlock != int64_t(block) && !LoadBlock(uint32_t(block), window))
            return false;
        const uint64_t piece = std::min<uint64_t>(n, BlockBytes() - (pos & mask));
        std::memcpy(to, window.m_pBuf + (pos & mask), piece);
        to += piece;
        pos += piece;
        n -= piece;
    }
    return true;
}

bool CMyFile::ReadRange(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window)
{
    return ReadRangeSub<true>(dst, pos, n, direct, window);
}

bool CMyFile::ReadRangeUnlocked(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window)
{
    return ReadRangeSub<false>(dst, pos, n, direct, window);
}

bool ReadBackingFile(CMyFile& file, void* dst, uint64_t pos, uint64_t n, bool direct, CThreadBuf* ctx)
{
    CReadWindow none;
    return file.ReadRange(dst, pos, n, direct || !ctx, ctx ? ctx->m_window : none);
}

namespace {

/// The last bytes (at most a page) the file holds below size; empty when they cannot be read.
std::string TailOf(ov::FileHandle file, uint64_t size)
{
    constexpr uint32_t Page = 4096;
    const uint32_t n = uint32_t(std::min<uint64_t>(size, Page));
    std::string tail(n, '\0');
    uint32_t read = 0;
    if (!ov::ReadFileAtPos(file, size - n, tail.data(), n, read) || read != n)
        return {};
    return tail;
}

}  // namespace

void CMyFile::NoteIdentity()
{
    {
        ov::CCriticalSectionLock lock(m_keptLock);
        m_bKeptValid = false;
    }
    m_nBytesLostNotice.store(0, std::memory_order_relaxed);
    m_identity = {};
    m_identity.m_bValid = IsOpen() && ov::FileIdentityOf(m_hFile, m_identity.m_file);
    if (m_identity.m_bValid)
        m_identity.m_tail = TailOf(m_hFile, m_identity.m_file.size);
}

bool CMyFile::StillAsOpened() const
{
    ov::CFileIdentity now;
    if (!m_identity.m_bValid || !IsOpen() || !ov::FileIdentityOf(m_hFile, now))
        return false;
    return now.size == m_identity.m_file.size && now.modifiedNs == m_identity.m_file.modifiedNs;
}

bool CMyFile::CutOrRewrittenSinceOpened() const
{
    ov::CFileIdentity now;
    if (!m_identity.m_bValid || !IsOpen() || !ov::FileIdentityOf(m_hFile, now))
        return false;
    return CutOrRewrittenAt(now);
}

bool CMyFile::OpenedBytesKept() const
{
    ov::CFileIdentity now;
    if (!m_identity.m_bValid || !IsOpen() || !ov::FileIdentityOf(m_hFile, now))
        return false;
    ov::CCriticalSectionLock lock(m_keptLock);
    const bool same = m_bKeptValid && now.device == m_keptSeen.device && now.serial == m_keptSeen.serial &&
                      now.size == m_keptSeen.size && now.modifiedNs == m_keptSeen.modifiedNs &&
                      now.changedNs == m_keptSeen.changedNs;
    if (!same) {
        // As opened by the rule of `StillAsOpened` (which every pass's check uses), or grown
        // only by the open's rule for a file appended to.
        const ov::CFileIdentity& opened = m_identity.m_file;
        const bool asOpened = now.size == opened.size && now.modifiedNs == opened.modifiedNs;
        m_bKept = asOpened || (now.size > opened.size && !CutOrRewrittenAt(now));
        m_keptSeen = now;
        m_bKeptValid = true;
    }
    return m_bKept;
}

void CMyFile::NoteOpenedBytesLost()
{
    int none = 0;
    m_nBytesLostNotice.compare_exchange_strong(none, 1, std::memory_order_relaxed);
}

bool CMyFile::TakeOpenedBytesLostNotice()
{
    int pending = 1;
    return m_nBytesLostNotice.compare_exchange_strong(pending, 2, std::memory_order_relaxed);
}

bool CMyFile::CutOrRewrittenAt(const ov::CFileIdentity& now) const
{
    // Told by the size, both times and the file's last bytes as opened. The status change
    // time moves on every write and no tool can set it, so a rewrite that puts the old
    // modification time back (a copy keeping times, a sync writing in place) is seen; a
    // rewrite of the same size is seen unless it lands within the tick of the file's last
    // change on a file system with coarse times. A file cut and written longer is told
    // from one that grew by its last bytes as opened, unless it was written again with the
    // same bytes there. Limits: on a file system whose times move with no write (a network
    // mount that sets its time late) an unchanged file fails to open; one that keeps no
    // status change time relies on the modification time alone.
    const ov::CFileIdentity& opened = m_identity.m_file;
    if (now.device != opened.device || now.serial != opened.serial || now.size < opened.size)
        return true;
    const bool timesKept = now.modifiedNs == opened.modifiedNs && now.changedNs == opened.changedNs;
    if (now.size == opened.size)
        return !timesKept;
    return !timesKept && TailOf(m_hFile, opened.size) != m_identity.m_tail;
}

bool CMyFile::StillMatches(const char16_t* path) const
{
    ov::CFileIdentity now;
    if (!m_identity.m_bValid || !ov::FileIdentityAt(ov::posix::PathToUtf8(path), now))
        return false;
    const ov::CFileIdentity& opened = m_identity.m_file;
    return ov::MayBeSameFile(opened, now) && now.size == opened.size && now.modifiedNs == opened.modifiedNs;
}

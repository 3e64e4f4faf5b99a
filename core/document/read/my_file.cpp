#include "core/document/read/my_file.h"

#include "core/document/read/thread_buf.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/file_map.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint64_t UnknownFilePos = ~uint64_t(0);
}

CMyFile::CMyFile() : m_hFile(ov::InvalidFileHandle()) {}

CMyFile::~CMyFile()
{
    Close();
}

ov::HRESULT CMyFile::Open(const char16_t* path)
{
    Close();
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
    m_nFilePos = 0;
    m_nFileSize = size;
    m_nLastBlock = size ? int64_t((size - 1) >> m_nBlockShift) : -1;
    m_nLastBlockLen = size ? uint32_t(size - (uint64_t(m_nLastBlock) << m_nBlockShift)) : 0;
    return ov::S_OK;
}

bool CMyFile::MapWhole()
{
    if (!IsOpen() || m_nFileSize == 0)
        return false;
    void* map = ov::CreateFileMapRO(m_hFile, m_nFileSize);
    if (!map)
        return false;
    void* view = ov::MapViewRangeRO(map, 0, m_nFileSize);
    if (!view) {
        ov::CloseMap(map);
        return false;
    }
    m_hMap = map;
    m_pView = static_cast<const char*>(view);
    m_nViewStart = 0;
    m_nViewLen = m_nFileSize;
    m_nMapMode = 1;
    return true;
}

void CMyFile::Close()
{
    if (m_pView)
        ov::UnmapView(const_cast<char*>(m_pView));
    if (m_hMap)
        ov::CloseMap(m_hMap);
    m_pView = nullptr;
    m_hMap = nullptr;
    m_nMapMode = 0;
    if (IsOpen())
        ov::CloseFile(m_hFile);
    m_hFile = ov::InvalidFileHandle();
    ov::AlignedFree(m_window.m_pBuf);
    m_window = {};
    m_nFileSize = 0;
    m_nLastBlock = -1;
    m_nLastBlockLen = 0;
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

bool CMyFile::SeekReadLocked(void* dst, uint64_t pos, uint64_t n)
{
    if (!IsOpen())
        return false;
    if (m_nFilePos != pos) {
        if (!ov::SeekFile(m_hFile, pos)) {
            m_nFilePos = UnknownFilePos;
            return false;
        }
        m_nFilePos = pos;
    }
    if (!ov::ReadFileAll(m_hFile, dst, n)) {
        m_nFilePos = UnknownFilePos;
        return false;
    }
    m_nFilePos += n;
    return true;
}

bool CMyFile::LoadBlock(uint32_t index, CReadWindow& window)
{
    if (!window.m_pBuf)
        return false;
    const uint64_t len = int64_t(index) == m_nLastBlock ? m_nLastBlockLen : BlockBytes();
    bool ok;
    {
        ov::CCriticalSectionLock lock(m_cs);
        ok = SeekReadLocked(window.m_pBuf, uint64_t(index) << m_nBlockShift, len);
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
    if (IsMappedWhole())
        return pos + n <= m_nViewStart + m_nViewLen ? m_pView + (pos - m_nViewStart) : nullptr;
    if (!IsOpen())
        return nullptr;
    if (!window.m_pBuf)
        window.m_pBuf = AllocWindow();
    if (n > BlockBytes() || !window.m_pBuf)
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
    if (!SeekReadLocked(window.m_pBuf, pos, n))
        return nullptr;
    return window.m_pBuf;
}

template <bool TLocked>
bool CMyFile::ReadRangeSub(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window)
{
    if (IsMappedWhole()) {
        if (pos + n > m_nViewStart + m_nViewLen)
            return false;
        std::memcpy(dst, m_pView + (pos - m_nViewStart), n);
        return true;
    }
    if (!direct && !window.m_pBuf)
        window.m_pBuf = AllocWindow();
    if (direct || !window.m_pBuf) {
        if (TLocked) {
            ov::CCriticalSectionLock lock(m_cs);
            return SeekReadLocked(dst, pos, n);
        }
        return SeekReadLocked(dst, pos, n);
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

const char* CMyFile::GetBytes(uint64_t pos, uint64_t n, bool direct)
{
    return MapRange(pos, n, direct, m_window);
}

bool ReadBackingFile(CMyFile& file, void* dst, uint64_t pos, uint64_t n, bool direct, CThreadBuf* ctx)
{
    CReadWindow none;
    return file.ReadRange(dst, pos, n, direct || !ctx, ctx ? ctx->m_window : none);
}

// The file writer: buffered appends, positioned writes of parts from several workers, the
// first-error rule and closing with the file cut to its written length.

#include "core/document/save/my_file_write.h"

#include "core/document/workpool/async_task.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/write_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>

namespace {

// The system writes at most this much per call; larger requests come back short anyway.
constexpr uint64_t MaxWriteBytes = 0x7FFFF000;

// A write that made no progress without an error is treated as a full device.
ov::HRESULT NoProgressStatus()
{
    return ov::E_DISK_FULL;
}

// Copies into the write buffer; large copies are shared out to the worker threads.
void CopyIn(char* dst, const char* src, uint64_t n)
{
    if (n >= 0x40000 && g_nMaxThread > 1)
        memcpy_parallel(dst, src, static_cast<unsigned long>(n));
    else
        std::memcpy(dst, src, n);
}

// Writes every byte of the vector at offset, following short writes. 0 or the status.
ov::HRESULT WriteVectorAt(int fd, std::vector<iovec>& parts, uint64_t offset)
{
    const ov::CWriteFileCalls& calls = ov::WriteFileCalls();
    size_t first = 0;
    while (first < parts.size()) {
        const int n = int(std::min<size_t>(parts.size() - first, IOV_MAX));
        ssize_t done = calls.pfnPwritev(fd, parts.data() + first, n, off_t(offset));
        if (done < 0)
            return ov::LastErrorFailure();
        if (done == 0)
            return NoProgressStatus();
        offset += uint64_t(done);
        auto left = size_t(done);
        while (first < parts.size() && left >= parts[first].iov_len)
            left -= parts[first++].iov_len;
        if (left > 0) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return 0;
}

// The pieces of the parts that fall into [from, to) of the run.
void CollectChunk(const CMyFileWrite::CPart* parts, uint64_t count, uint64_t from, uint64_t to,
                  std::vector<iovec>& out)
{
    out.clear();
    const CMyFileWrite::CPart* end = parts + count;
    const CMyFileWrite::CPart* p =
        std::upper_bound(parts, end, from, [](uint64_t pos, const CMyFileWrite::CPart& part) { return pos < part.m_nOffset; });
    --p;  // the last part whose offset is at most from (the first part's offset is 0)
    for (; p != end && p->m_nOffset < to; ++p) {
        const uint64_t a = std::max(from, p->m_nOffset);
        const uint64_t b = std::min(to, p->m_nOffset + p->m_nLength);
        if (b > a)
            out.push_back({const_cast<char*>(static_cast<const char*>(p->m_pData)) + (a - p->m_nOffset), size_t(b - a)});
    }
}

}  // namespace

CMyFileWrite::~CMyFileWrite()
{
    Close();
}

void CMyFileWrite::SetError(ov::HRESULT status)
{
    if (!ov::Failed(status))
        status = ov::E_FAIL;
    if (!ov::Failed(m_hr))
        m_hr = status;
}

void CMyFileWrite::SetErrorFromErrno()
{
    SetError(ov::LastErrorFailure());
}

ov::HRESULT CMyFileWrite::Open(const char16_t* path, bool existing, bool append)
{
    Close();
    m_hr = 0;
    m_nPos = m_nStartPos = 0;
    m_nLossyChars = 0;
    m_yFirstLossy = m_xFirstLossy = -1;
    const int flags = existing ? O_RDWR : append ? (O_RDWR | O_CREAT) : (O_RDWR | O_CREAT | O_TRUNC);
    const ov::CWriteFileCalls& calls = ov::WriteFileCalls();
    bool opened = false;
    auto open = [&] {
        m_strPath = path ? path : u"";
        m_fd = calls.pfnOpen(ov::posix::PathToUtf8(path).c_str(), flags, 0666);
        if (m_fd < 0) {
            m_hr = ov::LastErrorFailure();
            return;
        }
        struct stat info {};
        if (calls.pfnFstat(m_fd, &info) != 0) {
            m_hr = ov::LastErrorFailure();
            return;
        }
        if (append)
            m_nPos = m_nStartPos = uint64_t(info.st_size);
        m_nOpenBufSize = m_nBufSize;
        m_pBuf = static_cast<char*>(ov::AllocLargeBuf(m_nOpenBufSize));
        opened = m_pBuf != nullptr;
        if (!opened)
            m_hr = ov::E_OUTOFMEMORY;
    };
    if (!ov::CallCatchNoMemory(open))
        m_hr = ov::E_OUTOFMEMORY;
    if (!opened) {
        const ov::HRESULT status = m_hr;
        ReleaseAll();
        m_hr = status;
        return status;
    }
    return 0;
}

ov::HRESULT CMyFileWrite::OpenCounting()
{
    Close();
    m_hr = 0;
    m_nPos = m_nStartPos = 0;
    m_nLossyChars = 0;
    m_yFirstLossy = m_xFirstLossy = -1;
    m_nOpenBufSize = m_nBufSize;
    m_pBuf = static_cast<char*>(ov::AllocLargeBuf(m_nOpenBufSize));
    if (!m_pBuf) {
        m_hr = ov::E_OUTOFMEMORY;
        return m_hr;
    }
    m_bCounting = true;
    return 0;
}

bool CMyFileWrite::WriteAt(const char* data, uint64_t n, uint64_t offset)
{
    if (m_bCounting)
        return true;
    const ov::CWriteFileCalls& calls = ov::WriteFileCalls();
    while (n > 0) {
        ssize_t done = calls.pfnPwrite(m_fd, data, size_t(std::min(n, MaxWriteBytes)), off_t(offset));
        if (done <= 0) {
            SetError(done < 0 ? ov::LastErrorFailure() : NoProgressStatus());
            return false;
        }
        data += done;
        offset += uint64_t(done);
        n -= uint64_t(done);
    }
    return true;
}

bool CMyFileWrite::FlushBuffer()
{
    if (m_nBuf == 0)
        return true;
    const uint32_t n = m_nBuf;
    m_nBuf = 0;
    return WriteAt(m_pBuf, n, m_nPos - n);
}

bool CMyFileWrite::Sync()
{
    if (!IsOpen()) {
        SetError(ov::E_FAIL);
        return false;
    }
    if (ov::Failed(m_hr) || !FlushBuffer())
        return false;
    if (!m_bCounting && ov::WriteFileCalls().pfnFsync(m_fd) != 0) {
        SetErrorFromErrno();
        return false;
    }
    return true;
}

char* CMyFileWrite::ReserveTail(uint64_t n)
{
    if (!IsOpen()) {
        SetError(ov::E_FAIL);
        return nullptr;
    }
    if (ov::Failed(m_hr) || n > m_nOpenBufSize)
        return nullptr;
    if (n > m_nOpenBufSize - m_nBuf && !FlushBuffer())
        return nullptr;
    return m_pBuf + m_nBuf;
}

bool CMyFileWrite::Write(const void* bytes, uint64_t n)
{
    if (!IsOpen()) {
        SetError(ov::E_FAIL);
        return false;
    }
    if (ov::Failed(m_hr))
        return false;
    if (n == 0)
        return true;
    auto* src = static_cast<const char*>(bytes);
    const uint64_t room = m_nOpenBufSize - m_nBuf;
    if (n <= room) {
        CopyIn(m_pBuf + m_nBuf, src, n);
        m_nBuf += uint32_t(n);
        m_nPos += n;
        return true;
    }
    CopyIn(m_pBuf + m_nBuf, src, room);
    m_nBuf = m_nOpenBufSize;
    m_nPos += room;
    src += room;
    n -= room;
    if (!FlushBuffer())
        return false;
    // Whole buffers' worth goes to the file straight from the caller's bytes: staging them
    // would only add a copy.
    const uint64_t direct = n - n % m_nOpenBufSize;
    if (direct > 0) {
        if (!WriteAt(src, direct, m_nPos))
            return false;
        m_nPos += direct;
        src += direct;
        n -= direct;
    }
    CopyIn(m_pBuf, src, n);
    m_nBuf = uint32_t(n);
    m_nPos += n;
    return true;
}

bool CMyFileWrite::WriteParts(CPart* parts, uint64_t count)
{
    if (count == 0)
        return true;
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        parts[i].m_nOffset = total;
        total += parts[i].m_nLength;
    }
    if (!IsOpen()) {
        SetError(ov::E_FAIL);
        return false;
    }
    if (ov::Failed(m_hr))
        return false;
    if (total < m_nParallelMin || g_nMaxThread < 2) {
        for (uint64_t i = 0; i < count; ++i) {
            if (parts[i].m_nLength > 0 && !Write(parts[i].m_pData, parts[i].m_nLength))
                return false;
        }
        return true;
    }
    if (!FlushBuffer())
        return false;
    if (m_bCounting) {
        m_nPos += total;
        return true;
    }
    return WritePartsParallel(parts, count, total);
}

// Workers take chunks of the run by an atomic counter and write each with one positioned
// vector write straight from the parts; the first failure stops the others.
bool CMyFileWrite::WritePartsParallel(const CPart* parts, uint64_t count, uint64_t total)
{
    const uint64_t chunks = (total + m_nChunk - 1) / m_nChunk;
    const int workers = int(std::min<uint64_t>({chunks, uint64_t(MaxWorkers), uint64_t(std::max(g_nMaxThread, 1))}));
    std::atomic<uint64_t> next{0};
    std::atomic<ov::HRESULT>& failure = m_parallelFailure;
    failure.store(0, std::memory_order_relaxed);
    const uint64_t base = m_nPos;
    const uint64_t chunk = m_nChunk;
    const int fd = m_fd;
    auto loop = [&] {
        std::vector<iovec> pieces;
        for (;;) {
            const uint64_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks || failure.load(std::memory_order_relaxed) != 0)
                return;
            const uint64_t from = k * chunk;
            CollectChunk(parts, count, from, std::min(from + chunk, total), pieces);
            const ov::HRESULT status = WriteVectorAt(fd, pieces, base + from);
            if (status != 0) {
                ov::HRESULT none = 0;
                failure.compare_exchange_strong(none, status);
                return;
            }
        }
    };
    std::vector<ov::AsyncTask*> tasks;
    for (int i = 1; i < workers; ++i)
        tasks.push_back(ov::RunAsync(loop));
    loop();
    for (ov::AsyncTask* task : tasks) {
        if (!task)
            continue;
        ov::WaitAsyncTask(task);
        ov::ReleaseAsyncTask(task);
    }
    if (failure.load() != 0) {
        SetError(failure.load());
        return false;
    }
    m_nPos += total;
    return true;
}

int64_t CMyFileWrite::Close()
{
    if (!IsOpen()) {
        ReleaseAll();
        return -1;
    }
    const ov::CWriteFileCalls& calls = ov::WriteFileCalls();
    bool ok = FlushBuffer() && !ov::Failed(m_hr);
    if (m_bCounting) {
        const int64_t counted = ok ? int64_t(m_nPos - m_nStartPos) : -1;
        ReleaseAll();
        return counted;
    }
    if (ok && calls.pfnFtruncate(m_fd, off_t(m_nPos)) != 0) {
        SetErrorFromErrno();
        ok = false;
    }
    // A failed close may mean the system could not write what it had accepted: the save
    // must not be reported as done.
    if (calls.pfnClose(m_fd) != 0 && ok) {
        SetErrorFromErrno();
        ok = false;
    }
    m_fd = -1;
    const int64_t result = ok ? int64_t(m_nPos - m_nStartPos) : -1;
    ReleaseAll();
    return result;
}

void CMyFileWrite::ReleaseAll()
{
    if (m_fd >= 0)
        ov::WriteFileCalls().pfnClose(m_fd);
    m_fd = -1;
    m_bCounting = false;
    if (m_pBuf)
        ov::FreeLargeBuf(m_pBuf);
    m_pBuf = nullptr;
    m_nBuf = 0;
    m_nPos = 0;
    m_nStartPos = 0;
    m_strPath.clear();
}

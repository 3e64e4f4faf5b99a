#pragma once
// CMyFileWrite: the one file writer of saving, splitting and combining. Bytes are staged in
// a 64 MiB buffer and written with positioned writes; large runs of parts are written in
// place by up to 8 workers. All system calls go through `ov::WriteFileCalls`.

#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstdint>
#include <string>

/// Appends bytes to one file. One thread appends at a time; the writer holds no lock.
/// Error rule: `m_hr` keeps the first failure status; later failures never replace it.
/// The file is never written through a memory mapping, so a full disk is a status
/// (0x80070070), never a signal.
class CMyFileWrite {
public:
    /// Bytes of the write buffer unless a test sets another size.
    static constexpr uint32_t DefaultBufferBytes = 0x4000000;
    /// Runs of parts at least this long are written by several workers.
    static constexpr uint64_t DefaultParallelBytes = 0x400000;
    /// Bytes each worker writes per positioned write of a parallel run.
    static constexpr uint64_t DefaultChunkBytes = 0x100000;
    /// Most workers of a parallel run.
    static constexpr int MaxWorkers = 8;

    /// One piece of a `WriteParts` call; m_nOffset (inside the run) is filled in by the call.
    struct CPart {
        const void* m_pData = nullptr;
        uint64_t m_nLength = 0;
        uint64_t m_nOffset = 0;
    };

    CMyFileWrite() = default;
    ~CMyFileWrite();
    CMyFileWrite(const CMyFileWrite&) = delete;
    CMyFileWrite& operator=(const CMyFileWrite&) = delete;

    /// Opens path for writing: existing opens the file without creating or truncating it
    /// (the end is set at Close); else append creates a missing file and keeps contents,
    /// and writing starts at its end; else the file is created or truncated. 0, the
    /// platform's open status, or 0x8007000E when memory ran out (the writer is closed).
    ov::HRESULT Open(const char16_t* path, bool existing, bool append);
    /// Opens a writer that keeps nothing: every byte is counted and dropped, no file is
    /// touched. A save runs its encoders through one to count the characters a code page
    /// cannot hold before it writes anything. 0, or 0x8007000E when memory ran out.
    ov::HRESULT OpenCounting();
    /// Appends n bytes. False when the writer is closed (0x80004005 recorded), a write
    /// failed (its status recorded) or an earlier one did: nothing is appended after a gap.
    bool Write(const void* bytes, uint64_t n);
    /// Appends the parts as one contiguous run, in order. The parts are read, never copied,
    /// when the run is long enough to be written by several workers. False on a failure.
    bool WriteParts(CPart* parts, uint64_t count);
    /// Writes out the buffer and asks the system to put the file's data on the device
    /// (`fsync`), so a save can be made durable before it replaces anything. False on a
    /// failure (status recorded) or for a closed or failed writer.
    bool Sync();
    /// Room for up to n bytes at the end of the buffer (written out first when it lacks the
    /// room), for an encoder to write into directly and then `Commit` what it wrote. Null
    /// when the writer is closed or failed, or writing out the buffer failed (status
    /// recorded); n above `BufferBytes` also gives null without failing.
    char* ReserveTail(uint64_t n);
    /// Appends the n bytes written at the pointer of the last `ReserveTail`.
    void Commit(uint64_t n)
    {
        m_nBuf += uint32_t(n);
        m_nPos += n;
    }
    /// Bytes of the buffer of the open writer.
    uint64_t BufferBytes() const { return m_nOpenBufSize; }
    /// Writes out the buffer, sets the file's end and closes it: bytes appended since Open,
    /// or -1 (never opened, or a failure, whose status `m_hr` keeps). Always releases the
    /// handle and the buffer.
    int64_t Close();

    bool IsOpen() const { return m_fd >= 0 || m_bCounting; }
    /// True from the moment a worker of the current (or last) parallel run failed until the
    /// next run starts: no worker starts a write after that. Any thread may ask.
    bool ParallelRunFailed() const { return m_parallelFailure.load(std::memory_order_relaxed) != 0; }
    /// Test seams; take effect at the next Open. Buffer size 0 restores the default.
    void SetBufferBytes(uint32_t n) { m_nBufSize = n ? n : DefaultBufferBytes; }
    void SetParallelBytes(uint64_t threshold, uint64_t chunk)
    {
        m_nParallelMin = threshold;
        m_nChunk = chunk ? chunk : DefaultChunkBytes;
    }

    std::u16string m_strPath;
    /// File offset of the next byte to append.
    uint64_t m_nPos = 0;
    /// File offset at Open: the file's size when appending, else 0.
    uint64_t m_nStartPos = 0;
    /// The write buffer and the bytes waiting in it (they belong at m_nPos - m_nBuf).
    char* m_pBuf = nullptr;
    uint32_t m_nBuf = 0;
    /// The first error (0 while none).
    ov::HRESULT m_hr = 0;

    // Characters the encoders had to write as the code page's default character: how many
    // since Open, and the line and column (UTF-16 units) of the first. The writer families
    // set m_yLine to the line they encode; a caller that saved lossily can tell the user.
    uint64_t m_nLossyChars = 0;
    int64_t m_yFirstLossy = -1;
    int64_t m_xFirstLossy = -1;
    int64_t m_yLine = -1;
    /// Adds count default characters, the first of them at column x of line m_yLine.
    void NoteLossy(uint64_t count, int64_t x)
    {
        if (count == 0)
            return;
        if (m_nLossyChars == 0) {
            m_yFirstLossy = m_yLine;
            m_xFirstLossy = x;
        }
        m_nLossyChars += count;
    }

private:
    void SetError(ov::HRESULT status);
    void SetErrorFromErrno();
    bool FlushBuffer();
    bool WriteAt(const char* data, uint64_t n, uint64_t offset);
    bool WritePartsParallel(const CPart* parts, uint64_t count, uint64_t total);
    void ReleaseAll();

    int m_fd = -1;
    /// Opened by OpenCounting: bytes are dropped, never written.
    bool m_bCounting = false;
    uint32_t m_nBufSize = DefaultBufferBytes;
    uint32_t m_nOpenBufSize = 0;
    uint64_t m_nParallelMin = DefaultParallelBytes;
    uint64_t m_nChunk = DefaultChunkBytes;
    /// The first failure of the running parallel run, shared by its workers.
    std::atomic<ov::HRESULT> m_parallelFailure{0};
};

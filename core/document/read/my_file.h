#pragma once
// CMyFile: a document's source file, whose lines may be read in place: whole-file
// mapping or reads through 64 MiB block windows, under the file's own recursive lock.

#include "core/runtime/platform/files.h"
#include "core/runtime/platform/locks.h"

#include <cstdint>

/// One block window of the source file: a buffer and the block it holds (-1 none).
struct CReadWindow {
    char* m_pBuf = nullptr;
    int64_t m_nBlock = -1;
};

class CThreadBuf;

/// The source file. Seeks and reads run under `m_cs`; a read window belongs to one thread.
class CMyFile {
public:
    static constexpr uint32_t DefaultBlockShift = 26;

    CMyFile();
    ~CMyFile();
    CMyFile(const CMyFile&) = delete;
    CMyFile& operator=(const CMyFile&) = delete;

    /// Opens the file for reading; 0 or the failure status.
    ov::HRESULT Open(const char16_t* path);
    /// Maps the whole open file; false when it cannot.
    bool MapWhole();
    void Close();
    bool IsOpen() const { return m_hFile != ov::InvalidFileHandle(); }
    /// Test seam: blocks of 2^shift bytes (before any window is used).
    void SetBlockShiftForTest(uint32_t shift);
    uint64_t BlockBytes() const { return uint64_t(1) << m_nBlockShift; }
    /// A window buffer for this file (one block), or null when memory is out.
    char* AllocWindow() const;

    /// A pointer to [pos, pos + n): in the whole-file view, in the context's window, or
    /// read straight into it (bDirect, or a range across blocks). Null on failure.
    const char* MapRange(uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
    /// Loads one block into the window; failures go to `OnFileReadError`.
    bool LoadBlock(uint32_t index, CReadWindow& window);
    /// Copies [pos, pos + n) into dst through the window (or straight, with bDirect).
    bool ReadRange(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
    /// The same without the file's lock (single-threaded callers).
    bool ReadRangeUnlocked(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
    /// Bytes of a range through the file's own window (at most one block per range).
    const char* GetBytes(uint64_t pos, uint64_t n, bool direct = false);

    ov::CCriticalSection m_cs;
    ov::FileHandle m_hFile;
    uint64_t m_nFilePos = 0;
    /// 0 none, 1 and 3 the whole file mapped.
    uint8_t m_nMapMode = 0;
    void* m_hMap = nullptr;
    const char* m_pView = nullptr;
    uint64_t m_nViewStart = 0;
    uint64_t m_nViewLen = 0;
    uint64_t m_nFileSize = 0;
    int64_t m_nLastBlock = -1;
    uint32_t m_nLastBlockLen = 0;
    /// Bit 0: lines keep their text in this file and are read on demand.
    uint8_t m_bOnDemand = 0;
    uint32_t m_nBlockShift = DefaultBlockShift;
    /// The file's own window (`GetBytes`).
    CReadWindow m_window;

private:
    bool IsMappedWhole() const { return m_nMapMode == 1 || m_nMapMode == 3; }
    bool SeekReadLocked(void* dst, uint64_t pos, uint64_t n);
    template <bool TLocked>
    bool ReadRangeSub(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
};

/// Copies [pos, pos + n) of the source file (from its image or by seeking and reading).
bool ReadBackingFile(CMyFile& file, void* dst, uint64_t pos, uint64_t n, bool direct, CThreadBuf* ctx);

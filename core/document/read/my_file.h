#pragma once
// CMyFile: a document's source file: opening with its range, encoding and byte-order mark
// settled, holding the bytes (read whole, mapped whole, partial views or streamed), feeding
// readers buffer by buffer, block windows for lines read in place, and UTF-16 conversion.

#include "core/document/read/noted_identity.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/locks.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

/// One block window of the source file: a buffer and the block it holds (-1 none), and
/// why it last gave no bytes: 0x8007000E no memory for its buffer, the read's system
/// error, 0 none noted.
struct CReadWindow {
    char* m_pBuf = nullptr;
    int64_t m_nBlock = -1;
    int32_t m_nFailure = 0;
};

class CDocCore;
class CThreadBuf;

/// How the range of a source file is held (`CMyFile::m_nStorage`).
enum : uint8_t {
    StorageNone = 0,
    StorageReadWhole = 1,
    StorageStreamed = 2,
    StorageMappedWhole = 3,
    StoragePartialViews = 4,
};

namespace ov {
/// Bytes of one block, read buffer or block window (64 MiB).
inline constexpr uint64_t FileBlockBytes = uint64_t(1) << 26;
/// Views start on this boundary.
inline constexpr uint64_t ViewAlign = 65536;
/// Largest partial view set up at open.
inline constexpr uint64_t MaxViewBytes = uint64_t(1) << 30;
/// Chunk of one positioned read of the parallel whole read.
inline constexpr uint64_t WholeReadChunk = uint64_t(1) << 22;
/// Least bytes of a streamed read buffer: the longest character of any reader (four bytes)
/// and the four bytes a byte reader keeps past the cut of a piece of a long line.
inline constexpr uint64_t MinStreamBytes = 8;
/// Status: a fault while reading mapped file memory, or a read that returned no bytes.
inline constexpr int32_t E_READ_FAULT = static_cast<int32_t>(0x8007001Eu);
/// Status: the next view of the file cannot be mapped.
inline constexpr int32_t E_NEXT_VIEW = static_cast<int32_t>(0xA0000024u);
/// Status: the file of a file-based document cannot be reopened with the lock.
inline constexpr int32_t E_REOPEN_LOCKED = static_cast<int32_t>(0xA0000021u);
/// Status: no memory for a temporary buffer.
inline constexpr int32_t E_TEMP_BUFFER = static_cast<int32_t>(0xA0000027u);
/// Status (success with information): the file's character set has no code page.
inline constexpr int32_t S_NO_CODE_PAGE = 0x2000000C;
}  // namespace ov

/// The source file. One thread drives opening and loading; seeks and reads of workers'
/// windows run under `m_cs`; views change under the owning document's line-array lock.
class CMyFile {
public:
    static constexpr uint32_t DefaultBlockShift = 26;
    /// Maps a view (the platform's `MapViewRangeRO`); replaceable for tests.
    using PFN_MAP_VIEW = void* (*)(void* map, uint64_t offset, uint64_t length);

    CMyFile();
    ~CMyFile();
    CMyFile(const CMyFile&) = delete;
    CMyFile& operator=(const CMyFile&) = delete;

    /// Opens the whole file for reading without holding its bytes (lines read in place
    /// through block windows); 0 or the failure status.
    ov::HRESULT Open(const char16_t* path);
    /// Maps the whole open file (storage kind 3); false when it cannot.
    bool MapWhole();
    /// Releases the record (`ReleaseMyFile`).
    void Close();
    /// Notes the open file's device, serial number, size, modification time and birth time.
    void NoteIdentity();
    /// Whether path still names the file as it was when opened: same device, serial number,
    /// size and modification time, and the same birth time where the file system keeps one.
    /// The handle holds the file open, so its serial number is never freed and taken by
    /// another file meanwhile: the birth time only makes the check stricter. Nothing locks a
    /// file against other programs here, so a file that was rewritten or replaced after the
    /// open no longer matches.
    bool StillMatches(const char16_t* path) const;
    /// Whether the open file itself is still as opened: the same size and modification
    /// time through its handle (another program may shrink, grow or rewrite it under lines
    /// read in place). False when the identity was not noted or the file is closed.
    bool StillAsOpened() const;
    /// Whether the open file was cut or rewritten in place since it was opened: shorter than
    /// it was, as long with another modification or status change time, or longer with the
    /// last bytes it had changed (a file that only grew keeps the bytes it had, as a log
    /// another program appends to). False when the identity was not noted, the file is
    /// closed or its status cannot be had.
    bool CutOrRewrittenSinceOpened() const;
    /// Whether the bytes the file had when opened still read as they were: the file as
    /// opened by the rule of `StillAsOpened` (the passes' check), or longer and not cut or
    /// rewritten by the rule of `CutOrRewrittenSinceOpened` (a file that only grew keeps
    /// them). The verdict is kept for the file status last seen, so a read asks the file's
    /// status once and reads its last bytes again only when that status changed. False when
    /// the identity was not noted, the file is closed or its status cannot be had.
    bool OpenedBytesKept() const;
    /// True once after the first read whose bytes `OpenedBytesKept` refused since the open
    /// (`NoteOpenedBytesLost`): the window tells the change in words once, not once a row.
    bool TakeOpenedBytesLostNotice();
    /// Notes that a read refused the open file's bytes (the notice `TakeOpenedBytesLostNotice`
    /// hands out once).
    void NoteOpenedBytesLost();
    bool IsOpen() const { return m_hFile != ov::InvalidFileHandle(); }
    /// The range is held whole (read whole or mapped whole).
    bool IsHeldWhole() const { return m_nStorage == StorageReadWhole || m_nStorage == StorageMappedWhole; }
    /// Test seam: blocks of 2^shift bytes (before any window is used).
    void SetBlockShiftForTest(uint32_t shift);
    uint64_t BlockBytes() const { return uint64_t(1) << m_nBlockShift; }
    /// A window buffer for this file (one block), or null when memory is out.
    char* AllocWindow() const;

    // Opening and holding (my_file_open.cpp).

    /// Opens pszPath, settles the range [nStart, nEnd) (nStart moved to a line start, nEnd
    /// clamped and never below nStart), detects the encoding and decides how the range is
    /// held. A file whose size says 0 is read as a stream (the whole of it, copied), up to
    /// SizelessReadLimit bytes. 0, 0x2000000C (charset without a code page, host told), or a
    /// failure: 0x80004005 no file, no first data or such a stream's read failed (the
    /// reason in the last error), 0xA0000021 the reopen with the lock failed, 0xA00000AA
    /// such a stream gave more bytes than the bound, 0x8007001E a fault reading mapped
    /// memory during detection.
    ov::HRESULT OpenReadFile(const char16_t* pszPath, bool& bLock, bool& bSharedOpen, bool& bSharingViolation,
                             uint8_t nFileBasedMode, uint64_t& nStart, uint64_t& nEnd, uint32_t nCodePage,
                             uint32_t nDetectFlags, uint32_t& nCodePageOut, bool bNoGuess, int32_t nHexBytesPerLine,
                             uint32_t nMaxLineLen);
    /// The most bytes a file whose size says 0 gives when read as a stream (OpenReadFile).
    static constexpr uint64_t SizelessReadLimit = uint64_t(64) << 20;
    /// Test seam: that bound (0: SizelessReadLimit again).
    static void SetSizelessLimitForTest(uint64_t bytes);
    /// Sets the budget and holds [start, end) whole when it fits (mapped, or copied when
    /// mapping fails); else partial views. True when held whole.
    bool MapOrReadRange(uint64_t start, uint64_t end);
    /// Copies [start, end) into `m_pDataBuf` (storage kind 1); false when it cannot.
    bool ReadWhole(uint64_t start, uint64_t end);
    /// Reads n bytes at offset into dst with up to four workers in 4 MiB positioned reads;
    /// false when it does not apply (below 64 MiB, no document, under 2 free threads) or fails.
    bool ReadWholeParallel(char* dst, uint64_t offset, uint64_t n);
    /// Maps [start, end) whole through a mapping that is closed again (the view stays).
    bool SetMap(uint64_t start, uint64_t end);
    /// Maps [start, end) as the current view (under the document's line-array lock).
    bool SetMapView(uint64_t start, uint64_t end);
    /// Maps the first partial view of [start, end), halving a failing view size at most
    /// twice (not below 64 MiB). Storage kind 4, or 0 and false.
    bool SetPartialMapView(uint64_t start, uint64_t end);
    /// Sets the budget as opening does, then `SetPartialMapView` (offset, range end).
    bool MapViewsFrom(uint64_t offset);
    /// Next data for the readers after consumed bytes: 0 new data, 1 no more, 0xA0000024
    /// no next view, the seek/read failure status, 0x8007001E a read of no bytes.
    ov::HRESULT ReadBuf(uint64_t consumed);
    /// File offset of the next line start at or after offset.
    uint64_t NextNewLinePos(uint64_t offset);
    bool SeekTo(uint64_t offset);
    /// Tells the system how the held bytes will be read: in order (while loading) or at
    /// random (afterwards).
    void AdviseSequential(bool sequential);
    /// The read has ended: the workers reserved for its newline scan go back, and with the
    /// text outside this file (text store 0 heaps, 2 temporary store) the whole copy or
    /// mapping and the read buffer are dropped and their memory charge returned.
    void EndRead(uint8_t textStore);

    // Steps of the read driver (read/read_driver_parts.cpp).

    /// Gives the file its block window unless the range is held whole.
    void AllocDataBuf();
    /// Sets the view size from an estimate (64 MiB below it, else up to the per-file
    /// memory limit); with windowed, the current window follows; small estimates scan
    /// serially.
    void SetViewSize(uint64_t estimate, bool windowed);

    // Read buffers (my_file_buffers.cpp).

    bool ReadFirstBufferW();
    bool ReadFirstBufferHex();
    bool ReadFirstBuffer();
    ov::HRESULT ReadBufCheckNullW(uint64_t consumed);
    ov::HRESULT ReadBufHex(uint64_t consumed);
    ov::HRESULT ReadBufCheckNullA(uint64_t consumed);
    /// Notes whether [m_pRead, m_pDataEnd) holds a NUL byte (never for code page 65539).
    void CheckNullA();

    // Ranges and conversion (my_file_ranges.cpp).

    /// A pointer to [pos, pos + n): in the whole-file data, in the context's window, or
    /// read straight into it (direct, or a range across blocks). Null on failure.
    const char* MapRange(uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
    /// Loads one block into the window; failures go to `OnFileReadError`.
    bool LoadBlock(uint32_t index, CReadWindow& window);
    /// SeekReadLocked that notes why it failed in the window (`CReadWindow::m_nFailure`).
    bool SeekReadNoting(void* dst, uint64_t pos, uint64_t n, CReadWindow& window);
    /// Copies [pos, pos + n) into dst through the window (or straight, with direct).
    bool ReadRange(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
    /// The same without the file's lock (single-threaded callers).
    bool ReadRangeUnlocked(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
    /// Bytes of a range: held whole, in the current view, or through the file's own block
    /// window (at most 64 MiB). One thread at a time.
    const char* GetBytes(uint64_t pos, uint64_t n, bool direct = false, CThreadBuf* unused = nullptr);
    /// Loads block n into the file's own window.
    bool ReadBlock(uint32_t n);
    /// Converts bytes of this file to NUL-terminated UTF-16 in dst (capacity units, at
    /// least 1): units + 1, or 0 when the conversion fails. NUL units become spaces.
    int64_t ConvertToUnicode(const CDocCore* doc, char16_t* dst, uint64_t capacity, const char* src,
                             uint64_t bytes) const;
    /// Converts the file range [from, to): as `ConvertToUnicode`; 0 for a failed read; the
    /// status, sign-extended, without memory for a temporary buffer (0xA0000027) or after
    /// a fault reading mapped memory (0x8007001E).
    int64_t ReadAsUnicode(const CDocCore* doc, char16_t* dst, uint64_t capacity, int64_t from, int64_t to);
    /// UTF-16 units (or code points) of [from, to) without converting; -1 when that cannot
    /// be told cheaply, or when stop (if given) is set: it is asked before each piece of the
    /// walk and between its views, so a Stop ends a walk over a huge range early.
    int64_t GetUnicodeLength(const CDocCore* doc, int64_t from, int64_t to, bool characters, bool codePoints,
                             const std::atomic<bool>* stop = nullptr);
    /// Moves the view of a length walk to start at offset.
    bool MapNextView(uint64_t offset);
    /// Drops views and mapping and returns the memory charge; the handle stays open.
    void CloseMapping();

    /// Test seam for mapping views (null restores the platform's).
    static void SetMapViewForTest(PFN_MAP_VIEW fn);
    /// The encoding detection (`GrepDecodeFile`); replaceable for tests.
    using PFN_DECODE = int32_t (*)(const char* bytes, int64_t n, uint32_t cpAsked, uint32_t detectFlags,
                                   uint32_t& cpOut, uint8_t& bUnicode, uint8_t& bBom, uint8_t& bBigEndian,
                                   bool noGuess, char16_t* charset, int32_t capacity);
    /// Test seam for the encoding detection (null restores `GrepDecodeFile`).
    static void SetDecodeForTest(PFN_DECODE fn);

    ov::CCriticalSection m_cs;
    std::vector<CThreadFile> m_vThreadFile;
    /// The parts of m_vThreadFile cut finer for the parallel read of a large buffer, in
    /// order, so that the part workers share the work as each finishes (empty: each worker
    /// reads its part).
    std::vector<CThreadFile> m_vThreadPieces;
    CDocCore* m_pDoc = nullptr;
    std::atomic<int32_t> m_nEnumMapViews{0};
    /// Bytes of the streamed read buffer (64 MiB); tests make it small to cross refills.
    uint64_t m_nStreamBytes = ov::FileBlockBytes;
    /// The streamed read buffer's bytes as the readers get them: `m_nStreamBytes` kept within
    /// [`MinStreamBytes`, `FileBlockBytes`], in whole UTF-16 units for a wide file, so that
    /// every buffer holds a whole character and a reader always moves on.
    uint64_t StreamBytes() const;
    // Every field from here on is reset by `ReleaseMyFile`.
    ov::FileHandle m_hFile;
    void* m_hMap = nullptr;
    const char* m_pView = nullptr;
    const char* m_pViewData = nullptr;
    char* m_pReadBuf = nullptr;
    /// The whole-range copy (storage kind 1) and nothing else.
    char* m_pDataBuf = nullptr;
    const char* m_pData = nullptr;
    const char* m_pFirstNull = nullptr;
    const char* m_pPendingNewLine = nullptr;
    const char* m_pScanPos = nullptr;
    uint64_t m_nFilePos = 0;
    uint64_t m_nDataEnd = 0;
    uint64_t m_nDataStart = 0;
    uint64_t m_nRangeStart = 0;
    uint64_t m_nRangeEnd = ~uint64_t(0);
    uint64_t m_nBomSize = 0;
    uint64_t m_nMemoryBudget = 0;
    uint64_t m_nViewSize = 0;
    uint64_t m_nMemoryCharged = 0;
    int32_t m_nThreadsReserved = 0;
    int64_t m_nNumOfNL = -1;
    uint64_t m_nFileSize = 0;
    /// The file as opened (`NoteIdentity`), or as the open request first opened it when the
    /// read started again or reopened the file.
    CNotedIdentity m_identity;
    /// `OpenedBytesKept`'s verdict for the status last seen (under `m_keptLock`).
    mutable ov::CCriticalSection m_keptLock;
    mutable ov::CFileIdentity m_keptSeen;
    mutable bool m_bKeptValid = false;
    mutable bool m_bKept = false;
    /// 0 no refused read since the open, 1 one not yet told, 2 told.
    std::atomic<int> m_nBytesLostNotice{0};
    uint64_t m_nDataSize = 0;
    const char* m_pRead = nullptr;
    const char* m_pDataEnd = nullptr;
    /// The file's own block window (`GetBytes`, `ReadBlock`); never the whole copy.
    CReadWindow m_window;
    int64_t m_nLastBlock = -1;
    uint32_t m_nLastBlockLen = 0;
    uint32_t m_nCodePage = 0;
    uint32_t m_nMaxLineLen = 0;
    uint64_t m_nMaxLineBytes = 0;
    int32_t m_nHexBytesPerLine = 0;
    int32_t m_nNullPos = 0;
    uint8_t m_nPendingReturnType = 0;
    uint8_t m_nNLType = 255;
    uint8_t m_nStorage = StorageNone;
    uint8_t m_bUnicode = 0;
    uint8_t m_bBom = 0;
    uint8_t m_bBigEndian = 0;
    uint8_t m_bBinaryAscii = 0;
    uint8_t m_bBinaryHex = 0;
    uint8_t m_bLocked = 0;
    uint8_t m_bLineHasNull = 0;
    uint8_t m_bFileHasNull = 0;
    uint8_t m_bCheckNull = 0;
    /// The document stays on disk: its lines refer to positions in this file.
    uint8_t m_bFileBased = 0;
    uint8_t m_bOddSize = 0;
    uint8_t m_bContainNull = 0;
    uint8_t m_bAtEnd = 0;
    uint8_t m_bNeedToAppendNL = 0;
    uint8_t m_bWindowed = 0;
    uint8_t m_bFirstView = 0;
    uint8_t m_bFirstWindow = 0;
    uint8_t m_bSerialScan = 0;
    uint32_t m_nBlockShift = DefaultBlockShift;

private:
    /// `CutOrRewrittenSinceOpened` for the file status `now` read through the handle.
    bool CutOrRewrittenAt(const ov::CFileIdentity& now) const;
    // A refill's NUL check done while reading into the read buffer: the unit (1 or 2; 0
    // none), whether the last read did it, and what it found.
    uint8_t m_nScanUnit = 0;
    uint8_t m_bScanned = 0;
    uint8_t m_bScanFound = 0;
    friend void CloseMyFile(CMyFile& file);
    friend void ReleaseMyFile(CMyFile& file);
    bool SeekReadLocked(void* dst, uint64_t pos, uint64_t n);
    template <bool TLocked>
    bool ReadRangeSub(void* dst, uint64_t pos, uint64_t n, bool direct, CReadWindow& window);
    void SetBudget();
    void Charge(uint64_t n);
    void UnmapCurrentView();
    bool MapViewOnce(uint64_t start, uint64_t end);
    int64_t ConvertSub(const CDocCore* doc, char16_t* dst, uint64_t capacity, const char* src, uint64_t bytes,
                       bool& faulted) const;
    ov::HRESULT ReadSizeless(uint64_t& size);
    ov::HRESULT Detect(uint32_t nCodePage, uint32_t nDetectFlags, uint32_t& nCodePageOut, bool bNoGuess);
    ov::HRESULT ReadInto(uint64_t keep, uint64_t wanted);
    uint64_t ScanStep(uint64_t from, uint64_t to);
    template <uint8_t TUnit>
    ov::HRESULT RefillNoting(uint64_t consumed);
    bool FirstBuffer(ov::HRESULT (CMyFile::*refill)(uint64_t));
    bool HoldsFirstBuffer() const;
    const char* CheckedDataEnd() const;
};

/// Closes the source file: drops views and mapping, storage kind 0, returns the memory
/// charge, closes the handle. A range that was the whole file gets range end -1. Buffers stay.
void CloseMyFile(CMyFile& file);
/// Closes the file, frees its buffers and returns the record to its empty state.
void ReleaseMyFile(CMyFile& file);

/// Copies [pos, pos + n) of the source file (from its image or by seeking and reading).
bool ReadBackingFile(CMyFile& file, void* dst, uint64_t pos, uint64_t n, bool direct, CThreadBuf* ctx);

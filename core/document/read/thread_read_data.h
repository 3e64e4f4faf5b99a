#pragma once
// CThreadReadData: the record of one read of a file into a document (the read request):
// its inputs, the driver's settings, the read filter's strings, progress and outcome.

#include "core/document/read/noted_identity.h"
#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstdint>

class CDocCore;
class CMyFile;
class CStrLineArray;
struct CRegex;

/// One read, allocated zeroed by the document object for each open and reachable through
/// the document while the read runs. Only `m_bPause` is written by other threads (an atomic
/// store); the progress fields are single aligned 64-bit stores that other threads may read
/// stale but never torn. Everything else belongs to the thread running the read.
struct CThreadReadData {
    /// Longest path, in UTF-16 units, with its terminator.
    static constexpr uint32_t MaxPathUnits = 32768;

    CDocCore* m_pDoc;
    char16_t m_szPath[MaxPathUnits];
    CStrLineArray* m_pArray;
    CMyFile* m_pFile;
    /// Bytes in the range; all ones marks a read that failed or was abandoned.
    std::atomic<uint64_t> m_nTotalBytes;
    /// Bytes consumed from the range start (a skipped byte-order mark counts).
    std::atomic<uint64_t> m_nReadBytes;
    uint64_t m_nKeptBytes;
    uint64_t m_nEstBytes;
    int64_t m_nStartTime;
    int64_t m_nEstTime;
    int64_t m_nEstEndTime;
    int64_t m_nEstRemaining;
    uint64_t m_nBytesPerSecond;
    // The read filter's prepared strings.
    CRegex* m_pFindRegex;
    char16_t* m_pFind;
    char16_t* m_pFindUpper;
    char* m_pFindU8;
    char* m_pFindUpperU8;
    uint64_t m_nFirstScreenLines;
    /// On entry the requested encoding (code page in the low 17 bits, detection flags
    /// above); after the open the settled code page.
    uint32_t m_nCodePage;
    uint32_t m_nBreakLongLines;
    /// Bit 0: a last line without a line end is followed by one empty line.
    uint32_t m_nLastLineOptions;
    int32_t m_nFindLen;
    int32_t m_nMaxPieces;
    /// Stop request: set from any thread, polled by the driver and the readers.
    std::atomic<uint8_t> m_bPause;
    const void* m_cpMap[2];
    uint8_t m_bAsciiSafe;
    uint8_t m_bSingleByte;
    uint8_t m_bInsert;
    uint8_t m_bSharedOpen;
    uint8_t m_bKeepOpen;
    uint8_t m_bSharingViolation;
    uint8_t m_bRetrySerial;
    uint8_t m_bFindCase;
    uint8_t m_bReserved;
    uint8_t m_bCheckInvalid;
    /// 0 text copied into the heaps, 1 left in the source file, 2 in the temporary store.
    uint8_t m_nTextStore;
    uint8_t m_bFirstScreen;
    uint8_t m_bFinished;
    /// The file as this request first opened it: a read that starts again serially keeps
    /// it, so that a file changed before the new read began is not taken as the one opened.
    CNotedIdentity m_openedAs;
    uint8_t m_bOpenedAsNoted;

    bool IsStopRequested() const { return m_bPause.load(std::memory_order_acquire) != 0; }
    void RequestStop() { m_bPause.store(1, std::memory_order_release); }
};

namespace ov {
/// A zeroed read request, or null when memory is short. Free with `FreeReadData`.
CThreadReadData* NewReadData();
void FreeReadData(CThreadReadData* data);
/// Copies path into the request; false (nothing copied) for a path of 32,768 units or more.
bool SetReadPath(CThreadReadData& data, const char16_t* path);
/// A reader's progress point once its tick is due: past reserveFrom bytes read, the first
/// time (reserved false), reserves the records the whole file is likely to need (the lines
/// read so far scaled by total to read bytes, under the array's lock; reserved set); then
/// publishes the bytes read, the estimated time and the document's progress. Called by the
/// thread running the read. A failed reservation is returned and nothing is reported.
ov::HRESULT ReportReadProgress(CDocCore& doc, CThreadReadData& data, CStrLineArray& array, uint64_t readBytes,
                               uint64_t reserveFrom, bool& reserved);
}  // namespace ov

// CDocCore::ThreadReadFileToArray2: one file read into the document, from the open
// request to the filled line array: open, text store, first-screen pass, newline scan and
// size-known passes, streaming pass, and the ending that reports and records the outcome.

#include "core/document/colour/scan_attr.h"
#include "core/document/doc_core.h"
#include "core/document/read/read_loss.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/codepage/decode_head.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/clock.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>

namespace {

// Whether the file's UTF-16 mark is the other byte order's than the page read. The head
// may be mapped: read under the map-fault guard.
bool HasOtherOrderMark(const CMyFile& file)
{
    bool other = false;
    auto look = [&] {
        if (file.m_pData && file.m_nDataSize >= 2)
            other = (uint8_t(file.m_pData[0]) == 0xFE) != (file.m_bBigEndian != 0);
    };
    ov::GuardedMapAccess(look);
    return other;
}

constexpr uint64_t FirstScreenMinBytes = 0x6400001;
constexpr uint32_t MessageReadCutShort = 1348;
/// An open or a reload over a file another program changed while it was read (its words in
/// the window name the open, and what a failed reload leaves).
constexpr ov::HRESULT E_CHANGED_WHILE_READ = static_cast<ov::HRESULT>(0xA00000AEu);
constexpr uint32_t StyleError = 16;
constexpr uint32_t StyleExclamation = 48;
constexpr ov::HRESULT E_RETRY_SERIAL = static_cast<ov::HRESULT>(0xA0000033u);
constexpr ov::HRESULT E_NOT_ENOUGH_MEMORY = static_cast<ov::HRESULT>(0x80070008u);
constexpr ov::HRESULT E_PAGING_FILE = static_cast<ov::HRESULT>(0x800705AFu);

// The message of an open refused for its code page: the page's number and name, the path.
std::u16string NoConverterMessage(uint32_t codePage, const char16_t* path)
{
    const std::u16string name = GetCodePageNameHost(codePage);
    const std::string number = std::to_string(codePage);
    std::u16string text = u"The file cannot be opened: code page " + std::u16string(number.begin(), number.end());
    if (name != u"cp" + std::u16string(number.begin(), number.end()))
        text += u" (" + name + u")";
    text += u" has no converter for reading and saving.\n";
    text += path;
    return text;
}

bool IsMemoryClass(ov::HRESULT status)
{
    return status == E_NOT_ENOUGH_MEMORY || status == ov::E_OUTOFMEMORY || status == E_PAGING_FILE ||
           status == E_LINES_TOO_LARGE;
}

// Runs fn under the map-fault guard; a fault gives 0x8007001E.
template <class TFn>
ov::HRESULT Guarded(TFn&& fn)
{
    ov::HRESULT status = ov::E_READ_FAULT;
    auto run = [&] { status = fn(); };
    return ov::GuardedMapAccess(run) ? status : ov::E_READ_FAULT;
}

bool IsHeldOrViews(const CMyFile& file)
{
    return file.m_nStorage == StorageReadWhole || file.m_nStorage == StorageMappedWhole ||
           file.m_nStorage == StoragePartialViews;
}

}  // namespace

namespace ov::detail {

/// The state of one driver call between its stages.
struct CReadRun {
    CDocCore* doc;
    CThreadReadData* data;
    CStrLineArray* array;
    CMyFile* file;
    uint8_t mode = 0;
    bool filtered = false;
    bool stopped() const { return data->IsStopRequested(); }
};

}  // namespace ov::detail

namespace {

using ov::detail::CReadRun;

ov::HRESULT ScanLines(CReadRun& r)
{
    const CReadWorkerSeams* seams = r.doc->m_pReadSeams;
    return Guarded([&] {
        return seams && seams->m_pfnScanNewLines ? seams->m_pfnScanNewLines(r.file, r.data, seams->m_pContext)
                                                 : ScanNewLines(r.file, r.data);
    });
}

uint8_t TakeEnd(CReadRun& r, bool& faulted)
{
    const CReadWorkerSeams* seams = r.doc->m_pReadSeams;
    uint8_t kind = 255;
    auto take = [&] {
        kind = seams && seams->m_pfnTakeLineEnd ? seams->m_pfnTakeLineEnd(r.file, seams->m_pContext)
                                                : TakeLineEnd(r.file);
    };
    faulted = !ov::GuardedMapAccess(take);
    return kind;
}

ov::HRESULT RunReader(CReadRun& r)
{
    return Guarded([&] { return r.doc->ThreadReadFileToArraySub0(r.data, r.array, r.file); });
}

// The first buffer, the first-screen pass, the newline scan and the array's size, inside
// the out-of-memory scope. done: no further pass runs (the range was read, or a stop);
// firstBufferFailed: nothing could be read. A negative result is the read's failure.
ov::HRESULT FirstPasses(CReadRun& r, bool& done, bool& firstBufferFailed)
{
    CMyFile& file = *r.file;
    CThreadReadData& data = *r.data;
    const bool ok = file.m_bUnicode ? file.ReadFirstBufferW()
                    : file.m_bBinaryHex ? file.ReadFirstBufferHex()
                                        : file.ReadFirstBuffer();
    if (!ok) {
        firstBufferFailed = true;
        return ov::S_OK;
    }
    if (r.mode == 1)
        file.AllocDataBuf();
    if (!r.stopped() && !file.m_bBinaryHex && !r.filtered && r.mode != 2 && file.m_nFileSize >= FirstScreenMinBytes) {
        if (r.mode == 0) {
            const int threads = std::clamp(ov::ThreadCountFor(g_HostSettings.m_nMaxThreads, ov::HardwareThreadCount()), 1, 1024);
            const ov::HRESULT heaps = r.doc->EnsureHeap(1, int64_t(data.m_nTotalBytes.load() * 4 / uint64_t(threads)));
            if (ov::Failed(heaps))
                return heaps;
        }
        data.m_bFirstScreen = 1;
        const ov::HRESULT status = RunReader(r);
        data.m_bFirstScreen = 0;
        if (!r.stopped())
            file.SetViewSize(r.doc->CalcEstimatedTime(file.m_nViewSize), true);
        if (ov::Failed(status))
            return status;
        r.doc->OnReadFirstLines(&data);
        if (r.mode == 0)
            r.doc->SetViewLines(0, r.array->m_nCount, -1, false);
    }
    if (data.m_bFinished) {
        done = true;
        return ov::S_OK;
    }
    if (!r.stopped() && !file.m_bSerialScan && IsHeldOrViews(file)) {
        const ov::HRESULT status = ScanLines(r);
        if (ov::Failed(status))
            return status;
    }
    if (r.stopped()) {
        done = true;
        return ov::S_OK;
    }
    if (!r.filtered) {
        ov::HRESULT status = ov::S_OK;
        bool tried = false;
        if (file.m_bBinaryHex) {
            status = r.array->Reserve(data.m_nTotalBytes.load() / uint64_t(std::max(r.doc->m_nHexBytesPerLine, 1)) + 1);
            tried = true;
        } else if (file.m_nNumOfNL >= 0) {
            uint64_t n = uint64_t(file.m_nNumOfNL) + 1;
            const uint64_t readBytes = data.m_nReadBytes.load();
            if ((file.m_nStorage == StoragePartialViews || file.m_bWindowed) && readBytes)
                n = std::max<uint64_t>(n, uint64_t(double(file.m_nNumOfNL) * double(data.m_nTotalBytes.load()) / double(readBytes)));
            status = r.array->Reserve(n);
            tried = true;
        }
        data.m_bReserved = tried && !ov::Failed(status);
        if (ov::Failed(status))
            return status;
        if (!r.stopped())
            r.doc->CalcEstimatedTime(file.m_nViewSize);
    }
    return ov::S_OK;
}

bool DataEndsRange(const CMyFile& f)
{
    return f.m_bWindowed ? f.m_pDataEnd == f.m_pViewData + (f.m_nRangeEnd - f.m_nRangeStart)
                         : f.m_nDataEnd == f.m_nRangeEnd;
}

// The size-known passes. done: the read ends with the result; otherwise the line end at
// the read position and the streaming pass follow.
ov::HRESULT SizeKnownPasses(CReadRun& r, bool& done)
{
    CMyFile& file = *r.file;
    bool last = DataEndsRange(file);
    for (;;) {
        ov::HRESULT status = r.doc->ThreadReadFileToArray_SizeKnown1(r.data, r.array, r.file, last);
        if (ov::Failed(status) || last || r.stopped()) {
            done = true;
            return status;
        }
        const uint64_t consumed = file.m_bWindowed ? uint64_t(file.m_pDataEnd - file.m_pRead)
                                                   : file.m_nDataEnd - file.m_nDataStart;
        status = Guarded([&] { return file.ReadBuf(consumed); });
        if (status != ov::S_OK) {
            done = true;
            return status == ov::S_FALSE ? ov::S_OK : status;
        }
        last = DataEndsRange(file);
        if (file.m_bSerialScan)
            return ov::S_OK;
        status = ScanLines(r);
        if (ov::Failed(status)) {
            r.array->m_bTooLarge = 1;
            done = true;
            return status;
        }
        if (r.stopped()) {
            done = true;
            return ov::S_OK;
        }
        if (file.m_nNLType == 255 || file.m_nNumOfNL == -1)
            return ov::S_OK;
        status = r.array->Reserve(uint64_t(file.m_nNumOfNL) + 1);
        if (ov::Failed(status)) {
            done = true;
            return status;
        }
        if (file.m_bContainNull)
            return ov::S_OK;
    }
}

// The size-known passes or the hexadecimal count, then the streaming pass.
ov::HRESULT LaterPasses(CReadRun& r)
{
    CMyFile& file = *r.file;
    CThreadReadData& data = *r.data;
    const bool streamOnly = r.filtered || r.mode == 2 || r.stopped() || file.m_nRangeStart != 0 ||
                            file.m_nRangeEnd != file.m_nFileSize ||
                            !(int64_t(r.array->m_nCapacity) > file.m_nNumOfNL);
    if (!streamOnly) {
        if (file.m_bBinaryHex && r.mode == 1) {
            const ov::HRESULT status = r.doc->SetLineCountFixed(r.array, data.m_nTotalBytes.load(),
                                                                uint32_t(std::max(r.doc->m_nHexBytesPerLine, 1)));
            if (ov::Failed(status))
                return status;
            data.m_nReadBytes.store(data.m_nTotalBytes.load());
            r.doc->SetViewLines(0, r.array->m_nCount, -1, false);
            return ov::S_OK;
        }
        const bool sizeKnown = !file.m_bBinaryHex && !file.m_bSerialScan && IsHeldOrViews(file) &&
                               !file.m_bContainNull && file.m_nNLType <= 253;
        if (sizeKnown) {
            bool done = false;
            const ov::HRESULT status = SizeKnownPasses(r, done);
            if (done)
                return status;
            if (r.array->m_nCount > 0) {
                bool faulted = false;
                const uint8_t kind = TakeEnd(r, faulted);
                if (faulted)
                    return ov::E_READ_FAULT;
                if (kind != 255) {
                    auto* rec = reinterpret_cast<CStrLine*>(r.array->RecordAt(r.array->m_nCount - 1));
                    rec->SetLineEnd(kind);
                    const uint64_t unit = file.m_bUnicode ? 2 : 1;
                    data.m_nReadBytes.fetch_add(kind == LineEndCrLf ? 2 * unit : unit);
                }
            }
        }
    }
    if (r.stopped())
        return ov::S_OK;
    file.m_bWindowed = 0;
    file.m_pDataEnd = file.m_pData + file.m_nDataSize;
    file.m_bFirstWindow = 0;
    file.m_bContainNull = 1;
    file.m_nPendingReturnType = 0;
    file.m_pPendingNewLine = nullptr;
    return RunReader(r);
}

void ReleaseReadHold(CReadRun& r)
{
    ov::CCriticalSectionLock lock(r.array->m_cs);
    r.file->EndRead(r.mode);
}

void EmptyDocument(CReadRun& r)
{
    r.doc->RemoveAll(true);
    ReleaseMyFile(*r.file);
    r.data->m_nTotalBytes.store(~uint64_t(0));
}

// The end of every read past the open: release, outcome, document fields, messages,
// verification.
int64_t FinishRead(CReadRun& r, ov::HRESULT status, CReadFilterStrings& filter)
{
    CDocCore& doc = *r.doc;
    CMyFile& file = *r.file;
    CThreadReadData& data = *r.data;
    ReleaseReadHold(r);
    const bool small = r.array->m_bSmall != 0;
    const bool stopped = r.stopped();
    bool cutShort = false, showError = false;
    if (ov::Failed(status)) {
        if (IsMemoryClass(status) && small)
            doc.OnReadOutOfMemory(status, data.m_szPath);
        else
            showError = status != E_RETRY_SERIAL;
        EmptyDocument(r);
    } else {
        const uint64_t readBytes = data.m_nReadBytes.load();
        const uint64_t total = data.m_nTotalBytes.load();
        if (!r.filtered)
            data.m_nKeptBytes = readBytes;
        cutShort = !r.filtered && !stopped && total != ~uint64_t(0) && readBytes != total;
        // A read cut short keeps its range to the bytes read, as a stop does, so a save
        // keeps the rest of the file.
        if (stopped || cutShort)
            file.m_nRangeEnd = file.m_nRangeStart + readBytes;
        // Every reader stores NUL as a space: the text is not the file's bytes, and a save
        // over the file asks first, as for any other lossy load.
        if (file.m_bFileHasNull) {
            doc.m_bHasNull = 1;
            doc.m_bTextNotFileBytes |= ReadLossNul;
        }
        // The last byte of a UTF-16 file of an odd size is not read (the open said so): a
        // save over the file would drop it, so it asks first too.
        if (file.m_bUnicode && file.m_bOddSize)
            doc.m_bTextNotFileBytes |= ReadLossOddLastByte;
    }
    doc.EndReadFilter(filter);
    const uint64_t total = data.m_nTotalBytes.load();
    if (total != ~uint64_t(0)) {
        if (doc.m_byWrapMode && !file.m_bBinaryHex && !small)
            doc.m_bReCalcPosPending = true;
        doc.m_nReadEnd = file.m_nRangeEnd == doc.m_nFileSizeAtOpen ? -1 : int64_t(file.m_nRangeEnd);
        const uint64_t readBytes = data.m_nReadBytes.load();
        if (doc.m_nFileSizeAtOpen < readBytes)
            doc.m_nFileSizeAtOpen = readBytes + (file.m_bUnicode && file.m_bOddSize ? 1 : 0);
        doc.m_nSavedSize = doc.m_nFileSizeAtOpen;
        doc.m_nKeptSize = data.m_nKeptBytes;
    }
    if (r.mode != 1)
        CloseMyFile(file);
    if (cutShort)
        doc.GetPrompt()->ShowMessageId(MessageReadCutShort, data.m_szPath, StyleError);
    if (showError)
        // A read fault is a file another program cut or rewrote while it was read: told in
        // words that fit an open (not the words of a change after the open).
        doc.GetPrompt()->ShowErrorCodePath(status == ov::E_READ_FAULT ? E_CHANGED_WHILE_READ : status,
                                           data.m_szPath, StyleError);
    data.m_bPause.store(0, std::memory_order_release);
    if (!ov::Failed(status) && !file.m_bFileBased && !doc.UsesTempFile() && !doc.VerifyAllFlags(0, -1)) {
        int64_t y = 0;
        while (y < r.array->m_nCount && doc.RecordAt(y)->m_pText)
            ++y;
        if (y < r.array->m_nCount) {
            ov::AddExceptionNotes("m_pStr == NULL: y = %zd/%zd, Pause = %d, ContainNull = %d, NLType = %d, "
                                  "FastRead = %d, NumOfNL = %lld, sizeArray = %zd, Insert = %d, FindLen = %d, "
                                  "bNeedToAppendNL = %d",
                                  ptrdiff_t(y), ptrdiff_t(r.array->m_nCount), int(stopped), int(file.m_bContainNull),
                                  int(file.m_nNLType), int(!file.m_bSerialScan && IsHeldOrViews(file)),
                                  (long long)file.m_nNumOfNL, ptrdiff_t(r.array->m_nCount), int(data.m_bInsert),
                                  int(data.m_nFindLen), int(file.m_bNeedToAppendNL));
            ov::RaiseBadSize();
        }
    }
    return int64_t(total);
}

// The open of the source file and the range the document takes. False when
// the read ends here (open failed, odd size refused).
bool OpenSource(CReadRun& r)
{
    CDocCore& doc = *r.doc;
    CThreadReadData& data = *r.data;
    CMyFile& file = *r.file;
    uint32_t codePage = data.m_nCodePage;
    const uint32_t detect = SplitCodePageWord(&codePage);
    data.m_nCodePage = codePage;
    uint64_t start = uint64_t(std::max<int64_t>(doc.m_nReadStart, 0));
    uint64_t end = doc.m_nReadEnd < 0 ? ~uint64_t(0) : uint64_t(doc.m_nReadEnd);
    bool lock = data.m_bKeepOpen != 0, shared = data.m_bSharedOpen != 0, violation = data.m_bSharingViolation != 0;
    uint32_t codePageOut = 0;
    file.m_pDoc = &doc;
    const ov::HRESULT opened = file.OpenReadFile(data.m_szPath, lock, shared, violation, doc.m_nOpenMode, start, end,
                                                 codePage, detect, codePageOut, false, doc.m_nHexBytesPerLine,
                                                 data.m_nBreakLongLines);
    data.m_bSharedOpen = shared;
    data.m_bSharingViolation = violation;
    if (ov::Failed(opened)) {
        // The open tells its own refusal; a failure of the system, its reason.
        const ov::HRESULT why =
            opened == ov::E_SIZELESS_FILE_TOO_LONG ? opened : ov::StatusFromErrno(int(ov::LastError()));
        doc.GetPrompt()->ShowErrorCodePath(why, data.m_szPath, StyleExclamation);
        return false;
    }
    file.m_bSerialScan = data.m_bRetrySerial;
    // The check at the read's end compares against the file as this request first opened
    // it, also when the read starts again: a file changed meanwhile fails at once, told once,
    // rather than be read again as if it were the one opened.
    if (data.m_bOpenedAsNoted) {
        file.m_identity = data.m_openedAs;
        if (file.CutOrRewrittenSinceOpened()) {
            data.m_bRetrySerial = 0;
            doc.GetPrompt()->ShowErrorCodePath(E_CHANGED_WHILE_READ, data.m_szPath, StyleError);
            return false;
        }
    } else {
        data.m_openedAs = file.m_identity;
        data.m_bOpenedAsNoted = 1;
    }
    data.m_nCodePage = codePageOut ? codePageOut : file.m_nCodePage;
    // A byte read needs a converter for its code page: without one every line would come
    // out empty and a save would write only the line ends.
    if (!file.m_bUnicode && !file.m_bBinaryAscii && !file.m_bBinaryHex && !ov::HasConverter(data.m_nCodePage)) {
        doc.GetPrompt()->ShowMessage(NoConverterMessage(data.m_nCodePage, data.m_szPath).c_str(), StyleError);
        return false;
    }
    if (file.m_bUnicode && file.m_bOddSize && !doc.PromptOddSizeUtf16(data.m_szPath))
        return false;
    // A UTF-16 page asked for skips either byte order's mark, and a save writes the page's
    // own: the other order's mark is not kept, so a save over the file asks first.
    if (file.m_bUnicode && file.m_nBomSize != 0 && HasOtherOrderMark(file))
        doc.m_bTextNotFileBytes |= ReadLossOtherOrderMark;
    data.m_nTotalBytes.store(end - start);
    doc.m_nFileSizeAtOpen = file.m_nFileSize;
    doc.m_nReadStart = int64_t(start);
    doc.m_nReadEnd = end == file.m_nFileSize ? -1 : int64_t(end);
    return true;
}

// Where the text of a file left on disk goes (its source file or the
// temporary line file), with small records; 0 (the heaps) otherwise.
void ChooseTextStore(CReadRun& r)
{
    CDocCore& doc = *r.doc;
    r.mode = 0;
    if (r.file->m_bFileBased) {
        r.mode = g_bUseTempFileRead ? 1 : 2;
        if (doc.m_byWrapMode != 0) {
            doc.m_bReading.store(0);
            doc.SetWrapMode(0, 0);
            doc.m_bReading.store(1);
        }
        doc.m_TempLineFile.Close();
        if ((g_bTempFileWrite || r.mode == 2) && !doc.m_TempLineFile.Open()) {
            doc.GetPrompt()->ShowLastError();
            r.mode = 1;
        }
        ov::CCriticalSectionLock arrayLock(r.array->m_cs);
        if (!r.array->m_bSmall && r.array->m_nCount == 0) {
            // The emptied array is made again with small records.
            r.array->FreeAllChunks();
            r.array->m_bSmall = 1;
            if (!r.array->Grow())
                ov::RaiseNoMemory();
            r.array->UpdateEnd();
        }
    }
    r.data->m_nTextStore = r.mode;
}

// The document's code page, counters and the conversion record.
void SetUpDocument(CReadRun& r)
{
    CDocCore& doc = *r.doc;
    CThreadReadData& data = *r.data;
    const CMyFile& file = *r.file;
    doc.m_nFileCodePage = data.m_nCodePage;
    doc.m_bSignature = file.m_bBom != 0;
    doc.SetCodePage(data.m_nCodePage);
    doc.SetOpenCodePage(data.m_nCodePage);
    data.m_nTotalBytes.store(file.m_nRangeEnd - file.m_nRangeStart);
    doc.m_nViewLines.store(0);
    data.m_nReadBytes.store(file.m_nBomSize);
    data.m_nKeptBytes = file.m_nBomSize;
    if (doc.m_byWrapMode == 0)
        doc.m_nWrapWidth = 16;
    doc.m_nInvalidPos = -1;
    data.m_bCheckInvalid = 0;
    doc.m_cpTable[0] = doc.m_cpTable[1] = nullptr;
    doc.m_bSingleByteCP = doc.m_bAsciiSafeCP = false;
    if (file.m_bUnicode || file.m_bBinaryHex)
        return;
    const ov::CMultiByte* map = ov::g_MultiByteMap.Set(data.m_nCodePage);
    data.m_cpMap[0] = doc.m_cpTable[0] = map->m_pMap;
    data.m_cpMap[1] = doc.m_cpTable[1] = map->m_pInvalid;
    data.m_bSingleByte = map->m_bSingleByte;
    data.m_bAsciiSafe = map->m_bAsciiSafe;
    doc.m_bSingleByteCP = map->m_bSingleByte;
    doc.m_bAsciiSafeCP = map->m_bAsciiSafe;
    if (map->m_pMap && map->m_bSingleByte)
        std::copy(map->m_pMap, map->m_pMap + 256, doc.m_aByteTable);
}

}  // namespace

int64_t CDocCore::ThreadReadFileToArray2()
{
    CThreadReadData* data = m_pReadData;
    if (!data)
        return -1;
    // Reader threads scan comment states and never fill embedded kinds: fill them first.
    ov::PrepareScanKinds(this);
    CReadRun r{this, data, data->m_pArray ? data->m_pArray : &m_aLines, data->m_pFile ? data->m_pFile : &m_File};
    data->m_nMaxPieces = 0;
    data->m_nFirstScreenLines = 0;
    data->m_bFinished = 0;
    if (!OpenSource(r))
        return -1;
    ChooseTextStore(r);
    SetUpDocument(r);
    CReadFilterStrings filter;
    if (!InitReadFilter(data, filter)) {
        filter.FreeStrings();
        return -1;
    }
    // The filter's own preparation set the pattern length (bytes for a byte pattern).
    r.filtered = filter.m_nChars > 0;
    if (!r.filtered)
        data->m_nFindLen = 0;
    // Rows of the hexadecimal view are three units per byte; writers size their scratch by it.
    if (r.file->m_bBinaryHex)
        m_nLongestLine = int32_t(std::min<int64_t>(3 * int64_t(m_nHexBytesPerLine), INT32_MAX));
    data->m_nStartTime = data->m_nEstTime = ov::SteadyMilliseconds();
    data->m_nEstBytes = 0;

    ov::HRESULT status = ov::S_OK;
    bool done = false, firstBufferFailed = false;
    auto first = [&] { status = FirstPasses(r, done, firstBufferFailed); };
    if (!ov::CallCatchNoMemory(first))
        status = ov::E_OUTOFMEMORY;
    if (firstBufferFailed) {
        // Nothing could be read: a failure, never an empty document that a save would
        // write over the file.
        status = ov::Failed(status) ? status : ov::E_READ_FAULT;
    } else if (!ov::Failed(status) && !done) {
        status = LaterPasses(r);
    }
    // Another program that cut or rewrote the file while it was read may have left the
    // document with some lines of the old bytes and some of the new (its parts read before
    // and after the change, even inside one line): the read fails in the words of a file
    // changed on disk, the document empty, rather than show a text the file never held.
    if (!ov::Failed(status) && !r.stopped() && r.file->CutOrRewrittenSinceOpened())
        status = ov::E_READ_FAULT;
    if (!ov::Failed(status) && !r.stopped() && data->m_nTotalBytes.load() != ~uint64_t(0))
        data->m_nTotalBytes.store(r.file->m_nRangeEnd - r.file->m_nRangeStart);
    return FinishRead(r, status, filter);
}

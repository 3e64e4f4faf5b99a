// Opening a file into the document object: emptying the document, the read request and
// its publication, the serial retry, the result's document state; stop and progress from
// other threads; the open filter.

#include "core/document/basic_doc.h"

#include "core/document/read/my_file.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

/// Serial re-reads after a parallel read whose part counts did not hold.
constexpr int MostSerialRetries = 2;
constexpr uint64_t ToTheEnd = ~uint64_t(0);

/// True when path is given and fits the read request's path field with its terminator.
bool PathFits(const char16_t* path)
{
    if (!path)
        return false;
    size_t n = 0;
    while (path[n] && n < CThreadReadData::MaxPathUnits)
        ++n;
    return n < CThreadReadData::MaxPathUnits;
}

/// Withdraws the published read request and ends the reading state, also when the read
/// gives up by an out-of-memory escape.
class CPublishedRead {
public:
    CPublishedRead(CBasicDoc& doc, std::mutex& mutex) : m_doc(doc), m_mutex(mutex) {}
    ~CPublishedRead() { Withdraw(); }
    CPublishedRead(const CPublishedRead&) = delete;
    CPublishedRead& operator=(const CPublishedRead&) = delete;

    /// Publishes data as the running read; a stop asked before it takes effect at once.
    void Publish(CThreadReadData* data, uint8_t& stopPending)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pData = data;
        m_doc.m_pReadData = data;
        if (stopPending == 1) {
            stopPending = 0;
            data->RequestStop();
        }
    }

    void Withdraw()
    {
        if (m_bDone)
            return;
        m_bDone = true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_doc.m_pReadData = nullptr;
        }
        ov::FreeReadData(m_pData);
        m_pData = nullptr;
        m_doc.m_bReading.store(0, std::memory_order_release);
    }

private:
    CBasicDoc& m_doc;
    std::mutex& m_mutex;
    CThreadReadData* m_pData = nullptr;
    bool m_bDone = false;
};

}  // namespace

int64_t CBasicDoc::OpenFile(const char16_t* path, uint32_t codePage, uint8_t readMode, uint64_t start, uint64_t end)
{
    // A path the request cannot hold (or none) is refused before the document loses its
    // text.
    if (!PathFits(path))
        return -1;
    {
        // Claiming the reading state here refuses a second open from another thread for
        // the whole open, not only while the request is published.
        std::lock_guard<std::mutex> lock(m_mtxRead);
        if (m_pReadData || m_bReading.load(std::memory_order_acquire))
            return -1;
        m_bReading.store(1, std::memory_order_release);
    }
    CPublishedRead published(*this, m_mtxRead);
    ResetForOpen(readMode, start, end);

    int64_t result = -1;
    if (CThreadReadData* data = NewOpenRequest(path, codePage)) {
        published.Publish(data, m_bStopPending);
        m_nBornCleanFirst = m_nBornCleanEnd = 0;
        result = ThreadReadFileToArray2();
        for (int retry = 0; retry < MostSerialRetries && result == -1 && data->m_bRetrySerial; ++retry) {
            // The driver hands the request's retry flag to the source file, so this read
            // runs serially.
            RemoveAll(true);
            m_nBornCleanFirst = m_nBornCleanEnd = 0;
            result = ThreadReadFileToArray2();
        }
    }
    published.Withdraw();

    if (result != -1 && GetLineCount() == 0 && !InsertOpenEmptyLine())
        result = -1;
    if (result == -1) {
        // A read that failed after opening the file may have left it open, and the
        // temporary line file too; the untitled document must not look file-backed.
        m_TempLineFile.Close();
        ReleaseMyFile(m_File);
        InsertOpenEmptyLine();
    }
    if (result != -1) {
        m_strPath = path;
        m_bUntitled = 0;
        SaveCrLfDef();
    } else {
        m_strPath.clear();
        m_bUntitled = 1;
        m_nReadStart = 0;
        m_nReadEnd = -1;
    }
    m_nModifyCount.fetch_add(1, std::memory_order_relaxed);
    if (result != -1)
        ClearOpenedLineMarks();
    else
        ClearStrLineModifiedFlag();
    m_bModified = 0;
    RecalcMarkdownOnIdle();
    return result;
}

void CBasicDoc::ResetForOpen(uint8_t readMode, uint64_t start, uint64_t end)
{
    RemoveAll(true);
    m_nViewLines.store(0, std::memory_order_relaxed);
    ClearHistoryLists();
    ++m_nOpenCount;
    m_nRestrictTop = -1;
    m_nRestrictBottom = -1;
    m_TempLineFile.Close();
    ReleaseMyFile(m_File);
    m_byDefReturnType = 0;
    m_nCodePage = 0;
    m_bSignature = false;
    m_nOpenMode = readMode;
    m_nReadStart = int64_t(start);
    m_nReadEnd = end == ToTheEnd ? -1 : std::max(int64_t(start), int64_t(end));
    m_nFileSizeAtOpen = 0;
    m_cbTextSize = 0;
    // What a read found in the previous file's bytes; the new read notes its own.
    m_bInvalidFound = 0;
    m_bTextNotFileBytes = 0;
    m_bHasNull = 0;
    PreReCalcPos();
}

CThreadReadData* CBasicDoc::NewOpenRequest(const char16_t* path, uint32_t codePage)
{
    CThreadReadData* data = ov::NewReadData();
    if (!data)
        return nullptr;
    ov::SetReadPath(*data, path);
    data->m_pDoc = this;
    data->m_pArray = &m_aLines;
    data->m_pFile = &m_File;
    data->m_nCodePage = codePage;
    data->m_nBreakLongLines = uint32_t(m_nCharsPerLine);
    data->m_nLastLineOptions = uint32_t(m_nAdvancedOpenFlags);
    return data;
}

bool CBasicDoc::InsertOpenEmptyLine()
{
    RemoveAll(true);
    if (ov::Failed(EnsureHeap(1, 0)))
        return false;
    // With no lines the document's default line end is the configuration's.
    SaveCrLfDef();
    CStrLine* rec = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(0));
    if (!rec)
        return false;
    rec->m_pText = &EmptyStrStruct;
    rec->SetLineEnd(m_byDefReturnType);
    rec->m_wFlags &= uint16_t(~0x8000u);
    return true;
}

// ---- Stop and progress ----

void CBasicDoc::RequestStopReading()
{
    std::lock_guard<std::mutex> lock(m_mtxRead);
    if (m_pReadData)
        m_pReadData->RequestStop();
    else if (m_pStopTarget)
        m_pStopTarget->m_bCancel = true;
    else
        m_bStopPending = 1;
}

void CBasicDoc::RouteStopTo(CDocProgress* progress)
{
    std::lock_guard<std::mutex> lock(m_mtxRead);
    m_pStopTarget = progress;
    if (progress && m_bStopPending)
        progress->m_bCancel = true;
    m_bStopPending = 0;
}

void CBasicDoc::CancelStopReading()
{
    std::lock_guard<std::mutex> lock(m_mtxRead);
    m_bStopPending = 0;
}

bool CBasicDoc::GetReadProgress(uint64_t& read, uint64_t& total) const
{
    // The mutex only orders the request's publication; the document is never const itself.
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_mtxRead));
    if (!m_pReadData) {
        read = total = 0;
        return false;
    }
    read = m_pReadData->m_nReadBytes.load(std::memory_order_relaxed);
    total = m_pReadData->m_nTotalBytes.load(std::memory_order_relaxed);
    return true;
}

// ---- The open filter ----

void CBasicDoc::SetOpenFilter(const char16_t* text, uint64_t flags)
{
    m_strOpenFilter = text ? text : u"";
    if (m_strOpenFilter.size() > size_t(CReadFilterStrings::MaxChars))
        m_strOpenFilter.resize(size_t(CReadFilterStrings::MaxChars));
    m_nOpenFilterFlags = flags & OpenFilterFlagMask;
}

bool CBasicDoc::InitReadFilter(CThreadReadData* data, CReadFilterStrings& filter)
{
    filter.m_nChars = 0;
    if (m_strOpenFilter.empty())
        return true;
    const uint64_t flags = m_nOpenFilterFlags;
    std::u16string text = m_strOpenFilter;
    if ((flags & (ovFindReplaceEscSeq | ovFindReplaceRegExp)) == ovFindReplaceEscSeq)
        text = UnescapeString(text.c_str(), true);
    if ((flags & (ovFindReplaceCase | ovFindReplaceRegExp)) == 0)
        MakeLowerFast(text.data(), text.data(), long(text.size()));
    if (text.empty())
        return true;
    if (text.size() > size_t(CReadFilterStrings::MaxChars))
        text.resize(size_t(CReadFilterStrings::MaxChars));
    if (flags & ovFindReplaceRegExp) {
        filter.m_pRegex = NewRegexHost(flags, text.c_str(), nullptr, false);
        if (!filter.m_pRegex)
            return false;
    }
    std::copy(text.begin(), text.end(), filter.m_szFind);
    filter.m_szFind[text.size()] = 0;
    filter.m_nChars = int32_t(text.size());
    SetReadFilterStrings(data, filter, (flags & ovFindReplaceCase) != 0);
    return true;
}

void CBasicDoc::EndReadFilter(CReadFilterStrings& filter)
{
    if (filter.m_pRegex)
        filter.m_pRegex = DeleteRegexHost(filter.m_pRegex);
}

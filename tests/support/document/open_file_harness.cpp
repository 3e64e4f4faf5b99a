/*
 * Runs a read driver over a file with the request set up around it, and supplies a driver that
 * turns bytes into held lines. OpenFile empties the document, publishes the request in m_pRunning,
 * calls the driver up to three times and withdraws the request before freeing it. The mutex guards
 * m_pRunning and m_bStopPending, through which other threads stop a read or ask its progress.
 */
#include "tests/support/document/open_file_harness.h"

#include "core/document/read/my_file.h"

#include <string>
#include <vector>

int64_t COpenFileHarness::OpenFile(const char16_t* path, uint32_t codePage, int64_t start, int64_t end,
                                   PFN_DRIVER driver, void* context)
{
    m_doc.RemoveAll(true);
    ReleaseMyFile(m_doc.m_File);
    m_nReadStart = start;
    // An end before the start is raised to the start, while -1 is kept: start 10 with end 4 is
    // stored as 10 and 10.
    m_nReadEnd = end != -1 && end < start ? start : end;
    CThreadReadData* data = ov::NewReadData();
    if (!data)
        return -1;
    if (!ov::SetReadPath(*data, path)) {
        ov::FreeReadData(data);
        return -1;
    }
    m_doc.m_bReading.store(1);
    data->m_pDoc = &m_doc;
    data->m_pArray = &m_doc.m_aLines;
    data->m_pFile = &m_doc.m_File;
    data->m_nCodePage = codePage;
    {
        std::lock_guard lock(m_mutex);
        m_pRunning = data;
        // A stop asked while nothing ran is taken over under the lock that publishes the request,
        // so none is lost in between, and it stops one read only.
        if (m_bStopPending)
            data->RequestStop();
        m_bStopPending = false;
    }
    int64_t result = -1;
    for (int run = 0; run < 3; ++run) {
        if (run > 0) {
            // A repeat must not keep lines of the failed run, and the cleared flag makes the
            // driver ask again for another.
            m_doc.RemoveAll(true);
            data->m_bRetrySerial = 0;
            m_doc.m_File.m_bSerialScan = 1;
        }
        ++m_nDriverCalls;
        result = driver(m_doc, *data, context);
        if (result != -1 || !data->m_bRetrySerial)
            break;
    }
    {
        std::lock_guard lock(m_mutex);
        m_pRunning = nullptr;
    }
    ov::FreeReadData(data);
    m_doc.m_bReading.store(0);
    return result;
}

void COpenFileHarness::RequestStopReading()
{
    std::lock_guard lock(m_mutex);
    if (m_pRunning)
        m_pRunning->RequestStop();
    else
        m_bStopPending = true;
}

void COpenFileHarness::GetReadProgress(uint64_t& read, uint64_t& total)
{
    std::lock_guard lock(m_mutex);
    read = m_pRunning ? m_pRunning->m_nReadBytes.load(std::memory_order_relaxed) : 0;
    total = m_pRunning ? m_pRunning->m_nTotalBytes.load(std::memory_order_relaxed) : 0;
}

int64_t ReadLinesToHeap(CTestDoc& doc, CThreadReadData& data, void* context)
{
    const CHeapDriverOptions options = context ? *static_cast<CHeapDriverOptions*>(context) : CHeapDriverOptions();
    CMyFile& file = *data.m_pFile;
    bool lock = false, shared = false, violation = false;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t codePage = 0;
    if (data.IsStopRequested() ||
        ov::Failed(file.OpenReadFile(data.m_szPath, lock, shared, violation, 2, start, end, data.m_nCodePage, 0,
                                     codePage, true, 0, 0)) ||
        !file.ReadFirstBuffer()) {
        data.m_nTotalBytes.store(~uint64_t(0));
        return -1;
    }
    data.m_nTextStore = options.m_nTextStore;
    data.m_nTotalBytes.store(file.m_nRangeEnd - file.m_nRangeStart);
    std::vector<std::u16string> lines(1);
    for (;;) {
        for (const char* p = file.m_pRead; p < file.m_pDataEnd; ++p) {
            // Only LF splits, so a CR stays in the text. The cast through uint8_t prevents sign
            // extension: byte 0xE9 becomes U+00E9, not U+FFE9.
            if (*p == '\n')
                lines.emplace_back();
            else
                lines.back() += char16_t(uint8_t(*p));
        }
        data.m_nReadBytes.store(file.m_nDataEnd - file.m_nRangeStart);
        if (data.IsStopRequested()) {
            data.m_nTotalBytes.store(~uint64_t(0));
            return -1;
        }
        const ov::HRESULT status = file.ReadBufCheckNullA(uint64_t(file.m_pDataEnd - file.m_pData));
        if (status == ov::S_FALSE)
            break;
        if (status != ov::S_OK) {
            data.m_nTotalBytes.store(~uint64_t(0));
            return -1;
        }
    }
    // Lines reach the document only after the whole read, so a stopped or failed one adds none.
    doc.AppendLines(lines);
    file.EndRead(data.m_nTextStore);
    return int64_t(data.m_nTotalBytes.load());
}

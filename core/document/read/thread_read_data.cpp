/*
 * Creates, fills and frees the request record of one file read, and gives the readers a shared
 * step that reserves line records once and then reports progress.
 */
#include "core/document/read/thread_read_data.h"

#include "core/document/doc_core.h"
#include "core/runtime/lines/str_line_array.h"

#include <cstring>
#include <new>

namespace ov {

CThreadReadData* NewReadData()
{
    // Value-initialised: every field zero.
    return new (std::nothrow) CThreadReadData();
}

void FreeReadData(CThreadReadData* data)
{
    delete data;
}

bool SetReadPath(CThreadReadData& data, const char16_t* path)
{
    size_t n = 0;
    while (path && path[n] && n < CThreadReadData::MaxPathUnits)
        ++n;
    // A null path leaves n at 0 and stores an empty string; the longest accepted path, 32,767
    // units, leaves the last element for the terminator.
    if (n >= CThreadReadData::MaxPathUnits)
        return false;
    if (n)
        std::memcpy(data.m_szPath, path, n * sizeof(char16_t));
    data.m_szPath[n] = 0;
    return true;
}

ov::HRESULT ReportReadProgress(CDocCore& doc, CThreadReadData& data, CStrLineArray& array, uint64_t readBytes,
                               uint64_t reserveFrom, bool& reserved)
{
    if (!reserved && readBytes > reserveFrom) {
        const uint64_t total = data.m_nTotalBytes.load(std::memory_order_relaxed);
        // With 1,000 lines in 2 MiB of 10 MiB, want is 5,000. The product is formed in double
        // because a 64-bit integer product could wrap.
        const uint64_t want = uint64_t(double(array.m_nCount) * double(total) / double(readBytes));
        ov::HRESULT status;
        {
            ov::CCriticalSectionLock lock(array.m_cs);
            status = array.Reserve(want);
        }
        if (ov::Failed(status))
            return status;
        array.UpdateEnd();
        reserved = true;
    }
    data.m_nReadBytes.store(readBytes, std::memory_order_relaxed);
    doc.CalcEstimatedTime(0);
    doc.OnReadProgress();
    return 0;
}

}  // namespace ov

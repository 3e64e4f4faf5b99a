// CMyFile: the loaders' first-buffer and refill steps, each noting NUL characters in the
// new data.

#include "core/document/read/my_file.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

bool CMyFile::FirstBuffer(ov::HRESULT (CMyFile::*refill)(uint64_t))
{
    if (!IsOpen())
        return false;
    if (m_nStorage == StorageReadWhole || m_nStorage == StorageMappedWhole || m_nStorage == StoragePartialViews) {
        // The held data is not examined, so it may hold NUL.
        m_bCheckNull = 1;
        m_bContainNull = 1;
        return true;
    }
    // The first buffer is examined for NUL like every later one.
    m_bCheckNull = 1;
    m_nStorage = StorageStreamed;
    if (HoldsFirstBuffer() && m_nDataSize <= StreamBytes()) {
        // The detection already read the start of the range: a refill of nothing only
        // examines it.
        m_pRead = m_pData;
        m_pDataEnd = m_pData + m_nDataSize;
        m_bAtEnd = m_nDataEnd >= m_nRangeEnd;
        if (ov::Failed((this->*refill)(0)))
            return false;
    } else {
        // A buffer left from the detection is reused: its pages already exist.
        if (!m_pReadBuf)
            m_pReadBuf = static_cast<char*>(ov::AlignedAlloc(ov::FileBlockBytes, 64));
        m_pData = m_pRead = m_pDataEnd = m_pReadBuf;
        m_nDataEnd = m_nDataStart = m_nRangeStart;
        m_nDataSize = 0;
        if (m_nRangeStart == m_nRangeEnd)
            m_bAtEnd = 1;
        if (ov::Failed((this->*refill)(StreamBytes())))
            return false;
    }
    if (m_nRangeStart == 0 && m_bBom && m_nDataSize)
        m_pRead = m_pData + (m_bUnicode ? 2 : 3);
    return true;
}

uint64_t CMyFile::StreamBytes() const
{
    const uint64_t bytes = std::clamp(m_nStreamBytes, ov::MinStreamBytes, ov::FileBlockBytes);
    return m_bUnicode ? bytes & ~uint64_t(1) : bytes;
}

bool CMyFile::HoldsFirstBuffer() const
{
    return m_pReadBuf && m_pData == m_pReadBuf && m_nDataSize > 0 && m_nDataStart == m_nRangeStart &&
           m_nDataEnd == m_nDataStart + m_nDataSize && m_nDataEnd <= m_nRangeEnd;
}

bool CMyFile::ReadFirstBufferW()
{
    return FirstBuffer(&CMyFile::ReadBufCheckNullW);
}

bool CMyFile::ReadFirstBufferHex()
{
    return FirstBuffer(&CMyFile::ReadBufHex);
}

bool CMyFile::ReadFirstBuffer()
{
    return FirstBuffer(&CMyFile::ReadBufCheckNullA);
}

const char* CMyFile::CheckedDataEnd() const
{
    const char* end = m_bWindowed ? m_pViewData + (m_nRangeEnd - m_nRangeStart) : m_pData + m_nDataSize;
    const bool ordered = m_pData && m_pRead && m_pDataEnd && m_pData <= m_pRead && m_pRead <= m_pDataEnd &&
                         m_pDataEnd <= end;
    const bool windowOk = !m_bWindowed || (m_pView && m_nRangeEnd != ~uint64_t(0) && m_nRangeEnd >= m_nRangeStart);
    if (!ordered || !windowOk)
        ov::RaiseBadSize();
    return end;
}

namespace {

// Runs a scan of the current data under the map-fault guard when the data is mapped.
template <class TFn>
ov::HRESULT ScanData(const CMyFile& file, TFn& scan)
{
    if (file.m_nStorage != StorageMappedWhole && file.m_nStorage != StoragePartialViews) {
        scan();
        return ov::S_OK;
    }
    return ov::GuardedMapAccess(scan) ? ov::S_OK : ov::E_READ_FAULT;
}

}  // namespace

template <uint8_t TUnit>
ov::HRESULT CMyFile::RefillNoting(uint64_t consumed)
{
    m_nScanUnit = m_bCheckNull ? TUnit : 0;
    m_bScanned = 0;
    const ov::HRESULT status = ReadBuf(consumed);
    m_nScanUnit = 0;
    if (status != ov::S_OK || !m_bCheckNull)
        return status;
    CheckedDataEnd();
    if (m_bScanned) {
        // Examined step by step while it was read.
        m_bContainNull = m_bScanFound;
        return status;
    }
    bool found = false;
    auto scan = [&] {
        if (TUnit == 2) {
            const auto* from = reinterpret_cast<const char16_t*>(m_pRead);
            found = wmemchr_fast(from, u'\0', (unsigned long)((m_pDataEnd - m_pRead) / 2)) != nullptr;
        } else {
            found = memchr_fast(m_pRead, '\0', (unsigned long)(m_pDataEnd - m_pRead)) != nullptr;
        }
    };
    const ov::HRESULT scanned = ScanData(*this, scan);
    m_bContainNull = found || ov::Failed(scanned);
    return scanned;
}

ov::HRESULT CMyFile::ReadBufCheckNullW(uint64_t consumed)
{
    return RefillNoting<2>(consumed);
}

ov::HRESULT CMyFile::ReadBufHex(uint64_t consumed)
{
    const ov::HRESULT status = ReadBuf(consumed);
    if (status != ov::S_OK || !m_bCheckNull)
        return status;
    CheckedDataEnd();
    m_bContainNull = 0;
    return status;
}

ov::HRESULT CMyFile::ReadBufCheckNullA(uint64_t consumed)
{
    if (!m_bBinaryAscii)
        return RefillNoting<1>(consumed);
    const ov::HRESULT status = ReadBuf(consumed);
    if (status != ov::S_OK || !m_bCheckNull)
        return status;
    CheckedDataEnd();
    m_bContainNull = 0;
    return status;
}

void CMyFile::CheckNullA()
{
    CheckedDataEnd();
    if (m_bBinaryAscii) {
        m_bContainNull = 0;
        return;
    }
    bool found = false;
    auto scan = [&] { found = memchr_fast(m_pRead, '\0', (unsigned long)(m_pDataEnd - m_pRead)) != nullptr; };
    // A fault leaves the data marked as possibly holding NUL.
    m_bContainNull = ov::Failed(ScanData(*this, scan)) || found;
}

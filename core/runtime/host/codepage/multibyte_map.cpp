// The process-wide cache of byte maps and the callers' views of it.

#include "core/runtime/host/codepage/multibyte_map.h"

#include "core/runtime/platform/no_memory.h"

#include <new>

namespace ov {

// Builds the byte map of a code page on the first request and hands the same record to later
// callers. SetCP asks the global map's Set for the record and copies its array pointers and flags
// into the view. The record keeps owning the arrays, so a view must not be used once the global
// map is destroyed at exit.
CMultiByteMap g_MultiByteMap;

CMultiByteMap::~CMultiByteMap()
{
    CCriticalSectionLock lock(m_cs);
    for (auto& [codePage, record] : m_map) {
        delete[] record->m_pMap;
        delete[] record->m_pInvalid;
        delete record;
    }
    m_map.clear();
}

CMultiByte* CMultiByteMap::Set(uint32_t codePage)
{
    // The section covers lookup and build together, so two threads asking for the same page cannot
    // each insert a record.
    m_cs.Enter();
    const auto it = m_map.find(codePage);
    if (it != m_map.end()) {
        CMultiByte* found = it->second;
        m_cs.Leave();
        return found;
    }
    auto* record = new (std::nothrow) CMultiByte;
    if (record)
        record->m_pMap = CreateByteToUnicodeArraySub(codePage, record->m_bValidate,
                                                     record->m_bSingleByte, record->m_bAsciiSafe,
                                                     record->m_pInvalid);
    if (!record || !record->m_pMap) {
        // The escape skips destructors: leave the section first; nothing is inserted.
        delete record;
        m_cs.Leave();
        RaiseNoMemory();
    }
    m_map.emplace(codePage, record);
    m_cs.Leave();
    return record;
}

int32_t CMultiByteInfo::SetCP(uint32_t codePage)
{
    // A stored failure status is returned again too, without another lookup.
    if (codePage == m_nCodePage)
        return m_hr;
    Release();
    m_nCodePage = codePage;
    m_hr = 0;
    const CMultiByte* record = g_MultiByteMap.Set(codePage);
    m_pMap = record->m_pMap;
    m_pInvalid = record->m_pInvalid;
    m_bSingleByte = record->m_bSingleByte;
    m_bAsciiSafe = record->m_bAsciiSafe;
    if (!m_pMap)
        m_hr = StatusNoByteMap;
    return m_hr;
}

void CMultiByteInfo::Release()
{
    m_pMap = nullptr;
    m_pInvalid = nullptr;
    m_bSingleByte = false;
    m_bAsciiSafe = false;
}

} // namespace ov

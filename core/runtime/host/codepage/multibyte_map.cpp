// The process-wide cache of byte maps and the callers' views of it.

#include "core/runtime/host/codepage/multibyte_map.h"

#include <new>

namespace ov {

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
    CCriticalSectionLock lock(m_cs);
    const auto it = m_map.find(codePage);
    if (it != m_map.end())
        return it->second;
    auto* record = new CMultiByte;
    record->m_bValidate = true;
    record->m_pMap = CreateByteToUnicodeArraySub(codePage, record->m_bValidate, record->m_bSingleByte,
                                                 record->m_bAsciiSafe, record->m_pInvalid);
    if (!record->m_pMap) {
        delete record;
        throw std::bad_alloc(); // the guard leaves the section; nothing is inserted
    }
    m_map.emplace(codePage, record);
    return record;
}

int32_t CMultiByteInfo::SetCP(uint32_t codePage)
{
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

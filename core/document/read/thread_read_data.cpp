#include "core/document/read/thread_read_data.h"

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
    if (n >= CThreadReadData::MaxPathUnits)
        return false;
    if (n)
        std::memcpy(data.m_szPath, path, n * sizeof(char16_t));
    data.m_szPath[n] = 0;
    return true;
}

}  // namespace ov

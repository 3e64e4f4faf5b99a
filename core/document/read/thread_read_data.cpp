#include "core/document/read/thread_read_data.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_destructible_v<CThreadReadData>, "the request is zero-filled memory");

namespace ov {

CThreadReadData* NewReadData()
{
    // Zero-filled storage is a valid request: the atomics of the platform are lock-free
    // plain words.
    return static_cast<CThreadReadData*>(std::calloc(1, sizeof(CThreadReadData)));
}

void FreeReadData(CThreadReadData* data)
{
    std::free(data);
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

// CStrLineArray::InsertArray: moving the records of another array of the same kind into
// this one, piece by piece across the chunks of both.

#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t ParallelCopyBytes = 0x40000;

// Records of [i, end) that lie in one chunk (or the single block) of the array.
int64_t ContiguousRun(const CStrLineArray& array, int64_t i, int64_t end)
{
    if (array.m_nLinesPerChunk == 0)
        return end - i;
    return std::min(end - i, array.m_nLinesPerChunk - i % array.m_nLinesPerChunk);
}

}  // namespace

bool CStrLineArray::InsertArray(int64_t pos, const CStrLineArray& source)
{
    const int64_t n = source.m_nCount;
    if (n <= 0)
        return true;
    if (source.m_bSmall != m_bSmall || pos < 0 || pos > m_nCount)
        return false;
    ov::CCriticalSectionLock lock(m_cs);
    if (!EnsureCapacity(pos, pos + n))
        return false;
    const uint64_t size = RecordBytes();
    int64_t done = 0;
    while (done < n) {
        const int64_t piece = std::min(ContiguousRun(*this, pos + done, pos + n), ContiguousRun(source, done, n));
        char* dst = RecordAt(pos + done);
        const char* src = source.RecordAt(done);
        const uint64_t bytes = uint64_t(piece) * size;
        if (g_nMaxThread > 1 && bytes >= ParallelCopyBytes)
            memcpy_parallel(dst, src, bytes);
        else
            std::memcpy(dst, src, bytes);
        done += piece;
    }
    return true;
}

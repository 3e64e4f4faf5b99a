// CMyFile: byte ranges for lines read in place, conversion of file bytes to UTF-16 and
// UTF-16 lengths of ranges without converting.

#include "core/document/read/my_file.h"

#include "core/document/doc_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr uint64_t ParallelCopyUnits = 131072;
constexpr uint64_t ViewMask = ~(ov::ViewAlign - 1);
// Pieces of long ranges handed to the workers, and the step of a copy that is checked for
// NUL while it is still in the cache.
constexpr uint64_t PieceBytes = uint64_t(16) << 20;
constexpr uint64_t CopyStepUnits = 32768;

// Runs body(first, end) over pieces of [0, n) (on the worker pool when there are several),
// each under the map-fault guard of its own thread; false when a piece met a fault.
template <class TBody>
bool ForEachPiece(uint64_t n, uint64_t piece, TBody body)
{
    const uint64_t pieces = (n + piece - 1) / piece;
    std::atomic<bool> faulted{false};
    auto run = [&](uint64_t i) {
        const uint64_t first = i * piece, end = std::min(n, first + piece);
        auto part = [&] { body(first, end); };
        if (!ov::GuardedMapAccess(part))
            faulted.store(true);
    };
    if (pieces < 2 || g_nMaxThread < 2) {
        for (uint64_t i = 0; i < pieces; ++i)
            run(i);
    } else {
        ParallelSortDetail::ParallelFor<uint64_t>(pieces, 1, run);
    }
    return !faulted.load();
}

// Copies UTF-16 units (swapping the bytes of a big-endian file) and turns NUL units into
// spaces, one cache-sized step at a time.
void CopyUnits(char16_t* dst, const char* src, uint64_t units, bool swap)
{
    for (uint64_t done = 0; done < units;) {
        const uint64_t n = std::min(CopyStepUnits, units - done);
        if (swap)
            memcpySwap(reinterpret_cast<char*>(dst + done), src + done * 2, (unsigned long)(n * 2));
        else
            std::memcpy(dst + done, src + done * 2, n * 2);
        if (wmemchr_fast(dst + done, u'\0', (unsigned long)n))
            ReplaceAllNullW(dst + done, dst + done, (unsigned long)n, u' ');
        done += n;
    }
}

// Converts through the code-page converter into dst (room for capacity - 1 units): the
// units written, or -1 when the conversion fails even after asking for the size.
int64_t ConvertCodePage(uint32_t codePage, const char* src, uint64_t bytes, char16_t* dst, uint64_t capacity)
{
    if (bytes > uint64_t(INT_MAX))
        return -1;
    const int room = int(std::min<uint64_t>(capacity - 1, uint64_t(INT_MAX)));
    if (room == 0)
        return 0;
    errno = 0;
    const int units = ov::MultiByteToUtf16(codePage, 0, src, int(bytes), dst, room);
    if (units > 0)
        return units;
    // Bytes that convert to no unit (shift sequences only) are an empty text.
    if (errno == 0)
        return 0;
    // Too little room, or a failure: ask for the size and convert once more, keeping what fits.
    const int need = ov::MultiByteToUtf16(codePage, 0, src, int(bytes), nullptr, 0);
    if (need <= 0)
        return -1;
    auto* all = static_cast<char16_t*>(ov::AlignedAllocNoThrow(uint64_t(need) * 2, 64));
    if (!all)
        return -1;
    const int again = ov::MultiByteToUtf16(codePage, 0, src, int(bytes), all, need);
    int64_t kept = -1;
    if (again > 0) {
        kept = std::min<int64_t>(again, room);
        std::memcpy(dst, all, size_t(kept) * 2);
    }
    ov::AlignedFree(all);
    return kept;
}

}  // namespace

const char* CMyFile::GetBytes(uint64_t pos, uint64_t n, bool direct, CThreadBuf* /*unused*/)
{
    if (m_nStorage == StoragePartialViews && pos >= m_nDataStart && pos + n <= m_nDataEnd && m_pData)
        return m_pData + (pos - m_nDataStart);
    return MapRange(pos, n, direct, m_window);
}

bool CMyFile::ReadBlock(uint32_t n)
{
    if (!m_window.m_pBuf)
        m_window.m_pBuf = static_cast<char*>(ov::AlignedAlloc(BlockBytes(), 64));
    return LoadBlock(n, m_window);
}

int64_t CMyFile::ConvertToUnicode(const CDocCore* doc, char16_t* dst, uint64_t capacity, const char* src,
                                  uint64_t bytes) const
{
    bool faulted = false;
    return ConvertSub(doc, dst, capacity, src, bytes, faulted);
}

int64_t CMyFile::ConvertSub(const CDocCore* doc, char16_t* dst, uint64_t capacity, const char* src, uint64_t bytes,
                            bool& faulted) const
{
    if (capacity == 0)
        return 0;
    uint64_t units = 0;
    if (m_bUnicode) {
        units = std::min(capacity - 1, bytes / 2);
        if (units) {
            if (!src || !dst || units >= (uint64_t(1) << 59))
                ov::RaiseBadSize();
            const bool swap = m_bBigEndian != 0;
            const uint64_t piece = units < ParallelCopyUnits ? units : PieceBytes / 2;
            faulted = !ForEachPiece(units, piece, [&](uint64_t first, uint64_t end) {
                CopyUnits(dst + first, src + first * 2, end - first, swap);
            });
            if (faulted)
                return 0;
        }
        dst[units] = 0;
        return int64_t(units) + 1;
    } else if (bytes == 0) {
        units = 0;
    } else if (doc->m_nFileCodePage == 65540) {
        const uint64_t count = std::min(bytes, (capacity - 1) / 3);
        const int64_t written = BytesToHexText(reinterpret_cast<const uint8_t*>(src), int64_t(count), dst);
        if (written < 0)
            return 0;
        units = uint64_t(written);
    } else if (doc->m_bSingleByteCP) {
        units = std::min(bytes, capacity - 1);
        const auto* from = reinterpret_cast<const uint8_t*>(src);
        for (uint64_t i = 0; i < units; ++i)
            dst[i] = doc->m_aByteTable[from[i]];
    } else {
        const int64_t converted = ConvertCodePage(doc->m_nFileCodePage, src, bytes, dst, capacity);
        if (converted < 0)
            return 0;
        units = uint64_t(converted);
    }
    // Text shown from a file never holds NUL: the lines store spaces in its place.
    if (units)
        ReplaceAllNullW(dst, dst, (unsigned long)units, u' ');
    dst[units] = 0;
    return int64_t(units) + 1;
}

int64_t CMyFile::ReadAsUnicode(const CDocCore* doc, char16_t* dst, uint64_t capacity, int64_t from, int64_t to)
{
    if (dst && capacity)
        dst[0] = 0;
    if (to < from || from < 0)
        return 0;
    const uint64_t n = uint64_t(to - from);
    const bool mapped = m_nStorage == StorageMappedWhole || m_nStorage == StoragePartialViews;
    if (const char* bytes = GetBytes(uint64_t(from), n, false)) {
        int64_t result = ov::E_READ_FAULT;
        bool faulted = false;
        auto convert = [&] { result = ConvertSub(doc, dst, capacity, bytes, n, faulted); };
        if (!mapped || (bytes < m_pData || bytes >= m_pData + m_nDataSize))
            convert();
        else if (!ov::GuardedMapAccess(convert))
            faulted = true;
        return faulted ? int64_t(ov::E_READ_FAULT) : result;
    }
    char* buffer = nullptr;
    auto allocate = [&] { buffer = static_cast<char*>(ov::AlignedAlloc(std::max<uint64_t>(n, 1), 64)); };
    if (!ov::CallCatchNoMemory(allocate))
        return ov::E_TEMP_BUFFER;
    if (!buffer)
        return 0;
    bool read;
    {
        ov::CCriticalSectionLock lock(m_cs);
        read = (m_nFilePos == uint64_t(from) || SeekTo(uint64_t(from))) && ov::ReadFileAll(m_hFile, buffer, n);
        m_nFilePos = read ? uint64_t(to) : ~uint64_t(0);
    }
    bool faulted = false;
    const int64_t result = read ? ConvertSub(doc, dst, capacity, buffer, n, faulted) : 0;
    ov::AlignedFree(buffer);
    return result;
}

int64_t CMyFile::GetUnicodeLength(const CDocCore* doc, int64_t from, int64_t to, bool characters, bool codePoints,
                                  const std::atomic<bool>* stop)
{
    const uint64_t n = uint64_t(to - from);
    if (to < from || uint64_t(to) > m_nFileSize || uint64_t(to) > m_nRangeEnd || uint64_t(from) < m_nRangeStart)
        return -1;
    if (m_bUnicode && !codePoints)
        return int64_t(n / 2);
    if (m_bBinaryHex)
        return int64_t(3 * n);
    if (!characters || m_bBinaryAscii || doc->m_bSingleByteCP)
        return int64_t(n);
    if (!codePoints || doc->m_nFileCodePage != 65001)
        return -1;
    // The pieces run on other threads: the Stop is passed to them, not asked of the thread.
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    std::atomic<int64_t> sum{0};
    auto count = [&sum, &stopped](const char* bytes) {
        return [&sum, &stopped, bytes](uint64_t first, uint64_t end) {
            if (stopped())
                return;
            sum.fetch_add(Utf8Utf32Len_parallel(bytes + first, (unsigned long)(end - first)), std::memory_order_relaxed);
        };
    };
    if (IsHeldWhole())
        return ForEachPiece(n, PieceBytes, count(m_pData + (uint64_t(from) - m_nDataStart))) && !stopped() ? sum.load()
                                                                                                              : -1;
    if (m_nEnumMapViews.load() > 0 || m_nStorage == StoragePartialViews)
        return -1;
    if (!MapViewsFrom(uint64_t(from)))
        return -1;
    bool walked = false;
    for (;;) {
        const uint64_t partEnd = std::min<uint64_t>(uint64_t(to), m_nDataEnd);
        const uint64_t partStart = std::max<uint64_t>(uint64_t(from), m_nDataStart);
        if (partEnd > partStart &&
            !ForEachPiece(partEnd - partStart, PieceBytes, count(m_pData + (partStart - m_nDataStart))))
            break;
        if (stopped())
            break;
        if (uint64_t(to) <= m_nDataEnd) {
            walked = true;
            break;
        }
        if (!MapNextView(m_nDataEnd))
            break;
    }
    CloseMapping();
    return walked ? sum.load() : -1;
}

bool CMyFile::MapNextView(uint64_t offset)
{
    if (!m_hMap)
        return false;
    m_bFirstView = 0;
    UnmapCurrentView();
    return SetMapView(offset, std::min((offset & ViewMask) + m_nViewSize, m_nRangeEnd));
}

void CMyFile::CloseMapping()
{
    const bool dataInView = m_pView && m_pData == m_pViewData;
    m_nDataEnd = m_nDataStart = 0;
    UnmapCurrentView();
    if (m_hMap)
        ov::CloseMap(m_hMap);
    m_hMap = nullptr;
    m_nStorage = StorageNone;
    if (dataInView)
        m_pData = nullptr;
    m_pRead = m_pDataEnd = nullptr;
    m_nDataSize = 0;
    m_bWindowed = m_bFirstWindow = 0;
    g_nMemoryUsed.fetch_sub(int64_t(m_nMemoryCharged));
    m_nMemoryCharged = 0;
}

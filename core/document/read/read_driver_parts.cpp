// Steps the read driver uses beside its passes: the source file's block window and view
// size, the fixed line count of a hexadecimal-view file, the check that every line has
// its text, and taking one line end at the read position.

#include "core/document/doc_core.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int64_t ParallelLines = 0x40000;
// Line counts from 2^40 up are refused before anything is reserved.
constexpr uint64_t MostFixedLines = uint64_t(1) << 40;

// Runs fn(from, to) over [first, end) in blocks of n / (16 x the hardware threads, 1 to
// 1,024) records on the parallel loop.
template <class TFn>
void ParallelRanges(int64_t first, int64_t end, TFn&& fn)
{
    // With 8 hardware threads there are 128 parts: 1,000,000 records give steps of 7,813 and 128
    // blocks, the last cut to 7,749. An empty range gives no blocks.
    const int64_t parts = std::clamp<int64_t>(16 * int64_t(ov::HardwareThreadCount()), 1, 1024);
    const int64_t step = std::max<int64_t>((end - first + parts - 1) / parts, 1);
    const int64_t blocks = (end - first + step - 1) / step;
    ParallelSortDetail::ParallelFor<int64_t>(blocks, 1, [&](int64_t b) {
        fn(first + b * step, std::min(end, first + (b + 1) * step));
    });
}

}  // namespace

// For a file left on disk, true selects text store 1 and false store 2.
bool g_bUseTempFileRead = false;
// Makes ChooseTextStore open the temporary line file for store 1 too; store 2 opens it regardless.
bool g_bTempFileWrite = false;

// A second call keeps the buffer already there, so pointers into it stay good.
void CMyFile::AllocDataBuf()
{
    if (IsHeldWhole() || m_window.m_pBuf)
        return;
    m_window.m_pBuf = AllocWindow();
}

void CMyFile::SetViewSize(uint64_t estimate, bool windowed)
{
    if (estimate < ov::FileBlockBytes)
        m_nViewSize = ov::FileBlockBytes;
    else
        m_nViewSize = std::min<uint64_t>(estimate, uint64_t(std::max<int64_t>(g_nMaxMemoryFile, 0)));
    // A memory limit of zero or less would leave an empty view; one block is the least.
    if (m_nViewSize == 0)
        m_nViewSize = ov::FileBlockBytes;
    // The window's end moves with the new size but stays within the range, so the reader never
    // runs past m_nRangeEnd.
    if (windowed && m_bWindowed) {
        const char* rangeEnd = m_pViewData + (m_nRangeEnd - m_nRangeStart);
        m_pDataEnd = m_pRead + std::min<uint64_t>(uint64_t(rangeEnd - m_pRead), m_nViewSize);
    }
    // Tests the raw estimate, not the capped view size. Under 16 MiB the driver skips the newline
    // scan; this method never clears the flag.
    if (estimate < 0x1000000)
        m_bSerialScan = 1;
}

// 100 bytes at 16 per line give 7 records, the last holding 4 bytes. Zero bytes give no records,
// and the last-record step is skipped.
ov::HRESULT CDocCore::SetLineCountFixed(CStrLineArray* array, uint64_t bytes, uint32_t bytesPerLine)
{
    if (bytesPerLine == 0)
        ov::RaiseBadSize();
    const uint64_t rest = bytes % bytesPerLine;
    const uint64_t count = bytes / bytesPerLine + (rest ? 1 : 0);
    if (count >= MostFixedLines || !HexLayoutFits(count, bytesPerLine))
        return E_LINES_TOO_LARGE;
    const ov::HRESULT status = array->Reserve(count);
    if (ov::Failed(status))
        return status;
    array->SetCount(int64_t(count));
    array->UpdateEnd();
    const ov::HRESULT laid = AssignArrayHex2(array, bytesPerLine);
    if (ov::Failed(laid))
        return laid;
    // AssignArrayHex2 gets the line width but not the total, so the short last line is set after
    // it.
    if (rest)
        reinterpret_cast<CStrLine*>(array->RecordAt(int64_t(count) - 1))->m_cbStored = uint32_t(rest);
    return ov::S_OK;
}

// A negative or too large end means the last line; an empty range passes.
bool CDocCore::VerifyAllFlags(int64_t first, int64_t end) const
{
    if (end < 0 || end > m_aLines.m_nCount)
        end = m_aLines.m_nCount;
    first = std::max<int64_t>(first, 0);
    // Shared by all blocks: once one finds a missing text, the others stop at their next record.
    std::atomic<uint8_t> missing{0};
    auto check = [this, &missing](int64_t from, int64_t to) {
        for (int64_t i = from; i < to && !missing.load(std::memory_order_relaxed); ++i)
            if (!RecordAt(i)->m_pText)
                missing.store(1, std::memory_order_relaxed);
    };
    if (end - first < ParallelLines || g_nMaxThread < 2)
        check(first, end);
    else
        ParallelRanges(first, end, check);
    return !missing.load();
}

// Moves m_pRead past the line end it returns; on 255 the position is unchanged. The driver stores
// the kind in the last record and counts its bytes as read.
uint8_t TakeLineEnd(CMyFile* file)
{
    const char* p = file->m_pRead;
    const char* end = file->m_pDataEnd;
    if (file->m_bUnicode) {
        // Units are compared as loaded, unswapped: big-endian bytes 00 0D load as 0x0D00.
        const char16_t cr = file->m_bBigEndian ? 0x0D00 : 0x000D;
        const char16_t lf = file->m_bBigEndian ? 0x0A00 : 0x000A;
        auto at = [](const char* q) { char16_t u; std::memcpy(&u, q, 2); return u; };
        if (end - p < 2)
            return 255;
        const char16_t u = at(p);
        if (u == lf) {
            file->m_pRead = p + 2;
            return LineEndLf;
        }
        if (u != cr)
            return 255;
        // The length test comes first, so a CR in the last unit is a lone CR and nothing past the
        // data is read.
        const bool crlf = end - p >= 4 && at(p + 2) == lf;
        file->m_pRead = p + (crlf ? 4 : 2);
        return crlf ? LineEndCrLf : LineEndCr;
    }
    if (p >= end)
        return 255;
    if (*p == '\n') {
        file->m_pRead = p + 1;
        return LineEndLf;
    }
    if (*p != '\r')
        return 255;
    const bool crlf = end - p >= 2 && p[1] == '\n';
    file->m_pRead = p + (crlf ? 2 : 1);
    return crlf ? LineEndCrLf : LineEndCr;
}

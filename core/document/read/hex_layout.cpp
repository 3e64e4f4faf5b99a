// The layout of a file shown in the hexadecimal view and left in the file: every record is
// placed arithmetically (line i covers bytes i x N to i x N + N - 1), without reading it.

#include "core/document/read/read_workers.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>

namespace {

constexpr int64_t ParallelLines = 0x40000;
/// Positions are 44 bits wide in a record.
constexpr uint64_t RecordPosLimit = uint64_t(1) << 44;

/// One record of the layout; the record's other fields stay.
inline void AssignHexRecord(char* record, int64_t index, uint32_t bytesPerLine)
{
    auto* rec = reinterpret_cast<CStrLine*>(record);
    rec->m_pText = nullptr;
    rec->m_byFlags |= LINE_IN_SOURCE;
    rec->m_cbStored = bytesPerLine;
    rec->SetStoredPos(uint64_t(index) * bytesPerLine);
}

/// The layout of records of TBytes bytes, in one flat block or in chunks.
template <uint32_t TBytes, bool TFlat>
void AssignHexT(CStrLineArray* array, uint32_t bytesPerLine)
{
    const int64_t count = array->m_nCount;
    char* const flat = array->m_apChunks.empty() ? nullptr : array->m_apChunks[0];
    const int64_t perChunk = array->m_nLinesPerChunk;
    auto body = [=](int64_t i) {
        char* record = TFlat ? flat + uint64_t(i) * TBytes
                             : array->m_apChunks[size_t(i / perChunk)] + uint64_t(i % perChunk) * TBytes;
        AssignHexRecord(record, i, bytesPerLine);
    };
    if (g_nMaxThread >= 2 && count >= ParallelLines) {
        const int64_t threads = std::clamp<int64_t>(ov::HardwareThreadCount(), 1, 1024);
        ParallelSortDetail::ParallelFor<int64_t>(count, std::max<int64_t>(count / (16 * threads), 1), body);
    } else {
        for (int64_t i = 0; i < count; ++i)
            body(i);
    }
}

}  // namespace

bool HexLayoutFits(uint64_t count, uint32_t bytesPerLine)
{
    return count == 0 || (unsigned __int128)(count - 1) * bytesPerLine < RecordPosLimit;
}

ov::HRESULT AssignArrayHex2(CStrLineArray* array, uint32_t bytesPerLine)
{
    if (!HexLayoutFits(uint64_t(std::max<int64_t>(array->m_nCount, 0)), bytesPerLine))
        return E_LINES_TOO_LARGE;
    if (array->m_nCount <= 0)
        return ov::S_OK;
    const bool flat = array->m_nLinesPerChunk == 0;
    if (array->m_bSmall)
        flat ? AssignHexT<SmallRecordBytes, true>(array, bytesPerLine) : AssignHexT<SmallRecordBytes, false>(array, bytesPerLine);
    else
        flat ? AssignHexT<FullRecordBytes, true>(array, bytesPerLine) : AssignHexT<FullRecordBytes, false>(array, bytesPerLine);
    return ov::S_OK;
}

// The occurrence pass of the pivot table: the SHA-256 of the key cell of every line of a
// range, as the cell stands (quotes, escapes and letter case kept), or of the whole line
// for the key column -1, with the line as Y, on the worker pool, piece by piece of the
// duplicate passes' walk.

#include "core/document/csv/pivot.h"

#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ov::HRESULT E_NO_MODE = static_cast<ov::HRESULT>(0x80004005u);
constexpr uint16_t KeyProgressMessage = 534;
constexpr int KeyProgressInterval = 1000000;

using PFN_Sha256 = void (*)(const unsigned char*, unsigned, unsigned char*);

PFN_Sha256 Sha256()
{
    return ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
}

/// The digest of n units (their UTF-16 LE bytes); the empty input's digest is given.
inline void HashUnits(PFN_Sha256 sha, const char16_t* p, int32_t n, const uint64_t empty[4], HASH_INFO256_YX& out)
{
    if (n <= 0) {
        std::memcpy(out.m_aHash, empty, 32);
        return;
    }
    unsigned char digest[32];
    sha(reinterpret_cast<const unsigned char*>(p), unsigned(n) * 2u, digest);
    std::memcpy(out.m_aHash, digest, 32);
}

/// One worker: its first block, then claimed blocks. A line whose text cannot be read
/// fails the pass rather than hash as empty.
template <EColStorage TStorage, bool TMapped, bool TWholeLine>
int32_t HashKeyCells(CDocCore* doc, CPivotKeyData& data, CPivotKeySlot& slot)
{
    const PFN_Sha256 sha = Sha256();
    uint64_t empty[4];
    {
        unsigned char digest[32];
        sha(reinterpret_cast<const unsigned char*>(""), 0, digest);
        std::memcpy(empty, digest, 32);
    }
    int64_t first = slot.nBlockFirst, end = slot.nBlockEnd;
    CColText text;
    do {
        for (int64_t y = first; y < end; ++y) {
            if (data.Aborted())
                return 0;
            const CStrLine* rec = doc->RecordAt(y);
            if (!rec || !ReadColumnLine<TStorage, TMapped>(doc, rec, slot.m_bufRead, slot.pThreadContext, text)) {
                // Told in the words of its cause (the file changed, memory, the temporary
                // line file), taken on this worker's thread where the read noted it.
                data.m_bStop.store(true, std::memory_order_relaxed);
                return LineUnreadStatus(*doc);
            }
            HASH_INFO256_YX& out = data.m_pOutput[y - data.m_nStart];
            const char16_t* p = text.p ? text.p : u"";
            if constexpr (TWholeLine) {
                HashUnits(sha, p, text.n, empty, out);
            } else {
                int32_t len = 0;
                const int32_t at = CsvColumnRangeOf(data.m_pMode, p, text.n, data.m_nColumn, data.m_nColumn, &len,
                                                    false, nullptr, nullptr, nullptr);
                HashUnits(sha, at < 0 ? p : p + at, at < 0 ? 0 : len, empty, out);
            }
            out.m_nY = y;
        }
    } while (ClaimNextBlock(data, first, end));
    return 0;
}

template <EColStorage TStorage>
int32_t HashKeysOfStorage(CDocCore* doc, CPivotKeyData& data, CPivotKeySlot& slot)
{
    const bool mapped = TStorage != EColStorage::Mem && data.bMappedView;
    if (data.m_bWholeLine)
        return mapped ? HashKeyCells<TStorage, true, true>(doc, data, slot)
                      : HashKeyCells<TStorage, false, true>(doc, data, slot);
    return mapped ? HashKeyCells<TStorage, true, false>(doc, data, slot)
                  : HashKeyCells<TStorage, false, false>(doc, data, slot);
}

}  // namespace

CPivotKeySlot::~CPivotKeySlot()
{
    delete pThreadContext;
}

ov::HRESULT CPivotKeySlot::Initialize(CDocCore* doc, CParallelData*)
{
    if (!ColumnsFileBacked(doc))
        return 0;
    pThreadContext = new CThreadBuf(doc, false, false);
    const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, doc->m_nMaxLineLength);
    const int units = int(std::min<int64_t>(longest + 96, 0x7FFFFE00));
    if (m_bufRead.m_n < units)
        m_bufRead.GetBuf(units);
    return 0;
}

template <>
int32_t CDocCore::ThreadSortDocOccurrence1<HASH_INFO256_YX>(CPivotKeyData* data, CPivotKeySlot* slot)
{
    OnThreadStart(data, slot);
    TakeLineReadFailure();  // a cause noted on this worker before the pass is none of its own
    if (!data->m_bWholeLine && !data->m_pMode)
        return E_NO_MODE;
    int32_t status = 0;
    auto run = [&] {
        switch (ColumnStorageOf(this)) {
        case EColStorage::Mem: status = HashKeysOfStorage<EColStorage::Mem>(this, *data, *slot); break;
        case EColStorage::W: status = HashKeysOfStorage<EColStorage::W>(this, *data, *slot); break;
        case EColStorage::A: status = HashKeysOfStorage<EColStorage::A>(this, *data, *slot); break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = E_PASS_NO_MEMORY;
    }
    return status;
}

ov::HRESULT CDocCore::RunThreadSortDocOccurrence1YX(HASH_INFO256_YX* output, CDocProgress* progress, int32_t column,
                                                    int64_t first, int64_t end, int32_t* threadsUsed)
{
    if (progress)
        progress->Start(KeyProgressInterval, end - first, KeyProgressMessage, false);
    CPivotKeyData data;
    data.m_nWholeFirst = data.m_nFirst = first;
    data.m_nEnd = end;
    data.m_pProgress = progress;
    data.m_pOutput = output;
    data.m_nStart = first;
    data.m_nColumn = column;
    data.m_bWholeLine = column == -1 ? 1 : 0;
    data.m_pMode = GetSVFromMode(m_nCsvMode);
    data.nForceSlots = m_nPivotForceSlots;
    data.nMinLinesForTest = m_nPivotMinLines;
    data.bWarmTempFile = 1;  // read-only: the temporary line file is read without its lock
    int32_t slots = 0;
    const ov::HRESULT status =
        EnumLinesForDuplicates<CPivotKeySlot, &CDocCore::ThreadSortDocOccurrence1<HASH_INFO256_YX>>(this, data, nullptr,
                                                                                                 0, &slots);
    if (threadsUsed)
        *threadsUsed = std::max(*threadsUsed, slots);
    return status;
}

// The parallel run of the selection conversions: the per-worker record, the entry of
// every worker thread with its dispatch by storage, Kind and scope, and the walk that runs
// the parallel driver once per mapped-view piece of the range.

#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_frame.h"
#include "core/document/convert/convert_table.h"
#include "core/document/enum_map_view.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

using namespace ov::conv1;

namespace {

template <EColStorage TStorage>
int32_t DispatchConvert1(CDocCore* doc, CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    const CConvertRow* row = FindConvertRow(data->Id());
    if (!row || row->m_kind == EConvertKind::None)
        return E_CONVERT_FAIL;
    const EConvertScope scope = IsCellKind(row->m_kind) ? AnyScope
                                : data->SelScope()      ? EConvertScope::Sel
                                : data->m_bColumns      ? EConvertScope::Columns
                                                        : EConvertScope::Lines;
    const PFN_CONVERT1_WORKER worker = Convert1WorkerFor(TStorage, row->m_kind, scope);
    return worker ? worker(doc, data, slot) : E_CONVERT_FAIL;
}

}  // namespace

std::vector<std::byte>* CConvertCutLogs::Take()
{
    try {
        std::lock_guard<std::mutex> hold(m_lock);
        return &m_logs.emplace_back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CConvertCutLogs::Note(std::vector<std::byte>& log, int64_t y, const CStrLine* rec, const char16_t* p, int32_t n,
                           const CBeginEnd* cuts, int32_t count)
{
    size_t units = 0;
    for (int32_t c = 0; c < count; ++c)
        units += size_t(cuts[c].m_nEnd - cuts[c].m_nBegin);
    const size_t at = log.size();
    const size_t bytes = sizeof(CConvertCutLine) + size_t(count) * sizeof(CBeginEnd) + units * 2;
    try {
        log.resize(at + bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const StrStruct* block = rec->m_pText;
    const CConvertCutLine head{y,
                               rec->m_pText,
                               rec->m_cbStored,
                               n,
                               count,
                               rec->m_wFlags,
                               rec->m_byFlags,
                               block && block != &EmptyStrStruct ? block->m_byCharFlags : uint8_t(0)};
    std::byte* to = log.data() + at;
    std::memcpy(to, &head, sizeof head);
    to += sizeof head;
    std::memcpy(to, cuts, size_t(count) * sizeof(CBeginEnd));
    to += size_t(count) * sizeof(CBeginEnd);
    for (int32_t c = 0; c < count; ++c) {
        const size_t length = size_t(cuts[c].m_nEnd - cuts[c].m_nBegin) * 2;
        std::memcpy(to, p + cuts[c].m_nBegin, length);
        to += length;
    }
    return true;
}

void CConvertCutLogs::PutBack(CDocCore* doc) const
{
    for (const std::vector<std::byte>& log : m_logs) {
        const std::byte* from = log.data();
        const std::byte* const end = from + log.size();
        while (from < end) {
            CConvertCutLine head;
            std::memcpy(&head, from, sizeof head);
            from += sizeof head;
            const size_t count = size_t(head.m_nCuts);
            const std::byte* cuts = from;
            from += count * sizeof(CBeginEnd);
            const std::byte* units = from;
            int32_t cut = 0;
            for (size_t c = 0; c < count; ++c) {
                CBeginEnd range;
                std::memcpy(&range, cuts + c * sizeof(CBeginEnd), sizeof range);
                cut += range.m_nEnd - range.m_nBegin;
            }
            from += size_t(cut) * 2;
            StrStruct* block = head.m_pText;
            if (block && block != &EmptyStrStruct && head.m_nOldLength > cut) {
                // The store wrote the kept units into the line's own block, which held the
                // old text: last cut to first, the units behind the cut move to their old
                // place and the cut's units go back in front of them.
                char16_t* text = block->Text();
                int32_t after = head.m_nOldLength;  // the old end of the units behind the cut
                const std::byte* cutUnits = units + size_t(cut) * 2;
                for (size_t c = count; c-- > 0;) {
                    CBeginEnd range;
                    std::memcpy(&range, cuts + c * sizeof(CBeginEnd), sizeof range);
                    const int32_t length = range.m_nEnd - range.m_nBegin;
                    cut -= length;
                    cutUnits -= size_t(length) * 2;
                    std::memmove(text + range.m_nEnd, text + range.m_nEnd - cut - length,
                                 size_t(after - range.m_nEnd) * 2);
                    std::memcpy(text + range.m_nBegin, cutUnits, size_t(length) * 2);
                    after = range.m_nBegin;
                }
                block->m_nLen = head.m_nOldLength;
                text[head.m_nOldLength] = 0;
                block->m_byCharFlags = head.m_byCharFlags;
            }
            CStrLine* rec = doc->RecordAt(head.m_nLine);
            rec->m_pText = head.m_pText;
            rec->m_cbStored = head.m_cbStored;
            rec->m_wFlags = head.m_wFlags;
            rec->m_byFlags = head.m_byFlags;
        }
    }
}

CThreadConvert1UniqueData::~CThreadConvert1UniqueData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CThreadConvert1UniqueData::Initialize(CDocCore* doc, CThreadConvert1Data* data)
{
    if (data->m_nFailRecordFrom >= 0 && data->m_nRecordsMade++ >= data->m_nFailRecordFrom)
        ov::RaiseNoMemory();
    if (!StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        return 0;
    m_read.GetBuf(int(ColumnLineUnits(doc, true)));
    // The staged-line lists are reserved for the worker's first block.
    const size_t reserve = size_t(std::min<int64_t>(nBlockEnd - nBlockFirst, 0x100000) + 260);
    pThreadContext->m_anStagedLines.reserve(reserve);
    if (doc->UsesTempFile())
        m_pending.reserve(reserve);
    return 0;
}

ov::HRESULT CThreadConvert1UniqueData::Merge(CThreadConvert1Data&, ov::HRESULT status) const
{
    return status == E_CONVERT_ABORT && m_nStatus < 0 && m_nStatus != E_CONVERT_ABORT ? m_nStatus : status;
}

int32_t CDocCore::ThreadConvert1Mem(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::Mem>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1A(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::A>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1W(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::W>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    OnThreadStart(data, slot);
    const bool file = ColumnsFileBacked(this);
    if (file && m_nFileCodePage == 65540) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        slot->m_nStatus = int32_t(0x80004001u);
        return slot->m_nStatus;
    }
    int32_t status = 0;
    auto run = [&] {
        switch (ColumnStorageOf(this)) {
        case EColStorage::Mem: status = ThreadConvert1Mem(data, slot); break;
        case EColStorage::W: status = ThreadConvert1W(data, slot); break;
        case EColStorage::A: status = ThreadConvert1A(data, slot); break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = ov::E_OUTOFMEMORY;
    }
    // The staged lines point at their new text only once the flush wrote it; when it
    // fails they get their old text (and selections) back and the worker fails.
    if (file && UsesTempFile() && slot->pThreadContext) {
        CThreadBuf& staging = *slot->pThreadContext;
        bool flushed = false;
        if (data->m_bFailFlush) {
            staging.m_anStagedLines.clear();
            staging.m_cbStaged = 0;
        } else {
            auto flush = [&] { flushed = FlushThreadBuf(staging); };
            if (!ov::CallCatchNoMemory(flush))
                flushed = false;
        }
        if (flushed) {
            slot->m_pending.clear();
        } else {
            slot->nCount -= RestorePending(this, slot);
            data->m_bStop.store(true, std::memory_order_relaxed);
            if (status >= 0 || status == E_CONVERT_ABORT)
                status = E_CONVERT_FAIL;
        }
    }
    slot->m_nStatus = status;
    return status;
}

ov::HRESULT CDocCore::DoParallelConvert1(CThreadConvert1Data& data, long* changed, int* threads)
{
    if (IsReading() || OnParallelStart(1, &data) < 0)
        return E_PASS_ABORTED;
    const int64_t lineFirst = data.m_nFirst, lineEnd = data.m_nEnd;
    CEnumMapView walk(this, lineFirst, lineEnd);
    int64_t pieceFirst = 0, pieceEnd = 0;
    bool inView = false;
    ov::HRESULT next = walk.Init(pieceFirst, pieceEnd, &inView);
    if (next < 0)
        return next;
    // With the temporary line file open, half the threads share it.
    const int kind = UsesTempFile() ? 1 : 0;
    int64_t count = 0;
    bool worked = false;
    ov::HRESULT result = 1;
    for (;;) {
        if (data.m_pSels) {
            int64_t k0 = 0, k1 = 0;
            CEnumMapView::SelItemsOfPiece(*data.m_pSels, pieceFirst, pieceEnd, k0, k1);
            data.m_nFirst = k0;
            data.m_nEnd = k1;
            data.m_nWholeFirst = 0;  // selections count from the top of the multi-selection
        } else {
            data.m_nFirst = pieceFirst;
            data.m_nEnd = pieceEnd;
            data.m_nWholeFirst = lineFirst;
        }
        data.bMappedView = inView ? 1 : 0;
        data.nNextLine.store(data.m_nFirst, std::memory_order_relaxed);
        const ov::HRESULT r = DoParallel<CThreadConvert1Data, CThreadConvert1UniqueData, &CDocCore::ThreadConvert1>(
            this, data, &count, kind, false);
        if (threads)
            *threads = std::max(*threads, int(data.m_nThreadsUsed));
        if (r < 0) {
            result = r;
            break;
        }
        worked = worked || r == 0;
        next = walk.GetNext(pieceFirst, pieceEnd);
        if (next != 0) {
            if (next < 0)
                result = next;
            break;
        }
    }
    // A run over several pieces that changed nothing answers 1, as a single piece does;
    // texts that failed to convert while others did leave no trace but their own text.
    if (result >= 0)
        result = worked ? 0 : data.m_nHeldStatus < 0 ? data.m_nHeldStatus : 1;
    if (changed)
        *changed += long(count);
    data.m_nFirst = lineFirst;
    data.m_nEnd = lineEnd;
    return result;
}

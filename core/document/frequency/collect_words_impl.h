#pragma once
// The body of the collecting pass's per-worker loop; included only by the instance units
// (collect_words_<storage>.cpp).

#include "core/csv/scan.h"
#include "core/document/convert/column_span.h"
#include "core/document/doc_core.h"
#include "core/document/frequency/collect_words.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ov::collect {

/// List entries reserved per line of the first block (0: none).
template <int TItem>
constexpr int ReservePerLine()
{
    return TItem == Words ? 3 : TItem == Lines ? 1 : 0;
}

/// Reads the text of a line record; false when stored text could not be read (which is a
/// failure of the run, never an empty line).
template <int TStorage, bool TMapped>
bool ReadLine(CDocCore* doc, const CStrLine* rec, CNumOfWordsUniqueData* slot, const char16_t*& text, int32_t& n)
{
    text = u"";
    n = 0;
    if (rec->m_pText) {
        text = rec->m_pText->Text();
        n = rec->m_pText->m_nLen;
        return true;
    }
    if constexpr (TStorage == Mem) {
        return rec->m_cbStored == 0;
    } else {
        CStrPtrT<char16_t> out;
        out.m_p = nullptr;
        out.m_nLen = 0;
        if constexpr (TStorage == Wide) {
            if constexpr (TMapped)
                rec->GetTextPtrCtx2(doc, out, slot->m_bufText, slot->pThreadContext);
            else
                rec->GetTextPtrCtx(doc, out, slot->m_bufText, slot->pThreadContext);
        } else {
            if constexpr (TMapped)
                rec->GetStrPtrBufCtx2(doc, out, slot->m_bufText, slot->pThreadContext);
            else
                rec->GetStrPtrBufCtx(doc, out, slot->m_bufText, slot->pThreadContext);
        }
        if (!out.m_p)
            return rec->m_cbStored == 0;
        if (out.m_nLen < 0)
            ov::RaiseBadSize();
        text = out.m_p;
        n = out.m_nLen;
        return true;
    }
}

/// Lower-cases [t, t + n) into the loop's scratch (grown to n + 64 units when smaller).
inline const char16_t* Lowered(CLineBuf& scratch, const char16_t* t, int32_t n)
{
    if (scratch.m_n < n + 64)
        scratch.GetBuf(n + 64);
    if (n > 0)
        ::MakeLowerFast(t, scratch.m_p, long(n));
    return scratch.m_p;
}

/// On every way out of a worker's loop: its word count.
struct CCountOut {
    CNumOfWordsUniqueData* slot;
    const int64_t& words;
    ~CCountOut() { slot->nCount = words; }
};

/// Walks the lines of a worker's blocks (its first block, then every block it claims):
/// hidden lines are left out when skipHidden, the tests' seams are obeyed, and body(text,
/// n) runs on each line's text; on the direct road the items gathered are written into the
/// caller's list once they are `StageItems` (and when the walk ends), else a worker's list
/// piece that is full after a line is put aside. A line whose text cannot be read sets the
/// stop byte and gives `CollectReadFault`; an aborted run stops after the line it is on;
/// else 0.
template <int TStorage, bool TMapped, class TBody>
int32_t WalkLines(CDocCore* doc, CCountNumOfWordsData* data, CNumOfWordsUniqueData* slot, bool skipHidden,
                  TBody&& body)
{
    const CCollectSeams* seams = data->m_pSeams;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        CStrLineArray::CIterator it;
        it.Init(doc->m_aLines, first, end, 1, first, true);
        for (int64_t line = first; line < end; ++line) {
            const CStrLine* rec;
            if (it.m_pCur) {
                rec = reinterpret_cast<const CStrLine*>(it.m_pCur);
                it.Next();
            } else {
                rec = doc->RecordAt(line);
            }
            if (skipHidden && (rec->m_byFlags & LINE_HIDDEN))
                continue;
            if (seams && line == seams->nNoMemoryLine)
                ov::RaiseNoMemory();
            const char16_t* text;
            int32_t n;
            if (!ReadLine<TStorage, TMapped>(doc, rec, slot, text, n) || (seams && line == seams->nUnreadableLine)) {
                data->m_bStop.store(true, std::memory_order_relaxed);
                return CollectReadFault;
            }
            body(text, n);
            const int64_t held = int64_t(slot->m_aWords.size());
            if (slot->OnRoom(*data)) {
                if (held >= std::min(StageItems, data->m_nRoomChunk))
                    slot->WriteStage(*data);
            } else if (held >= data->m_nPieceItems) {
                slot->StartNextPiece(*data);
            }
            if (data->Aborted())
                break;
        }
    } while (ClaimNextBlock(*data, first, end));
    if (slot->OnRoom(*data))
        slot->WriteStage(*data);
    return 0;
}

}  // namespace ov::collect

template <int TStorage, int TItem, bool TLower, bool TSkipHidden, bool TMapped>
int32_t CDocCore::GetSelWords_LoopT(CCountNumOfWordsData* data, CNumOfWordsUniqueData* slot)
{
    using namespace ov::collect;
    CWordList& list = slot->m_aWords;
    CWordStore store(*data->m_pHeap);
    const CCollectSeams* seams = data->m_pSeams;
    const CSV* mode = TItem == Cells ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (TItem == Cells && !mode)
        return ov::E_FAIL;
    CLineBuf scratch;
    std::vector<CBeginEnd> cells;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    // The first block reserves the worker's first list piece in one allocation: a hint
    // only, so a reserve that cannot be had is let go and the piece grows as it goes. At
    // most a piece's items; with hidden lines skipped nothing, since the lines shown may be
    // few.
    if (slot->OnRoom(*data)) {
        // The gathered items: at most a stage and the items of one line.
        if (list.capacity() < size_t(2 * StageItems)) {
            auto reserve = [&] { list.reserve(size_t(2 * StageItems)); };
            (void)ov::CallCatchNoMemory(reserve);
        }
    } else if constexpr (!TSkipHidden) {
        const int64_t lines = end - first;
        int64_t want = int64_t(ReservePerLine<TItem>()) * lines;
        if (TItem == Cells)
            want = std::max<int64_t>(1, int64_t(m_anSepPos.size()) + 1) * lines;
        want = std::min<int64_t>(want, PieceRoom(data->m_nPieceItems));
        if (want > 0 && list.capacity() < size_t(want)) {
            auto reserve = [&] {
                if (seams && seams->bReserveFails)
                    ov::RaiseNoMemory();
                list.reserve(size_t(want));
            };
            (void)ov::CallCatchNoMemory(reserve);
        }
    }
    int64_t words = 0;
    const CCountOut out{slot, words};
    return WalkLines<TStorage, TMapped>(this, data, slot, TSkipHidden, [&](const char16_t* text, int32_t n) {
        if constexpr (TItem == CountOnly) {
            words += CountWords(text, n);
        } else if constexpr (TItem == Words) {
            AddWordCopy(TLower ? Lowered(scratch, text, n) : text, n, list, store);
        } else if constexpr (TItem == Cells) {
            LineCells(*mode, text, n, cells);
            const char16_t* from = TLower ? Lowered(scratch, text, n) : text;
            for (const CBeginEnd& cell : cells)
                PushWord(list, from + cell.m_nBegin, cell.m_nEnd - cell.m_nBegin, store);
        } else if constexpr (TItem == IPv4) {
            ExtractIPv4Words(text, n, list, store);
        } else if constexpr (TItem == IPv6) {
            ExtractIPv6Words(text, n, list, store);
        } else if constexpr (TItem == Uri) {
            TLower ? ExtractUriWordsLower(this, text, n, list, store) : ExtractUriWords(this, text, n, list, store);
        } else if constexpr (TItem == Mail) {
            TLower ? ExtractMailWordsLower(this, text, n, list, store)
                   : ExtractMailWords(this, text, n, list, store);
        } else {
            PushWord(list, TLower ? Lowered(scratch, text, n) : text, n, store);
        }
    });
}

template <int TStorage, bool TMapped>
int32_t CDocCore::GetColumnWords_LoopT(CCountNumOfWordsData* data, CNumOfWordsUniqueData* slot)
{
    using namespace ov::collect;
    CWordStore store(*data->m_pHeap);
    const CSV& mode = *data->m_pColumnMode;
    CWordList* list = data->m_pWords ? &slot->m_aWords : nullptr;
    const bool matchCase = data->m_bMatchCase != 0;
    CSpanScratch scratch;
    int64_t words = 0;
    const CCountOut out{slot, words};
    return WalkLines<TStorage, TMapped>(this, data, slot, data->m_bSkipHidden != 0,
                                        [&](const char16_t* text, int32_t n) {
                                            int32_t start = 0, length = 0;
                                            if (ov::conv1::GetColumnSpan(mode, text, n, data->m_nColumnFirst,
                                                                         data->m_nColumnLast, start, length))
                                                SpanItems(this, &mode, text, n, start, start + length, list,
                                                          matchCase, data->m_nKind, store, scratch, &words);
                                        });
}

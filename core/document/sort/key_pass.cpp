// The key pass driver: checks the multi-selection, walks the range view by view, runs the
// workers of each view on the pool and reports progress; the per-worker record and the key
// sort on a pool task.
#include "core/document/sort/key_pass.h"

#include "core/document/read/source_watch.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_count.h"
#include "core/document/sort/key_ipv4.h"
#include "core/document/sort/key_ipv6.h"
#include "core/document/sort/key_number.h"
#include "core/document/sort/key_occurrence.h"
#include "core/document/sort/key_text.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel_check.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/sort_keys.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <type_traits>
#include <vector>

template <class TChar>
ov::HRESULT CThreadUniqueDataSort<TChar>::Initialize(CDocCore* doc, CSortKeyPassData* data)
{
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return 0;
    pThreadContext = new CThreadBuf(doc, false, false);
    const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
    const int units = int(std::min<int64_t>(longest + 96, 0x7FFFFE00));
    if (m_bufLine.m_n < units)
        m_bufLine.GetBuf(units);
    if (data->m_nColumn >= 0 && (data->m_dwFlags & ov::ovSortUnquoteCells) && m_bufCell.m_n < units)
        m_bufCell.GetBuf(units);
    return 0;
}

template <class TKey, class TChar>
int32_t CDocCore::SortDoc_TextMT(CThreadDataSort<TKey, TChar>* data, CThreadUniqueDataSort<TChar>* slot)
{
    using ov::sortkey::EStorage;
    ov::HRESULT status = 0;
    auto run = [&] {
        switch (ov::sortkey::StorageOf(this)) {
        case EStorage::Mem:
            status = ov::sortkey::SortKeyDispatch<TKey, EStorage::Mem>(this, data, slot);
            break;
        case EStorage::Wide:
            status = ov::sortkey::SortKeyDispatch<TKey, EStorage::Wide>(this, data, slot);
            break;
        case EStorage::Byte:
            status = ov::sortkey::SortKeyDispatch<TKey, EStorage::Byte>(this, data, slot);
            break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(1, std::memory_order_relaxed);
        return E_PASS_NO_MEMORY;
    }
    return status;
}

CMyHeap2Base* CSortKeyPassData::TakeHeap()
{
    CMyHeap2Base* heap = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_HeapLock);
        if (m_nHeapsTaken < m_pHeaps->size()) {
            heap = (*m_pHeaps)[m_nHeapsTaken++];
        } else {
            try {
                m_pHeaps->reserve(m_pHeaps->size() + 1);
                heap = new CMyHeap2<char8_t, 5u, 0ul>();
                m_pHeaps->push_back(heap);
                ++m_nHeapsTaken;
            } catch (const std::bad_alloc&) {
                heap = nullptr;
            }
        }
    }
    if (!heap)
        ov::RaiseNoMemory();
    return heap;
}

ov::HRESULT CheckKeySelections(const std::vector<CSel>& sels, int64_t first, int64_t end)
{
    const int32_t fit = CheckSelArray<true, false>(sels);
    if (fit < 0)
        return fit;
    for (size_t k = 0; k < sels.size(); ++k) {
        const int64_t line = sels[k].m_nStartLine;
        if (line < first || line >= end || (k > 0 && line >= sels[k - 1].m_nStartLine))
            return E_KEY_PASS_FAIL;
    }
    return 0;
}

namespace {

/// Runs one piece of lines [pieceFirst, pieceEnd): its lines, or the selections on them,
/// are the items of one driver run.
template <class TKey>
ov::HRESULT SortDocExtractView(CDocCore* doc, CThreadDataSort<TKey, char16_t>& data, int64_t pieceFirst,
                               int64_t pieceEnd, int32_t* parts)
{
    if (data.SelItems()) {
        int64_t k0 = 0, k1 = 0;
        CEnumMapView::SelItemsOfPiece(*data.m_pSels, pieceFirst, pieceEnd, k0, k1);
        data.m_nFirst = k0;
        data.m_nEnd = k1;
        data.m_nWholeFirst = 0;  // selections count from the top of the whole multi-selection
    } else {
        data.m_nFirst = pieceFirst;
        data.m_nEnd = pieceEnd;
        data.m_nWholeFirst = data.m_nStart;
    }
    data.nNextLine.store(data.m_nFirst, std::memory_order_relaxed);
    data.m_nHeapsTaken = 0;
    using TData = CThreadDataSort<TKey, char16_t>;
    using TSlot = CThreadUniqueDataSort<char16_t>;
    const ov::HRESULT status =
        DoParallel<TData, TSlot, &CDocCore::SortDoc_TextMT<TKey, char16_t>>(doc, data, nullptr, 0, false);
    if (parts)
        *parts = std::max(*parts, data.m_nThreadsUsed);
    if (data.m_pProgress && data.m_pProgress->m_bCancel)
        return E_PASS_ABORTED;
    return status;
}

/// The number locale or date format of a pass of real keys, freed on every way out.
struct CNumberKeyPrep {
    ov::ov_number_locale* locale = nullptr;
    CNumRange* dates = nullptr;
    ~CNumberKeyPrep()
    {
        ov::FreeNumberLocale(locale);
        DeleteNumRange(dates);
    }
};

/// A number sort reads with the locale's number format, its one-unit decimal separator
/// and, with digit grouping, its one-unit grouping separator (0x80070057 when the locale
/// has no number format); a date sort with the host's sort date format, else with the
/// locale's date rules.
ov::HRESULT PrepareNumberKeys(CSortKeyPassData& data, uint32_t flags, const char16_t* locale, CNumberKeyPrep& prep)
{
    const char16_t* name = locale ? locale : u"";
    if ((flags & 0x4078E000u) == ov::sortkey::KindDateKeys) {
        prep.dates = CreateSortDateFormat();
        data.m_pDateRange = prep.dates;
        if (!prep.dates)
            data.m_pszDateLocale = ov::LocaleNameToId(name);
        return 0;
    }
    prep.locale = ov::CreateNumberLocale(name);
    if (!prep.locale)
        return static_cast<ov::HRESULT>(0x80070057u);
    data.m_pNumberLocale = prep.locale;
    char16_t item[8];
    if (ov::GetLocaleString(name, ov::LocaleDecimalSeparator, item, 8) == 2)
        data.m_chDecimal = item[0];
    if ((flags & ov::ovSortDigitGrouping) && ov::GetLocaleString(name, ov::LocaleGroupingSeparator, item, 8) == 2)
        data.m_chGroup = item[0];
    return 0;
}

}  // namespace

namespace {

/// The occurrence keys run on the walk of the duplicate passes, piece by piece of the
/// range's mapped views, as the hashing pass does; the end of the walk is a cancel point
/// (the walk asks the progress object only while it waits). A multi-selection none of whose
/// selections has characters gives 0xA0000020.
ov::HRESULT WalkOccurrenceKeys(CDocCore* doc, CThreadDataSort<HASH_INFO256_COUNT, char16_t>& data, int64_t first,
                               int64_t end, CDocProgress* progress, int32_t* parts)
{
    data.m_nFirst = first;
    data.m_nEnd = end;
    data.m_nWholeFirst = data.SelItems() ? 0 : first;  // selections count from the top
    int32_t slots = 0;
    const ov::HRESULT status =
        EnumLinesForDuplicates<CThreadUniqueDataSort<char16_t>, &CDocCore::SortDoc_TextMT<HASH_INFO256_COUNT, char16_t>>(
            doc, data, nullptr, 0, &slots);
    if (parts)
        *parts = std::max(*parts, slots);
    if (status < 0)
        return status;
    if (progress && (progress->m_bCancel || !progress->SetPos(end - first, end - first)))
        return E_PASS_ABORTED;
    if (data.SelItems() && !data.m_pSels->empty() && !data.m_bSelText.load())
        return static_cast<ov::HRESULT>(0xA0000020u);
    return status;
}

}  // namespace

/// Walks [first, end) view by view and runs the workers of every view over the pass's data.
template <class TKey>
ov::HRESULT WalkKeyViews(CDocCore* doc, CThreadDataSort<TKey, char16_t>& data, int64_t first, int64_t end,
                         CDocProgress* progress, int32_t* parts);

template <class TKey>
ov::HRESULT SortDocExtractKeys(CDocCore* doc, TKey* keys, CDocProgress* progress, int32_t column, uint32_t flags,
                               const char16_t* locale, int64_t first, int64_t end, const std::vector<CSel>* sels,
                               std::vector<CMyHeap2Base*>* heaps, int32_t* parts, const char16_t* ref,
                               int32_t refLen, const CSortKeySeams* seams)
{
    if (ov::sortkey::CKeyBuildsText<ov::sortkey::CKeyRecogniser<TKey>> && !heaps)
        return static_cast<ov::HRESULT>(0x80070057u);
    if (doc->IsReading())
        return E_PASS_ABORTED;
    // Keys read from a source file that changed under the document (zeros where it was
    // cut, foreign bytes where it was rewritten) are no keys of its lines.
    const CSourceWatch watch(*doc);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    if (sels) {
        const ov::HRESULT fit = CheckKeySelections(*sels, first, end);
        if (fit < 0)
            return fit;
    }
    CThreadDataSort<TKey, char16_t> data;
    data.m_pProgress = progress;
    data.m_pKeys = keys;
    data.m_nStart = first;
    data.m_pszLocale = locale;
    data.m_pszRef = ref;
    data.m_nRefLen = refLen;
    data.m_dwFlags = flags;
    data.m_nColumn = column;
    data.m_pSels = sels;
    data.m_pHeaps = heaps;
    data.bWarmTempFile = 1;  // read-only: the temporary line file is read without its lock
    // Binary keys of the whole lines of an unedited UTF-8 or US-ASCII file read in place
    // are the bytes of the file.
    if constexpr (std::is_same_v<TKey, LINE_STR8_F>)
        data.m_bSourceBytes = (flags & ov::ovSortBinaryComparison) && !sels && column < 0 && doc->m_File.IsOpen() &&
                              doc->ReadsLinesInPlace() && doc->m_bFileOrderIntact &&
                              (doc->m_nFileCodePage == 65001 || doc->m_nFileCodePage == 20127);
    // Occurrence keys of whole lines of such a file (any byte encoding) digest its bytes.
    if constexpr (std::is_same_v<TKey, HASH_INFO256_COUNT>)
        data.m_bSourceBytes = !sels && column < 0 && MayHashFileBytes(doc);
    CNumberKeyPrep prep;
    if constexpr (std::is_same_v<TKey, LINE_DBL>) {
        const ov::HRESULT prepared = PrepareNumberKeys(data, flags, locale, prep);
        if (prepared < 0)
            return prepared;
    }
    if (seams) {
        data.m_Seams = *seams;
        data.nForceSlots = seams->nForceSlots;
        data.nMinLinesForTest = seams->nMinItems;
    }
    ov::HRESULT status = 0;
    if constexpr (std::is_same_v<TKey, HASH_INFO256_COUNT>)
        status = WalkOccurrenceKeys(doc, data, first, end, progress, parts);
    else
        status = WalkKeyViews<TKey>(doc, data, first, end, progress, parts);
    if (const ov::HRESULT changed = status >= 0 ? watch.Check() : 0; changed < 0)
        status = changed;
    return status;
}

template <class TKey>
ov::HRESULT WalkKeyViews(CDocCore* doc, CThreadDataSort<TKey, char16_t>& data, int64_t first, int64_t end,
                         CDocProgress* progress, int32_t* parts)
{
    if (doc->OnParallelStart(1, &data) < 0)
        return E_PASS_ABORTED;

    CEnumMapView walk(doc, first, end);
    int64_t viewFirst = 0, viewEnd = 0;
    bool inView = false;
    ov::HRESULT next = walk.Init(viewFirst, viewEnd, &inView);
    if (next < 0)
        return next;
    const int64_t cut = data.m_Seams.nPieceLines;
    int32_t pieces = 0;
    ov::HRESULT status = 1;
    for (;;) {
        data.bMappedView = inView ? 1 : 0;
        for (int64_t a = viewFirst; a < viewEnd || (a == viewFirst && viewFirst == viewEnd);) {
            const int64_t b = cut > 0 ? std::min(viewEnd, a + cut) : viewEnd;
            if (pieces++ == data.m_Seams.nFailAfterPiece)
                return E_KEY_PASS_FAIL;
            status = SortDocExtractView<TKey>(doc, data, a, b, parts);
            if (status < 0)
                return status;
            if (progress && !progress->SetPos(b - first, end - first))
                return E_PASS_ABORTED;
            if (b == a)
                break;
            a = b;
        }
        if (next == 1)
            break;
        // A view that cannot be mapped leaves the records of the later lines unwritten:
        // the pass fails so that the caller never sorts them.
        next = walk.GetNext(viewFirst, viewEnd);
        if (next < 0)
            return next;
        if (next == 1)
            break;
    }
    return status;
}

template <class TKey>
ov::HRESULT AsyncSortDocTypeSort(TKey* first, TKey* last, uint32_t flags, const char16_t* locale,
                                 void* /*context*/)
{
    auto sort = [&] {
        if constexpr (std::is_same_v<TKey, LINE_STR>)
            ::SortLineStrW(first, last, flags, locale);
        else
            SortKeys<TKey>(first, last, flags);
    };
    return ov::CallCatchNoMemory(sort) ? 0 : E_PASS_NO_MEMORY;
}

template <class TKey>
ov::HRESULT SortKeysOnPool(TKey* first, TKey* last, uint32_t flags, const char16_t* locale, CDocProgress* progress)
{
    constexpr int64_t StepNs = 500'000'000;
    try {
        ov::AsyncDetail::HANDLE task(
            ov::RunAsync([=] { return AsyncSortDocTypeSort<TKey>(first, last, flags, locale, nullptr); }));
        while (!task.WaitFor(StepNs))
            if (progress)
                progress->Show();
        return task.Get();
    } catch (const std::bad_alloc&) {
        return E_PASS_NO_MEMORY;
    }
}

template ov::HRESULT CThreadUniqueDataSort<char16_t>::Initialize(CDocCore*, CSortKeyPassData*);
template ov::HRESULT SortDocExtractKeys<LINE_IPV4>(CDocCore*, LINE_IPV4*, CDocProgress*, int32_t, uint32_t,
                                                   const char16_t*, int64_t, int64_t, const std::vector<CSel>*,
                                                   std::vector<CMyHeap2Base*>*, int32_t*, const char16_t*, int32_t,
                                                   const CSortKeySeams*);
template ov::HRESULT AsyncSortDocTypeSort<LINE_IPV4>(LINE_IPV4*, LINE_IPV4*, uint32_t, const char16_t*, void*);
template ov::HRESULT SortKeysOnPool<LINE_IPV4>(LINE_IPV4*, LINE_IPV4*, uint32_t, const char16_t*, CDocProgress*);
template int32_t CDocCore::SortDoc_TextMT<LINE_IPV4, char16_t>(CThreadDataSort<LINE_IPV4, char16_t>*,
                                                               CThreadUniqueDataSort<char16_t>*);

#define OV_KEY_PASS_INSTANCE(TKey)                                                                               \
    template ov::HRESULT SortDocExtractKeys<TKey>(CDocCore*, TKey*, CDocProgress*, int32_t, uint32_t,            \
                                                  const char16_t*, int64_t, int64_t, const std::vector<CSel>*,  \
                                                  std::vector<CMyHeap2Base*>*, int32_t*, const char16_t*,       \
                                                  int32_t, const CSortKeySeams*);                               \
    template ov::HRESULT AsyncSortDocTypeSort<TKey>(TKey*, TKey*, uint32_t, const char16_t*, void*);            \
    template ov::HRESULT SortKeysOnPool<TKey>(TKey*, TKey*, uint32_t, const char16_t*, CDocProgress*);          \
    template int32_t CDocCore::SortDoc_TextMT<TKey, char16_t>(CThreadDataSort<TKey, char16_t>*,                 \
                                                              CThreadUniqueDataSort<char16_t>*);
OV_KEY_PASS_INSTANCE(LINE_STR8_F)
OV_KEY_PASS_INSTANCE(LINE_STR)
OV_KEY_PASS_INSTANCE(LINE_DBL)
OV_KEY_PASS_INSTANCE(LINE_INT)
OV_KEY_PASS_INSTANCE(LINE_IPV6)
OV_KEY_PASS_INSTANCE(HASH_INFO256_COUNT)

// The sum of cell numbers: an integer pass over the worker pool, and a real pass when the
// integer pass met a real number or its total would overflow. Whole lines are summed by
// the workers; the partial first and last lines of a text sum on the calling thread.

#include "core/document/cells/sum_cells.h"

#include "core/csv/cell_numbers.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/same_count.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <type_traits>

namespace {

constexpr unsigned SumProgressTitle = 1213;
constexpr ov::HRESULT E_SUM_BAD_MODE = static_cast<ov::HRESULT>(0x80070057u);
constexpr uint16_t SumProgressMessage = 534;

template <class T>
ov::HRESULT ParseNumbers(const char16_t* first, const char16_t* end, T* total, int64_t* count,
                         const CNumberLocale& locale)
{
    if constexpr (std::is_same_v<T, int64_t>)
        return ParseCellInteger(first, end, total, count, locale);
    else
        return ParseCellReal(first, end, total, count, locale);
}

template <class T>
bool AddTotal(T& into, T value)
{
    if constexpr (std::is_same_v<T, int64_t>)
        return !__builtin_add_overflow(into, value, &into);
    into += value;
    return true;
}

/// The selection kind of a pass: the numbers of whole lines (a text sum) or of a block of
/// cells split by the mode's cell kind.
enum class ESumSource : uint8_t { Text, CellsEscaped, CellsQuoted, CellsPlain };

/// One worker, one instance per number type, storage, filter state, text source (the
/// mapped view or the block reader) and selection kind, fixed before the line loop: its
/// first block, then claimed blocks, each line summed on its own; the totals wait in the
/// worker's record for the driver's merge. A line whose text cannot be read fails the
/// pass (0x80004005) rather than count as empty.
template <class T, EColStorage TStorage, bool TFiltered, bool TMapped, ESumSource TSource>
int32_t SumLines(CDocCore* doc, CSumCellData<T>& data, CSumCellUniqData<T>& slot)
{
    T total = 0;
    int64_t count = 0;
    int64_t first = slot.nBlockFirst, end = slot.nBlockEnd;
    CColText text;
    do {
        for (int64_t y = first; y < end; ++y) {
            const CStrLine* rec = doc->RecordAt(y);
            if (!rec)
                return ov::E_FAIL;
            if constexpr (TFiltered) {
                if (rec->m_byFlags & LINE_HIDDEN)
                    continue;
            }
            if (!ReadColumnLine<TStorage, TMapped>(doc, rec, slot.m_bufRead, slot.pThreadContext, text))
                return ov::E_FAIL;
            if (text.n <= 0)
                continue;
            ov::HRESULT r;
            if constexpr (TSource == ESumSource::Text) {
                r = ParseNumbers<T>(text.p, text.p + text.n, &total, &count, data.m_locale);
            } else {
                T lineSum = 0;
                int64_t lineCount = 0;
                constexpr ECsvKind kind = TSource == ESumSource::CellsEscaped  ? ECsvKind::Escape
                                          : TSource == ESumSource::CellsQuoted ? ECsvKind::Quote
                                                                               : ECsvKind::Plain;
                r = SumLineCellsOfKind<T, kind>(*data.m_pMode, text.p, text.n, data.m_nFirstColumn,
                                                data.m_nLastColumn, &lineSum, &lineCount, data.m_locale);
                if (r >= 0 && !AddTotal(total, lineSum))
                    r = S_SUM_NOT_INTEGER;
                count += lineCount;
            }
            if (r < 0)
                return r;
        }
    } while (ClaimNextBlock(data, first, end));
    slot.m_Sum = total;
    slot.m_nSumCount = count;
    return 0;
}

template <class T, EColStorage TStorage, bool TFiltered, bool TMapped>
int32_t SumLinesOfSource(CDocCore* doc, CSumCellData<T>& data, CSumCellUniqData<T>& slot)
{
    if (data.m_nFirstColumn < 0)
        return SumLines<T, TStorage, TFiltered, TMapped, ESumSource::Text>(doc, data, slot);
    switch (CsvKindOf(*data.m_pMode)) {
    case ECsvKind::Escape:
        return SumLines<T, TStorage, TFiltered, TMapped, ESumSource::CellsEscaped>(doc, data, slot);
    case ECsvKind::Quote:
        return SumLines<T, TStorage, TFiltered, TMapped, ESumSource::CellsQuoted>(doc, data, slot);
    case ECsvKind::Plain:
        break;
    }
    return SumLines<T, TStorage, TFiltered, TMapped, ESumSource::CellsPlain>(doc, data, slot);
}

template <class T, EColStorage TStorage>
int32_t SumLinesOfStorage(CDocCore* doc, CSumCellData<T>& data, CSumCellUniqData<T>& slot)
{
    const bool mapped = TStorage != EColStorage::Mem && data.bMappedView;
    if (data.m_bFiltered)
        return mapped ? SumLinesOfSource<T, TStorage, true, true>(doc, data, slot)
                      : SumLinesOfSource<T, TStorage, true, false>(doc, data, slot);
    return mapped ? SumLinesOfSource<T, TStorage, false, true>(doc, data, slot)
                  : SumLinesOfSource<T, TStorage, false, false>(doc, data, slot);
}

/// One pass (the piece driver): the whole lines on the worker pool, piece by piece of the
/// mapped-view walk, then a text sum's partial lines.
template <class T>
ov::HRESULT SumCellNumbersPieces(CDocCore& doc, const CSV* mode, int32_t firstColumn, int32_t lastColumn, CPointU from,
                                 CPointU to, T& total, int64_t& count)
{
    total = 0;
    count = 0;
    const int64_t y0 = std::max<int64_t>(from.y + (from.x > 0 ? 1 : 0), 0);
    const int64_t yEnd = std::min(to.y, doc.GetLogicalLines());
    ov::HRESULT status = 0;
    if (y0 < yEnd) {
        if (doc.UsesTempFile())
            doc.ReleasePendingLines();
        CSumCellData<T> data;
        data.m_nWholeFirst = data.m_nFirst = y0;
        data.m_nEnd = yEnd;
        data.nForceSlots = doc.m_nSumForceSlots;
        data.nMinLinesForTest = doc.m_nSumMinLines;
        data.bWarmTempFile = 1;  // read-only: the temporary line file is read without its lock
        data.m_nFirstColumn = firstColumn;
        data.m_nLastColumn = lastColumn;
        data.m_pMode = mode;
        data.m_bFiltered = doc.IsFilterApplied();
        data.m_locale = doc.FrameNumberLocale();
        status = WalkMapViews<CSumCellData<T>, CSumCellUniqData<T>, &CDocCore::SumCellNumbers3<T>>(&doc, data, nullptr,
                                                                                                  0, nullptr);
        if (status < 0)
            return status;
        total = data.m_Sum;
        count = data.m_nCount;
    }
    if (firstColumn >= 0)
        return status;
    const CNumberLocale locale = doc.FrameNumberLocale();
    const auto scanLine = [&](int64_t line, int64_t start, int64_t stop) {
        CStrLine* rec = doc.GetStrLine(line);
        if (!rec)
            return LineUnreadStatus(doc);
        const int64_t len = rec->GetLength();
        const char16_t* text = rec->GetText() ? rec->GetText() : u"";
        start = std::min(start, len);
        stop = std::clamp(stop, start, len);
        T part = 0;
        ov::HRESULT r = ParseNumbers<T>(text + start, text + stop, &part, &count, locale);
        if (r >= 0 && !AddTotal(total, part))
            r = S_SUM_NOT_INTEGER;
        return r;
    };
    if (from.x > 0) {
        status = scanLine(from.y, from.x, to.y == from.y ? to.x : INT64_MAX);
        if (status < 0 || to.y <= from.y)
            return status;
    }
    if (to.x > 0)
        status = scanLine(to.y, 0, to.x);
    return status;
}

}  // namespace

template <class T>
CSumCellUniqData<T>::~CSumCellUniqData()
{
    delete pThreadContext;
}

template <class T>
ov::HRESULT CSumCellUniqData<T>::Initialize(CDocCore* doc, CSumCellData<T>*)
{
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return 0;
    pThreadContext = new CThreadBuf(doc, false, false);
    const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, int64_t(doc->m_nWrapWidth));
    const int units = int(std::min<int64_t>(longest + 96, 0x7FFFFE00));
    if (m_bufRead.m_n < units)
        m_bufRead.GetBuf(units);
    return 0;
}

template <class T>
ov::HRESULT CSumCellUniqData<T>::Merge(CSumCellData<T>& data, ov::HRESULT status)
{
    if (status < 0)
        return status;
    if (!AddTotal(data.m_Sum, m_Sum))
        return S_SUM_NOT_INTEGER;
    data.m_nCount += m_nSumCount;
    return status;
}

template <class T>
int32_t CDocCore::SumCellNumbers3(CSumCellData<T>* data, CSumCellUniqData<T>* slot)
{
    int32_t status = 0;
    auto run = [&] {
        switch (SameStorageOf(this)) {
        case ESameStorage::Mem:
            status = SumLinesOfStorage<T, EColStorage::Mem>(this, *data, *slot);
            break;
        case ESameStorage::Wide:
            status = SumLinesOfStorage<T, EColStorage::W>(this, *data, *slot);
            break;
        case ESameStorage::Byte:
            status = SumLinesOfStorage<T, EColStorage::A>(this, *data, *slot);
            break;
        }
    };
    if (!ov::CallCatchNoMemory(run))
        status = E_PASS_NO_MEMORY;
    // A worker that stops (a real number, an overflow, a failure) stops the others claiming.
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return status;
}

template struct CSumCellUniqData<int64_t>;
template struct CSumCellUniqData<double>;
template int32_t CDocCore::SumCellNumbers3<int64_t>(CSumCellData<int64_t>*, CSumCellUniqData<int64_t>*);
template int32_t CDocCore::SumCellNumbers3<double>(CSumCellData<double>*, CSumCellUniqData<double>*);

int32_t CDocCore::SumCellNumbers(int32_t firstColumn, int32_t lastColumn, CPointU from, CPointU to, double* realSum,
                                 int64_t* intSum, int64_t* count)
{
    *realSum = 0;
    *intSum = 0;
    *count = 0;
    // A document still being read has no sum yet (asked before any pass).
    if (IsReading())
        return E_PASS_ABORTED;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (firstColumn >= 0 && mode && mode->m_nDelimiterLen < 1)
        return E_SUM_BAD_MODE;  // no separator: no cells, rather than a sum of 0 that looks real
    if (firstColumn < 0) {
        from = LimitLogical(from, false);
        to = LimitLogical(to, false);
        firstColumn = lastColumn = -1;
    } else if (!mode) {
        return ov::E_FAIL;
    }
    if (to.y < from.y || (to.y == from.y && to.x <= from.x))
        return 0;
    CDocProgress* progress = GetProgress();
    if (progress) {
        progress->Begin(SumProgressTitle, nullptr, true, false, false);
        progress->Start(20000, to.y - from.y, SumProgressMessage, false);
    }
    int64_t total = 0;
    ov::HRESULT status =
        SumCellNumbersPieces<int64_t>(*this, mode, firstColumn, lastColumn, from, to, total, *count);
    if (status >= 0) {
        *intSum = total;
    } else if (status == S_SUM_NOT_INTEGER) {
        double real = 0;
        status = SumCellNumbersPieces<double>(*this, mode, firstColumn, lastColumn, from, to, real, *count);
        if (status >= 0) {
            *realSum = real;
            status = S_SUM_IS_REAL;
        }
    }
    if (status < 0)
        *count = 0;
    if (progress)
        progress->End();
    return status;
}

// Column sort and rearrangement: the new order from the sorted cells of a key line, and
// the rewrite of every line with its cells in an order, run on all workers over the
// pieces of the document that lie in one mapped view, inside the whole-range rewrite
// frame (a failure part-way leaves the document as it was when the old text was kept).

#include "core/document/cells/rearrange.h"

#include "core/csv/cell_quote.h"
#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/history/range_text.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/thread_buf.h"
#include "core/document/cells/column_refusals.h"
#include "core/document/sort/sort_records.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/sort_list.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_NOT_FOR_DOCUMENT = ov::HRESULT(0x80004001u);
/// A line (or the key line) has fewer cells than the order needs.
constexpr ov::HRESULT E_MISSING_CELLS = ov::HRESULT(0xA0000044u);
/// A line whose cells in the new order would read as other cells, in a mode that cannot
/// write them so that they do not.
constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
constexpr uint32_t ProgressTitle = 557, ProgressMessage = 534;
constexpr int32_t ProgressEveryLines = 20000;
/// Room the reserved output keeps beyond the old length (the separator written before
/// cell 0 is at most 39 units).
constexpr int64_t ReservedSlack = 292;
constexpr int64_t LongestLine = INT32_MAX;

template <ECsvKind TKind>
void SplitCells(const CSV* sv, const CColText& text, std::vector<CBeginEnd>& cells)
{
    cells.clear();
    const bool oneUnit = sv->m_nDelimiterLen == 1;
    if constexpr (TKind == ECsvKind::Escape) {
        if (oneUnit)
            CsvColumnRangeEscVecChar(sv, text.p, text.n, false, cells);
        else
            CsvColumnRangeEscVecStr(sv, text.p, text.n, false, cells);
    } else if constexpr (TKind == ECsvKind::Quote) {
        if (oneUnit)
            GetColumnRangeQuotedVecChar(sv, text.p, text.n, false, cells);
        else
            GetColumnRangeQuotedVecStr(sv, text.p, text.n, false, cells);
    } else {
        GetColumnRangePlain(sv, text.p, text.n, 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    }
}

/// Units of the new line: cell order[0] alone, then for each further c the separator
/// before it and the cell (the mode's separator before cell 0).
int64_t ComposedLength(const CSortColData* data, const std::vector<CBeginEnd>& cells)
{
    int64_t n = 0;
    bool first = true;
    for (const int c : data->m_vOrder) {
        const CBeginEnd& cell = cells[size_t(c)];
        if (first)
            n += cell.m_nEnd - cell.m_nBegin;
        else if (c > 0)
            n += cell.m_nEnd - cells[size_t(c - 1)].m_nEnd;
        else
            n += data->m_nDelimiterLen + (cell.m_nEnd - cell.m_nBegin);
        first = false;
    }
    return n;
}

int32_t Compose(const CSortColData* data, const CColText& text, const std::vector<CBeginEnd>& cells, char16_t* out)
{
    char16_t* q = out;
    bool first = true;
    for (const int c : data->m_vOrder) {
        const CBeginEnd& cell = cells[size_t(c)];
        int32_t from = cell.m_nBegin;
        if (!first) {
            if (c > 0) {
                from = cells[size_t(c - 1)].m_nEnd;
            } else {
                std::memcpy(q, data->m_pszDelimiter, size_t(data->m_nDelimiterLen) * 2);
                q += data->m_nDelimiterLen;
            }
        }
        std::memcpy(q, text.p + from, size_t(cell.m_nEnd - from) * 2);
        q += cell.m_nEnd - from;
        first = false;
    }
    return int32_t(q - out);
}

/// The store of a line held in memory: in place when its block is long enough, else in
/// the slot's arena heap; false when the heap has no room.
bool StoreColInMemory(CDocCore* doc, CStrLine* rec, const char16_t* text, int32_t n, CMyHeap2Base* heap)
{
    if (n == 0) {
        rec->m_pText = &EmptyStrStruct;
    } else {
        if (!rec->m_pText || rec->m_pText == &EmptyStrStruct || rec->m_pText->m_nLen < n) {
            StrStruct* block = doc->AllocText(n, heap);
            if (!block)
                return false;
            rec->m_pText = block;
        }
        std::memcpy(rec->m_pText->Text(), text, size_t(n) * 2);
        rec->m_pText->Text()[n] = 0;
        rec->m_pText->m_nLen = n;
        rec->m_pText->m_byCharFlags = 0;
    }
    rec->m_wFlags = uint16_t((rec->m_wFlags | LineFlag::Held | LineFlag::Changed) & ~LineFlag::LayoutMark);
    rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    rec->m_cbStored = 0;
    return true;
}

using COutBuf = CBuf<char16_t, int64_t, false, false>;

/// The worker: storage kind x cell kind x text source (mapped view or block reader) x
/// output (growing, for orders that repeat a column, or reserved).
template <EColStorage TStorage, ECsvKind TKind, bool TMapped, bool TGrowing>
int32_t RearrangeColumnsLoop(CDocCore* doc, CSortColData* data, CSortColUniqData* slot)
{
    std::vector<CBeginEnd> cells;
    std::vector<std::u16string_view> want;
    std::u16string held;
    COutBuf out;
    CColText text;
    int32_t status = 0;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        for (int64_t y = first; y < end; ++y) {
            CStrLine* rec = doc->RecordAt(y);
            if (!ReadColumnLine<TStorage, TMapped>(doc, rec, slot->m_bufText, slot->pThreadContext, text)) {
                status = E_REFUSED;
                break;
            }
            if (text.n == 0)
                continue;
            SplitCells<TKind>(data->m_pSV, text, cells);
            if (int64_t(cells.size()) < data->m_nNeedCells) {
                status = E_MISSING_CELLS;
                break;
            }
            int64_t need;
            if constexpr (TGrowing) {
                need = ComposedLength(data, cells);
                if (need > LongestLine) {
                    status = E_LINES_TOO_LARGE;
                    break;
                }
                if (out.m_n < need + 32) {
                    int64_t target = need < (int64_t(1) << 20) ? need * 16 : need * 2;
                    out.GetBuf(std::min<int64_t>(std::max<int64_t>(target, need + 32), LongestLine));
                }
            } else {
                need = int64_t(text.n) + ReservedSlack;
                if (out.m_n < need)
                    out.GetBuf(need);
            }
            int32_t n = Compose(data, text, cells, out.m_p);
            const char16_t* made = out.m_p;
            // A cell's stray quote can open a section that a quote of the cell now after it
            // closes: the line must read as the cells in their new order (an empty order
            // leaves an empty line).
            if (n > 0 && JoinMayReadOtherwise(*data->m_pSV, std::u16string_view(out.m_p, size_t(n)))) {
                want.clear();
                for (const int c : data->m_vOrder) {
                    const CBeginEnd& cell = cells[size_t(c)];
                    want.emplace_back(text.p + cell.m_nBegin, size_t(cell.m_nEnd - cell.m_nBegin));
                }
                held.assign(out.m_p, size_t(n));
                if (!KeepLineReadingAs(*data->m_pSV, held, want)) {
                    status = E_CELL_NOT_HELD;
                    break;
                }
                if (int64_t(held.size()) > LongestLine) {
                    status = E_LINES_TOO_LARGE;
                    break;
                }
                made = held.data();
                n = int32_t(held.size());
            }
            if (y == data->m_nFaultLine) {
                if (data->m_nFaultStatus == ov::E_OUTOFMEMORY)
                    ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
                status = data->m_nFaultStatus;
                break;
            }
            // A line the new order leaves as it reads (the order it asks is the one it has)
            // is not rewritten: a command that changes no line leaves no step.
            if (n == text.n && std::equal(made, made + n, text.p))
                continue;
            if constexpr (TStorage == EColStorage::Mem) {
                if (!StoreColInMemory(doc, rec, made, n, slot->pHeap)) {
                    status = ov::E_OUTOFMEMORY;
                    break;
                }
            } else {
                slot->pThreadContext->m_nLine = y;
                const ov::HRESULT stored = rec->StoreTextInLineFile(doc, made, n, *slot->pThreadContext);
                if (ov::Failed(stored)) {
                    status = stored;
                    break;
                }
            }
            ++slot->nCount;
        }
    } while (status >= 0 && ClaimNextBlock(*data, first, end));
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return status;
}

template <EColStorage TStorage, ECsvKind TKind>
int32_t SelectColumnsWorker(CDocCore* doc, CSortColData* data, CSortColUniqData* slot)
{
    if constexpr (TStorage == EColStorage::Mem) {
        return data->m_bRepeatColumn ? RearrangeColumnsLoop<TStorage, TKind, false, true>(doc, data, slot)
                                     : RearrangeColumnsLoop<TStorage, TKind, false, false>(doc, data, slot);
    } else {
        if (data->bMappedView)
            return data->m_bRepeatColumn ? RearrangeColumnsLoop<TStorage, TKind, true, true>(doc, data, slot)
                                         : RearrangeColumnsLoop<TStorage, TKind, true, false>(doc, data, slot);
        return data->m_bRepeatColumn ? RearrangeColumnsLoop<TStorage, TKind, false, true>(doc, data, slot)
                                     : RearrangeColumnsLoop<TStorage, TKind, false, false>(doc, data, slot);
    }
}

template <EColStorage TStorage>
int32_t SelectColumnsKind(CDocCore* doc, CSortColData* data, CSortColUniqData* slot)
{
    switch (CsvKindOf(*data->m_pSV)) {
    case ECsvKind::Escape:
        return SelectColumnsWorker<TStorage, ECsvKind::Escape>(doc, data, slot);
    case ECsvKind::Quote:
        return SelectColumnsWorker<TStorage, ECsvKind::Quote>(doc, data, slot);
    case ECsvKind::Plain:
        break;
    }
    return SelectColumnsWorker<TStorage, ECsvKind::Plain>(doc, data, slot);
}

}  // namespace

int32_t CopyStringBoundedW(char16_t* dest, size_t capacity, const char16_t* source, size_t count)
{
    if (capacity == 0)
        return 0;
    size_t n = 0;
    const size_t most = std::min(count, capacity - 1);
    while (n < most && source[n] != 0) {
        dest[n] = source[n];
        ++n;
    }
    dest[n] = 0;
    return 0;
}

CSortColUniqData::~CSortColUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CSortColUniqData::Initialize(CDocCore* doc, CSortColData* /*data*/)
{
    if (!StartColumnSlot(doc, *this, EColumnHeap::Given))
        return 0;
    m_bufText.GetBuf(int(ColumnLineUnits(doc)));
    return 0;
}

int32_t CDocCore::ThreadSortColumns(CSortColData* data, CSortColUniqData* slot)
{
    return RunColumnWorker(this, data, slot,
                           [&](auto storage) { return SelectColumnsKind<storage.value>(this, data, slot); });
}

ov::HRESULT CDocCore::RearrangeColumns(const std::vector<int>& order, int* threads)
{
    if (m_bFastView)
        return FastViewRearrangeColumns(order, threads);
    const CSV* sv = GetSVFromMode(m_nCsvMode);
    if (!sv)
        return E_REFUSED;
    if (IsReading())
        return E_PASS_ABORTED;
    if (std::any_of(order.begin(), order.end(), [](int c) { return c < 0; }))
        return E_BAD_ARGUMENT;
    const int maxIndex = order.empty() ? 0 : *std::max_element(order.begin(), order.end());
    if (maxIndex >= int64_t(m_anSepPos.size()))
        return E_MISSING_CELLS;
    if (ColumnsFileBacked(this) && m_nCodePage == 65540)
        return E_NOT_FOR_DOCUMENT;
    bool repeat = int64_t(maxIndex) + 1 < int64_t(order.size());
    if (!repeat) {
        std::vector<int> sorted(order);
        std::sort(sorted.begin(), sorted.end());
        repeat = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }
    int64_t end = GetLineCount();
    if (end > 0 && GetLineLength(end - 1, true) == 0)
        --end;
    if (end < 1)
        return 1;
    // Each line's cells are put in the new order: a row running over several lines would
    // have cells moved between its lines (its record cut), so such a table is refused before
    // any line changes. The walk shows the document's progress, as the rewrite does; its Stop
    // changes nothing and is not told.
    {
        CDocProgress* progress = m_pEditProgress;
        if (progress)
            progress->Begin(ProgressTitle, nullptr, false, false, false);
        const ov::HRESULT cut = ov::sortdoc::RefuseRecordsOverLines(*this, 0, end, progress, true);
        if (progress)
            progress->End();
        if (cut == ov::sortdoc::E_SORT_COLUMNS_CUTS_RECORD)
            return E_REARRANGE_CUTS_RECORD;
        if (cut < 0)
            return cut;
    }

    // The layout that follows the order is made before any line changes, so that memory
    // running out for it fails the command with the text as it was: each output column
    // takes its input column's width and alignment (repeats copy them, dropped columns
    // go); the saved widths follow the order whether the widths are taken or fitted again.
    std::vector<int32_t> saved, pos;
    std::vector<uint8_t> align;
    saved.reserve(order.size());
    pos.reserve(order.size());
    align.reserve(order.size());
    int32_t sum = 0;
    for (const int c : order) {
        const size_t i = size_t(c);
        saved.push_back(i < m_anSavedSepWidth.size() ? m_anSavedSepWidth[i] : 0);
        sum += m_anSepPos[i] - (i ? m_anSepPos[i - 1] : 0);
        pos.push_back(sum);
        align.push_back(i < m_abColumnAlign.size() ? m_abColumnAlign[i] : 0);
    }

    CRangeRewrite rewrite(*this, 0, end - 1);
    const ov::HRESULT taken = rewrite.Begin();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    if (UsesTempFile())
        ReleasePendingLines();
    CDocProgress* progress = m_pEditProgress;
    if (progress) {
        progress->Begin(ProgressTitle, nullptr, false, false, false);
        progress->Start(ProgressEveryLines, end, ProgressMessage, false);
    }

    CSortColData data;
    data.m_nWholeFirst = 0;
    data.m_nFirst = 0;
    data.m_nEnd = end;
    data.m_pProgress = progress;
    data.m_bUseArena = 1;
    data.m_bRecycleArena = m_bColumnRecycleForTest ? 1 : 0;
    data.bFlushTempFile = 1;
    data.nForceSlots = m_nColumnSlotsForTest;
    data.nMinLinesForTest = m_nColumnMinLinesForTest;
    data.m_pSV = sv;
    data.m_pszDelimiter = sv->m_szDelimiter;
    data.m_nDelimiterLen = SepLength(*sv);
    data.m_vOrder = order;
    data.m_nNeedCells = maxIndex + 1;
    data.m_bRepeatColumn = repeat;
    data.m_nFaultLine = m_nColumnFaultLine;
    data.m_nFaultStatus = m_nColumnFaultStatus;
    m_bFileOrderIntact = 0;  // the workers' stores find it clear and leave it
    int64_t rewritten = 0;
    int32_t used = 0;
    const ov::HRESULT status = WalkMapViews<CSortColData, CSortColUniqData, &CDocCore::ThreadSortColumns>(
        this, data, &rewritten, ColumnsFileBacked(this) && m_File.IsOpen() ? 1 : 0, &used);
    if (threads)
        *threads = std::max(*threads, used);
    if (progress)
        progress->End();
    // Each column kept in its place and no line rewritten: the layout stays as it is.
    bool identity = rewritten == 0 && order.size() == m_anSepPos.size();
    for (size_t k = 0; identity && k < order.size(); ++k)
        identity = order[k] == int(k);
    if (status == 0 && !identity) {
        m_anSavedSepWidth = std::move(saved);
        m_anSepPos = std::move(pos);
        m_abColumnAlign = std::move(align);
        // Fitted again when the settings ask it; memory running out there leaves the
        // widths taken above (the text's step stands).
        if (g_HostSettings.m_bAdjustColumnAuto)
            (void)ov::RunNoMemoryScope([&] { AdjustColumnAuto(); });
    }
    return rewrite.FinishTold(status, RewrittenLines(status, rewritten));
}

ov::HRESULT CDocCore::PreSortColumns(std::vector<int>& order, uint32_t flags, int64_t keyLine, const char16_t* locale)
{
    const CSV* sv = GetSVFromMode(m_nCsvMode);
    if (!sv || m_nCodePage == 65540)
        return E_REFUSED;
    std::u16string line;
    std::vector<std::pair<int32_t, int32_t>> cells;
    if (m_bFastView) {
        if (!FastViewGetFullLine(keyLine, line) || line.empty())
            return E_REFUSED;
        std::vector<CBeginEnd> found;
        CsvColumnRangeOf(sv, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &found, nullptr,
                         nullptr);
        for (const CBeginEnd& c : found)
            cells.emplace_back(c.m_nBegin, c.m_nEnd);
    } else {
        CStrLine* rec = keyLine >= 0 && keyLine < GetLineCount() ? GetStrLine(keyLine) : nullptr;
        if (!rec)
            return E_REFUSED;
        line = rec->GetCString(this);
        GetColumnPosArray(line.data(), int32_t(line.size()), keyLine, 0, cells);
        if (cells.size() < m_anSepPos.size())
            return E_MISSING_CELLS;
    }
    const bool given = !order.empty();
    for (const int c : order)
        if (c < 0 || size_t(c) >= cells.size())
            return E_BAD_ARGUMENT;

    std::vector<int> index;
    std::vector<int> fresh;
    std::vector<size_t> picked;
    auto sort = [&] {
        // One copy of the line; each cell to sort becomes a NUL-terminated string in it.
        std::unique_ptr<char16_t[]> copy(new char16_t[line.size() + 33]);
        std::memcpy(copy.get(), line.data(), line.size() * 2);
        copy[line.size()] = 0;
        std::vector<const char16_t*> strings;
        const size_t count = given ? order.size() : cells.size();
        for (size_t k = 0; k < count; ++k) {
            const size_t c = given ? size_t(order[k]) : k;
            picked.push_back(c);
            strings.push_back(copy.get() + cells[c].first);
        }
        for (const size_t c : picked)
            copy[size_t(cells[c].second)] = 0;
        CNumRange* dateFormat = CreateSortDateFormat();
        const char16_t* localeId = dateFormat ? nullptr : ov::LocaleNameToId(locale);
        CSortKeyBuf buffer;
        CSortTextHeap* heap = nullptr;
        // The sort is the point: the type bit is always on; removing equal cells would
        // drop columns, so that bit is never passed.
        const unsigned sortFlags = (flags | SortListByType) & ~SortListRemoveDuplicates;
        SortSplitIndexHost(index, strings, sortFlags, locale, buffer, heap, localeId, dateFormat);
        delete heap;
        DeleteNumRange(dateFormat);
    };
    if (!ov::CallCatchNoMemory(sort))
        return ov::E_OUTOFMEMORY;
    for (const int i : index)
        fresh.push_back(given ? order[size_t(i)] : i);
    const bool removeEmpty = (flags & ov::ovSortRemoveEmpty) != 0;
    if (fresh.empty()) {
        if (!removeEmpty)
            return 1;
        for (size_t k = 0; k < picked.size(); ++k)
            fresh.push_back(given ? order[k] : int(k));
    }
    if (removeEmpty) {
        for (auto it = fresh.begin(); it != fresh.end(); ++it) {
            const auto& cell = cells[size_t(*it)];
            if (cell.first == cell.second) {
                fresh.erase(it);
                break;
            }
        }
    }
    bool identity = !given && fresh.size() == cells.size();
    for (size_t k = 0; identity && k < fresh.size(); ++k)
        identity = fresh[k] == int(k);
    order = std::move(fresh);
    return identity ? 1 : 0;
}

ov::HRESULT CDocCore::SortColumns(uint32_t flags, int64_t keyLine, const char16_t* locale)
{
    std::vector<int> order;
    const ov::HRESULT pre = PreSortColumns(order, flags, keyLine, locale);
    if (pre != 0)
        return pre;
    // A row running over several lines refuses the rearrangement (below) before any line
    // changes; for a sort of the columns it is told in the sort's words.
    int threads = 0;
    const ov::HRESULT status = RearrangeColumns(order, &threads);
    return status == E_REARRANGE_CUTS_RECORD ? ov::sortdoc::E_SORT_COLUMNS_CUTS_RECORD : status;
}

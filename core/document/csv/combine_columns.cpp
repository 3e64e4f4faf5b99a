// Combining columns: the per-line rewrite, the worker over storage x cell kind (nine
// instances of one template), the per-slot entry and CDocCore::CombineColumns inside the
// whole-range rewrite frame.

#include "core/document/csv/combine_columns.h"

#include "core/csv/cell_quote.h"
#include "core/csv/split_parts.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/column_arguments.h"
#include "core/document/csv/part_sort.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/memory/arena.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT S_TOO_LARGE_TO_UNDO = ov::HRESULT(0xA0000027u);
/// A combined cell the mode cannot hold.
constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
/// Longest new line text a worker stores.
constexpr int64_t LongestNewLine = 67108864;
constexpr uint32_t ProgressTitle = 538;
constexpr uint32_t ValidateLayout = 0x23;
constexpr uint32_t ValidateVisible = 0x04;
constexpr uint32_t ValidateFiltered = 0x40;
/// The kinds of the test seam.
constexpr uint8_t FaultStore = 0, FaultRead = 1, FaultBlock = 2;

bool CellHasUnits(const CBeginEnd& c)
{
    return c.m_nEnd > c.m_nBegin;
}

/// An escape mode's joining text that can stand between two cells' stored texts as it is:
/// not empty, without a backslash or a unit of the separator, so that it neither escapes
/// nor makes a separator with what is around it.
bool EscapeInsertStands(const CSV& sv, std::u16string_view insert)
{
    const std::u16string_view sep(sv.m_szDelimiter, size_t(SepLength(sv)));
    return !insert.empty() && insert.find(u'\\') == insert.npos && insert.find_first_of(sep) == insert.npos;
}

/// Decoding is on for the run F..L: a special cell in it (or the joining text in a quoted
/// mode, or one an escape mode must escape).
template <ECsvKind TKind>
bool RunIsSpecial(const CSV& sv, const char16_t* p, const std::vector<CBeginEnd>& cells, int32_t f, int32_t l,
                  const CCombineArgs& args)
{
    if (TKind == ECsvKind::Quote && args.m_bQuoteInsert)
        return true;
    if (TKind == ECsvKind::Escape && !EscapeInsertStands(sv, args.m_insert))
        return true;
    for (int32_t i = f; i <= l; ++i) {
        const char16_t* c = p + cells[size_t(i)].m_nBegin;
        const int32_t len = cells[size_t(i)].m_nEnd - cells[size_t(i)].m_nBegin;
        if (TKind == ECsvKind::Escape ? std::char_traits<char16_t>::find(c, size_t(len), u'\\') != nullptr
                                      : IsEnclosedCell(sv, c, len))
            return true;
    }
    return false;
}

/// The text of cell i for the combined cell: read when decoding is on, else as it stands.
std::u16string_view CellText(const CSV& sv, const char16_t* p, const CBeginEnd& c, bool decode,
                             std::u16string& scratch)
{
    if (!decode)
        return {p + c.m_nBegin, size_t(c.m_nEnd - c.m_nBegin)};
    ReadSplitCell(sv, p + c.m_nBegin, c.m_nEnd - c.m_nBegin, scratch);
    return scratch;
}

template <ECsvKind TKind>
void ConcatRun(const CSV& sv, const char16_t* p, int32_t f, int32_t l, bool decode, const CCombineArgs& args,
               CCombineScratch& s)
{
    const std::vector<CBeginEnd>& cells = s.m_cells;
    const bool removeEmpty = (args.m_nFlags & CombineRemoveEmpty) != 0;
    const bool sort = (args.m_nFlags & (SplitSortParts | SplitRemoveDuplicates)) != 0;
    s.m_combined.clear();
    if (!sort) {
        std::u16string scratch;
        for (int32_t i = f; i <= l; ++i) {
            const CBeginEnd& c = cells[size_t(i)];
            if (removeEmpty && !CellHasUnits(c))
                continue;
            if (i > f && (!removeEmpty || !s.m_combined.empty()))
                s.m_combined.append(args.m_insert);
            s.m_combined.append(CellText(sv, p, c, decode, scratch));
        }
        return;
    }
    // Collected first (reserved, so that no string moves while views of it are held).
    s.m_decoded.resize(size_t(l - f + 1));
    s.m_texts.clear();
    for (int32_t i = f; i <= l; ++i) {
        const CBeginEnd& c = cells[size_t(i)];
        if (removeEmpty && !CellHasUnits(c))
            continue;
        const std::u16string_view t = CellText(sv, p, c, decode, s.m_decoded[size_t(i - f)]);
        if (removeEmpty && t.empty())
            continue;
        s.m_texts.push_back(t);
    }
    if (!s.m_pSort)
        s.m_pSort = std::make_unique<CPartSort>(args.m_nFlags, s.m_pszLocale, s.m_pszLocaleId, s.m_pDateFormat);
    s.m_pSort->Apply(s.m_texts);
    for (size_t k = 0; k < s.m_texts.size(); ++k) {
        if (k)
            s.m_combined.append(args.m_insert);
        s.m_combined.append(s.m_texts[k]);
    }
}

template <ECsvKind TKind>
ECombineLine CombineLineBody(const CSV& sv, const char16_t* p, int32_t n, const CCombineArgs& args,
                             CCombineScratch& s, std::u16string& out)
{
    std::vector<CBeginEnd>& cells = s.m_cells;
    cells.clear();
    CsvColumnRangeOf(&sv, p, n, 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    if (cells.empty())
        cells.push_back({0, 0});  // an empty line is one empty cell
    const int32_t count = int32_t(cells.size());
    const int32_t f = args.m_nFirstCol;
    if (f < 0 || f >= count)
        return ECombineLine::NoRun;
    const int32_t l = std::min(count - 1, args.m_nLastCol);
    const int32_t prefixEnd = cells[size_t(f)].m_nBegin;
    const int32_t suffixStart = cells[size_t(l)].m_nEnd;
    out.assign(p, size_t(prefixEnd));
    if (args.m_nType == CombineCoalesce) {
        int32_t pick = l;
        for (int32_t i = f; i < l; ++i)
            if (CellHasUnits(cells[size_t(i)])) {
                pick = i;
                break;
            }
        out.append(p + cells[size_t(pick)].m_nBegin, size_t(cells[size_t(pick)].m_nEnd - cells[size_t(pick)].m_nBegin));
        out.append(p + suffixStart, size_t(n - suffixStart));
        return ECombineLine::Rewritten;
    }
    // A plain mode reads every separator as one: a joining text holding it cannot stand
    // inside a cell.
    if (TKind == ECsvKind::Plain && f < l &&
        args.m_insert.find(std::u16string_view(sv.m_szDelimiter, size_t(SepLength(sv)))) != std::u16string_view::npos)
        return ECombineLine::NotHeld;
    const bool decode = RunIsSpecial<TKind>(sv, p, cells, f, l, args);
    const bool plainJoin = (args.m_nFlags & (SplitSortParts | SplitRemoveDuplicates | CombineRemoveEmpty)) == 0;
    if (plainJoin && !decode && int32_t(args.m_insert.size()) == SepLength(sv)) {
        // In place: the separators between the cells become the joining text.
        out.assign(p, size_t(n));
        for (int32_t i = f; i < l; ++i)
            std::copy(args.m_insert.begin(), args.m_insert.end(), out.begin() + cells[size_t(i)].m_nEnd);
        if (TKind != ECsvKind::Plain || !IsEnclosedCell(sv, out.data() + prefixEnd, suffixStart - prefixEnd))
            return ECombineLine::Rewritten;
        out.assign(p, size_t(prefixEnd));  // enclosed: written below with a pair of its own
    }
    ConcatRun<TKind>(sv, p, f, l, decode, args, s);
    // A plain mode reads a cell enclosed in its quote without the pair: a combined text
    // that starts and ends with the quote gets a pair of its own.
    if (!decode &&
        !(TKind == ECsvKind::Plain && IsEnclosedCell(sv, s.m_combined.data(), int32_t(s.m_combined.size())))) {
        out.append(s.m_combined);
    } else if constexpr (TKind == ECsvKind::Escape) {
        if (!AppendEscapedCell(sv.m_szDelimiter, SepLength(sv), s.m_combined.data(), int64_t(s.m_combined.size()),
                               suffixStart < n, out))
            return ECombineLine::NotHeld;
    } else {
        AppendQuotedCell(sv, s.m_combined.data(), int64_t(s.m_combined.size()), out);
    }
    out.append(p + suffixStart, size_t(n - suffixStart));
    return ECombineLine::Rewritten;
}

/// The rewrite of one line, checked: the new line must read as the cells before the run,
/// the combined cell and the cells after it. A cell can read otherwise next to a new one
/// (a stray quote before the run opening a section that a quote of the combined cell
/// closes; a joining text that makes a separator with the units around it): a quoting
/// mode writes the cells so that they read the same, other modes refuse the run.
template <ECsvKind TKind>
ECombineLine CombineLineOf(const CSV& sv, const char16_t* p, int32_t n, const CCombineArgs& args,
                           CCombineScratch& s, std::u16string& out)
{
    const ECombineLine made = CombineLineBody<TKind>(sv, p, n, args, s, out);
    if (made != ECombineLine::Rewritten || !JoinMayReadOtherwise(sv, out))
        return made;
    const std::vector<CBeginEnd>& cells = s.m_cells;
    const size_t f = size_t(args.m_nFirstCol);
    const size_t l = std::min(cells.size() - 1, size_t(args.m_nLastCol));
    const size_t prefixEnd = size_t(cells[f].m_nBegin);
    const size_t suffixLen = size_t(n - cells[l].m_nEnd);
    std::vector<std::u16string_view> want;
    want.reserve(cells.size() - (l - f));
    for (size_t i = 0; i < f; ++i)
        want.emplace_back(p + cells[i].m_nBegin, size_t(cells[i].m_nEnd - cells[i].m_nBegin));
    want.push_back(std::u16string_view(out).substr(prefixEnd, out.size() - suffixLen - prefixEnd));
    for (size_t i = l + 1; i < cells.size(); ++i)
        want.emplace_back(p + cells[i].m_nBegin, size_t(cells[i].m_nEnd - cells[i].m_nBegin));
    return KeepLineReadingAs(sv, out, want) ? made : ECombineLine::NotHeld;
}

/// The worker of one storage and cell kind: the slot's blocks of lines, each line read,
/// rewritten and stored; 0 when it stored a line, 1 when none, else the first failure.
template <EColStorage TStorage, ECsvKind TKind>
int32_t ThreadCombineColsSub(CDocCore* doc, CCombineColData* data, CCombineColUniqData* slot)
{
    const CSV& sv = *data->m_pSV;
    const bool mapped = data->bMappedView != 0;
    const bool tempFile = TStorage != EColStorage::Mem && doc->UsesTempFile();
    CColText text;
    int32_t status = 1;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        for (int64_t y = first; y < end; ++y) {
            CStrLine* rec = doc->RecordAt(y);
            const bool read = rec && !(data->m_nFaultKind == FaultRead && y == data->m_nFaultLine) &&
                              (mapped ? ReadColumnLine<TStorage, true>(doc, rec, slot->m_bufRead,
                                                                       slot->pThreadContext, text)
                                      : ReadColumnLine<TStorage, false>(doc, rec, slot->m_bufRead,
                                                                        slot->pThreadContext, text));
            if (!read) {
                // An unread line is never combined as an empty one; told in the words of
                // its cause (a changed file, a lost line file, memory).
                status = rec ? LineUnreadStatus(*doc) : E_REFUSED;
                break;
            }
            const char16_t* p = text.p ? text.p : u"";
            // A line without the run, or one the combine leaves as it is, is not stored.
            const ECombineLine made = CombineLineOf<TKind>(sv, p, text.n, data->m_args, slot->m_scratch, slot->m_out);
            if (made == ECombineLine::NotHeld) {
                status = E_CELL_NOT_HELD;
                break;
            }
            if (made == ECombineLine::NoRun || std::u16string_view(slot->m_out) == std::u16string_view(p, size_t(text.n)))
                continue;
            if (int64_t(slot->m_out.size()) > LongestNewLine) {
                status = E_LINES_TOO_LARGE;  // refused before the line is stored
                break;
            }
            const bool fault = y == data->m_nFaultLine;
            if (fault && data->m_nFaultKind == FaultStore) {
                if (data->m_nFaultStatus == ov::E_OUTOFMEMORY)
                    ov::RaiseNoMemory();
                status = data->m_nFaultStatus;
                break;
            }
            if (!tempFile) {
                CMyHeap2Base* heap = fault && data->m_nFaultKind == FaultBlock ? nullptr : slot->pHeap;
                if (!StoreLineInMemory(rec, slot->m_out, heap)) {
                    status = ov::E_OUTOFMEMORY;
                    break;
                }
            } else if (fault && data->m_nFaultKind == FaultBlock) {
                status = ov::E_OUTOFMEMORY;  // the staging buffer has no room
                break;
            } else {
                slot->pThreadContext->m_nLine = y;
                const ov::HRESULT stored = rec->StoreTextInLineFile(doc, slot->m_out.data(),
                                                                    int32_t(slot->m_out.size()), *slot->pThreadContext);
                if (ov::Failed(stored)) {
                    status = stored;
                    break;
                }
            }
            status = 0;
            ++slot->nCount;
        }
    } while (status >= 0 && ClaimNextBlock(*data, first, end));
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return status;
}

template <EColStorage TStorage>
int32_t SelectCombineKind(CDocCore* doc, CCombineColData* data, CCombineColUniqData* slot)
{
    switch (CsvKindOf(*data->m_pSV)) {
    case ECsvKind::Escape:
        return ThreadCombineColsSub<TStorage, ECsvKind::Escape>(doc, data, slot);
    case ECsvKind::Quote:
        return ThreadCombineColsSub<TStorage, ECsvKind::Quote>(doc, data, slot);
    case ECsvKind::Plain:
        break;
    }
    return ThreadCombineColsSub<TStorage, ECsvKind::Plain>(doc, data, slot);
}

/// The layout after combining first..last by hand: the array reaches last, and the entries
/// of first..last - 1 go, so the combined column keeps the right edge of the last.
void CombineSepPositions(CDocCore& doc, int32_t first, int32_t last)
{
    doc.ResizeSepPos(last);
    std::vector<int32_t>& pos = doc.m_anSepPos;
    if (size_t(last) < pos.size() && first < last)
        pos.erase(pos.begin() + first, pos.begin() + last);
    std::vector<uint8_t>& align = doc.m_abColumnAlign;
    if (size_t(first) < align.size() && first < last)
        align.erase(align.begin() + first, align.begin() + std::min<ptrdiff_t>(last, ptrdiff_t(align.size())));
}

/// The saved widths of the combined columns go (the combined column keeps the last one's),
/// whether the positions are shifted or fitted again.
void CombineSavedWidths(CDocCore& doc, int32_t first, int32_t last)
{
    std::vector<int32_t>& saved = doc.m_anSavedSepWidth;
    if (size_t(first) < saved.size() && first < last)
        saved.erase(saved.begin() + first, saved.begin() + std::min<ptrdiff_t>(last, ptrdiff_t(saved.size())));
}

}  // namespace

CCombineScratch::CCombineScratch() = default;
CCombineScratch::~CCombineScratch() = default;

ECombineLine CombineColumnsLine(const CSV& mode, const char16_t* text, int32_t n, const CCombineArgs& args,
                                CCombineScratch& scratch, std::u16string& out)
{
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        return CombineLineOf<ECsvKind::Escape>(mode, text, n, args, scratch, out);
    case ECsvKind::Quote:
        return CombineLineOf<ECsvKind::Quote>(mode, text, n, args, scratch, out);
    case ECsvKind::Plain:
        break;
    }
    return CombineLineOf<ECsvKind::Plain>(mode, text, n, args, scratch, out);
}

CCombineColUniqData::~CCombineColUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CCombineColUniqData::Initialize(CDocCore* doc, CCombineColData* data)
{
    m_scratch.m_nSortFlags = data->m_args.m_nFlags;
    m_scratch.m_pszLocale = data->m_pszLocale;
    m_scratch.m_pszLocaleId = data->m_pszLocaleId;
    m_scratch.m_pDateFormat = data->m_pDateFormat;
    if (!StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        return 0;
    m_bufRead.GetBuf(int(ColumnLineUnits(doc)));
    return 0;
}

int32_t CDocCore::ThreadCombineCols(CCombineColData* data, CCombineColUniqData* slot)
{
    return RunColumnWorker(this, data, slot, [&](auto storage) { return SelectCombineKind<storage.value>(this, data, slot); });
}

ov::HRESULT CDocCore::CombineColumns(int32_t firstColumn, int32_t lastColumn, uint32_t kind, const char16_t* insert,
                                     uint32_t sortFlags, const char16_t* locale)
{
    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    // A script passes the columns on unchecked.
    for (const int32_t column : {firstColumn, lastColumn})
        if (const ov::HRESULT refused = CheckColumnArgument(*this, column, u"Combine Columns");
            refused < 0)
            return refused;
    if (lastColumn < firstColumn)
        return E_BAD_ARGUMENT;
    if (m_bReadOnly || IsReading() || IsCellEditVetoed())
        return E_REFUSED;
    const CSV* sv = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!sv || (ColumnsFileBacked(this) && m_nFileCodePage == 65540))
        return E_REFUSED;
    if (!insert)
        insert = u"";
    if (!locale)
        locale = u"";

    int64_t count = GetLogicalLines();
    // An empty last line is not combined.
    if (count > 0 && GetLineLength(count - 1, true) == 0)
        --count;
    if (count <= 0)
        return 1;

    GetEditState().m_bNewUndoGroup = true;
    CRangeRewrite rewrite(*this, 0, count - 1);
    const ov::HRESULT taken = rewrite.Begin();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    CDocProgress* progress = StartColumnRun(this, ProgressTitle, count);

    CCombineColData data;
    SetUpColumnRun(this, data, 0, count, progress);
    data.m_pSV = sv;
    data.m_args.m_nFirstCol = firstColumn;
    data.m_args.m_nLastCol = lastColumn;
    data.m_args.m_insert = insert;
    data.m_args.m_nType = int32_t(kind & 0xF) == CombineCoalesce ? CombineCoalesce : CombineConcat;
    data.m_args.m_nFlags = sortFlags;
    data.m_args.m_bQuoteInsert = SplitTextForcesQuotes(*sv, data.m_args.m_insert);
    data.m_pszLocale = locale;
    CNumRange* dateFormat = (sortFlags & SplitSortParts) ? CreateSortDateFormat() : nullptr;
    data.m_pDateFormat = dateFormat;
    data.m_pszLocaleId = dateFormat ? nullptr : ov::LocaleNameToId(locale);
    data.m_nFaultLine = m_nColumnFaultLine;
    data.m_nFaultStatus = m_nColumnFaultStatus;
    data.m_nFaultKind = m_nColumnFaultKind;
    m_bFileOrderIntact = 0;
    int64_t stored = 0;
    int32_t used = 0;
    const int driverKind = UsesTempFile() ? 2 : 0;
    ov::HRESULT status = WalkMapViews<CCombineColData, CCombineColUniqData, &CDocCore::ThreadCombineCols>(
        this, data, &stored, driverKind, &used);
    if (status >= 0)
        status = stored > 0 ? 0 : 1;
    DeleteNumRange(dateFormat);

    if (status == 0) {
        CombineSavedWidths(*this, firstColumn, lastColumn);
        if (g_HostSettings.m_bAdjustColumnAuto) {
            uint32_t options = ValidateLayout;
            if (g_HostSettings.m_bAdjustColumnVisible)
                options |= ValidateVisible;
            if (IsFilterApplied())
                options |= ValidateFiltered;
            ValidateCsv(0, 0, -1, options);
        } else {
            CombineSepPositions(*this, firstColumn, lastColumn);
        }
    }
    const int64_t changed = RewrittenLines(status, stored);
    status = rewrite.FinishTold(status, changed);
    if (progress)
        progress->End();
    time.Show(used, nullptr);
    return status;
}

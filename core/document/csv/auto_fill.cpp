// Auto fill of a column: the entry (checks, the whole-range rewrite frame, progress), the
// per-worker body, the six dispatchers and one worker template over storage (line reader
// and store), mode (the value policy: a series number from the line's index, or value k
// mod n), cell kind and separator kind (the locator of cell_locate.h). Values are written
// as given: the caller quotes them where it wants quotes.

#include "core/document/csv/auto_fill.h"

#include "core/csv/cell_locate.h"
#include "core/csv/cell_count.h"
#include "core/csv/cell_quote.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/column_arguments.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr ov::HRESULT E_REFUSED = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT S_TOO_LARGE_TO_UNDO = static_cast<ov::HRESULT>(0xA0000027u);
/// The longest line a fill may make; a test lowers it.
std::atomic<int64_t> g_nFillLongestLine{MaxLineUnits};
constexpr uint32_t ProgressTitle = 541;

/// Calls visit(line, hidden) for every line of [first, end).
template <class TVisit>
void VisitHidden(const CDocCore* doc, int64_t first, int64_t end, TVisit&& visit)
{
    end = std::min<int64_t>(end, doc->GetLineCount());
    if (first >= end)
        return;
    CStrLineArray::CIterator it;
    it.Init(doc->m_aLines, first, end, 1, first, true);
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec;
        if (it.m_pCur) {
            rec = reinterpret_cast<const CStrLine*>(it.m_pCur);
            it.Next();
        } else {
            rec = doc->RecordAt(y);
        }
        visit(y, !rec || (rec->m_byFlags & LINE_HIDDEN) != 0);
    }
}

/// Lines of [first, end) the filter shows (before any worker runs).
int64_t ShownLinesBetween(const CDocCore* doc, int64_t first, int64_t end)
{
    int64_t shown = 0;
    VisitHidden(doc, first, end, [&](int64_t, bool hidden) { shown += !hidden; });
    return shown;
}

/// A line's text is held in a block of its own that the worker may write in place.
template <EColStorage TStorage>
bool WritableInMemory(const CDocCore* doc, const CStrLine* rec)
{
    return (TStorage == EColStorage::Mem || (rec->m_pText && !doc->UsesTempFile()));
}

/// Stores a line's new text: in its own block when that is long enough (lines held in
/// memory), else in a block of the worker's arena or, with a temporary line file, through
/// the line store. 0, 0x8007000E when the arena has no room, or the store's failure.
template <EColStorage TStorage>
ov::HRESULT StoreLine(CDocCore* doc, CAutoFillUniqData* slot, CStrLine* rec, int64_t line, const char16_t* text,
                      int64_t n, bool arenaFault)
{
    if (WritableInMemory<TStorage>(doc, rec)) {
        if (n == 0) {
            rec->m_pText = &EmptyStrStruct;
        } else {
            if (!rec->m_pText || rec->m_pText == &EmptyStrStruct || rec->m_pText->m_nLen < n) {
                StrStruct* block = arenaFault ? nullptr : doc->AllocText(n, slot->pHeap);
                if (!block)
                    return ov::E_OUTOFMEMORY;
                ++slot->m_nArenaBlocks;
                rec->m_pText = block;
            }
            std::memmove(rec->m_pText->Text(), text, size_t(n) * 2);
            rec->m_pText->Text()[n] = 0;
            rec->m_pText->m_nLen = int32_t(n);
        }
        MarkLineModified(rec);
        if (doc->m_bFileOrderIntact)
            doc->m_bFileOrderIntact = 0;
        return 0;
    }
    if (arenaFault)
        return ov::E_OUTOFMEMORY;
    slot->pThreadContext->m_nLine = line;
    return rec->StoreTextInLineFile(doc, text, int32_t(n), *slot->pThreadContext);
}

template <EColStorage TStorage>
bool ReadLine(CDocCore* doc, const CAutoFillData* data, CStrLine* rec, CAutoFillUniqData* slot, CColText& text)
{
    if (data->bMappedView)
        return ReadColumnLine<TStorage, true>(doc, rec, slot->m_bufLine, slot->pThreadContext, text);
    return ReadColumnLine<TStorage, false>(doc, rec, slot->m_bufLine, slot->pThreadContext, text);
}

/// Whether a written value ends in a backslash (in an escape mode it would take a
/// separator after it in).
bool EndsInBackslash(const std::u16string& value)
{
    return !value.empty() && value.back() == u'\\';
}

/// The cell of a column by the mode's kind; the separator kind fixes the search.
template <ECsvKind TKind, EFillSep TSep>
CCellSpot LocateFillCell(const CSV& mode, const char16_t* text, int32_t len, int32_t column)
{
    if constexpr (TKind == ECsvKind::Plain && TSep == EFillSep::Char) {
        int cellLen = 0, reached = 0;
        const int start = GetOneColumnPosAdjust_TN(text, len, column, &cellLen, &reached, mode.m_szDelimiter[0]);
        if (reached == column)
            return {start, cellLen, column};
        return {len, 0, reached};
    } else {
        return LocateCell<TKind>(mode, text, len, column);
    }
}

/// Whether the value cell[at, end) reads back as one cell: a whole cell before a
/// separator when one follows, else a last cell with no separator in it.
bool SeriesValueHeld(const CSV& mode, const std::u16string& cell, size_t at, bool followed)
{
    const int64_t n = int64_t(cell.size() - at);
    if (n > INT32_MAX)
        return false;
    return followed ? StoredCellHeld(mode, cell.data() + at, n)
                    : CsvCountSeparators(&mode, cell.data() + at, int32_t(n)) == 0;
}

/// A series value whose number made the separator is protected where the mode can: a
/// quoting mode quotes it (unless its prefix already opens a quote), an escape mode
/// escapes the number; a plain mode cannot. False when the value still does not read
/// back as one cell. Raises out of memory.
template <ECsvKind TKind>
bool GuardSeriesCell(const CSV& mode, std::u16string& cell, size_t at, const std::u16string& prefix,
                     const std::u16string& suffix, int64_t number, int32_t digits, bool followed)
{
    if (SeriesValueHeld(mode, cell, at, followed))
        return true;
    if constexpr (TKind == ECsvKind::Plain) {
        return false;
    } else {
        std::u16string value;
        if constexpr (TKind == ECsvKind::Quote) {
            if (!prefix.empty() && prefix[0] == mode.m_chQ)
                return false;
            value.assign(cell, at, std::u16string::npos);
        } else {
            value = prefix;
            std::u16string digitsText;
            AppendSeriesNumber(number, digits, digitsText);
            AppendQuotedCell(mode, digitsText.data(), int64_t(digitsText.size()), value);
            value += suffix;
        }
        cell.resize(at);
        if constexpr (TKind == ECsvKind::Quote)
            AppendQuotedCell(mode, value.data(), int64_t(value.size()), cell);
        else
            cell += value;
        return SeriesValueHeld(mode, cell, at, followed);
    }
}

}  // namespace

int64_t FillLongestLine() { return g_nFillLongestLine.load(std::memory_order_relaxed); }

CFillLongestLineForTest::CFillLongestLineForTest(int64_t units)
    : m_nBefore(g_nFillLongestLine.exchange(units, std::memory_order_relaxed))
{
}

CFillLongestLineForTest::~CFillLongestLineForTest() { g_nFillLongestLine.store(m_nBefore, std::memory_order_relaxed); }

void AppendSeriesNumber(int64_t number, int32_t digits, std::u16string& out)
{
    static constexpr char16_t Digits[] = u"0123456789";
    char16_t run[24];
    int n = 0;
    const bool negative = number < 0;
    // The magnitude in unsigned arithmetic: the most negative value has no positive twin.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(number) : uint64_t(number);
    do {
        run[n++] = Digits[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        run[n++] = u'-';
    } else if (digits > n) {
        // The zeros in front go in after the digits, before the run is turned round.
        const size_t zeros = size_t(digits - n);
        std::reverse(run, run + n);
        out.append(zeros, u'0');
        out.append(run, size_t(n));
        return;
    }
    std::reverse(run, run + n);
    out.append(run, size_t(n));
}

void IndexShownLines(const CDocCore* doc, CAutoFillData& data, int64_t first, int64_t end)
{
    const int64_t n = std::max<int64_t>(end - first, 0);
    const size_t words = size_t((n + 63) / 64);
    data.m_hiddenBits.assign(words, 0);
    data.m_shownBefore.assign(words + 1, 0);
    VisitHidden(doc, first, end, [&](int64_t y, bool hidden) {
        if (hidden)
            data.m_hiddenBits[size_t((y - first) >> 6)] |= uint64_t(1) << ((y - first) & 63);
    });
    for (size_t w = 0; w < words; ++w) {
        const int bits = int(std::min<int64_t>(64, n - int64_t(w) * 64));
        data.m_shownBefore[w + 1] = data.m_shownBefore[w] + bits - std::popcount(data.m_hiddenBits[w]);
    }
}

int64_t ShownLinesBefore(const CAutoFillData& data, int64_t line)
{
    const int64_t i = line - data.m_nWholeFirst;
    if (i <= 0)
        return 0;
    const size_t w = size_t(i >> 6);
    const int b = int(i & 63);
    int64_t shown = data.m_shownBefore[std::min(w, data.m_shownBefore.size() - 1)];
    if (b && w < data.m_hiddenBits.size())
        shown += b - std::popcount(data.m_hiddenBits[w] & ((uint64_t(1) << b) - 1));
    return shown;
}

CAutoFillUniqData::~CAutoFillUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CAutoFillUniqData::Initialize(CDocCore* doc, CAutoFillData* /*data*/)
{
    if (StartColumnSlot(doc, *this, EColumnHeap::Given)) {
        const int64_t longest = ColumnLineUnits(doc, true);
        m_bufLine.GetBuf(int(longest));
        if (doc->UsesTempFile())
            m_bufNew.reserve(size_t(longest));
    }
    return 0;
}

template <EColStorage TStorage, EFillMode TMode, ECsvKind TKind, EFillSep TSep>
int32_t AutoFill_SetColumn1(CDocCore* doc, CAutoFillData* data, CAutoFillUniqData* slot)
{
    const CSV& mode = *data->m_pMode;
    const char16_t* sep = mode.m_szDelimiter;
    const int32_t sepLen = TSep == EFillSep::Char ? 1 : mode.m_nDelimiterLen;
    const int32_t column = data->m_nColumn;
    const bool skipHidden = data->m_bSkipHidden;
    const int64_t longest = FillLongestLine();
    // Worker-local copies of what every line reads.
    const std::u16string prefix = TMode == EFillMode::Series ? data->m_strPrefix : std::u16string();
    const std::u16string suffix = TMode == EFillMode::Series ? data->m_strSuffix : std::u16string();
    const std::vector<std::u16string>* values = data->m_pValues;
    const int64_t count = TMode == EFillMode::Copy && values ? int64_t(values->size()) : 0;
    if (TMode == EFillMode::Copy && count < 1)
        return E_FILL_BAD_ARGUMENT;
    // Every number of a series ends the same way: in its suffix's last unit, or a digit.
    const bool seriesEndsInEscape = TMode == EFillMode::Series && EndsInBackslash(suffix);
    std::u16string cell;
    cell.reserve(size_t(TMode == EFillMode::Series ? std::max(data->m_nDigits, 0) + prefix.size() + suffix.size()
                                                   : size_t(data->m_nMaxValueLen)) +
                 data->m_strSeparators.size() + 112);
    std::u16string probe;
    std::u16string& line = slot->m_bufNew;
    CColText text;
    int32_t status = 0;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    for (;;) {
        // The index of the range's first line, recounted at every claim: the values do not
        // depend on how the lines were split.
        const int64_t k = skipHidden ? ShownLinesBefore(*data, first) : first - data->m_nWholeFirst;
        int64_t number = 0;
        int64_t value = 0;
        if constexpr (TMode == EFillMode::Series) {
            // The entry checked that every number of the run is representable.
            number = int64_t(uint64_t(data->m_llStart) + uint64_t(k) * uint64_t(data->m_llStep));
        } else {
            value = k % count;
        }
        for (int64_t y = first; y < end; ++y) {
            CStrLine* rec = doc->RecordAt(y);
            if (!rec) {
                status = E_REFUSED;
                break;
            }
            if (skipHidden && (rec->m_byFlags & LINE_HIDDEN))
                continue;
            // A line whose text cannot be had stops the fill; it is never taken as empty.
            if (!ReadLine<TStorage>(doc, data, rec, slot, text)) {
                status = LineUnreadStatus(*doc);  // a changed file, a lost line file, memory
                break;
            }
            const char16_t* p = text.p ? text.p : u"";
            const int32_t len = text.n;
            int64_t s = 0, e = 0, missing = column;
            if (len > 0) {
                const CCellSpot spot = LocateFillCell<TKind, TSep>(mode, p, len, column);
                if (spot.m_nReached == column) {
                    s = spot.m_nStart;
                    e = spot.m_nStart + spot.m_nLength;
                    missing = 0;
                } else {
                    s = e = len;
                    missing = column - spot.m_nReached;
                    // The filler starts with a separator after the line's last cell: a
                    // cell ending in a backslash (escape modes), in an open quote or in
                    // the first units of a longer separator would take it in, and the new
                    // cell would land elsewhere.
                    probe.assign(p, size_t(len));
                    probe.append(sep, size_t(sepLen));
                    const int32_t next = spot.m_nReached + 1;
                    const CCellSpot padded = LocateFillCell<TKind, TSep>(mode, probe.data(), int32_t(probe.size()), next);
                    if (padded.m_nReached != next || padded.m_nStart != int32_t(probe.size())) {
                        status = E_FILL_CELL_NOT_HELD;
                        break;
                    }
                }
            }
            // An escape mode cannot hold a value ending in a backslash before a separator
            // (the backslash would take it in and the cell would read as one with the
            // next); as the line's last cell it is held.
            if constexpr (TKind == ECsvKind::Escape) {
                const bool followed = missing == 0 && e < len;
                const bool endsInEscape = TMode == EFillMode::Series ? seriesEndsInEscape
                                                                     : EndsInBackslash((*values)[size_t(value)]);
                if (followed && endsInEscape) {
                    status = E_FILL_CELL_NOT_HELD;
                    break;
                }
            }
            cell.assign(data->m_strSeparators, 0, size_t(missing) * size_t(sepLen));
            if constexpr (TMode == EFillMode::Series) {
                const size_t at = cell.size();
                cell += prefix;
                AppendSeriesNumber(number, data->m_nDigits, cell);
                cell += suffix;
                if (data->m_bGuardNumbers && !GuardSeriesCell<TKind>(mode, cell, at, prefix, suffix, number,
                                                                     data->m_nDigits, missing == 0 && e < len)) {
                    status = E_FILL_CELL_NOT_HELD;
                    break;
                }
                // Past the run's last line the next number is never written: wrapping is
                // harmless there.
                number = int64_t(uint64_t(number) + uint64_t(data->m_llStep));
            } else {
                cell += (*values)[size_t(value)];
                if (++value == count)
                    value = 0;
            }
            const int64_t newLen = int64_t(len) - (e - s) + int64_t(cell.size());
            if (newLen > longest && newLen > len) {
                status = E_FILL_TOO_LONG;
                break;
            }
            if (data->m_bCheckOnly)
                continue;
            bool arenaFault = false;
            if (y == data->m_nFaultLine) {
                switch (data->m_eFault) {
                case EAutoFillFault::Store:
                    status = data->m_nFaultStatus;
                    break;
                case EAutoFillFault::OutOfMemory:
                    ov::RaiseNoMemory();  // the escape, as a failing allocation raises it
                    break;
                case EAutoFillFault::Arena:
                    arenaFault = true;
                    break;
                case EAutoFillFault::Flush:
                    slot->m_bFlushFault = true;
                    break;
                case EAutoFillFault::None:
                    break;
                }
                if (status < 0)
                    break;
            }
            const std::u16string_view old(p + s, size_t(e - s));
            if (missing == 0 && old == std::u16string_view(cell))
                continue;  // the cell holds the value already
            if (missing == 0 && int64_t(cell.size()) == e - s && rec->m_pText && rec->m_pText != &EmptyStrStruct &&
                WritableInMemory<TStorage>(doc, rec) && !arenaFault) {
                // Same length: written over the old cell, nothing else copied.
                std::memcpy(rec->m_pText->Text() + s, cell.data(), cell.size() * 2);
                MarkLineModified(rec);
                if (doc->m_bFileOrderIntact)
                    doc->m_bFileOrderIntact = 0;
                ++slot->nCount;  // counted as it is stored: an escape later keeps the count
                continue;
            }
            line.assign(p, size_t(s));
            line += cell;
            line.append(p + e, size_t(len - e));
            const ov::HRESULT stored =
                StoreLine<TStorage>(doc, slot, rec, y, line.data(), int64_t(line.size()), arenaFault);
            if (ov::Failed(stored)) {
                status = stored;
                break;
            }
            ++slot->nCount;
        }
        if (status < 0) {
            data->m_bStop.store(true, std::memory_order_relaxed);
            break;
        }
        if (!ClaimNextBlock(*data, first, end))
            break;
    }
    data->m_nArenaBlocks.fetch_add(slot->m_nArenaBlocks, std::memory_order_relaxed);
    slot->m_nArenaBlocks = 0;
    return status;
}

template <EColStorage TStorage, EFillMode TMode>
int32_t AutoFill_SetColumn1(CDocCore* doc, CAutoFillData* data, CAutoFillUniqData* slot)
{
    const bool oneUnit = data->m_pMode->m_nDelimiterLen == 1;
    switch (CsvKindOf(*data->m_pMode)) {
    case ECsvKind::Escape:
        return oneUnit ? AutoFill_SetColumn1<TStorage, TMode, ECsvKind::Escape, EFillSep::Char>(doc, data, slot)
                       : AutoFill_SetColumn1<TStorage, TMode, ECsvKind::Escape, EFillSep::Str>(doc, data, slot);
    case ECsvKind::Quote:
        return oneUnit ? AutoFill_SetColumn1<TStorage, TMode, ECsvKind::Quote, EFillSep::Char>(doc, data, slot)
                       : AutoFill_SetColumn1<TStorage, TMode, ECsvKind::Quote, EFillSep::Str>(doc, data, slot);
    case ECsvKind::Plain:
        break;
    }
    return oneUnit ? AutoFill_SetColumn1<TStorage, TMode, ECsvKind::Plain, EFillSep::Char>(doc, data, slot)
                   : AutoFill_SetColumn1<TStorage, TMode, ECsvKind::Plain, EFillSep::Str>(doc, data, slot);
}

int32_t CDocCore::AutoFill_SetColumn1(CAutoFillData* data, CAutoFillUniqData* slot)
{
    const bool series = data->m_nMode == AutoFillSeries;
    auto select = [&](auto storage) -> int32_t {
        if (data->m_nMode != AutoFillCopy && data->m_nMode != AutoFillSeries)
            return E_FILL_UNEXPECTED;
        // Skipping hidden lines needs the index of them taken before the run.
        if (data->m_bSkipHidden && data->m_shownBefore.empty())
            return E_FILL_UNEXPECTED;
        const int32_t status = series ? ::AutoFill_SetColumn1<storage.value, EFillMode::Series>(this, data, slot)
                                      : ::AutoFill_SetColumn1<storage.value, EFillMode::Copy>(this, data, slot);
        if (status < 0)
            data->m_bStop.store(true, std::memory_order_relaxed);
        return status;
    };
    return RunColumnWorker(this, data, slot, select, [slot] { return slot->m_bFlushFault; });
}

ov::HRESULT CDocCore::AutoFill_SetColumn(int32_t kind, int32_t column, int64_t first, int64_t end,
                                         const std::vector<std::u16string>* values, const std::u16string& prefix,
                                         const std::u16string& suffix, int64_t start, int64_t step, int32_t digits,
                                         int32_t* threads, const char16_t* oldText, int64_t oldLength)
{
    const CSV* sv = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!sv)
        return E_FILL_UNEXPECTED;
    if (kind != AutoFillCopy && kind != AutoFillSeries)
        return E_FILL_UNEXPECTED;
    if (sv->m_nDelimiterLen < 1 || m_bReadOnly || IsCellEditVetoed())
        return E_REFUSED;
    if (IsReading())
        return E_PASS_ABORTED;
    if (ColumnsFileBacked(this) && m_nFileCodePage == 65540)
        return E_FILL_NOT_FOR_STORAGE;
    if (first < 0 || end < first || end > GetLineCount())
        return E_FILL_BAD_ARGUMENT;
    // The filler and the padded numbers are made per worker and per line: the column and
    // the digits are checked against the document before either is made.
    if (const ov::HRESULT refused = CheckColumnArgument(*this, column, u"Fill");
        refused < 0)
        return refused;
    if (kind == AutoFillSeries)
        if (const ov::HRESULT refused = CheckCountArgument(*this, digits, 0, MostPaddedDigits, u"digits", u"Fill");
            refused < 0)
            return refused;
    // The filler of a short line is the separator `column` times: refused before it is made
    // when it would pass the longest line.
    if (int64_t(column) * sv->m_nDelimiterLen > FillLongestLine())
        return E_FILL_TOO_LONG;
    const bool series = kind == AutoFillSeries;
    // Copying from an empty list has no value k mod n.
    if (!series && (!values || values->empty()))
        return E_FILL_BAD_ARGUMENT;
    // A line break inside a value would put two lines into one line record.
    auto holdsBreak = [](const std::u16string& t) {
        return t.find_first_of(u"\r\n") != std::u16string::npos;
    };
    // A value is written as given (the caller quotes or escapes it, and may write several
    // cells at once). In an escape mode a value ending in a backslash would take a
    // separator after it in and move the cells behind it: the workers refuse it on a line
    // where a cell follows the column (the run then puts every line back), and write it
    // as a line's last cell.
    ov::HRESULT checked = 0;
    int64_t longestValue = 0;
    auto check = [&] {
        if (series) {
            if (holdsBreak(prefix) || holdsBreak(suffix))
                checked = E_FILL_CELL_NOT_HELD;
            return;
        }
        for (const std::u16string& v : *values) {
            if (holdsBreak(v)) {
                checked = E_FILL_CELL_NOT_HELD;
                return;
            }
            longestValue = std::max<int64_t>(longestValue, int64_t(v.size()));
        }
    };
    if (!ov::CallCatchNoMemory(check))
        return ov::E_OUTOFMEMORY;
    if (checked < 0)
        return checked;
    if (end == first)
        return 1;
    const bool skipHidden = IsFilterApplied();
    const int64_t shown = skipHidden ? ShownLinesBetween(this, first, end) : end - first;
    if (shown < 1)
        return 1;
    if (series) {
        // The numbers run from start to start + (shown - 1) x step: both ends representable,
        // every number between them is.
        int64_t span = 0, last = 0;
        if (__builtin_mul_overflow(shown - 1, step, &span) || __builtin_add_overflow(start, span, &last))
            return E_FILL_BAD_ARGUMENT;
    }

    // A failed fill leaves the document as before: the caller's copy of the old text (its
    // own undo step) or the frame's (the frame records the step).
    const bool enclosed = oldText == CRangeRewrite::EnclosingFrameText();
    CRangeRewrite rewrite(*this, first, end - 1);
    const ov::HRESULT taken =
        oldText ? rewrite.Begin(oldText, enclosed ? 0 : oldLength) : rewrite.Begin();
    if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    // Without old text to put back, a refusal (a cell the mode cannot hold, a short line
    // taking the filler in, a line grown too long) is found before any line changes.
    const bool checkFirst = enclosed ? oldLength == AutoFillFrameKeepsNoText : !rewrite.KeepsOldText();
    CDocProgress* progress = StartColumnRun(this, ProgressTitle, end - first);

    std::u16string separators;
    ov::HRESULT status = 0;
    int64_t rewritten = 0;
    int32_t used = 0;
    const bool guardNumbers =
        series && std::u16string_view(sv->m_szDelimiter, size_t(sv->m_nDelimiterLen)).find_first_of(u"-0123456789") !=
                      std::u16string_view::npos;
    // The run's record; a check pass gets one of its own.
    auto setUp = [&](CAutoFillData& data, bool checkOnly) {
        SetUpColumnRun(this, data, first, end, progress);
        data.m_pValues = series ? nullptr : values;
        if (series) {
            data.m_strPrefix = prefix;
            data.m_strSuffix = suffix;
        }
        data.m_strSeparators = separators;
        data.m_llStart = start;
        data.m_llStep = step;
        data.m_nDigits = digits;
        data.m_nColumn = column;
        data.m_nMaxValueLen = int32_t(std::min<int64_t>(longestValue, INT32_MAX));
        data.m_nMode = kind;
        data.m_bSkipHidden = skipHidden;
        data.m_bGuardNumbers = guardNumbers;
        data.m_bCheckOnly = checkOnly;
        data.m_pMode = sv;
        if (skipHidden)
            IndexShownLines(this, data, first, end);
    };
    CAutoFillData data, checkData;
    auto prepare = [&] {
        separators.reserve(size_t(column) * size_t(sv->m_nDelimiterLen));
        for (int32_t c = 0; c < column; ++c)
            separators.append(sv->m_szDelimiter, size_t(sv->m_nDelimiterLen));
        setUp(data, false);
        if (checkFirst)
            setUp(checkData, true);
    };
    if (!ov::CallCatchNoMemory(prepare)) {
        status = ov::E_OUTOFMEMORY;
    } else if (checkFirst) {
        int64_t none = 0;
        status = WalkMapViews<CAutoFillData, CAutoFillUniqData, &CDocCore::AutoFill_SetColumn1>(this, checkData, &none, 0,
                                                                                                 &used);
    }
    bool ran = false;  // the run that writes began
    if (status >= 0) {
        ran = true;
        data.m_nFaultLine = m_nColumnFaultLine;
        data.m_nFaultStatus = m_nColumnFaultStatus;
        data.m_eFault = static_cast<EAutoFillFault>(m_nAutoFillFaultForTest);
        m_bFileOrderIntact = 0;  // the workers' stores find it clear and leave it
        status = WalkMapViews<CAutoFillData, CAutoFillUniqData, &CDocCore::AutoFill_SetColumn1>(this, data,
                                                                                                 &rewritten, 0, &used);
        m_nAutoFillArenaBlocks = data.m_nArenaBlocks.load();
    }
    if (threads)
        *threads = std::max(*threads, used);
    if (status >= 0)
        status = rewritten > 0 ? 0 : 1;
    // A refusal of the check pass changed none.
    const int64_t changed = ran ? RewrittenLines(status, rewritten) : rewritten;
    status = rewrite.FinishTold(status, changed);
    if (status >= 0 && changed > 0)
        GetObserver()->OnLinesChanged(0, -1);
    if (progress)
        progress->End();
    return status;
}

#define OV_AUTO_FILL_WORKERS(S, M)                                                                             \
    template int32_t AutoFill_SetColumn1<S, M, ECsvKind::Escape, EFillSep::Char>(CDocCore*, CAutoFillData*,   \
                                                                                CAutoFillUniqData*);           \
    template int32_t AutoFill_SetColumn1<S, M, ECsvKind::Escape, EFillSep::Str>(CDocCore*, CAutoFillData*,    \
                                                                               CAutoFillUniqData*);            \
    template int32_t AutoFill_SetColumn1<S, M, ECsvKind::Quote, EFillSep::Char>(CDocCore*, CAutoFillData*,    \
                                                                               CAutoFillUniqData*);            \
    template int32_t AutoFill_SetColumn1<S, M, ECsvKind::Quote, EFillSep::Str>(CDocCore*, CAutoFillData*,     \
                                                                              CAutoFillUniqData*);             \
    template int32_t AutoFill_SetColumn1<S, M, ECsvKind::Plain, EFillSep::Char>(CDocCore*, CAutoFillData*,    \
                                                                               CAutoFillUniqData*);            \
    template int32_t AutoFill_SetColumn1<S, M, ECsvKind::Plain, EFillSep::Str>(CDocCore*, CAutoFillData*,     \
                                                                              CAutoFillUniqData*);             \
    template int32_t AutoFill_SetColumn1<S, M>(CDocCore*, CAutoFillData*, CAutoFillUniqData*);
OV_AUTO_FILL_WORKERS(EColStorage::Mem, EFillMode::Series)
OV_AUTO_FILL_WORKERS(EColStorage::Mem, EFillMode::Copy)
OV_AUTO_FILL_WORKERS(EColStorage::W, EFillMode::Series)
OV_AUTO_FILL_WORKERS(EColStorage::W, EFillMode::Copy)
OV_AUTO_FILL_WORKERS(EColStorage::A, EFillMode::Series)
OV_AUTO_FILL_WORKERS(EColStorage::A, EFillMode::Copy)
#undef OV_AUTO_FILL_WORKERS

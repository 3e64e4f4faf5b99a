// The aggregation writers of the pivot table: one template over the kind (count, sum,
// average, largest, smallest), the number type (integer or real) and the presence of
// column keys. Each body line is the row key's cell as it stands in the key's first line,
// then per output column the separator and the aggregate of the value cells of the lines
// with that row key and column key; then, on request, a total cell and a total line.
// Integer sums and averages are exact: they add in 128 bits.

#include "core/document/csv/pivot.h"

#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/platform/clock.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <type_traits>

namespace {

constexpr ov::HRESULT E_REFUSED = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_BAD_ARGUMENT = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_CANCELLED = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_LINE_TOO_LARGE = ov::E_TOO_LONG;
constexpr int64_t LineLimit = 0x4000000;
constexpr int64_t ReportEveryMs = 500;

/// Reads lines from the document's own storage without loading them into memory.
class CPivotReader {
public:
    // Memory storage needs neither a read context nor a reserved buffer, so both are set up only
    // for the other storages. The buffer is sized once for the longer of the two recorded line
    // lengths plus 96 units, and the min keeps the 64-bit sum within what the cast to int can
    // hold.
    explicit CPivotReader(CDocCore& doc) : m_doc(doc), m_storage(ColumnStorageOf(&doc))
    {
        if (m_storage != EColStorage::Mem) {
            m_ctx = std::make_unique<CThreadBuf>(&doc, false, false);
            const int64_t longest = std::max<int64_t>(doc.m_nMaxLineLength, doc.m_nLongestLine);
            m_buf.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
        }
    }

    /// The text of line y; false when a line holding text could not be read.
    bool Read(int64_t y, CColText& text)
    {
        // The record is looked up afresh on every read. PivotAppendLine inserts into the same line
        // array between reads, so a record pointer kept from an earlier call could be stale.
        const CStrLine* rec = m_doc.RecordAt(y);
        if (!rec)
            return false;
        switch (m_storage) {
        case EColStorage::Mem: return ReadColumnLine<EColStorage::Mem, false>(&m_doc, rec, m_buf, nullptr, text);
        case EColStorage::W: return ReadColumnLine<EColStorage::W, false>(&m_doc, rec, m_buf, m_ctx.get(), text);
        case EColStorage::A: return ReadColumnLine<EColStorage::A, false>(&m_doc, rec, m_buf, m_ctx.get(), text);
        }
        return false;
    }

private:
    CDocCore& m_doc;
    EColStorage m_storage;
    std::unique_ptr<CThreadBuf> m_ctx;
    CLineBuf m_buf;
};

/// Cell `column` of a line as it stands (quotes and escapes kept); column -1 is the whole
/// line; empty when the line has no such cell.
std::u16string_view CellOf(const CSV* mode, const CColText& text, int32_t column)
{
    // A null text pointer is replaced by an empty literal, so the view and the column scan below
    // start from a real address. The returned view points into the caller's text and must be
    // copied before that text is read over.
    const char16_t* p = text.p ? text.p : u"";
    if (column < 0)
        return {p, size_t(std::max(text.n, 0))};
    int32_t len = 0;
    const int32_t at = CsvColumnRangeOf(mode, p, text.n, column, column, &len, false, nullptr, nullptr, nullptr);
    // A negative start means the cell was not found. An absent cell and an empty one both come
    // back as an empty view, so callers cannot tell them apart.
    if (at < 0 || len <= 0)
        return {};
    return {p + at, size_t(len)};
}

/// The value of one output cell of a kind and number type, and the accumulator it adds in.
template <uint8_t TKind, bool TReal>
struct CPivotKind {
    using Value = std::conditional_t<TReal, double, int64_t>;
    // True for the kinds that fold by addition. It selects the 128-bit accumulator for integers,
    // and it decides that count and sum totals are written even when nothing was read, since their
    // start value 0 is itself a valid result.
    static constexpr bool Adds = TKind == PivotCount || TKind == PivotSum || TKind == PivotAverage;
    /// Counts add in 64 bits; integer sums in 128 bits; reals, maxima and minima in
    /// their own type.
    using Acc = std::conditional_t<TKind == PivotCount, int64_t,
                                   std::conditional_t<!TReal && Adds, __int128, Value>>;
    // The neutral value of the fold: the lowest number for a maximum and the highest for a
    // minimum, so the first value read replaces it. It must never be printed for an extreme, which
    // is why the writers test the found flags first.
    static Acc Start()
    {
        if constexpr (TKind == PivotMax)
            return TReal ? Acc(-DBL_MAX) : Acc(INT64_MIN);
        else if constexpr (TKind == PivotMin)
            return TReal ? Acc(DBL_MAX) : Acc(INT64_MAX);
        else
            return Acc(0);
    }
    // Serves at both levels: value cells into a line's accumulator, then finished line cells into
    // the table's. That works because sums, counts, maxima and minima of parts combine into those
    // of the whole. Averages fold their sums here and divide only in Mean.
    static void Fold(Acc& into, Acc value)
    {
        if constexpr (TKind == PivotMax)
            into = std::max(into, value);
        else if constexpr (TKind == PivotMin)
            into = std::min(into, value);
        else
            into += value;
    }
    static std::u16string Format(Acc value, int32_t decimals)
    {
        if constexpr (TKind == PivotCount || !TReal)
            return PivotFormatInt(__int128(value));
        else
            return PivotFormatReal(double(value), decimals);
    }
    /// The average of a sum over a count (integers truncated toward zero).
    static std::u16string Mean(Acc sum, int64_t count, int32_t decimals)
    {
        // The count must be above zero; callers ensure it through the found flag or a count test.
        // Integer division drops the fraction: a sum of -7 over 2 values gives -3.
        if constexpr (TReal)
            return PivotFormatReal(double(sum) / double(count), decimals);
        else
            return PivotFormatInt(__int128(sum) / count);
    }
};

/// The per-output-column state of one line or of the whole table.
template <class TAcc>
struct CPivotCells {
    // Three parallel arrays indexed by output column. The accumulator holds a sum, not a mean, for
    // averages.
    std::vector<TAcc> acc;
    // Number of values folded into each column, the divisor of an average. The count kind leaves
    // it at zero because its accumulator is already the count.
    std::vector<int64_t> count;
    // Tells a column that received something from one that still holds its start value. A sum of 0
    // from real cells is written as 0, while an untouched body cell stays blank.
    std::vector<uint8_t> found;
    void Reset(size_t n, TAcc start)
    {
        acc.assign(n, start);
        count.assign(n, 0);
        found.assign(n, 0);
    }
};

/// Hash order, inline in the binary searches.
constexpr auto ByHash = [](const HASH_INFO256_YX& a, const HASH_INFO256_YX& b) { return HashInfoYX::Compare256(a, b); };

// Walks the row keys in output order, finds each key's run of records, folds the value cells of
// those lines per output column and appends one result line. The table state is fed from finished
// line cells, so the totals need no second look at the source. On a failure or a cancel it returns
// at once and leaves the lines it has already appended.
template <uint8_t TKind, bool TReal, bool TColumns>
ov::HRESULT PivotAggregate(CDocCore& doc, const CPivotData& data, const CPivotArrays& a, uint64_t* counter)
{
    using K = CPivotKind<TKind, TReal>;
    using Acc = typename K::Acc;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode)
        return E_REFUSED;
    const std::u16string sep(mode->m_szDelimiter, size_t(std::max(mode->m_nDelimiterLen, 0)));
    // Without a value column the column-key cells supply the values. When both are negative the
    // result is -1, which CellOf takes as the whole line.
    const int32_t valueColumn = data.m_nValueColumn >= 0 ? data.m_nValueColumn : data.m_nColColumn;
    const int32_t decimals = data.m_nDecimals;
    const char16_t group = doc.FrameNumberLocale().m_wchThousand;
    // At least one output column is kept even when there are column keys to use but none were
    // found, so the vectors are never empty and each line still has a value position.
    const size_t n = TColumns ? size_t(std::max<int64_t>(a.nColKeys, 1)) : 1;
    const bool totalCell = TColumns && data.m_bTotalRows;
    CPivotReader reader(doc);
    CPivotCells<Acc> line, table;
    table.Reset(n, K::Start());
    std::u16string out;
    CColText text;
    CDocProgress* progress = doc.GetProgress();

    // The total of a set of cells (a line's, or the table's columns): counts and sums
    // always, an average or an extreme only over cells that received a value.
    const auto appendTotal = [&](const CPivotCells<Acc>& cells) {
        // Adds up the accumulators and the counts separately, so an average total weighs each
        // value equally. Cells with sum 10 over 1 value and sum 20 over 4 values give 30 / 5 = 6,
        // not 7.5, the mean of the two averages 10 and 5.
        Acc sum = K::Start();
        int64_t count = 0;
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            if constexpr (K::Adds) {
                sum += cells.acc[i];
                count += cells.count[i];
            } else if (cells.found[i]) {
                K::Fold(sum, cells.acc[i]);
                any = true;
            }
        }
        // The separator goes out before any test, so a total without a value still takes up its
        // column.
        out += sep;
        if constexpr (TKind == PivotAverage) {
            if (count > 0)
                out += K::Mean(sum, count, decimals);
        } else if constexpr (K::Adds) {
            out += K::Format(sum, decimals);
        } else if (any) {
            out += K::Format(sum, decimals);
        }
    };

    for (int64_t k = 0; k < a.nRowKeys; ++k) {
        const HASH_INFO256_YX& key = a.pRowKeys[k];
        line.Reset(n, K::Start());
        if (!reader.Read(key.m_nY, text))
            return LineUnreadStatus(doc);
        // The key cell is copied into the output here because the value reads further down reuse
        // the same text and buffer.
        out.assign(CellOf(mode, text, data.m_nRowColumn));
        const HASH_INFO256_YX* rowsEnd = a.pRows + (a.nEnd - a.nFirst);
        // The records are sorted by hash, so the binary search lands on the first record of this
        // key and the scan after it stops at the first different hash. Every line of the key lies
        // in that one run.
        const HASH_INFO256_YX* r = std::lower_bound(a.pRows, rowsEnd, key, ByHash);
        const HASH_INFO256_YX* runEnd = r;
        while (runEnd < rowsEnd && HashInfoYX::SameHash(*runEnd, key))
            ++runEnd;
        if constexpr (!TColumns && TKind == PivotCount) {
            // Every line of the key counts, whatever its value cell holds.
            line.acc[0] = runEnd - r;
            line.found[0] = 1;
        } else {
            for (; r < runEnd; ++r) {
                const int64_t y = r->m_nY;
                size_t x = 0;
                if (a.pCells) {
                    // Records of the value pass are in line order and start at the first data
                    // line, hence the subtraction. A negative position marks a line whose column
                    // key is not among the keys; it is skipped before it can index the
                    // accumulators.
                    if (a.pCells[y - a.nFirst].x < 0 || size_t(a.pCells[y - a.nFirst].x) >= n)
                        continue;
                    x = size_t(a.pCells[y - a.nFirst].x);
                } else if constexpr (TColumns) {
                    // Without the value pass, the line's column key is found by hash among the
                    // sorted distinct keys. Their order is by hash, so the output column comes
                    // from the X of the match and not from its place in the array.
                    const HASH_INFO256_YX& col = a.pColRecords[y - a.nFirst];
                    const HASH_INFO256_YX* end = a.pColKeys + a.nColKeys;
                    const HASH_INFO256_YX* c = std::lower_bound(a.pColKeys, end, col, ByHash);
                    if (c == end || !HashInfoYX::SameHash(*c, col) || c->m_nX < 0 || size_t(c->m_nX) >= n)
                        continue;
                    x = size_t(c->m_nX);
                }
                if (a.pCells) {
                    // The value pass read the cell already.
                    const CPivotCell& cell = a.pCells[y - a.nFirst];
                    // The flag already carries the meaning the kind needs: not empty for a count,
                    // a number read for the others. The number itself is used only when it is set.
                    if (!cell.found)
                        continue;
                    line.found[x] = 1;
                    if constexpr (TKind == PivotCount) {
                        ++line.acc[x];
                    } else {
                        if constexpr (TReal)
                            K::Fold(line.acc[x], Acc(cell.d));
                        else
                            K::Fold(line.acc[x], Acc(cell.i));
                        ++line.count[x];
                    }
                    continue;
                }
                if (!reader.Read(y, text))
                    return LineUnreadStatus(doc);
                const std::u16string_view cell = CellOf(mode, text, valueColumn);
                if constexpr (TKind == PivotCount) {
                    if (!cell.empty()) {
                        ++line.acc[x];
                        line.found[x] = 1;
                    }
                } else {
                    typename K::Value value;
                    bool read;
                    if constexpr (TReal)
                        read = PivotReadReal(cell.data(), int32_t(cell.size()), value);
                    else
                        read = PivotReadInt(cell.data(), int32_t(cell.size()), group, value);
                    // A cell that gives no number is left out entirely. It does not enter an
                    // average as 0, nor does it mark the column as found.
                    if (!read)
                        continue;
                    line.found[x] = 1;
                    K::Fold(line.acc[x], Acc(value));
                    ++line.count[x];
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            // Written before the found test so that later cells keep their column: values only in
            // the first and third of three columns give key, value, blank, value.
            out += sep;
            if (!line.found[i])
                continue;
            if constexpr (TKind == PivotAverage)
                out += K::Mean(line.acc[i], line.count[i], decimals);
            else
                out += K::Format(line.acc[i], decimals);
            // Only cells that received a value reach the table, which keeps the start value of an
            // extreme out of the column totals.
            K::Fold(table.acc[i], line.acc[i]);
            table.count[i] += line.count[i];
            table.found[i] = 1;
        }
        if (totalCell)
            appendTotal(line);
        const ov::HRESULT stored = PivotAppendLine(doc, out, counter);
        if (ov::Failed(stored))
            return stored;
        if (progress) {
            ++progress->m_nItems;
            // The clock is read only at multiples of the interval, and the position is reported
            // only when at least 500 ms have passed since the last time on record. A false result
            // from SetPos is the user's cancel.
            if (progress->m_nInterval > 0 && progress->m_nItems % progress->m_nInterval == 0 &&
                SteadyMilliseconds() - progress->m_nLastTime >= ReportEveryMs && !progress->SetPos(0, 0))
                return E_CANCELLED;
        }
    }
    if (!data.m_bTotalCols)
        return 0;
    const char16_t* label = data.m_szTotalColLabel;
    // The label takes the place of the row key in the total line. The search stops at the array's
    // end, so a label filling all 80 units without a terminator is not read past it.
    out.assign(label, std::find(label, label + std::size(data.m_szTotalColLabel), u'\0'));
    // A column's total: counts and sums always (0 when nothing was read), an average or
    // an extreme only when the column received a value.
    for (size_t i = 0; i < n; ++i) {
        out += sep;
        if constexpr (TKind == PivotAverage) {
            if (table.count[i] > 0)
                out += K::Mean(table.acc[i], table.count[i], decimals);
        } else if constexpr (K::Adds) {
            out += K::Format(table.acc[i], decimals);
        } else if (table.found[i]) {
            out += K::Format(table.acc[i], decimals);
        }
    }
    if (totalCell)
        appendTotal(table);
    return PivotAppendLine(doc, out, counter);
}

/// The value cell of one line as the writers fold it.
inline void ReadValueCell(const CPivotValueData& data, const CColText& text, CPivotCell& cell)
{
    const std::u16string_view v = CellOf(data.m_pMode, text, data.m_nValueColumn);
    // Clears the union first, so a cell without a number holds zero. For a count only the flag
    // matters and the number stays 0.
    cell.i = 0;
    switch (data.m_nNumbers) {
    case 0: cell.found = v.empty() ? 0 : 1; break;
    case 1: cell.found = PivotReadInt(v.data(), int32_t(v.size()), data.m_chGroup, cell.i) ? 1 : 0; break;
    default: cell.found = PivotReadReal(v.data(), int32_t(v.size()), cell.d) ? 1 : 0; break;
    }
}

/// One worker of the value pass: its first block, then claimed blocks. A line whose text
/// cannot be read fails the pass.
template <EColStorage TStorage, bool TMapped>
int32_t ReadValueRange(CDocCore* doc, CPivotValueData& data, CPivotKeySlot& slot)
{
    // The first block is already in the slot when the worker starts, hence a loop that works first
    // and claims afterwards. Each line has its own record in the cell array, so workers on
    // different lines write without a lock.
    int64_t first = slot.nBlockFirst, end = slot.nBlockEnd;
    CColText text;
    const HASH_INFO256_YX* keysEnd = data.m_pColKeys + data.m_nColKeys;
    do {
        for (int64_t y = first; y < end; ++y) {
            // Checked before every line so that a stop raised by another worker takes effect
            // quickly. This worker returns 0 because the failure is not its own.
            if (data.Aborted())
                return 0;
            CPivotCell& cell = data.m_pCells[y - data.m_nOrigin];
            cell.x = 0;
            if (data.m_pColRecords) {
                const HASH_INFO256_YX& col = data.m_pColRecords[y - data.m_nOrigin];
                const HASH_INFO256_YX* c = std::lower_bound(data.m_pColKeys, keysEnd, col, ByHash);
                // A line without a usable column key is marked and passed over without reading its
                // text, as the writers would drop its value anyway.
                if (c == keysEnd || !HashInfoYX::SameHash(*c, col) || c->m_nX < 0 || c->m_nX >= data.m_nColKeys) {
                    cell.x = -1;
                    cell.found = 0;
                    continue;
                }
                cell.x = c->m_nX;
            }
            const CStrLine* rec = doc->RecordAt(y);
            if (!rec || !ReadColumnLine<TStorage, TMapped>(doc, rec, slot.m_bufRead, slot.pThreadContext, text)) {
                // Told in the words of its cause, taken on this worker's thread.
                data.m_bStop.store(true, std::memory_order_relaxed);
                return LineUnreadStatus(*doc);
            }
            ReadValueCell(data, text, cell);
        }
    } while (ClaimNextBlock(data, first, end));
    return 0;
}

template <EColStorage TStorage>
int32_t ReadValuesOfStorage(CDocCore* doc, CPivotValueData& data, CPivotKeySlot& slot)
{
    // The mapped-view flag becomes a template argument here, once per worker, instead of being
    // tested for every line. Memory storage has no use for it and always takes the plain form.
    return TStorage != EColStorage::Mem && data.bMappedView ? ReadValueRange<TStorage, true>(doc, data, slot)
                                                            : ReadValueRange<TStorage, false>(doc, data, slot);
}

// Turns the request's kind and number type into one instantiation of the aggregation. Any nonzero
// decimals, negative ones included, select real numbers; a count ignores them and is always an
// integer.
template <bool TColumns>
ov::HRESULT PivotWrite(CDocCore& doc, const CPivotData& data, const CPivotArrays& arrays, uint64_t* counter)
{
    const bool real = data.m_nDecimals != 0;
    switch (data.m_nType) {
    case PivotCount: return PivotAggregate<PivotCount, false, TColumns>(doc, data, arrays, counter);
    case PivotSum:
        return real ? PivotAggregate<PivotSum, true, TColumns>(doc, data, arrays, counter)
                    : PivotAggregate<PivotSum, false, TColumns>(doc, data, arrays, counter);
    case PivotAverage:
        return real ? PivotAggregate<PivotAverage, true, TColumns>(doc, data, arrays, counter)
                    : PivotAggregate<PivotAverage, false, TColumns>(doc, data, arrays, counter);
    case PivotMax:
        return real ? PivotAggregate<PivotMax, true, TColumns>(doc, data, arrays, counter)
                    : PivotAggregate<PivotMax, false, TColumns>(doc, data, arrays, counter);
    case PivotMin:
        return real ? PivotAggregate<PivotMin, true, TColumns>(doc, data, arrays, counter)
                    : PivotAggregate<PivotMin, false, TColumns>(doc, data, arrays, counter);
    default: break;
    }
    return E_BAD_ARGUMENT;
}

locale_t CNumericLocale()
{
    // Created on the first call and shared from then on; initialization of a local static is
    // thread-safe, so workers may arrive here together. The handle is kept for the life of the
    // process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

ov::HRESULT PivotWriteWithColumns(CDocCore& doc, const CPivotData& data, const CPivotArrays& arrays,
                                  uint64_t* counter)
{
    return PivotWrite<true>(doc, data, arrays, counter);
}

ov::HRESULT PivotWriteSingleColumn(CDocCore& doc, const CPivotData& data, const CPivotArrays& arrays,
                                   uint64_t* counter)
{
    return PivotWrite<false>(doc, data, arrays, counter);
}

// The worker entry of the value pass. It prepares the thread, picks the reader for the document's
// storage and returns this worker's status, with memory exhaustion turned into a status instead of
// leaving the thread as an exception.
int32_t CDocCore::PivotReadValues(CPivotValueData* data, CPivotKeySlot* slot)
{
    OnThreadStart(data, slot);
    TakeLineReadFailure();  // a cause noted on this worker before the pass is none of its own
    int32_t status = 0;
    auto run = [&] {
        switch (ColumnStorageOf(this)) {
        case EColStorage::Mem: status = ReadValuesOfStorage<EColStorage::Mem>(this, *data, *slot); break;
        case EColStorage::W: status = ReadValuesOfStorage<EColStorage::W>(this, *data, *slot); break;
        case EColStorage::A: status = ReadValuesOfStorage<EColStorage::A>(this, *data, *slot); break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        // Raises the shared stop flag so the other workers give up at their next line instead of
        // finishing a pass whose result is already lost.
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = E_PASS_NO_MEMORY;
    }
    return status;
}

int64_t PivotLineLimit(const CDocCore& doc)
{
    return doc.m_nPivotLineLimitForTest > 0 ? doc.m_nPivotLineLimitForTest : LineLimit;
}

ov::HRESULT PivotAppendLine(CDocCore& doc, std::u16string_view line, uint64_t* counter)
{
    // Tested before anything is inserted or counted, so a line that is too long leaves the
    // document untouched.
    if (int64_t(line.size()) > PivotLineLimit(doc))
        return E_LINE_TOO_LARGE;
    // Test hook: the attempt whose number equals the fault line fails on purpose. Kind 1 fails
    // before the insertion, as if the array could not grow; other kinds replace the store's status
    // after it, which exercises the removal below.
    const bool fault = doc.m_nPivotStored++ == doc.m_nPivotFaultLine;
    if (fault && doc.m_nPivotFaultKind == 1)
        return E_REFUSED;
    const int64_t at = doc.m_aLines.m_nCount;
    CStrLine* rec = reinterpret_cast<CStrLine*>(doc.m_aLines.InsertAt(at));
    if (!rec)
        return E_REFUSED;
    const ov::HRESULT status =
        fault ? doc.m_nPivotFaultStatus
              : rec->StoreText(&doc, line.data(), int32_t(line.size()), counter, doc.m_byDefReturnType);
    // The new record is already in the array when the store fails, so it is taken off the end
    // again and no line without text remains behind the results.
    if (ov::Failed(status)) {
        doc.m_aLines.DeleteRange(at, at + 1);
        doc.m_aLines.UpdateEnd();
    }
    return status;
}

bool PivotReadInt(const char16_t* p, int32_t n, char16_t group, int64_t& value)
{
    // The length cap rules out overflow without a check per digit: 18 digits reach at most
    // 999,999,999,999,999,999, below the limit of about 9.22e18. Separators and the sign count
    // toward the 18 units.
    if (n < 1 || n > 18)
        return false;
    int32_t i = 0;
    bool negative = false;
    if (p[0] == u'-') {
        if (n == 1)
            return false;
        negative = true;
        i = 1;
    }
    int64_t v = 0;
    bool taken = false;
    for (; i < n; ++i) {
        // With ',' as the group separator, "1,234" gives 1234 and "12kg" gives 12. A leading space
        // ends the loop at once, so " 12" is not a number here, unlike in PivotReadReal.
        const char16_t c = p[i];
        if (c >= u'0' && c <= u'9')
            v = v * 10 + (c - u'0');
        else if (group == 0 || c != group)
            break;
        taken = true;
    }
    if (!taken)
        return false;
    value = negative ? -v : v;
    return true;
}

bool PivotReadReal(const char16_t* p, int32_t n, double& value)
{
    if (n < 1)
        return false;
    int32_t i = 0;
    while (i < n && (p[i] == u'\t' || p[i] == u' '))
        ++i;
    // Room for 63 characters and the terminator; a longer run is cut there and read as far as it
    // was copied.
    char number[64];
    int k = 0;
    for (; i < n && k < 63; ++i) {
        const char16_t c = p[i];
        // The filter admits only ASCII, so the narrowing cast loses nothing. It also keeps out
        // words strtod would accept, such as "inf" and "nan", and hexadecimal forms: "0x10" stops
        // at the x and reads as 0.
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'E' || c == u'e'))
            break;
        number[k++] = char(c);
    }
    number[k] = 0;
    if (k == 0)
        return false;
    char* end = nullptr;
    const double v = strtod_l(number, &end, CNumericLocale());
    // Characters were copied but form no number, as with "+-" or a lone ".". A valid start is
    // enough, so "5e" still gives 5.
    if (end == number)
        return false;
    value = v;
    return true;
}

std::u16string PivotFormatInt(__int128 value)
{
    // A 128-bit magnitude has at most 39 decimal digits, so 48 units suffice. The digits are
    // produced from the last to the first and copied out in reverse.
    char16_t digits[48];
    int k = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers the lowest 128-bit value, whose positive
    // counterpart does not fit the signed type.
    unsigned __int128 u = negative ? (unsigned __int128)0 - (unsigned __int128)value : (unsigned __int128)value;
    // The body runs at least once, so 0 gives the single digit "0" and not an empty string.
    do {
        digits[k++] = char16_t(u'0' + int(u % 10));
        u /= 10;
    } while (u != 0);
    std::u16string out;
    out.reserve(size_t(k) + 1);
    if (negative)
        out += u'-';
    while (k > 0)
        out += digits[--k];
    return out;
}

std::u16string PivotFormatReal(double value, int32_t decimals)
{
    char small[400];
    // snprintf returns the full length even when the text was cut. With 16 decimals the largest
    // double takes 309 digits, the point, 16 decimals and perhaps a sign, 327 characters in all,
    // so the second pass below serves only larger decimal counts.
    const int len = std::snprintf(small, sizeof small, "%.*f", decimals, value);
    if (len <= 0)
        return {};
    std::string big;
    const char* text = small;
    if (size_t(len) >= sizeof small) {
        big.resize(size_t(len) + 1);
        std::snprintf(big.data(), big.size(), "%.*f", decimals, value);
        text = big.data();
    }
    return std::u16string(text, text + len);
}

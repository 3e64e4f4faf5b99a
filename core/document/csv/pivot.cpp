// The pivot table: the driver that checks the request, hashes the key cells, orders the
// distinct keys and replaces the document by the table as one undo step, and the heading
// lines. The new lines are appended behind the old ones; only when the whole table is
// stored do the old lines go, so a failure leaves the document, its layout, its modified
// flag and its history as they were.

#include "core/document/csv/pivot.h"
#include "core/document/csv/pivot_layout.h"

#include "core/document/doc_core.h"
#include "core/document/history/range_text.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/sort/pivot_row_sort.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_sort.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr ov::HRESULT E_REFUSED = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_BAD_ARGUMENT = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_CANCELLED = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_NOT_LAID_OUT = static_cast<ov::HRESULT>(0xA0000014u);
constexpr ov::HRESULT E_LINE_TOO_LARGE = ov::E_TOO_LONG;
/// Options that mean nothing to an order of keys (duplicate removal, unquoted cells,
/// selection only, random order, the caret, empty values, selected parts, columns, digit
/// grouping and two unnamed bits). The number kind 0x40000000 is not among them: the
/// pivot dialog offers it and the key ranks order by it.
constexpr uint32_t BadSortFlags = 0x08848BF0u;
constexpr uint32_t SortByValue = 0x4000000u;
constexpr int32_t MostDecimals = 16;
constexpr int64_t MostHeadingUnits = 0x4000000;
constexpr long HintLinesReplaced = 13;
constexpr unsigned PivotFrame = 2573;
constexpr int ProgressInterval = 20000;
constexpr uint16_t ProgressMessage = 534;

/// The update frame of the operation: closed on every way out.
class CPivotFrame {
public:
    CPivotFrame() { UpdateFrameBegin(PivotFrame); }
    ~CPivotFrame() { UpdateFrameEnd(); }
    CPivotFrame(const CPivotFrame&) = delete;
    CPivotFrame& operator=(const CPivotFrame&) = delete;
};

/// A label of the request: up to its NUL, never beyond its 80 units.
std::u16string_view Label(const char16_t (&label)[80])
{
    return {label, size_t(std::find(label, label + 80, u'\0') - label)};
}

/// A checkpoint of the driver: false when the user cancelled.
bool GoOn(CDocProgress* progress)
{
    return !progress || progress->SetPos(0, 0);
}

}  // namespace

bool PivotParallelAllowed()
{
    const int setting = g_HostSettings.m_nMaxThreads;
    return (setting > 0 ? setting : ParallelSortDetail::TeamThreads()) > 1;
}

void SortHashInfoWith(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less, bool parallel)
{
    if (parallel && last - first >= int64_t(ParallelSortDetail::SortThreshold)) {
        if (ParallelSortDetail::TeamMemoryLoad() <= 60)
            StableSortHashInfoYX(first, last, less);
        else
            SortHashInfoYX(first, last, less);
        return;
    }
    std::sort(first, last, less);
}

void StableSortHashInfoWith(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess serial,
                            PFN_HashInfoYXLess parallelLess, bool parallel)
{
    if (parallel && last - first >= int64_t(ParallelSortDetail::SortThreshold)) {
        SortHashInfoWith(first, last, parallelLess, true);
        return;
    }
    // The standard stable sort takes a buffer of the record count when it can have one
    // and halves it until it can, merging in place without one.
    std::stable_sort(first, last, serial);
}

std::vector<HASH_INFO256_YX> UniqueKeyHashes(const HASH_INFO256_YX* records, int64_t n, bool sorted, bool parallel)
{
    std::vector<HASH_INFO256_YX> copy(records, records + std::max<int64_t>(n, 0));
    if (!sorted)
        StableSortHashInfoWith(copy.data(), copy.data() + copy.size(), HashInfoYX::Compare256,
                               HashInfoYX::Compare256Y, parallel);
    // The first record of every run of equal hashes is the key's first line.
    size_t kept = 0;
    for (size_t i = 0; i < copy.size(); ++i)
        if (i == 0 || !HashInfoYX::SameHash(copy[i], copy[i - 1]))
            copy[kept++] = copy[i];
    copy.resize(kept);
    return copy;
}

std::optional<std::vector<HASH_INFO256_YX>> GroupKeyHashes(std::vector<HASH_INFO256_YX>& rows)
{
    const size_t n = rows.size();
    // Records out of line order: the sort decides (checked before anything is allocated).
    const auto notAfter = [](const HASH_INFO256_YX& a, const HASH_INFO256_YX& b) { return b.m_nY <= a.m_nY; };
    if (std::adjacent_find(rows.begin(), rows.end(), notAfter) != rows.end())
        return std::nullopt;
    // Few distinct keys: a table of them, found by the hash's first word. At most 2^20 keys,
    // so a key number fits 32 bits.
    const size_t mostKeys = std::max<size_t>(std::min<size_t>(n / 8, size_t(1) << 20), 64);
    try {
        size_t capacity = 256;
        std::vector<int32_t> slots(capacity, -1);  // key numbers, -1 for an empty slot
        std::vector<HASH_INFO256_YX> keys;         // each key's first record, by first appearance
        std::vector<int64_t> counts;
        const auto place = [&](const HASH_INFO256_YX& record) -> size_t {
            size_t at = size_t(record.m_aHash[0] ^ (record.m_aHash[1] >> 7)) & (capacity - 1);
            while (slots[at] >= 0 && !HashInfoYX::SameHash(keys[size_t(slots[at])], record))
                at = (at + 1) & (capacity - 1);
            return at;
        };
        // First the keys alone: too many of them gives way to the sort before the records'
        // key numbers are allocated.
        for (size_t i = 0; i < n; ++i) {
            const HASH_INFO256_YX& record = rows[i];
            size_t at = place(record);
            if (slots[at] >= 0)
                continue;
            if (keys.size() >= mostKeys)
                return std::nullopt;
            if ((keys.size() + 1) * 2 > capacity) {
                capacity *= 2;
                slots.assign(capacity, -1);
                for (size_t k = 0; k < keys.size(); ++k)
                    slots[place(keys[k])] = int32_t(k);
                at = place(record);
            }
            slots[at] = int32_t(keys.size());
            keys.push_back(record);
        }
        counts.assign(keys.size(), 0);
        std::vector<int32_t> keyOf(n);
        for (size_t i = 0; i < n; ++i) {
            keyOf[i] = slots[place(rows[i])];
            ++counts[size_t(keyOf[i])];
        }
        // The keys in hash order, and every line's place behind the lines of the keys before
        // its own (in line order within a key).
        std::vector<int32_t> order(keys.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = int32_t(k);
        std::sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) {
            return HashInfoYX::Compare256(keys[size_t(a)], keys[size_t(b)]);
        });
        std::vector<int64_t> start(keys.size());
        std::vector<HASH_INFO256_YX> sortedKeys;
        sortedKeys.reserve(keys.size());
        int64_t next = 0;
        for (int32_t k : order) {
            start[size_t(k)] = next;
            next += counts[size_t(k)];
            sortedKeys.push_back(keys[size_t(k)]);
        }
        std::vector<HASH_INFO256_YX> grouped(n);
        for (size_t i = 0; i < n; ++i)
            grouped[size_t(start[size_t(keyOf[i])]++)] = rows[i];
        rows.swap(grouped);
        return sortedKeys;
    } catch (const std::bad_alloc&) {
        // Short of memory: the stable sort needs less (and shrinks its buffer to what it gets).
        return std::nullopt;
    }
}

ov::HRESULT CDocCore::CollectKeyHashes(int32_t column, int64_t first, int64_t end, bool sort,
                                       std::vector<HASH_INFO256_YX>& out, int32_t* threads)
{
    out.assign(size_t(std::max<int64_t>(end - first, 0)), HASH_INFO256_YX{});
    const ov::HRESULT status = RunThreadSortDocOccurrence1YX(out.data(), nullptr, column, first, end, threads);
    if (ov::Failed(status)) {
        out.clear();
        out.shrink_to_fit();
        return status;
    }
    if (sort)
        SortHashInfoWith(out.data(), out.data() + out.size(), HashInfoYX::Compare256, PivotParallelAllowed());
    return 0;
}

ov::HRESULT CDocCore::PivotTableSub(const CPivotData& data, int64_t first, int64_t end, const HASH_INFO256_YX* rows,
                                    const HASH_INFO256_YX* rowKeys, int64_t rowKeyCount,
                                    const HASH_INFO256_YX* colRecords, HASH_INFO256_YX* colKeys, int64_t colKeyCount,
                                    const std::u16string& heading, uint64_t* counter)
{
    if (data.m_nType > PivotMin)
        return E_BAD_ARGUMENT;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return E_REFUSED;
    const std::u16string sep(mode->m_szDelimiter, size_t(std::max(mode->m_nDelimiterLen, 0)));
    const bool columns = data.m_nColColumn >= 0;
    const int64_t outColumns = columns ? std::max<int64_t>(colKeyCount, 1) : 1;
    const int32_t h = std::max(data.m_nHeadingLines, 1);
    // Every heading line is made and measured before the first one is stored.
    std::vector<std::u16string> lines(static_cast<size_t>(h));
    CLineBuf buf;
    for (int32_t i = 0; i < h; ++i) {
        std::u16string& line = lines[size_t(i)];
        // A heading line that cannot load fails in the words of its cause, never as an
        // empty cell.
        if (data.m_nHeadingLines > 0) {
            if (!GetStrLine(i))
                return LineUnreadStatus(*this);
            const int32_t n = GetCellText(CPointU{data.m_nRowColumn, i}, 1, buf);
            line.assign(buf.m_p, size_t(std::max(n, 0)));
        }
        if (i == h - 1) {
            if (columns) {
                line += heading;
            } else {
                const int32_t v = data.m_nValueColumn >= 0 ? data.m_nValueColumn : data.m_nColColumn;
                if (!GetStrLine(0))
                    return LineUnreadStatus(*this);
                const int32_t n = GetCellText(CPointU{v, 0}, 1, buf);
                line += sep;
                line.append(buf.m_p, size_t(std::max(n, 0)));
            }
        } else {
            for (int64_t c = 0; c < outColumns; ++c) {
                line += sep;
                if (int64_t(line.size()) > MostHeadingUnits)
                    return E_LINE_TOO_LARGE;
            }
        }
        if (columns && data.m_bTotalRows) {
            line += sep;
            if (i == h - 1)
                line += Label(data.m_szTotalRowLabel);
        }
        if (int64_t(line.size()) > PivotLineLimit(*this))
            return E_LINE_TOO_LARGE;
    }
    // Column keys are found by binary search on their hashes.
    if (columns)
        std::sort(colKeys, colKeys + colKeyCount, HashInfoYX::Compare256);
    // The value cells of the data lines, read once in line order on the worker pool (a
    // count without column keys reads none).
    std::vector<CPivotCell> cells;
    if (columns || data.m_nType != PivotCount) {
        cells.resize(size_t(std::max<int64_t>(end - first, 0)));
        CPivotValueData values;
        values.m_nWholeFirst = values.m_nFirst = first;
        values.m_nEnd = end;
        values.m_pMode = mode;
        values.m_nValueColumn = data.m_nValueColumn >= 0 ? data.m_nValueColumn : data.m_nColColumn;
        values.m_nNumbers = data.m_nType == PivotCount ? 0 : data.m_nDecimals != 0 ? 2 : 1;
        values.m_chGroup = FrameNumberLocale().m_wchThousand;
        values.m_pColRecords = columns ? colRecords : nullptr;
        values.m_pColKeys = colKeys;
        values.m_nColKeys = columns ? colKeyCount : 0;
        values.m_pCells = cells.data();
        values.m_nOrigin = first;
        values.nForceSlots = m_nPivotForceSlots;
        values.nMinLinesForTest = m_nPivotMinLines;
        values.bWarmTempFile = 1;  // read-only: the temporary line file is read without its lock
        const ov::HRESULT read =
            WalkMapViews<CPivotValueData, CPivotKeySlot, &CDocCore::PivotReadValues>(this, values, nullptr, 0, nullptr);
        if (ov::Failed(read))
            return read;
    }
    for (const std::u16string& line : lines) {
        const ov::HRESULT stored = PivotAppendLine(*this, line, counter);
        if (ov::Failed(stored))
            return stored;
    }
    CPivotArrays arrays;
    arrays.nFirst = first;
    arrays.nEnd = end;
    arrays.pRows = rows;
    arrays.pRowKeys = rowKeys;
    arrays.nRowKeys = rowKeyCount;
    arrays.pCells = cells.empty() ? nullptr : cells.data();
    if (!columns)
        return PivotWriteSingleColumn(*this, data, arrays, counter);
    arrays.pColRecords = colRecords;
    arrays.pColKeys = colKeys;
    arrays.nColKeys = colKeyCount;
    return PivotWriteWithColumns(*this, data, arrays, counter);
}

ov::HRESULT CDocCore::PivotTable(CPivotData& data)
{
    CTableRewrite rewrite(*this);
    return rewrite.Run([&]() -> ov::HRESULT {
        TakeLineReadFailure();  // a cause noted before the command is none of its own
        if ((data.m_dwRowSort | data.m_dwColSort) & BadSortFlags)
            return E_BAD_ARGUMENT;
        if (data.m_nType > PivotMin || data.m_nDecimals > MostDecimals || data.m_nHeadingLines < 0)
            return E_BAD_ARGUMENT;
        const CSV* mode = GetSVFromMode(m_nCsvMode);
        if (IsFilterApplied() || m_pMarkdown || !mode || GetLineCount() == 0)
            return E_REFUSED;
        // The lines are appended to and deleted from the line array: never while a read
        // still appends to it; the hexadecimal view has no cells.
        if (IsReading() || m_nCodePage == 65540)
            return E_REFUSED;
        int64_t oldCount = GetLineCount();
        bool lastEmpty = IsLineEmpty(oldCount - 1);
        int64_t end = oldCount - (lastEmpty ? 1 : 0);
        const int64_t first = data.m_nHeadingLines;
        // No data line behind the heading lines: refused before the layout joins a record.
        if (end <= 0 || first >= end)
            return E_REFUSED;

        // A file read in place that another program changed is refused before its bytes are
        // laid out or read (the layout step checks first); one that changes while
        // the table is made fails it with the same words, whatever the read that met the
        // change answered.
        const CPivotSourceWatch watch(*this);
        const auto sourceStatus = [&watch](ov::HRESULT status) { return watch.Status(status); };

        CTimeStatus time;
        time.m_nStart = SteadyMilliseconds();
        time.m_bStarted = 1;
        // Whatever fails from here puts the layout back as it was (the undo step below
        // holds the text of records joined at quoted line breaks).
        if (const ov::HRESULT layout = rewrite.Layout().LayOutAgain(*this, watch); layout < 0)
            return layout;
        const auto restoreLayout = [&] { rewrite.Layout().Restore(*this); };
        // Records joined at quoted line breaks left fewer lines.
        oldCount = GetLineCount();
        lastEmpty = IsLineEmpty(oldCount - 1);
        end = oldCount - (lastEmpty ? 1 : 0);
        // Every column the request names lies within the document's columns; only a count
        // may go without a value column.
        const int64_t cellCount = int64_t(m_anSepPos.size());
        const int32_t valueColumn = data.m_nValueColumn >= 0 ? data.m_nValueColumn : data.m_nColColumn;
        if (data.m_nRowColumn < -1 || data.m_nRowColumn >= cellCount || data.m_nColColumn >= cellCount ||
            data.m_nValueColumn >= cellCount || (valueColumn < 0 && data.m_nType != PivotCount)) {
            restoreLayout();
            return sourceStatus(E_BAD_ARGUMENT);
        }
        if (first >= end) {
            restoreLayout();
            return sourceStatus(E_REFUSED);
        }
        if (data.m_szLocale[0] == 0)
            GetCurrentLocaleName(data.m_szLocale, int(std::size(data.m_szLocale)));
        data.m_szLocale[std::size(data.m_szLocale) - 1] = 0;

        CDocProgress* progress = GetProgress();
        if (progress)
            progress->Start(ProgressInterval, 1, ProgressMessage, false);

        const CLeadingLinesText old = GetLeadingLinesText(this, end);
        if (old.taken < 0 && old.taken != S_TOO_LARGE_TO_UNDO) {
            restoreLayout();
            return sourceStatus(old.taken);
        }
        CPivotFrame frame;
        if (UsesTempFile())
            ReleasePendingLines();

        const uint8_t savedDefEnd = m_byDefReturnType;
        const uint8_t lastEnd = RecordAt(oldCount - 1)->GetLineEnd();
        // Before an empty last line, the end of the last line the undo step's old text holds
        // (which ends before that line end): the new last line takes it, so that Undo finds
        // it there.
        const uint8_t dataLastEnd = lastEmpty && oldCount > 1 ? RecordAt(oldCount - 2)->GetLineEnd() : lastEnd;
        const bool parallel = PivotParallelAllowed();
        const bool columns = data.m_nColColumn >= 0;
        m_nPivotStored = 0;
        int32_t threads = 1;
        int64_t keptColumns = 1;
        ov::HRESULT status = 0;
        auto build = [&] {
            // Row keys: every data line's hash in hash and line order, then the first line of
            // every distinct key, ordered by value or by first appearance.
            std::vector<HASH_INFO256_YX> rows;
            status = CollectKeyHashes(data.m_nRowColumn, first, end, false, rows, &threads);
            if (ov::Failed(status))
                return;
            // Grouped by a table of the keys when they are few, else sorted: the same order.
            std::optional<std::vector<HASH_INFO256_YX>> grouped = GroupKeyHashes(rows);
            if (!grouped)
                StableSortHashInfoWith(rows.data(), rows.data() + rows.size(), HashInfoYX::Compare256,
                                       HashInfoYX::Compare256Y, parallel);
            if (!GoOn(progress)) {
                status = E_CANCELLED;
                return;
            }
            std::vector<HASH_INFO256_YX> rowKeys =
                grouped ? std::move(*grouped) : UniqueKeyHashes(rows.data(), int64_t(rows.size()), true, parallel);
            if (!GoOn(progress)) {
                status = E_CANCELLED;
                return;
            }
            if (progress)
                progress->Start(ProgressInterval, int64_t(rowKeys.size()), ProgressMessage, false);
            SortHashInfoWith(rowKeys.data(), rowKeys.data() + rowKeys.size(), HashInfoYX::CompareY, parallel);
            if (data.m_dwRowSort & SortByValue) {
                SortHashInfo(rowKeys.data(), long(rowKeys.size()), false, data.m_nRowColumn, data.m_dwRowSort,
                             data.m_szLocale, &status);
                if (ov::Failed(status))
                    return;
                SortHashInfoWith(rowKeys.data(), rowKeys.data() + rowKeys.size(), HashInfoYX::CompareX, parallel);
            }
            if (!GoOn(progress)) {
                status = E_CANCELLED;
                return;
            }
            // Column keys: every data line's hash in line order, and the distinct keys with
            // their output positions and the heading text.
            std::vector<HASH_INFO256_YX> colRecords, colKeys;
            std::u16string heading;
            if (columns) {
                status = CollectKeyHashes(data.m_nColColumn, first, end, false, colRecords, &threads);
                if (ov::Failed(status))
                    return;
                colKeys = UniqueKeyHashes(colRecords.data(), int64_t(colRecords.size()), false, parallel);
                const int64_t sepUnits = int64_t(std::max(mode->m_nDelimiterLen, 0)) + 1;
                if (int64_t(colKeys.size()) * sepUnits > MostHeadingUnits) {
                    status = E_LINE_TOO_LARGE;
                    return;
                }
                SortHashInfoWith(colKeys.data(), colKeys.data() + colKeys.size(), HashInfoYX::CompareY, parallel);
                heading = SortHashInfo(colKeys.data(), long(colKeys.size()), true, data.m_nColColumn,
                                       (data.m_dwColSort & SortByValue) ? data.m_dwColSort : 0u, data.m_szLocale,
                                       &status);
                if (ov::Failed(status))
                    return;
                if (int64_t(heading.size()) > MostHeadingUnits) {
                    status = E_LINE_TOO_LARGE;
                    return;
                }
                keptColumns = std::max<int64_t>(int64_t(colKeys.size()), 1);
            }
            SaveCrLfDef();
            uint64_t counter = uint64_t(oldCount);
            status = PivotTableSub(data, first, end, rows.data(), rowKeys.data(), int64_t(rowKeys.size()),
                                   columns ? colRecords.data() : nullptr, columns ? colKeys.data() : nullptr,
                                   columns ? int64_t(colKeys.size()) : 0, heading, &counter);
            if (ov::Failed(status))
                return;
            // The last line keeps the old last line's end; an empty last line stays one.
            if (lastEmpty) {
                RecordAt(GetLineCount() - 1)->SetLineEnd(dataLastEnd);
                status = PivotAppendLine(*this, u"", &counter);
                if (ov::Failed(status))
                    return;
                RecordAt(GetLineCount() - 1)->SetLineEnd(lastEnd);
            } else {
                RecordAt(GetLineCount() - 1)->SetLineEnd(lastEnd);
            }
        };
        if (!ov::CallCatchNoMemory(build))
            status = ov::E_OUTOFMEMORY;
        // A table made while the file changed is made of what was not the document's.
        status = sourceStatus(status);
        if (ov::Failed(status)) {
            // The old lines stay; every line appended behind them goes again.
            return rewrite.TakeBack(oldCount, savedDefEnd, status);
        }

        // The row-key column, the value columns and the total column.
        const int32_t cells = int32_t(1 + keptColumns + (columns && data.m_bTotalRows ? 1 : 0));
        // The old lines go, unless memory runs out before they do: the new lines then go
        // again, as on every failure above.
        status = rewrite.Replace(oldCount, end, cells, old, lastEmpty, savedDefEnd, status, watch);
        time.Show(0, nullptr);
        return status;
    });
}

#pragma once
// The pivot table: its request, the records of the occurrence pass that hashes the key
// cell of every data line, the arrays the aggregation writers read, and the cell readers
// and number formats of the writers.

#include "core/document/doc_parallel.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/str_line.h"
#include "core/runtime/psort/hash_yx.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CSV;

/// Aggregation kinds of a pivot table (the scripting constants ovPivotTypeCount..Min).
enum : uint8_t { PivotCount = 0, PivotSum = 1, PivotAverage = 2, PivotMax = 3, PivotMin = 4 };

/// The request of a pivot table, filled by the dialog or the scripting interface.
struct CPivotData {
    /// Row-key column (0-based; -1: whole lines are the keys and the labels).
    int32_t m_nRowColumn = 0;
    /// Column-key column; negative: no column keys (a single value column).
    int32_t m_nColColumn = -1;
    /// Value column; negative: the column-key column's cells are the values.
    int32_t m_nValueColumn = -1;
    /// Sort flags of the row and column keys; bit 0x4000000 orders the keys by value
    /// (the sort kind of the other bits), else they keep their order of first appearance.
    uint32_t m_dwRowSort = 0;
    uint32_t m_dwColSort = 0;
    /// Heading of the total column and first cell of the total line (at most 79 units,
    /// NUL-terminated; read no further than 80 units).
    char16_t m_szTotalRowLabel[80] = {};
    char16_t m_szTotalColLabel[80] = {};
    /// Locale name for ordering by value; empty: the current locale.
    char16_t m_szLocale[85] = {};
    /// PivotCount .. PivotMin.
    uint8_t m_nType = PivotCount;
    /// 0: integer forms; 1..16: real forms written with that many decimals; negative: real
    /// forms with six decimals.
    int32_t m_nDecimals = 0;
    /// Heading lines of the source.
    int32_t m_nHeadingLines = 0;
    /// A total line at the end.
    bool m_bTotalCols = false;
    /// A total column at the right (with column keys only).
    bool m_bTotalRows = false;
};

/// The shared record of the occurrence pass, a duplicate pass's record (it runs on the walk
/// of the duplicate passes): one record per line of the pass's range is written into
/// m_pOutput (record i for line m_nStart + i), its hash and its line; X is left as the
/// caller set it.
struct CPivotKeyData : CThreadDataDD {
    HASH_INFO256_YX* m_pOutput = nullptr;
    int32_t m_nColumn = 0;
    /// The key column is -1: whole lines are the keys.
    uint8_t m_bWholeLine = 0;
    const CSV* m_pMode = nullptr;
};

/// One worker of the occurrence pass: its read context and scratch buffer for lines not
/// held in memory.
struct CPivotKeySlot : CParallelSlot {
    CPivotKeySlot() = default;
    ~CPivotKeySlot();
    CPivotKeySlot(const CPivotKeySlot&) = delete;
    CPivotKeySlot& operator=(const CPivotKeySlot&) = delete;
    /// Makes the read context of a file-backed document; raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CParallelData* data);
    CLineBuf m_bufRead;
};

/// A data line's value cell as the writers fold it: its output column (-1: the line's
/// column key is not among the keys), whether it counts (a count: not empty; else it
/// gave a number) and the number.
struct CPivotCell {
    union {
        int64_t i;
        double d;
    };
    int32_t x;
    uint8_t found;
};

/// The shared record of the value pass: the value cell of every data line read once, in
/// line order, on the worker pool, into m_pCells (record i for line m_nOrigin + i).
struct CPivotValueData : CParallelData {
    const CSV* m_pMode = nullptr;
    int32_t m_nValueColumn = -1;
    /// 0 a count, 1 integers, 2 real numbers.
    uint8_t m_nNumbers = 0;
    char16_t m_chGroup = 0;
    /// With column keys: one record per data line in line order, and the distinct keys
    /// sorted by hash with their output positions.
    const HASH_INFO256_YX* m_pColRecords = nullptr;
    const HASH_INFO256_YX* m_pColKeys = nullptr;
    int64_t m_nColKeys = 0;
    CPivotCell* m_pCells = nullptr;
    int64_t m_nOrigin = 0;
};

/// The arrays the aggregation writers read (built by CDocCore::PivotTable).
struct CPivotArrays {
    int64_t nFirst = 0;  ///< first data line
    int64_t nEnd = 0;    ///< end of the data lines
    /// One record per data line, sorted by hash and line.
    const HASH_INFO256_YX* pRows = nullptr;
    /// The distinct row keys in output order (Y: the first line of the key).
    const HASH_INFO256_YX* pRowKeys = nullptr;
    int64_t nRowKeys = 0;
    /// One record per data line in line order (null without column keys).
    const HASH_INFO256_YX* pColRecords = nullptr;
    /// The distinct column keys sorted by hash, X the output position (null without).
    const HASH_INFO256_YX* pColKeys = nullptr;
    int64_t nColKeys = 0;
    /// The value cell of every data line (line order), read by the value pass; null: the
    /// writers read the lines themselves.
    const CPivotCell* pCells = nullptr;
};

/// Stores one result line behind the document's lines: 0xA0000035 when it is longer than
/// 67,108,864 units (nothing stored), 0x80004005 when the line array cannot grow, else the
/// store's status (the record is removed again on failure).
ov::HRESULT PivotAppendLine(CDocCore& doc, std::u16string_view line, uint64_t* counter);
/// The longest result line.
int64_t PivotLineLimit(const CDocCore& doc);

/// The writers with and without column keys: the body lines and the totals line, by the
/// request's kind and decimals (a kind above 4: 0x80070057, nothing written).
ov::HRESULT PivotWriteWithColumns(CDocCore& doc, const CPivotData& data, const CPivotArrays& arrays,
                                  uint64_t* counter);
ov::HRESULT PivotWriteSingleColumn(CDocCore& doc, const CPivotData& data, const CPivotArrays& arrays,
                                   uint64_t* counter);

/// The integer reader of a value cell: 1 to 18 units, an optional leading '-', then
/// digits with the digit-group separator (0: none) passed over, up to the first other
/// unit; false when nothing after the sign was read.
bool PivotReadInt(const char16_t* p, int32_t n, char16_t group, int64_t& value);
/// The real reader: leading tabs and spaces skipped, then at most 63 units of digits and
/// + - . E e read as a C-locale decimal number; false when none of them formed a number.
bool PivotReadReal(const char16_t* p, int32_t n, double& value);
/// Decimal digits, '-' before a negative value.
std::u16string PivotFormatInt(__int128 value);
/// "%.*f" with the decimals (negative: six), complete however long.
std::u16string PivotFormatReal(double value, int32_t decimals);

/// Sorts [first, last): in parallel (above 2,047 records, with parallel set) by the merge
/// sort at a memory load of 60 % or less, else by the quick sort; serially otherwise.
void SortHashInfoWith(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less, bool parallel);
/// The same choice with the parallel comparator; the serial sort is a stable merge sort
/// with the serial comparator.
void StableSortHashInfoWith(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess serial,
                            PFN_HashInfoYXLess parallelLess, bool parallel);
/// The distinct keys of records[0, n): the first record (by line) of every hash, in hash
/// order. sorted: the records are already sorted by hash and line. Raises out of memory.
std::vector<HASH_INFO256_YX> UniqueKeyHashes(const HASH_INFO256_YX* records, int64_t n, bool sorted, bool parallel);
/// The records of the data lines (in line order) grouped by hash, the lines of a hash in
/// line order, as the stable sort by hash leaves them, through a table of the distinct keys;
/// gives their first records in hash order (`UniqueKeyHashes` of the sorted records).
/// Nothing (the records untouched) when the keys are many or the records not in line order.
/// Raises out of memory.
std::optional<std::vector<HASH_INFO256_YX>> GroupKeyHashes(std::vector<HASH_INFO256_YX>& rows);
/// More than one worker thread is allowed (the host's thread setting, or the hardware
/// thread count when that setting is 0 or less).
bool PivotParallelAllowed();

#pragma once
// Combining a run of adjacent columns into one cell on every line: the records of one run
// on the document's line-range driver, and the per-line rewrite (tested alone).

#include "core/csv/scan.h"
#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CSV;
class CNumRange;
class CPartSort;

/// Combine kinds (the low four bits of the kind argument): the cells joined by the
/// joining text, or the first cell of the run that is not empty.
inline constexpr int32_t CombineConcat = 2;
inline constexpr int32_t CombineCoalesce = 3;

/// What one line's rewrite needs of a run.
struct CCombineArgs {
    int32_t m_nFirstCol = 0;
    int32_t m_nLastCol = 0;  ///< inclusive; a shorter line combines up to its last cell
    std::u16string_view m_insert;
    int32_t m_nType = CombineConcat;
    uint32_t m_nFlags = 0;  ///< 0x200 leave out empty cells, 0x4000000 sort, 0x8000000 no repeats
    /// The joining text holds what a quoted cell must protect: the combined cell is quoted.
    bool m_bQuoteInsert = false;
};

/// The scratch one worker reuses for every line.
struct CCombineScratch {
    CCombineScratch();
    ~CCombineScratch();
    std::vector<CBeginEnd> m_cells;
    std::vector<std::u16string> m_decoded;
    std::vector<std::u16string_view> m_texts;
    std::u16string m_combined;
    /// Made on the first line that sorts.
    std::unique_ptr<CPartSort> m_pSort;
    uint32_t m_nSortFlags = 0;
    const char16_t* m_pszLocale = nullptr;
    const char16_t* m_pszLocaleId = nullptr;
    const CNumRange* m_pDateFormat = nullptr;
};

/// What the rewrite of one line came to.
enum class ECombineLine : uint8_t {
    NoRun,      ///< the line has no cell m_nFirstCol: it stays as it is
    Rewritten,  ///< out holds the new text
    NotHeld,    ///< the mode cannot hold the combined cell (an escaped text ending in a
                ///< backslash before a separator): the run is refused
};

/// The new text of line text[0, n) into out. Cells are found by the mode's scanner;
/// concatenation reads special cells as ReadSplitCell does and writes the combined cell
/// quoted or escaped when a cell was special (or m_bQuoteInsert in a quoted mode; in an
/// escape mode also when the joining text holds a backslash or a unit of the separator,
/// or is empty); coalescing takes the first cell of the run that has units, else the last
/// cell, unchanged. Raises out of memory.
ECombineLine CombineColumnsLine(const CSV& mode, const char16_t* text, int32_t n, const CCombineArgs& args,
                                CCombineScratch& scratch, std::u16string& out);

/// The shared record of one run: set before the run, only read by the workers (the head's
/// stop flag aside).
struct CCombineColData : CParallelData {
    const CNumRange* m_pDateFormat = nullptr;
    const char16_t* m_pszLocaleId = nullptr;
    const CSV* m_pSV = nullptr;
    CCombineArgs m_args;
    const char16_t* m_pszLocale = nullptr;
    /// Seam for tests: what fails at this line (-1: none), as CDocCore::m_nColumnFaultKind
    /// says: the store with m_nFaultStatus (out of memory raises the escape), the read, or
    /// the new text's block.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
    uint8_t m_nFaultKind = 0;
};

/// The per-slot record: read and write context, the decode scratch of file-backed lines,
/// the new text and the line scratch; the slot's stored lines in `nCount`.
struct CCombineColUniqData : CParallelSlot {
    CCombineColUniqData() = default;
    CCombineColUniqData(const CCombineColUniqData&) = delete;
    CCombineColUniqData& operator=(const CCombineColUniqData&) = delete;
    ~CCombineColUniqData();
    ov::HRESULT Initialize(CDocCore* doc, CCombineColData* data);

    CLineBuf m_bufRead;
    std::u16string m_out;
    CCombineScratch m_scratch;
};

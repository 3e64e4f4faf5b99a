#pragma once
// The cell scanners of one line of separated values: where a run of cells begins and
// ends, how many cells a line has, and where every cell lies, for escape, quoted and
// plain cells with a one-unit or a longer separator, honouring the cells under edit.

#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/begin_end.h"
#include "core/runtime/lines/cell_pos.h"

#include <cstdint>
#include <vector>

/// The count form's answer. It keeps the run and the number of cells apart, so that a
/// caller cannot take the start of the line's last cell for that of a missing one.
struct CCellCount {
    int32_t m_nStart;     ///< start of the first requested cell; -1 when the line lacks it
    int32_t m_nLength;    ///< units from m_nStart to the end of the run (or of the line); 0 with -1
    int32_t m_nLastCell;  ///< index of the line's last cell (its splitting separators)
    bool m_bFound;        ///< the last requested cell exists: the run is complete
};

/// The cell kinds in the order every routine tests a mode's flags.
enum class ECsvKind : uint8_t { Escape, Quote, Plain };

/// The cell kind of a mode: escape when m_bEscape, else quoted when a quote flag is set.
inline ECsvKind CsvKindOf(const CSV& mode)
{
    if (mode.m_bEscape)
        return ECsvKind::Escape;
    return mode.m_bAllowDelimiter || mode.m_bAllowNL ? ECsvKind::Quote : ECsvKind::Plain;
}

/// Units of a mode's separator as callers append it (at least 1). The scanners treat a
/// mode without a separator as one cell per line.
inline int32_t SepLength(const CSV& mode)
{
    return mode.m_nDelimiterLen > 0 ? mode.m_nDelimiterLen : 1;
}

// Entry points. All take the mode, the line (len units, no terminator needed), the first
// and last index (inclusive) of the requested cells, the range length output, whether
// the run (or each cell) covers the separator that follows it, a vector for the vector
// form (null for the range form) and the line's cell-end records [editBegin, editEnd)
// (equal pointers: no cell under edit).
//
// Range form: the start of cell `first` (an index below 0 counts as 0), with *rangeLen
// the units up to the end of cell `last` (to the line's end when the line ends first).
// -1 with *rangeLen 0 when the line lacks cell `first` or last < first. An empty line has
// one empty cell.
// Vector form: appends one entry per cell and returns the cell count; the last cell ends
// at len. Only the vector append allocates (and raises out of memory through the vector).
// Lengths, starts and ends are units of one line; the separator is included only as far
// as the line reaches. Thread-safe: pure functions of their arguments.

int32_t GetColumnRangeQuoted(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                             int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                             const CCellPos* editBegin, const CCellPos* editEnd);
int32_t GetColumnRangePlain(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                            int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                            const CCellPos* editBegin, const CCellPos* editEnd);
int32_t CsvColumnRangeEsc(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                          int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                          const CCellPos* editBegin, const CCellPos* editEnd);

/// The entry point of the mode's kind.
int32_t CsvColumnRangeOf(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                         int32_t* rangeLen, bool includeSep, std::vector<CBeginEnd>* cells,
                         const CCellPos* editBegin, const CCellPos* editEnd);

/// Count form of any kind (cells under edit are not consulted): the run first..last as
/// the range form finds it, the index of the line's last cell, and whether cell `last`
/// exists. An empty line: last cell 0, start 0 for first <= 0.
CCellCount CsvColumnRangeCount(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                               bool includeSep);

/// The splitting separators of the line that end at or before `bound` (the column of a
/// position), honouring the cells under edit.
int32_t CsvCountSeparatorsBefore(const CSV* mode, const char16_t* text, int32_t len, int32_t bound,
                                 const CCellPos* editBegin, const CCellPos* editEnd);

// Variants: each entry point forwards to one of these; callers that made the choice of
// kind and separator length themselves may call them directly. "Char" variants use the
// first unit of the separator, "Str" variants the whole separator; "Edit" variants honour
// cells under edit. All variants of one kind find the same cells.

int32_t GetColumnRangeQuotedChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                 int32_t* rangeLen, bool includeSep);
int32_t GetColumnRangeQuotedStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                int32_t* rangeLen, bool includeSep);
int32_t GetColumnRangeQuotedEditChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                     int32_t last, int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                     const CCellPos* editEnd);
int32_t GetColumnRangeQuotedEditStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                    int32_t last, int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                    const CCellPos* editEnd);
CCellCount GetColumnRangeQuotedCharCount(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                         int32_t last, bool includeSep);
CCellCount GetColumnRangeQuotedStrCount(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                        int32_t last, bool includeSep);
int32_t GetColumnRangeQuotedVecChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                    std::vector<CBeginEnd>& cells);
int32_t GetColumnRangeQuotedVecStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                   std::vector<CBeginEnd>& cells);
int32_t GetColumnRangeQuotedVecEditChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                        std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                        const CCellPos* editEnd);
int32_t GetColumnRangeQuotedVecEditStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                       std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                       const CCellPos* editEnd);

/// Plain range form for either separator length.
int32_t CsvColumnRange(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                       int32_t* rangeLen, bool includeSep);
int32_t GetColumnRangePlainEditChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first,
                                    int32_t last, int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                    const CCellPos* editEnd);
int32_t GetColumnRangePlainEditStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                   int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                   const CCellPos* editEnd);
int32_t GetColumnRangePlainVecEditChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                       std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                       const CCellPos* editEnd);
int32_t GetColumnRangePlainVecEditStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                      std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                      const CCellPos* editEnd);

/// Escape range form for either separator length.
int32_t CsvColumnRangeEscaped(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                              int32_t* rangeLen, bool includeSep);
int32_t CsvColumnRangeEscEditChar(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                  int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                  const CCellPos* editEnd);
int32_t CsvColumnRangeEscEditStr(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last,
                                 int32_t* rangeLen, bool includeSep, const CCellPos* editBegin,
                                 const CCellPos* editEnd);
int32_t CsvColumnRangeEscVecChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                 std::vector<CBeginEnd>& cells);
int32_t CsvColumnRangeEscVecStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                std::vector<CBeginEnd>& cells);
int32_t CsvColumnRangeEscVecEditChar(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                     std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                     const CCellPos* editEnd);
int32_t CsvColumnRangeEscVecEditStr(const CSV* mode, const char16_t* text, int32_t len, bool includeSep,
                                    std::vector<CBeginEnd>& cells, const CCellPos* editBegin,
                                    const CCellPos* editEnd);

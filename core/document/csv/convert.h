#pragma once
// Format conversion of a separated-values document: from one mode into another, from
// fixed-width columns into a mode, and from a mode into fixed-width text padded to the
// column ends. The records of one pass on the document's line-range driver, the flags,
// and the per-line conversions (pure, so that they are tested alone) with the display
// width measure they use.

#include "core/csv/scan.h"
#include "core/document/doc_parallel.h"
#include "core/document/str_line.h"

#include <cstdint>
#include <string>
#include <vector>

struct CSV;

/// Flags of ConvertCsv.
/// Fixed width: every UTF-16 unit is one column (no display widths).
inline constexpr uint32_t ovCsvHalfWidth = 0x1;
/// Clear the undo and redo histories instead of recording the conversion.
inline constexpr uint32_t ovCsvDiscardUndo = 0x2;
/// Into fixed width: cut a cell wider than its column at the column's end.
inline constexpr uint32_t ovCsvTruncateUnfit = 0x4;
/// Check every cell first: into a mode that can neither quote nor escape, and into fixed
/// width (cells wider than their column).
inline constexpr uint32_t ovCsvPromptInvalid = 0x8;
/// The caller already raised the new-undo-group mark.
inline constexpr uint32_t ovCsvUndoGroupRaised = 0x80000000u;

/// Statuses of the conversion.
inline constexpr ov::HRESULT E_CONVERT_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
inline constexpr ov::HRESULT E_CONVERT_CELL_COUNT = ov::HRESULT(0xA0000044u);
inline constexpr ov::HRESULT E_CONVERT_CELL_TOO_WIDE = ov::HRESULT(0xA0000047u);
/// Longest line text a conversion stores.
inline constexpr int64_t ConvertLongestLine = 67108864;

/// Where the cells of a line come from: fixed-width columns, or a mode's cells by kind.
enum class EConvertSource : uint8_t { FixedWidth, Esc, Quoted, Plain };
/// The pass a worker runs: the check (nothing stored) or the writing.
enum class EConvertPass : uint8_t { Check, Write };

/// The source kind of a mode (null: fixed-width columns).
EConvertSource ConvertSourceOf(const CSV* mode);

/// The shared record of one pass: set before the pass, only read by the workers but for
/// the head's stop flag; the rejected cell is taken over from the slots after a failure.
struct CConvertCsvData : CParallelData {
    /// The document's current mode; null when its columns are fixed-width.
    const CSV* m_pSrcCsv = nullptr;
    /// The target mode; null for fixed-width text.
    const CSV* m_pDstCsv = nullptr;
    /// From fixed width: the column ends (display columns, or units with ovCsvHalfWidth).
    /// Into fixed width: the document's separator positions.
    const int32_t* m_pnPositions = nullptr;
    /// The earliest cell a failed pass rejected: its first unit within the line and its
    /// line (-1: none).
    int32_t m_nInvalidCol = 0;
    int64_t m_nInvalidLine = -1;
    uint32_t m_nPositions = 0;
    uint32_t m_nFlags = 0;
    /// 0: a conversion (the only command these workers run).
    uint16_t m_nCmd = 0;
    /// The check pass: cells are tested, nothing is stored.
    uint8_t m_bCheckOnly = 0;
    /// Check pass into fixed width: the widths are tested too (else only the cell counts).
    uint8_t m_bCheckWidths = 0;
    /// The configuration's tab width, read once for the pass.
    int32_t m_nTabWidth = 8;
    /// Seam for tests: the store of this line fails with m_nFaultStatus (-1: none); out of
    /// memory raises the out-of-memory escape there.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;
};

/// The scratch one worker keeps for all its lines.
struct CConvertScratch {
    std::vector<CBeginEnd> m_cells;
    std::vector<int32_t> m_edges;
    std::u16string m_cell;
};

/// The per-slot record: read context, decode buffer, scratch, the new text of the line
/// and the cell the slot rejected; its rewritten lines are counted in `nCount`.
struct CConvertCsvUniqData : CParallelSlot {
    CConvertCsvUniqData() = default;
    CConvertCsvUniqData(const CConvertCsvUniqData&) = delete;
    CConvertCsvUniqData& operator=(const CConvertCsvUniqData&) = delete;
    ~CConvertCsvUniqData();
    ov::HRESULT Initialize(CDocCore* doc, CConvertCsvData* data);
    /// After a failed pass the request takes the earliest rejected cell over the slots.
    ov::HRESULT Merge(CConvertCsvData& data, ov::HRESULT status);

    CLineBuf m_buf;
    CConvertScratch m_scratch;
    std::u16string m_out;
    int32_t m_nInvalidCol = 0;
    int64_t m_nInvalidLine = -1;
};

/// The display width of text[0, n) starting at column 0: a tab goes to the next multiple
/// of the document's tab width; a character counts its width (a surrogate pair as one code
/// point); variation selectors, conjoining jamo and combining marks after a base add
/// nothing. 0 for n <= 0.
int32_t GetTextDisplayWidth(const CDocCore* doc, const char16_t* text, int32_t n);
/// The same with the tab width given, continuing at column `column` (text after earlier
/// text on the same line).
int64_t TextDisplayWidthFrom(const char16_t* text, int32_t n, int32_t tabWidth, int64_t column);

/// One line into the target mode. src null: the line is cut at the positions (each the
/// end of a column; display columns with the tab width, or units with ovCsvHalfWidth in
/// flags). Every cell is read by the source's rule and written by the target's: quoted
/// when the target cannot hold it unquoted (or it was quoted), escaped for an escape
/// target. Check pass: a target that can neither quote nor escape rejects the first cell
/// holding its separator (E_CONVERT_CELL_NOT_HELD with *invalidCol its first unit), and out
/// is not built. 0 otherwise.
ov::HRESULT ConvertLineToMode(const CSV* src, const CSV& dst, const int32_t* positions, uint32_t count,
                              uint32_t flags, int32_t tabWidth, const char16_t* text, int32_t n, EConvertPass pass,
                              CConvertScratch& scratch, std::u16string& out, int32_t* invalidCol);

/// One line into fixed-width text: the line must have one cell per column end (else
/// E_CONVERT_CELL_COUNT, *invalidCol 0); each cell's text (escapes decoded, quotes kept)
/// is padded with spaces to its column's end. A cell past its end: the check pass with
/// checkWidths rejects it (E_CONVERT_CELL_TOO_WIDE, *invalidCol its first unit); the
/// writing pass cuts it there with ovCsvTruncateUnfit (a wide character across the end
/// becomes a space) and pads, else lets the next cells follow it. The check pass does not
/// build out.
ov::HRESULT ConvertLineToFixedWidth(const CSV& src, const int32_t* ends, uint32_t count, uint32_t flags,
                                    int32_t tabWidth, const char16_t* text, int32_t n, EConvertPass pass,
                                    bool checkWidths, CConvertScratch& scratch, std::u16string& out,
                                    int32_t* invalidCol);

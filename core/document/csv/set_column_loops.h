#pragma once
// Column setting on the document's line-range driver: the request and per-worker records,
// the range loop CDocCore::SetColumnLoop1 and the per-worker body CDocCore::SetColumnLoop2
// with its workers (storage x cell kind x variant, one template). The typed-cell output
// (CTypedCells) is the column entries' record.

#include "core/csv/scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/csv/column_entries.h"
#include "core/document/doc_parallel.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/lines/sel.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct CSV;

/// Flags of column setting: the quote mode of pieces in the low two bits (0 when needed,
/// 1 never, 2 always, 3 as 1), insert a cell in front of the target, no check of the piece
/// count, leave hidden lines alone.
inline constexpr uint32_t ovAutoQuote = 0;
inline constexpr uint32_t ovDontQuote = 1;
inline constexpr uint32_t ovAlwaysQuote = 2;
inline constexpr uint32_t SetColumnInsert = 0x10;
inline constexpr uint32_t SetColumnNoPieceCheck = 0x20;
inline constexpr uint32_t SetColumnSkipHidden = 0x80;

/// More per-line texts than lines.
inline constexpr ov::HRESULT E_MORE_PIECES_THAN_LINES = static_cast<ov::HRESULT>(0xA0000014u);
/// A text the mode cannot hold as one cell (an escape mode's text ending in a backslash,
/// which would escape the separator after it), or a line that would not read as its cells
/// with the new one (a text ending in the start of a longer separator).
inline constexpr ov::HRESULT E_CELL_NOT_HELD = static_cast<ov::HRESULT>(0xA0000013u);
/// A value (or one of the per-line pieces) holds the separator and the mode has no stored
/// form that keeps it inside one cell (a mode without quoting or escapes).
inline constexpr ov::HRESULT E_VALUE_HOLDS_SEPARATOR = static_cast<ov::HRESULT>(0xA00000B8u);
/// A rebuilt line would pass 2^31 - 1 units.
inline constexpr ov::HRESULT E_SET_LINE_TOO_LONG = ov::E_TOO_LONG;

/// The request of one column set, shared by its workers.
struct CSetColumnData : CParallelData {
    const CSV* m_pMode = nullptr;
    const char16_t* m_pszDelimiter = nullptr;
    int32_t m_nDelimiterLen = 0;
    int32_t m_nColumn = 0;
    /// Last column of a block (the block form runs when m_nColumn < m_nLastColumn); -1.
    int32_t m_nLastColumn = -1;
    /// Separates the per-line texts of m_pszText; null for one cell text for every line.
    const char16_t* m_pszLineDelimiter = nullptr;
    int32_t m_nLineDelimiterLen = 0;
    /// The caller's text (cut at its first NUL) and its end.
    const char16_t* m_pszText = nullptr;
    const char16_t* m_pszTextEnd = nullptr;
    /// The one cell text, already quoted by the caller; empty with per-line texts.
    const char16_t* m_pszCellText = u"";
    int32_t m_nCellTextLen = 0;
    /// Serialises claims and the piece cursor when per-line texts are in use.
    std::recursive_mutex m_lockText;
    /// The piece of the first line no worker has claimed yet; null when none is left.
    const char16_t* m_pszNextText = nullptr;
    uint32_t m_dwFlags = 0;
    CTypedCells* m_pTypedCells = nullptr;
    std::atomic<int64_t> m_nTypedCount{0};
    /// After a failure: the first line a failing worker did not write (-1 none).
    std::atomic<int64_t> m_nFailedLine{-1};
    /// Seam for tests: the store of this line fails with m_nFaultStatus (0x8007000E raises
    /// the out-of-memory escape there); -1 none.
    int64_t m_nFaultLine = -1;
    ov::HRESULT m_nFaultStatus = 0;

    bool HasPieces() const { return m_pszLineDelimiter != nullptr; }
};

/// One worker: its read context and buffers, and its piece cursor.
struct CSetColumnUniqData : CParallelSlot {
    CSetColumnUniqData() = default;
    CSetColumnUniqData(const CSetColumnUniqData&) = delete;
    CSetColumnUniqData& operator=(const CSetColumnUniqData&) = delete;
    ~CSetColumnUniqData();
    /// Makes the thread buffer on the worker's heap, sizes the line buffer of a file-backed
    /// document and takes the pieces of the first range from the shared cursor. 0; running
    /// out of memory raises the escape.
    ov::HRESULT Initialize(CDocCore* doc, CSetColumnData* data);

    CLineBuf m_bufLine;
    std::u16string m_bufNew;
    /// The piece of the next line of the current range; null when none is left.
    const char16_t* m_pszText = nullptr;
};

/// The variants of a worker: a block of columns, one column with a one-unit separator,
/// one column with a separator string.
enum class ESetColVariant : uint8_t { Range, Char, Str };

/// The worker of one storage kind, cell kind and variant, run by SetColumnLoop2.
template <EColStorage TStorage, ECsvKind TKind, ESetColVariant TVariant>
int32_t SetColumnLoop2(CDocCore* doc, CSetColumnData* data, CSetColumnUniqData* slot);

/// The dispatcher of one storage kind: the worker of the mode's kind and the request's
/// shape.
template <EColStorage TStorage>
int32_t SetColumnLoop2(CDocCore* doc, CSetColumnData* data, CSetColumnUniqData* slot);

/// The storage kind of column setting (as column reading picks it).
EColStorage SetColumnStorageOf(const CDocCore* doc);

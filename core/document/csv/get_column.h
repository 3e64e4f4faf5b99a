#pragma once
// Column reading: the text of one column over a part of the document's lines, each cell
// followed by a separator of the caller's choice. One worker template over the storage
// kind, the cell form, the separator check and the separator's length, and one dispatcher
// per storage kind; CDocCore::GetColumnLoop runs a part.

#include "core/document/cells/line_text_read.h"
#include "core/document/csv/column_entries.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <string>

class CDocCore;

/// Flags of column reading (the script constants).
inline constexpr uint32_t ovCellIncludeNone = 0;
inline constexpr uint32_t ovCellIncludeQuotes = 1;
inline constexpr uint32_t ovCellIncludeQuotesAndDelimiter = 2;
inline constexpr uint32_t ovCellDontCheckDelimiter = 0x10;

/// A cell holds the separator the column is read with (the check is on).
inline constexpr ov::HRESULT E_CELL_HOLDS_SEPARATOR = static_cast<ov::HRESULT>(0xA0000013u);

/// How a cell is taken: its plain text (unquoted, unescaped), its raw units, or its raw
/// units with the delimiter that ends it (none after a line's last cell).
enum class EGetColForm : uint8_t { None, Quotes, QuotesDelim };
/// Whether a cell holding the separator fails the read.
enum class EGetColCheck : uint8_t { Check, NoCheck };
/// A separator of one unit, or a string.
enum class EGetColSep : uint8_t { Char, Str };

/// The storage kind of column reading: lines held in memory; lines read in place (or from
/// the temporary line file) of a wide document (65537, 65538, and 65540, read as its
/// hexadecimal text); of any other code page.
EColStorage GetColumnStorageOf(const CDocCore* doc);

/// The worker: appends, for every line of the part, its cell `column` (empty for an
/// empty line or a line without that column) and the separator. 0; 0xA0000013 at the
/// first cell holding the separator when checking (the text keeps what came before);
/// 0x80004005 for a line whose text cannot be read or a document without a mode. Running
/// out of memory raises the out-of-memory escape.
template <EColStorage TStorage, EGetColForm TForm, EGetColCheck TCheck, EGetColSep TSep>
int32_t GetColumnLoop(CDocCore* doc, CGetColumnUD* part, int32_t column, const char16_t* separator);

/// The dispatcher of one storage kind: flags with both low bits set give 0x80070057 and
/// append nothing; else the worker of the flags' form and check and of the separator's
/// length (a NUL-terminated string of at least one unit) runs.
template <EColStorage TStorage>
int32_t GetColumnLoop(CDocCore* doc, CGetColumnUD* part, int32_t column, uint32_t flags, const char16_t* separator);

#define OV_GET_COLUMN_EXTERN(S)                                                                               \
    extern template int32_t GetColumnLoop<S>(CDocCore*, CGetColumnUD*, int32_t, uint32_t, const char16_t*);
OV_GET_COLUMN_EXTERN(EColStorage::Mem)
OV_GET_COLUMN_EXTERN(EColStorage::W)
OV_GET_COLUMN_EXTERN(EColStorage::A)
#undef OV_GET_COLUMN_EXTERN

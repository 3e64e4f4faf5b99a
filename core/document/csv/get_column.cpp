// Column reading over a part of the lines: the workers (storage x cell form x check x
// separator kind, one template), the dispatchers by storage kind, and the per-part entry
// CDocCore::GetColumnLoop with its reserve rule and out-of-memory scope.

#include "core/document/csv/get_column.h"

#include "core/csv/cell_text.h"
#include "core/document/cells/column_walk.h"
#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <memory>

namespace {

// Appends one column to a part's text: the cell of each line in the range, followed by the
// separator. Three functions named GetColumnLoop work in a chain: the member reserves room and
// picks the storage, the next turns flags and separator into template arguments, and the last runs
// over the lines. The worker writes only to its part and to its own buffers. When it stops early,
// the text gathered so far stays in the part, so the status must be checked before the text is
// used.
constexpr ov::HRESULT E_BAD_FLAGS = static_cast<ov::HRESULT>(0x80070057u);

/// Parts up to this many lines reserve 32 units a line, longer ones 6.
constexpr int64_t ReserveWideLines = 1000000;

// Needs a pointer that is not null; the dispatcher has refused null and empty separators before
// this runs, so the result is at least 1.
int32_t NulLength(const char16_t* s)
{
    int32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

}  // namespace

EColStorage GetColumnStorageOf(const CDocCore* doc)
{
    // Tested first because the code page matters only for lines read from the file.
    if (!ColumnsFileBacked(doc))
        return EColStorage::Mem;
    const uint32_t page = doc->m_nFileCodePage;
    return page == 65537 || page == 65538 || page == 65540 ? EColStorage::W : EColStorage::A;
}

// The four choices are fixed for a whole part, so they are template arguments and cost no test per
// line.
template <EColStorage TStorage, EGetColForm TForm, EGetColCheck TCheck, EGetColSep TSep>
int32_t GetColumnLoop(CDocCore* doc, CGetColumnUD* part, int32_t column, const char16_t* separator)
{
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    if (!mode)
        return ov::E_FAIL;
    const int32_t sepLen = TSep == EGetColSep::Char ? 1 : NulLength(separator);
    CLineBuf lineBuf;
    std::unique_ptr<CThreadBuf> context;
    // Lines in memory need neither the buffer nor the context, which then stays null.
    if constexpr (TStorage != EColStorage::Mem) {
        // Room for the longer of the longest line and the wrap width, plus 96 units: 1000 and 2000
        // give 2096. The cap keeps the size within an int.
        const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, int64_t(doc->m_nWrapWidth));
        if (!lineBuf.GetBufNoThrow(int(std::min<int64_t>(longest + 96, 0x7FFFFE00))))
            return ov::E_OUTOFMEMORY;
        context = std::make_unique<CThreadBuf>(doc, false, false);
    }
    // Both stay null outside cell mode or without recorded cell ends, which gives CsvGetCellText
    // an empty range.
    const CCellPos* cellEnds = nullptr;
    const CCellPos* cellEndsEnd = nullptr;
    if (doc->m_bCsvCellMode && !doc->m_aCellEnd.empty()) {
        cellEnds = doc->m_aCellEnd.data();
        cellEndsEnd = cellEnds + doc->m_aCellEnd.size();
    }
    CCellTextBuf cellBuf;
    std::u16string& out = part->m_text;
    CColText text;
    for (int64_t y = part->m_yFirst; y < part->m_yEnd; ++y) {
        const CStrLine* rec = doc->RecordAt(y);
        if (!rec || !ReadColumnLine<TStorage, false>(doc, rec, lineBuf, context.get(), text))
            return ov::E_FAIL;  // a cell is never dropped silently
        // A line without text still gets its separator below, so separators count lines: cells
        // "b", none and "d" with separator ";" give "b;;d;".
        if (text.n != 0) {
            const char16_t* cell;
            int32_t n;
            if constexpr (TForm == EGetColForm::None) {
                // Its length as the reader gives it: a NUL inside the cell ends nothing.
                CsvGetCellText(mode, text.p, text.n, cellEnds, cellEndsEnd, column, y, 0, cellBuf, &n);
                cell = cellBuf.m_p;
                if (!cell)
                    n = 0;
            } else {
                int32_t end = 0;
                // These forms take the cell as a slice of the line itself, without going through
                // cellBuf; start and end are offsets into text.p.
                const int32_t start = ColumnToLogical(text.p, text.p + text.n, doc, CPointU{column, y}, &end,
                                                      TForm == EGetColForm::QuotesDelim, nullptr);
                cell = text.p + start;
                // An end before the start counts as an empty cell; a negative length would turn
                // into a huge size_t in the append.
                n = std::max(end - start, 0);
            }
            // A cell that holds the separator would look like two cells in the result. The check
            // runs before the append, so the rejected cell is not in the text, and m_yRejected
            // tells the caller which line it was.
            if constexpr (TCheck == EGetColCheck::Check) {
                bool holds;
                if constexpr (TSep == EGetColSep::Char)
                    holds = n > 0 && wmemchr_fast(cell, separator[0], static_cast<unsigned long>(n)) != nullptr;
                else
                    holds = wmemstr_bool(cell, cell + n, separator, sepLen);
                if (holds) {
                    part->m_yRejected = y;
                    return E_CELL_HOLDS_SEPARATOR;
                }
            }
            // A null cell has n set to 0 above, so this appends nothing for it.
            out.append(cell, size_t(n));
        }
        out.append(separator, size_t(sepLen));
    }
    return 0;
}

template <EColStorage TStorage>
int32_t GetColumnLoop(CDocCore* doc, CGetColumnUD* part, int32_t column, uint32_t flags, const char16_t* separator)
{
    // The two low bits choose the form and exclude each other. An empty separator is refused as
    // well, which also makes reading separator[1] below valid.
    if ((flags & 3) == 3 || !separator || !separator[0])
        return E_BAD_FLAGS;
    const bool check = (flags & ovCellDontCheckDelimiter) == 0;
    const bool oneUnit = separator[1] == 0;
// Both halves return, so the cases of the switch below do not fall through although they have no
// break.
#define OV_GET_COLUMN_PICK(F)                                                                                      \
    if (check)                                                                                                     \
        return oneUnit ? GetColumnLoop<TStorage, F, EGetColCheck::Check, EGetColSep::Char>(doc, part, column,       \
                                                                                             separator)             \
                       : GetColumnLoop<TStorage, F, EGetColCheck::Check, EGetColSep::Str>(doc, part, column,        \
                                                                                            separator);             \
    return oneUnit ? GetColumnLoop<TStorage, F, EGetColCheck::NoCheck, EGetColSep::Char>(doc, part, column, separator) \
                   : GetColumnLoop<TStorage, F, EGetColCheck::NoCheck, EGetColSep::Str>(doc, part, column, separator);
    switch (flags & 3) {
    case 1:
        OV_GET_COLUMN_PICK(EGetColForm::Quotes)
    case 2:
        OV_GET_COLUMN_PICK(EGetColForm::QuotesDelim)
    default:
        OV_GET_COLUMN_PICK(EGetColForm::None)
    }
#undef OV_GET_COLUMN_PICK
}

int32_t CDocCore::GetColumnLoop(CGetColumnUD* part, int32_t column, uint32_t flags, const char16_t* separator)
{
    const int64_t lines = std::max<int64_t>(part->m_yEnd - part->m_yFirst, 0);
    // 1,000,000 lines reserve 32 * 1,000,001 = 32,000,032 units, one line more only 6 * 1,000,002
    // = 6,000,012. It is just a first guess; the text grows as needed.
    const int64_t perLine = lines > ReserveWideLines ? 6 : 32;
    int32_t status = 0;
    // The reserve is inside the guarded call too, so running out of memory there is reported like
    // a failure in the worker.
    auto run = [&] {
        part->m_text.reserve(part->m_text.size() + size_t(perLine * (lines + 1)));
        switch (GetColumnStorageOf(this)) {
        case EColStorage::Mem:
            status = ::GetColumnLoop<EColStorage::Mem>(this, part, column, flags, separator);
            break;
        case EColStorage::W:
            status = ::GetColumnLoop<EColStorage::W>(this, part, column, flags, separator);
            break;
        case EColStorage::A:
            status = ::GetColumnLoop<EColStorage::A>(this, part, column, flags, separator);
            break;
        }
    };
    if (!ov::CallCatchNoMemory(run))
        status = ov::E_OUTOFMEMORY;
    return status;
}

// Each storage and form needs four workers, for check or no check and for a one-unit or longer
// separator. With 3 storages and 3 forms that makes 36, plus one dispatcher per storage. A new
// form needs a line in OV_GET_COLUMN_STORAGE and a case in the dispatcher.
#define OV_GET_COLUMN_WORKERS(S, F)                                                                                   \
    template int32_t GetColumnLoop<S, F, EGetColCheck::Check, EGetColSep::Char>(CDocCore*, CGetColumnUD*, int32_t,   \
                                                                                const char16_t*);                     \
    template int32_t GetColumnLoop<S, F, EGetColCheck::Check, EGetColSep::Str>(CDocCore*, CGetColumnUD*, int32_t,    \
                                                                               const char16_t*);                      \
    template int32_t GetColumnLoop<S, F, EGetColCheck::NoCheck, EGetColSep::Char>(CDocCore*, CGetColumnUD*, int32_t, \
                                                                                  const char16_t*);                   \
    template int32_t GetColumnLoop<S, F, EGetColCheck::NoCheck, EGetColSep::Str>(CDocCore*, CGetColumnUD*, int32_t,  \
                                                                                 const char16_t*);
#define OV_GET_COLUMN_STORAGE(S)                                                                                 \
    OV_GET_COLUMN_WORKERS(S, EGetColForm::None)                                                                  \
    OV_GET_COLUMN_WORKERS(S, EGetColForm::Quotes)                                                                \
    OV_GET_COLUMN_WORKERS(S, EGetColForm::QuotesDelim)                                                           \
    template int32_t GetColumnLoop<S>(CDocCore*, CGetColumnUD*, int32_t, uint32_t, const char16_t*);
OV_GET_COLUMN_STORAGE(EColStorage::Mem)
OV_GET_COLUMN_STORAGE(EColStorage::W)
OV_GET_COLUMN_STORAGE(EColStorage::A)
#undef OV_GET_COLUMN_STORAGE
#undef OV_GET_COLUMN_WORKERS

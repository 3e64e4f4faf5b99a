// The rows of a join: one row a line pair, made of whole lines or of chosen cells of the
// two source lines, stored straight into the result's line store. One row builder over
// three row shapes and four ways of having a line's text; the instances are one table.

#include "core/document/join/join_core.h"
#include "core/document/join/join_hooks.h"

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/read_workers.h"
#include "core/document/text/line_fetch.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>

namespace {

constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);
constexpr ov::HRESULT E_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_NO_TEMP_FILE = static_cast<ov::HRESULT>(0xA000000Au);
constexpr ov::HRESULT E_LINE_TOO_LONG = ov::E_TOO_LONG;
constexpr ov::HRESULT E_UNREADABLE = static_cast<ov::HRESULT>(0x8007001Eu);
constexpr ov::HRESULT E_ABORT = static_cast<ov::HRESULT>(0x80004004u);
/// Rows between two looks at the cancel flag.
constexpr uint64_t RowsPerCancelCheck = 65536;

/// What every row of one join shares.
struct CRowContext {
    const JoinPairs* pairs = nullptr;
    CDocCore* doc1 = nullptr;
    CDocCore* doc2 = nullptr;
    CDocCore* result = nullptr;
    const CSV* mode = nullptr;
    const std::vector<CSortInfo>* columns = nullptr;
    uint64_t tempLimit = 0;
    std::u16string_view sep;
    char16_t quote = u'"';
    int64_t c1 = 0, c2 = 0;  ///< column counts of the two documents
    uint8_t lineEnd = LineEndCrLf;
    const CDocProgress* progress = nullptr;  ///< its cancel flag is read between rows
};

/// The text of line of doc through fetch: empty for -1 (or no document).
template <class TFetch>
bool LineText(TFetch& fetch, CDocCore* doc, int64_t line, CStrPtrT<char16_t>& out)
{
    out = {u"", 0};
    if (line < 0 || !doc || line >= doc->GetLineCount())
        return true;
    const CStrLine* rec = doc->RecordAt(line);
    if (!fetch.Text(*rec, out))
        return false;
    if (!out.m_p)
        out = {u"", 0};
    return true;
}

void AppendSeparators(std::u16string& row, std::u16string_view sep, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        row += sep;
}

/// The cells of the column list for one pair into row. A concatenation group is written
/// as one cell: its members unquoted, then quoted again for the mode when the combined
/// text needs it or a member was quoted in its source. A coalescing member written into a
/// cell that counts as empty replaces what stood there (an empty quoted cell), so that
/// the group is one cell holding that member's text.
void BuildColumnsRow(const CRowContext& c, const CStrPtrT<char16_t>& text1, const CStrPtrT<char16_t>& text2,
                     std::u16string& row)
{
    const CSV& mode = *c.mode;
    bool written = false, cellEmpty = true, groupText = false, quotedMember = false;
    size_t cellStart = 0;
    std::u16string quoted;
    // last: no separator follows the cell, so an escape mode can write a text that ends in
    // a backslash (before a separator it cannot, and the text is left as it stands).
    const auto finishCell = [&](bool last) {
        if (!groupText)
            return;
        const char16_t* p = row.data() + cellStart;
        const int64_t n = int64_t(row.size() - cellStart);
        // An escape mode's quote settings are normally off (a mode record made elsewhere may
        // carry them), so the escape test comes first: its cell needs the escapes when the
        // text holds a backslash or the separator, or a backslash would read as an escape.
        const bool needs = mode.m_bEscape ? GetQuoteExtraLen(mode.m_szDelimiter, mode.m_nDelimiterLen, p, n, u'\\',
                                                             mode.m_chQ) > 0
                                          : CellNeedsQuoting(mode, p, n, 0);
        if (!quotedMember && !needs)
            return;
        quoted.clear();
        if (mode.m_bEscape) {
            if (!AppendEscapedCell(mode.m_szDelimiter, mode.m_nDelimiterLen, p, n, !last, quoted))
                return;
        } else {
            AppendQuotedCell(mode, p, n, quoted);
        }
        row.resize(cellStart);
        row += quoted;
    };
    for (const CSortInfo& e : *c.columns) {
        const uint32_t f = e.m_dwFlags;
        if (!(f & JoinColumnOutput))
            continue;
        const bool coalesce = (f & JoinColumnCombine) && (f & JoinColumnCoalesce);
        if (written) {
            if (coalesce && !cellEmpty)
                continue;
            if (!(f & JoinColumnCombine)) {
                finishCell(false);
                row += c.sep;
                cellEmpty = true;
                groupText = quotedMember = false;
                cellStart = row.size();
            }
        }
        const CStrPtrT<char16_t>& t = (f & JoinColumnSecond) ? text2 : text1;
        int32_t n = 0;
        const int32_t start = CsvCellRange(&mode, t.m_p, t.m_nLen, nullptr, nullptr, e.m_nColumn, -1, false, &n);
        const char16_t* src = start < 0 ? u"" : t.m_p + start;
        if (start < 0)
            n = 0;
        if (f & JoinColumnGroup) {
            const size_t at = row.size();
            row.resize(at + size_t(n) + 1);
            const int32_t units = n > 0 ? CsvConvertCell(mode, src, n, row.data() + at, n + 1) : -1;
            if (units >= 0) {
                quotedMember = true;
                row.resize(at + size_t(units));
            } else {
                row.resize(at);
                row.append(src, size_t(n));
            }
            if (row.size() > at) {
                cellEmpty = false;
                groupText = true;
            }
        } else {
            if (coalesce)
                row.resize(cellStart);
            // The cell in its source form, every unit of it (NULs too).
            const size_t raw = size_t(n);
            row.append(src, raw);
            cellEmpty = raw == 0 || (raw == 2 && src[0] == c.quote && src[1] == c.quote);
        }
        written = true;
    }
    finishCell(true);
}

/// One instance of the row builder: TShape the row shape, TFetch how lines are had.
template <uint8_t TShape, class TFetch>
ov::HRESULT WriteJoinRows(const CRowContext& c)
{
    ov::HRESULT status = 0;
    auto run = [&] {
        TFetch fetch1(c.doc1);
        TFetch fetch2(c.doc2 ? c.doc2 : c.doc1);
        std::u16string row;
        CStrPtrT<char16_t> text1, text2;
        CDocCore* const result = c.result;
        uint64_t counter = 0, total = 0;
        const bool countTemp = g_bTempFileWrite;
        for (const JoinPair& pair : *c.pairs) {
            if (counter % RowsPerCancelCheck == RowsPerCancelCheck - 1 && c.progress &&
                c.progress->m_bCancel.load(std::memory_order_relaxed)) {
                status = E_ABORT;
                return;
            }
            if (!LineText(fetch1, c.doc1, pair.first, text1) ||
                (TShape != JoinShapeOneLine && !LineText(fetch2, c.doc2, pair.second, text2))) {
                status = E_UNREADABLE;
                return;
            }
            row.clear();
            if constexpr (TShape == JoinShapeColumns) {
                BuildColumnsRow(c, text1, text2, row);
            } else {
                if (text1.m_nLen > 0)
                    row.append(text1.m_p, size_t(text1.m_nLen));
                else
                    AppendSeparators(row, c.sep, c.c1 - 1);
                if constexpr (TShape == JoinShapeTwoLines) {
                    row += c.sep;
                    if (text2.m_nLen > 0)
                        row.append(text2.m_p, size_t(text2.m_nLen));
                    else
                        AppendSeparators(row, c.sep, c.c2 - 1);
                }
            }
            if (row.size() > size_t(MaxLineUnits)) {
                status = E_LINE_TOO_LONG;
                return;
            }
            const int64_t at = result->GetLineCount();
            auto* rec = reinterpret_cast<CStrLine*>(result->m_aLines.AppendRecord());
            if (!rec) {
                status = E_NO_MEMORY;
                return;
            }
            const ov::HRESULT stored = rec->StoreText(result, row.data(), int32_t(row.size()), &counter, c.lineEnd);
            if (ov::Failed(stored)) {
                result->m_aLines.DeleteRange(at, at + 1);
                status = stored;
                return;
            }
            if (countTemp && !result->UsesTempFile()) {
                total += row.size() + 2;
                if (total > c.tempLimit && result->SetWriteTempSub() == 0) {
                    status = E_NO_TEMP_FILE;
                    return;
                }
            }
        }
    };
    if (!ov::CallCatchNoMemory(run))
        return E_NO_MEMORY;
    return status;
}

/// How a document's lines are had, for the choice of the instance.
enum EJoinStorage : uint8_t { JoinStorageWide, JoinStorageByte, JoinStorageMemory, JoinStorageMixed };

EJoinStorage StorageOf(const CDocCore* doc)
{
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return JoinStorageMemory;
    // The stored bytes decide how a line is read back.
    const uint32_t cp = doc->m_nFileCodePage;
    if (cp == 65540)
        return JoinStorageMixed;
    return cp == 65537 || cp == 65538 ? JoinStorageWide : JoinStorageByte;
}

using PFN_WriteJoinRows = ov::HRESULT (*)(const CRowContext&);

/// The twelve instances: [shape][storage].
constexpr PFN_WriteJoinRows JoinRowWriters[3][4] = {
    {&WriteJoinRows<JoinShapeColumns, CLineFetchWide>, &WriteJoinRows<JoinShapeColumns, CLineFetchByte>,
     &WriteJoinRows<JoinShapeColumns, CLineFetchMemory>, &WriteJoinRows<JoinShapeColumns, CLineFetchMixed>},
    {&WriteJoinRows<JoinShapeOneLine, CLineFetchWide>, &WriteJoinRows<JoinShapeOneLine, CLineFetchByte>,
     &WriteJoinRows<JoinShapeOneLine, CLineFetchMemory>, &WriteJoinRows<JoinShapeOneLine, CLineFetchMixed>},
    {&WriteJoinRows<JoinShapeTwoLines, CLineFetchWide>, &WriteJoinRows<JoinShapeTwoLines, CLineFetchByte>,
     &WriteJoinRows<JoinShapeTwoLines, CLineFetchMemory>, &WriteJoinRows<JoinShapeTwoLines, CLineFetchMixed>},
};

/// Marks every member of a concatenation group: an element that concatenates to the one
/// before it, and the element before it.
void MarkConcatenationGroups(std::vector<CSortInfo>& columns)
{
    if (columns.size() < 2)
        return;
    for (size_t i = 0; i < columns.size(); ++i) {
        const uint32_t f = columns[i].m_dwFlags;
        if ((f & JoinColumnCombine) && !(f & JoinColumnCoalesce)) {
            columns[i].m_dwFlags |= JoinColumnGroup;
            if (i > 0)
                columns[i - 1].m_dwFlags |= JoinColumnGroup;
        }
    }
}

}  // namespace

ov::HRESULT CJoinCsvCore::Insert(const JoinPairs& pairs, CDocCore* doc1, CDocCore* doc2, CDocCore* result,
                                 std::vector<CSortInfo>& columns, bool selectAll)
{
    const CSV* mode = GetSVFromMode(doc1->m_nCsvMode);
    if (!mode)
        return E_FAIL;
    MarkConcatenationGroups(columns);
    CRowContext c;
    c.pairs = &pairs;
    c.doc1 = doc1;
    c.doc2 = doc2;
    c.result = result;
    c.mode = mode;
    c.columns = &columns;
    c.tempLimit = uint64_t(g_bUseFileBased ? std::max(g_nTempFileSize, 0) : 0x7FFFFFFF) << 20;
    c.sep = std::u16string_view(mode->m_szDelimiter, size_t(std::max(mode->m_nDelimiterLen, 0)));
    c.quote = mode->m_chQ;
    c.c1 = doc1->JoinGetColumnCount();
    c.c2 = doc2 ? doc2->JoinGetColumnCount() : 0;
    c.lineEnd = result->m_byDefReturnType;
    c.progress = m_pProgress;
    const uint8_t shape = !selectAll                      ? JoinShapeColumns
                          : doc2 && doc2 != doc1          ? JoinShapeTwoLines
                                                          : JoinShapeOneLine;

    ov::HRESULT status = 0;
    if (doc1->HeldByLargeFileModel() || (doc2 && doc2->HeldByLargeFileModel())) {
        CCellTextBuf buf1, buf2;
        status = m_pHooks->FastViewInsertLines(shape, pairs, doc1, doc2, result, doc1->m_nCsvMode, columns,
                                               c.tempLimit, buf1, buf2, mode->m_szDelimiter,
                                               mode->m_bEscape ? u'\\' : u'\0', mode->m_chQ);
    } else {
        const EJoinStorage s1 = StorageOf(doc1);
        const EJoinStorage s = doc2 && StorageOf(doc2) != s1 ? JoinStorageMixed : s1;
        status = JoinRowWriters[shape][s](c);
    }
    bool lastLine = false;
    auto appendLast = [&] {
        lastLine = result->InsertNewLine(result->GetLineCount(), result->m_byDefReturnType, false) != nullptr;
    };
    ov::CallCatchNoMemory(appendLast);
    result->ChangeCsvMode(doc1->m_nCsvMode, false);
    result->SetModifiedFlag(true);
    result->m_UndoList.Clear();
    result->m_RedoList.Clear();
    result->m_nGroupRecords = 0;
    return lastLine ? status : E_NO_MEMORY;
}

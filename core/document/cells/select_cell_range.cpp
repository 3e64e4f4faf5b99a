// A rectangle of cells as one selection per cell, bottom line and right cell first: the
// fill behind a per-cell selection of a cell range, on one thread or as one worker's part.

#include "core/document/doc_core.h"

#include "core/document/cells/cell_scan.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <memory>

namespace {

constexpr ov::HRESULT NoMemoryStatus = ov::HRESULT(0x8007000Eu);

/// Appends the cells c1..c2 of one line, right cell first. Several cells are read in one
/// pass from the first one's start, which is a cell boundary in every mode.
void AppendLineCells(const CSV& mode, const char16_t* text, int32_t len, int64_t line, int32_t c1, int32_t c2,
                     std::vector<CSel>& out, std::vector<CBeginEnd>& cells)
{
    int32_t length = 0;
    const int32_t first = ScanCellSpan(mode, text, len, c1, c1, length, false, nullptr, nullptr);
    if (first < 0)
        return;
    cells.clear();
    if (c1 == c2)
        cells.push_back(CBeginEnd{0, length});
    else
        CsvColumnRangeOf(&mode, text + first, len - first, 0, 0, nullptr, false, &cells, nullptr, nullptr);
    const size_t count = std::min(cells.size(), size_t(c2 - c1) + 1);
    for (size_t i = count; i-- > 0;) {
        const int32_t begin = first + cells[i].m_nBegin, end = first + cells[i].m_nEnd;
        out.push_back(CSel{line, line, line, begin, end, end, -1});
    }
}

/// The text of a line held in memory or read from the file; a worker reads through its own
/// context, the calling thread through the document's readers.
template <bool TWorker>
CStrPtrT<char16_t> LineText(CDocCore* doc, const CStrLine& rec, ELineTextKind kind, CLineBuf& buf, CThreadBuf* ctx)
{
    CStrPtrT<char16_t> text;
    if (rec.InMemory()) {
        text.m_p = rec.GetText();
        text.m_nLen = rec.GetLength();
    } else if constexpr (TWorker) {
        if (kind == ELineTextKind::Wide)
            ReadLineText<ELineTextKind::Wide, true, false>(rec, doc, text, buf, ctx);
        else if (kind == ELineTextKind::Hex)
            ReadLineText<ELineTextKind::Hex, true, false>(rec, doc, text, buf, ctx);
        else
            ReadLineText<ELineTextKind::Byte, true, false>(rec, doc, text, buf, ctx);
    } else {
        (void)kind, (void)ctx;
        rec.GetStrPtrBuf(doc, text, buf);
    }
    if (!text.m_p)
        text = {u"", 0};
    return text;
}

}  // namespace

template <bool TWorker>
ov::HRESULT CDocCore::SelectCellRangeLoop(std::vector<CSel>* out, int64_t firstLine, int64_t endLine,
                                          int32_t firstColumn, int32_t lastColumn)
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    firstLine = std::max<int64_t>(firstLine, 0);
    endLine = std::min(endLine, GetLineCount());
    firstColumn = std::max(firstColumn, 0);
    if (!out || !mode || firstLine >= endLine || lastColumn < firstColumn)
        return 0;
    const CEditState& state = GetEditState();
    const bool skipHidden = IsFilterApplied() && !state.m_bUndoing && !state.m_bRedoing;
    const bool inMemory = !UsesTempFile() && !ReadsLinesInPlace();
    const ELineTextKind kind = LineTextKindOf(m_nFileCodePage);
    uint64_t wanted = 0;
    if (__builtin_mul_overflow(uint64_t(endLine - firstLine), uint64_t(lastColumn - firstColumn) + 1, &wanted) ||
        wanted > out->max_size())
        return NoMemoryStatus;
    ov::HRESULT status = 0;
    auto fill = [&] {
        if (out->capacity() < wanted)
            out->reserve(wanted);
        CLineBuf buf;
        std::unique_ptr<CThreadBuf> ctx;
        if (!inMemory) {
            if (!buf.GetBufNoThrow(int(std::min<int64_t>(int64_t(m_nMaxLineLength) + 96, 0x7FFFFF00)))) {
                status = NoMemoryStatus;
                return;
            }
            if constexpr (TWorker)
                ctx.reset(new CThreadBuf(this, false, false));
        }
        std::vector<CBeginEnd> cells;
        for (int64_t y = endLine - 1; y >= firstLine; --y) {
            if (skipHidden && IsHiddenLine(y))
                continue;
            // The record as it is: loading a line into memory would change the line store
            // under the other parts.
            const CStrLine* rec = RecordAt(y);
            if (!rec)
                continue;
            const CStrPtrT<char16_t> text = LineText<TWorker>(this, *rec, kind, buf, ctx.get());
            AppendLineCells(*mode, text.m_p, text.m_nLen, y, firstColumn, lastColumn, *out, cells);
        }
    };
    if (!ov::CallCatchNoMemory(fill))
        return NoMemoryStatus;
    return status;
}

template ov::HRESULT CDocCore::SelectCellRangeLoop<false>(std::vector<CSel>*, int64_t, int64_t, int32_t, int32_t);
template ov::HRESULT CDocCore::SelectCellRangeLoop<true>(std::vector<CSel>*, int64_t, int64_t, int32_t, int32_t);

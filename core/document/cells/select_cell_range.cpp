// A rectangle of cells as one selection per cell, bottom line and right cell first: the
// fill behind a per-cell selection of a cell range, on one thread or as one worker's part.

#include "core/document/doc_core.h"

#include "core/document/cells/cell_scan.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/sel.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr ov::HRESULT NoMemoryStatus = ov::HRESULT(0x8007000Eu);

/// Appends the cells c1..c2 of one line, right cell first. The scan starts again at each
/// cell's start, which is a cell boundary in every mode, so the line is walked once.
void AppendLineCells(const CSV& mode, const char16_t* text, int32_t len, int64_t line, int32_t c1, int32_t c2,
                     std::vector<CSel>& out, std::vector<std::pair<int32_t, int32_t>>& cells)
{
    int32_t length = 0;
    const int32_t first = ScanCellSpan(mode, text, len, c1, c1, length, false, nullptr, nullptr);
    if (first < 0)
        return;
    cells.clear();
    cells.emplace_back(first, length);
    for (int32_t p = first, c = c1; c < c2; ++c) {
        int32_t withSep = 0;
        ScanCellSpan(mode, text + p, len - p, 0, 0, withSep, true, nullptr, nullptr);
        if (withSep <= cells.back().second)
            break;  // no separator follows: the line has no further cell
        p += withSep;
        int32_t next = 0;
        ScanCellSpan(mode, text + p, len - p, 0, 0, next, false, nullptr, nullptr);
        cells.emplace_back(p, next);
    }
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const int32_t end = it->first + it->second;
        out.push_back(CSel{line, line, line, it->first, end, end, -1});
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
    ov::HRESULT status = 0;
    auto fill = [&] {
        const uint64_t wanted = uint64_t(endLine - firstLine) * uint64_t(lastColumn - firstColumn + 1);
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
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (int64_t y = endLine - 1; y >= firstLine; --y) {
            if (skipHidden && IsHiddenLine(y))
                continue;
            const CStrLine* rec = GetStrLine(y);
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

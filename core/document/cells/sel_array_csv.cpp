// A block of cells as a multi-selection: one selection per line covering the cells of
// the block, with the matching cells under edit, walked piece by piece of the mapped
// views of the source file.

#include "core/document/doc_core.h"

#include "core/document/cells/cell_scan.h"
#include "core/document/enum_map_view.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/sel.h"

#include <algorithm>

namespace {

constexpr ov::HRESULT E_ABORT = ov::HRESULT(0x80004004u);

// The selection of one line: the cells x1..x2, or an empty selection at the line's end
// when the line does not reach x1.
void AddLine(CDocCore* doc, const CSV& mode, int64_t y, int32_t x1, int32_t x2, std::vector<CSel>& sels,
             std::vector<CCellPos>& cells)
{
    CStrLine* rec = doc->GetStrLine(y);
    const char16_t* text = rec ? rec->GetText() : nullptr;
    const int32_t len = rec ? rec->GetLength() : 0;
    int32_t runLen = 0;
    int32_t start = ScanCellSpan(mode, text, len, x1, x2, runLen, false, nullptr, nullptr);
    if (start < 0) {
        start = len;
        runLen = 0;
    }
    const int32_t end = start + runLen;
    sels.push_back(CSel{y, y, y, start, end, end, 0});
    cells.push_back(CCellPos{x1, y, start, end});
}

}  // namespace

ov::HRESULT CDocCore::SetSelArrayCsv1(std::vector<CSel>& sels, CPointU first, CPointU last, uint32_t kind,
                                      int64_t extra1, int64_t extra2)
{
    (void)kind, (void)extra1, (void)extra2;
    sels.clear();
    m_aCellEnd.clear();
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (IsReading() || OnParallelStart(1, nullptr) < 0)
        return E_ABORT;
    if (!mode)
        return ov::S_OK;
    const int32_t x1 = int32_t(std::max<int64_t>(std::min(first.x, last.x), 0));
    const int32_t x2 = int32_t(std::max<int64_t>(std::max(first.x, last.x), x1));
    const int64_t top = std::max<int64_t>(std::min(first.y, last.y), 0);
    const int64_t end = std::min(std::max(first.y, last.y) + 1, GetLogicalLines());
    if (top >= end)
        return ov::S_OK;
    const bool visibleOnly = IsFilterApplied();
    std::vector<CSel> topDown;
    std::vector<CCellPos> cells;
    auto walk = [&] {
        CEnumMapView views(this, top, end);
        int64_t pieceFirst = top, pieceEnd = end;
        ov::HRESULT hr = views.Init(pieceFirst, pieceEnd);
        if (ov::Failed(hr)) {
            pieceFirst = top;
            pieceEnd = end;
            hr = 1;
        }
        for (;;) {
            for (int64_t y = pieceFirst; y < pieceEnd; ++y)
                if (!visibleOnly || !IsHiddenLine(y))
                    AddLine(this, *mode, y, x1, x2, topDown, cells);
            if (hr == 1 || views.GetNext(pieceFirst, pieceEnd) != 0)
                break;
        }
    };
    if (!ov::CallCatchNoMemory(walk))
        return ov::HRESULT(0x8007000Eu);
    // Multi-selections and the cells under edit run bottom-first.
    sels.assign(topDown.rbegin(), topDown.rend());
    m_aCellEnd.assign(cells.rbegin(), cells.rend());
    return ov::S_OK;
}

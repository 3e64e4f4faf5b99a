// CDocCore::GetColumnPosArrayUnquote: a line rebuilt with every cell's text unquoted,
// with the positions of the cells in the rebuilt text.

#include "core/document/doc_core.h"

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/cells/column_walk.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>

int32_t CDocCore::GetColumnPosArrayUnquote(const char16_t* text, int32_t len, int64_t line, uint32_t kind,
                                           std::vector<CBeginEnd>& positions, CLineBuf& buf) const
{
    const CCellPos *first, *last;
    CellEndRun(this, line, first, last);
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return 0;
    std::vector<CBeginEnd> cells;
    const int32_t count = CsvColumnRangeOf(mode, text, len, 0, 0, nullptr, false, &cells, first, last);
    if (count < 0)
        return -1;
    // Converted cells are never longer than their raw text; only the separators written
    // between cells under edit, which the line may lack, can add units.
    const int64_t sep = SepLength(*mode);
    const int64_t need = int64_t(len) + sep * int64_t(cells.size()) + 96;
    if (int64_t(buf.m_n) < need || !buf.m_p)
        buf.GetBuf(int(std::min<int64_t>(need, INT32_MAX - 512)));
    char16_t* out = buf.m_p;
    int32_t w = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const CBeginEnd& c = cells[i];
        const int32_t n = c.m_nEnd - c.m_nBegin;
        const int32_t converted = CsvConvertCell(*mode, text + c.m_nBegin, n, out + w, n + 1);
        const int32_t begin = w;
        if (converted >= 0) {
            w += converted;
        } else {
            std::copy(text + c.m_nBegin, text + c.m_nEnd, out + w);
            w += n;
        }
        const bool more = i + 1 < cells.size();
        if (more) {
            std::copy(mode->m_szDelimiter, mode->m_szDelimiter + sep, out + w);
            w += int32_t(sep);
        }
        positions.push_back(CBeginEnd{begin, kind == 2 && more ? w : begin + (converted >= 0 ? converted : n)});
    }
    if (w < buf.m_n)
        out[w] = 0;
    return count;
}

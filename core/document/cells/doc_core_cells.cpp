// The document's separated-values state: cell addresses and positions, cell texts, the
// cells under edit, separator positions, mode detection and the column re-layout.

#include "core/document/doc_core.h"

#include "core/csv/cell_text.h"
#include "core/document/cells/cell_scan.h"
#include "core/document/cells/column_walk.h"
#include "core/document/convert/record_cuts.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstdint>

namespace {

/// The layout's options of a read of records over several lines (0x8) that joins none of
/// them into one line.
constexpr uint32_t RowsOverLines = 0x8u | CDocCore::LayoutRowsKeepLines;

/// Whether the mode's quoted cells may hold line breaks: a record may run over lines.
bool RecordsOverLines(const CSV* mode)
{
    return mode && CsvKindOf(*mode) == ECsvKind::Quote && mode->m_bAllowNL;
}

// The text of one cell as a user reads it (CsvConvertCell, the rule every reader takes),
// or the cell as stored when no conversion applies; out has room for n + 1 units.
int32_t UnquoteCell(const CSV& mode, const char16_t* p, int32_t n, char16_t* out)
{
    const int32_t converted = CsvConvertCell(mode, p, n, out, n + 1);
    if (converted >= 0)
        return converted;
    std::copy(p, p + n, out);
    out[n] = 0;
    return n;
}

}  // namespace

int32_t CDocCore::GetSepPos(int32_t column)
{
    if (column < 0)
        return 0;
    if (size_t(column) < m_anSepPos.size())
        return m_anSepPos[size_t(column)];
    // Past the array: the position it would have after ResizeSepPos. The array is not
    // grown here, because the layout passes read it from several workers at once.
    const int32_t width = m_pMarkdown ? 0 : GetDefaultSepWidth();
    const int64_t last = m_anSepPos.empty() ? 0 : m_anSepPos.back();
    const int64_t missing = int64_t(column) - int64_t(m_anSepPos.size()) + 1;
    return int32_t(std::min<int64_t>(last + missing * width, INT32_MAX));
}

int32_t CDocCore::GetSepPosCount() const
{
    return int32_t(m_anSepPos.size());
}

uint8_t CDocCore::GetColumnAlign(int32_t column) const
{
    return column >= 0 && size_t(column) < m_abColumnAlign.size() ? m_abColumnAlign[size_t(column)] : 0;
}

bool CDocCore::IsHideQuotes() const
{
    return false;
}

void CDocCore::ResizeSepPos(int32_t column)
{
    if (column < 0 || size_t(column) < m_anSepPos.size())
        return;
    m_anSepPos.reserve(size_t(column) + 1);
    const int32_t width = m_pMarkdown ? 0 : GetDefaultSepWidth();
    if (size_t(column) < m_anSepPos.size())
        return;  // the width operation grew the array itself
    int32_t w = m_anSepPos.empty() ? 0 : m_anSepPos.back();
    while (m_anSepPos.size() <= size_t(column)) {
        w += width;
        m_anSepPos.push_back(w);
    }
}

void CDocCore::ClearSepPosArray(bool all)
{
    m_anSepPos.clear();
    m_anSavedSepWidth.clear();
    if (all)
        m_abColumnAlign.clear();
}

int32_t CDocCore::GetCellPosRight(int64_t line, int32_t column) const
{
    const CCellPos *first, *last;
    CellEndRun(this, line, first, last);
    return FindRecordedCellEnd(first, last, column);
}

int32_t CDocCore::GetCellPosRight(CPointU cell, const CCellPos* first, const CCellPos* last) const
{
    if (!m_bCsvCellMode || first >= last)
        return -1;
    const auto run = std::equal_range(first, last, CCellPos{0, cell.y, 0, 0},
                                      [](const CCellPos& a, const CCellPos& b) { return a.m_nLine > b.m_nLine; });
    return FindRecordedCellEnd(run.first, run.second, int32_t(cell.x));
}

CPointU CDocCore::CellToLogical(CPointU cell, int32_t* outEnd)
{
    const int64_t lines = GetLogicalLines();
    if (cell.y >= lines)
        cell.y = lines - 1;
    CStrLine* rec = cell.y >= 0 ? GetStrLine(cell.y) : nullptr;
    if (!rec) {
        if (outEnd)
            *outEnd = 0;
        return CPointU{0, std::max<int64_t>(cell.y, 0)};
    }
    const char16_t* text = rec->GetText();
    const int32_t start = ::ColumnToLogical(text, text + rec->GetLength(), this, cell, outEnd, false, nullptr);
    return CPointU{cell.x < 0 ? 0 : start, cell.y};
}

int32_t CDocCore::LogicalToCell(CPointU pos, bool pastEnd, bool atEnd)
{
    if (atEnd && pos.x >= 1 && pos.x <= GetLineLength(pos.y, true))
        --pos.x;
    return LogicalToColumn(pos, pastEnd);
}

int32_t CDocCore::GetCellText(CPointU cell, uint32_t kind, CLineBuf& buf)
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    CStrLine* rec = mode && cell.x >= 0 ? GetStrLine(cell.y) : nullptr;
    const int32_t len = rec ? rec->GetLength() : 0;
    buf.GetBuf(len + 33);
    buf.m_p[0] = 0;
    if (!rec)
        return 0;
    const char16_t* text = rec->GetText();
    int32_t end = 0, reached = 0;
    const int32_t start = ::ColumnToLogical(text, text + len, this, cell, &end, false, &reached);
    if (len == 0 || reached != cell.x)
        return 0;
    if (kind == 1) {
        // As stored: quotes and escapes kept.
        std::copy(text + start, text + end, buf.m_p);
        buf.m_p[end - start] = 0;
        return end - start;
    }
    return UnquoteCell(*mode, text + start, end - start, buf.m_p);
}

std::u16string CDocCore::GetCellTextString(CPointU cell, uint32_t kind, int32_t* outResult)
{
    CLineBuf buf;
    (void)kind;  // always the unquoted text
    const int32_t n = GetCellText(cell, 0, buf);
    if (outResult)
        *outResult = n;
    return std::u16string(buf.m_p, size_t(n));
}

bool CDocCore::IsCellExist(CPointU cell)
{
    CStrLine* rec = cell.x >= 0 && GetSVFromMode(m_nCsvMode) ? GetStrLine(cell.y) : nullptr;
    if (!rec)
        return false;
    const char16_t* text = rec->GetText();
    int32_t reached = 0;
    ::ColumnToLogical(text, text + rec->GetLength(), this, cell, nullptr, false, &reached);
    return reached == cell.x;
}

bool CDocCore::IsCellEmpty(CPointU cell)
{
    if (cell.y < 0 || cell.y >= GetLogicalLines())
        return false;
    if (!IsCellExist(cell))
        return true;
    int32_t end = 0;
    const CPointU start = CellToLogical(cell, &end);
    return end <= start.x;
}

CPointU CDocCore::GetBottomCell() const
{
    const int64_t bottom = std::min(GetRestrictBottom(), GetLogicalLines());
    int64_t line = bottom - 1;
    if (line > 0 && IsLineEmpty(line))
        --line;
    return CPointU{int64_t(m_anSepPos.size()) - 1, std::max<int64_t>(line, 0)};
}

const char16_t* CDocCore::GetDelimiter() const
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    return mode ? mode->m_szDelimiter : nullptr;
}

char16_t CDocCore::GetEscape() const
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    return mode && mode->m_bEscape ? u'\\' : 0;
}

int32_t CDocCore::GetColumnPosArray(const char16_t* text, int32_t len, int64_t line, uint32_t kind,
                                    std::vector<std::pair<int32_t, int32_t>>& out) const
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return 0;
    const CCellPos *first, *last;
    CellEndRun(this, line, first, last);
    return ScanCellRanges(*mode, text, len, kind == 2, out, first, last);
}

int32_t CDocCore::FindEditCell(CPointU pos, int32_t* start, int32_t* end) const
{
    const CCellPos *first, *last;
    CellEndRun(this, pos.y, first, last);
    // Columns descend, so starts descend: the first entry whose start is not after pos.
    const CCellPos* it = std::lower_bound(first, last, pos.x,
                                          [](const CCellPos& e, int64_t x) { return e.m_nStart > x; });
    if (it == last || it->m_nEnd == -1 || pos.x < it->m_nStart || pos.x > it->m_nEnd)
        return -1;
    if (start)
        *start = it->m_nStart;
    if (end)
        *end = it->m_nEnd;
    return it->m_nColumn;
}

void CDocCore::LimitCaretCsvCell(CPointU pos, CPointU& caret) const
{
    int32_t start = 0, end = 0;
    if (FindEditCell(pos, &start, &end) < 0)
        return;
    if (caret.y == pos.y)
        caret.x = std::clamp<int64_t>(caret.x, start, end);
    else
        caret.x = caret.y > pos.y ? end : start;
    caret.y = pos.y;
}

void CDocCore::LimitCaretCsvCell(CPointU pos, CSel& sel) const
{
    if (FindEditCell(pos, nullptr, nullptr) < 0)
        return;
    const auto limit = [&](int64_t& line, int32_t& x) {
        CPointU p{x, line};
        LimitCaretCsvCell(pos, p);
        line = p.y;
        x = int32_t(p.x);
    };
    limit(sel.m_nStartLine, sel.m_nStartPos);
    limit(sel.m_nEndLine, sel.m_nEndPos);
    limit(sel.m_nCaretLine, sel.m_nCaretPos);
}

int32_t CDocCore::DetectSep(uint8_t modeNumber)
{
    const CSV* mode = GetSVFromMode(modeNumber);
    if (!mode)
        return 0;
    const int64_t n = GetLogicalLines();
    const int64_t f = mode->m_byteFirstDetectLine;
    const int64_t minLines = mode->m_nMinDetectLines;
    if (n < f + minLines || (n == f + minLines && IsLineEmpty(n - 1)))
        return 0;
    const int64_t e = std::min(n - 1, f + int64_t(mode->m_nMaxDetectLines));
    for (int64_t y = 0; y < e; ++y)
        if (GetReturnType(y) == LineEndNone)
            return 0;
    const uint8_t savedMode = m_nCsvMode;
    std::vector<int32_t> savedPos;
    savedPos.swap(m_anSepPos);
    m_nCsvMode = modeNumber;
    const uint32_t options = mode->m_bAllowNL && !mode->m_bEscape ? 138 : 130;
    const int32_t result = ValidateCsv(-1, std::min(n - 1, f), e, options);
    const bool fits = (result & 0x18) == 0 && m_anSepPos.size() > size_t(mode->m_byteMinDetectDelimiter);
    // The test leaves the document's mode as it found it.
    m_nCsvMode = savedMode;
    m_anSepPos.swap(savedPos);
    return fits ? 1 : 0;
}

int32_t CDocCore::CheckSepCount(int64_t first, int64_t last, CPointU* outPos, bool flag, bool flag2)
{
    if (m_nCsvMode == 0 || m_nCsvMode > g_SVArray.size())
        return 0;
    // The lines are read each by itself (a typed line too): no walk over other lines.
    const uint32_t options = (flag ? 10u : 2u) + (flag2 ? 64u : 0u);
    return (AdjustSepPos(-1, first, last, 1198, outPos, options) >> 1) & 1;
}

int32_t CDocCore::CheckSepCountOfRows(int64_t first, int64_t last, CPointU* outPos)
{
    if (m_nCsvMode == 0 || m_nCsvMode > g_SVArray.size())
        return 0;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!RecordsOverLines(mode))
        return CheckSepCount(first, last, outPos, false, false);
    // The counts are the rows': a record over several lines is read whole (its lines are
    // not joined), from its first line to its last when it runs into the range from above
    // or out of it below, never its later lines as rows of their own. The range is grown
    // at its two edges only: the walk reads the records that touch them.
    auto grow = [&] {
        const int64_t lines = GetLogicalLines();
        const int64_t end = last < 0 || last > lines ? lines : last;
        if (first < 0 || first >= end)
            return;
        const int64_t from = first;
        ov::conv1::WalkRecordSpans(*this, *mode, from, from + 1, nullptr, [&](int64_t y, int64_t to) {
            first = std::min(first, y);
            if (last >= 0 && end == from + 1)
                last = std::max(last, to + 1);
            return false;
        });
        if (last >= 0 && end > from + 1)
            ov::conv1::WalkRecordSpans(*this, *mode, end - 1, end, nullptr, [&](int64_t, int64_t to) {
                last = std::max(last, to + 1);
                return false;
            });
    };
    // Memory running out for the walk leaves the range as asked.
    ov::CallCatchNoMemory(grow);
    return (AdjustSepPos(-1, first, last, 1198, outPos, RowsOverLines) >> 1) & 1;
}

void CDocCore::AdjustColumnAuto()
{
    if (GetSVFromMode(m_nCsvMode)) {
        if (!g_HostSettings.m_bAdjustColumnAuto)
            return;
        uint32_t options = IsFilterApplied() ? 99 : 35;
        if (g_HostSettings.m_bAdjustColumnVisible)
            options += 4;
        ValidateCsv(-1, 0, -1, options);
    } else if (m_pMarkdown && !m_pMarkdown->m_aTables.empty()) {
        ValidateCsv(-1, 0, -1, 7);
    }
}

void CDocCore::AdjustColumnsOfRows()
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || !g_HostSettings.m_bAdjustColumnAuto)
        return;
    if (!RecordsOverLines(mode)) {
        AdjustColumnAuto();
        return;
    }
    // Every row, a record over several lines read whole: the fit of a command that changed
    // rows (a whole-row cut), which the visible-only road would read from a record's
    // later line.
    ValidateCsv(-1, 0, -1, (IsFilterApplied() ? 99u : 35u) | RowsOverLines);
}

int32_t CDocCore::GetStorageKind() const
{
    if (!ReadsLinesInPlace() && !UsesTempFile())
        return 5;
    // The reader of the stored bytes: by the file's code page.
    if (m_nFileCodePage == 65537 || m_nFileCodePage == 65538)
        return 0;
    return m_nFileCodePage == 65540 ? 2 : 4;
}

int64_t CDocCore::GetColAdjustedMinMTCount(int64_t wanted) const
{
    const int64_t longest = std::max<int64_t>(m_nMaxLineLength, m_nMaxLineWidth.load(std::memory_order_relaxed));
    if (longest >= 999937)
        return 2;
    if (longest >= 99937)
        return std::min<int64_t>(wanted, 10);
    if (longest >= 9937)
        return std::min<int64_t>(wanted, 100);
    return wanted;
}

int32_t CDocCore::GetLastStrLine(int64_t* line)
{
    const int64_t last = GetLogicalLines() - 1;
    if (line)
        *line = std::max<int64_t>(last, 0);
    return last >= 0 ? std::max(GetLineLength(last, true), 0) : 0;
}

// Typed or pasted strings: plain insertion, insertion at the line start, and box
// insertion over successive lines (by columns, or by cells in a separated-values
// document), with the pieces that do not fit appended below.

#include "core/document/doc_core.h"
#include "core/document/cells/cell_scan.h"
#include "core/document/edit/box_paste_status.h"
#include "core/document/edit/csv_record_end.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/filter_line_change.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CPiece {
    const char16_t* p;
    const char16_t* end;
};

// Closes the frame-update bracket on every way out.
struct CFrameBracket {
    CFrameBracket() { UpdateFrameBegin(); }
    ~CFrameBracket() { UpdateFrameEnd(); }
    CFrameBracket(const CFrameBracket&) = delete;
    CFrameBracket& operator=(const CFrameBracket&) = delete;
};

bool HasLineBreak(const char16_t* p, const char16_t* end)
{
    for (; p < end; ++p)
        if (*p == u'\r' || *p == u'\n')
            return true;
    return false;
}

// The pieces of a box text: one per record (by the mode's scanner), or one per line, or
// the whole text; a last piece counts only when it is not empty.
std::vector<CPiece> SplitBoxText(const char16_t* p, const char16_t* end, bool records, const CSV* mode)
{
    std::vector<CPiece> pieces;
    if (!records) {
        pieces.push_back({p, end});
        return pieces;
    }
    while (p < end) {
        const char16_t* next = nullptr;
        if (mode) {
            CsvRecordEnd(mode, p, end - p, &next);
        } else {
            for (const char16_t* q = p; q < end; ++q) {
                if (*q == u'\r' || *q == u'\n') {
                    next = q + (*q == u'\r' && q + 1 < end && q[1] == u'\n' ? 2 : 1);
                    break;
                }
            }
        }
        if (!next)
            next = end;
        pieces.push_back({p, next});
        p = next;
    }
    return pieces;
}

// The piece without its trailing CR and LF.
std::u16string PieceText(const CPiece& piece)
{
    const char16_t* e = piece.end;
    while (e > piece.p && (e[-1] == u'\r' || e[-1] == u'\n'))
        --e;
    return std::u16string(piece.p, size_t(e - piece.p));
}

// Insertion options that end the text at its own length, so that a U+0000 inside it
// does not cut it short.
CDocCore::CInsertOptions WholeText(const std::u16string& text)
{
    CDocCore::CInsertOptions options;
    options.m_pEnd = text.data() + text.size();
    return options;
}

// The separator of a separated-values mode.
std::u16string ModeSeparator(const CSV* mode)
{
    if (!mode || mode->m_nDelimiterLen <= 0)
        return u",";
    return std::u16string(mode->m_szDelimiter, size_t(mode->m_nDelimiterLen));
}

// Start of cell `cell` (0-based) of a line's text, or -1 when the line has fewer cells;
// cells receives the line's cell count when it lacks the cell, and end (may be null) the
// end of the cell found. The cells are the mode's own (a separator inside quotes or after
// a backslash is a cell's text), as the layout and the cell commands read them.
int64_t CellStart(const CSV* mode, const char16_t* text, int64_t len, int32_t cell, int32_t& cells,
                  int64_t* end = nullptr)
{
    if (mode) {
        int32_t length = 0, reached = -1;
        const int32_t n = int32_t(std::min<int64_t>(len, INT32_MAX));
        const int32_t start = ScanCellSpan(*mode, text, n, cell, cell, length, false, nullptr, nullptr, &reached);
        if (start >= 0) {
            cells = cell + 1;
            if (end)
                *end = int64_t(start) + length;
            return start;
        }
        cells = std::max(reached, 0) + 1;
        return -1;
    }
    const std::u16string sep = ModeSeparator(mode);
    int64_t start = 0, next = len;
    int32_t k = 0;
    int64_t found = cell == 0 ? 0 : -1;
    for (int64_t i = 0; i + int64_t(sep.size()) <= len; ++i) {
        if (std::char_traits<char16_t>::compare(text + i, sep.data(), sep.size()) != 0)
            continue;
        if (k == cell)
            next = std::min(next, i);
        ++k;
        i += int64_t(sep.size()) - 1;
        start = i + 1;
        if (k == cell)
            found = start;
    }
    cells = k + 1;
    if (end)
        *end = next;
    return found;
}

// The count of cells of a line's text (of its start, up to a position) in the mode.
int32_t CellCount(const CSV* mode, const char16_t* text, int64_t len)
{
    int32_t cells = 0;
    CellStart(mode, text, len, INT32_MAX, cells);
    return cells;
}

}  // namespace

bool CDocCore::IsFilterLimited() const
{
    return IsFilterApplied() && g_HostSettings.m_bFilterLimit;
}

int64_t CDocCore::BoxIndexAtColumn(CStrLine* rec, int64_t line, int64_t target, int64_t& pad)
{
    const int64_t len = rec->GetLength();
    const int64_t wrap = m_byWrapMode != 0 && !IsSmall() ? std::max<int64_t>(WrapWidthColumns(), 1) : 0;
    int32_t row = 0;
    const int64_t endColumn = rec->PosToViewLine(this, int32_t(len), true, false, line, &row) + wrap * row;
    pad = 0;
    if (endColumn <= target) {
        pad = target - endColumn;
        return len;
    }
    const int64_t targetRow = wrap ? target / wrap : 0;
    const int32_t column = int32_t(wrap ? target % wrap : target);
    const char16_t* text = rec->GetText();
    if (!text)
        return 0;
    const bool cluster = rec->m_pText && (rec->m_pText->m_byCharFlags & 3) == 2;
    const int64_t x = cluster ? rec->DevToPosUnicode(this, text, len, column, targetRow, 0, line)
                              : rec->DevToPosFixed(this, text, len, column, targetRow, 0, line);
    return std::clamp<int64_t>(x, 0, len);
}

ov::HRESULT CDocCore::InsertTypedStringLogical(CPointU& pos, const void* text, uint32_t kind, bool prefix, bool bytes,
                                               bool keepLineEnds, uint32_t passNumber, std::vector<CSel>* sels,
                                               const char16_t* textEnd, bool replay, int64_t lines, bool records,
                                               bool progress)
{
    if (!text)
        return ov::E_FAIL;
    std::u16string converted;
    const char16_t* p = static_cast<const char16_t*>(text);
    if (bytes) {
        const char* b = static_cast<const char*>(text);
        const int64_t n = int64_t(std::strlen(b));
        converted.resize(size_t(n) + 1);
        const int64_t units = n == 0 ? 0 : BytesToWideHost(m_nCodePage, b, n, converted.data(), n + 1);
        if (units < 0)
            return ov::E_FAIL;
        converted.resize(size_t(units));
        p = converted.c_str();
        textEnd = p + units;
    }
    const char16_t* end = textEnd ? textEnd : p + std::char_traits<char16_t>::length(p);
    if (IsFilterApplied() && GetViewLineCount() <= 0)
        return ov::E_FAIL;
    // Refused under the filter limit: told by the notice while it is on, else in words.
    if (const bool notice = g_HostSettings.m_bPromptFilterLimit;
        IsFilterLimited() && HasLineBreak(p, end) && IsFilterLimitPrompt())
        return notice ? ov::E_FAIL : ov::E_FILTER_LIMITS_LINES;

    const bool cells = kind == 4 && m_nCsvMode != 0;
    if (kind != 3 && !cells) {
        if (kind == 2) {
            pos.x = 0;
            passNumber = 0;
        }
        CInsertOptions options;
        options.m_pEnd = end;
        options.m_nLines = lines;
        options.m_bProgress = progress;
        return InsertStringLogical(pos, p, prefix, keepLineEnds, replay, passNumber, 0, options);
    }
    return InsertBoxString(pos, p, end, kind, prefix, sels, records, keepLineEnds);
}

ov::HRESULT CDocCore::InsertBoxString(CPointU& pos, const char16_t* p, const char16_t* end, uint32_t kind, bool prefix,
                                      std::vector<CSel>* sels, bool records, bool convertLineEnds, bool checkOnly)
{
    CFrameBracket bracket;
    const bool cells = kind == 4 && m_nCsvMode != 0;
    const CSV* mode = m_nCsvMode != 0 ? GetSVFromMode(m_nCsvMode) : nullptr;
    const std::vector<CPiece> pieces = SplitBoxText(p, end, records, records ? mode : nullptr);
    if (pieces.empty())
        return ov::S_OK;
    const CPointU start = pos;
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return LineUnreadStatus(*this);

    // The target: a column (rows of a wrapped line counted at the wrap width), or a cell
    // and a column within it.
    int64_t target = 0;
    int32_t targetCell = 0;
    if (cells) {
        const char16_t* t = rec->GetText() ? rec->GetText() : u"";
        const int64_t x = std::min<int64_t>(pos.x, rec->GetLength());
        int32_t count = 0;
        const std::u16string before(t, size_t(x));
        targetCell = CellCount(mode, before.data(), x) - 1;
        const int64_t cellStart = CellStart(mode, t, rec->GetLength(), targetCell, count);
        target = pos.x - std::max<int64_t>(cellStart, 0);
    } else {
        const int64_t len = rec->GetLength();
        const int64_t wrap = m_byWrapMode != 0 && !IsSmall() ? std::max<int64_t>(WrapWidthColumns(), 1) : 0;
        int32_t row = 0;
        const int32_t x = int32_t(std::min<int64_t>(pos.x, len));
        target = rec->PosToViewLine(this, x, false, false, pos.y, &row) + wrap * row;
        if (pos.x > len)
            target += pos.x - len;
    }

    // The lines that take a piece; an empty last line does not count.
    const CEditState& state = GetEditState();
    const bool replaying = state.m_bUndoing || state.m_bRedoing;
    int64_t bottom = std::min(GetRestrictBottom(), GetLogicalLines());
    if (bottom == GetLogicalLines() && bottom > 0 && bottom - 1 > pos.y && IsLineEmpty(bottom - 1))
        --bottom;
    std::vector<int64_t> targets;
    size_t fit = 0;
    if (sels) {
        fit = std::min(pieces.size(), sels->size());
    } else {
        for (int64_t y = pos.y; y < bottom && targets.size() < pieces.size(); ++y) {
            const CStrLine* line = RecordAt(y);
            if (!replaying && IsFilterApplied() && line && (line->m_byFlags & LINE_HIDDEN))
                continue;
            targets.push_back(y);
        }
        fit = targets.size();
    }

    const std::u16string quote = prefix ? m_strPrefix : std::u16string();
    const std::u16string sep = ModeSeparator(mode);
    // The padding in front of a piece on a line that ends before the target.
    const auto padding = [&](int32_t missingCells, int64_t spaces) {
        std::u16string s;
        for (int32_t i = 0; i < missingCells; ++i)
            s += sep;
        s.append(size_t(std::max<int64_t>(spaces, 0)), u' ');
        return s + quote;
    };

    // Everything the paste needs is built before the first row goes in, so that running out
    // of memory changes nothing: each row's text (padded) and index, and the rows below.
    // Rows change only their own line, so the lines read here stay as they are until the
    // row for them goes in.
    struct CRow {
        int64_t x = 0;
        std::u16string text;
    };
    std::vector<CRow> rows(fit);
    int64_t lastLine = pos.y;
    for (size_t i = 0; i < fit; ++i) {
        CRow& row = rows[i];
        row.text = PieceText(pieces[i]);
        if (sels) {
            lastLine = std::max<int64_t>(lastLine, (*sels)[sels->size() - 1 - i].m_nCaretLine);
            continue;
        }
        const int64_t y = targets[i];
        lastLine = std::max(lastLine, y);
        CStrLine* line = GetStrLine(y);
        if (!line)
            return LineUnreadStatus(*this);
        if (cells) {
            const char16_t* t = line->GetText() ? line->GetText() : u"";
            int32_t count = 0;
            int64_t cellEnd = 0;
            const int64_t cellStart = CellStart(mode, t, line->GetLength(), targetCell, count, &cellEnd);
            if (cellStart < 0) {
                row.x = line->GetLength();
                row.text = padding(targetCell - (count - 1), target) + row.text;
            } else {
                row.x = cellStart + target;
                if (row.x > cellEnd) {
                    row.text = padding(0, row.x - cellEnd) + row.text;
                    row.x = cellEnd;
                }
            }
        } else {
            int64_t pad = 0;
            row.x = BoxIndexAtColumn(line, y, target, pad);
            if (pad > 0)
                row.text = padding(0, pad) + row.text;
        }
    }
    const int64_t belowLast = fit > 0 ? (sels ? lastLine : targets[fit - 1]) + 1 : pos.y;

    // The pieces that did not fit go in at column 0 of the line below the last row, each
    // padded to the target (past the document's last line on new lines). A line there
    // outside the narrowed range or hidden by the filter refuses the paste whole: the rows
    // would change text the user cannot see.
    const bool below = fit < pieces.size();
    const int64_t restLine = fit > 0 ? belowLast : start.y;
    if (below && !replaying && restLine < GetLogicalLines()) {
        if (!InsideRestrict(restLine))
            return ov::E_BOX_ROWS_PAST_NARROWED;
        if (IsFilterApplied() && IsHiddenLine(restLine))
            return ov::E_BOX_ROWS_ON_HIDDEN;
    }
    if (checkOnly)
        return ov::S_OK;
    std::u16string rest;
    for (size_t i = fit; i < pieces.size(); ++i) {
        rest += cells ? padding(targetCell, target) : padding(0, target);
        rest.append(pieces[i].p, size_t(pieces[i].end - pieces[i].p));
    }
    const CInsertOptions restOptions = WholeText(rest);

    ov::HRESULT status = ov::S_OK;
    int64_t firstLine = pos.y;
    lastLine = pos.y;
    for (size_t i = fit; i-- > 0;) {
        // Bottom-first: the first piece goes to the top selection (the last element).
        CSel* sel = sels ? &(*sels)[sels->size() - 1 - i] : nullptr;
        const int64_t y = sel ? sel->m_nCaretLine : targets[i];
        if (!GetStrLine(y))
            return LineUnreadStatus(*this);
        const std::u16string& piece = rows[i].text;
        CPointU at{sel ? int64_t(sel->m_nCaretPos) : rows[i].x, y};
        const int64_t x0 = at.x;
        status = InsertStringLogical(at, piece.c_str(), false, false, replaying, 0, 0, WholeText(piece));
        if (status != ov::S_OK)
            return status;
        if (sel) {
            const int64_t moved = at.x - x0;
            for (CSel& other : *sels) {
                if (&other == sel || other.m_nCaretLine != y)
                    continue;
                if (other.m_nStartLine == y && other.m_nStartPos >= x0)
                    other.m_nStartPos += int32_t(moved);
                if (other.m_nEndLine == y && other.m_nEndPos >= x0)
                    other.m_nEndPos += int32_t(moved);
                if (other.m_nCaretPos >= x0)
                    other.m_nCaretPos += int32_t(moved);
            }
            sel->m_nStartLine = sel->m_nEndLine = sel->m_nCaretLine = y;
            sel->m_nStartPos = sel->m_nEndPos = sel->m_nCaretPos = int32_t(at.x);
        }
        pos = at;
        firstLine = std::min(firstLine, y);
        lastLine = std::max(lastLine, y);
    }
    if (pieces.size() >= 2 && fit > 0)
        pos = LimitLogical(CPointU{start.x, belowLast}, false);

    if (below) {
        int64_t y = restLine;
        if (y >= GetLogicalLines()) {
            const int64_t last = GetLogicalLines() - 1;
            CPointU at{GetLineLength(last, true), last};
            status = InsertStringLogical(at, u"\n", false, convertLineEnds, replaying, 0, 0, CInsertOptions{});
            if (status != ov::S_OK)
                return status;
            y = last + 1;
        }
        CPointU at{0, y};
        status = InsertStringLogical(at, rest.c_str(), false, convertLineEnds, replaying, 0, 0, restOptions);
        if (status != ov::S_OK)
            return status;
        pos = at;
        lastLine = std::max(lastLine, at.y);
    }

    if (kind == 3 || (cells && m_bCsvCellMode))
        pos = start;
    if (!replaying)
        NotifyViewsLineRange(firstLine, lastLine + 1);
    SetViewLines(pos.y, int64_t(pieces.size()), -1, false);
    return status;
}

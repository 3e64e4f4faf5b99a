// CViewCore: the view state's queries and simple setters.
#include "core/view/view_core.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/all_empty.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Answers questions about the caret and selection held in m_pData, and moves them, with the
// document translating between logical and view positions. A selection is either one start/end
// pair, whose ends may stand in either order, or an array of selections stored bottom-first.
// Queries on the pair therefore order its ends first, while queries on the array read its top from
// back() and its bottom from front(). In CSV cell mode several queries use the cell and its anchor
// instead. SetLogicalCaretData keeps the logical and the view caret in step.
void Order(CPointU& a, CPointU& b)
{
    if (PosLess(b, a))
        std::swap(a, b);
}

}  // namespace

// The array is owned through this pointer. The pointer is cleared because other methods take a
// non-null array as a multi-selection, and m_iCurSel returns to -1, which means no single element
// is current.
void CViewCore::DeleteSelArray()
{
    delete m_pData->m_pSelArray;
    m_pData->m_pSelArray = nullptr;
    m_pData->m_iCurSel = -1;
}

// Limits each stored position by itself and does not sort or merge the array afterwards. The caret
// is written directly, so the view caret keeps its value until SetLogicalCaretData runs.
void CViewCore::BringSelectionsInside()
{
    CViewData& d = *m_pData;
    const auto inside = [&](CPointU p) { return m_pDoc->LimitLogical(p, false); };
    if (d.m_pSelArray)
        for (CSel& sel : *d.m_pSelArray)
            sel = MakeSel(inside(SelStart(sel)), inside(SelEnd(sel)), inside(SelCaret(sel)));
    d.m_ptSelStart = inside(d.m_ptSelStart);
    d.m_ptSelEnd = inside(d.m_ptSelEnd);
    d.m_ptLogicalCaret = inside(d.m_ptLogicalCaret);
}

bool CViewCore::InCellSelMode() const { return m_pDoc->m_nCsvMode != 0 && m_pDoc->m_bCsvCellMode != 0; }

// True for a CSV document outside cell mode that has a column range set while the start, the end
// and the caret all stand on one place.
bool CViewCore::HasEmptyColumnSel() const
{
    const CViewData& d = *m_pData;
    return !InCellSelMode() && m_pDoc->m_nCsvMode != 0 && !d.m_bSel && !d.m_pSelArray && d.m_nSelColFirst >= 0 &&
           d.m_nSelColLast >= 0 && PosEqual(d.m_ptSelStart, d.m_ptSelEnd) && PosEqual(d.m_ptSelStart, d.m_ptLogicalCaret);
}

CPointU CViewCore::DocumentEnd() const
{
    const int64_t n = m_pDoc->GetLineCount();
    if (n <= 0)
        return {0, 0};
    // While fewer logical lines than lines are there, the last line's length is not asked for and
    // the end is given as its column 0.
    const bool loading = m_pDoc->GetLogicalLines() < n;
    return {loading ? 0 : m_pDoc->GetLineLength(n - 1, false), n - 1};
}

// Gives the ends in logical positions. The whole array counts only when no element is current and
// single is false; otherwise the start/end pair is used. An empty array leaves top and bottom as
// they were passed in, so a caller must set them beforehand or handle that case itself.
void CViewCore::GetLogicalSelTopBottom(CPointU& top, CPointU& bottom, bool single) const
{
    const CViewData& d = *m_pData;
    if (!single && d.m_pSelArray && d.m_iCurSel == -1) {
        if (!d.m_pSelArray->empty()) {
            top = SelStart(d.m_pSelArray->back());
            bottom = SelEnd(d.m_pSelArray->front());
        }
        return;
    }
    top = d.m_ptSelStart;
    bottom = d.m_ptSelEnd;
    Order(top, bottom);
}

void CViewCore::GetSelTopBottom(CPointU& top, CPointU& bottom, bool single) const
{
    const CViewData& d = *m_pData;
    if (!single && d.m_pSelArray && d.m_iCurSel == -1 && d.m_pSelArray->empty()) {
        top = bottom = CPointU{0, 0};
        return;
    }
    GetLogicalSelTopBottom(top, bottom, single);
    top = m_pDoc->LogicalToView(top, false, d.m_bBox != 0);
    bottom = m_pDoc->LogicalToView(bottom, false, d.m_bBox != 0);
    if (d.m_bBox && top.x > bottom.x)
        std::swap(top.x, bottom.x);
}

CPointU CViewCore::GetSelStart() const { return m_pDoc->LogicalToView(m_pData->m_ptSelStart, false, false); }

CPointU CViewCore::GetSelEnd() const { return m_pDoc->LogicalToViewLimit(m_pData->m_ptSelEnd, true, true, false); }

void CViewCore::SetSelStart(CPointU view) { m_pData->m_ptSelStart = m_pDoc->ViewToLogical(view, 0x10, -1); }

void CViewCore::SetSelEnd(CPointU view) { m_pData->m_ptSelEnd = m_pDoc->ViewToLogical(view, 0x10, -1); }

// A line past the end gives the end of the last line, not the same column there: with 10 lines,
// the last 7 long, {3, 12} becomes {7, 9}. A negative line, or a document without lines, gives {0,
// 0}.
CPointU CViewCore::FitLogical(CPointU pos) const
{
    const int64_t lines = m_pDoc->GetLogicalLines();
    if (lines <= 0 || pos.y < 0)
        return {0, 0};
    if (pos.y >= lines)
        return {m_pDoc->GetLineLength(lines - 1, false), lines - 1};
    pos.x = std::clamp<int64_t>(pos.x, 0, m_pDoc->GetLineLength(pos.y, false));
    return pos;
}

// Pulls back just the positions that lie outside the document; the others keep their exact place.
// The caret goes first and through SetLogicalCaretData, so that its view position is worked out
// anew.
void CViewCore::FitViewToDocument()
{
    CViewData& d = *m_pData;
    const int64_t lines = m_pDoc->GetLogicalLines();
    // A box may reach past a line's end (its columns are view columns), and so may every
    // position where the document allows virtual space.
    const bool pastLineEnds = d.m_bBox || m_pDoc->CDocCore::IsVirtualSpace();
    auto outside = [&](CPointU p) {
        return p.y < 0 || p.y >= lines || p.x < 0 || (!pastLineEnds && p.x > m_pDoc->GetLineLength(p.y, false));
    };
    auto fit = [&](CPointU& p) {
        if (outside(p))
            p = FitLogical(p);
    };
    if (outside(d.m_ptLogicalCaret))
        SetLogicalCaretData(FitLogical(d.m_ptLogicalCaret), false);
    if (d.m_bSel) {
        fit(d.m_ptSelStart);
        fit(d.m_ptSelEnd);
    }
    // A negative line is left alone: fit would otherwise turn it into the document's start.
    if (d.m_ptWordStart.y >= 0)
        fit(d.m_ptWordStart);
    if (d.m_ptWordEnd.y >= 0)
        fit(d.m_ptWordEnd);
    if (!d.m_pSelArray)
        return;
    for (CSel& sel : *d.m_pSelArray) {
        CPointU start = SelStart(sel), end = SelEnd(sel), caret = SelCaret(sel);
        fit(start);
        fit(end);
        fit(caret);
        // Written field by field, so whatever else the element holds besides its six position
        // values stays.
        sel.m_nStartLine = start.y;
        sel.m_nStartPos = int32_t(start.x);
        sel.m_nEndLine = end.y;
        sel.m_nEndPos = int32_t(end.x);
        sel.m_nCaretLine = caret.y;
        sel.m_nCaretPos = int32_t(caret.x);
    }
    // Selections pressed together at the document's end may now touch or overlap.
    NormalizeSelArray();
}

// Answers whether the view caret moved; the logical caret and the row-end flag are stored either
// way. A line outside the document is fitted first, because the calls below need a line that
// exists. The column is only kept from being negative here, and AdjustLogicalPos settles the rest.
bool CViewCore::SetLogicalCaretData(CPointU pos, bool rowEnd)
{
    CViewData& d = *m_pData;
    if (pos.y < 0 || pos.y >= m_pDoc->GetLogicalLines())
        pos = FitLogical(pos);
    pos.x = std::max<int64_t>(pos.x, 0);
    // This column stands for the end of the line, whatever its length.
    if (pos.x == 0x7FFFFFFF)
        pos.x = m_pDoc->GetLineLength(pos.y, false);
    d.m_ptLogicalCaret = m_pDoc->AdjustLogicalPos(pos, d.m_bCellEdit != 0);
    d.m_bCaretRowEnd = rowEnd;
    const CPointU view = m_pDoc->LogicalToView(d.m_ptLogicalCaret, rowEnd, false);
    if (PosEqual(view, d.m_ptViewCaret))
        return false;
    d.m_ptViewCaret = view;
    return true;
}

// Unlike SetLogicalCaretData, ignores a line outside the document instead of fitting it. Flag 0x20
// is the row-end flag.
void CViewCore::SetLogicalCaretDataFlags(CPointU pos, unsigned flags)
{
    if (pos.y < 0 || pos.y >= m_pDoc->GetLogicalLines())
        return;
    SetLogicalCaretData(pos, (flags & 0x20) != 0);
    // Must follow the call above, since it remembers the column of the new view caret.
    if (flags & 0x01)
        m_pData->m_nRememberedX = int32_t(m_pData->m_ptViewCaret.x);
}

int CViewCore::FindSelAt(CPointU pos) const
{
    const std::vector<CSel>* sels = Sels();
    if (!sels)
        return -1;
    // Carets are searched through the whole array before any start or end. Where one selection's
    // end touches the next one's caret, the element whose caret is there wins, whatever their
    // order.
    for (size_t i = 0; i < sels->size(); ++i)
        if (PosEqual(SelCaret((*sels)[i]), pos))
            return int(i);
    for (size_t i = 0; i < sels->size(); ++i)
        if (PosEqual(SelStart((*sels)[i]), pos) || PosEqual(SelEnd((*sels)[i]), pos))
            return int(i);
    return -1;
}

bool CViewCore::IsInsideSelArray(int64_t line) const
{
    const std::vector<CSel>* sels = Sels();
    if (!sels)
        return false;
    // Descending order: the first element whose start line is at or above line.
    auto it = std::partition_point(sels->begin(), sels->end(),
                                   [line](const CSel& s) { return s.m_nStartLine > line; });
    for (; it != sels->end() && it->m_nEndLine >= line; ++it)
        if (it->m_nStartLine <= line)
            return true;
    return false;
}

bool CViewCore::IsInsideSel(CPointU view) const
{
    if (!m_pData->m_bSel)
        return false;
    CPointU top, bottom;
    GetSelTopBottom(top, bottom, false);
    // The top belongs to the selection, the bottom does not.
    return !PosLess(view, top) && PosLess(view, bottom);
}

// Handles the single selection only: with an array the answer is false. A box is compared in view
// columns, its right edge excluded; a stream is compared in logical positions, where the two flags
// decide whether its ends count.
bool CViewCore::IsInsideLogicalSel(CPointU pos, bool box, bool excludeStart, bool excludeEnd) const
{
    const CViewData& d = *m_pData;
    if (d.m_bSel != 1 || d.m_pSelArray)
        return false;
    if (box) {
        CPointU top, bottom;
        GetSelTopBottom(top, bottom, false);
        const CPointU view = m_pDoc->LogicalToView(pos, false, false);
        // With a column range set, the lines are not tested and only the columns decide.
        const bool lineInside = d.m_nSelColFirst >= 0 || (view.y >= top.y && view.y <= bottom.y);
        return lineInside && top.x <= view.x && view.x < bottom.x;
    }
    CPointU top = d.m_ptSelStart, bottom = d.m_ptSelEnd;
    Order(top, bottom);
    if (bottom.x > 0 && !m_pDoc->IsReading()) {
        const int64_t limit =
            bottom.y < m_pDoc->GetLineCount() ? int64_t(m_pDoc->GetLineLength(bottom.y, false)) + 1 : 1;
        bottom.x = std::min(bottom.x, limit);
    }
    if (pos.y < top.y || pos.y > bottom.y)
        return false;
    if (pos.y == top.y && (pos.x < top.x || (pos.x == top.x && excludeStart)))
        return false;
    if (pos.y == bottom.y && (pos.x > bottom.x || (pos.x == bottom.x && excludeEnd)))
        return false;
    return true;
}

bool CViewCore::IsAllSelected() const
{
    const CViewData& d = *m_pData;
    if (InCellSelMode() || d.m_pSelArray || d.m_bBox)
        return false;
    CPointU top = d.m_ptSelStart, bottom = d.m_ptSelEnd;
    Order(top, bottom);
    if (top.x != 0 || top.y != 0)
        return false;
    const int64_t n = m_pDoc->GetLineCount();
    // Without lines there is no last line to measure, and an end at column 0 counts as everything
    // selected.
    if (n <= 0)
        return bottom.x == 0;
    return bottom.y == n - 1 && bottom.x == m_pDoc->GetLineLength(n - 1, false);
}

CPointU CViewCore::GetLogicalTopBottomOrCaret(bool top, bool* pRowEnd) const
{
    const CViewData& d = *m_pData;
    if (!d.m_bSel) {
        if (pRowEnd)
            *pRowEnd = d.m_bCaretRowEnd != 0;
        return d.m_ptLogicalCaret;
    }
    // The bottom end is reported as a row end and the top as a row start, whatever the caret's own
    // flag says.
    if (pRowEnd)
        *pRowEnd = !top;
    if (d.m_pSelArray) {
        if (d.m_pSelArray->empty())
            return {0, 0};
        return top ? SelStart(d.m_pSelArray->back()) : SelEnd(d.m_pSelArray->front());
    }
    CPointU a = d.m_ptSelStart, b = d.m_ptSelEnd;
    Order(a, b);
    return top ? a : b;
}

int64_t CViewCore::GetNumOfLinesSelected() const
{
    const CViewData& d = *m_pData;
    if (InCellSelMode() && !d.m_bCellEdit && d.m_ptCell.y >= 0)
        return std::llabs(d.m_ptCellAnchor.y - d.m_ptCell.y) + 1;
    if (!d.m_bSel)
        return 0;
    if (d.m_pSelArray && d.m_iCurSel == -1) {
        if (d.m_pSelArray->empty())
            return 1;
        return d.m_pSelArray->front().m_nEndLine - d.m_pSelArray->back().m_nStartLine + 1;
    }
    return std::llabs(d.m_ptSelEnd.y - d.m_ptSelStart.y) + 1;
}

// Tests just the outer lines, not those between them. An empty array counts as inside, while no
// selection at all does not.
bool CViewCore::SelInsideRestrict() const
{
    const CViewData& d = *m_pData;
    if (InCellSelMode() && d.m_ptCell.y >= 0 && !d.m_bCellEdit)
        return m_pDoc->InsideRestrict(d.m_ptCellAnchor.y) && m_pDoc->InsideRestrict(d.m_ptCell.y);
    if (!d.m_bSel)
        return false;
    if (d.m_pSelArray) {
        if (d.m_pSelArray->empty())
            return true;
        return m_pDoc->InsideRestrict(d.m_pSelArray->back().m_nStartLine) &&
               m_pDoc->InsideRestrict(d.m_pSelArray->front().m_nEndLine);
    }
    return m_pDoc->InsideRestrict(d.m_ptSelStart.y) && m_pDoc->InsideRestrict(d.m_ptSelEnd.y);
}

bool CViewCore::SelOrCaretInsideRestrict() const
{
    return m_pData->m_bSel ? SelInsideRestrict() : m_pDoc->InsideRestrict(m_pData->m_ptLogicalCaret.y);
}

bool CViewCore::IsSelArrayMultiLine() const
{
    // HasSels comes first because back() needs an element. Only the topmost selection is looked
    // at.
    return HasSels() && Sels()->back().m_nStartLine != Sels()->back().m_nEndLine;
}

bool CViewCore::IsSelectedCharMode() const
{
    const CViewData& d = *m_pData;
    if (!d.m_bSel)
        return false;
    // With a current cell, it is character selection only while that cell is being edited.
    if (InCellSelMode() && d.m_ptCell.y >= 0)
        return d.m_bCellEdit != 0;
    return !d.m_bBox && !d.m_pSelArray;
}

// Goes to logical positions, limits there and comes back, with the caret's row-end flag used for
// the way back.
CPointU CViewCore::LimitView(CPointU view) const
{
    int32_t outside = 0;
    const CPointU pos = m_pDoc->ViewToLogical(view, 0, -1, nullptr, &outside);
    const bool rowEnd = m_pData->m_bCaretRowEnd != 0;
    return m_pDoc->LogicalToView(m_pDoc->LimitLogical(pos, false), rowEnd, false);
}

void CViewCore::InsertPointYtoX(int64_t line, std::vector<CSel>& out) const
{
    out.clear();
    const std::vector<CSel>* sels = Sels();
    if (!sels)
        return;
    auto it = std::partition_point(sels->begin(), sels->end(),
                                   [line](const CSel& s) { return s.m_nStartLine > line; });
    for (; it != sels->end() && it->m_nEndLine >= line; ++it) {
        if (it->m_nStartLine > line)
            continue;
        const int32_t x1 = it->m_nStartLine == line ? it->m_nStartPos : 0;
        const int32_t x2 = it->m_nEndLine == line ? it->m_nEndPos : 0x7FFFFFFF;
        out.push_back(CSel{line, line, line, x1, x2, x2, -1});
    }
}

void CViewCore::GetSelBoxRetPos(std::vector<CSel>& out, int64_t viewLine, int64_t line) const
{
    if (m_pData->m_pSelArray) {
        InsertPointYtoX(line, out);
        return;
    }
    CPointU top, bottom;
    GetSelTopBottom(top, bottom, false);
    // Outside the box's rows nothing is added, and on this path out is not cleared.
    if (viewLine < top.y || viewLine > bottom.y)
        return;
    // GetSelTopBottom puts the columns in order only when m_bBox is set, so they are ordered again
    // here.
    const int32_t left = int32_t(std::min(top.x, bottom.x)), right = int32_t(std::max(top.x, bottom.x));
    int32_t x1 = 0, x2 = 0;
    m_pDoc->GetSelBoxSub(line, left, right, &x1, &x2, false);
    out.push_back(CSel{line, line, line, x1, x2, x2, -1});
}

int32_t CViewCore::ColumnAtLogical(CPointU pos, bool box) const
{
    // A box's corner past a short line's end lies in the layout's column there, not in the
    // line's last cell.
    if (box && m_pDoc->GetStrLine(pos.y) && pos.x > m_pDoc->GetLineLength(pos.y, true))
        return m_pDoc->ViewToColumn(int32_t(m_pDoc->LogicalToView(pos, false, true).x), true);
    return m_pDoc->LogicalToColumn(pos);
}

// Column -1 asks for the current column: in cell mode the range of selected cells, first as the
// result and last in pLast, otherwise that of the caret or the box's top. Any other position is
// looked up itself.
int32_t CViewCore::GetCurrentColumnLogical(CPointU pos, int32_t* pLast, bool cellRange) const
{
    const CViewData& d = *m_pData;
    if (pLast)
        *pLast = 0;
    const bool cellMode = InCellSelMode();
    int32_t column = 0;
    if (pos.x == -1) {
        if (cellMode) {
            if (pLast)
                *pLast = int32_t(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x));
            return int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x));
        }
        CPointU ref = d.m_ptLogicalCaret;
        const bool box = d.m_bBox && d.m_bSel;
        if (box) {
            CPointU bottom;
            // Set beforehand because GetLogicalSelTopBottom writes nothing for an empty array.
            ref = CPointU{0, 0};
            GetLogicalSelTopBottom(ref, bottom, false);
        }
        column = m_pDoc->GetStrLine(ref.y) ? ColumnAtLogical(ref, box) : 0;
        if (pLast)
            *pLast = column;
        return column;
    }
    if (pos.y < 0 || pos.y == 0x7FFFFFFF) {
        const std::vector<int32_t>& ends = m_pDoc->m_anSepPos;
        // No line to look in, so the separators at or left of x are counted: with 8, 16 and 24, x
        // = 16 gives column 2.
        column = int32_t(std::count_if(ends.begin(), ends.end(), [&](int32_t e) { return e <= pos.x; }));
    } else {
        column = ColumnAtLogical(pos, d.m_bBox && d.m_bSel);
    }
    if (pLast)
        *pLast = column;
    if (cellRange && cellMode) {
        const int32_t first = int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x));
        const int32_t last = int32_t(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x));
        // A column inside the selected cells stands for the whole range: with cells 2 to 5
        // selected, column 3 gives 2 and pLast 5, while column 6 gives 6 for both.
        if (column >= first && column <= last) {
            if (pLast)
                *pLast = last;
            column = first;
        }
    }
    return column;
}

// 0 when caret columns differ, 1 when they agree on different lines, 2 when the lines agree too or
// there are fewer than two selections.
int CViewCore::SelArrayAllSameCaretPos() const
{
    const std::vector<CSel>* sels = Sels();
    if (!sels || sels->size() < 2)
        return 2;
    const CSel& first = sels->front();
    bool sameLine = true;
    for (const CSel& s : *sels) {
        if (s.m_nCaretPos != first.m_nCaretPos)
            return 0;
        sameLine = sameLine && s.m_nCaretLine == first.m_nCaretLine;
    }
    return sameLine ? 2 : 1;
}

bool CViewCore::AreAllSelEmpty() const
{
    const std::vector<CSel>* sels = Sels();
    if (!sels || sels->empty())
        return true;
    // A first element that is not empty settles it without a scan or the worker pool.
    if (!sels->front().IsEmpty())
        return false;
    const int64_t n = int64_t(sels->size());
    if (g_nMaxThread < 2 || n < m_tuning.m_nParallelSels)
        return std::all_of(sels->begin(), sels->end(), [](const CSel& s) { return s.IsEmpty(); });
    return AllEmpty(sels->data(), n);
}

// With all false, anything but m_bSel == 1 gives ovModeNone. With all true the mode is reported
// even without a selection, and ovModeSelected tells whether there is one. Box takes precedence
// over line.
unsigned CViewCore::GetSelTypeCore(bool all) const
{
    const CViewData& d = *m_pData;
    if (!all && d.m_bSel != 1)
        return ovModeNone;
    unsigned type = d.m_bBox ? ovModeBox : d.m_bLine ? ovModeLine : ovModeStream;
    if (d.m_nSelMode == 1)
        type |= ovModeKeyboard;
    else if (d.m_nSelMode == 2)
        type |= ovModeKeep;
    if (HasSels())
        type |= ovModeMulti;
    if (all && d.m_bSel)
        type |= ovModeSelected;
    return type;
}

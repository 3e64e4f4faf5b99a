// The pane object's mouse and selection commands: hit testing and its inverse, clicks,
// drags, word and line clicks, added carets, positions set by type, select all, invert and
// vertical selections, the keyboard selection modes and the multi-selection's upkeep.
#include "core/document/layout/charset_info.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"
#include "core/view/caret_place.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

constexpr uint32_t HexCodePage = 65540;
constexpr unsigned RememberColumn = 0x01;
constexpr unsigned AtRowEnd = 0x20;
// Passed as the column to VerticalSelection, this stands for the caret's own view column rather
// than a real one.
constexpr int32_t CaretColumn = 0x7FFFFFFF;
constexpr HRESULT InvalidArg = HRESULT(0x80070057u);

// Gives 0x21 for a position taken at the end of a row and 0x01 otherwise, so the caret's column is
// remembered in both cases.
unsigned ClickFlags(bool rowEnd) { return rowEnd ? AtRowEnd | RememberColumn : RememberColumn; }

}  // namespace

bool CBasicView::UsesProportionalHitTest() const
{
    const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
    // A scale not set yet (0 or less) would divide to infinity: fixed pitch then.
    return (metrics.m_bProportional & 1) != 0 && m_pDoc->m_nCodePage != HexCodePage && metrics.m_dCellWidth > 0;
}

// Takes x in columns, fractions included, and row as a view row. Fixed pitch resolves through
// ViewToLogical; proportional text is first turned into a device x. pRowEnd may be null.
CPointU CBasicView::HitTest(double x, int64_t row, bool* pRowEnd) const
{
    int64_t rows = m_pDoc->GetViewLineCount();
    // While the document is still being read, its last row is kept out of reach: with 10 rows the
    // highest row a hit can give is 8.
    if (m_pDoc->IsReading())
        --rows;
    // The inner max keeps the upper bound at 0 when there are no rows, since std::clamp needs its
    // low bound not to exceed its high one.
    row = std::clamp<int64_t>(row, 0, std::max<int64_t>(rows - 1, 0));
    x = std::max(x, 0.0);
    bool rowEnd = false;
    CPointU pos;
    if (!UsesProportionalHitTest()) {
        // Capped while still a double, because converting a value too large for the integer type
        // is undefined.
        const double column = std::min(std::floor(x), double(INT32_MAX));
        // This first pass finds the character under x; the second one below decides which side of
        // it the caret goes to.
        pos = m_pDoc->ViewToLogical({int64_t(column), row}, 0, -1, &rowEnd, nullptr);
        if (pos.y >= 0 && pos.y < m_pDoc->GetLogicalLines()) {
            const std::u16string text = m_pDoc->GetLineText(pos.y);
            if (pos.x >= 0 && size_t(pos.x) < text.size()) {
                const char16_t* p = text.data() + pos.x;
                const char16_t ch = *p;
                // A hit on a line break keeps the first answer, so the caret stays in front of the
                // break.
                if (ch != u'\n' && ch != u'\r') {
                    const char16_t* end = p + 1;
                    // A surrogate pair is measured as one character. The bounds test has to come
                    // before *end is read.
                    if (ch >= 0xD800 && ch <= 0xDBFF && end < text.data() + text.size() && *end >= 0xDC00 &&
                        *end <= 0xDFFF)
                        ++end;
                    const int cells = CCharsetInfo::ClusterCells(p, end);
                    // Adding half the character's width before rounding down picks the nearer
                    // edge. For a one-cell character at column 4, x = 4.3 becomes 4.8 and gives
                    // column 4, while x = 4.6 becomes 5.1 and gives column 5. A two-cell character
                    // there gives column 6 from x = 5.0 on.
                    const double half = std::min(std::floor(x + cells / 2.0), double(INT32_MAX));
                    pos = m_pDoc->ViewToLogical({int64_t(half), row}, 0, -1, &rowEnd, nullptr);
                }
            }
        }
    } else {
        const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
        // Column to device x: with a scroll of 2, a cell width of 8 and an origin of 5, column 12
        // becomes (12 - 2) * 8 + 5 = 85. LogicalToColumn undoes exactly this, so the two formulas
        // must change together.
        const double dev =
            std::max((x - double(m_ViewData.m_ptScroll.x)) * metrics.m_dCellWidth + metrics.m_dOriginX, 0.0);
        pos = DevToLogicalProportionalCore(dev, row, nullptr, &rowEnd, true, 0, m_pDoc->m_pMarkdown != nullptr);
    }
    if (pRowEnd)
        *pRowEnd = rowEnd;
    return pos;
}

// The inverse of HitTest: returns the view column and, if pRow is given, stores the view row.
// rowEnd should be the value HitTest reported for the same position.
double CBasicView::LogicalToColumn(CPointU pos, bool rowEnd, int64_t* pRow) const
{
    pos = FitLogical(pos);
    if (!UsesProportionalHitTest()) {
        const CPointU view = m_pDoc->LogicalToView(pos, rowEnd, false);
        if (pRow)
            *pRow = view.y;
        return double(view.x);
    }
    const CCharsetInfo& metrics = m_pDoc->m_CharsetInfo;
    int64_t row = 0;
    const CDevPoint dev = LogicalToDevCore(pos, rowEnd, false, 0, &row);
    if (pRow)
        *pRow = row;
    // The division relies on UsesProportionalHitTest having required a cell width above 0. Device
    // x 85 with origin 5, width 8 and scroll 2 gives column 12 again.
    return (dev.x - metrics.m_dOriginX) / metrics.m_dCellWidth + double(m_ViewData.m_ptScroll.x);
}

CPointU CBasicView::LimitClickLogical(CPointU pos) const
{
    if (pos.y < 0 || pos.y >= m_pDoc->GetLogicalLines() || pos.x < 0)
        return FitLogical(pos);
    const CPointU limited = m_pDoc->LimitLogical(pos, false);
    // In virtual space a click beyond the text keeps its column, provided the limit merely pulled
    // it back on the same line. If x = 9 is limited to 5, the result is 9 with virtual space and 5
    // without.
    if (limited.y == pos.y && limited.x < pos.x && m_pDoc->IsVirtualSpace())
        return pos;
    return limited;
}

CPointU CBasicView::LimitCaretLogical(CPointU pos) const
{
    // A position kept from before a reload (or a caller's) may fall between the halves of
    // a pair in the text now.
    return OffHalfOfPair(*m_pDoc, LimitClickLogical(pos));
}

void CBasicView::ClickAt(CPointU pos, bool rowEnd, bool extend)
{
    NoteCaretAfterEdit();
    const CPointU p = LimitClickLogical(pos);
    CViewData& d = m_ViewData;
    if (extend) {
        // A multi-selection is dropped first, because extending works on the single range from
        // m_ptSelStart to m_ptSelEnd.
        if (d.m_pSelArray)
            EditDeselect();
        // With no selection yet, the old caret becomes the anchor, so this must run before the
        // caret is moved below.
        if (!d.m_bSel)
            d.m_ptSelStart = d.m_ptLogicalCaret;
        d.m_ptSelEnd = p;
        d.m_bBox = 0;
        d.m_bSel = !PosEqual(d.m_ptSelStart, p);
        m_pWindow->InvalidateText();
        m_pWindow->OnTextEdited();
    } else {
        EditDeselect();
        d.m_ptSelEnd = d.m_ptSelStart = p;
    }
    SetLogicalCaretDataFlags(p, ClickFlags(rowEnd));
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::DragTo(CPointU pos, bool rowEnd, bool box)
{
    NoteCaretAfterEdit();
    const CPointU p = LimitClickLogical(pos);
    CViewData& d = m_ViewData;
    // A multi-selection is left as it is here; DragAddedTo moves the end of its current item.
    if (d.m_pSelArray)
        return;
    // The first step of a drag anchors at the caret and later steps keep that anchor. Dragging
    // back onto the anchor clears m_bSel, but the caret is then at the anchor too, so the next
    // step picks the same point again.
    if (!d.m_bSel)
        d.m_ptSelStart = d.m_ptLogicalCaret;
    d.m_ptSelEnd = p;
    d.m_bBox = box;
    // A line of -1 means there is no search start to clear.
    if (d.m_ptSearchStart.y != -1) {
        SearchDeselect();
        m_pWindow->OnTextEdited();
    }
    d.m_bSel = !PosEqual(d.m_ptSelStart, p);
    m_pWindow->InvalidateText();
    SetLogicalCaretDataFlags(p, ClickFlags(rowEnd));
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::SelectWordAt(CPointU pos, unsigned kind)
{
    const CPointU p = FitLogical(pos);
    CPointU start = p, end = p;
    // A line whose text cannot be loaded has no words to take: told, and the caret and
    // selection stay (an empty line would have moved the caret to the document's start).
    const ov::HRESULT found = m_pDoc->GetLogicalWordLogical(p, start, end, int(kind), 0);
    if (found < 0) {
        m_pWindow->ReportError(found);
        return;
    }
    NoteCaretAfterEdit();
    EditDeselect();
    CViewData& d = m_ViewData;
    d.m_ptSelStart = d.m_ptWordStart = start;
    d.m_ptSelEnd = d.m_ptWordEnd = end;
    // An empty word makes no selection, but the caret still moves to its end below.
    if (!PosEqual(start, end)) {
        d.m_bWordSel = 1;
        d.m_bSel = 1;
        m_pWindow->InvalidateText();
        m_pWindow->OnTextEdited();
    }
    // The end can lie past the last logical line; the caret is then not moved.
    if (end.y < m_pDoc->GetLogicalLines()) {
        SetLogicalCaretDataFlags(end, 0x41);
        m_pWindow->OnCaretMoved(false);
    }
}

void CBasicView::SelectLineAt(CPointU pos)
{
    NoteCaretAfterEdit();
    SelectLineSubCore(*this, FitLogical(pos), true);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::AddCaretAt(CPointU pos)
{
    NoteCaretAfterEdit();
    const CPointU p = FitLogical(pos);
    CViewData& d = m_ViewData;
    // The first added caret turns the present state into a list: the selection, or the bare caret
    // if there is none, becomes the first item, and the new caret joins it.
    if (!d.m_pSelArray) {
        d.m_pSelArray = new std::vector<CSel>;
        d.m_iCurSel = -1;
        if (d.m_bSel) {
            CPointU top, bottom;
            GetLogicalSelTopBottom(top, bottom, true);
            InsertSel(MakeSel(top, bottom, bottom), false);
        } else {
            InsertSel(MakeSel(d.m_ptLogicalCaret, d.m_ptLogicalCaret, d.m_ptLogicalCaret), false);
        }
        d.m_bBox = 0;
    }
    const int index = InsertSel(MakeSel(p, p, p), true);
    // The pointer is tested again because the list may be gone or empty after the insert; what is
    // left is then no selection at all.
    if (!d.m_pSelArray || d.m_pSelArray->empty()) {
        EditDeselect();
        return;
    }
    d.m_iCurSel = index;
    // Set even if the items are all bare carets, so m_bSel being 1 does not mean that any text is
    // covered.
    d.m_bSel = 1;
    m_pWindow->InvalidateText();
    CPointU caret = p;
    // An index of -1 means p has no item of its own, so the caret goes to the first item's.
    // Otherwise p becomes both ends of the range, which gives DragAddedTo its anchor.
    if (index == -1)
        caret = SelCaret(d.m_pSelArray->front());
    else
        d.m_ptSelEnd = d.m_ptSelStart = p;
    SetLogicalCaretDataFlags(caret, RememberColumn);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
}

void CBasicView::DragAddedTo(CPointU pos)
{
    NoteCaretAfterEdit();
    CViewData& d = m_ViewData;
    // An index of -1 must be rejected before the cast to size_t, which would turn it into a huge
    // number.
    if (!d.m_pSelArray || d.m_iCurSel < 0 || size_t(d.m_iCurSel) >= d.m_pSelArray->size())
        return;
    const CPointU p = FitLogical(pos);
    d.m_ptSelEnd = p;
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, true);
    CSel& item = (*d.m_pSelArray)[size_t(d.m_iCurSel)];
    // The caret is stored apart from the ordered ends. Dragging from column 8 back to column 2 on
    // one line gives start 2, end 8 and caret 2.
    item.m_nCaretPos = int32_t(p.x);
    item.m_nCaretLine = p.y;
    if (!PosEqual(SelStart(item), top) || !PosEqual(SelEnd(item), bottom)) {
        item.m_nStartPos = int32_t(top.x);
        item.m_nStartLine = top.y;
        item.m_nEndPos = int32_t(bottom.x);
        item.m_nEndLine = bottom.y;
        // Merging comes after the new ends are written, and item is not used again afterwards,
        // since a change to the vector could leave the reference dangling.
        if (!PosEqual(top, bottom))
            MergeCurrSelCore(*this);
    }
    SetLogicalCaretDataFlags(p, RememberColumn);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

// Returns 0 on success, or a negative status from holding a line or from SetCaretPosCore; on
// failure the window is not told of a move.
int32_t CBasicView::SetCaretPos(int type, CPointU pos, bool extend)
{
    // The target line (and the anchor's, which an extended cell move measures) is held
    // before anything moves: a refusal leaves the caret and selection where they were.
    const bool cells = type == 3 || type == 4;
    // Column 0 needs no measuring unless the position is a cell or the document is in CSV mode. A
    // negative line skips the hold and goes straight to SetCaretPosCore.
    if (pos.y >= 0 && (pos.x > 0 || cells || m_pDoc->m_nCsvMode != 0)) {
        // Types 0 and 4 give pos.y as a view row, which is turned into its logical line here; a
        // row past the end becomes -1.
        const bool viewRow = type == 0 || type == 4;
        const int64_t line = !viewRow ? pos.y
                             : pos.y < m_pDoc->GetViewLineCount() ? m_pDoc->ViewToLogical(CPointU{0, pos.y}).y
                                                                   : -1;
        if (const int32_t refused = HoldLineToMeasure(line); refused < 0)
            return refused;
        const CViewData& d = m_ViewData;
        if (cells && extend) {
            if (const int32_t refused = HoldLineToMeasure(d.m_bSel ? d.m_ptSelStart.y : d.m_ptLogicalCaret.y);
                refused < 0)
                return refused;
        }
    }
    NoteCaretAfterEdit();
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    const HRESULT status = SetCaretPosCore(*this, type, pos, extend);
    if (status < 0)
        return status;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return 0;
}

int32_t CBasicView::SetCaretCellPos(CPointU cell, bool viewRows, bool extend)
{
    return SetCaretPos(viewRows ? 4 : 3, cell, extend);
}

int32_t CBasicView::SetAnchorCellPos(CPointU cell, bool viewRows)
{
    // A negative cell is ignored and still counts as success.
    if (cell.x < 0 || cell.y < 0)
        return 0;
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    NoteCaretAfterEdit();
    CPointU pos = cell;
    // pos goes in as the cell and, when the result is 1, is read back as the logical position of
    // the new anchor. A result of 2 is reported as an invalid argument; any other leaves the
    // selection fields alone here.
    const int result = SetAnchorCellPosCore(pos, viewRows);
    if (result == 2)
        return InvalidArg;
    CViewData& d = m_ViewData;
    if (result == 1) {
        const CPointU q = m_pDoc->LimitLogical(pos, false);
        bool sel = d.m_bLine || !PosEqual(d.m_ptLogicalCaret, q);
        // In cell mode, outside editing a cell, the range counts as a selection only while
        // m_ptCell.y is negative.
        if (InCellMode() && !d.m_bCellEdit)
            sel = sel && d.m_ptCell.y < 0;
        // Only the anchor moves, so without a selection the other end is fixed at the caret: caret
        // at 10 and anchor at 4 gives start 4 and end 10. m_bSel must be read before it is
        // overwritten below.
        if (!d.m_bSel)
            d.m_ptSelEnd = d.m_ptLogicalCaret;
        d.m_ptSelStart = q;
        d.m_bSel = sel;
        m_pWindow->InvalidateText();
    }
    m_pWindow->OnTextEdited();
    return 0;
}

void CBasicView::SelectAll()
{
    NoteCaretAfterEdit();
    if (m_pDoc->IsEmpty() || m_pDoc->IsReading())
        return;
    g_HostSettings.m_bStickySelBox = false;
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    SelectAllCore(*this);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
}

void CBasicView::InvertSelection()
{
    if (InCellMode() || HasLargeFileModel())
        return;
    BeginCommand(false);
    // If the core returns false, everything is selected instead. SelectAll notifies the window
    // itself, hence the early return.
    if (!InvertSelectionCore(*this)) {
        SelectAll();
        return;
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
}

void CBasicView::VerticalSelection(int32_t column)
{
    if (InCellMode() || HasLargeFileModel())
        return;
    BeginCommand(false);
    CViewData& d = m_ViewData;
    // The marker is replaced by a real view column before the core sees it, taking account of a
    // caret shown at a row's end.
    if (column == CaretColumn)
        column = int32_t(m_pDoc->LogicalToView(d.m_ptLogicalCaret, d.m_bCaretRowEnd != 0, false).x);
    const int64_t top = m_pDoc->GetRestrictTop(0);
    int64_t bottom = m_pDoc->GetRestrictBottom();
    // A final empty line gets no caret.
    if (bottom > top && m_pDoc->GetLineLength(bottom - 1, true) == 0)
        --bottom;
    VerticalSelectionCore(*this, column, top, bottom);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::SelectChar()
{
    NoteCaretAfterEdit();
    SelectCharCore(*this);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::SelectBox()
{
    NoteCaretAfterEdit();
    SelectBoxCore(*this);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

void CBasicView::SelectLine(bool logical)
{
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    NoteCaretAfterEdit();
    // Sticky box selection is a host-wide setting, so turning it off here reaches beyond this
    // view; SelectAll does the same.
    g_HostSettings.m_bStickySelBox = false;
    SelectLineCore(*this, logical);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

// Returns 1 and changes nothing when there is no multi-selection, and 0 once the list has been
// reduced.
int32_t CBasicView::ReduceSelArray(bool first)
{
    if (!m_ViewData.m_pSelArray || m_ViewData.m_pSelArray->empty())
        return 1;
    NoteCaretAfterEdit();
    ReduceSelArrayCore(*this, first);
    m_pWindow->OnCaretMoved(false);
    m_pWindow->InvalidateText();
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return 0;
}

int32_t CBasicView::SwitchSelectionEnds()
{
    NoteCaretAfterEdit();
    // When the core reports that nothing was switched, 1 is returned and the window gets no
    // notifications from here.
    if (!SwitchSelectionEndsCore(*this))
        return 1;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return 0;
}

}  // namespace ov

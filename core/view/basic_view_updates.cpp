// The pane object's side of document updates: following the document from an inactive
// view, the column layout of the active view, and dropping the selection or search range.
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"
#include "core/view/caret_place.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace ov {

namespace {

constexpr long UpdateLines = 1;
constexpr long UpdateCellEditEnd = 14;
constexpr long UpdateCellMode = 15;
constexpr long UpdateKindMask = 31;
constexpr unsigned AdjustAfterHeadings = 64;

std::atomic<int64_t> g_nOtherViewFollowBudget{int64_t(30'000'000)};

/// Moves the three points of sel by follow; its remembered column goes.
template <class TFollow>
void FollowSel(CSel& sel, TFollow&& follow)
{
    CPointU start{sel.m_nStartPos, sel.m_nStartLine}, end{sel.m_nEndPos, sel.m_nEndLine},
        at{sel.m_nCaretPos, sel.m_nCaretLine};
    follow(start);
    follow(end);
    follow(at);
    sel = {start.y, end.y, at.y, int32_t(start.x), int32_t(end.x), int32_t(at.x), -1};
}

}  // namespace

int64_t OtherViewFollowBudget() { return g_nOtherViewFollowBudget.load(std::memory_order_relaxed); }

COtherViewFollowBudgetForTest::COtherViewFollowBudgetForTest(int64_t budget)
    : m_nBefore(g_nOtherViewFollowBudget.exchange(budget, std::memory_order_relaxed))
{
}

COtherViewFollowBudgetForTest::~COtherViewFollowBudgetForTest()
{
    g_nOtherViewFollowBudget.store(m_nBefore, std::memory_order_relaxed);
}

void CBasicView::OnDocUpdate(long kind, void* data)
{
    OnDocUpdateBody(kind, data);
    // Another pane's edit ran this pane's window work: what found no memory is told by this
    // pane as the update ends. The active pane's command tells (and answers) its own as it
    // ends; an update frame that ends after it leaves it to the next command's start.
    if (!IsActive() && m_nLineEditDepth == 0)
        TellWindowMemory();
}

void CBasicView::OnDocUpdateBody(long kind, void* data)
{
    // Asked of every view, active or not, so that the count is as this view last saw it. A
    // change without a span (or several selections a quiet edit gave up) leaves the drop of
    // an inactive view's several selections pending until an update acts on it, once the
    // lines are in place: one that returns early (a cell edit's end, the cell mode, the
    // compare marks) keeps it pending.
    // (Several selections made after the change, with none pending, hold today's text.)
    if (!SawEveryChange())
        m_bSeveralGo = true;
    if (IsActive() || !m_ViewData.m_pSelArray)
        m_bSeveralGo = false;
    // An update without an edit's record ends a command: what follows is counted anew.
    const bool endsCommand = !data;
    struct CEnd {
        CBasicView& view;
        bool ends;
        ~CEnd()
        {
            if (ends) {
                view.m_nFollowWork = 0;
                view.m_nRunRowPerLine = -1;
            }
        }
    } end{*this, endsCommand};
    // Only the low five bits choose the reaction. 0 and 512 leave the caret and the
    // selection alone, but what the lines look like changed (a colour clear sends 0, the
    // compare marks 512): the pane repaints, whichever view started it.
    const long low = kind & UpdateKindMask;
    if (low == 0) {
        // A rewrite of a whole range sends 0 too: an inactive pane's points keep their index,
        // and one left between the halves of a surrogate pair goes to the pair's start.
        if (kind == 0 && !IsActive() && m_pDoc->GetLineCount() > 0) {
            const bool sawEveryChange = !std::exchange(m_bSeveralGo, false);
            // Points a run of replaced texts that removed text moved stay inside its lines.
            const bool shrank = std::exchange(m_bRunShrank, false);
            const bool limited = shrank && LimitPoints();
            if (shrank)
                m_ViewData.m_ptScroll.y = std::clamp<int64_t>(m_ViewData.m_ptScroll.y, 0,
                                                              std::max<int64_t>(m_pDoc->GetViewLineCount() - 1, 0));
            // (Both run: a filter run elsewhere may have hidden this pane's lines.)
            const bool stepped = StepOutOfSurrogatePairs();
            // A whole-range rewrite told no span: several selections would cover other text.
            const bool dropped = !sawEveryChange && m_ViewData.m_pSelArray;
            if (dropped)
                EditDeselect();
            if (LeaveHiddenLines() || stepped || dropped || limited)
                WindowCall([&] { m_pWindow->OnCaretMoved(false); });
        }
        WindowCall([&] { m_pWindow->InvalidateText(); });
        return;
    }
    if (kind == UpdateCellEditEnd || (kind == UpdateCellMode && !data)) {
        if (m_ViewData.m_bCellEdit)
            DoCsvEditCore(*this, 0, true, nullptr);
    }
    if (kind == UpdateCellEditEnd) {
        WindowCall([&] { m_pWindow->OnTextEdited(); });
        return;
    }
    if (low == UpdateCellMode) {
        if (data) {
            const CPointU caret = m_ViewData.m_ptLogicalCaret;
            JumpToCell({m_pDoc->LogicalToCell(caret, false, false), caret.y}, true, false);
        } else {
            CellToSelectCore(*this, 1, 0);
        }
        WindowCall([&] { m_pWindow->OnTextEdited(); });
        return;
    }
    // The active view's command placed its caret already.
    if (!IsActive() && m_pDoc->GetLineCount() > 0)
        FollowDocument(kind, data, !std::exchange(m_bSeveralGo, false));
    WindowCall([&] { m_pWindow->OnTextEdited(); });
}

void CBasicView::WindowCallImpl(void (*call)(void*), void* ctx)
{
    if (const int32_t memory = RunGivingUpOnNoMemory([&] { call(ctx); }); memory != 0)
        m_nWindowMemory = memory;
}

int32_t CBasicView::TellWindowMemory()
{
    const int32_t memory = std::exchange(m_nWindowMemory, 0);
    if (memory != 0)
        ReportError(memory);
    return memory;
}

void CBasicView::TellEarlierWindowMemory()
{
    // Not counted as told: no command answers it, so no caller tells it again, and the
    // command now starting answers only its own failures.
    if (const int32_t memory = std::exchange(m_nWindowMemory, 0); memory != 0)
        (void)RunGivingUpOnNoMemory([&] { m_pWindow->ReportError(memory); });
}

bool CBasicView::SawEveryChange()
{
    const uint64_t now = m_pDoc->ChangesWithoutSpan();
    return std::exchange(m_nChangesWithoutSpanSeen, now) == now;
}

bool CBasicView::OverFollowBudget(size_t selections, bool quiet)
{
    m_nFollowWork += int64_t(selections);
    if (m_nFollowWork <= OtherViewFollowBudget())
        return false;
    if (quiet)
        m_bSeveralGo = true;
    else
        EditDeselect();
    return true;
}

void CBasicView::FollowQuietEdit(const CDocUpdateInfo& info)
{
    // Main thread only, as every update: work on workers sets the views aside first (the
    // document then has none to tell), so no view is followed while another thread edits.
    const bool sawEveryChange = SawEveryChange();
    if (IsActive() || m_pDoc->GetLineCount() == 0)
        return;
    // The several selections go at the update that ends the edits, not here: the lines are
    // not all in place yet, and the caret they leave must not be limited to them.
    if (m_ViewData.m_pSelArray && (!sawEveryChange || !info.m_bSpan))
        m_bSeveralGo = true;
    FollowEditedText(info, false);
}

bool CBasicView::LimitPoints()
{
    CViewData& d = m_ViewData;
    CBasicDoc& doc = *m_pDoc;
    const auto limit = [&](CPointU p) { return doc.LimitLogical(p, false); };
    const CPointU caret = limit(d.m_ptLogicalCaret);
    bool moved = caret.x != d.m_ptLogicalCaret.x || caret.y != d.m_ptLogicalCaret.y;
    if (d.m_bSel == 1) {
        const CPointU start = limit(d.m_ptSelStart), end = limit(d.m_ptSelEnd);
        moved = moved || start.x != d.m_ptSelStart.x || start.y != d.m_ptSelStart.y || end.x != d.m_ptSelEnd.x ||
                end.y != d.m_ptSelEnd.y;
        d.m_ptSelStart = start;
        d.m_ptSelEnd = end;
    }
    if (d.m_pSelArray)
        LimitSelArray();
    SetLogicalCaretData(caret, d.m_bCaretRowEnd != 0);
    return moved;
}

bool CBasicView::RunHasRowPerLine(int64_t delta)
{
    // Asked at the run's first edit, whose lines are in place while the rows are laid out
    // only at the run's end (counted before the edit), or already (counted after it). Rows
    // that wrap and happen to number the same are taken as lines: the top moves by lines
    // then, which still shows the document.
    if (m_nRunRowPerLine < 0) {
        const int64_t rows = m_pDoc->GetViewLineCount(), lines = m_pDoc->GetLogicalLines();
        m_nRunRowPerLine = rows == lines - delta || rows == lines ? 1 : 0;
    }
    return m_nRunRowPerLine == 1;
}

void CBasicView::FollowQuietEdits(size_t count, CEditsRef edit)
{
    if (IsActive() || m_pDoc->GetLineCount() == 0)
        return;
    CViewData& d = m_ViewData;
    // The lines are not all in place yet: the points move by the edits only, and the update at
    // the run's end keeps them inside the document. Several selections follow too while
    // selections times edits stays inside the budget (also when an earlier change went
    // untold: that update drops them then); past it they go at that update.
    std::vector<CSel>* several = d.m_pSelArray && !m_bSeveralGo &&
                                         !OverFollowBudget(d.m_pSelArray->size() * std::max<size_t>(count, 1), true)
                                     ? d.m_pSelArray
                                     : nullptr;
    if (d.m_pSelArray && !several)
        m_bSeveralGo = true;
    const auto follow = [&](CPointU& p, const CDocUpdateInfo& e) { p = FollowEdit(e, p); };
    const bool search = d.m_ptSearchStart.y != -1;
    // With one row per line the first shown line follows the text like a point: it moves
    // only for changes above it, and the caret stays on screen with its text.
    CPointU first{0, d.m_ptScroll.y};
    int64_t delta = 0;
    for (size_t i = 0; i < count; ++i) {
        CDocUpdateInfo e;
        edit(i, e);
        m_bRunShrank = m_bRunShrank || e.m_nLineDelta < 0 || (e.m_nLineDelta == 0 && e.m_ptNewEnd.x < e.m_ptOldEnd.x);
        delta += e.m_nLineDelta;
        // (Lines that trade places move no row.)
        if (e.m_nMovedBy == 0)
            follow(first, e);
        follow(d.m_ptLogicalCaret, e);
        if (d.m_bSel) {
            follow(d.m_ptSelStart, e);
            follow(d.m_ptSelEnd, e);
        }
        if (search) {
            follow(d.m_ptSearchStart, e);
            follow(d.m_ptSearchEnd, e);
        }
        if (several)
            for (CSel& sel : *several)
                FollowSel(sel, [&](CPointU& p) { follow(p, e); });
    }
    // (The update at the run's end keeps it among the view's lines.)
    if (RunHasRowPerLine(delta))
        d.m_ptScroll.y = std::max<int64_t>(first.y, 0);
    d.m_nRememberedX = -1;
}

void CBasicView::FollowDocument(long kind, const void* data, bool sawEveryChange)
{
    CViewData& d = m_ViewData;
    const CDocUpdateInfo* update = kind == UpdateLines ? static_cast<const CDocUpdateInfo*>(data) : nullptr;
    // Several selections follow only edits that told their span, every one since this view
    // last followed; otherwise they would cover other text, and they go. (An update without
    // a record tells of changes counted already: the end of a frame sends one.) They go
    // after the points followed the edit: the caret they leave is put on today's text, and
    // one put there before following would be held to the length of the line now at its
    // old index.
    const bool severalGo = d.m_pSelArray && (!sawEveryChange || (update && !update->m_bSpan));
    if (update)
        FollowEditedText(*update, true);
    if (severalGo)
        EditDeselect();
    LimitPoints();
    // The points keep their index while the text before them may have changed length.
    StepOutOfSurrogatePairs();
    LeaveHiddenLines();
    // (A fold collapsed in another pane: what this pane's user types next never lands in it.)
    LeaveFoldedLines();
    LeaveLinesOutsideNarrowing();
}

bool CBasicView::PlainSelectionShown() const
{
    // With several selections the array is what shows: the plain selection's ends hold only
    // the one being extended (one of the array's), or nothing anyone sees.
    const CViewData& d = m_ViewData;
    return d.m_bSel && !d.m_pSelArray;
}

bool CBasicView::LeaveLinesOutsideNarrowing()
{
    CBasicDoc& doc = *m_pDoc;
    int64_t top = 0, bottom = 0;
    if (!doc.GetRestrictRange(top, bottom, 2) || bottom <= top || bottom > doc.GetLineCount())
        return false;
    const CViewData& d = m_ViewData;
    const auto outside = [&](int64_t y) { return y < top || y >= bottom; };
    bool reaches = outside(d.m_ptLogicalCaret.y) ||
                   (PlainSelectionShown() && (outside(d.m_ptSelStart.y) || outside(d.m_ptSelEnd.y)));
    if (d.m_pSelArray)
        for (const CSel& sel : *d.m_pSelArray)
            reaches = reaches || outside(sel.m_nStartLine) || outside(sel.m_nEndLine) || outside(sel.m_nCaretLine);
    if (!reaches)
        return false;
    // As for lines a filter hides: the selection goes, the caret goes to the nearest narrowed
    // line's near end.
    const CPointU caret = d.m_ptLogicalCaret.y < top ? CPointU{0, top}
                          : d.m_ptLogicalCaret.y >= bottom
                              ? CPointU{doc.GetLineLength(bottom - 1, true), bottom - 1}
                              : d.m_ptLogicalCaret;
    EditDeselect();
    SetLogicalCaretDataFlags(caret, 1);
    return true;
}

CPointU CBasicView::OffHiddenLines(CPointU caret) const
{
    // With no line shown the caret waits at the top; it never stays on its hidden line.
    return ov::OffFilterHiddenLine(*m_pDoc, caret);
}

bool CBasicView::LeaveHiddenLines()
{
    CBasicDoc& doc = *m_pDoc;
    if (!doc.IsFilterApplied())
        return false;
    const CViewData& d = m_ViewData;
    const int64_t lines = doc.GetLineCount();
    const auto hidden = [&](int64_t y) { return y >= 0 && y < lines && doc.IsHiddenLine(y); };
    bool reaches = hidden(d.m_ptLogicalCaret.y) ||
                   (PlainSelectionShown() && (hidden(d.m_ptSelStart.y) || hidden(d.m_ptSelEnd.y)));
    if (d.m_pSelArray)
        for (const CSel& sel : *d.m_pSelArray)
            reaches = reaches || hidden(sel.m_nStartLine) || hidden(sel.m_nEndLine) || hidden(sel.m_nCaretLine);
    if (!reaches)
        return false;
    // As in the pane that filtered: the selection goes (it reaches into hidden lines), and
    // the caret goes to a shown line.
    const CPointU caret = OffHiddenLines(d.m_ptLogicalCaret);
    EditDeselect();
    SetLogicalCaretDataFlags(caret, 1);
    return true;
}

void CBasicView::FollowEditedText(const CDocUpdateInfo& update, bool scroll)
{
    // Nothing moved: a typed character or a deletion inside one line without its span.
    if (update.m_nLineDelta == 0 && !update.m_bSpan && !update.m_pLineTo)
        return;
    CViewData& d = m_ViewData;
    CBasicDoc& doc = *m_pDoc;
    // A point past the last line stays in its column on the last line.
    const int64_t lastLine = std::max<int64_t>(doc.GetLogicalLines() - 1, 0);
    const auto follow = [&](CPointU& p) {
        p = FollowEdit(update, p);
        p.y = std::clamp<int64_t>(p.y, 0, lastLine);
    };
    const int64_t topBefore = d.m_ptScroll.y;
    follow(d.m_ptLogicalCaret);
    // The selection goes with the text it held, its caret end with the caret.
    if (d.m_bSel) {
        follow(d.m_ptSelStart);
        follow(d.m_ptSelEnd);
    }
    if (d.m_pSelArray && !m_bSeveralGo && !OverFollowBudget(d.m_pSelArray->size(), !scroll))
        for (CSel& sel : *d.m_pSelArray)
            FollowSel(sel, follow);
    if (d.m_ptSearchStart.y != -1) {
        follow(d.m_ptSearchStart);
        follow(d.m_ptSearchEnd);
    }
    d.m_nRememberedX = -1;
    // Lines that trade places move no row: the first shown row stays where it is.
    if (update.m_nMovedBy != 0)
        return;
    // A replay lays its view lines out at its end: its rows are not asked before. With one
    // row per line the first shown line follows the text like a point, as the caret does.
    if (!scroll) {
        if (RunHasRowPerLine(update.m_nLineDelta))
            d.m_ptScroll.y = std::max<int64_t>(FollowEdit(update, {0, topBefore}).y, 0);
        return;
    }
    // The first shown line moves only for an edit above it. The rows above the edit's first
    // line are as they were, so the top row is compared with them; with one row per line
    // the top line follows the text like a point, otherwise the rows move by the lines.
    const int64_t lines = doc.GetLogicalLines();
    // Lines put in another order: with one row per line the first shown line goes with its
    // text, as a point does.
    if (update.m_pLineTo) {
        if (doc.GetViewLineCount() == lines)
            d.m_ptScroll.y = std::max<int64_t>(FollowEdit(update, {0, topBefore}).y, 0);
        return;
    }
    const int64_t editLine = update.m_bSpan ? update.m_ptFrom.y : update.m_nCurrent;
    if (editLine >= lines || topBefore <= doc.LogicalToView({0, editLine}, false, false).y)
        return;
    int64_t top = 0;
    if (doc.GetViewLineCount() == lines)
        top = FollowEdit(update, {0, topBefore}).y;
    else
        top = topBefore + update.m_nLineDelta;
    d.m_ptScroll.y = std::clamp<int64_t>(top, 0, std::max<int64_t>(doc.GetViewLineCount() - 1, 0));
}

void CBasicView::LimitSelArray()
{
    CBasicDoc& doc = *m_pDoc;
    for (CSel& sel : *m_ViewData.m_pSelArray) {
        const CPointU start = doc.LimitLogical({sel.m_nStartPos, sel.m_nStartLine}, false);
        const CPointU end = doc.LimitLogical({sel.m_nEndPos, sel.m_nEndLine}, false);
        const CPointU at = doc.LimitLogical({sel.m_nCaretPos, sel.m_nCaretLine}, false);
        sel = {start.y, end.y, at.y, int32_t(start.x), int32_t(end.x), int32_t(at.x), sel.m_nExtra};
    }
    // Selections squeezed together by a deletion become one.
    NormalizeSelArray();
}

bool CBasicView::StepOutOfSurrogatePairs()
{
    CViewData& d = m_ViewData;
    CDocCore& doc = *m_pDoc;
    bool moved = false;
    const auto step = [&](CPointU p) {
        const CPointU out = doc.OutOfSurrogatePair(p);
        moved = moved || out.x != p.x;
        return out;
    };
    const CPointU caret = step(d.m_ptLogicalCaret);
    if (caret.x != d.m_ptLogicalCaret.x)
        SetLogicalCaretData(caret, false);
    if (d.m_bSel) {
        d.m_ptSelStart = step(d.m_ptSelStart);
        d.m_ptSelEnd = step(d.m_ptSelEnd);
    }
    if (d.m_pSelArray)
        for (CSel& sel : *d.m_pSelArray) {
            const CPointU start = step({sel.m_nStartPos, sel.m_nStartLine});
            const CPointU end = step({sel.m_nEndPos, sel.m_nEndLine});
            const CPointU at = step({sel.m_nCaretPos, sel.m_nCaretLine});
            sel.m_nStartPos = int32_t(start.x);
            sel.m_nEndPos = int32_t(end.x);
            sel.m_nCaretPos = int32_t(at.x);
        }
    return moved;
}

bool CBasicView::AdjustColumnsOfLinesIfActive(int64_t first, int64_t end)
{
    if (!IsActive())
        return false;
    return CViewCore::AdjustColumnsOfLines(first, end, WindowSize().cy);
}

bool CBasicView::AdjustColumnsVisibleIfActive(unsigned flags, unsigned* result)
{
    if (!IsActive())
        return false;
    unsigned out = 0;
    CBasicDoc& doc = *m_pDoc;
    if (doc.GetLineCount() > 0) {
        const int64_t headings = GetNoScrollLogicalY();
        if (headings != 0) {
            out |= unsigned(doc.AdjustSepPos(-1, 0, headings, 0, nullptr, flags));
            flags |= AdjustAfterHeadings;
        }
        // The visible rows, capped by the view rows (with wrapping or folding the first
        // visible row may lie past the logical line count).
        const int64_t first = m_ViewData.m_ptScroll.y + headings;
        const int64_t end = std::min(doc.GetViewLineCount(), first + WindowSize().cy + 1);
        if (end > first) {
            const int64_t top = doc.ViewToLogical({0, first}).y;
            const int64_t bottom = doc.ViewToLogical({0, end - 1}).y;
            if (bottom >= top)
                out |= unsigned(doc.AdjustSepPos(-1, top, bottom + 1, 0, nullptr, flags));
        }
    }
    if (result)
        *result = out;
    return true;
}

void CBasicView::EditDeselect()
{
    CViewData& d = m_ViewData;
    d.m_nSelColFirst = d.m_nSelColLast = d.m_nColSelEnded = -1;
    bool changed = false;
    if (d.m_bSel) {
        d.m_bSel = 0;
        // (The window's work in scopes of its own: the edit it follows stands whatever it meets.)
        WindowCall([&] { m_pWindow->InvalidateText(); });
        d.m_ptLogicalCaret = m_pDoc->LimitLogical(d.m_ptLogicalCaret, false);
        if (d.m_pSelArray) {
            d.m_ptLogicalCaret = m_pDoc->AdjustLogicalPos(d.m_ptLogicalCaret, d.m_bCellEdit != 0);
            delete d.m_pSelArray;
            d.m_pSelArray = nullptr;
        }
        changed = true;
    } else if (d.m_pSelArray) {
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
        changed = true;
    }
    d.m_nSelMode = 0;
    d.m_bBox = g_HostSettings.m_bStickySelBox ? 1 : 0;
    d.m_bLine = 0;
    d.m_bWordSel = 0;
    d.m_bKeepColumnTyping = 0;
    d.m_iCurSel = -1;
    if (changed) {
        WindowCall([&] { m_pWindow->OnTextEdited(); });
        WindowCall([&] { m_pWindow->OnCaretMoved(false); });
    }
}

void CBasicView::SearchDeselect()
{
    CViewData& d = m_ViewData;
    if (d.m_ptSearchStart.y == -1)
        return;
    d.m_ptSearchStart = {0, -1};
    d.m_ptSearchEnd = {0, 0};
    d.m_bSearchBox = d.m_bSearchCells = 0;
    delete d.m_pSearchSelArray;
    d.m_pSearchSelArray = nullptr;
    WindowCall([&] { m_pWindow->OnTextEdited(); });
}

}  // namespace ov

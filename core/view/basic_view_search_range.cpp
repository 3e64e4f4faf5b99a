// The pane object's search range across Undo and Redo: a command inside the range (Replace
// All or Replace in the selection) records one step, and the view keeps the range the user
// saw before that step and the one it left. Undo of the step gives back the first with the
// text and the selection the step recorded, so that the next command in the selection works
// in the range the user had, not in the match Undo selects; Redo gives back the second.

#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <algorithm>

namespace ov {

namespace {

/// The point is in the document as it is now: a line inside the narrowed range, at most
/// its length (a range kept with a step may describe text that has changed since).
bool PointFits(CDocCore& doc, int64_t x, int64_t y)
{
    return y >= 0 && y < doc.GetLogicalLines() && doc.InsideRestrict(y) && x >= 0 &&
           x <= doc.GetLineLength(y, false);
}

}  // namespace

CBasicView::CHistoryStepEnd CBasicView::CHistoryStepEnd::Of(const CHistoryList& list)
{
    return CHistoryStepEnd{list.Mark()};
}

bool CBasicView::CHistoryStepEnd::Holds(const CHistoryList& list) const
{
    // The place after a record trimmed off the old end becomes the list's first (index 0).
    const size_t index = list.IndexOf(mark);
    return index != CHistoryList::Gone && index > 0;
}

bool CBasicView::CHistoryStepEnd::Ends(const CHistoryList& list) const
{
    if (!Holds(list))
        return false;
    // The caret a step left is written into its group when the next one begins: records
    // that continue the group are still the step's.
    for (size_t i = list.IndexOf(mark); i < list.Size(); ++i)
        if (list[i].StartsGroup())
            return false;
    return true;
}

bool CBasicView::SearchRangeFits(CDocCore& doc, CPointU start, CPointU end, const std::vector<CSel>& sels)
{
    if (!PointFits(doc, start.x, start.y) || !PointFits(doc, end.x, end.y) || PosLess(end, start))
        return false;
    return std::all_of(sels.begin(), sels.end(), [&](const CSel& e) {
        return PointFits(doc, e.m_nStartPos, e.m_nStartLine) && PointFits(doc, e.m_nEndPos, e.m_nEndLine);
    });
}

bool CBasicView::SameSelectionShown(const CSearchRangeView& a, const CSearchRangeView& b)
{
    const auto shows = [](const CSearchRangeView& v) {
        return v.sel && (v.sels > 0 || !PosEqual(v.selStart, v.selEnd));
    };
    if (!PosEqual(a.caret, b.caret) || shows(a) != shows(b) || a.sels != b.sels || a.selsHash != b.selsHash)
        return false;
    return !shows(a) || (PosEqual(a.selStart, b.selStart) && PosEqual(a.selEnd, b.selEnd) && a.box == b.box &&
                           a.line == b.line);
}

CBasicView::CSearchRangeUse::CSearchRangeUse(CBasicView& view)
    : m_view(view)
{
    view.DropUnusedSearchRange();
    const CHistoryList& redo = view.m_pDoc->m_RedoList;
    m_undoBefore = view.m_pDoc->m_UndoList.Mark();
    m_redoSize = redo.Size();
    m_redoClears = redo.m_nClears;
    // Without memory for the places the steps lose theirs in the redo list (a range not
    // given back, never a wrong one).
    (void)RunNoMemoryScope([&] {
        for (const CSearchRangeStep& step : view.m_searchRangeSteps)
            m_redoEnds.push_back(step.redoEnd.Holds(redo) ? redo.IndexOf(step.redoEnd.mark) : CHistoryList::Gone);
    });
    m_before = view.SearchRangeSideNow();
}

CBasicView::CSearchRangeUse::~CSearchRangeUse()
{
    const CDocCore& doc = *m_view.m_pDoc;
    if (doc.m_UndoList.EndsAt(m_undoBefore) && doc.m_RedoList.m_nClears == m_redoClears &&
        doc.m_RedoList.Size() == m_redoSize)
        m_view.FollowRedoListPutBack(m_redoEnds);
    m_view.KeepSearchRangeStep(m_undoBefore, m_before);
    m_view.NoteSearchRangeView();
}

std::optional<CBasicView::CSearchRangeState> CBasicView::SearchRangeNow() const
{
    const CViewData& d = m_ViewData;
    std::optional<CSearchRangeState> range;
    const int32_t scope = RunNoMemoryScope([&] {
        CSearchRangeState r;
        if (d.m_ptSearchStart.y != -1) {
            r.start = d.m_ptSearchStart;
            r.end = d.m_ptSearchEnd;
            r.box = d.m_bSearchBox;
            r.cells = d.m_bSearchCells;
            if (d.m_pSearchSelArray)
                r.sels = *d.m_pSearchSelArray;
        }
        range = std::move(r);
    });
    if (scope != 0)
        range.reset();
    return range;
}

std::optional<CBasicView::CSearchRangeSide> CBasicView::SearchRangeSideNow() const
{
    // A range no longer in use is none to come back to.
    std::optional<CSearchRangeState> range = SearchRangeInUse() ? SearchRangeNow() : CSearchRangeState{};
    if (!range)
        return std::nullopt;
    return CSearchRangeSide{SearchRangeViewNow(), std::move(*range)};
}

void CBasicView::PutSearchRange(const CSearchRangeState& range)
{
    CViewData& d = m_ViewData;
    SearchDeselect();
    // A range that no longer fits the document is none to put back.
    if (range.start.y == -1 || !SearchRangeFits(*m_pDoc, range.start, range.end, range.sels))
        return;
    // The copy is made before the range is set: memory running out leaves none.
    std::vector<CSel>* sels = nullptr;
    if (!range.sels.empty() && RunNoMemoryScope([&] { sels = new std::vector<CSel>(range.sels); }) != 0)
        return;
    d.m_ptSearchStart = range.start;
    d.m_ptSearchEnd = range.end;
    d.m_bSearchBox = range.box;
    d.m_bSearchCells = range.cells;
    d.m_pSearchSelArray = sels;
    m_pWindow->OnTextEdited();
}

void CBasicView::FollowRedoListPutBack(const std::vector<size_t>& redoEnds)
{
    const CHistoryList& redo = m_pDoc->m_RedoList;
    if (redoEnds.size() != m_searchRangeSteps.size())
        return;
    for (size_t i = 0; i < redoEnds.size(); ++i)
        if (redoEnds[i] != CHistoryList::Gone && redoEnds[i] <= redo.Size())
            m_searchRangeSteps[i].redoEnd = CHistoryStepEnd{redo.MarkAt(redoEnds[i])};
}

void CBasicView::KeepSearchRangeStep(const CHistoryMark& undoBefore, const std::optional<CSearchRangeSide>& before)
{
    const CHistoryList& undo = m_pDoc->m_UndoList;
    const CHistoryList& redo = m_pDoc->m_RedoList;
    // Steps whose place in both lists went can never be replayed again.
    std::erase_if(m_searchRangeSteps, [&](const CSearchRangeStep& step) {
        return !step.undoEnd.Holds(undo) && !step.redoEnd.Holds(redo);
    });
    if (undo.EndsAt(undoBefore) || !before)
        return;
    // Neither a range before nor one left: the selections the step records are all there is.
    if (before->range.start.y == -1 && m_ViewData.m_ptSearchStart.y == -1)
        return;
    // The range the command leaves is in use (the note of it follows).
    std::optional<CSearchRangeState> left = SearchRangeNow();
    if (!left)
        return;
    (void)RunNoMemoryScope([&] {
        if (m_searchRangeSteps.size() >= SearchRangeStepsKept)
            m_searchRangeSteps.erase(m_searchRangeSteps.begin());
        CSearchRangeStep step{CHistoryStepEnd::Of(undo), CHistoryStepEnd{}, {*before}, {}};
        step.forth.push_back(CSearchRangeSide{SearchRangeViewNow(), std::move(*left)});
        m_searchRangeSteps.push_back(std::move(step));
    });
}

std::optional<CBasicView::CSearchRangeReplay> CBasicView::SearchRangeStepReplayed(bool redo) const
{
    const CHistoryList& list = redo ? m_pDoc->m_RedoList : m_pDoc->m_UndoList;
    for (size_t i = m_searchRangeSteps.size(); i-- > 0;) {
        const CSearchRangeStep& step = m_searchRangeSteps[i];
        if (!(redo ? step.redoEnd : step.undoEnd).Ends(list))
            continue;
        std::optional<CSearchRangeSide> now = SearchRangeSideNow();
        if (!now)
            return std::nullopt;
        return CSearchRangeReplay{int64_t(i), std::move(*now)};
    }
    return std::nullopt;
}

void CBasicView::FollowSearchRangeStep(std::optional<CSearchRangeReplay>& replay, bool redo)
{
    if (!replay || replay->index < 0 || size_t(replay->index) >= m_searchRangeSteps.size())
        return;
    CSearchRangeStep& step = m_searchRangeSteps[size_t(replay->index)];
    // The range seen with the selection given back (the latest such moment first).
    const std::vector<CSearchRangeSide>& sides = redo ? step.forth : step.back;
    const CSearchRangeView shown = SearchRangeViewNow();
    const CSearchRangeState* range = nullptr;
    for (size_t i = sides.size(); i-- > 0 && !range;)
        if (SameSelectionShown(sides[i].shown, shown))
            range = &sides[i].range;
    if (range)
        PutSearchRange(*range);
    else
        SearchDeselect();
    // The command's own side stays; the moment of this replay takes the place of an earlier one.
    std::vector<CSearchRangeSide>& wayBack = redo ? step.back : step.forth;
    if (wayBack.size() > 1)
        wayBack.resize(1);
    (void)RunNoMemoryScope([&] { wayBack.push_back(std::move(replay->now)); });
    // The step is taken from the other list next time.
    step.undoEnd = redo ? CHistoryStepEnd::Of(m_pDoc->m_UndoList) : CHistoryStepEnd{};
    step.redoEnd = redo ? CHistoryStepEnd{} : CHistoryStepEnd::Of(m_pDoc->m_RedoList);
    NoteSearchRangeView();
}

}  // namespace ov

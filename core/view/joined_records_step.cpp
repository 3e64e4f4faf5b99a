#include "core/view/joined_records_step.h"

#include "core/view/basic_view.h"

#include "core/document/csv/validate_run.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <vector>

namespace ov {

namespace {

/// The caret record's mode that appends to the undo list and keeps the redo list.
constexpr unsigned char KeepRedo = 2;
/// The layout pass that joins records running over lines, its messages quiet.
constexpr uint32_t LayoutJoinRecordsQuiet = 0x28;
/// The layout's bit: the pass changed the text (it joined lines).
constexpr int32_t LayoutTextChanged = 0x2;

}  // namespace

CJoinedRecordsStep::CJoinedRecordsStep(CBasicView& view) : m_view(view)
{
    m_view.BeginCommand(false);
    m_group.emplace(m_view.m_pDoc->GetEditState());
    // The caret as it is before the join moves lines up opens the step: Undo puts it back.
    m_mark = m_view.SaveHistorySel(KeepRedo);
    m_recorded = m_view.m_pDoc->m_UndoList.Mark();
}

CJoinedRecordsStep::~CJoinedRecordsStep()
{
    m_view.DropSelRecordIfUnchanged(m_mark, m_recorded);
    m_group.reset();
    // The next command opens a step of its own.
    m_view.m_pDoc->GetEditState().m_bNewUndoGroup = true;
}

int32_t CJoinedRecordsStep::Join(int64_t top, int64_t bottom)
{
    CBasicDoc& doc = *m_view.m_pDoc;
    CViewData& d = m_view.m_ViewData;
    const int64_t lines = doc.GetLineCount();
    top = std::max<int64_t>(top, 0);
    const int64_t end = bottom < 0 || bottom > lines ? lines : bottom;
    // Every position of the pane keeps its text (the caret, the selection's two ends, stream,
    // lines or box, and each of several selections' three): inside the joined lines it keeps
    // its distance in characters from their start (a break inside a record counts as it did
    // as a line end; a position past its line's end counts from that end), below them it
    // moves up with its line. Left where it was, it would stand on another line, below a
    // narrowed range the join has made shorter.
    std::vector<CSel>* const sels = d.m_pSelArray;
    std::vector<CPointU> points;
    auto room = [&] { points.reserve(3 + (sels ? 3 * sels->size() : 0)); };
    if (!CallCatchNoMemory(room))
        return int32_t(SepResult::OutOfMemory);
    points = {d.m_ptLogicalCaret, d.m_ptSelStart, d.m_ptSelEnd};
    if (sels)
        for (const CSel& sel : *sels) {
            points.push_back(SelStart(sel));
            points.push_back(SelEnd(sel));
            points.push_back(SelCaret(sel));
        }
    const auto inside = [&](const CPointU& at) { return at.y >= top && at.y < end; };
    // The serials take the points' room: a point inside the range holds its serial in x.
    for (CPointU& at : points)
        if (inside(at)) {
            const CPointU limited{std::min<int64_t>(std::max<int64_t>(at.x, 0), doc.GetLineLength(at.y, false)), at.y};
            at.x = doc.LogicalToSerial("AdjustSepPos", CPointU{0, top}, limited, INT64_MAX, 0, true, false, false,
                                       false, 0);
        }
    const int32_t result = doc.AdjustSepPos(-1, top, bottom, 0, nullptr, LayoutJoinRecordsQuiet);
    if (result < 0 || !(result & LayoutTextChanged))
        return result;
    const int64_t gone = lines - doc.GetLineCount();
    const auto moved = [&](size_t k, const CPointU& was) {
        if (inside(was))
            return doc.LimitLogical(doc.SerialToLogical(points[k].x, 0, top), false);
        return was.y >= end ? doc.LimitLogical({was.x, was.y - gone}, false) : was;
    };
    const CPointU caret = d.m_ptLogicalCaret;
    d.m_ptSelStart = moved(1, d.m_ptSelStart);
    d.m_ptSelEnd = moved(2, d.m_ptSelEnd);
    if (sels)
        for (size_t i = 0; i < sels->size(); ++i) {
            CSel& sel = (*sels)[i];
            const int32_t remembered = sel.m_nExtra;
            sel = MakeSel(moved(3 + 3 * i, SelStart(sel)), moved(4 + 3 * i, SelEnd(sel)),
                          moved(5 + 3 * i, SelCaret(sel)));
            sel.m_nExtra = remembered;
        }
    if (const CPointU to = moved(0, caret); !PosEqual(to, caret))
        m_view.SetLogicalCaret(to, false);
    return result;
}

}  // namespace ov

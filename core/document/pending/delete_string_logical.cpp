// Stand-in until deleting text lands: DeleteStringLogical removes [start, end) across
// lines (line ends included, also between CR and LF), records one undo step of the
// removed text at the normalised start, and renumbers the view lines; no filter
// trimming, no cell checks, no revision snapshot.

#include "core/document/doc_core.h"
#include "core/document/history/range_text.h"

#include <algorithm>
#include <memory>

namespace {

void DropBookmarks(CDocCore& doc, int64_t first, int64_t end)
{
    for (int64_t i = first; i < end; ++i) {
        if (CStrLine* rec = doc.RecordAt(i); rec && (rec->m_byFlags & LINE_BOOKMARK))
            doc.m_nBookmarks.fetch_sub(1, std::memory_order_relaxed);
    }
}

/// Removes [0, x1) of a line (x1 may lie between CR and LF).
ov::HRESULT CutLineStart(CDocCore& doc, int64_t line, int32_t x1)
{
    CStrLine* rec = doc.GetStrLine(line);
    if (!rec)
        return ov::E_FAIL;
    const int r = rec->DeleteString(&doc, 0, x1, line, nullptr, 0, nullptr, 0);
    return r < 0 ? r : ov::S_OK;
}

/// Joins line `last` from x1 on (with its line end) to line `first` at x0, dropping the
/// lines between.
ov::HRESULT JoinLines(CDocCore& doc, int64_t first, int32_t x0, int64_t last, int32_t x1)
{
    CStrLine* top = doc.GetStrLine(first);
    if (!top)
        return ov::E_FAIL;
    const int32_t len = top->GetLength();
    if (x0 > len) {
        // From between CR and LF: the CR stays a line end of its own.
        top->SetLineEnd(LineEndCr);
        top->MarkEdited(&doc);
        return first + 1 == last ? CutLineStart(doc, last, x1) : JoinLines(doc, first + 1, 0, last, x1);
    }
    CStrLine* bottom = doc.GetStrLine(last);
    if (!bottom)
        return ov::E_FAIL;
    const int32_t bottomLen = bottom->GetLength();
    const bool betweenCrLf = bottom->GetLineEnd() == LineEndCrLf && x1 == bottomLen + 1;
    const int result = top->DeleteString(&doc, x0, len + LineEndUnits[top->GetLineEnd()], first, nullptr, 0, bottom,
                                         std::min(x1, bottomLen));
    if (result < 0)
        return result;
    if (betweenCrLf)
        top->SetLineEnd(LineEndLf);
    DropBookmarks(doc, first + 1, last + 1);
    doc.m_aLines.DeleteRange(first + 1, last + 1);
    doc.m_aLines.UpdateEnd();
    doc.DeleteDiffLines(first + 1, last + 1);
    return ov::S_OK;
}

}  // namespace

ov::HRESULT CDocCore::DeleteStringLogical(CPointU& start, CPointU end, bool defer, uint32_t undoFlags, bool filter)
{
    (void)undoFlags;
    (void)filter;
    if (defer)
        m_bViewLinesSet = false;
    if (!InsideRestrict(start.y) || !InsideRestrict(end.y))
        return ov::E_FAIL;
    if (end.y < start.y || (end.y == start.y && end.x <= start.x))
        return ov::S_OK;
    if (start.y == end.y) {
        CStrLine* rec = GetStrLine(start.y);
        if (!rec || start.x > rec->GetLength() + LineEndUnits[rec->GetLineEnd()])
            return ov::S_OK;
    }
    // The text is taken first and recorded after the deletion at the normalised start:
    // a start past a line's text and line end is column 0 of the next line.
    std::unique_ptr<char16_t[]> text;
    int64_t length = 0;
    const uint32_t revision = GetLineRevision(start.y);
    const ov::HRESULT taken = GetRangeText(this, start, end, &text, &length);
    if (ov::Failed(taken) && taken != S_TOO_LARGE_TO_UNDO)
        return taken;
    ov::HRESULT status = ov::S_OK;
    if (start.y == end.y) {
        CStrLine* rec = GetStrLine(start.y);
        const int32_t len = rec->GetLength();
        const bool crlf = rec->GetLineEnd() == LineEndCrLf;
        const bool wholeBreak = end.x >= len + LineEndUnits[rec->GetLineEnd()] && !(crlf && start.x > len) &&
                                LineEndUnits[rec->GetLineEnd()] > 0 && start.y + 1 < GetLineCount();
        if (wholeBreak) {
            status = JoinLines(*this, start.y, int32_t(start.x), start.y + 1, 0);
        } else {
            const int r = rec->DeleteString(this, int32_t(start.x), int32_t(end.x), start.y, nullptr, 0, nullptr, 0);
            status = r < 0 ? r : ov::S_OK;
        }
    } else {
        status = JoinLines(*this, start.y, int32_t(start.x), end.y, int32_t(end.x));
    }
    if (!defer)
        SetViewLines(std::max<int64_t>(start.y, 0), 1, -1, false);
    if (ov::Failed(status))
        return status;
    if (start.y + 1 < GetLineCount()) {
        const int units = LineEndUnits[RecordAt(start.y)->GetLineEnd()];
        if (units > 0 && start.x >= GetLineLength(start.y, true) + units)
            start = {0, start.y + 1};
    }
    if (text && length > 0) {
        uint32_t flag = HistoryOp::DeleteText | HistoryFlag::ByCommand;
        for (int64_t i = 0; i < length; ++i) {
            if (text[size_t(i)] == u'\r' || text[size_t(i)] == u'\n') {
                flag |= HistoryFlag::LineBreak;
                break;
            }
        }
        SaveHistory(start, start, flag, 0, text.get(), length, 0, false, revision);
    }
    return taken;
}

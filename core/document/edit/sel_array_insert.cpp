// Insertion at every selection: the range and undo text of the run, the command mapping,
// the grid test, the run on the line-range driver, and the re-attachment of the active
// view's caret and selection ends to the selections they sat on.

#include "core/document/edit/sel_array_insert.h"
#include "core/document/history/range_text.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/all_empty.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

constexpr int64_t ParallelEmptyTest = 262144;

// The command run for a command received; 0 for the commands that do nothing here.
uint32_t MapSelCommand(uint32_t command)
{
    using namespace SelCommand;
    switch (command) {
    case BoxExtendRight:
        return ShiftRight;
    case BoxExtendLeft:
        return ShiftLeft;
    case LogicalHome:
    case HomeText:
    case LogicalHomeText:
        return Home;
    case LogicalEnd:
        return End;
    case ShiftLogicalHome:
    case ShiftHomeText:
    case ShiftLogicalHomeText:
        return ShiftHome;
    case ShiftLogicalEnd:
        return ShiftEnd;
    case Up:
    case Down:
    case PageUp:
    case PageDown:
    case Top:
    case Bottom:
        return 0;
    default:
        return command;
    }
}

// Where a view point sits among the selections: which selection and which of its points.
struct CPointMatch {
    int64_t index = -1;
    int kind = 0;  // 0 caret, 1 start, 2 end
};

CPointMatch MatchPoint(const std::vector<CSel>& sels, CPointU point)
{
    CPointMatch found;
    // Bottom-first: start lines fall as the index grows; find the first at or above.
    size_t lo = 0, hi = sels.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (sels[mid].m_nStartLine > point.y)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (size_t i = lo; i < sels.size() && sels[i].m_nEndLine >= point.y; ++i) {
        const CSel& s = sels[i];
        if (s.m_nCaretLine == point.y && s.m_nCaretPos == point.x)
            return {int64_t(i), 0};
        if (found.index < 0) {
            if (s.m_nStartLine == point.y && s.m_nStartPos == point.x)
                found = {int64_t(i), 1};
            else if (s.m_nEndLine == point.y && s.m_nEndPos == point.x)
                found = {int64_t(i), 2};
        }
    }
    return found;
}

/// Elements copied a block at a time on the loop team: a huge multi-selection is copied
/// in the time of a few of its lines.
constexpr int64_t CopyBlock = 65536;

template <class T>
void CopyElements(T* to, const T* from, int64_t n)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const int64_t blocks = (n + CopyBlock - 1) / CopyBlock;
    ParallelSortDetail::ParallelFor<int64_t>(blocks, 1, [&](int64_t b) {
        const int64_t first = b * CopyBlock;
        std::memcpy(to + first, from + first, size_t(std::min(CopyBlock, n - first)) * sizeof(T));
    });
}

/// A copy of an array of trivially copyable elements, to put back after a failure.
template <class T>
struct CArrayCopy {
    CArrayCopy() = default;
    CArrayCopy(const CArrayCopy&) = delete;
    CArrayCopy& operator=(const CArrayCopy&) = delete;
    ~CArrayCopy() { ov::AlignedFree(m_p); }
    /// False when no memory was had for the copy.
    bool Take(const std::vector<T>& from)
    {
        m_n = int64_t(from.size());
        if (m_n == 0)
            return true;
        m_p = static_cast<T*>(ov::AlignedAllocNoThrow(uint64_t(m_n) * sizeof(T), 64));
        if (!m_p)
            return false;
        CopyElements(m_p, from.data(), m_n);
        return true;
    }
    void PutBack(std::vector<T>& to) const
    {
        if (m_p && int64_t(to.size()) == m_n)
            CopyElements(to.data(), m_p, m_n);
    }
    T* m_p = nullptr;
    int64_t m_n = 0;
};

CPointU PointOf(const CSel& s, int kind)
{
    if (kind == 1)
        return {s.m_nStartPos, s.m_nStartLine};
    if (kind == 2)
        return {s.m_nEndPos, s.m_nEndLine};
    return {s.m_nCaretPos, s.m_nCaretLine};
}

}  // namespace

bool IsSelGrid(const std::vector<CSel>& sels, int64_t lines)
{
    const int64_t count = int64_t(sels.size());
    if (count == 0 || lines <= 0)
        return false;
    const int64_t top = sels[size_t(count - 1)].m_nStartLine;
    int64_t f = 0;
    while (f < count && sels[size_t(count - 1 - f)].m_nStartLine == top)
        ++f;
    if (count != f * lines)
        return false;
    for (int64_t j = 0; j < count; ++j) {
        const CSel& s = sels[size_t(count - 1 - j)];
        if (s.m_nStartLine != j / f || s.m_nEndLine != j / f)
            return false;
    }
    return true;
}

int32_t CDocCore::SelArrayInsertSlot(CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
{
    return m_pfnSelArrayWorker ? m_pfnSelArrayWorker(this, data, slot) : SelArrayInsert2(data, slot);
}

int32_t CDocCore::SelArrayInsert(std::vector<CSel>& sels, const char16_t* text, uint32_t command, bool cells, int keep,
                                 int64_t textLen, bool* changed)
{
    if (changed)
        *changed = false;
    if (text && textLen > INT32_MAX)
        return ov::E_INVALIDARG;
    const bool cellEditing = m_bCsvCellMode != 0 && !m_aCellEnd.empty();
    const bool cellsMatch = cellEditing && CellEndArrayMatchesSelArray(sels);
    if (cells && !cellsMatch)
        return ov::E_FAIL;
    CPointU top{0, 0}, bottom{0, 0};
    if (!sels.empty()) {
        top = {sels.back().m_nStartPos, sels.back().m_nStartLine};
        bottom = {sels.front().m_nEndPos, sels.front().m_nEndLine};
    }
    if (bottom.y >= GetLogicalLines())
        return ov::E_FAIL;
    const uint32_t received = command;
    command = MapSelCommand(command);
    if (received != 0 && command == 0)
        return 1;
    const bool plain = command == 0;

    // A failure puts the old text back (or changed no line): the selections and cells go
    // back with it, since the workers move them as they go. Copied before the rewrite begins,
    // so that a copy finding no memory neither asks the user nor clears the history.
    CArrayCopy<CSel> selsBefore;
    CArrayCopy<CCellPos> cellsBefore;
    if (plain && (!selsBefore.Take(sels) || (cellsMatch && !cellsBefore.Take(m_aCellEnd))))
        return ov::E_OUTOFMEMORY;

    CRangeRewrite rewrite(*this, top.y, bottom.y);
    if (plain) {
        const ov::HRESULT taken = rewrite.Begin();
        if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
            return taken;
    }

    CSelArrayInsertData data;
    data.m_nFirst = data.m_yTop = top.y;
    data.m_nWholeFirst = top.y;
    data.m_nEnd = bottom.y + 1;
    data.m_pSelArray = &sels;
    data.m_pszText = text;
    data.m_nKey = command;
    data.m_bText = plain ? 1 : 0;
    data.m_bSkipFiltered = MayHideLines() ? 1 : 0;
    data.m_bKeepSel = (keep < 0 ? g_HostSettings.m_bMultiselKeepSel : keep != 0) ? 1 : 0;
    data.m_bExtend = IsCommandInSelGroup(command) ? 1 : 0;
    data.m_bWriteCells = cells ? 1 : 0;
    data.m_bCellRanges = cellsMatch ? 1 : 0;
    data.m_bUseArena = data.m_bText;
    data.bFlushTempFile = data.m_bText;
    data.bWarmTempFile = data.m_bText ? 0 : 1;
    data.nForceSlots = m_nSelArraySlotsForTest;
    data.nMinLinesForTest = m_nSelArrayMinLinesForTest;
    data.m_nFaultLineForTest = m_nSelArrayFaultLineForTest;
    data.m_nFaultKindForTest = m_nSelArrayFaultKindForTest;
    if (text && textLen < 0)
        textLen = int64_t(std::char_traits<char16_t>::length(text));
    if (text && textLen > 0)
        data.m_nTextLen = (textLen == 1 && (text[0] == 0x08 || text[0] == 0x7F)) ? -1 : int32_t(textLen);
    if (!text) {
        const int64_t n = int64_t(sels.size());
        bool allEmpty = n == 0 || sels.front().IsEmpty();
        if (allEmpty && n > 1) {
            if (g_nMaxThread >= 2 && n >= ParallelEmptyTest) {
                allEmpty = AllEmpty(sels.data(), n);
            } else {
                for (const CSel& s : sels)
                    if (!s.IsEmpty()) {
                        allEmpty = false;
                        break;
                    }
            }
        }
        data.m_bAllEmpty = allEmpty ? 1 : 0;
    }
    if (plain && !IsFilterApplied() && data.m_nTextLen > 0) {
        int64_t lines = GetLogicalLines();
        if (lines > 1 && IsLineEmpty(lines - 1))
            --lines;
        data.m_bFreshBlocks = IsSelGrid(sels, lines) ? 1 : 0;
    }

    // The active view's points, matched before the selections move.
    CViewSelState* view = GetActiveSelState();
    const bool attach = plain && view && view->m_pSels == &sels;
    CPointMatch matches[3];
    if (attach) {
        matches[0] = MatchPoint(sels, view->m_ptCaret);
        matches[1] = MatchPoint(sels, view->m_ptSelStart);
        matches[2] = MatchPoint(sels, view->m_ptSelEnd);
    }
    const size_t countBefore = sels.size();

    if (plain)
        m_bFileOrderIntact = 0;  // the workers' stores find it clear and leave it
    int64_t rewritten = 0;
    // One pass per piece of the range whose file-backed lines lie in one view of the
    // source file; refused while the file is still being read.
    const int32_t status = WalkMapViews<CSelArrayInsertData, CSelArrayInsertUniqData, &CDocCore::SelArrayInsertSlot>(
        this, data, &rewritten, 0, nullptr);
    if (!plain)
        return status;
    switch (rewrite.Finish(status, rewritten)) {
    case CRangeRewrite::EOutcome::Nothing:
        // A run that wrote no line and succeeded keeps what it did to the selections (an
        // empty text collapses them to their carets).
        if (status >= 0)
            return status;
        [[fallthrough]];
    case CRangeRewrite::EOutcome::RolledBack:
        selsBefore.PutBack(sels);
        if (cellsMatch)
            cellsBefore.PutBack(m_aCellEnd);
        return status;
    case CRangeRewrite::EOutcome::KeptChanged:
        if (changed)
            *changed = true;
        return rewrite.Told(status, CRangeRewrite::EOutcome::KeptChanged);
    case CRangeRewrite::EOutcome::Done:
        if (changed)
            *changed = rewritten > 0;
        break;
    }
    if (attach && sels.size() == countBefore) {
        CPointU* points[3] = {&view->m_ptCaret, &view->m_ptSelStart, &view->m_ptSelEnd};
        for (int i = 0; i < 3; ++i)
            if (matches[i].index >= 0)
                *points[i] = PointOf(sels[size_t(matches[i].index)], matches[i].kind);
        view->m_ptCaretView = LogicalToView(view->m_ptCaret, false, false);
    }
    return status;
}

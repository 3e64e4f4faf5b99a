// The two word walks of the view. Spelling navigation: line after line, the colour runs of
// the whole line with the spelling pass (the marks the speller leaves) are searched for the
// next or previous misspelt word. Word extraction: the ranges whose items a frequent-item
// count collects, the whole document or the pieces of the selection in document order
// (cells, a multi-selection's selections, a box's line pieces, a stream). The document
// splits each range into items as soon as the range is made, so no list of ranges is ever
// held.

#include "core/document/convert/column_span.h"
#include "core/document/str_line.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/find_flags.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <utility>

namespace {

constexpr ov::HRESULT StatusFailed = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT StatusBadArgument = ov::HRESULT(0x80070057u);

bool PosBefore(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// Lines walked between two reports to the document's progress.
constexpr int64_t SpellReportLines = 20000;
/// The progress message of a search.
constexpr uint16_t FindingMessage = 529;

/// A colour cell holds the spelling mark in one of its three kind layers.
bool IsSpellMarked(uint32_t cell)
{
    return uint8_t(cell) == ovColorSpell || uint8_t(cell >> 8) == ovColorSpell || uint8_t(cell >> 16) == ovColorSpell;
}

/// The spelling marks of one line, whole.
struct CSpellLine {
    const CColorArrayInfo* info = nullptr;
    int32_t length = 0;
    bool Marked(int32_t i) const
    {
        return i >= info->m_nFrom && i < info->m_nTo && IsSpellMarked(info->m_adwColor[size_t(i - info->m_nFrom)]);
    }
};

/// Colours the whole line with the spelling pass; false for a line without runs.
bool ColourSpellLine(CDocCore& doc, int64_t line, CColorArrayInfo& info, CSpellLine& out)
{
    // Before the text is held: walking due states reads other lines.
    const uint8_t attr = doc.LineStartState(line);
    CStrLine* rec = doc.GetStrLine(line);
    if (!rec || !rec->GetText())
        return false;
    const int32_t length = rec->GetLength();
    if (length <= 0 || length > g_nDisableCalcColor)
        return false;
    const uint8_t charClass = rec->m_pText ? rec->m_pText->m_byCharFlags : 0;
    // The full form: its late passes mark the misspelt words of [0, length).
    doc.CalcColorPos(&info, rec->GetText(), length, 0, length, attr, 0, false, false, 0, 0, 0, charClass);
    if (info.m_nFrom != 0 || info.m_nTo != length || info.m_adwColor.size() < size_t(length))
        return false;
    out.info = &info;
    out.length = length;
    return true;
}

}  // namespace

bool CViewCore::SpellNextCore(IViewCoreHooks& hooks, int32_t direction, uint64_t* failures)
{
    CDocCore& doc = *m_pDoc;
    // Without a speller nothing is marked: answering "none found" would claim a check.
    if (!doc.m_pConfig || !doc.m_pConfig->m_CustomizeInfo.m_bSpell || !IsSpellAvailableHost())
        return false;
    const bool forward = direction >= 1;
    const CPointU caret = m_pData->m_ptLogicalCaret;
    const int64_t lines = doc.GetLogicalLines();
    if (caret.y < 0 || caret.y >= lines)
        return false;
    CDocProgress* progress = doc.GetProgress();
    if (progress)
        progress->Start(int(SpellReportLines), lines, FindingMessage, false);
    CColorArrayInfo info;
    CSpellLine marks;
    // The search's own words only: a redraw meanwhile colours through other records.
    struct CFailuresOut {
        const CColorArrayInfo& info;
        uint64_t* out;
        ~CFailuresOut()
        {
            if (out)
                *out = info.m_nSpellFailures;
        }
    } failuresOut{info, failures};

    auto jump = [&](int32_t x, int64_t y) {
        hooks.LogicalJump(CPointU{x, y}, CPointU{-1, -1}, true, -1);
        return true;
    };
    // The first marked unit of a line at or after from; the start of the last marked run
    // that begins before from (at from: the whole line); -1 for none.
    auto nextMark = [&](int32_t from) {
        for (int32_t i = std::max(from, 0); i < marks.length; ++i)
            if (marks.Marked(i))
                return i;
        return -1;
    };
    auto previousRunStart = [&](int32_t from) {
        int32_t i = std::min(from, marks.length) - 1;
        while (i >= 0 && !marks.Marked(i))
            --i;
        if (i < 0)
            return -1;
        while (i > 0 && marks.Marked(i - 1))
            --i;
        return i;
    };

    // The caret's line: the misspelt word the caret is in is passed over.
    if (ColourSpellLine(doc, caret.y, info, marks) && caret.x >= 0) {
        int32_t x = int32_t(std::min<int64_t>(caret.x, marks.length));
        int32_t target = -1;
        if (forward) {
            while (x < marks.length && marks.Marked(x))
                ++x;
            target = nextMark(x);
        } else {
            if (x < marks.length && marks.Marked(x)) {
                while (x >= 0 && marks.Marked(x))
                    --x;
                // x is the unmarked unit before the word (or -1): the search starts there.
                ++x;
            }
            target = previousRunStart(x);
        }
        if (target >= 0)
            return jump(target, caret.y);
    }
    // The lines after (or before) it.
    int64_t walked = 0;
    for (int64_t y = forward ? caret.y + 1 : caret.y - 1; forward ? y < lines : y >= 0; y += forward ? 1 : -1) {
        if (progress && ++walked % SpellReportLines == 0 &&
            !progress->SetPos(forward ? y - caret.y : caret.y - y, forward ? lines - caret.y : caret.y + 1))
            return false;
        if (!ColourSpellLine(doc, y, info, marks))
            continue;
        const int32_t target = forward ? nextMark(0) : previousRunStart(marks.length);
        if (target >= 0)
            return jump(target, y);
    }
    return false;
}

ov::HRESULT CViewCore::ExtractWordsCore(CDocProgress* progress, CWordList* words, uint64_t flags,
                                        uint8_t kind, long long* count, CMyHeap<char16_t, 4u, 16ul>* heap) const
{
    if (!heap)
        return StatusBadArgument;
    CDocCore& doc = *m_pDoc;
    const CViewData& d = *m_pData;
    const bool skipHidden = doc.IsFilterApplied();
    const bool matchCase = (flags & ovFindReplaceCase) != 0;
    const int64_t lastLine = doc.GetLogicalLines() - 1;

    // One range's items, counted into the caller's count.
    auto take = [&](CPointU start, CPointU end) -> ov::HRESULT {
        int64_t counted = 0;
        const ov::HRESULT status =
            doc.GetSelWords(progress, start, end, skipHidden, words, matchCase, kind, &counted, *heap);
        if (status >= 0 && count)
            *count += counted;
        return status < 0 ? status : 0;
    };

    // The cells first to last (columns) of a line through the mode's own cell scanner; a line
    // the filter hides or where the cells are not found gives nothing.
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    auto takeCells = [&](int64_t line, int32_t first, int32_t last) -> ov::HRESULT {
        if (line < 0 || line > lastLine || (skipHidden && doc.IsHiddenLine(line)))
            return 0;
        CStrLine* rec = doc.GetStrLine(line);
        if (!rec)
            return StatusFailed;
        if (!mode)
            return 0;
        int32_t start = 0, length = 0;
        if (!ov::conv1::GetColumnSpan(*mode, rec->GetText(), rec->GetLength(), first, last, start, length, false))
            return 0;
        return take(CPointU{start, line}, CPointU{int64_t(start) + length, line});
    };

    // The cells first to last of the lines top to bottom at once, on all workers: what
    // takeCells gives line by line.
    auto takeColumns = [&](int64_t top, int64_t bottom, int32_t first, int32_t last) -> ov::HRESULT {
        if (first < 0 || last < first) {
            for (int64_t line = top; line <= bottom; ++line)
                if (const ov::HRESULT status = takeCells(line, first, last); status < 0)
                    return status;
            return 0;
        }
        top = std::max<int64_t>(top, 0);
        bottom = std::min(bottom, lastLine);
        if (!mode || top > bottom)
            return 0;
        int64_t counted = 0;
        const ov::HRESULT status = doc.GetColumnWords(progress, top, bottom, first, last, skipHidden, words, matchCase,
                                                      kind, &counted, *heap);
        if (status >= 0 && count)
            *count += counted;
        return status < 0 ? status : 0;
    };

    const bool cellMode = doc.m_nCsvMode != 0 && doc.m_bCsvCellMode != 0;
    if (!(flags & ovFindReplaceSelOnly)) {
        if (lastLine < 0)
            return 0;
        const int32_t length = doc.IsReading() ? 0 : doc.GetLineLength(lastLine, false);
        return take(CPointU{0, 0}, CPointU{length, lastLine});
    }
    if (cellMode && d.m_ptCell.y >= 0 && !d.m_bCellEdit) {
        const auto [top, bottom] = std::minmax(d.m_ptCellAnchor.y, d.m_ptCell.y);
        const auto [left, right] = std::minmax(d.m_ptCellAnchor.x, d.m_ptCell.x);
        return takeColumns(top, bottom, int32_t(left), int32_t(right));
    }
    if (!d.m_bSel)
        return StatusFailed;
    if (cellMode && !d.m_bCellEdit)
        return 0;
    if (d.m_pSelArray) {
        // Stored bottom-most first: document order from the last element.
        for (auto it = d.m_pSelArray->rbegin(); it != d.m_pSelArray->rend(); ++it) {
            CPointU a{it->m_nStartPos, it->m_nStartLine}, b{it->m_nEndPos, it->m_nEndLine};
            if (PosBefore(b, a))
                std::swap(a, b);
            if (const ov::HRESULT status = take(a, b); status < 0)
                return status;
        }
        return 0;
    }
    if (d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0) {
        return takeColumns(std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y), lastLine, d.m_nSelColFirst, d.m_nSelColLast);
    }
    if (d.m_bBox) {
        CPointU top, bottom;
        GetSelTopBottom(top, bottom, false);
        const int64_t first = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        const int64_t last = std::min(std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y), lastLine);
        for (int64_t line = first; line <= last; ++line) {
            // The first line's rows above the box's top row are outside it.
            if (line == first && doc.LogicalToView(line, false) < top.y)
                continue;
            int32_t start = -1, end = -1;
            doc.GetSelBoxSub(line, int32_t(top.x), int32_t(bottom.x), &start, &end, false);
            if (start >= 0 && end >= start)
                if (const ov::HRESULT status = take(CPointU{start, line}, CPointU{end, line}); status < 0)
                    return status;
        }
        return 0;
    }
    CPointU a = d.m_ptSelStart, b = d.m_ptSelEnd;
    if (PosBefore(b, a))
        std::swap(a, b);
    return take(a, b);
}

#pragma once
// Where a caret given by a number may stand: a character index between the two halves of a
// surrogate pair names no place between characters, so it goes to the pair's start (the
// caret never splits a pair; typing there would cut the character in two); and a caret a
// command puts by its text (Undo, Redo, Duplicate Line, Move Line, Go to Line, a matching
// bracket or tag) on a line that a collapsed outline node hides opens the folds around it
// (typing never lands in text no one sees). A caret put by view position lands on a shown
// line and opens nothing.

#include "core/document/doc_core.h"
#include "core/document/str_line.h"
#include "core/document/view_data.h"

namespace ov {

/// pos, or the start of the pair whose second half stands at pos.x (a line that cannot be had
/// leaves pos as it is).
inline CPointU OffHalfOfPair(CDocCore& doc, CPointU pos)
{
    if (pos.x <= 0 || pos.y < 0 || pos.y >= doc.GetLogicalLines())
        return pos;
    const CStrLine* rec = doc.GetStrLine(pos.y);
    const char16_t* text = rec ? rec->GetText() : nullptr;
    if (!text || pos.x >= rec->GetLength())
        return pos;
    const char16_t unit = text[pos.x], before = text[pos.x - 1];
    if (unit >= 0xDC00 && unit <= 0xDFFF && before >= 0xD800 && before <= 0xDBFF)
        --pos.x;
    return pos;
}

/// pos, or, on a line the filter hides, column 0 of the next line shown (else of the last one
/// shown before it; line 0 when none is shown): a caret or an insertion never stays there.
inline CPointU OffFilterHiddenLine(CDocCore& doc, CPointU pos)
{
    if (!doc.IsFilterApplied() || pos.y < 0 || pos.y >= doc.GetLineCount() || !doc.IsHiddenLine(pos.y))
        return pos;
    const int64_t lines = doc.GetLogicalLines();
    int64_t shown = -1;
    for (int64_t y = pos.y + 1; y < lines && shown < 0; ++y)
        if (!doc.IsHiddenLine(y))
            shown = y;
    for (int64_t y = pos.y - 1; y >= 0 && shown < 0; --y)
        if (!doc.IsHiddenLine(y))
            shown = y;
    return CPointU{0, shown < 0 ? 0 : shown};
}

/// Opens the outline folds that hide pos's line, so a caret a command puts there by its text is
/// shown. A selection reaching pos from a shown line covers the fold (typing replaces it) and
/// opens nothing; lines a filter or the Markdown view hides are theirs to show.
inline void ShowFoldedCaretLine(CDocCore& doc, const CViewData& d, CPointU pos)
{
    if (!doc.IsHiddenLine(pos.y) || doc.MayHideLines())
        return;
    if (d.m_bSel && !d.m_bBox && !d.m_pSelArray) {
        auto same = [](CPointU a, CPointU b) { return a.x == b.x && a.y == b.y; };
        const CPointU& other = same(d.m_ptSelEnd, pos) ? d.m_ptSelStart : d.m_ptSelEnd;
        if (!same(other, pos) && !doc.IsHiddenLine(other.y))
            return;
    }
    doc.EnsureOutlineVisible(pos);
}

/// pos, or the end of the line shown above it when a collapsed outline node hides pos's line:
/// where a caret put by view position, or at the end of a whole-document command, stands.
inline CPointU OnShownLine(CDocCore& doc, CPointU pos)
{
    if (!doc.IsHiddenLine(pos.y) || doc.MayHideLines())
        return pos;
    int64_t line = pos.y;
    while (line > 0 && doc.IsHiddenLine(line))
        --line;
    return CPointU{doc.GetLineLength(line, true), line};
}

}  // namespace ov

#pragma once
// Where a caret given by a number may stand: a character index between the two halves of a
// surrogate pair names no place between characters, so it goes to the pair's start (the
// caret never splits a pair; typing there would cut the character in two); and a caret put
// on a line that a collapsed outline node hides opens the folds around it (typing never
// lands in text no one sees).

#include "core/document/doc_core.h"
#include "core/document/str_line.h"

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

/// Opens the outline folds that hide pos's line, so a caret put there is shown; lines a filter
/// or the Markdown view hides are theirs to show and stay as they are.
inline void ShowFoldedCaretLine(CDocCore& doc, CPointU pos)
{
    if (doc.IsHiddenLine(pos.y) && !doc.MayHideLines())
        doc.EnsureOutlineVisible(pos);
}

}  // namespace ov

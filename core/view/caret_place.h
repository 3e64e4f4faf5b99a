#pragma once
// Where a caret given by a number may stand: a character index between the two halves of a
// surrogate pair names no place between characters, so it goes to the pair's start (the
// caret never splits a pair; typing there would cut the character in two).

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

}  // namespace ov

// The character positions one line gives a box selection between two display columns.

#include "core/document/doc_core.h"

#include <algorithm>

void CDocCore::GetSelBoxSub(int64_t line, int32_t left, int32_t right, int32_t* outStart, int32_t* outEnd,
                            bool virtualSpace)
{
    if (line < 0 || line >= GetLogicalLines())
        return;
    CStrLine* rec = GetStrLine(line);
    if (!rec)
        return;
    GetSelBoxSubOfRecord(*rec, line, left, right, outStart, outEnd, virtualSpace);
}

void CDocCore::GetSelBoxSubOfRecord(CStrLine& rec, int64_t line, int32_t left, int32_t right, int32_t* outStart,
                                    int32_t* outEnd, bool virtualSpace)
{
    const char16_t* text = rec.GetText() ? rec.GetText() : u"";
    const int64_t len = rec.GetLength();
    const bool fixed = IsSimpleLine(line);
    const int64_t rowEnd = IsSmall() ? len : rec.GetEndPos(this, 0, true);
    // The view column of the line's end, as LogicalToView gives it, read from the record
    // without the lines lock.
    const auto endColumn = [&]() -> int64_t {
        if (len <= 0 || (MayHideLines() && (rec.m_byFlags & LINE_HIDDEN)))
            return 0;
        int32_t row = 0;
        return rec.PosToViewLine(this, int32_t(std::min<int64_t>(len, INT32_MAX)), false, true, line, &row);
    };
    const auto at = [&](int32_t column) -> int64_t {
        int64_t p = fixed ? rec.DevToPosFixed(this, text, len, column, 0, 0, line)
                          : rec.DevToPosUnicode(this, text, len, column, 0, 0, line);
        if (!virtualSpace)
            return std::clamp<int64_t>(p, 0, rowEnd);
        if (p >= len) {
            // Columns beyond the line's end count as virtual positions.
            p = len;
            const int64_t v = endColumn();
            if (v < column)
                p += column - v;
        }
        return p;
    };
    const int64_t start = at(left);
    const int64_t end = right == left ? start : at(right);
    if (outStart)
        *outStart = int32_t(std::min<int64_t>(start, INT32_MAX));
    if (outEnd)
        *outEnd = int32_t(std::min<int64_t>(end, INT32_MAX));
}

// Stand-in until the position conversions exist: counts the units of a span line by line
// on the calling thread (line ends as the mode counts them, hidden lines skipped when
// asked, the quote prefix once per line).

#include "core/document/doc_core.h"

#include <algorithm>

namespace {
constexpr int64_t OverLimitStatus = -0x5FFFFFD8;
constexpr int64_t FailStatus = -0x7FFFBFFB;  // 0x80004005 as a negative 64-bit value

int64_t LineEndCount(const CDocCore& doc, int64_t line, uint8_t mode)
{
    if (line + 1 >= doc.GetLineCount())
        return 0;
    const CStrLine* rec = doc.RecordAt(line);
    const uint8_t kind = rec ? rec->GetLineEnd() : LineEndNone;
    if (kind == LineEndNone)
        return 0;
    return mode == 1 ? 1 : mode == 2 ? 2 : LineEndUnits[kind];
}
}  // namespace

int64_t CDocCore::GetSelStringLength(CPointU from, CPointU to, bool prefix, uint8_t mode, int64_t limit,
                                     bool limitMarker, bool visibleOnly, bool /*perLine*/, bool /*utf32*/,
                                     uint8_t /*threading*/, bool clamp)
{
    const int64_t count = GetLineCount();
    if (count == 0)
        return 0;
    from.y = std::clamp<int64_t>(from.y, 0, count - 1);
    to.y = std::clamp<int64_t>(to.y, 0, count - 1);
    const int64_t endLength = GetLineLength(to.y, true) + 1;
    if (clamp) {
        to.x = std::min(to.x, endLength);
        from.x = std::min<int64_t>(from.x, GetLineLength(from.y, true));
    } else if (to.x > endLength) {
        return FailStatus;
    }
    if (to.y < from.y || (to.y == from.y && to.x < from.x))
        return 0;
    int64_t total = to.x - from.x;
    for (int64_t line = from.y; line < to.y; ++line) {
        const CStrLine* rec = RecordAt(line);
        if (visibleOnly && rec && (rec->m_byFlags & LINE_HIDDEN))
            continue;
        total += GetLineLength(line, true) + LineEndCount(*this, line, mode);
    }
    if (prefix)
        total += int64_t(m_strPrefix.size()) * (to.y - from.y + 1);
    if (limit > 0 && total >= limit)
        return limitMarker ? OverLimitStatus : limit;
    return total;
}

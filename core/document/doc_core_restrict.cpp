// The narrowed range of a document: its ends, the inside tests, limiting positions to it
// and to the document and out of a surrogate pair, and the empty-line test.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"

#include "core/runtime/host/host_settings.h"

#include <algorithm>

// Mode 1 keeps the heading lines out of the range, mode 0 does so only when the setting asks, and
// other values ignore them. With no range set (-1) and 3 heading lines, mode 1 gives 3.
int64_t CDocCore::GetRestrictTop(int mode) const
{
    int64_t top = m_nRestrictTop == -1 ? 0 : m_nRestrictTop;
    if (mode == 1 || (mode == 0 && g_HostSettings.m_bNoEditHeadings))
        top = std::max(top, m_nHeadingLines);
    return top;
}

// The bottom is exclusive: the first line after the range.
int64_t CDocCore::GetRestrictBottom() const
{
    return m_nRestrictBottom == -1 ? GetLineCount() : m_nRestrictBottom;
}

bool CDocCore::GetRestrictRange(int64_t& top, int64_t& bottom, int mode) const
{
    top = GetRestrictTop(mode);
    bottom = GetRestrictBottom();
    // Heading lines alone count as a narrowed range, and so does a set bottom that equals the line
    // count.
    return top != 0 || m_nRestrictBottom != -1;
}

// With no range in force each line number passes, even one past the document; InsideRestrictOrDoc
// tests both ends in that case too.
bool CDocCore::InsideRestrict(int64_t line) const
{
    if (m_bIgnoreRestrict)
        return true;
    int64_t top = 0, bottom = 0;
    if (GetRestrictRange(top, bottom, 0) && (line < top || line >= bottom))
        return false;
    return true;
}

bool CDocCore::InsideRestrictOrDoc(CPointU pos) const
{
    if (m_bIgnoreRestrict)
        return true;
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, 0);
    return top <= pos.y && pos.y < bottom;
}

bool CDocCore::AnyRestrict() const
{
    // These states count as a restriction even when the range covers the whole document.
    if (m_bFastView || IsReading() || IsLockedAccess())
        return true;
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, 0);
    return top != 0 || bottom != GetLogicalLines();
}

bool CDocCore::LimitRestrict(CPointU& pos, int mode)
{
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, mode);
    if (pos.y < top) {
        pos.y = top;
        return true;
    }
    if (pos.y >= bottom) {
        pos.y = bottom - 1;
        if (bottom > 0 && bottom <= GetLogicalLines()) {
            pos.x = GetLineLength(pos.y, true);
            return true;
        }
    }
    return false;
}

CPointU CDocCore::LimitLogical(CPointU pos, bool crlf)
{
    if (pos.x == 0 && pos.y == 0)
        return pos;
    // Held so that the line count, the length and the record read below belong to the same state
    // of the lines.
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    if (pos.y < 0)
        return pos;
    const int64_t count = GetLineCount();
    if (count == 0)
        return CPointU{0, 0};
    const bool pastEnd = pos.y >= count;
    if (pastEnd)
        pos.y = count - 1;
    const int64_t length = GetLineLength(pos.y, true);
    if (pastEnd) {
        pos.x = length;
        return pos;
    }
    if (pos.x > length) {
        const CStrLine* rec = RecordAt(pos.y);
        // Allows a position between CR and LF: with length 5 and crlf set, x 9 becomes 6 instead
        // of 5. The last line is excluded.
        const bool between = crlf && pos.y + 1 < count && rec && rec->GetLineEnd() == LineEndCrLf;
        pos.x = between ? length + 1 : length;
    }
    return pos;
}

CPointU CDocCore::OutOfSurrogatePair(CPointU pos)
{
    if (pos.x <= 0 || pos.y < 0 || pos.y >= GetLogicalLines())
        return pos;
    char16_t units[2] = {};
    const CLineTextSegment seg = GetLineTextSegment(pos.y, uint64_t(pos.x - 1), units, 2);
    // A segment asked from a low half starts at its high half: one starting at x - 1 with
    // a whole pair holds the units on both sides of pos.
    const bool inside = seg.m_nStatus == 0 && seg.m_xStart == pos.x - 1 && seg.m_cch == 2 &&
                        IsHighSurrogateUnit(units[0]) && IsLowSurrogateUnit(units[1]);
    if (inside)
        --pos.x;
    return pos;
}

bool CDocCore::IsLineEmpty(int64_t line) const
{
    // Decided from the record alone, without loading text. The line must exist, as the record is
    // not tested.
    const CStrLine* rec = RecordAt(line);
    return rec->m_pText ? rec->m_pText->m_nLen == 0 : rec->m_cbStored == 0;
}

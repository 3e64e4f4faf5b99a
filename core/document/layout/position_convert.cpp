// Conversions between logical, view and serial positions: line ends, the bottom position,
// logical to view and back (bisection on the records' view-line numbers), serial
// arithmetic and making a position valid.

#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <limits>

namespace {

/// Characters of a line end of kind in counting mode (0 as stored, 1 one, 2 two).
inline int64_t EndChars(uint8_t kind, uint8_t mode)
{
    // Only the low two bits carry the kind. A line without an end counts 0 in each mode, so mode 2
    // does not lengthen it.
    kind &= 3;
    if (kind == LineEndNone)
        return 0;
    return mode == 0 ? LineEndUnits[kind] : mode == 1 ? 1 : 2;
}

}  // namespace

// ---- Line ends and the bottom --------------------------------------------------------

CPointU CDocCore::GetLogicalBottomPos(bool whole)
{
    const int64_t count = GetLineCount();
    if (whole) {
        // An empty document has its bottom on line -1, so callers must not use y as an index
        // unchecked.
        if (count == 0)
            return CPointU{0, -1};
        // The last record is not among the logical lines yet, so its length is not asked for and
        // the column is 0.
        if (GetLogicalLines() < count)
            return CPointU{0, count - 1};
        return CPointU{GetLineLength(count - 1, true), count - 1};
    }
    const int64_t restrictBottom = m_nRestrictBottom;
    const int64_t bottom = restrictBottom >= 0 ? restrictBottom - 1 : count - 1;
    if (bottom < 0 || bottom >= GetLogicalLines())
        return CPointU{0, bottom};
    return CPointU{GetLineLength(bottom, true), bottom};
}

uint8_t CDocCore::GetReturnType(int64_t line) const
{
    const int64_t count = GetLineCount();
    // The last line has no end of its own. It answers with the kind of the line before it, or with
    // the default when that line has none or does not exist.
    if (count > 0 && line == count - 1) {
        const uint8_t before = count >= 2 ? RecordAt(count - 2)->GetLineEnd() : LineEndNone;
        return before != LineEndNone ? before : m_byDefReturnType;
    }
    if (line < 0 || line > count - 2)
        return LineEndCrLf;
    return RecordAt(line)->GetLineEnd();
}

void CDocCore::SetReturnType(int64_t line, uint8_t kind)
{
    if (line >= 0 && line < GetLogicalLines())
        RecordAt(line)->SetLineEnd(kind);
}

int64_t CDocCore::GetLogicalLineLengthWithCrLf(int64_t line, uint8_t mode)
{
    const int64_t len = GetLineLength(line, true);
    // The last line is left out because no line end follows it, whatever its record says.
    if (line >= 0 && line < GetLineCount() - 1)
        return len + EndChars(RecordAt(line)->GetLineEnd(), mode);
    return len;
}

// ---- Logical to view -----------------------------------------------------------------

namespace {

/// The view position of a line whose text cannot be had (its file changed on disk): its
/// first view line, which needs no text, at the logical column, so that a caret there
/// stays on its line instead of going to the document's start.
CPointU UnreadLineToView(CDocCore& doc, CPointU pos)
{
    return CPointU{pos.x, doc.LogicalToView(pos.y, false)};
}

}  // namespace

bool CDocCore::IsViewNumbering() const
{
    // Decides whether a view line is read from the record. When false, view and logical line
    // numbers are the same and the records are not asked.
    return m_byWrapMode != 0 || !IsSmall() || IsFilterApplied() || (m_pComparePartner && m_nCompareMode == 2);
}

bool CDocCore::IsViewSearchNeeded() const
{
    // Decides whether ViewToLogical has to search. This is a different question from
    // IsViewNumbering: a document that is not small, with the outline off and no wrap, filter or
    // Markdown data, has numbers but needs no search.
    return m_byWrapMode != 0 || (g_HostSettings.m_bShowOutline && !IsSmall()) || IsFilterApplied() ||
           m_pMarkdown != nullptr;
}

int64_t CDocCore::LogicalToView(int64_t line, bool pastEnd)
{
    if (!IsViewNumbering())
        return line;
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    const int64_t count = GetLineCount();
    if (line < 0)
        return 0;
    if (pastEnd && line >= count)
        return count > 0 ? int64_t(RecordAt(count - 1)->GetViewLine()) + (line - count + 1) : line;
    if (line < count)
        return int64_t(RecordAt(line)->GetViewLine());
    return 0;
}

CPointU CDocCore::LogicalToView(CPointU pos, bool endOfRow, bool pastEnd)
{
    pos.x = std::max<int64_t>(pos.x, 0);
    if (pastEnd && pos.y >= GetLineCount())
        return CPointU{pos.x, LogicalToView(pos.y, true)};
    // Column 0 is on the first row whatever the text is, so the line is not fetched and a text
    // that can't be had does no harm.
    if (pos.x <= 0)
        return CPointU{0, LogicalToView(pos.y, false)};
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return UnreadLineToView(*this, pos);
    // A hidden line has no row of its own; its stored number is used, with column 0.
    if (MayHideLines() && (rec->m_byFlags & LINE_HIDDEN))
        return CPointU{0, int64_t(rec->GetViewLine())};
    int32_t row = 0;
    // The column kernel takes 32-bit positions, so a larger x is cut to INT32_MAX instead of
    // wrapping round.
    const int32_t column =
        rec->PosToViewLine(this, int32_t(std::min<int64_t>(pos.x, INT32_MAX)), endOfRow, pastEnd, pos.y, &row);
    return CPointU{column, IsViewNumbering() ? int64_t(rec->GetViewLine()) + row : pos.y};
}

int64_t CDocCore::LogicalToViewOrBottom(int64_t line)
{
    // A line at or past the logical lines gives the number of view lines, one beyond the last row.
    if (line < GetLogicalLines())
        return LogicalToView(CPointU{0, line}, false, false).y;
    return GetViewLineCount();
}

CPointU CDocCore::LogicalToViewCrLf(CPointU pos)
{
    const int64_t len = GetLineLength(pos.y, true);
    // A position past the text is inside the line end and goes to the start of the row below the
    // line's last one. With length 5 on view row 8, x = 6 gives column 0 of row 9.
    if (pos.x > len)
        return CPointU{0, LogicalToView(CPointU{len, pos.y}, false, false).y + 1};
    return LogicalToView(pos, false, false);
}

CPointU CDocCore::LogicalToViewLimit(CPointU pos, bool endOfRow, bool clamp, bool keep)
{
    const int64_t visible = GetLogicalLines();
    const bool past = pos.y >= visible;
    // With no logical lines this is -1; the fallback for a null record raises it to 0 again.
    const int64_t line = std::min(pos.y, visible - 1);
    CStrLine* rec = GetStrLine(line);
    if (!rec)
        return UnreadLineToView(*this, CPointU{std::max<int64_t>(pos.x, 0), std::max<int64_t>(line, 0)});
    const int64_t len = rec->GetLength();
    int64_t x = std::max<int64_t>(pos.x, 0);
    if (!keep) {
        x = std::min(x, len);
        if (clamp && past)
            x = len;
    }
    int32_t row = 0;
    const int32_t column = rec->PosToViewLine(this, int32_t(std::min<int64_t>(x, INT32_MAX)), endOfRow, keep, line, &row);
    // The same terms as IsViewNumbering, so a change to one has to reach both.
    const bool numbered = m_byWrapMode != 0 || !IsSmall() || IsFilterApplied() ||
                          (m_pComparePartner && m_nCompareMode == 2);
    const int64_t view = numbered ? int64_t(rec->GetViewLine()) + row : line;
    // A caret can't stand on a hidden line, so its view row is turned back into the line shown
    // there and the end of that line is returned.
    if (!IsSmall() && (rec->m_byFlags & LINE_HIDDEN)) {
        const CPointU holder = ViewToLogical(CPointU{0, view}, 0, line);
        return LogicalToView(CPointU{GetLineLength(holder.y, true), holder.y}, false, false);
    }
    return CPointU{column, view};
}

// ---- View to logical -----------------------------------------------------------------

int64_t CDocCore::CheckPresort(int64_t start, int64_t viewLine) const
{
    // Finds a record for a view line by bisection, which needs the numbers in ascending order.
    // When no number matches, the result is near the place and may be hidden, so ViewToLogical
    // still corrects it by walking to a visible line.
    const int64_t count = GetLineCount();
    if (count == 0)
        return 0;
    int64_t lo = 0, hi = count, probe = std::clamp<int64_t>(start, 0, count - 1);
    // Gallop from the hint (usually the line beside the answer, as for a caret key) to
    // bracket the view line, so that a near hint costs a few probes next to it rather
    // than a search over the whole document.
    {
        const int64_t v = int64_t(RecordAt(probe)->GetViewLine());
        if (v <= viewLine) {
            lo = probe;
            // The step doubles until a number exceeds the target. With numbers equal to indexes,
            // hint 100 and target 105, it reads 100, 101, 103 and 107, which leaves 103 to 107 and
            // a first probe at 105.
            for (int64_t step = 1; lo + step < hi; step *= 2) {
                const int64_t next = lo + step;
                if (int64_t(RecordAt(next)->GetViewLine()) > viewLine) {
                    hi = next;
                    break;
                }
                lo = next;
            }
        } else {
            hi = probe;
            // The same downwards. If the step outgrows hi, lo stays 0, which is still a valid
            // lower bound.
            for (int64_t step = 1; step <= hi; step *= 2) {
                const int64_t next = hi - step;
                if (int64_t(RecordAt(next)->GetViewLine()) <= viewLine) {
                    lo = next;
                    break;
                }
                hi = next;
                if (next == 0)
                    break;
            }
        }
        probe = lo + (hi - lo) / 2;
    }
    for (;;) {
        const CStrLine* rec = RecordAt(probe);
        const int64_t v = int64_t(rec->GetViewLine());
        // Hidden lines can share the number of a visible one, so an equal number is not enough.
        // The last record is accepted even when hidden, as nothing follows it.
        if (v == viewLine && (!(rec->m_byFlags & LINE_HIDDEN) || probe == count - 1))
            return probe;
        int64_t next;
        if (v <= viewLine) {
            lo = probe;
            next = probe + (hi - probe) / 2;
        } else {
            hi = probe;
            next = lo + (probe - lo) / 2;
        }
        if (next == probe)
            return probe;
        probe = next;
    }
}

namespace {

/// Index of a display column on a row of a line (the line's column kernel).
int64_t ColumnToIndex(CDocCore* doc, CStrLine* rec, int64_t line, int64_t column, int64_t row, uint8_t flags)
{
    const int64_t len = rec->GetLength();
    const char16_t* text = rec->GetText();
    if (!text)
        return 0;
    const int32_t col = int32_t(std::min<int64_t>(column, INT32_MAX));
    int64_t index = doc->IsSimpleLine(line) ? rec->DevToPosFixed(doc, text, len, col, row, flags, line)
                                            : rec->DevToPosUnicode(doc, text, len, col, row, flags, line);
    // Virtual space allows positions beyond the text; without it the index stops at the line's
    // length.
    if (!doc->IsVirtualSpace())
        index = std::min(index, len);
    return std::max<int64_t>(index, 0);
}

}  // namespace

// Finds the line for a view row, then the index for the column on that row. Flag 0x10 sends a row
// below the document to the end of the last line, and flag 0x4 keeps a row below a line's own rows
// on that line. A hint of 0 or more is where the search starts; a negative one asks for an
// estimate.
CPointU CDocCore::ViewToLogical(CPointU view, uint8_t flags, int64_t hint, bool* pPastIndent, int32_t* pOutside)
{
    if (pPastIndent)
        *pPastIndent = false;
    if (pOutside)
        *pOutside = 0;
    const int64_t views = GetViewLineCount();
    const int64_t lines = GetLogicalLines();
    if (views <= 0 || lines <= 0)
        return CPointU{0, 0};
    int64_t vy = std::max<int64_t>(view.y, 0);
    bool toEnd = false;
    if (vy >= views) {
        vy = views - 1;
        if (pOutside)
            *pOutside = 0x7FFFFFFF;
        toEnd = (flags & 0x10) != 0;
    }
    const int64_t column = std::max<int64_t>(view.x, 0);
    if (!IsViewSearchNeeded()) {
        const int64_t line = std::min(vy, lines - 1);
        // Column 0 needs no text, so this answer holds even for a line that can't be read.
        if (column <= 0 && !toEnd)
            return CPointU{0, line};
        CStrLine* rec = GetStrLine(line);
        if (!rec) {
            NoteLineUnread(*this);  // told to a caret move that asks
            return CPointU{0, line};
        }
        return CPointU{toEnd ? rec->GetLength() : ColumnToIndex(this, rec, line, column, 0, flags), line};
    }
    int64_t start = hint;
    if (start < 0) {
        const long double estimate = (long double)vy * (long double)lines / (long double)views;
        // Converting a value beyond the range of int64_t is undefined, so it is capped before the
        // cast.
        start = estimate >= (long double)std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                                             : int64_t(estimate);
    }
    start = std::clamp<int64_t>(start, 0, lines - 1);
    const int64_t count = GetLineCount();
    // A filter keeps a row for the last record; a collapsed outline node that hides the last
    // line shows its head alone, so a position on that row is on the head's line.
    const bool filtered = MayHideLines();
    auto visible = [&](int64_t i) {
        return !(RecordAt(i)->m_byFlags & LINE_HIDDEN) || (filtered && i == count - 1);
    };
    auto number = [&](int64_t i) { return int64_t(RecordAt(i)->GetViewLine()); };
    int64_t line = CheckPresort(start, vy);
    // The search may end on a hidden line, so this goes back to the visible line above it.
    while (line > 0 && !visible(line))
        --line;
    if (number(line) <= vy) {
        // Takes the last visible line whose number does not exceed the row, passing hidden ones
        // with the same number.
        for (int64_t i = line + 1; i < count && number(i) <= vy; ++i)
            if (visible(i))
                line = i;
    } else {
        while (line > 0 && (number(line) > vy || !visible(line)))
            --line;
    }
    // There can be more records than logical lines, and the search ran over the records.
    line = std::min(line, lines - 1);
    CStrLine* rec = GetStrLine(line);
    if (!rec) {
        NoteLineUnread(*this);  // {0, 0} is no place of it: a caret move that asks is told
        return CPointU{0, 0};
    }
    int64_t rows = rec->GetLines(this);
    if (!(flags & 0x4) && vy >= number(line) + rows) {
        for (int64_t i = line + 1; i < lines; ++i) {
            if (visible(i)) {
                line = i;
                rec = GetStrLine(line);
                if (!rec) {
                    NoteLineUnread(*this);
                    return CPointU{0, 0};
                }
                rows = rec->GetLines(this);
                // Moves the row to the start of the new line, so that the row offset computed
                // below is 0.
                vy = number(line);
                break;
            }
        }
    }
    const int64_t row = std::clamp<int64_t>(vy - number(line), 0, std::max<int64_t>(rows - 1, 0));
    const int64_t index = toEnd ? rec->GetLength() : ColumnToIndex(this, rec, line, column, row, flags);
    // Reported only for columns above 1, since the flag was set to false at the start.
    if (pPastIndent && view.x > 1 && rec->GetText()) {
        const uint8_t wrapIndent = m_pConfig ? m_pConfig->m_CustomizeInfo.m_bWrapIndent : 0;
        *pPastIndent = rec->GetIndentWrap(this, rec->GetText(), rec->GetLength(), wrapIndent) < view.x;
    }
    return CPointU{index, line};
}

int64_t CDocCore::ViewToLogicalRet(int64_t viewLine, int32_t* pRow, int64_t hint, int32_t* pOutside)
{
    if (pRow)
        *pRow = 0;
    if (viewLine < 0)
        return 0;
    // Flag 0x4 keeps the row with the line above it, so a line followed by alignment rows also
    // answers for those.
    const int64_t line = ViewToLogical(CPointU{0, viewLine}, 0x4, hint, nullptr, pOutside).y;
    if (line < 0 || line >= GetLogicalLines())
        return 0;
    // The row within the line is worked out only for wrapped documents that are not small;
    // otherwise it stays 0.
    if (pRow && m_byWrapMode != 0 && !IsSmall()) {
        const CStrLine* rec = RecordAt(line);
        const int64_t row = viewLine - int64_t(rec->GetViewLine());
        *pRow = int32_t(std::clamp<int64_t>(row, 0, rec->GetLines(this) - 1));
    }
    return line;
}

int64_t CDocCore::ViewToLogicalAboveTop(int64_t viewLine, int64_t hint)
{
    const int64_t views = GetViewLineCount();
    if (m_bCsvCellMode == 1 && viewLine >= views)
        return viewLine + GetLogicalLines() - views;
    return ViewToLogical(CPointU{0, viewLine}, 0, hint).y;
}

bool CDocCore::IsLogicalPointHidden(CPointU pos)
{
    if (m_nCsvMode == 0)
        return false;
    // Converts to view and back: a position that does not return to itself has no place of its own
    // on the screen.
    const CPointU back = ViewToLogical(LogicalToView(pos, false, false), 0, pos.y);
    return back.x != pos.x || back.y != pos.y;
}

bool CDocCore::IsHiddenLine(int64_t line) const
{
    return line >= 0 && line < GetLineCount() && (RecordAt(line)->m_byFlags & LINE_HIDDEN) != 0;
}

bool CDocCore::IsFilterHiddenLine(int64_t line) const
{
    return MayHideLines() && IsHiddenLine(line);
}

// ---- Serial arithmetic ---------------------------------------------------------------

CPointU CDocCore::GetPrevPoint(CPointU pos)
{
    // A line end counts as one step, whatever its length. The start of the document has no
    // previous point and gives -1 in both fields.
    if (pos.x > 0)
        return CPointU{pos.x - 1, pos.y};
    if (pos.y > 0)
        return CPointU{GetLineLength(pos.y - 1, true), pos.y - 1};
    return CPointU{-1, -1};
}

CPointU CDocCore::AddLenToPoint(CPointU pos, int64_t n, bool one)
{
    if (n == 0)
        return pos;
    // Adds everything to x first and then takes off whole lines. With length 5 and a two-unit end,
    // column 3 plus 6 is 9, less 7 is column 2 of the next line; with one set, 9 less 6 is column
    // 3.
    pos.x += n;
    const int64_t count = GetLineCount();
    // The last line is not taken off, so x may end up beyond its length.
    while (pos.y >= 0 && pos.y < count - 1) {
        const int64_t width = GetLineLength(pos.y, true) + EndChars(RecordAt(pos.y)->GetLineEnd(), one ? 1 : 0);
        if (pos.x < width)
            break;
        pos.x -= width;
        ++pos.y;
    }
    return pos;
}

CPointU CDocCore::LogicalPlusSerial(CPointU pos, int64_t n)
{
    if (n == 0)
        return pos;
    const int64_t count = GetLineCount();
    if (count == 0)
        return CPointU{0, -1};
    // The answer for any target past the end. It avoids asking the length of a last record that is
    // not a logical line yet.
    auto bottom = [&] {
        if (GetLogicalLines() < count)
            return CPointU{0, count - 1};
        return CPointU{GetLineLength(count - 1, true), count - 1};
    };
    if (pos.y >= count)
        return bottom();
    const int64_t len = GetLineLength(pos.y, true);
    if (len >= pos.x + n)
        return CPointU{pos.x + n, pos.y};
    int64_t rest = n + pos.x - len - 1;
    for (int64_t line = pos.y + 1; line < count; ++line) {
        const int64_t d = GetLineLength(line, true);
        if (d >= rest)
            return CPointU{rest, line};
        rest -= d + 1;
    }
    return bottom();
}

CPointU CDocCore::LogicalMinusSerial(CPointU pos, int64_t n)
{
    if (n == 0)
        return pos;
    if (pos.x >= n)
        return CPointU{pos.x - n, pos.y};
    int64_t rest = n - pos.x - 1;
    for (int64_t line = pos.y - 1; line >= 0; --line) {
        const int64_t d = GetLineLength(line, true);
        if (d >= rest)
            return CPointU{d - rest, line};
        rest -= d + 1;
    }
    return CPointU{0, 0};
}

int64_t CDocCore::GetSerialBetweenTwoLogical(CPointU a, CPointU b)
{
    // On one line the result may be negative, but across lines a must come before b, since the
    // loop only runs forwards.
    if (a.y == b.y)
        return b.x - a.x;
    const int64_t count = GetLineCount();
    auto endOne = [&](int64_t line) {
        // A line without an end adds nothing, and neither does the last line.
        return line >= 0 && line < count - 1 && RecordAt(line)->GetLineEnd() != LineEndNone ? 1 : 0;
    };
    int64_t n = GetLineLength(a.y, true) + endOne(a.y) - a.x;
    for (int64_t line = a.y + 1; line < b.y; ++line)
        n += GetLineLength(line, true) + endOne(line);
    return n + b.x;
}

namespace {

// Takes line widths off the serial, which counts from the start of line start, until it turns
// negative; adding the last width back gives the column. With length 5 and a two-character end, 6
// gives column 6, inside the line end, and 7 gives column 0 of the next line. A serial past the
// end gives the end of the last line.
template <uint8_t TMode>
CPointU SerialToLogicalT(CDocCore* doc, int64_t serial, int64_t start)
{
    const int64_t count = doc->GetLineCount();
    for (int64_t line = std::max<int64_t>(start, 0); line < count; ++line) {
        int64_t width = doc->GetLineLength(line, true);
        if (line < count - 1)
            width += EndChars(doc->RecordAt(line)->GetLineEnd(), TMode);
        serial -= width;
        if (serial < 0)
            return CPointU{serial + width, line};
    }
    if (count == 0)
        return CPointU{0, 0};
    return CPointU{doc->GetLineLength(count - 1, true), count - 1};
}

}  // namespace

CPointU CDocCore::SerialToLogical(int64_t serial, uint8_t mode, int64_t start)
{
    switch (mode) {
    case 1: return SerialToLogicalT<1>(this, serial, start);
    case 2: return SerialToLogicalT<2>(this, serial, start);
    default: return SerialToLogicalT<0>(this, serial, start);
    }
}

// ---- Making a position valid ---------------------------------------------------------

CPointU CDocCore::AdjustLogicalPos(CPointU pos, bool keep)
{
    const int64_t lines = GetLogicalLines();
    if (pos.y < 0)
        pos = CPointU{0, 0};
    pos.y = std::min(pos.y, std::max<int64_t>(lines - 1, 0));
    if (MayHideLines()) {
        // Every line is filtered out, so there is no visible line to look for.
        if (IsFilterApplied() && m_nViewLines.load(std::memory_order_relaxed) == 0)
            return CPointU{0, lines > 0 ? 0 : -1};
        const bool cells = !keep && m_bCsvCellMode == 1;
        // The cell column is taken before the line changes, because the same x can be in another
        // cell on the line moved to.
        const int32_t column = cells ? LogicalToColumn(pos) : 0;
        if (IsHiddenLine(pos.y))
            pos.x = 0;
        // Looks for a visible line downwards first, and upwards from the start only when there is
        // none below.
        int64_t line = pos.y;
        while (line < lines && IsHiddenLine(line))
            ++line;
        if (line >= lines) {
            line = pos.y;
            while (line > 0 && IsHiddenLine(line))
                --line;
        }
        pos.y = line;
        if (cells) {
            pos.y = std::min(pos.y, std::max<int64_t>(lines - 1, 0));
            // Puts the caret in the same cell column on the new line, in place of the 0 set for a
            // hidden one.
            pos.x = column < 0 ? 0 : ColumnToLogical(pos.y, column);
        }
    }
    pos.y = std::min(pos.y, std::max<int64_t>(lines - 1, 0));
    // The column is not cut to the text while the document is being read or in virtual space.
    if (!IsReading() && !IsVirtualSpace() && pos.x > 0)
        pos.x = std::min<int64_t>(pos.x, GetLineLength(pos.y, true));
    return pos;
}

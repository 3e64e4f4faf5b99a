// Commenting out and back in: block delimiters around a part of the text, or the line
// comment at the start of whole lines, with undo, for one range or every selection.

#include "core/document/doc_core.h"
#include "core/document/edit/filtered_runs.h"
#include "core/document/edit/insert_char_parts.h"
#include "core/document/history/text_spare.h"
#include "core/document/line_pins.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/lines/sel.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int ProgressSelections = 20000;
/// The longest line comment a delimiter field holds.
constexpr int64_t LongestLineComment = 16;

/// The comment delimiters of a delimiter kind.
struct CDelimiters {
    std::u16string blockBegin, blockEnd, line;
};

CDelimiters DelimitersOf(const CDocCore& doc, uint8_t kind)
{
    CDelimiters d;
    if (kind == 0 || !doc.m_pConfig) {
        const CCustomizeInfo& info = EditInfoOf(doc);
        d = {info.m_szMultiCommentBegin, info.m_szMultiCommentEnd, info.m_szNewLineComment1};
    } else if (kind < CConfigCore::SlotCount) {
        const CHiliteSlot& slot = doc.m_pConfig->m_aSlots[kind];
        d = {slot.m_szLowerMultiBegin, slot.m_szLowerMultiEnd, slot.m_szLowerComment1};
    }
    return d;
}

uint8_t KindOf(CDocCore& doc, CStrLine* rec, int64_t line)
{
    return doc.IsSmall() ? 0 : uint8_t(rec->SettledCommentState(&doc, line) & 7);
}

bool SameText(const char16_t* a, const std::u16string& b)
{
    return ov::EqualOrdinalIgnoreCase(a, int(b.size()), b.data(), int(b.size()));
}

/// Moves an index over a removed span [at, at + n) (inside it: to at).
void ShiftOver(int64_t& x, int64_t at, int64_t n)
{
    if (x >= at + n)
        x -= n;
    else if (x > at)
        x = at;
}

void InsertDelimiter(CDocCore& doc, int64_t line, int64_t x, const std::u16string& text, uint32_t revision)
{
    CStrLine* rec = doc.GetStrLine(line);
    int32_t at = int32_t(x);
    if (ov::Failed(rec->TryInsertString(&doc, text.data(), int32_t(text.size()), at, line, nullptr)))
        ov::RaiseNoMemory();
    doc.SaveHistory({x, line}, {at, line}, HistoryOp::InsertRange, 0, nullptr, 0, 0, false, revision);
}

/// Takes the delimiter text away at x on a line (its n units copied into text before any line
/// changed, so that the removal allocates nothing but its record, whose room was taken).
void RemoveDelimiter(CDocCore& doc, int64_t line, int64_t x, const char16_t* text, int64_t n, uint32_t revision)
{
    CStrLine* rec = doc.GetStrLine(line);
    rec->DeleteString(&doc, int32_t(x), int32_t(x + n), line, nullptr, 0, nullptr, 0);
    doc.SaveHistory({x, line}, {x, line}, HistoryOp::DeleteText | HistoryFlag::ByCommand, 0, text, n, 0, false,
                    revision);
}

/// Records a block comment writes or takes away besides its delimiters' own (spares).
constexpr uint64_t BlockSpareRecords = 4;

/// A delimiter of n units put into a line would make it longer than the longest line the
/// editor keeps: the user is told in the too-long words and nothing changes.
bool TooLongWith(CDocCore& doc, int64_t line, int64_t n)
{
    if (doc.GetLineLength(line, true) + n <= MaxLineUnits)
        return false;
    doc.GetPrompt()->ShowErrorCode(int32_t(ov::E_TOO_LONG), 0, 0x30);
    return true;
}

}  // namespace

namespace {

/// Where a delimiter stands just before x or right at x on a line; -1 when it does not.
int64_t FindDelimiter(CStrLine* rec, int64_t x, const std::u16string& d)
{
    const int64_t len = rec->GetLength();
    const int64_t n = int64_t(d.size());
    if (x - n >= 0 && x <= len && SameText(rec->GetText() + x - n, d))
        return x - n;
    if (x + n <= len && SameText(rec->GetText() + x, d))
        return x;
    return -1;
}

/// The ends of a block comment kept off lines the filter hides (a hidden line never changes
/// unseen): a start on a hidden line moves down to the start of the first shown line, an end
/// on one up to the end of the last shown line. False when no line of the range is shown.
bool BlockEndsOnShownLines(CDocCore& doc, CPointU& start, CPointU& end)
{
    if (start.y < doc.GetLineCount() && ov::EditSkipsHiddenLine(doc, start.y)) {
        int64_t y = start.y + 1;
        while (y <= end.y && y < doc.GetLineCount() && ov::EditSkipsHiddenLine(doc, y))
            ++y;
        if (y > end.y || y >= doc.GetLineCount())
            return false;
        start = {0, y};
    }
    if (end.y < doc.GetLineCount() && ov::EditSkipsHiddenLine(doc, end.y)) {
        int64_t y = end.y - 1;
        while (y > start.y && ov::EditSkipsHiddenLine(doc, y))
            --y;
        end = {doc.GetLineLength(y, true), y};
    }
    return true;
}

/// Where the line comment of a shown line stands after its leading blanks (n: its units),
/// or -1 when the line has none to take away.
int64_t LineCommentAt(CDocCore& doc, int64_t line, int64_t& n)
{
    if (ov::EditSkipsHiddenLine(doc, line))
        return -1;
    CStrLine* rec = doc.GetStrLine(line);
    if (!rec)
        return -1;
    const uint8_t lineKind = KindOf(doc, rec, line);
    if (lineKind == 7)
        return -1;
    const std::u16string lc = DelimitersOf(doc, lineKind).line;
    n = int64_t(lc.size());
    if (lc.empty())
        return -1;
    int64_t at = 0;
    while (at < rec->GetLength() && (rec->GetText()[at] == u' ' || rec->GetText()[at] == u'\t'))
        ++at;
    if (at + n > rec->GetLength() || !SameText(rec->GetText() + at, lc))
        return -1;
    return at;
}

}  // namespace

bool CDocCore::CommentLogical(CPointU& end, CPointU& start, bool comment, int& shift)
{
    if (!comment && start.x == end.x && start.y == end.y)
        return false;
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, 0);
    const int64_t visible = GetLogicalLines();
    const int64_t endLen = end.y < GetLineCount() ? GetLineLength(end.y, true) : 0;
    const bool endAtLineEnd = (end.x == endLen && end.x != 0) || end.y >= bottom || end.y >= visible;
    const int64_t lastLine = std::min(end.y, visible - 1);
    int64_t rangeEnd = endAtLineEnd ? lastLine + 1 : end.y;
    int64_t endCol = endAtLineEnd ? 0 : end.x;

    // A block comment's delimiters go on the first and last shown lines of the range.
    // The range takes those ends only when the block changes; the line comments below take
    // the range as it was.
    CPointU bs = start, be = end;
    const bool blockShown = BlockEndsOnShownLines(*this, bs, be);
    const bool endsMoved = bs.y != start.y || be.y != end.y;
    // The two lines a block comment changes stay loaded while both are looked at and
    // changed: the fetch of one must not let the other's text go.
    const CLinePins pins(*this, {bs.y, be.y});
    CStrLine* startRec = start.y < GetLineCount() ? GetStrLine(start.y) : nullptr;
    const uint8_t kind = startRec ? KindOf(*this, startRec, start.y) : 7;
    if (kind != 7 && blockShown) {
        const CDelimiters d = DelimitersOf(*this, kind);
        const bool whole = start.x == 0 && endCol == 0;
        CStrLine* blockStartRec = bs.y < GetLineCount() ? GetStrLine(bs.y) : nullptr;
        CStrLine* endRec = be.y < GetLineCount() ? GetStrLine(be.y) : nullptr;
        if (!(whole && !d.line.empty()) && !d.blockBegin.empty() && !d.blockEnd.empty() && blockStartRec &&
            endRec && KindOf(*this, blockStartRec, bs.y) == kind && KindOf(*this, endRec, be.y) == kind) {
            bs.x = std::min<int64_t>(bs.x, blockStartRec->GetLength());
            be.x = std::min<int64_t>(be.x, endRec->GetLength());
            const bool before = bs.y < be.y || (bs.y == be.y && bs.x < be.x);
            const int64_t lb = int64_t(d.blockBegin.size()), le = int64_t(d.blockEnd.size());
            if (before && comment) {
                if (bs.y == be.y ? TooLongWith(*this, bs.y, lb + le)
                                 : TooLongWith(*this, be.y, le) || TooLongWith(*this, bs.y, lb))
                    return false;
                // The two delimiters' records have their room before the first goes in: a
                // record that found none after a line changed could only give the history up.
                if (!TakeRoomBeforeChange(2 + BlockSpareRecords, nullptr, 0))
                    ov::RaiseNoMemory();
                InsertDelimiter(*this, be.y, be.x, d.blockEnd, GetLineRevision(be.y));
                InsertDelimiter(*this, bs.y, bs.x, d.blockBegin, RevisionModified);
                if (shift >= bs.x)
                    shift += int(lb);
                if (bs.y == be.y)
                    be.x += lb;
                SetViewLines(bs.y, be.y - bs.y + 1, -1, false);
                start = bs;
                end = be;
                return true;
            }
            if (before) {
                const int64_t ePos = FindDelimiter(endRec, be.x, d.blockEnd);
                const int64_t sPos = FindDelimiter(blockStartRec, bs.x, d.blockBegin);
                if (ePos >= 0 && sPos >= 0 && (bs.y != be.y || sPos + lb <= ePos)) {
                    // Both delimiters' texts are copied, and their records' room and their
                    // texts' blocks taken, before the first comes out: memory running out
                    // leaves both lines as they were rather than the history given up.
                    const std::u16string endText(endRec->GetText() + ePos, size_t(le));
                    const std::u16string startText(blockStartRec->GetText() + sPos, size_t(lb));
                    const size_t units[] = {size_t(le) + 1, size_t(lb) + 1};
                    if (!TakeRoomBeforeChange(2 + BlockSpareRecords, units, 2))
                        ov::RaiseNoMemory();
                    const CMoreSparesBack sparesBack(m_UndoList);
                    RemoveDelimiter(*this, be.y, ePos, endText.data(), le, GetLineRevision(be.y));
                    RemoveDelimiter(*this, bs.y, sPos, startText.data(), lb, RevisionModified);
                    ShiftOver(be.x, ePos, le);
                    if (bs.y == be.y)
                        ShiftOver(be.x, sPos, lb);
                    ShiftOver(bs.x, sPos, lb);
                    int64_t s = shift;
                    ShiftOver(s, sPos, lb);
                    shift = int(s);
                    SetViewLines(bs.y, be.y - bs.y + 1, -1, false);
                    start = bs;
                    end = be;
                    return true;
                }
            }
            if (!endsMoved) {
                start = bs;  // clamped to the lines' lengths
                end = be;
            }
        }
    }

    // Line comments at the start of every line of the range.
    if (endCol != 0)
        rangeEnd = end.y + 1;
    if (rangeEnd <= start.y && comment)
        rangeEnd = start.y + 1;
    if (comment) {
        // Every line is checked before the first changes.
        for (int64_t line = start.y; line < rangeEnd && line < GetLineCount(); ++line) {
            if (GetLineLength(line, true) + LongestLineComment <= MaxLineUnits || ov::EditSkipsHiddenLine(*this, line))
                continue;
            CStrLine* rec = GetStrLine(line);
            const uint8_t lineKind = rec ? KindOf(*this, rec, line) : 7;
            if (lineKind != 7 && TooLongWith(*this, line, int64_t(DelimitersOf(*this, lineKind).line.size())))
                return false;
        }
    }
    // Uncommenting records each line's removed delimiter after the line changed: one pass
    // finds every delimiter and copies its text, and the room of those records and their
    // texts' blocks is taken before the first line changes, so that memory running out
    // leaves every line as it was rather than the history given up. The lines are changed
    // from what that pass found, so the room and the records agree.
    struct CFound {
        int64_t line, at, n;
        size_t text;  // where its units start in texts
    };
    std::vector<CFound> found;
    std::u16string texts;
    if (!comment) {
        std::vector<size_t> units;
        for (int64_t line = start.y; line < rangeEnd && line < GetLineCount(); ++line) {
            int64_t n = 0;
            const int64_t at = LineCommentAt(*this, line, n);
            if (at < 0)
                continue;
            found.push_back({line, at, n, texts.size()});
            texts.append(GetStrLine(line)->GetText() + at, size_t(n));
            units.push_back(size_t(n) + 1);
        }
        if (!units.empty() && !TakeRoomBeforeChange(units.size() + 4, units.data(), units.size()))
            ov::RaiseNoMemory();
    }
    // The blocks no delimiter's record took go back to the list's heap however this ends.
    const CMoreSparesBack sparesBack(m_UndoList);
    bool changed = false;
    for (const CFound& f : found) {
        RemoveDelimiter(*this, f.line, f.at, texts.data() + f.text, f.n, GetLineRevision(f.line));
        if (f.line == start.y)
            start.x = std::max<int64_t>(start.x - f.n, 0);
        shift = int(std::max<int64_t>(shift - f.n, 0));
        if (f.line == end.y)
            endCol = std::max<int64_t>(endCol - f.n, 0);
        changed = true;
    }
    for (int64_t line = start.y; comment && line < rangeEnd && line < GetLineCount(); ++line) {
        // A line the filter hides keeps its text: only the lines shown are (un)commented.
        if (ov::EditSkipsHiddenLine(*this, line))
            continue;
        CStrLine* rec = GetStrLine(line);
        if (!rec)
            continue;
        const uint8_t lineKind = KindOf(*this, rec, line);
        if (lineKind == 7)
            continue;
        const std::u16string lc = DelimitersOf(*this, lineKind).line;
        if (lc.empty())
            continue;
        const int64_t n = int64_t(lc.size());
        InsertDelimiter(*this, line, 0, lc, GetLineRevision(line));
        if (line == start.y && start.x != 0)
            start.x += n;
        shift += int(n);
        if (line == end.y && endCol != 0)
            endCol += n;
        changed = true;
    }
    if (changed)
        SetViewLines(start.y, std::max<int64_t>(rangeEnd - start.y, 1), -1, false);
    if (endAtLineEnd)
        end = {GetLineLength(lastLine, true), lastLine};
    else
        end = {endCol, end.y};
    return changed;
}

bool CDocCore::CommentSelArray(std::vector<CSel>& sels, bool comment)
{
    CDocProgress* progress = m_pEditProgress;
    if (progress)
        progress->Start(ProgressSelections, int64_t(sels.size()), 541, false);
    bool changed = false;
    int64_t firstLine = -1, lastLine = -1;
    for (size_t i = 0; i < sels.size(); ++i) {
        CSel& sel = sels[i];
        CPointU start{sel.m_nStartPos, sel.m_nStartLine};
        CPointU end{sel.m_nEndPos, sel.m_nEndLine};
        const int64_t linesBefore = GetLineCount();
        int shift = 0;
        if (CommentLogical(end, start, comment, shift)) {
            changed = true;
            const int64_t oldEnd = sel.m_nEndPos;
            sel.m_nStartLine = start.y;
            sel.m_nStartPos = int32_t(start.x);
            sel.m_nEndLine = sel.m_nCaretLine = end.y;
            sel.m_nEndPos = sel.m_nCaretPos = int32_t(end.x);
            // Selections later on the same line move with the change of its end.
            for (size_t k = 0; k < sels.size(); ++k) {
                if (k != i && sels[k].m_nStartLine == end.y && sels[k].m_nStartPos >= oldEnd) {
                    sels[k].m_nStartPos += int32_t(end.x - oldEnd);
                    sels[k].m_nEndPos += sels[k].m_nEndLine == end.y ? int32_t(end.x - oldEnd) : 0;
                    sels[k].m_nCaretPos += sels[k].m_nCaretLine == end.y ? int32_t(end.x - oldEnd) : 0;
                }
            }
            (void)linesBefore;
            firstLine = firstLine < 0 ? start.y : std::min(firstLine, start.y);
            lastLine = std::max(lastLine, end.y);
        }
        if (progress && (i + 1) % ProgressSelections == 0 && !progress->ReportPos(int64_t(i + 1), int64_t(sels.size()), false))
            break;
    }
    if (progress)
        progress->End();
    if (!changed)
        return false;
    if (m_byWrapMode != 0)
        SetViewLines(firstLine, lastLine - firstLine + 1, -1, false);
    SetModifiedFlag(true);
    NotifyViews(1);
    return true;
}

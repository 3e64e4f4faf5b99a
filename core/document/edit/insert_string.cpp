// Inserting a text of any size at a logical position: the first piece joins the line at
// the position, the middle lines are split straight into fresh records, and the last
// piece takes the cut-off tail of the line.

#include "core/document/doc_core.h"
#include "core/document/edit/insert_string.h"
#include "core/document/edit/kept_breaks.h"
#include "core/document/edit/split_lines.h"
#include "core/document/edit/text_marks.h"
#include "core/document/history/history_list.h"
#include "core/document/history/text_spare.h"
#include "core/document/line_pins.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr uint8_t NoBreak = 255;
constexpr uint32_t UndoKeepInCell = 0x1000000;
constexpr int64_t DirectWriteBytes = 0x8000000;

// The first line break of [p, end) that ends a line: its kind and where it is. With LF only,
// CR is text, as it is for the line count and the split; so is a break of a kept span.
uint8_t FindFirstBreak(const char16_t* p, const char16_t* end, bool lfOnly, CLineBreakWalk& walk,
                       const char16_t*& at)
{
    const int64_t n = end - p;
    const int64_t window = std::min<int64_t>(n, SplitMaxLineUnits);
    const char16_t* found = window <= 0 ? nullptr : walk.Next(p, p + window, lfOnly);
    if (!found || found >= p + window) {
        at = p + window;
        return n > SplitMaxLineUnits ? LineEndNone : NoBreak;
    }
    at = found;
    if (*found == u'\n')
        return LineEndLf;
    return found + 1 < end && found[1] == u'\n' && !walk.Kept(found + 1) ? LineEndCrLf : LineEndCr;
}

/// How the lines hold an inserted text: what goes before each line it makes and which
/// breaks its line breaks become.
struct CHeldForm {
    /// Before every line the text makes (the last only when it holds text).
    std::u16string_view prefix;
    /// The breaks stay text (inside a cell).
    bool noBreaks = false;
    /// The breaks of these spans stay text (null: none).
    const CKeptBreaks* kept = nullptr;
    /// Only LF breaks a line; CR is text.
    bool lfOnly = false;
    /// Every break becomes the kind of the line's break (the first one that kind as it
    /// reads, the later ones that kind as new lines take it).
    bool converted = false;
    uint8_t firstKind = LineEndCrLf, laterKind = LineEndCrLf;
};

const char16_t* BreakUnits(uint8_t kind)
{
    return kind == LineEndCrLf ? u"\r\n" : kind == LineEndCr ? u"\r" : kind == LineEndLf ? u"\n" : u"";
}

// What the undo step keeps of an inserted text, as the lines hold it (the deletion that
// undoes the step records that text, so that the entry Undo and Redo show keeps its name):
// all of it up to 64 units, else its first 61 and "...".
std::u16string UndoDescription(const char16_t* text, const char16_t* end, const CHeldForm& form)
{
    constexpr size_t Whole = 64;
    std::u16string held;
    bool lineStart = true, firstBreak = true;
    const CLineBreakWalk walk(form.kept);
    const char16_t* p = text;
    while (p < end && held.size() <= Whole) {
        // A line with text or a break gets the prefix; an empty last line does not.
        if (lineStart)
            held += form.prefix;
        lineStart = false;
        const char16_t c = *p;
        if (form.noBreaks || !(c == u'\n' || (c == u'\r' && !form.lfOnly)) || walk.Kept(p)) {
            held += c;
            ++p;
            continue;
        }
        const size_t units = c == u'\r' && p + 1 < end && p[1] == u'\n' && !walk.Kept(p + 1) ? 2 : 1;
        if (form.converted)
            held += BreakUnits(firstBreak ? form.firstKind : form.laterKind);
        else
            held.append(p, units);
        p += units;
        firstBreak = false;
        lineStart = true;
    }
    if (p == end && held.size() <= Whole)
        return held;
    held.resize(Whole - 3);
    return held + u"...";
}

}  // namespace

void CDocCore::PrepareSplitHeap(int64_t units, int64_t lines, int64_t prefixUnits)
{
    // A block takes 2n + 8 bytes for n units; a line's break, which it does not keep,
    // makes this a bound from above.
    const int64_t bytes = 2 * units + lines * (8 + 2 * prefixUnits);
    if (bytes < int64_t(ov::PrefaultLeastBytes))
        return;
    if (CTextHeap* heap = FirstHeap())
        heap->Prepare(bytes);
}

ov::HRESULT CDocCore::InsertStringLogical(CPointU& pos, const char16_t* text, bool quote, bool keepLineEnds,
                                          bool replay, uint32_t undoFlags, int32_t indent,
                                          const CInsertOptions& options)
{
    CSpannedEditScope spanned(*this);
    // A line break completed as CR LF changes no line count: the other views are told the
    // text it put on the line (none for the break alone), so that their several selections
    // stay where an edit later counts every change told.
    const auto tellInLine = [&](CPointU from, CPointU to) {
        if (IsInCompare())
            return;
        const CDocUpdateInfo update = RangeEdit(from, from, to);
        if (GetEditState().m_bNotifyViews)
            NotifyViewsEdit(update);
        else
            FollowViewsQuietly(update);
        spanned.Told(true);
    };
    if (!text)
        return ov::E_FAIL;
    const char16_t* end = options.m_pEnd;
    if (!end) {
        end = text;
        while (*end)
            ++end;
    }
    // With an end given, U+0000 is text like any other unit (a pasted text may start with
    // one); without, the text ends at its first.
    if (end == text)
        return ov::S_OK;
    // A CR put back where it stood apart from an LF stays apart.
    const bool crApart = (undoFlags & HistoryFlag::CrApart) != 0;
    undoFlags &= ~HistoryFlag::CrApart;
    if (!InsideRestrict(pos.y))
        return ov::E_FAIL;

    // A quoted paste puts the quote prefix before every line it makes.
    std::u16string prefix = quote ? m_strPrefix : std::u16string();
    if (indent > 0) {
        const int tab = GetConfigTabSpace();
        if (!IsInsertTabSpace() && tab > 0)
            prefix.append(size_t(indent / tab), u'\t').append(size_t(indent % tab), u' ');
        else
            prefix.append(size_t(indent), u' ');
    }
    const bool keepInCell = (undoFlags & UndoKeepInCell) && m_nCsvMode != 0;
    // Breaks of kept spans are text inside their line; the others end lines.
    CLineBreakWalk walk(options.m_pKept);

    // A break typed at the start of a line continues a cut line above at its end.
    if (pos.x == 0 && !keepLineEnds && pos.y > 0 && prefix.empty() && (text[0] == u'\r' || text[0] == u'\n') &&
        !keepInCell && !walk.Kept(text) && GetReturnType(pos.y - 1) == LineEndNone && InsideRestrict(pos.y - 1) &&
        RecordAt(pos.y - 1)) {
        pos.y -= 1;
        pos.x = GetLineLength(pos.y, true);
    }
    // Past the CR of a CR line is the start of the next line. At a caret the user placed past
    // the line's end (virtual space), just past the text is a column beyond it (filled with
    // spaces below), and so is the place between a CR LF's two units; a replay's record
    // still means the line end's places.
    const bool virtualColumn =
        GetEditState().m_bVirtualCaret && !GetEditState().m_bUndoing && !GetEditState().m_bRedoing;
    const bool pastCr = !virtualColumn && pos.y + 1 < GetLineCount() && GetReturnType(pos.y) == LineEndCr &&
                        pos.x == GetLineLength(pos.y, true) + 1;
    if (pastCr)
        pos = CPointU{0, pos.y + 1};
    CPointU start = pos;
    const uint32_t revision = GetLineRevision(pos.y);
    // What the undo step keeps of the text is made before the first change: memory running
    // out for it then leaves the text as it was, never changed without its undo step.
    CHeldForm held;
    held.prefix = prefix;
    held.noBreaks = keepInCell;
    held.lfOnly = options.m_bLfOnly;
    held.converted = keepLineEnds;
    held.kept = options.m_pKept;
    if (keepLineEnds) {
        // The breaks take the kind of the line's break as it reads; the new lines take LF
        // or CR as such and any other kind as CR LF.
        held.firstKind = GetReturnType(pos.y);
        held.laterKind = held.firstKind == LineEndLf || held.firstKind == LineEndCr ? held.firstKind : LineEndCrLf;
    }
    const std::u16string undoText = UndoDescription(text, end, held);
    // And so are the room for its record and the block for that text: the record written
    // after the change then needs no memory.
    const CMoreSparesBack sparesBack(m_UndoList);
    const size_t undoUnits = undoText.size() + 1;
    const auto takeRoom = [&] {
        if (TakeRoomBeforeChange(1, &undoUnits, undoText.empty() ? 0 : 1))
            return true;
        // Nothing changed: the caller's scope tells it, or the user is told here.
        if (ov::GetNoMemoryScope())
            ov::RaiseNoMemory();
        GetPrompt()->ShowErrorCode(int32_t(ov::E_OUTOFMEMORY), 0, 0x30);
        return false;
    };
    if (!takeRoom())
        return ov::E_OUTOFMEMORY;
    // Between the CR and the LF of a CR LF the line keeps the CR and the text goes on a
    // line of its own before the LF; the undo step starts between them, and its deletion
    // gives the CR LF back.
    if (!keepLineEnds && !keepInCell && !virtualColumn && pos.y + 1 < GetLineCount() &&
        GetReturnType(pos.y) == LineEndCrLf && pos.x == GetLineLength(pos.y, true) + 1) {
        if (!SplitCrLfBreak(pos.y))
            return ov::E_OUTOFMEMORY;
        pos = CPointU{0, pos.y + 1};
    }
    // An empty LF line after a CR line already reads as the CR's LF: an LF put at its start
    // is a line of its own, unless the line was just split off a CR LF. An LF inserted at the
    // start of the line after a CR line (typed, pasted, at every selection) is a line break
    // of its own too: only an LF put right after the CR (where the step that took it away was
    // recorded) or into a CR LF just split completes the CR as CR LF.
    const bool emptyLfLine = pos.y + 1 < GetLineCount() && GetReturnType(pos.y) == LineEndLf &&
                             GetLineLength(pos.y, true) == 0;
    const bool joinLf = start.y != pos.y || (!emptyLfLine && pastCr);
    // k0: the line's break as it reads (the last line reads as the line before it); the
    // breaks a kept-ends insertion makes take it. ownEnd: the record's own ending, which the
    // last piece takes over, so that an Undo that inserts text there gives the record back
    // as it was. On the last line that kind is not a line end: none for a line made by
    // editing, the kind a read gives the file's last record for an opened file; the last
    // line reads as the line before it and is saved without an end, and a road that adds
    // lines below it never takes that kind for a break.
    uint8_t k0 = GetReturnType(pos.y);
    // The line stays loaded while the insertion works on it (and the line above, when a
    // typed LF completes its break, too): a fetch of one must not let the other go.
    CLinePins pins(*this, {pos.y});
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return LineUnreadStatus(*this);
    uint8_t ownEnd = rec->GetLineEnd();

    if (IsVirtualSpace() && pos.x > rec->GetLength()) {
        const std::u16string spaces(size_t(pos.x - rec->GetLength()), u' ');
        CPointU at{rec->GetLength(), pos.y};
        const ov::HRESULT hr = InsertStringLogical(at, spaces.c_str(), false, false, false, 0, 0, CInsertOptions{});
        if (hr != ov::S_OK)
            return hr;
        // The spaces' step gave its room back: the text's is taken again.
        if (!takeRoom())
            return ov::E_OUTOFMEMORY;
        rec = GetStrLine(pos.y);
        if (!rec)
            return LineUnreadStatus(*this);
    }

    const CPointU insertAt = pos;
    const char16_t* p = text;
    const char16_t* breakAt = end;
    uint8_t found = keepInCell ? NoBreak : FindFirstBreak(p, end, options.m_bLfOnly, walk, breakAt);
    int64_t lines = options.m_nLines;
    int32_t x = int32_t(pos.x);
    const auto fail = [&](ov::HRESULT hr) {
        GetPrompt()->ShowErrorCode(int32_t(hr), 0, 0x30);
        return hr;
    };

    if (!keepLineEnds && prefix.empty() && found != NoBreak) {
        // An LF typed after a CR line completes that line's break as CR LF; the undo step
        // starts between the CR and the LF it made.
        if (found == LineEndLf && breakAt == p && x == 0 && pos.y > 0 && joinLf &&
            GetReturnType(pos.y - 1) == LineEndCr) {
            pins.Add(pos.y - 1);
            CStrLine* above = GetStrLine(pos.y - 1);
            if (!above)
                return LineUnreadStatus(*this);
            above->SetLineEnd(LineEndCrLf);
            above->MarkEdited(this);
            start = CPointU{int64_t(above->GetLength()) + 1, pos.y - 1};
            ++p;
            if (lines > 0)
                --lines;
            if (p == end) {
                ReCalcPos(false, start.y, pos.y + 1, replay);
                tellInLine(pos, pos);
                CPointU endPos = pos;
                SaveHistory(start, endPos, undoFlags | 3, 0, undoText.c_str(), int64_t(undoText.size()), 0, !replay,
                            revision, &endPos);
                SetModifiedFlag(true);
                GetObserver()->OnUpdate(8);
                return ov::S_OK;
            }
            found = FindFirstBreak(p, end, options.m_bLfOnly, walk, breakAt);
            rec = GetStrLine(pos.y);
            if (!rec)
                return LineUnreadStatus(*this);
            k0 = GetReturnType(pos.y);
            ownEnd = rec->GetLineEnd();
        }
        // A CR typed at the end of an LF line (not the last) completes its break as CR LF.
        if (!crApart && found == LineEndCr && breakAt + 1 == end && k0 == LineEndLf && x == rec->GetLength() &&
            pos.y + 1 < GetLineCount()) {
            rec->SetLineEnd(LineEndCrLf);
            ov::HRESULT hr = breakAt > p ? rec->TryInsertString(this, p, int32_t(breakAt - p), x, pos.y, nullptr)
                                         : ov::S_OK;
            if (hr != ov::S_OK) {
                rec->SetLineEnd(LineEndLf);
                return fail(hr);
            }
            CPointU endPos{x + 1, pos.y};
            ReCalcPos(false, start.y, pos.y + 1, replay);
            tellInLine(pos, {x, pos.y});
            SaveHistory(start, endPos, undoFlags | 3, 0, undoText.c_str(), int64_t(undoText.size()), 0, !replay,
                        revision, &endPos);
            pos = endPos;
            SetModifiedFlag(true);
            GetObserver()->OnUpdate(8);
            return ov::S_OK;
        }
    }

    // Lines ending in a CR put at the end of an LF line (not the last) complete its break
    // as CR LF, as a lone typed CR does above: no empty LF line is left after them.
    const bool crLfEnd = !crApart && !keepLineEnds && prefix.empty() && !options.m_bLfOnly && found != NoBreak &&
                         breakAt + 1 < end && end[-1] == u'\r' && !walk.Kept(end - 1) && k0 == LineEndLf &&
                         x == rec->GetLength() && pos.y + 1 < GetLineCount();
    if (crLfEnd) {
        --end;
        if (lines > 0)
            --lines;
    }

    std::atomic<bool> cut{false};
    if (lines == 0 && found != NoBreak && options.m_pKept) {
        bool longCut = false;
        lines = CountKeptBreakLines(p, end, options.m_bLfOnly, *options.m_pKept, &longCut);
        cut.store(longCut);
    }
    if (lines == 0)
        lines = found == NoBreak ? 1 : CountLinesCheckMax_parallel(p, end, options.m_bLfOnly, &cut);
    if (lines > 1) {
        const ov::HRESULT hr = m_aLines.Reserve(uint64_t(lines + GetLineCount() - 1));
        if (hr != ov::S_OK)
            return fail(hr);
        rec = GetStrLine(pos.y);
    }
    if (found != NoBreak && lines < 2)
        return fail(ov::E_FAIL);  // a line count given too small for a text with a break
    const uint8_t firstKind = keepLineEnds && found != LineEndNone ? k0 : found;

    int64_t endLine = pos.y;
    int32_t endX = x;
    ov::HRESULT status = ov::S_OK;
    if (found == NoBreak) {
        std::u16string joined = prefix + std::u16string(p, size_t(end - p));
        status = rec->TryInsertString(this, joined.data(), int32_t(joined.size()), x, pos.y, nullptr);
        if (status != ov::S_OK)
            return fail(status);
        endX = x;
        lines = 1;
    } else {
        std::u16string first = prefix + std::u16string(p, size_t(breakAt - p));
        // The room of the tail and of the last piece is taken before the first change:
        // running out of memory then leaves the line as it was.
        const char16_t* const cursorAt = breakAt + (found == LineEndNone ? 0 : found == LineEndCrLf ? 2 : 1);
        const int64_t tailRoom = std::max<int64_t>(int64_t(rec->GetLength()) - x, 1) + 1;
        std::vector<char16_t> tail;
        tail.reserve(size_t(tailRoom));
        std::u16string last;
        last.reserve(prefix.size() + size_t(end - cursorAt) + size_t(tailRoom));
        status = rec->TryInsertString(this, first.data(), int32_t(first.size()), x, pos.y, nullptr);
        if (status != ov::S_OK)
            return fail(status);
        const int32_t length = rec->GetLength();
        // Between the CR and LF of a CR LF the tail is that LF, not text.
        const bool insideBreak = rec->GetLineEnd() == LineEndCrLf && x == length + 1;
        const int64_t t = x < length ? length - x : 1;
        tail.resize(size_t(t + 1));
        rec->SplitTail(this, x, pos.y, firstKind, tail.data(), t + 1);
        // The tail's length is known: a U+0000 in it is text, not its end.
        const int64_t tailLen = insideBreak ? 1 : x < length ? int64_t(length) - x : 0;
        // The line's marks go with its text: to the last line when text of the line follows
        // the insertion there, or the insertion is at the line's start (where a deletion
        // from column 0 put the marks of the line it joined), else they stay. Its place in
        // a filter goes with its start, as at a typed break.
        CTextMarks taken;
        if ((tailLen > 0 || insertAt.x == 0) && !insideBreak)
            taken = TakeMarksOfSplit(*this, *rec, insertAt.x);
        int64_t joinLen = -1;
        if (tailLen == 0 && k0 == LineEndNone && pos.y + 1 < GetLineCount())
            joinLen = GetLineLength(pos.y + 1, true);
        if (UsesTempFile())
            ReleasePendingLines();
        if (options.m_bProgress && m_pEditProgress)
            m_pEditProgress->Start(20000, lines, 534, false);

        const int64_t y = pos.y;
        int64_t added = 0;
        if (!m_aLines.InsertRange(y + 1, lines - 1)) {
            status = ov::E_OUTOFMEMORY;
        } else {
            added = lines - 1;
            ShiftLoadedForInsert(y + 1, added);
            const char16_t* cursor = cursorAt;
            const uint32_t splitOptions =
                (keepLineEnds ? SplitOption::KeepLineEnds : 0) | (options.m_bLfOnly ? SplitOption::LfOnly : 0);
            const int64_t firstNew = y + 1;
            const int64_t lastNew = y + lines - 1;
            if (!UsesTempFile()) {
                PrepareSplitHeap(end - cursor, lines - 1, int64_t(prefix.size()));
                status = prefix.empty() ? SplitToLinesArena2(firstNew, lastNew, cursor, end, k0, splitOptions,
                                                             options.m_bProgress, options.m_pKept)
                                        : SplitToLinesArena(firstNew, lastNew, cursor, end, k0, prefix, splitOptions,
                                                            options.m_bProgress, options.m_pKept);
            } else if (!prefix.empty()) {
                status = SplitToLinesTemp(firstNew, lastNew, cursor, end, k0, prefix, splitOptions,
                                          options.m_bProgress, options.m_pKept);
            } else {
                CStrLineFile& file = m_TempLineFile;
                const uint64_t at = file.m_nEnd;
                const uint64_t bytes = uint64_t(end - cursor) * 2;
                bool written = true;
                if (bytes > 0 && bytes <= uint64_t(DirectWriteBytes)) {
                    written = file.Write(at, cursor, uint32_t(bytes));
                } else if (bytes > 0) {
                    file.Flush(true);
                    written = file.WriteAt(at, cursor, bytes);
                }
                status = written ? SplitToLinesTempPos(firstNew, lastNew, cursor, end, k0, splitOptions, at,
                                                       options.m_bProgress, options.m_pKept)
                                 : ov::E_FAIL;
            }
            if (status == ov::S_OK) {
                if (!prefix.empty() && cursor < end)
                    last = prefix;
                last.append(cursor, size_t(end - cursor));
                endX = int32_t(last.size());
                last.append(tail.data(), size_t(tailLen));
                if (joinLen < 0 || int64_t(last.size()) + joinLen > SplitMaxLineUnits) {
                    uint64_t counter = 0;
                    CStrLine* lastRec = RecordAt(lastNew);
                    status = lastRec->StoreText(this, last.data(), int32_t(last.size()), &counter, ownEnd);
                    if (status == ov::S_OK)
                        PutTextMarks(*this, *lastRec, taken, false);
                } else {
                    m_aLines.DeleteRange(lastNew, lastNew + 1);
                    m_aLines.UpdateEnd();
                    ShiftLoadedForDelete(lastNew, lastNew + 1);
                    --added;
                    CStrLine* next = GetStrLine(lastNew);
                    int32_t at = 0;
                    if (!last.empty())
                        status = next ? next->TryInsertString(this, last.data(), int32_t(last.size()), at, lastNew,
                                                              nullptr)
                                      : ov::E_FAIL;
                    // Taken back by the failure below (to line y) when the join failed.
                    if (next && status == ov::S_OK)
                        PutTextMarks(*this, *next, taken, true);
                    --lines;
                }
                if (status == ov::S_OK) {
                    // The last piece ends on lastNew, also when it joined the cut line's
                    // continuation (which took that index).
                    endLine = lastNew;
                    AdjustDiffAfterInsert(endX, y + 1, lines - 1);
                }
            }
        }
        if (status != ov::S_OK) {
            // Take the added records out and give the first line its tail back.
            if (added > 0) {
                m_aLines.DeleteRange(y + 1, y + 1 + added);
                ShiftLoadedForDelete(y + 1, y + 1 + added);
            }
            if (CStrLine* line = GetStrLine(y)) {
                int32_t at = line->GetLength();
                if (tailLen > 0 && !insideBreak)
                    line->TryInsertString(this, tail.data(), int32_t(tailLen), at, y, nullptr);
                line->SetLineEnd(ownEnd);
                PutTextMarks(*this, *line, taken, true);
            }
            lines = 1;
            endLine = y;
            endX = x;
        }
    }
    if (status == ov::S_OK && crLfEnd) {
        CStrLine* last = GetStrLine(endLine);
        if (last && last->GetLineEnd() == LineEndLf && endX == last->GetLength()) {
            last->SetLineEnd(LineEndCrLf);
            last->MarkEdited(this);
            ++endX;
        }
    }
    if (status == ov::S_OK)
        ReCalcPos(false, start.y, endLine + 1, replay);
    // The other views follow: lines added after the insertion line move their carets.
    if (status == ov::S_OK && !IsInCompare()) {
        CDocUpdateInfo update;
        update.m_nFirst = start.y;
        update.m_nCurrent = start.y + 1;
        update.m_nLineDelta = endLine - start.y;
        update.m_nKind = 3;
        // A CR LF split first or a CR's break completed: the lines tell it.
        update.m_bSpan = insertAt.x == start.x && insertAt.y == start.y;
        update.m_ptFrom = update.m_ptOldEnd = start;
        update.m_ptNewEnd = {endX, endLine};
        if (GetEditState().m_bNotifyViews)
            NotifyViewsEdit(update);
        else
            FollowViewsQuietly(update);
        spanned.Told(update.m_bSpan);
    }

    CPointU endPos{endX, endLine};
    if ((lines <= 1 || !GetEditState().m_bHistoryOff) &&
        (endPos.y > start.y || (endPos.y == start.y && endPos.x > start.x))) {
        SaveHistory(start, endPos, undoFlags | 3, 0, undoText.c_str(), int64_t(undoText.size()), 0, !replay, revision,
                    &endPos);
    }
    // Also after a failure past the first piece: what was inserted stays, with its undo step.
    SetModifiedFlag(true);
    pos = endPos;
    if (!keepLineEnds)
        GetObserver()->OnUpdate(8);
    if (cut.load())
        GetObserver()->OnEditEvent(18);
    return status;
}

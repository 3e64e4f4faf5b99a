// CViewCore: line commands. Moving lines up and down (one block, or every block of the
// multi-selection), duplicating lines, and commenting, tabifying, splitting and joining the
// selected lines, with the caret and selection put back afterwards.
#include "core/view/view_core.h"

#include "core/document/edit/join_reach.h"
#include "core/document/history/history_checkpoint.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/caret_place.h"
#include "core/view/filter_limit_refusal.h"
#include "core/view/line_move_status.h"
#include "core/view/range_text.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t MoveUp = 0x0F12;

/// Records a move of one line past a block writes at most: its two lines-moved marks, the
/// temporary line break and its removal, the copy, the marks of the two lines before and
/// after, and the source's deletion, each with the records of its revisions and caret.
constexpr uint64_t MoveRecordsBound = 48;
/// Lines' texts a move's take-back writes and reads, in copies of the moved line: the copy
/// taken out, the source put back, and the lines about them.
constexpr uint64_t MoveTakeBackUnits = 4;

/// What a move did since it was opened, taken back through its own records (they stay the
/// step's undo records as long as the move stands).
class CMoveTakenBack {
public:
    /// room: what the move set aside for taking it back (given back as it is taken back).
    CMoveTakenBack(CDocCore& doc, CTakeBackRoom& room)
        : m_doc(doc), m_checkpoint(doc), m_point(CTakeBackPoint::Of(doc)), m_room(room)
    {
    }
    ~CMoveTakenBack() { m_checkpoint.Commit(); }
    CMoveTakenBack(const CMoveTakenBack&) = delete;
    CMoveTakenBack& operator=(const CMoveTakenBack&) = delete;

    /// Takes the move's changes back (changed: a part of it went in; an edit refused leaves
    /// its lines as they were): true when the lines are as they were, with no record of the
    /// move left; false when the records went with the history or their replay failed (the
    /// lines then stand as they are now, the history given up, the user told).
    bool Run(bool changed)
    {
        if (!changed) {
            m_checkpoint.Restore();
            return true;
        }
        return TakeBackRecordsAfter(m_doc, m_checkpoint, m_point, &m_room);
    }

private:
    CDocCore& m_doc;
    CHistoryCheckpoint m_checkpoint;
    CTakeBackPoint m_point;
    CTakeBackRoom& m_room;
};

/// The text of a line's line end; a line without one (the last) takes the line end of
/// the line above it, or the document's default.
std::u16string LineEndOf(CDocCore& doc, int64_t line, bool orDefault)
{
    static const char16_t* const ends[] = {u"\r\n", u"\r", u"\n", u""};
    uint8_t kind = doc.GetReturnType(line) & 3;
    if (kind == LineEndNone && orDefault)
        kind = line > 0 ? (doc.GetReturnType(line - 1) & 3) : (doc.m_byDefReturnType & 3);
    if (kind == LineEndNone && orDefault)
        kind = LineEndLf;
    return ends[kind];
}

using ov::ReadRange;

/// Whether moving the blocks [first, end) by one line, one after another in the order given
/// (each trading places with the line above or below it; the blocks apart from each other),
/// leaves lines that can be written back as the lines they are after every block: every line
/// keeps its own line end, and the line that stops being the range's last trades ends with
/// the one that becomes it; but a line ending in CR right above an empty line ending in LF
/// would read back as one line ending in CR LF (and a copy put in between them would join
/// them). 0, or why not (E_LINE_MOVE_JOINS_ENDS, or why the lines cannot be had).
ov::HRESULT MovesKeepTheirLines(CDocCore& doc, const std::vector<std::pair<int64_t, int64_t>>& blocks, bool up,
                                int64_t rangeEnd)
{
    const int64_t count = doc.GetLineCount();
    // The line's own end (none for the document's last line).
    const auto kindOf = [&](int64_t line) {
        const CStrLine* rec = doc.RecordAt(line);
        return rec ? uint8_t(rec->GetLineEnd() & LINE_END_MASK) : uint8_t(LineEndNone);
    };
    for (const auto& [first, end] : blocks) {
        const int64_t lo = up ? first - 1 : first, hi = up ? end - 1 : end;
        if (const ov::HRESULT loaded = doc.CheckLinesLoad(std::max<int64_t>(lo - 2, 0), std::min(hi + 2, count));
            loaded < 0)
            return loaded;
    }
    for (size_t moved = 1; moved <= blocks.size(); ++moved) {
        // The line at place p once the first moved blocks went: whether it is empty, its end.
        const auto shapeAt = [&](int64_t p) -> std::pair<bool, uint8_t> {
            for (size_t b = 0; b < moved; ++b) {
                const auto [first, end] = blocks[b];
                const int64_t lo = up ? first - 1 : first, hi = up ? end - 1 : end;
                if (p < lo || p > hi)
                    continue;
                const int64_t source = up ? first - 1 : end;
                const int64_t line = up ? (p == hi ? source : p + 1) : (p == lo ? source : p - 1);
                uint8_t kind = kindOf(line);
                if (up ? end == rangeEnd : end == rangeEnd - 1) {
                    if (line == source)
                        kind = kindOf(end - 1);
                    else if (line == end - 1)
                        kind = kindOf(source);
                }
                return {doc.GetLineLength(line, false) == 0, kind};
            }
            return {doc.GetLineLength(p, false) == 0, kindOf(p)};
        };
        for (size_t b = 0; b < moved; ++b) {
            const auto [first, end] = blocks[b];
            const int64_t lo = up ? first - 1 : first, hi = up ? end - 1 : end;
            // The pairs of lines that meet anew (or whose ends changed) about the block.
            for (const int64_t p : {lo - 1, lo, hi - 2, hi - 1, hi}) {
                if (p < 0 || p + 1 >= count)
                    continue;
                const auto above = shapeAt(p), below = shapeAt(p + 1);
                if (above.second == LineEndCr && below.first && below.second == LineEndLf)
                    return E_LINE_MOVE_JOINS_ENDS;
            }
        }
    }
    return 0;
}

/// Whether moving the block [first, end) one line past source changes no text: every line
/// of the block holds the source's text (sourceText, read as text) and its line end (the
/// range's last line aside, whose end stays where it is), and each is bookmarked as the
/// source is. A line that cannot be read counts as different (the move then reads what it
/// needs and tells).
template <class TBookmarked>
bool MoveChangesNothing(CDocCore& doc, int64_t first, int64_t end, int64_t source, const std::u16string& sourceText,
                        int64_t rangeEnd, TBookmarked&& bookmarked)
{
    // The ends of the lines taking part, the range's last aside, are all alike.
    const auto endOf = [&](int64_t line) { return uint8_t(doc.GetReturnType(line) & LINE_END_MASK); };
    const int64_t last = rangeEnd - 1;
    const uint8_t ends = endOf(source != last ? source : first);
    const bool sourceMark = bookmarked(source);
    std::u16string text;
    for (int64_t line = first; line < end; ++line) {
        if (doc.GetLineLength(line, false) != int64_t(sourceText.size()) || bookmarked(line) != sourceMark)
            return false;
        if (line != last && endOf(line) != ends)
            return false;
        text.clear();
        if (ReadRange(doc, {0, line}, {int64_t(sourceText.size()), line}, text) != 0 || text != sourceText)
            return false;
    }
    return true;
}

}  // namespace

int CViewCore::MoveLinesCore(IViewCoreHooks& hooks, uint16_t direction)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (doc.m_bReadOnly || doc.IsReading() || doc.IsFilterApplied() || d.m_bCellEdit)
        return 0;
    hooks.SelTypeChanged();
    const bool up = direction == MoveUp;
    if (InCellSelMode()) {
        const int64_t top = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
        const int64_t bottom = std::max(d.m_ptCellAnchor.y, d.m_ptCell.y);
        const int64_t left = std::min(d.m_ptCellAnchor.x, d.m_ptCell.x);
        const int64_t right = std::max(d.m_ptCellAnchor.x, d.m_ptCell.x);
        const uint8_t line = d.m_bLine;
        if (!MoveLineCore(hooks, direction, top, bottom + 1, {-1, -1}))
            return 0;
        const int64_t shift = up ? -1 : 1;
        hooks.JumpToCell({right, bottom + shift}, true, false);
        hooks.JumpToCell({left, top + shift}, false, true);
        d.m_bLine = line;
        hooks.TextEdited(2);
        return 1;
    }
    if (d.m_pSelArray)
        return MoveLineSelArrayCore(hooks, direction);
    int64_t first = d.m_ptLogicalCaret.y, end = first + 1;
    if (d.m_bSel) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        first = top.y;
        end = bottom.x == 0 && !d.m_bBox ? bottom.y : bottom.y + 1;
        end = std::max(end, first + 1);
    }
    return MoveLineCore(hooks, direction, first, end, d.m_ptLogicalCaret);
}

int CViewCore::MoveLineCore(IViewCoreHooks& hooks, uint16_t direction, int64_t first, int64_t end, CPointU caret)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool up = direction == MoveUp;
    int64_t top = 0, rangeEnd = doc.GetLineCount();
    doc.GetRestrictRange(top, rangeEnd, 0);
    const bool handleCaret = caret.y != -1;
    const uint8_t box = d.m_bBox, wordSel = d.m_bWordSel;
    const bool hadMode = d.m_nSelMode != 0;
    const bool hadSel = handleCaret && d.m_bSel;
    CPointU selTop = caret, selBottom = caret;
    if (hadSel)
        GetLogicalSelTopBottom(selTop, selBottom, false);
    const int64_t scrollX = d.m_ptScroll.x;
    const CPointU selStartBefore = d.m_ptSelStart, selEndBefore = d.m_ptSelEnd;
    hooks.BeginEdit(0);

    // Every line taking part ends with a line break: the range's last line gets one
    // for the time of the move.
    // A move that cannot happen is refused before the document changes.
    const bool possible = up ? first > top && end <= rangeEnd : first >= top && end < rangeEnd;
    bool tempBreak = false;
    auto bookmarked = [&](int64_t line) { return doc.GetNextBookmark(line - 1, line + 1) == line; };
    const bool needsBreak = possible && ((up && end == rangeEnd) || (!up && end == rangeEnd - 1));
    const int64_t source = up ? first - 1 : end;
    const int64_t destination = up ? end - 1 : first;
    const int64_t movedEnd = rangeEnd + (needsBreak ? 1 : 0);
    const bool moves = possible && source >= top && source < movedEnd - 1 && destination >= 0 &&
                       destination < movedEnd - 1;
    // The lines taking part are had before anything is recorded or changed, and the line
    // that changes sides is copied through the guarded read of a file read in place: a line
    // that cannot be had moves nothing (never as an empty line) and the user is told why;
    // memory that runs out for a long line leaves no temporary line break behind.
    std::u16string text;
    if (moves) {
        ov::HRESULT loaded = doc.CheckLinesLoad(std::min(first, source), std::max(end, source + 1));
        if (loaded >= 0)
            loaded = MovesKeepTheirLines(doc, {{first, end}}, up, rangeEnd);
        if (loaded >= 0)
            loaded = ReadRange(doc, {0, source}, {doc.GetLineLength(source, false), source}, text);
        if (loaded < 0) {
            hooks.EndEdit(0);
            hooks.ReportError(loaded);
            return 0;
        }
        text.reserve(text.size() + 2);
    }
    // Lines that trade places with equal lines change no text: the caret and the selection
    // go with the block as after a move, but nothing is recorded, and the modified flag and
    // what Redo offers stay as they were.
    const bool unchanged = moves && MoveChangesNothing(doc, first, end, source, text, rangeEnd, bookmarked);
    const int64_t rangeEndBefore = rangeEnd;
    // The step opens with the caret and selection as they are, before the temporary line
    // break: Undo gives them back last. (Several blocks moved at once share the one record
    // their command made before the first.)
    // The room for every record of the move (the caret the last step left, the step's own
    // caret and the move's records) is taken before anything is recorded: a record that
    // finds none would give the history up.
    // So is the room for taking the move back: memory that runs out inside it may stay short.
    CTakeBackRoom room;
    if (moves && !unchanged &&
        (!doc.TakeRoomBeforeChange(MoveRecordsBound + (handleCaret ? 2 : 0), nullptr, 0) ||
         !room.Take(MoveRecordsBound, MoveTakeBackUnits * (uint64_t(text.size()) + 2)))) {
        hooks.EndEdit(0);
        hooks.ReportError(ov::E_OUTOFMEMORY);
        return 0;
    }
    std::optional<CHistoryCheckpoint> checkpoint;
    if (moves && handleCaret && !unchanged) {
        checkpoint.emplace(doc);
        SaveHistorySel(0);
    }
    // The other views hear of the move as lines moved, not as the copy put in and the source
    // taken out (their points on the lines that trade places stay on their text); the two
    // marks around its records tell the same to Undo and to Redo.
    const int64_t by = up ? -1 : 1;
    const bool telling = moves && !unchanged;
    const CHistoryMark openingMark = doc.m_UndoList.Mark();
    // Ends the move's scope however the move ends: the lines moved, or stopped part-way
    // (the edits made told as lines changed, and the opening mark, when it is still there
    // with the records after it, telling a replay nothing).
    struct CMoveTold {
        CDocCore& doc;
        bool open = false;
        CHistoryMark mark;
        CDocUpdateInfo told;
        ~CMoveTold() { End(); }
        void End()
        {
            if (!std::exchange(open, false))
                return;
            if (told.m_nMovedBy != 0)
                return doc.EndLinesMove(told);
            const size_t at = doc.m_UndoList.IndexOf(mark);
            if (at != CHistoryList::Gone && at < doc.m_UndoList.Size() && doc.m_UndoList[at].Op() == HistoryOp::Nothing &&
                (doc.m_UndoList[at].flag & HistoryFlag::LinesMoved))
                doc.m_UndoList[at].bottomX = 0;
            // The lines changed from the move's top by what the count became since it opened.
            doc.EndStoppedLinesMove();
        }
    } moveTold{doc, false, openingMark, {}};
    if (telling) {
        doc.SaveHistoryLinesMoved(first + by, end + by, -by);
        doc.BeginLinesMove(std::min(first, source));
        moveTold.open = true;
    }
    // Where the move's changes begin: a move that fails after a change is taken back from
    // here through its own records, so that no line is left doubled and no temporary break
    // stays behind.
    std::optional<CMoveTakenBack> takeBack;
    if (telling)
        takeBack.emplace(doc, room);
    // The line ends go with their lines, but the end that closes the range (none at the end
    // of the document, else the break before the line after a narrowed part) stays where it
    // is: the line that becomes the range's last takes it, and the line that stops being
    // last takes that line's end. So the temporary break takes the kind of the break the
    // move takes away again (the source's moving up, the block's last line's moving down).
    // The kind is named here on purpose, not left to the split line's kind: that would give
    // the temporary break the kind of the line above a last line without an end, and so
    // change the end of a line the user never moved (a block moved up from the end of
    // "a CR, b CR LF, c" would lose the CR).
    if (needsBreak && !unchanged) {
        // (Put at the line's end, the break leaves the line its marks.)
        const int64_t last = rangeEnd - 1;
        const uint8_t kind = uint8_t(doc.GetReturnType(up ? source : end - 1) & LINE_END_MASK);
        const int64_t linesBefore = doc.GetLineCount();
        const int32_t memory = ov::RunGivingUpOnNoMemory(
            [&] { doc.InsertCharLogical({doc.GetLineLength(last, false), last}, u'\n', kind, true); });
        if (doc.GetLineCount() != linesBefore + 1 || memory != 0) {
            // The break was refused (memory ran out, told here or where it was refused):
            // nothing moves, and the step's caret record goes.
            if (takeBack && !takeBack->Run(false)) {
                hooks.EndEdit(0);
                return 0;
            }
            takeBack.reset();
            if (checkpoint)
                checkpoint->Restore();
            hooks.EndEdit(0);
            if (memory != 0)
                hooks.ReportError(memory);
            else
                hooks.BeepKind(0);
            return 0;
        }
        ++rangeEnd;
        tempBreak = true;
    }
    bool moved = unchanged, failed = false, copied = false, breakStays = false;
    int32_t noMemory = 0;
    if (moves && !unchanged) {
        const bool sourceMark = bookmarked(source);
        // Its line end as it is now (the temporary break's, for the last line).
        text += LineEndOf(doc, source, false);
        // The copy goes in at its new place before the line leaves the old one: an
        // insertion that fails (memory run out) leaves the line where it was, never lost.
        const int64_t insertLine = up ? end : first;
        const bool insertMark = bookmarked(insertLine);
        const int64_t linesBefore = doc.GetLineCount();
        CPointU at{0, insertLine};
        // The text ends at its own length: a U+0000 in the line is text. (The window hears
        // of the caret inside the scope: its own work may run out of memory too.)
        ov::HRESULT inserted = 0;
        noMemory = ov::RunGivingUpOnNoMemory([&] {
            hooks.SetLogicalCaret(at, false);
            inserted = doc.InsertTypedStringLogical(at, text.c_str(), 1, false, false, false, 0, nullptr,
                                                    text.data() + text.size(), false, 0, false, false);
        });
        const int64_t grown = doc.GetLineCount() - linesBefore;
        if (noMemory != 0) {
            // Told below, once the temporary break is gone.
            failed = true;
        } else if (inserted < 0 || grown != 1) {
            // The insertion told its own failure.
            hooks.BeepKind(0);
            failed = true;
        } else {
            copied = true;
            // The line the copy went above keeps its own bookmark (it went down with the
            // line's text); the copy takes the source's. The marks before and after are
            // recorded: Undo gives back those of before as the copy goes again, Redo those
            // of after as it comes back.
            doc.SaveHistoryLineMarks(insertLine, insertLine + 2);
            doc.BookmarkToggle(insertLine, sourceMark ? 1 : 0);
            if (grown == 1)
                doc.BookmarkToggle(insertLine + 1, insertMark ? 1 : 0);
            doc.SaveHistoryLineMarks(insertLine, insertLine + 2);
            const int64_t from = source >= insertLine ? source + grown : source;
            // The caret waits on a line that stays inside the range as the source goes.
            // Memory that runs out there (the window's work on the caret) or inside the
            // deletion stops the move, which is taken back below: the copy never stays
            // beside its source. (A deletion refused may answer as if it were made: the
            // count tells.)
            int deleted = 0;
            noMemory = ov::RunGivingUpOnNoMemory([&] {
                hooks.SetLogicalCaret({0, std::min(insertLine, from)}, false);
                deleted = DeleteLineCore(hooks, from, from);
            });
            if (noMemory == 0 && (deleted != 1 || doc.GetLineCount() != linesBefore)) {
                hooks.BeepKind(0);
                failed = true;
            } else if (noMemory != 0) {
                failed = true;
            } else {
                moved = true;
            }
        }
    }
    // The block follows its lines.
    auto follow = [&](CPointU p) {
        if (!moved)
            return p;
        if (up)
            return CPointU{p.x, p.y - 1};
        if (needsBreak && p.y + 1 >= rangeEndBefore)
            return CPointU{doc.GetLineLength(p.y, false), p.y};
        return CPointU{p.x, p.y + 1};
    };
    const CPointU newTop = follow(selTop), newBottom = follow(selBottom), newCaret = follow(caret);
    if (tempBreak) {
        // Take the temporary line break away again, moved or not.
        // (The line keeps its marks: nothing of the empty line below is left.)
        const int64_t last = rangeEnd - 1;
        const int64_t linesBefore = doc.GetLineCount();
        CPointU from{doc.GetLineLength(last - 1, false), last - 1};
        const int32_t memory = ov::RunGivingUpOnNoMemory(
            [&] { doc.DeleteStringLogical(from, {doc.GetLineLength(last, false), last}, false, 0, false); });
        if (doc.GetLineCount() != linesBefore - 1) {
            // The break stays: the move is taken back below.
            noMemory = noMemory != 0 ? noMemory : (memory != 0 ? memory : int32_t(ov::E_OUTOFMEMORY));
            moved = false;
            breakStays = true;
        }
    }
    if (telling) {
        if (moved) {
            doc.SaveHistoryLinesMoved(first + by, end + by, -by);
            moveTold.told = LinesMoved(first, end, by);
        }
        moveTold.End();
    }
    // A move that stopped (the copy, its source or the temporary break refused) takes back
    // what it did: the lines as they were. Where that fails too, the lines stay as they are
    // now without the history, and the user was told so.
    if (takeBack && !moved && !takeBack->Run(copied || breakStays)) {
        checkpoint.reset();
        hooks.EndEdit(0);
        return 0;
    }
    // The window's work on what the move did (its scroll, its text, its caret) may run out of
    // memory: the lines stay as they now are all the same, their caret and selection are
    // put, and the user is told once they are.
    int32_t windowMemory = 0;
    const auto tellWindow = [&](auto&& tell) {
        if (const int32_t memory = ov::RunGivingUpOnNoMemory(tell); memory != 0)
            windowMemory = memory;
    };
    if (noMemory != 0 || (failed && checkpoint)) {
        // The line stayed where it was (told where it was refused, or below for memory). A
        // move of its own leaves no step; a block of several moved at once lets its command
        // keep what the blocks before it moved.
        if (!checkpoint)
            throw std::bad_alloc();
        checkpoint->Restore();
        tellWindow([&] { hooks.ScrollToColumn(int32_t(scrollX)); });
        tellWindow([&] { hooks.EndEdit(0); });
        // The selection as it was: the source's deletion selects the line it takes out, and
        // a deletion stopped inside (memory run out) leaves that selection behind.
        d.m_bSel = hadSel ? 1 : 0;
        if (hadSel) {
            d.m_bBox = box;
            d.m_bWordSel = wordSel;
            d.m_nSelMode = hadMode ? 1 : 0;
            d.m_ptSelStart = selStartBefore;
            d.m_ptSelEnd = selEndBefore;
        }
        tellWindow([&] { hooks.SetLogicalCaretPosCurr(caret, 0x47); });
        noMemory = noMemory != 0 ? noMemory : windowMemory;
        if (noMemory != 0)
            hooks.ReportError(noMemory);
        return noMemory;
    }
    if (moved || failed)
        tellWindow([&] { hooks.ScrollToColumn(int32_t(scrollX)); });
    tellWindow([&] { hooks.EndEdit(0); });
    if (handleCaret && (moved || failed)) {
        if (hadSel) {
            d.m_bSel = 1;
            d.m_bBox = box;
            d.m_bWordSel = wordSel;
            d.m_nSelMode = hadMode ? 1 : 0;
            d.m_ptSelStart = newTop;
            d.m_ptSelEnd = newBottom;
        }
        ov::ShowFoldedCaretLine(doc, d, newCaret);  // moved lines are put by text: a fold over them opens
        tellWindow([&] { hooks.SetLogicalCaretPosCurr(newCaret, 0x47); });
    }
    if (moved && !unchanged) {
        const int64_t shift = up ? -1 : 1;
        tellWindow([&] { hooks.LinesEdited(std::min(first, first + shift), std::max(end, end + shift)); });
    }
    if (windowMemory != 0)
        hooks.ReportError(windowMemory);
    return moved ? 1 : 0;
}

int CViewCore::MoveLineSelArrayCore(IViewCoreHooks& hooks, uint16_t direction)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const bool up = direction == MoveUp;
    int64_t top = 0, rangeEnd = doc.GetLineCount();
    doc.GetRestrictRange(top, rangeEnd, 0);
    if (!HasSels())
        return 0;
    const std::vector<CSel> kept = *Sels();
    auto blockEnd = [](const CSel& s) { return s.IsEmpty() || s.m_nEndPos > 0 ? s.m_nEndLine + 1 : s.m_nEndLine; };
    if (!up && blockEnd(kept.front()) >= rangeEnd)
        return 0;
    if (up && kept.back().m_nStartLine <= top)
        return 0;
    // Blocks of lines, bottom-first; touching blocks merge.
    std::vector<std::pair<int64_t, int64_t>> blocks;
    for (const CSel& s : kept) {
        const int64_t first = s.m_nStartLine, end = std::max(blockEnd(s), first + 1);
        if (!blocks.empty() && end >= blocks.back().first) {
            blocks.back().first = std::min(blocks.back().first, first);
            continue;
        }
        blocks.emplace_back(first, end);
    }
    // A move some block of which could not be written back as its lines is refused before
    // any block moves.
    std::vector<std::pair<int64_t, int64_t>> order = blocks;
    if (up)
        std::reverse(order.begin(), order.end());
    if (const ov::HRESULT keep = MovesKeepTheirLines(doc, order, up, rangeEnd); keep < 0) {
        hooks.ReportError(keep);
        return 0;
    }
    const uint8_t box = d.m_bBox;
    // The room for taking back the blocks moved before one that fails is set aside before
    // any moves: memory that runs out inside a block may stay short.
    uint64_t sourceUnits = 0;
    for (const auto& [first, end] : blocks)
        sourceUnits += uint64_t(doc.GetLineLength(up ? first - 1 : end, false)) + 2;
    // So is the room for the step's records (its selections' and every block's): a record
    // that finds none would give the history up.
    CTakeBackRoom room;
    if (!doc.TakeRoomBeforeChange(uint64_t(kept.size()) + 2 + MoveRecordsBound * blocks.size(), nullptr, 0) ||
        !room.Take(MoveRecordsBound * blocks.size(), MoveTakeBackUnits * sourceUnits)) {
        hooks.ReportError(ov::E_OUTOFMEMORY);
        return 0;
    }
    // Blocks that all trade places with equal lines change no text: their carets go with
    // them, and the caret record goes again, so that no empty step is left.
    CHistoryCheckpoint checkpoint(doc);
    SaveHistorySel(0);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    // The selections come back as they were when no block moves (a move refused, memory
    // run out): their copy is made before they go.
    struct CSelsBack {
        CViewData& d;
        std::unique_ptr<std::vector<CSel>> sels;
        CPointU start, end;
        uint8_t box;
        ~CSelsBack()
        {
            if (!sels || d.m_pSelArray)
                return;
            d.m_pSelArray = sels.release();
            d.m_iCurSel = -1;
            d.m_bSel = 1;
            d.m_bBox = box;
            d.m_ptSelStart = start;
            d.m_ptSelEnd = end;
        }
    } selsBack{d, std::make_unique<std::vector<CSel>>(kept), d.m_ptSelStart, d.m_ptSelEnd, box};
    const CPointU caretBefore = d.m_ptLogicalCaret;
    hooks.EditDeselect();
    // A block that runs out of memory or is refused takes back every block moved before it
    // through their own records: the lines, the history and the carets as they were (the
    // blocks before it stayed moved, and a block stopped left its opening mark as a step).
    const CTakeBackPoint point = CTakeBackPoint::Of(doc);
    bool refused = false;
    const int32_t memory = ov::RunGivingUpOnNoMemory([&] {
        if (up) {
            for (auto it = blocks.rbegin(); it != blocks.rend() && !refused; ++it)
                refused = !MoveLineCore(hooks, direction, it->first, it->second, {-1, -1});
        } else {
            for (auto b = blocks.begin(); b != blocks.end() && !refused; ++b)
                refused = !MoveLineCore(hooks, direction, b->first, b->second, {-1, -1});
        }
    });
    if (memory != 0 || refused) {
        // (A block refused told why; memory run out is told here.)
        if (!TakeBackRecordsAfter(doc, checkpoint, point, &room))
            return 0;
        d.m_ptLogicalCaret = caretBefore;
        (void)ov::RunGivingUpOnNoMemory([&] { hooks.SetLogicalCaretPosCurr(caretBefore, 0x47); });
        if (memory != 0)
            hooks.ReportError(memory);
        return 0;
    }
    // The selections' copy made before the change is the moved selections' array: nothing
    // is allocated once the lines moved.
    std::unique_ptr<std::vector<CSel>> placed = std::move(selsBack.sels);
    // (Without history the blocks that moved left no records: the step stands.)
    const CEditState& state = doc.GetEditState();
    if (doc.m_UndoList.EndsAt(recorded) && !state.m_bHistoryOff && !state.m_bHistoryLost)
        checkpoint.Restore();
    else
        checkpoint.Commit();
    if (!d.m_pSelArray) {
        const int64_t shift = up ? -1 : 1;
        auto* sels = placed.release();
        // A selection that ended at the start of the line after its block ends, once the
        // block is the last, at the end of the document.
        const int64_t lines = doc.GetLogicalLines();
        auto shifted = [&](int64_t& line, int32_t& pos) {
            line += shift;
            if (line >= lines) {
                line = lines - 1;
                pos = doc.GetLineLength(line, false);
            }
        };
        for (CSel& s : *sels) {
            shifted(s.m_nStartLine, s.m_nStartPos);
            shifted(s.m_nEndLine, s.m_nEndPos);
            shifted(s.m_nCaretLine, s.m_nCaretPos);
        }
        d.m_pSelArray = sels;
        d.m_iCurSel = -1;
        d.m_bSel = 1;
        d.m_bBox = box;
        ov::ShowFoldedCaretLine(doc, d, SelEnd(sels->front()));
        // (The window's work on them may run out of memory: the moves stand, told.)
        int32_t windowMemory =
            ov::RunGivingUpOnNoMemory([&] { hooks.SetLogicalCaretPosCurr(SelEnd(sels->front()), 0x41); });
        d.m_ptSelStart = box ? SelStart(sels->back()) : SelStart(sels->front());
        d.m_ptSelEnd = SelEnd(sels->front());
        if (const int32_t told = ov::RunGivingUpOnNoMemory(
                [&] { hooks.LinesEdited(sels->back().m_nStartLine, sels->front().m_nEndLine); });
            told != 0)
            windowMemory = told;
        if (windowMemory != 0)
            hooks.ReportError(windowMemory);
    }
    return 1;
}

void CViewCore::DuplicateLineCore(IViewCoreHooks& hooks, bool extend)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    // The copy adds lines: the filter limit keeps the lines as they are.
    if (ov::RefusedByFilterLimit(hooks))
        return;
    int64_t top = 0, rangeEnd = doc.GetLineCount();
    doc.GetRestrictRange(top, rangeEnd, 0);
    const bool cellMode = InCellSelMode();
    const CPointU caret = d.m_ptLogicalCaret;
    CPointU from, at;
    std::u16string prefix;
    // The block [from, column 0 of the next line); at the range's last line, its end
    // and a line break before the copy.
    auto lineBlock = [&](int64_t firstLine, int64_t lastLine) {
        from = {0, firstLine};
        if (lastLine + 1 < rangeEnd) {
            at = {0, lastLine + 1};
        } else {
            at = {doc.GetLineLength(lastLine, false), lastLine};
            prefix = LineEndOf(doc, lastLine, true);
        }
    };
    const bool withSel = !cellMode && d.m_bSel;
    if (cellMode) {
        lineBlock(std::min(d.m_ptCellAnchor.y, d.m_ptCell.y), std::max(d.m_ptCellAnchor.y, d.m_ptCell.y));
    } else if (!d.m_bSel) {
        lineBlock(caret.y, caret.y);
    } else {
        if (!SelInsideRestrict())
            return;
        CPointU selTop, selBottom;
        GetLogicalSelTopBottom(selTop, selBottom, false);
        from = {0, selTop.y};
        const bool stream = !d.m_bBox && !d.m_pSelArray;
        if (selBottom.x > 0 || (!stream && selBottom.y + 1 >= rangeEnd)) {
            at = {doc.GetLineLength(selBottom.y, false), selBottom.y};
            prefix = LineEndOf(doc, selBottom.y, true);
        } else if (stream) {
            at = selBottom;
        } else {
            at = {0, selBottom.y + 1};
        }
    }
    // The copy is read before anything is recorded: a refused or unreadable duplicate
    // leaves no undo step behind.
    // The copy is of what the user sees: the lines the filter hides stay out of it.
    std::u16string copy = prefix;
    if (const ov::HRESULT read = ReadRange(doc, from, at, copy, doc.IsFilterApplied()); read != 0 || copy.empty()) {
        // A copy that failed is told in words (no memory for the lines' text); the lines
        // that cannot be had are told by the command.
        if (read < 0 && doc.CheckLinesLoad(from.y, at.y + 1) >= 0)
            hooks.ReportError(read);
        return;
    }
    // A CR right before an LF would read back as one CR LF line end, a line lost: a copy that
    // would make one where it goes in (after a CR line's end, or before an empty LF line) is
    // refused before anything is recorded.
    {
        const auto endOf = [&](int64_t line) {
            const CStrLine* rec = doc.RecordAt(line);
            return rec ? uint8_t(rec->GetLineEnd() & LINE_END_MASK) : uint8_t(LineEndNone);
        };
        const bool crBefore = prefix.empty() ? at.x == 0 && at.y > 0 && endOf(at.y - 1) == LineEndCr
                                             : prefix.back() == u'\r';
        const bool lfAfter = prefix.empty() && at.x == 0 && at.y < doc.GetLineCount() &&
                             doc.GetLineLength(at.y, false) == 0 && endOf(at.y) == LineEndLf;
        if ((crBefore && copy.size() > prefix.size() && copy[prefix.size()] == u'\n') ||
            (lfAfter && copy.back() == u'\r')) {
            hooks.ReportError(E_LINE_MOVE_JOINS_ENDS);
            return;
        }
    }
    // An insertion that fails takes its selection record back: no step is left.
    CHistoryCheckpoint checkpoint(doc);
    SaveHistorySel(0);
    const CPointU keptStart = d.m_ptSelStart, keptEnd = d.m_ptSelEnd;
    const uint8_t keptBox = d.m_bBox;
    const bool keptArray = withSel && d.m_pSelArray;
    const std::vector<CSel> keptSels = keptArray ? *d.m_pSelArray : std::vector<CSel>{};
    if (withSel) {
        hooks.EditDeselect();
        hooks.SetLogicalCaret(at, false);
    }
    const CPointU insertAt = at;
    CPointU endPos = at;
    // The copy ends at its own length: a U+0000 in the line is text.
    CDocCore::CInsertOptions whole;
    whole.m_pEnd = copy.data() + copy.size();
    if (doc.InsertStringLogical(endPos, copy.c_str(), false, false, false, 0, 0, whole) < 0) {
        checkpoint.Restore();
        if (withSel) {
            d.m_ptSelStart = keptStart;
            d.m_ptSelEnd = keptEnd;
            d.m_bSel = 1;
            d.m_bBox = keptBox;
            if (keptArray && !d.m_pSelArray)
                d.m_pSelArray = new std::vector<CSel>(keptSels);
        }
        hooks.SetLogicalCaretPosCurr(caret, 0x41);
        return;
    }
    const CPointU copyStart = prefix.empty() ? insertAt : CPointU{0, insertAt.y + 1};
    if (cellMode) {
        const int64_t rows = std::abs(d.m_ptCellAnchor.y - d.m_ptCell.y) + 1;
        const int64_t topRow = std::min(d.m_ptCellAnchor.y, d.m_ptCell.y);
        const int32_t lastColumn = std::max<int32_t>(int32_t(doc.m_anSepPos.size()) - 1, 0);
        hooks.SearchDeselect();
        d.m_ptCell = {0, extend ? topRow : topRow + rows};
        d.m_ptCellAnchor = {lastColumn, topRow + 2 * rows - 1};
        d.m_nRememberedCellX = 0;
        d.m_nSelColFirst = 0;
        d.m_nSelColLast = lastColumn;
        d.m_bLine = 0;
        hooks.SetLogicalCaretPosCurr(doc.CellToLogical(d.m_ptCellAnchor, nullptr), 0x41);
        hooks.InvalidateSel();
        hooks.TextEdited(4);
        return;
    }
    if (withSel) {
        hooks.SetSel(true);
        d.m_ptSelStart = extend ? from : copyStart;
        d.m_ptSelEnd = endPos;
        hooks.TextEdited(1);
        ov::ShowFoldedCaretLine(doc, d, endPos);  // the copy is put by text: a fold over it opens
        hooks.SetLogicalCaretPosCurr(endPos, 7);
        return;
    }
    ov::ShowFoldedCaretLine(doc, d, {caret.x, caret.y + 1});
    hooks.SetLogicalCaretPosCurr({caret.x, caret.y + 1}, 7);
}

void CViewCore::EditCommentCore(IViewCoreHooks& hooks, bool comment)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (d.m_bSel && d.m_bBox && !d.m_pSelArray)
        SetSelArrayCore(hooks, false);
    // Every line the command looks at loads first: one that cannot is not a line without
    // a comment to skip, so nothing is changed and the user is told why.
    int64_t first = d.m_ptLogicalCaret.y, last = d.m_ptLogicalCaret.y;
    if (HasSels()) {
        for (const CSel& s : *Sels()) {
            first = std::min({first, s.m_nStartLine, s.m_nEndLine});
            last = std::max({last, s.m_nStartLine, s.m_nEndLine});
        }
    } else if (d.m_bSel) {
        first = std::min({first, d.m_ptSelStart.y, d.m_ptSelEnd.y});
        last = std::max({last, d.m_ptSelStart.y, d.m_ptSelEnd.y});
    }
    if (const ov::HRESULT loaded = doc.CheckLinesLoad(first, last + 1); loaded < 0) {
        hooks.ReportError(loaded);
        return;
    }
    // The step opens with the caret and selections as they are, so that Undo gives them
    // back; a command that comments nothing takes the record back and leaves Redo as it was.
    CHistoryCheckpoint checkpoint(doc);
    SaveHistorySel(0);
    if (HasSels()) {
        if (!doc.CommentSelArray(*Sels(), comment)) {
            checkpoint.Restore();
            return;
        }
        checkpoint.Commit();
        if (HasSels()) {
            const CPointU end = SelEnd(Sels()->front());
            hooks.SetLogicalCaretPosCurr(end, 0x41);
            hooks.LinesEdited(Sels()->back().m_nStartLine, d.m_ptLogicalCaret.y + 1);
        }
        return;
    }
    if (d.m_bSel) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        int shift = 0;
        if (!doc.CommentLogical(bottom, top, comment, shift)) {
            checkpoint.Restore();
            return;
        }
        checkpoint.Commit();
        d.m_ptSelStart = top;
        d.m_ptSelEnd = bottom;
        hooks.SetLogicalCaretPosCurr(d.m_ptSelEnd, 0x41);
        if (PosEqual(top, bottom))
            hooks.SetSel(false);
    } else {
        const int64_t line = d.m_ptLogicalCaret.y;
        CPointU end{doc.GetLineLength(line, false), line};
        CPointU start{0, line};
        int shift = int(d.m_ptLogicalCaret.x);
        if (!doc.CommentLogical(end, start, comment, shift)) {
            checkpoint.Restore();
            return;
        }
        checkpoint.Commit();
        hooks.SetLogicalCaretPosCurr({std::max(shift, 0), line}, 0x41);
    }
    doc.SetModifiedFlag(true);
    doc.NotifyViews(0);
}

int CViewCore::TabifyCore(IViewCoreHooks& hooks, bool toTabs, bool whole)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (InCellSelMode())
        return 0;
    if (!whole && (!SelInsideRestrict() || !d.m_bSel))
        return 0;
    // The step opens with the caret and selections as they are, so that Undo gives them
    // back; a conversion that changes nothing takes the record back and leaves Redo as it was.
    CHistoryCheckpoint checkpoint(doc);
    SaveHistorySel(0);
    CPointU noted, notedTop;
    bool changed = false;
    if (whole) {
        // Every line, those outside a narrowed part too (Undo of them waits until the
        // document is widened again).
        noted = doc.LogicalToView(d.m_ptLogicalCaret, false, false);
        changed = doc.TabifySelLogical(0, doc.GetLineCount(), toTabs);
    } else {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        const int64_t end = bottom.x > 0 ? bottom.y + 1 : bottom.y;
        if (d.m_bBox || d.m_pSelArray) {
            doc.EditDeselectAll(true);
            if (d.m_pSelArray)
                DeleteSelArray();
            d.m_bBox = 0;
            hooks.SetSel(true);
            d.m_ptSelStart = top;
            d.m_ptSelEnd = bottom;
        }
        noted = doc.LogicalToView(bottom, false, false);
        notedTop = doc.LogicalToView(top, false, false);
        changed = doc.TabifySelLogical(top.y, end, toTabs);
    }
    if (changed) {
        checkpoint.Commit();
        const CPointU pos = doc.ViewToLogical(noted, 0, -1);
        hooks.SetLogicalCaret(pos, d.m_bCaretRowEnd != 0);
        // Both ends of the selection stay on their screen columns: a start kept at its
        // old index could stand past the end of its shortened line.
        if (!whole) {
            d.m_ptSelStart = doc.ViewToLogical(notedTop, 0, -1);
            d.m_ptSelEnd = pos;
        }
        doc.UpdateClearColor(0, nullptr, false);
    } else {
        checkpoint.Restore();
    }
    return 1;
}

int CViewCore::CrWrapCore(IViewCoreHooks& hooks, bool split, bool flag, uint32_t flags, bool* partly)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    if (!SelInsideRestrict())
        return 0;
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, false);
    // A join with no line break to take out records nothing (its answer and caret are those
    // of a join that changed nothing), so memory short answers as memory enough.
    const bool nothing = !split && ov::JoinsNoLine(top.y, bottom.x, bottom.y);
    // A split or join that changes nothing takes its selection record back and leaves the
    // redo list as it was (the record cleared it).
    CHistoryCheckpoint checkpoint(doc);
    if (!nothing)
        SaveHistorySel(0);
    const CHistoryMark recorded = doc.m_UndoList.Mark();
    const bool modifiedBefore = doc.m_bModified != 0;
    hooks.BeginEdit(0x0A0D);
    const ov::HRESULT status =
        split ? doc.InsertCrWrapLogical(top, bottom, flag) : doc.DeleteCrWrapLogical(top, bottom, flags, u"");
    d.m_ptSelStart = top;
    d.m_ptSelEnd = bottom;
    hooks.SetLogicalCaretPosCurr(bottom, 0x41);
    // The selection record goes again only when the document reports no change (or failed
    // before recording anything): a failure after a change keeps its records.
    // Without history the modified flag tells a failure after a change.
    if (partly)
        *partly = status < 0 && (!doc.m_UndoList.EndsAt(recorded) || (!modifiedBefore && doc.m_bModified != 0));
    if (status > 0 || (status < 0 && doc.m_UndoList.EndsAt(recorded)))
        checkpoint.Restore();
    else
        checkpoint.Commit();
    hooks.EndEdit(0);
    return status < 0 ? int(status) : 1;
}

int CViewCore::InsertCrWrapCore(IViewCoreHooks& hooks, bool flag) { return CrWrapCore(hooks, true, flag, 0); }

int CViewCore::DeleteCrWrapCore(IViewCoreHooks& hooks, uint32_t flags, bool* partly)
{
    return CrWrapCore(hooks, false, false, flags, partly);
}

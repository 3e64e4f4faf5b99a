// Undo and redo: one group of history records replayed backwards with the ordinary edit
// primitives (which record their inverse into the opposite list), with the caret,
// selections, modified flag and line marks put back. Caret and selection records go to the
// opposite list as they are: a group recorded with the state before the step and the
// state after it gives the one on undo and the other on redo.

#include "core/document/cells/column_layout_step.h"
#include "core/document/doc_core.h"
#include "core/document/edit/kept_breaks.h"

#include "core/document/history/caret_record_flags.h"
#include "core/document/history/listed_lines.h"
#include "core/document/history/piece_run.h"
#include "core/document/history/range_text.h"
#include "core/document/history/replace_history.h"
#include "core/document/history/replay_clock.h"
#include "core/document/history/replay_rollback.h"
#include "core/document/history/text_spare.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace {

constexpr int64_t ProgressRecords = 20000;
constexpr int64_t ProgressMs = 500;
/// The message when memory ran out inside a replay that had changed the text.
constexpr uint32_t UndoNoMemoryMessage = 1461;
/// A step whose undo record is damaged: refused, the text kept.
constexpr uint32_t HistoryDamagedMessage = 1462;

std::atomic<ov::history::ReplayClock> g_pfnReplayClock{nullptr};

int64_t NowMs()
{
    return ov::history::ReplayNowMs();
}

/// The line-end argument of a re-inserted line break (bits 18, 19 and 24).
uint8_t LineEndOfRecord(uint32_t flag)
{
    if (flag & HistoryFlag::LineBreak)
        return 0xFE;
    if (flag & HistoryFlag::LineEndCr)
        return LineEndCr;
    if (flag & HistoryFlag::LineEndLf)
        return LineEndLf;
    return LineEndCrLf;
}

/// Operations that may lie outside the narrowed range.
bool MayLieOutside(uint32_t op)
{
    return op == HistoryOp::HiddenRun || op == HistoryOp::RevisionRun || op == HistoryOp::CsvMode ||
           op == HistoryOp::SharedText || op == HistoryOp::Columns || op == HistoryOp::Selection;
}

/// Operations after which no line mark is restored.
bool KeepsLineMarks(uint32_t op)
{
    return op == HistoryOp::HiddenRun || op == HistoryOp::RevisionRun || op == HistoryOp::CsvMode ||
           op == HistoryOp::Selection || op == HistoryOp::Caret || op == HistoryOp::Marker ||
           op == HistoryOp::SharedText || op == HistoryOp::Replacement || op == HistoryOp::Nothing ||
           op == HistoryOp::Columns;  // its positions are column arguments
}

/// Records of the ordinary edits: texts put in or taken out, and the line marks, carets and
/// selections recorded beside them.
bool IsOrdinaryEditRecord(uint32_t op)
{
    return (op <= HistoryOp::DeleteText && op != HistoryOp::Nothing) || op == HistoryOp::HiddenRun ||
           op == HistoryOp::RevisionRun || op == HistoryOp::Selection || op == HistoryOp::Caret ||
           op == HistoryOp::Marker;
}

/// Outputs and working state of one replay.
struct CReplay {
    CPointU& caret;
    CPointU& selStart;
    CPointU& selEnd;
    bool& flag20;
    bool& flag28;
    std::vector<CSel>*& sels;
    bool& flag29;
    bool& refresh;
    bool& flag30;
    bool& flag31;
    bool& cellEdit;
    CReplay(CPointU& c, CPointU& s, CPointU& e, bool& f20, bool& f28, std::vector<CSel>*& m, bool& f29, bool& rf,
            bool& f30, bool& f31, bool& ce)
        : caret(c), selStart(s), selEnd(e), flag20(f20), flag28(f28), sels(m), flag29(f29), refresh(rf), flag30(f30),
          flag31(f31), cellEdit(ce)
    {
    }
    int64_t lowest = 0;
    int64_t highest = 0;
    bool viewLinesPending = false;
    bool groupModified = false;
    uint32_t groupAttrs = 0;
    std::u16string_view shared;
    std::vector<CReplaceInfo> replacements;
    CHistoryHeap replaceHeap;
    /// Bit 23 of the first replace record: the list was applied as one replace step of a
    /// multi-part command (a replace-array start record heads its history).
    bool replaceArray = false;
    /// The ActualReplace mode of the collected replacements.
    uint8_t replaceMode = 0;
    int modeToSet = -1;
    bool clearOther = false;
    bool error = false;
    /// A record could not be replayed: the history behind it can never be reached.
    bool unreplayable = false;
    /// A record was not replayed and left the text as it was (the user declined to go on
    /// without undo, or stopped it): it stays for a later undo.
    bool notReplayed = false;
    /// Memory ran out inside a text record's primitive, its text changed.
    bool noMemory = false;
    /// The text record's primitive answered that memory ran out.
    bool outOfMemory = false;
    /// The lines a failure left half replayed are marked and the views told already.
    bool halfMarked = false;
    /// The multi-selection of a caret block found no room: the step is replayed without it
    /// (the caret and text as recorded) and the user told once.
    bool selsLost = false;
    bool changedQuietly = false;
    /// Every record replayed so far was a text record of the ordinary edits (or a line
    /// mark, caret or selection record beside them).
    bool textOnly = true;

    void ResetEditOutputs()
    {
        selStart.y = selEnd.y = -1;
        flag20 = flag28 = false;
    }
};

}  // namespace

void ov::history::SetReplayClockForTest(ReplayClock clock)
{
    g_pfnReplayClock = clock;
}

int64_t ov::history::ReplayNowMs()
{
    if (const ReplayClock clock = g_pfnReplayClock.load())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

/// A replace run rewrote the lines of records `from` to `through` in place and walked no
/// comment states: each line's state follows from the text above it, so the walk goes from
/// the changed lines on (on to where a line starts in the state it holds), or over the
/// whole document for a run of many lines or settings the stored states do not serve.
void WalkCommentsAfterReplaceRun(CDocCore& doc, const CHistoryList& list, int64_t from, int64_t through)
{
    if (doc.IsSmall() || !doc.CarriesCommentState() || from > through)
        return;
    const int64_t count = doc.GetLineCount();
    std::vector<int64_t> lines;
    const bool few = through - from + 1 <= count / 8 + 16;
    auto collect = [&] {
        lines.reserve(size_t(through - from + 1));
        for (int64_t i = from; i <= through; ++i) {
            const CHistoryRecord& record = list[size_t(i)];
            const int64_t last = std::min(std::max(record.topY, record.bottomY), count - 1);
            for (int64_t y = record.topY; y <= last; ++y)
                lines.push_back(y);
        }
    };
    if (!(few && ov::CallCatchNoMemory(collect) && doc.ReCalcCommentLines(lines)))
        doc.ReCalcComment();
}

/// The progress the steps of a replay see: their reports reach the user's progress object
/// (its window shows and pumps), but a stop never reaches them. A primitive cut short inside
/// a replay would leave its record half replayed, a step neither state could follow; the
/// replay takes the user's stop itself, between records, where its split rule holds.
class CReplayStepProgress : public CDocProgress {
public:
    explicit CReplayStepProgress(CDocProgress& user) : m_user(user)
    {
        m_nStartTime = user.m_nStartTime;
        m_nLastTime = user.m_nLastTime;
        m_wTitle = user.m_wTitle;
    }
    void Show() override { m_user.Show(); }
    void SetFraction(uint32_t fraction) override
    {
        CDocProgress::SetFraction(fraction);
        m_user.SetFraction(fraction);
    }
    bool Step() override
    {
        m_user.Step();
        return true;
    }
    bool CheckCancel() override
    {
        m_user.CheckCancel();
        return true;
    }
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        m_user.ReportPos(pos, total, usePart);
        return true;
    }

private:
    CDocProgress& m_user;
};

/// Puts the document's edit progress back when the replay ends.
struct CEditProgressBack {
    CDocCore& doc;
    CDocProgress* before;
    ~CEditProgressBack() { doc.m_pEditProgress = before; }
};

void FlushViewLines(CDocCore& doc, CReplay& r, int64_t through)
{
    if (!r.viewLinesPending)
        return;
    const int64_t first = std::max<int64_t>(r.lowest, 0);
    doc.SetViewLines(first, std::max<int64_t>(through - first + 1, 1), -1, false);
    r.viewLinesPending = false;
}

/// Applies the collected replacements at once; false when the replace engine failed. They
/// were recorded bottom-most first and are collected backwards, so the list is in document
/// order. Line breaks in the kept texts go back with their own kinds (find flag bit 32).
bool ApplyReplacements(CDocCore& doc, CReplay& r)
{
    if (r.replacements.empty())
        return true;
    constexpr uint64_t LiteralLineBreaks = uint64_t(1) << 32;
    const ov::HRESULT status = doc.ActualReplace(&r.replacements, doc.m_pEditProgress, LiteralLineBreaks,
                                                 r.replaceArray, nullptr, r.replaceMode, false);
    if (r.replaceArray) {
        // A replace step leaves the view lines to its caller.
        const int64_t first = std::clamp<int64_t>(r.replacements.front().m_ptStart.y, 0,
                                                  std::max<int64_t>(doc.GetLineCount() - 1, 0));
        doc.SetViewLines(first, std::max<int64_t>(doc.GetLineCount() - first, 1), -1, false);
    }
    for (CReplaceInfo& info : r.replacements) {
        if (info.m_pText && info.m_pText != NULL_STR && r.replaceHeap.m_hHeap)
            ov::PrivateHeapFree(r.replaceHeap.m_hHeap, const_cast<char16_t*>(info.m_pText));
    }
    r.replacements.clear();
    r.refresh = true;
    return !ov::Failed(status);
}

void CollectReplacement(CReplay& r, const CHistoryRecord& record)
{
    if (r.replacements.empty()) {
        r.replaceArray = ((record.flag >> 23) & 1) != 0;
        // The separator layout's joins: redone with their breaks inside the line (mode 3),
        // undone as line ends with a redo that joins again (mode 4).
        r.replaceMode = (record.flag & HistoryFlag::KeepBreaksInLine)    ? 3
                        : (record.flag & HistoryFlag::BreaksBackInLine) ? 4
                                                                         : 0;
    }
    CReplaceInfo info;
    info.m_ptStart = {int64_t(record.topX), record.topY};
    info.m_ptEnd = {int64_t(record.bottomX), record.bottomY};
    // The text may hold U+0000: its length is the record's.
    const int64_t n = record.TextLength();
    info.m_nLength = int32_t(n);
    if (n > 0) {
        auto* copy = static_cast<char16_t*>(r.replaceHeap.Alloc(size_t(n + 1) * sizeof(char16_t)));
        if (!copy)
            ov::RaiseNoMemory();
        std::char_traits<char16_t>::copy(copy, record.string, size_t(n) + 1);
        info.m_pText = copy;
    } else {
        info.m_pText = NULL_STR;
    }
    r.replacements.push_back(info);
}

}  // namespace

namespace {

/// The start of a record past the last one is the end of the document (the last line has
/// no line break): records that went on in the next one may come back as one while a group
/// is replayed, an empty record after them with them, and a position recorded at the
/// start of that empty record names the same text position as the end of the last one.
CPointU InsideRecords(CDocCore& doc, CPointU p)
{
    const int64_t n = doc.GetLineCount();
    if (p.x == 0 && p.y == n && n > 0)
        return {doc.GetLineLength(n - 1, true), n - 1};
    return p;
}

/// The record with its text positions put inside the records as they are now.
CHistoryRecord WithPositionsInside(CDocCore& doc, CHistoryRecord record)
{
    const uint32_t op = record.Op();
    if (op > HistoryOp::DeleteText || op == HistoryOp::Nothing)
        return record;
    const CPointU top = InsideRecords(doc, {int64_t(record.topX), record.topY});
    record.topX = uint32_t(top.x);
    record.topY = top.y;
    if (op == HistoryOp::InsertRange) {
        const CPointU bottom = InsideRecords(doc, {int64_t(record.bottomX), record.bottomY});
        record.bottomX = uint32_t(bottom.x);
        record.bottomY = bottom.y;
    }
    return record;
}

/// A line of [first, last] of a text record that cannot be loaded (its file changed on disk,
/// or the temporary line file lost it) is never taken for an empty line: nothing is
/// replayed, the step stays whole on its list (with the records of it replayed before put
/// back) and the user is told why. True then.
bool LinesUnloadable(CDocCore& doc, CReplay& r, int64_t first, int64_t last)
{
    const ov::HRESULT loaded = doc.CheckLinesLoad(first, last + 1);
    if (loaded >= 0)
        return false;
    r.notReplayed = true;
    doc.GetPrompt()->ShowErrorCode(static_cast<int32_t>(loaded), 0, 16);
    return true;
}

/// Replays one text record; false on a failure of the replay.
bool ReplayTextRecord(CDocCore& doc, CReplay& r, const CHistoryRecord& record, bool quiet)
{
    const CPointU top{int64_t(record.topX), record.topY};
    const auto unloadable = [&](int64_t first, int64_t last) { return LinesUnloadable(doc, r, first, last); };
    switch (record.Op()) {
    case HistoryOp::InsertChar:
        r.ResetEditOutputs();
        FlushViewLines(doc, r, r.caret.y);
        // At a line's start the deletion joins the line above.
        if (unloadable(top.x == 0 ? top.y - 1 : top.y, top.y))
            return false;
        r.caret = doc.BackSpaceLogical(top, true);
        if (r.caret.x == top.x && r.caret.y == top.y && (top.x > 0 || top.y > 0)) {
            // The deletion was refused (the user cancelled going on without undo when its
            // text found no room): the text is as it was, and the record stays.
            r.notReplayed = true;
            return false;
        }
        return true;
    case HistoryOp::DeleteChar:
    case HistoryOp::BackspaceChar:
        r.ResetEditOutputs();
        if (unloadable(top.y, top.y))
            return false;
        r.caret = top;
        if (record.Op() == HistoryOp::DeleteChar && (record.flag & HistoryFlag::ByCommand)) {
            r.caret = doc.InsertCharLogicalFast(top, record.Char());
            r.viewLinesPending = true;
            return true;
        }
        FlushViewLines(doc, r, top.y);
        r.caret = doc.InsertCharLogical(top, record.Char(), LineEndOfRecord(record.flag), true);
        r.viewLinesPending = quiet;
        return true;
    case HistoryOp::InsertRange: {
        r.ResetEditOutputs();
        if (unloadable(top.y, std::max(top.y, record.bottomY)))
            return false;
        r.caret = top;
        r.highest = std::max(r.highest, top.y);
        r.viewLinesPending = true;
        if (record.flag & HistoryFlag::FastOrView) {
            CStrLine* rec = top.y < doc.GetLineCount() ? doc.GetStrLine(top.y) : nullptr;
            if (!rec)
                return true;
            const int32_t len = rec->GetLength();
            const int32_t from = std::min<int32_t>(int32_t(record.topX), len);
            const int32_t to = std::min<int32_t>(int32_t(record.bottomX), len);
            // The fast delete records its own way back (once: a second record would put the
            // text back twice on the way back).
            doc.DeleteStringFast(rec, from, to, top.y);
            return true;
        }
        if (doc.m_bCsvCellMode && doc.IsCellEditUndo())
            r.cellEdit = true;
        if (top.y == record.bottomY && int64_t(record.bottomX) == top.x) {
            // Nothing was inserted: deleting nothing records nothing, so the way back is
            // recorded here as the deletion of nothing (or the step would be named by its
            // other records after a replay, or vanish).
            doc.SaveHistory(top, top, HistoryOp::DeleteText, 0, u"", 0, 0, false, RevisionModified);
            return true;
        }
        CPointU start = top;
        const ov::HRESULT status = doc.DeleteStringLogical(start, {int64_t(record.bottomX), record.bottomY}, quiet,
                                                           record.flag & HistoryFlag::LineBreak, false);
        r.caret = start;
        if (status == S_TOO_LARGE_TO_UNDO)
            r.clearOther = true;
        else if (ov::Failed(status)) {
            // Declined to go on without undo: the text was not touched.
            r.notReplayed = status == static_cast<ov::HRESULT>(0x80004004u);
            r.outOfMemory = status == ov::E_OUTOFMEMORY;
            return false;
        }
        return true;
    }
    case HistoryOp::DeleteText: {
        r.flag20 = r.flag28 = false;
        if (unloadable(top.y, top.y))
            return false;
        r.caret = top;
        // The text goes back whole: a zero unit in it is text, not its end.
        const std::u16string_view text = record.Text();
        if (text.empty()) {
            // Nothing was deleted: the way back is the insertion of nothing, recorded here
            // (inserting nothing records nothing).
            doc.SaveHistory(top, top, HistoryOp::InsertRange, 0, nullptr, 0, 0, false, RevisionModified);
            return true;
        }
        CDocCore::CInsertOptions options;
        options.m_pEnd = text.data() + text.size();
        // Text read with its breaks kept holds one line's text: outside the separated-values
        // mode (where the insertion keeps such breaks in the cell itself) it is one kept span.
        CKeptBreaks whole;
        if ((record.flag & HistoryFlag::LineBreak) && doc.m_nCsvMode == 0) {
            whole.text = text.data();
            whole.spans.push_back({0, int64_t(text.size())});
            options.m_pKept = &whole;
        }
        const ov::HRESULT status =
            doc.InsertStringLogical(r.caret, text.data(), false, false, quiet,
                                    record.flag & (HistoryFlag::LineBreak | HistoryFlag::CrApart), 0, options);
        r.viewLinesPending = r.viewLinesPending || quiet;
        r.outOfMemory = status == ov::E_OUTOFMEMORY;
        return !ov::Failed(status);
    }
    default:
        return true;
    }
}

/// Replays the run of piece records list[first..last] (PieceRunStart) by one insertion of
/// their text; false on a failure of the replay.
bool ReplayPieceRun(CDocCore& doc, CReplay& r, const CHistoryList& list, size_t first, size_t last,
                    const CHistoryRecord& record, bool quiet)
{
    r.flag20 = r.flag28 = false;
    if (LinesUnloadable(doc, r, record.topY, record.topY))
        return false;
    r.caret = {int64_t(record.topX), record.topY};
    const ov::HRESULT status = InsertPieceRun(doc, list, first, last, r.caret, quiet);
    r.viewLinesPending = r.viewLinesPending || quiet;
    r.outOfMemory = status == ov::E_OUTOFMEMORY;
    return !ov::Failed(status);
}

}  // namespace

namespace {

/// Replays a column record: a copy is taken out again (its columns deleted on every line),
/// a move is moved back. The column operation records its own inverse.
bool ReplayColumnRecord(CDocCore& doc, const CHistoryRecord& record)
{
    if (record.flag & HistoryFlag::ColumnLayout)
        return doc.ReplayColumnLayout(record.string);
    const int32_t first = int32_t(record.topX), last = int32_t(record.topY), dest = int32_t(record.bottomX);
    if (record.bottomY != 0) {
        // The copies go with their widths: the layout before goes to the way back with
        // the cells' records, so that a redo gives the copies their widths again.
        const CColumnRangeStep layout(doc, dest, last - first + 1);
        // The other columns keep the widths they have: the deletion would fit them to
        // their cells, which the copy never did.
        std::optional<CDocCore::CColumnLayout> kept;
        auto keep = [&] { kept.emplace(doc.TakeColumnLayout()); };
        (void)ov::CallCatchNoMemory(keep);
        // The copy went line by line: so does its way back.
        if (ov::Failed(doc.DeleteColumns(dest, dest + last - first, 2, false)))
            return false;
        if (kept) {
            // Swapped in, the kept layout holds the fitted one, which comes back when the
            // columns counted otherwise or memory ran out reordering (the fit stands).
            bool swapped = false;
            auto restore = [&] {
                doc.PutColumnLayout(*kept);
                swapped = true;
                doc.ReorderSepPos(dest, dest + last - first, -1, false);
                if (doc.m_anSepPos.size() != kept->m_anSepPos.size()) {
                    doc.PutColumnLayout(*kept);
                    swapped = false;
                }
            };
            if (!ov::CallCatchNoMemory(restore) && swapped)
                doc.PutColumnLayout(*kept);
        }
        layout.Record();
        return true;
    }
    if (dest <= first)
        return doc.ReorderColumn(dest, dest + last - first, last + 1, false, false);
    return doc.ReorderColumn(dest + first - last - 1, dest - 1, first, false, false);
}

/// The narrowed lines [top, bottom) a replayed caret or selection must lie in (the heading
/// lines count as inside: the caret may stand on them); false when not narrowed.
bool NarrowedLines(const CDocCore& doc, int64_t& top, int64_t& bottom)
{
    if (doc.m_bIgnoreRestrict || !doc.GetRestrictRange(top, bottom, 2))
        return false;
    bottom = std::min(bottom, doc.GetLogicalLines());
    return top < bottom;
}

/// A position put inside the narrowed lines: one above them goes to the start of the first,
/// one below them to the end of the last (so a stream selection keeps the part of it that
/// lies inside). With lines alone (a box's or a cell's end) only the line moves.
CPointU InsideNarrowed(CDocCore& doc, CPointU p, int64_t top, int64_t bottom, bool linesAlone)
{
    if (p.y < top)
        return linesAlone ? CPointU{p.x, top} : CPointU{0, top};
    if (p.y >= bottom)
        return linesAlone ? CPointU{p.x, bottom - 1} : CPointU{doc.GetLineLength(bottom - 1, true), bottom - 1};
    return p;
}

/// Replays the selection and caret records as recorded.
void ReplayRecordedCaret(CDocCore& doc, CReplay& r, const CHistoryRecord& record)
{
    FlushViewLines(doc, r, r.caret.y);
    if (record.Op() == HistoryOp::Selection) {
        // Out of memory for the selections (the text records of the step may already be
        // replayed): the step goes on without the multi-selection.
        const auto lose = [&] {
            delete r.sels;
            r.sels = nullptr;
            r.selsLost = true;
        };
        if (record.topY == -1) {
            auto make = [&] {
                if (!r.sels)
                    r.sels = new std::vector<CSel>;
                r.sels->clear();
                r.sels->reserve(record.Char());
            };
            if (!ov::CallCatchNoMemory(make))
                lose();
            return;
        }
        r.flag20 = (record.flag & HistoryFlag::FastOrView) != 0;
        r.flag28 = false;
        // While the document is narrowed, a selection of the recorded ones that reaches out
        // of the narrowed lines is left out; the others come back.
        if (int64_t top = 0, bottom = 0; NarrowedLines(doc, top, bottom)) {
            const int64_t lines[] = {record.topY, record.bottomY, record.aux};
            if (std::any_of(std::begin(lines), std::end(lines), [&](int64_t y) { return y < top || y >= bottom; }))
                return;
        }
        auto add = [&] { r.sels->push_back(SelFromRecord(record)); };
        if (r.sels && !ov::CallCatchNoMemory(add))
            lose();
        return;
    }
    // A caret record without selections before it ends any multi-selection met so far:
    // the state it gives is its own selection (a box, a stream or none), not an empty
    // multi-selection.
    delete r.sels;
    r.sels = nullptr;
    r.caret = {int64_t(record.revision), record.aux};
    r.selStart = {int64_t(record.bottomX), record.bottomY};
    r.selEnd = {int64_t(record.topX), record.topY};
    r.flag20 = (record.flag & 0x100000u) != 0;
    r.flag28 = (record.flag & 0x10000000u) != 0;
    r.flag29 = (record.flag & 0x20000000u) != 0;
    r.flag30 = (record.flag & 0x40000000u) != 0;
    r.flag31 = (record.flag & 0x80000000u) != 0;
    doc.m_nReplayedLastColumn = doc.m_nReplayedFirstColumn = -1;
    // Whole columns selected as cells from their right end: the pair runs from the active
    // cell's column (the second position) to the anchor's (the first).
    if ((record.flag & HistoryFlag::ColumnsFromActiveCell) && r.flag30 && r.flag31 &&
        record.topX < uint32_t(INT32_MAX) && record.bottomX < uint32_t(INT32_MAX)) {
        doc.m_nReplayedFirstColumn = int32_t(record.topX);
        doc.m_nReplayedLastColumn = int32_t(record.bottomX);
        return;
    }
    // The caret record is the step's first: the text is the step's own by now.
    if ((record.flag & HistoryFlag::EndColumnKept) && r.flag30 && !r.flag31 && record.topX < uint32_t(INT32_MAX)) {
        const int32_t last = int32_t(record.topX);
        doc.m_nReplayedLastColumn = last;
        r.selEnd = doc.CellToLogical({int64_t(last) + 1, record.topY}, nullptr);
    }
    if ((record.flag & HistoryFlag::StartColumnKept) && r.flag30 && !r.flag31 &&
        record.bottomX < uint32_t(INT32_MAX)) {
        const int32_t first = int32_t(record.bottomX);
        doc.m_nReplayedFirstColumn = first;
        r.selStart = doc.CellToLogical({int64_t(first), record.bottomY}, nullptr);
    }
}

/// Replays the selection and caret records. While the document is narrowed, a caret
/// recorded outside the narrowed lines (a step begun before the narrowing, a copy dragged in
/// from outside) lands inside them: on the nearest narrowed line, its selection cut to the
/// part of it inside (a caret inside keeps its selection as recorded). The record goes to the
/// other list as it was, so the widened document still gets it whole.
void ReplayCaretRecord(CDocCore& doc, CReplay& r, const CHistoryRecord& record)
{
    ReplayRecordedCaret(doc, r, record);
    int64_t top = 0, bottom = 0;
    if (record.Op() != HistoryOp::Caret || !NarrowedLines(doc, top, bottom) ||
        (r.caret.y >= top && r.caret.y < bottom))
        return;
    const bool linesAlone = r.flag20 || r.flag31;
    r.caret = InsideNarrowed(doc, r.caret, top, bottom, false);
    r.selStart = InsideNarrowed(doc, r.selStart, top, bottom, linesAlone);
    r.selEnd = InsideNarrowed(doc, r.selEnd, top, bottom, linesAlone);
}

/// The lines a text record's primitive touches first, and their number: a change of
/// the text shows in one of them (memory running out keeps the record only when none did).
struct CTextTrace {
    int64_t lines = -1, top = -1, topEnd = -1, bottom = -1, bottomEnd = -1;

    static CTextTrace Of(CDocCore& doc, const CHistoryRecord& record)
    {
        CTextTrace t;
        t.lines = doc.GetLineCount();
        const int64_t last = t.lines - 1;
        const int64_t topY = std::clamp<int64_t>(record.topY, 0, std::max<int64_t>(last, 0));
        const int64_t bottomY = std::clamp<int64_t>(record.bottomY, topY, std::max<int64_t>(last, 0));
        if (last >= 0) {
            t.top = doc.GetLineLength(topY, true);
            t.topEnd = doc.GetReturnType(topY);
            t.bottom = doc.GetLineLength(bottomY, true);
            t.bottomEnd = doc.GetReturnType(bottomY);
        }
        return t;
    }
    bool operator==(const CTextTrace&) const = default;
};

/// After a half replay whose changed lines from `top` on are marked: the document is
/// modified, and positions, layout and views are made again from line `top`.
void RemakeAfterHalfReplay(CDocCore& doc, CReplay& r, int64_t top)
{
    doc.SetModifiedFlag(true);
    doc.InvalidateLayout();
    doc.ReCalcPos(false, top, -1, false);
    r.lowest = std::min(r.lowest, top - 1);
    r.highest = std::max(r.highest, doc.GetLogicalLines() - 1);
    r.viewLinesPending = true;
    doc.NotifyViews(0);
    r.halfMarked = true;
}

/// Memory ran out inside a text record's primitive after it changed the text: the record's
/// lines (and those the primitive reached) are marked changed, the document is modified,
/// and positions, layout and views are made again from the record's first line.
void MarkLinesHalfReplayed(CDocCore& doc, CReplay& r, int64_t top, int64_t bottom)
{
    const int64_t last = doc.GetLineCount() - 1;
    top = std::clamp<int64_t>(top, 0, std::max<int64_t>(last, 0));
    bottom = std::min(std::max(bottom, r.caret.y), last);
    for (int64_t y = top; y <= bottom; ++y)
        if (CStrLine* rec = doc.RecordAt(y))
            rec->MarkEdited(&doc);
    RemakeAfterHalfReplay(doc, r, top);
}

void MarkHalfReplayed(CDocCore& doc, CReplay& r, const CHistoryRecord& record)
{
    MarkLinesHalfReplayed(doc, r, record.topY, record.bottomY);
}

/// Records [from, to) of a step replayed before a later record failed, and the record that
/// failed: the lines they name (and the caret's) are marked changed as a half replay's.
void MarkStepHalfReplayed(CDocCore& doc, CReplay& r, const CHistoryList& list, size_t from, size_t to)
{
    int64_t top = r.caret.y, bottom = r.caret.y;
    for (size_t k = from; k < to && k < list.Size(); ++k) {
        const CHistoryRecord& record = list[k];
        const uint32_t op = record.Op();
        if (op == HistoryOp::Caret || op == HistoryOp::Selection || op == HistoryOp::Marker ||
            op == HistoryOp::SharedText)
            continue;
        top = std::min(top, record.topY);
        bottom = std::max({bottom, record.topY, record.bottomY});
    }
    MarkLinesHalfReplayed(doc, r, top, bottom);
}

/// A run of replaced-text records failed after records [from, to] of `list` (one line each)
/// may have changed their lines: those lines are marked changed, the document is modified,
/// and everything derived from the lines is made again.
void MarkHalfReplayedRun(CDocCore& doc, CReplay& r, const CHistoryList& list, int64_t from, int64_t to)
{
    const int64_t lines = doc.GetLineCount();
    int64_t top = lines;
    for (int64_t k = from; k <= to; ++k) {
        const int64_t y = list[size_t(k)].topY;
        if (y < 0 || y >= lines)
            continue;
        top = std::min(top, y);
        if (CStrLine* rec = doc.RecordAt(y))
            rec->MarkEdited(&doc);
    }
    RemakeAfterHalfReplay(doc, r, std::min(top, lines - 1));
}

/// A record that cannot be replayed stays at the end of its list, and every later undo or
/// redo would stop on it: the user is told once and both lists go. Memory running out
/// inside its primitive says so instead.
void DropStrandedHistory(CDocCore& doc, bool noMemory)
{
    if (noMemory)
        doc.GetPrompt()->ShowMessageId(UndoNoMemoryMessage, nullptr, 16);
    else
        doc.GetPrompt()->ConfirmNoUndo(false);
    doc.m_UndoList.Clear();
    doc.m_RedoList.Clear();
    doc.m_nGroupRecords = 0;
    doc.GetObserver()->OnUndoCleared();
}

/// The restriction test of a record: false when it must not be replayed.
bool InsideRange(CDocCore& doc, const CHistoryRecord& record)
{
    int64_t top = 0, bottom = 0;
    doc.GetRestrictRange(top, bottom, 0);
    const uint32_t op = record.Op();
    // A column record (a move, a copy) names columns, not lines: it rewrites every line, so
    // it waits while the document is narrowed.
    if (op == HistoryOp::Columns && !(record.flag & HistoryFlag::ColumnLayout))
        return !doc.AnyRestrict();
    const bool outside = record.topY < top || record.topY >= std::max<int64_t>(bottom, 1) ||
                         (op == HistoryOp::InsertRange && (record.bottomY < top || record.bottomY >= bottom));
    // A run's shared text names no line (its line 0 is no place): it never widens the range.
    // An indent record names the lines it changed: they must all lie inside.
    const bool indent = op == HistoryOp::Nothing && (record.flag & HistoryFlag::IndentLines) != 0;
    if (indent)
        return !outside && record.bottomY < std::max<int64_t>(bottom, 1);
    // A caret record names no text: its replay puts the caret inside the narrowed lines.
    if (!outside || op == HistoryOp::Marker || op == HistoryOp::Nothing || op == HistoryOp::SharedText ||
        op == HistoryOp::Caret || (op == HistoryOp::Selection && record.topY == -1))
        return true;
    if (MayLieOutside(op)) {
        doc.m_nHeadingLines = 0;
        doc.m_nHeadingColumns = 0;
        return true;
    }
    return false;
}

/// A deletion of the step's text that ends at the start of the line below the narrowed lines
/// (it takes the line break that closes them, as a rewrite of their text whose last line end
/// changed kind records it), put back at once by the step's next text record: a text at the
/// same place that ends with a line break. The pair leaves the line below as it was, so the
/// replay may take that break while the document stays narrowed.
bool TakesClosingBreak(const CDocCore& doc, const CHistoryList& list, size_t i, const CHistoryRecord& record)
{
    if (record.Op() != HistoryOp::InsertRange || doc.m_bIgnoreRestrict || doc.m_nRestrictBottom <= 0 ||
        record.bottomX != 0 || record.bottomY != doc.m_nRestrictBottom || !record.ContinuesGroup())
        return false;
    int64_t top = 0, bottom = 0;
    doc.GetRestrictRange(top, bottom, 0);
    if (record.topY < top || record.topY >= bottom)
        return false;
    for (size_t k = i; k-- > 0;) {
        const CHistoryRecord& next = list[k];
        const uint32_t op = next.Op();
        if (op == HistoryOp::HiddenRun || op == HistoryOp::RevisionRun) {
            if (!next.ContinuesGroup())
                return false;
            continue;
        }
        const std::u16string_view text = next.Text();
        return op == HistoryOp::DeleteText && next.topY == record.topY && next.topX == record.topX &&
               !text.empty() && (text.back() == u'\n' || text.back() == u'\r');
    }
    return false;
}

/// Lifts the narrowing's bottom while a deletion that takes the line break closing the
/// narrowed lines and the text that puts it back are replayed, and puts the bottom back
/// where the lines they took and gave leave it (never above the line they start on).
class CClosingBreakScope {
public:
    CClosingBreakScope(CDocCore& doc, int64_t line)
        : m_doc(doc), m_nLine(line), m_nBottom(doc.m_nRestrictBottom), m_nLines(doc.GetLineCount())
    {
        doc.m_nRestrictBottom = -1;
    }
    ~CClosingBreakScope()
    {
        m_doc.m_nRestrictBottom = std::max(m_nBottom + m_doc.GetLineCount() - m_nLines, m_nLine + 1);
    }
    CClosingBreakScope(const CClosingBreakScope&) = delete;
    CClosingBreakScope& operator=(const CClosingBreakScope&) = delete;

private:
    CDocCore& m_doc;
    int64_t m_nLine;
    int64_t m_nBottom;
    int64_t m_nLines;
};

/// Records a text record's primitive may leave for the way back (its own, a run of line
/// marks, a run of hidden lines, a caret).
constexpr size_t WayBackRecordsOfOneRecord = 8;

/// Room in the other list for what one text record leaves there, taken before the record
/// changes anything (a list that grows mid-way would run out of memory after the change).
/// The list grows by half its capacity, so that a long step does not move it every record.
bool KeepRoomForTheWayBack(CHistoryList& other, size_t records = WayBackRecordsOfOneRecord)
{
    const size_t size = other.Size(), capacity = other.m_aRecords.capacity();
    if (capacity - size >= records || size + records > HistoryRecordLimit)
        return true;
    auto grow = [&] {
        other.m_aRecords.reserve(
            std::min<size_t>(std::max(size + records, capacity + capacity / 2), HistoryRecordLimit));
    };
    return ov::CallCatchNoMemory(grow);
}

/// Records the replay of list[i] may leave in the other list: a caret record's whole block
/// (its selections and their header before it) is copied there, any other record leaves a
/// few.
size_t WayBackRecordsOf(const CHistoryList& list, size_t i)
{
    size_t records = WayBackRecordsOfOneRecord;
    if (list[i].Op() == HistoryOp::Caret && i > 0 && list[i - 1].Op() == HistoryOp::Selection &&
        list[i - 1].topY == -1)
        records += size_t(list[i - 1].Char()) + 1;
    return records;
}

/// Units (with the closing NUL) of the most text a text record's replay copies into the
/// other list: the replay of an inserted range deletes it (its text goes there), the replay
/// of a deleted text inserts it (its short description goes there), the replay of a typed
/// character deletes it (a character, a cluster or a line break goes there); 0 for a deleted
/// character (its way back holds the character in the record).
size_t WayBackTextUnits(CDocCore& doc, const CHistoryRecord& record)
{
    constexpr size_t DescriptionUnits = 72;
    const uint32_t op = record.Op();
    if (op == HistoryOp::InsertRange) {
        size_t units = 1;
        const int64_t last = std::min<int64_t>(record.bottomY, doc.GetLineCount() - 1);
        for (int64_t y = std::max<int64_t>(record.topY, 0); y <= last; ++y)
            units += size_t(doc.GetLineLength(y, true)) + 2;
        return std::max(units, DescriptionUnits);
    }
    return op == HistoryOp::DeleteText || op == HistoryOp::InsertChar ? DescriptionUnits : 0;
}

/// The block for the prefix an indent record's replay records for the way back (an indent
/// record of the other kind, holding the same prefix), taken before the lines change: that
/// copy then needs no allocation. When the replay records the old text instead, the block
/// is too small for it and goes unused. False when memory ran out (nothing taken).
bool TakeIndentWayBackSpare(CHistoryList& other, const CHistoryRecord& record)
{
    return TakeHistoryTextSpare(other, size_t(record.TextLength()) + 1);
}

/// Set while a replay puts back what the records of a failed step changed: that replay
/// rolls nothing back itself, and leaves the history to the replay it serves.
thread_local bool t_bRollingBack = false;

}  // namespace

bool ReplayRecordInsideRange(CDocCore& doc, const CHistoryRecord& record) { return InsideRange(doc, record); }

/// Set while a replay runs one text record's edit.
thread_local bool t_bTextRecord = false;

bool ReplayIsRollingBack()
{
    return t_bRollingBack;
}

bool ReplayRunsTextRecord()
{
    return t_bTextRecord;
}

namespace {
/// The next rollback finds no memory at its start (tests).
std::atomic<bool> g_bRollBackNoMemoryForTest{false};
}  // namespace

void SetRollBackNoMemoryForTest(bool fail)
{
    g_bRollBackNoMemoryForTest.store(fail, std::memory_order_relaxed);
}

namespace {

/// What a rollback lifts and moves aside: what the way back records is taken off again, so
/// no limit of the history asks the user about it, and the note of the caret an edit left
/// stays for the next replay. All of it comes back however the rollback ends.
struct CRollBackScope {
    explicit CRollBackScope(CDocCore& doc)
        : m_doc(doc), m_nLimit(doc.m_nUndoRecordLimit), m_nGroupRecords(doc.m_nGroupRecords),
          m_note(std::move(doc.m_CaretNote))
    {
        doc.m_nUndoRecordLimit = HistoryRecordLimit;
        t_bRollingBack = true;
    }
    ~CRollBackScope()
    {
        t_bRollingBack = false;
        delete sels;
        m_doc.m_nUndoRecordLimit = m_nLimit;
        m_doc.m_CaretNote = std::move(m_note);
        m_doc.m_nGroupRecords = m_nGroupRecords;
        m_doc.GetEditState().m_bNewUndoGroup = true;
    }
    CRollBackScope(const CRollBackScope&) = delete;
    CRollBackScope& operator=(const CRollBackScope&) = delete;

    CDocCore& m_doc;
    const uint64_t m_nLimit;
    const uint32_t m_nGroupRecords;
    CDocCore::CCaretNote m_note;
    /// The selections the replay hands back (not used).
    std::vector<CSel>* sels = nullptr;
};

/// A record of a step failed with its text as it was, after earlier records of the step
/// changed the text. Their records of the other way are that list's newest group (behind
/// the caret records the replay began with): replayed, they put the text, its marks, the
/// modified flag and the caret back, and take that group off the other list. What they
/// record for the way back goes again, so the list replayed is as it was (listSize records).
/// False when the way back did not run whole: the text is neither state (ranOut: memory
/// ran out on the way back).
bool RollBackReplayedRecords(CDocCore& doc, bool redo, size_t listSize, const CHistoryMark& otherMark, bool& ranOut)
{
    ranOut = false;
    CHistoryList& list = redo ? doc.m_RedoList : doc.m_UndoList;
    CHistoryList& other = redo ? doc.m_UndoList : doc.m_RedoList;
    if (t_bRollingBack || !other.HoldsRecordsAfter(otherMark) || list.Size() != listSize)
        return false;
    const size_t otherBefore = other.IndexOf(otherMark);
    size_t start = other.Size() - 1;
    while (start > 0 && other[start].ContinuesGroup())
        --start;
    if (start > otherBefore || !other[start].StartsGroup())
        return false;
    for (size_t k = start; k < otherBefore; ++k)
        if (other[k].Op() != HistoryOp::Caret && other[k].Op() != HistoryOp::Selection)
            return false;
    if (g_bRollBackNoMemoryForTest.exchange(false, std::memory_order_relaxed)) {
        ranOut = true;
        return false;
    }
    doc.GetEditState().m_bUndoing = doc.GetEditState().m_bRedoing = doc.GetEditState().m_bObserverAsked = false;
    CPointU caret{0, 0}, selStart{-1, -1}, selEnd{-1, -1};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cellEdit = false;
    bool done = false, threw = false;
    {
        CRollBackScope scope(doc);
        auto replay = [&] {
            done = doc.UndoRedo(caret, !redo, selStart, selEnd, f20, f28, scope.sels, false, f29, false, refresh, f30,
                                f31, cellEdit);
        };
        threw = !ov::CallCatchNoMemory(replay);
    }
    ranOut = threw;
    if (list.Size() > listSize)
        list.Truncate(listSize);
    return done && !threw && other.Size() == start && list.Size() == listSize;
}

}  // namespace

bool CDocCore::UndoRedo(CPointU& caret, bool redo, CPointU& selStart, CPointU& selEnd, bool& flag20, bool& flag28,
                        std::vector<CSel>*& sels, bool deselect, bool& flag29, bool unused, bool& refresh,
                        bool& flag30, bool& flag31, bool& cellEdit)
{
    (void)unused;
    CEditState& state = GetEditState();
    // A listed-lines record is laid out into the records it stands for first; refused:
    // nothing is replayed and the user is told why.
    if (!LayOutStepForReplay(redo))
        return false;
    m_chAutoClosePending = 0;
    CHistoryList& list = redo ? m_RedoList : m_UndoList;
    CHistoryList& other = redo ? m_UndoList : m_RedoList;
    const bool groupOpened = m_bReplayGroupOpened;
    m_bReplayGroupOpened = false;
    if (list.Empty())
        return false;
    // The replay's records are one step of the other list: they open a group of their own
    // there (unless the caret record saved just before the replay opened it), whatever the
    // edit before left pending, so that the list offers the step and its first record says
    // how the document stood before it.
    if (!groupOpened)
        state.m_bNewUndoGroup = true;
    (redo ? state.m_bRedoing : state.m_bUndoing) = true;
    state.m_nReplayOtherClears = other.m_nClears;
    const bool inUndoRedoBefore = m_bInUndoRedo;
    m_bInUndoRedo = true;
    if (!inUndoRedoBefore)
        m_bReplayStopped = false;
    // A Redo's way back is a new step of the undo list: a history given up before it (by a
    // step that then changed nothing, the user told) no longer drops it without a word. The
    // caret record saved just before the replay opened it already (once: the step's first
    // record).
    if (redo && !inUndoRedoBefore && !groupOpened)
        OpenHistoryStep();
    // A rollback runs only inside a replay: the outermost one begins with none, whatever
    // way an earlier one ended.
    if (!inUndoRedoBefore)
        t_bRollingBack = false;
    const bool notifyBefore = state.m_bNotifyViews;
    const uint64_t generation = m_nDocGeneration;
    const int64_t headingLines = m_nHeadingLines;
    // The user's progress object: the replay reports to it and takes its stop between
    // records; the steps see one that never stops, but for a run of replaced texts and an
    // indent, which put back what they changed when stopped. One already stopped when the
    // replay begins (the rollback of a stopped operation) asks for no stop of this replay.
    CDocProgress* const userProgress = m_pEditProgress;
    const bool stoppable = userProgress && !userProgress->m_bCancel;
    std::optional<CReplayStepProgress> stepProgress;
    if (userProgress)
        stepProgress.emplace(*userProgress);
    const CEditProgressBack progressBack{*this, userProgress};
    m_pEditProgress = stepProgress ? &*stepProgress : nullptr;
    m_nReplayedLastColumn = m_nReplayedFirstColumn = -1;
    CReplay r{caret, selStart, selEnd, flag20, flag28, sels, flag29, refresh, flag30, flag31, cellEdit};
    r.lowest = caret.y - 1;
    r.highest = caret.y;
    r.groupModified = m_bModified != 0;

    const size_t size = list.Size();
    CStepSurvey survey(list);
    const size_t groupStart = survey.GroupStart();
    // Room for every record of the step, and for the shared-text record each run of
    // replaced texts opens in the other list.
    other.IncReserve(size - groupStart + survey.Runs());
    const CHistoryMark otherBefore = other.Mark();
    const uint64_t otherClears = other.m_nClears;
    if (deselect)
        DeselectForReplay();  // the replay puts the recorded selection back over the columns
    if (!m_bReplayKeepsSelections)
        SearchDeselectAll();
    // The shared old text of replaced-text records is recorded before them.
    if (const size_t at = survey.SharedAtOrBefore(size - 1); at != CStepSurvey::None)
        r.shared = list[at].Text();
    if (list[groupStart].StartsGroup()) {
        r.groupModified = (list[groupStart].flag & HistoryFlag::ModifiedBefore) != 0;
        r.groupAttrs = list[groupStart].flag & HistoryFlag::GroupAttrs;
    }

    int64_t replayed = 0;
    // Records counted at the last progress check: a run of piece records counts many at once.
    int64_t counted = 0;
    int64_t lastReport = NowMs();
    bool aborted = false;
    bool stopped = false;  // a run stopped part-way: the records replayed leave the list
    bool marksReplayed = false, foldsReplayed = false;  // line marks runs replayed, collapse marks changed
    bool stopAsked = false;  // the user's progress answered "stop"
    bool changesReplayed = false;  // a record replayed did more than move the caret
    bool quiet = false;
    bool rollBack = false;  // a record failed after earlier ones changed the text
    bool memoryRanOut = false;  // that record failed for want of memory (not declined)
    bool runChanged = false;  // a run of replaced texts changed lines before it failed
    int64_t runChangedFrom = 0;  // that run's first record that changed its line
    size_t failedAt = 0;
    std::optional<CClosingBreakScope> closingBreak;
    CPieceRuns pieceRuns(list);
    for (int64_t i = int64_t(size) - 1; i >= 0; --i) {
        const CHistoryRecord record = WithPositionsInside(*this, list[size_t(i)]);
        const uint32_t op = record.Op();
        // The collected replacements go first: the records before them name positions of
        // the text they bring back.
        if (!r.replacements.empty() && op != HistoryOp::Replacement && !ApplyReplacements(*this, r)) {
            DocMessageBeep(2);
            r.error = r.unreplayable = true;
            break;
        }
        // The text that puts the closing line break back is replayed with the bottom lifted.
        if (!closingBreak && TakesClosingBreak(*this, list, size_t(i), record))
            closingBreak.emplace(*this, record.topY);
        if (!closingBreak && !InsideRange(*this, record)) {
            DocMessageBeep(2);
            r.error = true;
            // Outside a narrowed range the record waits for the range to widen; outside
            // the whole document it can never be replayed.
            int64_t top = 0, bottom = 0;
            r.unreplayable = !GetRestrictRange(top, bottom, 0);
            // The step is split here: the text is neither state, so it differs from the file
            // (records that replace texts in place leave the flag to the step's end).
            if (changesReplayed)
                SetModifiedFlag(true);
            break;
        }
        const bool continues = record.ContinuesGroup();
        if (continues && !quiet) {
            quiet = true;
            state.m_bNotifyViews = false;
        }
        bool ok = true;
        r.textOnly = r.textOnly && IsOrdinaryEditRecord(op);
        state.m_wGroupFlags = uint16_t(r.groupAttrs);
        bool runContinues = continues;
        uint32_t markRevision = record.revision;
        bool stranded = false;
        bool indentStopped = false;
        // Once the way back was given up in this replay (it goes at the step's end), its
        // room counts as kept: nothing more is recorded there.
        if (!WayBackGivenUp() && !KeepRoomForTheWayBack(other, WayBackRecordsOf(list, size_t(i)))) {
            // No room for what the record leaves for the way back: nothing changed. Earlier
            // records of the step that changed the text are put back below.
            GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
            memoryRanOut = true;
            r.error = true;
            rollBack = changesReplayed;
            failedAt = size_t(i);
            break;
        }
        switch (op) {
        case HistoryOp::HiddenRun:
            if (record.flag & HistoryFlag::LineMarks)
                ReplayLineMarksRun(record, marksReplayed, foldsReplayed);
            else
                ReplayHiddenRun(record);
            break;
        case HistoryOp::RevisionRun: ReplayRevisionRun(record, r.groupModified); break;
        case HistoryOp::CsvMode:
            r.ResetEditOutputs();
            SaveHistory({0, 0}, {0, 0}, HistoryOp::CsvMode, m_nCsvMode, nullptr, 0, 0, true, RevisionModified);
            r.modeToSet = int(record.Char());
            break;
        case HistoryOp::ReplaceText: {
            r.ResetEditOutputs();
            if (m_File.IsOpen())
                ReleasePendingLines();
            // The run's shared old text is the one recorded last before it: a step that
            // combines several replace-alls holds one per run.
            if (const size_t at = survey.SharedAtOrBefore(size_t(i)); at != CStepSurvey::None)
                r.shared = list[at].Text();
            int64_t at = i;
            CReplayRunEnd runEnd;
            // A run of replaced texts stops soundly between its batches: it sees the user's
            // stop.
            if (stoppable)
                m_pEditProgress = userProgress;
            const int64_t taken = ReplayReplaceRun(list, at, r.shared, runContinues, runEnd);
            m_pEditProgress = stepProgress ? &*stepProgress : nullptr;
            if (taken < 0) {
                ok = false;
                if (runEnd.sourceChanged && ReplayRunFailedBeforeItsChange()) {
                    // A record's line could not be had (the file changed on disk), the line
                    // as it was: the run's records before it are put back with the step's,
                    // which stays whole, and the user is told why.
                    r.notReplayed = true;
                    runChanged = runEnd.changedFrom >= 0;
                    runChangedFrom = runEnd.changedFrom;
                    GetPrompt()->ShowErrorCode(static_cast<int32_t>(E_SOURCE_CHANGED), 0, 16);
                } else if (runEnd.changedFrom >= 0 && runEnd.noMemory && ReplayRunFailedBeforeItsChange()) {
                    // The record found no memory with its line as it was; the run's records
                    // before it left their way back: they are put back with the step's.
                    r.notReplayed = true;
                    runChanged = true;
                    runChangedFrom = runEnd.changedFrom;
                    GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
                    memoryRanOut = true;
                } else if (runEnd.changedFrom >= 0) {
                    // Lines of the run changed before a record failed: the text is neither
                    // state and the history cannot be followed.
                    MarkHalfReplayedRun(*this, r, list, runEnd.changedFrom, i);
                    r.noMemory = runEnd.noMemory;
                    r.error = r.unreplayable = true;
                } else if (runEnd.noMemory) {
                    // Nothing changed: the record stays and the user is told why.
                    r.notReplayed = true;
                    GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
                    memoryRanOut = true;
                }
                break;
            }
            replayed += taken;
            WalkCommentsAfterReplaceRun(*this, list, at, i);
            i = at;
            stopped = stopped || runEnd.stopped;
            ReCalcPos(false, 0, -1, false);
            GetObserver()->OnRedrawLines(0, -1, 0x103000000);
            GetObserver()->OnLinesChanged(0, -1);
            GetObserver()->OnLinesMarked(0, -1, 0x8000000);
            r.lowest = 0;
            if (notifyBefore && !quiet)
                r.refresh = true;
            break;
        }
        case HistoryOp::SharedText: r.shared = record.Text(); break;
        case HistoryOp::Columns:
            r.ResetEditOutputs();
            ok = ReplayColumnRecord(*this, record);
            r.lowest = 0;
            r.highest = std::max(r.highest, GetLogicalLines() - 1);
            r.viewLinesPending = true;
            break;
        case HistoryOp::Selection:
        case HistoryOp::Caret:
            // The caret and selections go to the other list too, whole and in their
            // order: replayed from there, the step's other way ends where this one began.
            if (op == HistoryOp::Caret)
                CopyCaretRecords(list, size_t(i));
            ReplayCaretRecord(*this, r, record);
            // A group of nothing but caret records is removed like any other group (its
            // count is kept), so the next undo reaches the group before it.
            if (replayed == 0 && !continues)
                GetObserver()->OnUpdate(UpdateUndoStep);
            break;
        case HistoryOp::Replacement:
            r.ResetEditOutputs();
            CollectReplacement(r, record);
            break;
        case HistoryOp::Nothing:
            if (IsListedLinesRecord(record)) {
                // Never laid out (the layout runs first): nothing is replayed, the record
                // stays and the user is told.
                ok = false;
                r.notReplayed = true;
                GetPrompt()->ShowMessageId(HistoryDamagedMessage, nullptr, 16);
            } else if (record.flag & HistoryFlag::LinesMoved) {
                // Lines moved as a block: its edits between the two marks tell the views
                // the move.
                ReplayLinesMovedMark(record);
            } else if (record.flag & HistoryFlag::LineOrder) {
                // A sort step: the records move back (or forth) by one gather.
                r.ResetEditOutputs();
                const ELineOrderReplay replay = ReplayLineOrder(record);
                ok = replay == ELineOrderReplay::Done;
                if (replay == ELineOrderReplay::NoMemory) {
                    // Nothing moved and the record stays; the user is told why (the
                    // caller's failure beep is the only one).
                    r.notReplayed = true;
                    GetPrompt()->ShowErrorCode(static_cast<int32_t>(0x8007000Eu), 0, 16);
                    memoryRanOut = true;
                }
                r.caret = {0, record.topY};
                r.lowest = std::min(r.lowest, record.topY - 1);
                r.highest = std::max(r.highest, record.bottomY);
                r.viewLinesPending = true;
            } else if (record.flag & HistoryFlag::IndentLines) {
                // An indent: its prefix comes off the lines again (the other list gets
                // their old text).
                r.ResetEditOutputs();
                // Stopped part-way, an indent puts its lines back (a sound way back), so it
                // sees the user's stop as a run of replaced texts does.
                if (stoppable)
                    m_pEditProgress = userProgress;
                if (!WayBackGivenUp() && !TakeIndentWayBackSpare(other, record)) {
                    // No room for the prefix the way back records: nothing changed.
                    m_pEditProgress = stepProgress ? &*stepProgress : nullptr;
                    ok = false;
                    r.notReplayed = true;
                    GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
                    memoryRanOut = true;
                    break;
                }
                const EIndentReplay replay = ReplayIndentRecord(*this, record);
                DropHistoryTextSpare(other);
                m_pEditProgress = stepProgress ? &*stepProgress : nullptr;
                ok = replay == EIndentReplay::Done || replay == EIndentReplay::DoneWithoutOtherWay;
                indentStopped = replay == EIndentReplay::Stopped;
                // Stopped with lines the record no longer describes (their way back
                // failed): no clean stop, the history cannot be followed.
                stranded = replay == EIndentReplay::Stranded;
                // Done, its old text found no room for the other way: that list goes.
                r.clearOther = r.clearOther || replay == EIndentReplay::DoneWithoutOtherWay;
                r.notReplayed = replay == EIndentReplay::Unchanged || replay == EIndentReplay::NoMemory ||
                                indentStopped;
                if (replay == EIndentReplay::NoMemory) {
                    // Nothing changed and the record stays; the user is told why (the
                    // caller's failure beep is the only one).
                    GetPrompt()->ShowErrorCode(static_cast<int32_t>(0x8007000Eu), 0, 16);
                    memoryRanOut = true;
                }
                if (!r.notReplayed)
                    r.caret = {0, record.topY};
                r.lowest = std::min(r.lowest, record.topY - 1);
                r.highest = std::max(r.highest, record.bottomY);
                r.viewLinesPending = true;
            }
            break;
        case HistoryOp::Marker: break;
        default: {
            // Memory running out inside the primitive may leave its lines half changed:
            // then the record cannot be followed; with its lines as they were it stays.
            CTextTrace before;
            bool traced = false;
            r.outOfMemory = false;
            // What the record's edit writes to the other list before it fails (the revision
            // runs of a deletion) goes again when the text stays as it was: else the other
            // list would offer it as a step of its own. The group state goes back with them:
            // records that opened the way back's group took its bits, which the next record
            // written there must take again.
            const CHistoryMark otherAtRecord = other.Mark();
            const uint32_t groupRecordsAtRecord = m_nGroupRecords;
            const bool newGroupAtRecord = state.m_bNewUndoGroup;
            const uint8_t combineAtRecord = state.m_nCombineUndo;
            const uint16_t groupFlagsAtRecord = state.m_wGroupFlags;
            if (!WayBackGivenUp() && !TakeHistoryTextSpare(other, WayBackTextUnits(*this, record))) {
                // No room for the text the record leaves for the way back: nothing changed.
                ok = false;
                r.notReplayed = true;
                GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
                memoryRanOut = true;
                break;
            }
            // A run of piece records goes back by one insertion.
            const size_t runStart = op == HistoryOp::DeleteText ? pieceRuns.Start(size_t(i)) : size_t(i);
            auto replay = [&] {
                before = CTextTrace::Of(*this, record);
                traced = true;
                struct CTextRecordScope {
                    CTextRecordScope() { t_bTextRecord = true; }
                    ~CTextRecordScope() { t_bTextRecord = false; }
                } scope;
                ok = runStart < size_t(i) ? ReplayPieceRun(*this, r, list, runStart, size_t(i), record, quiet)
                                          : ReplayTextRecord(*this, r, record, quiet);
            };
            const bool threw = !ov::CallCatchNoMemory(replay);
            DropHistoryTextSpare(other);
            if (threw || (!ok && r.outOfMemory)) {
                // Memory ran out: with the text as it was the record stays (the user is
                // told and may undo again); a half change keeps no history.
                bool unchanged = !traced;
                auto compare = [&] { unchanged = CTextTrace::Of(*this, record) == before; };
                if (traced)
                    ov::CallCatchNoMemory(compare);
                ok = false;
                r.notReplayed = unchanged;
                r.noMemory = !unchanged;
                memoryRanOut = true;
                if (unchanged && other.HoldsRecordsAfter(otherAtRecord) && other.m_nClears == otherClears) {
                    other.Truncate(other.IndexOf(otherAtRecord));
                    m_nGroupRecords = groupRecordsAtRecord;
                    state.m_bNewUndoGroup = newGroupAtRecord;
                    state.m_nCombineUndo = combineAtRecord;
                    state.m_wGroupFlags = groupFlagsAtRecord;
                }
                if (unchanged)
                    GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
            }
            if (notifyBefore && !quiet && op == HistoryOp::InsertRange)
                r.refresh = true;
            if (ok && runStart < size_t(i)) {
                // The run's records are replayed: the loop goes on before the first of them,
                // whose mark is the one the line gets (the last a record-by-record replay
                // would give it).
                replayed += i - int64_t(runStart);
                i = int64_t(runStart);
                runContinues = list[runStart].ContinuesGroup();
                markRevision = list[runStart].revision;
            }
            break;
        }
        }
        if (m_nDocGeneration != generation) {
            aborted = true;
            break;
        }
        if (list.Size() != size) {
            // A primitive dropped the history being replayed (history off or lost): the
            // records left cannot be followed.
            r.error = true;
            break;
        }
        if (indentStopped) {
            // The user stopped an indent, which put its lines back: its record stays with
            // its change marks. Records of the step replayed before it become a step of the
            // other list, as at a stop between records; with none (or only the caret's),
            // nothing was replayed.
            if (changesReplayed)
                stopped = true;
            else
                r.error = true;
            if (!inUndoRedoBefore)
                m_bReplayStopped = true;
            break;
        }
        if (!ok && !r.noMemory && !stranded && r.notReplayed) {
            // The user declined to go on without undo before any change: the record stays,
            // and so does the line's change mark (its text is still the unsaved text). Only
            // a run of replaced texts and an indent see the user's stop (both put back
            // what they changed); other steps see it between records. Earlier records of
            // the step that changed the text are put back below.
            r.error = true;
            rollBack = changesReplayed || runChanged;
            failedAt = size_t(i);
            break;
        }
        if (r.noMemory) {
            // The text is neither state: its lines are marked changed, the document is
            // modified and everything derived from the lines is made again.
            if (!r.halfMarked)
                MarkHalfReplayed(*this, r, record);
            r.error = true;
            r.unreplayable = true;
            break;
        }
        if (!KeepsLineMarks(op) && op != HistoryOp::ReplaceText)
            RestoreLineMark(op == HistoryOp::InsertChar ? r.caret.y : record.topY,
                            RestoreRevisionValue(markRevision, r.groupModified));
        if (!ok) {
            // The message of the dropped history tells the user; the caller beeps once.
            r.error = true;
            r.unreplayable = true;
            break;
        }
        if (closingBreak && op == HistoryOp::DeleteText)
            closingBreak.reset();
        r.lowest = std::min({r.lowest, record.topY - 1, r.caret.y - 1});
        ++replayed;
        changesReplayed = changesReplayed || (op != HistoryOp::Selection && op != HistoryOp::Caret &&
                                              op != HistoryOp::Marker && op != HistoryOp::SharedText);
        if (i == 0)
            break;
        const bool progressDue = replayed / ProgressRecords != counted / ProgressRecords;
        counted = replayed;
        if (progressDue && userProgress) {
            if (NowMs() - lastReport >= ProgressMs) {
                lastReport = NowMs();
                stopAsked = !userProgress->ReportPos(replayed, int64_t(size - groupStart), false) || stopAsked;
            }
            // Stopped by the user: the records replayed become a step of the other list and
            // the rest stays, as a stopped run of replaced texts does. Never inside a batch of
            // replacements: they are applied at once, their positions name the text of the
            // whole batch; the stop waits for the batch's end.
            if (stoppable && (stopAsked || userProgress->m_bCancel) && r.replacements.empty()) {
                stopped = true;
                break;
            }
        }
        if (!runContinues)
            break;
    }

    closingBreak.reset();
    // (A step stopped between the two marks of lines moved leaves no move open.)
    CloseReplayedLinesMove();
    // The marks runs replayed: one notice and one outline rebuild for the whole step.
    if (marksReplayed) {
        GetObserver()->OnBookmarksChanged();
        if (foldsReplayed && m_bOutlineReady)
            ReCalcOutline();
    }
    if (aborted) {
        // A way back given up inside the step holds part of one at most: it goes here too.
        if (other.m_nClears != otherClears)
            ClearUndoHistory();
        r.replacements.clear();
        if (sels)
            sels->clear();
        state.m_bUndoing = state.m_bRedoing = state.m_bObserverAsked = false;
        state.m_bNotifyViews = notifyBefore;
        m_bViewLinesSet = true;
        caret = {0, 0};
        selStart.y = selEnd.y = -1;
        flag20 = flag28 = flag30 = flag31 = cellEdit = false;
        refresh = true;
        GetObserver()->OnUndoStateChanged();
        m_bInUndoRedo = inUndoRedoBefore;
        return false;
    }

    // The history was given up inside the step (the user agreed to go on without undo, or
    // a record of the way back found no room): the list replayed kept its records and the
    // step ran whole; what the other list holds now is part of a way back at most, and goes.
    if (other.m_nClears != otherClears)
        r.clearOther = true;
    if (rollBack) {
        // A record failed, its text as it was, after earlier records of the step changed the
        // text: they are put back, and the step stays whole in its list. When that cannot be
        // done the text is neither state: its lines are marked changed and the history goes.
        FlushViewLines(*this, r, r.caret.y);
        bool rollBackRanOut = false;
        if (!r.clearOther && r.replacements.empty() &&
            RollBackReplayedRecords(*this, redo, size, otherBefore, rollBackRanOut)) {
            replayed = 0;
            r.lowest = 0;
            r.highest = std::max(r.highest, GetLogicalLines() - 1);
            r.viewLinesPending = true;
            refresh = true;
        } else {
            if (!t_bRollingBack && runChanged) {
                // The run's own lines (its records from the first that changed one up to
                // where it began), then those of the step's records replayed before it.
                MarkHalfReplayedRun(*this, r, list, runChangedFrom, int64_t(failedAt));
                if (changesReplayed)
                    MarkStepHalfReplayed(*this, r, list, failedAt + 1, size);
            } else if (!t_bRollingBack) {
                MarkStepHalfReplayed(*this, r, list, failedAt, size);
            }
            // The user hears why: memory ran out (at the record or on the way back), or the
            // history could not be followed after the user declined.
            r.unreplayable = true;
            r.noMemory = memoryRanOut || rollBackRanOut;
        }
        CloseReplayedLinesMove();
    }
    if (stopped) {
        // The step is split where the run stopped: the records replayed are a step of the
        // other list, the rest stays a step of this one, and the text is neither state.
        r.error = true;
        SetModifiedFlag(true);
        if (!inUndoRedoBefore)
            m_bReplayStopped = true;
    }
    if (r.selsLost)
        GetPrompt()->ShowErrorCode(static_cast<int32_t>(ov::E_OUTOFMEMORY), 0, 16);
    if (r.clearOther)
        ClearUndoHistory();
    // A replace step applied as a list records its start marker (a marker with the list
    // start bit) just before the record that opens its group: once that group is replayed
    // whole, the marker goes with it, or it would hang on the group before as a record of no
    // step (and a list holding only it would offer nothing while a replay still took it).
    // Other markers (a bookmark comment, a cancelled cell edit's) stay.
    size_t keep = size_t(int64_t(size) - std::min<int64_t>(replayed, int64_t(size)));
    if (!r.error && keep > 0 && keep < size && list[keep].StartsGroup() &&
        list[keep].Op() == HistoryOp::Replacement && list[keep - 1].Op() == HistoryOp::Marker &&
        (list[keep - 1].flag & ReplaceListStartFlag))
        --keep;
    list.Truncate(keep);
    if (!ApplyReplacements(*this, r)) {
        DocMessageBeep(2);
        r.error = r.unreplayable = true;
    }
    // A step whose replay gave the other way no record (its texts were empty: records
    // that went on came back as one) still gets a step there, or the way back would
    // vanish with it.
    if (!r.error && !r.clearOther && r.textOnly && replayed > 0 && other.EndsAt(otherBefore))
        SaveHistory({0, 0}, {0, 0}, HistoryOp::Nothing, 0, nullptr, 0, 0, false, RevisionModified);
    state.m_bUndoing = state.m_bRedoing = state.m_bObserverAsked = false;
    if (r.viewLinesPending || quiet) {
        const int64_t first = std::max<int64_t>(r.lowest, 0);
        SetViewLines(first, std::max<int64_t>(std::max(r.highest, caret.y) - first + 1, 1), -1, false);
    }
    m_nHeadingLines = headingLines;
    if (r.modeToSet >= 0) {
        NotifyViews(13);
        SetCsvModeFromUndo(uint8_t(r.modeToSet));
    }
    if (!state.m_bNotifyViews) {
        state.m_bNotifyViews = notifyBefore;
        refresh = true;
    }
    if (!r.error)
        SetModifiedFlag(r.groupModified);
    if (r.unreplayable && !t_bRollingBack)
        DropStrandedHistory(*this, r.noMemory);
    if (redo ? IsRedoEmpty() : IsUndoEmpty())
        GetObserver()->OnUndoStateChanged();
    m_bInUndoRedo = inUndoRedoBefore;
    // Where a replay leaves the lists is no edit's end: a note taken before it must not
    // come back to life when new edits rebuild a list of the same look.
    if (!r.error)
        ForgetCaretNote();
    return !r.error;
}

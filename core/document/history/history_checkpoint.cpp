// The history checkpoint of a cancellable operation: sizes of both lists, the group state
// and the modified flag, with the redo list held aside while the operation records.

#include "core/document/history/history_checkpoint.h"

#include "core/runtime/platform/no_memory.h"

#include <atomic>
#include <exception>
#include <utility>

CHistoryCheckpoint::CHistoryCheckpoint(CDocCore& doc)
    : m_doc(doc), m_undo(doc.m_UndoList.Mark()), m_redoEnd(doc.m_RedoList.Mark()),
      m_nGroupRecords(doc.m_nGroupRecords), m_nUndoClears(doc.m_UndoList.m_nClears),
      m_nRedoClears(doc.m_RedoList.m_nClears)
{
    m_nUncaught = std::uncaught_exceptions();
    // A rollback cuts the lists back to these places, maybe after memory ran out inside the
    // operation: the entries of its cuts have their room now, so that the places of the
    // checkpoints taken before it are still found afterwards.
    constexpr size_t CutsAhead = 4;
    doc.m_UndoList.ReserveCuts(CutsAhead);
    doc.m_RedoList.ReserveCuts(CutsAhead);
    m_pAskOverAtOpen = doc.m_pAskOverCheckpoint;
    m_pOlder = doc.m_pNewestCheckpoint;
    if (m_pOlder)
        m_pOlder->m_pNewer = this;
    doc.m_pNewestCheckpoint = this;
    // The oldest steps the operation's records let go are held until it stands.
    m_nHeldAtOpen = doc.m_UndoList.HeldDrops();
    doc.m_UndoList.HoldDropped();
    const CEditState& state = doc.GetEditState();
    m_wGroupFlags = state.m_wGroupFlags;
    m_nCombineUndo = state.m_nCombineUndo;
    m_bNewUndoGroup = state.m_bNewUndoGroup;
    m_bModified = doc.m_bModified;
    m_undoBeforeNote = m_undo;
    // The caret the last step left goes into the history before the operation starts, so
    // that the operation's records are its own; a rollback takes it out again and puts the
    // note back as it was. Its selections are moved here, not copied: with many carets a
    // copy per command would cost a whole list.
    if (!state.m_bUndoing && !state.m_bRedoing && doc.m_CaretNote.m_bValid && !doc.IsCaretNoteBehind()) {
        CDocCore::CCaretNote& note = doc.m_CaretNote;
        std::vector<CSel> sels;
        sels.swap(note.m_aSels);
        m_note = note;
        note.m_aSels.swap(sels);
        m_bNoteKept = true;
        doc.FlushCaretNote(&m_note.m_aSels);
        m_undo = doc.m_UndoList.Mark();
    }
    // An ordinary edit clears the redo list with its first step; while undoing or redoing
    // the list is the one being replayed or filled and stays where it is.
    if (!state.m_bUndoing && !state.m_bRedoing && !doc.m_RedoList.Empty()) {
        m_bHeld = true;
        m_bRedoBorrowed = doc.m_RedoList.m_bBorrowed;
        doc.m_RedoList.m_bBorrowed = true;  // a clear meanwhile must leave its heap alone
        // Marks of the redo list's places go while its records are held aside.
        doc.m_RedoList.NoteCut(0);
        m_redo.swap(doc.m_RedoList.m_aRecords);
    }
}

void CHistoryCheckpoint::PutRedoBack()
{
    if (!m_bHeld)
        return;
    CHistoryList& redo = m_doc.m_RedoList;
    redo.m_aRecords.swap(m_redo);
    redo.m_bBorrowed = m_bRedoBorrowed;
    m_redo.clear();
    m_bHeld = false;
}

void CHistoryCheckpoint::Unlink()
{
    if (m_pNewer)
        m_pNewer->m_pOlder = m_pOlder;
    else
        m_doc.m_pNewestCheckpoint = m_pOlder;
    if (m_pOlder)
        m_pOlder->m_pNewer = m_pNewer;
    if (m_doc.m_pAskOverCheckpoint == this)
        m_doc.m_pAskOverCheckpoint = nullptr;
    m_pOlder = m_pNewer = nullptr;
}

CHistoryCheckpoint::~CHistoryCheckpoint()
{
    if (!m_bDone && std::uncaught_exceptions() > m_nUncaught && NoTextRecorded())
        Restore();
    else
        Commit();
}

bool CHistoryCheckpoint::NoTextRecorded() const
{
    const CHistoryList& undo = m_doc.m_UndoList;
    if (undo.m_nClears != m_nUndoClears)
        return false;
    const size_t from = undo.IndexOf(m_undo);
    if (from == CHistoryList::Gone)
        return false;
    for (size_t k = from; k < undo.Size(); ++k) {
        const uint32_t op = undo[k].Op();
        if (op != HistoryOp::Caret && op != HistoryOp::Selection)
            return false;
    }
    return true;
}

void CHistoryCheckpoint::Restore()
{
    if (m_bDone)
        return;
    m_bDone = true;
    Unlink();
    CEditState& state = m_doc.GetEditState();
    // A place that went (the list cleared or cut below it) has no records of the operation
    // after it to take out.
    // The oldest steps let go meanwhile come back (into the room the operation's records
    // left): the marks below find their places again. A place gone (the operation's first
    // records went too) leaves its later records where they are, and nothing comes back in
    // front of them.
    if (const size_t undo = m_doc.m_UndoList.IndexOf(m_undo); undo != CHistoryList::Gone) {
        m_doc.m_UndoList.Truncate(undo);
        m_doc.m_UndoList.PutBackDropped(m_nHeldAtOpen);
    } else {
        m_doc.m_UndoList.LetGoHeld(m_nHeldAtOpen);
    }
    if (!m_bHeld)
        m_doc.m_RedoList.TruncateTo(m_redoEnd);
    PutRedoBack();
    if (const size_t beforeNote = m_doc.m_UndoList.IndexOf(m_undoBeforeNote);
        m_bNoteKept && beforeNote != CHistoryList::Gone) {
        m_doc.m_UndoList.Truncate(beforeNote);
        m_doc.m_CaretNote = std::move(m_note);
    }
    m_doc.m_nGroupRecords = m_nGroupRecords;
    state.m_wGroupFlags = m_wGroupFlags;
    state.m_nCombineUndo = m_nCombineUndo;
    state.m_bNewUndoGroup = m_bNewUndoGroup;
    m_doc.m_bModified = m_bModified;
    m_doc.GetObserver()->OnUndoStateChanged();
}

void CHistoryCheckpoint::Commit()
{
    if (m_bDone)
        return;
    m_bDone = true;
    Unlink();
    m_doc.m_UndoList.EndHold();
    const CEditState& state = m_doc.GetEditState();
    // A step that began here says how the document stood before it, whatever its first
    // record was written after (a record saved once the lines were gone sees them
    // modified already): its undo puts that flag back.
    const size_t undo = m_doc.m_UndoList.IndexOf(m_undo);
    if (!state.m_bUndoing && undo != CHistoryList::Gone && m_doc.m_UndoList.Size() > undo &&
        m_doc.m_UndoList[undo].StartsGroup()) {
        uint32_t& flag = m_doc.m_UndoList.m_aRecords[undo].flag;
        flag = m_bModified ? flag | HistoryFlag::ModifiedBefore : flag & ~HistoryFlag::ModifiedBefore;
    }
    // A history cleared meanwhile (the user went on without undo) counts as a step: the
    // held redo records no longer fit the text.
    const bool cleared = m_doc.m_UndoList.m_nClears != m_nUndoClears || m_doc.m_RedoList.m_nClears != m_nRedoClears;
    const bool recorded =
        !m_doc.m_UndoList.EndsAt(m_undo) || cleared || state.m_bHistoryOff || state.m_bHistoryLost;
    // An operation that kept no record (it changed nothing, or took its records back by
    // hand) leaves the history as it found it: the caret the last step left, written into
    // the history when the operation began, is a note again, as a rollback leaves it (a
    // low limit of records may record it otherwise once the next step begins).
    if (!recorded && m_bNoteKept) {
        if (const size_t beforeNote = m_doc.m_UndoList.IndexOf(m_undoBeforeNote); beforeNote != CHistoryList::Gone) {
            m_doc.m_UndoList.Truncate(beforeNote);
            m_doc.m_CaretNote = std::move(m_note);
        }
    }
    if (!m_bHeld)
        return;
    PutRedoBack();
    if (recorded) {
        m_doc.m_RedoList.Clear();
        m_doc.GetObserver()->OnUndoStateChanged();
    }
}

namespace {
/// The innermost scope of records before a change open on this thread. It points into the
/// scope's frame: a scope is never opened inside a map-fault guard, whose jump runs no
/// destructor and would leave it pointing at a frame gone.
thread_local CRecordsBeforeChange* t_pRecordsBeforeChange = nullptr;
}  // namespace

CRecordsBeforeChange::CRecordsBeforeChange(CDocCore& doc)
    : m_doc(doc), m_nLayout(doc.m_nLayoutGeneration.load(std::memory_order_relaxed)),
      m_nUncaught(std::uncaught_exceptions()), m_pOuter(t_pRecordsBeforeChange)
{
    const CEditState& state = doc.GetEditState();
    if (!state.m_bUndoing && !state.m_bRedoing)
        m_checkpoint.emplace(doc);
    t_pRecordsBeforeChange = this;
}

bool CRecordsBeforeChange::BeforeAnyChange(const CDocCore& doc)
{
    const CRecordsBeforeChange* scope = t_pRecordsBeforeChange;
    return scope && &scope->m_doc == &doc && scope->m_checkpoint && scope->m_checkpoint->Open() &&
           doc.m_nLayoutGeneration.load(std::memory_order_relaxed) == scope->m_nLayout;
}

CRecordsBeforeChange::~CRecordsBeforeChange()
{
    t_pRecordsBeforeChange = m_pOuter;
    if (!m_checkpoint)
        return;
    // Every write of a line's text marks the layout stale.
    const bool changed = m_doc.m_nLayoutGeneration.load(std::memory_order_relaxed) != m_nLayout;
    if (!changed && (m_bFailed || std::uncaught_exceptions() > m_nUncaught))
        m_checkpoint->Restore();
    else
        m_checkpoint->Commit();
}

CAskOverTheHistoryBefore::CAskOverTheHistoryBefore(CDocCore& doc, CHistoryCheckpoint& checkpoint)
    : m_doc(doc), m_pBefore(doc.m_pAskOverCheckpoint)
{
    if (!m_pBefore && checkpoint.Open())
        doc.m_pAskOverCheckpoint = &checkpoint;
}

CAskOverTheHistoryBefore::CAskOverTheHistoryBefore(CDocCore& doc) : m_doc(doc), m_pBefore(doc.m_pAskOverCheckpoint)
{
    doc.m_pAskOverCheckpoint = nullptr;
}

CAskOverTheHistoryBefore::~CAskOverTheHistoryBefore()
{
    // A checkpoint that ended meanwhile is no longer named (Unlink cleared it).
    bool open = false;
    for (const CHistoryCheckpoint* c = m_doc.m_pNewestCheckpoint; c && !open; c = c->m_pOlder)
        open = c == m_pBefore;
    m_doc.m_pAskOverCheckpoint = open ? m_pBefore : nullptr;
}

namespace {

// What tells whether the text changed between two moments on the editing thread: every edit
// moves the modify count beyond the clearings of the modified flag (a save moves both alike),
// a replay moves the history's lists, a new text or a reload the open count.
struct CTextState {
    explicit CTextState(const CDocCore& doc)
        : textChanges(doc.m_nModifyCount.load(std::memory_order_relaxed) -
                      doc.m_nUnmodifyCount.load(std::memory_order_relaxed)),
          lines(doc.GetLineCount()), undo(doc.m_UndoList.Mark()), redo(doc.m_RedoList.Mark()),
          undoClears(doc.m_UndoList.m_nClears), redoClears(doc.m_RedoList.m_nClears), opens(doc.m_nOpenCount)
    {
    }
    bool operator==(const CTextState&) const = default;
    uint64_t textChanges;
    int64_t lines;
    CHistoryMark undo, redo;
    uint64_t undoClears, redoClears;
    uint32_t opens;
};

}  // namespace

bool AskGoOnWithoutUndo(CDocCore& doc, bool mayCancel)
{
    bool restored = false;
    if (CHistoryCheckpoint* base = doc.m_pAskOverCheckpoint) {
        // Only the operation's own checkpoints are restored: the base and those opened
        // inside its scope. One of another operation above the base (opened while the
        // scope's text was changing) keeps its records, and so does everything below it:
        // the history is left as it is.
        bool own = false;
        for (const CHistoryCheckpoint* c = doc.m_pNewestCheckpoint; c; c = c->m_pOlder) {
            if (c == base) {
                own = true;
                break;
            }
            if (c->m_pAskOverAtOpen != base)
                break;
        }
        // The newest first: each takes out the records written after it, down to the base.
        while (own && doc.m_pNewestCheckpoint) {
            CHistoryCheckpoint* newest = doc.m_pNewestCheckpoint;
            const bool last = newest == base;
            newest->Restore();
            if (last)
                break;
        }
        doc.m_pAskOverCheckpoint = nullptr;
        restored = own;
    }
    // The loop of a dialog lets other panes of the document (and tools) edit or save it
    // while it is up.
    const CTextState before(doc);
    bool agreed = doc.GetPrompt()->ConfirmNoUndo(mayCancel);
    // The text changed meanwhile: what the operation worked out before the question (its
    // range, its selections, the old text it means to keep) no longer fits it. It stops as a
    // Cancel would, changing nothing, and the user is told why. A save meanwhile changed no
    // text: the agreement stands.
    if (agreed && mayCancel && !(CTextState(doc) == before)) {
        agreed = false;
        doc.GetPrompt()->TellChangedDuringNoUndoQuestion();
    }
    if (agreed && restored) {
        // Agreed, the operation's step stays begun, as its first record had begun it: the
        // history the caller gives up next is not started again by the step's next record
        // (which would write a step of its own over the lost history). The caret note the
        // checkpoint put back goes into the history that is given up.
        doc.FlushCaretNote();
        doc.GetEditState().m_bNewUndoGroup = false;
    }
    return agreed;
}

namespace {

std::atomic<int64_t> g_nHeldPutBack{0};
std::atomic<int64_t> g_nHeldLetGo{0};

uint64_t TextChangesOf(const CDocCore& doc)
{
    return doc.m_nModifyCount.load(std::memory_order_relaxed) - doc.m_nUnmodifyCount.load(std::memory_order_relaxed);
}

}  // namespace

CHistoryHeldUntilChange::CHistoryHeldUntilChange(CDocCore& doc)
    : m_doc(doc), m_bOwner(doc.m_pHeldHistory == nullptr), m_pBefore(doc.m_pNewestCheckpoint),
      m_bNewUndoGroup(doc.GetEditState().m_bNewUndoGroup), m_nUncaught(std::uncaught_exceptions())
{
    if (m_bOwner)
        doc.m_pHeldHistory = this;
}

CHistoryHeldUntilChange::~CHistoryHeldUntilChange()
{
    End();
}

bool CHistoryHeldUntilChange::Hold()
{
    CEditState& state = m_doc.GetEditState();
    if (!m_bOwner || m_bHeld || state.m_bUndoing || state.m_bRedoing)
        return false;
    // A checkpoint holding the redo records aside gives them back to the list first: they
    // are held with it now, and come back with it (a rollback of the checkpoint finds the
    // list cleared and has nothing of its own to put back).
    const CHistoryCheckpoint* own = nullptr;
    bool inside = true;
    for (CHistoryCheckpoint* c = m_doc.m_pNewestCheckpoint; c; c = c->m_pOlder) {
        c->PutRedoBack();
        inside = inside && c != m_pBefore;
        if (inside)
            own = c;
    }
    m_bOwnRecords = own != nullptr;
    if (own)
        m_ownFrom = own->m_undo;
    if (!m_doc.m_UndoList.MoveAside(m_undo))
        return false;
    if (!m_doc.m_RedoList.MoveAside(m_redo)) {
        m_doc.m_UndoList.PutBack(m_undo);
        return false;
    }
    m_bHeld = true;
    m_bHistoryLost = state.m_bHistoryLost;
    m_nGroupRecords = m_doc.m_nGroupRecords;
    m_doc.m_nGroupRecords = 0;
    m_nTextChanges = TextChangesOf(m_doc);
    m_nLines = m_doc.GetLineCount();
    m_nOpens = m_doc.m_nOpenCount;
    m_nLayout = m_doc.m_nLayoutGeneration.load(std::memory_order_relaxed);
    m_doc.GetObserver()->OnUndoCleared();
    return true;
}

void CHistoryHeldUntilChange::End()
{
    if (!m_bOwner)
        return;
    m_bOwner = false;
    m_doc.m_pHeldHistory = nullptr;
    if (!m_bHeld)
        return;
    m_bHeld = false;
    // Any doubt lets the history go: records replayed over a text they do not fit would
    // corrupt it.
    bool unchanged = TextChangesOf(m_doc) == m_nTextChanges && m_doc.GetLineCount() == m_nLines &&
                     m_doc.m_nOpenCount == m_nOpens &&
                     m_doc.m_nLayoutGeneration.load(std::memory_order_relaxed) == m_nLayout && !m_bFailed &&
                     std::uncaught_exceptions() <= m_nUncaught && m_doc.m_RedoList.Size() == 0;
    for (size_t k = 0; unchanged && k < m_doc.m_UndoList.Size(); ++k)
        unchanged = m_doc.m_UndoList[k].Op() == HistoryOp::Caret || m_doc.m_UndoList[k].Op() == HistoryOp::Selection;
    const CEditState& state = m_doc.GetEditState();
    if (!unchanged || state.m_bUndoing || state.m_bRedoing) {
        m_bHeld = true;
        LetGo();
        return;
    }
    // Nothing changed since the history went: it fits the text again, whole. What was
    // recorded meanwhile (the command's caret and selections) goes.
    const bool undoBack = m_doc.m_UndoList.PutBack(m_undo);
    const bool redoBack = m_doc.m_RedoList.PutBack(m_redo);
    if (!undoBack || !redoBack) {
        m_doc.ClearUndoHistory();
        g_nHeldLetGo.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The command's own records before any text changed (its caret and selections) go, as
    // its checkpoint would have taken them out had the history stayed.
    if (m_bOwnRecords) {
        CHistoryList& undo = m_doc.m_UndoList;
        const size_t from = undo.IndexOf(m_ownFrom);
        bool onlyCarets = from != CHistoryList::Gone;
        for (size_t k = from; onlyCarets && k < undo.Size(); ++k)
            onlyCarets = undo[k].Op() == HistoryOp::Caret || undo[k].Op() == HistoryOp::Selection;
        if (onlyCarets)
            undo.Truncate(from);
    }
    CEditState& edit = m_doc.GetEditState();
    edit.m_bHistoryLost = m_bHistoryLost;
    edit.m_bNewUndoGroup = m_bNewUndoGroup;
    m_doc.m_nGroupRecords = m_nGroupRecords;
    g_nHeldPutBack.fetch_add(1, std::memory_order_relaxed);
    m_doc.GetObserver()->OnUndoStateChanged();
}

void CHistoryHeldUntilChange::LetGo()
{
    if (!m_bHeld)
        return;
    m_bHeld = false;
    CHistoryList::FreeAside(m_undo);
    CHistoryList::FreeAside(m_redo);
    g_nHeldLetGo.fetch_add(1, std::memory_order_relaxed);
}

int64_t CHistoryHeldUntilChange::PutBackCount() { return g_nHeldPutBack.load(std::memory_order_relaxed); }

int64_t CHistoryHeldUntilChange::LetGoCount() { return g_nHeldLetGo.load(std::memory_order_relaxed); }

ov::HRESULT ApplyOrTakeBack(CDocCore& doc, const std::function<ov::HRESULT(int64_t& applied)>& apply, bool& changed,
                            CTakeBackRoom* room)
{
    const uint64_t undoClears = doc.m_UndoList.m_nClears, redoClears = doc.m_RedoList.m_nClears;
    const uint8_t modified = doc.m_bModified;
    CHistoryCheckpoint checkpoint(doc);
    const CHistoryMark mark = doc.m_UndoList.Mark();
    int64_t applied = 0;
    ov::HRESULT status = ov::E_OUTOFMEMORY;
    auto run = [&] { status = apply(applied); };
    const bool ran = ov::CallCatchNoMemory(run);
    if (ran && status >= 0) {
        checkpoint.Commit();
        changed = true;
        return 0;
    }
    if ((!ran || applied > 0 || !doc.m_UndoList.EndsAt(mark)) &&
        !TakeBackRecordsAfter(doc, checkpoint, {mark, undoClears, redoClears, modified}, room))
        changed = true;
    return status < 0 ? status : ov::E_OUTOFMEMORY;
}

namespace {

bool HistoryKeptSince(CDocCore& doc, const CTakeBackPoint& point)
{
    return doc.m_UndoList.m_nClears == point.undoClears && doc.m_RedoList.m_nClears == point.redoClears &&
           !doc.GetEditState().m_bHistoryOff;
}

}  // namespace

bool CTakeBackRoom::Take(uint64_t records, uint64_t units)
{
    // The way back's records and texts, the lines' texts it writes and reads (each about
    // twice), and the replay's own work beside them.
    constexpr uint64_t ReplayWork = uint64_t(64) << 10;
    constexpr uint64_t Most = uint64_t(1) << 56;
    if (records > Most || units > Most)
        return false;
    const uint64_t bytes = ReplayWork + records * 2 * sizeof(CHistoryRecord) + units * 2 * sizeof(char16_t);
    auto take = [&] { m_room = std::make_unique_for_overwrite<char[]>(size_t(bytes)); };
    if (ov::CallCatchNoMemory(take))
        return true;
    m_room.reset();
    return false;
}

bool UndoRecordsSince(CDocCore& doc, CHistoryCheckpoint& checkpoint, const CTakeBackPoint& point, CTakeBackRoom* room)
{
    if (room)
        room->GiveBack();
    bool back = false;
    auto undo = [&] { back = HistoryKeptSince(doc, point) && doc.UndoRecordsAfter(point.mark); };
    if (!ov::CallCatchNoMemory(undo) || !back)
        return false;
    checkpoint.Restore();
    doc.m_bModified = point.modified;
    return true;
}

bool TakeBackRecordsAfter(CDocCore& doc, CHistoryCheckpoint& checkpoint, const CTakeBackPoint& point,
                          CTakeBackRoom* room)
{
    const bool historyKept = HistoryKeptSince(doc, point);
    if (UndoRecordsSince(doc, checkpoint, point, room))
        return true;
    if (historyKept)
        doc.ClearUndoHistory();
    doc.GetEditState().m_bHistoryLost = true;
    checkpoint.Commit();
    // The records applied stay without their step: the user is told the change cannot be
    // undone.
    if (historyKept)
        doc.GetPrompt()->ConfirmNoUndo(false);
    return false;
}

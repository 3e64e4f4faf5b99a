#pragma once
// CHistoryCheckpoint: the history, group state and modified flag of a document before a
// cancellable whole-document operation, put back when the operation is rolled back; and the
// step that applies a whole-range replace under one, taking it back when it fails part-way.

#include "core/document/doc_core.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// Taken before an operation that records steps and may still be rolled back (cancel,
/// failure). Restore() puts the undo and redo lists, the group state and the modified flag
/// back as they were; Commit() (or the destructor) keeps what the operation recorded. The
/// redo list a new step would clear is held aside meanwhile, so a rollback keeps it, and so
/// is the caret the last step left (CDocCore::m_CaretNote), and so are the oldest steps the
/// limit of records lets go meanwhile. Used on the editing thread only.
class CHistoryCheckpoint {
public:
    explicit CHistoryCheckpoint(CDocCore& doc);
    /// Left by an exception (memory ran out below) with no text recorded since it was
    /// taken: restores, so the redo list it held aside comes back; else commits.
    ~CHistoryCheckpoint();
    CHistoryCheckpoint(const CHistoryCheckpoint&) = delete;
    CHistoryCheckpoint& operator=(const CHistoryCheckpoint&) = delete;

    /// The operation's text changes were undone: drops the steps it recorded.
    void Restore();
    /// The operation stands: the held redo list goes as a new step would have cleared it.
    void Commit();
    /// Neither restored nor committed yet. A question whether to go on without undo may
    /// restore it early (AskGoOnWithoutUndo): a caller that takes records out by hand
    /// beside it (CDocCore::UndoHistory) does so only while it is open.
    bool Open() const { return !m_bDone; }

private:
    friend bool AskGoOnWithoutUndo(CDocCore& doc, bool mayCancel);
    friend class CAskOverTheHistoryBefore;
    friend class CHistoryHeldUntilChange;
    void PutRedoBack();
    /// Leaves the document's list of open checkpoints (once: Restore and Commit call it as
    /// the checkpoint ends, so a checkpoint is in the list exactly while it is open).
    void Unlink();

    /// True when the undo list holds no text record since the checkpoint (only caret and
    /// selection records, and no clearing).
    bool NoTextRecorded() const;

    CDocCore& m_doc;
    bool m_bDone = false;
    /// The exceptions in flight when the checkpoint was taken.
    int m_nUncaught = 0;
    /// The drops of the undo list's oldest steps held when the checkpoint was taken: those
    /// the limit lets go while it is open (a step's own records may trim older ones, before
    /// the step asks whether to go on without undo) are held, and a rollback puts them back.
    size_t m_nHeldAtOpen = 0;
    /// The undo list's place when the checkpoint was taken (it follows the oldest steps the
    /// limit lets go meanwhile: a step's own records may trim older ones).
    CHistoryMark m_undo;
    /// The redo list's end then (a step being undone adds to it).
    CHistoryMark m_redoEnd;
    uint32_t m_nGroupRecords;
    /// How often either list was cleared when the checkpoint was taken.
    uint64_t m_nUndoClears;
    uint64_t m_nRedoClears;
    uint16_t m_wGroupFlags;
    uint8_t m_nCombineUndo;
    bool m_bNewUndoGroup;
    uint8_t m_bModified;
    /// The redo records held aside (their texts stay in the redo list's heap).
    bool m_bHeld = false;
    bool m_bRedoBorrowed = false;
    CHistoryRecords m_redo;
    /// The caret note the constructor wrote into the undo list (m_bNoteKept), and the undo
    /// list's place before: a rollback takes the written records out and the note back.
    bool m_bNoteKept = false;
    CHistoryMark m_undoBeforeNote;
    CDocCore::CCaretNote m_note;
    /// The document's open checkpoints: the one taken before this one and after it.
    CHistoryCheckpoint* m_pOlder = nullptr;
    CHistoryCheckpoint* m_pNewer = nullptr;
    /// The base of the question scope open when this one was taken (null: none): a question
    /// restores only the checkpoints taken inside its own scope.
    const CHistoryCheckpoint* m_pAskOverAtOpen = nullptr;
};

/// The records an edit writes before it changes the text (its lines' revisions and marks),
/// under a checkpoint: an edit that fails, or runs out of memory, before any line changed
/// takes them back with the history as it stood (the older steps and what Redo offers kept),
/// so that it leaves no step; once a line changed they stand with the edit's own records.
/// A replay keeps its records as its own rollback expects them: the scope is a no-op there.
class CRecordsBeforeChange {
public:
    explicit CRecordsBeforeChange(CDocCore& doc);
    ~CRecordsBeforeChange();
    CRecordsBeforeChange(const CRecordsBeforeChange&) = delete;
    CRecordsBeforeChange& operator=(const CRecordsBeforeChange&) = delete;
    /// The edit failed: its records go when no line changed.
    void Failed() { m_bFailed = true; }

    /// True while a scope of doc is open on this thread and no line changed since the
    /// innermost opened: a record that finds no memory then refuses the edit (memory runs
    /// out to the caller's scope, the records go) rather than give the history up.
    static bool BeforeAnyChange(const CDocCore& doc);

private:
    CDocCore& m_doc;
    std::optional<CHistoryCheckpoint> m_checkpoint;
    uint64_t m_nLayout;
    int m_nUncaught;
    bool m_bFailed = false;
    /// The scope open on this thread before this one.
    CRecordsBeforeChange* m_pOuter;
};

/// While alive, on the editing thread: the operation that took checkpoint has changed no
/// text since it did (or has taken back what it changed), and a question it asks whether to
/// go on without undo goes through AskGoOnWithoutUndo. An enclosing scope of the same
/// document keeps its own, older checkpoint. The other form makes no question put the
/// history back until the scope ends (the operation's text is changing).
class CAskOverTheHistoryBefore {
public:
    CAskOverTheHistoryBefore(CDocCore& doc, CHistoryCheckpoint& checkpoint);
    explicit CAskOverTheHistoryBefore(CDocCore& doc);
    ~CAskOverTheHistoryBefore();
    CAskOverTheHistoryBefore(const CAskOverTheHistoryBefore&) = delete;
    CAskOverTheHistoryBefore& operator=(const CAskOverTheHistoryBefore&) = delete;

private:
    CDocCore& m_doc;
    CHistoryCheckpoint* m_pBefore;
};

/// Asks the document's prompt whether to go on without undo (ConfirmNoUndo). Inside a
/// CAskOverTheHistoryBefore the history is first put back as it stood at the scope's
/// checkpoint: every checkpoint taken since (the newest first) and that one are restored,
/// so that the operation's own records (its selection, its marks) are out of the lists
/// while the question is up. An edit made meanwhile (typed in another pane of the document,
/// whose loop runs during the question) is then recorded over the history as it was, where
/// Undo finds it, and clears a Redo that no longer fits; declined, the operation has
/// nothing left to take out, and taking it out after the edit would drop the edit's records.
/// Only checkpoints taken inside the scope are restored: should one taken outside it (by
/// another operation, or while the scope's text was changing) lie above the base, nothing
/// is restored and the history stays as it is.
/// Agreed, the caller gives up the history as before. An agreement given after the text
/// changed while the question was up counts as a Cancel (false) and the prompt tells the user
/// so (TellChangedDuringNoUndoQuestion): the operation's range and selections were worked out
/// over the text as it was. A save meanwhile changes no text: the agreement stands.
bool AskGoOnWithoutUndo(CDocCore& doc, bool mayCancel);

/// While alive on the editing thread around one command: a history the command gives up at
/// the user's word to go on without undo (CDocCore::GiveUpUndoAgreed) is held aside, not
/// freed, and comes back whole when the command ends having changed no text (a command
/// that changes nothing leaves Undo and Redo as they were); once the text changed it goes
/// as the command's own give-up would have let it go. Only the outermost scope of a
/// document holds; an inner one leaves the holding to it.
class CHistoryHeldUntilChange {
public:
    explicit CHistoryHeldUntilChange(CDocCore& doc);
    ~CHistoryHeldUntilChange();
    CHistoryHeldUntilChange(const CHistoryHeldUntilChange&) = delete;
    CHistoryHeldUntilChange& operator=(const CHistoryHeldUntilChange&) = delete;

    /// Sets both lists aside in place of clearing them (the document then looks as after
    /// ClearUndoHistory); false, nothing held, when this scope holds already or a list
    /// cannot be set aside (a replay runs, worker lists hold a heap).
    bool Hold();
    /// Whether this scope holds a history now.
    bool Holds() const { return m_bHeld; }
    /// Ends the scope now: puts the history back when the text is as it was when it was
    /// held and the command did not fail, else lets it go (the scope's end does the same).
    /// Left by an exception, the held history goes.
    void End();
    /// The command failed (memory ran out, it was refused part-way after it stored a line):
    /// the held history does not come back, whatever the counts say.
    void Failed() { m_bFailed = true; }
    /// Frees a history held now (the step gave the history up for want of memory, which the
    /// held lists would keep): it does not come back.
    void LetGo();
    /// Test seam: how often a held history came back, and how often one went.
    static int64_t PutBackCount();
    static int64_t LetGoCount();

private:
    CDocCore& m_doc;
    bool m_bOwner = false;
    bool m_bHeld = false;
    CHistoryList::CAside m_undo, m_redo;
    /// The newest checkpoint open when the scope began: those opened after it are the
    /// command's own, and the records after the oldest of them (its caret and selection
    /// records, written before any text changed) go when the history comes back.
    const CHistoryCheckpoint* m_pBefore = nullptr;
    bool m_bOwnRecords = false;
    CHistoryMark m_ownFrom;
    /// What the command's start and the hold saw: the group state to give back with the lists.
    bool m_bNewUndoGroup = false;
    bool m_bHistoryLost = false;
    uint32_t m_nGroupRecords = 0;
    /// What tells the text changed since the hold: the edits counted beyond the clearings
    /// of the modified flag, the line count, the opens, the layout generation (every write
    /// of a line's text moves it); and the lists, which from the hold on may hold only the
    /// command's caret and selection records (anything else is a change or a replay).
    uint64_t m_nTextChanges = 0;
    int64_t m_nLines = 0;
    uint32_t m_nOpens = 0;
    uint64_t m_nLayout = 0;
    /// The exceptions in flight when the scope began, and whether the command failed.
    int m_nUncaught = 0;
    bool m_bFailed = false;
};

/// Runs apply, a whole-range replace that sets its argument to how many of its pieces went
/// in, under a checkpoint. When it stands: changed is set and 0 answered. When it fails or
/// memory runs out part-way, what it applied is taken back through its own undo records, so
/// that the text is as it was and no step is left; where those records went with the
/// history (or cannot be replayed), the history is given up with them and changed is set.
/// Answers apply's failure, or out of memory where apply did not run to its end. The room,
/// when given (taken before anything changed), is given back just before the take-back.
ov::HRESULT ApplyOrTakeBack(CDocCore& doc, const std::function<ov::HRESULT(int64_t& applied)>& apply, bool& changed,
                            class CTakeBackRoom* room = nullptr);

/// Where an operation under a checkpoint began: the undo list's place, how often either
/// list was cleared, and the modified flag.
struct CTakeBackPoint {
    CHistoryMark mark;
    uint64_t undoClears = 0, redoClears = 0;
    uint8_t modified = 0;
    static CTakeBackPoint Of(const CDocCore& doc)
    {
        return {doc.m_UndoList.Mark(), doc.m_UndoList.m_nClears, doc.m_RedoList.m_nClears, doc.m_bModified};
    }
};
/// Memory an operation sets aside before it changes the text, for taking its changes back:
/// the take-back replays the operation's records, and that allocates (the records and texts
/// of the way back, the text of the lines it puts back). Memory that ran out inside the
/// operation may stay short; given back just before the take-back, the room is there for it.
class CTakeBackRoom {
public:
    /// Sets aside room for a take-back of records records whose texts and lines hold units
    /// units in all; false when memory ran out (nothing set aside: the operation refuses
    /// before it changes anything).
    bool Take(uint64_t records, uint64_t units);
    /// Gives the room back to the allocator (the take-back runs next).
    void GiveBack() { m_room.reset(); }

private:
    std::unique_ptr<char[]> m_room;
};

/// Undoes the records written since point when the history was kept since (neither list
/// cleared, the history not off): true, with the checkpoint restored and the modified flag
/// as it was, when the text is as it was; false, nothing restored or committed, where the
/// history was not kept or the replay failed (memory too). The room, when given, is given
/// back first.
bool UndoRecordsSince(CDocCore& doc, CHistoryCheckpoint& checkpoint, const CTakeBackPoint& point,
                      CTakeBackRoom* room = nullptr);
/// Takes back what an operation changed since point through its own undo records: true, with
/// the checkpoint restored and the modified flag as it was, when the text is as it was; false
/// where the records went with the history (or their replay failed): the changes stay, the
/// history is given up (the checkpoint committed) and the user told. The room, when given,
/// is given back first.
bool TakeBackRecordsAfter(CDocCore& doc, CHistoryCheckpoint& checkpoint, const CTakeBackPoint& point,
                          CTakeBackRoom* room = nullptr);

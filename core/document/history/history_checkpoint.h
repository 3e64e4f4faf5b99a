#pragma once
// CHistoryCheckpoint: the history, group state and modified flag of a document before a
// cancellable whole-document operation, put back when the operation is rolled back.

#include "core/document/doc_core.h"

#include <vector>

/// Taken before an operation that records steps and may still be rolled back (cancel,
/// failure). Restore() puts the undo and redo lists, the group state and the modified flag
/// back as they were; Commit() (or the destructor) keeps what the operation recorded. The
/// redo list a new step would clear is held aside meanwhile, so a rollback keeps it, and so
/// is the caret the last step left (CDocCore::m_CaretNote). Used on the editing thread only.
class CHistoryCheckpoint {
public:
    explicit CHistoryCheckpoint(CDocCore& doc);
    ~CHistoryCheckpoint() { Commit(); }
    CHistoryCheckpoint(const CHistoryCheckpoint&) = delete;
    CHistoryCheckpoint& operator=(const CHistoryCheckpoint&) = delete;

    /// The operation's text changes were undone: drops the steps it recorded.
    void Restore();
    /// The operation stands: the held redo list goes as a new step would have cleared it.
    void Commit();

private:
    void PutRedoBack();

    CDocCore& m_doc;
    bool m_bDone = false;
    size_t m_nUndo;
    size_t m_nRedo;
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
    std::vector<CHistoryRecord> m_redo;
    /// The caret note the constructor wrote into the undo list (m_bNoteKept), and the undo
    /// list's size before: a rollback takes the written records out and the note back.
    bool m_bNoteKept = false;
    size_t m_nUndoBeforeNote = 0;
    CDocCore::CCaretNote m_note;
};

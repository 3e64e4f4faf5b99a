#pragma once
// Pieces of the history of replace-all and threaded edits: a collected undo text of the
// replace engine, and the lending of the undo list's heap to a worker's list.

#include "core/document/doc_core.h"
#include "core/document/replace/replace_records.h"

#include <cstddef>
#include <cstdint>

/// The flag bit of the start marker (operation 15) of a replace step applied as one list,
/// recorded just before the record that opens the step: Undo and Redo take it with the
/// step. Other markers (a bookmark comment, a cell edit's start) never carry it.
inline constexpr uint32_t ReplaceListStartFlag = 0x8000;

/// Room in the undo list for n more records of the step being recorded (opensStep: the
/// records open it) at the record limit: the older steps go as whole groups and the step
/// stays whole. False when the step's own records and the n do not fit the limit (the
/// caller then gives undo up).
bool MakeRoomForStep(CDocCore& doc, uint64_t n, bool opensStep);

/// The record can be replayed in the document as it is shown now: its lines lie inside the
/// narrowed part (or the document is not narrowed). The one test the replay of a step and
/// the replay of a run of replaced texts both make, so that a run stops at its first record
/// outside the part as a step does.
bool ReplayRecordInsideRange(CDocCore& doc, const CHistoryRecord& record);

/// Makes the undo list's heap when needed and lends it to a worker's list (borrowed, so
/// that the worker list never destroys it, and counted, so that clearing the history
/// keeps the heap until `CDocCore::CombineThreadHistory` takes the list back). False when
/// the heap cannot be made.
bool LendUndoHeap(CDocCore& doc, CHistoryList& worker);

/// Gives `heap` its private heap when it has none (raising the out-of-memory escape of the
/// running operation when none can be made); true when it has one. Null is false.
bool EnsureHeapReady(CHistoryHeap* heap);

/// What the replay of a list's last step needs to know of the step before it starts: where
/// its group starts, how many runs of replaced-text records it holds (each run opens a
/// shared-text record in the other list) and where its shared-text records lie. A long
/// step is read on the parallel loop, in pieces.
class CStepSurvey {
public:
    /// Reads the last step of `list` (a list that is not empty).
    explicit CStepSurvey(const CHistoryList& list);
    /// The first record of the step.
    size_t GroupStart() const { return m_nGroupStart; }
    /// Runs of replaced-text records in the step.
    size_t Runs() const { return m_nRuns; }
    /// The last shared-text record of the step at or before record i of the step, or
    /// `None`; read from the list surveyed, which must not have changed since. Asked with
    /// falling i, each answer costs at most a piece's records.
    size_t SharedAtOrBefore(size_t i);
    static constexpr size_t None = SIZE_MAX;

private:
    static constexpr size_t MaxPieces = 128;
    const CHistoryList& m_list;
    size_t m_nGroupStart = 0;
    size_t m_nRuns = 0;
    size_t m_nPieces = 1;
    size_t m_nPieceLength = 0;
    /// The last shared-text record of each piece, or None.
    size_t m_aPieceShared[MaxPieces];
    /// The last question and its answer.
    size_t m_nAsked = None;
    size_t m_nAnswer = None;
};

/// Sets the most records one batch of a run's parallel replay takes (progress and cancel
/// are looked at between batches; 0 or below puts the usual size back); the size before.
/// For tests.
int64_t SetReplayBatchForTest(int64_t records);
/// Lets `calls` - 1 replays of one replaced-text record go and the next find no memory
/// (0: none fails). For tests.
void SetReplayRecordNoMemoryForTest(int64_t calls);
/// Records replayed in place on the parallel loop since the program started. For tests.
int64_t ParallelReplayRecordsForTest();

#pragma once
// Pieces of the history of replace-all and threaded edits: a collected undo text of the
// replace engine, and the lending of the undo list's heap to a worker's list.

#include "core/document/doc_core.h"
#include "core/document/replace/replace_records.h"

/// The flag bit of the start marker (operation 15) of a replace step applied as one list,
/// recorded just before the record that opens the step: Undo and Redo take it with the
/// step. Other markers (a bookmark comment, a cell edit's start) never carry it.
inline constexpr uint32_t ReplaceListStartFlag = 0x8000;

/// Makes the undo list's heap when needed and lends it to a worker's list (borrowed, so
/// that the worker list never destroys it, and counted, so that clearing the history
/// keeps the heap until `CDocCore::CombineThreadHistory` takes the list back). False when
/// the heap cannot be made.
bool LendUndoHeap(CDocCore& doc, CHistoryList& worker);

/// Gives `heap` its private heap when it has none (raising the out-of-memory escape of the
/// running operation when none can be made); true when it has one. Null is false.
bool EnsureHeapReady(CHistoryHeap* heap);

/// Sets the most records one batch of a run's parallel replay takes (progress and cancel
/// are looked at between batches; 0 or below puts the usual size back); the size before.
/// For tests.
int64_t SetReplayBatchForTest(int64_t records);

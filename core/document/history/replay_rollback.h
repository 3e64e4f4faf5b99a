#pragma once
// What the replay running on this thread is doing, for the code that records history
// beneath it.

/// Whether the replay puts back the records of a step that failed part-way: what it records
/// is taken off again, so the history's limits do not apply.
bool ReplayIsRollingBack();

/// Whether a replay runs one text record's edit on this thread: memory running out while
/// that edit records its way back then goes to the replay, which puts the step back.
bool ReplayRunsTextRecord();

/// Whether the record of a run of replaced texts that failed last on this thread found no
/// memory before it changed its line (its line as it was, the run's records before it
/// replayed with their way back recorded): the replay can put those back.
bool ReplayRunFailedBeforeItsChange();

/// Tests: the next rollback of a step that failed part-way finds no memory before it puts
/// anything back (the marking of what cannot be put back then runs).
void SetRollBackNoMemoryForTest(bool fail);

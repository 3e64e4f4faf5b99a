#pragma once
// The clock of the progress gate of an undo or a redo: a long replay reports to the
// document's edit progress at most every 500 ms (after every 20,000 records, or every batch
// or 200,000 records of a run of replaced texts), and stops there when the user stopped it.

#include <cstdint>

namespace ov::history {

/// Milliseconds of a steady clock.
using ReplayClock = int64_t (*)();

/// The clock the replays read from now on; null: the steady clock (as outside tests).
void SetReplayClockForTest(ReplayClock clock);

/// The replays' clock, in milliseconds.
int64_t ReplayNowMs();

}  // namespace ov::history

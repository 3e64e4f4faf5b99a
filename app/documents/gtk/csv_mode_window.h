#pragma once
// A document's separated-values mode switched from the window: the menu's mode items, the
// URL channel's "csv=" option, MCP. The layout runs on the document's work queue while the
// main loop goes on: the panes stay, frozen on their last frame, the document refuses
// typing, commands and saves as while it reads, and the reading row with Stop shows once
// the switch runs long.

#include <cstdint>
#include <functional>

/// Starts switching the open document to mode (0: none; otherwise a 1-based position in the
/// mode table); done(ok, stopped) runs on the main loop once its panes are laid out again
/// (at once when nothing needs the work queue): ok when the document is in that mode
/// afterwards, stopped when the user's Stop ended the switch. A change of mode gives the
/// document the new mode's heading lines and columns and, when the option "AutoCsvCell" is
/// on, cell mode (OVTakeCsvModeDefaults). A failure other than the user's Stop is told in
/// the document's status bar. False when the switch could not start (done has run then).
bool OVStartDocumentCsvMode(uint64_t id, int64_t mode, std::function<void(bool ok, bool stopped)> done);

/// The same, waiting for the end while the main loop goes on (its sources run; the menu
/// item, a script and the tests see the switch done when it returns): true when the
/// document is in that mode afterwards; stopped (when given) is set to whether the user's
/// Stop ended the switch. meanwhile (when given) runs once on the main thread: after the
/// switch is queued, before this call waits for its end (the work may still wait behind
/// earlier work, may have ended already, or ran before when the caller drains the queue
/// itself), so that a caller's own question can overlap the layout; when the switch is
/// refused, or runs here inside an operation, it runs before this call returns.
bool OVSetDocumentCsvMode(uint64_t id, int64_t mode, bool* stopped = nullptr,
                          const std::function<void()>& meanwhile = {});

/// Test seam: runs on the work queue's thread just before the layout of a switch (null:
/// nothing), so a test can hold the worker and see what the main loop does meanwhile.
void OVSetCsvModeSwitchWorkHookForTest(std::function<void()> hook);
/// Test seam: runs on the work queue's thread just after the switch's work there, before the
/// main loop is told (null: nothing), so a measure can tell the worker's part from the rest.
void OVSetCsvModeSwitchWorkEndHookForTest(std::function<void()> hook);

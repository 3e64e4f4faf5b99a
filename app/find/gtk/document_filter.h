#pragma once
// The filter bar's owner in a document window, as functions over a document id: showing,
// hiding and focusing the bar above the document's panes, the filtering it asks for (0.3 s
// after the last change while incremental filtering is on, at once on Return or Apply,
// through the pane's filter inside the progress frame), aborting, bookmarking and extracting
// the matching lines, and the commands that reach all of it. A change made while a filter
// runs is never lost: the latest inputs run as soon as the running filter ends.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/find/filter_conditions.h"

typedef struct _OvFilterBar OvFilterBar;
typedef struct _OvEditorView OvEditorView;
class CBasicDoc;

namespace ov::gtk {

/// Whether the document shows its filter bar (`filterBarShown`).
bool OVFilterBarShown(uint64_t id);
/// The document's bar, null before it was first shown or when the document is not open.
OvFilterBar* OVFilterBarOf(uint64_t id);
/// Shows the bar (made at first use), focuses its text box and applies a text it holds;
/// "OVShowFilterBar" remembers that it is shown.
void OVShowFilterBar(uint64_t id);
/// Hides the bar; the focus goes to the document's text when it was in the bar.
void OVHideFilterBar(uint64_t id);
/// Hides the bar when shown, else shows it (`showFilterBar:`).
void OVToggleFilterBar(uint64_t id);
/// Filters the document by the bar's inputs now (`applyFilter`, `filterBarApply:`).
void OVApplyFilterBar(uint64_t id);
/// Clears the filter, the bar's conditions and the flags that filter without text
/// (`filterBarAbort:`).
void OVAbortFilterBar(uint64_t id);
/// The pane the document's filter acts on: the focused pane when it is the document's, else
/// its active pane; null without panes.
OvEditorView* OVFilterTargetPane(uint64_t id);
/// The document's core while it is open and read, else null.
CBasicDoc* OVFilterCoreOf(uint64_t id);
/// The bar's conditions become conditions (the advanced filter's OK).
void OVSetFilterBarConditions(uint64_t id, std::vector<OVFilterCondition> conditions);
/// Bookmark All of the advanced filter, through the bar's runs (progress, a busy filter tried
/// again): the lines that pass conditions are bookmarked, then the bar's own inputs filter
/// again. The conditions are kept for the sheet's next opening, until the bar's conditions
/// are set or aborted.
void OVBookmarkFilterConditions(uint64_t id, std::vector<OVFilterCondition> conditions);
/// What the advanced filter opens with: the kept conditions of a Bookmark All, else the bar's.
std::optional<std::vector<OVFilterCondition>> OVAdvancedFilterConditions(uint64_t id);
/// The column titles of a separated-values document (`filterBarColumns:`), none for another.
std::vector<std::string> OVFilterBarColumnTitles(uint64_t id);
/// Whether an incremental filter waits for its 0.3 s to pass.
bool OVFilterBarTimerPending(uint64_t id);
/// Whether the document still has a filter entry (its bar, or a run its closed bar left).
bool OVFilterBarKnown(uint64_t id);
/// How many filter requests of the document arrived while one of its runs went on.
uint64_t OVFilterBarRequestsDuringRun(uint64_t id);
/// For tests: observer is called inside each run once the filter returned, the place where
/// a long run's progress pump dispatches timers and automation calls; empty for none.
void OVSetFilterRunObserver(std::function<void(uint64_t id)> observer);

/// Installs the performers of Search > Filter Toolbar, View > Filter Bar, Close Filter Bar
/// and the "ID_FILTERBAR_" commands that menus and keys reach.
void OVInstallFilterBarCommands();
/// A filter bar command of the current document (`barButtonCommand:` with an
/// "ID_FILTERBAR_" identifier): false, nothing done, when the bar is hidden or the command
/// cannot run now.
bool OVFilterBarCommand(uint64_t id, std::string_view commandId);

}  // namespace ov::gtk

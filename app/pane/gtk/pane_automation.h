#pragma once
// The editor pane's part of the "OVOpen" editor automation: line numbers, wrap mode, scroll
// position, a mouse drag, typed text, marked text, the scrolling benchmark and the pane's
// picture, applied in that order to the opened document's pane. The shell runs it once the
// document window holds an editor pane.

#include "app/pane/gtk/ov_editor_view.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

/// The automation's launch options; an absent key does nothing.
struct COVPaneAutomation {
    std::optional<bool> lineNumbers;       ///< "OVLineNumbers"
    std::optional<int64_t> wrap;           ///< "OVWrap" (its low 8 bits)
    std::optional<int64_t> scrollTo;       ///< "OVScrollTo"
    std::optional<std::string> drag;       ///< "OVDrag": column, line, column, line[, clicks[, letters o c s]]
    std::optional<std::string> type;       ///< "OVType": "\n" and "\t" pairs become CR and tab
    std::optional<std::string> mark;       ///< "OVMark": clauses separated by "|"
    std::optional<int64_t> markClause;     ///< "OVMarkClause"
    std::optional<int64_t> bench;          ///< "OVBench": frames
    std::optional<std::string> snapshot;   ///< "OVSnapshot": PNG path
};

/// The options from the launch arguments.
COVPaneAutomation OVPaneAutomationFromArguments();

namespace ov::gtk {

/// Runs the automation on pane; results go to out ("OVBench"'s result line, "top view line
/// %lld of %s" for "OVSnapshot") and failures to err. True when the benchmark or the
/// picture ran (the caller then quits).
bool OVRunPaneAutomation(OvEditorView* pane, const COVPaneAutomation& automation, FILE* out, FILE* err);

}  // namespace ov::gtk

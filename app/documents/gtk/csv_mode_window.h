#pragma once
// A document's separated-values mode switched from the window: the menu's mode items, the
// URL channel's "csv=" option.

#include <cstdint>

/// Switches the open document to mode (0: none; otherwise a 1-based position in the mode
/// table) and lays its panes out again; true when the document is in that mode afterwards.
/// A change of mode gives the document the new mode's heading lines and columns and, when
/// the option "AutoCsvCell" is on, cell mode (OVTakeCsvModeDefaults).
/// A failure other than the user's Stop is told in the document's status bar; stopped (when
/// given) is set to whether the user's Stop ended the switch.
bool OVSetDocumentCsvMode(uint64_t id, int64_t mode, bool* stopped = nullptr);

#pragma once
// The cell bar of a separated-values document: one line of text in the window's toolbar
// area (band 53) that shows the text of the active pane's cell and writes what the user
// typed into the selected cell or cells when Return is pressed, stored as the mode stores a
// cell (quoted or escaped as needed), in one undo step; the keys go back to the pane. Only a
// text the user changed is written, and never one for a cell the bar cannot show whole
// (longer than an entry holds, or holding U+0000): that cell is shown cut and read-only.

#include <cstdint>

namespace ov::gtk {

/// The cell bar the document lends its window's toolbar area while it is on ("OVShowCellBar",
/// absent: on) and its active pane is in cell mode; null otherwise.
void* OVDocumentCellBar(uint64_t document);
/// The bar follows the document's active pane: its text is the cell's (unless the user is
/// typing in it), and it comes into or goes out of the toolbar area as cell mode and the
/// setting ask.
void OVRefreshCellBar(uint64_t document);
/// OVRefreshCellBar for every open document (the setting changed).
void OVRefreshCellBars();
/// Whether the cell bar is on: the user default "OVShowCellBar" (absent: on).
bool OVCellBarShown();
/// Stores "OVShowCellBar" and makes every document's bar follow it (OVRefreshCellBars).
void OVSetCellBarShown(bool shown);
/// The closing document's bar goes: out of the toolbar area, its handler and its widgets.
void OVForgetCellBar(uint64_t document);

}  // namespace ov::gtk

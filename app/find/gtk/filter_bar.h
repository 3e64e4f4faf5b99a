#pragma once
// OvFilterBar: the view half of the filter bar (GTK 4), the strip above a document's panes
// (or in the toolbar area). Its text box and the two context-line boxes are entries with a
// drop-down list, the column chooser a drop-down, the buttons flat toggles and buttons of the
// bar's item table; the buttons without room go behind a "»" chevron. The bar keeps the
// filter's inputs and does no filtering: every change goes to its owner's delegate.

#include "app/find/filter_bar_model.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_FILTER_BAR (ov_filter_bar_get_type())
G_DECLARE_FINAL_TYPE(OvFilterBar, ov_filter_bar, OV, FILTER_BAR, GtkWidget)
G_END_DECLS

namespace ov::gtk {

/// What the bar asks of its owner (`OVFilterBarDelegate`).
struct COVFilterBarDelegate {
    /// An action of a key, a click or a command (changed, apply, abort, escape, close,
    /// advanced, bookmark, extract ...; the menus the bar pops up itself are not sent).
    std::function<void(EFilterBarAction action)> act;
    /// The column titles of the document, none for a document without columns.
    std::function<std::vector<std::string>()> columns;
    /// Whether the document is filtered (abort, bookmark and extract follow it).
    std::function<bool()> filterMode;
};

/// A new bar telling delegate.
OvFilterBar* OVNewFilterBar(COVFilterBarDelegate delegate);

/// The text box's text (`filterString`); setting it never reaches the delegate.
std::u16string OVFilterBarString(OvFilterBar* bar);
void OVFilterBarSetString(OvFilterBar* bar, const std::u16string& text);
/// The filter's flags (`filterFlags`); setting them masks them with the kept flags.
uint64_t OVFilterBarFlags(OvFilterBar* bar);
void OVFilterBarSetFlags(OvFilterBar* bar, uint64_t flags);
/// The context lines above and below each matching line, 0 to 99.
int32_t OVFilterBarLinesAbove(OvFilterBar* bar);
int32_t OVFilterBarLinesBelow(OvFilterBar* bar);
void OVFilterBarSetLinesAbove(OvFilterBar* bar, int32_t lines);
void OVFilterBarSetLinesBelow(OvFilterBar* bar, int32_t lines);
/// The chosen column from 0, -1 for "All Columns".
int32_t OVFilterBarColumn(OvFilterBar* bar);
/// The advanced conditions standing in for the text box (`setConditions:`), or none.
const std::optional<std::vector<OVFilterCondition>>& OVFilterBarConditions(OvFilterBar* bar);
void OVFilterBarSetConditions(OvFilterBar* bar, std::optional<std::vector<OVFilterCondition>> conditions);
/// Refreshes the columns, focuses the text box and selects its text (`focusField`).
void OVFilterBarFocusField(OvFilterBar* bar);
/// The column chooser again from the owner's titles, keeping the chosen title (`showColumns`).
void OVFilterBarShowColumns(OvFilterBar* bar);
/// Enables and checks the buttons (`showOptions`, `updateButtons`).
void OVFilterBarUpdateButtons(OvFilterBar* bar);
/// Whether the keyboard focus is inside the bar.
bool OVFilterBarHasFocus(OvFilterBar* bar);

/// A command of the bar a menu or key reaches (`barButtonCommand:`): the newline kinds and
/// the extract commands (`performMenuCommand:`), or a click on the enabled button of the
/// identifier. False when it cannot run now.
bool OVFilterBarPerformCommand(OvFilterBar* bar, std::string_view commandId);
/// Whether such a command can run now.
bool OVFilterBarCanPerformCommand(OvFilterBar* bar, std::string_view commandId);

/// In the toolbar area the bar has no grip and draws no background (`setInRebar:`).
void OVFilterBarSetInRebar(OvFilterBar* bar, bool inRebar);
bool OVFilterBarInRebar(OvFilterBar* bar);
/// The last message the owner showed, and storing one (`showMessage:error:`).
std::string OVFilterBarMessage(OvFilterBar* bar);
void OVFilterBarShowMessage(OvFilterBar* bar, const std::string& text);

/// Widgets, for tests and the owner: the text box, the line boxes, the column chooser, the
/// button of an identifier (null when not placed), the chevron and the clipped buttons.
GtkWidget* OVFilterBarField(OvFilterBar* bar);
GtkWidget* OVFilterBarLinesBox(OvFilterBar* bar, bool above);
GtkWidget* OVFilterBarColumnChooser(OvFilterBar* bar);
GtkWidget* OVFilterBarButtonOf(OvFilterBar* bar, std::string_view commandId);
GtkWidget* OVFilterBarChevron(OvFilterBar* bar);
std::vector<std::string> OVFilterBarClippedButtons(OvFilterBar* bar);

/// Shows the extract options sheet over window (`showExtractOptions`).
void OVShowFilterExtractOptions(GtkWindow* window);

}  // namespace ov::gtk

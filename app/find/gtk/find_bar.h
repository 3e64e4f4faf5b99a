#pragma once
// OvFindBar: the view half of the find bar (GTK 4), the strip above a document's panes. Its
// find and replace boxes are entries with a history popover (not search entries, whose own
// Ctrl+G, Escape and typing delay would take the bar's keys); its buttons come from the find
// bar's button table and follow the shared find state. The bar does no searching: every
// find, count and close goes to its owner's delegate. Its buttons are the find band's (band 52
// of the toolbars: the customized list, else the defaults) with the toolbar icons at the
// toolbars' icon size, and follow every rebuild of the toolbars; a right click on a button,
// the grip or the background shows the toolbars menu.

#include "app/find/find_bar_model.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_FIND_BAR (ov_find_bar_get_type())
G_DECLARE_FINAL_TYPE(OvFindBar, ov_find_bar, OV, FIND_BAR, GtkWidget)
G_END_DECLS

namespace ov::gtk {

/// What the bar asks of its owner (`OVFindBarDelegate`).
struct COVFindBarDelegate {
    /// The action a button, a key or a command asks for (find next and previous, count,
    /// replace, the advanced options, the fuzzy and number-range follow-ups).
    std::function<void(EFindBarAction action)> act;
    /// The find string changed while incremental find is on.
    std::function<void()> incremental;
    /// Escape in a box.
    std::function<void()> close;
    /// An initial-text policy chosen in the find box's menu: apply it at once.
    std::function<void(int64_t policy)> initialText;
};

/// A new bar telling delegate; it follows "OVFindBarChanged" until it is destroyed.
OvFindBar* OVNewFindBar(COVFindBarDelegate delegate);
/// Brings the boxes and the buttons in line with the shared state (`loadState`); the boxes'
/// change handlers are blocked meanwhile, so a changed find string finds nothing here.
void OVFindBarLoadState(OvFindBar* bar);
/// Loads the state, focuses the find box and selects its text (`focusFindField`).
void OVFindBarFocusFindField(OvFindBar* bar);
/// Whether the keyboard focus is inside the bar.
bool OVFindBarHasFocus(OvFindBar* bar);
/// The find box (a GtkEntry).
GtkWidget* OVFindBarFindField(OvFindBar* bar);
/// The button of a command identifier, null when it is not placed.
GtkWidget* OVFindBarButtonOf(OvFindBar* bar, std::string_view commandId);
/// Runs a find bar command (`performCommand:`): false when it is disabled or not the bar's. The
/// syntax-menu commands pop the box's menu up under its button.
bool OVFindBarPerformCommand(OvFindBar* bar, std::string_view commandId);
/// Find mode or replace mode (`setShowsReplace:`): the replace row shows in replace mode.
void OVFindBarSetShowsReplace(OvFindBar* bar, bool on);
/// Whether the bar stands in the toolbar area (`setInRebar:`, `inRebar`): there it has no grip
/// and no background of its own (the band draws them); above the panes it has both.
void OVFindBarSetInRebar(OvFindBar* bar, bool inRebar);
bool OVFindBarInRebar(OvFindBar* bar);
/// The replace box (a GtkEntry).
GtkWidget* OVFindBarReplaceField(OvFindBar* bar);
/// The buttons the bar had no room for at its last layout, in their order: the rows of the
/// "»" chevron's popover.
std::vector<std::string> OVFindBarClippedButtons(OvFindBar* bar);
/// The chevron (a button shown only while some button is clipped).
GtkWidget* OVFindBarChevron(OvFindBar* bar);
/// The grip at the left edge (drawn only outside the toolbar area, while bands are not locked).
GtkWidget* OVFindBarGrip(OvFindBar* bar);
/// The placed items in their order, from the find band's buttons ("OVToolbarButtons" of band
/// 52, else its defaults): command identifiers, "|" for a separator.
std::vector<std::string> OVFindBarPlacedItems(OvFindBar* bar);
/// The last message the owner showed, and storing one (`showMessage:error:`).
std::string OVFindBarMessage(OvFindBar* bar);
void OVFindBarShowMessage(OvFindBar* bar, const std::string& text);

}  // namespace ov::gtk

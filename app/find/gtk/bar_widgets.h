#pragma once
// Small ties between the find bar's widgets and GTK shared by the bar and its menus: where the
// focus is, a popover a widget owns for its life, and character offsets of an editable's text
// as UTF-16 units.

#include "app/find/find_bar_model.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ov::gtk {

/// Whether the keyboard focus of widget's window is widget or inside it (an entry's focus is
/// on its inner text widget).
bool OVFocusWithin(GtkWidget* widget);

/// The popover owner keeps under key: made at first use, opening below owner, and unparented
/// when owner is destroyed.
GtkPopover* OVOwnedPopover(GtkWidget* owner, const char* key);

/// A bar's vertical measure: the tallest shown child of children, and 4 points of room.
void OVMeasureBarHeight(const std::vector<GtkWidget*>& children, int* minimum, int* natural);

/// A bar row's horizontal measure: at least the first item's 200 points, 16 of room, the
/// chevron and the grip; naturally naturalWidth where that is wider.
void OVMeasureBarRowWidth(GtkWidget* chevron, int grip, int naturalWidth, int* minimum, int* natural);

/// The width the toolkit draws chevron at.
int OVChevronWidth(GtkWidget* chevron);

/// The widgets of a bar laid out in one row: the grip at the left (shown when gripWidth > 0),
/// the items in order, and the chevron that lists the buttons clipped off the row's end.
struct CBarRow {
    GtkWidget* grip = nullptr;
    int gripWidth = 0;
    const std::vector<GtkWidget*>* items = nullptr;
    GtkWidget* chevron = nullptr;
    int chevronWidth = 0;
};

/// Places row's widgets as layout says in a bar of width by height: each shown item at its
/// place, centred vertically and no taller than the bar; a clipped item is kept off screen and,
/// when listed(i) says the chevron lists it, put in clipped (emptied first); hidden(i) items
/// are left as they are.
void OVPlaceBarRow(const CBarRow& row, const CFindBarLayout& layout, int width, int height,
                   const std::function<bool(size_t)>& hidden, const std::function<bool(size_t)>& listed,
                   std::vector<GtkWidget*>& clipped);

/// Fills popover with one row per clipped button (its command id as the row's name, its title
/// with a check mark on a toggle that is on, insensitive where the button is) and pops it up;
/// a row chosen closes the popover and clicks (or toggles) its button when that is sensitive.
void OVShowClippedButtons(GtkPopover* popover, const std::vector<GtkWidget*>& clipped,
                          const std::function<std::string(GtkWidget*)>& commandId,
                          const std::function<std::string(GtkWidget*)>& title);

/// What a bar's dispose does with its widgets: unparents the items that are still its own, the
/// grip and the chevron, and drops the references views holds.
void OVUnparentBarRow(GtkWidget* bar, std::vector<GtkWidget*>& items,
                      std::map<std::string, GtkWidget*, std::less<>>& views, GtkWidget*& grip, GtkWidget*& chevron);

/// The UTF-16 units of the first chars characters of utf8 (clamped to its length).
int64_t OVUtf16Offset(const char* utf8, int chars);

}  // namespace ov::gtk

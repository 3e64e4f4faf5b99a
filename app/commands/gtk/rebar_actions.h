#pragma once
// The toolbar area's buttons at work on GTK 4 (the model is app/commands/toolbar/toolbar_clicks.h
// and toolbar_drops.h): a click runs its command through the application's activation path
// (validated again at the click, recorded for Repeat), drop-down parts and pop-up buttons show
// their menus below the button, a right click shows the button's or the area's context menu
// at the pointer, buttons validate after every recomputation of the command states (never per
// frame) and just before a drop-down opens, and the area is a drop target: files open (or,
// over the Favorites band, become favourites), and list buttons drag within their band. A
// list button's drag carries a private type of this process (its entry's identity and index),
// so no other program can produce one; files come as GDK_TYPE_FILE_LIST, text as G_TYPE_STRING.

#include "app/commands/gtk/rebar.h"
#include "app/commands/toolbar/toolbar_clicks.h"
#include "app/commands/toolbar/toolbar_drops.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace ov::gtk {

struct COVDroppedText;

/// What one area's buttons do, with their application host and lists.
struct COVRebarWork;
/// Makes the work of an area (its model and window) and installs the right click and the drop
/// target on the area's widget.
std::unique_ptr<COVRebarWork, void (*)(COVRebarWork*)> OVNewRebarWork(OvRebar* rebar, COVRebar& model, GtkWindow* window);
/// Validates the area's buttons and redraws those whose state changed.
void OVRebarValidate(COVRebarWork& work);
/// A button's click (dropDown: on its drop-down part).
void OVRebarWorkClicked(COVRebarWork& work, OvRebarButton* button, bool dropDown);
/// Places the insert mark (the area's size allocation).
void OVRebarPlaceMark(COVRebarWork& work);
/// A list button's widget can be dragged within its band.
void OVRebarAttachDragSource(COVRebarWork& work, GtkWidget* button);

/// The area's window went: the buttons' host forgets it.
void OVRebarWorkForgetWindow(COVRebarWork& work);
/// The window the buttons' host asks for its application and document (tests).
GtkWindow* OVRebarWorkWindow(OvRebar* rebar);
/// The area's buttons and menus (tests).
COVRebarActions& OVRebarActionsOf(OvRebar* rebar);
/// The operation the last drag over the area was offered (0 none, 1 copy, 16 move; -1 before
/// any drag came; tests).
int OVRebarLastDragOperation(OvRebar* rebar);
/// The insert mark's widget, null before it was first shown.
GtkWidget* OVRebarInsertMark(OvRebar* rebar);
/// The plain text of a drop on the area as a paste takes it, in drag.text: the bytes read
/// whole and held to the clipboard's size limit, their UTF-8 made good (a U+0000 and what
/// follows it kept); else no text, and failure (may be null) gets the words of why.
void OVRebarTakeDroppedText(const COVDroppedText& dropped, COVToolbarDrag& drag, std::string* failure);

}  // namespace ov::gtk

#pragma once
// The syntax menus and the date format menu on screen: a popover under the menu button whose
// syntax rows show the insert text in a column 120 points wide and the description beside it
// (GTK 4.8 menu labels have no tab stops), check marks on the option items, disabled entries
// visible and insensitive. A row chosen after its owner went away does nothing: the owner is
// held weakly.

#include "app/find/syntax_menu.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace ov::gtk {

/// What a chosen item asks of the menu's owner (never called once owner is gone).
using OVSyntaxChosen = std::function<void(const COVSyntaxItem& item)>;
/// Pops menu up under button (its left edge, 2 points below it) as a popover; owner is the
/// object whose life the choice depends on (held weakly). Help entries open their page
/// themselves. The popover, owned by the button.
GtkPopover* OVPopUpSyntaxMenu(const std::vector<COVSyntaxItem>& menu, GtkWidget* button, GObject* owner,
                              OVSyntaxChosen chosen);

/// The target of the date format menu (`OVDateFormatMenuTarget`): one for the process,
/// replaced by the next menu; it holds its field weakly and the range the code replaces.
class OVDateFormatMenuTarget {
public:
    /// The target for field: the range is the field's selection when it has the focus, else
    /// the end of its text.
    static void Aim(GtkWidget* field);
    static GtkWidget* Field();
    static COVTextRange Range();
    static void SetRange(COVTextRange range);
    /// Puts code in place of the stored range (made whole), focuses the field with the caret
    /// after the code; the field's "changed" tells its owner. False, doing nothing, when the
    /// field is gone.
    static bool CodeChosen(const std::string& code);
};
/// The date format menu of field under button; choosing an entry edits the field. The
/// button no longer takes the focus on a click.
GtkPopover* OVPopUpDateFormatMenu(GtkWidget* button, GtkWidget* field);
/// Makes button the date format menu's button of field: a click pops the menu up (nothing
/// once the field is gone), and the button never takes the focus on a click, so a field
/// being edited keeps its selection for the code to replace.
void OVAttachDateFormatMenu(GtkWidget* button, GtkWidget* field);

}  // namespace ov::gtk

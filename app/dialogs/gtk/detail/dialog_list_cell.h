#pragma once
// The cells of a dialog list: one box per column and bound row, holding what the cell's kind
// needs ("check": a box and the title beside it; "checkedit": a box and an editable label;
// "edit": an editable label; "text": a label), made again when the kind changes.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace ov::gtk {

class OVDialogList;

struct CListCell {
    enum class Kind : uint8_t { None, Text, Edit, Check, CheckEdit };
    /// The list; null once the list is gone.
    OVDialogList* list = nullptr;
    GtkWidget* box = nullptr;
    size_t column = 0;
    /// The row bound now, −1 while unbound.
    int64_t row = -1;
    Kind kind = Kind::None;
    GtkWidget* check = nullptr;
    GtkWidget* image = nullptr;
    /// A GtkLabel or a GtkEditableLabel.
    GtkWidget* label = nullptr;
    /// The accessible name the check box has now.
    std::string checkName;
    /// The cell holds its editable label (see ReleaseLater in the .cpp).
    bool editHeld = false;
};

/// What a column's factory knows: the list (null once it is gone) and the column.
struct CListFactory {
    OVDialogList* list = nullptr;
    size_t column = 0;
};

/// The factory of column's cells (the list keeps its CListFactory to forget it).
GtkListItemFactory* OVNewListCellFactory(OVDialogList* list, size_t column);
/// Shows the cell's row as the list holds it now.
void OVBindListCell(CListCell* cell);
/// The cell a widget of the table belongs to (the widget or an ancestor below the table).
CListCell* OVListCellOf(GtkWidget* widget, GtkWidget* table);

}  // namespace ov::gtk

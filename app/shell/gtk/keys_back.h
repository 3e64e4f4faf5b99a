#pragma once
// Giving the keyboard focus back to a widget that had it (a page shown again, a bar moved
// between places), leaving what the widget shows as it was.

#include <gtk/gtk.h>

#include <vector>

namespace ov::gtk {

/// Gives the keys to widget as it had them: a text box (or the text of an entry) keeps its
/// caret and selection, where a plain grab selects its whole text and the next key typed
/// replaces what the user typed before. Whether widget has the keys now.
bool OVGiveKeysBack(GtkWidget* widget);

/// The caret and selection of every text box inside a widget, taken when made and given back
/// when it goes: around a move of the widget to another parent or out of its window (a text
/// box that held the primary selection lets go of it on the way, and its caret went to the
/// start: the user's next key landed before what they had typed).
class COVTextCarets {
public:
    explicit COVTextCarets(GtkWidget* widget);
    ~COVTextCarets();
    COVTextCarets(const COVTextCarets&) = delete;
    COVTextCarets& operator=(const COVTextCarets&) = delete;

private:
    struct CCaret {
        GtkText* text = nullptr;  // held
        int caret = 0;
        int bound = 0;  // the other end of the selection; the caret when none
    };
    std::vector<CCaret> m_carets;
};

}  // namespace ov::gtk

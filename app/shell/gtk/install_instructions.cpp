/*
 * Builds a message dialog from the texts made for the wrapper's path, connects a response handler
 * holding its own copy of the command, and returns with the dialog on screen. Nothing waits for
 * the answer: the handler copies the command if asked, then destroys the dialog, so the returned
 * pointer must not be used after a response.
 */
#include "app/shell/gtk/install_instructions.h"

#include "app/shell/cmdline/install_instructions.h"
#include "app/shell/gtk/window_frame.h"

#include <string>

namespace ov::gtk {

GtkWidget* OVShowInstallInstructions(GtkWindow* parent)
{
    const COVInstallInstructions texts = OVInstallInstructions(OVWrapperPath());
    // The texts are passed as arguments of "%s", so a percent sign in a path is shown as it is and
    // not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                               texts.message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", texts.informative.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.copyButton.c_str(), OVInstallCopyResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts.doneButton.c_str(), GTK_RESPONSE_CLOSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    // The secondary text can be selected, so a command can also be copied by hand.
    if (GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)))
        for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_LABEL(child))
                gtk_label_set_selectable(GTK_LABEL(child), TRUE);
    // The command is copied to the heap because texts ends with this function; the closure's
    // destroy notify deletes the copy once the handler is dropped with the dialog.
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              if (response == OVInstallCopyResponse)
                                  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(self)),
                                                         static_cast<std::string*>(data)->c_str());
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                          }),
                          new std::string(texts.command),
                          [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

}  // namespace ov::gtk

/*
 * Reads the desktop's font name from GtkSettings, builds a Pango text measure from it and installs
 * that for the dialogs, then loads CSS classes for smaller text. The order matters, because the
 * classes take their sizes from the measure just installed. A change of the font setting runs the
 * same steps again.
 */
#include "app/dialogs/gtk/dialog_toolkit.h"

#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/model/text_measure.h"
#include "app/shell/gtk/window_frame.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace {

/// The classes that set the dialog font one, two and three points smaller (the text fitting).
void InstallSmallerFonts(double fontSize)
{
    static GtkCssProvider* provider = nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    if (!provider) {
        provider = gtk_css_provider_new();
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // The stepper's two arrows fit its 15 × 22 points.
    std::string css = ".ov-stepper button { min-width: 0; min-height: 0; padding: 0; }\n";
    // With a font size of 13 the classes get 12, 11 and 10 px. Loading replaces what the provider
    // held, so repeated font changes do not pile up rules.
    for (int points = 1; points <= 3; ++points)
        css += "." + ov::gtk::SmallerFontClass(points) + " { font-size: " + std::to_string(fontSize - points) + "px; }\n";
    gtk_css_provider_load_from_data(provider, css.c_str(), gssize(css.size()));
}

void InstallMeasureOf(GtkSettings* settings)
{
    gchar* name = nullptr;
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    const std::string font = name && *name ? name : "Sans 10";
    g_free(name);
    OVSetDialogTextMeasure(std::shared_ptr<const IOVTextMeasure>(OVNewPangoTextMeasure(font)));
    InstallSmallerFonts(OVDialogTextMeasure().FontSize());
}

void OnFontNameChanged(GtkSettings* settings, GParamSpec*, gpointer)
{
    InstallMeasureOf(settings);
}

}  // namespace

void OVInstallDialogToolkit()
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return;
    InstallMeasureOf(settings);
    ov::gtk::OVDropSurfaceHandlersWhenWindowsUnrealize();
    // The signal is connected once however often this runs; a second connection would rebuild the
    // measure twice per change.
    static bool following = false;
    if (!following) {
        g_signal_connect(settings, "notify::gtk-font-name", G_CALLBACK(OnFontNameChanged), nullptr);
        following = true;
    }
}

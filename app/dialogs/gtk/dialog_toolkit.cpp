#include "app/dialogs/gtk/dialog_toolkit.h"

#include "app/dialogs/model/text_measure.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace {

void InstallMeasureOf(GtkSettings* settings)
{
    gchar* name = nullptr;
    g_object_get(settings, "gtk-font-name", &name, nullptr);
    const std::string font = name && *name ? name : "Sans 10";
    g_free(name);
    OVSetDialogTextMeasure(std::shared_ptr<const IOVTextMeasure>(OVNewPangoTextMeasure(font)));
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
    static bool following = false;
    if (!following) {
        g_signal_connect(settings, "notify::gtk-font-name", G_CALLBACK(OnFontNameChanged), nullptr);
        following = true;
    }
}

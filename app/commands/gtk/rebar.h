#pragma once
// The toolbar area of every document window (GTK 4): `OvRebar` below the menu bar holds the
// shown bands in rows, each band a grip (`OvRebarGrip`), an optional title, buttons
// (`OvRebarButton`), separators (`OvRebarSeparator`) and the Markdown style pop-up, placed
// where the area's model (toolbar_area.h) lays them out in its size allocation; the buttons
// that do not fit stand behind a "»" chevron whose menu runs them. One arrangement is shared
// by all windows: dragging a grip rearranges the area, and its end stores the arrangement and
// rebuilds every area. Rebuilds of all areas are posted to the main context and coalesced;
// each area rebuilds at most once per frame, an unmapped one when it is mapped.

#include "app/commands/toolbar/rebar_button_look.h"
#include "app/commands/toolbar/toolbar_area.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_REBAR (ov_rebar_get_type())
G_DECLARE_FINAL_TYPE(OvRebar, ov_rebar, OV, REBAR, GtkWidget)
#define OV_TYPE_REBAR_BUTTON (ov_rebar_button_get_type())
G_DECLARE_FINAL_TYPE(OvRebarButton, ov_rebar_button, OV, REBAR_BUTTON, GtkWidget)
#define OV_TYPE_REBAR_SEPARATOR (ov_rebar_separator_get_type())
G_DECLARE_FINAL_TYPE(OvRebarSeparator, ov_rebar_separator, OV, REBAR_SEPARATOR, GtkWidget)
#define OV_TYPE_REBAR_GRIP (ov_rebar_grip_get_type())
G_DECLARE_FINAL_TYPE(OvRebarGrip, ov_rebar_grip, OV, REBAR_GRIP, GtkWidget)
G_END_DECLS

namespace ov::gtk {

// ---- installation per window ----
/// Sends every rebuild request and list change to the main context from now on (at
/// application start, before any window or worker asks).
void OVInstallToolbarAreasHost(GtkApplication* app);
/// Makes the window's toolbar area and appends it to content (the window's box below the menu
/// bar); it stays empty until OVBuildToolbars.
OvRebar* OVInstallToolbars(GtkWindow* window, GtkBox* content);
/// The first build of the window's area (once its first page is in place); later calls do nothing.
void OVBuildToolbars(GtkWindow* window);
/// Every toolbar area, in the order they were made.
std::vector<OvRebar*> OVToolbarAreas();
/// The area of a window, null for none.
OvRebar* OVToolbarAreaOfWindow(GtkWindow* window);
/// Rebuilds the window's area keeping its command bands' buttons and lays it out again; false
/// when the window has none.
bool OVToolbarRebuildWindow(GtkWindow* window);
/// The window's area fits its height again (nothing without one).
void OVToolbarLayoutWindow(GtkWindow* window);
/// The window's document changed: the Markdown band's title follows it.
void OVToolbarDocumentChanged(GtkWindow* window);
/// Observes a signal of the window until the window is destroyed (the handler goes with it).
void OVObserveWindow(GtkWindow* window, const char* signal, GCallback callback, gpointer data);
/// How many passes rebuilt the areas (each pass tells "OVToolbarsRebuilt" once; tests).
uint64_t OVToolbarRebuildPasses();
/// Whether a pass is asked for and has not run yet.
bool OVToolbarRebuildPending();

// ---- one area ----
COVRebar& OVRebarModel(OvRebar* rebar);
/// Rebuilds the area whole now (its model and widgets), mapped or not.
void OVRebuildToolbarArea(OvRebar* rebar);
GtkWindow* OVRebarWindow(OvRebar* rebar);
/// The widget of a view of the area, null for none.
GtkWidget* OVRebarWidgetOf(OvRebar* rebar, const COVRebarView* view);
/// The grip widget of a band, null when the band is not shown.
GtkWidget* OVRebarGripOf(OvRebar* rebar, OVToolbarBand band);
/// Pops up a band's overflow menu below its chevron; the popover (null when nothing is hidden).
GtkPopover* OVRebarShowChevronMenu(OvRebar* rebar, OVToolbarBand band);
/// Whether the buttons draw their images yet (after the first frame of the first area).
bool OVRebarImagesShown();

// ---- a button ----
const COVRebarView& OVRebarButtonView(OvRebarButton* button);
/// The font of a toolbar text kind for widget: the system font, or the toolbar family (when
/// one is set) at the small system size (11/13 of the system size). Free it with
/// pango_font_description_free.
PangoFontDescription* OVToolbarFontOf(GtkWidget* widget, OVToolbarFontKind kind);

/// The colours a button is drawn in.
struct COVRebarButtonColours {
    GdkRGBA accent{}, label{}, secondary{}, tertiary{};
    bool dark = false, highContrast = false;
    const GdkRGBA& Of(OVRebarColour colour) const;
};
/// Draws a button of view's state (hover and press as given) with its image (null: none) over
/// its width × height into snapshot; the widget and the offscreen render share it.
void OVDrawRebarButton(GtkSnapshot* snapshot, PangoContext* context, const COVRebarView& view,
                       const COVRebarButtonColours& colours, GdkPaintable* image, const PangoFontDescription* font);
/// Renders a button offscreen with the cairo renderer into PNG bytes (null when it fails).
GBytes* OVRenderRebarButtonPNG(PangoContext* context, const COVRebarView& view, const COVRebarButtonColours& colours,
                               GdkPaintable* image, const PangoFontDescription* font);

}  // namespace ov::gtk

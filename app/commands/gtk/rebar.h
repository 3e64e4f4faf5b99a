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
#include <optional>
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
/// The window's document changed: the bar bands take its bars, the Markdown band's title
/// follows it.
void OVToolbarDocumentChanged(GtkWindow* window);
/// One of the window's lent bars (bands 50 … 54: markers, filter, find, cell, tab bar) came on
/// or went off, or its band's placement changed: the area takes in or gives back what its
/// bands should hold now, at once (the focus stays in a bar that moves). Nothing when the
/// area already holds them.
void OVToolbarBarsChanged(GtkWindow* window);
/// The same once the main loop runs (from inside a bar's own refresh, such as the tab bar's
/// at the start of a frame); requests for a window are coalesced.
void OVToolbarBarsChangedSoon(GtkWindow* window);
/// A document's bar (the find or filter bar, just made in its place above the panes) stands in
/// the toolbar area while its band is placed there and it is on: it moves in now when so, and
/// in and out as it comes on and goes off.
void OVToolbarFollowBar(GtkWidget* bar, uint64_t document);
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
/// The bar a band of the area holds (a lent bar: the filter, find or tab bar), null for none.
GtkWidget* OVRebarBarOf(OvRebar* rebar, OVToolbarBand band);
/// Whether widget is a lent bar of the area or inside one (its own clicks and menus are the bar's).
bool OVRebarInLentBar(OvRebar* rebar, GtkWidget* widget);

// ---- the bars other owners lend the area ----
/// A bar a band lends: its widget and, for a document's bar, the document.
struct COVLentBar {
    GtkWidget* widget = nullptr;
    uint64_t document = 0;
    OVToolbarBand band = 0;
};
/// The bar band (50 … 54) of window's area holds now: the current document's filter (51) or
/// find bar (52) while it is on and its band is placed in the area ("OVToolbarFilter",
/// "OVToolbarFind": View > Toolbars > … in Toolbar Area), the tab bar (54) while it wants its
/// band ("TabStyle" 1 and shown); the markers (50) and cell bars (53) of their owners'
/// stand-ins (none yet). None for any other band. Not a pure query: while the tab bar does not
/// want its band, this tells it it stands outside the area (OVTabBarSetInRebar false).
std::optional<COVLentBar> OVLentBarOf(GtkWindow* window, OVToolbarBand band);
/// The width a lent bar wants and the height it asks, in points.
void OVMeasureLentBar(const COVLentBar& bar, double& naturalWidth, double& barHeight, double& minimumWidth);
/// Moves a lent bar into the area (from its own place above the panes or the current page); the
/// keyboard focus stays in it.
void OVTakeLentBar(OvRebar* rebar, const COVLentBar& bar);
/// Gives a lent bar back to its own place: a document's bar above that document's panes
/// (shown or hidden as its owner left it), the tab bar above the current page; a bar whose
/// document has no place any more goes (its owner forgets it).
void OVReturnLentBar(OvRebar* rebar, const COVLentBar& bar);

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
/// Draws a band grip's column of dots over widget's whole size in the toolbar's faint label
/// colour (the toolbar area's grips and the find bar's own grip outside the area share it).
void OVSnapshotToolbarGrip(GtkWidget* widget, GtkSnapshot* snapshot);
/// Renders a button offscreen with the cairo renderer into PNG bytes (null when it fails).
GBytes* OVRenderRebarButtonPNG(PangoContext* context, const COVRebarView& view, const COVRebarButtonColours& colours,
                               GdkPaintable* image, const PangoFontDescription* font);

}  // namespace ov::gtk

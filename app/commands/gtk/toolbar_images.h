#pragma once
// Toolbar images (GTK 4): every numbered icon taken at run time from the desktop's icon theme
// (modern: the symbolic icon, tinted when drawn with its success, warning and error parts in
// the accent colours; classic: the theme's full-colour icon of the same name, else the
// symbolic one), icons read from image files, `.desktop` files and folders, kept icons (small
// PNG files in the settings folder), and the grid in which a user picks an icon.

#include "app/commands/toolbar/toolbar_icons.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

/// Loads the icon names and resolves the display's icon theme, once.
void OVLoadToolbarStrips(GdkDisplay* display);
/// The icon of a number in the current style at size pixels and scale, cached per name, size,
/// scale and style for the process (borrowed); null for a number without a name. The modern
/// style's is OVToolbarModernImage without a colour.
GdkPaintable* OVToolbarImage(GdkDisplay* display, int64_t number, int size, int scale = 1);
/// The modern icon of a number: the theme's symbolic icon; for a colour icon (199 … 208) a
/// paintable that draws it with rgb (0xRRGGBB), else the colour icon table's colour, as every
/// symbolic colour. Cached for the process (borrowed); null for a negative number or one
/// without a name.
GdkPaintable* OVToolbarModernImage(GdkDisplay* display, int64_t number, std::optional<uint32_t> rgb, int size,
                                   int scale = 1);
/// The marker icon (index -1 none, 0 … 8 the marker colours, larger 208) in colour: in the
/// modern style OVToolbarModernImage with the colour's 24-bit value (each component × 255
/// rounded half away from zero) when every component lies in 0 … 1; else OVToolbarImage of
/// the number (the table's colour).
GdkPaintable* OVToolbarMarkerImage(GdkDisplay* display, int64_t index, const GdkRGBA& colour, int size,
                                   int scale = 1);
/// The theme icon a colour icon of OVToolbarModernImage draws, null for any other image.
GdkPaintable* OVToolbarColouredIconSource(GdkPaintable* image);
/// OVDrawToolbarImageAccent with accents on.
void OVDrawToolbarImage(GtkSnapshot* snapshot, GdkPaintable* image, double size, const GdkRGBA& tint, double opacity,
                        bool dark);
/// For a template image (a symbolic icon, or a picture with accent layers) a new image of the
/// same size that draws it in label with its accents at full opacity; any other image itself
/// (a new reference either way; null for null).
GObjectPtr<GdkPaintable> OVToolbarImageForText(GdkPaintable* image, const GdkRGBA& label, bool dark);
/// A 64 × 64 texture (16 points at scale 4) of a picture, its place normalised (a square
/// scaled to fill; otherwise the whole picture scaled into the centre with its aspect kept);
/// null for none or a picture without width or height.
GdkTexture* OVNormalizeToolbarIcon(GdkPixbuf* picture);
/// Draws a toolbar icon of size × size at the snapshot's origin: a symbolic icon tinted, with its
/// success, warning and error parts in the accent shades 2, 4 and 1 of the light or dark
/// table when enabled (the tint alone when not); any other image as it is; at opacity.
void OVDrawToolbarImageAccent(GtkSnapshot* snapshot, GdkPaintable* image, double size, const GdkRGBA& tint,
                              double opacity, bool enabled, bool dark);
/// A texture of side × side premultiplied RGBA pixels (null when the bytes are too few).
GdkTexture* OVAddBitmapRepFromPixels(const std::vector<uint8_t>& pixels, int side);
/// The accent layers an image carries (an icon file's picture that follows the accent pixel
/// code: it is then a template image, tinted when drawn), null for none.
const COVAccentLayers* OVToolbarImageHasAccent(GdkPaintable* image);
/// Gives a picture that follows the accent pixel code its accent layers, making it a template
/// image (drawn in the tint; with accent parts only where it has accent pixels); true when it
/// has them (false for a picture that is not a square of at most 256 pixels).
bool OVToolbarAttachAccent(GdkTexture* picture);
/// The layered drawing of an image with accent layers into size × size at the snapshot's
/// origin: its shape in the tint, with accent the share cut out and the light or dark layer
/// added, at opacity.
void OVDrawAccentLayers(GtkSnapshot* snapshot, GdkPaintable* image, const COVAccentLayers& layers, double size,
                        const GdkRGBA& tint, double opacity, bool accent, bool dark);
/// Draws the drop-down arrow of a button's image s wide at the snapshot's origin: a small
/// downward chevron from s + 4 to s + 10 around the middle, 1.2 points wide with round ends.
void OVDrawToolbarDropDownArrow(GtkSnapshot* snapshot, double s, const GdkRGBA& colour);

/// The image of an icon reference ("path:index"): an empty path the built-in icon of the grid
/// position (0 … 197, 198 … 217 the numbers 1000 … 1019), else the kept icon of the reference,
/// else the icon at index of the file's icons (with accent layers when the file's name says it
/// follows the accent pixel code); cached per reference for the process (borrowed); null for
/// none.
GdkPaintable* OVToolbarIconImage(GdkDisplay* display, const std::string& reference, int size, int scale = 1);
/// Forgets the cached image of a reference (its kept icon was written anew).
void OVForgetToolbarIconImage(const std::string& reference);
/// Forgets the cached image of every reference to a file (Refresh Toolbars: a file fixed or
/// mounted since is read again).
void OVForgetToolbarIconImages();
/// The image lists of buttons show for a button string: a list command's own image, else the
/// icon of its reference (after a TAB), else its command's image, else icon 173.
GdkPaintable* OVToolbarButtonImage(GdkDisplay* display, std::string_view button, int size, int scale = 1);

/// The icons a file offers, each a 64 × 64 texture of the normalised picture: an image file
/// (PNG, SVG, XPM, ICO: each entry of an ICO) read at the icon's size; a `.desktop` file its
/// "Icon=" through the icon theme; any other file or folder its own icon. A picture above 4,096
/// pixels a side or a file above 8 MiB is refused with the reason in error.
std::vector<GObjectPtr<GdkTexture>> OVToolbarIconsOfFile(GdkDisplay* display, const std::string& path,
                                                         std::string& error);
/// Where the kept icon of a reference lives: the path of its file in the settings folder's
/// "ToolbarIcons".
std::string OVKeptToolbarIconURL(const std::string& reference);
/// Keeps an icon as a 64 × 64 PNG file through an atomic replace; false with the reason in
/// error (said once on standard error too) when the reference has no file and index or the
/// write failed.
bool OVToolbarKeepIcon(const std::string& reference, GdkTexture* icon, std::string& error);
/// The kept icon of a reference, null when there is none or it does not read.
GdkTexture* OVKeptToolbarIcon(const std::string& reference);

/// The theme's named colour for widget ("accent_bg_color"), else the fallback parsed.
GdkRGBA OVThemeColour(GtkWidget* widget, const char* name, const char* fallback);
/// The icon grid: the built-in icons (or textures given) in 22-point cells filled column by
/// column; a click or the arrow keys choose an icon while it is enabled (chosen hears it);
/// disabled it draws its icons at 0.35 opacity.
GtkWidget* OVNewToolbarIconGrid(std::function<void(int64_t index)> chosen);
COVToolbarIconGrid& OVToolbarIconGridModel(GtkWidget* grid);
void OVSetToolbarIconGridEnabled(GtkWidget* grid, bool enabled);
void OVSetToolbarIconGridIcons(GtkWidget* grid, std::vector<GObjectPtr<GdkTexture>> icons);

}  // namespace ov::gtk

#pragma once
// Toolbar icons without the toolkit: where an icon number points (main, plug-in or further
// modern icons; the marker colours), the accent pixel code of icon images that follow it
// (accent parts become layers coloured for light and dark themes), icon references
// ("path:index") and the name of a kept icon file, and the model of the grid in which a user
// picks an icon.

#include "app/shell/geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- icon numbers ----
/// The number of main icons (0 … 218); plug-in icons follow at 219 … 999, further modern icons
/// at 1000 and up.
inline constexpr int64_t OVToolbarMainIcons = 219, OVToolbarFirstModernIcon = 1000;
/// The marker icon without a colour, and the first of the ten marker colours.
inline constexpr int64_t OVToolbarMarkerIcon = 198, OVToolbarFirstColourIcon = 199, OVToolbarLastColourIcon = 208;
/// The icon of a command that has none, and of a macro without one of its own.
inline constexpr int64_t OVToolbarDefaultIcon = 173, OVToolbarMacroIcon = 131;

/// Where an icon number points.
struct COVToolbarIconPlace {
    bool plugins = false;  // the plug-in icons, else the modern (main) ones
    int64_t position = 0;  // the position among them
    bool colour = false;   // one of the marker colour icons
    uint32_t rgb = 0;      // its table colour (0xRRGGBB)
};
/// None for a negative number; 1000 is modern position 219, 999 plug-in position 780.
std::optional<COVToolbarIconPlace> OVToolbarIconPlace(int64_t number);
/// The icon of a marker: 198 for a negative index, 199 + index for 0 to 8, else 208.
int64_t OVToolbarMarkerIconNumber(int64_t index);
/// The colour of a marker colour icon (199 … 208), none for another number.
std::optional<uint32_t> OVToolbarColourIconRGB(int64_t number);
/// The icon number of a grid position: 0 … 197 as they are, 198 … 217 the numbers 1000 … 1019;
/// -1 outside.
int64_t OVToolbarGridIconNumber(int64_t position);
/// The desktop icon theme's symbolic name of an icon number (toolbar_icons.inc), null for a
/// number without one.
const char* OVToolbarIconName(int64_t number);
/// Every number that has a name, in increasing order.
std::vector<int64_t> OVToolbarNamedIcons();
/// The built-in icons the grid offers.
inline constexpr int64_t OVToolbarGridIcons = 218;

// ---- accents ----
/// An accent pixel: alpha above 0, red not 0, green 8 … 103; its shade (1 … 6) is (G + 8) / 16.
bool OVIsAccentPixel(uint8_t r, uint8_t g, uint8_t a);
/// The accent colours of a shade (1 … 6): primary and secondary, light and dark (0xRRGGBB).
struct COVAccentShade {
    uint32_t primaryLight, primaryDark, secondaryLight, secondaryDark;
};
const COVAccentShade& OVAccentShade(int shade);

/// The layers the accent pass makes of one p × p square: premultiplied RGBA, p × p × 4 bytes.
struct COVAccentLayers {
    int side = 0;
    std::vector<uint8_t> mask, share, light, dark;
    bool accent = false;     // an accent pixel was seen
    bool secondary = false;  // a secondary accent pixel was seen
};
/// The accent pass over the square of side p at column x0 of RGBA pixels (rows of stride
/// bytes; premultiplied tells whether their alpha is premultiplied). A colour icon gives its
/// colour to both accent parts. Pixels outside the bytes are never read: none when the square
/// does not fit in size bytes.
std::optional<COVAccentLayers> OVToolbarAccentPass(const uint8_t* pixels, size_t size, size_t stride, int p, int x0,
                                                   bool premultiplied, std::optional<uint32_t> colourIcon = std::nullopt);

/// Whether a picture file follows the accent pixel code: only files that say so by name (the
/// name before the extension ends in ".accent", as in "save.accent.png"); any other picture is
/// drawn as it is, whatever its colours (a red or brown picture is no accent).
bool OVToolbarFollowsAccentCode(std::string_view path);
/// The layered drawing of an icon that has accent layers, as premultiplied RGBA of the layers'
/// side: the icon's shape (the mask) filled with the tint (0xRRGGBB at alpha 0 … 1); with accent,
/// the share layer cut out of it (destination-out) and the light or dark layer added
/// (plus-lighter). Empty when the layers are not whole.
std::vector<uint8_t> OVComposeAccentLayers(const COVAccentLayers& layers, uint32_t tint, double alpha, bool accent,
                                           bool dark);

// ---- icon references and kept icons ----
/// Splits "path:index": the text after the last ":" when it is 1 to 6 digits gives index and
/// the text before it (maybe empty) is the path; otherwise index is -1 and the path is the
/// whole reference.
std::string OVToolbarIconFile(std::string_view reference, int64_t& index);
/// The kept icon's file name of a reference: the first 8 bytes of the SHA-256 digest of its
/// bytes as 16 lowercase hexadecimal digits, then ".png".
std::string OVKeptToolbarIconName(std::string_view reference);
/// The folder of the kept icons in the settings folder.
inline constexpr std::string_view OVKeptToolbarIconFolder = "ToolbarIcons";
/// An image read from a file is refused above these (a huge picture or a decompression bomb
/// never takes the memory).
inline constexpr int64_t OVToolbarIconMaxSide = 4096;
inline constexpr uint64_t OVToolbarIconMaxFileBytes = 8u << 20;
/// Where an image of width × height goes in a 16 × 16 icon: the whole square when the sides
/// differ by less than 0.5, else scaled to fit and centred; empty for a side not above 0.
COVRect OVNormalizedIconRect(double width, double height);

// ---- the icon grid ----
/// The grid of icons a user picks from: 22-point cells filled column by column.
class COVToolbarIconGrid {
public:
    static constexpr double Cell = 22;
    /// The icons: count of them (0: the 218 built-in ones).
    void SetIconCount(int64_t count);
    int64_t IconCount() const { return m_count > 0 ? m_count : OVToolbarGridIcons; }
    /// Fits the grid to a height: rows = height / 22 (at least 1), the width as the columns need.
    void FitHeight(double height);
    int64_t RowsPerColumn() const;
    int64_t Columns() const;
    double Width() const { return double(Columns()) * Cell; }
    double Height() const { return m_height; }
    COVRect RectOfIcon(int64_t index) const;
    /// The icon at a point of the grid, -1 for none.
    int64_t IconAt(double x, double y) const;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    int64_t Selected() const { return m_selected; }
    void SetSelected(int64_t index) { m_selected = index; }
    /// Chooses an icon: ignored (false) when disabled or out of range; else it is selected.
    bool Choose(int64_t index);
    /// A click at a point chooses the icon there (when enabled).
    bool Click(double x, double y);
    /// An arrow key (0 up, 1 down, 2 left, 3 right) moves the selection: up only from above 0,
    /// left only when it stays at 0 or more; chosen when within the icons.
    bool Arrow(int direction);
    /// The grid takes the keyboard focus: enabled with icons.
    bool AcceptsFocus() const { return m_enabled && IconCount() > 0; }
    /// The opacity icons are drawn at: 1, or 0.35 when disabled.
    double IconOpacity() const { return m_enabled ? 1.0 : 0.35; }

private:
    int64_t m_count = 0, m_selected = -1;
    double m_height = Cell;
    bool m_enabled = false;
};

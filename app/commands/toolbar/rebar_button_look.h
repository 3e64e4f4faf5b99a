#pragma once
// What a toolbar button draws, decided without the toolkit: the highlight behind it (its
// colour, alpha and shape), where its image and title go, the image's tint and opacity, and
// where a press opens the drop-down part; the toolkit side only paints these.

#include "app/shell/geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

/// The inputs of one button's look.
struct COVRebarButtonState {
    double width = 0, height = 0;
    bool enabled = true, on = false, highlighted = false, hover = false;
    bool highContrast = false;
    int imagePosition = 1;        ///< 0 title only, 1 image only, else image then title
    double imageWidth = 0, imageHeight = 0;  ///< 0 without image
    bool templateImage = true;    ///< a symbolic (tinted) image
    double textWidth = 0, textHeight = 0;    ///< the title measured, 0 for none
};

/// Which colour a part takes from the theme.
enum class OVRebarColour { Accent, Label, SecondaryLabel, TertiaryLabel };

struct COVRebarButtonLook {
    /// The highlight: drawn when background; its colour and alpha, the rounded rectangle and
    /// its corner radius; with high contrast also stroked (inset 1.5) in strokeColour.
    bool background = false;
    OVRebarColour fill = OVRebarColour::Label;
    double alpha = 0;
    COVRect shape;
    double radius = 0;
    bool stroke = false;
    COVRect strokeShape;
    OVRebarColour strokeColour = OVRebarColour::Label;
    /// The image, when drawn: its place, tint and opacity.
    bool image = false;
    COVRect imageRect;
    OVRebarColour tint = OVRebarColour::Label;
    double opacity = 1;
    /// The title, when drawn: its origin and colour.
    bool text = false;
    double textX = 0, textY = 0;
    OVRebarColour textColour = OVRebarColour::Label;
};

/// The look of a button in a state.
COVRebarButtonLook OVRebarButtonLookOf(const COVRebarButtonState& state);
/// Whether a press at x (button coordinates) of a button width wide opens its drop-down part:
/// it has a drop-down menu and handler, is enabled, and x is at least width - 15.
bool OVRebarPressOpensDropDown(double x, double width, bool hasDropDown, bool enabled);
/// Whether a pointer moved dx, dy from the press starts a drag of a list button (4 points).
bool OVRebarPressStartsDrag(double dx, double dy);
/// The on state after a click of a toggling button: 1 becomes 0, anything else 1.
int64_t OVRebarToggledState(int64_t state);
/// The dots of a grip (the handle at the start of a band, and of a bar lent to the area) in
/// bounds: 1 × 1 squares in one column at x = floor(x + width / 2) - 0.5, from y + 2 in steps of
/// 3 while a dot ends at least 1 above the bottom. None for bounds that are not finite.
std::vector<COVRect> OVToolbarGripDots(const COVRect& bounds);

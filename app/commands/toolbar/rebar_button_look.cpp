// A toolbar button's look (see rebar_button_look.h).

#include "app/commands/toolbar/rebar_button_look.h"

#include <algorithm>
#include <cmath>

namespace {

COVRect Inset(double width, double height, double by)
{
    return {by, by, std::max(width - 2 * by, 0.0), std::max(height - 2 * by, 0.0)};
}

}  // namespace

COVRebarButtonLook OVRebarButtonLookOf(const COVRebarButtonState& s)
{
    COVRebarButtonLook look;
    // High contrast doubles the alpha: an on and pressed button goes from 0.30 to 0.60.
    const double k = s.highContrast ? 2 : 1;
    // A disabled button gets no highlight, even when it is on.
    if (s.enabled && (s.on || s.highlighted || s.hover)) {
        look.background = true;
        if (s.on) {
            look.fill = OVRebarColour::Accent;
            look.alpha = k * (s.highlighted ? 0.30 : s.hover ? 0.24 : 0.18);
        } else {
            look.fill = OVRebarColour::Label;
            look.alpha = k * (s.highlighted ? 0.14 : 0.07);
        }
        look.shape = Inset(s.width, s.height, 1);
        look.radius = std::min(0.25 * s.height, 6.0);
        if (s.highContrast) {
            look.stroke = true;
            look.strokeShape = Inset(s.width, s.height, 1.5);
            look.strokeColour = s.on ? OVRebarColour::Accent : OVRebarColour::SecondaryLabel;
        }
    }
    // The position can drop a part that has a size: 0 drops the image, 1 the title. The gap counts
    // when both remain.
    const bool image = s.imagePosition != 0 && s.imageWidth > 0;
    const bool text = s.imagePosition != 1 && s.textWidth > 0;
    const double gap = image && text ? 3 : 0;
    const double imageWidth = image ? s.imageWidth : 0;
    const double textWidth = text ? std::ceil(s.textWidth) : 0;
    // std::round rounds halves away from zero.
    double x = std::round(s.width / 2 - (imageWidth + gap + textWidth) / 2);
    if (image) {
        look.image = true;
        look.imageRect = {x, std::round(s.height / 2 - s.imageHeight / 2), s.imageWidth, s.imageHeight};
        look.tint = !s.enabled ? OVRebarColour::TertiaryLabel : s.on ? OVRebarColour::Accent : OVRebarColour::Label;
        // A disabled symbolic image is dimmed by its tertiary tint alone; a coloured one fades to
        // 0.35 instead.
        look.opacity = s.enabled || s.templateImage ? 1 : 0.35;
        // The 3 equals the gap counted above. Width 80, image 16 and text 40.2 (taken as 41) make
        // 60, so the image starts at 10 and the title at 29.
        x += s.imageWidth + 3;
    }
    if (text) {
        look.text = true;
        look.textX = x;
        look.textY = std::round(s.height / 2 - s.textHeight / 2);
        look.textColour = s.enabled ? OVRebarColour::Label : OVRebarColour::TertiaryLabel;
    }
    return look;
}

bool OVRebarPressOpensDropDown(double x, double width, bool hasDropDown, bool enabled)
{
    // A 12-point arrow area and a 3-point margin at the right edge.
    return hasDropDown && enabled && x >= width - 15;
}

bool OVRebarPressStartsDrag(double dx, double dy)
{
    // The distance is measured in a straight line: 3 and 3 give about 4.24 and start a drag.
    return std::hypot(dx, dy) >= 4;
}

int64_t OVRebarToggledState(int64_t state)
{
    return state == 1 ? 0 : 1;
}

std::vector<COVRect> OVToolbarGripDots(const COVRect& bounds)
{
    std::vector<COVRect> dots;
    // An infinite height would keep the loop below running without end.
    if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width) ||
        !std::isfinite(bounds.height) || bounds.height > 100000)
        return dots;
    const double x = std::floor(bounds.x + bounds.width / 2) - 0.5;
    const double bottom = bounds.y + bounds.height;
    // Bounds at y 0 with height 24 give seven dots, at 2, 5, 8, 11, 14, 17 and 20; one at 23 would
    // pass the bottom margin.
    for (double y = bounds.y + 2; y + 1 <= bottom - 1; y += 3)
        dots.push_back({x, y, 1, 1});
    return dots;
}

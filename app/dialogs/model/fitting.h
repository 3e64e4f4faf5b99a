#pragma once
// Fitting a built dialog once, right after building, so translated texts fit and the button
// row stands in this platform's order: one-line texts widen into free space to their right and
// then shrink their font; wrapping texts grow downwards into free space; a row holding OK and
// Cancel is mirrored so that OK ends at the right. Nothing else moves and nothing shrinks.
// The arithmetic over plain boxes; the GTK side measures its widgets into them and applies
// the frames and font sizes afterwards.

#include "app/dialogs/model/dialog_template.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

/// A control of a built dialog as the fitting sees it.
struct COVControlBox {
    enum class Kind : uint8_t {
        /// Labels, links, check boxes, radio buttons and other controls with a text.
        Text,
        /// A push button of the full size (rounded bezel): keeps its width, only its font shrinks.
        PushButton,
        /// A small square button: widens like a text.
        SmallButton,
        /// Group boxes and separator lines: never obstacles.
        Box,
        /// Tab views: never obstacles.
        Tab,
        /// Fields, lists and the rest: obstacles only.
        Other
    };
    Kind kind = Kind::Other;
    /// The frame in the view's coordinates (y downwards).
    COVRect frame;
    bool hidden = false;
    /// The template identifier ("IDOK", "IDCANCEL", ...).
    std::string id;
    /// Return is its key equivalent (the "default" style word).
    bool isDefault = false;
    /// The font size the control shows its text in, logical pixels.
    double fontSize = 0;
    /// The width its text needs on one line at a font size.
    std::function<double(double fontSize)> neededWidth;
    /// The height its text needs wrapped into a width, at its font size.
    std::function<double(double width, double fontSize)> neededHeight;
};

/// widenTexts:inView: for the widen list (indexes into controls: one-line left-aligned labels,
/// buttons of every size, check boxes, radio buttons) in a view viewWidth wide; fonts shrink
/// a point at a time down to systemFontSize − 3.
void WidenTexts(std::span<const size_t> list, std::vector<COVControlBox>& controls, double viewWidth, double systemFontSize);

/// growTexts:inView: for the grow list (wrapping labels and links) in a view viewHeight high.
void GrowTexts(std::span<const size_t> list, std::vector<COVControlBox>& controls, double viewHeight);

/// orderButtons:inView: for the button-row list (the full-size push buttons): a row holding
/// the OK button ("IDOK", else the first default button) and "IDCANCEL", shared with no other
/// control, is mirrored inside its span when OK is not already rightmost.
void OrderButtons(std::span<const size_t> list, std::vector<COVControlBox>& controls);

#pragma once
// Rectangles and sizes in the toolkit's logical pixels (y growing downwards), shared by window
// frames, requested positions and dialog layouts.

/// A rectangle: x, y, width, height.
struct COVRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    double Right() const { return x + width; }
    double Bottom() const { return y + height; }
    bool operator==(const COVRect&) const = default;
};

/// A size: width, height.
struct COVSize {
    double width = 0, height = 0;
    bool operator==(const COVSize&) const = default;
};

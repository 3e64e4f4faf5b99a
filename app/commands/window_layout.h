#pragma once
// Window arrangement frames, without the toolkit: cascade and tiles of the document windows
// (`arrangeWindows:in:kind:`) and the frames of window groups (`newGroup:`). Rectangles have
// their origin at the bottom left with y growing upward, as the arrangement is defined; the
// "OnScreen" forms take and give the window system's rectangles (origin at the top left), and
// the toolkit glue places those in whole pixels: sizes, and positions where the window system
// allows it.

#include <cstdint>
#include <vector>

struct COVFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const COVFrame&) const = default;
};

/// Arrangement kinds (the tag of `arrangeDocumentWindows:`).
enum class OVArrangeKind : int64_t { Cascade = 0, TileHorizontally = 1, TileVertically = 2 };

/// Frames for count windows, front (index 0) to back, in area: rows from the top for tile
/// horizontally, columns from the left for tile vertically, and otherwise a cascade whose
/// back window sits at the top left, 24 points per window, wrapping when it runs out of room.
std::vector<COVFrame> OVArrangeWindows(int64_t count, const COVFrame& area, int64_t kind);

/// Frames of the window groups (frames, one per group) in area for the group tags: 3 side by
/// side, 2 stacked from the top, 1 cascade from the top left keeping each window's size; 0
/// and others keep the frames given.
std::vector<COVFrame> OVGroupFrames(const std::vector<COVFrame>& frames, const COVFrame& area, int64_t tag);

/// The frame mirrored top to bottom inside area: a frame laid out with y growing upward becomes
/// one with y growing downward (the window system's form) over the same area, and back.
COVFrame OVFlippedFrame(const COVFrame& frame, const COVFrame& area);

/// OVArrangeWindows on a screen given in the window system's form (origin at the top left, y
/// growing downward), with the frames in that form.
std::vector<COVFrame> OVArrangeWindowsOnScreen(int64_t count, const COVFrame& screen, int64_t kind);
/// OVGroupFrames with the screen, the frames given and the result in the window system's form.
std::vector<COVFrame> OVGroupFramesOnScreen(const std::vector<COVFrame>& frames, const COVFrame& screen,
                                            int64_t tag);

/// The whole pixels of frame: origin and size rounded down (neighbouring tiles never
/// overlap; a cascade's fractional sizes lose less than a pixel).
COVFrame OVPixelFrame(const COVFrame& frame);

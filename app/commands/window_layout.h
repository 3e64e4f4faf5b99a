#pragma once
// Window arrangement frames, without the toolkit: cascade and tiles of the document windows
// (`arrangeWindows:in:kind:`) and the frames of window groups (`newGroup:`). Rectangles have
// their origin at the bottom left with y growing upward, as the arrangement is defined; the
// toolkit glue turns them into sizes and, where the windowing system allows it, positions.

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

/// Frames of count window groups in area for the group tags: 3 side by side, 2 stacked from
/// the top, 1 cascade from the top left keeping each window's size (sizes[i]); 0 and others
/// keep the frames given.
std::vector<COVFrame> OVGroupFrames(const std::vector<COVFrame>& frames, const COVFrame& area, int64_t tag);

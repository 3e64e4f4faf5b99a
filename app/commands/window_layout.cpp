// Window arrangement frames (see window_layout.h).

#include "app/commands/window_layout.h"

#include <algorithm>
#include <cmath>

namespace {
// Computes window rectangles in coordinates whose y grows upward, keeping no state between calls.
// The OnScreen functions reuse the same arithmetic for a y that grows downward: they mirror any
// frames they are given, compute, and mirror the result back. Frames may stay fractional until
// OVPixelFrame rounds them.
constexpr double CascadeStep = 24;
}  // namespace

std::vector<COVFrame> OVArrangeWindows(int64_t count, const COVFrame& area, int64_t kind)
{
    std::vector<COVFrame> frames;
    if (count <= 0)
        return frames;
    const double n = double(count);
    const double top = area.y + area.height;
    for (int64_t i = 0; i < count; ++i) {
        if (kind == int64_t(OVArrangeKind::TileHorizontally)) {
            // Rounding down leaves the remainder at the bottom: height 100 with 3 windows gives
            // rows of 33 starting 67, 34 and 1 above area.y.
            const double row = std::floor(area.height / n);
            frames.push_back({area.x, top - row * double(i + 1), area.width, row});
        } else if (kind == int64_t(OVArrangeKind::TileVertically)) {
            const double column = std::floor(area.width / n);
            frames.push_back({area.x + column * double(i), area.y, column, area.height});
        } else {
            // Each further window costs one step of size, down to two thirds of the area: width
            // 900 gives 804 for 5 windows, and 600 for 20.
            const double cw = std::max(area.width - CascadeStep * (n - 1), 2 * area.width / 3);
            const double ch = std::max(area.height - CascadeStep * (n - 1), 2 * area.height / 3);
            // The extra 1 keeps an offset equal to the free room from wrapping to 0, and the step
            // as lower bound keeps the divisor above zero when a single window fills the area.
            const double wrap = std::max(std::min(area.width - cw, area.height - ch) + 1, CascadeStep);
            const double d = std::fmod(CascadeStep * double(count - 1 - i), wrap);
            frames.push_back({area.x + d, top - ch - d, cw, ch});
        }
    }
    return frames;
}

std::vector<COVFrame> OVGroupFrames(const std::vector<COVFrame>& frames, const COVFrame& area, int64_t tag)
{
    std::vector<COVFrame> out = frames;
    const double n = double(frames.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const double k = double(i);
        if (tag == 3)
            out[i] = {area.x + k * area.width / n, area.y, area.width / n, area.height};
        else if (tag == 2)
            out[i] = {area.x, area.y + area.height - (k + 1) * area.height / n, area.width, area.height / n};
        else if (tag == 1)
            out[i] = {area.x + CascadeStep * k, area.y + area.height - frames[i].height - CascadeStep * k,
                      frames[i].width, frames[i].height};
    }
    return out;
}

COVFrame OVFlippedFrame(const COVFrame& frame, const COVFrame& area)
{
    // Applying this twice restores the frame: in an area at y 0 with height 100, a frame of height
    // 20 goes from y 10 to 70 and back to 10.
    return {frame.x, 2 * area.y + area.height - frame.y - frame.height, frame.width, frame.height};
}

std::vector<COVFrame> OVArrangeWindowsOnScreen(int64_t count, const COVFrame& screen, int64_t kind)
{
    std::vector<COVFrame> frames = OVArrangeWindows(count, screen, kind);
    for (COVFrame& frame : frames)
        frame = OVFlippedFrame(frame, screen);
    return frames;
}

std::vector<COVFrame> OVGroupFramesOnScreen(const std::vector<COVFrame>& frames, const COVFrame& screen,
                                            int64_t tag)
{
    std::vector<COVFrame> upward = frames;
    for (COVFrame& frame : upward)
        frame = OVFlippedFrame(frame, screen);
    std::vector<COVFrame> out = OVGroupFrames(upward, screen, tag);
    for (COVFrame& frame : out)
        frame = OVFlippedFrame(frame, screen);
    return out;
}

COVFrame OVPixelFrame(const COVFrame& frame)
{
    return {std::floor(frame.x), std::floor(frame.y), std::floor(frame.width), std::floor(frame.height)};
}

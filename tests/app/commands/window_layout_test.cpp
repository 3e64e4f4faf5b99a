// Arrangement and group frames as tables of the defined cases.

#include "app/commands/window_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Window arrangements and group frames are compared here with hand-written tables and with a
// second calculation of the same layout. The plain functions are tested with y growing upward from
// the bottom, their OnScreen counterparts with y growing downward from the top. Both kinds of test
// pass their frames through this helper, whose tolerance of 0.01 lets thirds and rounded literals
// match. It uses EXPECT, so one bad frame reports every side that differs.
void ExpectFrame(const COVFrame& got, const COVFrame& want)
{
    EXPECT_NEAR(got.x, want.x, 0.01);
    EXPECT_NEAR(got.y, want.y, 0.01);
    EXPECT_NEAR(got.width, want.width, 0.01);
    EXPECT_NEAR(got.height, want.height, 0.01);
}

TEST(WindowLayout, ArrangementsOfTheDocumentWindows)
{
    // Index 0 is the front window and the last index the back one. With y upward, the back window
    // of cascade_3 has its top at 48 + 752 = 800, and the front one sits 48 to the right and 48
    // lower. Tiles take whole sizes: floor(800 / 3) = 266 puts the first row at 800 - 266 = 534
    // and leaves 2 units free at the bottom. Kind 7 shows that an unlisted kind cascades.
    struct CCase {
        const char* name;
        int64_t count;
        COVFrame area;
        int64_t kind;
        std::vector<std::pair<size_t, COVFrame>> frames;  // index, frame
    } cases[] = {
        {"cascade_3", 3, {0, 0, 1200, 800}, 0, {{0, {48, 0, 1152, 752}}, {1, {24, 24, 1152, 752}}, {2, {0, 48, 1152, 752}}}},
        {"tile_horizontally_3", 3, {0, 0, 1200, 800}, 1, {{0, {0, 534, 1200, 266}}, {1, {0, 268, 1200, 266}}, {2, {0, 2, 1200, 266}}}},
        {"tile_vertically_3", 3, {0, 0, 1000, 800}, 2, {{0, {0, 0, 333, 800}}, {1, {333, 0, 333, 800}}, {2, {666, 0, 333, 800}}}},
        {"cascade_offset_area", 2, {100, 50, 600, 400}, 7, {{0, {124, 50 + 400 - 376 - 24, 576, 376}}, {1, {100, 450 - 376, 576, 376}}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<COVFrame> frames = OVArrangeWindows(c.count, c.area, c.kind);
        // The size must hold before the loop below indexes into the frames, hence ASSERT and not
        // EXPECT.
        ASSERT_EQ(frames.size(), size_t(c.count));
        for (const auto& [index, want] : c.frames)
            ExpectFrame(frames[index], want);
    }
    EXPECT_TRUE(OVArrangeWindows(0, {0, 0, 100, 100}, 0).empty());
}

TEST(WindowLayout, ACascadeOfTwentyWindowsWrapsItsOffsets)
{
    // Twenty windows would need 19 * 24 = 456 units of offset, which leaves 744 by 344. Both are
    // below two thirds of the area, so the size stops at 800 by 533.33 and the offsets have to
    // wrap.
    const std::vector<COVFrame> frames = OVArrangeWindows(20, {0, 0, 1200, 800}, 0);
    ASSERT_EQ(frames.size(), 20u);
    const double wrap = 800.0 - 1600.0 / 3 + 1;  // 267.67
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(frames[i].width, 800, 0.01);
        EXPECT_NEAR(frames[i].height, 1600.0 / 3, 0.01);
        // The offset counts from the back window, index 19. Index 8 gets 11 * 24 = 264, still
        // below 267.67, while index 7 gets 288 - 267.67 = 20.33.
        const double d = std::fmod(24.0 * double(19 - i), wrap);
        EXPECT_NEAR(frames[i].x, d, 0.01);
        EXPECT_NEAR(frames[i].y, 800 - 1600.0 / 3 - d, 0.01);
    }
    // The twelve back windows step by 24 from 0; the front ones wrap, the front window at 188.33.
    EXPECT_NEAR(frames[19].x, 0, 0.01);
    EXPECT_NEAR(frames[8].x, 264, 0.01);
    EXPECT_NEAR(frames[7].x, 20.33, 0.01);
    EXPECT_NEAR(frames[0].x, 188.33, 0.01);
}

TEST(WindowLayout, GroupFramesSideBySideStackedAndCascaded)
{
    const COVFrame area {0, 0, 1200, 800};
    // The positions given here matter just for tag 0. The cascade keeps each group's size but
    // places it anew: the second top edge is 24 below 800, so y is 800 - 24 - 200 = 576. The other
    // two layouts replace the size as well.
    const std::vector<COVFrame> given = {{5, 5, 500, 300}, {9, 9, 400, 200}};
    struct CCase {
        const char* name;
        int64_t tag;
        std::vector<COVFrame> want;
    } cases[] = {{"side_by_side", 3, {{0, 0, 600, 800}, {600, 0, 600, 800}}},
                 {"stacked", 2, {{0, 400, 1200, 400}, {0, 0, 1200, 400}}},
                 {"cascade", 1, {{0, 500, 500, 300}, {24, 576, 400, 200}}},
                 {"unchanged", 0, given}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<COVFrame> frames = OVGroupFrames(given, area, c.tag);
        ASSERT_EQ(frames.size(), c.want.size());
        for (size_t i = 0; i < frames.size(); ++i)
            ExpectFrame(frames[i], c.want[i]);
    }
}

// The arrangement as the window system gets it (origin at the top left, y growing downward),
// against a model written in that form: rows from the top, columns from the left, a cascade
// from the top-left corner.
std::vector<COVFrame> TopDownModel(int64_t count, const COVFrame& s, int64_t kind)
{
    std::vector<COVFrame> frames;
    const double n = double(count);
    for (int64_t i = 0; i < count; ++i) {
        if (kind == 1) {
            // Rounding down keeps the rows whole and their sum within the screen; the remainder
            // stays free below the last row.
            const double r = std::floor(s.height / n);
            frames.push_back({s.x, s.y + r * double(i), s.width, r});
        } else if (kind == 2) {
            const double c = std::floor(s.width / n);
            frames.push_back({s.x + c * double(i), s.y, c, s.height});
        } else {
            // Each window gives up 24 units for every other window in the cascade, but never
            // shrinks below two thirds of the screen.
            const double cw = std::max(s.width - 24 * (n - 1), 2 * s.width / 3);
            const double ch = std::max(s.height - 24 * (n - 1), 2 * s.height / 3);
            // The added 1 keeps the last step from wrapping too early. Three windows on 1200x800
            // leave a slack of 48, and 48 modulo 49 stays 48, whereas modulo 48 would put the
            // front window on top of the back one. The minimum of 24 covers a single window, whose
            // slack is 0.
            const double m = std::max(std::min(s.width - cw, s.height - ch) + 1, 24.0);
            const double d = std::fmod(24 * double(count - 1 - i), m);
            frames.push_back({s.x + d, s.y + d, cw, ch});
        }
    }
    return frames;
}

bool Inside(const COVFrame& f, const COVFrame& s)
{
    // Edges may touch, since a single window fills the screen. The small margin absorbs rounding
    // in sums of doubles and is far below a pixel.
    const double e = 1e-9;
    return f.x >= s.x - e && f.y >= s.y - e && f.x + f.width <= s.x + s.width + e &&
           f.y + f.height <= s.y + s.height + e;
}

bool Overlap(const COVFrame& a, const COVFrame& b)
{
    // The comparisons are strict, so neighbours that share an edge do not overlap: a column ending
    // at 333 and one starting at 333 pass.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(WindowLayout, ArrangementsOnScreensOfTheWindowSystem)
{
    struct CScreen {
        const char* name;
        COVFrame frame;
    } screens[] = {
        {"1200x800", {0, 0, 1200, 800}},          {"xvfb_1024x768", {0, 0, 1024, 768}},
        {"top_panel", {0, 27, 1920, 1053}},       {"second_monitor", {1920, 0, 1280, 1024}},
        {"left_of_the_first", {-1280, 200, 1280, 800}}, {"small", {0, 0, 300, 200}},
    };
    // Twenty windows reach the two-thirds limit for the height on each of these screens, and a
    // count of 1 gives the cascade no offset at all.
    const int64_t counts[] = {1, 2, 3, 7, 20};
    const int64_t kinds[] = {0, 1, 2, 5};  // 5: any other kind cascades
    for (const CScreen& screen : screens)
        for (int64_t count : counts)
            for (int64_t kind : kinds) {
                SCOPED_TRACE(std::string(screen.name) + " count " + std::to_string(count) + " kind " +
                             std::to_string(kind));
                const std::vector<COVFrame> frames = OVArrangeWindowsOnScreen(count, screen.frame, kind);
                const std::vector<COVFrame> want = TopDownModel(count, screen.frame, kind);
                ASSERT_EQ(frames.size(), want.size());
                for (size_t i = 0; i < frames.size(); ++i) {
                    SCOPED_TRACE(i);
                    ExpectFrame(frames[i], want[i]);
                    EXPECT_TRUE(Inside(frames[i], screen.frame));
                    // Whole-pixel frames stay inside because these screens have whole coordinates:
                    // rounding a position down cannot cross a whole edge, and a smaller size
                    // cannot push the far edge out.
                    EXPECT_TRUE(Inside(OVPixelFrame(frames[i]), screen.frame));
                    // Tiles in whole pixels still never cover one another.
                    if (kind == 1 || kind == 2) {
                        // Comparing with the earlier frames alone covers each pair once.
                        for (size_t j = 0; j < i; ++j)
                            EXPECT_FALSE(Overlap(OVPixelFrame(frames[i]), OVPixelFrame(frames[j]))) << j;
                    }
                }
                if (kind != 1 && kind != 2) {
                    // The comparison is exact because the back window has offset 0, so its corner
                    // must be the screen's own. Calling back() is fine as no count is 0.
                    EXPECT_EQ(frames.back().x, screen.frame.x) << "the back window at the top-left corner";
                    EXPECT_EQ(frames.back().y, screen.frame.y);
                }
            }
}

TEST(WindowLayout, GroupFramesOnScreensOfTheWindowSystem)
{
    // A panel above the visible frame; the groups' own frames in the window system's form.
    const COVFrame screen {0, 30, 1200, 770};
    // Three groups of different sizes show which layouts keep a size. Stacking splits the height
    // without rounding, 770 / 3 = 256.67 each, unlike the tiled document windows. The cascade
    // starts at y 30, below the panel, and steps by 24 in both directions.
    const std::vector<COVFrame> given = {{5, 40, 500, 300}, {9, 90, 400, 200}, {700, 100, 300, 250}};
    struct CCase {
        const char* name;
        COVFrame screen;
        int64_t tag;
        std::vector<COVFrame> want;
    } cases[] = {
        {"side_by_side", screen, 3, {{0, 30, 400, 770}, {400, 30, 400, 770}, {800, 30, 400, 770}}},
        {"stacked_from_the_top", screen, 2,
         {{0, 30, 1200, 770.0 / 3}, {0, 30 + 770.0 / 3, 1200, 770.0 / 3}, {0, 30 + 2 * 770.0 / 3, 1200, 770.0 / 3}}},
        {"cascade_from_the_top_left", screen, 1, {{0, 30, 500, 300}, {24, 54, 400, 200}, {48, 78, 300, 250}}},
        {"cascade_on_a_second_monitor", {1920, 0, 1280, 1024}, 1,
         {{1920, 0, 500, 300}, {1944, 24, 400, 200}, {1968, 48, 300, 250}}},
        {"unchanged", screen, 0, given},
        {"minimize_keeps_them", screen, 4, given},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<COVFrame> frames = OVGroupFramesOnScreen(given, c.screen, c.tag);
        ASSERT_EQ(frames.size(), c.want.size());
        for (size_t i = 0; i < frames.size(); ++i)
            ExpectFrame(frames[i], c.want[i]);
    }
    // An empty list must give an empty result, as there is no group count to divide the screen by.
    EXPECT_TRUE(OVGroupFramesOnScreen({}, screen, 3).empty());
}

TEST(WindowLayout, PixelFramesRoundDown)
{
    // Rounding goes toward minus infinity, not toward zero: -0.5 becomes -1 and -10.25 becomes
    // -11. Position and size are rounded separately. The results are whole numbers, so the check
    // can compare them exactly.
    struct CCase {
        const char* name;
        COVFrame frame, want;
    } cases[] = {
        {"whole", {24, 48, 1152, 752}, {24, 48, 1152, 752}},
        {"fractions", {341.33, 20.33, 533.33, 266.99}, {341, 20, 533, 266}},
        {"left_of_the_origin", {-0.5, -10.25, 100.5, 50}, {-1, -11, 100, 50}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVPixelFrame(c.frame), c.want);
    }
}

}  // namespace

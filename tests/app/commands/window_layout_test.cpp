// Arrangement and group frames as tables of the defined cases.

#include "app/commands/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectFrame(const COVFrame& got, const COVFrame& want)
{
    EXPECT_NEAR(got.x, want.x, 0.01);
    EXPECT_NEAR(got.y, want.y, 0.01);
    EXPECT_NEAR(got.width, want.width, 0.01);
    EXPECT_NEAR(got.height, want.height, 0.01);
}

TEST(WindowLayout, ArrangementsOfTheDocumentWindows)
{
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
        ASSERT_EQ(frames.size(), size_t(c.count));
        for (const auto& [index, want] : c.frames)
            ExpectFrame(frames[index], want);
    }
    EXPECT_TRUE(OVArrangeWindows(0, {0, 0, 100, 100}, 0).empty());
}

TEST(WindowLayout, ACascadeOfTwentyWindowsWrapsItsOffsets)
{
    const std::vector<COVFrame> frames = OVArrangeWindows(20, {0, 0, 1200, 800}, 0);
    ASSERT_EQ(frames.size(), 20u);
    const double wrap = 800.0 - 1600.0 / 3 + 1;  // 267.67
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(frames[i].width, 800, 0.01);
        EXPECT_NEAR(frames[i].height, 1600.0 / 3, 0.01);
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

}  // namespace

// The growth a panel resizer keeps: read from its text, shared by the contents, changed only
// by the user's resizing, and never letting a panel outgrow the work area.

#include "app/dialogs/model/panel_growth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PanelGrowthTest, StoredTextGivesTheGrowth)
{
    struct Case {
        std::optional<std::string_view> text;
        COVSize growth;
    };
    const Case cases[] = {
        {"{120, -5}", {120, 0}}, {"{-3, 40}", {0, 40}}, {"{30, 20}", {30, 20}},
        {"", {0, 0}},            {std::nullopt, {0, 0}}, {"wide", {0, 0}},
    };
    for (const Case& c : cases) {
        COVPanelGrowth growth;
        growth.Read({"{9, 9}"});
        growth.Read(c.text);
        EXPECT_EQ(growth.Growth(), c.growth) << (c.text ? std::string(*c.text) : "none");
    }
    COVPanelGrowth growth;
    growth.Read({"{120, -5}"});
    EXPECT_EQ(growth.Text(), "{120, 0}");
}

TEST(PanelGrowthTest, ContentsShareTheGrowthAndAFixedHeightStays)
{
    const int replace = 0, find = 0, other = 0;
    COVPanelGrowth growth;
    growth.Register(&replace, {300, 200}, true);
    growth.Register(&find, {280, 150}, false);

    // The user widens the panel while Replace shows: Find comes as much wider, not higher.
    EXPECT_TRUE(growth.Resized(&replace, {400, 260}));
    EXPECT_EQ(growth.Growth(), (COVSize {100, 60}));
    EXPECT_EQ(growth.SizeOf(&replace), (COVSize {400, 260}));
    EXPECT_EQ(growth.SizeOf(&find), (COVSize {380, 150}));

    const std::optional<COVPanelGrowth::CLimits> fixed = growth.LimitsOf(&find);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->minimum, (COVSize {280, 150}));
    EXPECT_EQ(fixed->maximum.height, 150);
    EXPECT_TRUE(std::isinf(fixed->maximum.width));
    EXPECT_TRUE(std::isinf(growth.LimitsOf(&replace)->maximum.height));

    // A resize while the fixed-height content shows leaves the height growth; smaller than the
    // base gives 0, never a negative growth.
    EXPECT_TRUE(growth.Resized(&find, {250, 400}));
    EXPECT_EQ(growth.Growth(), (COVSize {0, 60}));

    // Unregistered contents change nothing.
    EXPECT_FALSE(growth.Resized(&other, {999, 999}));
    EXPECT_FALSE(growth.SizeOf(&other));
    EXPECT_FALSE(growth.LimitsOf(&other));
    EXPECT_EQ(growth.Growth(), (COVSize {0, 60}));
}

TEST(PanelGrowthTest, AGrowthFromALargerScreenStaysWithinTheWorkArea)
{
    const int content = 0;
    COVPanelGrowth growth;
    growth.Read({"{5000, 4000}"});
    growth.Register(&content, {300, 200}, true);
    EXPECT_EQ(growth.SizeOf(&content, COVSize {1024, 700}), (COVSize {1024, 700}));
    // Never below the base, even on a screen smaller than the content.
    EXPECT_EQ(growth.SizeOf(&content, COVSize {200, 100}), (COVSize {300, 200}));
    EXPECT_EQ(growth.SizeOf(&content), (COVSize {5300, 4200}));
    EXPECT_EQ(growth.Growth(), (COVSize {5000, 4000}));  // kept until the user resizes
}

}  // namespace

// Toolbar icons without the toolkit: icon numbers and marker indexes as tables, the accent
// pixel code on synthetic squares (green 7, 8 and 104; primary-only and secondary masks;
// premultiplied input; squares that do not fit), icon references, kept icon names, the
// normalised place of an image, and the icon grid (rows by height, columns, cells, clicks,
// arrow keys, a disabled grid).

#include "app/commands/toolbar/toolbar_icons.h"
#include "app/commands/toolbar/toolbar_store.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(ToolbarIcons, NumbersAndMarkers)
{
    struct CCase {
        int64_t number;
        bool plugins;
        int64_t position;
        bool colour;
    } const cases[] = {
        {0, false, 0, false},      {5, false, 5, false},     {198, false, 198, false}, {199, false, 199, true},
        {208, false, 208, true},   {209, false, 209, false}, {218, false, 218, false}, {219, true, 0, false},
        {300, true, 81, false},    {999, true, 780, false},  {1000, false, 219, false}, {1019, false, 238, false},
    };
    for (const CCase& c : cases) {
        const std::optional<COVToolbarIconPlace> place = OVToolbarIconPlace(c.number);
        ASSERT_TRUE(place) << c.number;
        EXPECT_EQ(place->plugins, c.plugins) << c.number;
        EXPECT_EQ(place->position, c.position) << c.number;
        EXPECT_EQ(place->colour, c.colour) << c.number;
    }
    EXPECT_FALSE(OVToolbarIconPlace(-1));
    EXPECT_EQ(OVToolbarIconPlace(199)->rgb, 0xFF8080u);
    EXPECT_EQ(OVToolbarIconPlace(208)->rgb, 0xD880FFu);

    struct CMarker {
        int64_t index, number;
    } const markers[] = {{-1, 198}, {INT64_MIN, 198}, {0, 199}, {8, 207}, {9, 208}, {12, 208}};
    for (const CMarker& m : markers)
        EXPECT_EQ(OVToolbarMarkerIconNumber(m.index), m.number) << m.index;

    // Names: in increasing order (looked up by halving), every row's image and the specials.
    const std::vector<int64_t> named = OVToolbarNamedIcons();
    EXPECT_TRUE(std::is_sorted(named.begin(), named.end()));
    EXPECT_EQ(std::adjacent_find(named.begin(), named.end()), named.end());
    EXPECT_STREQ(OVToolbarIconName(1), "document-open-symbolic");
    EXPECT_STREQ(OVToolbarIconName(13), "edit-undo-symbolic");
    EXPECT_EQ(OVToolbarIconName(209), nullptr);
    EXPECT_EQ(OVToolbarIconName(1020), nullptr);
    EXPECT_EQ(OVToolbarIconName(-1), nullptr);
    for (int64_t n : {67, 96, 131, 173, 198, 199, 208, 216, 217, 218})
        EXPECT_NE(OVToolbarIconName(n), nullptr) << n;
    for (OVToolbarBand band : {OVToolbarBandMain, OVToolbarBandSort, OVToolbarBandMarkdown})
        for (const OVToolbarCommandInfo& row : OVToolbarBandRows(band)) {
            if (row.image >= 0) {
                EXPECT_NE(OVToolbarIconName(row.image), nullptr) << row.command;
            }
        }

    struct CGrid {
        int64_t position, number;
    } const grid[] = {{0, 0}, {197, 197}, {198, 1000}, {217, 1019}, {218, -1}, {-1, -1}};
    for (const CGrid& g : grid)
        EXPECT_EQ(OVToolbarGridIconNumber(g.position), g.number) << g.position;
    // Every icon the grid offers has a name: the grid shows no empty cell.
    for (int64_t position = 0; position < OVToolbarGridIcons; ++position)
        EXPECT_NE(OVToolbarIconName(OVToolbarGridIconNumber(position)), nullptr) << position;
}

// A square of side 2 in a strip two squares wide (the pass reads the second).
struct CStrip {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(2 * 2 * 2 * 4, 0);
    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        uint8_t* p = &bytes[size_t(y) * 16 + size_t(2 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    std::optional<COVAccentLayers> Pass(bool premultiplied = false, std::optional<uint32_t> colour = std::nullopt) const
    {
        return OVToolbarAccentPass(bytes.data(), bytes.size(), 16, 2, 2, premultiplied, colour);
    }
};

TEST(ToolbarIcons, AccentPixelCode)
{
    struct CCase {
        uint8_t r, g, b;
        bool accent;
    } const pixels[] = {{200, 7, 0, false}, {200, 8, 0, true}, {200, 103, 0, true}, {200, 104, 0, false}, {0, 40, 0, false}};
    for (const CCase& c : pixels)
        EXPECT_EQ(OVIsAccentPixel(c.r, c.g, 255), c.accent) << int(c.g);
    EXPECT_FALSE(OVIsAccentPixel(200, 8, 0)) << "transparent";

    // Primary only: red 255, green 8 (shade 1), blue 0, opaque; a plain pixel beside it.
    CStrip primary;
    primary.Set(0, 0, 255, 8, 0, 255);
    primary.Set(1, 0, 10, 200, 10, 200);  // green 200: plain
    const std::optional<COVAccentLayers> p = primary.Pass();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->accent);
    EXPECT_FALSE(p->secondary);
    EXPECT_EQ(p->mask[3], 255) << "m = 0: the mask keeps the pixel";
    EXPECT_EQ(p->mask[7], 200) << "a plain pixel's alpha";
    EXPECT_EQ(p->share[3], 255);
    // Shade 1's primary light D13438, dark FF6B6B, at full coverage.
    EXPECT_EQ((std::vector<uint8_t>(p->light.begin(), p->light.begin() + 4)), (std::vector<uint8_t>{0xD1, 0x34, 0x38, 255}));
    EXPECT_EQ((std::vector<uint8_t>(p->dark.begin(), p->dark.begin() + 4)), (std::vector<uint8_t>{0xFF, 0x6B, 0x6B, 255}));
    EXPECT_EQ(p->light[7], 0) << "no accent on the plain pixel";

    // Secondary: red = blue = 255 (pure secondary) vanishes from the mask; shade 3 (green 40).
    CStrip secondary;
    secondary.Set(0, 1, 255, 40, 255, 255);
    secondary.Set(1, 1, 255, 40, 100, 255);
    const std::optional<COVAccentLayers> s = secondary.Pass();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->secondary);
    const size_t pure = (1 * 2 + 0) * 4, mixed = (1 * 2 + 1) * 4;
    EXPECT_EQ(s->mask[pure + 3], 0);
    EXPECT_EQ(s->share[pure + 3], 0) << "m = 255";
    EXPECT_EQ(s->light[pure + 0], 0x4B) << "shade 3's secondary light 4BA0E8";
    EXPECT_EQ(s->mask[mixed + 3], 155);                     // ((255 - 100) * 255 + 127) / 255
    EXPECT_EQ(s->share[mixed + 3], (155 * 255 + 77) / 155);  // all of R - m over 255 - m
    // P = 255, Q = 100, D = 155: red = (0x0F * 155 + 0x4B * 100 + 127) / 255.
    EXPECT_EQ(s->light[mixed + 0], (0x0F * 155 + 0x4B * 100 + 127) / 255);

    // Premultiplied input reads as the same colours; a colour icon takes its colour for both.
    CStrip half;
    half.Set(0, 0, 128, 4, 0, 128);  // red 255, green 8 after un-premultiplying
    const std::optional<COVAccentLayers> h = half.Pass(true, 0x80FFB3);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->accent);
    EXPECT_EQ(h->light[3], 128);
    EXPECT_EQ(h->light[1], (0xFF * 128 + 127) / 255);

    // A square that does not fit the bytes is refused, nothing read beyond them.
    EXPECT_FALSE(OVToolbarAccentPass(primary.bytes.data(), primary.bytes.size() - 1, 16, 2, 2, false));
    EXPECT_FALSE(OVToolbarAccentPass(primary.bytes.data(), primary.bytes.size(), 16, 2, 3, false));
    EXPECT_FALSE(OVToolbarAccentPass(nullptr, 0, 16, 2, 0, false));
}

// The layered drawing of an icon with accent layers: plain pixels take the tint; with accents
// a primary pixel shows its shade's colour for the light or dark look, a pure secondary pixel
// the secondary colour, a plain half-covered pixel the tint at half; without accents (a
// disabled button) every pixel of the shape takes the tint; the tint's alpha scales the shape.
TEST(ToolbarIcons, AccentLayersComposeOverTheTint)
{
    CStrip strip;
    strip.Set(0, 0, 10, 200, 10, 255);   // plain
    strip.Set(1, 0, 255, 24, 0, 255);    // primary, shade 2 (107C10 / 6CCB5F)
    strip.Set(0, 1, 255, 40, 255, 255);  // pure secondary, shade 3 (4BA0E8 / 60CDFF)
    strip.Set(1, 1, 10, 200, 10, 128);   // plain, half covered
    const std::optional<COVAccentLayers> layers = strip.Pass();
    ASSERT_TRUE(layers);
    const uint32_t tint = 0x202020;
    const auto pixel = [](const std::vector<uint8_t>& px, int i) {
        return std::vector<int>{px[size_t(i) * 4], px[size_t(i) * 4 + 1], px[size_t(i) * 4 + 2], px[size_t(i) * 4 + 3]};
    };
    struct CCase {
        bool accent, dark;
        double alpha;
        std::vector<int> plain, primary, secondary, half;
    } const cases[] = {
        {true, false, 1, {0x20, 0x20, 0x20, 255}, {0x10, 0x7C, 0x10, 255}, {0x4B, 0xA0, 0xE8, 255}, {16, 16, 16, 128}},
        {true, true, 1, {0x20, 0x20, 0x20, 255}, {0x6C, 0xCB, 0x5F, 255}, {0x60, 0xCD, 0xFF, 255}, {16, 16, 16, 128}},
        {false, false, 1, {0x20, 0x20, 0x20, 255}, {0x20, 0x20, 0x20, 255}, {0, 0, 0, 0}, {16, 16, 16, 128}},
        {false, false, 0.5, {16, 16, 16, 128}, {16, 16, 16, 128}, {0, 0, 0, 0}, {8, 8, 8, 64}},
    };
    for (const CCase& c : cases) {
        const std::vector<uint8_t> px = OVComposeAccentLayers(*layers, tint, c.alpha, c.accent, c.dark);
        ASSERT_EQ(px.size(), 16u);
        EXPECT_EQ(pixel(px, 0), c.plain) << c.accent << c.dark << c.alpha;
        EXPECT_EQ(pixel(px, 1), c.primary) << c.accent << c.dark << c.alpha;
        EXPECT_EQ(pixel(px, 2), c.secondary) << c.accent << c.dark << c.alpha;
        EXPECT_EQ(pixel(px, 3), c.half) << c.accent << c.dark << c.alpha;
        for (size_t i = 0; i < px.size(); i += 4)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_LE(px[i + k], px[i + 3]) << "premultiplied";
    }
    COVAccentLayers broken = *layers;
    broken.share.pop_back();
    EXPECT_TRUE(OVComposeAccentLayers(broken, tint, 1, true, false).empty()) << "layers that are not whole";
    EXPECT_TRUE(OVComposeAccentLayers(COVAccentLayers{}, tint, 1, true, false).empty());
}

// Only files named so follow the accent pixel code.
TEST(ToolbarIcons, FilesThatFollowTheAccentCode)
{
    struct CCase {
        const char* path;
        bool follows;
    } const cases[] = {{"/icons/save.accent.png", true}, {"save.ACCENT.svg", true},   {"/a.b/x.accent.ico", true},
                       {"/icons/save.png", false},       {"/icons/accent.png", false}, {"/icons/.accent.png", false},
                       {"/icons/save.accent", false},     {"/x.accent/save.png", false}, {"", false}};
    for (const CCase& c : cases)
        EXPECT_EQ(OVToolbarFollowsAccentCode(c.path), c.follows) << c.path;
}

TEST(ToolbarIcons, ReferencesAndKeptNames)
{
    struct CCase {
        const char* reference;
        const char* path;
        int64_t index;
    } const cases[] = {
        {"/usr/share/applications/x.desktop:3", "/usr/share/applications/x.desktop", 3},
        {":45", "", 45},
        {"/a/b.png:xy", "/a/b.png:xy", -1},
        {"/a/b.png:1234567", "/a/b.png:1234567", -1},
        {"/a/b.png:123456", "/a/b.png", 123456},
        {"/a:b/c.ico:2", "/a:b/c.ico", 2},
        {"no colon", "no colon", -1},
        {"/a/b.png:", "/a/b.png:", -1},
        {"/a/b.png:-3", "/a/b.png:-3", -1},
    };
    for (const CCase& c : cases) {
        int64_t index = 99;
        EXPECT_EQ(OVToolbarIconFile(c.reference, index), c.path) << c.reference;
        EXPECT_EQ(index, c.index) << c.reference;
    }
    // The name: the first 8 bytes of the digest as 16 hexadecimal digits.
    const std::string reference = "/home/u/icons/app.png:0";
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, reference.c_str(), -1);
    EXPECT_EQ(OVKeptToolbarIconName(reference), std::string(digest, 16) + ".png");
    g_free(digest);
    EXPECT_NE(OVKeptToolbarIconName(":1"), OVKeptToolbarIconName(":2"));
}

TEST(ToolbarIcons, NormalisedPlace)
{
    struct CCase {
        double width, height;
        COVRect place;
    } const cases[] = {
        {32, 16, {0, 4, 16, 8}},
        {16, 32, {4, 0, 8, 16}},
        {20, 20.4, {0, 0, 16, 16}},
        {64, 64, {0, 0, 16, 16}},
        {0, 16, {}},
        {-3, 16, {}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVNormalizedIconRect(c.width, c.height), c.place) << c.width << " x " << c.height;
}

TEST(ToolbarIcons, Grid)
{
    COVToolbarIconGrid grid;
    grid.FitHeight(50);
    EXPECT_EQ(grid.RowsPerColumn(), 2);
    EXPECT_EQ(grid.IconCount(), 218);
    EXPECT_EQ(grid.Columns(), 109);
    EXPECT_EQ(grid.Width(), 2398);
    EXPECT_EQ(grid.RectOfIcon(5), (COVRect{44, 22, 22, 22})) << "column 2, row 1";
    EXPECT_EQ(grid.IconAt(44 + 3, 22 + 3), 5);
    EXPECT_EQ(grid.IconAt(10, 45), -1) << "below the rows";
    EXPECT_EQ(grid.IconAt(2398 + 1, 1), -1) << "past the icons";
    for (double x : {std::numeric_limits<double>::infinity(), 1e300, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(grid.IconAt(x, 1), -1) << x;
    EXPECT_EQ(grid.IconAt(1, std::numeric_limits<double>::infinity()), -1);

    // Disabled: clicks and keys choose nothing; icons at 0.35.
    EXPECT_FALSE(grid.Click(47, 25));
    EXPECT_FALSE(grid.Arrow(1));
    EXPECT_EQ(grid.Selected(), -1);
    EXPECT_EQ(grid.IconOpacity(), 0.35);
    EXPECT_FALSE(grid.AcceptsFocus());

    grid.SetEnabled(true);
    EXPECT_EQ(grid.IconOpacity(), 1);
    EXPECT_FALSE(grid.Arrow(0)) << "up with nothing selected does nothing";
    EXPECT_TRUE(grid.Arrow(1));
    EXPECT_EQ(grid.Selected(), 1) << "down with nothing selected selects 1";
    struct CKey {
        int direction;
        bool moved;
        int64_t selected;
    } const keys[] = {{3, true, 3}, {3, true, 5}, {2, true, 3}, {0, true, 2}, {2, true, 0}, {2, false, 0}, {0, false, 0}};
    for (const CKey& k : keys) {
        EXPECT_EQ(grid.Arrow(k.direction), k.moved) << k.direction;
        EXPECT_EQ(grid.Selected(), k.selected) << k.direction;
    }
    ASSERT_TRUE(grid.Choose(217));
    EXPECT_FALSE(grid.Arrow(1)) << "past the last icon";
    EXPECT_FALSE(grid.Arrow(3));
    EXPECT_EQ(grid.Selected(), 217);
    EXPECT_TRUE(grid.Click(47, 25));
    EXPECT_EQ(grid.Selected(), 5);

    // Three icons of their own in a grid 100 high: four rows, one column.
    grid.SetIconCount(3);
    grid.FitHeight(100);
    EXPECT_EQ(grid.Selected(), -1);
    EXPECT_EQ(grid.RowsPerColumn(), 4);
    EXPECT_EQ(grid.Columns(), 1);
    EXPECT_FALSE(grid.Choose(3));
    grid.FitHeight(5);
    EXPECT_EQ(grid.RowsPerColumn(), 1) << "at least one row";
}

}  // namespace

// Toolbar images with the toolkit: every name of the icon table resolves in the desktop's
// icon theme to a file (not "image-missing"); colour icons and markers in their colour, the
// image for text and the normalising of a picture; a drawn symbolic icon takes the tint (at the
// opacity given) and its success part the accent of shade 2; icon references and the accent
// layers of icon files named to follow the accent code (exact at the boundary, forgotten on
// refresh, relative paths refused); the image of a button string; icons of files (a wide picture normalised, ICO entries, a
// `.desktop` file's icon, an oversized picture and a small file claiming a huge one refused
// without the memory); a kept icon's file and bytes; the
// icon grid picks icon 5 by a real click and moves by the arrow keys.

#include "app/commands/gtk/toolbar_images.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/settings/settings_folder.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

// The pixels of a texture, unpremultiplied RGBA.
std::vector<uint8_t> Pixels(GdkTexture* texture)
{
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    std::vector<uint8_t> cairo(size_t(w) * size_t(h) * 4);
    gdk_texture_download(texture, cairo.data(), size_t(w) * 4);  // premultiplied BGRA (cairo's order)
    std::vector<uint8_t> rgba(cairo.size());
    for (size_t i = 0; i < cairo.size(); i += 4) {
        const unsigned a = cairo[i + 3];
        const auto un = [a](unsigned c) { return uint8_t(a ? std::min(255u, (c * 255 + a / 2) / a) : 0); };
        rgba[i] = un(cairo[i + 2]), rgba[i + 1] = un(cairo[i + 1]), rgba[i + 2] = un(cairo[i]), rgba[i + 3] = uint8_t(a);
    }
    return rgba;
}

// Renders a snapshot's drawing of width × height offscreen with the cairo renderer.
GdkTexture* Render(const std::function<void(GtkSnapshot*)>& draw, int width, int height)
{
    GskRenderer* renderer = gsk_cairo_renderer_new();
    if (!gsk_renderer_realize(renderer, nullptr, nullptr)) {
        g_object_unref(renderer);
        return nullptr;
    }
    GtkSnapshot* snapshot = gtk_snapshot_new();
    draw(snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = node ? gsk_renderer_render_texture(renderer, node, &area) : nullptr;
    if (node)
        gsk_render_node_unref(node);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    return texture;
}

void WritePNG(const std::filesystem::path& path, int width, int height)
{
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(picture, 0x2040A0FF);
    ASSERT_TRUE(gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(picture);
}

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ToolbarImages, EveryNameResolvesInTheIconThemeToAFile)
{
    OV_REQUIRE_DISPLAY();
    GdkDisplay* display = gdk_display_get_default();
    for (int64_t number : OVToolbarNamedIcons()) {
        GdkPaintable* image = OVToolbarImage(display, number, 24);
        ASSERT_NE(image, nullptr) << number;
        if (GdkPaintable* source = OVToolbarColouredIconSource(image))
            image = source;  // a colour icon draws the theme's icon in its colour
        GFile* file = gtk_icon_paintable_get_file(GTK_ICON_PAINTABLE(image));
        ASSERT_NE(file, nullptr) << number;
        gchar* path = g_file_get_path(file);
        const std::string where = path ? path : "";
        g_free(path);
        g_object_unref(file);
        EXPECT_EQ(where.find("image-missing"), std::string::npos) << number << " " << OVToolbarIconName(number);
        EXPECT_TRUE(std::filesystem::exists(where)) << number << " " << where;
    }
    EXPECT_EQ(OVToolbarImage(display, 209, 24), nullptr) << "a number without a name";
    EXPECT_EQ(OVToolbarImage(display, 1, 24), OVToolbarImage(display, 1, 24)) << "cached";
    const uint32_t last = *OVToolbarColourIconRGB(208);
    const GdkRGBA lastColour{float(last >> 16) / 255, float((last >> 8) & 0xFF) / 255, float(last & 0xFF) / 255, 1};
    EXPECT_EQ(OVToolbarMarkerImage(display, 12, lastColour, 16), OVToolbarImage(display, 208, 16))
        << "a marker past 8 is icon 208; its table colour gives the cached icon";
}

// The opaque pixels of an image drawn at 16 pixels with a red tint are all rgb, and there are some.
void ExpectDrawnIn(GdkPaintable* image, uint32_t rgb)
{
    ASSERT_NE(image, nullptr);
    GdkTexture* texture =
        Render([&](GtkSnapshot* s) { OVDrawToolbarImageAccent(s, image, 16, {1, 0, 0, 1}, 1, true, false); }, 16, 16);
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t> px = Pixels(texture);
    g_object_unref(texture);
    int opaque = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i + 3] == 255) {
            ++opaque;
            EXPECT_NEAR(px[i], int(rgb >> 16), 1) << i / 4;
            EXPECT_NEAR(px[i + 1], int((rgb >> 8) & 0xFF), 1) << i / 4;
            EXPECT_NEAR(px[i + 2], int(rgb & 0xFF), 1) << i / 4;
        }
    EXPECT_GT(opaque, 10) << "the icon is drawn";
}

// A colour icon (199 … 208) is drawn in its table colour whatever the label tint; a marker's
// colour wins over the table's; an image for text draws a symbolic icon in the label colour.
TEST(ToolbarImages, ColourIconsAndMarkersAreDrawnInTheirColour)
{
    OV_REQUIRE_DISPLAY();
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(OVToolbarIconStyle()) << "the modern style by default";
    EXPECT_EQ(*OVToolbarColourIconRGB(199), 0xFF8080u);
    {
        SCOPED_TRACE("icon 199");
        ExpectDrawnIn(OVToolbarImage(display, 199, 16), 0xFF8080);
    }
    {
        SCOPED_TRACE("marker 0 in blue");
        ExpectDrawnIn(OVToolbarMarkerImage(display, 0, {0, 0, 1, 1}, 16), 0x0000FF);
    }
    {
        SCOPED_TRACE("marker 3 in 0.5 grey (rounded half away from zero: 128)");
        ExpectDrawnIn(OVToolbarMarkerImage(display, 3, {0.5f, 0.5f, 0.5f, 1}, 16), 0x808080);
    }
    {
        SCOPED_TRACE("a colour that is not sRGB: the table's");
        ExpectDrawnIn(OVToolbarMarkerImage(display, 0, {2, 0, 0, 1}, 16), 0xFF8080);
    }
    EXPECT_EQ(OVToolbarModernImage(display, -1, std::nullopt, 16), nullptr);
    EXPECT_EQ(OVToolbarModernImage(display, 13, 0x00FF00, 16), OVToolbarImage(display, 13, 16))
        << "a colour only for colour icons";
    // For text: a symbolic icon in the label colour (here green), any other image itself.
    const GObjectPtr<GdkPaintable> forText = OVToolbarImageForText(OVToolbarImage(display, 13, 16), {0, 1, 0, 1}, false);
    ASSERT_NE(forText.Get(), nullptr);
    EXPECT_NE(forText.Get(), OVToolbarImage(display, 13, 16));
    {
        SCOPED_TRACE("for text");
        ExpectDrawnIn(forText.Get(), 0x00FF00);
    }
    GdkPaintable* coloured = OVToolbarImage(display, 199, 16);
    EXPECT_EQ(OVToolbarImageForText(coloured, {0, 1, 0, 1}, false).Get(), coloured);
    {
        SCOPED_TRACE("OVDrawToolbarImage");
        GdkTexture* texture = Render([&](GtkSnapshot* s) { OVDrawToolbarImage(s, coloured, 16, {1, 0, 0, 1}, 1, false); }, 16, 16);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> px = Pixels(texture);
        g_object_unref(texture);
        bool drawn = false;
        for (size_t i = 0; i < px.size(); i += 4)
            drawn = drawn || (px[i + 3] == 255 && px[i] == 0xFF && px[i + 1] == 0x80);
        EXPECT_TRUE(drawn) << "in its own colour, not the tint";
    }
}

// Normalising: a square picture fills the icon; a wide one is centred with its aspect kept.
TEST(ToolbarImages, NormalizingAPicture)
{
    OV_REQUIRE_DISPLAY();
    EXPECT_EQ(OVNormalizeToolbarIcon(nullptr), nullptr);
    GdkPixbuf* wide = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 16);
    gdk_pixbuf_fill(wide, 0x2040A0FF);
    GdkTexture* icon = OVNormalizeToolbarIcon(wide);
    g_object_unref(wide);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_texture_get_width(icon), 64);
    EXPECT_EQ(gdk_texture_get_height(icon), 64);
    const std::vector<uint8_t> px = Pixels(icon);
    g_object_unref(icon);
    const auto alpha = [&](int x, int y) { return px[(size_t(y) * 64 + size_t(x)) * 4 + 3]; };
    EXPECT_EQ(alpha(32, 2), 0) << "above the picture";
    EXPECT_EQ(alpha(32, 32), 255) << "the middle";
    EXPECT_EQ(alpha(32, 61), 0) << "below";
    EXPECT_EQ(px[(32 * 64 + 32) * 4], 0x20);
}

TEST(ToolbarImages, ASymbolicIconTakesTheTint)
{
    OV_REQUIRE_DISPLAY();
    GdkPaintable* icon = OVToolbarImage(gdk_display_get_default(), 13, 16);  // edit-undo-symbolic
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(gtk_icon_paintable_is_symbolic(GTK_ICON_PAINTABLE(icon)));
    struct CCase {
        GdkRGBA tint;
        double opacity;
        bool enabled, dark;
    } const cases[] = {{{1, 0, 0, 1}, 1, true, false}, {{0, 0.5f, 1, 1}, 1, true, true}, {{1, 0, 0, 1}, 1, false, false}};
    for (const CCase& c : cases) {
        GdkTexture* texture =
            Render([&](GtkSnapshot* s) { OVDrawToolbarImageAccent(s, icon, 16, c.tint, c.opacity, c.enabled, c.dark); }, 16, 16);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> px = Pixels(texture);
        int opaque = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i + 3] == 255) {
                ++opaque;
                EXPECT_NEAR(px[i], c.tint.red * 255, 1) << i / 4;
                EXPECT_NEAR(px[i + 1], c.tint.green * 255, 1) << i / 4;
                EXPECT_NEAR(px[i + 2], c.tint.blue * 255, 1) << i / 4;
            }
        EXPECT_GT(opaque, 10) << "the icon is drawn";
        g_object_unref(texture);
    }
    // At 0.35 opacity no pixel is more than 0.35 opaque.
    GdkTexture* faded = Render([&](GtkSnapshot* s) { OVDrawToolbarImageAccent(s, icon, 16, {1, 0, 0, 1}, 0.35, true, false); }, 16, 16);
    ASSERT_NE(faded, nullptr);
    const std::vector<uint8_t> px = Pixels(faded);
    uint8_t most = 0;
    for (size_t i = 3; i < px.size(); i += 4)
        most = std::max(most, px[i]);
    EXPECT_NEAR(most, 89, 2);
    g_object_unref(faded);
}

TEST(ToolbarImages, IconsOfFiles)
{
    OV_REQUIRE_DISPLAY();
    GdkDisplay* display = gdk_display_get_default();
    const std::filesystem::path folder = GtkTestRoot() / "icon-files";
    std::filesystem::create_directories(folder);
    std::string error;

    // A 32 × 16 picture: 64 × 64 with the picture from y 16 to 48 (4 to 12 in points).
    WritePNG(folder / "wide.png", 32, 16);
    std::vector<GObjectPtr<GdkTexture>> icons = OVToolbarIconsOfFile(display, "  " + (folder / "wide.png").string() + "\n", error);
    ASSERT_EQ(icons.size(), 1u) << error;
    ASSERT_EQ(gdk_texture_get_width(icons[0].Get()), 64);
    const std::vector<uint8_t> px = Pixels(icons[0].Get());
    EXPECT_EQ(px[(8 * 64 + 32) * 4 + 3], 0) << "transparent above";
    EXPECT_EQ(px[(32 * 64 + 32) * 4 + 3], 255) << "the picture in the middle";
    EXPECT_EQ(px[(32 * 64 + 32) * 4 + 2], 0xA0);
    EXPECT_EQ(px[(56 * 64 + 32) * 4 + 3], 0) << "transparent below";

    // An ICO of two PNG entries gives both.
    WritePNG(folder / "a.png", 16, 16);
    WritePNG(folder / "b.png", 32, 32);
    const std::string a = Bytes(folder / "a.png"), b = Bytes(folder / "b.png");
    std::string ico("\0\0\1\0\2\0", 6);
    const auto entry = [&](int side, const std::string& data, uint32_t offset) {
        std::string e;
        e += char(side), e += char(side), e += char(0), e += char(0), e += char(1), e += char(0), e += char(32), e += char(0);
        for (uint32_t v : {uint32_t(data.size()), offset})
            for (int k = 0; k < 4; ++k)
                e += char((v >> (8 * k)) & 255);
        return e;
    };
    ico += entry(16, a, 6 + 32);
    ico += entry(32, b, uint32_t(6 + 32 + a.size()));
    ico += a + b;
    std::ofstream(folder / "two.ico", std::ios::binary) << ico;
    icons = OVToolbarIconsOfFile(display, (folder / "two.ico").string(), error);
    EXPECT_EQ(icons.size(), 2u) << error;
    // A reference to an entry (only the entries up to it decoded) gives the list's picture; an
    // entry that does not decode takes no place.
    std::string three("\0\0\1\0\3\0", 6);
    const std::string junk = "not a picture at all";
    three += entry(16, a, 6 + 48);
    three += entry(16, junk, uint32_t(6 + 48 + a.size()));
    three += entry(32, b, uint32_t(6 + 48 + a.size() + junk.size()));
    three += a + junk + b;
    std::ofstream(folder / "three.ico", std::ios::binary) << three;
    const std::vector<GObjectPtr<GdkTexture>> listed = OVToolbarIconsOfFile(display, (folder / "three.ico").string(), error);
    ASSERT_EQ(listed.size(), 2u) << error;
    for (size_t i = 0; i < listed.size(); ++i) {
        GdkPaintable* one = OVToolbarIconImage(display, (folder / "three.ico").string() + ":" + std::to_string(i), 16);
        ASSERT_NE(one, nullptr) << i;
        EXPECT_EQ(Pixels(GDK_TEXTURE(one)), Pixels(listed[i].Get())) << i;
    }
    EXPECT_EQ(OVToolbarIconImage(display, (folder / "three.ico").string() + ":2", 16), nullptr);

    // A .desktop file's icon through the icon theme.
    std::ofstream(folder / "app.desktop") << "[Desktop Entry]\nType=Application\nName=X\nExec=x\nIcon=document-open\n";
    icons = OVToolbarIconsOfFile(display, (folder / "app.desktop").string(), error);
    EXPECT_EQ(icons.size(), 1u) << error;

    // A picture wider than 4,096 pixels is refused before it is decoded; nothing for no file.
    WritePNG(folder / "huge.png", 5000, 2);
    icons = OVToolbarIconsOfFile(display, (folder / "huge.png").string(), error);
    EXPECT_TRUE(icons.empty());
    EXPECT_NE(error.find("4096"), std::string::npos) << error;
    EXPECT_TRUE(OVToolbarIconsOfFile(display, (folder / "none.png").string(), error).empty());

    // A small file that claims 20,000 × 20,000 pixels (1.6 GB decoded) is refused without
    // taking the memory. It is read in a child process (a reader that takes the memory or dies
    // for want of it harms nothing here), whose peak address space must grow by less than
    // 256 MB: the picture's memory counts there even when its pages are never touched.
    const auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        std::string out;
        for (int k = 3; k >= 0; --k)
            out += char((data.size() >> (8 * k)) & 255);
        const std::string body = type + data;
        out += body;
        const uint32_t c = crc(body);
        for (int k = 3; k >= 0; --k)
            out += char((c >> (8 * k)) & 255);
        return out;
    };
    std::string ihdr;
    for (uint32_t side : {20000u, 20000u})
        for (int k = 3; k >= 0; --k)
            ihdr += char((side >> (8 * k)) & 255);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
    const std::string bomb = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
                             chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
    std::ofstream(folder / "bomb.png", std::ios::binary) << bomb;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto peak = [] {  // kB
            uint64_t kb = 0;
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.starts_with("VmPeak:"))
                    kb = std::stoull(line.substr(7));
            return kb;
        };
        const uint64_t before = peak();
        std::string why;
        const bool refused = OVToolbarIconsOfFile(display, (folder / "bomb.png").string(), why).empty() &&
                             why.find("4096") != std::string::npos;
        const uint64_t after = peak();
        _exit(before == 0 ? 2 : !refused ? 1 : after - before >= 256 * 1024 ? 3 : 0);
    }
    int status = 0;
    ASSERT_TRUE(GtkTestWaitChild(child, &status, "the forked reader of the oversized picture"));
    ASSERT_TRUE(WIFEXITED(status)) << "the reader died (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused for its size; 2: no peak to read; 3: the peak grew by 256 MB or more";
    icons = OVToolbarIconsOfFile(display, (folder / "bomb.png").string(), error);
    EXPECT_TRUE(icons.empty());
    EXPECT_NE(error.find("4096"), std::string::npos) << error;

    // Only a regular file of at most 8 MiB is read: a pipe named as an icon or a picture is
    // refused at once (never waited on), a larger file with the reason.
    const struct {
        const char* name;
        bool pipe;
        const char* reason;
    } refusals[] = {
        {"x.ico", true, "not a regular file"},
        {"x.png", true, "not a regular file"},
        {"x.desktop", true, "not a regular file"},
        {"big.ico", false, "larger than 8 MB"},
        {"big.png", false, "larger than 8 MB"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        const std::filesystem::path file = folder / r.name;
        if (r.pipe) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else {
            std::ofstream(file, std::ios::binary) << std::string((8u << 20) + 1, '\0');
            ASSERT_EQ(std::filesystem::file_size(file), (8u << 20) + 1);
        }
        error.clear();
        EXPECT_TRUE(OVToolbarIconsOfFile(display, file.string(), error).empty());
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
        std::filesystem::remove(file);
    }
    // A folder gives its own icon.
    EXPECT_EQ(OVToolbarIconsOfFile(display, folder.string(), error).size(), 1u);
}

// The unpremultiplied RGBA of pixel (x, y) of a rendering.
std::vector<int> PixelAt(const std::vector<uint8_t>& px, int width, int x, int y)
{
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {px[at], px[at + 1], px[at + 2], px[at + 3]};
}

void ExpectColour(const std::vector<int>& pixel, uint32_t rgb, const std::string& what)
{
    ASSERT_EQ(pixel.size(), 4u);
    EXPECT_EQ(pixel[3], 255) << what;
    EXPECT_NEAR(pixel[0], int((rgb >> 16) & 0xFF), 2) << what;
    EXPECT_NEAR(pixel[1], int((rgb >> 8) & 0xFF), 2) << what;
    EXPECT_NEAR(pixel[2], int(rgb & 0xFF), 2) << what;
}

// A symbolic icon whose right half is its success part: drawn enabled, the left half takes the
// tint and the success part the accent of shade 2 of the light or dark table; drawn disabled
// both take the tint.
TEST(ToolbarImages, ASymbolicIconsSuccessPartTakesTheAccentOfShadeTwo)
{
    OV_REQUIRE_DISPLAY();
    const std::filesystem::path folder = GtkTestRoot() / "symbolic-success";
    std::filesystem::create_directories(folder);
    // A symbolic icon as the theme ships them at pixel sizes: each pixel's red is the share of its
    // success part, the rest is the foreground (green warning, blue error: none here).
    // In a theme of its own (index.theme and a 16-pixel folder), as the desktop's themes ship
    // them.
    std::filesystem::create_directories(folder / "OvTest" / "16x16" / "actions");
    std::ofstream(folder / "OvTest" / "index.theme") << "[Icon Theme]\nName=OvTest\nDirectories=16x16/actions\n\n"
                                                      << "[16x16/actions]\nSize=16\nType=Fixed\n";
    const std::filesystem::path file = folder / "OvTest" / "16x16" / "actions" / "ov-test-success-symbolic.symbolic.png";
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(pixels, 0x000000FF);
    guchar* bytes = gdk_pixbuf_get_pixels(pixels);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            bytes[y * gdk_pixbuf_get_rowstride(pixels) + x * 4] = 255;
    ASSERT_TRUE(gdk_pixbuf_save(pixels, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixels);
    GObjectPtr<GtkIconTheme> theme = GObjectPtr<GtkIconTheme>::Take(gtk_icon_theme_new());
    const char* paths[] = {folder.c_str(), nullptr};
    gtk_icon_theme_set_search_path(theme.Get(), paths);
    gtk_icon_theme_set_theme_name(theme.Get(), "OvTest");
    GObjectPtr<GdkPaintable> icon = GObjectPtr<GdkPaintable>::Take(GDK_PAINTABLE(gtk_icon_theme_lookup_icon(
        theme.Get(), "ov-test-success-symbolic", nullptr, 16, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0))));
    ASSERT_TRUE(icon);
    GFile* found = gtk_icon_paintable_get_file(GTK_ICON_PAINTABLE(icon.Get()));
    ASSERT_NE(found, nullptr);
    gchar* foundPath = g_file_get_path(found);
    EXPECT_EQ(std::string(foundPath ? foundPath : ""), file.string());
    g_free(foundPath);
    g_object_unref(found);
    ASSERT_TRUE(icon && GTK_IS_SYMBOLIC_PAINTABLE(icon.Get()));
    const GdkRGBA tint = {0.2f, 0.4f, 0.6f, 1};
    const uint32_t tintRGB = 0x336699;
    struct CCase {
        bool enabled, dark;
        uint32_t success;
    } const cases[] = {{true, false, 0x107C10}, {true, true, 0x6CCB5F}, {false, false, tintRGB}};
    for (const CCase& c : cases) {
        GdkTexture* texture =
            Render([&](GtkSnapshot* shot) { OVDrawToolbarImageAccent(shot, icon.Get(), 16, tint, 1, c.enabled, c.dark); }, 16, 16);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> px = Pixels(texture);
        g_object_unref(texture);
        const std::string what = std::string(c.enabled ? "enabled" : "disabled") + (c.dark ? " dark" : " light");
        ExpectColour(PixelAt(px, 16, 3, 8), tintRGB, what + ": the plain part takes the tint");
        ExpectColour(PixelAt(px, 16, 12, 8), c.success, what + ": the success part");
    }
}

// A picture that follows the accent pixel code (an icon file made for the toolbar): read through
// its reference it carries accent layers and is drawn as a template, its plain pixels in the
// tint and its accent pixels in their shade's colour; a picture without accent pixels is drawn
// as it is. References: built-in positions, a kept icon first, an index past the file's icons.
TEST(ToolbarImages, IconReferencesAndAccentLayersOfIconFiles)
{
    OV_REQUIRE_DISPLAY();
    GdkDisplay* display = gdk_display_get_default();
    const std::filesystem::path folder = GtkTestRoot() / "icon-references";
    std::filesystem::create_directories(folder);
    // 16 × 16: the left half plain grey, the right half a primary accent of shade 2 (green 24).
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(picture, 0x808080FF);
    guchar* bytes = gdk_pixbuf_get_pixels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) {
            guchar* p = bytes + y * stride + x * 4;
            p[0] = 255, p[1] = 24, p[2] = 0, p[3] = 255;
        }
    const std::filesystem::path accentFile = folder / "pen.accent.png";
    ASSERT_TRUE(gdk_pixbuf_save(picture, accentFile.c_str(), "png", nullptr, nullptr));
    g_object_unref(picture);
    // Plain: green 200 lies outside the accent code's 8 … 103.
    GdkPixbuf* plainPicture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(plainPicture, 0x20C8A0FF);
    ASSERT_TRUE(gdk_pixbuf_save(plainPicture, (folder / "plain.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(plainPicture);

    EXPECT_EQ(OVToolbarIconImage(display, ":5", 16), OVToolbarImage(display, 5, 16)) << "a built-in position";
    EXPECT_EQ(OVToolbarIconImage(display, ":198", 16), OVToolbarImage(display, 1000, 16));
    EXPECT_EQ(OVToolbarIconImage(display, ":218", 16), nullptr);
    EXPECT_EQ(OVToolbarIconImage(display, (folder / "plain.png").string() + ":1", 16), nullptr) << "past the icons";
    EXPECT_EQ(OVToolbarIconImage(display, (folder / "none.png").string() + ":0", 16), nullptr);
    EXPECT_EQ(OVToolbarIconImage(display, "letters", 16), nullptr);

    GdkPaintable* plain = OVToolbarIconImage(display, (folder / "plain.png").string() + ":0", 16);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(OVToolbarImageHasAccent(plain), nullptr);
    EXPECT_EQ(OVToolbarIconImage(display, (folder / "plain.png").string() + ":0", 16), plain) << "cached";
    GdkPaintable* accent = OVToolbarIconImage(display, accentFile.string() + ":0", 16);
    ASSERT_NE(accent, nullptr);
    ASSERT_NE(OVToolbarImageHasAccent(accent), nullptr);
    // Named to follow the code but without an accent pixel: a template image all the same.
    std::filesystem::copy_file(folder / "plain.png", folder / "plain.accent.png");
    GdkPaintable* plainTemplate = OVToolbarIconImage(display, (folder / "plain.accent.png").string() + ":0", 16);
    ASSERT_NE(plainTemplate, nullptr);
    ASSERT_NE(OVToolbarImageHasAccent(plainTemplate), nullptr);
    EXPECT_FALSE(OVToolbarImageHasAccent(plainTemplate)->accent);
    // The same pixels in a file whose name says nothing are a picture drawn as it is.
    std::filesystem::copy_file(accentFile, folder / "pen.png");
    GdkPaintable* unmarked = OVToolbarIconImage(display, (folder / "pen.png").string() + ":0", 16);
    ASSERT_NE(unmarked, nullptr);
    EXPECT_EQ(OVToolbarImageHasAccent(unmarked), nullptr);

    const GdkRGBA tint = {0.2f, 0.4f, 0.6f, 1};
    struct CCase {
        GdkPaintable* image;
        bool enabled, dark;
        uint32_t left, right;
    } const cases[] = {{accent, true, false, 0x336699, 0x107C10},
                       {accent, true, true, 0x336699, 0x6CCB5F},
                       {accent, false, false, 0x336699, 0x336699},
                       {plain, true, false, 0x20C8A0, 0x20C8A0},
                       {plainTemplate, true, false, 0x336699, 0x336699},
                       {unmarked, true, false, 0x808080, 0xFF1800}};
    for (const CCase& c : cases) {
        GdkTexture* texture =
            Render([&](GtkSnapshot* shot) { OVDrawToolbarImageAccent(shot, c.image, 16, tint, 1, c.enabled, c.dark); }, 16, 16);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> px = Pixels(texture);
        g_object_unref(texture);
        const std::string what = std::string(c.image == accent ? "accent " : c.image == plain ? "plain " : c.image == plainTemplate ? "plain template " : "unmarked ") + (c.enabled ? "enabled" : "disabled") +
                                 (c.dark ? " dark" : "");
        ExpectColour(PixelAt(px, 16, 3, 8), c.left, what + ": left");
        ExpectColour(PixelAt(px, 16, 12, 8), c.right, what + ": right");
    }

    // A kept icon goes before the file; keeping one anew forgets the cached image.
    const std::string reference = (folder / "plain.png").string() + ":0";
    std::string error;
    std::vector<GObjectPtr<GdkTexture>> accentIcons = OVToolbarIconsOfFile(display, accentFile.string(), error);
    ASSERT_EQ(accentIcons.size(), 1u) << error;
    ASSERT_TRUE(OVToolbarKeepIcon(reference, accentIcons[0].Get(), error)) << error;
    GdkPaintable* kept = OVToolbarIconImage(display, reference, 16);
    ASSERT_NE(kept, nullptr);
    GdkTexture* drawn = Render([&](GtkSnapshot* shot) { OVDrawToolbarImageAccent(shot, kept, 16, tint, 1, true, false); }, 16, 16);
    ASSERT_NE(drawn, nullptr);
    const std::vector<uint8_t> keptPixels = Pixels(drawn);
    g_object_unref(drawn);
    ExpectColour(PixelAt(keptPixels, 16, 3, 8), 0x808080, "the kept icon's picture, not the file's");

    // The accent code is read at the picture's own pixels: scaled 16 to 64, the grey ends at
    // x = 31 and the accent begins at x = 32 with nothing blended between (a blend of the two
    // would read as a secondary accent of another shade).
    const COVAccentLayers* layers = OVToolbarImageHasAccent(accent);
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->side, 64);
    EXPECT_FALSE(layers->secondary) << "no blended boundary pixel";
    const auto shareAlpha = [&](int x, int y) { return int(layers->share[(size_t(y) * 64 + size_t(x)) * 4 + 3]); };
    for (int y : {0, 32, 63})
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(shareAlpha(x, y), x < 32 ? 0 : 255) << x << "," << y;

    // A failed read is cached until the icon images are forgotten (Refresh Toolbars).
    const std::string later = (folder / "later.png").string() + ":0";
    EXPECT_EQ(OVToolbarIconImage(display, later, 16), nullptr);
    WritePNG(folder / "later.png", 16, 16);
    EXPECT_EQ(OVToolbarIconImage(display, later, 16), nullptr) << "cached";
    OVForgetToolbarIconImages();
    EXPECT_NE(OVToolbarIconImage(display, later, 16), nullptr) << "read again";

    // A relative path is refused: it would depend on the folder the editor started in.
    error.clear();
    EXPECT_TRUE(OVToolbarIconsOfFile(display, "pen.accent.png", error).empty());
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
    EXPECT_EQ(OVToolbarIconImage(display, "icon-references/plain.png:0", 16), nullptr);
}

// The image lists show for a button string: the reference's icon, else the command's, else 173;
// a list command whose entry is missing has none.
TEST(ToolbarImages, TheImageOfAButtonString)
{
    OV_REQUIRE_DISPLAY();
    GdkDisplay* display = gdk_display_get_default();
    const std::filesystem::path folder = GtkTestRoot() / "button-images";
    std::filesystem::create_directories(folder);
    WritePNG(folder / "b.png", 16, 16);
    struct CCase {
        std::string button;
        GdkPaintable* image;
    } const cases[] = {
        {"ID_FILE_SAVE", OVToolbarImage(display, 3, 24)},
        {"ID_FILE_SAVE	:5", OVToolbarImage(display, 5, 24)},
        {"ID_FILE_SAVE	:999", OVToolbarImage(display, 3, 24)},
        {"ID_FILE_SAVE	" + (folder / "b.png").string() + ":0",
         OVToolbarIconImage(display, (folder / "b.png").string() + ":0", 24)},
        {"ID_NO_SUCH_COMMAND", OVToolbarImage(display, 173, 24)},
        {"ID_MACRO1:missing.js", nullptr},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVToolbarButtonImage(display, c.button, 24), c.image) << c.button;
    EXPECT_NE(cases[3].image, nullptr);
}

TEST(ToolbarImages, AKeptIconIsA64PixelPNGUnderItsName)
{
    OV_REQUIRE_DISPLAY();
    const std::filesystem::path folder = GtkTestRoot() / "kept-source";
    std::filesystem::create_directories(folder);
    WritePNG(folder / "k.png", 16, 16);
    std::string error;
    std::vector<GObjectPtr<GdkTexture>> icons = OVToolbarIconsOfFile(gdk_display_get_default(), (folder / "k.png").string(), error);
    ASSERT_EQ(icons.size(), 1u) << error;
    const std::string reference = (folder / "k.png").string() + ":0";
    ASSERT_TRUE(OVToolbarKeepIcon(reference, icons[0].Get(), error)) << error;
    const std::filesystem::path kept = OVKeptToolbarIconURL(reference);
    EXPECT_EQ(kept.filename().string(), OVKeptToolbarIconName(reference));
    EXPECT_EQ(kept.parent_path().filename().string(), "ToolbarIcons");
    EXPECT_EQ(Bytes(kept).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    GdkTexture* back = OVKeptToolbarIcon(reference);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(gdk_texture_get_width(back), 64);
    EXPECT_EQ(Pixels(back), Pixels(icons[0].Get()));
    g_object_unref(back);
    EXPECT_FALSE(OVToolbarKeepIcon(":3", icons[0].Get(), error)) << "no file to keep it from";
    EXPECT_FALSE(error.empty());
}

// An icon file and the settings folder named in Latin-1 bytes: the icon is read from its file and
// kept below the settings folder by their own bytes (nothing under a name with U+FFFD).
TEST(ToolbarImages, AnIconIsKeptBelowASettingsFolderNamedInBytesThatAreNotUtf8)
{
    OV_REQUIRE_DISPLAY();
    const std::filesystem::path root = GtkTestRoot() / "kept-bytes";
    const std::filesystem::path raw = root / "caf\xE9";
    std::filesystem::create_directories(raw);
    WritePNG(raw / "k.png", 16, 16);
    std::string error;
    std::vector<GObjectPtr<GdkTexture>> icons = OVToolbarIconsOfFile(gdk_display_get_default(), (raw / "k.png").string(), error);
    ASSERT_EQ(icons.size(), 1u) << error;
    const std::string reference = (raw / "k.png").string() + ":0";
    OVSetSettingsFolder((raw / "settings").string());
    const bool kept = OVToolbarKeepIcon(reference, icons[0].Get(), error);
    const std::filesystem::path file = OVKeptToolbarIconURL(reference);
    OVSetSettingsFolder("");
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(file.string().rfind((raw / "settings").string(), 0), 0u) << file;
    EXPECT_EQ(Bytes(file).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(std::filesystem::exists(root / "caf\xEF\xBF\xBD"));
    std::filesystem::remove_all(root);
}

TEST(ToolbarImages, TheGridPicksIconFiveByAClickAndMovesByTheArrowKeys)
{
    OV_REQUIRE_DISPLAY();
    std::vector<int64_t> chosen;
    GtkWidget* window = gtk_window_new();
    GtkWidget* grid = OVNewToolbarIconGrid([&](int64_t index) { chosen.push_back(index); });
    gtk_widget_set_size_request(grid, -1, 50);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), grid);
    gtk_widget_set_size_request(scroller, 400, 50);
    // A button left of the grid, where focus goes from the grid's left edge.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* button = gtk_button_new_with_label("b");
    gtk_box_append(GTK_BOX(box), button);
    gtk_box_append(GTK_BOX(box), scroller);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(grid) && gtk_widget_get_height(grid) == 50; }));
    COVToolbarIconGrid& model = OVToolbarIconGridModel(grid);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(grid) == 2398; }))
        << gtk_widget_get_width(grid) << " x " << gtk_widget_get_height(grid);
    EXPECT_EQ(model.RowsPerColumn(), 2);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    const auto click = [&](double x, double y) { return GtkTestClickAt(grid, x, y); };
    const COVRect five = model.RectOfIcon(5);
    // Disabled: a click chooses nothing.
    ASSERT_TRUE(click(five.x + 11, five.y + 11));
    GtkTestSettle();
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(model.Selected(), -1);
    OVSetToolbarIconGridEnabled(grid, true);
    ASSERT_TRUE(click(five.x + 11, five.y + 11));
    ASSERT_TRUE(SpinUntil([&] { return model.Selected() == 5; }));
    EXPECT_EQ(chosen, std::vector<int64_t>{5});
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(grid); }));
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return model.Selected() == 7; }));
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Up"}));
    ASSERT_TRUE(SpinUntil([&] { return model.Selected() == 6; }));
    EXPECT_EQ(chosen, (std::vector<int64_t>{5, 7, 6}));
    // Left to the first column; one more Left moves nothing and is left to focus navigation.
    for (int64_t expected : {4, 2, 0}) {
        ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Left"}));
        ASSERT_TRUE(SpinUntil([&] { return model.Selected() == expected; })) << expected;
    }
    ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Left"}));
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(button); })) << "the focus moved on to the button";
    EXPECT_EQ(model.Selected(), 0);
    EXPECT_EQ(chosen, (std::vector<int64_t>{5, 7, 6, 4, 2, 0}));
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace

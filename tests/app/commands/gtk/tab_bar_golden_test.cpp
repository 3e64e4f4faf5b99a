// Golden pictures of the tab bar, rendered offscreen with the cairo renderer and a private
// DejaVu fontconfig: classic and rounded, light and dark, a hovered tab and close button,
// "ActiveTabColor" 255 (checked pixel by pixel too), "HighlightActiveTab" 0, a title cut in
// the middle with two state symbols, a title that is not UTF-8, arrows enabled and disabled.
// OV_UPDATE_GOLDEN=1 writes the pictures anew (only on purpose, after looking at them).

#include "app/commands/gtk/tab_bar.h"
#include "app/pane/gtk/pane_draw.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using ov::gtk::COVTabBarColours;
using ov::gtk::COVTabBarPaint;
using ov::gtk::GObjectPtr;

GdkRGBA Rgba(const char* text)
{
    GdkRGBA colour;
    gdk_rgba_parse(&colour, text);
    return colour;
}

class CPangoHost final : public IOVTabBarHost {
public:
    CPangoHost(PangoContext* context, const PangoFontDescription* font) : context(context), font(font) {}
    std::vector<COVTabInfo> Tabs() override { return tabs; }
    uint64_t Selected() override { return selected; }
    bool OpensAsTabs() override { return true; }
    double TitleWidth(std::string_view title) override
    {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, title.data(), int(title.size()));
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        g_object_unref(layout);
        return width;
    }
    double WindowHeight() override { return 600; }

    PangoContext* context;
    const PangoFontDescription* font;
    std::vector<COVTabInfo> tabs;
    uint64_t selected = 0;
};

struct CCase {
    const char* name;
    std::function<void(COVTabOptions&)> options;
    bool dark;
    std::vector<COVTabInfo> tabs;
    double width;
    uint64_t selected;
    std::function<void(COVTabBar&)> after;  // hover, scrolling
};

std::vector<COVTabInfo> ThreeFiles()
{
    return {{1, "alpha.txt", {}, "/a/alpha.txt"}, {2, OVTabTitle("beta.csv", true), {}, ""}, {3, "gamma.md", {}, ""}};
}

std::vector<COVTabInfo> Many(size_t count)
{
    std::vector<COVTabInfo> tabs;
    for (size_t i = 0; i < count; ++i)
        tabs.push_back({i + 1, "file" + std::to_string(i) + ".txt", {}, ""});
    return tabs;
}

TEST(TabBarGolden, Pictures)
{
    OV_REQUIRE_DISPLAY();
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    const auto rounded = [](COVTabOptions& o) { o.style = 1; };
    const auto oneRow = [](COVTabOptions& o) { o.adjust = 0; };
    const CCase cases[] = {
        {"classic_light", {}, false, ThreeFiles(), 420, 1, {}},
        {"classic_dark", {}, true, ThreeFiles(), 420, 1, {}},
        {"rounded_light", rounded, false, ThreeFiles(), 420, 1, {}},
        {"rounded_dark", rounded, true, ThreeFiles(), 420, 1, {}},
        {"hover", {}, false, ThreeFiles(), 420, 1, [](COVTabBar& bar) { bar.SetHover(1, -1); }},
        {"hover_close", [](COVTabOptions& o) { o.closeButton = 3; }, false, ThreeFiles(), 480, 1,
         [](COVTabBar& bar) { bar.SetHover(2, 2); }},
        {"active_red", [](COVTabOptions& o) { o.activeColor = 255; }, false, ThreeFiles(), 420, 1, {}},
        {"no_highlight", [](COVTabOptions& o) { o.highlight = 0; }, false, ThreeFiles(), 420, 1, {}},
        {"cut_title_symbols", [](COVTabOptions& o) { o.widthMode = 2, o.width = 150; }, false,
         {{1, "a-rather-long-name-of-a-report.csv", {OVTabSymbolReadOnly, OVTabSymbolFiltered}, ""},
          {2, "b.txt", {}, ""}},
         320, 1, {}},
        {"not_utf8", {}, false, {{1, OVTabTitle("\xFF\xFEnotes\x01.txt", false), {}, ""}, {2, "b.txt", {}, ""}}, 320, 1, {}},
        {"arrows_left_off", oneRow, false, Many(12), 500, 1, {}},
        {"arrows_both_on", oneRow, false, Many(12), 500, 6, {}},
        {"arrows_right_off", oneRow, false, Many(12), 500, 12, {}},
        {"close_at_right", [](COVTabOptions& o) { o.closeButton = 1; }, false, ThreeFiles(), 420, 2,
         [](COVTabBar& bar) { bar.SetHover(-1, OVTabRightClose); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPangoHost host(context.Get(), font);
        host.tabs = c.tabs;
        host.selected = c.selected;
        COVTabBar bar(host);
        COVTabOptions options;
        if (c.options)
            c.options(options);
        bar.SetOptions(options);
        bar.SetWidth(c.width);
        bar.Refresh();
        if (c.after)
            c.after(bar);
        COVTabBarPaint paint;
        paint.bar = &bar;
        paint.colours = c.dark ? COVTabBarColours::Of(Rgba("#242424"), Rgba("#1e1e1e"), Rgba("#ffffff"), Rgba("#3584e4"))
                               : COVTabBarColours::Of(Rgba("#fafafa"), Rgba("#ffffff"), Rgba("rgba(0,0,0,0.8)"),
                                                      Rgba("#3584e4"));
        EXPECT_EQ(paint.colours.dark, c.dark);
        paint.font = font;
        std::vector<GObjectPtr<GdkPaintable>> icons;
        const auto lookup = [&](const char* name, int size) {
            icons.push_back(GObjectPtr<GdkPaintable>::Take(GDK_PAINTABLE(
                gtk_icon_theme_lookup_icon(theme, name, nullptr, size, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)))));
            return icons.back().Get();
        };
        paint.iconOf = [&](int64_t) { return lookup("text-x-generic-symbolic", 16); };
        paint.symbolOf = [&](const std::string& name) { return lookup(name.c_str(), 10); };
        GBytes* png = ov::gtk::OVRenderTabBarPNG(context.Get(), paint);
        ASSERT_NE(png, nullptr);
        GtkTestExpectGolden(png, std::filesystem::path(OV_TEST_DATA_DIR) / "app/commands/tabs" / (std::string(c.name) + ".png"));
        // The accent bar under the selected classic tab, pixel by pixel.
        if (std::string(c.name) == "active_red" || std::string(c.name) == "no_highlight") {
            GdkTexture* texture = gdk_texture_new_from_bytes(png, nullptr);
            ASSERT_NE(texture, nullptr);
            const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
            std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
            gdk_texture_download(texture, pixels.data(), size_t(w) * 4);
            g_object_unref(texture);
            const COVRect tab = bar.RectOfTab(0);
            const auto x = size_t(tab.x + tab.width / 2), y = size_t(tab.Bottom() - 1);
            const uint8_t* p = &pixels[(y * size_t(w) + x) * 4];  // B G R A in memory
            const bool red = p[2] == 255 && p[1] == 0 && p[0] == 0;
            EXPECT_EQ(red, std::string(c.name) == "active_red");
        }
        g_bytes_unref(png);
    }
    pango_font_description_free(font);
}

TEST(TabBarGolden, ColoursFollowTheBackgroundsLuminance)
{
    struct CCase {
        const char* background;
        bool dark;
    } cases[] = {{"#ffffff", false}, {"#fafafa", false}, {"#242424", true}, {"#000000", true}, {"#808080", false}, {"#7f7f7f", true},
                 {"#1c71d8", true}};
    for (const CCase& c : cases)
        EXPECT_EQ(COVTabBarColours::Of(Rgba(c.background), Rgba("#fff"), Rgba("#000"), Rgba("#3584e4")).dark, c.dark)
            << c.background;
}

}  // namespace

// Golden pictures of a toolbar button in each state, rendered offscreen with the cairo renderer,
// a private DejaVu fontconfig and the Adwaita icons: plain, hovered, pressed, on, on and
// hovered, on hovered and pressed, disabled, disabled and on, a drop-down button, a titled
// button (image before title), a text button, the chevron; in the light colours and one dark.
// OV_UPDATE_GOLDEN=1 writes the pictures anew (only on purpose, after looking at them).

#include "app/commands/gtk/rebar.h"
#include "app/pane/gtk/pane_draw.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using ov::gtk::COVRebarButtonColours;
using ov::gtk::GObjectPtr;

GdkRGBA Rgba(const char* text)
{
    GdkRGBA colour;
    gdk_rgba_parse(&colour, text);
    return colour;
}

COVRebarButtonColours Light()
{
    COVRebarButtonColours c;
    c.label = Rgba("rgba(0,0,0,0.8)");
    c.secondary = Rgba("rgba(0,0,0,0.56)");
    c.tertiary = Rgba("rgba(0,0,0,0.32)");
    c.accent = Rgba("#3584e4");
    return c;
}

COVRebarButtonColours Dark()
{
    COVRebarButtonColours c;
    c.label = Rgba("white");
    c.secondary = Rgba("rgba(255,255,255,0.7)");
    c.tertiary = Rgba("rgba(255,255,255,0.4)");
    c.accent = Rgba("#78aeed");
    c.dark = true;
    return c;
}

TEST(RebarButtonGolden, Pictures)
{
    OV_REQUIRE_DISPLAY();
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    const auto icon = [&](const char* name) {
        return GObjectPtr<GdkPaintable>::Take(GDK_PAINTABLE(
            gtk_icon_theme_lookup_icon(theme, name, nullptr, 16, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0))));
    };
    struct CCase {
        const char* name;
        std::function<void(COVRebarView&)> state;
        bool dark = false;
    };
    const CCase cases[] = {
        {"plain", [](COVRebarView&) {}},
        {"hover", [](COVRebarView& v) { v.hover = true; }},
        {"pressed", [](COVRebarView& v) { v.hover = v.highlighted = true; }},
        {"on", [](COVRebarView& v) { v.state = 1; }},
        {"on_hover", [](COVRebarView& v) { v.state = 1; v.hover = true; }},
        {"on_hover_pressed", [](COVRebarView& v) { v.state = 1; v.hover = v.highlighted = true; }},
        {"disabled", [](COVRebarView& v) { v.enabled = false; v.hover = true; }},
        {"disabled_on", [](COVRebarView& v) { v.enabled = false; v.state = 1; }},
        {"drop_down", [](COVRebarView& v) { v.arrow = true; v.width = 34; v.hover = true; }},
        {"titled", [](COVRebarView& v) { v.title = "Sort"; v.imagePosition = 7; v.width = 52; }},
        {"text_only", [](COVRebarView& v) { v.title = "Tools"; v.imagePosition = 0; v.image = -1; v.width = 44; }},
        {"chevron", [](COVRebarView& v) { v.title = "\u00BB"; v.imagePosition = 0; v.image = -1; v.width = 16; v.hover = true; }},
        {"on_dark", [](COVRebarView& v) { v.state = 1; v.hover = true; }, true},
    };
    GObjectPtr<GdkPaintable> save = icon("document-save-symbolic");
    ASSERT_TRUE(save.Get());
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVRebarView view;
        view.width = view.height = 22;
        view.image = 3;
        c.state(view);
        GBytes* png = ov::gtk::OVRenderRebarButtonPNG(context.Get(), view, c.dark ? Dark() : Light(),
                                                      view.image >= 0 ? save.Get() : nullptr, font);
        ASSERT_NE(png, nullptr);
        GtkTestExpectGolden(png, std::filesystem::path(OV_TEST_DATA_DIR) / "app/commands/toolbar" / (std::string(c.name) + ".png"));
        g_bytes_unref(png);
    }
    pango_font_description_free(font);
}

}  // namespace

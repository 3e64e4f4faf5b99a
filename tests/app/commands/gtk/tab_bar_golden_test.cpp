// Golden pictures of the tab bar, rendered offscreen with the cairo renderer and a private
// DejaVu fontconfig: classic and rounded, light and dark, a hovered tab and close button,
// "ActiveTabColor" 255 (checked pixel by pixel too), "HighlightActiveTab" 0, a title cut in
// the middle with two state symbols, a title that is not UTF-8, arrows enabled and disabled.
// OV_UPDATE_GOLDEN=1 writes the pictures anew (only on purpose, after looking at them).

#include "app/commands/gtk/tab_bar.h"
#include "app/pane/gtk/pane_draw.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/widget_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <set>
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
    double WindowHeight() override { return windowHeight; }

    PangoContext* context;
    const PangoFontDescription* font;
    std::vector<COVTabInfo> tabs;
    uint64_t selected = 0;
    double windowHeight = 600;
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

// Light or dark colours of a bar.
COVTabBarColours Colours(bool dark)
{
    return dark ? COVTabBarColours::Of(Rgba("#242424"), Rgba("#1e1e1e"), Rgba("#ffffff"), Rgba("#3584e4"))
                : COVTabBarColours::Of(Rgba("#fafafa"), Rgba("#ffffff"), Rgba("rgba(0,0,0,0.8)"), Rgba("#3584e4"));
}

// Draws the bar anew and through the kept drawings: the two pictures must be equal.
void ExpectKeptDrawsAsFresh(PangoContext* context, COVTabBarPaint paint, ov::gtk::COVTabNodes& kept)
{
    paint.nodes = nullptr;
    GBytes* fresh = ov::gtk::OVRenderTabBarPNG(context, paint);
    paint.nodes = &kept;
    GBytes* drawn = ov::gtk::OVRenderTabBarPNG(context, paint);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(g_bytes_equal(fresh, drawn)) << "the kept drawings differ from a fresh drawing";
    g_bytes_unref(fresh);
    g_bytes_unref(drawn);
}

// Draws the bar anew and through the kept drawings with its rows as pictures (at scale 1, the
// offscreen render's): the two pictures must be equal, byte for byte.
void ExpectPicturedDrawsAsFresh(PangoContext* context, COVTabBarPaint paint, ov::gtk::COVTabNodes& pictured)
{
    paint.nodes = nullptr;
    GBytes* fresh = ov::gtk::OVRenderTabBarPNG(context, paint);
    paint.nodes = &pictured;
    paint.pictureScale = 1;
    GBytes* drawn = ov::gtk::OVRenderTabBarPNG(context, paint);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(g_bytes_equal(fresh, drawn)) << "the rows drawn as pictures differ from a fresh drawing";
    g_bytes_unref(fresh);
    g_bytes_unref(drawn);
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
        paint.colours = Colours(c.dark);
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

// A bar whose tab drawings are kept between frames draws, after every step of a seeded walk,
// the picture a bar drawing every tab anew draws: selection, hover on a tab and on its close
// button, a pressed close button, options, light and dark, titles and symbols changed, tabs
// added, removed and moved, icons swapped, other widths, rows scrolled and a row scrolled by
// its arrows. A step that only selects another tab draws anew only the two tabs it changed and
// the tabs it moved.
TEST(TabBarGolden, KeptTabDrawingsDrawWhatAFreshDrawingDraws)
{
    OV_REQUIRE_DISPLAY();
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    const auto icon = [&](const char* name, int size) {
        return GObjectPtr<GdkPaintable>::Take(GDK_PAINTABLE(
            gtk_icon_theme_lookup_icon(theme, name, nullptr, size, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0))));
    };
    GObjectPtr<GdkPaintable> icons[] = {icon("text-x-generic-symbolic", 16), icon("folder-symbolic", 16)};
    GObjectPtr<GdkPaintable> readOnly = icon(OVTabSymbolReadOnly, 10), filtered = icon(OVTabSymbolFiltered, 10);
    std::mt19937 random(20261231);
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    CPangoHost host(context.Get(), font);
    uint64_t nextId = 1;
    const auto newTab = [&] {
        const uint64_t id = nextId++;
        return COVTabInfo{id, (pick(5) == 0 ? "a-longer-title-of-" : "t") + std::to_string(id) + ".txt", {}, ""};
    };
    for (int i = 0; i < 30; ++i)
        host.tabs.push_back(newTab());
    host.selected = host.tabs[3].id;
    COVTabBar bar(host);
    COVTabOptions options;
    bar.SetOptions(options);
    bar.SetWidth(700);
    bar.Refresh();
    bool dark = false;
    int iconFlip = 0;
    ov::gtk::COVTabNodes kept, pictured;  // the second draws the rows as pictures
    size_t reusedSteps = 0, shiftedSteps = 0, bandsKeptSteps = 0;
    for (int step = 0; step < 400; ++step) {
        const int kind = int(pick(14));
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        bool selectionOnly = false;
        std::map<uint64_t, COVRect> before;
        for (size_t i = 0; i < bar.Tabs().size(); ++i)
            before[bar.Tabs()[i].id] = bar.RectOfTab(int64_t(i));
        std::set<uint64_t> drawnBefore;  // the tabs whose drawings the last frame kept
        for (const auto& [id, entry] : kept.m_byTab)
            drawnBefore.insert(id);
        const auto index = [&] { return int64_t(pick(host.tabs.size())); };
        switch (kind) {
        case 0:
        case 1:
        case 2:
            host.selected = host.tabs[size_t(index())].id;
            selectionOnly = bar.Hover() < 0 && bar.HoverClose() < 0 && bar.PressedCloseTab() == 0;
            break;
        case 3: {
            const int64_t tab = pick(3) == 0 ? -1 : index();
            bar.SetHover(tab, tab >= 0 && pick(2) ? tab : (pick(6) == 0 ? OVTabRightClose : -1));
            break;
        }
        case 4: {
            const COVRect close = bar.CloseRectOfTab(index());
            if (close.Empty() || !bar.PressClose(close.x + 1, close.y + 1))
                bar.CancelClose();
            break;
        }
        case 5:
            switch (pick(7)) {
            case 0: options.style = 1 - options.style; break;
            case 1: options.closeButton = int64_t(pick(4)); break;
            case 2: options.icon = int64_t(pick(3)); break;
            case 3: options.adjust = pick(2) ? 0 : 2; break;
            case 4: options.widthMode = int64_t(pick(3)), options.width = 60 + int64_t(pick(200)); break;
            case 5: options.highlight = 1 - options.highlight; break;
            default: options.activeColor = pick(2) ? 255 : 16744448; break;
            }
            bar.SetOptions(options);
            break;
        case 6:
            dark = !dark;
            break;
        case 7: {
            COVTabInfo& tab = host.tabs[size_t(index())];
            if (pick(2))
                tab.title = OVTabTitle("renamed" + std::to_string(step) + ".csv", pick(2) != 0);
            else if (tab.symbols.empty())
                tab.symbols = pick(2) ? std::vector<std::string>{OVTabSymbolReadOnly}
                                      : std::vector<std::string>{OVTabSymbolReadOnly, OVTabSymbolFiltered};
            else
                tab.symbols.clear();
            break;
        }
        case 8:
            if (host.tabs.size() > 3 && pick(2)) {
                const size_t at = size_t(index());
                if (host.tabs[at].id != host.selected)
                    host.tabs.erase(host.tabs.begin() + ptrdiff_t(at));
            } else if (host.tabs.size() < 60) {
                host.tabs.insert(host.tabs.begin() + ptrdiff_t(pick(host.tabs.size() + 1)), newTab());
            }
            break;
        case 9:
            std::swap(host.tabs[size_t(index())], host.tabs[size_t(index())]);
            break;
        case 10:
            if (pick(2))
                iconFlip = 1 - iconFlip;
            else
                bar.SetWidth(200 + double(pick(900)));
            break;
        case 11:
            // A precise wheel scrolls by fractions of a pixel: the tabs then stand at fractional places.
            if (pick(2))
                bar.ScrollByArrow(int(pick(2)));
            else
                bar.ScrollByWheel(0.37 + double(pick(3)), true);
            break;
        case 12:
            pango_font_description_set_absolute_size(font, double(10 + pick(5)) * PANGO_SCALE);
            break;
        default:
            // Titles without a letter of either direction follow the context's direction.
            if (pick(2))
                host.tabs[size_t(index())].title = "1 2 " + std::to_string(step);
            else
                pango_context_set_base_dir(context.Get(), pango_context_get_base_dir(context.Get()) == PANGO_DIRECTION_RTL
                                                              ? PANGO_DIRECTION_LTR
                                                              : PANGO_DIRECTION_RTL);
            break;
        }
        bar.Refresh();
        COVTabBarPaint paint;
        paint.bar = &bar;
        paint.colours = Colours(dark);
        paint.font = font;
        paint.iconOf = [&](int64_t i) { return icons[(size_t(i) + size_t(iconFlip)) % 2].Get(); };
        paint.symbolOf = [&](const std::string& name) {
            return (name == OVTabSymbolReadOnly ? readOnly : filtered).Get();
        };
        ExpectKeptDrawsAsFresh(context.Get(), paint, kept);
        ExpectPicturedDrawsAsFresh(context.Get(), paint, pictured);
        bandsKeptSteps += pictured.BandsMade() < pictured.Bands();
        if (selectionOnly && step > 0) {
            // The tabs that moved other than by whole pixels along the row (a row scrolled to the
            // selected tab keeps the drawings of the tabs it moved by whole pixels), the one
            // left and the one selected.
            size_t moved = 0, shifted = 0;
            for (size_t i = 0; i < bar.Tabs().size(); ++i) {
                const uint64_t id = bar.Tabs()[i].id;
                const COVRect was = before[id], is = bar.RectOfTab(int64_t(i));
                const double by = is.x - was.x;
                const bool whole = drawnBefore.count(id) && by == std::floor(by) &&
                                   was.x - std::floor(was.x) == is.x - std::floor(is.x) && was.y == is.y &&
                                   was.width == is.width && was.height == is.height;
                moved += was != is && !whole;
                shifted += was != is && whole;
            }
            EXPECT_LE(kept.DrawnAnew(), moved + 2) << "of " << kept.DrawnAnew() + kept.Reused() << " tabs drawn, "
                                                   << shifted << " shifted by whole pixels";
            shiftedSteps += shifted > 2;
            reusedSteps += kept.Reused() > 0;
        }
        if (testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(reusedSteps, 10u) << "the walk selects tabs among kept drawings";
    EXPECT_GT(shiftedSteps, 0u) << "and scrolls rows to the selected tab";
    EXPECT_GT(bandsKeptSteps, 50u) << "and draws over kept pictures of rows";
    pango_font_description_free(font);
}

// What a case of kept drawings draws with: an offscreen context, the titles' font (12 px),
// a host over them, the kept drawings, and the paint of a bar in light colours.
struct CKeptCase {
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    PangoFontDescription* font = [] {
        PangoFontDescription* f = pango_font_description_from_string("DejaVu Sans");
        pango_font_description_set_absolute_size(f, 12 * PANGO_SCALE);
        return f;
    }();
    CPangoHost host{context.Get(), font};
    ov::gtk::COVTabNodes nodes;

    CKeptCase() = default;
    CKeptCase(const CKeptCase&) = delete;
    CKeptCase& operator=(const CKeptCase&) = delete;
    ~CKeptCase() { pango_font_description_free(font); }
    COVTabBarPaint PaintOf(const COVTabBar& bar) const
    {
        COVTabBarPaint paint;
        paint.bar = &bar;
        paint.colours = Colours(false);
        paint.font = font;
        return paint;
    }
};

// One tab of each row fully in view selected in turn (the rows not scrolled): each frame is
// the picture a fresh drawing gives.
void ExpectEachRowInViewSelectedDrawsAsFresh(CKeptCase& kept, COVTabBar& bar, const COVTabBarPaint& paint)
{
    std::set<double> rows;
    for (size_t i = 0; i < bar.Tabs().size() && !testing::Test::HasFailure(); ++i) {
        const COVRect tab = bar.RectOfTab(int64_t(i));
        if (tab.y < 0 || tab.Bottom() > bar.BarHeight() || !rows.insert(std::floor(tab.y)).second)
            continue;
        SCOPED_TRACE(testing::Message() << "the row at " << tab.y << " selected at tab " << i);
        const int64_t firstRow = bar.FirstRow();
        kept.host.selected = bar.Tabs()[i].id;
        bar.Refresh();
        EXPECT_EQ(bar.FirstRow(), firstRow) << "a tab in view is selected without a scroll";
        ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
    }
    EXPECT_GT(rows.size(), 2u) << "rows in view";
}

// The next tab selected again and again along one scrolling row, in both styles, with and
// without close buttons: the row scrolls by whole pixels to each tab it brings into view, and
// the tabs it only moved keep their drawings; only the tab left, the tab selected and the tabs
// that came into view are drawn anew, and the picture is the one a fresh drawing gives.
TEST(TabBarGolden, KeptTabDrawingsMoveWithARowScrolledToTheNextTab)
{
    OV_REQUIRE_DISPLAY();
    struct CCase {
        const char* name;
        int64_t style, closeButton;
    } cases[] = {{"classic", 0, 0}, {"rounded", 1, 0}, {"close on each tab", 0, 2}, {"right close button", 0, 1}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeptCase kept;
        CPangoHost& host = kept.host;
        for (uint64_t i = 1; i <= 40; ++i)
            host.tabs.push_back({i, (i % 3 ? "Untitled " : "a longer title ") + std::to_string(i), {}, ""});
        host.selected = 1;
        COVTabBar bar(host);
        COVTabOptions options;
        options.adjust = 0, options.icon = 0, options.style = c.style, options.closeButton = c.closeButton;
        bar.SetOptions(options);
        bar.SetWidth(640);
        bar.Refresh();
        const COVTabBarPaint paint = kept.PaintOf(bar);
        ExpectKeptDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
        ov::gtk::COVTabNodes pictured;  // the row as a picture, its pixels moved with the row
        ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, pictured);
        size_t scrolled = 0;
        for (uint64_t next = 2; next <= 40 && !testing::Test::HasFailure(); ++next) {
            SCOPED_TRACE(testing::Message() << "tab " << next);
            std::set<uint64_t> drawnBefore;
            for (const auto& [id, entry] : kept.nodes.m_byTab)
                drawnBefore.insert(id);
            const double firstBefore = bar.RectOfTab(0).x;
            host.selected = next;
            bar.Refresh();
            ExpectKeptDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
            ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, pictured);
            size_t cameIntoView = 0;
            for (const auto& [id, entry] : kept.nodes.m_byTab)
                cameIntoView += !drawnBefore.count(id);
            const double by = bar.RectOfTab(0).x - firstBefore;
            scrolled += by != 0;
            EXPECT_EQ(by, std::floor(by)) << "the row scrolls by whole pixels";
            EXPECT_LE(kept.nodes.DrawnAnew(), cameIntoView + 2) << "of " << kept.nodes.DrawnAnew() + kept.nodes.Reused() << " tabs drawn";
        }
        EXPECT_GT(scrolled, 20u) << "the row scrolled to most of the tabs selected";
    }
}

// The kept strokes of the arrows (and close buttons) drop the least recently used when full,
// not all of them: a bar whose rows overflow, drawn at widths taken at random from more than
// the strokes kept can hold (each width its own two arrows), makes its two arrows anew exactly
// when a list of widths in the order of their use, cut to the most the strokes hold, lacks the
// width; every frame draws what a fresh drawing draws, and the strokes kept never pass the most.
TEST(TabBarGolden, KeptStrokesDropTheLeastRecentlyUsedWhenFull)
{
    OV_REQUIRE_DISPLAY();
    CKeptCase kept;
    CPangoHost& host = kept.host;
    for (uint64_t i = 1; i <= 40; ++i)
        host.tabs.push_back({i, "Untitled " + std::to_string(i), {}, ""});
    host.selected = 1;
    COVTabBar bar(host);
    COVTabOptions options;
    options.adjust = 0, options.icon = 0, options.style = 0, options.closeButton = 0;
    bar.SetOptions(options);
    constexpr size_t Widths = 48, ArrowsPerWidth = 2;
    constexpr size_t MostWidths = ov::gtk::COVTabNodes::MostStrokes / ArrowsPerWidth;
    static_assert(Widths * ArrowsPerWidth > ov::gtk::COVTabNodes::MostStrokes, "more strokes than are kept");
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        kept.nodes.Clear();
        std::list<size_t> used;  // the widths drawn, the most recently used first
        for (int frame = 0; frame < 160 && !testing::Test::HasFailure(); ++frame) {
            // Mostly one of a few widths of late, now and then any.
            size_t width = random() % Widths;
            if (random() % 3 != 0 && !used.empty())
                width = *std::next(used.begin(), long(random() % std::min<size_t>(used.size(), 12)));
            SCOPED_TRACE(testing::Message() << "frame " << frame << ", width " << width);
            bar.SetWidth(400 + 7 * double(width));
            bar.Refresh();
            ASSERT_TRUE(bar.Overflow());
            const size_t before = kept.nodes.StrokesMade();
            ExpectKeptDrawsAsFresh(kept.context.Get(), kept.PaintOf(bar), kept.nodes);
            const auto at = std::find(used.begin(), used.end(), width);
            EXPECT_EQ(kept.nodes.StrokesMade() - before, at == used.end() ? ArrowsPerWidth : 0u);
            if (at != used.end())
                used.erase(at);
            used.push_front(width);
            if (used.size() > MostWidths)
                used.pop_back();
            EXPECT_EQ(kept.nodes.KeptStrokes(), used.size() * ArrowsPerWidth);
        }
    }
}

// A bar of several rows drawn with its rows as pictures, the next tab selected again and again
// (in both styles, with close buttons, and with the rows capped and scrolled): every frame is
// the picture a fresh drawing gives, and only the rows of the tab left and of the tab selected
// are drawn again; a frame where nothing changed draws no row again; a bar in the toolbar area
// draws no pictures.
TEST(TabBarGolden, RowsAsPicturesAreDrawnAgainOnlyWhereATabChanged)
{
    OV_REQUIRE_DISPLAY();
    struct CCase {
        const char* name;
        int64_t style, closeButton;
        double windowHeight;  // the bar takes at most half of it
    } cases[] = {{"classic", 0, 0, 600}, {"rounded", 1, 0, 600}, {"close on each tab", 0, 2, 600},
                 {"rows capped", 0, 0, 400}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeptCase kept;
        CPangoHost& host = kept.host;
        for (uint64_t i = 1; i <= 90; ++i)
            host.tabs.push_back({i, (i % 4 ? "t" : "a longer title ") + std::to_string(i), {}, ""});
        host.selected = 1;
        host.windowHeight = c.windowHeight;
        COVTabBar bar(host);
        COVTabOptions options;
        options.adjust = 2, options.icon = 0, options.style = c.style, options.closeButton = c.closeButton;
        bar.SetOptions(options);
        bar.SetWidth(640);
        bar.Refresh();
        ASSERT_GT(bar.Rows(), 2);
        const COVTabBarPaint paint = kept.PaintOf(bar);
        ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
        EXPECT_EQ(kept.nodes.BandsMade(), kept.nodes.Bands()) << "the first frame draws every row";
        size_t twoRowSteps = 0, scrolledSteps = 0;
        for (uint64_t next = 2; next <= 90 && !testing::Test::HasFailure(); ++next) {
            SCOPED_TRACE(testing::Message() << "tab " << next);
            const double rowLeft = std::floor(bar.RectOfTab(bar.SelectedIndex()).y);
            const double rowsTop = bar.RectOfTab(0).y;
            host.selected = next;
            bar.Refresh();
            const double rowSelected = std::floor(bar.RectOfTab(bar.SelectedIndex()).y);
            ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
            if (bar.RectOfTab(0).y != rowsTop) {
                // Capped rows scrolled to the selected tab: the rows that stay in view keep their
                // pictures in their new places; drawn again are the row that came into view, the
                // rows of the tab left and the tab selected, and the bottom row over the line.
                ++scrolledSteps;
                EXPECT_LE(kept.nodes.BandsMade(), 4u) << "of " << kept.nodes.Bands() << " bands, rows scrolled";
                // Then a tab of each row in view selected without a scroll: a row that kept its
                // picture in a new place is drawn over only where its tabs changed.
                ExpectEachRowInViewSelectedDrawsAsFresh(kept, bar, paint);
                host.selected = next;
                bar.Refresh();
                ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
                continue;
            }
            const size_t rows = rowLeft == rowSelected ? 1 : 2;
            twoRowSteps += rows == 2;
            EXPECT_LE(kept.nodes.BandsMade(), rows) << "of " << kept.nodes.Bands() << " bands";
            // Only the tab selected is drawn anew: the tab left takes back the drawing it had
            // before it was selected (not after its close button was hovered and pressed, which
            // gave it other looks; nor the first tab, selected from the first frame).
            if (next > 2 && !(c.closeButton == 2 && (next - 1) % 7 == 0)) {
                EXPECT_EQ(kept.nodes.DrawnAnew(), 1u) << "of " << kept.nodes.DrawnAnew() + kept.nodes.Reused() << " tabs";
            }
            const size_t strokes = kept.nodes.StrokesMade();
            ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
            EXPECT_EQ(kept.nodes.BandsMade(), 0u) << "a frame where nothing changed";
            EXPECT_EQ(kept.nodes.StrokesMade(), strokes) << "close buttons and arrows kept";
            if (next % 5 == 0) {
                // The pointer on the tab left and off it again: that tab is drawn anew under the
                // pointer, then takes back the drawing it kept, which draws as a fresh drawing.
                bar.SetHover(bar.SelectedIndex() - 1, -1);
                ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
                EXPECT_EQ(kept.nodes.DrawnAnew(), 1u) << "the tab under the pointer";
                bar.SetHover(-1, -1);
                ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
                EXPECT_EQ(kept.nodes.DrawnAnew(), 0u) << "the tab the pointer left";
            }
            if (c.closeButton == 2 && next % 7 == 0) {
                // The selected tab's close button under the pointer, pressed, and left: each
                // drawn as a fresh drawing draws it (its kept strokes follow its state).
                const int64_t at = bar.SelectedIndex();
                for (const auto& [hover, press] : {std::pair{true, false}, {true, true}, {false, false}, {true, false}}) {
                    bar.SetHover(at, hover ? at : -1);
                    const COVRect close = bar.CloseRectOfTab(at);
                    if (press)
                        bar.PressClose(close.x + close.width / 2, close.y + close.height / 2);
                    else
                        bar.CancelClose();
                    ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
                }
                bar.CancelClose();
                bar.SetHover(-1, -1);
                ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
            }
        }
        EXPECT_GT(twoRowSteps, 1u) << "the walk crosses rows";
        EXPECT_EQ(scrolledSteps > 0, c.windowHeight < 600) << "capped rows scroll";
        bar.SetInRebar(true);
        ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
        EXPECT_EQ(kept.nodes.Bands(), 0u) << "a bar in the toolbar area draws no background, and no pictures";
    }
}

// Changes that keep every tab's place and state yet change its picture: each is drawn anew.
// A row added under the selected classic tab (it is a pixel shorter off the bottom row), the
// titles' font size, and the context's direction under titles without a letter.
TEST(TabBarGolden, KeptTabDrawingsFollowTheRowsTheFontAndTheDirection)
{
    OV_REQUIRE_DISPLAY();
    struct CCase {
        const char* name;
        size_t tabs;
        const char* title;  // of every tab, followed by its number
        std::function<void(std::vector<COVTabInfo>&, PangoContext*, PangoFontDescription*)> change;
    } cases[] = {
        {"a row added", 10, "t", [](std::vector<COVTabInfo>& tabs, PangoContext*,
                                    PangoFontDescription*) { tabs.push_back({99, "t99", {}, ""}); }},
        {"font size", 3, "t",
         [](std::vector<COVTabInfo>&, PangoContext*, PangoFontDescription* font) {
             pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
         }},
        {"direction", 3, "1 2 ",
         [](std::vector<COVTabInfo>&, PangoContext* context, PangoFontDescription*) {
             pango_context_set_base_dir(context, PANGO_DIRECTION_RTL);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeptCase kept;
        CPangoHost& host = kept.host;
        for (size_t i = 1; i <= c.tabs; ++i)
            host.tabs.push_back({i, c.title + std::to_string(i), {}, ""});
        host.selected = c.tabs;
        COVTabBar bar(host);
        COVTabOptions options;
        options.widthMode = 2, options.width = 100, options.icon = 0;  // fixed places
        bar.SetOptions(options);
        bar.SetWidth(504);  // ten tabs fill the first row exactly
        bar.Refresh();
        const COVTabBarPaint paint = kept.PaintOf(bar);
        ExpectKeptDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
        const COVRect before = bar.RectOfTab(bar.SelectedIndex());
        c.change(host.tabs, kept.context.Get(), kept.font);
        bar.Refresh();
        EXPECT_EQ(bar.RectOfTab(bar.SelectedIndex()), before) << "the selected tab stays in its place";
        ExpectKeptDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
    }
}

// Capped rows drawn as pictures over a seeded walk: the rows scrolled up and down by the
// arrows, by a plain wheel and by a precise one, tabs selected in view and anywhere, hovered,
// retitled with the same width and wider, in both styles. Every frame is the picture a fresh
// drawing gives, byte for byte; the walk scrolls both ways and keeps moved rows' pictures.
TEST(TabBarGolden, CappedRowsScrolledUpAndDownDrawWhatAFreshDrawingDraws)
{
    OV_REQUIRE_DISPLAY();
    CKeptCase kept;
    CPangoHost& host = kept.host;
    for (uint64_t i = 1; i <= 90; ++i)
        host.tabs.push_back({i, (i % 4 ? "t" : "a longer title ") + std::to_string(i), {}, ""});
    host.selected = 1;
    host.windowHeight = 400;
    COVTabBar bar(host);
    COVTabOptions options;
    options.adjust = 2, options.icon = 0;
    bar.SetOptions(options);
    bar.SetWidth(640);
    bar.Refresh();
    ASSERT_TRUE(bar.RowsScroll());
    const COVTabBarPaint paint = kept.PaintOf(bar);
    ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
    std::mt19937 random(20270101);
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    size_t up = 0, down = 0, movedKept = 0;
    for (int step = 0; step < 300 && !testing::Test::HasFailure(); ++step) {
        const int kind = int(pick(9));
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        const int64_t firstRow = bar.FirstRow();
        switch (kind) {
        case 0:
        case 1:
            bar.ScrollByArrow(int(pick(2)));
            break;
        case 2:
            bar.ScrollByWheel(pick(2) ? 1.0 : -1.0, false);
            break;
        case 3:
            bar.ScrollByWheel((pick(2) ? 1.0 : -1.0) * double(12 + pick(30)), true);
            break;
        case 4: {
            // A tab in view (or any tab, which scrolls its row into view).
            std::vector<size_t> inView;
            for (size_t i = 0; i < bar.Tabs().size(); ++i)
                if (const COVRect tab = bar.RectOfTab(int64_t(i)); tab.y >= 0 && tab.Bottom() <= bar.BarHeight())
                    inView.push_back(i);
            const size_t at = !inView.empty() && pick(4) ? inView[pick(inView.size())] : pick(host.tabs.size());
            host.selected = bar.Tabs()[at].id;
            bar.Refresh();
            break;
        }
        case 5: {
            const int64_t tab = int64_t(pick(host.tabs.size()));
            bar.SetHover(pick(3) ? tab : -1, -1);
            break;
        }
        case 6: {
            // The same width (a digit for a digit), or wider.
            std::string& title = host.tabs[pick(host.tabs.size())].title;
            if (pick(2) && !title.empty() && title.back() >= '0' && title.back() <= '9')
                title.back() = char('0' + (title.back() - '0' + 1) % 10);
            else
                title += " more";
            bar.Refresh();
            break;
        }
        case 7:
            options.style = 1 - options.style;
            bar.SetOptions(options);
            bar.Refresh();
            break;
        default:
            ExpectEachRowInViewSelectedDrawsAsFresh(kept, bar, paint);
            break;
        }
        ExpectPicturedDrawsAsFresh(kept.context.Get(), paint, kept.nodes);
        up += bar.FirstRow() < firstRow;
        down += bar.FirstRow() > firstRow;
        movedKept += bar.FirstRow() != firstRow && kept.nodes.BandsMade() < kept.nodes.Bands();
    }
    EXPECT_GT(up, 10u) << "the rows scroll up";
    EXPECT_GT(down, 10u) << "and down";
    EXPECT_GT(movedKept, 10u) << "and rows moved keep their pictures";
}

// The bar drawn into an image at a scale (device pixels), its nodes drawn by cairo.
std::vector<unsigned char> DrawnAtScale(PangoContext* context, const COVTabBarPaint& paint, int scale)
{
    GtkSnapshot* snapshot = gtk_snapshot_new();
    ov::gtk::OVDrawTabBar(snapshot, context, paint);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    const int w = int(std::ceil(paint.bar->Width())) * scale, h = int(std::ceil(paint.bar->BarHeight())) * scale;
    cairo_surface_t* image = GtkTestDrawnNodes(node, w, h, scale);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::vector<unsigned char> pixels(data, data + size_t(cairo_image_surface_get_stride(image)) * size_t(h));
    cairo_surface_destroy(image);
    if (node)
        gsk_render_node_unref(node);
    return pixels;
}

// Rows drawn as pictures at twice the scale (a HiDPI window): after each step the pixels are
// those of a fresh drawing at that scale, byte for byte: the first frame, a tab of the same row
// selected, a tab of another row, one row scrolled to the next tab (its pixels moved), capped
// rows scrolled down and up by the arrows.
TEST(TabBarGolden, RowsAsPicturesAtTwiceTheScaleDrawWhatAFreshDrawingDraws)
{
    OV_REQUIRE_DISPLAY();
    struct CStep {
        const char* name;
        std::function<void(COVTabBar&, CPangoHost&)> step;
    };
    struct CCase {
        const char* name;
        int64_t adjust;
        double windowHeight;
        std::vector<CStep> steps;
    } cases[] = {
        {"rows",
         2,
         600,
         {{"the same row", [](COVTabBar& bar, CPangoHost& host) { host.selected = 2; bar.Refresh(); }},
          {"another row", [](COVTabBar& bar, CPangoHost& host) { host.selected = 30; bar.Refresh(); }}}},
        {"one row",
         0,
         600,
         {{"the next tab", [](COVTabBar& bar, CPangoHost& host) { host.selected = 9; bar.Refresh(); }},
          {"and the next", [](COVTabBar& bar, CPangoHost& host) { host.selected = 10; bar.Refresh(); }}}},
        {"rows capped",
         2,
         400,
         {{"down", [](COVTabBar& bar, CPangoHost&) { bar.ScrollByArrow(1); }},
          {"a tab in the second row", [](COVTabBar& bar, CPangoHost& host) {
               for (size_t i = 0; i < bar.Tabs().size(); ++i)
                   if (const COVRect tab = bar.RectOfTab(int64_t(i)); tab.y > 30 && tab.y < 60) {
                       host.selected = bar.Tabs()[i].id;
                       bar.Refresh();
                       break;
                   }
           }},
          {"up", [](COVTabBar& bar, CPangoHost&) { bar.ScrollByArrow(0); }}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKeptCase kept;
        CPangoHost& host = kept.host;
        for (uint64_t i = 1; i <= 90; ++i)
            host.tabs.push_back({i, (i % 4 ? "t" : "a longer title ") + std::to_string(i), {}, ""});
        host.selected = 1;
        host.windowHeight = c.windowHeight;
        COVTabBar bar(host);
        COVTabOptions options;
        options.adjust = c.adjust, options.icon = 0;
        bar.SetOptions(options);
        bar.SetWidth(640);
        bar.Refresh();
        COVTabBarPaint paint = kept.PaintOf(bar);
        const auto expectAsFresh = [&] {
            COVTabBarPaint fresh = paint;
            fresh.nodes = nullptr, fresh.pictureScale = 0;
            const std::vector<unsigned char> drawn = DrawnAtScale(kept.context.Get(), paint, 2);
            EXPECT_TRUE(drawn == DrawnAtScale(kept.context.Get(), fresh, 2)) << "the rows drawn as pictures at twice the scale";
            EXPECT_GT(kept.nodes.Bands(), 0u) << "drawn as pictures";
        };
        paint.nodes = &kept.nodes;
        paint.pictureScale = 2;
        expectAsFresh();
        for (const CStep& s : c.steps) {
            SCOPED_TRACE(s.name);
            const int64_t firstRow = bar.FirstRow();
            s.step(bar, host);  // a scroll without a refresh (which would bring the selected tab back)
            expectAsFresh();
            if (c.windowHeight < 600 && std::string(s.name) != "a tab in the second row") {
                EXPECT_NE(bar.FirstRow(), firstRow) << "the rows scrolled";
            }
        }
    }
}

// What a layout draws, in words: each run's place and baseline, each glyph and its geometry.
std::string DrawnLayout(PangoLayout* layout)
{
    std::string out = "lines " + std::to_string(pango_layout_get_line_count(layout));
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (!run)
            continue;
        PangoRectangle logical;
        pango_layout_iter_get_run_extents(iter, nullptr, &logical);
        out += " | run x " + std::to_string(logical.x) + " baseline " + std::to_string(pango_layout_iter_get_baseline(iter)) + ":";
        for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
            const PangoGlyphInfo& glyph = run->glyphs->glyphs[g];
            out += " " + std::to_string(glyph.glyph) + "/" + std::to_string(glyph.geometry.width) + "/" +
                   std::to_string(glyph.geometry.x_offset) + "/" + std::to_string(glyph.geometry.y_offset);
        }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return out;
}

// The layout the bar draws for a title in a room is the title given the room's width and cut
// in the middle, whatever it keeps: titles of either direction, mixed and without a letter, in
// rooms narrower, exactly as wide and wider than the title (by a unit, a fraction of a pixel, a
// pixel), in contexts of either direction, with glyph positions rounded and not.
TEST(TabBarGolden, TitlesDrawAsTitlesGivenTheirRoomAndCutInTheMiddle)
{
    OV_REQUIRE_DISPLAY();
    GObjectPtr<PangoContext> context = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    const char* const titles[] = {"Untitled 1", "report.csv", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd.txt",
                                  "\u0645\u0631\u062d\u0628\u0627", "notes \u05e9\u05dc\u05d5\u05dd.md",
                                  "2027-01-01 (3)", "cafe\u0301 office"};
    const double sizes[] = {12, 10.5};
    const PangoDirection bases[] = {PANGO_DIRECTION_LTR, PANGO_DIRECTION_RTL};
    int whole = 0;  // cases where the title fits its room
    for (const bool rounded : {true, false})
        for (const PangoDirection base : bases)
            for (const double size : sizes) {
                pango_context_set_round_glyph_positions(context.Get(), rounded);
                pango_context_set_base_dir(context.Get(), base);
                PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
                pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
                for (const char* title : titles) {
                    PangoLayout* alone = pango_layout_new(context.Get());
                    pango_layout_set_font_description(alone, font);
                    pango_layout_set_text(alone, title, -1);
                    int units = 0, pixels = 0;
                    pango_layout_get_size(alone, &units, nullptr);
                    pango_layout_get_pixel_size(alone, &pixels, nullptr);
                    g_object_unref(alone);
                    const int widths[] = {units - PANGO_SCALE, units - 1,  units, units + 1, units + PANGO_SCALE / 3,
                                          pixels * PANGO_SCALE, units + PANGO_SCALE, units * 2};
                    for (const int width : widths) {
                        PangoLayout* cut = pango_layout_new(context.Get());
                        pango_layout_set_font_description(cut, font);
                        pango_layout_set_text(cut, title, -1);
                        pango_layout_set_width(cut, width);
                        pango_layout_set_ellipsize(cut, PANGO_ELLIPSIZE_MIDDLE);
                        const std::string expected = DrawnLayout(cut);
                        g_object_unref(cut);
                        EXPECT_EQ(DrawnLayout(ov::gtk::OVTabTitleLayout(context.Get(), font, title, width)), expected)
                            << title << " in " << width << " units (the title " << units << "), " << size << " px, "
                            << (base == PANGO_DIRECTION_RTL ? "right-to-left" : "left-to-right") << " context, "
                            << (rounded ? "rounded" : "unrounded") << " glyph positions";
                        whole += width >= units;
                    }
                }
                pango_font_description_free(font);
            }
    EXPECT_GT(whole, 0);
}

// Each context keeps its titles' layouts: titles measured and drawn in another context (another
// window's bar) leave the first one's kept, and a title drawn again there is the same layout.
TEST(TabBarGolden, TitlesKeptInOneContextStayWhileAnotherDraws)
{
    OV_REQUIRE_DISPLAY();
    GObjectPtr<PangoContext> first = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    GObjectPtr<PangoContext> second = GObjectPtr<PangoContext>::Take(ov::gtk::OVNewOffscreenPangoContext());
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    const std::string titles[] = {"Untitled 1", "a title cut in the middle.txt"};
    std::vector<PangoLayout*> kept;
    for (const std::string& title : titles) {
        ov::gtk::OVTabTitleWidth(first.Get(), font, title);
        // Held, so that a layout made anew cannot take a kept one's address.
        kept.push_back(PANGO_LAYOUT(g_object_ref(ov::gtk::OVTabTitleLayout(first.Get(), font, title, 40 * PANGO_SCALE))));
    }
    for (const std::string& title : titles) {
        ov::gtk::OVTabTitleWidth(second.Get(), font, title + " elsewhere");
        ov::gtk::OVTabTitleLayout(second.Get(), font, title, 40 * PANGO_SCALE);
    }
    for (size_t i = 0; i < std::size(titles); ++i)
        EXPECT_EQ(ov::gtk::OVTabTitleLayout(first.Get(), font, titles[i], 40 * PANGO_SCALE), kept[i]) << titles[i];
    for (PangoLayout* layout : kept)
        g_object_unref(layout);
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

// Drawing of the editor's tab bar (see tab_bar.h): background, classic or rounded tabs with
// their icons, titles, state symbols and close buttons, the insertion mark, the arrows and
// the right-hand close button.

#include "app/commands/gtk/tab_bar.h"

#include "app/pane/gtk/pane_draw.h"
#include "app/shell/options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ov::gtk {

namespace {

graphene_rect_t Graphene(const COVRect& r)
{
    return GRAPHENE_RECT_INIT(float(r.x), float(r.y), float(r.width), float(r.height));
}

GdkRGBA WithAlpha(GdkRGBA colour, double alpha)
{
    colour.alpha = float(alpha);
    return colour;
}

void Fill(GtkSnapshot* snapshot, const COVRect& r, const GdkRGBA& colour)
{
    const graphene_rect_t area = Graphene(r);
    gtk_snapshot_append_color(snapshot, &colour, &area);
}

GskRoundedRect Rounded(const COVRect& r, float radius)
{
    GskRoundedRect rounded;
    const graphene_rect_t area = Graphene(r);
    gsk_rounded_rect_init_from_rect(&rounded, &area, radius);
    return rounded;
}

void FillRounded(GtkSnapshot* snapshot, const COVRect& r, float radius, const GdkRGBA& colour)
{
    const GskRoundedRect rounded = Rounded(r, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    Fill(snapshot, r, colour);
    gtk_snapshot_pop(snapshot);
}

// Lines through points, stroked with cairo (the snapshot of this toolkit has no strokes).
void StrokeLines(GtkSnapshot* snapshot, const COVRect& bounds, std::initializer_list<std::pair<double, double>> points,
                 double width, const GdkRGBA& colour)
{
    const graphene_rect_t area = Graphene(bounds);
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &area);
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    gdk_cairo_set_source_rgba(cr, &colour);
    cairo_stroke(cr);
    cairo_destroy(cr);
}

void Append(std::string& key, const void* data, size_t size);
template <class T>
void AppendValue(std::string& key, const T& value);

// The strokes that draw gives, made once for key (everything they are drawn from) and kept
// with the bar's drawings: appending the same node again draws the same pixels, costs no new
// cairo recording, and a frame whose node is the last frame's redraws nothing there.
template <class Draw>
void AppendKeptStrokes(GtkSnapshot* snapshot, COVTabNodes* nodes, const std::string& key, const Draw& draw)
{
    if (!nodes) {
        draw(snapshot);
        return;
    }
    COVTabNodes::CStroke* stroke = nodes->m_strokes.Find(key);
    if (!stroke) {
        // Room made by dropping the strokes used least recently (a key never kept yet: Find
        // found none, so Add gives room).
        stroke = nodes->m_strokes.Add(key, 1, COVTabNodes::MostStrokes, SIZE_MAX);
        GtkSnapshot* own = gtk_snapshot_new();
        draw(own);
        stroke->node = gtk_snapshot_free_to_node(own);
        ++nodes->m_strokesMade;
    }
    if (stroke->node)
        gtk_snapshot_append_node(snapshot, stroke->node);
}

std::string StrokesKey(char kind, const COVRect& r, int state, const GdkRGBA& ink, const GdkRGBA& back)
{
    std::string key(1, kind);
    for (const double v : {r.x, r.y, r.width, r.height})
        AppendValue(key, v);
    AppendValue(key, state);
    for (const GdkRGBA* colour : {&ink, &back})
        for (const float v : {colour->red, colour->green, colour->blue, colour->alpha})
            AppendValue(key, v);
    return key;
}

void DrawClose(GtkSnapshot* snapshot, const COVRect& r, bool hot, bool pressed, const COVTabBarColours& c)
{
    if (hot || pressed)
        FillRounded(snapshot, r, 3, pressed ? c.tertiary : c.quaternary);
    const double l = r.x + 4, t = r.y + 4, rt = r.Right() - 4, b = r.Bottom() - 4;
    const GdkRGBA& ink = hot ? c.label : c.secondary;
    StrokeLines(snapshot, r, {{l, t}, {rt, b}}, 1.25, ink);
    StrokeLines(snapshot, r, {{rt, t}, {l, b}}, 1.25, ink);
}

// A chevron pointing left (0) or right (1), or up (2) or down (3) where rows scroll.
void DrawArrow(GtkSnapshot* snapshot, int direction, const COVRect& r, bool enabled, const COVTabBarColours& c)
{
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    const GdkRGBA& ink = enabled ? c.label : c.tertiary;
    switch (direction) {
    case 0: StrokeLines(snapshot, r, {{cx + 3, cy - 5}, {cx - 3, cy}, {cx + 3, cy + 5}}, 1.5, ink); break;
    case 1: StrokeLines(snapshot, r, {{cx - 3, cy - 5}, {cx + 3, cy}, {cx - 3, cy + 5}}, 1.5, ink); break;
    case 2: StrokeLines(snapshot, r, {{cx - 5, cy + 3}, {cx, cy - 3}, {cx + 5, cy + 3}}, 1.5, ink); break;
    default: StrokeLines(snapshot, r, {{cx - 5, cy - 3}, {cx, cy + 3}, {cx + 5, cy - 3}}, 1.5, ink); break;
    }
}

void DrawPaintable(GtkSnapshot* snapshot, GdkPaintable* paintable, double x, double y, double size,
                   const GdkRGBA* symbolic)
{
    if (!paintable)
        return;
    // Clipped to its square: a recoloured symbol is drawn through an offscreen group as large
    // as the clip it meets, which without its own clip is the whole part of the window drawn.
    // The clip cuts nothing of the icons drawn today (a theme's icon is fitted and centred
    // inside size x size, so its bounds lie within the square even at a half-pixel y); a
    // paintable that drew past its square (a shadow, a badge) would be cut at its edges.
    const graphene_rect_t square = GRAPHENE_RECT_INIT(float(x), float(y), float(size), float(size));
    gtk_snapshot_push_clip(snapshot, &square);
    gtk_snapshot_save(snapshot);
    const graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y));
    gtk_snapshot_translate(snapshot, &at);
    if (symbolic && GTK_IS_SYMBOLIC_PAINTABLE(paintable))
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(paintable), snapshot, size, size, symbolic, 1);
    else
        gdk_paintable_snapshot(paintable, snapshot, size, size);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
}

// A colour option (red in the low byte), opaque.
GdkRGBA ColourOfWindowsValue(int64_t value)
{
    const OVColor c = OVColorOfWindowsValue(value);
    return GdkRGBA{float(c.red), float(c.green), float(c.blue), 1.0f};
}

// The titles' layouts, kept between frames: a switch of tabs redraws every visible tab, whose
// titles seldom change. Valid for one context in one state (its serial) and one font; any
// other empties it. Only the main thread draws.
class CTitleLayouts {
public:
    PangoContext* Context() const { return m_context; }
    uint64_t m_used = 0;  // when last used (by the choice of a context's layouts)
    void Use(PangoContext* context, const PangoFontDescription* font)
    {
        if (context == m_context && pango_context_get_serial(context) == m_serial && m_font &&
            pango_font_description_equal(font, m_font))
            return;
        Clear();
        if (m_context)
            g_object_unref(m_context);
        if (m_font)
            pango_font_description_free(m_font);
        m_context = PANGO_CONTEXT(g_object_ref(context));
        m_serial = pango_context_get_serial(context);
        m_font = pango_font_description_copy(font);
        PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
        m_lineHeight = std::ceil(
            double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE);
        pango_font_metrics_unref(metrics);
    }
    double LineHeight() const { return m_lineHeight; }
    // The title's width in pixels, uncut.
    int WidthOf(const std::string& title) { return Whole(title).pixels; }
    // The title cut in the middle to width (Pango units); owned by the cache. A title that fits
    // is its whole layout, shaped once for its width and every drawing, where a layout given
    // the width would draw the same: its one left-aligned line stands at the width's left end
    // as the whole layout's does, unless the line's direction is against the context's base
    // direction (Pango then aligns it to the right end), and then only at exactly its width.
    PangoLayout* Cut(const std::string& title, int width)
    {
        if (const CWhole& whole = Whole(title); whole.units <= width && (whole.staysLeft || whole.units == width))
            return whole.layout;
        std::string key = title;
        key.append(reinterpret_cast<const char*>(&width), sizeof width);
        if (const auto at = m_layouts.find(key); at != m_layouts.end())
            return at->second;
        if (m_layouts.size() >= MostEntries)
            Clear();
        PangoLayout* layout = NewLayout(title);
        pango_layout_set_width(layout, width);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
        m_layouts.emplace(std::move(key), layout);
        return layout;
    }

private:
    static constexpr size_t MostEntries = 4096;
    // A title laid out whole, and its width in pixels and in Pango units.
    struct CWhole {
        PangoLayout* layout;  // owned
        int pixels, units;
        bool staysLeft;  // one line, whose direction agrees with the context's base direction
    };
    const CWhole& Whole(const std::string& title)
    {
        if (const auto at = m_whole.find(title); at != m_whole.end())
            return at->second;
        if (m_whole.size() >= MostEntries)
            Clear();
        PangoLayout* layout = NewLayout(title);
        int pixels = 0, units = 0;
        pango_layout_get_pixel_size(layout, &pixels, nullptr);
        pango_layout_get_size(layout, &units, nullptr);
        return m_whole.emplace(title, CWhole{layout, pixels, units, StaysLeft(layout)}).first->second;
    }
    // Whether the layout is one line that a left alignment keeps at the left end of any width:
    // Pango aligns a line to the right end when its direction is against the context's base
    // direction (one left to right, the other right to left).
    static bool StaysLeft(PangoLayout* layout)
    {
        if (pango_layout_get_line_count(layout) != 1 || pango_layout_get_alignment(layout) != PANGO_ALIGN_LEFT)
            return false;
        if (!pango_layout_get_auto_dir(layout))
            return true;
        const int line = Side(pango_layout_line_get_resolved_direction(pango_layout_get_line_readonly(layout, 0)));
        const int base = Side(pango_context_get_base_dir(pango_layout_get_context(layout)));
        return line != 0 && line != -base;
    }
    // 1 for a left-to-right direction, -1 for right to left, 0 for neither (the old top-to-bottom
    // values count as Pango counts them: TTB_RTL as left to right, TTB_LTR as right to left).
    static int Side(PangoDirection direction)
    {
        switch (direction) {
        case PANGO_DIRECTION_LTR:
        case PANGO_DIRECTION_WEAK_LTR:
        case PANGO_DIRECTION_TTB_RTL:
            return 1;
        case PANGO_DIRECTION_RTL:
        case PANGO_DIRECTION_WEAK_RTL:
        case PANGO_DIRECTION_TTB_LTR:
            return -1;
        default:
            return 0;
        }
    }
    PangoLayout* NewLayout(const std::string& title) const
    {
        PangoLayout* layout = pango_layout_new(m_context);
        pango_layout_set_font_description(layout, m_font);
        pango_layout_set_text(layout, title.c_str(), -1);
        return layout;
    }
    void Clear()
    {
        for (auto& [key, layout] : m_layouts)
            g_object_unref(layout);
        m_layouts.clear();
        for (auto& [title, whole] : m_whole)
            g_object_unref(whole.layout);
        m_whole.clear();
    }
    PangoContext* m_context = nullptr;
    guint m_serial = 0;
    PangoFontDescription* m_font = nullptr;
    double m_lineHeight = 0;
    std::unordered_map<std::string, CWhole> m_whole;           // by title
    std::unordered_map<std::string, PangoLayout*> m_layouts;  // cut, by title and width
};

// The titles' layouts of a context: each of a few contexts (the windows' bars) keeps its own,
// so a title measured or drawn in one window does not empty another's; a context beyond them
// takes the layouts used longest ago. A context is held while its layouts are kept, so its
// address is never another's.
CTitleLayouts& TitleLayouts(PangoContext* context)
{
    static constexpr size_t Contexts = 4;
    static CTitleLayouts* layouts = new CTitleLayouts[Contexts];  // never freed: drawing may run at exit
    static uint64_t uses = 0;
    CTitleLayouts* chosen = &layouts[0];
    for (size_t i = 0; i < Contexts; ++i) {
        if (layouts[i].Context() == context) {
            chosen = &layouts[i];
            break;
        }
        if (layouts[i].m_used < chosen->m_used)
            chosen = &layouts[i];
    }
    chosen->m_used = ++uses;
    return *chosen;
}

// The icon, the title cut in the middle, the state symbols and the close button of tab i.
void DrawContent(GtkSnapshot* snapshot, PangoContext* context, const COVTabBarPaint& paint, int64_t i,
                 const COVRect& body, double inset, bool selected, const COVRect& close)
{
    const COVTabBar& bar = *paint.bar;
    const COVTabBarColours& c = paint.colours;
    const COVTabOptions& o = bar.Options();
    const COVTabInfo& tab = bar.Tabs()[size_t(i)];
    double x = body.x + 8 - inset;
    const double middle = body.y + body.height / 2;
    if (o.icon != 0) {
        DrawPaintable(snapshot, paint.iconOf ? paint.iconOf(i) : nullptr, x, middle - 8, 16, &c.secondary);
        x += 20;
    }
    const double end = body.Right() - 8 + inset - (o.closeButton > 1 ? 18 : 0);
    CTitleLayouts& layouts = TitleLayouts(context);
    layouts.Use(context, paint.font);
    const double room = end - x - 14 * double(tab.symbols.size());
    const double width = std::max(0.0, std::min(room, double(layouts.WidthOf(tab.title))));
    const double height = layouts.LineHeight();
    if (width > 0) {
        PangoLayout* layout = layouts.Cut(tab.title, int(width * PANGO_SCALE));
        gtk_snapshot_save(snapshot);
        const graphene_rect_t area = Graphene({x, middle - height / 2, width, height});
        gtk_snapshot_push_clip(snapshot, &area);
        const graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(std::round(middle - height / 2)));
        gtk_snapshot_translate(snapshot, &at);
        gtk_snapshot_append_layout(snapshot, layout, selected ? &c.label : &c.secondary);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
    }
    double slot = x + width + 2;
    for (const std::string& name : tab.symbols) {
        DrawPaintable(snapshot, paint.symbolOf ? paint.symbolOf(name) : nullptr, slot + 1, middle - 5, 10, &c.secondary);
        slot += 14;
    }
    if (!close.Empty()) {
        const bool hot = bar.HoverClose() == i, pressed = hot && bar.PressedClose() == i;  // pressed while over it
        AppendKeptStrokes(snapshot, paint.nodes,
                          StrokesKey('c', close, int(hot) | int(pressed) << 1, hot ? c.label : c.secondary,
                                     pressed ? c.tertiary : c.quaternary),
                          [&](GtkSnapshot* into) { DrawClose(into, close, hot, pressed, c); });
    }
}

// How tab i looks in this frame, beside the tab's own fields: r and close are where its body
// and its close button (empty: none) are drawn.
struct CTabLook {
    COVRect r;
    double lower;  // the bottom of the rows shown
    bool selected, hovered;
    GdkRGBA fill, hover;
    double accentAlpha;
    COVRect close;
};

// Tab i: its body, outline and accent, and its content.
void DrawTab(GtkSnapshot* snapshot, PangoContext* context, const COVTabBarPaint& paint, int64_t i, const CTabLook& look)
{
    const COVTabBarColours& c = paint.colours;
    const COVTabOptions& o = paint.bar->Options();
    const COVRect& r = look.r;
    const double lower = look.lower, accentAlpha = look.accentAlpha;
    const bool isSelected = look.selected, isHovered = look.hovered;
    const GdkRGBA &fill = look.fill, &hover = look.hover;
    COVRect body;
    double inset = 0;
    if (o.style == 1) {
        body = {r.x + 1.5, r.y + 2, r.width - 3, r.height - 4};
        if (isSelected) {
            FillRounded(snapshot, body, 4, WithAlpha(c.accent, accentAlpha));
            const GskRoundedRect outline = Rounded(body, 4);
            const float widths[4] = {1, 1, 1, 1};
            const GdkRGBA ring = WithAlpha(c.accent, 0.6);
            const GdkRGBA rings[4] = {ring, ring, ring, ring};
            gtk_snapshot_append_border(snapshot, &outline, widths, rings);
        } else if (isHovered) {
            FillRounded(snapshot, body, 4, hover);
        }
        inset = 1.5;
    } else {
        if (isSelected) {
            body = r;
            if (r.Bottom() < lower - 0.5)
                body.height -= 1;
            Fill(snapshot, body, c.textBackground);
        } else {
            body = {r.x + 1, r.y + 2, r.width - 1, r.height - 3};
            Fill(snapshot, body, isHovered ? hover : fill);
        }
        // The outline without its bottom edge.
        Fill(snapshot, {body.x, body.y, 1, body.height}, c.separator);
        Fill(snapshot, {body.x, body.y, body.width, 1}, c.separator);
        Fill(snapshot, {body.Right() - 1, body.y, 1, body.height}, c.separator);
        if (isSelected && o.highlight)
            Fill(snapshot, {body.x + 1, body.Bottom() - 2, body.width - 2, 2}, ColourOfWindowsValue(o.activeColor));
    }
    DrawContent(snapshot, context, paint, i, body, inset, isSelected, look.close);
}

void Append(std::string& key, const void* data, size_t size)
{
    key.append(static_cast<const char*>(data), size);
}

template <typename T>
void AppendValue(std::string& key, const T& value)
{
    Append(key, &value, sizeof value);
}

// Lets go of the look the entry holds (its drawing and paintables), not of the look before.
void ReleaseLook(COVTabNodes::CEntry& entry)
{
    if (entry.node)
        gsk_render_node_unref(entry.node);
    entry.node = nullptr;
    for (GdkPaintable* held : entry.paintables)
        if (held)
            g_object_unref(held);
    entry.paintables.clear();
}

void Release(COVTabNodes::CEntry& entry)
{
    ReleaseLook(entry);
    if (entry.before)
        ReleaseLook(*entry.before);
    entry.before.reset();
}

// Whether the look the entry holds was drawn from these.
bool SameLook(const COVTabNodes::CEntry& look, const COVRect& place, const COVRect& close, uint8_t flags,
              const COVTabInfo& tab, const std::vector<GdkPaintable*>& paintables)
{
    return look.rect == place && look.close == close && look.flags == flags && look.title == tab.title &&
           look.symbols == tab.symbols && look.paintables == paintables;
}

// Exchanges the entry's look with the look it had before.
void SwapLooks(COVTabNodes::CEntry& entry)
{
    COVTabNodes::CEntry& before = *entry.before;
    std::swap(entry.rect, before.rect);
    std::swap(entry.close, before.close);
    std::swap(entry.flags, before.flags);
    std::swap(entry.title, before.title);
    std::swap(entry.symbols, before.symbols);
    std::swap(entry.paintables, before.paintables);
    std::swap(entry.node, before.node);
}

void ReleaseAll(std::unordered_map<uint64_t, COVTabNodes::CEntry>& entries)
{
    for (auto& [id, entry] : entries)
        Release(entry);
    entries.clear();
}

// Tab i as it was drawn last, when everything it is drawn from beside the frame's key is as
// it was then (its place, state, close button, title, symbols and the paintables drawn),
// else drawn anew and kept.
// A tab's drawing as a band of the bar takes it: held, with its shift and its place.
struct CPlaced {
    GskRenderNode* node;
    double shift, shiftY;
    graphene_rect_t bounds;  // where it draws in the bar
    double top;              // of the tab's place
};

void Collect(std::vector<CPlaced>& placed, GskRenderNode* held, double shift, double shiftY, const COVRect& place)
{
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(held, &bounds);
    bounds.origin.x += float(shift);
    bounds.origin.y += float(shiftY);
    placed.push_back({held, shift, shiftY, bounds, place.y});
}

// With collect, the tab's drawing goes there instead of into snapshot.
void KeepOrDraw(GtkSnapshot* snapshot, PangoContext* context, const COVTabBarPaint& paint, int64_t i,
                const CTabLook& look, COVTabNodes& nodes, std::vector<GdkPaintable*>& paintables,
                std::vector<CPlaced>* collect)
{
    const COVTabBar& bar = *paint.bar;
    const COVTabInfo& tab = bar.Tabs()[size_t(i)];
    const COVRect& close = look.close;
    // A selected classic tab off the bottom row is a pixel shorter.
    const uint8_t flags = uint8_t(look.selected) | uint8_t(look.hovered) << 1 | uint8_t(bar.HoverClose() == i) << 2 |
                          uint8_t(bar.PressedClose() == i && bar.HoverClose() == i) << 3 | uint8_t(look.r.Bottom() < look.lower - 0.5) << 4;
    paintables.clear();
    if (bar.Options().icon != 0)
        paintables.push_back(paint.iconOf ? paint.iconOf(i) : nullptr);
    for (const std::string& name : tab.symbols)
        paintables.push_back(paint.symbolOf ? paint.symbolOf(name) : nullptr);
    auto [at, added] = nodes.m_byTab.try_emplace(tab.id);
    COVTabNodes::CEntry& entry = at->second;
    if (!added && entry.frame == nodes.m_frame) {
        // Another tab of this document in the same frame (never in a window): drawn, not kept.
        ++nodes.m_drawn;
        if (!collect) {
            DrawTab(snapshot, context, paint, i, look);
            return;
        }
        GtkSnapshot* own = gtk_snapshot_new();
        DrawTab(own, context, paint, i, look);
        if (GskRenderNode* node = gtk_snapshot_free_to_node(own))
            Collect(*collect, node, 0, 0, look.r);
        return;
    }
    entry.frame = nodes.m_frame;
    // Kept by its place less the whole pixels it stands from the left and the top: a scrolled
    // row, or rows scrolled up or down, move their tabs by whole steps of their own and draw
    // none of them anew.
    const double shift = std::floor(look.r.x), shiftY = std::floor(look.r.y);
    const COVRect place{look.r.x - shift, look.r.y - shiftY, look.r.width, look.r.height};
    const COVRect closePlace =
        close.Empty() ? close : COVRect{close.x - shift, close.y - shiftY, close.width, close.height};
    if (!added && SameLook(entry, place, closePlace, flags, tab, paintables)) {
        ++nodes.m_reused;
    } else if (!added && entry.before && SameLook(*entry.before, place, closePlace, flags, tab, paintables)) {
        // Back to the look it had before (a tab left, the pointer gone): that drawing serves.
        SwapLooks(entry);
        ++nodes.m_reused;
    } else {
        ++nodes.m_drawn;
        // The look it had is kept as the look before, in place of an older one.
        if (!added) {
            if (!entry.before)
                entry.before = std::make_unique<COVTabNodes::CEntry>();
            ReleaseLook(*entry.before);
            SwapLooks(entry);
        }
        // Drawn at the place kept by, never shifted back from where the tab stands: a drawing
        // then depends on what is compared alone (a tab at a fractional place drawn at one
        // whole shift and kept at another would round its glyphs to other pixels).
        GtkSnapshot* own = gtk_snapshot_new();
        CTabLook placed = look;
        placed.r = place;
        placed.close = closePlace;
        placed.lower = look.lower - shiftY;
        DrawTab(own, context, paint, i, placed);
        entry.node = gtk_snapshot_free_to_node(own);
        entry.rect = place;
        entry.close = closePlace;
        entry.flags = flags;
        entry.title = tab.title;
        entry.symbols = tab.symbols;
        entry.paintables = paintables;
        for (GdkPaintable* held : entry.paintables)
            if (held)
                g_object_ref(held);
    }
    if (!entry.node)
        return;
    if (collect) {
        Collect(*collect, gsk_render_node_ref(entry.node), shift, shiftY, look.r);
        return;
    }
    gtk_snapshot_save(snapshot);
    const graphene_point_t by = GRAPHENE_POINT_INIT(float(shift), float(shiftY));
    gtk_snapshot_translate(snapshot, &by);
    gtk_snapshot_append_node(snapshot, entry.node);
    gtk_snapshot_restore(snapshot);
}

// What every tab's drawing depends on: the colours, the options, the rows' bottom and the
// titles' font and context. Any change forgets every kept drawing.
void BeginFrame(COVTabNodes& nodes, PangoContext* context, const COVTabBarPaint& paint, double lower)
{
    std::string key;
    const COVTabBarColours& c = paint.colours;
    AppendValue(key, c.dark);
    for (const GdkRGBA* colour : {&c.background, &c.textBackground, &c.separator, &c.label, &c.secondary, &c.tertiary,
                                  &c.quaternary, &c.accent})
        for (const float v : {colour->red, colour->green, colour->blue, colour->alpha})
            AppendValue(key, v);
    const COVTabOptions& o = paint.bar->Options();
    for (const int64_t v : {o.style, o.icon, o.widthMode, o.width, o.adjust, o.closeButton, o.readOnlyIcon, o.highlight,
                            o.activeColor})
        AppendValue(key, v);
    AppendValue(key, lower);
    AppendValue(key, context);
    AppendValue(key, pango_context_get_serial(context));
    if (paint.font) {
        // The font's text is made again only for another font (the same font each frame).
        if (!nodes.m_keyFont || !pango_font_description_equal(paint.font, nodes.m_keyFont)) {
            if (nodes.m_keyFont)
                pango_font_description_free(nodes.m_keyFont);
            nodes.m_keyFont = pango_font_description_copy(paint.font);
            char* font = pango_font_description_to_string(paint.font);
            nodes.m_keyFontText = font;
            g_free(font);
        }
        key += nodes.m_keyFontText;
    }
    if (key != nodes.m_frameKey) {
        nodes.Clear();
        nodes.m_frameKey = std::move(key);
        // Held, so that no other context takes its address while the key names it.
        nodes.m_context = PANGO_CONTEXT(g_object_ref(context));
    }
    ++nodes.m_frame;
    nodes.m_drawn = nodes.m_reused = 0;
}

// The tabs drawn in this frame are the ones kept; the others are forgotten.
void EndFrame(COVTabNodes& nodes)
{
    for (auto at = nodes.m_byTab.begin(); at != nodes.m_byTab.end();)
        if (at->second.frame != nodes.m_frame) {
            Release(at->second);
            at = nodes.m_byTab.erase(at);
        } else {
            ++at;
        }
}

void ReleaseBand(COVTabNodes::CBand& band)
{
    for (const COVTabNodes::CBandTab& tab : band.tabs)
        gsk_render_node_unref(tab.node);
    band.tabs.clear();
    band.bounds.clear();
    g_clear_pointer(&band.picture, gsk_render_node_unref);
    g_clear_pointer(&band.image, cairo_surface_destroy);
}

// What the bar draws between top and bottom, less the insertion mark, the arrows and the
// right close button (drawn over it): the background, the rows' bottom line and the band's
// tabs in the tabs' clip.
// Only the tabs that meet the columns from x0 to x1 (the others draw nothing there).
GskRenderNode* BandNodes(const COVTabBarPaint& paint, double lower, const graphene_rect_t& tabsClip,
                         const COVTabNodes::CBand& band, double x0, double x1)
{
    const COVTabBar& bar = *paint.bar;
    const COVTabBarColours& c = paint.colours;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    Fill(snapshot, {0, 0, bar.Width(), bar.BarHeight()}, c.background);
    if (bar.Options().style != 1)
        Fill(snapshot, {0, lower - 1, bar.Width(), 1}, c.separator);
    gtk_snapshot_push_clip(snapshot, &tabsClip);
    for (size_t i = 0; i < band.tabs.size(); ++i) {
        const COVTabNodes::CBandTab& tab = band.tabs[i];
        const graphene_rect_t& b = band.bounds[i];
        if (double(b.origin.x) >= x1 || double(b.origin.x) + double(b.size.width) <= x0)
            continue;
        gtk_snapshot_save(snapshot);
        const graphene_point_t by = GRAPHENE_POINT_INIT(float(tab.x), float(tab.y));
        gtk_snapshot_translate(snapshot, &by);
        gtk_snapshot_append_node(snapshot, tab.node);
        gtk_snapshot_restore(snapshot);
    }
    gtk_snapshot_pop(snapshot);
    return gtk_snapshot_free_to_node(snapshot);
}

// Draws the band's nodes into its image over the columns the areas meet (in the bar's
// places; whole pixels, cleared first), one run of columns at a time: cut by one rectangle on
// whole pixels, every drawing lands on the pixels a drawing of the whole bar gives them (a
// clip of several rectangles may take another way of drawing in cairo and round otherwise).
void DrawInto(cairo_surface_t* image, double top, double bottom, double right, const COVTabBarPaint& paint,
              double lower, const graphene_rect_t& tabsClip, const COVTabNodes::CBand& band,
              std::vector<graphene_rect_t> areas)
{
    const std::vector<graphene_rect_t>& tabs = band.bounds;
    std::vector<std::pair<double, double>> runs;
    for (const graphene_rect_t& a : areas) {
        const double x0 = std::max(0.0, std::floor(double(a.origin.x)));
        const double x1 = std::min(right, std::ceil(double(a.origin.x) + double(a.size.width)));
        if (x0 < x1 && a.origin.y < bottom && a.origin.y + a.size.height > top)
            runs.emplace_back(x0, x1);
    }
    // A run reaching into a tab takes the whole tab: its ends never pass through a title (a
    // glyph cut by the clip may be drawn another way and round otherwise), only through the
    // edges between tabs.
    for (auto& [x0, x1] : runs)
        for (bool grown = true; grown;) {
            grown = false;
            for (const graphene_rect_t& b : tabs) {
                const double b0 = std::floor(double(b.origin.x)), b1 = std::ceil(double(b.origin.x) + double(b.size.width));
                if (b0 + 1 < x1 && b1 - 1 > x0) {
                    const double g0 = std::max(0.0, std::min(x0, b0)), g1 = std::min(right, std::max(x1, b1));
                    grown = grown || g0 != x0 || g1 != x1;
                    x0 = g0, x1 = g1;
                }
            }
        }
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& run : runs)
        if (!merged.empty() && run.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    cairo_t* cr = cairo_create(image);
    cairo_translate(cr, 0, -top);
    for (const auto& [x0, x1] : merged) {
        cairo_save(cr);
        cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        if (GskRenderNode* nodes = BandNodes(paint, lower, tabsClip, band, x0, x1)) {
            gsk_render_node_draw(nodes, cr);
            gsk_render_node_unref(nodes);
        }
        cairo_restore(cr);
    }
    cairo_destroy(cr);
}

GskRenderNode* PictureOf(cairo_surface_t* image, const graphene_rect_t& area)
{
    GskRenderNode* picture = gsk_cairo_node_new(&area);
    cairo_t* out = gsk_cairo_node_get_draw_context(picture);
    cairo_set_source_surface(out, image, area.origin.x, area.origin.y);
    cairo_paint(out);
    cairo_destroy(out);
    return picture;
}

// Brings the band's picture up to date from the band it was (same place and scale): a row
// scrolled by whole pixels moves the picture's pixels inside the tabs' clip, and only where a
// tab changed, came or went (and the strip a scroll uncovers) is drawn again. False when
// nothing could be kept (the band is then drawn whole).
bool DrawChanges(COVTabNodes::CBand& band, COVTabNodes::CBand& was, const COVTabBarPaint& paint, double top,
                 double bottom, double lower, const graphene_rect_t& tabsClip)
{
    const double right = std::ceil(paint.bar->Width()), clip = tabsClip.size.width;
    // A scroll: the shift that the first tab drawn before has now.
    double dx = 0;
    for (size_t j = 0; j < band.tabs.size() && dx == 0; ++j)
        for (const COVTabNodes::CBandTab& tab : was.tabs)
            if (tab.node == band.tabs[j].node && tab.y == band.tabs[j].y) {
                dx = band.tabs[j].x - tab.x;
                break;
            }
    std::vector<graphene_rect_t> dirty;
    const auto inBoth = [](const COVTabNodes::CBand& a, size_t i, const COVTabNodes::CBand& b, double by) {
        for (const COVTabNodes::CBandTab& tab : b.tabs)
            if (tab.node == a.tabs[i].node && tab.x + by == a.tabs[i].x && tab.y == a.tabs[i].y)
                return true;
        return false;
    };
    for (size_t j = 0; j < band.tabs.size(); ++j)
        if (!inBoth(band, j, was, dx))
            dirty.push_back(band.bounds[j]);
    for (size_t i = 0; i < was.tabs.size(); ++i)
        if (!inBoth(was, i, band, -dx)) {
            graphene_rect_t moved = was.bounds[i];
            moved.origin.x += float(dx);
            dirty.push_back(moved);
        }
    if (dx == 0 && dirty.empty()) {
        band.image = std::exchange(was.image, nullptr);
        band.picture = gsk_render_node_ref(was.picture);
        return true;
    }
    const int scale = paint.pictureScale;
    if (dx != 0) {
        if (std::abs(dx) >= clip)
            return false;
        cairo_surface_t* moved = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(right) * scale, int(bottom - top) * scale);
        if (cairo_surface_status(moved) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(moved);
            return false;
        }
        cairo_surface_set_device_scale(moved, scale, scale);
        cairo_t* cr = cairo_create(moved);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, was.image, 0, 0);
        cairo_paint(cr);
        const double cut = std::floor(clip);
        cairo_rectangle(cr, 0, 0, cut, bottom - top);
        cairo_clip(cr);
        cairo_set_source_surface(cr, was.image, dx, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        band.image = moved;
        // The strip the scroll uncovered, and the pixels at the clip's edge.
        if (dx < 0)
            dirty.push_back(GRAPHENE_RECT_INIT(float(cut + dx - 1), float(top), float(right - (cut + dx - 1)), float(bottom - top)));
        else
            dirty.push_back(GRAPHENE_RECT_INIT(0, float(top), float(dx + 1), float(bottom - top)));
        dirty.push_back(GRAPHENE_RECT_INIT(float(cut - 1), float(top), float(right - (cut - 1)), float(bottom - top)));
    } else {
        // Drawn over where it changed. An earlier frame's picture of this image keeps what it
        // showed: cairo takes a copy of a source surface before it is drawn into again.
        band.image = std::exchange(was.image, nullptr);
    }
    DrawInto(band.image, top, bottom, right, paint, lower, tabsClip, band, std::move(dirty));
    band.picture = PictureOf(band.image, GRAPHENE_RECT_INIT(0, float(top), float(right), float(bottom - top)));
    return true;
}

// The band drawn whole into a new picture; false when there is no memory for its image.
bool DrawWhole(COVTabNodes::CBand& band, const COVTabBarPaint& paint, double top, double bottom, double lower,
               const graphene_rect_t& tabsClip)
{
    const double right = std::ceil(paint.bar->Width());
    const int scale = paint.pictureScale;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(right) * scale, int(bottom - top) * scale);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_surface_set_device_scale(image, scale, scale);
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, float(top), float(right), float(bottom - top));
    DrawInto(image, top, bottom, right, paint, lower, tabsClip, band, {area});
    band.image = image;
    band.picture = PictureOf(image, area);
    return true;
}

// Of the bands of the last frame, one that showed exactly what band shows, moved up or down
// by whole pixels (the same drawings of the same tabs at the same places in it, the same
// height and the same drawing inputs; neither meets the rows' bottom line): its picture
// serves as it is.
COVTabNodes::CBand* MovedBand(const COVTabNodes::CBand& band, std::vector<COVTabNodes::CBand>& bands, double lower)
{
    const auto meetsLine = [lower](double top, double bottom) { return lower > top - 1 && lower - 1 < bottom + 1; };
    if (band.tabs.empty() || meetsLine(band.top, band.bottom))
        return nullptr;
    for (COVTabNodes::CBand& was : bands) {
        if (!was.image || !was.picture || was.top == band.top || was.key != band.key ||
            was.bottom - was.top != band.bottom - band.top || meetsLine(was.top, was.bottom) ||
            was.tabs.size() != band.tabs.size())
            continue;
        const double dy = band.top - was.top;
        bool same = true;
        for (size_t i = 0; i < band.tabs.size() && same; ++i)
            same = band.tabs[i].node == was.tabs[i].node && band.tabs[i].x == was.tabs[i].x &&
                   band.tabs[i].y == was.tabs[i].y + dy;
        if (same)
            return &was;
    }
    return nullptr;
}

// The bar's rows as bands of pictures from top to bottom: a band starts at the top of the
// bar and at each row's top (in whole pixels). A band in the place and scale it had keeps its
// picture where no tab meeting it changed; a band in another place is drawn whole.
void DrawBands(GtkSnapshot* snapshot, const COVTabBarPaint& paint, double lower, const graphene_rect_t& tabsClip,
               std::vector<CPlaced>& placed, COVTabNodes& nodes)
{
    const COVTabBar& bar = *paint.bar;
    const double height = std::ceil(bar.BarHeight());
    std::vector<double> tops{0};
    for (const CPlaced& tab : placed)
        if (const double top = std::floor(tab.top); top > 0 && top < height)
            tops.push_back(top);
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    std::vector<COVTabNodes::CBand> bands(tops.size());
    nodes.m_bandsMade = 0;
    for (size_t b = 0; b < tops.size(); ++b) {
        const double top = tops[b], bottom = b + 1 < tops.size() ? tops[b + 1] : height;
        COVTabNodes::CBand& band = bands[b];
        band.top = top, band.bottom = bottom;
        AppendValue(band.key, bar.Width());
        AppendValue(band.key, bar.BarHeight());
        AppendValue(band.key, lower);
        AppendValue(band.key, tabsClip);
        AppendValue(band.key, paint.pictureScale);
        for (const CPlaced& tab : placed)
            if (tab.bounds.origin.y < bottom && tab.bounds.origin.y + tab.bounds.size.height > top) {
                band.tabs.push_back({gsk_render_node_ref(tab.node), tab.shift, tab.shiftY});
                band.bounds.push_back(tab.bounds);
            }
    }
    // Rows scrolled up or down: a band takes over the image of the band of the last frame that
    // showed what it shows, before any band draws into a kept image. The image is taken, never
    // shared: the band standing in the old place then finds no image there and is drawn whole,
    // so a later partial drawing into either band's image cannot show the other's row.
    std::vector<bool> movedIn(bands.size(), false);
    for (size_t b = 0; b < bands.size(); ++b)
        if (COVTabNodes::CBand* moved = MovedBand(bands[b], nodes.m_bands, lower)) {
            COVTabNodes::CBand& band = bands[b];
            band.image = std::exchange(moved->image, nullptr);
            band.picture = PictureOf(band.image, GRAPHENE_RECT_INIT(0, float(band.top), float(std::ceil(bar.Width())),
                                                                    float(band.bottom - band.top)));
            movedIn[b] = true;
        }
    for (size_t b = 0; b < tops.size(); ++b) {
        const double top = tops[b], bottom = b + 1 < tops.size() ? tops[b + 1] : height;
        COVTabNodes::CBand& band = bands[b];
        if (movedIn[b]) {
            gtk_snapshot_append_node(snapshot, band.picture);
            continue;
        }
        COVTabNodes::CBand* was = b < nodes.m_bands.size() && nodes.m_bands[b].image && nodes.m_bands[b].picture &&
                                          nodes.m_bands[b].key == band.key && nodes.m_bands[b].top == top &&
                                          nodes.m_bands[b].bottom == bottom
                                      ? &nodes.m_bands[b]
                                      : nullptr;
        const bool kept = was && DrawChanges(band, *was, paint, top, bottom, lower, tabsClip);
        if (!kept && !DrawWhole(band, paint, top, bottom, lower, tabsClip)) {
            // No memory for a picture: the band's nodes themselves, cut to it.
            const graphene_rect_t area = GRAPHENE_RECT_INIT(0, float(top), float(std::ceil(bar.Width())), float(bottom - top));
            if (GskRenderNode* all = BandNodes(paint, lower, tabsClip, band, 0, area.size.width)) {
                gtk_snapshot_push_clip(snapshot, &area);
                gtk_snapshot_append_node(snapshot, all);
                gtk_snapshot_pop(snapshot);
                gsk_render_node_unref(all);
            }
            continue;
        }
        if (!kept || band.picture != was->picture)
            ++nodes.m_bandsMade;
        gtk_snapshot_append_node(snapshot, band.picture);
    }
    for (COVTabNodes::CBand& band : nodes.m_bands)
        ReleaseBand(band);
    nodes.m_bands = std::move(bands);
    for (CPlaced& tab : placed)
        gsk_render_node_unref(tab.node);
    placed.clear();
}

}  // namespace

COVTabNodes::~COVTabNodes()
{
    Clear();
    if (m_keyFont)
        pango_font_description_free(m_keyFont);
}

void COVTabNodes::Clear()
{
    ReleaseAll(m_byTab);
    m_strokes.Clear();
    for (CBand& band : m_bands)
        ReleaseBand(band);
    m_bands.clear();
    m_frameKey.clear();
    if (m_context)
        g_object_unref(m_context);
    m_context = nullptr;
}

void OVDrawTabBar(GtkSnapshot* snapshot, PangoContext* context, const COVTabBarPaint& paint)
{
    const COVTabBar& bar = *paint.bar;
    const COVTabBarColours& c = paint.colours;
    const COVTabOptions& o = bar.Options();
    const double width = bar.Width(), lower = double(bar.Rows()) * OVTabRowHeight + 2;
    const int64_t selected = bar.SelectedIndex();
    COVTabNodes* nodes = paint.nodes;
    // The rows as pictures (see COVTabBarPaint::pictureScale): the background, the rows'
    // bottom line and the tabs go into the bands, drawn first.
    const bool pictures = nodes && paint.pictureScale > 0 && !bar.InRebar() && c.background.alpha >= 1;
    std::vector<CPlaced> placed;
    if (!bar.InRebar() && !pictures)
        Fill(snapshot, {0, 0, width, bar.BarHeight()}, c.background);
    if (o.style != 1 && !pictures)
        Fill(snapshot, {0, lower - 1, width, 1}, c.separator);
    const double clip = bar.ClipWidth();
    const graphene_rect_t tabsClip = Graphene({0, 0, clip, bar.BarHeight()});
    if (!pictures)
        gtk_snapshot_push_clip(snapshot, &tabsClip);
    const GdkRGBA overlay = c.dark ? GdkRGBA{1, 1, 1, 1} : GdkRGBA{0, 0, 0, 1};
    const GdkRGBA fill = WithAlpha(overlay, c.dark ? 0.04 : 0.035), hover = WithAlpha(overlay, c.dark ? 0.09 : 0.07);
    const double accentAlpha = c.dark ? 0.35 : 0.22;
    if (nodes)
        BeginFrame(*nodes, context, paint, lower);
    std::vector<GdkPaintable*> paintables;  // of one tab, reused
    for (int64_t i = 0; size_t(i) < bar.Tabs().size(); ++i) {
        const COVRect r = bar.RectOfTab(i);
        // Only tabs that meet the visible part are drawn (a scrolled row, rows scrolled away).
        if (r.Right() <= 0 || r.x >= clip || r.Bottom() <= 0 || r.y >= lower)
            continue;
        const CTabLook look{r, lower, i == selected, i == bar.Hover(), fill, hover, accentAlpha, bar.CloseRectOfTab(i)};
        if (!nodes) {
            DrawTab(snapshot, context, paint, i, look);
            continue;
        }
        KeepOrDraw(snapshot, context, paint, i, look, *nodes, paintables, pictures ? &placed : nullptr);
    }
    if (nodes)
        EndFrame(*nodes);
    if (pictures) {
        DrawBands(snapshot, paint, lower, tabsClip, placed, *nodes);
        gtk_snapshot_push_clip(snapshot, &tabsClip);
    } else if (nodes) {
        for (COVTabNodes::CBand& band : nodes->m_bands)
            ReleaseBand(band);
        nodes->m_bands.clear();
        nodes->m_bandsMade = 0;
    }
    if (paint.dropAt >= 0 && !bar.Tabs().empty()) {
        const auto last = int64_t(bar.Tabs().size()) - 1;
        const COVRect at = bar.RectOfTab(std::min(paint.dropAt, last));
        const double x = paint.dropAt > last ? at.Right() : at.x;
        Fill(snapshot, {x - 1, at.y + 2, 2, at.height - 4}, c.accent);
    }
    gtk_snapshot_pop(snapshot);
    if (bar.Overflow()) {
        // Rows that scroll take up and down arrows in the places of left and right.
        const int shift = bar.RowsScroll() ? 2 : 0;
        for (int direction : {0, 1}) {
            const COVRect r = bar.ArrowRect(direction);
            const bool enabled = bar.ArrowEnabled(direction);
            AppendKeptStrokes(snapshot, nodes,
                              StrokesKey('a', r, (direction + shift) << 1 | int(enabled), enabled ? c.label : c.tertiary,
                                         c.tertiary),
                              [&](GtkSnapshot* into) { DrawArrow(into, direction + shift, r, enabled, c); });
        }
    }
    const COVRect rightClose = bar.RightCloseRect();
    if (!rightClose.Empty()) {
        // A button pressed looks pressed only while the pointer is over it (its release closes only there).
        const bool hot = bar.HoverClose() == OVTabRightClose;
        DrawClose(snapshot, rightClose, hot, hot && bar.PressedClose() == OVTabRightClose, c);
    }
}

double OVTabTitleWidth(PangoContext* context, const PangoFontDescription* font, const std::string& title)
{
    CTitleLayouts& layouts = TitleLayouts(context);
    layouts.Use(context, font);
    return double(layouts.WidthOf(title));
}

PangoLayout* OVTabTitleLayout(PangoContext* context, const PangoFontDescription* font, const std::string& title,
                              int width)
{
    CTitleLayouts& layouts = TitleLayouts(context);
    layouts.Use(context, font);
    return layouts.Cut(title, width);
}

GBytes* OVRenderTabBarPNG(PangoContext* context, const COVTabBarPaint& paint)
{
    return OVRenderSnapshotPNG([&](GtkSnapshot* snapshot) { OVDrawTabBar(snapshot, context, paint); },
                               paint.bar->Width(), paint.bar->BarHeight());
}

}  // namespace ov::gtk

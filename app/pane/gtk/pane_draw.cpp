#include "app/pane/gtk/pane_draw.h"

#include "app/pane/pane_geometry.h"
#include "app/pane/pane_text.h"
#include "core/view/basic_view.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace ov::gtk {
namespace {

constexpr GdkRGBA TextColour{0.0f, 0.0f, 0.0f, 1.0f};
constexpr GdkRGBA BackColour{1.0f, 1.0f, 1.0f, 1.0f};
constexpr GdkRGBA GutterBack{0.94f, 0.94f, 0.94f, 1.0f};
constexpr GdkRGBA GutterText{0.45f, 0.45f, 0.45f, 1.0f};
constexpr GdkRGBA GutterLine{0.80f, 0.80f, 0.80f, 1.0f};
constexpr GdkRGBA SelectionColour{0.71f, 0.84f, 1.0f, 1.0f};
constexpr GdkRGBA CaretColour{0.0f, 0.0f, 0.0f, 1.0f};

void FillRect(GtkSnapshot* snapshot, const GdkRGBA& colour, double x, double y, double w, double h)
{
    const graphene_rect_t r = GRAPHENE_RECT_INIT(float(x), float(y), float(w), float(h));
    gtk_snapshot_append_color(snapshot, &colour, &r);
}

void DrawLayoutAt(GtkSnapshot* snapshot, PangoLayout* layout, double x, double y, const GdkRGBA& colour)
{
    gtk_snapshot_save(snapshot);
    const graphene_point_t p = GRAPHENE_POINT_INIT(float(x), float(y));
    gtk_snapshot_translate(snapshot, &p);
    gtk_snapshot_append_layout(snapshot, layout, &colour);
    gtk_snapshot_restore(snapshot);
}

GObjectPtr<PangoLayout> NewLayout(PangoContext* context, const PangoFontDescription* font, const std::string& utf8)
{
    auto layout = GObjectPtr<PangoLayout>::Take(pango_layout_new(context));
    pango_layout_set_font_description(layout.Get(), font);
    // No kerning or ligatures: each glyph advances by its table width, as the core measures.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0, calt 0"));
    pango_layout_set_attributes(layout.Get(), attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout.Get(), utf8.data(), int(utf8.size()));
    return layout;
}

void DrawGutter(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s, CPaneRows rows)
{
    const CPaneLayout& l = *s.layout;
    const double width = l.GutterWidth();
    FillRect(snapshot, GutterBack, 0, 0, width, l.Height());
    FillRect(snapshot, GutterLine, width - 1, 0, 1, l.Height());
    const auto labels = OVGutterLabels(*s.view->m_pDoc, rows.first, rows.end, s.numberViewLines, s.format);
    for (const CGutterLabel& label : labels) {
        if (label.text.empty())
            continue;
        PangoLayout* layout = s.cache->Number(context, s.font, label.text);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        const double x = width - l.ColumnWidth() / 2 - w;
        DrawLayoutAt(snapshot, layout, x, l.RowY(label.viewLine), GutterText);
    }
}

void DrawRects(GtkSnapshot* snapshot, const CPaneLayout& l, const std::vector<CPaneRect>& rects, const GdkRGBA& colour)
{
    for (const CPaneRect& r : rects) {
        const double y = l.RowY(r.viewLine);
        if (y != CPaneLayout::NoRow)
            FillRect(snapshot, colour, l.WidgetX(r.x), y, r.width, l.RowHeight());
    }
}

/// Room opened in one row for the input method's composition: the row's text right of x
/// moves right by width.
struct CRowGap {
    int64_t viewLine = -1;
    double x = 0;
    double width = 0;
};

void DrawRowRuns(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s, const CPaneRowText& row,
                 double right)
{
    const CPaneLayout& l = *s.layout;
    const double y = l.RowY(row.viewLine);
    for (size_t i = 0; i < row.runs.size(); ++i) {
        const CPaneRun& run = row.runs[i];
        if (run.x > right)
            break;
        PangoLayout* layout = s.cache->Run(context, s.font, row.viewLine, s.generation, row.textStart, row.text,
                                           run.first, run.count, i);
        DrawLayoutAt(snapshot, layout, l.WidgetX(run.x), y, TextColour);
    }
}

void DrawRows(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s, CPaneRows rows,
              const CRowGap& gap)
{
    const CPaneLayout& l = *s.layout;
    const double left = l.ScrollX(), right = l.ScrollX() + l.TextWidth();
    for (int64_t v = rows.first; v < rows.end; ++v) {
        const CPaneRowText row =
            s.rowTexts ? s.rowTexts->Row(*s.view, v, s.generation, left, right) : OVPaneRowText(*s.view, v, left, right);
        if (v != gap.viewLine) {
            DrawRowRuns(snapshot, context, s, row, right);
            continue;
        }
        const double y = l.RowY(v), gapX = l.WidgetX(gap.x);
        const graphene_rect_t before = GRAPHENE_RECT_INIT(0, float(y), float(gapX), float(l.RowHeight()));
        gtk_snapshot_push_clip(snapshot, &before);
        DrawRowRuns(snapshot, context, s, row, right);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_save(snapshot);
        const graphene_point_t shift = GRAPHENE_POINT_INIT(float(gap.width), 0);
        gtk_snapshot_translate(snapshot, &shift);
        const graphene_rect_t after = GRAPHENE_RECT_INIT(float(gapX), float(y), float(l.Width()), float(l.RowHeight()));
        gtk_snapshot_push_clip(snapshot, &after);
        DrawRowRuns(snapshot, context, s, row, right);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
    }
}

GObjectPtr<PangoLayout> PreeditLayout(PangoContext* context, const CPaneDrawState& s)
{
    auto layout = NewLayout(context, s.font, s.preedit);
    PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout.Get()));
    if (s.preeditAttrs) {
        // The clauses as the input method styles them (underlines, the selected one).
        GSList* list = pango_attr_list_get_attributes(s.preeditAttrs);
        for (GSList* l = list; l; l = l->next)
            pango_attr_list_insert(attrs, static_cast<PangoAttribute*>(l->data));
        g_slist_free(list);
    } else {
        pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    pango_layout_set_attributes(layout.Get(), attrs);
    pango_attr_list_unref(attrs);
    return layout;
}

void DrawPreedit(GtkSnapshot* snapshot, PangoLayout* layout, const CPaneDrawState& s, const CPaneRect& caret)
{
    const CPaneLayout& l = *s.layout;
    const double x = l.WidgetX(caret.x), y = l.RowY(caret.viewLine);
    DrawLayoutAt(snapshot, layout, x, y, TextColour);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, std::clamp<int>(s.preeditCursor, 0, int(s.preedit.size())), &strong, nullptr);
    FillRect(snapshot, CaretColour, x + double(strong.x) / PANGO_SCALE, y, 2, l.RowHeight());
}

}  // namespace

PangoLayout* OVNewPaneLayout(PangoContext* context, const PangoFontDescription* font, const std::string& utf8)
{
    return NewLayout(context, font, utf8).Release();
}

PangoLayout* CPaneRowCache::Run(PangoContext* context, const PangoFontDescription* font, int64_t viewLine,
                                uint64_t generation, int64_t textStart, const std::u16string& text, int32_t first,
                                int32_t count, size_t runIndex)
{
    CRow& row = m_rows[viewLine];
    if (row.generation != generation || row.textStart != textStart || row.units != text.size()) {
        row = CRow{generation, textStart, text.size(), {}};
    }
    if (row.runs.size() <= runIndex)
        row.runs.resize(runIndex + 1);
    if (!row.runs[runIndex]) {
        std::string utf8;
        OVRenderText(std::u16string_view(text).substr(size_t(first), size_t(count)), utf8);
        row.runs[runIndex] = NewLayout(context, font, utf8);
    }
    return row.runs[runIndex].Get();
}

PangoLayout* CPaneRowCache::Number(PangoContext* context, const PangoFontDescription* font, const std::u16string& text)
{
    if (m_numbers.size() > 4096)
        m_numbers.clear();
    GObjectPtr<PangoLayout>& slot = m_numbers[text];
    if (!slot) {
        std::string utf8;
        OVRenderText(text, utf8);
        slot = NewLayout(context, font, utf8);
    }
    return slot.Get();
}

void CPaneRowCache::Trim(int64_t first, int64_t end)
{
    if (m_rows.size() <= size_t(std::max<int64_t>(end - first, 0)) * 4 + 64)
        return;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first < first || it->first >= end)
            it = m_rows.erase(it);
        else
            ++it;
    }
}

void OVDrawPane(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s)
{
    const CPaneLayout& l = *s.layout;
    FillRect(snapshot, BackColour, 0, 0, l.Width(), l.Height());
    if (!s.view)
        return;
    const CPaneRows rows = l.VisibleRows();
    gtk_snapshot_save(snapshot);
    const graphene_rect_t clip = GRAPHENE_RECT_INIT(float(l.GutterWidth()), 0, float(l.Width() - l.GutterWidth()),
                                                    float(l.Height()));
    gtk_snapshot_push_clip(snapshot, &clip);
    DrawRects(snapshot, l, OVSelectionRects(*s.view, rows.first, rows.end), SelectionColour);
    const auto carets = OVCaretRects(*s.view, rows.first, rows.end);
    // The composition opens room at the caret; it is never in the document.
    GObjectPtr<PangoLayout> preedit;
    CRowGap gap;
    if (!s.preedit.empty() && !carets.empty()) {
        preedit = PreeditLayout(context, s);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(preedit.Get(), &w, &h);
        gap = {carets.back().viewLine, carets.back().x, double(w)};
    }
    DrawRows(snapshot, context, s, rows, gap);
    if (preedit)
        DrawPreedit(snapshot, preedit.Get(), s, carets.back());
    else if (s.caretShown)
        DrawRects(snapshot, l, carets, CaretColour);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
    if (s.showLineNumbers)
        DrawGutter(snapshot, context, s, rows);
    s.cache->Trim(rows.first, rows.end);
}

GBytes* OVRenderPanePNG(PangoContext* context, const CPaneDrawState& state)
{
    const CPaneLayout& l = *state.layout;
    if (l.Width() <= 0 || l.Height() <= 0)
        return nullptr;
    // Without a display the render-node types are registered here.
    g_type_ensure(GSK_TYPE_CONTAINER_NODE);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    OVDrawPane(snapshot, context, state);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return nullptr;
    GskRenderer* renderer = gsk_cairo_renderer_new();
    GErrorPtr error;
    GBytes* png = nullptr;
    if (gsk_renderer_realize(renderer, nullptr, error.Out())) {
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(l.Width()), float(l.Height()));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
        png = gdk_texture_save_to_png_bytes(texture);
        g_object_unref(texture);
        gsk_renderer_unrealize(renderer);
    }
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return png;
}

PangoContext* OVNewOffscreenPangoContext()
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    pango_context_set_round_glyph_positions(context, TRUE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 96);
    return context;
}

}  // namespace ov::gtk

#include "app/pane/gtk/pane_draw.h"

#include "app/pane/pane_geometry.h"
#include "app/pane/pane_colours.h"
#include "app/pane/pane_text.h"
#include "core/runtime/config/color_info.h"
#include "core/view/basic_view.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

namespace ov::gtk {
namespace {

constexpr GdkRGBA GutterBack{0.94f, 0.94f, 0.94f, 1.0f};
constexpr GdkRGBA GutterText{0.45f, 0.45f, 0.45f, 1.0f};
constexpr GdkRGBA GutterLine{0.80f, 0.80f, 0.80f, 1.0f};
constexpr GdkRGBA DarkGutterBack{0.16f, 0.16f, 0.16f, 1.0f};
constexpr GdkRGBA DarkGutterText{0.60f, 0.60f, 0.60f, 1.0f};
constexpr GdkRGBA DarkGutterLine{0.30f, 0.30f, 0.30f, 1.0f};
constexpr GdkRGBA SelectionColour{0.71f, 0.84f, 1.0f, 1.0f};

GdkRGBA Rgba(uint32_t bgr)
{
    return {float(bgr & 0xFF) / 255.0f, float((bgr >> 8) & 0xFF) / 255.0f, float((bgr >> 16) & 0xFF) / 255.0f, 1.0f};
}

/// The 0x00BBGGRR word of a colour (a fallback for the configuration's colours).
uint32_t Bgr(const GdkRGBA& c)
{
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c.red) | byte(c.green) << 8 | byte(c.blue) << 16;
}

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

void PushClip(GtkSnapshot* snapshot, double x, double y, double w, double h)
{
    const graphene_rect_t clip = GRAPHENE_RECT_INIT(float(x), float(y), float(w), float(h));
    gtk_snapshot_push_clip(snapshot, &clip);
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

void DrawGutter(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s,
                std::initializer_list<CPaneRows> parts)
{
    const CPaneLayout& l = *s.layout;
    const double width = l.GutterWidth();
    FillRect(snapshot, s.dark ? DarkGutterBack : GutterBack, 0, 0, width, l.Height());
    FillRect(snapshot, s.dark ? DarkGutterLine : GutterLine, width - 1, 0, 1, l.Height());
    for (const CPaneRows rows : parts) {
        const auto labels = OVGutterLabels(*s.view->m_pDoc, rows.first, rows.end, s.numberViewLines, s.format);
        for (const CGutterLabel& label : labels) {
            if (label.text.empty())
                continue;
            PangoLayout* layout = s.cache->Number(context, s.font, label.text);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(layout, &w, &h);
            const double x = width - l.ColumnWidth() / 2 - w;
            DrawLayoutAt(snapshot, layout, x, l.RowY(label.viewLine), s.dark ? DarkGutterText : GutterText);
        }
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

/// A visible row and its paint.
struct CDrawnRow {
    CPaneRowText text;
    const CPaneRowPaint* paint = nullptr;
};

/// Backgrounds of the colour runs (under the selection).
void DrawRowBacks(GtkSnapshot* snapshot, const CPaneDrawState& s, const CDrawnRow& row)
{
    const CPaneLayout& l = *s.layout;
    const double y = l.RowY(row.text.viewLine);
    for (const CPaneRowPaint::CSpan& b : row.paint->backs)
        FillRect(snapshot, Rgba(b.colour), l.WidgetX(b.x), y, b.width, l.RowHeight());
}

/// Glyph runs of several pieces of a row joined into one text node while their font and
/// colour hold (a row of cells would otherwise draw a node per cell): each run's glyphs sit
/// where the piece's layout would put them, the gap before it added to the glyph before.
class CJoinedGlyphs {
public:
    CJoinedGlyphs(GtkSnapshot* snapshot) : m_snapshot(snapshot) {}
    ~CJoinedGlyphs()
    {
        Flush();
        pango_glyph_string_free(m_glyphs);
    }
    /// Whether a layout's glyphs may be joined: one line of runs that only colour their text.
    static bool Joinable(PangoLayout* layout)
    {
        if (pango_layout_get_line_count(layout) != 1)
            return false;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        for (GSList* r = line->runs; r; r = r->next)
            if (!Plain(static_cast<PangoGlyphItem*>(r->data)))
                return false;
        return true;
    }
    /// Adds the piece's layout at (x, y) of the widget, its facts as they are now (walk: its
    /// runs read from the layout, even when the facts hold its one run); false when they say
    /// it is not joinable (the caller draws it as a layout).
    bool Add(PangoLayout* layout, const CPieceFacts& facts, double x, double y, const GdkRGBA& text, bool walk)
    {
        if (!facts.joinable)
            return false;
        const double baseline = y + double(facts.baseline) / PANGO_SCALE;
        if (facts.glyphs && !walk && facts.serial == pango_layout_get_serial(layout)) {
            // One run: its facts were taken with the layout's lines, which it still has (a
            // layout laid out again since has freed the glyphs the facts point at).
            AddRun(facts.glyphs, facts.font, facts.width, facts.coloured ? Colour(facts.colour, text) : text, x,
                   baseline);
            return true;
        }
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        int runX = 0;
        for (GSList* r = line->runs; r; r = r->next) {
            auto* run = static_cast<PangoGlyphItem*>(r->data);
            const PangoColor* own = OwnColour(run);
            const int width = pango_glyph_string_get_width(run->glyphs);
            AddRun(run->glyphs, run->item->analysis.font, width, own ? Colour(*own, text) : text,
                   x + double(runX) / PANGO_SCALE, baseline);
            runX += width;
        }
        return true;
    }
    /// The facts of a joinable layout's only run (nothing when it has more or none).
    static void TakeRunFacts(PangoLayout* layout, CPieceFacts& facts)
    {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        if (!line || !line->runs || line->runs->next)
            return;
        auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
        facts.glyphs = run->glyphs;
        facts.font = run->item->analysis.font;
        facts.width = pango_glyph_string_get_width(run->glyphs);
        const PangoColor* own = OwnColour(run);
        facts.coloured = own != nullptr;
        facts.colour = own ? *own : PangoColor{0, 0, 0};
    }
    /// Draws the joined glyphs.
    void Flush()
    {
        if (m_count == 0)
            return;
        pango_glyph_string_set_size(m_glyphs, m_count);
        const graphene_point_t offset = GRAPHENE_POINT_INIT(float(m_x), float(m_baseline));
        if (GskRenderNode* node = gsk_text_node_new(m_font.Get(), m_glyphs, &m_colour, &offset)) {
            gtk_snapshot_append_node(m_snapshot, node);
            gsk_render_node_unref(node);
        }
        m_count = 0;
        m_width = 0;
    }

private:
    /// A run whose attributes only shape it or colour it (no lines, no background), of
    /// glyphs the font has (the renderer draws a box of hex digits for the others).
    static bool Plain(const PangoGlyphItem* run)
    {
        for (int i = 0; i < run->glyphs->num_glyphs; ++i)
            if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                return false;
        for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
            const PangoAttrType type = static_cast<PangoAttribute*>(a->data)->klass->type;
            if (type != PANGO_ATTR_FOREGROUND && type != PANGO_ATTR_FONT_FEATURES)
                return false;
        }
        return true;
    }
    /// The run's own text colour (null: the row's).
    static const PangoColor* OwnColour(const PangoGlyphItem* run)
    {
        for (GSList* a = run->item->analysis.extra_attrs; a; a = a->next) {
            auto* attr = static_cast<PangoAttribute*>(a->data);
            if (attr->klass->type == PANGO_ATTR_FOREGROUND)
                return &reinterpret_cast<PangoAttrColor*>(attr)->color;
        }
        return nullptr;
    }
    static GdkRGBA Colour(const PangoColor& c, const GdkRGBA& text)
    {
        return {float(c.red) / 65535.0f, float(c.green) / 65535.0f, float(c.blue) / 65535.0f, text.alpha};
    }
    /// Adds a run's glyphs drawn from x on baseline (widget units; width in Pango units).
    void AddRun(const PangoGlyphString* glyphs, PangoFont* font, int width, const GdkRGBA& colour, double x,
                double baseline)
    {
        if (glyphs->num_glyphs == 0)
            return;
        // The gap in Pango units from the joined glyphs' end to this run.
        const double gap = m_count > 0 ? (x - m_x) * PANGO_SCALE - double(m_width) : -1;
        if (m_count == 0 || m_font.Get() != font || !gdk_rgba_equal(&m_colour, &colour) || m_baseline != baseline ||
            gap < 0 || gap != std::round(gap)) {
            Flush();
            // The font is held until the glyphs are drawn: the layout it came from may go first
            // (a label's layout leaves the kept labels while the next label is made).
            if (m_font.Get() != font)
                m_font = GObjectPtr<PangoFont>::Ref(font);
            m_colour = colour;
            m_baseline = baseline;
            m_x = x;
        } else {
            m_glyphs->glyphs[m_count - 1].geometry.width += int(gap);
            m_width += int(gap);
        }
        pango_glyph_string_set_size(m_glyphs, m_count + glyphs->num_glyphs);
        std::copy_n(glyphs->glyphs, glyphs->num_glyphs, m_glyphs->glyphs + m_count);
        std::fill_n(m_glyphs->log_clusters + m_count, glyphs->num_glyphs, 0);
        m_count += glyphs->num_glyphs;
        m_width += width;
    }
    GtkSnapshot* m_snapshot;
    PangoGlyphString* m_glyphs = pango_glyph_string_new();
    int m_count = 0;
    int m_width = 0;
    GObjectPtr<PangoFont> m_font;
    GdkRGBA m_colour{};
    double m_x = 0;
    double m_baseline = 0;
};

/// The row's text pieces and the lines Pango does not draw: dotted (1 px dots) and thick
/// (2 px) just under the baseline.
void DrawRowText(GtkSnapshot* snapshot, const CPaneDrawState& s, const CDrawnRow& row, const GdkRGBA& text,
                 double right)
{
    const CPaneLayout& l = *s.layout;
    const double y = l.RowY(row.text.viewLine);
    int baseline = 0;
    // A row of cells joins its cells' glyphs; other rows draw each piece's layout.
    std::optional<CJoinedGlyphs> joined;
    if (row.text.cellsNearView)
        joined.emplace(snapshot);
    for (const CPaneRowPaint::CPiece& piece : row.paint->pieces) {
        if (piece.x > right)
            break;
        // The facts as they are now: the row cache took them again if the layout changed.
        const CPieceFacts& facts = piece.facts;
        baseline = facts.baseline;
        const bool cut = std::isfinite(piece.clipRight) || std::isfinite(piece.clipLeft);
        if (joined && !cut && joined->Add(piece.layout.Get(), facts, l.WidgetX(piece.x), y, text, s.walkRuns))
            continue;
        if (joined)
            joined->Flush();
        if (cut) {
            // The cell's column from its left edge (glyphs' left bearings stay) to its right.
            const double from = std::isfinite(piece.clipLeft) ? piece.clipLeft : piece.x - l.RowHeight();
            const double to = std::isfinite(piece.clipRight) ? piece.clipRight : piece.x + l.TextWidth() + l.RowHeight();
            if (to <= from || piece.x >= to)
                continue;
            const graphene_rect_t area = GRAPHENE_RECT_INIT(float(l.WidgetX(from)), float(y), float(to - from),
                                                            float(l.RowHeight()));
            gtk_snapshot_push_clip(snapshot, &area);
            DrawLayoutAt(snapshot, piece.layout.Get(), l.WidgetX(piece.x), y, text);
            gtk_snapshot_pop(snapshot);
            continue;
        }
        DrawLayoutAt(snapshot, piece.layout.Get(), l.WidgetX(piece.x), y, text);
    }
    const double lineY = y + std::round(double(baseline) / PANGO_SCALE) + 1;
    for (const CPaneRowPaint::CSpan& line : row.paint->lines) {
        const GdkRGBA colour = Rgba(line.colour);
        const double x0 = l.WidgetX(line.x);
        if (line.lineKind == 6) {
            FillRect(snapshot, colour, x0, lineY, line.width, 2);
            continue;
        }
        for (double x = std::floor(x0); x < x0 + line.width; x += 2)
            FillRect(snapshot, colour, x, lineY, 1, 1);
    }
}

/// Draws one part of every row (their backgrounds or their text); the row with the
/// composition draws its part twice, clipped on either side of the room it opens.
template <class TDraw>
void DrawRowsPart(GtkSnapshot* snapshot, const CPaneDrawState& s, const std::vector<CDrawnRow>& rows,
                  const CRowGap& gap, TDraw draw)
{
    const CPaneLayout& l = *s.layout;
    for (const CDrawnRow& row : rows) {
        const int64_t v = row.text.viewLine;
        if (v != gap.viewLine) {
            draw(row);
            continue;
        }
        const double y = l.RowY(v), gapX = l.WidgetX(gap.x);
        const graphene_rect_t before = GRAPHENE_RECT_INIT(0, float(y), float(gapX), float(l.RowHeight()));
        gtk_snapshot_push_clip(snapshot, &before);
        draw(row);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_save(snapshot);
        const graphene_point_t shift = GRAPHENE_POINT_INIT(float(gap.width), 0);
        gtk_snapshot_translate(snapshot, &shift);
        const graphene_rect_t after = GRAPHENE_RECT_INIT(float(gapX), float(y), float(l.Width()), float(l.RowHeight()));
        gtk_snapshot_push_clip(snapshot, &after);
        draw(row);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
    }
}

std::vector<CDrawnRow> LayOutRows(PangoContext* context, const CPaneDrawState& s, CPaneRows rows)
{
    const CPaneLayout& l = *s.layout;
    const double left = l.ScrollX();
    // The unscrolled pass over the heading columns needs only them.
    const double right = s.headingColumnsPass ? l.FrozenWidth() : l.ScrollX() + l.TextWidth();
    const CPaneColourStamp stamp = OVPaneColourStamp(*s.view->m_pDoc, s.dark);
    std::vector<CDrawnRow> out;
    out.reserve(size_t(std::max<int64_t>(rows.end - rows.first, 0)));
    // A row laid out before an edit or a column width change (a boundary drag) is laid out
    // again with the cells it shows only; rows new to the view keep a window's width either
    // side, so sideways scrolling lays out nothing again.
    const double nearMargin = std::min(OVNearCellMargin(*s.view->m_pDoc), std::max(right - left, 0.0));
    for (int64_t v = rows.first; v < rows.end; ++v) {
        CDrawnRow row;
        const double margin = s.cache->LaidOutBefore(v, s.generation) ? nearMargin : -1;
        CPaneRowText room = s.cache->SpareRow();
        // The cells not laid out are not needed: the paint reads only the runs laid out.
        row.text = s.rowTexts ? s.rowTexts->Row(*s.view, v, s.generation, left, right, margin, &room, s.farRuns)
                              : OVPaneRowText(*s.view, v, left, right, nullptr, margin, &room, s.farRuns);
        out.push_back(std::move(row));
    }
    // Pointers into the cache are taken once every row is in it.
    for (CDrawnRow& row : out)
        row.paint = &s.cache->Row(context, s.font, *s.view, row.text, s.generation, stamp, s.lineTexts);
    return out;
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
    const GdkRGBA text = Rgba(OVPaneColours(*s.view->m_pDoc, s.dark).text);
    DrawLayoutAt(snapshot, layout, x, y, text);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, std::clamp<int>(s.preeditCursor, 0, int(s.preedit.size())), &strong, nullptr);
    FillRect(snapshot, text, x + double(strong.x) / PANGO_SCALE, y, 2, l.RowHeight());
}

}  // namespace

CPieceFacts OVPieceFacts(PangoLayout* layout)
{
    CPieceFacts facts;
    // The baseline and the lines first: the serial read after them is the one they hold for.
    facts.baseline = pango_layout_get_baseline(layout);
    facts.joinable = CJoinedGlyphs::Joinable(layout);
    if (facts.joinable)
        CJoinedGlyphs::TakeRunFacts(layout, facts);
    facts.serial = pango_layout_get_serial(layout);
    return facts;
}

PangoLayout* OVNewPaneLayout(PangoContext* context, const PangoFontDescription* font, const std::string& utf8)
{
    return NewLayout(context, font, utf8).Release();
}

namespace {

/// A cell's text passing its column's edges (by the core's widths) is cut at them (runs: the
/// row's runs laid out, in order: each piece lies in one).
void CutCells(const std::vector<const CPaneRun*>& runs, const std::vector<double>& ux, CPaneRowPaint& paint)
{
    size_t ri = 0;
    for (CPaneRowPaint::CPiece& piece : paint.pieces) {
        while (ri + 1 < runs.size() && runs[ri]->first + runs[ri]->count <= piece.first)
            ++ri;
        if (ri >= runs.size())
            continue;
        const CPaneRun& run = *runs[ri];
        if (std::isfinite(run.right) && ux[size_t(run.first + run.count)] > run.right) {
            piece.clipRight = run.right;
            piece.clipLeft = std::isfinite(run.left) ? run.left : run.x;
        }
        if (std::isfinite(run.left) && run.x < run.left - 0.01) {
            piece.clipLeft = run.left;
            piece.clipRight = std::isfinite(run.right) ? run.right : HUGE_VAL;
        }
    }
}

}  // namespace

const CPaneRowPaint& CPaneRowCache::Row(PangoContext* context, const PangoFontDescription* font,
                                        ov::CBasicView& view, const CPaneRowText& row, uint64_t generation,
                                        const CPaneColourStamp& stamp, CPaneLineTexts* lineTexts)
{
    CRow& cached = m_rows[row.viewLine];
    // A row of cells near the view serves the part of the row its cells cover.
    const auto covers = [&](const CRow& c) {
        if (!c.cellsNearView)
            return !row.cellsNearView;
        return row.cellsNearView && ((c.coverLeft <= row.shownLeft && c.coverRight >= row.shownRight) ||
                                     (row.shownLeft >= 0 && row.shownRight <= c.frozenRight));
    };
    if (cached.made && cached.generation == generation && cached.stamp == stamp && cached.textStart == row.textStart &&
        cached.units == row.text.size() && cached.openCell == row.openCell && covers(cached)) {
        // A context change that keeps the generation (font options, resolution) moves the
        // layouts' serials: their facts are taken again once, not on every frame.
        CPaneRowPaint& paint = cached.shared ? *cached.shared : cached.paint;
        RefreshFacts(paint);
        return paint;
    }
    cached = CRow{true,           generation,     stamp,          row.textStart,   row.text.size(), row.cellsNearView,
                  row.coverLeft, row.coverRight, row.frozenRight, row.openCell,    {}, {}};
    KeepLayoutsFor(context, font);
    const std::vector<CPaneColourRun> colours = OVPaneRowColours(view, row, lineTexts, stamp.dark);
    const CCharsetInfo& metrics = view.m_pDoc->m_CharsetInfo;
    const int32_t n = int32_t(row.text.size());

    // Device x of each unit's start (and of the end) from the runs' x and the core's widths;
    // a tab reaches to the next run.
    // The buffer is kept between rows and frames.
    std::vector<double>& ux = m_ux;
    // A row of cells reads the places of its drawn runs' units and ends only (each set
    // below); other rows read every unit's, the units outside the runs taking the place
    // before them.
    const bool everyUnit = !row.cellsNearView;
    if (everyUnit)
        ux.assign(size_t(n) + 1, -1.0);
    else
        ux.resize(size_t(n) + 1);
    // The runs laid out (a row of thousands of cells draws a few of them), in order.
    std::vector<const CPaneRun*>& drawn = m_drawn;
    drawn.clear();
    for (const CPaneRun& run : row.runs) {
        double x = run.x;
        const char16_t* base = row.text.data();
        const char16_t* end = base + run.first + run.count;
        if (!run.drawn) {
            // A cell far from view: its units only need a place near it, its first unit's
            // (the units after it take it below, as the units after a tab do).
            ux[size_t(run.first)] = x;
            continue;
        }
        drawn.push_back(&run);
        for (const char16_t* p = base + run.first; p < end;) {
            ux[size_t(p - base)] = x;
            double width = 0;
            const char16_t* next = metrics.GetCharWidth(p, width, end);
            for (const char16_t* q = p + 1; q < next && q < end; ++q)
                ux[size_t(q - base)] = x;  // units inside a cluster share its start
            x += width;
            p = next > p ? next : p + 1;
        }
        ux[size_t(run.first + run.count)] = x;
    }
    // Units outside the runs are tabs: each starts where the text before it ends.
    if (everyUnit) {
        if (ux[0] < 0)
            ux[0] = row.textStart == row.rowStart ? OVPaneDevX(view, CPointU{row.rowStart, row.line}, false, nullptr)
                                                  : (row.runs.empty() ? row.endX : row.runs.front().x);
        for (int32_t i = 1; i < n; ++i) {
            if (ux[size_t(i)] < 0)
                ux[size_t(i)] = ux[size_t(i) - 1];
        }
        if (ux[size_t(n)] < 0 || (n > 0 && row.text[size_t(n) - 1] == u'\t'))
            ux[size_t(n)] = std::max(row.endX, ux[size_t(n) > 0 ? size_t(n) - 1 : 0]);
    }

    // A row of cells reads only its drawn runs (their units, places, edges and units' x) and
    // its colour runs below: a row made from the same is the same paint.
    bool keepRow = false;
    if (row.cellsNearView) {
        std::string& key = m_rowKey;
        key.clear();
        const auto put = [&key](const auto& value) {
            key.append(reinterpret_cast<const char*>(&value), sizeof value);
        };
        put(uint32_t(drawn.size()));
        for (const CPaneRun* laid : drawn) {
            const CPaneRun& run = *laid;
            // A run's part of the key is sized before it is appended: a long cell gives up
            // without building a key it would throw away.
            if (key.size() + 40 + 10 * size_t(run.count) > KeptRowKeyBytes) {
                key.resize(KeptRowKeyBytes + 1);
                break;
            }
            put(run.first);
            put(run.count);
            put(run.x);
            put(run.left);
            put(run.right);
            key.append(reinterpret_cast<const char*>(ux.data() + run.first), (size_t(run.count) + 1) * sizeof(double));
            key.append(reinterpret_cast<const char*>(row.text.data() + run.first), size_t(run.count) * sizeof(char16_t));
        }
        for (size_t k = 0; k < colours.size() && key.size() <= KeptRowKeyBytes; ++k) {
            const CPaneColourRun& c = colours[k];
            put(c.first);
            put(c.count);
            put(c.text);
            put(c.back);
            put(c.lineColour);
            put(uint8_t(uint8_t(c.ownBack) | uint8_t(c.bold) << 1 | uint8_t(c.italic) << 2));
            put(c.lineKind);
        }
        if (key.size() <= KeptRowKeyBytes) {
            if (std::shared_ptr<CPaneRowPaint> kept = KeptRow(key)) {
                RefreshFacts(*kept);
                ++m_keptRowsServed;
                cached.shared = std::move(kept);
                return *cached.shared;
            }
            keepRow = true;
        }
        cached.shared = std::make_shared<CPaneRowPaint>();
    }
    CPaneRowPaint& paint = cached.shared ? *cached.shared : cached.paint;

    // The colour runs: backgrounds and lines as spans, the rest as attributes of the pieces;
    // in a row of cells each span stays inside its cell's column.
    const auto addSpans = [&](const CPaneColourRun& c, int32_t a, int32_t z, double left, double right) {
        const double x0 = std::max(ux[size_t(a)], left), x1 = std::min(ux[size_t(z)], right);
        if (x1 <= x0)
            return;
        if (c.ownBack)
            paint.backs.push_back({x0, x1 - x0, c.back, 0});
        if (c.lineKind == 5 || c.lineKind == 6)
            paint.lines.push_back({x0, x1 - x0, c.lineColour, c.lineKind});
    };
    if (row.cellsNearView) {
        size_t first = 0;
        for (const CPaneRun* laid : drawn) {
            const CPaneRun& run = *laid;
            const int32_t runEnd = run.first + run.count;
            while (first < colours.size() && colours[first].first + colours[first].count <= run.first)
                ++first;
            for (size_t k = first; k < colours.size() && colours[k].first < runEnd; ++k)
                addSpans(colours[k], std::max(colours[k].first, run.first),
                         std::min(colours[k].first + colours[k].count, runEnd), run.left, run.right);
        }
    } else {
        for (const CPaneColourRun& c : colours)
            addSpans(c, c.first, c.first + c.count, -HUGE_VAL, HUGE_VAL);
    }
    size_t ci = 0;
    std::string key;
    for (const CPaneRun* laid : drawn) {
        const CPaneRun& run = *laid;
        // A run is cut where the font style changes, so each face starts at the core's x.
        int32_t start = run.first;
        const int32_t runEnd = run.first + run.count;
        while (start < runEnd) {
            while (ci < colours.size() && colours[ci].first + colours[ci].count <= start)
                ++ci;
            int32_t stop = runEnd;
            size_t k = ci;
            for (; k < colours.size() && colours[k].first < runEnd; ++k) {
                const CPaneColourRun& c = colours[k];
                if (c.first > start && (c.bold != colours[ci].bold || c.italic != colours[ci].italic) &&
                    ux[size_t(c.first)] > ux[size_t(c.first) - 1]) {
                    stop = c.first;
                    break;
                }
            }
            std::string& utf8 = m_pieceText;
            std::vector<uint32_t>& bytes = m_pieceBytes;
            utf8.clear();
            OVRenderText(std::u16string_view(row.text).substr(size_t(start), size_t(stop - start)), utf8, &bytes);
            // The key of a piece short enough to keep: the text, then each colour run's bytes
            // and style.
            const bool keep = utf8.size() <= KeptPieceBytes;
            if (keep)
                key.assign(utf8);
            else
                key.clear();
            for (size_t j = ci; keep && j < colours.size() && colours[j].first < stop; ++j) {
                const CPaneColourRun& c = colours[j];
                const int32_t a = std::max(c.first, start) - start, z = std::min(c.first + c.count, stop) - start;
                if (z <= a)
                    continue;
                const uint32_t fields[] = {bytes[size_t(a)], bytes[size_t(z)], c.text, c.lineColour,
                                           uint32_t(c.bold) | uint32_t(c.italic) << 1 | uint32_t(c.lineKind) << 2};
                key.push_back('\0');
                key.append(reinterpret_cast<const char*>(fields), sizeof fields);
            }
            if (const CKept* kept = keep ? KeptLayout(key) : nullptr) {
                paint.pieces.push_back({start, ux[size_t(start)], GObjectPtr<PangoLayout>::Ref(kept->layout.Get()),
                                        -HUGE_VAL, HUGE_VAL, kept->facts});
                start = stop;
                continue;
            }
            GObjectPtr<PangoLayout> layout = NewLayout(context, font, utf8);
            if (!colours.empty()) {
                PangoAttrList* attrs = pango_attr_list_copy(pango_layout_get_attributes(layout.Get()));
                for (size_t j = ci; j < colours.size() && colours[j].first < stop; ++j) {
                    const CPaneColourRun& c = colours[j];
                    const int32_t a = std::max(c.first, start) - start, z = std::min(c.first + c.count, stop) - start;
                    if (z <= a)
                        continue;
                    const guint from = bytes[size_t(a)], to = bytes[size_t(z)];
                    const auto add = [&](PangoAttribute* attr) {
                        attr->start_index = from;
                        attr->end_index = to;
                        pango_attr_list_insert(attrs, attr);
                    };
                    const auto channel = [](uint32_t bgr, int shift) { return guint16(((bgr >> shift) & 0xFF) * 257); };
                    add(pango_attr_foreground_new(channel(c.text, 0), channel(c.text, 8), channel(c.text, 16)));
                    if (c.bold)
                        add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
                    if (c.italic)
                        add(pango_attr_style_new(PANGO_STYLE_ITALIC));
                    if (c.lineKind == 1 || c.lineKind == 4) {
                        add(pango_attr_underline_new(c.lineKind == 1 ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_ERROR));
                        add(pango_attr_underline_color_new(channel(c.lineColour, 0), channel(c.lineColour, 8),
                                                           channel(c.lineColour, 16)));
                    }
                }
                pango_layout_set_attributes(layout.Get(), attrs);
                pango_attr_list_unref(attrs);
            }
            const CPieceFacts facts = OVPieceFacts(layout.Get());
            if (keep)
                KeepLayout(key, utf8.size(), layout.Get(), facts);
            paint.pieces.push_back({start, ux[size_t(start)], std::move(layout), -HUGE_VAL, HUGE_VAL, facts});
            start = stop;
        }
    }
    CutCells(drawn, ux, paint);
    if (keepRow)
        KeepRow(m_rowKey, cached.shared);
    return paint;
}

void CPaneRowCache::RefreshFacts(CPaneRowPaint& paint)
{
    for (CPaneRowPaint::CPiece& piece : paint.pieces)
        if (piece.facts.serial != pango_layout_get_serial(piece.layout.Get()))
            piece.facts = OVPieceFacts(piece.layout.Get());
}

std::shared_ptr<CPaneRowPaint> CPaneRowCache::KeptRow(const std::string& key)
{
    const std::shared_ptr<CPaneRowPaint>* kept = m_keptRows.Find(key);
    return kept ? *kept : nullptr;
}

void CPaneRowCache::KeepRow(const std::string& key, const std::shared_ptr<CPaneRowPaint>& paint)
{
    // A paint holds its layouts whether or not the kept layouts still hold them, so each is
    // counted whole: the fixed part and the glyphs of each of its layouts, its spans and key.
    size_t bytes = 256 + 2 * key.size() + 32 * (paint->backs.size() + paint->lines.size());
    for (const CPaneRowPaint::CPiece& piece : paint->pieces)
        bytes += 1024 + 48 * std::strlen(pango_layout_get_text(piece.layout.Get()));
    if (std::shared_ptr<CPaneRowPaint>* slot = m_keptRows.Add(key, bytes, m_mostKeptRows, KeptRowBytes))
        *slot = paint;
}

void CPaneRowCache::KeepLayoutsFor(PangoContext* context, const PangoFontDescription* font)
{
    // The kept layouts hold for one context in one state and one font.
    if (m_layoutContext == context && m_layoutSerial == pango_context_get_serial(context) && m_layoutFont &&
        pango_font_description_equal(m_layoutFont.get(), font))
        return;
    ForgetLayouts();
    m_numbers.clear();
    m_layoutContext = context;
    m_layoutSerial = pango_context_get_serial(context);
    m_layoutFont.reset(pango_font_description_copy(font));
}

const CPaneRowCache::CKept* CPaneRowCache::KeptLayout(const std::string& key)
{
    CKept* found = m_layouts.Find(key);
    if (!found)
        return nullptr;
    CKept& kept = *found;
    // KeepLayoutsFor forgets the kept layouts when their context changes, so this holds
    // today; it stays so that a layout changed another way never serves stale facts.
    if (kept.facts.serial != pango_layout_get_serial(kept.layout.Get()))
        kept.facts = OVPieceFacts(kept.layout.Get());
    return &kept;
}

void CPaneRowCache::KeepLayout(const std::string& key, size_t textBytes, PangoLayout* layout,
                               const CPieceFacts& facts)
{
    // A layout's memory grows with its glyphs (glyph, cluster and character entries) over a
    // fixed part (the layout, its line, its runs and attributes).
    const size_t bytes = 1024 + key.size() + 48 * textBytes;
    // The layouts are bounded by their bytes alone.
    if (CKept* slot = m_layouts.Add(key, bytes, SIZE_MAX, m_keptBudget)) {
        slot->layout = GObjectPtr<PangoLayout>::Ref(layout);
        slot->facts = facts;
    }
}

void CPaneRowCache::ForgetLayouts()
{
    m_keptRows.Clear();
    m_layouts.Clear();
}

PangoLayout* CPaneRowCache::Number(PangoContext* context, const PangoFontDescription* font, const std::u16string& text)
{
    KeepLayoutsFor(context, font);
    if (m_numbers.size() > 4096)
        m_numbers.clear();
    CNumber& slot = m_numbers[text];
    if (!slot.layout) {
        std::string utf8;
        OVRenderText(text, utf8);
        slot.layout = NewLayout(context, font, utf8);
    }
    return slot.layout.Get();
}

const CPaneRowCache::CNumber& CPaneRowCache::Label(PangoContext* context, const PangoFontDescription* font,
                                                   const std::u16string& text)
{
    PangoLayout* layout = Number(context, font, text);
    CNumber& slot = m_numbers[text];
    if (slot.facts.serial == 0 || slot.facts.serial != pango_layout_get_serial(layout)) {
        pango_layout_get_pixel_extents(layout, &slot.ink, &slot.logical);
        slot.facts = OVPieceFacts(layout);
    }
    return slot;
}

namespace {

/// The room of a row's buffers in bytes.
size_t RowRoom(const CPaneRowText& row)
{
    return row.text.capacity() * sizeof(char16_t) + row.runs.capacity() * sizeof(CPaneRun);
}

}  // namespace

CPaneRowText CPaneRowCache::SpareRow()
{
    if (m_spareRows.empty())
        return {};
    CPaneRowText row = std::move(m_spareRows.back());
    m_spareRows.pop_back();
    m_spareBytes -= RowRoom(row);
    return row;
}

void CPaneRowCache::KeepSpareRow(CPaneRowText&& row)
{
    // A few pages of rows of modest room: a row that read a huge line gives its room back.
    const size_t room = RowRoom(row);
    if (m_spareRows.size() >= MostSpareRows || room > MostSpareBytes - m_spareBytes)
        return;
    m_spareBytes += room;
    m_spareRows.push_back(std::move(row));
}

void CPaneRowCache::CutSpareRows(size_t rows)
{
    while (m_spareRows.size() > rows) {
        m_spareBytes -= RowRoom(m_spareRows.back());
        m_spareRows.pop_back();
    }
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

namespace {

template <class T>
void Append(std::vector<T>& to, std::vector<T> more)
{
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

/// One-pixel outlines of rectangles.
void OutlineRects(GtkSnapshot* snapshot, const CPaneLayout& l, const std::vector<CPaneRect>& rects,
                  const GdkRGBA& colour)
{
    for (const CPaneRect& r : rects) {
        const double y = l.RowY(r.viewLine);
        if (y == CPaneLayout::NoRow)
            continue;
        const double x = l.WidgetX(r.x), h = l.RowHeight();
        FillRect(snapshot, colour, x, y, r.width, 1);
        FillRect(snapshot, colour, x, y + h - 1, r.width, 1);
        FillRect(snapshot, colour, x, y, 1, h);
        FillRect(snapshot, colour, x + r.width - 1, y, 1, h);
    }
}

/// The outline of a block of rows' rectangles: their sides on every row, the top edge on a
/// row with none above it, the bottom edge on a row with none below.
void OutlineBlock(GtkSnapshot* snapshot, const CPaneLayout& l, const std::vector<CPaneRect>& rects,
                  const GdkRGBA& colour)
{
    std::set<int64_t> rows;
    for (const CPaneRect& r : rects)
        rows.insert(r.viewLine);
    for (const CPaneRect& r : rects) {
        const double y = l.RowY(r.viewLine);
        if (y == CPaneLayout::NoRow)
            continue;
        const double x = l.WidgetX(r.x), h = l.RowHeight(), w = std::max(r.width, 2.0);
        FillRect(snapshot, colour, x, y, 2, h);
        FillRect(snapshot, colour, x + w - 2, y, 2, h);
        if (!rows.count(r.viewLine - 1))
            FillRect(snapshot, colour, x, y, w, 2);
        if (!rows.count(r.viewLine + 1))
            FillRect(snapshot, colour, x, y + h - 2, w, 2);
    }
}

/// The fill handle at the selection's corner and, after a fill that can still be changed,
/// the options button beside it.
void DrawFillHandle(GtkSnapshot* snapshot, const CPaneDrawState& s, const GdkRGBA& border, const GdkRGBA& back)
{
    const CPaneLayout& l = *s.layout;
    const CPaneFillHandle handle = OVFillHandle(*s.view);
    if (!handle.shown)
        return;
    const double row = l.RowY(handle.viewLine);
    if (row == CPaneLayout::NoRow)
        return;
    const double x = l.WidgetX(handle.x), y = row + l.RowHeight();
    const double half = FillHandleHalf;
    FillRect(snapshot, back, x - half - 1, y - half - 1, 2 * half + 2, 2 * half + 2);
    FillRect(snapshot, border, x - half, y - half, 2 * half, 2 * half);
    if (!s.fillOptionsShown)
        return;
    const double bx = x + FillOptionsOffset, by = y + FillOptionsOffset / 2;
    FillRect(snapshot, border, bx, by, FillOptionsWidth, FillOptionsHeight);
    FillRect(snapshot, back, bx + 1, by + 1, FillOptionsWidth - 2, FillOptionsHeight - 2);
    // A small table with a downward mark: the menu of how the cells were filled.
    for (int i = 0; i < 3; ++i)
        FillRect(snapshot, border, bx + 3, by + 3 + 3 * i, 6, 2);
    for (int i = 0; i < 3; ++i)
        FillRect(snapshot, border, bx + 11 + i, by + 5 + i, 5 - 2 * i, 1);
}

/// Separated values: the heading rows' background, and a line at each visible column's
/// right edge down the rows drawn.
void DrawColumnsUnder(GtkSnapshot* snapshot, const CPaneDrawState& s, int64_t frozen, double bottom)
{
    const CPaneLayout& l = *s.layout;
    const CDocCore& doc = *s.view->m_pDoc;
    if (frozen > 0)
        FillRect(snapshot, Rgba(OVPaneItemColour(doc, ovColorHeadings, true, 0xE8E8E8)), l.GutterWidth(),
                 l.TextTop(), l.Width() - l.GutterWidth(), double(frozen) * l.RowHeight());
    const GdkRGBA line = Rgba(OVPaneItemColour(doc, ovColorVerticalSeparator, false, 0xC0C0C0));
    // Only the lines inside the pane (the text area's clip hides the others): a document of
    // thousands of columns would add a node for each.
    for (const double x : OVColumnBoundaries(*s.view)) {
        const double at = l.WidgetX(x) - 1;
        if (at + 1 > 0 && at < l.Width())
            FillRect(snapshot, line, at, l.TextTop(), 1, bottom - l.TextTop());
    }
}

/// Separated values: the band of column headings above the rows, each visible column's
/// label centred over it (a selected whole column's label in the selected heading colour),
/// a line at each column's right edge; the heading columns' labels stay unscrolled. The
/// configuration's heading colours (text and background), selected heading background and
/// column line colour paint it; where it leaves them to the system, the gutter's.
void DrawHeadingBand(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s)
{
    const CPaneLayout& l = *s.layout;
    const CDocCore& doc = *s.view->m_pDoc;
    const double top = CPaneLayout::Inset, height = l.HeaderHeight();
    const double left = l.GutterWidth();
    const GdkRGBA back = Rgba(OVPaneItemColour(doc, ovColorRuler, true, Bgr(s.dark ? DarkGutterBack : GutterBack)));
    const GdkRGBA text = Rgba(OVPaneItemColour(doc, ovColorRuler, false, Bgr(s.dark ? DarkGutterText : GutterText)));
    const GdkRGBA line =
        Rgba(OVPaneItemColour(doc, ovColorVerticalSeparator, false, Bgr(s.dark ? DarkGutterLine : GutterLine)));
    const GdkRGBA selected = Rgba(OVPaneItemColour(doc, ovColorRulerSel, true, Bgr(SelectionColour)));
    FillRect(snapshot, back, left, 0, l.Width() - left, l.TextTop());
    FillRect(snapshot, s.dark ? DarkGutterLine : GutterLine, left, l.TextTop() - 1, l.Width() - left, 1);
    const double frozen = l.FrozenWidth();
    const std::vector<CPaneHeading> labels =
        OVColumnHeadings(*s.view, l.ScrollX() + frozen, l.ScrollX() + l.TextWidth(), frozen);
    // A label whose glyphs' ink stays inside its column, left of the column's line, needs no
    // clip of its own: its glyphs join the other labels' (one text node, not a layout each).
    auto draw = [&](CJoinedGlyphs& joined, const CPaneHeading& h, double x0, double x1) {
        const CPaneRowCache::CNumber& label = s.cache->Label(context, s.font, h.text);
        const double x = std::round((x0 + x1 - label.logical.width) / 2);
        const bool inside = !s.clipLabels && x + label.ink.x >= x0 && x + label.ink.x + label.ink.width <= x1 - 1 &&
                            top + label.ink.y >= 0 && top + label.ink.y + label.ink.height <= l.TextTop();
        if (h.selected)
            FillRect(snapshot, selected, x0, top, std::max(x1 - x0, 0.0), height);
        if (inside && joined.Add(label.layout.Get(), label.facts, x, top, text, false)) {
            if (x1 - 1 >= x0)
                FillRect(snapshot, line, x1 - 1, top, 1, height);
            return;
        }
        PushClip(snapshot, x0, 0, std::max(x1 - x0, 0.0), l.TextTop());
        DrawLayoutAt(snapshot, label.layout.Get(), x, top, text);
        FillRect(snapshot, line, x1 - 1, top, 1, height);
        gtk_snapshot_pop(snapshot);
    };
    // The scrolled labels right of the heading columns, then the heading columns' over them.
    PushClip(snapshot, l.TextLeft() + frozen, 0, std::max(l.TextWidth() - frozen, 0.0) + CPaneLayout::Inset,
             l.TextTop());
    {
        CJoinedGlyphs joined(snapshot);
        for (const CPaneHeading& h : labels)
            if (h.right > frozen)
                draw(joined, h, l.WidgetX(h.left), l.WidgetX(h.right));
    }
    gtk_snapshot_pop(snapshot);
    CJoinedGlyphs joined(snapshot);
    for (const CPaneHeading& h : labels)
        if (h.left < frozen)
            draw(joined, h, l.TextLeft() + h.left, l.TextLeft() + std::min(h.right, frozen));
}

}  // namespace

namespace {

/// The text area of the heading rows and of the rows that scroll: run backgrounds, the
/// selection (or the selected cells), the text, the active cell and the carets.
void DrawTextArea(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s, CPaneRows frozen,
                  CPaneRows rows)
{
    const CPaneLayout& l = *s.layout;
    const CPaneColours colours = OVPaneColours(*s.view->m_pDoc, s.dark);
    if (s.rowTexts)
        s.rowTexts->KeepCutsFor(rows.first, rows.end, frozen.first, frozen.end);
    // Room for the kept paints of the rows about to be drawn (both passes and as many again).
    s.cache->KeepRowsFor(size_t(std::max<int64_t>(0, frozen.end - frozen.first)) +
                         size_t(std::max<int64_t>(0, rows.end - rows.first)));
    std::vector<CDrawnRow> drawn = LayOutRows(context, s, frozen);
    Append(drawn, LayOutRows(context, s, rows));
    std::vector<CPaneRect> carets = OVCaretRects(*s.view, frozen.first, frozen.end);
    Append(carets, OVCaretRects(*s.view, rows.first, rows.end));
    std::vector<CPaneRect> selection = OVSelectionRects(*s.view, frozen.first, frozen.end);
    Append(selection, OVSelectionRects(*s.view, rows.first, rows.end));
    CPaneCells cells = OVCellRects(*s.view, frozen.first, frozen.end);
    {
        CPaneCells more = OVCellRects(*s.view, rows.first, rows.end);
        Append(cells.selected, std::move(more.selected));
        Append(cells.active, std::move(more.active));
    }
    // The composition opens room at the caret; it is never in the document.
    GObjectPtr<PangoLayout> preedit;
    CRowGap gap;
    if (!s.preedit.empty() && !carets.empty()) {
        preedit = PreeditLayout(context, s);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(preedit.Get(), &w, &h);
        gap = {carets.back().viewLine, carets.back().x, double(w)};
    }
    if (s.view->m_pDoc->m_nCsvMode != 0) {
        const int64_t shown = frozen.end - frozen.first + rows.end - rows.first;
        const double bottom = std::min<double>(l.Height(), l.TextTop() + double(shown) * l.RowHeight());
        DrawColumnsUnder(snapshot, s, frozen.end, bottom);
    }
    DrawRowsPart(snapshot, s, drawn, gap, [&](const CDrawnRow& row) { DrawRowBacks(snapshot, s, row); });
    DrawRects(snapshot, l, selection, SelectionColour);
    DrawRects(snapshot, l, cells.selected, SelectionColour);
    const GdkRGBA text = Rgba(colours.text);
    const double right = l.ScrollX() + l.TextWidth();
    DrawRowsPart(snapshot, s, drawn, gap, [&](const CDrawnRow& row) { DrawRowText(snapshot, s, row, text, right); });
    const GdkRGBA border = Rgba(OVPaneItemColour(*s.view->m_pDoc, ovColorCellBorder, false, 0x404040));
    OutlineRects(snapshot, l, cells.active, border);
    if (s.fillDrag)
        OutlineBlock(snapshot, l, cells.selected.empty() ? selection : cells.selected, border);
    DrawFillHandle(snapshot, s, border, Rgba(colours.back));
    if (s.dropShown) {
        std::vector<CPaneRect> drop = OVCellDropRects(*s.view, s.dropTarget, s.dropSide, frozen.first, frozen.end);
        Append(drop, OVCellDropRects(*s.view, s.dropTarget, s.dropSide, rows.first, rows.end));
        OutlineRects(snapshot, l, drop, border);
    }
    if (preedit)
        DrawPreedit(snapshot, preedit.Get(), s, carets.back());
    else if (s.caretShown)
        DrawRects(snapshot, l, carets, Rgba(colours.text));
    for (CDrawnRow& row : drawn)
        s.cache->KeepSpareRow(std::move(row.text));
    // Only as many as this frame drew: a shorter view gives back the room of the rows it lost.
    s.cache->CutSpareRows(drawn.size());
}

}  // namespace

void OVDrawPane(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& s)
{
    const CPaneLayout& l = *s.layout;
    if (!s.view) {
        FillRect(snapshot, Rgba(OVSystemPaneColours(s.dark).back), 0, 0, l.Width(), l.Height());
        return;
    }
    const CPaneColours colours = OVPaneColours(*s.view->m_pDoc, s.dark);
    FillRect(snapshot, Rgba(colours.back), 0, 0, l.Width(), l.Height());
    const CPaneRows rows = l.VisibleRows();
    // Heading lines stay at the top: they are drawn with the rows that scroll under them.
    const CPaneRows frozen{0, l.FrozenRows()};
    PushClip(snapshot, l.GutterWidth(), 0, l.Width() - l.GutterWidth(), l.Height());
    DrawTextArea(snapshot, context, s, frozen, rows);
    gtk_snapshot_pop(snapshot);
    // Heading columns stay at the left: drawn again unscrolled over the text scrolled under them.
    if (l.FrozenWidth() > 0 && l.ScrollX() > 0) {
        CPaneLayout fixed = l;
        fixed.SetScrollX(0);
        CPaneDrawState f = s;
        f.layout = &fixed;
        f.headingColumnsPass = true;
        PushClip(snapshot, l.GutterWidth(), 0, CPaneLayout::Inset + l.FrozenWidth(), l.Height());
        FillRect(snapshot, Rgba(colours.back), l.GutterWidth(), 0, CPaneLayout::Inset + l.FrozenWidth(), l.Height());
        FillRect(snapshot, Rgba(OVPaneItemColour(*s.view->m_pDoc, ovColorHeadings, true, 0xE8E8E8)), l.TextLeft(),
                 l.TextTop(), l.FrozenWidth(), l.Height());
        DrawTextArea(snapshot, context, f, frozen, rows);
        gtk_snapshot_pop(snapshot);
    }
    if (l.HeaderHeight() > 0)
        DrawHeadingBand(snapshot, context, s);
    if (s.showLineNumbers)
        DrawGutter(snapshot, context, s, {frozen, rows});
    s.cache->Trim(std::min(frozen.first, rows.first), rows.end);
}

GBytes* OVRenderSnapshotPNG(const std::function<void(GtkSnapshot*)>& draw, double width, double height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // Without a display the render-node types are registered here.
    g_type_ensure(GSK_TYPE_CONTAINER_NODE);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    draw(snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return nullptr;
    GskRenderer* renderer = gsk_cairo_renderer_new();
    GErrorPtr error;
    GBytes* png = nullptr;
    if (gsk_renderer_realize(renderer, nullptr, error.Out())) {
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
        png = gdk_texture_save_to_png_bytes(texture);
        g_object_unref(texture);
        gsk_renderer_unrealize(renderer);
    }
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return png;
}

GBytes* OVRenderPanePNG(PangoContext* context, const CPaneDrawState& state)
{
    const CPaneLayout& l = *state.layout;
    return OVRenderSnapshotPNG([&](GtkSnapshot* snapshot) { OVDrawPane(snapshot, context, state); }, l.Width(),
                               l.Height());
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

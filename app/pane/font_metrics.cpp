/*
 * Measures a font once and turns the result into the per-unit widths a document lays its text out
 * with. WidthsOfFont makes the table under the cache lock, its constructor taking the line metrics
 * at once, and a detached thread then fills the advances. The fill works in local vectors and
 * publishes them under m_mutex together with m_bReady, which Wait blocks on. OVInstallMetrics
 * waits for that before it copies widths into a CCharsetInfo; in proportional mode it also hands
 * over MeasureCluster, which keeps its own Pango layout under a second mutex.
 */
#include "app/pane/font_metrics.h"

#include "app/pane/pane_text.h"
#include "app/shell/crash/crash_reporter.h"
#include "core/document/layout/charset_info.h"

#include <hb.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <utility>

namespace {

/// A Pango font map, context and loaded font of one family and pixel size, owned together.
struct CPangoFont {
    CPangoFont(const std::string& family, double pixels)
    {
        map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(map);
        // Glyph positions rounded to whole pixels, as the text is drawn and as the table holds them.
        pango_context_set_round_glyph_positions(context, TRUE);
        desc = pango_font_description_from_string(family.c_str());
        pango_font_description_set_absolute_size(desc, pixels * PANGO_SCALE);
        pango_context_set_font_description(context, desc);
        font = pango_font_map_load_font(map, context, desc);
    }
    ~CPangoFont()
    {
        // The font map may have found no font to load, which leaves this null.
        if (font)
            g_object_unref(font);
        pango_font_description_free(desc);
        g_object_unref(context);
        g_object_unref(map);
    }
    CPangoFont(const CPangoFont&) = delete;
    CPangoFont& operator=(const CPangoFont&) = delete;

    /// Logical width of a UTF-8 text in pixels.
    double TextWidth(const std::string& utf8) const
    {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        return double(logical.width) / PANGO_SCALE;
    }

    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoFontDescription* desc = nullptr;
    PangoFont* font = nullptr;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Glyphs of units [0, 65536) in one batch per run of units the face has; the units it lacks
/// stay 0 in found.
void NominalGlyphs(hb_font_t* hb, std::vector<hb_codepoint_t>& glyphs, std::vector<uint8_t>& found)
{
    std::vector<hb_codepoint_t> units(65536);
    for (uint32_t c = 0; c < 65536; ++c)
        units[c] = c;
    glyphs.assign(65536, 0);
    found.assign(65536, 0);
    uint32_t at = 0;
    // If the face has units 0 to 4 but not 5, the first call returns 5, marks those five and moves
    // at to 6. A run that reaches the end leaves at on 65537, which ends the loop too.
    while (at < 65536) {
        const unsigned done = hb_font_get_nominal_glyphs(hb, 65536 - at, &units[at], sizeof(hb_codepoint_t),
                                                         &glyphs[at], sizeof(hb_codepoint_t));
        for (uint32_t i = 0; i < done; ++i)
            found[at + i] = 1;
        // The batch stops at the first unit without a glyph: skip it.
        at += done + 1;
    }
}

// These units get no fallback lookup and keep their cell width: C0 controls, DEL with the C1
// controls, and surrogate halves, which are no characters by themselves.
bool IsSurrogateOrControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000); }

std::mutex g_cacheMutex;
// Guarded by g_cacheMutex. Nothing removes an entry, so a table once made stays for the rest of
// the process.
std::map<std::pair<std::string, double>, std::shared_ptr<COVFontWidths>> g_cache;

}  // namespace

// Only the line metrics are ready after construction. WidthsOfFont is what starts Fill, so Wait on
// an object made directly would never return.
COVFontWidths::COVFontWidths(std::string family, double points) : m_strFamily(std::move(family)), m_dPoints(points)
{
    MeasureLine();
}

COVFontWidths::~COVFontWidths()
{
    if (m_pMeasureLayout)
        g_object_unref(G_OBJECT(m_pMeasureLayout));
}

void COVFontWidths::MeasureLine()
{
    CPangoFont font(m_strFamily, Pixels());
    PangoFontMetrics* metrics = pango_context_get_metrics(font.context, font.desc, nullptr);
    const int ascent = pango_font_metrics_get_ascent(metrics);
    const int descent = pango_font_metrics_get_descent(metrics);
    pango_font_metrics_unref(metrics);
    m_nAscent = int32_t(std::ceil(double(ascent) / PANGO_SCALE));
    // The sum is rounded up once, not each part: 12.4 and 3.3 give 16, where separate rounding
    // would give 17. The floor of 1 keeps the height from being zero.
    m_nLineHeight = std::max<int32_t>(int32_t(std::ceil(double(ascent + descent) / PANGO_SCALE)), 1);
    m_dColumnWidth = std::max(std::round(font.TextWidth("0")), 1.0);
    if (font.font) {
        PangoFontFace* face = pango_font_get_face(font.font);
        PangoFontFamily* fam = face ? pango_font_face_get_family(face) : nullptr;
        // A face without a family counts as monospaced, and with no font loaded the member keeps
        // its default of true.
        m_bMonospace = fam ? pango_font_family_is_monospace(fam) != 0 : true;
    }
}

// Units the primary face lacks take the advance of the face Pango falls back to for them
// (the one it draws them with); a unit no face has keeps its cells.
void COVFontWidths::FallbackWidths(const void* fontPtr, const std::vector<uint8_t>& found, std::vector<float>& widths)
{
    const auto& font = *static_cast<const CPangoFont*>(fontPtr);
    PangoFontset* fontset = pango_font_map_load_fontset(font.map, font.context, font.desc, pango_language_get_default());
    if (!fontset)
        return;
    for (uint32_t c = 0; c < 65536; ++c) {
        if (found[c] || IsSurrogateOrControl(c))
            continue;
        // This returns a reference of its own, so each pass that gets a font has to release it.
        PangoFont* fallback = pango_fontset_get_font(fontset, c);
        if (!fallback)
            continue;
        hb_font_t* hb = pango_font_get_hb_font(fallback);
        hb_codepoint_t glyph = 0;
        int xScale = 0, yScale = 0;
        if (hb)
            hb_font_get_scale(hb, &xScale, &yScale);
        // At 13.33 pixels and an x scale of 13653, an advance of 8192 becomes 8 pixels. When a
        // check here fails, the cell width that Fill stored stays.
        if (hb && xScale > 0 && hb_font_get_nominal_glyph(hb, c, &glyph))
            widths[c] = float(std::round(double(hb_font_get_glyph_h_advance(hb, glyph)) * Pixels() / xScale));
        g_object_unref(fallback);
    }
    g_object_unref(fontset);
}

void COVFontWidths::Fill()
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<float> widths(65536);
    std::vector<uint8_t> found;
    {
        // Its own font map: Pango's objects are not shared between threads.
        CPangoFont font(m_strFamily, Pixels());
        hb_font_t* hb = font.font ? pango_font_get_hb_font(font.font) : nullptr;
        std::vector<hb_codepoint_t> glyphs;
        std::vector<hb_position_t> advances(65536, 0);
        if (hb) {
            NominalGlyphs(hb, glyphs, found);
            // Units the face lacks go in as glyph 0; the advance that comes back for them is
            // ignored below because their found entry is 0.
            hb_font_get_glyph_h_advances(hb, 65536, glyphs.data(), sizeof(hb_codepoint_t), advances.data(),
                                         sizeof(hb_position_t));
        } else {
            // Without a HarfBuzz font every unit counts as missing, so widths start from cells and
            // FallbackWidths may replace them.
            found.assign(65536, 0);
        }
        // Pango scales its faces to its own units: the x scale is the pixel size in them.
        int xScale = 0, yScale = 0;
        if (hb)
            hb_font_get_scale(hb, &xScale, &yScale);
        const double scale = xScale > 0 ? Pixels() / xScale : 0;
        for (uint32_t c = 0; c < 65536; ++c) {
            const char16_t unit = char16_t(c);
            const double cells = CCharsetInfo::ClusterCells(&unit, &unit + 1);
            // Whole pixels: the renderer advances each glyph by its rounded width, so the
            // core's sums of these widths are where the glyphs are drawn.
            widths[c] = found[c] && scale > 0 ? float(std::round(double(advances[c]) * scale))
                                              : float(cells * m_dColumnWidth);
        }
        FallbackWidths(&font, found, widths);
    }
    // The slow work is done by now, so the lock is held only to publish. Nothing writes the table
    // after m_bReady is set, which is why Widths can be read without the lock once Wait has
    // returned.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_afWidths = std::move(widths);
    m_abMissing.assign(65536, 0);
    for (uint32_t c = 0; c < 65536; ++c)
        m_abMissing[c] = found[c] ? 0 : 1;
    m_dFillMs = MillisecondsSince(start);
    m_bReady = true;
    m_ready.notify_all();
}

std::shared_ptr<COVFontWidths> COVFontWidths::WidthsOfFont(const std::string& family, double points)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& slot = g_cache[{family, points}];
    // Testing and creating under one lock gives callers that ask for the same family and size at
    // the same time one object and one fill.
    if (!slot) {
        slot = std::make_shared<COVFontWidths>(family, points);
        // The thread holds its own shared pointer, so the object outlives the detached fill
        // whatever callers do with theirs.
        OVCrashThread([font = slot] { font->Fill(); }).detach();
    }
    return slot;
}

void COVFontWidths::Wait() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate lets a call made after the fill return at once and sends a spurious wakeup
    // back to waiting.
    m_ready.wait(lock, [this] { return m_bReady; });
}

bool COVFontWidths::Ready() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bReady;
}

float COVFontWidths::MeasureCluster(void* context, const char16_t* text, int32_t n)
{
    auto* self = static_cast<COVFontWidths*>(context);
    std::string utf8;
    // A negative n is taken as an empty cluster. The conversion touches only locals, so it stays
    // outside the lock.
    OVRenderText(std::u16string_view(text, size_t(std::max(n, 0))), utf8);
    // The core measures from workers too: one layout, used under its lock.
    std::lock_guard<std::mutex> lock(self->m_measureMutex);
    // Built on the first measured cluster and kept for later ones, with the same pixel size and
    // rounding as the table's font.
    if (!self->m_pMeasureLayout) {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(map);
        pango_context_set_round_glyph_positions(ctx, TRUE);
        PangoFontDescription* desc = pango_font_description_from_string(self->m_strFamily.c_str());
        pango_font_description_set_absolute_size(desc, self->Pixels() * PANGO_SCALE);
        PangoLayout* layout = pango_layout_new(ctx);
        pango_layout_set_font_description(layout, desc);
        // The layout has its own copy of the description and holds a reference to the context,
        // which in turn holds the font map, so all three can be let go here.
        pango_font_description_free(desc);
        g_object_unref(ctx);
        g_object_unref(map);
        self->m_pMeasureLayout = layout;
    }
    auto* layout = static_cast<PangoLayout*>(self->m_pMeasureLayout);
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return float(double(logical.width) / PANGO_SCALE);
}

std::string OVPaneFontFamily() { return "Monospace"; }

double OVPaneFontPoints() { return 10; }

bool OVTextProportional()
{
    // The monospace flag is set in the constructor, so this does not wait for the fill, though it
    // starts one if the font is new.
    static const bool proportional = [] {
        return !COVFontWidths::WidthsOfFont(OVPaneFontFamily(), OVPaneFontPoints())->Monospace();
    }();
    return proportional;
}

void OVWarmFontWidths() { COVFontWidths::WidthsOfFont(OVPaneFontFamily(), OVPaneFontPoints()); }

void OVInstallMetrics(CCharsetInfo& info, const std::shared_ptr<COVFontWidths>& font, bool proportional)
{
    // Widths is empty until the fill has published it, so indexing it below depends on this wait.
    font->Wait();
    const double cw = font->ColumnWidth();
    info.m_dOriginX = 0;
    info.m_dCellWidth = info.m_dColumnUnit = info.m_dAveCharWidth = cw;
    info.m_nLineHeight = font->LineHeight();
    const std::vector<float>& widths = font->Widths();
    for (uint32_t c = 0; c < 65536; ++c) {
        // Fixed pitch: cells of the column width, so the table agrees with the grid.
        const char16_t unit = char16_t(c);
        // With a column width of 8, a unit of two cells gets 16, whatever advance the face has for
        // it.
        const float fixed = float(CCharsetInfo::ClusterCells(&unit, &unit + 1) * cw);
        info.SetUnitWidth(unit, proportional ? widths[c] : fixed);
    }
    info.m_bProportional = proportional ? 1 : 0;
    info.m_pfnMeasure = proportional ? &COVFontWidths::MeasureCluster : nullptr;
    // A plain pointer that takes no share in the font's ownership; fixed pitch clears it together
    // with the callback.
    info.m_pMeasureContext = proportional ? font.get() : nullptr;
}

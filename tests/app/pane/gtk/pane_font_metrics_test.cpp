// The pane's font metrics with the run's DejaVu-only fonts: the width table filled from the
// HarfBuzz face agrees with Pango's layout of the same units, units the face lacks are
// marked and take their cells, the table is cached by family and size, clusters of several
// units are measured by Pango, and installing the metrics sets the document's widths.
#include "app/pane/font_metrics.h"
#include "core/document/layout/charset_info.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>

namespace {

double PangoWidth(const std::string& family, double pixels, const std::string& utf8, int* unknown = nullptr)
{
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    pango_context_set_round_glyph_positions(context, TRUE);
    PangoFontDescription* desc = pango_font_description_from_string(family.c_str());
    pango_font_description_set_absolute_size(desc, pixels * PANGO_SCALE);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    if (unknown)
        *unknown = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(context);
    g_object_unref(map);
    return double(logical.width) / PANGO_SCALE;
}

TEST(PaneFontMetrics, TableAgreesWithPangoAndIsCached)
{
    for (const char* family : {"DejaVu Sans Mono", "DejaVu Sans"}) {
        SCOPED_TRACE(family);
        auto font = COVFontWidths::WidthsOfFont(family, 10);
        EXPECT_EQ(font, COVFontWidths::WidthsOfFont(family, 10)) << "cached by family and size";
        EXPECT_NE(font, COVFontWidths::WidthsOfFont(family, 12));
        font->Wait();
        ASSERT_TRUE(font->Ready());
        EXPECT_EQ(font->Widths().size(), 65536u);
        for (char16_t unit : {u'0', u'i', u'm', u'W', u' ', u'\u00E9', u'\u0416'}) {
            SCOPED_TRACE(int(unit));
            EXPECT_FALSE(font->Missing(unit));
            char utf8[8] = {};
            g_unichar_to_utf8(unit, utf8);
            EXPECT_NEAR(font->Widths()[unit], PangoWidth(family, font->Pixels(), utf8), 0.05);
        }
        // DejaVu has no kana: the unit is marked and takes two columns.
        EXPECT_TRUE(font->Missing(u'\u3042'));
        EXPECT_DOUBLE_EQ(font->Widths()[0x3042], 2 * font->ColumnWidth());
        // A unit the face lacks but another face has: the width Pango draws it with (in
        // scripts without contextual shaping, where one unit's width is its glyph's).
        int checked = 0;
        for (uint32_t c = 0xA0; c < 0x590 && checked < 40; ++c) {
            if (!font->Missing(char16_t(c)))
                continue;
            char utf8[8] = {};
            g_unichar_to_utf8(c, utf8);
            int unknown = 0;
            const double drawn = PangoWidth(family, font->Pixels(), utf8, &unknown);
            if (unknown != 0)
                continue;  // no face has it
            SCOPED_TRACE(c);
            EXPECT_NEAR(font->Widths()[c], drawn, 0.05);
            ++checked;
        }
        if (std::string(family) == "DejaVu Sans Mono") {
            EXPECT_GT(checked, 0) << "DejaVu Sans has units DejaVu Sans Mono lacks";
        }
        EXPECT_GT(font->LineHeight(), 10);
        EXPECT_GT(font->FillMilliseconds(), 0);
    }
    auto mono = COVFontWidths::WidthsOfFont("DejaVu Sans Mono", 10);
    auto sans = COVFontWidths::WidthsOfFont("DejaVu Sans", 10);
    EXPECT_TRUE(mono->Monospace());
    EXPECT_FALSE(sans->Monospace());
    EXPECT_DOUBLE_EQ(mono->Widths()['i'], mono->Widths()['m']);
    EXPECT_LT(sans->Widths()['i'], sans->Widths()['m']);
}

TEST(PaneFontMetrics, ClustersMeasuredByPango)
{
    auto sans = COVFontWidths::WidthsOfFont("DejaVu Sans", 10);
    const char16_t composed[] = u"e\u0301";
    const float width = COVFontWidths::MeasureCluster(sans.get(), composed, 2);
    EXPECT_NEAR(width, PangoWidth("DejaVu Sans", sans->Pixels(), "e\xCC\x81"), 0.05);
    EXPECT_NEAR(width, PangoWidth("DejaVu Sans", sans->Pixels(), "e"), 0.5) << "the mark adds no advance";
    const char16_t lone[] = u"\xD800x";
    EXPECT_GT(COVFontWidths::MeasureCluster(sans.get(), lone, 2), 0) << "a lone surrogate is measured as U+FFFD";
}

TEST(PaneFontMetrics, InstallIntoTheDocumentsWidths)
{
    auto sans = COVFontWidths::WidthsOfFont("DejaVu Sans", 10);
    for (bool proportional : {false, true}) {
        SCOPED_TRACE(proportional);
        CCharsetInfo info(1.0);
        OVInstallMetrics(info, sans, proportional);
        EXPECT_EQ(info.m_bProportional, proportional ? 1 : 0);
        EXPECT_DOUBLE_EQ(info.m_dCellWidth, sans->ColumnWidth());
        EXPECT_EQ(info.m_nLineHeight, sans->LineHeight());
        const char16_t text[] = u"im";
        if (proportional) {
            EXPECT_NEAR(info.GetWidth(text, 2), sans->Widths()['i'] + sans->Widths()['m'], 0.01);
            EXPECT_NE(info.m_pfnMeasure, nullptr);
        } else {
            EXPECT_NEAR(info.GetWidth(text, 2), 2 * sans->ColumnWidth(), 0.01) << "fixed pitch: cells of a column";
            EXPECT_EQ(info.m_pfnMeasure, nullptr);
        }
    }
}

}  // namespace

// The dialogs' text measure on Pango: a cairo font map of its own (no display needed), the
// interface font from a Pango font description, sizes in logical pixels.

#include "app/dialogs/model/text_measure.h"

#ifdef OV_HAVE_PANGO

#include <pango/pangocairo.h>

#include <cmath>

namespace {

// Owns the font map, context and base description for its lifetime. Each measurement builds a
// temporary layout or metrics object and releases it before returning.
class CPangoTextMeasure final : public IOVTextMeasure {
public:
    explicit CPangoTextMeasure(const std::string& fontDescription)
        : m_map(pango_cairo_font_map_new()), m_context(pango_font_map_create_context(m_map)),
          m_desc(pango_font_description_from_string(fontDescription.c_str()))
    {
        // Brings the description's size to pixels: a point is 1/72 inch, so 12 points at a
        // resolution of 96 become 16. Absolute sizes are pixels already, and a description without
        // a size counts as 10 points.
        const double resolution = pango_cairo_font_map_get_resolution(PANGO_CAIRO_FONT_MAP(m_map));
        const double size = double(pango_font_description_get_size(m_desc)) / PANGO_SCALE;
        if (size <= 0)
            m_size = 10 * resolution / 72;
        else if (pango_font_description_get_size_is_absolute(m_desc))
            m_size = size;
        else
            m_size = size * resolution / 72;
    }
    ~CPangoTextMeasure() override
    {
        pango_font_description_free(m_desc);
        g_object_unref(m_context);
        g_object_unref(m_map);
    }
    CPangoTextMeasure(const CPangoTextMeasure&) = delete;
    CPangoTextMeasure& operator=(const CPangoTextMeasure&) = delete;

    double FontSize() const override { return m_size; }

    double TextWidth(std::string_view text, double size) const override
    {
        // The logical rectangle covers the advance of the text rather than its inked pixels, so
        // spaces count too.
        PangoLayout* layout = Layout(text, size);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        return double(logical.width) / PANGO_SCALE;
    }

    double Ascender(double size) const override { return Metric(size, true); }
    // Pango reports descent as a positive distance below the baseline; the sign is turned here, so
    // the result is normally negative.
    double Descender(double size) const override { return -Metric(size, false); }

    double HeightAtWidth(std::string_view text, double width, double size) const override
    {
        PangoLayout* layout = Layout(text, size);
        // Pango takes whole units of 1/PANGO_SCALE pixel: with a scale of 1024, 200.5 pixels
        // become 205312.
        pango_layout_set_width(layout, int(std::lround(width * PANGO_SCALE)));
        // Breaks between words, and inside a word only when it can't fit on a line by itself.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        return double(logical.height) / PANGO_SCALE;
    }

private:
    // Works on a copy because m_desc is shared by all calls. The size is set as absolute so that
    // the resolution isn't applied a second time. The caller frees the result.
    PangoFontDescription* Sized(double size) const
    {
        PangoFontDescription* desc = pango_font_description_copy(m_desc);
        pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
        return desc;
    }

    PangoLayout* Layout(std::string_view text, double size) const
    {
        PangoLayout* layout = pango_layout_new(m_context);
        PangoFontDescription* desc = Sized(size);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        // The length is passed because a string_view need not end in a null byte. The layout keeps
        // its own copy of the text; the caller must unref the layout.
        pango_layout_set_text(layout, text.data(), int(text.size()));
        return layout;
    }

    double Metric(double size, bool ascent) const
    {
        PangoFontDescription* desc = Sized(size);
        PangoFontMetrics* metrics = pango_context_get_metrics(m_context, desc, nullptr);
        const int value = ascent ? pango_font_metrics_get_ascent(metrics) : pango_font_metrics_get_descent(metrics);
        pango_font_metrics_unref(metrics);
        pango_font_description_free(desc);
        return double(value) / PANGO_SCALE;
    }

    // Declared before m_context because members are initialized in declaration order and the
    // context is created from the map.
    PangoFontMap* m_map;
    PangoContext* m_context;
    PangoFontDescription* m_desc;
    double m_size = 0;
};

}  // namespace

std::unique_ptr<IOVTextMeasure> OVNewPangoTextMeasure(const std::string& fontDescription)
{
    return std::make_unique<CPangoTextMeasure>(fontDescription);
}

#else

// Without Pango there is no measure, so callers must be ready for a null pointer.
std::unique_ptr<IOVTextMeasure> OVNewPangoTextMeasure(const std::string&)
{
    return nullptr;
}

#endif

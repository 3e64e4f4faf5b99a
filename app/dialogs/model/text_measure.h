#pragma once
// How dialogs measure texts: the interface the templates' units and the text fitting use, a
// fake with fixed metrics for tests, and the real measure on Pango (pango_measure.cpp).
//
// A point of the dialog templates is one GTK logical pixel, and font sizes are given in
// those pixels too: a 10-point interface font ("Sans 10" at 96 dots per inch) measures at
// 13.33 pixels. Every size below is in logical pixels.

#include <memory>
#include <string>
#include <string_view>

class IOVTextMeasure {
public:
    virtual ~IOVTextMeasure() = default;
    /// The size of the interface font, in logical pixels.
    virtual double FontSize() const = 0;
    /// The width of one line of UTF-8 text in the interface font at size.
    virtual double TextWidth(std::string_view text, double size) const = 0;
    /// The ascender of the interface font at size (positive).
    virtual double Ascender(double size) const = 0;
    /// The descender of the interface font at size (negative, below the base line).
    virtual double Descender(double size) const = 0;
    /// The height of text wrapped at words into width, in the interface font at size.
    virtual double HeightAtWidth(std::string_view text, double width, double size) const = 0;
};

/// Fixed metrics: every character (a UTF-8 sequence) is charWidth × size / fontSize wide; the
/// ascender and descender scale alike; wrapping breaks at spaces, then anywhere.
class COVFixedTextMeasure final : public IOVTextMeasure {
public:
    COVFixedTextMeasure(double fontSize, double charWidth, double ascender, double descender)
        : m_fontSize(fontSize), m_charWidth(charWidth), m_ascender(ascender), m_descender(descender)
    {
    }
    double FontSize() const override { return m_fontSize; }
    double TextWidth(std::string_view text, double size) const override;
    double Ascender(double size) const override { return m_ascender * size / m_fontSize; }
    double Descender(double size) const override { return m_descender * size / m_fontSize; }
    double HeightAtWidth(std::string_view text, double width, double size) const override;

private:
    double m_fontSize, m_charWidth, m_ascender, m_descender;
};

/// The real measure: Pango through its cairo font map (no display needed), in the font of a
/// Pango font description such as GtkSettings:gtk-font-name gives ("Cantarell 11"). Null when
/// Pango is not part of this build.
std::unique_ptr<IOVTextMeasure> OVNewPangoTextMeasure(const std::string& fontDescription);

/// The measure that dialog templates use: the one installed, else a Pango measure of "Sans 10"
/// made on first use (the GTK side installs the measure of the desktop's interface font).
const IOVTextMeasure& OVDialogTextMeasure();
/// Installs the measure of the dialog templates (null returns to the default). Main thread.
void OVSetDialogTextMeasure(std::shared_ptr<const IOVTextMeasure> measure);

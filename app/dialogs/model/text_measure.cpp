/*
 * Estimates text sizes from fixed per-character metrics and holds the one measure dialogs share.
 * That measure sits in a single slot, filled either by OVSetDialogTextMeasure or, when found
 * empty, by OVDialogTextMeasure with the default. The slot has no lock, so both calls belong on
 * one thread.
 */
#include "app/dialogs/model/text_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

/// The number of characters (UTF-8 sequences) of text.
size_t CharacterCount(std::string_view text)
{
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so a two-byte "é" counts once.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

std::shared_ptr<const IOVTextMeasure>& Installed()
{
    static std::shared_ptr<const IOVTextMeasure> measure;
    return measure;
}

/// The measure of last resort when Pango is not built in: DejaVu Sans's metrics at 10 points.
std::shared_ptr<const IOVTextMeasure> DefaultMeasure()
{
    if (std::unique_ptr<IOVTextMeasure> pango = OVNewPangoTextMeasure("Sans 10"))
        return std::shared_ptr<const IOVTextMeasure>(std::move(pango));
    return std::make_shared<COVFixedTextMeasure>(40.0 / 3, 8, 12.4, -3.1);
}

}  // namespace

double COVFixedTextMeasure::TextWidth(std::string_view text, double size) const
{
    return double(CharacterCount(text)) * m_charWidth * size / m_fontSize;
}

double COVFixedTextMeasure::HeightAtWidth(std::string_view text, double width, double size) const
{
    const double charWidth = m_charWidth * size / m_fontSize;
    // At least 1, since with 0 the loop that splits long words would never end.
    const size_t perLine = std::max<size_t>(1, size_t(std::floor(width / charWidth)));
    size_t lines = 0;
    // Each paragraph wraps on its own: at the last space that fits, else after perLine characters.
    size_t start = 0;
    // With <=, empty text still counts one line and a trailing newline adds an empty one.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view paragraph = text.substr(start, end - start);
        size_t column = 0;
        ++lines;
        for (size_t i = 0; i < paragraph.size();) {
            size_t next = paragraph.find(' ', i);
            if (next == std::string_view::npos)
                next = paragraph.size();
            size_t word = CharacterCount(paragraph.substr(i, next - i));
            const size_t need = column ? column + 1 + word : word;
            if (need <= perLine) {
                column = need;
            } else {
                if (column)
                    ++lines;
                // With perLine 10, a 25-character word adds two lines and leaves 5 in column.
                while (word > perLine) {
                    word -= perLine;
                    ++lines;
                }
                column = word;
            }
            i = next + 1;
        }
        start = end + 1;
    }
    // Rounded up per line, before multiplying: 12.4 + 3.1 = 15.5 gives 16, so three lines take 48.
    const double lineHeight = std::ceil((m_ascender - m_descender) * size / m_fontSize);
    return double(lines) * lineHeight;
}

const IOVTextMeasure& OVDialogTextMeasure()
{
    std::shared_ptr<const IOVTextMeasure>& measure = Installed();
    if (!measure)
        measure = DefaultMeasure();
    // The slot keeps ownership: installing another measure can leave this reference dangling, so
    // don't store it.
    return *measure;
}

void OVSetDialogTextMeasure(std::shared_ptr<const IOVTextMeasure> measure)
{
    Installed() = std::move(measure);
}

#pragma once
// The pane's font metrics: the shared width table of a font (`OVFontWidths widthsOfFont:`),
// 65,536 advances filled in one batch from the primary font's HarfBuzz face on a worker and
// cached by family and size; whether text is drawn proportionally; line height and column
// width; and installing them into a document's CCharsetInfo, with clusters of two or more
// units measured by Pango on demand.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCharsetInfo;

class COVFontWidths {
public:
    /// The table of a font (family as Pango names it, size in points), made and its fill
    /// started on a worker on first use; the same object afterwards. Thread-safe.
    static std::shared_ptr<COVFontWidths> WidthsOfFont(const std::string& family, double points);

    /// Blocks until the table is filled (at once when it is).
    void Wait() const;
    bool Ready() const;

    /// Advance of each BMP unit in whole device pixels (valid once ready). A unit the face
    /// has no glyph for (Missing tells it) holds the advance of the face the renderer falls
    /// back to, or its cells times the column width when no face has it.
    const std::vector<float>& Widths() const { return m_afWidths; }
    bool Missing(char16_t unit) const { return m_abMissing[unit] != 0; }

    const std::string& Family() const { return m_strFamily; }
    double Points() const { return m_dPoints; }
    /// Pixels at 96 dots per inch.
    double Pixels() const { return m_dPoints * 96.0 / 72.0; }
    /// Height of one text line and width of one column ('0'), in device pixels.
    int32_t LineHeight() const { return m_nLineHeight; }
    double ColumnWidth() const { return m_dColumnWidth; }
    int32_t Ascent() const { return m_nAscent; }
    bool Monospace() const { return m_bMonospace; }
    /// Milliseconds the table's fill took (0 before it is ready).
    double FillMilliseconds() const { return m_dFillMs; }

    /// Width of a cluster of n units by Pango (PFN_MEASURE_CLUSTER; context: this object).
    static float MeasureCluster(void* context, const char16_t* text, int32_t n);

    COVFontWidths(std::string family, double points);
    ~COVFontWidths();
    COVFontWidths(const COVFontWidths&) = delete;
    COVFontWidths& operator=(const COVFontWidths&) = delete;

private:
    void MeasureLine();
    void Fill();
    /// font: the worker's Pango font (a type of the .cpp).
    void FallbackWidths(const void* font, const std::vector<uint8_t>& found, std::vector<float>& widths);

    std::string m_strFamily;
    double m_dPoints;
    int32_t m_nLineHeight = 16;
    int32_t m_nAscent = 12;
    double m_dColumnWidth = 8;
    bool m_bMonospace = true;
    double m_dFillMs = 0;
    std::vector<float> m_afWidths;
    std::vector<uint8_t> m_abMissing;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ready;
    bool m_bReady = false;
    /// Pango objects of the cluster measure, used under m_measureMutex.
    std::mutex m_measureMutex;
    void* m_pMeasureLayout = nullptr;
};

/// The pane's text font ("Monospace 10" until the font settings exist).
std::string OVPaneFontFamily();
double OVPaneFontPoints();

/// Whether text is drawn proportionally (the pane font is not monospaced); computed once.
bool OVTextProportional();

/// Starts filling the pane font's table, so the first window finds it ready (launch).
void OVWarmFontWidths();

/// Writes the font's widths, column width and line height into info (`installMetrics`),
/// waiting for the table; proportional selects the table over fixed cells. The font
/// must outlive info's use of its cluster measure.
void OVInstallMetrics(CCharsetInfo& info, const std::shared_ptr<COVFontWidths>& font, bool proportional);

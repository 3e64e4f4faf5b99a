#pragma once
// The one drawing function of an editor pane, shared by the widget's snapshot and the
// offscreen renderer: background, gutter, the visible rows as Pango layouts placed at the
// core's x, selections, carets and the input method's preedit; a cache of laid-out runs.

#include "app/pane/line_numbers.h"
#include "app/pane/pane_geometry.h"
#include "app/pane/pane_layout.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov {
class CBasicView;
}

namespace ov::gtk {

/// Laid-out runs of rows, keyed by view line and the pane's edit generation; a row whose
/// text window moved is laid out again.
class CPaneRowCache {
public:
    /// The layout of a run (made on a miss).
    PangoLayout* Run(PangoContext* context, const PangoFontDescription* font, int64_t viewLine, uint64_t generation,
                     int64_t textStart, const std::u16string& text, int32_t first, int32_t count, size_t runIndex);
    /// The layout of a gutter number (kept by its text and the font).
    PangoLayout* Number(PangoContext* context, const PangoFontDescription* font, const std::u16string& text);
    /// Drops rows outside [first, end) once the cache holds more than a few pages.
    void Trim(int64_t first, int64_t end);
    void Clear()
    {
        m_rows.clear();
        m_numbers.clear();
    }
    size_t Rows() const { return m_rows.size(); }

private:
    struct CRow {
        uint64_t generation = 0;
        int64_t textStart = 0;
        size_t units = 0;
        std::vector<GObjectPtr<PangoLayout>> runs;
    };
    std::unordered_map<int64_t, CRow> m_rows;
    std::unordered_map<std::u16string, GObjectPtr<PangoLayout>> m_numbers;
};

/// Everything a frame draws.
struct CPaneDrawState {
    ov::CBasicView* view = nullptr;
    const CPaneLayout* layout = nullptr;
    const PangoFontDescription* font = nullptr;
    CPaneRowCache* cache = nullptr;
    /// Long rows kept between frames (may be null: every row is read each frame).
    CPaneRowTexts* rowTexts = nullptr;
    uint64_t generation = 0;
    bool showLineNumbers = true;
    bool numberViewLines = false;
    CLineNumberFormat format;
    bool caretShown = true;
    /// The input method's composition (UTF-8), drawn underlined at the caret.
    std::string preedit;
    int32_t preeditCursor = 0;  ///< bytes into preedit
    /// The input method's attributes of its clauses (may be null: one underline).
    PangoAttrList* preeditAttrs = nullptr;
};

/// A layout of one run as the pane draws it (no kerning or ligatures); the caller owns it.
PangoLayout* OVNewPaneLayout(PangoContext* context, const PangoFontDescription* font, const std::string& utf8);

/// Draws the pane into snapshot with Pango objects of context.
void OVDrawPane(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& state);

/// Renders the pane offscreen with the cairo renderer (no display needed) into PNG bytes;
/// null when the renderer cannot be realized.
GBytes* OVRenderPanePNG(PangoContext* context, const CPaneDrawState& state);

/// A Pango context for offscreen drawing: greyscale antialiasing, no hinting, 96 dpi.
PangoContext* OVNewOffscreenPangoContext();

}  // namespace ov::gtk

#pragma once
// The one drawing function of an editor pane, shared by the widget's snapshot and the
// offscreen renderer: background, gutter, the visible rows as Pango layouts placed at the
// core's x in their colour runs, selections, carets and the input method's preedit; a
// cache of laid-out rows.

#include "app/pane/kept_store.h"
#include "app/pane/line_numbers.h"
#include "app/pane/pane_colours.h"
#include "app/pane/pane_geometry.h"
#include "app/pane/pane_layout.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ov {
class CBasicView;
}

namespace ov::gtk {

/// What drawing a piece's layout reads of it, taken once when the piece is made: its
/// baseline, and whether its glyphs may join the glyphs of the pieces beside it (one line
/// of runs that only colour their text, of glyphs the font has). They hold while the
/// layout's serial does (it changes with the layout and with its context).
struct CPieceFacts {
    guint serial = 0;
    int baseline = 0;  ///< Pango units
    bool joinable = false;
    /// A joinable layout of one run (most cells): the run's glyphs (owned by the layout), font,
    /// width (Pango units) and its own colour if it has one, so that joining its glyphs does
    /// not walk the layout's line, runs and attributes.
    PangoGlyphString* glyphs = nullptr;
    PangoFont* font = nullptr;
    int width = 0;
    bool coloured = false;
    PangoColor colour{0, 0, 0};
};
/// The facts of layout as they are now.
CPieceFacts OVPieceFacts(PangoLayout* layout);

/// A laid-out row: its pieces (runs of one font style, no tab inside) as Pango layouts
/// with the colour runs as attributes, placed at the core's x, and what the layouts do not
/// draw themselves: backgrounds and the dotted and thick lines.
struct CPaneRowPaint {
    struct CPiece {
        int32_t first = 0;  ///< unit index in CPaneRowText::text
        double x = 0;
        GObjectPtr<PangoLayout> layout;
        /// A cell's text wider than its column is cut at its column's edges (infinite: not
        /// cut).
        double clipLeft = -HUGE_VAL;
        double clipRight = HUGE_VAL;
        CPieceFacts facts;
    };
    /// [x, x + width) in a colour (0x00BBGGRR).
    struct CSpan {
        double x = 0;
        double width = 0;
        uint32_t colour = 0;
        uint8_t lineKind = 0;
    };
    std::vector<CPiece> pieces;
    std::vector<CSpan> backs;
    std::vector<CSpan> lines;
};

/// Laid-out rows, keyed by view line, the pane's edit generation and what the colours came
/// from; a row whose text window moved is laid out again (a row of separated values also
/// when the visible columns left the cells it laid out). The Pango layouts of the pieces
/// are kept by their text and attributes for the font and context they were made with, so
/// a row laid out again after an edit elsewhere or a column width change reuses them. Only
/// pieces of at most KeptPieceBytes bytes of text are kept, the least recently used going
/// once the kept ones pass their budget of bytes.
class CPaneRowCache {
public:
    /// What the kept layouts may take by default (an estimate of their memory).
    static constexpr size_t DefaultKeptBytes = size_t(6) << 20;
    /// Longer pieces (long rows, whole plain lines) are laid out for their row only.
    static constexpr size_t KeptPieceBytes = 256;
    /// Rows of cells whose paint is kept by what it was made from: at least MostKeptRows and
    /// four times the rows the text area draws (both passes of a frame with heading columns
    /// and as many again), each of a key of at most KeptRowKeyBytes bytes (a row whose key
    /// would be longer is not kept, and its key is given up before it grows past that).
    /// The kept paints hold their layouts whether or not the kept layouts still do, so each
    /// paint is counted whole (1024 bytes and 48 a byte of text a layout, its spans and
    /// key) against KeptRowBytes of its own: the layouts the cache holds take at most the kept
    /// layouts' budget and KeptRowBytes together, beside the rows laid out for the frame.
    static constexpr size_t MostKeptRows = 256;
    static constexpr size_t KeptRowKeyBytes = 8192;
    static constexpr size_t KeptRowBytes = size_t(24) << 20;
    explicit CPaneRowCache(size_t keptBytes = DefaultKeptBytes) : m_keptBudget(keptBytes) {}
    /// The paint of a row (laid out and coloured on a miss).
    const CPaneRowPaint& Row(PangoContext* context, const PangoFontDescription* font, ov::CBasicView& view,
                             const CPaneRowText& row, uint64_t generation, const CPaneColourStamp& stamp,
                             CPaneLineTexts* lineTexts);
    /// The layout of a gutter number (kept by its text for the font and context).
    PangoLayout* Number(PangoContext* context, const PangoFontDescription* font, const std::u16string& text);
    /// A number's or label's layout with its facts and its pixel extents (taken again when
    /// the layout's serial moves).
    struct CNumber {
        GObjectPtr<PangoLayout> layout;
        CPieceFacts facts;
        PangoRectangle ink{0, 0, 0, 0};
        PangoRectangle logical{0, 0, 0, 0};
    };
    const CNumber& Label(PangoContext* context, const PangoFontDescription* font, const std::u16string& text);
    /// The row of viewLine was laid out at another generation (the text or the columns
    /// changed since): a frame after an edit or a column width change lays out only the
    /// cells it shows.
    bool LaidOutBefore(int64_t viewLine, uint64_t generation) const
    {
        const auto it = m_rows.find(viewLine);
        return it != m_rows.end() && it->second.made && it->second.generation != generation;
    }
    /// Drops rows outside [first, end) once the cache holds more than a few pages.
    void Trim(int64_t first, int64_t end);
    /// Drops the laid-out rows (the layouts kept by their text and the rows of cells' paints
    /// kept by what they were made from stay: they hold for their font and context whatever
    /// the document holds).
    void Clear() { m_rows.clear(); }
    size_t Rows() const { return m_rows.size(); }
    /// The layouts kept by their text (for a test).
    size_t Layouts() const { return m_layouts.Size(); }
    /// The rows of cells kept by what they were made from (for a test).
    size_t KeptRows() const { return m_keptRows.Size(); }
    /// The rows of cells served by a kept paint so far (for a test).
    size_t KeptRowsServed() const { return m_keptRowsServed; }
    /// The rows of cells that may be kept now, and the bytes counted for those kept (for a test).
    size_t MostKeptRowsNow() const { return m_mostKeptRows; }
    size_t KeptRowBytesNow() const { return m_keptRows.Bytes(); }
    /// Keeps room for the paints of four times rows rows of cells (at least MostKeptRows).
    void KeepRowsFor(size_t rows) { m_mostKeptRows = std::max(MostKeptRows, 4 * rows); }
    /// The estimated bytes of the layouts kept by their text (never past the budget).
    size_t KeptBytes() const { return m_layouts.Bytes(); }
    /// A row drawn before, for its buffers' room (OVPaneRowText's room); empty when none.
    CPaneRowText SpareRow();
    /// Keeps a row a frame drew for its buffers' room (at most MostSpareRows rows of
    /// MostSpareBytes together: a row past what is left gives its room back).
    void KeepSpareRow(CPaneRowText&& row);
    /// Gives back the room of the kept rows past the first rows ones.
    void CutSpareRows(size_t rows);
    static constexpr size_t MostSpareRows = 512;
    static constexpr size_t MostSpareBytes = size_t(8) << 20;
    /// The rows kept for their room and the bytes of their buffers (for a test).
    size_t SpareRows() const { return m_spareRows.size(); }
    size_t SpareBytes() const { return m_spareBytes; }

private:
    struct CRow {
        bool made = false;
        uint64_t generation = 0;
        CPaneColourStamp stamp;
        int64_t textStart = 0;
        size_t units = 0;
        bool cellsNearView = false;
        double coverLeft = 0;
        double coverRight = 0;
        double frozenRight = 0;
        int64_t openCell = -1;
        CPaneRowPaint paint;
        /// A row of cells: its paint, shared with the rows kept by what they were made from
        /// (paint then stays empty).
        std::shared_ptr<CPaneRowPaint> shared;
    };
    /// The kept paint of a row of cells made from key, made the most recently used (null
    /// when none).
    std::shared_ptr<CPaneRowPaint> KeptRow(const std::string& key);
    /// Keeps a row of cells' paint by key, dropping the least recently used past the rows
    /// that may be kept or past KeptRowBytes.
    void KeepRow(const std::string& key, const std::shared_ptr<CPaneRowPaint>& paint);
    /// Takes a paint's pieces' facts again where their layouts changed since.
    static void RefreshFacts(CPaneRowPaint& paint);
    /// Forgets the kept layouts when the context changed or another font is asked for.
    void KeepLayoutsFor(PangoContext* context, const PangoFontDescription* font);
    std::unordered_map<int64_t, CRow> m_rows;
    /// Device x of each unit of the row being laid out (kept to spare an allocation a row).
    std::vector<double> m_ux;
    /// The runs of that row that are laid out (kept likewise).
    std::vector<const CPaneRun*> m_drawn;
    /// A piece's text in UTF-8 and each unit's byte in it (kept likewise).
    std::string m_pieceText;
    std::vector<uint32_t> m_pieceBytes;
    /// Rows drawn before, kept for the room of their buffers (a row of thousands of cells
    /// would otherwise allocate its runs afresh every frame).
    std::vector<CPaneRowText> m_spareRows;
    size_t m_spareBytes = 0;
    std::unordered_map<std::u16string, CNumber> m_numbers;
    /// A layout kept by its text and attributes.
    struct CKept {
        GObjectPtr<PangoLayout> layout;
        CPieceFacts facts;
    };
    /// The kept layout of key, made the most recently used (null when none).
    const CKept* KeptLayout(const std::string& key);
    /// Keeps layout and its facts by key, dropping the least recently used ones past the
    /// budget.
    void KeepLayout(const std::string& key, size_t textBytes, PangoLayout* layout, const CPieceFacts& facts);
    void ForgetLayouts();
    /// Rows of cells' paints kept by what each was made from: the units, places and edges of
    /// the runs laid out, each of their units' device x and the row's colour runs (the paint
    /// reads nothing else of the row), for the font and context of the kept layouts. A frame
    /// after an edit elsewhere or a change of the rows' cache finds each row by one lookup
    /// instead of one a cell.
    CKeptStore<std::shared_ptr<CPaneRowPaint>> m_keptRows;
    /// The key of the row being laid out (kept to spare an allocation a row).
    std::string m_rowKey;
    size_t m_keptRowsServed = 0;
    size_t m_mostKeptRows = MostKeptRows;
    CKeptStore<CKept> m_layouts;
    size_t m_keptBudget;
    struct CFontFree {
        void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
    };
    PangoContext* m_layoutContext = nullptr;
    guint m_layoutSerial = 0;
    std::unique_ptr<PangoFontDescription, CFontFree> m_layoutFont;
};

/// Everything a frame draws.
struct CPaneDrawState {
    ov::CBasicView* view = nullptr;
    const CPaneLayout* layout = nullptr;
    const PangoFontDescription* font = nullptr;
    CPaneRowCache* cache = nullptr;
    /// Long rows kept between frames (may be null: every row is read each frame).
    CPaneRowTexts* rowTexts = nullptr;
    /// Long lines kept for their colours between frames (may be null).
    CPaneLineTexts* lineTexts = nullptr;
    uint64_t generation = 0;
    bool showLineNumbers = true;
    bool numberViewLines = false;
    CLineNumberFormat format;
    bool caretShown = true;
    /// The view is dark: the system colours are light on dark.
    bool dark = false;
    /// The input method's composition (UTF-8), drawn underlined at the caret.
    std::string preedit;
    int32_t preeditCursor = 0;  ///< bytes into preedit
    /// The input method's attributes of its clauses (may be null: one underline).
    PangoAttrList* preeditAttrs = nullptr;
    /// Dragged cells would drop at this cell on this side (0 cells, 1 columns, 2 rows).
    bool dropShown = false;
    CPointU dropTarget{0, 0};
    int32_t dropSide = 0;
    /// The fill handle is being dragged: the target range is drawn outlined.
    bool fillDrag = false;
    /// The last fill can still be changed: its options button is drawn beside the handle.
    bool fillOptionsShown = false;
    /// The heading columns drawn again unscrolled over the rest (only they are needed).
    bool headingColumnsPass = false;
    /// Rows of separated values also carry runs for their cells that are not laid out
    /// (OVPaneRowText's farRuns; the frame is the same without them, which a test compares).
    bool farRuns = false;
    /// Rows of cells join their glyphs by walking each piece's layout, not from the facts of
    /// its one run (the frame is the same, which a test compares).
    bool walkRuns = false;
    /// The column heading band draws each label as its layout inside a clip of its column
    /// (the frame is the same as with the labels' glyphs joined, which a test compares).
    bool clipLabels = false;
};

/// A layout of one run as the pane draws it (no kerning or ligatures); the caller owns it.
PangoLayout* OVNewPaneLayout(PangoContext* context, const PangoFontDescription* font, const std::string& utf8);

/// Draws the pane into snapshot with Pango objects of context.
void OVDrawPane(GtkSnapshot* snapshot, PangoContext* context, const CPaneDrawState& state);

/// Renders the pane offscreen with the cairo renderer (no display needed) into PNG bytes;
/// null when the renderer cannot be realized.
GBytes* OVRenderPanePNG(PangoContext* context, const CPaneDrawState& state);

/// Renders what draw puts into a snapshot offscreen with the cairo renderer over width ×
/// height into PNG bytes; null when empty or when the renderer cannot be realized.
GBytes* OVRenderSnapshotPNG(const std::function<void(GtkSnapshot*)>& draw, double width, double height);

/// A Pango context for offscreen drawing: greyscale antialiasing, no hinting, 96 dpi.
PangoContext* OVNewOffscreenPangoContext();

}  // namespace ov::gtk

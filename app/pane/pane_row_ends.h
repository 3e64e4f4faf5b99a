#pragma once
// The row ends a pane keeps for its widest-row measure of lines of separated values.

#include "app/pane/pane_geometry.h"
#include "core/runtime/host/csv_modes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

/// The row ends of lines of separated values, kept so that measuring them again after a
/// column width change (a boundary drag step) does not walk each line: a row's end is the
/// column start of its last cell plus the width of that cell's text, and only the first
/// depends on the column widths. A row measured once notes only a digest of its text (a row
/// shown once, as in a scroll, costs the core's measure and no copy); measured again unchanged,
/// its parts are taken and kept by line with all the second depends on: the line's text
/// (compared as bytes), the mode, the record's character rule, the width rule of ambiguous
/// characters and the jamo rule. Rows of cells under edit, of Markdown tables, wrapped rows,
/// hidden lines and proportional metrics are measured afresh. At most twice the rows in view
/// (and at least MaxRows) are kept; when full, rows outside the view go first. Memory running
/// out keeps nothing and measures by the core. The pane's own (one per pane, main thread only).
class CPaneRowEnds {
public:
    /// As OVRowEndX.
    double RowEndX(const ov::CBasicView& view, int64_t viewLine);
    /// The view lines [first, end) a frame shows (what is kept follows them).
    void SetRowsInView(int64_t first, int64_t end);
    void Clear() { m_rows.clear(); }
    /// Row ends taken from what was kept (for a test).
    uint64_t Hits() const { return m_hits; }
    /// Rows noted or kept now (for a test).
    size_t Kept() const { return m_rows.size(); }
    /// Called where reading or keeping a row may allocate (for a test: one that raises out of
    /// memory stands for a failing allocation).
    void (*m_pfnBeforeKeep)() = nullptr;
    /// Rows shorter than this are measured faster than compared; at least MaxRows may be kept.
    static constexpr int64_t MinUnits = 256;
    static constexpr size_t MaxRows = 256;

private:
    struct CEnd {
        std::u16string text;
        CSV mode{};
        int charRule = 0;
        bool ambiguousWide = false;
        uint8_t hangulJamo = 0;
        /// Seen once (its digest); seen twice and kept (the parts below); or measured by the
        /// core alone.
        enum EState { Seen, Kept, NotKept } state = Seen;
        uint64_t digest = 0;
        size_t size = 0;
        /// The cell whose column start the end adds (-1: the line has no separator) and the
        /// columns of its text.
        int32_t lastSep = -1;
        int64_t tail = 0;
    };
    /// The row end of a whole row of a line of the mode's separated values, kept or measured.
    double KeptRowEndX(const ov::CBasicView& view, int64_t viewLine, const CSV& mode);
    /// The kept end of the line whose text m_text holds, when it is kept and unchanged.
    bool FromKept(const ov::CBasicView& view, const CSV& mode, int64_t line, double& x);
    /// Lets go of the rows outside the rows in view.
    void EvictOutsideView();
    /// Notes or keeps the line whose text m_text holds and whose end the core measured as x.
    void Keep(const ov::CBasicView& view, const CSV& mode, int64_t line, double x);

    std::unordered_map<int64_t, CEnd> m_rows;
    int64_t m_first = 0;
    int64_t m_end = 0;
    size_t m_limit = MaxRows;
    std::u16string m_text;
    uint64_t m_hits = 0;
};

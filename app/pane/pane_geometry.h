#pragma once
// What the pane draws of its pane object, in device units from the text's left edge (no
// scroll applied): each visible row's text cut into runs placed at the core's x, the
// selection rectangles (stream, box, every selection of a multi-selection) and the carets.

#include "core/document/doc_core.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
class CBasicView;
}

/// A piece of a row drawn as one text run: no tab inside, x from the core's measures.
struct CPaneRun {
    int32_t first = 0;  ///< unit index in CPaneRowText::text
    int32_t count = 0;
    double x = 0;       ///< device x of its first unit from the row's left edge
};

/// One view row as the pane draws it. For a row longer than the window only the units
/// around the visible columns are read (textStart says where they start in the line).
struct CPaneRowText {
    int64_t viewLine = 0;
    int64_t line = 0;
    int64_t rowStart = 0;   ///< logical x of the row's first unit
    int64_t rowEnd = 0;     ///< logical x past its last unit
    int64_t textStart = 0;  ///< logical x of text[0]
    std::u16string text;
    std::vector<CPaneRun> runs;
    double endX = 0;        ///< device x of the row's end
};

/// Rows at most this long are read whole; longer ones only around the visible columns.
constexpr int64_t WholeRowUnits = 4096;

/// The row of a view line, reading the units that fall in device x [left, right) (with a
/// margin) when the row is longer than WholeRowUnits. Runs split at tabs.
CPaneRowText OVPaneRowText(ov::CBasicView& view, int64_t viewLine, double left, double right);

/// A rectangle in device x and view lines: [x, x + width) on the row of viewLine.
struct CPaneRect {
    int64_t viewLine = 0;
    double x = 0;
    double width = 0;
};

/// Device x of a logical position (from the row's left edge) and its view line.
double OVPaneDevX(const ov::CBasicView& view, CPointU pos, bool rowEnd, int64_t* pViewLine);

/// The selection's rectangles on view lines [first, end); a stream that goes on past a
/// row's end takes one more column there (the line end).
std::vector<CPaneRect> OVSelectionRects(const ov::CBasicView& view, int64_t first, int64_t end);

/// The carets on view lines [first, end): every caret of a multi-selection, else the one.
std::vector<CPaneRect> OVCaretRects(const ov::CBasicView& view, int64_t first, int64_t end);

class CBasicDoc;
/// The pane may edit the document: neither its read-only flag nor its lock is set and it
/// is not reading (the pane object's own test).
bool OVDocEditable(const CBasicDoc& doc);

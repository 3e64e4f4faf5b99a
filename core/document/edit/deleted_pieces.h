#pragma once
// The pieces the undo step of a deletion over several lines is recorded in, when some of
// its lines hold line breaks inside their text (cells that hold line breaks, records joined
// into one line, also once the document left the separated-values mode): each such line's
// text is a piece whose breaks stay inside the line on Undo, and the runs between them (the
// line ends and the lines without breaks) are pieces whose breaks are line ends.

#include <cstdint>
#include <vector>

class CDocCore;
struct CPointU;

struct CDeletedPiece {
    /// [offset, offset + length) of the deleted text.
    int64_t offset = 0;
    int64_t length = 0;
    /// The piece's line breaks are text inside a line (a cell's own breaks).
    bool inLine = false;
    /// The piece ends in the CR of a CR line whose next line, empty, ends in LF: put back,
    /// that CR stays apart from the LF after it.
    bool crApart = false;
};

/// The pieces of the deletion of [start, end) (lines start.y to end.y, the text as the
/// lines hold it, read before they change). A CR line followed by an empty LF line inside
/// the text ends a piece there: one text would read that CR and LF as one CR LF. Empty
/// when one record says it all: no line holds a break of its own and no CR stands apart
/// from an LF, or the text is not the lines' (then the record is written whole).
std::vector<CDeletedPiece> CutAtOwnBreaks(CDocCore& doc, CPointU start, CPointU end, const char16_t* text,
                                          int64_t len);

#pragma once
// Deleting and clearing the cells of a block of lines whose records may run over several
// lines (a quoted cell holding a line break): the records are read as the layout reads
// them, and the units the cells lose are taken out as one edit, line breaks inside the
// cells included.

#include "core/document/convert/cell_walk.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CDocCore;
class CDocProgress;

namespace ov::conv1 {

/// One record read over several lines: its lines joined with the line breaks between them,
/// line k (document line firstLine + k) starting at starts[k] and lens[k] units long.
struct CRecordText {
    int64_t firstLine = 0;
    std::u16string joined;
    std::vector<int32_t> starts;
    std::vector<int32_t> lens;
    int64_t LastLine() const { return firstLine + int64_t(starts.size()) - 1; }
};

/// Calls onSpan(firstLine, lastLine), in line order, for each record running over several
/// lines that reaches a line of [first, end), read as the layout reads records: from at most
/// the mode's lines per cell above first, a record's extent by the layout's multi-line
/// scanner. No record text is built. A line without the quote starts no such record and is
/// only looked at. onSpan returns false to stop the walk. 0 when the walk ran to the end; 1
/// when onSpan stopped it; 0x80004005 when a line cannot be read; 0x80004004 when progress
/// is cancelled (polled every 4,096 lines).
ov::HRESULT WalkRecordSpans(CDocCore& doc, const CSV& mode, int64_t first, int64_t end, CDocProgress* progress,
                            const std::function<bool(int64_t, int64_t)>& onSpan);

/// Calls onRecord, in line order, for each record running over several lines that reaches
/// a line of [first, end), read as the layout reads records: from at most the mode's lines
/// per cell above first, a record's extent by the layout's multi-line scanner. A line
/// without the quote starts no such record and is only looked at. 0; 0x80004005 when a line
/// cannot be read; 0x80004004 when progress is cancelled. Raises out of memory.
ov::HRESULT WalkRecordsOverLines(CDocCore& doc, const CSV& mode, int64_t first, int64_t end, CDocProgress* progress,
                                 const std::function<void(const CRecordText&)>& onRecord);

/// The units of the text [p, p + n) read as one record that deleting (deleteCells) or
/// clearing cells lo..hi takes out, ascending and apart, into cuts (cells is scratch).
/// Clearing: the text of each cell from lo to the smaller of hi and the last cell (its
/// quotes included). Deleting: from the start of cell 0 up to the start of the cell after
/// the range (or the end of its last cell) when lo is 0, else from the end of cell lo - 1
/// to the end of the range's last cell. None when the record has no cell lo.
void RecordCellCuts(const CSV& mode, const char16_t* p, int32_t n, int32_t lo, int32_t hi, bool deleteCells,
                    std::vector<CBeginEnd>& cells, std::vector<CBeginEnd>& cuts);

/// Deletes (deleteCells) or clears cells lo..hi of lines [y1, y2) of a quoted mode whose
/// cells may hold line breaks, when a record running over several lines reaches the block:
/// the block grows to the whole records it touches, each record's cuts (RecordCellCuts)
/// are applied as one edit with one undo step, and the line breaks inside the removed cells
/// go with them. handled is false (and nothing is done) when no such record reaches the
/// block: the caller deletes line by line. Lines the filter hides, and records it hides
/// whole, are left alone (with everyLine the hidden lines change too: the deletion of whole
/// columns); a record that would lose units while the filter hides some of its lines, or
/// that runs out of the narrowed part of the document, refuses the deletion before anything
/// changes (0xA00000A6, 0xA00000A5). 0 with
/// changed whether any text changed; 0x80004004 when cancelled; 0xA0000070 when a line
/// cannot be read; the source file's 0x8007001E when it changed on disk; else the edit's
/// failure. A cancel or failure while the cuts are applied takes back what was applied
/// through its undo records (text, modified flag and history as they were); where those
/// records cannot be replayed, the history is given up and changed is true.
/// joins (may be null) gets, for each cut that took line breaks, the lines it ran from and
/// to before the change, ascending: the lines between went into the first.
ov::HRESULT DeleteCellsOverRecords(CDocCore& doc, const CSV& mode, int32_t lo, int32_t hi, int64_t y1, int64_t y2,
                                   bool deleteCells, CDocProgress* progress, bool& handled, bool& changed,
                                   std::vector<std::pair<int64_t, int64_t>>* joins = nullptr,
                                   bool everyLine = false);

/// Grows the lines first..last (inclusive) to the whole records they touch, in a mode whose
/// quoted cells may hold line breaks (read as the layout reads records); other modes leave
/// them as they are. 0; 0xA0000070 when a line cannot be read; the source file's 0x8007001E
/// when it changed on disk; 0x80004004 when progress is cancelled; 0xA00000A6 when the
/// filter hides some lines of a record only, 0xA00000A5 when a record runs out of the
/// narrowed part (a command over the records would cut it). Raises out of memory.
ov::HRESULT GrowToRecords(CDocCore& doc, const CSV& mode, int64_t& first, int64_t& last, CDocProgress* progress);

/// The refusal of a cell deletion over a line that could not be read.
inline constexpr ov::HRESULT E_CELLS_LINE_UNREAD = ov::HRESULT(0xA0000070u);
/// The refusals of a cell deletion over a record of several lines that the filter shows in
/// part, or that runs out of the narrowed part.
inline constexpr ov::HRESULT E_CELLS_RECORD_HIDDEN = ov::HRESULT(0xA00000A6u);
inline constexpr ov::HRESULT E_CELLS_RECORD_NARROWED = ov::HRESULT(0xA00000A5u);

}  // namespace ov::conv1

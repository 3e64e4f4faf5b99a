#pragma once
// IOVCsvPane: what the column dialogs' runners ask of the pane a command was chosen in, the
// editor pane or the large-file window, through the same members; COVEditorCsvPane answers
// for an editor pane (held weakly: a pane closed while its dialog is up is gone).

#include "core/document/sort/sort_doc.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class COVDocument;
class CBasicDoc;
class CFullHalfCore;
struct CPivotData;
struct CUnpivotData;
typedef struct _OvEditorView OvEditorView;

namespace ov::gtk {

class IOVCsvPane {
public:
    virtual ~IOVCsvPane() = default;
    /// The pane's document id (0 when gone) and window (null when it has none).
    virtual uint64_t Document() const = 0;
    virtual GtkWindow* Window() const = 0;
    virtual bool CanEdit() const = 0;
    /// The headings of the document's columns (empty without a separated-values mode).
    virtual std::vector<std::string> CsvHeadings() const = 0;
    virtual bool HasSelection() const = 0;
    /// 0 none, 1 a usable selection, 2 a box or several ranges.
    virtual int32_t SortSelectionKind() const = 0;
    /// Sorts by the keys. In a mode that allows line breaks in quotes the records spanning
    /// lines are first made one line each, in the sort's own undo step, since a sort of lines
    /// would tear them apart; a failed pass sorts nothing and is told by `LastJoinStatus`.
    virtual int32_t SortByKeys(const std::vector<CSortInfo>& keys, bool selectionOnly) = 0;
    /// The status of the record-join pass of the last `SortByKeys` (0 when none ran or it
    /// went well; 0x80004004 when it was stopped).
    virtual int32_t LastJoinStatus() const { return 0; }
    /// Whether the pane is a large-file window (none exists yet: false for the editor pane).
    virtual bool IsLargeFile() const = 0;
    /// Whether lines can be deleted (the large-file window's question; the editor pane: true).
    virtual bool CanDeleteLines() const = 0;
    virtual bool Gone() const = 0;
    /// `selectedColumnsFirst:last:`: the selected columns, -1 each and false for none.
    virtual bool SelectedColumnsFirstLast(int32_t& first, int32_t& last) const = 0;
    /// `extractColumns:into:lines:`.
    virtual int32_t ExtractColumnsIntoLines(const std::vector<CSortInfo>& columns, CBasicDoc& into, int64_t* lines) = 0;
    /// `moveColumnsTo:copy:`.
    virtual int32_t MoveColumnsToCopy(int64_t to, bool copy) = 0;
    /// `combineColumnsWith:type:flags:`.
    virtual int32_t CombineColumnsWithTypeFlags(const std::u16string& insert, uint32_t type, uint32_t flags) = 0;
    /// `splitColumns:at:type:limit:flags:`.
    virtual int32_t SplitColumnsAtTypeLimitFlags(const std::vector<int32_t>& columns, const std::u16string& separator,
                                                 int32_t type, int32_t limit, uint32_t flags) = 0;
    /// `sortColumnsLine`: the key line a column sort proposes (0-based), -1 for none.
    virtual int64_t SortColumnsLine() const = 0;
    /// `sortColumnsByLine:flags:`.
    virtual int32_t SortColumnsByLineFlags(int64_t line, uint32_t flags) = 0;
    /// `preSortColumns:line:flags:`: the column numbers reordered by the cells of line; none
    /// when refused.
    virtual std::optional<std::vector<int32_t>> PreSortColumnsLineFlags(const std::vector<int32_t>& columns,
                                                                        int64_t line, uint32_t flags) = 0;
    /// `selectionFirstLine`: the selected text before its first line break.
    virtual std::u16string SelectionFirstLine() const = 0;
    /// `sortSplitStringsAt:flags:`.
    virtual int32_t SortSplitStringsAtFlags(const std::u16string& separator, uint32_t flags) = 0;
    /// `manageColumns:`: the document's columns rearranged to the column numbers.
    virtual int32_t ManageColumns(const std::vector<int32_t>& columns) = 0;
    /// `combineLinesInfo`: one (column, 0x04000000 key or 0x80000000 to combine) pair per
    /// column; empty without a core view.
    virtual std::vector<CSortInfo> CombineLinesInfo() const = 0;
    /// `combineLines:separator:flags:found:`: found (may be null) gets the combined lines.
    virtual int32_t CombineLinesSeparatorFlagsFound(const std::vector<CSortInfo>& info, const std::u16string& separator,
                                                    uint32_t flags, int64_t* found) = 0;
    /// `extractFrequentInto:flags:type:ignore:lines:csvMode:documents:`: the most frequent
    /// items with their counts into the output document, written in mode csvMode (1-based);
    /// the documents count instead of the pane's only with flag 0x8000. 0x80004005 without
    /// an output document, for the pane's own document or without a core view.
    virtual int32_t ExtractFrequentIntoFlagsTypeIgnoreLinesCsvModeDocuments(
        COVDocument* into, uint64_t flags, int32_t type, const std::vector<std::string>& ignore, int32_t lines,
        int32_t csvMode, const std::vector<std::shared_ptr<COVDocument>>& documents) = 0;
    /// `convertFullHalf:table:`: the width conversion with the flags word and a table that
    /// stays alive for the call; its status.
    virtual int32_t ConvertFullHalfTable(uint32_t flags, const CFullHalfCore& table) = 0;
    /// Ends an open cell edit, keeping its text; false when it stays open (its text was
    /// refused) or the pane is gone.
    virtual bool EndCellEdit() = 0;

    // Pivot table, unpivot, numbering and fill; a pane without them refuses (0x80004005,
    // nothing proposed).
    /// The document's heading lines.
    virtual int32_t HeadingLines() const { return 0; }
    /// The document's lines.
    virtual int64_t LineCount() const { return 0; }
    /// `pivotTable:`, `unpivot:`.
    virtual int32_t PivotTable(CPivotData& data) { (void)data; return int32_t(0x80004005u); }
    virtual int32_t Unpivot(CUnpivotData& data) { (void)data; return int32_t(0x80004005u); }
    /// `numberingLines:flags:upperLimit:`.
    virtual void NumberingLinesFlagsUpperLimit(int64_t& lines, uint32_t& flags, int64_t& upperLimit)
    {
        lines = std::max<int64_t>(lines, 1);
        flags = 0;
        upperLimit = 0;
    }
    /// `insertNumberingFrom:increment:lines:flags:`.
    virtual int32_t InsertNumberingFromIncrementLinesFlags(const std::u16string& first, const std::u16string& increment,
                                                           int64_t lines, uint32_t flags)
    {
        (void)first, (void)increment, (void)lines, (void)flags;
        return int32_t(0x80004005u);
    }
    /// `autoFillBeginDiff:lines:dir:type:multiple:cells:` and `autoFillEndDiff:lines:dir:type:`.
    virtual bool AutoFillBegin(int64_t& diff, int64_t& lines, int32_t& dir, int32_t& type, bool& multiple, bool& cells)
    {
        (void)diff, (void)lines, (void)dir, (void)type, (void)multiple, (void)cells;
        return false;
    }
    virtual int32_t AutoFillEnd(int64_t diff, int64_t lines, int32_t dir, int32_t type)
    {
        (void)diff, (void)lines, (void)dir, (void)type;
        return int32_t(0x80004005u);
    }
};

/// The editor pane of a document (its active pane) as a column-dialog pane; null when the
/// document shows none.
std::shared_ptr<IOVCsvPane> OVEditorCsvPane(uint64_t documentId);
/// A given editor pane of a document as a column-dialog pane.
std::shared_ptr<IOVCsvPane> OVEditorCsvPane(uint64_t documentId, OvEditorView* pane);

}  // namespace ov::gtk

#pragma once
// IOVCsvPane: what the column dialogs' runners ask of the pane a command was chosen in, the
// editor pane or the large-file window, through the same members; COVEditorCsvPane answers
// for an editor pane (held weakly: a pane closed while its dialog is up is gone).

#include "core/document/sort/sort_doc.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COVDocument;
class CBasicDoc;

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
    virtual int32_t SortByKeys(const std::vector<CSortInfo>& keys, bool selectionOnly) = 0;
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
};

/// The editor pane of a document (its active pane) as a column-dialog pane; null when the
/// document shows none.
std::shared_ptr<IOVCsvPane> OVEditorCsvPane(uint64_t documentId);

}  // namespace ov::gtk

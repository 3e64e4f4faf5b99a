// The editor pane's entries for the Pivot Table, Unpivot and Numbering dialogs: each change
// through the pane object as one undo step, then the pane follows the whole-document edit.

#include "app/csv/csv_pivot_dialogs.h"
#include "app/documents/document_record.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "core/document/csv/pivot.h"
#include "core/document/csv/unpivot.h"
#include "core/view/basic_view.h"
#include "core/view/rewrite_step.h"

#include <algorithm>

namespace ov::gtk {

namespace {

constexpr int64_t NumberingLimit = 0xFFFFFFFFFF;
/// A whole-table rewrite of the core as one undo step of its own that gives the caret and
/// the selection of before back with the text (none when it changed nothing); an open cell
/// edit ends first.
template <class TRewrite>
int32_t AsOneStep(CBasicView& view, TRewrite&& rewrite)
{
    if (view.m_ViewData.m_bCellEdit && !view.EndCellEdit(false))
        return OVStatusCellEditOpen;
    return RunRewriteStep(view, rewrite);
}

}  // namespace

int32_t OVPivotTable(OvEditorView* pane, CPivotData& data)
{
    OVFillPivotLocale(data, OVSortLocale());
    return OVRunColumnCommand(pane, [&] { return AsOneStep(*OVCoreViewOf(pane), [&](CBasicDoc& doc) { return doc.PivotTable(data); }); });
}

int32_t OVUnpivot(OvEditorView* pane, CUnpivotData& data)
{
    return OVRunColumnCommand(pane, [&] { return AsOneStep(*OVCoreViewOf(pane), [&](CBasicDoc& doc) { return doc.Unpivot(&data); }); });
}

void OVNumberingLines(OvEditorView* pane, int64_t& lines, uint32_t& flags, int64_t& upperLimit)
{
    lines = std::max<int64_t>(lines, 1);
    CBasicView* view = pane ? OVCoreViewOf(pane) : nullptr;
    if (!view) {
        flags = 0;
        upperLimit = 0;
        return;
    }
    flags &= ~uint32_t(1);
    view->GetNumberingLines(lines, flags, upperLimit);
    lines = std::max<int64_t>(lines, 1);
    upperLimit = std::clamp<int64_t>(upperLimit, 0, NumberingLimit);
}

int32_t OVInsertNumbering(OvEditorView* pane, const std::u16string& first, const std::u16string& increment,
                          int64_t lines, uint32_t flags)
{
    return OVRunColumnCommand(pane, [&] {
        return OVCoreViewOf(pane)->InsertNumbering(first.c_str(), increment.c_str(), lines, flags);
    });
}

}  // namespace ov::gtk

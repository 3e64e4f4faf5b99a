// The editor pane as the pane of the column dialogs (see csv_pane.h): its column commands
// are the editor pane's entries (ov_editor_view.h), held weakly.

#include "app/csv/gtk/csv_pane.h"

#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/shell/pending/stand_ins.h"
#include "core/view/basic_view.h"

#include <utility>

namespace ov::gtk {

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);

class COVEditorCsvPane final : public IOVCsvPane {
public:
    COVEditorCsvPane(uint64_t id, OvEditorView* pane) : m_nId(id) { g_weak_ref_init(&m_pane, pane); }
    ~COVEditorCsvPane() override { g_weak_ref_clear(&m_pane); }

    uint64_t Document() const override { return Gone() ? 0 : m_nId; }
    GtkWindow* Window() const override { return Gone() ? nullptr : OVDocumentWindow(m_nId); }
    bool CanEdit() const override { return With([](OvEditorView* p) { return OVCanEdit(p); }, false); }
    std::vector<std::string> CsvHeadings() const override
    {
        return With([](OvEditorView* p) { return OVCsvHeadings(p); }, std::vector<std::string>());
    }
    bool HasSelection() const override { return With([](OvEditorView* p) { return OVHasSelection(p); }, false); }
    int32_t SortSelectionKind() const override { return With([](OvEditorView* p) { return OVSortSelectionKind(p); }, 0); }
    int32_t SortByKeys(const std::vector<CSortInfo>& keys, bool selectionOnly) override
    {
        return With([&](OvEditorView* p) { return OVSortByKeys(p, keys, selectionOnly); }, Refused);
    }
    bool IsLargeFile() const override { return false; }
    bool CanDeleteLines() const override { return true; }
    bool Gone() const override
    {
        GObject* pane = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_pane)));
        if (pane)
            g_object_unref(pane);
        return !pane;
    }
    bool SelectedColumnsFirstLast(int32_t& first, int32_t& last) const override
    {
        first = last = -1;
        return With([&](OvEditorView* p) { return OVSelectedColumns(p, first, last); }, false);
    }
    int32_t ExtractColumnsIntoLines(const std::vector<CSortInfo>& columns, CBasicDoc& into, int64_t* lines) override
    {
        return With([&](OvEditorView* p) { return OVExtractColumns(p, columns, into, lines); }, Refused);
    }
    int32_t MoveColumnsToCopy(int64_t to, bool copy) override
    {
        return With([&](OvEditorView* p) { return OVMoveColumnsTo(p, to, copy); }, Refused);
    }
    int32_t CombineColumnsWithTypeFlags(const std::u16string& insert, uint32_t type, uint32_t flags) override
    {
        return With([&](OvEditorView* p) { return OVCombineColumnsWith(p, insert, type, flags); }, Refused);
    }
    int32_t SplitColumnsAtTypeLimitFlags(const std::vector<int32_t>& columns, const std::u16string& separator,
                                         int32_t type, int32_t limit, uint32_t flags) override
    {
        return With([&](OvEditorView* p) { return OVSplitColumns(p, columns, separator, type, limit, flags); }, Refused);
    }

    int64_t SortColumnsLine() const override { return With([](OvEditorView* p) { return OVSortColumnsLine(p); }, int64_t(-1)); }
    int32_t SortColumnsByLineFlags(int64_t line, uint32_t flags) override
    {
        return With(
            [&](OvEditorView* p) { return OVRunColumnCommand(p, [&] { return OVSortColumnsByLine(p, line, flags); }); },
            Refused);
    }
    std::optional<std::vector<int32_t>> PreSortColumnsLineFlags(const std::vector<int32_t>& columns, int64_t line,
                                                                uint32_t flags) override
    {
        return With([&](OvEditorView* p) { return OVPreSortColumns(p, columns, line, flags); },
                    std::optional<std::vector<int32_t>>());
    }
    std::u16string SelectionFirstLine() const override
    {
        return With([](OvEditorView* p) { return OVSelectionFirstLine(p); }, std::u16string());
    }
    int32_t SortSplitStringsAtFlags(const std::u16string& separator, uint32_t flags) override
    {
        // The conversion tells its own failures.
        return With(
            [&](OvEditorView* p) {
                return OVRunColumnCommand(p, [&] { return OVSortSplitStrings(p, separator, flags); }, true);
            },
            Refused);
    }
    int32_t ManageColumns(const std::vector<int32_t>& columns) override
    {
        return With([&](OvEditorView* p) { return OVManageColumns(p, columns); }, Refused);
    }
    std::vector<CSortInfo> CombineLinesInfo() const override
    {
        return With([](OvEditorView* p) { return OVCombineLinesInfo(p); }, std::vector<CSortInfo>());
    }
    int32_t CombineLinesSeparatorFlagsFound(const std::vector<CSortInfo>& info, const std::u16string& separator,
                                            uint32_t flags, int64_t* found) override
    {
        if (found)
            *found = 0;
        const int32_t status =
            With([&](OvEditorView* p) { return OVCombineLines(p, info, separator, flags, found); }, Refused);
        // Only a combining that was made is recorded.
        if (status >= 0)
            OVMacroRecordCombineLines();
        return status;
    }

    int32_t ExtractFrequentIntoFlagsTypeIgnoreLinesCsvModeDocuments(
        COVDocument* into, uint64_t flags, int32_t type, const std::vector<std::string>& ignore, int32_t lines,
        int32_t csvMode, const std::vector<std::shared_ptr<COVDocument>>& documents) override
    {
        return With([&](OvEditorView* p) { return OVExtractFrequentInto(p, into, flags, type, ignore, lines, csvMode, documents); },
                    Refused);
    }
    int32_t HeadingLines() const override
    {
        return With([](OvEditorView* p) { return int32_t(OVCoreViewOf(p)->m_pDoc->m_nHeadingLines); }, 0);
    }
    int64_t LineCount() const override
    {
        return With([](OvEditorView* p) { return OVCoreViewOf(p)->m_pDoc->GetLineCount(); }, int64_t(0));
    }
    int32_t PivotTable(CPivotData& data) override
    {
        return With([&](OvEditorView* p) { return OVPivotTable(p, data); }, Refused);
    }
    int32_t Unpivot(CUnpivotData& data) override
    {
        return With([&](OvEditorView* p) { return OVUnpivot(p, data); }, Refused);
    }
    void NumberingLinesFlagsUpperLimit(int64_t& lines, uint32_t& flags, int64_t& upperLimit) override
    {
        if (!With([&](OvEditorView* p) { OVNumberingLines(p, lines, flags, upperLimit); return true; }, false))
            IOVCsvPane::NumberingLinesFlagsUpperLimit(lines, flags, upperLimit);
    }
    int32_t InsertNumberingFromIncrementLinesFlags(const std::u16string& first, const std::u16string& increment,
                                                   int64_t lines, uint32_t flags) override
    {
        return With([&](OvEditorView* p) { return OVInsertNumbering(p, first, increment, lines, flags); }, Refused);
    }
    bool AutoFillBegin(int64_t& diff, int64_t& lines, int32_t& dir, int32_t& type, bool& multiple, bool& cells) override
    {
        return With([&](OvEditorView* p) { return OVAutoFillBegin(p, &diff, &lines, &dir, &type, &multiple, &cells); }, false);
    }
    int32_t AutoFillEnd(int64_t diff, int64_t lines, int32_t dir, int32_t type) override
    {
        return With([&](OvEditorView* p) { return OVAutoFillEnd(p, diff, lines, dir, type); }, Refused);
    }

    bool EndCellEdit() override
    {
        return With(
            [](OvEditorView* p) {
                CBasicView* view = OVCoreViewOf(p);
                return view && (!view->m_ViewData.m_bCellEdit || view->EndCellEdit(false));
            },
            false);
    }

    int32_t ConvertFullHalfTable(uint32_t flags, const CFullHalfCore& table) override
    {
        return With([&](OvEditorView* p) { return OVConvertFullHalf(p, flags, &table); }, Refused);
    }

private:
    template <class TFn, class TResult>
    TResult With(TFn&& f, TResult fallback) const
    {
        auto* pane = static_cast<OvEditorView*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_pane)));
        if (!pane)
            return fallback;
        TResult result = f(pane);
        g_object_unref(pane);
        return result;
    }

    uint64_t m_nId;
    GWeakRef m_pane;
};

}  // namespace

std::shared_ptr<IOVCsvPane> OVEditorCsvPane(uint64_t documentId)
{
    OvEditorView* pane = OVDocumentActivePane(documentId);
    if (!pane) {
        const std::vector<OvEditorView*> panes = OVDocumentPanes(documentId);
        pane = panes.empty() ? nullptr : panes.front();
    }
    return pane ? std::make_shared<COVEditorCsvPane>(documentId, pane) : nullptr;
}

std::shared_ptr<IOVCsvPane> OVEditorCsvPane(uint64_t documentId, OvEditorView* pane)
{
    return pane ? std::make_shared<COVEditorCsvPane>(documentId, pane) : nullptr;
}

}  // namespace ov::gtk

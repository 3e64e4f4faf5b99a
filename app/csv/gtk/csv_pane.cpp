// The editor pane as the pane of the column dialogs (see csv_pane.h): its column commands
// are the editor pane's entries (ov_editor_view.h), held weakly.

#include "app/csv/gtk/csv_pane.h"

#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/convert/record_cuts.h"
#include "core/runtime/host/csv_modes.h"
#include "core/view/basic_view.h"
#include "core/view/joined_records_step.h"

#include <utility>

namespace ov::gtk {

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t Stopped = int32_t(0x80004004u);
constexpr int32_t OutOfMemory = int32_t(0x8007000Eu);
/// The bits of the result of the pass that joins records spanning lines.
constexpr int32_t LayoutTextChanged = 0x2;
constexpr int32_t LayoutStopped = 0x4;
constexpr int32_t LayoutPieceUnchecked = 0x8000000;
constexpr int32_t LayoutOutOfMemory = 0x10000000;

/// What a combining of lines did, in the pane's status line: how many lines it joined to the
/// line above them (each such line is gone: three equal lines make one, two lines joined), or
/// that no neighbouring lines held equal cells to combine (which is no failure).
void TellCombined(OvEditorView* editor, int64_t joined)
{
    const std::string text =
        joined <= 0  ? OVLocalized("No lines were combined: no neighbouring lines hold equal cells in the columns to inspect.")
        : joined == 1 ? OVLocalized("1 line was joined to the line above it.")
                      : OVLocalizedWith("%lld lines were joined to the lines above them.", joined);
    g_signal_emit_by_name(editor, "status-note", text.c_str());
}

/// The failure of a record-join pass from its result and the layout status, 0 for none.
int32_t JoinFailure(int32_t result, int32_t layoutStatus)
{
    if (ov::Failed(layoutStatus))
        return layoutStatus;
    if (result & (LayoutOutOfMemory | LayoutPieceUnchecked))
        return OutOfMemory;
    if (result & LayoutStopped)
        return Stopped;
    return 0;
}

/// The refusal of a sort of the narrowed lines [top, bottom) when a record running over
/// several lines crosses their top or bottom (the join would leave it cut): 0xA00000A5; a
/// cancel, 0x80004004; a line that cannot be read, 0xA0000070; 0 when no record crosses.
int32_t RecordCrossingNarrowedEdge(CBasicDoc& doc, const CSV& mode, int64_t top, int64_t bottom, CDocProgress* progress)
{
    bool crosses = false;
    const ov::HRESULT walked = ov::conv1::WalkRecordSpans(doc, mode, top, bottom, progress, [&](int64_t y, int64_t last) {
        crosses = y < top || last >= bottom;
        return !crosses;
    });
    if (walked == Stopped)
        return Stopped;
    if (walked < 0)
        return int32_t(ov::conv1::E_CELLS_LINE_UNREAD);
    return crosses ? int32_t(ov::conv1::E_CELLS_RECORD_NARROWED) : 0;
}

/// The sort of a pane whose mode allows line breaks in quotes: one pass makes every record
/// spanning lines one line, then the sort runs; both are one undo step (CJoinedRecordsStep:
/// Undo gives the lines and the caret of before the pass back). A failed pass leaves what
/// it joined in that step and sorts nothing. In a narrowed document the pass joins the records of the
/// narrowed lines alone (the sort touches no other line); a record crossing the narrowed
/// top or bottom refuses the sort in words before the pass, nothing changed.
int32_t JoinRecordsAndSort(uint64_t id, OvEditorView* editor, const std::vector<CSortInfo>& keys, bool selectionOnly,
                           int32_t& joinStatus)
{
    COVPane* pane = OVPaneOf(editor);
    // A sort refused before anything changes is refused before the pass too.
    if (!pane || keys.empty() || OVSortByKeysRefusal(editor, keys) != 0)
        return OVSortByKeys(editor, keys, selectionOnly);
    CBasicDoc& doc = *pane->doc;
    const CSV* mode = doc.m_nCsvMode ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    CEditState& state = doc.GetEditState();
    if (!mode || !mode->m_bAllowNL || state.m_nCombineUndo != 0)
        return OVSortByKeys(editor, keys, selectionOnly);
    int64_t top = 0, bottom = -1;
    const bool narrowed = doc.GetRestrictRange(top, bottom, 2);
    if (narrowed) {
        if (const int32_t refused = RecordCrossingNarrowedEdge(doc, *mode, top, bottom, nullptr)) {
            OVReportError(editor, refused);
            return refused;
        }
    } else {
        bottom = -1;
    }
    // The join and the sort are one step, which opens with the caret as it is now.
    ov::CJoinedRecordsStep step(*pane->view);
    // The pass reports to the document's progress, whose Stop ends it.
    CDocProgress* progress = doc.GetProgress();
    if (progress) {
        progress->Begin(0, nullptr, true, false, false);
        progress->Show();
    }
    doc.m_nLayoutStatus = 0;
    const int32_t result = step.Join(top, bottom);
    const bool cancelled = progress && progress->m_bCancel.load();
    if (progress)
        progress->End();
    joinStatus = JoinFailure(result, doc.m_nLayoutStatus);
    if (joinStatus == 0 && cancelled)
        joinStatus = Stopped;
    if (result & LayoutTextChanged)
        for (OvEditorView* other : OVDocumentPanes(id)) {
            OVTextChanged(OVTextViewOf(other));
            OVTextEdited(other);
        }
    return joinStatus == 0 ? OVSortByKeys(editor, keys, selectionOnly) : joinStatus;
}

class COVEditorCsvPane final : public IOVCsvPane {
public:
    // The pane's state, named by its serial: a tab switch while a dialog is open gives the
    // state another widget, and the dialog still acts on its own document's pane.
    COVEditorCsvPane(uint64_t id, OvEditorView* pane) : m_nId(id), m_nPane(OVPaneOf(pane) ? OVPaneOf(pane)->serial : 0)
    {
    }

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
        m_nJoinStatus = 0;
        return With([&](OvEditorView* p) { return JoinRecordsAndSort(m_nId, p, keys, selectionOnly, m_nJoinStatus); },
                    Refused);
    }
    int32_t LastJoinStatus() const override { return m_nJoinStatus; }
    bool IsLargeFile() const override { return false; }
    bool CanDeleteLines() const override { return true; }
    bool Gone() const override
    {
        OvEditorView* pane = OVRefEditorOfPane(m_nPane);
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
        // The sort tells its own refusals and failures.
        return With([&](OvEditorView* p) { return OVSortColumnsByLine(p, line, flags); }, Refused);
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
        // A document being read or that cannot be changed is refused in words; the
        // conversion tells its own failures.
        return With(
            [&](OvEditorView* p) {
                if (const int32_t refused = OVEditRefusal(p)) {
                    OVReportError(p, refused);
                    return Refused;
                }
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
        int64_t combined = 0;
        const int32_t status = With(
            [&](OvEditorView* p) {
                const int32_t done = OVCombineLines(p, info, separator, flags, &combined);
                if (done >= 0)
                    TellCombined(p, combined);
                return done;
            },
            Refused);
        if (found)
            *found = status >= 0 ? combined : 0;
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
    int32_t m_nJoinStatus = 0;
    template <class TFn, class TResult>
    TResult With(TFn&& f, TResult fallback) const
    {
        auto* pane = OVRefEditorOfPane(m_nPane);
        if (!pane)
            return fallback;
        TResult result = f(pane);
        g_object_unref(pane);
        return result;
    }

    uint64_t m_nId;
    uint64_t m_nPane;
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

// The editor pane as the pane of the column dialogs (see csv_pane.h), with the column
// rearrangement and the combining of lines it answers through the document and view cores.

#include "app/csv/gtk/csv_pane.h"

#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/shell/beep.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace ov::gtk {

namespace {

constexpr int CheckBeep = 2;
constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t Narrowed = int32_t(0xA0000019u);
/// The view core's mode that ends a cell edit, keeping what was typed.
constexpr int CellEditEnd = 0;
/// The flag words of a combine-lines pair.
constexpr uint32_t KeyColumn = 0x04000000u;
constexpr uint32_t CombinedColumn = 0x80000000u;
/// The view core's range of a combining: the whole document.
constexpr int WholeDocument = 0;

/// Readies the document's columns to be rewritten as a whole: 0 when they may be, else the
/// status (told in words) of why not, with nothing changed. An open cell edit is ended first.
int32_t PrepareColumnRewrite(OvEditorView* pane)
{
    CBasicView& view = *OVCoreViewOf(pane);
    const CBasicDoc& doc = *view.m_pDoc;
    if (!OVCanEdit(pane))
        return OVStatusReadOnly;
    if (doc.m_nCsvMode == 0)
        return OVStatusNotColumns;
    if (doc.AnyRestrict())
        return Narrowed;
    if (doc.MayHideLines() || !view.CanEditColumnsCore())
        return OVStatusLinesHidden;
    if (view.m_ViewData.m_bCellEdit) {
        const int ended = view.DoCsvEditCore(view.Hooks(), CellEditEnd, false, nullptr);
        OVTextEdited(pane);
        if (ended == -1 || view.m_ViewData.m_bCellEdit)
            return OVStatusCellEditOpen;
    }
    return 0;
}

/// The document's columns rearranged to columns (output column i is input column
/// columns[i]) as one undo step.
int32_t RearrangeColumns(CBasicView& view, const std::vector<int32_t>& columns)
{
    if (columns.empty())
        return BadArgument;
    CBasicDoc& doc = *view.m_pDoc;
    const std::vector<int> order(columns.begin(), columns.end());
    view.BeginCommand(false);
    const CPointU caret = view.m_ViewData.m_ptLogicalCaret;
    const int32_t status = doc.RearrangeColumns(order, nullptr);
    if (status >= 0)
        view.JumpLogical(doc.LimitLogical(caret, false), true, true, -1);
    return status;
}

/// Every column once: a key when it lies in the selected columns (the caret's without a
/// selection), else a column to combine.
std::vector<CSortInfo> CombineLinesInfoOf(const CBasicView& view)
{
    std::vector<CSortInfo> info;
    int32_t first = -1, last = -1;
    if (!view.GetSelectedColumns(first, last, nullptr))
        first = last = -1;
    const int32_t columns = std::max(view.m_pDoc->GetSepPosCount(), 0);
    for (int32_t c = 0; c < columns; ++c)
        info.push_back({c, c >= first && c <= last ? KeyColumn : CombinedColumn});
    return info;
}

/// The lines whose key columns hold equal cells combined into one, the combined columns'
/// cells joined by separator, as one undo step; found gets the engine's count.
int32_t CombineLines(CBasicView& view, const std::vector<CSortInfo>& info, const std::u16string& separator,
                     uint32_t flags, const std::u16string& locale, int64_t* found)
{
    std::vector<CSortInfo> marked;
    for (const CSortInfo& pair : info)
        if (pair.m_dwFlags & (KeyColumn | CombinedColumn))
            marked.push_back(pair);
    if (marked.empty())
        return BadArgument;
    view.BeginCommand(false);
    int64_t count = 0;
    const int32_t status = view.SortColumnCore(view.Hooks(), &marked, &count, WholeDocument, locale.c_str(),
                                               separator.c_str(), flags);
    if (found)
        *found = count;
    return status;
}

class COVEditorCsvPane final : public IOVCsvPane {
public:
    COVEditorCsvPane(uint64_t id, OvEditorView* pane) : m_nId(id) { g_weak_ref_init(&m_pane, pane); }
    ~COVEditorCsvPane() override { g_weak_ref_clear(&m_pane); }

    uint64_t Document() const override { return Gone() ? 0 : m_nId; }
    GtkWindow* Window() const override { return Gone() ? nullptr : OVDocumentWindow(m_nId); }
    bool CanEdit() const override { return With([](OvEditorView* p) { return OVCanEdit(p); }, false); }
    std::vector<std::string> CsvHeadings() const override
    {
        std::vector<std::string> headings;
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(m_nId);
        if (!doc || Gone())
            return headings;
        CBasicDoc& core = *doc->CoreDocument();
        std::vector<std::u16string> texts;
        if (core.m_nCsvMode == 0 || core.GetCsvHeadings(texts, -1) < 0)
            return headings;
        const size_t columns = std::max(texts.size(), size_t(std::max(core.GetSepPosCount(), 0)));
        for (size_t i = 0; i < columns; ++i)
            headings.push_back(i < texts.size() && !texts[i].empty() ? U16ToUtf8(texts[i]) : std::to_string(i + 1));
        return headings;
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
        return With([&](OvEditorView* p) { return OVCoreViewOf(p)->GetSelectedColumns(first, last, nullptr); }, false);
    }
    int32_t ExtractColumnsIntoLines(const std::vector<CSortInfo>& columns, CBasicDoc& into, int64_t* lines) override
    {
        return With([&](OvEditorView* p) { return OVCoreViewOf(p)->ExtractColumns(columns, into, lines); }, Refused);
    }
    int32_t MoveColumnsToCopy(int64_t to, bool copy) override
    {
        return EditView([&](CBasicView& v) { return to < 0 || to > INT32_MAX ? BadArgument : v.MoveColumnsTo(int32_t(to), copy); });
    }
    int32_t CombineColumnsWithTypeFlags(const std::u16string& insert, uint32_t type, uint32_t flags) override
    {
        const std::u16string locale = OVSortLocale();
        return EditView([&](CBasicView& v) { return v.CombineColumns(insert.c_str(), type, flags, locale.c_str()); });
    }
    int32_t SplitColumnsAtTypeLimitFlags(const std::vector<int32_t>& columns, const std::u16string& separator,
                                         int32_t type, int32_t limit, uint32_t flags) override
    {
        const std::u16string locale = OVSortLocale();
        return EditView([&](CBasicView& v) { return v.SplitColumn(columns, separator.c_str(), type, limit, flags, locale.c_str()); });
    }

    int64_t SortColumnsLine() const override { return With([](OvEditorView* p) { return OVSortColumnsLine(p); }, int64_t(-1)); }
    int32_t SortColumnsByLineFlags(int64_t line, uint32_t flags) override
    {
        return Edit([&](OvEditorView* p) { return OVSortColumnsByLine(p, line, flags); });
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
        return Edit([&](OvEditorView* p) { return OVSortSplitStrings(p, separator, flags); }, false);
    }
    int32_t ManageColumns(const std::vector<int32_t>& columns) override
    {
        return RewriteColumns([&](CBasicView& v) { return RearrangeColumns(v, columns); });
    }
    std::vector<CSortInfo> CombineLinesInfo() const override
    {
        return With([](OvEditorView* p) { return CombineLinesInfoOf(*OVCoreViewOf(p)); }, std::vector<CSortInfo>());
    }
    int32_t CombineLinesSeparatorFlagsFound(const std::vector<CSortInfo>& info, const std::u16string& separator,
                                            uint32_t flags, int64_t* found) override
    {
        if (found)
            *found = 0;
        const std::u16string locale = OVSortLocale();
        const int32_t status =
            RewriteColumns([&](CBasicView& v) { return CombineLines(v, info, separator, flags, locale, found); });
        // Only a combining that was made is recorded.
        if (status >= 0)
            OVMacroRecordCombineLines();
        return status;
    }

private:
    template <class F, class R>
    R With(F&& f, R fallback) const
    {
        auto* pane = static_cast<OvEditorView*>(g_weak_ref_get(const_cast<GWeakRef*>(&m_pane)));
        if (!pane)
            return fallback;
        R result = f(pane);
        g_object_unref(pane);
        return result;
    }
    /// A change through the pane: refused with a beep when the pane cannot edit; the pane
    /// follows it, beeps when the command is refused and (report) tells any other failure
    /// in words.
    template <class F>
    int32_t Edit(F&& f, bool report = true)
    {
        return With(
            [&](OvEditorView* p) {
                if (!OVCanEdit(p)) {
                    OVBeep(CheckBeep);
                    return Refused;
                }
                const int32_t status = f(p);
                OVTextEdited(p);
                OVCaretMoved(p);
                if (!report)
                    return status;
                if (status == Refused)
                    OVBeep(CheckBeep);
                else if (status < 0)
                    OVReportError(p, status);
                return status;
            },
            Refused);
    }
    /// A rewrite of the document's columns as a whole: refused in words before anything
    /// changes when it may not be made (PrepareColumnRewrite); running out of memory ends it
    /// with 0x8007000E; every failure is told in words.
    template <class F>
    int32_t RewriteColumns(F&& f)
    {
        return With(
            [&](OvEditorView* p) {
                int32_t status = PrepareColumnRewrite(p);
                if (status == 0) {
                    CBasicView& view = *OVCoreViewOf(p);
                    if (const int32_t memory = ov::RunNoMemoryScope([&] { status = f(view); }))
                        status = memory;
                    OVTextEdited(p);
                    OVCaretMoved(p);
                }
                if (status < 0)
                    OVReportError(p, status);
                return status;
            },
            Refused);
    }
    template <class F>
    int32_t EditView(F&& f)
    {
        return Edit([&](OvEditorView* p) { return f(*OVCoreViewOf(p)); });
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

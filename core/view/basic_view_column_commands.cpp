// The pane object's commands that change a separated-values table column by column or as a
// whole: insert, delete, move, duplicate, copy and extract columns, remove the empty ones,
// even the column count, transpose, rearrange, combine and split columns, clear cells, add
// or remove quotes and embedded line breaks, combine lines with equal keys and delete
// duplicate rows. Each checks the document's state first, then opens the command bracket;
// each changing command is one undo step that gives back the caret and the selection.

#include "core/document/cells/column_layout_step.h"
#include "core/document/cells/column_refusals.h"
#include "core/document/csv/cell_commands.h"
#include "core/document/csv/column_entries.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"
#include "core/view/one_undo_group.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

namespace {

constexpr int32_t Nothing = 1;
constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t CellEditOpen = int32_t(0x80004004u);
constexpr int32_t LargeFileOnly = int32_t(0x80004001u);
constexpr int32_t NoMemory = int32_t(0x8007000Eu);
/// The document is narrowed to some of its lines: a command over every line refuses.
constexpr int32_t Narrowed = int32_t(0xA0000019u);
/// The hexadecimal view of a binary file: its columns are the byte columns.
constexpr uint32_t HexCodePage = 65540;
/// The flag word of a document rewrite whose caller opened the undo group.
constexpr uint32_t CallerGroup = 0x80000000u;
/// The cell command that inserts copies of columns after the last of them.
constexpr uint16_t DuplicateColumnsCommand = 3998;
/// The combine flag that sorts the combined values by the locale.
constexpr uint32_t CombineByLocale = 0x4000000u;
/// The longest locale name the combine takes, its terminator not counted.
constexpr size_t LocaleNameUnits = 84;
/// Caret flags of a caret put on a transposed cell: remember the column, scroll to it.
constexpr unsigned TransposedCaret = 0x05;
/// Roles of a column in a combine-lines or duplicates entry.
constexpr uint32_t InspectColumn = 0x04000000u;
constexpr uint32_t CombineColumn = 0x80000000u;
constexpr uint32_t RemoveDuplicates = 0x08000000u;
/// The sort flags a duplicates key keeps: ignore case, 0x100, 0x2000, 0x8000, ignore kana
/// type, ignore width, bookmark instead of delete.
constexpr uint32_t DuplicateKeyFlags = 0x0023A101u;
/// The sort flag of a duplicates command over the selection only.
constexpr uint32_t SelectionOnlyFlag = 0x40000u;
/// The view core's sort ranges.
constexpr int WholeDocument = 0;
constexpr int SelectionOnly = 1;
/// The history mode of a selection record: the redo list cleared, then the undo list.
constexpr unsigned char SelectionStep = 0;

/// The units of a locale name up to its terminator (at most limit + 1 are read).
size_t LocaleUnits(const char16_t* name, size_t limit)
{
    size_t n = 0;
    while (name && name[n] && n <= limit)
        ++n;
    return n;
}

/// 0x8007001E when the file the document reads in place changed on disk since the open,
/// else 0: a command over every line checks first, so that it changes nothing and the user
/// is told why (a pass would otherwise fail part-way, or refuse with no reason).
int32_t SourceChanged(const CBasicDoc& doc)
{
    const ov::HRESULT changed = CheckSourceUnchanged(doc);
    return changed < 0 ? changed : 0;
}

/// The selection step of a command: recorded on construction (the caret and selections as
/// the user sees them) in the undo group it holds open, dropped by Finish when the command
/// recorded nothing after it. A rewrite told that its caller opened the group (CallerGroup)
/// needs no hold: holding would only make it copy the old text once more.
class CSelectionStep {
public:
    explicit CSelectionStep(const CBasicView& view, bool hold = true)
        : m_view(view), m_group(view.m_pDoc->GetEditState(), hold), m_checkpoint(*view.m_pDoc),
          m_mark(view.SaveHistorySel(SelectionStep)), m_recorded(view.m_pDoc->m_UndoList.Mark()),
          m_modified(view.m_pDoc->m_bModified)
    {
    }
    CSelectionStep(const CSelectionStep&) = delete;
    CSelectionStep& operator=(const CSelectionStep&) = delete;
    /// Drops the bare selection step and puts the history back as it was (the redo list
    /// the caret record would have cleared) when the command changed nothing; else the step
    /// stands.
    void Finish()
    {
        if (!m_view.m_pDoc->m_UndoList.EndsAt(m_recorded)) {
            m_checkpoint.Commit();
            return;
        }
        if (!m_checkpoint.Open())
            return;
        m_view.DropSelRecordIfUnchanged(m_mark, m_recorded);
        m_checkpoint.Restore();
    }
    /// The command failed after it had recorded a change (the layout pass of a transpose
    /// joins the lines of a quoted cell that runs on over them): what it recorded is played
    /// back and the history put back as it was, so that the failure changes nothing.
    void Revert()
    {
        CBasicDoc& doc = *m_view.m_pDoc;
        if (doc.m_UndoList.EndsAt(m_recorded) || !m_checkpoint.Open()) {
            Finish();
            return;
        }
        // The records are played back (the joined lines split again), then dropped.
        if (doc.UndoRecordsAfter(m_mark)) {
            m_checkpoint.Restore();
            doc.m_bModified = m_modified;
            return;
        }
        // Not played back: the change stands as its own step, which Undo takes back.
        m_checkpoint.Commit();
    }

private:
    const CBasicView& m_view;
    COneUndoGroup m_group;
    /// Taken before the caret record: it holds the redo list aside while the command runs.
    CHistoryCheckpoint m_checkpoint;
    CHistoryMark m_mark;
    CHistoryMark m_recorded;
    uint8_t m_modified;
};

}  // namespace

bool CBasicView::EndOpenCellEdit()
{
    if (!m_ViewData.m_bCellEdit)
        return true;
    return EndCellEdit(false);
}

void CBasicView::RemoveEmptyColumns()
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || !IsDocEditable() || HasLargeFileModel())
        return;
    // A narrowed document would have columns judged by some lines only: told in words. Under
    // a filter the columns empty in every line go from every line, hidden or not.
    if (doc.AnyRestrict()) {
        m_pWindow->ReportError(ColumnEditRefusalCore());
        return;
    }
    if (InCellMode() && !EndOpenCellEdit())
        return;
    if (const int32_t changed = SourceChanged(doc)) {
        m_pWindow->ReportError(changed);
        return;
    }
    BeginCommand(false);
    const CPointU anchor = m_ViewData.m_ptCellAnchor, cell = m_ViewData.m_ptCell;
    {
        CSelectionStep step(*this);
        // A Stop puts back what was deleted and is silent; a failure is told.
        int32_t status = 0;
        if (const int32_t memory = RunNoMemoryScope([&] { status = RemoveEmptyColumnsCore(); }))
            status = memory;
        if (status < 0)
            m_pWindow->ReportError(status);
        step.Finish();
    }
    if (InCellMode() && anchor.y >= 0) {
        const int32_t last = std::max(doc.GetSepPosCount() - 1, 0);
        const int32_t column = int32_t(std::min<int64_t>(std::min(anchor.x, cell.x), last));
        JumpLogical(CPointU{0, anchor.y}, true, true, column);
    } else {
        EditDeselect();
        // The removed columns shortened the lines: a caret past its line's end goes to it.
        const CPointU caret = m_ViewData.m_ptLogicalCaret;
        const CPointU inside = doc.LimitLogical(caret, false);
        if (!PosEqual(inside, caret))
            JumpLogical(inside, true, true, -1);
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

int32_t CBasicView::AddColumn()
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || !IsDocEditable() || HasLargeFileModel())
        return Refused;
    if (doc.AnyRestrict())
        return Narrowed;
    BeginCommand(false);
    int32_t status = 0;
    {
        const COneUndoGroup group(doc.GetEditState());
        const CHistoryMark mark = SaveHistorySel(SelectionStep);
        // Undo gives the layout back with the cells; the layout's copy and its record are
        // allocations of the command like its text.
        if (const int32_t memory = RunNoMemoryScope([&] {
                const CColumnRangeStep layout(doc, doc.GetSepPosCount(), 0);
                status = doc.SetColumn(-1, 0, 0, nullptr, nullptr, nullptr, 0x10, nullptr, true, -1, nullptr);
                if (status == 0)
                    layout.Record();
            }))
            status = memory;
        if (status != 0)
            doc.UndoHistory(mark);
    }
    m_pWindow->OnTextEdited();
    return status;
}

void CBasicView::ClearContents()
{
    if (!IsDocEditable() || !InCellMode() || m_ViewData.m_bCellEdit)
        return;
    BeginCommand(false);
    // A cell line that could not be read (its file changed on disk) fails the clearing with
    // nothing changed: the user is told why.
    int status = 0;
    if (const int32_t memory = RunNoMemoryScope(
            [&] { status = DeleteStringCore(*this, false, true, false, false, true, -1, false, true); }))
        status = memory;
    if (status < 0)
        m_pWindow->ReportError(status);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
}

int64_t CBasicView::ConvertQuotes(int kind)
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || !IsDocEditable() || HasLargeFileModel())
        return 0;
    BeginCommand(false);
    int64_t left = 0;
    {
        CSelectionStep step(*this, false);
        // The commands keep the cells and move the text in them (quotes added or taken
        // off, line breaks dropped): the selection is told by cells before and put back
        // over the new text, so that the same cells, columns and caret places stay
        // selected, and Redo gives them back too.
        CSelectionInCells cells;
        ov::HRESULT status = 0;
        // Each reports its own failure through the document's prompt.
        const int32_t memory = RunNoMemoryScope([&] {
            cells = SelectionInCells();
            cells.boxByColumns = true;
            cells.quotes = kind == 1 ? 1 : kind == 0 ? -1 : 0;
            if (kind == 1)
                status = doc.OnAddQuotes(CallerGroup);
            else if (kind == 2)
                status = doc.OnRemoveEmbeddedNL(CallerGroup);
            else
                status = doc.OnRemoveUnnecessaryQuotes(CallerGroup);
            if (status == 0)
                PutSelectionInCells(cells);
        });
        if (memory)
            m_pWindow->ReportError(memory);
        else if (kind != 2)
            left = CellsLeftByLastQuoteCommand();
        step.Finish();
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return left;
}

int64_t CBasicView::RemoveUnnecessaryQuotes() { return ConvertQuotes(0); }
int64_t CBasicView::QuoteAllCells() { return ConvertQuotes(1); }
void CBasicView::RemoveEmbeddedNewlines() { ConvertQuotes(2); }

int32_t CBasicView::DuplicateColumns(bool extendSel)
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || !IsDocEditable() || HasLargeFileModel())
        return Refused;
    if (doc.AnyRestrict())
        return Narrowed;
    if (!EndOpenCellEdit())
        return CellEditOpen;
    BeginCommand(false);
    int32_t first = -1, last = -1;
    GetSelectedColumns(first, last, nullptr);
    const bool select = InCellMode() || HasSelection();
    int32_t status = 0;
    {
        CSelectionStep step(*this, false);
        const int32_t positions[2] = {first, last};
        int32_t threads = 0;
        if (const int32_t memory = RunNoMemoryScope([&] {
                // Undo takes the copies' widths away with their cells.
                const CColumnRangeStep layout(doc, last + 1, 0);
                status = doc.ConvertCsv(0, 2, positions, CallerGroup, DuplicateColumnsCommand, &threads);
                if (status == 0)
                    layout.Record();
            }))
            status = memory;
        step.Finish();
    }
    if (status >= 0 && select && first >= 0) {
        m_ViewData.m_nSelColFirst = extendSel ? first : last + 1;
        m_ViewData.m_nSelColLast = 2 * last - first + 1;
        SelectColumnStartEndCore(*this, false, false);
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::Transpose()
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || !IsDocEditable() || HasLargeFileModel())
        return Refused;
    // The transpose rewrites every line: lines outside the narrowed range or hidden by the
    // filter would change unseen.
    if (doc.AnyRestrict() || doc.MayHideLines())
        return ColumnEditRefusalCore();
    if (!EndOpenCellEdit())
        return CellEditOpen;
    if (const int32_t changed = SourceChanged(doc))
        return changed;
    BeginCommand(false);
    const bool cells = InCellMode() && m_ViewData.m_ptCell.y >= 0 && m_ViewData.m_ptCellAnchor.y >= 0;
    const CPointU anchor = m_ViewData.m_ptCellAnchor, active = m_ViewData.m_ptCell;
    const CPointU caret = m_ViewData.m_ptLogicalCaret;
    const CPointU caretCell{doc.LogicalToCell(caret, false, false), caret.y};
    int32_t status = 0;
    {
        CSelectionStep step(*this);
        // The transposed table is laid out anew: undo gives the old layout back. After a
        // transpose of a tall table the layout has a column per former line: its copy and
        // record are allocations of the command.
        // Memory running out for the layout's record after the lines were transposed keeps
        // the transpose, text and layout alike: Undo gives the old text back, and the layout
        // widens to it when it is next checked.
        bool transposed = false;
        doc.m_nTransposeRefusal = 0;
        if (const int32_t memory = RunNoMemoryScope([&] {
                const CColumnRangeStep layout(doc, 0, doc.GetSepPosCount());
                status = doc.TransposeCore();
                transposed = status == 0;
                if (transposed)
                    layout.Record();
            }))
            status = transposed ? 0 : memory;
        if (status < 0)
            step.Revert();
        else
            step.Finish();
    }
    // A refusal says what was refused and why.
    if (status < 0 && doc.m_nTransposeRefusal < 0)
        status = doc.m_nTransposeRefusal;
    if (status >= 0) {
        if (cells) {
            JumpLogical(CPointU{0, anchor.x}, false, true, int32_t(anchor.y));
            JumpLogical(CPointU{0, active.x}, true, false, int32_t(active.y));
        } else {
            EditDeselect();
            const CPointU to = doc.CellToLogical(CPointU{caretCell.y, caretCell.x}, nullptr);
            SetLogicalCaretDataFlags(doc.LimitLogical(to, false), TransposedCaret);
            m_pWindow->OnCaretMoved(true);
        }
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int64_t CBasicView::GetManageColumnsLine() const
{
    const int64_t line = int64_t(m_ViewData.m_ptLogicalCaret.y);
    if (line < 0 || line >= m_pDoc->GetLogicalLines() || m_pDoc->GetLineLength(line, false) == 0)
        return -1;
    return line;
}

int32_t CBasicView::CheckColumnOrder(const std::vector<int32_t>& order) const
{
    // A list that repeats a column copies it; an index outside the columns never reaches
    // the rewrite.
    const int32_t columns = m_pDoc->GetSepPosCount();
    const auto outside = [columns](int32_t c) { return c < 0 || c >= columns; };
    return order.empty() || std::any_of(order.begin(), order.end(), outside) ? BadArgument : 0;
}

/// The words of a column rearrangement whose widths could not be recorded for Undo.
const char16_t* const ColumnOrderWidthsStay =
    u"The columns were moved, but memory ran out for their widths: Undo gives the text back, not the widths.";

/// The words of combined lines whose widths could not be recorded for Undo.
const char16_t* const CombinedWidthsStay =
    u"The lines were combined, but memory ran out for the column widths: Undo gives the text back, not the widths.";

int32_t CBasicView::RunColumnOrderStepCore(const std::function<int32_t()>& rewrite, const char16_t* widthsStay)
{
    CBasicDoc& doc = *m_pDoc;
    int32_t status = 0;
    bool layoutLost = false;
    {
        CSelectionStep step(*this);
        // Undo gives the layout back with the text: the widths follow the new cells (fitted
        // again to cells written quoted) and must follow the old ones back.
        std::optional<CColumnRangeStep> layout;
        if (const int32_t memory = RunNoMemoryScope([&] {
                layout.emplace(doc, 0, doc.GetSepPosCount());
                status = rewrite();
            }))
            status = memory;
        // The columns moved and their step stands: memory running out for the widths' record
        // is not the command's failure. The user is told the widths will not come back.
        if (status >= 0 && layout && RunNoMemoryScope([&] {
                if (layout->Changed())
                    layout->Record();
            }) != 0)
            layoutLost = true;
        step.Finish();
    }
    if (layoutLost)
        doc.GetPrompt()->ShowMessage(widthsStay ? widthsStay : ColumnOrderWidthsStay, 0x30);
    return status;
}

int32_t CBasicView::ManageColumns(const std::vector<int32_t>& order)
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || HasLargeFileModel() || !IsDocEditable())
        return Refused;
    if (doc.AnyRestrict() || doc.MayHideLines())
        return ColumnEditRefusalCore();
    if (const int32_t bad = CheckColumnOrder(order))
        return bad;
    BeginCommand(false);
    const CPointU caret = m_ViewData.m_ptLogicalCaret;
    const int32_t status = RunColumnOrderStep([&] {
        const std::vector<int> cells(order.begin(), order.end());
        return doc.RearrangeColumns(cells, nullptr);
    });
    if (status >= 0)
        JumpLogical(doc.LimitLogical(caret, false), true, true, -1);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::InsertColumn(bool right)
{
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || !IsDocEditable())
        return Refused;
    if (doc.AnyRestrict())
        return Narrowed;
    BeginCommand(false);
    int32_t status = 0;
    {
        const COneUndoGroup group(doc.GetEditState());
        int64_t threads = 0;
        if (const int32_t memory = RunNoMemoryScope([&] { status = InsertColumnCore(*this, right, &threads); }))
            status = memory;
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::DeleteColumnsRefusal() const
{
    const CBasicDoc& doc = *m_pDoc;
    if ((doc.m_nCsvMode == 0 && doc.m_nCodePage != HexCodePage) || !IsDocEditable())
        return Refused;
    if (doc.m_nCsvMode != 0 && doc.AnyRestrict())
        return Narrowed;
    if (!CanEditColumnsCore())
        return ColumnEditRefusalCore();
    return 0;
}

int32_t CBasicView::DeleteColumns()
{
    CBasicDoc& doc = *m_pDoc;
    if (const int32_t refused = DeleteColumnsRefusal())
        return refused;
    int32_t first = -1, last = -1;
    if (!GetDeleteColumnRangeCore(*this, first, last) || first < 0 || last < 0)
        return Refused;
    BeginCommand(false);
    int32_t status = 0;
    {
        const COneUndoGroup group(doc.GetEditState());
        if (const int32_t memory =
                RunNoMemoryScope([&] { status = MoveColumnCore(*this, first, last, -1, ovColumnDelete); }))
            status = memory;
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::MoveColumns(bool right)
{
    if (!IsDocEditable() || m_pDoc->m_nCsvMode == 0)
        return Refused;
    if (!CanMoveColumnLeftRightCore())
        return m_ViewData.m_bCellEdit ? Refused : ColumnEditRefusalCore();
    if (const int32_t changed = SourceChanged(*m_pDoc))
        return changed;
    BeginCommand(false);
    bool moved = false;
    int32_t status = 0;
    {
        CSelectionStep step(*this);
        status = RunNoMemoryScope([&] { moved = MoveColumnLeftRightCore(*this, right); });
        step.Finish();
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    if (status != 0)
        return status;
    if (!moved && m_pDoc->m_nReorderStatus < 0)
        return m_pDoc->m_nReorderStatus;  // a line would read as other cells
    // A move given up because the file read in place changed while it read is told in the
    // file-changed words, never as nothing to move.
    if (const int32_t changed = moved ? 0 : SourceChanged(*m_pDoc))
        return changed;
    return moved ? 0 : Nothing;
}

int32_t CBasicView::EditColumns(int32_t first, int32_t last, int32_t target, uint32_t type)
{
    CBasicDoc& doc = *m_pDoc;
    if (HasLargeFileModel())
        return LargeFileOnly;
    if (!IsDocEditable())
        return Refused;
    if (!CanEditColumnsCore())
        return ColumnEditRefusalCore();
    const int32_t columns = doc.GetSepPosCount();
    const bool remove = type == ovColumnDelete;
    if ((type != ovColumnMove && type != ovColumnCopy && !remove) || first < 0 || last < 0 || first >= columns ||
        last >= columns || (!remove && (target < 0 || target > columns)))
        return BadArgument;
    BeginCommand(false);
    int32_t status = 0;
    {
        const COneUndoGroup group(doc.GetEditState());
        if (const int32_t memory =
                RunNoMemoryScope([&] { status = MoveColumnCore(*this, first, last, remove ? -1 : target, type); }))
            status = memory;
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::MakeColumnsSame()
{
    CBasicDoc& doc = *m_pDoc;
    if (!IsDocEditable() || doc.m_nCsvMode == 0)
        return Refused;
    if (const int32_t changed = SourceChanged(doc))
        return changed;
    BeginCommand(false);
    int32_t status = 0;
    {
        CSelectionStep step(*this);
        if (const int32_t memory = RunNoMemoryScope([&] { status = doc.MakeColumnsSame(-1); }))
            status = memory;
        step.Finish();
    }
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::CombineColumnsAt(int32_t first, int32_t last, uint32_t type, const char16_t* separator,
                                     uint32_t flags, const char16_t* locale)
{
    CBasicDoc& doc = *m_pDoc;
    if (HasLargeFileModel())
        return LargeFileOnly;
    if (!IsDocEditable())
        return Refused;
    if (!CanEditColumnsCore())
        return ColumnEditRefusalCore();
    const int32_t columns = doc.GetSepPosCount();
    if (first < 0 || last < 0 || first >= columns || last >= columns)
        return BadArgument;
    // One column has nothing to combine with, as the menu's road says.
    if (first == last)
        return E_COMBINE_ONE_COLUMN;
    // The locale name goes to a buffer of 85 units: a longer name is refused, not cut.
    char16_t name[LocaleNameUnits + 1] = {};
    if (flags & CombineByLocale) {
        const size_t units = LocaleUnits(locale, LocaleNameUnits);
        if (units > LocaleNameUnits)
            return BadArgument;
        if (units > 0)
            std::copy(locale, locale + units, name);
        else
            GetUserLocaleName(name, int(LocaleNameUnits + 1));
    }
    BeginCommand(false);
    int32_t status = 0;
    if (const int32_t memory = RunNoMemoryScope([&] {
            status = CombineColumnsCore(*this, first, last, type, separator ? separator : u"", flags, name);
        }))
        status = memory;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::SplitColumn(const char16_t* separator, int32_t type, int32_t limit, uint32_t flags,
                                const char16_t* locale)
{
    if (!separator || !*separator)
        return BadArgument;
    if (!IsDocEditable() || m_pDoc->m_nCsvMode == 0)
        return Refused;
    int32_t first = -1, last = -1;
    if (!GetSelectedColumns(first, last, nullptr) || last < first)
        return Refused;
    std::vector<int32_t> columns;
    for (int32_t c = first; c <= last; ++c)
        columns.push_back(c);
    return SplitColumn(columns, separator, type, limit, flags, locale);
}

int32_t CBasicView::CopyColumns(std::u16string& text, uint32_t& kind)
{
    text.clear();
    kind = 1;
    const CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 && doc.m_nCodePage != HexCodePage)
        return Refused;
    int32_t first = -1, last = -1;
    if (!GetSelectedColumns(first, last, nullptr))
        return Refused;
    // The columns run over every line: a file read in place that changed on disk copies
    // nothing, and the user is told why.
    if (const int32_t changed = SourceChanged(doc))
        return changed;
    const bool keepLineEnds = doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bNoChangeCrLf;
    const uint8_t flags = keepLineEnds ? 0 : 2;
    int64_t status = 0;
    // A column text of several GiB may not fit: running out of memory is this command's
    // status, with nothing copied.
    const int32_t memory = RunNoMemoryScope([&] {
        const int64_t n = GetColumnStringCore(nullptr, 0, flags, first, last);
        if (n < 0) {
            status = n;
            return;
        }
        if (n <= 1)
            return;
        text.resize(size_t(n));
        const int64_t written = GetColumnStringCore(text.data(), uint64_t(n), flags, first, last);
        if (written < 1) {
            status = written < 0 ? written : Refused;
            return;
        }
        // The count written keeps U+0000 units of the cells.
        text.resize(size_t(written - 1));
    });
    if (memory != 0 || status < 0) {
        std::u16string().swap(text);
        return memory != 0 ? memory : int32_t(status);
    }
    kind = InCellMode() ? 4 : 3;
    return 0;
}

int32_t CBasicView::ExtractColumns(CBasicDoc& result, int64_t* lines)
{
    if (lines)
        *lines = 0;
    int32_t first = -1, last = -1;
    if (m_pDoc->m_nCsvMode == 0 || !GetSelectedColumns(first, last, nullptr))
        return Refused;
    std::vector<CSortInfo> columns;
    for (int32_t c = first; c <= last; ++c)
        columns.push_back({c, 2});
    return ExtractColumns(columns, result, lines);
}

void CBasicView::MakeCombineLinesInfo(std::vector<CSortInfo>& info) const
{
    info.clear();
    int32_t first = -1, last = -1;
    if (!GetSelectedColumns(first, last, nullptr))
        first = last = -1;
    const int32_t columns = std::max(m_pDoc->GetSepPosCount(), 0);
    for (int32_t c = 0; c < columns; ++c)
        info.push_back({c, c >= first && c <= last ? InspectColumn : CombineColumn});
}

int32_t CBasicView::CheckCombineLinesInfo(const std::vector<CSortInfo>& info) const
{
    const auto marked = [](const CSortInfo& entry) { return (entry.m_dwFlags & (InspectColumn | CombineColumn)) != 0; };
    // A marked column outside the table never reaches the engine: the heads would gain
    // empty cells up to it before anything refused.
    const int32_t columns = m_pDoc->GetSepPosCount();
    const auto outside = [&](const CSortInfo& entry) {
        return marked(entry) && (entry.m_nColumn < 0 || entry.m_nColumn >= columns);
    };
    if (!std::any_of(info.begin(), info.end(), marked) || std::any_of(info.begin(), info.end(), outside))
        return BadArgument;
    return 0;
}

int32_t CBasicView::CombineLines(const std::vector<CSortInfo>& info, const char16_t* separator, uint32_t flags,
                                 const char16_t* locale, int64_t* count)
{
    if (count)
        *count = 0;
    CBasicDoc& doc = *m_pDoc;
    if (doc.m_nCsvMode == 0 || !IsDocEditable() || !separator || HasLargeFileModel())
        return Refused;
    if (doc.MayHideLines())
        return ColumnEditRefusalCore();
    if (const int32_t bad = CheckCombineLinesInfo(info))
        return bad;
    std::vector<CSortInfo> marked;
    if (const int32_t memory = RunNoMemoryScope([&] {
            for (const CSortInfo& entry : info)
                if (entry.m_dwFlags & (InspectColumn | CombineColumn))
                    marked.push_back(entry);
        }))
        return memory;
    BeginCommand(false);
    int64_t found = 0;
    // The combined cells fit the widths again: Undo gives the old widths back with the
    // old lines, in the same step.
    const int32_t status = RunColumnOrderStep(
        [&] { return SortColumnCore(*this, &marked, &found, WholeDocument, locale, separator, flags); },
        CombinedWidthsStay);
    if (count)
        *count = found;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return status;
}

int32_t CBasicView::ManageDuplicates(const std::vector<int32_t>& keys, const std::vector<int32_t>& combine,
                                     uint32_t sortFlags, const char16_t* separator, uint32_t combineFlags,
                                     const char16_t* locale, int64_t* count)
{
    if (count)
        *count = 0;
    if (HasLargeFileModel())
        return LargeFileOnly;
    if (!IsDocEditable())
        return Refused;
    // Key and combine columns outside the table are refused before anything is allocated.
    const int32_t columns = m_pDoc->GetSepPosCount();
    const auto outside = [columns](int32_t c) { return c < 0 || c >= columns; };
    if (std::any_of(keys.begin(), keys.end(), outside) ||
        (!keys.empty() && std::any_of(combine.begin(), combine.end(), outside)))
        return BadArgument;
    const uint32_t keyFlags = (sortFlags & DuplicateKeyFlags) | RemoveDuplicates;
    std::vector<CSortInfo> entries;
    if (const int32_t memory = RunNoMemoryScope([&] {
            for (const int32_t column : keys)
                entries.push_back({column, keyFlags});
            if (keys.empty()) {
                // The whole line is the key; nothing is combined.
                entries.push_back({-1, keyFlags});
            } else {
                for (const int32_t column : combine)
                    entries.push_back({column, CombineColumn});
            }
        }))
        return memory;
    if (keys.empty()) {
        locale = nullptr;
        combineFlags = 0;
    }
    BeginCommand(false);
    const int range = (sortFlags & SelectionOnlyFlag) ? SelectionOnly : WholeDocument;
    int64_t found = 0;
    int32_t status = 0;
    const auto run = [&] { return SortColumnCore(*this, &entries, &found, range, locale, separator, combineFlags); };
    if (!keys.empty() && !combine.empty()) {
        // Combined cells fit the widths again, as Combine Lines: Undo gives them back.
        status = RunColumnOrderStep(run, CombinedWidthsStay);
    } else if (const int32_t memory = RunNoMemoryScope([&] { status = run(); })) {
        status = memory;
    }
    if (count)
        *count = found;
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(false);
    return status;
}

}  // namespace ov

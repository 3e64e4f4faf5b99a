#pragma once
// ov::CBasicView: the object one editor pane drives over a CBasicDoc. It holds the pane's
// view state, answers the view core's hooks and the document's view calls, turns keys and
// typed text into view-core calls, and reports to its window only through
// ov::IBasicViewWindow.

#include "core/document/basic_doc.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/layout/count_chars.h"
#include "core/document/sort/sort_doc.h"
#include "core/document/workspace_doc.h"
#include "core/runtime/config/color_array_info.h"
#include "core/view/basic_view_window.h"
#include "core/view/status_columns.h"
#include "core/view/view_core.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ov {

/// A frame of document updates: begun on construction, ended on every exit. Only the
/// outermost frame of a thread tells the changed documents' views (kind 525).
class CUpdateFrame {
public:
    CUpdateFrame() { UpdateFrameBegin(); }
    ~CUpdateFrame() { UpdateFrameEnd(); }
    CUpdateFrame(const CUpdateFrame&) = delete;
    CUpdateFrame& operator=(const CUpdateFrame&) = delete;
};

/// Key command numbers the view core's moves recognise (the pane passes them through).
enum : unsigned {
    ID_RIGHT = 4156, ID_SHIFT_RIGHT = 4172,
    ID_LEFT = 4157, ID_SHIFT_LEFT = 4173,
    ID_RIGHT_WORD = 4158, ID_SHIFT_RIGHT_WORD = 4174,
    ID_LEFT_WORD = 4159, ID_SHIFT_LEFT_WORD = 4175,
    ID_UP = 4160, ID_SHIFT_UP = 4176,
    ID_DOWN = 4161, ID_SHIFT_DOWN = 4177,
    ID_PAGEUP = 4162, ID_SHIFT_PAGEUP = 4178,
    ID_PAGEDOWN = 4163, ID_SHIFT_PAGEDOWN = 4179,
    ID_HOME = 4164, ID_SHIFT_HOME = 4180,
    ID_LOGICAL_HOME = 4165, ID_SHIFT_LOGICAL_HOME = 4181,
    ID_END = 4166, ID_SHIFT_END = 4182,
    ID_LOGICAL_END = 4167, ID_SHIFT_LOGICAL_END = 4183,
    ID_TOP = 4168, ID_SHIFT_TOP = 4184,
    ID_BOTTOM = 4169, ID_SHIFT_BOTTOM = 4185,
    ID_HOME_TEXT = 4296, ID_SHIFT_HOME_TEXT = 4297,
    ID_LOGICAL_HOME_TEXT = 4333, ID_SHIFT_LOGICAL_HOME_TEXT = 4334,
    ID_RIGHT_EDGE = 4017, ID_SHIFT_RIGHT_EDGE = 4021,
    ID_LEFT_EDGE = 4018, ID_SHIFT_LEFT_EDGE = 4022,
    ID_TOP_EDGE = 4019, ID_SHIFT_TOP_EDGE = 4023,
    ID_BOTTOM_EDGE = 4020, ID_SHIFT_BOTTOM_EDGE = 4024,
    ID_NEXT_PAREN = 4276, ID_SHIFT_NEXT_PAREN = 4277,
    ID_OUTLINE_NEXT_NODE = 4415, ID_SHIFT_NEXT_NODE = 4417,
    ID_OUTLINE_PREV_NODE = 4416, ID_SHIFT_PREV_NODE = 4418,
    ID_NEXT_TAG = 4601, ID_SHIFT_NEXT_TAG = 4602,
    ID_BOX_EXTEND_RIGHT = 4025, ID_BOX_EXTEND_LEFT = 4026,
    ID_BOX_EXTEND_UP = 4027, ID_BOX_EXTEND_DOWN = 4028,
    ID_CSV_NEXT_CELL = 4077, ID_CSV_PREV_CELL = 4078,
    ID_CSV_UP = 4079, ID_CSV_DOWN = 4080,
    ID_NEXT_LOGICAL_LINE = 4268, ID_PREV_LOGICAL_LINE = 4269,
    ID_DELETE = 4135,
    ID_BACK = 4186,
};

class CBasicView : public CViewCore, private IViewCoreHooks, private IBasicDocView {
public:
    /// Registers with the document and becomes its active view. When the document's view
    /// list cannot grow the failure propagates and nothing is registered.
    CBasicView(CBasicDoc* doc, IBasicViewWindow* window);
    ~CBasicView() override;
    CBasicView(const CBasicView&) = delete;
    CBasicView& operator=(const CBasicView&) = delete;

    // ---- the pane object (basic_view.cpp) ----------------------------------------------
    /// Makes this view the document's active view.
    void Activate();
    bool IsActive() const { return m_pDoc->m_pActiveView == &m_ViewData; }
    /// Puts the view state back to its start (the remembered caret column to 0).
    void Reset();
    void SaveWorkspace(CWorkspaceDoc& ws) const;
    void LoadWorkspace(const CWorkspaceDoc& ws);
    /// Opens a command: closes the typed run (unless keepTyping) and starts an undo step.
    void BeginCommand(bool keepTyping) const;
    /// A selection in the sense of the commands: m_bSel, or a cell selection outside cell
    /// editing in cell mode.
    bool HasSelection() const;
    /// The window size with both sizes at least 1 (page moves divide by them).
    tagSIZEU WindowSize() const;
    int32_t GetPrintPageCount(int32_t pageLines, bool selection);
    bool GetPrintPage(int32_t index, int32_t pageLines, int64_t& first, int64_t& last, bool selection);

    // ---- document updates (basic_view_updates.cpp) ------------------------------------
    void OnDocUpdate(long kind, void* data) override;
    void FollowQuietEdit(const CDocUpdateInfo& info) override;
    void FollowQuietEdits(size_t count, CEditsRef edit) override;
    bool AdjustColumnsOfLinesIfActive(int64_t first, int64_t end) override;
    bool AdjustColumnsVisibleIfActive(unsigned flags, unsigned* result) override;
    void EditDeselect() override;
    void Deselect() { EditDeselect(); }
    void SearchDeselect() override;

    // ---- jumps and selection type (basic_view_jump.cpp) --------------------------------
    void JumpLogical(CPointU pos, bool scroll, bool deselect, int32_t cell);
    /// Edit > Go to Line (and a line and column a command line names): the caret to pos as
    /// JumpLogical takes it, scrolled to, the selection gone. 0, or the refusal of
    /// `HoldJumpTarget`: the caret and selection stay, the caller tells it.
    int32_t GoToPosition(CPointU pos);
    /// A road that measures a line (a column on it, its cells) holds it first: a line whose
    /// text lies in a file read in place is loaded through the load that refuses a changed
    /// file's bytes, so the measure reads the line's true text in memory (a cut line would
    /// answer its byte count, rewritten bytes another program's length). 0 (also for a line
    /// out of the document), 0x8007001E when the file changed on disk, 0x80004005 when the
    /// line could not be loaded for another cause; nothing else changes.
    int32_t HoldLineToMeasure(int64_t line);
    /// `HoldLineToMeasure` of the line a jump to pos measures (pos.y held into the
    /// document): none for a line's start outside a separated-values mode.
    int32_t HoldJumpTarget(CPointU pos);
    void JumpToCell(CPointU cell, bool deselect, bool scroll) override;
    /// A command: the caret to pos (clamped into the document).
    void JumpTo(CPointU pos);
    void MoveToLastEdit();
    void SetLogicalCaretPosCurr(CPointU pos, unsigned flags) override;
    void SetLogicalCaret(CPointU pos, bool rowEnd) override;
    void SetCaretFromView(CPointU view) override;
    void SetSel(bool on) override;
    void LogicalJump(CPointU pos, CPointU anchor, bool deselect, int cell) override;
    void ShowCell() override;
    /// True to go on; asks the window when the selection reaches read-only headings.
    bool NotifyReadOnlyHeadings() override;
    CPointU ViewAtWindowEdge(CPointU view, bool right) override;
    int32_t SelArrayInsertKey(unsigned command) override;
    /// Returns m_bSel; top and bottom are the caret without a selection.
    bool SelectionTopBottom(CPointU& top, CPointU& bottom) const;
    unsigned GetSelType(bool any) const { return GetSelTypeCore(any); }
    void SetSelType(unsigned type, bool always);
    void SetStickyVerticalMode(bool on);

    // ---- typing and key commands (basic_view_typing.cpp) -------------------------------
    int32_t Key(unsigned command);
    /// -1 refused, 0 nothing typed, 0x8007000E memory ran out (told in words; the text
    /// whole), else the view core's result.
    int32_t Type(uint32_t unit) override;
    /// 1 empty text, 0x80004005 refused, else the view core's status.
    int32_t TypeString(const std::u16string& text, bool fromInputSystem);
    int32_t OverwriteString(const std::u16string& text, bool keepLineEnds);
    int32_t PasteHistory(const std::u16string& text, bool cycling);
    void Tab(bool backwards);
    void OpenLine(bool below);
    void IndentLines(bool unindent) override;

    // ---- status texts and selection statistics (basic_view_status.cpp, basic_view_stats.cpp)
    /// Fills text for a status field code (2, 3, 8 to 14, 16, 17, 20; false for others);
    /// clicked computes the fields that otherwise wait on large selections.
    bool GetStatusText(int code, std::u16string& text, bool clicked);
    /// True when the selection is small enough for the expensive fields, or clicked.
    bool CanComputeSelectionStatus(bool clicked) const;
    /// Words of the selection by its shape; 0 without one; -1 when a line it covers cannot
    /// be read (the file read in place changed on disk).
    int64_t CountSelectedWords();
    /// Sums the selected numbers: 0 integers (intSum), 0x20000008 reals (realSum), 1 none,
    /// negative failure (count 0; 0x8007000E out of memory).
    HRESULT SumSelectedNumbers(int64_t* intSum, double* realSum, int64_t* count);
    /// The Stop of counts run as long work on this thread (null: none): a word count or a sum
    /// stopped gives no value (-1, a failure), checked at each line; the selected characters'
    /// count stopped gives none either (the document's character count takes the same Stop).
    static void SetStatusStop(const std::atomic<bool>* stop);

    // ---- numbering (basic_view_numbering.cpp) --------------------------------------------
    /// The numbering dialog's proposal: lines (in: the remembered count) becomes the rows of
    /// a cell selection, the selections of a multi-selection or the view rows of a
    /// selection; bit 0 of flags is set when the selection fixes the count (not for cells).
    /// upperLimit is 0xFFFFFFFFFF minus the document's logical lines.
    void GetNumberingLines(int64_t& lines, uint32_t& flags, int64_t& upperLimit);
    /// Numbers from the start text (prefix, number, suffix) by the increment text in the
    /// format of flags: lines numbered lines at the caret, or one number per row of a box
    /// or per selection. 0 for box numbering and lines below 1, else the insertion's
    /// status; 0x80070057 a null or unreadable text or a character run outside Unicode,
    /// 0x80004005 an uneditable document or nothing numbered, 0x8007000E, 0x80004004.
    int32_t InsertNumbering(const char16_t* start, const char16_t* increment, int64_t lines, uint32_t flags);

    // ---- clipboard, dropped text and undo (basic_view_clipboard.cpp) -------------------
    /// The selected text and its clipboard kind (1 stream, 2 lines, 3 box, 4 cells); 1
    /// with an empty text and kind 1 when nothing is selected.
    int32_t Copy(std::u16string& text, uint32_t& kind, bool inQuotes);
    /// 1 when the user declined to edit read-only headings, else the view core's cut.
    int32_t Cut(std::u16string& text, uint32_t& kind);
    void Paste(const std::u16string& text, uint32_t kind, bool inQuotes, bool withNewlines,
               const std::vector<uint8_t>* outline);
    /// Whether DropText performs a drop at p of the selection's stream text (moved with
    /// move), by the state of the pane and the document alone.
    bool DropTextTakes(CPointU p, bool move) const;
    /// True when the pane moved or copied its own selection to p; false leaves the drop to
    /// the host.
    bool DropText(CPointU p, const std::u16string& text, uint32_t kind, bool move);
    /// Undo (false) or redo: 1 when a step was replayed, 0 when there was nothing to do, the
    /// document is read-only or the replay failed, E_ABORT when the user stopped it at a
    /// report of its progress (part-way: the records replayed are a step of the other list).
    int32_t UndoRedo(bool redo);
    void EndCellEditForUndo();
    /// Whether a search range from start to end with its selections fits the document as it
    /// is now (every point on a line inside the narrowed range, at most its length; start
    /// not after end): a range kept with an undo step is put back only then.
    static bool SearchRangeFits(CDocCore& doc, CPointU start, CPointU end, const std::vector<CSel>& sels);

    // ---- line editing commands (basic_view_lines.cpp) ----------------------------------
    /// Deletes the selected lines (or the caret line); with cut their text and kind come
    /// back first. 0 done, 1 nothing done, 0x8007000E out of memory, or the view core's.
    int32_t DeleteLines(bool cut, std::u16string* text, uint32_t* kind);
    /// From the caret (or selection) to the line end (right) or from the line start.
    int32_t DeleteSideOfLine(bool right);
    /// Whole lines to text (kind 2, or the copy's kind for a widened selection).
    int32_t CopyLines(std::u16string& text, uint32_t& kind);
    /// Copies the caret line (or the selected lines, or the selected cell rows) below
    /// itself: 0 done, 1 nothing done, the cause when the lines could not be had.
    int32_t DuplicateLine(bool extendSel);
    bool CanTabify() const;
    /// 0 done, 1 nothing done, 0x80004005 not applicable, 0x8007000E out of memory (told).
    int32_t Tabify(bool toTabs, bool wholeDocument);
    bool CanComment() const;
    void Comment(bool comment);
    /// Removes the trailing blanks of every line of the narrowed range, those before the
    /// caret on its line spared, as one step that Undo takes back with the caret and the
    /// selection as they were; the caret and selection ends stay inside their lines.
    /// 0 done, 1 nothing to remove (no step left).
    int32_t TrimTrailingBlanks();
    bool CanSplitLines() const;
    int32_t SplitLines(bool removeBlanks);
    bool CanJoinLines() const;
    /// 0 joined, 1 nothing to join (or refused), else the failure; *partly (when given)
    /// says whether lines were joined before it (they keep their undo step).
    int32_t JoinLines(bool join, bool* partly = nullptr);

    // ---- selection and mouse commands (basic_view_mouse.cpp) ---------------------------
    /// The logical position at view column x (fractional) of a view row; pRowEnd (may be
    /// null) receives whether it is the end of a wrapped row.
    CPointU HitTest(double x, int64_t row, bool* pRowEnd) const;
    /// The view column of a position (fractional in proportional metrics); pRow (may be
    /// null) receives its view row.
    double LogicalToColumn(CPointU pos, bool rowEnd, int64_t* pRow) const;
    /// The position clamped as a click places it (virtual space keeps the column).
    CPointU LimitClickLogical(CPointU pos) const;
    /// `LimitClickLogical`, and never between the halves of a surrogate pair (the pair's
    /// start): where a caret given by numbers goes (one kept over a reload, a caller's).
    CPointU LimitCaretLogical(CPointU pos) const;
    void ClickAt(CPointU pos, bool rowEnd, bool extend);
    void DragTo(CPointU pos, bool rowEnd, bool box);
    void SelectWordAt(CPointU pos, unsigned kind);
    void SelectLineAt(CPointU pos);
    /// Adds a caret of the multi-selection at pos, or removes the one there.
    void AddCaretAt(CPointU pos);
    void DragAddedTo(CPointU pos);
    /// type: 0 view, 1 logical in bytes, 2 logical, 3 cell, 4 cell on a view row. 0; a
    /// negative status when nothing moved: 0x80070057, or the refusal of `HoldLineToMeasure`
    /// for a line the move measures (the target's, an extended cell move's anchor's).
    int32_t SetCaretPos(int type, CPointU pos, bool extend);
    int32_t SetCaretCellPos(CPointU cell, bool viewRows, bool extend);
    int32_t SetAnchorCellPos(CPointU cell, bool viewRows);
    void SelectAll();
    void InvertSelection();
    /// One caret on every line at a view column (0x7FFFFFFF: the caret's).
    void VerticalSelection(int32_t column);
    void SelectChar();
    void SelectBox();
    void SelectLine(bool logical);
    /// 0 removed one selection, 1 nothing to do.
    int32_t ReduceSelArray(bool first);
    int32_t SwitchSelectionEnds();

    // ---- cell selection, cell moves and cell editing (basic_view_cells.cpp) -----------
    /// Selects the text of the caret's cell.
    void SelectCell();
    /// The Tab key of a separated-values document: the next (or previous) cell.
    void GoToNextCell(bool backwards);
    /// Cancels the innermost pending mode: the extents of a multi-selection, a cell edit or
    /// the selection; false when nothing was cancelled.
    bool Escape();
    /// The text of the active cell in cell mode (empty otherwise); *pQuoted (may be null)
    /// receives whether the cell reader converted it (it was quoted or escaped).
    std::u16string GetCellText(bool* pQuoted) const;
    /// Switches the document's cell selection mode; true when it now equals on.
    bool SetCellMode(bool on);
    /// Before a conversion that runs where no view is (the converter's worker): what the
    /// pane shows, which opens the conversion's step; a conversion into fixed width leaves
    /// cell selection mode first (fixed-width text has no cells), and its step turns it on
    /// again on Undo. Allocates the selections' copy (std::bad_alloc).
    CDocCore::CCaretBefore LeaveForConversion(bool intoFixedWidth);
    /// After a conversion begun with LeaveForConversion was refused or failed, or left the
    /// separated-values mode as it was: the pane shows the cells it showed.
    void BackFromFailedConversion(const CDocCore::CCaretBefore& before);
    /// A point of the text told by its cell: the cell's column and line, and the units from
    /// the cell's start (-1: at the cell's end); a point past its line's end (a box's corner)
    /// by the units past it.
    struct CCellPlace {
        int32_t column = 0, offset = 0;
        int64_t line = 0;
        int64_t past = 0;
        /// The cell stood inside a pair of quotes.
        bool enclosed = false;
    };
    /// The selection a pane shows, told by cells: the cells of cell mode (anchor, current
    /// cell, whole columns), the caret, the selection's ends and a multi-selection as places
    /// in cells, with the pane's selection flags as they are. A rewrite that keeps the cells
    /// and moves the text in them (a conversion between separators) puts it back with
    /// PutSelectionInCells.
    struct CSelectionInCells {
        bool valid = false;
        bool cellMode = false;
        CPointU cellAnchor, cell;
        int32_t colFirst = -1, colLast = -1, rememberedCellX = -1;
        uint8_t sel = 0, box = 0, line = 0, keepColumnTyping = 0;
        CCellPlace caret, start, end;
        /// The multi-selection, bottom-most first: start, end and caret of each.
        std::vector<std::array<CCellPlace, 3>> sels;
        bool multi = false;
        int32_t currentSel = -1;
        /// Whole columns selected in text (a box) are put back as the box of those columns
        /// over the layout as it is now (a rewrite whose layout is made again before the
        /// selection comes back).
        bool boxByColumns = false;
        /// A box's start is its left edge.
        bool boxStartLeft = true;
        /// Quotes were put round cells (1) or taken off (-1): a point in such a cell is put
        /// back on the same character of its text.
        int quotes = 0;
    };
    /// The selection in cells; not valid outside a separated-values mode. Each line's cells
    /// are scanned once, whatever the number of points on it. Allocates: run it in an
    /// out-of-memory scope.
    CSelectionInCells SelectionInCells() const;
    /// The caret record of a selection in cells over the document as it is now, as the pane
    /// records it once it shows it (the view's own record of CaretBeforeNow), for the redo
    /// of the rewrite. False when the selection is not valid or the document has no mode.
    /// Allocates: run it in an out-of-memory scope.
    static bool RecordOfSelectionInCells(CDocCore& doc, const CSelectionInCells& in, CDocCore::CCaretBefore& out);
    /// Shows the selection in cells over the document as it is now (cell mode as the
    /// document has it); false, nothing changed, when it is not valid or the document has
    /// no mode. Allocates: run it in an out-of-memory scope (memory running out changes
    /// nothing).
    bool PutSelectionInCells(const CSelectionInCells& in);
    /// A mouse-down at pos in cell selection mode (else a plain click); extend keeps the
    /// anchor cell.
    void ClickCell(CPointU pos, bool extend);
    /// Drags the active cell to the cell at pos.
    void DragCellTo(CPointU pos);
    /// The cell selection's top-left and bottom-right cells; false without one.
    bool GetCellSelection(CPointU& topLeft, CPointU& bottomRight) const;
    /// Selects the whole columns of the current cells: 0 done, 1 nothing to do (or a cell
    /// edit that could not end), 0x80004005 not separated values, 0x80070057 bad column.
    int32_t SelectColumn(bool skipHeadings);
    /// 0, 0x80004005 not separated values, 0x80070057 a column outside the columns.
    int32_t SelectColumns(int32_t first, int32_t last, bool skipHeadings);

    // ---- column widths, separator drags and headings (basic_view_columns.cpp) ----------
    /// The selected columns get the default width, are hidden (their widths remembered),
    /// or get back their remembered widths (the default when none); nothing outside a
    /// separated-values mode.
    void ResetColumnWidth();
    void HideColumns();
    void UnhideColumns();
    /// The last separator of the run standing at view column column, or -1.
    int32_t SeparatorAt(int32_t column) const;
    /// Starts dragging the separators at column; false when none stands there.
    bool BeginSeparatorDrag(int32_t column);
    /// Moves the dragged separators to column; false without a drag, or when the columns
    /// changed since it began (the drag then ends).
    bool DragSeparatorTo(int32_t column);
    /// The last move of a drag, then the layout of the whole document.
    void EndSeparatorDrag(int32_t column);
    /// The lines above and the columns left of the active cell (the caret's) become
    /// headings.
    void HeadingOn();
    /// Heading counts, negative giving 0 and held within the document's lines and columns.
    void SetHeadingLines(int64_t lines);
    void SetHeadingColumns(int32_t columns);
    void HeadingReset();
    /// The selected columns (-1 each when none); *pWhole (may be null) whether they are
    /// whole columns. True when a column is selected.
    bool GetSelectedColumns(int32_t& first, int32_t& last, bool* pWhole) const;
    /// The column content commands of the column dialogs (basic_view_column_content.cpp).
    /// Each is one undo step and answers its status: 0x80004005 when the document is not
    /// editable, not in a separated-values mode, column editing is not allowed or no column
    /// is selected.
    /// Moves (or copies) the selected columns to before column to (the column count: after
    /// the last); a target outside 0..count is 0x80004005.
    int32_t MoveColumnsTo(int32_t to, bool copy);
    /// Combines the selected columns (at least two) into the first: type 2 joined with
    /// separator, 3 coalesced; flags as the document's combine takes them.
    int32_t CombineColumns(const char16_t* separator, uint32_t type, uint32_t flags, const char16_t* locale);
    /// Splits the listed columns at separator into columns (type 4), lines (5) or neither
    /// (6), at most limit parts (0: no limit): 0x80070057 for an empty separator or list.
    int32_t SplitColumn(const std::vector<int32_t>& columns, const char16_t* separator, int32_t type, int32_t limit,
                        uint32_t flags, const char16_t* locale);
    /// Writes the columns (column, flags) of every line into result; lines (may be null)
    /// receives the lines written. No undo step in this document.
    int32_t ExtractColumns(const std::vector<CSortInfo>& columns, CBasicDoc& result, int64_t* lines);
    /// Tells the window that a column command changed the text and moved the caret;
    /// returns status.
    int32_t AfterColumns(int32_t status);
    /// The table commands of the separated-values menu (basic_view_column_commands.cpp).
    /// Each checks the document's state before its command bracket, changes nothing when it
    /// does not apply, and is one undo step that gives back the caret and the selection.
    /// Statuses: 1 nothing done, 0x80004005 not applicable now (not separated values, not
    /// editable, narrowed, column editing not allowed, no column selected), 0x80070057 a bad
    /// argument, 0x80004004 a cell edit that could not end, 0x80004001 not with a large-file
    /// model, else the engine's.
    /// Deletes every column that is empty in every line; the caret stays in the table.
    void RemoveEmptyColumns();
    /// Appends one empty column to every line (only the text-changed notification).
    int32_t AddColumn();
    /// Empties the selected cells in cell selection mode, their separators kept.
    void ClearContents();
    /// Rewrite every cell of the document: quotes that are not needed removed, every cell
    /// quoted, line breaks inside cells removed. Nothing changed leaves no undo step. The
    /// quote commands return the cells they left as they are (OVCellsLeftWords in
    /// app/csv/quote_words.h tells them), known once the command's step has closed and the
    /// window was told of the change.
    int64_t RemoveUnnecessaryQuotes();
    int64_t QuoteAllCells();
    void RemoveEmbeddedNewlines();
    /// Copies of the selected columns right after the last of them, selected (with
    /// extendSel together with the source columns).
    int32_t DuplicateColumns(bool extendSel);
    /// Rows become columns; the transposed cells (or the caret's cell) stay selected.
    int32_t Transpose();
    /// The caret's line when it is not empty, else -1 (the manage-columns sample).
    int64_t GetManageColumnsLine() const;
    /// Rebuilds every line from the listed source columns in order (a column may repeat):
    /// 0x80070057 for an empty list or an index outside the columns, nothing changed.
    int32_t ManageColumns(const std::vector<int32_t>& order);
    /// ManageColumns' check of its list: 0x80070057 or 0.
    int32_t CheckColumnOrder(const std::vector<int32_t>& order) const;
    /// One empty column before the first (right: after the last) selected column, selected.
    int32_t InsertColumn(bool right);
    /// Deletes the selected columns.
    int32_t DeleteColumns();
    /// Why DeleteColumns would refuse before it looks at the selection (a document that is
    /// not a table, that cannot be edited, is narrowed, or whose filter lets no column
    /// editing run), in the status it would answer; 0 when it may run.
    int32_t DeleteColumnsRefusal() const;
    /// The selected columns one place left or right: 0 moved, 1 not.
    int32_t MoveColumns(bool right);
    /// Columns first..last moved (type 0) or copied (1) before target, or deleted (7).
    int32_t EditColumns(int32_t first, int32_t last, int32_t target, uint32_t type);
    /// Every line gets as many columns as the longest.
    int32_t MakeColumnsSame();
    /// Combines columns first..last (type 2 joined with separator, 3 coalesced); with the
    /// flag 0x4000000 sorted by locale (empty: the user's), a name above 84 units refused.
    int32_t CombineColumnsAt(int32_t first, int32_t last, uint32_t type, const char16_t* separator, uint32_t flags,
                             const char16_t* locale);
    /// SplitColumn over the selected columns.
    int32_t SplitColumn(const char16_t* separator, int32_t type, int32_t limit, uint32_t flags, const char16_t* locale);
    /// The text of the selected columns over every line and its clipboard kind (4 cells in
    /// cell selection mode, else 3 a box); empty with kind 1 on any failure (0x8007000E when
    /// it does not fit in memory). No undo step.
    int32_t CopyColumns(std::u16string& text, uint32_t& kind);
    /// The selected columns of every line into result; lines (may be null) gets the lines.
    int32_t ExtractColumns(CBasicDoc& result, int64_t* lines);
    /// One entry per column: inspected (0x04000000) when selected, else combined (0x80000000).
    void MakeCombineLinesInfo(std::vector<CSortInfo>& info) const;
    /// Lines whose inspected columns are equal become one, their combined columns joined by
    /// separator; count (may be null) gets the engine's count. 0x80070057 with nothing marked.
    int32_t CombineLines(const std::vector<CSortInfo>& info, const char16_t* separator, uint32_t flags,
                         const char16_t* locale, int64_t* count);
    /// CombineLines' check of its entries: 0x80070057 with nothing marked or a marked
    /// column outside the document's columns, else 0.
    int32_t CheckCombineLinesInfo(const std::vector<CSortInfo>& info) const;
    /// Deletes (or with 0x200000 bookmarks) the lines whose key columns (none: the whole
    /// line) equal another line's, combining the combine columns; 0x40000 the selection only.
    /// 0x80070057 for a key or combine column outside the document's columns.
    int32_t ManageDuplicates(const std::vector<int32_t>& keys, const std::vector<int32_t>& combine, uint32_t sortFlags,
                             const char16_t* separator, uint32_t combineFlags, const char16_t* locale,
                             int64_t* count);
    // ---- cell editing and cell drops (basic_view_cell_edit.cpp) -----------------------
    /// Begins editing the selected cell or cells (action 1 caret at the end, 2 the text
    /// deleted, 3 as 1 keeping typed selections); true when a cell is being edited afterwards.
    bool BeginCellEdit(uint8_t action);
    /// True when no cell is being edited afterwards.
    bool EndCellEdit(bool withoutCheck);
    void CancelCellEdit();
    /// 0 written, 0x80004005 refused, 0x80004004 the write failed.
    int32_t SetCellText(const std::u16string& text);
    /// 0 overwrite, 1 insert as columns, 2 insert as rows; target may be adjusted.
    int32_t GetCellDropSide(CPointU& target, bool shift) const;
    /// True when the selected cells were moved (or copied) to target; a failed drop changes
    /// nothing and is reported.
    bool MoveCells(CPointU target, unsigned side, bool copy);

    // ---- navigation commands (basic_view_nav.cpp) -------------------------------------
    /// The bracket pair at the caret (or just before it) in document order, kept as the
    /// pane's highlighted pair; false (pair cleared) when none or the option is off.
    bool GetMatchingBrackets(CPointU& first, CPointU& second);
    /// mode 0 clears, 1 sets, 2 toggles the bookmark of the caret line or selected lines.
    void ToggleBookmark(uint8_t mode);
    /// To the next (or previous) bookmarked line, wrapping past the end (or start) of the
    /// document unless wrap is false; false when the caret stays.
    bool NextBookmark(bool next, bool wrap = true);
    void NarrowingOn();
    void NarrowingOff();
    /// action below 0 collapses, 0 toggles, above 0 expands (the selection's lines or the
    /// caret line).
    void OutlineLine(int32_t action);
    /// Collapses the document to level; 2,147,483,647 expands everything.
    void OutlineCollapseAll(int32_t level);
    /// Jumps to the line search mode (0 to 8) finds; length (may be null) its length, or
    /// 2,147,483,647. 0 moved, 1 not found or refused (no move), or the negative status.
    int32_t FindLongest(uint8_t mode, int32_t* length);
    /// Selects the next (1) or previous (-1) character codePage cannot hold (0: no
    /// encoding test) or that is invalid by the options; 0 found, 1 not found.
    int32_t FindWarningChar(int32_t direction, uint32_t codePage);
    void EraseWarningHighlight();
    /// The link under pos: its text, kind (may be null; -1 none), range (may be null).
    bool GetLinkAt(CPointU pos, std::u16string& link, int32_t* kind, CPointU* start, CPointU* end, bool flag,
                   int32_t maximum);
    /// To the next misspelt word (direction 1 or more, else backward); beeps when none.
    bool SpellNext(int32_t direction);

    // ---- line-range commands (basic_view_line_range.cpp) --------------------------------
    /// One caret at the start (atStart 1) or end (0) of every selected line.
    void SelectBeginEndLines(int32_t atStart);
    /// Removes the empty lines of the selection (or the narrowed document below the frozen
    /// headings, its last line kept) as one undo step: 0 (count: lines removed), 1 none or
    /// refused, 0x80004005 failed (lines removed before the failure stay removed, with
    /// their undo).
    int32_t RemoveEmptyLines(int64_t* count);
    /// The bookmarked lines' text (kind 1 stream, 3 box); with cut they are deleted too on
    /// an editable document. 0, 1 no bookmarks, 0x80004001, why the text could not be built
    /// (0x8007001E the file read in place changed on disk, 0x8007000E, 0x80004005), or the
    /// deletion's negative status (the lines stay).
    int32_t CopyBookmarkedLines(bool cut, std::u16string& text, uint32_t& kind);
    /// 0 deleted (count: lines), 1 nothing to do or refused, 0x80004004 declined or
    /// cancelled, 0x8007001E when a bookmarked line (or the last line) could not be had or
    /// recorded from its changed file (else its read's cause, 0x80004005 when none),
    /// 0x8007000E out of memory, 0x80004001 in large-file mode.
    int32_t DeleteBookmarkedLines(int64_t* count);
    int32_t SelectBookmarkedLines();
    void ClearBookmarks();
    /// Flips the bookmark of every line but an empty, unmarked last line (nothing in
    /// large-file mode).
    void InvertBookmarks();
    /// The selected lines (or the caret line) one line up or down: 0 moved, 1 not,
    /// 0x80004005 refused (read-only, filtered, a cell being edited).
    int32_t MoveLines(bool up);
    /// Pastes the whole text of the file at path (decoded with codePage) at the caret: 0,
    /// 0x80004005 refused or unreadable (nothing changed), 0x80004004 a cell edit went on.
    int32_t InsertFile(const char16_t* path, uint32_t codePage);

    // ---- find commands (basic_view_find.cpp) -------------------------------------------
    // Statuses: 0 found (the match selected), 1 not found or nothing to do (the host beeps),
    // 0x80070057 an empty find text, or the core's negative status (0xA0000039 a bad number
    // range, 0xA0000040 a bad expression, 0xA0000043 a fuzzy pattern that cannot be prepared).
    /// The next (a bit of `FindForwardMask`) or previous match of text, selected, the search
    /// highlight set to text. With `ovFindReplaceSelOnly` the find stays in the search range
    /// (made from the selection when there is none); when it fails, the selection comes back.
    int32_t Find(const char16_t* text, uint64_t flags);
    /// Whether Replace with text, replacement and flags would replace the selection itself
    /// (SelectionIsMatchCore, the same preparation): 1, 0, or a failure status.
    int32_t SelectionIsMatch(const char16_t* text, const char16_t* replacement, uint64_t flags);
    /// A fuzzy find over plain lines range by range, inside the narrowed range, wrapping with
    /// `ovFindAround`: 0 with the match in start and end, 1, or the document's status.
    /// Selects nothing.
    int32_t FindFuzzyScan(const char16_t* text, uint64_t flags, CPointU& start, CPointU& end);
    /// Find as the text is typed: forward, quiet, never confined to the search range; an
    /// empty text hides the highlight and returns 1.
    int32_t FindIncremental(const char16_t* text, uint64_t flags);
    void HideFindHilite();
    /// What the word commands look for: the first selection of a multi-selection, the
    /// selection (not a box over several lines), else the word at the caret; empty when there
    /// is none or the selection is longer than 65,536 units. Each out pointer may be null;
    /// wholeWord tells whether a selected text begins and ends at word boundaries.
    std::u16string GetFindWordText(CPointU* top, CPointU* bottom, bool* fromSelection, bool* wholeWord);
    /// Finds the next (or previous) occurrence of GetFindWordText's text; word (may be null)
    /// receives it. 1 when there is no text.
    int32_t FindWord(bool next, uint64_t flags, std::u16string* word);
    /// Adds the next occurrence of the selected word (or the word at the caret) to the
    /// multi-selection; skip first moves the primary selection to the next occurrence. 0 one
    /// was added, 1 nothing added, or a negative status of the find.
    int32_t AddNextOccurrence(bool skip, uint64_t flags, std::u16string* word);

    // ---- find-all commands (basic_view_find_all.cpp) ---------------------------------------
    // With `ovFindReplaceSelOnly` each works inside the search range, made from the selection
    // when there is none (0xA0000012 without either); Count, BookmarkAllFound, Extract and
    // ExtractMulti take a range they made away again afterwards. Counts start at 0.
    /// Counts the matches of find (count, required) and the lines holding one (lines, may be
    /// null); a non-empty find becomes the search highlight. 0 some match, 1 none, negative
    /// the document's failure (a bad expression, a bad number range).
    int32_t Count(const char16_t* find, uint64_t flags, int64_t* count, int64_t* lines);
    /// Bookmarks every line holding a match (each once); the counts as Count's.
    int32_t BookmarkAllFound(const char16_t* find, uint64_t flags, int64_t* count, int64_t* lines);
    /// Selects every occurrence of the selected word (or the word at the caret): 0 selected,
    /// 1 nothing to do (multi-selection off, an empty document, no word, nothing found, a
    /// cell edit that cannot end), negative a failure. Whole-word matching is kept only when
    /// the text is a whole word. count and word (may be null) get the matches and the text.
    int32_t SelectAllOccurrences(uint64_t flags, int64_t* count, std::u16string* word);
    /// Makes every match of find the multi-selection; the primary selection is the first
    /// match ending at or after the caret (else the first match of the document), the caret
    /// at its end. 0 selected, 1 nothing found (the selection as it was), else the
    /// document's status unchanged. A search range stays.
    int32_t SelectAllFound(const char16_t* find, uint64_t flags, int64_t* count, int64_t* lines);
    /// Writes the matches (their lines, or replacement's expansions) into output, with above
    /// and below context lines and separator between groups; with `ovFindReplaceOpenDoc`
    /// and docs from every listed document. count (required) and lines (may be null) get
    /// the matches and their lines. The document's status.
    int32_t Extract(const char16_t* find, const char16_t* replacement, uint64_t flags, CBasicDoc& output,
                    int64_t* count, int32_t above, int32_t below, const char16_t* separator,
                    const std::vector<CBasicDoc*>* docs, int64_t* lines);
    /// Extract of every item, each after heading (every "$(Find)" the item's find text);
    /// without replace only whole matching lines.
    int32_t ExtractMulti(const std::vector<CBasicDoc::CMultiItem>& items, bool replace, uint64_t flags,
                         CBasicDoc& output, int64_t* count, int32_t above, int32_t below, const char16_t* separator,
                         const char16_t* heading);
    /// Bookmarks the lines that pass the conditions (with before and after context lines);
    /// a filter that was not in force before is taken away again. count (may be null) gets
    /// the lines that passed. The filter's status; the failure of taking it away again is
    /// reported and returned.
    int32_t FilterBookmark(const std::vector<CFilterDlgItem>& conditions, int32_t before, int32_t after, long* count);
    /// Counts how often each item (words, cells, addresses by kind) of the document, the
    /// selection (`ovFindReplaceSelOnly`) or, with `ovFindReplaceOpenDoc`, of every listed
    /// document occurs, and writes the most frequent lines into output in separated-values
    /// mode csvMode. 0x80004001 a document in large-file mode, 0x80004004 a cell edit that
    /// cannot end, 0x80070057 no list with `ovFindReplaceOpenDoc`, 0x8007000E memory ran out
    /// while collecting (output untouched), else the collecting's or writing's status.
    int32_t ExtractFrequent(CBasicDoc& output, uint64_t flags, uint8_t kind, const char16_t* ignore, int32_t lines,
                            uint8_t csvMode, const std::vector<CBasicDoc*>* docs);
    /// Test seam: the removal of a filter FilterBookmark put on fails with this status (0:
    /// it runs).
    int32_t m_nFilterRemovalFailsForTest = 0;

    // ---- replace commands (basic_view_replace.cpp) --------------------------------------
    // The find flags and the search range are those of the find commands. Every replace is
    // one undo step that gives back text, caret and selections.
    /// Replaces the selection when it is a match of find by replacement (null: empty) and
    /// selects the next match: 0 replaced (also when no further match was found), 1 for an
    /// empty find text or nothing to replace, else the view core's status.
    int32_t Replace(const char16_t* find, const char16_t* replacement, uint64_t flags);
    /// Replaces every match in the document, or with `ovFindReplaceSelOnly` inside the
    /// search range (made from the selection); with `ovFindExtract` and
    /// `ovExFindInsertColumn` the matches (or their replacements) of the selected columns go
    /// into a new column instead. count (may be null) gets the replacements (rows written).
    /// 0 something replaced, 1 nothing found, 0xA0000012 selection-only without a selection
    /// or search range, 0xA0000038 the column mode outside a whole-column selection of
    /// separated values, else the document's status. A box that nothing was replaced in (a
    /// refusal among them) stays the box it was.
    int32_t ReplaceAll(const char16_t* find, const char16_t* replacement, uint64_t flags, int64_t* count);
    // Replace, ReplaceAll, ReplaceAllInSel and ReplaceMulti refuse a document that cannot be
    // edited (read-only, reading, locked) with 0x80004005 before anything is recorded, and
    // answer 0x8007000E, nothing changed, when memory cannot hold their caret record.
    /// Replace all inside the search range (made from the selection when there is none);
    /// afterwards the range, as the edits moved its end, is the selection again. On a
    /// failure the range stays selected and the failure is reported. 0xA0000012 without a
    /// selection or a search range still in use (a range the user left by a click, a key or
    /// an edit is dropped, never replaced in unseen). Leaves the window calls to the caller.
    int32_t ReplaceAllInSel(const char16_t* find, const char16_t* replacement, uint64_t flags, int64_t* count);
    /// ReplaceAllInSel with a quiet, case-sensitive expression forward (the view core's own
    /// expression replacements inside the selection).
    void ReplaceAllRegexSel(const char16_t* pattern, const char16_t* replacement) override;
    /// Replaces every item of a batch in one pass over the document (inside the selection
    /// with `ovFindReplaceSelOnly`), then highlights every find string of the batch. count
    /// (may be null) gets the replacements. 0 something replaced, 1 nothing, 0xA0000012
    /// selection-only without a selection, the batch's failure (0x80070057 an empty find
    /// text, 0xA0000039, 0xA0000040) before anything is opened, 0x8007000E when the
    /// highlight could not be stored (the replacements stay, the highlight cleared), else
    /// the view core's status.
    int32_t ReplaceMulti(const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags, int64_t* count);
    /// Finds the nearest match of any item from the selection's end (forward) or start and
    /// selects it, highlighting every item; an item holding a line break makes the search
    /// go item by item without wrapping. 0 found, 1 none (beeps), negative a failure.
    int32_t FindMulti(const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags);
    /// Highlights every item with a non-empty find text (its own case, word and expression
    /// bits over the command's flags). 0, or 0x8007000E when memory cannot hold the
    /// highlight (it is cleared then).
    int32_t SetFindHiliteMulti(const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags);
    /// Test seam: the replace commands' caret record and the batch highlight's build run out
    /// of memory.
    bool m_bReplaceNoMemoryForTest = false;

    // ---- sort and duplicate commands (basic_view_sort.cpp) ------------------------------
    // Each refuses a document that cannot be edited (read-only, reading, locked) with
    // 0x80004005 before anything is recorded; other statuses are the engines'.
    /// Sorts the selection (more than one line) or the document by one kind: the flag word
    /// of the sort command with its options. 0x80004005 when no sort range can be made (a
    /// filter in force, the Markdown view, a selection outside the narrowed range).
    int32_t Sort(uint32_t kind, const char16_t* locale, uint32_t options);
    /// Sorts by criteria; a single column-sort criterion (`ovSortColumns`) sorts the columns
    /// by the line in its column field. 0x80070057 for an empty list or several column-sort
    /// criteria (nothing changed).
    int32_t Sort(const std::vector<CSortInfo>& keys, const char16_t* locale);
    /// Reorders the columns of a separated-values document by the cells of keyLine: 0x80004005
    /// when narrowed, not separated values, filtered, in the Markdown view, not editable, or
    /// keyLine outside the document.
    int32_t SortColumns(int64_t keyLine, uint32_t flags, const char16_t* locale);
    /// The flags SortColumns hands the document's column sort: without `ovSortColumns`, and
    /// with the sort-by-key-line bit 0x4000000 added unless it or `ovRemoveDuplicates` is set.
    static uint32_t ColumnSortFlags(uint32_t flags);
    /// Deletes duplicate lines of the selection or the document; count receives the number
    /// removed (0 on a refusal). 0x80004005 when no range can be made.
    int32_t DeleteDuplicates(uint32_t flags, int64_t* count);
    /// The caret's line when it exists and is not empty (the key line a column sort
    /// proposes), else -1.
    int64_t SortColumnsLine() const;
    // ---- convert and Markdown commands (basic_view_convert.cpp) --------------------------
    /// Converts the selection (every selection, a box, the selected cells) by conversion id,
    /// or the whole document when nothing is selected or id has bit 0x100 (the document's
    /// Convert; of a narrowed document its shown lines only; the selection is removed). table (may be null) and text with options go to
    /// the conversion (the date-format conversion needs a text and option 0x4000000 or
    /// 0x8000000); locale (null or empty: the current one) at most 84 units. 0 converted,
    /// 1 nothing changed, 0x80070057 bad arguments (nothing opened), 0x80004005 a document
    /// that cannot be edited or the hexadecimal view (nothing changed), else the conversion's failure with
    /// the text and history as before (a failure the conversion could not take back keeps
    /// the changed lines, modified). count (may be null) receives the converted lines.
    int32_t Convert(uint32_t id, const CFullHalfCore* table, const char16_t* text, uint32_t options,
                    const char16_t* locale, long* count);
    /// Applies Markdown or HTML formatting command (a Markdown menu command number) at the
    /// caret or selection; the link, image and table commands take text or rows and
    /// columns. 0 done, 1 refused (read-only, no Markdown or HTML here, a missing text or
    /// size: nothing changed), or the failure of the edit, reported through the window.
    int32_t MarkdownCommand(uint16_t command, bool fromStyleBox, const char16_t* text, int32_t rows, int32_t columns);
    /// The paragraph style the style box shows for the caret; enabled says whether the box
    /// applies (0 when not).
    uint16_t MarkdownComboStyle(bool* enabled) const;

    // ---- auto fill and flash fill (basic_view_fill.cpp) ---------------------------------
    /// Whether the fill handle applies: no large-file model, an editable document, and the
    /// host's auto fill (cell selection mode) or auto repeat (otherwise) setting on.
    bool CanAutoFill() const;
    /// Starts a drag of the fill handle from the cell selection (normalised, the anchor
    /// top-left) or the selection; saves the selection as the undo step the fill joins.
    /// False when the handle does not apply or a cell edit could not be ended.
    bool AutoFillDragBegin();
    /// The drag reached pos (a cell in cell selection mode, else a logical position), held
    /// to one line below the last line and one column past the last column; vertical keeps
    /// the source's columns, else its lines.
    void AutoFillDragTo(CPointU pos, bool vertical);
    /// Ends the drag: fills the dragged range (option: series, shift: copy and repeat; both
    /// or none: the engine chooses). 0 at once without a drag or when released where it
    /// began (no undo step left); a fill that fails or writes nothing leaves no step either.
    int32_t AutoFillDragEnd(bool option, bool shift);
    /// The remembered source filled again with explicit settings; no window call.
    int32_t AutoFillAfterDrag(uint32_t flags, bool toEnd, bool ignoreEmpty, bool vertical, bool option, bool shift);
    /// Fills the selected cells down to the end of the data, stopping at empty cells next to
    /// the source. 0x80004005 outside cell selection mode or where auto fill does not apply.
    int32_t AutoFillDoubleClick();
    /// Redoes the last fill as a copy (1), a series (2) or a flash fill (4) over the same
    /// range (joining its undo step while that is the last one), or with continueFill goes
    /// on from the filled range to the end of the data (option `ovFillRepeat`: as a new
    /// cycle). 0x80004005 without a remembered option or where auto fill does not apply.
    int32_t AutoFillOption(uint32_t option, bool continueFill);
    /// Prepares the fill dialog's record from the selection; false when the document cannot
    /// be edited.
    bool AutoFillDialogBegin(CAutoFillDialog& dialog);
    /// Applies the dialog's record as one fill: its status; 0xA00000F0 when the document is
    /// being read by then, 0xA00000F1 when it cannot be edited any more (nothing filled).
    int32_t AutoFillDialogEnd(CAutoFillDialog& dialog);
    /// Flash-fills the selected cells' column from the examples in them. 0x80004005 outside
    /// cell selection mode or on a document that cannot be edited; 1 when the cells are not
    /// one column.
    int32_t FlashFill();
    /// The macro form: fills the target rectangle from the source by flags (only 0x707)
    /// with an increment. 0x80004005 on a document that cannot be edited, 0x80070057 a bad
    /// flag or corner, else the fill's result.
    int32_t AutoFill(CPointU sourceA, CPointU sourceB, CPointU targetA, CPointU targetB, uint32_t flags,
                     int64_t increment);
    /// The option remembered from a fill's result: 0 and 1 copy, 2 and 3 series, 4 flash
    /// fill, anything else copy.
    static uint8_t FillOptionOfResult(int32_t result);
    /// Whether the remembered option no longer holds: the document changed since the fill
    /// or the selection no longer is the filled range. Changes nothing (an enabled query).
    bool FillOptionStale() const;
    /// Forgets the remembered option once it is stale.
    void DropStaleFillOption();
    /// Whether FlashFill applies: cell selection mode in a document that can be edited.
    bool CanFlashFill() const;

    // ---- filter commands (basic_view_filter.cpp) ----------------------------------------
    /// Filters the document by one find text and its find flags with before and after
    /// context lines (the document's `Filter`), then deselects and puts the caret on a shown
    /// line. count (may be null) receives the lines that passed. The document's status: 0
    /// some line passed, 1 none, negative a refusal, which changed nothing (the filter, the
    /// lines shown, the caret and the selections stay as they were).
    int32_t Filter(const char16_t* text, uint64_t flags, int32_t before, int32_t after, long* count);
    /// The same by a condition list; blocks (may be null) receives the begin and end blocks.
    int32_t Filter(const std::vector<CFilterDlgItem>& conditions, int32_t before, int32_t after, long* count,
                   long* blocks);
    /// After the visible lines changed: the caret limited to the document and, when its line
    /// is hidden by a filter, on column 0 of the next visible line below, else above, else at
    /// (0, 0); it never stays on a hidden line.
    void AfterFilter();
    /// A selection or a search range still in use exists (see SearchRangeInUse).
    bool HasSearchRange() const;
    /// Fills range from the search range, made from the selection when there was none (a
    /// range no longer in use goes first); true when it was made by this call. The range
    /// points into this pane's state.
    bool GetSearchRange(CBasicDoc::CReplaceRange& range);
    /// Whether the search range is still the one the user works in: the caret, the
    /// selection, the cells and the multi-selection are as the last command inside the
    /// range left them, and nothing was recorded in the document since. A click, a key, a
    /// command that moves the caret or an edit elsewhere ends its use: a command "in the
    /// selection" then works in the selection the user sees (or has none). A range that no
    /// command has left yet (the one making it is still at work) is in use.
    bool SearchRangeInUse() const;
    /// Drops a search range that is no longer in use (see SearchRangeInUse).
    void DropUnusedSearchRange();
    /// Notes the view as it is now as the one the search range (if any) belongs to; the
    /// commands that leave a search range in place call it last.
    void NoteSearchRangeView();

    using CViewCore::AdjustColumnsOfLines;

    CBasicDoc* m_pDoc;
    IBasicViewWindow* m_pWindow;
    CViewData m_ViewData;
    /// Columns and lines that fit the pane; the host writes it on layout. It is the view
    /// state's size, which the view core reads.
    tagSIZEU& m_sizeWindow = m_ViewData.m_sizeWindow;
    CColorArrayInfo m_ColorArray;
    CPointU m_ptFillStart{-1, -1};
    CPointU m_ptFillEnd{-1, -1};
    /// Failures told through the hooks ReportError and NoMemory so far: a caller that tells
    /// a command's failing result itself first looks whether the command told it already.
    uint64_t m_nErrorsTold = 0;
    /// Out-of-memory failures told so far (a part of m_nErrorsTold).
    uint64_t m_nMemoryTold = 0;
    /// result, or 0x8007000E when memory was told since the count was memoryBefore: an entry
    /// whose writer gave up on memory inside its own scope answers it to its caller.
    int32_t AnswerAfterMemory(uint64_t memoryBefore, int32_t result) const
    {
        return m_nMemoryTold != memoryBefore ? int32_t(0x8007000Eu) : result;
    }
    /// The window's work that found no memory in the entry's own run told (counted), then
    /// AnswerAfterMemory: an entry that told memory answers it, as when its edit ran out.
    int32_t TellWindowThenAnswer(uint64_t memoryBefore, int32_t result)
    {
        TellWindowMemory();
        return AnswerAfterMemory(memoryBefore, result);
    }
    /// The same for an entry that answers status: 0x8007000E when its window work found no
    /// memory (told now), else status.
    int32_t TellWindowThenAnswer(int32_t status)
    {
        const int32_t window = TellWindowMemory();
        return window != 0 ? window : status;
    }
    uint8_t m_nFillOption = 0;
    uint8_t m_nFillOptions = 0;
    uint8_t m_bFillVertical = 0;
    uint8_t m_bFillDrag = 0;
    /// The undo list's end and the document's change count right after the last fill that
    /// remembered an option: its step is the last one while both still hold.
    std::optional<CHistoryMark> m_fillStepEnd;
    uint64_t m_nFillChanges = 0;
    /// The range the last fill covered (the selection it left).
    CPointU m_ptFillTargetTop{-1, -1};
    CPointU m_ptFillTargetBottom{-1, -1};
    /// The history as it stood at the press on the fill handle, held to the end of the
    /// fill: a gesture that fills nothing puts it back, redo list included.
    std::optional<CHistoryCheckpoint> m_fillHold;
    uint64_t m_nFillHoldClears = 0;
    /// The undo list's end once the gesture's first record was saved, and where that record
    /// starts (none once the gesture is over, or when the record went as it was saved):
    /// marks, which follow the limit's trims during the drag.
    CHistoryMark m_fillHoldEnd;
    std::optional<CHistoryMark> m_fillHistory;
    /// The index in the undo list of the gesture's first record (-1 when none or gone).
    int64_t FillHistoryIndex() const;
    bool m_bFillHoldModified = false;
    int32_t m_nSepDragFirst = -1;
    int32_t m_nSepDragLast = -1;
    /// The column count when the drag began.
    int32_t m_nSepDragColumns = 0;

private:
    /// Type's and OverwriteString's bodies, run inside the scope of their entries (private:
    /// outside that scope a failing allocation stops the process).
    int32_t TypeUnit(uint32_t unit);
    int32_t OverwriteStringBody(const std::u16string& text, bool keepLineEnds);
    /// UndoRedo's body, run inside its scope.
    int32_t UndoRedoBody(bool redo);
    /// After a replay changed the separated-values mode from modeBefore: into fixed width,
    /// cell selection mode goes (as the user's leave does, hidden quotes with it); out of
    /// fixed width with a caret record over cells (cellsRecorded), it comes back.
    void FollowReplayedMode(uint8_t modeBefore, bool cellsRecorded);

    // ---- column commands' helpers (basic_view_column_commands.cpp) -----------------------
    /// Runs rewrite, which puts the columns into a new order (Manage Columns, Sort Columns)
    /// or combines lines and fits the widths to the combined cells (Combine Lines), as one
    /// undo step with the caret, the selection and the column layout: Undo gives the widths,
    /// saved widths and alignments back with the text. Returns rewrite's status (or
    /// 0x8007000E when memory ran out before any line changed); memory running out for the
    /// layout's record after the text changed is told in words (widthsStay; null: the words
    /// of moved columns), not as a failure. The rewrite is held by reference: the call itself
    /// allocates nothing, so memory running out cannot leave the command before its scope.
    template <typename FRewrite>
    int32_t RunColumnOrderStep(const FRewrite& rewrite, const char16_t* widthsStay = nullptr)
    {
        return RunColumnOrderStepCore(std::function<int32_t()>(std::cref(rewrite)), widthsStay);
    }
    int32_t RunColumnOrderStepCore(const std::function<int32_t()>& rewrite, const char16_t* widthsStay);

    // ---- replace commands' helpers (basic_view_replace.cpp) ------------------------------
    class CReplaceUndo;
    /// What SearchRangeInUse compares: the view and the undo list's end as a command inside
    /// the search range left them.
    struct CSearchRangeView {
        CPointU caret, selStart, selEnd, cellAnchor, cell;
        uint8_t sel = 0, box = 0, line = 0;
        size_t sels = 0;
        uint64_t selsHash = 0;
        /// The range itself, so that a note tells about the range it was made for.
        CPointU searchStart, searchEnd;
        uint8_t searchBox = 0, searchCells = 0;
        size_t searchSels = 0;
        uint64_t searchSelsHash = 0;
        CHistoryMark history;
        bool noted = false;
    };
    CSearchRangeView SearchRangeViewNow() const;
    CSearchRangeView m_searchRangeView;
    /// The two views show the same selection: the caret, whether a selection shows, its
    /// ends, box and whole-line flags while it does, and every selection of a multi-selection.
    static bool SameSelectionShown(const CSearchRangeView& a, const CSearchRangeView& b);
    /// A search range as the view holds it; none when the start's line is -1.
    struct CSearchRangeState {
        CPointU start{0, -1}, end{0, 0};
        uint8_t box = 0, cells = 0;
        std::vector<CSel> sels;
    };
    /// The selection the user saw and the search range then (none when none was in use).
    struct CSearchRangeSide {
        CSearchRangeView shown;
        CSearchRangeState range;
    };
    /// Where a step ends in a history list: the list's place after the step's last record
    /// (a mark follows trims of the list's old end, and is gone once the list was cut below
    /// it or cleared). A list that is put back as it was (a command that recorded nothing)
    /// still ends there; the step is still in the list while records stand before that place,
    /// and is the last one while only records continuing its group follow.
    struct CHistoryStepEnd {
        CHistoryMark mark;
        static CHistoryStepEnd Of(const CHistoryList& list);
        /// The list ends with the step.
        bool Ends(const CHistoryList& list) const;
        /// The step's last record is still in the list (other steps may follow it).
        bool Holds(const CHistoryList& list) const;
    };
    /// A step that a command inside the search range recorded. A replay of the step gives
    /// back a selection the user saw (before the command or when the step was last replayed
    /// for Undo; after it or when it was taken back for Redo), and with it the range of that
    /// moment: back lists those of Undo, forth those of Redo, the command's own first. The
    /// step is the one that ends the undo list at undoEnd (once taken back: the redo list at
    /// redoEnd).
    struct CSearchRangeStep {
        CHistoryStepEnd undoEnd, redoEnd;
        std::vector<CSearchRangeSide> back, forth;
    };
    /// The steps kept, newest last; at most SearchRangeStepsKept, and none whose place went.
    std::vector<CSearchRangeStep> m_searchRangeSteps;
    static constexpr size_t SearchRangeStepsKept = 64;
    /// A copy of the search range (inside an out-of-memory scope: none when memory ran out).
    std::optional<CSearchRangeState> SearchRangeNow() const;
    /// Makes range the search range (none drops it).
    void PutSearchRange(const CSearchRangeState& range);
    /// The selection seen now and the search range in use (none when none is); none when
    /// memory cannot hold the copy.
    std::optional<CSearchRangeSide> SearchRangeSideNow() const;
    /// After a command inside the search range that began with the undo list at undoBefore
    /// and before seen: keeps its step when it recorded one and a range was in play.
    void KeepSearchRangeStep(const CHistoryMark& undoBefore, const std::optional<CSearchRangeSide>& before);
    /// The kept step the replay of Undo (or Redo) takes next, and what is seen before the
    /// replay; none when no kept step is replayed.
    struct CSearchRangeReplay {
        int64_t index = -1;
        CSearchRangeSide now;
    };
    std::optional<CSearchRangeReplay> SearchRangeStepReplayed(bool redo) const;
    /// After the replay of a kept step succeeded: the range seen with the selection the replay
    /// gave back is the search range again, in use (none when the selection is none of those
    /// kept); what was seen before the replay is what the way back may give, and the step is
    /// found from the other list next.
    void FollowSearchRangeStep(std::optional<CSearchRangeReplay>& replay, bool redo);
    /// Drops an unused search range when made and notes the view the range belongs to when
    /// it ends: the scope of a command that works inside the search range. The step such a
    /// command records keeps the range before it and after it for Undo and Redo.
    class CSearchRangeUse {
    public:
        explicit CSearchRangeUse(CBasicView& view);
        CSearchRangeUse(const CSearchRangeUse&) = delete;
        CSearchRangeUse& operator=(const CSearchRangeUse&) = delete;
        ~CSearchRangeUse();

    private:
        CBasicView& m_view;
        CHistoryMark m_undoBefore;
        std::optional<CSearchRangeSide> m_before;
        /// The redo list before the command: a command that records nothing holds the list
        /// aside and puts it back as it was, but its marks go with the hold. The index each
        /// kept step ended the list at (Gone for none) lets the steps take their place again.
        size_t m_redoSize = 0;
        uint64_t m_redoClears = 0;
        std::vector<size_t> m_redoEnds;
    };
    /// After a command that recorded nothing and left the redo list as it found it: the
    /// kept steps end the list where they ended it before (redoEnds, one per step).
    void FollowRedoListPutBack(const std::vector<size_t>& redoEnds);
    /// ReplaceAllInSel once the caller has dropped an unused search range.
    int32_t ReplaceAllInSelCore(const char16_t* find, const char16_t* replacement, uint64_t flags, int64_t* count);
    /// After a whole-document replace: the caret, the selection and every selection of the
    /// multi-selection limited to the document; selections that then meet become one.
    void LimitSelectionToDocument();

    // ---- the view core's hooks (basic_view_hooks.cpp) ----------------------------------
    void ScrollPage(bool down) override;
    void CaretMoved() override;
    void Beep() override;
    void TextEdited(int hint) override;
    void CaretLineEdited(bool all) override;
    void LinesEdited(int64_t first, int64_t end) override;
    void InvalidateText() override;
    void BeginProgress(int64_t total) override;
    bool ContinueProgress() override;
    void EndProgress() override;
    void InvalidateSel() override;
    void ScrollToColumn(int32_t column) override;
    void BeginEdit(unsigned code) override;
    void EndEdit(int64_t count) override;
    void ConvertDone() override;
    void ReportError(HRESULT status) override;
    void SortColumnBegin(const void* keys, const char16_t* locale, const char16_t* options, bool fromSel,
                         int option) override;
    HRESULT SetSortLocale(const char16_t* locale) override;
    void SortColumnEnd() override;
    int ScrollToCaret(int flags) override;
    void AdjustColumnsOfLines(int64_t first, int64_t end) override;
    void NoMemory() override;
    void BeepKind(int kind) override;
    HRESULT DeleteStringLogicalCheckMarkdown(CPointU caret, CPointU bottom) override;
    void Reserved34() override;
    bool IsFilterLimitPrompt() override;
    bool IsFilterEditLimited() override;
    void ColorsCleared(int64_t value) override;
    void BeforeInsertChar(int ch) override;
    void BeforeInsertEnter() override;
    void AdjustColumnsOfLine(int64_t line, int64_t end) override;
    void LineOpen(bool below) override;
    int DoCsvEdit(int mode) override;
    void HiliteCorresParen(CPointU pos) override;
    void NextCell(bool forward) override;
    void LineOpened() override;
    void BeforeDeleteKey() override;
    bool PreDownKey() override;
    bool IsDeleteBlocked() override;
    HRESULT DeleteColumn(int32_t first, int32_t last, unsigned flags) override;
    void RedrawAfterDelete() override;
    void HiliteMatchingTag() override;
    void InvalidateRange(const CPointU* range) override;
    void ResetCurrentCell() override;
    CRegex* NewRegex(const char16_t* pattern, uint64_t flags, const char16_t* typed, bool wide) override;
    void BeforeDeleteSel() override;
    void ShowMessage(const char16_t* text, unsigned flags) override;
    void CellSelChanged() override;
    void ClearDocFlag() override;
    void CellEditReadOnly(bool readOnly) override;
    void CellEditEnded() override;
    void CellEditDone() override;
    void CsvLinesEdited(int64_t line, int64_t end) override;
    void Undo() override;
    void NextCellDone() override;
    void EndAutoFillDrag() override;
    void AutoFillStarting(CPointU sourceTop, CPointU sourceBottom, CPointU destination) override;
    void SelTypeChanged() override;

    // ---- the fill commands' helpers (basic_view_fill.cpp) --------------------------------
    /// After a fill offering options: the option from its result, the direction and where
    /// its undo step ends.
    void RememberFill(int32_t result, bool vertical);
    bool LastFillStepOnTop() const;
    /// Holds the history before a gesture's first record (a drag's press, a double click).
    void HoldFillHistory();
    /// The gesture is over: a fill that stands keeps its step (the held redo list goes, as
    /// after any edit); one that wrote nothing gets the history back as it was held.
    void EndFillHistory(bool filled);
    /// Saves the gesture's first record: its place while the record stays.
    void SaveFillHistory();
    /// The window told that the text changed and the caret moved (scrolling to it).
    void FillDone();
    /// The cell rectangle in cell selection mode, else the selection's fill range.
    void GetFillTarget(CPointU& top, CPointU& bottom) const;

    /// Whether a find with these flags goes through the fuzzy scan instead of the view core.
    bool UsesFuzzyScan(const char16_t* text, uint64_t flags) const;
    /// A word boundary at pos for GetFindWordText.
    bool IsFindWordBoundary(CPointU pos) const;
    /// Checks (in debug builds) that the multi-selection runs from the bottom up.
    void AssertSelArrayOrder() const;
    /// None of the document's read-only indications is set.
    bool IsDocEditable() const;
    /// Runs the edit of a line command inside a scope that can give up. When memory runs
    /// out the user is told, what the command changed keeps its records (or went on with
    /// the history given up, the document marked modified), a step that changed no text
    /// goes, and the caret and selections stay inside their lines. 0, or 0x8007000E.
    template <class TFn>
    int32_t RunLineEdit(TFn&& edit)
    {
        return RunLineEditImpl([](void* ctx) { (*static_cast<std::remove_reference_t<TFn>*>(ctx))(); }, &edit);
    }
    /// The caret (put at `caret`), the selection ends and every entry of several selections
    /// limited to their lines' ends, after a line command shortened lines.
    void KeepSelectionInsideLines(CPointU caret);
    /// Tells a line command's failing status in words (a Cancel excepted) unless a failure
    /// was told since the count of told failures was toldBefore: a command that gave up
    /// inside its own work (memory that ran out there among others) is never silent.
    void TellFailureOnce(int32_t status, uint64_t toldBefore);
    /// RunLineEdit's body (the edit as a function and its context: no allocation of its own).
    int32_t RunLineEditImpl(void (*edit)(void*), void* ctx);
    /// A command's step opens with the caret the last step left (written into the history
    /// then) and the step's own first records: their room in the undo list is taken before
    /// anything is recorded, so that a record finding none refuses the command instead of
    /// giving the history up behind a notice the user can only acknowledge. False, the user
    /// told and nothing changed, when memory ran out.
    bool TakeRoomForStep();
    /// TakeRoomForStep for a command that may change nothing: 0 with the room taken; without
    /// it, wouldChange() (1 a line would change, 0 none would, ov::E_ABORT the user cancelled
    /// the look, other negatives unknown) decides: a command that would change no line wants
    /// no room, and one cancelled changes nothing: both answer 1 telling nothing; any other is
    /// told and answers the memory error.
    template <class TProbe>
    int32_t TakeRoomUnlessUnchanged(TProbe&& wouldChange)
    {
        if (TakeRoomQuietly())
            return 0;
        // Cancelled while it looked: nothing changed, nothing to tell.
        if (const ov::HRESULT would = wouldChange(); would == 0 || would == ov::E_ABORT)
            return 1;
        ReportError(ov::E_OUTOFMEMORY);
        return ov::E_OUTOFMEMORY;
    }
    /// TakeRoomForStep without telling a failure.
    bool TakeRoomQuietly();
    /// Runs a call into the window inside a scope of its own: the window's work (laying out
    /// lines, describing the caret) that finds no memory stops only itself, never the edit
    /// or replay it tells of (which would take it for its own failure after the text
    /// changed); the failure waits in m_nWindowMemory to be told once the command ends.
    template <class TFn>
    void WindowCall(TFn&& call)
    {
        WindowCallImpl([](void* ctx) { (*static_cast<std::remove_reference_t<TFn>*>(ctx))(); }, &call);
    }
    void WindowCallImpl(void (*call)(void*), void* ctx);
    /// Tells the user of memory a window call found none for (once), in a scope of its own,
    /// through the counted ReportError (so that a caller never tells it again); the status
    /// told, else 0. The edit or replay stands (an entry answers it as its memory status).
    int32_t TellWindowMemory();
    /// Tells a window failure an earlier entry left untold as a command starts (uncounted:
    /// it is not the starting command's failure, which answers only what arose in its run).
    void TellEarlierWindowMemory();
    /// OnDocUpdate's work, before the window failure of an inactive pane is told.
    void OnDocUpdateBody(long kind, void* data);
    /// 0x8007000E while a window call found no memory that is not told yet, else 0.
    int32_t m_nWindowMemory = 0;
    /// RunLineEdit edits running: a window failure met inside one waits for its command's end.
    int m_nLineEditDepth = 0;
    /// Whether a line's text was written since the layout generation and the undo list's
    /// place were taken (a record after the place other than a caret or selection one).
    bool TextChangedSince(const CHistoryMark& mark, uint64_t layout) const;
    /// True when no cell is being edited, after ending an open edit.
    bool EndOpenCellEdit();
    /// The quote commands: 0 unnecessary quotes removed, 1 every cell quoted, 2 embedded
    /// line breaks removed. Returns the cells a quote command left.
    int64_t ConvertQuotes(int kind);
    /// The view core's sort over the selection (more than one line) or the document, then
    /// the window told (basic_view_sort.cpp).
    int32_t SortAndShow(const std::vector<CSortInfo>& keys, int64_t* count, const char16_t* locale);
    /// The document is shown through a large-file model (the document object has none).
    bool HasLargeFileModel() const { return false; }
    bool HasSepLayoutForWidths() const;
    /// False (the drag ended) without a drag or when the column count changed under it.
    bool SeparatorDragStillValid();
    /// After a heading count changed: the selection out of the headings (checkSelection),
    /// every view told, the window redrawn.
    void HeadingsChanged(bool checkSelection);
    bool UsesProportionalHitTest() const;
    bool InCellMode() const { return m_pDoc->m_nCsvMode != 0 && m_pDoc->m_bCsvCellMode != 0; }
    void FreeSelections();
    bool StatusPositionValid() const;
    void StatusField(int code, std::u16string& text, bool clicked);
    std::u16string StatusPositionText();
    /// The position field's column of the caret line's first n units (of len) by the column
    /// mode, measured from the places kept in m_StatusColumns; -1 when the line is not one
    /// whose columns are kept (cells, a Markdown table), which the caller measures whole.
    int64_t KeptStatusColumn(uint8_t mode, const char16_t* text, int32_t len, int32_t n, int64_t line);
    std::u16string StatusCharCode();
    std::u16string StatusLinesText(bool clicked);
    std::u16string StatusNumbersText(bool sum, bool clicked);
    HRESULT SumSelectedNumbersSub(int64_t* intSum, double* realSum, int64_t* count);
    int64_t CountSelectedWordsSub();
    /// Calls piece for each stretch of selected text, line by line where it lies (a stream,
    /// each selection of a multi-selection, or each line of a box; lines a filter hides
    /// skipped); throws out of it for a line that cannot be read or a Stop.
    void ForEachSelectedPiece(const std::function<void(const char16_t*, const char16_t*)>& piece);
    /// The view state of an inactive view after the document changed under it.
    void FollowDocument(long kind, const void* data, bool sawEveryChange);
    /// Keeps the caret, the selection and several selections inside the document's lines;
    /// whether the caret or the selection moved.
    bool LimitPoints();
    /// A plain selection is what shows (a selection without several selections).
    bool PlainSelectionShown() const;
    /// True when every change of the text since this view last asked was an edit that told
    /// its span (CDocCore::ChangesWithoutSpan); takes the count as seen.
    bool SawEveryChange();
    /// Counts `selections` followed once more against OtherViewFollowBudget; past it the
    /// several selections go (EditDeselect; for a `quiet` edit at the next update) and true
    /// is returned.
    bool OverFollowBudget(size_t selections, bool quiet);
    /// What the document's count of changes without a span was when this view last asked,
    /// and the selections followed since the last update that ended a command.
    uint64_t m_nChangesWithoutSpanSeen = 0;
    int64_t m_nFollowWork = 0;
    /// The several selections go at the next update that acts on them (a quiet edit gave
    /// them up, or the text changed without a span).
    bool m_bSeveralGo = false;
    /// A run of replaced texts removed text: the points it moved are kept inside the lines.
    bool m_bRunShrank = false;
    /// Whether the rows of this view were one per line when the run of quiet edits began
    /// (-1: not asked yet this command); decided once, kept until the update that ends the
    /// command.
    int8_t m_nRunRowPerLine = -1;
    /// Whether the view shows one row per line through the run of quiet edits it follows,
    /// asked at the run's first edit (whose line count moved by `delta`).
    bool RunHasRowPerLine(int64_t delta);
    /// Moves the caret, the selections (stream, box, several), the search range and the
    /// first shown line (with `scroll`) with the text an edit in another view left around
    /// them.
    void FollowEditedText(const CDocUpdateInfo& update, bool scroll);
    /// Limits every selection of the multi-selection to the document and merges those that
    /// came to overlap.
    void LimitSelArray();
    /// The caret, or where it goes when a filter hides its line: the start of the first
    /// shown line after it, else of the last one before it, else of line 0.
    CPointU OffHiddenLines(CPointU caret) const;
    /// A filter in force hides a line of the caret or of a selection of this view: the
    /// selection goes and the caret goes to a shown line (OffHiddenLines). True when it did.
    bool LeaveHiddenLines();
    /// After a whole-text command that kept the caret at its index: LeaveHiddenLines, then
    /// LeaveFoldedLines.
    void LeaveCoveredLines();
    /// A collapsed fold hides the caret's line (no filter in force): the caret goes to the end
    /// of the line shown above it, a stream selection keeping its shown end, any other
    /// selection going. True when it did.
    bool LeaveFoldedLines();
    /// The document is narrowed and the caret or a selection of this view reaches outside
    /// the narrowed lines (another pane narrowed it): the selection goes and the caret goes to
    /// the start of the first narrowed line (from above) or the end of the last (from below).
    /// True when it did.
    bool LeaveLinesOutsideNarrowing();
    /// Moves the caret, the selection's ends and every selection's points that stand between
    /// the halves of a surrogate pair to the pair's start (the text before them changed
    /// length while they kept their index); the others stay. True when one moved.
    bool StepOutOfSurrogatePairs();

    /// The columns of caret places the position field measured on the last lines asked.
    CStatusColumns m_StatusColumns;

public:
    /// The view core's hooks of this pane (for the view core's calls the host makes).
    IViewCoreHooks& Hooks() { return *this; }
};

/// The most selections times edits a view other than the one edited follows between two
/// updates that end a command (a replay of a step of many records tells each record): past
/// it its several selections go, as without a span, and the caret and the selection follow
/// alone. Without a bound an Undo of a step of 10^6 records with 10^6 selections in the other
/// pane would take 10^12 steps on the main thread. A COtherViewFollowBudgetForTest lowers it.
int64_t OtherViewFollowBudget();

/// Test seam: lowers OtherViewFollowBudget to `budget` for its scope.
class COtherViewFollowBudgetForTest {
public:
    explicit COtherViewFollowBudgetForTest(int64_t budget);
    ~COtherViewFollowBudgetForTest();
    COtherViewFollowBudgetForTest(const COtherViewFollowBudgetForTest&) = delete;
    COtherViewFollowBudgetForTest& operator=(const COtherViewFollowBudgetForTest&) = delete;

private:
    int64_t m_nBefore;
};

/// Sets the Stop of the counts run on this thread (CBasicView::SetStatusStop, both the
/// status counts' and the character count's) for its lifetime and puts the one before it
/// back at its end, also when memory running out leaves the scope: no pool thread keeps a
/// Stop that outlives its run.
class CStatusStopScope {
public:
    explicit CStatusStopScope(const std::atomic<bool>* stop) : m_pBefore(CharCountStop())
    {
        CBasicView::SetStatusStop(stop);
    }
    ~CStatusStopScope() { CBasicView::SetStatusStop(m_pBefore); }
    CStatusStopScope(const CStatusStopScope&) = delete;
    CStatusStopScope& operator=(const CStatusStopScope&) = delete;

private:
    const std::atomic<bool>* m_pBefore;
};

}  // namespace ov

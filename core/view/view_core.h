#pragma once
// CViewCore: the editing core of one pane over the document core: caret, selections and the
// multi-selection, geometry and pages, cell and vertical selections, cell navigation.

#include "core/document/doc_core.h"
#include "core/document/view_data.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/status.h"
#include "core/view/view_core_hooks.h"
#include "core/view/view_regex_cache.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CDocProgress;
class CLineUnreadNote;
class CNumRange;
struct CFuzzyFind;
struct CReplaceItem;
struct CReplaceSimple;
struct CReplaceStep;
struct CRegex;
class CFullHalfCore;
struct CSortInfo;
struct CSV;
struct CAutoFillDialog;
class CRangeRewrite;

// Size thresholds of the multi-selection count a selection as 40 bytes.
static_assert(sizeof(CSel) == 40);

/// Thresholds of the view core's parallel paths (tests lower them).
struct CViewCoreTuning {
    /// Selections from which a read-only scan of the multi-selection runs on the pool
    /// (10,485,760 bytes of selections).
    int64_t m_nParallelSels = 262144;
    /// Least lines per thread of a per-cell selection and of the rows of a box made one
    /// selection per row.
    int64_t m_nLinesPerThread = 10000;
    /// The clock of progress reports.
    ov::ProgressClock m_pfnClock = SteadyMilliseconds;
    /// Test seam: called with the part's number inside each part of a per-cell selection
    /// after it filled; it may raise out of memory as a failing allocation would.
    void (*m_pfnCellPartFilled)(int part) = nullptr;
    /// Test seam: called with the part's number inside each part of a box made one
    /// selection per row on the pool, before it fills; it may raise out of memory as a
    /// failing allocation would.
    void (*m_pfnBoxRowPart)(int part) = nullptr;
    /// Selections from which box replace hands one short text to the document's
    /// insertion at every selection.
    int64_t m_nLargeInsertSels = 1048576;
    /// The longest text in units box replace writes into every row (a line's length is a
    /// 32-bit count); a longer one is refused whole. Tests lower it.
    int64_t m_nMaxBoxTextUnits = INT32_MAX;
    /// Test seams of box replace and box deletion: the progress object used instead of
    /// a fresh one, and the gathered row (1-based) at which memory runs out (0 none).
    CDocProgress* m_pBoxProgress = nullptr;
    int64_t m_nFailRowAt = 0;
    /// Test seam of a replace step: called after the match was deleted, right before the
    /// replacement goes in (a test arms a failing allocation there). A negative status it
    /// returns is taken as the insertion's own failure (a refused line).
    ov::HRESULT (*m_pfnBeforeReplaceInsert)() = nullptr;
    /// Test seam of a cell drop: the typing of the dropped text fails as a failing insertion
    /// would.
    bool m_bFailCellDropTyping = false;
    /// Test seam of a cell drop: called with the document just before the dropped text is
    /// typed at its target.
    void (*m_pfnBeforeCellDropTyping)(CDocCore& doc) = nullptr;
};

/// A device position: x in device units (the two extremes for positions left or right
/// of everything), y the top of the row (NoDevY when the row cannot be shown).
struct CDevPoint {
    double x = 0;
    int64_t y = 0;
};
constexpr int64_t NoDevY = INT64_MIN;
constexpr int32_t NoDevY32 = INT32_MIN;

/// What a cell drop produced; every field -1 before the drop. Columns are set when whole
/// columns were dropped, rows when whole rows were; neither when the drop selected the
/// dropped cells itself.
struct CCellDropResult {
    int32_t m_nFirstColumn = -1;
    int32_t m_nLastColumn = -1;
    int64_t m_nFirstRow = -1;
    int64_t m_nLastRow = -1;
};

/// A conversion stopped part-way (cancelled or failed) with no old text kept to put back:
/// the lines converted so far stay changed and cannot be undone.
inline constexpr ov::HRESULT StatusConvertStoppedKept = static_cast<ov::HRESULT>(0xA0000060u);

/// The view core of a pane. It owns neither the document nor the view state.
/// The item kinds a frequency count collects (the kind byte of `ExtractWordsCore` and of the
/// document's `GetSelWords`).
inline constexpr uint8_t ovFreqTypeWords = 1;
inline constexpr uint8_t ovFreqTypeIPv4 = 3;
inline constexpr uint8_t ovFreqTypeIPv6 = 4;
inline constexpr uint8_t ovFreqTypeUri = 5;
inline constexpr uint8_t ovFreqTypeEmail = 6;

/// The active-string kind of one colour cell: unless linksOnly, the first of layers 2, 0, 1
/// (bytes of the cell) holding a kind that lives inside a link (quote, quoted strings,
/// character references, markers); then the first of them holding a link kind (addresses,
/// tags, IP addresses, colour values). layer receives the layer chosen; 0 (layer unchanged)
/// for none.
uint8_t GetLinkKindAt(uint32_t attr, int& layer, bool linksOnly);
/// The colour kinds GetLinkKindAt chooses from.
bool IsLinkInnerKind(uint8_t kind);
bool IsLinkOuterKind(uint8_t kind);

class CViewCore {
public:
    CDocCore* m_pDoc = nullptr;
    CViewData* m_pData = nullptr;
    int32_t m_nPane32 = 0;
    int64_t m_nPane64 = 0;
    int16_t m_nPane16 = 0;
    CViewCoreTuning m_tuning;
    /// Seam for the benchmark's peer, the road that checks every caret: a move of many carets
    /// copies the selections and checks the file at every caret whose line is not in memory,
    /// whatever the document reads.
    bool m_bMoveChecksEveryCaretForTest = false;
    /// Whether the last Matching Tag or Select to Matching Tag move found its tag or element
    /// (its place may be where the caret or the selection already stood).
    bool m_bTagFound = false;
    /// The expression of the last replace step, kept for the next step of the same find.
    CViewRegexCache m_replaceRegex;
    /// Where the selection record that opened the running cell edit starts in the undo list
    /// (none: no record) and the document's change count then.
    std::optional<CHistoryMark> m_cellEditMark;
    uint64_t m_nCellEditChanges = 0;

    // ---- state and queries (view_core.cpp) ------------------------------------------
    void GetLogicalSelTopBottom(CPointU& top, CPointU& bottom, bool single) const;
    void GetSelTopBottom(CPointU& top, CPointU& bottom, bool single) const;
    CPointU GetSelStart() const;
    CPointU GetSelEnd() const;
    void SetSelStart(CPointU view);
    void SetSelEnd(CPointU view);
    CPointU GetViewCaret() const { return m_pData->m_ptViewCaret; }
    /// The position inside the document: a line before the first is the document's
    /// start, one after the last its end, and the index lies within the line (0 to its
    /// length, without the line end).
    CPointU FitLogical(CPointU pos) const;
    /// Puts the caret, the selection's ends, the word ends and every selection of the
    /// multi-selection inside the document (after the lines changed under them).
    void FitViewToDocument();
    /// True when the view caret changed.
    bool SetLogicalCaretData(CPointU pos, bool rowEnd);
    void SetLogicalCaretDataFlags(CPointU pos, unsigned flags);
    /// Storage index of the first selection whose caret is pos, else of the first whose
    /// start or end is pos; -1.
    int FindSelAt(CPointU pos) const;
    bool IsInsideSelArray(int64_t line) const;
    bool IsInsideSel(CPointU view) const;
    bool IsInsideLogicalSel(CPointU pos, bool box, bool excludeStart, bool excludeEnd) const;
    bool IsAllSelected() const;
    CPointU GetLogicalTopBottomOrCaret(bool top, bool* pRowEnd) const;
    int64_t GetNumOfLinesSelected() const;
    bool SelInsideRestrict() const;
    bool SelOrCaretInsideRestrict() const;
    bool IsSelArrayMultiLine() const;
    bool IsSelectedCharMode() const;
    CPointU LimitView(CPointU view) const;
    void InsertPointYtoX(int64_t line, std::vector<CSel>& out) const;
    void GetSelBoxRetPos(std::vector<CSel>& out, int64_t viewLine, int64_t line) const;
    int32_t GetCurrentColumnLogical(CPointU pos, int32_t* pLast, bool cellRange) const;
    /// The column at a logical position; in a box past a short line's end, the layout's
    /// column there, not the line's last cell.
    int32_t ColumnAtLogical(CPointU pos, bool box) const;
    /// 2 all carets at one position (or fewer than two), 1 same character index, 0 else.
    int SelArrayAllSameCaretPos() const;
    bool AreAllSelEmpty() const;
    unsigned GetSelTypeCore(bool all) const;

    // ---- multi-selection upkeep (view_core_multi_sel.cpp) ---------------------------
    /// True when it clamped, sorted or merged the array.
    bool NormalizeSelArray();
    /// Storage index of the inserted or matched selection, or -1.
    int InsertSel(CSel sel, bool toggle);
    void SelToMultiSel();
    /// index counts from the top; false when the arguments are refused.
    bool SetMultiSelCore(IViewCoreHooks& hooks, int index, CPointU start, CPointU end, CPointU caret);
    bool MergeCurrSelCore(IViewCoreHooks& hooks);
    void SelArrayEraseItemCore(IViewCoreHooks& hooks, std::vector<CSel>::iterator it);
    void ReduceSelArrayCore(IViewCoreHooks& hooks, bool bottom);
    bool SelArrayToSelCore(IViewCoreHooks& hooks);
    void SetSelTypeCore(IViewCoreHooks& hooks, unsigned type, bool force);
    bool AdjustColumnsOfLines(int64_t first, int64_t end, int64_t rows);

    // ---- geometry and pages (view_core_geometry.cpp) --------------------------------
    int64_t GetNoScrollLogicalY() const;
    int64_t GetNoScrollViewY() const;
    int32_t GetNoScrollViewX() const;
    double GetNoScrollDevX() const;
    int32_t RulerHeightCore(int32_t ruler) const;
    /// Device y of the top of a view row; NoDevY32 outside the window.
    int32_t ViewToDevYCore(int64_t viewLine, bool frozen, int32_t ruler) const;
    /// The window in characters: at least one column and one row.
    tagSIZEU PageSizePlain(int32_t width, int32_t height, int32_t ruler) const;
    /// Device x of a position's left edge and y of its row (fixed pitch or proportional).
    CDevPoint LogicalToDevCore(CPointU pos, bool rowEnd, bool frozenColumns, int32_t ruler, int64_t* pViewLine) const;
    CDevPoint ViewToDevCore(CPointU view, int32_t ruler) const;
    /// The logical position at device x of a view row in proportional metrics; with snap a
    /// position nearer a cluster's right edge goes past the cluster, and one at the end of
    /// a wrapped row stays there (pRowEnd true). pOut is handed to ViewToLogicalRet.
    CPointU DevToLogicalProportionalCore(double x, int64_t viewLine, int32_t* pOut, bool* pRowEnd, bool snap,
                                         int32_t ruler, bool skipZeroWidth) const;
    /// Pages of pageLines rows; form feeds break pages outside separated values.
    int64_t GetTotalPages(bool selection, int32_t pageLines, bool& formFeed) const;
    int64_t ViewToPage(int64_t viewLine, int32_t pageLines, int64_t& lineInPage) const;
    int64_t PageToView(int32_t page, int32_t pageLines, int64_t* pLastViewLine, bool selection) const;
    /// PageToView for a document in compare mode: every line counts its view rows.
    int64_t PageToViewCompare(int32_t page, int32_t pageLines, int64_t* pLastViewLine, bool selection) const;

    // ---- whole-document selections (view_core_whole_doc.cpp) -------------------------
    bool SelectAllCore(IViewCoreHooks& hooks);
    bool InvertSelectionCore(IViewCoreHooks& hooks);
    /// 1 for a plain selection or a box of zero width, 0 for other boxes, 0x8007000E,
    /// 0x80004004 when cancelled or when the cells of a column selection could not be had
    /// (reported to the pane already).
    ov::HRESULT SetSelArrayCore(IViewCoreHooks& hooks, bool flag);
    /// A box selection as it was before it was made a multi-selection.
    struct CBoxShape {
        CPointU start, end, caret;
    };
    /// Puts a box back in place of the multi-selection made of it.
    void RestoreBox(const CBoxShape& box);
    /// Records the caret and selections (kind as SaveHistoryCaretPos's mode). The undo
    /// list's place before the records.
    /// The column a box of whole columns ending at end reaches: the one holding the
    /// character before the end, also past the line's end, where such a box may reach.
    int32_t BoxEndColumn(CPointU end) const;
    /// The columns a selection of whole columns from start to end reads back as, a box or
    /// a stream of text.
    void ColumnsOfEnds(CPointU start, CPointU end, bool box, int32_t& first, int32_t& last) const;
    /// For the caret record of whole columns: puts the selected first or last column in
    /// place of an end that does not read back as it (where the column gives the end
    /// back) and answers the flags saying so.
    uint32_t KeepColumnsInRecord(CPointU& start, CPointU& end, bool box) const;
    CHistoryMark SaveHistorySel(unsigned char kind) const;
    /// The same, leaving the records of many selections after the first to later's Write
    /// (CDocCore::SaveHistoryCaretPos).
    CHistoryMark SaveHistorySel(unsigned char kind, CSelRecordsLater* later) const;
    /// Drops the records SaveHistorySel added after mark when the undo list still ends at
    /// recorded: the command that followed changed nothing, so no step is left.
    void DropSelRecordIfUnchanged(const CHistoryMark& mark, const CHistoryMark& recorded) const;
    /// What SaveHistorySel would record now, for a command that records it where no view
    /// is (a conversion on a worker). Allocates the selections' copy (std::bad_alloc).
    CDocCore::CCaretBefore CaretBeforeNow() const;
    /// SaveHistorySel's place as an index of the undo list right after the records, -1 when
    /// they went with the history: for holders that keep an index over a gesture (a fill's
    /// drag, a box's rows), which does not follow a trim made later.
    /// Before an undo (redo false) or a redo: the caret and selections as the user sees
    /// them go with the step (CDocCore::SaveHistoryCaretBeforeReplay).
    void SaveHistorySelBeforeReplay(bool redo) const;
    /// Before the user moves on from an edit (a command or a click begins): notes the caret
    /// and selections it left for its redo (CDocCore::NoteCaretAfterEdit).
    void NoteCaretAfterEdit() const;
    /// Makes this view the one whose edits come next (a command or typing begins here).
    void TakeCaretNote() const;
    /// 0 done, 1 no bookmarked line, 0x80004004 cancelled.
    ov::HRESULT SelectBookmarkedLinesCore(IViewCoreHooks& hooks, CDocProgress* progress);
    /// mode 0 clear, 1 set, 2 toggle.
    void BookmarkToggleCore(unsigned char mode) const;

    // ---- cell-range and vertical selections (view_core_cell_sel.cpp) ------------------
    /// The cell selection's rectangle: top-left and bottom-right cells (column, line).
    void GetCellTopBottom(CPointU& topLeft, CPointU& bottomRight) const;
    /// Selects cells column1..column2 of lines line1..line2 (both inclusive): the cell
    /// selection (cellMode), the cells' text on one line, whole lines (mode 3 or lines),
    /// a box over the columns (mode 2), else one selection per cell. 0, or 0x8007000E when
    /// the per-cell selection ran out of memory (reported through NoMemory; no array is
    /// left).
    ov::HRESULT SelectCellRangeCore(IViewCoreHooks& hooks, int32_t column1, int32_t column2, int64_t line1,
                                    int64_t line2, bool cellMode, unsigned mode, bool lines, bool box);
    /// One caret on every line of [firstLine, endLine): column 0 at the line starts, -1 at
    /// the line ends, else at that view column.
    void VerticalSelectionCore(IViewCoreHooks& hooks, int32_t column, int64_t firstLine, int64_t endLine);

    // ---- selection modes (view_core_sel_modes.cpp) -----------------------------------
    /// Starts or ends the keyboard character selection; see the keep mode and the
    /// multi-selection in the .cpp. True when a selection went into a new multi-selection,
    /// or what MergeCurrSelCore answered when the mode ended by merging.
    bool SelectCharCore(IViewCoreHooks& hooks);
    /// Selects the caret's line (logical) or view row as a keyboard line selection.
    bool SelectLineCore(IViewCoreHooks& hooks, bool logical);
    /// Starts the keyboard box selection (ends any keyboard mode); m_bSel afterwards.
    bool SelectBoxCore(IViewCoreHooks& hooks);
    /// Selects the logical line or the view row of pos (in cell mode the row of cells, or
    /// the edited cell's part of the line).
    void SelectLineSubCore(IViewCoreHooks& hooks, CPointU pos, bool logical);
    /// Exchanges anchor and moving end (of every selection of a multi-selection); false
    /// without a selection.
    bool SwitchSelectionEndsCore(IViewCoreHooks& hooks);

    // ---- caret positions (view_core_cell_nav.cpp) -------------------------------------
    /// Cell position (column, line; a view line with viewLine): 0 done in cell mode,
    /// 1 pos converted to a logical position (a negative line stays as it was),
    /// 2 not a separated-values document.
    int SetCaretCellPosCore(IViewCoreHooks& hooks, CPointU& pos, bool viewLine, bool extend);
    /// kind 0 view, 1 logical in the script's units, 2 logical, 3 cell on a logical line,
    /// 4 cell on a view line. 0 moved; 1 nothing applied (a position outside the document)
    /// or done by a cell jump; E_INVALIDARG for a cell kind outside separated values.
    ov::HRESULT SetCaretPosCore(IViewCoreHooks& hooks, int kind, CPointU pos, bool extend);

    /// Moves pos (line; x an offset in the cell, or in the line for column -1) to a cell:
    /// past hidden lines, into the line's last cell when the column is past it (column
    /// reports the one used). In cell mode it becomes the current cell. False when the line
    /// does not exist.
    bool LogicalJumpCsvCore(IViewCoreHooks& hooks, CPointU& pos, bool deselect, int32_t& column, bool clearSearch);
    /// which: 0 anchor, 1 caret, 2 top, other bottom; (column, line), a view line with viewLine.
    CPointU GetCellPosCore(int which, bool viewLine) const;
    /// 0 set (cell mode), 1 pos converted to the cell's logical start, 2 not separated values.
    int SetAnchorCellPosCore(CPointU& pos, bool viewLine);
    /// The Tab key of a separated-values document: the caret to the next or previous cell.
    void NextCellCore(IViewCoreHooks& hooks, bool forward);

    // ---- column selections (view_core_columns.cpp) ---------------------------------------
    /// In cell mode, a cell selection over every line becomes a whole-column selection.
    void CheckCellColSelectCore() const;
    /// The selected columns; true only for a whole-column selection.
    bool GetSelectedColumnRangeCore(int32_t& first, int32_t& last) const;
    /// Selects the columns of the column selection over every line (below the heading
    /// lines with skipHeadings); false without a column selection.
    bool SelectColumnStartEndCore(IViewCoreHooks& hooks, bool skipHeadings, bool keepLastEmptyLine);
    /// False when these columns and heading choice are selected already.
    bool SelectColumnsCore(IViewCoreHooks& hooks, int32_t first, int32_t last, bool skipHeadings);
    /// Selects the text of the cell at pos (line -1: the caret).
    void SelectCellLogicalCore(IViewCoreHooks& hooks, CPointU pos);
    /// Turns the cell selection into a character selection of kind selectKind.
    bool CellToSelectCore(IViewCoreHooks& hooks, unsigned selectKind, unsigned char editMode);

    // ---- box replace (view_core_box.cpp, view_core_box_rows.cpp) -------------------------
    /// Writes into every row of the box or line selection, or at every selection of the
    /// multi-selection: strs (null, one text, one string per row, or a numbering's prefix
    /// and suffix), a numbering (radix 2, 8, 10 or 16, or numFlags 0x400 for characters;
    /// 0x2 upper-case digits, 0x4 skip empty lines, 0x8 restart at empty lines), tab
    /// expansion, sideMode (-1; 5, 6, 7 line sides; other values delete words), historyMode
    /// 0-3, plainBreaks (clears bit 32 of the replace flags), sideFlag for backspace, and a
    /// closing character that wraps each row's selected text. 0 changed, 1 nothing
    /// changed, 0x80004005 outside the narrowed range or when a row's line could not be had
    /// (a file read in place changed on disk: told in words), 0x80070057 a refused numbering run,
    /// or the failure of SetSelArrayCore or of applying the records. keepsSel: the command
    /// keeps the selection (numbering, fill), so rows that all already read as their records
    /// apply nothing and the selection comes back as it was (1); typing, pasting and
    /// overwriting leave it clear, as their carets move past the text they write.
    int ReplaceBoxStrArrayCore(IViewCoreHooks& hooks, const std::vector<std::u16string>* strs, int64_t first,
                               int64_t step, int32_t width, int32_t radix, uint32_t numFlags, bool tabToSpace,
                               int32_t sideMode, int32_t historyMode, bool plainBreaks, bool sideFlag,
                               char16_t closeChar, bool keepsSel = false);

    // ---- deleting (view_core_delete.cpp) ----------------------------------------------
    /// Deletes what is selected: cells, a stream, a box or every selection. 0 deleted,
    /// 1 nothing to do, 0x80004004 stopped, or a failure status.
    int DeleteStringCore(IViewCoreHooks& hooks, bool scroll, bool updateView, bool keepCarets, bool removeCells,
                         bool notify, int sideMode, bool noSelRecord, bool sideFlag);
    /// Whether the removal of the selected cells (a cut) takes whole rows, and which lines:
    /// firstRow..lastRow grown to the whole records they touch. 0; a refusal of the growth
    /// (0xA00000A6, 0xA00000A5, 0xA0000070, 0x80004004) with nothing changed.
    ov::HRESULT WholeRowsOfCellCut(bool& wholeRows, int64_t& firstRow, int64_t& lastRow);
    /// Deletes lines first..last (inclusive); 1 when they were deleted.
    int DeleteLineCore(IViewCoreHooks& hooks, int64_t first, int64_t last);

    // ---- typing (view_core_type.cpp) -------------------------------------------------------
    /// Nonzero when the user may type here (selection and caret inside the narrowed range,
    /// a visible line left, the document writable).
    int InsertCharAllowedCore() const;
    /// The unit to insert (CR becomes LF), or 0: refused (a beep for control characters).
    uint32_t InsertCharPrepareCore(IViewCoreHooks& hooks, uint32_t ch);
    /// ch: a UTF-16 unit or a code point above U+FFFF; newline 0 CR LF, 1 CR, 2 LF, 255 the
    /// document's. 0 nothing inserted, 1 at every selection, 2 a selection wrapped in a
    /// pair, 3 at the caret; -1 refused (the selection it types over could not go: told,
    /// nothing changed).
    int InsertCharCore(IViewCoreHooks& hooks, uint32_t ch, uint8_t newline, bool updateViews);
    /// How typed text takes the place of text: inserted (an input method's commit, a paste:
    /// over the selection alone, and not in overwrite mode), by a key (over the selection, or
    /// in overwrite mode over the characters after the caret), overwriting (Overwrite: over
    /// the characters after the caret, never over a selection, which it takes with more).
    enum class EOverType : uint8_t { Insert, Key, Overwrite };
    /// Typing text over text that is just that text changes nothing: a plain one-line
    /// selection (a key's character, a surrogate pair, an input method's commit, a paste)
    /// or, overwriting, the whole characters after the caret on its line. The selection goes
    /// and the caret stands at the text's end, as after the typing, and nothing is recorded
    /// (the modified flag and what Redo offers stay). False (nothing done) for any other
    /// typing: a line break, a Tab, a character that wraps the selection in a pair or that
    /// re-indents its line (auto-indent's block delimiters, any character under an indent
    /// pattern), text over a selection in overwrite mode, a box, several selections, cells.
    bool TypeOverItsOwnTextCore(IViewCoreHooks& hooks, std::u16string_view typed, EOverType how);
    /// The same for one character typed by a key (a code point above U+FFFF as its pair).
    bool TypeOverItsOwnTextCore(IViewCoreHooks& hooks, uint32_t ch);
    /// Tab (back false) and Shift+Tab.
    void TabCore(IViewCoreHooks& hooks, bool back);
    /// Opens an empty line below or above the caret line (a row of cells in cell mode or
    /// with rowOutsideCellMode).
    void LineOpenCore(IViewCoreHooks& hooks, bool below, bool rowOutsideCellMode);

    // ---- inserting strings (view_core_insert.cpp) ------------------------------------------
    /// Inserts a typed or pasted text (kind word: 1 stream, 2 lines, 3 box, 4 cells, 6 tab
    /// cells; bit 14 never into cells). With multiByte, text and end are bytes in the
    /// document's code page. 0, 0x80004005, 0x8007000E or the document's failure.
    int InsertTypedStringCore(IViewCoreHooks& hooks, const char16_t* text, uint32_t kindWord, bool prefix,
                              bool wrap, bool multiByte, bool convertLineEnds, bool select, bool plain, bool asBox,
                              const char16_t* end, bool passBool, int64_t passCount, bool passLast);
    /// Inserts text (one 0x08 or 0x7F unit: Back or Delete) at every selection: textLen units,
    /// a U+0000 among them being text, or with textLen -1 up to the text's first NUL.
    void SelArrayInsertCore(IViewCoreHooks& hooks, const char16_t* text, bool cellEditWrite, int64_t textLen = -1);
    /// Set while a typed string (keys, an input method's commit) goes in: in overwrite mode
    /// at several carets or in a box each row's text then takes as many characters as it
    /// has. Every other writer of rows (a paste, a series, a pair around a selection) takes
    /// one character, as a typed key does.
    bool m_bTypingString = false;

    // ---- numbering (view_core_numbering.cpp) -------------------------------------------------
    /// Inserts a run of numbers (radix 2, 8, 10 or 16; 0 characters): one per row of a box
    /// selection or per selection of a multi-selection (count unused; flags 0x2 upper-case
    /// digits, 0x4 skip and 0x8 restart at empty lines), else count numbered lines of
    /// prefix, number and suffix at the caret as one insertion. 0 done or count below 1;
    /// 0x80004005 nothing numbered in the box or the lines would pass 0xFFFFFFFFFE;
    /// 0x80070057 a character run outside 0 to 0x10FFFF (nothing written); 0x8007000E;
    /// 0x80004004 cancelled (nothing inserted); or the insertion's status.
    int InsertNumberingCore(IViewCoreHooks& hooks, int64_t first, int64_t step, int32_t width, int32_t radix,
                            int64_t count, uint32_t flags, const char16_t* prefix, uint64_t prefixLen,
                            const char16_t* suffix, uint64_t suffixLen);

    // ---- caret keys (view_core_move.cpp, view_core_move_cells.cpp) --------------------------
    /// A caret key command; false when it did nothing (a beep, or a refused edit).
    bool OnMoveKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command);
    /// Moves the single caret; false when beepIfStuck and the caret did not move.
    bool MoveKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command, bool beepIfStuck, bool scroll);
    void MoveKeyMultiSelCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command);
    /// Extends every selection; the view rows to redraw: (0, first) and (-1, past the last).
    /// `*told` is set when a line of a changed file could not be had: the user was told and
    /// every selection is as it was.
    std::array<CPointU, 2> ExtendSelArrayCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command,
                                              bool* told = nullptr);
    /// 0 when every caret may take a Back key, else the first failure found.
    int32_t CheckSelArray() const;
    /// Moves by characters, words and line ends (through the document's logical moves).
    static bool IsLogicalMoveKey(unsigned command);

    // ---- line commands (view_core_lines.cpp) -----------------------------------------------
    /// direction 0x0F12 up, 0x0F13 down; 1 moved, 0 not, or 0x8007000E (told, nothing
    /// changed) when the moved line's copy found no memory at its new place.
    int MoveLinesCore(IViewCoreHooks& hooks, uint16_t direction);
    /// Moves lines [first, end) by one line; caret line -1: cell mode, caret not handled
    /// (memory that runs out then leaves by std::bad_alloc, every line still in place).
    int MoveLineCore(IViewCoreHooks& hooks, uint16_t direction, int64_t first, int64_t end, CPointU caret);
    int MoveLineSelArrayCore(IViewCoreHooks& hooks, uint16_t direction);
    void DuplicateLineCore(IViewCoreHooks& hooks, bool extend);
    void EditCommentCore(IViewCoreHooks& hooks, bool comment);
    /// 1 done, 0 refused (cell mode, no selection, outside the narrowed range).
    int TabifyCore(IViewCoreHooks& hooks, bool toTabs, bool whole);
    /// Split and join lines of the selection; 0 when it is outside the narrowed range, the
    /// document's failure when it failed (what changed before it is recorded), else 1.
    int InsertCrWrapCore(IViewCoreHooks& hooks, bool flag);
    /// *partly (when given) says whether lines were joined before a failure.
    int DeleteCrWrapCore(IViewCoreHooks& hooks, uint32_t flags, bool* partly = nullptr);

    // ---- selected text (view_core_sel_text.cpp, view_core_capped.cpp) --------------------
    /// 1 character text, 2 cells of whole rows, 3 box text, 4 a range of cells.
    unsigned GetSelStringTypeCore() const;
    /// The selected text (count, then fill): without buf the units needed including the
    /// terminator; with buf at most cap - 1 units and a terminator, returning the units
    /// written + 1 (0 for cap 0). lineEnd 0 each line's own, 1 LF, 2 CR LF, 3 none; quote
    /// puts the prefix before every line of stream text; exact false allows an upper bound;
    /// pointsIfChanged counts code points once the document was modified; noSeparators
    /// leaves out the line ends between the pieces of a multi-selection. *pType (may be
    /// null) receives the type; *pCut (may be null) is set when a fill stopped at the
    /// capacity. Negative when the document or a part of the count failed (0x8007000E out
    /// of memory; the refusal of a line that cannot load, `LineUnreadStatus`; 0x8007001E
    /// when the file read in place changed while its lines were read: nothing handed out).
    int64_t GetSelStringBufCore(char16_t* buf, uint64_t cap, unsigned* pType, bool quote, uint8_t lineEnd, bool exact,
                                bool pointsIfChanged, bool noSeparators, bool* pCut = nullptr);
    /// The text of a cell selection, a column selection, a multi-selection or a box, under
    /// the same convention.
    int64_t GetSelBoxStringCore(char16_t* buf, uint64_t cap, uint8_t lineEnd, bool exact, bool points,
                                bool* pCut = nullptr) const;
    /// The two above without the watch over the file read in place (sel_text unit only).
    int64_t SelStringBufUnwatched(char16_t* buf, uint64_t cap, unsigned* pType, bool quote, uint8_t lineEnd,
                                  bool exact, bool pointsIfChanged, bool noSeparators, bool* pCut);
    int64_t SelBoxStringUnwatched(char16_t* buf, uint64_t cap, uint8_t lineEnd, bool exact, bool points,
                                  bool* pCut) const;
    /// At most cap units of the selected text in out; true when out holds all of it.
    bool GetSelTextCapped(std::u16string& out, uint64_t cap, bool quote, uint8_t lineEnd);

    // ---- clipboard commands (view_core_clip.cpp) --------------------------------------------
    /// The selected text and its type for the pasteboard: 0 done (keyboard selection mode
    /// ends), 1 nothing selected, or a failure status with an empty text (a fill that
    /// failed or did not reach the end).
    ov::HRESULT CopyTextCore(std::u16string& text, unsigned& type, bool quote);
    /// Copies, then deletes the selection only after a complete copy: 0, 1 nothing done, or
    /// a failure status (nothing deleted).
    ov::HRESULT CutTextCore(IViewCoreHooks& hooks, std::u16string& text, unsigned& type);
    /// Pastes text of a selected-text type at the caret or over the selection.
    void PasteTextCore(IViewCoreHooks& hooks, const std::u16string& text, unsigned type, bool quote, bool withNewlines,
                       const std::vector<uint8_t>* collapsed);
    /// type is in and out: stream text with a line break pasted into a box becomes 3.
    void PasteStringSubCore(IViewCoreHooks& hooks, const char16_t* begin, const char16_t* end, unsigned& type,
                            bool multiByte, bool prefix, bool wrap, bool convertLineEnds, bool select,
                            const std::vector<uint8_t>& collapsed, bool passOn, bool passOnLast);
    /// The caret one logical line down or up (column 0).
    void LogicalLineCore(IViewCoreHooks& hooks, bool down);

    // ---- find in the view (view_core_find.cpp) -----------------------------------------
    // Find flags are the 64-bit words of core/search/find_flags.h.
    /// The selected text (logical top to bottom) as GetSelCStringLogical gives it; empty
    /// without a selection.
    std::u16string GetSelectedText(uint8_t lineEnd, uint32_t cchMax, bool failOverLimit, bool noRelease) const;
    /// At most 50,000 units of the selected text (line ends as LF unless a line-end bit is
    /// set; no CR and LF in the hexadecimal view), its top into top and the whole lines
    /// around it into context (lower-cased with `FindLowerCaseText`); empty without a
    /// selection, leaving top and context as they were.
    std::u16string GetSelectedBeforeSameAsString(uint64_t flags, CPointU& top, std::u16string& context) const;
    /// 1 when text counts as a match of the find (a range, an expression matching all of
    /// it, also with the lines around it for lookaround patterns, or the plain or fuzzy
    /// text, line ends tolerated), 0 when not, -1 when the replacement could not be built
    /// (replaced then untouched). With templ the replacement of a range or expression match
    /// goes into replaced.
    int SameAsString(std::u16string text, const CNumRange* range, CRegex* regex, const char16_t* find, uint64_t flags,
                     std::u16string& replaced, const char16_t* templ, bool unused, CPointU top,
                     std::u16string& context) const;
    /// SameAsString of the selection; 0 without one, and 0 for a selection longer than
    /// 50,000 characters (never the match: a replace would delete more than it matched).
    /// A comparison that could not be made answers its status (0x8007000E memory ran out
    /// in the copy or the scan, 0x8007001E the file changed on disk, 0x80004005 another
    /// failure; -1 a comparison's own failure).
    /// A regular expression, a whole word and a fuzzy find are decided as the scan decides
    /// its matches (ScanFindsSelection): the selection is the match when a forward scan in
    /// it from its start, reading the line around it, finds exactly it.
    int SameAsSelected(const CNumRange* range, CRegex* regex, const char16_t* find, uint64_t flags,
                       std::u16string& replaced, const char16_t* templ, bool unused) const;
    /// SameAsSelected by a copy of the selection: the road of every find kind and selection.
    int SameAsSelectedCopied(const CNumRange* range, CRegex* regex, const char16_t* find, uint64_t flags,
                             std::u16string& replaced, const char16_t* templ, bool unused) const;
    /// Whether the document's forward scan inside the one stream selection [top, bottom)
    /// from top (the line around it read as every find in a selection reads it) finds
    /// exactly [top, bottom): 1 it does, 0 not, -1 the scan does not decide it (no such
    /// find, a box or multi-selection, cell-selection mode, a filtered document, the
    /// hexadecimal view), or the status of a scan that failed, whatever failure status the
    /// scan gave (among them 0x8007000E memory, 0x8007001E the file changed on disk,
    /// 0x80004005; SameAsSelectedCopied then answers any status below -1 without a second
    /// try). With templ the scan builds the expression's
    /// replacement into replaced as for any found match (a script runs once, its index the
    /// match's start in its line).
    int ScanFindsSelection(CRegex* regex, const char16_t* find, uint64_t flags, CPointU top, CPointU bottom,
                           const char16_t* templ, std::u16string& replaced) const;
    /// The plain find (no whole word) compared with a one-line selection [top, bottom)
    /// where the line's text lies, no copy: false when the selection or find is not of that
    /// kind (the copy serves it), else true with same as the copy's comparison answers it.
    bool SameAsSelectedInPlace(const char16_t* find, uint64_t flags, CPointU top, CPointU bottom, int& same) const;
    /// Where a find begins: an end of the selection, of the cell selection, or the caret.
    CPointU GetSearchStartPos(uint64_t flags, bool fuzzyFromTop) const;
    /// Runs the document's find from start over the view's search range, cells and
    /// multi-selection. TOverlap: a match equal to the selection is stepped over (the
    /// engine runs again past it and *skipped is set); else matches may not overlap the
    /// selection. foundStart and foundEnd hold the range's bounds on entry and the match
    /// on success. 0 found, 1 none (also an empty find), 0xA0000039 a range that does not
    /// parse, 0xA0000040 an expression that cannot be made, 0xA0000043 a fuzzy pattern
    /// that cannot be prepared, or the engine's failure. The backward limit is off and the
    /// expression freed on every way out.
    template <bool TOverlap>
    int FindString2Core(IViewCoreHooks& hooks, const char16_t* find, uint64_t flags, CPointU start,
                        CPointU& foundStart, CPointU& foundEnd, CPointU cellTop, CPointU cellBottom, CPointU selTop,
                        CPointU selBottom, bool* skipped);
    /// Puts a found match into the selection, the multi-selection or cell editing and the
    /// caret at its end; 1 when cell editing could not be ended, else 0.
    int AfterFoundStringCore(IViewCoreHooks& hooks, uint64_t flags, CPointU foundStart, CPointU foundEnd);
    /// The bottom of the selection lies at the start of its line.
    bool IsBottomBOL() const;
    /// The cells a find or replace covers (top-left, bottom-right); false for none.
    bool GetCellTopBottomSearch(CPointU& top, CPointU& bottom) const;
    /// In cell mode, more than one cell is selected.
    bool MultipleCellsSelected() const;
    /// Keeps the selection (cells or logical positions, and a multi-selection) as the search
    /// range; false when one is kept already or nothing is selected.
    bool CopySelToSearchSel() const;
    /// Gives the search range back as the selection and drops it; false without one.
    bool CopySearchSelToSelCore(IViewCoreHooks& hooks);
    /// Appends the items of kind (words, cells, addresses, as the document's `GetSelWords`
    /// splits them) of the whole document, or with `ovFindReplaceSelOnly` of the selection
    /// (the cells of a cell or column selection, each selection of a multi-selection in
    /// document order, each line piece of a box), to words; lines the filter hides give
    /// none; lower-cased without `ovFindReplaceCase`; copies in heap (required). count (may
    /// be null) gets the items counted when words is null. 0; 0x80004005 selection-only
    /// without a selection; 0x80070057 without a heap; else the first failing range's status.
    ov::HRESULT ExtractWordsCore(CDocProgress* progress, CWordList* words, uint64_t flags, uint8_t kind,
                                 long long* count, CMyHeap<char16_t, 4u, 16ul>* heap) const;

    // ---- replace in the view (view_core_replace.cpp) ------------------------------------
    /// One step of the Replace command: the selection when it is a match of find, else the
    /// next match from the caret, is replaced by templ (unescaped with ovFindReplaceEscSeq
    /// for a plain find; expanded for an expression or a number range) and the match after
    /// it is selected; with ovFindReplaceSelOnly inside the search range (made from the
    /// selection on the first step), which follows the edit. One undo step per replacement.
    /// 0 replaced and the next match selected; 10 replaced and no further match; 1 nothing
    /// to replace; 0xA0000012 a selection-only replace without a selection; 0xA0000019 the
    /// selection lies outside the narrowed range (nothing inserted); 0xA0000039 the number
    /// range does not parse; 0xA0000043 the fuzzy pattern cannot be prepared; 0x80004005
    /// no find text, the expression cannot be made or the replacement cannot be built (the
    /// view as it was); 0x8007000E memory ran out (before the edit the view as it was,
    /// after it the caret after the replacement); the failure of the deletion or the
    /// insertion (the match and the view as they were, the history too while it still held
    /// the deletion, else the match put back and the document marked changed); else the
    /// engine's status.
    int ReplaceSelCore(IViewCoreHooks& hooks, const char16_t* find, const char16_t* templ, uint64_t flags);
    /// Makes find and templ ready for one replace step as ReplaceSelCore searches with them:
    /// escapes, a number range parsed, an expression kept in m_replaceRegex, a fuzzy
    /// pattern. 0, or why the step cannot run (0x80004005 for an empty find or an expression
    /// that cannot be made).
    int PrepareReplaceStep(IViewCoreHooks& hooks, const char16_t* find, const char16_t* templ, uint64_t flags,
                           CReplaceStep& step);
    /// Whether ReplaceSelCore would replace the selection itself (rather than move to the
    /// next match) with the same find, templ and flags, prepared as it prepares them (with
    /// the line anchors at the selection's edges when those bits are set): 1 it is, 0 not
    /// (also without a selection, with an empty find or one holding U+0000), 0xA0000039 a
    /// range that does not parse, 0xA0000040 an expression that cannot be made, 0xA0000043
    /// a fuzzy pattern that cannot be made, 0x80004005 the comparison failed (the text could
    /// not be read), 0x8007000E memory ran out. Changes nothing.
    int SelectionIsMatchCore(IViewCoreHooks& hooks, const char16_t* find, const char16_t* templ, uint64_t flags);
    /// The match to replace: 0 the selection is the match (replaced then holds its
    /// expanded replacement for an expression or range) or one was found and selected;
    /// 1 none; 0x80004005 the replacement of the selected match cannot be built; else the
    /// engine's status. selIndex receives the selection of the search range holding it.
    int InitializeReplaceCore(IViewCoreHooks& hooks, const char16_t* find, uint64_t flags, std::u16string& replaced,
                              const char16_t* templ, const CNumRange* range, const CRegex* regex, int breaks,
                              int& selIndex, const CFuzzyFind* fuzzy);
    /// Looks for the next match from the caret inside rangeBegin..rangeEnd (none: both (0,0))
    /// and selects it (an empty match only moves the caret); without noRetry an empty match
    /// at the caret is stepped over once. 0 found, 1 none (also with the caret at or past the
    /// range end), 0x80004005 without a find text, else the engine's status.
    int FindStringToReplaceCore(IViewCoreHooks& hooks, const char16_t* find, uint64_t flags, std::u16string& replaced,
                                const char16_t* templ, const CNumRange* range, const CRegex* regex, int breaks,
                                bool noRetry, bool notBol, CPointU rangeBegin, CPointU rangeEnd, bool box,
                                std::vector<CSel>* sels, int* selIndex, const char16_t** ppMatch, int* pnMatchLen,
                                int64_t progress, const CFuzzyFind* fuzzy);
    /// Deletes the selection when it lies inside the narrowed range (the caret at its top):
    /// the deletion's status; 0 and nothing done otherwise.
    int DeleteSelLogicalCore(IViewCoreHooks& hooks);
    /// Replaces the pairs of a batch (the four plain lists, the expression and the
    /// number-range items) over the whole narrowed document, or with ovFindReplaceSelOnly
    /// inside the selection, the selected cells, a box or every selection, as one undo step
    /// (none while the history is given up) that Undo takes back with the selection. count
    /// grows by the replacements; threads gets the most workers one pass used. The engine's
    /// status; over selections replaced one by one 0 when something was replaced, else 1;
    /// 0x8007000E when memory ran out.
    int ReplaceDocMFCore(IViewCoreHooks& hooks, const std::vector<CReplaceSimple>* lists, uint64_t flags,
                         int64_t& count, uint64_t& reserved, int32_t& threads,
                         const std::vector<CReplaceItem>* regexItems, const std::vector<CReplaceItem>* rangeItems);
    /// The batch inside top..bottom (bottom in and out: where the range ends afterwards),
    /// in the cells cellTop..cellBottom when cellTop's line is not -1. The status of the
    /// last engine call (a failing one ends it). checked: the caller already refused the
    /// lines the selection holds that the items cannot search, so no second check is made.
    int ReplaceDocMFSelCore(const std::vector<CReplaceSimple>* lists, uint64_t flags, int64_t& count,
                            int32_t& threads, uint64_t& reserved, CPointU top, CPointU& bottom, CPointU cellTop,
                            CPointU cellBottom, const std::vector<CReplaceItem>* regexItems,
                            const std::vector<CReplaceItem>* rangeItems, bool checked = false) const;

    // ---- sorting by the selected columns (view_core_sort.cpp) ---------------------------
    /// Appends the sort keys of the selected columns (the caret's column without a column
    /// selection, whole lines outside separated values) for a sort kind and its flags; the
    /// duplicate kind (ovRemoveDuplicates) ignores the flags and makes column keys only with
    /// byColumns. False when sorting is not possible now (large-file mode, reading, a line
    /// filter in force, the Markdown view, a selection outside the narrowed range).
    bool MakeSortSelInfo(uint32_t kind, uint32_t flags, bool byColumns, std::vector<CSortInfo>& keys) const;
    /// Sorts (or removes duplicates, combines lines) by the keys over the range the view
    /// gives: mode 0 the whole document, 1 the selection only, 2 the selection when it covers
    /// more than one line, else the whole document. Cells, a multi-selection, a box or a
    /// plain selection come back over the sorted rows. count (may be null) receives the
    /// engine's count (the removed lines of a duplicate removal). The engine's result; 1 a
    /// selection-only sort over one line; 0xA0000012 a selection-only sort without a
    /// selection; 0xA0000019 a selection outside the narrowed range; 0x80070057 refused
    /// keys, mode or locale name (longer than 84 units); a failing locale hook's status.
    /// Refusals and engine failures leave the text and its history as before.
    int SortColumnCore(IViewCoreHooks& hooks, const std::vector<CSortInfo>* keys, int64_t* count, int mode,
                       const char16_t* locale, const char16_t* options, uint32_t option);

    // ---- auto fill writer (view_core_fill_writer.cpp) ------------------------------------
    /// Writes one fill strip from pos (the first destination cell or line, next to the
    /// source) to far (the last destination line when vertical, else column; inclusive),
    /// down or right when forward. series 1 writes prefix + the number + suffix from next
    /// by step (width the least digits), 0 copies the examples (given in the fill
    /// direction). A separated-values document fills column pos.x through the column
    /// writer (progress handed to it; its failure reported through ReportError) or a row
    /// cell by cell, appending missing cells; plain text grows the box or multi-selection
    /// to line far (adding lines at the end) and writes it by box replace without an undo
    /// record of its own, or replaces the destination columns of line pos.y with an in-line
    /// text that becomes the selection. -1 every example empty; 0x80070057 a strip or a
    /// series value outside what the document can hold (far beyond the line store's limit,
    /// a column beyond 2^31 - 1 units, a value leaving the 64-bit range), nothing written;
    /// 0x80004005 a row cell the document refused (the cells before it stay written);
    /// 0x8007000E out of memory; else the status of the column writer or box replace.
    int AutoFillSub2Core(IViewCoreHooks& hooks, CPointU pos, int64_t far, bool vertical, bool forward, int series,
                         const std::vector<std::u16string>& examples, const std::u16string& prefix,
                         const std::u16string& suffix, int64_t next, int64_t step, int32_t width,
                         int32_t* progress);

    // ---- auto fill command (view_core_fill.cpp) -------------------------------------------
    /// Fills the destination rectangle (corners dstA, dstB in either order) from the source
    /// (srcA, srcB): cells in a separated-values document (x a column, both ends included),
    /// else a box, a multi-selection or the selected text of one line (x a view column, the
    /// right end excluded). flags: the fill mode (ovFillDefault, ovFillCopy, ovFillSeries,
    /// ovFlashFill) and ovFillDontOverwrite, ovFillRepeat, ovFillExpandSelection; value the
    /// step of a single-example series (0 none). A destination inside the source clears
    /// what it no longer covers. The whole fill is one undo step restoring text, caret and
    /// selections (recorded: where the caller's own selection record starts in the undo
    /// list, none to have it recorded here); a failure, or nothing written, leaves text, lines,
    /// layout and history as before. *option (may be null) becomes 0 after a clear, 1 after
    /// a fill, 3 when the examples held a number; *messageId (may be null) is the status
    /// message shown with the time. The fill kind bits (1 copied, 2 series, 4 flash fill;
    /// flags & 7 when the rectangles are equal), 0 nothing written, 0x80070057 a bad flag,
    /// corner or shape (a far line from the line store's largest count on, a column beyond
    /// 2^31 - 1), 0x80004005 a busy document, no mode record or no selection to fill from,
    /// 0x80004004 a cell edit that could not end, 0x8007000E out of memory (reported), or a
    /// writer's failure. stepImplied: the step of 1 is a gesture's (a drag, a double click,
    /// an option), not one the user typed; a series leaving the range at once then copies
    /// instead of being refused.
    int AutoFillCore(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, CPointU dstA, CPointU dstB, uint32_t flags,
                     int64_t value, uint8_t* option, int32_t* messageId, std::optional<CHistoryMark> recorded,
                     bool stepImplied = false);
    /// One strip of a fill: a column or row of cells, a box or multi-selection, or one line.
    /// far: the last destination line (vertical) or column (horizontal); fill false clears
    /// the source beyond far. flags are masked with 0x607. *step (may be null) receives the
    /// step a series used. The fill kind bits, 0 nothing written, or a failure.
    int AutoFillSubCore(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, CPointU far, bool vertical, bool forward,
                        bool fill, uint32_t flags, int64_t value, int64_t* step, uint8_t* option, int32_t* messageId,
                        bool stepImplied = false);
    /// The fill handle: the source given, the destination the current selection (toEnd: to
    /// the document's bottom cell, not overwriting when a neighbour of the source is empty
    /// unless keepFlags); a mode from the keys when flags hold none.
    int AutoFillDragCore(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, uint32_t flags, bool toEnd, bool keepFlags,
                         bool vertical, bool seriesKey, bool copyKey, uint8_t* option,
                         std::optional<CHistoryMark> recorded);
    /// The corners of the source when a drag of the fill handle begins: the selection's
    /// logical top and bottom with view columns.
    void GetFillDragPos(CPointU& top, CPointU& bottom) const;

    // ---- flash fill (view_core_flash_fill.cpp) --------------------------------------------
    /// Learns from the example (the target column's cell on the first source row) how it was
    /// made of the other cells of its row and fills the destination rows with the rule. 4 a
    /// rule was applied, 0 nothing fitted (nothing changed), 0x80070057 a negative corner,
    /// 0x80004005 a document that refuses edits (read-only, reading, shown as a large file,
    /// limited by a filter) or an empty example, 0xA0000019 examples or rows reaching past
    /// the narrowed lines, 0x80004004 a cell edit that could not end, else the failure of
    /// the column operation.
    int FlashFillCore(IViewCoreHooks& hooks, CPointU srcFirst, CPointU srcLast, CPointU dstFirst, CPointU dstLast,
                      uint32_t flags, int32_t* messageId);
    /// Flash fill of the current column from the selected cells down the document (its
    /// narrowed range). The fill's status, or 1 when the cell selection is not one column.
    int FlashFillColumnCore(IViewCoreHooks& hooks, std::optional<CHistoryMark> recorded);

    // ---- auto fill dialog (view_core_fill_dialog.cpp) --------------------------------------
    /// Prepares the dialog's record from the selection; false when the dialog cannot open.
    bool AutoFillDialogBeginCore(IViewCoreHooks& hooks, CAutoFillDialog& dialog, bool afterDrag, CPointU dragA,
                                 CPointU dragB);
    /// Applies the user's choices: the fill's status, 1 when there is nothing to fill, or
    /// 0x80070057 for a count the document cannot hold (nothing changed).
    int AutoFillDialogEndCore(IViewCoreHooks& hooks, CAutoFillDialog& dialog, std::optional<CHistoryMark> recorded);

    // ---- column editing (view_core_column_edit.cpp) --------------------------------------
    /// Whether a column command may run: a separated-values document that is not
    /// restricted, no filter-limit prompt, and no filter hiding every line.
    bool CanEditColumnsCore() const;
    /// Why a column command may not run, as a status the user is told: 0xA0000019 while
    /// the document is narrowed, 0xA0000076 while the filter hides lines (or Markdown
    /// shows the document), 0x80004005 otherwise (no separated-values mode).
    ov::HRESULT ColumnEditRefusalCore() const;
    /// Inserts an empty column left of the first (or right of the last) selected column and
    /// selects it. 0; 1 a cell being edited failed verification; the insertion's status
    /// otherwise, with no undo record left behind. threads (may be null) gets the workers
    /// the insertion used.
    int InsertColumnCore(IViewCoreHooks& hooks, bool right, int64_t* threads);
    /// Deletes columns min(first, last)..max(first, last) of every line (flags: the
    /// document's cell deletion mode, 2 removes the cells) with their widths. 0; 1 in a
    /// restricted document, and when no line held text of the columns (a table of empty
    /// lines) unless layoutAlone lets the widths go alone as a step; the deletion's failure,
    /// with the widths, the text and the history as before. Lines the filter hides lose
    /// the columns too.
    ov::HRESULT DeleteColumnCore(int32_t first, int32_t last, unsigned flags, bool layoutAlone = false) const;
    /// The columns the delete command applies to; false when it may not run.
    bool GetDeleteColumnRangeCore(IViewCoreHooks& hooks, int32_t& first, int32_t& last);
    /// Moves (ovColumnMove), copies (ovColumnCopy) or deletes (ovColumnDelete, to ignored)
    /// columns first..last to before column to and selects the result. 0 done; 1 the
    /// document refused (selection and caret unchanged); a failed deletion's status.
    int MoveColumnCore(IViewCoreHooks& hooks, int32_t first, int32_t last, int32_t to, unsigned kind);
    bool CanMoveColumnLeftRightCore() const;
    /// Moves the selected columns (the caret's) one place; false when nothing moved.
    bool MoveColumnLeftRightCore(IViewCoreHooks& hooks, bool right);
    /// Combines columns first..last into first (flags and texts as the document's
    /// combine takes them) and selects the result; the combine's status.
    ov::HRESULT CombineColumnsCore(IViewCoreHooks& hooks, int32_t first, int32_t last, unsigned flags,
                                   const char16_t* separator, unsigned flags2, const char16_t* text);
    /// 0 may split; 0xA0000019 a split into columns of a restricted document; 0x80004005
    /// not allowed; 0x80004004 a cell being edited failed verification.
    ov::HRESULT CanSplitColumnCore(IViewCoreHooks& hooks, int kind) const;
    /// Splits columns (kind ovSplitIntoColumns, ovSplitIntoLines or ovSplitIntoNone) as the
    /// document's split does and selects the result; the split's status.
    ov::HRESULT SplitColumnCore(IViewCoreHooks& hooks, const int32_t* columns, int32_t count, int kind,
                                const char16_t* separator, int32_t limit, unsigned flags, const char16_t* locale);
    /// Flags of GetColumnStringCore: the line-end mode (0 each line's own, 1 LF, 2 CR LF,
    /// 3 none) and counting code points.
    static constexpr uint8_t ColumnTextLineEnd = 0x3;
    static constexpr uint8_t ColumnTextCodePoints = 0x4;
    /// The text of columns first..last over every line, or with a null buffer its size:
    /// the units written (or needed) plus 1; never past size units, always terminated;
    /// negative when a part could not be read.
    int64_t GetColumnStringCore(char16_t* buffer, uint64_t size, uint8_t flags, int32_t first, int32_t last) const;
    /// Deletes every column whose cells below the headings are all empty, right to left one
    /// run at a time. 0; 1 without a mode; the first failing deletion's status (the runs
    /// deleted before it stay).
    ov::HRESULT RemoveEmptyColumnsCore() const;
    /// Moves the selection and caret out of read-only heading lines.
    void CheckHeadingNotSelectedCore(IViewCoreHooks& hooks);

    // ---- column widths (view_core_column_width.cpp) ----------------------------------------
    /// setWidths 0 hides the selected columns (their widths saved); otherwise every selected
    /// column (onlyHidden: every hidden one, its saved width or width) gets width.
    void ResetColumnWidthCore(int32_t setWidths, bool onlyHidden, int32_t width) const;
    /// The same for columns first..last (last below the column count).
    void ResetColumnWidthSubCore(int32_t first, int32_t last, int32_t setWidths, bool onlyHidden,
                                 int32_t width) const;
    /// Widens first..last over hidden columns at either end of the line.
    void CheckHiddenCore(int32_t& first, int32_t& last) const;
    /// Whether hide (false) or unhide (true) has something to do for the selection.
    bool QueryHideColumnCore(bool unhide) const;
    /// The first separator at view column x (-1 the line's left edge) and in last (may be
    /// null) the last one at the same place; -1 and -1 when none stands there.
    int32_t SepIndexAtCore(int32_t x, int32_t* last) const;
    /// Moves separators first..last (standing at one place) so that last stands at x, not
    /// left of its neighbour, the hidden columns between spread evenly. False, changing
    /// nothing, for indexes that name no separator (-1 <= first <= last < count) or x < 0.
    bool MoveSepCore(int32_t first, int32_t last, int32_t x) const;

    // ---- converting the selection (view_core_convert.cpp) -----------------------------------
    /// Converts what the view selects with the document's conversion kind (kind & 0xF000F;
    /// 14 indents and 15 unindents the lines of the selection or the caret's line; bit 0x100
    /// the whole narrowed document): the cells or columns of a separated-values selection, a
    /// box (made a multi-selection first), every selection (in one pass when each lies in a
    /// line of its own, else one by one from the bottom-most), or the selection. More
    /// selections than "host.maxUndoLines" ask first (unless the edit state's m_bNoPrompt is
    /// set) and are converted without undo when the user agrees. table, value (the most
    /// worker threads, raised), text, options and locale go to the document's conversion;
    /// count (may be null) is raised by the changed lines. The old text is kept for one undo
    /// step with the selection; a failure or a cancel puts it back with the view as it was.
    /// 0 converted; 1 nothing changed; 0x80004005 an empty range; 0xA0000010 declined or
    /// cancelled (nothing changed); StatusConvertStoppedKept a cancel or failure after a
    /// change that could not be taken back (no undo text: the lines converted so far stay);
    /// else the failure of the copy or the conversion. Every negative result is reported
    /// once through ReportError.
    int Convert1Core(IViewCoreHooks& hooks, uint32_t kind, const CFullHalfCore* table, int32_t* value,
                     int64_t* count, const char16_t* text, uint32_t options, const char16_t* locale);
    /// What one try of Convert1Core tells the next: with mayLearn many selections far apart
    /// may leave their lines to the conversion's workers to check; a try that finds the
    /// lines had to be read first sets again, having left the document, the view and the
    /// history as they were and told nothing (the caller tries once more without mayLearn);
    /// the memory load read for the operation, when a try read it.
    struct CConvert1Try {
        bool mayLearn = true;
        bool again = false;
        bool loadRead = false;
        uint32_t load = 0;
    };
    int Convert1Try(IViewCoreHooks& hooks, uint32_t kind, const CFullHalfCore* table, int32_t* value,
                    int64_t* count, const char16_t* text, uint32_t options, const char16_t* locale,
                    CConvert1Try& attempt);

    // ---- cell edit mode (view_core_cell_edit.cpp) ------------------------------------------
    /// mode 0 ends editing (verifying the cells unless noVerify), 1 begins with the caret at
    /// the cell text's end, 2 begins by deleting the cell text, 3 begins as 1 when typed
    /// cells keep their selection; typed (may be null) hands over the cells a column write
    /// prepared. 1 done; 0 not possible (not cell mode, a multi-selection, outside the
    /// narrowed range, a single filtered-out row, or the per-cell selection failed and was
    /// reported); -1 a cell failed verification (editing stays on, the caret on that cell).
    int DoCsvEditCore(IViewCoreHooks& hooks, unsigned char mode, bool noVerify, struct CTypedCells* typed);
    /// One selection and one cell end per cell of the rectangle (a and b: offsets in each
    /// cell, -1 none). 0 (or the document's non-negative result); on a failure editing is
    /// off, no multi-selection is left, the failure is reported and returned (0x8007000E
    /// out of memory).
    ov::HRESULT SetSelArrayCsvCore(IViewCoreHooks& hooks, CPointU topLeft, CPointU bottomRight, unsigned char mode,
                                   int a, int b, struct CTypedCells* typed);
    /// Redraws the rows between the two cells' lines.
    void InvalidateCellCore(IViewCoreHooks& hooks, CPointU a, CPointU b) const;
    /// Ends editing and keeps the selection; false when verification failed.
    bool EndCsvEditKeepSelCore(IViewCoreHooks& hooks);
    /// Cancels the edit: undoes back to the step that began it, drops the redo list and
    /// ends editing in every view.
    void UndoCsvEditCore(IViewCoreHooks& hooks);
    /// A character typed in cell mode: 2 Enter began editing, 1 handled, 0 not handled
    /// (plain typing follows). A character typed into several cells of one column writes
    /// it into each and edits them all; a failed write is reported and leaves no step.
    int TypeCellModeCore(IViewCoreHooks& hooks, uint32_t ch);
    /// Writes text as the text of every edited cell (quoted as the mode needs, or always
    /// with alwaysQuote; quoted says whether it was); with write false only checks. False
    /// when the text cannot be a cell or the cells could not be selected (nothing written).
    bool WriteCellEditTextCore(IViewCoreHooks& hooks, const std::u16string& text, bool alwaysQuote, bool write,
                               bool& quoted);

    // ---- cell drag and drop (view_core_cell_drop.cpp) ------------------------------------
    /// Where dragged cells would drop: 0 cells, 1 whole columns, 2 whole rows; target is
    /// clamped to the document.
    int CellDropSideCore(const CViewData& data, CPointU cell, bool allowed, CPointU& target) const;
    /// Drops text (the source view's cell selection as copied) at the target cell on a side,
    /// moving unless copy; result says what was dropped. False when the drop failed: the
    /// text and history are as before and the failure is reported. The text ends at textEnd
    /// (a U+0000 inside it is text), or without an end at its first NUL; an end before the
    /// text or without a text drops nothing (false, nothing changed).
    bool DropCellsCore(IViewCoreHooks& hooks, CViewCore& source, IViewCoreHooks& sourceHooks, CPointU target,
                       unsigned side, const char16_t* text, bool flag, bool copy, CCellDropResult& result,
                       const char16_t* textEnd = nullptr);
    /// Selects what a drop produced (columns, rows, or nothing: the drop selected itself).
    void SelectDroppedCellsCore(IViewCoreHooks& hooks, const CCellDropResult& result);

    // ---- Markdown and HTML formatting at the caret (pending/) ----------------------------
    /// Markdown formatting commands and style queries apply at the caret of this document.
    bool IsMarkdownQueryEnabled() const;
    /// HTML formatting commands and style queries apply at the caret of this document.
    bool IsHtmlQueryEnabled() const;
    /// Stores the paragraph style and the bold, italic and code states at the caret in the
    /// document (the paragraph style in CBasicDoc::m_wCachedParagraphStyle), for the style
    /// box and the toolbar.
    void CacheMarkdownStyleCore();
    /// The paragraph style of the caret's line or of the selected lines (0xFFFF when the
    /// lines differ).
    uint16_t GetMarkdownStyle() const;
    /// Applies Markdown (or HTML) formatting command at the caret or selection through hooks,
    /// with text (a link target or an image location, or null) and rows and columns (a
    /// table). 0 done, 1 nothing changed, else a failure (the text as before), which the
    /// caller reports.
    int MarkdownCommandCore(IViewCoreHooks& hooks, uint16_t command, bool fromStyleBox, const char16_t* text,
                            int32_t rows, int32_t columns);

    // ---- active strings under a position (view_core_links.cpp) ----------------------------
    /// The active string (link, address, quoted string, colour value) under pos on its line
    /// alone: its text (a Markdown link's target), kind its colour kind, start and end its
    /// range, flags 1 when a quoted string runs on past the line end, 2 when it began on an
    /// earlier line (only while the configuration lets quoted strings span lines), line the
    /// line looked at. Only a window of 131,072 units around pos is coloured; info is reused
    /// when it already holds that window of the line. Empty when there is none.
    std::u16string GetLinkStringSubCore(CColorArrayInfo& info, unsigned char& kind, CPointU pos, CPointU& start,
                                        CPointU& end, unsigned int& flags, long& line, bool linksOnly) const;
    /// As GetLinkStringSubCore, with a quoted string joined over the line ends before and
    /// after it while it stays within limit units (checked after each joined line).
    std::u16string GetLinkStringCore(CColorArrayInfo& info, uint8_t& kind, CPointU pos, CPointU& start, CPointU& end,
                                     bool linksOnly, int32_t limit);

    // ---- spelling navigation (view_core_words.cpp) ---------------------------------------
    /// Moves the caret to the start of the next (direction 1 or more) or previous misspelt
    /// word through hooks, passing over the one the caret is in; true when one was found.
    /// False without walking when no speller is installed or spelling is off; false with the
    /// caret unchanged when none lies in the direction or the document's progress reports a
    /// cancel (checked every 20,000 lines). failures (when given) gets the number of words
    /// of the search's own lines the speller failed on.
    bool SpellNextCore(IViewCoreHooks& hooks, int32_t direction, uint64_t* failures = nullptr);

private:
    /// ReplaceBoxStrArrayCore's body (private: outside that scope a failing allocation
    /// stops the process), run inside its scope that gives up on memory (which
    /// then answers 0x8007000E, told in words, with the text whole).
    int ReplaceBoxStrArrayBody(IViewCoreHooks& hooks, const std::vector<std::u16string>* strs, int64_t first,
                               int64_t step, int32_t width, int32_t radix, uint32_t numFlags, bool tabToSpace,
                               int32_t sideMode, int32_t historyMode, bool plainBreaks, bool sideFlag,
                               char16_t closeChar, bool keepsSel);
    /// What a caret record holds of the view now: the caret, the selection's ends (the
    /// cell anchor and cell in cell mode) and the view flags.
    struct CSelRecord {
        CPointU caret, first, second;
        uint32_t flags = 0;
    };
    CSelRecord SelRecordNow() const;
    int BeginCsvEdit(IViewCoreHooks& hooks, unsigned char mode, struct CTypedCells* typed);
    int EndCsvEdit(IViewCoreHooks& hooks, bool noVerify);
    void RedrawCells(IViewCoreHooks& hooks) const;
    bool TypedCellsFit(CPointU topLeft, CPointU bottomRight, unsigned char mode, int a,
                       const struct CTypedCells* typed) const;
    void AbandonCellEdit();
    void DropEmptyEditStep();

    /// The frame of the running fill command, whose old text the column writers take as
    /// the caller's copy (null outside a fill); its writers note there a line they changed.
    CRangeRewrite* m_pFillFrame = nullptr;
    /// A column writer inside the fill's frame failed and left the telling to the fill,
    /// whose words say what stayed once the frame has ended.
    bool m_bFillFailureUntold = false;
    int AutoFillStrip(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, int64_t far, bool vertical, bool forward,
                      uint32_t flags, int64_t value, int64_t* step, uint8_t* option, int32_t* messageId,
                      bool stepImplied);
    int AutoFillClear(IViewCoreHooks& hooks, CPointU srcA, CPointU srcB, int64_t far, bool vertical, bool forward,
                      uint8_t* option);
    int FlashFillColumnOps(IViewCoreHooks& hooks, int32_t column, int64_t firstExample, int64_t lastExample,
                           int64_t firstFill, int64_t lastFill, int32_t* messageId);
    int FillCsvColumn(IViewCoreHooks& hooks, CPointU pos, int64_t far, bool forward, bool copy,
                      const std::vector<std::u16string>& examples, const std::u16string& prefix,
                      const std::u16string& suffix, int64_t next, int64_t step, int32_t width, int32_t* progress);
    int FillCsvRow(const CSV& mode, CPointU pos, int64_t far, bool forward, bool copy,
                   const std::vector<std::u16string>& examples, const std::u16string& prefix,
                   const std::u16string& suffix, int64_t next, int64_t step, int32_t width);
    int FillPlainBox(IViewCoreHooks& hooks, int64_t far, bool forward, bool copy,
                     const std::vector<std::u16string>& examples, const std::u16string& prefix,
                     const std::u16string& suffix, int64_t next, int64_t step, int32_t width);
    int FillPlainLine(CPointU pos, int64_t far, bool forward, bool copy, const std::vector<std::u16string>& examples,
                      const std::u16string& prefix, const std::u16string& suffix, int64_t next, int64_t step,
                      int32_t width);
    char16_t ClosingCharOf(uint32_t ch) const;
    int InsertCharAtSels(IViewCoreHooks& hooks, uint32_t ch, uint8_t newline, char16_t close);
    /// The cell paste of InsertTypedStringCore; handled false goes on with the insertion.
    /// repeatEnd: the last line a row of cells is pasted on again (-1: no repeat).
    int InsertCellsCore(IViewCoreHooks& hooks, const char16_t* text, const char16_t* end, uint32_t& kind,
                        bool multiCell, bool& handled, int64_t& repeatEnd);
    bool CellMoveKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command);
    void CaretIntoColumnCore(IViewCoreHooks& hooks, int32_t column);
    void SelectCellsAgainCore(IViewCoreHooks& hooks, CPointU topLeft, CPointU bottomRight);
    void ColumnWidthsChangedCore() const;
    bool ColumnHasWidth(int32_t column) const;
    bool IsCellEmpty(CPointU cell);
    bool DeleteKeyWithSel(IViewCoreHooks& hooks, bool del);
    void AfterDeleteKey(IViewCoreHooks& hooks);
    /// After a key's edit that changed nothing: true, with the user told in words, when a
    /// line of first..last the edit needed is not in memory and could not be had because
    /// its file changed on disk since it was opened, or because its stored text cannot be
    /// read back (the temporary line file cut under the document). An edit that needed no
    /// such line (the key at the document's end or start, a line held in memory or one
    /// that loads) is told nothing.
    bool TellSourceChanged(IViewCoreHooks& hooks, int64_t first, int64_t last) const;
    /// Before a caret move reads line y or lands on it: true when its text is in memory,
    /// lies nowhere (a line of no stored bytes) or could be had now; else false with the
    /// user told why (a file read in place changed on disk), and the move is not made.
    bool MoveHasLineOrTell(IViewCoreHooks& hooks, int64_t y);
    /// After a conversion of view rows to a line under `unread`: false with the user told
    /// when a line it counted could not be had (its file changed on disk), else
    /// `MoveHasLineOrTell` of the line it lands on.
    bool MoveLandsOrTell(IViewCoreHooks& hooks, const CLineUnreadNote& unread, int64_t y);
    /// The same two for a move of many carets that checked the file once before them:
    /// fileChanged is what that check found (an unchanged file lets every line be read when
    /// the move needs it).
    bool MoveHasLineOrTell(IViewCoreHooks& hooks, int64_t y, bool fileChanged);
    bool MoveLandsOrTell(IViewCoreHooks& hooks, const CLineUnreadNote& unread, int64_t y, bool fileChanged);
    /// After such a move over a file that was unchanged before it: true with the user told
    /// when a caret landed on a line whose text is still in the file and the file changed
    /// meanwhile (what the move measured of that line may be wrong); the carets go back.
    bool LandedInFileChanged(IViewCoreHooks& hooks, const std::vector<CSel>& sels);
    /// Before Back or Delete over a box or every selection: takes the lines of their rows
    /// (and the line on each side, which a deletion at a line's edge joins; rowsOnly: only
    /// the rows, which a write into them needs) into memory. False, with the user told why,
    /// when a line that lies in a file read in place cannot be had (the file changed on
    /// disk): nothing is changed then. Rows all held in memory need no check of the file.
    bool TakeSelLinesOrTell(IViewCoreHooks& hooks, bool rowsOnly = false);
    /// While it lives, box replace takes no lines of its own: its caller took them (one
    /// walk and one check of the file per key).
    class CSelLinesTaken {
    public:
        explicit CSelLinesTaken(CViewCore& core) : m_core(core), m_bWas(core.m_bSelLinesTaken)
        {
            core.m_bSelLinesTaken = true;
        }
        ~CSelLinesTaken() { m_core.m_bSelLinesTaken = m_bWas; }
        CSelLinesTaken(const CSelLinesTaken&) = delete;
        CSelLinesTaken& operator=(const CSelLinesTaken&) = delete;

    private:
        CViewCore& m_core;
        bool m_bWas;
    };
    bool m_bSelLinesTaken = false;
    bool ExtendKeyCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command);
    /// Moves every caret; false, with the user told and every caret where it was, when one
    /// of them cannot have a line of a changed file.
    bool MoveCaretsCore(IViewCoreHooks& hooks, tagSIZEU size, unsigned command);
    int CrWrapCore(IViewCoreHooks& hooks, bool split, bool flag, uint32_t flags, bool* partly = nullptr);
    /// The large insertion path of box replace: -1 declined, else the status of the
    /// document's insertion; changed says whether it left a line changed.
    int SelArrayInsertLarge(const std::u16string& text, bool keep, bool& changed);
    /// The box line deleter: lines bottom..top (descending); 0 deleted, 1 nothing, or
    /// 0x8000FFFF / 0x80004004.
    template <bool TFilter, bool TKeep, bool TColumn0>
    int DeleteBoxLines(IViewCoreHooks& hooks, int64_t top, int64_t bottom, int32_t left, int32_t right,
                       CDocProgress& progress, bool& madeCaret, bool& deleted);
    std::vector<CSel>* Sels() const { return m_pData->m_pSelArray; }
    bool HasSels() const { return m_pData->m_pSelArray && !m_pData->m_pSelArray->empty(); }
    void DeleteSelArray();
    /// Brings every selection, the selection's ends and the logical caret inside the
    /// document (an edit that ran out of memory part-way may have left them past a line's or
    /// the text's end); the caret's view position is the caller's.
    void BringSelectionsInside();
    void ForgetErased(int32_t index);
    bool InCellSelMode() const;
    /// Outside cell mode, selected columns that select no text: one empty cell, its start,
    /// its end and the caret at the same point. A column range left over after the
    /// selection went is no such selection.
    bool HasEmptyColumnSel() const;
    struct CPageLines {
        int64_t first, last, firstRow;
    };
    CPageLines PagedLines(bool selection) const;
    int64_t PageRowsOf(int64_t line, bool countRows) const;
    int PageFormFeed(int64_t line) const;
    bool AnyFormFeed(int64_t first, int64_t last) const;
    int64_t RowsWithoutFormFeeds(bool selection, bool countRows) const;
    template <class TPage>
    bool WalkPages(bool selection, int64_t pageLines, bool countRows, TPage&& page) const;
    bool PagesCountRows() const;
    int64_t PageToViewSub(int32_t page, int32_t pageLines, int64_t* pLastViewLine, bool selection,
                          bool countRows) const;
    bool UsesProportionalMetrics() const;
    double RowWidth(const char16_t* row, int32_t rowLen, int32_t count, bool lineStart, int64_t line) const;
    double WrapIndentWidth(const CStrLine& rec, const char16_t* text, int32_t len) const;
    double ProportionalX(int64_t line, int64_t x, bool rowEnd, int64_t& viewLine) const;
    double FrozenColumnsX(double x, int64_t line) const;
    int32_t SnapToCluster(const char16_t* text, int32_t len, int32_t rowStart, int32_t index, double rel, int64_t line,
                          bool skipZeroWidth) const;
    int64_t DevY(int64_t viewLine, int32_t ruler) const;
    CPointU DocumentEnd() const;
    int32_t ColumnPos(int64_t line, unsigned kind, int32_t& column, int32_t& length, bool report) const;
    int32_t CellStartOnLine(int64_t line, unsigned kind, int32_t column, int32_t& length) const;
    int32_t CountLineSeparators(int64_t line) const;
    void SelectCellsOnLine(int64_t line, int32_t left, int32_t right, unsigned mode, bool whole, bool lineFlag);
    ov::HRESULT SelectEveryCell(IViewCoreHooks& hooks, int64_t line1, int64_t line2, int32_t left, int32_t right);
    template <bool TWorker>
    ov::HRESULT FillCellPart(std::vector<CSel>& out, int part, int64_t first, int64_t end, int32_t left,
                             int32_t right) const;
    ov::HRESULT FillCellParts(std::vector<CSel>& sels, int threads, int64_t first, int64_t end, int32_t left,
                              int32_t right) const;
    int32_t CaretAtViewColumn(int64_t line, int32_t column, CLineBuf& buf) const;
    /// The workers that make rows (a count) of a box into selections: 1 unless the
    /// document holds its lines in memory and the rows are many.
    int BoxRowThreads(int64_t rows) const;
    /// The rows [top, bottom] of a box between view columns left and right as one selection
    /// each into the array reserved for them, bottom row first, on threads parts of the
    /// pool (the caller holds the lines lock; the parts read records without it). 0,
    /// 0x80004004 when the pane cancelled or 0x8007000E when the parts could not be started
    /// (the array then holds nothing valid).
    ov::HRESULT FillBoxRowParts(IViewCoreHooks& hooks, int threads, int64_t bottom, int64_t top, int32_t left,
                                int32_t right, bool virtualSpace, bool mayHide);
};

/// The three positions of a selection.
inline CPointU SelStart(const CSel& s) { return {s.m_nStartPos, s.m_nStartLine}; }
inline CPointU SelEnd(const CSel& s) { return {s.m_nEndPos, s.m_nEndLine}; }
inline CPointU SelCaret(const CSel& s) { return {s.m_nCaretPos, s.m_nCaretLine}; }
/// A new selection from start to end with its caret at caret; no remembered column.
inline CSel MakeSel(CPointU start, CPointU end, CPointU caret)
{
    return CSel{start.y, end.y, caret.y, int32_t(start.x), int32_t(end.x), int32_t(caret.x), -1};
}
inline bool PosLess(CPointU a, CPointU b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }
inline bool PosEqual(CPointU a, CPointU b) { return a.y == b.y && a.x == b.x; }
/// Moves the ends of a stream span off lines the filter hides (the end back to the start of
/// the line after the last shown line, the start forward past hidden lines); false when
/// the span shows nothing.
bool ShownSpan(CDocCore& doc, CPointU& start, CPointU& end);

#pragma once
// OvEditorView: one editor pane (GTK 4). It owns its pane object (ov::CBasicView) and the
// window adapter the pane object reports to, shares the document with the document's other
// panes, and holds the text view OvTextView (a GtkScrollable whose adjustments count view
// lines and device units, never document-tall pixels) with its two scroll bars. Text comes
// in through the key fallback table and the input method; mouse, clipboard, primary
// selection, dropped files and the accessible description of the current line are here.

#include "core/document/basic_doc.h"
#include "core/document/sort/sort_doc.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_EDITOR_VIEW (ov_editor_view_get_type())
G_DECLARE_FINAL_TYPE(OvEditorView, ov_editor_view, OV, EDITOR_VIEW, GtkWidget)
#define OV_TYPE_TEXT_VIEW (ov_text_view_get_type())
G_DECLARE_FINAL_TYPE(OvTextView, ov_text_view, OV, TEXT_VIEW, GtkWidget)
G_END_DECLS

class CDocumentRecord;
class COVDocument;
class CFullHalfCore;
struct CPivotData;
struct CUnpivotData;

namespace ov {
class CBasicView;
}

namespace ov::gtk {

/// A pane over doc (its owner pointer keeps the document's bundle alive while the pane
/// lives); name is what screen readers hear before the caret's line and column.
OvEditorView* OVNewEditorView(std::shared_ptr<CBasicDoc> doc, const std::string& name);
/// A pane over a document's core bundle, which it holds for its life.
OvEditorView* OVNewEditorView(const std::shared_ptr<CDocumentRecord>& record, const std::string& name);

/// The pane's text view (`textView`) and pane object (`coreView`).
OvTextView* OVTextViewOf(OvEditorView* pane);
ov::CBasicView* OVCoreViewOf(OvEditorView* pane);
OvEditorView* OVEditorViewOf(OvTextView* text);
/// Gives a the pane state of b and b that of a (document, core view, caret, selections,
/// scroll, caches, layout, font and view settings): the widgets stay where they are in their
/// trees, with their signals, and each shows the other's document from now on. Drags and an
/// input method's composition end first. False (nothing changed) when OVCanSwapPaneStates is.
bool OVSwapPaneStates(OvEditorView* a, OvEditorView* b);
/// Whether OVSwapPaneStates(a, b) would swap: both have a pane state, they are not the same
/// widget, neither is frozen and no press or drag of the pointer is under way in either (its
/// end would act on the state the widget holds then).
bool OVCanSwapPaneStates(OvEditorView* a, OvEditorView* b);
/// The serial naming the pane state the editor view holds now (its document, view, caret)
/// wherever that state is bound later (0: none).
uint64_t OVPaneStateSerial(OvEditorView* pane);
/// The editor view holding the pane state of serial now, with a reference the caller drops;
/// null once that state went (or for 0).
OvEditorView* OVRefEditorOfPane(uint64_t serial);

// ---- view settings -------------------------------------------------------------------
void OVSetShowsLineNumbers(OvEditorView* pane, bool shown);
bool OVShowsLineNumbers(OvEditorView* pane);
/// Whether the gutter numbers view lines instead of logical lines (`OVLineNumbersOfViewLines`).
bool OVLineNumbersOfViewLines(OvTextView* text);
void OVSetLineNumbersOfViewLines(OvEditorView* pane, bool viewLines);
/// 0 none, 1 by characters (the margin), 2 by window; other values are ignored. The
/// document's wrap mode: its other panes follow.
void OVSetWrapMode(OvEditorView* pane, int32_t mode);
int32_t OVWrapMode(OvEditorView* pane);
/// Whether the pane's document is in cell selection mode of separated values (`cellMode`).
bool OVCellMode(OvEditorView* pane);

// ---- scrolling and the caret ------------------------------------------------------------
void OVScrollToViewLine(OvEditorView* pane, int64_t viewLine);
int64_t OVTopViewLine(OvEditorView* pane);
/// The horizontal scroll in device units (0 at the text's left edge).
double OVScrollX(OvEditorView* pane);
/// One-based line (clamped to the document) and column (below 2 taken as 1, a logical
/// index + 1); expands a collapsed outline around the line, moves the caret there and
/// scrolls the line into view.
void OVGoToLine(OvEditorView* pane, int64_t line, int64_t column);
/// Moves the caret through the pane object's click to logical (x, line); extend keeps the anchor.
void OVSetCaretLogical(OvEditorView* pane, int64_t x, int64_t line, bool extend);
void OVMoveCaretToTop(OvEditorView* pane, bool scroll);
int64_t OVCaretViewLine(OvEditorView* pane);
/// The caret's drawn column (view column, rounded).
int64_t OVCaretColumn(OvEditorView* pane);
/// The caret's rectangle in the text view's coordinates.
graphene_rect_t OVCaretRectInTextView(OvEditorView* pane);

// ---- text -------------------------------------------------------------------------------
/// Types text at the caret as keyboard input does; false (and a beep) when the pane
/// cannot edit or the text is empty.
bool OVInsertTypedText(OvEditorView* pane, const std::u16string& text);
/// Types text in place of the selection: one unit through `Type`, more through
/// `TypeString`, with overwrite through `OverwriteString`; destNewlines converts CR, LF and
/// CR LF to the document's newline. False for an empty text or when the core refuses.
bool OVInsertString(OvEditorView* pane, const std::u16string& text, bool overwrite, bool destNewlines);
/// The text input entry point: replaces the selection by text.
bool OVInsertText(OvEditorView* pane, const std::u16string& text);
/// Characters typed as their keys type them: replaces the selection, and in overwrite mode
/// goes through `Type` one character at a time (one undo step), so that they overwrite as
/// their keys would, at every caret and on every row of a box; false as OVInsertTypedText.
bool OVTypeCharacters(OvEditorView* pane, const std::u16string& text);
/// What the input method commits: OVTypeCharacters, told to a recording macro as typing.
bool OVTypeCommittedText(OvEditorView* pane, const std::u16string& text);
bool OVHasSelection(OvEditorView* pane);
/// The selected text; none without a selection or when it holds at least limit units
/// (limit 0: no limit).
std::optional<std::u16string> OVSelectedTextLimit(OvEditorView* pane, int64_t limit);
/// The selected text, or the word at the caret.
std::u16string OVSelectedTextOrWord(OvEditorView* pane);
/// Neither read-only nor locked nor reading.
bool OVCanEdit(OvEditorView* pane);
/// Undo or redo one step, with progress and Stop on a long one; true when the step was
/// replayed whole and the user did not stop it (false also on a failure or nothing to do).
bool OVUndo(OvEditorView* pane);
bool OVRedo(OvEditorView* pane);
void OVBeginCombinedUndo(OvEditorView* pane);
void OVEndCombinedUndo(OvEditorView* pane);
/// After a core edit: layout, scroll ranges and the redraw (`textEdited`).
void OVTextEdited(OvEditorView* pane);
/// How many times the pane followed an edit of its document so far (each `textEdited`, from
/// the core or a command): a caller that told the document's panes of a change tells again
/// only those that have not followed it since.
uint64_t OVPaneEditsFollowed(OvEditorView* pane);
/// Whether a core text-edited callback into a pane is running (`OVInsideCoreUpdate`).
bool OVInsideCoreUpdate();
/// The follow-up of a caret move: redraw, accessible description, primary selection.
void OVCaretMoved(OvEditorView* pane);
/// Redraws the text (`invalidateText`).
void OVInvalidateText(OvEditorView* pane);
/// Tells a failure status in words, as the pane's own commands do (nothing for a success).
void OVReportError(OvEditorView* pane, int32_t status);
/// Runs a pane command by name ("ID_TAB", "ID_EDIT_COPY" ...); false for an unknown name.
bool OVRunPaneCommand(OvEditorView* pane, std::string_view name);
/// Whether the pane's Join Lines and Delete Wrap Line Breaks can run (no filter, box,
/// multi-selection or cell mode; the document editable).
bool OVPaneCanJoinLines(OvEditorView* pane);

// ---- find ------------------------------------------------------------------------------
/// Finds the next (`ovFindNext` in flags) or previous occurrence of text from the caret and
/// selects it, scrolling it into view (`findString:flags:`): 0 found, 1 not found (the
/// selection stays), 0xA0000012 a selection-only find without a selection, 0xA00000CD,
/// nothing moved, for a text holding U+0000, negative on failure (the caller tells it: the
/// find's own words, `OVShowFindError`). The find flags are 64-bit.
int32_t OVFindString(OvEditorView* pane, const std::u16string& text, uint64_t flags);
/// The same from the top of the document (fromTop) or from its end (`findString:flags:fromTop:`);
/// a text holding U+0000 is refused before the caret moves.
int32_t OVFindStringFromTop(OvEditorView* pane, const std::u16string& text, uint64_t flags, bool fromTop);

// ---- replace and batches (pane_replace.cpp) ---------------------------------------------
// Each runs the pane object's command, then the pane's text-edited and caret-moved
// follow-ups; a selection-only command without a selection (0xA0000012) is told in the
// status bar ("To operate on a selection, select some text."). A failure inside the
// selection has been reported by the pane; the caller tells other failures (its own words,
// `OVShowFindError`). Statuses: 0 done or found, 1 nothing found, negative a failure:
// 0x80004005 without a pane or when a replace finds the document cannot be edited,
// 0xA00000CD, nothing changed, for a find or replacement text holding U+0000.
/// Highlights every non-empty string (a string holding U+0000 is left out) with the match-case and whole-word bits of flags
/// (`highlightStrings:flags:`).
void OVHighlightStrings(OvEditorView* pane, const std::vector<std::u16string>& strings, uint64_t flags);
/// Replaces the selected match and selects the next (`replaceString:with:flags:`).
int32_t OVReplaceString(OvEditorView* pane, const std::u16string& find, const std::u16string& replace,
                        uint64_t flags);
/// Replaces every match in the document, or inside the selection with
/// `ovFindReplaceSelOnly` (`replaceAllString:with:flags:count:`); count (may be null) gets
/// the replacements.
int32_t OVReplaceAllString(OvEditorView* pane, const std::u16string& find, const std::u16string& replace,
                           uint64_t flags, int64_t* count);
/// Finds the nearest match of any batch item after the selection (next) or before it,
/// wrapping with around, and selects it (`findBatch:next:around:`); 0x80004005 without a pane.
int32_t OVFindBatch(OvEditorView* pane, const std::vector<CBasicDoc::CMultiItem>& items, bool next, bool around);
/// Replaces every batch item in one pass, inside the selection with `ovFindReplaceSelOnly`,
/// and highlights the batch's find
/// strings (`replaceBatch:flags:count:`); count (may be null) gets the replacements.
int32_t OVReplaceBatch(OvEditorView* pane, const std::vector<CBasicDoc::CMultiItem>& items, uint64_t flags,
                       int64_t* count);

// ---- find all (pane_find_all.cpp) ------------------------------------------------------
// Each runs the pane object's command over every match, then the pane's text-edited and
// caret-moved follow-ups; with `ovFindReplaceSelOnly` it works inside the selection (or the
// search range), and without either 0xA0000012 is told in the status bar ("To operate on a
// selection, select some text."). The counts start at 0. Statuses: 0 done or found, 1
// nothing found, negative a failure the caller tells (`OVShowFindError`): 0x80004005
// without a pane, 0xA00000CD, nothing done, for a text holding U+0000, else the core's.
/// Counts the matches of find and highlights them (`countString:flags:count:`).
int32_t OVCountString(OvEditorView* pane, const std::u16string& find, uint64_t flags, int64_t* count);
/// The same, lines (may be null) getting the lines that hold a match
/// (`countString:flags:count:lines:`).
int32_t OVCountString(OvEditorView* pane, const std::u16string& find, uint64_t flags, int64_t* count,
                      int64_t* lines);
/// Makes every match the multi-selection, the caret at the end of the first match at or
/// after it (`selectAllString:flags:count:`); 1, nothing changed, also while several
/// selections are switched off in the options or the document is empty.
int32_t OVSelectAllString(OvEditorView* pane, const std::u16string& find, uint64_t flags, int64_t* count);
/// Bookmarks every line holding a match; count gets the lines (`bookmarkAllString:flags:count:`).
int32_t OVBookmarkAllString(OvEditorView* pane, const std::u16string& find, uint64_t flags, int64_t* count);
/// Writes the matches (their lines, or with a replacement template its expansions; empty:
/// none) into into, a document the caller made (`extractString:replace:flags:into:count:`);
/// 0x80070057 when into is the pane's own document.
int32_t OVExtractString(OvEditorView* pane, const std::u16string& find, const std::u16string& replace,
                        uint64_t flags, CBasicDoc& into, int64_t* count);
/// The same over every listed document (`ovFindReplaceOpenDoc` is added when the flags lack it)
/// (`extractString:replace:flags:into:count:documents:`).
int32_t OVExtractString(OvEditorView* pane, const std::u16string& find, const std::u16string& replace,
                        uint64_t flags, CBasicDoc& into, int64_t* count, const std::vector<CBasicDoc*>& documents);
/// With on, the two extracts above take their context lines (and, with some, the separator
/// between blocks) from the stored extract options of the display mode their flags hold;
/// off, the default, they write no context (`setExtractDisplayOfFlags:`).
void OVSetExtractDisplayOfFlags(OvEditorView* pane, bool on);
/// Writes the matches of every batch item (with replace their replacements, else whole
/// matching lines) into into, separator (may be empty; each "$(Find)" the item's find text)
/// before each item's results (`extractBatch:replace:flags:separator:into:count:`).
int32_t OVExtractBatch(OvEditorView* pane, const std::vector<CBasicDoc::CMultiItem>& items, bool replace,
                       uint64_t flags, const std::u16string& separator, CBasicDoc& into, int64_t* count);

/// The text the word commands would look for, without selecting it; none without a word.
std::optional<std::u16string> OVWordAtCaretForFind(OvEditorView* pane);
/// Whether the selection calls for the selection-only option when the find opens: a
/// multi-selection, a box, or a selection over more than one line.
bool OVSelectionForFindInSelection(OvEditorView* pane);

// ---- sort (the sort dialogs' entries) ---------------------------------------------------
/// What the selection gives a sort: 0 at most one line (or cells of one row; a selection
/// ending at the start of the line after its first counts as one line), 2 a box or several
/// ranges, 1 any other selection.
int32_t OVSortSelectionKind(OvEditorView* pane);
/// Sorts by keys (column -1 the whole line, and the flag word; 0x08000000 removes duplicate
/// lines instead) in the sort locale: 0x80004005 when keys is empty. Refused in words before
/// anything changes (the words told apart from the status): 0x80004005 when the pane cannot
/// edit or its document is being read, 1 (nothing done) when it hides lines (a filter, a
/// Markdown view), 0x80070057 when it is not shown as columns and a key names a column, and
/// 0xA0000019 when the selection reaches out of the narrowed lines. Unless selectionOnly, a
/// cell or column selection is first collapsed at the caret. The pane follows the
/// whole-document edit.
int32_t OVSortByKeys(OvEditorView* pane, const std::vector<CSortInfo>& keys, bool selectionOnly);
/// Why OVSortByKeys would refuse keys in the pane before anything changes (the status whose
/// words it tells, not told here), or 0.
int32_t OVSortByKeysRefusal(OvEditorView* pane, const std::vector<CSortInfo>& keys);
/// Why the pane's document may not be edited now (the status whose words tell it, not told
/// here: being read, or read-only, locked or frozen), or 0.
int32_t OVEditRefusal(OvEditorView* pane);
/// The key line a column sort proposes (0-based), -1 for none.
int64_t OVSortColumnsLine(OvEditorView* pane);
/// Sorts the columns by the cells of line with flags in the sort locale; the pane follows.
/// Refused in words before anything changes (the status told): a document that cannot be
/// changed, is not shown as columns, is narrowed or hides lines, a key line the document does
/// not have, a cell edit that cannot end; every failure of the sort is told in words too.
int32_t OVSortColumnsByLine(OvEditorView* pane, int64_t line, uint32_t flags);
/// The column numbers reordered by the cells of line (`CDocCore::PreSortColumns` with flags
/// and the sort locale; the order unchanged when the sort changes nothing); none when the
/// document is not separated values, columns is empty or the core refuses.
std::optional<std::vector<int32_t>> OVPreSortColumns(OvEditorView* pane, const std::vector<int32_t>& columns,
                                                     int64_t line, uint32_t flags);
/// The selected text up to its first CR or LF; empty without a selection.
std::u16string OVSelectionFirstLine(OvEditorView* pane);
/// Sorts (0x04000000) or rids of repeats (0x08000000) the items separator splits in the
/// selected text of each line, by the sort kind of flags in the sort locale (conversion
/// 0x1000D); the pane follows the edit. The conversion's status (its failures are told by
/// the pane object); the converted lines go to the status bar.
int32_t OVSortSplitStrings(OvEditorView* pane, const std::u16string& separator, uint32_t flags);
/// Converts between full and half width with a width table (only read, alive for the call)
/// and the width-conversion flags word: the selection, or the whole document without one or
/// with 0x100 (`convertFullHalf:table:`); the pane follows the edit. The conversion's status:
/// 0x80004005 (nothing changed, told by nobody: the caller beeps) without a pane or when the
/// document cannot be edited; the pane object tells every other failure, once; the converted
/// lines go to the status bar.
int32_t OVConvertFullHalf(OvEditorView* pane, uint32_t flags, const CFullHalfCore* table);

// ---- the fill dialog's entries (pane_fill_entries.cpp) ------------------------------------
/// `autoFillBeginDiff:lines:dir:type:multiple:cells:`: when auto fill applies to the
/// selection, prepares a fill and keeps it in the pane (replacing one prepared before), and
/// gives its step, the cells or lines to fill beyond the examples (at least 1), the direction (0 right, 1 down, 2 left, 3
/// up), the type (0 copy only, 1 series, 2 copy with a series possible) and whether there
/// are several examples and they are cells; false when it does not apply (nothing kept).
bool OVAutoFillBegin(OvEditorView* pane, int64_t* diff, int64_t* lines, int32_t* dir, int32_t* type, bool* multiple,
                     bool* cells);
/// `autoFillEndDiff:lines:dir:type:`: applies the prepared fill with these choices (type 1
/// series, 0 copy, else the engine's choice; lines new cells or lines after the examples)
/// and drops it: the fill's result, 0x80004005 when nothing was prepared, 0x80070057 for a
/// direction outside 0 to 3 or a count below 1.
int32_t OVAutoFillEnd(OvEditorView* pane, int64_t diff, int64_t lines, int32_t dir, int32_t type);

// ---- column dialogs (the column dialogs' entries, pane_csv_entries.cpp) ------------------
// Each change goes through the pane object as one undo step, then the pane follows it: a
// refusal (0x80004005) beeps, another failure is told in words.
/// Runs a column command of a dialog on the pane (refused with a beep when the pane cannot
/// edit), then the follow-up: the pane updated, its caret followed, a refusal beeped and
/// another failure told in words unless the command told its failures itself (toldItself).
int32_t OVRunColumnCommand(OvEditorView* pane, const std::function<int32_t()>& command, bool toldItself = false);
/// The headings of the document's columns (a column without one: its number); empty
/// without a separated-values mode (`csvHeadings`).
std::vector<std::string> OVCsvHeadings(OvEditorView* pane);
/// The selected columns, -1 each and false for none (`selectedColumnsFirst:last:`).
bool OVSelectedColumns(OvEditorView* pane, int32_t& first, int32_t& last);
/// Combines the selected columns with insert between them (type 2) or coalesced (3), in the
/// sort locale (`combineColumnsWith:type:flags:`).
int32_t OVCombineColumnsWith(OvEditorView* pane, const std::u16string& insert, uint32_t type, uint32_t flags);
/// Splits the columns at separator (`splitColumns:at:type:limit:flags:`).
int32_t OVSplitColumns(OvEditorView* pane, const std::vector<int32_t>& columns, const std::u16string& separator,
                       int32_t type, int32_t limit, uint32_t flags);
/// Writes the columns of every line into another document; this pane is unchanged
/// (`extractColumns:into:lines:`).
int32_t OVExtractColumns(OvEditorView* pane, const std::vector<CSortInfo>& columns, CBasicDoc& into, int64_t* lines);
/// Rebuilds every line from the listed columns: refused in words over a document that is
/// read-only, not separated values, narrowed, filtered or in a cell edit that cannot end
/// (`manageColumns:`).
int32_t OVManageColumns(OvEditorView* pane, const std::vector<int32_t>& columns);
/// Moves or copies the selected columns to before column to (`moveColumnsTo:copy:`).
int32_t OVMoveColumnsTo(OvEditorView* pane, int64_t to, bool copy);
/// One (column, 0x04000000 key or 0x80000000 to combine) pair per column (`combineLinesInfo`).
std::vector<CSortInfo> OVCombineLinesInfo(OvEditorView* pane);
/// Combines the lines whose key columns are equal, joining the combined columns by
/// separator, refused as OVManageColumns is; found (may be null) gets the engine's count
/// (`combineLines:separator:flags:found:`).
int32_t OVCombineLines(OvEditorView* pane, const std::vector<CSortInfo>& info, const std::u16string& separator,
                       uint32_t flags, int64_t* found);
/// Lists the most frequent items of type (0 whole lines, 1 words, 2 cells, 3 IPv4, 4 IPv6
/// addresses, 5 URIs, 6 e-mail addresses) with their counts in into, lines of them (plus
/// ties), written in separated-values mode csvMode (1-based), without the ignore strings;
/// with flag 0x8000 over the listed documents but into, else over the pane's document (its
/// selection with 0x8); this pane is unchanged
/// (`extractFrequentInto:flags:type:ignore:lines:csvMode:documents:`). 0x80004005 without
/// into, for the pane's own document or without a core view; 0x80070057 for a type, count
/// or mode out of range; OVFindStillReading while a listed document is being read; else the
/// pane object's status.
int32_t OVExtractFrequentInto(OvEditorView* pane, COVDocument* into, uint64_t flags, int32_t type,
                              const std::vector<std::string>& ignore, int32_t lines, int32_t csvMode,
                              const std::vector<std::shared_ptr<COVDocument>>& documents);

// ---- pivot table, unpivot and numbering (pane_reshape_entries.cpp) ----------------------
// Each runs through the pane object as one undo step, then the pane follows the
// whole-document edit: a refusal (0x80004005) beeps, another failure is told in words.
/// Replaces the document with its pivot table, an empty locale first filled with the sort
/// locale (at most 84 units) (`pivotTable:`).
int32_t OVPivotTable(OvEditorView* pane, CPivotData& data);
/// Turns the request's columns into lines, the selection saved for undo first (`unpivot:`).
int32_t OVUnpivot(OvEditorView* pane, CUnpivotData& data);
/// The numbering the selection proposes: the count raised to at least 1, then the rows of a
/// cell selection, or with a selection bit 0 of flags and its ranges or lines; the upper
/// limit 0xFFFFFFFFFF minus the document's lines (`numberingLines:flags:upperLimit:`).
void OVNumberingLines(OvEditorView* pane, int64_t& lines, uint32_t& flags, int64_t& upperLimit);
/// Inserts the numbering from first by increment (`insertNumberingFrom:increment:lines:flags:`).
int32_t OVInsertNumbering(OvEditorView* pane, const std::u16string& first, const std::u16string& increment,
                          int64_t lines, uint32_t flags);

// ---- input method ----------------------------------------------------------------------
/// Whether the input method is composing (`hasMarkedText`).
bool OVHasMarkedText(OvTextView* text);
/// Drops the composition without inserting it (`unmarkText`).
void OVUnmarkText(OvEditorView* pane);
/// What the input method's signals do (and what the automation's marked text uses): the
/// composition with its cursor in bytes (an empty text ends it; refused with a beep while
/// the pane cannot edit), and a commit, typed at the caret.
void OVSetMarkedText(OvEditorView* pane, const std::string& utf8, int32_t cursor);
void OVCommitText(OvEditorView* pane, const std::string& utf8);

// ---- clipboard -------------------------------------------------------------------------
/// Copies or cuts the selection to the clipboard ("text/plain;charset=utf-8" and the private
/// form, served on request); false with nothing selected.
bool OVCopy(OvEditorView* pane);
bool OVCut(OvEditorView* pane);
/// Pastes the clipboard, read asynchronously; done(pasted) on the main loop. A text
/// beyond the memory limit is refused whole with a message.
void OVPaste(OvEditorView* pane, std::function<void(bool)> done = {});
/// Pastes the primary selection at logical pos ("MClickPaste").
void OVPastePrimaryAt(OvEditorView* pane, CPointU pos, std::function<void(bool)> done = {});
/// The last message the pane showed (a refused paste), empty for none.
std::string OVPaneMessage(OvEditorView* pane);

// ---- text view -------------------------------------------------------------------------
int32_t OVLineHeight(OvTextView* text);
double OVColumnWidth(OvTextView* text);
/// Drops the laid-out rows (`textChanged`).
void OVTextChanged(OvTextView* text);
/// While work on another thread changes the pane's document: frozen, the pane draws the
/// last frame it drew, keeps its layout, and drops keys, typed text, clicks, drags, wheel
/// and scroll-bar moves and drops without reading the document; thawed, it lays itself out
/// and draws anew. Main thread.
void OVFreezePane(OvEditorView* editor, bool frozen);
bool OVPaneFrozen(OvEditorView* editor);
/// Scrolls to a position in points with the view's own inset (`setScrollX:`, `setScrollY:`):
/// x in device units, y in rows of the line height.
void OVSetScrollX(OvTextView* text, double x);
void OVSetScrollY(OvTextView* text, double y);

// ---- measuring and pictures ------------------------------------------------------------
/// Scrolls frames pages down, drawing each, and gives a result line with the process
/// CPU time per frame.
std::string OVBenchScrollFrames(OvEditorView* pane, int32_t frames);
/// PNG bytes of the pane's text view drawn offscreen (null when it has no size).
GBytes* OVSnapshotPNG(OvEditorView* pane, PangoContext* context = nullptr);

/// The object that emits "OVViewSettingsChangedNotification" (no arguments): every pane
/// rereads the view options and redraws.
GObject* OVViewSettingsNotifier();

/// The launch step "glyph widths" warms the pane font's width table on a worker.
void OVInstallPaneToolkit();

/// Opens files dropped on a pane in its window; true when the drop was taken. The default
/// opens them through the document windows (`OVOpenDroppedFiles`) of the window's
/// application; null restores it.
using OVPaneFileOpener = std::function<bool(GtkWindow* window, const std::vector<std::string>& paths)>;
void OVSetPaneFileOpener(OVPaneFileOpener opener);
bool OVOpenPaneFiles(GtkWindow* window, const std::vector<std::string>& paths);

}  // namespace ov::gtk

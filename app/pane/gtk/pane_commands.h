#pragma once
// The editor pane's commands as performers of the registry's actions: each runs on the
// responder pane of the active window and validates itself (a pane to run on, its document
// not reading, and the command's own test).

#include <cstdint>
#include <string>

typedef struct _OvEditorView OvEditorView;

namespace ov::gtk {

struct COVPane;

/// The responder pane when a command may run on it (its document is not reading), else null.
COVPane* OVCommandPane();

/// Installs the pane's performers (find word, add next occurrence, the find highlight off,
/// tag jump).
void OVInstallPaneCommands();
/// Installs the pane's navigation and line-range performers (matching bracket and tag, narrowing,
/// length jumps, warning characters, carets at line starts or ends, empty lines removed);
/// part of `OVInstallPaneCommands`.
void OVInstallPaneNavigationCommands();

/// The code page whose missing characters Next/Previous Warning Character looks for in a
/// document of code page `page`: none (0) for the encodings that hold every character (UTF-8,
/// UTF-7, UTF-16 in either byte order, GB 18030) and for numbers the converters do not take,
/// else the page itself.
uint32_t OVWarningCodePage(uint32_t page);

/// `queryCsvCommand:checked:` whether the pane's separated-values command of the tag (the
/// tags of `csvMenuCommand:`) may run now.
bool OVQueryCsvCommand(OvEditorView* pane, int64_t tag);
/// `csvMenuCommand:` runs the command of the tag on the pane: its status (1: refused).
int32_t OVRunCsvCommand(OvEditorView* pane, int64_t tag);
/// `autoAddSeparators:` finds the fixed-width columns of a document in no separated-values
/// mode and lays them out; a document in a mode gets the level-2 beep (answers 1).
int32_t OVAutoAddSeparators(OvEditorView* pane);

/// Tells the result of a fill that started at start (OVTimeNow seconds): how the cells
/// were filled in the status bar (with the time taken when "ShowTime" is on), a failure in
/// words (once: not when the fill told it already, its view's count of told failures
/// having passed toldBefore), a fill that wrote nothing with a beep.
void OVTellFillResult(COVPane& pane, int32_t result, double start, uint64_t toldBefore);

/// Goes to the place text names (`tagJumpText:ofDocument:`), read as a line of the open
/// document (0: none): the file opens, or its open document is shown, and the caret goes to
/// the line and column once the document has read. False, with the reason in words, when
/// the text names no place or the file cannot be opened.
bool OVTagJumpText(const std::u16string& text, uint64_t document, std::string& reason);

}  // namespace ov::gtk

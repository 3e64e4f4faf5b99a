#pragma once
// The editor pane's commands as performers of the registry's actions: each runs on the
// responder pane of the active window and validates itself (a pane to run on, its document
// not reading, and the command's own test).

#include <cstdint>
#include <string>

namespace ov::gtk {

struct COVPane;

/// The responder pane when a command may run on it (its document is not reading), else null.
COVPane* OVCommandPane();

/// Installs the pane's performers (find word, add next occurrence, the find highlight off,
/// tag jump).
void OVInstallPaneCommands();

/// Goes to the place text names (`tagJumpText:ofDocument:`), read as a line of the open
/// document (0: none): the file opens, or its open document is shown, and the caret goes to
/// the line and column once the document has read. False, with the reason in words, when
/// the text names no place or the file cannot be opened.
bool OVTagJumpText(const std::u16string& text, uint64_t document, std::string& reason);

}  // namespace ov::gtk

#pragma once
// Drives a document as the view core does: typing with a group start per keystroke,
// undo and redo with the typing run closed first, and the text of all lines.

#include "tests/support/document/test_doc.h"

#include <string>
#include <vector>

/// Types text at pos (out: the caret after it), one keystroke per character.
void TypeText(CDocCore& doc, CPointU& pos, std::u16string_view text);
/// Closes the typing run and replays one group; false when nothing was replayed.
bool UndoOnce(CDocCore& doc, bool redo, CPointU* caret = nullptr);
/// The lines of the document with their line ends ("\r\n", "\r", "\n", "").
std::vector<std::u16string> TextLines(CDocCore& doc);
/// The same as a save writes them: the document's last line never ends with a line end,
/// whatever kind its record holds.
std::vector<std::u16string> SavedLines(CDocCore& doc);

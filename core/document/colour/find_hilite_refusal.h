#pragma once
// Whether the find highlight can show every match in a document: the colouring pass shows
// nothing on a line longer than the regular-expression engine's window for a highlighted
// expression without a bound on its matches, and has no one to tell, so the command that
// set the highlight asks this once and puts the answer into words.

#include "core/runtime/platform/status.h"

class CDocCore;

namespace ov {

/// `E_REGEX_LINE_TOO_LONG` when the highlight of doc is on and one of its regular
/// expressions has no bound on its matches while a line of doc is longer than the engine's
/// window (`RefuseRegexLinesTooLong`); else 0 (an expression that does not compile is passed
/// over: the colouring ends such a highlight). The expressions are compiled as the colouring
/// compiles them; the line lengths are read only when one has no bound. A document being
/// read answers 0 (its lines are not all there). Takes the line array's lock.
HRESULT RefuseFindHiliteLinesTooLong(CDocCore& doc);

/// `RefuseFindHiliteLinesTooLong`, kept in the document: asked again with the same change
/// count, highlight (on, each string and its flags), separated-values mode and engine's
/// window, it answers as before and compiles nothing and reads no line. The document's
/// longest line is kept for the change count too, so another highlight over the same text
/// (each key of an incremental find) compiles its expressions but reads no line. A document
/// being read answers 0 and keeps nothing. For the commands that set a highlight and say why
/// it cannot show a line; main thread only.
HRESULT RefuseFindHiliteLinesTooLongKept(CDocCore& doc);

/// How many times `RefuseFindHiliteLinesTooLongKept` read the lengths of a document's lines
/// (for tests).
uint64_t FindHiliteLineWalks();

}  // namespace ov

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

}  // namespace ov

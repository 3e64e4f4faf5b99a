#pragma once
// Whether the configured highlight items could show their matches on the lines the colouring
// went over: an item's expression without a bound on its matches cannot search a line longer
// than the regular-expression engine's window, so the colouring shows none of its matches
// there; the pane that drew such a line tells the user once a change, not once a frame.

#include <string>

class CDocCore;

namespace ov {

/// True when the colouring, since this was last asked, left a configured highlight item's
/// matches out of a line longer than the engine's window (its expression has no bound), at a
/// change count of doc (and engine's window) not answered true before; pattern (when given)
/// is then the item's expression. A line without the units every match of the item begins
/// with holds none of its matches and is not noted. A configuration installed starts afresh
/// (its colouring state is new), so the same line is told again under it. The colouring's
/// (main) thread.
bool TakeHiliteItemsTooLong(CDocCore& doc, std::u16string* pattern = nullptr);
/// The words of the last true answer of TakeHiliteItemsTooLong could not be shown (the
/// status bar held other words): the next colouring of such a line answers true again, also
/// at the same change count.
void UntellHiliteItemsTooLong(CDocCore& doc);

}  // namespace ov

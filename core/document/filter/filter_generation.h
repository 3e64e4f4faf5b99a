#pragma once
// The count of the changes of the filter colours that no edit of the text shows: a colour
// array cached under another count is computed again.

#include <cstdint>

namespace ov::filter {

/// The current count (any document's compiled filter state freed or a run ended).
uint64_t FilterColoursGeneration();
/// Moves the count on; the caller holds its document's filter busy guard exclusively.
void BumpFilterColoursGeneration();

}  // namespace ov::filter

#pragma once
// The text of a run of whole lines copied on the parallel loop in blocks of lines, each line
// at the place its known length gives it, by the span copy's own line readers.

#include <cstdint>

class CDocCore;

/// Copies lines [first, end) with their line ends as stored into out: line y at the offset
/// the lengths before it (lengths[y - first]) and the ends give, units in all. inlineBreaks
/// receives whether some line's own text holds a CR or an LF unit. False (out then partly
/// written) when a line cannot be read, its text is not of its recorded length, the lengths
/// and ends do not add up to units, or the storage is not one this copy reads (the hexadecimal
/// view, a file that cannot be read in parallel): the caller then copies the span as before.
bool CopyWholeLinesByBlocks(CDocCore* doc, int64_t first, int64_t end, const int32_t* lengths, char16_t* out,
                            int64_t units, bool& inlineBreaks);

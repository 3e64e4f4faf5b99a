#pragma once
// Inserting the new lines an apply loop collected, in one pass from the bottom.

#include "core/document/replace/replace_records.h"

#include <vector>

/// Inserts the collected lines (bottom-most first: descending line, and for one line the
/// last new line first) so that every existing record moves at most once. normalMode is
/// false for the inline-break split, whose new lines after an unmodified line are only
/// held in memory. 0; 0x8007000E (nothing changed) when the array cannot grow; or the
/// failure of storing a line's text (the lines placed so far stay, the others' slots go).
/// slots (may be null) receives the index of every line placed.
ov::HRESULT InsertCollectedLines(CStrLineArray& lines, CDocCore* doc, std::vector<CInsertLineInfo>& infos,
                                 bool normalMode, std::vector<int64_t>* slots = nullptr);

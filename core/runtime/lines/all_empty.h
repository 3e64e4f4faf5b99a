#pragma once
// AllEmpty: whether every selection of a multi-selection is empty, tested by
// the parallel loop over selections.

#include <cstdint>

struct CSel;

/// True when no selection's start differs from its end (in line or in
/// character index); true for no selections.
bool AllEmpty(const CSel* selections, int64_t count);

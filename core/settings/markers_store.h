#pragma once
// The marker list in a settings store ("markers." arrays).

#include "core/settings/list_records.h"

#include <vector>

namespace ov {

class ISettingsStore;

/// Longest marker word a stored list may hold, in UTF-16 units.
inline constexpr size_t MaxMarkerWordUnits = 10000;
/// Marker titles are kept to this many units.
inline constexpr size_t MaxMarkerTitleUnits = 79;

/// Writes "markers.word", "markers.title", "markers.color" and "markers.flags", one
/// element per marker: titles cut as the loader cuts them, flags bits 0 to 4. When a
/// marker has an empty or over-long word or a colour outside "0" to "9", which the
/// loader would refuse, writes nothing and answers false. Compiled patterns are never
/// written.
bool SaveMarkers(ISettingsStore& store, const std::vector<CMarkerCore>& markers);

/// Replaces `markers` when the four keys are present with arrays of one length and every
/// word and colour is valid; the new markers have no compiled pattern. Answers false and
/// leaves `markers` otherwise.
bool LoadMarkers(const ISettingsStore& store, std::vector<CMarkerCore>& markers);

}  // namespace ov

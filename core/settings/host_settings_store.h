#pragma once
// Saving, loading and applying the host settings ("host." keys) and the
// fuzzy-find numbers ("fuzzy." keys) through a settings store.

#include <string>
#include <vector>

class CFuzzyCore;
class CHostSettings;

namespace ov {

class ISettingsStore;
class CMemorySettings;

/// Writes the 51 "host." keys of `settings` in table order (flags as 1 or 0,
/// unsigned fields zero-extended, signed ones sign-extended, strings as they
/// are), then the fuzzy-find settings.
void SaveHostSettings(ISettingsStore& store, const CHostSettings& settings, const CFuzzyCore& fuzzy);

/// Reads the "host." keys into `settings`; a missing key, or one whose value is of another
/// kind (HostSettingsNotTaken), leaves its field. Flags become (value != 0), narrower fields
/// take the low bits of the stored number whatever it is (no range check on load: each use
/// brings its value into the range it needs), and the
/// regular-expression engine is capped at 2. "host.alphanumericChars" is read
/// into `alphanumericChars`, and only when present is the record pointed at a
/// copy of it that lives as long as the process (one per distinct text), so
/// the caller's string may change or go while workers read the record. Then
/// reads the fuzzy-find settings.
void LoadHostSettings(const ISettingsStore& store, CHostSettings& settings, std::u16string& alphanumericChars,
                      CFuzzyCore& fuzzy);

/// The "host." and "fuzzy." keys of store whose value their setting does not take: of another
/// kind (text where a number belongs, a number or an array where text belongs, a non-empty
/// array of the other kind), in key order (a number of any size is taken by its low bits). LoadHostSettings
/// leaves their fields as they were, so the user can be told which values took their defaults.
std::vector<std::string> HostSettingsNotTaken(const CMemorySettings& store);

/// The characters of text in a copy that lives as long as the process, for the record's
/// alphanumeric-characters field: workers may read the record while the settings are
/// loaded again, so it never points at a string that can be freed or reallocated. Each
/// distinct text is kept once. Any thread.
const char16_t* LastingChars(const std::u16string& text);

/// Writes "fuzzy.flags", "fuzzy.percent" and "fuzzy.maxEditDist", then the
/// ranges as six parallel arrays: "fuzzy.range.min", ".max" (sign-extended),
/// ".flags" (bit 0 char-range, bit 1 enabled), ".props" (each byte one unit,
/// sign-extended), ".find" and ".treatAs".
void SaveFuzzySettings(ISettingsStore& store, const CFuzzyCore& fuzzy);
/// Reads the three numbers (each missing key leaves its field; low 32 bits,
/// no range check: their uses bring them into their ranges). When all six range arrays are present the range list is
/// replaced by one range per element of the shortest array, made by
/// `MakeStrCharRange`; otherwise the list stays.
void LoadFuzzySettings(const ISettingsStore& store, CFuzzyCore& fuzzy);

/// Copies `settings` into the core's option globals, bringing values into
/// range: lines searched 0..10000000, separator width at least 2, UTF-8
/// detection size 256..67108864, at most 31 characters to escape in
/// Markdown, colouring limit 10000..1000000000, the thread-count rule, the
/// number locale, and the width table when the ambiguous-width rule changed.
/// Not thread-safe: call it from the settings thread, before work starts.
void ApplyHostSettings(const CHostSettings& settings);

}  // namespace ov

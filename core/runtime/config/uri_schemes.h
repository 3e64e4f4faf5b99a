#pragma once
// The user's URI schemes, each switched on or off, and their keys
// ("app.UriSchemes", "app.UriSchemesOn") in the settings store.

#include <string>
#include <vector>

namespace ov {

class ISettingsStore;

/// The rule `LoadUriSchemes` applies: at least one scheme.
bool CheckUriSchemes(const std::vector<std::u16string>& names);

/// Writes the names sorted stably by their units (as unsigned numbers) and,
/// beside each, 1 when its element of `on` exists and is set, else 0. Writes
/// nothing and returns false for an empty list, which the loader refuses.
bool SaveUriSchemes(ISettingsStore& store, const std::vector<std::u16string>& names, const std::vector<bool>& on);
/// Replaces both lists when both keys are present, the name list is not empty
/// and the arrays are of one length (non-zero is on); false, lists untouched,
/// otherwise.
bool LoadUriSchemes(const ISettingsStore& store, std::vector<std::u16string>& names, std::vector<bool>& on);

}  // namespace ov

#pragma once
// The batch find and replace list in a settings store ("batch." arrays). Linked-file
// items belong to this machine: they are never written and a load keeps them.

#include "core/settings/list_records.h"

#include <vector>

namespace ov {

class ISettingsStore;

/// Find and replace texts are kept to this many units.
inline constexpr size_t MaxBatchTextUnits = 50000;
/// Batch titles are kept to this many units.
inline constexpr size_t MaxBatchTitleUnits = 79;

/// Writes "batch.find", "batch.replace", "batch.title" and "batch.flags" from the items
/// without the linked-file bit, in list order, the texts cut as the loader cuts them.
/// Every such list is one the loader takes, so it always answers true.
bool SaveBatchList(ISettingsStore& store, const std::vector<CFindReplacePair>& items);

/// Replaces `items` with the stored items (texts cut, work field -1) followed by the
/// linked-file items of `items` in their order. Answers false and leaves `items` for a
/// missing key, arrays of unequal length or a stored linked-file item.
bool LoadBatchList(const ISettingsStore& store, std::vector<CFindReplacePair>& items);

}  // namespace ov

#pragma once
// A local side of the settings sync over a map of items, answering as the application
// does: shared by kind prefix, host settings ("r:") never removed, the lists "l:batch"
// and "l:prompts" merged through the list merges on their settings JSON.

#include "core/settings/list_records.h"
#include "core/settings/sync/sync_driver.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov::test {

class CModelSyncLocal final : public ISyncSharedLocal {
public:
    bool IsSharedItem(std::string_view name) override;
    void GetItems(CSyncItems& out) override;
    bool ApplyItem(std::string_view name, const CSyncValue& value) override;
    bool WantsItem(std::string_view name, bool force) override;
    void MarkRemoved(std::string_view name) override;
    bool CanMergeItem(std::string_view name) override;
    bool MergeItem(std::string_view name, const CSyncValue& value, bool& changed) override;

    /// The local items.
    CSyncItems items;
    /// Names beginning with one of these take part.
    std::vector<std::string> prefixes = {"r:", "c:", "l:"};
    /// ApplyItem and MergeItem refuse names listed here.
    std::vector<std::string> refuse;

    /// Names MergeItem merged, in order.
    std::vector<std::string> merged;

    int applyCalls = 0;
    int mergeCalls = 0;
    int removedCalls = 0;
    int getCalls = 0;
};

/// Values of the three kinds.
CSyncValue SyncNumber(int32_t number);
CSyncValue SyncText(std::u16string text);
CSyncValue SyncBytes(std::string bytes);

/// A batch list as the settings JSON the application shares, and back (false when the text
/// is no batch list).
std::string BatchListJson(const std::vector<CFindReplacePair>& items);
bool BatchListFromJson(std::string_view json, std::vector<CFindReplacePair>& items);

}  // namespace ov::test

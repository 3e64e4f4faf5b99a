/*
 * Plays the local side of a sync over a plain map, counting calls and refusing chosen names on
 * request. MergeItem hands the two lists it knows to MergeList, which turns both sides from
 * settings JSON into typed lists, merges them with the settings code's own functions and turns the
 * result back into JSON. The free functions at the end build values and convert batch lists to and
 * from that JSON, so a test can prepare items and read them back.
 */
#include "tests/support/sync/model_sync_local.h"

#include "core/settings/ai_prompts_store.h"
#include "core/settings/batch_list_store.h"
#include "core/settings/list_merge.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <algorithm>

namespace ov::test {
namespace {

bool IsRefused(const std::vector<std::string>& refuse, std::string_view name)
{
    return std::find(refuse.begin(), refuse.end(), name) != refuse.end();
}

bool StoreOf(const CSyncValue& value, CMemorySettings& store)
{
    // The type is tested first, so a value that is not Bytes is turned down without being parsed.
    return value.type == CSyncValue::Bytes && SettingsFromJson(value.bytes.data(), value.bytes.size(), store);
}

// Loads both lists, merges the received one into the local one and writes the result as
// settings JSON into out; changed when the result differs from the local list.
template <typename TItem, typename TLoad, typename TSave, typename TMerge>
bool MergeList(const CSyncValue& localValue, const CSyncValue& receivedValue, TLoad load, TSave save, TMerge merge,
               std::string& out, bool& changed)
{
    CMemorySettings localStore;
    CMemorySettings receivedStore;
    std::vector<TItem> localList;
    std::vector<TItem> receivedList;
    if (!StoreOf(localValue, localStore) || !StoreOf(receivedValue, receivedStore) || !load(localStore, localList)
        || !load(receivedStore, receivedList))
        return false;
    // The received list is both input and output: afterwards it holds the merged result, while
    // localList stays as loaded for the comparison below.
    if (!merge(localList, receivedList, receivedList))
        return false;
    CMemorySettings result;
    if (!save(result, receivedList))
        return false;
    // Measures against the local side: if the merge gives back exactly the local list, this is
    // false even when the received list was different.
    changed = receivedList != localList;
    out = SettingsToJson(result);
    return true;
}

}  // namespace

bool CModelSyncLocal::IsSharedItem(std::string_view name)
{
    // An empty prefix list shares nothing.
    for (const std::string& prefix : prefixes)
        if (name.starts_with(prefix))
            return true;
    return false;
}

void CModelSyncLocal::GetItems(CSyncItems& out)
{
    ++getCalls;
    out = items;
}

bool CModelSyncLocal::ApplyItem(std::string_view name, const CSyncValue& value)
{
    // Counted before the refusal, so refused attempts show up in applyCalls as well.
    ++applyCalls;
    if (IsRefused(refuse, name))
        return false;
    items[std::string(name)] = value;
    return true;
}

bool CModelSyncLocal::WantsItem(std::string_view name, bool)
{
    // The unnamed force flag has no influence: an "r:" name gets false either way.
    return !name.starts_with("r:");
}

void CModelSyncLocal::MarkRemoved(std::string_view name)
{
    // Counts the request even when the item is not there.
    ++removedCalls;
    const auto item = items.find(name);
    if (item != items.end())
        items.erase(item);
}

bool CModelSyncLocal::CanMergeItem(std::string_view name)
{
    return name == "l:batch" || name == "l:prompts";
}

bool CModelSyncLocal::MergeItem(std::string_view name, const CSyncValue& value, bool& changed)
{
    ++mergeCalls;
    const auto item = items.find(name);
    // There must be a local item to merge into; a name known only to the other side gives false
    // here, and nothing is added.
    if (IsRefused(refuse, name) || item == items.end())
        return false;
    std::string merged;
    // Stays false for a name that is neither of the two lists, so such an item is left as it was.
    bool ok = false;
    if (name == "l:batch")
        ok = MergeList<CFindReplacePair>(item->second, value, LoadBatchList, SaveBatchList,
                                         [](const auto& a, const auto& b, auto& o) { return MergeBatchList(a, b, o); },
                                         merged, changed);
    else if (name == "l:prompts")
        ok = MergeList<CAIItemCore>(item->second, value, LoadAIPrompts, SaveAIPrompts,
                                    [](const auto& a, const auto& b, auto& o) { return MergeAIPrompts(a, b, o); },
                                    merged, changed);
    if (!ok)
        return false;
    // Reached only after a complete merge, so a failure on the way leaves the local item
    // untouched.
    item->second = SyncBytes(std::move(merged));
    // The local string hides the member of the same name, hence the explicit this.
    this->merged.emplace_back(name);
    return true;
}

CSyncValue SyncNumber(int32_t number)
{
    CSyncValue value;
    value.type = CSyncValue::Number;
    value.number = number;
    return value;
}

CSyncValue SyncText(std::u16string text)
{
    CSyncValue value;
    value.type = CSyncValue::Text;
    value.text = std::move(text);
    return value;
}

CSyncValue SyncBytes(std::string bytes)
{
    CSyncValue value;
    value.type = CSyncValue::Bytes;
    value.bytes = std::move(bytes);
    return value;
}

// Wrapped with SyncBytes, the result is what MergeItem expects as the value of "l:batch".
std::string BatchListJson(const std::vector<CFindReplacePair>& items)
{
    CMemorySettings store;
    SaveBatchList(store, items);
    return SettingsToJson(store);
}

bool BatchListFromJson(std::string_view json, std::vector<CFindReplacePair>& items)
{
    CMemorySettings store;
    // The list is loaded only if the JSON parsed.
    return SettingsFromJson(json.data(), json.size(), store) && LoadBatchList(store, items);
}

}  // namespace ov::test

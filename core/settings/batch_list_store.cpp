/*
 * Turns the batch list into four parallel store arrays and back, with index i of each array
 * describing one item. Items with the linked-file bit stay out of the stored form: saving passes
 * over them, and loading takes them from the caller's current list instead. The same length limits
 * are applied in both directions through CutUnits.
 */
#include "core/settings/batch_list_store.h"

#include "core/settings/cut_units.h"
#include "core/settings/settings_store.h"

namespace ov {
namespace {

constexpr const char* FindKey = "batch.find";
constexpr const char* ReplaceKey = "batch.replace";
constexpr const char* TitleKey = "batch.title";
constexpr const char* FlagsKey = "batch.flags";

bool IsLinkedFile(uint64_t flags)
{
    return (flags & FindFlagLinkedFile) != 0;
}

}  // namespace

bool SaveBatchList(ISettingsStore& store, const std::vector<CFindReplacePair>& items)
{
    // The loader refuses only stored linked-file items, which are never written.
    std::vector<std::u16string> finds;
    std::vector<std::u16string> replaces;
    std::vector<std::u16string> titles;
    std::vector<int64_t> flags;
    for (const CFindReplacePair& item : items) {
        if (IsLinkedFile(item.m_nFlags))
            continue;
        finds.push_back(CutUnits(item.m_strFind, MaxBatchTextUnits));
        replaces.push_back(CutUnits(item.m_strReplace, MaxBatchTextUnits));
        // A title of 80 units is stored as 79, or as 78 when its 79th unit is a high surrogate.
        titles.push_back(CutUnits(item.m_strTitle, MaxBatchTitleUnits));
        // The cast keeps all 64 bits: a value with bit 63 set is stored as a negative number, and
        // the cast back in LoadBatchList restores it.
        flags.push_back(static_cast<int64_t>(item.m_nFlags));
    }
    store.SetStringArray(FindKey, finds);
    store.SetStringArray(ReplaceKey, replaces);
    store.SetStringArray(TitleKey, titles);
    store.SetIntArray(FlagsKey, flags);
    return true;
}

bool LoadBatchList(const ISettingsStore& store, std::vector<CFindReplacePair>& items)
{
    std::vector<std::u16string> finds;
    std::vector<std::u16string> replaces;
    std::vector<std::u16string> titles;
    std::vector<int64_t> flags;
    if (!store.GetStringArray(FindKey, finds) || !store.GetStringArray(ReplaceKey, replaces)
        || !store.GetStringArray(TitleKey, titles) || !store.GetIntArray(FlagsKey, flags))
        return false;
    const size_t n = finds.size();
    if (replaces.size() != n || titles.size() != n || flags.size() != n)
        return false;
    // A single stored linked-file item refuses the whole load, before any item is built.
    for (const int64_t value : flags) {
        if (IsLinkedFile(static_cast<uint64_t>(value)))
            return false;
    }
    std::vector<CFindReplacePair> loaded;
    loaded.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        CFindReplacePair& item = loaded.emplace_back();
        item.m_strFind = CutUnits(finds[i], MaxBatchTextUnits);
        item.m_strReplace = CutUnits(replaces[i], MaxBatchTextUnits);
        item.m_strTitle = CutUnits(titles[i], MaxBatchTitleUnits);
        item.m_nFlags = static_cast<uint64_t>(flags[i]);
    }
    // Reads the caller's old items, so it must run before the assignment below replaces them.
    // Stored A and B with a current list of C and linked D give A, B, D.
    for (const CFindReplacePair& item : items) {
        if (IsLinkedFile(item.m_nFlags))
            loaded.push_back(item);
    }
    items = std::move(loaded);
    return true;
}

}  // namespace ov

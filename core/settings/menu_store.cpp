// Customised menus in a settings store.

#include "core/settings/menu_store.h"

#include "core/settings/settings_store.h"

namespace ov {
namespace {

constexpr uint64_t MaxLevel = 63;
constexpr uint64_t MaxKind = 7;
constexpr size_t MaxName = 255;

}  // namespace

std::string MenuKeyName(int number)
{
    // Menu numbers 0 to 4 index this table directly, so its order decides which stored keys belong
    // to which menu.
    static const char* const Fixed[] = {"MainMenu", "ContextMenu", "TrayMenu1", "TrayMenu2", "TabMenu"};
    if (number < 0 || number >= MenuCount)
        return {};
    if (number < 5)
        return Fixed[number];
    // Numbers 5 to 12 become "UserMenu1" to "UserMenu8" (5 - 4 = 1), which leaves only 13 for the
    // last return.
    if (number <= 12)
        return "UserMenu" + std::to_string(number - 4);
    return "JumpListMenu";
}

bool CheckMenu(const std::vector<CMenuEntry>& entries)
{
    if (!entries.empty() && entries.front().m_nLevel != 0)
        return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const CMenuEntry& entry = entries[i];
        if (entry.m_nLevel > MaxLevel || entry.m_nKind < 1 || entry.m_nKind > MaxKind ||
            entry.m_sName.size() > MaxName)
            return false;
        // Only a step deeper is limited; staying level or climbing several levels at once is fine.
        // After a popup at level 2, levels 0 to 3 pass and 4 fails; after a command at level 2,
        // level 3 fails too.
        if (i > 0 && entry.m_nLevel > entries[i - 1].m_nLevel &&
            (entry.m_nLevel != entries[i - 1].m_nLevel + 1 || entries[i - 1].m_nKind != MenuPopup))
            return false;
    }
    return true;
}

bool SaveMenu(ISettingsStore& store, int number, const std::vector<CMenuEntry>* entries)
{
    const std::string name = MenuKeyName(number);
    // Null and empty lists differ: null skips the check and stores ".custom" 0, while an empty
    // list passes it, stores 1 and loads back as a customised menu without entries.
    if (name.empty() || (entries && !CheckMenu(*entries)))
        return false;
    std::vector<int64_t> numbers;
    std::vector<std::u16string> names;
    std::vector<std::u16string> files;
    if (entries) {
        numbers.reserve(entries->size() * 3);
        names.reserve(entries->size());
        files.reserve(entries->size());
        for (const CMenuEntry& entry : *entries) {
            // Three numbers per entry, in the order in which LoadMenu reads them at 3 * i, 3 * i +
            // 1 and 3 * i + 2.
            numbers.insert(numbers.end(), {entry.m_nCommand, entry.m_nLevel, entry.m_nKind});
            names.push_back(entry.m_sName);
            files.push_back(entry.m_sFile);
        }
    }
    const std::string key = "menu." + name;
    store.SetInt(key + ".custom", entries ? 1 : 0);
    store.SetIntArray(key, numbers);
    store.SetStringArray(key + ".name", names);
    store.SetStringArray(key + ".file", files);
    return true;
}

bool LoadMenu(const ISettingsStore& store, int number, std::vector<CMenuEntry>& entries)
{
    entries.clear();
    const std::string name = MenuKeyName(number);
    if (name.empty())
        return false;
    const std::string key = "menu." + name;
    int64_t custom = 0;
    if (!store.GetInt(key + ".custom", custom) || custom == 0)
        return false;
    std::vector<int64_t> numbers;
    std::vector<std::u16string> names;
    std::vector<std::u16string> files;
    if (!store.GetIntArray(key, numbers) || !store.GetStringArray(key + ".name", names) ||
        !store.GetStringArray(key + ".file", files))
        return false;
    const size_t n = names.size();
    if (files.size() != n || numbers.size() != 3 * n)
        return false;
    std::vector<CMenuEntry> loaded(n);
    for (size_t i = 0; i < n; ++i) {
        // As unsigned, a negative number becomes huge (-1 turns into 2^64 - 1), so the upper
        // limits below refuse it as well.
        const auto command = static_cast<uint64_t>(numbers[3 * i]);
        const auto level = static_cast<uint64_t>(numbers[3 * i + 1]);
        const auto kind = static_cast<uint64_t>(numbers[3 * i + 2]);
        // This has to come before the narrowing casts, which would turn a command of 65536 into 0.
        // A kind of 0 passes here and is refused by CheckMenu.
        if (command > 0xFFFF || level > MaxLevel || kind > MaxKind)
            return false;
        loaded[i] = {std::move(names[i]), std::move(files[i]), static_cast<uint16_t>(command),
                     static_cast<uint8_t>(level), static_cast<uint8_t>(kind)};
    }
    if (!CheckMenu(loaded))
        return false;
    entries = std::move(loaded);
    return true;
}

}  // namespace ov

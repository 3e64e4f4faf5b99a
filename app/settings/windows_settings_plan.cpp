// The plan of the Windows edition's single values and configurations, and applying the whole
// plan; the settings by their Windows-style names.

#include "app/settings/windows_settings.h"

#include "app/settings/app_settings.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/settings/detail/windows_text.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/import/win_config.h"
#include "core/settings/reg_settings.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <functional>
#include <new>

namespace {

using ov::app::windows::IsOneOfNoCase;
using ov::app::windows::LessNoCase;

// Settings bound to this machine or to this program's own services: never taken.
bool IsNeverTaken(std::u16string_view name)
{
    // Plan tests this list before any other, so a name on it is reported as skipped even where an
    // option or host setting of the same name exists here.
    return IsOneOfNoCase(name, {u"EnableAI", u"MCPEnabled", u"AIAssistProvider", u"AIAssistShowStatus", u"AutoMemorySizes",
                                u"MaxReserveBits", u"MemoryFileMB", u"MaxMemoryMB", u"MaxThreads", u"SortMemoryPercent",
                                u"MemoryThreshold"});
}

// The string settings: only the sort's locale is kept by this program ("SortLocale").
bool IsStringSetting(std::u16string_view name)
{
    return IsOneOfNoCase(name, {u"SortLocaleName"});
}

// The edition's other string settings (date and time formats, the marks shown for line ends,
// tabs and spaces): nothing here reads them, so they are skipped, never stored.
bool IsUnusedStringSetting(std::u16string_view name)
{
    return IsOneOfNoCase(name, {u"DateFormat", u"TimeFormat", u"MarkCRLF", u"MarkCR", u"MarkLF", u"MarkEOF", u"MarkTab",
                                u"MarkSpace", u"MarkWideSpace"});
}

// Counted in UTF-16 units. Plan passes over a longer text without listing it as changed or as
// skipped.
constexpr size_t MaxStringSettingUnits = 255;

bool IsSortOptions(std::string_view name)
{
    return IsOneOfNoCase(Utf8ToU16(name), {u"SortOptions"});
}

// The filter's extraction flags live in the user defaults.
constexpr std::string_view FilterExtractFlagsKey = "OVFilterExtractFlags";

bool IsFilterExtractFlags(std::string_view name)
{
    return IsOneOfNoCase(Utf8ToU16(name), {u"FilterExtractFlags"});
}

// An option's key as the option store knows it: the name as written, else none.
std::optional<std::string> OptionKey(std::string_view name)
{
    if (OVIsOption(name))
        return std::string(name);
    return std::nullopt;
}

// The overloads cover the four value types of a settings store, so MergeConfiguration can compare
// its typed maps through one generic lambda. A key the store lacks, or cannot read as this type,
// counts as different.
bool SameValue(const ov::CMemorySettings& store, const std::string& key, int64_t value)
{
    int64_t other = 0;
    return store.GetInt(key, other) && other == value;
}
bool SameValue(const ov::CMemorySettings& store, const std::string& key, const std::u16string& value)
{
    std::u16string other;
    return store.GetString(key, other) && other == value;
}
bool SameValue(const ov::CMemorySettings& store, const std::string& key, const std::vector<int64_t>& value)
{
    std::vector<int64_t> other;
    return store.GetIntArray(key, other) && other == value;
}
bool SameValue(const ov::CMemorySettings& store, const std::string& key, const std::vector<std::u16string>& value)
{
    std::vector<std::u16string> other;
    return store.GetStringArray(key, other) && other == value;
}
void PutValue(ov::CMemorySettings& store, const std::string& key, int64_t value)
{
    store.SetInt(key, value);
}
void PutValue(ov::CMemorySettings& store, const std::string& key, const std::u16string& value)
{
    store.SetString(key, value);
}
void PutValue(ov::CMemorySettings& store, const std::string& key, const std::vector<int64_t>& value)
{
    store.SetIntArray(key, value);
}
void PutValue(ov::CMemorySettings& store, const std::string& key, const std::vector<std::u16string>& value)
{
    store.SetStringArray(key, value);
}

}  // namespace

// ---- the settings by their Windows-style names ----

bool OVWindowsProfileIsInt(std::string_view name)
{
    // True when one of the places that OVWindowsSetProfileInt writes to knows the name. A new kind
    // of integer setting has to be added here, in the getter and in the setter together, otherwise
    // Plan skips it or Apply gets a refusal.
    return IsSortOptions(name) || IsFilterExtractFlags(name) || ov::FindHostSettingByRegName(name) ||
           OptionKey(name).has_value();
}

std::optional<int64_t> OVWindowsProfileDefault(std::string_view name)
{
    // The registry entry table wins over the host setting's and the option's own default, so an
    // imported number is measured against the table's default where it has one. No value means
    // that no default is known, which Plan treats as different from every number.
    if (const ov::CRegEntryDefault* entry = ov::FindRegEntryDefault(name))
        return entry->nDefault;
    if (const ov::CHostRegSetting* setting = ov::FindHostSettingByRegName(name))
        return setting->get(OVDefaultHostSettings());
    if (std::optional<std::string> key = OptionKey(name))
        return OVOptionDefault(*key);
    return std::nullopt;
}

// Looks through the places in the same order as OVWindowsSetProfileInt, so a number written under
// a name is read back from where it went. The fallback is returned only for a name that none of
// them knows.
int64_t OVWindowsProfileInt(std::string_view name, int64_t fallback)
{
    // Passing through 32 signed bits makes a word with its top bit set negative: 0x80000000 reads
    // as -2147483648.
    if (IsSortOptions(name))
        return int64_t(int32_t(OVSortOptions()));
    if (IsFilterExtractFlags(name))
        return OVUserDefaults::Standard().Int(FilterExtractFlagsKey).value_or(0);
    if (const ov::CHostRegSetting* setting = ov::FindHostSettingByRegName(name))
        return setting->get(g_HostSettings);
    if (std::optional<std::string> key = OptionKey(name))
        return OVOptionInt(*key);
    return fallback;
}

std::u16string OVWindowsProfileString(std::string_view name)
{
    if (IsStringSetting(Utf8ToU16(name)))
        return Utf8ToU16(OVOptionString("SortLocale"));
    return {};
}

// Returns an empty text on success and otherwise the reason to show, which is the form Apply
// expects of each step.
std::string OVWindowsSetProfileInt(std::string_view name, int64_t value)
{
    if (IsSortOptions(name)) {
        // Keeps the low 32 bits: -1 is stored as 0xFFFFFFFF, which OVWindowsProfileInt reads back
        // as -1.
        OVSetSortOptions(uint32_t(value));
        return {};
    }
    if (IsFilterExtractFlags(name)) {
        OVUserDefaults::Standard().SetInt(FilterExtractFlagsKey, value);
        return {};
    }
    if (const ov::CHostRegSetting* setting = ov::FindHostSettingByRegName(name)) {
        // The value is set and applied before the save. If saving fails it stays in effect in
        // memory, and only the returned reason tells that it was not written.
        setting->set(g_HostSettings, value);
        OVApplyHostSettings();
        const COVSettingsWrite write = OVSaveHostSettings();
        return write.Ok() ? std::string() : OVLocalizedWith("The settings could not be saved: %s", write.reason);
    }
    if (std::optional<std::string> key = OptionKey(name)) {
        OVSetOptionInt(*key, value);
        return {};
    }
    return OVLocalizedWith("The setting \u201c%s\u201d is not kept by this program.", std::string(name));
}

std::string OVWindowsSetProfileString(std::string_view name, std::u16string_view text)
{
    if (IsStringSetting(Utf8ToU16(name))) {
        OVSetOptionString("SortLocale", U16ToUtf8(text));
        OVApplyHostSettings();
        return {};
    }
    return OVLocalizedWith("The setting \u201c%s\u201d is not kept by this program.", std::string(name));
}

// ---- single values ----

const COVWindowsValue* COVWindowsSettings::CommonValue(std::u16string_view name) const
{
    // The result points into m_values, so it must not be kept beyond a change to that map. It is
    // null both without a "Common" section and without the name in it.
    const auto common = m_values.find(std::u16string_view(u"Common"));
    if (common == m_values.end())
        return nullptr;
    const auto found = common->second.find(name);
    return found == common->second.end() ? nullptr : &found->second;
}

// Sorts the "Common" values into changed and skipped names and writes nothing to the settings;
// Apply does that later from the stored lists. False means there were no values to look at, while
// true says nothing about whether any differ.
bool COVWindowsSettings::Plan()
{
    const auto common = m_values.find(std::u16string_view(u"Common"));
    if (common == m_values.end() || common->second.empty())
        return false;
    std::vector<const std::pair<const std::u16string, COVWindowsValue>*> values;
    for (const auto& value : common->second)
        values.push_back(&value);
    // The pointers are sorted, not copies, so m_values must stay unchanged during the loop. This
    // order carries over to m_changedNames, and so to the order in which Apply writes.
    std::sort(values.begin(), values.end(), [](auto* a, auto* b) { return LessNoCase(a->first, b->first); });

    constexpr std::u16string_view SizeEnding = u"-Size";
    for (const auto* entry : values) {
        const std::u16string& name = entry->first;
        const COVWindowsValue& value = entry->second;
        // A companion entry is passed over only when its base value is present: with "Abc" in the
        // section, "Abc-Size" is dropped (9 units less 5 leaves "Abc" after the cut to 3). Without
        // "Abc" it goes through the tests below like any other name.
        if (name.size() > SizeEnding.size() && name.ends_with(SizeEnding) &&
            common->second.contains(std::u16string_view(name).substr(0, name.size() - SizeEnding.size())))
            continue;
        const std::string key = U16ToUtf8(name);
        if (IsNeverTaken(name) || IsUnusedStringSetting(name)) {
            m_skippedNames.push_back(name);
        } else if (IsStringSetting(name)) {
            const std::u16string* text = std::get_if<std::u16string>(&value);
            // A value that is not text, is too long or equals the current text drops out here
            // without being listed anywhere.
            if (text && text->size() <= MaxStringSettingUnits && *text != OVWindowsProfileString(key)) {
                m_changedNames.push_back(name);
                m_changedValues.insert_or_assign(name, *text);
            }
        } else if (OVWindowsProfileIsInt(key)) {
            const std::optional<int64_t> number = OVWindowsNumberOfValue(&value);
            const ov::CRegEntryDefault* entry = number ? ov::FindRegEntryDefault(key) : nullptr;
            // A number is refused when its entry is local only or when it has bits outside the
            // entry's mask; a mask of UINT32_MAX turns the bit test off. With a mask of 0x7, 5
            // passes, but 9 leaves 9 & ~7 = 8 and is skipped.
            if (!number || (entry && ((entry->flags & ov::RegEntryLocalOnly) ||
                                      (entry->nValidMask != UINT32_MAX && (uint32_t(*number) & ~entry->nValidMask))))) {
                m_skippedNames.push_back(name);
                continue;
            }
            // A number at its default is not taken, even where this program holds something else,
            // so an import does not set a changed setting back to its default. An unknown default
            // never equals the number, and the value goes on to the next test.
            if (OVWindowsProfileDefault(key) == number)
                continue;
            // The fallback is one more than the imported number, so a name without a current value
            // would count as changed, not as equal.
            const int64_t current = OVIsOption(key) ? OVOptionInt(key) : OVWindowsProfileInt(key, *number + 1);
            if (*number != current) {
                m_changedNames.push_back(name);
                m_changedValues.insert_or_assign(name, *number);
            }
        } else {
            m_skippedNames.push_back(name);
        }
    }
    return true;
}

bool COVWindowsSettings::HasChanges() const
{
    // Skipped names and notes alone do not count, since Apply would have nothing to write for
    // them.
    return !m_changedNames.empty() || !m_changedConfigs.empty() || !m_changedLists.empty();
}

std::vector<std::string> COVWindowsSettings::Apply()
{
    // Every step runs, whatever one before it met; what failed is told, each reason once.
    std::vector<std::string> failures;
    // Running out of memory becomes a failure text like any other, so the later steps still run.
    // Other exceptions are not caught here and would end Apply with the remaining steps undone.
    auto step = [&](const std::function<std::string()>& write) {
        std::string failure;
        try {
            failure = write();
        } catch (const std::bad_alloc&) {
            failure = OVLocalized("There is not enough memory to import all settings.");
        }
        if (!failure.empty() && std::find(failures.begin(), failures.end(), failure) == failures.end())
            failures.push_back(std::move(failure));
    };
    for (const std::u16string& name : m_changedNames) {
        step([&] {
            // Relies on Plan having stored a value for every name it listed as changed; at()
            // throws for a name without one. The held type, number or text, chooses the setter.
            const auto& value = m_changedValues.at(name);
            if (const int64_t* number = std::get_if<int64_t>(&value))
                return OVWindowsSetProfileInt(U16ToUtf8(name), *number);
            return OVWindowsSetProfileString(U16ToUtf8(name), std::get<std::u16string>(value));
        });
    }
    for (const std::u16string& name : m_changedConfigs) {
        step([&] {
            std::string failure;
            // The merge is worked out again from the configuration as it is now, not taken from
            // the preview. A result of 0 is no failure: nothing is left to change. The general
            // message is used only when the merge gave no reason of its own.
            if (MergeConfiguration(name, true, &failure) < 0 && failure.empty())
                failure = OVLocalizedWith("The configuration \u201c%s\u201d could not be imported.", U16ToUtf8(name));
            return failure;
        });
    }
    for (const CListAction& action : m_listActions)
        step(action);
    return failures;
}

// ---- configurations ----

bool OVWindowsConfigKeyExcluded(std::string_view key, bool colours, bool hiliteWords, bool isNew)
{
    // True means the key is left out of the merge.
    if (key == "name" || key == "version")
        return true;
    // Taken only when the import creates the configuration; an existing one keeps its own value.
    if (key == "cust.m_szConfigCopiedFrom")
        return !isNew;
    // These are prefixes, so whatever follows them is excluded as well: "faces" covers every key
    // that begins with it, and "mac." the whole group.
    for (std::string_view prefix : {"cust.m_alfScreen", "cust.m_alfPrint", "faces", "mac.", "cust.m_szBackupPath",
                                    "cust.m_szAutoSavePath", "cust.m_szInitialFolder", "cust.m_szTemplateFile",
                                    "cust.m_bBackupFolder", "cust.m_bAutoSaveFolder", "cust.m_bInitialFolder",
                                    "cust.m_bNewTemplate", "cust.m_nCrLfNew", "cust.m_byteLsp", "charCheck."})
        if (key.starts_with(prefix))
            return true;
    if (key.starts_with("color."))
        return !colours;
    if (key.starts_with("hilite."))
        return !hiliteWords;
    // Whatever is not named above is merged. A new configuration key that must stay with this
    // machine therefore has to be added to the list.
    return false;
}

void COVWindowsSettings::ReadConfigurations()
{
    // Cleared first, so reading again does not list a configuration twice.
    m_changedConfigs.clear();
    for (const std::u16string& name : Configurations()) {
        std::string failure;
        // A trial run with apply off. Only configurations with at least one differing value are
        // kept; a refusal becomes a note when it has a reason and is dropped silently otherwise.
        if (MergeConfiguration(name, false, &failure) > 0)
            m_changedConfigs.push_back(name);
        else if (!failure.empty())
            m_notes.push_back(std::move(failure));
    }
}

// Returns how many values differ, or -1 when the configuration is refused or fails. Preview and
// import share this path up to the write, so both follow the same rules. The failure pointer may
// be null, and some refusals return -1 without setting a text.
int32_t COVWindowsSettings::MergeConfiguration(std::u16string_view name, bool apply, std::string* failure)
{
    const auto section = m_values.find(std::u16string(OVWindowsConfigPrefix) + std::u16string(name));
    if (section == m_values.end())
        return -1;
    auto valueOf = [&](std::u16string_view value) -> const COVWindowsValue* {
        const auto found = section->second.find(value);
        return found == section->second.end() ? nullptr : &found->second;
    };
    const std::optional<std::vector<uint8_t>> cust = OVWindowsBlobOfValue(valueOf(u"Cust"));
    // A missing version is read as 0, while a missing or empty "Cust" blob refuses the
    // configuration below.
    const int32_t version = int32_t(OVWindowsNumberOfValue(valueOf(u"RegVersion")).value_or(0));
    // Refused before the name reaches a path: empty, hidden, or holding a folder separator.
    if (!cust || cust->empty() || name.empty() || name.starts_with(u'.') || name.find_first_of(u"/:\\") != name.npos)
        return -1;
    const bool isNew = !OVIsListedConfiguration(name);
    if (isNew && !OVIsNewConfigurationName(name))
        return -1;
    const std::string folder = "Config/" + U16ToUtf8(name) + "/";
    // Both files are optional. Without them the source keeps its initial stream and highlight
    // words, and without "HW.bin" the "hilite." keys are left out of the merge too.
    const std::optional<std::vector<uint8_t>> propEx = AppDataFile(folder + "PropEx.bin");
    const std::optional<std::vector<uint8_t>> words = AppDataFile(folder + "HW.bin");

    ov::CWindowsConfigSource source;
    source.m_nVersion = version;
    source.m_Struct = *cust;
    if (propEx)
        source.m_Stream = *propEx;
    if (words)
        source.m_HiliteWords = *words;
    CConfigCore imported;
    imported.m_sName = name;
    if (!ov::LoadWindowsConfig(source, imported))
        return -1;
    // All three configurations are flattened to keys and values by the same SaveConfig, which is
    // what lets them be compared key by key.
    ov::CMemorySettings importedStore, defaultStore, currentStore;
    ov::SaveConfig(importedStore, imported);

    // The defaults are built for this configuration's own type, because the merge measures the
    // imported values against them.
    const int type = OVConfigurationType(name);
    CConfigCore defaults;
    ov::MakeDefaultCustomizeInfo(type, defaults.m_CustomizeInfo);
    OVDefaultOutlineProp(type, defaults.m_OutlineProp);
    defaults.m_ColorInfo.SetThemeDefaults(ov::IsDarkThemeHost());
    defaults.m_sName = name;
    ov::SaveConfig(defaultStore, defaults);

    CConfigCore current;
    bool ownColours = false;
    if (OVReadConfiguration(name, current, ownColours) == OVConfigurationFile::Unreadable) {
        // Its file exists but does not read: nothing is merged over what it may still hold.
        if (failure)
            *failure = OVLocalizedWith("The configuration \u201c%s\u201d was not imported: its file here cannot be read.",
                                       U16ToUtf8(name));
        return -1;
    }
    ov::SaveConfig(currentStore, current);

    // Colour data never comes from the reader; highlight words only with "HW.bin".
    const bool hilite = words.has_value();
    int32_t count = 0;
    // Writes only into the local currentStore, so a trial run can do it too without touching the
    // saved configuration.
    auto take = [&](const auto& map) {
        for (const auto& [key, value] : map) {
            if (OVWindowsConfigKeyExcluded(key, false, hilite, isNew))
                continue;
            // A value is taken only if it differs from both the default and the current one. With
            // default 4 and current 8, an imported 4 leaves the 8 alone, an imported 8 changes
            // nothing, and an imported 2 replaces the 8 and counts as one.
            if (SameValue(defaultStore, key, value) || SameValue(currentStore, key, value))
                continue;
            PutValue(currentStore, key, value);
            ++count;
        }
    };
    take(importedStore.Ints());
    take(importedStore.Strings());
    take(importedStore.IntArrays());
    take(importedStore.StringArrays());
    // With nothing to change this returns before the write, so the configuration's file is not
    // rewritten.
    if (!apply || count < 1)
        return count;

    CConfigCore merged;
    if (!ov::LoadConfig(currentStore, merged))
        return -1;
    merged.m_sName = name;
    // The character ranges are copied directly from the current configuration instead of relying
    // on the trip through the store.
    merged.m_aCharRanges = current.m_aCharRanges;
    // The flag that came from reading the configuration is handed back unchanged, so the merge
    // does not alter whether it has its own colours.
    const COVSettingsWrite write = OVWriteConfigurationOutcome(merged, ownColours, false, {});
    if (!write.Ok()) {
        if (failure)
            *failure = OVLocalizedWith("The configuration \u201c%s\u201d could not be saved.", U16ToUtf8(name)) + " " +
                       write.reason;
        return -1;
    }
    return count;
}

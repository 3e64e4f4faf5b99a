#include "app/settings/app_settings.h"

#include "app/settings/config/config_names.h"
#include "app/settings/settings_lists.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/host_settings_store.h"
#include "core/settings/settings_read.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

constexpr std::string_view MigrationMarker = "mac.ambiguousFullByLanguage";
constexpr std::string_view ThemeKey = "app.AppTheme";

std::atomic<int> g_theme{0};

struct CHooks {
    std::mutex lock;
    std::function<bool()> textProportional;
    COVAppSettingsHooks app;
};

CHooks& Hooks()
{
    static CHooks* hooks = new CHooks;  // never destroyed: the core start may run at exit
    return *hooks;
}

bool TextProportional()
{
    std::function<bool()> source;
    {
        std::lock_guard guard(Hooks().lock);
        source = Hooks().textProportional;
    }
    return source ? source() : false;
}

void Post(std::string_view notification)
{
    std::function<void(std::string_view)> post;
    {
        std::lock_guard guard(Hooks().lock);
        post = Hooks().app.post;
    }
    if (post)
        post(notification);
}

// The host settings' alphanumeric text as loaded from a store (the record points at a lasting
// copy; the loader needs a string to read into).
void LoadHostSettingsFrom(const ov::CMemorySettings& store)
{
    std::u16string alphanumeric;
    ov::LoadHostSettings(store, g_HostSettings, alphanumeric, g_HostFuzzy);
}

// Step 4 of the start: from a readable file. Answers whether the language migration ran.
bool LoadFromStore(const ov::CMemorySettings& store)
{
    LoadHostSettingsFrom(store);
    int64_t marker = 0;
    bool migrated = false;
    if (!store.GetInt(MigrationMarker, marker) && OVDefaultTreatAmbiguousFull() && !g_HostSettings.m_bTreatAmbiguousFull) {
        g_HostSettings.m_bTreatAmbiguousFull = true;
        migrated = true;
    }
    g_HostSettings.m_bStickySelBox = false;
    ov::LoadCsvModes(store, g_SVArray);
    int64_t theme = 0;
    if (store.GetInt(ThemeKey, theme) && theme >= 0 && theme <= 3)
        g_theme = int(theme);
    return migrated;
}

// Steps 7 and 8: the retired options move into the host settings (and the file).
void TakeRetiredOptions(bool migrated)
{
    const std::optional<int64_t> calcColor = OVTakeRetiredOption("DisableCalcColor");
    const std::optional<int64_t> fixedWidth = OVTakeRetiredOption("AssumeFixedWidth");
    if (!calcColor && !fixedWidth && !migrated)
        return;
    if (calcColor)
        g_HostSettings.m_nDisableCalcColor = int(std::clamp<int64_t>(*calcColor, 10'000, 1'000'000'000));
    if (fixedWidth)
        g_HostSettings.m_bAssumeFixedWidthFont = *fixedWidth != 0;
    OVSaveHostSettings();
}

// The keys of store whose values their settings do not take: of another kind, or for the
// theme out of its range.
std::vector<std::string> ValuesNotTaken(const ov::CMemorySettings& store)
{
    std::vector<std::string> untaken = ov::HostSettingsNotTaken(store);
    int64_t theme = 0;
    const bool present = store.Strings().count(ThemeKey) || store.IntArrays().count(ThemeKey) ||
                         store.StringArrays().count(ThemeKey) || store.GetInt(ThemeKey, theme);
    if (present && !(store.GetInt(ThemeKey, theme) && theme >= 0 && theme <= 3))
        untaken.push_back(std::string(ThemeKey));
    return untaken;
}

}  // namespace

void OVLoadAppSettings()
{
    // A copy being kept when an editor ended leaves its temporary file: gone with its writer.
    if (const std::string folder = OVSettingsFolder(); !folder.empty()) {
        std::lock_guard guard(OVSettingsFileLock());
        ov::RemoveDeadSettingsCopyTemporaries(folder);
        ov::RemoveDeadSettingsCopyTemporaries(folder + std::string(OVConfigurationsFolderName) + "/");
    }
    g_theme = 0;
    ov::MakeDefaultCsvModes(g_SVArray);
    g_HostSettings.m_bTreatAmbiguousFull = OVDefaultTreatAmbiguousFull();
    ov::CMemorySettings store;
    bool read = false, migrated = false;
    {
        // A writer on the main thread may be updating the file right now.
        std::lock_guard guard(OVSettingsFileLock());
        read = OVReadSettingsFile(OVSettingsFileURL(OVSettingsFileName), store);
    }
    if (read) {
        migrated = LoadFromStore(store);
        // Values of a kind (or, for the theme, a range) their setting does not take keep
        // their defaults: the user is told which.
        OVTellValuesNotTaken(OVSettingsFileURL(OVSettingsFileName), ValuesNotTaken(store));
    }
    g_HostSettings.m_bUseDirectWrite = TextProportional();
    OVApplyUriSchemes(OVUriSchemesOf(read ? &store : nullptr));
    TakeRetiredOptions(migrated);
    if (OVOptionBool("SaveOverwrite"))
        g_HostSettings.m_bOverwrite = OVOptionBool("Overwrite");
    OVSetFastViewDiffFolder();
    OVApplyCoreOptions();
}

COVSettingsWrite OVSaveHostSettings()
{
    return OVUpdateSettingsJson([](ov::CMemorySettings& store) {
        // Each host key is written with its one value (whatever the file held under it); a
        // theme of another kind goes, so that its default is what is read; a theme of the
        // right kind out of range (a newer editor's) stays in the file as it is: this save
        // does not write the theme.
        if (int64_t theme = 0; store.Contains(ThemeKey) && !store.GetInt(ThemeKey, theme))
            store.Remove(ThemeKey);
        ov::SaveHostSettings(store, g_HostSettings, g_HostFuzzy);
        store.SetInt(MigrationMarker, 1);
    });
}

void OVReloadAppSettings(bool csvModes)
{
    ov::CMemorySettings store;
    const bool read = OVReadSettingsFile(OVSettingsFileURL(OVSettingsFileName), store);
    const bool overwrite = g_HostSettings.m_bOverwrite;
    const bool stickySelBox = g_HostSettings.m_bStickySelBox;
    LoadHostSettingsFrom(store);
    g_HostSettings.m_bOverwrite = overwrite;
    g_HostSettings.m_bStickySelBox = stickySelBox;
    if (csvModes) {
        std::vector<CSV> modes;
        ov::MakeDefaultCsvModes(modes);
        if (read)
            ov::LoadCsvModes(store, modes);
        g_SVArray = std::move(modes);
    }
    int64_t stored = 0;
    const int theme = store.GetInt(ThemeKey, stored) && uint64_t(stored) < 4 ? int(stored) : 0;
    if (theme != g_theme.exchange(theme)) {
        std::function<void()> apply;
        {
            std::lock_guard guard(Hooks().lock);
            apply = Hooks().app.applyTheme;
        }
        if (apply)
            apply();
    }
    OVApplyUriSchemes(OVUriSchemesOf(read ? &store : nullptr));
    OVForgetCachedLists();
    OVApplyCoreOptions();
    Post("OVViewSettingsChangedNotification");
    if (csvModes)
        Post("OVCsvModesChangedNotification");
}

CHostSettings OVDefaultHostSettings()
{
    CHostSettings settings;
    settings.m_bTreatAmbiguousFull = OVDefaultTreatAmbiguousFull();
    return settings;
}

bool OVDefaultTreatAmbiguousFull()
{
    const char* language = OVStringLanguage();
    if (!language || std::strlen(language) < 2)
        return false;
    return std::strncmp(language, "ja", 2) == 0 || std::strncmp(language, "zh", 2) == 0 ||
           std::strncmp(language, "ko", 2) == 0;
}

uint32_t OVSortOptions()
{
    const std::optional<int64_t> stored = OVUserDefaults::Standard().Int("OVSortOptions");
    return stored ? uint32_t(uint64_t(*stored)) : OVDefaultSortOptions;
}

void OVSetSortOptions(uint32_t options)
{
    OVUserDefaults::Standard().SetInt("OVSortOptions", int64_t(options));
    OVApplyHostSettings();
}

int OVOpenIn()
{
    return int(std::clamp<int64_t>(OVUserDefaults::Standard().Int("OVOpenIn").value_or(1), 0, 2));
}

void OVSetOpenIn(int value)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", std::clamp(value, 0, 2));
}

int OVLoadedAppTheme()
{
    return g_theme;
}

void OVSetLoadedAppTheme(int theme)
{
    g_theme = std::clamp(theme, 0, 3);
}

void OVSetTextProportionalSource(std::function<bool()> source)
{
    std::lock_guard guard(Hooks().lock);
    Hooks().textProportional = std::move(source);
}

void OVSetAppSettingsHooks(COVAppSettingsHooks hooks)
{
    std::lock_guard guard(Hooks().lock);
    Hooks().app = std::move(hooks);
}

// Configuration files (see config_files.h).

#include "app/settings/config/config_files.h"

#include "app/settings/config/config_names.h"
#include "app/settings/settings_folder.h"
#include "app/settings/theme.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/document/doc_core.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/char_ranges_store.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_read.h"
#include "core/settings/settings_store.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace {

// Turns a configuration name into a record and back through JSON settings stores. A file name goes
// through the association finder to a configuration name, the name to a path, and the store read
// there, or the built-in defaults, into the record. Writing merges the old file's application keys
// with the record's core keys while the settings file lock is held, and listeners hear the name
// once the write has succeeded. The association cache has no lock and belongs to the main thread;
// the listener table has its own mutex.
struct CAssociationCache {
    std::vector<ov::CFileAssociation> list;
    // Null before the first load and after OVReloadAssociations, so OVLoadAssociationsFile must
    // run before it is used.
    std::unique_ptr<ov::CAssociationFinder> finder;
    bool loaded = false;
    bool clearerRegistered = false;
};

CAssociationCache& Cache()
{
    static CAssociationCache cache;
    // The flag is set before the call, so coming back into Cache from the registration cannot
    // register the clearer twice.
    if (!cache.clearerRegistered) {
        cache.clearerRegistered = true;
        OVAddLoadedFlagClearer(OVReloadAssociations);
    }
    return cache;
}

// Tokens count up from 1, so 0 can stand for no listener, and the map's order makes listeners run
// in the order they were added.
struct CListeners {
    std::mutex lock;
    uint64_t next = 1;
    std::map<uint64_t, OVConfigurationListener> listeners;
};

CListeners& Listeners()
{
    static CListeners listeners;
    return listeners;
}

// Puts every value of from into to, over the key's value of any kind.
void Overlay(const ov::CMemorySettings& from, ov::CMemorySettings& to)
{
    for (const auto& [key, value] : from.Ints())
        to.SetInt(key, value);
    for (const auto& [key, value] : from.Strings())
        to.SetString(key, value);
    for (const auto& [key, value] : from.IntArrays())
        to.SetIntArray(key, value);
    for (const auto& [key, value] : from.StringArrays())
        to.SetStringArray(key, value);
}

bool StartsWith(const std::string& key, std::string_view prefix)
{
    return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

// The store of a configuration as written: the old file's "mac." integers and strings
// (without its theme name when it goes), then every core key of the record.
ov::CMemorySettings WrittenStore(const CConfigCore& config, const std::string& path, bool ownColours, bool setTheme,
                                 std::u16string_view theme, COVSettingsWrite& keep)
{
    ov::CMemorySettings out, old;
    // The old theme name survives only when the record has its own colours and the caller does not
    // set a theme. With setTheme it is left out here, so an empty theme removes it and any other
    // replaces it below.
    const bool dropTheme = !ownColours || setTheme;
    std::string bytes;
    const ov::CSettingsRead read = OVReadSettingsFileBytes(path, old, bytes);
    // The outcome goes back through keep while the store is still built; the caller must look at
    // keep before it writes anything.
    keep = OVKeepBeforeWrite(path, read, bytes);
    if (read.Usable()) {
        for (const auto& [key, value] : old.Ints())
            if (StartsWith(key, "mac."))
                out.SetInt(key, value);
        for (const auto& [key, value] : old.Strings())
            if (StartsWith(key, "mac.") && !(dropTheme && key == "mac.theme"))
                out.SetString(key, value);
    }
    if (ownColours && setTheme && !theme.empty())
        out.SetString("mac.theme", theme);
    // The core keys go through a store of their own so that colours can be filtered, and are
    // copied last so that they win over an equal key from the old file.
    ov::CMemorySettings core;
    ov::SaveConfig(core, config);
    ov::SaveCharCheckRanges(core, config.m_aCharRanges);
    for (const auto& [key, value] : core.Ints())
        out.SetInt(key, value);
    for (const auto& [key, value] : core.Strings())
        out.SetString(key, value);
    // Without own colours no "color." array is written, so the next OVReadConfiguration finds no
    // "color.text" and answers ownColours false.
    for (const auto& [key, value] : core.IntArrays())
        if (ownColours || !StartsWith(key, "color."))
            out.SetIntArray(key, value);
    for (const auto& [key, value] : core.StringArrays())
        out.SetStringArray(key, value);
    return out;
}

}  // namespace

std::string OVConfigurationFileURL(std::u16string_view name)
{
    const std::string folder = OVSettingsFolder();
    // An empty folder must not be joined, or the path would become the relative
    // "Configurations/Text.json".
    if (folder.empty())
        return {};
    return folder + std::string(OVConfigurationsFolderName) + "/" + OVConfigurationFileName(name);
}

void OVLoadAssociationsFile()
{
    CAssociationCache& cache = Cache();
    if (cache.loaded)
        return;
    std::vector<ov::CFileAssociation> list;
    ov::CMemorySettings store;
    const std::string path = OVSettingsFileURL(OVAssociationsFileName);
    // An empty list counts like a failed read, and anything a failed load left in list is
    // replaced.
    if (!OVReadSettingsFile(path, store) || !ov::LoadAssociations(store, list) || list.empty())
        list = ov::MakeDefaultAssociations();
    // This marks the built-in list as loaded too, so a missing file is not tried again at every
    // lookup, only after a reload.
    OVSetCachedAssociations(std::move(list));
}

const std::vector<ov::CFileAssociation>& OVCachedAssociations()
{
    OVLoadAssociationsFile();
    return Cache().list;
}

void OVSetCachedAssociations(std::vector<ov::CFileAssociation> associations)
{
    CAssociationCache& cache = Cache();
    // The parameter is moved from here, so the finder has to be built from cache.list.
    cache.list = std::move(associations);
    // One finder per load: its expressions are compiled once for every lookup after.
    cache.finder = std::make_unique<ov::CAssociationFinder>(cache.list);
    cache.loaded = true;
}

void OVReloadAssociations()
{
    CAssociationCache& cache = Cache();
    // The list itself stays, so a reference from OVCachedAssociations shows the old entries until
    // the next load replaces them.
    cache.loaded = false;
    cache.finder.reset();
}

std::u16string OVConfigurationForFile(std::u16string_view fileName)
{
    OVLoadAssociationsFile();
    if (!fileName.empty()) {
        // The default is looked up only when no association answers (it reads the folder).
        const std::u16string name(fileName);
        std::u16string found = Cache().finder->Find(name.c_str(), nullptr);
        if (!found.empty())
            return found;
    }
    return OVDefaultConfiguration();
}

std::u16string OVDefaultConfiguration()
{
    const std::optional<std::string> stored = OVUserDefaults::Standard().String(OVDefaultConfigurationKey);
    if (stored && !stored->empty()) {
        std::u16string name = Utf8ToU16(*stored);
        // A stored name whose file has since been deleted is no longer listed, and the answer
        // falls back to "Text".
        if (OVIsListedConfiguration(name))
            return name;
    }
    return u"Text";
}

void OVDefaultOutlineProp(int type, COutlineProp& prop)
{
    prop = COutlineProp();
    const char16_t* name = type >= 0 ? ov::BuiltInConfigName(type) : nullptr;
    if (!name)
        return;
    const std::u16string_view n = name;
    if (n == u"C++" || n == u"C#" || n == u"Java" || n == u"JavaScript" || n == u"JavaScript for Orvane" ||
        n == u"Perl" || n == u"JSP" || n == u"PerlScript") {
        prop.m_byteIndentType = 0;
    } else if (n == u"XML") {
        prop.m_byteIndentType = 4;
        // The first expression takes "<div>" but not "</div>", "<?xml?>", "<br/>" or "<!-- x -->":
        // its first class refuses "/", "?" and "-" after "<", its last one "/" and "-" before ">".
        prop.m_aRules = {{u"<[^/?-][^>]*[^/-]>", u"", 1}, {u"</.*?>", u"", 1}};
    } else if (n == u"TeX") {
        prop.m_byteIndentType = 4;
        prop.m_aRules = {{u"\\begin", u"", 0}, {u"\\end", u"", 0}};
    }
}

void OVDefaultConfigurationStore(std::u16string_view name, ov::CMemorySettings& store)
{
    CConfigCore config;
    const int type = OVConfigurationType(name);
    ov::MakeDefaultCustomizeInfo(type, config.m_CustomizeInfo);
    config.m_CustomizeInfo.m_nCrLfNew = 2;
    config.m_CustomizeInfo.m_bDetectAll = true;
    OVDefaultOutlineProp(type, config.m_OutlineProp);
    // Uses the core's dark flag as it stands, so a caller wanting the current appearance runs
    // OVUpdateHostDarkTheme first, as OVReadConfiguration does.
    config.m_ColorInfo.SetThemeDefaults(ov::IsDarkThemeHost());
    config.m_sName = name;
    ov::SaveConfig(store, config);
}

void OVLoadConfiguration(std::u16string_view name, CConfigCore& config, bool& ownColours)
{
    OVReadConfiguration(name, config, ownColours);
}

OVConfigurationFile OVReadConfiguration(std::u16string_view name, CConfigCore& config, bool& ownColours)
{
    g_HostSettings.m_pfnLoadConfigAttr = &OVLoadEmbeddedConfiguration;
    OVUpdateHostDarkTheme();
    ov::CMemorySettings store, file;
    const std::string path = OVConfigurationFileURL(name);
    const ov::CSettingsRead outcome = OVReadSettingsFileOutcome(path, file);
    const bool read = outcome.Usable();
    std::vector<int64_t> text;
    // Has to be asked before file is moved into store below.
    const bool fileColours = read && file.GetIntArray("color.text", text);
    OVConfigurationFile found = OVConfigurationFile::Read;
    if (outcome.result == ov::CSettingsRead::EResult::Whole) {
        store = std::move(file);
    } else {
        // Missing only when there is no such entry (or no folder on the way to it); a file not
        // read whole gives the defaults with the values it gave over them.
        found = outcome.Damaged() ? OVConfigurationFile::Unreadable : OVConfigurationFile::Missing;
        OVDefaultConfigurationStore(name, store);
        // A damaged file can still be usable: its values then lie over the defaults, and
        // ownColours may be true although the answer is Unreadable.
        if (read)
            Overlay(file, store);
    }
    ov::LoadConfig(store, config);
    // The caller may pass a record that was used before; its old ranges must not mix with the
    // loaded ones.
    config.m_aCharRanges.clear();
    ov::LoadCharCheckRanges(store, config.m_aCharRanges);
    // Set after loading so that the requested name wins over a stored one; a later save takes its
    // path from this field.
    config.m_sName = name;
    ownColours = fileColours;
    return found;
}

bool OVSaveConfiguration(const CConfigCore& config, bool ownColours)
{
    return OVWriteConfiguration(config, ownColours, false, {});
}

bool OVSaveConfiguration(const CConfigCore& config, bool ownColours, std::u16string_view theme)
{
    return OVWriteConfiguration(config, ownColours, true, theme);
}

bool OVWriteConfiguration(const CConfigCore& config, bool ownColours, bool setTheme, std::u16string_view theme)
{
    return OVWriteConfigurationOutcome(config, ownColours, setTheme, theme).Ok();
}

COVSettingsWrite OVWriteConfigurationOutcome(const CConfigCore& config, bool ownColours, bool setTheme,
                                             std::u16string_view theme)
{
    const std::string path = OVConfigurationFileURL(config.m_sName);
    if (path.empty())
        return {ov::E_PATH_NOT_FOUND, OVLocalized("there is no settings folder (neither XDG_CONFIG_HOME nor HOME is set)")};
    // An empty name would otherwise be written to a file called just ".json".
    if (config.m_sName.empty())
        return {ov::E_INVALIDARG, OVLocalized("the configuration has no name")};
    COVSettingsWrite write;
    {
        // The read, the keeping of a damaged file and the write, with no other writer between.
        std::lock_guard guard(OVSettingsFileLock());
        COVSettingsWrite keep;
        const ov::CMemorySettings store = WrittenStore(config, path, ownColours, setTheme, theme, keep);
        if (!keep.Ok())
            return keep;  // a file not read whole that could not be kept stays as it is
        bool badKey = false;
        const std::string text = ov::SettingsToJson(store, &badKey);
        // Returns before the disk is touched, so the old configuration file keeps its content.
        if (badKey)
            return {ov::E_INVALIDARG, OVLocalized("a setting of the configuration cannot be written")};
        std::error_code ec;
        // The error code only keeps this from throwing; if the folder is still absent, the write
        // below reports the failure.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        write = OVWriteSettingsBytes(path, text);
    }
    // Runs after the lock is released, so a listener can read or write settings files itself.
    if (write.Ok())
        OVPostConfigurationSaved(config.m_sName);
    return write;
}

int OVLoadEmbeddedConfiguration(CDocCore* doc, int slot, const char16_t* name, void*)
{
    // The range check also makes the later narrowing of slot to uint8_t lossless.
    if (!doc || !doc->m_pConfig || !name || !*name || slot < 0 || slot >= CConfigCore::SlotCount)
        return 0;
    ov::CMemorySettings store;
    const bool read = OVReadSettingsFile(OVConfigurationFileURL(name), store);
    // The document's record is its own (one per document): the hook fills its slots.
    CConfigCore& config = const_cast<CConfigCore&>(*doc->m_pConfig);
    // A null store selects the built-in defaults of the name's type, so an unreadable file still
    // fills the slot and the hook answers 1.
    ov::LoadConfigAttrFromStore(read ? &store : nullptr, config, uint8_t(slot), OVConfigurationType(name));
    return 1;
}

uint64_t OVAddConfigurationSavedListener(OVConfigurationListener listener)
{
    CListeners& l = Listeners();
    std::lock_guard guard(l.lock);
    const uint64_t token = l.next++;
    l.listeners.emplace(token, std::move(listener));
    return token;
}

void OVRemoveConfigurationSavedListener(uint64_t token)
{
    CListeners& l = Listeners();
    std::lock_guard guard(l.lock);
    // An unknown token changes nothing. A round of calls already under way works on copies, so a
    // listener removed meanwhile may still be called once.
    l.listeners.erase(token);
}

void OVPostConfigurationSaved(const std::u16string& name)
{
    // Copied under the lock and called outside it, so a listener can add or remove listeners
    // without locking the mutex twice; one added during the round first hears the next.
    std::vector<OVConfigurationListener> listeners;
    {
        CListeners& l = Listeners();
        std::lock_guard guard(l.lock);
        for (const auto& [token, listener] : l.listeners)
            listeners.push_back(listener);
    }
    for (const OVConfigurationListener& listener : listeners)
        listener(name);
}

/*
 * Loads and stores whole lists in the settings file: URI schemes, active-string items, menus,
 * separated-values modes and word characters, the last of which are only set in memory. URI
 * schemes are read from the file at each request, while the active items and menus are read on
 * first use into one cache for the main thread. The setters write through OVUpdateSettingsJson and
 * then bring the running state, a cache or a core global, in line. OVForgetCachedLists lowers the
 * loaded flags, so the next access reads the file again.
 */
#include "app/settings/settings_lists.h"

#include "app/settings/config/config_files.h"
#include "app/shell/strings.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/config/uri_schemes.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/host_settings_store.h"
#include "core/settings/menu_entry.h"
#include "core/settings/menu_store.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cwctype>
#include <optional>

namespace {

struct CBuiltInScheme {
    const char* scheme;
    bool on;
};

constexpr CBuiltInScheme BuiltInSchemes[] = {
    {"callto://", false}, {"file:", true},       {"ftp://", false},      {"gopher://", false},
    {"http://", true},    {"https://", true},    {"imap://", false},     {"ldap://", false},
    {"mailto:", true},    {"ms-help://", false}, {"news://", false},     {"nntp://", false},
    {"onenote://", false}, {"prospero://", false}, {"sip://", false},   {"skype://", false},
    {"tel://", false},    {"telnet://", false},  {"www.", true},         {"zoiper://", false},
};

// The cached lists of the main thread, with their loaded flags.
struct CCache {
    // Raised even when the file could not be read, so that a failed read is not repeated on each
    // call.
    bool activeLoaded = false;
    ov::CActiveItems active;
    bool menusLoaded = false;
    std::array<std::vector<ov::CMenuEntry>, OVMenuKindCount> menus;
    // Tells a menu stored with no entries (true, empty list) from one not stored (false, empty
    // list).
    std::array<bool, OVMenuKindCount> menuStored {};
    bool clearerAdded = false;
};

// The first call also registers OVForgetCachedLists. That function calls Cache itself, so the flag
// goes up before the registration and the clearer is added once.
CCache& Cache()
{
    static CCache cache;
    if (!cache.clearerAdded) {
        cache.clearerAdded = true;
        OVAddLoadedFlagClearer(OVForgetCachedLists);
    }
    return cache;
}

bool ReadSettings(ov::CMemorySettings& store)
{
    return OVReadSettingsFile(OVSettingsFileURL(OVSettingsFileName), store);
}

// Reads the file once for all menu kinds, so asking for one menu fills the cache for the others
// too.
void EnsureMenusLoaded(CCache& cache)
{
    if (cache.menusLoaded)
        return;
    cache.menusLoaded = true;
    ov::CMemorySettings store;
    const bool read = ReadSettings(store);
    for (int kind = 0; kind < OVMenuKindCount; ++kind) {
        cache.menus[size_t(kind)].clear();
        cache.menuStored[size_t(kind)] = read && ov::LoadMenu(store, kind, cache.menus[size_t(kind)]);
        // A load that failed may have left some entries behind; they are dropped so that "not
        // stored" goes with an empty list.
        if (!cache.menuStored[size_t(kind)])
            cache.menus[size_t(kind)].clear();
    }
}

bool IsKind(int kind)
{
    // One comparison covers both ends of the range: -1 turns into a huge unsigned number and fails
    // like 14 does.
    return unsigned(kind) < unsigned(OVMenuKindCount);
}

bool IsLetter(char16_t unit)
{
    // The narrow test is used below 128 only, the wide one above it. A character outside the basic
    // plane arrives as two surrogate units, each judged by itself.
    return unit < 128 ? std::isalpha(int(unit)) != 0 : std::iswalpha(wint_t(unit)) != 0;
}

}  // namespace

// ---- URI schemes ----------------------------------------------------------------------------

std::vector<COVUriScheme> OVDefaultUriSchemes()
{
    std::vector<COVUriScheme> schemes;
    for (const CBuiltInScheme& builtIn : BuiltInSchemes)
        schemes.push_back({builtIn.scheme, builtIn.on});
    return schemes;
}

// names and on are parallel lists: entry i of one belongs to entry i of the other.
std::vector<COVUriScheme> OVUriSchemesOf(const ov::CMemorySettings* store)
{
    std::vector<std::u16string> names;
    std::vector<bool> on;
    if (!store || !ov::LoadUriSchemes(*store, names, on))
        return OVDefaultUriSchemes();
    std::vector<COVUriScheme> schemes;
    schemes.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        schemes.push_back({U16ToUtf8(names[i]), on[i]});
    return schemes;
}

std::vector<COVUriScheme> OVUriSchemes()
{
    ov::CMemorySettings store;
    const bool read = ReadSettings(store);
    return OVUriSchemesOf(read ? &store : nullptr);
}

void OVSortUriSchemes(std::vector<COVUriScheme>& schemes)
{
    // By UTF-16 units, as the core's writer orders them.
    std::stable_sort(schemes.begin(), schemes.end(), [](const COVUriScheme& a, const COVUriScheme& b) {
        // UTF-8 bytes would sort differently beyond U+FFFF: U+10000 starts with the unit D800 and
        // so comes before U+FF5E here, while its first byte F0 comes after EF.
        return Utf8ToU16(a.scheme) < Utf8ToU16(b.scheme);
    });
}

// Takes the list by value, so the sort does not touch the caller's copy. With an empty list the
// default COVSettingsWrite is returned and the file is left alone.
COVSettingsWrite OVSetUriSchemes(std::vector<COVUriScheme> schemes)
{
    OVSortUriSchemes(schemes);
    COVSettingsWrite write;
    if (!schemes.empty()) {
        std::vector<std::u16string> names;
        std::vector<bool> on;
        for (const COVUriScheme& scheme : schemes) {
            names.push_back(Utf8ToU16(scheme.scheme));
            on.push_back(scheme.on);
        }
        write = OVUpdateSettingsJson([&](ov::CMemorySettings& store) { ov::SaveUriSchemes(store, names, on); });
    }
    // Runs whatever the write returned, so the links in the running program follow the new list
    // even if the file could not be updated.
    OVApplyUriSchemes(schemes);
    return write;
}

void OVApplyUriSchemes(const std::vector<COVUriScheme>& schemes)
{
    g_UriArray.clear();
    for (const COVUriScheme& scheme : schemes)
        if (scheme.on)
            g_UriArray.push_back(Utf8ToU16(scheme.scheme));
}

bool OVIsValidUriScheme(std::string_view scheme)
{
    const std::u16string units = Utf8ToU16(scheme);
    // The empty test must come before front(), which needs at least one unit.
    if (units.empty() || units.size() > 255 || !IsLetter(units.front()))
        return false;
    return std::all_of(units.begin(), units.end(), [](char16_t unit) {
        return IsLetter(unit) || (unit >= u'0' && unit <= u'9') || unit == u'+' || unit == u'-' || unit == u'.' ||
               unit == u'/' || unit == u':';
    });
}

// ---- active-string items ------------------------------------------------------------------

const ov::CActiveItems& OVActiveItems()
{
    CCache& cache = Cache();
    if (!cache.activeLoaded) {
        cache.activeLoaded = true;
        // The defaults go in first, so they stand when the file does not read.
        cache.active.SetDefaults();
        ov::CMemorySettings store;
        if (ReadSettings(store))
            ov::LoadActiveItems(store, cache.active);
    }
    return cache.active;
}

COVSettingsWrite OVSetActiveItems(const ov::CActiveItems& items)
{
    const COVSettingsWrite write =
        OVUpdateSettingsJson([&](ov::CMemorySettings& store) { ov::SaveActiveItems(store, items); });
    CCache& cache = Cache();
    cache.active = items;
    // Without the flag the next OVActiveItems call would load the file over the items just set.
    cache.activeLoaded = true;
    return write;
}

// ---- stored menus -----------------------------------------------------------------------------

bool OVStoredMenu(int kind, std::vector<ov::CMenuEntry>& entries)
{
    entries.clear();
    if (!IsKind(kind))
        return false;
    CCache& cache = Cache();
    EnsureMenusLoaded(cache);
    // The caller gets a copy, so editing it does not change the cache.
    entries = cache.menus[size_t(kind)];
    return cache.menuStored[size_t(kind)];
}

COVSettingsWrite OVSetStoredMenu(int kind, const std::vector<ov::CMenuEntry>* entries)
{
    if (!IsKind(kind))
        return {};
    CCache& cache = Cache();
    // Loading comes before the change: a first load after it would replace the new entry with what
    // the file holds, which differs if the write failed.
    EnsureMenusLoaded(cache);
    const COVSettingsWrite write =
        OVUpdateSettingsJson([&](ov::CMemorySettings& store) { ov::SaveMenu(store, kind, entries); });
    cache.menuStored[size_t(kind)] = entries != nullptr;
    cache.menus[size_t(kind)] = entries ? *entries : std::vector<ov::CMenuEntry>();
    return write;
}

// ---- separated-values modes and word characters --------------------------------------------

COVSettingsWrite OVSaveCsvModes()
{
    return OVUpdateSettingsJson([](ov::CMemorySettings& store) { ov::SaveCsvModes(store, g_SVArray); });
}

void OVSetAlphanumericChars(std::string_view text)
{
    // The old text is not freed here; the field just moves to the new lasting copy.
    g_HostSettings.m_pszAlphanumericChars = ov::LastingChars(Utf8ToU16(text));
}

void OVForgetCachedLists()
{
    // Just the flags change. The cached items stay in place until the next access refills them, so
    // a reference from OVActiveItems does not dangle, though its contents may change later.
    CCache& cache = Cache();
    cache.activeLoaded = false;
    cache.menusLoaded = false;
    OVReloadAssociations();
}

// The configuration catalogue (see config_catalogue.h).

#include "app/settings/config/config_catalogue.h"

#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/write_calls.h"
#include "core/settings/char_ranges_store.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_read.h"
#include "core/settings/settings_store.h"

#include <unicode/uchar.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// An empty path, or one whose status cannot be read, gives false. The link itself is examined, not
// its target, so a symbolic link to a missing file still exists.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Removes path through the write calls (tests fail them); a missing file counts as removed.
bool Remove(const std::string& path)
{
    if (!Exists(path))
        return true;
    // ENOENT covers a file that disappears between the check above and the unlink.
    return ov::WriteFileCalls().pfnUnlink(path.c_str()) == 0 || errno == ENOENT;
}

// Disabled and regular expression entries have no place in a file types list: the readers pass
// over them and OVSetConfigurationFileTypes leaves them standing.
bool IsWordAssociation(const ov::CFileAssociation& a)
{
    return (a.m_nFlags & ov::AssociationEnabled) && !(a.m_nFlags & ov::AssociationRegex);
}

// Only A to Z change (u'A' 0x41 becomes 0x61); accented and other letters are compared as they
// are.
char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// The space separator category takes in the no-break space U+00A0 and the ideographic space U+3000
// as well as the plain space.
bool IsTrimmed(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || u_charType(c) == U_SPACE_SEPARATOR;
}

// For text of white space alone the first loop runs to the end and the second does not start, so
// the result is empty.
std::u16string Trimmed(std::u16string_view text)
{
    size_t first = 0, end = text.size();
    while (first < end && IsTrimmed(text[first]))
        ++first;
    while (end > first && IsTrimmed(text[end - 1]))
        --end;
    return std::u16string(text.substr(first, end - first));
}

// Walks the cached associations in their order, so the joined words keep it. A pattern may itself
// hold several words: "*.c;*.h" and "*.cc" give "*.c;*.h;*.cc".
std::u16string JoinedWords(std::u16string_view name, bool forGrep)
{
    std::u16string joined;
    for (const ov::CFileAssociation& a : OVCachedAssociations()) {
        if (!IsWordAssociation(a))
            continue;
        // The two callers match names differently: find in files ignores ASCII case and drops
        // words flagged as not for it, while the other needs the exact name and keeps the flagged
        // words.
        if (forGrep ? (a.m_nFlags & OVAssociationNotForGrep) || !SameIgnoringAsciiCase(a.m_sConfig, name)
                    : a.m_sConfig != name)
            continue;
        if (!joined.empty())
            joined += u';';
        joined += a.m_sPattern;
    }
    return joined;
}

}  // namespace

void OVSetDefaultConfiguration(std::u16string_view name)
{
    OVUserDefaults::Standard().SetString(OVDefaultConfigurationKey, U16ToUtf8(name));
}

void OVDefaultConfigInfo(int type, CConfigCore& config)
{
    CConfigCore defaults;
    ov::MakeDefaultCustomizeInfo(type, defaults.m_CustomizeInfo);
    // A negative type, or a number without a built-in name, leaves the name as constructed.
    if (const char16_t* name = type >= 0 ? ov::BuiltInConfigName(type) : nullptr)
        defaults.m_sName = name;
    OVDefaultOutlineProp(type, defaults.m_OutlineProp);
    defaults.m_ColorInfo.SetThemeDefaults(ov::IsDarkThemeHost());
    // Through a store: the record gets exactly what a configuration file would give it.
    ov::CMemorySettings store;
    ov::SaveConfig(store, defaults);
    ov::LoadConfig(store, config);
    // Emptied first so that no range config held before the call is left among the defaults.
    config.m_aCharRanges.clear();
    ov::LoadCharCheckRanges(store, config.m_aCharRanges);
}

bool OVNewConfiguration(std::u16string_view name, int type)
{
    if (!OVIsNewConfigurationName(name))
        return false;
    CConfigCore config;
    OVDefaultConfigInfo(type, config);
    // Set after the defaults, so that the built-in name of type cannot take the place of the
    // requested one.
    config.m_sName = name;
    return OVWriteConfiguration(config, false, false, {});
}

// Only the configuration is copied: the associations are not touched, so the new name starts
// without file types of its own.
bool OVCopyConfiguration(std::u16string_view source, std::u16string_view newName)
{
    if (!OVIsNewConfigurationName(newName))
        return false;
    const std::string from = OVConfigurationFileURL(source), to = OVConfigurationFileURL(newName);
    if (Exists(from)) {
        std::error_code ec;
        // With no copy option set, a target that already exists makes the copy fail instead of
        // being replaced.
        return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
    }
    // Without a file the source is loaded through the usual route and written under the new name,
    // handing on whether it has colours of its own.
    CConfigCore config;
    bool ownColours = false;
    OVLoadConfiguration(source, config, ownColours);
    config.m_sName = newName;
    return OVWriteConfiguration(config, ownColours, false, {});
}

bool OVRenameConfiguration(std::u16string_view oldName, std::u16string_view newName)
{
    if (OVIsBuiltInConfiguration(oldName) || !OVIsNewConfigurationName(newName))
        return false;
    const std::string from = OVConfigurationFileURL(oldName), to = OVConfigurationFileURL(newName);
    if (!Exists(from) || from == to)
        return false;
    // The associations go first: a failure after them is undone, so one name stays whole.
    const std::vector<ov::CFileAssociation> before = OVAssociations();
    // The edit is made on a second list because the untouched one is needed to undo it if the move
    // fails.
    std::vector<ov::CFileAssociation> after = before;
    bool changed = false;
    for (ov::CFileAssociation& a : after)
        if (a.m_sConfig == oldName) {
            a.m_sConfig = newName;
            changed = true;
        }
    // When no association names the old configuration, the associations file is not written at
    // all.
    if (changed && !OVSaveAssociationsFile(after))
        return false;
    if (ov::WriteFileCalls().pfnRename(from.c_str(), to.c_str()) != 0) {
        // Puts back both the file and the cache, since a successful save had already changed the
        // two.
        if (changed)
            OVSaveAssociationsFile(before);
        return false;
    }
    // Reached only once the file has moved, so the default never points to a name whose rename
    // failed. The stored name is UTF-8, hence the conversion before comparing.
    if (OVUserDefaults::Standard().String(OVDefaultConfigurationKey) == U16ToUtf8(oldName))
        OVSetDefaultConfiguration(newName);
    return true;
}

bool OVDeleteConfiguration(std::u16string_view name)
{
    if (!Remove(OVConfigurationFileURL(name)))
        return false;
    // A built-in configuration lives on without its file, so its associations stay.
    if (OVIsBuiltInConfiguration(name)) {
        OVPostConfigurationSaved(std::u16string(name));
        return true;
    }
    // The cache is filtered into a new list and is itself replaced only by a successful save. If
    // nothing belonged to name, no write is needed.
    std::vector<ov::CFileAssociation> kept;
    bool removed = false;
    for (const ov::CFileAssociation& a : OVCachedAssociations()) {
        if (a.m_sConfig == name)
            removed = true;
        else
            kept.push_back(a);
    }
    return !removed || OVSaveAssociationsFile(kept);
}

bool OVResetAllConfigurations()
{
    // The names are collected before any file goes, because the same list is needed again for the
    // announcements at the end.
    const std::vector<std::u16string> names = OVConfigurationNames();
    bool ok = true;
    for (const std::u16string& name : names)
        ok = Remove(OVConfigurationFileURL(name)) && ok;
    // The removal stands to the left of && here and in the loop, so it runs even after an earlier
    // one failed; ok only remembers the failure.
    ok = Remove(OVSettingsFileURL(OVAssociationsFileName)) && ok;
    OVSetCachedAssociations(ov::MakeDefaultAssociations());
    OVUserDefaults::Standard().Remove(OVDefaultConfigurationKey);
    // Announced last, when the files, associations and default name are already reset, so a
    // listener that reloads does not meet the old state.
    for (const std::u16string& name : names)
        OVPostConfigurationSaved(name);
    return ok;
}

std::vector<ov::CFileAssociation> OVAssociations()
{
    return OVCachedAssociations();
}

bool OVSetAssociations(const std::vector<ov::CFileAssociation>& associations)
{
    OVLoadAssociationsFile();
    return OVSaveAssociationsFile(std::vector<ov::CFileAssociation>(associations));
}

bool OVSaveAssociationsFile(const std::vector<ov::CFileAssociation>& associations)
{
    const std::string path = OVSettingsFileURL(OVAssociationsFileName);
    // Without a path nothing is written and the cache keeps its list.
    if (path.empty())
        return false;
    {
        // A file there that does not read whole is kept first (a copy, or moved aside); one
        // that cannot be kept is not written over. No other writer comes between.
        std::lock_guard guard(OVSettingsFileLock());
        ov::CMemorySettings old;
        std::string bytes;
        const ov::CSettingsRead read = OVReadSettingsFileBytes(path, old, bytes);
        if (!OVKeepBeforeWrite(path, read, bytes).Ok())
            return false;
        ov::CMemorySettings store;
        ov::SaveAssociations(store, associations);
        // The error is not examined here: if the folder could not be made, the save below fails
        // and reports it.
        std::error_code ec;
        fs::create_directories(OVSettingsFolder(), ec);
        if (!ov::SaveSettingsFile(ov::posix::PathFromUtf8(path).c_str(), store))
            return false;
    }
    // Every failure returns before this line, so the cache never holds a list that was not
    // written.
    OVSetCachedAssociations(associations);
    return true;
}

std::u16string OVConfigurationFileTypes(std::u16string_view name)
{
    return JoinedWords(name, false);
}

std::u16string OVConfigurationGrepFileTypes(std::u16string_view name)
{
    std::u16string types = JoinedWords(name, true);
    // Find in files needs some pattern to search by, so a configuration without usable words
    // searches all files.
    return types.empty() ? u"*.*" : types;
}

// Filters the cache into a new list and inserts the replacement at the place of the first entry
// dropped. With entries for B, A, C, A and name A, the list becomes B, C and at is 1, giving B,
// the new A, C.
bool OVSetConfigurationFileTypes(std::u16string_view name, std::u16string_view types)
{
    std::vector<ov::CFileAssociation> list;
    size_t at = SIZE_MAX;
    for (const ov::CFileAssociation& a : OVCachedAssociations()) {
        if (a.m_sConfig == name && IsWordAssociation(a)) {
            // The size of the list so far is the index after filtering, not the one in the cache;
            // SIZE_MAX means none has been found yet.
            if (at == SIZE_MAX)
                at = list.size();
            continue;
        }
        list.push_back(a);
    }
    // A name that had no such entry gets its new one at the end.
    if (at == SIZE_MAX)
        at = list.size();
    const std::u16string word = Trimmed(types);
    if (!word.empty())
        list.insert(list.begin() + ptrdiff_t(at), ov::CFileAssociation{word, std::u16string(name), ov::AssociationEnabled});
    return OVSaveAssociationsFile(list);
}

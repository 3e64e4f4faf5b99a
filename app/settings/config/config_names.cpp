// Configuration names (see config_names.h).

#include "app/settings/config/config_names.h"

#include "app/settings/settings_folder.h"
#include "app/shell/strings.h"
#include "core/runtime/config/config_core.h"

#include <glib.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

constexpr int BuiltInCount = 30;
constexpr size_t MaxFileNameBytes = 255;

// The system's white space: space separators and the tab.
bool IsWhiteSpace(char16_t c)
{
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

bool HasControlCharacter(std::u16string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char16_t c) { return u_charType(c) == U_CONTROL_CHAR; });
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    UErrorCode status = U_ZERO_ERROR;
    return u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                            reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()), U_FOLD_CASE_DEFAULT,
                            &status) == 0 &&
           U_SUCCESS(status);
}

std::u16string MappedName(std::u16string_view name)
{
    std::u16string mapped(name);
    std::replace(mapped.begin(), mapped.end(), u'/', u'_');
    std::replace(mapped.begin(), mapped.end(), u':', u'_');
    return mapped;
}

}  // namespace

int OVConfigurationType(std::u16string_view name)
{
    for (int i = 0; i < BuiltInCount; ++i)
        if (const char16_t* builtIn = ov::BuiltInConfigName(i); builtIn && name == builtIn)
            return i;
    return -1;
}

bool OVIsBuiltInConfiguration(std::u16string_view name)
{
    return OVConfigurationType(name) >= 0;
}

std::string OVConfigurationFileName(std::u16string_view name)
{
    return U16ToUtf8(MappedName(name)) + ".json";
}

std::vector<std::u16string> OVConfigurationNames()
{
    // Keyed by the display order's collation key, which also merges equal names.
    std::map<std::string, std::u16string> sorted;
    auto add = [&sorted](std::u16string name) {
        const std::string utf8 = U16ToUtf8(name);
        // Without case, numbers by value; names that collate alike stay apart by their units.
        gchar* folded = g_utf8_casefold(utf8.c_str(), gssize(utf8.size()));
        gchar* key = g_utf8_collate_key_for_filename(folded, -1);
        sorted.emplace(std::string(key) + '\x01' + utf8, std::move(name));
        g_free(key);
        g_free(folded);
    };
    for (int i = 0; i < BuiltInCount; ++i)
        if (const char16_t* builtIn = ov::BuiltInConfigName(i); builtIn && OVCompareConfigurationName != builtIn)
            add(builtIn);
    const std::string folder = OVSettingsFolder();
    if (!folder.empty()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder + std::string(OVConfigurationsFolderName), ec), end;
             !ec && it != end; it.increment(ec)) {
            const std::filesystem::path& path = it->path();
            // A configuration is known by its name as text, and the name gives the file back
            // (OVConfigurationFileName): a file whose name is not UTF-8 could be listed only
            // under another name, whose reading finds nothing and whose saving writes another
            // file, so it is left out.
            const std::string stem = path.stem().string();
            const bool text = OVDisplayText(stem) == stem;
            if (path.extension() == ".json" && !stem.empty() && text)
                add(Utf8ToU16(stem));
        }
    }
    std::vector<std::u16string> names;
    names.reserve(sorted.size());
    for (auto& [key, name] : sorted)
        if (names.empty() || names.back() != name)
            names.push_back(std::move(name));
    return names;
}

bool OVIsListedConfiguration(std::u16string_view name)
{
    if (name.empty())
        return false;
    if (OVIsBuiltInConfiguration(name))
        return name != OVCompareConfigurationName;
    const std::string folder = OVSettingsFolder();
    if (folder.empty() || MappedName(name) != name)
        return false;
    std::error_code ec;
    const std::filesystem::path file =
        std::filesystem::path(folder) / OVConfigurationsFolderName / OVConfigurationFileName(name);
    return std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found && !ec;
}

bool OVIsNewConfigurationName(std::u16string_view name)
{
    if (name.empty() || IsWhiteSpace(name.front()) || IsWhiteSpace(name.back()))
        return false;
    if (name == u"." || name == u".." || HasControlCharacter(name))
        return false;
    if (OVConfigurationFileName(name).size() > MaxFileNameBytes || OVIsBuiltInConfiguration(name))
        return false;
    // Two names that map to one file (ignoring case: the file system may) cannot both exist.
    const std::u16string mapped = MappedName(name);
    for (const std::u16string& existing : OVConfigurationNames())
        if (SameIgnoringCase(existing, name) || SameIgnoringCase(MappedName(existing), mapped))
            return false;
    return true;
}

/*
 * Works out the user's settings folder from the environment and creates it on request; the path is
 * built anew on each call, and its trailing slash is what the creation loop relies on.
 */
#include "core/settings/settings_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace ov {
namespace {

bool IsAbsolute(const char* path)
{
    // Unset and empty variables both fail here.
    return path && path[0] == '/';
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string SettingsFolder()
{
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(config)) {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
        folder = home;
        // A home of "/" gives "/.config", without a doubled slash.
        if (folder.back() != '/')
            folder += '/';
        folder += ".config";
    } else {
        return {};
    }
    if (folder.back() != '/')
        folder += '/';
    return folder + "orvane/";
}

bool EnsureSettingsFolder()
{
    const std::string folder = SettingsFolder();
    if (folder.empty())
        return false;
    // Each missing component in turn; only the settings folder itself is made private.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        // For "/home/u/.config/orvane/" the parts are "/home", "/home/u", "/home/u/.config" and
        // "/home/u/.config/orvane".
        const std::string part = folder.substr(0, slash);
        const bool last = slash + 1 == folder.size();
        if (::mkdir(part.c_str(), last ? 0700 : 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes from a plain file of that name, hence this last check.
    return IsFolder(folder);
}

}  // namespace ov

/*
 * Refuses every path alike: the caller gets null, and a localized sentence in error to show.
 */
#include "app/settings/pending/windows_settings.h"

#include "app/shell/strings.h"

std::unique_ptr<IOVWindowsSettings> OVWindowsSettingsWithPath(const std::string& path, std::string& error)
{
    (void)path;
    error = OVLocalized("Importing the settings of Orvane for Windows is not built yet.");
    return nullptr;
}

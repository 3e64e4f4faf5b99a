/*
 * Leads the user through two questions and the closing of all documents as nested callbacks on the
 * host, so a refusal at any step returns before the settings are touched. The texts come from the
 * string table, or from localized English where its entry is empty.
 */
#include "app/settings/reset_all.h"

#include "app/settings/settings_folder.h"
#include "app/shell/launch.h"
#include "app/shell/strings.h"

#include <cstdint>
#include <string_view>

namespace {

std::string TableText(uint32_t id, std::string_view english)
{
    std::string text = OVResourceString(id);
    return text.empty() ? OVLocalized(english) : text;
}

}  // namespace

std::string OVResetQuestion()
{
    return TableText(974, "Are you sure you want to reset all settings?");
}

std::string OVRestartQuestion()
{
    return TableText(332, "Some changes might not take effect until Orvane is restarted.");
}

std::string OVRestartNowTitle()
{
    const std::string text = OVResourceString(971);
    return text.empty() ? OVLocalized("Restart Now") : OVCleanMenuTitle(text, "");
}

void OVRunResetAllSettings(IOVResetHost& host)
{
    // The callbacks hold host by reference and may run after this function returned, so host must
    // outlive the whole chain.
    host.AskYesNo(OVResetQuestion(), [&host](bool yes) {
        if (!yes)
            return;
        host.CloseAllDocuments([&host](bool allClosed) {
            if (!allClosed)
                return;
            host.AskRestart(OVRestartQuestion(), OVRestartNowTitle(), [&host](bool restart) {
                if (!restart)
                    return;
                // The reset must come first, since Relaunch ends this process.
                host.ResetSettings();
                host.Relaunch();
            });
        });
    });
}

bool OVResetAllSettingsNow()
{
    return OVResetSettings(OVSettingsFolder(), OVApplicationId);
}

#pragma once
// What the configuration tests share: a private settings folder with the configuration and
// association state forgotten on both ends, files in "Configurations", and a recorder of the
// "OVConfigurationSavedNotification" names.

#include "app/settings/config/config_files.h"
#include "app/settings/theme.h"
#include "tests/app/settings/settings_test_home.h"

#include <filesystem>
#include <string>
#include <vector>

class CConfigTestHome : public CSettingsTestHome {
public:
    CConfigTestHome()
    {
        OVReloadAssociations();
        OVClearForcedAppearanceForTests();
        m_token = OVAddConfigurationSavedListener([this](const std::u16string& name) { m_saved.push_back(name); });
    }
    ~CConfigTestHome()
    {
        OVRemoveConfigurationSavedListener(m_token);
        OVReloadAssociations();
        OVClearForcedAppearanceForTests();
        OVUpdateHostDarkTheme();
    }

    std::filesystem::path Configurations() const { return ConfigFolder() / "Configurations"; }
    std::filesystem::path ConfigFile(const std::string& fileName) const { return Configurations() / fileName; }
    /// Writes a configuration file (JSON text) under its file name.
    void WriteConfig(const std::string& fileName, const std::string& json = R"({"version": 1})") const
    {
        Write(ConfigFile(fileName), json);
    }
    /// The names heard since the last call.
    std::vector<std::u16string> TakeSaved() { return std::exchange(m_saved, {}); }

private:
    uint64_t m_token = 0;
    std::vector<std::u16string> m_saved;
};

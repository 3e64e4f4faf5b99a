#pragma once
// CSettingsTestHome: a test's own XDG_CONFIG_HOME and XDG_STATE_HOME (CAppTestHome) with the
// settings' process state forgotten on both ends: the user defaults, the cached lists, the
// folder override, the reported failures and the resetting flag.

#include "app/settings/settings_folder.h"
#include "app/settings/settings_lists.h"
#include "app/settings/user_defaults.h"
#include "tests/app/shell/app_test_home.h"

class CSettingsTestHome : public CAppTestHome {
public:
    CSettingsTestHome() { Forget(); }
    ~CSettingsTestHome() { Forget(); }

    /// "Settings.json" of the test's settings folder.
    std::filesystem::path SettingsJson() const { return ConfigFolder() / "Settings.json"; }
    std::filesystem::path DefaultsJson() const { return ConfigFolder() / "defaults.json"; }

private:
    static void Forget()
    {
        OVSetSettingsFolder("");
        OVUserDefaults::Standard().Forget();
        OVUserDefaults::SetWriteScheduler(nullptr);
        OVSetSettingsWriteReporter(nullptr);
        OVForgetSettingsWriteReports();
        OVForgetCachedLists();
        OVClearResettingForTests();
    }
};

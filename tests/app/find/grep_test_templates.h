#pragma once
// The find-in-files tests' dialog templates: the panel's four shipped templates, and the
// advanced options one when asked, read through a dialogs file in the test's home.

#include "app/dialogs/model/dialog_template.h"
#include "app/find/grep_panel_model.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline void OVUseShippedGrepTemplates(const CSettingsTestHome& home, bool advanced = false)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names(OVGrepTemplates.begin(), OVGrepTemplates.end());
    if (advanced)
        names.push_back("IDD_GREP_ADVANCED");
    std::string joined = "{\"en-US\": {";
    for (size_t i = 0; i < names.size(); ++i) {
        std::ifstream in(fs::path(OV_SOURCE_DIR) / "resources/dialogs/en-US" / (names[i] + ".json"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty()) << names[i];
        joined += (i ? ", \"" : "\"") + names[i] + "\": " + text.str();
    }
    joined += "}}";
    fs::create_directories(home.ConfigFolder());
    const fs::path dialogs = home.ConfigFolder() / "dialogs.json";
    std::ofstream(dialogs, std::ios::binary) << joined;
    OVDialogTemplate::SetDialogsPath(dialogs.string());
}

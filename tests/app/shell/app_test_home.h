#pragma once
// CAppTestHome: private configuration and state folders for one test (XDG_CONFIG_HOME and
// XDG_STATE_HOME point into a fresh temporary folder), removed with everything in it; the
// option store and string state are forgotten on both ends.

#include "app/shell/options.h"
#include "app/shell/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

class CAppTestHome {
public:
    CAppTestHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ov-app-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        Save("XDG_CONFIG_HOME", m_savedConfig, m_hadConfig);
        Save("XDG_STATE_HOME", m_savedState, m_hadState);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_root / "state").c_str(), 1);
        OVForgetOptions();
    }
    ~CAppTestHome()
    {
        OVForgetOptions();
        Restore("XDG_CONFIG_HOME", m_savedConfig, m_hadConfig);
        Restore("XDG_STATE_HOME", m_savedState, m_hadState);
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    CAppTestHome(const CAppTestHome&) = delete;
    CAppTestHome& operator=(const CAppTestHome&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path ConfigFolder() const { return m_root / "config" / "orvane"; }
    std::filesystem::path StateFolder() const { return m_root / "state" / "orvane"; }

    /// Writes text to path, making its folders.
    static void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    /// The file's bytes, "" when it is missing.
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static void Save(const char* name, std::string& value, bool& had)
    {
        const char* current = std::getenv(name);
        had = current != nullptr;
        value = current ? current : "";
    }
    static void Restore(const char* name, const std::string& value, bool had)
    {
        if (had)
            ::setenv(name, value.c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::filesystem::path m_root;
    std::string m_savedConfig, m_savedState;
    bool m_hadConfig = false, m_hadState = false;
};

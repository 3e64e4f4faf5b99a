#pragma once
// Points the temporary folder (TMPDIR) at a folder of the test while a scope lives: saves
// that copy over a file keep their files there.

#include <cstdlib>
#include <filesystem>
#include <string>

// Points TMPDIR at folder while it lives (the copy-over form keeps its files there).
class CTempFolderScope {
public:
    explicit CTempFolderScope(const std::filesystem::path& folder)
    {
        const char* before = std::getenv("TMPDIR");
        m_bHad = before != nullptr;
        m_before = before ? before : "";
        std::filesystem::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~CTempFolderScope()
    {
        if (m_bHad)
            ::setenv("TMPDIR", m_before.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    bool m_bHad = false;
    std::string m_before;
};

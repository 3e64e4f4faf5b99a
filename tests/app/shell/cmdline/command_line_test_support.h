#pragma once
// CCmdlineTempFolder: a fresh folder for one test under the working folder (the build tree
// when CTest runs the test), removed with everything in it; small file helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CCmdlineTempFolder {
public:
    CCmdlineTempFolder()
    {
        std::string pattern = (std::filesystem::current_path() / "ov-cmdline-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    ~CCmdlineTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    CCmdlineTempFolder(const CCmdlineTempFolder&) = delete;
    CCmdlineTempFolder& operator=(const CCmdlineTempFolder&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& relative) const { return m_root + "/" + relative; }

    /// Writes text to the relative path, making its folders; answers the absolute path.
    std::string Write(const std::string& relative, const std::string& text = "x") const
    {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string m_root;
};

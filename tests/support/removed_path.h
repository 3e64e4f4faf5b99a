#pragma once
// CRemovedPath: a test's scratch file or folder in the temporary folder, removed with
// everything below it when the object goes, on every way out of the test (a failed ASSERT
// returns early, an exception unwinds); nothing is left beside the run's own folders.

#include <filesystem>
#include <system_error>
#include <utility>

class CRemovedPath {
public:
    explicit CRemovedPath(std::filesystem::path path) : m_path(std::move(path)) {}
    ~CRemovedPath()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CRemovedPath(const CRemovedPath&) = delete;
    CRemovedPath& operator=(const CRemovedPath&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

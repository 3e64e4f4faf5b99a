// The main of the test programs: each run gets XDG folders of its own (configuration, state,
// cache, data) in a temporary folder, removed at the end, so no test reads or writes the
// settings of the user who runs the tests. A death test's re-run of the program keeps the
// folders of the run that started it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return RUN_ALL_TESTS();
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("the tests' private folder cannot be made");
        return 1;
    }
    const std::filesystem::path root = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const std::filesystem::path folder = root / name;
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}

#pragma once
// Helpers of the benchmarks that compare with outside programs: running a program without a
// shell, one private folder for the files a benchmark program writes, and its paths widened
// for the document's open.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace ov::bench {

/// The ASCII text widened unit by unit (the benchmarks' paths and cells are ASCII).
inline std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// Runs a program (looked up on PATH, no shell) with its standard output dropped; true when it
/// exited with 0.
inline bool RunQuiet(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// True when program is on PATH.
inline bool HaveProgram(const char* program)
{
    return RunQuiet({"sh", "-c", std::string("command -v ") + program});
}

/// The benchmark program's private folder under the temporary folder, made on first use and
/// removed with everything in it at exit.
inline const std::filesystem::path& ScratchFolder()
{
    struct CFolder {
        CFolder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "ov-bench-XXXXXX").string();
            if (::mkdtemp(pattern.data()))
                path = pattern;
        }
        ~CFolder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        std::filesystem::path path;
    };
    static CFolder folder;
    return folder.path;
}

}  // namespace ov::bench

// The terminal command's parsing side: OVCommandLineParseMain over 10,000 file arguments
// (output written to /dev/null), the same as a process (spawn of Orvane --parse-command-line
// to its exit, when the program is built), and the request composed for 10,000 existing
// files (absolute paths, an "open" URL each, one stat each). Files live in a private
// temporary folder removed at the end. No peer: no other editor ships a comparable parser.

#include "app/shell/cmdline/command_line_request.h"
#include "app/shell/cmdline/command_line_tool.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int FileCount = 10'000;

fs::path g_root;

// Names like those of a source tree: a folder and a file, 25 to 30 bytes.
std::vector<std::string> FileArguments()
{
    std::vector<std::string> args = {"/l", "120", "/r"};
    for (int i = 0; i < FileCount; ++i)
        args.push_back("src/module_" + std::to_string(i % 97) + "/file_" + std::to_string(i) + ".cpp");
    return args;
}

// Standard output goes to /dev/null while the object lives.
class CQuietStdout {
public:
    CQuietStdout()
    {
        std::fflush(stdout);
        m_saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~CQuietStdout()
    {
        std::fflush(stdout);
        ::dup2(m_saved, 1);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

void BM_ParseMain(benchmark::State& state)
{
    const std::vector<std::string> args = FileArguments();
    CQuietStdout quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(OVCommandLineParseMain(args.size(), args.data()));
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_ParseMain)->Unit(benchmark::kMillisecond);

std::string OrvaneBeside()
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string path(exe, size_t(n));
    path.erase(path.rfind('/') + 1);
    return path + "../bin/Orvane";
}

void BM_ParseProcess(benchmark::State& state)
{
    const std::string orvane = OrvaneBeside();
    if (::access(orvane.c_str(), X_OK) != 0) {
        state.SkipWithError("Orvane is not built");
        return;
    }
    std::vector<std::string> args = FileArguments();
    args.insert(args.begin(), {orvane, "--parse-command-line"});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = -1;
        int status = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the tool mode failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_ParseProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeRequest(benchmark::State& state)
{
    const std::vector<std::string> args = FileArguments();
    for (size_t i = 3; i < args.size(); ++i) {
        const fs::path path = g_root / args[i];
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x\n";
    }
    const COVParsedCommandLine parsed = OVParseCommandLine(args);
    size_t items = 0;
    for (auto _ : state) {
        const COVCommandLineRequest request = OVComposeCommandLineRequest(parsed, g_root.string());
        items = request.items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = double(items);
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_ComposeRequest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "ov-cmdline-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    g_root = pattern;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}

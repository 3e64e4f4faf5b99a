// Start-up of the application: from the moment the process is spawned to the end of its
// first painted frame (-OVLaunchCheck 1 prints the frame's monotonic time and the core
// join, then quits), with and without the core started ahead, with GTK's default renderer
// and with the cairo renderer. Peer: vim -u NONE -es -c q on an empty file, spawn to exit.
// Runs under Xvfb and a private D-Bus session: without a display it restarts itself under
// dbus-run-session and xvfb-run.

#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int Runs = 20;

double Now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string ProgramBeside(const char* relative)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    exe[n] = 0;
    std::string dir(exe);
    dir.erase(dir.rfind('/') + 1);
    return dir + relative;
}

struct CLaunch {
    double firstFrameSeconds;  // spawn to the end of the first frame
    double coreJoinSeconds;
};

// Spawns Orvane with the launch check and reads its line; nullopt when it failed.
std::optional<CLaunch> LaunchOnce(const std::string& orvane, const std::vector<std::string>& env)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {orvane, "-OVLaunchCheck", "1"};
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The given variables replace inherited ones of the same name.
    std::vector<std::string> environment(env.begin(), env.end());
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& given : env)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == given.substr(0, given.find('=') + 1);
        if (!replaced)
            environment.push_back(*e);
    }
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const double spawned = Now();
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (started != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[512];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double frameMs = 0, joinMs = 0, monotonic = 0;
    const size_t at = out.find("launch first-frame");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at, "launch first-frame %lf ms core-join %lf ms monotonic %lf", &frameMs, &joinMs,
                    &monotonic) != 3)
        return std::nullopt;
    return CLaunch {monotonic - spawned, joinMs / 1000};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The peer: vim on an empty file, spawn to exit; the median of Runs runs, measured once.
double VimMedianSeconds()
{
    static const double median = [] {
        if (!ov::bench::HaveProgram("vim"))
            return 0.0;
        const std::string empty = (ov::bench::ScratchFolder() / "empty.txt").string();
        std::ofstream(empty).flush();
        std::vector<double> times;
        for (int i = 0; i < Runs; ++i) {
            const double begin = Now();
            ov::bench::RunQuiet({"vim", "-u", "NONE", "-es", "-c", "q", empty});
            times.push_back(Now() - begin);
        }
        return Median(times);
    }();
    return median;
}

// state.range(0): 1 with the core started ahead, 0 after a start that crashed (the entry
// then skips the ahead start); state.range(1): 1 for the cairo renderer.
void BM_Startup(benchmark::State& state)
{
    const std::string orvane = ProgramBeside("../bin/Orvane");
    const std::filesystem::path home = ov::bench::ScratchFolder() / "home";
    const std::filesystem::path record = home / "state/orvane/CrashReport.txt";
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_STATE_HOME=" + (home / "state").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string()};
    if (state.range(1))
        env.push_back("GSK_RENDERER=cairo");
    // A warm-up run fills the page cache and the font caches.
    LaunchOnce(orvane, env);
    std::vector<double> frames, joins;
    for (auto _ : state) {
        if (!state.range(0)) {
            std::filesystem::create_directories(record.parent_path());
            std::ofstream(record) << "Crash time: 1\nPhase: launch (bench)\n";
        }
        const std::optional<CLaunch> launch = LaunchOnce(orvane, env);
        if (!launch) {
            state.SkipWithError("Orvane did not report its first frame");
            break;
        }
        state.SetIterationTime(launch->firstFrameSeconds);
        frames.push_back(launch->firstFrameSeconds);
        joins.push_back(launch->coreJoinSeconds);
    }
    const double vim = VimMedianSeconds();
    state.counters["median_ms"] = Median(frames) * 1000;
    state.counters["core_join_ms"] = Median(joins) * 1000;
    state.counters["vim_ms"] = vim * 1000;
    state.counters["ratio_to_vim"] = vim > 0 ? Median(frames) / vim : 0;
}
BENCHMARK(BM_Startup)
    ->ArgNames({"ahead", "cairo"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(Runs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_VimEmptyFile(benchmark::State& state)
{
    const std::string empty = (ov::bench::ScratchFolder() / "empty.txt").string();
    std::ofstream(empty).flush();
    if (!ov::bench::HaveProgram("vim")) {
        state.SkipWithError("vim is not installed");
        return;
    }
    for (auto _ : state) {
        const double begin = Now();
        ov::bench::RunQuiet({"vim", "-u", "NONE", "-es", "-c", "q", empty});
        state.SetIterationTime(Now() - begin);
    }
}
BENCHMARK(BM_VimEmptyFile)->Iterations(Runs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "startup_bench"); status >= 0)
        return status;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

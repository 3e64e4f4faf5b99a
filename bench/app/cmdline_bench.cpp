// The terminal command's parsing side: OVCommandLineParseMain over 10,000 file arguments
// (output written to /dev/null), the same as a process (spawn of Orvane --parse-command-line
// to its exit, when the program is built), and the request composed for 10,000 existing
// files (absolute paths, an "open" URL each, one stat each). With a display, the wrapper
// bin/orvane handing a file to a running editor: spawn of "orvane /l 5 f.txt" to the
// editor's trace line "open <path>". Files, the editor's settings and its own session bus
// live in a private temporary folder under the build tree, removed at the end. No peer: no
// other editor ships a comparable parser, and vim has no client-server build here.

#include "app/shell/cmdline/command_line_request.h"
#include "app/shell/cmdline/command_line_tool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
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

// A program of the build tree, relative to this program's folder.
std::string ProgramBeside(const char* relative)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string path(exe, size_t(n));
    path.erase(path.rfind('/') + 1);
    return path + relative;
}

std::string OrvaneBeside()
{
    return ProgramBeside("../bin/Orvane");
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

double Now()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A spawned program: standard output to a pipe read line by line (or to /dev/null),
// standard error to the given file (or to /dev/null), the given variables replacing
// inherited ones of the same name.
class CProcess {
public:
    CProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, bool readOutput,
             const std::string& folder = {}, const std::string& errorFile = {})
    {
        int fds[2] = {-1, -1};
        if (readOutput && ::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (readOutput)
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> environment(env);
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& given) {
                return entry.substr(0, entry.find('=') + 1) == given.substr(0, given.find('=') + 1);
            });
            if (!replaced)
                environment.push_back(*e);
        }
        std::vector<char*> argv, envp;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (readOutput) {
            ::close(fds[1]);
            m_out = fds[0];
        }
    }
    ~CProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // The next output line that passes the test, read within the given seconds; lines before it
    // are dropped (Dropped() has them). nullopt at the time limit or the end of the output.
    template <class Test>
    std::optional<std::string> WaitForLine(Test test, double seconds)
    {
        const double end = Now() + seconds;
        m_dropped.clear();
        for (;;) {
            for (size_t eol; (eol = m_buffer.find('\n')) != std::string::npos;) {
                std::string line = m_buffer.substr(0, eol);
                m_buffer.erase(0, eol + 1);
                if (test(line))
                    return line;
                m_dropped += line + "\n";
            }
            const double left = end - Now();
            pollfd fd {m_out, POLLIN, 0};
            if (m_out < 0 || left <= 0 || ::poll(&fd, 1, int(left * 1000) + 1) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, size_t(got));
        }
    }

    // The exit status, or -1 after a signal or when the program is still running after the
    // given seconds (it is then killed).
    int Wait(double seconds)
    {
        const double end = Now() + seconds;
        int status = 0;
        pid_t done = 0;
        while (m_pid > 0 && (done = ::waitpid(m_pid, &status, WNOHANG)) == 0 && Now() < end)
            ::usleep(2000);
        if (done != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Terminate()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }

    const std::string& Dropped() const { return m_dropped; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_dropped;
};

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr int HandOverRuns = 20;

// One primary editor (-OVLaunchTrace 1) with settings, state and caches in its own folder
// and a session bus of its own, so an editor the user runs never receives the files. The
// processes end and the folder is removed with the object.
class CHandOverRun {
public:
    CHandOverRun(fs::path folder, bool cairo) : m_folder(std::move(folder)), m_cairo(cairo) {}
    ~CHandOverRun()
    {
        if (m_primary) {
            m_primary->Terminate();
            m_primary->Wait(20);
        }
        m_primary.reset();
        m_bus.reset();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    CHandOverRun(const CHandOverRun&) = delete;
    CHandOverRun& operator=(const CHandOverRun&) = delete;

    // Starts the bus and the primary; the reason when it failed, else empty.
    std::string Start(const std::string& orvane, const std::string& wrapper)
    {
        m_wrapper = wrapper;
        fs::create_directories(Files());
        // Its socket in the run's folder: a daemon that is killed leaves no file in /tmp.
        const std::string listen = "--address=unix:path=" + (m_folder / "bus").string();
        m_bus = std::make_unique<CProcess>(
            std::vector<std::string> {"dbus-daemon", "--session", "--nofork", "--print-address", listen},
            std::vector<std::string> {}, true);
        const std::optional<std::string> address =
            m_bus->WaitForLine([](const std::string& line) { return line.find('=') != std::string::npos; }, 10);
        if (!address)
            return "no session bus of its own: dbus-daemon did not start";
        m_env = {"DBUS_SESSION_BUS_ADDRESS=" + *address, "XDG_CONFIG_HOME=" + (m_folder / "config").string(),
                 "XDG_STATE_HOME=" + (m_folder / "state").string(), "XDG_CACHE_HOME=" + (m_folder / "cache").string(),
                 "XDG_DATA_HOME=" + (m_folder / "data").string()};
        if (m_cairo)
            m_env.push_back("GSK_RENDERER=cairo");
        m_primary = std::make_unique<CProcess>(std::vector<std::string> {orvane, "-OVLaunchTrace", "1"}, m_env, true,
                                               std::string(), (m_folder / "primary.err").string());
        if (!m_primary->WaitForLine([](const std::string& line) { return line == "step launch done"; }, 60))
            return "the primary editor did not finish its launch; it printed: " + m_primary->Dropped() +
                   "; its errors: " + FileText(m_folder / "primary.err");
        m_env.push_back("PWD=" + Files().string());
        return {};
    }

    // Writes a new file and times "orvane /l 5 <file>", started in the files' folder, until the
    // primary prints "open <path>"; nullopt and the reason when the file was not shown or the
    // wrapper failed.
    std::optional<double> HandOver(std::string& failure)
    {
        const std::string name = "f" + std::to_string(m_next++) + ".txt";
        std::ofstream(Files() / name) << "1\n2\n3\n4\nfive\n6\n";
        const std::string shown = "/" + name;
        const fs::path errors = m_folder / "wrapper.err";
        fs::remove(errors);
        const double begin = Now();
        CProcess terminal({m_wrapper, "/l", "5", name}, m_env, false, Files().string(), errors.string());
        const bool opened = m_primary
                                ->WaitForLine(
                                    [&](const std::string& line) {
                                        return line.rfind("open ", 0) == 0 && line.size() > shown.size() &&
                                               line.compare(line.size() - shown.size(), shown.size(), shown) == 0;
                                    },
                                    20)
                                .has_value();
        const double seconds = Now() - begin;
        const int status = terminal.Wait(20);
        if (opened && status == 0)
            return seconds;
        failure = "the running editor did not show " + name + (opened ? "" : " within 20 s") + " (wrapper status " +
                  std::to_string(status) + "); editor printed: " + m_primary->Dropped() +
                  "; wrapper's errors: " + FileText(errors) + "; editor's errors: " +
                  FileText(m_folder / "primary.err");
        return std::nullopt;
    }

private:
    fs::path Files() const { return m_folder / "files"; }

    fs::path m_folder;
    bool m_cairo;
    std::string m_wrapper;
    std::vector<std::string> m_env;
    std::unique_ptr<CProcess> m_bus, m_primary;
    int m_next = 0;
};

// The wrapper's way into a running editor: one primary per run, a new file per iteration
// (see CHandOverRun). state.range(0): 1 for the cairo renderer (no GL under Xvfb), in both
// processes. Every failure is reported after the loop, whose remaining iterations only
// count: an error elsewhere would give this repetition fewer iterations than the others,
// which the statistics refuse (they abort).
void BM_WrapperToFileShown(benchmark::State& state)
{
    const std::string orvane = OrvaneBeside(), wrapper = ProgramBeside("../bin/orvane");
    std::string failure;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        failure = "no display: run under xvfb-run -a to time the wrapper's hand-over";
    else if (::access(orvane.c_str(), X_OK) != 0 || ::access(wrapper.c_str(), X_OK) != 0)
        failure = "Orvane and bin/orvane are not built";
    std::optional<CHandOverRun> run;
    if (failure.empty()) {
        run.emplace(g_root / ("wrapper-cairo-" + std::to_string(state.range(0))), state.range(0) != 0);
        failure = run->Start(orvane, wrapper);
    }
    // A first hand-over fills the page cache with the wrapper's programs.
    if (failure.empty())
        run->HandOver(failure);
    std::vector<double> times;
    for (auto _ : state) {
        const std::optional<double> seconds = failure.empty() ? run->HandOver(failure) : std::nullopt;
        state.SetIterationTime(seconds.value_or(0));
        if (seconds)
            times.push_back(*seconds);
    }
    run.reset();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["max_ms"] = times.back() * 1000;
}
BENCHMARK(BM_WrapperToFileShown)
    ->ArgName("cairo")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(HandOverRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Under the build tree, beside the program.
    std::string pattern = ProgramBeside("cmdline-bench-XXXXXX");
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

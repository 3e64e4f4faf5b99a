// The MCP tool Find on a large log held in memory, through the client road an agent takes:
// `Orvane --mcp-server LOG` (under the run's display) reached through `orvane-mcp`, beside
// ripgrep (and grep for the count) on the same file in the same run:
// - the first page of 1,000 matches without totals, beside `rg -m 1000 -n ERROR`;
// - every page walked with startFrom until hasMore is false, beside `rg -n ERROR`;
// - the totals alone, beside `rg -c ERROR` and `grep -c ERROR` (piped);
// - the totals of a regular expression, ignoring case and matching it, beside `rg -c -i` and
//   `rg -c` of it.
// The log is `ovdoc generate --kind log` of OV_MCP_FIND_BENCH_MIB MiB (1024 when unset),
// held in memory unless OV_MCP_FIND_BENCH_IN_PLACE is set. OV_MCP_FIND_BENCH_BIN names a folder
// holding another "Orvane" and "orvane-mcp" to measure instead of the build's (an older
// build, run alternately with this one under load).
// Wall time; the editor runs in its own process. The client reads each reply with RapidJSON
// (the whole reply into a document, every string decoded in place in the kept reply buffer,
// the text item included, as a client that owns its read buffer parses) and counts
// the page's matches; the counter `client_parse_ms` is the part of a walk spent in that
// reading; `wait_answer_ms` the part from each request's write to the first bytes of its
// answer, `read_answer_ms` from those to the answer line's end. Its line reader reads into one
// buffer kept for the connection.
// The walk also reports the processor time the editor's and the relay's processes took over
// it (`editor_cpu_ms`, `relay_cpu_ms`: the run time of every thread, from the kernel's
// per-thread scheduler counts in nanoseconds) and the editor's main thread's part of it
// (`editor_main_thread_cpu_ms`: the tools' own work; the rest is the server's threads and the
// core's workers); with the walk's wall time they say how much of a core each process holds
// while a walk runs.

#include "bench/support/mcp_line_client.h"
#include "bench/support/peer_runs.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr const char* Regex = "served in +9[0-9]{2} ms";

struct CEditor {
    fs::path folder;
    fs::path log;
    pid_t editor = 0;
    pid_t relay = 0;
    int in = -1, out = -1;
    std::unique_ptr<ov::bench::CLineClient> client;
    std::string error;      ///< why the editor is not ready
    std::string callError;  ///< why the last call failed
    int calls = 0;

    std::vector<std::string> Env() const
    {
        const fs::path runtime = folder / "run";
        return {"XDG_RUNTIME_DIR=" + runtime.string(), "ORVANE_MCP_TMPDIR=" + runtime.string(),
                "XDG_CONFIG_HOME=" + (folder / "config").string(), "XDG_STATE_HOME=" + (folder / "state").string(),
                "XDG_CACHE_HOME=" + (folder / "cache").string()};
    }
    double parseSeconds = 0;  ///< time spent reading replies
    double waitSeconds = 0;   ///< from each request's write to its answer's first bytes
    double readSeconds = 0;   ///< from an answer's first bytes to its line's end
    std::string m_reply;      ///< the last reply
    fs::path aheadCounts;     ///< the editor's counts of the pages computed ahead

    /// The counts of the pages computed ahead so far (kept, used, stopped by the end of
    /// their slice); zeros from an editor that does not write them.
    std::array<double, 3> AheadCounts() const
    {
        std::array<double, 3> counts {0, 0, 0};
        std::ifstream in(aheadCounts);
        std::string word;
        for (double& count : counts)
            in >> word >> count;
        return in ? counts : std::array<double, 3> {0, 0, 0};
    }

    /// What the walks read of a page.
    struct CPage {
        bool ok = false;
        size_t matches = 0;
        bool hasMore = false;
        json startNextFrom;     ///< null when absent
        double matchCount = 0;  ///< 0 when absent
    };

    /// One Find call; its page, or ok false with callError set.
    CPage Find(json arguments)
    {
        const json call = {{"jsonrpc", "2.0"},
                           {"id", ++calls},
                           {"method", "tools/call"},
                           {"params", {{"name", "Find"}, {"arguments", std::move(arguments)}}}};
        // Kept between calls: the reply and the client's read buffer trade their storage, so
        // no page reads into fresh memory.
        std::string& reply = m_reply;
        CPage page;
        const auto sent = Clock::now();
        if (!client->RoundTrip(call.dump() + "\n", &reply)) {
            callError = "the connection was lost";
            return page;
        }
        const auto start = Clock::now();
        waitSeconds += std::chrono::duration<double>(client->FirstBytesTime() - sent).count();
        readSeconds += std::chrono::duration<double>(start - client->FirstBytesTime()).count();
        // The reply's head as it came, for a failure's message: the parse decodes the
        // strings in place.
        const std::string head = reply.substr(0, 300);
        rapidjson::Document answer;
        answer.ParseInsitu(reply.data());
        const rapidjson::Value* result = !answer.HasParseError() && answer.IsObject() && answer.HasMember("result")
                                             ? &answer["result"]
                                             : nullptr;
        const bool failed = !result || !result->IsObject() ||
                            (result->HasMember("isError") && (*result)["isError"].IsTrue()) ||
                            !result->HasMember("structuredContent") || !(*result)["structuredContent"].IsObject();
        if (failed) {
            callError = "Find failed: " + head;
            return page;
        }
        const rapidjson::Value& content = (*result)["structuredContent"];
        const bool textItem = result->HasMember("content") && (*result)["content"].IsArray() &&
                              (*result)["content"].Size() == 1 && (*result)["content"][0].IsObject() &&
                              (*result)["content"][0].HasMember("text") && (*result)["content"][0]["text"].IsString();
        if (!textItem || !content.HasMember("matches") || !content["matches"].IsArray()) {
            callError = "Find answered no matches list: " + head;
            return page;
        }
        page.ok = true;
        page.matches = content["matches"].Size();
        page.hasMore = content.HasMember("hasMore") && content["hasMore"].IsTrue();
        if (content.HasMember("startNextFrom") && content["startNextFrom"].IsObject()) {
            const rapidjson::Value& next = content["startNextFrom"];
            page.startNextFrom = {{"x", next["x"].GetInt64()}, {"y", next["y"].GetInt64()}};
        }
        if (content.HasMember("matchCount") && content["matchCount"].IsNumber())
            page.matchCount = content["matchCount"].GetDouble();
        parseSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        return page;
    }
};

/// The run time of each thread of a process so far (seconds by thread id), from
/// /proc/PID/task/*/schedstat (its first field: nanoseconds on a processor).
using CThreadTimes = std::map<std::string, double>;
CThreadTimes ThreadTimes(pid_t pid)
{
    CThreadTimes times;
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns)
            times[task.path().filename().string()] = ns / 1e9;
    }
    return times;
}

/// The processor time of process `pid` between two looks: every thread's, and its main
/// thread's (a thread that began between the looks counts from zero).
std::pair<double, double> CpuBetween(pid_t pid, const CThreadTimes& before, const CThreadTimes& after)
{
    double sum = 0, main = 0;
    for (const auto& [tid, seconds] : after) {
        const auto it = before.find(tid);
        const double spent = seconds - (it == before.end() ? 0.0 : it->second);
        sum += spent;
        if (tid == std::to_string(pid))
            main = spent;
    }
    return {sum, main};
}

CEditor& Editor()
{
    static CEditor* editor = [] {
        auto* e = new CEditor;
        // Under TMPDIR when set: the log is large, and a folder in the build tree keeps it off
        // the machine's shared temporary folder.
        std::string pattern = (fs::temp_directory_path() / "ov-mcp-find-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        e->folder = pattern;
        fs::create_directories(e->folder / "run");
        fs::permissions(e->folder / "run", fs::perms::owner_all);
        // The log is held in memory: without these options a file of 300 MiB or more is read
        // in place from the file (OV_MCP_FIND_BENCH_IN_PLACE=1 measures that road).
        fs::create_directories(e->folder / "config" / "orvane");
        if (!std::getenv("OV_MCP_FIND_BENCH_IN_PLACE")) {
            std::ofstream options(e->folder / "config" / "orvane" / "options.json");
            options << R"({"UseFileBased": 0, "TempFileSize": 1048576})";
        }
        std::atexit([] {
            CEditor& s = Editor();
            if (s.relay > 0) {
                ::close(s.in);
                ::close(s.out);
                ::waitpid(s.relay, nullptr, 0);
            }
            if (s.editor > 0) {
                // The first signal of an editor for agents quits when nothing is edited.
                ::kill(s.editor, SIGTERM);
                ::waitpid(s.editor, nullptr, 0);
            }
            std::error_code ignored;
            fs::remove_all(s.folder, ignored);
        });
        const char* mib = std::getenv("OV_MCP_FIND_BENCH_MIB");
        e->log = e->folder / "bench.log";
        if (!ov::bench::RunQuiet({OV_OVDOC, "generate", e->log.string(), "--size", mib ? mib : "1024", "--kind", "log"})) {
            e->error = "ovdoc could not generate the log";
            return e;
        }
        if (!std::getenv("DISPLAY")) {
            e->error = "no display: run under xvfb-run -a";
            return e;
        }
        const char* bin = std::getenv("OV_MCP_FIND_BENCH_BIN");
        const std::string orvane = bin ? (fs::path(bin) / "Orvane").string() : std::string(OV_ORVANE);
        const std::string relay = bin ? (fs::path(bin) / "orvane-mcp").string() : std::string(OV_RELAY_PROGRAM);
        e->aheadCounts = e->folder / "ahead-counts.txt";
        e->editor = ov::bench::Spawn({orvane, "--mcp-server", "-OVMcpFindAheadCounts", e->aheadCounts.string(),
                                      e->log.string()},
                                     e->Env(), nullptr, nullptr);
        const fs::path socket = e->folder / "run" / "orvane" / "orvane-mcp-v1.sock";
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!fs::exists(socket) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(socket)) {
            e->error = "the editor did not listen";
            return e;
        }
        e->relay = ov::bench::Spawn({relay}, e->Env(), &e->in, &e->out);
        e->client = std::make_unique<ov::bench::CLineClient>(e->out, e->in);
        const std::string initialize =
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"b","version":"1"}}})"
            "\n";
        if (!e->client->RoundTrip(initialize)) {
            e->error = "the relay did not answer";
            return e;
        }
        // The call waits until the log is read; it must be the document searched.
        const CEditor::CPage page = e->Find({{"findString", "ERROR"}, {"maxMatches", 1}, {"getTotalCount", false}});
        if (!page.ok)
            e->error = e->callError;
        else if (page.matches == 0)
            e->error = "the log is not the editor's active document";
        return e;
    }();
    return *editor;
}

bool Ready(benchmark::State& state)
{
    CEditor& e = Editor();
    if (!e.error.empty())
        state.SkipWithError(e.error.c_str());
    return e.error.empty();
}

void BM_FirstPageWithoutTotals(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state) {
        const CEditor::CPage page = Editor().Find({{"findString", "ERROR"}, {"getTotalCount", false}});
        if (!page.ok || page.matches != 1000) {
            state.SkipWithError(!page.ok ? Editor().callError.c_str() : "the page does not hold 1000 matches");
            return;
        }
    }
}
BENCHMARK(BM_FirstPageWithoutTotals)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WalkEveryPage(benchmark::State& state)
{
    if (!Ready(state))
        return;
    uint64_t matches = 0, pages = 0;
    double parse = 0, wait = 0, read = 0;
    std::array<double, 3> ahead {0, 0, 0};
    double editorCpu = 0, relayCpu = 0, mainThreadCpu = 0;
    for (auto _ : state) {
        json arguments = {{"findString", "ERROR"}, {"getTotalCount", false}};
        const CThreadTimes editorBefore = ThreadTimes(Editor().editor), relayBefore = ThreadTimes(Editor().relay);
        matches = pages = 0;
        const double parsedBefore = Editor().parseSeconds;
        const double waitedBefore = Editor().waitSeconds, readBefore = Editor().readSeconds;
        const std::array<double, 3> aheadBefore = Editor().AheadCounts();
        for (;;) {
            const CEditor::CPage page = Editor().Find(arguments);
            if (!page.ok) {
                state.SkipWithError(Editor().callError.c_str());
                return;
            }
            matches += page.matches;
            ++pages;
            if (!page.hasMore)
                break;
            arguments["startFrom"] = page.startNextFrom;
        }
        std::tie(editorCpu, mainThreadCpu) = CpuBetween(Editor().editor, editorBefore, ThreadTimes(Editor().editor));
        relayCpu = CpuBetween(Editor().relay, relayBefore, ThreadTimes(Editor().relay)).first;
        parse = Editor().parseSeconds - parsedBefore;
        wait = Editor().waitSeconds - waitedBefore;
        read = Editor().readSeconds - readBefore;
        const std::array<double, 3> aheadAfter = Editor().AheadCounts();
        for (size_t i = 0; i < ahead.size(); ++i)
            ahead[i] = aheadAfter[i] - aheadBefore[i];
    }
    // The pages computed ahead and kept, the pages answered from them, and the pages that
    // needed more than one slice (never computed ahead).
    state.counters["ahead_kept"] = ahead[0];
    state.counters["ahead_used"] = ahead[1];
    state.counters["ahead_stopped"] = ahead[2];
    state.counters["matches"] = double(matches);
    state.counters["pages"] = double(pages);
    state.counters["client_parse_ms"] = parse * 1000;
    state.counters["wait_answer_ms"] = wait * 1000;
    state.counters["read_answer_ms"] = read * 1000;
    state.counters["editor_cpu_ms"] = editorCpu * 1000;
    state.counters["relay_cpu_ms"] = relayCpu * 1000;
    state.counters["editor_main_thread_cpu_ms"] = mainThreadCpu * 1000;
}
BENCHMARK(BM_WalkEveryPage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void Totals(benchmark::State& state, json arguments)
{
    if (!Ready(state))
        return;
    arguments["maxMatches"] = 0;
    double count = 0;
    for (auto _ : state) {
        const CEditor::CPage page = Editor().Find(arguments);
        if (!page.ok) {
            state.SkipWithError(Editor().callError.c_str());
            return;
        }
        count = page.matchCount;
    }
    state.counters["matches"] = count;
}

void BM_Totals(benchmark::State& state)
{
    Totals(state, {{"findString", "ERROR"}});
}
BENCHMARK(BM_Totals)->UseRealTime()->Unit(benchmark::kMillisecond);

// Argument 0 ignores case (the tool's default; its peer `rg -c -i`), 1 matches case as
// `rg -c` does.
void BM_RegexTotals(benchmark::State& state)
{
    Totals(state, {{"findString", Regex}, {"FLAG_FIND_REG_EXP", true}, {"FLAG_FIND_CASE", state.range(0) != 0}});
}
BENCHMARK(BM_RegexTotals)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The peers on the same log (the editor's file, made in the first benchmark that asks).
void Peer(benchmark::State& state, const std::vector<std::string>& command)
{
    if (!Ready(state))
        return;
    ov::bench::TimePeer(state, command, [] { return Editor().log.string(); });
}
void BM_PeerRgFirstThousand(benchmark::State& state)
{
    Peer(state, {"rg", "-m", "1000", "-n", "ERROR"});
}
BENCHMARK(BM_PeerRgFirstThousand)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PeerRgEveryLine(benchmark::State& state)
{
    Peer(state, {"rg", "-n", "ERROR"});
}
BENCHMARK(BM_PeerRgEveryLine)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PeerRgCount(benchmark::State& state)
{
    Peer(state, {"rg", "-c", "ERROR"});
}
BENCHMARK(BM_PeerRgCount)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PeerGrepCount(benchmark::State& state)
{
    // Piped: GNU grep stops at its first match when its output is /dev/null.
    Peer(state, {"sh", "-c", "grep -c ERROR \"$0\" | cat"});
}
BENCHMARK(BM_PeerGrepCount)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PeerRgRegexCount(benchmark::State& state)
{
    Peer(state, {"rg", "-c", Regex});
}
BENCHMARK(BM_PeerRgRegexCount)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_PeerRgRegexCountIgnoringCase(benchmark::State& state)
{
    Peer(state, {"rg", "-c", "-i", Regex});
}
BENCHMARK(BM_PeerRgRegexCountIgnoringCase)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

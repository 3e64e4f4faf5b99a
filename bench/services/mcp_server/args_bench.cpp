// The tool catalogue and argument reading: building the published list from nothing, a
// tools/list "tools" array from the cached text, reading a 13-key "Find" call (from a parsed
// object and from its JSON-RPC line) and a "RunMacro" line with a 1 MiB inline script.

#include "services/mcp_server/args.h"
#include "services/mcp_server/tools.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using nlohmann::json;
namespace args = api::mcp_server::args;
namespace tools = api::mcp_server::tools;

// The published list as the once-guard builds it: the generated schemas with their timeouts.
void BM_BuildToolsFromNothing(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<tools::Tool> list = tools::build_tools();
        for (tools::Tool& tool : list)
            tool.input_schema = tools::with_timeout_seconds(tool.input_schema, tools::default_timeout_seconds(tool.name));
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_BuildToolsFromNothing)->Unit(benchmark::kMicrosecond);

// Serialising the whole list once, as the cached "tools" text is made.
void BM_SerializeToolsArray(benchmark::State& state)
{
    const auto& list = tools::TOOLS();
    for (auto _ : state) {
        json array = json::array();
        for (const tools::Tool& tool : list)
            array.push_back(tools::tool_to_json(tool));
        std::string text = array.dump();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_SerializeToolsArray)->Unit(benchmark::kMicrosecond);

// A tools/list reply around the cached array text.
void BM_ToolsListFromCachedText(benchmark::State& state)
{
    const std::string& text = tools::tools_array_text();
    for (auto _ : state) {
        std::string reply;
        reply.reserve(text.size() + 64);
        reply += "{\"id\":12,\"jsonrpc\":\"2.0\",\"result\":{\"tools\":";
        reply += text;
        reply += "}}\n";
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["array_bytes"] = double(text.size());
}
BENCHMARK(BM_ToolsListFromCachedText)->Unit(benchmark::kMicrosecond);

const char* const FindArguments =
    R"({"filepath":"/d/big.csv","findString":"needle","FLAG_FIND_CASE":true,)"
    R"("FLAG_FIND_EXTRACT":false,"FLAG_FIND_FUZZY":false,"FLAG_FIND_NO_OVERLAP":true,"FLAG_FIND_ONLY_WORD":false,)"
    R"("FLAG_FIND_REG_EXP":false,"FLAG_FIND_SELECT_ALL":false,"FLAG_FIND_SEL_ONLY":false,)"
    R"("startFrom":{"x":12,"y":7001},"maxMatches":500,"getTotalCount":true})";

std::string FindLine()
{
    return std::string(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"Find","arguments":)") +
           FindArguments + "}}";
}

// The copy alone, to subtract from the next figure: the reader consumes its object.
void BM_CopyFindObject(benchmark::State& state)
{
    const json object = json::parse(FindArguments);
    for (auto _ : state) {
        json copy = object;
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_CopyFindObject);

void BM_ParseArgsFindObject(benchmark::State& state)
{
    const json object = json::parse(FindArguments);
    for (auto _ : state) {
        auto parsed = args::parse_args("Find", object, "toolcall_01jf3m6c0000000000000000");
        if (parsed.index() != 0)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(&parsed);
    }
}
BENCHMARK(BM_ParseArgsFindObject);

// From the JSON-RPC line to the request, as a session reads it.
void ReadCallLine(benchmark::State& state, const std::string& line)
{
    for (auto _ : state) {
        json message = json::parse(line);
        json& params = message["params"];
        const std::string name = params["name"].get<std::string>();
        auto parsed = args::parse_args(name, std::move(params["arguments"]), "toolcall_01jf3m6c0000000000000000");
        if (parsed.index() != 0)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(&parsed);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * line.size()));
    state.counters["line_bytes"] = double(line.size());
}

void BM_ParseFindLine(benchmark::State& state) { ReadCallLine(state, FindLine()); }
BENCHMARK(BM_ParseFindLine);

// The arguments object alone as text (no JSON-RPC envelope) to the request.
void BM_ParseFindArgumentsText(benchmark::State& state)
{
    const std::string text = FindArguments;
    for (auto _ : state) {
        auto parsed = args::parse_args("Find", json::parse(text), "toolcall_01jf3m6c0000000000000000");
        if (parsed.index() != 0)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(&parsed);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_ParseFindArgumentsText);

// A script of printable text with escapes that the parser must undo (quotes, backslashes,
// line breaks) and some non-ASCII, from a fixed seed.
std::string RunMacroLine(size_t scriptBytes)
{
    std::mt19937 rng(60108);
    std::string escaped;
    size_t bytes = 0;
    while (bytes < scriptBytes) {
        const uint32_t pick = rng() % 100;
        if (pick < 88) {
            escaped += char('a' + rng() % 26);
            bytes += 1;
        } else if (pick < 93) {
            escaped += "\\n";
            bytes += 1;
        } else if (pick < 96) {
            escaped += "\\\"";
            bytes += 1;
        } else if (bytes + 2 <= scriptBytes) {
            escaped += "\xC3\xA9";
            bytes += 2;
        }
    }
    return R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"RunMacro","arguments":{"inlineScript":")" +
           escaped + R"(","timeoutSeconds":30}}})";
}

void BM_ParseRunMacroLine1MiB(benchmark::State& state) { ReadCallLine(state, RunMacroLine(1048576)); }
BENCHMARK(BM_ParseRunMacroLine1MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

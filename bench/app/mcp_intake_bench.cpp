// The editor's intake of one MCP tool call whose request carries a text of 16 MiB (the most a
// request may carry), in one run: the record the server holds, read in place for the call,
// beside a record the server does not hold, copied for the call as every call's was before.
// The tool stands in: it reads the text's length and answers it, so the figures are the
// intake's own (the post, the queue, the call's hold or copy, the answer). Compare the two
// rows' times as a ratio; bytes_per_second counts the text.

#include "app/documents/main_queue.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/mcp_server.h"
#include "app/mcp/tool_runner.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t TextBytes = size_t(16) << 20;

void BM_CallWithALargeText(benchmark::State& state)
{
    const bool held = state.range(0) != 0;
    OVMcpResetForTest();
    std::vector<std::function<void()>> posted;
    OVSetMainPoster([&](std::function<void()> work) { posted.push_back(std::move(work)); });
    const COVMcpBridgeCalls savedBridge = OVMcpBridgeCalls();
    const COVMcpHost savedHost = OVMcpToolHost();
    const OVMcpToolRunnerFn savedRunner = OVMcpToolRunner();
    auto record = std::make_shared<api::McpRequest>();
    record->id = "toolcall_00000000000000000000000001";
    record->kind = api::McpToolKind::Echo;
    record->echo.message.assign(TextBytes, 'x');
    uint64_t answered = 0;
    COVMcpBridgeCalls& bridge = OVMcpBridgeCalls();
    bridge.isCancelled = [](std::string_view) { return false; };
    bridge.submit = [&](std::string_view, api::McpResultCpp result) { answered += result.echo.count; };
    bridge.holdRequest = [&](std::string_view) -> std::shared_ptr<const api::McpRequest> {
        return held ? record : nullptr;
    };
    OVMcpToolHost().activeDocument = [] { return std::shared_ptr<COVDocument>(); };
    OVMcpToolHost().window = [](const COVDocument&) -> GtkWindow* { return nullptr; };
    OVMcpToolRunner() = [](const api::McpRequest& request, std::shared_ptr<COVDocument>, OVMacroHost&) {
        api::McpResultCpp result;
        result.kind = request.kind;
        result.echo.count = request.echo.message.size();
        return result;
    };
    for (auto _ : state) {
        OrvaneMcpPost(record.get());
        std::vector<std::function<void()>> work;
        work.swap(posted);
        for (std::function<void()>& one : work)
            one();
    }
    benchmark::DoNotOptimize(answered);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TextBytes));
    OVMcpToolRunner() = savedRunner;
    OVMcpToolHost() = savedHost;
    OVMcpBridgeCalls() = savedBridge;
    OVSetMainPoster(nullptr);
    OVMcpResetForTest();
    if (answered != uint64_t(state.iterations()) * TextBytes)
        state.SkipWithError("a call was not answered with its text's length");
}
BENCHMARK(BM_CallWithALargeText)->ArgName("held")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

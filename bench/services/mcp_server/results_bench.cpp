// Tool results: the MCP reply of a large "GetLinesRange" answer (the object written once,
// its text reused for the text item), the chat text of a full "Find" page, and the call
// result the editor writes ahead for a page of 1,000 short matches of a log (each match's
// text "ERROR").
// Inputs come from fixed seeds; the vector kernels are selected as the editor does at start.

#include "core/runtime/kernels/kernel_table.h"
#include "services/ffi/strings.h"
#include "services/mcp_server/results.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

namespace results = api::mcp_server::results;

// UTF-16 text of count units: mostly ASCII words and punctuation (quotes and line breaks
// included, so the reply escapes them twice), with Latin, CJK and emoji (surrogate pairs).
std::u16string MixedText(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::u16string text;
    text.reserve(count + 1);
    while (text.size() < count) {
        const uint32_t pick = rng() % 100;
        if (pick < 54)
            text += char16_t(u'a' + rng() % 26);
        else if (pick < 60)
            text += u" \n\"\\,.\t"[rng() % 7];
        else if (pick < 75)
            text += char16_t(0x00C0 + rng() % 0x140);
        else if (pick < 96)
            text += char16_t(0x4E00 + rng() % 0x5000);
        else if (text.size() + 2 <= count)
            text += {char16_t(0xD83D), char16_t(0xDE00 + rng() % 0x40)};
    }
    return text;
}

api::McpResultCpp LinesRangeResult()
{
    api::McpResultCpp r;
    r.kind = api::McpToolKind::GetLinesRange;
    r.get_lines_range.text = api::string_from_utf16_lossy(MixedText(1000000, 60106));
    r.get_lines_range.start_line = 0;
    r.get_lines_range.end_line = 41230;
    r.get_lines_range.document_line_count = 1000000;
    r.get_lines_range.has_more = true;
    r.get_lines_range.end_char = {true, 17};
    r.get_lines_range.text_mode = "text";
    return r;
}

api::McpResultCpp FindPageResult()
{
    api::McpResultCpp r;
    r.kind = api::McpToolKind::Find;
    r.find_page.match_count = {true, 52000};
    r.find_page.matched_lines = {true, 48000};
    for (uint64_t i = 0; i < 1000; ++i)
        r.find_page.matches.push_back({i * 7 + 1, api::string_from_utf16_lossy(MixedText(100, uint32_t(i))), {}});
    r.find_page.start_next_from = {true, {12, 7001}};
    r.find_page.has_more = true;
    return r;
}

void BM_LinesRangeReply(benchmark::State& state)
{
    const api::McpResultCpp r = LinesRangeResult();
    size_t replyBytes = 0;
    for (auto _ : state) {
        const results::CallToolResult call = results::to_call_tool_result(r);
        std::string reply;
        results::AppendCallToolResult(reply, call);
        replyBytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * r.get_lines_range.text.size()));
    state.counters["text_bytes"] = double(r.get_lines_range.text.size());
    state.counters["reply_bytes"] = double(replyBytes);
}

// The same reply built and dumped entirely by the JSON library (the object dumped once for
// the text item and again inside the reply), for comparison; the reply bytes must match.
void BM_LinesRangeReplyLibraryDump(benchmark::State& state)
{
    const api::McpResultCpp r = LinesRangeResult();
    size_t replyBytes = 0;
    for (auto _ : state) {
        nlohmann::json obj = *results::result_to_json(r);
        const auto replace = nlohmann::json::error_handler_t::replace;
        nlohmann::json reply = {{"content", {{{"text", obj.dump(-1, ' ', false, replace)}, {"type", "text"}}}},
                                {"isError", false},
                                {"structuredContent", std::move(obj)}};
        const std::string text = reply.dump(-1, ' ', false, replace);
        replyBytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * r.get_lines_range.text.size()));
    state.counters["reply_bytes"] = double(replyBytes);
}

void BM_LinesRangeChatJson(benchmark::State& state)
{
    const api::McpResultCpp r = LinesRangeResult();
    for (auto _ : state) {
        const std::string chat = api::mcp_result_chat_json(r);
        benchmark::DoNotOptimize(chat.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * r.get_lines_range.text.size()));
}

void BM_FindPageChatJson(benchmark::State& state)
{
    const api::McpResultCpp r = FindPageResult();
    size_t chatBytes = 0;
    for (auto _ : state) {
        const std::string chat = api::mcp_result_chat_json(r);
        chatBytes = chat.size();
        benchmark::DoNotOptimize(chat.data());
    }
    state.counters["chat_bytes"] = double(chatBytes);
}

void BM_FindPageWrittenAhead(benchmark::State& state)
{
    api::FindPageResultCpp page;
    for (uint64_t i = 0; i < 1000; ++i)
        page.matches.push_back({1000000 + i * 8, "ERROR", {}});
    page.start_next_from = {true, {1, 1008001}};
    page.has_more = true;
    size_t replyBytes = 0;
    for (auto _ : state) {
        const std::string reply = results::FindPageCallResultText(page);
        replyBytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["reply_bytes"] = double(replyBytes);
}

} // namespace

BENCHMARK(BM_FindPageWrittenAhead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinesRangeReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesRangeReplyLibraryDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesRangeChatJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPageChatJson)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    ov::SetVectorKernels();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

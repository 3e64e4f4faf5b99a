// The relay's look into an editor's reply: the one-pass walk (classify_line) beside the
// reader's parse of a copy (classify_line_by_reader) over the same line, on a page of find
// matches, a Find call's result with its text item, a reply full of numbers with fractions and a reply of non-ASCII text.

#include "services/mcp_socket/lines.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using mcp_socket::classify_line;
using mcp_socket::classify_line_by_reader;
using mcp_socket::LineInfo;

// A page of 1000 matches as the Find tool answers it.
std::string FindPageReply()
{
    std::string line = R"({"jsonrpc":"2.0","id":17,"result":{"structuredContent":{"matches":[)";
    for (int k = 0; k < 1000; ++k) {
        if (k > 0)
            line += ',';
        line += R"({"line_start":)" + std::to_string(1000 + k * 7) + R"(,"text":"2026-12-31 error: request )" +
                std::to_string(k) + R"( failed \"timeout\"","groups":[]})";
    }
    return line + R"(],"has_more":true,"start_next_from":{"line":8000,"column":1}}}})";
}

// A Find call's result as the server writes it: the page's text item (the page's compact
// JSON as a string, an escaped quote every few units) beside its structured content.
std::string FindCallReply()
{
    std::string page = R"({"hasMore":true,"matches":[)";
    for (int k = 0; k < 1000; ++k) {
        if (k > 0)
            page += ',';
        page += R"({"lineStart":)" + std::to_string(1000000 + k * 8) + R"(,"text":"ERROR"})";
    }
    page += R"(],"startNextFrom":{"x":1,"y":1008001}})";
    std::string literal;
    for (const char c : page) {
        if (c == '"' || c == '\\')
            literal += '\\';
        literal += c;
    }
    return R"({"id":17,"jsonrpc":"2.0","result":{"content":[{"text":")" + literal +
           R"(","type":"text"}],"isError":false,"structuredContent":)" + page + "}}";
}

// 100,000 numbers like 12.25.
std::string NumberReply()
{
    std::string line = R"({"jsonrpc":"2.0","id":18,"result":{"values":[)";
    for (int k = 0; k < 100000; ++k) {
        if (k > 0)
            line += ',';
        line += std::to_string(k % 100) + "." + std::to_string(10 + k % 90);
    }
    return line + "]}}";
}

// 300 KB of three-byte UTF-8 in one string.
std::string NonAsciiReply()
{
    std::string text;
    for (int k = 0; k < 100000; ++k)
        text += "\xE2\x82\xAC";
    return R"({"jsonrpc":"2.0","id":19,"result":{"text":")" + text + R"("}})";
}

template <LineInfo (*TClassify)(std::string_view)>
void Run(benchmark::State& state, const std::string& line)
{
    for (auto _ : state) {
        LineInfo info = TClassify(line);
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

void BM_WalkFindPage(benchmark::State& state) { Run<classify_line>(state, FindPageReply()); }
void BM_ReaderFindPage(benchmark::State& state) { Run<classify_line_by_reader>(state, FindPageReply()); }
void BM_WalkFindCall(benchmark::State& state) { Run<classify_line>(state, FindCallReply()); }
void BM_ReaderFindCall(benchmark::State& state) { Run<classify_line_by_reader>(state, FindCallReply()); }
void BM_WalkNumbers(benchmark::State& state) { Run<classify_line>(state, NumberReply()); }
void BM_ReaderNumbers(benchmark::State& state) { Run<classify_line_by_reader>(state, NumberReply()); }
void BM_WalkNonAscii(benchmark::State& state) { Run<classify_line>(state, NonAsciiReply()); }
void BM_ReaderNonAscii(benchmark::State& state) { Run<classify_line_by_reader>(state, NonAsciiReply()); }

BENCHMARK(BM_WalkFindPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderFindPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkFindCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderFindCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkNumbers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderNumbers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkNonAscii)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderNonAscii)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

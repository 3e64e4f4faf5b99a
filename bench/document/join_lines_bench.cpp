// The join of lines over lines in memory beside its peer in the same run: 10^6 paragraphs
// of two lines (20 to 80 units each) with an empty line between them, joined by runs (mode
// 0, Delete Wrap Line Breaks) and every line with the separator ", " (mode 2, the replace
// of a line feed). The peer rebuilds the same joined lines into one std::u16string (the
// least any join must copy). The document is filled before timing; the ratio of a join to
// its peer is the figure to read.

#include "bench/support/bench_main.h"
#include "core/document/doc_core.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t Paragraphs = 1000000;

const std::vector<std::u16string>& Lines()
{
    static const std::vector<std::u16string> lines = [] {
        std::mt19937_64 random(20261229);
        std::vector<std::u16string> out;
        out.reserve(size_t(Paragraphs) * 3);
        for (int64_t p = 0; p < Paragraphs; ++p) {
            for (int k = 0; k < 2; ++k) {
                std::u16string line(size_t(20 + random() % 61), u'a');
                for (char16_t& c : line)
                    c = char16_t(u'a' + random() % 26);
                out.push_back(std::move(line));
            }
            out.emplace_back();
        }
        return out;
    }();
    return lines;
}

std::unique_ptr<CDocCore> FilledDoc()
{
    std::u16string text;
    for (const std::u16string& line : Lines())
        text += line + u"\n";
    auto doc = std::make_unique<CDocCore>();
    if (!doc->m_aLines.InsertRange(0, 1))
        return nullptr;
    doc->RecordAt(0)->m_pText = &EmptyStrStruct;
    CPointU pos{0, 0};
    CDocCore::CInsertOptions options;
    options.m_pEnd = text.data() + text.size();
    if (doc->InsertStringLogical(pos, text.c_str(), false, false, true, 0, 0, options) != ov::S_OK)
        return nullptr;
    return doc;
}

void BM_Join(benchmark::State& state, uint32_t mode, std::u16string separator)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CDocCore> doc = FilledDoc();
        if (!doc) {
            state.SkipWithError("filling failed");
            break;
        }
        CPointU end{0, doc->GetLineCount() - 1};
        state.ResumeTiming();
        const ov::HRESULT hr = doc->JoinLinesSub(0, end, mode, separator);
        state.PauseTiming();
        if (hr != ov::S_OK) {
            state.SkipWithError(("join failed " + std::to_string(uint32_t(hr))).c_str());
            break;
        }
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Lines().size()));
}
BENCHMARK_CAPTURE(BM_Join, runs, 0, u"")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Join, every_line_with_separator, 2, u", ")->Unit(benchmark::kMillisecond);

// The peer: the joined lines of a mode rebuilt into one string.
void BM_PlainRebuild(benchmark::State& state, bool everyLine)
{
    const std::vector<std::u16string>& lines = Lines();
    for (auto _ : state) {
        std::u16string out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (everyLine && i > 0)
                out += u", ";
            else if (!everyLine && lines[i].empty())
                out += u'\n';
            out += lines[i];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
}
BENCHMARK_CAPTURE(BM_PlainRebuild, runs, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainRebuild, every_line_with_separator, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithCore(argc, argv);
}

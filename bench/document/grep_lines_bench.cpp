// Find-in-files result lines, one run, fixed seed: 10 M format-0 lines (100-unit texts,
// 40-unit paths) written into a results document in memory against formatting the same
// lines into one std::u16string, and into the temporary line file against write() of the
// same UTF-16 bytes; context emission (2 lines before and after) over 1 M matches against the
// emission without context; tag jump's parser over 10 M result lines against a plain scan
// of them for "): ". "--mib N" is not used; OV_GREP_LINES sets another line count.

#include "bench/support/bench_files.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/doc_core.h"
#include "core/document/grep/grep_data.h"
#include "core/document/grep/grep_format.h"
#include "core/document/grep/grep_result_lines.h"
#include "core/document/grep/grep_write_lines.h"
#include "core/search/tag_pos.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

int64_t LineCount()
{
    const char* text = std::getenv("OV_GREP_LINES");
    const int64_t n = text ? std::atoll(text) : 0;
    return n > 0 ? n : 10'000'000;
}

constexpr int Pool = 1024;

// Result lines of a run: texts and paths from a seeded pool, one path per 100 lines.
struct CLines {
    CLines()
    {
        std::mt19937 random(20261229);
        for (int i = 0; i < Pool; ++i) {
            std::u16string text(100, u'a'), path(40, u'p');
            for (char16_t& c : text)
                c = char16_t(u' ' + random() % 90);
            for (size_t k = 1; k < path.size(); ++k)
                path[k] = char16_t(u'a' + random() % 26);
            path[0] = u'/';
            texts.push_back(text);
            paths.push_back(path);
        }
        const int64_t n = LineCount();
        for (int64_t i = 0; i < n; ++i) {
            const std::u16string& text = texts[size_t(i % Pool)];
            run.m_Results.Add(paths[size_t((i / 100) % Pool)].c_str(), text.data(), uint32_t(text.size()),
                              uint64_t(i % 100000), 0, false);
        }
        run.m_bSingleLine = true;
    }
    std::vector<std::u16string> texts, paths;
    CGrepData run;
};

CLines& Lines()
{
    static CLines lines;
    return lines;
}

void BM_WriteIntoDocument(benchmark::State& state)
{
    CLines& lines = Lines();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CDocCore>();
        if (state.range(0) && !doc->m_TempLineFile.Open()) {
            state.SkipWithError("no temporary line file");
            return;
        }
        lines.run.m_nOutLine = 0;
        state.ResumeTiming();
        if (GrepWriteResultLines(*doc, lines.run, lines.run.m_Results) != 0)
            state.SkipWithError("the lines were not written");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines.run.m_Results.m_nCount);
}

// The peer of the document in memory: the same lines formatted into one string.
void BM_FormatIntoString(benchmark::State& state)
{
    CLines& lines = Lines();
    for (auto _ : state) {
        std::u16string out;
        for (const CGrepResultLine& line : lines.run.m_Results.m_Lines) {
            const int64_t pathLength = 40;
            const size_t at = out.size();
            out.resize(at + size_t(GetGrepOutLineBufSize(pathLength, line.m_nLength, 0, 0, line.m_nLine)));
            out.resize(at + size_t(FormatGrepResultPrefix(out.data() + at, int64_t(out.size() - at), 0, line.m_pszPath,
                                                          pathLength, line.m_pszText, line.m_nLength, line.m_nLine, 0)));
            out += u"\r\n";
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// The peer of the line file: the formatted UTF-16 bytes written with write() in 1 MiB steps.
void BM_WriteBytes(benchmark::State& state)
{
    CLines& lines = Lines();
    std::u16string bytes;
    for (const CGrepResultLine& line : lines.run.m_Results.m_Lines) {
        bytes += line.m_pszPath;
        bytes += u"(" + ov::bench::U16(std::to_string(line.m_nLine + 1)) + u"): ";
        bytes.append(line.m_pszText, line.m_nLength);
    }
    const std::string file = (ov::bench::ScratchFolder() / "lines.bin").string();
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char* p = reinterpret_cast<const char*>(bytes.data());
        size_t left = bytes.size() * 2;
        while (left > 0) {
            const ssize_t n = ::write(fd, p, std::min<size_t>(left, 1 << 20));
            if (n <= 0)
                break;
            p += n;
            left -= size_t(n);
        }
        ::close(fd);
        state.PauseTiming();
        ::unlink(file.c_str());
        state.ResumeTiming();
    }
}

// 1 M matches, one on every line (dense) or every fifth line (sparse) of one view.
void Emit(benchmark::State& state, bool context)
{
    const int64_t every = state.range(0);
    std::u16string view;
    std::vector<size_t> starts;
    for (int64_t i = 0; i < 1'000'000 * every; ++i) {
        starts.push_back(view.size());
        view += Lines().texts[size_t(i % Pool)];
        view += u'\n';
    }
    starts.push_back(view.size());
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<CGrepData>();
        run->m_nLinesBefore = context ? 2 : 0;
        run->m_nLinesAfter = context ? 2 : 0;
        run->m_pszSeparator = u"--";
        CGrepContextView<char16_t> shown{view.data(), view.data() + view.size(), u"/f", 0, -1};
        state.ResumeTiming();
        for (int64_t i = 0; i < int64_t(starts.size()) - 1; i += every) {
            const char16_t* first = view.data() + starts[size_t(i)];
            const char16_t* last = view.data() + starts[size_t(i) + 1] - 1;
            if (context)
                GrepEmitWithContextW(*run, shown, {first, last, first, last, uint64_t(i)}, run->m_Results);
            else
                GrepAddResultLineW(*run, u"/f", first, last, uint64_t(i), 0, run->m_Results);
        }
        state.counters["lines"] = double(run->m_Results.m_nCount);
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}
void BM_EmitWithContext(benchmark::State& state) { Emit(state, true); }
void BM_EmitWithoutContext(benchmark::State& state) { Emit(state, false); }

// Tag jump's parser and a plain scan for "): " over the formatted lines.
std::vector<std::u16string> Formatted()
{
    std::vector<std::u16string> out;
    for (int i = 0; i < Pool; ++i) {
        const std::u16string& path = Lines().paths[size_t(i)];
        const std::u16string& text = Lines().texts[size_t(i)];
        std::u16string line(size_t(GetGrepOutLineBufSize(40, 100, 0, 0, uint64_t(i) * 977)), u'\0');
        line.resize(size_t(FormatGrepResultPrefix(line.data(), int64_t(line.size()), 0, path.data(), 40, text.data(),
                                                  100, uint64_t(i) * 977, 0)));
        out.push_back(line);
    }
    return out;
}

void BM_ParseTagJumpLine(benchmark::State& state)
{
    const std::vector<std::u16string> lines = Formatted();
    const int64_t n = LineCount();
    CTagJump jump;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t i = 0; i < n; ++i) {
            ParseTagJumpLine(lines[size_t(i % Pool)].c_str(), true, TagLineKind::Results, jump);
            sum += jump.m_nLine;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lines_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScanForTagEnd(benchmark::State& state)
{
    const std::vector<std::u16string> lines = Formatted();
    const int64_t n = LineCount();
    for (auto _ : state) {
        size_t sum = 0;
        for (int64_t i = 0; i < n; ++i)
            sum += lines[size_t(i % Pool)].find(u"): ");
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_WriteIntoDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FormatIntoString)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WriteBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
// Three runs each, the medians compared: the first run of a program pays for the pages its
// heap touches first.
BENCHMARK(BM_EmitWithContext)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_EmitWithoutContext)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ParseTagJumpLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScanForTagEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    int64_t mib = 0;
    return ov::bench::RunWithRatios(
        argc, argv, mib,
        {{"results document in memory / one std::u16string", "BM_WriteIntoDocument/0/iterations:1",
          "BM_FormatIntoString/iterations:1", "<= 1.5"},
         {"results document in the line file / write()", "BM_WriteIntoDocument/1/iterations:1",
          "BM_WriteBytes/iterations:1", "<= 2.0"},
         {"emission with 2/2 context / without (a match on every line)", "BM_EmitWithContext/1/iterations:1/repeats:3_median",
          "BM_EmitWithoutContext/1/iterations:1/repeats:3_median", "<= 1.5"},
         {"emission with 2/2 context / without (every fifth line)", "BM_EmitWithContext/5/iterations:1/repeats:3_median",
          "BM_EmitWithoutContext/5/iterations:1/repeats:3_median", "(reported: five lines written per match)"},
         {"ParseTagJumpLine / a scan for \"): \"", "BM_ParseTagJumpLine/iterations:1", "BM_ScanForTagEnd/iterations:1",
          "(reported; lines_per_s >= 20 M)"}},
        false);
}

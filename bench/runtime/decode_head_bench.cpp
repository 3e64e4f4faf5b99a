// The encoding decision on file heads held in memory (`GrepDecodeFile`): 512 KiB heads of
// ASCII and of valid UTF-8 with the UTF-8 check alone and with the open's full detection,
// Shift-JIS, EUC-JP and ISO-2022-JP heads with the auto-select page 50932, and one decision
// per file over 100,000 heads of 50 KiB (the files of a find-in-files tree). The peer is
// iconv -f UTF-8 -t UTF-16LE over the same bytes into /dev/null, in the same run; its CPU
// time (the child's) is the counter child_cpu_s. Inputs come from a fixed seed.

#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/decode_head.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t HeadBytes = 512 * 1024;
constexpr size_t TreeHeadBytes = 50 * 1024;
constexpr int TreeFiles = 100000;
// The flags of an open with full detection (the editor's automatic detection).
constexpr uint32_t OpenFlags = DecodeGuessAll | DecodeMark | DecodeDeclared | DecodeAutoSelect;
constexpr uint32_t CheckFlags = DecodeMark | DecodeUtf8Check;

enum EKind { KindAscii, KindUtf8, KindShiftJis, KindEucJp, KindIso2022Jp };

// Lines of words: ASCII, or Japanese (kana and kanji) between ASCII words, in UTF-8 or in a
// Japanese code page.
std::string MakeHead(EKind kind, size_t bytes, uint32_t seed)
{
    std::mt19937 rng(seed);
    const char16_t kana[] = u"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u30A2\u30AB\u65E5\u672C";
    std::u16string text;
    std::string out;
    while (out.size() < bytes) {
        text.clear();
        for (int w = 0; w < 12; ++w) {
            const unsigned r = rng();
            if (kind == KindAscii || r % 3 == 0)
                for (unsigned k = 0; k < 3 + r % 6; ++k)
                    text += char16_t('a' + (r >> (k + 3)) % 26);
            else
                for (unsigned k = 0; k < 2 + r % 4; ++k)
                    text += kana[(r >> (k * 3)) % 14];
            text += u' ';
        }
        text += u'\n';
        const uint32_t page = kind == KindShiftJis ? 932 : kind == KindEucJp ? 51932 : kind == KindIso2022Jp ? 50220
                                                                                                           : 65001;
        std::string line(text.size() * 8, '\0');
        line.resize(size_t(ov::Utf16ToMultiByte(page, 0, text.data(), int(text.size()), line.data(), int(line.size()),
                                                nullptr)));
        out += line;
    }
    out.resize(bytes);
    return out;
}

const std::string& Head(EKind kind)
{
    static std::vector<std::string> heads;
    if (heads.empty())
        for (EKind k : {KindAscii, KindUtf8, KindShiftJis, KindEucJp, KindIso2022Jp})
            heads.push_back(MakeHead(k, HeadBytes, 42 + uint32_t(k)));
    return heads[size_t(kind)];
}

void BM_Decide(benchmark::State& state, EKind kind, uint32_t cpAsked, uint32_t flags)
{
    const std::string& head = Head(kind);
    uint32_t cp = 0;
    for (auto _ : state) {
        uint8_t unicode = 0, bom = 0, bigEndian = 0;
        char16_t name[80] = {};
        benchmark::DoNotOptimize(GrepDecodeFile(head.data(), int64_t(head.size()), cpAsked, flags, cp, unicode, bom,
                                                bigEndian, false, name, 80));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * head.size()));
    state.SetLabel("code page " + std::to_string(cp));
}

// One decision per file: 100,000 heads of 50 KiB, cut in turn from 64 heads of each kind.
void BM_Tree(benchmark::State& state, uint32_t flags)
{
    std::vector<std::string> heads;
    for (int i = 0; i < 64; ++i)
        heads.push_back(MakeHead(EKind(i % 5), TreeHeadBytes, 1000 + uint32_t(i)));
    for (auto _ : state) {
        for (int f = 0; f < TreeFiles; ++f) {
            const std::string& head = heads[size_t(f) % heads.size()];
            uint32_t cp = 0;
            uint8_t unicode = 0, bom = 0, bigEndian = 0;
            char16_t name[80] = {};
            benchmark::DoNotOptimize(GrepDecodeFile(head.data(), int64_t(head.size()), 65001, flags, cp, unicode,
                                                    bom, bigEndian, false, name, 80));
        }
    }
    state.counters["files"] = TreeFiles;
}

double ChildCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_Iconv(benchmark::State& state, EKind kind)
{
    const double before = ChildCpuSeconds();
    ov::bench::TimePeer(state, {"iconv", "-f", "UTF-8", "-t", "UTF-16LE"}, [kind] {
        const std::filesystem::path path = ov::bench::ScratchFolder() / ("head" + std::to_string(int(kind)));
        std::ofstream(path, std::ios::binary) << Head(kind);
        return path.string();
    });
    state.counters["child_cpu_s"] =
        benchmark::Counter(ChildCpuSeconds() - before, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations() * HeadBytes));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Decide, ascii_check, KindAscii, 65001, CheckFlags)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decide, ascii_open, KindAscii, 65001, OpenFlags)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decide, utf8_check, KindUtf8, 65001, CheckFlags)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decide, utf8_open, KindUtf8, 65001, OpenFlags)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decide, sjis_auto50932, KindShiftJis, 50932, DecodeAutoSelect | DecodeUtf8Check)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decide, eucjp_auto50932, KindEucJp, 50932, DecodeAutoSelect | DecodeUtf8Check)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decide, iso2022jp_auto50932, KindIso2022Jp, 50932, DecodeAutoSelect | DecodeUtf8Check)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decide, sjis_open, KindShiftJis, 65001, OpenFlags)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tree, check, CheckFlags)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tree, open, OpenFlags)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Iconv, ascii, KindAscii)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Iconv, utf8, KindUtf8)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    int64_t unused = 0;
    return ov::bench::RunWithRatios(argc, argv, unused,
                                    {{"ASCII head, UTF-8 check / iconv", "BM_Decide/ascii_check", "BM_Iconv/ascii/manual_time",
                                      "0.1 ms per head"},
                                     {"UTF-8 head, UTF-8 check / iconv", "BM_Decide/utf8_check", "BM_Iconv/utf8/manual_time",
                                      "0.3 ms per head"},
                                     {"ASCII head, open's detection / iconv", "BM_Decide/ascii_open",
                                      "BM_Iconv/ascii/manual_time", ""},
                                     {"UTF-8 head, open's detection / iconv", "BM_Decide/utf8_open",
                                      "BM_Iconv/utf8/manual_time", ""}},
                                    false);
}

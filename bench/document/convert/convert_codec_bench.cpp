// Percent-encoding, Base64 of cells and sorting the items of lines, whole documents in
// memory through the convert driver (fixed seed, 15 workers): percent-encoding as UTF-8
// (id 0x10008) of a text of words in lines of about 60 bytes in which 5 % of the letters
// are non-ASCII, and decoding the result (0x10006); Base64 of every cell of a
// comma-separated text of seven columns (0x1000C over cells 0 to 6) and decoding it back
// (0x1000A); the items of lines of twelve comma-separated words sorted (0x1000D) on every
// worker and on one. Peers in the same run: the parallel copy of every line of the text
// (the floor) and `base64 -w0` of the comma-separated file to /dev/null (one stream, no
// cells). The codec rows also run on one worker against the copy on one worker, the
// kernels' own cost, which a busy machine shifts less.
//
//   convert_codec_bench [--lines N] [benchmark options]     (default 17,500,000 lines, ~1 GiB)

#include "bench/support/bench_main.h"
#include "bench/support/convert_bench_doc.h"
#include "core/document/convert/convert_data.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

using ov::bench::CConvertBenchDoc;
using ov::bench::Timed;

int64_t g_nLines = 17'500'000;
int g_nCores = 15;

constexpr uint32_t EncodePercentUtf8 = 0x10008, DecodePercentUtf8 = 0x10006, EncodeBase64Utf8 = 0x1000C,
                   DecodeBase64Utf8 = 0x1000A, SortItems = 0x1000D;
/// An ascending text sort of the items.
constexpr uint32_t SortAscending = 0x84000000u;

uint64_t Next(uint64_t& s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

enum class EText { Words, Csv, Items };

/// The non-ASCII letters of the words, in UTF-8.
const char* const Special[] = {"\xC3\xA9", "\xC3\xBC", "\xC2\xA9", "\xE2\x82\xAC"};

/// The three files: words with 5 % non-ASCII letters; seven comma-separated cells of one
/// to fifteen letters; twelve comma-separated words of three to eight letters.
const std::string& TextPath(EText kind)
{
    static std::string paths[3];
    std::string& path = paths[int(kind)];
    if (!path.empty())
        return path;
    static const char* const Names[] = {"codec_words.txt", "codec_seven.csv", "codec_items.txt"};
    path = (ov::bench::ScratchFolder() / Names[int(kind)]).string();
    if (kind == EText::Words) {
        ov::bench::WriteWordLines(path, g_nLines, 0x9E3779B97F4A7C15ull, [](std::string& line, auto& next) {
            const int word = int(3 + next() % 8);
            for (int k = 0; k < word; ++k) {
                const uint64_t r = next();
                if (r % 20 == 0)
                    line += Special[(r >> 8) % 4];
                else
                    line += char('a' + (r >> 8) % 26);
            }
        });
        return path;
    }
    std::ofstream out(path, std::ios::binary);
    uint64_t s = kind == EText::Csv ? 0x2545F4914F6CDD1Dull : 0x853C49E6748FEA9Bull;
    std::string line;
    for (int64_t i = 0; i < g_nLines; ++i) {
        line.clear();
        const int cells = kind == EText::Csv ? 7 : 12;
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += ',';
            const int n = kind == EText::Csv ? int(1 + Next(s) % 15) : int(3 + Next(s) % 6);
            for (int k = 0; k < n; ++k)
                line += char('a' + Next(s) % 26);
        }
        line += '\n';
        out.write(line.data(), std::streamsize(line.size()));
    }
    return path;
}

/// The driver over the whole document, or over cells 0 to 6 of every line.
bool ConvertDoc(CConvertBenchDoc* doc, uint32_t id, int workers, bool cells, const char16_t* param, uint32_t options,
                long& changed)
{
    if (!cells && !param)
        return ov::bench::ConvertWholeDoc(doc, id, workers, changed);
    doc->m_nConvertSlotsForTest = workers;
    const int64_t last = doc->GetLineCount() - 1;
    CPointU end{cells ? 0 : doc->GetLineLength(last, true), last};
    changed = 0;
    const CPointU first{0, cells ? 0 : -1};
    const CPointU lastCell{cells ? 6 : 0, cells ? last : -1};
    return doc->DoConvert1(nullptr, {0, 0}, end, id, nullptr, nullptr, &changed, first, lastCell, nullptr, param,
                           options, u"en-US") == 0;
}

struct CRow {
    EText text;
    uint32_t first;  // converted untimed first, when not 0
    uint32_t id;
    int workers;
};

/// A conversion row on a fresh document per iteration.
void ConvertRow(benchmark::State& state, std::string name, CRow row)
{
    g_nMaxThread = g_nCores;
    const bool cells = row.text == EText::Csv;
    const char16_t* param = row.id == SortItems ? u"," : nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CConvertBenchDoc> doc = ov::bench::OpenConvertDoc(TextPath(row.text), false);
        long changed = 0;
        if (doc && cells)
            doc->m_nCsvMode = 1;  // the comma-separated mode of the default list
        const bool ready = doc && (!row.first || ConvertDoc(doc.get(), row.first, g_nCores, cells, nullptr, 0, changed));
        state.ResumeTiming();
        if (!ready)
            return state.SkipWithError("open or the first conversion failed");
        const int64_t reused = g_nConvertReusedBytes.load();
        if (!Timed(state, name, [&] {
                return ConvertDoc(doc.get(), row.id, row.workers, cells, param, SortAscending, changed);
            }))
            return state.SkipWithError("the conversion failed");
        state.counters["changed"] = double(changed);
        // Megabytes of new lines written into the blocks of the lines they replaced.
        state.counters["reused_MB"] = double(g_nConvertReusedBytes.load() - reused) / 1e6;
        if (changed == 0)
            return state.SkipWithError("nothing changed");
    }
}

void FloorRow(benchmark::State& state)
{
    ov::bench::ConvertFloorPass(state, TextPath(EText::Words), "parallel copy", true, g_nCores);
}

/// The copy on one worker: the floor of the one-worker rows, which a busy machine shifts
/// less than the parallel ones.
void OneFloorRow(benchmark::State& state)
{
    ov::bench::ConvertFloorPass(state, TextPath(EText::Words), "copy one", true, 1);
}

void Base64Peer(benchmark::State& state)
{
    const std::string command = "base64 -w0 '" + TextPath(EText::Csv) + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "base64 -w0", command))
            return state.SkipWithError("base64 failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/base64", Base64Peer);
    add("Peer/parallel_copy", FloorRow);
    add("Percent/encode_utf8", ConvertRow, std::string("percent-encode"), CRow{EText::Words, 0, EncodePercentUtf8, g_nCores});
    add("Percent/decode_utf8", ConvertRow, std::string("percent-decode"),
        CRow{EText::Words, EncodePercentUtf8, DecodePercentUtf8, g_nCores});
    add("Base64/encode_cells", ConvertRow, std::string("base64 cells"), CRow{EText::Csv, 0, EncodeBase64Utf8, g_nCores});
    add("Base64/decode_cells", ConvertRow, std::string("decode base64 cells"),
        CRow{EText::Csv, EncodeBase64Utf8, DecodeBase64Utf8, g_nCores});
    add("Peer/copy_one", OneFloorRow);
    add("Percent/encode_utf8_one", ConvertRow, std::string("percent-encode one"),
        CRow{EText::Words, 0, EncodePercentUtf8, 1});
    add("Percent/decode_utf8_one", ConvertRow, std::string("percent-decode one"),
        CRow{EText::Words, EncodePercentUtf8, DecodePercentUtf8, 1});
    add("Base64/encode_cells_one", ConvertRow, std::string("base64 cells one"), CRow{EText::Csv, 0, EncodeBase64Utf8, 1});
    add("Sort/items_all", ConvertRow, std::string("sort items all"), CRow{EText::Items, 0, SortItems, g_nCores});
    add("Sort/items_one", ConvertRow, std::string("sort items one"), CRow{EText::Items, 0, SortItems, 1});
}

using ov::bench::BestWall;
using ov::bench::Ratio;

void PrintTable()
{
    ov::bench::PrintTimedRows();
    std::printf("percent-encode / parallel copy %.2f (aim <= 1.5); percent-decode / parallel copy %.2f (aim <= 1.5)\n",
                Ratio(BestWall("percent-encode"), BestWall("parallel copy")),
                Ratio(BestWall("percent-decode"), BestWall("parallel copy")));
    std::printf("base64 -w0 / base64 cells %.2f (aim >= 3); decode base64 cells / base64 cells %.2f (aim <= 1.2)\n",
                Ratio(BestWall("base64 -w0"), BestWall("base64 cells")),
                Ratio(BestWall("decode base64 cells"), BestWall("base64 cells")));
    std::printf("one worker: percent-encode / copy %.2f; percent-decode / copy %.2f; base64 -w0 / base64 cells %.2f\n",
                Ratio(BestWall("percent-encode one"), BestWall("copy one")),
                Ratio(BestWall("percent-decode one"), BestWall("copy one")),
                Ratio(BestWall("base64 -w0"), BestWall("base64 cells one")));
    std::printf("sort items one / all %.2f (aim >= 8)\n",
                Ratio(BestWall("sort items one"), BestWall("sort items all")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_nCores = int(std::max(1u, std::min(15u, std::thread::hardware_concurrency())));
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}

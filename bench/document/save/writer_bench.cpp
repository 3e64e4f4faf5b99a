// The file writer and the line encoders against their limits: `cp` of the same bytes to
// the page cache in the same run for writing (1 MiB and 64-byte pieces, runs of parts
// from 8 workers), the bare kernels for the encoders (UTF-8, UTF-16BE, code page 1252),
// and the UTF-8 decoding kernel for loading file-backed lines.
//
// Inputs are generated from a fixed seed into a temporary folder removed at exit. The
// default size is 1 GiB (`--small` uses 256 MiB). Every write benchmark reports bytes per
// second; the table at the end gives the ratios to `cp`.

#include "bench/support/best_seconds.h"
#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/save/line_encoders.h"
#include "core/document/save/my_file_write.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Holds the temporary folder's path once Folder() has made it. This string, the data and the
// recorded times are shared by the benchmarks and filled on first use, so whichever benchmark a
// filter runs first pays for the inputs, outside its timed part.
std::string g_folder;
// Read when Data() first fills its buffer and again for each byte rate, so it has to be settled
// before the first benchmark runs; main changes it only while parsing the arguments.
uint64_t g_nBytes = uint64_t(1) << 30;
std::string g_data;
ov::bench::BestSeconds g_seconds;

// Runs through atexit. rmdir removes only an empty folder, so the files go first; the result of
// std::remove is ignored because a filtered run may have made only some of them.
void RemoveFolder()
{
    for (const char* name : {"/source.bin", "/cp.bin", "/out.bin", "/lines.txt"})
        std::remove((g_folder + name).c_str());
    rmdir(g_folder.c_str());
}

const std::string& Folder()
{
    if (g_folder.empty()) {
        char templ[] = "/tmp/ov-writer-bench-XXXXXX";
        if (mkdtemp(templ))
            g_folder = templ;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

// Text-like bytes: letters, blanks and a line feed every 40 to 80 bytes.
const std::string& Data()
{
    if (g_data.empty()) {
        g_data.resize(size_t(g_nBytes));
        std::mt19937_64 random(20261218);
        size_t next = 60;
        for (size_t i = 0; i < g_data.size(); ++i) {
            if (i == next) {
                g_data[i] = '\n';
                // The gap is 40 to 79 bytes, line feed included, so later lines hold 39 to 78
                // bytes; the first holds 60.
                next += 40 + random() % 40;
            } else {
                // The remainder 26 gives the character after 'z', which the next test turns into a
                // blank, so about one byte in 27 is a blank.
                g_data[i] = char('a' + random() % 27);
                if (g_data[i] > 'z')
                    g_data[i] = ' ';
            }
        }
        // The stream is a temporary: it is closed at the end of this statement, so the file is
        // flushed before anyone copies or maps it.
        std::ofstream(Folder() + "/source.bin", std::ios::binary).write(g_data.data(), std::streamsize(g_data.size()));
    }
    return g_data;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Cp(benchmark::State& state)
{
    // Called for its side effect: source.bin must exist before the command runs.
    Data();
    const std::string command = "cp " + Folder() + "/source.bin " + Folder() + "/cp.bin";
    for (auto _ : state) {
        // Removing the old copy before the clock starts makes every iteration create a new file
        // and keeps the cost of freeing the previous one out of the time.
        std::remove((Folder() + "/cp.bin").c_str());
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
        ov::bench::RecordBest(g_seconds, state, "cp", Seconds(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * g_nBytes));
}

std::u16string OutPath()
{
    const std::string p = Folder() + "/out.bin";
    // Widens byte by byte, which is right only because the path is plain ASCII.
    return std::u16string(p.begin(), p.end());
}

// Times opening, writing and closing together, as the time for cp also covers its whole run. With
// 64-byte pieces and 1 GiB this makes 16,777,216 calls of Write, so the cost per call dominates;
// with 1 MiB pieces there are 1024.
void BM_Write(benchmark::State& state)
{
    const std::string& data = Data();
    const size_t piece = size_t(state.range(0));
    const std::u16string path = OutPath();
    for (auto _ : state) {
        std::remove((Folder() + "/out.bin").c_str());
        const auto start = std::chrono::steady_clock::now();
        CMyFileWrite writer;
        writer.Open(path.c_str(), false, false);
        for (size_t at = 0; at < data.size(); at += piece)
            writer.Write(data.data() + at, std::min(piece, data.size() - at));
        // Close is compared with the full data size, so a short or failed write is reported as an
        // error.
        if (writer.Close() != int64_t(data.size()))
            state.SkipWithError("write failed");
        ov::bench::RecordBest(g_seconds, state, "Write/" + std::to_string(piece), Seconds(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * g_nBytes));
}

void BM_WriteParts(benchmark::State& state)
{
    const std::string& data = Data();
    const uint64_t partBytes = uint64_t(state.range(0));
    // Built once outside the timing. The parts only point into the shared data, which must not be
    // resized while they are in use; 1 GiB in parts of 4096 bytes gives 262,144 of them, and the
    // last may be shorter.
    std::vector<CMyFileWrite::CPart> parts;
    for (uint64_t at = 0; at < data.size(); at += partBytes)
        parts.push_back({data.data() + at, std::min<uint64_t>(partBytes, data.size() - at), 0});
    const std::u16string path = OutPath();
    for (auto _ : state) {
        std::remove((Folder() + "/out.bin").c_str());
        const auto start = std::chrono::steady_clock::now();
        CMyFileWrite writer;
        writer.Open(path.c_str(), false, false);
        writer.WriteParts(parts.data(), parts.size());
        if (writer.Close() != int64_t(data.size()))
            state.SkipWithError("write failed");
        ov::bench::RecordBest(g_seconds, state, "WriteParts/" + std::to_string(partBytes), Seconds(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations() * g_nBytes));
}

// Lines of the data as UTF-16, about 64 MiB of text.
const std::vector<std::u16string>& Lines()
{
    static std::vector<std::u16string> lines;
    if (lines.empty()) {
        const std::string& data = Data();
        size_t start = 0, total = 0;
        // Counts UTF-16 units, not bytes: 32 Mi units make the 64 MiB. Even the small data size
        // holds far more text, so the search for a line feed succeeds each time.
        while (total < (size_t(32) << 20)) {
            const size_t end = data.find('\n', start);
            std::u16string line(data.begin() + long(start), data.begin() + long(end));
            // One line in eight gets a non-ASCII letter, so the encoders can't stay on a pure
            // ASCII path. It replaces a unit, so the line keeps its length, and index 3 exists
            // because no line is shorter than 39 units.
            if (lines.size() % 8 == 0)
                line[3] = u'\u00E9';
            total += line.size();
            lines.push_back(std::move(line));
            start = end + 1;
        }
    }
    return lines;
}

int64_t LineUnits()
{
    int64_t n = 0;
    for (const auto& line : Lines())
        n += int64_t(line.size());
    return n;
}

void BM_EncodeLineEol(benchmark::State& state)
{
    const uint32_t codePage = uint32_t(state.range(0));
    const auto& lines = Lines();
    CMyFileWrite writer;
    // Writing to the null device leaves the encoder and the writer's own work in the measure,
    // without the cost of storing the output.
    writer.Open(u"/dev/null", true, false);
    CSaveBuf buf;
    // For 65538 the line end is big-endian UTF-16 and contains zero bytes, so its length is passed
    // separately and can't be taken with strlen.
    const char* eol = codePage == 65538 ? "\0\r\0\n" : "\r\n";
    const int eolLen = codePage == 65538 ? 4 : 2;
    for (auto _ : state) {
        for (const auto& line : lines)
            EncodeLineEol(writer, line.data(), int64_t(line.size()), codePage, nullptr, buf, codePage == 1252, eol,
                          eolLen);
    }
    // The rate counts input bytes, two per unit, for every code page, so the figures compare
    // directly with BM_Kernel although the output sizes differ.
    state.SetBytesProcessed(int64_t(state.iterations()) * LineUnits() * 2);
}

void BM_Kernel(benchmark::State& state)
{
    const int which = int(state.range(0));
    const auto& lines = Lines();
    // Each line overwrites the start of this buffer; nothing accumulates.
    std::vector<char> out(size_t(1) << 24);
    for (auto _ : state) {
        for (const auto& line : lines) {
            const long n = long(line.size());
            if (which == 65001)
                benchmark::DoNotOptimize(Utf16ToUtf8_unbound(line.data(), n, out.data()));
            else if (which == 65538)
                memcpySwap(out.data(), reinterpret_cast<const char*>(line.data()), static_cast<unsigned long>(2 * n));
            else
                benchmark::DoNotOptimize(
                    WideCharToMultiByteAsciiSafe(1252, 0x400, line.data(), n, out.data(), long(out.size()), nullptr));
        }
        // memcpySwap has no result to hand to DoNotOptimize, so this barrier keeps its writes from
        // being treated as dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * LineUnits() * 2);
}

// A UTF-8 document read in place: one record per line of the generated data's first 256 MiB.
struct CInPlaceDoc : CDocCore {
    CEditState m_state;
    CEditState& GetEditState() override { return m_state; }
};

// Builds the document on the first call and keeps it for the life of the process, so both decoding
// benchmarks read the same records and mapping. The byte count handed back leaves out line feeds.
CInPlaceDoc* InPlaceDoc(uint64_t& bytes)
{
    static CInPlaceDoc* doc = nullptr;
    static uint64_t total = 0;
    if (!doc) {
        const std::string& data = Data();
        const std::string path = Folder() + "/source.bin";
        const std::u16string wide(path.begin(), path.end());
        doc = new CInPlaceDoc;
        doc->m_File.Open(wide.c_str());
        doc->m_nFileCodePage = 65001;
        doc->m_File.m_bFileBased = 1;
        // Held whole, so the loader is measured and not the reading of blocks.
        doc->m_File.MapWhole();
        // A line that would run past this limit is dropped whole, as is a last piece without a
        // line feed.
        const size_t limit = std::min<size_t>(data.size(), size_t(256) << 20);
        for (size_t start = 0; start < limit;) {
            size_t end = data.find('\n', start);
            if (end == std::string::npos || end > limit)
                break;
            CStrLine* rec = reinterpret_cast<CStrLine*>(doc->m_aLines.InsertAt(doc->m_aLines.m_nCount));
            rec->SetStoredPos(start);
            // The stored length stops before the line feed, which is kept only as a flag; the next
            // record starts one byte after it.
            rec->m_cbStored = uint32_t(end - start);
            rec->m_byFlags = uint8_t(LINE_IN_SOURCE | LineEndLf);
            total += end - start;
            start = end + 1;
        }
        // Fault the mapping in once, so neither measure pays for first touches.
        volatile char sink = 0;
        // Reads one byte per 4096-byte page; the volatile sink keeps the compiler from removing
        // the loop.
        for (uint64_t at = 0; at < total; at += 4096)
            sink = char(sink + doc->m_File.m_pData[at]);
    }
    bytes = total;
    return doc;
}

void BM_LoadStrLineText(benchmark::State& state)
{
    uint64_t bytes = 0;
    CInPlaceDoc* doc = InPlaceDoc(bytes);
    CLineBuf buf;
    // Requested before the timed loop and far larger than the longest line of 78 bytes.
    buf.GetBuf(4096);
    for (auto _ : state) {
        for (int64_t y = 0; y < doc->GetLineCount(); ++y) {
            CStrPtrT<char16_t> text;
            LoadStrLineText(*doc->RecordAt(y), doc, text, buf);
            benchmark::DoNotOptimize(text.m_nLen);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_Utf8ToUtf16_fast(benchmark::State& state)
{
    uint64_t bytes = 0;
    CInPlaceDoc* doc = InPlaceDoc(bytes);
    // The same mapped bytes the loader reads, so both pay the same page walks.
    const char* data = doc->m_File.m_pData - doc->m_File.m_nRangeStart;
    std::vector<char16_t> out(8192);
    for (auto _ : state) {
        for (int64_t y = 0; y < doc->GetLineCount(); ++y) {
            const CStrLine& rec = *doc->RecordAt(y);
            benchmark::DoNotOptimize(
                Utf8ToUtf16_fast(data + rec.GetStoredPos(), long(rec.m_cbStored), out.data(), long(out.size())));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// The write benchmarks use manual time so that removing the old file isn't counted; three
// iterations match the "best of 3" in the table's heading.
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Write)->Arg(1 << 20)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WriteParts)->Arg(1 << 20)->Arg(4096)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_EncodeLineEol)->Arg(65001)->Arg(65538)->Arg(1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kernel)->Arg(65001)->Arg(65538)->Arg(1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStrLineText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16_fast)->Unit(benchmark::kMillisecond);

void PrintRatios()
{
    const double cp = g_seconds["cp"];
    // Without a time for cp, as when a filter leaves it out, there is nothing to divide by and no
    // table is printed.
    if (cp <= 0)
        return;
    std::printf("\n%-24s %10s %8s\n", "write (best of 3)", "seconds", "x cp");
    // The ratio is cp's time over the row's time, so above 1 is faster than cp: 0.50 s against
    // 0.40 s prints 1.25.
    for (const auto& [name, seconds] : g_seconds)
        std::printf("%-24s %10.3f %8.2f\n", name.c_str(), seconds, cp / seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) {
            g_nBytes = uint64_t(256) << 20;
            // Takes the option out of the argument list, since it is not one of the library's own.
            // Stepping i back makes the loop look at the argument that moved into this place.
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    g_nMaxThread = 8;  // as the host sets it on a machine of this size
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}

// The source file: opening and holding a file (mapping), the whole file through the
// readers' refills (streamed and in partial views), the forced whole copy (four threads of
// 4 MiB positioned reads), UTF-16 ranges converted by ReadAsUnicode, and the UTF-8 code
// points of a file held whole. `cat >/dev/null` and `wc -l` run on the same file in the
// same run, with a line count proving they saw the same bytes.
//
// Inputs come from a fixed seed and live in a temporary folder removed at exit. The
// default run uses 256 MiB files; `--huge` runs the same cases over 1 GiB.

#include "core/document/doc_core.h"
#include "core/document/read/my_file.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/psort/parallel_for.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Both stay empty until a benchmark first asks for its input. Folder() fills g_folder, the two
// Make functions append to g_files, and RemoveFiles() reads both at exit.
std::string g_folder;
std::vector<std::string> g_files;

// The files go first because rmdir removes only an empty directory. A file made in Folder() but
// not listed in g_files would therefore leave the folder behind.
void RemoveFiles()
{
    for (const std::string& f : g_files)
        std::remove(f.c_str());
    if (!g_folder.empty())
        rmdir(g_folder.c_str());
}

const std::string& Folder()
{
    if (g_folder.empty()) {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to the literal.
        char templ[] = "/tmp/ov-source-bench-XXXXXX";
        if (mkdtemp(templ))
            g_folder = templ;
        std::atexit(RemoveFiles);
    }
    return g_folder;
}

// Widens each char to one UTF-16 unit with no decoding, which is right for ASCII only. The paths
// here qualify: a fixed template plus literal file names.
std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Lines of 20 to 120 characters; with utf8 about one character in eight is two bytes.
std::string MakeTextFile(const char* name, uint64_t bytes, bool utf8)
{
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // The standard fixes the output of mt19937_64 for a given seed, so every run writes the same
    // bytes and line counts can be compared between runs.
    std::mt19937_64 random(20261217);
    std::string block;
    uint64_t written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1u << 20)) {
            // The remainder is 0 to 99, so len is 20 to 119; with the LF the longest ASCII line
            // takes 120 bytes.
            const int len = 20 + int(random() % 100);
            for (int i = 0; i < len; ++i) {
                const uint64_t r = random();
                // 0xC3 leads a two-byte sequence whose second byte must lie in 0x80 to 0xBF. r %
                // 0x30 adds at most 0x2F, so it stays in range: r = 56 gives 56 % 48 = 8, bytes C3
                // 88, which is U+00C8.
                if (utf8 && r % 8 == 0) {
                    block += char(0xC3);
                    block += char(0x80 + r % 0x30);
                } else {
                    block += char('a' + r % 26);
                }
            }
            block += '\n';
        }
        // Blocks hold whole lines and run slightly past 1 MiB, so the last one is clipped to make
        // the file exactly `bytes` long. The file can thus end in the middle of a line, and that
        // last piece has no LF to count.
        const uint64_t n = std::min<uint64_t>(block.size(), bytes - written);
        out.write(block.data(), std::streamsize(n));
        written += n;
    }
    g_files.push_back(path);
    return path;
}

// UTF-16 LE lines of ASCII characters.
std::string MakeUtf16File(const char* name, uint64_t bytes)
{
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(20261218);
    std::string block;
    uint64_t written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1u << 20)) {
            const int len = 20 + int(random() % 100);
            for (int i = 0; i < len; ++i) {
                block += char('a' + random() % 26);
                // The zero high byte is appended as a char; appended as a C string it would count
                // as empty and add nothing.
                block += '\0';
            }
            block += "\n";
            block += '\0';
        }
        // The mask keeps the size a whole number of UTF-16 units. `bytes` must be even: with an
        // odd size the last remaining byte would round down to 0 and the loop would never finish.
        const uint64_t n = std::min<uint64_t>(block.size(), bytes - written) & ~uint64_t(1);
        out.write(block.data(), std::streamsize(n));
        written += n;
    }
    g_files.push_back(path);
    return path;
}

struct CFiles {
    std::string text;
    std::string utf8;
    std::string utf16;
};

CFiles g_small, g_huge;

// Builds a set on first use, with an empty `text` as the mark of a set not yet made. Benchmarks
// call this before their timing loop, so writing the files is never measured, and repeated calls
// of a benchmark reuse them.
const CFiles& Files(bool huge)
{
    CFiles& f = huge ? g_huge : g_small;
    if (f.text.empty()) {
        const uint64_t size = huge ? uint64_t(1) << 30 : uint64_t(256) << 20;
        f.text = MakeTextFile(huge ? "text-1g.txt" : "text-256m.txt", size, false);
        f.utf8 = MakeTextFile(huge ? "utf8-1g.txt" : "utf8-256m.txt", size, true);
        // The UTF-16 file has one name, size and seed for both sets; building the second set
        // writes the same bytes again.
        f.utf16 = MakeUtf16File("utf16-256m.txt", uint64_t(256) << 20);
    }
    return f;
}

// Answers every request for a view with null, as a failed mapping would, which pushes CMyFile onto
// its reading paths: StorageReadWhole in BM_WholeCopy, the stream in BM_ReadBufRefills.
void* RefuseMap(void*, uint64_t, uint64_t)
{
    return nullptr;
}

// Limits and seams for one benchmark, restored afterwards.
struct CLimits {
    explicit CLimits(unsigned threshold, int64_t maxFile, bool refuseMaps)
    {
        g_HostSettings.m_nMemoryThreshold = threshold;
        g_nMaxMemoryFile = maxFile;
        // The cast comes before the shift because 16 << 30 does not fit in an int; the same holds
        // for the 2 GiB the callers pass.
        g_nMaxMemoryTotal = int64_t(16) << 30;
        CMyFile::SetMapViewForTest(refuseMaps ? &RefuseMap : nullptr);
    }
    ~CLimits()
    {
        g_HostSettings.m_nMemoryThreshold = m_nThreshold;
        g_nMaxMemoryFile = m_nMaxFile;
        g_nMaxMemoryTotal = m_nMaxTotal;
        CMyFile::SetMapViewForTest(nullptr);
    }
    // These initializers run before the constructor body, so they save the old values before the
    // body overwrites them.
    unsigned m_nThreshold = g_HostSettings.m_nMemoryThreshold;
    int64_t m_nMaxFile = g_nMaxMemoryFile;
    int64_t m_nMaxTotal = g_nMaxMemoryTotal;
};

// Asks for the full range of the file, but the CLimits in force decide how it is held. Callers
// that depend on one kind of storage therefore check m_nStorage or IsHeldWhole() afterwards.
ov::HRESULT OpenWhole(CMyFile& file, const std::string& path, uint32_t codePage)
{
    bool lock = false, shared = false, violation = false;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    return file.OpenReadFile(Wide(path).c_str(), lock, shared, violation, 2, start, end, codePage, 0, cp, true, 0, 0);
}

uint64_t FileBytes(const std::string& path)
{
    // ios::ate opens the stream at its end, so the first position read is the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return uint64_t(in.tellg());
}

// Each hit moves p to the LF and ++p steps past it. For "a\nb\n" the hits are at 1 and 3, then p
// equals end, memchr searches zero bytes and returns null, and the result is 2. Like `wc -l`, it
// does not count a last line without LF.
int64_t CountNewLines(const char* p, uint64_t n)
{
    int64_t lines = 0;
    for (const char* end = p + n; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))); ++p)
        ++lines;
    return lines;
}

void BM_OpenAndHold(benchmark::State& state, bool huge)
{
    const std::string& path = Files(huge).text;
    CLimits limits(101, int64_t(2) << 30, false);
    CDocCore doc;
    for (auto _ : state) {
        // The storage check keeps the figure honest: a file that was copied or streamed instead
        // would time something else.
        if (ov::Failed(OpenWhole(doc.m_File, path, 1252)) || doc.m_File.m_nStorage != StorageMappedWhole)
            state.SkipWithError("not mapped whole");
        // The release is kept out of the timing but must happen in every iteration, since the same
        // document opens the file again.
        state.PauseTiming();
        ReleaseMyFile(doc.m_File);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(FileBytes(path));
}

// The whole file through the first buffer and the refills, each byte examined once for
// NUL (by the refills; the caller examines a first buffer that was not). The line count,
// taken outside the timing, shows the bytes were those of the file. refuseMaps streams
// the file through the 64 MiB read buffer; otherwise it goes through 64 MiB partial views.
void BM_ReadBufRefills(benchmark::State& state, bool huge, bool streamed)
{
    const std::string& path = Files(huge).text;
    CLimits limits(0, int64_t(2) << 30, streamed);
    int64_t lines = 0;
    for (auto _ : state) {
        // A new document for each pass makes every pass start from a fresh open; its construction
        // and destruction fall inside the timing.
        CDocCore doc;
        CMyFile& file = doc.m_File;
        if (ov::Failed(OpenWhole(file, path, 1252)) || !file.ReadFirstBuffer()) {
            state.SkipWithError("open failed");
            break;
        }
        // The result is not used, so DoNotOptimize is what keeps the compiler from dropping the
        // scan.
        if (file.m_nStorage != StorageStreamed)
            benchmark::DoNotOptimize(memchr_fast(file.m_pRead, 0, (unsigned long)(file.m_pDataEnd - file.m_pRead)));
        lines = 0;
        // Lines are counted before each refill because the refill replaces the buffer. Any status
        // other than S_OK ends the loop, a failure as well as the end of the file, so a read cut
        // short shows as a count below that of BM_WcL.
        for (ov::HRESULT status = ov::S_OK; status == ov::S_OK;) {
            state.PauseTiming();
            lines += CountNewLines(file.m_pRead, uint64_t(file.m_pDataEnd - file.m_pRead));
            state.ResumeTiming();
            status = file.ReadBufCheckNullA(uint64_t(file.m_pDataEnd - file.m_pData));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileBytes(path)));
    state.counters["lines"] = double(lines);
}

// The whole copy forced by refusing every view: four threads of 4 MiB positioned reads.
void BM_WholeCopy(benchmark::State& state, bool huge)
{
    const std::string& path = Files(huge).text;
    CLimits limits(101, int64_t(2) << 30, true);
    int64_t lines = 0;
    for (auto _ : state) {
        CDocCore doc;
        if (ov::Failed(OpenWhole(doc.m_File, path, 1252)) || doc.m_File.m_nStorage != StorageReadWhole) {
            state.SkipWithError("not copied whole");
            break;
        }
        // Counting would touch every byte again, so it is left out of the time. The document's
        // destructor runs after ResumeTiming and is included.
        state.PauseTiming();
        lines = CountNewLines(doc.m_File.m_pData, doc.m_File.m_nDataSize);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileBytes(path)));
    state.counters["lines"] = double(lines);
}

// The parallel positioned reads alone, into a buffer whose pages already exist.
void BM_WholeReadWarmBuffer(benchmark::State& state, bool huge)
{
    const std::string& path = Files(huge).text;
    CDocCore doc;
    if (ov::Failed(doc.m_File.Open(std::u16string(path.begin(), path.end()).c_str()))) {
        state.SkipWithError("open failed");
        return;
    }
    const uint64_t bytes = doc.m_File.m_nFileSize;
    // Filling with 1 touches every page before the timing starts. As 1 is not LF, bytes that no
    // read replaced add nothing to the line count below.
    std::vector<char> buffer(bytes, 1);
    for (auto _ : state) {
        if (!doc.m_File.ReadWholeParallel(buffer.data(), 0, bytes))
            state.SkipWithError("no parallel read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["lines"] = double(CountNewLines(buffer.data(), bytes));
}

void BM_ReadAsUnicodeUtf16(benchmark::State& state)
{
    const std::string& path = Files(false).utf16;
    CLimits limits(101, int64_t(2) << 30, false);
    CDocCore doc;
    if (ov::Failed(OpenWhole(doc.m_File, path, 65537)) || !doc.m_File.IsHeldWhole()) {
        state.SkipWithError("not held whole");
        return;
    }
    const uint64_t bytes = doc.m_File.m_nDataSize;
    // One unit per two bytes, plus one spare. The file is opened and the buffer allocated once, so
    // the loop times the conversion alone.
    std::vector<char16_t> out(bytes / 2 + 1);
    for (auto _ : state) {
        const int64_t units = doc.m_File.ReadAsUnicode(&doc, out.data(), out.size(), 0, int64_t(bytes));
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The machine's copy bandwidth for the same size: 16 MiB pieces copied by the workers.
void BM_ParallelCopy(benchmark::State& state)
{
    // `bytes` has to be a multiple of `piece`, here 16 pieces, or the rest would go uncopied. The
    // pieces do not overlap, so the workers need no locking.
    const uint64_t bytes = uint64_t(256) << 20, piece = uint64_t(16) << 20;
    std::vector<char> from(bytes, 'x'), to(bytes);
    for (auto _ : state) {
        ParallelSortDetail::ParallelFor<uint64_t>(bytes / piece, 1, [&](uint64_t i) {
            std::memcpy(to.data() + i * piece, from.data() + i * piece, piece);
        });
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Utf8CodePoints(benchmark::State& state, bool huge)
{
    const std::string& path = Files(huge).utf8;
    CLimits limits(101, int64_t(2) << 30, false);
    CDocCore doc;
    // OpenWhole is given only the file, so the document's own code page is set here, before
    // GetUnicodeLength receives the document.
    doc.m_nFileCodePage = 65001;
    if (ov::Failed(OpenWhole(doc.m_File, path, 65001)) || !doc.m_File.IsHeldWhole()) {
        state.SkipWithError("not held whole");
        return;
    }
    const int64_t bytes = int64_t(doc.m_File.m_nDataSize);
    int64_t points = 0;
    for (auto _ : state)
        points = doc.m_File.GetUnicodeLength(&doc, 0, bytes, true, true);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["code_points"] = double(points);
}

// Times the whole command, including the start of the shell that std::system uses. Its benchmarks
// must be registered with UseManualTime, or the time set here is not the one reported.
void OutsideTool(benchmark::State& state, const std::string& command, const std::string& path)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the tool failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FileBytes(path)));
}

void BM_Cat(benchmark::State& state, bool huge)
{
    const std::string& path = Files(huge).text;
    OutsideTool(state, "cat " + path + " >/dev/null", path);
}

void BM_WcL(benchmark::State& state, bool huge)
{
    const std::string& path = Files(huge).text;
    OutsideTool(state, "wc -l " + path + " >/dev/null", path);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 22);
    int64_t lines = 0;
    // The last, short read sets the fail state but still delivers bytes, which the gcount test
    // lets through; the next read delivers none and ends the loop.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        lines += CountNewLines(buffer.data(), uint64_t(in.gcount()));
    state.counters["lines"] = double(lines);
}

void Register(bool huge)
{
    const std::string suffix = huge ? "/1GiB" : "/256MiB";
    // Real time is the default because CPU time of the main thread would miss work done by other
    // threads. The lambdas below capture `huge` by value since they run after Register has
    // returned.
    auto add = [&](const char* name, auto fn, bool manualTime = false) {
        auto* b = benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), fn)->Unit(benchmark::kMillisecond);
        return manualTime ? b->UseManualTime() : b->UseRealTime();
    };
    add("BM_OpenAndHold", [huge](benchmark::State& s) { BM_OpenAndHold(s, huge); });
    add("BM_Cat", [huge](benchmark::State& s) { BM_Cat(s, huge); }, true)->Iterations(3);
    add("BM_ReadBufRefills_streamed", [huge](benchmark::State& s) { BM_ReadBufRefills(s, huge, true); })->Iterations(3);
    add("BM_ReadBufRefills_views", [huge](benchmark::State& s) { BM_ReadBufRefills(s, huge, false); })->Iterations(3);
    add("BM_WcL", [huge](benchmark::State& s) { BM_WcL(s, huge); }, true)->Iterations(3);
    add("BM_WholeCopy", [huge](benchmark::State& s) { BM_WholeCopy(s, huge); })->Iterations(3);
    add("BM_WholeReadWarmBuffer", [huge](benchmark::State& s) { BM_WholeReadWarmBuffer(s, huge); })->Iterations(3);
    add("BM_Utf8CodePoints", [huge](benchmark::State& s) { BM_Utf8CodePoints(s, huge); });
    // The remaining two cases have a fixed size of 256 MiB, so they are registered only in the
    // first call.
    if (huge)
        return;
    benchmark::RegisterBenchmark("BM_ReadAsUnicodeUtf16/256MiB", BM_ReadAsUnicodeUtf16)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ParallelCopy/256MiB", BM_ParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    // --huge is taken out of argv before the library sees it, as ReportUnrecognizedArguments would
    // otherwise reject it and end the run. The other arguments close up: {prog, --huge, x} becomes
    // {prog, x} with kept = 2.
    bool huge = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--huge") == 0)
            huge = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    // The 256 MiB cases are always registered; --huge adds the 1 GiB ones to them.
    Register(false);
    if (huge)
        Register(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The byte reader workers on one fixed-seed text (about 60 bytes a line; in UTF-8 one line
// in eight holds three-byte characters), one thread: each instance over the range held
// whole and over the 64 MiB streamed buffer, with `wc -l` on the same file in the same
// run. A table at the end gives each run's time, its ratio to `wc -l`, and the line counts
// of both (the reader counts one more: the empty line after the last line end).
// "lossless-known" runs start with the document already marked as holding text that is not
// the file's bytes, which skips the always-on check of each line: its cost is the
// difference to the plain run.
//
// Inputs live in a temporary folder removed at exit. The default run uses files of
// 256 MiB; `--huge` runs the same cases over 1 GiB.

#include "core/document/doc_core.h"
#include "core/document/read/my_file.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/file_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

std::string g_folder;
// Paths that RemoveFiles deletes at exit, including the output file of wc.
std::vector<std::string> g_files;
// Size of each input file; main may raise it, and must do so before Register, which puts it into
// the benchmark names.
uint64_t g_nBytes = uint64_t(256) << 20;

// The files go first because rmdir removes an empty folder only. The handler is registered after
// the globals were constructed, so it runs before their destructors.
void RemoveFiles()
{
    for (const std::string& f : g_files)
        std::remove(f.c_str());
    if (!g_folder.empty())
        rmdir(g_folder.c_str());
}

// Writes a text of exactly g_nBytes bytes for the code page and returns its path. The folder and
// the exit handler are set up on the first call.
std::string MakeFile(uint32_t codePage)
{
    if (g_folder.empty()) {
        char templ[] = "/tmp/ov-byte-bench-XXXXXX";
        if (mkdtemp(templ))
            g_folder = templ;
        g_files.push_back(g_folder + "/wc.out");
        std::atexit(RemoveFiles);
    }
    const std::string path = g_folder + "/text-" + std::to_string(codePage) + ".txt";
    std::ofstream out(path, std::ios::binary);
    // A new generator with the same seed for each file makes the content repeat from run to run.
    std::mt19937_64 random(20261218);
    std::string block;
    uint64_t written = 0;
    while (written < g_nBytes) {
        block.clear();
        while (block.size() < (1u << 20)) {
            // The code page test comes first, so a random number is drawn here for UTF-8 alone.
            const bool wide = codePage == 65001 && random() % 8 == 0;
            // Lines have 40 to 79 characters. In a wide line every fourth character takes three
            // bytes: 40 characters give 10 * 3 + 30 = 60 bytes.
            const int len = 40 + int(random() % 40);
            for (int i = 0; i < len; ++i) {
                const uint64_t r = random();
                if (wide && i % 4 == 0)
                    block += "\xE3\x81\x82";
                else
                    block += char(codePage == 1252 && r % 16 == 0 ? 0xE0 + r % 31 : 'a' + r % 26);
            }
            block += '\n';
        }
        // The last block is clipped to reach the exact size, so the file can end in the middle of
        // a line or of a three-byte character.
        const size_t n = size_t(std::min<uint64_t>(block.size(), g_nBytes - written));
        out.write(block.data(), std::streamsize(n));
        written += n;
    }
    g_files.push_back(path);
    return path;
}

// Creates each file at its first request and returns the stored path after that. The benchmarks
// call it ahead of their loops, which keeps the writing out of the times.
const std::string& Input(uint32_t codePage)
{
    static std::map<uint32_t, std::string> files;
    auto it = files.find(codePage);
    return it != files.end() ? it->second : files[codePage] = MakeFile(codePage);
}

struct CRow {
    double seconds = 0;
    int64_t lines = 0;
};
// Keys are "read " plus the case name, or "wc -l " plus the code page; PrintTable relies on both
// forms to pair the rows.
std::map<std::string, CRow> g_rows;

// Keeps the shortest time of a row, with 0 meaning no run yet: 0.31, 0.28 and 0.30 seconds leave
// 0.28. The line count is that of the latest run.
void Note(const std::string& row, double seconds, int64_t lines)
{
    CRow& r = g_rows[row];
    if (r.seconds == 0 || seconds < r.seconds)
        r.seconds = seconds;
    r.lines = lines;
}

// Installed in place of the mapping function for streamed cases, so that no view of the file is
// handed out.
void* RefuseViews(void*, uint64_t, uint64_t)
{
    return nullptr;
}

struct CCase {
    uint32_t codePage;
    uint8_t store;
    bool streamed;
    bool lossKnown;
    // The name must begin with the code page and a space, since PrintTable cuts the code page out
    // at that space.
    std::string Name() const
    {
        return std::to_string(codePage) + " store" + std::to_string(store) + (streamed ? " streamed" : " whole") +
               (lossKnown ? " lossless-known" : "");
    }
};

// One run of the reader the choice picks, set up as the read driver sets it up.
int64_t ReadOnce(CDocCore& doc, const std::string& path, const CCase& c, ov::HRESULT& status)
{
    // Returns the line count, or -1 when the file cannot be opened or its first buffer cannot be
    // read. A failure of the reader itself shows in status alone, so the caller has to test that.
    doc.RemoveAll(true);
    CMyFile& file = doc.m_File;
    ReleaseMyFile(file);
    file.m_pDoc = &doc;
    // These settings are global and stay changed on return; BM_Read puts the old values back.
    if (c.streamed) {
        g_HostSettings.m_nMemoryThreshold = 101;
        g_nMaxMemoryFile = 0;
        CMyFile::SetMapViewForTest(&RefuseViews);
    }
    // Widening byte by byte is right for ASCII paths, which is what MakeFile builds.
    const std::u16string wide(path.begin(), path.end());
    bool locked = false, shared = false, violation = false;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cpOut = 0;
    status = file.OpenReadFile(wide.c_str(), locked, shared, violation, 2, start, end, c.codePage, 0, cpOut, false,
                               0, 0);
    if (status == ov::S_OK && !file.ReadFirstBuffer())
        status = ov::E_FAIL;
    // The hook is removed before the status test, so the early return leaves none behind.
    CMyFile::SetMapViewForTest(nullptr);
    if (status != ov::S_OK)
        return -1;
    CThreadReadData* data = ov::NewReadData();
    data->m_pDoc = &doc;
    data->m_pArray = &doc.m_aLines;
    data->m_pFile = &file;
    data->m_nCodePage = c.codePage;
    data->m_nTextStore = c.store;
    // The range is read from the file object once it is open, not from the values passed in.
    data->m_nTotalBytes.store(file.m_nRangeEnd - file.m_nRangeStart);
    const ov::CMultiByte* map = ov::g_MultiByteMap.Set(c.codePage);
    // Reader and document share one conversion table, so both decode bytes alike.
    data->m_cpMap[0] = doc.m_cpTable[0] = map->m_pMap;
    data->m_bAsciiSafe = map->m_bAsciiSafe;
    doc.m_bSingleByteCP = map->m_bSingleByte;
    doc.m_nFileCodePage = doc.m_nCodePage = c.codePage;
    doc.m_bTextNotFileBytes = c.lossKnown;
    // Store 2 needs the temporary line file open before the reader starts; BM_Read closes it after
    // the run.
    if (c.store == 2)
        doc.m_TempLineFile.Open();
    doc.m_pReadData = data;
    status = doc.ThreadReadFileToArraySub0(data, &doc.m_aLines, &file);
    // The document's pointer is cleared before the data is freed, so it does not dangle.
    doc.m_pReadData = nullptr;
    ov::FreeReadData(data);
    return doc.GetLineCount();
}

void BM_Read(benchmark::State& state, const CCase& c)
{
    const std::string& path = Input(c.codePage);
    const unsigned threshold = g_HostSettings.m_nMemoryThreshold;
    const int64_t maxFile = g_nMaxMemoryFile;
    int64_t lines = 0;
    for (auto _ : state) {
        auto* doc = new CDocCore;
        ov::HRESULT status = ov::S_OK;
        const auto start = std::chrono::steady_clock::now();
        // The time covers opening the file and the setup as well as the reading; creating, closing
        // and deleting the document lie outside it.
        lines = ReadOnce(*doc, path, c, status);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        doc->m_TempLineFile.Close();
        delete doc;
        // Restored after each run and ahead of the status test, so the break below cannot leak
        // streamed settings into the next case.
        g_HostSettings.m_nMemoryThreshold = threshold;
        g_nMaxMemoryFile = maxFile;
        if (status != ov::S_OK) {
            state.SkipWithError("the read failed");
            break;
        }
        Note("read " + c.Name(), seconds, lines);
    }
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations() * g_nBytes));
}

void BM_WcL(benchmark::State& state, uint32_t codePage)
{
    const std::string& path = Input(codePage);
    // The time includes starting the shell that std::system uses. The count goes to a file so that
    // it can be read back for the table.
    const std::string command = "wc -l " + path + " > " + g_folder + "/wc.out";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("wc failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        long long counted = 0;
        if (FILE* f = std::fopen((g_folder + "/wc.out").c_str(), "r")) {
            if (std::fscanf(f, "%lld", &counted) != 1)
                counted = -1;
            std::fclose(f);
        }
        Note("wc -l " + std::to_string(codePage), seconds, counted);
    }
}

void Register()
{
    std::string suffix = "/1GiB";
    if (g_nBytes < (uint64_t(1) << 30)) {
        suffix = "/";
        suffix.append(std::to_string(g_nBytes >> 20)).append("MiB");
    }
    // Each case runs three iterations and reports the time it measured itself.
    auto add = [&](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark((name + suffix).c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    };
    for (uint32_t cp : {65001u, 1252u})
        add(std::string("BM_WcL/").append(std::to_string(cp)), [cp](benchmark::State& s) { BM_WcL(s, cp); });
    std::vector<CCase> cases;
    // Two code pages, three stores and two ways of holding the range give 12 cases; the two added
    // below make 14.
    for (uint32_t cp : {65001u, 1252u})
        for (uint8_t store : {uint8_t(0), uint8_t(1), uint8_t(2)})
            for (bool streamed : {false, true})
                cases.push_back({cp, store, streamed, false});
    cases.push_back({65001, 0, false, true});
    cases.push_back({65001, 1, false, true});
    for (const CCase& c : cases) {
        std::string name = "BM_Read/" + c.Name();
        // Spaces become slashes, giving names such as BM_Read/65001/store1/streamed/256MiB.
        std::replace(name.begin(), name.end(), ' ', '/');
        // The case is captured by value because the vector is gone by the time the benchmarks run.
        add(name, [c](benchmark::State& s) { BM_Read(s, c); });
    }
}

void PrintTable()
{
    std::printf("\n%-40s %10s %8s %12s %12s\n", "read", "seconds", "x wc -l", "lines", "wc lines");
    for (const auto& [row, figures] : g_rows) {
        if (row.rfind("read ", 0) != 0)
            continue;
        // For "read 65001 store0 whole" the next space is at 10, so five characters from position
        // 5 give "65001".
        const std::string cp = row.substr(5, row.find(' ', 5) - 5);
        // If wc was filtered out, this adds a zero row and the ratio prints as 0.00. Inserting
        // into a map leaves the running iteration valid, and the prefix test skips the new row.
        const CRow& wc = g_rows["wc -l " + cp];
        std::printf("%-40s %10.3f %8.2f %12lld %12lld\n", row.c_str() + 5, figures.seconds,
                    wc.seconds > 0 ? figures.seconds / wc.seconds : 0.0, (long long)figures.lines,
                    (long long)wc.lines);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The --huge option is taken out of argv, since the library would otherwise report it as
    // unrecognized.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--huge") == 0)
            g_nBytes = uint64_t(1) << 30;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The rows are filled in by the runs, so the table has to come after them.
    PrintTable();
    return 0;
}

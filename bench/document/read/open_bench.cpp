// Opening a file into a document through the read driver: one fixed-seed text (about 62
// bytes a line, one line in eight Japanese) written as UTF-8, UTF-16 LE and BE and
// Shift_JIS, `wc -l` on each file in the same run, and the opens that have a reader:
// UTF-16 with text store 0 (32- and 24-byte records) and text store 1; also a UTF-16 file
// with mixed line ends and one with a single NUL; and UTF-8, UTF-16 LE and Shift_JIS in
// text stores 0 and 1 with 1, 2, 4, 8 and 15 threads (the parallel read of known-size
// buffers). A table at the end gives each open's
// time, its ratio to `wc -l` on the same file, the line counts of both, and the time until
// the first lines could be shown (files above 100 MiB take a first-screen pass).
//
// Opens with an open filter on the UTF-8, UTF-16 LE and Shift_JIS files: a plain word
// with and without case and a regular expression, each beside `grep -F -c`, `grep -F -i
// -c` and `grep -c -E` with the same pattern on the same file, with the kept and matched
// line counts.
//
// Inputs live in a temporary folder removed at exit. The default run uses files of
// 128 MiB; `--huge` runs the same cases over 1 GiB.

#include "core/document/doc_core.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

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
std::vector<std::string> g_files;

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
        char templ[] = "/tmp/ov-open-bench-XXXXXX";
        if (mkdtemp(templ))
            g_folder = templ;
        std::atexit(RemoveFiles);
    }
    return g_folder;
}

enum EShape { Plain, MixedEnds, OneNul };

// One line of the text: 61 characters and LF (mixed: CR LF and CR in turn), one line in
// eight of kana and kanji.
std::u16string MakeLine(std::mt19937_64& random, uint64_t index, EShape shape)
{
    std::u16string line;
    const bool japanese = random() % 8 == 0;
    const int len = japanese ? 21 : 40 + int(random() % 43);
    for (int i = 0; i < len; ++i) {
        const uint64_t r = random();
        line += japanese ? char16_t(r % 4 ? 0x3041 + r % 83 : 0x4E00 + r % 2000) : char16_t('a' + r % 26);
    }
    if (shape == MixedEnds && index % 3)
        line += index % 3 == 1 ? u"\r\n" : u"\r";
    else
        line += u'\n';
    return line;
}

std::string Encode(const std::u16string& text, uint32_t codePage)
{
    if (codePage == 65537 || codePage == 65538) {
        std::string out(text.size() * 2, '\0');
        for (size_t i = 0; i < text.size(); ++i) {
            out[2 * i + (codePage == 65538)] = char(text[i] & 0xFF);
            out[2 * i + (codePage == 65537)] = char(text[i] >> 8);
        }
        return out;
    }
    std::string out(text.size() * 4, '\0');
    const int n = ov::Utf16ToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr);
    out.resize(size_t(n));
    return out;
}

struct CInput {
    std::string path;
    uint32_t codePage;
};

CInput MakeFile(const std::string& name, uint64_t bytes, uint32_t codePage, EShape shape)
{
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(20261218);
    uint64_t written = 0, index = 0;
    bool nulWritten = false;
    while (written < bytes) {
        std::u16string block;
        while (block.size() < (1u << 19))
            block += MakeLine(random, index++, shape);
        if (shape == OneNul && !nulWritten && written >= bytes / 2) {
            block[block.size() / 2] = u'\0';
            nulWritten = true;
        }
        std::string encoded = Encode(block, codePage);
        encoded.resize(size_t(std::min<uint64_t>(encoded.size(), bytes - written)));
        out.write(encoded.data(), std::streamsize(encoded.size()));
        written += encoded.size();
    }
    g_files.push_back(path);
    return {path, codePage};
}

struct CInputs {
    std::map<std::string, CInput> byName;
};

CInputs g_inputs;
uint64_t g_nBytes = uint64_t(128) << 20;

const CInput& Input(const std::string& name)
{
    auto it = g_inputs.byName.find(name);
    if (it != g_inputs.byName.end())
        return it->second;
    const std::string size = g_nBytes >= (uint64_t(1) << 30) ? "1g" : std::to_string(g_nBytes >> 20) + "m";
    CInput input;
    if (name == "utf8")
        input = MakeFile("utf8-" + size + ".txt", g_nBytes, 65001, Plain);
    else if (name == "utf16le")
        input = MakeFile("utf16le-" + size + ".txt", g_nBytes, 65537, Plain);
    else if (name == "utf16be")
        input = MakeFile("utf16be-" + size + ".txt", g_nBytes, 65538, Plain);
    else if (name == "sjis")
        input = MakeFile("sjis-" + size + ".txt", g_nBytes, 932, Plain);
    else if (name == "utf16le-mixed")
        input = MakeFile("utf16le-mixed-" + size + ".txt", g_nBytes, 65537, MixedEnds);
    else
        input = MakeFile("utf16le-nul-" + size + ".txt", g_nBytes, 65537, OneNul);
    return g_inputs.byName[name] = input;
}

/// The figures the table at the end prints: best seconds, lines, and the best time until
/// the first lines were shown (0: no first-screen pass, files of 100 MiB or less).
struct CRow {
    double seconds = 0;
    int64_t lines = 0;
    double firstLines = 0;
};

/// A document that notes when its first lines can be shown.
class CTimedDoc : public CDocCore {
public:
    void OnReadFirstLines(CThreadReadData*) override
    {
        if (m_firstLines == std::chrono::steady_clock::time_point())
            m_firstLines = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point m_firstLines;
};
std::map<std::string, CRow> g_rows;

/// The open filters measured: the pattern and its find flags, and the matching grep.
struct CFilterCase {
    const char* name;
    const char16_t* pattern;
    uint64_t flags;
    const char* grep;
};
const CFilterCase FilterCases[] = {
    {"plain", u"qjx", ovFindReplaceCase, "grep -F -c qjx"},
    {"plain-nocase", u"QJX", 0, "grep -F -i -c QJX"},
    {"regex", u"qj+x", ovFindReplaceCase | ovFindReplaceRegExp, "grep -c -E 'qj+x'"},
};

/// A timed document with an open filter, prepared as the document object prepares it.
class CFilterDoc : public CTimedDoc {
public:
    bool InitReadFilter(CThreadReadData* data, CReadFilterStrings& filter) override
    {
        std::u16string text = m_pCase->pattern;
        const bool regex = (m_pCase->flags & ovFindReplaceRegExp) != 0;
        const bool matchCase = (m_pCase->flags & ovFindReplaceCase) != 0;
        if (!matchCase && !regex)
            MakeLowerFast(text.data(), text.data(), long(text.size()));
        if (regex && !(filter.m_pRegex = NewRegexHost(m_pCase->flags, text.c_str(), nullptr, false)))
            return false;
        std::copy(text.begin(), text.end(), filter.m_szFind);
        filter.m_nChars = int32_t(text.size());
        SetReadFilterStrings(data, filter, matchCase);
        return true;
    }
    const CFilterCase* m_pCase = nullptr;
};

void Note(const std::string& row, double seconds, int64_t lines, double firstLines = 0)
{
    CRow& r = g_rows[row];
    if (r.seconds == 0 || seconds < r.seconds)
        r.seconds = seconds;
    if (firstLines > 0 && (r.firstLines == 0 || firstLines < r.firstLines))
        r.firstLines = firstLines;
    r.lines = lines;
}

// What `wc -l` counts: LF bytes (in a UTF-16 file also the 0x0A bytes inside other units).
int64_t CountLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 22);
    int64_t lines = 0;
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        const int64_t n = in.gcount();
        for (int64_t i = 0; i < n; ++i)
            lines += buffer[size_t(i)] == '\n';
    }
    return lines;
}

void BM_WcL(benchmark::State& state, const std::string& name)
{
    const CInput& input = Input(name);
    const std::string command = "wc -l " + input.path + " >/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("wc failed");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Note("wc -l " + name, seconds, 0);
    }
    g_rows["wc -l " + name].lines = CountLines(input.path);
}

enum EStoreKind { Store0Full, Store0Small, Store1 };

const char* StoreName(EStoreKind kind)
{
    return kind == Store0Full ? "store0/32B" : kind == Store0Small ? "store0/24B" : "store1";
}

// One open through the driver, as the document object makes it.
int64_t OpenDocument(CDocCore& doc, const CInput& input, EStoreKind kind)
{
    doc.RemoveAll(true);
    ReleaseMyFile(doc.m_File);
    if (kind == Store0Small) {
        doc.m_aLines.FreeAllChunks();
        doc.m_aLines.m_bSmall = 1;
        doc.m_aLines.Grow();
        doc.m_aLines.UpdateEnd();
    }
    g_bUseTempFileRead = kind == Store1;
    doc.m_nOpenMode = kind == Store1 ? 1 : 2;
    doc.m_nReadStart = 0;
    doc.m_nReadEnd = -1;
    CThreadReadData* data = ov::NewReadData();
    const std::u16string path(input.path.begin(), input.path.end());
    ov::SetReadPath(*data, path.c_str());
    data->m_pDoc = &doc;
    data->m_pArray = &doc.m_aLines;
    data->m_pFile = &doc.m_File;
    data->m_nCodePage = input.codePage;
    doc.m_bReading.store(1);
    doc.m_pReadData = data;
    const int64_t result = doc.ThreadReadFileToArray2();
    doc.m_pReadData = nullptr;
    doc.m_bReading.store(0);
    ov::FreeReadData(data);
    return result;
}

void BM_Grep(benchmark::State& state, const std::string& name, const CFilterCase& filter)
{
    const CInput& input = Input(name);
    const std::string command = std::string(filter.grep) + " " + input.path;
    const std::string row = std::string("grep ") + filter.name + " " + name;
    int64_t count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(command.c_str(), "r");
        long long n = 0;
        if (!pipe || std::fscanf(pipe, "%lld", &n) != 1)
            state.SkipWithError("grep failed");
        if (pipe)
            pclose(pipe);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        count = n;
        Note(row, seconds, count);
    }
}

void BM_OpenFiltered(benchmark::State& state, const std::string& name, const CFilterCase& filter)
{
    const CInput& input = Input(name);
    int64_t lines = 0;
    for (auto _ : state) {
        auto* doc = new CFilterDoc;
        doc->m_pCase = &filter;
        const auto start = std::chrono::steady_clock::now();
        const int64_t result = OpenDocument(*doc, input, Store0Full);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        lines = doc->GetLineCount();
        delete doc;
        if (result < 0) {
            state.SkipWithError("the filtered open failed");
            break;
        }
        Note(std::string("filter ") + filter.name + " " + name, seconds, lines);
    }
    state.counters["lines"] = double(lines);
}

void BM_Open(benchmark::State& state, const std::string& name, EStoreKind kind, int threads = 0)
{
    const CInput& input = Input(name);
    int64_t lines = 0;
    const int savedThreads = g_nMaxThread;
    if (threads > 0)
        g_nMaxThread = threads;
    const std::string suffix = threads > 0 ? " t" + std::to_string(threads) : "";
    for (auto _ : state) {
        auto* doc = new CTimedDoc;
        const auto start = std::chrono::steady_clock::now();
        const int64_t result = OpenDocument(*doc, input, kind);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double firstLines = doc->m_firstLines == std::chrono::steady_clock::time_point()
                                      ? 0
                                      : std::chrono::duration<double>(doc->m_firstLines - start).count();
        state.SetIterationTime(seconds);
        lines = doc->GetLineCount();
        delete doc;
        if (result < 0) {
            state.SkipWithError("the open failed (no reader for this encoding yet?)");
            break;
        }
        Note(std::string("open ") + name + " " + StoreName(kind) + suffix, seconds, lines, firstLines);
    }
    state.counters["lines"] = double(lines);
    g_bUseTempFileRead = false;
    g_nMaxThread = savedThreads;
}

void Register()
{
    const std::string suffix = g_nBytes >= (uint64_t(1) << 30) ? "/1GiB" : "/" + std::to_string(g_nBytes >> 20) + "MiB";
    auto add = [&](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark((name + suffix).c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    };
    for (const char* file : {"utf8", "utf16le", "utf16be", "sjis", "utf16le-mixed", "utf16le-nul"})
        add(std::string("BM_WcL/") + file, [file](benchmark::State& s) { BM_WcL(s, file); });
    for (const char* file : {"utf16le", "utf16be", "utf16le-mixed", "utf16le-nul"})
        for (EStoreKind kind : {Store0Full, Store0Small, Store1})
            add(std::string("BM_Open/") + file + "/" + StoreName(kind),
                [file, kind](benchmark::State& s) { BM_Open(s, file, kind); });
    // The parallel read of known-size buffers by thread count; the mixed and NUL files
    // above take the one-thread pass.
    for (const char* file : {"utf8", "utf16le", "sjis"})
        for (EStoreKind kind : {Store0Full, Store1})
            for (int threads : {1, 2, 4, 8, 15})
                add(std::string("BM_Open/") + file + "/" + StoreName(kind) + "/threads:" + std::to_string(threads),
                    [file, kind, threads](benchmark::State& s) { BM_Open(s, file, kind, threads); });
    for (const char* file : {"utf8", "utf16le", "sjis"})
        for (const CFilterCase& filter : FilterCases) {
            add(std::string("BM_Grep/") + file + "/" + filter.name,
                [file, &filter](benchmark::State& s) { BM_Grep(s, file, filter); });
            add(std::string("BM_OpenFiltered/") + file + "/" + filter.name,
                [file, &filter](benchmark::State& s) { BM_OpenFiltered(s, file, filter); });
        }
}

void PrintTable()
{
    std::printf("\n%-36s %10s %8s %12s %12s %14s\n", "open", "seconds", "x wc -l", "lines", "wc lines",
                "first lines ms");
    for (const auto& [row, figures] : g_rows) {
        if (row.rfind("open ", 0) != 0)
            continue;
        const std::string file = row.substr(5, row.find(' ', 5) - 5);
        const CRow& wc = g_rows["wc -l " + file];
        std::printf("%-36s %10.3f %8.2f %12lld %12lld %14.1f\n", row.c_str() + 5, figures.seconds,
                    wc.seconds > 0 ? figures.seconds / wc.seconds : 0.0, (long long)figures.lines,
                    (long long)wc.lines, figures.firstLines * 1000);
    }
    std::printf("\n%-30s %10s %8s %8s %12s %12s\n", "filtered open (store0/32B)", "seconds", "x grep", "x open",
                "kept", "grep count");
    for (const auto& [row, figures] : g_rows) {
        if (row.rfind("filter ", 0) != 0)
            continue;
        const std::string rest = row.substr(7);
        const std::string file = rest.substr(rest.find(' ') + 1);
        const CRow& grep = g_rows["grep " + rest];
        const CRow& open = g_rows["open " + file + " store0/32B"];
        std::printf("%-30s %10.3f %8.2f %8.2f %12lld %12lld\n", rest.c_str(), figures.seconds,
                    grep.seconds > 0 ? figures.seconds / grep.seconds : 0.0,
                    open.seconds > 0 ? figures.seconds / open.seconds : 0.0, (long long)figures.lines,
                    (long long)grep.lines);
    }
}

}  // namespace

int main(int argc, char** argv)
{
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
    PrintTable();
    return 0;
}

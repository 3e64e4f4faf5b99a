// Lines holding any of several literals, counted by stepping the multi-string find loops
// forward (each run from column 0 of the line after the previous match) over a document
// opened into memory, beside `rg -c -F -e a -e b -e c` (and `-i`, and `-f list` with 100
// literals) on the page-cached file.
//
// Corpus: a fixed-seed UTF-8 file of ASCII words, about 100 bytes a line, each of the three
// literals "needle42", "Straße" and "qzxwvy" on one line in 3,000. The default size is
// 1 GiB; `--size MIB` changes it. The loops run on 1 and 15 workers (`--threads N` adds a
// count). The 100-literal list is the three and 97 words of 5 to 8 letters the corpus does
// not hold. Every run checks its count against rg's; a table at the end gives the times and
// the ratios. Extraction: the first million lines marked found written into a new document,
// beside copying their text into a vector of strings.

#include "bench/support/bench_files.h"
#include "core/document/basic_doc.h"
#include "core/document/find/extract_info.h"
#include "core/document/find/find_multi.h"
#include "core/document/str_line.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(1) << 30;
std::vector<int> g_anThreads = {1, 15};
std::string g_strPath, g_strListPath;
const std::u16string Literals[3] = {u"needle42", u"Stra\u00DFe", u"qzxwvy"};
const char* const LiteralsUtf8[3] = {"needle42", "Stra\xC3\x9F" "e", "qzxwvy"};
std::vector<std::u16string> g_aHundred;

void Generate()
{
    g_strPath = (ov::bench::ScratchFolder() / "multi-string.txt").string();
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo", "lima", "mike", "november",
                                        "oscar", "papa", "quebec", "romeo", "sierra", "tango", "Uniform",
                                        "Victor", "whiskey", "xray", "yankee", "zulu", "needle", "Strasse"};
    std::mt19937_64 rng(90);
    std::ofstream out(g_strPath, std::ios::binary);
    std::string line, buffer;
    uint64_t written = 0;
    while (written < g_nBytes) {
        line.clear();
        while (line.size() < 92) {
            line += Words[rng() % std::size(Words)];
            line += ' ';
        }
        for (const char* literal : LiteralsUtf8)
            if (rng() % 3000 == 0)
                line.insert(rng() % line.size(), literal);
        line += '\n';
        buffer += line;
        written += line.size();
        if (buffer.size() > (1u << 24)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));

    // The 100-literal list: the three and 97 words the corpus does not hold (they use 'j' and
    // 'v' beside letters no corpus word joins so).
    g_aHundred.assign(Literals, Literals + 3);
    std::mt19937 words(7);
    while (g_aHundred.size() < 100) {
        std::u16string w = u"jv";
        for (int n = int(words() % 4) + 3; n > 0; --n)
            w += char16_t(u'a' + words() % 26);
        g_aHundred.push_back(w);
    }
    g_strListPath = (ov::bench::ScratchFolder() / "multi-string-list.txt").string();
    std::ofstream list(g_strListPath, std::ios::binary);
    list << "needle42\n" << LiteralsUtf8[1] << "\nqzxwvy\n";
    for (size_t i = 3; i < g_aHundred.size(); ++i)
        list << std::string(g_aHundred[i].begin(), g_aHundred[i].end()) << '\n';
}

std::unique_ptr<CBasicDoc> g_doc;

CBasicDoc& Document()
{
    if (!g_doc) {
        g_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_doc->NewDocument(0);
        const std::u16string path(g_strPath.begin(), g_strPath.end());
        if (g_doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "multi_string_bench: opening %s failed\n", g_strPath.c_str());
    }
    return *g_doc;
}

struct CFigures {
    double seconds = 0;
    int64_t count = -1;
};
std::map<std::string, CFigures> g_rows;

/// Matching lines: one run of the workers per match, from the line after it.
int64_t StepCount(CDocCore& doc, const ov::multi::CFindSimpleBatch& batch, int threads)
{
    CFindMultiData data;
    data.m_nFlags = ovFindNext;
    data.m_pFindLists = batch.m_aLists;
    // The quick test is made once for the batch.
    ov::multi::CFindMultiSkip skip;
    skip.Build(batch.m_aLists);
    data.m_pSkip = &skip;
    const int64_t end = doc.GetLineCount();
    int64_t count = 0, line = 0;
    while (line < end) {
        data.m_nFirstLine = line;
        data.m_nEndLine = end;
        data.m_nThreads = threads;
        if (RunFindMultiWorkers(&doc, data) != 0)
            break;
        ++count;
        line = data.m_nFoundLine + 1;
    }
    return count;
}

void BM_Multi(benchmark::State& state, std::string label, bool matchCase, bool hundred, int threads)
{
    CBasicDoc& doc = Document();
    std::vector<ov::multi::CFindSimpleItem> items;
    for (const std::u16string& literal : hundred ? g_aHundred : std::vector<std::u16string>(Literals, Literals + 3))
        items.push_back(ov::multi::CFindSimpleItem{literal, matchCase, false});
    ov::multi::CFindSimpleBatch batch;
    ov::multi::MakeFindSimpleBatch(items, batch);
    CFigures figures;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        figures.count = StepCount(doc, batch, threads);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
    }
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    CFigures figures;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        char buf[64] = {};
        const bool read = pipe && std::fgets(buf, sizeof buf, pipe);
        if (pipe)
            ::pclose(pipe);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
        if (!read) {
            state.SkipWithError("the peer printed nothing");
            return;
        }
        figures.count = std::strtoll(buf, nullptr, 10);
    }
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

/// Extraction of the first million lines (all of them when fewer), marked found, into a new
/// document (kind "line only"), beside copying the same lines' text into a vector of strings.
constexpr int64_t ExtractLines = 1000000;

void BM_Extract(benchmark::State& state, std::string label, bool copyOnly)
{
    CBasicDoc& doc = Document();
    const int64_t lines = std::min<int64_t>(ExtractLines, doc.GetLineCount() - 1);
    for (int64_t i = 0; i < lines; ++i)
        doc.RecordAt(i)->m_byFlags |= LINE_FIND_MARK;
    CFigures figures;
    for (auto _ : state) {
        CBasicDoc dest(nullptr, nullptr);
        dest.NewDocument(0);
        std::vector<std::u16string> copy;
        const auto start = std::chrono::steady_clock::now();
        if (copyOnly) {
            copy.reserve(size_t(lines));
            for (int64_t i = 0; i < lines; ++i) {
                const CStrLine* rec = doc.RecordAt(i);
                if (rec->m_byFlags & LINE_FIND_MARK)
                    copy.emplace_back(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
            }
            figures.count = int64_t(copy.size());
        } else {
            CMyHeap<char16_t, 4u, 16ul> heap;
            CExtractInfo info;
            info.m_pHeap = &heap;
            info.SetOutputOptions(0x2000000, 0, 0, 0, nullptr, 0);
            info.StartDestDoc(&dest);
            info.ExtractFoundLines(&doc, ExtractFound);
            info.AppendDestLastLine();
            figures.count = dest.GetLineCount() - 1;
        }
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
    }
    for (int64_t i = 0; i < lines; ++i)
        doc.RecordAt(i)->m_byFlags &= uint8_t(~LINE_FIND_MARK);
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void Register()
{
    ov::bench::RunQuiet({"cat", g_strPath});
    for (const int threads : g_anThreads) {
        const std::string t = " threads " + std::to_string(threads);
        Add("multi/case/3" + t, BM_Multi, "multi case 3" + t, true, false, threads);
        Add("multi/nocase/3" + t, BM_Multi, "multi nocase 3" + t, false, false, threads);
        Add("multi/case/100" + t, BM_Multi, "multi case 100" + t, true, true, threads);
    }
    // The copy first: each run then starts with memory the one before gave back.
    Add("extract/copy", BM_Extract, "extract copy", true);
    Add("extract/document", BM_Extract, "extract document", false);
    Add("extract/copy/again", BM_Extract, "extract copy again", true);
    if (!ov::bench::HaveProgram("rg"))
        return;
    const std::string file = " '" + g_strPath + "'";
    std::string three;
    for (const char* literal : LiteralsUtf8)
        three += std::string(" -e '") + literal + "'";
    Add("peer/rg/3", BM_Peer, "rg 3", "rg -c -F" + three + file);
    Add("peer/rg/3/j1", BM_Peer, "rg -j1 3", "rg -j1 -c -F" + three + file);
    Add("peer/rg-i/3", BM_Peer, "rg -i 3", "rg -i -c -F" + three + file);
    Add("peer/rg/100", BM_Peer, "rg 100", "rg -c -F -f '" + g_strListPath + "'" + file);
    Add("peer/rg/100/j1", BM_Peer, "rg -j1 100", "rg -j1 -c -F -f '" + g_strListPath + "'" + file);
}

/// The engine's rows with the ratio to the peer of the same items (15 workers against rg,
/// 1 worker against rg -j1).
void PrintTable()
{
    std::printf("\n%-28s %9s %9s %9s\n", "run", "wall s", "lines", "x peer");
    bool mismatch = false;
    for (const auto& [name, f] : g_rows) {
        std::string peer;
        if (name == "extract document")
            peer = "extract copy";
        if (name.rfind("multi", 0) == 0) {
            const bool one = name.find("threads 1") != std::string::npos &&
                             name.find("threads 15") == std::string::npos;
            const std::string items = name.find(" 100") != std::string::npos ? "100" : "3";
            peer = name.find("nocase") != std::string::npos ? "rg -i 3" : std::string(one ? "rg -j1 " : "rg ") + items;
        }
        const auto it = peer.empty() ? g_rows.end() : g_rows.find(peer);
        const double ratio = it != g_rows.end() && it->second.seconds > 0 ? f.seconds / it->second.seconds : 0;
        if (it != g_rows.end() && it->second.count != f.count && peer != "extract copy")
            mismatch = true;
        std::printf("%-28s %9.3f %9lld %9.2f\n", name.c_str(), f.seconds, (long long)f.count, ratio);
    }
    std::printf(mismatch ? "COUNT MISMATCH: the loops' line counts differ from rg's\n"
                         : "counts: the loops and rg agree\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            g_anThreads.push_back(std::atoi(argv[++i]));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    Generate();
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_doc.reset();
    PrintTable();
    std::remove(g_strPath.c_str());
    std::remove(g_strListPath.c_str());
    return 0;
}

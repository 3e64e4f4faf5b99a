// Lines holding a literal, found by repeated `CDocCore::FindStringLogical` calls, in documents
// whose lines stay in their file (read in place, page cache warm) or in the temporary line
// file, beside loading every line through the same loader without searching
// (`FindLoadLineBytes` / `FindLoadLine` in a loop: the reference) and `rg -c -F` / `rg -c`
// on the same file.
//
// Corpus: a fixed-seed file of ASCII words, about 100 bytes a line, the literal "needle42"
// on one line in 1,000, written as UTF-8 and as UTF-16 LE. The default size of the UTF-8
// file is 1 GiB; `--size MIB` changes it. Runs: the literal forward with and without case,
// a regular expression with a required literal, and the literal backward over the whole
// document. A table at the end gives the times and the ratios to the reference and to rg;
// every count is checked against rg's.

#include "bench/support/bench_files.h"
#include "core/document/basic_doc.h"
#include "core/document/find/find_args.h"
#include "core/document/find/line_loaders.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"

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

constexpr const char* Literal = "needle42";
constexpr const char16_t* RegexPattern = u"needle4[0-9]";
uint64_t g_nBytes = uint64_t(1) << 30;
std::string g_utf8Path, g_utf16Path;

/// Writes the corpus in both encodings.
void Generate()
{
    g_utf8Path = (ov::bench::ScratchFolder() / "find-file-utf8.txt").string();
    g_utf16Path = (ov::bench::ScratchFolder() / "find-file-utf16.txt").string();
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo", "lima", "mike", "november",
                                        "oscar", "papa", "quebec", "romeo", "sierra", "tango", "Uniform",
                                        "Victor", "whiskey", "xray", "yankee", "zulu", "needle", "needle4"};
    std::mt19937_64 rng(42);
    std::ofstream out8(g_utf8Path, std::ios::binary), out16(g_utf16Path, std::ios::binary);
    std::string line, buffer, wide;
    uint64_t written = 0;
    while (written < g_nBytes) {
        line.clear();
        while (line.size() < 92) {
            line += Words[rng() % std::size(Words)];
            line += ' ';
        }
        if (rng() % 1000 == 0)
            line.insert(rng() % line.size(), Literal);
        line += '\n';
        buffer += line;
        written += line.size();
        if (buffer.size() > (1u << 24) || written >= g_nBytes) {
            out8.write(buffer.data(), std::streamsize(buffer.size()));
            wide.resize(buffer.size() * 2);
            for (size_t i = 0; i < buffer.size(); ++i) {
                wide[2 * i] = buffer[i];
                wide[2 * i + 1] = 0;
            }
            out16.write(wide.data(), std::streamsize(wide.size()));
            buffer.clear();
        }
    }
}

struct CSetup {
    const char* name;
    bool wide;      // the UTF-16 LE file
    bool tempFile;  // lines moved to the temporary line file
};
const CSetup Setups[] = {
    {"utf8/inplace", false, false}, {"utf8/tempfile", false, true}, {"utf16/inplace", true, false},
    {"utf16/tempfile", true, true}};

std::unique_ptr<CBasicDoc> g_doc;
const CSetup* g_open = nullptr;
bool g_bOpenFailed = false;

CBasicDoc* Document(const CSetup& setup)
{
    if (g_open != &setup) {
        g_doc.reset();
        g_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_doc->NewDocument(0);
        const std::string& file = setup.wide ? g_utf16Path : g_utf8Path;
        const std::u16string path(file.begin(), file.end());
        g_bOpenFailed = g_doc->OpenFile(path.c_str(), setup.wide ? 65537 : 65001, setup.tempFile ? 2 : 1, 0,
                                        uint64_t(-1)) < 0;
        if (!g_bOpenFailed && setup.tempFile) {
            g_doc->m_nLoadedLimit = 4;
            g_bOpenFailed = g_doc->SetWriteTempSub() != 1;
        }
        g_open = &setup;
    }
    return g_bOpenFailed ? nullptr : g_doc.get();
}

struct CFigures {
    double seconds = 0;
    int64_t count = -1;
};
std::map<std::string, CFigures> g_rows;

template <class TFn>
void Timed(benchmark::State& state, const std::string& row, TFn&& fn)
{
    CFigures figures;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        figures.count = fn();
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
    }
    state.counters["lines"] = double(figures.count);
    g_rows[row] = figures;
}

/// Loads every line through the find loaders without searching; the count of lines read.
int64_t LoadAll(CDocCore& doc, bool wide)
{
    CFindWideBuf buf;
    int64_t units = 0;
    const int64_t lines = doc.GetLineCount();
    for (int64_t line = 0; line < lines; ++line) {
        const CStrLine* rec = doc.RecordAt(line);
        CStrPtrT<char16_t> out;
        if (rec->m_pText)
            units += rec->m_pText->m_nLen;
        else if (wide ? FindLoadLine(rec, &doc, out, buf) : FindLoadLineBytes(rec, &doc, out, buf))
            units += out.m_nLen;
    }
    benchmark::DoNotOptimize(units);
    return lines;
}

/// Matching lines by repeated finds, forward from column 0 of the line after each hit, or
/// backward from the start of each hit's line.
int64_t CountLines(CDocCore& doc, const std::u16string& find, uint64_t flags, const CRegex* regex)
{
    int64_t count = 0;
    const bool forward = (flags & ovFindNext) != 0;
    const int64_t lines = doc.GetLineCount();
    CPointU start = forward ? CPointU{0, 0} : CPointU{0, lines};
    std::u16string replaced;
    while (forward ? start.y < lines : start.y > 0) {
        CPointU s, e;
        if (doc.FindStringLogical(find.c_str(), start, s, e, false, flags, replaced, nullptr, nullptr, regex, 0, false,
                                  false, nullptr, nullptr, 0, nullptr) != 0)
            break;
        ++count;
        start = forward ? CPointU{0, s.y + 1} : CPointU{0, s.y};
    }
    return count;
}

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

void BM_Load(benchmark::State& state, const CSetup* setup)
{
    CBasicDoc* doc = Document(*setup);
    if (!doc) {
        state.SkipWithError("the document could not be opened");
        return;
    }
    Timed(state, std::string("load ") + setup->name, [&] { return LoadAll(*doc, setup->wide); });
}

void BM_Find(benchmark::State& state, const CSetup* setup, const char* kind)
{
    CBasicDoc* doc = Document(*setup);
    if (!doc) {
        state.SkipWithError("the document could not be opened");
        return;
    }
    const std::u16string literal(Literal, Literal + std::strlen(Literal));
    std::unique_ptr<CRegex, CRegexDeleter> regex;
    uint64_t flags = ovFindNext | ovFindReplaceCase;
    if (std::strcmp(kind, "nocase") == 0)
        flags = ovFindNext;
    else if (std::strcmp(kind, "backward") == 0)
        flags = ovFindReplaceCase;
    else if (std::strcmp(kind, "regex") == 0)
        regex.reset(NewRegexHost(ovExFindRegexOnigmo | ovFindReplaceCase, RegexPattern, nullptr, false));
    const std::u16string find = regex ? std::u16string(RegexPattern) : literal;
    Timed(state, std::string("find ") + kind + " " + setup->name, [&] {
        doc->GetProgress()->Start(65536, 0, 0, false);
        return CountLines(*doc, find, flags, regex.get());
    });
}

void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    Timed(state, label, [&]() -> int64_t {
        FILE* pipe = ::popen(command.c_str(), "r");
        char buf[64] = {};
        const bool read = pipe && std::fgets(buf, sizeof buf, pipe);
        if (pipe)
            ::pclose(pipe);
        return read ? std::strtoll(buf, nullptr, 10) : -1;
    });
}

void Register()
{
    auto add = [](const std::string& name, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), args...)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    };
    // The peers and the in-place documents read the page-cached file: warm it first.
    ov::bench::RunQuiet({"cat", g_utf8Path});
    ov::bench::RunQuiet({"cat", g_utf16Path});
    for (const CSetup& setup : Setups) {
        add(std::string("load/") + setup.name, BM_Load, &setup);
        for (const char* kind : {"case", "nocase", "regex", "backward"})
            add(std::string("find/") + kind + "/" + setup.name, BM_Find, &setup, kind);
    }
    if (ov::bench::HaveProgram("rg")) {
        const std::string file = "'" + g_utf8Path + "'";
        add("peer/rg -c -F", BM_Peer, std::string("rg -c -F"), "rg -c -F " + std::string(Literal) + " " + file);
        add("peer/rg -i -c -F", BM_Peer, std::string("rg -i -c -F"), "rg -i -c -F " + std::string(Literal) + " " + file);
        add("peer/rg -c", BM_Peer, std::string("rg -c"), "rg -c 'needle4[0-9]' " + file);
    }
}

void PrintTable()
{
    std::printf("\n%-30s %8s %9s %8s %8s\n", "run", "wall s", "lines", "x load", "x rg");
    bool mismatch = false;
    for (const auto& [name, f] : g_rows) {
        double load = 0, rg = 0;
        if (name.rfind("find ", 0) == 0) {
            const std::string setup = name.substr(name.rfind(' ') + 1);
            const std::string kind = name.substr(5, name.find(' ', 5) - 5);
            if (auto it = g_rows.find("load " + setup); it != g_rows.end() && it->second.seconds > 0)
                load = f.seconds / it->second.seconds;
            const std::string peer = kind == "nocase" ? "rg -i -c -F" : kind == "regex" ? "rg -c" : "rg -c -F";
            if (auto it = g_rows.find(peer); it != g_rows.end()) {
                rg = it->second.seconds > 0 ? f.seconds / it->second.seconds : 0;
                mismatch = mismatch || it->second.count != f.count;
            }
        }
        std::printf("%-30s %8.3f %9lld %8.2f %8.2f\n", name.c_str(), f.seconds, (long long)f.count, load, rg);
    }
    std::printf(mismatch ? "COUNT MISMATCH: the find's line counts differ from rg's\n"
                         : "counts: the finds and rg agree\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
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
    return 0;
}

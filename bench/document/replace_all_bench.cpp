// Replace all, count and select all over a document held in memory, through the find
// engine's front end as the editor's commands call it, on 15 threads (and count and select
// all on one), beside peers on the page-cached UTF-8 file timed in the same run:
// `sed -i 's/needle42/NEEDLE42/g'` and `sed -E -i 's/id=([0-9]+);/\1=di;/g'` (each on a copy
// made before it, untimed), `rg --passthru -F needle42 -r NEEDLE42`, `rg --passthru
// 'id=([0-9]+);' -r '$1=di;'`, `rg -c -F needle42`, `rg --count-matches -F needle42`,
// `cat`. Also the Undo of the dense replace all and the Redo after it, and those of a replace
// of the dense corpus by a shorter text (its Undo brings the longer text back).
//
// Corpus: that of the other replace benchmarks (fixed seed, about 100 bytes a line,
// "needle42" on one line in 1,000 or on every line, "id=<digits>;" on one line in 100);
// 1 GiB by default, `--size MIB` changes it. The files are made in a folder beside this
// program (in the build tree) and removed at the end. Each document is opened into memory
// before the timing. The program checks the counts against rg's and the replaced text's
// digest against the text sed wrote; a table at the end gives the times and the ratios.

#include "bench/support/bench_files.h"
#include "bench/support/doc_undo.h"
#include "bench/support/peer_runs.h"
#include "bench/support/replace_corpus.h"
#include "core/document/basic_doc.h"
#include "core/document/find/thread_unique_data.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ov::bench::CCorpus;
using ov::bench::CFigures;
CCorpus (&g_corpora)[2] = ov::bench::g_replaceCorpora;
std::map<std::string, CFigures>& g_rows = ov::bench::g_replaceRows;
/// Digests of the replaced texts, the editor's and the peers', by run.
std::map<std::string, uint64_t> g_digests;
std::vector<std::string> g_failures;

constexpr int Threads = 15;

std::unique_ptr<CBasicDoc> OpenDocument(const CCorpus& corpus)
{
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    doc->NewDocument(0);
    const std::u16string path(corpus.path.begin(), corpus.path.end());
    if (doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
        std::fprintf(stderr, "replace_all_bench: opening %s failed\n", corpus.path.c_str());
    if (doc->UsesTempFile() || doc->ReadsLinesInPlace())
        std::fprintf(stderr, "replace_all_bench: %s is not held in memory\n", corpus.path.c_str());
    return doc;
}

/// FNV-1a over bytes, fed in pieces.
struct CDigest {
    uint64_t h = 14695981039346656037ull;
    void Add(const char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ uint8_t(p[i])) * 1099511628211ull;
    }
};

/// The digest of the document's text as the file would hold it (ASCII, line feeds).
uint64_t DocumentDigest(CBasicDoc& doc)
{
    CDigest d;
    std::string line;
    const int64_t n = doc.GetLineCount();
    for (int64_t y = 0; y < n; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        const int32_t len = rec->GetLength();
        const char16_t* text = rec->GetText();
        line.assign(size_t(len), '\0');
        for (int32_t i = 0; i < len; ++i)
            line[size_t(i)] = char(text[i]);
        if (y + 1 < n)
            line += '\n';
        d.Add(line.data(), line.size());
    }
    return d.h;
}

uint64_t FileDigest(const std::string& path)
{
    CDigest d;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        d.Add(buf.data(), size_t(in.gcount()));
    }
    return d.h;
}

struct CPass {
    ov::HRESULT status = 0;
    int64_t count = 0;
    int threads = 0;
    double seconds = 0;
};

CPass Pass(CBasicDoc& doc, const std::u16string& find, const std::u16string& replace, uint64_t flags, uint8_t kind,
           std::vector<CSel*>* sels = nullptr)
{
    CPass out;
    CPointU end{};
    long lines = 0;
    doc.GetEditState().m_bNewUndoGroup = true;
    const auto start = std::chrono::steady_clock::now();
    out.status = doc.InitRegexReplaceString(nullptr, find, replace, {}, end, flags, false, nullptr, kind, false,
                                            &out.threads, &out.count, &lines, sels, -1);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

/// One request on a document opened before the timing. shape: 0 replace (digest kept),
/// 1 count, 2 select all, 3 replace then its Undo and the Redo after it timed (row label +
/// " undo", " redo"; the Undo must give back the file's text, the Redo the replaced one).
void BM_Editor(benchmark::State& state, const CCorpus* corpus, std::string label, std::u16string find,
               std::u16string replace, uint64_t flags, uint8_t kind, int shape, int threads)
{
    CFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenDocument(*corpus);
        g_nMaxThread = threads;
        state.ResumeTiming();
        std::vector<CSel*> sels;
        const CPass pass = Pass(*doc, find, replace, flags, kind, shape == 2 ? &sels : nullptr);
        state.SetIterationTime(pass.seconds);
        figures = {pass.seconds, shape == 2 ? int64_t(sels.size()) : pass.count};
        if (pass.status < 0)
            state.SkipWithError("the request failed");
        if (threads > 1 && pass.threads < 2)
            g_failures.push_back(label + ": ran on one thread");
        state.PauseTiming();
        for (CSel* sel : sels)
            delete sel;
        if (shape == 0 || shape == 3)
            g_digests[label] = DocumentDigest(*doc);
        if (shape == 3) {
            const auto start = std::chrono::steady_clock::now();
            const bool undone = ov::bench::UndoStep(*doc, false);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            g_rows[label + " undo"] = {undone ? s : -1, 0};
            if (!undone)
                g_failures.push_back(label + ": Undo failed");
            else if (DocumentDigest(*doc) != FileDigest(corpus->path))
                g_failures.push_back(label + ": Undo gave another text than the file's");
            const auto redoStart = std::chrono::steady_clock::now();
            const bool redone = undone && ov::bench::UndoStep(*doc, true);
            const double r = std::chrono::duration<double>(std::chrono::steady_clock::now() - redoStart).count();
            g_rows[label + " redo"] = {redone ? r : -1, 0};
            if (!redone)
                g_failures.push_back(label + ": Redo failed");
            else if (DocumentDigest(*doc) != g_digests[label])
                g_failures.push_back(label + ": Redo gave another text than the replace");
        }
        doc.reset();
        g_nMaxThread = 1;
        state.ResumeTiming();
    }
    state.counters["count"] = double(figures.count);
    g_rows[label] = figures;
}

/// A peer through `TimePeer`; with `copy` the file is first copied (untimed) for an
/// in-place edit whose result's digest is kept. The row takes the time from the end of the
/// copy to the end of the run (the one iteration and the loop around it).
void BM_Peer(benchmark::State& state, const CCorpus* corpus, std::string label, std::string script, bool copy)
{
    const std::string target = corpus->path + ".peer";
    std::chrono::steady_clock::time_point start;
    auto input = [&] {
        if (copy)
            std::filesystem::copy_file(corpus->path, target, std::filesystem::copy_options::overwrite_existing);
        start = std::chrono::steady_clock::now();
        return copy ? target : corpus->path;
    };
    ov::bench::TimePeer(state, {"sh", "-c", script}, input);
    g_rows[label].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (copy) {
        g_digests[label] = FileDigest(target);
        std::remove(target.c_str());
    }
}

/// The count a peer prints (rg -c, rg --count-matches).
int64_t PeerCount(const std::string& command)
{
    int64_t n = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        long long v = 0;
        if (std::fscanf(pipe, "%lld", &v) == 1)
            n = v;
        ::pclose(pipe);
    }
    return n;
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void Register()
{
    for (CCorpus& corpus : g_corpora) {
        const std::string c = corpus.name;
        ov::bench::RunQuiet({"cat", corpus.path});
        Add("replace " + c, BM_Editor, &corpus, "replace " + c, std::u16string(u"needle42"),
            std::u16string(u"NEEDLE42"), ovFindReplaceCase, ReplaceKindReplace, corpus.every == 1 ? 3 : 0, Threads);
        Add("sed -i " + c, BM_Peer, &corpus, "sed -i " + c, std::string("LC_ALL=C sed -i 's/needle42/NEEDLE42/g' \"$0\""),
            true);
        if (corpus.every == 1) {
            // A shorter replacement: its Undo brings the longer text back on every record.
            Add("replace shorter " + c, BM_Editor, &corpus, "replace shorter " + c, std::u16string(u"needle42"),
                std::u16string(u"N42"), ovFindReplaceCase, ReplaceKindReplace, 3, Threads);
        }
        Add("rg passthru " + c, BM_Peer, &corpus, "rg passthru " + c,
            std::string("rg --passthru -F needle42 -r NEEDLE42 \"$0\" >/dev/null"), false);
        if (corpus.every != 1) {
            Add("regex groups " + c, BM_Editor, &corpus, "regex groups " + c, std::u16string(u"id=([0-9]+);"),
                std::u16string(u"\\1=di;"), ovFindReplaceCase | ovFindReplaceRegExp, ReplaceKindReplace, 0, Threads);
            Add("sed -E -i " + c, BM_Peer, &corpus, "sed -E -i " + c,
                std::string("LC_ALL=C sed -E -i 's/id=([0-9]+);/\\1=di;/g' \"$0\""), true);
            Add("rg regex " + c, BM_Peer, &corpus, "rg regex " + c,
                std::string("rg --passthru 'id=([0-9]+);' -r '$1=di;' \"$0\" >/dev/null"), false);
            Add("count 15 " + c, BM_Editor, &corpus, "count 15 " + c, std::u16string(u"needle42"), std::u16string(),
                ovFindReplaceCase | ovFindCount, ReplaceKindFind, 1, Threads);
            Add("count 1 " + c, BM_Editor, &corpus, "count 1 " + c, std::u16string(u"needle42"), std::u16string(),
                ovFindReplaceCase | ovFindCount, ReplaceKindFind, 1, 1);
            Add("find lines 15 " + c, BM_Editor, &corpus, "find lines 15 " + c, std::u16string(u"needle42"),
                std::u16string(), ovFindReplaceCase, ReplaceKindFind, 1, Threads);
            Add("select all 15 " + c, BM_Editor, &corpus, "select all 15 " + c, std::u16string(u"needle42"),
                std::u16string(), ovFindReplaceCase | ovFindSelectAll, ReplaceKindFind, 2, Threads);
            Add("select all 1 " + c, BM_Editor, &corpus, "select all 1 " + c, std::u16string(u"needle42"),
                std::u16string(), ovFindReplaceCase | ovFindSelectAll, ReplaceKindFind, 2, 1);
            Add("rg -c " + c, BM_Peer, &corpus, "rg -c " + c, std::string("rg -c -F needle42 \"$0\" >/dev/null"), false);
            Add("rg count-matches " + c, BM_Peer, &corpus, "rg count-matches " + c,
                std::string("rg --count-matches -F needle42 \"$0\" >/dev/null"), false);
            Add("cat " + c, BM_Peer, &corpus, "cat " + c, std::string("cat \"$0\" >/dev/null"), false);
        }
    }
}

double Seconds(const std::string& row)
{
    const auto r = g_rows.find(row);
    return r == g_rows.end() ? 0 : r->second.seconds;
}

void Ratio(const std::string& row, const std::string& peer, const char* aim)
{
    const double a = Seconds(row), b = Seconds(peer);
    std::printf("%-24s %9.3f s   %-24s %9.3f s   %7.3f x   aim %s\n", row.c_str(), a, peer.c_str(), b,
                b > 0 ? a / b : 0.0, aim);
}

void Check()
{
    for (CCorpus& corpus : g_corpora) {
        const std::string c = corpus.name;
        const std::string file = "'" + corpus.path + "'";
        const auto check = [&](const std::string& row, int64_t want) {
            const auto r = g_rows.find(row);
            if (r != g_rows.end() && r->second.count != want)
                g_failures.push_back(row + ": count " + std::to_string(r->second.count) + ", the peer's " +
                                     std::to_string(want));
        };
        const int64_t matches = PeerCount("rg --count-matches -F needle42 " + file);
        check("replace " + c, matches);
        if (corpus.every != 1) {
            check("count 15 " + c, matches);
            check("count 1 " + c, matches);
            check("select all 15 " + c, matches);
            check("select all 1 " + c, matches);
            check("find lines 15 " + c, PeerCount("rg -c -F needle42 " + file));
        }
        const auto same = [&](const std::string& row, const std::string& peer) {
            const auto a = g_digests.find(row), b = g_digests.find(peer);
            if (a != g_digests.end() && b != g_digests.end() && a->second != b->second)
                g_failures.push_back(row + ": the replaced text differs from " + peer + "'s");
        };
        same("replace " + c, "sed -i " + c);
        same("regex groups " + c, "sed -E -i " + c);
    }
}

void PrintTable()
{
    Check();
    std::printf("\n%-24s %11s   %-24s %11s   %9s   %s\n", "run", "time", "peer", "time", "ratio", "aim");
    Ratio("replace sparse", "sed -i sparse", "<= 0.1");
    Ratio("replace sparse", "rg passthru sparse", "<= 0.3");
    Ratio("replace dense", "sed -i dense", "<= 0.125");
    Ratio("replace dense", "rg passthru dense", "<= 0.25");
    Ratio("replace dense undo", "replace dense", "<= 0.5");
    Ratio("replace dense redo", "replace dense", "(no aim)");
    Ratio("replace shorter dense undo", "replace shorter dense", "(no aim)");
    Ratio("replace shorter dense redo", "replace shorter dense", "(no aim)");
    Ratio("regex groups sparse", "sed -E -i sparse", "<= 0.2");
    Ratio("regex groups sparse", "rg regex sparse", "<= 0.5");
    Ratio("count 15 sparse", "rg count-matches sparse", "<= 1.5");
    Ratio("find lines 15 sparse", "rg -c sparse", "<= 1.5");
    Ratio("select all 15 sparse", "rg count-matches sparse", "<= 1.5");
    Ratio("count 15 sparse", "count 1 sparse", "<= 0.167");
    Ratio("select all 15 sparse", "select all 1 sparse", "<= 0.167");
    Ratio("count 15 sparse", "cat sparse", "(reading the file)");
    for (const std::string& failure : g_failures)
        std::printf("CHECK FAILED: %s\n", failure.c_str());
    if (g_failures.empty())
        std::printf("checks: counts equal rg's, replaced texts equal sed's\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // The corpus goes beside this program, in the build tree.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path scratch = (ec ? std::filesystem::current_path() : self.parent_path()) / "replace-all-corpus";
    std::filesystem::create_directories(scratch, ec);
    ::setenv("TMPDIR", scratch.c_str(), 1);
    const int status = ov::bench::RunReplaceBench(argc, argv, "all-", Register, PrintTable, nullptr);
    std::filesystem::remove_all(scratch, ec);
    return status;
}

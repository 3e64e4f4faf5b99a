// Saving a document held in memory as UTF-8, beside `cp` and `cp` + `sync FILE` of the same
// bytes in the same run: the write phase alone (writer closed, no sync), the whole save
// through the safe replacement (temporary file, fsync, rename, folder sync), and the
// parallel UTF-8 path at 1, 2, 4, 8 and 15 threads against the line-by-line writer.
//
// A document whose lines are read in place from that file (the source) is saved to another
// path too: the write phase with untouched lines going out as runs (with and without the
// writer's parallel writes), the same walk line by line (the bookmark filter with every
// line bookmarked takes no runs), and the whole save as a copy. The same text as a UTF-16 LE
// file read in place has its write phase measured the same three ways and its whole save,
// beside its `cp`.
//
// The text comes from a fixed seed: lines of about 56 bytes, one in ten with accented and
// CJK characters, CR LF. The default run uses 128 MiB; `--huge` adds the 1.06 GiB case
// (about 20 M lines). Files live in a temporary folder removed at exit.

#include "bench/support/bench_main.h"
#include "core/document/basic_doc.h"
#include "core/document/doc_core.h"
#include "core/document/read/read_workers.h"
#include "core/document/save/memory_writer.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/runtime/psort/team.h"
#include "tools/ovdoc/roundtrip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string g_folder;

void RemoveFolder()
{
    if (!g_folder.empty())
        std::system(("rm -rf '" + g_folder + "'").c_str());
}

const std::string& Folder()
{
    if (g_folder.empty()) {
        char templ[] = "/tmp/ov-save-bench-XXXXXX";
        if (mkdtemp(templ))
            g_folder = templ;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

// Runs a command without a shell; true when it exited with 0.
bool Run(std::initializer_list<const char*> args)
{
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::u16string SeededText(int64_t bytes)
{
    std::mt19937_64 random(20261218);
    std::u16string text;
    text.reserve(size_t(bytes));
    int64_t made = 0;
    while (made < bytes) {
        const bool wide = random() % 10 == 0;
        const int n = 40 + int(random() % 30);
        for (int k = 0; k < n; ++k) {
            const uint64_t r = random();
            char16_t c = char16_t(u'a' + r % 26);
            if (wide && k % 4 == 0)
                c = r % 2 ? char16_t(0x00E0 + r % 31) : char16_t(0x4E00 + r % 2000);
            text.push_back(c);
            made += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
        text += u"\r\n";
        made += 2;
    }
    return text;
}

struct CCase {
    std::unique_ptr<CDocCore> doc;
    std::string source;  // the same text as a UTF-8 file, for the references
    int64_t bytes = 0;
};

CCase& CaseOf(int64_t mib)
{
    static std::map<int64_t, CCase> cases;
    CCase& c = cases[mib];
    if (c.doc)
        return c;
    const std::u16string text = SeededText(mib << 20);
    c.doc = std::make_unique<CDocCore>();
    c.doc->m_aLines.InsertRange(0, 1);
    c.doc->RecordAt(0)->m_pText = &EmptyStrStruct;
    CPointU pos{0, 0};
    CDocCore::CInsertOptions options;
    options.m_pEnd = text.data() + text.size();
    c.doc->InsertStringLogical(pos, text.c_str(), false, false, true, 0, 0, options);
    c.source = Folder() + "/source-" + std::to_string(mib) + ".txt";
    {
        std::string utf8;
        utf8.reserve(text.size() * 11 / 10);
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            if (u < 0x80) {
                utf8 += char(u);
            } else if (u < 0x800) {
                utf8 += char(0xC0 | (u >> 6));
                utf8 += char(0x80 | (u & 0x3F));
            } else {
                utf8 += char(0xE0 | (u >> 12));
                utf8 += char(0x80 | ((u >> 6) & 0x3F));
                utf8 += char(0x80 | (u & 0x3F));
            }
        }
        std::ofstream(c.source, std::ios::binary) << utf8;
        c.bytes = int64_t(utf8.size());
    }
    return c;
}

void SetCounters(benchmark::State& state, const CCase& c)
{
    state.SetBytesProcessed(state.iterations() * c.bytes);
    state.counters["lines"] = double(c.doc->GetLineCount());
    state.counters["MiB"] = double(c.bytes) / (1 << 20);
}

void BM_Cp(benchmark::State& state)
{
    CCase& c = CaseOf(state.range(0));
    const std::string out = Folder() + "/cp.txt";
    for (auto _ : state)
        if (!Run({"cp", c.source.c_str(), out.c_str()}))
            state.SkipWithError("cp failed");
    SetCounters(state, c);
}

void BM_CpSync(benchmark::State& state)
{
    CCase& c = CaseOf(state.range(0));
    const std::string out = Folder() + "/cp.txt";
    for (auto _ : state)
        if (!Run({"cp", c.source.c_str(), out.c_str()}) || !Run({"sync", out.c_str()}))
            state.SkipWithError("cp or sync failed");
    SetCounters(state, c);
}

// Writes the whole document into path through the memory writer and closes the writer;
// the written byte count, or -1.
int64_t WriteDocument(CDocCore& doc, const std::u16string& path)
{
    CMyFileWrite writer;
    if (writer.Open(path.c_str(), ov::IsFileExist(path.c_str()), false) != 0)
        return -1;
    CSaveBuf buf;
    const CNewlineTable& table = NewlineTableOf(65001);
    const bool ok = WriteLinesMemory(&doc, 0, doc.GetLineCount(), buf, writer, 65001, nullptr, table.m_apBytes,
                                     table.m_anLen, nullptr, true, 0);
    const int64_t written = writer.Close();
    return ok ? written : -1;
}

std::u16string U16(const std::string& s)
{
    return ov::posix::detail::Utf8ToUtf16(s);
}

// The write phase: the writer opened on an existing file, every line written, closed.
void BM_SaveWritePhase(benchmark::State& state)
{
    CCase& c = CaseOf(state.range(0));
    const std::u16string out = U16(Folder() + "/write.txt");
    for (auto _ : state)
        if (WriteDocument(*c.doc, out) != c.bytes)
            state.SkipWithError("write failed or wrong size");
    SetCounters(state, c);
}

// The whole save: temporary file beside the target, written, synced, renamed over it and
// the folder synced.
void BM_SaveWhole(benchmark::State& state)
{
    CCase& c = CaseOf(state.range(0));
    const std::u16string target = U16(Folder() + "/saved.txt");
    for (auto _ : state) {
        ov::CSafeReplace replace;
        if (ov::Failed(replace.Begin(target.c_str())) || WriteDocument(*c.doc, replace.TempPath()) != c.bytes ||
            ov::Failed(replace.Commit()))
            state.SkipWithError("save failed");
    }
    SetCounters(state, c);
}

// The parallel UTF-8 path at a given thread count (0: the line-by-line writer), into a file
// or, with range(2) set, into /dev/null, which measures the conversion alone.
void BM_Utf8Threads(benchmark::State& state)
{
    CCase& c = CaseOf(state.range(0));
    const int threads = int(state.range(1));
    const bool convertOnly = state.range(2) != 0;
    const std::u16string out = convertOnly ? u"/dev/null" : U16(Folder() + "/threads.txt");
    const CUtf8SaveTuning saved = Utf8SaveTuning();
    const int savedTeam = ParallelSortDetail::SetTeamThreadsForTest(std::max(threads, 1));
    Utf8SaveTuning().nThreads = std::max(threads, 1);
    if (threads == 0)
        Utf8SaveTuning().nMinLines = INT64_MAX;
    for (auto _ : state) {
        const int64_t written = WriteDocument(*c.doc, out);
        if (!convertOnly && written != c.bytes)
            state.SkipWithError("write failed or wrong size");
    }
    Utf8SaveTuning() = saved;
    ParallelSortDetail::SetTeamThreadsForTest(savedTeam);
    SetCounters(state, c);
}

// A file opened with its lines read in place from it; every line bookmarked so the
// line-by-line comparison can take the bookmark filter. Null when the open failed.
CBasicDoc* OpenedInPlace(const std::string& path, uint32_t codePage)
{
    static std::map<std::string, std::unique_ptr<CBasicDoc>> docs;
    static ov::roundtrip::CYesPrompt prompt;
    std::unique_ptr<CBasicDoc>& doc = docs[path];
    if (doc)
        return doc.get();
    doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    doc->m_pPrompt = &prompt;
    doc->NewDocument(0);
    const bool saved = g_bUseTempFileRead;
    g_bUseTempFileRead = true;
    const int64_t read = doc->OpenFile(U16(path).c_str(), codePage, 1, 0, uint64_t(-1));
    g_bUseTempFileRead = saved;
    if (read < 0 || !doc->ReadsLinesInPlace()) {
        doc.reset();
        return nullptr;
    }
    for (int64_t y = 0; y < doc->GetLineCount(); ++y)
        doc->RecordAt(y)->m_byFlags |= LINE_BOOKMARK;
    return doc.get();
}

// The case's file opened with its lines read in place from it.
CBasicDoc* SourceDocOf(int64_t mib)
{
    return OpenedInPlace(CaseOf(mib).source, 65001);
}

// The case's text as a UTF-16 LE file with a signature, made on first use.
struct CWideFile {
    std::string path;
    int64_t bytes = 0;
};

const CWideFile& WideFileOf(int64_t mib)
{
    static std::map<int64_t, CWideFile> files;
    CWideFile& f = files[mib];
    if (f.bytes)
        return f;
    const std::u16string text = SeededText(mib << 20);
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 * text.size() + 2);
    for (const char16_t u : text) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    f.path = Folder() + "/source-utf16-" + std::to_string(mib) + ".txt";
    std::ofstream(f.path, std::ios::binary) << bytes;
    f.bytes = int64_t(bytes.size());
    return f;
}

// The write phase of the document read in place: line by line (range(1) = 0), runs (1), or
// runs with every write made by the calling thread (2).
void BM_SourceWritePhase(benchmark::State& state)
{
    CCase& c = CaseOf(state.range(0));
    CBasicDoc* doc = SourceDocOf(state.range(0));
    if (!doc) {
        state.SkipWithError("open in place failed");
        return;
    }
    const uint32_t mode = state.range(1) ? 0 : SaveBookmarkedOnly;
    const std::u16string out = U16(Folder() + "/source-write.txt");
    for (auto _ : state) {
        CMyFileWrite writer;
        if (state.range(1) == 2)
            writer.SetParallelBytes(UINT64_MAX, 0);
        CSaveBuf buf;
        const CNewlineTable& table = NewlineTableOf(65001);
        const bool ok = writer.Open(out.c_str(), false, false) == 0 &&
                        WriteLinesCodePage(doc, 0, doc->GetLineCount(), buf, writer, 65001, nullptr,
                                           table.m_apBytes, table.m_anLen, nullptr, true, mode);
        if (writer.Close() != c.bytes || !ok)
            state.SkipWithError("write failed or wrong size");
    }
    SetCounters(state, c);
}

// cp of the UTF-16 file (range(1) = 0) or cp + sync of the copy (1): the references of the
// UTF-16 write phase and whole save.
void BM_CpUtf16(benchmark::State& state)
{
    const CWideFile& f = WideFileOf(state.range(0));
    const std::string out = Folder() + "/cp-utf16.txt";
    for (auto _ : state)
        if (!Run({"cp", f.path.c_str(), out.c_str()}) || (state.range(1) && !Run({"sync", out.c_str()})))
            state.SkipWithError("cp or sync failed");
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["MiB"] = double(f.bytes) / (1 << 20);
}

// The write phase of the UTF-16 file read in place, saved as UTF-16 LE: line by line
// (range(1) = 0), runs (1), or runs with every write made by the calling thread (2). The
// writer gets the lines after the signature.
void BM_Utf16SourceWritePhase(benchmark::State& state)
{
    const CWideFile& f = WideFileOf(state.range(0));
    CBasicDoc* doc = OpenedInPlace(f.path, 65537);
    if (!doc) {
        state.SkipWithError("open in place failed");
        return;
    }
    const uint32_t mode = state.range(1) ? 0 : SaveBookmarkedOnly;
    const std::u16string out = U16(Folder() + "/source-utf16-write.txt");
    for (auto _ : state) {
        CMyFileWrite writer;
        if (state.range(1) == 2)
            writer.SetParallelBytes(UINT64_MAX, 0);
        CSaveBuf buf;
        const CNewlineTable& table = NewlineTableOf(65537);
        const bool ok = writer.Open(out.c_str(), false, false) == 0 &&
                        WriteLinesWide(doc, 0, doc->GetLineCount(), buf, writer, 65537, nullptr, table.m_apBytes,
                                       table.m_anLen, nullptr, false, mode);
        if (writer.Close() != f.bytes - 2 || !ok)
            state.SkipWithError("write failed or wrong size");
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["lines"] = double(doc->GetLineCount());
    state.counters["MiB"] = double(f.bytes) / (1 << 20);
}

// The whole save of the UTF-16 file read in place to another path, as a copy with its
// signature.
void BM_Utf16SourceSaveWhole(benchmark::State& state)
{
    const CWideFile& f = WideFileOf(state.range(0));
    CBasicDoc* doc = OpenedInPlace(f.path, 65537);
    if (!doc) {
        state.SkipWithError("open in place failed");
        return;
    }
    const std::u16string target = U16(Folder() + "/source-utf16-saved.txt");
    for (auto _ : state)
        if (doc->SaveFile(target.c_str(), 65537, true, 0, true) != f.bytes)
            state.SkipWithError("save failed or wrong size");
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["MiB"] = double(f.bytes) / (1 << 20);
}

// The whole save of the document read in place to another path, as a copy.
void BM_SourceSaveWhole(benchmark::State& state)
{
    CCase& c = CaseOf(state.range(0));
    CBasicDoc* doc = SourceDocOf(state.range(0));
    if (!doc) {
        state.SkipWithError("open in place failed");
        return;
    }
    const std::u16string target = U16(Folder() + "/source-saved.txt");
    for (auto _ : state)
        if (doc->SaveFile(target.c_str(), 65001, false, 0, true) != c.bytes)
            state.SkipWithError("save failed or wrong size");
    SetCounters(state, c);
}

void Register(bool huge)
{
    const int64_t mib = huge ? 1086 : 128;
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("BM_Cp", BM_Cp)->Arg(mib)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_CpSync", BM_CpSync)->Arg(mib)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_SaveWritePhase", BM_SaveWritePhase)->Arg(mib)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_SaveWhole", BM_SaveWhole)->Arg(mib)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_SourceWritePhase", BM_SourceWritePhase)
        ->Args({mib, 1})
        ->Args({mib, 2})
        ->Args({mib, 0})
        ->Unit(unit)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_SourceSaveWhole", BM_SourceSaveWhole)->Arg(mib)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_CpUtf16", BM_CpUtf16)->Args({mib, 0})->Args({mib, 1})->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Utf16SourceWritePhase", BM_Utf16SourceWritePhase)
        ->Args({mib, 1})
        ->Args({mib, 2})
        ->Args({mib, 0})
        ->Unit(unit)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Utf16SourceSaveWhole", BM_Utf16SourceSaveWhole)
        ->Arg(mib)
        ->Unit(unit)
        ->UseRealTime();
    auto* threads = benchmark::RegisterBenchmark("BM_Utf8Threads", BM_Utf8Threads)->Unit(unit)->UseRealTime();
    for (int toNull : {0, 1})
        for (int t : {0, 1, 2, 4, 8, 15})
            threads->Args({mib, t, toNull});
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}

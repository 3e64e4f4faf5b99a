// Find in one file, one task on one file, one run, fixed seed: the comma-separated benchmark
// file (bench/support/range_csv.h, 1 GiB by default, "--mib N" for another size) in UTF-8,
// a UTF-16 LE copy and the same bytes read as Windows-1252 (the convert route); counted
// with format 1's sibling format 5 (every match, no line numbers). Peers on the same files
// in the same run: rg -c, grep -c, LC_ALL=C grep -c, rg -i -c and an awk range filter.

#include "bench/support/bench_files.h"
#include "bench/support/peer_runs.h"
#include "bench/support/range_csv.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/doc_core.h"
#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_format.h"
#include "core/search/num_range.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

// Times a single-file search on each encoding route and sets the results against command-line
// tools run on the same data. The two input files are made on first request and kept for the
// process, the UTF-16 one from the UTF-8 one. Scan builds a fresh run description by hand for each
// iteration and passes it to ThreadGrepFile, while Peer sends a shell command through TimePeer.
// The warm-up is registered first, so in a full run it creates and reads both files before the
// measured cases. The main function then pairs the cases by their reported names to print ratios.
int64_t g_nMib = 1024;

// The static is initialised once, on the first call, so the size in g_nMib has to be final before
// then; a later change has no effect on the file.
const std::string& Utf8File()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "range.csv").string();
        ov::bench::WriteRangeCsv(p, uint64_t(g_nMib) << 20);
        return p;
    }();
    return path;
}

// Widens the text by following each byte with a zero byte, so 'n' (6E) becomes 6E 00. This is
// valid UTF-16 LE only while the source is pure ASCII; a multi-byte UTF-8 character would turn
// into several wrong units.
const std::string& Utf16File()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "range16.csv").string();
        std::ifstream in(Utf8File(), std::ios::binary);
        std::ofstream out(p, std::ios::binary);
        out.write("\xFF\xFE", 2);
        std::string block(1 << 20, '\0'), wide;
        // The last read usually comes up short and sets the fail state, so gcount() keeps the loop
        // going for that partial block; the next read yields 0 and ends it.
        while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
            wide.clear();
            for (std::streamsize i = 0; i < in.gcount(); ++i) {
                wide += block[size_t(i)];
                wide += '\0';
            }
            out.write(wide.data(), std::streamsize(wide.size()));
        }
        return p;
    }();
    return path;
}

// One task over one file; the count of matches in "matches".
void Scan(benchmark::State& state, const std::string& path, uint32_t codePage, const std::u16string& find,
          bool matchCase, const char16_t* range = nullptr)
{
    CDocCore doc;
    int64_t found = 0;
    for (auto _ : state) {
        CGrepData run;
        const std::u16string wide = ov::bench::U16(path);
        CGrepFoundFile file;
        file.m_pszPath = run.CopyText(wide.data(), wide.size());
        file.m_nSize = std::filesystem::file_size(path);
        run.m_Files.emplace_back(file, &run.m_Heap, codePage);
        // Narrows unit by unit, which gives correct UTF-8 only for ASCII search text. The run
        // holds raw pointers into these strings, so they must outlive the ThreadGrepFile call.
        const std::string utf8(find.begin(), find.end());
        std::u16string upper = find;
        std::string upper8 = utf8;
        // Folds ASCII letters only: "needle42" becomes "NEEDLE42", the digits staying as they are.
        for (char16_t& c : upper)
            c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        for (char& c : upper8)
            c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
        CNumRange parsed;
        run.m_nFindFlags = (matchCase ? GrepMatchCase : 0) | GrepLiteralBreaks;
        if (range) {
            parsed.ParseStringChars(range, u'.', 0, 0);
            run.m_pNumRange = &parsed;
            run.m_nFindFlags |= GrepNumberRange;
        }
        // With a range, the wide search text is the range expression itself, 15 units for
        // "[100000,200000)", while the byte forms come from the empty find string and have length
        // 0.
        const std::u16string text = range ? std::u16string(range) : find;
        run.m_pszFind = text.c_str();
        run.m_nFindLen = int32_t(text.size());
        run.m_pszFindUpper = matchCase ? nullptr : upper.c_str();
        run.m_pszFindUtf8 = run.m_pszFindAnsi = utf8.c_str();
        run.m_pszFindUtf8Upper = run.m_pszFindAnsiUpper = matchCase ? "" : upper8.c_str();
        run.m_nFindUtf8Len = run.m_nFindAnsiLen = int32_t(utf8.size());
        run.m_bFindAscii = true;
        run.m_nOutputFormat = GrepFormat::FileMatched;
        CGrepUniqueData task;
        // A result other than 1 counts as failure and leaves before the "matches" counter is set.
        if (ThreadGrepFile(doc, run, task) != 1) {
            state.SkipWithError("the scan failed");
            return;
        }
        found = run.m_nFound.load();
    }
    state.counters["matches"] = double(found);
}

// The peer commands spell this word out again, so a change here must be made there too, or the two
// sides count different things. It must stay ASCII for the conversions in Scan.
const std::u16string Needle = u"needle42";

// Reads both files once, so that every case finds them in the page cache.
void BM_Warm(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string* path : {&Utf8File(), &Utf16File()}) {
            std::ifstream in(*path, std::ios::binary);
            std::string block(1 << 20, '\0');
            while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
            }
        }
}
void BM_Utf8MatchCase(benchmark::State& state) { Scan(state, Utf8File(), 65001, Needle, true); }
void BM_Utf8IgnoreCase(benchmark::State& state) { Scan(state, Utf8File(), 65001, Needle, false); }
void BM_Utf16Le(benchmark::State& state) { Scan(state, Utf16File(), 65537, Needle, true); }
void BM_Convert1252(benchmark::State& state) { Scan(state, Utf8File(), 1252, Needle, true); }
void BM_IntegerRange(benchmark::State& state) { Scan(state, Utf8File(), 1252, u"", true, u"[100000,200000)"); }

// The output goes through a pipe: grep stops at its first match when it writes to /dev/null.
void Peer(benchmark::State& state, const std::string& command, const std::string& (*file)())
{
    // With sh -c, the first argument after the command string becomes $0, which keeps the path out
    // of the quoting. The pipeline's exit status is that of cat, so a peer that finds nothing does
    // not look like a failed command.
    ov::bench::TimePeer(state, {"sh", "-c", command + " \"$0\" | cat > /dev/null"}, [file] { return file(); });
}

void BM_Peer_rg(benchmark::State& state) { Peer(state, "rg -c needle42", Utf8File); }
void BM_Peer_rg_i(benchmark::State& state) { Peer(state, "rg -i -c needle42", Utf8File); }
void BM_Peer_grep(benchmark::State& state) { Peer(state, "grep -c needle42", Utf8File); }
void BM_Peer_grep_C(benchmark::State& state) { Peer(state, "LC_ALL=C grep -c needle42", Utf8File); }
void BM_Peer_awk(benchmark::State& state)
{
    // The single quotes keep the shell from expanding $4. The bounds mirror the half-open range of
    // BM_IntegerRange: 100000 matches, 200000 does not.
    Peer(state, "LC_ALL=C awk -F, '$4>=100000 && $4<200000' ", Utf8File);
}

}  // namespace

#define OV_ONE_RUN(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)
// Iterations(1) and UseManualTime() add "/iterations:1" and "/manual_time" to the reported name;
// the strings in main must carry the same suffixes for their rows to be found.
#define OV_ONE_PEER(name) OV_ONE_RUN(name)->UseManualTime()
OV_ONE_RUN(BM_Warm);
OV_ONE_RUN(BM_Utf8MatchCase);
OV_ONE_RUN(BM_Utf8IgnoreCase);
OV_ONE_RUN(BM_Utf16Le);
OV_ONE_RUN(BM_Convert1252);
OV_ONE_RUN(BM_IntegerRange);
OV_ONE_PEER(BM_Peer_rg);
OV_ONE_PEER(BM_Peer_rg_i);
OV_ONE_PEER(BM_Peer_grep);
OV_ONE_PEER(BM_Peer_grep_C);
OV_ONE_PEER(BM_Peer_awk);

int main(int argc, char** argv)
{
    const char* const Utf8 = "BM_Utf8MatchCase/iterations:1";
    const char* const Utf8Ic = "BM_Utf8IgnoreCase/iterations:1";
    const char* const Utf16 = "BM_Utf16Le/iterations:1";
    const char* const Conv = "BM_Convert1252/iterations:1";
    const char* const Range = "BM_IntegerRange/iterations:1";
    return ov::bench::RunWithRatios(
        argc, argv, g_nMib,
        {{"UTF-8 as bytes, match case / rg -c", Utf8, "BM_Peer_rg/iterations:1/manual_time", "<= 1.0"},
         {"UTF-8 as bytes, match case / grep -c", Utf8, "BM_Peer_grep/iterations:1/manual_time", "<= 0.5"},
         {"UTF-8 as bytes / LC_ALL=C grep -c", Utf8, "BM_Peer_grep_C/iterations:1/manual_time", "(reported)"},
         {"UTF-8 as bytes, ignoring case / rg -i -c", Utf8Ic, "BM_Peer_rg_i/iterations:1/manual_time", "<= 1.0"},
         {"UTF-16 LE (twice the bytes) / UTF-8", Utf16, Utf8, "<= 3.0 (1.5 per byte)"},
         {"converted from 1252 / UTF-8 as bytes", Conv, Utf8, "<= 3.0"},
         {"integer range / awk", Range, "BM_Peer_awk/iterations:1/manual_time", "<= 0.1"}},
        false);
}

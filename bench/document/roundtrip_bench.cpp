// The core's first whole job, timed against `wc -l`, `cp` and `cp` + `sync FILE` on the same
// file in the same run: open into memory (read mode 2) and with the lines left in the file
// (read mode 1), one edit (an insertion and a deletion on a middle line), saving in memory
// over the same path and in disk mode to another path, and the whole job. Each case reports
// the line and byte counts and whether the saved file equals the expected bytes; the ratio
// counters divide its time by the reference's.
//
// Inputs from a fixed seed in a temporary folder: UTF-8 with CR LF and with LF line ends,
// UTF-16LE with a byte-order mark and Windows-1252. The default run uses 256 MiB files;
// `--huge` the 1.06 GiB UTF-8 files of the acceptance run.

#include "bench/support/bench_main.h"
#include "core/document/basic_doc.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "tools/ovdoc/roundtrip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov::roundtrip;
using Clock = std::chrono::steady_clock;

std::string g_folder;

const std::string& Folder()
{
    if (g_folder.empty()) {
        char templ[] = "/tmp/ov-roundtrip-bench-XXXXXX";
        if (mkdtemp(templ))
            g_folder = templ;
        std::atexit([] { std::system(("rm -rf '" + g_folder + "'").c_str()); });
    }
    return g_folder;
}

struct CInput {
    std::string path;
    uint64_t bytes = 0;
    CReferences refs;
};

const char* KindName(EInput kind)
{
    switch (kind) {
    case EInput::Utf8CrLf: return "utf8-crlf";
    case EInput::Utf8Lf: return "utf8-lf";
    case EInput::Utf16Le: return "utf16le-bom";
    default: return "cp1252";
    }
}

CInput& InputOf(EInput kind, int64_t mib)
{
    static std::map<std::pair<int, int64_t>, CInput> inputs;
    CInput& in = inputs[{int(kind), mib}];
    if (!in.path.empty())
        return in;
    in.path = Folder() + "/" + KindName(kind) + "-" + std::to_string(mib) + ".txt";
    GenerateInput(in.path, kind, uint64_t(mib) << 20);
    std::ifstream f(in.path, std::ios::binary | std::ios::ate);
    in.bytes = uint64_t(f.tellg());
    in.refs = MeasureReferences(in.path, Folder());
    return in;
}

std::u16string U16(const std::string& s)
{
    return ov::posix::detail::Utf8ToUtf16(s);
}

void Ratios(benchmark::State& state, const CInput& in, double seconds)
{
    state.counters["bytes"] = double(in.bytes);
    state.counters["x_wc"] = in.refs.wc > 0 ? seconds / in.refs.wc : 0;
    state.counters["x_cp"] = in.refs.cp > 0 ? seconds / in.refs.cp : 0;
    state.counters["x_cpsync"] = in.refs.cpSync > 0 ? seconds / in.refs.cpSync : 0;
}

enum EStep { RefWc, RefCp, RefCpSync, OpenMemory, OpenDisk, Edit, SaveMemory, SaveDisk, WholeJob };

void BM_RoundTrip(benchmark::State& state, EInput kind, EStep step)
{
    CInput& in = InputOf(kind, state.range(0));
    double last = 0;
    bool equal = true;
    int64_t lines = 0;
    const uint32_t codePage = kind == EInput::Cp1252 ? 1252 : DetectCodePage;
    for (auto _ : state) {
        double seconds = 0;
        switch (step) {
        case RefWc: seconds = TimeCommand({"wc", "-l", in.path}); lines = int64_t(in.refs.lines); break;
        case RefCp: seconds = TimeCommand({"cp", in.path, Folder() + "/cp.out"}); break;
        case RefCpSync: {
            const std::string out = Folder() + "/cp.out";
            const double cp = TimeCommand({"cp", in.path, out});
            const double sync = TimeCommand({"sync", out});
            seconds = cp < 0 || sync < 0 ? -1 : cp + sync;
            break;
        }
        default: {
            CYesPrompt prompt;
            auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
            doc->m_pPrompt = &prompt;
            doc->NewDocument(0);
            const bool disk = step == OpenDisk || step == SaveDisk;
            Clock::time_point start = Clock::now();
            const int64_t read = doc->OpenFile(U16(in.path).c_str(), codePage, disk ? 1 : 2, 0, uint64_t(-1));
            if (step == OpenMemory || step == OpenDisk)
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (read < 0) {
                state.SkipWithError("open failed");
                return;
            }
            lines = doc->GetLineCount();
            if (step == Edit || step == WholeJob) {
                const Clock::time_point editStart = Clock::now();
                CPointU at{5, lines / 2};
                CDocCore::CInsertOptions options;
                const std::u16string text = u"inserted";
                options.m_pEnd = text.data() + text.size();
                bool ok = doc->InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, options) == ov::S_OK;
                CPointU from{at.x, at.y};
                ok = ok && doc->DeleteStringLogical(from, CPointU{at.x + 3, at.y}, false, 0, false) == ov::S_OK;
                if (step == Edit)
                    seconds = std::chrono::duration<double>(Clock::now() - editStart).count();
                if (!ok) {
                    state.SkipWithError("edit failed");
                    return;
                }
            }
            if (step == SaveMemory || step == SaveDisk || step == WholeJob) {
                const std::string out = step == SaveDisk ? Folder() + "/disk.out" : in.path;
                const Clock::time_point saveStart = Clock::now();
                const int64_t saved =
                    doc->SaveFile(U16(out).c_str(), doc->m_nCodePage, doc->m_bSignature, 0, step == SaveDisk);
                seconds = step == WholeJob ? std::chrono::duration<double>(Clock::now() - start).count()
                                           : std::chrono::duration<double>(Clock::now() - saveStart).count();
                if (saved < 0) {
                    state.SkipWithError("save failed");
                    return;
                }
                if (step != WholeJob) {
                    // Without an edit the saved file must equal the input.
                    equal = TimeCommand({"cmp", "-s", in.path, out}) >= 0;
                }
            }
            break;
        }
        }
        if (seconds < 0) {
            state.SkipWithError("command failed");
            return;
        }
        state.SetIterationTime(seconds);
        last = seconds;
    }
    state.counters["lines"] = double(lines);
    state.counters["equal"] = equal ? 1 : 0;
    Ratios(state, in, last);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bytes));
}

void Register(bool huge)
{
    struct Case {
        EInput kind;
        int64_t mib;
    };
    const std::vector<Case> cases = huge ? std::vector<Case>{{EInput::Utf8CrLf, 1086}, {EInput::Utf8Lf, 1086}}
                                         : std::vector<Case>{{EInput::Utf8CrLf, 256},
                                                             {EInput::Utf8Lf, 256},
                                                             {EInput::Utf16Le, 256},
                                                             {EInput::Cp1252, 256}};
    const std::pair<EStep, const char*> steps[] = {
        {RefWc, "wc_l"},           {RefCp, "cp"},           {RefCpSync, "cp_sync"},
        {OpenMemory, "open_mem"},  {OpenDisk, "open_disk"}, {Edit, "edit"},
        {SaveMemory, "save_mem"},  {SaveDisk, "save_disk"}, {WholeJob, "whole_job"},
    };
    for (const Case& c : cases)
        for (const auto& [step, name] : steps)
            benchmark::RegisterBenchmark(
                (std::string("BM_RoundTrip/") + KindName(c.kind) + "/" + name).c_str(),
                [kind = c.kind, step = step](benchmark::State& state) { BM_RoundTrip(state, kind, step); })
                ->Arg(c.mib)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunWithHugeOption(argc, argv, Register);
}

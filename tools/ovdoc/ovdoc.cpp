// ovdoc: a command-line harness of the document core (tooling; built, never installed).
//
//   ovdoc roundtrip FILE [--cp N] [--mode mem|disk|source] [--edit LINE:COL:TEXT] [--out PATH]
//                        [--references]
//   ovdoc generate FILE [--size MIB] [--kind utf8|utf8lf|utf16|1252|log|csv]
//   ovdoc time --table PATH --label TEXT --phase NAME COMMAND [ARG...]
//
// roundtrip opens FILE into a document (in memory or with its lines left in the file:
// disk keeps their text in the temporary line file, source reads it in place from FILE),
// applies the edit, saves it (by default to FILE.out), prints one line per phase (name,
// seconds, MB/s) and compares the output with the expected bytes: the input, with the edit
// spliced in outside the core (UTF-8 inputs only). With --references it also times
// `wc -l`, `cp` and `cp` + `sync FILE` on the same file and prints the ratios. The exit
// status is 1 on any difference or failure. With --table it appends its figures to PATH,
// one tab-separated row per reference and phase under the storage label TEXT: "reference
// LABEL wc cp cp+sync lines bytes wc-cpu" and "phase LABEL NAME seconds peak-bytes cpu" (cpu
// -1 where not measured); time runs a command and appends one phase row with its time and
// peak memory (scripts/main.sh prints its tables from these rows).

#include "core/runtime/host/host_settings.h"
#include "tools/ovdoc/roundtrip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: ovdoc roundtrip FILE [--cp N] [--mode mem|disk|source] [--edit LINE:COL:TEXT] [--out PATH] "
                 "[--references]\n"
                 "       ovdoc generate FILE [--size MIB] [--kind utf8|utf8lf|utf16|1252|log|csv]\n"
                 "       ovdoc time --table PATH --label TEXT --phase NAME COMMAND [ARG...]\n");
    return 2;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

double GiB(uint64_t bytes)
{
    return double(bytes) / double(uint64_t(1) << 30);
}

void PrintPhase(const char* name, double seconds, uint64_t bytes, double reference, const char* against,
                double cpuSeconds = -1, uint64_t peakBytes = 0)
{
    std::printf("%-10s %9.3f s", name, seconds);
    if (bytes && seconds > 0)
        std::printf(" %9.1f MB/s", double(bytes) / seconds / 1e6);
    else
        std::printf(" %14s", "");
    if (reference > 0)
        std::printf("   %5.2fx %s", seconds / reference, against);
    if (cpuSeconds >= 0)
        std::printf("   (cpu %.3f s)", cpuSeconds);
    if (peakBytes)
        std::printf("   peak %.2f GiB", GiB(peakBytes));
    std::printf("\n");
}

int Generate(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    uint64_t mib = 1086;
    ov::roundtrip::EInput kind = ov::roundtrip::EInput::Utf8CrLf;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            mib = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
            const std::string k = argv[++i];
            if (k != "utf8" && k != "utf8lf" && k != "utf16" && k != "1252" && k != "log" && k != "csv")
                return Usage();
            kind = k == "utf8lf"  ? ov::roundtrip::EInput::Utf8Lf
                   : k == "utf16" ? ov::roundtrip::EInput::Utf16Le
                   : k == "1252"  ? ov::roundtrip::EInput::Cp1252
                   : k == "log"   ? ov::roundtrip::EInput::Log
                   : k == "csv"   ? ov::roundtrip::EInput::Csv
                                  : ov::roundtrip::EInput::Utf8CrLf;
        } else {
            return Usage();
        }
    }
    if (!ov::roundtrip::GenerateInput(argv[2], kind, mib << 20)) {
        std::fprintf(stderr, "ovdoc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

int RoundTrip(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string file = argv[2];
    ov::roundtrip::COptions options;
    bool references = false;
    std::string table, label = "document";
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cp" && i + 1 < argc) {
            options.codePage = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--mode" && i + 1 < argc) {
            const std::string mode = argv[++i];
            if (mode != "mem" && mode != "disk" && mode != "source")
                return Usage();
            options.disk = mode != "mem";
            options.inSource = mode == "source";
        } else if (arg == "--edit" && i + 1 < argc) {
            options.edit = ov::roundtrip::ParseEdit(argv[++i]);
            if (!options.edit) {
                std::fprintf(stderr, "ovdoc: --edit wants LINE:COL:TEXT\n");
                return 2;
            }
        } else if (arg == "--out" && i + 1 < argc) {
            options.out = argv[++i];
        } else if (arg == "--references") {
            references = true;
        } else if (arg == "--table" && i + 1 < argc) {
            table = argv[++i];
        } else if (arg == "--label" && i + 1 < argc) {
            label = argv[++i];
        } else {
            return Usage();
        }
    }
    ov::roundtrip::CReferences refs;
    if (references) {
        refs = ov::roundtrip::MeasureReferences(file, FolderOf(options.out.empty() ? file : options.out));
        double load[3] = {-1, -1, -1};
        getloadavg(load, 3);
        std::printf("reference  wc -l %.3f s (cpu %.3f s, %llu lines), cp %.3f s, cp + sync %.3f s; load average "
                    "%.2f %.2f %.2f\n",
                    refs.wc, refs.wcCpu, static_cast<unsigned long long>(refs.lines), refs.cp, refs.cpSync, load[0],
                    load[1], load[2]);
    }
    const ov::roundtrip::CResult result = ov::roundtrip::RunRoundTrip(file, options);
    double total = 0;
    for (const ov::roundtrip::CPhase& phase : result.phases) {
        const bool open = phase.name == "open", save = phase.name == "save";
        PrintPhase(phase.name.c_str(), phase.seconds, phase.bytes,
                   open ? refs.wc : save ? refs.cpSync : -1, open ? "wc -l" : save ? "cp + sync" : "",
                   phase.cpuSeconds, phase.peakBytes);
        if (phase.name != "compare")
            total += phase.seconds;
    }
    const double whole = refs.wc > 0 && refs.cpSync > 0 ? refs.wc + refs.cpSync : -1;
    PrintPhase("job", total, result.bytesIn, whole, "wc -l + cp + sync");
    std::printf("lines %lld%s, bytes in %llu, out %llu, code page %u, %s\n", static_cast<long long>(result.lines),
                references ? (" (wc -l " + std::to_string(refs.lines) + ")").c_str() : "",
                static_cast<unsigned long long>(result.bytesIn), static_cast<unsigned long long>(result.bytesOut),
                result.codePage, result.ok ? (result.equal ? "output equal" : "OUTPUT DIFFERS") : "FAILED");
    if (!result.questions.empty()) {
        std::printf("questions asked (answered yes):");
        for (uint32_t id : result.questions)
            std::printf(" %u", id);
        std::printf("\n");
    }
    if (result.peakBytes)
        std::printf("peak memory %.2f GiB (%.2fx the file)\n", GiB(result.peakBytes),
                    result.bytesIn ? double(result.peakBytes) / double(result.bytesIn) : 0.0);
    if (!result.ok)
        std::fprintf(stderr, "ovdoc: %s\n", result.error.c_str());
    if (!table.empty()) {
        if (FILE* out = std::fopen(table.c_str(), "a")) {
            if (references)
                std::fprintf(out, "reference\t%s\t%.6f\t%.6f\t%.6f\t%llu\t%llu\t%.6f\n", label.c_str(), refs.wc,
                             refs.cp, refs.cpSync, static_cast<unsigned long long>(refs.lines),
                             static_cast<unsigned long long>(result.bytesIn), refs.wcCpu);
            for (const ov::roundtrip::CPhase& phase : result.phases)
                if (phase.name != "compare")
                    std::fprintf(out, "phase\t%s\t%s\t%.6f\t%llu\t%.6f\n", label.c_str(), phase.name.c_str(),
                                 phase.seconds, static_cast<unsigned long long>(phase.peakBytes), phase.cpuSeconds);
            std::fclose(out);
        }
    }
    return result.ok && result.equal ? 0 : 1;
}

// Runs a command (a peer program on the same file) and appends its time and peak memory.
int Time(int argc, char** argv)
{
    std::string table, label, phase;
    int i = 2;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (!std::strcmp(argv[i], "--table"))
            table = argv[i + 1];
        else if (!std::strcmp(argv[i], "--label"))
            label = argv[i + 1];
        else if (!std::strcmp(argv[i], "--phase"))
            phase = argv[i + 1];
        else
            return Usage();
    }
    if (table.empty() || label.empty() || phase.empty() || i >= argc)
        return Usage();
    const std::vector<std::string> command(argv + i, argv + argc);
    uint64_t peakBytes = 0;
    const double seconds = ov::roundtrip::TimeCommand(command, nullptr, nullptr, &peakBytes);
    if (seconds < 0) {
        std::fprintf(stderr, "ovdoc: %s failed\n", command[0].c_str());
        return 1;
    }
    std::printf("%-10s %9.3f s   peak %.2f GiB\n", phase.c_str(), seconds, GiB(peakBytes));
    FILE* out = std::fopen(table.c_str(), "a");
    if (!out)
        return 1;
    std::fprintf(out, "phase\t%s\t%s\t%.6f\t%llu\n", label.c_str(), phase.c_str(), seconds,
                 static_cast<unsigned long long>(peakBytes));
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    ov::StartCore();
    if (!std::strcmp(argv[1], "roundtrip"))
        return RoundTrip(argc, argv);
    if (!std::strcmp(argv[1], "generate"))
        return Generate(argc, argv);
    if (!std::strcmp(argv[1], "time"))
        return Time(argc, argv);
    return Usage();
}

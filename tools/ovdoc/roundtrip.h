#pragma once
// The core's first whole job as a harness: open a file into a document, edit it, save it
// back, and compare the result with the expected bytes, each phase timed; beside it the
// reference commands `wc -l`, `cp` and `cp` + `sync FILE` on the same file. Used by the
// `ovdoc` tool and the round-trip benchmark. Tooling only: nothing in the core changes for it.
//
// `ovdoc roundtrip` opens, edits, saves and compares a file phase by phase beside `wc -l`, `cp`
// and `cp` + `sync`; the main job (`scripts/main.sh`) and `bench/document/roundtrip_bench.cpp`
// run it. Replacing files goes through `ov::CSafeReplace`
// (`core/runtime/platform/safe_replace.h`), and every system call of file writing through one
// table (`write_calls.h`) that tests make fail.

#include "core/document/doc_host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::roundtrip {

/// Code page that asks the reader to detect the encoding.
inline constexpr uint32_t DetectCodePage = 2031081;

/// The seeded inputs: UTF-8 with CR LF or LF line ends, UTF-16LE with a byte-order mark,
/// Windows-1252, a log and a CSV file.
enum class EInput { Utf8CrLf, Utf8Lf, Utf16Le, Cp1252, Log, Csv };

/// Bytes of every line of the generated log, its LF included: 1 GiB holds about 10 million.
inline constexpr size_t LogLineBytes = 107;

/// Writes about bytes of seeded text to path; false when the file cannot be written. Text
/// kinds: lines of about 56 bytes, one in ten with non-ASCII characters. Log: ASCII lines of
/// LogLineBytes with LF (time stamp, level, worker, request number, message). Csv: a header
/// and records of six fields ending in CR LF, with quoted fields holding commas, doubled
/// quotes and (one record in eight) a line break (LF), one in ten with non-ASCII text.
bool GenerateInput(const std::string& path, EInput kind, uint64_t bytes);

/// Seconds a command took (posix_spawnp, no shell, output to /dev/null), or -1 when it
/// failed. stdoutText, when given, receives what it printed; cpuSeconds, the processor time
/// (user + system) the command used; peakBytes, its peak resident memory.
double TimeCommand(const std::vector<std::string>& argv, std::string* stdoutText = nullptr,
                   double* cpuSeconds = nullptr, uint64_t* peakBytes = nullptr);

/// Processor time (user + system, every thread) this process has used, in seconds.
double ProcessCpuSeconds();

/// `wc -l`, `cp` and `cp` + `sync FILE` on one file, after one warming read.
struct CReferences {
    double wc = -1, cp = -1, cpSync = -1;
    double wcCpu = -1;  ///< processor time of `wc -l`
    uint64_t lines = 0;  ///< what `wc -l` counted
};
CReferences MeasureReferences(const std::string& file, const std::string& scratchFolder);

/// Answers yes to every question and writes each, with its identifier, to standard error.
class CYesPrompt : public IDocPrompt {
public:
    int MessageId(uint32_t id, uint32_t type) override;
    int MessageIdText(uint32_t id, const char16_t* text, uint32_t type) override;
    int MessageText(const char16_t* text, uint32_t type) override;
    bool ConfirmNoUndo(bool mayCancel) override;
    void ShowErrorCode(int32_t status, int32_t unused, uint32_t flags) override;
    void ShowMessageId(uint32_t id, const char16_t* detail, uint32_t style) override;
    std::vector<uint32_t> m_asked;
};

/// Counts the notifications it hears.
class CCountingObserver : public IDocObserver {
public:
    void OnUpdate(uint64_t) override { ++m_nCount; }
    void OnUndoStateChanged() override { ++m_nCount; }
    void OnEditEvent(int) override { ++m_nCount; }
    void OnDocumentChanged() override { ++m_nCount; }
    void OnLinesChanged(int64_t, int64_t) override { ++m_nCount; }
    void OnRedrawLines(int64_t, int64_t, uint64_t) override { ++m_nCount; }
    uint64_t m_nCount = 0;
};

/// An insertion of UTF-16 text at (line, column) of the document, column in UTF-16 units.
struct CEdit {
    int64_t line = 0;
    int64_t column = 0;
    std::u16string text;
    /// Units deleted right after the inserted text (the benchmark's insertion and deletion).
    int64_t deleteAfter = 0;
};
/// Parses "LINE:COL:TEXT" (TEXT in UTF-8); nullopt when malformed.
std::optional<CEdit> ParseEdit(const std::string& spec);

struct COptions {
    uint32_t codePage = DetectCodePage;
    bool disk = false;  ///< lines left in the file (read mode 1), else in memory (read mode 2)
    /// With disk: the lines' text is read in place from the file itself; else it goes to
    /// the temporary line file as UTF-16 (the process default).
    bool inSource = false;
    std::optional<CEdit> edit;
    std::string out;  ///< the saved file; empty: the input's path (memory) or input + ".out" (disk)
};

struct CPhase {
    std::string name;
    double seconds = 0;
    uint64_t bytes = 0;  ///< bytes the phase moved (for MB/s), 0 when none
    double cpuSeconds = -1;  ///< processor time of the whole process during the phase
    uint64_t peakBytes = 0;  ///< the process's peak resident memory during the phase
};

struct CResult {
    bool ok = false;      ///< every phase succeeded
    bool equal = false;   ///< the saved file equals the expected bytes
    std::string error;    ///< why a phase failed
    std::vector<CPhase> phases;
    int64_t lines = 0;
    uint64_t bytesIn = 0, bytesOut = 0;
    uint64_t peakBytes = 0;  ///< the process's peak resident memory over the phases before the compare
    uint32_t codePage = 0;
    std::vector<uint32_t> questions;  ///< the prompt's question identifiers
};

/// Opens file, applies the edit, saves, and compares the output with the input (the edit
/// spliced in outside the core; UTF-8 inputs only for edits).
CResult RunRoundTrip(const std::string& file, const COptions& options);

/// Where an edit lands in the bytes of a UTF-8 file: bytes [pos, cut) give way to text.
struct CSplice {
    size_t pos = 0, cut = 0;
    std::string text;  ///< the inserted text in UTF-8
};
/// nullopt when the position is not in the file.
std::optional<CSplice> FindSplice(std::string_view bytes, const CEdit& edit);

/// The expected bytes of a UTF-8 file after an insertion; false when the position is not in
/// the file.
bool SpliceUtf8(std::string& bytes, const CEdit& edit);

}  // namespace ov::roundtrip

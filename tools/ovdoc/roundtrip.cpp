// The round-trip harness: seeded inputs, timed reference commands, and the open, edit, save
// and compare phases over the document object.

#include "tools/ovdoc/roundtrip.h"

#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/utf8_string.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Writes repeatable test files, times external commands, and drives a CBasicDoc through open, edit
// and save before checking the saved file byte by byte. RunRoundTrip first turns the edit into a
// byte splice with FindSplice, which never touches the document, so the expected output is
// independent of the code being measured. Time, CPU and peak memory come from small helpers, and
// the peak counter has to be reset before a phase for its reading to belong to that phase.
// CYesPrompt answers the document's questions so a run needs no user, and it records their ids for
// the result. Failures come back as -1, false, nullopt or an error text in the result.
extern char** environ;

namespace ov::roundtrip {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds user and system time, with the microsecond parts scaled to seconds: 1 s + 2 s and 250000 us
// + 500000 us give 3.75. Threads are summed, so the figure can exceed the elapsed time.
double CpuOf(const struct rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::u16string ToUtf16(const std::string& utf8)
{
    return ov::Utf8ToU16String(utf8.data(), long(utf8.size()));
}

std::string Utf16ToUtf8(const std::u16string& text)
{
    // Three bytes per UTF-16 unit is the worst case: a unit outside a surrogate pair needs at most
    // 3, and a pair needs 4 for its two units. The converter checks no bound, so this size must
    // not shrink; the resize below then cuts the string to the length it returns.
    std::string out(text.size() * 3, '\0');
    out.resize(size_t(Utf16ToUtf8_unbound(text.data(), long(text.size()), out.data())));
    return out;
}

// An open file descriptor, closed when dropped.
struct CFd {
    int fd = -1;
    explicit CFd(int f) : fd(f) {}
    ~CFd()
    {
        if (fd >= 0)
            close(fd);
    }
    // A copy would close the same descriptor a second time, possibly after the number had been
    // reused for another file.
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
};

// An open file mapped read-only for the harness's own reading; unmapped when dropped.
class CMappedInput {
public:
    explicit CMappedInput(int fd)
    {
        struct stat info {};
        if (fd >= 0 && fstat(fd, &info) == 0 && info.st_size >= 0) {
            m_size = size_t(info.st_size);
            m_bOk = true;
            // mmap rejects a length of zero, so an empty file is accepted without a mapping: m_bOk
            // stays true, m_data stays null and Bytes gives an empty view.
            if (m_size > 0) {
                void* at = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
                m_bOk = at != MAP_FAILED;
                m_data = m_bOk ? static_cast<const char*>(at) : nullptr;
            }
        }
    }
    ~CMappedInput()
    {
        if (m_data)
            munmap(const_cast<char*>(m_data), m_size);
    }
    CMappedInput(const CMappedInput&) = delete;
    CMappedInput& operator=(const CMappedInput&) = delete;

    bool Ok() const { return m_bOk; }
    // Meaningful only while Ok is true, because after a failed mmap m_size still holds the file's
    // length. The view points into the mapping and must not outlive this object.
    std::string_view Bytes() const { return {m_data ? m_data : "", m_size}; }

private:
    const char* m_data = nullptr;
    size_t m_size = 0;
    bool m_bOk = false;
};

// Compares a file with the expected bytes (pieces joined) a piece at a time, so neither is
// ever held whole beside the document.
bool SameBytes(const std::string& path, std::initializer_list<std::string_view> expected)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string piece(size_t(1) << 22, '\0');
    auto part = expected.begin();
    size_t inPart = 0;
    while (in) {
        in.read(piece.data(), std::streamsize(piece.size()));
        // The last read normally falls short and puts the stream in a failed state, yet its bytes
        // still count, so gcount decides how much to compare and the loop condition is tested only
        // afterwards.
        const size_t got = size_t(in.gcount());
        for (size_t done = 0; done < got;) {
            // A loop rather than a single step, since several parts in a row can be empty: a
            // splice at offset 0 with no inserted text starts with two.
            while (part != expected.end() && inPart == part->size()) {
                ++part;
                inPart = 0;
            }
            if (part == expected.end())
                return false;
            const size_t n = std::min(got - done, part->size() - inPart);
            if (part->compare(inPart, n, std::string_view(piece.data() + done, n)) != 0)
                return false;
            done += n;
            inPart += n;
        }
    }
    // Parts that are used up or empty at the end of the file are stepped over, so only expected
    // bytes that are really absent make the result false.
    while (part != expected.end() && inPart == part->size()) {
        ++part;
        inPart = 0;
    }
    return part == expected.end();
}

// The resident-set high-water mark in bytes (VmHWM), 0 when it cannot be read.
uint64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel gives this value in units of 1024 bytes; strtoull skips the blanks after the
    // six-character label and stops before the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

// Starts a new high-water mark at the present resident size, so each phase reports its own.
void ResetPeakResident()
{
    // The temporary stream is flushed and closed at the end of this statement, so the reset has
    // taken place before the caller starts its clock. If the write is refused, nothing is reported
    // and later peaks also cover the earlier phases.
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

namespace {

// The log: fixed-width ASCII lines, so a size gives a known line count.
void GenerateLog(std::ofstream& out, uint64_t bytes)
{
    static const char* const levels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "INFO ", "ERROR", "INFO "};
    std::string chunk;
    char line[LogLineBytes + 64];
    // n runs on across chunks and serves as a millisecond clock: n = 3661001 prints 01:01:01.001.
    // The size is tested before each line, so the file ends with the first whole line that reaches
    // the requested bytes.
    for (uint64_t n = 0, written = 0; written < bytes;) {
        chunk.clear();
        for (int k = 0; k < 4096 && written + chunk.size() < bytes; ++k, ++n) {
            int len = std::snprintf(line, sizeof line,
                                    "2026-12-18 %02u:%02u:%02u.%03u %s worker-%02u request %010llu served in %4u ms "
                                    "from cache node-%02u",
                                    unsigned(n / 3600000 % 24), unsigned(n / 60000 % 60), unsigned(n / 1000 % 60),
                                    unsigned(n % 1000), levels[n % 8], unsigned(n % 16),
                                    static_cast<unsigned long long>(n), unsigned(n * 7 % 1000), unsigned(n % 8));
            // Pads with alternating blanks and dots up to the last byte, which becomes the line
            // feed. The terminating zero of snprintf is overwritten, so the line must be appended
            // by length and not as a C string.
            for (; len < int(LogLineBytes) - 1; ++len)
                line[len] = len % 2 ? '.' : ' ';
            line[LogLineBytes - 1] = '\n';
            chunk.append(line, LogLineBytes);
        }
        out.write(chunk.data(), std::streamsize(chunk.size()));
        written += chunk.size();
    }
}

// The CSV file: quoted fields with separators, doubled quotes and line breaks inside.
void GenerateCsv(std::ofstream& out, uint64_t bytes)
{
    std::mt19937_64 random(20261219);
    static const char* const cities[] = {"Lisbon", "Osaka", "\"Ulm, Danube\"", "Lyon", "\"Port \"\"Blue\"\"\"",
                                         "Z\xc3\xbcrich", "\xe4\xba\xac\xe9\x83\xbd", "Quito"};
    // The heading row sits in the first chunk, so it counts towards the size like any record.
    std::string chunk = "id,name,city,comment,amount,date\r\n";
    uint64_t written = 0;
    for (uint64_t n = 0; written < bytes;) {
        for (int k = 0; k < 4096 && written + chunk.size() < bytes; ++k, ++n) {
            // One draw feeds the whole record through different shifts and remainders. Adding or
            // removing a draw would change every record after it.
            const uint64_t r = random();
            chunk += std::to_string(n) + ",\"Name" + std::to_string(r % 9973) + ", First" + std::to_string(r % 89) +
                     "\"," + cities[(r >> 8) % 8] + ",\"";
            // The line break inside the quoted note is a bare line feed while records end in CR
            // LF, so the file mixes both kinds of break.
            chunk += (r >> 16) % 8 == 0 ? "first line of a note\nsecond line, with a comma" : "plain note";
            // Both branches close the quote opened before the note and add the separator; a branch
            // without it would run the following fields into the comment.
            chunk += (r >> 20) % 5 == 0 ? " and \"\"quoted\"\" words\"," : "\",";
            chunk += std::to_string(r % 100000) + "." + std::to_string(10 + r % 90) + ",2026-" +
                     std::to_string(1 + (r >> 24) % 12) + "-" + std::to_string(1 + (r >> 28) % 28) + "\r\n";
        }
        out.write(chunk.data(), std::streamsize(chunk.size()));
        written += chunk.size();
        chunk.clear();
    }
}

}  // namespace

bool GenerateInput(const std::string& path, EInput kind, uint64_t bytes)
{
    // The seed is fixed and the draws are reduced with remainders instead of library
    // distributions, whose results differ between standard libraries, so the same kind and size
    // give the same bytes on each run.
    std::mt19937_64 random(20261218);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    if (kind == EInput::Log || kind == EInput::Csv) {
        kind == EInput::Log ? GenerateLog(out, bytes) : GenerateCsv(out, bytes);
        return bool(out);
    }
    if (kind == EInput::Utf16Le)
        out.write("\xFF\xFE", 2);
    std::string chunk;
    uint64_t written = 0;
    const char* eol = kind == EInput::Utf8Lf ? "\n" : "\r\n";
    while (written < bytes) {
        chunk.clear();
        for (int line = 0; line < 4096 && written + chunk.size() < bytes; ++line) {
            std::u16string text;
            // About one line in ten gets a non-ASCII character at every fifth position; the rest
            // stay plain ASCII. Lines have 44 to 63 characters before the break.
            const bool wide = random() % 10 == 0;
            const int n = 44 + int(random() % 20);
            for (int k = 0; k < n; ++k) {
                const uint64_t r = random();
                char16_t c = char16_t(u'a' + r % 26);
                if (r % 7 == 0)
                    c = u' ';
                // For Cp1252 the first range is always taken: 0x00E0 to 0x00FE, where the code
                // point equals the byte value, which lets the narrowing to char below work. The
                // other kinds take the second range, 0x4E00 to 0x55CF, on even draws.
                if (wide && k % 5 == 0)
                    c = kind == EInput::Cp1252 || r % 2 ? char16_t(0x00E0 + r % 31) : char16_t(0x4E00 + r % 2000);
                text.push_back(c);
            }
            text += ToUtf16(eol);
            if (kind == EInput::Utf16Le) {
                // Copies the units in the host's byte order, which agrees with the FF FE mark
                // written above on a little-endian machine.
                chunk.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
            } else if (kind == EInput::Cp1252) {
                for (char16_t c : text)
                    chunk += char(c);  // every generated character is in Latin-1's range of 1252
            } else {
                chunk += Utf16ToUtf8(text);
            }
        }
        out.write(chunk.data(), std::streamsize(chunk.size()));
        written += chunk.size();
    }
    return bool(out);
}

// Runs argv[0], looked up in PATH, and returns the elapsed seconds, or -1 if it cannot start, is
// killed by a signal or exits with a nonzero status. argv must hold at least the command name.
// Output goes to stdoutText if given and otherwise to /dev/null. cpuSeconds and peakBytes are
// written only on success, so callers should preset them.
double TimeCommand(const std::vector<std::string>& argv, std::string* stdoutText, double* cpuSeconds,
                   uint64_t* peakBytes)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutText && pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or the read loop would never see the end
    // of the output.
    if (pipeFds[1] >= 0)
        close(pipeFds[1]);
    if (spawned != 0) {
        if (pipeFds[0] >= 0)
            close(pipeFds[0]);
        return -1;
    }
    // The pipe is drained before the wait: a child that fills it would block on writing while the
    // parent waited for its exit.
    if (pipeFds[0] >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
            stdoutText->append(buf, size_t(n));
        close(pipeFds[0]);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const double seconds = SecondsSince(start);
    if (cpuSeconds)
        *cpuSeconds = CpuOf(usage);
    // Linux reports ru_maxrss in units of 1024 bytes.
    if (peakBytes)
        *peakBytes = uint64_t(usage.ru_maxrss) * 1024;
    return seconds;
}

double ProcessCpuSeconds()
{
    struct rusage usage {};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? CpuOf(usage) : -1;
}

CReferences MeasureReferences(const std::string& file, const std::string& scratchFolder)
{
    CReferences r;
    // Without this the first timed command would also pay for reading the file from storage, and
    // the later ones would not.
    TimeCommand({"cat", file});  // warms the page cache
    std::string count;
    r.wc = TimeCommand({"wc", "-l", file}, &count, &r.wcCpu);
    // wc prints the count followed by the file name, and the conversion stops at the blank. A
    // failed wc leaves the text empty, which gives 0 lines.
    r.lines = std::strtoull(count.c_str(), nullptr, 10);
    const std::string copy = scratchFolder + "/ovdoc-reference-copy";
    r.cp = TimeCommand({"cp", file, copy});
    // The copy is made a second time so that copying and flushing are timed as a pair. If either
    // fails the sum becomes -1, because adding a -1 to a real time would look like a valid figure.
    const double cp2 = TimeCommand({"cp", file, copy});
    const double sync = TimeCommand({"sync", copy});
    r.cpSync = cp2 < 0 || sync < 0 ? -1 : cp2 + sync;
    std::remove(copy.c_str());
    return r;
}

namespace {
void Log(const char* what, uint32_t id, const char16_t* text)
{
    std::cerr << "ovdoc: " << what << " " << id;
    if (text)
        std::cerr << ": " << Utf16ToUtf8(text);
    std::cerr << " (answered yes)\n";
}
}  // namespace

// Answers 6 if type has the bit 4 set and 1 otherwise, and notes the id first so it reaches the
// result's list of questions.
int CYesPrompt::MessageId(uint32_t id, uint32_t type)
{
    m_asked.push_back(id);
    Log("question", id, nullptr);
    return (type & 4) ? 6 : 1;
}

int CYesPrompt::MessageIdText(uint32_t id, const char16_t* text, uint32_t type)
{
    m_asked.push_back(id);
    Log("question", id, text);
    // A type whose low four bits are 3 also gets 6 here: 0x23 has no bit 4, but 0x23 & 0xF is 3.
    return (type & 4) || (type & 0xF) == 3 ? 6 : 1;
}

int CYesPrompt::MessageText(const char16_t* text, uint32_t type)
{
    // A question given only as text has no id, so 0 stands for it in the list.
    m_asked.push_back(0);
    Log("question", 0, text);
    return (type & 4) ? 6 : 1;
}

bool CYesPrompt::ConfirmNoUndo(bool)
{
    Log("question: go on without undo", 0, nullptr);
    return true;
}

void CYesPrompt::ShowErrorCode(int32_t status, int32_t, uint32_t)
{
    // The stream is set back to decimal because Log writes its ids to the same std::cerr, and they
    // would otherwise print in hexadecimal.
    std::cerr << "ovdoc: error status 0x" << std::hex << uint32_t(status) << std::dec << "\n";
}

void CYesPrompt::ShowMessageId(uint32_t id, const char16_t* detail, uint32_t)
{
    m_asked.push_back(id);
    Log("message", id, detail);
}

std::optional<CEdit> ParseEdit(const std::string& spec)
{
    const size_t a = spec.find(':');
    const size_t b = a == std::string::npos ? a : spec.find(':', a + 1);
    if (b == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    CEdit edit;
    edit.line = std::strtoll(spec.c_str(), &end, 10);
    if (end != spec.c_str() + a || edit.line < 0)
        return std::nullopt;
    edit.column = std::strtoll(spec.c_str() + a + 1, &end, 10);
    if (end != spec.c_str() + b || edit.column < 0)
        return std::nullopt;
    edit.text = ToUtf16(spec.substr(b + 1));
    return edit;
}

// Finds the byte range the edit replaces. It returns nullopt if the line does not exist, or if the
// column or the deleted units would run past the end of the line; a column exactly at the line's
// end is accepted. The bytes must be UTF-8.
std::optional<CSplice> FindSplice(std::string_view bytes, const CEdit& edit)
{
    size_t pos = 0;
    for (int64_t line = 0; line < edit.line; ++line) {
        const size_t brk = bytes.find_first_of("\r\n", pos);
        if (brk == std::string::npos)
            return std::nullopt;
        pos = brk + (bytes[brk] == '\r' && brk + 1 < bytes.size() && bytes[brk + 1] == '\n' ? 2 : 1);
    }
    // The byte order mark is not part of the first line's text, so column 0 lies after it.
    if (edit.line == 0 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        pos = 3;
    // Columns count UTF-16 units: one per sequence, two for a 4-byte one.
    for (int64_t units = 0; units < edit.column; ++pos) {
        if (pos >= bytes.size() || bytes[pos] == '\r' || bytes[pos] == '\n')
            return std::nullopt;
        const unsigned char c = static_cast<unsigned char>(bytes[pos]);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
        while (pos + 1 < bytes.size() && (static_cast<unsigned char>(bytes[pos + 1]) & 0xC0) == 0x80)
            ++pos;
    }
    size_t cut = pos;
    for (int64_t units = 0; units < edit.deleteAfter; ++cut) {
        if (cut >= bytes.size() || bytes[cut] == '\r' || bytes[cut] == '\n')
            return std::nullopt;
        const unsigned char c = static_cast<unsigned char>(bytes[cut]);
        units += c >= 0xF0 ? 2 : 1;
        while (cut + 1 < bytes.size() && (static_cast<unsigned char>(bytes[cut + 1]) & 0xC0) == 0x80)
            ++cut;
    }
    return CSplice{pos, cut, Utf16ToUtf8(edit.text)};
}

// Applies the same splice to bytes held in memory; on false the string is unchanged.
bool SpliceUtf8(std::string& bytes, const CEdit& edit)
{
    const std::optional<CSplice> splice = FindSplice(bytes, edit);
    if (!splice)
        return false;
    bytes.replace(splice->pos, splice->cut - splice->pos, splice->text);
    return true;
}

// Each early return leaves ok false and sets the error text, keeping the phases measured so far.
// ok says that all the phases ran, and equal says whether the output matched, so a caller needs
// both.
CResult RunRoundTrip(const std::string& file, const COptions& options)
{
    CResult result;
    std::optional<CSplice> splice;
    // The harness reads the input through mappings it drops before the open and maps again
    // for the compare, so the process's memory during the phases is the document's. The
    // descriptor stays open: a save over the input replaces the file, and the compare still
    // reads the original.
    const CFd inputFd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    {
        const CMappedInput input(inputFd.fd);
        if (!input.Ok()) {
            result.error = "cannot read " + file;
            return result;
        }
        result.bytesIn = input.Bytes().size();
        const bool utf8 = options.codePage == 65001 || options.codePage == DetectCodePage;
        // The condition also fills splice, which the compare uses much later. Checking the
        // position here stops a bad edit before the document is opened.
        if (options.edit && (!utf8 || !(splice = FindSplice(input.Bytes(), *options.edit)))) {
            result.error = "the edit needs a UTF-8 input and a position inside it";
            return result;
        }
    }

    // prompt and observer are declared before doc so that they are destroyed after it; the
    // document holds plain pointers to both.
    CYesPrompt prompt;
    CCountingObserver observer;
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    doc->m_pPrompt = &prompt;
    doc->m_pObserver = &observer;
    doc->NewDocument(0);
    const std::u16string path16 = ToUtf16(file);

    const double cpu = ProcessCpuSeconds();
    ResetPeakResident();
    Clock::time_point start = Clock::now();
    // The flag is global, so it is set for this one open and put back directly afterwards, before
    // the result is checked and the function can return.
    const bool tempFileRead = g_bUseTempFileRead;
    g_bUseTempFileRead = options.disk && options.inSource;
    const int64_t read = doc->OpenFile(path16.c_str(), options.codePage, options.disk ? 1 : 2, 0, uint64_t(-1));
    g_bUseTempFileRead = tempFileRead;
    // CPU time is measured for the open alone; edit and save pass -1, which the printing code
    // takes as not measured.
    result.phases.push_back({"open", SecondsSince(start), result.bytesIn, ProcessCpuSeconds() - cpu, PeakResidentBytes()});
    if (read < 0) {
        result.error = "open failed";
        return result;
    }
    result.lines = doc->GetLineCount();
    result.codePage = doc->m_nCodePage;
    if (options.edit) {
        ResetPeakResident();
        start = Clock::now();
        CPointU at{int32_t(options.edit->column), options.edit->line};
        CDocCore::CInsertOptions insert;
        const std::u16string& text = options.edit->text;
        insert.m_pEnd = text.data() + text.size();
        ov::HRESULT hr = text.empty() ? ov::S_OK
                                       : doc->InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, insert);
        if (hr == ov::S_OK && options.edit->deleteAfter > 0) {
            // The expected bytes keep the inserted text and lose the units that followed the
            // position, so this range is built from at only after the insertion has run.
            CPointU end{at.x + int32_t(options.edit->deleteAfter), at.y};
            hr = doc->DeleteStringLogical(at, end, false, 0, false);
        }
        result.phases.push_back({"edit", SecondsSince(start), 0, -1, PeakResidentBytes()});
        if (hr != ov::S_OK) {
            result.error = "edit failed";
            return result;
        }
    }
    const std::string out = !options.out.empty() ? options.out : file + ".out";
    ResetPeakResident();
    start = Clock::now();
    // Saves with the code page and signature setting the document holds after the open, since the
    // output is compared with the input's own bytes.
    const int64_t saved =
        doc->SaveFile(ToUtf16(out).c_str(), doc->m_nCodePage, doc->m_bSignature, 0, options.disk);
    result.phases.push_back({"save", SecondsSince(start), saved > 0 ? uint64_t(saved) : 0, -1, PeakResidentBytes()});
    // Taken before the check below so that a failed save still reports what was asked.
    result.questions = prompt.m_asked;
    if (saved < 0) {
        result.error = "save failed";
        return result;
    }
    result.bytesOut = uint64_t(saved);
    // Done before the compare, whose mapping of the input must not count towards the document's
    // peak.
    for (const CPhase& phase : result.phases)
        result.peakBytes = std::max(result.peakBytes, phase.peakBytes);
    start = Clock::now();
    {
        const CMappedInput input(inputFd.fd);
        const std::string_view bytes = input.Bytes();
        result.equal = input.Ok() && (splice ? SameBytes(out, {bytes.substr(0, splice->pos), splice->text,
                                                               bytes.substr(splice->cut)})
                                             : SameBytes(out, {bytes}));
    }
    // The byte count is the expected output size: a 1000-byte input with 5 bytes inserted and 2
    // removed gives 1003.
    result.phases.push_back({"compare", SecondsSince(start), result.bytesIn + (splice ? splice->text.size() : 0) -
                                                                 (splice ? splice->cut - splice->pos : 0)});
    result.ok = true;
    return result;
}

}  // namespace ov::roundtrip

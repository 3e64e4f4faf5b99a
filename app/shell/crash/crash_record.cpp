// The record side: the header prepared at installation, the state note, reading and keeping
// the previous run's record, and the list of crash times.

#include "app/shell/crash/crash_reporter.h"

#include "app/shell/crash/detail/crash_header.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifndef OV_VERSION
#define OV_VERSION "0"
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view CrashTimeLabel = "Crash time: ";

std::string ReadSmallTextFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trimmed(std::string text)
{
    const size_t first = text.find_first_not_of(" \t\r\n\"");
    const size_t last = text.find_last_not_of(" \t\r\n\"");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The value of "key" (up to the line end) in text made of "key<separator>value" lines.
std::string LineValue(const std::string& text, std::string_view key, char separator)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const size_t at = line.find(separator, key.size());
        if (at != std::string::npos && Trimmed(line.substr(key.size(), at - key.size())).empty())
            return Trimmed(line.substr(at + 1));
    }
    return {};
}

std::string OperatingSystem()
{
    std::string name = LineValue(ReadSmallTextFile("/etc/os-release"), "PRETTY_NAME", '=');
    utsname system {};
    if (uname(&system) == 0) {
        if (!name.empty())
            name += ", ";
        name += std::string(system.sysname) + " " + system.release + " (" + system.version + ")";
    }
    return name.empty() ? std::string("?") : name;
}

struct CBinaryId {
    std::string buildId;
    uintptr_t loadAddress = 0;
};

// The GNU build id and load address of the main executable (the first object listed).
int FindBuildId(dl_phdr_info* info, size_t, void* data)
{
    auto* id = static_cast<CBinaryId*>(data);
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD)
            lowest = std::min<uintptr_t>(lowest, header.p_vaddr);
        if (header.p_type != PT_NOTE)
            continue;
        const char* at = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        const char* end = at + header.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const char* name = at + sizeof(ElfW(Nhdr));
            const char* desc = name + ((note->n_namesz + 3) & ~3u);
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                for (uint32_t k = 0; k < note->n_descsz; ++k) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(desc[k])));
                    id->buildId += hex;
                }
            }
            at = desc + ((note->n_descsz + 3) & ~3u);
        }
    }
    id->loadAddress = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
    return 1;  // the main executable only
}

std::string ExecutablePath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "?";
    std::string text(path, size_t(n));
    const char* home = std::getenv("HOME");
    if (home && *home && text.compare(0, std::strlen(home), home) == 0 && text.size() > std::strlen(home)
        && text[std::strlen(home)] == '/')
        text = "~" + text.substr(std::strlen(home));
    return text;
}

std::string LocaleName()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return "C";
}

// The whole file when it has at most maxBytes; false when it is missing, larger or unreadable.
enum class ERead { Missing, TooLarge, Failed, Read };

ERead ReadBounded(const std::string& path, std::string& text)
{
    const int fd = ov::OpenWithoutBlocking(path.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return errno == ENOENT ? ERead::Missing : ERead::Failed;
    text.assign(size_t(OVCrashRecordMaxBytes) + 1, '\0');
    size_t got = 0;
    ERead result = ERead::Read;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = ERead::Failed;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (got > OVCrashRecordMaxBytes)
        result = ERead::TooLarge;
    text.resize(result == ERead::Read ? got : 0);
    return result;
}

bool IsValidUtf8(const std::string& text)
{
    return U16ToUtf8(Utf8ToU16(text)) == text;
}

std::string Latin1ToUtf8(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

int64_t NumberAfter(std::string_view text)
{
    int64_t value = 0;
    bool negative = !text.empty() && text[0] == '-';
    for (size_t i = negative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::string (*g_noteProvider)() = nullptr;
std::string g_lastCommand = "none";

}  // namespace

namespace ov::app {

std::string CrashProductLines()
{
    return std::string("Orvane for Linux " OV_VERSION "\n") + "OS: " + OperatingSystem() + "\nArchitecture: x86_64\n";
}

std::string BuildCrashHeader()
{
    std::string header = CrashProductLines();
    CBinaryId id;
    dl_iterate_phdr(FindBuildId, &id);
    if (!id.buildId.empty()) {
        char line[160];
        std::snprintf(line, sizeof line, "Binary: Orvane %s at 0x%llx\n", id.buildId.c_str(),
                      static_cast<unsigned long long>(id.loadAddress));
        header += line;
    }
    std::string cpu = LineValue(ReadSmallTextFile("/proc/cpuinfo"), "model name", ':');
    header += "CPU: " + (cpu.empty() ? std::string("?") : cpu) + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))
            + " cores, PhysicalMemory: " + std::to_string(ov::GetTotalPhysicalMemory() >> 20) + " MB\n";
    header += std::string("UILanguage: ") + OVStringLanguage() + ", Locale: " + LocaleName() + ", ModulePath: "
            + ExecutablePath() + "\n";
    header += "CrashCount: " + std::to_string(OVOptionInts("CrashReportTimes").size())
            + " (caught before, the last ten)\n";
    return header;
}

int64_t ProcessStartTime()
{
    const std::string stat = ReadSmallTextFile("/proc/self/stat");
    const int64_t boot = NumberAfter(LineValue(ReadSmallTextFile("/proc/stat"), "btime", ' '));
    const size_t close = stat.rfind(')');
    const long ticks = sysconf(_SC_CLK_TCK);
    if (close != std::string::npos && boot > 0 && ticks > 0) {
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        for (int i = 3; i <= 22 && fields >> field; ++i)
            if (i == 22)
                return boot + NumberAfter(field) / ticks;
    }
    return int64_t(time(nullptr));
}

}  // namespace ov::app

std::string OVCrashStateFolder()
{
    std::string folder;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
        folder = state;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        folder = home;
        if (folder.back() != '/')
            folder += '/';
        folder += ".local/state";
    } else {
        return {};
    }
    if (folder.back() != '/')
        folder += '/';
    return folder + "orvane/";
}

std::string OVCrashRecordPath()
{
    const std::string folder = OVCrashStateFolder();
    return folder.empty() ? std::string() : folder + "CrashReport.txt";
}

bool OVCrashDropLargeRecord(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || uint64_t(info.st_size) <= OVCrashRecordMaxBytes)
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool OVCrashInstallAtLaunch()
{
    const std::string path = OVCrashRecordPath();
    if (path.empty())
        return false;
    OVCrashDropLargeRecord(path);
    return OVInstallCrashCatcher(path);
}

bool OVLaunchCrashRecordedAt(const std::string& path)
{
    // Read before the catcher is installed: a record over the bound goes first, unread.
    OVCrashDropLargeRecord(path);
    std::string text;
    if (ReadBounded(path, text) != ERead::Read || !IsValidUtf8(text))
        return false;
    return text.find("\nPhase: launch ") != std::string::npos;
}

bool OVLaunchCrashRecorded()
{
    return OVLaunchCrashRecordedAt(OVCrashRecordPath());
}

void OVSetCrashNoteProvider(std::string (*provider)())
{
    g_noteProvider = provider;
}

void OVCrashReportNoteState(const char* action, const char* senderClass, long tag)
{
    if (action)
        g_lastCommand = std::string(action) + " (" + (senderClass ? senderClass : "nil") + ", tag " + std::to_string(tag) + ")";
    std::string note = "LastCmd: " + g_lastCommand + "\n";
    note += g_noteProvider ? g_noteProvider() : std::string("Documents: 0 (0 modified), Windows: 0\n");
    OVCrashPublishNote(note);
}

std::optional<std::string> OVTakeCrashRecord(const std::string& path, int64_t* crashTime)
{
    if (crashTime)
        *crashTime = 0;
    std::string bytes;
    const ERead read = ReadBounded(path, bytes);
    if (read == ERead::Missing)
        return std::nullopt;
    // A record over the bound is no record of this catcher: it goes unread.
    ::unlink(path.c_str());
    if (read != ERead::Read || bytes.empty())
        return std::nullopt;
    std::string text = IsValidUtf8(bytes) ? std::move(bytes) : Latin1ToUtf8(bytes);
    if (const size_t at = text.find(CrashTimeLabel); at != std::string::npos && crashTime)
        *crashTime = NumberAfter(std::string_view(text).substr(at + CrashTimeLabel.size()));
    return text;
}

void OVRememberCrashTimes(std::string_view text, int64_t crashTime)
{
    std::vector<int64_t> times = OVOptionInts("CrashReportTimes");
    bool found = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (line.substr(0, CrashTimeLabel.size()) == CrashTimeLabel) {
            times.push_back(NumberAfter(line.substr(CrashTimeLabel.size())));
            found = true;
        }
        start = end + 1;
    }
    if (!found)
        times.push_back(crashTime);
    if (times.size() > OVCrashKeptCount)
        times.erase(times.begin(), times.end() - OVCrashKeptCount);
    OVSetOptionInts("CrashReportTimes", times);
}

bool OVCrashCaughtBetween(int64_t begin, int64_t end)
{
    for (int64_t time : OVOptionInts("CrashReportTimes"))
        if (time >= begin - 60 && time <= end + 60)
            return true;
    return false;
}

bool OVIsDiagnosticLaunch()
{
    for (const char* key : {"OVMacro", "OVScreenshot"})
        if (std::optional<std::string> value = OVArgumentValue(key); value && !value->empty())
            return true;
    return false;
}

namespace {

// Keeps text as crash/<crash time>.txt in the state folder (private), then removes all but
// the newest kept records. Answers the path, or nullopt when it could not be written.
std::optional<std::string> KeepRecord(const std::string& text, int64_t crashTime)
{
    const fs::path folder = fs::path(OVCrashStateFolder()) / "crash";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string stem = std::to_string(crashTime > 0 ? crashTime : int64_t(time(nullptr)));
    std::string path;
    int fd = -1;
    for (int n = 1; n < 100 && fd < 0; ++n) {
        path = (folder / (n == 1 ? stem + ".txt" : stem + "-" + std::to_string(n) + ".txt")).string();
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return std::nullopt;
    }
    if (fd < 0)
        return std::nullopt;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    std::vector<std::pair<int64_t, fs::path>> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".txt" && !name.empty() && name[0] >= '0' && name[0] <= '9')
            kept.emplace_back(NumberAfter(name), entry.path());
    }
    std::sort(kept.begin(), kept.end());
    for (size_t i = 0; i + OVCrashKeptCount < kept.size(); ++i)
        fs::remove(kept[i].second, ec);
    return path;
}

std::atomic<bool> g_postLaunchStarted{false};

}  // namespace

std::optional<std::string> OVCrashKeepRecord(const std::string& text, int64_t crashTime)
{
    if (OVCrashStateFolder().empty())
        return std::nullopt;
    return KeepRecord(text, crashTime);
}

std::string OVCrashKeepOrPutBack(const std::string& path, const std::string& text, int64_t crashTime)
{
    if (std::optional<std::string> kept = OVCrashKeepRecord(text, crashTime))
        return std::move(*kept);
    // Not kept: the record goes back where it was, for the next launch.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
    return {};
}

std::optional<COVTakenCrashRecord> OVCrashTakeAndKeep(const std::string& path)
{
    int64_t crashTime = 0;
    std::optional<std::string> text = OVTakeCrashRecord(path, &crashTime);
    if (!text)
        return std::nullopt;
    OVRememberCrashTimes(*text, crashTime);
    std::string kept = OVCrashKeepOrPutBack(path, *text, crashTime);
    return COVTakenCrashRecord {std::move(kept), std::move(*text)};
}

void OVCrashPostLaunchResetForTests()
{
    g_postLaunchStarted.store(false);
}

std::optional<COVTakenCrashRecord> OVCrashPostLaunchTake()
{
    // A diagnostic run leaves the record for the next normal launch.
    if (OVIsDiagnosticLaunch() || g_postLaunchStarted.exchange(true))
        return std::nullopt;
    OVCrashMarkLaunchDone();
    const std::string path = OVCrashRecordPath();
    if (path.empty())
        return std::nullopt;
    std::optional<COVTakenCrashRecord> taken = OVCrashTakeAndKeep(path);
    if (taken && taken->keptPath.empty())
        taken.reset();  // put back for the next launch: nothing to offer now
    if (ov::app::CrashCatcherInstalled())
        OVInstallCrashCatcher(path);
    return taken;
}

std::optional<std::string> OVCrashPostLaunchStart()
{
    std::optional<COVTakenCrashRecord> taken = OVCrashPostLaunchTake();
    if (!taken)
        return std::nullopt;
    std::fprintf(stderr, "Orvane: the previous run crashed; its record is kept at %s\n", taken->keptPath.c_str());
    return taken->keptPath;
}

std::string OVCrashReportDetails(const std::vector<std::string>& items)
{
    std::string details = ov::app::CrashProductLines();
    for (const std::string& item : items)
        details += "\n" + (IsValidUtf8(item) ? item : std::string()) + "\n";
    return details;
}

// The catching side: storage prepared at installation, the signal handler that writes the
// record with async-signal-safe calls only, the terminate handler, alternate signal stacks
// per thread, and the crashes on purpose.

#include "app/shell/crash/crash_reporter.h"

#include "app/shell/crash/detail/crash_header.h"
#include "app/shell/crash/detail/signal_writer.h"
#include "core/document/workpool/work_pool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

using ov::app::CSignalWriter;

constexpr size_t PathBytes = 1024;
constexpr size_t HeaderBytes = 4096;
constexpr size_t NoteBytes = 2048;
constexpr size_t AltStackBytes = 128 * 1024;
constexpr int BacktraceFrames = 128;
constexpr int CaughtSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// ---- fixed storage, written before a crash and only read by the handler ------------------------

char g_recordPath[PathBytes];
char g_recordFolder[PathBytes];
char g_header[HeaderBytes];
std::atomic<size_t> g_headerLength{0};
int64_t g_launchTime = 0;
long g_pageBytes = 4096;
char g_notes[2][NoteBytes];
std::atomic<int> g_noteIndex{-1};
std::atomic<bool> g_launchDone{false};
std::atomic<bool> g_handlerTaken{false};
std::atomic<bool> g_recordWritten{false};
std::atomic<bool> g_installed{false};
struct sigaction g_previousActions[NSIG];
std::terminate_handler g_previousTerminate = nullptr;

// ---- the record ---------------------------------------------------------------------------------

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    default: return "signal";
    }
}

// Linux codes: a code of 0 or below means another process or thread sent the signal.
const char* SignalDescription(int sig, int code)
{
    if (code <= 0)
        return "sent (kill, raise, abort)";
    switch (sig) {
    case SIGILL: return "illegal instruction";
    case SIGFPE: return code == FPE_INTDIV ? "integer divide by zero" : "arithmetic";
    case SIGBUS: return code == BUS_ADRALN ? "misaligned address" : code == BUS_ADRERR ? "address does not exist" : nullptr;
    case SIGSEGV: return code == SEGV_MAPERR ? "address not mapped" : code == SEGV_ACCERR ? "no access to the address" : nullptr;
    default: return nullptr;
    }
}

// The numbers of /proc/self/statm: total, resident and shared pages.
bool ReadStatm(uint64_t& total, uint64_t& resident, uint64_t& shared)
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    uint64_t values[3] = {};
    int field = 0;
    bool inNumber = false;
    for (ssize_t i = 0; i < n && field < 3; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            values[field] = values[field] * 10 + uint64_t(text[i] - '0');
            inNumber = true;
        } else if (inNumber) {
            ++field;
            inNumber = false;
        }
    }
    if (field < 3 && !inNumber)
        return false;
    total = values[0];
    resident = values[1];
    shared = values[2];
    return true;
}

void WriteSignalLines(CSignalWriter& out, int sig, const siginfo_t* info)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    out.Put("Crash time: ");
    out.PutDecimal(now.tv_sec);
    if (g_launchTime > 0) {
        out.Put(" (");
        out.PutDecimal(now.tv_sec - g_launchTime);
        out.Put(" s after the launch)");
    }
    out.Put("\nSignal: ");
    out.Put(SignalName(sig));
    out.Put(" (");
    out.PutDecimal(sig);
    out.Put(") at ");
    out.PutHex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    const int code = info ? info->si_code : 0;
    out.Put(", code ");
    out.PutDecimal(code);
    if (const char* description = info ? SignalDescription(sig, code) : nullptr) {
        out.Put(": ");
        out.Put(description);
    }
}

void WriteProcessLines(CSignalWriter& out)
{
    if (!g_launchDone.load())
        out.Put("\nPhase: launch (before the question could be shown)");
    const bool mainThread = syscall(SYS_gettid) == getpid();
    out.Put(mainThread ? "\nThread: main" : "\nThread: other");
    char name[17] = {};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0]) {
        out.Put(" (");
        out.Put(name);
        out.Put(")");
    }
    uint64_t total = 0, resident = 0, shared = 0;
    if (ReadStatm(total, resident, shared)) {
        const uint64_t page = uint64_t(g_pageBytes);
        out.Put("\nMemory: footprint ");
        out.PutDecimal(int64_t((resident - std::min(shared, resident)) * page >> 20));
        out.Put(" MB, resident ");
        out.PutDecimal(int64_t(resident * page >> 20));
        out.Put(" MB, virtual ");
        out.PutDecimal(int64_t(total * page >> 30));
        out.Put(" GB");
    }
    struct statfs disk {};
    if (g_recordFolder[0] && syscall(SYS_statfs, g_recordFolder, &disk) == 0) {
        out.Put("\nDiskSpace: ");
        out.PutDecimal(int64_t(uint64_t(disk.f_bavail) * uint64_t(disk.f_bsize) >> 20));
        out.Put(" MB");
    }
    out.Put("\n");
    const int note = g_noteIndex.load();
    if (note >= 0)
        out.Put(g_notes[note], strnlen(g_notes[note], NoteBytes - 1));
}

void WriteRegisters(CSignalWriter& out, const ucontext_t* context)
{
    static constexpr struct {
        const char* label;
        int index;
    } Rows[] = {
        {"Registers:\nrax=", REG_RAX}, {" rbx=", REG_RBX}, {" rcx=", REG_RCX}, {" rdx=", REG_RDX},
        {"\nrsi=", REG_RSI}, {" rdi=", REG_RDI}, {" rbp=", REG_RBP}, {" rsp=", REG_RSP},
        {"\nr8=", REG_R8}, {" r9=", REG_R9}, {" r10=", REG_R10}, {" r11=", REG_R11},
        {"\nr12=", REG_R12}, {" r13=", REG_R13}, {" r14=", REG_R14}, {" r15=", REG_R15},
        {"\nrip=", REG_RIP}, {" eflags=", REG_EFL},
        {"\ntrapno=", REG_TRAPNO}, {" err=", REG_ERR}, {" cr2=", REG_CR2},
    };
    for (const auto& row : Rows) {
        out.Put(row.label);
        out.PutHex(uint64_t(context->uc_mcontext.gregs[row.index]));
    }
    out.Put("\n");
}

// Rows of 16 bytes read from the own process; memory that cannot be read says so.
void WriteMemoryRows(CSignalWriter& out, uintptr_t from, size_t bytes)
{
    const pid_t self = getpid();
    for (uintptr_t at = from; at < from + bytes; at += 16) {
        uint64_t words[2] = {};
        iovec local {words, sizeof words};
        iovec remote {reinterpret_cast<void*>(at), sizeof words};
        const ssize_t n = process_vm_readv(self, &local, 1, &remote, 1, 0);
        out.PutHex(at);
        if (n != ssize_t(sizeof words)) {
            out.Put(": unreadable\n");
            continue;
        }
        out.Put(": ");
        out.PutHex(words[0], 16);
        out.Put(" ");
        out.PutHex(words[1], 16);
        out.Put("\n");
    }
}

void WriteRecord(int fd, int sig, const siginfo_t* info, const ucontext_t* context)
{
    CSignalWriter out(fd);
    out.Put(g_header, g_headerLength.load());
    WriteSignalLines(out, sig, info);
    WriteProcessLines(out);
    if (context)
        WriteRegisters(out, context);
    out.Put("Backtrace:\n");
    out.Flush();
    void* frames[BacktraceFrames];
    const int count = backtrace(frames, BacktraceFrames);
    backtrace_symbols_fd(frames, count, fd);
    if (!context)
        return;
    const uintptr_t pc = uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
    const uintptr_t sp = uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
    out.Put("=== Code ===\n");
    WriteMemoryRows(out, (pc - 32) & ~uintptr_t(15), 64);
    out.Put("=== Raw Stack ===\n");
    WriteMemoryRows(out, sp & ~uintptr_t(15), 512);
}

void RestorePreviousAction(int sig)
{
    sigaction(sig, &g_previousActions[sig], nullptr);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (!g_handlerTaken.exchange(true)) {
        const int fd = ::open(g_recordPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteRecord(fd, sig, info, static_cast<const ucontext_t*>(context));
            ::close(fd);
        }
        g_recordWritten.store(true);
    } else {
        // Another thread is writing the record: the process must not end under it.
        for (int i = 0; i < 500 && !g_recordWritten.load(); ++i) {
            timespec pause {0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    RestorePreviousAction(sig);
    errno = savedErrno;
    // A sent signal would not come again by itself; a fault does when the instruction runs
    // again under the previous action.
    if (info && (sig == SIGABRT || info->si_code <= 0))
        raise(sig);
}

// ---- uncaught exceptions ------------------------------------------------------------------------

std::string Demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

void OnTerminate()
{
    std::string name = "unknown";
    std::string reason;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            name = Demangled(typeid(e).name());
            reason = e.what();
        } catch (...) {
            if (const std::type_info* type = abi::__cxa_current_exception_type())
                name = Demangled(type->name());
        }
    } else {
        name = "std::terminate";
        reason = "called without an exception";
    }
    const int fd = ::open(g_recordPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::string block = "Exception: " + name + ": " + reason + "\n";
        void* frames[BacktraceFrames];
        const int count = backtrace(frames, BacktraceFrames);
        if (char** symbols = backtrace_symbols(frames, count)) {
            for (int i = 0; i < count; ++i)
                block.append(symbols[i]).append("\n");
            std::free(symbols);
        }
        CSignalWriter out(fd);
        out.Put(block.data(), block.size());
        out.Flush();
        ::close(fd);
    }
    if (g_previousTerminate && g_previousTerminate != OnTerminate)
        g_previousTerminate();
    std::abort();
}

// ---- installation --------------------------------------------------------------------------------

bool CopyPath(char (&to)[PathBytes], const std::string& from)
{
    if (from.size() >= PathBytes)
        return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

void InstallHandlers()
{
    g_pageBytes = sysconf(_SC_PAGESIZE);
    OVCrashPrepareThread();
    // Loads the unwinder now: the first call may allocate, which a handler must not.
    void* frames[4];
    backtrace(frames, 4);
    for (int sig : CaughtSignals) {
        struct sigaction action = {};
        action.sa_sigaction = OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, &g_previousActions[sig]);
    }
    g_previousTerminate = std::set_terminate(OnTerminate);
    // Threads the core's pool starts from now on get their own alternate stack.
    ov::SetWorkerStarter(OVCrashWorkerStarter);
}

// ---- alternate stacks ----------------------------------------------------------------------------

// The alternate signal stack of one thread, with a guard page below it; freed at thread end.
struct CAltStack {
    void* memory = nullptr;
    size_t bytes = 0;

    ~CAltStack()
    {
        if (!memory)
            return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, bytes);
    }
};

thread_local CAltStack t_altStack;

}  // namespace

bool OVInstallCrashCatcher(const std::string& recordPath)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(recordPath).parent_path();
    std::filesystem::create_directories(folder, ec);
    if (recordPath.size() >= PathBytes || folder.string().size() >= PathBytes)
        return false;
    CopyPath(g_recordPath, recordPath);
    CopyPath(g_recordFolder, folder.string());
    if (g_launchTime == 0)
        g_launchTime = ov::app::ProcessStartTime();
    const std::string header = ov::app::BuildCrashHeader();
    const size_t length = std::min(header.size(), HeaderBytes - 1);
    g_headerLength.store(0);
    std::memcpy(g_header, header.data(), length);
    g_headerLength.store(length);
    if (!g_installed.exchange(true))
        InstallHandlers();
    OVCrashReportNoteState(nullptr, nullptr, 0);
    return true;
}

namespace ov::app {
bool CrashCatcherInstalled()
{
    return g_installed.load();
}
}  // namespace ov::app

void OVCrashPublishNote(std::string_view text)
{
    const int next = g_noteIndex.load() == 0 ? 1 : 0;
    const size_t length = std::min(text.size(), NoteBytes - 1);
    std::memcpy(g_notes[next], text.data(), length);
    g_notes[next][length] = '\0';
    g_noteIndex.store(next);
}

void OVCrashMarkLaunchDone()
{
    // A diagnostic run is never past its launch: its crashes count as launch crashes.
    if (!OVIsDiagnosticLaunch())
        g_launchDone.store(true);
}

bool OVCrashLaunchDone()
{
    return g_launchDone.load();
}

void OVCrashPrepareThread()
{
    if (t_altStack.memory)
        return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = AltStackBytes + page;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;  // the thread runs without one: its stack overflow goes unrecorded
    mprotect(memory, page, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = AltStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, bytes);
        return;
    }
    t_altStack.memory = memory;
    t_altStack.bytes = bytes;
}

bool OVCrashWorkerStarter(void (*entry)(void*), void* arg)
{
    try {
        OVCrashThread([entry, arg] { entry(arg); }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

volatile bool g_keepRecursing = true;

// The deliberate fault is no finding of the undefined-behaviour checks.
__attribute__((noinline, no_sanitize_undefined)) void WriteToAddressZero()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

__attribute__((noinline)) int RecurseForever(volatile char* previous)
{
    volatile char frame[1024];
    frame[0] = previous ? char(previous[0] + 1) : 0;
    if (g_keepRecursing)
        return RecurseForever(frame) + frame[1];
    return frame[0];
}

void ThrowOnThread(void*)
{
    throw std::logic_error("a check of the crash report");
}

}  // namespace

void OVCrashForTest(int kind)
{
    switch (kind) {
    case 1:
        WriteToAddressZero();
        break;
    case 2:
        std::abort();
    case 3:
        OVCrashWorkerStarter(ThrowOnThread, nullptr);
        break;
    case 4:
        RecurseForever(nullptr);
        break;
    default:
        break;
    }
}

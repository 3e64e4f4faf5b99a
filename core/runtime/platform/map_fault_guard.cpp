// The map-fault guard and its SIGBUS handler.
//
// The handler runs on the faulting thread and may interrupt any code, including code that
// holds the region registry's mutex or is inside malloc. So it takes no lock and allocates
// nothing: it reads the thread's guard pointer (initial-exec TLS, no lazy allocation), the
// registry's lock-free table of read-only file views and their window bits, an atomic
// counter, and calls only async-signal-safe functions (mmap, sigaction, raise, siglongjmp).

#include "core/runtime/platform/map_fault_guard.h"

#include "core/runtime/memory/region_registry.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/sanitizer_build.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <mutex>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ov {
namespace {

constexpr std::uintptr_t ZeroWindowBytes = posix::ZeroFillWindowBytes;

// The handler blocks no signal (empty mask, SA_NODEFER), so jumping out of it leaves the
// mask as it was and the jump buffer need not save it. ThreadSanitizer runs handlers with
// every signal blocked; there the mask is saved and restored.
#if OV_TSAN
constexpr int SaveSignalMask = 1;
#else
constexpr int SaveSignalMask = 0;
#endif

__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* volatile t_pGuard = nullptr;

std::atomic<std::uint64_t> g_nMapFaultsZeroed{0};
std::uintptr_t g_nPageBytes = 4096;  // read at installation: sysconf is not signal-safe
struct sigaction g_PreviousBusAction;
std::once_flag g_InstallOnce;

void ChainToPrevious(int sig, siginfo_t* info, void* context)
{
    const struct sigaction& previous = g_PreviousBusAction;
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

// Maps zero pages over the lost part of a read-only view from the faulting page to the end
// of its 1 MiB window. Pages before the fault stay: they still hold the file's data.
bool ZeroFillWindow(std::uintptr_t at, std::uintptr_t start, std::uint64_t length)
{
    std::uintptr_t page = g_nPageBytes;
    std::uintptr_t base = at & ~(ZeroWindowBytes - 1);
    std::uintptr_t end = (start + length + page - 1) & ~(page - 1);
    std::uintptr_t from = at & ~(page - 1);
    if (from < start) from = start;
    std::uintptr_t to = base + ZeroWindowBytes < end ? base + ZeroWindowBytes : end;
    void* p = mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    return p != MAP_FAILED;
}

void OnBusFault(int sig, siginfo_t* info, void* context)
{
    if (sigjmp_buf* guard = t_pGuard) siglongjmp(*guard, 1);
    int savedErrno = errno;
    std::uintptr_t start = 0;
    std::uint64_t length = 0;
    // Only a real access fault has an address; a SIGBUS sent by a thread has none.
    bool answered = info != nullptr && info->si_code == BUS_ADRERR
                 && posix::FindReadOnlyFileView(info->si_addr, start, length)
                 && ZeroFillWindow(reinterpret_cast<std::uintptr_t>(info->si_addr), start, length);
    // A later fault lower in a window already answered (the window is zero-filled from the
    // first fault on) maps more zeros but counts no new window.
    bool firstInWindow = answered && posix::MarkZeroFilledWindow(start, info->si_addr);
    errno = savedErrno;
    if (!answered) {
        ChainToPrevious(sig, info, context);
        return;
    }
    if (firstInWindow) g_nMapFaultsZeroed.fetch_add(1);
}

void InstallBusHandler()
{
    g_nPageBytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = OnBusFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_PreviousBusAction);
}

}  // namespace

bool GuardedMapAccessImpl(void (*fn)(void*), void* ctx)
{
    std::call_once(g_InstallOnce, InstallBusHandler);
    sigjmp_buf* saved = t_pGuard;
    CNoMemoryJump* savedScope = GetNoMemoryScope();
    sigjmp_buf jump;
    if (sigsetjmp(jump, SaveSignalMask) != 0) {
        t_pGuard = saved;
        SetNoMemoryScope(savedScope);
        return false;
    }
    t_pGuard = &jump;
    try {
        fn(ctx);
    } catch (...) {
        t_pGuard = saved;
        throw;
    }
    t_pGuard = saved;
    return true;
}

void RunOutsideMapFaultGuard(void (*fn)(void*), void* ctx)
{
    struct CRestore {
        sigjmp_buf* saved;
        ~CRestore() { t_pGuard = saved; }
    } restore{t_pGuard};
    t_pGuard = nullptr;
    fn(ctx);
}

bool InsideMapFaultGuard()
{
    return t_pGuard != nullptr;
}

void RaiseMapFault()
{
    pthread_kill(pthread_self(), SIGBUS);
}

namespace posix {

std::uint64_t MapFaultsZeroed()
{
    return g_nMapFaultsZeroed.load();
}

}  // namespace posix

}  // namespace ov

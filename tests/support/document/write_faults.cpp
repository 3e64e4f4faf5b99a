// The fault-injecting writing table: each entry counts its call, then fails, shortens or
// passes it to the real call.

#include "tests/support/document/write_faults.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

// Stands between file-writing code and the system so that a test can make a chosen call fail or
// write less than asked. While an injector exists, its table routes calls to the Fault functions,
// which ask Judge for a verdict and then either answer themselves or go on to the default table.
// Rules, counters and the observer are globals because the table holds plain function pointers, so
// two injectors alive together would overwrite each other's state.
constexpr size_t KindCount = static_cast<size_t>(EWriteCall::Count);

// Only the counters are atomic; rules and the observer are plain data, so set them before other
// threads start writing.
std::atomic<uint32_t> g_calls[KindCount];
CWriteFaultInjector::CRule g_rules[KindCount];
std::function<void(EWriteCall)> g_observer;

enum class EVerdict { Pass, Fail, Short };

// Counts the call and says what to do with it; errno is set for a failure.
EVerdict Judge(EWriteCall kind, size_t& shortBytes)
{
    size_t index = static_cast<size_t>(kind);
    // The observer runs before the count goes up and before the rule is read, so a rule it sets
    // already applies to this very call.
    if (g_observer)
        g_observer(kind);
    uint32_t n = g_calls[index].fetch_add(1, std::memory_order_relaxed) + 1;
    const auto& rule = g_rules[index];
    // Counting starts at 1 and k == 0 means no rule. With k = 3, calls 1 and 2 pass and call 3 is
    // hit; call 4 passes again unless the rule is sticky.
    if (rule.k == 0 || n < rule.k || (n > rule.k && !rule.bSticky)) return EVerdict::Pass;
    // SIZE_MAX marks a rule that fails the call instead of shortening it.
    if (rule.nShortBytes != SIZE_MAX) {
        shortBytes = rule.nShortBytes;
        return EVerdict::Short;
    }
    errno = rule.errorNumber;
    return EVerdict::Fail;
}

// For calls that have no length to cut: their callers test for Fail alone, so a Short verdict
// passes.
EVerdict Judge(EWriteCall kind)
{
    size_t unused = 0;
    return Judge(kind, unused);
}

const ov::CWriteFileCalls& Real()
{
    return ov::DefaultWriteFileCalls();
}

int FaultOpen(const char* path, int flags, mode_t mode)
{
    return Judge(EWriteCall::Open) == EVerdict::Fail ? -1 : Real().pfnOpen(path, flags, mode);
}

ssize_t FaultPwrite(int fd, const void* data, size_t count, off_t offset)
{
    size_t shortBytes = 0;
    switch (Judge(EWriteCall::Pwrite, shortBytes)) {
    case EVerdict::Fail: return -1;
    case EVerdict::Short: return Real().pfnPwrite(fd, data, std::min(count, shortBytes), offset);
    default: return Real().pfnPwrite(fd, data, count, offset);
    }
}

ssize_t FaultPwritev(int fd, const struct iovec* parts, int nParts, off_t offset)
{
    size_t shortBytes = 0;
    switch (Judge(EWriteCall::Pwritev, shortBytes)) {
    case EVerdict::Fail: return -1;
    case EVerdict::Short: {
        // Trims a copy, leaving the caller's array untouched: parts of 10 and 10 bytes with a
        // limit of 15 become 10 and 5.
        std::vector<iovec> cut;
        for (int i = 0; i < nParts && shortBytes > 0; ++i) {
            size_t take = std::min(parts[i].iov_len, shortBytes);
            cut.push_back({parts[i].iov_base, take});
            shortBytes -= take;
        }
        if (cut.empty()) return 0;
        return Real().pfnPwritev(fd, cut.data(), static_cast<int>(cut.size()), offset);
    }
    default: return Real().pfnPwritev(fd, parts, nParts, offset);
    }
}

int FaultFsync(int fd)
{
    return Judge(EWriteCall::Fsync) == EVerdict::Fail ? -1 : Real().pfnFsync(fd);
}

// A failed close still closes, as the system's does, so tests leak no descriptors.
int FaultClose(int fd)
{
    if (Judge(EWriteCall::Close) != EVerdict::Fail) return Real().pfnClose(fd);
    // The real close may change errno, so the injected number is kept across it.
    int saved = errno;
    Real().pfnClose(fd);
    errno = saved;
    return -1;
}

int FaultFstat(int fd, struct stat* info)
{
    return Judge(EWriteCall::Fstat) == EVerdict::Fail ? -1 : Real().pfnFstat(fd, info);
}

int FaultFchmod(int fd, mode_t mode)
{
    return Judge(EWriteCall::Fchmod) == EVerdict::Fail ? -1 : Real().pfnFchmod(fd, mode);
}

int FaultFchown(int fd, uid_t owner, gid_t group)
{
    return Judge(EWriteCall::Fchown) == EVerdict::Fail ? -1 : Real().pfnFchown(fd, owner, group);
}

int FaultRename(const char* from, const char* to)
{
    return Judge(EWriteCall::Rename) == EVerdict::Fail ? -1 : Real().pfnRename(from, to);
}

int FaultUnlink(const char* path)
{
    return Judge(EWriteCall::Unlink) == EVerdict::Fail ? -1 : Real().pfnUnlink(path);
}

int FaultFtruncate(int fd, off_t length)
{
    return Judge(EWriteCall::Ftruncate) == EVerdict::Fail ? -1 : Real().pfnFtruncate(fd, length);
}

// The reservation answers with its error number, not through errno.
int FaultFallocate(int fd, off_t offset, off_t length)
{
    return Judge(EWriteCall::Fallocate) == EVerdict::Fail ? errno : Real().pfnFallocate(fd, offset, length);
}

}  // namespace

CWriteFaultInjector::CWriteFaultInjector()
    : m_calls{FaultOpen, FaultPwrite, FaultPwritev, FaultFsync, FaultClose, FaultFstat,
              FaultFchmod, FaultFchown, FaultRename, FaultUnlink, FaultFtruncate, FaultFallocate}
{
    for (size_t i = 0; i < KindCount; ++i) {
        g_calls[i].store(0);
        g_rules[i] = CRule{};
    }
    m_pScope = new ov::CScopedWriteFileCalls(m_calls);
}

CWriteFaultInjector::~CWriteFaultInjector()
{
    delete m_pScope;
    for (auto& rule : g_rules) rule = CRule{};
    g_observer = nullptr;
}

void CWriteFaultInjector::FailAt(EWriteCall kind, uint32_t k, int errorNumber, bool sticky)
{
    // The count is not reset here: k is measured from the injector's construction. After five
    // calls, k = 2 never hits, or hits from the sixth on when sticky.
    auto& rule = g_rules[static_cast<size_t>(kind)];
    rule = CRule{k, errorNumber, sticky, SIZE_MAX};
}

void CWriteFaultInjector::ShortAt(EWriteCall kind, uint32_t k, size_t bytes)
{
    auto& rule = g_rules[static_cast<size_t>(kind)];
    rule = CRule{k, 0, false, bytes};
}

void CWriteFaultInjector::Observe(std::function<void(EWriteCall)> observer)
{
    g_observer = std::move(observer);
}

uint32_t CWriteFaultInjector::Calls(EWriteCall kind) const
{
    return g_calls[static_cast<size_t>(kind)].load(std::memory_order_relaxed);
}

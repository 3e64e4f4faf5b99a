// Reading the random seed: the random device first, getrandom when the
// device is missing or unreadable (a sandbox or a chroot without /dev).
#include "core/runtime/psort/random_seed.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

constexpr const char* DefaultDevice = "/dev/urandom";
std::atomic<const char*> g_pszDevice{DefaultDevice};

bool ReadDevice(const char* path, uint32_t& value)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    do {
        n = read(fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n == ssize_t(sizeof value);
}

bool ReadGetRandom(uint32_t& value)
{
    ssize_t n;
    do {
        n = getrandom(&value, sizeof value, 0);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof value);
}

}  // namespace

uint32_t ReadRandomSeed32()
{
    uint32_t value = 0;
    if (ReadDevice(g_pszDevice.load(std::memory_order_relaxed), value) || ReadGetRandom(value))
        return value;
    // Neither source answered: the clock still varies between calls.
    return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

const char* SetRandomDevicePathForTest(const char* path)
{
    return g_pszDevice.exchange(path ? path : DefaultDevice);
}

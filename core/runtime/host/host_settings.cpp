#include "core/runtime/host/host_settings.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr int MaxThreads = 1024;
constexpr uint64_t MiB = uint64_t(1) << 20;
constexpr uint64_t GiB = uint64_t(1) << 30;

const char16_t* const DefaultUriPrefixes[] = {u"file:", u"http://", u"https://", u"mailto:", u"www."};

// The heap folder string lives in this unit and is released at exit.
std::u16string& HeapTempDir()
{
    static std::u16string dir;
    return dir;
}

void SetHeapTempDir()
{
    std::u16string& dir = HeapTempDir();
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    const std::string& bytes = temp.native();
    dir.clear();
    if (!error && !bytes.empty())
        dir = ov::posix::PathFromUtf8(bytes);  // a folder named in bytes that are not UTF-8 kept
    if (dir.empty())
        dir.push_back(u'.');
    ov::g_pszHeapTempDir = dir.c_str();
}

}  // namespace

namespace ov {

int ThreadCountFor(int setting, int hardwareThreads)
{
    const int count = setting > 0 ? setting : hardwareThreads;
    return std::clamp(count, 1, MaxThreads);
}

int HardwareThreadCount()
{
    // Read once: the C library answers by reading a system file at every call, which every
    // small sort's and loop's choice of team size would otherwise pay.
    static const int count = static_cast<int>(std::min<unsigned>(std::thread::hardware_concurrency(), MaxThreads));
    return count;
}

CMemoryLimits MemoryLimitsFor(uint64_t totalPageFile)
{
    CMemoryLimits limits{24, int64_t(1) << 30, int64_t(1) << 31};
    const uint64_t t = totalPageFile;
    if (t == 0)
        return limits;
    limits.nMaxMemoryFile = static_cast<int64_t>(t < 128 * MiB ? 64 * MiB : std::min(t / 2, 256 * GiB));
    // floor(2t/3) without overflowing for any 64-bit t.
    const uint64_t twoThirds = t / 3 * 2 + t % 3 * 2 / 3;
    limits.nMaxMemoryTotal =
        static_cast<int64_t>(t < 96 * MiB ? 64 * MiB : std::min(twoThirds, uint64_t(1) << 50));
    limits.nMaxReserveBits = t >= 31 * GiB ? 31 : t >= 15 * GiB ? 26 : t >= 11 * GiB ? 25 : 24;
    return limits;
}

void InitBasicHostWith(int hardwareThreads, uint64_t totalPageFile)
{
    g_nMaxThread = ThreadCountFor(g_HostSettings.m_nMaxThreads, hardwareThreads);
    const CMemoryLimits limits = MemoryLimitsFor(totalPageFile);
    g_nMaxReserveBits = limits.nMaxReserveBits;
    g_nMaxMemoryFile = limits.nMaxMemoryFile;
    g_nMaxMemoryTotal = limits.nMaxMemoryTotal;
    g_nDetectUTF8Size = 524288;
    g_nDisableCalcColor = 50000000;
    if (g_UriArray.empty())
        g_UriArray.assign(std::begin(DefaultUriPrefixes), std::end(DefaultUriPrefixes));
    g_nPerformanceFreq = 1000000;
    SetHeapTempDir();
}

void StartCore()
{
    // No kernel may run before the table is filled.
    SetVectorKernels();
    InstallNoMemoryHandler();
    InitBasicHost();
}

}  // namespace ov

void InitBasicHost()
{
    ov::InitBasicHostWith(ov::HardwareThreadCount(), ov::GetTotalPageFile());
}

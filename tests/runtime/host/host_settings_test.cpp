/*
 * Checks the default host settings, the rules that turn machine figures into thread and memory
 * limits, and the start code that stores those limits in globals. ThreadCountFor and
 * MemoryLimitsFor take the figures as arguments, so tables can cover machines of any size.
 * InitBasicHostWith applies given figures to the globals, while StartCore is run on the real
 * machine. The start code also reads TMPDIR and g_UriArray, which the fixture saves and restores
 * around each test.
 */
#include "core/runtime/host/host_settings.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr uint64_t MiB = uint64_t(1) << 20;
constexpr uint64_t GiB = uint64_t(1) << 30;

TEST(HostSettingsTest, TagPatternsStartAsTheirDefaults)
{
    const CHostSettings settings;
    // In "a.cpp(12:5): text" the first group takes "a.cpp", the second "12", and the third starts
    // at the "5". The next three settings refer to these groups by number, so the pattern and they
    // have to change together.
    EXPECT_EQ(settings.m_sTagFind, uR"(^([\w\\\- :\.&\$%~!\(\)]*?)\(([\-0-9]+)\:{0,1}([\-0-9]*\)\:).*)");
    EXPECT_EQ(settings.m_sTagFile, uR"(\1)");
    EXPECT_EQ(settings.m_sTagLine, uR"(\2)");
    EXPECT_EQ(settings.m_sTagCol, uR"(\3)");
    EXPECT_EQ(std::u16string(settings.m_pszAlphanumericChars), u"_");
    EXPECT_EQ(settings.m_nMaxUndoLines, 0x7FFFFFFEu);
}

TEST(HostSettingsTest, ThreadCountRule)
{
    struct CCase {
        int setting;
        int hardware;
        int nExpected;
    };
    // A setting of 0 or less takes the hardware count, and the result stays between 1 and 1024. A
    // positive setting is not held to the hardware: 1024 threads on 1 processor stay 1024.
    const CCase cases[] = {
        {0, 8, 8}, {5000, 8, 1024}, {-3, 8, 8}, {3, 8, 3}, {0, 0, 1}, {-3, 0, 1}, {0, 4096, 1024}, {1024, 1, 1024},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " on " << c.hardware);
        EXPECT_EQ(ov::ThreadCountFor(c.setting, c.hardware), c.nExpected);
    }
}

TEST(HostSettingsTest, MemoryLimitsFollowTotalPageFile)
{
    struct CCase {
        const char* name;
        uint64_t total;
        uint64_t nFile;
        uint64_t nTotal;
        int nBits;
    };
    // The file limit is half the total, from 64 MiB to 256 GiB; the overall limit is two thirds,
    // from 64 MiB to 2^50. For 90 MiB these would be 45 and 60 MiB, so both rise to 64. For 100
    // MiB only the half is too small. A total of 0 means unknown and gets fixed limits.
    const CCase cases[] = {
        {"unknown", 0, 1 * GiB, 2 * GiB, 24},
        {"90 MiB", 90 * MiB, 64 * MiB, 64 * MiB, 24},
        {"100 MiB", 100 * MiB, 64 * MiB, 100 * MiB * 2 / 3, 24},
        {"128 MiB", 128 * MiB, 64 * MiB, 128 * MiB * 2 / 3, 24},
        {"11 GiB", 11 * GiB, 11 * GiB / 2, 11 * GiB * 2 / 3, 25},
        {"15 GiB", 15 * GiB, 15 * GiB / 2, 10 * GiB, 26},
        {"16 GiB", 16 * GiB, 8 * GiB, 16 * GiB * 2 / 3, 26},
        {"31 GiB", 31 * GiB, 31 * GiB / 2, 31 * GiB * 2 / 3, 31},
        {"64 GiB", 64 * GiB, 32 * GiB, 64 * GiB * 2 / 3, 31},
        {"2^62", uint64_t(1) << 62, 256 * GiB, uint64_t(1) << 50, 31},
        {"all ones", ~uint64_t(0), 256 * GiB, uint64_t(1) << 50, 31},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::CMemoryLimits limits = ov::MemoryLimitsFor(c.total);
        EXPECT_EQ(uint64_t(limits.nMaxMemoryFile), c.nFile);
        EXPECT_EQ(uint64_t(limits.nMaxMemoryTotal), c.nTotal);
        EXPECT_EQ(limits.nMaxReserveBits, c.nBits);
    }
}

// Keeps TMPDIR and the link prefixes as they were.
class InitBasicHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        ov::SetVectorKernels();
        // getenv gives null for an unset variable. The optional keeps that apart from an empty
        // value, so TearDown can unset it again.
        if (const char* dir = std::getenv("TMPDIR"))
            m_savedTmpDir = dir;
        m_savedUris = g_UriArray;
    }
    void TearDown() override
    {
        if (m_savedTmpDir)
            setenv("TMPDIR", m_savedTmpDir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        g_UriArray = m_savedUris;
        // Has to come last: it reads TMPDIR and fills an empty prefix list, so both must be
        // restored by then.
        InitBasicHost();  // back to the real machine's figures
    }

    std::optional<std::string> m_savedTmpDir;
    std::vector<std::u16string> m_savedUris;
};

TEST_F(InitBasicHostTest, SetsTunablesFromMachineFigures)
{
    // 0 lets the hardware figure of 8 decide the thread count.
    g_HostSettings.m_nMaxThreads = 0;
    ov::InitBasicHostWith(8, 64 * GiB);
    EXPECT_EQ(g_nMaxThread, 8);
    EXPECT_EQ(g_nMaxMemoryFile, int64_t(32 * GiB));
    EXPECT_EQ(g_nMaxReserveBits, 31);
    EXPECT_EQ(g_nDetectUTF8Size, 524288);
    EXPECT_EQ(g_nDisableCalcColor, 50000000);
    EXPECT_EQ(g_nPerformanceFreq, 1000000);
}

TEST_F(InitBasicHostTest, FillsLinkPrefixesOnlyWhenEmpty)
{
    g_UriArray.clear();
    ov::InitBasicHostWith(1, 0);
    EXPECT_EQ(g_UriArray, (std::vector<std::u16string>{u"file:", u"http://", u"https://", u"mailto:", u"www."}));

    // A list that already has an entry is kept as it is; the defaults are not added to it.
    g_UriArray = {u"gopher://"};
    ov::InitBasicHostWith(1, 0);
    EXPECT_EQ(g_UriArray, std::vector<std::u16string>{u"gopher://"});
}

TEST_F(InitBasicHostTest, HeapFolderIsTheSystemTemporaryFolderOrCurrent)
{
    // A folder of this run's own, so parallel runs never share the names below.
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-heap-XXXXXX").string();
    // mkdtemp replaces the X letters in the string itself, so it needs the writable buffer, and
    // base can be built only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path base = pattern;
    // The two bytes are the UTF-8 form of one accented letter, so the check below also covers the
    // conversion to UTF-16.
    const std::filesystem::path dir = base / "ov-heap-dir-\xC3\xA9";
    std::filesystem::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
    ov::InitBasicHostWith(1, 0);
    EXPECT_EQ(std::u16string(ov::g_pszHeapTempDir), dir.u16string());
    std::filesystem::remove(dir);

    // A folder name that is not UTF-8 keeps its bytes: the temporary files go there.
    const std::filesystem::path odd = base / "ov-heap-dir-\xFF";
    // The byte 0xFF never occurs in UTF-8, so an ordinary conversion would lose it. The UTF-16
    // form has to carry it so that PathToUtf8 gives the same bytes back.
    std::filesystem::create_directories(odd);
    setenv("TMPDIR", odd.c_str(), 1);
    ov::InitBasicHostWith(1, 0);
    const std::u16string oddDir = ov::g_pszHeapTempDir;
    EXPECT_EQ(ov::posix::PathToUtf8(oddDir.c_str()), odd.string());
    ov::FileHandle file = ov::InvalidFileHandle();
    EXPECT_EQ(ov::CreateTempFile(oddDir.c_str(), file, false), ov::S_OK);
    ov::CloseFile(file);
    // A default-made directory_iterator is the end mark, so the distance counts the entries. The
    // file is still there after CloseFile, which is why remove_all follows.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(odd), std::filesystem::directory_iterator()), 1)
        << "the file is in the folder of its bytes";
    std::filesystem::remove_all(odd);

    // remove deletes only an empty folder, so both subfolders have to be gone by now.
    std::filesystem::remove(base);

    // A folder that does not exist is not used; the current folder takes its place.
    setenv("TMPDIR", "/nonexistent/ov-no-such-folder", 1);
    ov::InitBasicHostWith(1, 0);
    EXPECT_EQ(std::u16string(ov::g_pszHeapTempDir), u".");
}

TEST_F(InitBasicHostTest, CoreStartOnTheRealMachineGivesUsableLimits)
{
    // The real figures are unknown here, so only the bounds are checked. The overall limit cannot
    // be below the file limit, as two thirds of a total exceed half of it.
    ov::StartCore();
    EXPECT_GE(g_nMaxThread, 1);
    EXPECT_LE(g_nMaxThread, 1024);
    EXPECT_GE(g_nMaxMemoryFile, int64_t(64 * MiB));
    EXPECT_GE(g_nMaxMemoryTotal, g_nMaxMemoryFile);
    EXPECT_NE(ov::g_pszHeapTempDir[0], u'\0');
}

}  // namespace

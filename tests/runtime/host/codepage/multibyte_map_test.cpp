// Byte maps: contents per kind of code page, the flags, the process cache and
// the views callers hold.

#include "core/runtime/host/codepage/multibyte_map.h"

#include "core/runtime/host/codepage/code_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Checks the arrays that map bytes to UTF-16 units, first as they are built and then as they are
// shared. Build calls the creating function directly, so flags and layouts can be examined without
// the cache, and one test compares a whole map with the converter. The cache tests then require a
// single record per code page, even when threads ask together. The last test follows a caller's
// view through setting, release and a change of page.
TEST(IsAsciiSafeCP, TableOfCodePages)
{
    // The answer cannot be worked out from the byte layout: 932 is true although its trail bytes
    // can be ASCII values, and 51932 is false although its two-byte codes use high bytes only.
    const struct {
        uint32_t nCodePage;
        bool bExpected;
    } cases[] = {
        {65001, true}, {65000, false}, {50220, false}, {51932, false}, {932, true},
        {1252, true},  {54936, true},  {0, false},     {65539, false}, {50227, true},
        {57005, true}, {1361, false},  {65537, false}, {10001, true}, {10002, true},
        {10003, true}, {10008, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ov::IsAsciiSafeCP(c.nCodePage), c.bExpected) << c.nCodePage;
}

// Owns both arrays for the length of a test. The flag array is null for many pages, which delete[]
// accepts.
struct CBuiltMap {
    char16_t* pMap;
    bool* pInvalid;
    bool bValidate, bSingleByte, bAsciiSafe;
    ~CBuiltMap()
    {
        delete[] pMap;
        delete[] pInvalid;
    }
};

CBuiltMap Build(uint32_t codePage)
{
    CBuiltMap b{};
    // This goes in as true and may come back false, as for 1252, so the rows that expect false
    // show that the function changed it.
    b.bValidate = true;
    b.pMap = ov::CreateByteToUnicodeArraySub(codePage, b.bValidate, b.bSingleByte, b.bAsciiSafe,
                                             b.pInvalid);
    return b;
}

TEST(CreateByteToUnicodeArraySub, FlagsPerCodePage)
{
    // A single-byte page can still need validation: 1253 has bytes without a character, such as
    // AA, while 1252 does not ask for it. Needing validation does not imply a flag array either,
    // as 65001 and 50221 show.
    const struct {
        uint32_t nCodePage;
        bool bValidate, bSingleByte, bHasFlags;
    } cases[] = {
        {65539, false, true, false}, {65001, true, false, false}, {1252, false, true, false},
        {1253, true, true, false},   {1361, false, false, false}, {932, true, false, true},
        {50220, true, false, true},  {65000, false, false, false}, {50221, true, false, false},
        {57002, false, false, false}, {65540, false, true, false}, {28591, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCodePage);
        const CBuiltMap b = Build(c.nCodePage);
        ASSERT_NE(b.pMap, nullptr);
        EXPECT_EQ(b.bValidate, c.bValidate);
        EXPECT_EQ(b.bSingleByte, c.bSingleByte);
        EXPECT_EQ(b.pInvalid != nullptr, c.bHasFlags);
    }
}

TEST(CreateByteToUnicodeArraySub, Contents)
{
    const CBuiltMap binary = Build(65539);
    // Byte 0 becomes U+3100 in this page, while the UTF-8 map and the 1361 map below turn it into
    // a space.
    EXPECT_EQ(binary.pMap[0], 0x3100);
    EXPECT_EQ(binary.pMap[0xFF], 0x00FF);

    const CBuiltMap utf8 = Build(65001);
    EXPECT_EQ(utf8.pMap[0], u' ');
    EXPECT_EQ(utf8.pMap[0x41], u'A');
    EXPECT_EQ(utf8.pMap[0xC3], 0xFFFD);

    const CBuiltMap unknown = Build(1361);
    EXPECT_EQ(unknown.pMap[0], u' ');
    EXPECT_EQ(unknown.pMap[0x81], 0x0081);

    const CBuiltMap greek = Build(1253);
    EXPECT_EQ(greek.pMap[0xAA], 0xFFFD);
    EXPECT_EQ(greek.pMap[0xC1], 0x0391);

    const CBuiltMap sjis = Build(932);
    // The first 256 entries serve single bytes, with FFFE marking a lead byte, and a block of 256
    // follows for each lead from 81. The code 88 9F is therefore at 256 + 7 * 256 + 159 = 2207,
    // and the flag array uses the same index.
    EXPECT_EQ(sjis.pMap[0x81], 0xFFFE);
    EXPECT_EQ(sjis.pMap[256 + (0x88 - 0x81) * 256 + 0x9F], 0x4E9C);
    EXPECT_EQ(sjis.pMap[0xB1], 0xFF71);
    EXPECT_FALSE(sjis.pInvalid[256 + (0x88 - 0x81) * 256 + 0x9F]);
    EXPECT_TRUE(sjis.pInvalid[256 + (0x81 - 0x81) * 256 + 0x7F]);
    EXPECT_TRUE(sjis.pInvalid[0xA0]);

    const CBuiltMap jis = Build(50220);
    // This map has no single-byte block: rows start at 21, but the second byte is used as it is.
    // The code 30 21 is at 15 * 256 + 33 = 3873, and the unused cells below 21 are flagged
    // invalid.
    EXPECT_EQ(jis.pMap[(0x30 - 0x21) * 256 + 0x21], 0x4E9C);
    EXPECT_FALSE(jis.pInvalid[(0x30 - 0x21) * 256 + 0x21]);
    EXPECT_TRUE(jis.pInvalid[(0x30 - 0x21) * 256 + 0x10]);
}

// The 50220 map reads every JIS X 0208 code as the converter does, the
// user-defined rows included.
TEST(CreateByteToUnicodeArraySub, JisMapAgreesWithTheConverter)
{
    const CBuiltMap jis = Build(50220);
    EXPECT_EQ(jis.pMap[(0x75 - 0x21) * 256 + 0x21], 0xE000);
    EXPECT_EQ(jis.pMap[(0x7E - 0x21) * 256 + 0x7E], 0xE3AB);
    int failures = 0;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1)
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            // The text ends in kanji mode without a reset, so exactly one unit is expected from a
            // mapped code.
            const char bytes[5] = {0x1B, '$', 'B', static_cast<char>(j1), static_cast<char>(j2)};
            char16_t out[4];
            const int n = ov::MultiByteToUtf16(50220, ov::MbErrInvalidChars, bytes, 5, out, 4);
            const size_t index = static_cast<size_t>(j1 - 0x21) * 256 + static_cast<size_t>(j2);
            // Where the strict converter refuses a code, only the flag has to be set; the map's
            // value there is not compared.
            const bool agrees = n == 1 ? !jis.pInvalid[index] && jis.pMap[index] == out[0]
                                       : jis.pInvalid[index];
            if (!agrees && ++failures < 5)
                ADD_FAILURE() << std::hex << "JIS " << j1 << ' ' << j2;
        }
}

TEST(CMultiByteMap, SameRecordForTheSameCodePage)
{
    ov::CMultiByte* first = ov::g_MultiByteMap.Set(1252);
    EXPECT_EQ(ov::g_MultiByteMap.Set(1252), first);
    EXPECT_NE(ov::g_MultiByteMap.Set(1251), first);
    // Read after 1251 was added, so the earlier record has to stay valid when the cache grows.
    EXPECT_EQ(first->m_pMap[0x80], 0x20AC);
    EXPECT_FALSE(first->m_bValidate);
}

// Fifteen threads asking at once for a map nobody built yet all get the one
// record.
TEST(CMultiByteMap, RacingThreadsGetOneMap)
{
    constexpr int Threads = 15;
    std::vector<ov::CMultiByte*> got(Threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            // Each thread spins until the last has started, so that the requests overlap. The page
            // must be one that no earlier test asked for, or the threads would merely find a
            // finished record.
            while (ready.load() < Threads) {
            }
            // No lock is needed, because each thread writes its own element and the vector is read
            // only after the joins.
            got[i] = ov::g_MultiByteMap.Set(949);
        });
    for (std::thread& t : threads)
        t.join();
    for (ov::CMultiByte* record : got)
        EXPECT_EQ(record, got[0]);
    EXPECT_EQ(got[0]->m_pMap[256 + (0xB0 - 0x81) * 256 + 0xA1], 0xAC00);
}

TEST(CMultiByteInfo, SetCpAndRelease)
{
    ov::CMultiByteInfo info;
    EXPECT_EQ(info.m_hr, ov::StatusNoCodePage);
    EXPECT_EQ(info.SetCP(932), 0);
    EXPECT_EQ(info.m_nCodePage, 932u);
    EXPECT_NE(info.m_pMap, nullptr);
    EXPECT_NE(info.m_pInvalid, nullptr);
    EXPECT_TRUE(info.m_bAsciiSafe);
    EXPECT_FALSE(info.m_bSingleByte);
    // Release drops the map but keeps the page number, so asking for 932 again does not restore
    // it; changing to another page does.
    info.Release();
    EXPECT_EQ(info.m_pMap, nullptr);
    EXPECT_EQ(info.m_nCodePage, 932u);
    // The same code page returns the stored status and leaves the view alone.
    EXPECT_EQ(info.SetCP(932), 0);
    EXPECT_EQ(info.m_pMap, nullptr);
    EXPECT_EQ(info.SetCP(1361), 0);
    EXPECT_NE(info.m_pMap, nullptr);
    // 1361 has no flag array, so the one from 932 must not remain in the view.
    EXPECT_EQ(info.m_pInvalid, nullptr);
}

} // namespace

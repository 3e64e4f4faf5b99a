// Memory running out inside a find gives up the find with 0x8007000E, never the process:
// two lines of 20 million units, a find text across their line break, and the address
// space of the process limited to what it uses plus 60 MB.

#include "core/document/find/find_setup.h"
#include "core/runtime/platform/sanitizer_build.h"
#include "core/search/find_string.h"
#include "tests/document/find/find_model.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using find_model::CFindDoc;

constexpr uint32_t OutOfMemory = 0x8007000Eu;
constexpr size_t Units = 20'000'000;

/// The process's mapped address space now, in bytes.
uint64_t AddressSpaceBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
}

/// Limits the address space to what is in use plus extra bytes until the end of the scope.
class CAddressSpaceLimit {
public:
    explicit CAddressSpaceLimit(uint64_t extra)
    {
        getrlimit(RLIMIT_AS, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = rlim_t(AddressSpaceBytes() + extra);
        m_bSet = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~CAddressSpaceLimit()
    {
        if (m_bSet)
            setrlimit(RLIMIT_AS, &m_old);
    }
    bool Set() const { return m_bSet; }

private:
    struct rlimit m_old {};
    bool m_bSet = false;
};

TEST(FindNoMemoryTest, AFindThatRunsOutOfMemoryGivesUp)
{
    if (OV_ASAN || OV_TSAN)
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    std::u16string text(Units, u'x');
    text += u"a\nb";
    text.append(Units, u'x');
    CFindDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
    std::u16string().swap(text);
    ASSERT_EQ(doc.GetLineCount(), 2);

    uint32_t logical = 0, page = 0;
    {
        CAddressSpaceLimit limit(uint64_t(60) << 20);
        ASSERT_TRUE(limit.Set());
        std::u16string replaced;
        CPointU s{-7, -7}, e{-7, -7};
        logical = uint32_t(doc.FindStringLogical(u"a\nb", CPointU{0, 0}, s, e, false,
                                                 ovFindNext | ovFindReplaceCase | ovFindReplaceEmbeddedNL, replaced,
                                                 nullptr, nullptr, nullptr, 2, false, false, nullptr, nullptr, 0,
                                                 nullptr));
        CFindMatchesResult result;
        page = uint32_t(doc.FindMatchesPage(u"a\nb", ovFindReplaceCase, nullptr, nullptr, 10, 100, result, nullptr));
        EXPECT_TRUE(result.m_items.empty());
    }
    EXPECT_EQ(logical, OutOfMemory);
    EXPECT_EQ(page, OutOfMemory);
}

}  // namespace

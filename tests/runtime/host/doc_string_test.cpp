#include "core/runtime/host/doc_string.h"

#include "core/settings/string_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Puts strings into the process-wide table for one test and takes them out again.
class DocStringTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto& numbered = ov::GetStringTable().m_mapNumbered;
        numbered[636] = u"Line feed";
        numbered[7] = u"";
        numbered[999999999] = u"caf\u00E9 \U0001F600";
    }
    void TearDown() override { ov::GetStringTable().m_mapNumbered.clear(); }
};

TEST_F(DocStringTest, CopiesCutsAndTerminates)
{
    struct CCase { const char* name; unsigned id; int size; std::u16string expected; };
    const CCase cases[] = {
        {"whole", 636, 260, u"Line feed"},
        {"exact_fit", 636, 10, u"Line feed"},
        {"cut_by_one", 636, 9, u"Line fee"},
        {"size_one_is_empty", 636, 1, u""},
        {"empty_entry", 7, 260, u""},
        {"missing_number", 637, 260, u""},
        {"largest_number", 999999999, 260, u"caf\u00E9 \U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string buffer(300, u'#');
        LoadDocString(c.id, buffer.data(), c.size);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], u'#');  // nothing written past the size
    }
}

TEST_F(DocStringTest, SizeBelowOneLeavesTheBufferAlone)
{
    for (int size : {0, -1}) {
        char16_t buffer[4] = {u'a', u'b', u'c', 0};
        LoadDocString(636, buffer, size);
        EXPECT_EQ(std::u16string(buffer), u"abc");
    }
}

TEST(DocStringEmptyTableTest, EveryNumberGivesAnEmptyString)
{
    ASSERT_TRUE(ov::GetStringTable().m_mapNumbered.empty());
    for (unsigned id : {0u, 1u, 636u, 4294967295u}) {
        char16_t buffer[8] = {u'x', u'x', 0};
        LoadDocString(id, buffer, 8);
        EXPECT_EQ(buffer[0], 0) << id;
    }
}

}  // namespace

/*
 * Checks how LoadDocString turns a number into text in the caller's buffer, whose size counts the
 * terminator. An entry in the process-wide table comes first, then a built-in English text, then
 * an empty string. The fixture tests fill the table, and the plain tests require it to be empty at
 * their start, so each test has to leave it cleared.
 */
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
        // An entry that exists but is empty, in contrast to number 637, which has no entry.
        numbered[7] = u"";
        numbered[999999999] = u"caf\u00E9 \U0001F600";
    }
    // Clears the whole table, not just the three entries, because the plain tests assert that it
    // is empty.
    void TearDown() override { ov::GetStringTable().m_mapNumbered.clear(); }
};

TEST_F(DocStringTest, CopiesCutsAndTerminates)
{
    struct CCase { const char* name; unsigned id; int size; std::u16string expected; };
    // "Line feed" has 9 units, so size 10 fits it exactly with its terminator. Size 9 keeps 8
    // units, and size 1 has room for the terminator alone.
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
        // Longer than the largest size in the table, 260, so that the mark at index size can be
        // read.
        std::u16string buffer(300, u'#');
        LoadDocString(c.id, buffer.data(), c.size);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], u'#');  // nothing written past the size
    }
}

TEST_F(DocStringTest, SizeBelowOneLeavesTheBufferAlone)
{
    // Below 1 there is no room even for a terminator, so the old text has to stay as it was.
    for (int size : {0, -1}) {
        char16_t buffer[4] = {u'a', u'b', u'c', 0};
        LoadDocString(636, buffer, size);
        EXPECT_EQ(std::u16string(buffer), u"abc");
    }
}

TEST(DocStringEmptyTableTest, EveryNumberGivesAnEmptyString)
{
    ASSERT_TRUE(ov::GetStringTable().m_mapNumbered.empty());
    // These numbers have no built-in text either; 636 has one only while the fixture fills the
    // table. The buffer starts with letters, so the empty string must really be written.
    for (unsigned id : {0u, 1u, 636u, 4294967295u}) {
        char16_t buffer[8] = {u'x', u'x', 0};
        LoadDocString(id, buffer, 8);
        EXPECT_EQ(buffer[0], 0) << id;
    }
}

}  // namespace

namespace {

// A number the process-wide table lacks takes its built-in English text (cut to the buffer
// like any other); a table entry, even an empty one, wins over it.
TEST(DocStringBuiltinTest, BuiltinTextBehindTheTable)
{
    // A leftover entry would hide the built-in text that this test is about.
    ASSERT_TRUE(ov::GetStringTable().m_mapNumbered.empty());
    char16_t buffer[260];
    LoadDocString(2567, buffer, 260);
    EXPECT_NE(std::u16string(buffer).find(u"%d"), std::u16string::npos) << "the position template has its placeholders";
    // Size 4 leaves three units and the terminator, and the built-in text is long enough to fill
    // them.
    LoadDocString(711, buffer, 4);
    EXPECT_EQ(std::u16string(buffer).size(), 3u);
    for (unsigned id : {153u, 169u, 290u, 434u, 551u, 711u, 977u, 979u, 980u, 1169u, 1170u, 1231u, 1232u, 1233u,
                        1234u, 1235u, 1236u, 2567u, 2585u, 4472u}) {
        LoadDocString(id, buffer, 260);
        EXPECT_NE(buffer[0], 0) << id;
    }
    auto& numbered = ov::GetStringTable().m_mapNumbered;
    numbered[2567] = u"L%d C%d";
    // An empty entry is an answer of its own and does not fall back to the built-in text, which
    // the loop above found not to be empty.
    numbered[711] = u"";
    LoadDocString(2567, buffer, 260);
    EXPECT_EQ(std::u16string(buffer), u"L%d C%d");
    LoadDocString(711, buffer, 260);
    EXPECT_EQ(std::u16string(buffer), u"");
    // This test has no fixture to clean up for it.
    numbered.clear();
}

}  // namespace

/*
 * Checks the small questions that document code puts to its host: code pages, tab and indent
 * widths, default texts, memory blocks, spelling and a few fixed answers. Several answers come
 * from g_HostSettings and g_bTempFileLock, which the whole process shares, so a test that changes
 * them sets them back before it ends. Spelling goes through a callback and a context pointer
 * stored there.
 */
#include "core/runtime/host/doc_hooks.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(DocHooksTest, AsciiSafeCodePages)
{
    // The neighbours 1249 and 1259 pin the range 1250 to 1258 from both sides, and 28600 pins the
    // upper end of the one that reaches 28599.
    const struct { unsigned cp; bool safe; } cases[] = {
        {65000, true}, {65001, true}, {932, true}, {1250, true}, {1258, true}, {1249, false}, {1259, false},
        {28591, true}, {28599, true}, {28600, false}, {936, false}, {65537, false}, {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsciiSafeForAdjustSepPos(c.cp), c.safe) << c.cp;
}

TEST(DocHooksTest, TabAndIndentWidthRules)
{
    struct CCase { const char* name; bool useEc; int indentSize, tabWidth, config, tab, indent; };
    // With useEc false only config counts, kept between 1 and 255. Otherwise an indentSize of 256
    // makes the indent follow the tab width: 8 gives 8 and 8, and with no width config 6 gives 6
    // and 6. A missing tab width takes the indent size, so 2 and 0 give 2 and 2.
    const CCase cases[] = {
        {"indent_tab_width_8", true, 256, 8, 4, 8, 8},
        {"indent_2_no_width", true, 2, 0, 4, 2, 2},
        {"neither_config_0", true, 0, 0, 0, 1, 1},
        {"indent_3_width_5", true, 3, 5, 4, 5, 3},
        {"not_used", false, 2, 8, 300, 255, 255},
        {"config_1", false, 0, 0, 1, 1, 1},
        {"config_255", false, 0, 0, 255, 255, 255},
        {"tab_only_indent", true, 256, 0, 6, 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::ConfigTabSpace(c.useEc, c.indentSize, c.tabWidth, c.config), c.tab);
        EXPECT_EQ(ov::ConfigIndentSpace(c.useEc, c.indentSize, c.tabWidth, c.config), c.indent);
    }
}

TEST(DocHooksTest, DefaultCustomizeStrings)
{
    const struct { int number; std::u16string text; } cases[] = {
        {0, u"&f"}, {1, u"Page &p/&a"}, {2, u"!?%)]},.:;"}, {3, u"([{"}, {4, u">|"}, {-1, u">|"}, {99, u">|"},
    };
    for (const auto& c : cases) {
        char16_t buffer[40];
        // Filled with a visible mark, so that leftover zeros cannot pass for the terminator the
        // function has to write.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        ov::GetDefaultCustomizeStringHost(c.number, buffer, 40);
        EXPECT_EQ(std::u16string(buffer), c.text) << c.number;
    }
    char16_t small[4] = {u'#', u'#', u'#', u'#'};
    // A size of 3 counts the terminator, so two letters fit, and the fourth unit has to keep its
    // mark.
    ov::GetDefaultCustomizeStringHost(1, small, 3);
    EXPECT_EQ(std::u16string(small), u"Pa");
    EXPECT_EQ(small[3], u'#');
}

TEST(DocHooksTest, TextBlocksAndSpelling)
{
    // A made-up address that is never read; it only shows that a failed allocation sets the
    // caller's pointer to null.
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(TextHandleAlloc(&block, uint64_t(1) << 63), nullptr);
    EXPECT_EQ(block, nullptr);
    // The out pointer may be null; the block then comes back only as the return value and the
    // caller frees it.
    void* other = TextHandleAlloc(nullptr, 16);
    ASSERT_NE(other, nullptr);
    std::free(other);
    // A size of 0 may give null or a block; free accepts both.
    block = TextHandleAlloc(&block, 0);
    std::free(block);

    const char16_t word[] = u"wrod";
    EXPECT_FALSE(IsSpellAvailableHost());
    EXPECT_EQ(SpellHost(word, word + 4), static_cast<int>(0x80004005u));
    // The lambda captures nothing, so it converts to a plain function pointer and has to reach its
    // result through the context.
    g_HostSettings.m_pfnSpell = [](const char16_t* first, const char16_t* end, void* context) {
        *static_cast<int*>(context) = static_cast<int>(end - first);
        return 1;
    };
    int length = 0;
    g_HostSettings.m_pSpellContext = &length;
    EXPECT_TRUE(IsSpellAvailableHost());
    EXPECT_EQ(SpellHost(word, word + 4), 1);
    EXPECT_EQ(length, 4);
    // An empty word fails with the same code as a missing callback, even though one is installed.
    EXPECT_EQ(SpellHost(word, word), static_cast<int>(0x80004005u));
    // The context points at a local variable, so it must be gone before this function returns.
    g_HostSettings.m_pfnSpell = nullptr;
    g_HostSettings.m_pSpellContext = nullptr;
}

TEST(DocHooksTest, FixedAnswersAndHostFlags)
{
    EXPECT_TRUE(IsFileMappingSave());
    EXPECT_TRUE(RandomAccessOK(u"/any/path"));
    EXPECT_FALSE(ov::IsLspAvailableHost());
    EXPECT_EQ(ov::CharsetIndexFromCodePageHost(932), 0);
    EXPECT_EQ(FilterLinkFilePathHost(u"a/b.txt"), u"a/b.txt");
    g_bTempFileLock = true;
    g_HostSettings.m_bDarkTheme = true;
    g_HostSettings.m_bTagRegexp = true;
    EXPECT_TRUE(IsTempFileLock());
    EXPECT_TRUE(ov::IsDarkThemeHost());
    EXPECT_TRUE(IsTagRegexpHost());
    g_bTempFileLock = false;
    g_HostSettings.m_bDarkTheme = false;
    g_HostSettings.m_bTagRegexp = false;
    EXPECT_FALSE(IsTempFileLock());
}

} // namespace

/*
 * Checks the HTML entity table and the two lookups over it, FindHtmlEntity from name to code and
 * GetHtmlEntity from code to one name. The raw table comes first, with its size and strict order,
 * then single hits and misses in both directions. A round trip then feeds the names of one lookup
 * into the other, and the last test calls a lookup from eight threads at once.
 */
#include "core/runtime/host/html_entities.h"
#include "core/runtime/host/html_entities_data.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string NameOr(const char16_t* name)
{
    // A missing name becomes visible text, so the tables can expect it like a string; building a
    // u16string from null would be undefined.
    return name ? std::u16string(name) : u"(null)";
}

TEST(HtmlEntityTest, TableHoldsEveryReferenceSortedByUnits)
{
    using namespace ov::detail;
    ASSERT_EQ(HtmlEntityCount, 1899);
    for (int i = 1; i < HtmlEntityCount; ++i) {
        const std::u16string_view prev = HtmlEntityNamePool + HtmlEntityTable[i - 1].nNameOffset;
        const std::u16string_view cur = HtmlEntityNamePool + HtmlEntityTable[i].nNameOffset;
        // Strictly less, so a duplicate name fails too. Order is by code unit, which puts capitals
        // before small letters: AElig comes first and zwnj last.
        ASSERT_LT(prev, cur) << i;
    }
    EXPECT_EQ(std::u16string(HtmlEntityNamePool + HtmlEntityTable[0].nNameOffset), u"AElig");
    EXPECT_EQ(std::u16string(HtmlEntityNamePool + HtmlEntityTable[HtmlEntityCount - 1].nNameOffset), u"zwnj");
}

TEST(HtmlEntityTest, FindsNamesExactly)
{
    struct CCase { std::u16string name; int code; };
    const CCase cases[] = {
        {u"amp", 38}, {u"AMP", 38}, {u"Amp", 0}, {u"amp;", 0}, {u"", 0},
        {u"zwnj", 8204}, {u"zwj", 8205}, {u"AElig", 0xC6}, {u"nbsp", 0xA0},
        {u"NonBreakingSpace", 0xA0}, {u"Tab", 9}, {u"fjlig", 0}, {u"Afr", 0},  // two code points / supplementary
        {u"am", 0}, {u"ampx", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(FindHtmlEntity(c.name.c_str()), c.code);
    }
}

TEST(HtmlEntityTest, GivesOneNamePerCodePoint)
{
    struct CCase { uint32_t code; std::u16string name; };
    const CCase cases[] = {
        {0x22, u"quot"}, {0x26, u"amp"}, {0x27, u"apos"}, {0x3C, u"lt"}, {0x3E, u"gt"},
        {0xA0, u"nbsp"}, {0xAE, u"circledR"}, {9, u"(null)"}, {65, u"(null)"},
        {0x1D504, u"(null)"}, {0x110000, u"(null)"}, {0x2603, u"(null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NameOr(GetHtmlEntity(c.code)), c.name);
    }
}

TEST(HtmlEntityTest, EveryIndexedNameFindsItsCodePointBack)
{
    for (uint32_t code = 0xA0; code < 0x10000; ++code) {
        // Codes without a name are skipped; 0xAE, for one, gives circledR, which must lead back to
        // 0xAE.
        if (const char16_t* name = GetHtmlEntity(code)) {
            ASSERT_EQ(static_cast<uint32_t>(FindHtmlEntity(name)), code);
        }
    }
}

TEST(HtmlEntityTest, FirstLookupsFromSeveralThreadsAgree)
{
    std::vector<std::thread> threads;
    std::vector<std::u16string> names(8);
    // Each thread writes its own element and the vector keeps its size, so no lock is needed.
    for (size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&names, i] { names[i] = NameOr(GetHtmlEntity(0xAE)); });
    for (auto& t : threads)
        t.join();
    for (const auto& n : names)
        EXPECT_EQ(n, u"circledR");
}

} // namespace

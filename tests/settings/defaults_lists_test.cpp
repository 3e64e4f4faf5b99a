/*
 * Checks the built-in file associations, the lookup from a file name to its configuration, and the
 * built-in CSV modes. A lookup takes the first enabled row that matches, in list order, and
 * otherwise gives the fallback; the one-shot FindAssociatedConfig and the reusable
 * CAssociationFinder must agree on it. The CSV tests swap the process-wide string table for one
 * test at a time, because the mode names come from there when it has them.
 */
#include "core/settings/file_association.h"

#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/runtime/platform/folder_enum.h"
#include "core/runtime/platform/no_memory.h"
#include "core/settings/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ov::CFileAssociation;

// Flattens the list into one text, so a single comparison covers patterns, configurations and
// order.
std::u16string Joined(const std::vector<CFileAssociation>& list)
{
    std::u16string text;
    for (const CFileAssociation& a : list)
        text += a.m_sPattern + u"=" + a.m_sConfig + u" ";
    return text;
}

TEST(DefaultAssociationsTest, SeventyTwoRowsInOrder)
{
    const std::vector<CFileAssociation> list = ov::MakeDefaultAssociations();
    ASSERT_EQ(list.size(), 72u);
    for (const CFileAssociation& a : list)
        EXPECT_EQ(a.m_nFlags, ov::AssociationEnabled);
    // Every configuration group, with its extensions in the listed order.
    const std::pair<const char16_t*, const char16_t*> groups[] = {
        {u"x86 Assembler", u"asm"}, {u"Bat", u"bat cmd"}, {u"C++", u"cpp cxx c h hpp inl rc"}, {u"C#", u"cs"},
        {u"CSS", u"css"}, {u"Orvane Syntax", u"osy oac"}, {u"HTML", u"htm html asp aspx shtml shtm"},
        {u"Ini", u"ini inf reg"}, {u"PHP", u"php php3"}, {u"Java", u"java jav"}, {u"JavaScript", u"js"},
        {u"JavaScript for Orvane", u"jsov"}, {u"Perl", u"pl pm cgi"}, {u"Python", u"py"}, {u"Ruby", u"rb rake"},
        {u"SQL", u"sql"}, {u"Text", u"txt"},
        {u"XML", u"xml xsd xsl manifest hhc hhk ovproj ovsln ovsnip xaml rdf"}, {u"VBScript", u"vbs"},
        {u"VBScript for Orvane", u"vbov"}, {u"Pascal", u"pas dpr"}, {u"JSP", u"jsp"},
        {u"Windows Script", u"wsf wsc"}, {u"TeX", u"tex sty cls dtx ins ltx"}, {u"RHTML", u"rhtml erb"},
        {u"Markdown", u"md markdown mdown mkdn mkd"}, {u"ovCompare", u"ovcompare"}, {u"JSON", u"json"},
    };
    // These two whole-name rows come before the extension rows. With the 70 extensions in the
    // groups they make the 72 rows counted above.
    std::u16string expected = u"rakefile=Ruby gemfile=Ruby ";
    for (const auto& [config, extensions] : groups) {
        std::u16string rest = extensions;
        // The trailing space ends the last extension, so the loop finds it like the others: "bat
        // cmd " gives "*.bat=Bat *.cmd=Bat ".
        rest += u' ';
        for (size_t at = 0, space; (space = rest.find(u' ', at)) != std::u16string::npos; at = space + 1)
            expected += u"*." + rest.substr(at, space - at) + u"=" + config + u" ";
    }
    EXPECT_EQ(Joined(list), expected);
}

struct CLookupCase {
    const char* name;
    std::vector<CFileAssociation> list;  // empty: the built-in list
    const char16_t* file;
    const char16_t* fallback;
    std::u16string expected;
};

class FindAssociatedConfigTest : public testing::TestWithParam<CLookupCase> {};

TEST_P(FindAssociatedConfigTest, Lookup)
{
    const CLookupCase& c = GetParam();
    // An empty list in a case selects the built-in one, so this table cannot express a lookup in a
    // truly empty list.
    const std::vector<CFileAssociation> list = c.list.empty() ? ov::MakeDefaultAssociations() : c.list;
    EXPECT_EQ(ov::FindAssociatedConfig(list, c.file, c.fallback), c.expected);
    ov::CAssociationFinder finder(list);
    EXPECT_EQ(finder.Find(c.file, c.fallback), c.expected);
    EXPECT_EQ(finder.Find(c.file, c.fallback), c.expected);  // the compiled expressions are reused
}

constexpr uint32_t On = ov::AssociationEnabled;
// Includes the enabled bit, because a row without it is skipped.
constexpr uint32_t Rx = ov::AssociationEnabled | ov::AssociationRegex;

// A wildcard row may hold several items split by ";", with spaces before an item ignored and an
// empty item matching nothing. "*.*" takes any non-empty name, even "Makefile" without a dot. An
// expression ignores case and must cover the whole name: "abc" fails on "abcd", so the later "*"
// row answers. One that does not compile is passed over in the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, FindAssociatedConfigTest,
    testing::Values(
        CLookupCase{"BuiltInCaseIgnored", {}, u"Main.CPP", u"Text", u"C++"},
        CLookupCase{"BuiltInWholeName", {}, u"Rakefile", u"Text", u"Ruby"},
        CLookupCase{"BuiltInFallback", {}, u"notes.xyz", u"Default", u"Default"},
        CLookupCase{"BuiltInExtensionOnlyAtEnd", {}, u"main.cpp.bak", u"Default", u"Default"},
        CLookupCase{"StarDotStarShadowsLater", {{u"*.*", u"All", On}, {u"*.c", u"C", On}}, u"a.c", u"F", u"All"},
        CLookupCase{"StarDotStarWithoutDot", {{u"*.*", u"All", On}}, u"Makefile", u"F", u"All"},
        CLookupCase{"SecondItemAfterSpace", {{u"*.aa; *.bb", u"Two", On}}, u"x.bb", u"F", u"Two"},
        CLookupCase{"SecondItemStarDotStar", {{u"*.aa;  *.*", u"Two", On}}, u"x.zz", u"F", u"Two"},
        CLookupCase{"EmptyItemMatchesNothing", {{u"*.aa;;", u"Two", On}}, u"x.zz", u"F", u"F"},
        CLookupCase{"DisabledSkipped", {{u"*.c", u"Off", 0}, {u"*.c", u"C", On}}, u"a.c", u"F", u"C"},
        CLookupCase{"EmptyPatternSkipped", {{u"", u"Empty", On}, {u"*.c", u"C", On}}, u"a.c", u"F", u"C"},
        CLookupCase{"EmptyNameGivesFallback", {{u"*.*", u"All", On}}, u"", u"F", u"F"},
        CLookupCase{"NullNameGivesFallback", {{u"*.*", u"All", On}}, nullptr, u"F", u"F"},
        CLookupCase{"NoFallbackIsEmpty", {{u"*.c", u"C", On}}, u"a.txt", nullptr, u""},
        CLookupCase{"RegexWholeName", {{u"ab.d", u"Rx", Rx}}, u"AbCd", u"F", u"Rx"},
        CLookupCase{"RegexThreeOfFourNoMatch", {{u"abc", u"Rx", Rx}, {u"*", u"Any", On}}, u"abcd", u"F", u"Any"},
        CLookupCase{"RegexNotCompilingSkipped", {{u"a(b", u"Rx", Rx}, {u"*", u"Any", On}}, u"ab", u"F", u"Any"},
        CLookupCase{"RegexIsNotWildcard", {{u"*.c", u"Rx", Rx}}, u"a.c", u"F", u"F"}),
    [](const testing::TestParamInfo<CLookupCase>& info) { return std::string(info.param.name); });

TEST(FindAssociatedConfigTest, RunawayRegexOverLongNameEndsAsNoMatch)
{
    // Exponential backtracking on 255 units: only the retry limit ends it.
    const std::u16string name = std::u16string(254, u'a') + u"!";
    // The 254 letters can be split into groups in 2^253 ways, and the "!" at the end makes each of
    // them fail at "$". Once the limit stops the search, the row counts as not matching and the
    // second row must answer.
    const std::vector<CFileAssociation> list = {{u"(a+)+$", u"Rx", Rx}, {u"*!", u"Bang", On}};
    EXPECT_EQ(ov::FindAssociatedConfig(list, name.c_str(), u"F"), u"Bang");
    // An ordinary expression on the same name still matches.
    EXPECT_EQ(ov::FindAssociatedConfig({{u"a+!", u"Rx", Rx}}, name.c_str(), u"F"), u"Rx");
    ov::CAssociationFinder finder(list);
    EXPECT_EQ(finder.Find(name.c_str(), u"F"), u"Bang");
}

// An expression whose engine finds no memory (for the copy of a name holding a lone
// surrogate half) is told as memory: the next association is not taken in its place.
TEST(FindAssociatedConfigTest, AnExpressionOutOfMemoryIsToldAsMemory)
{
    const std::u16string name = {u'a', char16_t(0xD801), u'c'};
    const std::vector<CFileAssociation> list = {{u"a.c", u"Rx", Rx}, {u"*", u"Any", On}};
    // Shows first that the expression matches this name while memory is available, so the failures
    // below come from the switch alone.
    ASSERT_EQ(ov::FindAssociatedConfig(list, name.c_str(), u"F"), u"Rx");
    ov::CAssociationFinder finder(list);
    // The switch is global to the process and must be cleared again before the test ends. The
    // checks up to that point are EXPECT, not ASSERT, because an early return would leave it set
    // for later tests.
    ov::g_bRegexSubjectCopyFailsForTest.store(true);
    std::u16string found = u"none";
    auto lookUp = [&] { found = ov::FindAssociatedConfig(list, name.c_str(), u"F"); };
    EXPECT_FALSE(ov::CallCatchNoMemory(lookUp));
    auto find = [&] { found = finder.Find(name.c_str(), u"F"); };
    EXPECT_FALSE(ov::CallCatchNoMemory(find));
    // Neither lookup may have assigned a result: "none" would have become "Any" if the failure had
    // been taken for a mismatch.
    EXPECT_EQ(found, u"none");
    ov::g_bRegexSubjectCopyFailsForTest.store(false);
    // The failure must not stick to the finder: the same object finds the row once memory is back.
    EXPECT_EQ(finder.Find(name.c_str(), u"F"), u"Rx");
}

// The quick test of a pattern's last unit must not change any answer: names
// and items around case, non-ASCII folding, spaces after stars and "?".
TEST(FindAssociatedConfigTest, EndTestAgreesWithTheWildcardMatcher)
{
    // Each of the 14 items is tried on each of the 14 names. U+212A, the Kelvin sign, folds to
    // "k", and U+00C9 folds to U+00E9, so a last unit compared without folding would wrongly rule
    // out a match.
    const char16_t* items[] = {u"*.cpp", u"*.CPP", u"*.c?", u"a* ", u"*. ", u"*k", u"*\u00E9", u"x*.*",
                               u"*.*x",  u"*",     u"?",    u"*?",  u"*.",  u"*a*"};
    const char16_t* names[] = {u"a.cpp", u"A.CPP", u"a.cp", u"ab ", u"a. ", u"\u212A", u"\u00C9",
                               u"xyz",   u"a.bx",  u"k",    u"K",   u"a.",  u"bab",     u"."};
    for (const char16_t* item : items) {
        for (const char16_t* name : names) {
            const std::u16string_view i(item), n(name);
            // "*.*" is set apart because the lookup lets it take any name, while the wildcard
            // matcher would ask for a dot, as with "xyz".
            const bool expected = i == u"*.*" || ov::MatchWildcard(n.data(), n.data() + n.size(), i.data(),
                                                                   i.data() + i.size());
            EXPECT_EQ(ov::FindAssociatedConfig({{item, u"Yes", On}}, name, u"No"), expected ? u"Yes" : u"No")
                << std::string(i.begin(), i.end()) << " / " << std::string(n.begin(), n.end());
        }
    }
}

// Sets numbered strings of the process-wide table for one test and restores it.
class CTableStrings {
public:
    // The member initializer copies the old table before the body replaces it. The whole table is
    // replaced, so a string that is not listed counts as missing during the test.
    explicit CTableStrings(std::initializer_list<std::pair<const uint32_t, std::u16string>> strings)
        : m_saved(ov::GetStringTable().m_mapNumbered)
    {
        ov::GetStringTable().m_mapNumbered = strings;
    }
    // Restoring in the destructor also covers a test that a failed ASSERT ends early.
    ~CTableStrings() { ov::GetStringTable().m_mapNumbered = m_saved; }

private:
    std::unordered_map<uint32_t, std::u16string> m_saved;
};

TEST(DefaultCsvModesTest, EnglishTextsWithAnEmptyTable)
{
    CTableStrings strings({{364, u""}});  // an empty string counts as missing
    // Nine entries beforehand show that the call replaces the contents: six must remain, not
    // fifteen.
    std::vector<CSV> modes(9);
    ov::MakeDefaultCsvModes(modes);
    ASSERT_EQ(modes.size(), 6u);
    const char16_t* names[] = {u"Comma-separated", u"Tab-separated", u"Semicolon separated",
                               u"Comparison report", u"Pipe-separated", u"Concordance load file (DAT)"};
    const char16_t* titles[] = {u"Comma", u"Tab", u"Semicolon", u"Comparison", u"Pipe", u"DAT"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(std::u16string(modes[i].m_szName), names[i]);
        EXPECT_EQ(std::u16string(modes[i].m_szToolbarTitle), titles[i]);
        EXPECT_EQ(modes[i].m_nLinesCell, 10000);
        EXPECT_EQ(modes[i].m_nMaxDetectLines, 16);
        EXPECT_EQ(modes[i].m_byteMinDetectDelimiter, 1);
        EXPECT_EQ(modes[i].m_nMinDetectLines, 3);
        EXPECT_EQ(modes[i].m_nDelimiterLen, 1);
    }
    // The built-in modes must themselves pass the check for mode lists.
    EXPECT_TRUE(ov::CheckCsvModes(modes));
}

TEST(DefaultCsvModesTest, LongTranslationsAreCutAtACodePoint)
{
    const std::u16string hundred(100, u'x');
    // A surrogate pair at units 38 and 39 would be split by a cut at 39 units.
    const std::u16string pair = std::u16string(38, u'y') + u"\U0001F600" + std::u16string(60, u'z');
    // Number 363 names the first mode and 816 is its toolbar title, 364 names the second and 894
    // the sixth. A text keeps at most 39 units: 100 become 39, but the pair text becomes 38, since
    // a 39th unit would be half of the pair.
    CTableStrings strings({{363, hundred}, {816, pair}, {894, pair}, {364, u"Tabs"}});
    std::vector<CSV> modes;
    ov::MakeDefaultCsvModes(modes);
    ASSERT_EQ(modes.size(), 6u);
    EXPECT_EQ(std::u16string(modes[0].m_szName), std::u16string(39, u'x'));
    EXPECT_EQ(std::u16string(modes[0].m_szToolbarTitle), std::u16string(38, u'y'));
    EXPECT_EQ(std::u16string(modes[5].m_szName), std::u16string(38, u'y'));
    EXPECT_EQ(std::u16string(modes[5].m_szToolbarTitle), u"DAT");  // never from the table
    EXPECT_EQ(std::u16string(modes[1].m_szName), u"Tabs");
}

}  // namespace

// Configuration names: the listing of built-in names and files, the type of a name, and the
// rule for new names, which refuses every name whose file another name already has.

#include "app/settings/config/config_names.h"

#include "tests/app/settings/config/config_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts instead of searching, so that a name listed twice shows up as 2 and not as present.
size_t CountOf(const std::vector<std::u16string>& names, std::u16string_view name)
{
    return size_t(std::count(names.begin(), names.end(), name));
}

TEST(ConfigNames, TheListHoldsTheBuiltInNamesAndTheJsonFilesOnce)
{
    CConfigTestHome home;
    // Taken before any file is written, as the base for the total below. The built-in positions
    // run from 0 to 29, and leaving out "ovCompare" makes 29 names.
    const std::vector<std::u16string> bare = OVConfigurationNames();  // no folder at all
    EXPECT_EQ(bare.size(), 29u);
    home.WriteConfig("Text.json");
    home.WriteConfig("Upper.JSON");
    home.WriteConfig(".hidden.json");
    home.WriteConfig("Mine 10.json");
    home.WriteConfig("Mine 9.json");
    home.WriteConfig("notes.txt");
    const std::vector<std::u16string> names = OVConfigurationNames();
    struct CCase {
        const char16_t* name;
        size_t count;
    } cases[] = {{u"Text", 1}, {u"C++", 1}, {u"JSON", 1}, {u"ovCompare", 0}, {u"Upper", 0}, {u".hidden", 1},
                 {u"Mine 9", 1}, {u"Mine 10", 1}, {u"notes", 0}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.name));
        EXPECT_EQ(CountOf(names, c.name), c.count);
    }
    // Three of the six files add a name: ".hidden", "Mine 10" and "Mine 9". "Text.json" meets a
    // built-in name, "Upper.JSON" fails because the extension must be in lower case, and
    // "notes.txt" is of another kind, so 29 + 3 = 32.
    EXPECT_EQ(names.size(), 32u);
    // The quick test of one name agrees with the list.
    for (const char16_t* name : {u"Text", u"C++", u"ovCompare", u"Upper", u".hidden", u"Mine 9", u"notes", u"Text/x",
                                 u"", u"Absent"}) {
        SCOPED_TRACE(U16ToUtf8(name));
        EXPECT_EQ(OVIsListedConfiguration(name), CountOf(names, name) == 1);
    }
    // Shown as file names are: numbers by their value, letters without case.
    const auto at = [&](std::u16string_view n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    // A comparison unit by unit would put "Mine 10" first, since "1" is less than "9".
    EXPECT_LT(at(u"Mine 9"), at(u"Mine 10"));
    // Here too plain unit order would be the reverse, as the capital "S" has a lower value than
    // "a".
    EXPECT_LT(at(u"JavaScript"), at(u"JSON"));
    EXPECT_LT(at(u"Bat"), at(u"C++"));
}

TEST(ConfigNames, TheTypeIsThePositionOfAnExactBuiltInName)
{
    // Built-in and listed are separate questions: "ovCompare" has a type although the list leaves
    // it out. Case matters, so "text" has no type, yet it is refused as a new name below.
    struct CCase {
        const char16_t* name;
        int type;
        bool builtIn;
    } cases[] = {{u"Text", 17, true}, {u"text", -1, false}, {u"x86 Assembler", 0, true}, {u"JSON", 29, true},
                 {u"ovCompare", 28, true}, {u"Mine", -1, false}, {u"", -1, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.name));
        EXPECT_EQ(OVConfigurationType(c.name), c.type);
        EXPECT_EQ(OVIsBuiltInConfiguration(c.name), c.builtIn);
    }
}

TEST(ConfigNames, ANewNameNeedsAFileOfItsOwn)
{
    CConfigTestHome home;
    // These files must exist before the loop, because the refusals of "Web:Site" and "MINE" depend
    // on them; "Other/Site" is accepted since no Other_Site.json is there.
    home.WriteConfig("Web_Site.json");
    home.WriteConfig("Mine.json");
    // The limit applies to the file name with its extension: 260 units and ".json" make 265 bytes,
    // too many, while 250 and 5 make exactly 255 and pass.
    const std::u16string longName(260, u'x');
    struct CCase {
        const char* name;
        std::u16string text;
        bool accepted;
    } cases[] = {
        {"fresh", u"Fresh", true},
        {"slash_without_file", u"Other/Site", true},
        {"builtin_lower_case", u"text", false},
        {"builtin", u"ovCompare", false},
        {"empty", u"", false},
        {"leading_space", u" Fresh", false},
        {"trailing_space", u"Fresh ", false},
        {"only_space", u"   ", false},
        {"existing_other_case", u"MINE", false},
        {"colon_onto_mapped", u"Web:Site", false},
        {"slash_onto_mapped", u"Web/Site", false},
        {"mapped_other_case", u"web_site", false},
        {"dot", u".", false},
        {"dot_dot", u"..", false},
        {"control_character", u"a\tb", false},
        {"line_feed", u"a\nb", false},
        {"file_name_over_255_bytes", longName, false},
        {"file_name_of_255_bytes", std::u16string(250, u'y'), true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVIsNewConfigurationName(c.text), c.accepted);
    }
    // Both names give the file written at the start, which is the reason the loop refuses them.
    EXPECT_EQ(OVConfigurationFileName(u"Web/Site"), "Web_Site.json");
    EXPECT_EQ(OVConfigurationFileName(u"Web:Site"), "Web_Site.json");
}

}  // namespace

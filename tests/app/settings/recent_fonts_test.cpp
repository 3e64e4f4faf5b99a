// Recent fonts and font names under a private fontconfig file that lists only DejaVu: the
// list's order, bound and duplicates, the delayed addition of text size steps, readable
// names, and entries that cannot be made.

#include "app/settings/recent_fonts.h"
#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "tests/app/settings/settings_test_home.h"
#include "tests/support/private_fontconfig.h"

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the recent font list and the font name conversions against fonts that do not depend on
// the machine. SetUp points FONTCONFIG_FILE at a generated file, reloads fontconfig, sets the
// list's bound to 16 and installs a scheduler that stores each delayed step instead of waiting. A
// test adds fonts, calls RunSteps when the second is meant to be over, and compares what Stored
// copies out of the list. TearDown undoes the setup in order: leftover steps, the scheduler, the
// environment, then fontconfig.
class RecentFontsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The value is copied into a string because the pointer from getenv may not survive the
        // setenv below. The separate flag tells an unset variable from one set to an empty text,
        // which TearDown restores differently.
        const char* old = std::getenv("FONTCONFIG_FILE");
        m_hadFontConfig = old != nullptr;
        m_oldFontConfig = old ? old : "";
        WritePrivateFontConfig(m_home.Root() / "fonts.conf", m_home.Root() / "fontconfig-cache");
        ::setenv("FONTCONFIG_FILE", (m_home.Root() / "fonts.conf").c_str(), 1);
        // Fontconfig reads the variable when it loads its configuration, so one loaded before
        // setenv would stay in use without this call.
        FcInitReinitialize();
        OVSetOptionInt("MaxRecentFont", 16);
        OVSetRecentFontScheduler([this](double seconds, std::function<void()> step) {
            EXPECT_EQ(seconds, 1.0);
            m_steps.push_back(std::move(step));
        });
    }
    void TearDown() override
    {
        // Steps still waiting run while the fixture and its settings home exist. The scheduler
        // goes next, since its lambda holds this fixture's address.
        RunSteps();
        OVSetRecentFontScheduler(nullptr);
        if (m_hadFontConfig)
            ::setenv("FONTCONFIG_FILE", m_oldFontConfig.c_str(), 1);
        else
            ::unsetenv("FONTCONFIG_FILE");
        // The private configuration and its caches go; the next use loads the restored one.
        FcFini();
    }
    void RunSteps()
    {
        // Moving the vector out first leaves m_steps empty, so a step that schedules another
        // appends to m_steps and not to the vector being walked; the new one waits for the next
        // call.
        std::vector<std::function<void()>> steps = std::move(m_steps);
        for (auto& step : steps)
            step();
    }
    static std::vector<COVFont> Stored()
    {
        std::vector<COVFont> fonts;
        for (const COVFont& f : OVRecentFonts())
            fonts.push_back(f);
        return fonts;
    }

    CSettingsTestHome m_home;
    std::vector<std::function<void()>> m_steps;
    bool m_hadFontConfig = false;
    std::string m_oldFontConfig;
};

const COVFont Mono12 {"DejaVu Sans Mono", 12}, Sans10 {"DejaVu Sans", 10}, Serif14 {"DejaVu Serif", 14},
    MonoBold16 {"DejaVu Sans Mono Bold", 16};

TEST_F(RecentFontsTest, TheSameFontTwiceIsStoredOnceAndMovesToTheFrontAfterAnother)
{
    OVAddRecentFont(Mono12);
    OVAddRecentFont(Mono12);
    EXPECT_EQ(Stored(), std::vector<COVFont>({Mono12}));
    OVAddRecentFont(Sans10);
    OVAddRecentFont(Mono12);
    EXPECT_EQ(Stored(), std::vector<COVFont>({Mono12, Sans10}));
    OVAddRecentFont({"DejaVu Sans Mono", 13});
    EXPECT_EQ(Stored().size(), 3u) << "another size is another entry";
    OVAddRecentFont({"", 12});
    EXPECT_EQ(Stored().size(), 3u) << "an empty face is not added";
}

TEST_F(RecentFontsTest, TheOptionBoundsTheListAndZeroRemovesIt)
{
    // Four fonts go into a list of three: the newest stands first and Mono12, the oldest, drops
    // out.
    OVSetOptionInt("MaxRecentFont", 3);
    for (const COVFont& f : {Mono12, Sans10, Serif14, MonoBold16})
        OVAddRecentFont(f);
    EXPECT_EQ(Stored(), std::vector<COVFont>({MonoBold16, Serif14, Sans10}));
    OVSetOptionInt("MaxRecentFont", 0);
    OVAddRecentFont(Mono12);
    // A bound of 0 takes the stored key away altogether, which is more than leaving an empty list
    // under it.
    EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVRecentFonts"));
    OVSetOptionInt("MaxRecentFont", 16);
    OVAddRecentFont(Mono12);
    OVClearRecentFonts();
    EXPECT_TRUE(Stored().empty());
}

// The delayed step holds the font itself: whatever made the request (a view closed since)
// is not there to be touched.
TEST_F(RecentFontsTest, FiveSizeStepsWithinASecondAddOnlyTheLastAndAShownFontWaits)
{
    // Five requests leave one entry however many steps were scheduled: after all steps have run
    // only size 14 is stored, and 10 to 13 never appear.
    for (double size : {10.0, 11.0, 12.0, 13.0, 14.0})
        OVAddRecentFontLater({"DejaVu Sans Mono", size});
    EXPECT_TRUE(OVRecentFontPending());
    // A font shown while a request is pending is not queued behind it: the list after RunSteps
    // holds the 14 alone.
    OVNoteFontShown(Sans10);
    EXPECT_TRUE(Stored().empty()) << "nothing before the second is over";
    RunSteps();
    EXPECT_FALSE(OVRecentFontPending());
    EXPECT_EQ(Stored(), std::vector<COVFont>({{"DejaVu Sans Mono", 14}}));
    OVNoteFontShown(Sans10);
    EXPECT_EQ(Stored().front(), Sans10) << "with nothing pending a shown font is added";
}

TEST_F(RecentFontsTest, DisplayNamesResolveTheFamilyAndShowTheStyleWhenNotRegular)
{
    struct CNameCase {
        COVFont font;
        const char* name;
    };
    // The generic families resolve to DejaVu because the private configuration lists nothing else.
    // A whole size prints without decimals (12), a fraction keeps them (10.5).
    const CNameCase cases[] = {
        {{"Monospace Bold", 12}, "DejaVu Sans Mono Bold 12"},
        {{"Monospace", 12}, "DejaVu Sans Mono 12"},
        {{"DejaVu Serif Italic", 10.5}, "DejaVu Serif Italic 10.5"},
        {{"sans-serif Bold Italic", 9}, "DejaVu Sans Bold Italic 9"},
    };
    for (const CNameCase& c : cases)
        EXPECT_EQ(OVFontDisplayName(c.font), c.name) << c.font.face;
    // The Bold suffix is not carried over: the face becomes plain Monospace and only the size
    // passes through.
    const std::optional<COVFont> system = OVFontNamed(".AppleSystemUIFontMonospaced-Bold", 12);
    ASSERT_TRUE(system);
    EXPECT_EQ(*system, (COVFont {"Monospace", 12})) << "the monospaced system font, regular";
}

TEST_F(RecentFontsTest, EntriesThatCannotBeMadeAreNotReturnedButStayStored)
{
    // Six of the seven entries are unusable: a size of 0, an unknown family, a plain string, a
    // face that is a number, and sizes of 1e300 and 1000.5. The last shows that a merely large
    // size is refused too.
    ASSERT_TRUE(OVUserDefaults::Standard().SetJson(
        "OVRecentFonts",
        R"([{"face": "DejaVu Sans", "size": 0}, {"face": "No Such Family", "size": 12}, "text",
            {"face": 5, "size": 12}, {"face": "DejaVu Sans", "size": 1e300}, {"face": "DejaVu Sans", "size": 1000.5},
            {"face": "DejaVu Serif", "size": 11}])"));
    EXPECT_EQ(Stored(), std::vector<COVFont>({{"DejaVu Serif", 11}}));
    OVAddRecentFont(Mono12);
    // The dictionaries stay (the string goes), behind the new entry.
    const std::string json = OVUserDefaults::Standard().Json("OVRecentFonts").value_or("");
    EXPECT_NE(json.find("No Such Family"), std::string::npos) << json;
    // The input had a space after the colon and this pattern has none, so it matches only text
    // that was written out again in compact form.
    EXPECT_NE(json.find("\"size\":0"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"text\""), std::string::npos) << json;
    EXPECT_EQ(Stored(), std::vector<COVFont>({Mono12, {"DejaVu Serif", 11}}));
}

TEST_F(RecentFontsTest, PangoSizesArePointsAtThreeQuartersOfAUnit)
{
    // 16 units times 3/4 are 12 points, which Pango holds multiplied by PANGO_SCALE; the way back
    // gives 12 / 0.75 = 16 and the same face. The description belongs to the caller, hence the
    // free at the end.
    PangoFontDescription* description = OVPangoFontOf(MonoBold16);
    EXPECT_EQ(pango_font_description_get_size(description), 12 * PANGO_SCALE);
    EXPECT_EQ(OVFontOfPango(description), MonoBold16);
    pango_font_description_free(description);
}

}  // namespace

// The extract options without a display: what they read with nothing, something valid or
// something out of range stored; the Extract Options sheet over the shipped template (its
// frequency part hidden, its enabling, Reset, saving with the separator cut at a character
// boundary); the one sheet slot; the replace-all menu's checks and choices; the split
// button's arrow rule.

#include "app/find/extract_options.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace {

class ExtractOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shipped template, read through a dialogs file of the test's own.
        std::ifstream in(std::filesystem::path(OV_SOURCE_DIR) / "resources/dialogs/en-US/IDD_EXTRACT_OPTIONS.json",
                         std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_FALSE(text.str().empty());
        std::filesystem::create_directories(m_home.ConfigFolder());
        m_dialogs = m_home.ConfigFolder() / "dialogs.json";
        std::ofstream(m_dialogs, std::ios::binary) << "{\"en-US\": {\"IDD_EXTRACT_OPTIONS\": " << text.str() << "}}";
        OVDialogTemplate::SetDialogsPath(m_dialogs.string());
        OVSetBeepSound([this] { ++m_beeps; });
    }
    void TearDown() override
    {
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVExtractOptions::SetPresenter(nullptr);
        OVSetBeepSound(nullptr);
    }
    static OVUserDefaults& Defaults() { return OVUserDefaults::Standard(); }

    CSettingsTestHome m_home;
    std::filesystem::path m_dialogs;
    int m_beeps = 0;
};

// What the options read: the defaults with nothing stored, a valid value as stored, and a
// value out of range or of the wrong type as the default.
TEST_F(ExtractOptionsTest, TheOptionsReadTheirDefaultsAndTheirRanges)
{
    EXPECT_EQ(OVExtractOptions::OutputDisplayForGrep(false), 2) << "lines only";
    EXPECT_EQ(OVExtractOptions::OutputDisplayForGrep(true), 5) << "file names and matched strings";
    EXPECT_EQ(OVExtractOptions::LinesAboveForOutputDisplay(2), 0);
    EXPECT_EQ(OVExtractOptions::LinesBelowForOutputDisplay(2), 0);
    EXPECT_EQ(OVExtractOptions::Separator(), u"-----");
    EXPECT_FALSE(OVExtractOptions::ReplaceInsertColumn());
    EXPECT_EQ(OVExtractOptions::OutputDisplayTitlesForGrep(false).size(), 4u);
    const std::vector<std::string> grep = OVExtractOptions::OutputDisplayTitlesForGrep(true);
    ASSERT_EQ(grep.size(), 7u);
    EXPECT_EQ(grep[2], "Lines only");
    EXPECT_EQ(grep[6], "File names and lines (Truncate long lines)");

    struct CCase {
        const char* key;
        std::string json;  // the stored value
        bool grep;
        int32_t display, above, below;
    };
    const CCase cases[] = {
        {"OVExtractOutputDisplay", "3", false, 3, 0, 0},
        {"OVExtractOutputDisplay", "5", false, 2, 0, 0},  // find takes 0 to 3
        {"OVGrepExtractOutputDisplay", "6", true, 6, 0, 0},
        {"OVGrepExtractOutputDisplay", "-1", true, 5, 0, 0},
        {"OVExtractOutputDisplay", "\"1\"", false, 2, 0, 0},  // not a number
        {"OVExtractLinesAbove", "20", false, 2, 20, 0},
        {"OVExtractLinesAbove", "21", false, 2, 0, 0},
        {"OVExtractLinesAbove", "-1", false, 2, 0, 0},
        {"OVExtractLinesBelow", "7", false, 2, 0, 7},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.json);
        Defaults().SetJson(c.key, c.json);
        EXPECT_EQ(OVExtractOptions::OutputDisplayForGrep(c.grep), c.display);
        EXPECT_EQ(OVExtractOptions::LinesAboveForOutputDisplay(2), c.above);
        EXPECT_EQ(OVExtractOptions::LinesBelowForOutputDisplay(2), c.below);
        Defaults().Remove(c.key);
    }
    // Lines above and below belong to the modes that show whole lines.
    Defaults().SetInt("OVExtractLinesAbove", 5);
    for (int64_t mode = -1; mode <= 7; ++mode)
        EXPECT_EQ(OVExtractOptions::LinesAboveForOutputDisplay(mode), mode == 0 || mode == 2 || mode == 6 ? 5 : 0)
            << "mode " << mode;
    Defaults().SetInt("OVExtractSeparator", 3);
    EXPECT_EQ(OVExtractOptions::Separator(), u"-----") << "a separator not stored as text";

    const uint64_t flags[] = {0, 0x800, 0x2000000, 0x2000800, 0x800000, 0x800800, 0x8000, 0};
    for (int64_t mode = 0; mode < 8; ++mode)
        EXPECT_EQ(OVExtractOptions::FlagsOfOutputDisplay(mode), flags[mode]) << "mode " << mode;
    EXPECT_EQ(OVExtractOptions::FlagsOfOutputDisplay(-1), 0u);

    // The output bar does not exist yet: it reads false, and its stored value is kept.
    Defaults().SetBool("OVExtractOutputBar", true);
    EXPECT_FALSE(OVExtractOptions::OutputBarForGrep(false));
    OVExtractOptions::SetOutputBarForGrep(false, false);
    EXPECT_EQ(Defaults().Bool("OVExtractOutputBar"), true);
}

// The sheet over the shipped template: the frequency part hidden with Reset moved up, the
// enabling of the line pop-ups and the separator by mode and lines, Reset in find in files
// selecting "Lines only", and what OK stores.
TEST_F(ExtractOptionsTest, TheSheetHidesTheFrequencyPartEnablesByModeResetsAndSaves)
{
    std::shared_ptr<OVExtractOptionsDialog> sheet = OVExtractOptions::DialogForGrep(false);
    ASSERT_EQ(sheet->TemplateName(), "IDD_EXTRACT_OPTIONS");
    EXPECT_FALSE(sheet->Visible("IDC_COUNT_FREQ"));
    EXPECT_FALSE(sheet->Visible("IDC_FREQ_CASE"));
    for (const char* id : {"IDOK", "IDCANCEL", "IDC_RESET", "IDC_OUTPUT_DISPLAY", "IDC_EXTRACT_SEPARATOR"})
        EXPECT_TRUE(sheet->Visible(id)) << id;
    ASSERT_TRUE(sheet->FrequencyCut());
    EXPECT_GT(sheet->FrequencyCut()->heightLoss, 0);
    EXPECT_EQ(sheet->Selected("IDC_OUTPUT_DISPLAY"), 2);
    EXPECT_EQ(sheet->Text("IDC_EXTRACT_SEPARATOR"), "-----");
    EXPECT_FALSE(sheet->Enabled("IDC_OUTPUT_BAR")) << "no output bar yet";
    EXPECT_EQ(sheet->Check("IDC_OUTPUT_BAR"), 0);

    struct CCase {
        int32_t mode, above, below;
        bool lines, separator;
    };
    const CCase cases[] = {
        {1, 3, 0, false, false},  // file names only
        {2, 0, 0, true, false},   // lines only without context
        {2, 0, 2, true, true},   {0, 1, 0, true, true}, {3, 2, 2, false, false},
        {9, 0, 1, true, true},    // no such mode: lines only
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " above " + std::to_string(c.above));
        sheet->FillDisplay(c.mode, false, c.above, c.below, u"--");
        EXPECT_EQ(sheet->Enabled("IDC_COMBO_LINES_ABOVE"), c.lines);
        EXPECT_EQ(sheet->Enabled("IDC_COMBO_LINES_BELOW"), c.lines);
        EXPECT_EQ(sheet->Enabled("IDC_EXTRACT_SEPARATOR"), c.separator);
    }
    // A change of a pop-up runs the enabling.
    sheet->FillDisplay(2, false, 0, 0, u"--");
    sheet->SetSelected("IDC_COMBO_LINES_BELOW", 4);
    sheet->ControlClicked("IDC_COMBO_LINES_BELOW");
    EXPECT_TRUE(sheet->Enabled("IDC_EXTRACT_SEPARATOR"));

    // Reset in find in files selects "Lines only", not its default.
    std::shared_ptr<OVExtractOptionsDialog> grep = OVExtractOptions::DialogForGrep(true);
    EXPECT_EQ(grep->Selected("IDC_OUTPUT_DISPLAY"), 5);
    grep->FillDisplay(6, false, 3, 4, u"x");
    grep->ControlClicked("IDC_RESET");
    EXPECT_EQ(grep->Selected("IDC_OUTPUT_DISPLAY"), 2);
    EXPECT_EQ(grep->Selected("IDC_COMBO_LINES_ABOVE"), 0);
    EXPECT_EQ(grep->Selected("IDC_COMBO_LINES_BELOW"), 0);
    EXPECT_EQ(grep->Text("IDC_EXTRACT_SEPARATOR"), "-----");

    // OK stores by grep; a separator of 10,000 units whose 9,999th unit begins a surrogate
    // pair keeps 9,998 units: never a lone half.
    std::u16string separator(9998, u'=');
    separator += u"\U0001F600";
    separator += u"=";
    ASSERT_EQ(separator.size(), 10001u);
    separator.pop_back();
    ASSERT_EQ(separator.size(), 10000u);
    grep->FillDisplay(4, true, 1, 2, separator);
    grep->ControlClicked("IDOK");
    EXPECT_EQ(grep->Outcome(), true);
    EXPECT_EQ(OVExtractOptions::OutputDisplayForGrep(true), 4);
    EXPECT_EQ(OVExtractOptions::OutputDisplayForGrep(false), 2) << "find's mode untouched";
    EXPECT_EQ(Defaults().Int("OVExtractLinesAbove"), 1);
    EXPECT_EQ(Defaults().Int("OVExtractLinesBelow"), 2);
    EXPECT_EQ(OVExtractOptions::Separator(), std::u16string(9998, u'='));
    EXPECT_FALSE(Defaults().Contains("OVGrepExtractOutputBar")) << "no output bar: nothing stored for it";
    // A separator of 10,000 plain units keeps 9,999; okDialog answers only for the sheet.
    std::shared_ptr<OVExtractOptionsDialog> find = OVExtractOptions::DialogForGrep(false);
    find->SetText("IDC_EXTRACT_SEPARATOR", std::string(10000, '-'));
    EXPECT_TRUE(OVExtractOptions::OkDialog(find.get()));
    EXPECT_EQ(OVExtractOptions::Separator().size(), 9999u);
    COVDialogModel other;
    EXPECT_FALSE(OVExtractOptions::OkDialog(&other));
    EXPECT_FALSE(OVExtractOptions::OkDialog(nullptr));
}

// One sheet at a time in the slot, let go when it ends; no window (or no way to show one)
// beeps at level 2.
TEST_F(ExtractOptionsTest, TheSheetSlotHoldsOneSheetUntilItEnds)
{
    int beeps = 0;
    OVSetBeepSound([&] { ++beeps; });
    // The level of the beep a run makes: the highest "BeepLevel" at which it still sounds.
    const auto levelOf = [&beeps](const std::function<void()>& run) {
        int level = 0;
        for (int option = 1; option <= 4; ++option) {
            OVSetOptionInt("BeepLevel", option);
            const int before = beeps;
            run();
            if (beeps == before + 1)
                level = option;
            else
                EXPECT_EQ(beeps, before) << "one beep at most";
        }
        OVRemoveOption("BeepLevel");
        return level;
    };
    EXPECT_EQ(levelOf([] { OVExtractOptions::BeginSheetForWindow(nullptr, false, {}); }), 2) << "no window";
    EXPECT_EQ(OVExtractOptions::OpenSheet(), nullptr);
    std::function<void(bool)> done;
    std::shared_ptr<OVExtractOptionsDialog> shown;
    OVExtractOptions::SetPresenter([&](void*, std::shared_ptr<OVExtractOptionsDialog> dialog, std::function<void(bool)> d) {
        shown = dialog;
        done = std::move(d);
        return true;
    });
    int window = 0;
    std::optional<bool> result;
    OVExtractOptions::BeginSheetForWindow(&window, true, [&](bool ok) { result = ok; });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->Grep());
    EXPECT_EQ(OVExtractOptions::OpenSheet(), shown);
    done(true);
    EXPECT_EQ(result, true);
    EXPECT_EQ(OVExtractOptions::OpenSheet(), nullptr);
    OVExtractOptions::SetPresenter([](void*, auto, auto) { return false; });
    EXPECT_EQ(levelOf([&window] { OVExtractOptions::BeginSheetForWindow(&window, false, {}); }), 2)
        << "a sheet that cannot be shown";
    EXPECT_EQ(OVExtractOptions::OpenSheet(), nullptr);
}

// The replace-all menu checks its one current choice; "10" waits for the output bar.
TEST_F(ExtractOptionsTest, TheReplaceAllMenuChecksTheCurrentChoice)
{
    struct CCase {
        bool insertColumn, outputBar;
        const char* checked;
    };
    const CCase cases[] = {
        {false, false, "9"},
        {true, false, "11"},
        {true, true, "11"},   // insert column wins
        {false, true, "9"},   // the output bar reads false until it exists
    };
    for (const CCase& c : cases) {
        Defaults().SetBool("OVReplaceExtractInsertColumn", c.insertColumn);
        Defaults().SetBool("OVExtractOutputBar", c.outputBar);
        EXPECT_EQ(OVReplaceExtractMenuChecked(), c.checked) << c.insertColumn << c.outputBar;
    }
    EXPECT_TRUE(OVReplaceExtractMenuEnabled("9"));
    EXPECT_FALSE(OVReplaceExtractMenuEnabled("10"));
    EXPECT_TRUE(OVReplaceExtractMenuEnabled("11"));
    EXPECT_FALSE(OVReplaceExtractMenuEnabled("12"));
    OVReplaceExtractMenuChoose("11");
    EXPECT_EQ(OVReplaceExtractMenuChecked(), "11");
    OVReplaceExtractMenuChoose("10");
    EXPECT_EQ(OVReplaceExtractMenuChecked(), "11") << "a disabled item changes nothing";
    OVReplaceExtractMenuChoose("9");
    EXPECT_EQ(OVReplaceExtractMenuChecked(), "9");
}

// Presses 16 and 17 points from the right edge, a button without an image, a key activation.
TEST(SplitButton, TheArrowIsTheLast16Points)
{
    struct CCase {
        bool image;
        std::optional<double> x;
        bool arrow;
    };
    const CCase cases[] = {
        {true, 100 - 16, true}, {true, 100 - 17, false}, {true, 99, true},
        {false, 99, false},  // no image, no arrow
        {true, std::nullopt, false},  // a key activation is a plain click
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVSplitArrowAt(c.image, c.x, 100), c.arrow) << c.image << " " << c.x.value_or(-1);
}

// The words of an extract: the matches counted for every mode but file names only, which
// counts no match and tells the names it wrote; a replace template writes replacements,
// whatever the mode's bits say.
TEST(ExtractedText, FileNamesOnlyTellsTheNamesWrittenAndTheOtherModesTheMatches)
{
    struct CCase {
        uint64_t flags;
        bool templated;
        int64_t count, names;
        const char* text;
    };
    const CCase cases[] = {
        {OVExtractOptions::FlagsOfOutputDisplay(0), false, 3, 5, "3 matches were found."},
        {OVExtractOptions::FlagsOfOutputDisplay(1), false, 0, 1, "1 file name was extracted."},
        {OVExtractOptions::FlagsOfOutputDisplay(1), false, 0, 2, "2 file names were extracted."},
        {OVExtractOptions::FlagsOfOutputDisplay(1), true, 4, 4, "4 matches were found."},
        {OVExtractOptions::FlagsOfOutputDisplay(2), false, 1, 1, "1 match was found."},
        {OVExtractOptions::FlagsOfOutputDisplay(3), false, 1234, 1234, "1,234 matches were found."},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVExtractedText(c.flags, c.templated, c.count, c.names), c.text) << c.flags << " " << c.templated;
}

}  // namespace

// The dialogs' real text measure: Pango with a private fontconfig file that lists only DejaVu,
// so the units of DejaVu Sans are the same on every machine.

#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/text_measure.h"
#include "tests/support/private_fontconfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

/// Points fontconfig at a private file before anything in the process initialises it.
class CPrivateFonts : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "ov-dialog-fonts-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        WritePrivateFontConfig(m_root / "fonts.conf", m_root / "cache");
        ::setenv("FONTCONFIG_FILE", (m_root / "fonts.conf").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

private:
    fs::path m_root;
};

[[maybe_unused]] ::testing::Environment* const g_fonts = ::testing::AddGlobalTestEnvironment(new CPrivateFonts);

TEST(PangoTextMeasure, GivesTheUnitsOfDejaVuSans)
{
    const std::unique_ptr<IOVTextMeasure> measure = OVNewPangoTextMeasure("DejaVu Sans 10");
    ASSERT_TRUE(measure);
    // 10 points at 96 dots per inch.
    EXPECT_NEAR(measure->FontSize(), 40.0 / 3, 1e-9);
    const double size = measure->FontSize();
    // DejaVu Sans: ascender 0.928 em and descender 0.236 em (12.4 and 3.1 pixels), which the
    // font map gives rounded out to whole pixels: a line of 17 pixels, an eighth of it the
    // vertical unit.
    EXPECT_EQ(measure->Ascender(size), 13);
    EXPECT_EQ(measure->Descender(size), -4);
    OVSetDialogTextMeasure(std::shared_ptr<const IOVTextMeasure>(OVNewPangoTextMeasure("DejaVu Sans 10")));
    const COVSize units = OVDialogUnits();
    OVSetDialogTextMeasure(nullptr);
    EXPECT_DOUBLE_EQ(units.height, 2.125);
    // The 52 letters of DejaVu Sans are 422 pixels wide at this size: a quarter of their
    // average is the horizontal unit.
    const double letters = measure->TextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", size);
    EXPECT_NEAR(letters, 422, 0.5);
    EXPECT_DOUBLE_EQ(units.width, letters / 52 * 0.25);
    // Smaller sizes are narrower; wrapping into a narrow width takes more lines.
    EXPECT_LT(measure->TextWidth("Find Next", size - 2), measure->TextWidth("Find Next", size));
    const double oneLine = measure->HeightAtWidth("a few words to wrap", 1000, size);
    EXPECT_GT(measure->HeightAtWidth("a few words to wrap", 40, size), 2 * oneLine);
}

TEST(PangoTextMeasure, TakesAbsoluteSizesAsTheyAre)
{
    const std::unique_ptr<IOVTextMeasure> measure = OVNewPangoTextMeasure("DejaVu Sans 13px");
    ASSERT_TRUE(measure);
    EXPECT_DOUBLE_EQ(measure->FontSize(), 13);
}

}  // namespace

// The appearance forced for checks, end to end: "Orvane -OVOpen FILE -OVDark 1" draws the
// editor pane light on dark (its picture from "-OVSnapshot"), "-OVDark 0" and no "OVDark" at
// all draw it dark on light.

#include "tests/app/e2e_support.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

// The mean brightness (0 to 255) of the picture's right part, where the text area's
// background is.
double BackgroundBrightness(const fs::path& png)
{
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), nullptr);
    if (!texture)
        return -1;
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(size_t(width) * size_t(height) * 4);
    gdk_texture_download(texture, pixels.data(), size_t(width) * 4);
    g_object_unref(texture);
    double sum = 0;
    int count = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width * 3 / 4; x < width - 20; ++x) {
            const guchar* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++count;
        }
    return count ? sum / count : -1;
}

TEST_F(CEndToEnd, TheForcedAppearanceOfAChecksRunDrawsThePane)
{
    struct CDarkCase {
        const char* name;
        std::vector<std::string> args;
        bool dark;
    };
    const CDarkCase cases[] = {
        {"dark_1", {"-OVDark", "1"}, true},
        {"dark_0", {"-OVDark", "0"}, false},
        {"none", {}, false},
    };
    for (const CDarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = m_home / c.name, shot = m_root / (std::string(c.name) + ".png");
        std::vector<std::string> args = Fixture(root, "f.txt", "short\n");
        args.insert(args.end(), {"-OVOpen", (root / "f.txt").string(), "-OVSnapshot", shot.string()});
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::unique_ptr<CChild> editor = Start(args);
        ASSERT_GT(editor->Pid(), 0);
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
        const double brightness = BackgroundBrightness(shot);
        ASSERT_GE(brightness, 0) << "no picture at " << shot;
        if (c.dark)
            EXPECT_LT(brightness, 64);
        else
            EXPECT_GT(brightness, 192);
    }
}

}  // namespace

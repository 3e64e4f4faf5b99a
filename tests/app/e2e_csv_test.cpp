// Separated values end to end: the Orvane program under Xvfb opens a six-row, five-column
// CSV file from its command line ("-OVOpen") in comma mode: "app.setCsvMode" has the state
// 1, the pane's picture ("app.snapshot") shows a line at the right edge of each of the five
// columns, and CSV > Normal Mode ("app.setCsvMode" 0) takes the lines away; the file's bytes
// are untouched and the quit asks nothing (the document is unedited).

#include "tests/app/e2e_support.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::e2e;

// The number of pixel columns of the picture in which a vertical run of at least minRun
// pixels has the grey of the column lines.
int GreyColumns(const fs::path& png, int minRun)
{
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), nullptr);
    if (!texture)
        return -1;
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(size_t(width) * size_t(height) * 4);
    gdk_texture_download(texture, pixels.data(), size_t(width) * 4);
    g_object_unref(texture);
    const auto grey = [&](int x, int y) {
        const guchar* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        for (int k = 0; k < 3; ++k)
            if (p[k] < 0xC0 - 8 || p[k] > 0xC0 + 8)
                return false;
        return true;
    };
    int columns = 0;
    for (int x = 0; x < width; ++x) {
        int run = 0, longest = 0;
        for (int y = 0; y < height; ++y) {
            run = grey(x, y) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        columns += longest >= minRun ? 1 : 0;
    }
    return columns;
}

// Takes the pane's picture into png; false when the editor did not write it.
bool Snapshot(CChild& editor, CActions& actions, const fs::path& png)
{
    return actions.Activate("snapshot", g_variant_new_string(png.c_str())) &&
           editor.WaitForText(" of " + png.string() + "\n");
}

TEST_F(CEndToEnd, ACsvFileOpensInCommaModeWithItsColumnsDrawn)
{
    const std::string text = "id,city,amount,date,note\n"
                             "1,Oslo,120,2024-01-02,first\n"
                             "2,Lima,75,2024-02-03,second\n"
                             "3,Pune,310,2024-03-04,third\n"
                             "4,Kiev,42,2024-04-05,fourth\n"
                             "5,Rome,99,2024-05-06,fifth\n";
    const fs::path root = m_home / "csv", file = root / "table.csv";
    std::vector<std::string> args = Fixture(root, "table.csv", text);
    args.insert(args.end(), {"-OVOpen", file.string()});
    std::unique_ptr<CChild> editor = Start(args);
    ASSERT_GT(editor->Pid(), 0);
    ASSERT_TRUE(editor->WaitForText("OVOpen ready ")) << editor->Text();

    CActions actions;
    EXPECT_EQ(actions.State("setCsvMode"), 1) << "CSV > CSV carries the check";
    EXPECT_EQ(actions.State("toggleCellMode"), 1) << "AutoCsvCell";
    // Six rows of lines at least: a run of two rows is no text glyph.
    ASSERT_TRUE(Snapshot(*editor, actions, m_root / "columns.png")) << editor->Text();
    const int inMode = GreyColumns(m_root / "columns.png", 30);

    ASSERT_TRUE(actions.Activate("setCsvMode", g_variant_new_int64(0))) << "CSV > Normal Mode";
    // The states are worked out again at idle.
    for (int i = 0; i < 100 && actions.State("setCsvMode") != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(actions.State("setCsvMode"), 0);
    ASSERT_TRUE(Snapshot(*editor, actions, m_root / "plain.png")) << editor->Text();
    const int plain = GreyColumns(m_root / "plain.png", 30);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(inMode - plain, 5) << "one line at each column's right edge: " << inMode << " against " << plain;

    ASSERT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(text));
}

}  // namespace

// Configurations end to end in the real Orvane: a C++, an HTML and a CSV file open coloured
// by the configurations their names are associated with (keywords, comments, strings, tags,
// a link and a misspelt word under the Text configuration the test saved with spelling on),
// a plain text file is not coloured, "-OVDark 1" draws the dark built-in colours, the
// terminal's "/c Ruby" switches a running document to Ruby.

#include "app/settings/config/config_files.h"
#include "core/runtime/config/config_core.h"
#include "tests/app/e2e_support.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ov::e2e;

// What a picture of the pane holds: pixels of a clear hue (not grey; the dark theme's colours
// are pale), red ones among them,
// and the mean brightness of the text area.
struct CPixels {
    int coloured = -1;
    int red = 0;
    double brightness = -1;
};

CPixels PixelsOf(const fs::path& png)
{
    CPixels p;
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), nullptr);
    if (!texture)
        return p;
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(size_t(width) * size_t(height) * 4);
    gdk_texture_download(texture, pixels.data(), size_t(width) * 4);
    g_object_unref(texture);
    p.coloured = 0;
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* px = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // GdkTexture downloads in the memory format B8G8R8A8 premultiplied.
            const int b = px[0], g = px[1], r = px[2];
            sum += (r + g + b) / 3.0;
            const int spread = std::max({r, g, b}) - std::min({r, g, b});
            if (spread > 48) {
                ++p.coloured;
                if (r > 150 && g < 100 && b < 100)
                    ++p.red;
            }
        }
    p.brightness = sum / (double(width) * height);
    return p;
}

class CConfigEndToEnd : public CEndToEnd {
protected:
    // A picture of the current document's pane from the running editor.
    CPixels Snapshot(CChild& editor, CActions& actions, const std::string& name)
    {
        const fs::path png = m_root / (name + "-" + std::to_string(++m_shots) + ".png");
        if (!actions.Activate("snapshot", g_variant_new_string(png.c_str())) ||
            !editor.WaitForText(" of " + png.string() + "\n"))
            return {};
        return PixelsOf(png);
    }
    // Starts the editor on file and answers the picture of its pane once it is ready.
    CPixels Open(const fs::path& file, const std::vector<std::string>& more = {})
    {
        std::string window;
        std::unique_ptr<CChild> editor = StartOn({.file = file, .args = more}, window);
        if (window.empty())
            return {};
        CActions actions;
        const CPixels p = Snapshot(*editor, actions, file.filename().string());
        EXPECT_TRUE(actions.Activate("quit-check", nullptr));
        EXPECT_EQ(editor->Wait(), 0) << editor->Text();
        return p;
    }
    // Text saved with spelling on, before the editor starts (the editor reads the file).
    void SaveTextWithSpelling()
    {
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        CConfigCore text;
        bool own = false;
        OVLoadConfiguration(u"Text", text, own);
        text.m_CustomizeInfo.m_bSpell = true;
        ASSERT_TRUE(OVSaveConfiguration(text, false));
        ASSERT_TRUE(fs::exists(m_root / "config" / "orvane" / "Configurations" / "Text.json"));
    }
    void WriteFile(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    int m_shots = 0;
};

const char* const CppText = "int main()\n{\n    // a comment\n    return \"a string\";\n}\n";
const char* const HtmlText = "<html>\n<body>\n<!-- a comment -->\n<b>bold</b>\n</body>\n</html>\n";
const char* const CsvText = "name,link\nteh,https://example.com/page\n";
const char* const PlainText = "int main()\n{\n    // a comment\n    return \"a string\";\n}\n";

TEST_F(CConfigEndToEnd, FilesOpenColouredByTheirConfigurations)
{
    SaveTextWithSpelling();
    struct CCase {
        const char* file;
        const char* text;
        bool coloured;
        bool red;  // the spelling line under "teh"
    } cases[] = {{"main.cpp", CppText, true, false},
                 {"index.html", HtmlText, true, false},
                 {"data.csv", CsvText, true, true},
                 {"notes.zzz", PlainText, false, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = m_home / c.file;
        WriteFile(file, c.text);
        const CPixels p = Open(file);
        ASSERT_GE(p.coloured, 0) << "no picture";
        EXPECT_GT(p.brightness, 150) << "light";
        if (c.coloured) {
            EXPECT_GT(p.coloured, 20);
        } else {
            EXPECT_EQ(p.coloured, 0);
        }
        if (c.red) {
            EXPECT_GT(p.red, 3) << "the spelling line";
        }
    }
}

TEST_F(CConfigEndToEnd, TheDarkAppearanceDrawsTheDarkBuiltInColours)
{
    const fs::path file = m_home / "main.cpp";
    WriteFile(file, CppText);
    const CPixels p = Open(file, {"-OVDark", "1"});
    ASSERT_GE(p.coloured, 0) << "no picture";
    EXPECT_LT(p.brightness, 110) << "dark";
    EXPECT_GT(p.coloured, 20) << "the dark theme's keyword, comment and string colours";
}

TEST_F(CConfigEndToEnd, TheTerminalSwitchesARunningDocumentToRuby)
{
    const fs::path file = m_home / "notes.txt";
    WriteFile(file, "# a comment\ndef greet\n  puts \"hello\"\nend\n");
    std::string window;
    std::unique_ptr<CChild> editor = StartOn({.file = file}, window);
    ASSERT_FALSE(window.empty());
    CActions actions;
    EXPECT_EQ(Snapshot(*editor, actions, "text").coloured, 0) << "Text colours nothing here";
    std::unique_ptr<CChild> terminal = Start({"--cmdline", "/c", "Ruby", file.string()});
    EXPECT_EQ(terminal->Wait(), 0) << terminal->Text();
    // The switch happens on the editor's main loop after the hand-over.
    int coloured = 0;
    WaitFor([&] { return (coloured = Snapshot(*editor, actions, "ruby").coloured) > 20; });
    EXPECT_GT(coloured, 20) << "Ruby's comment, keywords and string";
    EXPECT_TRUE(actions.Activate("quit-check", nullptr));
    EXPECT_EQ(editor->Wait(), 0) << editor->Text();
}

}  // namespace

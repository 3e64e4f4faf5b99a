// What "Copy Path" puts on the clipboard: the path exactly as it is, never its display text
// where that differs (a name with a tab, a newline or bytes that are not UTF-8).

#include "app/commands/gtk/tab_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ov::gtk::OVPathClipboardContent;

std::string TextOf(GdkContentProvider* content)
{
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    // The value owns its string, so it is copied into text before the unset frees it.
    std::string text = gdk_content_provider_get_value(content, &value, nullptr) ? g_value_get_string(&value) : "<none>";
    g_value_unset(&value);
    return text;
}

TEST(PathClipboard, TheContentIsThePathExactly)
{
    // asFile is true where the path is not UTF-8: in the last case E6 97 opens a three-byte
    // sequence, but '.' stands in the third byte's place.
    struct CCase {
        const char* name;
        std::string path;
        bool asFile;  // offered as the file itself as well
    } cases[] = {
        {"plain", "/d/a.txt", false},
        {"a tab and a newline", "/d/tab\there\nnew.txt", false},
        {"Latin-1 bytes", "/d/caf\xE9-\xFF.txt", true},
        {"a cut multi-byte sequence", "/d/\xE6\x97.txt", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        GdkContentProvider* content = OVPathClipboardContent(c.path);
        ASSERT_NE(content, nullptr);
        GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
        // Checked both ways: a path that is valid UTF-8 must not offer a file list.
        EXPECT_EQ(gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST), c.asFile);
        gdk_content_formats_unref(formats);
        const std::string text = TextOf(content);
        EXPECT_TRUE(g_utf8_validate(text.c_str(), -1, nullptr)) << "the text is valid";
        if (!c.asFile) {
            EXPECT_EQ(text, c.path) << "the text is the path, byte for byte";
        } else {
            // EF BF BD is U+FFFD, the replacement character, in UTF-8.
            EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << "the text shows the bad bytes";
            GValue value = G_VALUE_INIT;
            g_value_init(&value, GDK_TYPE_FILE_LIST);
            ASSERT_TRUE(gdk_content_provider_get_value(content, &value, nullptr));
            // The list still belongs to the value, so it is only read here, before the unset.
            const GSList* files = static_cast<const GSList*>(g_value_get_boxed(&value));
            ASSERT_NE(files, nullptr);
            gchar* copied = g_file_get_path(G_FILE(files->data));
            // A file with no local path gives null, which becomes "" and fails the comparison.
            EXPECT_EQ(std::string(copied ? copied : ""), c.path) << "the file's path, byte for byte";
            g_free(copied);
            g_value_unset(&value);
        }
        g_object_unref(content);
    }
}

}  // namespace

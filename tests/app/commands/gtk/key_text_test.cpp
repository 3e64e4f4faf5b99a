// Key text equals the toolkit's label of the key's accelerator, for every key of the key
// table in both styles, so that menus and key lists say the same.

#include "app/commands/keys/key_strings.h"
#include "app/commands/keys/key_table.h"
#include "app/shell/strings.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

namespace {

std::string ToolkitLabel(const std::string& accelerator)
{
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    if (!gtk_accelerator_parse(accelerator.c_str(), &key, &mods))
        return "(no parse)";
    char* label = gtk_accelerator_get_label(key, mods);
    std::string text = label;
    g_free(label);
    return text;
}

TEST(KeyText, EqualsTheToolkitsAcceleratorLabel)
{
    size_t checked = 0;
    for (bool windows : {false, true})
        for (const auto& [command, keys] : OVKeyTableKeys(windows))
            for (const OVKeyString& key : keys) {
                SCOPED_TRACE(command + " " + U16ToUtf8(key));
                const std::string accelerator = OVAcceleratorOfKey(key);
                ASSERT_FALSE(accelerator.empty());
                EXPECT_EQ(OVKeyboard::TextOfKey(key), ToolkitLabel(accelerator));
                ++checked;
            }
    EXPECT_GT(checked, 300u);
    for (const OVKeyString& key : OVKeyTableReservedKeys())
        EXPECT_EQ(OVKeyboard::TextOfKey(key), ToolkitLabel(OVAcceleratorOfKey(key)));
}

TEST(KeyText, EveryPrintableAsciiKeyAndEveryFunctionKey)
{
    std::vector<OVKeyString> keys;
    for (char16_t c = 0x20; c < 0x7f; ++c)
        keys.push_back(OVKeyString(u"@") + c);
    for (char16_t c = 0xF704; c <= 0xF726; ++c)
        keys.push_back(OVKeyString(u"$") + c);
    for (const OVKeyString& key : keys) {
        SCOPED_TRACE(U16ToUtf8(key));
        const std::string accelerator = OVAcceleratorOfKey(key);
        ASSERT_FALSE(accelerator.empty());
        EXPECT_EQ(OVKeyboard::TextOfKey(key), ToolkitLabel(accelerator));
    }
}

TEST(KeyText, TheAcceleratorReadsBackAsTheSameKey)
{
    // Control+Shift+Z through the toolkit's parser and name.
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    ASSERT_TRUE(gtk_accelerator_parse(OVAcceleratorOfKey(u"$@z").c_str(), &key, &mods));
    EXPECT_EQ(key, guint(GDK_KEY_z));
    EXPECT_EQ(uint32_t(mods), ov::keymods::Shift | ov::keymods::Control);
    EXPECT_EQ(uint32_t(GDK_SHIFT_MASK), ov::keymods::Shift);
    EXPECT_EQ(uint32_t(GDK_CONTROL_MASK), ov::keymods::Control);
    EXPECT_EQ(uint32_t(GDK_ALT_MASK), ov::keymods::Alt);
    EXPECT_EQ(uint32_t(GDK_SUPER_MASK), ov::keymods::Super);
}

}  // namespace

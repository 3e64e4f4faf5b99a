// Key text equals the toolkit's label of the key's accelerator, for every key of the key
// table in both styles, so that menus and key lists say the same.

#include "app/commands/gtk/key_event.h"
#include "app/commands/keys/key_strings.h"
#include "app/commands/keys/key_table.h"
#include "app/shell/strings.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdio>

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

TEST(KeyText, KeysOfOtherLayoutsHaveAnAcceleratorThatReadsBackAsTheirKey)
{
    // What a German, French, Polish, Russian or Greek layout types, with and without modifiers;
    // the menus show these keys through their accelerators.
    struct CCase {
        const char16_t* key;
        guint keyval;
        uint32_t modifiers;
    };
    using namespace ov::keymods;
    const CCase cases[] = {
        {u"@\u00f6", GDK_KEY_odiaeresis, Control},       {u"$@\u00df", GDK_KEY_ssharp, Shift | Control},
        {u"~\u00e9", GDK_KEY_eacute, Alt},              {u"@\u0142", GDK_KEY_lstroke, Control},
        {u"\u0436", GDK_KEY_Cyrillic_zhe, 0},           {u"^\u03b1", GDK_KEY_Greek_alpha, Super},
        {u"@\u20ac", GDK_KEY_EuroSign, Control},        {u"\u00a7", GDK_KEY_section, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(U16ToUtf8(c.key));
        const std::string accelerator = OVAcceleratorOfKey(c.key, ov::gtk::OVToolkitKeysymOf);
        guint keyval = 0;
        GdkModifierType mods = GdkModifierType(0);
        ASSERT_TRUE(gtk_accelerator_parse(accelerator.c_str(), &keyval, &mods)) << accelerator;
        EXPECT_EQ(keyval, c.keyval);
        EXPECT_EQ(uint32_t(mods), c.modifiers);
        EXPECT_EQ(OVKeyboard::TextOfKey(c.key), ToolkitLabel(accelerator));
    }
    // Every character of the Latin, Greek and Cyrillic blocks, the general punctuation (its
    // spaces) and the signs up to the CJK blocks: an accelerator, where there is one, reads back
    // as the character and its label is the key text, so menus, tool tips and the keyboard map
    // listing say the same; a character that shows nothing has its code as key text and none.
    size_t named = 0;
    size_t invisible = 0;
    for (char32_t c = 0xA0; c < 0x3100; ++c) {
        const std::optional<OVKeyString> key = OVKeyboard::KeyOfCharacters(std::u16string(1, char16_t(c)), Control);
        if (!key || OVKeyEquivalentOfKey(*key).modifiers != Control)
            continue;  // a capital: its key is the small letter with Shift
        SCOPED_TRACE(U16ToUtf8(*key));
        const std::string accelerator = OVAcceleratorOfKey(*key, ov::gtk::OVToolkitKeysymOf);
        if (!g_unichar_isgraph(c)) {
            char code[16];
            std::snprintf(code, sizeof code, "Ctrl+U+%04X", unsigned(c));
            EXPECT_EQ(OVKeyboard::TextOfKey(*key), code);
            EXPECT_EQ(accelerator, "") << "the toolkit would label it by its key name";
            invisible += !ov::gtk::OVToolkitKeysymOf(c).empty();
            continue;
        }
        if (accelerator.empty()) {
            EXPECT_EQ(ov::gtk::OVToolkitKeysymOf(c), "");
            continue;
        }
        guint keyval = 0;
        GdkModifierType mods = GdkModifierType(0);
        ASSERT_TRUE(gtk_accelerator_parse(accelerator.c_str(), &keyval, &mods)) << accelerator;
        EXPECT_EQ(gdk_keyval_to_unicode(keyval), c);
        EXPECT_EQ(OVKeyboard::TextOfKey(*key), ToolkitLabel(accelerator));
        ++named;
    }
    EXPECT_GE(invisible, 3u) << "the no-break space, the soft hyphen and the thin space have key names";
    EXPECT_GT(named, 200u);
    // Without the toolkit's names such a key has none; keys the toolkit names only by their
    // code, lone surrogates and the function keys' private characters have none either.
    EXPECT_EQ(OVAcceleratorOfKey(u"@\u00f6"), "");
    for (const char16_t* none : {u"@\u1e9e", u"@\U0001F600", u"@\xd800", u"@\uf7ff", u"@ab"})
        EXPECT_EQ(OVAcceleratorOfKey(none, ov::gtk::OVToolkitKeysymOf), "") << U16ToUtf8(none);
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

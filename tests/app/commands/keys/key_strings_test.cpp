// Key names, key strings, key events read as integers and key text.

#include "app/commands/keys/key_strings.h"

#include "app/shell/strings.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ov::keymods;

// Drives the key functions with tables of cases and one seeded random run, covering names to key
// strings, characters and modifiers to key strings and back, raw events to key strings, and key
// strings to labels and accelerators. A key string is a run of marks, in the order ^ (Super), ~
// (Alt), $ (Shift), @ (Control), followed by the key itself. The first three tests and the event
// test rest on that order, since they compare whole strings. Many results pass through Show, so
// that a failure prints readable text in place of private-use characters.
std::string Show(const std::optional<OVKeyString>& key)
{
    // A missing key must differ from an empty string, which would print as nothing.
    if (!key)
        return "(none)";
    std::string out;
    for (char16_t c : *key) {
        // Printable ASCII stays as it is; control characters, DEL and everything above become hex,
        // so Return prints as <000D>.
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(char(c));
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<%04X>", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// Function keys run from U+F704, so F5 is 0xF703 + 5 = U+F708 and F35 is U+F726. 4294967297 is
// 2^32 + 1 and would pass for F1 if cut to 32 bits. Marks may come in any order or repeat, but the
// last character is the key even when it looks like a mark.
TEST(KeyOfName, TheEdgeCasesOfTheNotation)
{
    struct CCase {
        const char* name;
        std::u16string_view keyName;
        std::optional<OVKeyString> expected;
    } cases[] = {
        {"F1", u"F1", u"\uF704"},
        {"F35", u"F35", u"\uF726"},
        {"F0", u"F0", std::nullopt},
        {"F36", u"F36", std::nullopt},
        {"Fx", u"Fx", std::nullopt},
        {"F alone is a character", u"F", u"F"},
        {"F1x reads as F1", u"F1x", u"\uF704"},
        {"leading white space and a sign", u"F +5", u"\uF708"},
        {"a negative number", u"F-1", std::nullopt},
        {"a number that wraps in 32 bits", u"F4294967297", std::nullopt},
        {"a number past 64 bits", u"F99999999999999999999", std::nullopt},
        {"marks in any order", u"@$z", u"$@z"},
        {"Control and Option", u"~^a", u"^~a"},
        {"repeated marks", u"@@$@x", u"$@x"},
        {"a mark last is the key", u"^^", u"^^"},
        {"a mark alone is the key", u"$", u"$"},
        {"upper case kept", u"A", u"A"},
        {"the native mark is refused", u"*@Left", std::nullopt},
        {"a named key", u"$@Down", u"$@\uF701"},
        {"back tab", u"^BackTab", u"^\x19"},
        {"names are case-sensitive", u"left", std::nullopt},
        {"empty", u"", std::nullopt},
        {"Return", u"$Ret", u"$\r"},
        {"Backspace", u"~Back", u"~\x7f"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(OVKeyOfName(c.keyName)), Show(c.expected));
    }
}

// A capital is stored as its small letter plus Shift, so "Z" with Control equals "z" with Shift
// and Control.
TEST(KeyOfCharacters, ModifiersInOrderAndCapitalsAsShift)
{
    EXPECT_EQ(Show(OVKeyboard::KeyOfCharacters(u"z", Shift | Control)), "$@z");
    EXPECT_EQ(Show(OVKeyboard::KeyOfCharacters(u"Z", Control)), "$@z");
    // The bits 0x10 and 0x2 are not among the four modifiers and must leave no trace in the key.
    EXPECT_EQ(Show(OVKeyboard::KeyOfCharacters(u"w", Super | Alt | Control | 0x10 | 0x2)), "^~@w");
    EXPECT_EQ(Show(OVKeyboard::KeyOfCharacters(u"\u00C9", 0)), "$<00E9>");
    EXPECT_EQ(Show(OVKeyboard::KeyOfCharacters(u"", Control)), "(none)");
    // The inverse.
    EXPECT_EQ(OVKeyEquivalentOfKey(u"$@z"), (COVKeyEquivalent {u"z", Shift | Control}));
    EXPECT_EQ(OVKeyEquivalentOfKey(u"@F5"), (COVKeyEquivalent {u"F5", Control}));
    // Only the first ^ is a mark here; the final one is the key.
    EXPECT_EQ(OVKeyEquivalentOfKey(u"^^"), (COVKeyEquivalent {u"^", Super}));
}

// Random keys: a key string made from characters and modifiers splits back into them, and a
// key name written from its parts reads back as the same key string.
TEST(KeyStrings, SeededRoundTrips)
{
    // The seed is fixed and the values are reduced with % and &, not by a library distribution, so
    // a failing step comes back on the next run.
    std::mt19937 random(1229);
    const std::u16string_view named[] = {u"Left", u"Right", u"Up", u"Down", u"Home", u"End", u"PgUp", u"PgDn",
                                         u"Del", u"Ins", u"Back", u"Ret", u"Tab", u"Esc"};
    // Runs parallel to the names above: one index picks both, so an entry added to one array needs
    // its partner at the same place in the other.
    const char16_t namedCharacters[] = {0xF702, 0xF703, 0xF700, 0xF701, 0xF729, 0xF72B, 0xF72C,
                                        0xF72D, 0xF728, 0xF727, 0x7F,   0x0D,   0x09,   0x1B};
    const uint32_t masks[] = {Super, Alt, Shift, Control};
    for (int step = 0; step < 5000; ++step) {
        // These modifiers serve the split test only; the marks in the name are drawn separately.
        uint32_t modifiers = random() & All;
        std::u16string name;
        for (int marks = int(random() % 6); marks > 0; --marks) {
            const uint32_t mask = masks[random() % 4];
            name.push_back(mask == Super ? u'^' : mask == Alt ? u'~' : mask == Shift ? u'$' : u'@');
        }
        // Must be worked out while the name holds nothing but marks, because any other character
        // would count as Control. Or-ing folds repeats: "@$@" gives Shift and Control.
        uint32_t nameModifiers = 0;
        for (char16_t c : name)
            nameModifiers |= c == u'^' ? Super : c == u'~' ? Alt : c == u'$' ? Shift : Control;
        std::u16string text;
        switch (random() % 3) {
        case 0: {
            const size_t i = random() % std::size(named);
            name += named[i];
            text = namedCharacters[i];
            break;
        }
        case 1: {
            // n is 1 to 35, the range that names a function key.
            const int n = 1 + int(random() % 35);
            name += u"F" + Utf8ToU16(std::to_string(n));
            text = char16_t(0xF703 + n);
            break;
        }
        default:
            // Covers '!' to '~', marks included, so a name such as "@$" must read as Control with
            // the key "$".
            text = char16_t(u'!' + random() % 94);
            // A capital would come back as a small letter with Shift added, and the comparison
            // with the original text and modifiers would fail.
            if (text[0] >= u'A' && text[0] <= u'Z')
                text[0] = char16_t(text[0] + 32);
            name += text;
        }
        SCOPED_TRACE(U16ToUtf8(name));
        const std::optional<OVKeyString> key = OVKeyboard::KeyOfCharacters(text, modifiers);
        // Stops the test here, since the next check dereferences the key.
        ASSERT_TRUE(key);
        EXPECT_EQ(OVKeyEquivalentOfKey(*key), (COVKeyEquivalent {text, modifiers}));
        EXPECT_EQ(OVKeyOfName(name), OVKeyboard::KeyOfCharacters(text, nameModifiers));
    }
}

// X keysyms the events use.
constexpr uint32_t XK_Z = 'Z', XK_z = 'z', XK_braceright = '}', XK_bracketright = ']', XK_F3 = 0xffc0,
                   XK_Tab = 0xff09, XK_ISO_Left_Tab = 0xfe20, XK_A = 'A', XK_a = 'a', XK_numbersign = '#',
                   XK_3 = '3', XK_Cyrillic_es = 0x6d3, XK_c = 'c', XK_KP_Home = 0xff95, XK_Shift_L = 0xffe1,
                   XK_KP_Enter = 0xff8d, XK_Escape = 0xff1b, XK_Left = 0xff51;

// The state holds the modifiers that are down, and consumed those the layout used up to produce
// the keyval. Consumed Shift is dropped for symbols, as in "@}", but a letter keeps it and turns
// small, as in "$@z". Unconsumed Shift stays, as with F3.
TEST(KeyOfEvent, KeysAsTheyArrive)
{
    // The keyvals the same physical key gives in the layout's groups. With Control held, a
    // Cyrillic or Greek letter is replaced by the Latin one found here; with no Latin one there is
    // no key. The euro sign, U+20AC, is kept as it is.
    const uint32_t latin[] = {XK_c, XK_Cyrillic_es};
    const uint32_t russianOnly[] = {XK_Cyrillic_es};
    struct CCase {
        const char* name;
        uint32_t keyval, unshifted, state, consumed;
        std::span<const uint32_t> groups;
        const char* expected;
    } cases[] = {
        {"Shift+Ctrl+Z", XK_Z, XK_z, Shift | Control, Shift, {}, "$@z"},
        {"Ctrl+Shift+] on a US layout", XK_braceright, XK_bracketright, Shift | Control, Shift, {}, "@}"},
        {"Shift+F3 keeps Shift", XK_F3, XK_F3, Shift, 0, {}, "$<F706>"},
        {"Shift+Tab is the back tab", XK_ISO_Left_Tab, XK_Tab, Shift, Shift, {}, "<0019>"},
        {"Caps Lock A", XK_A, XK_a, 0x2, 0x2, {}, "a"},
        {"Shift+A", XK_A, XK_a, Shift, Shift, {}, "$a"},
        {"Shift+3 on a US layout", XK_numbersign, XK_3, Shift, Shift, {}, "#"},
        {"Ctrl+C on a Russian layout", XK_Cyrillic_es, XK_Cyrillic_es, Control, 0, latin, "@c"},
        {"Cyrillic without Control", 0x1000441, 0x1000441, 0, 0, latin, "<0441>"},
        {"Greek as a Unicode keysym", 0x10003c8, 0x10003c8, Control, 0, latin, "@c"},
        {"a currency sign is no other script", 0x10020ac, 0x10020ac, Control, 0, latin, "@<20AC>"},
        {"no Latin group", XK_Cyrillic_es, XK_Cyrillic_es, Control, 0, russianOnly, "(none)"},
        {"keypad Home", XK_KP_Home, XK_KP_Home, 0, 0, {}, "<F729>"},
        {"keypad Enter", XK_KP_Enter, XK_KP_Enter, Control, 0, {}, "@<000D>"},
        {"Escape", XK_Escape, XK_Escape, 0, 0, {}, "<001B>"},
        {"Alt+Left", XK_Left, XK_Left, Alt, 0, {}, "~<F702>"},
        {"a modifier key alone", XK_Shift_L, XK_Shift_L, Shift, 0, {}, "(none)"},
        {"Alt used as a level key", '@', 'q', Alt, Alt, {}, "@"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case the expected "@" is the character typed, not a Control mark: Alt was
        // consumed and nothing else was held.
        EXPECT_EQ(Show(OVKeyboard::KeyOfEvent(c.keyval, c.unshifted, c.state, c.consumed, c.groups)), c.expected);
    }
}

// Labels put Shift before Ctrl, and Ctrl before Alt, unlike the order of marks in the key string.
// The back tab U+0019 carries its own Shift and so reads Shift+Tab without a $ mark. Characters
// with no visible shape are written as U+ and their code, and the rows with non-ASCII characters
// outside the function-key range expect an empty accelerator.
TEST(TextOfKey, AcceleratorLabels)
{
    struct CCase {
        std::u16string_view key;
        const char* text;
        const char* accelerator;
    } cases[] = {
        {u"$@z", "Shift+Ctrl+Z", "<Control><Shift>z"},
        {u"@ ", "Ctrl+Space", "<Control>space"},
        {u"\x19", "Shift+Tab", "<Shift>Tab"},
        {u"^\x19", "Shift+Super+Tab", "<Shift><Super>Tab"},
        {u"$\uF706", "Shift+F3", "<Shift>F3"},
        {u"\uF72C", "Page Up", "Page_Up"},
        {u"~@\uF728", "Ctrl+Alt+Delete", "<Control><Alt>Delete"},
        {u"@}", "Ctrl+}", "<Control>braceright"},
        {u"@\\", "Ctrl+Backslash", "<Control>backslash"},
        {u"@\"", "Ctrl+\"", "<Control>quotedbl"},
        {u"\x7f", "BackSpace", "BackSpace"},
        {u"$\r", "Shift+Return", "<Shift>Return"},
        {u"@\u00e9", "Ctrl+\u00c9", ""},
        {u"@\u00ad", "Ctrl+U+00AD", ""},
        {u"~\u00a0", "Alt+U+00A0", ""},
        {u"\u0001", "U+0001", ""},
        {u"@", "@", "at"},
        {u"", "", ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OVKeyboard::TextOfKey(c.key), c.text);
        EXPECT_EQ(OVAcceleratorOfKey(c.key), c.accelerator);
    }
}

}  // namespace

// Key strings, key names, key events and key text (see key_strings.h).

#include "app/commands/keys/key_strings.h"

#include "app/shell/strings.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <cstdio>

namespace {

using namespace ov::keymods;

// The one table of what the marks mean here, in key-string order.
struct CMark {
    char16_t mark;
    uint32_t mask;
};
constexpr std::array<CMark, 4> Marks = {{{u'^', Super}, {u'~', Alt}, {u'$', Shift}, {u'@', Control}}};

// The toolkit's accelerator and label forms of the modifiers, in the order accelerators are
// written here ("<Control><Shift>z"); labels put Shift first ("Shift+Ctrl+Z").
struct CMarkText {
    uint32_t mask;
    const char* accelerator;
    const char* label;
};
constexpr std::array<CMarkText, 4> MarkTexts = {
    {{Control, "<Control>", "Ctrl+"}, {Shift, "<Shift>", "Shift+"}, {Alt, "<Alt>", "Alt+"}, {Super, "<Super>", "Super+"}}};
constexpr std::array<uint32_t, 4> LabelOrder = {Shift, Control, Alt, Super};

const char* LabelOf(uint32_t mask)
{
    for (const CMarkText& m : MarkTexts)
        if (m.mask == mask)
            return m.label;
    return "";
}

// The mask of a mark, 0 for any other character (the switch is the table above, read fast).
constexpr uint32_t MaskOfMark(char16_t c)
{
    switch (c) {
    case u'^': return Super;
    case u'~': return Alt;
    case u'$': return Shift;
    case u'@': return Control;
    default: return 0;
    }
}
static_assert(MaskOfMark(Marks[0].mark) == Marks[0].mask && MaskOfMark(Marks[1].mark) == Marks[1].mask &&
              MaskOfMark(Marks[2].mark) == Marks[2].mask && MaskOfMark(Marks[3].mark) == Marks[3].mask);

constexpr char16_t BackTab = 0x19, FirstFunctionKey = 0xF704, LastFunctionKey = 0xF726;

struct CNamedKey {
    std::u16string_view name;
    char16_t character;
};
constexpr CNamedKey NamedKeys[] = {
    {u"Left", 0xF702}, {u"Right", 0xF703}, {u"Up", 0xF700},   {u"Down", 0xF701},     {u"Home", 0xF729},
    {u"End", 0xF72B},  {u"PgUp", 0xF72C},  {u"PgDn", 0xF72D}, {u"Del", 0xF728},      {u"Ins", 0xF727},
    {u"Back", 0x7F},   {u"Ret", 0x0D},     {u"Tab", 0x09},    {u"BackTab", BackTab}, {u"Esc", 0x1B},
};

// The function-key number of "F" followed by text: leading white space, a sign and digits,
// read with saturation so that no length of digits wraps into range; 0 when out of 1 to 35.
int FunctionKeyNumber(std::u16string_view rest)
{
    size_t i = 0;
    while (i < rest.size() && (rest[i] == u' ' || (rest[i] >= u'\t' && rest[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < rest.size() && (rest[i] == u'+' || rest[i] == u'-'))
        negative = rest[i++] == u'-';
    int value = 0;
    for (; i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9'; ++i)
        value = value > 35 ? 36 : value * 10 + (rest[i] - u'0');
    return !negative && value >= 1 && value <= 35 ? value : 0;
}

std::u16string_view CodePointUnits(std::u16string_view text)
{
    if (text.size() >= 2 && text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
        return text.substr(0, 2);
    return text.substr(0, 1);
}

char32_t FirstCodePoint(std::u16string_view text)
{
    const std::u16string_view units = CodePointUnits(text);
    return units.size() == 2 ? 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00) : units[0];
}

// Case mappings of one code point; ASCII without a table lookup.
char32_t LowerOf(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    if (c >= 0xE000 && c <= 0xF8FF)  // the function keys' private-use characters have no case
        return c;
    return char32_t(u_tolower(UChar32(c)));
}

char32_t UpperOf(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    return char32_t(u_toupper(UChar32(c)));
}

// The UTF-16 units of a code point; answers their count.
size_t EncodeCodePoint(char32_t c, char16_t (&units)[2])
{
    if (c < 0x10000) {
        units[0] = char16_t(c);
        return 1;
    }
    units[0] = char16_t(0xD800 + ((c - 0x10000) >> 10));
    units[1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
}

void AppendCodePoint(std::u16string& out, char32_t c)
{
    char16_t units[2];
    out.append(units, EncodeCodePoint(c, units));
}

// The marks of modifiers followed by text, as one key string.
OVKeyString Compose(uint32_t modifiers, std::u16string_view text)
{
    OVKeyString key;
    key.reserve(4 + text.size());
    for (const CMark& m : Marks)
        if (modifiers & m.mask)
            key.push_back(m.mark);
    key.append(text);
    return key;
}

}  // namespace

std::optional<OVKeyString> OVKeyOfName(std::u16string_view name)
{
    uint32_t modifiers = 0;
    size_t i = 0;
    for (uint32_t mask; i + 1 < name.size() && (mask = MaskOfMark(name[i])) != 0; ++i)
        modifiers |= mask;
    const std::u16string_view keyPart = name.substr(i);
    if (keyPart.size() == 1)
        return Compose(modifiers, keyPart);
    if (keyPart.empty())
        return std::nullopt;
    if (const int n = keyPart[0] == u'F' ? FunctionKeyNumber(keyPart.substr(1)) : 0; n != 0) {
        const char16_t key = char16_t(0xF703 + n);
        return Compose(modifiers, std::u16string_view(&key, 1));
    }
    for (const CNamedKey& named : NamedKeys)
        if (named.name == keyPart)
            return Compose(modifiers, std::u16string_view(&named.character, 1));
    return std::nullopt;
}

COVKeyEquivalent OVKeyEquivalentOfKey(std::u16string_view key)
{
    COVKeyEquivalent equivalent;
    size_t i = 0;
    for (uint32_t mask; i + 1 < key.size() && (mask = MaskOfMark(key[i])) != 0; ++i)
        equivalent.modifiers |= mask;
    equivalent.characters = key.substr(i);
    return equivalent;
}

std::optional<OVKeyString> OVKeyboard::KeyOfCharacters(std::u16string_view characters, uint32_t modifiers)
{
    modifiers &= All;
    if (characters.empty())
        return std::nullopt;
    if (CodePointUnits(characters).size() == characters.size()) {
        const char32_t c = FirstCodePoint(characters);
        if (const char32_t lower = LowerOf(c); lower != c) {
            std::u16string text;
            AppendCodePoint(text, lower);
            return Compose(modifiers | Shift, text);
        }
    }
    return Compose(modifiers, characters);
}

// ---- key events -------------------------------------------------------------------------------

namespace {

// The character key strings give the X keysyms of the keys that type no character, 0 for
// any other keysym.
constexpr char16_t SpecialCharacter(uint32_t keyval)
{
    switch (keyval) {
    case 0xff51: return 0xF702;  // Left
    case 0xff53: return 0xF703;  // Right
    case 0xff52: return 0xF700;  // Up
    case 0xff54: return 0xF701;  // Down
    case 0xff50: return 0xF729;  // Home
    case 0xff57: return 0xF72B;  // End
    case 0xff55: return 0xF72C;  // Prior
    case 0xff56: return 0xF72D;  // Next
    case 0xff63: return 0xF727;  // Insert
    case 0xffff: return 0xF728;  // Delete
    case 0xff08: return 0x7F;    // BackSpace
    case 0xff0d: return 0x0D;    // Return
    case 0xff8d: return 0x0D;    // KP_Enter
    case 0xff09: return 0x09;    // Tab
    case 0xfe20: return BackTab; // ISO_Left_Tab
    case 0xff1b: return 0x1B;    // Escape
    default: return 0;
    }
}

// Keypad keys on their main keys (Num Lock off, then on), as the pane folds them.
struct CKeypadFold {
    uint32_t keypad;
    uint32_t main;
};
constexpr CKeypadFold KeypadFolds[] = {
    {0xff95, 0xff50}, {0xff96, 0xff51}, {0xff97, 0xff52}, {0xff98, 0xff53}, {0xff99, 0xff54}, {0xff9a, 0xff55},
    {0xff9b, 0xff56}, {0xff9c, 0xff57}, {0xff9e, 0xff63}, {0xff9f, 0xffff}, {0xff89, 0xff09}, {0xff80, ' '},
    {0xffaa, '*'},    {0xffab, '+'},    {0xffac, ','},    {0xffad, '-'},    {0xffae, '.'},    {0xffaf, '/'},
    {0xffbd, '='},    {0xff91, 0xffbe}, {0xff92, 0xffbf}, {0xff93, 0xffc0}, {0xff94, 0xffc1},
};

constexpr uint32_t FirstFunctionKeysym = 0xffbe, LastFunctionKeysym = 0xffe0;  // F1, F35
constexpr uint32_t UnicodeKeysym = 0x01000000;

uint32_t FoldKeypad(uint32_t keyval)
{
    if (keyval < 0xff80 || keyval > 0xffbd)
        return keyval;
    if (keyval >= 0xffb0 && keyval <= 0xffb9)
        return '0' + (keyval - 0xffb0);
    for (const CKeypadFold& fold : KeypadFolds)
        if (fold.keypad == keyval)
            return fold.main;
    return keyval;
}

bool IsLatinKeyval(uint32_t keyval) { return keyval >= 0x20 && keyval <= 0x7e; }

// Keyvals that type a letter of another script than Latin: the legacy keysyms of the Kana,
// Arabic, Cyrillic, Greek, Thai, Hebrew and Hangul blocks, and Unicode keysyms of letters of
// such scripts (currency signs and other symbols are no script's letters).
bool IsOtherScriptKeyval(uint32_t keyval)
{
    struct CRange {
        uint32_t first, last;
    };
    constexpr CRange LegacyScripts[] = {{0x4a1, 0x4df}, {0x5ac, 0x5f2}, {0x6a1, 0x6ff}, {0x7a1, 0x7f9},
                                        {0xca0, 0xcfa}, {0xda1, 0xdf9}, {0xea1, 0xefa}};
    for (const CRange& range : LegacyScripts)
        if (keyval >= range.first && keyval <= range.last)
            return true;
    if (keyval < UnicodeKeysym + 0x100 || keyval > UnicodeKeysym + 0x10ffff)
        return false;
    const UChar32 c = UChar32(keyval - UnicodeKeysym);
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    return U_SUCCESS(status) && u_isalpha(c) && script != USCRIPT_LATIN && script != USCRIPT_COMMON &&
           script != USCRIPT_INHERITED;
}

uint32_t LatinStandIn(uint32_t keyval, uint32_t modifiers, std::span<const uint32_t> groupKeyvals)
{
    if (!(modifiers & (Control | Alt | Super)) || !IsOtherScriptKeyval(keyval))
        return 0;
    for (uint32_t candidate : groupKeyvals)
        if (IsLatinKeyval(candidate))
            return candidate;
    return 0;
}

// The character of a keyval without modifiers, as key strings write it: keypad keys fold
// onto their main keys, function and cursor keys give their private-use characters; 0 for a
// keyval that gives none.
char32_t CharacterOfKeyval(uint32_t keyval)
{
    keyval = FoldKeypad(keyval);
    if (keyval >= FirstFunctionKeysym && keyval <= LastFunctionKeysym)
        return FirstFunctionKey + (keyval - FirstFunctionKeysym);
    if (keyval >= 0xfe00 && keyval < UnicodeKeysym)
        return SpecialCharacter(keyval);
    if ((keyval >= 0x20 && keyval <= 0x7e) || (keyval >= 0xa0 && keyval <= 0xff))
        return keyval;
    if (keyval >= UnicodeKeysym + 0x100 && keyval <= UnicodeKeysym + 0x10ffff)
        return keyval - UnicodeKeysym;
    return 0;
}

}  // namespace

std::optional<OVKeyString> OVKeyboard::KeyOfEvent(uint32_t keyval, uint32_t unshiftedKeyval, uint32_t state,
                                                  uint32_t consumed, std::span<const uint32_t> groupKeyvals)
{
    // A modifier the layout used to type the character (Alt as a level key) is no modifier of
    // the key; Shift is decided by the characters below.
    uint32_t modifiers = state & All & ~(consumed & (Control | Alt | Super));
    if (const uint32_t latin = LatinStandIn(keyval, modifiers, groupKeyvals))
        keyval = unshiftedKeyval = latin;
    const char32_t c = CharacterOfKeyval(keyval);
    if (c == 0)
        return std::nullopt;
    const char32_t lower = LowerOf(c);
    if (lower == c && (modifiers & Shift) && c < 0xF700 && unshiftedKeyval != keyval) {
        // Shift made another character, which stands for it (Shift+3 is "#").
        if (const char32_t unshifted = CharacterOfKeyval(unshiftedKeyval); unshifted != 0 && unshifted != c)
            modifiers &= ~Shift;
    }
    char16_t units[2];
    return Compose(modifiers, std::u16string_view(units, EncodeCodePoint(lower, units)));
}

// ---- key text ---------------------------------------------------------------------------------

namespace {

// The toolkit's keysym name and label of the key texts that are no printable character.
struct CKeyName {
    char16_t character;
    const char* keysym;
    const char* label;
};
constexpr CKeyName KeyNames[] = {
    {0xF700, "Up", "Up"},           {0xF701, "Down", "Down"},         {0xF702, "Left", "Left"},
    {0xF703, "Right", "Right"},     {0xF727, "Insert", "Insert"},     {0xF728, "Delete", "Delete"},
    {0xF729, "Home", "Home"},       {0xF72B, "End", "End"},           {0xF72C, "Page_Up", "Page Up"},
    {0xF72D, "Page_Down", "Page Down"}, {0x7F, "BackSpace", "BackSpace"}, {0x08, "BackSpace", "BackSpace"},
    {0x0D, "Return", "Return"},     {0x03, "Return", "Return"},       {0x09, "Tab", "Tab"},
    {BackTab, "Tab", "Tab"},        {0x1B, "Escape", "Escape"},
};

const CKeyName* KeyNameOf(char16_t c)
{
    for (const CKeyName& name : KeyNames)
        if (name.character == c)
            return &name;
    return nullptr;
}

// The keysym names of the printable ASCII characters that are no letter or digit.
struct CPunctuation {
    char16_t character;
    const char* keysym;
};
constexpr CPunctuation Punctuation[] = {
    {u' ', "space"},       {u'!', "exclam"},      {u'"', "quotedbl"},     {u'#', "numbersign"},  {u'$', "dollar"},
    {u'%', "percent"},     {u'&', "ampersand"},   {u'\'', "apostrophe"}, {u'(', "parenleft"},   {u')', "parenright"},
    {u'*', "asterisk"},    {u'+', "plus"},        {u',', "comma"},        {u'-', "minus"},       {u'.', "period"},
    {u'/', "slash"},       {u':', "colon"},       {u';', "semicolon"},    {u'<', "less"},        {u'=', "equal"},
    {u'>', "greater"},     {u'?', "question"},    {u'@', "at"},           {u'[', "bracketleft"}, {u'\\', "backslash"},
    {u']', "bracketright"}, {u'^', "asciicircum"}, {u'_', "underscore"},   {u'`', "grave"},       {u'{', "braceleft"},
    {u'|', "bar"},         {u'}', "braceright"},  {u'~', "asciitilde"},
};

std::string AsciiKeysym(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return std::string(1, char(c));
    for (const CPunctuation& p : Punctuation)
        if (p.character == c)
            return p.keysym;
    return {};
}

bool IsFunctionKey(char16_t c) { return c >= FirstFunctionKey && c <= LastFunctionKey; }

// One character that shows nothing when written (a soft hyphen, a no-break space, a control
// character): its key text is its code, and no accelerator is given, because the toolkit would
// label it by another text (its key name, "hyphen") than menus' neighbours show.
bool ShowsNothing(std::u16string_view text)
{
    return !text.empty() && CodePointUnits(text).size() == text.size() && !u_isgraph(UChar32(FirstCodePoint(text)));
}

}  // namespace

std::string OVKeyboard::TextOfKey(std::u16string_view key)
{
    const COVKeyEquivalent split = OVKeyEquivalentOfKey(key);
    uint32_t modifiers = split.modifiers;
    const std::u16string& text = split.characters;
    if (!text.empty() && text[0] == BackTab)
        modifiers |= Shift;
    std::string out;
    for (uint32_t mask : LabelOrder)
        if (modifiers & mask)
            out += LabelOf(mask);
    if (text.empty())
        return out;
    const char16_t c = text[0];
    if (IsFunctionKey(c)) {
        out += "F" + std::to_string(c - 0xF703);
    } else if (const CKeyName* name = KeyNameOf(c)) {
        out += name->label;
    } else if (c == u' ') {
        out += OVLocalized("Space");
    } else if (c == u'\\') {
        out += "Backslash";
    } else if (ShowsNothing(text)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(FirstCodePoint(text)));
        out += code;
    } else {
        std::u16string upper;
        for (size_t i = 0; i < text.size();) {
            const std::u16string_view units = CodePointUnits(std::u16string_view(text).substr(i));
            AppendCodePoint(upper, UpperOf(FirstCodePoint(units)));
            i += units.size();
        }
        out += U16ToUtf8(upper);
    }
    return out;
}

std::string OVAcceleratorOfKey(std::u16string_view key, OVKeysymNamer keysymOf)
{
    const COVKeyEquivalent split = OVKeyEquivalentOfKey(key);
    if (split.characters.empty())
        return {};
    uint32_t modifiers = split.modifiers;
    const char16_t c = split.characters[0];
    std::string keysym;
    if (split.characters.size() == 1) {
        if (IsFunctionKey(c))
            keysym = "F" + std::to_string(c - 0xF703);
        else if (const CKeyName* name = KeyNameOf(c))
            keysym = name->keysym;
        else
            keysym = AsciiKeysym(c);
    }
    // One character of another layout (a surrogate pair counts as one), named by the toolkit.
    if (keysym.empty() && keysymOf && CodePointUnits(split.characters).size() == split.characters.size() &&
        FirstCodePoint(split.characters) >= 0xA0 && !(c >= 0xE000 && c <= 0xF8FF) && !ShowsNothing(split.characters))
        keysym = keysymOf(FirstCodePoint(split.characters));
    if (keysym.empty())
        return {};
    if (c == BackTab)
        modifiers |= Shift;
    std::string out;
    for (const CMarkText& m : MarkTexts)
        if (modifiers & m.mask)
            out += m.accelerator;
    return out + keysym;
}

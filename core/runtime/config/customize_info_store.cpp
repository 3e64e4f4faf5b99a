/*
 * Writes a configuration record to a settings store and reads it back. Both directions expand the
 * same X-lists and use the member name as the key, so renaming a member also changes where its
 * value is stored. Numbers travel as 64-bit integers and are narrowed on reading, while texts
 * travel without their terminator. Loading overwrites only what it finds in a usable shape, so the
 * record must hold valid values, such as the defaults, beforehand.
 */
#include "core/runtime/config/customize_info.h"

#include "core/settings/cut_units.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Five 32-bit numbers plus eight bytes. FontNumbersOf and SetFontNumbers must agree with this
// count and with each other's order.
constexpr size_t FontNumbers = 13;

std::string FontKey(const char* member, int slot)
{
    // Slot 4 of m_alfScreen gives "cust.m_alfScreen.4", and its face name goes under
    // "cust.m_alfScreen.4.face".
    return std::string("cust.") + member + "." + std::to_string(slot);
}

template <size_t N>
std::u16string_view TextOf(const char16_t (&text)[N])
{
    size_t n = 0;
    while (n < N && text[n])
        ++n;
    // The view points into the record itself, so it is valid only while the record lives and the
    // text stays unchanged.
    return {text, n};
}

template <size_t N>
void SetText(char16_t (&dest)[N], const std::u16string& value)
{
    // Cut to the capacity without leaving half a surrogate pair.
    const std::u16string cut = ov::CutUnits(value, N - 1);
    const size_t n = cut.size();
    std::copy_n(cut.data(), n, dest);
    // Filling up to the end both terminates the text and wipes what a longer earlier text left
    // behind.
    std::fill(dest + n, dest + N, u'\0');
}

std::vector<int64_t> FontNumbersOf(const CLogFont& font)
{
    // This order is the stored format: moving an entry would make existing stored fonts load into
    // the wrong members.
    return {font.lfHeight,       font.lfWidth,        font.lfEscapement,    font.lfOrientation,   font.lfWeight,
            font.lfItalic,       font.lfUnderline,    font.lfStrikeOut,     font.lfCharSet,       font.lfOutPrecision,
            font.lfClipPrecision, font.lfQuality,     font.lfPitchAndFamily};
}

// Reads n[0] to n[12] without a check, so the caller must have verified the size, as LoadFonts
// does.
void SetFontNumbers(CLogFont& font, const std::vector<int64_t>& n)
{
    int32_t* ints[] = {&font.lfHeight, &font.lfWidth, &font.lfEscapement, &font.lfOrientation, &font.lfWeight};
    uint8_t* bytes[] = {&font.lfItalic,        &font.lfUnderline,     &font.lfStrikeOut, &font.lfCharSet,
                        &font.lfOutPrecision,  &font.lfClipPrecision, &font.lfQuality,   &font.lfPitchAndFamily};
    for (size_t i = 0; i < 5; ++i)
        *ints[i] = static_cast<int32_t>(static_cast<uint32_t>(n[i]));
    for (size_t i = 0; i < 8; ++i)
        *bytes[i] = static_cast<uint8_t>(n[5 + i]);
}

void SaveFonts(ov::ISettingsStore& store, const char* member, const CLogFont (&fonts)[CCustomizeInfo::FontSlots])
{
    for (int slot = 0; slot < CCustomizeInfo::FontSlots; ++slot) {
        const std::string key = FontKey(member, slot);
        store.SetIntArray(key, FontNumbersOf(fonts[slot]));
        store.SetString(key + ".face", TextOf(fonts[slot].lfFaceName));
    }
}

void LoadFonts(const ov::ISettingsStore& store, const char* member, CLogFont (&fonts)[CCustomizeInfo::FontSlots])
{
    for (int slot = 0; slot < CCustomizeInfo::FontSlots; ++slot) {
        const std::string key = FontKey(member, slot);
        std::vector<int64_t> numbers;
        // Without a complete set of numbers the slot is skipped entirely, so a stored face is not
        // applied alone. The reverse is allowed: numbers without a face keep the face already in
        // the slot.
        if (!store.GetIntArray(key, numbers) || numbers.size() != FontNumbers)
            continue;
        SetFontNumbers(fonts[slot], numbers);
        std::u16string face;
        if (store.GetString(key + ".face", face))
            SetText(fonts[slot].lfFaceName, face);
    }
}

// Reading rules: switches become 0 or 1, every other member takes the low bits.
template <typename T>
void ReadInt(const ov::ISettingsStore& store, const char* key, T& member)
{
    int64_t value = 0;
    if (!store.GetInt(key, value))
        return;
    // The member's type picks the branch, not the rule named in the lists. A stored 256 turns a
    // switch on, though its low byte is 0, while 300 read into a uint8_t gives 44 and -1 gives
    // 255.
    if constexpr (std::is_same_v<T, bool>)
        member = value != 0;
    else
        member = static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<uint64_t>(value)));
}

template <typename T>
int64_t Widen(T value)
{
    return static_cast<int64_t>(value);  // sign extension for signed members, zero extension otherwise
}

void LoadUrlChars(const ov::ISettingsStore& store, uint8_t (&table)[128])
{
    std::vector<int64_t> values;
    if (!store.GetIntArray("cust.m_abUrlChar", values))
        return;
    // Unlike the fonts, an array of any length is accepted: missing entries become 0 and surplus
    // ones are ignored, so an empty array clears the table. Only a missing key or a value that is
    // not an array keeps it.
    for (size_t i = 0; i < 128; ++i)
        table[i] = i < values.size() ? static_cast<uint8_t>(values[i]) : 0;
}

} // namespace

namespace ov {

void SaveCustomizeInfoStore(ISettingsStore& store, const CCustomizeInfo& info)
{
    SaveFonts(store, "m_alfScreen", info.m_alfScreen);
    SaveFonts(store, "m_alfPrint", info.m_alfPrint);
    store.SetIntArray("cust.m_ptShowScrollBar", {info.m_ptShowScrollBar.x, info.m_ptShowScrollBar.y});
#define OV_SAVE_INT(type, name, rule, initial) store.SetInt("cust." #name, Widen(info.name));
    OV_CUSTOMIZE_INTS_1(OV_SAVE_INT)
    store.SetIntArray("cust.m_abUrlChar", std::vector<int64_t>(std::begin(info.m_abUrlChar), std::end(info.m_abUrlChar)));
    OV_CUSTOMIZE_INTS_2(OV_SAVE_INT)
#undef OV_SAVE_INT
#define OV_SAVE_TEXT(name, capacity) store.SetString("cust." #name, TextOf(info.name));
    OV_CUSTOMIZE_TEXTS(OV_SAVE_TEXT)
#undef OV_SAVE_TEXT
}

void LoadCustomizeInfoStore(const ISettingsStore& store, CCustomizeInfo& info)
{
    LoadFonts(store, "m_alfScreen", info.m_alfScreen);
    LoadFonts(store, "m_alfPrint", info.m_alfPrint);
    std::vector<int64_t> pair;
    // Anything but exactly two numbers leaves both values untouched.
    if (store.GetIntArray("cust.m_ptShowScrollBar", pair) && pair.size() == 2)
        info.m_ptShowScrollBar = {static_cast<int32_t>(pair[0]), static_cast<int32_t>(pair[1])};
#define OV_LOAD_INT(type, name, rule, initial) ReadInt(store, "cust." #name, info.name);
    OV_CUSTOMIZE_INTS_1(OV_LOAD_INT)
    LoadUrlChars(store, info.m_abUrlChar);
    OV_CUSTOMIZE_INTS_2(OV_LOAD_INT)
#undef OV_LOAD_INT
    std::u16string text;
// All text keys share one buffer, whose content is used only when GetString reports success.
#define OV_LOAD_TEXT(name, capacity)             \
    if (store.GetString("cust." #name, text)) \
        SetText(info.name, text);
    OV_CUSTOMIZE_TEXTS(OV_LOAD_TEXT)
#undef OV_LOAD_TEXT
}

} // namespace ov

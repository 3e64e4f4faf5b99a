// Key equivalents as key strings (see key_equivalents.h).

#include "app/commands/key_equivalents.h"

#include "app/commands/keys/key_strings.h"
#include "app/shell/strings.h"

namespace {

// The modifier mask of a menu-data mask; false for an unknown part.
bool MaskOf(std::string_view mask, uint32_t& modifiers)
{
    modifiers = 0;
    if (mask.empty())
        mask = "Cmd";
    if (mask == "none")
        return true;
    size_t begin = 0;
    while (begin <= mask.size()) {
        size_t end = mask.find('+', begin);
        if (end == std::string_view::npos)
            end = mask.size();
        const std::string_view part = mask.substr(begin, end - begin);
        if (part == "Cmd")
            modifiers |= ov::keymods::Control;
        else if (part == "Option")
            modifiers |= ov::keymods::Alt;
        else if (part == "Shift")
            modifiers |= ov::keymods::Shift;
        else
            return false;
        begin = end + 1;
    }
    return true;
}

}  // namespace

std::string OVKeyOfMenuKey(std::string_view key, std::string_view mask)
{
    uint32_t modifiers = 0;
    if (key.empty() || !MaskOf(mask, modifiers))
        return {};
    // The key alone, so that a mark character is the key itself.
    const std::optional<OVKeyString> name = OVKeyOfName(Utf8ToU16(key));
    if (!name)
        return {};
    const std::optional<OVKeyString> keyString = OVKeyboard::KeyOfCharacters(*name, modifiers);
    return keyString ? U16ToUtf8(*keyString) : std::string();
}

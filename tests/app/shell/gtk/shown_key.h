// The key a menu item of the application shows (the keyboard service decides it: the preset in
// use and the configuration's changes), as xdotool names it, for the GUI tests that press the
// key a user reads on the menu.
#pragma once

#include "app/commands/command_registry.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/keys/key_strings.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <utility>

namespace ov::gtk::test {

/// The key shown on the item of the service's menu that runs action (with tag, when given),
/// as xdotool names it ("F10", "ctrl+m", "ctrl+alt+semicolon"); empty when no such item
/// shows a key or the key has a modifier other than Ctrl, Alt, Shift and Super.
inline std::string GtkTestShownKeyOf(const std::string& action, const int64_t* tag = nullptr)
{
    std::function<const COVMenuItem*(const COVMenu&)> find = [&](const COVMenu& menu) -> const COVMenuItem* {
        for (const COVMenuItem& item : menu.items) {
            if (item.submenu) {
                if (const COVMenuItem* found = find(*item.submenu))
                    return found;
            } else if (item.action == action && (!tag || item.tag == *tag)) {
                return &item;
            }
        }
        return nullptr;
    };
    const COVMenuItem* item = find(OVKeyboardService().Menu());
    if (!item)
        return {};
    guint keyval = 0;
    GdkModifierType mods{};
    if (!gtk_accelerator_parse(OVAcceleratorOfKey(OVKeyboardService().ShownKeyOf(*item)).c_str(), &keyval, &mods) ||
        keyval == 0)
        return {};
    // A modifier outside the four named below (Meta, Hyper) has no name here: nothing, rather
    // than the plain key, which a case would press without saying so.
    constexpr auto named = GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK);
    if ((mods & ~named) != 0)
        return {};
    std::string key;
    for (const auto& [mask, name] : {std::pair{GDK_CONTROL_MASK, "ctrl+"}, std::pair{GDK_ALT_MASK, "alt+"},
                                     std::pair{GDK_SHIFT_MASK, "shift+"}, std::pair{GDK_SUPER_MASK, "super+"}})
        if (mods & mask)
            key += name;
    return key + gdk_keyval_name(keyval);
}

}  // namespace ov::gtk::test

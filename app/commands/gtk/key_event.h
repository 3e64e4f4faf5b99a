#pragma once
// The key string of a toolkit key event.

#include "app/commands/keys/key_strings.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace ov::gtk {

/// The key string of a key-press event (`OVKeyboard::KeyOfEvent` over its keyval, the keyval
/// of its keycode without modifiers and the first-level keyvals of every layout group); none
/// for other events and for keys that give none.
std::optional<OVKeyString> OVKeyOfEvent(GdkEvent* event);

/// The toolkit's key name of a character that a key of some layout types ("odiaeresis",
/// "Cyrillic_zhe"), for accelerators (`OVAcceleratorOfKey`); empty when the toolkit names it
/// only by its code ("U+1E9E", "0x20a0"), which no accelerator reads back.
std::string OVToolkitKeysymOf(char32_t character);

}  // namespace ov::gtk

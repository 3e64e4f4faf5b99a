#pragma once
// The key string of a toolkit key event.

#include "app/commands/keys/key_strings.h"

#include <gtk/gtk.h>

#include <optional>

namespace ov::gtk {

/// The key string of a key-press event (`OVKeyboard::KeyOfEvent` over its keyval, the keyval
/// of its keycode without modifiers and the first-level keyvals of every layout group); none
/// for other events and for keys that give none.
std::optional<OVKeyString> OVKeyOfEvent(GdkEvent* event);

}  // namespace ov::gtk

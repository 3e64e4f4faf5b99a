// The key string of a toolkit key event (see key_event.h).

#include "app/commands/gtk/key_event.h"

#include <vector>

namespace ov::gtk {

namespace {

// Legacy keysyms of other scripts as Unicode keysyms, which the key strings read.
uint32_t UnicodeKeyval(guint keyval)
{
    if (keyval < 0x100 || keyval >= 0xfe00)
        return keyval;
    const gunichar c = gdk_keyval_to_unicode(keyval);
    return c ? 0x01000000u | c : keyval;
}

}  // namespace

std::optional<OVKeyString> OVKeyOfEvent(GdkEvent* event)
{
    if (!event || gdk_event_get_event_type(event) != GDK_KEY_PRESS)
        return std::nullopt;
    GdkDisplay* display = gdk_event_get_display(event);
    const guint keycode = gdk_key_event_get_keycode(event);
    guint unshifted = 0;
    if (!gdk_display_translate_key(display, keycode, GdkModifierType(0), int(gdk_key_event_get_layout(event)),
                                   &unshifted, nullptr, nullptr, nullptr))
        unshifted = gdk_key_event_get_keyval(event);
    // The first-level keyval of the keycode in each layout group, in group order.
    std::vector<uint32_t> groups;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    int count = 0;
    if (gdk_display_map_keycode(display, keycode, &keys, &keyvals, &count)) {
        for (int i = 0; i < count; ++i)
            if (keys[i].level == 0) {
                const size_t group = size_t(std::max(keys[i].group, 0));
                if (groups.size() <= group)
                    groups.resize(group + 1, 0);
                groups[group] = keyvals[i];
            }
        g_free(keys);
        g_free(keyvals);
    }
    return OVKeyboard::KeyOfEvent(UnicodeKeyval(gdk_key_event_get_keyval(event)), UnicodeKeyval(unshifted),
                                  uint32_t(gdk_event_get_modifier_state(event)),
                                  uint32_t(gdk_key_event_get_consumed_modifiers(event)), groups);
}

std::string OVToolkitKeysymOf(char32_t character)
{
    const guint keyval = gdk_unicode_to_keyval(character);
    if (keyval == 0 || (keyval & 0x01000000u) || gdk_keyval_to_unicode(keyval) != character)
        return {};
    // Some keysyms have no name but their number ("0x20a0"), which no accelerator reads.
    const char* name = gdk_keyval_name(keyval);
    return name && gdk_keyval_from_name(name) == keyval ? name : std::string();
}

}  // namespace ov::gtk

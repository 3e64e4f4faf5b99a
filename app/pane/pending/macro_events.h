#pragma once
// Stand-in for the macro events the pane fires (owned by the macro engine's issue, which
// deletes this file): nothing listens yet.

#include <cstdint>

/// The character-typed event of the text input entry point.
constexpr uint32_t OVMacroEventCharacterTyped = 0x4000;

inline void OVPaneFireMacroEvent(uint32_t event) { (void)event; }

#pragma once
// Stand-in for the macro events the pane fires: the macro engine replaces it and deletes
// this file. Nothing listens yet.

#include <cstdint>

/// The character-typed event of the text input entry point.
constexpr uint32_t OVMacroEventCharacterTyped = 0x4000;

inline void OVPaneFireMacroEvent(uint32_t event) { (void)event; }

#pragma once
// Document text as the text renderer takes it: valid UTF-8 always. A lone surrogate
// becomes U+FFFD and NUL and the other C0 controls their visible control pictures
// (U+2400 + unit, U+2421 for DEL), so nothing invalid reaches the renderer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Appends text as UTF-8 to out. With byteOfUnit, byteOfUnit[i] is the byte offset in out
/// (from where this call began) of unit i, and byteOfUnit[n] the end (the second unit of a
/// pair shares its pair's offset).
void OVRenderText(std::u16string_view text, std::string& out, std::vector<uint32_t>* byteOfUnit = nullptr);

/// True when the unit is drawn as a control picture.
inline bool OVIsControlPictureUnit(char16_t c) { return (c < 0x20 && c != u'\t') || c == 0x7F; }

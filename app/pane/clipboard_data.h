#pragma once
// The pane's private clipboard form "application/x-orvane-text": the editor's UTF-16 text
// with its selection kind, so a box pastes as a box; and the size check of a clipboard
// read.

#include <cstdint>
#include <string>
#include <string_view>

/// The private form's MIME type.
inline constexpr const char* OVPaneClipMime = "application/x-orvane-text";
namespace ov {
inline const char* OVPaneClipMimeType() { return OVPaneClipMime; }
}  // namespace ov

/// "OVT1", the kind as 32-bit little-endian, then the units as UTF-16LE.
std::string OVEncodePaneClip(std::u16string_view text, uint32_t kind);
/// False (text and kind untouched) for data that is not of the form.
bool OVDecodePaneClip(std::string_view data, std::u16string& text, uint32_t& kind);

/// True when a clipboard text of bytes would pass the memory limit (g_nMaxMemoryTotal, 0 no
/// limit): it is refused whole rather than half inserted. As UTF-16 it takes twice the bytes.
bool OVClipTooLarge(uint64_t bytes);

/*
 * Packs pane text and its selection kind into a byte string and unpacks it again, the decoder
 * checking size, mark and kind before it writes its outputs.
 */
#include "app/pane/clipboard_data.h"

#include "core/runtime/host/core_globals.h"

namespace {

constexpr std::string_view Magic = "OVT1";

}  // namespace

std::string OVEncodePaneClip(std::u16string_view text, uint32_t kind)
{
    std::string out(Magic);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((kind >> shift) & 0xFF));
    out.reserve(out.size() + text.size() * 2);
    for (char16_t c : text) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}

bool OVDecodePaneClip(std::string_view data, std::u16string& text, uint32_t& kind)
{
    // The header's eight bytes alone decode to empty text; an odd remainder would split a unit.
    if (data.size() < Magic.size() + 4 || data.substr(0, Magic.size()) != Magic || (data.size() - 8) % 2 != 0)
        return false;
    // Going through uint8_t keeps a byte of 0x80 or above from sign-extending over its neighbours.
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(data[i])); };
    const uint32_t k = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    // Kinds the pane object pastes: 1 stream, 2 lines, 3 box, 4 cells, 6 tab cells.
    if (k == 0 || k > 6)
        return false;
    std::u16string units((data.size() - 8) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(byte(8 + 2 * i) | byte(9 + 2 * i) << 8);
    text = std::move(units);
    kind = k;
    return true;
}

bool OVClipTooLarge(uint64_t bytes)
{
    // Halving the limit avoids the overflow that doubling bytes could cause: a limit of 100 passes
    // 50 and refuses 51.
    return g_nMaxMemoryTotal > 0 && bytes > uint64_t(g_nMaxMemoryTotal) / 2;
}

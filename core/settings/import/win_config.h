#pragma once
// Import of one configuration of the Windows edition: its settings structure, extension
// stream, highlight words and colours into a configuration record, and the two colour readers.

#include "core/runtime/config/color_info.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CConfigCore;

namespace ov {

/// Kind tags of a configuration's blobs.
inline constexpr uint32_t WindowsConfigStreamTag = 0xff2600;
inline constexpr uint32_t WindowsHiliteWordsTag = 0xff0100;
inline constexpr uint32_t WindowsColorsTag = 0xff1301;
inline constexpr uint32_t WindowsThemesTag = 0xff0d01;

/// Bytes of the configuration structure.
inline constexpr size_t WindowsStructBytes = 6660;
/// Outline rules an extension stream gives at most.
inline constexpr int32_t WindowsMaxOutlineRules = 64;

/// The raw values of one configuration; the caller owns every buffer.
struct CWindowsConfigSource {
    int32_t m_nVersion = 0;                  ///< the edition's settings version ("RegVersion")
    std::span<const uint8_t> m_Struct;       ///< the configuration structure ("Cust")
    std::span<const uint8_t> m_Stream;       ///< "PropEx.bin"; may be empty
    std::span<const uint8_t> m_HiliteWords;  ///< "HW.bin"; may be empty
    std::span<const uint8_t> m_Colors;       ///< colours blob; may be empty
};

/// One character-check range of the extension stream.
struct CWindowsCharRange {
    int32_t m_nMin = 0;
    int32_t m_nMax = 0;
    std::string m_sProps;  ///< ASCII; every other unit became "?"

    bool operator==(const CWindowsCharRange&) const = default;
};

/// One named theme of a themes blob.
struct CThemeFileTheme {
    std::u16string m_sName;
    CColorInfo m_ColorInfo;
    int32_t m_nValue = 0;
};

/// One member of the configuration structure: its name, first byte and width in bytes.
struct CWindowsStructMember {
    const char* m_pszName;
    uint32_t m_nOffset;
    uint32_t m_nBytes;
};

/// The members the structure carries, in offset order (the unnamed bytes between are
/// not listed).
std::span<const CWindowsStructMember> WindowsStructMembers();

/// Fills `config` (its name already set) from `source`. False when the structure is not
/// 6,660 bytes, the extension stream is damaged, foreign, of a version other than 1 to 3
/// or counts more guides or ranges than it holds, or the highlight-words blob (read for a
/// default-highlight value of 0 or 2) is damaged; `config` then holds the reset state and
/// `ranges` is empty. Ranges are kept only when `ranges` is given.
bool LoadWindowsConfig(const CWindowsConfigSource& source, CConfigCore& config,
                       std::vector<CWindowsCharRange>* ranges = nullptr);

/// Resets `colors` to the built-in colours of `theme` (0 light, 1 dark, other: the
/// appearance in use), then overlays the blob's items. False (built-in colours kept) for
/// a blob of another tag, outside 24 to 2,183 bytes or not 8 plus a multiple of 16.
/// A set holds at most 134 items; items of the blob beyond that are left out.
bool ReadWindowsColors(const uint8_t* data, size_t size, CColorInfo& colors, int theme);

/// Replaces `themes` with the blob's themes, each starting from the built-in colours of
/// `theme`. False (list empty) for a damaged blob or a theme of more than 134 items.
bool ReadWindowsThemes(const uint8_t* data, size_t size, std::vector<CThemeFileTheme>& themes, int theme);

}  // namespace ov

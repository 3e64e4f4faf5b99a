#pragma once
// The host settings under the registry-style option names of the Windows
// edition (35 fields with a getter and a setter each), and the defaults table
// of every registry-style option of the application.

#include <cstddef>
#include <cstdint>
#include <string_view>

class CHostSettings;

namespace ov {

/// One field of `CHostSettings` under its registry-style name. The getter
/// gives a flag as 0 or 1, a byte as 0 to 255, a u32 zero-extended and an
/// i32 sign-extended; the setter stores (value != 0) into a flag, the low 8
/// bits into a byte (no range check) and the low 32 bits into a u32 or i32.
/// AdjustColumnVisible packs two flags: bit 0 visible, bit 1 auto.
struct CHostRegSetting {
    const char* name;  ///< registry-style name, e.g. "AdjustColumnVisible"
    const char* key;   ///< the field's store key, e.g. "host.adjustColumnVisible"
    int64_t (*get)(const CHostSettings& settings);
    void (*set)(CHostSettings& settings, int64_t value);
};

inline constexpr size_t HostRegSettingCount = 35;

/// The 35 rows in name order; `count` is set to 35.
const CHostRegSetting* GetHostRegSettings(size_t& count);

/// The row whose name has the length of `name` and equals it with A to Z
/// compared without case, searched in table order; null when none.
const CHostRegSetting* FindHostSettingByRegName(std::string_view name);

/// Flag of an option that stays on this machine: sync never shares it and
/// the import of the Windows edition's settings never takes it over.
inline constexpr uint8_t RegEntryLocalOnly = 2;

/// One registry-style option: a value is valid when it sets no bit outside
/// `nValidMask`.
struct CRegEntryDefault {
    const char* name;
    int32_t nDefault;
    uint32_t nValidMask;
    uint8_t flags;
};

inline constexpr size_t RegEntryDefaultCount = 429;

/// Every option, sorted by `CompareRegNames`.
extern const CRegEntryDefault g_aRegEntryDefaults[RegEntryDefaultCount];

/// The table's order: A to Z folded to a to z, then byte value; a prefix
/// sorts before the longer name. Negative, zero or positive.
int CompareRegNames(std::string_view a, std::string_view b);

/// The row of `name` in that order (so case does not matter), by binary
/// search; null when none.
const CRegEntryDefault* FindRegEntryDefault(std::string_view name);

}  // namespace ov

#pragma once
// Customize information of a configuration: the fixed-size record of display,
// editing, saving, printing and colouring properties, its defaults, copy and
// comparison, and its keys in the settings store.

#include "core/runtime/config/customize_info_fields.h"

#include <cstdint>

namespace ov {
class ISettingsStore;
}

/// A font description laid out like the Windows LOGFONTW structure.
struct CLogFont {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char16_t lfFaceName[32];
};

/// A pair of ints (horizontal, vertical).
struct CPointInt {
    int32_t x;
    int32_t y;
};

/// The per-configuration properties. A plain record without pointers: copy,
/// compare and keep it in place. Text members are zero-terminated within
/// their arrays. Value-initialise (`CCustomizeInfo info{}`) for all zeros;
/// `Initialize` sets the defaults.
class CCustomizeInfo {
public:
    static constexpr int FontSlots = 20;

    CLogFont m_alfScreen[FontSlots];
    CLogFont m_alfPrint[FontSlots];
    CPointInt m_ptShowScrollBar;
#define OV_DECLARE_INT(type, name, rule, initial) type name;
    OV_CUSTOMIZE_INTS_1(OV_DECLARE_INT)
    uint8_t m_abUrlChar[128];
    OV_CUSTOMIZE_INTS_2(OV_DECLARE_INT)
#undef OV_DECLARE_INT
#define OV_DECLARE_TEXT(name, capacity) char16_t name[capacity];
    OV_CUSTOMIZE_TEXTS(OV_DECLARE_TEXT)
#undef OV_DECLARE_TEXT

    /// Sets every member to its default (fonts per character-set slot, the
    /// scalar defaults, the URL character table, the host's default texts).
    void Initialize();
    /// Copies another record: the scalar block whole, each text up to and
    /// including its terminator, both font arrays whole.
    void assign(const CCustomizeInfo& other);
    /// Equal scalar blocks, fonts with equal numbers and face texts, and equal
    /// texts (units after a terminator do not count).
    bool operator==(const CCustomizeInfo& other) const;
    /// -16 for slots 4, 5, 9, 10 and 11; -15 for every other slot.
    int GetDefaultFontHeight(int slot) const;
    /// True when any / all of the nine spell-in options are set.
    bool IsSpellInCheckedAny() const;
    bool IsSpellInCheckedAll() const;
};

namespace ov {

/// Writes every stored member under "cust." and its member name (font
/// elements under "cust.m_alfScreen.<i>" and "<key>.face").
void SaveCustomizeInfoStore(ISettingsStore& store, const CCustomizeInfo& info);
/// Reads the keys of `SaveCustomizeInfoStore` into `info`; members whose key
/// is missing or of the wrong shape keep their values. Texts are cut to their
/// capacity minus one and zero-filled.
void LoadCustomizeInfoStore(const ISettingsStore& store, CCustomizeInfo& info);

/// `Initialize`, then the defaults of built-in configuration `kind` (0..29);
/// any other kind keeps the initial values.
void MakeDefaultCustomizeInfo(int kind, CCustomizeInfo& info);
/// The template file of built-in configuration `kind`, or null.
const char* GetDefaultTemplateFile(int kind);

} // namespace ov
